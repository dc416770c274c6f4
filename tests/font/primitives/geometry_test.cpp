/*
 * Checks the free functions for angles, 3 by 3 matrices, rectangles, tolerant comparison, rounding
 * and bit access. Y grows upwards, and matrices keep their translation in the last column. Many
 * checks use values on either side of a limit, so they fix the tolerance itself and not just the
 * usual result. Matrix tests build up one variable step by step, and most of them look at the
 * effect on a point, which TransformPoint rounds to whole numbers.
 */
#include "font/primitives/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

constexpr double kPi = std::numbers::pi;

TEST(Geometry, PointAngleIsMeasuredFromPositiveYAndNotNormalised) {
  struct Case {
    TCoordinatePoint to;
    double radians;
  };
  // Angles grow clockwise, but the scale is not continuous on the left: (-1, 1) gives -pi / 4,
  // while (-1, 0) gives 3 * pi / 2. Callers must expect negative results as well as results above
  // pi.
  const Case cases[] = {
      {{0, 1}, 0},           {{1, 0}, kPi / 2},  {{-1, 0}, 3 * kPi / 2}, {{0, -1}, kPi},
      {{-1, 1}, -kPi / 4},   {{1, 1}, kPi / 4},  {{0, 0}, 0},            {{-1, -1}, 5 * kPi / 4},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(PointAngle({0, 0}, c.to), c.radians) << c.to.X << "," << c.to.Y;
    // Shifting both points by 3 shows that only their difference counts.
    EXPECT_DOUBLE_EQ(IntPointAngle({3, 3}, {3 + int32_t(c.to.X), 3 + int32_t(c.to.Y)}), c.radians);
  }
  // Integer differences beyond the 32-bit range do not overflow.
  EXPECT_DOUBLE_EQ(IntPointAngle({std::numeric_limits<int32_t>::min(), 0}, {std::numeric_limits<int32_t>::max(), 0}),
                   kPi / 2);
}

TEST(Geometry, AnglesInDegrees) {
  EXPECT_DOUBLE_EQ(PointAngleDegrees({0, 0}, {0, 0}), 90);  // identical points (PointAngle gives 0)
  // A rise of 1e-13 is treated as level, giving exactly 90 or -90. The true angle is about 6e-12
  // degrees away, more than EXPECT_DOUBLE_EQ accepts.
  EXPECT_DOUBLE_EQ(PointAngleDegrees({0, 0}, {1, 1e-13}), 90);
  EXPECT_DOUBLE_EQ(PointAngleDegrees({0, 0}, {-1, 1e-13}), -90);
  EXPECT_DOUBLE_EQ(PointAngleDegrees({0, 0}, {1, 1}), 45);
  EXPECT_DOUBLE_EQ(PointAngleDegrees({0, 0}, {0, -1}), 180);
  // atan2 keeps the sign of a zero, so atan2(-0.0, -1) on its own would give -pi.
  EXPECT_DOUBLE_EQ(PointAngleDegrees({0, 0}, {-0.0, -1}), 180);  // never -180
  EXPECT_DOUBLE_EQ(PointAngleDegrees({0, 0}, {-1, -1}), -135);

  // The result is the change of direction at the middle point, positive for a clockwise turn: up
  // is 0, right is 90, so the turn is 90.
  EXPECT_DOUBLE_EQ(TurnAngleDegrees({0, 0}, {0, 1}, {1, 1}), 90);
  EXPECT_DOUBLE_EQ(TurnAngleDegrees({0, 0}, {0, 1}, {-1, 1}), -90);
  EXPECT_DOUBLE_EQ(TurnAngleDegrees({0, 0}, {0, 1}, {0, 0}), 180);   // a reversal is +180
  EXPECT_DOUBLE_EQ(TurnAngleDegrees({0, 0}, {0, -1}, {0, 0}), 180);
  EXPECT_DOUBLE_EQ(TurnAngleDegrees({0, 0}, {0, 1}, {0, 2}), 0);
  EXPECT_DOUBLE_EQ(TurnAngleDegrees({0, 0}, {-1, -1}, {0, -2}), -90);  // across the seam: -135 to 135 is 270
  EXPECT_DOUBLE_EQ(TurnAngleDegrees({0, 0}, {1, 5e-9}, {2, 0}), 0);   // |dy| < 1e-8 is flat

  EXPECT_DOUBLE_EQ(SlopeAngleDegrees(5, 0), 0);
  EXPECT_DOUBLE_EQ(SlopeAngleDegrees(0, 0), 0);
  // A vertical line has no finite slope and comes out as 90.
  EXPECT_DOUBLE_EQ(SlopeAngleDegrees(0, -3), 90);
  // A rising line gives a negative angle. Only the line matters, not the way along it: (-1, 1)
  // describes the same falling line as (1, -1), hence 45.
  EXPECT_DOUBLE_EQ(SlopeAngleDegrees(1, 1), -45);
  EXPECT_DOUBLE_EQ(SlopeAngleDegrees(-1, 1), 45);
}

