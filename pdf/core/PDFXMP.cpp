/*
 * Keeps an XMP packet as a libxml2 tree that can be built anew, loaded, edited and written back as
 * text. The setters store a value in a member and pass it to WriteProperty, which replaces the
 * matching element; SaveToString then writes the tree. FXMLDoc owns the whole tree, while FXMPNode
 * and FRDFNode merely point into it and must change whenever it does. libxml2 is bound at run
 * time, and without it FError stays set and the setters and SaveToString do nothing.
 */
#include "pdf/core/PDFXMP.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "pdf/core/ZembraDates.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraLibraries.h"

namespace zembra {

namespace {

// Namespaces are matched by these exact strings, never by prefix, so a packet may use prefixes of
// its own.
const char* const kNSX = "adobe:ns:meta/";
const char* const kNSRDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Schemas whose elements the setters write, each in a Description of its own.
enum { kDC, kXMP, kPDF, kPDFAID };
struct TSchema {
  const char* Prefix;
  const char* URI;
};
// Indexed by the enum above, so both must keep the same order.
const TSchema kSchemas[] = {
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"pdfaid", "http://www.aiim.org/pdfa/ns/id/"},
};

// libxml2, opened by the first metadata packet (see ZembraLibraries.h).
#define ZEMBRA_XML_ENTRIES(X)                                                                            \
  X(xmlInitParser) X(xmlNewDoc) X(xmlFreeDoc) X(xmlReadMemory) X(xmlDocGetRootElement) X(xmlNewDocPI)    \
  X(xmlNewDocNode) X(xmlNewDocTextLen) X(xmlAddChild) X(xmlUnlinkNode) X(xmlFreeNode) X(xmlNewNs)         \
  X(xmlSetNs) X(xmlSearchNs) X(xmlSearchNsByHref) X(xmlSetNsProp) X(xmlDocDumpFormatMemoryEnc)

// The list macro declares one pointer per function, with its type taken from the libxml2 header.
// As decltype evaluates nothing, the program needs the header but no link to the library.
struct TXMLEntries {
#define ZEMBRA_XML_FIELD(AName) decltype(&::AName) AName = nullptr;
  ZEMBRA_XML_ENTRIES(ZEMBRA_XML_FIELD)
#undef ZEMBRA_XML_FIELD
  // The library's variable holding the free function for the buffers it
  // hands out.
  xmlFreeFunc* xmlFreeVariable = nullptr;
  bool Complete = false;
};

// When libxml2 cannot be opened, Complete is false and every packet is in
// error.
const TXMLEntries& XML() {
  // Initialised once, on first use, even with several threads; xmlInitParser thus runs before any
  // other libxml2 call made through this table.
  static const TXMLEntries Entries = [] {
    // Static, so that the library object outlives this function together with the pointers bound
    // from it.
    static const TLazyLibrary Library("libxml2.so.2");
    TXMLEntries E;
    bool Complete = Library.Loaded();
// A single missing function makes the whole table unusable, so callers test Complete and not each
// pointer.
#define ZEMBRA_XML_BIND(AName)   \
  Library.Bind(E.AName, #AName); \
  Complete = Complete && E.AName != nullptr;
    ZEMBRA_XML_ENTRIES(ZEMBRA_XML_BIND)
#undef ZEMBRA_XML_BIND
    Library.Bind(E.xmlFreeVariable, "xmlFree");
    E.Complete = Complete && E.xmlFreeVariable != nullptr;
    if (E.Complete) E.xmlInitParser();
    return E;
  }();
  return Entries;
}

// Only a cast: the text must already be UTF-8 and end with a zero byte.
const xmlChar* X(const char* S) { return reinterpret_cast<const xmlChar*>(S); }

bool IsElement(const xmlNode* N, const char* URI, const char* Name) {
  return N && N->type == XML_ELEMENT_NODE && N->ns && N->ns->href && N->name &&
         std::strcmp(reinterpret_cast<const char*>(N->ns->href), URI) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(N->name), Name) == 0;
}

// A null parent gives null, so that lookups can be nested without a test at each level.
xmlNode* FirstChild(xmlNode* AParent, const char* URI, const char* Name) {
  for (xmlNode* C = AParent ? AParent->children : nullptr; C; C = C->next)
    if (IsElement(C, URI, Name)) return C;
  return nullptr;
}

// The namespace of URI in scope at ANode, declared there (with APrefix) when
// none is.
xmlNs* NamespaceFor(xmlDoc* ADoc, xmlNode* ANode, const char* URI, const char* APrefix) {
  // The search goes from ANode up through its parents, so a node has to be attached to the tree
  // before it can find namespaces declared above it.
  if (xmlNs* Ns = XML().xmlSearchNsByHref(ADoc, ANode, X(URI))) return Ns;
  return XML().xmlNewNs(ANode, X(URI), X(APrefix));
}

ByteString U8(const WideString& S) { return WideToUTF8(S); }

}  // namespace

