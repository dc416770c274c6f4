#include "font/geometry/cross_points.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::vector<double> Parameters(const TIntersectingLineBezier& aList) {
  std::vector<double> result;
  for (const TIntersectingMatchLineBezier& m : aList.Match) result.push_back(m.CrossT);
  return result;
}

TEST(CrossPoints, LineBezierAddMatchKeepsThreeSorted) {
  TIntersectingLineBezier list;
  // Distinct points, so that no match counts as found before.
  for (const double t : {0.3, 0.6, 0.1, 0.9, 0.5}) list.AddMatch(t, {t * 100, 0});
  EXPECT_EQ(Parameters(list), (std::vector<double>{0.1, 0.3, 0.9}));
  EXPECT_EQ(list.Match[2].CrossPoint, (TCoordinatePoint{90, 0}));

  // A fourth match before the first or beyond the last replaces it.
  list.AddMatch(0.05, {5, 0});
  list.AddMatch(0.95, {95, 0});
  EXPECT_EQ(Parameters(list), (std::vector<double>{0.05, 0.3, 0.95}));

  // Two matches: the new one goes first, between, or last.
  TIntersectingLineBezier two;
  two.AddMatch(0.4, {1, 1});
  two.AddMatch(0.6, {2, 2});
  two.AddMatch(0.5, {3, 3});
  EXPECT_EQ(Parameters(two), (std::vector<double>{0.4, 0.5, 0.6}));
  TIntersectingLineBezier first;
  first.AddMatch(0.4, {1, 1});
  first.AddMatch(0.2, {2, 2});
  first.AddMatch(0.1, {3, 3});
  EXPECT_EQ(Parameters(first), (std::vector<double>{0.1, 0.2, 0.4}));
}

