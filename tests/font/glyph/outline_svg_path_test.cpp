/*
 * Checks the SVG path element written for a whole outline: contours go out as cubic data, the
 * enclosing square ahead of its counter whatever the stored order, and extra attributes follow the
 * data. The expected text is put together from single contours converted on their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font/glyph/outline_base.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::Square;

// Conversion changes the contour in place, which is harmless here because the function owns it.
std::string CubicPathOf(std::unique_ptr<TContour> aContour) {
  aContour->SetBezierCurve(bcCubicCFF, 1);
  return aContour->ToPath(false);
}

TEST(OutlineSvgPath, WritesCubicContoursOuterFirst) {
  TOutlineBase outline(nullptr);
  // The counter is stored before the outline it sits in.
  outline.Elements().AddPath(MakeContour({{25, 25}, {75, 25}, {75, 75}, {25, 75}}));
  outline.Elements().AddPath(Square(0, 0, 100));
  const std::string outer = CubicPathOf(Square(0, 0, 100));
  const std::string counter = CubicPathOf(MakeContour({{25, 25}, {75, 25}, {75, 75}, {25, 75}}));
  EXPECT_EQ(outline.ToPath(false, ""), "<path d=\"" + outer + " " + counter + "\" />");
  EXPECT_EQ(outline.ToPath(true, "fill=\"#000\""), "<path d=\"" + outer + " " + counter + "\" fill=\"#000\"/>");
  // The outline itself is not converted.
  EXPECT_EQ(outline.Elements().Element(1)->AsPath()->Contour().BezierCurve(), bcQuadraticTTF);

  // Without contours the element is still written, with empty data.
  TOutlineBase empty(nullptr);
  EXPECT_EQ(empty.ToPath(false, ""), "<path d=\"\" />");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
