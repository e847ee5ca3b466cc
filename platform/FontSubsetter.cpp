/*
 * Cuts a font down to the glyphs its character map gives for a set of characters, answering an
 * empty string at each step that fails.
 */
#include "platform/FontSubsetter.h"

#include <hb-subset.h>
#include <hb.h>

#include <memory>

#include "platform/HarfBuzzHandles.h"

namespace platform {

std::string SubsetFontProgram(const std::string& AFontData, const std::vector<char32_t>& AChars) {
  // The sfnt header alone takes 12 bytes, and the upper bound keeps the casts to unsigned
  // lossless.
  if (AFontData.size() < 12 || AFontData.size() > 0x7FFFFFFF) return std::string();
  // READONLY mode borrows the bytes of AFontData without a copy, so the string must stay unchanged
  // while these handles live.
  hb::TBlob LBlob(hb_blob_create(AFontData.data(), static_cast<unsigned>(AFontData.size()),
                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  hb::TFace LFace(hb_face_create(LBlob.get(), 0));
  // HarfBuzz answers an empty face, not null, for data it cannot parse, so the glyph count is the
  // test.
  if (hb_face_get_glyph_count(LFace.get()) == 0) return std::string();
  hb::TSubsetInput LInput(hb_subset_input_create_or_fail());
  if (!LInput) return std::string();
  // Glyph names stay, so that the subset's glyphs can be told apart.
  hb_subset_input_set_flags(LInput.get(), HB_SUBSET_FLAGS_GLYPH_NAMES);
  hb_set_t* LUnicodes = hb_subset_input_unicode_set(LInput.get());
  for (const char32_t C : AChars) hb_set_add(LUnicodes, C);
  hb_set_t* LDrop = hb_subset_input_set(LInput.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* LTag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "morx", "mort", "kerx", "DSIG"})
    hb_set_add(LDrop, hb_tag_from_string(LTag, 4));
  hb::TFace LSubset(hb_subset_or_fail(LFace.get(), LInput.get()));
  if (!LSubset) return std::string();
  hb::TBlob LResult(hb_face_reference_blob(LSubset.get()));
  unsigned LLength = 0;
  const char* LData = hb_blob_get_data(LResult.get(), &LLength);
  if (!LData || LLength == 0) return std::string();
  return std::string(LData, LLength);
}

}  // namespace platform
