// Direct-access writer. See SmartPDFWriter.h.
#include "pdf/core/SmartPDFWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraRandom.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// A negative value becomes 0, because a minus sign has no place in the fixed-width fields of a
// cross-reference table.
ByteString Digits(int64_t AValue, int AWidth) { return IntToZeroPaddedStr(std::max<int64_t>(0, AValue), AWidth); }

// Highest byte first, as cross-reference streams store numbers: 0x0102 at width 3 gives 00 01 02.
// Bits above the width are dropped, so callers choose a width that fits.
void PutBigEndian(ByteString& AOut, uint64_t AValue, int AWidth) {
  for (int I = AWidth - 1; I >= 0; --I) AOut += static_cast<char>((AValue >> (8 * I)) & 0xFF);
}

// Lowest byte first: the byte order of the state that Serialize saves and GetLE reads back.
void PutLE(ByteString& AOut, uint64_t AValue, int AWidth) {
  for (int I = 0; I < AWidth; ++I) AOut += static_cast<char>((AValue >> (8 * I)) & 0xFF);
}

// Rebuilds the value from its highest byte down. The caller must have checked that AAt + AWidth
// bytes are there. The cast to unsigned char keeps a byte such as 0xFF from being sign-extended
// over the bits already collected.
uint64_t GetLE(const ByteString& AIn, size_t AAt, int AWidth) {
  uint64_t V = 0;
  for (int I = AWidth - 1; I >= 0; --I) V = (V << 8) | static_cast<unsigned char>(AIn[AAt + static_cast<size_t>(I)]);
  return V;
}

// The free numbers of 0 .. AMax (0 always among them), ascending.
std::vector<int32_t> FreeNumbers(const std::vector<bool>& ARecorded, int32_t AMax) {
  // ARecorded must hold AMax + 1 flags, as it is indexed by object number. With 1, 3 and 5
  // recorded and AMax 5, the result is 0, 2, 4.
  std::vector<int32_t> Free{0};
  for (int32_t V = 1; V <= AMax; ++V)
    if (!ARecorded[static_cast<size_t>(V)]) Free.push_back(V);
  return Free;
}

}  // namespace

TSmartPDFWriter::TSmartPDFWriter(TStream* OutputStream) : FStream(OutputStream) {}

void TSmartPDFWriter::Write(const ByteString& AText) { FStream->WriteString(AText); }

// The second line is a comment of four bytes above 127, which marks the file as binary for
// programs that would otherwise treat it as text.
void TSmartPDFWriter::New(const ByteString& Version) { Write("%PDF-" + Version + "\n%\xE2\xE3\xCF\xD3\n"); }

// Must come before adding objects to a stream that already has content: AddObject records the
// current stream position as the object's offset.
void TSmartPDFWriter::Append() { FStream->Seek(0, TSeekOrigin::soEnd); }

void TSmartPDFWriter::AddObject(int32_t ObjNum, int32_t GenNum, const ByteString& ObjectData) {
  // Taken before anything is written, so it points at the object number, which is where a
  // cross-reference entry has to lead.
  const int64_t Pos = FStream->GetPosition();
  ObjectPos.push_back(Pos);
  ObjectNum.Add(ObjNum);
  ObjectGen.Add(GenNum);
  ByteString Text = IntToStrA(ObjNum) + " " + IntToStrA(GenNum) + " obj\n";
  Text += ObjectData;
  // Puts "endobj" on a line of its own without doubling a line break the data already ends with.
  if (ObjectData.empty() || ObjectData.back() != '\n') Text += '\n';
  Text += "endobj\n";
  Write(Text);
  // The length covers the whole object from its number to the line break after "endobj". It is
  // capped at the largest 32-bit value instead of wrapping to a negative one.
  ObjectLength.Add(static_cast<int32_t>(std::min<size_t>(Text.size(), 0x7FFFFFFF)));
}

