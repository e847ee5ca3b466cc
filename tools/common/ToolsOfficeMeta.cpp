/*
 * Finds out which kind of office package a ZIP archive holds and copies its document properties
 * into a TSummary. GetOfficePackage decides by entry names, and ReadOfficeSummary then runs
 * ReadOoxml or ReadOdf. These load single XML parts through LoadPart, visit their elements with
 * Walk and pick them by namespace and local name. Both use the same summary keys where the formats
 * have matching properties. An optional part that is missing or cannot be parsed is passed over.
 */
#include "tools/common/ToolsOfficeMeta.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <functional>
#include <memory>

namespace trevalo::tools {

namespace {

// Elements are matched by namespace name and not by prefix, since a document may bind whatever
// prefix it likes.
constexpr const char* NsDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* NsDcTerms = "http://purl.org/dc/terms/";
constexpr const char* NsCoreProps = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char* NsExtProps = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* NsSheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* NsOdfMeta = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
constexpr const char* NsOdfTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
// Limits the recursion in Walk. The root has depth 0, so elements below depth 64 are left out.
constexpr int MaxDepth = 64;

// libxml2 documents must be released with xmlFreeDoc. The nodes belong to the document, so no node
// pointer may be used after its TDocPtr is gone.
struct TDocFree {
  void operator()(xmlDoc* ADoc) const { xmlFreeDoc(ADoc); }
};
using TDocPtr = std::unique_ptr<xmlDoc, TDocFree>;

// An element without a namespace does not match, even if its local name fits.
bool Is(const xmlNode* ANode, const char* ANamespace, const char* ALocal)
{
  return ANode->type == XML_ELEMENT_NODE && ANode->ns && ANode->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(ANode->ns->href), ANamespace) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(ANode->name), ALocal) == 0;
}

// Joins only the text directly below the node; text inside child elements is left out. References
// to entities the document declares stay separate nodes and add nothing, so a title of just such a
// reference gives an empty string. The size is tested after each piece, so the result can pass the
// limit by the last one.
std::string TextOf(const xmlNode* ANode)
{
  std::string out;
  for (const xmlNode* c = ANode->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
      out += reinterpret_cast<const char*>(c->content);
      if (out.size() > TSummary::MaxContentBytes * 4)
        break;
    }
  return out;
}

// Visits every element below ARoot (depth-bounded).
void Walk(const xmlNode* ANode, int ADepth, const std::function<void(const xmlNode*)>& AVisit)
{
  // The loop handles siblings and the recursion children, so a long list of siblings uses no extra
  // stack. A null node, as from an empty element, ends the visit at once.
  if (ADepth > MaxDepth)
    return;
  for (const xmlNode* n = ANode; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE)
      continue;
    AVisit(n);
    Walk(n->children, ADepth + 1, AVisit);
  }
}

// Null when the part cannot be extracted or parsed. The raw pointer from ParseXmlSafely goes
// straight into a TDocPtr, which frees it on every path.
TDocPtr LoadPart(const TZipReader& AZip, const std::string& AName)
{
  std::string xml;
  if (!AZip.ExtractByName(AName, xml, MaxOfficePartBytes))
    return nullptr;
  return TDocPtr(static_cast<xmlDoc*>(ParseXmlSafely(xml)));
}

