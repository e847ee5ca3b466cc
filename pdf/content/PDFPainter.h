// The content-stream painter: writes the operators of one PDF content stream
// as text into its own memory stream; the owner takes the finished text
// through GetSource and stores it in a page, a form or an appearance stream.
//
// Graphics state is written lazily: a setter only composes the operator line
// of its piece of state and raises its changed flag; a drawing operation
// first writes the raised lines of the state it uses (the Write*State
// helpers) and then its own operators. Every operator line ends with one line
// feed and every number is followed by exactly one blank, with at most
// PDFPrecNum decimals.
//
// The class is defined across several files, one concern each:
//   PDFPainter.cpp          life, content, output primitives, batching,
//                           immediate operators, writing of pending state
//   PDFPainterSettings.cpp  the state setters, Reset and ChangeAll
//   PDFPainterStateText.cpp the whole state as one text (GetState, SetState)
//   PDFPainterText.cpp      single text lines and text measurement
//   PDFPainterLines.cpp     wrapping, multi-line and wrapped text blocks
//   PDFPainterTextBoxes.cpp text boxes: drawn, fitted, turned, comb
//   PDFPainterTextLayouts.cpp spaced, turned multi-line and arc text
//   PDFPainterTransforms.cpp  captured pages, PostScript forms, turned
//                           rectangles and coordinate turns
// Drawing of paths, shapes, images and text lives in further files of its own
// and uses the fields and helpers declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFCapturedPage;
class TPDFFont;
class TPDFImage;
class TPDFPainter;

enum TPDFAlignment : uint8_t { paLeft, paCenter, paRight, paJustified, paForceJustified, paLastJustified };
enum TPDFUnderlineStyle : uint8_t { usNone, usSingle, usDouble, usStrikeout, usOver };
enum TPDFHighlightStyle : uint8_t { hsNone, hsSquare, hsRounded };

struct TStringPair {
  ByteString S1;
  ByteString S2;
};

// Fonts and tag equivalents of marked-up text; the painter only carries them.
struct THTMLSettings {
  TPDFFont* NormalFont = nullptr;  // not owned
  TPDFFont* BoldFont = nullptr;
  TPDFFont* ItalicFont = nullptr;
  TPDFFont* BoldItalicFont = nullptr;
  double Top = 0;
  double Left = 0;
  double Width = 0;
  double TextSpacing = 0;
  std::vector<TStringPair> EquivalentTags;
};

// One wrapped line: its words (blanks + 1, 0 when empty), whether the break
// string ended it, and whether it is a piece of a word cut for width.
struct TPDFLineFlags {
  int32_t WordCount = 0;
  bool ForcedBreak = false;
  bool WordBreak = false;
};
using TPDFTextBlockFlags = std::vector<TPDFLineFlags>;

// One line of text laid out by its caller: the start of its baseline and
// the baseline's direction, the codes in the selected font, and the whole
// advance. With one adjustment per code the codes are shown one by one, each
// followed by its adjustment (thousandths of the text size, as in a text
// array; the last one is not used), else in one piece.
struct TPDFPlacedText {
  double X = 0, Y = 0;
  double Cos = 1, Sin = 0;
  ByteString Codes;
  std::vector<double> Adjustments;
  double Width = 0;
};

class TFontCurveCollection;

// Called with the painter after a drawing operation (see DoChange).
using TPDFPainterNotifyEvent = std::function<void(TPDFPainter* Sender)>;

class TPDFPainter {
 public:
  // AParent is the owner, kept only to be read back. PDFPrecNum starts at 0;
  // the owner sets the precision it writes with.
  explicit TPDFPainter(void* AParent = nullptr);
  TPDFPainter(const TPDFPainter&) = delete;
  TPDFPainter& operator=(const TPDFPainter&) = delete;
  ~TPDFPainter();

  // ---- Content
  // The whole content; a line feed is added to the returned text (not to
  // the content) when the content does not end with one, also when empty.
  ByteString GetSource() const;
  // Empties the content and writes AS, followed by one blank when AS is not
  // empty and does not end with a blank. No change notification.
  void SetSource(std::string_view AS);
  // Pending state back to its defaults, no font, text size 0, empty content,
  // every changed flag raised, any update batch closed; then DoChange.
  void Clear();

