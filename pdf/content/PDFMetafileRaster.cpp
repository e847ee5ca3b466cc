// The metafile converter's content played on the raster device: what the
// image objects use to rasterise a metafile. The content comes from the
// converter in raster mode (text as glyph outlines, bitmaps kept by name), so
// paths, colours, line settings, clips, saved states, transforms and images
// are all it needs; other operators are skipped.
#include <cmath>
#include <string_view>
#include <vector>

#include "pdf/content/PDFMetafile.h"
#include "pdf/content/PDFRasterDevice.h"

namespace zembra {

namespace {

// A point is a row vector: x' = x*A + y*C + E and y' = x*B + y*D + F. With the matrix {100, 0, 0,
// -100, 0, 100} the content point (0, 1) lands on device (0, 0), so a negative D turns upward y
// into downward rows.
struct TMatrix {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
  // AFirst applied first, then ASecond.
  static TMatrix Combine(const TMatrix& M, const TMatrix& N) {
    // The product depends on the order. A move by (10, 0) followed by a doubling sends x = 1 to (1
    // + 10) * 2 = 22; the other way round gives 1 * 2 + 10 = 12.
    return {M.A * N.A + M.B * N.C, M.A * N.B + M.B * N.D, M.C * N.A + M.D * N.C,
            M.C * N.B + M.D * N.D, M.E * N.A + M.F * N.C + N.E, M.E * N.B + M.F * N.D + N.F};
  }
  double X(double AX, double AY) const { return AX * A + AY * C + E; }
  double Y(double AX, double AY) const { return AX * B + AY * D + F; }
  // How much lengths grow, on average over the two axes.
  double Scale() const { return std::sqrt(std::fabs(A * D - B * C)); }
};

// The part of the graphics state that q copies and Q brings back. Colours, width and dash wait
// here until Paint hands them to the device; cap, join and miter limit go to the device at once,
// so for those q and Q rely on its SaveState and RestoreState.
struct TState {
  TMatrix CTM;
  double LineWidth = 1;
  std::vector<double> Dash;
  double DashPhase = 0;
  uint32_t Fill = 0, Stroke = 0;
};

// Packs the colour with red in the lowest byte: (1, 0.5, 0) gives 255, 128 and 0, that is
// 0x0080FF. Components outside 0..1 are clamped and a non-finite one counts as 0, so lround gets a
// value from 0 to 255.
uint32_t RGB(double R, double G, double B) {
  auto C = [](double V) { return uint32_t(std::lround(std::isfinite(V) ? std::clamp(V, 0.0, 1.0) * 255 : 0)); };
  return C(R) | (C(G) << 8) | (C(B) << 16);
}

// Plain arithmetic conversion without a colour profile: (0, 1, 1, 0) becomes RGB (1, 0, 0), and K
// = 1 gives black whatever the other three are.
uint32_t CMYK(double C, double M, double Y, double K) {
  return RGB((1 - C) * (1 - K), (1 - M) * (1 - K), (1 - Y) * (1 - K));
}

class TPlayer {
 public:
  TPlayer(const std::map<ByteString, TPDFBitmap24>& AImages, TPDFPicasso& ADevice) : FImages(AImages), FDev(ADevice) {}

