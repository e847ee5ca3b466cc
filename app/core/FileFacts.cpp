#include "app/core/FileFacts.h"

#include <QFile>
#include <QHash>

#include <mutex>

#include <sys/stat.h>

namespace trevalo {

namespace {

struct TFacts {
    TFileIdentity Identity;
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

int64_t Nanoseconds(const struct timespec& ATime)
{
    return static_cast<int64_t>(ATime.tv_sec) * 1000000000 + ATime.tv_nsec;
}

// The facts of APath for a file that is now as ANow; facts of another state
// of the file are dropped. Under GMutex.
TFacts& FactsFor(const QString& APath, const TFileIdentity& ANow)
{
    if (GFacts.size() >= TFileFacts::MaxFiles && !GFacts.contains(APath))
        GFacts.clear();
    TFacts& facts = GFacts[APath];
    if (!(facts.Identity == ANow))
        facts = TFacts{ANow};
    return facts;
}

// The facts of APath when the file is still as they were found.
const TFacts* Current(const QString& APath)
{
    const auto it = GFacts.constFind(APath);
    if (it == GFacts.constEnd())
        return nullptr;
    const TFileIdentity now = FileIdentityOf(APath);
    return now.Exists && now == it->Identity ? &*it : nullptr;
}

}  // namespace

TFileIdentity FileIdentityOf(const QString& APath)
{
    TFileIdentity identity;
    struct stat st {};
    if (!APath.isEmpty() && ::stat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        identity.Exists = true;
        identity.Device = static_cast<uint64_t>(st.st_dev);
        identity.Inode = static_cast<uint64_t>(st.st_ino);
        identity.Size = st.st_size;
        identity.Modified = Nanoseconds(st.st_mtim);
        identity.Changed = Nanoseconds(st.st_ctim);
    }
    return identity;
}

void TFileFacts::RememberIdentification(const QString& APath, const TFileIdentity& ABefore, const QString& AStringID,
                                        int16_t AFileID)
{
    const TFileIdentity now = FileIdentityOf(APath);
    if (!now.Exists || !(now == ABefore))
        return;
    std::lock_guard<std::mutex> lock(GMutex);
    TFacts& facts = FactsFor(APath, now);
    facts.Identified = true;
    facts.StringID = AStringID;
    facts.FileID = AFileID;
}

bool TFileFacts::RecallIdentification(const QString& APath, QString& AStringID, int16_t& AFileID)
{
    std::lock_guard<std::mutex> lock(GMutex);
    const TFacts* facts = Current(APath);
    if (!facts || !facts->Identified)
        return false;
    AStringID = facts->StringID;
    AFileID = facts->FileID;
    return true;
}

void TFileFacts::RememberProbe(const QString& APath, const TFileIdentity& ABefore, const QString& APassword,
                               bool AEncrypted, int32_t ACode)
{
    const TFileIdentity now = FileIdentityOf(APath);
    if (!now.Exists || !(now == ABefore))
        return;
    std::lock_guard<std::mutex> lock(GMutex);
    TFacts& facts = FactsFor(APath, now);
    facts.Probed = true;
    facts.ProbePassword = APassword;
    facts.Encrypted = AEncrypted;
    facts.ProbeCode = ACode;
}

bool TFileFacts::RecallProbe(const QString& APath, const QString& APassword, bool& AEncrypted, int32_t& ACode)
{
    std::lock_guard<std::mutex> lock(GMutex);
    const TFacts* facts = Current(APath);
    if (!facts || !facts->Probed || facts->ProbePassword != APassword)
        return false;
    AEncrypted = facts->Encrypted;
    ACode = facts->ProbeCode;
    return true;
}

void TFileFacts::RememberCopy(const QString& ASource, const TFileIdentity& ASourceBefore, const QString& ACopy)
{
    const TFileIdentity source = FileIdentityOf(ASource);
    const TFileIdentity copy = FileIdentityOf(ACopy);
    if (!source.Exists || !(source == ASourceBefore) || !copy.Exists || copy.Size != source.Size)
        return;
    std::lock_guard<std::mutex> lock(GMutex);
    const auto it = GFacts.constFind(ASource);
    if (it == GFacts.constEnd() || !(it->Identity == source)) {
        GFacts.remove(ACopy);
        return;
    }
    TFacts facts = *it;
    facts.Identity = copy;
    if (GFacts.size() >= MaxFiles && !GFacts.contains(ACopy))
        GFacts.clear();
    GFacts.insert(ACopy, facts);
}

void TFileFacts::ForgetAll()
{
    std::lock_guard<std::mutex> lock(GMutex);
    GFacts.clear();
}

}  // namespace trevalo