  // ---- Batching
  // Calls OnChange with the painter when it is assigned and no batch is open.
  void DoChange();
  void BeginUpdate();
  // Closes the batch and calls OnChange when it is assigned.
  void EndUpdate();

  // ---- Whole state
  // Pending lines and text settings back to their defaults, writing nothing
  // and raising no flag.
  void Reset();
  // Raises every changed flag so that the next operations write again every
  // pending line they use.
  void ChangeAll();
  // The drawing state as one text of 26 tab-terminated fields.
  ByteString GetState() const;
  // Restores a text made by GetState and raises every changed flag. A text
  // that is not such a state changes nothing and answers false. The font is
  // restored only when it was selected through this painter since the last
  // Clear; otherwise no font is selected.
  bool SetState(std::string_view ANewState);
  // Opens a text object: when the content written so far ends with "ET" and a
  // line feed the position moves back over them, so the next line written
  // continues the previous text object; otherwise writes "BT".
  void BeginTextObject();

  // ---- State setters (nothing is written to the content)
  // A null font changes nothing; a size not above 0 becomes 1.
  void SelectFont(TPDFFont* AFont, double ASize);
  void SetFillColor(double ARed, double AGreen, double ABlue);
  void SetFillColor(double AC, double AM, double AY, double AK);
  void SetFillColor(std::string_view AFillColor);
  void SetLineColor(double ARed, double AGreen, double ABlue);
  void SetLineColor(double AC, double AM, double AY, double AK);
  void SetLineColor(std::string_view ALineColor);
  void SetTextColor(double ARed, double AGreen, double ABlue);
  void SetTextColor(double AC, double AM, double AY, double AK);
  void SetTextColor(std::string_view AFontColor);
  // Tints of a separation colour space listed as ACS in the resources.
  void SetFillColor(std::string_view ACS, double ATint);
  void SetLineColor(std::string_view ACS, double ATint);
  void SetTextColor(std::string_view ACS, double ATint);
  // Shading patterns listed as ACS; a tiling pattern fills only (the text
  // colour is left as it is).
  void SetFillShader(std::string_view ACS);
  void SetLineShader(std::string_view ACS);
  void SetTextShader(std::string_view ACS);
  void SetFillPattern(std::string_view ACS);
  void SetHighlightColor(double ARed, double AGreen, double ABlue);
  void SetHighlightColor(double AC, double AM, double AY, double AK);
  void SetHighlightColor(std::string_view ANewColor);
  void SetHighlightColor(std::string_view ACS, double ATint);
  void SetUnderlineColor(double ARed, double AGreen, double ABlue);
  void SetUnderlineColor(double AC, double AM, double AY, double AK);
  void SetUnderlineColor(std::string_view ANewColor);
  void SetUnderlineColor(std::string_view ACS, double ATint);
  void SetLineWidth(double AWidth);
  double GetLineWidth() const { return LineWidth; }
  // The line width in thousandths, rounded half to even.
  int32_t LineWidthThou() const;
  void SetMiterLimit(double ANewMiterLimit);
  // Cap and join 0..2; anything else is taken as 0.
  void SetLineCap(int32_t ALineCap);
  void SetLineJoin(int32_t ALineJoin);
  // Marks colour, width and dash as written, so that the next drawings write
  // none of them (outlines drawn in the colour of the enclosing text).
  void HideLineProperties();
  void SetLineDash(double ADashOn, double ADashOff);
  // A complete dash line such as "[ 3 2 ] 0 d". A text that is not one
  // array of non-negative numbers, a phase and "d" gives the solid line.
  void SetLineDash(std::string_view ALineDash);
  // ADashArray is the array with its phase ("[ 3 2 ] 0"); " d" is added.
  // Anything else gives the solid line.
  void SetCustomLineDash(std::string_view ADashArray);
  // ADashValues: numbers separated by blanks; the empty text is the solid
  // line. Anything else answers false and leaves the dash unchanged.
  bool SetLineDashEx(std::string_view ADashValues);
  void SetTextMode(int32_t AMode);
  int32_t GetTextMode() const { return TextMode; }
  void SetTextSpacing(double ASpacing) { FTextSpacing = ASpacing; }
  void SetTextScaling(double AScaling);
  void SetTextRise(double ARise);
  void SetTextCharSpacing(double ACharSpacing);
  void SetTextWordSpacing(double AWordSpacing);
  void SetUnderlineWidth(double ANewWidth) { FUnderlineWidth = ANewWidth; }
  void SetUnderlineDistance(double ANewDistance) { FUnderlineDistance = ANewDistance; }
  // Underline dash lengths as multiples of the underline width; 0 is solid.
  void SetUnderlineDash(double ADashOn, double ADashOff);
  // APattern: the dash numbers separated by blanks. A pattern that is not
  // such a list gives a solid underline.
  void SetUnderlineCustomDash(std::string_view ADashPattern, double ADashPhase);
  // A complete dash line; anything else gives a solid underline.
  void SetUnderlineCustomDashFull(std::string_view ADashPattern);
  void SetHTMLNormalFont(TPDFFont* AFont) { FHTMLSettings.NormalFont = AFont; }
  void SetHTMLBoldFont(TPDFFont* AFont) { FHTMLSettings.BoldFont = AFont; }
  void SetHTMLItalicFont(TPDFFont* AFont) { FHTMLSettings.ItalicFont = AFont; }
  void SetHTMLBoldItalicFont(TPDFFont* AFont) { FHTMLSettings.BoldItalicFont = AFont; }
  void SetHTMLTagEquivalent(std::string_view ANewTag, std::string_view AExistingTag);
  // Text colour black, scaling 100, spacings, rise and render mode 0 (each
  // pending again), underline dash and custom dash off, highlight and
  // underline colours back, left alignment, no line spacing, no underline
  // nor highlight. Fill, line, width, dash and underline width stay.
  void ClearTextFormatting();
  // Two bytes per UTF-16 unit, high byte first.
  static ByteString WideToUnicodeBytes(const WideString& AText);

