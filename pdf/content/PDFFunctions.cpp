/*
 * Turns PDF function objects into evaluators that map an array of numbers to another array of
 * numbers. Load hands the object to TPDFFunctionReader, which checks the dictionary, picks an
 * evaluator by FunctionType and returns null if anything is malformed. Evaluate then clips the
 * inputs to FDomain, calls the virtual DoEvaluate of the chosen class, and clips the results to
 * FRange. Because the reader has already checked array lengths and counts, the DoEvaluate methods
 * index their arrays without testing them again. Stitching functions own their sub-functions and
 * call Evaluate on them, so clipping happens at each level.
 */
#include "pdf/content/PDFFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdf/core/PDFFilters.h"
#include "pdf/core/ZembraUtils.h"

namespace zembra {

namespace {

// A NaN becomes the first bound given, before any swap. The swap is needed because callers may
// pass reversed bounds: Domain pairs are checked for order when read, but Range pairs are not.
double Clip(double V, double Lo, double Hi) {
  if (std::isnan(V)) return Lo;
  if (Lo > Hi) std::swap(Lo, Hi);
  return std::min(std::max(V, Lo), Hi);
}

// Maps X linearly and does not clamp, so an X outside XMin..XMax extrapolates. A zero-width source
// interval gives YMin instead of dividing by zero.
double Interpolate(double X, double XMin, double XMax, double YMin, double YMax) {
  if (XMax == XMin) return YMin;
  return YMin + (X - XMin) * (YMax - YMin) / (XMax - XMin);
}

// ---- Type 0: sampled ----
class TSampledFunction final : public TPDFFunction {
 public:
  // Grid points per input. FEncode holds one pair per input and FDecode one pair per output.
  std::vector<int32_t> FSize;
  TZMLDoubleArray FEncode, FDecode;
  std::vector<double> FSamples;  // already scaled to 0..1, outputs innermost

 protected:
  // Finds the grid cell around the point and blends its corners. With Domain 0 1, Size 5 and the
  // default Encode 0 4, an input of 0.6 gives E = 2.4, so Lo = 2 and Frac = 0.4: sample 2 weighs
  // 0.6 and sample 3 weighs 0.4.
  void DoEvaluate(const double* In, double* Out) const override {
    const int32_t M = InputCount();
    int32_t Lo[kMaxInputs];
    double Frac[kMaxInputs];
    for (int32_t i = 0; i < M; ++i) {
      double E = Interpolate(In[i], FDomain[2 * i], FDomain[2 * i + 1], FEncode[2 * i], FEncode[2 * i + 1]);
      // Encode can map an input outside the grid, so E is forced back to a valid position before
      // it becomes an index.
      E = Clip(E, 0, FSize[i] - 1);
      Lo[i] = static_cast<int32_t>(std::floor(E));
      // Keeps Lo + 1 inside the grid. With Size 4 and E = 3, Lo becomes 2 and Frac 1, so the whole
      // weight falls on sample 3. The max covers Size 1, where Lo has to stay 0.
      if (Lo[i] >= FSize[i] - 1) Lo[i] = std::max(0, FSize[i] - 2);
      Frac[i] = FSize[i] == 1 ? 0 : E - Lo[i];
    }
    for (int32_t j = 0; j < FOutputCount; ++j) Out[j] = 0;
    // Multilinear interpolation over the 2^M corners around the point.
    for (uint32_t Corner = 0; Corner < (1u << M); ++Corner) {
      double Weight = 1;
      // The first input varies fastest in the sample table. With sizes 4 and 3, grid point (2, 1)
      // has Index 2 + 1 * 4 = 6; multiplying by FOutputCount then gives its first output value.
      int64_t Index = 0, Stride = 1;
      for (int32_t i = 0; i < M; ++i) {
        const bool Up = (Corner >> i) & 1u;
        // An input with a single grid point has no upper neighbour, so such corners are dropped
        // before a wrong Index can be used.
        if (Up && FSize[i] == 1) { Weight = 0; break; }
        Weight *= Up ? Frac[i] : 1 - Frac[i];
        Index += (Lo[i] + (Up ? 1 : 0)) * Stride;
        Stride *= FSize[i];
      }
      if (Weight == 0) continue;
      for (int32_t j = 0; j < FOutputCount; ++j) Out[j] += Weight * FSamples[Index * FOutputCount + j];
    }
    // The blended samples still lie in 0..1 here; Decode stretches them to real output values.
    // With a Decode pair of -1 1, a blend of 0.5 becomes 0.
    for (int32_t j = 0; j < FOutputCount; ++j)
      Out[j] = Interpolate(Out[j], 0, 1, FDecode[2 * j], FDecode[2 * j + 1]);
  }
};

// ---- Type 2: exponential interpolation ----
class TExponentialFunction final : public TPDFFunction {
 public:
  TZMLDoubleArray FC0, FC1;
  double FN = 1;

