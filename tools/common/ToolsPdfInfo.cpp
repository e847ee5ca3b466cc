/*
 * Finds a PDF's version, information strings, page count and page size by searching two windows of
 * raw bytes, without using the cross-reference table. Scan loads the windows into a TScan, which
 * locates trailer keys and "N G obj" headers as text. A TCursor then tokenizes from the position
 * found, and ReadDictionary turns the dictionary there into a map. Encryption has to be settled
 * before the information strings are read, because strings of an encrypted file are left out.
 * Items that cannot be found keep their defaults and do not make the scan fail.
 */
#include "tools/common/ToolsPdfInfo.h"

#include "tools/common/ToolsSummary.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace trevalo::tools {

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
// strchr also matches the terminating zero of its list, so a NUL byte has to be excluded by hand.
bool IsDelim(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct TRef {
  long FNum = 0, FGen = 0;
};

// A parse position inside one window of bytes.
class TCursor {
public:
  TCursor(const std::string& AData, size_t APos) : FData(AData), FPos(APos) {}

  void SkipWhite()
  {
    while (FPos < FData.size()) {
      if (IsWhite(FData[FPos])) {
        ++FPos;
      } else if (FData[FPos] == '%') {
        // Stops on the line end itself, which the outer loop then skips as white space.
        while (FPos < FData.size() && FData[FPos] != '\n' && FData[FPos] != '\r')
          ++FPos;
      } else {
        break;
      }
    }
  }
  bool AtEnd() const { return FPos >= FData.size(); }
  char Peek(size_t AAhead = 0) const { return FPos + AAhead < FData.size() ? FData[FPos + AAhead] : '\0'; }
  bool Consume(const char* AText)
  {
    size_t n = std::strlen(AText);
    // Near the end compare sees a shorter piece, which differs, so no length check is needed. FPos
    // may equal the size but must never exceed it, or compare throws.
    if (FData.compare(FPos, n, AText) != 0)
      return false;
    FPos += n;
    return true;
  }
  // Returns an empty text without moving when the cursor is on a delimiter, so a looping caller
  // must step past that itself. A run longer than 256 bytes comes out in pieces.
  std::string Token()
  {
    size_t start = FPos;
    while (FPos < FData.size() && !IsWhite(FData[FPos]) && !IsDelim(FData[FPos]) && FPos - start < 256)
      ++FPos;
    return FData.substr(start, FPos - start);
  }
  std::string Name()
  {
    ++FPos;  // '/'
    return Token();
  }

  // Expects the cursor on the opening parenthesis and leaves it after the matching one. Balanced
  // inner parentheses belong to the text: in "(a(b)c)" the depth goes 1, 2, 1, 0 and the result is
  // "a(b)c".
  std::string LiteralString()
  {
    std::string out;
    ++FPos;  // '('
    int depth = 1;
    while (FPos < FData.size()) {
      char c = FData[FPos++];
      if (c == '\\') {
        if (FPos >= FData.size())
          break;
        char e = FData[FPos++];
        switch (e) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '\r':
          if (Peek() == '\n')
            ++FPos;
          // A backslash before a line end joins the lines, so nothing is added. CR LF counts as
          // one line end.
          continue;
        case '\n': continue;
        default:
          // Up to three octal digits form one byte: \053 gives 0, then 5, then 5 * 8 + 3 = 43, a
          // plus sign. The mask keeps the low eight bits of values such as \777.
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int i = 0; i < 2 && Peek() >= '0' && Peek() <= '7'; ++i)
              v = v * 8 + (FData[FPos++] - '0');
            c = static_cast<char>(v & 0xFF);
          } else {
            c = e;
          }
        }
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0)
          break;
      }
      // Past the limit the bytes are dropped but scanning goes on, so the cursor still ends up
      // behind the string.
      if (out.size() < TPdfInfoScanner::MaxStringBytes)
        out += c;
    }
    return out;
  }

  // Pairs hex digits into bytes and passes over any other character until the closing bracket.
  std::string HexString()
  {
    std::string out;
    ++FPos;  // '<'
    int hi = -1;
    while (FPos < FData.size()) {
      char c = FData[FPos++];
      if (c == '>')
        break;
      int v = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (v < 0)
        continue;
      if (hi < 0) {
        hi = v;
      } else {
        if (out.size() < TPdfInfoScanner::MaxStringBytes)
          out += static_cast<char>(hi * 16 + v);
        hi = -1;
      }
    }
    // An odd last digit is the high half of a byte: <414> gives 0x41 and 0x40.
    if (hi >= 0 && out.size() < TPdfInfoScanner::MaxStringBytes)
      out += static_cast<char>(hi * 16);
    return out;
  }

  // Skips any one value; nested arrays and dictionaries are walked without
  // recursion, so any depth is fine.
  void SkipValue(int)
  {
    // One counter serves arrays and dictionaries alike. For "[1 << /A 2 >>]" it goes 1, 2, 1, 0,
    // while a simple value ends after one round. Each round either consumes at least one byte or
    // returns, so the loop ends on malformed data too.
    long depth = 0;
    do {
      SkipWhite();
      if (AtEnd())
        return;
      char c = Peek();
      if (c == '(') {
        LiteralString();
      } else if (c == '<' && Peek(1) == '<') {
        FPos += 2;
        ++depth;
      } else if (c == '>' && Peek(1) == '>') {
        if (depth == 0)
          return;  // the end of an enclosing dictionary: left to the caller
        FPos += 2;
        --depth;
      } else if (c == '<') {
        HexString();
      } else if (c == '[') {
        ++FPos;
        ++depth;
      } else if (c == ']') {
        ++FPos;
        if (depth > 0)
          --depth;
      } else if (c == '/') {
        Name();
      } else if (IsDelim(c)) {
        ++FPos;  // stray delimiter
      } else {
        Token();
      }
    } while (depth > 0);
  }

  // A reference "N G R" at the cursor.
  std::optional<TRef> Reference()
  {
    // The start is saved because a failed attempt has already consumed tokens. With "612 792" the
    // third part is missing, and the caller can then read 612 again as a plain number.
    size_t save = FPos;
    SkipWhite();
    std::string a = Token();
    SkipWhite();
    std::string b = Token();
    SkipWhite();
    if (!a.empty() && !b.empty() && a.size() < 11 && b.size() < 6 && IsAllDigits(a) && IsAllDigits(b) &&
        Consume("R"))
      return TRef {std::atol(a.c_str()), std::atol(b.c_str())};
    FPos = save;
    return std::nullopt;
  }

  // Signs, decimal points and the empty text are refused.
  static bool IsAllDigits(const std::string& AText)
  {
    for (char c : AText)
      if (!IsDigit(c))
        return false;
    return !AText.empty();
  }