  // One pass over the content: numbers pile up in FOperands until an operator word uses them,
  // after which the list is emptied. A malformed operator therefore cannot leave operands behind
  // for the next one.
  void Play(std::string_view AContent, const TMatrix& ABase) {
    FState.CTM = ABase;
    size_t At = 0;
    const size_t N = AContent.size();
    while (At < N) {
      const char Ch = AContent[At];
      if (Ch == ' ' || Ch == '\n' || Ch == '\r' || Ch == '\t') {
        ++At;
      } else if (Ch == '(') {
        // A string: skipped with its escapes and nested brackets.
        int Depth = 0;
        // Depth becomes 1 at the opening bracket, so the loop ends at its partner. A backslash
        // steps over the next character, which keeps an escaped bracket out of the count; an
        // unclosed string runs to the end of the content.
        for (; At < N; ++At) {
          if (AContent[At] == '\\') {
            ++At;
          } else if (AContent[At] == '(') {
            ++Depth;
          } else if (AContent[At] == ')' && --Depth == 0) {
            ++At;
            break;
          }
        }
        FOperands.clear();
      } else if (Ch == '[') {
        FInArray = true;
        FArray.clear();
        ++At;
      } else if (Ch == ']') {
        // The finished array stays in FArray until the next '[', because the dash phase and the d
        // operator come after the bracket.
        FInArray = false;
        ++At;
      } else if (Ch == '/') {
        size_t End = At + 1;
        while (End < N && !IsDelimiter(AContent[End])) ++End;
        // The last name seen is kept apart from the operands, and Do looks it up.
        FName = ByteString(AContent.substr(At + 1, End - At - 1));
        At = End;
      } else {
        size_t End = At;
        while (End < N && !IsDelimiter(AContent[End])) ++End;
        // A stray ')', '<' or '>' is a delimiter of length zero here. Taking it as a token of one
        // character keeps the loop moving; Operator then ignores it.
        if (End == At) End = At + 1;
        const std::string_view Token = AContent.substr(At, End - At);
        At = End;
        double Value = 0;
        if (Number(Token, Value)) {
          (FInArray ? FArray : FOperands).push_back(Value);
        } else {
          Operator(Token);
          FOperands.clear();
        }
      }
    }
    // Content that ends with open q operators would leave saved states on the device, so they are
    // undone here.
    while (FDepth > 0) {
      FDev.RestoreState();
      --FDepth;
    }
  }

 private:
  static bool IsDelimiter(char C) {
    return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '(' || C == ')' || C == '[' || C == ']' ||
           C == '/' || C == '<' || C == '>';
  }
  // Reads PDF numbers without the locale and without exponents. "-12.5" gives Int = 12 and Frac =
  // 5 * 0.1, so -12.5. A lone sign, a second dot or a letter returns false, and Play then treats
  // the token as an operator.
  static bool Number(std::string_view S, double& AValue) {
    if (S.empty()) return false;
    bool Digits = false;
    double Int = 0, Frac = 0, Scale = 1;
    bool Dot = false, Negative = false;
    size_t I = 0;
    if (S[0] == '-' || S[0] == '+') {
      Negative = S[0] == '-';
      I = 1;
    }
    for (; I < S.size(); ++I) {
      const char C = S[I];
      if (C == '.' && !Dot) {
        Dot = true;
      } else if (C >= '0' && C <= '9') {
        Digits = true;
        if (Dot) {
          Scale /= 10;
          Frac += (C - '0') * Scale;
        } else {
          Int = Int * 10 + (C - '0');
        }
      } else {
        return false;
      }
    }
    if (!Digits) return false;
    AValue = (Int + Frac) * (Negative ? -1 : 1);
    return true;
  }
  bool Need(size_t ACount) const { return FOperands.size() >= ACount; }
  // Counts from the end, so Op(0) is the last operand. Like Arg, it has no bounds check: Need must
  // have passed first.
  double Op(size_t AIndex) const { return FOperands[FOperands.size() - AIndex - 1]; }
  // Operand I of the last ACount.
  double Arg(size_t ACount, size_t AIndex) const { return FOperands[FOperands.size() - ACount + AIndex]; }

