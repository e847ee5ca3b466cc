/*
 * Holds a picture as JPEG data, as a 24-bit bitmap or as both, and makes one from the other when
 * it is asked for. Loading reads the header and keeps the bytes; the first request for pixels
 * decodes them, and saving a picture that has just a bitmap compresses it first. The JPEG data
 * sits in an object that copies may share, so a change puts a new object in its place. Changing
 * greyscale, pixel format or CMYK inversion drops a bitmap that can be decoded again. libjpeg is
 * entered through three phase functions, each with its own jump target for errors and aborts.
 */
#include "pdf/content/PDFJpegImage.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zembra {

// ---------------------------------------------------------------------------
// libjpeg glue. A fatal error of the library, a truncated file and an abort
// asked for by the progress event all leave the library through longjmp back
// into the routine that started the work; the frames between are the
// library's own and our plain callbacks, which own nothing.
// ---------------------------------------------------------------------------

enum TJumpReason : int { jrNone = 0, jrError = 1, jrAbort = 2 };

// The library hands back pointers to its own structs, and the casts below turn them into ours, so
// Pub must stay the first member of Error and Progress.
struct TJPEGGlue {
  // Error manager: silent messages, fatal errors jump back.
  struct Error {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
  };

  struct Progress {
    jpeg_progress_mgr Pub;
    TPDFJPEGImage* Image = nullptr;
    bool Decoding = false;
    bool Started = false;
    std::chrono::steady_clock::time_point Tick;
    int32_t LastPercent = -1;
    int32_t RowsShown = 0;  // rows of the picture already reported
    // Points at the job's row count, which ScanPhase raises as rows are read.
    int32_t* RowsDone = nullptr;
    int32_t Width = 0;
    bool Abort = false;
  };

  static Error* ErrorOf(j_common_ptr Info) { return reinterpret_cast<Error*>(Info->err); }

  // libjpeg does not expect this callback to return, so it jumps to the setjmp of the running
  // phase.
  static void ErrorExit(j_common_ptr Info) { std::longjmp(ErrorOf(Info)->Jump, jrError); }

  // A negative level is a warning. Other warnings pass in silence and decoding goes on.
  static void EmitMessage(j_common_ptr Info, int Level) {
    // A file that ends early, or a scan cut short by a marker, is damaged:
    // the library would pad the missing part with grey.
    if (Level < 0 && (Info->err->msg_code == JWRN_JPEG_EOF || Info->err->msg_code == JWRN_HIT_MARKER))
      std::longjmp(ErrorOf(Info)->Jump, jrError);
  }
  static void OutputMessage(j_common_ptr) {}
  static void FormatMessage(j_common_ptr, char* Buffer) { Buffer[0] = '\0'; }

  // The library's defaults are filled in first and then partly replaced. The jump target is not
  // set here: a phase has to call setjmp before its first library call.
  static void InitError(Error& E) {
    jpeg_std_error(&E.Pub);
    E.Pub.error_exit = ErrorExit;
    E.Pub.emit_message = EmitMessage;
    E.Pub.output_message = OutputMessage;
    E.Pub.format_message = FormatMessage;
  }

  static void ProgressMonitor(j_common_ptr Info) {
    auto* P = reinterpret_cast<Progress*>(Info->progress);
    // A progressive file can carry a great many scans over the same picture, and this bounds the
    // time spent on them.
    if (Info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > TPDFJPEGImage::kMaxScans)
      std::longjmp(ErrorOf(Info)->Jump, jrError);
    Report(*P);
    if (P->Abort) std::longjmp(ErrorOf(Info)->Jump, jrAbort);
  }

