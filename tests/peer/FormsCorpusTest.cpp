// The forms of the real-world corpus: the values the engine reads agree with
// qpdf's, and values the engine sets are the ones qpdf (and the engine,
// loading the file again) read after a save; the saved file is still sound.
// One pass over the corpus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/engine/TZembra.h"
#include "peer/CorpusSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunChecker;

struct TQpdfValue {
  std::string Value;  // qpdf's text: "u:" + text, "/" + name, or empty
  bool Text = false;
};

// Full name to value of the fields qpdf lists (the first widget of each).
std::map<std::string, TQpdfValue> QpdfValues(const std::string& AFile, const std::string& AOut) {
  std::map<std::string, TQpdfValue> R;
  if (RunChecker({"qpdf", "--json", "--json-key=acroform", AFile}, AOut) != 0) return R;
  const QJsonObject Root = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(AOut))).object();
  for (const QJsonValue& V : Root["acroform"].toObject()["fields"].toArray()) {
    const QJsonObject F = V.toObject();
    const std::string Name = F["fullname"].toString().toStdString();
    if (R.count(Name) || !F["value"].isString()) continue;
    R[Name] = {F["value"].toString().toStdString(), F["istext"].toBool()};
  }
  return R;
}

// The engine's reading of qpdf's value text; false when there is nothing
// to compare (no value, or a kind qpdf writes differently).
bool Expected(const TQpdfValue& AValue, std::string& AOut) {
  const std::string& V = AValue.Value;
  if (V.rfind("u:", 0) == 0) {
    AOut = V.substr(2);
    return true;
  }
  if (V.size() > 1 && V[0] == '/') {
    AOut = V.substr(1);
    return AOut.find('#') == std::string::npos;
  }
  return false;
}

TEST(FormsCorpusTest, ValuesAgreeWithQpdfBeforeAndAfterASave) {
  const auto Rows = peer::ReadQpdfManifest();
  if (Rows.empty()) GTEST_SKIP() << "corpus not found at " << peer::QpdfCorpusDir();
  const fs::path Tmp = fs::temp_directory_path() / ("zembra-forms-corpus-" + std::to_string(::getpid()));
  fs::create_directories(Tmp);
  const std::string Json = (Tmp / "qpdf.json").string();
  const std::string Saved = (Tmp / "saved.pdf").string();
  int32_t Forms = 0, Compared = 0, Set = 0;
  for (const peer::TManifestRow& Row : Rows) {
    const std::string In = (peer::QpdfCorpusDir() / Row.File).string();
    if (!Row.Password.empty() || Row.Check == "errors" || Row.Revision != "-") continue;
    if (ReadFile(In).find("/AcroForm") == std::string::npos) continue;
    SCOPED_TRACE(Row.File);
    TZembra E;
    if (E.LoadFromFile(UTF8ToWide(In), u"") != 1 || E.FormFieldCount() == 0) continue;
    const auto Before = QpdfValues(In, Json);
    if (Before.empty()) continue;
    ++Forms;
    // Reading: every field qpdf names the same way reads the same value.
    std::map<std::string, int32_t> Index;
    for (int32_t I = E.FormFieldCount(); I >= 1; --I) Index[WideToUTF8(E.GetFormFieldTitle(I))] = I;
    for (const auto& [Name, Value] : Before) {
      std::string Want;
      if (!Index.count(Name) || !Expected(Value, Want)) continue;
      EXPECT_EQ(WideToUTF8(E.GetFormFieldValue(Index[Name])), Want) << Name;
      ++Compared;
    }
    // Setting: each text field gets a new value, which survives a save.
    std::map<std::string, std::string> Written;
    for (const auto& [Name, Value] : Before) {
      if (!Value.Text || !Index.count(Name) || E.GetFormFieldType(Index[Name]) != 1) continue;
      const std::string New = "Zembra " + std::to_string(Written.size()) + " \xc3\xa9t\xc3\xa9";
      ASSERT_EQ(E.SetFormFieldValue(Index[Name], UTF8ToWide(New)), 1) << Name;
      Written[Name] = New;
    }
    if (Written.empty()) continue;
    ASSERT_EQ(E.SaveToFile(UTF8ToWide(Saved)), 1);
    const int CheckRc = RunChecker({"qpdf", "--check", Saved});
    if (Row.Check == "clean") {
      EXPECT_EQ(CheckRc, 0) << "qpdf --check";
    } else {
      EXPECT_TRUE(CheckRc == 0 || CheckRc == 3) << "qpdf --check " << CheckRc;
    }
    const auto After = QpdfValues(Saved, Json);
    TZembra Reloaded;
    ASSERT_EQ(Reloaded.LoadFromFile(UTF8ToWide(Saved), u""), 1);
    for (const auto& [Name, New] : Written) {
      ASSERT_TRUE(After.count(Name)) << Name;
      EXPECT_EQ(After.at(Name).Value, "u:" + New) << Name;
      EXPECT_EQ(WideToUTF8(Reloaded.GetFormFieldValueByTitle(UTF8ToWide(Name))), New) << Name;
      ++Set;
    }
    // Fields the engine did not touch keep qpdf's reading.
    for (const auto& [Name, Value] : Before)
      if (!Written.count(Name) && After.count(Name)) EXPECT_EQ(After.at(Name).Value, Value.Value) << Name;
  }
  std::error_code Ec;
  fs::remove_all(Tmp, Ec);
  EXPECT_GT(Forms, 10);
  EXPECT_GT(Compared, 50);
  EXPECT_GT(Set, 20);
  std::cout << Forms << " forms, " << Compared << " values compared, " << Set << " set\n";
}

}  // namespace
}  // namespace zembra
