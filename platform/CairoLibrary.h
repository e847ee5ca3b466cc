// The cairo library, bound at run time: dlopen of a cairo shared object
// (Debian's libcairo.so.2 unless another file is named) and its entry points
// looked up by name. Nothing of cairo is linked into the program, so a system
// without it still runs; the raster device and our GDI+ layer ask whether the
// binding is attached and whether the entry points they call are present.
//
// Image surfaces stand in for the Win32 surfaces of the original; the
// enumerations keep cairo's published numbering.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// cairo's own opaque handles.
struct cairo_t;
struct cairo_surface_t;
struct cairo_pattern_t;

enum cairo_format_t : int {
  CAIRO_FORMAT_INVALID = -1,
  CAIRO_FORMAT_ARGB32 = 0,
  CAIRO_FORMAT_RGB24 = 1,
  CAIRO_FORMAT_A8 = 2,
  CAIRO_FORMAT_A1 = 3
};
enum cairo_line_cap_t : int { CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE };
enum cairo_line_join_t : int { CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL };
enum cairo_fill_rule_t : int { CAIRO_FILL_RULE_WINDING, CAIRO_FILL_RULE_EVEN_ODD };
enum cairo_extend_t : int { CAIRO_EXTEND_NONE, CAIRO_EXTEND_REPEAT, CAIRO_EXTEND_REFLECT, CAIRO_EXTEND_PAD };
enum cairo_content_t : int { CAIRO_CONTENT_COLOR = 0x1000, CAIRO_CONTENT_ALPHA = 0x2000, CAIRO_CONTENT_COLOR_ALPHA = 0x3000 };
enum cairo_filter_t : int { CAIRO_FILTER_FAST, CAIRO_FILTER_GOOD, CAIRO_FILTER_BEST, CAIRO_FILTER_NEAREST, CAIRO_FILTER_BILINEAR };
enum cairo_antialias_t : int { CAIRO_ANTIALIAS_DEFAULT, CAIRO_ANTIALIAS_NONE, CAIRO_ANTIALIAS_GRAY };
enum cairo_status_t : int {
  CAIRO_STATUS_SUCCESS = 0,
  CAIRO_STATUS_NO_MEMORY = 1,
  CAIRO_STATUS_READ_ERROR = 10,
  CAIRO_STATUS_WRITE_ERROR = 11
};
enum cairo_operator_t : int {
  CAIRO_OPERATOR_CLEAR = 0,
  CAIRO_OPERATOR_SOURCE = 1,
  CAIRO_OPERATOR_OVER = 2,
  CAIRO_OPERATOR_IN = 3,
  CAIRO_OPERATOR_OUT = 4,
  CAIRO_OPERATOR_ATOP = 5,
  CAIRO_OPERATOR_DEST = 6,
  CAIRO_OPERATOR_DEST_OVER = 7,
  CAIRO_OPERATOR_DEST_IN = 8,
  CAIRO_OPERATOR_DEST_OUT = 9,
  CAIRO_OPERATOR_DEST_ATOP = 10,
  CAIRO_OPERATOR_XOR = 11,
  CAIRO_OPERATOR_ADD = 12,
  CAIRO_OPERATOR_SATURATE = 13,
  CAIRO_OPERATOR_MULTIPLY = 14,
  CAIRO_OPERATOR_SCREEN = 15,
  CAIRO_OPERATOR_OVERLAY = 16,
  CAIRO_OPERATOR_DARKEN = 17,
  CAIRO_OPERATOR_LIGHTEN = 18,
  CAIRO_OPERATOR_COLOR_DODGE = 19,
  CAIRO_OPERATOR_COLOR_BURN = 20,
  CAIRO_OPERATOR_HARD_LIGHT = 21,
  CAIRO_OPERATOR_SOFT_LIGHT = 22,
  CAIRO_OPERATOR_DIFFERENCE = 23,
  CAIRO_OPERATOR_EXCLUSION = 24,
  CAIRO_OPERATOR_HSL_HUE = 25,
  CAIRO_OPERATOR_HSL_SATURATION = 26,
  CAIRO_OPERATOR_HSL_COLOR = 27,
  CAIRO_OPERATOR_HSL_LUMINOSITY = 28
};