TEST(Geometry, MatricesPostMultiply) {
  TCM m = IdentityMatrix();
  MatrixScaleAt(m, {10, 10}, 2, 2);
  EXPECT_EQ(TransformPoint(m, {10, 10}), (TCoordinatePoint{10, 10}));
  // The centre stays fixed and distances from it double: 10 + (11 - 10) * 2 = 12.
  EXPECT_EQ(TransformPoint(m, {11, 10}), (TCoordinatePoint{12, 10}));

  // The transformation added last applies first: rotate, then translate.
  IdentityMatrix(m);
  MatrixTranslate(m, 5, 0);
  MatrixRotate(m, kPi / 2);
  // Rotation first takes (1, 0) to (0, 1), and the translation then gives (5, 1). In the other
  // order (6, 0) would turn into (0, 6).
  EXPECT_EQ(TransformPoint(m, {1, 0}), (TCoordinatePoint{5, 1}));
  EXPECT_EQ(TransformPoint(RotateMatrixOf(10, 0, kPi / 2), {11, 0}), (TCoordinatePoint{10, 1}));
  // Each axis is scaled about (1, 1): 1 + 1 * 3 = 4 and 1 + 2 * 0.5 = 2.
  EXPECT_EQ(TransformPoint(ScaleMatrixOf({3, 0.5, {1, 1}}), {2, 3}), (TCoordinatePoint{4, 2}));

  InitTranslateMatrix(m, 0.5, 0);
  // The rounding to whole numbers also absorbs the tiny residue of cos(pi / 2), which is why
  // rotated points can be compared exactly.
  EXPECT_EQ(TransformPoint(m, {2, 3.4}), (TCoordinatePoint{2, 3}));  // 2.5 rounds to even
  EXPECT_EQ(TransformIntPoint(m, {3, 3}), (TPoint{4, 3}));             // 3.5 rounds to even
  MatrixTranslatePoint(m, {1, 1});
  EXPECT_EQ(m, MatrixFromAffine(1.5, 1, 1, 1, 0, 0));

  const TCM affine = MatrixFromAffine(7, 8, 2, 3, 0.5, 0.25);
  // The arguments are the translation, the two diagonal values, then m[1][0] and m[0][1] in that
  // order. Swapping the last two would move a slant to the other axis.
  EXPECT_EQ(affine, (TCM{{{2, 0.25, 7}, {0.5, 3, 8}, {0, 0, 1}}}));
  EXPECT_EQ(MatrixMultiply(affine, IdentityMatrix()), affine);

  IdentityMatrix(m);
  MatrixSkew(m, kPi / 4, 0);
  EXPECT_EQ(TransformPoint(m, {0, 10}), (TCoordinatePoint{10, 10}));
  IdentityMatrix(m);
  MatrixScaleUniform(m, 4);
  MatrixScale(m, 1, 0.5);
  EXPECT_EQ(TransformPoint(m, {1, 1}), (TCoordinatePoint{4, 2}));
}