std::string AttrOf(const xmlNode* ANode, const char* ANamespace, const char* ALocal)
{
  // Returns a copy that must go back through xmlFree, or null when the attribute is absent. The
  // function takes a non-const node but only reads it, hence the cast.
  xmlChar* v = xmlGetNsProp(const_cast<xmlNode*>(ANode), reinterpret_cast<const xmlChar*>(ALocal),
                            reinterpret_cast<const xmlChar*>(ANamespace));
  if (!v)
    return {};
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

// "PT1H30M10S" or "P1DT2H" -> minutes as text; empty when not a duration.
std::string DurationMinutes(const std::string& AText)
{
  // Digits collect in number until a unit letter turns them into minutes. P1DT2H gives 1440 + 120
  // = 1560, and PT1H30M10S gives 60 + 30 + 0 = 90, because seconds are divided by 60 as integers.
  if (AText.size() < 2 || AText[0] != 'P')
    return {};
  long long total = 0, number = 0;
  bool inTime = false, haveDigits = false;
  for (size_t i = 1; i < AText.size(); ++i) {
    char c = AText[i];
    if (c >= '0' && c <= '9') {
      // Tested before each further digit, so number stays at or below 1000000009 and its product
      // with 1440 fits into long long.
      if (number > 100000000)
        return {};
      number = number * 10 + (c - '0');
      haveDigits = true;
      continue;
    }
    if (c == '.') {  // fractions of seconds
      // The digits are skipped without touching number, so 10.9S counts as 10 seconds.
      while (i + 1 < AText.size() && AText[i + 1] >= '0' && AText[i + 1] <= '9')
        ++i;
      continue;
    }
    if (c == 'T') {
      // The letter M means months before the T and minutes after it. Months and years have no
      // fixed length in minutes, so they make the result empty.
      inTime = true;
      continue;
    }
    if (!haveDigits)
      return {};
    if (c == 'D' && !inTime)
      total += number * 1440;
    else if (c == 'H' && inTime)
      total += number * 60;
    else if (c == 'M' && inTime)
      total += number;
    else if (c == 'S' && inTime)
      total += number / 60;
    else
      return {};
    number = 0;
    haveDigits = false;
  }
  return std::to_string(total);
}

// Takes descriptions and dates from the core part, counts and application data from the app part
// and the number of sheets from the workbook. Each part is optional and read on its own, so one
// damaged part does not cost the values of the others.
void ReadOoxml(const TZipReader& AZip, TSummary& ASummary)
{
  if (TDocPtr core = LoadPart(AZip, "docProps/core.xml")) {
    Walk(xmlDocGetRootElement(core.get()), 0, [&](const xmlNode* n) {
      std::string text = TextOf(n);
      if (Is(n, NsDc, "title"))
        ASummary.Add("title", "string", text);
      else if (Is(n, NsDc, "subject"))
        ASummary.Add("subject", "string", text);
      else if (Is(n, NsDc, "creator"))
        ASummary.Add("primary_author", "string", text);
      else if (Is(n, NsCoreProps, "keywords"))
        ASummary.Add("keywords", "string", text);
      else if (Is(n, NsDc, "description"))
        ASummary.Add("comment", "string", text);
      else if (Is(n, NsCoreProps, "lastModifiedBy"))
        ASummary.Add("last_saved_by", "string", text);
      else if (Is(n, NsCoreProps, "revision"))
        ASummary.Add("revision_number", "string", text);
      else if (Is(n, NsCoreProps, "category"))
        ASummary.Add("category", "string", text);
      else if (Is(n, NsDc, "language"))
        ASummary.Add("Language", "string", text);
      else if (Is(n, NsDcTerms, "created"))
        ASummary.Add("creation_date", "date", NormalizeIsoDate(text));
      else if (Is(n, NsDcTerms, "modified"))
        ASummary.Add("last_save_date", "date", NormalizeIsoDate(text));
      else if (Is(n, NsCoreProps, "lastPrinted"))
        ASummary.Add("last_print_date", "date", NormalizeIsoDate(text));
    });
  }
  if (TDocPtr app = LoadPart(AZip, "docProps/app.xml")) {
    // Maps extended properties to summary keys and value types. FUserDefined sends a value through
    // AddUserDefined instead of Add, so a further property needs only a new row.
    static const struct {
      const char* FElement;
      const char* FKey;
      const char* FType;
      bool FUserDefined;
    } map[] = {
      {"Pages", "page_count", "integer", false},
      {"Words", "word_count", "integer", false},
      {"Characters", "character_count", "integer", false},
      {"CharactersWithSpaces", "count_chars_with_spaces", "integer", false},
      {"Lines", "count_lines", "integer", false},
      {"Paragraphs", "count_paras", "integer", false},
      {"Slides", "count_slides", "integer", false},
      {"HiddenSlides", "countslideshidden", "integer", false},
      {"Notes", "count_notes", "integer", false},
      {"MMClips", "count_mm_clips", "integer", false},
      {"Company", "company", "string", false},
      {"Manager", "manager", "string", false},
      {"TotalTime", "edit_minutes", "integer", false},
      {"Template", "doc_template", "string", false},
      {"AppVersion", "app_version", "string", false},
      {"Application", "application_name", "string", true},
    };
    Walk(xmlDocGetRootElement(app.get()), 0, [&](const xmlNode* n) {
      for (const auto& m : map)
        if (Is(n, NsExtProps, m.FElement)) {
          if (m.FUserDefined)
            ASummary.AddUserDefined(m.FKey, m.FType, TextOf(n));
          else
            ASummary.Add(m.FKey, m.FType, TextOf(n));
        }
    });
  }
  if (TDocPtr book = LoadPart(AZip, "xl/workbook.xml")) {
    long sheets = 0;
    Walk(xmlDocGetRootElement(book.get()), 0, [&](const xmlNode* n) {
      if (Is(n, NsSheetMain, "sheet"))
        ++sheets;
    });
    // A count of 0 is left out rather than reported, since it can also mean that the elements have
    // a namespace other than the one expected.
    if (sheets > 0)
      ASummary.AddUserDefined("sheet_count", "integer", std::to_string(sheets));
  }
}

void ReadOdf(const TZipReader& AZip, TSummary& ASummary)
{
  std::string kind = GetOfficeDocumentKind(AZip);
  // For ODF the kind is the text of the mimetype entry. Searching for the word also catches
  // spreadsheet templates, whose type merely adds a suffix.
  bool spreadsheet = kind.find("spreadsheet") != std::string::npos;
  TDocPtr meta = LoadPart(AZip, "meta.xml");
  if (!meta)
    return;
  // ODF stores one element per keyword, so they are gathered during the walk and added once after
  // it. The keywords red and blue become "red, blue".
  std::string keywords;
  Walk(xmlDocGetRootElement(meta.get()), 0, [&](const xmlNode* n) {
    // In ODF dc:creator names whoever last changed the document and meta:initial-creator the
    // author. In the OOXML reader dc:creator is the author, so the two mappings must not be
    // merged.
    std::string text = TextOf(n);
    if (Is(n, NsDc, "title"))
      ASummary.Add("title", "string", text);
    else if (Is(n, NsDc, "subject"))
      ASummary.Add("subject", "string", text);
    else if (Is(n, NsDc, "description"))
      ASummary.Add("comment", "string", text);
    else if (Is(n, NsOdfMeta, "keyword")) {
      // Cleaned before the test for emptiness, so that a blank keyword leaves no stray comma.
      std::string k = CleanText(text);
      if (!k.empty() && keywords.size() < TSummary::MaxContentBytes)
        keywords += (keywords.empty() ? "" : ", ") + k;
    } else if (Is(n, NsOdfMeta, "initial-creator"))
      ASummary.Add("primary_author", "string", text);
    else if (Is(n, NsDc, "creator"))
      ASummary.Add("last_saved_by", "string", text);
    else if (Is(n, NsOdfMeta, "creation-date"))
      ASummary.Add("creation_date", "date", NormalizeIsoDate(text));
    else if (Is(n, NsDc, "date"))
      ASummary.Add("last_save_date", "date", NormalizeIsoDate(text));
    else if (Is(n, NsOdfMeta, "print-date"))
      ASummary.Add("last_print_date", "date", NormalizeIsoDate(text));
    else if (Is(n, NsOdfMeta, "editing-cycles"))
      ASummary.Add("revision_number", "string", text);
    else if (Is(n, NsOdfMeta, "editing-duration"))
      ASummary.Add("edit_minutes", "integer", DurationMinutes(text));
    else if (Is(n, NsDc, "language"))
      ASummary.Add("Language", "string", text);
    else if (Is(n, NsOdfMeta, "generator"))
      ASummary.AddUserDefined("application_name", "string", text);
    else if (Is(n, NsOdfMeta, "document-statistic")) {
      ASummary.Add("page_count", "integer", AttrOf(n, NsOdfMeta, "page-count"));
      ASummary.Add("word_count", "integer", AttrOf(n, NsOdfMeta, "word-count"));
      ASummary.Add("character_count", "integer", AttrOf(n, NsOdfMeta, "character-count"));
      ASummary.Add("count_paras", "integer", AttrOf(n, NsOdfMeta, "paragraph-count"));
      // The same attribute has two meanings: in a spreadsheet the tables are its sheets, in other
      // documents they are tables within the text.
      std::string tables = AttrOf(n, NsOdfMeta, "table-count");
      if (spreadsheet)
        ASummary.AddUserDefined("sheet_count", "integer", tables);
      else
        ASummary.Add("Tables", "integer", tables);
    }
  });
  ASummary.Add("keywords", "string", keywords);
  if (spreadsheet && !ASummary.Has("sheet_count")) {
    // Older writers leave the statistic out: count the sheets themselves.
    if (TDocPtr content = LoadPart(AZip, "content.xml")) {
      long sheets = 0;
      Walk(xmlDocGetRootElement(content.get()), 0, [&](const xmlNode* n) {
        // Only tables directly below the spreadsheet element are sheets; the parent test leaves
        // out tables nested elsewhere, such as inside a cell.
        if (Is(n, NsOdfTable, "table") && n->parent && n->parent->name &&
            std::strcmp(reinterpret_cast<const char*>(n->parent->name), "spreadsheet") == 0)
          ++sheets;
      });
      if (sheets > 0)
        ASummary.AddUserDefined("sheet_count", "integer", std::to_string(sheets));
    }
  }
}

} // namespace

