// Field text settings and widget characteristics: the default appearance
// string /DA (edited as text, token by token), the quadding /Q, the
// appearance characteristics /MK, the border style /BS and the highlight
// mode /H. See PDFForm.h.
#include <cctype>
#include <cmath>
#include <string>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFForm.h"

namespace zembra {

namespace {

// A number of /DA at the structure's precision, followed by one blank.
ByteString FormatNumber(const TPDFStructure* S, double V) {
  // Without a structure the default precision applies. The closing blank lets callers join tokens
  // directly; SetFontSize trims it where a blank already follows.
  return FloatToDecimalStr(S ? S->PDFPrecNum : kDefaultPDFPrecNum, V) + " ";
}

// A colour component: at most 3 decimals, followed by one blank.
ByteString FormatColorComponent(double V) { return FloatToDecimalStr(3, V) + " "; }

size_t FindText(const ByteString& S, const char* T) { return S.find(T); }

// The text before the first Op, trimmed; empty when Op is absent.
bool TextBefore(const ByteString& S, const char* Op, ByteString& Out) {
  const size_t P = S.find(Op);
  // Out is not written on this path, so callers pass a fresh, empty string.
  if (P == ByteString::npos) return false;
  Out = TrimA(S.substr(0, P));
  return true;
}

// The text before the first operator token Op (blank or start before it,
// blank or end after it), trimmed; false when there is none. A font name
// holding the operator's letters is no operator.
bool TextBeforeOp(const ByteString& S, const char* Op, ByteString& Out) {
  const size_t Len = std::char_traits<char>::length(Op);
  // Goes on to the next match when one is part of a longer word: in "/Org 0 Tf 1 0 0 rg" the "rg"
  // of the font name is passed over and the last one is taken.
  for (size_t P = S.find(Op); P != ByteString::npos; P = S.find(Op, P + 1)) {
    // The cast matters where char is signed: bytes above 127 would be negative there and count as
    // blanks.
    const bool Before = P == 0 || static_cast<unsigned char>(S[P - 1]) <= ' ';
    const bool After = P + Len == S.size() || static_cast<unsigned char>(S[P + Len]) <= ' ';
    if (Before && After) {
      Out = TrimA(S.substr(0, P));
      return true;
    }
  }
  return false;
}

// Cuts the last blank-separated token off S and answers it.
ByteString CutLastToken(ByteString& S) {
  // Trimmed first, so that the blank found below stands before the last token and not behind it.
  // "1 0 0.5" answers "0.5" and leaves "1 0"; once S is empty, further calls answer an empty
  // token.
  S = TrimA(S);
  const size_t P = S.rfind(' ');
  ByteString Token;
  if (P == ByteString::npos) {
    Token = S;
    S.clear();
  } else {
    Token = S.substr(P + 1);
    S = S.substr(0, P);
  }
  return TrimA(Token);
}

double NumberOfToken(const ByteString& T) { return DecimalStrToFloat(T); }

}  // namespace

// ---------------------------------------------------------------------------
// Default appearance

ByteString TPDFField::DefaultAppearance() {
  TPDFObject* DA = GetInheritableValue(FSourceDict, "DA");
  // The form's own /DA is asked only when the field lookup finds none.
  if (!DA && Form && Form->FormDict()) DA = Form->FormDict()->EntryFor("DA");
  auto* S = AsString(ResolveObject(DA));
  // An empty answer also tells the setters below to compose a whole new string with font, size and
  // colour.
  return S ? S->AsString() : ByteString();
}

// Writes to the field's own dictionary even when DefaultAppearance read the string from elsewhere,
// so an edit to an inherited or form-wide default stays with this field.
void TPDFField::StoreDA(const ByteString& DA) {
  if (!FSourceDict || !FStructure) return;
  FSourceDict->Add("DA", FStructure->NewString(DA));
  RefreshAppearance();
}

// From "0 g /Helv 12 Tf" the text before Tf is "0 g /Helv 12"; cutting the size leaves "0 g
// /Helv", and what follows the last slash is "Helv". Empty when the operator, the size or the
// slash is missing.
ByteString TPDFField::GetDAFontResourceName() {
  ByteString T;
  if (!TextBefore(DefaultAppearance(), "Tf", T)) return ByteString();
  size_t P = T.rfind(' ');
  if (P == ByteString::npos) return ByteString();
  T = TrimA(T.substr(0, P));
  P = T.rfind('/');
  if (P == ByteString::npos) return ByteString();
  return T.substr(P + 1);
}

TPDFIndRef* TPDFField::GetDAFontRef() {
  const ByteString Name = GetDAFontResourceName();
  return Name.empty() || !Form ? nullptr : Form->GetFontRef(Name);
}

ByteString TPDFField::FontName() {
  const ByteString Name = GetDAFontResourceName();
  return Name.empty() || !Form ? ByteString() : Form->GetFontName(Name);
}

// The last token before Tf. A missing size gives 0, which is also the stored value for automatic
// sizing, so callers cannot tell the two apart.
double TPDFField::FontSize() {
  ByteString T;
  if (!TextBefore(DefaultAppearance(), "Tf", T)) return 0;
  const size_t P = T.rfind(' ');
  if (P == ByteString::npos) return 0;
  return NumberOfToken(TrimA(T.substr(P + 1)));
}

// Replaces only the size token, found by walking back from Tf, so font and colour stay as they
// are. In "/Helv 12 Tf" the walk stops at the blank before "12", and those two characters are
// exchanged.
void TPDFField::SetFontSize(double Value) {
  ByteString DA = DefaultAppearance();
  const ByteString Size = FormatNumber(FStructure, Value);
  const size_t Tf = DA.find("Tf");
  if (Tf != ByteString::npos && Tf > 0) {
    // Signed, because the walks below run down to -1 when they reach the start of the string.
    int64_t I = static_cast<int64_t>(Tf) - 1;
    while (I >= 0 && DA[static_cast<size_t>(I)] == ' ') --I;
    const int64_t End = I;
    while (I >= 0 && DA[static_cast<size_t>(I)] != ' ') --I;
    if (I >= 0 && End > I) {
      DA.replace(static_cast<size_t>(I + 1), static_cast<size_t>(End - I), TrimA(Size));
      StoreDA(DA);
      return;
    }
  }
  const ByteString Key = Form ? Form->GetDefaultFontKey() : ByteString();
  if (!DA.empty())
    DA += " /" + Key + " " + Size + "Tf";
  else
    DA = "/" + Key + " " + Size + "Tf 0 0 0 rg";
  StoreDA(DA);
}

// Walks back from Tf as SetFontSize does, but one token further, and keeps the size: "/Helv 12 Tf
// 0 g" with the key F1 becomes "/F1 12 Tf 0 g". FontKey comes without its slash.
void TPDFField::ReplaceDAFont(const ByteString& FontKey) {
  ByteString DA = DefaultAppearance();
  const size_t Tf = DA.find("Tf");
  if (Tf != ByteString::npos && Tf > 0) {
    auto At = [&](int64_t I) { return DA[static_cast<size_t>(I)]; };
    int64_t I = static_cast<int64_t>(Tf) - 1;
    while (I >= 0 && At(I) == ' ') --I;  // end of the size token
    while (I >= 0 && At(I) != ' ') --I;  // start of the size token
    if (I >= 0) {
      while (I >= 0 && At(I) == ' ') --I;  // end of the font token
      if (I >= 0) {
        const int64_t End = I;
        while (I >= 0 && At(I) != ' ') --I;  // blank before the font token, or the start
        DA.replace(static_cast<size_t>(I + 1), static_cast<size_t>(End - I), "/" + FontKey);
        StoreDA(DA);
        return;
      }
    }
  }
  // No font setting could be edited, so one with size 0 (automatic) is added; text already there
  // is kept, and an empty string also gets black as its colour.
  if (!DA.empty())
    DA += " /" + FontKey + " 0 Tf";
  else
    DA = "/" + FontKey + " 0 Tf 0 0 0 rg";
  StoreDA(DA);
}

void TPDFField::SetFontIndex(int32_t FontIndex) {
  const ByteString Key = Form ? Form->GetFontKey(FontIndex) : ByteString();
  // An index without a key leaves /DA unchanged.
  if (Key.empty()) {
    RefreshAppearance();
    return;
  }
  ReplaceDAFont(Key);
}

void TPDFField::SetStandardFont(int32_t StandardFontID) {
  // Only 0 to 13 are taken as indexes into the name table; any other number selects entry 4.
  if (StandardFontID < 0 || StandardFontID > 13) StandardFontID = 4;
  ReplaceDAFont(kStandardFormFontNames[StandardFontID]);
}

// Cuts out one colour operator with its operands, looking for rg, then k, then g. In "/Helv 12 Tf
// 1 0 0 rg" J walks back from the blank before rg over digits, dots and blanks to the "f" of Tf,
// leaving "/Helv 12 Tf" and a blank.
ByteString TPDFField::RemoveDAColor(const ByteString& DA) {
  size_t P = DA.find(" rg");
  size_t OpLen = 3;
  if (P == ByteString::npos) {
    P = DA.find(" k");
    OpLen = 2;
  }
  if (P == ByteString::npos) P = DA.find(" g");
  if (P == ByteString::npos) return DA;
  size_t J = P;
  while (J > 0 && (std::isdigit(static_cast<unsigned char>(DA[J - 1])) || DA[J - 1] == '.' || DA[J - 1] == ' '))
    --J;
  // A colour at the very start leaves nothing in front of it.
  const ByteString Prefix = DA.substr(0, J);
  // Skips the operator and the blank behind it. When the operator ends the string, Rest lies
  // beyond the end, where substr would throw, hence the size test below.
  const size_t Rest = P + OpLen + 1;
  return Prefix + " " + (Rest < DA.size() ? DA.substr(Rest) : ByteString());
}

// The old colour goes first and the new one is put at the end. With no string to extend, the
// default font at size 0 is written ahead of the colour.
void TPDFField::SetDAColor(const ByteString& ColorText) {
  const ByteString DA = RemoveDAColor(DefaultAppearance());
  if (!DA.empty())
    StoreDA(DA + " " + ColorText);
  else
    StoreDA("/" + (Form ? Form->GetDefaultFontKey() : ByteString()) + " 0 Tf " + ColorText);
}

void TPDFField::SetFontColor(double Red, double Green, double Blue) {
  SetDAColor(FormatColorComponent(Red) + FormatColorComponent(Green) + FormatColorComponent(Blue) + "rg");
}

void TPDFField::SetFontColor(double C, double M, double Y, double K) {
  SetDAColor(FormatColorComponent(C) + FormatColorComponent(M) + FormatColorComponent(Y) + FormatColorComponent(K) +
             "k");
}

void TPDFField::SetFontColor(const ByteString& CSName, double Tint) {
  // The colour space is selected before the tint, because scn reads its operand in the current
  // space.
  SetDAColor("/" + CSName + " cs " + FormatColorComponent(Tint) + "scn");
}

// Component counts from 1. Operands are cut from the right, so for "0.2 0.4 0.6 rg" component 1
// takes three cuts and gives 0.2, while component 3 takes one. A component beyond the operator's
// operands makes Times zero or less and gives 0.
double TPDFField::GetFontColor(int32_t Component) {
  if (Component < 1) return 0;
  const ByteString DA = DefaultAppearance();
  ByteString T;
  auto Cut = [&](int32_t Times) {
    ByteString Token;
    for (int32_t I = 0; I < Times; ++I) Token = CutLastToken(T);
    return Times > 0 ? NumberOfToken(Token) : 0.0;
  };
  if (TextBeforeOp(DA, "rg", T)) return Cut(4 - Component);
  if (TextBeforeOp(DA, "k", T)) return Cut(5 - Component);
  // Gray and tint have a single operand, so it answers for every component from 1 up.
  if (TextBeforeOp(DA, "g", T)) return Cut(1);
  if (TextBeforeOp(DA, "scn", T)) return Cut(1);
  return 0;
}

// Each later match overwrites R, so the order of the tests decides when several are found; the
// result is empty when none is.
ByteString TPDFField::GetFontColorSpace() {
  const ByteString DA = DefaultAppearance();
  ByteString R;
  if (FindText(DA, " rg") != ByteString::npos) R = "DeviceRGB";
  if (FindText(DA, " k") != ByteString::npos) R = "DeviceCMYK";
  if (FindText(DA, " scn") != ByteString::npos) {
    const size_t Cs = DA.find(" cs");
    if (Cs != ByteString::npos) {
      // Looks for the blank before the colour space name. Cs is tested for 0 because Cs - 1 would
      // wrap round in an unsigned type.
      const size_t Sp = DA.rfind(' ', Cs == 0 ? 0 : Cs - 1);
      const size_t From = Sp == ByteString::npos || Sp >= Cs ? 0 : Sp;
      R = "Separation:" + DA.substr(From, Cs - From);
    } else {
      R = "Separation:";
    }
  }
  if (FindText(DA, " g") != ByteString::npos) R = "DeviceGray";
  return R;
}

// ---------------------------------------------------------------------------
// Quadding

int32_t TPDFField::Alignment() {
  auto* N = AsNumeric(ResolveObject(GetInheritableValue(FSourceDict, "Q")));
  // A missing or non-numeric /Q reads as 0, left-justified.
  return N ? N->AsInteger() : 0;
}

void TPDFField::SetAlignment(int32_t Value) {
  if (!FSourceDict || !FStructure) return;
  FSourceDict->DeleteEntryByKeyName("Q");
  FSourceDict->Add("Q", FStructure->NewNumeric(Value));
  RefreshAppearance();
}

// ---------------------------------------------------------------------------
// Appearance characteristics

TPDFDictionary* TPDFField::OwnDictFor(const ByteString& Key, bool Create) {
  if (!FSourceDict || !FStructure) return nullptr;
  TPDFObject* V = Lookup(FSourceDict).ValueFor(Key);
  // An entry of another type gives null even with Create, and is not replaced; a new dictionary is
  // made only where the key has no value.
  if (V || !Create) return AsDictionary(V);
  TPDFDictionary* D = FStructure->NewDictionary();
  // The dictionary is stored as an object of its own when a reference can be had, else directly in
  // the field. D is answered in both cases, for the caller to fill.
  if (TPDFIndRef* Ref = NewIndObj(D))
    FSourceDict->Add(Key, Ref);
  else
    FSourceDict->Add(Key, D);
  return D;
}

// Does not refresh the appearance, so a setter with several entries, such as SetIconStyle, can do
// so once at its end.
void TPDFField::SetMKEntry(const ByteString& Key, TPDFObject* Value) {
  if (TPDFDictionary* MK = OwnDictFor("MK", true)) {
    MK->DeleteEntryByKeyName(Key);
    MK->Add(Key, Value);
  }
}

TPDFObject* TPDFField::GetMKEntry(const ByteString& Key) {
  // Create is false, so that reading a characteristic does not add an empty /MK to the field.
  TPDFDictionary* MK = OwnDictFor("MK", false);
  return Lookup(MK).ValueFor(Key);
}

// The number of values tells a reader the colour space: one is gray, three RGB, four CMYK.
void TPDFField::SetMKColor(const ByteString& Key, std::initializer_list<double> Values) {
  if (FStructure) SetMKEntry(Key, FStructure->NewDoubleArray(Values));
}

void TPDFField::SetBorderColor(double Red, double Green, double Blue) {
  SetMKColor("BC", {Red, Green, Blue});
  RefreshAppearance();
}

void TPDFField::SetBorderColor(double C, double M, double Y, double K) { SetMKColor("BC", {C, M, Y, K}); }

void TPDFField::SetBorderColor(const ByteString& CSName, double Tint) {
  SetMKColor("BC", {Tint});
  // The one-value array would read as plain gray, so the name of the colour space is kept in an
  // entry beside it.
  if (FStructure) SetMKEntry("ZembraBCColorSpace", FStructure->NewName(CSName));
  RefreshAppearance();
}

void TPDFField::RemoveBorderColor() {
  if (TPDFDictionary* MK = OwnDictFor("MK", false)) MK->DeleteEntryByKeyName("BC");
}

namespace {
double ColorItem(TPDFObject* Arr, int32_t Component) {
  auto* A = AsArray(Arr);
  // Component counts from 1. Outside the array, or without one, the answer is 0, the same as for a
  // stored zero.
  if (!A || Component < 1 || Component > A->Count()) return 0;
  auto* N = AsNumeric(A->GetItem(Component - 1));
  return N ? N->AsDouble() : 0;
}
}  // namespace

double TPDFField::GetBorderColor(int32_t Component) { return ColorItem(GetMKEntry("BC"), Component); }
double TPDFField::GetBackgroundColor(int32_t Component) { return ColorItem(GetMKEntry("BG"), Component); }

void TPDFField::SetBackgroundColor(double Red, double Green, double Blue) {
  SetMKColor("BG", {Red, Green, Blue});
  RefreshAppearance();
}

void TPDFField::SetBackgroundColor(double C, double M, double Y, double K) {
  SetMKColor("BG", {C, M, Y, K});
  RefreshAppearance();
}

void TPDFField::SetBackgroundColor(const ByteString& CSName, double Tint) {
  SetMKColor("BG", {Tint});
  if (FStructure) SetMKEntry("ZembraBGColorSpace", FStructure->NewName(CSName));
  RefreshAppearance();
}

void TPDFField::SetCaption(const WideString& NewCaption) {
  if (!FStructure) return;
  SetMKEntry("CA", FStructure->NewTextString(NewCaption));
  RefreshAppearance();
}

WideString TPDFField::GetCaption() {
  auto* S = AsString(GetMKEntry("CA"));
  return S ? S->AsTextString() : WideString();
}

void TPDFField::SetRotation(int32_t Angle) {
  if (!FStructure) return;
  SetMKEntry("R", FStructure->NewNumeric(Angle));
  RefreshAppearance();
}

int32_t TPDFField::GetRotation() {
  auto* N = AsNumeric(GetMKEntry("R"));
  return N ? N->AsInteger() : 0;
}

void TPDFField::SetIcon(const ByteString& Key, TPDFIndRef* Ref) {
  // A null reference leaves the present icon in place.
  if (!Ref) return;
  SetMKEntry(Key, Ref);
  RefreshAppearance();
}

void TPDFField::SetIconStyle(int32_t Placement, const ByteString& AScale, const ByteString& ScaleType, double HShift,
                             double VShift) {
  if (!FStructure) return;
  TPDFStructure& S = *FStructure;
  SetMKEntry("TP", S.NewNumeric(Placement));
  // Built anew on each call, so nothing from a former /IF carries over.
  TPDFDictionary* IF = S.NewDictionary();
  SetMKEntry("IF", IF);
  IF->Add("SW", S.NewName(AScale));
  IF->Add("S", S.NewName(ScaleType));
  // The shifts are fractions of the space left over around the icon; 0.5 and 0.5 centre it.
  IF->Add("A", S.NewDoubleArray({HShift, VShift}));
  RefreshAppearance();
}

// ---------------------------------------------------------------------------
// Border style and highlight

void TPDFField::SetBorderStyle(double AWidth, const ByteString& Style, double DashOn, double DashOff) {
  TPDFDictionary* BS = OwnDictFor("BS", true);
  if (!BS) return;
  // FStructure cannot be null here: OwnDictFor answers null without it.
  TPDFStructure& S = *FStructure;
  // /D is removed too, since it is written again only for the dashed style; otherwise a change
  // from dashed to solid would keep the old dash array.
  for (const char* K : {"Type", "W", "S", "D"}) BS->DeleteEntryByKeyName(K);
  BS->Add("Type", S.NewName("Border"));
  BS->Add("W", S.NewNumeric(AWidth));
  BS->Add("S", S.NewName(Style));
  if (Style == "D") BS->Add("D", S.NewDoubleArray({DashOn, DashOff}));
  RefreshAppearance();
}

namespace {
// The /BS dictionary when its /Type is absent or /Border.
TPDFDictionary* BorderDict(TPDFField& F, TPDFDictionary* BS) {
  if (!BS) return nullptr;
  TPDFObject* T = F.Lookup(BS).ValueFor("Type");
  if (!T) return BS;
  auto* N = AsName(T);
  // A /Type that is not a name rejects the dictionary as well.
  return N && N->FValue == "Border" ? BS : nullptr;
}
}  // namespace

ByteString TPDFField::GetBorderStyle() {
  TPDFDictionary* BS = BorderDict(*this, OwnDictFor("BS", false));
  // The first "S" is the key, the second the fallback, a solid border.
  return Lookup(BS).NameFor("S", "S");
}

double TPDFField::GetBorderProperty(TPDFBorderProperty BP) {
  TPDFDictionary* BS = BorderDict(*this, OwnDictFor("BS", false));
  if (!BS) return 0;
  if (BP == bpWidth) return Lookup(BS).NumberFor("W", 0);
  // Dash lengths count only under the dashed style, even if a /D array is present.
  if (GetBorderStyle() != "D") return 0;
  auto* D = Lookup(BS).ArrayFor("D");
  // Exactly two items are expected, the on and off lengths as SetBorderStyle writes them; an array
  // of any other length reads as 0.
  if (!D || D->Count() != 2) return 0;
  auto* N = AsNumeric(D->GetItem(BP == bpDashOn ? 0 : 1));
  return N ? N->AsDouble() : 0;
}

void TPDFField::SetHighlightMode(const ByteString& Mode) {
  if (!FSourceDict || !FStructure) return;
  FSourceDict->DeleteEntryByKeyName("H");
  FSourceDict->Add("H", FStructure->NewName(Mode));
  RefreshAppearance();
}

}  // namespace zembra
