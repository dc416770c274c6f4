/*
 * Checks a named location as a list of axis values: looking axes up by tag, writing the list to a
 * stream and reading it back, and refusing damaged streams. Loading appends to the list that is
 * there, and a failed load leaves both name and list alone.
 */
#include "font/variation/ds_location.h"

#include <gtest/gtest.h>

#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TDSLocation, FindAxisComparesTagsExactlyAndTakesTheFirst) {
  TDSLocation location;
  EXPECT_EQ(location.FindAxis("wght"), nullptr);
  TAxisValue& first = location.AddAxisValue("wght", 700, luUser, psNone);
  location.AddAxisValue("wght", 300, luUser, psNone);
  location.AddAxisValue(TTag(std::string_view("opszX")), 12, luDesign, psPlus);
  // Comparing addresses also requires that items stay where they are while later ones are added.
  EXPECT_EQ(location.FindAxis("wght"), &first);
  // The five characters given above were cut to four when the tag was made, so the item is found
  // as opsz.
  EXPECT_EQ(location.FindAxis("opsz")->Value, 12);
  EXPECT_EQ(location.FindAxis("WGHT"), nullptr);
  EXPECT_EQ(location.FindAxis("wdth"), nullptr);
}

TEST(TDSLocation, StreamKeepsNameTagsValuesAndUnitsButNotTheNudges) {
  TDSLocation location;
  location.SetName("Bold");
  location.AddAxisValue("wght", 700, luUser, psPlus);
  location.AddAxisValue("ab", -0.5, luNormalized, psMinus);
  TMemoryStream stream;
  location.SaveToStream(stream);

  TDSLocation read;
  read.AddAxisValue("wdth", 100, luDesign, psNone);
  stream.SetPosition(0);
  read.LoadFromStream(stream);
  EXPECT_EQ(read.Name(), "Bold");
  ASSERT_EQ(read.Count(), 3);  // appended after what was there
  EXPECT_EQ(read.Items(0).Tag, TTag("wdth"));
  const TAxisValue& weight = read.Items(1);
  EXPECT_EQ(weight.Tag, TTag("wght"));
  EXPECT_EQ(weight.Value, 700);
  EXPECT_EQ(weight.UnitType, luUser);
  EXPECT_EQ(weight.PositionSpecifier, psNone);
  // A short tag comes back padded, so the unpadded tag no longer finds it.
  EXPECT_EQ(read.Items(2).Tag, TTag("ab  "));
  EXPECT_EQ(read.FindAxis("ab"), nullptr);
  EXPECT_EQ(read.Items(2).UnitType, luNormalized);
}

TEST(TDSLocation, DamagedStreamsRaiseAndChangeNothing) {
  // One complete axis record is written in each case. A count of 2 runs out of data, -1 is no
  // valid count, and 3 lies beyond the known units.
  for (auto [count, unit] : {std::pair<int32_t, uint8_t>{2, 0}, {-1, 0}, {1, 3}}) {
    TMemoryStream stream;
    WriteUnicodeString(stream, "X");
    WriteInt32(stream, count);
    WriteTag(stream, "wght");
    WriteDouble(stream, 1);
    WriteUInt8(stream, unit);
    stream.SetPosition(0);
    TDSLocation location;
    location.SetName("Keep");
    EXPECT_THROW(location.LoadFromStream(stream), EReadError) << count << " " << int{unit};
    EXPECT_EQ(location.Name(), "Keep");
    EXPECT_EQ(location.Count(), 0);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
