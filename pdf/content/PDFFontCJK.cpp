// Font objects: the built-in Japanese CID font. See PDFFont.h.
#include "pdf/content/PDFFont.h"

namespace zembra {

bool TPDFFont::NewCJKFont(int32_t) { return false; }

}  // namespace zembra
