/*
 * Keeps the export options of the image, PDF and HTML sets as three tables of one record each,
 * built from one table of keys, types, defaults and labels plus a key list for each set. The
 * constructor fills the tables with defaults, takes a snapshot of them and only then attaches the
 * event hooks. From then on a post to a table rewrites two files: a text file of "key value" lines
 * and a .bfg copy holding the table itself. Loading reads just the .bfg copies and falls back to
 * the snapshot when one cannot be used. The rest is fixed data for the option editors, the help
 * file name and the web menu entries.
 */
#include "app/core/OptionSets.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace trevalo {

namespace {

// One option as the sets share it. The columns of Default and Label are picked with SetIndex, so
// the order image, PDF, HTML must agree with the numeric values of TOptionSet. A null default does
// not mean that a set lacks the option: charbyteorder has an HTML label and no default, and simply
// starts unset. Which set has which option is decided by the key lists below, not by this row.
struct TOptionDef {
    const char* Key;
    TMemFieldType Type;
    int Width;
    const char* Default[3];  // image, PDF, HTML; nullptr: empty
    const char* Label[3];
};

// Key, type, width, defaults (image, PDF, HTML; nullptr: empty), labels (same order).
const TOptionDef OptionDefs[] = {
    {"dbfittopage", TMemFieldType::String, 18, {"NoScaling", "NoScaling", nullptr}, {"DB Scale Page", "Scale Page", nullptr}},
    {"outputid", TMemFieldType::String, 18, {"FI_PNG", "FI_PDF", "FI_HTML"}, {"Export Image Format", "PDF Output Format", "HTML Output Format"}},
    {"dbshowgridlines", TMemFieldType::String, 20, {"true", "true", nullptr}, {"DB Show Grid Lines", "Show Grid Lines", nullptr}},
    {"dbshowheadings", TMemFieldType::String, 18, {"true", "true", nullptr}, {"DB Show Headings", "Show Headings", nullptr}},
    {"defaultprintfontface", TMemFieldType::String, 32, {"Arial", "Arial", "Arial"}, {"Default Print Font Face", "Default Print Font Face", "Default Print Font Face"}},
    {"defaultprintfontheight", TMemFieldType::String, 2, {"20", "20", "20"}, {"Default Print Font Height", "Default Print Font Height", "Default Print Font Height"}},
    {"defaultprintfonttype", TMemFieldType::String, 2, {"0", "0", "0"}, {"Default Print Font Type", "Default Print Font Type", "Default Print Font Type"}},
    {"defaultmargintop", TMemFieldType::Integer, 0, {"1440", "1440", nullptr}, {"Default Margin - Top", "Default Margin - Top", nullptr}},
    {"defaultmarginbottom", TMemFieldType::Integer, 0, {"1440", "1440", nullptr}, {"Default Margin - Bottom", "Default Margin - Bottom", nullptr}},
    {"defaultmarginleft", TMemFieldType::Integer, 0, {"1440", "1440", nullptr}, {"Default Margin - Left", "Default Margin - Left", nullptr}},
    {"defaultmarginright", TMemFieldType::Integer, 0, {"1440", "1440", nullptr}, {"Default Margin - Right", "Default Margin - Right", nullptr}},
    {"defaultinputcharset", TMemFieldType::String, 18, {"utf8", "utf8", "utf8"}, {"Default Input Charset", "Default Input Charset", "Default Input Charset"}},
    {"fallbackformat", TMemFieldType::String, 8, {"FI_TEXT", "FI_TEXT", "FI_TEXT"}, {"Text Fallback Format", "Text Fallback Format", "Text Fallback Format"}},
    {"fiflags", TMemFieldType::String, 24, {"SCCUT_FI_EXTENDEDTEST", "SCCUT_FI_EXTENDEDTEST", "SCCUT_FI_EXTENDEDTEST"}, {"FI Flags", "FI Flags", "FI Flags"}},
    {"timezone", TMemFieldType::Integer, 0, {"0", "0", "0"}, {"Time Zone", "Time Zone", "Time Zone"}},
    {"showhiddenssdata", TMemFieldType::String, 6, {"no", "no", "no"}, {"Show Hidden Data", "Show Hidden Data", "Show Hidden Data"}},
    {"jpegcompression", TMemFieldType::String, 12, {"enabled", "enabled", "enabled"}, {"JPEG Compression", "JPEG Compression", "JPEG Compression"}},
    {"lzwcompression", TMemFieldType::String, 12, {"enabled", "enabled", "enabled"}, {"LZW Compression", "LZW Compression", "LZW Compression"}},
    {"emailheader", TMemFieldType::String, 12, {"standard", "standard", "all"}, {"Display E-Mail Headers", "Display E-Mail Headers", "Display E-Mail Headers"}},
    {"gifinterlace", TMemFieldType::String, 12, {"yes", nullptr, nullptr}, {"GIF Interlace", nullptr, nullptr}},
    {"imagecropping", TMemFieldType::String, 14, {"nocropping", nullptr, nullptr}, {"Image Cropping", nullptr, nullptr}},
    {"graphicheightlimit", TMemFieldType::Integer, 0, {"0", nullptr, nullptr}, {"Graphic Height Limit", nullptr, nullptr}},
    {"graphicoutputdpi", TMemFieldType::Integer, 0, {"0", "0", "0"}, {"Graphic Output DPI", "Graphic Output DPI", "Graphic Output DPI"}},
    {"graphicsizelimit", TMemFieldType::Integer, 0, {"0", nullptr, nullptr}, {"Graphic Size Limit", nullptr, nullptr}},
    {"graphicsizemethod", TMemFieldType::String, 12, {"smooth", nullptr, nullptr}, {"Graphic Size Method", nullptr, nullptr}},
    {"quickthumbnail", TMemFieldType::String, 8, {"false", nullptr, nullptr}, {"Quick Thumbnail", nullptr, nullptr}},
    {"graphicheight", TMemFieldType::Integer, 0, {"0", nullptr, nullptr}, {"Graphic Height", nullptr, nullptr}},
    {"graphicwidth", TMemFieldType::Integer, 0, {"0", nullptr, nullptr}, {"Graphic Width", nullptr, nullptr}},
    {"graphicwidthlimit", TMemFieldType::Integer, 0, {"0", nullptr, "0"}, {"Graphic Width Limit", nullptr, "Graphic Width Limit"}},
    {"tiffcolorspace", TMemFieldType::String, 18, {"24BitRGB", nullptr, nullptr}, {"TIFF Color-Space", nullptr, nullptr}},
    {"tiffcompression", TMemFieldType::String, 18, {"Packbits", nullptr, nullptr}, {"TIFF Compression", nullptr, nullptr}},
    {"tiffbyteorder", TMemFieldType::String, 18, {"LittleEndian", nullptr, nullptr}, {"TIFF Byte Order", nullptr, nullptr}},
    {"tiffmultipage", TMemFieldType::String, 8, {"true", nullptr, nullptr}, {"TIFF Multipage", nullptr, nullptr}},
    {"onestriptiff", TMemFieldType::String, 8, {"false", nullptr, nullptr}, {"One Strip TIFF", nullptr, nullptr}},
    {"tifffillorder", TMemFieldType::String, 18, {"fillorder1", nullptr, nullptr}, {"TIFF Fill Order", nullptr, nullptr}},
    {"jpegquality", TMemFieldType::Integer, 0, {"100", "100", "100"}, {"JPEG Quality", "JPEG Quality", "JPEG Quality"}},
    {"exportstartpage", TMemFieldType::Smallint, 0, {"0", "0", "0"}, {"Start Page", "Start Page", "Start Page"}},
    {"exportendtpage", TMemFieldType::Smallint, 0, {"0", "0", "0"}, {"End Page", "End Page", "End Page"}},
    {"ssdirection", TMemFieldType::String, 18, {"AcrossandDown", "AcrossandDown", nullptr}, {"Print Direction", "Print Direction", nullptr}},
    {"ssshowgridlines", TMemFieldType::String, 8, {"true", "true", nullptr}, {"Show Grid Lines", "Show Grid Lines", nullptr}},
    {"ssshowheadings", TMemFieldType::String, 8, {"true", "true", nullptr}, {"Show Column Headers", "Show Column Headers", nullptr}},
    {"maxssdbpageheight", TMemFieldType::Smallint, 0, {"0", "0", nullptr}, {"SS / DB - Max Page Height", "SS / DB - Max Page Height", nullptr}},
    {"maxssdbpagewidth", TMemFieldType::Smallint, 0, {"0", "0", nullptr}, {"SS / DB - Max Page Width", "SS / DB - Max Page Width", nullptr}},
    {"preferoitrendering", TMemFieldType::String, 8, {"false", nullptr, nullptr}, {"Internal Engine Rendering", nullptr, nullptr}},
    {"ssfittopage", TMemFieldType::String, 18, {"NoScaling", "NoScaling", nullptr}, {"Scale Page", "Scale Page", nullptr}},
    {"ssscalepercent", TMemFieldType::Smallint, 0, {"100", "100", nullptr}, {"Scale Percentage", "Scale Percentage", nullptr}},
    {"ssscalexhigh", TMemFieldType::Smallint, 0, {"1", "1", nullptr}, {"Scale Height", "Scale Height", nullptr}},
    {"ssscalexwide", TMemFieldType::Smallint, 0, {"1", "1", nullptr}, {"Scale Width", "Scale Width", nullptr}},
    {"unmappablechar", TMemFieldType::String, 8, {"0x002A", "0x002A", "0x002A"}, {"Unmappable Character", "Unmappable Character", "Unmappable Character"}},
    {"usedocpagesettings", TMemFieldType::String, 8, {"true", "true", "true"}, {"Use Document Page Settings", "Use Document Page Settings", "Use Document Page Settings"}},
    {"whattoexport", TMemFieldType::String, 8, {"all", "all", nullptr}, {"What to Export", "What to Export", nullptr}},
    {"mapbuffersize", TMemFieldType::Smallint, 0, {"8192", "8192", "8192"}, {"Map Buffer Size", "Map Buffer Size", "Map Buffer Size"}},
    {"tempbuffersize", TMemFieldType::Smallint, 0, {"2148", "2148", "2148"}, {"Temp Buffer Size", "Temp Buffer Size", "Temp Buffer Size"}},
    {"parsexmpmetadata", TMemFieldType::String, 8, {"no", "no", "no"}, {"Parse XMP Metadata", "Parse XMP Metadata", "Parse XMP Metadata"}},
    {"handlenewfileinfo", TMemFieldType::String, 8, {"no", "no", "no"}, {"Handle New File Information", "Handle New File Information", "Handle New File Information"}},
    {"numberofstatcallbacks", TMemFieldType::Smallint, 0, {"0", "0", "0"}, {"Number of Stat Callbacks", "numberofstatcallbacksNumber of Stat Callbacks", "numberofstatcallbacksNumber of Stat Callbacks"}},
    {"redirecttempfile", TMemFieldType::String, 8, {"no", "no", "no"}, {"Redirect Temp File", "Redirect Temp File", "Redirect Temp File"}},
    {"documentmemorymode", TMemFieldType::String, 18, {"largest", "largest", "largest"}, {"Document Memory Mode", "Document Memory Mode", "Document Memory Mode"}},
    {"reordermethod", TMemFieldType::String, 18, {"off", "off", "off"}, {"Reorder Method", "Reorder Method", "Reorder Method"}},
    {"showhiddensscells", TMemFieldType::String, 8, {"yes", "yes", nullptr}, {"Show Hidden Cells", "Show Hidden Cells", nullptr}},
    {"pdffilterreorderbidi", TMemFieldType::String, 8, {"no", "no", "no"}, {"PDF Filter Order BIDI", "PDF Filter Order BIDI", "PDF Filter Order BIDI"}},
    {"contrainproportions", TMemFieldType::Boolean, 0, {"true", "true", nullptr}, {"Constrain Proportions", "Constrain Proportions", nullptr}},
    {"readbuffersize", TMemFieldType::Smallint, 0, {"2", "2", "2"}, {"Read Buffer Size", "Read Buffer Size", "Read Buffer Size"}},
    {"dolinearization", TMemFieldType::String, 18, {nullptr, "false", nullptr}, {nullptr, "Do Linearization", nullptr}},
    {"enablewatermark", TMemFieldType::String, 8, {nullptr, "false", nullptr}, {nullptr, "Enable Watermark", nullptr}},
    {"compress", TMemFieldType::String, 8, {nullptr, "true", nullptr}, {nullptr, "Compress", nullptr}},
    {"embedfonts", TMemFieldType::String, 8, {nullptr, "true", nullptr}, {nullptr, "Embed Fonts", nullptr}},
    {"showssdbrowcolheadings", TMemFieldType::String, 20, {nullptr, nullptr, "yes"}, {nullptr, nullptr, "Show Grid Columns"}},
    {"ssdbborderoptions", TMemFieldType::String, 18, {nullptr, nullptr, "creatingifmissing"}, {nullptr, nullptr, "Show Borders"}},
    {"showhiddentext", TMemFieldType::String, 8, {nullptr, nullptr, "yes"}, {nullptr, nullptr, "Show Hidden Text"}},
    {"charbyteorder", TMemFieldType::String, 18, {nullptr, nullptr, nullptr}, {nullptr, nullptr, "Char Byte Order"}},
    {"collapsewhitespace", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Collapse White Space"}},
    {"strictdtd", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Strict DTD"}},
    {"wellformed", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Well Formed"}},
    {"fallbackfont", TMemFieldType::String, 18, {nullptr, nullptr, "Arial"}, {nullptr, nullptr, "Fallback Font"}},
    {"flavor", TMemFieldType::String, 24, {nullptr, nullptr, "html40"}, {nullptr, nullptr, "HTML Flavor"}},
    {"suppressfontsize", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Suppress Font Size"}},
    {"suppressfontcolor", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Suppress Font Color"}},
    {"suppressfontface", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Suppress Font Face"}},
    {"genbulletsandnums", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Generate Bullets and Numbers"}},
    {"gridadvance", TMemFieldType::String, 18, {nullptr, nullptr, "down"}, {nullptr, nullptr, "Grid Advance Direction"}},
    {"gridcols", TMemFieldType::Integer, 0, {nullptr, nullptr, "0"}, {nullptr, nullptr, "Total Grid Columns"}},
    {"gridrows", TMemFieldType::Integer, 0, {nullptr, nullptr, "0"}, {nullptr, nullptr, "Total Grid Rows"}},
    {"gridwrap", TMemFieldType::String, 8, {nullptr, nullptr, "true"}, {nullptr, nullptr, "Wrap Grid"}},
    {"javascripttabs", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Java Script Tabs"}},
    {"nosourceformatting", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "No Source Formatting"}},
    {"pagesize", TMemFieldType::Integer, 0, {nullptr, nullptr, "0"}, {nullptr, nullptr, "Max Number of Characters"}},
    {"preventgraphicoverlap", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Prevent Graphic Overlap"}},
    {"simplestylenames", TMemFieldType::String, 8, {nullptr, nullptr, "no"}, {nullptr, nullptr, "Simple Style Names"}},
    {"template", TMemFieldType::String, 255, {nullptr, nullptr, nullptr}, {nullptr, nullptr, "Template"}},
    {"graphictype", TMemFieldType::String, 18, {nullptr, nullptr, "jpeg"}, {nullptr, nullptr, "Graphic Output Format"}},
    {"red", TMemFieldType::String, 8, {nullptr, nullptr, "-1"}, {nullptr, nullptr, "Transparency Color - Red"}},
    {"green", TMemFieldType::String, 8, {nullptr, nullptr, "-1"}, {nullptr, nullptr, "Transparency Color - Green"}},
    {"blue", TMemFieldType::String, 8, {nullptr, nullptr, "-1"}, {nullptr, nullptr, "Transparency Color - Blue"}},
    {"cmcallbackcharset", TMemFieldType::String, 24, {nullptr, nullptr, "unicode"}, {nullptr, nullptr, "CM Callback Charset"}},
    {"showchangetracking", TMemFieldType::String, 8, {nullptr, nullptr, "yes"}, {nullptr, nullptr, "Word Processor - Show Change Tracking"}},
};
// The fields of the image set, in the order CreateSet adds them, which is also the order of the
// lines in the text file. Each key needs a row in OptionDefs with an image label, because
// CreateSet uses the row that FindDef returns without testing it for null.
const char* const ImageFieldOrder[] = {
    "dbfittopage", "outputid", "dbshowgridlines", "dbshowheadings", "defaultprintfontface", "defaultprintfontheight",
    "defaultprintfonttype", "defaultmargintop", "defaultmarginbottom", "defaultmarginleft", "defaultmarginright", "defaultinputcharset",
    "fallbackformat", "fiflags", "timezone", "showhiddenssdata", "jpegcompression", "lzwcompression",
    "emailheader", "gifinterlace", "imagecropping", "graphicheightlimit", "graphicoutputdpi", "graphicsizelimit",
    "graphicsizemethod", "quickthumbnail", "graphicheight", "graphicwidth", "graphicwidthlimit", "tiffcolorspace",
    "tiffcompression", "tiffbyteorder", "tiffmultipage", "onestriptiff", "tifffillorder", "jpegquality",
    "exportstartpage", "exportendtpage", "ssdirection", "ssshowgridlines", "ssshowheadings", "maxssdbpageheight",
    "maxssdbpagewidth", "preferoitrendering", "ssfittopage", "ssscalepercent", "ssscalexhigh", "ssscalexwide",
    "unmappablechar", "usedocpagesettings", "whattoexport", "mapbuffersize", "tempbuffersize", "parsexmpmetadata",
    "handlenewfileinfo", "numberofstatcallbacks", "redirecttempfile", "documentmemorymode", "reordermethod", "showhiddensscells",
    "pdffilterreorderbidi", "contrainproportions", "readbuffersize",
};
// The PDF set has an order of its own: outputid comes before dbfittopage here and after it in the
// image set. contrainproportions is a field here too, but there are no graphicwidth and
// graphicheight beside it, and the hooks that keep those two equal are attached to the image table
// alone.
const char* const PDFFieldOrder[] = {
    "outputid", "dbfittopage", "dbshowgridlines", "dbshowheadings", "defaultprintfontface", "defaultprintfontheight",
    "defaultprintfonttype", "defaultmargintop", "defaultmarginbottom", "defaultmarginleft", "defaultmarginright", "defaultinputcharset",
    "fallbackformat", "fiflags", "timezone", "showhiddenssdata", "jpegcompression", "lzwcompression",
    "emailheader", "graphicoutputdpi", "jpegquality", "exportstartpage", "exportendtpage", "ssdirection",
    "ssshowgridlines", "ssshowheadings", "maxssdbpageheight", "maxssdbpagewidth", "ssfittopage", "ssscalepercent",
    "ssscalexhigh", "ssscalexwide", "unmappablechar", "usedocpagesettings", "whattoexport", "mapbuffersize",
    "tempbuffersize", "parsexmpmetadata", "handlenewfileinfo", "numberofstatcallbacks", "redirecttempfile", "documentmemorymode",
    "reordermethod", "showhiddensscells", "pdffilterreorderbidi", "readbuffersize", "dolinearization", "enablewatermark",
    "compress", "contrainproportions", "embedfonts",
};
// The only set with template, the option that is written just when it names an existing file. It
// has none of the ssfittopage and ssscale keys, so no scale percentage line can come from this
// set.
const char* const HTMLFieldOrder[] = {
    "outputid", "showssdbrowcolheadings", "ssdbborderoptions", "defaultprintfontface", "defaultprintfontheight", "defaultprintfonttype",
    "defaultinputcharset", "fallbackformat", "fiflags", "timezone", "showhiddenssdata", "jpegcompression",
    "lzwcompression", "emailheader", "graphicwidthlimit", "jpegquality", "exportstartpage", "exportendtpage",
    "unmappablechar", "usedocpagesettings", "mapbuffersize", "tempbuffersize", "parsexmpmetadata", "handlenewfileinfo",
    "numberofstatcallbacks", "redirecttempfile", "documentmemorymode", "reordermethod", "showhiddentext", "pdffilterreorderbidi",
    "readbuffersize", "charbyteorder", "collapsewhitespace", "strictdtd", "wellformed", "fallbackfont",
    "flavor", "suppressfontsize", "suppressfontcolor", "suppressfontface", "genbulletsandnums", "gridadvance",
    "gridcols", "gridrows", "gridwrap", "javascripttabs", "nosourceformatting", "pagesize",
    "preventgraphicoverlap", "simplestylenames", "template", "graphictype", "red", "green",
    "blue", "graphicoutputdpi", "cmcallbackcharset", "showchangetracking",
};

// Finds the row of a key by a linear search with a case-sensitive comparison. The pointer leads
// into the constant table, so it stays valid for the whole run and must not be freed.
const TOptionDef* FindDef(const QString& AKey)
{
    // The first match wins; a second row with the same key would never be reached.
    for (const TOptionDef& def : OptionDefs)
        if (AKey == QLatin1String(def.Key))
            return &def;
    // An unknown key gives null. CreateSet and LoadDefaults rely on this not happening for the
    // keys of the order lists, so a key added there needs its row first.
    return nullptr;
}

// Turns a set into the column number of Default and Label. Reordering the enumerators without
// reordering the columns would give each set the defaults and labels of another.
int SetIndex(TOptionSet ASet) { return static_cast<int>(ASet); }

// Chooses the rule by which OptionFileLines later writes the field. CreateSet stores the result as
// the field's tag, so the decision is made once by key and the writer looks only at the tag.
int FieldTag(const QString& AKey)
{
    // These stay out of the text file as fields of their own. The value of ssscalepercent can
    // still reach it, through the line that ssfittopage produces.
    if (AKey == QLatin1String("ssscalepercent") || AKey == QLatin1String("ssscalexhigh") ||
        AKey == QLatin1String("ssscalexwide") || AKey == QLatin1String("contrainproportions"))
        return OptionTagNeverWritten;
    // This field never writes its own name and value; it decides whether the percentage line
    // appears.
    if (AKey == QLatin1String("ssfittopage"))
        return OptionTagScaleToPercent;
    // The value is a path, and a path to nothing must not get into the text file.
    if (AKey == QLatin1String("template"))
        return OptionTagExistingFile;
    // The usual case: one line for the field, whatever its value.
    return OptionTagWritten;
}

// Takes the array by reference so that the compiler deduces its length N. A key can be added to an
// order list without keeping a count anywhere; a plain pointer would not compile here.
template <size_t N>
QStringList Keys(const char* const (&AKeys)[N])
{
    QStringList keys;
    for (const char* key : AKeys)
        keys << QLatin1String(key);
    return keys;
}

// The switch has no default branch, so a compiler that warns about unhandled enumerators points
// here when a set is added.
QStringList FieldOrder(TOptionSet ASet)
{
    switch (ASet) {
    case TOptionSet::Image: return Keys(ImageFieldOrder);
    case TOptionSet::PDF: return Keys(PDFFieldOrder);
    case TOptionSet::HTML: return Keys(HTMLFieldOrder);
    }
    // Reached only by a value the switch does not list. CreateSet would then add no fields at all.
    return {};
}

// Replaces a file as a whole or not at all. QSaveFile writes to a temporary file and puts it in
// place of the target at commit, so a full disk or a crash halfway leaves the earlier file as it
// was. Failure is reported by throwing EOptionFileError with the file name and the system's
// reason.
void WriteFileAtomically(const QString& AFileName, const QByteArray& ABytes)
{
    const QFileInfo info(AFileName);
    // QSaveFile does not create folders, so the missing ones are made first. The result is not
    // tested here: if the folder is still missing, the open below fails and reports it.
    QDir().mkpath(info.absolutePath());
    QSaveFile file(AFileName);
    // The three steps run in this order and stop at the first failure. A write that takes fewer
    // bytes than asked counts as a failure, and without a successful commit QSaveFile discards its
    // temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size() || !file.commit())
        throw EOptionFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, file.errorString()));
}

// Builds an editor that offers a fixed list. The first string of each pair is the value and the
// second its text, as in "FI_PNG" and "PNG Image"; swapping them would put display text where an
// option value is expected.
TEditorRepositoryItem ListEditor(const char* AName, std::initializer_list<std::pair<const char*, const char*>> AChoices)
{
    TEditorRepositoryItem item;
    item.Name = QLatin1String(AName);
    item.Kind = TEditorRepositoryItem::List;
    for (const auto& [value, text] : AChoices)
        item.Choices.push_back({QString::fromUtf8(value), QString::fromUtf8(text)});
    return item;
}

}  // namespace

// These names are relative. ToolsFile puts the common folder in front of them, and CopyName
// derives the name of the .bfg copy from the result, so the three must differ in more than their
// extension or two sets would share one copy.
const QString TdmCommonData::ImageOptionsFile = QStringLiteral("pdfexp/imgexp.cfg");
const QString TdmCommonData::PDFOptionsFile = QStringLiteral("pdfexp/pdfexp.cfg");
const QString TdmCommonData::HTMLOptionsFile = QStringLiteral("pdfexp/htmexp.cfg");

// The order of the steps matters: the tables need their fields and defaults before the snapshot,
// and the snapshot must exist before anything can load or reset a set.
TdmCommonData::TdmCommonData()
{
    CreateSet(QmPDFOptions, TOptionSet::PDF);
    CreateSet(QmImageOptions, TOptionSet::Image);
    CreateSet(QmHTMLOptions, TOptionSet::HTML);
    FModifyingSize = false;
    // Taken while the tables still hold nothing but the built-in defaults. After
    // DoLoadConfigurationFiles they may hold the user's values, and a reset would then bring back
    // those instead.
    DoStoreDefaultOptions();

    // Attached only now, so that filling in the defaults above neither writes files nor runs the
    // size handlers. The hooks capture this, so they hold only while the object stays at its
    // address.
    QmImageOptions.AfterPost = [this](TMemTable& ADataSet) { QmImageOptionsAfterPost(ADataSet); };
    QmPDFOptions.AfterPost = [this](TMemTable& ADataSet) { QmPDFOptionsAfterPost(ADataSet); };
    QmHTMLOptions.AfterPost = [this](TMemTable& ADataSet) { QmHTMLOptionsAfterPost(ADataSet); };
    // Height and width each watch the other. The handlers look up their partner by name, so both
    // fields must exist in the image set.
    QmImageOptions.FieldByName("graphicheight").OnChange = [this](TMemField& F) { QmImageOptionsgraphicheightChange(F); };
    QmImageOptions.FieldByName("graphicwidth").OnChange = [this](TMemField& F) { QmImageOptionsgraphicwidthChange(F); };
    QmImageOptions.FieldByName("contrainproportions").OnValidate = [this](TMemField& F) {
        QmImageOptionscontrainproportionsValidate(F);
    };
}

// Gives an empty table its fields and then its one record. The same key can look different in each
// set: dbfittopage is a string of width 18 in both image and PDF, but is labelled "DB Scale Page"
// in the first and "Scale Page" in the second.
void TdmCommonData::CreateSet(TMemTable& ATable, TOptionSet ASet)
{
    const int set = SetIndex(ASet);
    for (const QString& key : FieldOrder(ASet)) {
        const TOptionDef* def = FindDef(key);
        // The field name is the key itself. LoadDefaults uses it to find the row again, and
        // OptionFileLines writes it as the first word of the line.
        ATable.AddField(key, def->Type, def->Width, QString::fromUtf8(def->Label[set]), FieldTag(key));
    }
    LoadDefaults(ATable, ASet);
}

// Fills the set's one record from the default column. The values are given as strings and the
// field turns them into its own type, so "1440" serves an integer margin and "true" a boolean.
void TdmCommonData::LoadDefaults(TMemTable& ATable, TOptionSet ASet)
{
    const int set = SetIndex(ASet);
    ATable.Close();
    ATable.Open();
    ATable.Append();
    for (int i = 0; i < ATable.FieldCount(); ++i) {
        TMemField& field = ATable.Fields(i);
        // The field name leads back to its row in OptionDefs, so this works only for tables whose
        // fields came from CreateSet.
        const char* value = FindDef(field.FieldName())->Default[set];
        // A null default leaves the field unset in the new record. In the HTML set this is the
        // case for charbyteorder and template.
        if (value)
            field.SetAsString(QString::fromUtf8(value));
    }
    // The hook is taken off while the record is posted, because loading defaults must not write
    // the configuration files. It is put back afterwards.
    const auto afterPost = std::move(ATable.AfterPost);
    // A std::function that has been moved from is valid but may hold anything, so it is emptied
    // explicitly before Post can look at it.
    ATable.AfterPost = nullptr;
    ATable.Post();
    ATable.AfterPost = afterPost;
    // Leaves the cursor on the record, where the field reads and edits that follow expect it.
    ATable.First();
}

// Hands out the table itself, not a copy, so a change made through the reference is a change to
// the set. A value outside the listed ones ends at the HTML table, which gives every path
// something to return.
TMemTable& TdmCommonData::Table(TOptionSet ASet)
{
    switch (ASet) {
    case TOptionSet::Image: return QmImageOptions;
    case TOptionSet::PDF: return QmPDFOptions;
    case TOptionSet::HTML: break;
    }
    return QmHTMLOptions;
}

// The name is relative to the common folder; ToolsFile makes the full one.
QString TdmCommonData::OptionFileName(TOptionSet ASet)
{
    switch (ASet) {
    case TOptionSet::Image: return ImageOptionsFile;
    case TOptionSet::PDF: return PDFOptionsFile;
    case TOptionSet::HTML: break;
    }
    return HTMLOptionsFile;
}

// Returns the bytes taken by DoStoreDefaultOptions. DoLoadConfigurationFiles uses them when a
// saved copy cannot be read.
const QByteArray& TdmCommonData::DefaultSnapshot(TOptionSet ASet) const
{
    switch (ASet) {
    case TOptionSet::Image: return FDefaultImage;
    case TOptionSet::PDF: return FDefaultPDF;
    case TOptionSet::HTML: break;
    }
    return FDefaultHTML;
}

// Joins the parts without adding a separator, so FCommonCMDFilesPath must end with one.
QString TdmCommonData::ToolsFile(TOptionSet ASet) const { return FCommonCMDFilesPath + OptionFileName(ASet); }

// Puts .bfg in place of the extension. For "pdfexp/imgexp.cfg" the last slash is at 6 and the last
// dot at 13, so the first 13 characters are kept and the result is "pdfexp/imgexp.bfg".
QString TdmCommonData::CopyName(const QString& AOptionFile)
{
    const qsizetype slash = AOptionFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = AOptionFile.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last slash belongs to the file name. In "a.b/imgexp" the dot is at 1
    // and the slash at 3, so nothing is cut and the result is "a.b/imgexp.bfg". With neither a dot
    // nor a slash both are -1 and the ending is appended as well.
    if (dot > slash)
        return AOptionFile.left(dot) + QStringLiteral(".bfg");
    return AOptionFile + QStringLiteral(".bfg");
}

// Makes whatever the tables hold at this moment the defaults that the reset methods return to.
// Calling it after the user's options were loaded would turn those into the defaults.
void TdmCommonData::DoStoreDefaultOptions()
{
    FDefaultImage.clear();
    FDefaultPDF.clear();
    FDefaultHTML.clear();
    FDefaultImage = QmImageOptions.SaveToBytes();
    FDefaultPDF = QmPDFOptions.SaveToBytes();
    FDefaultHTML = QmHTMLOptions.SaveToBytes();
}

// Builds the text file's lines in field order, one "key value" pair each, with the tag of each
// field deciding whether and how it appears. It only reads the table, and reads the current
// record.
QStringList TdmCommonData::OptionFileLines(TMemTable& AMemTable)
{
    QStringList lines;
    for (int i = 0; i < AMemTable.FieldCount(); ++i) {
        const TMemField& field = AMemTable.Fields(i);
        switch (field.Tag) {
        case OptionTagNeverWritten:
            break;
        case OptionTagScaleToPercent:
            // The percentage counts only in this scaling mode. With ssfittopage at
            // "ScaletoPercent" and ssscalepercent at 80 the line is "ssscalepercent 80"; with
            // "FittoPage" there is no line, and the chosen mode itself is not written in either
            // case.
            if (field.AsString().compare(QLatin1String("ScaletoPercent"), Qt::CaseInsensitive) == 0) {
                // A table without the percentage field gives the key with an empty value instead
                // of a null access.
                const TMemField* percent = AMemTable.FindField(QStringLiteral("ssscalepercent"));
                lines << QStringLiteral("ssscalepercent ") + (percent ? percent->AsString() : QString());
            }
            break;
        case OptionTagExistingFile: {
            const QString path = field.AsString();
            // Trimming serves only to recognise a blank entry; the path is written just as it was
            // entered. A folder does not count as a file, and a relative path is looked up from
            // the program's current folder.
            if (!path.trimmed().isEmpty() && QFileInfo(path).isFile())
                lines << field.FieldName() + QLatin1Char(' ') + path;
            break;
        }
        default:
            // An empty value still gives a line, made of the key and one blank, as for
            // charbyteorder while it is unset.
            lines << field.FieldName() + QLatin1Char(' ') + field.AsString();
            break;
        }
    }
    return lines;
}

// Writes the text file under the given name and, for the object's own tables, the .bfg copy beside
// it. Either write can throw EOptionFileError. The text goes first, so when it fails the copy
// keeps its earlier contents.
void TdmCommonData::DoGenerateConfigurationFile(const QString& AFileName, TMemTable& AMemTable)
{
    QByteArray text;
    for (const QString& line : OptionFileLines(AMemTable)) {
        text.append(line.toUtf8());
        // Lines end in CR and LF on every platform, the last one too.
        text.append("\r\n", 2);
    }
    WriteFileAtomically(AFileName, text);
    // The tables are compared by address, not by content. Another table passed in gets its text
    // file only, so it cannot overwrite the saved copy of a set.
    if (&AMemTable == &QmImageOptions || &AMemTable == &QmPDFOptions || &AMemTable == &QmHTMLOptions)
        WriteFileAtomically(CopyName(AFileName), AMemTable.SaveToBytes());
}

// Brings each set to its saved state and returns one message for each set that had trouble; an
// empty list means none had. Writing errors are caught here, so a bad file of one set does not
// keep the others from loading. The text files are neither read nor rewritten.
QStringList TdmCommonData::DoLoadConfigurationFiles()
{
    QStringList errors;
    for (TOptionSet set : {TOptionSet::Image, TOptionSet::PDF, TOptionSet::HTML}) {
        TMemTable& table = Table(set);
        const QString copy = CopyName(ToolsFile(set));
        if (QFileInfo(copy).isFile()) {
            QString error;
            // A file can be readable and still hold no record, which is as useless here as an
            // unreadable one. In that case no error text may have been set, and the general
            // message stands in for it.
            if (!table.LoadFromFile(copy, &error) || table.IsEmpty()) {
                // A set must keep its one record: what cannot be read gives the defaults.
                errors << QStringLiteral("%1: %2").arg(copy, error.isEmpty() ? TMemTable::DataIncorrectMessage : error);
                // Only the table goes back to the defaults. The file that could not be used stays
                // on disk until the set is next posted or reset.
                table.LoadFromBytes(DefaultSnapshot(set));
            }
            table.First();
            // Whoever shows the image format must learn the one that is now in the table, whether
            // it came from the file or from the defaults.
            if (set == TOptionSet::Image)
                UpdateImageFormat();
        } else {
            // There is no copy yet, as on a first start. The table keeps its present values and
            // they are saved, so that the next start finds a file to load.
            try {
                WriteFileAtomically(copy, table.SaveToBytes());
            } catch (const EOptionFileError& e) {
                errors << e.Message();
            }
        }
    }
    return errors;
}

// Puts the snapshot into the table and writes the files at once, without waiting for a post. If
// writing throws, the table already holds the defaults while the files may still hold the earlier
// values.
void TdmCommonData::DoRestoreDefaultOptions(const QString& AFileName, TMemTable& AMemTable, const QByteArray& ADefaults)
{
    AMemTable.Close();
    AMemTable.Open();
    AMemTable.LoadFromBytes(ADefaults);
    AMemTable.First();
    DoGenerateConfigurationFile(AFileName, AMemTable);
}

// The image set has a listener for its output format, so a reset must tell it as well; the other
// two sets need only their files.
void TdmCommonData::DoResetImageOptions()
{
    DoRestoreDefaultOptions(ToolsFile(TOptionSet::Image), QmImageOptions, FDefaultImage);
    UpdateImageFormat();
}

void TdmCommonData::DoResetPDFOptions()
{
    DoRestoreDefaultOptions(ToolsFile(TOptionSet::PDF), QmPDFOptions, FDefaultPDF);
}

void TdmCommonData::DoResetHTMLOptions()
{
    DoRestoreDefaultOptions(ToolsFile(TOptionSet::HTML), QmHTMLOptions, FDefaultHTML);
}

// Passes on the value of outputid, such as "FI_PNG", not its display text. The callback is
// optional, and nothing happens while none is set.
void TdmCommonData::UpdateImageFormat()
{
    if (OnImageOutputFormat)
        OnImageOutputFormat(QmImageOptions.FieldByName("outputid").AsString());
}

// Runs after a post to the image table, so the files follow each stored change. ADataSet is
// QmImageOptions itself, since the hook is attached to that table alone, and so the .bfg copy is
// written too. A write error leaves through here, before the listener is told.
void TdmCommonData::QmImageOptionsAfterPost(TMemTable& ADataSet)
{
    DoGenerateConfigurationFile(ToolsFile(TOptionSet::Image), ADataSet);
    UpdateImageFormat();
}

// Like the image hook, but with no format listener to tell.
void TdmCommonData::QmPDFOptionsAfterPost(TMemTable& ADataSet)
{
    DoGenerateConfigurationFile(ToolsFile(TOptionSet::PDF), ADataSet);
}

void TdmCommonData::QmHTMLOptionsAfterPost(TMemTable& ADataSet)
{
    DoGenerateConfigurationFile(ToolsFile(TOptionSet::HTML), ADataSet);
}

// While the proportions are constrained, width and height hold the same number; no ratio is kept.
// Setting the height to 600 sets the width to 600, and the width's own handler then finds both
// equal and stops. That comparison is what keeps the two handlers from calling each other without
// end.
void TdmCommonData::QmImageOptionsgraphicheightChange(TMemField& ASender)
{
    TMemTable& table = ASender.DataSet();
    TMemField& width = table.FieldByName("graphicwidth");
    if (!FModifyingSize && table.FieldByName("contrainproportions").AsBoolean() && width.Value() != ASender.Value())
        width.SetValue(ASender.Value());
}

// The same rule in the other direction: a width of 800 makes the height 800. Change both handlers
// together, or the result will depend on which field was edited.
void TdmCommonData::QmImageOptionsgraphicwidthChange(TMemField& ASender)
{
    TMemTable& table = ASender.DataSet();
    TMemField& height = table.FieldByName("graphicheight");
    if (!FModifyingSize && table.FieldByName("contrainproportions").AsBoolean() && height.Value() != ASender.Value())
        height.SetValue(ASender.Value());
}

// Makes the two sizes equal at the moment the constraint is switched on, with the height as the
// one that counts: a height of 600 and a width of 800 become 600 and 600.
void TdmCommonData::QmImageOptionscontrainproportionsValidate(TMemField& ASender)
{
    // Switching the constraint off leaves both sizes as they are.
    if (!ASender.AsBoolean())
        return;
    TMemTable& table = ASender.DataSet();
    // Keeps the two change handlers out while the width is set here, so this method alone decides
    // which size wins.
    FModifyingSize = true;
    try {
        TMemField& height = table.FieldByName("graphicheight");
        TMemField& width = table.FieldByName("graphicwidth");
        if (width.Value() != height.Value())
            width.SetValue(height.Value());
    } catch (...) {
        // The flag must be cleared on this path too; left set, it would silence both change
        // handlers for the rest of the object's life. The exception then goes on to the caller.
        FModifyingSize = false;
        throw;
    }
    FModifyingSize = false;
}

// Builds the list on the first call and keeps it until the program ends; C++ guarantees that this
// happens once even with several threads. References to the list and pointers from FindEditor
// therefore stay valid.
const std::vector<TEditorRepositoryItem>& TdmCommonData::EditorRepository()
{
    static const std::vector<TEditorRepositoryItem> items = [] {
        std::vector<TEditorRepositoryItem> list;
        list.push_back(ListEditor("EditorRepositoryTrueFalse", {{"true", "True"}, {"false", "False"}}));
        list.push_back(ListEditor("EditorRepositoryYesNo", {{"yes", "Yes"}, {"no", "No"}}));
        // Stores the same values as the true/false list above and differs only in the text shown.
        // An option that expects "yes" and "no" needs EditorRepositoryYesNo instead.
        list.push_back(ListEditor("EditorRepositoryTrueFalse_YN", {{"true", "Yes"}, {"false", "No"}}));
        list.push_back(ListEditor("EditorRepositoryEnabledDisabled", {{"enabled", "Enabled"}, {"disabled", "Disabled"}}));
        list.push_back(ListEditor("EditorRepositoryScaleFit", {{"NoScaling", "No Scaling"},
                                                               {"FittoPage", "Fit to Page"},
                                                               {"FittoWidth", "Fit to Width"},
                                                               {"FittoHeight", "Fit to Height"}}));
        // Adds "ScaletoPercent" to the choices of the list before it. OptionFileLines looks for
        // that very value, letter case aside, so the two spellings must stay alike.
        list.push_back(ListEditor("EditorRepositorySS_ScaleFit", {{"NoScaling", "No Scaling"},
                                                                  {"FittoPage", "Fit to Page"},
                                                                  {"FittoWidth", "Fit to Width"},
                                                                  {"FittoHeight", "Fit to Height"},
                                                                  {"ScaletoPercent", "Scale to Percent"}}));
        list.push_back(ListEditor("EditorRepositoryDefaultMargins", {{"360", ".25 Inches"},
                                                                     {"720", ".50 Inches"},
                                                                     {"1080", ".75 Inches"},
                                                                     {"1440", "1 Inch"},
                                                                     {"1800", "1.25 Inches"},
                                                                     {"2160", "1.50 Inches"},
                                                                     {"2520", "1.75 Inches"},
                                                                     {"2880", "2 Inches"},
                                                                     {"3240", "2.5 Inches"},
                                                                     {"3600", "3 Inches"},
                                                                     {"3960", "3.5 Inches"},
                                                                     {"4320", "4 Inches"}}));
        list.push_back(ListEditor("EditorRepositoryImageFormat", {{"FI_TIFF", "TIFF Image"},
                                                                  {"FI_PNG", "PNG Image"},
                                                                  {"FI_JPEG2000", "JPEG 2000 Image"},
                                                                  {"FI_JPEG", "JPEG Image"},
                                                                  {"FI_GIF", "GIF Image"},
                                                                  {"FI_BMP", "Bitmap Image"}}));
        list.push_back(ListEditor("EditorRepositoryImageCropping",
                                  {{"nocropping", "No Cropping"}, {"croptocontent", "Crop to Page Content"}}));
        list.push_back(ListEditor("EditorRepositoryImageSizeMethod", {{"quick", "Quick (Fastest)"},
                                                                      {"smooth", "Smooth (Anti-Alias)"},
                                                                      {"grayscale", "Grayscale"}}));
        list.push_back(ListEditor("EditorRepositoryTIFFColorSpace", {{"24BitRGB", "24 Bit - RGB"},
                                                                     {"BlackandWhite", "Black and White"},
                                                                     {"8BitPalette", "8 Bit - Palette"}}));
        list.push_back(ListEditor("EditorRepositoryTIFFCompression", {{"none", "None"},
                                                                      {"Packbits", "Packbits"},
                                                                      {"LZWCompression", "LZW Compression"},
                                                                      {"CCITT-1D", "CCITT - 1D"},
                                                                      {"CCITT-Group3Fax", "CCITT - Group 3 Fax"},
                                                                      {"CCITT-Group4Fax", "CCITT - Group 4 Fax"}}));
        list.push_back(ListEditor("EditorRepositoryPrintDirection",
                                  {{"AcrossandDown", "Across and Down"}, {"DownandAcross", "Down and Across"}}));
        // The values are strings, though graphicoutputdpi is an integer field. "0" is that
        // option's default in all three sets and is offered as keeping the source's resolution.
        list.push_back(ListEditor("EditorRepositoryImageOutputDPI",
                                  {{"0", "Keep Source DPI"}, {"96", "96"}, {"150", "150"}, {"200", "200"},
                                   {"300", "300"}, {"400", "400"}, {"500", "500"}, {"600", "600"}, {"700", "700"},
                                   {"800", "800"}, {"900", "900"}, {"1000", "1000"}, {"1200", "1200"}}));
        list.push_back(ListEditor("EditorRepositoryPDF_Format", {{"FI_PDF", "PDF"}, {"FI_PDFA", "PDF/A"}}));
        list.push_back(ListEditor("EditorRepositoryHTMLFormat",
                                  {{"FI_HTML", "Web Page (HTML)"}, {"FI_MHTML", "Single Page Web Page (MHTML)"}}));
        list.push_back(ListEditor("EditorRepositoryHTMLFlavor", {{"html40", "HTML 4.0"},
                                                                 {"html30", "HTML 3.0"},
                                                                 {"netscape40", "Netscape 4.0"},
                                                                 {"netscape30", "Netscape 3.0"},
                                                                 {"msie40", "Microsoft Internet Explorer 4.0"},
                                                                 {"msie30", "Microsoft Internet Explorer 3.0"},
                                                                 {"generic", "Generic"}}));
        list.push_back(ListEditor("EditorRepositoryHTMLGraphiOutput", {{"none", "No Images"},
                                                                       {"gif", "GIF Images"},
                                                                       {"jpeg", "JPEG Images"},
                                                                       {"png", "PNG Images"}}));
        list.push_back(ListEditor("EditorRepositoryHTMLBorderOptions",
                                  {{"creatingifmissing", "If Missing Create"}, {"usesource", "Use Source Properties"}}));
        // Both values are in use as defaults: "standard" for the image and PDF sets, "all" for
        // HTML.
        list.push_back(ListEditor("EditorRepositoryEmailHeader", {{"all", "All Headers"}, {"standard", "Standard Headers"}}));
        // The spin editors take a range instead of choices, so they are filled by hand and not
        // through ListEditor.
        TEditorRepositoryItem percent;
        percent.Name = QStringLiteral("EditorRepositoryPercent");
        percent.Kind = TEditorRepositoryItem::Spin;
        percent.MinValue = 0;
        percent.MaxValue = 100;
        percent.DisplayFormat = QStringLiteral("##0%");
        list.push_back(percent);
        // The name is matched letter by letter in FindEditor, so a caller must ask for it exactly
        // as it is spelled here.
        TEditorRepositoryItem sizeLimit;
        sizeLimit.Name = QStringLiteral("EditorRepositorImageSizeLimit");
        sizeLimit.Kind = TEditorRepositoryItem::Spin;
        sizeLimit.MinValue = 0;
        sizeLimit.MaxValue = 9600;
        sizeLimit.LargeIncrement = 100;
        sizeLimit.DisplayFormat = QStringLiteral("#,0");
        list.push_back(sizeLimit);
        // Needs neither choices nor a range; its kind says all there is.
        TEditorRepositoryItem check;
        check.Name = QStringLiteral("EditorRepositoryTrueFalseCkBox");
        check.Kind = TEditorRepositoryItem::CheckBox;
        list.push_back(check);
        return list;
    }();
    return items;
}

// Names the options that have an effect. It does not filter what is written: OptionFileLines goes
// by the tags alone, so options that are not listed here still reach the text file.
QStringList TdmCommonData::HonouredOptions(TOptionSet ASet)
{
    // What pdfexp, imgexp and htmexp read (tools/support/ToolsOfficeExport.h).
    switch (ASet) {
    case TOptionSet::Image:
        return {QStringLiteral("outputid"), QStringLiteral("exportstartpage"), QStringLiteral("exportendtpage"),
                QStringLiteral("graphicwidth"), QStringLiteral("graphicheight"), QStringLiteral("contrainproportions"),
                QStringLiteral("graphicoutputdpi"), QStringLiteral("jpegquality"), QStringLiteral("jpegcompression"),
                QStringLiteral("gifinterlace"), QStringLiteral("tiffmultipage"), QStringLiteral("tiffcompression"),
                QStringLiteral("tiffcolorspace"), QStringLiteral("tiffbyteorder"), QStringLiteral("onestriptiff")};
    case TOptionSet::PDF:
        return {QStringLiteral("outputid"), QStringLiteral("exportstartpage"), QStringLiteral("exportendtpage"),
                QStringLiteral("graphicoutputdpi"), QStringLiteral("jpegquality"), QStringLiteral("jpegcompression")};
    // Falls to the shared return below: for HTML only the output format counts.
    case TOptionSet::HTML:
        break;
    }
    return {QStringLiteral("outputid")};
}

// The key must match in letter case too. For example, tiffcompression is honoured for the image
// set but not for PDF, and gridcols is not honoured for HTML although it is a field there.
bool TdmCommonData::IsOptionHonoured(TOptionSet ASet, const QString& AKey)
{
    return HonouredOptions(ASet).contains(AKey);
}

// Returns a pointer into the shared list, which the caller must not free, or null when no editor
// has that name.
const TEditorRepositoryItem* TdmCommonData::FindEditor(const QString& AName)
{
    for (const TEditorRepositoryItem& item : EditorRepository())
        if (item.Name == AName)
            return &item;
    return nullptr;
}

// Adds no separator, so the folder must end with one: "/opt/app/" gives "/opt/app/Help/kvx.chm".
// Whether the file exists is not checked.
QString TdmCommonData::HelpFileName(const QString& AProgramFolder)
{
    return AProgramFolder + QStringLiteral("Help/kvx.chm");
}

// Built once on the first call, like the editors, and returned by reference. The ampersand in a
// text marks the letter of its keyboard shortcut, as Qt menus expect, so a literal one would have
// to be doubled.
const std::vector<TWebAction>& TdmCommonData::WebActions()
{
    static const std::vector<TWebAction> actions = {
        {QStringLiteral("actDownloads"), QStringLiteral("Trevalo &Downloads"), QStringLiteral("https://www.trevalo.example/downloads")},
        {QStringLiteral("actSupport"), QStringLiteral("Trevalo Support &Center"), QStringLiteral("https://www.trevalo.example/support")},
        {QStringLiteral("actTrevaloOnTheWeb"), QStringLiteral("Trevalo on the &Web"), QStringLiteral("https://www.trevalo.example/")},
        {QStringLiteral("actProducts"), QStringLiteral("Video Tutorials"), QStringLiteral("https://www.trevalo.example/videos")},
        {QStringLiteral("actClientCenter"), QStringLiteral("Trevalo Client C&enter"), QStringLiteral("https://www.trevalo.example/faq")},
        {QStringLiteral("actAbout"), QStringLiteral("&About"), QString()},
    };
    return actions;
}

}  // namespace trevalo