  // Kept apart from ProgressMonitor so that nothing with a destructor is
  // alive where the monitor may jump.
  static void Report(Progress& P) {
    const auto Now = std::chrono::steady_clock::now();
    // The first call starts the clock and later ones report at most twice a second, so a short job
    // sends no running events.
    if (!P.Started) {
      P.Started = true;
      P.Tick = Now;
      return;
    }
    if (Now - P.Tick < std::chrono::milliseconds(500)) return;
    P.Tick = Now;
    const jpeg_progress_mgr& M = P.Pub;
    if (M.total_passes <= 0 || M.pass_limit <= 0) return;
    const double Fraction = static_cast<double>(M.pass_counter) / static_cast<double>(M.pass_limit);
    // Finished passes count whole and the current one by its fraction: half way through the second
    // of two passes gives (0.5 + 1) * 100 / 2 = 75.
    const int32_t Percent = static_cast<int32_t>((Fraction + M.completed_passes) * 100.0 / M.total_passes);
    if (Percent == P.LastPercent) return;
    P.LastPercent = Percent;
    TJPEGRect R;
    if (P.Decoding && P.RowsDone) {
      // Covers the rows finished since the last report, at full width. A gain of three rows or
      // fewer is passed on without a redraw.
      R = {0, P.RowsShown, P.Width, *P.RowsDone};
      P.RowsShown = *P.RowsDone;
    }
    const bool Redraw = R.Bottom - R.Top > 3;
    // An exception must not unwind through the library's C frames, so it is caught here and
    // becomes an abort.
    try {
      P.Image->Progress(psRunning, static_cast<uint8_t>(std::min(std::max(Percent, 0), 100)), Redraw, R, P.Abort);
    } catch (...) {
      P.Abort = true;
    }
  }
};

