// Object writer entry points. Every object writes its own PDF text through
// TPDFObject::Output (see PDFObjects.h); the structure's OldFormat and
// PDFPrecNum settings choose the dictionary layout and the number decimals.
#pragma once

#include "pdf/core/PDFObjects.h"
