// The expression evaluator and the evaluation of a layer's linked metrics:
// the six texts in the order LSB, RSB, AW, TSB, BSB, AH, each result applied
// at once, and the resolver that answers the calls by reading other glyphs,
// the base component and the font metrics.
#include "font/glyph/linked_metrics.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/variation/font_masters.h"
#include "rtl/utf.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII is decided without the table, so plain names scan even when UnicodeNames is not set; every
// other code point then counts as no letter. The comparison relies on the letter categories
// standing in the enumeration up to gcOtherLetter.
bool IsUnicodeLetter(uint32_t aCodePoint) {
  if (aCodePoint < 0x80) return IsAsciiLetter(static_cast<char>(aCodePoint));
  if (!UnicodeNames) return false;
  const TUnicodeMapping* info = UnicodeNames->GetUnicodeCodePointInfo(aCodePoint);
  return info != nullptr && info->GeneralCategory <= gcOtherLetter;
}

}  // namespace

// ---- the scanner

void TBasicExpression::Fail() {
  // The flag stays set until the next Process, and NextToken reads nothing more while it is set,
  // so the recursive grammar unwinds without scanning further or asking the callback again.
  fFailed = true;
  fTokenType = etUnknown;
}

// Only the blank counts as space. A tab or line break reaches ReadToken as an unknown character
// and makes the expression invalid.
void TBasicExpression::SkipSpaces() {
  while (Peek() == ' ' && !AtEnd()) ++fNextCharPos;
}

// Reads one name, with or without quotes, and the blanks around it. The hyphen belongs to a name:
// "A-B" is one glyph name, while "A - B" is a subtraction, because the blank ends the name before
// the minus sign is seen.
void TBasicExpression::ReadParameter() {
  SkipSpaces();
  const bool quoted = Peek() == '"' && !AtEnd();
  if (quoted) ++fNextCharPos;
  const size_t start = fNextCharPos;
  while (!AtEnd()) {
    const char c = Peek();
    // A digit continues a name but cannot open one: "a1" is read whole, while "1a" gives an empty
    // name with the position still on the 1, which ReadParameterList then rejects.
    if (c == '-' || c == '.' || c == '_' || (IsDigit(c) && fNextCharPos > start)) {
      ++fNextCharPos;
      continue;
    }
    // The code point is decoded from a copy of the position, so a character that is no letter
    // stays unread for the caller to judge.
    size_t pos = fNextCharPos;
    const uint32_t codePoint = NextCodePoint(fInput, pos);
    if (!IsUnicodeLetter(codePoint)) break;
    fNextCharPos = pos;
  }
  const std::string parameter = fInput.substr(start, fNextCharPos - start);
  if (quoted) {
    if (Peek() != '"' || AtEnd()) {
      Fail();
      return;
    }
    ++fNextCharPos;
  }
  SkipSpaces();
  // An empty name is dropped, so "self()" arrives with an empty list, which ResolveLinkedMetric
  // tests for.
  if (!parameter.empty()) fCallbackParams.push_back(parameter);
}

// Starts behind the opening parenthesis and consumes the closing one. The parameters are names and
// not expressions, so a call nested inside a callback's list fails; only min, max, abs and round
// take expressions.
void TBasicExpression::ReadParameterList() {
  for (;;) {
    ReadParameter();
    if (fFailed) return;
    const char c = Peek();
    if (AtEnd() || (c != ')' && c != ',')) {
      Fail();
      return;
    }
    ++fNextCharPos;
    if (c == ')') return;
  }
}

