// Reading through indirect references: the document layer's files look at a
// value the same way whether the file stores it directly or as "n g R".
#pragma once

#include "pdf/core/PDFObjects.h"

namespace zembra {

// The object a reference points at (nil when it points at nothing), or the
// object itself.
inline TPDFObject* Follow(TPDFObject* O) {
  if (auto* R = dynamic_cast<TPDFIndRef*>(O)) return R->Obj();
  return O;
}

inline TPDFDictionary* AsDict(TPDFObject* O) { return dynamic_cast<TPDFDictionary*>(Follow(O)); }
inline TPDFArray* AsArray(TPDFObject* O) { return dynamic_cast<TPDFArray*>(Follow(O)); }

}  // namespace zembra
