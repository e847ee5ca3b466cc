#include "app/core/FileFacts.h"

#include <QFile>
#include <QHash>

#include <mutex>
#include <utility>

namespace trevalo {

namespace {

struct TFacts {
    TFileStamp Identity;
    bool Identified = false;
    QString StringID;
    int16_t FileID = 0;
    bool Probed = false;
    QString ProbePassword;
    bool Encrypted = false;
    int32_t ProbeCode = 0;
};

std::mutex GMutex;
QHash<QString, TFacts> GFacts;

// The facts of APath for a file that is now as ANow; facts of another state
// of the file are dropped. Under GMutex.
TFacts& FactsFor(const QString& APath, const TFileStamp& ANow)
{
    if (GFacts.size() >= TFileFacts::MaxFiles && !GFacts.contains(APath))
        GFacts.clear();
    TFacts& facts = GFacts[APath];
    if (!(facts.Identity == ANow))
        facts = TFacts{ANow};
    return facts;
}

// The facts of APath when the file is still as they were found; ANow is the
// file's state when the caller knows it.
const TFacts* Current(const QString& APath, const TFileStamp* ANow)
{
    const auto it = GFacts.constFind(APath);
    if (it == GFacts.constEnd())
        return nullptr;
    const TFileStamp now = ANow ? *ANow : FileStampOf(APath);
    return now.Exists && now == it->Identity ? &*it : nullptr;
}

// Lets ASet fill in the facts of APath when the file is still as ABefore,
// as it was while they were found.
template <typename TSet>
void Record(const QString& APath, const TFileStamp& ABefore, TSet ASet)
{
    const TFileStamp now = FileStampOf(APath);
    if (!now.Exists || !(now == ABefore))
        return;
    std::lock_guard<std::mutex> lock(GMutex);
    ASet(FactsFor(APath, now));
}

}  // namespace

void TFileFacts::RememberIdentification(const QString& APath, const TFileStamp& ABefore, const QString& AStringID,
                                        int16_t AFileID)
{
    Record(APath, ABefore, [&](TFacts& AFacts) {
        AFacts.Identified = true;
        AFacts.StringID = AStringID;
        AFacts.FileID = AFileID;
    });
}

bool TFileFacts::RecallIdentification(const QString& APath, QString& AStringID, int16_t& AFileID,
                                      const TFileStamp* ANow)
{
    std::lock_guard<std::mutex> lock(GMutex);
    const TFacts* facts = Current(APath, ANow);
    if (!facts || !facts->Identified)
        return false;
    AStringID = facts->StringID;
    AFileID = facts->FileID;
    return true;
}

void TFileFacts::RememberProbe(const QString& APath, const TFileStamp& ABefore, const QString& APassword,
                               bool AEncrypted, int32_t ACode)
{
    Record(APath, ABefore, [&](TFacts& AFacts) {
        AFacts.Probed = true;
        AFacts.ProbePassword = APassword;
        AFacts.Encrypted = AEncrypted;
        AFacts.ProbeCode = ACode;
    });
}

bool TFileFacts::RecallProbe(const QString& APath, const QString& APassword, bool& AEncrypted, int32_t& ACode,
                             const TFileStamp* ANow)
{
    std::lock_guard<std::mutex> lock(GMutex);
    const TFacts* facts = Current(APath, ANow);
    if (!facts || !facts->Probed || facts->ProbePassword != APassword)
        return false;
    AEncrypted = facts->Encrypted;
    ACode = facts->ProbeCode;
    return true;
}

TFileStamp TFileFacts::RememberCopy(const QString& ASource, const TFileStamp& ASourceBefore, const QString& ACopy)
{
    const TFileStamp source = FileStampOf(ASource);
    const TFileStamp copy = FileStampOf(ACopy);
    if (!source.Exists || !(source == ASourceBefore) || !copy.Exists || copy.Size != source.Size)
        return copy;
    std::lock_guard<std::mutex> lock(GMutex);
    const auto it = GFacts.constFind(ASource);
    if (it == GFacts.constEnd() || !(it->Identity == source)) {
        GFacts.remove(ACopy);
        return copy;
    }
    TFacts facts = *it;
    facts.Identity = copy;
    FactsFor(ACopy, copy) = std::move(facts);
    return copy;
}

void TFileFacts::ForgetAll()
{
    std::lock_guard<std::mutex> lock(GMutex);
    GFacts.clear();
}

}  // namespace trevalo