  // ---- Immediate operators
  // Writes "/" + AGSName + " gs" at once; keeps no state, no notification.
  void SetGS(std::string_view AGSName);
  void SaveState();  // "q"
  // "Q"; the restored graphics state no longer matches the pending lines, so
  // every changed flag is raised.
  void LoadState();
  void Scale(double AScale);  // AScale 0 0 AScale 0 0 cm

  // ---- Transformed drawing (PDFPainterTransforms.cpp). A placement that
  // cannot be written (a size of 0 or a number that is not finite) draws
  // nothing.
  // The captured page scaled into the rectangle whose upper edge is ATop.
  void DrawXObject(const TPDFCapturedPage& ACP, double ALeft, double ATop, double AWidth, double AHeight);
  // The form AXObjectRef of size AOriginalWidth x AOriginalHeight scaled into
  // the rectangle, turned by AAngle degrees about its lower-left corner.
  void DrawXObjectAngle(std::string_view AXObjectRef, double ALeft, double ABottom, double AWidth, double AHeight,
                        double AOriginalWidth, double AOriginalHeight, double AAngle);
  void DrawPSXObject(std::string_view APSName);  // "/" + name + " Do"
  // The image turned by AAngle degrees about its lower-left corner.
  void DrawRotatedImage(TPDFImage* AImage, double ALeft, double ABottom, double AWidth, double AHeight,
                        double AAngle);
  // Moves the origin to (AXOffset, AYOffset) and turns the axes by AAngle
  // degrees; no q, no notification.
  void Rotate(double AXOffset, double AYOffset, double AAngle);
  // The rectangle turned by AAngle degrees about (ALeft, ABottom).
  void RotatedRectangle(double ALeft, double ABottom, double AWidth, double AHeight, double AAngle, bool AFill,
                        bool AOutline);

