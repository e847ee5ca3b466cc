#pragma once
// Texts about a file for the metadata view: its attributes and its version
// information. Each comes plain (a heading, then "Label: value" lines) and as
// a value list ("Label: =value" lines). Lines end with CR LF.
//
// File attributes map from this system as follows: a file nobody may write is
// read-only (1), a name starting with "." is hidden (2), a folder is 16, and a
// plain file with neither is "normal" (128). The attribute line appears only
// for exactly one of the single values; combinations show none.

#include "app/core/PathUtils.h"

#include <QString>

namespace trevalo {

QString GetFileAttributesText(const QString& AFileName);
QString GetFileAttributesValues(const QString& AFileName);
QString GetFileVersionText(const QString& AFileName);
QString GetFileVersionValues(const QString& AFileName);

// True when the text is empty after every carriage return is turned into a
// blank, every line feed is removed and the ends are trimmed.
bool IsBlankValue(const QString& AText);

} // namespace trevalo