namespace {

// Everything one decode needs, made before the library is entered.
struct TDecodeJob {
  // Info points to Err and Prog in the same job, so a job must not be copied or moved while its
  // decompressor is open.
  jpeg_decompress_struct Info;
  TJPEGGlue::Error Err;
  TJPEGGlue::Progress Prog;
  // Borrowed from the stream that owns the JPEG bytes, which has to outlive the decompressor.
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  // Set up by the header phase.
  bool Grayscale = false;      // ask for greyscale output
  bool Quantize = false;       // 8-bit decode: 236 colours
  bool BestSpeed = false;
  bool Smoothing = true;
  int32_t Width = 0, Height = 0;
  int32_t Components = 0;       // bytes a pixel the library delivers
  int32_t ColorComponents = 0;  // colour components (3 for a quantised colour picture)
  bool Progressive = false;
  J_COLOR_SPACE FileSpace = JCS_UNKNOWN;
  J_COLOR_SPACE OutSpace = JCS_UNKNOWN;
  // Filled by the scan phase.
  uint8_t* Target = nullptr;  // rows of Width * Components bytes
  int32_t RowsDone = 0;
  uint8_t Palette[3][256] = {};
  int32_t PaletteSize = 0;
};

// Has to run after the header is read, which sets the defaults, and before the output size is
// calculated, which depends on these choices. Four-component files take the first case, so neither
// greyscale nor a palette is asked of the library for them.
void ConfigureOutput(TDecodeJob& J) {
  jpeg_decompress_struct& I = J.Info;
  I.scale_num = 1;
  I.scale_denom = 1;
  I.do_fancy_upsampling = J.Smoothing ? TRUE : FALSE;
  if (I.jpeg_color_space == JCS_CMYK || I.jpeg_color_space == JCS_YCCK) {
    // Four components come out as CMYK and are converted by the colour
    // manager (greyscale from them afterwards).
    I.out_color_space = JCS_CMYK;
  } else if (J.Grayscale || I.num_components == 1) {
    I.out_color_space = JCS_GRAYSCALE;
  } else if (J.Quantize) {
    I.out_color_space = JCS_RGB;
    I.quantize_colors = TRUE;
    I.desired_number_of_colors = 236;
  } else {
    // The library writes straight into the bitmap's blue, green, red order.
    I.out_color_space = JCS_EXT_BGR;
  }
  // Trades quality for speed; the last two settings matter when colours are quantised.
  if (J.BestSpeed) {
    I.dct_method = JDCT_IFAST;
    I.two_pass_quantize = FALSE;
    I.dither_mode = JDITHER_ORDERED;
  }
}

// Header phase: false when the header cannot be read.
bool ReadHeaderPhase(TDecodeJob& J, bool Configure) {
  // Set before the first library call, as creation itself can fail. After a jump the decompressor
  // is destroyed, so the caller has nothing to clean up.
  if (setjmp(J.Err.Jump) != 0) {
    jpeg_destroy_decompress(&J.Info);
    return false;
  }
  jpeg_create_decompress(&J.Info);
  J.Info.mem->max_memory_to_use = static_cast<long>(GetImageBufferLimit());
  jpeg_mem_src(&J.Info, J.Data, static_cast<unsigned long>(J.Size));
  jpeg_read_header(&J.Info, TRUE);
  J.FileSpace = J.Info.jpeg_color_space;
  // Tests for more than one scan, which a sequential file may have too.
  J.Progressive = jpeg_has_multiple_scans(&J.Info) != 0;
  if (Configure) ConfigureOutput(J);
  // Gives the output size before decompression starts, so that Decode can check it and allocate
  // the target.
  jpeg_calc_output_dimensions(&J.Info);
  J.Width = static_cast<int32_t>(J.Info.output_width);
  J.Height = static_cast<int32_t>(J.Info.output_height);
  J.Components = J.Info.output_components;
  J.ColorComponents = J.Info.out_color_components;
  J.OutSpace = J.Info.out_color_space;
  // For the header alone the work is done. With Configure the decompressor stays open and must go
  // through ScanPhase or be destroyed by the caller.
  if (!Configure) jpeg_destroy_decompress(&J.Info);
  return true;
}

// Scan phase on the configured decompressor; the decompressor is destroyed
// in every case. Answers jrNone, jrError or jrAbort.
int ScanPhase(TDecodeJob& J) {
  // The target set by ReadHeaderPhase ended with that function's frame, so a new one is needed
  // before the library is called again. The value is 0 at first and the reason after a jump, which
  // is why jrNone is 0.
  const int Reason = setjmp(J.Err.Jump);
  if (Reason != 0) {
    jpeg_destroy_decompress(&J.Info);
    return Reason;
  }
  // Attached after creation, which clears this field.
  J.Info.progress = &J.Prog.Pub;
  jpeg_start_decompress(&J.Info);
  // Target was sized from the header phase, so rows of another size could run past its end.
  if (static_cast<int32_t>(J.Info.output_width) != J.Width ||
      static_cast<int32_t>(J.Info.output_height) != J.Height || J.Info.output_components != J.Components)
    ERREXIT(&J.Info, JERR_BAD_LENGTH);
  // The colour map belongs to the decompressor and goes with it, so it is copied while it exists.
  if (J.Info.quantize_colors) {
    J.PaletteSize = std::min(J.Info.actual_number_of_colors, 256);
    for (int c = 0; c < J.Info.out_color_components && c < 3; ++c)
      for (int i = 0; i < J.PaletteSize; ++i) J.Palette[c][i] = J.Info.colormap[c][i];
  }
  const size_t Stride = static_cast<size_t>(J.Width) * static_cast<size_t>(J.Components);
  while (J.Info.output_scanline < J.Info.output_height) {
    JSAMPROW Row = J.Target + Stride * J.Info.output_scanline;
    if (jpeg_read_scanlines(&J.Info, &Row, 1) != 1) ERREXIT(&J.Info, JERR_INPUT_EMPTY);
    // Raised after the row is complete, so after an abort it tells Decode how many rows are valid.
    J.RowsDone = static_cast<int32_t>(J.Info.output_scanline);
  }
  jpeg_finish_decompress(&J.Info);
  jpeg_destroy_decompress(&J.Info);
  return jrNone;
}

struct TCompressJob {
  jpeg_compress_struct Info;
  TJPEGGlue::Error Err;
  TJPEGGlue::Progress Prog;
  const TPDFBitmap24* Source = nullptr;
  int32_t Quality = 90;
  int32_t DPI = 96;
  bool Grayscale = false;
  // Starts null so that jpeg_mem_dest allocates the buffer; Compress frees it.
  unsigned char* Out = nullptr;
  unsigned long OutSize = 0;
};

int CompressPhase(TCompressJob& J) {
  const int Reason = setjmp(J.Err.Jump);
  if (Reason != 0) {
    jpeg_destroy_compress(&J.Info);
    return Reason;
  }
  jpeg_create_compress(&J.Info);
  J.Info.progress = &J.Prog.Pub;
  jpeg_mem_dest(&J.Info, &J.Out, &J.OutSize);
  J.Info.image_width = static_cast<JDIMENSION>(J.Source->GetWidth());
  J.Info.image_height = static_cast<JDIMENSION>(J.Source->GetHeight());
  // The input format comes before jpeg_set_defaults, which derives its settings from it. Density,
  // quality and greyscale come after, because the defaults would overwrite them.
  J.Info.input_components = 3;
  J.Info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&J.Info);
  // Unit 1 means dots per inch. The density fields have 16 bits, hence the mask.
  J.Info.density_unit = 1;
  J.Info.X_density = static_cast<UINT16>(J.DPI & 0xFFFF);
  J.Info.Y_density = static_cast<UINT16>(J.DPI & 0xFFFF);
  jpeg_set_quality(&J.Info, J.Quality, TRUE);
  if (J.Grayscale) jpeg_set_colorspace(&J.Info, JCS_GRAYSCALE);
  jpeg_start_compress(&J.Info, TRUE);
  while (J.Info.next_scanline < J.Info.image_height) {
    // libjpeg's row type is not const, but the compressor does not write to its input rows.
    JSAMPROW Row = const_cast<uint8_t*>(J.Source->ScanLine(static_cast<int32_t>(J.Info.next_scanline)));
    jpeg_write_scanlines(&J.Info, &Row, 1);
  }
  jpeg_finish_compress(&J.Info);
  jpeg_destroy_compress(&J.Info);
  return jrNone;
}

