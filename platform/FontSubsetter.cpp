#include "platform/FontSubsetter.h"

#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace platform {

namespace {

struct TBlobFree {
  void operator()(hb_blob_t* A) const { hb_blob_destroy(A); }
};
struct TFaceFree {
  void operator()(hb_face_t* A) const { hb_face_destroy(A); }
};
struct TInputFree {
  void operator()(hb_subset_input_t* A) const { hb_subset_input_destroy(A); }
};

}  // namespace

std::string SubsetFontProgram(const std::string& AFontData, const std::vector<char32_t>& AChars) {
  if (AFontData.size() < 12 || AFontData.size() > 0x7FFFFFFF) return std::string();
  std::unique_ptr<hb_blob_t, TBlobFree> LBlob(hb_blob_create(AFontData.data(),
                                                             static_cast<unsigned>(AFontData.size()),
                                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  std::unique_ptr<hb_face_t, TFaceFree> LFace(hb_face_create(LBlob.get(), 0));
  if (hb_face_get_glyph_count(LFace.get()) == 0) return std::string();
  std::unique_ptr<hb_subset_input_t, TInputFree> LInput(hb_subset_input_create_or_fail());
  if (!LInput) return std::string();
  // Glyph names stay, so that the subset's glyphs can be told apart.
  hb_subset_input_set_flags(LInput.get(), HB_SUBSET_FLAGS_GLYPH_NAMES);
  hb_set_t* LUnicodes = hb_subset_input_unicode_set(LInput.get());
  for (const char32_t C : AChars) hb_set_add(LUnicodes, C);
  hb_set_t* LDrop = hb_subset_input_set(LInput.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* LTag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "morx", "mort", "kerx", "DSIG"})
    hb_set_add(LDrop, hb_tag_from_string(LTag, 4));
  std::unique_ptr<hb_face_t, TFaceFree> LSubset(hb_subset_or_fail(LFace.get(), LInput.get()));
  if (!LSubset) return std::string();
  std::unique_ptr<hb_blob_t, TBlobFree> LResult(hb_face_reference_blob(LSubset.get()));
  unsigned LLength = 0;
  const char* LData = hb_blob_get_data(LResult.get(), &LLength);
  if (!LData || LLength == 0) return std::string();
  return std::string(LData, LLength);
}

}  // namespace platform
