/*
 * Checks the three option sets of TdmCommonData (image, PDF and HTML), each a table with one
 * record. A set becomes a text file of "key value" lines for the tools and a copy in table stream
 * form that is loaded at the next start. Posting or resetting a set writes both files, while
 * loading reads the copies and falls back to the defaults where a copy is missing or unusable.
 * Each fixture test works in its own temporary folder and records the image formats reported
 * through OnImageOutputFormat.
 */
#include "app/core/OptionSets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace trevalo;

namespace {

// The option files the tools get from the built-in defaults, line by line.
const char* const GoldenImage[] = {
    "dbfittopage NoScaling",
    "outputid FI_PNG",
    "dbshowgridlines true",
    "dbshowheadings true",
    "defaultprintfontface Arial",
    "defaultprintfontheight 20",
    "defaultprintfonttype 0",
    "defaultmargintop 1440",
    "defaultmarginbottom 1440",
    "defaultmarginleft 1440",
    "defaultmarginright 1440",
    "defaultinputcharset utf8",
    "fallbackformat FI_TEXT",
    "fiflags SCCUT_FI_EXTENDEDTEST",
    "timezone 0",
    "showhiddenssdata no",
    "jpegcompression enabled",
    "lzwcompression enabled",
    "emailheader standard",
    "gifinterlace yes",
    "imagecropping nocropping",
    "graphicheightlimit 0",
    "graphicoutputdpi 0",
    "graphicsizelimit 0",
    "graphicsizemethod smooth",
    "quickthumbnail false",
    "graphicheight 0",
    "graphicwidth 0",
    "graphicwidthlimit 0",
    "tiffcolorspace 24BitRGB",
    "tiffcompression Packbits",
    "tiffbyteorder LittleEndian",
    "tiffmultipage true",
    "onestriptiff false",
    "tifffillorder fillorder1",
    "jpegquality 100",
    "exportstartpage 0",
    "exportendtpage 0",
    "ssdirection AcrossandDown",
    "ssshowgridlines true",
    "ssshowheadings true",
    "maxssdbpageheight 0",
    "maxssdbpagewidth 0",
    "preferoitrendering false",
    "unmappablechar 0x002A",
    "usedocpagesettings true",
    "whattoexport all",
    "mapbuffersize 8192",
    "tempbuffersize 2148",
    "parsexmpmetadata no",
    "handlenewfileinfo no",
    "numberofstatcallbacks 0",
    "redirecttempfile no",
    "documentmemorymode largest",
    "reordermethod off",
    "showhiddensscells yes",
    "pdffilterreorderbidi no",
    "readbuffersize 2",
};
// Line order is part of the comparison and follows the order of the set's fields, so this list
// begins with outputid where the image list begins with dbfittopage.
const char* const GoldenPDF[] = {
    "outputid FI_PDF",
    "dbfittopage NoScaling",
    "dbshowgridlines true",
    "dbshowheadings true",
    "defaultprintfontface Arial",
    "defaultprintfontheight 20",
    "defaultprintfonttype 0",
    "defaultmargintop 1440",
    "defaultmarginbottom 1440",
    "defaultmarginleft 1440",
    "defaultmarginright 1440",
    "defaultinputcharset utf8",
    "fallbackformat FI_TEXT",
    "fiflags SCCUT_FI_EXTENDEDTEST",
    "timezone 0",
    "showhiddenssdata no",
    "jpegcompression enabled",
    "lzwcompression enabled",
    "emailheader standard",
    "graphicoutputdpi 0",
    "jpegquality 100",
    "exportstartpage 0",
    "exportendtpage 0",
    "ssdirection AcrossandDown",
    "ssshowgridlines true",
    "ssshowheadings true",
    "maxssdbpageheight 0",
    "maxssdbpagewidth 0",
    "unmappablechar 0x002A",
    "usedocpagesettings true",
    "whattoexport all",
    "mapbuffersize 8192",
    "tempbuffersize 2148",
    "parsexmpmetadata no",
    "handlenewfileinfo no",
    "numberofstatcallbacks 0",
    "redirecttempfile no",
    "documentmemorymode largest",
    "reordermethod off",
    "showhiddensscells yes",
    "pdffilterreorderbidi no",
    "readbuffersize 2",
    "dolinearization false",
    "enablewatermark false",
    "compress true",
    "embedfonts true",
};
// An empty option still has a line: charbyteorder has no default, and its key is written with the
// space after it.
const char* const GoldenHTML[] = {
    "outputid FI_HTML",
    "showssdbrowcolheadings yes",
    "ssdbborderoptions creatingifmissing",
    "defaultprintfontface Arial",
    "defaultprintfontheight 20",
    "defaultprintfonttype 0",
    "defaultinputcharset utf8",
    "fallbackformat FI_TEXT",
    "fiflags SCCUT_FI_EXTENDEDTEST",
    "timezone 0",
    "showhiddenssdata no",
    "jpegcompression enabled",
    "lzwcompression enabled",
    "emailheader all",
    "graphicwidthlimit 0",
    "jpegquality 100",
    "exportstartpage 0",
    "exportendtpage 0",
    "unmappablechar 0x002A",
    "usedocpagesettings true",
    "mapbuffersize 8192",
    "tempbuffersize 2148",
    "parsexmpmetadata no",
    "handlenewfileinfo no",
    "numberofstatcallbacks 0",
    "redirecttempfile no",
    "documentmemorymode largest",
    "reordermethod off",
    "showhiddentext yes",
    "pdffilterreorderbidi no",
    "readbuffersize 2",
    "charbyteorder ",
    "collapsewhitespace no",
    "strictdtd no",
    "wellformed no",
    "fallbackfont Arial",
    "flavor html40",
    "suppressfontsize no",
    "suppressfontcolor no",
    "suppressfontface no",
    "genbulletsandnums no",
    "gridadvance down",
    "gridcols 0",
    "gridrows 0",
    "gridwrap true",
    "javascripttabs no",
    "nosourceformatting no",
    "pagesize 0",
    "preventgraphicoverlap no",
    "simplestylenames no",
    "graphictype jpeg",
    "red -1",
    "green -1",
    "blue -1",
    "graphicoutputdpi 0",
    "cmcallbackcharset unicode",
    "showchangetracking yes",
};

// N is deduced from the array, so the lists need no separate count. The last line gets its line
// end too, so a file without a final line break would not match.
template <size_t N>
QByteArray Crlf(const char* const (&ALines)[N])
{
    QByteArray text;
    for (const char* line : ALines)
        text.append(line).append("\r\n");
    return text;
}

// A file that cannot be opened gives a marker instead of empty bytes, so a missing file cannot
// pass for an empty one and shows up plainly in a failure.
QByteArray ReadAll(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QStringList FieldNames(const TMemTable& ATable)
{
    QStringList names;
    for (int i = 0; i < ATable.FieldCount(); ++i)
        names << ATable.Fields(i).FieldName();
    return names;
}

class OptionSetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FData.FCommonCMDFilesPath = FDir.path() + "/";
        // Keeps the reported formats in order, which lets tests check both that a report came and
        // that none did.
        FData.OnImageOutputFormat = [this](const QString& AValue) { FFormats << AValue; };
    }
    QString Path(const QString& ARelative) const { return FDir.path() + "/" + ARelative; }
    // Builds the lines anew from the table's present values, including those of an edit not yet
    // posted. The space after the key matters: without it "graphicheight" would also match
    // "graphicheightlimit".
    QString Line(TMemTable& ATable, const QString& AKey)
    {
        for (const QString& line : TdmCommonData::OptionFileLines(ATable))
            if (line.startsWith(AKey + " "))
                return line;
        return "<none>";
    }

