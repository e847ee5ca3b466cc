// Saving a document's embedded files into a folder the caller names. The
// names come from the document, so they are never trusted as paths: only
// their last component is used, and a name that is empty, "." or "..", or
// an entry in the folder that is a link or no regular file, is refused.
// Each file is written through a temporary file renamed over the target
// only when every byte is written.
#pragma once

#include <cstdint>

#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFDocument;
class TPDFIndRef;
class TPDFNameTree;
class TPDFStructure;

// Adds (AName, AValue) to the tree. A tree that is one node without Limits
// keeps its keys sorted as well, as readers that search it expect.
void AddSortedNameTreeKey(TPDFStructure* S, TPDFNameTree& ATree, const ByteString& AName, TPDFIndRef* AValue);

// The file name an embedded file of that name takes inside Folder; empty
// when the name gives no safe file name.
WideString EmbeddedFileTargetName(const WideString& Folder, const WideString& EmbeddedName);

// Writes the Index-th embedded file (from 1) into Folder under its own name
// (the title when it has none); Written is the path written. False, with
// nothing written, for an unsafe name, a link or other non-regular entry
// in the way, or a failed write.
bool SaveEmbeddedFileToFolder(TPDFDocument& ADoc, int32_t Index, const WideString& Folder, WideString& Written);

}  // namespace zembra
