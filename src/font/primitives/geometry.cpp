/*
 * Free functions for points, rectangles, angles, 3x3 matrices and tolerant comparison. Points are
 * column vectors and each matrix step multiplies M from the right, so the step added last acts on
 * a point first and the order of calls matters. In rectangles Top is the smaller y. Angles between
 * points run clockwise from the positive y axis, in radians or degrees according to the function,
 * whereas MatrixRotate turns counter-clockwise with y upwards. Doubles are held to the 32-bit
 * range before they become integers.
 */
#include "font/primitives/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "rtl/sysutils.h"

namespace quillane {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegreesPerRadian = 180.0 / kPi;

// A whole-number double held to the 32-bit range (NaN becomes 0).
int32_t ToInt32Held(double aWhole) {
  if (std::isnan(aWhole)) return 0;
  if (aWhole <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (aWhole >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(aWhole);
}

TCM TranslationMatrix(double aDX, double aDY) { return {{{1, 0, aDX}, {0, 1, aDY}, {0, 0, 1}}}; }

// The direction in degrees from the positive y axis, clockwise; dy counts
// as 0 within aFlat. A negative zero dx is made positive so that a straight
// line down is +180, never -180.
double DirectionDegrees(double aDX, double aDY, double aFlat, bool aStrict) {
  const bool flat = aStrict ? std::fabs(aDY) < aFlat : std::fabs(aDY) <= aFlat;
  // A zero-length line also lands here and counts as 90 degrees.
  if (flat) return aDX >= 0 ? 90.0 : -90.0;
  // Passing dx first measures from the y axis: (1, 1) gives 45, (1, -1) gives 135 and (-1, -1)
  // gives -135.
  return std::atan2(aDX + 0.0, aDY) * kDegreesPerRadian;
}

// atan covers only half a turn, so pi is added when dy is negative. The result runs from -pi/2 to
// 3pi/2 and is not normalized: (-1, 1) gives -pi/4, (1, -1) gives 3pi/4 and (-1, 0) gives 3pi/2.
// Two equal points give 0.
double AngleFromDeltas(double aDX, double aDY) {
  if (aDX == 0 && aDY == 0) return 0;
  if (aDY != 0) {
    const double a = std::atan(aDX / aDY);
    return aDY < 0 ? a + kPi : a;
  }
  return aDX > 0 ? kPi / 2 : 3 * kPi / 2;
}

}  // namespace

// ---- points and rectangles

TCoordinatePoint CoordinatePoint(double aX, double aY) { return {aX, aY}; }

TCoordinatePoint IntPointToCoordinate(const TPoint& aPoint) { return {double(aPoint.X), double(aPoint.Y)}; }

TCoordinatePoint MidPoint(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  return {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
}

double PointDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  return std::sqrt(dx * dx + dy * dy);
}

TCoordinatePoint ScalePoint(const TCoordinatePoint& aPoint, double aFactor) {
  return {aPoint.X * aFactor, aPoint.Y * aFactor};
}

TCoordinatePoint ClampPointToRange(const TCoordinatePoint& aPoint) {
  // NaN fails both tests and passes through unchanged.
  auto clamp = [](double v) {
    if (v < -16384.0) return -16384.0;
    if (v > 16383.0) return 16383.0;
    return v;
  };
  return {clamp(aPoint.X), clamp(aPoint.Y)};
}

TDoubleRect DoubleRect(double aLeft, double aTop, double aRight, double aBottom) {
  return {aLeft, aTop, aRight, aBottom};
}

TDoubleRect RectFromPoint(const TCoordinatePoint& aPoint) { return {aPoint.X, aPoint.Y, aPoint.X, aPoint.Y}; }

TDoubleRect ExtendRectToPoint(const TDoubleRect& aRect, const TCoordinatePoint& aPoint) {
  return {std::min(aRect.Left, aPoint.X), std::min(aRect.Top, aPoint.Y), std::max(aRect.Right, aPoint.X),
          std::max(aRect.Bottom, aPoint.Y)};
}

TDoubleRect UnionDoubleRect(const TDoubleRect& a, const TDoubleRect& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

TDoubleRect BoundingRectOf4Points(const TCoordinatePoint& p1, const TCoordinatePoint& p2,
                                  const TCoordinatePoint& p3, const TCoordinatePoint& p4) {
  // Starting from p1 rather than from a zero rectangle keeps the origin out of the box.
  TDoubleRect r = RectFromPoint(p1);
  r = ExtendRectToPoint(r, p2);
  r = ExtendRectToPoint(r, p3);
  return ExtendRectToPoint(r, p4);
}

TCoordinatePoint DoubleRectCenter(const TDoubleRect& aRect) {
  return {(aRect.Left + aRect.Right) / 2, (aRect.Top + aRect.Bottom) / 2};
}

double RectWidth(const TDoubleRect& aRect) { return aRect.Right - aRect.Left; }

double RectHeight(const TDoubleRect& aRect) { return aRect.Bottom - aRect.Top; }

// On each axis the larger start must not pass the smaller end. Touching counts, and so does a gap
// within the fine tolerance: spans 0 to 10 and 10 to 20 intersect.
bool RectsIntersect(const TDoubleRect& a, const TDoubleRect& b) {
  return LessOrSameValue(std::max(a.Left, b.Left), std::min(a.Right, b.Right)) &&
         LessOrSameValue(std::max(a.Top, b.Top), std::min(a.Bottom, b.Bottom));
}

TRect RoundDoubleRect(const TDoubleRect& aRect) {
  return {ToInt32Held(std::nearbyint(aRect.Left)), ToInt32Held(std::nearbyint(aRect.Top)),
          ToInt32Held(std::nearbyint(aRect.Right)), ToInt32Held(std::nearbyint(aRect.Bottom))};
}

TRect OuterIntRect(const TDoubleRect& aRect) {
  return {ToInt32Held(std::floor(aRect.Left)), ToInt32Held(std::floor(aRect.Top)),
          ToInt32Held(std::ceil(aRect.Right)), ToInt32Held(std::ceil(aRect.Bottom))};
}

// The difference of two 32-bit values wraps like the integer arithmetic
// the width was defined with, without signed overflow.
int32_t IntRectWidth(const TRect& aRect) {
  return static_cast<int32_t>(static_cast<uint32_t>(aRect.Right) - static_cast<uint32_t>(aRect.Left));
}

int32_t IntRectHeight(const TRect& aRect) {
  return static_cast<int32_t>(static_cast<uint32_t>(aRect.Bottom) - static_cast<uint32_t>(aRect.Top));
}

// The corner names follow the picture with y upwards, so the top corners take Bottom, the larger
// y. An ordinal outside the enumeration gives the centre.
TCoordinatePoint CornerPointOfRect(const TDoubleRect& aRect, TCornerKind aCorner) {
  const double midX = (aRect.Left + aRect.Right) / 2;
  const double midY = (aRect.Top + aRect.Bottom) / 2;
  switch (aCorner) {
    case ckLeftTop: return {aRect.Left, aRect.Bottom};
    case ckTop: return {midX, aRect.Bottom};
    case ckRightTop: return {aRect.Right, aRect.Bottom};
    case ckLeft: return {aRect.Left, midY};
    case ckMiddle: return {midX, midY};
    case ckRight: return {aRect.Right, midY};
    case ckLeftBottom: return {aRect.Left, aRect.Top};
    case ckBottom: return {midX, aRect.Top};
    case ckRightBottom: return {aRect.Right, aRect.Top};
  }
  return {midX, midY};
}

// The rectangle is read as a line from (Left, Top) to (Right, Bottom) and must not be normalized,
// since swapping one axis would flip the slope. (0, 1) to (2, 5) gives slope 2 and intercept 1.
void LineSlopeIntercept(const TDoubleRect& aRect, double& aSlope, double& aIntercept, bool& aVertical) {
  if (std::fabs(aRect.Left - aRect.Right) > 1e-8) {
    aSlope = (aRect.Bottom - aRect.Top) / (aRect.Right - aRect.Left);
    aIntercept = aRect.Top - aSlope * aRect.Left;
    aVertical = false;
  } else {
    // Slope and intercept are left untouched here, so callers must look at aVertical first.
    aVertical = true;
  }
}

// ---- angles

double PointAngle(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo) {
  return AngleFromDeltas(aTo.X - aFrom.X, aTo.Y - aFrom.Y);
}

double IntPointAngle(const TPoint& aFrom, const TPoint& aTo) {
  return AngleFromDeltas(static_cast<double>(int64_t{aTo.X} - aFrom.X),
                         static_cast<double>(int64_t{aTo.Y} - aFrom.Y));
}

double PointAngleDegrees(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo) {
  return DirectionDegrees(aTo.X - aFrom.X, aTo.Y - aFrom.Y, 1e-12, false);
}

double TurnAngleDegrees(const TCoordinatePoint& p0, const TCoordinatePoint& p1, const TCoordinatePoint& p2) {
  const double d1 = DirectionDegrees(p1.X - p0.X, p1.Y - p0.Y, 1e-8, true);
  const double d2 = DirectionDegrees(p2.X - p1.X, p2.Y - p1.Y, 1e-8, true);
  // Both directions lie within -180 to 180, so one correction by 360 is enough to bring the turn
  // above -180 and up to 180. Directions 135 and -135 differ by -270, which becomes 90, a
  // clockwise turn; a full reversal gives 180.
  double turn = d2 - d1;
  if (turn <= -180) turn += 360;
  if (turn > 180) turn -= 360;
  return turn;
}

// The line has no direction here: (10, 10) and (-10, -10) both give -45, and a vertical line gives
// 90 either way. Testing dy first makes (0, 0) give 0.
double SlopeAngleDegrees(int32_t aDX, int32_t aDY) {
  if (aDY == 0) return 0;
  if (aDX == 0) return 90;
  return -std::atan(static_cast<double>(aDY) / aDX) * kDegreesPerRadian;
}

// ---- matrices

TCM IdentityMatrix() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

void IdentityMatrix(TCM& M) { M = IdentityMatrix(); }

void InitTranslateMatrix(TCM& M, double aDX, double aDY) {
  IdentityMatrix(M);
  MatrixTranslate(M, aDX, aDY);
}

// aM10 comes before aM01 in the parameters, but aM01 belongs to the x row: x' = aM00 * x + aM01 *
// y + aDX.
TCM MatrixFromAffine(double aDX, double aDY, double aM00, double aM11, double aM10, double aM01) {
  return {{{aM00, aM01, aDX}, {aM10, aM11, aDY}, {0, 0, 1}}};
}

TCM MatrixMultiply(const TCM& A, const TCM& B) {
  TCM r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
  return r;
}

// The new translation acts before whatever M already holds. With M scaling by 2, adding (10, 0)
// sends (1, 0) to (11, 0) and then to (22, 0).
void MatrixTranslate(TCM& M, double aDX, double aDY) { M = MatrixMultiply(M, TranslationMatrix(aDX, aDY)); }

void MatrixTranslatePoint(TCM& M, const TCoordinatePoint& aPoint) { MatrixTranslate(M, aPoint.X, aPoint.Y); }

void MatrixScale(TCM& M, double aSX, double aSY) {
  M = MatrixMultiply(M, {{{aSX, 0, 0}, {0, aSY, 0}, {0, 0, 1}}});
}

void MatrixScaleUniform(TCM& M, double aScale) { MatrixScale(M, aScale, aScale); }

void MatrixRotate(TCM& M, double aAngle) {
  const double c = std::cos(aAngle);
  const double s = std::sin(aAngle);
  M = MatrixMultiply(M, {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}});
}

void MatrixSkew(TCM& M, double aAngleX, double aAngleY) {
  M = MatrixMultiply(M, {{{1, std::tan(aAngleX), 0}, {std::tan(aAngleY), 1, 0}, {0, 0, 1}}});
}

// Read the steps backwards for a point: the centre moves to the origin, the scale is applied, and
// the centre moves back. With centre (10, 0) and factor 2, x = 15 becomes 5, then 10, then 20.
void MatrixScaleAt(TCM& M, const TCoordinatePoint& aCentre, double aSX, double aSY) {
  MatrixTranslate(M, aCentre.X, aCentre.Y);
  MatrixScale(M, aSX, aSY);
  MatrixTranslate(M, -aCentre.X, -aCentre.Y);
}

TPoint TransformIntPoint(const TCM& M, const TPoint& aPoint) {
  const TCoordinatePoint p = TransformPoint(M, IntPointToCoordinate(aPoint));
  return {ToInt32Held(p.X), ToInt32Held(p.Y)};
}

bool IsIdentityMatrix(const TCM& M) { return M == IdentityMatrix(); }

bool IsDefaultFontMatrix(const TCM& M) {
  return M == TCM{{{0.001, 0, 0}, {0, 0.001, 0}, {0, 0, 1}}};
}

// Five decimals are kept, so 0.70710678 becomes 0.70711. A residue such as 1e-17 becomes 0, which
// matters to IsIdentityMatrix because it compares exactly.
void RoundMatrix(TCM& M) {
  for (auto& row : M)
    for (double& v : row) v = std::nearbyint(v * 100000) / 100000;
}

bool SameMatrix(const TCM& A, const TCM& B) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!SameValueFine(A[i][j], B[i][j])) return false;
  return true;
}

