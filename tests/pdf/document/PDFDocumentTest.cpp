// TPDFDocument: blank document, indirect objects, lazy parsing, loading and
// saving, on small files made by code.
#include "pdf/document/PDFDocument.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocumentFixtures.h"
#include "pdf/document/PDFPageTree.h"

using namespace zembra;
using docfix::BuildPDF;
using docfix::ObjStmPDF;
using docfix::SimplePages;
using docfix::TObj;

namespace {

// Names object 1 as the catalog, which is where SimplePages and the hand-written object lists
// below put it. Tests append further trailer keys to this text, such as a /Size or /XRefStm.
std::string Trailer1() { return "/Root 1 0 R"; }

// Object text with the writer's layout taken out: white-space is kept only
// between two regular characters, as one blank.
std::string Squash(const std::string& S) {
  // Only letters, digits, '.' and '-' count as regular, so a blank beside a delimiter vanishes
  // while one between two words or numbers stays: "<< /Pages 2 0 R >>" becomes "<</Pages 2 0 R>>".
  // The result is for comparing only, since runs of white-space inside strings are squeezed as
  // well.
  auto Regular = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '.' || C == '-'; };
  std::string R;
  for (size_t I = 0; I < S.size(); ++I) {
    if (std::isspace(static_cast<unsigned char>(S[I]))) {
      size_t J = I;
      while (J < S.size() && std::isspace(static_cast<unsigned char>(S[J]))) ++J;
      if (!R.empty() && J < S.size() && Regular(R.back()) && Regular(S[J])) R += ' ';
      I = J - 1;
    } else {
      R += S[I];
    }
  }
  return R;
}

// Null means either that no object has this number or that the object is not a dictionary. Tests
// that use the result straight away rely on it being there, so a wrong kind of object ends them
// with a crash instead of a failed check.
TPDFDictionary* DictOf(TPDFDocument& D, int N) {
  TPDFIndObj* IO = D.FindObj(N, 0);
  return IO ? dynamic_cast<TPDFDictionary*>(IO->Obj()) : nullptr;
}

TPDFStream* StreamOf(TPDFDocument& D, int N) {
  TPDFIndObj* IO = D.FindObj(N, 0);
  return IO ? dynamic_cast<TPDFStream*>(IO->Obj()) : nullptr;
}

std::string ReadFile(const std::string& P) {
  // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
  // string, not an error.
  std::ifstream F(P, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

}  // namespace

// ---------------------------------------------------------------------------
// Blank document and new objects

TEST(PDFDocumentTest, BlankDocumentHasFourObjectsAndEqualIDs) {
  TPDFDocument D;
  ASSERT_TRUE(D.CreateBlank());
  // Selecting page 1 gave it its own content stream, object 5.
  EXPECT_EQ(D.ObjCount(), 5);
  EXPECT_EQ(D.Version(), "1.4");
  EXPECT_EQ(DictOf(D, 1)->DictType(), "Pages");
  EXPECT_EQ(DictOf(D, 2)->DictType(), "Page");
  EXPECT_EQ(DictOf(D, 3)->DictType(), "Catalog");
  EXPECT_NE(DictOf(D, 4), nullptr);
  EXPECT_NE(StreamOf(D, 5), nullptr);
  // /Size is one above the highest object number, because entry 0 of the table counts too: objects
  // 1 to 5 give 6.
  EXPECT_EQ(D.Trailer()->IntegerFor("Size", 0), 6);
  auto* ID = AsArray(D.Trailer()->EntryFor("ID"));
  ASSERT_NE(ID, nullptr);
  ASSERT_EQ(ID->Count(), 2);
  // A new document has no earlier revision, so both halves of its ID must be the same. Each is a
  // string of 16 bytes.
  EXPECT_EQ(ID->GetItem(0)->Output(), ID->GetItem(1)->Output());
  EXPECT_EQ(static_cast<TPDFString*>(ID->GetItem(0))->FValue.size(), 16u);
  EXPECT_EQ(D.PageCount(), 1);
  EXPECT_EQ(D.FirstPage(), DictOf(D, 2));
}

TEST(PDFDocumentTest, BlankDocumentSavesOneTableOfSixEntries) {
  TPDFDocument D;
  D.CreateBlank();
  const std::string S = D.SaveToString();
  ASSERT_EQ(S.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0), 0u);
  EXPECT_NE(S.find("xref\n0 6\n0000000000 65535 f \n"), std::string::npos);
  EXPECT_NE(S.find("/Size 6"), std::string::npos);
  EXPECT_NE(S.find("/Root 3 0 R"), std::string::npos);
  EXPECT_NE(S.find("/Info 4 0 R"), std::string::npos);
  // Every written offset points at its object's header.
  const size_t X = S.find("xref\n0 6\n") + 9;
  for (int I = 1; I <= 5; ++I) {
    const long Off = std::stol(S.substr(X + 20 * I, 10));
    EXPECT_EQ(S.compare(static_cast<size_t>(Off), 8, std::to_string(I) + " 0 obj\n"), 0) << I;
  }
  const size_t SX = S.find("startxref\n");
  // Taking the nine characters off again gives the start of the word xref, which is what startxref
  // must name.
  EXPECT_EQ(std::stol(S.substr(SX + 10)), static_cast<long>(X - 9));
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(S, u""), lrOkay);
  EXPECT_EQ(R.PageCount(), 1);
  EXPECT_EQ(R.ObjCount(), 5);  // its own layer is found again, none is added
}

