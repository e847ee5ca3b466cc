// Vector graphics operations: paths, shapes, line style and dash, colours
// (RGB, CMYK, separation tints, shadings, tiling patterns), transparency,
// blend mode and overprint, the precision of written numbers and PostScript
// forms. Each operation checks its arguments, converts the caller's units and
// origin to points and calls the selected page's painter; resources it needs
// are made by the document and listed on the page.
#include <cmath>
#include <initializer_list>

#include "pdf/content/PDFCapturedPage.h"
#include "pdf/content/PDFPainter.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraDigests.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// Used on the caller's values before conversion: a NaN or infinity has no valid spelling as a PDF
// number.
bool Finite(std::initializer_list<double> AValues) {
  for (const double V : AValues)
    if (!std::isfinite(V)) return false;
  return true;
}

// Option 1 fills, 0 outlines and 2 does both. For arcs 3 also does both. Any other value gives
// false here and in OutlineOf, so the shape is neither filled nor outlined.
bool FillOf(int32_t AOptions, bool AArc = false) { return AOptions == 1 || AOptions == 2 || (AArc && AOptions == 3); }
bool OutlineOf(int32_t AOptions, bool AArc = false) {
  return AOptions == 0 || AOptions == 2 || (AArc && AOptions == 3);
}

}  // namespace

// ===========================================================================
// Services of the drawing and text families

TPDFPainter* TZembra::SelPainter() const {
  // Without a page dictionary there is nowhere to draw, so the painter is withheld. Functions that
  // do not go through WithPainter must test this result themselves.
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  return Tree && Tree->PageDict() ? Tree->Painter() : nullptr;
}

// Not a plain query: a true result has already set the error code, so call it only where the
// operation is then given up.
bool TZembra::PDFAForbids() {
  const int32_t Mode = FState->SelDoc->PDFAMode();
  if (Mode != 1 && Mode != 2) return false;
  SetErrorCode(zePDFAForbids);
  return true;
}

// Makes a separation colour usable on the selected page and returns its resource name. An empty
// string means failure. Callers must get the name from here before they paint, since a colour
// space named in the content has to be listed in the page's resources.
ByteString TZembra::UseSeparation(const WideString& AColorName) {
  const ByteString Name = WideToAnsi(AColorName);
  const TPDFDocument::TPDFSeparationColor Sep = FState->SelDoc->FindSeparation(Name);
  // Converting to the ANSI code page can lose characters, so a name could hit a different colour.
  // Turning the found name back and comparing it with the request rules that out.
  if (Sep.ColorName.empty() || AnsiToWide(Sep.ColorName) != AColorName || !Sep.CS) return ByteString();
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  if (!Tree || !Tree->PageDict()) return ByteString();
  Tree->UseColorSpace(Sep.CSName, Sep.CS);
  return Sep.CSName;
}

// The counterpart of UseSeparation for shaders. They are listed among the page's patterns, and
// again an empty string means that the page or the shader is missing.
ByteString TZembra::UseShader(const WideString& AShaderName) {
  TPDFDocument::TPDFShader* Shader = FState->SelDoc->FindShader(WideToAnsi(AShaderName));
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  if (!Shader || !Shader->CS || !Tree || !Tree->PageDict()) return ByteString();
  Tree->UsePattern(Shader->CSName, Shader->CS);
  return Shader->CSName;
}

// ===========================================================================
// Paths

int32_t TZembra::StartPath(double StartX, double StartY) {
  // The lambda uses P unchecked and relies on WithPainter to run it only with a painter. The 0
  // passed first is the result for the case where it cannot run.
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({StartX, StartY})) return 0;
    P->StartPath(XToPoints(StartX), YToPoints(StartY));
    return 1;
  });
}

int32_t TZembra::MovePath(double NewX, double NewY) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({NewX, NewY})) return 0;
    P->MovePath(XToPoints(NewX), YToPoints(NewY));
    return 1;
  });
}

int32_t TZembra::AddLineToPath(double EndX, double EndY) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({EndX, EndY})) return 0;
    P->AddLineToPath(XToPoints(EndX), YToPoints(EndY));
    return 1;
  });
}

// The points keep the order of the PDF curve operator: first control point, second control point,
// end. All six values are checked together, so a bad one adds nothing to the path.
int32_t TZembra::AddCurveToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX, double EndY) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({CtAX, CtAY, CtBX, CtBY, EndX, EndY})) return 0;
    P->AddCurveToPath(XToPoints(CtAX), YToPoints(CtAY), XToPoints(CtBX), YToPoints(CtBY), XToPoints(EndX),
                      YToPoints(EndY));
    return 1;
  });
}