TEST(Geometry, MatrixTests) {
  EXPECT_TRUE(IsIdentityMatrix(IdentityMatrix()));
  TCM m = IdentityMatrix();
  // The difference of 9e-8 separates the two tests: IsIdentityMatrix refuses it, while SameMatrix
  // accepts up to about 1e-7 for each element.
  m[2][2] = 1.00000009;
  EXPECT_FALSE(IsIdentityMatrix(m));
  EXPECT_TRUE(SameMatrix(m, IdentityMatrix()));
  m[0][1] = 2e-7;
  EXPECT_FALSE(SameMatrix(m, IdentityMatrix()));

  TCM font{{{0.001, 0, 0}, {0, 0.001, 0}, {0, 0, 1}}};
  EXPECT_TRUE(IsDefaultFontMatrix(font));
  // The change is only 1e-10, far below the tolerance of SameMatrix, yet the matrix no longer
  // counts as the default.
  font[0][0] = font[1][1] = 0.0010000001;
  EXPECT_FALSE(IsDefaultFontMatrix(font));

  TCM r{{{2.048, 0.9999999, 0.001 * 1000}, {-0.000004, -0.000006, 1.234565}, {0, 0, 1}}};
  // Values are rounded to five decimals: -0.000004 becomes 0, and -0.000006 becomes -0.00001.
  RoundMatrix(r);
  EXPECT_EQ(r[0][0], 2.048);
  EXPECT_EQ(r[0][1], 1.0);
  EXPECT_EQ(r[0][2], 1.0);
  EXPECT_EQ(r[1][0], 0.0);
  EXPECT_EQ(r[1][1], -0.00001);
}

TEST(Geometry, Rectangles) {
  // The fields are left, bottom, right and top, so the top corners have Y 20.
  const TDoubleRect r{0, 0, 10, 20};
  const struct {
    TCornerKind kind;
    TCoordinatePoint point;
  } corners[] = {
      {ckLeftTop, {0, 20}},    {ckTop, {5, 20}},    {ckRightTop, {10, 20}},
      {ckLeft, {0, 10}},       {ckMiddle, {5, 10}}, {ckRight, {10, 10}},
      {ckLeftBottom, {0, 0}},  {ckBottom, {5, 0}},  {ckRightBottom, {10, 0}},
  };
  for (const auto& c : corners) EXPECT_EQ(CornerPointOfRect(r, c.kind), c.point) << int(c.kind);

  EXPECT_TRUE(RectsIntersect(r, {10, 5, 15, 6}));             // a shared edge
  EXPECT_TRUE(RectsIntersect(r, {10 + 5e-8, 5, 15, 6}));      // within 1e-7
  EXPECT_FALSE(RectsIntersect(r, {10 + 1e-6, 5, 15, 6}));
  EXPECT_FALSE(RectsIntersect(r, {2, 20.5, 3, 30}));

  EXPECT_EQ(RoundDoubleRect({0.5, 1.5, 2.5, -0.5}), (TRect{0, 2, 2, 0}));
  // Left and bottom round down while right and top round up, so the integer rectangle still covers
  // the original: 2.1 becomes 3 and -1.5 becomes -2.
  EXPECT_EQ(OuterIntRect({0.5, -1.5, 2.1, 3}), (TRect{0, -2, 3, 3}));
  EXPECT_EQ(OuterIntRect({-1e20, 0, 1e20, 0}),
            (TRect{std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 0}));
  EXPECT_EQ(IntRectWidth({-3, 0, 4, 0}), 7);
  // Height is top minus bottom without taking the absolute value: -1 - 2 = -3 for a rectangle
  // upside down.
  EXPECT_EQ(IntRectHeight({0, 2, 0, -1}), -3);

  // A rectangle of zero size around the first point is the seed, and each further point only
  // widens it.
  EXPECT_EQ(ExtendRectToPoint(RectFromPoint({1, 1}), {-1, 3}), (TDoubleRect{-1, 1, 1, 3}));
  EXPECT_EQ(UnionDoubleRect({0, 0, 1, 1}, {-1, 0.5, 0.5, 2}), (TDoubleRect{-1, 0, 1, 2}));
  EXPECT_EQ(BoundingRectOf4Points({1, 1}, {-2, 0}, {3, 5}, {0, -1}), (TDoubleRect{-2, -1, 3, 5}));
  EXPECT_EQ(DoubleRectCenter(r), (TCoordinatePoint{5, 10}));
  EXPECT_EQ(RectWidth(r), 10);
  EXPECT_EQ(RectHeight(r), 20);

  double slope = 99;
  double intercept = 99;
  bool vertical = false;
  // The slope is (5 - 1) / (3 - 1) = 2, and the intercept is 1 - 2 * 1 = -1.
  LineSlopeIntercept({1, 1, 3, 5}, slope, intercept, vertical);
  EXPECT_FALSE(vertical);
  EXPECT_EQ(slope, 2);
  EXPECT_EQ(intercept, -1);
  slope = intercept = 99;
  // A width of 1e-9 already counts as vertical, which avoids dividing by it. Callers must look at
  // vertical first, because the other two outputs keep their old values.
  LineSlopeIntercept({1, 1, 1 + 1e-9, 5}, slope, intercept, vertical);
  EXPECT_TRUE(vertical);
  EXPECT_EQ(slope, 99);  // left unchanged
  EXPECT_EQ(intercept, 99);
}

