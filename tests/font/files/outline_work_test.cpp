// Outlines are paid for as they are made: the glyf reader charges the
// points its flags declare before it makes them, a composite that places
// more points or contours than a glyph can hold is refused at import,
// naming the glyph, a save charges the points it copies out of components,
// and a charstring's operators are charged also when its glyph fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/cff/cff_font.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/glyph_layers.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/work_meter.h"
#include "support/work_report.h"
#include "data_sharing_fixtures.h"
#include "outline_work_fixtures.h"
#include "shared_structure_fixtures.h"
#include "test_font.h"

namespace quillane {
namespace {

using outline_fixtures::CompositesOfLargeGlyphFont;
using outline_fixtures::RepeatedFlagsFont;

// A glyph of 65,535 points, at half a model object a point.
constexpr int64_t kLargeGlyphCharge = (outline_fixtures::kMostPoints + 1) / 2;

void Import(const std::string& aFile, TFontContainer& aFont) {
  TMemoryStream stream;
  stream.WriteBuffer(aFile);
  stream.SetPosition(0);
  TOpenTypeImporter(aFont).ImportFromStream(stream, TImportContext::Normal);
}

// The import's error ("" when it ends).
std::string ImportError(const std::string& aFile) {
  TFontContainer font;
  try {
    Import(aFile, font);
  } catch (const FontException& e) {
    return e.what();
  }
  return "";
}

// Composites of one glyph of 65,535 points: as many points as a glyph
// holds are read; one component more and the composite is refused, naming
// it, after the large glyph's points alone were made.
TEST(OutlineWork, CompositesPlacingMoreThanAGlyphHoldsAreRefusedAtImport) {
  {
    TWorkMeter work(TWorkMeter::Unbounded());
    EXPECT_EQ(ImportError(CompositesOfLargeGlyphFont(2, 1)), "");
    EXPECT_EQ(work.CountOf(wkObject, TWorkStep::GlyphPoints), kLargeGlyphCharge);
  }
  TWorkMeter work(TWorkMeter::Unbounded());
  const std::string error = ImportError(CompositesOfLargeGlyphFont(2, 10));
  EXPECT_NE(error.find("Glyph 1 places 655350 points in 10 contours"), std::string::npos) << error;
  EXPECT_EQ(work.CountOf(wkObject, TWorkStep::GlyphPoints), kLargeGlyphCharge);
  EXPECT_EQ(work.CountOf(wkObject, TWorkStep::DecomposedPoints), 0) << "refused before any composite is drawn";
}

// A chain of composites eight levels deep, each placing the level below
// twice: asked glyph by glyph, each glyph's count walks every level below
// it again (the square of the depth). The import's check of what each
// composite places answers every glyph once for the font, so the import's
// counts, the check and the rest of the import together, stay below one
// such round of the glyphs asked alone.
TEST(OutlineWork, TheImportCountsEachCompositesPointsOnceForTheFont) {
  constexpr int kDepth = 8;
  TFontContainer font;
  TWorkMeter work(TWorkMeter::Unbounded());
  Import(sharing_fixtures::SharedComponentsFont(kDepth), font);
  const int64_t imported = work.CountOf(wkVisit, TWorkStep::CompositePointCounts);
  int64_t glyphByGlyph = 0;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const TWorkMeter alone(TWorkMeter::Unbounded());
    EXPECT_GE(font.Glyph(i)->MainOutline()->NumberOfCompositePoints(), 0);
    glyphByGlyph += alone.CountOf(wkVisit, TWorkStep::CompositePointCounts);
  }
  EXPECT_LT(imported, glyphByGlyph);
}

// Thirty glyphs of 65,535 points from repeated flags (16 KB): the budget is
// spent on the points, named as such, not on a walk of components the font
// does not have.
TEST(OutlineWork, PointsFromRepeatedFlagsSpendTheBudgetAsTheyAreRead) {
  TFontContainer font;
  try {
    Import(RepeatedFlagsFont(30), font);
    ADD_FAILURE() << "the import ended";
  } catch (const EWorkBudgetSpent& e) {
    const std::string error = e.what();
    EXPECT_NE(error.find("glyph points"), std::string::npos) << error;
  }
}

// A save draws each composite's outline from its components: every point
// it copies is charged.
TEST(OutlineWork, ASaveChargesThePointsItCopiesFromComponents) {
  TFontContainer font;
  Import(CompositesOfLargeGlyphFont(2, 1), font);
  TWorkMeter work(TWorkMeter::Unbounded());
  sharing_fixtures::SavedFont(font);
  EXPECT_GE(work.CountOf(wkObject, TWorkStep::DecomposedPoints), 2 * kLargeGlyphCharge);
}

// Glyphs that call a tree of empty subroutines run up to the operators a
// glyph may, then fail: what they ran is charged all the same (it was not:
// a kilobyte of such glyphs ran 20 million operators uncharged).
TEST(OutlineWork, CharstringOperatorsAreChargedWhenTheirGlyphFails) {
  const std::string bytes = outline_fixtures::EmptySubroutineTreeCff(2, 4, 10);
  sharing_fixtures::TCountedCffReading reading(bytes);
  TCFFFontEntry& entry = reading.Entry();
  TGlyphLayerMaster& layer = reading.Layer();
  ASSERT_EQ(entry.GlyphCount(), 2);
  int failed = 0;
  for (int32_t g = 0; g < entry.GlyphCount(); ++g) {
    try {
      entry.GetGlyphOutline(g, nullptr, layer);
    } catch (const FontException&) {
      ++failed;
    }
  }
  EXPECT_EQ(failed, 2) << "each glyph runs past the operators a glyph may";
  // 100,000 operators a glyph, five elements visited each.
  EXPECT_GE(reading.Work().CountOf(wkVisit, TWorkStep::CharstringOperators), 2 * 5 * 100000);
}

// The glyphs a font holds are paid for by what a font may hold, not by the
// file's bytes: a font of many empty glyphs in few bytes is read whole. That
// pays for their layers and nothing else: 3,000 glyphs calling a tree of
// empty subroutines each (16 KB) spend the file's own budget on their
// operators, which the glyphs do not grow (they did, by 18 million units:
// the file was refused after twice the time its bytes allow).
TEST(OutlineWork, TheGlyphsOfAFontPayForTheirLayersAndNothingElse) {
  const std::string tree = sharing_fixtures::CffFont(outline_fixtures::EmptySubroutineTreeCff(3000, 4, 10), 3000);
  const testing_support::TBoundedRun refused = testing_support::RunBounded([&] {
    TFontContainer font;
    Import(tree, font);
  });
  EXPECT_NE(refused.Error.find("needs more work than its size allows (charstring operators)"), std::string::npos)
      << refused.Error;
  // A glyph's operators are charged as it ends: one glyph's past the budget
  // at most.
  EXPECT_LE(refused.Units, refused.Operation.Budget + 5 * 100000);
  // (The few characters of its character map are a domain of their own.)
  EXPECT_LT(refused.Operation.Budget - TWorkMeter::BudgetFor(refused.Operation.Size), 3000);
  EXPECT_GE(refused.Counts[wkGlyphLayer], 3000);

  const std::string empty = outline_fixtures::FontOfGlyphRecords(std::vector<std::string>(8000));
  const testing_support::TBoundedRun read = testing_support::RunBounded([&] {
    TFontContainer font;
    Import(empty, font);
    EXPECT_EQ(font.GlyphCount(), 8000);
  });
  testing_support::ExpectBoundedRun(read, false);
  EXPECT_GE(read.Counts[wkGlyphLayer], 8000);
}

}  // namespace
}  // namespace quillane