TEST(PDFDocumentTest, NewObjectsTakeOneAboveTheHighestNumber) {
  auto Objs = SimplePages({"BT ET"});
  Objs.push_back({57, "(high)"});
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay);
  // Selecting page 1 on load gave it its own layer, object 58.
  EXPECT_NE(StreamOf(D, 58), nullptr);
  // Numbers go on from the highest one used and do not fill the gap between the small numbers and
  // 57. MaxObjNum is one above the highest number as well, so after object 59 it is 60, and 60 is
  // what the next new stream gets.
  EXPECT_EQ(D.CreateNewObject(), 59);
  EXPECT_EQ(D.Trailer()->IntegerFor("Size", 0), 60);
  EXPECT_EQ(D.MaxObjNum(), 60);
  const int32_t S = D.NewStream("<< /Type /Test >>", "abc");
  EXPECT_EQ(S, 60);
  TPDFStream* Stm = StreamOf(D, 60);
  ASSERT_NE(Stm, nullptr);
  EXPECT_EQ(Stm->FStream, "abc");
  EXPECT_EQ(Stm->Dictionary()->DictType(), "Test");
  // A reference made through the structure's new-object event.
  TPDFIndRef* Ref = D.NewEmptyDictRef();
  EXPECT_EQ(Ref->ObjNum, 61);
  EXPECT_NE(dynamic_cast<TPDFDictionary*>(Ref->Obj()), nullptr);
  // The generation is not compared.
  EXPECT_EQ(D.FindObj(57, 3), D.FindObj(57, 0));
  EXPECT_EQ(D.FindObj(56, 0), nullptr);
}