// The arc starts at the painter's current point and turns about the centre by TotalAngle, so the
// radius is never given but follows from the distance between the two. A zero angle is refused.
int32_t TZembra::AddArcToPath(double CenterX, double CenterY, double TotalAngle) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (TotalAngle == 0 || !Finite({CenterX, CenterY, TotalAngle})) return 0;
    // LastX and LastY are in points, so the centre is converted before the distance is taken. A
    // last point of (130, 140) and a centre of (100, 100) give a radius of 50.
    const double CX = XToPoints(CenterX);
    const double CY = YToPoints(CenterY);
    // A current point on the centre gives no circle.
    if (!(std::hypot(P->LastX - CX, P->LastY - CY) > 0)) return 0;
    P->AddArcToPath(CX, CY, TotalAngle);
    return 1;
  });
}

int32_t TZembra::ClosePath() {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->ClosePath();
    return 1;
  });
}

// Option 3 has a meaning only for arcs, so here it neither fills nor outlines.
int32_t TZembra::DrawPath(int32_t PathOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->DrawPath(FillOf(PathOptions), OutlineOf(PathOptions));
    return 1;
  });
}

// The even-odd rule counts crossings: a point inside two nested outlines is crossed twice and
// stays unfilled, whichever way the outlines run.
int32_t TZembra::DrawPathEvenOdd(int32_t PathOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->DrawPathEvenOdd(FillOf(PathOptions), OutlineOf(PathOptions));
    return 1;
  });
}

// In PDF a clip can only be narrowed. Calling SaveState before it and LoadState afterwards is the
// way back to the wider area.
int32_t TZembra::SetClippingPath() {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetClippingPath();
    return 1;
  });
}

int32_t TZembra::SetClippingPathEvenOdd() {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetClippingPathEvenOdd();
    return 1;
  });
}

// ===========================================================================
// Shapes

int32_t TZembra::DrawLine(double StartX, double StartY, double EndX, double EndY) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({StartX, StartY, EndX, EndY})) return 0;
    P->DrawLine(XToPoints(StartX), YToPoints(StartY), XToPoints(EndX), YToPoints(EndY));
    return 1;
  });
}

// Left and Top are positions and are converted with the origin, whereas Width and Height are
// lengths and take only the unit. Swapping the two conversions would shift the size by the origin.
int32_t TZembra::DrawBox(double Left, double Top, double Width, double Height, int32_t DrawOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({Left, Top, Width, Height})) return 0;
    P->Rectangle(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                 FillOf(DrawOptions), OutlineOf(DrawOptions));
    return 1;
  });
}

// The corner given here is the bottom left one, not the top left as in DrawBox. The angle is
// passed on unconverted.
int32_t TZembra::DrawRotatedBox(double Left, double Bottom, double Width, double Height, double Angle,
                                int32_t DrawOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({Left, Bottom, Width, Height, Angle})) return 0;
    P->RotatedRectangle(XToPoints(Left), YToPoints(Bottom), LengthToPoints(Width), LengthToPoints(Height), Angle,
                        FillOf(DrawOptions), OutlineOf(DrawOptions));
    return 1;
  });
}

int32_t TZembra::DrawRoundedBox(double Left, double Top, double Width, double Height, double Radius,
                                int32_t DrawOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({Left, Top, Width, Height, Radius})) return 0;
    P->RoundedRectangle(XToPoints(Left), YToPoints(Top), LengthToPoints(Width), LengthToPoints(Height),
                        LengthToPoints(Radius), FillOf(DrawOptions), OutlineOf(DrawOptions));
    return 1;
  });
}

int32_t TZembra::DrawCircle(double XPos, double YPos, double Radius, int32_t DrawOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({XPos, YPos, Radius})) return 0;
    P->Circle(XToPoints(XPos), YToPoints(YPos), LengthToPoints(Radius), FillOf(DrawOptions), OutlineOf(DrawOptions));
    return 1;
  });
}

// Width and Height are handed over as full extents. They are not halved into radii here.
int32_t TZembra::DrawEllipse(double XPos, double YPos, double Width, double Height, int32_t DrawOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({XPos, YPos, Width, Height})) return 0;
    P->Ellipse(XToPoints(XPos), YToPoints(YPos), LengthToPoints(Width), LengthToPoints(Height), FillOf(DrawOptions),
               OutlineOf(DrawOptions));
    return 1;
  });
}