    // Declared first and so destroyed last, which keeps the folder in place until FData is gone.
    QTemporaryDir FDir;
    TdmCommonData FData;
    QStringList FFormats;
};

}  // namespace

TEST_F(OptionSetsTest, DefaultOptionFilesAreExact)
{
    // Each reset puts the defaults into its table and writes that set's two files. No other call
    // in this test creates them.
    FData.DoResetImageOptions();
    FData.DoResetPDFOptions();
    FData.DoResetHTMLOptions();
    EXPECT_EQ(ReadAll(Path("pdfexp/imgexp.cfg")), Crlf(GoldenImage));
    EXPECT_EQ(ReadAll(Path("pdfexp/pdfexp.cfg")), Crlf(GoldenPDF));
    EXPECT_EQ(ReadAll(Path("pdfexp/htmexp.cfg")), Crlf(GoldenHTML));
    // The copies hold the sets in the table stream format, as the snapshots do.
    EXPECT_EQ(ReadAll(Path("pdfexp/imgexp.bfg")), FData.DefaultSnapshot(TOptionSet::Image));
    EXPECT_EQ(ReadAll(Path("pdfexp/pdfexp.bfg")), FData.DefaultSnapshot(TOptionSet::PDF));
    EXPECT_EQ(ReadAll(Path("pdfexp/htmexp.bfg")), FData.DefaultSnapshot(TOptionSet::HTML));
    // Three sets with an option file and a copy each make 6.
    EXPECT_EQ(QDir(Path("pdfexp")).entryList(QDir::Files).size(), 6);  // no temporaries left
    // Three resets ran but one format was reported, so the PDF and HTML sets do not use the
    // callback.
    EXPECT_EQ(FFormats, QStringList{"FI_PNG"});
}