TCM ScaleMatrixOf(const TScaleRecord& aScale) {
  TCM m = IdentityMatrix();
  MatrixScaleAt(m, aScale.Centre, aScale.ScaleX, aScale.ScaleY);
  return m;
}

TCM RotateMatrixOf(double aX, double aY, double aAngle) {
  TCM m = IdentityMatrix();
  MatrixTranslate(m, aX, aY);
  MatrixRotate(m, aAngle);
  MatrixTranslate(m, -aX, -aY);
  return m;
}

// ---- tolerances and rounding

bool SameValueCoarse(double a, double b) { return std::fabs(a - b) <= cCoarseTolerance; }

// The tolerance is absolute, not scaled to the size of the values. NaN equals nothing, and two
// equal infinities also fail because their difference is NaN.
bool SameValueFine(double a, double b) { return std::fabs(a - b) <= cFineTolerance; }

double NarrowToSingle(double aValue) {
  // The store through a volatile is the one the optimiser may not leave out.
  const volatile float narrowed = static_cast<float>(aValue);
  return narrowed;
}

bool LessOrSameValue(double a, double b) { return a < b || SameValueFine(a, b); }

bool GreaterOrSameValue(double a, double b) { return a > b || SameValueFine(a, b); }

bool LessValue(double a, double b) { return a < b && !SameValueFine(a, b); }

