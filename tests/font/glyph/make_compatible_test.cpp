/*
 * Tests how the elements of one glyph layer are rearranged to match the main layer so that the two
 * can be interpolated. The fixture builds both element lists of g0, runs PerformMakeCompatible on
 * the second with the first as the model, and compares short text forms of the lists. Components
 * and paths are covered separately, along with notices and a range error. The last test goes
 * through the layer's own MakeCompatible and lets fontTools judge the exported glyph records
 * before and after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "layer_test_support.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using layer_test::TTwoMasterFont;
using outline_test::MakeContour;
using outline_test::Square;

// g0 is the glyph whose layers are made compatible; g1, g2, g3 are placed
// as A, B and C.
class MakeCompatible : public ::testing::Test {
 protected:
  // Four glyphs: g0 holds the layers under test and the other three serve as components.
  TTwoMasterFont fFont{4};
  TOutlineElements& Main() { return fFont.Layer(0, 0).Outline().Elements(); }
  TOutlineElements& Other() { return fFont.Layer(0, 1).Outline().Elements(); }
  // Returns the member so that a case can go on to set more of it, such as its scale.
  TCompositeMember& Place(TOutlineElements& aList, int32_t aGlyph, double aX, double aY = 0) {
    TCompositeMember& member = aList.AddComponent()->Component();
    member.ConnectGlyph(fFont.Glyph(aGlyph));
    member.offsetX = aX;
    member.offsetY = aY;
    return member;
  }
  // "A@x,y" per component (with "*2" for a doubled x scale), "Pn" per path
  // of n points starting at "(x,y)".
  static std::string Text(TOutlineElements& aList) {
    std::string text;
    for (const TOutlineElement* element : aList) {
      if (!text.empty()) text += " ";
      if (const TOutlineComponent* component = element->AsComponent()) {
        const TCompositeMember& m = component->Component();
        // Glyph index 1 maps to A, 2 to B and 3 to C. Offsets are cut to whole numbers, so
        // fractions do not show in the text.
        text += std::string(1, static_cast<char>('A' + m.GetGlyph()->GlyphIndex() - 1)) + "@" +
                std::to_string(static_cast<int32_t>(m.offsetX)) + "," + std::to_string(static_cast<int32_t>(m.offsetY));
        if (m.xScale == 2) text += "*2";
      } else {
        const TContour& c = element->AsPath()->Contour();
        text += "P" + std::to_string(c.Count()) + "(" + std::to_string(static_cast<int32_t>(c[0]->Coordinate.X)) + "," +
                std::to_string(static_cast<int32_t>(c[0]->Coordinate.Y)) + ")";
      }
    }
    return text;
  }
};

// Members are matched by glyph and take the order of the main layer, but keep their own offsets:
// B@5 A@7 becomes A@7 B@5. Where a glyph occurs twice, the offsets decide, so 10 pairs with 0 and
// 510 with 500. A missing member is copied with its offset and scale. Members the main layer lacks
// are removed, while a path stays.
TEST_F(MakeCompatible, ComponentsFollowTheMainLayer) {
  struct Case {
    const char* Name;
    std::function<void()> Build;
    const char* Expected;
  } cases[] = {
      {"moved to the main positions",
       [&] {
         Place(Main(), 1, 0);
         Place(Main(), 2, 0);
         Place(Other(), 2, 5);
         Place(Other(), 1, 7);
       },
       "A@7,0 B@5,0"},
      {"a missing member copied from the main",
       [&] {
         Place(Main(), 1, 0);
         Place(Main(), 3, 30, 40).xScale = 2;
         Place(Other(), 1, 0);
       },
       "A@0,0 C@30,40*2"},
      {"members of one glyph paired by offset",
       [&] {
         Place(Main(), 1, 0);
         Place(Main(), 1, 500);
         Place(Other(), 1, 510);
         Place(Other(), 1, 10);
       },
       "A@10,0 A@510,0"},
      {"surplus members go, the paths after them stay",
       [&] {
         Place(Main(), 1, 0);
         Place(Other(), 1, 0);
         Place(Other(), 2, 0);
         Other().AddPath(Square(0, 0, 100));
         Place(Other(), 3, 0);
       },
       "A@0,0 P4(0,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // All cases share the fixture's font, so both lists are emptied before each one builds its
    // own.
    Main().Clear();
    Other().Clear();
    c.Build();
    // Taken before the call to prove that the main layer serves only as a model and is not
    // changed.
    const std::string main = Text(Main());
    Other().PerformMakeCompatible(Main());
    EXPECT_EQ(Text(Other()), c.Expected);
    EXPECT_EQ(Text(Main()), main);
  }
}

TEST_F(MakeCompatible, NoticesAndAnInsertionBeyondTheEnd) {
  Place(Main(), 2, 0);
  Place(Main(), 1, 0);
  Place(Other(), 1, 0);
  Place(Other(), 2, 0);
  int32_t notices = 0;
  Other().SetOnChange([&](TOutlineElements*) { ++notices; });
  Other().PerformMakeCompatible(Main());
  // The reordering is reported once as a whole and not per moved element.
  EXPECT_EQ(notices, 1);

  // C belongs at position 3 of a list of two: the range error leaves B
  // where the first step had put it.
  Main().Clear();
  Other().Clear();
  // The main list is B, path, path, C, which puts C at index 3. The two paths are not copied to
  // the other layer, so its list is still two long when C is due.
  Place(Main(), 2, 0);
  Main().AddPath(Square(0, 0, 100));
  Main().AddPath(Square(200, 0, 100));
  Place(Main(), 3, 0);
  Place(Other(), 1, 0);
  Place(Other(), 2, 0);
  EXPECT_THROW(Other().PerformMakeCompatible(Main()), EArgumentOutOfRangeException);
  // A is still present although the main layer has no such component, so the error comes before
  // surplus members are removed.
  EXPECT_EQ(Text(Other()), "B@0,0 A@0,0");
}

// A triangle cannot be matched with a square, 3 points against 4. The call neither throws nor
// alters the path.
TEST_F(MakeCompatible, PathsWithoutAValidComparisonStay) {
  Main().AddPath(Square(0, 0, 100));
  Other().AddPath(MakeContour({{0, 0}, {50, 100}, {100, 0}}));
  Other().PerformMakeCompatible(Main());
  EXPECT_EQ(outline_test::PointsOf(*Other().OutlineContours()[0]), "(0,0) (50,100) (100,0)");
}

// The layers' glyph records become one-glyph fonts, which fontTools'
// interpolatability check compares.
const char* const kInterpolatableScript = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib.tables._g_l_y_f import Glyph
from fontTools.varLib.interpolatable import test

glyphsets = []
for path in sys.argv[1:]:
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(['.notdef', 'g'])
    glyph = Glyph(open(path, 'rb').read())
    glyph.expand(None)
    fb.setupGlyf({'.notdef': Glyph(), 'g': glyph})
    fb.setupHorizontalMetrics({'.notdef': (500, 0), 'g': (500, 0)})
    fb.setupHorizontalHeader()
    glyphsets.append(fb.font.getGlyphSet())
problems = test(glyphsets, glyphs=['g'], names=['main', 'other'])
print(' '.join(sorted({p['type'] for ps in problems.values() for p in ps})))
)";

TEST_F(MakeCompatible, FontToolsFindsTheLayersInterpolatableAfterwards) {
  // Builds a five-point contour of straight lines, shifted by d in both directions. The start
  // index rotates the points without changing the shape: with 2 the contour begins at (400, 250)
  // plus the shift.
  auto pentagon = [](double d, int32_t aStart) {
    const double xs[] = {300, 250, 400, 550, 500};
    const double ys[] = {0, 150, 250, 150, 0};
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t k = (aStart + i) % 5;
      contour->AddCopy(TTrueTypePoint({xs[k] + d, ys[k] + d}, true));
    }
    return contour;
  };
  Main().AddPath(Square(0, 0, 100));
  Main().AddPath(pentagon(0, 0));
  // The other layer has its paths in reverse order and its pentagon starts at another point, which
  // gives the check below both kinds of mismatch to report.
  Other().AddPath(pentagon(10, 2));
  Other().AddPath(MakeContour({{10, 10}, {110, 10}, {110, 110}, {10, 110}}));

  const fs::path dir = fs::path(::testing::TempDir()) / "make_compatible_fonttools";
  fs::create_directories(dir);
  const std::string script = (dir / "check.py").string();
  // The script is passed as a plain character pointer, so its length has to be given separately.
  SaveToFileAtomically(script, kInterpolatableScript, std::string(kInterpolatableScript).size());
  auto check = [&] {
    std::string files;
    // The layer order matters, because the script names the first file main and the second other.
    for (int32_t layer = 0; layer < 2; ++layer) {
      TMemoryStream record;
      fFont.Layer(0, layer).SaveToStreamTTF(record, false);
      const std::string file = (dir / ("layer" + std::to_string(layer) + ".bin")).string();
      record.SaveToFile(file);
      files += " " + file;
    }
    // Error output is merged into the result. An exception in the script then gives a non-empty
    // text and cannot pass for the empty answer that means no problems.
    return testing_support::RunCommandTrimmed("/usr/bin/python3 " + script + files + " 2>&1");
  };
  // The script prints the distinct problem types in alphabetical order. Swapped paths compare 4
  // points with 5, hence node_count beside contour_order.
  EXPECT_EQ(check(), "contour_order node_count wrong_start_point");
  EXPECT_TRUE(fFont.Layers(0).AllowMakeCompatible());
  fFont.Layer(0, 1).MakeCompatible(nullptr);
  EXPECT_EQ(check(), "");
  // The square is first again, and the pentagon starts at (300, 0) plus 10, the counterpart of the
  // main layer's first point. The coordinates themselves keep their shift.
  EXPECT_EQ(Text(Other()), "P4(10,10) P5(310,10)");
  // Once the layers agree there is nothing left to do, so the operation is no longer offered.
  EXPECT_FALSE(fFont.Layers(0).AllowMakeCompatible());
  // The overload with an error code does not throw on a file system error, so a failed cleanup
  // does not fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
