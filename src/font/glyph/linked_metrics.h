// TBasicExpression: the evaluator of the short arithmetic texts that link a
// glyph layer's metrics to other glyphs ("lsb(o)", "aw(n)+20",
// "round(rsb(h)*0.9)", "base()", "=lsb(a)", "+=10").
//
// Grammar: expression := term {("+" | "-") term}; term := factor {("*" |
// "/") factor}; factor := number | call | "+" factor | "-" factor |
// min(e, e) | max(e, e) | abs(e) | round(e) | (e). A call is a name
// followed by a parameter list ("lsb(a, Bold)"), a bare glyph name ("a.sc",
// meaning the metric being computed of that glyph) or a quoted name; the
// callback resolves it. Only U+0020 counts as a space; numbers take "." as
// decimal separator; function names are case-sensitive. A parameter is a
// run of letters, "-", ".", "_" and digits (not first), optionally quoted.
//
// Process rewrites a leading "+=" to "self()+", "-=" to "self()-" and drops
// a leading "=", evaluates in doubles and rounds the result (halves to
// even). Any error fails the whole text; so does text left over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillane {

enum TExpressionDestination : uint8_t { edLSB, edRSB, edAW, edTSB, edBSB, edAH };

enum TExpressionTokenType : uint8_t {
  etUnknown,
  etEOS,
  etSpace,
  etComma,
  etNumber,
  etCallback,
  etPlus,
  etMinus,
  etMultiply,
  etDivide,
  etMin,
  etMax,
  etAbs,
  etRound,
  etLeftParenthesis,
  etRightParenthesis
};

class TBasicExpression;

// Resolves a call: sender, destination, function name (empty for a bare or
// quoted name), parameters; must set aValid and aValue.
using TBasicExpressionCallback =
    std::function<void(TBasicExpression* aSender, TExpressionDestination aDestination, const std::string& aFunction,
                       const std::vector<std::string>& aParams, bool& aValid, double& aValue)>;

class TBasicExpression {
 public:
  TBasicExpression(TBasicExpressionCallback aCallback, TExpressionDestination aDestination)
      : fDestination(aDestination), fCallback(std::move(aCallback)) {}

  // True when the whole text is one valid expression; its rounded value is
  // then in Value.
  bool Process(const std::string& aInput);
  int32_t Value() const { return fValue; }

 private:
  // The next token that is not a run of spaces.
  void NextToken();
  void ReadToken();
  void SkipSpaces();
  // Appends a non-empty parameter; false (failed) for an unclosed quote.
  void ReadParameter();
  void ReadParameterList();
  void Fail();
  double Expression();
  double Term();
  double Factor();
  char Peek() const { return fNextCharPos < fInput.size() ? fInput[fNextCharPos] : '\0'; }
  bool AtEnd() const { return fNextCharPos >= fInput.size(); }

  TExpressionDestination fDestination;
  TBasicExpressionCallback fCallback;
  std::string fInput;
  bool fFailed = false;
  int32_t fValue = 0;
  std::string fFunction;
  std::vector<std::string> fCallbackParams;
  TExpressionTokenType fTokenType = etUnknown;
  size_t fNextCharPos = 0;
  size_t fTokenStart = 0;
  double fNumber = 0;
};

}  // namespace quillane
