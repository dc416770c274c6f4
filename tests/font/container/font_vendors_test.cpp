/*
 * Loads vendor lists from memory streams and checks the resulting table: how rows are parsed, that
 * a load replaces the previous rows, and that the built-in rows are present after it.
 */
#include "font/container/unicode/font_vendors.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

void LoadText(TFontVendors& aVendors, const std::string& aText) {
  TMemoryStream stream;
  stream.WriteBuffer(aText);
  stream.SetPosition(0);
  aVendors.LoadFromStream(stream);
}

// Rows present after each load, even one from an empty text.
constexpr int32_t kBuiltinCount = 8;

TEST(FontVendors, RowsOfTheFile) {
  TFontVendors vendors;
  // Ids are cut or padded with spaces to four characters, so "ABCDEFG" becomes "ABCD". Only the
  // first &amp; of a name is decoded, the later of two Q2 rows wins, and a line without a
  // separator gives no row.
  LoadText(vendors,
           "\xEF\xBB\xBF; Registered vendors\r\n"
           "; date\r\n"
           "AB  Name of AB\r\n"
           "ABCDEFG\tX\r\n"
           "X1 A &amp; B &amp; C\r\n"
           "  Q2\tFirst  \r\n"
           "Q2 Second\r\n"
           "NOSEPARATOR\r\n"
           "\t no id\r\n");  // the line is trimmed first
  const struct {
    const char* Id;
    const char* Name;
  } expected[] = {{"AB  ", "Name of AB"}, {"ABCD", "X"}, {"X1  ", "A & B &amp; C"}, {"Q2  ", "Second"}, {"no  ", "id"}};
  for (const auto& e : expected) EXPECT_EQ(vendors.GetVendor(e.Id), e.Name) << e.Id;
  EXPECT_EQ(vendors.Count(), 5 + kBuiltinCount);
  EXPECT_EQ(vendors.IndexOf("NOSE"), -1);
  // Lookup is case-sensitive, although the sort order checked below ignores case.
  EXPECT_EQ(vendors.GetVendor("ab  "), "");
  EXPECT_EQ(vendors.GetVendor("OV  "), "Orvanta");
  EXPECT_EQ(vendors.GetVendor("INKW"), "Quillane");
  for (int32_t i = 1; i < vendors.Count(); ++i)
    EXPECT_LE(CompareText(vendors.Get(i - 1).Id, vendors.Get(i).Id), 0) << i;
  EXPECT_THROW(vendors.Get(vendors.Count()), EListError);

  // A name is at most 255 UTF-16 units; the built-in rows replace loaded ones.
  LoadText(vendors, "OV   Someone else\nLONG " + std::string(300, 'n') + "\n");
  EXPECT_EQ(vendors.Count(), 1 + kBuiltinCount);
  EXPECT_EQ(vendors.GetVendor("OV  "), "Orvanta");
  EXPECT_EQ(vendors.GetVendor("LONG").size(), 255u);
  LoadText(vendors, "");
  EXPECT_EQ(vendors.Count(), kBuiltinCount);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