  // ---- Paths (PDFPainterPaths.cpp)
  // Nothing reaches the content until the path is painted or used for
  // clipping. The paint operator follows Fill and Outline: "f", "S", "B",
  // "n"; the even-odd forms are "f*" and "B*". Painting or clipping when no
  // path is open writes nothing and leaves the pending state as it was.
  // Empties the path, opens it and adds the move to (AStartX, AStartY).
  void StartPath(double AStartX, double AStartY);
  // Adds a move (a new subpath) without emptying the path, and opens it.
  void MovePath(double AStartX, double AStartY);
  // Added even when no path is open.
  void AddLineToPath(double AEndX, double AEndY);
  void AddCurveToPath(double ACtAX, double ACtAY, double ACtBX, double ACtBY, double AEndX, double AEndY);
  void ClosePath();  // "h" when a path is open
  // A circular arc from the current point about (ACenterX, ACenterY) over
  // ATotalAngle degrees (positive clockwise on the page). A sweep that is
  // not finite, or a current point on the centre, adds nothing.
  void AddArcToPath(double ACenterX, double ACenterY, double ATotalAngle);
  // "n" when a path is open; the path stays open, so painting it later
  // paints nothing.
  void AbortPath();
  // Writes the pending line colour, fill colour, line width and dash, the
  // path and the paint operator; empties and closes the path.
  void DrawPath(bool AFill, bool AOutline);
  void DrawPathEvenOdd(bool AFill, bool AOutline);
  // Writes the path and "W n" ("W* n"), no pending state; empties and closes
  // the path.
  void SetClippingPath();
  void SetClippingPathEvenOdd();

  // ---- Shapes (PDFPainterPaths.cpp); Top is the upper edge, the lower edge
  // is Top - Height. They neither use nor disturb the open path, except the
  // arcs, which are built as a path of their own.
  // Move, line and stroke on one line, after the pending line state.
  void DrawLine(double AStartX, double AStartY, double AEndX, double AEndY);
  void Rectangle(double ALeft, double ATop, double AWidth, double AHeight, bool AFill, bool AOutline);
  // Corners are quarter circles of radius ARadius (not limited).
  void RoundedRectangle(double ALeft, double ATop, double AWidth, double AHeight, double ARadius, bool AFill,
                        bool AOutline);
  // Corners are quarter ellipses of horizontal radius ARadius1 (at most half
  // the width) and vertical radius ARadius2 (at most half the height).
  void RoundedRect(double ALeft, double ATop, double AWidth, double AHeight, double ARadius1, double ARadius2,
                   bool AFill, bool AOutline);
  // Writes only the state the painting uses: the line state when outlined,
  // the fill colour when filled.
  void Circle(double AXPos, double AYPos, double ARadius, bool AFill, bool AOutline);
  // Centred on (AXPos, AYPos), of full width AWidth and height AHeight.
  void Ellipse(double AXPos, double AYPos, double AWidth, double AHeight, bool AFill, bool AOutline);
  // Angles in degrees, clockwise from the upward vertical. The arc runs from
  // AStartAngle to AEndAngle in Bezier pieces of at most 90 degrees,
  // backwards when AEndAngle is below AStartAngle; as a pie (lines to the
  // centre) when APie, closed when AClose; then painted.
  void Arc(double AXPos, double AYPos, double ARadius, double AStartAngle, double AEndAngle, bool APie, bool AFill,
           bool AOutline, bool AClose);
  // The same on the ellipse of full width AWidth and height AHeight, an angle
  // naming the point of the ellipse that lies in that direction.
  void EllipticArc(double AXPos, double AYPos, double AWidth, double AHeight, double AStartAngle, double AEndAngle,
                   bool APie, bool AFill, bool AOutline, bool AClose);