 protected:
  // Computes C0 + X^N * (C1 - C0) for each output, so X = 0 gives C0 and X = 1 gives C1 when N is
  // positive.
  void DoEvaluate(const double* In, double* Out) const override {
    const double X = In[0];
    double P = std::pow(X, FN);
    // Zero to a negative power is infinite, and a negative X with a fractional exponent is NaN.
    // Both fall back to C0.
    if (!std::isfinite(P)) P = 0;
    for (int32_t j = 0; j < FOutputCount; ++j) Out[j] = FC0[j] + P * (FC1[j] - FC0[j]);
  }
};

// ---- Type 3: stitching ----
class TStitchingFunction final : public TPDFFunction {
 public:
  // Holds K functions, K - 1 ascending bounds and K Encode pairs. ReadStitching enforces these
  // sizes, and the indexing in DoEvaluate depends on them.
  std::vector<std::unique_ptr<TPDFFunction>> FFunctions;
  TZMLDoubleArray FBounds, FEncode;

 protected:
  // Picks the interval holding X, rescales X to that interval's Encode pair and runs its function.
  // With Domain 0 1 and Bounds 0.5, X = 0.5 already belongs to the second function, and X = 0.75
  // lies halfway through that function's Encode pair. The index cannot pass K - 1, because there
  // are only K - 1 bounds to step over.
  void DoEvaluate(const double* In, double* Out) const override {
    const double X = In[0];
    const size_t K = FFunctions.size();
    size_t i = 0;
    while (i < FBounds.size() && X >= FBounds[i]) ++i;
    const double Lo = i == 0 ? FDomain[0] : FBounds[i - 1];
    const double Hi = i == K - 1 ? FDomain[1] : FBounds[i];
    TZMLDoubleArray Sub{Interpolate(X, Lo, Hi, FEncode[2 * i], FEncode[2 * i + 1])}, R;
    // A sub-function that fails yields zeros for this interval instead of failing the whole call.
    if (!FFunctions[i]->Evaluate(Sub, R)) R.clear();
    for (int32_t j = 0; j < FOutputCount; ++j) Out[j] = j < static_cast<int32_t>(R.size()) ? R[j] : 0;
  }
};

// ---- Type 4: PostScript calculator ----
enum TPSOp : int32_t {
  opPush, opIf, opIfElse, opJump,  // opJump: unconditional to Arg
  opAbs, opAdd, opAtan, opCeiling, opCos, opCvi, opCvr, opDiv, opExp, opFloor, opIdiv, opLn, opLog,
  opMod, opMul, opNeg, opRound, opSin, opSqrt, opSub, opTruncate, opAnd, opBitshift, opEq, opFalse,
  opGe, opGt, opLe, opLt, opNe, opNot, opOr, opTrue, opXor, opCopy, opDup, opExch, opIndex, opPop,
  opRoll
};

// One step of the compiled program. Targets are indexes into FCode, so they stay valid when the
// vector grows.
struct TPSInstr {
  TPSOp Op;
  double Value = 0;     // opPush
  int32_t Target = 0;   // opIf / opIfElse: where the false branch starts; opJump: target
};

struct TPSName {
  const char* Name;
  TPSOp Op;
};

// Words accepted in program text. "if" and "ifelse" are absent because CompileBlock handles them
// after a braced block, so a stray one is a syntax error. A new operator also needs an entry in
// TPSOp, in the case list of Run and in Step; if it is left out of Run's list, it is silently
// skipped.
constexpr TPSName kPSNames[] = {
    {"abs", opAbs},       {"add", opAdd},     {"atan", opAtan},   {"ceiling", opCeiling},
    {"cos", opCos},       {"cvi", opCvi},     {"cvr", opCvr},     {"div", opDiv},
    {"exp", opExp},       {"floor", opFloor}, {"idiv", opIdiv},   {"ln", opLn},
    {"log", opLog},       {"mod", opMod},     {"mul", opMul},     {"neg", opNeg},
    {"round", opRound},   {"sin", opSin},     {"sqrt", opSqrt},   {"sub", opSub},
    {"truncate", opTruncate}, {"and", opAnd}, {"bitshift", opBitshift}, {"eq", opEq},
    {"false", opFalse},   {"ge", opGe},       {"gt", opGt},       {"le", opLe},
    {"lt", opLt},         {"ne", opNe},       {"not", opNot},     {"or", opOr},
    {"true", opTrue},     {"xor", opXor},     {"copy", opCopy},   {"dup", opDup},
    {"exch", opExch},     {"index", opIndex}, {"pop", opPop},     {"roll", opRoll},
};

class TCalculatorFunction final : public TPDFFunction {
 public:
  std::vector<TPSInstr> FCode;
  static constexpr int32_t kMaxStack = 100;
  static constexpr size_t kMaxCode = 100000;

