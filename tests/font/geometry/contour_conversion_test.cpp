#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "contour_test_support.h"
#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;

std::unique_ptr<TContour> Ellipse(TBezierCurve aCurve, double aRX, double aRY) {
  auto contour = std::make_unique<TContour>(aCurve);
  contour->AsEllipse(0, 0, aRX, aRY);
  return contour;
}

std::unique_ptr<TContour> Copy(const TContour& aContour) {
  auto copy = std::make_unique<TContour>(aContour.BezierCurve());
  copy->Assign(aContour);
  return copy;
}

std::string Points(const TContour& aContour) {
  std::string s;
  for (const TTrueTypePoint* p : aContour) {
    if (!s.empty()) s += ' ';
    s += std::to_string(static_cast<int>(std::lround(p->Coordinate.X))) + "," +
         std::to_string(static_cast<int>(std::lround(p->Coordinate.Y))) + (p->OnCurve ? "+" : "");
  }
  return s;
}

// The largest distance of the on-curve points from the ellipse through
// (aRX, 0) and (0, aRY) around the origin, measured along the ray.
double WorstEllipseError(const TContour& aContour, double aRX, double aRY) {
  double worst = 0;
  for (const TTrueTypePoint* p : aContour) {
    if (!p->OnCurve) continue;
    const double x = p->Coordinate.X;
    const double y = p->Coordinate.Y;
    const double r = std::hypot(x, y);
    const double onEllipse = 1 / std::sqrt((x * x) / (r * r * aRX * aRX) + (y * y) / (r * r * aRY * aRY));
    worst = std::max(worst, std::fabs(r - onEllipse));
  }
  return worst;
}

// ---- conversion

TEST(ContourConversion, ConversionReversesTheOrderAndKeepsTheShape) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 10, true}, {10, 10, true}, {10, 0, true}});
  square->SetBezierCurve(bcQuadraticTTF, 1);  // its own kind: nothing, not even the order
  EXPECT_EQ(Points(*square), "0,0+ 0,10+ 10,10+ 10,0+");
  square->SetBezierCurve(bcCubicCFF, 1);
  EXPECT_EQ(square->BezierCurve(), bcCubicCFF);
  EXPECT_EQ(Points(*square), "10,0+ 10,10+ 0,10+ 0,0+");

  // An open contour's closing segment is converted too, and the contour
  // stays open; a quadratic becomes its exact cubic.
  auto open = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}}, false);
  open->SetBezierCurve(bcCubicCFF, 1);
  EXPECT_EQ(Points(*open), "100,0+ 67,67 33,67 0,0+");
  EXPECT_FALSE(open->Closed());

  // A cubic ellipse becomes quadratics within the tolerance, and runs the
  // other way round, as each kind's convention wants.
  auto cubic = Ellipse(bcCubicCFF, 300, 150);
  const TContourDirection before = cubic->ContourDirection();
  ASSERT_NE(before, cdUnknown);
  cubic->SetBezierCurve(bcQuadraticTTF, 0.5);
  EXPECT_EQ(cubic->BezierCurve(), bcQuadraticTTF);
  EXPECT_GT(cubic->Count(), 12);
  EXPECT_LT(WorstEllipseError(*cubic, 300, 150), 0.5);
  EXPECT_NE(cubic->ContourDirection(), before);
  for (const TTrueTypePoint* p : *cubic) EXPECT_TRUE(p->Flags.Empty());
}

TEST(ContourConversion, CompatibleConversionGivesEveryMasterTheSamePoints) {
  // Two masters of one glyph: a circle, and the circle with its first
  // quarter pulled straight, need different numbers of quadratic pieces on
  // their own.
  auto round = Ellipse(bcCubicCFF, 200, 200);
  auto flat = Copy(*round);
  const TCoordinatePoint start = flat->Get(0)->Coordinate;
  const TCoordinatePoint end = flat->Get(3)->Coordinate;
  flat->Get(1)->Coordinate = TIntersecting::PointBetweenEx(start, end, 1.0 / 3);
  flat->Get(2)->Coordinate = TIntersecting::PointBetweenEx(start, end, 2.0 / 3);
  {
    auto alone1 = Copy(*round);
    auto alone2 = Copy(*flat);
    alone1->SetBezierCurve(bcQuadraticTTF, 0.1);
    alone2->SetBezierCurve(bcQuadraticTTF, 0.1);
    ASSERT_NE(alone1->Count(), alone2->Count());
  }
  TIntegerList pieces;
  round->CompatConvertToQuadraticInit(pieces, 0.1);
  flat->CompatConvertToQuadraticInit(pieces, 0.1);
  EXPECT_EQ(pieces.Count(), 4);  // one entry per segment position
  EXPECT_EQ(round->BezierCurve(), bcCubicCFF);  // Init changes no contour
  round->CompatConvertToQuadraticApply(pieces, 0.1);
  flat->CompatConvertToQuadraticApply(pieces, 0.1);
  EXPECT_EQ(round->BezierCurve(), bcQuadraticTTF);
  EXPECT_EQ(round->Count(), flat->Count());
  EXPECT_TRUE(round->CompatibleNodes(*flat));
  EXPECT_LT(WorstEllipseError(*round, 200, 200), 0.5);

  // A contour without cubics needs one piece per segment; larger entries of
  // other masters stay.
  TIntegerList ones;
  ones.Add(5);
  auto triangle = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 80, false}, {100, 0, true}});
  triangle->CompatConvertToQuadraticInit(ones, 1);
  EXPECT_EQ(ones.ToCommaSeparated(), "5,1");

  // Applying to a contour that is already quadratic leaves it as it is.
  const std::string before = Points(*triangle);
  triangle->CompatConvertToQuadraticApply(ones, 1);
  EXPECT_EQ(Points(*triangle), before);

  // A list that has no entry for a segment refuses, and nothing changes.
  auto open = Ellipse(bcCubicCFF, 100, 100);
  open->SetClosed(false);
  TIntegerList shortList;
  shortList.Add(2);
  const std::string original = Points(*open);
  EXPECT_THROW(open->CompatConvertToQuadraticApply(shortList, 1), EArgumentOutOfRangeException);
  EXPECT_EQ(Points(*open), original);
  EXPECT_EQ(open->BezierCurve(), bcCubicCFF);
  EXPECT_FALSE(open->Closed());
}