bool GreaterValue(double a, double b) { return a > b && !SameValueFine(a, b); }

// Values are compared as whole steps of 1/16384, so 0.50001, at 8192.16 steps, equals 0.5.
int32_t CompareF2Dot14(double a, double b) {
  const double ra = std::nearbyint(a * 16384);
  const double rb = std::nearbyint(b * 16384);
  if (ra < rb) return -1;
  if (ra > rb) return 1;
  return 0;
}

bool F2Dot14GreaterOrEqual(double a, double b) { return CompareF2Dot14(a, b) >= 0; }

bool F2Dot14LessOrEqual(double a, double b) { return CompareF2Dot14(a, b) <= 0; }

int32_t RoundToInt(double aValue) {
  // ToInt32Held would turn NaN into 0, so it is rejected first; infinities are still held to the
  // range.
  if (std::isnan(aValue)) throw EInvalidOp("Invalid floating point operation");
  return ToInt32Held(std::nearbyint(aValue));
}

// The result is -1 for a zero divisor or a quotient outside 32 bits. -1 can also be a real
// quotient, so a caller that must tell them apart has to check its arguments.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  // Exact integer division: the product needs at most 62 bits.
  const int64_t product = int64_t{a} * b;
  // Division truncates towards zero: 5 / 2 leaves 2 with remainder 1 and becomes 3, and -5 / 2
  // becomes -3. The sign of the step comes from product and c because a quotient of 0 has none, as
  // in 1 / -2, which becomes -1.
  int64_t quotient = product / c;
  const int64_t remainder = product % c;
  // Half away from zero: a remainder of at least half the divisor moves the
  // quotient one step further from zero.
  if (remainder != 0 && 2 * (remainder < 0 ? -remainder : remainder) >= (c < 0 ? -int64_t{c} : int64_t{c}))
    quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  if (quotient < std::numeric_limits<int32_t>::min() || quotient > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(quotient);
}

// ---- comparers and bits

int32_t CompareBoolean(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }

int32_t CompareInt64(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// NaN compares as 0 with every value, so a list holding one has no consistent sort order.
int32_t CompareDouble(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

namespace {
// The bit number is taken modulo 32, which keeps the shift defined: 33 means bit 1 and -1 means
// bit 31.
uint32_t BitMask(int32_t aBit) { return uint32_t{1} << (static_cast<uint32_t>(aBit) & 31u); }
}  // namespace

bool IsBitSet(uint32_t aValue, int32_t aBit) { return (aValue & BitMask(aBit)) != 0; }

uint32_t SetBit(uint32_t aValue, int32_t aBit) { return aValue | BitMask(aBit); }

uint32_t ClearBit(uint32_t aValue, int32_t aBit) { return aValue & ~BitMask(aBit); }

uint32_t SetBitState(uint32_t aValue, int32_t aBit, bool aState) {
  return aState ? SetBit(aValue, aBit) : ClearBit(aValue, aBit);
}

}  // namespace quillane