  // Compiles "{ ... }" into straight code with jumps; false on bad syntax.
  bool Compile(const ByteString& Text) {
    size_t Pos = 0;
    SkipSpace(Text, Pos);
    if (Pos >= Text.size() || Text[Pos] != '{') return false;
    ++Pos;
    if (!CompileBlock(Text, Pos, 0)) return false;
    return true;
  }

 protected:
  void DoEvaluate(const double* In, double* Out) const override {
    double Stack[kMaxStack];
    int32_t Sp = 0;
    // Inputs are pushed in order, leaving the last one on top. There is no bounds check here, so
    // kMaxInputs must not exceed kMaxStack.
    for (int32_t i = 0; i < InputCount(); ++i) Stack[Sp++] = In[i];
    // A failed run drops the whole stack, which makes every output 0 before Range clipping.
    if (!Run(Stack, Sp)) Sp = 0;
    // The outputs are the last values on the stack.
    for (int32_t j = 0; j < FOutputCount; ++j) {
      // If the program leaves too few values, the leading outputs are 0. With one value and three
      // outputs, Index runs -2, -1, 0, so only the last output gets the value.
      const int32_t Index = Sp - FOutputCount + j;
      Out[j] = Index >= 0 ? Stack[Index] : 0;
    }
  }

 private:
  // A comment runs from "%" to the end of its line and counts as white space, as does a zero byte.
  static void SkipSpace(const ByteString& T, size_t& Pos) {
    while (Pos < T.size()) {
      const char C = T[Pos];
      if (C == '%') {
        while (Pos < T.size() && T[Pos] != '\n' && T[Pos] != '\r') ++Pos;
      } else if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\0') {
        ++Pos;
      } else {
        break;
      }
    }
  }

  // Reads up to the closing "}" of the current block.
  bool CompileBlock(const ByteString& T, size_t& Pos, int32_t Depth) {
    if (Depth > 50) return false;
    for (;;) {
      if (FCode.size() > kMaxCode) return false;
      SkipSpace(T, Pos);
      if (Pos >= T.size()) return false;
      const char C = T[Pos];
      if (C == '}') {
        ++Pos;
        return true;
      }
      if (C == '{') {
        // "{a} if" or "{a} {b} ifelse".
        ++Pos;
        // The condition is already on the stack when the block starts, so its test must come
        // before the block's code. Whether it is "if" or "ifelse" is known only later, so a
        // placeholder is stored and patched through its index; a reference could dangle once
        // push_back reallocates.
        const size_t CondAt = FCode.size();
        FCode.push_back({opIf});
        if (!CompileBlock(T, Pos, Depth + 1)) return false;
        SkipSpace(T, Pos);
        if (Pos < T.size() && T[Pos] == '{') {
          ++Pos;
          const size_t JumpAt = FCode.size();
          // Ends the true branch by jumping over the false one. "{0 gt {1} {2} ifelse}" compiles
          // to: 0 push 0, 1 gt, 2 opIfElse to 5, 3 push 1, 4 opJump to 6, 5 push 2.
          FCode.push_back({opJump});
          FCode[CondAt].Op = opIfElse;
          FCode[CondAt].Target = static_cast<int32_t>(FCode.size());
          if (!CompileBlock(T, Pos, Depth + 1)) return false;
          FCode[JumpAt].Target = static_cast<int32_t>(FCode.size());
          SkipSpace(T, Pos);
          if (T.compare(Pos, 6, "ifelse") != 0) return false;
          Pos += 6;
        } else {
          FCode[CondAt].Target = static_cast<int32_t>(FCode.size());
          if (T.compare(Pos, 2, "if") != 0) return false;
          Pos += 2;
        }
        continue;
      }
      size_t End = Pos;
      while (End < T.size() && !std::strchr(" \t\r\n\f{}%", T[End]) && T[End] != '\0') ++End;
      const std::string Word = T.substr(Pos, End - Pos);
      Pos = End;
      if (Word.empty()) return false;
      // A word starting with a digit, sign or point must parse as a number; it is never looked up
      // as an operator name.
      if (std::isdigit(static_cast<unsigned char>(Word[0])) || Word[0] == '-' || Word[0] == '+' ||
          Word[0] == '.') {
        double V = 0;
        if (!ReadNumberText(Word, V)) return false;
        TPSInstr I{opPush};
        I.Value = V;
        FCode.push_back(I);
        continue;
      }
      bool Found = false;
      for (const TPSName& N : kPSNames) {
        if (Word == N.Name) {
          FCode.push_back({N.Op});
          Found = true;
          break;
        }
      }
      if (!Found) return false;
    }
  }