  // Transforms at once with the current matrix, so a later cm does not move points already in the
  // path. The device path is begun at the first point, and FCurX and FCurY keep the untransformed
  // position for the v operator.
  void Point(double AX, double AY, bool AMove) {
    const double X = FState.CTM.X(AX, AY), Y = FState.CTM.Y(AX, AY);
    if (!FPathOpen) {
      FDev.BeginPath();
      FPathOpen = true;
    }
    if (AMove)
      FDev.MoveTo(X, Y);
    else
      FDev.AddLineToPath(X, Y);
    FCurX = AX;
    FCurY = AY;
  }
  void Curve(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
    // A curve without a current point starts at its first control point.
    if (!FPathOpen) Point(X1, Y1, true);
    const TMatrix& M = FState.CTM;
    FDev.AddBezierToPath(M.X(X1, Y1), M.Y(X1, Y1), M.X(X2, Y2), M.Y(X2, Y2), M.X(X3, Y3), M.Y(X3, Y3));
    FCurX = X3;
    FCurY = Y3;
  }
  // All painting operators end here. The colours, width and dash are sent to the device only now,
  // so the values in force at the painting operator count, not those at the time the path was
  // built.
  void Paint(bool AFill, bool AStroke, bool AEvenOdd, bool AClose) {
    if (!FPathOpen) {
      // Without a path a pending W has nothing to clip with and must not carry over to the next
      // path.
      FClip = 0;
      return;
    }
    if (AClose) FDev.ClosePath();
    FDev.SetFillColor(FState.Fill);
    FDev.SetStrokeColor(FState.Stroke);
    // A line of width 0 is the thinnest the device draws: one pixel.
    FDev.SetLineWidth(FState.LineWidth > 0 ? FState.LineWidth * FState.CTM.Scale() : 1.0);
    // The path is already in device units, so dash lengths and phase are scaled in the same way as
    // the line width. At Scale() = 4 a dash of 3 becomes 12.
    TGPDashArray Dash;
    for (double D : FState.Dash) Dash.push_back(float(D * FState.CTM.Scale()));
    FDev.SetLineDash(Dash, FState.DashPhase * FState.CTM.Scale());
    if (FClip != 0) {
      // A clip is set by the painting operator that follows it ("n").
      if (!AFill && !AStroke) {
        FDev.SetClippingPath(FClip == 2 ? pfAlternate : pfWinding);
        // The path has served as the clip and is dropped without being drawn.
        FDev.NullPath();
        FClip = 0;
        FPathOpen = false;
        return;
      }
      FClip = 0;
    }
    FDev.SetFillMode(AEvenOdd ? pfAlternate : pfWinding);
    if (AFill && AStroke)
      FDev.StrokeAndFillPath();
    else if (AFill)
      FDev.FillPath();
    else if (AStroke)
      FDev.StrokePath();
    else
      FDev.NullPath();
    FPathOpen = false;
  }
  void DrawImage() {
    auto It = FImages.find(FName);
    if (It == FImages.end()) return;
    // The image fills the unit square, its top row at y = 1.
    const TMatrix& M = FState.CTM;
    // Three corners are enough for a parallelogram: top left, top right and bottom left. Rotation
    // and skew thus come from the matrix alone.
    FDev.DrawImagePoints(M.X(0, 1), M.Y(0, 1), M.X(1, 1), M.Y(1, 1), M.X(0, 0), M.Y(0, 0), It->second);
  }

