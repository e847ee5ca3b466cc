/*
 * Turns a line of text into positioned glyphs and cuts a font program down to the glyphs used.
 * FriBidi gives the embedding levels, OrderLineRuns splits the line into runs and puts them in
 * visual order, and HarfBuzz shapes each run in its own direction. A shaper holds one font
 * program, whose bytes the face reads in place, and the closure and subset functions work on that
 * face or on a temporary one. For a subset, the substitution closure comes first, because the
 * subset loses its layout tables. Failures show as empty results or an invalid shaper.
 */
#include "platform/TextShaping.h"

#include <fribidi.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include "platform/HarfBuzzHandles.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

using hb::TBlob;
using hb::TFace;

// A face over a blob; null when the data is no font.
TFace FaceOfBlob(hb_blob_t* ABlob) {
  // An sfnt font starts with a 12-byte header, so shorter data cannot be one. HarfBuzz returns an
  // empty face rather than null for data it cannot read, hence the glyph count test below.
  if (hb_blob_get_length(ABlob) < 12) return nullptr;
  TFace LFace(hb_face_create(ABlob, 0));
  if (hb_face_get_glyph_count(LFace.get()) == 0) return nullptr;
  return LFace;
}

// A face over AData, which must outlive it; null when the data is no font.
TFace FaceOf(std::string_view AData) {
  if (AData.size() < 12 || AData.size() > 0x7FFFFFFF) return nullptr;
  // The bytes are not copied. The face keeps its own reference to the blob, so the handle here may
  // end with the function.
  TBlob LBlob(hb_blob_create(AData.data(), static_cast<unsigned>(AData.size()), HB_MEMORY_MODE_READONLY, nullptr,
                             nullptr));
  return FaceOfBlob(LBlob.get());
}

// A test by block, not by direction: the Arabic digit 0x0660 passes as well. The real order comes
// from the bidi types in OrderLineRuns.
bool RightToLeft(char32_t C) {
  return (C >= 0x0590 && C <= 0x08FF) || (C >= 0xFB1D && C <= 0xFDFF) || (C >= 0xFE70 && C <= 0xFEFF) ||
         (C >= 0x10800 && C <= 0x10FFF) || (C >= 0x1E800 && C <= 0x1EFFF);
}

// Scripts whose characters join, reorder or combine when shaped.
bool Complex(char32_t C) {
  // Beside the scripts, this takes in combining marks, joiners and direction controls, variation
  // selectors and the emoji skin tones.
  return (C >= 0x0300 && C <= 0x036F) || (C >= 0x0900 && C <= 0x0DFF) || (C >= 0x0E00 && C <= 0x0EFF) ||
         (C >= 0x1000 && C <= 0x109F) || (C >= 0x1780 && C <= 0x18AF) || (C >= 0x200C && C <= 0x200F) ||
         (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069) || (C >= 0xFE00 && C <= 0xFE0F) ||
         (C >= 0x1F3FB && C <= 0x1F3FF) || C == 0x200D;
}

}  // namespace

// Looks at the characters only, not at a font: "fi" gives false even where the font has a ligature
// for it. An empty line gives false.
bool LineNeedsLayout(std::u32string_view AText) {
  for (const char32_t C : AText)
    if (RightToLeft(C) || Complex(C)) return true;
  return false;
}

// '(' gives ')'; a character without a mirror image gives 0, not itself.
char32_t MirroredChar(char32_t AChar) {
  FriBidiChar LMirror = 0;
  return fribidi_get_mirror_char(AChar, &LMirror) ? LMirror : 0;
}

// The order of the members matters: they are destroyed from the last up, so Font and Face go
// before the bytes they read. Data must not change once Face exists.
struct TTextShaper::TImpl {
  // The program: its own copy, or a mapped file the blob holds.
  std::string Data;
  // Set only by FromFile; Data stays empty then.
  TBlob Mapped;
  std::string_view View;
  TFace Face;
  hb::TFont Font;
  double Scale = 1;  // font units to 1/1000 em
};

// Leaves Face and Font null, so the shaper is invalid until FromFile fills it.
TTextShaper::TTextShaper() : FImpl(std::make_unique<TImpl>()) {}