  // Executes the code; false on a stack fault or a bad operand.
  bool Run(double* S, int32_t& Sp) const {
    auto Need = [&](int32_t N) { return Sp >= N; };
    const int32_t Count = static_cast<int32_t>(FCode.size());
    for (int32_t Pc = 0; Pc < Count; ++Pc) {
      const TPSInstr& I = FCode[Pc];
      switch (I.Op) {
        case opPush:
          if (Sp >= kMaxStack) return false;
          S[Sp++] = I.Value;
          break;
        case opIf:
        case opIfElse:
          if (!Need(1)) return false;
          // Zero counts as false. The target is reduced by one because the loop's ++Pc runs before
          // the next instruction is fetched.
          if (S[--Sp] == 0) Pc = I.Target - 1;
          break;
        case opJump:
          Pc = I.Target - 1;
          break;
        case opTrue:
        case opFalse:
          if (Sp >= kMaxStack) return false;
          S[Sp++] = I.Op == opTrue ? 1 : 0;
          break;
        case opAbs: case opCeiling: case opCos: case opCvi: case opCvr: case opExp: case opFloor:
        case opLn: case opLog: case opNeg: case opRound: case opSin: case opSqrt: case opTruncate:
        case opNot: case opDup: case opPop: case opAtan: case opAdd: case opDiv: case opIdiv:
        case opMod: case opMul: case opSub: case opAnd: case opOr: case opXor: case opBitshift:
        case opEq: case opNe: case opGe: case opGt: case opLe: case opLt: case opExch:
        case opCopy: case opIndex: case opRoll:
          if (!Step(I.Op, S, Sp)) return false;
          break;
      }
    }
    return true;
  }

  // Saturates to the 32-bit range and drops the fraction toward zero, so 3e9 gives 2147483647 and
  // -3.7 gives -3. Converting a NaN or an out-of-range double directly would be undefined.
  // Returning 64 bits lets callers add, negate or divide the result without overflow.
  static int64_t ToInt(double V) {
    if (!std::isfinite(V)) return 0;
    if (V > 2147483647.0) return 2147483647;
    if (V < -2147483648.0) return -2147483648LL;
    return static_cast<int64_t>(V);
  }

