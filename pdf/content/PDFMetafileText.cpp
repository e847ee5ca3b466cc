// The metafile converter: logical and stock fonts, and the text records.
#include <array>
#include <cmath>
#include <cstdio>

#include "pdf/content/PDFFont.h"
#include "pdf/content/PDFFontSupport.h"
#include "pdf/content/PDFGlyphOutline.h"
#include "pdf/content/PDFMetafile.h"
#include "pdf/core/ZembraUtils.h"
#include "platform/CodePages.h"
#include "platform/FontServices.h"

namespace zembra {

namespace {

// The WinAnsi code of each Unicode character that has one (-1 otherwise).
int WinAnsiCode(char16_t AC) {
  static const std::array<char16_t, 256> kTable = [] {
    std::array<char16_t, 256> T{};
    for (int B = 32; B < 256; ++B) {
      const char C = char(B);
      const std::u16string W = platform::CodePageToWide(1252, std::string_view(&C, 1));
      T[size_t(B)] = W.size() == 1 ? W[0] : 0;
    }
    // Codes the code page leaves undefined have no character.
    for (int B : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) T[size_t(B)] = 0;
    return T;
  }();
  if (AC == 0) return -1;
  for (int B = 32; B < 256; ++B)
    if (kTable[size_t(B)] == AC) return B;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fonts

TPDFFont* TPDFMetafile::FindIncludedFont(const ByteString& AName) const {
  for (TPDFFont* F : FIncludedFonts)
    if (F && F->GetFontName() == AName) return F;
  return nullptr;
}

// A face name as the font layer resolves it for the rest of the engine: an
// installed family, or a family fontconfig maps to a face of its own
// configuration (the metric-compatible "Courier New" -> "Liberation Mono").
// A name that only gets the default face, as a full name such as
// "Liberation Sans Bold" does, is not available.
bool TPDFMetafile::FaceAvailable(const std::u16string& AFace) {
  if (AFace.empty()) return false;
  if (auto It = FWinFonts.find(AFace); It != FWinFonts.end()) return It->second;
  platform::TFontFace Match, Default;
  bool Available = platform::MatchFontFace(AFace, false, false, 1, Match);
  if (Available && Match.Substituted)
    Available = !(platform::MatchFontFace(u"", false, false, 1, Default) && Default.FileName == Match.FileName &&
                  Default.FaceIndex == Match.FaceIndex);
  if (FWinFonts.size() < 4096) FWinFonts[AFace] = Available;
  return Available;
}

TPDFFont* TPDFMetafile::MakeFont(const ByteString& AName) {
  if (TPDFFont* Found = FindIncludedFont(AName)) return Found;
  auto Font = std::make_unique<TPDFFont>(FStructure, "ZembraF" + GenerateUniqueID());
  Font->FCompress = FCompressFonts;
  const bool Embed =
      FEmbedFonts && FNoEmbedFontList.find("<ZMLNoEmbedFont>" + AName + "</ZMLNoEmbedFont>") == ByteString::npos;
  if (!Font->NewTrueTypeFont(AName, Embed, false, true)) return nullptr;
  FIncludedFonts.push_back(Font.get());
  return Font.release();
}

void TPDFMetafile::CreateFont(const TEMFRecord& R) {
  const uint32_t Index = R.U32(8);
  const int32_t Height = R.I32(12);
  const int32_t Escapement = R.I32(20);
  const int32_t Weight = R.I32(28);
  const bool Italic = R.U8(32) != 0;
  const bool Underline = R.U8(33) != 0;
  const uint8_t Charset = R.U8(35);
  std::u16string Face;
  for (uint64_t I = 0; I < 32 && R.Has(40 + 2 * I, 2); ++I) {
    const char16_t C = char16_t(R.U16(40 + 2 * I));
    if (C == 0) break;
    Face += C;
  }
  const bool Bold = Weight >= 600;
  std::u16string Name = Face;
  auto Installed = [this](const std::u16string& N) { return FaceAvailable(N); };
  if (Bold && Italic && Installed(Face + u" BoldItalic"))
    Name = Face + u" BoldItalic";
  else if (Bold && Installed(Face + u" Bold"))
    Name = Face + u" Bold";
  else if (Italic && Installed(Face + u" Italic"))
    Name = Face + u" Italic";
  else if (Italic && Installed(Face + u" Oblique"))
    Name = Face + u" Oblique";
  ByteString FontName = Installed(Name) ? WideToBytes(Name) : ByteString("Arial");
  if (Bold && Italic)
    FontName += " [BoldItalic]";
  else if (Bold)
    FontName += " [Bold]";
  else if (Italic)
    FontName += " [Italic]";
  MakeFont(FontName);
  AddObject(FFonts, Index,
            FontName + "|" + (Underline ? "T" : "F") + "|" + std::to_string(Height) + "|" + std::to_string(Charset) +
                "|" + std::to_string(Escapement));
}

void TPDFMetafile::SelectStockFont(const ByteString& AName, bool ABold, bool AItalic, double ASize) {
  ByteString Name = AName;
  if (ABold && AItalic)
    Name += " [BoldItalic]";
  else if (ABold)
    Name += " [Bold]";
  else if (AItalic)
    Name += " [Italic]";
  TPDFFont* Font = MakeFont(Name);
  // A stock font that cannot be made keeps the font selected before.
  if (!Font) return;
  FFntSize = std::round(ASize);
  FPainter->SelectFont(Font, FFntSize);
  FSelFont = Font;
}

void TPDFMetafile::SelectFontDescriptor(const ByteString& AText) {
  std::vector<ByteString> Parts;
  size_t Start = 0;
  for (size_t At; (At = AText.find('|', Start)) != ByteString::npos; Start = At + 1)
    Parts.push_back(AText.substr(Start, At - Start));
  Parts.push_back(AText.substr(Start));
  if (Parts.size() < 5) return;
  FFntUnderLine = Parts[1] == "T";
  const double Height = NumberTextOr(Parts[2], 0);
  double H = std::fabs(Height);
  FFntCharSet = std::stoi(Parts[3]);
  FFntAngle = std::stoi(Parts[4]);
  TPDFFont* Font = FindIncludedFont(Parts[0]);
  if (!Font && !FIncludedFonts.empty()) Font = FIncludedFonts.front();
  if (!Font) return;
  FSelFont = Font;
  // A positive height is the cell's (ascent and descent), a negative one the
  // em's; heights are vertical lengths, mapped as the logical y axis is.
  if (Height > 0) H *= CellToEm(Font);
  FFntSize = std::round(H) * std::hypot(eM21, eM22);
  if (!std::isfinite(FFntSize)) FFntSize = 0;
  FPainter->SelectFont(Font, FFntSize);
}

double TPDFMetafile::CellToEm(TPDFFont* AFont) {
  const ByteString Name = AFont->GetFontName();
  if (auto It = FCellToEm.find(Name); It != FCellToEm.end()) return It->second;
  double Ratio = 1;
  platform::TFontFace Face;
  platform::TFontMetrics M;
  if (fontsupport::MatchFace(fontsupport::ParseFontRequest(Name, true), Face) &&
      platform::GetFontMetrics(Face, 1, M) && M.WinAscent + M.WinDescent > 0)
    Ratio = 1000.0 / (double(M.WinAscent) + M.WinDescent);
  if (FCellToEm.size() < 4096) FCellToEm[Name] = Ratio;
  return Ratio;
}

// ---------------------------------------------------------------------------
// Text

std::vector<double> TPDFMetafile::ReadAdvances(const TEMFRecord& R, uint32_t AOffset, uint32_t ACount, bool APairs) {
  std::vector<double> Result;
  if (AOffset == 0 || !FEnhanced) return Result;
  const uint32_t Stride = APairs ? 8 : 4;
  // An array the record does not hold is not used at all.
  if (R.FitCount(AOffset, ACount, Stride) < ACount) return Result;
  Result.reserve(ACount);
  for (uint32_t I = 0; I < ACount; ++I) Result.push_back(MapWidth(R.I32(AOffset + uint64_t(I) * Stride)));
  return Result;
}

void TPDFMetafile::WriteSpacedText(double AX, double AY, double AAngle, const ByteString& AText,
                                   const std::vector<double>& ASpacing, double AScale) {
  TPDFFont* Font = FPainter->GetSelFont();
  const double Size = FPainter->GetTextSize();
  if (!Font || Size <= 0 || AText.empty()) return;
  const double Rad = AAngle / 10.0 * M_PI / 180.0;
  const double Cos = std::cos(Rad), Sin = std::sin(Rad);
  auto NaturalWidth = [&](unsigned char C) { return Font->CharWidth(C) * Size * AScale / 1000.0; };
  double Width = 0;
  for (size_t I = 0; I < AText.size(); ++I)
    Width += I < ASpacing.size() && ASpacing.size() == AText.size() ? ASpacing[I] : NaturalWidth(AText[I]);
  // Horizontal alignment moves the start along the baseline.
  double Shift = 0;
  if (FPainter->GetTextAlign() == paCenter) Shift = -Width / 2;
  if (FPainter->GetTextAlign() == paRight) Shift = -Width;
  TPDFPlacedText Line;
  Line.X = AX + Shift * Cos;
  Line.Y = AY + Shift * Sin;
  Line.Cos = Cos;
  Line.Sin = Sin;
  Line.Codes = AText;
  Line.Width = Width;
  if (FOutlineText) {
    WriteOutlineText(Line, Size * AScale, ASpacing);
    return;
  }
  // Explicit advances: each code's natural advance corrected to the record's.
  if (ASpacing.size() == AText.size())
    for (size_t I = 0; I < AText.size(); ++I)
      Line.Adjustments.push_back((NaturalWidth(AText[I]) - ASpacing[I]) * 1000.0 / Size);
  // The opaque background is the text's box in the background colour.
  if (FPainter->GetTextHighlight() == hsSquare) SetPainterHighlight(FBkColor);
  FPainter->DrawPlacedText(Line, FTextMode);
}

// Text as the outlines of its glyphs, filled in the text colour, for the
// raster device, which draws no text of its own: the selected font's face,
// each character at its advance (the record's, or the glyph's own).
void TPDFMetafile::WriteOutlineText(TPDFPlacedText& ALine, double ASize, const std::vector<double>& ASpacing) {
  if (!FSelFont) return;
  platform::TFontFace Face;
  // The face the page's font draws with: a subset font made for characters
  // outside WinAnsi asks for the text's character set, as it is asked here.
  fontsupport::TFontRequest Request = fontsupport::ParseFontRequest(FSelFont->GetFontName(), FOutlineCharSet < 0);
  if (FOutlineCharSet >= 0) Request.Charset = FOutlineCharSet;
  if (!fontsupport::MatchFace(Request, Face)) return;
  const std::u16string Chars = FOutlineChars.size() == ALine.Codes.size()
                                   ? FOutlineChars
                                   : platform::CodePageToWide(1252, ALine.Codes);
  const double K = ASize / 1000.0;
  const double AX = ALine.X, AY = ALine.Y, ACos = ALine.Cos, ASin = ALine.Sin;
  double Pen = 0;
  // Glyph points on the turned baseline, the pen's advance along it.
  auto X = [&](double GX, double GY) { return AX + (Pen + GX * K) * ACos - GY * K * ASin; };
  auto Y = [&](double GX, double GY) { return AY + (Pen + GX * K) * ASin + GY * K * ACos; };
  TFontCurveCollection Outlines;
  for (size_t I = 0; I < Chars.size(); ++I) {
    platform::TGlyphOutline Glyph;
    if (platform::GetGlyphOutline(Face, char32_t(Chars[I]), Glyph)) {
      for (const platform::TOutlineContour& C : Glyph.Contours) {
        Outlines.NewPart(X(C.Start.X, C.Start.Y), Y(C.Start.X, C.Start.Y));
        for (const platform::TOutlineSegment& S : C.Segments) {
          if (S.Curve)
            Outlines.AddCurve(X(S.Control1.X, S.Control1.Y), Y(S.Control1.X, S.Control1.Y),
                              X(S.Control2.X, S.Control2.Y), Y(S.Control2.X, S.Control2.Y), X(S.End.X, S.End.Y),
                              Y(S.End.X, S.End.Y));
          else
            Outlines.AddLine(X(S.End.X, S.End.Y), Y(S.End.X, S.End.Y));
        }
      }
    }
    Pen += I < ASpacing.size() && ASpacing.size() == Chars.size() ? ASpacing[I] : Glyph.Advance * K;
  }
  ALine.Width = Pen;
  FPainter->DrawPlacedOutlines(ALine, Outlines, ASize);
}

void TPDFMetafile::DrawRecordText(int32_t AX, int32_t AY, double AScale, const std::vector<double>& ASpacing,
                                  const ByteString& AText) {
  const ByteString TextColor = FPainter->GetTextColor();
  if (AText.empty()) return;
  int32_t Mode = 0;
  if (FInPath && FHasPen) Mode = 1;
  if (FInPath && FHasPen && FHasFill) {
    SetPainterText(FFillColor);
    Mode = 2;
  }
  if (Mode != FTextMode) {
    FTextMode = Mode;
    FPainter->SetTextMode(Mode);
  }
  if (FPainter->GetSelFont()) {
    if (FBkMode == 2) {
      FPainter->SetTextHighlight(hsSquare);
    } else {
      FPainter->SetTextHighlight(hsNone);
    }
  }
  FPainter->SetTextUnderline(FFntUnderLine ? usSingle : usNone);
  int32_t Flags = FTextAlign;
  int32_t X = AX, Y = AY;
  if (Flags & 1) {
    X = WFXPos;
    Y = WFYPos;
  }
  if ((Flags & 6) == 6) {
    FPainter->SetTextAlign(paCenter);
    Flags &= ~6;
  } else if (Flags & 2) {
    FPainter->SetTextAlign(paRight);
    Flags &= ~2;
  } else {
    FPainter->SetTextAlign(paLeft);
  }
  // Baseline text stands on the reference point even when the point is also
  // the top-left corner of the record's bounds: writers (LibreOffice among
  // them) give such bounds for text whose baseline is at the point.
  double PX = MapX(X, Y), PY = MapY(X, Y);
  if ((Flags & 24) != 24) {
    const double Theta = FFntAngle / 10.0 * M_PI / 180.0;
    const double E = (Flags & 8) ? FPainter->TextBound(4) : FPainter->TextBound(2);
    PX = MapX(X, Y) + E * AScale * std::sin(Theta);
    PY = MapY(X, Y) - AScale * E * std::cos(Theta);
  }
  FPainter->SetTextScaling(100);
  WriteSpacedText(PX, PY, FFntAngle, AText, ASpacing, AScale);
  if (FTextAlign & 1) {
    const double W = FPainter->TextWidth(AText) * AScale;
    const double Unit = MapWidth(1);
    if (Unit != 0 && std::isfinite(W / Unit) && std::fabs(W / Unit) < 1e9) {
      SetCurrentPosition(int32_t(std::lround(W / Unit)) + X, Y);
    }
  }
  FPainter->SetTextColor(TextColor);
}

void TPDFMetafile::ExtTextOut(const TEMFRecord& R, bool AWide) {
  const int32_t Count = R.I32(44);
  if (R.U32(52) & 0x2) {
    // ETO_OPAQUE: the rectangle is filled with the background colour first,
    // with or without text (writers clear backgrounds and cells this way).
    const int32_t L = R.I32(56), T = R.I32(60), Rt = R.I32(64), B = R.I32(68);
    if (Rt != L && B != T) {
      const ByteString Remembered = FPainter->GetFillColor();
      SetPainterFill(FBkColor);
      FPainter->Rectangle(MapX(L, T), MapY(L, T), MapWidth(double(Rt) - L), MapHeight(double(B) - T), true, false);
      FPainter->SetFillColor(Remembered);
    }
  }
  if (Count <= 0) return;
  if (!FSelFont) SelectStockFont("MS Sans Serif", false, false, 8);
  if (!FSelFont) return;
  const int32_t X = R.I32(36), Y = R.I32(40);
  const uint32_t StringAt = R.U32(48), Options = R.U32(52);
  const std::vector<double> Spacing = ReadAdvances(R, R.U32(72), uint32_t(Count), (Options & 0x2000) != 0);
  if (!AWide) {
    std::string_view Bytes = R.Bytes(StringAt, uint32_t(Count));
    if (Bytes.empty()) return;
    ByteString Text(Bytes);
    if (Options & 0x10)
      for (char& C : Text) C = char((FSelFont->FirstChar - 1 + uint8_t(C)) & 0xFF);
    DrawRecordText(X, Y, 1, Spacing, Text);
    return;
  }
  if (!R.Has(StringAt, uint64_t(Count) * 2)) return;
  std::u16string Wide;
  Wide.reserve(size_t(Count));
  for (int32_t I = 0; I < Count; ++I) Wide += char16_t(R.U16(StringAt + 2 * uint64_t(I)));
  if (Options & 0x10) {
    // Glyph indexes: read through the font's first code.
    static const char16_t kGlyphCodes[32] = {0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4,
                                             0xE3, 0xE5, 0xE7, 0xE9, 0xE8, 0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF,
                                             0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC};
    std::u16string Chars;
    for (char16_t G : Wide) {
      const int32_t D = int32_t(G) + FSelFont->FirstChar;
      if (D >= 128 && D <= 159)
        Chars += kGlyphCodes[D - 128];
      else if (D == 160)
        Chars += u' ';
      else if (D > 160 && D <= 255)
        Chars += char16_t(D);
      else
        Chars += char16_t(D - 1);
    }
    // The page draws these codes, a character they cannot hold as "?", and
    // so does the raster device: its outlines come from the same codes.
    const ByteString Bytes = platform::WideToCodePage(1252, Chars);
    DrawRecordText(X, Y, 1, Spacing, Bytes);
    return;
  }
  ByteString Codes;
  bool AllWinAnsi = true;
  for (char16_t& C : Wide) {
    if (C == 0xA0) C = u' ';
    const int Code = WinAnsiCode(C);
    if (Code < 0) {
      AllWinAnsi = false;
      break;
    }
    Codes += char(Code);
  }
  FOutlineChars = Wide;
  if (AllWinAnsi) {
    DrawRecordText(X, Y, 1, Spacing, Codes);
    FOutlineChars.clear();
    return;
  }
  // Characters outside WinAnsi: a subset font made for this text, drawn at
  // 1/1000 of the size and scaled back.
  auto Subset = std::make_unique<TPDFFont>(FStructure, "ZembraF" + GenerateUniqueID());
  Subset->FCompress = FCompressFonts;
  if (!Subset->NewSubsettedFont(FSelFont->GetFontName(), FFntCharSet, Wide, false)) {
    FOutlineChars.clear();
    return;
  }
  TPDFFont* Font = Subset.release();
  FIncludedFonts.push_back(Font);
  FPainter->SelectFont(Font, FFntSize / 1000);
  const ByteString Codes16 = Font->GetSubsetString(Wide);
  if (Codes16.size() != Wide.size()) FOutlineChars.clear();
  FOutlineCharSet = FFntCharSet;
  DrawRecordText(X, Y, 1000, Spacing, Codes16);
  FOutlineCharSet = -1;
  FOutlineChars.clear();
  FPainter->SelectFont(FSelFont, FFntSize);
}

void TPDFMetafile::PolyTextOut(const TEMFRecord& R, bool AWide) {
  const uint32_t Strings = R.FitCount(40, R.I32(36), 40);
  if (Strings == 0) return;
  if (!FSelFont) SelectStockFont("MS Sans Serif", false, false, 8);
  if (!FSelFont) return;
  for (uint32_t S = 0; S < Strings; ++S) {
    const uint64_t At = 40 + 40 * uint64_t(S);
    const int32_t X = R.I32(At), Y = R.I32(At + 4), Count = R.I32(At + 8);
    if (Count <= 0) continue;
    const uint32_t StringAt = R.U32(At + 12), Options = R.U32(At + 16);
    const std::vector<double> Spacing =
        ReadAdvances(R, R.U32(At + 36), uint32_t(Count), AWide && (Options & 0x2000) != 0);
    ByteString Text;
    if (!AWide || FFntCharSet != 1) {
      const std::string_view Bytes = R.Bytes(StringAt, uint32_t(Count));
      if (Bytes.empty()) continue;
      Text = ByteString(Bytes);
      if (AWide && (Options & 0x10))
        for (char& C : Text) C = char((FSelFont->FirstChar - 1 + uint8_t(C)) & 0xFF);
    } else {
      if (!R.Has(StringAt, uint64_t(Count) * 2)) continue;
      std::u16string Wide;
      for (int32_t I = 0; I < Count; ++I) Wide += char16_t(R.U16(StringAt + 2 * uint64_t(I)));
      if (Options & 0x10) {
        for (char16_t G : Wide) Text += char((int32_t(G) + FSelFont->FirstChar - 1) & 0xFF);
      } else {
        Text = platform::WideToCodePage(1252, Wide);
      }
    }
    DrawRecordText(X, Y, 1, Spacing, Text);
  }
}

void TPDFMetafile::SmallTextOut(const TEMFRecord& R) {
  const int32_t X = R.I32(8), Y = R.I32(12), Count = R.I32(16);
  const uint32_t Options = R.U32(20);
  if (Count <= 0) return;
  const uint64_t At = (Options & 0x100) ? 36 : 52;
  ByteString Text;
  if (Options & 0x200) {
    const std::string_view Bytes = R.Bytes(At, uint32_t(Count));
    if (Bytes.empty()) return;
    Text = ByteString(Bytes);
  } else {
    if (!R.Has(At, uint64_t(Count) * 2)) return;
    for (int32_t I = 0; I < Count; ++I) Text += char(R.U16(At + 2 * uint64_t(I)) & 0xFF);
  }
  DrawRecordText(X, Y, 1, {}, Text);
}

}  // namespace zembra