// Objects other than streams become text and go through the overload above. A stream is recorded
// here and its data written straight from its own buffer, so a large stream is not copied into a
// joined string first.
void TSmartPDFWriter::AddObject(int32_t ObjNum, int32_t GenNum, const TPDFObject& Obj) {
  auto* Stream = AsStream(&Obj);
  if (!Stream) {
    AddObject(ObjNum, GenNum, FCompact ? Obj.OutputCompact() : Obj.Output());
    return;
  }
  const int64_t Pos = FStream->GetPosition();
  ObjectPos.push_back(Pos);
  ObjectNum.Add(ObjNum);
  ObjectGen.Add(GenNum);
  // What TPDFStream::OutputTo (or OutputCompactTo) and AddObject make, in
  // three writes.
  ByteString Text = IntToStrA(ObjNum) + " " + IntToStrA(GenNum) + " obj\n";
  if (FCompact) {
    if (Stream->Dictionary())
      Stream->Dictionary()->OutputCompactTo(Text);
    else
      Text += "<<>>";
    Text += '\n';
  } else if (Stream->Dictionary()) {
    Stream->Dictionary()->OutputTo(Text);
  } else {
    Text += "<<\n>>\n";
  }
  Text += "stream\n";
  static constexpr std::string_view kClose = "\nendstream\nendobj\n";
  Write(Text);
  FStream->WriteString(Stream->FStream);
  FStream->WriteString(kClose);
  const size_t Total = Text.size() + Stream->FStream.size() + kClose.size();
  ObjectLength.Add(static_cast<int32_t>(std::min<size_t>(Total, 0x7FFFFFFF)));
}

// Pairs each object number with the index of its record, sorted by number. If a number was added
// twice the earlier record wins, and numbers below 1 are left out because 0 is reserved for the
// head of the free list.
std::vector<std::pair<int32_t, size_t>> TSmartPDFWriter::FirstRecords() const {
  std::vector<std::pair<int32_t, size_t>> Result;
  std::unordered_map<int32_t, size_t> Seen;
  for (int32_t I = 0; I < ObjectNum.Count(); ++I) {
    const int32_t N = ObjectNum[I];
    if (N > 0 && Seen.emplace(N, static_cast<size_t>(I)).second) Result.emplace_back(N, static_cast<size_t>(I));
  }
  std::sort(Result.begin(), Result.end());
  return Result;
}

// Groups sorted, distinct numbers into (first, count) subsections. Records 1, 2, 5, 6, 9 give (0,
// 3), (5, 2), (9, 1). The first run counts object 0 though it has no record, so even an empty list
// gives (0, 1).
std::vector<std::pair<int32_t, int32_t>> TSmartPDFWriter::Runs(
    const std::vector<std::pair<int32_t, size_t>>& ARecords) {
  std::vector<std::pair<int32_t, int32_t>> Result;
  size_t I = 0;
  // The first run starts at 0 and takes the unbroken run 1, 2, 3 ...
  int32_t Count = 1;
  while (I < ARecords.size() && ARecords[I].first == Count) {
    ++Count;
    ++I;
  }
  Result.emplace_back(0, Count);
  while (I < ARecords.size()) {
    const int32_t First = ARecords[I].first;
    int32_t N = 0;
    while (I < ARecords.size() && ARecords[I].first == First + N) {
      ++N;
      ++I;
    }
    Result.emplace_back(First, N);
  }
  return Result;
}

