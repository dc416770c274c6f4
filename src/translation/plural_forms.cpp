/*
 * Converts plural rules to and from their names and picks the form a number takes under a rule.
 * For a number of 0 or more, PluralFormIndex gives a zero-based index below the PluralFormCount of
 * the same rule.
 */
#include "translation/plural_forms.h"

namespace quillane {

namespace {

// Positions are cast to and from TPluralForms, so names and enumerators must stay in the same
// order.
constexpr const char* kNames[] = {"form1",  "form2a", "form2b", "form3a", "form3b", "form3c",
                                  "form3d", "form3e", "form3f", "form3g", "form4",  "form6"};
constexpr int kRuleCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);

}  // namespace

TPluralForms StrToPluralForms(std::string_view aText) {
  for (int i = 0; i < kRuleCount; ++i)
    if (aText == kNames[i]) return static_cast<TPluralForms>(i);
  // The match is exact, so an empty, unknown or differently cased name ends here.
  return TPluralForms::Form2a;
}

std::string PluralFormsToStr(TPluralForms aRule) {
  const int i = static_cast<int>(aRule);
  return (i >= 0 && i < kRuleCount) ? kNames[i] : "form2a";
}

int32_t PluralFormCount(TPluralForms aRule) {
  switch (aRule) {
    case TPluralForms::Form1: return 1;
    case TPluralForms::Form2a:
    case TPluralForms::Form2b: return 2;
    case TPluralForms::Form3a:
    case TPluralForms::Form3b:
    case TPluralForms::Form3c:
    case TPluralForms::Form3d:
    case TPluralForms::Form3e:
    case TPluralForms::Form3f:
    case TPluralForms::Form3g: return 3;
    case TPluralForms::Form4: return 4;
    case TPluralForms::Form6: return 6;
  }
  return 0;
}

int32_t PluralFormIndex(TPluralForms aRule, int32_t n) {
  // Turning negatives away here also keeps both remainders below from being negative.
  if (n < 0) return -1;
  const int32_t u = n % 10;   // the last digit
  const int32_t h = n % 100;  // the last two digits
  // False for 12 and 112, true for 22.
  const bool notTeen = h < 10 || h >= 20;
  switch (aRule) {
    case TPluralForms::Form1: return 0;
    case TPluralForms::Form2a: return n == 1 ? 0 : 1;
    case TPluralForms::Form2b: return (n == 0 || n == 1) ? 0 : 1;
    case TPluralForms::Form3a:
      if (u == 1 && h != 11) return 0;
      // 21 gives 0, 11 gives 1, and only zero itself gives 2.
      return n != 0 ? 1 : 2;
    case TPluralForms::Form3b:
      if (n == 1) return 0;
      return n == 2 ? 1 : 2;
    case TPluralForms::Form3c:
      if (n == 1) return 0;
      // 0, 19 and 119 give 1; 20 and 100 give 2.
      return (n == 0 || (h >= 1 && h <= 19)) ? 1 : 2;
    case TPluralForms::Form3d:
      if (u == 1 && h != 11) return 0;
      // 22 and 25 give 1; 11, 12 and 20 give 2.
      return (u >= 2 && notTeen) ? 1 : 2;
    case TPluralForms::Form3e:
      if (u == 1 && h != 11) return 0;
      // Unlike the previous rule, last digits 5 to 9 give 2: 24 gives 1, 25 gives 2.
      return (u >= 2 && u <= 4 && notTeen) ? 1 : 2;
    case TPluralForms::Form3f:
      if (n == 1) return 0;
      return (n >= 2 && n <= 4) ? 1 : 2;
    case TPluralForms::Form3g:
      if (n == 1) return 0;
      // Only 1 itself gives 0, so 21 gives 2 while 22 gives 1.
      return (u >= 2 && u <= 4 && notTeen) ? 1 : 2;
    case TPluralForms::Form4:
      // The last two digits decide: 101 gives 0, 102 gives 1, 104 gives 2, 100 gives 3.
      if (h == 1) return 0;
      if (h == 2) return 1;
      return (h == 3 || h == 4) ? 2 : 3;
    case TPluralForms::Form6:
      if (n == 0) return 0;
      if (n == 1) return 1;
      if (n == 2) return 2;
      if (h >= 3 && h <= 10) return 3;
      // The first three tests compare n itself, so 100, 101 and 102 reach this line and give 5,
      // while 111 gives 4.
      return (h >= 11 && h <= 99) ? 4 : 5;
  }
  return -1;
}

}  // namespace quillane