TEST_F(OptionSetsTest, FieldsWidthsTypesAndLabels)
{
    // The image and PDF sets each have five fields more than their default files have lines (63
    // against 58, 51 against 46), and HTML has one more, template. The difference is options that
    // are not written by default.
    EXPECT_EQ(FData.QmImageOptions.FieldCount(), 63);
    EXPECT_EQ(FData.QmPDFOptions.FieldCount(), 51);
    EXPECT_EQ(FData.QmHTMLOptions.FieldCount(), 58);
    EXPECT_EQ(FieldNames(FData.QmPDFOptions).mid(0, 3), (QStringList{"outputid", "dbfittopage", "dbshowgridlines"}));
    EXPECT_EQ(FieldNames(FData.QmHTMLOptions).last(), "showchangetracking");
    EXPECT_EQ(FieldNames(FData.QmImageOptions).last(), "readbuffersize");

    // The same key can have another label in another set, so every case names its set. Size is the
    // width for texts and the value's byte count for the other types, which gives 4 for Integer
    // and 2 for Smallint and Boolean. In these cases Tag is nonzero just for keys that do not get
    // a plain line of their own in the default files.
    struct TCase {
        TOptionSet Set;
        const char* Key;
        TMemFieldType Type;
        int Size;
        const char* Label;
        int Tag;
    } cases[] = {
        {TOptionSet::Image, "dbfittopage", TMemFieldType::String, 18, "DB Scale Page", 0},
        {TOptionSet::PDF, "dbfittopage", TMemFieldType::String, 18, "Scale Page", 0},
        {TOptionSet::HTML, "outputid", TMemFieldType::String, 18, "HTML Output Format", 0},
        {TOptionSet::Image, "defaultmargintop", TMemFieldType::Integer, 4, "Default Margin - Top", 0},
        {TOptionSet::Image, "exportendtpage", TMemFieldType::Smallint, 2, "End Page", 0},
        {TOptionSet::Image, "contrainproportions", TMemFieldType::Boolean, 2, "Constrain Proportions", 1},
        {TOptionSet::Image, "ssfittopage", TMemFieldType::String, 18, "Scale Page", 2},
        {TOptionSet::PDF, "ssscalexwide", TMemFieldType::Smallint, 2, "Scale Width", 1},
        {TOptionSet::HTML, "template", TMemFieldType::String, 255, "Template", 4},
        {TOptionSet::Image, "numberofstatcallbacks", TMemFieldType::Smallint, 2, "Number of Stat Callbacks", 0},
        {TOptionSet::PDF, "numberofstatcallbacks", TMemFieldType::Smallint, 2,
         "numberofstatcallbacksNumber of Stat Callbacks", 0},
        {TOptionSet::HTML, "showchangetracking", TMemFieldType::String, 8, "Word Processor - Show Change Tracking", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        // FindField gives null for a missing key, so the assertion can report it under the traced
        // key instead of an exception ending the test.
        const TMemField* field = FData.Table(c.Set).FindField(c.Key);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->DataType(), c.Type);
        EXPECT_EQ(field->Size(), c.Size);
        EXPECT_EQ(field->GetDisplayLabel(), c.Label);
        EXPECT_EQ(field->Tag, c.Tag);
    }
    EXPECT_EQ(FData.QmImageOptions.RecordCount(), 1);
    // These defaults exist in the record even though the default file has no line for them.
    EXPECT_TRUE(FData.QmImageOptions.FieldByName("contrainproportions").AsBoolean());
    EXPECT_TRUE(FData.QmHTMLOptions.FieldByName("charbyteorder").IsNull());
    EXPECT_EQ(FData.QmImageOptions.FieldByName("ssscalepercent").AsInteger(), 100);
}