// Writes a classic table, the trailer and the end of the file. Offset is added to each written
// position, so with Offset 1000 an object at 200 is listed at 1200; the stored positions stay as
// they are. AddFree lists every number from 0 to the highest, otherwise only object 0 and the
// recorded numbers appear.
void TSmartPDFWriter::AddTrailer(TPDFDictionary* TrailerDict, int64_t Offset, bool AddFree) {
  // Holds because the whole text goes out in one Write that begins with "xref"; nothing may be
  // written to the stream in between.
  const int64_t StartXRef = FStream->GetPosition() + Offset;
  const auto Records = FirstRecords();
  const int32_t Max = Records.empty() ? 0 : Records.back().first;
  std::unordered_map<int32_t, size_t> RecordOf(Records.begin(), Records.end());
  // Only for recorded numbers: an unknown one would be inserted into the map and silently show the
  // first record's data. Each entry is exactly 20 bytes, 10 digits, a space, 5 digits and four
  // closing characters, since readers find entries by multiplying.
  auto InUse = [&](int32_t V) {
    const size_t R = RecordOf[V];
    return Digits(ObjectPos[R] + Offset, 10) + " " + Digits(std::min(ObjectGen[static_cast<int32_t>(R)], 65535), 5) +
           " n \n";
  };
  ByteString Out = "xref\n";
  if (AddFree) {
    std::vector<bool> Recorded(static_cast<size_t>(Max) + 1, false);
    for (const auto& R : Records) Recorded[static_cast<size_t>(R.first)] = true;
    const std::vector<int32_t> Free = FreeNumbers(Recorded, Max);
    std::unordered_map<int32_t, int32_t> NextFree;
    // Links each free number to the next and the last back to 0. With 0, 2 and 4 free, 0 points to
    // 2, 2 to 4, and 4 to 0.
    for (size_t K = 0; K < Free.size(); ++K) NextFree[Free[K]] = K + 1 < Free.size() ? Free[K + 1] : 0;
    Out += "0 " + IntToStrA(int64_t(Max) + 1) + "\n";
    for (int32_t V = 0; V <= Max; ++V) {
      if (V > 0 && Recorded[static_cast<size_t>(V)])
        Out += InUse(V);
      else
        Out += Digits(NextFree[V], 10) + (V == 0 ? " 65535 f \n" : " 00001 f \n");
    }
    // Size is one more than the highest number and has to be set before the dictionary is output
    // below. Without AddFree the trailer keeps the Size its caller gave it.
    if (TrailerDict && TrailerDict->FOwner) {
      TrailerDict->PurgeKey("Size");
      TrailerDict->Add("Size", TrailerDict->FOwner->NewNumeric(double(Max) + 1));
    }
  } else {
    for (const auto& [First, Count] : Runs(Records)) {
      Out += IntToStrA(First) + " " + IntToStrA(Count) + "\n";
      for (int32_t V = First; V < First + Count; ++V) Out += V == 0 ? ByteString("0000000000 65535 f \n") : InUse(V);
    }
  }
  Out += "trailer\n";
  if (TrailerDict) {
    const ByteString Dict = FCompact ? TrailerDict->OutputCompact() : TrailerDict->Output();
    Out += Dict;
    if (Dict.empty() || Dict.back() != '\n') Out += '\n';
  }
  Out += "startxref\n" + IntToStrA(StartXRef) + "\n%%EOF\n";
  Write(Out);
}