private:
  // Not owned: the window must outlive the cursor and stay unchanged.
  const std::string& FData;
  size_t FPos;
};

// FRef is meaningful only for Ref. For Other, FText holds a bare token or a name with its slash,
// and stays empty for arrays and nested dictionaries.
struct TDictValue {
  enum { String, Ref, Other } FKind = Other;
  std::string FText;
  TRef FRef;
};

// Reads the dictionary at the cursor: key -> value (strings decoded, references kept).
bool ReadDictionary(TCursor& ACursor, std::map<std::string, TDictValue>& ADict)
{
  ACursor.SkipWhite();
  if (!ACursor.Consume("<<"))
    return false;
  // Bounds the number of entries. Running out of rounds or data returns false, with the entries
  // read so far left in ADict.
  for (int guard = 0; guard < 10000; ++guard) {
    ACursor.SkipWhite();
    if (ACursor.AtEnd())
      return false;
    if (ACursor.Consume(">>"))
      return true;
    // Something other than a key is skipped as one value, so that reading resumes at the next
    // name.
    if (ACursor.Peek() != '/') {
      ACursor.SkipValue(0);
      continue;
    }
    std::string key = ACursor.Name();
    ACursor.SkipWhite();
    TDictValue value;
    char c = ACursor.Peek();
    if (c == '(') {
      value.FKind = TDictValue::String;
      value.FText = ACursor.LiteralString();
    } else if (c == '<' && ACursor.Peek(1) != '<') {
      // A single "<" opens a hex string and a double one a nested dictionary, hence the look at
      // the second character. A reference has to be tried before a bare token, or "5 0 R" would be
      // taken as the number 5.
      value.FKind = TDictValue::String;
      value.FText = ACursor.HexString();
    } else if (auto ref = ACursor.Reference()) {
      value.FKind = TDictValue::Ref;
      value.FRef = *ref;
    } else if (c == '/') {
      value.FText = "/" + ACursor.Name();
    } else if (c == '<' || c == '[') {
      ACursor.SkipValue(0);
    } else {
      value.FText = ACursor.Token();
      // An empty token means a delimiter. For "/A >>" SkipValue leaves the ">>" in place, and the
      // next round ends the dictionary normally.
      if (value.FText.empty())
        ACursor.SkipValue(0);
    }
    // A repeated key keeps its first value.
    ADict.emplace(std::move(key), std::move(value));
  }
  return false;
}

