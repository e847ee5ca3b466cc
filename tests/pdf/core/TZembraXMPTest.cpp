// XMP packets: the default packet, property elements and their forms, dates,
// PDF/A identification, loading packets (good, foreign and broken) and the
// hostile inputs libxml2 must not act on.
#include <gtest/gtest.h>

#include <string>

#include "pdf/core/PDFXMP.h"

namespace zembra {
namespace {

// Each search resumes one byte after the last hit, so overlapping hits count too: "aa" in "aaa"
// gives 2.
size_t Count(const ByteString& AText, const ByteString& APattern) {
  size_t N = 0;
  for (size_t P = AText.find(APattern); P != ByteString::npos; P = AText.find(APattern, P + 1)) ++N;
  return N;
}

// The tail of a saved packet. The spaces leave room to edit the packet in place, which end="w"
// permits.
const ByteString kPadding = ByteString(1023, ' ') + "\n<?xpacket end=\"w\"?>";

TEST(ZembraXMP, NewPacketHasTheDefaultPropertiesAndPadding) {
  TZembraXMP X;
  const ByteString S = X.SaveToString();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // three escaped bytes are the UTF-8 byte order mark.
  EXPECT_EQ(S.rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", 0), 0u) << S;
  EXPECT_NE(S.find("<dc:format>application/pdf</dc:format>"), ByteString::npos);
  // Element order of the default packet.
  size_t Last = 0;
  for (const char* E : {"<dc:format", "<dc:creator", "<dc:description", "<dc:title", "<xmp:CreatorTool",
                        "<xmp:CreateDate", "<xmp:ModifyDate", "<pdf:Keywords", "<pdf:Producer"}) {
    const size_t P = S.find(E);
    // Stops on a missing element, because npos is the largest size_t and would pass the order
    // check below.
    ASSERT_NE(P, ByteString::npos) << E;
    EXPECT_GT(P, Last) << E;
    Last = P;
  }
  // One Description for each of the dc, xmp and pdf schemas. Closing tags are not counted, as
  // their slash breaks the pattern.
  EXPECT_EQ(Count(S, "<rdf:Description"), 3u);
  EXPECT_EQ(Count(S, "rdf:about"), 0u);
  EXPECT_NE(S.find("xmlns:dc=\"http://purl.org/dc/elements/1.1/\""), ByteString::npos);
  EXPECT_NE(S.find("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""), ByteString::npos);
  EXPECT_NE(S.find("xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""), ByteString::npos);
  ASSERT_GE(S.size(), kPadding.size());
  EXPECT_EQ(S.substr(S.size() - kPadding.size() - 1), kPadding + "\n");
  EXPECT_EQ(S.find("<?xml"), ByteString::npos);
}

TEST(ZembraXMP, PropertiesTakeTheirForms) {
  struct TCase {
    void (TZembraXMP::*Setter)(const WideString&);
    WideString Value;
    const char* Expected;
  };
  // Title and subject are language alternatives under x-default, the author is an item in a Bag,
  // and the rest are plain text. The values also cover escaping, UTF-8 output (U+00C5 becomes C3
  // 85) and a date already in ISO form.
  const TCase Cases[] = {
      {&TZembraXMP::SetTitle, u"A & B", "<dc:title>\n<rdf:Alt>\n<rdf:li xml:lang=\"x-default\">A &amp; B</rdf:li>"},
      {&TZembraXMP::SetSubject, u"Sub", "<dc:description>\n<rdf:Alt>\n<rdf:li xml:lang=\"x-default\">Sub</rdf:li>"},
      {&TZembraXMP::SetAuthor, u"\u00C5sa", "<dc:creator>\n<rdf:Bag>\n<rdf:li>\xC3\x85sa</rdf:li>"},
      {&TZembraXMP::SetCreator, u"Tool", "<xmp:CreatorTool>Tool</xmp:CreatorTool>"},
      {&TZembraXMP::SetKeywords, u"k1, k2", "<pdf:Keywords>k1, k2</pdf:Keywords>"},
      {&TZembraXMP::SetProducer, u"Trevalo", "<pdf:Producer>Trevalo</pdf:Producer>"},
      {&TZembraXMP::SetCreationDate, u"D:20240102030405+01'00'",
       "<xmp:CreateDate>2024-01-02T03:04:05+01:00</xmp:CreateDate>"},
      {&TZembraXMP::SetModDate, u"2024-01-02", "<xmp:ModifyDate>2024-01-02</xmp:ModifyDate>"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Expected);
    TZembraXMP X;
    (X.*C.Setter)(C.Value);
    ByteString S = X.SaveToString();
    // Compare without the indentation.
    ByteString Flat;
    for (size_t I = 0; I < S.size(); ++I) {
      // Drops a space only while the text kept so far ends in a newline, which removes a whole run
      // of indentation but keeps the spaces inside values such as "k1, k2".
      if (S[I] == ' ' && (I == 0 || S[I - 1] == '\n' || S[I - 1] == ' ') && Flat.size() && Flat.back() == '\n')
        continue;
      Flat += S[I];
    }
    EXPECT_NE(Flat.find(C.Expected), ByteString::npos) << Flat.substr(0, 1500);
    EXPECT_EQ(Count(S, "<rdf:Description"), 3u);
  }
}

TEST(ZembraXMP, SameOrEmptyValueChangesNothing) {
  TZembraXMP X;
  X.SetTitle(u"T");
  const ByteString Once = X.SaveToString();
  X.SetTitle(u"T");
  EXPECT_EQ(X.SaveToString(), Once);
  X.SetTitle(u"");  // differs, so written (and empty)
  TZembraXMP Y;
  const ByteString Fresh = Y.SaveToString();
  // Keywords are empty in a new packet, so this equals the current value and nothing is written.
  Y.SetKeywords(u"");
  EXPECT_EQ(Y.SaveToString(), Fresh);
}

TEST(ZembraXMP, DatesConvert) {
  // The output is only as precise as the input: twelve digits end at the minute, eight at the day.
  // Z00'00' shrinks to Z, and text that is no such date comes back unchanged.
  const std::pair<WideString, WideString> Cases[] = {
      {u"D:20240102030405+01'00'", u"2024-01-02T03:04:05+01:00"},
      {u"D:20240102030405-05'30'", u"2024-01-02T03:04:05-05:30"},
      {u"D:20240102030405Z", u"2024-01-02T03:04:05Z"},
      {u"D:20240102030405Z00'00'", u"2024-01-02T03:04:05Z"},
      {u"D:20240102030405", u"2024-01-02T03:04:05"},
      {u"D:202401020304", u"2024-01-02T03:04"},
      {u"D:20240102", u"2024-01-02"},
      {u"D:2024", u"2024"},
      {u"D:x", u"D:x"},
      {u"2024-01-02T00:00:00Z", u"2024-01-02T00:00:00Z"},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(TZembraXMP::ConvertDate(In), Out);
}

TEST(ZembraXMP, PDFAIDWritesPartAndConformance) {
  TZembraXMP X;
  X.SetPDFAID(u"1B");
  const ByteString S = X.SaveToString();
  EXPECT_NE(S.find("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""), ByteString::npos);
  EXPECT_NE(S.find("<pdfaid:part>1</pdfaid:part>"), ByteString::npos);
  EXPECT_NE(S.find("<pdfaid:conformance>B</pdfaid:conformance>"), ByteString::npos);
  EXPECT_EQ(X.PDFAID(), u"1B");
}

// Differs from the default packet in ways the next test relies on: one Description with only the
// dc schema, an empty rdf:about, and no padding.
const ByteString kLoaded =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:creator><rdf:Bag><rdf:li>Jane Doe</rdf:li></rdf:Bag></dc:creator>"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old</rdf:li></rdf:Alt></dc:title>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

TEST(ZembraXMP, LoadingReadsAuthorAndReusesTheSchemaDescription) {
  TZembraXMP X;
  X.LoadFromString(kLoaded);
  EXPECT_EQ(X.Author(), u"Jane Doe");
  // Loading fills Author but not Title, so Title is empty here although the packet holds Old until
  // SetTitle replaces it.
  EXPECT_EQ(X.Title(), u"");
  X.SetTitle(u"New");
  const ByteString S = X.SaveToString();
  // The loaded Description already declares dc, so the title goes into it; the old element is
  // replaced, not joined by a second.
  EXPECT_EQ(Count(S, "<rdf:Description"), 1u);
  EXPECT_EQ(Count(S, "<dc:title>"), 1u);
  EXPECT_NE(S.find("New"), ByteString::npos);
  EXPECT_EQ(S.find("Old"), ByteString::npos);
  EXPECT_NE(S.find("Jane Doe"), ByteString::npos);
  EXPECT_NE(S.find("rdf:about=\"\""), ByteString::npos);
  // A new schema gets a Description of its own.
  X.SetProducer(u"P");
  EXPECT_EQ(Count(X.SaveToString(), "<rdf:Description"), 2u);
  // Saving and loading again keeps the packet.
  TZembraXMP Y;
  Y.LoadFromString(X.SaveToString());
  EXPECT_EQ(Y.Author(), u"Jane Doe");
  EXPECT_EQ(Y.SaveToString(), X.SaveToString());
}

TEST(ZembraXMP, ForeignBrokenAndHostileInput) {
  struct TCase {
    const char* What;
    ByteString Source;
    bool Empty;       // the save gives nothing
    bool NewPacket;   // the save is a default packet
  };
  // Two outcomes: no input or a well-formed document with another root gives a default packet,
  // while input that fails to parse or declares a document type gives an empty save. The binary
  // case passes its length because its first byte is NUL.
  const TCase Cases[] = {
      {"empty", "", false, true},
      {"not xmpmeta", "<root><a/></root>", false, true},
      {"malformed", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>", true, false},
      {"binary", ByteString("\x00\x01\xFF\xFE<", 5), true, false},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
       "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Bag><rdf:li>&e;</rdf:li>"
       "</rdf:Bag></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>",
       true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TZembraXMP X;
    X.LoadFromString(C.Source);
    const ByteString S = X.SaveToString();
    EXPECT_EQ(S.empty(), C.Empty);
    if (C.NewPacket) {
      EXPECT_NE(S.find("<dc:format>application/pdf</dc:format>"), ByteString::npos);
    }
    // The password file usually starts with root:, so that text in the output would mean the
    // entity had been read.
    EXPECT_EQ(S.find("root:"), ByteString::npos);
    EXPECT_EQ(X.Author().find(u"root"), WideString::npos);
  }
  // Nested entities (a document type declaration) are refused, not expanded.
  ByteString Bomb = "<?xml version=\"1.0\"?><!DOCTYPE x:xmpmeta [<!ENTITY a0 \"aaaaaaaaaa\">";
  // Each level names the one below ten times: a0 is 10 characters, a1 100, and a9 would be 10^10
  // from about 500 bytes of declarations.
  for (int Level = 1; Level <= 9; ++Level) {
    Bomb += "<!ENTITY a" + std::to_string(Level) + " \"";
    for (int I = 0; I < 10; ++I) Bomb += "&a" + std::to_string(Level - 1) + ";";
    Bomb += "\">";
  }
  Bomb += "]><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><y>&a9;</y></x:xmpmeta>";
  TZembraXMP X;
  X.LoadFromString(Bomb);
  EXPECT_EQ(X.SaveToString(), "");
}

TEST(ZembraXMP, PacketWithoutXPacketInstructionsKeepsItsContent) {
  TZembraXMP X;
  // The root is empty, so SetTitle has to create what leads down to dc:title.
  X.LoadFromString("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  X.SetTitle(u"T");
  const ByteString S = X.SaveToString();
  EXPECT_NE(S.find("<x:xmpmeta"), ByteString::npos);
  EXPECT_NE(S.find("<dc:title>"), ByteString::npos);
  EXPECT_EQ(S.find("<?xml"), ByteString::npos);
}

}  // namespace
}  // namespace zembra