TEST(PDFDocumentTest, ObjectSourceAndReplacement) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(SimplePages({"q Q"}), Trailer1()), u""), lrOkay);
  EXPECT_EQ(Squash(D.GetObjectSource(1)), "<</Type/Catalog/Pages 2 0 R>>");
  // Asking for a number the document does not have gives empty text, not an error.
  EXPECT_EQ(D.GetObjectSource(99), "");
  D.SetObjectSource(4, "<< /Length 3 >>\nstream\nxyz\nendstream");
  ASSERT_NE(StreamOf(D, 4), nullptr);
  EXPECT_EQ(StreamOf(D, 4)->FStream, "xyz");
  D.SetObjectSource(1, "null");  // ignored
  EXPECT_NE(DictOf(D, 1), nullptr);
  EXPECT_NE(D.IndObjects().find("3 0 obj\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Parsing object sources

TEST(PDFDocumentTest, HeaderAndKeywordOfObjectSources) {
  struct TCase {
    const char* Name;
    int Gen;            // generation in the table
    std::string Text;   // the object as written in the file
    bool IsNull;
  };
  const std::vector<TCase> Cases = {
      {"no blank before <<", 0, "7 0 obj<</A 1>>\nendobj\n", false},
      {"blank", 0, "7 0 obj << /A 1 >>\nendobj\n", false},
      // A table entry that does not match the object at its offset makes the
      // table untrusted: it is rebuilt from the objects in the file, as the
      // peers rebuild it, so 7 1 is object 7 and an object 7 that the file
      // does not hold (a wrong number or keyword) is not there.
      {"generation differs", 0, "7 1 obj\n<< /A 1 >>\nendobj\n", false},
      {"number differs", 0, "8 0 obj\n<< /A 1 >>\nendobj\n", true},
      {"keyword wrong", 0, "7 0 obx\n<< /A 1 >>\nendobj\n", true},
  };
  for (const TCase& C : Cases) {
    // The file is put together by hand so that the table can disagree with object 7. Objects 1 and
    // 2 are always sound, and an empty page tree is enough for the load to succeed.
    std::string F = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                    "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const size_t P7 = F.size();
    F += C.Text;
    const size_t X = F.size();
    char L[64];
    F += "xref\n0 3\n0000000000 65535 f \n";
    // Object 1 starts at offset 9, right after the nine bytes of "%PDF-1.4\n". The first
    // subsection covers entries 0 to 2, and the second one, "7 1", holds object 7 alone, with its
    // true offset and the generation of the case.
    std::snprintf(L, sizeof L, "%010d 00000 n \n%010zu 00000 n \n", 9, F.find("2 0 obj"));
    F += L;
    std::snprintf(L, sizeof L, "7 1\n%010zu %05d n \n", P7, C.Gen);
    F += L;
    F += "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(F, u""), lrOkay) << C.Name;
    TPDFIndObj* IO = D.FindObj(7, 0);
    if (C.IsNull) {
      // Not at its offset and nowhere else in the file.
      EXPECT_EQ(IO, nullptr) << C.Name;
      continue;
    }
    ASSERT_NE(IO, nullptr) << C.Name;
    EXPECT_EQ(dynamic_cast<TPDFNull*>(IO->Obj()) != nullptr, C.IsNull) << C.Name;
    // The parsed object carries its own number and the indirect mark, which the page walks below
    // read back through FIndObjNum.
    EXPECT_TRUE(IO->Obj()->FIsIndirect);
    EXPECT_EQ(IO->Obj()->FIndObjNum, 7);
  }
}

// The cases show three outcomes. A length that ends right before endstream is used as it is. One
// that is too short makes the data run on to endstream with the line break kept, so /Length 5 over
// ten digits gives 11 bytes. One that is missing, negative, unresolvable or too long is ignored,
// and the data ends before the line break in front of endstream.
TEST(PDFDocumentTest, StreamDataWithRightAndWrongLengths) {
  struct TCase {
    const char* Name;
    std::string Body;  // object 4's text
    std::string Data;  // expected data
  };
  const std::vector<TCase> Cases = {
      {"exact length, CR LF", "<< /Length 10 >>\nstream\n0123456789\r\nendstream", "0123456789"},
      {"exact length, LF", "<< /Length 4 >>\nstream\r\nabcd\nendstream", "abcd"},
      {"five bytes short", "<< /Length 5 >>\nstream\n0123456789\nendstream", "0123456789\n"},
      {"indirect length", "<< /Length 9 0 R >>\nstream\nhello\nendstream", "hello"},
      {"length far too long", "<< /Length 5000 >>\nstream\nshort data\nendstream", "short data"},
      {"length runs into the next word", "<< /Length 14 >>\nstream\nabc\nendstream", "abc"},
      {"length missing", "<< /Filter /None >>\nstream\nno length\r\nendstream", "no length"},
      {"length unresolvable", "<< /Length 77 0 R >>\nstream\nlost ref\nendstream", "lost ref"},
      {"length negative", "<< /Length -3 >>\nstream\nneg\nendstream", "neg"},
  };
  for (const TCase& C : Cases) {
    auto Objs = SimplePages({"x"});
    // Index 3 is object 4, the content stream of page 1. Object 9 holds the number 5 for the
    // indirect length case, while object 77 is left out so that its case has nothing to resolve.
    Objs[3].Body = C.Body;
    Objs.push_back({9, "5"});
    const std::string F = BuildPDF(Objs, Trailer1());
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(F, u""), lrOkay) << C.Name;
    TPDFStream* S = StreamOf(D, 4);
    ASSERT_NE(S, nullptr) << C.Name;
    EXPECT_EQ(S->FStream, C.Data) << C.Name;
    // After the parse, /Length holds the size of the data found, also where the file gave a
    // reference, a wrong number or nothing. The default of -1 makes an entry that is still missing
    // fail the check.
    EXPECT_EQ(S->Dictionary()->IntegerFor("Length", -1), static_cast<int>(C.Data.size())) << C.Name;
    // Saved and loaded again, the object is still a stream with that data.
    TPDFDocument R;
    ASSERT_EQ(R.LoadFromString(D.SaveToString(), u""), lrOkay) << C.Name;
    ASSERT_NE(StreamOf(R, 4), nullptr) << C.Name;
    EXPECT_EQ(StreamOf(R, 4)->FStream, C.Data) << C.Name;
  }
}

TEST(PDFDocumentTest, StreamKeywordOfALaterObjectIsNotTaken) {
  // Object 9's text runs on into a stray stream object that no table names.
  auto Objs = SimplePages({"x"});
  Objs.push_back({9, "<< /A 1 >>\nendobj\n8 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream"});
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay);
  // The dictionary of object 9 ends at its endobj. A search for the stream keyword that ran past
  // that point would take the data of the stray object 8 and turn object 9 into a stream.
  ASSERT_NE(DictOf(D, 9), nullptr);
  EXPECT_EQ(DictOf(D, 9)->IntegerFor("A", 0), 1);
}

TEST(PDFDocumentTest, SelfReferencingLengthDoesNotLoop) {
  auto Objs = SimplePages({"x"});
  // Reading the length asks for object 4 while object 4 is still being parsed. The parser has to
  // give up on the length and find the end by endstream, or it would call itself without end.
  Objs[3].Body = "<< /Length 4 0 R >>\nstream\nabc\nendstream";
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay);
  ASSERT_NE(StreamOf(D, 4), nullptr);
  EXPECT_EQ(StreamOf(D, 4)->FStream, "abc");
}

// ---------------------------------------------------------------------------
// Loading