uint8_t ToByte(double V) {
  // Negated so that NaN also gives 0. In between, 0.5 gives 127.5, which rounds to 128.
  if (!(V > 0)) return 0;
  if (V >= 1) return 255;
  return static_cast<uint8_t>(std::nearbyint(V * 255));
}

// Low byte first: 0x1234 is stored as 34 12.
void PutLE16(TZMLByteArray& B, uint32_t V) {
  B.push_back(static_cast<uint8_t>(V));
  B.push_back(static_cast<uint8_t>(V >> 8));
}
void PutLE32(TZMLByteArray& B, uint32_t V) {
  PutLE16(B, V & 0xFFFF);
  PutLE16(B, V >> 16);
}

}  // namespace

// ---------------------------------------------------------------------------
TPDFJPEGImage::TPDFJPEGImage() : FPixelFormat(DefaultPixelFormat()) {
  // Filled from the start, since the methods read through FImage without a null test.
  FImage = std::make_shared<TJPEGData>();
  FColorManager = new TPDFSimpleColorManager();
}

TPDFJPEGImage::~TPDFJPEGImage() {
  if (!FExternalColorManager) delete FColorManager;
}

void TPDFJPEGImage::NewImage() {
  // A new object instead of clearing the old one, which another picture may share after Assign.
  FImage = std::make_shared<TJPEGData>();
  FDecodeFailed = false;
}

void TPDFJPEGImage::FreeBitmap() {
  // A bitmap with no JPEG data behind it is the picture itself: it stays
  // (greyscale then applies when it is compressed).
  if (!FImage->FData) return;
  // The next GetBitmap decodes again, and an earlier failure no longer blocks it.
  FBitmap.reset();
  FDecodeFailed = false;
}

void TPDFJPEGImage::Progress(TProgressStage Stage, uint8_t Percent, bool RedrawNow, const TJPEGRect& R,
                             bool& Abort) {
  if (OnProgress) OnProgress(this, Stage, Percent, RedrawNow, R, ByteString(), Abort);
}

void TPDFJPEGImage::Assign(const TPDFJPEGImage& Source) {
  if (&Source == this) return;
  // The JPEG data is shared while the bitmap is copied. The receiver keeps its own settings, such
  // as greyscale and quality.
  FImage = Source.FImage;
  FDecodeFailed = false;
  FBitmap.reset();
  if (Source.FBitmap) FBitmap = std::make_unique<TPDFBitmap24>(*Source.FBitmap);
  Changed();
}

