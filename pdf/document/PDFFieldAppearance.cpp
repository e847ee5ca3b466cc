// Field appearance streams: the normal appearance of text, push button,
// choice and signature fields (background, border and the text in the
// default appearance's font, size and colour), the off and on states of
// check boxes and radio buttons, and the refresh rule every property setter
// ends with. See PDFForm.h.
//
// Multi-line text is laid out here, line by line (wrapped at line ends and
// blanks with the font's own width measurement through the painter); comb
// text is set by the painter's comb.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFForm.h"
#include "platform/FontServices.h"

namespace zembra {

namespace {

constexpr uint32_t Bit(int32_t N) { return N >= 1 && N <= 32 ? (1u << (N - 1)) : 0u; }

// Longest text an appearance lays out; a longer value is cut for drawing
// only (the value itself stays whole).
constexpr size_t kMaxDrawnChars = 20000;

double Num(TPDFObject* O, double Default = 0) {
  auto* N = AsNumeric(O);
  return N ? N->AsDouble() : Default;
}

// Lines of Text broken at CR, LF and CR LF, then wrapped at blanks so that
// each fits MaxWidth (a word wider than the box is broken by characters).
// Widths are summed per character, so the layout stays linear in the text.
std::vector<WideString> WrapLines(TPDFPainter& P, const WideString& Text, double MaxWidth) {
  std::unordered_map<char16_t, double> Cache;
  auto CharW = [&](char16_t C) {
    auto [It, New] = Cache.try_emplace(C, 0.0);
    if (New) It->second = P.WideTextWidth(WideString(1, C));
    return It->second;
  };
  std::vector<WideString> Lines;
  WideString Line, Word;
  double LineW = 0, WordW = 0;
  auto FlushLine = [&] {
    Lines.push_back(Line);
    Line.clear();
    LineW = 0;
  };
  auto PlaceWord = [&] {
    const double Space = Line.empty() ? 0 : CharW(u' ');
    if (!Line.empty() && LineW + Space + WordW > MaxWidth) FlushLine();
    if (!Line.empty()) {
      Line.push_back(u' ');
      LineW += CharW(u' ');
    }
    for (char16_t C : Word) {
      const double CW = CharW(C);
      if (!Line.empty() && LineW + CW > MaxWidth && Line.back() != u' ') FlushLine();
      Line.push_back(C);
      LineW += CW;
    }
    Word.clear();
    WordW = 0;
  };
  for (size_t I = 0; I <= Text.size(); ++I) {
    const char16_t C = I < Text.size() ? Text[I] : u'\n';
    if (C == u'\r' || C == u'\n') {
      PlaceWord();
      FlushLine();
      if (C == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    } else if (C == u' ') {
      PlaceWord();
    } else {
      Word.push_back(C);
      WordW += CharW(C);
    }
  }
  return Lines;
}

// The largest size up to 12 (and up to ASize) at which AText wrapped to ABoxW
// fits ABoxH, found to ten halvings above 1; the font is left selected at
// some size.
double FittingSize(TPDFPainter& P, TPDFFont* AFont, const WideString& AText, double ABoxW, double ABoxH,
                   double ASize) {
  auto Fits = [&](double Sz) {
    P.SelectFont(AFont, Sz);
    return WrapLines(P, AText, ABoxW).size() * P.TextHeight() <= ABoxH;
  };
  double Best = std::max(1.0, std::min(ASize, 12.0));
  if (!Fits(Best)) {
    double Lo = 1, Hi = Best;
    for (int32_t Step = 0; Step < 10; ++Step) {
      const double Mid = (Lo + Hi) / 2;
      (Fits(Mid) ? Lo : Hi) = Mid;
    }
    Best = Lo;
  }
  return Best;
}

// The text colour of the field's default appearance, in its colour space.
void SelectDAColor(TPDFField& F, TPDFPainter& P) {
  const ByteString CS = F.GetFontColorSpace();
  if (CS == "DeviceRGB") {
    P.SetTextColor(F.GetFontColor(1), F.GetFontColor(2), F.GetFontColor(3));
  } else if (CS == "DeviceGray") {
    P.SetTextColor(FloatToDecimalStr(3, F.GetFontColor(1)) + " g");
  } else if (CS == "DeviceCMYK") {
    P.SetTextColor(F.GetFontColor(1), F.GetFontColor(2), F.GetFontColor(3), F.GetFontColor(4));
  } else if (CS.rfind("Separation:", 0) == 0) {
    ByteString Name = TrimA(CS.substr(11));
    if (!Name.empty() && Name[0] == '/') Name.erase(0, 1);
    if (!Name.empty()) P.SetTextColor("/" + Name + " cs " + FloatToDecimalStr(3, F.GetFontColor(1)) + " scn");
  }
}

// Content text rotating the box for /MK /R 90, 180 and 270.
ByteString RotationText(TPDFPainter& P, int32_t R, double FW, double FH) {
  auto N = [&](double V) { return FloatToDecimalStr(P.PDFPrecNum, V) + " "; };
  switch (R) {
    case 90: return "0 1 -1 0 " + N(FW) + "0 cm\n";
    case 180: return "-1 0 0 -1 " + N(FW) + N(FH) + "cm\n";
    case 270: return "0 -1 1 0 0 " + N(FH) + "cm\n";
    default: return ByteString();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Refresh

void TPDFField::RefreshAppearance() {
  if (!Form || !Form->FormDict()) return;
  if (Form->GetNeedAppearances().empty()) Form->NeedAppearances(true);
  const TPDFFieldType T = FieldType();
  if (T == ftText) {
    // Every widget shows the value in viewers that do not build appearances
    // themselves as well; NeedAppearances still lets the others rebuild.
    UpdateWidgetAppearances();
  } else if (Form->GetNeedAppearances() == "false") {
    if (T == ftPushButton || T == ftSignature) UpdateAppearanceStream(false);
  } else if (T == ftPushButton || T == ftChoice || T == ftSignature) {
    RemoveAppearanceStream();
  }
}

void TPDFField::UpdateWidgetAppearances() {
  if (!FSourceDict || !Form) return;
  if (FSourceDict->FindIndexByKeyName("Rect") >= 0) UpdateAppearanceStream(false);
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  if (!Kids) return;
  for (int32_t I = 1; I <= Kids->Count(); ++I) {
    auto* Ref = AsIndRef(Kids->GetItem(I - 1));
    auto* Dict = Ref ? AsDictionary(ResolveObject(Ref)) : nullptr;
    // A kid with a name of its own is a field with its own value.
    if (!Dict || Dict == FSourceDict || Dict->FindIndexByKeyName("T") >= 0) continue;
    if (Dict->FindIndexByKeyName("Rect") < 0) continue;
    if (TPDFField* Kid = Form->FindFormField(Ref); Kid && Kid != this) {
      Kid->UpdateAppearanceStream(false);
    } else if (std::unique_ptr<TPDFField> Temp = MakeTempChild(I)) {
      Temp->FStructure = FStructure;
      Temp->UpdateAppearanceStream(false);
    }
  }
}

void TPDFField::RemoveAppearanceStream() {
  if (!FSourceDict) return;
  FSourceDict->DeleteEntryByKeyName("AP");
  auto* Kids = Lookup(FSourceDict).ArrayFor("Kids");
  if (!Kids || !Form) return;
  for (int32_t I = 0; I < Kids->Count(); ++I)
    if (auto* Ref = AsIndRef(Kids->GetItem(I)))
      if (TPDFField* Kid = Form->FindFormField(Ref); Kid && Kid != this && Kid->SourceDict())
        Kid->SourceDict()->DeleteEntryByKeyName("AP");
}

bool TPDFField::HasTypeFlag(int32_t B) {
  static constexpr int32_t kText[] = {13, 14, 21, 23, 24, 25, 28};
  static constexpr int32_t kButton[] = {16, 17, 26};
  static constexpr int32_t kChoice[] = {18, 19, 20, 22, 23, 27};
  auto Listed = [B](const auto& L) { return std::find(std::begin(L), std::end(L), B) != std::end(L); };
  bool Applies = false;
  switch (FieldType()) {
    case ftText: Applies = Listed(kText); break;
    case ftPushButton:
    case ftCheckbox:
    case ftRadioButton: Applies = Listed(kButton); break;
    case ftChoice: Applies = Listed(kChoice); break;
    default: break;
  }
  return Applies && (static_cast<uint32_t>(Flags()) & Bit(B)) != 0;
}

// ---------------------------------------------------------------------------
// Fonts for values

namespace {

// Whether a font of the form's resources is known to have glyphs for all the
// characters its encoding names: an embedded subset (a "ABCDEF+" name) holds
// only the glyphs of the text it was made for.
bool SubsetName(const ByteString& AName) {
  if (AName.size() < 8 || AName[6] != '+') return false;
  for (size_t I = 0; I < 6; ++I)
    if (AName[I] < 'A' || AName[I] > 'Z') return false;
  return true;
}

}  // namespace

bool TPDFField::ShowsText(const TPDFFont& AFont, const WideString& AText) {
  WideString LShown;
  for (const char16_t C : AText)
    if (C != u'\r' && C != u'\n') LShown.push_back(C);
  if (LShown.empty()) return true;
  if (AFont.FFontType == ftUnknown || SubsetName(AFont.FFontName)) return false;
  return AFont.CanDrawText(LShown);
}

std::unique_ptr<TPDFFont> TPDFField::FontForText(TPDFDictionary* ADR, const WideString& AText) {
  if (!ADR || !FStructure) return nullptr;
  TPDFStructure& S = *FStructure;
  auto* Fonts = Lookup(ADR).DictFor("Font");
  if (!Fonts) {
    Fonts = S.NewDictionary();
    ADR->Add("Font", Fonts);
  }
  for (int32_t I = 0; I < Fonts->Count() && I < 1000; ++I) {
    const TPDFEntry LEntry = Fonts->GetEntry(I);
    if (!LEntry.Key) continue;
    auto F = std::make_unique<TPDFFont>(FStructure, LEntry.Key->FValue);
    auto* Ref = AsIndRef(LEntry.Value);
    if (!Ref) continue;
    F->PopulateFromIndRef(Ref);
    if (F->FFontType == ftStandard && ShowsText(*F, AText)) return F;
  }
  WideString LShown;
  for (const char16_t C : AText)
    if (C != u'\r' && C != u'\n') LShown.push_back(C);
  // A fresh resource name.
  ByteString LKey;
  for (int32_t N = 1; N < 100000; ++N) {
    LKey = "ZaF" + IntToStrA(N);
    if (Fonts->FindIndexByKeyName(LKey) < 0) break;
  }
  auto F = std::make_unique<TPDFFont>(FStructure, LKey);
  F->NewStandardFont("Helvetica", 5);
  if (!F->FIndRef || !F->CanDrawText(LShown)) {
    platform::TFontFace LFace;
    if (!platform::MatchFontFaceForCharacters(CodePointsOf(LShown), LFace)) return nullptr;
    F = std::make_unique<TPDFFont>(FStructure, LKey);
    if (!F->NewSubsettedTrueTypeFont(LFace.Family, LShown + u" ", 0) || !F->FIndRef) return nullptr;
    if (!F->CanDrawText(LShown)) return nullptr;
  }
  Fonts->Add(LKey, F->FIndRef);
  return F;
}

// ---------------------------------------------------------------------------
// Normal appearance

void TPDFField::UpdateAppearanceStream(bool /*OnlyIfNecessary*/) {
  // The appearance is always drawn anew: a value may have changed since
  // the stream was made, and flattening must show the value as it is now.
  const TPDFFieldType T = FieldType();
  if (!FSourceDict || !FStructure || !Form || !Form->FormDict()) return;
  if (!(FWidth > 0) || !(FHeight > 0)) return;
  if (T != ftText && T != ftPushButton && T != ftChoice && T != ftSignature) return;
  TPDFStructure& S = *FStructure;
  WideString Text = T == ftPushButton ? GetCaption() : T == ftSignature ? WideString() : GetValue();
  if (Text.size() > kMaxDrawnChars) Text.resize(kMaxDrawnChars);

  TPDFObject* DRRaw = Form->FormDict()->EntryFor("DR");
  auto* DR = AsDictionary(ResolveObject(DRRaw));
  const int32_t Q = static_cast<int32_t>(Num(ResolveObject(GetInheritableValue(FSourceDict, "Q"))));
  auto* AP = Lookup(FSourceDict).DictFor("AP");
  auto* MK = Lookup(FSourceDict).DictFor("MK");
  const int32_t R = static_cast<int32_t>(Lookup(MK).NumberFor("R", 0));

  if (!AP) {
    AP = S.NewDictionary();
    FSourceDict->Add("AP", AP);
  }
  auto* Stream = Lookup(AP).StreamFor("N");
  if (!Stream) {
    Stream = S.NewStream(ByteString(), false);
    TPDFIndRef* Ref = NewIndObj(Stream);
    if (!Ref) return;
    AP->DeleteEntryByKeyName("N");
    AP->Add("N", Ref);
  }
  if (!DR) return;
  ByteString Content = Stream->GetDecodedStream();

  double W = FWidth, H = FHeight;
  const int32_t Quarter = R / 90;
  if (Quarter > 0 && Quarter % 2 == 1) std::swap(W, H);

  TPDFPainter P;
  P.PDFPrecNum = S.PDFPrecNum;
  const ByteString Rotation = RotationText(P, R, FWidth, FHeight);
  // Comb cells narrower than a point cannot show a character; such a
  // maximum length lays the text out as one line.
  const bool CombMode = HasTypeFlag(25) && !HasTypeFlag(14) && !HasTypeFlag(21) && MaxLen() > 0 && MaxLen() <= W;
  double M = 2;
  DrawBackgroundAndBorder(P, M, W, H, CombMode ? MaxLen() : 0);

  std::unique_ptr<TPDFFont> Font;
  if (TPDFIndRef* FontRef = GetDAFontRef()) {
    Font = std::make_unique<TPDFFont>(FStructure, GetDAFontResourceName());
    Font->PopulateFromIndRef(FontRef);
  }
  // A value the default appearance's font cannot show is drawn with a font
  // of the form's resources that can, else with one added to them.
  if (Font && !ShowsText(*Font, Text)) {
    if (std::unique_ptr<TPDFFont> Other = FontForText(DR, Text)) Font = std::move(Other);
  }
  if (Font) {
    const bool AutoSize = !(FontSize() > 0);
    double Size = AutoSize ? H - 4 : FontSize();
    if (!(Size > 0)) Size = 1;
    Size = std::min(Size, 10000.0);
    P.SelectFont(Font.get(), Size);

    SelectDAColor(*this, P);

    double X = M;
    P.SetTextAlign(paLeft);
    if (T == ftText && Q == 1) {
      X = W / 2;
      P.SetTextAlign(paCenter);
    } else if (T == ftText && Q == 2) {
      X = W - M;
      P.SetTextAlign(paRight);
    } else if (T == ftPushButton) {
      X = W / 2;
      P.SetTextAlign(paCenter);
    }

    if (HasTypeFlag(13)) {
      // Multi-line: wrapped into the box below the margin; with automatic
      // size the largest size whose lines fit the box.
      const double BoxW = std::max(W - 2 * M, 1.0);
      const double BoxH = std::max(H - 4 - 2 * M, 1.0);
      if (AutoSize) P.SelectFont(Font.get(), FittingSize(P, Font.get(), Text, BoxW, BoxH, Size));
      const std::vector<WideString> Lines = WrapLines(P, Text, BoxW);
      const double LineH = P.TextHeight() > 0 ? P.TextHeight() : P.GetTextSize();
      double Y = H - M - LineH - (AutoSize ? 2 : 0) - P.TextDescent();
      for (const WideString& Line : Lines) {
        if (Y < -LineH) break;
        if (!Line.empty()) P.DrawWideText(X, Y, Line);
        Y -= LineH;
      }
    } else {
      if (AutoSize) {
        const double TW = P.WideTextWidth(Text);
        if (TW > 0 && (W - 2 * M) / TW * Size < Size) {
          Size = std::max((W - 2 * M) / TW * Size, 1.0);
          P.SelectFont(Font.get(), Size);
        }
      }
      if (CombMode) {
        // One character centred in each of MaxLen cells from the left, at
        // the field's size: the cells are the line's box (the font's box
        // on the baseline that centres the line in the field), which every
        // character fits.
        const double Baseline = (H - P.TextHeight()) / 2 - P.TextDescent();
        P.SetTextAlign(paLeft);
        P.WideComb(0, Baseline + P.TextBound(2), W, P.TextHeight(), Text, MaxLen());
      } else {
        const double Y = (H - P.TextHeight()) / 2 - P.TextDescent();
        P.DrawWideText(X, Y, Text);
      }
    }
    ByteString Body = Rotation + P.GetSource();
    if (Body.substr(0, 3).find('q') == ByteString::npos) Body = "q " + Body;
    if (Body.size() < 3 || Body.substr(Body.size() - 3).find('Q') == ByteString::npos) Body += " Q";
    Content = "/Tx BMC " + Body + " EMC";
  }

  TPDFDictionary* SD = Stream->Dictionary();
  SD->Add("BBox", S.NewDoubleArray({0, 0, FWidth, FHeight}));
  SD->DeleteEntryByKeyName("Matrix");
  SD->Add("Subtype", S.NewName("Form"));
  SD->Add("Resources", AsIndRef(DRRaw) ? DRRaw : static_cast<TPDFObject*>(DR));
  Stream->SetTo(Content, true);
}

void TPDFField::DrawBackgroundAndBorder(TPDFPainter& P, double& Margin, double W, double H, int32_t CombCount) {
  Margin = 2;
  P.SetFillColor(1, 1, 1);
  P.SetLineColor(0, 0, 0);
  P.SetLineWidth(1);
  double BW = 0;
  ByteString Style;
  bool Border = false;
  TPDFArray* BG = nullptr;
  auto* MK = Lookup(FSourceDict).DictFor("MK");
  auto ApplyColor = [&](TPDFArray* A, const char* CSKey, bool Line) {
    const int32_t N = A->Count();
    auto C = [&](int32_t I) { return Num(ResolveObject(A->GetItem(I))); };
    if (N == 1) {
      auto* CS = Lookup(MK).NameObjectFor(CSKey);
      if (CS) {
        const ByteString Text = "/" + CS->FValue + (Line ? " CS " : " cs ") + FloatToDecimalStr(3, C(0)) +
                                (Line ? " SCN" : " scn");
        Line ? P.SetLineColor(Text) : P.SetFillColor(Text);
      } else {
        Line ? P.SetLineColor(C(0), C(0), C(0)) : P.SetFillColor(C(0), C(0), C(0));
      }
    } else if (N == 3) {
      Line ? P.SetLineColor(C(0), C(1), C(2)) : P.SetFillColor(C(0), C(1), C(2));
    } else if (N >= 4) {
      Line ? P.SetLineColor(C(0), C(1), C(2), C(3)) : P.SetFillColor(C(0), C(1), C(2), C(3));
    }
  };
  if (MK) {
    if (auto* BC = Lookup(MK).ArrayFor("BC")) {
      Border = true;
      BW = 1;
      Style = "S";
      ApplyColor(BC, "ZembraBCColorSpace", true);
    }
    if ((BG = Lookup(MK).ArrayFor("BG"))) ApplyColor(BG, "ZembraBGColorSpace", false);
  }
  if (BG) P.Rectangle(0, H, W, H, true, false);
  auto* BS = Lookup(FSourceDict).DictFor("BS");
  if (BS) {
    if (auto* WN = Lookup(BS).NumericFor("W")) {
      BW = WN->AsDouble();
      Margin = BW;
    }
    P.SetLineWidth(BW);
    if (auto* SN = Lookup(BS).NameObjectFor("S")) Style = SN->FValue;
  }
  if (!(BW > 0) || !Border) return;
  if (FieldType() == ftText) {
    P.SetLineWidth(1);
    BW = 1;
    Margin = 0;
  }
  auto Outline = [&] { P.Rectangle(BW / 2, H - BW / 2, W - BW, H - BW, false, true); };
  auto Polygon = [&](std::initializer_list<std::pair<double, double>> Pts) {
    bool First = true;
    for (auto [X, Y] : Pts) {
      if (First)
        P.StartPath(X, Y);
      else
        P.AddLineToPath(X, Y);
      First = false;
    }
    P.ClosePath();
    P.DrawPath(true, false);
  };
  auto Light = [&] {
    Polygon({{BW, H - BW}, {W - BW, H - BW}, {W - 2 * BW, H - 2 * BW}, {2 * BW, H - 2 * BW}, {2 * BW, 2 * BW}, {BW, BW}});
  };
  auto Dark = [&] {
    Polygon({{BW, BW}, {2 * BW, 2 * BW}, {W - 2 * BW, 2 * BW}, {W - 2 * BW, H - 2 * BW}, {W - BW, H - BW}, {W - BW, BW}});
  };
  if (Style == "S") {
    Outline();
    if (CombCount > 0)
      for (int32_t I = 0; I < CombCount; ++I) P.DrawLine(I * W / CombCount, BW / 2, I * W / CombCount, H - BW);
  } else if (Style == "D") {
    if (!BS) return;
    if (auto* D = Lookup(BS).ArrayFor("D"); D && D->Count() == 2)
      P.SetLineDash(Num(ResolveObject(D->GetItem(0))), Num(ResolveObject(D->GetItem(1))));
    Outline();
  } else if (Style == "U") {
    P.DrawLine(0, BW / 2, W, BW / 2);
  } else if (Style == "B") {
    Margin = 3 * BW;
    Outline();
    P.SetFillColor(1, 1, 1);
    Light();
    const int32_t N = BG ? BG->Count() : 0;
    auto C = [&](int32_t I) { return Num(ResolveObject(BG->GetItem(I))); };
    if (N >= 4)
      P.SetFillColor(C(0) / 2, C(1) / 2, C(2) / 2, C(3) / 2);
    else if (N == 3)
      P.SetFillColor(C(0) * 0.7, C(1) * 0.7, C(2) * 0.7);
    Dark();
  } else if (Style == "I") {
    Margin = 3 * BW;
    Outline();
    P.SetFillColor(0.5, 0.5, 0.5);
    Light();
    P.SetFillColor(0.7, 0.7, 0.7);
    Dark();
  }
}

TPDFIndRef* TPDFField::GetNormalAPDictRef() {
  const TPDFFieldType T = FieldType();
  if (T == ftText || T == ftPushButton || T == ftChoice) UpdateAppearanceStream(true);
  if (T != ftText && T != ftPushButton && T != ftChoice && T != ftSignature) return nullptr;
  auto* AP = Lookup(FSourceDict).DictFor("AP");
  return AP ? AP->RefFor("N") : nullptr;
}

TPDFIndRef* TPDFField::GetSelectedAPDictRef() {
  const TPDFFieldType T = FieldType();
  if ((T != ftCheckbox && T != ftRadioButton) || !FSourceDict) return nullptr;
  auto* AS = Lookup(FSourceDict).NameObjectFor("AS");
  auto* AP = Lookup(FSourceDict).DictFor("AP");
  auto* N = Lookup(AP).DictFor("N");
  return AS && N ? N->RefFor(AS->FValue) : nullptr;
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

void TPDFField::SetCheckStyle(TPDFFormFieldCheckStyle Style, TPDFFormFieldCheckPosition Position) {
  if (!FSourceDict || !FStructure) return;
  TPDFStructure& S = *FStructure;
  auto* AP = Lookup(FSourceDict).DictFor("AP");
  if (!AP) {
    AP = S.NewDictionary();
    FSourceDict->Add("AP", AP);
  }
  AP->DeleteEntryByKeyName("R");
  AP->DeleteEntryByKeyName("D");
  auto* N = Lookup(AP).DictFor("N");
  if (!N) {
    N = S.NewDictionary();
    AP->Add("N", N);
  }
  TPDFStream* On = nullptr;
  TPDFStream* Off = nullptr;
  if (N->Count() == 2)
    for (int32_t I = 0; I < 2; ++I) {
      TPDFEntry E = N->GetEntry(I);
      auto* St = AsStream(ResolveObject(E.Value));
      if (E.Key && LowerCaseA(E.Key->FValue) == "off")
        Off = St;
      else
        On = St;
    }
  if (!On || !Off || On == Off) {
    N->Clear();
    On = S.NewStream(ByteString(), false);
    Off = S.NewStream(ByteString(), false);
    if (TPDFIndRef* R = NewIndObj(On)) N->Add("Yes", R);
    if (TPDFIndRef* R = NewIndObj(Off)) N->Add("Off", R);
  }
  DrawCheckAppearances(Style, Position, On, Off, FWidth, FHeight);
}

void TPDFField::DrawCheckAppearances(TPDFFormFieldCheckStyle Style, TPDFFormFieldCheckPosition Position,
                                     TPDFStream* OnStream, TPDFStream* OffStream, double W, double H) {
  if (!OnStream || !OffStream || !FStructure) return;
  TPDFStructure& S = *FStructure;
  for (TPDFStream* St : {OnStream, OffStream}) {
    St->Dictionary()->Add("Subtype", S.NewName("Form"));
    St->Dictionary()->Add("BBox", S.NewDoubleArray({0, 0, std::nearbyint(W), std::nearbyint(H)}));
  }
  const double Side = std::min(W, H);
  const double L = Side / 10;
  const double Y = H / 2;
  const double X = Position == cpLeft ? Side / 2 : Position == cpRight ? W - Side / 2 : W / 2;
  TPDFPainter P;
  P.PDFPrecNum = S.PDFPrecNum;
  const double XPLine[3] = {28 / 255.0, 81 / 255.0, 128 / 255.0};
  const double XPFill[3] = {236 / 255.0, 239 / 255.0, 239 / 255.0};
  const double Green[3] = {33 / 255.0, 161 / 255.0, 33 / 255.0};
  auto Polygon = [&](std::initializer_list<std::pair<double, double>> Pts, bool Close, bool Fill, bool Stroke) {
    bool First = true;
    for (auto [PX, PY] : Pts) {
      if (First)
        P.StartPath(PX, PY);
      else
        P.AddLineToPath(PX, PY);
      First = false;
    }
    if (Close) P.ClosePath();
    P.DrawPath(Fill, Stroke);
  };
  // Off drawing.
  switch (Style) {
    case csCrossInBox:
    case csCheckInBox:
      P.SetLineWidth(L);
      P.Rectangle(X - 4.5 * L, Y + 4.5 * L, 9 * L, 9 * L, false, true);
      break;
    case csRadio:
      P.SetLineColor(0, 0, 0);
      P.SetLineWidth(L);
      P.Circle(X, Y, 4.5 * L, false, true);
      break;
    case csXPCheck:
      P.SetLineWidth(0.75 * L);
      P.SetLineColor(XPLine[0], XPLine[1], XPLine[2]);
      P.SetFillColor(XPFill[0], XPFill[1], XPFill[2]);
      P.Rectangle(X - 4.625 * L, Y + 4.625 * L, 9.25 * L, 9.25 * L, true, true);
      break;
    case csXPRadio:
      P.SetLineWidth(0.75 * L);
      P.SetLineColor(XPLine[0], XPLine[1], XPLine[2]);
      P.SetFillColor(XPFill[0], XPFill[1], XPFill[2]);
      P.Circle(X, Y, 4.625 * L, true, true);
      break;
  }
  OffStream->SetTo("q " + P.GetSource() + " Q", true);
  // On drawing, over the off drawing.
  auto ThickCapped = [&] {
    P.LineCap = 2;
    P.SetLineWidth(L * std::sqrt(2.0));
    P.SetLineColor(0, 0, 0);
  };
  switch (Style) {
    case csCrossInBox:
      ThickCapped();
      P.DrawLine(X - 2 * L, Y + 2 * L, X + 2 * L, Y - 2 * L);
      P.DrawLine(X - 2 * L, Y - 2 * L, X + 2 * L, Y + 2 * L);
      break;
    case csCheckInBox:
      ThickCapped();
      Polygon({{X - 2 * L, Y - 0.5 * L}, {X - L, Y - 1.5 * L}, {X + 2 * L, Y + 1.5 * L}}, false, false, true);
      break;
    case csRadio:
      P.SetFillColor(0, 0, 0);
      P.Circle(X, Y, 1.8 * L, true, false);
      break;
    case csXPCheck:
      P.SetFillColor(Green[0], Green[1], Green[2]);
      Polygon({{X - 0.9 * L, Y - 0.43 * L},
               {X + 2.65 * L, Y + 2.65 * L},
               {X + 2.65 * L, Y + 0.4 * L},
               {X - 0.8 * L, Y - 2.65 * L},
               {X - 2.65 * L, Y - 1.1 * L},
               {X - 2.65 * L, Y + 1.1 * L}},
              true, true, false);
      break;
    case csXPRadio:
      P.SetFillColor(Green[0], Green[1], Green[2]);
      P.Circle(X, Y, 2 * L, true, false);
      break;
  }
  OnStream->SetTo("q " + P.GetSource() + " Q", true);
}

}  // namespace zembra
