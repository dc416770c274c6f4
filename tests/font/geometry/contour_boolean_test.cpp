/*
 * Checks the boolean operations and the cutting of contours on small shapes whose results can be
 * worked out by hand. Some tests go through TContourMSIManager: they copy the inputs into a
 * TOutlineContours, run the operation and measure what was added to the manager's OutlineContours
 * by point count, area, nodes and direction. Others drive the working lists and contours directly,
 * holding the pointers a list returned while they inspect points and connections. The tests share
 * no data, except that one replaces the process's tick count and has to restore it before it ends.
 */
#include "contour_test_support.h"
#include "font/geometry/contour_boolean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "rtl/exception.h"
#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;

// A square of the given corners, clockwise with Y up (or reversed).
std::unique_ptr<TContour> Square(double x0, double y0, double x1, double y1, TBezierCurve aCurve = bcQuadraticTTF,
                                 bool aClockwise = true) {
  // Both orders start at (x0, y0), so a reversed square differs in direction only. The corners
  // must satisfy x0 < x1 and y0 < y1, or the meaning of aClockwise flips.
  std::vector<P> points{{x0, y0, true}, {x0, y1, true}, {x1, y1, true}, {x1, y0, true}};
  if (!aClockwise) points = {{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}};
  return MakeContour(aCurve, points);
}

// Shoelace area of the polygon of all points (exact for straight contours).
double Area(const TContour& aContour) {
  // Off-curve points count as corners too. The clockwise square of 100 sums to -20000; dropping
  // the sign and halving gives 10000, so the area says nothing about direction. The index wraps
  // round to include the closing edge, and an empty contour gives 0.
  double sum = 0;
  const int32_t n = aContour.Count();
  for (int32_t i = 0; i < n; ++i) {
    const TCoordinatePoint& a = aContour.Get(i)->Coordinate;
    const TCoordinatePoint& b = aContour.Get((i + 1) % n)->Coordinate;
    sum += a.X * b.Y - b.X * a.Y;
  }
  return std::fabs(sum) / 2;
}

bool HasNode(const TContour& aContour, double x, double y) {
  // Control points at the position are passed over: a crossing has to turn up as a real node of
  // the outline.
  for (const TTrueTypePoint* p : aContour)
    if (p->OnCurve && p->Coordinate.IsEqual({x, y})) return true;
  return false;
}

std::unique_ptr<TContourMSIManager> Combine(std::vector<std::unique_ptr<TContour>> aContours, TMSIOperation aOperation,
                                        bool* aResult = nullptr) {
  TOutlineContours source;
  for (auto& contour : aContours) source.AddDuplicateFrom(*contour);
  // The first contour supplies the curve type, so at least one is needed. The inputs and their
  // copies are gone when this function returns; callers look only at the manager's own result.
  auto manager = std::make_unique<TContourMSIManager>(source.Get(0)->BezierCurve(), 0);
  const bool result = manager->OverlapAdd(source, aOperation);
  if (aResult != nullptr) *aResult = result;
  return manager;
}

// Filled by push_back because a braced list would have to copy the unique_ptrs.
std::vector<std::unique_ptr<TContour>> Contours(std::unique_ptr<TContour> a, std::unique_ptr<TContour> b) {
  std::vector<std::unique_ptr<TContour>> v;
  v.push_back(std::move(a));
  v.push_back(std::move(b));
  return v;
}

