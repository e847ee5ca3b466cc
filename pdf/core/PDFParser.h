// Object parser entry points. The parser is part of TPDFStructure (see
// PDFObjects.h): Decode / DecodeWithLength parse one object from a byte string
// into a structure; DecodeString and DecodeHex decode one string token.
#pragma once

#include "pdf/core/PDFObjects.h"
