// Draws a document of wrapped text through the engine, for
// bench/drawing-bench.sh.
//
//   DrawingTool engine OUT.pdf PAGES   A4 pages of wrapped text in an embedded
//                                      subset of Liberation Sans, compressed
//                                      and saved to OUT.pdf; prints the
//                                      seconds taken.
//   DrawingTool peer DIR PAGES         the same lines (wrapped by the engine)
//                                      as `mutool create` page files
//                                      DIR/page-NNNN.txt, in the same font.
//   DrawingTool subset OUT.pdf TEXT    one page showing the characters of the
//                                      UTF-8 file TEXT in an embedded subset
//                                      of Liberation Sans, saved to OUT.pdf
//                                      (the whole job timed against
//                                      `hb-subset` of the same text).
//
// The text is the same for both: paragraphs of words drawn from a fixed list
// by a fixed sequence.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/engine/TZembra.h"

namespace {

using zembra::WideString;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr double kLeft = 56.7, kTop = 785, kWidth = 481.9, kSize = 10;

const char* const kWords[] = {"lorem", "ipsum", "dolor",   "sit",      "amet",    "consectetur", "adipiscing",
                              "elit",  "sed",   "do",      "eiusmod",  "tempor",  "incididunt",  "ut",
                              "labore", "et",   "dolore",  "magna",    "aliqua.", "Ut",          "enim",
                              "ad",    "minim", "veniam,", "quis",     "nostrud", "exercitation", "ullamco",
                              "laboris", "nisi", "aliquip", "ex",      "ea",      "commodo",     "consequat;",
                              "Duis",  "aute",  "irure",   "in",       "reprehenderit", "voluptate", "velit"};

// The text of one page: about 55 lines' worth of words.
WideString PageText(int APage) {
  uint32_t Seed = 20261217u + static_cast<uint32_t>(APage) * 7919u;
  std::string Text;
  for (int I = 0; I < 620; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    if (!Text.empty()) Text += ' ';
    Text += kWords[(Seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
  }
  return zembra::AnsiToWide(Text);
}

const WideString kCharset = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ .,;";

int Engine(const std::string& AOut, int APages) {
  const auto Start = std::chrono::steady_clock::now();
  zembra::TZembra E;
  E.SetPageSize(u"A4");
  if (E.AddTrueTypeSubsettedFont(u"Liberation Sans", kCharset, 0) == 0) return 2;
  E.SetTextSize(kSize);
  for (int P = 1; P <= APages; ++P) {
    if (P > 1 && E.NewPage() != P) return 3;
    E.BeginPageUpdate();
    if (E.DrawWrappedText(kLeft, kTop, kWidth, PageText(P)) != 1) return 4;
    E.EndPageUpdate();
  }
  // Compressed like the peer's output.
  E.CompressContent();
  if (E.SaveToFile(zembra::AnsiToWide(AOut)) != 1) return 5;
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::printf("%.3f\n", Seconds);
  return 0;
}

// Escapes a line for a PDF literal string.
std::string Literal(const std::string& ALine) {
  std::string Out = "(";
  for (const char C : ALine) {
    if (C == '(' || C == ')' || C == '\\') Out += '\\';
    Out += C;
  }
  return Out + ")";
}

int Peer(const std::string& ADir, int APages) {
  zembra::TZembra E;
  E.SetPageSize(u"A4");
  if (E.AddTrueTypeSubsettedFont(u"Liberation Sans", kCharset, 0) == 0) return 2;
  E.SetTextSize(kSize);
  const double Pitch = E.GetTextHeight();
  for (int P = 1; P <= APages; ++P) {
    const std::string Wrapped = zembra::WideToAnsi(E.GetWrappedText(kWidth, u"\n", PageText(P)));
    char Name[64];
    std::snprintf(Name, sizeof Name, "/page-%04d.txt", P);
    std::ofstream Out(ADir + Name, std::ios::binary);
    Out << "%%MediaBox 0 0 595.2756 841.8898\n%%Font F0 " << kFontFile << "\n";
    Out << "BT\n/F0 " << kSize << " Tf\n" << Pitch << " TL\n1 0 0 1 " << kLeft << " " << kTop + Pitch << " Tm\n";
    size_t Start = 0;
    while (Start < Wrapped.size()) {
      const size_t End = Wrapped.find('\n', Start);
      Out << Literal(Wrapped.substr(Start, End - Start)) << "'\n";
      Start = End + 1;
    }
    Out << "ET\n";
  }
  return 0;
}

int Subset(const std::string& AOut, const std::string& ATextFile) {
  std::ifstream In(ATextFile, std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (Text.empty()) return 2;
  const WideString Chars = zembra::UTF8ToWide(Text);
  zembra::TZembra E;
  E.SetPageSize(u"A4");
  if (E.AddTrueTypeSubsettedFont(u"Liberation Sans", Chars, 0) == 0) return 3;
  E.SetTextSize(kSize);
  if (E.DrawWrappedText(kLeft, kTop, kWidth, Chars) != 1) return 4;
  E.CompressContent();
  return E.SaveToFile(zembra::AnsiToWide(AOut)) == 1 ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: DrawingTool engine OUT.pdf PAGES | peer DIR PAGES | subset OUT.pdf TEXT\n");
    return 1;
  }
  const std::string Mode = argv[1];
  if (Mode == "subset") return Subset(argv[2], argv[3]);
  const int Pages = std::atoi(argv[3]);
  if (Pages < 1) return 1;
  if (Mode == "engine") return Engine(argv[2], Pages);
  if (Mode == "peer") return Peer(argv[2], Pages);
  return 1;
}
