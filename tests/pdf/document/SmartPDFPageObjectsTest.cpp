// Direct-access page queries: the objects a page's resources reach (with
// cycles and the page tree left out), the fast look at a scanned page's
// image, and the empty optional-content list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDFDocumentFixtures.h"
#include "pdf/core/ZembraLists.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/document/SmartPDFDocument.h"
#include "pdf/document/SmartPDFLink.h"
#include "pdf/document/SmartPDFPageEdit.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::TObj;

namespace {

// Keeps the stream alive for as long as the link that was given its address. Members are destroyed
// in reverse order, so Link goes before Stream; swapping the two declarations would break that.
struct TOpen {
  TMemoryStream Stream;
  std::unique_ptr<TSmartPDFLink> Link;
  TSmartPDFDocument& Doc() { return *Link->Doc(); }
  TPDFIndRef* Ref(int32_t Num) { return Doc().LocalStructure()->NewIndirectRef(Num, 0); }
};

// The catalog has to be object 1. The check is an EXPECT because the ASSERT macros need a function
// that returns nothing. The result lives on the heap, so the stream's address stays the same when
// the pointer is handed on.
std::unique_ptr<TOpen> Open(const std::vector<TObj>& AObjs) {
  auto O = std::make_unique<TOpen>();
  O->Stream.SetDataString(BuildPDF(AObjs, "/Root 1 0 R"));
  O->Link = std::make_unique<TSmartPDFLink>(&O->Stream, "");
  EXPECT_TRUE(O->Link->Okay());
  return O;
}

// One page (object 3) whose resources are AResources, plus AExtra.
std::vector<TObj> PageWith(const std::string& AResources, const std::vector<TObj>& AExtra) {
  // The Pages node has resources of its own, naming object 30. They apply to the page when
  // AResources is empty, and let a test notice when inherited resources are used although the page
  // has its own.
  std::vector<TObj> Objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /Inherited 30 0 R >> >> >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + AResources + " >>"}};
  Objs.insert(Objs.end(), AExtra.begin(), AExtra.end());
  return Objs;
}

// Joins the entries with a semicolon after each, so one comparison covers content, order and
// count.
std::string Lines(const TZembraStringList& AList) {
  std::string Out;
  for (int32_t I = 0; I < AList.Count(); ++I) Out += AList[I] + ";";
  return Out;
}

// The walk goes depth first. Image 11 leads to its mask 14, form 12 leads back to itself and to
// 11, and font 13 leads to the page, the widths array 15 and, through that, to 16. Object 10 is
// missing from both lists because the walk starts from its dictionary, not from a reference to it.
// Object 30 is missing because the page's own resources hide the inherited ones.
TEST(SmartPDFPageObjects, ReferencedObjectsFollowResourcesOnce) {
  auto O = Open(
      PageWith("/Resources 10 0 R",
               {{10, "<< /XObject << /Im1 11 0 R /Fm1 12 0 R >> /Font << /F1 13 0 R >> >>"},
                {11, "<< /Length 1 /SMask 14 0 R >>\nstream\nx\nendstream"},
                {12, "<< /Length 1 /Resources << /XObject << /Back 12 0 R /Im 11 0 R >> >> >>\nstream\ny\nendstream"},
                {13, "<< /Type /Font /Parent 3 0 R /Widths 15 0 R /Root 1 0 R >>"},
                {14, "<< /Length 1 >>\nstream\nz\nendstream"},
                {15, "[500 16 0 R]"},
                {30, "<< /Type /Font >>"}}));
  TSmartPDFPageEdit Edit(O->Doc());
  TPDFDictionary* Res = Edit.GetPageResources(O->Ref(3));
  ASSERT_NE(Res, nullptr);
  TZembraStringList List, Searched;
  Edit.GetReferencedObjects(Res, List, Searched);
  // The page (3) and the catalog (1) are searched but neither listed nor
  // followed; 16 is missing and still listed; the form's reference to
  // itself ends there.
  EXPECT_EQ(Lines(List), "11 0 R;14 0 R;12 0 R;13 0 R;15 0 R;16 0 R;");
  // Searched also remembers the references that are left out of List, which is why it has eight
  // entries against six. It is what ends cycles.
  EXPECT_EQ(Lines(Searched), "11 0 R;14 0 R;12 0 R;13 0 R;3 0 R;15 0 R;16 0 R;1 0 R;");
  // A second walk with the same lists adds nothing.
  Edit.GetReferencedObjects(Res, List, Searched);
  EXPECT_EQ(List.Count(), 6);
  // The catalog has no optional-content properties, so there are no groups to return.
  EXPECT_TRUE(Edit.GetViewOCGList().empty());
}