  // Runs one operator in place on the stack. Operators that rearrange the stack return from the
  // first switch; the rest replace their operands with a single result. False means a stack fault
  // or an invalid count, while undefined arithmetic such as division by zero gives 0 and lets the
  // program go on.
  static bool Step(TPSOp Op, double* S, int32_t& Sp) {
    constexpr double kPi = 3.14159265358979323846;
    switch (Op) {
      case opDup:
        if (Sp < 1 || Sp >= kMaxStack) return false;
        S[Sp] = S[Sp - 1];
        ++Sp;
        return true;
      case opPop:
        if (Sp < 1) return false;
        --Sp;
        return true;
      case opExch:
        if (Sp < 2) return false;
        std::swap(S[Sp - 1], S[Sp - 2]);
        return true;
      case opCopy: {
        if (Sp < 1) return false;
        const int64_t N = ToInt(S[--Sp]);
        // N is compared with Sp after the count itself has been popped, so the copied values must
        // all lie below it.
        if (N < 0 || N > Sp || Sp + N > kMaxStack) return false;
        for (int64_t i = 0; i < N; ++i) S[Sp + i] = S[Sp - N + i];
        Sp += static_cast<int32_t>(N);
        return true;
      }
      case opIndex: {
        if (Sp < 1) return false;
        const int64_t N = ToInt(S[Sp - 1]);
        // The index operand still occupies the top slot, so only Sp - 1 values lie below it. With
        // a b 1 on the stack, N = 1 and S[Sp - 3] = a replaces the 1.
        if (N < 0 || N >= Sp - 1) return false;
        S[Sp - 1] = S[Sp - 2 - N];
        return true;
      }
      case opRoll: {
        if (Sp < 2) return false;
        const int64_t J = ToInt(S[Sp - 1]);
        const int64_t N = ToInt(S[Sp - 2]);
        Sp -= 2;
        if (N < 0 || N > Sp) return false;
        if (N == 0) return true;
        // Reduces any J to a shift of 0..N-1; a negative J rolls the other way. For a b c with N =
        // 3 and J = 1 the result is c a b, and J = -1 becomes shift 2, giving b c a. N = 0 has to
        // return earlier to avoid a modulo by zero.
        int64_t Shift = J % N;
        if (Shift < 0) Shift += N;
        std::rotate(S + Sp - N, S + Sp - Shift, S + Sp);
        return true;
      }
      default:
        break;
    }
    const bool Unary = Op == opAbs || Op == opCeiling || Op == opCos || Op == opCvi || Op == opCvr ||
                       Op == opExp || Op == opFloor || Op == opLn || Op == opLog || Op == opNeg ||
                       Op == opRound || Op == opSin || Op == opSqrt || Op == opTruncate || Op == opNot;
    if (Unary) {
      if (Sp < 1) return false;
      double& A = S[Sp - 1];
      switch (Op) {
        case opAbs: A = std::fabs(A); break;
        case opCeiling: A = std::ceil(A); break;
        case opCos: A = std::cos(A * kPi / 180); break;
        case opCvi: case opTruncate: A = std::trunc(A); break;
        case opCvr: break;
        case opFloor: A = std::floor(A); break;
        case opLn: A = A > 0 ? std::log(A) : 0; break;
        case opLog: A = A > 0 ? std::log10(A) : 0; break;
        case opNeg: A = -A; break;
        // Halves round upward: 2.5 gives 3 and -2.5 gives -2.
        case opRound: A = std::floor(A + 0.5); break;
        case opSin: A = std::sin(A * kPi / 180); break;
        case opSqrt: A = A >= 0 ? std::sqrt(A) : 0; break;
        // Booleans are stored as 0 and 1, so those two values are flipped; any other value has its
        // integer bits inverted, so 5 gives -6.
        case opNot: A = A == 0 ? 1 : (A == 1 ? 0 : static_cast<double>(~ToInt(A))); break;
        default: break;
      }
      if (!std::isfinite(A)) A = 0;
      return true;
    }
    // The top value B is the right operand and A the left, so "7 2 sub" gives 5. A refers to the
    // slot that becomes the new top after the pop, so assigning to it stores the result.
    if (Sp < 2) return false;
    const double B = S[Sp - 1];
    double& A = S[Sp - 2];
    --Sp;
    switch (Op) {
      case opAdd: A = A + B; break;
      case opSub: A = A - B; break;
      case opMul: A = A * B; break;
      case opDiv: A = B != 0 ? A / B : 0; break;
      // Dividing in 64 bits matters for -2147483648 / -1, which would overflow a 32-bit integer.
      case opIdiv: { const int64_t D = ToInt(B); A = D != 0 ? static_cast<double>(ToInt(A) / D) : 0; break; }
      case opMod: { const int64_t D = ToInt(B); A = D != 0 ? static_cast<double>(ToInt(A) % D) : 0; break; }
      case opAtan: {
        double R = std::atan2(A, B) * 180 / kPi;
        // atan2 returns -180..180 degrees, and negative angles are moved up a full turn: A = -1
        // and B = 0 give -90, then 270.
        if (R < 0) R += 360;
        A = R;
        break;
      }
      case opExp: A = std::pow(A, B); break;
      case opAnd: A = static_cast<double>(ToInt(A) & ToInt(B)); break;
      case opOr: A = static_cast<double>(ToInt(A) | ToInt(B)); break;
      case opXor: A = static_cast<double>(ToInt(A) ^ ToInt(B)); break;
      case opBitshift: {
        // Works on a 32-bit pattern: positive N shifts left, negative N shifts right with zeros
        // entering, and the result is read back as signed. Counts of 32 or more either way are
        // handled apart, since such a shift is undefined in C++.
        const int64_t V = ToInt(A), N = ToInt(B);
        const uint32_t U = static_cast<uint32_t>(V);
        A = N >= 32 || N <= -32 ? 0 : static_cast<double>(static_cast<int32_t>(N >= 0 ? U << N : U >> -N));
        break;
      }
      case opEq: A = A == B; break;
      case opNe: A = A != B; break;
      case opGe: A = A >= B; break;
      case opGt: A = A > B; break;
      case opLe: A = A <= B; break;
      case opLt: A = A < B; break;
      default: return false;
    }
    // Overflow becomes 0, so later operators start from finite values.
    if (!std::isfinite(A)) A = 0;
    return true;
  }
};

}  // namespace

