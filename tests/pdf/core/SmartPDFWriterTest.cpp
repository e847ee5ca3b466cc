/*
 * Tests TSmartPDFWriter, which writes PDF objects to a stream and records where they went, and
 * TSmartPDFSafeFile, which leaves a target file alone until Commit. A new file starts with New and
 * an update in place with Append. AddObject calls follow, and AddTrailer or AddXRefStream comes
 * last, because it turns the recorded positions into the cross-reference section. Many tests read
 * the result back with TSmartPDFReader, so both classes must agree on the format. Others compare
 * exact bytes and offsets, which shift with a single added blank or line end.
 */
#include "pdf/core/SmartPDFWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/PDFObjects.h"
#include "pdf/core/PDFXRefReader.h"
#include "pdf/core/SmartPDFReader.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {
namespace {

// Writes objects with the given numbers ("(n)" each) and a trailer section.
ByteString WriteFile(const std::vector<int32_t>& ANumbers, bool AStream, bool AAddFree, int64_t AOffset = 0,
                     TPDFStructure* AS = nullptr, TPDFDictionary** ATrailer = nullptr) {
  TMemoryStream M;
  TSmartPDFWriter W(&M);
  W.New("1.7");
  for (int32_t N : ANumbers) W.AddObject(N, 0, "(" + std::to_string(N) + ")");
  // Callers that take the trailer through ATrailer pass AS as well. Otherwise the dictionary is
  // made by Local, which is gone when the function returns.
  TPDFStructure Local;
  TPDFStructure& S = AS ? *AS : Local;
  TPDFDictionary* T = S.NewDictionary();
  // Size is the highest number plus 1, so {1, 2, 5} gives 6, and an empty list gives 1 for entry
  // 0. AddXRefStream raises it in this same dictionary for the object it adds.
  T->Add("Size", S.NewNumeric(ANumbers.empty() ? 1 : 1 + *std::max_element(ANumbers.begin(), ANumbers.end())));
  if (AStream)
    W.AddXRefStream(T, AOffset, AAddFree);
  else
    W.AddTrailer(T, AOffset, AAddFree);
  if (ATrailer) *ATrailer = T;
  return M.DataString();
}

// Gives the text after AFrom up to the next ATo. Without AFrom it is empty. Without ATo, B is npos
// and the huge count makes substr return the rest.
ByteString Between(const ByteString& AText, const ByteString& AFrom, const ByteString& ATo) {
  const size_t A = AText.find(AFrom);
  if (A == ByteString::npos) return ByteString();
  const size_t B = AText.find(ATo, A + AFrom.size());
  return AText.substr(A + AFrom.size(), B - A - AFrom.size());
}

TEST(SmartPDFWriterTest, HeaderAndObjects) {
  TMemoryStream M;
  TSmartPDFWriter W(&M);
  W.New("1.4");
  W.AddObject(1, 0, "<< >>");
  // This text already ends in a line feed and gets no second one before endobj.
  W.AddObject(2, 3, "(x)\n");
  EXPECT_EQ(M.DataString(), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n2 3 obj\n(x)\nendobj\n");
  // The header takes 9 + 6 bytes, so object 1 starts at 15, counted from 0. Its length covers
  // everything through the line feed after endobj, 8 + 5 + 1 + 7 = 21, which puts object 2 at 36.
  EXPECT_EQ(W.GetObjectPosition(1), 15);
  EXPECT_EQ(W.GetObjectLength(1), 21);
  EXPECT_EQ(W.GetObjectPosition(2), 36);
  // An unknown number gives 0 and no error. After New, 0 cannot be a real position, because the
  // header stands there.
  EXPECT_EQ(W.GetObjectPosition(7), 0);
  EXPECT_EQ(W.GetObjectLength(7), 0);
}

TEST(SmartPDFWriterTest, ObjectsWrittenFromTheModelMatchTheirText) {
  TPDFStructure S;
  TPDFDictionary* D = S.NewDictionary();
  D->Add("Type", S.NewName("XObject"));
  std::vector<TPDFObject*> Objects = {S.NewStreamWithDict(ByteString(3000000, 'z') + "\r", D),
                                      S.NewStreamWithDict("", nullptr), S.NewArray({S.NewNumeric(1)}),
                                      S.NewIndirectRef(4, 0)};
  TMemoryStream ByText, ByModel;
  TSmartPDFWriter WT(&ByText), WM(&ByModel);
  for (size_t I = 0; I < Objects.size(); ++I) {
    const int32_t Num = static_cast<int32_t>(I) + 1;
    // AddObject takes finished text or the object itself. Both ways must give the same bytes,
    // positions and lengths, or the cross-reference section would depend on which one was used.
    WT.AddObject(Num, 2, Objects[I]->Output());
    WM.AddObject(Num, 2, *Objects[I]);
    EXPECT_EQ(WM.GetObjectPosition(Num), WT.GetObjectPosition(Num)) << Num;
    EXPECT_EQ(WM.GetObjectLength(Num), WT.GetObjectLength(Num)) << Num;
  }
  EXPECT_TRUE(ByModel.DataString() == ByText.DataString());
}

TEST(SmartPDFWriterTest, CompactWriterWritesTheSameObjectsInFewerBytes) {
  TPDFStructure S;
  TPDFDictionary* Page = S.NewDictionary();
  Page->Add("Type", S.NewName("Page"));
  Page->Add("Parent", S.NewIndirectRef(2, 0));
  Page->Add("MediaBox", S.NewIntArray({0, 0, 612, 792}));
  TPDFDictionary* ImageDict = S.NewDictionary();
  ImageDict->Add("Subtype", S.NewName("Image"));
  TPDFStream* Image = S.NewStreamWithDict("", ImageDict);
  // The data holds a zero byte, hence the explicit length 11, and the text ">>stream", which looks
  // like the end of a dictionary. Compact writing must not touch it.
  Image->SetStream(ByteString("\0\n>>stream!", 11));
  TPDFDictionary* Trailer = S.NewDictionary();
  Trailer->Add("Root", S.NewIndirectRef(1, 0));
  Trailer->Add("ID", S.NewArray({S.NewString("ab", smHex), S.NewString("cd", smHex)}));
  auto Write = [&](bool ACompact) {
    TMemoryStream M;
    TSmartPDFWriter W(&M);
    W.SetCompact(ACompact);
    W.New("1.4");
    W.AddObject(1, 0, *Page);
    W.AddObject(2, 0, *Image);
    // Text handed over as a string keeps its blanks even in compact mode, which changes only how
    // objects and the trailer are turned into text.
    W.AddObject(3, 0, ByteString("<< /Given  (as is) >>"));
    W.AddTrailer(Trailer, 0, false);
    // Positions have to follow the shorter text too, or the table would point to the wrong bytes.
    EXPECT_EQ(W.GetObjectPosition(2), static_cast<int64_t>(M.DataString().find("2 0 obj")));
    return M.DataString();
  };
  const ByteString Plain = Write(false), Compact = Write(true);
  EXPECT_LT(Compact.size(), Plain.size());
  // Blanks go where a delimiter such as a slash or bracket already separates two tokens, and stay
  // between numbers and in "2 0 R".
  EXPECT_NE(Compact.find("1 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>\nendobj\n"), ByteString::npos);
  EXPECT_NE(Compact.find("2 0 obj\n<</Subtype/Image/Length 11>>\nstream\n"), ByteString::npos);
  EXPECT_NE(Compact.find("3 0 obj\n<< /Given  (as is) >>\nendobj\n"), ByteString::npos);
  EXPECT_NE(Compact.find("trailer\n<</Root 1 0 R/ID[<6162><6364>]>>\nstartxref\n"), ByteString::npos);
  // Both files hold the same objects.
  TMemoryStream MP(Plain), MC(Compact);
  TSmartPDFReader RP(&MP), RC(&MC);
  ASSERT_EQ(RC.ErrorCode(), ecNone);
  for (int32_t N = 1; N <= 3; ++N) EXPECT_EQ(RC.GetObject(N, nullptr)->Output(), RP.GetObject(N, nullptr)->Output()) << N;
  EXPECT_EQ(AsStream(RC.GetObject(2, nullptr))->FStream, Image->FStream);
  EXPECT_EQ(RC.TrailerDict()->Output(), RP.TrailerDict()->Output());
}

TEST(SmartPDFWriterTest, TableSubsections) {
  struct Case {
    const char* Name;
    std::vector<int32_t> Numbers;
    bool AddFree;
    std::vector<ByteString> Heads;
    int32_t Size;
  };
  // A gap in the numbers starts a new subsection, and entry 0 is written even when object 1 is
  // absent: {2, 3} gives "0 1" and "2 2". With free entries the gap is filled, so {1, 2, 5}
  // becomes one run from 0 to 5.
  const Case Cases[] = {
      {"1 to 3", {1, 2, 3}, false, {"0 4"}, 4},
      {"1, 2 and 5", {1, 2, 5}, false, {"0 3", "5 1"}, 6},
      {"no 1", {2, 3}, false, {"0 1", "2 2"}, 4},
      {"1, 2 and 5 with free entries", {1, 2, 5}, true, {"0 6"}, 6},
  };
  for (const Case& C : Cases) {
    const ByteString F = WriteFile(C.Numbers, false, C.AddFree);
    const ByteString Table = Between(F, "xref\n", "trailer");
    std::vector<ByteString> Heads;
    std::istringstream In(Table);
    // An entry has 19 characters once getline has taken the line feed, so shorter lines are
    // subsection heads.
    for (std::string Line; std::getline(In, Line);)
      if (Line.size() < 19) Heads.push_back(Line);
    EXPECT_EQ(Heads, C.Heads) << C.Name;
    // Every entry is 20 bytes.
    size_t Entries = 0;
    for (const ByteString& H : Heads) Entries += std::stoul(H.substr(H.find(' ') + 1));
    size_t HeadBytes = 0;
    for (const ByteString& H : Heads) HeadBytes += H.size() + 1;
    // For {1, 2, 5} the heads "0 3" and "5 1" take 4 bytes each and announce 4 entries, so the
    // table must have 8 + 80 = 88 bytes.
    EXPECT_EQ(Table.size(), HeadBytes + 20 * Entries) << C.Name;
    TMemoryStream M(F);
    TSmartPDFReader R(&M);
    ASSERT_EQ(R.ErrorCode(), ecNone) << C.Name;
    EXPECT_EQ(R.TrailerDict()->IntegerFor("Size", 0), C.Size) << C.Name;
    for (int32_t N : C.Numbers) EXPECT_EQ(R.GetObject(N, nullptr)->Output(), "(" + std::to_string(N) + ")") << C.Name;
  }
  // The free chain: 0 -> 3 -> 4 -> 0.
  const ByteString F = WriteFile({1, 2, 5}, false, true);
  // The first field of a free entry is the next free number, not an offset. The head has
  // generation 65535, the filled gaps have 1.
  EXPECT_NE(F.find("0 6\n0000000003 65535 f \n"), ByteString::npos);
  EXPECT_NE(F.find("0000000004 00001 f \n0000000000 00001 f \n"), ByteString::npos);
}

TEST(SmartPDFWriterTest, XRefStreamLayout) {
  TPDFStructure S;
  TPDFDictionary* T = nullptr;
  const ByteString F = WriteFile({1, 2}, true, false, 0, &S, &T);
  // The cross-reference stream is an object itself and takes the next number, 3. Size therefore
  // grows from 3 to 4 and Index covers 1 to 3. An entry has 1 + 3 + 2 bytes, which makes 18 for
  // three.
  EXPECT_EQ(T->IntegerFor("Size", 0), 4);
  EXPECT_EQ(T->EntryFor("Index")->Output(), S.NewIntArray({1, 3})->Output());
  EXPECT_EQ(T->EntryFor("W")->Output(), S.NewIntArray({1, 3, 2})->Output());
  EXPECT_EQ(T->IntegerFor("Length", 0), 18);
  EXPECT_NE(F.find("3 0 obj\n"), ByteString::npos);
  TMemoryStream M(F);
  TSmartPDFReader R(&M);
  ASSERT_EQ(R.ErrorCode(), ecNone);
  EXPECT_TRUE(R.HasXRefStream());
  EXPECT_EQ(R.GetObject(2, nullptr)->Output(), "(2)");
  EXPECT_EQ(R.GetObjectPosition(3), static_cast<int64_t>(F.find("3 0 obj")));
  // With free entries every number from 0 is listed.
  TPDFStructure S2;
  TPDFDictionary* T2 = nullptr;
  const ByteString F2 = WriteFile({1, 4}, true, true, 0, &S2, &T2);
  // The stream becomes object 5, so the numbers 0 to 5 need 6 entries of 6 bytes, 36 in all.
  EXPECT_EQ(T2->EntryFor("Index")->Output(), S2.NewIntArray({0, 6})->Output());
  EXPECT_EQ(T2->IntegerFor("Length", 0), 36);
  TMemoryStream M2(F2);
  TSmartPDFReader R2(&M2);
  ASSERT_EQ(R2.ErrorCode(), ecNone);
  // For a free entry N is the next free number: 2 leads to 3, and 3 back to 0.
  EXPECT_EQ(R2.XRefEntries[2].T, 'f');
  EXPECT_EQ(R2.XRefEntries[2].N, 3);
  EXPECT_EQ(R2.XRefEntries[3].N, 0);
  EXPECT_EQ(R2.GetObject(4, nullptr)->Output(), "(4)");
}

TEST(SmartPDFWriterTest, XRefStreamNumberNeverCollides) {
  TPDFStructure S;
  TMemoryStream M;
  TSmartPDFWriter W(&M);
  W.New("1.5");
  W.AddObject(1, 0, "(a)");
  W.AddObject(5, 0, "(b)");
  TPDFDictionary* T = S.NewDictionary();
  T->Add("Size", S.NewNumeric(2));  // too small: 5 is written
  W.AddXRefStream(T, 0, false);
  // The highest object written is 5, so the stream becomes 6 and Size 7. Numbered by the given
  // Size it would have been 2, and object 5 would lie outside the new Size.
  EXPECT_EQ(T->IntegerFor("Size", 0), 7);
  EXPECT_NE(M.DataString().find("6 0 obj"), ByteString::npos);
  TMemoryStream In(M.DataString());
  TSmartPDFReader R(&In);
  ASSERT_EQ(R.ErrorCode(), ecNone);
  EXPECT_EQ(R.GetObject(5, nullptr)->Output(), "(b)");
}

TEST(SmartPDFWriterTest, LargeOffsetsUse64BitPositions) {
  // The cast comes before the shift because the result does not fit in a 32-bit int. The value,
  // 5368709120, still has the ten digits that a table entry can hold.
  const int64_t Offset = int64_t(5) << 30;  // 5 GiB before the output
  {
    const ByteString F = WriteFile({1}, false, false, Offset);
    // Object 1 begins 15 bytes into the output, so its entry reads 5368709135. startxref gets the
    // same offset added.
    EXPECT_NE(F.find(IntToZeroPaddedStr(Offset + 15, 10) + " 00000 n "), ByteString::npos);
    EXPECT_EQ(Between(F, "startxref\n", "\n"), IntToStrA(Offset + static_cast<int64_t>(F.find("xref\n"))));
  }
  {
    TPDFStructure S;
    TPDFDictionary* T = nullptr;
    const ByteString F = WriteFile({1}, true, false, Offset, &S, &T);
    // An offset past 4 GiB needs a fifth byte, so the middle width is 5 here, not 3, and an entry
    // takes 8 bytes.
    EXPECT_EQ(T->EntryFor("W")->Output(), S.NewIntArray({1, 5, 2})->Output());
    EXPECT_EQ(Between(F, "startxref\n", "\n"), IntToStrA(Offset + static_cast<int64_t>(F.find("2 0 obj"))));
    // The entry of object 1: type 1, 5-byte offset, generation 0.
    const ByteString Entry = Between(F, "stream\n", "\nendstream").substr(0, 8);
    const int64_t Pos = Offset + 15;
    ByteString Expected("\x01", 1);
    // The high byte comes first: 5368709135 is written as 01 40 00 00 0F.
    for (int I = 4; I >= 0; --I) Expected += static_cast<char>((Pos >> (8 * I)) & 0xFF);
    Expected += ByteString("\x00\x00", 2);
    EXPECT_EQ(Entry, Expected);
  }
}

TEST(SmartPDFWriterTest, UpdatesAfterAppendAndWithOffsetAgree) {
  // A base file, then the same update written in place and separately.
  const ByteString Base = WriteFile({1, 2}, false, false);
  auto Update = [&](TSmartPDFWriter& W, TPDFStructure& S, int64_t Offset) {
    W.AddObject(2, 0, "(changed)");
    TPDFDictionary* T = S.NewDictionary();
    T->Add("Size", S.NewNumeric(3));
    // Prev counts from the start of the base file, so it is the same number in both runs and
    // Offset is not added.
    T->Add("Prev", S.NewNumeric(static_cast<double>(Base.find("xref\n"))));
    W.AddTrailer(T, Offset, false);
  };
  TMemoryStream InPlace(Base);
  {
    TSmartPDFWriter W(&InPlace);
    W.Append();
    TPDFStructure S;
    Update(W, S, 0);
  }
  TMemoryStream Separate;
  {
    // Neither New nor Append is called here: the update has no header of its own and counts on
    // being placed behind the base.
    TSmartPDFWriter W(&Separate);
    TPDFStructure S;
    Update(W, S, static_cast<int64_t>(Base.size()));
  }
  // InPlace already holds the base, so its stream positions are file positions and the offset is
  // 0. Separate starts at 0 and makes up for it with the size of the base. The bytes must come out
  // the same.
  EXPECT_EQ(InPlace.DataString(), Base + Separate.DataString());
  TMemoryStream M(InPlace.DataString());
  TSmartPDFReader R(&M);
  ASSERT_EQ(R.ErrorCode(), ecNone);
  EXPECT_EQ(R.GetObject(2, nullptr)->Output(), "(changed)");
  EXPECT_EQ(R.GetObject(1, nullptr)->Output(), "(1)");
}

TEST(SmartPDFWriterTest, SerializeRestoresTheRecord) {
  TMemoryStream Out;
  TSmartPDFWriter W(&Out);
  W.New("1.4");
  W.AddObject(1, 0, "(a)");
  W.AddObject(7, 2, "(b)");
  W.ObjectPos.push_back(int64_t(5) << 32);  // a record past 4 GiB survives
  // ObjectPos, ObjectNum and ObjectGen run in parallel, so a record made by hand needs an element
  // in each of them.
  W.ObjectNum.Add(9);
  W.ObjectGen.Add(0);
  TMemoryStream Store;
  W.Serialize(Store);
  EXPECT_EQ(Store.GetSize(), 12 + 3 * 16);
  TMemoryStream Out2(Out.DataString() + "junk");
  TSmartPDFWriter W2(&Out2);
  // Writing left the store at its end, so it is rewound before reading.
  Store.SetPosition(0);
  W2.Unserialize(Store);
  // Out2 is 4 bytes longer than what W wrote. The position W had reached must come back, so that
  // the next object goes there and not behind the junk.
  EXPECT_EQ(Out2.GetPosition(), Out.GetPosition());
  EXPECT_EQ(W2.GetObjectPosition(7), W.GetObjectPosition(7));
  EXPECT_EQ(W2.GetObjectPosition(9), int64_t(5) << 32);
  EXPECT_EQ(W2.ObjectGen[1], 2);
  // Lengths are not restored and read as 0, just as for an unknown number.
  EXPECT_EQ(W2.GetObjectLength(7), 0);
}

TEST(SmartPDFWriterTest, SafeFileReplacesTheTargetOnlyOnCommit) {
  namespace fs = std::filesystem;
  // The process number keeps test runs at the same time apart, which matters because the files in
  // this directory are counted below.
  const fs::path Dir = fs::temp_directory_path() / ("smartpdfwriter-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const fs::path Target = Dir / "out.pdf";
  { std::ofstream(Target) << "old"; }
  auto Read = [](const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  };
  const WideString Name = AnsiToWide(Target.string());
  {
    TSmartPDFSafeFile F(Name, false);
    F.WriteString("new");
    EXPECT_EQ(Read(Target), "old");
  }  // no commit
  EXPECT_EQ(Read(Target), "old");
  // The target must be the single entry left, so giving up without Commit leaves no other file
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
  {
    TSmartPDFSafeFile F(Name, true);  // an update keeps the old bytes
    TSmartPDFWriter W(&F);
    // Append goes behind the old bytes, so the added text follows them.
    W.Append();
    F.WriteString("+more");
    EXPECT_TRUE(F.Commit());
  }
  EXPECT_EQ(Read(Target), "old+more");
  // A directory that does not exist is reported by the constructor, before a caller can write
  // anything.
  EXPECT_THROW(TSmartPDFSafeFile(AnsiToWide((Dir / "missing" / "x.pdf").string()), false), EFCreateError);
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace zembra