int32_t TZembra::DrawArc(double XPos, double YPos, double Radius, double StartAngle, double EndAngle, int32_t Pie,
                         int32_t DrawOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({XPos, YPos, Radius, StartAngle, EndAngle})) return 0;
    // The limit is on the difference, not on the angles: -180 to 180 passes as a full turn, while
    // 350 to 720 spans 370 degrees and is refused.
    if (std::fabs(StartAngle - EndAngle) > 360) return 0;
    // Option 3 reaches the painter as fill and outline plus a flag of its own, which is how the
    // painter can tell it from option 2.
    P->Arc(XToPoints(XPos), YToPoints(YPos), LengthToPoints(Radius), StartAngle, EndAngle, Pie == 1,
           FillOf(DrawOptions, true), OutlineOf(DrawOptions, true), DrawOptions == 3);
    return 1;
  });
}

int32_t TZembra::DrawEllipticArc(double XPos, double YPos, double Width, double Height, double StartAngle,
                                 double EndAngle, int32_t Pie, int32_t DrawOptions) {
  return WithPainter(0, [&](TPDFPainter* P) {
    if (!Finite({XPos, YPos, Width, Height, StartAngle, EndAngle})) return 0;
    // The same limit of one full turn as in DrawArc.
    if (std::fabs(StartAngle - EndAngle) > 360) return 0;
    P->EllipticArc(XToPoints(XPos), YToPoints(YPos), LengthToPoints(Width), LengthToPoints(Height), StartAngle,
                   EndAngle, Pie == 1, FillOf(DrawOptions, true), OutlineOf(DrawOptions, true), DrawOptions == 3);
    return 1;
  });
}

// Must be paired with LoadState. PDF requires saves and restores of the graphics state to balance
// within a page's content.
int32_t TZembra::SaveState() {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SaveState();
    return 1;
  });
}

int32_t TZembra::LoadState() {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->LoadState();
    return 1;
  });
}

// ===========================================================================
// Line style

int32_t TZembra::SetLineWidth(double LineWidth) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // Zero is allowed, because PDF defines it as the thinnest line the device can draw.
    if (!Finite({LineWidth}) || LineWidth < 0) return 0;
    P->SetLineWidth(LengthToPoints(LineWidth));
    return 1;
  });
}

int32_t TZembra::SetLineCap(int32_t LineCap) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // The values are those of PDF itself: 0 butt, 1 round and 2 projecting square ends.
    if (LineCap < 0 || LineCap > 2) return 0;
    P->SetLineCap(LineCap);
    return 1;
  });
}

int32_t TZembra::SetLineJoin(int32_t LineJoin) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // Again the PDF values: 0 mitre, 1 round and 2 bevel.
    if (LineJoin < 0 || LineJoin > 2) return 0;
    P->SetLineJoin(LineJoin);
    return 1;
  });
}

int32_t TZembra::SetLineDash(double DashOn, double DashOff) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetLineDash(LengthToPoints(DashOn), LengthToPoints(DashOff));
    return 1;
  });
}

int32_t TZembra::SetLineDashEx(const WideString& DashValues) {
  return WithPainter(0, [&](TPDFPainter* P) {
    // The painter parses this text itself, and its verdict becomes the result.
    return P->SetLineDashEx(WideToAnsi(DashValues)) ? 1 : 0;
  });
}

// Builds the operand of the PDF dash operator, an array followed by the phase, from a list
// separated by commas. Every length is converted from the caller's unit and written with the
// painter's precision.
int32_t TZembra::SetCustomLineDash(const WideString& DashPattern, double DashPhase) {
  return WithPainter(0, [&](TPDFPainter* P) {
    const ByteString Pattern = WideToAnsi(DashPattern);
    const double Phase = LengthToPoints(DashPhase);
    if (!std::isfinite(Phase) || Phase < 0) return 0;
    ByteString Dash = "[ ";
    bool Any = false;
    size_t Start = 0;
    for (;;) {
      const size_t Comma = Pattern.find(',', Start);
      // Without a further comma the item runs to the end of the text. For "3,2" the first pass
      // takes one character from 0 and the second takes the rest from 2.
      const ByteString Item = TrimA(Pattern.substr(Start, Comma == ByteString::npos ? ByteString::npos : Comma - Start));
      const double Value = LengthToPoints(DecimalStrToFloat(Item));
      // The list ends at the first item that is not a positive number, and what was read before it
      // is kept. From "3,2,0,5" the values 3 and 2 are used and 5 is never reached.
      if (!(Value > 0) || !std::isfinite(Value)) break;
      Dash += FloatToDecimalStr(P->PDFPrecNum, Value) + " ";
      Any = true;
      if (Comma == ByteString::npos) break;
      Start = Comma + 1;
    }
    // An empty array would mean a solid line in PDF, so a list without one usable item is refused
    // and the present dash stays.
    if (!Any) return 0;
    Dash += "] " + FloatToDecimalStr(P->PDFPrecNum, Phase);
    P->SetCustomLineDash(Dash);
    return 1;
  });
}

