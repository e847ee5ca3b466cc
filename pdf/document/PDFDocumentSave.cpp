// TPDFDocument: writing the document as one complete file with one classic
// cross-reference table, and compressing page content before saving.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"

namespace zembra {

namespace {

// A buffered write-only stream in front of another stream: a save writes
// many small pieces.
class TBufferedWriteStream final : public TStream {
 public:
  explicit TBufferedWriteStream(TStream& ATarget) : FTarget(ATarget) { FBuf.reserve(kBufSize); }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    if (ACount <= 0) return 0;
    // The buffer never grows beyond its size: a piece that does not fit
    // goes after what is buffered, a large one straight to the target.
    if (FBuf.size() + static_cast<size_t>(ACount) > kBufSize) Flush();
    if (static_cast<size_t>(ACount) >= kBufSize)
      FTarget.WriteBuffer(ABuffer, ACount);
    else
      FBuf.append(static_cast<const char*>(ABuffer), static_cast<size_t>(ACount));
    FPos += ACount;
    return ACount;
  }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    if (AOffset == 0 && AOrigin != TSeekOrigin::soBeginning) return FPos;
    if (AOrigin == TSeekOrigin::soBeginning && AOffset == FPos) return FPos;
    return -1;
  }
  int64_t GetSize() override { return FPos; }
  void SetSize(int64_t) override { throw EStreamError("Stream size cannot change"); }
  // Writes everything buffered; raises EWriteError when the target takes less.
  void Flush() {
    FTarget.WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
    FBuf.clear();
  }

 private:
  static constexpr size_t kBufSize = 1 << 20;
  TStream& FTarget;
  ByteString FBuf;
  int64_t FPos = 0;
};

constexpr int64_t kMaxTableOffset = 9999999999;

// What follows a stream's data up to the end of its object.

// The scratch structure of a save is emptied once it holds this much.
constexpr size_t kScratchBytes = 1u << 20;
constexpr int32_t kScratchObjects = 5000;

// V in at least Width digits, zeros in front, appended to Out.
void AppendPadded(ByteString& Out, int64_t V, int Width) {
  char B[32];
  if (V < 0) {
    std::snprintf(B, sizeof B, "%0*lld", Width, static_cast<long long>(V));
    Out += B;
    return;
  }
  const auto R = std::to_chars(B, B + sizeof B, V);
  const auto N = static_cast<int>(R.ptr - B);
  if (N < Width) Out.append(static_cast<size_t>(Width - N), '0');
  Out.append(B, R.ptr);
}

}  // namespace