TEST(PDFDocumentTest, HeaderForms) {
  struct TCase {
    const char* Name;
    std::string Prefix;
    std::string Header;
    TZMLLoadResult Result;
    const char* Version;
  };
  const std::vector<TCase> Cases = {
      {"plain", "", "%PDF-1.6\n", lrOkay, "1.6"},
      {"postscript header", "", "%!PS-Adobe-3.0 PDF-1.4\n", lrOkay, "1.4"},
      {"junk before header", "JUNKJUNK\n", "%PDF-1.3\n", lrOkay, "1.3"},
      {"header after 1024 bytes", std::string(2000, 'x') + "\n", "%PDF-1.5\n", lrOkay, "1.5"},
      {"no version", "", "%PDF-x.y\n", lrError, ""},
      {"no header", "", "%XYZ\n", lrError, ""},
  };
  for (const TCase& C : Cases) {
    // The junk is put in front only after the file is built, so it moves every object away from
    // the offset in the table: by 9 bytes in one case and by 2001 in the other. The check on
    // Source below shows that the loader drops everything before the header, which makes the
    // offsets fit again.
    const std::string Body = BuildPDF(SimplePages({"x"}), Trailer1(), C.Header);
    TPDFDocument D;
    EXPECT_EQ(D.LoadFromString(C.Prefix + Body, u""), C.Result) << C.Name;
    if (C.Result == lrOkay) {
      EXPECT_EQ(D.Version(), C.Version) << C.Name;
      EXPECT_EQ(D.PageCount(), 1) << C.Name;
      if (!C.Prefix.empty()) {
        EXPECT_EQ(D.Source().rfind("%PDF-", 0), 0u) << C.Name;
      }
    }
  }
}

TEST(PDFDocumentTest, DamagedInputFailsWithoutCrashing) {
  const std::string Good = BuildPDF(SimplePages({"x", "y"}), Trailer1());
  std::vector<std::pair<const char*, std::string>> Cases = {
      {"empty", ""},
      {"header only", "%PDF-1.4\n"},
      {"no pages", BuildPDF({{1, "<< /Type /Catalog >>"}}, Trailer1())},
      {"no root", BuildPDF(SimplePages({"x"}), "")},
      {"truncated", Good.substr(0, Good.size() / 2)},
      {"startxref past end", "%PDF-1.4\nstartxref\n99999999999\n%%EOF\n"},
  };
  // Every single-byte truncation point of the tail and some bit flips.
  for (size_t Cut = Good.size() - 40; Cut < Good.size(); Cut += 7) Cases.push_back({"tail cut", Good.substr(0, Cut)});
  // The first nine bytes, the length of a header line such as "%PDF-1.4\n", stay untouched so that
  // the damage falls in the objects, table and trailer. XOR with 0x5A changes four bits of the
  // byte; a '0' turns into 'j', for example, which spoils numbers and offsets.
  for (size_t I = 9; I < Good.size(); I += 13) {
    std::string B = Good;
    B[I] = static_cast<char>(B[I] ^ 0x5A);
    Cases.push_back({"flipped", B});
  }
  for (const auto& [Name, Bytes] : Cases) {
    TPDFDocument D;
    const TZMLLoadResult R = D.LoadFromString(Bytes, u"");
    // Either result is accepted for damaged bytes, since some damage does no harm or can be
    // repaired. What counts is that a loaded document can be used, and that a refused one reports
    // lrError, not some other result, and keeps no objects.
    if (R == lrOkay) {
      // Whatever loaded can be walked and saved.
      D.CheckObjects();
      (void)D.PageCount();
      EXPECT_FALSE(D.SaveToString().empty()) << Name;
    } else {
      EXPECT_EQ(R, lrError) << Name;
      EXPECT_EQ(D.ObjCount(), 0) << Name;
    }
  }
}

TEST(PDFDocumentTest, HugeCompressedTableDoesNotSizeMemory) {
  // A cross-reference stream of four million in-use rows compresses to a few
  // kilobytes; the objects kept stay in proportion to the file.
  const std::string Rows(4000000, '\x01');
  uLongf Len = compressBound(Rows.size());
  std::string Z(Len, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(Z.data()), &Len, reinterpret_cast<const Bytef*>(Rows.data()), Rows.size()),
            Z_OK);
  // Len goes into compress as the room available and comes out as the size really used. Without
  // the cut, /Length would also count the unused zero bytes at the end.
  Z.resize(Len);
  std::string F = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const size_t X = F.size();
  // /W [1 0 0] makes each row a single byte, so four million bytes of value 1 are four million
  // in-use entries.
  F += "2 0 obj\n<< /Type /XRef /Size 4000000 /W [1 0 0] /Filter /FlateDecode /Root 1 0 R /Length " +
       std::to_string(Z.size()) + " >>\nstream\n" + Z + "\nendstream\nendobj\nstartxref\n" + std::to_string(X) +
       "\n%%EOF\n";
  TPDFDocument D;
  (void)D.LoadFromString(F, u"");
  // The limit grows with the file, not with the row count: a file of 5,000 bytes may yield at most
  // 84,096 objects, far below the four million claimed. Whether the load succeeds is left open.
  EXPECT_LE(D.ObjCount(), static_cast<int32_t>(16 * F.size() + 4096));
}