void TPDFJPEGImage::Assign(const TPDFBitmap24& Source) {
  // The old JPEG data does not belong to the new bitmap, so it goes; JPEGNeeded compresses the
  // bitmap when data is wanted.
  NewImage();
  FBitmap = std::make_unique<TPDFBitmap24>(Source);
  Changed();
}

bool TPDFJPEGImage::AssignTo(TPDFBitmap24& Dest) {
  const TPDFBitmap24* B = GetBitmap();
  if (!B) {
    Dest.SetSize(0, 0);
    return false;
  }
  Dest = *B;
  return true;
}

const TPDFBitmap24* TPDFJPEGImage::GetBitmap() {
  // A failure is remembered so that damaged data is not decoded again at every call; the answer is
  // then null. The bitmap stays owned by this object.
  if (!FBitmap && !FDecodeFailed) {
    if (!Decode()) FDecodeFailed = true;
  }
  return FBitmap.get();
}

// Takes everything from the current position to the end. The old picture is dropped first, so it
// is gone even when loading fails; an empty rest counts as success. Damage behind the header shows
// at the first decode.
bool TPDFJPEGImage::LoadFromStream(TStream& Stream) {
  NewImage();
  FBitmap.reset();
  const int64_t Count = Stream.GetSize() - Stream.GetPosition();
  bool Ok = true;
  if (Count > GetImageBufferLimit()) {
    Ok = false;
  } else if (Count > 0) {
    auto Data = std::make_unique<TMemoryStream>();
    Data->SetDataString(Stream.ReadString(Count));
    if (static_cast<int64_t>(Data->DataString().size()) != Count) {
      Ok = false;
    } else {
      TDecodeJob J;
      TJPEGGlue::InitError(J.Err);
      J.Info.err = &J.Err.Pub;
      J.Data = reinterpret_cast<const uint8_t*>(Data->Memory());
      J.Size = Data->DataString().size();
      if (!ReadHeaderPhase(J, false)) {
        Ok = false;
      } else {
        FImage->FWidth = J.Width;
        FImage->FHeight = J.Height;
        FImage->FGrayscale = J.FileSpace == JCS_GRAYSCALE;
        // Kept after the header was accepted. The header-only phase has closed its decompressor,
        // so nothing still reads through J.Data.
        FImage->FData = std::move(Data);
        FProgressiveEncoding = J.Progressive;
      }
    }
  }
  Changed();
  return Ok;
}

