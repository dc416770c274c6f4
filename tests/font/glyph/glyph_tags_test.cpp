/*
 * Checks a table of coloured, described tags and the tag object that either refers to a table
 * entry by index or carries a colour of its own. The table cases cover defaults, lookup by colour,
 * copying and streams, including damaged ones that must leave the table as it was. The tag object
 * cases share a fixture that counts change notifications, because the number of notifications per
 * call is part of what is pinned down.
 */
#include "font/glyph/glyph_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Copies the whole stream from its start, whatever its current position, so a stream can be
// compared right after writing.
std::vector<uint8_t> BytesOf(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

TEST(TagSettings, NewTableHoldsTheFiveDefaultTags) {
  TTagSettings tags;
  const struct {
    TAlphaColor color;
    const char* description;
  } expected[] = {{0xFFFF6666, "Important"},
                  {0xFFFFC066, "Incomplete"},
                  {0xFF99FF9A, "Completed"},
                  {0xFFCD99FF, "Review"},
                  {0xFF99FEFF, "Workspace"}};
  ASSERT_EQ(tags.Count(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(tags.Items(i).TagColor(), expected[i].color);
    EXPECT_EQ(tags.Items(i).TagDescription(), expected[i].description);
    // The item index stays at -1 until RebuildIds assigns positions, while the default index is
    // set from the start.
    EXPECT_EQ(tags.Items(i).ItemIndex(), -1);
    EXPECT_EQ(tags.Items(i).DefaultIndex(), i);
  }
  // Asking for a colour outside the table gives 0, but asking for the item itself raises an error.
  EXPECT_EQ(tags.TagColor(5), 0u);
  EXPECT_EQ(tags.TagColor(-1), 0u);
  EXPECT_THROW(tags.Items(5), EArgumentOutOfRangeException);

  tags.RebuildIds();
  EXPECT_EQ(tags.Items(3).ItemIndex(), 3);
}

TEST(TagSettings, ForceColorFindsOrAppendsWithAGeneratedDescription) {
  const struct {
    TAlphaColor color;
    int32_t position;
    const char* description;
  } cases[] = {
      {0xFFFF6666, 0, "Important"},    // exists: nothing is added
      {0xFF9AFF99, 5, "Light Green"},  // exactly a named colour
      {0xFF000000, 5, "Tag 5"},        // nothing within reach
      {0x80FF6666, 5, "Tag 5"},        // the alpha counts: no match with position 0
      {0xFFFF99CD, 5, "Rose"},         // exactly "Orchid", but "Rose" is close and later
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TTagSettings tags;
    int changes = 0;
    tags.SetOnChange([&](TTagSettings&) { ++changes; });
    EXPECT_EQ(tags.ForceColor(c.color), c.position);
    // Position 0 stands for the one case whose colour is already in the table. The others append a
    // sixth entry, and the repeated call further down must find that entry.
    EXPECT_EQ(tags.Count(), c.position == 0 ? 5 : 6);
    EXPECT_EQ(tags.Items(c.position).TagDescription(), c.description);
    EXPECT_EQ(tags.Items(c.position).TagColor(), c.color);
    EXPECT_EQ(tags.ForceColor(c.color), c.position);
    EXPECT_EQ(changes, 0);
  }
}

TEST(TagSettings, ResetInitGlyphsAndAssign) {
  TTagSettings tags;
  int changes = 0;
  tags.SetOnChange([&](TTagSettings&) { ++changes; });
  tags.InitGlyphs();
  ASSERT_EQ(tags.Count(), 12);
  EXPECT_EQ(tags.Items(4).TagDescription(), "Light Green");
  EXPECT_EQ(tags.Items(11).TagColor(), 0xFF666666u);

  TTagSettings copy;
  copy.Reset();
  copy.AddTag();
  EXPECT_EQ(copy.Count(), 6);
  EXPECT_EQ(copy.Items(5).TagColor(), 0u);
  int copyChanges = 0;
  copy.SetOnChange([&](TTagSettings&) { ++copyChanges; });
  copy.Assign(tags);
  // Assign reports the replaced table as one change, whereas InitGlyphs, Reset and ForceColor
  // report none.
  EXPECT_EQ(copyChanges, 1);
  ASSERT_EQ(copy.Count(), 12);
  EXPECT_EQ(copy.Items(0).TagDescription(), "Red");

  tags.Reset();
  EXPECT_EQ(tags.Count(), 5);
  EXPECT_EQ(changes, 0);
}

TEST(TagSettings, StreamRoundTripAndOtherVersions) {
  TTagSettings tags;
  tags.ForceColor(0xFF010203);
  TMemoryStream stream;
  tags.SaveToStream(stream);

  TTagSettings loaded;
  // The target starts with twelve tags, so the count of six shows that loading replaces the table
  // and does not add to it.
  loaded.InitGlyphs();
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.Count(), 6);
  EXPECT_EQ(loaded.Items(5).TagColor(), 0xFF010203u);
  EXPECT_EQ(loaded.Items(5).TagDescription(), "Tag 5");
  EXPECT_EQ(loaded.Items(0).TagDescription(), "Important");

  TMemoryStream other;
  WriteInt32(other, 2);
  WriteInt32(other, 0);
  other.SetPosition(0);
  loaded.LoadFromStream(other);
  EXPECT_EQ(loaded.Count(), 0);
}

TEST(TagSettings, DamagedStreamRaisesAndKeepsTheTable) {
  // Numbers are stored with the low byte first: a leading 1, then the tag count, then for each tag
  // a colour, a description length and the text. The second sample announces nine bytes of text
  // but has two.
  const std::vector<std::vector<uint8_t>> damaged = {
      {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},                        // a count far beyond the stream
      {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 9, 0, 0, 0, 'a', 0},  // a description longer than the stream
  };
  for (const auto& bytes : damaged) {
    TTagSettings tags;
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    EXPECT_THROW(tags.LoadFromStream(stream), EReadError);
    EXPECT_EQ(tags.Count(), 5);
  }
}

class TagObjectTest : public ::testing::Test {
 protected:
  TagObjectTest() {
    tag.SetOnChange([this](TObjectEx* aSender) {
      EXPECT_EQ(aSender, &tag);
      ++changes;
    });
  }
  // The table is declared before the tag that points to it, so it is built first and destroyed
  // last.
  TTagSettings tags;
  TTagObject tag{&tags};
  int changes = 0;
};

TEST_F(TagObjectTest, StartsWithoutTag) {
  EXPECT_EQ(tag.TagType(), ttNone);
  EXPECT_EQ(tag.TagColor(), 0u);
  EXPECT_EQ(tag.TagIndex(), -1);
  EXPECT_FALSE(tag.Available());
}

TEST_F(TagObjectTest, IndexTagsKeepTheirDataWhenSwitchedOff) {
  tag.SetTagIndex(3);
  EXPECT_EQ(changes, 2);  // the type, then the data
  EXPECT_EQ(tag.TagColor(), 0xFFCD99FFu);
  EXPECT_TRUE(tag.Available());

  tag.SetTagIndex(-1);
  EXPECT_EQ(tag.TagType(), ttNone);
  EXPECT_EQ(tag.TagIndex(), -1);
  // Switching off changes the type alone and the data keeps the 3, which is why choosing index 3
  // again costs one notification and not two.
  EXPECT_EQ(tag.TagData(), 3u);
  EXPECT_EQ(changes, 3);

  tag.SetTagIndex(3);
  EXPECT_EQ(changes, 4);  // only the type changed
  tag.SetTagType(ttIndex);
  EXPECT_EQ(changes, 4);

  // The table has five tags, so index 7 is accepted but has no colour and does not count as
  // available.
  tag.SetTagIndex(7);
  EXPECT_EQ(tag.TagColor(), 0u);
  EXPECT_FALSE(tag.Available());
}

TEST_F(TagObjectTest, ColourWritesNotifyPerStepThatChanges) {
  tag.SetTagColor(0xFF112233);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(tag.TagColor(), 0xFF112233u);
  EXPECT_EQ(tag.TagIndex(), -1);
  tag.SetTagColor(0xFF112233);
  EXPECT_EQ(changes, 2);
  tag.SetTagColor(0);
  EXPECT_FALSE(tag.Available());
}

TEST_F(TagObjectTest, AssignNotifiesOnceAndEqualsExComparesOnlyNoneAndIndexTags) {
  TTagObject source(&tags);
  source.SetTagColor(0xFF445566);
  tag.Assign(source);
  // Type and data both change here, yet Assign reports them together, unlike the setters.
  EXPECT_EQ(changes, 1);
  tag.Assign(source);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(tag.EqualsEx(source));  // two custom tags never compare equal

  TTagObject a(&tags), b(&tags);
  b.SetTagIndex(2);
  b.SetTagIndex(-1);  // ttNone with data 2
  // Without a tag the leftover data is ignored, so data 0 and data 2 compare equal.
  EXPECT_TRUE(a.EqualsEx(b));
  a.SetTagIndex(2);
  b.SetTagIndex(2);
  EXPECT_TRUE(a.EqualsEx(b));
  b.SetTagIndex(1);
  EXPECT_FALSE(a.EqualsEx(b));
}

TEST_F(TagObjectTest, StorageForm) {
  TTagObject source(&tags);
  source.SetTagIndex(2);
  TMemoryStream stream;
  source.SaveToStream(stream);
  // Two bytes hold the type and four the data, low byte first; here both values are 2.
  EXPECT_EQ(BytesOf(stream), (std::vector<uint8_t>{0x02, 0x00, 0x02, 0x00, 0x00, 0x00}));

  stream.SetPosition(0);
  tag.LoadFromStream(stream);
  EXPECT_EQ(tag.TagIndex(), 2);
  EXPECT_EQ(changes, 2);

  const std::vector<uint8_t> badType = {0x03, 0x00, 0x01, 0x00, 0x00, 0x00};
  TMemoryStream bad;
  bad.WriteBuffer(badType.data(), 6);
  bad.SetPosition(0);
  EXPECT_THROW(tag.LoadFromStream(bad), EReadError);
  // The refused record carried data 1, so an index still at 2 shows that the type is checked
  // before the tag is touched.
  EXPECT_EQ(tag.TagIndex(), 2);
  EXPECT_EQ(changes, 2);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
