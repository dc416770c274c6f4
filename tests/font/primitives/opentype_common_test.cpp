/*
 * Checks the value format bits as text and as record size, the name tables, and the glyph list.
 */
#include "font/primitives/opentype_common.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(OpenTypeCommon, ValueFormats) {
  EXPECT_EQ(ValueFormatToString(0), "[]");
  EXPECT_EQ(ValueFormatToString(5), "[XPlacement,XAdvance]");
  EXPECT_EQ(ValueFormatToString(0x1F0), "[XPlaDevice,YPlaDevice,XAdvDevice,YAdvDevice]");  // bit 8 ignored
  EXPECT_EQ(ValueFormatToString(TValueFormats{vfYPlacement, vfYAdvance}.Bits()), "[YPlacement,YAdvance]");
  EXPECT_EQ(ValueRecordSize(0xFF), 16);
  // Only the low byte counts: 0x05 has two bits set, and each field takes two bytes.
  EXPECT_EQ(ValueRecordSize(0xFF05), 4);
  EXPECT_EQ(ValueRecordSize(0), 0);
}

TEST(OpenTypeCommon, Names) {
  EXPECT_STREQ(kLookupFlagNames[4], "UseMarkFilteringSet");
  EXPECT_STREQ(kLookupFlagNames[14], "Reserved");
  // The index is the lookup type minus one, so type 8 is at 7.
  EXPECT_STREQ(kGPOSLookupTypeNames[0], "Single adjustment");
  EXPECT_STREQ(kGPOSLookupTypeNames[7], "Chained Context positioning");

  TGlyphIdList glyphs;
  glyphs.Add(65535);
  glyphs.Add(3);
  // Glyphs stay in the order of adding, unsorted.
  EXPECT_EQ(glyphs.IndexOf(3), 1);
  EXPECT_THROW(glyphs.Get(2), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