// Runs the image lookup over several resource shapes. The outcome is the word "Flate", a complete
// TIFF file, or an empty string; the size is filled in for the TIFF cases alone.
TEST(SmartPDFPageObjects, FastImageDataOfScannedPages) {
  const std::string G4 = "\x26\xA0\x10\x01";
  struct TCase {
    const char* Name;
    std::string Resources;
    std::string Image;
    std::string Expected;  // "Flate", "TIFF" or empty
  } Cases[] = {
      {"flate", "<< /XObject << /Im0 10 0 R >> >>", "<< /Filter [/FlateDecode] /Width 8 /Height 4 /Length 1 >>",
       "Flate"},
      {"flate by name is no match", "<< /XObject << /Im0 10 0 R >> >>",
       "<< /Filter /FlateDecode /Width 8 /Height 4 /Length 1 >>", ""},
      {"ccitt", "<< /ProcSet [/PDF] /XObject << /Im0 10 0 R /Im1 10 0 R >> >>",
       "<< /Filter /CCITTFaxDecode /Width 1700 /Height 2200 /Length 4 >>", "TIFF"},
      {"no xobject key: the first entry", "<< /Im0 10 0 R >>",
       "<< /Filter /CCITTFaxDecode /Width 17 /Height 22 /Length 4 >>", "TIFF"},
      {"dct", "<< /XObject << /Im0 10 0 R >> >>", "<< /Filter /DCTDecode /Width 8 /Height 4 /Length 1 >>", ""},
      {"direct value", "<< /XObject << /Im0 5 >> >>", "<< /Length 1 >>", ""},
      {"no resources", "", "<< /Length 1 >>", ""},
  };
  for (const TCase& C : Cases) {
    // The data has to match the /Length in the case's dictionary: four bytes for the fax images,
    // one byte for the rest.
    const std::string Data = C.Expected == "TIFF" ? G4 : std::string("x");
    auto O = Open(PageWith(C.Resources.empty() ? "" : "/Resources " + C.Resources,
                           {{10, C.Image + "\nstream\n" + Data + "\nendstream"}}));
    // The inherited resources would apply to a page without its own.
    TSmartPDFPageEdit Edit(O->Doc());
    // The old values show that the call resets its outputs even when it finds no image; without
    // them a call that wrote nothing could pass.
    ByteString Out = "stale";
    int32_t W = -1, H = -1;
    Edit.FastGetPageImageData(O->Ref(3), Out, W, H);
    if (C.Expected == "TIFF") {
      ASSERT_GT(Out.size(), 128u) << C.Name;
      // The length is given because the signature ends in a zero byte, at which a plain literal
      // would stop. The fax data follows unchanged after a header of 128 bytes.
      EXPECT_EQ(Out.substr(0, 4), std::string("II*\0", 4)) << C.Name;
      EXPECT_EQ(Out.substr(128, 4), G4) << C.Name;
      EXPECT_GT(W, 0);
      EXPECT_GT(H, 0);
    } else {
      EXPECT_EQ(Out, C.Expected) << C.Name;
      // This holds for the "Flate" case too: its image says 8 by 4, yet the width comes back as 0.
      EXPECT_EQ(W, 0) << C.Name;
    }
  }
}

// Uses a scan with the pixel size of a letter page at 200 dpi and looks for that resolution in the
// TIFF header.
TEST(SmartPDFPageObjects, TiffResolutionFollowsALetterPage) {
  auto O = Open(PageWith("/Resources << /XObject << /Im0 10 0 R >> >>",
                         {{10,
                           "<< /Filter /CCITTFaxDecode /Width 1700 /Height 2200 /Length 4 >>\nstream\n"
                           "\x26\xA0\x10\x01\nendstream"}}));
  TSmartPDFPageEdit Edit(O->Doc());
  ByteString Out;
  int32_t W = 0, H = 0;
  Edit.FastGetPageImageData(O->Ref(3), Out, W, H);
  EXPECT_EQ(W, 1700);
  EXPECT_EQ(H, 2200);
  // 1700 / 8.5 and 2200 / 11: 200 dpi both ways, in the resolution tags.
  const std::string Dpi200 = std::string("\xC8\0\0\0\1\0\0\0", 8);
  EXPECT_NE(Out.find(Dpi200), std::string::npos);
}

}  // namespace