void TBasicExpression::ReadToken() {
  fTokenStart = fNextCharPos;
  if (AtEnd()) {
    fTokenType = etEOS;
    return;
  }
  const char c = Peek();
  if (c == ' ') {
    SkipSpaces();
    fTokenType = etSpace;
    return;
  }
  // A number has no sign here; Factor applies it. "12.5" is read whole, and a number too large for
  // a double fails in from_chars instead of turning into infinity.
  if (IsDigit(c)) {
    while (IsDigit(Peek()) && !AtEnd()) ++fNextCharPos;
    if (Peek() == '.' && !AtEnd()) {
      ++fNextCharPos;
      while (IsDigit(Peek()) && !AtEnd()) ++fNextCharPos;
    }
    const char* first = fInput.data() + fTokenStart;
    const char* last = fInput.data() + fNextCharPos;
    const auto [end, error] = std::from_chars(first, last, fNumber);
    if (error != std::errc() || end != last) {
      Fail();
      return;
    }
    fTokenType = etNumber;
    return;
  }
  // A quoted token takes everything up to the next quote as it stands, without the letter test of
  // ReadParameter. Names that do not start with an ASCII letter, such as ".notdef", can be written
  // only this way at the start of a term. The empty function name makes the resolver read the
  // metric being evaluated.
  if (c == '"') {
    const size_t close = fInput.find('"', fNextCharPos + 1);
    if (close == std::string::npos) {
      Fail();
      return;
    }
    fFunction.clear();
    fCallbackParams.assign(1, fInput.substr(fNextCharPos + 1, close - fNextCharPos - 1));
    fNextCharPos = close + 1;
    fTokenType = etCallback;
    return;
  }
  // A run of letters is a function only when the parenthesis follows directly: "min(" is the
  // operation, "min (" the glyph name min. Otherwise the position goes back to the start and
  // ReadParameter reads the name again with its dots, digits and hyphens, as in "a.alt1".
  if (IsAsciiLetter(c)) {
    const size_t remembered = fNextCharPos;
    while (IsAsciiLetter(Peek()) && !AtEnd()) ++fNextCharPos;
    fCallbackParams.clear();
    if (Peek() == '(' && !AtEnd()) {
      fFunction = fInput.substr(remembered, fNextCharPos - remembered);
      ++fNextCharPos;
      SkipSpaces();
      // For these four the parenthesis is already consumed, so the NextToken in Factor loads the
      // first token of the argument.
      if (fFunction == "min") {
        fTokenType = etMin;
      } else if (fFunction == "max") {
        fTokenType = etMax;
      } else if (fFunction == "abs") {
        fTokenType = etAbs;
      } else if (fFunction == "round") {
        fTokenType = etRound;
      } else {
        fTokenType = etCallback;
        ReadParameterList();
      }
      return;
    }
    // A bare glyph name: one parameter, no function.
    fNextCharPos = remembered;
    fFunction.clear();
    fTokenType = etCallback;
    ReadParameter();
    return;
  }
  ++fNextCharPos;
  switch (c) {
    case '(': fTokenType = etLeftParenthesis; break;
    case ')': fTokenType = etRightParenthesis; break;
    case '*': fTokenType = etMultiply; break;
    case '+': fTokenType = etPlus; break;
    case ',': fTokenType = etComma; break;
    case '-': fTokenType = etMinus; break;
    case '/': fTokenType = etDivide; break;
    default: fTokenType = etUnknown; break;
  }
}

// The grammar looks one token ahead: each rule starts with its first token loaded and returns with
// the first token behind it loaded. Space tokens are dropped here, so the rules need no case for
// them.
void TBasicExpression::NextToken() {
  if (fFailed) return;
  do {
    ReadToken();
  } while (fTokenType == etSpace && !fFailed);
}

// ---- the grammar

double TBasicExpression::Expression() {
  // Works from left to right, so 10-3-2 gives 5. The operator is remembered before NextToken
  // replaces fTokenType.
  double value = Term();
  while (!fFailed && (fTokenType == etPlus || fTokenType == etMinus)) {
    const bool plus = fTokenType == etPlus;
    NextToken();
    const double term = Term();
    value = plus ? value + term : value - term;
  }
  return value;
}

double TBasicExpression::Term() {
  // Products bind tighter than sums because Expression takes its operands from here: 2+3*4 gives
  // 14. A zero divisor fails the whole expression.
  double value = Factor();
  while (!fFailed && (fTokenType == etMultiply || fTokenType == etDivide)) {
    const bool multiply = fTokenType == etMultiply;
    NextToken();
    const double factor = Factor();
    if (multiply)
      value *= factor;
    else if (factor == 0)
      fFailed = true;
    else
      value /= factor;
  }
  return value;
}