struct cairo_matrix_t {
  double xx, yx, xy, yy, x0, y0;
};
struct cairo_rectangle_t {
  double x, y, width, height;
};

using cairo_read_func_t = cairo_status_t (*)(void* closure, unsigned char* data, unsigned int length);
using cairo_write_func_t = cairo_status_t (*)(void* closure, const unsigned char* data, unsigned int length);

// The entry points, one field each, named as the cairo function they hold.
// The list is the one the raster device and the GDI+ layer call; every field
// is looked up by its own name.
#define TREVALO_CAIRO_ENTRY_POINTS(X)                                                                        \
  X(cairo_image_surface_create, cairo_surface_t*, (cairo_format_t, int, int))                               \
  X(cairo_create, cairo_t*, (cairo_surface_t*))                                                              \
  X(cairo_set_source_rgba, void, (cairo_t*, double, double, double, double))                                 \
  X(cairo_paint, void, (cairo_t*))                                                                           \
  X(cairo_move_to, void, (cairo_t*, double, double))                                                         \
  X(cairo_line_to, void, (cairo_t*, double, double))                                                         \
  X(cairo_close_path, void, (cairo_t*))                                                                      \
  X(cairo_fill, void, (cairo_t*))                                                                            \
  X(cairo_destroy, void, (cairo_t*))                                                                         \
  X(cairo_image_surface_get_data, unsigned char*, (cairo_surface_t*))                                        \
  X(cairo_surface_destroy, void, (cairo_surface_t*))                                                         \
  X(cairo_image_surface_get_stride, int, (cairo_surface_t*))                                                 \
  X(cairo_new_path, void, (cairo_t*))                                                                        \
  X(cairo_stroke, void, (cairo_t*))                                                                          \
  X(cairo_curve_to, void, (cairo_t*, double, double, double, double, double, double))                        \
  X(cairo_set_line_width, void, (cairo_t*, double))                                                          \
  X(cairo_set_line_cap, void, (cairo_t*, cairo_line_cap_t))                                                  \
  X(cairo_set_line_join, void, (cairo_t*, cairo_line_join_t))                                                \
  X(cairo_set_dash, void, (cairo_t*, const double*, int, double))                                            \
  X(cairo_set_miter_limit, void, (cairo_t*, double))                                                         \
  X(cairo_image_surface_create_from_png_stream, cairo_surface_t*, (cairo_read_func_t, void*))                \
  X(cairo_set_source_surface, void, (cairo_t*, cairo_surface_t*, double, double))                            \
  X(cairo_rectangle, void, (cairo_t*, double, double, double, double))                                       \
  X(cairo_set_matrix, void, (cairo_t*, const cairo_matrix_t*))                                               \
  X(cairo_identity_matrix, void, (cairo_t*))                                                                 \
  X(cairo_transform, void, (cairo_t*, const cairo_matrix_t*))                                                \
  X(cairo_image_surface_get_width, int, (cairo_surface_t*))                                                  \
  X(cairo_image_surface_get_height, int, (cairo_surface_t*))                                                 \
  X(cairo_push_group, void, (cairo_t*))                                                                      \
  X(cairo_pop_group_to_source, void, (cairo_t*))                                                             \
  X(cairo_paint_with_alpha, void, (cairo_t*, double))                                                        \
  X(cairo_set_operator, void, (cairo_t*, cairo_operator_t))                                                  \
  X(cairo_surface_create_similar, cairo_surface_t*, (cairo_surface_t*, cairo_content_t, int, int))           \
  X(cairo_mask_surface, void, (cairo_t*, cairo_surface_t*, double, double))                                  \
  X(cairo_pattern_create_linear, cairo_pattern_t*, (double, double, double, double))                         \
  X(cairo_pattern_add_color_stop_rgb, void, (cairo_pattern_t*, double, double, double, double))              \
  X(cairo_set_source, void, (cairo_t*, cairo_pattern_t*))                                                    \
  X(cairo_pattern_set_matrix, void, (cairo_pattern_t*, const cairo_matrix_t*))                               \
  X(cairo_matrix_invert, cairo_status_t, (cairo_matrix_t*))                                                  \
  X(cairo_save, void, (cairo_t*))                                                                            \
  X(cairo_restore, void, (cairo_t*))                                                                         \
  X(cairo_fill_preserve, void, (cairo_t*))                                                                   \
  X(cairo_status, cairo_status_t, (cairo_t*))                                                                \
  X(cairo_clip, void, (cairo_t*))                                                                            \
  X(cairo_clip_preserve, void, (cairo_t*))                                                                   \
  X(cairo_set_fill_rule, void, (cairo_t*, cairo_fill_rule_t))                                                \
  X(cairo_stroke_preserve, void, (cairo_t*))                                                                 \
  X(cairo_clip_extents, void, (cairo_t*, double*, double*, double*, double*))                                \
  X(cairo_surface_status, cairo_status_t, (cairo_surface_t*))                                                \
  X(cairo_pattern_set_extend, void, (cairo_pattern_t*, cairo_extend_t))                                     \
  X(cairo_pattern_destroy, void, (cairo_pattern_t*))                                                         \
  X(cairo_pattern_create_for_surface, cairo_pattern_t*, (cairo_surface_t*))                                  \
  X(cairo_image_surface_create_for_data, cairo_surface_t*, (unsigned char*, cairo_format_t, int, int, int))  \
  X(cairo_surface_flush, void, (cairo_surface_t*))                                                           \
  X(cairo_surface_mark_dirty, void, (cairo_surface_t*))                                                      \
  X(cairo_set_antialias, void, (cairo_t*, cairo_antialias_t))                                                \
  X(cairo_reset_clip, void, (cairo_t*))                                                                      \
  X(cairo_surface_write_to_png_stream, cairo_status_t, (cairo_surface_t*, cairo_write_func_t, void*))        \
  X(cairo_get_target, cairo_surface_t*, (cairo_t*))                                                         \
  X(cairo_get_source, cairo_pattern_t*, (cairo_t*))                                                         \
  X(cairo_pattern_set_filter, void, (cairo_pattern_t*, cairo_filter_t))                                     \
  X(cairo_pattern_create_rgba, cairo_pattern_t*, (double, double, double, double))                          \
  X(cairo_pattern_add_color_stop_rgba, void, (cairo_pattern_t*, double, double, double, double, double))   \
  X(cairo_mask, void, (cairo_t*, cairo_pattern_t*))