TEST_F(OptionSetsTest, WriterRules)
{
    TMemTable& html = FData.QmHTMLOptions;
    TMemTable& image = FData.QmImageOptions;
    EXPECT_EQ(Line(html, "charbyteorder"), "charbyteorder ");
    // Template is empty like charbyteorder above but gets no line at all, because its line depends
    // on a file that exists.
    EXPECT_EQ(Line(html, "template"), "<none>");

    const QString existing = Path("tmpl.htm");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    // Existence is enough; the content does not matter for the rule.
    QFile(existing).open(QIODevice::WriteOnly);
    struct TCase {
        QString Value;
        QString Expected;
    } templates[] = {
        {Path("absent.htm"), "<none>"},
        {"   ", "<none>"},
        {FDir.path(), "<none>"},  // a folder is not a file
        {existing, "template " + existing},
    };
    for (const TCase& c : templates) {
        // The value is tested inside an open edit and then cancelled. Posting would write the
        // files and leave the value behind for the next case.
        html.Edit();
        html.FieldByName("template").SetAsString(c.Value);
        EXPECT_EQ(Line(html, "template"), c.Expected) << c.Value.toStdString();
        html.Cancel();
    }

    image.Edit();
    // Written in lower case here, while the list of choices has "ScaletoPercent", so the writer
    // compares it without regard to case.
    image.FieldByName("ssfittopage").SetAsString("scaletopercent");
    image.FieldByName("ssscalepercent").SetAsInteger(75);
    const QStringList lines = TdmCommonData::OptionFileLines(image);
    // The lines were already taken as a list of their own, so cancelling the edit does not change
    // them.
    image.Cancel();
    // The percent line takes the place of ssfittopage in the field order. The tools get
    // "ssscalepercent 75" there and never see the ssfittopage key.
    const int at = lines.indexOf("ssscalepercent 75");
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.at(at - 1), "preferoitrendering false");  // where ssfittopage stands
    EXPECT_EQ(lines.at(at + 1), "unmappablechar 0x002A");
    // The prefix is "ssscalex" and not "ssscale", because the wanted ssscalepercent line would
    // match the shorter one.
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("ssfittopage") || line.startsWith("ssscalex") || line.startsWith("contrain"))
            << line.toStdString();
}

