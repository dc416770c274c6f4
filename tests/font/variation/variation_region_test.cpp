#include "font/variation/variation_region.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "font/variation/var_header_lists.h"
#include "font/variation/variation_axes.h"
#include "variation_check_support.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::AddAxis;
using variation_test::Tuple;

// One used axis 100-400-900 (range on both sides) or 400-400-900 (none below).
class RegionAxes {
 public:
  explicit RegionAxes(double aMin) {
    AddAxis(fAxes, "wght", aMin, 400, 900);
    fAxes.RebuildIds();
  }
  TVariationAxes* Axes() { return &fAxes; }

 private:
  TVariationAxes fAxes;
};

TEST(VariationRegion, ExtrapolatingScalar) {
  RegionAxes both(100), noneBelow(400);
  const auto scalar = [](TVariationAxes* aAxes, TVarTuple s, TVarTuple p, TVarTuple e, double at) {
    TVariationRegion region(s, p, e, aAxes);
    return region.CalcAxisScalar(Tuple({at}), true);
  };
  EXPECT_DOUBLE_EQ(scalar(both.Axes(), Tuple({0}), Tuple({1}), Tuple({1}), 1.5), 1.5);
  EXPECT_DOUBLE_EQ(scalar(nullptr, Tuple({0}), Tuple({1}), Tuple({1}), 1.5), 0);
  EXPECT_DOUBLE_EQ(scalar(both.Axes(), Tuple({0}), Tuple({0.5}), Tuple({1}), 1.5), -1);
  EXPECT_DOUBLE_EQ(scalar(both.Axes(), Tuple({0.5}), Tuple({1}), Tuple({1}), 0.25), 0);
  EXPECT_DOUBLE_EQ(scalar(both.Axes(), Tuple({0}), Tuple({1}), Tuple({1}), 0.5), 0.5);
  // No range below the default: -1.25 stands for 0.25 below it.
  EXPECT_DOUBLE_EQ(scalar(noneBelow.Axes(), Tuple({0}), Tuple({1}), Tuple({1}), -1.25), -0.25);
  EXPECT_DOUBLE_EQ(scalar(both.Axes(), Tuple({-1}), Tuple({-1}), Tuple({0}), -1.5), 1.5);
  // Invalid regions and peaks at the default contribute 1.
  EXPECT_DOUBLE_EQ(scalar(both.Axes(), Tuple({0.5}), Tuple({0.2}), Tuple({1}), 3), 1);
  EXPECT_DOUBLE_EQ(scalar(both.Axes(), Tuple({0}), Tuple({0}), Tuple({0}), 3), 1);
}

TEST(VariationRegion, HoldsRegionAndExtremeTuples) {
  TVariationRegion wide(Tuple({0, -1}), Tuple({1, -1}), Tuple({1, 0}), nullptr);
  TVariationRegion narrow(Tuple({0.5, -0.5}), Tuple({1, -0.5}), Tuple({1, 0}), nullptr);
  TVariationRegion other(Tuple({-0.5, -0.5}), Tuple({1, -0.5}), Tuple({1, 0}), nullptr);
  TVariationRegion shorter(Tuple({0}), Tuple({1}), Tuple({1}), nullptr);
  EXPECT_TRUE(wide.HoldsRegion(narrow, -1));
  EXPECT_FALSE(narrow.HoldsRegion(wide, -1));
  EXPECT_FALSE(wide.HoldsRegion(other, -1));
  EXPECT_TRUE(wide.HoldsRegion(other, 0));
  EXPECT_FALSE(wide.HoldsRegion(shorter, -1));

  const TVarTuple* far = nullptr;
  const TVarTuple* close = nullptr;
  TVariationRegion startNearer(Tuple({0}), Tuple({1}), Tuple({1}), nullptr);
  EXPECT_TRUE(startNearer.GetExtremeTuples(far, close));
  EXPECT_EQ(close, &startNearer.StartTuple());
  EXPECT_EQ(far, &startNearer.EndTuple());
  TVariationRegion endNearer(Tuple({-1}), Tuple({-1}), Tuple({0}), nullptr);
  endNearer.GetExtremeTuples(far, close);
  EXPECT_EQ(close, &endNearer.EndTuple());
  // At equal distances the end is the close one.
  TVariationRegion even(Tuple({-0.5}), Tuple({0}), Tuple({0.5}), nullptr);
  even.GetExtremeTuples(far, close);
  EXPECT_EQ(close, &even.EndTuple());
}