// Reads function objects; a friend of TPDFFunction for its fields.
class TPDFFunctionReader {
 public:
  explicit TPDFFunctionReader(const TPDFFindObjectEvent& AFind) : FFind(AFind) {}

  // Depth grows with each level of stitching, so a function that lists itself ends in null instead
  // of endless recursion. Null from any nested read also rejects the enclosing function.
  std::unique_ptr<TPDFFunction> Read(TPDFObject* Obj, int32_t Depth) {
    if (Depth > TPDFFunction::kMaxNesting) return nullptr;
    Obj = Resolve(Obj);
    if (!Obj) return nullptr;
    TPDFDictionary* Dict = nullptr;
    TPDFStream* Stream = nullptr;
    // SpyType is the type tag, and it must be tested before each static_cast here because the
    // casts check nothing themselves.
    if (Obj->SpyType == 'D') {
      Dict = static_cast<TPDFDictionary*>(Obj);
    } else if (Obj->SpyType == 'S') {
      Stream = static_cast<TPDFStream*>(Obj);
      Dict = Stream->Dictionary();
    } else {
      return nullptr;
    }
    TPDFObject* TypeObj = Resolve(Dict->EntryFor("FunctionType"));
    if (!TypeObj || TypeObj->SpyType != 'n') return nullptr;
    const double Type = static_cast<TPDFNumeric*>(TypeObj)->AsDouble();
    TZMLDoubleArray Domain, Range;
    if (!Numbers(Dict->EntryFor("Domain"), Domain) || Domain.empty() || Domain.size() % 2 != 0 ||
        Domain.size() / 2 > TPDFFunction::kMaxInputs)
      return nullptr;
    for (size_t i = 0; i < Domain.size(); i += 2)
      if (Domain[i] > Domain[i + 1]) return nullptr;
    TPDFObject* RangeObj = Dict->EntryFor("Range");
    // A missing Range is allowed at this point, but one that is present and malformed rejects the
    // function.
    if (RangeObj && (!Numbers(RangeObj, Range) || Range.size() % 2 != 0 ||
                     Range.size() / 2 > TPDFFunction::kMaxOutputs))
      return nullptr;
    const int32_t M = static_cast<int32_t>(Domain.size() / 2);
    const int32_t RangeOutputs = static_cast<int32_t>(Range.size() / 2);

    std::unique_ptr<TPDFFunction> Result;
    if (Type == 0) {
      // Types 0 and 4 take their output count from Range, so they cannot do without it. They also
      // need a stream, which holds the samples or the program text.
      if (!Stream || RangeOutputs == 0) return nullptr;
      Result = ReadSampled(Dict, Stream, M, RangeOutputs);
    } else if (Type == 2) {
      if (M != 1) return nullptr;
      Result = ReadExponential(Dict);
    } else if (Type == 3) {
      if (M != 1) return nullptr;
      Result = ReadStitching(Dict, Domain, Depth);
    } else if (Type == 4) {
      if (!Stream || RangeOutputs == 0) return nullptr;
      auto F = std::make_unique<TCalculatorFunction>();
      if (!F->Compile(Stream->GetDecodedStream())) return nullptr;
      F->FOutputCount = RangeOutputs;
      Result = std::move(F);
    }
    // Any other type, including a fractional one such as 2.5, matches no branch and ends here.
    if (!Result) return nullptr;
    if (RangeOutputs > 0 && RangeOutputs != Result->FOutputCount) return nullptr;
    // Domain is moved only now because ReadStitching still reads it above. FDomain is therefore
    // empty while the type-specific readers run, which is why they get M or Domain as arguments.
    Result->FDomain = std::move(Domain);
    Result->FRange = std::move(Range);
    return Result;
  }

 private:
  // Follows at most 16 references, so a circular chain ends in null. The caller's lookup callback
  // takes precedence over the reference's own Obj when one is set.
  TPDFObject* Resolve(TPDFObject* Obj) {
    for (int32_t i = 0; Obj && Obj->SpyType == 'I' && i < 16; ++i) {
      auto* Ref = static_cast<TPDFIndRef*>(Obj);
      Obj = FFind ? FFind(Ref) : Ref->Obj();
    }
    return Obj && Obj->SpyType == 'I' ? nullptr : Obj;
  }

