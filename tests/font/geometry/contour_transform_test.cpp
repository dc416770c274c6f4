/*
 * Tests how a contour moves its selected points under the different point actions, and how the
 * neighbouring nodes and handles follow. Most cases build a small contour, mark points by index,
 * run the two transform steps through one helper and compare coordinates in font units. The
 * selection lives in the flags of the points themselves, so it has to be set before the first
 * step. The last cases call the flag preparation, the near-straight check and the projection
 * functions directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "contour_test_support.h"
#include "font/geometry/contour.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;

// A cubic contour with a smooth node at (200, 100) between the handles
// (200, 50) and (200, 150).
std::unique_ptr<TContour> SmoothCubic() {
  // Both handles of the node stand 50 units from it on one vertical line, so it meets the smooth
  // as well as the mirrored condition.
  return MakeContour(bcCubicCFF, {{0, 0, true},
                                  {100, 0, false},
                                  {200, 50, false},
                                  {200, 100, true},
                                  {200, 150, false},
                                  {100, 200, false},
                                  {0, 200, true}});
}

void Select(TContour& aContour, std::initializer_list<int32_t> aIndexes) {
  for (int32_t i : aIndexes) aContour[i]->Flags.Include(ttpfSelected);
}

// Prepare goes first because it works on the flags that Perform then relies on; both get the same
// action set.
void Transform(TContour& aContour, TPointActions aActions, double aDX, double aDY) {
  aContour.TransformSelectedPointsPrepare(aActions);
  aContour.TransformSelectedPointsPerform(aDX, aDY, aActions);
}

void ExpectAt(const TContour& aContour, int32_t aIndex, double aX, double aY) {
  const TCoordinatePoint& p = aContour[aIndex]->Coordinate;
  EXPECT_NEAR(p.X, aX, 1e-9) << "point " << aIndex;
  EXPECT_NEAR(p.Y, aY, 1e-9) << "point " << aIndex;
}

TEST(ContourTransform, MovedSmoothNodeTakesItsHandlesAlong) {
  auto c = SmoothCubic();
  Select(*c, {3});
  // Points 1 and 5 stay because they are the handles of the end nodes 0 and 6, not of the moved
  // node.
  Transform(*c, TPointActions{paKeepG1}, 10, 0);
  ExpectAt(*c, 1, 100, 0);
  ExpectAt(*c, 2, 210, 50);
  ExpectAt(*c, 3, 210, 100);
  ExpectAt(*c, 4, 210, 150);
  ExpectAt(*c, 5, 100, 200);
  EXPECT_TRUE((*c)[2]->Flags.Contains(ttpfSelected));
}

TEST(ContourTransform, MovedHandleOfMirroredNodeMirrorsTheOther) {
  auto c = SmoothCubic();
  Select(*c, {2});
  // The handle ends at (-10, -30) from the node, so the opposite one must land at (10, 30) from
  // it, which is (210, 130).
  Transform(*c, TPointActions{paKeepC1}, -10, 20);
  ExpectAt(*c, 2, 190, 70);
  ExpectAt(*c, 3, 200, 100);
  ExpectAt(*c, 4, 210, 130);
}

TEST(ContourTransform, SetPositionAndRetractHandle) {
  auto c = SmoothCubic();
  Select(*c, {0, 6});
  // With this action 100 is the new X itself, not an offset, and the 7 for Y has no effect.
  Transform(*c, TPointActions{paSetPosX}, 100, 7);
  ExpectAt(*c, 0, 100, 0);
  ExpectAt(*c, 6, 100, 200);

  auto d = SmoothCubic();
  Select(*d, {2});
  // The handle drops onto its neighbouring node at (200, 100) but stays a control point.
  Transform(*d, TPointActions{paSetOnCurve}, 0, 0);
  ExpectAt(*d, 2, 200, 100);
  EXPECT_FALSE((*d)[2]->OnCurve);
}

// A handle that lies on its node gives no line to keep the other handle on:
// the moved handle stays where the offset put it.
TEST(ContourTransform, KeepOnInLineWithHandleOnItsNode) {
  auto c = SmoothCubic();
  (*c)[4]->Coordinate = {200, 100};
  Select(*c, {2});
  Transform(*c, TPointActions{paKeepOnInLine}, -10, 20);
  ExpectAt(*c, 2, 190, 70);
  ExpectAt(*c, 4, 200, 100);
  // A direction of zero length could turn coordinates into NaN, so every point is checked, not
  // only the two handles.
  for (const TTrueTypePoint* p : *c) EXPECT_TRUE(std::isfinite(p->Coordinate.X) && std::isfinite(p->Coordinate.Y));
}

// Handles that follow a moved node start from where they stood, even when
// they were selected and moved themselves.
TEST(ContourTransform, HandlesFollowingTheirNodeMoveOnce) {
  for (TPointAction action : {paMoveForceG1, paMoveForceC1}) {
    SCOPED_TRACE(static_cast<int>(action));
    auto c = SmoothCubic();
    Select(*c, {2, 3});
    // Moving handle 2 once for its own selection and again with its node would put it at X 220.
    Transform(*c, TPointActions{action}, 10, 0);
    ExpectAt(*c, 2, 210, 50);
    ExpectAt(*c, 3, 210, 100);
    ExpectAt(*c, 4, 210, 150);
  }
}

TEST(ContourTransform, ForceAlignStraightensANearlyVerticalStem) {
  auto c = MakeContour(bcCubicCFF, {{100, 0, true},
                                    {100.4, 200, true},
                                    {100.4, 250, false},
                                    {50, 300, false},
                                    {0, 300, true},
                                    {0, 0, true}});
  EXPECT_TRUE(c->AlmostHorizontalOrVerticalAtIndex(1));
  Select(*c, {1});
  Transform(*c, TPointActions{paForceAlign}, 0, 0);
  // Both stem ends meet at the mean of 100 and 100.4, and the handle above follows to stay in
  // line.
  EXPECT_NEAR((*c)[0]->Coordinate.X, 100.2, 1e-9);
  EXPECT_NEAR((*c)[1]->Coordinate.X, 100.2, 1e-9);
  EXPECT_NEAR((*c)[2]->Coordinate.X, 100.2, 1e-9);
  EXPECT_LT((*c)[0]->Coordinate.Y, (*c)[1]->Coordinate.Y);
  // The stem keeps its slanted length, slightly over 200, rather than its old height.
  EXPECT_NEAR((*c)[1]->Coordinate.Y - (*c)[0]->Coordinate.Y, std::hypot(0.4, 200), 1e-9);
  EXPECT_GT((*c)[2]->Coordinate.Y, (*c)[1]->Coordinate.Y);
}

TEST(ContourTransform, AlmostHorizontalOrVerticalAndSmallContours) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  // Exactly straight edges don't count as almost straight.
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(square->AlmostHorizontalOrVerticalAtIndex(i)) << i;

  auto two = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, false}});
  Select(*two, {0, 1});
  // With only two points, Prepare adds no flags beyond the selection.
  two->TransformSelectedPointsPrepare(TPointActions{paKeepG1, paForceAlign, paMoveForceC1});
  for (const TTrueTypePoint* p : *two) EXPECT_EQ(p->Flags, TTrueTypePointFlags{ttpfSelected});
}

TEST(ContourTransform, QuadraticNodeForcedOntoItsChord) {
  auto c = MakeContour(bcQuadraticTTF, {{0, 100, false}, {100, 105, true}, {200, 100, false}, {100, 0, true}});
  Select(*c, {1});
  // The zero offset leaves the action alone to move the node, 5 units down onto the line between
  // its two controls.
  Transform(*c, TPointActions{paSetForceG1}, 0, 0);
  ExpectAt(*c, 1, 100, 100);
  ExpectAt(*c, 0, 0, 100);
  ExpectAt(*c, 2, 200, 100);
}

TEST(ContourTransform, ProjectionHelpers) {
  TCoordinatePoint q{5, 5};
  ProjectOntoLine({0, 0}, q, {10, 0});
  EXPECT_EQ(q.X, 5);
  EXPECT_EQ(q.Y, 0);
  // Equal end points define no line, so q keeps the (5, 0) from the call before.
  ProjectOntoLine({3, 3}, q, {3, 3});
  EXPECT_EQ(q.X, 5);
  EXPECT_EQ(q.Y, 0);

  // A foot closer than half a unit in both coordinates leaves the node.
  TCoordinatePoint b{50, 0.4};
  ProjectOntoChord({0, 0}, b, {100, 0});
  EXPECT_EQ(b.Y, 0.4);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