double TBasicExpression::Factor() {
  if (fFailed) return 0;
  switch (fTokenType) {
    case etNumber: {
      const double value = fNumber;
      NextToken();
      return value;
    }
    case etCallback: {
      bool valid = false;
      double value = 0;
      // The call has to come before NextToken, since scanning a following name overwrites
      // fFunction and fCallbackParams.
      if (fCallback) fCallback(this, fDestination, fFunction, fCallbackParams, valid, value);
      NextToken();
      if (fCallback && valid) return value;
      fFailed = true;
      return 0;
    }
    case etPlus:
      NextToken();
      return Factor();
    // The sign applies to the next factor only and may follow another operator: 2*-3 gives -6.
    case etMinus:
      NextToken();
      return -Factor();
    case etMin:
    case etMax: {
      // Exactly two arguments are accepted. A missing comma or parenthesis only sets the flag; the
      // calls after it then return quickly, and Process discards the number. For example, max(20,
      // 5*3) gives 20.
      const bool isMin = fTokenType == etMin;
      NextToken();
      const double first = Expression();
      if (fTokenType != etComma) fFailed = true;
      NextToken();
      const double second = Expression();
      if (fTokenType != etRightParenthesis) fFailed = true;
      NextToken();
      if (isMin) return first > second ? second : first;
      return second > first ? second : first;
    }
    case etAbs:
    case etRound:
    case etLeftParenthesis: {
      // The kind is kept because NextToken overwrites fTokenType. Under the default rounding mode
      // nearbyint takes halves to the even neighbour: round(2.5) is 2 and round(3.5) is 4.
      const TExpressionTokenType kind = fTokenType;
      NextToken();
      double value = Expression();
      if (fTokenType != etRightParenthesis) fFailed = true;
      NextToken();
      if (kind == etAbs) value = std::fabs(value);
      if (kind == etRound) value = std::nearbyint(value);
      return value;
    }
    default:
      fFailed = true;
      return 0;
  }
}

bool TBasicExpression::Process(const std::string& aInput) {
  // The text is rewritten before scanning: "+=10" becomes "self()+10", so a metric of 40 yields
  // 50, and a single leading "=" is dropped.
  fInput = aInput;
  if (fInput.rfind("+=", 0) == 0)
    fInput = "self()+" + fInput.substr(2);
  else if (fInput.rfind("-=", 0) == 0)
    fInput = "self()-" + fInput.substr(2);
  else if (fInput.rfind('=', 0) == 0)
    fInput.erase(0, 1);
  fFailed = false;
  fNextCharPos = 0;
  fTokenType = etUnknown;
  fFunction.clear();
  fCallbackParams.clear();
  try {
    NextToken();
    const double value = Expression();
    // The whole text has to be used up: "10 20" stops at the second number and is invalid, and so
    // is an empty text.
    if (fFailed || fTokenType != etEOS) return false;
    // Rounding happens once, on the final result, so fractions inside the expression survive until
    // here. The range is tested before the cast because converting a double outside int32_t is
    // undefined.
    const double rounded = std::nearbyint(value);
    // A result no metric can hold is no result.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max())
      return false;
    // Written on success only; callers must look at the result of Process before they read Value.
    fValue = static_cast<int32_t>(rounded);
    return true;
  } catch (const EWorkBudgetSpent&) {
    // A spent work budget has to reach the caller and must not be taken for an invalid expression,
    // so this handler stands ahead of the general one.
    throw;
  } catch (const std::exception&) {
    // An expression that cannot be evaluated is invalid: the answer, not
    // a loss (the metric keeps its value and shows the expression invalid).
    return false;
  }
}

// ---- the layer's linked metrics