  // ---- Images (PDFPainterImages.cpp); the image's resource name must be in
  // the content's XObject resources. A stencil-mask image is painted with the
  // pending fill colour, written inside the image's own q ... Q.
  // Fills the rectangle; a form made from a metafile keeps its proportions
  // (scaled by the smaller of AWidth and AHeight).
  void DrawImage(TPDFImage* AImage, double ALeft, double ATop, double AWidth, double AHeight);
  void DrawImageMatrix(TPDFImage* AImage, double AeM11, double AeM12, double AeM21, double AeM22, double AeDx,
                       double AeDy);
  // AShearX and AShearY are matrix entries, not angles.
  void DrawShearedImage(TPDFImage* AImage, double ALeft, double ATop, double AWidth, double AHeight, double AShearX,
                        double AShearY);

  // ---- Text lines and measurement (PDFPainterText.cpp)
  // Measurements answer 0 without a selected font. Widths in points:
  // (sum of the characters' widths x size / 1000 + character spacing x
  // characters + word spacing x blanks) x scaling / 100.
  double WideTextWidth(const WideString& AText);
  // The same for the font's codes: bytes, or big-endian pairs for a font of
  // two-byte codes (ftCJK); blanks are counted over byte pairs (00 20, 00 A0).
  double TextWidth(const ByteString& AText);
  double TextAscent();
  double TextDescent();
  // Height of the font's bounding box at the text size.
  double TextHeight();
  // AEdge 1 left, 2 top, 3 right, 4 bottom of the bounding box; 0 otherwise.
  double TextBound(int32_t AEdge);
  // One text line, baseline start at (AXPos, AYPos) subject to the alignment,
  // with highlight and underline; sets FLastX and FLastY. Without a selected
  // font nothing is drawn.
  void DrawWideText(double AXPos, double AYPos, const WideString& AText);
  // The same with AText already the font's codes.
  void DrawText(double AXPos, double AYPos, const ByteString& AText);
  // The line turned by AAngle degrees counter-clockwise about (AXPos, AYPos).
  void DrawRotatedWideText(double AXPos, double AYPos, double AAngle, const WideString& AText);
  void DrawRotatedText(double AXPos, double AYPos, double AAngle, const ByteString& AText);
  // The text character by character along a circle; AOptions 1 runs it the
  // other way round, each character turned by a further 180 degrees.
  void DrawWideTextArc(double AXPos, double AYPos, double ARadius, double AAngle, const WideString& AText,
                       int32_t AOptions);
  // "(" + AText with its escapes + ")" + ASuffix and a line feed.
  void AppendLiteralString(std::string_view AText, std::string_view ASuffix);
  // AText at the end of the last drawn text, left-aligned for the call.
  void AppendText(const WideString& AText);
  void AppendSpace(double ASpace) { FLastX += ASpace; }

  // ---- Wrapping and text blocks (PDFPainterLines.cpp). Wrapping cuts at
  // blanks, after a semicolon, at ABreakString (an explicit line break) and
  // inside a word wider than AWidth (at least one character a piece); it
  // always ends, whatever the width and the break string.
  void WrapWideTextLines(const WideString& AText, std::vector<WideString>& ALines, TPDFTextBlockFlags& AFlags,
                         const WideString& ABreakString, double AWidth);
  // The wrapped lines, each followed by ADelimiter (the last one too).
  WideString GetWrappedWideText(double AWidth, const WideString& AText, const WideString& ADelimiter,
                                const WideString& ABreakString);
  // Lines x text height + (lines - 1) x line spacing.
  double GetWrappedWideTextHeight(double AWidth, const WideString& AText, const WideString& ABreakString);
  int32_t GetWrappedWideTextLineCount(double AWidth, const WideString& AText, const WideString& ABreakString);
  // The pieces of AText between ADelimiters as the lines of one text object,
  // the first baseline at AYPos, each next one a line pitch lower; AXPos is
  // the left edge, the centre or the right edge by the alignment; justified
  // lines are stretched to AWidth when it is above 0. AFlags may be shorter
  // than the lines.
  void DrawMultiLineWideText(double AXPos, double AYPos, const WideString& ADelimiter, const WideString& AText,
                             double AWidth, const TPDFTextBlockFlags& AFlags = {});
  // AText wrapped to AWidth, drawn downwards from AYPos inside the column
  // AXPos .. AXPos + AWidth.
  void DrawWrappedWideText(double AXPos, double AYPos, double AWidth, const WideString& AText,
                           const WideString& ABreakString);