// The plain scalar is OpenType's: fontTools' supportScalar with ot=True on
// random regions (invalid ones included) and locations on a 1/8 grid.
TEST(VariationRegionFontTools, PlainScalarMatchesSupportScalar) {
  std::mt19937 random(110);
  const auto coordinate = [&random] { return (static_cast<int32_t>(random() % 17) - 8) / 8.0; };
  nlohmann::json request;
  std::vector<std::array<TVarTuple, 4>> cases;
  for (int32_t i = 0; i < 2000; ++i) {
    std::array<TVarTuple, 4> c;
    for (int32_t axis = 0; axis < 3; ++axis) {
      double s = coordinate(), p = coordinate(), e = coordinate();
      if (random() % 4 != 0) {
        // Mostly ordered regions, so that the ramps are exercised.
        if (s > p) std::swap(s, p);
        if (p > e) std::swap(p, e);
        if (s > p) std::swap(s, p);
      }
      c[0].Add(coordinate());
      c[1].Add(s);
      c[2].Add(p);
      c[3].Add(e);
    }
    nlohmann::json entry;
    for (const TVarTuple& t : c) entry.push_back(t.Items());
    request["cases"].push_back(entry);
    cases.push_back(std::move(c));
  }
  const nlohmann::json answer = variation_check::Ask("scalars", request);
  ASSERT_EQ(answer.size(), cases.size());
  int32_t nonTrivial = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const double ours = TVariationRegion::CalcRegionScalar(cases[i][0], cases[i][1], cases[i][2], cases[i][3]);
    EXPECT_NEAR(ours, answer[i].get<double>(), 1e-9) << i;
    if (ours > 0 && ours < 1) ++nonTrivial;
  }
  EXPECT_GT(nonTrivial, 100);
}

// ---- combining

class IntegerHeaders : public TObjectVarIntegerHeaderList<TFontMetricsHeader> {
 public:
  IntegerHeaders() : TObjectVarIntegerHeaderList(nullptr) {}
  TFontMetricsHeader& AddHeader(TVarTuple s, TVarTuple p, TVarTuple e, int32_t aDelta) {
    TFontMetricsHeader& h = Add(std::make_unique<TFontMetricsHeader>(s, p, e, nullptr));
    h.Deltas().Add(aDelta);
    return h;
  }
};

TEST(VarHeaderLists, CombinePass) {
  {
    // Case B: (0.5, 1, 1) keeps, (0, 0.5, 1) with half its delta merges.
    IntegerHeaders list;
    list.AddHeader(Tuple({0}), Tuple({0.5}), Tuple({1}), 10);
    list.AddHeader(Tuple({0.5}), Tuple({1}), Tuple({1}), 20);
    list.DoCombineEx();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Items(0).StartTuple().Equals(Tuple({0})));
    EXPECT_TRUE(list.Items(0).EndTuple().Equals(Tuple({1})));
    EXPECT_EQ(list.Items(0).Delta(0), 20);
  }
  {
    IntegerHeaders list;
    list.AddHeader(Tuple({0}), Tuple({0.5}), Tuple({1}), 11);  // error 1 >= 0.125
    list.AddHeader(Tuple({0.5}), Tuple({1}), Tuple({1}), 20);
    list.DoCombineEx();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Items(0).PeakTuple().Equals(Tuple({1})));  // farthest first
  }
  {
    // Case A on the negative side.
    IntegerHeaders list;
    list.AddHeader(Tuple({-1}), Tuple({-0.5}), Tuple({0}), 10);
    list.AddHeader(Tuple({-1}), Tuple({-1}), Tuple({-0.5}), 20);
    list.DoCombineEx();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Items(0).StartTuple().Equals(Tuple({-1})));
    EXPECT_TRUE(list.Items(0).EndTuple().Equals(Tuple({0})));
  }
  {
    // Two differing axes, and incompatible headers, never merge.
    IntegerHeaders list;
    list.AddHeader(Tuple({0, 0}), Tuple({0.5, 0.5}), Tuple({1, 1}), 10);
    list.AddHeader(Tuple({0.5, 0.5}), Tuple({1, 1}), Tuple({1, 1}), 20);
    list.DoCombineEx();
    EXPECT_EQ(list.Count(), 2);
    IntegerHeaders incompatible;
    incompatible.AddHeader(Tuple({0}), Tuple({0.5}), Tuple({1}), 10).SetIncompatible(true);
    incompatible.AddHeader(Tuple({0.5}), Tuple({1}), Tuple({1}), 20);
    incompatible.DoCombineEx();
    EXPECT_EQ(incompatible.Count(), 2);
  }
}

