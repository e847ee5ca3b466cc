// ToUnicode CMaps of real files: the engine's CMap parser reads each font's
// ToUnicode stream (found and decoded through the engine's reader), the
// page's text-showing strings are decoded through it, and every decoded
// string must appear in pdftotext's text of the page (whitespace ignored;
// pdftotext also shows form-field appearances, so its text may hold more).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraByteReader.h"
#include "pdf/core/ZembraCMap.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "peer/CorpusSupport.h"
#include "support/TestCorpus.h"

using namespace zembra;
using namespace zembra::peer;

namespace {

// Code bytes -> Unicode text, inverted from a parsed map (keyed by Unicode,
// one unit or, above 0xFFFF, two units, with the code bytes as target).
struct TFontDecoder {
  // Keys are the raw code bytes, so a code is found only when it is cut to exactly the width it
  // was stored with.
  std::map<std::string, WideString> Codes;
  // Tried in order by Decode; the first range that holds the code decides its width.
  std::vector<TZembraCMapCodespaceRange> Ranges;
  // Step taken when no range matches. It must not be 0, or Decode would never advance. The test
  // also uses it to tell simple fonts from composite ones.
  size_t DefaultWidth = 1;

  // Cuts the bytes into codes from left to right and joins their texts. With a two-byte range 0000
  // to FFFF, the bytes 00 41 give V = 0x41 and a width of 2, so the key looked up is both bytes,
  // not just 41.
  WideString Decode(const std::string& ABytes) const {
    WideString LText;
    size_t I = 0;
    while (I < ABytes.size()) {
      size_t LWidth = DefaultWidth;
      for (const auto& R : Ranges) {
        // A zero size would match with width 0 and stall the loop; the second test keeps the read
        // below inside the string.
        if (R.CodeSize == 0 || I + R.CodeSize > ABytes.size()) continue;
        uint32_t V = 0;
        // Big-endian; the cast to uint8_t stops bytes from 0x80 up from being sign-extended into
        // V.
        for (size_t K = 0; K < R.CodeSize; ++K) V = (V << 8) | static_cast<uint8_t>(ABytes[I + K]);
        if (V >= R.StartCode && V <= R.EndCode) {
          LWidth = R.CodeSize;
          break;
        }
      }
      // substr shortens itself at the end of the string, so a cut-off last code is simply not
      // found. Codes without a mapping add nothing to the text.
      const auto It = Codes.find(ABytes.substr(I, LWidth));
      if (It != Codes.end()) LText += It->second;
      I += LWidth;
    }
    return LText;
  }
};

// Walks from the trailer to the first page, its fonts and its content. It keeps only a reference
// to the reader, which must outlive it.
class TPageText {
 public:
  explicit TPageText(TSmartPDFReader& AReader) : FReader(AReader) {}

  TPDFObject* Resolve(TPDFObject* AObject) {
    // The limit of 8 ends circular references. What is then returned is still a reference, which
    // the callers' type checks turn away.
    for (int I = 0; AObject && AObject->SpyType == 'I' && I < 8; ++I)
      AObject = FReader.GetObject(static_cast<TPDFIndRef*>(AObject)->ObjNum, nullptr);
    return AObject;
  }
  // Null for a null object and for any type other than a dictionary, so the type is checked before
  // the cast and calls can be nested.
  TPDFDictionary* Dict(TPDFObject* AObject) {
    AObject = Resolve(AObject);
    return AObject && AObject->SpyType == 'D' ? static_cast<TPDFDictionary*>(AObject) : nullptr;
  }