TEST(ContourBoolean, TwoSquares) {
  auto u = Combine(Contours(Square(0, 0, 100, 100), Square(50, 50, 150, 150)), opUnion);
  ASSERT_EQ(u->OutlineContours.Count(), 1);
  const TContour& union_ = *u->OutlineContours.Get(0);
  // Each square keeps three corners, and the two crossings (50, 100) and (100, 50) join them,
  // which makes eight. The area is 10000 + 10000 - 2500 = 17500.
  EXPECT_EQ(union_.Count(), 8);
  EXPECT_TRUE(HasNode(union_, 50, 100));
  EXPECT_TRUE(HasNode(union_, 100, 50));
  EXPECT_DOUBLE_EQ(Area(union_), 17500);
  EXPECT_EQ(union_.ContourDirection(), cdClockwise);

  auto i = Combine(Contours(Square(0, 0, 100, 100), Square(50, 50, 150, 150)), opIntersection);
  ASSERT_EQ(i->OutlineContours.Count(), 1);
  // What remains is the common square from (50, 50) to (100, 100), one corner from each input and
  // the two crossings.
  EXPECT_EQ(i->OutlineContours.Get(0)->Count(), 4);
  EXPECT_DOUBLE_EQ(Area(*i->OutlineContours.Get(0)), 2500);
  EXPECT_TRUE(HasNode(*i->OutlineContours.Get(0), 50, 50));
  EXPECT_TRUE(HasNode(*i->OutlineContours.Get(0), 100, 100));

  auto x = Combine(Contours(Square(0, 0, 100, 100), Square(50, 50, 150, 150)), opExclusion);
  // Each square loses the shared 50 by 50 corner and becomes an L of six points and area 7500. The
  // two pieces meet at the crossings but stay separate contours.
  ASSERT_EQ(x->OutlineContours.Count(), 2);
  for (const TContour* c : x->OutlineContours) {
    EXPECT_EQ(c->Count(), 6);
    EXPECT_DOUBLE_EQ(Area(*c), 7500);
  }

  // The cubic inputs are drawn counter-clockwise, and the union has to come back in that direction
  // with the same eight points.
  auto cubic = Combine(Contours(Square(0, 0, 100, 100, bcCubicCFF, false), Square(50, 50, 150, 150, bcCubicCFF, false)),
                   opUnion);
  ASSERT_EQ(cubic->OutlineContours.Count(), 1);
  EXPECT_EQ(cubic->OutlineContours.Get(0)->Count(), 8);
  EXPECT_EQ(cubic->OutlineContours.Get(0)->ContourDirection(), cdCounterClockwise);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Writes a contour as one line of rounded coordinates for comparison, an apostrophe marking
// off-curve points, as in "25,50'". The start point and the direction are part of the text.
std::string Points(const TPointObjectList<TTrueTypePointMSI>& aContour) {
  std::string s;
  for (const TTrueTypePointMSI* p : aContour) {
    if (!s.empty()) s += ' ';
    s += std::to_string(std::lrint(p->Coordinate.X)) + "," + std::to_string(std::lrint(p->Coordinate.Y)) +
         (p->OnCurve ? "" : "'");
  }
  return s;
}

// The contour passed in is often a temporary that dies with the statement, so tests go on with the
// returned pointer, which refers to the list's own working contour.
TContourMSI* Working(TContourMSIList& aList, const TContour& aContour) { return aList.Add(aContour); }

TEST(WorkingContourLocation, OverlapStatusAndPointTests) {
  TContourMSIList list(0);
  TContourMSI* large = Working(list, *Square(0, 0, 100, 100));
  TContourMSI* same = Working(list, *Square(0, 0, 100, 100));
  TContourMSI* small = Working(list, *Square(25, 25, 75, 75));
  TContourMSI* beside = Working(list, *Square(200, 0, 300, 100));
  // (Squares at (50, 50) would have every edge's midpoint on the other's
  // outline, which judges nothing.)
  TContourMSI* crossing = Working(list, *Square(30, 60, 130, 160));
  struct Case {
    const TContourMSI* a;
    const TContourMSI* b;
    TOverlapStatus status;
  };
  // The status describes a as seen from b, so swapping the two turns osInside into osOutside. In
  // the last pair the middle of the large square's top edge, (50, 100), lies inside the other
  // square and that of its left edge, (0, 50), outside.
  for (const Case& c : {Case{large, same, osEqual}, Case{small, large, osInside}, Case{large, small, osOutside},
                        Case{large, beside, osNotOverlapping}, Case{large, crossing, osOverlapping}})
    EXPECT_EQ(static_cast<int>(c.a->OverlapStatus(*c.b)), static_cast<int>(c.status))
        << Points(*c.a) << " / " << Points(*c.b);

  EXPECT_TRUE(large->PointInContour(50, 50));
  EXPECT_FALSE(large->PointInContour(-10, 50));
  // A ring traced twice covers its inside twice: even-odd says outside.
  TContourMSI* twice = Working(list, *MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true},
                                                                  {100, 0, true}, {0, 0, true}, {0, 100, true},
                                                                  {100, 100, true}, {100, 0, true}}));
  EXPECT_FALSE(twice->PointInContour(50, 50));
  // A step whose horizontal edge lies at the test height to the right of
  // the point: only the vertical edge above it counts.
  TContourMSI* step = Working(list, *MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {50, 100, true},
                                                                 {50, 50, true}, {100, 50, true}, {100, 0, true}}));
  // To the right of (25, 50) the upper edge at X = 50 counts once, which is odd and means inside.
  // From (-25, 50) the left side at X = 0 counts as well, making two and thus outside.
  EXPECT_TRUE(step->PointInContour(25, 50));
  EXPECT_FALSE(step->PointInContour(-25, 50));

  // Restarted and reversed rings.
  auto restarted = MakeContour(bcQuadraticTTF, {{100, 100, true}, {100, 0, true}, {0, 0, true}, {0, 100, true}});
  // Both rings start at (100, 100), but this one runs the other way round. IsEqual accepts another
  // start and another direction; IsEqualForward accepts another start only.
  auto reversed = MakeContour(bcQuadraticTTF, {{100, 100, true}, {0, 100, true}, {0, 0, true}, {100, 0, true}});
  TContourMSI* r1 = Working(list, *restarted);
  TContourMSI* r2 = Working(list, *reversed);
  EXPECT_TRUE(large->IsEqual(*r1));
  EXPECT_TRUE(large->IsEqualForward(*r1));
  EXPECT_TRUE(large->IsEqual(*r2));
  EXPECT_FALSE(large->IsEqualForward(*r2));
  EXPECT_FALSE(large->IsEqual(*small));

  // The outline of one square after its corner runs along the other's.
  EXPECT_EQ(large->PointLocationHalfWayAfterPoint(*same, 0), plOnContour);
  // The argument supplies the point and the object the area: halfway after the small square's
  // corner 0 is (25, 50), inside the large one. In the next check it is (200, 50), outside the
  // small one.
  EXPECT_EQ(large->PointLocationHalfWayAfterPoint(*small, 0), plInside);
  EXPECT_EQ(small->PointLocationHalfWayAfterPoint(*beside, 0), plOutside);
}