TEST(PDFDocumentTest, IncrementalUpdateNewestEntryWinsAndFreedEntryFallsBack) {
  const std::string Base = BuildPDF(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
       {4, "(old four)"},
       {5, "(old five)"}},
      Trailer1());
  const size_t OldX = Base.rfind("startxref\n");
  const std::string OldXRef = std::to_string(std::stol(Base.substr(OldX + 10)));
  std::string F = Base;
  const size_t P4 = F.size();
  F += "4 0 obj\n(new four)\nendobj\n";
  const size_t X = F.size();
  char L[128];
  std::snprintf(L, sizeof L, "xref\n4 2\n%010zu 00000 n \n0000000000 00001 f \n", P4);
  // The newer table has one subsection for objects 4 and 5: 4 points to the appended text and 5 is
  // marked free. The free mark does not hide the older table reached by /Prev, so object 5 still
  // reads "(old five)".
  F += L;
  F += "trailer\n<< /Size 6 /Root 1 0 R /Prev " + OldXRef + " >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(F, u""), lrOkay);
  EXPECT_EQ(D.GetObjectSource(4), "(new four)");
  EXPECT_EQ(D.GetObjectSource(5), "(old five)");
  EXPECT_FALSE(D.Trailer()->Has("Prev"));
}

TEST(PDFDocumentTest, TableDeclaredOneTooHighIsRenumbered) {
  // The only subsection says "1 3" while it lists objects 1 to 3 after entry 0.
  std::string F = "%PDF-1.4\n";
  std::vector<size_t> P;
  P.push_back(F.size());
  F += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  P.push_back(F.size());
  F += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  P.push_back(F.size());
  F += "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n";
  const size_t X = F.size();
  // The subsection starts at 2, so its three rows would stand for objects 2, 3 and 4, while the
  // offsets are those of objects 1, 2 and 3. Taken literally, /Root 1 0 R would lead nowhere; the
  // checks below want object 1 to be the catalog again.
  F += "xref\n2 3\n";
  char L[32];
  for (size_t Off : P) {
    std::snprintf(L, sizeof L, "%010zu 00000 n \n", Off);
    F += L;
  }
  F += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(F, u""), lrOkay);
  EXPECT_EQ(D.PageCount(), 1);
  EXPECT_EQ(Squash(D.GetObjectSource(1)), "<</Type/Catalog/Pages 2 0 R>>");
}

TEST(PDFDocumentTest, ObjectStreamsLoadAndSaveAsPlainObjects) {
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(ObjStmPDF(), u""), lrOkay);
  EXPECT_EQ(D.PageCount(), 1);
  // The last object of the stream ends with the decoded data.
  EXPECT_EQ(Squash(D.GetObjectSource(4)), "<</Producer(objstm)>>");
  // When the table is a stream, its dictionary doubles as the trailer. Keys that describe that
  // stream only, such as /W and /Type, must be gone, because the save writes a plain table and
  // trailer.
  EXPECT_FALSE(D.Trailer()->Has("W"));
  EXPECT_FALSE(D.Trailer()->Has("Type"));
  const std::string S = D.SaveToString();
  EXPECT_EQ(S.find("/ObjStm"), std::string::npos);
  EXPECT_EQ(S.find("XRefStm"), std::string::npos);
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(S, u""), lrOkay);
  EXPECT_EQ(R.PageCount(), 1);
  EXPECT_EQ(R.FindObj(5, 0), nullptr);  // the object stream's number is free
  for (int N : {1, 2, 3, 4}) EXPECT_NE(R.FindObj(N, 0), nullptr) << N;
  EXPECT_EQ(R.Trailer()->IntegerFor("Size", 0), 8);  // 7: the layer page 1 was given
}

TEST(PDFDocumentTest, ObjectStreamEntriesAreFoundByNumber) {
  const std::string Good = ObjStmPDF();
  // The search starts at /W so that it finds the data of the cross-reference stream and not that
  // of the object stream; adding 7 steps over "stream\n". With widths 1, 4 and 2 a row has 7
  // bytes, so XRefData + 3 * 7 + 6 is the last byte of object 3's row, the low byte of its index.
  const size_t XRefData = Good.find("stream\n", Good.find("/W [1 4 2]")) + 7;
  struct TCase {
    const char* Name;
    size_t Pos;
    char Byte;
    bool ThreeIsNull;
  };
  const std::vector<TCase> Cases = {
      // The table names index 2 for object 3: the header still finds it.
      {"wrong index in the table", XRefData + 3 * 7 + 6, 2, false},
      {"index past N", XRefData + 3 * 7 + 6, 9, false},
      // The stream's header no longer lists object 3.
      {"number missing from the header", Good.find("2 0 3 ") + 4, '8', true},
  };
  for (const TCase& C : Cases) {
    std::string F = Good;
    // One byte is replaced by another, so the file keeps its length and all offsets stay right. In
    // the last case the '3' in "2 0 3 " becomes '8'. Object 3 is the only page, so losing it
    // leaves a tree with no pages.
    F[C.Pos] = C.Byte;
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(F, u""), lrOkay) << C.Name;
    EXPECT_EQ(dynamic_cast<TPDFNull*>(D.FindObj(3, 0)->Obj()) != nullptr, C.ThreeIsNull) << C.Name;
    EXPECT_EQ(D.CountPagesInTree(), C.ThreeIsNull ? 0 : 1) << C.Name;
  }
}

