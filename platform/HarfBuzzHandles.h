/*
 * Each handle is a unique_ptr whose stateless deleter gives back one HarfBuzz reference, so an
 * object that something else still references, such as a blob under a face, outlives its handle. A
 * handle takes over the reference its create call returned; a borrowed pointer must not be put in
 * one.
 */
#pragma once
// Owning handles for HarfBuzz objects, shared by the subsetter and the shaper.

#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace platform::hb {

struct TBlobFree {
  void operator()(hb_blob_t* A) const { hb_blob_destroy(A); }
};
struct TFaceFree {
  void operator()(hb_face_t* A) const { hb_face_destroy(A); }
};
struct TFontFree {
  void operator()(hb_font_t* A) const { hb_font_destroy(A); }
};
struct TBufferFree {
  void operator()(hb_buffer_t* A) const { hb_buffer_destroy(A); }
};
struct TSetFree {
  void operator()(hb_set_t* A) const { hb_set_destroy(A); }
};
struct TInputFree {
  void operator()(hb_subset_input_t* A) const { hb_subset_input_destroy(A); }
};

using TBlob = std::unique_ptr<hb_blob_t, TBlobFree>;
using TFace = std::unique_ptr<hb_face_t, TFaceFree>;
using TFont = std::unique_ptr<hb_font_t, TFontFree>;
using TBuffer = std::unique_ptr<hb_buffer_t, TBufferFree>;
using TSet = std::unique_ptr<hb_set_t, TSetFree>;
using TSubsetInput = std::unique_ptr<hb_subset_input_t, TInputFree>;

}  // namespace platform::hb