// ===========================================================================
// Colours

int32_t TZembra::SetLineColor(double Red, double Green, double Blue) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetLineColor(Red, Green, Blue);
    return 1;
  });
}

int32_t TZembra::SetLineColorCMYK(double C, double M, double Y, double K) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetLineColor(C, M, Y, K);
    return 1;
  });
}

// The order matters: the PDF/A check comes first, then painter and tint are tested, and only then
// is the colour space listed on the page. A refused call thus leaves no resource behind.
int32_t TZembra::SetLineColorSep(const WideString& ColorName, double Tint) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P || !Finite({Tint})) return 0;
    const ByteString CS = UseSeparation(ColorName);
    if (CS.empty()) return 0;
    // The view selects the painter's overload for a named colour space. It points into CS, which
    // outlives the call.
    P->SetLineColor(std::string_view(CS), Tint);
    return 1;
  });
}

int32_t TZembra::SetFillColor(double Red, double Green, double Blue) {
  return WithPainter(0, [&](TPDFPainter* P) {
    P->SetFillColor(Red, Green, Blue);
    return 1;
  });
}

// In PDF/A modes 1 and 2 this is refused with an error code, even before it is known whether a
// page is selected.
int32_t TZembra::SetFillColorCMYK(double C, double M, double Y, double K) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P) return 0;
    P->SetFillColor(C, M, Y, K);
    return 1;
  });
}

int32_t TZembra::SetFillColorSep(const WideString& ColorName, double Tint) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    TPDFPainter* P = SelPainter();
    if (!P || !Finite({Tint})) return 0;
    const ByteString CS = UseSeparation(ColorName);
    if (CS.empty()) return 0;
    P->SetFillColor(std::string_view(CS), Tint);
    return 1;
  });
}

// Only registers the colour with the document and needs no page. Painting with it is left to
// SetLineColorSep and SetFillColorSep, which look it up by name. The last parameter has no effect.
int32_t TZembra::AddSeparationColor(const WideString& ColorName, double C, double M, double Y, double K,
                                    int32_t /*Options*/) {
  return Guard(0, [&] {
    if (PDFAForbids()) return 0;
    return FState->SelDoc->AddSeparationColor(WideToAnsi(ColorName), C, M, Y, K) ? 1 : 0;
  });
}

// The shader must have been made under this name beforehand, for example by NewRGBAxialShader.
// Otherwise the current fill stays as it is.
int32_t TZembra::SetFillShader(const WideString& ShaderName) {
  return WithPainter(0, [&](TPDFPainter* P) {
    const ByteString CS = UseShader(ShaderName);
    if (CS.empty()) return 0;
    P->SetFillShader(CS);
    return 1;
  });
}

int32_t TZembra::SetLineShader(const WideString& ShaderName) {
  return WithPainter(0, [&](TPDFPainter* P) {
    const ByteString CS = UseShader(ShaderName);
    if (CS.empty()) return 0;
    P->SetLineShader(CS);
    return 1;
  });
}

// The end points are turned into points here, when the shader is made. Changing the unit or origin
// afterwards does not move an existing shader. Extend takes effect only as 1.
int32_t TZembra::NewRGBAxialShader(const WideString& ShaderName, double StartX, double StartY, double StartRed,
                                   double StartGreen, double StartBlue, double EndX, double EndY, double EndRed,
                                   double EndGreen, double EndBlue, int32_t Extend) {
  return Guard(0, [&] {
    if (!Finite({StartX, StartY, StartRed, StartGreen, StartBlue, EndX, EndY, EndRed, EndGreen, EndBlue})) return 0;
    return FState->SelDoc->NewRGBAxialShader(WideToAnsi(ShaderName), XToPoints(StartX), YToPoints(StartY), StartRed,
                                             StartGreen, StartBlue, XToPoints(EndX), YToPoints(EndY), EndRed,
                                             EndGreen, EndBlue, Extend == 1)
               ? 1
               : 0;
  });
}

int32_t TZembra::NewTilingPatternFromCapturedPage(const WideString& PatternName, int32_t CaptureID) {
  return Guard(0, [&] {
    auto* Capture = FromID<TPDFCapturedPage>(CaptureID);
    // The capture has to belong to the selected document, because the pattern will refer to its
    // form, and a PDF object can be referenced only within its own file.
    if (!Capture || !FState->SelDoc->HasCapturedPage(Capture) || !Capture->XObject) return 0;
    // The captured page has to resolve to a stream, since the pattern is made from that form.
    // Anything else is refused.
    TPDFStream* Form = AsStream(Capture->XObject->Obj());
    if (!Form) return 0;
    TPDFDocument::TPDFTilingPattern* Pattern = FState->SelDoc->NewTilingPattern(WideToAnsi(PatternName), Form);
    return Pattern && Pattern->CS ? 1 : 0;
  });
}

