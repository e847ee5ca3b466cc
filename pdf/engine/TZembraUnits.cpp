// Units, origin and coordinate conversion.
//
// Callers give positions and sizes in the selected document's units, measured
// from a chosen corner of the selected page; the document model and the
// painter work in points from the page's lower-left corner, y upwards. Each
// document keeps its own scale (units per point) and origin.
#include <cmath>

#include "pdf/core/PDFObjects.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraState.h"

namespace zembra {

namespace {

// Units per point of the measurement units 0 (points), 1 (millimetres) and
// 2 (inches).
constexpr double kUnitsPerPoint[3] = {1.0, 0.3527777777777778, 0.013888888888888888};

// Letter, the size a page without a usable box is given.
constexpr double kDefaultPageWidth = 612;
constexpr double kDefaultPageHeight = 792;

// A scale the conversions can divide by.
bool UsableScale(double AScale) { return std::isfinite(AScale) && AScale > 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Settings

int32_t TZembra::SetMeasurementUnits(int32_t MeasurementUnits) try {
  if (MeasurementUnits < 0 || MeasurementUnits > 2) MeasurementUnits = 0;
  FState->SelDoc->FScale = kUnitsPerPoint[MeasurementUnits];
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetScale(double NewScale) try {
  if (!UsableScale(NewScale)) return 0;
  const double Scale = 1.0 / NewScale;
  if (!UsableScale(Scale)) return 0;
  FState->SelDoc->FScale = Scale;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::MultiplyScale(double MultScaleBy) try {
  if (!UsableScale(MultScaleBy)) return 0;
  const double Scale = FState->SelDoc->FScale / MultScaleBy;
  if (!UsableScale(Scale)) return 0;
  FState->SelDoc->FScale = Scale;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::SetOrigin(int32_t Origin) try {
  FState->SelDoc->FOrigin = (Origin >= 0 && Origin <= 3) ? Origin : 0;
  return 1;
} catch (...) {
  return GuardFailure(0);
}

int32_t TZembra::GetOrigin() try { return FState->SelDoc->FOrigin; } catch (...) { return GuardFailure(0); }

// ---------------------------------------------------------------------------
// Page size

// The size of the document's selected page in its page tree, Letter
// when no page is selected.
double TZembra::SelectedPageWidth() {
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  return Tree && Tree->PageDict() ? Tree->PageWidth() : kDefaultPageWidth;
}

double TZembra::SelectedPageHeight() {
  TPDFPageTree* Tree = FState->SelDoc->PageTree();
  return Tree && Tree->PageDict() ? Tree->PageHeight() : kDefaultPageHeight;
}

// ---------------------------------------------------------------------------
// Conversions, in extended precision rounded once to double

double TZembra::LengthToPoints(double AValue) const {
  return static_cast<double>(static_cast<long double>(AValue) / FState->SelDoc->FScale);
}

double TZembra::XToPoints(double AX) {
  const long double Points = static_cast<long double>(AX) / FState->SelDoc->FScale;
  if (FState->SelDoc->FOrigin == 2 || FState->SelDoc->FOrigin == 3)
    return static_cast<double>(static_cast<long double>(SelectedPageWidth()) - Points);
  return static_cast<double>(Points);
}

double TZembra::YToPoints(double AY) {
  const long double Points = static_cast<long double>(AY) / FState->SelDoc->FScale;
  if (FState->SelDoc->FOrigin == 1 || FState->SelDoc->FOrigin == 2)
    return static_cast<double>(static_cast<long double>(SelectedPageHeight()) - Points);
  return static_cast<double>(Points);
}

double TZembra::LengthFromPoints(double AValue) const {
  return static_cast<double>(static_cast<long double>(AValue) * FState->SelDoc->FScale);
}

double TZembra::XFromPoints(double AX) {
  const long double Units = static_cast<long double>(AX) * FState->SelDoc->FScale;
  if (FState->SelDoc->FOrigin == 2 || FState->SelDoc->FOrigin == 3)
    return static_cast<double>(static_cast<long double>(SelectedPageWidth()) * FState->SelDoc->FScale - Units);
  return static_cast<double>(Units);
}

double TZembra::YFromPoints(double AY) {
  const long double Units = static_cast<long double>(AY) * FState->SelDoc->FScale;
  if (FState->SelDoc->FOrigin == 1 || FState->SelDoc->FOrigin == 2)
    return static_cast<double>(static_cast<long double>(SelectedPageHeight()) * FState->SelDoc->FScale - Units);
  return static_cast<double>(Units);
}

}  // namespace zembra
