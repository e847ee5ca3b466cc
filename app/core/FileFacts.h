// What the program learned about the bytes of a file: how the identification
// tool named it and what the encryption probe found. The file list records
// both when it adds a file; the batch run and the PDF tools use them again
// instead of asking the tool or loading the document a second time.
//
// A fact holds only while the file is as it was when the fact was found: the
// same path, device and inode, size, and modification and change times (to
// the nanosecond). A file that was written, replaced or touched since is
// looked at again. A fact is recorded only when the file did not change while
// it was found. The memory is shared by every thread of the process.
#pragma once

#include "app/core/PathUtils.h"

#include <QString>

#include <cstdint>

namespace trevalo {

class TFileFacts {
public:
    // Most files remembered; beyond it the memory starts again empty.
    static constexpr int MaxFiles = 100000;

    // What the identification tool answered (the name and the identifier as
    // the file list stores them), found while the file was as ABefore.
    static void RememberIdentification(const QString& APath, const TFileStamp& ABefore, const QString& AStringID,
                                       int16_t AFileID);
    // ANow, when given, is the file's state the caller has just taken.
    static bool RecallIdentification(const QString& APath, QString& AStringID, int16_t& AFileID,
                                     const TFileStamp* ANow = nullptr);

    // What the encryption probe with APassword answered (its result and the
    // engine's code), found while the file was as ABefore.
    static void RememberProbe(const QString& APath, const TFileStamp& ABefore, const QString& APassword,
                              bool AEncrypted, int32_t ACode);
    static bool RecallProbe(const QString& APath, const QString& APassword, bool& AEncrypted, int32_t& ACode,
                            const TFileStamp* ANow = nullptr);

    // ACopy was just made from ASource, which was as ASourceBefore while it
    // was copied: the facts of ASource hold for ACopy too. Gives the copy's
    // state as found.
    static TFileStamp RememberCopy(const QString& ASource, const TFileStamp& ASourceBefore, const QString& ACopy);

    static void ForgetAll();
};

}  // namespace trevalo