// ---- compatibility and equality

TEST(ContourCompatibility, NodesFlavourAnglesEqualityAndMatchDistance) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, false}, {100, 0, true}});
  auto same = Copy(*square);
  auto cubic = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, true}, {100, 100, false}, {100, 0, true}});
  auto pattern = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  EXPECT_TRUE(square->CompatibleNodes(*cubic));
  EXPECT_FALSE(square->CompatibleNodes(*pattern));
  EXPECT_TRUE(square->CompatibleFlavour(*same));
  EXPECT_FALSE(square->CompatibleFlavour(*cubic));

  // Every edge of the turned copy runs at right angles to its partner.
  EXPECT_TRUE(square->CompatibleAngles(*same));
  auto turned = MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 0, true}, {100, -100, false}, {0, -100, true}});
  EXPECT_FALSE(square->CompatibleAngles(*turned));

  // Equal from another start, or backwards; by rounded coordinates.
  auto rotated = Copy(*square);
  rotated->SetFirstPoint(2);
  rotated->Get(0)->Coordinate.X += 0.3;
  EXPECT_TRUE(square->Equals(*rotated));
  auto backwards = Copy(*square);
  backwards->Reverse();
  EXPECT_TRUE(square->Equals(*backwards));
  EXPECT_FALSE(square->Equals(*pattern));  // one on-curve flag differs
  EXPECT_FALSE(square->Equals(*cubic));
  EXPECT_FALSE(TContour(bcQuadraticTTF).Equals(TContour(bcQuadraticTTF)));

  TComparedContours straight;
  straight.Init();
  EXPECT_EQ(TContour::ContourMatchDistance(straight, *square, *same, {0, 0}, {0, 0}), 0);
  auto moved = Copy(*square);
  moved->MovePoints(7, -3);
  EXPECT_EQ(TContour::ContourMatchDistance(straight, *square, *moved, {0, 0}, {7, -3}), 0);
  EXPECT_EQ(TContour::ContourMatchDistance(straight, *square, *moved, {0, 0}, {0, 0}),
            4 * std::hypot(7, 3));
  auto three = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 0, true}});
  EXPECT_EQ(TContour::ContourMatchDistance(straight, *square, *three, {0, 0}, {0, 0}), -1);
}

TEST(ContourCompareEx, FindsTheStartPointAndRefusesWhatCannotPair) {
  auto ellipse = Ellipse(bcQuadraticTTF, 120, 80);
  const TComparedContours self = ellipse->CompareEx(*ellipse);
  EXPECT_TRUE(self.Valid);
  EXPECT_TRUE(self.SameDirection);
  EXPECT_EQ(self.StartIndex, 0);
  EXPECT_EQ(self.Score, 0);

  // The other master starts four points later: its point 12 pairs with
  // point 0 here.
  auto later = Copy(*ellipse);
  later->SetFirstPoint(4);
  later->MovePoints(15, 5);
  const TComparedContours shifted = ellipse->CompareEx(*later);
  EXPECT_TRUE(shifted.Valid);
  EXPECT_TRUE(shifted.SameDirection);
  EXPECT_EQ(shifted.StartIndex, 12);
  EXPECT_NEAR(shifted.Score, 0, 1e-9);

  auto thin = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 50, true}, {0, 100, true}, {-0.2, 50, true}});
  EXPECT_FALSE(thin->CompareEx(*thin).Valid);
  auto fewer = Ellipse(bcCubicCFF, 120, 80);
  EXPECT_FALSE(ellipse->CompareEx(*fewer).Valid);
  EXPECT_FALSE(TContour(bcQuadraticTTF).CompareEx(TContour(bcQuadraticTTF)).Valid);
  // No start keeps the on-curve pattern.
  auto allOn = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  auto oneOff = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, false}, {100, 0, true}});
  EXPECT_FALSE(allOn->CompareEx(*oneOff).Valid);
}

// The reverse pairing is taken only where the contours' sure directions
// differ, and the sure direction needs the split of a contour at its
// self-crossings, which this build does not have yet.
TEST(ContourCompareEx, AReversedMasterPairsBackwards) {
  auto ellipse = Ellipse(bcQuadraticTTF, 120, 80);
  auto reversed = Copy(*ellipse);
  reversed->Reverse();
  const TComparedContours result = ellipse->CompareEx(*reversed);
  EXPECT_TRUE(result.Valid);
  EXPECT_FALSE(result.SameDirection);
  EXPECT_EQ(result.StartIndex, 15);
  EXPECT_NEAR(result.Score, 0, 1e-9);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
