// Font objects: installed TrueType fonts and font pack files. See PDFFont.h.
#include "pdf/content/PDFFont.h"

namespace zembra {

bool TPDFFont::NewTrueTypeFont(const ByteString&, bool, bool, bool) { return false; }
bool TPDFFont::NewPackagedFont(const WideString&) { return false; }
ByteString TPDFFont::BuildDifferencesToUnicode(const TPDFArray*) const { return ByteString(); }

}  // namespace zembra