TEST(PDFDocumentTest, LinearizedFileHasItsDictionaryEmptied) {
  auto Objs = SimplePages({"x"});
  // The linearization dictionary goes in first because it is the first object of such a file. It
  // describes a byte layout that a new save does not keep, so the load empties it, yet object 10
  // itself stays in place.
  Objs.insert(Objs.begin(), TObj{10, "<< /Linearized 1 /L 999 /O 3 /N 1 >>"});
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay);
  EXPECT_TRUE(D.Linearized());
  EXPECT_EQ(DictOf(D, 10)->Count(), 0);
  TPDFDocument N;
  ASSERT_EQ(N.LoadFromString(BuildPDF(SimplePages({"x"}), Trailer1()), u""), lrOkay);
  EXPECT_FALSE(N.Linearized());
}

// ---------------------------------------------------------------------------
// Page walking

TEST(PDFDocumentTest, PageWalkingOverNestedTree) {
  // 2 -> [10 -> [3, 4], 5, 11 -> [12 -> [6]]]
  const std::vector<TObj> Objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 5 0 R 11 0 R] /Count 4 /Rotate 90 >>"},
      {10, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 10 0 R >>"},
      {4, "<< /Type /Page /Parent 10 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>"},
      {11, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R] /Count 1 >>"},
      {12, "<< /Type /Pages /Parent 11 0 R /Kids [6 0 R] /Count 1 >>"},
      {6, "<< /Type /Page /Parent 12 0 R >>"},
  };
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay);
  EXPECT_EQ(D.PageCount(), 4);
  EXPECT_EQ(D.CountPagesInTree(), 4);
  std::vector<int> Order;
  // The limit of ten entries turns a walk that never ends into a failed comparison instead of a
  // hanging test.
  for (TPDFDictionary* P = D.FirstPage(); P && Order.size() < 10; P = D.NextPage(P)) Order.push_back(P->FIndObjNum);
  EXPECT_EQ(Order, (std::vector<int>{3, 4, 5, 6}));
  TPDFStructure S;
  for (auto [Obj, Before] : std::vector<std::pair<int, int>>{{3, 0}, {4, 1}, {5, 2}, {6, 3}}) {
    TPDFIndRef* R = D.Structure()->NewIndirectRef(Obj, 0);
    // GetPageFromRef answers how many pages come before the one given, and FindPage answers its
    // number counted from 1. For object 5 these are 2 and 3.
    EXPECT_EQ(D.GetPageFromRef(R), Before) << Obj;
    EXPECT_EQ(D.FindPage(R), Before + 1) << Obj;
  }
  auto Rot = [&](int N) {
    auto* V = dynamic_cast<TPDFNumeric*>(D.GetPageInheritedValue(DictOf(D, N), "Rotate"));
    return V ? V->AsInteger() : -1;
  };
  // Page 3 and its parent 10 have no /Rotate, so the search climbs to the root and finds 90. Page
  // 5 has its own value, which wins over the root's.
  EXPECT_EQ(Rot(3), 90);
  EXPECT_EQ(Rot(5), 180);
  EXPECT_EQ(D.GetPageInheritedValue(DictOf(D, 3), "Missing"), nullptr);
}

TEST(PDFDocumentTest, PageWalksPassOverSubtreesWithoutPages) {
  // 2 -> [10 -> [], 3, 11 -> [12 -> []], 13 -> [16, 4], 14 -> [15], 5]
  // where 16 is a reference to nothing and 15 a dictionary of another kind.
  const std::vector<TObj> Objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 3 0 R 11 0 R 13 0 R 14 0 R 5 0 R] /Count 3 >>"},
      {10, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {11, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R] /Count 0 >>"},
      {12, "<< /Parent 11 0 R /Kids [] >>"},
      {13, "<< /Type /Pages /Parent 2 0 R /Kids [16 0 R 4 0 R] /Count 1 >>"},
      {4, "<< /Type /Page /Parent 13 0 R >>"},
      {14, "<< /Type /Pages /Parent 2 0 R /Kids [15 0 R] /Count 0 >>"},
      {15, "<< /Type /Annot /Parent 14 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R >>"},
  };
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay);
  std::vector<int> Order;
  for (TPDFDictionary* P = D.FirstPage(); P && Order.size() < 10; P = D.NextPage(P)) Order.push_back(P->FIndObjNum);
  EXPECT_EQ(Order, (std::vector<int>{3, 4, 5}));
  // The walks number pages as the page tree does.
  ASSERT_EQ(D.PageCount(), 3);
  // PageTree and FindPage are separate ways to number pages. Going from number to page and back
  // must give the same number, also with the empty branches in between.
  for (int N = 1; N <= 3; ++N) {
    TPDFDictionary* P = D.PageTree()->GetPage(N);
    ASSERT_NE(P, nullptr) << N;
    EXPECT_EQ(D.FindPage(D.Structure()->NewIndirectRef(P->FIndObjNum, 0)), N) << N;
  }
  // Unlike NextPage, FirstPageFrom stays inside the subtree it is given. Object 11 holds no page
  // and gives null, though pages follow it; object 13 passes over the missing 16 and gives page 4.
  EXPECT_EQ(D.FirstPageFrom(DictOf(D, 11)), nullptr);
  EXPECT_EQ(D.FirstPageFrom(DictOf(D, 13)), DictOf(D, 4));
}

