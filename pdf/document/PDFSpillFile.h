// A document's spill file: stream data that need not stay in memory (the
// images added to a document) is appended to it, read back when an object
// is wanted again, and copied from it straight into the output when the
// document is saved. The file has no name: it is gone once closed, whatever
// ends the process.
#pragma once

#include <cstdint>

#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFSpillFile {
 public:
  // Opens a new file in ADirectory; raises EFCreateError when none can be made.
  explicit TPDFSpillFile(const WideString& ADirectory);
  TPDFSpillFile(const TPDFSpillFile&) = delete;
  TPDFSpillFile& operator=(const TPDFSpillFile&) = delete;
  ~TPDFSpillFile();

  // Appends AData and answers its position; raises EWriteError when not all
  // of it was written (the file keeps its former size then).
  int64_t Append(const ByteString& AData);
  // The ACount bytes at APos; raises EReadError when fewer can be read.
  ByteString ReadAt(int64_t APos, int64_t ACount) const;
  // Writes the ACount bytes at APos to ATarget a piece at a time; raises
  // EReadError when fewer can be read.
  void CopyTo(int64_t APos, int64_t ACount, TStream& ATarget) const;
  int64_t Size() const { return FSize; }

 private:
  // Reads exactly ACount bytes at APos into ABuffer or raises EReadError.
  void ReadExactly(int64_t APos, char* ABuffer, int64_t ACount) const;

  int FHandle = -1;
  int64_t FSize = 0;
};

}  // namespace zembra
