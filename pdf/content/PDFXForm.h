// An affine transform in the layout of a Windows XFORM: x' = eM11 x + eM21 y
// + eDx, y' = eM12 x + eM22 y + eDy. Identity unless set.
#pragma once

namespace zembra {

struct TPDFXForm {
  double eM11 = 1;
  double eM12 = 0;
  double eM21 = 0;
  double eM22 = 1;
  double eDx = 0;
  double eDy = 0;
};

}  // namespace zembra
