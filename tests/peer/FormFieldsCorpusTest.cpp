// Every form with text fields in the pdfjs corpus: each text field set
// through the engine shows its new value on every widget (pdftotext finds it
// as often as the field has widgets, and the page renders differently with
// it), no other field changes, and the saved file passes qpdf --check when
// the input did. One pass over the corpus; files run in parallel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"
#include "peer/CorpusSupport.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;
using peer::ReadFile;
using peer::RunChecker;

size_t Occurrences(const std::string& AText, const std::string& AWord) {
  size_t N = 0;
  for (size_t At = AText.find(AWord); At != std::string::npos; At = AText.find(AWord, At + 1)) ++N;
  return N;
}

// What went wrong with one file; empty when nothing did or it was skipped.
std::string CheckFile(const fs::path& AIn, const fs::path& ADir, bool& AHadFields) {
  AHadFields = false;
  TZembra E;
  if (E.LoadFromFile(UTF8ToWide(AIn.string()), u"") != 1) return std::string();
  const int32_t Count = E.FormFieldCount();
  if (Count <= 0 || Count > 2000) return std::string();
  // Titles and values of every field before.
  std::vector<WideString> Titles(Count + 1), Before(Count + 1);
  std::map<int32_t, std::string> NewValues;  // field index -> value set
  for (int32_t I = 1; I <= Count; ++I) {
    Titles[I] = E.GetFormFieldTitle(I);
    Before[I] = E.GetFormFieldValue(I);
  }
  for (int32_t I = 1; I <= Count; ++I) {
    if (E.GetFormFieldType(I) != 1 || Titles[I].empty() || E.FormFieldHasParent(I)) continue;
    // Password fields show no text.
    if (E.GetFormFieldTextFlags(I, 2) == 1) continue;
    const std::string Value = "Qz" + std::to_string(I) + "wv";
    if (E.SetFormFieldValue(I, UTF8ToWide(Value)) != 1) return "setting field " + std::to_string(I) + " failed";
    NewValues[I] = Value;
  }
  if (NewValues.empty()) return std::string();
  AHadFields = true;
  const std::string Stem = (ADir / AIn.stem()).string();
  const std::string Out = Stem + "-set.pdf";
  if (E.SaveToFile(UTF8ToWide(Out)) != 1) return "saving failed";

  std::string Problems;
  // The values read back; no other field changed.
  TZembra Again;
  if (Again.LoadFromFile(UTF8ToWide(Out), u"") != 1) return "the saved file does not load";
  if (Again.FormFieldCount() != Count) return "field count changed";
  for (int32_t I = 1; I <= Count; ++I) {
    const WideString Now = Again.GetFormFieldValue(I);
    const auto Set = NewValues.find(I);
    if (Set != NewValues.end()) {
      if (WideToUTF8(Now) != Set->second) Problems += " field " + std::to_string(I) + " lost its value;";
    } else if (Now != Before[I] && !(E.FormFieldHasParent(I) && NewValues.count(0) == 0 && Now.rfind(u"Qz", 0) == 0)) {
      // A widget of a set field reads its field's value.
      if (!(WideToUTF8(Now).rfind("Qz", 0) == 0 && E.FormFieldHasParent(I)))
        Problems += " field " + std::to_string(I) + " changed;";
    }
  }
  // Each value shows on the page as often as its field has widgets.
  if (RunChecker({"pdftotext", "-enc", "UTF-8", Out, Stem + ".txt"}) == 0) {
    const std::string Text = ReadFile(Stem + ".txt");
    for (const auto& [I, Value] : NewValues) {
      if (E.GetFormFieldVisible(I) == 0 || E.GetFormFieldPage(I) <= 0) continue;
      if (!(E.GetFormFieldBound(I, 3) > 1) || !(E.GetFormFieldBound(I, 4) > 1)) continue;
      const size_t Widgets = std::max<int32_t>(1, E.GetFormFieldKidCount(I));
      if (Occurrences(Text, Value) < Widgets)
        Problems += " " + Value + " shows " + std::to_string(Occurrences(Text, Value)) + " of " +
                    std::to_string(Widgets) + " times;";
    }
  }
  // The first set field's page renders differently with the new value.
  for (const auto& [I, Value] : NewValues) {
    const int32_t Page = E.GetFormFieldPage(I);
    if (Page <= 0 || E.GetFormFieldVisible(I) == 0 || !(E.GetFormFieldBound(I, 3) > 1)) continue;
    const std::string P = std::to_string(Page);
    if (RunChecker({"pdftoppm", "-r", "30", "-gray", "-f", P, "-l", P, "-singlefile", AIn.string(), Stem + "-a"}) ==
            0 &&
        RunChecker({"pdftoppm", "-r", "30", "-gray", "-f", P, "-l", P, "-singlefile", Out, Stem + "-b"}) == 0 &&
        ReadFile(Stem + "-a.pgm") == ReadFile(Stem + "-b.pgm"))
      Problems += " page " + P + " renders as before;";
    break;
  }
  // Sound when the input was.
  if (RunChecker({"qpdf", "--check", AIn.string()}) == 0 && RunChecker({"qpdf", "--check", Out}) != 0)
    Problems += " qpdf --check fails;";
  return Problems;
}

TEST(FormFieldsCorpusTest, EveryTextFieldShowsItsNewValueOnEveryWidget) {
  const fs::path Corpus = fs::path(TREVALO_CORPUS_DIR) / "pdfjs";
  if (!fs::is_directory(Corpus)) GTEST_SKIP() << "corpus not found at " << Corpus;
  if (RunChecker({"qpdf", "--version"}) != 0 || RunChecker({"pdftotext", "-v"}) != 0)
    GTEST_SKIP() << "qpdf or poppler-utils missing";
  std::vector<fs::path> Files;
  for (const auto& Entry : fs::directory_iterator(Corpus))
    if (Entry.path().extension() == ".pdf") Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  const fs::path Dir = fs::temp_directory_path() / ("form-fields-corpus-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  std::atomic<size_t> Next{0};
  std::atomic<int> WithFields{0};
  std::mutex Lock;
  std::map<std::string, std::string> Failures;
  std::vector<std::thread> Workers;
  for (unsigned T = 0; T < std::max(2u, std::min(4u, std::thread::hardware_concurrency())); ++T)
    Workers.emplace_back([&] {
      for (size_t K; (K = Next++) < Files.size();) {
        bool Had = false;
        const std::string Problem = CheckFile(Files[K], Dir, Had);
        if (Had) ++WithFields;
        if (!Problem.empty()) {
          std::lock_guard<std::mutex> G(Lock);
          Failures[Files[K].filename().string()] = Problem;
        }
      }
    });
  for (std::thread& W : Workers) W.join();
  fs::remove_all(Dir);
  std::cout << WithFields.load() << " forms with text fields checked\n";
  EXPECT_GT(WithFields.load(), 10) << "forms with text fields";
  for (const auto& [File, Problem] : Failures) ADD_FAILURE() << File << ":" << Problem;
}

}  // namespace
}  // namespace zembra
