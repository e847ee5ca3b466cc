/*
 * Runs TPDFXRefReader over small files held in memory and compares what its callbacks report with
 * expected lists. TRecorder ties the steps together: its constructor loads the bytes, hooks the
 * callbacks, searches for the start offset unless a test gives one, and runs ReadXRef, so the
 * results are ready at once. Files made with TPDFBuilder must add their objects before the table,
 * which lists just the offsets recorded so far. The last tests call the helpers for header offset,
 * stream views, clamped reads and searches directly.
 */
#include "pdf/core/PDFXRefReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDFTestFiles.h"
#include "pdf/core/PDFObjects.h"

namespace zembra {
namespace {

using testfiles::TPDFBuilder;

// One reported entry. T tells how to read the rest: 'n' is an object in use at offset N with
// generation G, 'f' a free one, 'c' an object kept in object stream N at index G, and a blank an
// entry of unknown type. The defaulted comparison lets whole lists be compared, order included.
struct TItem {
  int32_t O;
  int64_t N;
  int32_t G;
  char T;
  bool operator==(const TItem&) const = default;
};

// Everything one ReadXRef call reports, in order.
struct TRecorder {
  std::vector<TItem> Items;
  std::vector<ByteString> Trailers;
  // Offsets in the order they were tried. A negated offset says that no section was found there: a
  // failed try at 9 leaves 9, -9.
  std::vector<int64_t> Reads;
  bool Result = false;

