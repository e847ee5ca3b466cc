/*
 * Collects named property values as clean, short UTF-8 and writes them out as XML. Add and
 * AddUserDefined both pass through Append, which cleans the value and then drops it if it is blank
 * or its key is taken. Values are stored unescaped, and ToXml escapes them while writing.
 * AppendUtf8 and DecodeUtf8 are the two halves CleanText uses to re-encode text character by
 * character.
 */
#include "tools/common/ToolsSummary.h"

#include <cctype>
#include <cstdint>

namespace trevalo::tools {

void AppendUtf8(std::string& AOut, uint32_t ACodePoint)
{
  // Surrogates and values above the Unicode range have no UTF-8 form, so U+FFFD takes their place.
  if (ACodePoint > 0x10FFFF || (ACodePoint >= 0xD800 && ACodePoint <= 0xDFFF))
    ACodePoint = 0xFFFD;
  if (ACodePoint < 0x80) {
    AOut += static_cast<char>(ACodePoint);
  } else if (ACodePoint < 0x800) {
    AOut += static_cast<char>(0xC0 | (ACodePoint >> 6));
    AOut += static_cast<char>(0x80 | (ACodePoint & 0x3F));
  } else if (ACodePoint < 0x10000) {
    // Splits 16 bits into 4, 6 and 6: U+20AC becomes E2 82 AC.
    AOut += static_cast<char>(0xE0 | (ACodePoint >> 12));
    AOut += static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACodePoint & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (ACodePoint >> 18));
    AOut += static_cast<char>(0x80 | ((ACodePoint >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACodePoint & 0x3F));
  }
}

namespace {

// Decodes one UTF-8 sequence at APos; returns its length, or 0 when invalid.
size_t DecodeUtf8(const std::string& AText, size_t APos, uint32_t& ACodePoint)
{
  auto b = [&](size_t i) { return static_cast<uint8_t>(AText[i]); };
  uint8_t c = b(APos);
  size_t len;
  uint32_t cp;
  if (c < 0x80)
    return ACodePoint = c, 1;
  if ((c & 0xE0) == 0xC0)
    len = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    len = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    len = 4, cp = c & 0x07;
  else
    return 0;
  // A sequence cut off by the end of the text is invalid.
  if (APos + len > AText.size())
    return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(APos + i) & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b(APos + i) & 0x3F);
  }
  static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms are refused: C0 AF would decode to 0x2F, below the two-byte minimum of 0x80.
  // ACodePoint is set only on success.
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  ACodePoint = cp;
  return len;
}

} // namespace

std::string CleanText(const std::string& AText, size_t AMaxBytes)
{
  std::string out;
  bool pendingBlank = false;
  for (size_t i = 0; i < AText.size();) {
    uint32_t cp;
    size_t len = DecodeUtf8(AText, i, cp);
    if (len == 0) {
      cp = static_cast<uint8_t>(AText[i]);  // Latin-1
      // Only the one bad byte is consumed, so decoding resumes at the next one.
      len = 1;
    }
    i += len;
    bool blank = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xFFFE || cp == 0xFFFF;
    if (blank || cp == ' ') {
      // A blank is only noted here and written once another character follows. That trims both
      // ends and collapses runs: " a  b " becomes "a b".
      pendingBlank = !out.empty();
      continue;
    }
    std::string ch;
    AppendUtf8(ch, cp);
    size_t need = ch.size() + (pendingBlank ? 1 : 0);
    // Blank and character are counted together, so the cut never leaves half a character or a
    // trailing blank.
    if (out.size() + need > AMaxBytes)
      break;
    if (pendingBlank)
      out += ' ';
    pendingBlank = false;
    out += ch;
  }
  return out;
}

std::string XmlEscape(const std::string& AText)
{
  std::string out;
  out.reserve(AText.size());
  for (char c : AText) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    // An apostrophe can stay as it is, because ToXml puts attributes in double quotes.
    default: out += c;
    }
  }
  return out;
}

std::string NormalizeIsoDate(const std::string& AText)
{
  // YYYY-MM-DDTHH:MM:SS[.fraction][Z|+hh:mm]
  auto digits = [&](size_t from, size_t n) {
    if (from + n > AText.size())
      return false;
    for (size_t i = from; i < from + n; ++i)
      if (!std::isdigit(static_cast<unsigned char>(AText[i])))
        return false;
    return true;
  };
  // The length test has to come before the fixed positions are read. Only the layout is checked,
  // so month 13 would pass.
  if (!(digits(0, 4) && AText.size() >= 19 && AText[4] == '-' && digits(5, 2) && AText[7] == '-' && digits(8, 2) &&
        AText[10] == 'T' && digits(11, 2) && AText[13] == ':' && digits(14, 2) && AText[16] == ':' && digits(17, 2)))
    return AText;
  std::string out = AText.substr(0, 10) + " " + AText.substr(11, 8);
  size_t i = 19;
  // The fraction of a second is dropped; an offset such as "+01:00" after it is kept.
  if (i < AText.size() && AText[i] == '.') {
    ++i;
    while (i < AText.size() && std::isdigit(static_cast<unsigned char>(AText[i])))
      ++i;
  }
  std::string zone = AText.substr(i);
  if (zone == "Z")
    out += " UTC";
  else if (!zone.empty())
    out += " " + zone;
  return out;
}

void TSummary::Append(TSummaryProperty AProperty)
{
  // Cleaning comes before the test for empty, so a value of nothing but control characters is
  // dropped too.
  AProperty.FContent = CleanText(AProperty.FContent);
  if (AProperty.FContent.empty())
    return;
  // Both kinds of name share one key space. The reference points into AProperty and is no longer
  // usable after the move below.
  const std::string& key = AProperty.FName.empty() ? AProperty.FUserDefinedName : AProperty.FName;
  if (Has(key))
    return;
  FProperties.push_back(std::move(AProperty));
}

void TSummary::Add(const std::string& AName, const std::string& AType, const std::string& AContent)
{
  Append({AName, {}, AType, AContent});
}

void TSummary::AddUserDefined(const std::string& AName, const std::string& AType, const std::string& AContent)
{
  Append({{}, AName, AType, AContent});
}

// The pointer leads into FProperties, so adding another property may invalidate it.
const std::string* TSummary::Get(const std::string& ANameOrUserDefined) const
{
  for (const auto& p : FProperties)
    if ((p.FName.empty() ? p.FUserDefinedName : p.FName) == ANameOrUserDefined)
      return &p.FContent;
  return nullptr;
}

bool TSummary::Has(const std::string& ANameOrUserDefined) const
{
  return Get(ANameOrUserDefined) != nullptr;
}

std::string TSummary::ToXml() const
{
  // No white space between elements: the reader turns every text node into data.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<document_summary>";
  // Ids count from 1 in the order of adding.
  int id = 0;
  for (const auto& p : FProperties) {
    xml += "<property id=\"" + std::to_string(++id) + "\"";
    if (!p.FName.empty())
      xml += " name=\"" + XmlEscape(p.FName) + "\"";
    else
      xml += " user_defined_name=\"" + XmlEscape(p.FUserDefinedName) + "\"";
    xml += " type=\"" + XmlEscape(p.FType) + "\">" + XmlEscape(p.FContent) + "</property>";
  }
  xml += "</document_summary>\n";
  return xml;
}

} // namespace trevalo::tools