void TOutlineMetrics::UpdateLinkedMetrics() {
  // These pointers, the texts and the has and values arrays are all indexed by
  // TExpressionDestination, so their order must match the enumeration. A metric without an
  // expression counts as valid.
  bool* const valid[6] = {&fExpressionValidLSB, &fExpressionValidRSB, &fExpressionValidAW,
                          &fExpressionValidTSB, &fExpressionValidBSB, &fExpressionValidAH};
  for (bool* flag : valid) *flag = true;
  const TGlyphContainer* glyph = fParent != nullptr ? fParent->GetGlyph() : nullptr;
  // A metric set to a plain value gives an empty text and is skipped below; so does one that
  // points to the glyph when the layer has no glyph.
  const auto text = [glyph](TExpressionTarget aTarget, const std::string& aLayerText,
                            const std::string& (TGlyphContainer::*aGlyphText)() const) -> std::string {
    if (aTarget == etLayer) return aLayerText;
    if (aTarget == etGlyph && glyph != nullptr) return (glyph->*aGlyphText)();
    return {};
  };
  const std::string texts[6] = {text(fTargetLSB, fExpressionLSB, &TGlyphContainer::ExpressionLSB),
                                text(fTargetRSB, fExpressionRSB, &TGlyphContainer::ExpressionRSB),
                                text(fTargetAW, fExpressionAW, &TGlyphContainer::ExpressionAW),
                                text(fTargetTSB, fExpressionTSB, &TGlyphContainer::ExpressionTSB),
                                text(fTargetBSB, fExpressionBSB, &TGlyphContainer::ExpressionBSB),
                                text(fTargetAH, fExpressionAH, &TGlyphContainer::ExpressionAH)};
  bool has[6];
  // Tells that a text is present, not that it evaluates: a side bearing whose expression fails
  // still counts when the advance is checked against both bearings.
  for (int i = 0; i < 6; ++i) has[i] = !texts[i].empty();
  int32_t values[6] = {};
  const TBasicExpressionCallback resolver = [this](TBasicExpression* aSender, TExpressionDestination aDestination,
                                                   const std::string& aFunction,
                                                   const std::vector<std::string>& aParams, bool& aValid,
                                                   double& aValue) {
    ResolveLinkedMetric(aSender, aDestination, aFunction, aParams, aValid, aValue);
  };
  for (int i = 0; i < 6; ++i) {
    if (!has[i]) continue;
    // Both side bearings fix the advance, both vertical bearings the
    // advance height.
    if ((i == edAW && has[edLSB] && has[edRSB]) || (i == edAH && has[edTSB] && has[edBSB])) {
      *valid[i] = false;
      continue;
    }
    TBasicExpression expression(resolver, static_cast<TExpressionDestination>(i));
    if (!expression.Process(texts[i])) {
      *valid[i] = false;
      continue;
    }
    // The value is whole; a side bearing that already rounds to it stays
    // as it is. Measured along the slant, side bearings are seldom whole,
    // and setting them exactly would move a component placed at its own
    // side bearing (and every imported italic composite) by a fraction.
    const int32_t v = values[i] = expression.Value();
    switch (i) {
      case edLSB:
        if (IntValueLSBSlanted() != v) SetLSBValueLL14(v);
        break;
      case edRSB:
        if (IntValueRSBSlanted() != v) SetRSBValueLL14(v);
        break;
      case edTSB:
        if (IntValueTSB() != v) SetTSBValueLL14(v);
        break;
      case edBSB:
        if (IntValueBSB() != v) SetBSBValueLL14(v);
        break;
      case edAW:
        // Changing the advance shifts the right bearing, so a valid right bearing expression is
        // restored by moving the outline. With advance 600, right edge 520 and bearing 50 the move
        // is 600 - 520 - 50 = 30. With a left bearing expression alone the outline stays where it
        // is.
        InitAW(v);
        if (has[edRSB] && !has[edLSB] && fExpressionValidRSB && IntValueRSBSlanted() != values[edRSB])
          MoveHorizontal(fAdvanceWidth - SlantedBox().Right - values[edRSB]);
        break;
      case edAH:
        // The vertical counterpart keeps the outline in place and sets the vertical offset: height
        // 1000, Top -200 and bottom bearing 50 give 1000 - 200 - 50 = 750.
        InitAH(v);
        if (has[edBSB] && !has[edTSB] && fExpressionValidBSB)
          SetVerticalOffset(fAdvanceHeight + SlantedBox().Top - values[edBSB]);
        break;
      default: break;
    }
  }
}

void TOutlineMetrics::ClearInvalidExpressions() {
  // Evaluating first brings the flags up to date, and it also applies the expressions that are
  // valid. An advance refused because both bearings are linked loses its link here too.
  UpdateLinkedMetrics();
  if (!fExpressionValidLSB) SetTargetLSB(etValue);
  if (!fExpressionValidRSB) SetTargetRSB(etValue);
  if (!fExpressionValidAW) SetTargetAW(etValue);
  if (!fExpressionValidTSB) SetTargetTSB(etValue);
  if (!fExpressionValidBSB) SetTargetBSB(etValue);
  if (!fExpressionValidAH) SetTargetAH(etValue);
}

// ---- the resolver

namespace {

// In the order of TExpressionDestination, since it is read both ways: from name to index, and from
// index to the default function of a bare glyph name.
const char* const kDestinationNames[6] = {"lsb", "rsb", "aw", "tsb", "bsb", "ah"};

int32_t DestinationIndex(const std::string& aName) {
  for (int32_t i = 0; i < 6; ++i)
    if (aName == kDestinationNames[i]) return i;
  return -1;
}

bool IsBoxFunction(const std::string& aName) {
  // A name added here also needs a branch at the end of ResolveLinkedMetric, where the last else
  // returns the height for whatever is left.
  return aName == "bl" || aName == "br" || aName == "bw" || aName == "bt" || aName == "bb" || aName == "bh";
}

}  // namespace