bool TPDFDocument::SaveToStream(TStream& Stream) {
  const int32_t Selected = HookSelectedPage();
  XRefTable.clear();
  bool Ok = true;
  try {
    Stream.WriteString("%PDF-" + FVersion + "\n");
    Stream.WriteString("%\xE2\xE3\xCF\xD3\n");
    std::unordered_set<int32_t> ObjStreams;
    int32_t N = 0;
    for (const auto& IO : FIndObjList) {
      if (IO->FObjStrNum > 0 && IO->FCompact) ObjStreams.insert(IO->FObjStrNum);
      N = std::max(N, IO->FObjNum);
    }
    XRefTable.assign(static_cast<size_t>(N) + 1, TPDFXRefEntry{});
    for (int32_t I = 0; I <= N; ++I) XRefTable[static_cast<size_t>(I)].ObjNum = I;
    XRefTable[0].GenNum = 65535;
    const bool Enc = Encrypted() == peEncrypted;
    // Objects nobody has parsed yet are parsed into a scratch structure,
    // written and dropped again: nothing can have changed them, and keeping
    // every value of a large file in memory only to write it is wasteful.
    // The document itself is left as it was (those objects stay unparsed).
    TPDFStructure Scratch;
    auto ResetScratch = [&] {
      Scratch.Clear();
      Scratch.OldFormat = FStructure->OldFormat;
      Scratch.PDFPrecision = FStructure->PDFPrecision;
      Scratch.PDFPrecNum = FStructure->PDFPrecNum;
      Scratch.FOnIndObjLookup = FStructure->FOnIndObjLookup;
    };
    ResetScratch();
    size_t ScratchBytes = 0;
    const TSourceScan Scan(*this);
    int64_t Pos = Stream.GetPosition();
    for (const auto& Item : FIndObjList) {
      TPDFIndObj& IO = *Item;
      if (ObjStreams.count(IO.FObjNum)) continue;
      // Emptied between objects, once nothing written refers to its values.
      if (ScratchBytes > kScratchBytes || Scratch.ObjectCount() > kScratchObjects) {
        ResetScratch();
        ScratchBytes = 0;
      }
      ByteString Text;
      // A stream parsed into the scratch structure is written in pieces: Text,
      // then its data straight from the stream, then StreamTail.
      std::string_view StreamData;
      bool StreamPieces = false;
      // A spilled stream's data is copied from the spill file after Text.
      bool SpilledData = false;
      const bool IsEncryptDict = FEncryption.DictionaryObjNum > 0 && IO.FObjNum == FEncryption.DictionaryObjNum;
      if (!IO.FDecoded) {
        // The same steps as below, on a value of the scratch structure.
        TPDFObject* V = IO.ParseValue(&Scratch, true);
        if (Enc) {
          bool Plain = IO.FDecrypted || IO.FCompact;
          if (!Plain && CanDecrypt()) {
            if (!IsEncryptDict) {
              const ByteString Key = GetObjectKey(IO.FObjNum, IO.FGenNum);
              if (!Key.empty()) DecryptObject(Key, V);
            }
            Plain = true;
          }
          if (Plain && !IsEncryptDict) {
            const ByteString Key = GetObjectKey(IO.FObjNum, IO.FGenNum);
            if (!Key.empty()) EncryptObject(Key, V);
          }
        }
        if (auto* Stm = AsStream(V)) {
          Text = TPDFIndObj::StreamHeadText(IO.FObjNum, IO.FGenNum, *Stm);
          StreamData = Stm->FStream;
          StreamPieces = true;
        } else {
          Text = TPDFIndObj::OutputText(IO.FObjNum, IO.FGenNum, V);
        }
        ScratchBytes += Text.size() + StreamData.size();
      } else if (Enc) {
        const bool WasSpilled = IO.Spilled();
        IO.Obj();
        if (IsEncryptDict) {
          Text = IO.Output();
        } else {
          IO.Encrypt();
          Text = IO.Output();
          IO.Decrypt();
        }
        if (WasSpilled) SpillObject(IO);
      } else if (IO.Spilled()) {
        Text = SpilledHead(IO);
        SpilledData = true;
      } else {
        Text = IO.Output();
      }
      if (Text.empty()) continue;
      if (!SpilledData && !StreamPieces && Text.back() != '\n' && Text.back() != '\r') Text += '\n';
      TPDFXRefEntry& E = XRefTable[static_cast<size_t>(IO.FObjNum)];
      // A number met twice keeps its first written copy in the table.
      if (E.InUse) continue;
      // A table entry has ten digits for the offset: a file that grows past
      // them cannot be written correctly, so it is not written at all.
      if (Pos > kMaxTableOffset) throw EWriteError("File too large for a cross-reference table");
      E.InUse = true;
      E.ObjPos = Pos;
      E.GenNum = std::max(0, IO.FGenNum);
      Stream.WriteString(Text);
      Pos += static_cast<int64_t>(Text.size());
      if (StreamPieces) {
        Stream.WriteString(StreamData);
        Stream.WriteString(TPDFIndObj::StreamTail);
        Pos += static_cast<int64_t>(StreamData.size() + TPDFIndObj::StreamTail.size());
      }
      if (SpilledData) Pos += WriteSpilledTail(IO, Stream);
    }
    const int64_t XRefOffset = Pos;
    ByteString X = "xref\n0 " + std::to_string(N + 1) + "\n";
    X.reserve(X.size() + static_cast<size_t>(N + 1) * 20);
    for (int32_t I = 0; I <= N; ++I) {
      const TPDFXRefEntry& E = XRefTable[static_cast<size_t>(I)];
      AppendPadded(X, E.InUse ? E.ObjPos : 0, 10);
      X += ' ';
      AppendPadded(X, I == 0 ? 65535 : (E.InUse ? E.GenNum : 0), 5);
      X += E.InUse ? " n \n" : " f \n";
      if (X.size() > (1 << 20)) {
        Stream.WriteString(X);
        X.clear();
      }
    }
    Stream.WriteString(X);
    FTrailer->DeleteEntryByKeyName("XRefStm");
    // /Size always matches the table written.
    FTrailer->Add("Size", FStructure->NewNumeric(N + 1));
    ByteString T = "trailer\n" + FTrailer->Output();
    if (T.back() != '\n') T += '\n';
    Stream.WriteString(T);
    Stream.WriteString("startxref\n" + std::to_string(XRefOffset) + "\n%%EOF\n");
  } catch (...) {
    Ok = false;
  }
  try {
    SourceFileSize = static_cast<uint32_t>(std::clamp<int64_t>(Stream.GetSize(), 0, UINT32_MAX));
  } catch (...) {
  }
  if (Selected > 0) HookSelectPage(Selected);
  return Ok;
}

bool TPDFDocument::SaveToFile(const WideString& FileName) {
  const std::string Target = WideToFileSystemName(FileName);
  if (Target.empty()) return false;
  struct stat St {};
  if (::stat(Target.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) return false;
  // The file is written beside the target and replaces it only when every
  // byte is on the disk; the target keeps its permissions when it exists.
  try {
    TSmartPDFSafeFile Out(FileName, false);
    bool Ok = false;
    {
      TBufferedWriteStream Buffered(Out);
      Ok = SaveToStream(Buffered);
      if (Ok) Buffered.Flush();
    }
    return Ok && Out.Commit();
  } catch (...) {
    return false;
  }
}

ByteString TPDFDocument::SaveToString() {
  TMemoryStream MS;
  if (!SaveToStream(MS)) return {};
  return MS.DataString();
}

bool TPDFDocument::Compress() {
  const int32_t Count = PageCount();
  for (int32_t P = 1; P <= Count; ++P) {
    CompressPage(P);
    if (FOnProgress) FOnProgress(this, P * 100 / Count);
  }
  return true;
}

void TPDFDocument::CompressPage(int32_t PageNumber) {
  HookSelectPage(PageNumber);
  HookCompressPageContent(PageNumber);
}

}  // namespace zembra
