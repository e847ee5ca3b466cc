// The engine's smaller families, member by member: objects and document
// facts, compatibility switches and PDF/A mode, embedded files, print and
// text-extraction settings, the printer list and the geospatial
// dictionaries; each row of the table is one call and the answer it gives
// at that point of the sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "pdf/content/PDFImageTestSupport.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraStreams.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

using docfix::BuildPDF;
using docfix::TObj;

class TSmallFamiliesTest : public test::TEngineFileTest {
 protected:
  TZembraState& State() { return TZembraTestAccess::State(FEngine); }
  // Looks up the selection at each call. The table loads a second file part way through, so a
  // reference kept from the start would not follow the engine to the new document.
  TPDFDocument& Doc() { return *State().SelDoc; }
};

// Every answer is turned into text so that numbers, names and contents fit one table. A bool
// argument is promoted to int and ends up in this overload, giving "1" or "0".
std::string Str(int32_t V) { return std::to_string(V); }
std::string Str(const WideString& V) { return WideToUTF8(V); }
std::string Str(double V) { return FloatToDecimalStr(3, V); }

// A page with one geospatial viewport, and a small bitmap.
ByteString GeoPDF() {
  std::vector<TObj> Objs = docfix::SimplePages({""});
  // The whole body of the page object is replaced, so it has to repeat the parent and the contents
  // that SimplePages gave it. The first viewport's box runs from 10 to 110 and from 20 to 70,
  // which gives the width 100 and the top 70 expected later. The second viewport is left bare to
  // show the answers for missing entries.
  Objs[2].Body =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /VP [ << /Type /Viewport /BBox [10 20 "
      "110 70] /Name (Map \\351) /Measure 100 0 R >> << /Type /Viewport >> ] >>";
  Objs.push_back({100, "<< /Type /Measure /Subtype /GEO >>"});
  // The identifier can be read in two ways: as hexadecimal it is 0102ABCD, and as text each byte
  // becomes one character, so AB and CD turn into two UTF-8 bytes each.
  return BuildPDF(Objs, "/Root 1 0 R /ID [<0102ABCD> <0102ABCD>]");
}

ByteString SmallBMP() {
  imagetest::TBmpSpec Spec;
  Spec.Width = 2;
  Spec.Height = 2;
  Spec.Bits = 24;
  // Two pixels of three bytes make six bytes for each row, and the two rows have different values.
  // This is the smallest input the table needs for an image that can carry geospatial
  // dictionaries.
  Spec.PixelData = imagetest::BottomUp({ByteString(6, '\x40'), ByteString(6, '\x80')});
  return imagetest::MakeBMP(Spec);
}

TEST_F(TSmallFamiliesTest, EveryMemberAnswersAsItsRowSays) {
  TZembra& E = FEngine;
  // The inputs must exist before the first row runs. The empty file is there on purpose: reading
  // its content back gives 0 as the result, although writing it out still creates a file.
  Write("ten.txt", "0123456789");
  Write("empty.bin", "");
  Write("geo.pdf", GeoPDF());
  // Rows store identifiers here and later rows use them, which the lambdas can do because they
  // capture by reference. SpecID is made by AddEmbeddedFile, yet the file count stays 1 until
  // AddFileAttachment attaches it. It then becomes file 1 and the earlier one file 2, as the title
  // "empty" sorts before "ten".
  int32_t SpecID = 0, FileID = 0, ViewPortID = 0, NewObj = 0;
  // Taken from the blank document before any row changes it. One more than this number is used as
  // an object number that doesn't exist, which SetObjectFromString must refuse.
  const int32_t Max = Doc().MaxObjNum();
  const int32_t Catalog = Doc().Trailer()->RefFor("Root")->ObjNum;
  // The rows with malformed text aim at this object. It is read again afterwards to show that a
  // refused text leaves the old object in place.
  const int32_t Info = Doc().Trailer()->RefFor("Info")->ObjNum;
  // Receives the content of the embedded file. The row that checks its bytes comes straight after
  // the one that fills it, before the empty file is sent to the same stream.
  TMemoryStream Out;
  struct TRow {
    const char* Call;
    // Runs when the loop reaches the row, not when the table is built, so it sees all that the
    // rows above it have changed.
    std::function<std::string()> Run;
    // Computed while the table is built, before any row has run. The object count expected in the
    // first row is therefore that of the untouched document. For PrintOptions the title number
    // sits above the low byte: the first title gives 3 + 16 + 450 * 256 = 115219, and the second
    // takes the next number, 1 + 451 * 256 = 115457.
    std::string Expected;  // a regular expression over the whole answer
  };
  // The rows form one sequence on one engine, so they can't be reordered or run alone. Refused
  // calls mostly stand next to accepted ones, and a later row reads the state back. PDF/A mode is
  // accepted on the blank document and refused once a file has been loaded. Removing embedded file
  // 1 leaves a single file, so removing number 2 must then fail.
  const std::vector<TRow> Rows = {
      // Objects and document facts, on the blank document the engine starts with.
      {"GetObjectCount", [&] { return Str(E.GetObjectCount()); }, Str(Doc().ObjCount())},
      {"GetMaxObjectNumber", [&] { return Str(E.GetMaxObjectNumber()); }, Str(Max)},
      {"GetObjectToString(catalog)", [&] { return E.GetObjectToString(Catalog); }, "<<\\s*/Type /Catalog[\\s\\S]*"},
      {"GetObjectToString(99)", [&] { return E.GetObjectToString(99); }, ""},
      {"SetObjectFromString(0)", [&] { return Str(E.SetObjectFromString(0, "<< >>")); }, "0"},
      {"SetObjectFromString(max+1)", [&] { return Str(E.SetObjectFromString(Max + 1, "<< >>")); }, "0"},
      {"SetObjectFromString(words)", [&] { return Str(E.SetObjectFromString(Info, "hello world")); }, "0"},
      {"SetObjectFromString(open dict)", [&] { return Str(E.SetObjectFromString(Info, "<< /A 1")); }, "0"},
      {"information unchanged", [&] { return E.GetObjectToString(Info); }, "<<\\s*/Producer[\\s\\S]*"},
      {"CreateNewObject", [&] { return Str(NewObj = E.CreateNewObject()); }, "[0-9]+"},
      {"a new number", [&] { return Str(NewObj > Info && NewObj > Catalog ? 1 : 0); }, "1"},
      {"SetObjectFromString(new)", [&] { return Str(E.SetObjectFromString(NewObj, "<< /Made (here) >>")); }, "1"},
      {"GetObjectToString(new)", [&] { return E.GetObjectToString(NewObj); }, "<<\\s*/Made \\(here\\)\\s*>>\\s*"},
      {"SetObjectFromString(stream)",
       [&] { return Str(E.SetObjectFromString(NewObj, "<< /Length 3 >>\nstream\nabc\nendstream")); }, "1"},
      {"CheckObjects", [&] { return Str(E.CheckObjects()); }, "1"},
      {"Linearized", [&] { return Str(E.Linearized()); }, "0"},
      {"GetDocumentFileName (new)", [&] { return Str(E.GetDocumentFileName()); }, ""},
      {"GetDocumentIdentifier(0,1)", [&] { return Str(E.GetDocumentIdentifier(0, 1)); }, "[0-9A-F]{32}"},
      {"GetDocumentIdentifier(2,1)", [&] { return Str(E.GetDocumentIdentifier(2, 1)); }, ""},
      {"GetDocumentResourceList", [&] { return Str(E.GetDocumentResourceList()); }, "ProcSet\r\n"},
      {"SetTempFile", [&] { return Str(E.SetTempFile(Path("objects.tmp"))); }, "1"},
      {"SetTempFile(no folder)", [&] { return Str(E.SetTempFile(Path("none/objects.tmp"))); }, "0"},
      {"SetCompatibility(150,1)", [&] { return Str(E.SetCompatibility(150, 1)); }, "1"},
      {"SetCompatibility(150,1) again", [&] { return Str(E.SetCompatibility(150, 1)); }, "1"},
      {"switches", [&] { return State().Compatibility; }, "\\[150\\]"},
      {"SetCompatibility(150,0)", [&] { return Str(E.SetCompatibility(150, 0)); }, "1"},
      {"switches cleared", [&] { return State().Compatibility; }, ""},
      {"SetCompatibility(99,1)", [&] { return Str(E.SetCompatibility(99, 1)); }, "0"},
      {"SetCompatibility(150,2)", [&] { return Str(E.SetCompatibility(150, 2)); }, "0"},
      {"SetPDFAMode(1)", [&] { return Str(E.SetPDFAMode(1)); }, "0"},
      {"SetPDFAMode(2)", [&] { return Str(E.SetPDFAMode(2)); }, "1"},
      {"PDF/A metadata", [&] { return Doc().GetMetadata(); },
       "[\\s\\S]*pdfaid:part[\\s\\S]*1[\\s\\S]*pdfaid:conformance[\\s\\S]*B[\\s\\S]*"},
      {"output intent",
       [&] {
         // Follows the chain from the catalog to the colour profile one link at a time. Each step
         // passes a null on, so a missing link makes the row fail with "none" and doesn't crash
         // the test.
         TPDFDictionary* Root = Doc().Trailer()->DictFor("Root");
         TPDFArray* Intents = Root ? Root->ArrayFor("OutputIntents") : nullptr;
         TPDFDictionary* Intent = Intents ? Intents->DictAt(0) : nullptr;
         TPDFStream* Profile = Intent ? Intent->StreamFor("DestOutputProfile") : nullptr;
         if (!Profile) return std::string("none");
         // The size is measured after decoding, so it can be compared with the profile file on
         // disk however the stream is stored. N is the number of colour components, 3 for RGB.
         return Intent->NameFor("S") + " " + Str(int32_t(Profile->GetDecodedStream().size())) + " " +
                Str(Profile->Dictionary()->IntegerFor("N", 0));
       },
       "GTS_PDFA1 " + Str(int32_t(std::filesystem::file_size(std::filesystem::path(TREVALO_SOURCE_DIR) / "resources/sRGB.icc"))) + " 3"},

      // Embedded files.
      {"EmbedFile(no title)", [&] { return Str(E.EmbedFile(u"", Path("ten.txt"), u"text/plain")); }, "0"},
      {"EmbedFile(missing)", [&] { return Str(E.EmbedFile(u"t", Path("none.txt"), u"text/plain")); }, "0"},
      {"EmbedFile", [&] { return Str(E.EmbedFile(u"ten", Path("ten.txt"), u"text/plain")); }, "1"},
      {"EmbedFile(same title)", [&] { return Str(E.EmbedFile(u"ten", Path("ten.txt"), u"text/plain")); }, "0"},
      {"AddEmbeddedFile(missing)", [&] { return Str(E.AddEmbeddedFile(Path("none.txt"), u"x/y")); }, "0"},
      {"AddEmbeddedFile", [&] { return Str(SpecID = E.AddEmbeddedFile(Path("empty.bin"), u"application/x-empty")); },
       "14[0-9]{8}"},
      {"EmbeddedFileCount before attaching", [&] { return Str(E.EmbeddedFileCount()); }, "1"},
      {"AddFileAttachment(no title)", [&] { return Str(E.AddFileAttachment(u"", SpecID)); }, "0"},
      {"AddFileAttachment(bad id)", [&] { return Str(E.AddFileAttachment(u"e", 12345)); }, "0"},
      {"AddFileAttachment", [&] { return Str(E.AddFileAttachment(u"empty", SpecID)); }, "1"},
      {"EmbeddedFileCount", [&] { return Str(E.EmbeddedFileCount()); }, "2"},
      {"GetEmbeddedFileID(1) is the file AddEmbeddedFile made", [&] { return Str(E.GetEmbeddedFileID(1) == SpecID ? 1 : 0); }, "1"},
      {"GetEmbeddedFileID(1) again", [&] { return Str(E.GetEmbeddedFileID(1) == E.GetEmbeddedFileID(1)); }, "1"},
      {"GetEmbeddedFileID(3)", [&] { return Str(E.GetEmbeddedFileID(3)); }, "0"},
      // The identifiers both hand out name a file for a link annotation.
      {"AddLinkToEmbeddedFile(AddEmbeddedFile's id)",
       [&] { return Str(E.AddLinkToEmbeddedFile(10, 700, 20, 20, SpecID, u"empty", 0)); }, "1"},
      {"AddLinkToEmbeddedFile(GetEmbeddedFileID(2))",
       [&] { return Str(E.AddLinkToEmbeddedFile(40, 700, 20, 20, E.GetEmbeddedFileID(2), u"ten", 0)); }, "1"},
      {"AddLinkToEmbeddedFile(bad id)", [&] { return Str(E.AddLinkToEmbeddedFile(70, 700, 20, 20, 12345, u"x", 0)); },
       "0"},
      {"title", [&] { return Str(E.GetEmbeddedFileStrProperty(2, 5)); }, "ten"},
      // The file's own name, without the folders it came from.
      {"file name", [&] { return Str(E.GetEmbeddedFileStrProperty(2, 1)); }, "ten\\.txt"},
      {"type", [&] { return Str(E.GetEmbeddedFileStrProperty(2, 2)); }, "text/plain"},
      {"created", [&] { return Str(E.GetEmbeddedFileStrProperty(2, 3)); }, "D:20[0-9]{12}.*"},
      {"modified", [&] { return Str(E.GetEmbeddedFileStrProperty(2, 4)); }, "D:20[0-9]{12}.*"},
      {"size", [&] { return Str(E.GetEmbeddedFileIntProperty(2, 6)); }, "10"},
      {"set description", [&] { return Str(E.SetEmbeddedFileStrProperty(2, 7, u"Digits")); }, "1"},
      {"description", [&] { return Str(E.GetEmbeddedFileStrProperty(2, 7)); }, "Digits"},
      {"set bad tag", [&] { return Str(E.SetEmbeddedFileStrProperty(2, 8, u"x")); }, "0"},
      {"content", [&] { return E.GetEmbeddedFileContentToString(2); }, "0123456789"},
      {"content to stream", [&] { return Str(E.GetEmbeddedFileContentToStream(2, Out)); }, "1"},
      {"stream holds it", [&] { return ByteString(Out.Memory(), static_cast<size_t>(Out.GetSize())); }, "0123456789"},
      {"empty content to stream", [&] { return Str(E.GetEmbeddedFileContentToStream(1, Out)); }, "0"},
      {"content to file", [&] { return Str(E.GetEmbeddedFileContentToFile(2, Path("out.txt"))); }, "1"},
      {"file holds it", [&] { return Read("out.txt"); }, "0123456789"},
      {"empty content to file", [&] { return Str(E.GetEmbeddedFileContentToFile(1, Path("empty.out"))); }, "0"},
      {"empty file made", [&] { return Str(WideFileExists(Path("empty.out")) ? 1 : 0) + Read("empty.out"); }, "1"},
      {"content to a missing folder", [&] { return Str(E.GetEmbeddedFileContentToFile(2, Path("no/x.txt"))); }, "0"},
      {"RemoveEmbeddedFile(1)", [&] { return Str(E.RemoveEmbeddedFile(1)); }, "1"},
      {"RemoveEmbeddedFile(2)", [&] { return Str(E.RemoveEmbeddedFile(2)); }, "0"},
      {"EmbeddedFileCount after", [&] { return Str(E.EmbeddedFileCount()); }, "1"},

      // Print settings and the printer list.
      {"PrintOptions", [&] { return Str(E.PrintOptions(3, 1, u"First")); }, Str(3 + 16 + (450 << 8))},
      {"PrintOptions second title", [&] { return Str(E.PrintOptions(17, 0, u"Second")); }, Str(1 + (451 << 8))},
      {"print titles", [&] { return Str(State().PrintTitles.back()); }, "Second"},
      {"GetPrinterNames", [&] { return Str(E.GetPrinterNames()); }, "(\"[^\"]+\"(,\"[^\"]+\")*)?"},
      {"SetPrinterDevModeFromString", [&] { return Str(E.SetPrinterDevModeFromString("copies=2 media=A4")); }, "1"},
      {"device mode kept", [&] { return State().PrinterDevMode; }, "copies=2 media=A4"},

      // Text extraction of the selected document: defaults, then settings.
      {"defaults",
       [&] {
         // Read before any setter row has run, so these are the values a document starts with. The
         // row named "stored" reads the same fields after the setters.
         const auto& O = Doc().TextExtractOptions;
         return Str(O.WordGap) + " " + Str(O.HorzScaleFactor) + " " + Str(O.VertScaleFactor);
       },
       "0.7 5 8"},
      {"SetTextExtractionWordGap", [&] { return Str(E.SetTextExtractionWordGap(1.5)); }, "1"},
      {"SetTextExtractionOptions(7)", [&] { return Str(E.SetTextExtractionOptions(7, 1)); }, "0"},
      {"SetTextExtractionOptions(5,2)", [&] { return Str(E.SetTextExtractionOptions(5, 2)); }, "0"},
      {"SetTextExtractionOptions(5,1)", [&] { return Str(E.SetTextExtractionOptions(5, 1)); }, "1"},
      {"SetTextExtractionArea(no height)", [&] { return Str(E.SetTextExtractionArea(1, 2, 3, 0)); }, "2"},
      {"SetMeasurementUnits(mm)", [&] { return Str(E.SetMeasurementUnits(1)); }, "1"},
      {"SetTextExtractionArea", [&] { return Str(E.SetTextExtractionArea(10, 20, 30, 40)); }, "1"},
      {"SetTextExtractionScaling(1,..)", [&] { return Str(E.SetTextExtractionScaling(1, 2, 2)); }, "0"},
      {"SetTextExtractionScaling(0.5)", [&] { return Str(E.SetTextExtractionScaling(0, 0.5, 2)); }, "0"},
      {"SetTextExtractionScaling", [&] { return Str(E.SetTextExtractionScaling(0, 2, 3)); }, "1"},
      {"stored",
       [&] {
         const auto& O = Doc().TextExtractOptions;
         // The area was set in millimetres but is kept in points: 10 / 25.4 * 72 gives 28.346 for
         // the left edge, and 30 gives 85.039 for the width. The earlier attempt with no height
         // answered 2, and the refused scalings left nothing behind, as the factors are the 2 and
         // 3 of the accepted call.
         return Str(O.WordGap) + " " + Str(int32_t(O.SortBlocks)) + " " + Str(int32_t(O.HasArea)) + " " + Str(O.Left) +
                " " + Str(O.Width) + " " + Str(O.HorzScaleFactor) + " " + Str(O.VertScaleFactor);
       },
       "1.5 1 1 28.346 85.039 2 3"},
      {"direct-access defaults",
       [&] {
         // Direct access has its own set of options in the engine's state. They still hold the
         // defaults here, which shows that the setters above changed the selected document alone.
         const auto& O = State().DATextExtractOptions;
         return Str(O.WordGap) + " " + Str(O.HorzScaleFactor) + " " + Str(O.VertScaleFactor);
       },
       "0.7 5 8"},

      // Geospatial dictionaries, on a loaded file.
      {"LoadFromFile", [&] { return Str(E.LoadFromFile(Path("geo.pdf"), u"")); }, "1"},
      {"GetDocumentFileName", [&] { return Str(E.GetDocumentFileName()); }, ".*/geo\\.pdf"},
      {"GetDocumentFileSize", [&] { return Str(E.GetDocumentFileSize()); }, Str(int32_t(GeoPDF().size()))},
      {"GetDocumentIdentifier(1,1)", [&] { return Str(E.GetDocumentIdentifier(1, 1)); }, "0102ABCD"},
      {"GetDocumentIdentifier(0,0)", [&] { return Str(E.GetDocumentIdentifier(0, 0)); }, "\x01\x02\xC2\xAB\xC3\x8D"},
      {"GetPageViewPortCount", [&] { return Str(E.GetPageViewPortCount()); }, "2"},
      {"GetPageViewPortID(3)", [&] { return Str(E.GetPageViewPortID(3)); }, "0"},
      {"GetPageViewPortID(1)", [&] { return Str(ViewPortID = E.GetPageViewPortID(1)); }, "14[0-9]{8}"},
      {"GetViewPortName", [&] { return Str(E.GetViewPortName(ViewPortID)); }, "Map \xC3\xA9"},
      {"GetViewPortBBox(top)", [&] { return Str(E.GetViewPortBBox(ViewPortID, 1)); }, "70"},
      {"GetViewPortBBox(width)", [&] { return Str(E.GetViewPortBBox(ViewPortID, 2)); }, "100"},
      {"GetViewPortBBox(6)", [&] { return Str(E.GetViewPortBBox(ViewPortID, 6)); }, "0"},
      {"GetViewPortMeasureDict", [&] { return Str(E.GetViewPortMeasureDict(ViewPortID)); }, "14[0-9]{8}"},
      {"GetViewPortPtDataDict", [&] { return Str(E.GetViewPortPtDataDict(ViewPortID)); }, "0"},
      {"second viewport has no name", [&] { return Str(E.GetViewPortName(E.GetPageViewPortID(2))); }, ""},
      {"GetImageMeasureDict without image", [&] { return Str(E.GetImageMeasureDict()); }, "0"},
      {"SetPDFAMode on a loaded file", [&] { return Str(E.SetPDFAMode(2)); }, "0"},
      {"Linearized (clears the code)",
       [&] {
         // A leftover code is planted so that the second digit of the answer shows whether
         // Linearized clears it. The expected "00" is the result 0 followed by the code 0.
         TZembraTestAccess::SetErrorCode(E, 403);
         // The result is stored first because the operands of + may be evaluated in either order.
         // In a single expression the code could be read before the call that is meant to clear
         // it.
         const std::string Result = Str(E.Linearized());
         return Result + Str(E.LastErrorCode());
       },
       "00"},
      {"AddImageFromString", [&] { return Str(FileID = E.AddImageFromString(SmallBMP(), 0)); }, "14[0-9]{8}"},
      {"GetImageMeasureDict", [&] { return Str(E.GetImageMeasureDict()); }, "14[0-9]{8}"},
      {"GetImagePtDataDict", [&] { return Str(E.GetImagePtDataDict()); }, "14[0-9]{8}"},
  };
  for (const TRow& R : Rows) {
    // Each row is called once, because many calls change the engine and a second call would give
    // another answer. The text is kept for both the match and the message.
    const std::string Got = R.Run();
    // The pattern must match the whole answer, so an empty pattern accepts only an empty answer. A
    // mismatch is reported with the row's name, and the loop goes on, so rows that depend on a
    // failed one may fail as well.
    EXPECT_TRUE(std::regex_match(Got, std::regex(R.Expected))) << R.Call << ": " << Got;
  }
}

}  // namespace
}  // namespace zembra