// Once ReadHeaderPhase has succeeded the decompressor is open, so an exit before ScanPhase has to
// destroy it.
bool TPDFJPEGImage::Decode() {
  FBitmap.reset();
  if (!FImage->FData || FImage->FData->DataString().empty()) return false;
  TDecodeJob J;
  TJPEGGlue::InitError(J.Err);
  J.Info.err = &J.Err.Pub;
  J.Data = reinterpret_cast<const uint8_t*>(FImage->FData->Memory());
  J.Size = FImage->FData->DataString().size();
  J.Grayscale = FGrayScale;
  J.Quantize = FPixelFormat == jf8Bit;
  J.BestSpeed = FPerformance == jpBestSpeed;
  J.Smoothing = FSmoothing;
  if (!ReadHeaderPhase(J, true)) return false;

  // The picture must stay within the decode limit before anything is made.
  const bool Cmyk = J.OutSpace == JCS_CMYK;
  const bool Quantized = J.Info.quantize_colors != 0;
  // Accepts grey, palette indexes for three colours, three-byte pixels and CMYK.
  const bool ComponentsOk = (J.Components == 1 && J.OutSpace == JCS_GRAYSCALE) ||
                            (J.Components == 1 && Quantized && J.ColorComponents == 3) ||
                            (J.Components == 3 && !Quantized) || (J.Components == 4 && Cmyk && !Quantized);
  auto Bitmap = std::make_unique<TPDFBitmap24>();
  std::vector<uint8_t> Raw;
  bool Ok = ComponentsOk && ImageSizeAllowed(J.Width, J.Height, 3) &&
            ImageSizeAllowed(J.Width, J.Height, J.Components);
  if (Ok) Ok = Bitmap->SetSize(J.Width, J.Height);
  if (Ok) {
    if (J.Components == 3 && !J.Info.quantize_colors) {
      // Decoding in place relies on the bitmap's rows lying one after another without padding. Raw
      // then stays empty and the conversion loop is skipped.
      J.Target = const_cast<uint8_t*>(Bitmap->Pixels().data());
    } else {
      Raw.resize(static_cast<size_t>(J.Width) * static_cast<size_t>(J.Height) * static_cast<size_t>(J.Components));
      J.Target = Raw.data();
    }
  }
  if (!Ok) {
    jpeg_destroy_decompress(&J.Info);
    return false;
  }

  J.Prog.Pub.progress_monitor = TJPEGGlue::ProgressMonitor;
  J.Prog.Image = this;
  J.Prog.Decoding = true;
  J.Prog.RowsDone = &J.RowsDone;
  J.Prog.Width = J.Width;
  bool Abort = false;
  Progress(psStarting, 0, false, TJPEGRect{}, Abort);
  // An abort from the starting event keeps ScanPhase from running, so the next line destroys the
  // decompressor; otherwise ScanPhase has done so.
  const int Reason = Abort ? static_cast<int>(jrAbort) : ScanPhase(J);
  if (Abort) jpeg_destroy_decompress(&J.Info);
  if (Reason == jrError) {
    bool Ignored = false;
    Progress(psEnding, 0, false, TJPEGRect{}, Ignored);
    return false;
  }

  // Rows the library delivered (all of them, or those before an abort).
  const int32_t Rows = Reason == jrAbort ? J.RowsDone : J.Height;
  const int32_t W = J.Width;
  const bool FromCMYK = J.OutSpace == JCS_CMYK;
  for (int32_t y = 0; y < Rows && !Raw.empty(); ++y) {
    const uint8_t* Src = Raw.data() + static_cast<size_t>(y) * W * J.Components;
    uint8_t* Dst = Bitmap->ScanLine(y);
    if (FromCMYK) {
      for (int32_t x = 0; x < W; ++x, Src += 4, Dst += 3) {
        TPDFCMYKColor C;
        // Normally the stored bytes are taken as inverted: 255 means no ink, 1 - 255 / 255 = 0.
        // With FInverted they count as they are, so 255 is full ink.
        if (FInverted) {
          C = {Src[0] / 255.0, Src[1] / 255.0, Src[2] / 255.0, Src[3] / 255.0};
        } else {
          C = {1 - Src[0] / 255.0, 1 - Src[1] / 255.0, 1 - Src[2] / 255.0, 1 - Src[3] / 255.0};
        }
        const TPDFRGBColor RGB = FColorManager->CMYK2RGB(C);
        uint8_t R = ToByte(RGB.Red), G = ToByte(RGB.Green), B = ToByte(RGB.Blue);
        if (FGrayScale) {
          // Greyscale asked of a CMYK file: the grey of the converted colour.
          R = G = B = static_cast<uint8_t>((R * 19595u + G * 38470u + B * 7471u + 32768u) >> 16);
        }
        Dst[0] = B;
        Dst[1] = G;
        Dst[2] = R;
      }
    } else if (J.Info.quantize_colors) {
      for (int32_t x = 0; x < W; ++x, Dst += 3) {
        const uint8_t Index = Src[x];
        if (J.ColorComponents == 1) {
          uint8_t V = Index < J.PaletteSize ? J.Palette[0][Index] : 0;
          if (FInverted) V = 255 - V;
          Dst[0] = Dst[1] = Dst[2] = V;
        } else {
          const bool In = Index < J.PaletteSize;
          // An index past the palette gives black. The palette is held red first and the bitmap
          // blue first.
          Dst[0] = In ? J.Palette[2][Index] : 0;
          Dst[1] = In ? J.Palette[1][Index] : 0;
          Dst[2] = In ? J.Palette[0][Index] : 0;
        }
      }
    } else if (J.Components == 1) {
      for (int32_t x = 0; x < W; ++x, Dst += 3) {
        const uint8_t V = FInverted ? 255 - Src[x] : Src[x];
        Dst[0] = Dst[1] = Dst[2] = V;
      }
    }
  }
  bool Ignored = false;
  Progress(psEnding, Reason == jrAbort ? 0 : 100, false, TJPEGRect{}, Ignored);
  FBitmap = std::move(Bitmap);
  FScaledWidth = J.Width;
  FScaledHeight = J.Height;
  return true;
}

