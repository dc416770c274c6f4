// Format 4 delta segments that overlap, in a font whose maxp counts no
// glyphs (so that every glyph a delta names is taken as the font's): each
// segment's eight bytes name thousands of mappings by arithmetic. A legal
// subtable's delta segments name each code point of the plane once, and
// that much is admitted; what overlapping segments name past it is paid
// from the file's own budget, so the font is refused before the mappings
// are made, as a subtable read mapping by mapping would be.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "font/container/font_container.h"
#include "font/files/import/open_type_importer.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"
#include "shared_structure_fixtures.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Format 4: aSegments delta segments each over U+0000..aRange-1 onto glyphs
// from 1 on, and the end segment.
std::string OverlappingDeltaFormat4(int aSegments, int aRange) {
  return sharing_fixtures::RepeatedSegmentsFormat4(aSegments, aRange - 1, 1);
}

// The test font with aSubtable as its only cmap subtable and a maxp that
// counts no glyphs.
std::string FontOfNoGlyphs(const std::string& aSubtable) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TMemoryStream stream;
  stream.WriteBuffer(sharing_fixtures::SavedFont(font));
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  std::string* maxp = sfnt.Find("maxp");
  std::string* cmap = sfnt.Find("cmap");
  if (maxp == nullptr || cmap == nullptr || maxp->size() < 6) return {};
  maxp->replace(4, 2, std::string(2, '\0'));
  *cmap = sharing_fixtures::CmapOf(aSubtable);
  sfnt.Write(stream);
  return sharing_fixtures::StreamBytes(stream);
}

TEST(CmapOverlappingDeltas, PastThePlaneTheyArePaidAsReadMappingsAre) {
  // 69 segments of 15,360 codes: 1,059,840 mappings named, within the
  // 1,114,112 a subtable may name at all, and 16 times the plane.
  const std::string hostile = FontOfNoGlyphs(OverlappingDeltaFormat4(69, 15360));
  // One segment over the plane but its last code: what a legal subtable
  // names at most.
  const std::string plane = FontOfNoGlyphs(OverlappingDeltaFormat4(1, 0xFFFF));
  ASSERT_FALSE(hostile.empty());
  const auto import = [](const std::string& aFont, TFontContainer& aInto) {
    TMemoryStream stream;
    stream.WriteBuffer(aFont);
    stream.SetPosition(0);
    TOpenTypeImporter(aInto).ImportFromStream(stream, TImportContext::Normal);
  };
  {
    TFontContainer font;
    const TWorkMeter counted(TWorkMeter::Unbounded());
    try {
      import(hostile, font);
      ADD_FAILURE() << "accepted";
    } catch (const EWorkBudgetSpent& e) {
      EXPECT_NE(std::string(e.what()).find("(cmap mappings)"), std::string::npos) << e.what();
    }
    // Refused before the segments past the plane were made: of the
    // mappings charged, at most a plane's and what the budget of the
    // file's bytes pays for.
    const int64_t budgetEntries = TWorkMeter::BudgetFor(static_cast<int64_t>(hostile.size())) /
                                  TWorkMeter::Weight(wkIndexEntry);
    EXPECT_LE(counted.CountOf(wkIndexEntry, TWorkStep::CmapMappings), 0x10000 + budgetEntries);
    EXPECT_EQ(font.GlyphCount(), 0);
  }
  // The plane alone is admitted: the mappings are made, whatever the file's
  // size (the glyphs they name are not in the font, so no character is).
  TFontContainer font;
  const TWorkMeter counted(TWorkMeter::Unbounded());
  EXPECT_NO_THROW(import(plane, font));
  EXPECT_GE(counted.CountOf(wkIndexEntry, TWorkStep::CmapMappings), 0xFFFF);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