// Returns an xmlDoc that the caller must release with xmlFreeDoc, or null when the text is too
// long or cannot be parsed. CDATA sections arrive as ordinary text nodes.
void* ParseXmlSafely(const std::string& AXml)
{
  // No XML_PARSE_NOENT (entities stay unexpanded), no DTD loading, no network.
  static const bool init = [] {
    // Runs once, on the first call; C++ makes other threads wait until a static local is
    // initialized.
    xmlInitParser();
    return true;
  }();
  (void)init;
  // xmlReadMemory takes the length as an int, so a larger size would not survive the cast below.
  if (AXml.size() > static_cast<size_t>(INT32_MAX))
    return nullptr;
  return xmlReadMemory(AXml.data(), static_cast<int>(AXml.size()), "part.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
}

// The OOXML marker is tested first and wins if an archive has both. ODF needs a content or meta
// part as well, because a mimetype entry also occurs in other ZIP formats such as EPUB.
TOfficePackage GetOfficePackage(const TZipReader& AZip)
{
  if (AZip.Find("[Content_Types].xml"))
    return TOfficePackage::Ooxml;
  if (AZip.Find("mimetype") && (AZip.Find("content.xml") || AZip.Find("meta.xml")))
    return TOfficePackage::Odf;
  return TOfficePackage::None;
}

// The result has two forms: the cleaned MIME type for ODF, or "word", "xl" or "ppt" for OOXML. It
// is empty when the package is neither or its main part is not at the usual path.
std::string GetOfficeDocumentKind(const TZipReader& AZip)
{
  switch (GetOfficePackage(AZip)) {
  case TOfficePackage::Odf: {
    std::string type;
    if (!AZip.ExtractByName("mimetype", type, 256))
      return {};
    return CleanText(type, 256);
  }
  case TOfficePackage::Ooxml:
    if (AZip.Find("word/document.xml"))
      return "word";
    if (AZip.Find("xl/workbook.xml"))
      return "xl";
    if (AZip.Find("ppt/presentation.xml"))
      return "ppt";
    return {};
  default:
    return {};
  }
}

// Judges the package by its main part alone, for example xl/workbook.xml for a workbook; damage in
// other parts is not noticed. The limit handed to Verify is 1 << 30 bytes, which is 1 GiB.
bool IsOfficePackageIntact(const TZipReader& AZip)
{
  constexpr uint64_t MaxVerifiedBytes = 1ull << 30;
  const TZipEntry* entry = nullptr;
  switch (GetOfficePackage(AZip)) {
  case TOfficePackage::Odf:
    entry = AZip.Find("content.xml");
    break;
  case TOfficePackage::Ooxml: {
    std::string kind = GetOfficeDocumentKind(AZip);
    const char* part = kind == "word" ? "word/document.xml"
                       : kind == "xl" ? "xl/workbook.xml"
                       : kind == "ppt" ? "ppt/presentation.xml"
                                       : nullptr;
    if (part)
      entry = AZip.Find(part);
    break;
  }
  default:
    break;
  }
  // entry is still null when there is no known package or no main part, so it is tested before it
  // is dereferenced.
  return entry && AZip.Verify(*entry, MaxVerifiedBytes);
}

// An archive that is no office package leaves ASummary unchanged, so callers need not test the
// kind first.
void ReadOfficeSummary(const TZipReader& AZip, TSummary& ASummary)
{
  switch (GetOfficePackage(AZip)) {
  case TOfficePackage::Ooxml: ReadOoxml(AZip, ASummary); break;
  case TOfficePackage::Odf: ReadOdf(AZip, ASummary); break;
  default: break;
  }
}

} // namespace trevalo::tools
