/*
 * Checks a font's post table from three sides: the bytes it saves, what it makes of the bytes it
 * loads, and the values it passes to and from the metrics objects. Expected tables are spelled out
 * field by field and compared with what Saved returns; Load goes the other way, on saved bytes or
 * on the header that Header builds. The last test needs no table: it asks DeclaredFixedPitch which
 * source decides the fixed-pitch value.
 */
#include "font/files/tables/post_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "font/glyph/global_metrics.h"
#include "font/variation/var_instances.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;

// The 32 bytes every format starts with. The angle is 16.16 fixed point: 0xFFF4 is -12 and 0x8000
// adds a half, so -11.5. The four memory fields are 7 to 10 rather than 0, so that a save which
// kept them would show.
std::string Header(uint32_t aFormat) {
  return Bytes({U32(aFormat), U32(0xFFF48000), U16(-100), U16(50), U32(1), U32(7), U32(8), U32(9), U32(10)});
}

TEST(PostTable, NewTableIsFormatThreeWithDefaultUnderline) {
  TTablePost post;
  const std::string bytes = Saved(post);
  EXPECT_EQ(bytes, Bytes({U32(0x00030000), U32(0), U16(-217), U16(150), U32(0), U32(0), U32(0), U32(0), U32(0)}));
  EXPECT_EQ(post.GetPostScriptName(0), "");
  EXPECT_THROW(TTablePost(TTag("cmap")), FontException);
}

TEST(PostTable, StandardNamesAreIndicesAndCustomNamesAreWrittenEachTime) {
  TTablePost post;
  for (const char* name : {".notdef", "A", "uni0410", "apple", "uni0410", "Apple"}) post.AddPostScriptName(name);
  post.AddPostScriptName(std::string(300, 'x'));
  // A name's length is stored in one byte, so the 300 characters are cut to 255 already when the
  // name is added.
  EXPECT_EQ(post.GetPostScriptName(6).size(), 255u);
  const std::string bytes = Saved(post);
  EXPECT_EQ(ValueAt(bytes, 0, 4), 0x00020000u);
  EXPECT_EQ(ValueAt(bytes, 32, 2), 7u);
  // Indices below 258 are rows of the standard names; from 258 on they count the custom strings in
  // the order written. The second "uni0410" therefore gets 260 and a string of its own, not the
  // 258 of the first.
  std::vector<uint32_t> indices;
  for (int i = 0; i < 7; ++i) indices.push_back(ValueAt(bytes, 34 + 2 * i, 2));
  // Matching is exact: the standard row 210 is "Apple", so "apple" is custom.
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 36, 258, 259, 260, 210, 261}));
  // The strings start at 48: 34 bytes up to the indices and 7 indices of 2 bytes. The literal is
  // split after \x05 because the "a" of "apple" is a hex digit and would be read as part of the
  // escape.
  EXPECT_EQ(bytes.substr(48), std::string("\x07uni0410\x05" "apple\x07uni0410\xFF", 23) + std::string(255, 'x'));

  TTablePost loaded;
  Load(loaded, bytes);
  EXPECT_EQ(loaded.PostScriptNameEntries, post.PostScriptNameEntries);
  EXPECT_EQ(loaded.FormatType().Major, 2);
  EXPECT_EQ(Saved(loaded), bytes);

  try {
    // Seven names end at index 6, so an index equal to the count is already refused.
    post.SetPostScriptName(7, "x");
    FAIL();
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "SetPostScriptName Index 7, Value x, while count is 7");
  }
}

TEST(PostTable, FormatsOnLoad) {
  std::vector<std::string> warnings;
  // The hook writes to a local vector by reference, so it has to be taken off before this test
  // returns.
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { warnings.push_back(aMessage); });
  struct TCase {
    uint32_t format;
    int32_t names;
    const char* warning;
  } cases[] = {
      {0x00010000, 258, nullptr},
      {0x00030000, 0, nullptr},
      {0x00025000, 0, "Unsupported Post Space Saving Table FormatType 2.20480"},
      {0x00040000, 0, "[Apple for use with QuickDraw GX] Unsupported Post FormatType 4.0"},
      {0x00070000, 0, "Unknown Post FormatType 7.0"},
      {0x00018000, 0, "Unknown Post FormatType 1.32768"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.format);
    warnings.clear();
    TTablePost post;
    Load(post, Header(c.format));
    EXPECT_EQ(post.NumberOfEntries(), c.names);
    // Only format 3 stays 3: the others are held as format 2 once loaded, with 258 names from
    // format 1 and none from the formats that warn.
    EXPECT_EQ(post.FormatType().Major, c.format == 0x00030000 ? 3 : 2);
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    EXPECT_EQ(post.UnderlinePosition(), -100);
    // The memory fields are not kept.
    EXPECT_EQ(Saved(post).substr(12, 20), Bytes({U32(1), U32(0), U32(0), U32(0), U32(0)}));
  }
  TWarningCollector::SetTestHook(nullptr);

  TTablePost one;
  Load(one, Header(0x00010000));
  EXPECT_EQ(one.GetPostScriptName(257), "dcroat");
  // A string area that ends early gives empty names, not a crash.
  TTablePost cut;
  // The one string claims 9 bytes but only 2 follow, so index 258 gives "ab". Index 300 asks for
  // custom string 42, which is not there, and gives "". Index 3 is the standard name "space".
  Load(cut, Header(0x00020000) + Bytes({U16(3), U16(258), U16(300), U16(3)}) + "\x09" "ab");
  EXPECT_EQ(cut.PostScriptNameEntries, (std::vector<std::string>{"ab", "", "space"}));
}