class TScan {
public:
  std::vector<std::string> FWindows;  // the tail first, then the head

  // Position just after "N G obj" (last occurrence; the tail wins).
  const std::string* FindObject(const TRef& ARef, size_t& APos) const
  {
    // Changed objects are appended when a PDF is updated incrementally, so the last match in the
    // tail is the newest one. The head is searched only when the tail has none.
    for (const auto& w : FWindows) {
      size_t best = std::string::npos;
      for (size_t at = w.find("obj"); at != std::string::npos; at = w.find("obj", at + 3)) {
        // Refuses longer words that merely begin with "obj".
        if (at + 3 < w.size() && !IsWhite(w[at + 3]) && !IsDelim(w[at + 3]))
          continue;
        size_t p = at;
        auto backNumber = [&](long& AValue) {
          size_t end = p;
          while (p > 0 && IsDigit(w[p - 1]) && end - p < 10)
            --p;
          if (p == end)
            return false;
          AValue = std::atol(w.substr(p, end - p).c_str());
          return true;
        };
        auto backWhite = [&] {
          size_t end = p;
          while (p > 0 && IsWhite(w[p - 1]))
            --p;
          return p < end;
        };
        long gen, num;
        // Reads backwards from "obj". For "12 0 obj" it passes the blank, takes generation 0,
        // passes the next blank and takes number 12. "endobj" drops out at the first test, as no
        // white space precedes its "obj".
        if (!backWhite() || !backNumber(gen) || !backWhite() || !backNumber(num))
          continue;
        // The number must stand alone, so one glued to a word or longer than ten digits does not
        // match by its tail.
        if (p > 0 && !IsWhite(w[p - 1]) && !IsDelim(w[p - 1]))
          continue;
        if (num == ARef.FNum && gen == ARef.FGen)
          best = at + 3;
      }
      if (best != std::string::npos) {
        APos = best;
        return &w;
      }
    }
    return nullptr;
  }

  bool ReadObjectDictionary(const TRef& ARef, std::map<std::string, TDictValue>& ADict) const
  {
    size_t pos;
    const std::string* w = FindObject(ARef, pos);
    if (!w)
      return false;
    TCursor cursor(*w, pos);
    return ReadDictionary(cursor, ADict);
  }

  // The reference after the last "/AKey" of a trailer or cross-reference stream.
  std::optional<TRef> FindTrailerRef(const char* AKey) const
  {
    std::string key = std::string("/") + AKey;
    for (const auto& w : FWindows) {
      // Walks from the last match to the first until one is followed by a reference. The test for
      // 0 keeps at - 1 from wrapping around.
      for (size_t at = w.rfind(key); at != std::string::npos; at = at == 0 ? std::string::npos : w.rfind(key, at - 1)) {
        size_t after = at + key.size();
        // Without this test a longer name that starts with the key would match.
        if (after < w.size() && !IsWhite(w[after]) && !IsDelim(w[after]))
          continue;
        TCursor cursor(w, after);
        if (auto ref = cursor.Reference())
          return ref;
      }
    }
    return std::nullopt;
  }
};