TEST_F(OptionSetsTest, LongValueCutInFileAndCopy)
{
    TMemTable& pdf = FData.QmPDFOptions;
    pdf.Edit();
    // Six characters longer than the field's width of 24. The value is cut when it is set, so both
    // files get the short form.
    pdf.FieldByName("fiflags").SetAsString(QString(30, 'F'));
    pdf.Post();  // the after-post handler writes both files
    // The line ends on both sides make this match the whole line; 24 letters alone would also be
    // found inside the uncut 30.
    EXPECT_TRUE(ReadAll(Path("pdfexp/pdfexp.cfg")).contains("\r\nfiflags " + QByteArray(24, 'F') + "\r\n"));

    // A second object with the same folder can know the value only from the copy on disk.
    TdmCommonData other;
    other.FCommonCMDFilesPath = FData.FCommonCMDFilesPath;
    // The returned list has one text for each set that could not be loaded, so an empty list means
    // success.
    EXPECT_TRUE(other.DoLoadConfigurationFiles().isEmpty());
    EXPECT_EQ(other.QmPDFOptions.FieldByName("fiflags").AsString(), QString(24, 'F'));
}

TEST_F(OptionSetsTest, ConstrainProportions)
{
    TMemTable& image = FData.QmImageOptions;
    TMemField& height = image.FieldByName("graphicheight");
    TMemField& width = image.FieldByName("graphicwidth");
    TMemField& constrain = image.FieldByName("contrainproportions");

    image.Edit();
    // Each size copies itself to the other while proportions are constrained, in both directions:
    // 800 goes from height to width, then 600 from width to height. The copying must not set off
    // the opposite copy again, and FModifyingSize has to be false again once it is done.
    height.SetAsInteger(800);
    EXPECT_EQ(width.AsInteger(), 800);
    width.SetAsInteger(600);
    EXPECT_EQ(height.AsInteger(), 600);
    image.Post();
    const QByteArray file = ReadAll(Path("pdfexp/imgexp.cfg"));
    // The height was set only through the width, and it must still be in the written file.
    EXPECT_TRUE(file.contains("\r\ngraphicheight 600\r\n"));
    EXPECT_TRUE(file.contains("\r\ngraphicwidth 600\r\n"));

    image.Edit();
    // With the rule off the two sizes are independent, so the height of 300 leaves the width at
    // 600.
    constrain.SetAsBoolean(false);
    height.SetAsInteger(300);
    EXPECT_EQ(width.AsInteger(), 600);
    constrain.SetAsBoolean(true);  // switching on takes the height
    EXPECT_EQ(width.AsInteger(), 300);
    EXPECT_FALSE(FData.FModifyingSize);
    image.Post();
}