void TPDFJPEGImage::SaveToStream(TStream& Stream) {
  // Compression can fail or find no bitmap; nothing is written then.
  JPEGNeeded();
  if (FImage->FData && !FImage->FData->DataString().empty()) Stream.WriteString(FImage->FData->DataString());
}

void TPDFJPEGImage::SaveBitmapToStream(TStream& Stream) {
  const TPDFBitmap24* B = GetBitmap();
  if (!B) return;
  const uint32_t W = static_cast<uint32_t>(B->GetWidth());
  const uint32_t H = static_cast<uint32_t>(B->GetHeight());
  // BMP rows are padded to four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 = 16.
  const uint32_t RowSize = (W * 3 + 3) & ~3u;
  const uint64_t ImageSize = static_cast<uint64_t>(RowSize) * H;
  // The file size field has 32 bits, so a larger picture is not written at all. 54 is the 14-byte
  // file header plus the 40-byte info header.
  if (ImageSize + 54 > 0xFFFFFFFFu) return;
  TZMLByteArray Head;
  Head.push_back('B');
  Head.push_back('M');
  PutLE32(Head, static_cast<uint32_t>(54 + ImageSize));
  PutLE32(Head, 0);
  PutLE32(Head, 54);
  PutLE32(Head, 40);
  PutLE32(Head, W);
  PutLE32(Head, H);
  PutLE16(Head, 1);
  PutLE16(Head, 24);
  PutLE32(Head, 0);
  PutLE32(Head, static_cast<uint32_t>(ImageSize));
  PutLE32(Head, 0);
  PutLE32(Head, 0);
  PutLE32(Head, 0);
  PutLE32(Head, 0);
  Stream.WriteBuffer(Head.data(), static_cast<int64_t>(Head.size()));
  TZMLByteArray Row(RowSize, 0);
  // A positive height in the header means that rows run from the bottom up. The copy leaves the
  // padding at the end of Row zero.
  for (int32_t y = static_cast<int32_t>(H) - 1; y >= 0; --y) {
    if (W > 0) std::memcpy(Row.data(), B->ScanLine(y), static_cast<size_t>(W) * 3);
    Stream.WriteBuffer(Row.data(), RowSize);
  }
}

bool TPDFJPEGImage::ReadData(TStream& Stream) {
  uint32_t Size = 0;
  if (Stream.Read(&Size, 4) != 4) {
    NewImage();
    FBitmap.reset();
    return false;
  }
  // The data is the next Size bytes; what follows belongs to the caller.
  const int64_t Available = Stream.GetSize() - Stream.GetPosition();
  if (static_cast<int64_t>(Size) > Available) {
    NewImage();
    FBitmap.reset();
    return false;
  }
  // LoadFromStream reads to the end of its stream, so it gets one that holds this block alone.
  TMemoryStream Data(Stream.ReadString(Size));
  return LoadFromStream(Data);
}

void TPDFJPEGImage::WriteData(TStream& Stream) {
  // Stores the data there is without compressing; a picture that has just a bitmap writes length
  // 0.
  const uint32_t Size =
      FImage->FData ? static_cast<uint32_t>(FImage->FData->DataString().size()) : 0;
  Stream.WriteBuffer(&Size, 4);
  if (Size > 0) Stream.WriteString(FImage->FData->DataString());
}

void TPDFJPEGImage::JPEGNeeded() {
  // Tests for the data object and not its length, so a picture that Compress found empty is not
  // tried again.
  if (!FImage->FData) Compress();
}