TEST(WorkingContourCrossings, SquaresGainConnectedPoints) {
  TContourMSIList list(0);
  TContourMSI* a = Working(list, *Square(0, 0, 100, 100));
  TContourMSI* b = Working(list, *Square(50, 50, 150, 150));
  ASSERT_TRUE(list.PrepairConnectionsBetweenTwoContours(a, b, 100, false));
  // The crossings (50, 100) and (100, 50) are inserted in both rings, each between the ends of the
  // edge it lies on, so neither ring changes its shape.
  EXPECT_EQ(Points(*a), "0,0 0,100 50,100 100,100 100,50 100,0");
  EXPECT_EQ(Points(*b), "50,50 50,100 50,150 150,150 150,50 100,50");
  for (const TContourMSI* c : {a, b}) {
    const TContourMSI* other = c == a ? b : a;
    EXPECT_EQ(c->NumberOfConnectionsWithContour(other), 2);
    for (const TTrueTypePointMSI* p : *c) {
      // Original corners that lie on no crossing have an empty list; the inserted points must have
      // exactly one entry each.
      if (p->CrossContourPointList.Count() == 0) continue;
      ASSERT_EQ(p->CrossContourPointList.Count(), 1);
      EXPECT_EQ(p->CrossContourPointList.Get(0)->Contour, other);
      // A connection leads to the partner's own point, a separate object at the same position,
      // which is how a walk can change from one contour to the other.
      EXPECT_TRUE(p->CrossContourPointList.Get(0)->Point->Coordinate.IsEqual(p->Coordinate));
    }
  }

  // A shared corner is connected, nothing is inserted.
  TContourMSI* c = Working(list, *Square(0, 0, 100, 100));
  TContourMSI* d = Working(list, *Square(100, 100, 200, 200));
  ASSERT_TRUE(list.PrepairConnectionsBetweenTwoContours(c, d, 100, false));
  EXPECT_EQ(c->Count(), 4);
  EXPECT_EQ(d->Count(), 4);
  EXPECT_EQ(c->NumberOfConnectionsWithContour(d), 1);
  // The common corner (100, 100) is the third point of one square and the first of the other, so
  // existing points are linked instead of new ones being added.
  EXPECT_TRUE(c->Get(2)->IsConnectedWithPoint(d->Get(0)));
}