  // A negative AStart means that the offset is searched for in the file. The callbacks hold this,
  // which is fine because the reader lives no longer than the constructor.
  explicit TRecorder(const ByteString& AFile, int64_t AStart = -1) {
    TMemoryStream M(AFile);
    TPDFXRefReader R(&M);
    R.OnXRefItem = [this](int32_t O, int64_t N, int32_t G, char T) { Items.push_back({O, N, G, T}); };
    R.OnXRefTrailer = [this](const ByteString& T) { Trailers.push_back(T); };
    R.OnXRefRead = [this](int64_t P) { Reads.push_back(P); };
    Result = R.ReadXRef(AStart >= 0 ? AStart : R.FindXRefPos());
  }
};

int64_t FindXRefPos(const ByteString& AFile) {
  TMemoryStream M(AFile);
  return TPDFXRefReader(&M).FindXRefPos();
}

TEST(PDFXRefReaderTest, FindXRefPosReadsTheNumberAfterTheLastStartxref) {
  // 3000 blanks push the marker away from the end, or the keyword away from the marker, so a
  // search of just the last 1,024 bytes would miss them.
  const ByteString Pad(3000, ' ');
  struct Case {
    const char* Name;
    ByteString File;
    int64_t Expected;
  };
  // A result of 0 means nothing usable was found, whether the marker, the keyword or a positive
  // number is missing. An end marker cut to %%E still counts, but a file without any marker gives
  // 0.
  const Case Cases[] = {
      {"plain", "%PDF-1.4\nstartxref\n123\n%%EOF\n", 123},
      {"last of two", "%PDF-1.4\nstartxref\n11\n%%EOF\nstartxref\n456\n%%EOF\n", 456},
      {"marker far before the end", "%PDF-1.4\nstartxref\n789\n%%EOF\n" + Pad, 789},
      {"startxref far before the marker", "%PDF-1.4\nstartxref\n790\n" + Pad + "%%EOF\n", 790},
      {"cut end marker", "%PDF-1.4\nstartxref\n321\n%%E", 321},
      {"comment line and blank line", "%PDF-1.4\nstartxref\n77 % the table\n\n%%EOF", 77},
      {"marker on the number's line", "%PDF-1.4\nstartxref\r\n55 %%EOF", 55},
      {"CR line ends", "%PDF-1.4\rstartxref\r66\r%%EOF\r", 66},
      {"no end marker", "%PDF-1.4\nstartxref\n123\n", 0},
      {"no startxref", "%PDF-1.4\n123\n%%EOF\n", 0},
      {"no positive number", "%PDF-1.4\nstartxref\n-5\nabc\n%%EOF\n", 0},
      {"empty", "", 0},
  };
  for (const Case& C : Cases) EXPECT_EQ(FindXRefPos(C.File), C.Expected) << C.Name;
}

TEST(PDFXRefReaderTest, TableEntriesOfEveryLengthAndTheTrailer) {
  struct Case {
    const char* Name;
    ByteString Eol;
  };
  // The fields of an entry take 18 characters (10, 5 and 1 plus two blanks), so the line end alone
  // decides whether it is 19, 20 or 21 bytes long. A reader stepping by a fixed 20 bytes would
  // drift.
  const Case Cases[] = {{"20 bytes, space LF", " \n"}, {"20 bytes, CR LF", "\r\n"}, {"19 bytes", "\n"},
                        {"21 bytes", " \r\n"}};
  for (const Case& C : Cases) {
    ByteString F = "%PDF-1.4\n";
    const int64_t X = static_cast<int64_t>(F.size());
    F += "xref\n0 3\n" + TPDFBuilder::Entry(0, 65535, 'f', C.Eol) + TPDFBuilder::Entry(17, 0, 'n', C.Eol) +
         TPDFBuilder::Entry(99, 2, 'n', C.Eol) + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" +
         std::to_string(X) + "\n%%EOF\n";
    TRecorder R(F);
    EXPECT_TRUE(R.Result) << C.Name;
    EXPECT_EQ(R.Items, (std::vector<TItem>{{0, 0, 65535, 'f'}, {1, 17, 0, 'n'}, {2, 99, 2, 'n'}})) << C.Name;
    ASSERT_EQ(R.Trailers.size(), 1u) << C.Name;
    EXPECT_NE(R.Trailers[0].find("/Root 1 0 R"), ByteString::npos) << C.Name;
    EXPECT_EQ(R.Reads, std::vector<int64_t>{X}) << C.Name;
  }
}

TEST(PDFXRefReaderTest, SubsectionHeads) {
  struct Case {
    const char* Name;
    ByteString Table;
    std::vector<int32_t> Numbers;
  };
  const ByteString E = TPDFBuilder::Entry(10, 0, 'n');
  // A table that ends early still counts as read, so Result is true even where no numbers are
  // expected. For the limit, entries 8388606 to 8388608 are offered and the last is dropped, as
  // 8388607 is the highest number allowed.
  const Case Cases[] = {
      {"two subsections", "0 1\n" + TPDFBuilder::Entry(0, 65535, 'f') + "5 2\n" + E + E, {0, 5, 6}},
      {"count 0 ends the table", "0 0\n3 1\n" + E, {}},
      {"comment after the head ends the table", "%c\n0 1\n" + E, {}},
      {"numbers beyond the PDF limit are ignored", "8388606 3\n" + E + E + E, {8388606, 8388607}},
      {"text after an entry runs to the end of its line",
       "0 3\n0000000000 65535 f don't panic \n0000000010 00000 n life\n\n\n0000000010 00000 n \n", {0, 1, 2}},
  };
  for (const Case& C : Cases) {
    const ByteString F = "%PDF-1.4\nxref\n" + C.Table + "trailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
    TRecorder R(F);
    EXPECT_TRUE(R.Result) << C.Name;
    std::vector<int32_t> Got;
    for (const TItem& I : R.Items) Got.push_back(I.O);
    EXPECT_EQ(Got, C.Numbers) << C.Name;
  }
}

TEST(PDFXRefReaderTest, StartOffsetMayMissTheKeywordByALittle) {
  TPDFBuilder B;
  B.Obj(1, "<< /Type /Catalog >>");
  // The long string keeps the table more than kNearSection away from the start of the file, which
  // the try at offset 3 below relies on.
  B.Obj(2, "(" + ByteString(2 * kNearSection, 'x') + ")");
  const int64_t X = B.Table("/Root 1 0 R");
  B.StartXRef(X);
  // A few bytes off, and (as an update written by a careless tool leaves
  // it) up to kNearSection bytes off: the nearest section is read.
  for (int64_t Delta : {-20, -3, 0, 4, 10, -25, -200, 700}) {
    TRecorder R(B.Data, X + Delta);
    EXPECT_TRUE(R.Result) << Delta;
    // Entry 0, which is free, and the two objects.
    EXPECT_EQ(R.Items.size(), 3u) << Delta;
  }
  // Far away: no section near it.
  TRecorder Far(B.Data, 3);
  EXPECT_FALSE(Far.Result);
  // Stops the test here if the list is too short to be indexed below.
  ASSERT_GE(Far.Reads.size(), 2u);
  EXPECT_EQ(Far.Reads[0], 3);
  EXPECT_EQ(Far.Reads[1], -3);
}

TEST(PDFXRefReaderTest, CrossReferenceStreams) {
  TPDFBuilder B;
  B.Obj(1, "<< /Type /Catalog >>");
  // Taken before the stream is written, because the stream lists itself as object 2 at this
  // offset.
  const int64_t X = B.Pos();
  // The second value of each entry is its type. Types 0, 1 and 2 come out as 'f', 'n' and 'c'; 9
  // is unknown, so object 4 is reported with a blank and both its numbers set to 0.
  B.XRefStream(2, {{0, 0, 0, 65535}, {1, 1, B.Offsets[1], 0}, {2, 1, X, 0}, {3, 2, 7, 4}, {4, 9, 1, 1}},
               "/Size 5 /Root 1 0 R");
  B.StartXRef(X);
  TRecorder R(B.Data);
  EXPECT_TRUE(R.Result);
  EXPECT_EQ(R.Items, (std::vector<TItem>{
                         {0, 0, 65535, 'f'}, {1, B.Offsets[1], 0, 'n'}, {2, X, 0, 'n'}, {3, 7, 4, 'c'}, {4, 0, 0, ' '}}));
  ASSERT_EQ(R.Trailers.size(), 1u);
  EXPECT_NE(R.Trailers[0].find("/XRef"), ByteString::npos);
}

TEST(PDFXRefReaderTest, StreamWidthVariantsAndIndirectLength) {
  // W [1 2 1], uncompressed.
  {
    ByteString F = "%PDF-1.5\n";
    const int64_t X = static_cast<int64_t>(F.size());
    // Entries are 1 + 2 + 1 = 4 bytes. 01 000A 00 is object 7 at offset 10, and 02 0005 03 is
    // object 8, found in object stream 5 at index 3. Index [7 2] gives the numbers.
    const ByteString Data("\x01\x00\x0A\x00\x02\x00\x05\x03", 8);
    F += "7 0 obj\n<< /Type /XRef /Size 9 /Index [7 2] /W [1 2 1] /Length 8 >>\nstream\n" + Data +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    TRecorder R(F);
    EXPECT_TRUE(R.Result);
    EXPECT_EQ(R.Items, (std::vector<TItem>{{7, 10, 0, 'n'}, {8, 5, 3, 'c'}}));
  }
  // W0 = 0: every entry is in use; no third field gives generation 0.
  {
    ByteString F = "%PDF-1.5\n";
    const int64_t X = static_cast<int64_t>(F.size());
    // Entries are two bytes each, 0020 and 0030. Without an Index the numbering starts at 0 and
    // Size gives the count.
    const ByteString Data("\x00\x20\x00\x30", 4);
    F += "1 0 obj\n<< /Type /XRef /Size 2 /W [0 2 0] /Length 4 >>\nstream\r\n" + Data +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    TRecorder R(F);
    EXPECT_TRUE(R.Result);
    EXPECT_EQ(R.Items, (std::vector<TItem>{{0, 0x20, 0, 'n'}, {1, 0x30, 0, 'n'}}));
  }
  // Length as a reference: no entries, the dictionary is still reported.
  {
    ByteString F = "%PDF-1.5\n";
    const int64_t X = static_cast<int64_t>(F.size());
    // To follow the reference, a reader would need the very table it is about to read.
    F += "1 0 obj\n<< /Type /XRef /Size 2 /W [1 2 1] /Length 2 0 R >>\nstream\nabcdefgh\nendstream\nendobj\n"
         "startxref\n" +
         std::to_string(X) + "\n%%EOF\n";
    TRecorder R(F);
    EXPECT_TRUE(R.Result);
    EXPECT_TRUE(R.Items.empty());
    EXPECT_EQ(R.Trailers.size(), 1u);
  }
  // Not an XRef dictionary.
  {
    ByteString F = "%PDF-1.5\n1 0 obj\n<< /Type /Page /Size 3 >>\nstream\nx\nendstream\nendobj\nstartxref\n9\n%%EOF\n";
    TRecorder R(F);
    EXPECT_FALSE(R.Result);
    EXPECT_EQ(R.Reads, (std::vector<int64_t>{9, -9}));
  }
}

TEST(PDFXRefReaderTest, HybridFileReportsTableThenStreamThenPrev) {
  TPDFBuilder B;
  B.Obj(1, "<< /Type /Catalog >>");
  // Written before object 2 exists, so this older table lists just entries 0 and 1.
  const int64_t Old = B.Table("/Root 1 0 R");
  B.StartXRef(Old);
  B.Obj(2, "<< /Hidden true >>");
  const int64_t Stm = B.Pos();
  B.XRefStream(3, {{2, 1, B.Offsets[2], 0}}, "/Size 4");
  // The list {1} keeps object 2 out of this table although its offset is recorded; just the stream
  // tells where it is.
  const int64_t Tab = B.Table("/Root 1 0 R /XRefStm " + std::to_string(Stm) + " /Prev " + std::to_string(Old), {1});
  B.StartXRef(Tab);
  TRecorder R(B.Data);
  EXPECT_TRUE(R.Result);
  EXPECT_EQ(R.Reads, (std::vector<int64_t>{Tab, Stm, Old}));
  ASSERT_EQ(R.Trailers.size(), 3u);
  EXPECT_NE(R.Trailers[1].find("/XRef"), ByteString::npos);
  // The stream's entry comes after the newest table's entries.
  size_t StreamEntry = 0;
  for (size_t I = 0; I < R.Items.size(); ++I)
    if (R.Items[I].O == 2 && R.Items[I].T == 'n') StreamEntry = I;
  // The newest table gives items 0 and 1, the stream gives item 2, and the older table follows. If
  // no such entry were reported, the index would stay 0 and the test would fail.
  EXPECT_EQ(StreamEntry, 2u);
}

TEST(PDFXRefReaderTest, LoopsEndTheChain) {
  // A table whose Prev names itself, and a pair that name each other.
  TPDFBuilder B;
  B.Obj(1, "<< >>");
  const int64_t X = B.Pos();
  B.Table("/Prev " + std::to_string(X) + " /XRefStm " + std::to_string(X));
  B.StartXRef(X);
  TRecorder Self(B.Data);
  EXPECT_TRUE(Self.Result);
  EXPECT_EQ(Self.Reads, std::vector<int64_t>{X});

  TPDFBuilder P;
  P.Obj(1, "<< >>");
  const int64_t First = P.Pos();
  // The first table has to name the second before that is written, so its place is fixed in
  // advance. The gap of 200 must exceed the length of the first table, or the resize below would
  // cut it off.
  const int64_t Second = First + 200;  // where the second table will begin
  P.Table("/Prev " + std::to_string(Second));
  P.Data.resize(static_cast<size_t>(Second), ' ');
  P.Table("/Prev " + std::to_string(First));
  P.StartXRef(Second);
  TRecorder Pair(P.Data);
  EXPECT_TRUE(Pair.Result);
  // The first table points back to an offset already read. That ends the chain without making the
  // result false.
  EXPECT_EQ(Pair.Reads, (std::vector<int64_t>{Second, First}));
}

// What is reported must be bounded by the data present and not by the counts claimed: 10^9 entries
// are announced where one line follows. Entries of width zero are a special trap, since reading
// them never uses up any data. Result is not checked here; the limits are on the number of items
// and on their object numbers.
TEST(PDFXRefReaderTest, HugeNumbersNeitherAllocateNorLoop) {
  struct Case {
    const char* Name;
    ByteString File;
  };
  const Case Cases[] = {
      {"subsection count 10^9",
       "%PDF-1.4\nxref\n0 1000000000\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n"},
      {"first number 2*10^9",
       "%PDF-1.4\nxref\n2000000000 2\n0000000000 65535 f \n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n"
       "startxref\n9\n%%EOF\n"},
      {"stream Size 2^31-1 without Index",
       "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 2147483647 /W [1 2 1] /Length 4 >>\nstream\n\x01\x00\x10\x00"
       "\nendstream\nendobj\nstartxref\n9\n%%EOF\n"},
      {"stream Index with huge counts and a zero-width W",
       "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 5 /Index [0 2147483647 2000000000 5] /W [0 0 0] /Length 4 >>\n"
       "stream\nabcd\nendstream\nendobj\nstartxref\n9\n%%EOF\n"},
      {"stream W wider than 64 bits",
       "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 5 /W [1 100 1] /Length 4 >>\nstream\nabcd\nendstream\nendobj\n"
       "startxref\n9\n%%EOF\n"},
      {"truncated table", "%PDF-1.4\nxref\n0 5\n0000000000 65535 f \n00000"},
  };
  for (const Case& C : Cases) {
    TRecorder R(C.File, 9);
    EXPECT_LE(R.Items.size(), 2u) << C.Name;
    for (const TItem& I : R.Items) EXPECT_LE(I.O, kMaxPDFObjectNumber) << C.Name;
  }
}

// Where offsets count from: "%PDF-" in the first 1,024 bytes, else a
// PostScript header naming a PDF version there, else "%PDF-" further on.
TEST(PDFXRefReaderTest, HeaderOffset) {
  struct TCase {
    const char* Name;
    ByteString File;
    int64_t Offset;
  };
  const ByteString Body = "\n1 0 obj\n<< >>\nendobj\n";
  // The offsets follow from the bytes in front: the PostScript line takes 15 with its line feed,
  // and 2000 more put the PDF header at 2015. At 1021 the five characters of the marker cover 1021
  // to 1025, so they cross the 1,024 mark.
  const TCase Cases[] = {
      {"at the start", "%PDF-1.7" + Body, 0},
      {"after 14 bytes", "JUNK-14-BYTES\n%PDF-1.7" + Body, 14},
      {"PostScript header", "%!PS-Adobe-3.0 PDF-1.4" + Body, 0},
      {"PostScript header after bytes", "xx\n%!PS-Adobe-3.0 PDF-1.4" + Body, 3},
      {"PDF header wins over PostScript", "%!PS-Adobe-3.0\n%PDF-1.4" + Body, 15},
      {"PostScript header without a version", "%!PS-Adobe-3.0\n" + ByteString(2000, 'x') + "%PDF-1.4" + Body,
       2015},
      {"across the end of the first window", ByteString(1021, 'x') + "%PDF-1.4" + Body, 1021},
      {"far into the file", ByteString(200000, 'x') + "%PDF-1.4" + Body, 200000},
      {"none", ByteString(3000, 'x') + Body, -1},
      {"empty", "", -1},
  };
  for (const TCase& C : Cases) {
    TMemoryStream M(C.File);
    EXPECT_EQ(PDFHeaderOffset(M), C.Offset) << C.Name;
  }
  // A view from the header reads as if the bytes before it were not there.
  TMemoryStream M("JUNK%PDF-1.7");
  // The view skips 4 of the 12 bytes. Its size, read positions and seek results all count from
  // there, so position 5 is the 1 of the version.
  TPDFStreamView V(M, 4);
  EXPECT_EQ(V.GetSize(), 8);
  EXPECT_EQ(PDFReadClamped(V, 0, 100), "%PDF-1.7");
  EXPECT_EQ(PDFReadClamped(V, 5, 2), "1.");
  EXPECT_EQ(V.Seek(0, TSeekOrigin::soEnd), 8);
  EXPECT_EQ(PDFReadClamped(V, 8, 1), "");
  EXPECT_THROW(V.SetSize(2), EStreamError);
}

// The check wants the dictionary opening first, then a finished Index array and the stream
// keyword. Each failing text lacks one of these or has Index before the <<.
TEST(PDFXRefReaderTest, StreamHeaderTest) {
  EXPECT_TRUE(TPDFXRefReader::XRefStreamHeaderComplete("<< /Index [0 3] /W [1 2 1] >>\nstream\n"));
  EXPECT_FALSE(TPDFXRefReader::XRefStreamHeaderComplete("<< /W [1 2 1] >>\nstream\n"));
  EXPECT_FALSE(TPDFXRefReader::XRefStreamHeaderComplete("<< /Index [0 3"));
  EXPECT_FALSE(TPDFXRefReader::XRefStreamHeaderComplete("/Index [0 3] << >> stream"));
  EXPECT_FALSE(TPDFXRefReader::XRefStreamHeaderComplete("<< /Index [0 3] /W [1 2 1] >>"));
}

TEST(PDFXRefReaderTest, ClampedReadsAndSearches) {
  TMemoryStream M(ByteString("0123456789"));
  // A negative start moves to 0 without shortening the count, so three bytes still come back.
  EXPECT_EQ(PDFReadClamped(M, -5, 3), "012");
  EXPECT_EQ(PDFReadClamped(M, 8, 100), "89");
  EXPECT_EQ(PDFReadClamped(M, 3, 0), "");
  EXPECT_EQ(PDFReadClamped(M, 20, 3), "");
  // Windows grow but still find a pattern across their seams.
  ByteString Big(300000, 'x');
  // The marker covers 1022 to 1026 and so lies across the 1,024 mark. The backward search must
  // also cross almost the whole 300,000 bytes to reach it.
  Big.replace(1022, 5, "%%EOF");
  Big.replace(70000, 7, "trailer");
  TMemoryStream B(Big);
  EXPECT_EQ(PDFFindLastBefore(B, "%%EOF", static_cast<int64_t>(Big.size())), 1022);
  EXPECT_EQ(PDFFindForward(B, "trailer", 0), 70000);
  // Starting one byte past the first letter leaves just a part of the word, which must not match.
  EXPECT_EQ(PDFFindForward(B, "trailer", 70001), -1);
  // The only marker lies before this start, and a forward search does not turn back.
  EXPECT_EQ(PDFFindForward(B, "%%EOF", 65535 - 2), -1);
}

}  // namespace
}  // namespace zembra
