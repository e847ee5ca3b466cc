// An engine that opens its internal services to the tests.
#pragma once

#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"

namespace zembra::test {

class TTestEngine : public TZembra0816 {
 public:
  using TZembra0816::TZembra0816;

  using TZembra::AddDocument;
  using TZembra::AddStringListResult;
  using TZembra::DocumentFromID;
  using TZembra::FAnalysisInfo;
  using TZembra::FLastProgress;
  using TZembra::FontFromID;
  using TZembra::ForgetObject;
  using TZembra::ForgetObjectsOwnedBy;
  using TZembra::FromID;
  using TZembra::FSelDoc;
  using TZembra::FSelFont;
  using TZembra::FSelImage;
  using TZembra::FSubProgressCount;
  using TZembra::FSubProgressOffset;
  using TZembra::FSubProgressPiece;
  using TZembra::FSubProgressScale;
  using TZembra::IDToObject;
  using TZembra::ImageFromID;
  using TZembra::LengthFromPoints;
  using TZembra::LengthToPoints;
  using TZembra::ObjectToID;
  using TZembra::ReportProgress;
  using TZembra::ReportProgressComplete;
  using TZembra::SelectedPageHeight;
  using TZembra::SelectedPageWidth;
  using TZembra::SetErrorCode;
  using TZembra::StringListFromID;
  using TZembra::AnalysisFromID;
  using TZembra::XFromPoints;
  using TZembra::XToPoints;
  using TZembra::YFromPoints;
  using TZembra::YToPoints;
};

}  // namespace zembra::test
