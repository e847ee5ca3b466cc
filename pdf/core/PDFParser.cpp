// Object parser: PDF object syntax from a byte string into objects of a
// TPDFStructure. One left-to-right pass with recursive descent for
// containers; the nesting depth is bounded (a container deeper than the bound
// is stepped over and read as null), and nothing here throws on bad input
// (malformed text gives shorter results, see DecodeWithLength).
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// Entries from which the parser indexes a dictionary's keys.
constexpr int32_t kIndexedDictionarySize = 16;

inline bool IsWhite(unsigned char C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }

inline bool IsNameTerminator(unsigned char C) {
  if (IsWhite(C)) return true;
  switch (C) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{':
      return true;
    default:
      return false;
  }
}

inline bool IsDigit(unsigned char C) { return C >= '0' && C <= '9'; }

inline int HexValue(unsigned char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Decimal digits with an optional leading minus into a 32-bit integer; false
// on anything else or when the value does not fit.
bool ParseInt32(std::string_view T, int32_t& Value) {
  size_t I = 0;
  bool Negative = false;
  if (I < T.size() && T[I] == '-') {
    Negative = true;
    ++I;
  }
  if (I >= T.size()) return false;
  int64_t V = 0;
  for (; I < T.size(); ++I) {
    if (!IsDigit(static_cast<unsigned char>(T[I]))) return false;
    V = V * 10 + (T[I] - '0');
    if (V > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (Negative) V = -V;
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max()) return false;
  Value = static_cast<int32_t>(V);
  return true;
}

// A double truncated towards zero into a 32-bit integer; false when it does
// not fit (or is not a number).
bool TruncToInt32(double D, int32_t& Value) {
  if (!(D > -2147483649.0 && D < 2147483648.0)) return false;
  Value = static_cast<int32_t>(std::trunc(D));
  return true;
}

class TObjectParser {
 public:
  TObjectParser(TPDFStructure& AStructure, std::string_view ASource) : S(AStructure), Src(ASource), N(ASource.size()) {}

  void Skip() {
    while (Pos < N) {
      const unsigned char C = static_cast<unsigned char>(Src[Pos]);
      if (IsWhite(C)) {
        ++Pos;
      } else if (C == '%') {
        while (Pos < N && Src[Pos] != '\r' && Src[Pos] != '\n') ++Pos;
      } else {
        break;
      }
    }
  }

  // One object; nil when nothing parses here (the position does not move).
  // Depth counts the containers around this object.
  TPDFObject* ParseObject(int32_t Depth) {
    Skip();
    if (Pos >= N) return nullptr;
    const unsigned char C = static_cast<unsigned char>(Src[Pos]);
    const size_t Rem = N - Pos;
    if (C == '<' && Rem >= 4 && Src[Pos + 1] == '<') return ParseDictionary(Depth);
    if (C == '[' && Rem >= 2) return ParseArray(Depth);
    if (C == 't' && Keyword("true")) return S.NewBoolean(true);
    if (C == 'f' && Keyword("false")) return S.NewBoolean(false);
    if (C == 'n' && Keyword("null")) return S.NewNull();
    if (C == '-' || C == '.' || IsDigit(C)) return ParseNumber();
    if (C == '(' && Rem >= 2) return ParseLiteralString();
    if (C == '<' && Rem >= 2 && Src[Pos + 1] != '<') return ParseHexString();
    if (C == '/' && Rem >= 2) return ParseName();
    return nullptr;
  }

  size_t Pos = 0;

 private:
  bool Keyword(std::string_view Word) {
    if (Src.compare(Pos, Word.size(), Word) != 0) return false;
    const size_t End = Pos + Word.size();
    if (End < N && !IsNameTerminator(static_cast<unsigned char>(Src[End]))) return false;
    Pos = End;
    return true;
  }

  TPDFObject* ParseDictionary(int32_t Depth) {
    if (Depth >= TPDFStructure::MaxParseDepth) return SkipContainer();
    Pos += 2;
    TPDFDictionary* Dict = S.NewDictionary();
    // Repeated keys are found by a scan while the dictionary is small and
    // through an index once it grows, so that huge dictionaries stay linear.
    std::unordered_map<std::string_view, int32_t> KeyIndex;
    for (;;) {
      TPDFObject* Key = ParseObject(Depth + 1);
      Skip();
      TPDFObject* Value = ParseObject(Depth + 1);
      auto* KeyName = AsName(Key);
      if (!KeyName || !Value) break;
      if (Dict->Count() < kIndexedDictionarySize) {
        Dict->AddParsed(KeyName, Value);
        continue;
      }
      if (KeyIndex.empty())
        for (int32_t I = 0; I < Dict->Count(); ++I) KeyIndex.emplace(Dict->GetEntry(I).Key->FValue, I);
      // The views stay valid: parsed name objects live as long as the structure.
      const auto [It, Added] = KeyIndex.emplace(KeyName->FValue, Dict->Count());
      Dict->AddParsedAt(Added ? -1 : It->second, KeyName, Value);
    }
    if (Pos + 1 < N && Src[Pos] == '>' && Src[Pos + 1] == '>') Pos += 2;
    return Dict;
  }

  TPDFObject* ParseArray(int32_t Depth) {
    if (Depth >= TPDFStructure::MaxParseDepth) return SkipContainer();
    ++Pos;
    TPDFArray* Arr = S.NewArray();
    bool First = true;
    for (;;) {
      TPDFObject* Item = ParseObject(Depth + 1);
      if (!Item) break;
      Arr->Add(Item);
      if (First) {
        First = false;
        if (AsIndRef(Item) && (Pos >= N || Src[Pos] != ']')) {
          // Lists of references (pages, fields) get their slots at once. The
          // count stops at a nested array so that the slots reserved over all
          // levels never exceed the references in the text.
          int32_t Refs = 0;
          for (size_t P = Pos; P < N && Src[P] != ']' && Src[P] != '['; ++P)
            if (Src[P] == 'R') ++Refs;
          Arr->ReserveItems(Refs);
        }
      }
    }
    if (Pos < N && Src[Pos] == ']') ++Pos;
    return Arr;
  }

  // Steps over the array or dictionary at Pos, nested too deep to be kept,
  // without recursion: brackets of both kinds are counted, and strings and
  // comments passed over so that brackets inside them do not count. The
  // container reads as null; what surrounds it stays.
  TPDFObject* SkipContainer() {
    int64_t Open = 0;
    while (Pos < N) {
      const char C = Src[Pos];
      const bool Double = Pos + 1 < N && Src[Pos + 1] == C;
      if (C == '[' || (C == '<' && Double)) {
        ++Open;
        Pos += C == '[' ? 1 : 2;
      } else if (C == ']' || (C == '>' && Double)) {
        Pos += C == ']' ? 1 : 2;
        if (--Open <= 0) break;
      } else if (C == '<') {
        const size_t Close = Src.find('>', Pos + 1);
        Pos = Close == std::string_view::npos ? N : Close + 1;
      } else if (C == '(') {
        SkipLiteralString();
      } else if (C == '%') {
        while (Pos < N && Src[Pos] != '\r' && Src[Pos] != '\n') ++Pos;
      } else {
        ++Pos;
      }
    }
    return S.NewNull();
  }

  // Past the literal string at Pos, by the rules ParseLiteralString finds its
  // end with; an unterminated string runs to the end of the text.
  void SkipLiteralString() {
    int64_t Nesting = 0;
    for (; Pos < N; ++Pos) {
      const char C = Src[Pos];
      if (C == '\\' && Pos + 2 < N && (Src[Pos + 1] == '(' || Src[Pos + 1] == ')' || Src[Pos + 1] == '\\')) {
        ++Pos;
      } else if (C == '(') {
        ++Nesting;
      } else if (C == ')' && --Nesting == 0) {
        ++Pos;
        return;
      }
    }
  }

  // Digits with at most one "." in all, starting at Pos (whose character
  // belongs to the token).
  std::string_view ReadNumberToken(bool& HasDot) {
    const size_t Start = Pos;
    HasDot = Src[Pos] == '.';
    ++Pos;
    while (Pos < N) {
      const unsigned char C = static_cast<unsigned char>(Src[Pos]);
      if (IsDigit(C)) {
        ++Pos;
      } else if (C == '.' && !HasDot) {
        HasDot = true;
        ++Pos;
      } else {
        break;
      }
    }
    return Src.substr(Start, Pos - Start);
  }

  static double TokenValue(std::string_view Token, bool HasDot) {
    if (!HasDot && Token.size() < 9) {
      int32_t V = 0;
      return ParseInt32(Token, V) ? V : 0.0;  // a lone "-" is 0
    }
    ByteString T(Token);
    if (!T.empty() && T[0] == '.')
      T.insert(T.begin(), '0');
    else if (T.size() >= 2 && T[0] == '-' && T[1] == '.')
      T.insert(T.begin() + 1, '0');
    if (!T.empty() && T.back() == '.') T += '0';
    if (T == "-") return 0.0;
    return DecimalStrToFloat(T);
  }

  TPDFObject* ParseNumber() {
    bool HasDot = false;
    const std::string_view First = ReadNumberToken(HasDot);
    const double Value = TokenValue(First, HasDot);
    if (HasDot) return S.NewNumeric(Value);

    // "N G R" is a reference. Numbers that do not fit an object or generation
    // number only mean that this is no reference.
    const size_t AfterFirst = Pos;
    Skip();
    if (Pos < N && IsDigit(static_cast<unsigned char>(Src[Pos]))) {
      bool SecondDot = false;
      const std::string_view Second = ReadNumberToken(SecondDot);
      Skip();
      if (Pos < N && Src[Pos] == 'R') {
        int32_t ObjNum = 0, GenNum = 0;
        bool Ok = First == "-" || ParseInt32(First, ObjNum);  // a lone "-" is 0
        if (Ok) Ok = SecondDot ? TruncToInt32(DecimalStrToFloat(ByteString(Second)), GenNum)
                               : ParseInt32(Second, GenNum);
        if (Ok) {
          ++Pos;
          return S.NewIndirectRef(ObjNum, GenNum);
        }
      }
    }
    Pos = AfterFirst;
    return S.NewNumeric(Value);
  }

  TPDFObject* ParseLiteralString() {
    // Find the closing parenthesis first; an unterminated string is nothing.
    size_t P = Pos + 1;
    int64_t Nesting = 1;
    for (; P < N; ++P) {
      const char C = Src[P];
      if (C == '\\' && P + 2 < N && (Src[P + 1] == '(' || Src[P + 1] == ')' || Src[P + 1] == '\\')) {
        ++P;
        continue;
      }
      if (C == '(') {
        ++Nesting;
      } else if (C == ')') {
        if (--Nesting == 0) break;
      }
    }
    if (P >= N) return nullptr;
    const std::string_view Body = Src.substr(Pos + 1, P - Pos - 1);
    Pos = P + 1;

    ByteString Out;
    Out.reserve(Body.size());
    const size_t L = Body.size();
    size_t I = 0;
    while (I < L) {
      const char C = Body[I];
      if (C == '\r') {
        Out += '\n';
        ++I;
        if (I < L && Body[I] == '\n') ++I;
        continue;
      }
      if (C != '\\') {
        Out += C;
        ++I;
        continue;
      }
      if (I + 1 >= L) {  // a backslash at the very end stays
        Out += C;
        ++I;
        continue;
      }
      const char D = Body[I + 1];
      if (IsDigit(static_cast<unsigned char>(D))) {
        int Digits = 0;
        unsigned Value = 0;
        while (Digits < 3 && I + 1 + Digits < L && IsDigit(static_cast<unsigned char>(Body[I + 1 + Digits]))) {
          Value = Value * 8 + static_cast<unsigned>(Body[I + 1 + Digits] - '0');
          ++Digits;
        }
        Out += static_cast<char>(Value & 0xFF);
        I += 1 + Digits;
        continue;
      }
      switch (D) {
        case 'n': Out += '\n'; I += 2; break;
        case 'r': Out += '\r'; I += 2; break;
        case 't': Out += '\t'; I += 2; break;
        case 'b': Out += '\b'; I += 2; break;
        case 'f': Out += '\f'; I += 2; break;
        case '(': case ')': case '\\': Out += D; I += 2; break;
        case '\n': I += 2; break;
        case '\r':
          I += 2;
          if (I < L && Body[I] == '\n') ++I;
          break;
        default:  // unknown escape: both characters stay
          Out += C;
          Out += D;
          I += 2;
      }
    }
    return S.NewString(Out, smLiteral);
  }

  TPDFObject* ParseHexString() {
    const size_t Close = Src.find('>', Pos + 1);
    if (Close == std::string_view::npos) return nullptr;  // unterminated
    const std::string_view Body = Src.substr(Pos + 1, Close - Pos - 1);
    Pos = Close + 1;
    ByteString Out;
    Out.reserve(Body.size() / 2 + 1);
    int High = -1;
    for (unsigned char C : Body) {
      const int V = HexValue(C);
      if (V < 0) continue;
      if (High < 0) {
        High = V;
      } else {
        Out += static_cast<char>(High * 16 + V);
        High = -1;
      }
    }
    if (High >= 0) Out += static_cast<char>(High * 16);
    return S.NewString(Out, smHex);
  }

  TPDFObject* ParseName() {
    size_t P = Pos + 1;
    while (P < N && !IsNameTerminator(static_cast<unsigned char>(Src[P]))) ++P;
    const std::string_view Raw = Src.substr(Pos + 1, P - Pos - 1);
    Pos = P;
    ByteString Out;
    Out.reserve(Raw.size());
    for (size_t I = 0; I < Raw.size(); ++I) {
      if (Raw[I] == '#' && I + 2 < Raw.size()) {
        const int H = HexValue(static_cast<unsigned char>(Raw[I + 1]));
        const int Lo = HexValue(static_cast<unsigned char>(Raw[I + 2]));
        if (H >= 0 && Lo >= 0) {
          Out += static_cast<char>(H * 16 + Lo);
          I += 2;
          continue;
        }
      }
      Out += Raw[I];
    }
    return S.NewName(Out);
  }

  TPDFStructure& S;
  std::string_view Src;
  size_t N;
};

}  // namespace

TPDFObject* TPDFStructure::DecodeWithLength(const ByteString& Source, int32_t& ObjectLength) {
  return DecodeViewWithLength(Source, ObjectLength);
}

TPDFObject* TPDFStructure::DecodeViewWithLength(std::string_view Source, int32_t& ObjectLength) {
  ObjectLength = 0;
  try {
    TObjectParser Parser(*this, Source);
    TPDFObject* Result = Parser.ParseObject(0);
    const size_t Used = Parser.Pos;
    ObjectLength = Used > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                      : static_cast<int32_t>(Used);
    return Result ? Result : NewNull();
  } catch (const std::exception&) {
    // Out of memory on a huge text: report nothing parsed.
    ObjectLength = 0;
    return NewNull();
  }
}

TPDFObject* TPDFStructure::Decode(const ByteString& Source) {
  int32_t Length = 0;
  return DecodeWithLength(Source, Length);
}

ByteString TPDFStructure::DecodeString(const ByteString& Source) {
  if (Source.size() < 2) return ByteString();
  const std::string_view Body = std::string_view(Source).substr(1, Source.size() - 2);
  const size_t L = Body.size();
  ByteString Out;
  Out.reserve(L);
  size_t I = 0;
  while (I < L) {
    const char C = Body[I];
    if (C != '\\') {
      Out += C;
      ++I;
      continue;
    }
    if (I + 1 >= L) {  // a lone backslash at the end is dropped
      ++I;
      continue;
    }
    const char D = Body[I + 1];
    switch (D) {
      case 'b': Out += '\b'; I += 2; continue;
      case 't': Out += '\t'; I += 2; continue;
      case 'n': Out += '\n'; I += 2; continue;
      case 'f': Out += '\f'; I += 2; continue;
      case 'r': Out += '\r'; I += 2; continue;
      case '(': case ')': case '\\': Out += D; I += 2; continue;
      case '\n': I += 2; continue;
      case '\r':
        I += 2;
        if (I < L && Body[I] == '\n') ++I;
        continue;
      default:
        break;
    }
    // Octal: the longest run of three, two or one digits whose decimal
    // reading is at most 777, 77 or 7.
    static constexpr int kLimit[4] = {0, 7, 77, 777};
    bool Done = false;
    for (int K = 3; K >= 1 && !Done; --K) {
      if (I + K >= L) continue;  // fewer than K characters follow
      int Decimal = 0;
      unsigned Octal = 0;
      bool AllDigits = true;
      for (int J = 1; J <= K; ++J) {
        const unsigned char E = static_cast<unsigned char>(Body[I + J]);
        if (!IsDigit(E)) {
          AllDigits = false;
          break;
        }
        Decimal = Decimal * 10 + (E - '0');
        Octal = Octal * 8 + (E - '0');
      }
      if (!AllDigits || Decimal > kLimit[K]) continue;
      Out += static_cast<char>(Octal & 0xFF);
      I += 1 + K;
      Done = true;
    }
    if (!Done) ++I;  // any other escape: the backslash is dropped
  }
  return Out;
}

ByteString TPDFStructure::DecodeHex(const ByteString& Source) {
  if (Source.size() < 2 || Source.front() != '<' || Source.back() != '>') return ByteString();
  ByteString Digits;
  Digits.reserve(Source.size());
  for (size_t I = 1; I + 1 < Source.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(Source[I]);
    if (C >= 'a' && C <= 'z')
      Digits += static_cast<char>(C - 'a' + 'A');
    else if ((C >= 'A' && C <= 'Z') || IsDigit(C))
      Digits += static_cast<char>(C);
  }
  if (Digits.size() % 2 != 0) Digits += '0';
  ByteString Out;
  Out.reserve(Digits.size() / 2);
  for (size_t I = 0; I < Digits.size(); I += 2) {
    const int H = HexValue(static_cast<unsigned char>(Digits[I]));
    const int Lo = HexValue(static_cast<unsigned char>(Digits[I + 1]));
    Out += static_cast<char>(H >= 0 && Lo >= 0 ? H * 16 + Lo : 0);
  }
  return Out;
}

}  // namespace zembra