// Writes the cross-reference data as a stream object whose dictionary is the trailer itself, which
// is changed on the way. Without a trailer or its owning structure nothing is written, since the
// new entries have to be created in that structure.
void TSmartPDFWriter::AddXRefStream(TPDFDictionary* TrailerDict, int64_t Offset, bool AddFree) {
  if (!TrailerDict || !TrailerDict->FOwner) return;
  TPDFStructure& S = *TrailerDict->FOwner;
  const int64_t Here = FStream->GetPosition();
  const int64_t StartXRef = Here + Offset;
  auto Records = FirstRecords();
  const int32_t MaxRecorded = Records.empty() ? 0 : Records.back().first;
  // The stream's own number: Size, but never one of the numbers written.
  int32_t Own = 1;
  // With Size 12 and 15 as the highest recorded number, the stream becomes object 16 and Size 17;
  // with Size 20 it becomes object 20 and Size 21.
  if (auto* Size = AsNumeric(TrailerDict->EntryFor("Size")))
    Own = std::max(1, Size->AsInteger());
  Own = std::max(Own, MaxRecorded + 1);
  TrailerDict->PurgeKey("Size");
  TrailerDict->Add("Size", S.NewNumeric(double(Own) + 1));

  std::unordered_map<int32_t, int64_t> PosOf;
  std::unordered_map<int32_t, int32_t> GenOf;
  int64_t MaxPos = StartXRef;
  for (const auto& [N, R] : Records) {
    PosOf[N] = ObjectPos[R] + Offset;
    GenOf[N] = ObjectGen[static_cast<int32_t>(R)];
    MaxPos = std::max(MaxPos, ObjectPos[R] + Offset);
  }
  // The stream lists itself, so its position is entered before it is written. That is correct only
  // because AddObject below is the next write to the output.
  PosOf[Own] = StartXRef;
  GenOf[Own] = 0;
  // The record index 0 is a filler: from here on only the numbers in Records are used, and
  // positions come from PosOf. Own is above every recorded number, so the list stays sorted as
  // Runs needs.
  Records.emplace_back(Own, 0);
  // Offsets take 3 bytes while they fit, so small files keep the usual widths.
  int W1 = 3;
  while (W1 < 8 && (MaxPos >> (8 * W1)) != 0) ++W1;

  ByteString Data;
  auto PutInUse = [&](int32_t V) {
    // Type 1 marks an object in use. The three fields must have the widths given in W below: 1, W1
    // and 2 bytes.
    Data += '\x01';
    PutBigEndian(Data, static_cast<uint64_t>(std::max<int64_t>(0, PosOf[V])), W1);
    PutBigEndian(Data, static_cast<uint64_t>(std::clamp(GenOf[V], 0, 65535)), 2);
  };
  TPDFArray* Index = S.NewArray();
  if (AddFree) {
    std::vector<bool> Recorded(static_cast<size_t>(Own) + 1, false);
    for (const auto& R : Records) Recorded[static_cast<size_t>(R.first)] = true;
    const std::vector<int32_t> Free = FreeNumbers(Recorded, Own);
    std::unordered_map<int32_t, int32_t> NextFree;
    for (size_t K = 0; K < Free.size(); ++K) NextFree[Free[K]] = K + 1 < Free.size() ? Free[K + 1] : 0;
    for (int32_t V = 0; V <= Own; ++V) {
      if (V > 0 && Recorded[static_cast<size_t>(V)]) {
        PutInUse(V);
      } else {
        // Type 0 marks a free number; the second field is then the next free number instead of an
        // offset.
        Data += '\x00';
        PutBigEndian(Data, static_cast<uint64_t>(NextFree[V]), W1);
        PutBigEndian(Data, V == 0 ? 65535u : 1u, 2);
      }
    }
    Index->Add(S.NewNumeric(0));
    Index->Add(S.NewNumeric(double(Own) + 1));
  } else {
    for (auto [First, Count] : Runs(Records)) {
      // Runs counts object 0, but only objects in use are listed here, so the first run loses it:
      // (0, 3) becomes (1, 2), and (0, 1) becomes empty and is skipped.
      if (First == 0) {
        First = 1;
        --Count;
      }
      if (Count <= 0) continue;
      // Rows are added in the same order as the Index pairs, which is all that tells a reader
      // which number a row belongs to.
      for (int32_t V = First; V < First + Count; ++V) PutInUse(V);
      Index->Add(S.NewNumeric(First));
      Index->Add(S.NewNumeric(Count));
    }
  }
  // The data is written unencoded, so a filter left over from an earlier cross-reference stream
  // would make it unreadable.
  TrailerDict->PurgeKey("Filter");
  TrailerDict->PurgeKey("DecodeParms");
  TrailerDict->PurgeKey("Type");
  TrailerDict->Add("Type", S.NewName("XRef"));
  TrailerDict->PurgeKey("Index");
  TrailerDict->Add("Index", Index);
  TrailerDict->PurgeKey("W");
  TrailerDict->Add("W", S.NewIntArray({1, W1, 2}));
  TrailerDict->PurgeKey("Length");
  TrailerDict->Add("Length", S.NewNumeric(static_cast<double>(Data.size())));
  const ByteString Text = TrailerDict->Output() + "stream\n" + Data + "\nendstream";
  AddObject(Own, 0, Text);
  Write("startxref\n" + IntToStrA(StartXRef) + "\n%%EOF\n");
}