TEST(PostTable, MetricsExchange) {
  TVariationMetricsInterpolated metrics(TVarTuple{});
  metrics.SetUnderlinePosition(-120);
  metrics.SetUnderlineThickness(60);
  TVariationMetricsExInterpolated extended(TVarTuple{});
  extended.SetItalicAngle(-12.5);
  TVarInstance instance;
  instance.fPanose.FamilyType = 2;
  instance.fPanose.Proportion = 9;
  TGlobalMetrics made;
  TTablePost post;
  post.ExportData(made, metrics, extended, instance);
  const std::string bytes = Saved(post);
  // -12.5 in 16.16 is -13 plus a half: 0xFFF3 and 0x8000. The closing 1 is the fixed pitch, from
  // PANOSE family 2 with proportion 9.
  EXPECT_EQ(bytes.substr(4, 12), Bytes({U32(0xFFF38000), U16(-120), U16(60), U32(1)}));
  // The memory a Type 42 or Type 1 download takes is not known: 0 says so.
  EXPECT_EQ(bytes.substr(16, 16), std::string(16, '\0'));
  // Proportion 9 does not mean monospaced in family 3, so the same digit now gives 0.
  instance.fPanose.FamilyType = 3;
  post.ExportData(made, metrics, extended, instance);
  EXPECT_EQ(post.IsFixedPitch(), 0u);

  TVariationMetricsInterpolated imported(TVarTuple{});
  TVariationMetricsExInterpolated importedExtended(TVarTuple{});
  post.VariationMetricsImport(imported);
  post.GlobalMetricsImport(importedExtended);
  EXPECT_EQ(imported.UnderlinePosition(), -120);
  EXPECT_EQ(imported.UnderlineThickness(), 60);
  EXPECT_DOUBLE_EQ(importedExtended.ItalicAngle(), -12.5);
}

// A font made from pages is monospaced when its PANOSE says so; an imported
// one declares what it was read with (post, else the CFF Top DICT's, and the
// other way round for CFF), whatever its PANOSE.
TEST(PostTable, DeclaredFixedPitch) {
  TPanose monospaced;
  monospaced.FamilyType = 2;
  monospaced.Proportion = 9;
  TPanose other;  // family 0: NimbusMonoPS, which is monospaced
  other.Proportion = 9;
  const struct {
    const char* Name;
    std::optional<uint32_t> Post;
    std::optional<bool> CFF;
    const TPanose& Panose;
    uint32_t InPost;
    bool InCFF;
  } cases[] = {
      {"made, PANOSE monospaced", std::nullopt, std::nullopt, monospaced, 1, true},
      {"made, PANOSE family 0", std::nullopt, std::nullopt, other, 0, false},
      {"read fixed, PANOSE family 0", 1, std::nullopt, other, 1, true},
      {"read proportional, PANOSE monospaced", 0, std::nullopt, monospaced, 0, false},
      {"post's value as read", 0x100, std::nullopt, other, 0x100, true},
      {"CFF read only", std::nullopt, true, other, 1, true},
      {"each its own", 0, true, other, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGlobalMetrics global;
    global.ReadPostFixedPitch = c.Post;
    global.ReadCFFFixedPitch = c.CFF;
    // With false the answer is post's own number, so a value such as 0x100 must come back
    // unchanged, not as 1.
    EXPECT_EQ(DeclaredFixedPitch(global, c.Panose, false), c.InPost);
    EXPECT_EQ(DeclaredFixedPitch(global, c.Panose, true) != 0, c.InCFF);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