TEST(WorkingContourCrossings, AnOpenLineSplitsACurve) {
  TContourMSIList list(0);
  TContourMSI* curve =
      Working(list, *MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 200, false}, {200, 0, true}}));
  // The line stays outside the list and is owned by the test. It has two ends and no closing edge,
  // and this is the call that passes true as the last argument.
  auto line = std::make_unique<TContourMSI>(bcQuadraticTTF);
  line->Add(new TTrueTypePointMSI({50, -10}, true));
  line->Add(new TTrueTypePointMSI({50, 300}, true));
  ASSERT_TRUE(list.PrepairConnectionsBetweenTwoContours(line.get(), curve, 100, true));
  // The curve has X = 200t, so X = 50 is reached at t = 0.25. Splitting there gives the controls
  // (25, 50) and (125, 150) and the node (50, 75). The ring's closing edge from (200, 0) to (0, 0)
  // is crossed as well, which adds (50, 0) at the end.
  EXPECT_EQ(Points(*curve), "0,0 25,50' 50,75 125,150' 200,0 50,0");
  EXPECT_EQ(Points(*line), "50,-10 50,0 50,75 50,300");
  // The points of the curve and the line refer to each other, and the line, declared after the
  // list, is destroyed first. Clearing both sides leaves no reference to a point that is gone.
  curve->ClearConnections();
  line->ClearConnections();

  TContourMSI* cubic = Working(list, *MakeContour(bcCubicCFF, {{0, 0, true}, {50, 100, false}, {150, 100, false},
                                                              {200, 0, true}}));
  TContourMSI* quadratic =
      Working(list, *MakeContour(bcQuadraticTTF, {{0, 50, true}, {100, -50, false}, {200, 50, true}}));
  // The handler for FontException stands before the general one so that the two can be told apart.
  // FAIL returns from the test and does not throw, so the handlers do not see it.
  try {
    list.PrepairConnectionsBetweenTwoContours(quadratic, cubic, 100, false);
    FAIL() << "no exception";
  } catch (const FontException&) {
    FAIL() << "the general exception is expected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot combine cubic with quadratic curves");
  }
}