// The index answers what the linear search by Equals answers, also where
// tuples off the F2Dot14 grid lie within a step of tuples on it (before or
// after them), for -0 against 0 and for tuples of another count; with a few
// tuples (searched in order) and with many after them (hashed), among them
// repeats of earlier ones.
TEST(VarTupleIndex, FindsTheFirstEqualTupleAsTheSearchDoes) {
  constexpr double kStep = 1.0 / 16384;
  const std::vector<TVarTuple> cases = {
      Tuple({0.5}),                     // 0: on the grid
      Tuple({0.25 + 0.4 * kStep}),      // 1: off, within a step of 0.25
      Tuple({0.25}),                    // 2: on, equal to 1
      Tuple({-0.0}),                    // 3: on, the key of 0
      Tuple({0.75, 0.5}),               // 4: two coordinates
      Tuple({0.5}),                     // 5: a repeat of 0
      Tuple({1 - 0.3 * kStep}),         // 6: off, within a step of 1
      Tuple({0.1}),                     // 7: off the grid, alone
      Tuple({1}),                       // 8: on, after 6
  };
  for (const int more : {0, 60}) {
    SCOPED_TRACE(std::to_string(more) + " tuples after the cases");
    std::vector<TVarTuple> added = cases;
    for (int k = 0; k < more; ++k) added.push_back(Tuple({2 + 4 * k * kStep, k % 3 == 0 ? 0.5 : -0.5}));
    added.push_back(Tuple({0.5}));
    added.push_back(Tuple({2, 0.5}));
    added.push_back(Tuple({3 + 0.5 * kStep}));
    TVarTupleIndex index;
    for (const TVarTuple& tuple : added) index.Add(tuple);
    ASSERT_EQ(index.Count(), static_cast<int32_t>(added.size()));
    const std::vector<TVarTuple> queries = {
        Tuple({0.5}),
        Tuple({0.25}),
        Tuple({0.25 + kStep}),
        Tuple({0.25 - 0.5 * kStep}),
        Tuple({0}),
        Tuple({-0.0}),
        Tuple({0.75}),
        Tuple({0.75, 0.5}),
        Tuple({1}),
        Tuple({1 + 0.5 * kStep}),
        Tuple({0.1}),
        Tuple({0.1 + 0.9 * kStep}),
        Tuple({0.6}),
        Tuple({}),
        Tuple({2, 0.5}),                     // a repeat
        Tuple({2 + 8 * kStep, -0.5}),        // among the many
        Tuple({2 + 8 * kStep, 0.5}),         // none
        Tuple({3}),                          // within a step of one off the grid
        Tuple({3 + kStep}),                  // the same
        Tuple({2 + 4 * 59 * kStep, -0.5}),   // the last of the many
    };
    for (const TVarTuple& query : queries) {
      int32_t first = 0;
      while (first < index.Count() && !added[static_cast<size_t>(first)].Equals(query)) ++first;
      EXPECT_EQ(index.Find(query), first < index.Count() ? first : -1) << query.ToLogString();
    }
    // The cases the table means to show.
    EXPECT_EQ(index.Find(Tuple({0.25})), 1) << "off the grid, added first";
    EXPECT_EQ(index.Find(Tuple({1})), 6) << "off the grid, added first";
    EXPECT_EQ(index.Find(Tuple({0})), 3) << "-0 and 0";
    EXPECT_EQ(index.Find(Tuple({0.75})), -1) << "another count";
    EXPECT_EQ(index.Find(Tuple({2, 0.5})), more > 0 ? 9 : 10) << "a repeat";
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