// Gives the position without any Offset, and 0 for a number that was not recorded.
int64_t TSmartPDFWriter::GetObjectPosition(int32_t ObjectNumber) const {
  const int32_t I = ObjectNum.IndexOf(ObjectNumber);
  return I < 0 ? 0 : ObjectPos[static_cast<size_t>(I)];
}

int32_t TSmartPDFWriter::GetObjectLength(int32_t ObjectNumber) const {
  const int32_t I = ObjectNum.IndexOf(ObjectNumber);
  return I < 0 ? 0 : ObjectLength[I];
}

// Layout: 8 bytes of output position, 4 bytes of count, then 16 bytes per record for position (8),
// number (4) and generation (4). Unserialize depends on exactly these sizes.
void TSmartPDFWriter::Serialize(TStream& StoreStream) const {
  ByteString Out;
  PutLE(Out, static_cast<uint64_t>(FStream->GetPosition()), 8);
  PutLE(Out, static_cast<uint32_t>(ObjectNum.Count()), 4);
  for (int32_t I = 0; I < ObjectNum.Count(); ++I) {
    PutLE(Out, static_cast<uint64_t>(ObjectPos[static_cast<size_t>(I)]), 8);
    PutLE(Out, static_cast<uint32_t>(ObjectNum[I]), 4);
    PutLE(Out, static_cast<uint32_t>(ObjectGen[I]), 4);
  }
  StoreStream.WriteString(Out);
}

void TSmartPDFWriter::Unserialize(TStream& StoreStream) {
  const ByteString Head = StoreStream.ReadString(12);
  // A short header leaves the writer unchanged; a record cut off later ends the loop, keeping
  // those read whole.
  if (Head.size() < 12) return;
  const int64_t OutPos = static_cast<int64_t>(GetLE(Head, 0, 8));
  const uint32_t Count = static_cast<uint32_t>(GetLE(Head, 8, 4));
  ObjectPos.clear();
  ObjectNum.Clear();
  ObjectGen.Clear();
  ObjectLength.Clear();
  for (uint32_t I = 0; I < Count; ++I) {
    const ByteString Rec = StoreStream.ReadString(16);
    if (Rec.size() < 16) break;
    ObjectPos.push_back(static_cast<int64_t>(GetLE(Rec, 0, 8)));
    ObjectNum.Add(static_cast<int32_t>(static_cast<uint32_t>(GetLE(Rec, 8, 4))));
    ObjectGen.Add(static_cast<int32_t>(static_cast<uint32_t>(GetLE(Rec, 12, 4))));
  }
  // The next object continues where the saved writer had stopped.
  FStream->Seek(OutPos, TSeekOrigin::soBeginning);
}

// ---------------------------------------------------------------------------
// TSmartPDFSafeFile

namespace {

// A name "utmpwpdf-XXXXXX.tmp" in AFolder that is free right now.
std::string FreeTemporaryName(const std::string& AFolder, const char* ASuffix = ".tmp") {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint8_t R[6];
  SecureRandomBytes(R, sizeof R);
  std::string Name = AFolder + "/" + kSafeFilePrefix;
  // sizeof counts the closing zero byte, hence the minus 1: indexes run from 0 to 61, and a byte
  // of 255 picks index 7, "h".
  for (uint8_t B : R) Name += kChars[B % (sizeof kChars - 1)];
  return Name + ASuffix;
}

// The process's umask, read without changing it: setting it to read it
// would give files that other threads create meanwhile the wrong mode.
mode_t CurrentUmask() {
  if (FILE* F = std::fopen("/proc/self/status", "re")) {
    char Line[256];
    unsigned Mask = 0;
    bool Found = false;
    while (!Found && std::fgets(Line, sizeof Line, F)) Found = std::sscanf(Line, "Umask: %o", &Mask) == 1;
    std::fclose(F);
    if (Found) return static_cast<mode_t>(Mask & 0777);
  }
  // Fallback without a readable status file. The lock keeps two threads in here from reading each
  // other's temporary 022 as the real mask.
  static std::mutex Lock;
  std::lock_guard<std::mutex> Guard(Lock);
  const mode_t Mask = umask(022);
  umask(Mask);
  return Mask;
}

}  // namespace

