// Display names of the document properties that the XML exporter reports
// under its own keys ("last_save_date" -> "Last Saved Date").
#pragma once

#include <QString>

namespace trevalo {

// Number of known property keys.
inline constexpr int kPropertyNameCount = 494;

// The key and the display name at AIndex (0 to kPropertyNameCount - 1);
// empty outside that range.
QString GetPropertyKey(int AIndex);
QString GetPropertyDisplayName(int AIndex);

// Index of AKey, compared without regard to case; -1 for an unknown key.
int GetPropertyNameIndex(const QString& AKey);

// The display name of AKey (compared without regard to case). False for an
// unknown key, which has no display name. A known key may have an empty one.
bool DoFindPropertyDisplayName(const QString& AKey, QString& ADisplayName);

}  // namespace trevalo