TZembraXMP::TZembraXMP() {
  ResetDocument();
  if (!FError) NewPacket();
}

TZembraXMP::~TZembraXMP() {
  if (FXMLDoc) XML().xmlFreeDoc(FXMLDoc);
}

// Leaves a document without a root and with FRDFNode null. WriteProperty does nothing in that
// state, until NewPacket or LoadFromString provides the nodes.
void TZembraXMP::ResetDocument() {
  FTitle.clear();
  FAuthor.clear();
  FSubject.clear();
  FKeywords.clear();
  FCreator.clear();
  FProducer.clear();
  FCreationDate.clear();
  FModDate.clear();
  if (FXMLDoc) XML().xmlFreeDoc(FXMLDoc);
  // Both pointed into the tree just freed.
  FXMPNode = FRDFNode = nullptr;
  FXMLDoc = XML().Complete ? XML().xmlNewDoc(X("1.0")) : nullptr;
  FError = FXMLDoc == nullptr;
}

void TZembraXMP::NewPacket() {
  ResetDocument();
  if (FError) return;
  xmlNode* Doc = reinterpret_cast<xmlNode*>(FXMLDoc);
  XML().xmlAddChild(Doc, XML().xmlNewDocPI(FXMLDoc, X("xpacket"), X("begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"")));
  // The node is created without a namespace, because its own has to be declared on the node
  // itself, which must exist first. The RDF node below is made the same way.
  FXMPNode = XML().xmlNewDocNode(FXMLDoc, nullptr, X("xmpmeta"), nullptr);
  XML().xmlSetNs(FXMPNode, XML().xmlNewNs(FXMPNode, X(kNSX), X("x")));
  XML().xmlAddChild(Doc, FXMPNode);
  FRDFNode = XML().xmlNewDocNode(FXMLDoc, nullptr, X("RDF"), nullptr);
  XML().xmlSetNs(FRDFNode, XML().xmlNewNs(FRDFNode, X(kNSRDF), X("rdf")));
  XML().xmlAddChild(FXMPNode, FRDFNode);
  XML().xmlAddChild(Doc, XML().xmlNewDocPI(FXMLDoc, X("xpacket"), X("end=\"w\"")));

  // ResetDocument has emptied the members, so apart from the format these calls create empty
  // elements. They also settle the order in which the Descriptions appear.
  WriteProperty(kDC, "format", xfText, u"application/pdf");
  WriteProperty(kDC, "creator", xfBag, FAuthor);
  WriteProperty(kDC, "description", xfAlt, FSubject);
  WriteProperty(kDC, "title", xfAlt, FTitle);
  WriteProperty(kXMP, "CreatorTool", xfText, FCreator);
  WriteProperty(kXMP, "CreateDate", xfText, FCreationDate);
  WriteProperty(kXMP, "ModifyDate", xfText, FModDate);
  WriteProperty(kPDF, "Keywords", xfText, FKeywords);
  WriteProperty(kPDF, "Producer", xfText, FProducer);
}

// Empty input and a root other than xmpmeta both lead to a new packet. Text that does not parse,
// or that has a document type, leaves the empty document of ResetDocument: SaveToString then
// returns an empty string, though FError is not set. Of the properties, only the author is read
// back into its member.
void TZembraXMP::LoadFromString(const ByteString& Source) {
  ResetDocument();
  if (FError) return;
  if (Source.empty()) {
    NewPacket();
    return;
  }
  // The text goes through the wide form, as a packet given in UTF-8: bad
  // sequences become U+FFFD and a byte-order mark is dropped.
  const ByteString Text = WideToUTF8(UTF8ToWide(Source));
  // No DTD loading or attribute defaults, no entity substitution, no network;
  // blanks between elements are dropped so that saving can indent anew.
  const int Options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
  // The parser takes the length as an int, hence the upper limit.
  xmlDoc* Loaded = XML().xmlReadMemory(Text.data(), static_cast<int>(std::min<size_t>(Text.size(), 0x7FFFFFFF)),
                                 nullptr, "UTF-8", Options);
  if (!Loaded) return;  // the document stays empty
  // An XMP packet has no document type declaration; one that brings its own
  // (and with it entity declarations) is not taken.
  if (Loaded->intSubset || Loaded->extSubset) {
    XML().xmlFreeDoc(Loaded);
    return;
  }
  // The empty document is released before the loaded one takes its place as the tree that FXMLDoc
  // owns.
  XML().xmlFreeDoc(FXMLDoc);
  FXMLDoc = Loaded;

  xmlNode* Root = XML().xmlDocGetRootElement(FXMLDoc);
  if (!IsElement(Root, kNSX, "xmpmeta")) {
    // NewPacket also frees the loaded tree, through ResetDocument.
    NewPacket();
    return;
  }
  FXMPNode = Root;
  FRDFNode = FirstChild(Root, kNSRDF, "RDF");
  if (!FRDFNode) {
    FRDFNode = XML().xmlNewDocNode(FXMLDoc, NamespaceFor(FXMLDoc, Root, kNSRDF, "rdf"), X("RDF"), nullptr);
    XML().xmlAddChild(Root, FRDFNode);
  }
  // The first dc:creator/rdf:Bag/rdf:li of any Description gives Author.
  for (xmlNode* RDF = Root->children; RDF; RDF = RDF->next) {
    if (!IsElement(RDF, kNSRDF, "RDF")) continue;
    for (xmlNode* D = RDF->children; D; D = D->next) {
      if (!IsElement(D, kNSRDF, "Description")) continue;
      xmlNode* Li = FirstChild(FirstChild(FirstChild(D, kSchemas[kDC].URI, "creator"), kNSRDF, "Bag"), kNSRDF, "li");
      if (!Li) continue;
      // The content is that of the first child node. An li without one leaves the author empty,
      // and the search still ends here.
      if (Li->children && Li->children->content) {
        FAuthor = UTF8ToWide(reinterpret_cast<const char*>(Li->children->content));
      }
      return;
    }
  }
}

// A Description belongs to a schema when it declares that namespace itself, with a prefix; a
// declaration further up or a default one does not count. The search runs to the end, so the last
// match wins.
xmlNode* TZembraXMP::FindDescription(int Schema) {
  xmlNode* Found = nullptr;
  const char* URI = kSchemas[Schema].URI;
  for (xmlNode* RDF = FXMPNode ? FXMPNode->children : nullptr; RDF; RDF = RDF->next) {
    if (!IsElement(RDF, kNSRDF, "RDF")) continue;
    for (xmlNode* D = RDF->children; D; D = D->next) {
      if (!IsElement(D, kNSRDF, "Description")) continue;
      for (xmlNs* Ns = D->nsDef; Ns; Ns = Ns->next)
        if (Ns->prefix && Ns->href && std::strcmp(reinterpret_cast<const char*>(Ns->href), URI) == 0) Found = D;
    }
  }
  return Found;
}

// Replaces the first element of that name in the schema's Description and appends the new one at
// its end, so setting a property again does not pile up copies. A missing Description is created
// first.
void TZembraXMP::WriteProperty(int Schema, const char* Name, TForm Form, const WideString& Value) {
  if (FError || !FRDFNode) return;
  const TSchema& S = kSchemas[Schema];
  xmlNode* Desc = FindDescription(Schema);
  if (!Desc) {
    // The rdf namespace is looked up from FRDFNode, since the new node has no parent yet.
    Desc = XML().xmlNewDocNode(FXMLDoc, NamespaceFor(FXMLDoc, FRDFNode, kNSRDF, "rdf"), X("Description"), nullptr);
    // FindDescription recognises the node by this declaration; without it, each later call would
    // add another Description.
    XML().xmlNewNs(Desc, X(S.URI), X(S.Prefix));
    XML().xmlAddChild(FRDFNode, Desc);
  }
  if (xmlNode* Old = FirstChild(Desc, S.URI, Name)) {
    // xmlFreeNode does not detach the node, so its neighbours would keep pointing to freed memory
    // without this step.
    XML().xmlUnlinkNode(Old);
    XML().xmlFreeNode(Old);
  }
  xmlNode* Elem = XML().xmlNewDocNode(FXMLDoc, NamespaceFor(FXMLDoc, Desc, S.URI, S.Prefix), X(Name), nullptr);
  XML().xmlAddChild(Desc, Elem);
  const ByteString Text = U8(Value);
  xmlNode* Holder = Elem;
  // The list forms nest the text two levels deeper: with xfAlt, dc:title holds an rdf:Alt, and
  // that an rdf:li marked as the default language. With xfBag the container is an rdf:Bag and the
  // li has no language.
  if (Form != xfText) {
    xmlNs* RdfNs = NamespaceFor(FXMLDoc, Elem, kNSRDF, "rdf");
    xmlNode* Container = XML().xmlNewDocNode(FXMLDoc, RdfNs, X(Form == xfBag ? "Bag" : "Alt"), nullptr);
    XML().xmlAddChild(Elem, Container);
    Holder = XML().xmlNewDocNode(FXMLDoc, RdfNs, X("li"), nullptr);
    XML().xmlAddChild(Container, Holder);
    // The xml prefix is predefined, so the search finds it without any declaration in the packet.
    if (Form == xfAlt) XML().xmlSetNsProp(Holder, XML().xmlSearchNs(FXMLDoc, Holder, X("xml")), X("lang"), X("x-default"));
  }
  // The length is in bytes, not characters. The text is stored as it is, and characters such as &
  // are escaped when the tree is written. An empty value leaves the innermost element without
  // content.
  if (!Text.empty()) XML().xmlAddChild(Holder, XML().xmlNewDocTextLen(FXMLDoc, X(Text.c_str()), static_cast<int>(Text.size())));
}

ByteString TZembraXMP::SaveToString() {
  if (FError || !FXMLDoc || !FXMLDoc->children) return ByteString();
  xmlChar* Buffer = nullptr;
  int Size = 0;
  XML().xmlDocDumpFormatMemoryEnc(FXMLDoc, &Buffer, &Size, "UTF-8", 1);
  if (!Buffer) return ByteString();
  // Copied because the buffer belongs to libxml2 and is released next with the library's own free
  // function.
  ByteString Out(reinterpret_cast<const char*>(Buffer), Size > 0 ? static_cast<size_t>(Size) : 0);
  (*XML().xmlFreeVariable)(Buffer);
  // Drop the XML declaration: the packet starts with its xpacket instruction.
  // A packet without one keeps everything after the declaration.
  if (Out.compare(0, 5, "<?xml") == 0) {
    const size_t PI = Out.find("<?xpacket");
    if (PI != ByteString::npos) {
      Out.erase(0, PI);
    } else {
      const size_t End = Out.find("?>");
      // The 2 skips the "?>" itself.
      Out.erase(0, End == ByteString::npos ? Out.size() : End + 2);
      while (!Out.empty() && (Out[0] == '\n' || Out[0] == '\r')) Out.erase(0, 1);
    }
  }
  const size_t Last = Out.rfind("<?xpacket end=");
  // Puts 1024 bytes of blank padding, 1023 spaces and a line feed, before the closing instruction.
  // XMP packets carry such room so that they can grow when edited in place.
  if (Last != ByteString::npos && Last > 0) Out.insert(Last, ByteString(1023, ' ') + "\n");
  return Out;
}

// A value that does not parse as a PDF date, or has no prefix, is returned unchanged, so text
// already in XMP form passes through.
WideString TZembraXMP::ConvertDate(const WideString& Value) {
  // YYYY[-MM[-DD[Thh:mm[:ss][zone]]]]: XMP has no hour without its minute.
  TPDFDate D;
  if (!ParsePDFDate(Value, D) || !D.Prefixed) return Value;
  // Holds for 0 to 99 only: 7 gives "07". The year is therefore written as two halves, 2024 as 20
  // and 24.
  auto Two = [](int AValue) {
    return WideString{static_cast<char16_t>(u'0' + AValue / 10), static_cast<char16_t>(u'0' + AValue % 10)};
  };
  WideString R = Two(D.Year / 100) + Two(D.Year % 100);
  if (D.Fields >= 2) R += u"-" + Two(D.Month);
  if (D.Fields >= 3) R += u"-" + Two(D.Day);
  // With four fields there is an hour but no minute, so the result ends with the day and the zone
  // is left out too.
  if (D.Fields < 5) return R;
  R += u"T" + Two(D.Hour) + u":" + Two(D.Minute);
  if (D.Fields >= 6) R += u":" + Two(D.Second);
  if (D.Zone == 'Z') R += u"Z";
  if (D.Zone == '+' || D.Zone == '-') R += static_cast<char16_t>(D.Zone) + Two(D.ZoneHour) + u":" + Two(D.ZoneMinute);
  return R;
}

// An unchanged value returns early and leaves the tree as it is; the other setters follow this
// pattern.
void TZembraXMP::SetTitle(const WideString& Value) {
  if (FError || Value == FTitle) return;
  FTitle = Value;
  WriteProperty(kDC, "title", xfAlt, Value);
}

void TZembraXMP::SetAuthor(const WideString& Value) {
  if (FError || Value == FAuthor) return;
  FAuthor = Value;
  WriteProperty(kDC, "creator", xfBag, Value);
}

void TZembraXMP::SetSubject(const WideString& Value) {
  if (FError || Value == FSubject) return;
  FSubject = Value;
  WriteProperty(kDC, "description", xfAlt, Value);
}

void TZembraXMP::SetKeywords(const WideString& Value) {
  if (FError || Value == FKeywords) return;
  FKeywords = Value;
  WriteProperty(kPDF, "Keywords", xfText, Value);
}

void TZembraXMP::SetCreator(const WideString& Value) {
  if (FError || Value == FCreator) return;
  FCreator = Value;
  WriteProperty(kXMP, "CreatorTool", xfText, Value);
}

void TZembraXMP::SetProducer(const WideString& Value) {
  if (FError || Value == FProducer) return;
  FProducer = Value;
  WriteProperty(kPDF, "Producer", xfText, Value);
}

// Converts before comparing, because the member holds the XMP form: the same PDF date given twice
// is written once.
void TZembraXMP::SetCreationDate(const WideString& Value) {
  const WideString Converted = ConvertDate(Value);
  if (FError || Converted == FCreationDate) return;
  FCreationDate = Converted;
  WriteProperty(kXMP, "CreateDate", xfText, Converted);
}

void TZembraXMP::SetModDate(const WideString& Value) {
  const WideString Converted = ConvertDate(Value);
  if (FError || Converted == FModDate) return;
  FModDate = Converted;
  WriteProperty(kXMP, "ModifyDate", xfText, Converted);
}

// The first character is the part and the second the conformance level: "1B" gives 1 and B, while
// "4" gives 4 and an empty conformance. Further characters are ignored.
void TZembraXMP::SetPDFAID(const WideString& Value) {
  if (FError || Value == FPDFAID) return;
  FPDFAID = Value;
  WriteProperty(kPDFAID, "part", xfText, Value.substr(0, 1));
  WriteProperty(kPDFAID, "conformance", xfText, Value.size() > 1 ? Value.substr(1, 1) : WideString());
}

}  // namespace zembra
