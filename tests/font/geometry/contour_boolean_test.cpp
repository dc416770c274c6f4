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

using testing_support::MakeContour;
using testing_support::P;

// A square of the given corners, clockwise with Y up (or reversed).
std::unique_ptr<TContour> Square(double x0, double y0, double x1, double y1, TBezierCurve aCurve = bcQuadraticTTF,
                                 bool aClockwise = true) {
  std::vector<P> points{{x0, y0, true}, {x0, y1, true}, {x1, y1, true}, {x1, y0, true}};
  if (!aClockwise) points = {{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}};
  return MakeContour(aCurve, points);
}

// Shoelace area of the polygon of all points (exact for straight contours).
double Area(const TContour& aContour) {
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
  for (const TTrueTypePoint* p : aContour)
    if (p->OnCurve && p->Coordinate.IsEqual({x, y})) return true;
  return false;
}

std::unique_ptr<TContourMSIManager> Combine(std::vector<std::unique_ptr<TContour>> aContours, TMSIOperation aOperation,
                                        bool* aResult = nullptr) {
  TOutlineContours source;
  for (auto& contour : aContours) source.AddDuplicateFrom(*contour);
  auto manager = std::make_unique<TContourMSIManager>(source.Get(0)->BezierCurve(), 0);
  const bool result = manager->OverlapAdd(source, aOperation);
  if (aResult != nullptr) *aResult = result;
  return manager;
}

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
  EXPECT_EQ(union_.Count(), 8);
  EXPECT_TRUE(HasNode(union_, 50, 100));
  EXPECT_TRUE(HasNode(union_, 100, 50));
  EXPECT_DOUBLE_EQ(Area(union_), 17500);
  EXPECT_EQ(union_.ContourDirection(), cdClockwise);

  auto i = Combine(Contours(Square(0, 0, 100, 100), Square(50, 50, 150, 150)), opIntersection);
  ASSERT_EQ(i->OutlineContours.Count(), 1);
  EXPECT_EQ(i->OutlineContours.Get(0)->Count(), 4);
  EXPECT_DOUBLE_EQ(Area(*i->OutlineContours.Get(0)), 2500);
  EXPECT_TRUE(HasNode(*i->OutlineContours.Get(0), 50, 50));
  EXPECT_TRUE(HasNode(*i->OutlineContours.Get(0), 100, 100));

  auto x = Combine(Contours(Square(0, 0, 100, 100), Square(50, 50, 150, 150)), opExclusion);
  ASSERT_EQ(x->OutlineContours.Count(), 2);
  for (const TContour* c : x->OutlineContours) {
    EXPECT_EQ(c->Count(), 6);
    EXPECT_DOUBLE_EQ(Area(*c), 7500);
  }

  auto cubic = Combine(Contours(Square(0, 0, 100, 100, bcCubicCFF, false), Square(50, 50, 150, 150, bcCubicCFF, false)),
                   opUnion);
  ASSERT_EQ(cubic->OutlineContours.Count(), 1);
  EXPECT_EQ(cubic->OutlineContours.Get(0)->Count(), 8);
  EXPECT_EQ(cubic->OutlineContours.Get(0)->ContourDirection(), cdCounterClockwise);
}

}  // namespace
}  // namespace quillane