void TOutlineMetrics::ResolveLinkedMetric(TBasicExpression* /*aSender*/, TExpressionDestination aDestination,
                                          const std::string& aFunction, const std::vector<std::string>& aParams,
                                          bool& aValid, double& aValue) {
  // Invalid until a value is found: each early return below makes Factor fail the whole
  // expression, and the metric keeps its value.
  aValid = false;
  aValue = 0;
  TGlyphContainer* glyph = fParent != nullptr ? fParent->GetGlyph() : nullptr;
  if (glyph == nullptr) return;
  TFontContainer& font = *glyph->FontContainer();
  std::string function = aFunction == "umm" ? std::string("comp") : aFunction;

  if (function == "self" && aParams.empty()) {
    // A relative expression can be answered only once the glyph has this state; before that it is
    // invalid. The value read is the current one, after the metrics earlier in this pass were
    // applied.
    if (!glyph->States().Contains(gsAutoAttachProcessed)) return;
    switch (aDestination) {
      case edLSB: aValue = IntValueLSBSlanted(); break;
      case edRSB: aValue = IntValueRSBSlanted(); break;
      case edAW: aValue = fAdvanceWidth; break;
      case edTSB: aValue = IntValueTSB(); break;
      case edBSB: aValue = IntValueBSB(); break;
      case edAH: aValue = IntValueAH(); break;
    }
    aValid = true;
    return;
  }
  // A bare glyph name means the same metric of that glyph: "A" in the LSB text reads the LSB of A.
  if (function.empty()) function = kDestinationNames[aDestination];
  if (aParams.size() > 2) return;

  // The second parameter names a master: aw(A, Bold) reads the advance of A there. Without it the
  // base layer of this layer is used, and an unknown master makes the expression invalid.
  TBaseLayer* layer = fParent->BaseLayer();
  if (aParams.size() == 2) {
    TFontMaster* master = nullptr;
    if (!font.FontMasters().FindByName(aParams[1], master)) return;
    layer = master;
  }

  if (function == "snap") {
    if (aParams.empty() || layer == nullptr) return;
    if (aDestination != edTSB && aDestination != edBSB) return;
    double m = 0;
    {
      // The metrics are needed only while one number is copied out, so the instance is released at
      // the end of this block.
      const std::unique_ptr<TMetricsInstance> metrics = font.FontMasters().MetricsNeeded(*layer);
      const std::string& name = aParams[0];
      if (name == "typoascender")
        m = metrics->Metrics().TypoAscender();
      else if (name == "typodescender")
        m = metrics->Metrics().TypoDescender();
      else if (name == "xheight")
        m = metrics->Metrics().xHeight();
      else if (name == "capheight")
        m = metrics->Metrics().CapHeight();
      else if (name != "baseline" && name != "origin")
        return;
    }
    const TDoubleRect ink = InkBox();
    // Gives the bearing from the ink edge to the chosen line. Bottom is the larger y: with a cap
    // height of 700 and ink up to 712 the top bearing is -12. For the baseline m stays 0, and ink
    // down to -10 gives a bottom bearing of -10.
    aValue = aDestination == edTSB ? m - ink.Bottom : ink.Top - m;
    aValid = true;
    return;
  }

  const int32_t metric = DestinationIndex(function);
  const bool component = function == "base" || function == "comp";
  if (metric < 0 && !component && !IsBoxFunction(function)) return;

  TOutlineBase* outline = Outline();
  if (outline == nullptr) return;
  TGlyphContainer* referred = nullptr;
  int32_t elementIndex = -1;
  double scale = 1;
  if (function == "base") {
    TOutlineComponent* element = nullptr;
    // The function base needs a component as the very first element; a path in that place makes
    // the expression invalid.
    if (outline->Elements().Count() == 0 || !outline->Elements().ElementAsComponent(0, element)) return;
    referred = element->Component().GetGlyph();
    elementIndex = 0;
    scale = element->Component().xScale;
  } else if (!aParams.empty()) {
    if (!font.GlyphByName(aParams[0], referred)) return;
  } else {
    referred = glyph;
  }
  if (referred == nullptr) return;
  if (function == "comp") {
    if (aParams.empty()) return;
    // When the glyph is used more than once, right and bottom bearings follow its last use and the
    // other metrics its first.
    const bool last = aDestination == edRSB || aDestination == edBSB;
    elementIndex = last ? outline->Elements().FindLast(aParams[0]) : outline->Elements().FindFirst(aParams[0]);
    if (elementIndex < 0) return;
  }

  // A referred glyph evaluates its own links first; one already done in
  // this pass (this one too) answers at once, so cycles end.
  referred->UpdateLinkedMetrics(false);
  // The layer and metrics below are reached through this instance, so it has to live until the
  // last read. It is fetched after the update above so that the referred links are already
  // applied.
  const std::unique_ptr<TLayerInstance> instance = referred->Layers().InstanceNeededEx(layer);
  TBaseGlyphLayer& referredLayer = instance->Layer();
  const TOutlineMetrics& M = referredLayer.Metrics();

  if (component) {
    // The element's position in the component list.
    int32_t componentIndex = 0;
    // GetSkewedBoundingBox counts components only. With the elements path, A, B, comp(B) has
    // element index 2 but component index 1.
    for (int32_t i = 0; i < elementIndex; ++i) {
      TOutlineComponent* element = nullptr;
      if (outline->Elements().ElementAsComponent(i, element)) ++componentIndex;
    }
    // Degrees to radians. The component box is skewed by the italic angle so that it can be
    // compared with SlantedBox; the vertical bearings compare it with the ink box.
    const double angle = font.ItalicAngle(fParent->BaseLayer()) * 0.017453292519943295;
    const TDoubleRect C = outline->GetSkewedBoundingBox(componentIndex, angle);
    const TDoubleRect D = SlantedBox();
    const TDoubleRect I = InkBox();
    const double s = scale;
    // The component's own bearing and its box in this outline are summed
    // first: for a component in place they cancel exactly, and the value is
    // then this outline's own bearing to the last bit. Summed the other way,
    // a bearing of exactly half a unit could come out a hair past it, round
    // the other way and move the outline by half a unit.
    switch (aDestination) {
      // Keeps the component's bearing even when other parts stick out: bearing 50, component left
      // 50 and outline left 20 give 20. A negative scale mirrors the component, so its right
      // bearing stands on the left.
      case edLSB:
        aValue = ((s >= 0 ? s * M.ValueLSBSlanted() : -s * M.ValueRSBSlanted()) - C.Left) + D.Left;
        break;
      // Likewise on the right: bearing 40, component right 500 and outline right 530 give 40 + 500
      // - 530 = 10.
      case edRSB:
        aValue = ((s >= 0 ? s * M.ValueRSBSlanted() : -s * M.ValueLSBSlanted()) + C.Right) - D.Right;
        break;
      case edAW: aValue = M.ValueAW(); break;
      case edAH: aValue = M.ValueAH(); break;
      case edTSB: aValue = (M.ValueTSB() + C.Bottom) - I.Bottom; break;
      case edBSB: aValue = (M.ValueBSB() - C.Top) + I.Top; break;
    }
    aValid = true;
    return;
  }

  // The test below compares layers, so lsb() in the LSB text is refused, while the same metric in
  // another master's layer, or another metric of this layer, is allowed.
  if (metric >= 0) {
    // A metric cannot refer to itself.
    if (&referredLayer == fParent && metric == aDestination) return;
    switch (metric) {
      case edLSB: aValue = M.ValueLSBSlanted(); break;
      case edRSB: aValue = M.ValueRSBSlanted(); break;
      case edAW: aValue = M.ValueAW(); break;
      case edTSB: aValue = M.ValueTSB(); break;
      case edBSB: aValue = M.ValueBSB(); break;
      default: aValue = M.ValueAH(); break;
    }
    aValid = true;
    return;
  }

  // Top is the smaller y, so bt, the upper edge, reads Bottom and bb reads Top: with Bottom 700
  // and Top -10, bt is 700, bb is -10 and bh is 710.
  const TDoubleRect box = referredLayer.Outline().BoundingBoxInk();
  if (function == "bl")
    aValue = box.Left;
  else if (function == "br")
    aValue = box.Right;
  else if (function == "bw")
    aValue = box.Right - box.Left;
  else if (function == "bt")
    aValue = box.Bottom;
  else if (function == "bb")
    aValue = box.Top;
  else
    aValue = box.Bottom - box.Top;
  aValid = true;
}

}  // namespace quillane