TEST(CrossPoints, LineBezierSameCrossingKeepsTheOneNearerTheEnd) {
  const struct {
    double existing, added, kept;
  } cases[] = {
      {0.7, 0.705, 0.705},  // beyond the middle: the later one
      {0.705, 0.7, 0.705},
      {0.3, 0.295, 0.295},  // before the middle: the earlier one
      {0.295, 0.3, 0.295},
      {0.5, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    TIntersectingLineBezier list;
    list.AddMatch(c.existing, {10, 10});
    list.AddMatch(c.added, {10.0005, 10});
    ASSERT_EQ(list.Match.size(), 1u) << c.existing << " " << c.added;
    EXPECT_EQ(list.Match[0].CrossT, c.kept) << c.existing << " " << c.added;
  }
  // Same parameter, another point: a second crossing.
  TIntersectingLineBezier list;
  list.AddMatch(0.5, {10, 10});
  list.AddMatch(0.5, {10.002, 10});
  EXPECT_EQ(list.Match.size(), 2u);
  EXPECT_TRUE(list.Exists(0.509, {10.0009, 9.9991}));
  EXPECT_FALSE(list.Exists(0.511, {10, 10}));
}

TEST(CrossPoints, LineBezierConsolidate) {
  const struct {
    double t1, t2, kept;
  } cases[] = {{0.3, 0.35, 0.3}, {0.7, 0.75, 0.75}, {0.35, 0.3, 0.3}};
  for (const auto& c : cases) {
    TIntersectingLineBezier list;
    list.Match = {{{0, 0}, c.t1}, {{0.2, 0}, c.t2}};
    list.Consolidate(false);
    ASSERT_EQ(list.Match.size(), 1u);
    EXPECT_EQ(list.Match[0].CrossT, c.kept);
  }

  // Far apart: both stay, sorted.
  TIntersectingLineBezier apart;
  apart.Match = {{{5, 0}, 0.6}, {{0, 0}, 0.2}};
  apart.Consolidate(false);
  EXPECT_EQ(Parameters(apart), (std::vector<double>{0.2, 0.6}));

  // Head or tail only, and only from two matches on.
  TIntersectingLineBezier ends;
  ends.Match = {{{0, 0}, 0}, {{5, 0}, 0.5}, {{9, 0}, 1 - 5e-8}};
  ends.Consolidate(true);
  EXPECT_EQ(Parameters(ends), (std::vector<double>{0, 1 - 5e-8}));
  TIntersectingLineBezier single;
  single.Match = {{{5, 0}, 0.5}};
  single.Consolidate(true);
  EXPECT_EQ(single.Match.size(), 1u);
}

TEST(CrossPoints, ExcludeAndFoundIt) {
  TCoordinateList excludes;
  excludes.Add({10, 10});
  TIntersectingLineBezier line;
  line.Match = {{{10.0009, 9.9995}, 0.2}, {{10.002, 10}, 0.4}};
  line.Exclude(excludes);
  ASSERT_EQ(line.Match.size(), 1u);
  EXPECT_EQ(line.Match[0].CrossT, 0.4);
  EXPECT_TRUE(line.FoundIt());

  TIntersectingBeziers curves;
  EXPECT_FALSE(curves.FoundIt());
  curves.AddMatch(0.5, 0.4, {10, 10});
  EXPECT_EQ(curves.Match[0].Score, 0.5 * 0.4);
  EXPECT_TRUE(curves.Exists(0.505, 0.395, {10.0005, 10}));
  EXPECT_FALSE(curves.Exists(0.5, 0.42, {10, 10}));
  curves.Exclude(excludes);
  EXPECT_FALSE(curves.FoundIt());
}

TEST(CrossPoints, BeziersConsolidate) {
  // Head or tail filter even for a single match; a match stays when either
  // parameter lies at an end.
  TIntersectingBeziers single;
  single.AddMatch(0.5, 0.5, {1, 1});
  single.Consolidate(true);
  EXPECT_FALSE(single.FoundIt());
  TIntersectingBeziers ends;
  ends.AddMatch(0.5, 1, {1, 1});
  ends.AddMatch(0.5, 0.5, {20, 1});
  ends.AddMatch(0, 0.7, {40, 1});
  ends.Consolidate(true);
  ASSERT_EQ(ends.Match.size(), 2u);
  EXPECT_EQ(ends.Match[0].CrossT1, 0);  // sorted by score
  EXPECT_EQ(ends.Match[1].CrossT1, 0.5);

  // Close neighbours: the lower score stays below 0.25, the higher above.
  TIntersectingBeziers low;
  low.AddMatch(0.4, 0.5, {0.2, 0});   // 0.2
  low.AddMatch(0.4, 0.55, {0, 0});    // 0.22
  low.Consolidate(false);
  ASSERT_EQ(low.Match.size(), 1u);
  EXPECT_DOUBLE_EQ(low.Match[0].Score, 0.2);
  TIntersectingBeziers high;
  high.AddMatch(0.6, 0.6, {0, 0});    // 0.36
  high.AddMatch(0.6, 0.65, {0.2, 0});  // 0.39
  high.Consolidate(false);
  ASSERT_EQ(high.Match.size(), 1u);
  EXPECT_DOUBLE_EQ(high.Match[0].Score, 0.39);
}

TEST(CrossPoints, MatchEquality) {
  const TIntersectingMatchLineBezier a{{1, 1}, 0.5};
  EXPECT_TRUE(a.IsEqual({{1.009, 0.991}, 0.505}));
  EXPECT_FALSE(a.IsEqual({{1.01, 1}, 0.5}));  // the margin is strict
  EXPECT_FALSE(a.IsEqual({{1, 1}, 0.52}));
  const TIntersectingMatchBeziers b{{1, 1}, 0.5, 0.2, 0.1};
  EXPECT_TRUE(b.IsEqual({{1.005, 1}, 0.505, 0.195, 0}));
  EXPECT_FALSE(b.IsEqual({{1, 1}, 0.5, 0.22, 0.1}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
