/*
 * Checks how TSmartPDFReader opens PDF files and hands out their objects, using small files built
 * in memory, mostly with TPDFBuilder. A typical test appends objects, writes a table or
 * cross-reference stream from the offsets recorded so far, closes with StartXRef and passes the
 * bytes to TOpened. That order matters, because an offset is known only once its object has been
 * appended. Checks then go through ErrorCode, the trailer dictionaries and GetObject, where a null
 * structure asks for the reader's own cached object and a given one for a copy.
 */
#include "pdf/core/SmartPDFReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDFTestFiles.h"
#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFXRefReader.h"

namespace zembra {
namespace {

using testfiles::ObjStmBody;
using testfiles::TPDFBuilder;

// A reader over its own copy of the bytes.
struct TOpened {
  // Stream has to be declared before Reader. Members are built in declaration order, and Reader is
  // given the address of Stream.
  TMemoryStream Stream;
  TSmartPDFReader Reader;
  explicit TOpened(const ByteString& AFile) : Stream(AFile), Reader(&Stream) {}
  // Turns a missing object into a marker string, so a test compares one text for both outcomes
  // without checking the pointer first.
  ByteString Text(int32_t N) {
    TPDFObject* O = Reader.GetObject(N, nullptr);
    return O ? O->Output() : ByteString("<nil>");
  }
};

// The prefix is part of the builder's text from the start, unlike the junk in
// OffsetsCountFromTheHeader. The Headers cases cut the first 9 bytes, which are exactly the
// version line with its line feed, so the two must change together.
ByteString SimpleFile(const ByteString& APrefix = "") {
  TPDFBuilder B(APrefix + "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
  B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  B.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  B.StreamObj(3, "", "BT ET");
  const int64_t X = B.Table("/Root 1 0 R /ID [<01> <02>]");
  B.StartXRef(X);
  return B.Data;
}

TEST(SmartPDFReaderTest, OpensAClassicFile) {
  TOpened F(SimpleFile());
  TSmartPDFReader& R = F.Reader;
  EXPECT_EQ(R.ErrorCode(), ecNone);
  EXPECT_EQ(R.Version(), "1.6");
  // The header position counts from 1, so 1 means the file begins with it.
  EXPECT_EQ(R.HeaderPosition(), 1);
  EXPECT_EQ(R.ObjectCount(), 3);
  EXPECT_FALSE(R.HasXRefStream());
  EXPECT_FALSE(R.IsEncrypted());
  ASSERT_NE(R.TrailerDict(), nullptr);
  EXPECT_EQ(R.TrailerDict(), R.PreviousTrailer());
  // Size is 3 + 1, since entry 0 counts too, while ObjectCount leaves it out.
  EXPECT_EQ(R.TrailerDict()->IntegerFor("Size", 0), 4);
  EXPECT_NE(F.Text(1).find("/Pages 2 0 R"), ByteString::npos);
  auto* S = dynamic_cast<TPDFStream*>(R.GetObject(3, nullptr));
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->FStream, "BT ET");
  EXPECT_EQ(F.Text(0), "<nil>");
  EXPECT_EQ(F.Text(4), "<nil>");
  EXPECT_EQ(R.GetObjectPosition(0), -1);
  EXPECT_EQ(R.GetObjectPosition(9), -1);
  EXPECT_EQ(R.GetGenNum(9), 0);
  // Cached objects are handed out again; a caller's structure gets a new copy.
  EXPECT_EQ(R.GetObject(1, nullptr), R.GetObject(1, nullptr));
  TPDFStructure Mine;
  TPDFObject* Copy = R.GetObject(1, &Mine);
  ASSERT_NE(Copy, nullptr);
  // The structure passed in becomes the owner of the copy, while the text stays equal to that of
  // the cached object.
  EXPECT_EQ(Copy->FOwner, &Mine);
  EXPECT_EQ(Copy->Output(), F.Text(1));
  // References inside the reader's objects resolve through the reader.
  auto* Cat = dynamic_cast<TPDFDictionary*>(R.GetObject(1, nullptr));
  ASSERT_NE(Cat, nullptr);
  EXPECT_EQ(Cat->ValueFor("Pages"), R.GetObject(2, nullptr));
  EXPECT_EQ(R.FindDict("Root"), Cat);
  // FindDictRef stops at the reference itself, where FindDict follows it to the dictionary.
  ASSERT_NE(R.FindDictRef("Root"), nullptr);
  EXPECT_EQ(R.FindDictRef("Root")->ObjNum, 1);
}

TEST(SmartPDFReaderTest, Headers) {
  struct Case {
    const char* Name;
    ByteString File;
    TSmartPDFErrorCode Code;
    const char* Version;
    int32_t HeaderPosition;
  };
  // The 8 bytes of garbage put the header at 9. A PostScript header still yields its PDF version,
  // but position 0. A version with two dots is refused although its header was found at 1, and
  // without startxref the version is still reported next to ecBadTrailer.
  const Case Cases[] = {
      {"bytes before the header", SimpleFile("garbage\n"), ecNone, "1.6", 9},
      {"PostScript header", "%!PS-Adobe-3.0 PDF-1.3\n" + SimpleFile().substr(9), ecNone, "1.3", 0},
      {"no header", SimpleFile().substr(9), ecBadHeader, "", 0},
      {"bad version", "%PDF-1.2.3\n" + SimpleFile().substr(9), ecBadHeader, "", 1},
      {"no startxref", "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n", ecBadTrailer, "1.4", 1},
  };
  for (const Case& C : Cases) {
    TOpened F(C.File);
    EXPECT_EQ(F.Reader.ErrorCode(), C.Code) << C.Name;
    EXPECT_EQ(F.Reader.Version(), C.Version) << C.Name;
    EXPECT_EQ(F.Reader.HeaderPosition(), C.HeaderPosition) << C.Name;
  }
}

// Offsets in a file with bytes before its header count from the header, as
// every reader counts them: each object is read where the table says.
TEST(SmartPDFReaderTest, OffsetsCountFromTheHeader) {
  // The junk is put before a finished file, so its offsets fall short by Junk.size() when counted
  // from the first byte. The short junk moves the header to 15, the 3000 line feeds to 3001.
  for (const ByteString Junk : {ByteString("JUNK-14-BYTES\n"), ByteString(3000, '\n')}) {
    SCOPED_TRACE(Junk.size());
    TPDFBuilder B("%PDF-1.6\n");
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Obj(2, "(two)");
    B.Obj(3, "(three)");
    B.StartXRef(B.Table("/Root 1 0 R"));
    TOpened F(Junk + B.Data);
    EXPECT_EQ(F.Reader.ErrorCode(), ecNone);
    EXPECT_EQ(F.Reader.HeaderPosition(), static_cast<int32_t>(Junk.size()) + 1);
    EXPECT_EQ(F.Reader.HeaderOffset(), static_cast<int64_t>(Junk.size()));
    EXPECT_EQ(F.Text(2), "(two)");
    EXPECT_EQ(F.Text(3), "(three)");
    // The position stays relative to the header, as the table has it. Its place in the raw bytes
    // is HeaderOffset further on.
    EXPECT_EQ(F.Reader.GetObjectPosition(3), B.Offsets[3]);
    ASSERT_NE(F.Reader.FindDict("Root"), nullptr);
  }
}

TEST(SmartPDFReaderTest, TablesNumberedFromOneAreRepaired) {
  TPDFBuilder B("%PDF-1.4\n");
  B.Obj(1, "(one)");
  B.Obj(2, "(two)");
  const int64_t X = B.Pos();
  // The subsection claims to begin at 1, but its first entry is the free-list head that belongs to
  // 0. Taken literally, number 2 would lead to object 1 and number 3 to object 2, so the numbers
  // have to move down by one.
  B.Data += "xref\n1 3\n" + TPDFBuilder::Entry(0, 65535, 'f') + TPDFBuilder::Entry(B.Offsets[1], 0, 'n') +
            TPDFBuilder::Entry(B.Offsets[2], 0, 'n') + "trailer\n<< /Size 3 >>\n";
  B.StartXRef(X);
  TOpened F(B.Data);
  EXPECT_EQ(F.Reader.ErrorCode(), ecNone);
  EXPECT_EQ(F.Text(1), "(one)");
  EXPECT_EQ(F.Text(2), "(two)");
}

TEST(SmartPDFReaderTest, UpdatesNewestEntryWins) {
  TPDFBuilder B;
  B.Obj(1, "<< /Type /Catalog >>");
  B.Obj(2, "(old)");
  B.Obj(3, "(kept)");
  const int64_t Old = B.Table("/Root 1 0 R");
  B.StartXRef(Old);
  // The update frees 3 and replaces 2.
  B.Obj(2, "(new)");
  const int64_t Upd = B.Pos();
  // In the subsection "2 2" the first entry gives object 2 its new offset and the second marks 3
  // as free. That free entry must hide the in-use entry of the older table reached through Prev,
  // or the deleted object would come back.
  B.Data += "xref\n0 1\n" + TPDFBuilder::Entry(4, 65535, 'f') + "2 2\n" + TPDFBuilder::Entry(B.Offsets[2], 0, 'n') +
            TPDFBuilder::Entry(0, 1, 'f') + "trailer\n<< /Size 4 /Prev " + std::to_string(Old) + " >>\n";
  B.StartXRef(Upd);
  TOpened F(B.Data);
  EXPECT_EQ(F.Reader.ErrorCode(), ecNone);
  EXPECT_EQ(F.Text(2), "(new)");
  EXPECT_EQ(F.Text(3), "<nil>");
  EXPECT_EQ(F.Reader.PreviousTrailers.size(), 2u);
  // Root comes from the older trailer.
  EXPECT_NE(F.Reader.FindDict("Root"), nullptr);
}

TEST(SmartPDFReaderTest, ObjectStreamsAreDecodedOnceAndReadInAnyOrder) {
  TPDFBuilder B;
  ByteString Data;
  // ObjStmBody returns the dictionary and fills Data, so it has to run before Data is compressed.
  const ByteString Dict = ObjStmBody({{1, "<< /Type /Catalog >>"}, {2, "[1 2 3]"}, {3, "(three)"}}, Data);
  B.StreamObj(4, Dict + " /Filter /FlateDecode", FlateCompress(Data));
  const int64_t X = B.Pos();
  // An entry is the object number, the type and two fields. For type 2 these are the object stream
  // and the index in it, for type 1 the offset and generation. So {3, 2, 4, 2} places object 3 at
  // index 2 of stream 4.
  B.XRefStream(5, {{0, 0, 0, 65535}, {1, 2, 4, 0}, {2, 2, 4, 1}, {3, 2, 4, 2}, {4, 1, B.Offsets[4], 0}, {5, 1, X, 0}},
               "/Size 6 /Root 1 0 R");
  B.StartXRef(X);
  TOpened F(B.Data);
  ASSERT_EQ(F.Reader.ErrorCode(), ecNone);
  EXPECT_TRUE(F.Reader.HasXRefStream());
  EXPECT_TRUE(F.Reader.IsCompact(2));
  EXPECT_EQ(F.Reader.GetGenNum(2), 0);
  // An object inside an object stream has no byte offset of its own, hence -1.
  EXPECT_EQ(F.Reader.GetObjectPosition(2), -1);
  EXPECT_EQ(F.Text(3), "(three)");
  EXPECT_NE(F.Text(1).find("/Catalog"), ByteString::npos);
  TPDFStructure Mine;
  ASSERT_NE(F.Reader.GetObject(2, &Mine), nullptr);
  EXPECT_EQ(F.Reader.GetObject(2, &Mine)->Output(), Mine.Decode("[1 2 3]")->Output());
  // Objects 3, 1 and 2 came out of stream 4, and just one decoded stream is held for them.
  EXPECT_EQ(F.Reader.FObjectStreams.size(), 1u);
  // An index that names another object: the stream's own list decides.
  EXPECT_EQ(F.Reader.GetObjectSourceFromStream(4, 2, 0), "[1 2 3]\n");
  // Object 9 is not in the stream's list, so the result is empty and not the object at index 0.
  EXPECT_EQ(F.Reader.GetObjectSourceFromStream(4, 9, 0), "");
}

TEST(SmartPDFReaderTest, XRefInsideANameIsNoTable) {
  // The stream dictionary's first key holds "xref" within the 30-byte window.
  for (const ByteString Key : {"/Dectxrefrms", "/xref", "/Axref"}) {
    ByteString F = "%PDF-1.5\n";
    const int64_t X = static_cast<int64_t>(F.size());
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end. W [1 3 2] makes them a single entry of 6 bytes.
    const ByteString Data("\x01\x00\x0F\x00\x00\x00", 6);
    // startxref leads to "1 0 obj", so the section is a stream, although the letters xref follow a
    // few bytes later. A plain search for the word would mistake it for a table.
    F += "1 0 obj\n<<\n" + Key + " 1\n/Type /XRef /Size 2 /Index [1 1] /W [1 3 2] /Length 6 >>\nstream\n" + Data +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(X) + "\n%%EOF\n";
    TOpened F2(F);
    EXPECT_EQ(F2.Reader.ErrorCode(), ecNone) << Key;
    EXPECT_TRUE(F2.Reader.HasXRefStream()) << Key;
  }
}

TEST(SmartPDFReaderTest, HybridFilesFollowXRefStm) {
  TPDFBuilder B;
  B.Obj(1, "<< /Type /Catalog >>");
  ByteString Data;
  const ByteString Dict = ObjStmBody({{3, "(hidden)"}}, Data);
  B.StreamObj(2, Dict, Data);
  const int64_t Stm = B.Pos();
  // This section lists just object 3, at index 0 of object stream 2, and is reached through
  // XRefStm, not startxref.
  B.XRefStream(4, {{3, 2, 2, 0}}, "/Size 5");
  // The table lists 1 and 2; 3 only as free (as office suites write it).
  const int64_t X = B.Pos();
  B.Data += "xref\n0 4\n" + TPDFBuilder::Entry(3, 65535, 'f') + TPDFBuilder::Entry(B.Offsets[1], 0, 'n') +
            TPDFBuilder::Entry(B.Offsets[2], 0, 'n') + TPDFBuilder::Entry(0, 1, 'f') + "trailer\n<< /Size 5 /Root 1 0 R /XRefStm " +
            std::to_string(Stm) + " >>\n";
  B.StartXRef(X);
  TOpened F(B.Data);
  ASSERT_EQ(F.Reader.ErrorCode(), ecNone);
  // The free entry for 3 in the table has to give way to the XRefStm entry. In an ordinary update
  // a free entry in the newer section hides the object instead.
  EXPECT_EQ(F.Text(3), "(hidden)");
  // The XRefStm section only adds entries: the main section still counts as a table, and no second
  // trailer is recorded.
  EXPECT_FALSE(F.Reader.HasXRefStream());
  EXPECT_EQ(F.Reader.PreviousTrailers.size(), 1u);
}

TEST(SmartPDFReaderTest, StreamLengths) {
  struct Case {
    const char* Name;
    ByteString Body;
    ByteString Data;
  };
  // A Length of 11 takes in the line feed and is accepted, because endstream follows at once, so
  // the line feed stays in the data. 7 stops among the digits and 5000 runs past the file. In both
  // cases the data ends at endstream, without the line break before it.
  const Case Cases[] = {
      {"exact", "<< /Length 10 >>\nstream\n0123456789\nendstream", "0123456789"},
      {"CR LF after stream", "<< /Length 4 >>\nstream\r\nabcd\r\nendstream", "abcd"},
      {"too short", "<< /Length 7 >>\nstream\n0123456789\nendstream", "0123456789"},
      {"too long by the end of line", "<< /Length 11 >>\nstream\n0123456789\nendstream", "0123456789\n"},
      {"far too long", "<< /Length 5000 >>\nstream\n0123456789\nendstream", "0123456789"},
      {"missing", "<< >>\nstream\n0123456789\nendstream", "0123456789"},
      {"indirect", "<< /Length 2 0 R >>\nstream\n0123456789\nendstream", "0123456789"},
      {"refers to itself", "<< /Length 1 0 R >>\nstream\n0123456789\nendstream", "0123456789"},
      {"chain of references back", "<< /Length 3 0 R >>\nstream\nxy\nendstream", "xy"},
  };
  for (const Case& C : Cases) {
    TPDFBuilder B;
    B.Obj(1, C.Body);
    B.Obj(2, "10");
    // Closes the loop for the last case: the Length of object 1 is object 3, a stream whose own
    // Length is object 1 again. Reading must fall back on endstream and not recurse without end.
    B.Obj(3, "<< /Length 1 0 R >>\nstream\nab\nendstream");
    const int64_t X = B.Table("");
    B.StartXRef(X);
    TOpened F(B.Data);
    auto* S = dynamic_cast<TPDFStream*>(F.Reader.GetObject(1, nullptr));
    ASSERT_NE(S, nullptr) << C.Name;
    EXPECT_EQ(S->FStream, C.Data) << C.Name;
  }
  // Large data is read straight into the stream when Length is right; every
  // other case must come out as it does for small data.
  ByteString Big(100000, 'x');
  // Changing letters make a shifted or repeated block show up, which equal bytes would hide.
  for (size_t I = 0; I < Big.size(); I += 7) Big[I] = static_cast<char>('a' + I % 26);
  // The word inside the data shows whether Length was used: with a right Length all 100000 bytes
  // come back, while a search from the start stops at 50000.
  Big.replace(50000, 9, "endstream");
  const ByteString N = std::to_string(Big.size());
  const ByteString Padding(20000, ' ');
  // 99990 already lies beyond the embedded word, so the real endstream ends the data. With 900000
  // or no Length the word at 50000 is met first. The padding moves the data more than 20000 bytes
  // away from the start of its object.
  const Case Large[] = {
      {"large exact", "<< /Length " + N + " >>\nstream\n" + Big + "\nendstream", Big},
      {"large CR LF", "<< /Length " + N + " >>\nstream\r\n" + Big + "\r\nendstream", Big},
      {"large, no end of line", "<< /Length " + N + " >>\nstream\n" + Big + "endstream", Big},
      {"large, blanks after", "<< /Length " + N + " >>\nstream\n" + Big + "  \nendstream", Big},
      {"large too short", "<< /Length 99990 >>\nstream\n" + Big + "\nendstream", Big},
      {"large too long", "<< /Length 100001 >>\nstream\n" + Big + "\nendstream", Big + "\n"},
      {"large far too long", "<< /Length 900000 >>\nstream\n" + Big + "\nendstream", Big.substr(0, 50000)},
      {"large missing", "<< >>\nstream\n" + Big + "\nendstream", Big.substr(0, 50000)},
      {"large indirect", "<< /Length 2 0 R >>\nstream\n" + Big + "\nendstream", Big},
      {"large, long dictionary", "<< /Pad [" + Padding + "] /Length " + N + " >>\nstream\n" + Big + "\nendstream",
       Big},
  };
  for (const Case& C : Large) {
    TPDFBuilder B;
    B.Obj(1, C.Body);
    B.Obj(2, N);
    const int64_t X = B.Table("");
    B.StartXRef(X);
    TOpened F(B.Data);
    TPDFStructure Own;
    // The reader's cached object and a copy built in Own must give the same data.
    for (TPDFStructure* Into : {static_cast<TPDFStructure*>(nullptr), &Own}) {
      auto* S = dynamic_cast<TPDFStream*>(F.Reader.GetObject(1, Into));
      ASSERT_NE(S, nullptr) << C.Name;
      // Comparing inside EXPECT_TRUE keeps a failure message down to the size, where EXPECT_EQ
      // would print the data.
      EXPECT_TRUE(S->FStream == C.Data) << C.Name << ": " << S->FStream.size() << " bytes";
    }
  }
  int64_t SStart = 0, SLen = 0;
  TOpened F(SimpleFile());
  EXPECT_TRUE(F.Reader.IsStream("<< /Length 3 >>\nstream\nabc\nendstream", SStart, SLen));
  // The start counts from 1. The dictionary takes 15 bytes, its line feed 1, and the keyword with
  // its line feed 7, so the data begins at 24.
  EXPECT_EQ(SStart, 24);
  EXPECT_EQ(SLen, 3);
  EXPECT_FALSE(F.Reader.IsStream("<< /Length 3 >> stream", SStart, SLen));
  EXPECT_FALSE(F.Reader.IsStream("<< /Length 3 >>\nstreamabc\nendstream", SStart, SLen));
}

TEST(SmartPDFReaderTest, HostileFilesEndCleanly) {
  struct Case {
    const char* Name;
    ByteString File;
  };
  std::vector<Case> Cases;
  // An object stream that lists itself.
  {
    TPDFBuilder B;
    // The offset is chosen first and the gap filled with blanks up to it, so the entry of object 1
    // can hold the position of the very stream it stands in.
    const int64_t X = B.Pos() + 1000;
    B.Data.resize(static_cast<size_t>(X), ' ');
    // Object 2 claims to lie in stream 3 and object 3 in stream 2, so fetching either one needs
    // the other first.
    B.XRefStream(1, {{1, 1, X, 0}, {2, 2, 3, 0}, {3, 2, 2, 0}}, "/Size 4");
    B.StartXRef(X);
    Cases.push_back({"object streams inside each other", B.Data});
  }
  // A Prev loop between a stream and a table.
  {
    TPDFBuilder B;
    B.Obj(1, "<< >>");
    // The position of the stream is not known yet, so Prev gets a six-digit filler.
    const int64_t T = B.Table("/Prev 100000");
    const int64_t X = B.Pos();
    B.XRefStream(2, {{2, 1, X, 0}}, "/Size 3 /Prev " + std::to_string(T));
    B.StartXRef(X);
    ByteString D = B.Data;
    // Blanks pad the real offset to six characters, so the text keeps its 12 bytes and the offsets
    // behind it stay right. Table and stream now name each other as Prev.
    D.replace(D.find("/Prev 100000"), 12, "/Prev " + std::to_string(X).append(6 - std::to_string(X).size(), ' '));
    Cases.push_back({"Prev loop", D});
  }
  // One entry follows a count of a thousand million, so storage sized by the count alone would
  // dwarf the file.
  Cases.push_back({"huge subsection count",
                   "%PDF-1.4\nxref\n0 1000000000\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n"});
  Cases.push_back({"object number 2*10^9",
                   "%PDF-1.4\nxref\n2000000000 1\n0000000009 00000 n \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n"});
  Cases.push_back({"huge Size", "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 2147483647 /W [1 4 4] /Length 9 >>\nstream\n"
                                "\x01\x7F\xFF\xFF\xFF\x00\x00\x00\x00\nendstream\nendobj\nstartxref\n9\n%%EOF\n"});
  Cases.push_back({"truncated", SimpleFile().substr(0, 150)});
  for (const Case& C : Cases) {
    TOpened F(C.File);
    // The object count may grow with the bytes of the file, but not with the numbers written in
    // it. The loop then fetches up to one number past the end and ignores the results: it only has
    // to finish.
    EXPECT_LE(F.Reader.ObjectCount(), 1024 + static_cast<int32_t>(C.File.size())) << C.Name;
    for (int32_t N = 0; N <= F.Reader.ObjectCount() + 1; ++N) (void)F.Reader.GetObject(N, nullptr);
  }
}

TEST(SmartPDFReaderTest, CacheDropsTheOldestAfterAHundred) {
  TPDFBuilder B;
  for (int32_t N = 1; N <= 101; ++N) B.Obj(N, std::to_string(N));
  const int64_t X = B.Table("");
  B.StartXRef(X);
  TOpened F(B.Data);
  TPDFObject* First = F.Reader.GetObject(1, nullptr);
  for (int32_t N = 2; N <= 100; ++N) F.Reader.GetObject(N, nullptr);
  // This hit does not renew the entry. Object 1 stays the oldest, so loading 101 drops it and
  // leaves 2 at the front: the cache goes by order of loading, not of use.
  EXPECT_EQ(F.Reader.GetObject(1, nullptr), First);
  F.Reader.GetObject(101, nullptr);
  EXPECT_EQ(F.Reader.FObjectCacheIndex.size(), 100u);
  EXPECT_EQ(F.Reader.FObjectCacheIndex.front(), 2);
  TPDFObject* Again = F.Reader.GetObject(1, nullptr);
  EXPECT_NE(Again, First);
  EXPECT_EQ(Again->Output(), "1");
}

TEST(SmartPDFReaderTest, EncryptedObjectStreamsNeedTheHandler) {
  TPDFBuilder B;
  ByteString Data;
  const ByteString Dict = ObjStmBody({{1, "(secret)"}}, Data);
  B.StreamObj(2, Dict, Data);
  B.Obj(3, "<< /Filter /Standard >>");
  const int64_t X = B.Pos();
  B.XRefStream(4, {{1, 2, 2, 0}, {2, 1, B.Offsets[2], 0}, {3, 1, B.Offsets[3], 0}, {4, 1, X, 0}},
               "/Size 5 /Encrypt 3 0 R");
  B.StartXRef(X);
  {
    TOpened F(B.Data);
    EXPECT_TRUE(F.Reader.IsEncrypted());
    // With Encrypt in the trailer and no callback set, the object stream is not read and its
    // object counts as missing.
    EXPECT_EQ(F.Text(1), "<nil>");
  }
  {
    TOpened F(B.Data);
    int Calls = 0;
    // The callback gets the number of the object stream, 2, not that of the object asked for. The
    // test data is stored in the clear, so the callback can leave the stream as it is.
    F.Reader.OnObjStreamDecrypt = [&](int32_t N, TPDFStream* S) {
      ++Calls;
      EXPECT_EQ(N, 2);
      EXPECT_NE(S, nullptr);
    };
    EXPECT_EQ(F.Text(1), "(secret)");
    EXPECT_EQ(Calls, 1);
  }
}

TEST(SmartPDFReaderTest, FixTrailerPreparesAStreamDictionaryForANewFile) {
  TPDFBuilder B;
  B.Obj(1, "<< /Type /Catalog >>");
  const int64_t Old = B.Table("/Root 1 0 R /Info 1 0 R");
  B.StartXRef(Old);
  B.Obj(2, "(x)");
  const int64_t X = B.Pos();
  // This newest dictionary has neither Root nor Info. Both stand in the older trailer, reached
  // through Prev.
  B.XRefStream(3, {{2, 1, B.Offsets[2], 0}, {3, 1, X, 0}}, "/Size 4 /Prev " + std::to_string(Old));
  B.StartXRef(X);
  TOpened F(B.Data);
  ASSERT_EQ(F.Reader.ErrorCode(), ecNone);
  int IDChanges = 0;
  F.Reader.OnIDChange = [&](void*) { ++IDChanges; };
  F.Reader.FixTrailer();
  TPDFDictionary* T = F.Reader.TrailerDict();
  EXPECT_EQ(T->IntegerFor("Size", 0), F.Reader.ObjectCount() + 1);
  EXPECT_EQ(T->GetEntry(T->Count() - 1).Key->FValue, "ID");
  // These keys describe the stream the dictionary came with or the chain to older sections, and
  // would be false in a file written anew.
  for (const char* Gone : {"Prev", "Filter", "Length", "Type", "W", "Index", "DecodeParms"})
    EXPECT_LT(T->FindIndexByKeyName(Gone), 0) << Gone;
  // With Prev gone the older trailer is out of reach, so Root and Info must now be in this
  // dictionary itself.
  ASSERT_NE(T->RefFor("Root"), nullptr);
  ASSERT_NE(T->RefFor("Info"), nullptr);
  auto* ID = AsArray(T->EntryFor("ID"));
  ASSERT_NE(ID, nullptr);
  EXPECT_EQ(IDChanges, 1);
  ASSERT_EQ(ID->Count(), 2);
  EXPECT_EQ(dynamic_cast<TPDFString*>(ID->GetItem(1))->AsString().size(), 16u);
  EXPECT_EQ(dynamic_cast<TPDFString*>(ID->GetItem(1))->StringMode, smHex);
  // An existing ID keeps its first part and gets a new second one.
  TOpened G(SimpleFile());
  G.Reader.FixTrailer();
  auto* ID2 = AsArray(G.Reader.TrailerDict()->EntryFor("ID"));
  ASSERT_NE(ID2, nullptr);
  // SimpleFile has the one-byte parts 01 and 02. The first stays, and the second is replaced by 16
  // bytes.
  EXPECT_EQ(dynamic_cast<TPDFString*>(ID2->GetItem(0))->AsString(), "\x01");
  EXPECT_EQ(dynamic_cast<TPDFString*>(ID2->GetItem(1))->AsString().size(), 16u);
}

}  // namespace
}  // namespace zembra