TEST_F(OptionSetsTest, LoadingCopies)
{
    // First start: no copies; they are written from the defaults, the option files are not.
    EXPECT_TRUE(FData.DoLoadConfigurationFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(Path("pdfexp/imgexp.bfg")));
    EXPECT_TRUE(QFile::exists(Path("pdfexp/htmexp.bfg")));
    EXPECT_FALSE(QFile::exists(Path("pdfexp/imgexp.cfg")));
    // Falling back to the defaults reports no format. A format loaded from a copy is reported, as
    // the FI_JPEG check below shows.
    EXPECT_TRUE(FFormats.isEmpty());

    // A copy from a build whose set differs: an extra stored field is left out,
    // a field the copy lacks stays empty and is written as "key ".
    TMemTable old;
    // The stored table is built with two fields only, so nearly all the set's options are missing
    // from this copy.
    old.AddField("outputid", TMemFieldType::String, 18);
    old.AddField("retiredoption", TMemFieldType::String, 8);
    old.Open();
    old.Append();
    old.FieldByName("outputid").SetAsString("FI_JPEG");
    old.FieldByName("retiredoption").SetAsString("x");
    old.Post();
    ASSERT_TRUE(old.SaveToFile(Path("pdfexp/imgexp.bfg")));

    EXPECT_TRUE(FData.DoLoadConfigurationFiles().isEmpty());
    EXPECT_EQ(FFormats, QStringList{"FI_JPEG"});
    TMemTable& image = FData.QmImageOptions;
    // The loaded record replaces the default one. A set must have exactly one record, as its
    // fields are read from the current one.
    EXPECT_EQ(image.RecordCount(), 1);
    EXPECT_EQ(image.FieldByName("outputid").AsString(), "FI_JPEG");
    // The missing option does not fall back to its default of 100; the record comes from the copy
    // as a whole.
    EXPECT_EQ(Line(image, "jpegquality"), "jpegquality ");

    // A damaged copy leaves the set at its defaults and says why.
    QFile damaged(Path("pdfexp/pdfexp.bfg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The stream ends inside its only descriptor. Six bytes follow the count, and a descriptor
    // needs eight even before its name, so the load has to fail.
    damaged.write(QByteArray("Ver") + QByteArray(8, '\0') + QByteArray("\x01\x00\x00\x00\x08\x00\x01\x00\x00\x01", 10));
    damaged.close();
    // A copy cut inside its only record has no record left: defaults as well.
    const QByteArray html = FData.DefaultSnapshot(TOptionSet::HTML);
    QFile cut(Path("pdfexp/htmexp.bfg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Three bytes are missing from the end of the record. The header is intact, so the table load
    // itself succeeds with no records, and the set has to notice that it is empty.
    cut.write(html.left(html.size() - 3));
    cut.close();
    FData.QmPDFOptions.Edit();
    FData.QmPDFOptions.FieldByName("compress").SetAsString("false");
    FData.QmPDFOptions.Cancel();

    const QStringList errors = FData.DoLoadConfigurationFiles();
    // One text for the PDF set and one for the HTML set. A bad copy does not stop the others from
    // loading, and the image copy adds no error.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains("The data is incorrect"));
    // The set is refilled and not left empty, so callers can go on reading its fields.
    EXPECT_EQ(FData.QmPDFOptions.RecordCount(), 1);
    EXPECT_EQ(FData.QmPDFOptions.FieldByName("outputid").AsString(), "FI_PDF");
    EXPECT_EQ(FData.QmHTMLOptions.RecordCount(), 1);
    EXPECT_EQ(FData.QmHTMLOptions.FieldByName("flavor").AsString(), "html40");
}

TEST_F(OptionSetsTest, ResetRestoresDefaultsAndWritesFiles)
{
    TMemTable& html = FData.QmHTMLOptions;
    html.Edit();
    // One option that has a default and one that has none are changed, since a reset has to
    // restore the first and empty the second.
    html.FieldByName("flavor").SetAsString("generic");
    html.FieldByName("charbyteorder").SetAsString("big");
    // Posting alone writes the option file; no separate save call is needed.
    html.Post();
    EXPECT_TRUE(ReadAll(Path("pdfexp/htmexp.cfg")).contains("flavor generic\r\n"));

    FData.DoResetHTMLOptions();
    EXPECT_EQ(html.RecordCount(), 1);
    EXPECT_EQ(html.FieldByName("flavor").AsString(), "html40");
    EXPECT_TRUE(html.FieldByName("charbyteorder").IsNull());
    EXPECT_EQ(ReadAll(Path("pdfexp/htmexp.cfg")), Crlf(GoldenHTML));

    // The defaults survive the loading of other values.
    FData.QmImageOptions.Edit();
    FData.QmImageOptions.FieldByName("outputid").SetAsString("FI_GIF");
    FData.QmImageOptions.Post();
    // Posting the image set reports its format, and the reset below reports the default again, so
    // a listener stays in step with the set.
    EXPECT_EQ(FFormats.last(), "FI_GIF");
    FData.DoResetImageOptions();
    EXPECT_EQ(FFormats.last(), "FI_PNG");
    EXPECT_EQ(ReadAll(Path("pdfexp/imgexp.cfg")), Crlf(GoldenImage));
}

TEST_F(OptionSetsTest, FailedWriteKeepsTheOldFile)
{
    FData.DoResetPDFOptions();
    const QByteArray before = ReadAll(Path("pdfexp/pdfexp.cfg"));
    // A folder standing where the copy goes makes the second write fail.
    ASSERT_TRUE(QFile::remove(Path("pdfexp/pdfexp.bfg")));
    // The copy was removed first because a folder cannot be created where a file of that name
    // stands.
    ASSERT_TRUE(QDir().mkpath(Path("pdfexp/pdfexp.bfg")));
    QDir().mkpath(Path("blocked"));
    // A plain file is put where the path below needs a folder, so the folder for the option file
    // cannot be created and the call throws.
    QFile(Path("blocked/file")).open(QIODevice::WriteOnly);
    EXPECT_THROW(FData.DoGenerateConfigurationFile(Path("blocked/file/pdfexp.cfg"), FData.QmPDFOptions),
                 EOptionFileError);
    // The option file's own path is usable here; only its copy is blocked. The call must still
    // fail as a whole and leave the existing option file as it was.
    EXPECT_THROW(FData.DoGenerateConfigurationFile(Path("pdfexp/pdfexp.cfg"), FData.QmPDFOptions), EOptionFileError);
    EXPECT_EQ(ReadAll(Path("pdfexp/pdfexp.cfg")), before);
    // Only files are listed, so the blocking folder does not show, and a temporary left by the
    // failed write would.
    EXPECT_EQ(QDir(Path("pdfexp")).entryList(QDir::Files), QStringList{"pdfexp.cfg"});
}

TEST(OptionSetsRepository, ValueLists)
{
    const TEditorRepositoryItem* margins = TdmCommonData::FindEditor("EditorRepositoryDefaultMargins");
    ASSERT_NE(margins, nullptr);
    // An assertion and not an expectation, because index 8 is read right below.
    ASSERT_EQ(margins->Choices.size(), 12u);
    EXPECT_EQ(margins->Choices[8].Value, "3240");
    EXPECT_EQ(margins->Choices[8].Text, "2.5 Inches");
    const TEditorRepositoryItem* ssScale = TdmCommonData::FindEditor("EditorRepositorySS_ScaleFit");
    ASSERT_NE(ssScale, nullptr);
    // The last choice is the one that makes the writer put out the percent line instead of
    // ssfittopage.
    EXPECT_EQ(ssScale->Choices.back().Value, "ScaletoPercent");
    const TEditorRepositoryItem* limit = TdmCommonData::FindEditor("EditorRepositorImageSizeLimit");
    ASSERT_NE(limit, nullptr);
    // A Spin item is limited by a number range, so its upper bound is checked and not a list of
    // choices.
    EXPECT_EQ(limit->Kind, TEditorRepositoryItem::Spin);
    EXPECT_EQ(limit->MaxValue, 9600);
    EXPECT_EQ(TdmCommonData::EditorRepository().size(), 23u);
    // The help path is the given folder, with its closing slash, followed by a fixed relative
    // name.
    EXPECT_EQ(TdmCommonData::HelpFileName("/opt/trevalo/"), "/opt/trevalo/Help/kvx.chm");
}

// An option the tools act on must reach them: it is a field of its set and
// written to the set's option file (the proportions rule acts in the form).
TEST_F(OptionSetsTest, HonouredOptionsReachTheTools)
{
    for (TOptionSet set : {TOptionSet::Image, TOptionSet::PDF, TOptionSet::HTML}) {
        const QStringList lines = TdmCommonData::OptionFileLines(FData.Table(set));
        // Without this an empty list would skip the loop below and the test would pass without
        // checking anything.
        ASSERT_FALSE(TdmCommonData::HonouredOptions(set).isEmpty());
        for (const QString& key : TdmCommonData::HonouredOptions(set)) {
            SCOPED_TRACE(key.toStdString());
            ASSERT_NE(FData.Table(set).FindField(key), nullptr);
            if (key == "contrainproportions")
                continue;
            // The space in the pattern keeps longer keys with the same beginning out, and a size
            // of 1 rules out both a missing line and a doubled one.
            EXPECT_EQ(lines.filter(QRegularExpression("^" + key + " ")).size(), 1);
        }
        EXPECT_TRUE(TdmCommonData::IsOptionHonoured(set, "outputid"));
        // Being written is not the same as being honoured: the image and PDF files contain this
        // margin line. The HTML set has no such field, and the question must still be answered
        // with false.
        EXPECT_FALSE(TdmCommonData::IsOptionHonoured(set, "defaultmargintop"));
    }
}
