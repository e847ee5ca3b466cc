// Cross-reference reader. See PDFXRefReader.h.
#include "pdf/core/PDFXRefReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <unordered_set>
#include <vector>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFObjects.h"

namespace zembra {

namespace {

// Backward searches double their window up to this 1 MiB cap, so one step never grows without
// bound on a large file.
constexpr int64_t kMaxSearchWindow = int64_t(1) << 20;
constexpr int64_t kForwardChunk = int64_t(1) << 16;

inline bool IsDigit(int C) { return C >= '0' && C <= '9'; }
inline bool IsBlankOrEol(int C) { return C == ' ' || C == '\r' || C == '\n'; }
inline bool IsPdfWhite(int C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }

// A stream that throws or reports a negative size counts as empty, so the bounds checks below turn
// it into "nothing found" rather than an exception.
int64_t StreamSize(TStream& AStream) {
  try {
    return std::max<int64_t>(0, AStream.GetSize());
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads the stream forwards through a buffer; Peek gives -1 past the end.
class TByteCursor {
 public:
  TByteCursor(TStream& AStream, int64_t APos) : FStream(AStream), FPos(std::max<int64_t>(0, APos)) {}

  // The buffer is refilled from the byte asked for, not from FPos. A look-ahead may therefore
  // leave FBufStart beyond the cursor, and the next Peek() reloads from the cursor itself; that is
  // why both ends of the buffer are tested.
  int Peek(int64_t AAhead = 0) {
    const int64_t At = FPos + AAhead;
    if (At < FBufStart || At >= FBufStart + static_cast<int64_t>(FBuf.size())) {
      FBufStart = At;
      FBuf = PDFReadClamped(FStream, At, kForwardChunk);
      if (FBuf.empty()) return -1;
    }
    return static_cast<unsigned char>(FBuf[static_cast<size_t>(At - FBufStart)]);
  }
  void Advance(int64_t ACount) { FPos += ACount; }
  int64_t Pos() const { return FPos; }
  // The ACount bytes at the cursor in one piece (valid until the next read
  // through the cursor), or nil when fewer remain before the end.
  const char* Span(int64_t ACount) {
    // The bytes must lie in the buffer as one run. If they straddle its end, it is reloaded from
    // the cursor, which also makes any pointer handed out earlier stale.
    if (FPos < FBufStart || FPos + ACount > FBufStart + static_cast<int64_t>(FBuf.size())) {
      FBufStart = FPos;
      FBuf = PDFReadClamped(FStream, FPos, std::max(ACount, kForwardChunk));
      if (static_cast<int64_t>(FBuf.size()) < ACount) return nullptr;
    }
    return FBuf.data() + (FPos - FBufStart);
  }

 private:
  TStream& FStream;
  int64_t FPos;
  int64_t FBufStart = 0;
  ByteString FBuf;
};

// A run of decimal digits at the cursor (at most 18 are taken into the value;
// longer runs are consumed but give a value of -1).
int64_t ReadDigits(TByteCursor& C) {
  int64_t V = 0;
  int Count = 0;
  while (IsDigit(C.Peek())) {
    if (Count < 18) V = V * 10 + (C.Peek() - '0');
    ++Count;
    C.Advance(1);
  }
  // An empty run gives -1 too, so callers can test for a negative value alone. Eighteen nines
  // still fit in 63 bits, which is why the limit needs no overflow check.
  return Count == 0 || Count > 18 ? -1 : V;
}

// Decimal value of a fixed field; 0 when it is not a number.
int64_t FieldValue(const char* AText, int ALength) {
  // Only leading spaces are accepted: "     00015" gives 15, while a space or letter after the
  // first digit makes the whole field 0. There is no overflow check, so fields must stay short;
  // the callers pass 10 and 5 characters.
  int64_t V = 0;
  int Start = 0;
  while (Start < ALength && AText[Start] == ' ') ++Start;
  if (Start == ALength) return 0;
  for (int I = Start; I < ALength; ++I) {
    if (!IsDigit(static_cast<unsigned char>(AText[I]))) return 0;
    V = V * 10 + (AText[I] - '0');
  }
  return V;
}

// A direct number of a dictionary as a 64-bit integer (rounded), or ADefault.
int64_t DirectInt64(const TPDFDictionary* ADict, const ByteString& AKey, int64_t ADefault, bool& AFound) {
  // AFound tells a stored 0 from a missing, non-numeric or non-finite entry, all of which give
  // ADefault.
  AFound = false;
  auto* Num = AsNumeric(ADict->EntryFor(AKey));
  if (!Num || !std::isfinite(Num->FValue)) return ADefault;
  AFound = true;
  const double V = std::round(Num->FValue);
  // Converting a double beyond the int64_t range is undefined, so the value is clamped first, a
  // little inside 2^63 (about 9.22e18).
  if (V > 9.0e18) return int64_t(9000000000000000000);
  if (V < -9.0e18) return -int64_t(9000000000000000000);
  return static_cast<int64_t>(V);
}

// Same rounding and clamping as DirectInt64, but anything that is not a finite number counts as 0.
int64_t NumberItem(const TPDFArray* AArray, int32_t AIndex) {
  auto* Num = AsNumeric(AArray->GetItem(AIndex));
  if (!Num || !std::isfinite(Num->FValue)) return 0;
  const double V = std::round(Num->FValue);
  if (V > 9.0e18) return int64_t(9000000000000000000);
  if (V < -9.0e18) return -int64_t(9000000000000000000);
  return static_cast<int64_t>(V);
}

// True when the first object of AText is a dictionary that ends well before
// the end of the text, so a larger window cannot change it (a stream head
// without an Index array then needs no window up to the end of the file).
bool DictionaryHeadComplete(const ByteString& AText) {
  // A cheap text test that spares a decode when no dictionary can have closed yet. The trial
  // decode goes into a scratch structure, so the caller's structure gains nothing from windows
  // that prove too small.
  if (AText.find(">>") == ByteString::npos) return false;
  TPDFStructure Scratch;
  int32_t Used = 0;
  TPDFObject* Obj = Scratch.DecodeWithLength(AText, Used);
  return AsDictionary(Obj) && Used > 0 && static_cast<size_t>(Used) + 64 <= AText.size();
}

}  // namespace

// ---------------------------------------------------------------------------

ByteString PDFReadClamped(TStream& AStream, int64_t AStart, int64_t ACount) {
  // The result may be shorter than ACount, and empty after a failed seek or an exception. Callers
  // detect the end of the file or a failed read by comparing the length they got with the length
  // they wanted.
  if (AStart < 0) AStart = 0;
  if (ACount <= 0) return ByteString();
  const int64_t Size = StreamSize(AStream);
  if (AStart >= Size) return ByteString();
  ACount = std::min(ACount, Size - AStart);
  ByteString Result;
  try {
    if (AStream.Seek(AStart, TSeekOrigin::soBeginning) != AStart) return ByteString();
    Result.resize(static_cast<size_t>(ACount));
    int64_t Got = 0;
    // Read may deliver less than was asked for without being at the end, so it is repeated until
    // the count is met or nothing more comes.
    while (Got < ACount) {
      const int64_t N = AStream.Read(Result.data() + Got, ACount - Got);
      if (N <= 0) break;
      Got += N;
    }
    Result.resize(static_cast<size_t>(Got));
  } catch (const std::exception&) {
    return ByteString();
  }
  return Result;
}

// Walks windows from AEnd towards the start and takes the last hit in the first window that has
// one. A match must end at or before AEnd; the result is an absolute position or -1.
int64_t PDFFindLastBefore(TStream& AStream, std::string_view APattern, int64_t AEnd, int64_t AWindow) {
  const int64_t PatLen = static_cast<int64_t>(APattern.size());
  if (PatLen == 0) return -1;
  AEnd = std::min(AEnd, StreamSize(AStream));
  // The window must exceed the pattern, because each step back keeps PatLen - 1 bytes of overlap.
  // With a smaller window WinEnd would not move and the loop would not end.
  int64_t Window = std::max<int64_t>(AWindow, PatLen + 1);
  int64_t WinEnd = AEnd;
  while (WinEnd >= PatLen) {
    const int64_t WinStart = std::max<int64_t>(0, WinEnd - Window);
    const ByteString Buf = PDFReadClamped(AStream, WinStart, WinEnd - WinStart);
    if (static_cast<int64_t>(Buf.size()) < WinEnd - WinStart) return -1;
    const size_t P = Buf.rfind(APattern);
    if (P != ByteString::npos) return WinStart + static_cast<int64_t>(P);
    if (WinStart == 0) break;
    // For "%%EOF" and WinStart 1000 the next window ends at 1004, so a match starting at 996 to
    // 999 is seen whole, while one at 1000 was already covered by this window.
    WinEnd = WinStart + PatLen - 1;  // overlap so a pattern across the seam is found
    Window = std::min(Window * 2, kMaxSearchWindow);
  }
  return -1;
}

int64_t PDFFindForward(TStream& AStream, std::string_view APattern, int64_t AStart) {
  const int64_t PatLen = static_cast<int64_t>(APattern.size());
  if (PatLen == 0) return -1;
  int64_t Pos = std::max<int64_t>(0, AStart);
  while (true) {
    const ByteString Buf = PDFReadClamped(AStream, Pos, kForwardChunk);
    if (static_cast<int64_t>(Buf.size()) < PatLen) return -1;
    const size_t P = Buf.find(APattern);
    if (P != ByteString::npos) return Pos + static_cast<int64_t>(P);
    if (static_cast<int64_t>(Buf.size()) < kForwardChunk) return -1;
    // The last PatLen - 1 bytes are read again. For "trailer" the step is 65536 - 6 = 65530, so a
    // keyword cut by the chunk's end appears whole in the next chunk.
    Pos += kForwardChunk - (PatLen - 1);
  }
}

// Looks for the header in the first 1,024 bytes, then through the rest of the file. Gives the
// position of its first character, or -1 when there is none.
int64_t PDFHeaderOffset(TStream& AStream) {
  const ByteString Head = PDFReadClamped(AStream, 0, 1024);
  const size_t Pdf = Head.find("%PDF-");
  if (Pdf != ByteString::npos) return static_cast<int64_t>(Pdf);
  // The older PostScript-style header counts only if "PDF-" follows closely: in "%!PS-Adobe-3.0
  // PDF-1.4" the 20 characters after the 11-character prefix contain it. The offset is that of the
  // "%!".
  const size_t Ps = Head.find("%!PS-Adobe-");
  if (Ps != ByteString::npos && Head.substr(Ps + 11, 20).find("PDF-") != ByteString::npos)
    return static_cast<int64_t>(Ps);
  // Further on: the search starts where a header cut by the end of the
  // first window would begin.
  return PDFFindForward(AStream, "%PDF-", std::max<int64_t>(0, static_cast<int64_t>(Head.size()) - 4));
}

// ---------------------------------------------------------------------------
// TPDFStreamView

TPDFStreamView::TPDFStreamView(TStream& AStream, int64_t AOffset)
    : FStream(AStream), FOffset(std::max<int64_t>(0, AOffset)) {}

// View positions are relative to FOffset: with an offset of 100, position 0 is byte 100 of the
// stream. The underlying stream is sought before every read because other users may have moved it,
// and FPos advances only by what was really read.
int64_t TPDFStreamView::Read(void* ABuffer, int64_t ACount) {
  if (ACount <= 0 || FPos < 0) return 0;
  if (FStream.Seek(FOffset + FPos, TSeekOrigin::soBeginning) != FOffset + FPos) return 0;
  const int64_t N = FStream.Read(ABuffer, ACount);
  if (N > 0) FPos += N;
  return std::max<int64_t>(0, N);
}

// A target before the start gives -1 and leaves the position as it was. A target past the end is
// accepted, and nothing is checked against the size here.
int64_t TPDFStreamView::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t P = AOffset;
  if (AOrigin == TSeekOrigin::soCurrent) P += FPos;
  if (AOrigin == TSeekOrigin::soEnd) P += GetSize();
  if (P < 0) return -1;
  FPos = P;
  return FPos;
}

int64_t TPDFStreamView::GetSize() { return std::max<int64_t>(0, StreamSize(FStream) - FOffset); }

void TPDFStreamView::SetSize(int64_t) { throw EStreamError("read-only stream"); }

// ---------------------------------------------------------------------------
// Table entries

int64_t PDFReadXRefTableEntries(TStream& AStream, int64_t AStart, const TPDFXRefItemEvent& AOnEntry,
                                int64_t& ABudget) {
  // Reads subsections until something that is not a subsection head turns up, the data ends or the
  // budget is spent. The result is the position where reading stopped; ReadTable starts its search
  // for "trailer" there, so the stop must not lie beyond that keyword.
  TByteCursor C(AStream, AStart);
  while (ABudget > 0) {
    // Subsection head.
    for (int I = 0; I < 3; ++I)
      if (C.Peek(I) == '%') return C.Pos();
    {
      // The test covers 20 bytes ahead because the head scan below skips up to 20 non-digits and
      // could otherwise step over the keyword to a number inside the trailer.
      ByteString Head;
      for (int I = 0; I < 20; ++I) {
        const int B = C.Peek(I);
        if (B < 0) break;
        Head += static_cast<char>(B);
      }
      if (Head.find("trailer") != ByteString::npos) return C.Pos();
    }
    // A malformed head returns this position rather than the cursor, so bytes skipped while
    // looking for the two numbers stay within reach of the trailer search.
    const int64_t HeadStart = C.Pos();
    while (C.Peek() >= 0 && !IsDigit(C.Peek()) && C.Pos() - HeadStart < 20) C.Advance(1);
    if (!IsDigit(C.Peek())) return HeadStart;
    const int64_t First = ReadDigits(C);
    if (!IsPdfWhite(C.Peek())) return HeadStart;
    while (IsPdfWhite(C.Peek()) && C.Pos() - HeadStart < 40) C.Advance(1);
    if (!IsDigit(C.Peek())) return HeadStart;
    const int64_t Count = ReadDigits(C);
    if (!IsBlankOrEol(C.Peek())) return HeadStart;
    while (IsPdfWhite(C.Peek())) C.Advance(1);
    // First or Count is -1 when its digit run was longer than 18, which ends the read just as a
    // count of 0 does.
    if (First < 0 || Count <= 0) return C.Pos();

    // Entries: 18 significant characters, then any run of CR, LF and space.
    char E[18];
    for (int64_t K = 0; K < Count; ++K) {
      if (!IsDigit(C.Peek())) return C.Pos();
      // Copied into E at once, because the Peek calls that follow may refill the cursor's buffer
      // and invalidate the pointer.
      const char* Whole = C.Span(18);
      if (!Whole) return C.Pos();
      std::copy(Whole, Whole + 18, E);
      const int64_t Num = First + K;
      // Checked before the cast to int32_t below. The sum itself cannot overflow, as First and
      // Count have at most 18 digits each.
      if (Num > kMaxPDFObjectNumber || ABudget <= 0) return C.Pos();
      --ABudget;
      C.Advance(18);
      // The blanks after an entry are consumed whatever their number, so entries of 19 or 21 bytes
      // read as well as the standard 20. SawEol records whether the line really ended, since only
      // then is the next character known to begin a new line.
      bool SawEol = false;
      while (IsBlankOrEol(C.Peek())) {
        SawEol = SawEol || C.Peek() != ' ';
        C.Advance(1);
      }
      // Text some writers leave after an entry runs to the end of its line.
      if (!SawEol && C.Peek() >= 0 && !IsDigit(C.Peek()) && C.Peek() != 't') {
        // At most 256 bytes are skipped this way. The 't' excluded above may begin "trailer",
        // which must be left for the next pass to find.
        for (int Guard = 0; Guard < 256 && C.Peek() >= 0 && C.Peek() != '\r' && C.Peek() != '\n'; ++Guard) C.Advance(1);
        while (IsBlankOrEol(C.Peek())) C.Advance(1);
      }
      // Characters 0 to 9 hold the offset, 11 to 15 the generation and 17 the type. In a
      // subsection starting at 3, the entry "0000000015 00000 n" with K = 2 reports object 5,
      // offset 15, generation 0, type 'n'.
      const int64_t N = FieldValue(E, 10);
      const int64_t G = FieldValue(E + 11, 5);
      if (AOnEntry) AOnEntry(static_cast<int32_t>(Num), N, static_cast<int32_t>(G), E[17]);
    }
  }
  return C.Pos();
}

// ---------------------------------------------------------------------------
// Cross-reference stream section

bool TPDFXRefStreamSection::Read(TStream& AStream, int64_t ADictStart, TPDFStructure& AStructure,
                                 const TPDFXRefItemEvent& AOnItem, int64_t& ABudget) {
  // Both results are cleared first, so a failed call leaves nothing from an earlier section. False
  // means that no usable XRef dictionary was found; true may still come with no items at all.
  Dict = nullptr;
  Prev = 0;
  const int64_t Size = StreamSize(AStream);
  // The dictionary's length is unknown until it has been decoded, so the window doubles (20480,
  // 40960, ...) until the text shows a complete head or reaches the end of the file.
  int64_t Window = 20480;
  ByteString Buf;
  while (true) {
    Buf = PDFReadClamped(AStream, ADictStart, Window);
    if (ADictStart + Window >= Size) break;
    if (TPDFXRefReader::XRefStreamHeaderComplete(Buf) || DictionaryHeadComplete(Buf)) break;
    Window *= 2;
  }
  int32_t Used = 0;
  auto* D = AsDictionary(AStructure.DecodeWithLength(Buf, Used));
  if (!D || D->DictType() != "XRef") return false;
  bool HasSize = false;
  const int64_t SizeValue = DirectInt64(D, "Size", 0, HasSize);
  if (!HasSize) return false;
  // From here on each return is true: even if the entries cannot be read, the dictionary still
  // supplies the trailer values and the Prev link.
  Dict = D;

  // Ranges.
  std::vector<std::pair<int64_t, int64_t>> Ranges;
  // Index holds pairs of first number and count: [0 3 10 2] covers objects 0 to 2 and 10 to 11,
  // and an odd last number is ignored. Without Index the single range is 0 to Size - 1.
  if (auto* Index = AsArray(D->EntryFor("Index"))) {
    for (int32_t I = 0; I + 1 < Index->Count(); I += 2) Ranges.emplace_back(NumberItem(Index, I), NumberItem(Index, I + 1));
  } else {
    Ranges.emplace_back(0, SizeValue);
  }
  bool HasPrev = false;
  Prev = DirectInt64(D, "Prev", 0, HasPrev);

  int64_t W[3] = {0, 0, 0};
  bool HaveW = false;
  if (auto* WArr = AsArray(D->EntryFor("W")); WArr && WArr->Count() >= 3) {
    HaveW = true;
    for (int I = 0; I < 3; ++I) {
      W[I] = NumberItem(WArr, I);
      if (W[I] < 0 || W[I] > 8) HaveW = false;  // no field is wider than 64 bits
    }
  }
  // With all widths 0 an entry would take no data, so the bounds check in the loop below would
  // never stop it and items would be made from nothing.
  if (!HaveW || W[0] + W[1] + W[2] == 0) return true;

  // The data after "stream" and its end of line.
  const size_t KW = Buf.find("stream", static_cast<size_t>(std::max(0, Used)));
  if (KW == ByteString::npos) return true;
  size_t P = KW + 6;
  while (P < Buf.size() && (Buf[P] == 0 || Buf[P] == 9 || Buf[P] == 12 || Buf[P] == 32)) ++P;
  // CR, LF and CR LF are all accepted, but no more than one line end is consumed. The data is
  // binary, and a byte too many or too few would shift what the filter receives.
  if (P < Buf.size() && Buf[P] == '\r') {
    ++P;
    if (P < Buf.size() && Buf[P] == '\n') ++P;
  } else if (P < Buf.size() && Buf[P] == '\n') {
    ++P;
  } else {
    return true;
  }
  bool HasLength = false;
  const int64_t Length = DirectInt64(D, "Length", 0, HasLength);
  if (!HasLength || Length <= 0) return true;
  // P is an index into Buf, which starts at ADictStart, so the sum is a file position. The data is
  // read anew from the file because it may run past the window.
  const ByteString Raw = PDFReadClamped(AStream, ADictStart + static_cast<int64_t>(P), Length);
  if (Raw.empty()) return true;
  const ByteString Data = DecodeFilterChain(D, Raw);

  const int64_t EntrySize = W[0] + W[1] + W[2];
  const int64_t DataSize = static_cast<int64_t>(Data.size());
  int64_t Pos = 0;
  // Reads a big-endian number and moves Pos on: bytes 01 2C give 300. It does not check bounds, so
  // the caller must first make sure that a whole entry is left, and must take the three fields in
  // order.
  auto Field = [&](int64_t AWidth) {
    uint64_t V = 0;
    for (int64_t I = 0; I < AWidth; ++I) V = (V << 8) | static_cast<unsigned char>(Data[static_cast<size_t>(Pos + I)]);
    Pos += AWidth;
    return V;
  };
  for (const auto& [First, Count] : Ranges) {
    if (First < 0 || Count <= 0) continue;
    for (int64_t K = 0; K < Count; ++K) {
      if (Pos + EntrySize > DataSize || ABudget <= 0) return true;
      const int64_t Num = First + K;
      if (Num > kMaxPDFObjectNumber) break;
      --ABudget;
      // An absent type field means type 1, the default set by the PDF format.
      const uint64_t F0 = W[0] > 0 ? Field(W[0]) : 1;
      const uint64_t F1 = Field(W[1]);
      const uint64_t F2 = Field(W[2]);
      // Eight-byte fields could set the sign bit; masking it keeps N from going negative. The
      // generation below is cut to 31 bits for the same reason.
      const int64_t N1 = static_cast<int64_t>(F1 & 0x7FFFFFFFFFFFFFFFull);
      const int32_t G = static_cast<int32_t>(F2 & 0x7FFFFFFFu);
      int64_t N = 0;
      int32_t Gen = 0;
      char T = ' ';
      // With widths 1, 2, 1 the bytes 01 01 2C 00 give 'n' at offset 300, generation 0. The bytes
      // 02 00 05 03 give 'c': the object is in object stream 5 at index 3. Other types are still
      // reported, with a blank type and zeros.
      switch (F0) {
        case 0: T = 'f'; N = N1; Gen = G; break;
        case 1: T = 'n'; N = N1; Gen = W[2] > 0 ? G : 0; break;
        case 2: T = 'c'; N = N1; Gen = G; break;
        default: break;
      }
      if (AOnItem) AOnItem(static_cast<int32_t>(Num), N, Gen, T);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Scanning for objects

namespace {

inline bool IsRegularAfterKeyword(int C) {
  // A keyword ends at white-space, a delimiter or the end of the file.
  return C < 0 || IsPdfWhite(C) || C == '<' || C == '[' || C == '(' || C == '/' || C == '%' || C == '{';
}

// Reads backwards from AEnd (exclusive) over white-space and then a run of
// digits; the value, or -1. AEnd becomes the start of the digits.
int64_t DigitsBefore(std::string_view AText, size_t& AEnd, size_t AMaxDigits, bool ANeedBlank) {
  // For "12 0 obj" with AEnd at the 'o' (5), the first call gives 0 and moves AEnd to 3; the
  // second gives 12 and moves it to 0. On failure AEnd is unchanged.
  size_t P = AEnd;
  size_t Blanks = 0;
  while (P > 0 && IsPdfWhite(static_cast<unsigned char>(AText[P - 1])) && Blanks < 32) {
    --P;
    ++Blanks;
  }
  if (ANeedBlank && Blanks == 0) return -1;
  const size_t DigitsEnd = P;
  while (P > 0 && IsDigit(static_cast<unsigned char>(AText[P - 1])) && DigitsEnd - P <= AMaxDigits) --P;
  // The loop above may take one digit more than allowed, so a run that is too long is rejected
  // here instead of being cut to its last digits.
  if (P == DigitsEnd || DigitsEnd - P > AMaxDigits) return -1;
  int64_t V = 0;
  for (size_t I = P; I < DigitsEnd; ++I) V = V * 10 + (AText[I] - '0');
  AEnd = P;
  return V;
}

}  // namespace

bool PDFObjectHeaderAt(std::string_view AText, int32_t& AObjNum, int32_t& AGenNum) {
  size_t P = 0;
  while (P < AText.size() && IsPdfWhite(static_cast<unsigned char>(AText[P]))) ++P;
  // Reads at most AMax digits and fails when another digit follows, so an overlong number is
  // refused rather than split into two.
  auto Number = [&](int64_t& AValue, size_t AMax) {
    const size_t Start = P;
    AValue = 0;
    while (P < AText.size() && IsDigit(static_cast<unsigned char>(AText[P])) && P - Start < AMax)
      AValue = AValue * 10 + (AText[P++] - '0');
    return P > Start && (P >= AText.size() || !IsDigit(static_cast<unsigned char>(AText[P])));
  };
  int64_t O = 0, G = 0;
  if (!Number(O, 10)) return false;
  const size_t B1 = P;
  while (P < AText.size() && IsPdfWhite(static_cast<unsigned char>(AText[P]))) ++P;
  if (P == B1 || !Number(G, 5)) return false;
  const size_t B2 = P;
  while (P < AText.size() && IsPdfWhite(static_cast<unsigned char>(AText[P]))) ++P;
  if (P == B2 || AText.substr(P, 3) != "obj") return false;
  // Ten digits can exceed 32 bits, so the range is checked before the casts. The output parameters
  // are written only on success.
  if (O > kMaxPDFObjectNumber || G > 65535) return false;
  AObjNum = static_cast<int32_t>(O);
  AGenNum = static_cast<int32_t>(G);
  return true;
}

TPDFFileScan PDFScanObjects(TStream& AStream) {
  TPDFFileScan Scan;
  const int64_t Size = StreamSize(AStream);
  constexpr int64_t kWindow = int64_t(1) << 20;
  // The longest header DigitsBefore accepts is 32 blanks, 5 digits, 32 blanks and 10 digits, 79
  // bytes, plus one byte for the check on what precedes it. Raising those limits means raising
  // this value too.
  constexpr int64_t kBack = 96;  // bytes a header may reach back from its "obj"
  int64_t W = 0;
  while (W < Size && Scan.Objects.size() < kMaxScannedObjects) {
    const ByteString Buf = PDFReadClamped(AStream, W, kWindow);
    if (Buf.empty()) break;
    const int64_t L = static_cast<int64_t>(Buf.size());
    const bool Last = W + L >= Size;
    // Each window owns the hits in [Lo, Hi); the next one starts so that its
    // Lo continues at this Hi.
    const int64_t Lo = W == 0 ? 0 : kBack;
    const int64_t Hi = Last ? L : L - kBack;
    const std::string_view V(Buf);
    for (size_t K = V.find("obj", static_cast<size_t>(Lo)); K != std::string_view::npos && static_cast<int64_t>(K) < Hi;
         K = V.find("obj", K + 3)) {
      const int After = K + 3 < V.size() ? static_cast<unsigned char>(V[K + 3]) : (Last ? -1 : 'x');
      if (!IsRegularAfterKeyword(After)) continue;
      size_t P = K;
      // Working backwards, the generation comes first and the object number second. The blank
      // required before "obj" also drops "endobj", where a 'd' stands in its place.
      const int64_t G = DigitsBefore(V, P, 5, true);
      if (G < 0) continue;
      const int64_t O = DigitsBefore(V, P, 10, true);
      if (O < 0 || O > kMaxPDFObjectNumber || G > 65535) continue;
      // The number must not run on from a name or a keyword before it.
      if (P > 0) {
        // Rejects a hit such as "A1 0 obj", where the digits belong to a longer word. A closing
        // delimiter may touch the number, as in ">>12 0 obj".
        const unsigned char C = static_cast<unsigned char>(V[P - 1]);
        if (!(IsPdfWhite(C) || C == '>' || C == ']' || C == ')' || C == '}' || C == '%')) continue;
      }
      // The position is that of the object number's first digit. Objects are listed in file order,
      // so a number defined twice appears twice, the later definition last.
      Scan.Objects.push_back({static_cast<int32_t>(O), static_cast<int32_t>(G), W + static_cast<int64_t>(P)});
      if (Scan.Objects.size() >= kMaxScannedObjects) break;
    }
    for (size_t K = V.find("trailer", static_cast<size_t>(Lo)); K != std::string_view::npos && static_cast<int64_t>(K) < Hi;
         K = V.find("trailer", K + 7))
      if (Scan.Trailers.size() < 4096) Scan.Trailers.push_back(W + static_cast<int64_t>(K));
    if (Last) break;
    // With a full window of 1048576 bytes the next one starts at 1048384, and its Lo falls at
    // 1048480, exactly this window's Hi. No hit is lost or listed twice, and kBack and this step
    // must change together.
    W += L - 2 * kBack;
  }
  return Scan;
}

// ---------------------------------------------------------------------------
// TPDFXRefReader

bool TPDFXRefReader::XRefStreamHeaderComplete(std::string_view Text) {
  // Requires "<<", "/Index", "[", "]" and "stream" in that order. Once "stream" follows the closed
  // array, a larger window could add nothing to the ranges.
  const size_t A = Text.find("<<");
  if (A == std::string_view::npos) return false;
  const size_t B = Text.find("/Index");
  if (B == std::string_view::npos || B < A) return false;
  const size_t C = Text.find('[', B);
  if (C == std::string_view::npos) return false;
  const size_t D = Text.find(']', B);
  if (D == std::string_view::npos || D < C) return false;
  const size_t E = Text.find("stream");
  return E != std::string_view::npos && E > D;
}

int64_t TPDFXRefReader::FindXRefPos() {
  if (!FStream) return 0;
  TStream& S = *FStream;
  const int64_t Size = StreamSize(S);
  if (Size <= 0) return 0;
  int64_t RegionEnd = -1;
  // A file cut inside its last marker ends in "%%E" or "%%EO". That stump is then taken as the end
  // marker; otherwise the search would fall back to an earlier "%%EOF" and so to an older section.
  const int64_t TailStart = std::max<int64_t>(0, Size - 10);
  const ByteString Tail = PDFReadClamped(S, TailStart, 10);
  const size_t CutE = Tail.find("%%E");
  if (CutE != ByteString::npos && Tail.compare(CutE, 5, "%%EOF") != 0) {
    RegionEnd = TailStart + static_cast<int64_t>(Tail.rfind("%%E"));
  } else {
    RegionEnd = PDFFindLastBefore(S, "%%EOF", Size);
    if (RegionEnd < 0) return 0;
  }
  const int64_t SX = PDFFindLastBefore(S, "startxref", RegionEnd);
  if (SX < 0) return 0;
  const int64_t TextStart = SX + 9;
  const ByteString Text = PDFReadClamped(S, TextStart, std::min<int64_t>(RegionEnd - TextStart, 4096));
  // The text between "startxref" and the end marker is taken line by line, and the last line
  // holding just a positive number wins. Anything after '%' is dropped first; 0 means that no
  // position was found.
  int64_t Result = 0;
  size_t I = 0;
  while (I <= Text.size()) {
    size_t J = I;
    while (J < Text.size() && Text[J] != '\r' && Text[J] != '\n' && Text[J] != 0) ++J;
    ByteString Line = Text.substr(I, J - I);
    auto Trim = [](ByteString& L) {
      size_t B = 0, E = L.size();
      while (B < E && static_cast<unsigned char>(L[B]) <= 0x20) ++B;
      while (E > B && static_cast<unsigned char>(L[E - 1]) <= 0x20) --E;
      L = L.substr(B, E - B);
    };
    Trim(Line);
    const size_t Pct = Line.find('%');
    if (Pct != ByteString::npos) Line.resize(Pct);
    Trim(Line);
    // The limit of 18 digits, all checked, keeps std::stoll from throwing.
    if (!Line.empty() && Line.size() <= 18 &&
        std::all_of(Line.begin(), Line.end(), [](char Ch) { return IsDigit(static_cast<unsigned char>(Ch)); })) {
      const int64_t V = std::stoll(Line);
      if (V > 0) Result = V;
    }
    if (J >= Text.size()) break;
    I = J + 1;
  }
  return Result;
}

bool TPDFXRefReader::ReadTable(int64_t P, TSectionResult& R, int64_t& ABudget) {
  TStream& S = *FStream;
  // Entries are reported while they are read, before the trailer is known to be usable. When this
  // method then returns false, the items already passed to FOnXRefItem are not withdrawn.
  const int64_t End = PDFReadXRefTableEntries(S, P, FOnXRefItem, ABudget);
  const int64_t T = PDFFindForward(S, "trailer", End);
  if (T < 0) return false;
  ByteString Buf = PDFReadClamped(S, T, 2048);
  const size_t K = Buf.find("trailer");
  if (K == ByteString::npos) return false;
  // The keyword is removed so that the decoder meets the dictionary first.
  Buf.erase(0, K + 7);
  if (Buf.find("<<") == ByteString::npos || Buf.find(">>") == ByteString::npos) return false;
  TPDFStructure Structure;
  auto* D = AsDictionary(Structure.Decode(Buf));
  if (!D) return false;
  if (FOnXRefTrailer) FOnXRefTrailer(D->Output());
  bool Found = false;
  // A missing or non-numeric link becomes 0, which ReadXRef takes as no link.
  R.XRefStm = DirectInt64(D, "XRefStm", 0, Found);
  R.Prev = DirectInt64(D, "Prev", 0, Found);
  return true;
}

// S is the position just after " obj", where the dictionary starts. As with a table, the items go
// out before the trailer.
bool TPDFXRefReader::ReadStream(int64_t S, TSectionResult& R, int64_t& ABudget) {
  TPDFStructure Structure;
  TPDFXRefStreamSection Section;
  if (!Section.Read(*FStream, S, Structure, FOnXRefItem, ABudget)) return false;
  if (FOnXRefTrailer) FOnXRefTrailer(Section.Dict->Output());
  R.Prev = Section.Prev;
  return true;
}

std::vector<int64_t> PDFSectionsNear(TStream& AStream, int64_t Start) {
  const int64_t Lo = std::max<int64_t>(0, Start - kNearSection);
  const ByteString Near = PDFReadClamped(AStream, Lo, 2 * kNearSection);
  std::vector<int64_t> Candidates;
  // An "xref" preceded by 't' is the tail of "startxref" and marks no section.
  for (size_t K = Near.find("xref"); K != ByteString::npos; K = Near.find("xref", K + 4))
    if (K == 0 || Near[K - 1] != 't') Candidates.push_back(Lo + static_cast<int64_t>(K));
  for (size_t K = Near.find("obj"); K != ByteString::npos; K = Near.find("obj", K + 3)) {
    // Back to the first digit of "N G obj".
    size_t P = K;
    if (DigitsBefore(Near, P, 5, true) < 0 || DigitsBefore(Near, P, 10, true) < 0) continue;
    if (Near.compare(K + 3, 1, "\r") != 0 && Near.compare(K + 3, 1, "\n") != 0 && Near.compare(K + 3, 1, " ") != 0 &&
        Near.compare(K + 3, 2, "<<") != 0)
      continue;
    Candidates.push_back(Lo + static_cast<int64_t>(P));
  }
  // Nearest first: for Start 1000, a candidate at 1004 comes before one at 990. At equal distance
  // the stable sort keeps the order of collection, tables before objects.
  std::stable_sort(Candidates.begin(), Candidates.end(), [Start](int64_t A, int64_t B) {
    return std::llabs(A - Start) < std::llabs(B - Start);
  });
  // Start itself was already tried by ReadSection. The cut to 8 comes after the sort so that the
  // closest candidates are the ones kept.
  Candidates.erase(std::remove(Candidates.begin(), Candidates.end(), Start), Candidates.end());
  if (Candidates.size() > 8) Candidates.resize(8);
  return Candidates;
}

// Tries the given position first, then its neighbours until one can be read. All attempts draw on
// the same budget, and if none succeeds the last failed result is returned.
TPDFXRefReader::TSectionResult TPDFXRefReader::ReadSection(int64_t Start, int64_t& ABudget) {
  TSectionResult R = ReadSectionAt(Start, ABudget);
  if (R.Ok) return R;
  for (const int64_t C : PDFSectionsNear(*FStream, Start)) {
    R = ReadSectionAt(C, ABudget);
    if (R.Ok) return R;
  }
  return R;
}

// FOnXRefRead hears of each attempt: Start when it begins and the negated value when it fails.
TPDFXRefReader::TSectionResult TPDFXRefReader::ReadSectionAt(int64_t Start, int64_t& ABudget) {
  TSectionResult R;
  if (FOnXRefRead) FOnXRefRead(Start);
  // The 40 bytes begin 10 before Start, so a position that is off by a few bytes still finds its
  // keyword without the search for neighbours.
  const int64_t WinStart = std::max<int64_t>(0, Start - 10);
  const ByteString Win = PDFReadClamped(*FStream, WinStart, 40);
  size_t X = Win.find("xref");
  const size_t TX = Win.find("txref");
  const size_t Obj = Win.find(" obj");
  // "txref" one byte earlier shows that this "xref" belongs to "startxref", so it must not be read
  // as a table.
  if (X != ByteString::npos && TX != ByteString::npos && X == TX + 1) X = ByteString::npos;
  // " obj" alone means a cross-reference stream, and "xref" ahead of any " obj" means a table. The
  // 4 added in either case is the keyword's length. If " obj" comes before "xref", neither is read
  // and the attempt fails.
  if (X == ByteString::npos && Obj != ByteString::npos)
    R.Ok = ReadStream(WinStart + static_cast<int64_t>(Obj) + 4, R, ABudget);
  else if (X != ByteString::npos && (Obj == ByteString::npos || Obj > X))
    R.Ok = ReadTable(WinStart + static_cast<int64_t>(X) + 4, R, ABudget);
  if (!R.Ok && FOnXRefRead) FOnXRefRead(-Start);
  return R;
}

// Follows the chain from the newest section to older ones, so entries of a newer section are
// reported before those it replaces. False means that a section of the main chain could not be
// read, though earlier ones have been reported by then.
bool TPDFXRefReader::ReadXRef(int64_t Start) {
  if (!FStream) return false;
  std::unordered_set<int64_t> Visited;
  // One budget serves the whole chain, so many sections together cannot report more entries than a
  // single one may.
  int64_t Budget = kEntryBudget;
  int64_t Cur = Start;
  // A position already in Visited ends the loop, which stops Prev links that form a circle.
  while (Visited.size() < kMaxSections && Visited.insert(Cur).second) {
    const TSectionResult R = ReadSection(Cur, Budget);
    if (!R.Ok) return false;
    // A hybrid table's stream section (and whatever it links to); its
    // outcome does not count.
    int64_t Side = R.XRefStm;
    // The side chain is read before R.Prev, so its entries rank after the table's own and before
    // those of older sections. It shares Visited with the main chain, so neither reads a position
    // that the other has recorded.
    while (Side > 0 && Visited.size() < kMaxSections && Visited.insert(Side).second) {
      const TSectionResult SR = ReadSection(Side, Budget);
      if (!SR.Ok) break;
      Side = SR.Prev;
    }
    if (R.Prev <= 0) return true;
    Cur = R.Prev;
  }
  return true;  // the chain returned to a section already read: it ends here
}

}  // namespace zembra