  TPDFDictionary* FirstPage() {
    TPDFDictionary* LNode = Dict(Dict(FReader.TrailerDict()->EntryFor("Root"))->EntryFor("Pages"));
    // Goes down through the first child at each level; the depth limit stops a page tree that
    // loops back on itself.
    for (int Depth = 0; LNode && Depth < 16; ++Depth) {
      // A node without Kids counts as the page even when its Type is missing.
      if (LNode->StringValue("Type") == "Page" || !LNode->Has("Kids")) return LNode;
      TPDFObject* LKids = Resolve(LNode->EntryFor("Kids"));
      if (!LKids || LKids->SpyType != 'A') return nullptr;
      LNode = Dict(static_cast<TPDFArray*>(LKids)->GetItem(0));
    }
    return nullptr;
  }

  // The page's fonts that carry a ToUnicode stream, by resource name.
  std::map<std::string, TFontDecoder> Fonts(TPDFDictionary* APage) {
    std::map<std::string, TFontDecoder> LResult;
    TPDFDictionary* LFonts =
        Dict(Dict(APage->EntryFor("Resources")) ? Dict(APage->EntryFor("Resources"))->EntryFor("Font") : nullptr);
    if (!LFonts) return LResult;
    for (int32_t N = 0; N < LFonts->Count(); ++N) {
      const TPDFEntry E = LFonts->GetEntry(N);
      TPDFDictionary* LFont = Dict(E.Value);
      if (!LFont) continue;
      TPDFObject* LToUnicode = Resolve(LFont->EntryFor("ToUnicode"));
      // A font left out here is absent from the result, and the test passes over the strings it
      // shows.
      if (!LToUnicode || LToUnicode->SpyType != 'S') continue;
      TZMLBuffer LBuffer;
      LBuffer.SetAnsiStringSource(static_cast<TPDFStream*>(LToUnicode)->GetDecodedStream());
      TZembraCMapParser LParser;
      const auto LMap = LParser.ParseCMap(LBuffer);
      TFontDecoder D;
      D.Ranges = LMap->CodespaceRanges();
      // Composite fonts fall back to two-byte codes, all others to one byte.
      D.DefaultWidth = LFont->StringValue("Subtype") == "Type0" ? 2 : 1;
      for (const auto& S : LMap->Sections()) {
        for (size_t I = 0; I < S->Inputs().size(); ++I) {
          const uint32_t K = S->Inputs()[I];
          // Targets holds the codes end to end, TargetSize bytes each: with size 2, input 3 has
          // its code in bytes 6 and 7.
          const std::string LCode(reinterpret_cast<const char*>(S->Targets().data()) + I * S->TargetSize(),
                                  S->TargetSize());
          WideString LText;
          // The upper half is the first UTF-16 unit: 0xD83DDE00 becomes D83D followed by DE00.
          if (K > 0xFFFF) LText.push_back(static_cast<char16_t>(K >> 16));
          LText.push_back(static_cast<char16_t>(K));
          // emplace keeps the first text when several Unicode values share one code.
          LResult[E.Key->FValue].Codes.emplace(LCode, LText);
        }
      }
      // Set outside the loops, so a font whose map has no entries is still listed, with an empty
      // Codes.
      LResult[E.Key->FValue].Ranges = D.Ranges;
      LResult[E.Key->FValue].DefaultWidth = D.DefaultWidth;
    }
    return LResult;
  }

  ByteString Content(TPDFDictionary* APage) {
    TPDFObject* LContents = Resolve(APage->EntryFor("Contents"));
    ByteString LData;
    if (LContents && LContents->SpyType == 'S') return static_cast<TPDFStream*>(LContents)->GetDecodedStream();
    if (LContents && LContents->SpyType == 'A') {
      auto* A = static_cast<TPDFArray*>(LContents);
      for (int32_t I = 0; I < A->Count(); ++I) {
        TPDFObject* S = Resolve(A->GetItem(I));
        // The newline keeps the last token of one stream from running into the first of the next.
        if (S && S->SpyType == 'S') LData += static_cast<TPDFStream*>(S)->GetDecodedStream() + "\n";
      }
    }
    return LData;
  }

