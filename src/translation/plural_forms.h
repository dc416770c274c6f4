// Plural rules: which of a count-dependent text's list texts a count selects
// in a language, the rules' names in language and master files, and the
// number of forms of each rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

enum class TPluralForms : uint8_t {
  Form1,
  Form2a,
  Form2b,
  Form3a,
  Form3b,
  Form3c,
  Form3d,
  Form3e,
  Form3f,
  Form3g,
  Form4,
  Form6
};

// The rule named exactly (case-sensitively) "form1" .. "form6"; any other
// text, the empty one included, gives Form2a.
TPluralForms StrToPluralForms(std::string_view aText);
// The lower-case name; a value outside the enumeration gives "form2a".
std::string PluralFormsToStr(TPluralForms aRule);
// 1, 2, 3, 4 or 6; 0 for a value outside the enumeration.
int32_t PluralFormCount(TPluralForms aRule);
// The form index of a count under a rule; -1 for a negative count or a
// value outside the enumeration.
int32_t PluralFormIndex(TPluralForms aRule, int32_t aCount);

}  // namespace quillane