  // ---- Text boxes (PDFPainterTextBoxes.cpp). AOptions: 0 centred, 1 top,
  // 2 bottom; 3-5 the same with one line only. Fitting adds 100 (no word
  // may be cut) and 1000 (the size may grow).
  // The number of lines drawn.
  int32_t DrawWideTextBox(double ALeft, double ATop, double AWidth, double AHeight, const WideString& AText,
                          int32_t AOptions, const WideString& ABreakString);
  // The text at the size that fills the box best; the size is set back.
  void FitWideTextBox(double ALeft, double ATop, double AWidth, double AHeight, const WideString& AText,
                      int32_t AOptions, const WideString& ABreakString);
  // The same turned by AAngle degrees about the box's upper-left corner.
  int32_t DrawRotatedWideTextBox(double ALeft, double ATop, double AWidth, double AHeight, double AAngle,
                                 const WideString& AText, int32_t AOptions, const WideString& ABreakString);
  void FitRotatedWideTextBox(double ALeft, double ATop, double AWidth, double AHeight, double AAngle,
                             const WideString& AText, int32_t AOptions, const WideString& ABreakString);
  // One character per cell of ABlocks equal cells, each fitted and centred;
  // a right-aligned short text fills the rightmost cells.
  void WideComb(double ALeft, double ATop, double AWidth, double AHeight, const WideString& AText,
                int32_t ABlocks);
  // The wrapped lines, each followed by ABreakString where the text broke
  // explicitly, then by ADelimiter.
  WideString GetWrappedWideTextBreakString(double AWidth, const WideString& AText, const WideString& ADelimiter,
                                           const WideString& ABreakString);

  // ---- Other text layouts (PDFPainterTextLayouts.cpp)
  // One line with explicit advances per character (ASpacing empty: the
  // font's), turned by AAngle tenths of a degree about its start. A spacing
  // list shorter than the text, or a value that is not finite, draws
  // nothing.
  void DrawSpacedText(double AXPos, double AYPos, double AAngle, const ByteString& AText,
                      const std::vector<double>& ASpacing);
  // The lines of AText turned by AAngle degrees about (AXPos, AYPos).
  void DrawRotatedMultiLineWideText(double AXPos, double AYPos, double AAngle, const WideString& ADelimiter,
                                    const WideString& AText);
  // The byte form of DrawWideTextArc.
  void DrawTextArc(double AXPos, double AYPos, double ARadius, double AAngle, const ByteString& AText,
                   int32_t AOptions);

  // ---- Placed text (PDFPainterTextLayouts.cpp): a line laid out by the
  // caller, inside q ... Q of its own, so that nothing it sets outlives it.
  // Both set FLastX and FLastY to the end of the line.
  // With the highlight hsSquare, the box from the descent to the ascent
  // behind the line in the highlight colour; then one text object in the
  // selected font at the text size, the text colour and render mode AMode
  // (with the line colour and width for any mode but 0), its matrix on the
  // baseline; with the underline usSingle a bar a twentieth of the size
  // thick, from 0.15 of the size below the baseline, in the text colour.
  // The codes are literal strings with every byte outside printable ASCII
  // as an octal escape. Every changed flag is raised afterwards.
  void DrawPlacedText(const TPDFPlacedText& AText, int32_t AMode);
  // The line as AOutlines (contours in content space) filled in the text
  // colour, the underline as above for the size ASize; no flag is raised.
  void DrawPlacedOutlines(const TPDFPlacedText& AText, const TFontCurveCollection& AOutlines, double ASize);

