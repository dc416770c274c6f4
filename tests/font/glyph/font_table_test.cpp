#include "font/glyph/font_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "rtl/exception.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::vector<uint8_t> BytesOf(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

void Fill(TMemoryStream& aStream, const std::vector<uint8_t>& aBytes) {
  aStream.Clear();
  aStream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}

TEST(FontTable, KeepsAtMostFourCharactersOfTheTag) {
  EXPECT_EQ(TStreamTable("name").TableTag(), TTag("name"));
  EXPECT_EQ(TStreamTable("namesake").TableTag(), TTag("name"));
  EXPECT_EQ(TStreamTable("cvt").TableTag().Length(), 3);
}

TEST(FontTable, BaseClassLoadAndSaveAreAbstract) {
  TFontTable table("abcd");
  TMemoryStream stream;
  EXPECT_THROW(table.LoadFromStream(stream), EAbstractError);
  EXPECT_THROW(table.SaveToStream(stream), EAbstractError);
  EXPECT_FALSE(table.IsEmpty());
}

TEST(FontTable, AssignAndEqualsGoThroughTheSavedBytes) {
  TStreamTable source("DSIG");
  TStreamTable target("DSIG");
  Fill(source.MemoryStream(), {1, 2, 3, 4});
  Fill(target.MemoryStream(), {9});
  EXPECT_FALSE(target.Equals(&source));

  target.Assign(source);
  EXPECT_EQ(BytesOf(target.MemoryStream()), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(target.Equals(&source));

  Fill(target.MemoryStream(), {1, 2, 3, 4, 5});
  EXPECT_FALSE(target.Equals(&source));
  EXPECT_FALSE(target.Equals(nullptr));
}

TEST(StreamTable, LoadsTheWholeStreamAndSavesAtThePosition) {
  TMemoryStream source;
  Fill(source, {10, 11, 12});
  TStreamTable table("abcd");
  table.LoadFromStream(source);  // the source is at its end: loading starts from its beginning
  EXPECT_EQ(BytesOf(table.MemoryStream()), (std::vector<uint8_t>{10, 11, 12}));

  TMemoryStream target;
  Fill(target, {0xEE, 0xEE});
  target.SetPosition(1);
  table.SaveToStream(target);
  EXPECT_EQ(BytesOf(target), (std::vector<uint8_t>{0xEE, 10, 11, 12}));

  table.Clear();
  EXPECT_EQ(table.MemoryStream().Size(), 0);
}

TEST(StreamTable, CopyFromTakesTheCountFromThePositionOrTheWholeStream) {
  TMemoryStream source;
  Fill(source, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  TStreamTable table("abcd");
  Fill(table.MemoryStream(), {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});

  source.SetPosition(3);
  table.CopyFrom(source, 4);
  EXPECT_EQ(BytesOf(table.MemoryStream()), (std::vector<uint8_t>{3, 4, 5, 6}));

  source.SetPosition(source.Size());
  table.CopyFrom(source, 0);
  EXPECT_EQ(table.MemoryStream().Size(), 10);
  EXPECT_EQ(BytesOf(table.MemoryStream()), BytesOf(source));

  source.SetPosition(8);
  EXPECT_THROW(table.CopyFrom(source, 5), EReadError);
}

TEST(WarningCollector, DropsEveryWarningButTheHookSeesIt) {
  std::vector<std::string> seen;
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { seen.push_back(aMessage); });
  TWarningCollector::AddFmt("%d", {5});
  TWarningCollector::Add("fixed text");
  EXPECT_EQ(TWarningCollector::Warnings().Count(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"5", "fixed text"}));

  EXPECT_THROW(TWarningCollector::AddFmt("%d", {"five"}), EConvertError);
  EXPECT_EQ(seen.size(), 2u);

  // Without a hook the warning is dropped before it is formatted.
  TWarningCollector::SetTestHook(nullptr);
  EXPECT_NO_THROW(TWarningCollector::AddFmt("%d", {"five"}));
  TWarningCollector::Clear();
  TWarningCollector::Add("unseen");
  EXPECT_EQ(TWarningCollector::Warnings().Count(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