// The view is taken from the member, not from the argument, which may be gone before the face is.
// If the data is no font, Valid is false but FontData still returns the bytes.
TTextShaper::TTextShaper(const std::string& AFontData) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Data = AFontData;
  FImpl->View = FImpl->Data;
  FImpl->Face = FaceOf(FImpl->View);
  Prepare();
}

// The move comes first: a view taken of the argument could dangle afterwards.
TTextShaper::TTextShaper(std::string&& AFontData) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Data = std::move(AFontData);
  FImpl->View = FImpl->Data;
  FImpl->Face = FaceOf(FImpl->View);
  Prepare();
}

// The result is never null. A file that cannot be opened or is no font gives a shaper whose Valid
// is false.
std::unique_ptr<TTextShaper> TTextShaper::FromFile(const std::string& AFileName) {
  std::unique_ptr<TTextShaper> LShaper(new TTextShaper());
  TImpl& L = *LShaper->FImpl;
  L.Mapped.reset(hb_blob_create_from_file_or_fail(AFileName.c_str()));
  if (!L.Mapped) return LShaper;
  unsigned LLength = 0;
  const char* LData = hb_blob_get_data(L.Mapped.get(), &LLength);
  if (!LData || LLength == 0) return LShaper;
  L.View = std::string_view(LData, LLength);
  L.Face = FaceOfBlob(L.Mapped.get());
  LShaper->Prepare();
  return LShaper;
}

// The font keeps HarfBuzz's default scale, so positions come in font units. With 2048 units per em
// Scale is about 0.488, and an advance of 1229 becomes 600.
void TTextShaper::Prepare() {
  if (!FImpl->Face) return;
  FImpl->Font.reset(hb_font_create(FImpl->Face.get()));
  const unsigned LUnits = hb_face_get_upem(FImpl->Face.get());
  FImpl->Scale = LUnits > 0 ? 1000.0 / LUnits : 1;
  hb_font_make_immutable(FImpl->Font.get());
}

TTextShaper::~TTextShaper() = default;

bool TTextShaper::Valid() const { return FImpl->Font != nullptr; }

std::string_view TTextShaper::FontData() const { return FImpl->View; }