TEST(ContourBoolean, MoreCases) {
  // Disjoint squares pass unchanged.
  auto disjoint = Combine(Contours(Square(0, 0, 100, 100), Square(200, 0, 300, 100)), opUnion);
  ASSERT_EQ(disjoint->OutlineContours.Count(), 2);
  const TContour& first = *disjoint->OutlineContours.Get(0);
  const TContour& second = *disjoint->OutlineContours.Get(1);
  // The test leaves the order of the result open and accepts the two squares either way round.
  EXPECT_TRUE((first.Equals(*Square(0, 0, 100, 100)) && second.Equals(*Square(200, 0, 300, 100))) ||
              (second.Equals(*Square(0, 0, 100, 100)) && first.Equals(*Square(200, 0, 300, 100))));

  // A hole stays a counter-clockwise hole.
  auto holed = Combine(Contours(Square(0, 0, 300, 300), Square(100, 100, 200, 200, bcQuadraticTTF, false)), opUnion);
  ASSERT_EQ(holed->OutlineContours.Count(), 2);
  int32_t holes = 0;
  for (const TContour* c : holed->OutlineContours) {
    // The hole is recognised by its area, 100 * 100; the outer ring has 90000. Comparing doubles
    // exactly works because all the coordinates are small whole numbers.
    if (Area(*c) == 10000) {
      ++holes;
      EXPECT_EQ(c->ContourDirection(), cdCounterClockwise);
    } else {
      EXPECT_EQ(c->ContourDirection(), cdClockwise);
    }
  }
  // Without this count the loop would also pass if both rings were clockwise and neither had the
  // hole's area.
  EXPECT_EQ(holes, 1);

  // The bow-tie is split into its two triangles first.
  std::vector<std::unique_ptr<TContour>> bow;
  bow.push_back(MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 100, true}, {100, 0, true}, {0, 100, true}}));
  auto tie = Combine(std::move(bow), opUnion);
  ASSERT_EQ(tie->OutlineContours.Count(), 2);
  for (const TContour* c : tie->OutlineContours) {
    EXPECT_DOUBLE_EQ(Area(*c), 2500);
    // The lobes meet at (50, 50), so only the right one has its left bound at 50; the small
    // tolerance allows for rounding of the crossing. Each lobe keeps the direction in which the
    // bow-tie traced it.
    const bool right = c->CalculateFullBoundingBox().Left >= 50 - 1e-9;
    EXPECT_EQ(c->ContourDirection(), right ? cdClockwise : cdCounterClockwise);
  }

  // An empty set: false, nothing appended.
  TOutlineContours empty;
  // The curve type is given outright, because an empty set has no first contour to take it from
  // and Combine cannot be used.
  TContourMSIManager manager(bcQuadraticTTF, 0);
  EXPECT_FALSE(manager.OverlapAdd(empty, opUnion));
  EXPECT_EQ(manager.OutlineContours.Count(), 0);
}

TEST(ContourBoolean, JoiningAndNesting) {
  TContourMSIList list(0);
  TContourMSI* ring = Working(list, *Square(0, 0, 100, 100));
  ring->ContourDirection();
  TContourMSI* back = Working(list, *Square(0, 0, 100, 100, bcQuadraticTTF, false));
  back->ContourDirection();
  list.JoinContours();
  // The two squares coincide but run in opposite directions, and joining leaves one contour of the
  // two.
  EXPECT_EQ(list.Count(), 1);

  TContourMSIList nested(0);
  Working(nested, *Square(0, 0, 300, 300));
  TContourMSI* middle = Working(nested, *Square(50, 50, 250, 250));
  TContourMSI* inner = Working(nested, *Square(100, 100, 200, 200));
  // The parent is the closest ring around the contour, not the outermost: the 300 square encloses
  // the inner one too but is not the answer. A ring with nothing around it has no parent.
  EXPECT_EQ(nested.GetParentContour(inner), middle);
  EXPECT_EQ(nested.GetParentContour(nested.Get(0)), nullptr);
}