void TPDFJPEGImage::Compress() {
  auto Fresh = std::make_shared<TJPEGData>();
  Fresh->FData = std::make_unique<TMemoryStream>();
  // Other pictures that share the old object keep it. The early return below leaves an empty
  // stream in the new one.
  FImage = Fresh;
  if (!FBitmap || FBitmap->GetWidth() == 0 || FBitmap->GetHeight() == 0) return;
  FImage->FWidth = FBitmap->GetWidth();
  FImage->FHeight = FBitmap->GetHeight();

  TCompressJob J;
  TJPEGGlue::InitError(J.Err);
  J.Info.err = &J.Err.Pub;
  J.Prog.Pub.progress_monitor = TJPEGGlue::ProgressMonitor;
  J.Prog.Image = this;
  J.Source = FBitmap.get();
  J.Quality = FQuality;
  J.DPI = FDPI;
  J.Grayscale = FGrayScale;
  if (FGrayScale) FImage->FGrayscale = true;

  bool Abort = false;
  Progress(psStarting, 0, false, TJPEGRect{}, Abort);
  const int Reason = Abort ? static_cast<int>(jrAbort) : CompressPhase(J);
  if (Reason == jrNone && J.Out) {
    FImage->FData->SetDataString(ByteString(reinterpret_cast<const char*>(J.Out), J.OutSize));
  } else {
    // Nothing usable came out: no JPEG data.
    NewImage();
  }
  // The library allocated this with malloc, and the picture has its own copy by now. It may be
  // null, which free accepts.
  std::free(J.Out);
  bool Ignored = false;
  Progress(psEnding, Reason == jrNone ? 100 : 0, false, TJPEGRect{}, Ignored);
}

void TPDFJPEGImage::InvertCMYK() {
  if (FInverted) return;
  // The old bitmap goes first and the flag is set before GetBitmap, so that the new decode sees
  // it. Without JPEG data the bitmap stays unchanged.
  FreeBitmap();
  FInverted = true;
  GetBitmap();
}

// Compares encoded bytes, not pixels. Pictures sharing one data object are equal even when it is
// empty; otherwise both need data.
bool TPDFJPEGImage::Equals(const TPDFJPEGImage& Other) const {
  if (FImage == Other.FImage) return true;
  const bool Mine = FImage->FData && !FImage->FData->DataString().empty();
  const bool Theirs = Other.FImage->FData && !Other.FImage->FData->DataString().empty();
  return Mine && Theirs && FImage->FData->DataString() == Other.FImage->FData->DataString();
}

bool TPDFJPEGImage::Empty() const {
  const bool NoData = !FImage->FData || FImage->FData->DataString().empty();
  return NoData && (!FBitmap || FBitmap->Empty());
}

// The bitmap's size comes first, because a picture made from a bitmap has no JPEG header yet.
int32_t TPDFJPEGImage::GetWidth() const { return FBitmap ? FBitmap->GetWidth() : FImage->FWidth; }

int32_t TPDFJPEGImage::GetHeight() const { return FBitmap ? FBitmap->GetHeight() : FImage->FHeight; }

bool TPDFJPEGImage::GetGrayscale() const { return FGrayScale || FImage->FGrayscale; }

void TPDFJPEGImage::SetGrayscale(bool Value) {
  if (Value == FGrayScale) return;
  FreeBitmap();
  FGrayScale = Value;
  Changed();
}

// jf8Bit makes Decode ask for a palette; the resulting bitmap is 24-bit all the same.
void TPDFJPEGImage::SetPixelFormat(TJPEGPixelFormat Value) {
  if (Value == FPixelFormat) return;
  FreeBitmap();
  FPixelFormat = Value;
  Changed();
}

// libjpeg's quality runs from 1 to 100: 0 becomes 1 and 150 becomes 100.
void TPDFJPEGImage::SetCompressionQuality(int32_t Value) { FQuality = std::min(std::max(Value, 1), 100); }

// Null is ignored, so a manager stays in place. The built-in one is deleted when it is replaced; a
// caller's manager is not deleted here and must outlive its use by this picture.
void TPDFJPEGImage::SetColorManager(TPDFColorManager* Value) {
  if (!Value || Value == FColorManager) return;
  if (!FExternalColorManager) delete FColorManager;
  FColorManager = Value;
  FExternalColorManager = true;
}

}  // namespace zembra
