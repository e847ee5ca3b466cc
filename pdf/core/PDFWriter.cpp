// Object writer: the PDF text of every object kind, its compact form, and
// KillWhitespace.
//
// Whatever is written here must parse back (PDFParser.cpp) into an equal
// object: the written form doubles as the identity of objects in comparisons
// and as the carrier of copies between structures.
#include <cmath>
#include <cstdint>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendInt(ByteString& Out, int32_t Value) {
  char Buf[16];
  int Len = 0;
  uint32_t Mag = Value < 0 ? 0u - static_cast<uint32_t>(Value) : static_cast<uint32_t>(Value);
  do {
    Buf[Len++] = static_cast<char>('0' + Mag % 10);
    Mag /= 10;
  } while (Mag != 0);
  if (Value < 0) Out += '-';
  while (Len > 0) Out += Buf[--Len];
}

bool EndsWithLF(const ByteString& S) { return !S.empty() && S.back() == '\n'; }

// Bytes a name writes as "#" and two hex digits.
bool NameNeedsEscape(uint8_t C) {
  if (C <= 32 || C >= 127) return true;
  switch (C) {
    case '/': case '(': case ')': case '#': case '%':
    case '[': case '{': case '}': case ']': case '<': case '>':
      return true;
    default:
      return false;
  }
}

}  // namespace

void TPDFNull::OutputTo(ByteString& Out) const { Out += "null"; }

void TPDFBoolean::OutputTo(ByteString& Out) const { Out += FValue ? "true" : "false"; }

void TPDFNumeric::OutputTo(ByteString& Out) const {
  // NaN and infinities have no PDF form: they are written as 0.
  AppendDecimal(Out, FOwner ? FOwner->PDFPrecNum : 4, FValue);
}

void TPDFString::OutputTo(ByteString& Out) const {
  if (StringMode == smHex) {
    Out.reserve(Out.size() + FValue.size() * 2 + 2);
    Out += '<';
    for (unsigned char C : FValue) {
      Out += kHexDigits[C >> 4];
      Out += kHexDigits[C & 15];
    }
    Out += '>';
    return;
  }
  size_t Size = 2;
  for (unsigned char C : FValue) {
    switch (C) {
      case 8: case 9: case 10: case 12: case 13: case '(': case ')': case '\\':
        Size += 2;
        break;
      default:
        Size += 1;
    }
  }
  Out.reserve(Out.size() + Size);
  Out += '(';
  for (char C : FValue) {
    switch (C) {
      case 8: Out += "\\b"; break;
      case 9: Out += "\\t"; break;
      case 10: Out += "\\n"; break;
      case 12: Out += "\\f"; break;
      case 13: Out += "\\r"; break;
      case '(': Out += "\\("; break;
      case ')': Out += "\\)"; break;
      case '\\': Out += "\\\\"; break;
      default: Out += C;
    }
  }
  Out += ')';
}

void TPDFName::OutputTo(ByteString& Out) const {
  Out += '/';
  // Runs of plain characters go in one piece.
  size_t Run = 0;
  for (size_t I = 0; I < FValue.size(); ++I) {
    const auto C = static_cast<unsigned char>(FValue[I]);
    if (!NameNeedsEscape(C)) continue;
    Out.append(FValue, Run, I - Run);
    Out += '#';
    Out += kHexDigits[C >> 4];
    Out += kHexDigits[C & 15];
    Run = I + 1;
  }
  Out.append(FValue, Run, FValue.size() - Run);
}

void TPDFIndRef::OutputTo(ByteString& Out) const {
  AppendInt(Out, ObjNum);
  Out += ' ';
  AppendInt(Out, GenNum);
  Out += " R";
}