int32_t TZembra::SetFillTilingPattern(const WideString& PatternName) {
  return Guard(0, [&] {
    TPDFPainter* P = SelPainter();
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    if (!P || !Tree) return 0;
    TPDFDocument::TPDFTilingPattern* Pattern = FState->SelDoc->FindTilingPattern(WideToAnsi(PatternName));
    if (!Pattern || !Pattern->CS) return 0;
    // The pattern is listed on the page before the content names it, the same order that UseShader
    // keeps for shaders.
    Tree->UsePattern(Pattern->CSName, Pattern->CS);
    P->SetFillPattern(Pattern->CSName);
    return 1;
  });
}

// ===========================================================================
// Graphics states

int32_t TZembra::SetTransparency(int32_t Transparency) {
  return Guard(0, [&] {
    if (Transparency < 0 || Transparency > 100 || !SelPainter()) return 0;
    // Callers give transparency while the document works with opacity: 30 becomes 70, and 0
    // becomes fully opaque.
    FState->SelDoc->AddTransparency(100 - Transparency);
    return 1;
  });
}

int32_t TZembra::SetBlendMode(int32_t BlendMode) {
  return Guard(0, [&] {
    // The range is checked before the cast, so no number outside the 16 modes reaches the document
    // as an enumeration value.
    if (BlendMode < 0 || BlendMode > 15 || !SelPainter()) return 0;
    FState->SelDoc->AddBlendMode(static_cast<TPDFDocument::TPDFBlendMode>(BlendMode));
    return 1;
  });
}

int32_t TZembra::SetOverprint(int32_t StrokingOverprint, int32_t OtherOverprint, int32_t OverprintMode) {
  return Guard(0, [&] {
    // All three values are checked before anything is added. The first two become flags, while the
    // mode is passed on as the number PDF uses.
    for (const int32_t V : {StrokingOverprint, OtherOverprint, OverprintMode})
      if (V < 0 || V > 1) return 0;
    if (!SelPainter()) return 0;
    FState->SelDoc->AddOverprint(StrokingOverprint == 1, OtherOverprint == 1, OverprintMode);
    return 1;
  });
}

int32_t TZembra::SetPrecision(int32_t NewPrecision) {
  return Guard(0, [&] {
    if (NewPrecision < 2 || NewPrecision > 8) return 0;
    TPDFStructure* S = FState->SelDoc->Structure();
    // The picture is cut from a text with eight decimals: 2 keeps "0.00" and 8 keeps all ten
    // characters, which is why 8 is the upper limit.
    S->PDFPrecision = ByteString("0.00000000").substr(0, static_cast<size_t>(NewPrecision) + 2);
    S->PDFPrecNum = NewPrecision;
    // A painter holds its own copy of the precision and would go on writing with the old one.
    // Without a selected page only the document's setting changes.
    if (TPDFPainter* P = SelPainter()) P->PDFPrecNum = NewPrecision;
    return 1;
  });
}

// ===========================================================================
// PostScript forms

int32_t TZembra::NewPostScriptXObject(const WideString& PS) {
  return Guard(0, [&] {
    // Trimming and adding one line break gives the program a defined end, whatever white space the
    // caller left.
    const ByteString Text = TrimA(WideToAnsi(PS)) + "\n";
    TPDFIndRef* Ref = FState->SelDoc->NewPostScriptXObject(Text);
    // The document is registered as owner of the reference, and the id is what
    // DrawPostScriptXObject expects.
    return Ref ? ObjectToID(Ref, FState->SelDoc) : 0;
  });
}

int32_t TZembra::DrawPostScriptXObject(int32_t PSRef) {
  return Guard(0, [&] {
    TPDFIndRef* Ref = FromID<TPDFIndRef>(PSRef);
    TPDFPainter* P = SelPainter();
    TPDFPageTree* Tree = FState->SelDoc->PageTree();
    if (!Ref || !P || !Tree) return 0;
    // The resource name is derived from the id alone, so drawing the same form again on a page
    // reuses its name, while another id gets another one.
    const ByteString Name = LowerCaseA(MD5DigestToHex(MD5String(IntToStrA(PSRef))));
    Tree->UseXObject(Name, Ref);
    P->DrawPSXObject(Name);
    return 1;
  });
}

}  // namespace zembra
