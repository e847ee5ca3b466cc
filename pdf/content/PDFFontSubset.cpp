// Font objects: Type 3 fonts drawn from glyph outlines, Type0 Identity-H
// subsets of installed fonts and Type0 fonts of OpenType/CFF programs, with
// their ToUnicode maps. See PDFFont.h.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFFontSupport.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/content/PDFTrueTypeParser.h"
#include "pdf/core/ZembraRandom.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "platform/CodePages.h"
#include "platform/FontSubsetter.h"
#include "platform/TextShaping.h"

namespace zembra {

using namespace fontsupport;

namespace {

// The code space is one byte wide, matching the codes NewSubsettedFont assigns. The text ends
// before the mapping blocks; the caller appends those and the closing operators.
const char kType3CMapHeader[] =
    "%!PS-Adobe-3.0 Resource-CMap\r/CIDInit /ProcSet findresource begin\n12 dict begin\n\nbegincmap\n"
    "/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering () def\n/Supplement 0 def\nend def\n\n"
    "/CMapName /Adobe--000 def\n/CMapType 2 def\n\nWMode 0 def\n\n1 begincodespacerange\n<00> <FF>\n"
    "endcodespacerange\n";
// Two-byte code space for glyph subsets, whose codes are glyph numbers. WriteGlyphToUnicode puts
// it before its bfchar blocks.
const char kSubsetCMapHeader[] =
    "%!PS-Adobe-3.0 Resource-CMap\r/CIDInit /ProcSet findresource begin\n12 dict begin\n\nbegincmap\n"
    "/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering (Identity) def\n/Supplement 0 def\n"
    "end def\n\n/CMapName /Identity-H def\n/CMapType 2 def\n\nWMode 0 def\n\n1 begincodespacerange\n"
    "<0000> <FFFF>\nendcodespacerange\n";
// Two-byte code space for NewOpenTypeFont, which follows it with the bfrange blocks of
// RangeBlocks.
const char kOpenTypeCMapHeader[] =
    "%!PS-Adobe-3.0 Resource-CMap\n%%DocumentNeededResources: ProcSet (CIDInit)\n%%IncludeResource: ProcSet "
    "(CIDInit)\n%%BeginResource: CMap (Adobe-Identity-000)\n%%Title: (Adobe-Identity-000 Adobe Identity 0)\n"
    "%%EndComments\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo 3 dict dup "
    "begin\n/Registry (Adobe) def\n/Ordering (Identity) def\n/Supplement 0 def\nend def\n/CMapName "
    "/Adobe-Identity-000 def\n/CMapVersion 1.000 def\n/CMapType 2 def\n/WMode 0 def\n1 begincodespacerange\n"
    "<0000> <FFFF>\nendcodespacerange\n";

// The CMap entries of a ToUnicode stream dictionary.
void AddCMapEntries(TPDFStructure* S, TPDFStream* AStream, const char* ACMapName, const char* AOrdering) {
  TPDFDictionary* D = AStream->Dictionary();
  D->Add("Type", S->NewCommonName("CMap"));
  D->Add("CMapName", S->NewName(ACMapName));
  TPDFDictionary* LInfo = S->NewDictionary();
  LInfo->Add("Registry", S->NewString("Adobe"));
  LInfo->Add("Ordering", S->NewString(AOrdering));
  LInfo->Add("Supplement", S->NewNumeric(0));
  D->Add("CIDSystemInfo", LInfo);
  D->Add("WMode", S->NewNumeric(0));
}

// Each call makes a new dictionary, placed directly inside the CIDFont that uses it. The Identity
// ordering states that CIDs carry no character collection of their own.
TPDFDictionary* IdentitySystemInfo(TPDFStructure* S) {
  TPDFDictionary* LInfo = S->NewDictionary();
  LInfo->Add("Registry", S->NewString("Adobe"));
  LInfo->Add("Ordering", S->NewString("Identity"));
  LInfo->Add("Supplement", S->NewNumeric(0));
  return LInfo;
}

// One bfrange line: first and last source code and the first target.
struct TRangeLine {
  uint32_t First;
  uint32_t Last;
  // The target of First; later codes of the line take the values that follow it.
  uint32_t Target;
};

// Merges lines from the start (consecutive codes in one 256-code block with
// consecutive targets) and writes them in blocks of at most 100.
ByteString RangeBlocks(const std::vector<TRangeLine>& ALines) {
  // Only neighbouring lines are compared, so the caller has to sort them first. Glyph 0x41 for
  // character 0x61 and glyph 0x42 for 0x62 become one line from 0x41 to 0x42 with target 0x61.
  std::vector<TRangeLine> LMerged;
  for (const TRangeLine& L : ALines) {
    if (!LMerged.empty()) {
      TRangeLine& P = LMerged.back();
      // A bfrange may vary only the last byte of its codes, so 0x00FF and 0x0100 stay on separate
      // lines even when their targets follow each other. Two lines for the same glyph do not merge
      // either.
      if (L.First == P.Last + 1 && L.Target == P.Target + (P.Last - P.First) + 1 && (L.First >> 8) == (P.First >> 8)) {
        P.Last = L.Last;
        continue;
      }
    }
    LMerged.push_back(L);
  }
  ByteString LText;
  for (size_t At = 0; At < LMerged.size(); At += 100) {
    const size_t LCount = std::min<size_t>(100, LMerged.size() - At);
    LText += IntToStrA(static_cast<int64_t>(LCount)) + " beginbfrange\n";
    for (size_t I = At; I < At + LCount; ++I) {
      const TRangeLine& L = LMerged[I];
      LText += "<" + Hex4(L.First) + "> <" + Hex4(L.Last) + "> <" + Hex4(L.Target) + ">\n";
    }
    LText += "endbfrange\n";
  }
  return LText;
}

// The W text as an array object.
TPDFObject* ParseWidths(TPDFStructure* S, const ByteString& AText) { return S->Decode(AText); }

}  // namespace

// ---------------------------------------------------------------------------
// W arrays

ByteString BuildCIDWidthsText(const std::vector<uint16_t>& C, const std::vector<int32_t>& W) {
  // Two texts are built side by side for the run that starts at LStart: L in list form and R in
  // range form, with LList and LRange telling which is still possible. Codes 1 to 4 with widths
  // 500, 600, 700, 700 give "[ 1 [500 600] 3 4 700 ]". Entries of the longer vector without a
  // partner are ignored.
  const size_t N = std::min(C.size(), W.size());
  ByteString LText = "[ ";
  if (N == 0) return LText + "]";
  ByteString L;
  ByteString R;
  uint32_t LStart = 0;
  bool LList = true;
  bool LRange = true;
  const auto LBegin = [&](size_t J) {
    LStart = C[J];
    R.clear();
    L = IntToStrA(C[J]) + " [" + IntToStrA(W[J]);
    LList = true;
    // A new run can become a range only when the next width equals its first.
    LRange = J + 1 < N && W[J] == W[J + 1];
  };
  LBegin(0);
  // Set for the first run whatever its widths are. This switches off the look-ahead below at the
  // second code, so widths 500, 600, 600 on consecutive codes stay one list.
  LRange = true;
  for (size_t J = 1; J < N; ++J) {
    const int32_t P = W[J - 1];
    // Two equal widths that differ from the one before end the list here, so that they can open a
    // range of their own.
    if (!LRange && J < N - 1 && W[J] == W[J + 1] && W[J] != P) LList = false;
    if (C[J] == static_cast<uint32_t>(C[J - 1]) + 1 && LList)
      L += " " + IntToStrA(W[J]);
    else
      LList = false;
    if (W[J] == P && LList && LRange)
      R = IntToStrA(LStart) + " " + IntToStrA(C[J]) + " " + IntToStrA(W[J]) + " ";
    else
      LRange = false;
    // A range ends at the first code with another width or after a gap in the codes. That code is
    // not part of R and opens the next run.
    if (!R.empty() && !LRange) {
      LText += R + " ";
      // LBegin also clears R, so the text just added is not written a second time.
      LBegin(J);
    } else if (!LList && !LRange) {
      LText += L + "] ";
      LBegin(J);
    }
  }
  // The last run is still open after the loop. R is complete as it stands, while the list form
  // needs its closing bracket.
  LText += R.empty() ? L + "]" : R;
  LText += "]";
  return LText;
}

// ---------------------------------------------------------------------------
// Type 3 fonts

bool TPDFFont::NewSubsettedFont(const ByteString& AFontName, int32_t ACharSet, const WideString& ASubsetChars,
                                bool AScaled) {
  // Each character gets a glyph procedure, a one-byte code and an entry in FEncodingCMap. After
  // the loop the code range is trimmed, and the dictionaries and the ToUnicode map are built from
  // the names collected in LNames.
  TPDFStructure* S = FStructure;
  FFontType = ftSubset;
  TPDFDictionary* D = S->NewDictionary();
  FFontDict = D;
  TPDFDictionary* LEncoding = S->NewDictionary();
  LEncoding->Add("Type", S->NewCommonName("Encoding"));
  TPDFArray* LDifferences = S->NewArray();
  LEncoding->Add("Differences", LDifferences);
  TPDFDictionary* LCharProcs = S->NewDictionary();
  FirstChar = 0;
  LastChar = 255;
  Widths.assign(256, 0);
  std::array<ByteString, 256> LNames;

  TFontRequest R = ParseFontRequest(AFontName, false);
  // The caller's character set replaces whatever the font name implied, and it must be in place
  // before the face is matched.
  R.Charset = ACharSet;
  platform::TFontFace LFace;
  // Without a matching face the font is still made, with glyphs that draw nothing.
  const bool LHaveFace = MatchFace(R, LFace);
  FEncodingCMap = std::make_unique<TZembraCMap>();
  // The start values are inverted, so the first glyph lowers the minima and raises the maxima. A
  // maximum never falls below 0 and a minimum never rises above 1000.
  int32_t LBoxMinX = 1000, LBoxMinY = 1000, LBoxMaxX = 0, LBoxMaxY = 0;

  for (const char16_t LChar : ASubsetChars) {
    platform::TGlyphOutline LOutline;
    if (LHaveFace) platform::GetGlyphOutline(LFace, LChar, LOutline);
    TPDFPainter P;
    P.PDFPrecNum = 2;
    int32_t MinX = 1000, MinY = 1000, MaxX = 0, MaxY = 0;
    const auto LPoint = [&](const platform::TOutlinePoint& A) {
      MinX = std::min<int32_t>(MinX, static_cast<int32_t>(std::lround(A.X)));
      MinY = std::min<int32_t>(MinY, static_cast<int32_t>(std::lround(A.Y)));
      MaxX = std::max<int32_t>(MaxX, static_cast<int32_t>(std::lround(A.X)));
      MaxY = std::max<int32_t>(MaxY, static_cast<int32_t>(std::lround(A.Y)));
    };
    bool LFirst = true;
    for (const platform::TOutlineContour& K : LOutline.Contours) {
      // The first contour opens the path and the others are moved to within it. All contours are
      // thus painted by one operation, which lets an inner contour cut a hole, as in the letter O.
      if (LFirst)
        P.StartPath(K.Start.X, K.Start.Y);
      else
        P.MovePath(K.Start.X, K.Start.Y);
      LFirst = false;
      LPoint(K.Start);
      for (const platform::TOutlineSegment& G : K.Segments) {
        if (G.Curve) {
          P.AddCurveToPath(G.Control1.X, G.Control1.Y, G.Control2.X, G.Control2.Y, G.End.X, G.End.Y);
          // A Bézier curve lies within the hull of its end and control points, so counting the
          // control points gives a box that surely holds the curve, though it may be larger than
          // needed.
          LPoint(G.Control1);
          LPoint(G.Control2);
        } else {
          P.AddLineToPath(G.End.X, G.End.Y);
        }
        LPoint(G.End);
      }
      P.ClosePath();
    }
    // A glyph without outline (a space) has an empty box, not the inverted
    // start values.
    if (LOutline.Contours.empty()) MinX = MinY = MaxX = MaxY = 0;
    // A glyph procedure that declares its box (d1) may set no colour.
    P.LineColorChanged = P.FillColorChanged = P.LineWidthChanged = P.LineDashChanged = false;
    P.DrawPath(true, false);
    LBoxMinX = std::min(LBoxMinX, MinX);
    LBoxMinY = std::min(LBoxMinY, MinY);
    LBoxMaxX = std::max(LBoxMaxX, MaxX);
    LBoxMaxY = std::max(LBoxMaxY, MaxY);
    const int32_t LAdvance = static_cast<int32_t>(std::lround(LOutline.Advance));
    // The d1 line gives the advance, a zero vertical advance and the box: an advance of 500 and a
    // box from 10, 0 to 480, 700 give "500 0 10 0 480 700 d1". It must come before the drawing
    // operators.
    ByteString LBody = IntToStrA(LAdvance) + " 0 " + IntToStrA(MinX) + " " + IntToStrA(MinY) + " " +
                       IntToStrA(MaxX) + " " + IntToStrA(MaxY) + " d1\n";
    ByteString LOps = P.GetSource();
    // A source of one newline holds no drawing, so a blank's procedure is the d1 line alone.
    if (LOps != "\n") LBody += LOps;
    // The name ties a glyph to its character: "A" becomes Zembra0041. GetSubsetString builds the
    // same name to find the code, and the ToUnicode entries below cut off its six letters, so all
    // three places must change together.
    const ByteString LGlyphName = "Zembra" + Hex4(LChar);
    TPDFStream* LProc = S->NewStream(LBody, true);
    if (TPDFIndRef* LRef = Register(LProc)) {
      // A character given twice replaces its procedure instead of adding a second entry under the
      // same key.
      LCharProcs->PurgeKey(LGlyphName);
      LCharProcs->Add(LGlyphName, LRef);
    }

    // Characters above FF all ask for code 255, and those that find it taken go to the highest
    // free code. The text "A", U+0416, U+0417 gets codes 65, 255 and 254.
    int32_t LCode = 255;
    if (LChar <= 0xFF) {
      const std::string LAnsi = platform::WideToCodePage(std::u16string(1, LChar));
      // A character the code page cannot express asks for code 0.
      LCode = LAnsi.empty() ? 0 : static_cast<uint8_t>(LAnsi[0]);
    }
    bool LStore = true;
    if (!LNames[LCode].empty()) {
      // Taken: the highest free code; none free gives code 0 without a glyph.
      LCode = 0;
      LStore = false;
      for (int32_t K = 255; K >= 1; --K)
        if (LNames[K].empty()) {
          LCode = K;
          LStore = true;
          break;
        }
    }
    if (LStore) {
      LNames[LCode] = LGlyphName;
      Widths[LCode] = LAdvance;
    }
    // The map leads from the two-byte character to its one-byte code, the opposite direction of
    // the ToUnicode map written below.
    FEncodingCMap->AddMapping(2, LChar, TZMLByteArray{static_cast<uint8_t>(LCode)});
  }

  while (FirstChar < LastChar && LNames[FirstChar].empty()) ++FirstChar;
  while (FirstChar < LastChar && LNames[LastChar].empty()) --LastChar;
  // From here Widths[0] belongs to FirstChar. Codes 65 and 255 alone leave 191 widths, with zeros
  // for the gap. With no named code at all, both limits end at 255 and one zero width remains.
  Widths = TWidthsArray(Widths.begin() + FirstChar, Widths.begin() + LastChar + 1);

  std::vector<ByteString> LEntries;
  int32_t LNext = -2;
  for (int32_t C = FirstChar; C <= LastChar; ++C) {
    if (LNames[C].empty()) continue;
    // A number is written only where a run of consecutive codes begins. Codes 65, 66 and 255 give
    // 65, two names, 255 and one name. The start value -2 forces a number before the first name.
    if (C != LNext) LDifferences->Add(S->NewNumeric(C));
    LDifferences->Add(S->NewName(LNames[C]));
    LNext = C + 1;
    // substr(6) leaves the four hex digits of the character, so code 65 for "A" gives the line
    // <41> <0041>.
    LEntries.push_back("<" + IntToHexA(static_cast<uint32_t>(C), 2) + "> <" + LNames[C].substr(6) + ">\n");
  }
  ByteString LBlocks;
  // Blocks of 50 stay within the 100 entries a CMap block may hold.
  for (size_t At = 0; At < LEntries.size(); At += 50) {
    const size_t LCount = std::min<size_t>(50, LEntries.size() - At);
    LBlocks += IntToStrA(static_cast<int64_t>(LCount)) + " beginbfchar\n";
    for (size_t I = At; I < At + LCount; ++I) LBlocks += LEntries[I];
    LBlocks += "endbfchar\n";
  }

  platform::TFontMetrics M;
  if (LHaveFace && platform::GetFontMetrics(LFace, ACharSet, M)) {
    FAscent = M.Ascent;
    // The descent is kept negative, whichever sign the metrics use.
    FDescent = -std::abs(M.Descent);
  }
  // The glyph boxes are in coordinates that grow upwards, so the top is the largest Y and the
  // bottom the smallest.
  FBound.Left = LBoxMinX;
  FBound.Top = LBoxMaxY;
  FBound.Right = LBoxMaxX;
  FBound.Bottom = LBoxMinY;

  D->Add("Type", S->NewCommonName("Font"));
  D->Add("Subtype", S->NewCommonName("Type3"));
  D->Add("FontBBox", S->NewIntArray({LBoxMinX, LBoxMinY, LBoxMaxX, LBoxMaxY}));
  // With 0.001 a glyph of 1000 units is as large as the font size. With the identity matrix it
  // comes out a thousand times larger, and the text using the font has to scale it down.
  if (AScaled)
    D->Add("FontMatrix", S->NewArray({S->NewNumeric(0.001), S->NewNumeric(0), S->NewNumeric(0),
                                      S->NewNumeric(0.001), S->NewNumeric(0), S->NewNumeric(0)}));
  else
    D->Add("FontMatrix", S->NewIntArray({1, 0, 0, 1, 0, 0}));
  D->Add("Encoding", LEncoding);
  D->Add("CharProcs", LCharProcs);
  D->Add("FirstChar", S->NewNumeric(FirstChar));
  D->Add("LastChar", S->NewNumeric(LastChar));
  D->Add("Widths", S->NewIntArray(Widths));

  const ByteString LCMap = ByteString(kType3CMapHeader) + LBlocks +
                           "\nendcmap\nCMapName currentdict /CMap\ndefineresource pop\nend\nend";
  TPDFStream* LToUnicode = S->NewStream(LCMap, true);
  AddCMapEntries(S, LToUnicode, "Adobe--000", "");
  if (TPDFIndRef* LRef = Register(LToUnicode)) D->Add("ToUnicode", LRef);
  FIndRef = Register(D);
  return true;
}

// The codes are read back from the font dictionary's Differences, not from FEncodingCMap. A
// character without a name there is dropped, so the result can be shorter than the input. Fonts of
// other types just get the code page text.
ByteString TPDFFont::GetSubsetString(const WideString& AInput) const {
  if (FFontType != ftSubset) return platform::WideToCodePage(AInput);
  std::array<ByteString, 256> LNames;
  if (FFontDict) {
    TPDFDictionary* LEncoding = FFontDict->DictFor("Encoding");
    if (LEncoding && LEncoding->NameFor("Type") == "Encoding") {
      if (TPDFArray* LDifferences = LEncoding->ArrayFor("Differences")) {
        int64_t LCode = 0;
        for (int32_t I = 0; I < LDifferences->Count(); ++I) {
          const TPDFObject* LItem = LDifferences->GetItem(I);
          if (const TPDFNumeric* N = AsNumeric(LItem)) {
            const double V = N->AsDouble();
            // A number outside 0 to 255 turns the counter to -1, and the names after it are
            // skipped until the next number.
            LCode = (V >= 0 && V <= 255) ? static_cast<int64_t>(V) : -1;
          } else if (const TPDFName* LName = AsName(LItem)) {
            if (LCode >= 0 && LCode <= 255) LNames[LCode] = LName->FValue;
            // A name takes the current code and moves the counter on, so 65 followed by two names
            // fills codes 65 and 66. Past 255 the counter still runs but nothing is stored.
            if (LCode >= 0) ++LCode;
          }
        }
      }
    }
  }
  ByteString LResult;
  for (const char16_t C : AInput) {
    const ByteString LWanted = "Zembra" + Hex4(C);
    // The lowest matching code is taken. The comparison ignores case, so hex digits in either case
    // match.
    for (int32_t K = 0; K < 256; ++K) {
      if (LNames[K].size() == LWanted.size() &&
          std::equal(LWanted.begin(), LWanted.end(), LNames[K].begin(),
                     [](char A, char B) { return std::toupper(static_cast<uint8_t>(A)) == std::toupper(static_cast<uint8_t>(B)); })) {
        LResult.push_back(static_cast<char>(K));
        break;
      }
    }
  }
  return LResult;
}

// ---------------------------------------------------------------------------
// Type0 Identity-H subsets

struct TPDFFont::TGlyphSubset {
  // Fixed when the subset is created; each later growth cuts its program from this same face.
  platform::TFontFace Face;
  platform::TFontMetrics Metrics;
  // The face's program (inside the shaper, which copied it).
  std::shared_ptr<platform::TTextShaper> Program;
  // The characters the subset holds (each with a glyph), ascending.
  std::u32string Chars;
  // Both are made by the first writing and kept so that a growing subset can change them in place.
  // A null FontFile tells WriteGlyphSubset that nothing has been written yet.
  TPDFStream* FontFile = nullptr;
  TPDFDictionary* CIDFont = nullptr;
};

// Life, here where a glyph subset is a complete type.
TPDFFont::TPDFFont(TPDFStructure* AStructure, const ByteString& AName)
    : FStructure(AStructure),
      FName(AName),
      FEncodingCMap(std::make_unique<TZembraCMap>()),
      FWidthLookup(std::make_unique<TZembraWidthLookup>()) {}

TPDFFont::~TPDFFont() = default;

namespace {

// Six random capitals, the tag of a subset's PostScript name.
ByteString SubsetTag() {
  uint32_t LDraws[6];
  SecureRandomBytes(LDraws, sizeof LDraws);  // one draw for the six letters
  ByteString LTag;
  // Each number is reduced to one of 26 letters: 27 gives "B".
  for (const uint32_t LDraw : LDraws) LTag.push_back(static_cast<char>('A' + LDraw % 26));
  return LTag;
}

}  // namespace

bool TPDFFont::NewSubsettedTrueTypeFont(const WideString& AFontName, const WideString& ASubsetChars,
                                        int32_t AOptions) {
  (void)AOptions;  // the subsetter keeps the characters through every Unicode map of the font
  const ByteString LName = platform::WideToCodePage(AFontName);
  const TFontRequest R = ParseFontRequest(LName, false);
  platform::TFontFace LFace;
  platform::TFontMetrics M;
  // Both calls must succeed before anything is built, so a failure leaves the font as it was.
  if (!MatchFace(R, LFace) || !platform::GetFontMetrics(LFace, R.Charset, M)) return false;
  // The tag and a plus sign before the name are the PDF convention for a font that holds only part
  // of its glyphs.
  return NewGlyphSubsetFont(LFace, M, SubsetTag() + "+" + LName, CodePointsOf(ASubsetChars));
}

bool TPDFFont::NewGlyphSubsetFont(const platform::TFontFace& AFace, const platform::TFontMetrics& AMetrics,
                                  const ByteString& AFontName, const std::u32string& AChars) {
  // A font whose licence forbids embedding cannot travel as a subset.
  if (EmbeddingForbidden(AMetrics.EmbeddingFlags)) return false;
  // A single font's file is mapped; a face of a collection is copied out
  // into a font of its own.
  std::shared_ptr<platform::TTextShaper> LProgram =
      AMetrics.Collection ? std::make_shared<platform::TTextShaper>(platform::GetFontProgram(AFace))
                          : std::shared_ptr<platform::TTextShaper>(platform::TTextShaper::FromFile(AFace.FileName));
  // No program data means the file could not be used, and nothing has been set up yet that would
  // need undoing.
  if (LProgram->FontData().empty()) return false;
  FGlyphSubset = std::make_unique<TGlyphSubset>();
  FGlyphSubset->Face = AFace;
  FGlyphSubset->Metrics = AMetrics;
  FGlyphSubset->Program = LProgram;
  FFontName = AFontName;
  // WriteGlyphSubset reads FGlyphSubset and FFontName, so both are filled in before the call. On
  // failure the subset is dropped again, and the font does not pass for one that can grow.
  if (!WriteGlyphSubset(AChars)) {
    FGlyphSubset.reset();
    return false;
  }
  // Lines that need ordering or shaping are laid out on the whole face, whose
  // glyph numbers the subset keeps.
  if (LProgram->Valid()) FShaper = std::move(LProgram);
  // Marks the font as one whose two-byte codes are glyph numbers. PrepareFallbacks refuses fonts
  // without it.
  FIdentityCodes = true;
  return true;
}

// Serves both the first writing and every growth. AChars joins the characters already held, the
// program is cut afresh from the whole face, and the result goes into new objects or into the
// existing ones. A false return comes before any member has been changed, so an existing subset
// stays usable.
bool TPDFFont::WriteGlyphSubset(const std::u32string& AChars) {
  TGlyphSubset& LSub = *FGlyphSubset;
  TPDFStructure* S = FStructure;
  const platform::TFontFace& LFace = LSub.Face;
  const platform::TFontMetrics& M = LSub.Metrics;
  const platform::TTextShaper& LProgram = *LSub.Program;

  // The characters (a pair of surrogates is one), each once, ascending, and
  // the face's glyph of each. A character the face has no glyph for is left
  // out: the font then cannot draw it, rather than drawing an empty glyph.
  std::u32string LAll = LSub.Chars + AChars;
  std::sort(LAll.begin(), LAll.end());
  LAll.erase(std::unique(LAll.begin(), LAll.end()), LAll.end());
  std::vector<char32_t> LChars;
  std::vector<uint32_t> LCharGlyphs;
  for (const char32_t C : LAll) {
    const uint32_t G = platform::GetGlyphIndex(LFace, C);
    // Glyph 0 stands for a missing character, and numbers above FFFF do not fit a two-byte code.
    if (G == 0 || G > 0xFFFF) continue;
    LChars.push_back(C);
    LCharGlyphs.push_back(G);
  }
  // The characters held before all have glyphs and are all in LChars again, so equal counts mean
  // equal sets and the costly cutting can be skipped.
  if (LSub.FontFile && LChars.size() == LSub.Chars.size()) return true;  // nothing new

  // Codes are the face's glyph numbers, kept by the subset; the glyphs that
  // ordering and shaping can reach from these characters (joined forms,
  // ligatures, mirrored brackets) travel too.
  std::vector<uint32_t> LGlyphs(LCharGlyphs);
  // Glyph 0 is the face's own shape for missing characters, which a font program is expected to
  // contain.
  LGlyphs.push_back(0);
  // An opening parenthesis brings in the glyph of the closing one, because right-to-left layout
  // swaps the two.
  for (const char32_t C : LChars)
    if (const char32_t LMirror = platform::MirroredChar(C); LMirror != 0)
      if (const uint32_t G = platform::GetGlyphIndex(LFace, LMirror); G != 0 && G <= 0xFFFF) LGlyphs.push_back(G);
  LGlyphs = platform::GlyphSubstitutionClosure(LProgram, LGlyphs);
  LGlyphs.erase(std::remove_if(LGlyphs.begin(), LGlyphs.end(), [](uint32_t G) { return G > 0xFFFF; }),
                LGlyphs.end());

  // A font that allows no subsetting travels whole.
  const ByteString LSubset = SubsettingForbidden(M.EmbeddingFlags)
                                 ? ByteString(LProgram.FontData())
                                 : platform::SubsetFontProgramByGlyphs(LProgram, LGlyphs, LChars);
  if (LSubset.empty()) return false;
  // Outlines in CFF travel as an OpenType program under a CIDFontType0.
  const bool LCFF = M.CFFOutlines;

  // Only the first writing starts with empty maps. A growing subset must keep its entries, since
  // text already written uses those codes.
  if (!LSub.FontFile) {
    FEncodingCMap = std::make_unique<TZembraCMap>();
    FEncodingCMap->AddCodespaceRange(0, 0xFFFF, 2);
    FGlyphText.clear();
  }
  for (size_t I = 0; I < LChars.size(); ++I) {
    const char32_t C = LChars[I];
    // LSub.Chars still holds the previous set here, sorted as the binary search needs. It may be
    // replaced only after this loop, or new characters would be taken for known ones and get no
    // mapping.
    if (std::binary_search(LSub.Chars.begin(), LSub.Chars.end(), C)) continue;
    const uint32_t G = LCharGlyphs[I];
    // Characters above FFFF are entered with a four-byte source, others with two, and EncodeRun
    // must ask with the same lengths. The target is the glyph number, high byte first: glyph
    // 0x0123 gives 01 23.
    FEncodingCMap->AddMapping(C > 0xFFFF ? 4 : 2, C,
                              TZMLByteArray{static_cast<uint8_t>(G >> 8), static_cast<uint8_t>(G & 0xFF)});
    const int32_t LWidth = platform::GetGlyphWidth(LFace, G);
    // FWidthLookup is keyed by 16-bit values, so wider characters keep their widths in
    // FWideWidths.
    if (C > 0xFFFF)
      FWideWidths[C] = LWidth;
    else
      FWidthLookup->AddWidth(static_cast<uint16_t>(C), LWidth);
    // The first character of a glyph names it in the ToUnicode map.
    if (!FGlyphText.count(G)) {
      // Characters are visited in ascending order, so when the space and U+00A0 share a glyph, the
      // first writing lets it read back as a space.
      WideString LText;
      AppendUTF16(LText, C);
      FGlyphText[G] = LText;
    }
  }
  LSub.Chars.assign(LChars.begin(), LChars.end());
  std::vector<uint16_t> LCodes;
  std::vector<int32_t> LCodeWidths;
  for (const uint32_t G : LGlyphs) {
    // Glyph 0 gets no entry in W and takes the default width, DW.
    if (G == 0) continue;
    LCodes.push_back(static_cast<uint16_t>(G));
    // Widths are written for all glyphs of the closure, also those no character maps to directly,
    // because shaping can put their codes into text.
    LCodeWidths.push_back(platform::GetGlyphWidth(LFace, G));
  }

  if (LSub.FontFile) {
    // A subset that grows: the same objects take the new program, widths
    // and map; codes written before keep their glyphs.
    LSub.FontFile->SetTo(LSubset, true);
    // Length1 is the size of the TrueType program before compression, so it has to follow each new
    // program. CFF programs carry no such entry.
    if (!LCFF) LSub.FontFile->Dictionary()->Add("Length1", S->NewNumeric(static_cast<double>(LSubset.size())));
    if (!LCodes.empty()) LSub.CIDFont->Add("W", ParseWidths(S, BuildCIDWidthsText(LCodes, LCodeWidths)));
    WriteGlyphToUnicode();
    return true;
  }

  TPDFDictionary* D = S->NewDictionary();
  FFontDict = D;
  D->Add("Type", S->NewCommonName("Font"));
  D->Add("Subtype", S->NewCommonName("Type0"));
  // Identity-H makes each two-byte code a CID, and with an Identity CIDToGIDMap the CID is the
  // glyph number: bytes 01 23 draw glyph 0x0123.
  D->Add("Encoding", S->NewName("Identity-H"));
  D->Add("BaseFont", S->NewName(FFontName));
  // The stream starts empty and is kept as a member, because WriteGlyphToUnicode replaces its text
  // whenever new glyphs get one.
  FGlyphToUnicode = S->NewStream(ByteString(), false);
  WriteGlyphToUnicode();
  AddCMapEntries(S, FGlyphToUnicode, "Adobe-Identity-0", "Identity");
  if (TPDFIndRef* LRef = Register(FGlyphToUnicode)) D->Add("ToUnicode", LRef);

  TPDFDictionary* LCIDFont = S->NewDictionary();
  LSub.CIDFont = LCIDFont;
  LCIDFont->Add("Type", S->NewCommonName("Font"));
  LCIDFont->Add("Subtype", S->NewCommonName(LCFF ? "CIDFontType0" : "CIDFontType2"));
  LCIDFont->Add("BaseFont", S->NewName(FFontName));
  LCIDFont->Add("CIDSystemInfo", IdentitySystemInfo(S));
  // The width for glyphs that W does not list.
  LCIDFont->Add("DW", S->NewNumeric(1000));
  // This entry belongs to TrueType-based CIDFonts only, so the CFF form goes without it.
  if (!LCFF) LCIDFont->Add("CIDToGIDMap", S->NewName("Identity"));
  if (!LCodes.empty()) LCIDFont->Add("W", ParseWidths(S, BuildCIDWidthsText(LCodes, LCodeWidths)));

  TPDFDictionary* LDescriptor = NewDescriptor(S, FFontName, M);
  TakeBoxAndExtent(M, *this);
  TPDFStream* LFontFile = NewFontProgramStream(S, LSubset, true);
  LSub.FontFile = LFontFile;
  if (LCFF) {
    // The stream comes prepared for TrueType. An OpenType program under FontFile3 needs a Subtype
    // in place of Length1.
    LFontFile->Dictionary()->DeleteEntryByKeyName("Length1");
    LFontFile->Dictionary()->Add("Subtype", S->NewName("OpenType"));
  }
  // Objects are registered from the inside out: the program, the descriptor, the CIDFont, then the
  // font, since each outer dictionary needs the reference of the inner one. An object that gets no
  // reference is left out of its parent.
  if (TPDFIndRef* LRef = Register(LFontFile)) LDescriptor->Add(LCFF ? "FontFile3" : "FontFile2", LRef);
  if (TPDFIndRef* LRef = Register(LDescriptor)) LCIDFont->Add("FontDescriptor", LRef);
  if (TPDFIndRef* LRef = Register(LCIDFont)) D->Add("DescendantFonts", S->NewArray({LRef}));
  FIndRef = Register(D);
  return true;
}

// Rebuilds the whole ToUnicode text from FGlyphText. The method is const because it changes only
// the stream the font points to, which lets the const layout methods call it after meeting new
// glyphs.
void TPDFFont::WriteGlyphToUnicode() const {
  // Only glyph subsets have this stream; Type 3 and OpenType fonts write their map once, when they
  // are made.
  if (!FGlyphToUnicode) return;
  ByteString LLines;
  size_t LInBlock = 0;
  ByteString LBlock;
  const auto LFlush = [&] {
    // Each block opens with its number of lines, so the lines are gathered first and written once
    // the count is known. An empty block is not written.
    if (LInBlock == 0) return;
    LLines += IntToStrA(static_cast<int32_t>(LInBlock)) + " beginbfchar\n" + LBlock + "endbfchar\n";
    LBlock.clear();
    LInBlock = 0;
  };
  for (const auto& [LGlyph, LText] : FGlyphText) {
    if (LText.empty()) continue;
    LBlock += "<" + Hex4(LGlyph) + "> <";
    // A glyph may stand for several characters: a ligature glyph 0x0123 for "fi" gives <0123>
    // <00660069>.
    for (const char16_t U : LText) LBlock += Hex4(U);
    LBlock += ">\n";
    if (++LInBlock == 100) LFlush();
  }
  LFlush();
  FGlyphToUnicode->SetTo(ByteString(kSubsetCMapHeader) + LLines +
                             "endcmap\nCMapName currentdict /CMap\ndefineresource pop\nend\nend",
                         false);
}

// Shapes a whole line and returns the two-byte codes in the order the shaper lists the glyphs.
// Glyphs without a known text get one here, which may rewrite the ToUnicode map. FShaper must be
// set, as it is used without a test.
ByteString TPDFFont::ShapedCodes(const std::u32string& AText) const {
  const std::vector<platform::TShapedGlyph> LGlyphs = FShaper->ShapeLine(AText);
  // Each cluster stands for the characters up to the next cluster's start.
  std::vector<uint32_t> LStarts;
  for (const platform::TShapedGlyph& G : LGlyphs) LStarts.push_back(G.Cluster);
  // In right-to-left text the clusters arrive in descending order, so they are sorted before the
  // next start can be searched for.
  std::sort(LStarts.begin(), LStarts.end());
  LStarts.erase(std::unique(LStarts.begin(), LStarts.end()), LStarts.end());
  ByteString LResult;
  bool LNew = false;
  for (const platform::TShapedGlyph& G : LGlyphs) {
    // A missing glyph writes no code, but its cluster start still bounds the text of the cluster
    // before it.
    if (G.Glyph == 0 || G.Glyph > 0xFFFF) continue;
    LResult.push_back(static_cast<char>(G.Glyph >> 8));
    LResult.push_back(static_cast<char>(G.Glyph & 0xFF));
    // A glyph keeps the text it was given first, wherever it appears later.
    if (FGlyphText.count(G.Glyph)) continue;
    // With starts 0 and 3 in a text of four characters, a glyph at cluster 0 stands for characters
    // 0 to 2, and one at cluster 3 for the last. Several glyphs of one cluster all receive the
    // same text.
    const auto LNext = std::upper_bound(LStarts.begin(), LStarts.end(), G.Cluster);
    const size_t LEnd = LNext == LStarts.end() ? AText.size() : *LNext;
    WideString LText;
    for (size_t I = G.Cluster; I < LEnd && I < AText.size(); ++I) AppendUTF16(LText, AText[I]);
    FGlyphText[G.Glyph] = LText;
    LNew = true;
  }
  // The map is rewritten once per line, after all new texts are in.
  if (LNew) WriteGlyphToUnicode();
  return LResult;
}

// ---------------------------------------------------------------------------
// Fallback faces

namespace {

// The face fontconfig finds for a set of characters, asked once per set for
// the life of the process (a miss is kept too).
bool CachedFaceForCharacters(const std::u32string& AChars, platform::TFontFace& AFace) {
  // Both statics are shared by all fonts of the process, so each access holds the lock. The key is
  // the string itself, and callers pass the characters sorted and without repeats so that equal
  // sets find each other.
  static std::mutex LLock;
  static std::map<std::u32string, std::pair<bool, platform::TFontFace>> LCache;
  {
    std::lock_guard<std::mutex> LGuard(LLock);
    if (const auto LAt = LCache.find(AChars); LAt != LCache.end()) {
      AFace = LAt->second.second;
      return LAt->second.first;
    }
  }
  // The search runs without the lock, so a slow match does not hold up other threads. Two threads
  // may then look for the same set; emplace keeps the first answer, and each caller returns its
  // own.
  platform::TFontFace LFace;
  const bool LFound = platform::MatchFontFaceForCharacters(AChars, LFace);
  std::lock_guard<std::mutex> LGuard(LLock);
  LCache.emplace(AChars, std::make_pair(LFound, LFace));
  AFace = LFace;
  return LFound;
}

// The index is needed because the faces of a collection share one file name.
bool SameFace(const platform::TFontFace& A, const platform::TFontFace& B) {
  return A.FileName == B.FileName && A.FaceIndex == B.FaceIndex;
}

}  // namespace

// Nil means only that no fallback has been assigned, not that this font can draw the character.
// Assignments are made by PrepareFallbacks.
TPDFFont* TPDFFont::FallbackFor(char32_t AC) const {
  if (FFallbackOf.empty()) return nullptr;
  const auto LAt = FFallbackOf.find(AC);
  return LAt == FFallbackOf.end() ? nullptr : LAt->second;
}

// Has to run before LayOutText, which uses the assignments made here and looks for no fonts
// itself. Fonts are added to AUsed without repeats, and the list is not cleared first. True means
// each character has a font; after false some fallbacks may already have been made or enlarged.
bool TPDFFont::PrepareFallbacks(const WideString& AText, std::vector<TPDFFont*>& AUsed) {
  if (!FIdentityCodes) return false;
  const auto LUse = [&AUsed](TPDFFont* AFont) {
    if (std::find(AUsed.begin(), AUsed.end(), AFont) == AUsed.end()) AUsed.push_back(AFont);
  };
  std::u32string LMissing;
  for (const char32_t C : CodePointsOf(AText)) {
    // Characters this font holds are never sent to a fallback.
    if (CharacterExists(C)) continue;
    if (TPDFFont* LKnown = FallbackFor(C))
      LUse(LKnown);
    else
      LMissing.push_back(C);
  }
  if (LMissing.empty()) return true;
  std::sort(LMissing.begin(), LMissing.end());
  LMissing.erase(std::unique(LMissing.begin(), LMissing.end()), LMissing.end());

  // Each character's face: a fallback face already in use when it has the
  // glyph, else the face fontconfig ranks first for all the remaining
  // characters together, else one for each character alone.
  std::vector<std::pair<platform::TFontFace, std::u32string>> LGroups;
  // Gathers the characters by face, so a fallback font is written once per call with all its new
  // characters together.
  const auto LAdd = [&LGroups](const platform::TFontFace& AFace, char32_t AC) {
    for (auto& LGroup : LGroups)
      if (SameFace(LGroup.first, AFace)) {
        LGroup.second.push_back(AC);
        return;
      }
    LGroups.emplace_back(AFace, std::u32string(1, AC));
  };
  std::u32string LRest;
  for (const char32_t C : LMissing) {
    bool LKnown = false;
    // Fallbacks are tried in the order they were made and the first with the glyph wins, which
    // keeps the number of embedded fonts low. FGlyphSubset is set in each of them, as only
    // successfully built fonts enter the list.
    for (const auto& LFallback : FFallbacks)
      if (platform::GetGlyphIndex(LFallback->FGlyphSubset->Face, C) != 0) {
        LAdd(LFallback->FGlyphSubset->Face, C);
        LKnown = true;
        break;
      }
    if (!LKnown) LRest.push_back(C);
  }
  if (!LRest.empty()) {
    platform::TFontFace LFace;
    const auto LCovers = [&LFace](char32_t AC) { return platform::GetGlyphIndex(LFace, AC) != 0; };
    // A match is only the best candidate and may lack some of the characters, so each is checked
    // against the face before it is accepted.
    if (CachedFaceForCharacters(LRest, LFace) && std::all_of(LRest.begin(), LRest.end(), LCovers)) {
      for (const char32_t C : LRest) LAdd(LFace, C);
    } else {
      for (const char32_t C : LRest) {
        // LCovers holds LFace by reference and therefore tests the face just found. One character
        // without a face ends the call here, before any font has been made or enlarged.
        if (!CachedFaceForCharacters(std::u32string(1, C), LFace) || !LCovers(C)) return false;
        LAdd(LFace, C);
      }
    }
  }

  // Every face's characters join its fallback font, made on first use.
  std::vector<std::pair<TPDFFont*, std::u32string>> LFonts;
  for (const auto& [LFace, LChars] : LGroups) {
    TPDFFont* LFont = nullptr;
    for (const auto& LFallback : FFallbacks)
      if (SameFace(LFallback->FGlyphSubset->Face, LFace)) LFont = LFallback.get();
    if (LFont) {
      // An existing fallback grows in place, so its earlier codes keep their glyphs.
      if (!LFont->WriteGlyphSubset(LChars)) return false;
    } else {
      platform::TFontMetrics M;
      if (!platform::GetFontMetrics(LFace, platform::kDefaultCharset, M)) return false;
      // Fallbacks are numbered from 1: a font named F1 gets F1Fb1, then F1Fb2.
      auto LNew = std::make_unique<TPDFFont>(FStructure, FName + "Fb" + IntToStrA(static_cast<int32_t>(FFallbacks.size()) + 1));
      LNew->FCompress = FCompress;
      ByteString LPostScript = LFace.PostScriptName;
      if (LPostScript.empty()) LPostScript = platform::WideToCodePage(LFace.FullName);
      // Blanks are removed because the name goes into the PDF as a name object.
      LPostScript.erase(std::remove(LPostScript.begin(), LPostScript.end(), ' '), LPostScript.end());
      if (!LNew->NewGlyphSubsetFont(LFace, M, SubsetTag() + "+" + LPostScript, LChars)) return false;
      LFont = LNew.get();
      // The font enters the list only once complete. FFallbackOf keeps plain pointers to it, which
      // stay valid as the list grows because the list holds the fonts by pointer.
      FFallbacks.push_back(std::move(LNew));
    }
    LFonts.emplace_back(LFont, LChars);
  }
  bool LAll = true;
  for (const auto& [LFont, LChars] : LFonts)
    for (const char32_t C : LChars) {
      // WriteGlyphSubset silently leaves out characters without a usable glyph, so success is
      // checked per character. Those that failed get no assignment and turn the result to false.
      if (!LFont->CharacterExists(C)) {
        LAll = false;
        continue;
      }
      FFallbackOf[C] = LFont;
      LUse(LFont);
    }
  return LAll;
}

// Splits a line into runs of one font each, with the codes to write and the byte positions where
// blanks end. Characters without a prepared fallback stay with this font.
std::vector<TPDFTextRun> TPDFFont::LayOutText(const WideString& AText) const {
  std::vector<TPDFTextRun> LResult;
  const std::u32string LChars = CodePointsOf(AText);
  if (LChars.empty()) return LResult;
  // The font of every character: 0 is this font, others are fallbacks.
  std::vector<TPDFFont*> LFonts{const_cast<TPDFFont*>(this)};
  std::vector<uint32_t> LFaces;
  if (!FFallbackOf.empty()) {
    for (size_t I = 0; I < LChars.size(); ++I) {
      TPDFFont* LFallback = FallbackFor(LChars[I]);
      if (!LFallback) continue;
      // LFaces stays empty while all characters belong to this font, which the test for the short
      // path below relies on. At the first fallback it is filled with zeros, the index of this
      // font.
      if (LFaces.empty()) LFaces.assign(LChars.size(), 0);
      const auto LAt = std::find(LFonts.begin(), LFonts.end(), LFallback);
      // For a font not yet listed, the distance to the end is the index it is about to receive. It
      // must be computed before push_back, which invalidates LAt.
      LFaces[I] = static_cast<uint32_t>(LAt - LFonts.begin());
      if (LAt == LFonts.end()) LFonts.push_back(LFallback);
    }
  }
  // Plain text in one font needs no reordering, so it is encoded as a single run in the given
  // order.
  if (LFaces.empty() && !(FShaper && platform::LineNeedsLayout(LChars))) {
    LResult.push_back({const_cast<TPDFFont*>(this), ByteString(), {}});
    EncodeRun(LChars, 0, LChars.size(), false, LResult.back());
    return LResult;
  }
  for (const platform::TLineRun& R : platform::OrderLineRuns(LChars, LFaces)) {
    TPDFTextRun LRun{LFonts[R.Face], ByteString(), {}};
    // The whole text goes along with the run's limits, so that shaping can take the neighbouring
    // characters into account. An odd level means right to left.
    LRun.Font->EncodeRun(LChars, R.Start, R.End, (R.Level & 1) != 0, LRun);
    if (!LResult.empty() && LResult.back().Font == LRun.Font) {
      TPDFTextRun& LLast = LResult.back();
      // The positions count from the start of a run's codes, so they are shifted by the length
      // already present: 2 becomes 8 after six bytes. This must happen before the new codes are
      // appended.
      for (const size_t E : LRun.BlankEnds) LLast.BlankEnds.push_back(LLast.Codes.size() + E);
      LLast.Codes += LRun.Codes;
    } else {
      LResult.push_back(std::move(LRun));
    }
  }
  return LResult;
}

void TPDFFont::EncodeRun(const std::u32string& AText, size_t AStart, size_t AEnd, bool ARightToLeft,
                         TPDFTextRun& ARun) const {
  // A view of the run without copying it; the positions AStart and AEnd refer to the whole text.
  const std::u32string_view LRun = std::u32string_view(AText).substr(AStart, AEnd - AStart);
  // Shaping is used only where the script or the direction needs it; other runs take the direct
  // character mapping below.
  if (FShaper && (ARightToLeft || platform::LineNeedsLayout(LRun))) {
    const std::vector<platform::TShapedGlyph> LGlyphs = FShaper->ShapeRun(AText, AStart, AEnd, ARightToLeft);
    // Each cluster stands for the characters up to the next cluster's start.
    std::vector<uint32_t> LStarts;
    for (const platform::TShapedGlyph& G : LGlyphs) LStarts.push_back(G.Cluster);
    std::sort(LStarts.begin(), LStarts.end());
    LStarts.erase(std::unique(LStarts.begin(), LStarts.end()), LStarts.end());
    bool LNew = false;
    for (const platform::TShapedGlyph& G : LGlyphs) {
      // Cluster numbers index the whole text, and one outside it would make the lookup of the
      // character below read past the end.
      if (G.Glyph == 0 || G.Glyph > 0xFFFF || G.Cluster >= AText.size()) continue;
      ARun.Codes.push_back(static_cast<char>(G.Glyph >> 8));
      ARun.Codes.push_back(static_cast<char>(G.Glyph & 0xFF));
      // The position is the byte just after the blank's code: "a b" in two-byte codes gives 4.
      if (AText[G.Cluster] == U' ') ARun.BlankEnds.push_back(ARun.Codes.size());
      if (FGlyphText.count(G.Glyph)) continue;
      const auto LNext = std::upper_bound(LStarts.begin(), LStarts.end(), G.Cluster);
      // The last cluster ends with the run, not with the text, so its glyph does not take in
      // characters of the next run.
      const size_t LEnd = LNext == LStarts.end() ? AEnd : *LNext;
      WideString LText;
      for (size_t I = G.Cluster; I < LEnd && I < AText.size(); ++I) AppendUTF16(LText, AText[I]);
      FGlyphText[G.Glyph] = LText;
      LNew = true;
    }
    if (LNew) WriteGlyphToUnicode();
    return;
  }
  TZMLByteArray LTarget;
  for (size_t K = 0; K < LRun.size(); ++K) {
    // Without shaping a right-to-left run is simply read backwards: "abc" is encoded as c, b, a.
    const char32_t C = LRun[ARightToLeft ? LRun.size() - 1 - K : K];
    LTarget.clear();
    // A character without a mapping adds no code, though a blank's position is still noted.
    if (FEncodingCMap->GetMappingToByteArray(C > 0xFFFF ? 4 : 2, C, LTarget))
      ARun.Codes.append(LTarget.begin(), LTarget.end());
    if (C == U' ') ARun.BlankEnds.push_back(ARun.Codes.size());
  }
}

// ---------------------------------------------------------------------------
// OpenType fonts with CFF outlines

bool TPDFFont::StreamHasCFFData(TStream& AStream) {
  // The check reads from the start and leaves the stream wherever the parser stopped, so a caller
  // has to set the position again before reading.
  AStream.SetPosition(0);
  TPDFTrueTypeParser LParser;
  if (!LParser.LoadTablesFromStream(&AStream)) return false;
  return LParser.GetCFFDataPosition() > 0;
}

// Embeds the bare CFF table with all its glyphs; no subset is cut. Codes are glyph numbers, as in
// a glyph subset, and the character map of the font supplies both the encoding and, reversed, the
// ToUnicode entries. All tests that can fail come before the first member is changed.
bool TPDFFont::NewOpenTypeFont(TStream& ASource) {
  TPDFStructure* S = FStructure;
  ASource.SetPosition(0);
  TPDFTrueTypeParser LParser;
  if (!LParser.LoadFromStream(&ASource) || LParser.GetCFFDataPosition() <= 0) return false;
  const ByteString LCFF = LParser.GetCFFData();
  if (LCFF.empty()) return false;
  LParser.ReadNameTable();
  FFontName = platform::WideToCodePage(LParser.GetFontName());
  // A name is written whole; blanks would only be escaped.
  FFontName.erase(std::remove(FFontName.begin(), FFontName.end(), ' '), FFontName.end());
  // The name is used for BaseFont and the descriptor, so it may not be empty.
  if (FFontName.empty()) FFontName = "OpenTypeFont";
  const int32_t LGlyphCount = LParser.GlyphCount();

  FEncodingCMap = std::make_unique<TZembraCMap>();
  // The maximum keeps a font without glyphs from turning -1 into a huge unsigned end code.
  FEncodingCMap->AddCodespaceRange(0, static_cast<uint32_t>(std::max(LGlyphCount - 1, 0)), 2);
  // The Unicode map of platform 0 encoding 3, else the Windows one.
  int32_t LMap = LParser.Findcmap(0, 3);
  if (LMap < 0) LMap = LParser.Findcmap(3, 1);
  std::vector<TRangeLine> LLines;
  if (LMap >= 0) {
    const TPDFTTEncodingRecord LRecord = LParser.Getcmap(LMap);
    for (size_t I = 0; I < LRecord.Codes.size() && I < LRecord.GlyfID.size(); ++I) {
      const uint16_t C = LRecord.Codes[I];
      const uint16_t G = LRecord.GlyfID[I];
      // Glyph numbers beyond the count would have no width and lie outside the code space, and
      // glyph 0 means the character is missing.
      if (G == 0 || static_cast<int32_t>(G) >= LGlyphCount) continue;
      FEncodingCMap->AddMapping(2, C, TZMLByteArray{static_cast<uint8_t>(G >> 8), static_cast<uint8_t>(G & 0xFF)});
      // The ToUnicode line runs the other way, from glyph to character. A glyph shared by two
      // characters gives two lines.
      LLines.push_back({G, G, C});
    }
  }
  // Sorted as their texts sort: by glyph, then character.
  std::sort(LLines.begin(), LLines.end(), [](const TRangeLine& A, const TRangeLine& B) {
    // RangeBlocks joins only neighbours, so this order decides which lines can merge.
    return A.First != B.First ? A.First < B.First : A.Target < B.Target;
  });

  FirstChar = 0;
  LastChar = LGlyphCount - 1;
  // One element more than there are glyphs, which also keeps the array from being empty.
  Widths.assign(static_cast<size_t>(LGlyphCount) + 1, 0);
  // One list starting at CID 0 holds all widths: 500, 600 and 250 give "[ 0 [ 500 600 250 ]]".
  ByteString LW = "[ 0 [";
  for (int32_t G = 0; G < LGlyphCount; ++G) {
    Widths[G] = LParser.GetWidth(G);
    LW += " " + IntToStrA(Widths[G]);
  }
  LW += " ]]";

  platform::TFontMetrics M;
  LParser.ReadMetrics(M);
  // The box comes in font units.
  const int32_t LUnits = LParser.GetHeadTable().unitsPerEm;
  // Boxes in a PDF descriptor use 1000 units to the em: with 2048 units per em, 1434 becomes 700.
  // A unit count of 0 is left alone, as it would divide by zero.
  if (LUnits > 0 && LUnits != 1000) {
    const auto LScale = [LUnits](int32_t V) { return static_cast<int32_t>(std::lround(V * 1000.0 / LUnits)); };
    M.BoxLeft = LScale(M.BoxLeft);
    M.BoxBottom = LScale(M.BoxBottom);
    M.BoxRight = LScale(M.BoxRight);
    M.BoxTop = LScale(M.BoxTop);
  }
  M.FixedPitch = LParser.GetPostTable().isFixedPitch != 0;
  M.ItalicAngle = LParser.GetPostTable().italicAngle;
  M.MaxCharWidth = LParser.GetHheaTable().advanceWidthMax;
  // Must follow the scaling above, so that the font takes over the converted box.
  TakeBoxAndExtent(M, *this);

  TPDFDictionary* D = S->NewDictionary();
  FFontDict = D;
  D->Add("Type", S->NewCommonName("Font"));
  D->Add("Subtype", S->NewCommonName("Type0"));
  D->Add("Encoding", S->NewName("Identity-H"));
  D->Add("BaseFont", S->NewName(FFontName));
  // The entries are complete and sorted by now, so the map is written once and is not kept for
  // later changes.
  const ByteString LCMap = ByteString(kOpenTypeCMapHeader) + RangeBlocks(LLines) +
                           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  TPDFStream* LToUnicode = S->NewStream(LCMap, false);
  AddCMapEntries(S, LToUnicode, "Adobe-Identity-000", "Identity");
  if (TPDFIndRef* LRef = Register(LToUnicode)) D->Add("ToUnicode", LRef);

  TPDFDictionary* LCIDFont = S->NewDictionary();
  LCIDFont->Add("Type", S->NewCommonName("Font"));
  LCIDFont->Add("Subtype", S->NewCommonName("CIDFontType0"));
  LCIDFont->Add("BaseFont", S->NewName(FFontName));
  LCIDFont->Add("CIDSystemInfo", IdentitySystemInfo(S));
  LCIDFont->Add("DW", S->NewNumeric(1000));
  // W is parsed from text into an array object; it covers all glyphs, so DW serves only codes
  // beyond them.
  LCIDFont->Add("W", ParseWidths(S, LW));

  TPDFDictionary* LDescriptor = NewDescriptor(S, FFontName, M);
  TPDFStream* LFontFile = S->NewStream(ByteString(), false);
  // CIDFontType0C announces a bare CFF table. WriteGlyphSubset embeds a whole OpenType program
  // instead and names it so.
  LFontFile->Dictionary()->Add("Subtype", S->NewName("CIDFontType0C"));
  LFontFile->SetTo(LCFF, true);
  // Registered from the inside out, because each parent needs the reference of the object it
  // holds.
  if (TPDFIndRef* LRef = Register(LFontFile)) LDescriptor->Add("FontFile3", LRef);
  if (TPDFIndRef* LRef = Register(LDescriptor)) LCIDFont->Add("FontDescriptor", LRef);
  if (TPDFIndRef* LRef = Register(LCIDFont)) D->Add("DescendantFonts", S->NewArray({LRef}));
  FIndRef = Register(D);
  // Set last, when the font is complete, so a failed call never leaves the font marked as using
  // glyph numbers for codes.
  FIdentityCodes = true;
  return true;
}

}  // namespace zembra
