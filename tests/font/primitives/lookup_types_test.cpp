/*
 * Checks the conversions from the program's own lookup codes to names, OpenType lookup numbers and
 * icons. GPOS and GSUB kinds share one range of codes, so a code tells both table and kind, while
 * the OpenType number alone is ambiguous: 1 is SingleAdjustment as well as SingleSubstitution.
 */
#include "font/primitives/lookup_types.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(LookupTypes, TableOfCodes) {
  struct Row {
    int32_t Code;
    const char* Name;
    bool Gpos;
    bool Gsub;
    uint16_t Number;
    int32_t Icon;
  };
  const Row rows[] = {
      {0, "Unknown", false, false, 0, 183},
      {1, "SingleAdjustment", true, false, 1, 184},
      {3, "MarkToBase", true, false, 4, 186},
      {5, "ChainedContextPositioning", true, false, 8, 190},
      {7, "CursiveAttachment", true, false, 3, 189},
      {8, "ContextPositioning", true, false, 7, 183},
      {11, "SingleSubstitution", false, true, 1, 191},
      {16, "Context", false, true, 5, 183},
      {17, "ReverseChainingContext", false, true, 8, 183},
      {255, "Extension", false, false, 0, 183},
      {9, "", false, false, 0, 183},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Code);
    EXPECT_EQ(LookupTypeName(row.Code), row.Name);
    EXPECT_EQ(IsGPOSLookupType(row.Code), row.Gpos);
    EXPECT_EQ(IsGSUBLookupType(row.Code), row.Gsub);
    EXPECT_EQ(OpenTypeLookupType(row.Code), row.Number);
    EXPECT_EQ(LookupTypeIconIndex(row.Code), row.Icon);
    // A number is given just for codes of the table asked about: 11 is number 1 in GSUB but 0
    // here.
    EXPECT_EQ(GPOSLookupTypeNumber(row.Code), row.Gpos ? row.Number : 0);
    EXPECT_EQ(GSUBLookupTypeNumber(row.Code), row.Gsub ? row.Number : 0);
  }
}

TEST(LookupTypes, ContextDecodingAndIcons) {
  for (int32_t code : {5, 8, 15, 16, 17}) EXPECT_TRUE(IsContextLookupType(code)) << code;
  for (int32_t code : {0, 1, 14, 31, 32}) EXPECT_FALSE(IsContextLookupType(code)) << code;
  EXPECT_TRUE(IsUnknownLookupType(0));
  EXPECT_FALSE(IsUnknownLookupType(255));

  // Both outputs start at 9, which no call below returns, so an output left unset shows. Codes 6
  // and 15 decode to flags 0 and 1; 255 gets flag 1 too, although it is not a GSUB type.
  uint8_t flag = 9;
  uint16_t number = 9;
  DecodeLookupType(255, flag, number);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(number, 0);
  DecodeLookupType(6, flag, number);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(number, 5);
  DecodeLookupType(15, flag, number);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(number, 6);

  EXPECT_EQ(LayoutIconIndex(-1), 179);
  EXPECT_EQ(LayoutIconIndex(255), 179);  // taken as a signed byte
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