TEST(Geometry, Points) {
  // The limits are not symmetric, -16384 and 16383; fractions inside the range are kept, as 12.5
  // shows below.
  EXPECT_EQ(ClampPointToRange({-20000, 20000}), (TCoordinatePoint{-16384, 16383}));
  EXPECT_EQ(ClampPointToRange({16383.5, -16384}), (TCoordinatePoint{16383, -16384}));
  EXPECT_EQ(ClampPointToRange({12.5, -7}), (TCoordinatePoint{12.5, -7}));
  EXPECT_EQ(MidPoint({0, 0}, {3, -4}), (TCoordinatePoint{1.5, -2}));
  EXPECT_EQ(PointDistance({0, 0}, {3, -4}), 5);
  EXPECT_EQ(ScalePoint({1.5, -2}, 2), (TCoordinatePoint{3, -4}));
  EXPECT_EQ(IntPointToCoordinate({-3, 7}), (TCoordinatePoint{-3, 7}));
  EXPECT_EQ(CoordinatePoint(1, 2), (TCoordinatePoint{1, 2}));
}

TEST(Geometry, TolerancesAndRounding) {
  EXPECT_TRUE(SameValueFine(0, 1e-7));  // within means at most
  EXPECT_FALSE(SameValueFine(1, 1 + 1.5e-7));
  EXPECT_TRUE(SameValueCoarse(0, -1e-4));
  EXPECT_FALSE(SameValueCoarse(1, 1 + 1.5e-4));
  EXPECT_TRUE(LessOrSameValue(1 + 5e-8, 1));
  // The strict tests need a gap wider than the tolerance: 5e-8 below 1 still counts as equal,
  // while 5e-7 below counts as less.
  EXPECT_FALSE(LessValue(1 - 5e-8, 1));
  EXPECT_TRUE(LessValue(1 - 5e-7, 1));
  EXPECT_TRUE(GreaterOrSameValue(1 - 5e-8, 1));
  EXPECT_FALSE(GreaterValue(1 + 5e-8, 1));
  EXPECT_TRUE(GreaterValue(1 + 5e-7, 1));

  // Both values are first rounded to units of 1 / 16384. 0.5 is 8192 units, so 8192.4 rounds to
  // the same number and 8192.6 to the next one.
  EXPECT_EQ(CompareF2Dot14(0.5, 0.5 + 0.4 / 16384), 0);
  EXPECT_EQ(CompareF2Dot14(0.5, 0.5 + 0.6 / 16384), -1);
  EXPECT_EQ(CompareF2Dot14(0.5 + 0.6 / 16384, 0.5), 1);
  EXPECT_TRUE(F2Dot14GreaterOrEqual(0.5, 0.5 + 0.4 / 16384));
  EXPECT_FALSE(F2Dot14LessOrEqual(0.6, 0.5));

  EXPECT_EQ(RoundToInt(2.5), 2);
  EXPECT_EQ(RoundToInt(3.5), 4);
  EXPECT_EQ(RoundToInt(-2.5), -2);
  // Values too large for int32_t stop at its limit, but NaN has no nearest integer and raises an
  // error.
  EXPECT_EQ(RoundToInt(1e20), std::numeric_limits<int32_t>::max());
  EXPECT_THROW(RoundToInt(std::nan("")), EInvalidOp);
}