  void Operator(std::string_view T) {
    if (T == "q") {
      if (FStack.size() >= 256) return;
      // FStack and the device's saved states grow and shrink together; FDepth counts the device's
      // side so that Play can unwind it.
      FStack.push_back(FState);
      FDev.SaveState();
      ++FDepth;
    } else if (T == "Q") {
      if (FStack.empty()) return;
      FState = FStack.back();
      FStack.pop_back();
      FDev.RestoreState();
      --FDepth;
    } else if (T == "cm" && Need(6)) {
      const TMatrix M{Arg(6, 0), Arg(6, 1), Arg(6, 2), Arg(6, 3), Arg(6, 4), Arg(6, 5)};
      // The new matrix applies before the existing one, as PDF requires: it maps the new user
      // space into the old one.
      FState.CTM = TMatrix::Combine(M, FState.CTM);
    } else if (T == "w" && Need(1)) {
      FState.LineWidth = Op(0);
    } else if (T == "J" && Need(1)) {
      FDev.SetLineCapStyle(int32_t(Op(0)));
    } else if (T == "j" && Need(1)) {
      FDev.SetLineJoinStyle(int32_t(Op(0)));
    } else if (T == "M" && Need(1)) {
      FDev.SetMiterLimit(Op(0));
    } else if (T == "d") {
      // The array comes from FArray and the phase from the operands, so "[3 2] 1 d" gives dashes
      // of 3 and 2 with phase 1.
      FState.Dash = FArray;
      FState.DashPhase = Need(1) ? Op(0) : 0;
    } else if (T == "rg" && Need(3)) {
      FState.Fill = RGB(Arg(3, 0), Arg(3, 1), Arg(3, 2));
    } else if (T == "RG" && Need(3)) {
      FState.Stroke = RGB(Arg(3, 0), Arg(3, 1), Arg(3, 2));
    } else if (T == "g" && Need(1)) {
      FState.Fill = RGB(Op(0), Op(0), Op(0));
    } else if (T == "G" && Need(1)) {
      FState.Stroke = RGB(Op(0), Op(0), Op(0));
    } else if (T == "k" && Need(4)) {
      FState.Fill = CMYK(Arg(4, 0), Arg(4, 1), Arg(4, 2), Arg(4, 3));
    } else if (T == "K" && Need(4)) {
      FState.Stroke = CMYK(Arg(4, 0), Arg(4, 1), Arg(4, 2), Arg(4, 3));
    } else if (T == "m" && Need(2)) {
      Point(Arg(2, 0), Arg(2, 1), true);
    } else if (T == "l" && Need(2)) {
      // A line with no open path becomes a move, so the path still gets a starting point.
      Point(Arg(2, 0), Arg(2, 1), !FPathOpen);
    } else if (T == "c" && Need(6)) {
      Curve(Arg(6, 0), Arg(6, 1), Arg(6, 2), Arg(6, 3), Arg(6, 4), Arg(6, 5));
    } else if (T == "v" && Need(4)) {
      // v takes the current point as its first control point, while y below uses the end point as
      // its second.
      Curve(FCurX, FCurY, Arg(4, 0), Arg(4, 1), Arg(4, 2), Arg(4, 3));
    } else if (T == "y" && Need(4)) {
      Curve(Arg(4, 0), Arg(4, 1), Arg(4, 2), Arg(4, 3), Arg(4, 2), Arg(4, 3));
    } else if (T == "h") {
      if (FPathOpen) FDev.ClosePath();
    } else if (T == "re" && Need(4)) {
      const double X = Arg(4, 0), Y = Arg(4, 1), W = Arg(4, 2), H = Arg(4, 3);
      // The four corners go through the matrix one by one, so a rotated or skewed matrix turns the
      // rectangle into the right parallelogram.
      Point(X, Y, true);
      Point(X + W, Y, false);
      Point(X + W, Y + H, false);
      Point(X, Y + H, false);
      FDev.ClosePath();
    } else if (T == "S") {
      Paint(false, true, false, false);
    } else if (T == "s") {
      Paint(false, true, false, true);
    } else if (T == "f" || T == "F") {
      Paint(true, false, false, false);
    } else if (T == "f*") {
      Paint(true, false, true, false);
    } else if (T == "B") {
      Paint(true, true, false, false);
    } else if (T == "B*") {
      Paint(true, true, true, false);
    } else if (T == "b") {
      Paint(true, true, false, true);
    } else if (T == "b*") {
      Paint(true, true, true, true);
    } else if (T == "n") {
      Paint(false, false, false, false);
    } else if (T == "W") {
      FClip = 1;
    } else if (T == "W*") {
      FClip = 2;
    } else if (T == "Do") {
      DrawImage();
    }
  }

  // The images are borrowed and must outlive the player, as must the device.
  const std::map<ByteString, TPDFBitmap24>& FImages;
  TPDFPicasso& FDev;
  TState FState;
  std::vector<TState> FStack;
  int32_t FDepth = 0;
  std::vector<double> FOperands, FArray;
  bool FInArray = false;
  ByteString FName;
  bool FPathOpen = false;
  int FClip = 0;  // 1 nonzero, 2 even-odd
  double FCurX = 0, FCurY = 0;
};

}  // namespace

// APageToDevice lists the matrix as A, B, C, D, E, F and becomes the starting matrix, to which
// each cm in the content is added. A flip of the y axis has to be in it already.
void PlayMetafileContent(const ByteString& AContent, const std::map<ByteString, TPDFBitmap24>& AImages,
                         const double APageToDevice[6], TPDFPicasso& ADevice) {
  TPlayer Player(AImages, ADevice);
  const TMatrix Base{APageToDevice[0], APageToDevice[1], APageToDevice[2],
                     APageToDevice[3], APageToDevice[4], APageToDevice[5]};
  Player.Play(AContent, Base);
}

}  // namespace zembra