// Indexed by the byte minus 0x80, so the 33 entries cover 0x80 to 0xA0.
const uint16_t PdfDocHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

} // namespace

std::string DecodePdfText(const std::string& ABytes)
{
  std::string out;
  auto b = [&](size_t i) { return static_cast<uint8_t>(ABytes[i]); };
  if (ABytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
    // A lone last byte is ignored.
    for (size_t i = 2; i + 1 < ABytes.size(); i += 2) {
      uint32_t u = (b(i) << 8) | b(i + 1);
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < ABytes.size()) {
        uint32_t lo = (b(i + 2) << 8) | b(i + 3);
        if (lo >= 0xDC00 && lo < 0xE000) {
          // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
          // step of 2 passes the second half. An unpaired half goes to AppendUtf8, which replaces
          // it with U+FFFD.
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      AppendUtf8(out, u);
    }
    return out;
  }
  if (ABytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
    return ABytes.substr(3);
  for (size_t i = 0; i < ABytes.size(); ++i) {
    uint8_t c = b(i);
    // Bytes outside the table's range serve directly as code points.
    AppendUtf8(out, c >= 0x80 && c <= 0xA0 ? PdfDocHigh[c - 0x80] : c);
  }
  return out;
}

std::string FormatPdfDate(const std::string& AText)
{
  std::string s = AText;
  if (s.compare(0, 2, "D:") == 0)
    s = s.substr(2);
  size_t n = 0;
  while (n < s.size() && n < 14 && IsDigit(s[n]))
    ++n;
  // Needs at least the year, and whole two-digit fields after it; otherwise the text is returned
  // as it came. The fields are not checked for range.
  if (n < 4 || n % 2 != 0)
    return AText;
  std::string out = s.substr(0, 4);
  const char* seps[] = {"-", "-", " ", ":", ":"};
  std::string defaults[] = {"01", "01", "00", "00", "00"};
  // Missing fields take their defaults: for "D:202401" n is 6, so the month is read and the rest
  // filled in, giving "2024-01-01 00:00:00".
  for (int i = 0; i < 5; ++i)
    out += seps[i] + (4 + 2 * static_cast<size_t>(i) + 2 <= n ? s.substr(4 + 2 * i, 2) : defaults[i]);
  std::string zone = s.substr(n);
  if (!zone.empty() && zone[0] == 'Z') {
    out += " UTC";
  } else if (zone.size() >= 3 && (zone[0] == '+' || zone[0] == '-') && IsDigit(zone[1]) && IsDigit(zone[2])) {
    std::string minutes = "00";
    // Searching for the next digit steps over the apostrophe in "+01'00'". An offset without
    // minutes gets "00".
    size_t m = zone.find_first_of("0123456789", 3);
    if (m != std::string::npos && m + 1 < zone.size() && IsDigit(zone[m + 1]))
      minutes = zone.substr(m, 2);
    out += " " + zone.substr(0, 3) + ":" + minutes;
  }
  return out;
}

bool TPdfInfoScanner::Scan(const TByteSource& ASource, TPdfInfo& AInfo)
{
  AInfo = TPdfInfo {};
  std::string head = ASource.ReadUpTo(0, WindowBytes);
  // The signature may follow other bytes as long as it lies wholly within the first 1024.
  size_t sig = head.substr(0, 1024).find("%PDF-");
  if (sig == std::string::npos)
    return false;
  size_t v = sig + 5;
  while (v < head.size() && (IsDigit(head[v]) || head[v] == '.') && v - sig < 12)
    ++v;
  AInfo.FVersion = head.substr(sig + 5, v - sig - 5);

  TScan scan;
  int64_t size = ASource.GetSize();
  // The tail never starts before the head ends, so no byte is held twice. With 10 MiB it covers
  // the last 2 MiB, with 20 MiB the last 8 MiB.
  if (size > static_cast<int64_t>(WindowBytes))
    scan.FWindows.push_back(ASource.ReadUpTo(std::max<int64_t>(size - static_cast<int64_t>(WindowBytes),
                                                               static_cast<int64_t>(WindowBytes)),
                                             WindowBytes));
  // head is moved from here and must not be used below.
  scan.FWindows.push_back(std::move(head));

  AInfo.FEncrypted = scan.FindTrailerRef("Encrypt").has_value();
  if (!AInfo.FEncrypted) {
    // An encryption dictionary may also be direct: "/Encrypt <<".
    for (const auto& w : scan.FWindows)
      if (w.find("/Encrypt") != std::string::npos && w.find("/Filter") != std::string::npos &&
          w.find("/Standard") != std::string::npos)
        AInfo.FEncrypted = true;
  }

  if (auto info = scan.FindTrailerRef("Info")) {
    std::map<std::string, TDictValue> dict;
    if (scan.ReadObjectDictionary(*info, dict)) {
      int lookups = 0;
      for (auto& [key, value] : dict) {
        // Each lookup may search both windows, so their number is capped at 16. References beyond
        // that, or to objects that are not strings, are left out of FInfo.
        if (value.FKind == TDictValue::Ref && ++lookups <= 16) {
          // A value kept in an object of its own: "( ... )" right after "obj".
          size_t pos;
          if (const std::string* w = scan.FindObject(value.FRef, pos)) {
            TCursor cursor(*w, pos);
            cursor.SkipWhite();
            if (cursor.Peek() == '(')
              value.FText = cursor.LiteralString(), value.FKind = TDictValue::String;
            else if (cursor.Peek() == '<' && cursor.Peek(1) != '<')
              value.FText = cursor.HexString(), value.FKind = TDictValue::String;
          }
        }
        // Strings of an encrypted file are cipher text.
        if (value.FKind == TDictValue::String && !AInfo.FEncrypted)
          AInfo.FInfo[key] = DecodePdfText(value.FText);
      }
    }
  }

  // Follows Root to the catalog, its Pages entry to the top of the page tree, and reads the total
  // from Count there. Any missing link leaves the page count at -1.
  if (auto root = scan.FindTrailerRef("Root")) {
    std::map<std::string, TDictValue> catalog;
    if (scan.ReadObjectDictionary(*root, catalog)) {
      auto pages = catalog.find("Pages");
      std::map<std::string, TDictValue> tree;
      if (pages != catalog.end() && pages->second.FKind == TDictValue::Ref &&
          scan.ReadObjectDictionary(pages->second.FRef, tree)) {
        auto count = tree.find("Count");
        // At most nine digits fit a 32-bit long. A Count stored as a reference has an empty FText
        // and fails the digit test.
        if (count != tree.end() && TCursor::IsAllDigits(count->second.FText) && count->second.FText.size() < 10)
          AInfo.FPageCount = std::atol(count->second.FText.c_str());
      }
    }
  }

  // Goes through the windows in reverse, head first, since the first page is wanted here and not
  // the newest object. A width of 0 means that nothing usable was found yet.
  for (auto it = scan.FWindows.rbegin(); it != scan.FWindows.rend() && AInfo.FPageWidth == 0; ++it) {
    size_t at = it->find("/MediaBox");
    if (at == std::string::npos)
      continue;
    TCursor cursor(*it, at + 9);
    cursor.SkipWhite();
    if (!cursor.Consume("["))
      continue;
    double box[4];
    int got = 0;
    for (; got < 4; ++got) {
      cursor.SkipWhite();
      std::string t = cursor.Token();
      char* end = nullptr;
      box[got] = std::strtod(t.c_str(), &end);
      if (t.empty() || *end != '\0')
        break;
    }
    // "[0 0 612 792]" gives 612 by 792. A box with swapped corners or an absurd size is ignored,
    // and the next window gets its turn.
    if (got == 4 && box[2] - box[0] > 0 && box[3] - box[1] > 0 && box[2] - box[0] < 1e6 && box[3] - box[1] < 1e6) {
      AInfo.FPageWidth = box[2] - box[0];
      AInfo.FPageHeight = box[3] - box[1];
    }
  }
  return true;
}

} // namespace trevalo::tools
