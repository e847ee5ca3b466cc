// The engine's error boundary: every public operation of TZembra runs its
// body through the guard, and the message of an exception the guard stops
// becomes the last-error text.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/core/ZembraStreams.h"
#include "pdf/engine/TZembra.h"
#include "pdf/engine/TZembraErrors.h"
#include "pdf/engine/TZembraTestEngine.h"

namespace zembra {
namespace {

namespace fs = std::filesystem;

// Checks the guard in two ways: by reading the engine's source as text and by making guarded code
// throw. For the first, the header yields the public operations and the .cpp files yield their
// definitions, both after comments and literals are blanked, because the bracket counting would
// trip over a brace inside a string. GuardFormProblem then judges each definition of an
// operation's name. A second test feeds the same scan small sources with known answers, so that a
// scan which accepts too much is noticed. The last test runs the guard and real operations and
// reads the last-error code and text.
std::string GuardReadFile(const fs::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::ostringstream Out;
  // A file that cannot be opened gives an empty text. For the header this ends the test, since no
  // class is found in it.
  Out << In.rdbuf();
  return Out.str();
}

// The source with comments removed and the insides of string and character
// literals blanked, so that brackets can be counted.
std::string GuardCodeOnly(const std::string& ASource) {
  // Characters are overwritten and not cut out, so positions stay the same. Newlines are kept
  // because the later searches use them to find the start of a definition and the closing brace of
  // a handler.
  std::string Out = ASource;
  const size_t N = Out.size();
  for (size_t I = 0; I < N;) {
    if (Out.compare(I, 2, "//") == 0) {
      while (I < N && Out[I] != '\n') Out[I++] = ' ';
    } else if (Out.compare(I, 2, "/*") == 0) {
      const size_t End = Out.find("*/", I + 2);
      const size_t Stop = End == std::string::npos ? N : End + 2;
      for (; I < Stop; ++I)
        if (Out[I] != '\n') Out[I] = ' ';
    } else if (Out[I] == 'R' && I + 1 < N && Out[I + 1] == '"' && (I == 0 || !std::isalnum(Out[I - 1]))) {
      const size_t Open = Out.find('(', I);
      // A raw string ends at its own delimiter and not at the next quote. For R"x(a")x" the text
      // between the quote and the bracket is x, so the end searched for is )x".
      const std::string Close = ")" + Out.substr(I + 2, Open - I - 2) + "\"";
      const size_t End = Out.find(Close, Open);
      const size_t Stop = End == std::string::npos ? N : End + Close.size();
      // Blanks the delimiter and brackets too and stops on the closing quote, which the step after
      // the loop passes over.
      for (I += 2; I + 1 < Stop; ++I)
        if (Out[I] != '\n') Out[I] = ' ';
      ++I;
    } else if (Out[I] == '"' || Out[I] == '\'') {
      const char Quote = Out[I++];
      while (I < N && Out[I] != Quote) {
        // A backslash is blanked together with the character after it, so an escaped quote does
        // not end the literal early.
        if (Out[I] == '\\' && I + 1 < N) Out[I++] = ' ';
        Out[I++] = ' ';
      }
      ++I;
    } else {
      ++I;
    }
  }
  return Out;
}

// Position after the bracket that closes the one before AFrom.
size_t GuardMatch(const std::string& AText, size_t AFrom, char AOpen, char AClose) {
  // The count starts at 1 for the bracket already passed. In "a(b)c)d" from position 0 it rises to
  // 2, returns to 1 at the first closing bracket and reaches 0 at the second, so the answer is 6.
  // A bracket that is not closed gives the length of the text.
  int Depth = 1;
  size_t I = AFrom;
  for (; I < AText.size() && Depth > 0; ++I) {
    if (AText[I] == AOpen) ++Depth;
    if (AText[I] == AClose) --Depth;
  }
  return I;
}

std::string GuardTrim(const std::string& A) {
  const size_t B = A.find_first_not_of(" \t\r\n");
  // Text of nothing but white space must leave here, as substr throws when it is given npos as its
  // start.
  if (B == std::string::npos) return "";
  return A.substr(B, A.find_last_not_of(" \t\r\n") - B + 1);
}

// One entry for each declaration, so an overloaded name appears more than once.
struct TGuardDecl {
  std::string Name;
  bool NoExcept = false;
};

// The public member functions of class TZembra, constructors and
// assignment left out.
std::vector<TGuardDecl> GuardPublicOperations(const std::string& AHeader) {
  const std::string Code = GuardCodeOnly(AHeader);
  const size_t Start = Code.find("class TZembra {");
  EXPECT_NE(Start, std::string::npos);
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is recorded
  // above and the empty list makes the caller's count fail.
  if (Start == std::string::npos) return {};
  const size_t Open = Code.find('{', Start) + 1;
  const std::string Body = Code.substr(Open, GuardMatch(Code, Open, '{', '}') - 1 - Open);
  std::vector<TGuardDecl> Out;
  // A class starts out private until its first label.
  std::string Access = "private";
  std::string Stmt;
  static const std::regex Label(R"(\b(public|protected|private)\s*:)");
  static const std::regex Name(R"((~?\w+)\s*\()");
  // Handles the text gathered since the last declaration ended. An access label has no semicolon
  // of its own, so it sits in front of the declaration that follows it.
  auto Flush = [&] {
    std::string S = Stmt;
    Stmt.clear();
    std::smatch M;
    while (std::regex_search(S, M, Label)) {
      // The match points into S, so the label is read before S is replaced by the rest.
      Access = M[1];
      S = M.suffix();
    }
    S = GuardTrim(S);
    // A statement without a name and an opening bracket is a field or a type and no operation.
    if (Access != "public" || !std::regex_search(S, M, Name)) return;
    const std::string N = M[1];
    if (N == "TZembra" || N == "~TZembra" || N == "operator" || S.find("operator") != std::string::npos) return;
    Out.push_back({N, S.find("noexcept") != std::string::npos});
  };
  for (size_t I = 0; I < Body.size(); ++I) {
    if (Body[I] == ';') {
      Flush();
    } else if (Body[I] == '{') {
      // An inline body ends its declaration.
      const size_t End = GuardMatch(Body, I + 1, '{', '}');
      Flush();
      // Jumps to the closing brace, which the loop then steps over. The semicolons inside the body
      // would otherwise be taken for the ends of declarations.
      I = End - 1;
    } else {
      Stmt += Body[I];
    }
  }
  return Out;
}

struct TGuardDef {
  std::string File;
  std::string Head;  // between the parameter list and the body
  std::string Body;  // inside the braces
  std::string After; // what follows the body (the handlers of a try block)
};

// Keyed by the bare operation name. A multimap keeps all overloads, as the key does not tell them
// apart.
std::multimap<std::string, TGuardDef> GuardDefinitions(const fs::path& AEngineDir) {
  std::multimap<std::string, TGuardDef> Out;
  // A definition has its return type on the same line, with no semicolon or brace before the class
  // name.
  static const std::regex Def(R"((^|\n)[^\n;{}]*\bTZembra::(\w+)\()");
  for (const auto& Entry : fs::directory_iterator(AEngineDir)) {
    if (Entry.path().extension() != ".cpp") continue;
    const std::string Code = GuardCodeOnly(GuardReadFile(Entry.path()));
    for (auto It = std::sregex_iterator(Code.begin(), Code.end(), Def); It != std::sregex_iterator(); ++It) {
      const size_t ParamsEnd = GuardMatch(Code, static_cast<size_t>(It->position(0) + It->length(0)), '(', ')');
      const size_t Open = Code.find_first_of("{;", ParamsEnd);
      // If a semicolon comes before a brace, the match was a call or a declaration and has no body
      // to judge.
      if (Open == std::string::npos || Code[Open] != '{') continue;
      const size_t Close = GuardMatch(Code, Open + 1, '{', '}');
      TGuardDef D{Entry.path().filename().string(), Code.substr(ParamsEnd, Open - ParamsEnd),
                  Code.substr(Open + 1, Close - 1 - Open - 1), ""};
      // The handlers are taken to end at the first closing brace that starts a line. For a
      // function without a try block this picks up text of whatever follows, which does no harm
      // because After is read just when Head ends in try.
      const size_t AfterEnd = Code.find("\n}", Close);
      D.After = Code.substr(Close, AfterEnd == std::string::npos ? std::string::npos : AfterEnd + 2 - Close);
      Out.emplace((*It)[2], D);
    }
  }
  return Out;
}

// Empty when the definition has one of the guard's forms, else why not.
std::string GuardFormProblem(const TGuardDecl& ADecl, const TGuardDef& ADef) {
  static const std::regex TryHead(R"(\btry\s*$)");
  // Anchored at the start, so the first handler must be the one for all exceptions and its first
  // statement must call GuardFailure.
  static const std::regex Handler(R"(^\s*catch\s*\(\s*\.\.\.\s*\)\s*\{\s*(return\s+)?GuardFailure\()");
  if (std::regex_search(ADef.Head, TryHead))
    return std::regex_search(ADef.After, Handler) ? "" : "its try block does not end in catch (...) { GuardFailure }";
  std::string B = GuardTrim(ADef.Body);
  if (ADecl.NoExcept) {
    // A noexcept operation may only hand out a field.
    static const std::regex Field(R"(^return FState->\w+;$)");
    return std::regex_match(B, Field) ? "" : "noexcept, but does more than answer a field";
  }
  // Clearing the error code is the one statement allowed ahead of the guard.
  static const std::regex Clear(R"(^ClearErrorCode\(\);\s*)");
  B = std::regex_replace(B, Clear, "");
  static const std::regex Lead(R"(^(return\s+(Guard|WithPainter)\s*\(|ZEMBRA_FIELD\s*\())");
  std::smatch M;
  if (!std::regex_search(B, M, Lead)) return "its body does not start with the guard";
  // The pattern matches from position 0 and ends with the opening bracket, so its length is the
  // position just inside the call. What follows the closing bracket may be a semicolon at most: "+
  // Other();" is refused.
  const size_t End = GuardMatch(B, static_cast<size_t>(M.length(0)), '(', ')');
  const std::string Rest = GuardTrim(B.substr(End));
  return Rest.empty() || Rest == ";" ? "" : "statements after the guarded body";
}

TEST(TZembraGuardTest, EveryPublicOperationGoesThroughTheGuard) {
  const fs::path Engine = fs::path(TREVALO_SOURCE_DIR) / "pdf" / "engine";
  const std::vector<TGuardDecl> Ops = GuardPublicOperations(GuardReadFile(Engine / "TZembra.h"));
  // Without this floor a scan that found nothing would pass, because the loop below would have
  // nothing to check.
  ASSERT_GT(Ops.size(), 600u) << "the header's public operations were not found";
  const auto Defs = GuardDefinitions(Engine);
  int Checked = 0;
  for (const TGuardDecl& Op : Ops) {
    auto [From, To] = Defs.equal_range(Op.Name);
    EXPECT_NE(From, To) << Op.Name << ": no definition in pdf/engine/*.cpp";
    // Overloads are not paired with their declarations. Each declaration is checked against all
    // definitions of its name, so two overloads give four checks, and the total below can exceed
    // the number of operations.
    for (auto It = From; It != To; ++It) {
      const std::string Problem = GuardFormProblem(Op, It->second);
      EXPECT_EQ(Problem, "") << "TZembra::" << Op.Name << " (" << It->second.File << ")";
      ++Checked;
    }
  }
  EXPECT_GE(Checked, static_cast<int>(Ops.size()));
}

// The scan itself: each form it accepts and each it refuses.
TEST(TZembraGuardTest, TheScanTellsGuardedFromUnguardedBodies) {
  const std::string Header = R"(
class TZembra {
 public:
  int32_t A();
  WideString B(int32_t X);
  const WideString& C() const noexcept;
  int32_t D() noexcept;
 private:
  int32_t Hidden();
};
)";
  const auto Ops = GuardPublicOperations(Header);
  // A, B, C and D count, while Hidden is left out as private.
  ASSERT_EQ(Ops.size(), 4u);
  EXPECT_EQ(Ops[0].Name, "A");
  EXPECT_TRUE(Ops[2].NoExcept);
  struct TCase {
    const char* Source;
    bool NoExcept;
    bool Guarded;
  };
  // The refused ones fail for different reasons: no guard, a statement before it, an expression
  // after it, a handler that does not report, and a noexcept body that does work.
  const TCase Cases[] = {
      {"int32_t TZembra::Op() try { return Work(); } catch (...) { return GuardFailure(0); }\n}", false, true},
      {"void TZembra::Op() try {\n  Work();\n} catch (...) {\n  GuardFailure();\n}\n", false, true},
      {"int32_t TZembra::Op() {\n  return Guard(0, [&] { return Work(); });\n}\n", false, true},
      {"int32_t TZembra::Op() {\n  ClearErrorCode();\n  return Guard(0, 401, [&] { return Work(); });\n}\n", false,
       true},
      {"int32_t TZembra::Op() {\n  return WithPainter(0, [&](TPDFPainter* P) { return P->Work(); });\n}\n", false,
       true},
      {"int32_t TZembra::Op(int32_t Index) { ZEMBRA_FIELD(true, 0, return F.Work();); }\n", false, true},
      {"const WideString& TZembra::Op() const noexcept { return FState->Text; }\n", true, true},
      {"int32_t TZembra::Op() { return Work(); }\n", false, false},
      {"int32_t TZembra::Op() {\n  Prepare();\n  return Guard(0, [&] { return Work(); });\n}\n", false, false},
      {"int32_t TZembra::Op() {\n  return Guard(0, [&] { return Work(); }) + Other();\n}\n", false, false},
      {"int32_t TZembra::Op() try { return Work(); } catch (...) { return 0; }\n", false, false},
      {"int32_t TZembra::Op() noexcept { return Work(); }\n", true, false},
  };
  // The process id keeps test programs that run at the same time out of each other's directory.
  const fs::path Dir = fs::temp_directory_path() / ("zembra-guard-scan-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  for (const TCase& C : Cases) {
    {
      // The inner block closes the stream, so the text is on disk before the scan reads it. The
      // same file is overwritten for each case, which leaves one definition to find.
      std::ofstream Out(Dir / "Op.cpp", std::ios::binary | std::ios::trunc);
      Out << C.Source;
    }
    const auto Defs = GuardDefinitions(Dir);
    ASSERT_EQ(Defs.count("Op"), 1u) << C.Source;
    EXPECT_EQ(GuardFormProblem({"Op", C.NoExcept}, Defs.find("Op")->second).empty(), C.Guarded) << C.Source;
  }
  fs::remove_all(Dir);
}

// A stream whose every access fails with an exception of its own.
class TGuardFailingStream : public TStream {
 public:
  // All four methods throw the same message, so the expected text does not depend on which of them
  // an operation calls first.
  int64_t Read(void*, int64_t) override { throw std::runtime_error("the share went away while reading"); }
  int64_t Write(const void*, int64_t) override { throw std::runtime_error("the share went away while reading"); }
  int64_t Seek(int64_t, TSeekOrigin) override { throw std::runtime_error("the share went away while reading"); }
  void SetSize(int64_t) override { throw std::runtime_error("the share went away while reading"); }
};

TEST(TZembraGuardTest, TheExceptionsMessageBecomesTheLastErrorText) {
  test::TTestEngine E;
  EXPECT_EQ(E.LastErrorText(), u"");

  // The guard itself: the failure value, the code when one is given, the
  // message; a failure that is no library exception leaves no text.
  EXPECT_EQ(TZembraTestAccess::Guard(E, 7, zeOutputWriteFailed, []() -> int { throw EWriteError("disk full"); }), 7);
  EXPECT_EQ(E.LastErrorCode(), zeOutputWriteFailed);
  EXPECT_EQ(E.LastErrorText(), u"disk full");
  EXPECT_EQ(TZembraTestAccess::Guard(E, WideString(u"none"), []() -> WideString { throw std::runtime_error("é"); }),
            u"none");
  EXPECT_EQ(E.LastErrorCode(), zeOutputWriteFailed) << "a guard without a code leaves the code";
  // The message is read as UTF-8: the two bytes of é become one character.
  EXPECT_EQ(E.LastErrorText(), u"\u00e9");
  // An int carries no message. The old text must go all the same, or it would be taken for the
  // message of this failure.
  EXPECT_EQ(TZembraTestAccess::Guard(E, 0, []() -> int { throw 42; }), 0);
  EXPECT_EQ(E.LastErrorText(), u"");
  // Puts a text back, so that the clearing checked below has something to clear.
  TZembraTestAccess::Guard(E, 0, []() -> int { throw std::runtime_error("again"); });
  EXPECT_EQ(E.LastErrorText(), u"again");
  // An operation that clears the code clears the text with it.
  E.LibraryVersion();
  EXPECT_EQ(E.LastErrorCode(), zeNoError);
  EXPECT_EQ(E.LastErrorText(), u"");

  // Operations fed a stream that throws where nothing below them catches:
  // each answers its failure and the stream's message is the text.
  struct TCase {
    const char* Name;
    std::function<bool(TZembra&, TStream&)> Run;  // true: the failure value came back
  };
  const TCase Cases[] = {
      {"MergeStreams", [](TZembra& A, TStream& S) { return A.MergeStreams(S, S, S) == 0; }},
      {"ConvertStreamToG4", [](TZembra& A, TStream& S) { return A.ConvertStreamToG4(S, S) == 0; }},
      {"SaveToStream", [](TZembra& A, TStream& S) { return A.SaveToStream(S) == 0; }},
  };
  for (const TCase& C : Cases) {
    // A new engine for each case, so that the text left by one operation cannot stand in for that
    // of the next.
    test::TTestEngine Engine;
    TGuardFailingStream Stream;
    EXPECT_TRUE(C.Run(Engine, Stream)) << C.Name;
    EXPECT_EQ(Engine.LastErrorText(), u"the share went away while reading") << C.Name;
  }
}

}  // namespace
}  // namespace zembra