  // Replaces Out with a list of finite numbers, resolving each item. On failure Out may hold the
  // items read so far, so callers must not use it.
  bool Numbers(TPDFObject* Obj, TZMLDoubleArray& Out) {
    Out.clear();
    Obj = Resolve(Obj);
    if (!Obj || Obj->SpyType != 'A') return false;
    auto* A = static_cast<TPDFArray*>(Obj);
    if (A->Count() > 4096) return false;
    for (int32_t i = 0; i < A->Count(); ++i) {
      TPDFObject* Item = Resolve(A->GetItem(i));
      if (!Item || Item->SpyType != 'n') return false;
      const double V = static_cast<TPDFNumeric*>(Item)->AsDouble();
      if (!std::isfinite(V)) return false;
      Out.push_back(V);
    }
    return true;
  }

  std::unique_ptr<TPDFFunction> ReadSampled(TPDFDictionary* Dict, TPDFStream* Stream, int32_t M, int32_t N) {
    auto F = std::make_unique<TSampledFunction>();
    TZMLDoubleArray Size;
    if (!Numbers(Dict->EntryFor("Size"), Size) || static_cast<int32_t>(Size.size()) != M) return nullptr;
    int64_t Total = 1;
    for (double S : Size) {
      if (S < 1 || S > 65536 || S != std::floor(S)) return nullptr;
      F->FSize.push_back(static_cast<int32_t>(S));
      Total *= static_cast<int64_t>(S);
      // Testing after each factor limits the grid to 2^24 points and also keeps the product far
      // from 64-bit overflow.
      if (Total > (int64_t(1) << 24)) return nullptr;
    }
    TPDFObject* BpsObj = Resolve(Dict->EntryFor("BitsPerSample"));
    if (!BpsObj || BpsObj->SpyType != 'n') return nullptr;
    const int32_t Bps = static_cast<TPDFNumeric*>(BpsObj)->AsInteger();
    if (Bps != 1 && Bps != 2 && Bps != 4 && Bps != 8 && Bps != 12 && Bps != 16 && Bps != 24 && Bps != 32)
      return nullptr;
    if (Dict->Has("Encode")) {
      if (!Numbers(Dict->EntryFor("Encode"), F->FEncode) || static_cast<int32_t>(F->FEncode.size()) != 2 * M)
        return nullptr;
    } else {
      for (int32_t i = 0; i < M; ++i) {
        F->FEncode.push_back(0);
        // The default Encode spans the whole grid, from the first sample to the last.
        F->FEncode.push_back(F->FSize[i] - 1);
      }
    }
    TZMLDoubleArray Range;
    // The result can be ignored because Read has already accepted this entry with N pairs, which
    // also makes it the right size as the default Decode.
    Numbers(Dict->EntryFor("Range"), Range);
    if (Dict->Has("Decode")) {
      if (!Numbers(Dict->EntryFor("Decode"), F->FDecode) || static_cast<int32_t>(F->FDecode.size()) != 2 * N)
        return nullptr;
    } else {
      F->FDecode = Range;
    }
    const int64_t SampleCount = Total * N;
    const ByteString Data = Stream->GetDecodedStream();
    // Rounds the bit count up to whole bytes: 3 samples of 12 bits are 36 bits and need 5 bytes.
    // Checking before the resize keeps the bit loop inside Data and avoids a large allocation for
    // a short stream.
    if ((SampleCount * Bps + 7) / 8 > static_cast<int64_t>(Data.size())) return nullptr;
    F->FSamples.resize(static_cast<size_t>(SampleCount));
    const double MaxValue = std::ldexp(1.0, Bps) - 1;
    uint64_t BitPos = 0;
    for (int64_t i = 0; i < SampleCount; ++i) {
      uint64_t V = 0;
      // Samples are packed high bit first with no padding between them. At 4 bits, the byte 0xA5
      // holds 10 and then 5, stored as 10/15 and 5/15.
      for (int32_t b = 0; b < Bps; ++b, ++BitPos) {
        const uint8_t Byte = static_cast<uint8_t>(Data[BitPos >> 3]);
        V = (V << 1) | ((Byte >> (7 - (BitPos & 7))) & 1u);
      }
      F->FSamples[static_cast<size_t>(i)] = static_cast<double>(V) / MaxValue;
    }
    F->FOutputCount = N;
    return F;
  }