void TPDFArray::OutputTo(ByteString& Out) const {
  const size_t Start = Out.size();
  size_t LineStart = Start;
  Out += "[ ";
  const int32_t N = Count();
  for (int32_t I = 0; I < N; ++I) {
    if (Items[I]) Items[I]->OutputTo(Out);
    if (!EndsWithLF(Out)) Out += ' ';
    // Long arrays are broken after a blank once a line exceeds 80 characters.
    if (Out.size() - LineStart > 80) {
      Out += '\n';
      LineStart = Out.size();
    }
  }
  Out += ']';
}

void TPDFDictionary::OutputTo(ByteString& Out) const {
  const size_t N = Entries.size();
  const bool OldLayout = FOwner ? FOwner->OldFormat : true;
  const bool MultiLine = N > 1 || OldLayout;
  Out += "<<";
  Out += MultiLine ? '\n' : ' ';
  for (const TPDFEntry& E : Entries) {
    if (E.Key) E.Key->OutputTo(Out);
    Out += ' ';
    if (E.Value) E.Value->OutputTo(Out);
    if (MultiLine && !EndsWithLF(Out)) Out += '\n';
  }
  if (N == 1 && !OldLayout) Out += ' ';
  Out += ">>\n";
}

void TPDFStream::OutputHeadTo(ByteString& Out) const {
  if (FDict)
    FDict->OutputTo(Out);
  else
    Out += "<<\n>>\n";
  Out += "stream\n";
}

void TPDFStream::OutputTo(ByteString& Out) const {
  OutputHeadTo(Out);
  // Room for the data and for what the caller ends the object with.
  Out.reserve(Out.size() + FStream.size() + 32);
  Out += FStream;
  Out += "\nendstream";
}

// ---------------------------------------------------------------------------
// The compact form

namespace {

// A line of compact text is broken before the next token once it is this
// long (no line of a dictionary or array grows without end).
constexpr size_t kCompactLineLength = 200;

// Bytes that are neither white space nor a delimiter: two tokens that meet
// at two such bytes need a blank between them.
bool IsRegular(char C) {
  switch (C) {
    case ' ': case '\n': case '\r': case '\t': case '\f': case '\0':
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return false;
    default:
      return true;
  }
}

// Whether AObj's text begins with a regular byte (numbers, references,
// booleans, null); names, strings, arrays and dictionaries begin with a
// delimiter.
bool BeginsRegular(const TPDFObject& AObj) {
  switch (AObj.SpyType) {
    case 'N': case 's': case 'A': case 'D': case 'S':
      return false;
    default:
      return true;
  }
}

// What goes between the text so far and the next token: a line break on a
// long line; else a blank where the token would run into the one before
// (also after an empty name, whose slash alone would join the next token).
void Separate(ByteString& Out, size_t& LineStart, bool ANextRegular) {
  if (Out.size() - LineStart >= kCompactLineLength) {
    Out += '\n';
    LineStart = Out.size();
    return;
  }
  if (Out.empty()) return;
  const char Last = Out.back();
  if ((ANextRegular && IsRegular(Last)) || Last == '/') Out += ' ';
}

void CompactTo(const TPDFObject& AObj, ByteString& Out, size_t& LineStart) {
  switch (AObj.SpyType) {
    case 'A': {
      const auto& A = static_cast<const TPDFArray&>(AObj);
      Out += '[';
      for (int32_t I = 0, N = A.Count(); I < N; ++I)
        if (const TPDFObject* Item = A.GetItem(I)) {
          Separate(Out, LineStart, BeginsRegular(*Item));
          CompactTo(*Item, Out, LineStart);
        }
      Out += ']';
      return;
    }
    case 'D': {
      const auto& D = static_cast<const TPDFDictionary&>(AObj);
      Out += "<<";
      for (int32_t I = 0, N = D.Count(); I < N; ++I) {
        const TPDFEntry E = D.GetEntry(I);
        if (E.Key) {
          Separate(Out, LineStart, false);
          E.Key->OutputTo(Out);
        }
        if (E.Value) {
          Separate(Out, LineStart, BeginsRegular(*E.Value));
          CompactTo(*E.Value, Out, LineStart);
        }
      }
      Out += ">>";
      return;
    }
    case 'S': {
      const auto& S = static_cast<const TPDFStream&>(AObj);
      if (S.Dictionary())
        CompactTo(*S.Dictionary(), Out, LineStart);
      else
        Out += "<<>>";
      Out.reserve(Out.size() + S.FStream.size() + 32);
      Out += "\nstream\n";
      Out += S.FStream;
      Out += "\nendstream";
      LineStart = Out.size() - 9;
      return;
    }
    default:
      AObj.OutputTo(Out);
  }
}

}  // namespace