TEST(Geometry, MulDivRoundRoundsHalvesAwayFromZero) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    int32_t a, b, c, result;
  } cases[] = {
      {7, 3, 2, 11},   {-7, 3, 2, -11}, {7, -3, 2, -11}, {-7, -3, -2, -11}, {5, 1, 2, 3},
      {-5, 1, 2, -3},  {1, 1, 3, 0},    {2, 1, 3, 1},    {-2, 1, 3, -1},    {7, 3, 0, -1},
      {0, 0, 0, -1},   {kMax, kMax, kMax, kMax},         {kMax, 2, 2, kMax},
      {kMax, kMax, 1, -1},  // does not fit 32 bits
      {kMin, 1, -1, -1},    // 2^31 does not fit either
      {kMin, 1, 1, kMin},
      // The remainder falls just short of half the divisor; a quotient
      // taken in double precision would round it up to exactly .5.
      {525904352, 1486217405, 1405085853, 556270778},
  };
  // -1 reports a zero divisor or an overflow, but it is also a true result: -2 * 1 / 3 rounds to
  // -1. Callers that must tell them apart have to check the inputs themselves.
  for (const auto& c : cases) EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
  // 3 * 1431655765 = 4294967295 = 2 * 2147483647 + 1: half of the divisor 2
  // is reached, so the quotient moves away from zero beyond the range.
  EXPECT_EQ(MulDivRound(1431655765, 3, 2), -1);
  // The product 4294967295 exceeds 32 bits although the quotient fits, so the intermediate value
  // needs a wider type.
  EXPECT_EQ(MulDivRound(1431655765, 3, 3), 1431655765);
  // 4295098369 / 3 = 1431699456.33
  EXPECT_EQ(MulDivRound(65537, 65537, 3), 1431699456);
}

TEST(Geometry, ComparersAndBits) {
  EXPECT_EQ(CompareBoolean(false, true), -1);
  EXPECT_EQ(CompareBoolean(true, false), 1);
  EXPECT_EQ(CompareBoolean(true, true), 0);
  // A comparer that returned the difference would overflow here, since the smallest value minus 1
  // does not fit 64 bits.
  EXPECT_EQ(CompareInt64(std::numeric_limits<int64_t>::min(), 1), -1);
  EXPECT_EQ(CompareInt64(5, 5), 0);
  EXPECT_EQ(CompareDouble(0.1, 0.1), 0);
  // The comparison has no tolerance, which keeps it usable for sorting: "nearly equal" is not
  // transitive and gives no consistent order.
  EXPECT_EQ(CompareDouble(1, std::nextafter(1.0, 2.0)), -1);  // exact
  EXPECT_EQ(CompareDouble(2, 1), 1);

  EXPECT_TRUE(IsBitSet(1u << 3, 3));
  EXPECT_TRUE(IsBitSet(1u << 3, 35));  // n modulo 32
  EXPECT_FALSE(IsBitSet(1u << 3, 4));
  EXPECT_EQ(SetBit(0, 31), 0x80000000u);
  // Bit numbers are reduced modulo 32, so -1 means bit 31 and 64 means bit 0. A C++ shift by a
  // negative count or by the full width would be undefined.
  EXPECT_EQ(SetBit(0, -1), 0x80000000u);
  EXPECT_EQ(SetBit(0, 64), 1u);
  EXPECT_EQ(ClearBit(0xFFFFFFFFu, 0), 0xFFFFFFFEu);
  // False clears the bit, so 0x10 becomes 0; true sets it and keeps the others, so 0x10 with bit 5
  // becomes 0x30.
  EXPECT_EQ(SetBitState(0x10u, 4, false), 0u);
  EXPECT_EQ(SetBitState(0x10u, 5, true), 0x30u);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