  // ---- Properties
  TPDFAlignment GetTextAlign() const { return FTextAlign; }
  void SetTextAlign(TPDFAlignment AValue) { FTextAlign = AValue; }
  int32_t GetMetaTextAlign() const { return FMetaTextAlign; }
  void SetMetaTextAlign(int32_t AValue) { FMetaTextAlign = AValue; }
  TPDFFont* GetSelFont() const { return FSelFont; }
  double GetTextSize() const { return FTextSize; }
  const ByteString& GetTextColor() const { return FontColorLine; }
  const ByteString& GetFillColor() const { return FillColorLine; }
  const ByteString& GetLineColor() const { return LineColorLine; }
  TPDFHighlightStyle GetTextHighlight() const { return FTextHighlight; }
  void SetTextHighlight(TPDFHighlightStyle AValue) { FTextHighlight = AValue; }
  TPDFUnderlineStyle GetTextUnderline() const { return FTextUnderline; }
  void SetTextUnderline(TPDFUnderlineStyle AValue) { FTextUnderline = AValue; }
  double GetTextCharSpacing() const { return FTextCharSpacing; }
  double GetTextWordSpacing() const { return FTextWordSpacing; }
  double GetTextScaling() const { return FTextScaling; }
  double GetTextRise() const { return FTextRise; }
  double GetTextSpacing() const { return FTextSpacing; }
  const ByteString& GetHighlightColor() const { return HighlightColorLine; }
  const ByteString& GetUnderlineColor() const { return UnderlineColorLine; }
  double GetTextUnderlineDashOn() const { return UnderlineDashOn; }
  double GetTextUnderlineDashOff() const { return UnderlineDashOff; }
  const ByteString& GetTextUnderlineCustomDash() const { return UnderlineCustomDash; }
  const ByteString& GetLineDash() const { return LineDashLine; }
  double GetUnderlineWidth() const { return FUnderlineWidth; }
  double GetUnderlineDistance() const { return FUnderlineDistance; }
  bool GetUseKerning() const { return FUseKerning; }
  void SetUseKerning(bool AValue) { FUseKerning = AValue; }
  void* GetParent() const { return FParent; }
  void SetParent(void* AValue) { FParent = AValue; }

  TPDFPainterNotifyEvent FOnChange;
  TPDFPainterNotifyEvent& OnChange = FOnChange;

  // ---- Fields read and set by the drawing code and by the painter's owners.
  TMemoryStream FSourceStream;  // the content written so far
  TPDFFont* FSelFont = nullptr;  // not owned
  double FTextSize = 0;
  TPDFAlignment FTextAlign = paLeft;
  int32_t FMetaTextAlign = 0;
  double FTextSpacing = 0;
  TPDFUnderlineStyle FTextUnderline = usNone;
  TPDFHighlightStyle FTextHighlight = hsNone;
  double FTextWordSpacing = 0;
  double FTextCharSpacing = 0;
  double FTextScaling = 100;
  double FTextRise = 0;
  THTMLSettings FHTMLSettings;
  double FLastX = 0;  // end point of the last drawn text line
  double FLastY = 0;
  bool FUseKerning = false;
  void* FParent = nullptr;
  bool FUpdating = false;

  // Path under construction.
  double LastX = 0;
  double LastY = 0;
  TZembraStringList Path;  // operator lines, without line end
  bool RipePath = false;

  int32_t LineCap = 0;
  int32_t LineJoin = 0;
  double LineWidth = 1;
  double MiterLimit = 10;

  // Pending operator lines, without line end.
  ByteString FontLine;
  ByteString FontColorLine;
  ByteString FillColorLine;
  ByteString LineColorLine;
  ByteString LineWidthLine;
  ByteString LineDashLine;
  ByteString FontScalingLine;
  ByteString FontRiseLine;
  ByteString FontSpacingLine;
  ByteString HighlightColorLine;
  ByteString UnderlineColorLine;
  // A complete dash line that replaces every dash setting while not empty.
  ByteString UnderlineCustomDash;
  double UnderlineDashOn = 0;  // multiples of the line width
  double UnderlineDashOff = 0;
  double FUnderlineWidth = 0;
  double FUnderlineDistance = 0;
  int32_t TextMode = 0;  // text rendering mode 0 .. 7

  bool TextModeChanged = false;
  bool FontChanged = false;
  bool FontColorChanged = false;
  bool FillColorChanged = false;
  bool LineColorChanged = false;
  bool LineWidthChanged = false;
  bool LineDashChanged = false;
  bool FontScalingChanged = false;
  bool FontRiseChanged = false;
  bool FontSpacingChanged = false;
  bool TextAlignChanged = false;