TSmartPDFSafeFile::TSmartPDFSafeFile(const WideString& ATarget, bool ACopyExisting)
    : FTarget(WideToFileSystemName(ATarget)) {
  if (FTarget.empty()) throw EFCreateError("Error");
  struct stat Existing {};
  const bool Exists = ::stat(FTarget.c_str(), &Existing) == 0;
  if (Exists && S_ISREG(Existing.st_mode) && Existing.st_nlink == 0) {
    // An unnamed file, reached through its descriptor: its owner names it
    // once it is complete, so it is written in place.
    FMode = mmInPlace;
    do FHandle = ::open(FTarget.c_str(), O_RDWR | O_CLOEXEC | (ACopyExisting ? 0 : O_TRUNC));
    while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) throw EFCreateError("Error");
    if (ACopyExisting) Seek(0, TSeekOrigin::soEnd);
    return;
  }
  // The temporary must share the target's folder, as a rename cannot cross file systems. "a.pdf"
  // gives ".", "/a.pdf" gives "/", and "/tmp/a.pdf" gives "/tmp".
  const size_t Slash = FTarget.rfind('/');
  FFolder = Slash == std::string::npos ? std::string(".") : Slash == 0 ? std::string("/") : FTarget.substr(0, Slash);
  // A file without a name leaves nothing behind when the process dies; where
  // the file system cannot make one, a named file in the target's folder.
#ifdef O_TMPFILE
  do FHandle = ::open(FFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  while (FHandle < 0 && errno == EINTR);
  if (FHandle >= 0) FMode = mmUnnamed;
#endif
  if (FHandle < 0) {
    std::string Pattern = FFolder + "/" + kSafeFilePrefix + "XXXXXX.tmp";
    std::vector<char> Buf(Pattern.begin(), Pattern.end());
    Buf.push_back('\0');
    // The 4 is the length of ".tmp", which has to stay behind the random part. The call writes the
    // chosen name into Buf, which is why a writable, zero-terminated copy is needed.
    FHandle = mkostemps(Buf.data(), 4, O_CLOEXEC);
    if (FHandle < 0) throw EFCreateError("Error");
    FTempName = Buf.data();
    FMode = mmNamed;
  }
  // Held while the file is ours: a clean-up of stale temporaries leaves a
  // locked one alone.
  ::flock(FHandle, LOCK_EX | LOCK_NB);
  // The temporary starts out private to its owner. It takes over the replaced file's permissions,
  // or gets those of an ordinary new file: with umask 022, mode 0644.
  if (Exists) {
    ::fchmod(FHandle, Existing.st_mode & 07777);
  } else {
    ::fchmod(FHandle, 0666 & ~CurrentUmask());
  }
  if (ACopyExisting) {
    const int In = ::open(FTarget.c_str(), O_RDONLY | O_CLOEXEC);
    // A target that cannot be opened, such as one that does not exist yet, simply leaves the copy
    // empty.
    if (In >= 0) {
      char Chunk[65536];
      bool Ok = true;
      while (true) {
        const ssize_t N = ::read(In, Chunk, sizeof Chunk);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) Ok = false;
        if (N <= 0) break;
        if (Write(Chunk, N) != N) {
          Ok = false;
          break;
        }
      }
      ::close(In);
      if (!Ok) {
        // The destructor does not run when a constructor throws, so the handle and any named
        // temporary have to be released here.
        Discard();
        throw EFCreateError("Error");
      }
    }
  }
}

TSmartPDFSafeFile::~TSmartPDFSafeFile() { Discard(); }