// Debian's cairo library.
inline constexpr char kDefaultCairoLibrary[] = "libcairo.so.2";

class TCairoDLL {
 public:
  TCairoDLL() = default;
  ~TCairoDLL();
  TCairoDLL(const TCairoDLL&) = delete;
  TCairoDLL& operator=(const TCairoDLL&) = delete;

  // Loads the library (a file name, or a bare soname that the loader finds)
  // and looks up every entry point. False for an empty name or a library that
  // cannot be loaded; a missing entry point leaves its field null and is
  // reported only through Complete(). Attaching again frees the library
  // attached before.
  bool Attach(const std::string& ADLLFileName);
  void Detach();
  bool Attached() const { return DLLHandle != nullptr; }
  // Every entry point of the list is bound.
  bool Complete() const;
  // The number of entry points of the list.
  static int EntryPointCount();

  void* DLLHandle = nullptr;

#define TREVALO_CAIRO_FIELD(Name, Ret, Args) Ret(*Name) Args = nullptr;
  TREVALO_CAIRO_ENTRY_POINTS(TREVALO_CAIRO_FIELD)
#undef TREVALO_CAIRO_FIELD
};

// The cairo operator of a PDF blend mode given by its number in the engine's
// order (0 Normal, 1 Multiply, ... 15 Luminosity): Multiply to Luminosity map
// in order onto CAIRO_OPERATOR_MULTIPLY to CAIRO_OPERATOR_HSL_LUMINOSITY;
// Normal and any other number give CAIRO_OPERATOR_OVER.
cairo_operator_t CairoBlendOperator(int ABlendMode);

}  // namespace platform