  int32_t PDFPrecNum = 0;  // decimals of every number written
  ByteString HexColorLine = "#000000";  // last RGB text colour

 protected:
  // ---- Output primitives
  // Nothing for an empty AText (not even the terminator); otherwise its bytes
  // at the stream position, then ATerminator unless it is 0.
  void AppendToSource(std::string_view AText, uint8_t ATerminator);
  // The number text and one blank, no line end.
  void AppendNumber(double AValue);
  // The number text followed by one blank.
  ByteString NumberText(double AValue) const;
  // The colour components clamped to 0..1 as number texts.
  ByteString ColorText(std::initializer_list<double> AComponents) const;

  // ---- Writing of pending state before drawing
  // Writes ALine when AChanged is raised and clears the flag.
  void WritePendingLine(const ByteString& ALine, bool& AChanged);
  // Path painting: line colour, fill colour, line width, dash; afterwards
  // those four flags are clear and the text colour flag is raised.
  void WritePathState();
  // Stroked lines: line colour, line width, dash.
  void WriteLineState();
  // Image placement: the fill colour of a stencil mask; the flag stays.
  void WriteStencilFillColor();
  // Text: render mode; the line state for the stroking render modes; font,
  // text colour, scaling, rise and spacing (spacing before rise when
  // ASpacingFirst, as multi-line text writes them).
  void WriteTextState(bool ASpacingFirst = false);

  // Sets the font state for AFont named AResourceName in the content's
  // resources. A null font changes nothing.
  void DoSelectFont(TPDFFont* AFont, std::string_view AResourceName, double ASize);
  // The selected font again at ASize, under the name it was selected with.
  void SelectTextSize(double ASize);

  // Decorations of text: one highlight box, and the underline, strike-out
  // or over-lines of a series of text pieces (start, baseline, width), drawn
  // with the underline colour, width and dash (AFixedWidth when above 0).
  struct TTextPiece {
    double X, Y, W;
  };
  void DrawHighlightBoxes(const std::vector<TTextPiece>& APieces);
  void DrawUnderlines(const std::vector<TTextPiece>& APieces, double AFixedWidth = 0);
  // Writes the cos sin -sin cos of AAngle degrees, each as a number.
  ByteString TurnText(double AAngle) const;

 private:
  ByteString LineStyleText() const;
  // One text line of either form: AFullWidth is its measured width,
  // AKernUnits the units the kerned form pairs (written as their low bytes),
  // APlainCodes what the plain form shows; AShown, when given, is the text
  // the plain form shows instead, laid out with the font's fallbacks.
  void DrawTextCommon(double AXPos, double AYPos, double AFullWidth, const WideString& AKernUnits,
                      const ByteString& APlainCodes, const WideString* AShown = nullptr);
  // Shows AText in the selected font with the operator AOperator ("Tj" or
  // "'"). Characters drawn from the font's fallback faces are shown in
  // their own fonts (the selected font is set again after them). With
  // AWordGap every blank is followed by that adjustment in a text array.
  void ShowText(const WideString& AText, std::string_view AOperator, const ByteString* AWordGap = nullptr);
  // Draws ALines as one block (DrawMultiLineWideText). AWrapped places
  // centred and right-aligned lines inside the column AXPos .. AXPos +
  // AWidth and writes the rise before the spacing.
  void DrawTextLines(double AXPos, double AYPos, const std::vector<WideString>& ALines,
                     const TPDFTextBlockFlags& AFlags, double AWidth, bool AWrapped);
  // Turns the content about (AXPos, AYPos), runs ADraw at 8 decimals and
  // turns it back, also when ADraw raises.
  void DrawRotated(double AXPos, double AYPos, double AAngle, const std::function<void()>& ADraw);
  // Fonts selected since the last Clear, with their resource names: the only
  // fonts a state text can bring back.
  std::vector<std::pair<TPDFFont*, ByteString>> FKnownFonts;
};

}  // namespace zembra