ByteString TPDFObject::OutputCompact() const {
  ByteString Out;
  OutputCompactTo(Out);
  return Out;
}

void TPDFObject::OutputCompactTo(ByteString& Out) const {
  const size_t Break = Out.rfind('\n');
  size_t LineStart = Break == ByteString::npos ? 0 : Break + 1;
  CompactTo(*this, Out, LineStart);
}

// ---------------------------------------------------------------------------
// KillWhitespace: one token a line. Nothing in the engine needs it; it is kept
// for looking at object text.

ByteString TPDFStructure::KillWhitespace(const ByteString& OrigS) {
  const ByteString S = OrigS + '\n';
  const size_t N = S.size();
  ByteString R;
  R.reserve(N + N / 4);
  auto IsWhite = [](unsigned char C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; };
  auto NewLine = [&R]() {
    if (!R.empty() && R.back() != '\n') R += '\n';
  };
  int DictDepth = 0;
  size_t I = 0;
  while (I < N) {
    const unsigned char C = static_cast<unsigned char>(S[I]);
    if (IsWhite(C)) {
      while (I < N && IsWhite(static_cast<unsigned char>(S[I]))) ++I;
      NewLine();
      continue;
    }
    if (C == '<' && I + 1 < N && S[I + 1] == '<') {
      NewLine();
      R += "<<\n";
      ++DictDepth;
      I += 2;
      continue;
    }
    if (C == '>' && I + 1 < N && S[I + 1] == '>') {
      NewLine();
      R += ">>\n";
      if (DictDepth > 0) --DictDepth;
      I += 2;
      continue;
    }
    if (C == '[' || C == ']') {
      NewLine();
      R += static_cast<char>(C);
      R += '\n';
      ++I;
      continue;
    }
    if (C == '/') {
      NewLine();
      R += '/';
      ++I;
      while (I < N) {
        const unsigned char D = static_cast<unsigned char>(S[I]);
        if (IsWhite(D) || D == '(' || D == '<' || D == '>' || D == '[' || D == ']' || D == '{' || D == '/' ||
            D == '%')
          break;
        R += static_cast<char>(D);
        ++I;
      }
      continue;
    }
    if (C == '(') {
      NewLine();
      int Depth = 0;
      while (I < N) {
        const char D = S[I];
        R += D;
        ++I;
        if (D == '\\' && I < N) {
          R += S[I];
          ++I;
          continue;
        }
        if (D == '(') ++Depth;
        if (D == ')' && --Depth == 0) break;
      }
      R += '\n';
      continue;
    }
    if (C == '<') {
      NewLine();
      while (I < N) {
        const char D = S[I];
        ++I;
        if (D == ' ' || D == '\r' || D == '\n') continue;
        R += D;
        if (D == '>') break;
      }
      R += '\n';
      continue;
    }
    if (C == '%' && DictDepth > 0 && (R.empty() || R.back() == '\n')) {
      while (I < N && S[I] != '\r' && S[I] != '\n') ++I;
      continue;
    }
    if (DictDepth == 0 && S.compare(I, 6, "stream") == 0) {
      NewLine();
      R.append(S, I, ByteString::npos);
      break;
    }
    R += static_cast<char>(C);
    ++I;
  }
  size_t Lead = 0;
  while (Lead < R.size() && IsWhite(static_cast<unsigned char>(R[Lead]))) ++Lead;
  return R.substr(Lead);
}

}  // namespace zembra
