// PDF functions (sampled, exponential, stitching and PostScript calculator),
// as they serve as tint transforms of Separation and DeviceN colour spaces.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/ZembraTypes.h"

namespace zembra {

class TPDFFunction {
 public:
  virtual ~TPDFFunction() = default;

  int32_t InputCount() const { return static_cast<int32_t>(FDomain.size() / 2); }
  int32_t OutputCount() const { return FOutputCount; }

  // Inputs are clipped to the domain and outputs to the range (when one is
  // given). False, with no outputs, when the number of inputs is wrong.
  bool Evaluate(const TZMLDoubleArray& AInputs, TZMLDoubleArray& AOutputs) const;

  // Reads a function dictionary or stream (references resolved through
  // AFindObject, or the structure's lookup without it). Nil for anything
  // that is not a well-formed function within the reader's bounds.
  static std::unique_ptr<TPDFFunction> Load(TPDFObject* AObject, const TPDFFindObjectEvent& AFindObject);

  // Bounds of what is read from a file.
  static constexpr int32_t kMaxInputs = 8;
  static constexpr int32_t kMaxOutputs = 32;
  static constexpr int32_t kMaxNesting = 8;

 protected:
  virtual void DoEvaluate(const double* AInputs, double* AOutputs) const = 0;

  TZMLDoubleArray FDomain;  // two numbers per input
  TZMLDoubleArray FRange;   // two numbers per output, or empty
  int32_t FOutputCount = 0;

  friend class TPDFFunctionReader;
};

}  // namespace zembra
