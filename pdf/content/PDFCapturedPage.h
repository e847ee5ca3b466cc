// A page captured as a form XObject: made from a page's content by the
// document, drawn elsewhere by the painter. Sizes are points.
#pragma once

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFCapturedPage {
 public:
  TPDFIndRef* XObject = nullptr;  // reference to the form XObject (in the document's structure)
  ByteString XObjectName;         // resource name
  double OriginalWidth = 0;
  double OriginalHeight = 0;
  double XOffset = 0;  // left of the page box used
  double YOffset = 0;  // bottom of the page box used
};

}  // namespace zembra