TEST(ContourBoolean, TimeLimits) {
  struct Case {
    uint64_t given;
    uint64_t limit;
  };
  // Zero stands for the default of 5000, larger values are cut down to 5000 and smaller ones are
  // kept.
  for (const Case c : {Case{0, 5000}, Case{20000, 5000}, Case{1000, 1000}})
    EXPECT_EQ(TContourMSIManager(bcQuadraticTTF, c.given).Timeout(), c.limit) << c.given;
  for (const Case c : {Case{0, 5000}, Case{4999, 4999}, Case{6000, 5000}})
    EXPECT_EQ(TContourMSIList(c.given).Timeout(), c.limit) << c.given;

  // Every reading of the clock lies 5001 ms after the one before.
  uint32_t now = 1000;
  // The clock gives 6001, 11002 and so on, so any two readings are already further apart than the
  // limit of 5000. The override refers to the local variable now and must not outlive it.
  SetTickCountOverride([&now] { return now += 5001; });
  TContourMSIManager manager(bcQuadraticTTF, 0);
  // Put there before the operation, to show below that a failed run leaves earlier results as they
  // were.
  manager.OutlineContours.AddDuplicateFrom(*Square(500, 500, 600, 600));
  TOutlineContours source;
  source.AddDuplicateFrom(*Square(0, 0, 100, 100));
  source.AddDuplicateFrom(*Square(50, 50, 150, 150));
  std::string message;
  bool fontException = false;
  try {
    manager.OverlapAdd(source, opUnion);
  } catch (const FontException&) {
    fontException = true;
  } catch (const Exception& e) {
    message = e.Message();
  }
  // Restored before the assertions, because a failing ASSERT leaves the test at once and later
  // tests would go on using the replaced clock.
  SetTickCountOverride(nullptr);
  EXPECT_FALSE(fontException);
  EXPECT_EQ(message, "Operation failed: too many or too complex contours. [Error E8140]");
  // The count of 1 shows that nothing of the aborted union was added, and the next check that the
  // earlier square was not altered.
  ASSERT_EQ(manager.OutlineContours.Count(), 1);
  EXPECT_TRUE(manager.OutlineContours.Get(0)->Equals(*Square(500, 500, 600, 600)));
}

TEST(ContourCut, AlongALine) {
  // The line reaches 10 units beyond the square at both ends, so it crosses the bottom and top
  // edges properly instead of ending on them.
  const TLineDouble cut{TCoordinatePoint{50, -10}, TCoordinatePoint{50, 110}};
  TContourMSIManager manager(bcQuadraticTTF, 0);
  auto square = Square(0, 0, 100, 100);
  EXPECT_TRUE(manager.CutThroughContour(*square, cut));
  ASSERT_EQ(manager.OutlineContours.Count(), 2);
  for (const TContour* piece : manager.OutlineContours) {
    // The pieces are closed along the cut and are complete rings of 50 by 100 each.
    EXPECT_TRUE(piece->Closed());
    EXPECT_DOUBLE_EQ(Area(*piece), 5000);
  }

  // A line that misses copies the contour.
  const TLineDouble miss{TCoordinatePoint{500, -10}, TCoordinatePoint{500, 110}};
  TContourMSIManager missed(bcQuadraticTTF, 0);
  TOutlineContours one;
  one.AddDuplicateFrom(*Square(0, 0, 100, 100));
  EXPECT_FALSE(missed.CutThroughContours(one, miss));
  ASSERT_EQ(missed.OutlineContours.Count(), 1);
  EXPECT_TRUE(missed.OutlineContours.Get(0)->Equals(*Square(0, 0, 100, 100)));
  auto alone = Square(0, 0, 100, 100);
  // The call for a single contour answers true even for a miss, while the one for a set answered
  // false just before. Both add a copy of the untouched contour, which brings the count to 2.
  EXPECT_TRUE(missed.CutThroughContour(*alone, miss));
  EXPECT_EQ(missed.OutlineContours.Count(), 2);

  // Overlapping contours are refused.
  TContourMSIManager refused(bcQuadraticTTF, 0);
  refused.OutlineContours.AddDuplicateFrom(*Square(500, 500, 600, 600));
  TOutlineContours two;
  two.AddDuplicateFrom(*Square(0, 0, 100, 100));
  // This square overlaps the first between 25 and 100, which is enough for the cut to be refused
  // before anything is added to the manager.
  two.AddDuplicateFrom(*Square(25, 25, 125, 125));
  try {
    refused.CutThroughContours(two, cut);
    FAIL() << "no exception";
  } catch (const FontException&) {
    FAIL() << "the general exception is expected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "This operation is not allowed on intersecting contours. Please change the contours so they no longer "
              "overlap, and try again. [Error E8138]");
  }
  EXPECT_EQ(refused.OutlineContours.Count(), 1);
}