  std::unique_ptr<TPDFFunction> ReadExponential(TPDFDictionary* Dict) {
    auto F = std::make_unique<TExponentialFunction>();
    if (Dict->Has("C0")) {
      if (!Numbers(Dict->EntryFor("C0"), F->FC0)) return nullptr;
    } else {
      F->FC0 = {0};
    }
    if (Dict->Has("C1")) {
      if (!Numbers(Dict->EntryFor("C1"), F->FC1)) return nullptr;
    } else {
      F->FC1 = {1};
    }
    // C0 and C1 must have equal length because DoEvaluate pairs them. A C0 of three values without
    // a C1 is therefore rejected, since the default C1 has only one.
    if (F->FC0.size() != F->FC1.size() || F->FC0.empty() ||
        F->FC0.size() > static_cast<size_t>(TPDFFunction::kMaxOutputs))
      return nullptr;
    TPDFObject* NObj = Resolve(Dict->EntryFor("N"));
    if (!NObj || NObj->SpyType != 'n') return nullptr;
    F->FN = static_cast<TPDFNumeric*>(NObj)->AsDouble();
    F->FOutputCount = static_cast<int32_t>(F->FC0.size());
    return F;
  }

  std::unique_ptr<TPDFFunction> ReadStitching(TPDFDictionary* Dict, const TZMLDoubleArray& Domain, int32_t Depth) {
    auto F = std::make_unique<TStitchingFunction>();
    TPDFObject* List = Resolve(Dict->EntryFor("Functions"));
    if (!List || List->SpyType != 'A') return nullptr;
    auto* A = static_cast<TPDFArray*>(List);
    if (A->Count() < 1 || A->Count() > 256) return nullptr;
    for (int32_t i = 0; i < A->Count(); ++i) {
      auto Sub = Read(A->GetItem(i), Depth + 1);
      if (!Sub || Sub->InputCount() != 1) return nullptr;
      // Sub-functions must agree on their output count, because the stitched function reports a
      // single count whichever interval is used.
      if (i > 0 && Sub->OutputCount() != F->FFunctions[0]->OutputCount()) return nullptr;
      F->FFunctions.push_back(std::move(Sub));
    }
    const size_t K = F->FFunctions.size();
    if (!Numbers(Dict->EntryFor("Bounds"), F->FBounds) || F->FBounds.size() != K - 1) return nullptr;
    if (!Numbers(Dict->EntryFor("Encode"), F->FEncode) || F->FEncode.size() != 2 * K) return nullptr;
    double Prev = Domain[0];
    for (double B : F->FBounds) {
      // Bounds may repeat but not decrease. Between two equal bounds the interval is empty, and
      // the search in DoEvaluate steps past it.
      if (B < Prev || B > Domain[1]) return nullptr;
      Prev = B;
    }
    F->FOutputCount = F->FFunctions[0]->OutputCount();
    return F;
  }

  // Only a reference is held, so the callback must outlive the reader. Load meets this by using
  // the reader within a single call.
  const TPDFFindObjectEvent& FFind;
};

std::unique_ptr<TPDFFunction> TPDFFunction::Load(TPDFObject* AObject, const TPDFFindObjectEvent& AFindObject) {
  TPDFFunctionReader Reader(AFindObject);
  return Reader.Read(AObject, 0);
}

// Returns false with AOutputs empty when the input count does not match. AOutputs is cleared
// before AInputs is read, so the two must be different arrays.
bool TPDFFunction::Evaluate(const TZMLDoubleArray& AInputs, TZMLDoubleArray& AOutputs) const {
  AOutputs.clear();
  const int32_t M = InputCount();
  if (static_cast<int32_t>(AInputs.size()) != M || FOutputCount <= 0) return false;
  double In[kMaxInputs];
  for (int32_t i = 0; i < M; ++i) In[i] = Clip(AInputs[i], FDomain[2 * i], FDomain[2 * i + 1]);
  AOutputs.resize(static_cast<size_t>(FOutputCount));
  DoEvaluate(In, AOutputs.data());
  for (int32_t j = 0; j < FOutputCount; ++j) {
    // Must come before the Range clip, which would turn a NaN into the lower bound and an infinity
    // into the nearest limit. Without a Range the values stay unclipped.
    if (!std::isfinite(AOutputs[j])) AOutputs[j] = 0;
    if (2 * j + 1 < static_cast<int32_t>(FRange.size()))
      AOutputs[j] = Clip(AOutputs[j], FRange[2 * j], FRange[2 * j + 1]);
  }
  return true;
}

}  // namespace zembra
