/*
 * Pins down how a count selects a plural form, how many forms each rule has, and how rules convert
 * to and from their names. One test takes hand-picked counts around the points where a rule
 * switches form, another sweeps every rule over a range of counts, and the last covers names and
 * form counts. The loops cast 0 to 11 to the enumeration, so its values must keep this order.
 */
#include "translation/plural_forms.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using P = TPluralForms;

TEST(PluralForms, IndexOfACountUnderEachRule) {
  struct Case {
    P rule;
    int32_t count;
    int32_t index;
  };
  // Many counts are chosen because their last digits mislead: under Form3a 21 gives 0 as 1 does,
  // while 11 and 111 give 1 although they too end in 1.
  const Case cases[] = {
      {P::Form1, 0, 0},   {P::Form1, 7, 0},
      {P::Form2a, 0, 1},  {P::Form2a, 1, 0},  {P::Form2a, 2, 1},
      {P::Form2b, 0, 0},  {P::Form2b, 1, 0},  {P::Form2b, 2, 1},
      {P::Form3a, 0, 2},  {P::Form3a, 1, 0},  {P::Form3a, 11, 1}, {P::Form3a, 21, 0},  {P::Form3a, 111, 1},
      {P::Form3b, 1, 0},  {P::Form3b, 2, 1},  {P::Form3b, 0, 2},  {P::Form3b, 3, 2},
      {P::Form3c, 0, 1},  {P::Form3c, 1, 0},  {P::Form3c, 19, 1}, {P::Form3c, 20, 2},  {P::Form3c, 101, 1},
      {P::Form3c, 120, 2},
      {P::Form3d, 1, 0},  {P::Form3d, 12, 2}, {P::Form3d, 22, 1}, {P::Form3d, 10, 2},  {P::Form3d, 0, 2},
      {P::Form3e, 5, 2},  {P::Form3e, 22, 1}, {P::Form3e, 112, 2}, {P::Form3e, 21, 0}, {P::Form3e, 25, 2},
      {P::Form3f, 1, 0},  {P::Form3f, 4, 1},  {P::Form3f, 5, 2},  {P::Form3f, 22, 2},
      {P::Form3g, 1, 0},  {P::Form3g, 21, 2}, {P::Form3g, 22, 1}, {P::Form3g, 12, 2},
      {P::Form4, 101, 0}, {P::Form4, 102, 1}, {P::Form4, 104, 2}, {P::Form4, 105, 3},  {P::Form4, 0, 3},
      {P::Form6, 0, 0},   {P::Form6, 1, 1},   {P::Form6, 2, 2},   {P::Form6, 100, 5},  {P::Form6, 101, 5},
      {P::Form6, 102, 5}, {P::Form6, 103, 3}, {P::Form6, 110, 3}, {P::Form6, 111, 4},  {P::Form6, 199, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PluralFormIndex(c.rule, c.count), c.index) << PluralFormsToStr(c.rule) << " " << c.count;

  // A negative count selects no form, so the default texts are shown; so does
  // a value outside the enumeration.
  for (int r = 0; r <= 11; ++r) EXPECT_EQ(PluralFormIndex(static_cast<P>(r), -1), -1) << r;
  EXPECT_EQ(PluralFormIndex(static_cast<P>(12), 1), -1);
}

TEST(PluralForms, IndexesStayBelowTheFormCount) {
  // Counts up to 249 run twice through all endings of two digits, which matter to rules such as
  // Form6, where 102 gives 5 and 103 gives 3.
  for (int r = 0; r <= 11; ++r)
    for (int32_t n = 0; n < 250; ++n) {
      const int32_t i = PluralFormIndex(static_cast<P>(r), n);
      ASSERT_GE(i, 0);
      ASSERT_LT(i, PluralFormCount(static_cast<P>(r))) << r << " " << n;
    }
}

TEST(PluralForms, NamesAndCounts) {
  const char* names[] = {"form1",  "form2a", "form2b", "form3a", "form3b", "form3c",
                         "form3d", "form3e", "form3f", "form3g", "form4",  "form6"};
  const int32_t counts[] = {1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 4, 6};
  for (int r = 0; r <= 11; ++r) {
    EXPECT_EQ(PluralFormsToStr(static_cast<P>(r)), names[r]);
    EXPECT_EQ(StrToPluralForms(names[r]), static_cast<P>(r));
    EXPECT_EQ(PluralFormCount(static_cast<P>(r)), counts[r]);
  }
  EXPECT_EQ(StrToPluralForms("Form3a"), P::Form2a);  // names are case-sensitive
  EXPECT_EQ(StrToPluralForms(""), P::Form2a);
  EXPECT_EQ(StrToPluralForms("form3a "), P::Form2a);
  // An unknown value is named like the fallback rule but has no forms, so its name does not
  // convert back to it.
  EXPECT_EQ(PluralFormsToStr(static_cast<P>(12)), "form2a");
  EXPECT_EQ(PluralFormCount(static_cast<P>(12)), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