// Closing is enough to remove an unnamed file; a named one is unlinked unless it was committed.
// Handle and name are reset, so a second call, such as the destructor's after a failed Commit,
// finds nothing to do.
void TSmartPDFSafeFile::Discard() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FCommitted && !FTempName.empty()) ::unlink(FTempName.c_str());
  FTempName.clear();
}

// May return fewer bytes than asked. Both the end of the file and an error give 0.
int64_t TSmartPDFSafeFile::Read(void* ABuffer, int64_t ACount) {
  if (FHandle < 0 || ACount <= 0) return 0;
  ssize_t N;
  do N = ::read(FHandle, ABuffer, static_cast<size_t>(ACount));
  while (N < 0 && errno == EINTR);
  return N < 0 ? 0 : N;
}

// Repeats until all bytes are out, since one system call may take only part of them. A failure
// sets FFailed for good, which makes Commit refuse the file.
int64_t TSmartPDFSafeFile::Write(const void* ABuffer, int64_t ACount) {
  if (FHandle < 0 || ACount <= 0) return 0;
  int64_t Done = 0;
  while (Done < ACount) {
    const ssize_t N = ::write(FHandle, static_cast<const char*>(ABuffer) + Done, static_cast<size_t>(ACount - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      FFailed = true;
      break;
    }
    Done += N;
  }
  return Done;
}

int64_t TSmartPDFSafeFile::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  if (FHandle < 0) return -1;
  const int Whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                                                                      : SEEK_END;
  return ::lseek(FHandle, AOffset, Whence);
}

int64_t TSmartPDFSafeFile::GetSize() {
  struct stat St {};
  if (FHandle < 0 || fstat(FHandle, &St) != 0) return 0;
  return St.st_size;
}

// Also moves the position to the new end, which ftruncate alone would not do.
void TSmartPDFSafeFile::SetSize(int64_t ANewSize) {
  if (FHandle < 0 || ::ftruncate(FHandle, ANewSize) != 0) throw EStreamError("Error");
  Seek(ANewSize, TSeekOrigin::soBeginning);
}

// Flushes the data to disk, gives an unnamed file a name, closes it and renames it over the
// target. Flushing comes first so that the target's name does not lead to unsaved content. On
// failure the temporary is removed and the result is false.
bool TSmartPDFSafeFile::Commit() {
  // Once closed, a repeated call reports the earlier outcome: true after a successful commit,
  // false after Discard.
  if (FHandle < 0 || FCommitted) return FCommitted;
  // A write that failed earlier fails the whole file, even when its caller
  // did not look at the count.
  bool Ok = !FFailed && ::fsync(FHandle) == 0;
  if (Ok && FMode == mmUnnamed) {
    // The file gets a name of its own first (a link cannot replace a file),
    // and that name is renamed over the target.
    const std::string Self = "/proc/self/fd/" + std::to_string(FHandle);
    int Linked = -1;
    for (int Attempt = 0; Attempt < 16 && Linked != 0; ++Attempt) {
      FTempName = FreeTemporaryName(FFolder);
      Linked = ::linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, FTempName.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
      if (Linked != 0 && errno == ENOENT)  // no /proc
        Linked = ::linkat(FHandle, "", AT_FDCWD, FTempName.c_str(), AT_EMPTY_PATH);
#endif
      // Only a name already taken is worth another attempt with a fresh one; other errors end the
      // loop at once.
      if (Linked != 0 && errno != EEXIST) break;
    }
    if (Linked != 0) {
      // The name was never ours and may belong to another file, which Discard would otherwise
      // unlink.
      FTempName.clear();
      Ok = false;
    }
  }
  // close stands first so that it runs even when an earlier step failed; its own error also counts
  // as a failed commit.
  Ok = ::close(FHandle) == 0 && Ok;
  FHandle = -1;
  if (Ok && FMode != mmInPlace) Ok = std::rename(FTempName.c_str(), FTarget.c_str()) == 0;
  if (!Ok) {
    Discard();
    return false;
  }
  FTempName.clear();
  FCommitted = true;
  return true;
}

}  // namespace zembra
