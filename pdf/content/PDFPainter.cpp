// Content-stream painter: life, content, output primitives, batching,
// immediate operators and the writing of pending state before drawing.
#include "pdf/content/PDFPainter.h"

#include "pdf/core/ZembraUtils.h"

namespace zembra {

TPDFPainter::TPDFPainter(void* AParent) : FParent(AParent) {
  // No change handler can be assigned yet, so the notification that ends Clear reaches nobody
  // here.
  Clear();
  RipePath = false;
  LineCap = 0;
  LineJoin = 0;
  LineWidth = 1;
  MiterLimit = 10;
  FUseKerning = false;
}

TPDFPainter::~TPDFPainter() = default;

// ---------------------------------------------------------------------------
// Content

ByteString TPDFPainter::GetSource() const {
  ByteString LResult = FSourceStream.DataString();
  if (LResult.empty() || LResult.back() != '\n') LResult += '\n';
  return LResult;
}

void TPDFPainter::SetSource(std::string_view AS) {
  FSourceStream.Clear();
  if (AS.empty()) return;
  FSourceStream.WriteString(AS);
  // The blank keeps the next operator from fusing with the last token of AS. It is also added
  // after a line feed, so a text ending in "ET" and a line feed is not continued by
  // BeginTextObject, which then writes a new "BT".
  if (AS.back() != ' ') FSourceStream.WriteString(" ");
}

void TPDFPainter::Clear() {
  Reset();
  FSelFont = nullptr;
  FTextSize = 0;
  FKnownFonts.clear();
  FSourceStream.Clear();
  // Reset raises no flag, and the lines written earlier are gone with the content, so each has to
  // count as unwritten again.
  ChangeAll();
  // Must come before DoChange, which stays silent while a batch is open.
  FUpdating = false;
  DoChange();
}

// ---------------------------------------------------------------------------
// Batching

void TPDFPainter::DoChange() {
  if (FOnChange && !FUpdating) FOnChange(this);
}

// A flag, not a counter: the first EndUpdate closes the batch however many BeginUpdate calls came
// before it.
void TPDFPainter::BeginUpdate() { FUpdating = true; }

void TPDFPainter::EndUpdate() {
  FUpdating = false;
  // Suppressed notifications are not recorded, so the handler is called even when nothing was
  // drawn in the batch.
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------
// Output primitives

void TPDFPainter::AppendToSource(std::string_view AText, uint8_t ATerminator) {
  if (AText.empty()) return;
  FSourceStream.WriteString(AText);
  if (ATerminator != 0) FSourceStream.WriteBuffer(&ATerminator, 1);
}

ByteString TPDFPainter::NumberText(double AValue) const {
  ByteString LResult = FloatToDecimalStr(PDFPrecNum, AValue);
  LResult += ' ';
  return LResult;
}

void TPDFPainter::AppendNumber(double AValue) { AppendToSource(NumberText(AValue), 0); }

ByteString TPDFPainter::ColorText(std::initializer_list<double> AComponents) const {
  ByteString LResult;
  for (double LValue : AComponents) {
    // Above 1 is 1; below 0 and not-a-number are 0.
    if (LValue > 1)
      LValue = 1;
    else if (!(LValue >= 0))
      LValue = 0;
    LResult += NumberText(LValue);
  }
  return LResult;
}

void TPDFPainter::BeginTextObject() {
  const int64_t LPosition = FSourceStream.GetPosition();
  // Shorter content cannot hold the three bytes compared below, and reading them would run off the
  // front of the buffer.
  if (LPosition >= 3) {
    const char* LEnd = FSourceStream.Memory() + LPosition;
    if (LEnd[-3] == 'E' && LEnd[-2] == 'T' && LEnd[-1] == '\n') {
      // With 20 bytes written the position goes back to 17 and the next line overwrites the "ET".
      // Unlike after a "BT", the text matrix is not reset, so relative moves count from the
      // previous text line.
      FSourceStream.Seek(-3, TSeekOrigin::soCurrent);
      return;
    }
  }
  AppendToSource("BT", 10);
}

// ---------------------------------------------------------------------------
// Immediate operators

void TPDFPainter::SetGS(std::string_view AGSName) {
  ByteString LLine = "/";
  LLine += AGSName;
  LLine += " gs";
  AppendToSource(LLine, 10);
}

void TPDFPainter::SaveState() {
  AppendToSource("q", 10);
  // No flag is raised, since "q" leaves the current graphics state as it is.
  DoChange();
}

void TPDFPainter::LoadState() {
  AppendToSource("Q", 10);
  // If red was set and written after the "q", its flag is clear, yet "Q" brings back the older
  // colour; without this the next fill would use that one.
  ChangeAll();
  DoChange();
}

void TPDFPainter::Scale(double AScale) {
  const ByteString LFactor = NumberText(AScale);
  // LFactor already ends with a blank, so a factor written as 2 gives "2 0 0 2 0 0 cm".
  AppendToSource(LFactor + "0 0 " + LFactor + "0 0 cm", 10);
  DoChange();
}

// ---------------------------------------------------------------------------
// Pending state

void TPDFPainter::WritePendingLine(const ByteString& ALine, bool& AChanged) {
  if (!AChanged) return;
  AppendToSource(ALine, 10);
  // AChanged refers to the painter's own flag, so later drawings skip the line until a setter or
  // ChangeAll raises it again.
  AChanged = false;
}

void TPDFPainter::WritePathState() {
  WritePendingLine(LineColorLine, LineColorChanged);
  WritePendingLine(FillColorLine, FillColorChanged);
  WritePendingLine(LineWidthLine, LineWidthChanged);
  WritePendingLine(LineDashLine, LineDashChanged);
  // The fill colour is also the colour of text.
  FontColorChanged = true;
}

// Stroking colour is separate from the colour of fills and text, so neither of those flags is
// touched.
void TPDFPainter::WriteLineState() {
  WritePendingLine(LineColorLine, LineColorChanged);
  WritePendingLine(LineWidthLine, LineWidthChanged);
  WritePendingLine(LineDashLine, LineDashChanged);
}

void TPDFPainter::WriteStencilFillColor() {
  // Inside the image's own q ... Q: the colour does not outlive it, so the
  // flag stays raised.
  if (FillColorChanged) AppendToSource(FillColorLine, 10);
}

void TPDFPainter::WriteTextState(bool ASpacingFirst) {
  if (TextModeChanged) {
    AppendToSource(IntToStrA(TextMode) + " Tr", 10);
    TextModeChanged = false;
  }
  // These render modes stroke the glyph outlines. In the others, such as 0 or 3, raised line flags
  // stay raised for the next stroke.
  if (TextMode == 1 || TextMode == 2 || TextMode == 5 || TextMode == 6) WriteLineState();
  WritePendingLine(FontLine, FontChanged);
  // Tested here because WritePendingLine clears the flag; the fill colour needs rewriting only if
  // a text colour was really written.
  if (FontColorChanged) {
    WritePendingLine(FontColorLine, FontColorChanged);
    // Text and fills share the non-stroking colour: the next fill must
    // write its own colour again.
    FillColorChanged = true;
  }
  WritePendingLine(FontScalingLine, FontScalingChanged);
  if (ASpacingFirst) {
    WritePendingLine(FontSpacingLine, FontSpacingChanged);
    WritePendingLine(FontRiseLine, FontRiseChanged);
  } else {
    WritePendingLine(FontRiseLine, FontRiseChanged);
    WritePendingLine(FontSpacingLine, FontSpacingChanged);
  }
}

}  // namespace zembra
