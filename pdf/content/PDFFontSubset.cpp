// Font objects: Type 3 subsets, CID TrueType subsets and OpenType/CFF fonts.
// See PDFFont.h.
#include "pdf/content/PDFFont.h"

namespace zembra {

bool TPDFFont::NewSubsettedFont(const ByteString&, int32_t, const WideString&, bool) { return false; }
ByteString TPDFFont::GetSubsetString(const WideString&) const { return ByteString(); }
bool TPDFFont::NewSubsettedTrueTypeFont(const WideString&, const WideString&, int32_t) { return false; }
bool TPDFFont::NewOpenTypeFont(TStream&) { return false; }
bool TPDFFont::StreamHasCFFData(TStream&) { return false; }
ByteString BuildCIDWidthsText(const std::vector<uint16_t>&, const std::vector<int32_t>&) { return ByteString(); }

}  // namespace zembra