 private:
  TSmartPDFReader& FReader;
};

// The strings shown by Tj, ', " and TJ, each with the font selected by the
// last Tf (a TJ's strings joined).
std::vector<std::pair<std::string, std::string>> ShownStrings(const std::string& AContent) {
  std::vector<std::pair<std::string, std::string>> LShown;
  // LLastName is the latest name operand, LFont the one Tf took over, and LPending the string
  // bytes gathered since the last operator.
  std::string LFont, LLastName, LPending;
  bool LInArray = false;
  size_t I = 0;
  // Expects a hex digit. Setting bit 0x20 lowers the letter: 'B' becomes 'b', giving 11.
  const auto Hex = [](char C) { return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10; };
  while (I < AContent.size()) {
    const char C = AContent[I];
    if (C == '(') {
      std::string S;
      int LDepth = 1;
      ++I;
      while (I < AContent.size() && LDepth > 0) {
        char D = AContent[I++];
        // Escapes are handled before parentheses are counted, so an escaped parenthesis does not
        // change the depth.
        if (D == '\\' && I < AContent.size()) {
          const char E = AContent[I++];
          if (E >= '0' && E <= '7') {
            int V = E - '0';
            // Up to three octal digits in all: \101 goes 1, 8, 65, which is 'A'.
            for (int K = 0; K < 2 && I < AContent.size() && AContent[I] >= '0' && AContent[I] <= '7'; ++K)
              V = V * 8 + (AContent[I++] - '0');
            S.push_back(static_cast<char>(V));
          } else if (E == 'n') S.push_back('\n');
          else if (E == 'r') S.push_back('\r');
          else if (E == 't') S.push_back('\t');
          else if (E == 'b') S.push_back('\b');
          else if (E == 'f') S.push_back('\f');
          else if (E == '\r' || E == '\n') {
            // A backslash before a line end continues the string and adds nothing; CR LF counts as
            // one line end.
            if (E == '\r' && I < AContent.size() && AContent[I] == '\n') ++I;
          } else S.push_back(E);
          continue;
        }
        if (D == '(') ++LDepth;
        // Only the outermost closing parenthesis is dropped: (a(b)c) gives a(b)c.
        if (D == ')' && --LDepth == 0) break;
        S.push_back(D);
      }
      if (LInArray) LPending += S; else LPending = S;
    } else if (C == '<' && I + 1 < AContent.size() && AContent[I + 1] != '<') {
      std::string S, LDigits;
      for (++I; I < AContent.size() && AContent[I] != '>'; ++I)
        if (isxdigit(static_cast<unsigned char>(AContent[I]))) LDigits.push_back(AContent[I]);
      ++I;
      // A missing last digit counts as 0, so <901> gives the bytes 90 10.
      if (LDigits.size() % 2) LDigits.push_back('0');
      for (size_t K = 0; K < LDigits.size(); K += 2) S.push_back(static_cast<char>(Hex(LDigits[K]) * 16 + Hex(LDigits[K + 1])));
      if (LInArray) LPending += S; else LPending = S;
    } else if (C == '[') {
      LInArray = true;
      LPending.clear();
      ++I;
    } else if (C == ']') {
      LInArray = false;
      ++I;
    } else if (C == '/') {
      // strchr also finds the terminating null of its list, so a zero byte ends a name too.
      size_t J = I + 1;
      while (J < AContent.size() && !isspace(static_cast<unsigned char>(AContent[J])) && !strchr("/[]()<>", AContent[J])) ++J;
      LLastName = AContent.substr(I + 1, J - I - 1);
      I = J;
    } else if (isalpha(static_cast<unsigned char>(C)) || C == '\'' || C == '"') {
      size_t J = I + 1;
      while (J < AContent.size() && (isalpha(static_cast<unsigned char>(AContent[J])) || AContent[J] == '*')) ++J;
      const std::string LOp = AContent.substr(I, J - I);
      if (LOp == "Tf") LFont = LLastName;
      if (LOp == "Tj" || LOp == "TJ" || LOp == "'" || LOp == "\"") LShown.push_back({LFont, LPending});
      if (LOp == "BI") {  // skip inline image data
        // Image bytes could look like strings or operators. Without an EI the scan ends here.
        const size_t E = AContent.find("EI", J);
        J = E == std::string::npos ? AContent.size() : E + 2;
      }
      // Every operator uses up its operands, so a string meant for another operator cannot reach a
      // later Tj.
      LPending.clear();
      I = J;
    } else {
      ++I;
    }
  }
  return LShown;
}

std::u16string WithoutWhitespace(const std::u16string& AText) {
  // Applied to both texts, since pdftotext puts in spaces and line breaks of its own. Control
  // characters go as well.
  std::u16string R;
  for (char16_t C : AText)
    if (C > 0x20 && C != 0xA0) R.push_back(C);
  return R;
}

TEST(ToUnicodeCMapPeerTest, DecodedStringsAppearInPdftotextOutput) {
  TREVALO_SKIP_WITHOUT_CORPUS();
  if (RunTool({"pdftotext", "-v"}) < 0) GTEST_SKIP() << "pdftotext is not installed";
  if (!std::filesystem::exists(QpdfCorpusDir())) GTEST_SKIP() << "the corpus is missing";
  // Simple TrueType fonts with one-byte codes, and composite fonts with
  // two-byte Identity-H codes.
  const std::vector<std::string> LFiles = {"form-no-need-appearances.pdf", "fields-split-2.pdf", "sample-form.pdf",
                                           "test80a1.pdf", "minimal-signed-restrictions-removed.pdf"};
  // The process id keeps test runs side by side from sharing the file.
  const std::filesystem::path LOut = std::filesystem::temp_directory_path() / ("tounicode-" + std::to_string(getpid()) + ".txt");
  size_t LDecodedTotal = 0;
  std::set<std::string> LFontKinds;
  for (const std::string& F : LFiles) {
    const std::filesystem::path LPath = QpdfCorpusDir() / F;
    // Missing files are passed over; the totals at the end fail the test if too little was read.
    if (!std::filesystem::exists(LPath)) continue;
    // Page 1 only, to match FirstPage.
    ASSERT_EQ(RunChecker({"pdftotext", "-f", "1", "-l", "1", "-enc", "UTF-8", LPath.string(), LOut.string()}), 0) << F;
    const std::u16string LExpected = WithoutWhitespace(UTF8ToWide(ReadFile(LOut)));

    TMemoryStream LStream;
    LStream.SetDataString(ReadFile(LPath));
    TSmartPDFReader LReader(&LStream);
    ASSERT_EQ(LReader.ErrorCode(), ecNone) << F;
    TPageText LPage(LReader);
    TPDFDictionary* LFirst = LPage.FirstPage();
    ASSERT_NE(LFirst, nullptr) << F;
    const auto LFonts = LPage.Fonts(LFirst);
    for (const auto& [LFontName, LText] : ShownStrings(LPage.Content(LFirst))) {
      const auto It = LFonts.find(LFontName);
      if (It == LFonts.end()) continue;
      LFontKinds.insert(std::to_string(It->second.DefaultWidth));
      const std::u16string LDecoded = WithoutWhitespace(It->second.Decode(LText));
      LDecodedTotal += LDecoded.size();
      EXPECT_NE(LExpected.find(LDecoded), std::u16string::npos)
          << F << " font " << LFontName << ": " << WideToUTF8(LDecoded) << " not in pdftotext's text";
    }
  }
  std::filesystem::remove(LOut);
  // An empty string is found in any text, so the comparisons alone could pass with nothing
  // decoded.
  EXPECT_GT(LDecodedTotal, 100u);
  EXPECT_EQ(LFontKinds.size(), 2u);  // both one- and two-byte fonts were read
}

}  // namespace
