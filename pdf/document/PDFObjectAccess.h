// Reading through indirect references: the document layer's files look at a
// value the same way whether the file stores it directly or as "n g R".
#pragma once

#include "pdf/core/PDFObjects.h"

namespace zembra {

// Follow and the typed conversions live with the object model; these two
// follow one reference first.
inline TPDFDictionary* FollowDict(TPDFObject* O) { return AsDictionary(Follow(O)); }
inline TPDFArray* FollowArray(TPDFObject* O) { return AsArray(Follow(O)); }

}  // namespace zembra