std::vector<TShapedGlyph> TTextShaper::ShapeRun(std::u32string_view AText, size_t AStart, size_t AEnd,
                                                bool ARightToLeft) const {
  std::vector<TShapedGlyph> LResult;
  // The upper limit keeps the length within the int that HarfBuzz takes.
  if (!Valid() || AText.size() > 0x3FFFFFFF || AStart >= AEnd || AEnd > AText.size()) return LResult;
  hb::TBuffer LBuffer(hb_buffer_create());
  // The whole line is the context: letters join across the run's ends only
  // as far as the font reaches.
  hb_buffer_add_utf32(LBuffer.get(), reinterpret_cast<const uint32_t*>(AText.data()), static_cast<int>(AText.size()),
                      static_cast<unsigned>(AStart), static_cast<int>(AEnd - AStart));
  // The direction is set before the guess, which fills in only what is still unset: script and
  // language.
  hb_buffer_set_direction(LBuffer.get(), ARightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(LBuffer.get());
  hb_shape(FImpl->Font.get(), LBuffer.get(), nullptr, 0);
  unsigned LLength = 0;
  // Glyphs come in visual order, also for a right-to-left run, and their number can differ from
  // that of the characters. The cluster is an index into the whole AText, not into the run.
  const hb_glyph_info_t* LInfo = hb_buffer_get_glyph_infos(LBuffer.get(), &LLength);
  const hb_glyph_position_t* LPos = hb_buffer_get_glyph_positions(LBuffer.get(), &LLength);
  LResult.reserve(LLength);
  for (unsigned K = 0; K < LLength; ++K)
    LResult.push_back({LInfo[K].codepoint, LInfo[K].cluster,
                       static_cast<int32_t>(std::lround(LPos[K].x_advance * FImpl->Scale)),
                       static_cast<int32_t>(std::lround(LPos[K].x_offset * FImpl->Scale))});
  return LResult;
}

std::vector<TShapedGlyph> TTextShaper::ShapeLine(std::u32string_view AText) const {
  std::vector<TShapedGlyph> LResult;
  if (!Valid() || AText.empty() || AText.size() > 0x3FFFFFFF) return LResult;
  // With no faces given, runs break only where the level changes. Odd levels run right to left,
  // and appending the runs in visual order gives the line from left to right.
  for (const TLineRun& R : OrderLineRuns(AText, {})) {
    const std::vector<TShapedGlyph> LGlyphs = ShapeRun(AText, R.Start, R.End, (R.Level & 1) != 0);
    LResult.insert(LResult.end(), LGlyphs.begin(), LGlyphs.end());
  }
  return LResult;
}

// Start and End of a run stay logical positions in AText; only the order of the runs in the result
// is visual. AFaces holds one face number per character, and characters beyond its end count as
// face 0.
std::vector<TLineRun> OrderLineRuns(std::u32string_view AText, const std::vector<uint32_t>& AFaces) {
  std::vector<TLineRun> LRuns;
  if (AText.empty() || AText.size() > 0x3FFFFFFF) return LRuns;
  const int LCount = static_cast<int>(AText.size());
  const auto LFace = [&](int I) { return static_cast<size_t>(I) < AFaces.size() ? AFaces[I] : 0u; };

  // Embedding levels of the paragraph.
  std::vector<FriBidiChar> LChars(AText.begin(), AText.end());
  std::vector<FriBidiCharType> LTypes(LCount);
  std::vector<FriBidiBracketType> LBrackets(LCount);
  std::vector<FriBidiLevel> LLevels(LCount, 0);
  fribidi_get_bidi_types(LChars.data(), LCount, LTypes.data());
  fribidi_get_bracket_types(LChars.data(), LCount, LTypes.data(), LBrackets.data());
  // A neutral base lets the first strong character decide the paragraph's direction, which the
  // call writes back to LBase.
  FriBidiParType LBase = FRIBIDI_PAR_ON;
  // 0 means failure; the line is then treated as plain left-to-right text.
  if (fribidi_get_par_embedding_levels_ex(LTypes.data(), LBrackets.data(), LCount, &LBase, LLevels.data()) == 0)
    std::fill(LLevels.begin(), LLevels.end(), 0);
  // Trailing blanks take the paragraph's level.
  const FriBidiLevel LParLevel = FRIBIDI_IS_RTL(LBase) ? 1 : 0;
  // Otherwise blanks at the end could keep a deeper level and be moved into the middle of the
  // line.
  for (int I = LCount - 1; I >= 0 && FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(LTypes[I]); --I) LLevels[I] = LParLevel;

  // Runs of one level and one face in logical order.
  for (int I = 0; I < LCount;) {
    int J = I + 1;
    while (J < LCount && LLevels[J] == LLevels[I] && LFace(J) == LFace(I)) ++J;
    LRuns.push_back({static_cast<uint32_t>(I), static_cast<uint32_t>(J), static_cast<uint8_t>(LLevels[I]), LFace(I)});
    I = J;
  }

  // Visual order of the runs: from the highest level down to the lowest odd
  // one, every sequence of runs at that level or above is reversed.
  int LHighest = 0, LLowestOdd = 255;
  // Without an odd level LLowestOdd stays at 255, above the highest level, and the loop below does
  // nothing.
  for (const TLineRun& R : LRuns) {
    LHighest = std::max<int>(LHighest, R.Level);
    if (R.Level & 1) LLowestOdd = std::min<int>(LLowestOdd, R.Level);
  }
  // Runs A0 B1 C2 D1 E0, with their levels: level 2 reverses C alone, level 1 reverses B C D, and
  // the result is A D C B E.
  for (int L = LHighest; L >= LLowestOdd && L >= 1; --L) {
    for (size_t I = 0; I < LRuns.size();) {
      if (LRuns[I].Level < L) {
        ++I;
        continue;
      }
      size_t J = I;
      while (J < LRuns.size() && LRuns[J].Level >= L) ++J;
      std::reverse(LRuns.begin() + static_cast<std::ptrdiff_t>(I), LRuns.begin() + static_cast<std::ptrdiff_t>(J));
      I = J;
    }
  }
  return LRuns;
}

namespace {

// Adds the glyphs that substitution can reach from AGlyphs. Without a face the result is just
// AGlyphs, sorted and without duplicates.
std::vector<uint32_t> ClosureOnFace(hb_face_t* AFace, const std::vector<uint32_t>& AGlyphs) {
  std::vector<uint32_t> LResult(AGlyphs);
  if (AFace) {
    hb::TSet LLookups(hb_set_create());
    // The null lists mean no filter by script, language or feature, so the closure can hold more
    // glyphs than one shaping call would use.
    hb_ot_layout_collect_lookups(AFace, HB_OT_TAG_GSUB, nullptr, nullptr, nullptr, LLookups.get());
    hb::TSet LGlyphs(hb_set_create());
    for (const uint32_t G : AGlyphs) hb_set_add(LGlyphs.get(), G);
    if (!hb_set_is_empty(LLookups.get()))
      hb_ot_layout_lookups_substitute_closure(AFace, LLookups.get(), LGlyphs.get());
    LResult.clear();
    hb_codepoint_t G = HB_SET_VALUE_INVALID;
    while (hb_set_next(LGlyphs.get(), &G)) LResult.push_back(G);
  }
  // The set already yields ascending glyphs; this matters for the plain copy made without a face.
  std::sort(LResult.begin(), LResult.end());
  LResult.erase(std::unique(LResult.begin(), LResult.end()), LResult.end());
  return LResult;
}

// Declared ahead because the public overloads below call it before its body.
std::string SubsetOnFace(hb_face_t* AFace, const std::vector<uint32_t>& AGlyphs, const std::vector<char32_t>& AChars);

}  // namespace

std::vector<uint32_t> GlyphSubstitutionClosure(const std::string& AFontData, const std::vector<uint32_t>& AGlyphs) {
  const TFace LFace = FaceOf(AFontData);
  return ClosureOnFace(LFace.get(), AGlyphs);
}

std::vector<uint32_t> GlyphSubstitutionClosure(const TTextShaper& AProgram, const std::vector<uint32_t>& AGlyphs) {
  return ClosureOnFace(AProgram.FImpl->Face.get(), AGlyphs);
}

std::string SubsetFontProgramByGlyphs(const std::string& AFontData, const std::vector<uint32_t>& AGlyphs,
                                      const std::vector<char32_t>& AChars) {
  const TFace LFace = FaceOf(AFontData);
  return SubsetOnFace(LFace.get(), AGlyphs, AChars);
}

std::string SubsetFontProgramByGlyphs(const TTextShaper& AProgram, const std::vector<uint32_t>& AGlyphs,
                                      const std::vector<char32_t>& AChars) {
  return SubsetOnFace(AProgram.FImpl->Face.get(), AGlyphs, AChars);
}

namespace {

std::string SubsetOnFace(hb_face_t* AFace, const std::vector<uint32_t>& AGlyphs, const std::vector<char32_t>& AChars) {
  if (!AFace) return std::string();
  hb::TSubsetInput LInput(hb_subset_input_create_or_fail());
  if (!LInput) return std::string();
  // Retained glyph numbers keep the ids from shaping valid in the subset: glyph 900 stays 900 even
  // when few glyphs are left.
  hb_subset_input_set_flags(LInput.get(), HB_SUBSET_FLAGS_GLYPH_NAMES | HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_set_t* LGlyphs = hb_subset_input_glyph_set(LInput.get());
  for (const uint32_t G : AGlyphs) hb_set_add(LGlyphs, G);
  // The characters bring in the glyphs the font maps them to and keep those mappings. Both sets
  // belong to the input, so they are not wrapped in owning handles.
  hb_set_t* LUnicodes = hb_subset_input_unicode_set(LInput.get());
  for (const char32_t C : AChars) hb_set_add(LUnicodes, C);
  // The glyphs are already chosen and placed, so the layout tables are dropped. Substitutes must
  // therefore be in AGlyphs beforehand, as GlyphSubstitutionClosure gathers them. A signature
  // would no longer match the changed font.
  hb_set_t* LDrop = hb_subset_input_set(LInput.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* LTag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "morx", "mort", "kerx", "DSIG"})
    hb_set_add(LDrop, hb_tag_from_string(LTag, 4));
  TFace LSubset(hb_subset_or_fail(AFace, LInput.get()));
  if (!LSubset) return std::string();
  TBlob LResult(hb_face_reference_blob(LSubset.get()));
  unsigned LLength = 0;
  const char* LData = hb_blob_get_data(LResult.get(), &LLength);
  if (!LData || LLength == 0) return std::string();
  // Copied out, because the blob's bytes may go when its handle ends here.
  return std::string(LData, LLength);
}

}  // namespace

}  // namespace platform
