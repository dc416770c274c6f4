/*
 * Checks which issues are reported when two outlines meant to interpolate differ. The tests build
 * two nearly equal outlines, introduce a difference and compare the whole issue set, so an extra
 * finding fails as surely as a missing one. Compatible is run on bare contours, on element lists
 * and on whole outlines, while CompatibleEx covers the findings about component order and contour
 * start.
 */
#include "font/glyph/compatibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "font/glyph/element_list.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::Square;
using outline_test::TTestFont;

TEST(Compatibility, ContourChecksDecideInOrder) {
  auto triangle = [] { return MakeContour({{0, 0}, {50, 100, false}, {100, 0}}); };
  const struct {
    const char* Name;
    std::function<void(TOutlineContours&)> Change;
    TInterpolationIssues Expected;
  } cases[] = {
      {"equal", [](TOutlineContours&) {}, {}},
      {"contour count", [](TOutlineContours& c) { c.Delete(1); }, {lciOutlines}},
      {"point count", [](TOutlineContours& c) { c[1]->Delete(0); }, {lciOutlines, lciOutlineContourMismatch}},
      {"node type", [](TOutlineContours& c) { c[1]->Get(1)->OnCurve = true; }, {lciOutlineNodeType}},
      {"flavour",
       [](TOutlineContours& c) {
         // Same coordinates and on-curve flags as the triangle, so the curve kind alone differs.
         auto cubic = MakeContour({{0, 0}, {50, 100, false}, {100, 0}}, bcCubicCFF);
         c[1]->Assign(*cubic);
       },
       {lciOutlines, lciOutlineContourFlavour}},
      {"open", [](TOutlineContours& c) { c[0]->SetClosed(false); }, {lciOutlines}},
  };
  for (const auto& c : cases) {
    TOutlineContours main;
    TOutlineContours layer;
    // Both sets start with the square at index 0 and the triangle at index 1. The cases rely on
    // this order: point 1 of contour 1 is the triangle's off-curve point, which the node type case
    // turns on-curve.
    for (TOutlineContours* set : {&main, &layer}) {
      set->AddDuplicateFrom(*Square(0, 0, 10));
      set->AddDuplicateFrom(*triangle());
    }
    c.Change(layer);
    EXPECT_EQ(CompatibleContours(layer, main), c.Expected) << c.Name;
  }
}

TEST(Compatibility, ElementListsUniteContoursAndComponents) {
  TTestFont font(4);
  for (int32_t i : {0, 1}) font.Elements(i).AddPath(Square(0, 0, 10));
  // The squares agree, so the mismatch can come only from the components, which refer to glyph 2
  // in one list and glyph 3 in the other.
  font.AddComponent(0, 2);
  font.AddComponent(1, 3);
  EXPECT_EQ(font.Elements(1).Compatible(font.Elements(0)),
            (TInterpolationIssues{lciOutlines, lciOutlineGlyphMismatch}));
  EXPECT_EQ(font.Outline(1).Compatible(font.Outline(0)),
            (TInterpolationIssues{lciOutlines, lciOutlineGlyphMismatch}));
}

TEST(Compatibility, ExtendedFindingsOfComponentsAndContours) {
  TTestFont font(3);
  // The same glyph twice, its offsets swapped between the two lists.
  font.AddComponent(0, 2, 0, 0);
  font.AddComponent(0, 2, 500, 0);
  font.AddComponent(1, 2, 500, 0);
  font.AddComponent(1, 2, 0, 0);
  EXPECT_EQ(font.Elements(1).CompatibleEx(font.Elements(0)), TInterpolationIssuesExtended{lciOutlineGlyphSwapped});

  TTestFont plain(2);
  plain.Elements(0).AddPath(Square(0, 0, 10));
  plain.Elements(1).AddPath(Square(0, 0, 10));
  EXPECT_EQ(plain.Outline(1).CompatibleEx(plain.Outline(0)), TInterpolationIssuesExtended{});
  // The same square starting at its second point: the start is recommended.
  TTestFont shifted(2);
  shifted.Elements(0).AddPath(Square(0, 0, 10));
  auto square = Square(0, 0, 10);
  // Changes where the point list begins but not the shape.
  square->SetFirstPoint(1);
  shifted.Elements(1).AddPath(std::move(square));
  EXPECT_EQ(shifted.Outline(1).CompatibleEx(shifted.Outline(0)), TInterpolationIssuesExtended{lciOutlineContourStart});
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