TEST(WorkingContourLists, OlderOperations) {
  TContourMSIList list(0);
  TContourMSI* square = Working(list, *Square(0, 0, 100, 100));
  TContourMSI* reversed = Working(list, *Square(0, 0, 100, 100, bcQuadraticTTF, false));
  TContourMSI* small = Working(list, *Square(25, 25, 75, 75));
  TContourMSI* beside = Working(list, *Square(200, 0, 300, 100));
  // The four corners turn by 90 degrees each; clockwise turns count as positive, so the sign tells
  // the direction.
  EXPECT_NEAR(square->CalcTurningAngle(), 360, 1e-9);
  EXPECT_NEAR(reversed->CalcTurningAngle(), -360, 1e-9);
  EXPECT_TRUE(small->InsideContour(*square));
  // A contour counts as inside itself: lying on the outline is not outside.
  EXPECT_TRUE(square->InsideContour(*square));
  EXPECT_FALSE(beside->InsideContour(*square));
  // An arc turns like its polyline.
  TContourMSI* round = Working(list, *MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, true},
                                                                  {100, 0, false}}));
  // Each of the two arcs turns by 90 degrees, and so does each of the two nodes between them,
  // which adds up to the same 360 as the square formed by the four points.
  EXPECT_NEAR(round->CalcTurningAngle(), 360, 1e-6);

  TContourMSIList six(0);
  Working(six, *MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 50, true}, {0, 100, true}, {100, 100, true},
                                            {100, 50, true}, {100, 0, true}}));
  // Contour 0 is split between its points 1 and 4. One part takes points 1 to 4, the other goes on
  // from 4 round the end to 1, so both contain the two split points and together they replace the
  // original.
  six.Split(0, 1, 4);
  ASSERT_EQ(six.Count(), 2);
  EXPECT_EQ(Points(*six.Get(0)), "0,50 0,100 100,100 100,50");
  EXPECT_EQ(Points(*six.Get(1)), "100,50 100,0 0,0 0,50");

  TContourMSIList same(0);
  Working(same, *Square(0, 0, 100, 100));
  Working(same, *Square(30, 60, 130, 160));
  same.RemoveOverlappingContours();
  // Two crossing squares with the same direction both stay; below, the same pair with one of them
  // reversed disappears completely.
  EXPECT_EQ(same.Count(), 2);
  TContourMSIList opposite(0);
  Working(opposite, *Square(0, 0, 100, 100));
  Working(opposite, *Square(30, 60, 130, 160, bcQuadraticTTF, false));
  opposite.RemoveOverlappingContours();
  EXPECT_EQ(opposite.Count(), 0);

  // A rest that is the list itself is kept as it is instead of recursing
  // for ever.
  TContourMSIList initial(0);
  TContourMSIList pair(0);
  TContourMSI* r = Working(pair, *Square(0, 0, 100, 100, bcQuadraticTTF, false));
  TContourMSI* s = Working(pair, *Square(0, 0, 100, 100));
  pair.PerformOperation(initial, opUnion);
  ASSERT_EQ(pair.Count(), 2);
  // The pointers are compared, not the shapes: the list must still hold the same objects in the
  // same order, neither copied nor sorted by direction.
  EXPECT_EQ(pair.Get(0), r);
  EXPECT_EQ(pair.Get(1), s);
  // The same pair added the other way round, which shows that the order follows the adding and not
  // the direction.
  TContourMSIList ordered(0);
  s = Working(ordered, *Square(0, 0, 100, 100));
  r = Working(ordered, *Square(0, 0, 100, 100, bcQuadraticTTF, false));
  ordered.PerformOperation(initial, opUnion);
  ASSERT_EQ(ordered.Count(), 2);
  EXPECT_EQ(ordered.Get(0), s);
  EXPECT_EQ(ordered.Get(1), r);

  TContourMSIList nothing(0);
  // With nothing in the list the call has to return without touching it, although the list of
  // originals is full.
  nothing.RemoveUnwantedOriginals(list);
  EXPECT_EQ(nothing.Count(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
