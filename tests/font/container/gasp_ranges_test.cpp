/*
 * Checks the list of gasp ranges, each a PPEM limit with a behaviour value, and the exchange of
 * limits with master metrics. ProcessMetrics copies limits from the metrics into the list,
 * UpdateMetrics copies them back, and UpdateGasp on the font generates a default set when the list
 * is empty.
 */
#include "font/container/gasp_ranges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/variation/base_layer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using TPairs = std::vector<std::pair<int32_t, int32_t>>;

TPairs Pairs(const TGaspRanges& aRanges) {
  TPairs result;
  for (int32_t i = 0; i < aRanges.Count(); ++i)
    result.emplace_back(aRanges.Items(i).RangeMaxPPEM, aRanges.Items(i).RangeGaspBehavior);
  return result;
}

TEST(GaspRanges, DefaultSetByWeight) {
  // Weights 399 and 400, and 699 and 700, lie on either side of the steps at which the first limit
  // drops from 9 to 8 and from 8 to 7.
  for (const auto& [weight, first] : std::vector<std::pair<int32_t, int32_t>>{{399, 9}, {400, 8}, {699, 8}, {700, 7}}) {
    TGaspRanges ranges;
    // Generate must discard this range rather than add to it.
    ranges.AddGaspRange(1, 1);
    ranges.Generate(weight);
    EXPECT_EQ(Pairs(ranges), (TPairs{{first, 10}, {17, 5}, {65535, 15}})) << weight;
  }
}

TEST(GaspRanges, SortingKeepsTheOrderOfEqualLimits) {
  TGaspRanges ranges;
  ranges.AddGaspRange(17, 1);
  ranges.AddGaspRange(8, 2);
  ranges.AddGaspRange(17, 3);
  ranges.Items(0).Selected = true;
  ranges.SortRangesByLimit();
  EXPECT_EQ(Pairs(ranges), (TPairs{{8, 2}, {17, 1}, {17, 3}}));
  ranges.ClearSelection();
  // Index 1 is where the range selected before the sort now stands.
  EXPECT_FALSE(ranges.Items(1).Selected);
}

TEST(GaspRanges, TheFirstTenLimitsTravelWithTheMasterMetrics) {
  TFontContainer font;
  font.Init(false, 0);
  TVariationMetrics& metrics = font.FontMasters().DefaultMaster()->Metrics();
  for (int32_t i = 0; i < 10; ++i) metrics.SetGasp(i, 100 + i);
  TGaspRanges ranges;
  // Twelve ranges against ten metric slots: the last two must keep their own limits, 10 and 11.
  for (int32_t i = 0; i < 12; ++i) ranges.AddGaspRange(i, 0);
  ranges.ProcessMetrics(metrics);
  EXPECT_EQ(ranges.Items(9).RangeMaxPPEM, 109);
  EXPECT_EQ(ranges.Items(10).RangeMaxPPEM, 10);
  EXPECT_EQ(ranges.Items(11).RangeMaxPPEM, 11);

  TGaspRanges two;
  two.AddGaspRange(20, 0);
  two.AddGaspRange(30, 0);
  // Only two slots are written, so the third still holds the 102 set above.
  two.UpdateMetrics(metrics);
  EXPECT_EQ((std::vector<int32_t>{metrics.gsp0(), metrics.gsp1(), metrics.gsp2()}),
            (std::vector<int32_t>{20, 30, 102}));
}

TEST(GaspRanges, UpdateGaspFillsOnlyAnEmptyList) {
  TFontContainer font;
  font.Init(false, 0);
  TFontMaster& primary = font.FontMasters().AddMaster();
  TFontMaster& intermediate = font.FontMasters().AddMaster();
  intermediate.SetLayerType(ltIntermediateMaster);
  primary.Metrics().SetGasp(0, 3);
  intermediate.Metrics().SetGasp(0, 3);
  const TPairs initial = Pairs(font.GaspRanges());
  ASSERT_EQ(initial.size(), 1u);
  font.UpdateGasp();
  // With a range already in the list, neither the list nor the masters' metrics may change.
  EXPECT_EQ(Pairs(font.GaspRanges()), initial);
  EXPECT_EQ(primary.Metrics().gsp0(), 3);

  font.GaspRanges().Clear();
  font.UpdateGasp();
  EXPECT_EQ(Pairs(font.GaspRanges()), (TPairs{{8, 10}, {17, 5}, {65535, 15}}));
  for (TFontMaster* master : {font.FontMasters().DefaultMaster(), &primary}) {
    EXPECT_EQ((std::vector<int32_t>{master->Metrics().gsp0(), master->Metrics().gsp1(), master->Metrics().gsp2()}),
              (std::vector<int32_t>{8, 17, 65535}));
  }
  // Intermediate masters are skipped when the new limits are written to the metrics.
  EXPECT_EQ(intermediate.Metrics().gsp0(), 3);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
