// Free functions on the shared point, rectangle and matrix records: point
// and rectangle arithmetic, angles, the 3 x 3 transformation matrix, the two
// floating-point tolerances of the engine, rounding, integer helpers and the
// comparers behind its sorts.
//
// Coordinates are font units with y pointing up; angles are radians unless
// the name says degrees. A matrix maps a column vector, and every operation
// that adds a transformation post-multiplies (M := M x T): the transformation
// added last is applied to a point first, so translate(c), scale,
// translate(-c) scales about c.
#pragma once

#include <cmath>
#include <cstdint>

#include "font/primitives/font_records.h"
#include "rtl/types.h"

namespace quillane {

// The two tolerances: coarse for variation coordinates and glyph values,
// fine for geometry. Two values are equal within e when |a - b| <= e.
constexpr double cCoarseTolerance = 1e-4;
constexpr double cFineTolerance = 1e-7;

// ---- points and rectangles

TCoordinatePoint CoordinatePoint(double aX, double aY);
TCoordinatePoint IntPointToCoordinate(const TPoint& aPoint);
TCoordinatePoint MidPoint(const TCoordinatePoint& a, const TCoordinatePoint& b);
double PointDistance(const TCoordinatePoint& a, const TCoordinatePoint& b);
TCoordinatePoint ScalePoint(const TCoordinatePoint& aPoint, double aFactor);
// Each coordinate held to -16384 .. 16383.
TCoordinatePoint ClampPointToRange(const TCoordinatePoint& aPoint);

TDoubleRect DoubleRect(double aLeft, double aTop, double aRight, double aBottom);
// A rectangle of zero size at the point.
TDoubleRect RectFromPoint(const TCoordinatePoint& aPoint);
// The smallest rectangle holding the rectangle and the point.
TDoubleRect ExtendRectToPoint(const TDoubleRect& aRect, const TCoordinatePoint& aPoint);
// The smaller Left and Top, the larger Right and Bottom.
TDoubleRect UnionDoubleRect(const TDoubleRect& a, const TDoubleRect& b);
// The smallest rectangle holding the four points (the control points of a
// cubic segment).
TDoubleRect BoundingRectOf4Points(const TCoordinatePoint& p1, const TCoordinatePoint& p2,
                                  const TCoordinatePoint& p3, const TCoordinatePoint& p4);
TCoordinatePoint DoubleRectCenter(const TDoubleRect& aRect);
double RectWidth(const TDoubleRect& aRect);
double RectHeight(const TDoubleRect& aRect);
// Touching rectangles intersect: both overlaps are tested with
// LessOrSameValue.
bool RectsIntersect(const TDoubleRect& a, const TDoubleRect& b);
// Each side rounded (halves to even); values beyond the 32-bit range are
// held to it.
TRect RoundDoubleRect(const TDoubleRect& aRect);
// Left and Top rounded down, Right and Bottom rounded up.
TRect OuterIntRect(const TDoubleRect& aRect);
int32_t IntRectWidth(const TRect& aRect);
int32_t IntRectHeight(const TRect& aRect);
// The point of a handle position in font space, where the visual top is the
// larger y, held in Bottom: ckLeftTop is (Left, Bottom), ckBottom is
// (middle x, Top).
TCoordinatePoint CornerPointOfRect(const TDoubleRect& aRect, TCornerKind aCorner);
// The line through (Left, Top) and (Right, Bottom). When the two x values
// differ by more than 1e-8 the slope and intercept are set and aVertical is
// false; otherwise aVertical is true and the other two are left unchanged.
void LineSlopeIntercept(const TDoubleRect& aRect, double& aSlope, double& aIntercept, bool& aVertical);

// ---- angles

// Radians from the positive y axis towards positive x: 0 for identical
// points; ArcTan(dx / dy), plus pi when dy < 0; pi/2 or 3pi/2 when dy = 0.
// Not normalised: towards (-1, 1) it is -pi/4.
double PointAngle(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo);
double IntPointAngle(const TPoint& aFrom, const TPoint& aTo);
// Degrees clockwise from the positive y axis, in (-180, 180]; 90 when dy is
// 0 within 1e-12 and dx >= 0 (also for identical points), -90 when dx < 0.
double PointAngleDegrees(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo);
// The change of direction at p1 in degrees, in (-180, 180]; positive turns
// clockwise, and a reversal is +180.
double TurnAngleDegrees(const TCoordinatePoint& p0, const TCoordinatePoint& p1, const TCoordinatePoint& p2);
// 0 when dy is 0, 90 when dx is 0, otherwise -ArcTan(dy / dx) in degrees.
double SlopeAngleDegrees(int32_t aDX, int32_t aDY);

// ---- matrices

TCM IdentityMatrix();
void IdentityMatrix(TCM& M);
void InitTranslateMatrix(TCM& M, double aDX, double aDY);
// The entries in this order of parameters; the bottom row is 0, 0, 1.
TCM MatrixFromAffine(double aDX, double aDY, double aM00, double aM11, double aM10, double aM01);
// The 3 x 3 product A x B: B applies to a point first.
TCM MatrixMultiply(const TCM& A, const TCM& B);
void MatrixTranslate(TCM& M, double aDX, double aDY);
void MatrixTranslatePoint(TCM& M, const TCoordinatePoint& aPoint);
void MatrixScale(TCM& M, double aSX, double aSY);
void MatrixScaleUniform(TCM& M, double aScale);
// By [cos -sin 0; sin cos 0; 0 0 1], the angle in radians.
void MatrixRotate(TCM& M, double aAngle);
// By [1 tan(angleX) 0; tan(angleY) 1 0; 0 0 1], the angles in radians.
void MatrixSkew(TCM& M, double aAngleX, double aAngleY);
// translate(centre), scale, translate(-centre).
void MatrixScaleAt(TCM& M, const TCoordinatePoint& aCentre, double aSX, double aSY);
// The transformed point with both coordinates rounded to whole numbers
// (halves to even). Inline: the glyph drawing maps every outline point
// through it.
inline TCoordinatePoint TransformPoint(const TCM& M, const TCoordinatePoint& aPoint) {
  const double x = M[0][0] * aPoint.X + M[0][1] * aPoint.Y + M[0][2];
  const double y = M[1][0] * aPoint.X + M[1][1] * aPoint.Y + M[1][2];
  return {std::nearbyint(x), std::nearbyint(y)};
}
// The transformed point rounded (halves to even), held to the 32-bit range.
TPoint TransformIntPoint(const TCM& M, const TPoint& aPoint);
// Exactly the identity.
bool IsIdentityMatrix(const TCM& M);
// Exactly the CFF default FontMatrix: 0.001 on the first two diagonal
// entries, 1 in the corner, 0 elsewhere.
bool IsDefaultFontMatrix(const TCM& M);
// Every entry rounded to five decimal places, so that a FontMatrix scaled by
// the units per em gives whole values (0.001 x 1000 becomes exactly 1).
void RoundMatrix(TCM& M);
// All nine entries equal within 1e-7.
bool SameMatrix(const TCM& A, const TCM& B);

// A scale about a centre, as an editing transformation records it.
struct TScaleRecord {
  double ScaleX = 0;
  double ScaleY = 0;
  TCoordinatePoint Centre;
};
// identity, then MatrixScaleAt(centre, sx, sy)
TCM ScaleMatrixOf(const TScaleRecord& aScale);
// identity, translate(x, y), rotate(angle), translate(-x, -y)
TCM RotateMatrixOf(double aX, double aY, double aAngle);

// ---- tolerances and rounding

bool SameValueCoarse(double a, double b);
bool SameValueFine(double a, double b);
// a < b, or equal within 1e-7.
bool LessOrSameValue(double a, double b);
// a > b, or equal within 1e-7.
bool GreaterOrSameValue(double a, double b);
// a < b and not equal within 1e-7.
bool LessValue(double a, double b);
// a > b and not equal within 1e-7.
bool GreaterValue(double a, double b);
// Compares the values rounded to F2Dot14 steps: -1, 0 or 1.
int32_t CompareF2Dot14(double a, double b);
bool F2Dot14GreaterOrEqual(double a, double b);
bool F2Dot14LessOrEqual(double a, double b);
// aValue rounded to single precision, as a double. Where a value is kept as
// a Single on purpose, narrow it through this: GCC 12 at -O2 merges a pair of
// double -> float -> double conversions into one vector operation and then
// drops it, so a plain cast pair can keep the double.
double NarrowToSingle(double aValue);
// The nearest integer, halves to even. A value that is no number raises
// EInvalidOp; values beyond the 32-bit range are held to it.
int32_t RoundToInt(double aValue);
// a x b / c, rounded half away from zero (not to even); -1 when c is 0 and
// also when the result does not fit 32 bits.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);

// ---- comparers and bits

// false before true: -1, 0, 1.
int32_t CompareBoolean(bool a, bool b);
int32_t CompareInt64(int64_t a, int64_t b);
// Exact: -1, 0, 1.
int32_t CompareDouble(double a, double b);

// Bit n of a 32-bit value, n taken modulo 32; the setters return the new
// value.
bool IsBitSet(uint32_t aValue, int32_t aBit);
uint32_t SetBit(uint32_t aValue, int32_t aBit);
uint32_t ClearBit(uint32_t aValue, int32_t aBit);
uint32_t SetBitState(uint32_t aValue, int32_t aBit, bool aState);

}  // namespace quillane