TEST(PDFDocumentTest, RotationNeedsASelectedPage) {
  TPDFDocument D;
  D.CreateBlank();
  // A page is selected here, so the refusal is due to the angle alone. The empty document below
  // refuses 90, a valid angle, because it has no page, and reports a rotation of 0.
  EXPECT_FALSE(D.RotatePage(45));
  // The blank document's page 1 is selected.
  EXPECT_TRUE(D.RotatePage(90));
  EXPECT_EQ(D.PageRotation(), 90);
  TPDFDocument Empty;
  EXPECT_FALSE(Empty.RotatePage(90));
  EXPECT_EQ(Empty.PageRotation(), 0);
}

TEST(PDFDocumentTest, CyclicPageTreesEndTheirWalks) {
  const std::vector<TObj> Objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 3 /Parent 4 0 R >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Pages /Kids [2 0 R] /Parent 2 0 R /Count 9 >>"},
  };
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay);
  // The tree leads back to itself both ways: node 2 lists itself and node 4, node 4 lists node 2,
  // and each is the other's parent. Page 3 must still be counted once only, whatever the /Count
  // entries say.
  EXPECT_EQ(D.CountPagesInTree(), 1);
  // The root claims three pages; the kids hold one.
  EXPECT_EQ(D.PageCount(), 1);
  TPDFIndRef* R = D.Structure()->NewIndirectRef(3, 0);
  (void)D.GetPageFromRef(R);
  (void)D.FindPage(R);
  // Each step ends; a caller walking the whole sequence keeps its own
  // visited set, as FindPage does.
  TPDFDictionary* P = D.FirstPage();
  // The cap is needed because NextPage keeps no memory between calls and may hand out the same
  // page again in such a tree.
  for (int Steps = 0; P && Steps < 10; ++Steps) P = D.NextPage(P);
  // The search for a missing key climbs from page 3 to 2, then 4, then 2 again, so it has to
  // notice the loop and stop with null.
  EXPECT_EQ(D.GetPageInheritedValue(DictOf(D, 3), "Nothing"), nullptr);
}

// ---------------------------------------------------------------------------
// Saving

TEST(PDFDocumentTest, SavedFileKeepsNumbersAndGapsAreFree) {
  auto Objs = SimplePages({"BT /F1 12 Tf (Hi) Tj ET"});
  // The third value is the generation. It must come back in the saved table as "00002", while the
  // jump from 4 to 9 leaves numbers that are written as free entries.
  Objs.push_back({9, "[1 2 3]", 2});
  TPDFDocument D;
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1() + " /XRefStm 123"), u""), lrOkay);
  const std::string S = D.SaveToString();
  EXPECT_NE(S.find("0000000000 00000 f \n"), std::string::npos);  // 5..8 free
  EXPECT_NE(S.find(" 00002 n \n"), std::string::npos);
  EXPECT_EQ(S.find("XRefStm"), std::string::npos);
  EXPECT_NE(S.find("/Size 11"), std::string::npos);  // 10: the layer page 1 was given
  TPDFDocument R;
  ASSERT_EQ(R.LoadFromString(S, u""), lrOkay);
  ASSERT_EQ(R.ObjCount(), D.ObjCount());
  for (int I = 0; I < R.ObjCount(); ++I) {
    EXPECT_NE(D.FindObj(R.IndObj(I)->ObjNum(), 0), nullptr);
  }
  EXPECT_EQ(Squash(R.GetObjectSource(9)), "[1 2 3]");
  EXPECT_EQ(StreamOf(R, 4)->FStream, "BT /F1 12 Tf (Hi) Tj ET");
}

TEST(PDFDocumentTest, PageCountIsBounded) {
  for (const char* Count : {"-5", "1000000000", "(x)"}) {
    auto Objs = SimplePages({"a", "b"});
    Objs[1].Body = "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count " + std::string(Count) + " >>";
    TPDFDocument D;
    ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1()), u""), lrOkay) << Count;
    // The /Count in the file is not believed: a negative, huge or non-numeric value still has to
    // give a page count between 0 and the number of objects. Counting through the tree does not
    // use it and finds both pages.
    EXPECT_GE(D.PageCount(), 0) << Count;
    EXPECT_LE(D.PageCount(), D.ObjCount()) << Count;
    EXPECT_EQ(D.CountPagesInTree(), 2) << Count;
  }
}

TEST(PDFDocumentTest, SizeFollowsTheTableWritten) {
  auto Objs = SimplePages({"x"});
  TPDFDocument D;
  // The file claims a /Size far from its table.
  ASSERT_EQ(D.LoadFromString(BuildPDF(Objs, Trailer1() + " /Size 4000"), u""), lrOkay);
  const std::string S = D.SaveToString();
  // Entry 0 and objects 1 to 5 make six entries, and /Size must say the same, not the 4000 claimed
  // by the file.
  EXPECT_NE(S.find("xref\n0 6\n"), std::string::npos);  // 5: the layer page 1 was given
  EXPECT_NE(S.find("/Size 6"), std::string::npos);
}

class PDFDocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own folder, so tests running at the
    // same time do not meet. TearDown also runs after a failed ASSERT, so the folder is removed
    // then too.
    Dir = std::filesystem::temp_directory_path() /
          ("pdfdoc-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  static WideString W(const std::filesystem::path& P) {
    const std::string S = P.string();
    // Each byte becomes one wide character without any decoding, which is right for plain ASCII
    // paths.
    return WideString(S.begin(), S.end());
  }
  std::filesystem::path Dir;
};

TEST_F(PDFDocumentFileTest, SaveReplacesTheTargetAndLeavesNoTemporaryFile) {
  const auto Target = Dir / "out.pdf";
  { std::ofstream(Target) << "old content"; }
  TPDFDocument D;
  D.CreateBlank();
  ASSERT_TRUE(D.SaveToFile(W(Target)));
  EXPECT_EQ(ReadFile(Target.string()).rfind("%PDF-1.4", 0), 0u);
  int Files = 0;
  for (auto& E : std::filesystem::directory_iterator(Dir)) {
    (void)E;
    ++Files;
  }
  // The target is the only file allowed in the folder; a helper file left behind by the save would
  // make the count 2.
  EXPECT_EQ(Files, 1);
  TPDFDocument R;
  EXPECT_EQ(R.LoadFromFile(W(Target), u""), lrOkay);
  EXPECT_EQ(R.PageCount(), 1);
}

TEST_F(PDFDocumentFileTest, FailedSaveLeavesTheOldFileUntouched) {
  TPDFDocument D;
  D.CreateBlank();
  // The target is a folder: nothing can be written over it.
  const auto Folder = Dir / "folder.pdf";
  std::filesystem::create_directories(Folder);
  EXPECT_FALSE(D.SaveToFile(W(Folder)));
  EXPECT_TRUE(std::filesystem::is_directory(Folder));
  // The folder of the target does not exist.
  EXPECT_FALSE(D.SaveToFile(W(Dir / "missing" / "x.pdf")));
  int Files = 0;
  for (auto& E : std::filesystem::directory_iterator(Dir)) {
    (void)E;
    ++Files;
  }
  // The one entry is folder.pdf itself. Neither failed save may leave a partly written file beside
  // it or create the missing folder.
  EXPECT_EQ(Files, 1);
}

TEST_F(PDFDocumentFileTest, MissingFileRaisesOnLoad) {
  TPDFDocument D;
  // A file that cannot be opened is reported by an exception, whereas bytes that are no PDF give
  // lrError as the result.
  EXPECT_THROW(D.LoadFromFile(W(Dir / "none.pdf"), u""), EFCreateError);
}

TEST_F(PDFDocumentFileTest, TemporaryObjectFileRecords) {
  TPDFDocument D;
  const auto T = Dir / "objects.tmp";
  { std::ofstream(T) << "stale"; }
  ASSERT_TRUE(D.SetTempFileName(W(T)));
  EXPECT_TRUE(D.HasTempFile());
  // Naming the temporary file also empties it, so the stale text written above cannot be read as a
  // record.
  EXPECT_EQ(std::filesystem::file_size(T), 0u);
  // Without the file open nothing is stored or read.
  D.StoreData(1, "one");
  EXPECT_EQ(D.GetData(1), "");
  // SetTempFileName does not leave the file open for records, so the test opens the stream itself;
  // StoreData and GetData do nothing useful before that.
  D.FMainFS = std::make_unique<TZembraWideFileStream>(W(T), fmOpenReadWrite);
  D.StoreData(1, "one");
  D.StoreData(2, "two two");
  D.StoreData(3, std::string(3000, 'z'));
  // Records are read out of order on purpose: 2, then 3 further on, then back to 1. A number that
  // was never stored gives empty data.
  EXPECT_EQ(D.GetData(2), "two two");
  EXPECT_EQ(D.GetData(3), std::string(3000, 'z'));
  // Stored before the last one read: found by the search from the start.
  EXPECT_EQ(D.GetData(1), "one");
  EXPECT_EQ(D.GetData(4), "");
}

TEST_F(PDFDocumentFileTest, RecodedObjectsSpillToTheTemporaryFile) {
  TPDFDocument D;
  const std::string Big(2000, 'q');
  ASSERT_EQ(D.LoadFromString(BuildPDF(SimplePages({Big, "small"}), Trailer1()), u""), lrOkay);
  const auto T = Dir / "spill.tmp";
  ASSERT_TRUE(D.SetTempFileName(W(T)));
  D.FMainFS = std::make_unique<TZembraWideFileStream>(W(T), fmOpenReadWrite);
  TPDFIndObj* Big4 = D.FindObj(4, 0);
  TPDFIndObj* Small6 = D.FindObj(6, 0);
  // Both objects are parsed first, so that Recode has loaded data to work on. Afterwards the
  // stream of 2000 bytes is in the file and the one of five bytes has stayed in memory, and both
  // must read back unchanged.
  Big4->Obj();
  Small6->Obj();
  Big4->Recode();
  Small6->Recode();
  EXPECT_TRUE(Big4->FSpooled);
  EXPECT_FALSE(Small6->FSpooled);
  EXPECT_EQ(StreamOf(D, 4)->FStream, Big);
  EXPECT_EQ(StreamOf(D, 6)->FStream, "small");
}
