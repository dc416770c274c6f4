#include "font/glyph/outline_base.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "font/geometry/outline_contours.h"
#include "font/glyph/component_walk.h"
#include "font/glyph/glyph_layer.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "outline_test_support.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::PointsOf;
using outline_test::Square;
using outline_test::TTestFont;

TEST(OutlineBase, NewOutlineIsEmpty) {
  TOutlineBase outline(nullptr);
  EXPECT_EQ(outline.GlyphType(), gtEmpty);
  EXPECT_TRUE(outline.IsEmpty());
  EXPECT_EQ(outline.NumberOfContours() + outline.NumberOfPoints() + outline.NumberOfComponentsElements() +
                outline.NumberOfComponentDepth() + outline.SizeOfInstructions(),
            0);
  EXPECT_EQ(outline.BoundingBox(), TDoubleRect{});
  EXPECT_EQ(outline.BoundingBoxInk(), TDoubleRect{});
  EXPECT_FALSE(outline.HasOutlines());
  EXPECT_EQ(outline.HasOverlap2(), hoUnknown);
}

TEST(OutlineBase, WithoutAParentTheBoxesAreNeverRecalculated) {
  TOutlineBase outline(nullptr);
  outline.Elements().AddPath(Square(0, 0, 100));
  outline.WOFF2ForceBoundingBox(1, 2, 3, 4);
  EXPECT_EQ(outline.BoundingBox(), DoubleRect(1, 2, 3, 4));
  outline.Elements().AddPath(Square(500, 500, 10));
  EXPECT_TRUE(outline.BoundingBoxesOutdated());
  EXPECT_EQ(outline.BoundingBox(), DoubleRect(1, 2, 3, 4));
}

TEST(OutlineBase, LayerOutlinesRecalculateAfterChangesButNotWhileLoading) {
  TTestFont font(1);
  TOutlineBase& outline = font.Outline(0);
  outline.Elements().AddPath(MakeContour({{0, 0}, {50, 100, false}, {100, 0}}));
  EXPECT_EQ(outline.BoundingBox(), DoubleRect(0, 0, 100, 100));
  EXPECT_EQ(outline.BoundingBoxInk(), DoubleRect(0, 0, 100, 50));
  EXPECT_EQ(outline.BoundingBoxOn(), DoubleRect(0, 0, 100, 0));
  EXPECT_FALSE(outline.BoundingBoxesOutdated());

  font.Glyph(0)->DoStateChange({gsLoading}, {});
  outline.MoveOutline(10, 0);
  EXPECT_EQ(outline.BoundingBox(), DoubleRect(0, 0, 100, 100));
  font.Glyph(0)->DoStateChange({}, {gsLoading});
  EXPECT_EQ(outline.BoundingBox(), DoubleRect(10, 0, 110, 100));
  EXPECT_TRUE(font.Glyph(0)->Layers().CalcCombinedStates().Contains(lsOutlineChanged));
}

TEST(OutlineBase, ClassifiesAndDecomposesHybrids) {
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  TOutlineBase& outline = font.Outline(1);
  outline.Elements().AddPath(Square(50, 0, 10));
  EXPECT_EQ(outline.GlyphType(), gtSimple);
  outline.Decompose();
  EXPECT_EQ(outline.NumberOfContours(), 1);

  font.AddComponent(1, 0, 0, 100);
  outline.InstructionStream().WriteBuffer("\x01\x02", 2);
  EXPECT_EQ(outline.GlyphType(), gtHybrid);
  EXPECT_TRUE(outline.HasContours() && outline.HasComposites());
  EXPECT_EQ(outline.NumberOfCompositeContours(), 1);
  EXPECT_EQ(outline.NumberOfCompositePoints(), 4);
  outline.DecomposeHybrids();
  EXPECT_EQ(outline.GlyphType(), gtSimple);
  ASSERT_EQ(outline.NumberOfContours(), 2);
  EXPECT_EQ(PointsOf(*outline.Elements().OutlineContours()[1]), "(0,100) (0,110) (10,110) (10,100)");
  EXPECT_FALSE(outline.HasHintingData());  // decomposition drops the instructions
}

TEST(OutlineBase, AddGlyphMemberRefusesCycles) {
  TTestFont font(3);
  font.AddComponent(1, 0);
  EXPECT_FALSE(font.Outline(0).AddGlyphMember(font.Glyph(0)));  // itself
  EXPECT_FALSE(font.Outline(0).AddGlyphMember(font.Glyph(1)));  // g1 uses g0
  EXPECT_EQ(font.Outline(0).NumberOfComponentsElements(), 0);
  EXPECT_TRUE(font.Outline(2).AddGlyphMember(font.Glyph(1)));
  const TCompositeMember& member = *font.Elements(2).OutlineComponents()[0];
  EXPECT_EQ(member.GetGlyph(), font.Glyph(1));
  EXPECT_EQ(member.GlyphIndexOrg, 1);
  EXPECT_TRUE(font.Outline(2).UsesGlyph(0));
  EXPECT_FALSE(font.Outline(1).UsesGlyph(2));
}

TEST(OutlineBase, UsesGlyphAnswersTrueWhenAskedAgainWhileAnswering) {
  // Two glyphs that refer to each other: the question ends instead of
  // recursing for ever.
  TTestFont font(3);
  font.AddComponent(0, 1);
  font.AddComponent(1, 0);
  EXPECT_TRUE(font.Outline(0).UsesGlyph(2));
  EXPECT_EQ(font.Outline(0).State(), TOutlineStates{});
}

TEST(OutlineBase, DepthAndFlattening) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0, 5, 0);
  font.AddComponent(2, 1, 100, 0);
  TOutlineBase& outline = font.Outline(2);
  EXPECT_EQ(font.Outline(1).NumberOfComponentDepth(), 1);
  EXPECT_EQ(outline.NumberOfComponentDepth(), 2);
  EXPECT_TRUE(outline.HasOutlines());

  int notices = 0;
  outline.SetOnChange([&](TObjectEx*) { ++notices; });
  font.Outline(1).FlattenComponents();  // depth 1: nothing to do
  EXPECT_EQ(font.Outline(1).NumberOfComponentsElements(), 1);
  outline.FlattenComponents();
  EXPECT_EQ(outline.NumberOfComponentDepth(), 1);
  const TCompositeMember& member = *outline.Elements().OutlineComponents()[0];
  EXPECT_EQ(member.GetGlyph(), font.Glyph(0));
  EXPECT_EQ(member.offsetX, 105);
  EXPECT_GT(notices, 0);

  outline.BoundingBox();
  notices = 0;
  outline.MoveOutline(1, 1);  // the new list reports to the outline as well
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(outline.BoundingBox(), DoubleRect(106, 1, 116, 11));
}

// Glyphs 1 .. aDepth each place the glyph before them twice; glyph 0 is a
// square: glyph k is reached along 2^k paths and places 4 * 2^k points.
void BuildSharedChain(TTestFont& aFont, int32_t aDepth) {
  aFont.Elements(0).AddPath(Square(0, 0, 10));
  for (int32_t k = 1; k <= aDepth; ++k) {
    aFont.AddComponent(k, k - 1);
    aFont.AddComponent(k, k - 1, 20, 0);
  }
}

// Every question of the components goes through one walk, which charges
// each step and answers a glyph reached again from what it kept: the cycle
// check follows each glyph once, not each path, and a pass over the glyphs
// of a font (the import's point counts) answers each glyph once for all.
TEST(OutlineBase, TheComponentWalkChargesEachGlyphOnceWhateverThePaths) {
  constexpr int32_t kDepth = 16;
  TTestFont font(kDepth + 1);
  BuildSharedChain(font, kDepth);
  TOutlineBase& top = font.Outline(kDepth);
  const auto steps = [](const TWorkMeter& aWork, TWorkStep aStep) { return aWork.CountOf(wkVisit, aStep); };
  {
    TWorkMeter work(TWorkMeter::Unbounded());
    EXPECT_FALSE(top.ComponentsFormCycle());
    // The top glyph, then each glyph's two components (the second answered
    // from the first).
    EXPECT_GE(steps(work, TWorkStep::ComponentCycleChecks), kDepth + 1);
    EXPECT_LE(steps(work, TWorkStep::ComponentCycleChecks), 2 * kDepth + 1);
    EXPECT_EQ(steps(work, TWorkStep::ComponentWalks), 0);
  }
  {
    TWorkMeter work(TWorkMeter::Unbounded());
    EXPECT_EQ(top.NumberOfComponentDepth(), kDepth);
    EXPECT_GE(steps(work, TWorkStep::ComponentWalks), kDepth + 1);
    EXPECT_LE(steps(work, TWorkStep::ComponentWalks), 2 * kDepth + 1);
  }
  const int32_t alone = top.NumberOfCompositePoints();
  EXPECT_EQ(alone, 4 << kDepth);
  TWorkMeter work(TWorkMeter::Unbounded());
  {
    const TComponentWalkPass pass(cwPoints);
    for (int32_t k = 0; k <= kDepth; ++k) EXPECT_EQ(font.Outline(k).NumberOfCompositePoints(), k == 0 ? 0 : 4 << k);
  }
  // A question of its own for each glyph would walk the glyphs below it
  // again: kDepth^2 steps.
  EXPECT_GE(steps(work, TWorkStep::CompositePointCounts), kDepth + 1);
  EXPECT_LE(steps(work, TWorkStep::CompositePointCounts), 3 * kDepth + 1);
  EXPECT_EQ(top.NumberOfCompositePoints(), alone) << "the pass's answers are gone with it";
}

// A glyph that places no component holds no point or contour of another:
// it is answered without a step of the walk, asked alone or as a component
// (most of a font's glyphs, each asked again by every glyph placing it).
TEST(OutlineBase, AGlyphPlacingNoComponentsIsCountedWithoutAWalk) {
  constexpr int32_t kSimple = 8;
  TTestFont font(kSimple + 1);
  for (int32_t k = 0; k < kSimple; ++k) {
    font.Elements(k).AddPath(Square(0, 0, 10));
    font.AddComponent(kSimple, k, 20 * k, 0);
  }
  TWorkMeter work(TWorkMeter::Unbounded());
  for (int32_t k = 0; k < kSimple; ++k) {
    EXPECT_EQ(font.Outline(k).NumberOfCompositePoints(), 0);
    EXPECT_EQ(font.Outline(k).NumberOfCompositeContours(), 0);
  }
  EXPECT_EQ(font.Outline(kSimple).NumberOfCompositePoints(), 4 * kSimple);
  EXPECT_EQ(font.Outline(kSimple).NumberOfCompositeContours(), kSimple);
  // The composite's own step of each question, and none for its components.
  EXPECT_EQ(work.CountOf(wkVisit, TWorkStep::CompositePointCounts), 1);
  EXPECT_EQ(work.CountOf(wkVisit, TWorkStep::ComponentWalks), 1);
}

// The answers a question keeps live on its thread between questions: what
// a pass over a font's glyphs, or one question reaching them all, kept is
// given back when it ends, so that no later question clears a table of a
// bucket a glyph (each would pay for the whole font again).
TEST(OutlineBase, TheComponentWalkKeepsNoTableOfTheFontAfterAQuestion) {
  constexpr int32_t kGlyphs = 4000;
  // Every glyph but glyph 0 (a square) places glyph 0: as many composites
  // as glyphs, each answer kept by the pass.
  struct TCase {
    const char* Name;
    std::function<void(TTestFont&)> Ask;
  };
  const std::vector<TCase> cases = {
      {"a pass over every glyph",
       [](TTestFont& aFont) {
         const TComponentWalkPass pass(cwPoints);
         for (int32_t k = 0; k < kGlyphs; ++k) aFont.Outline(k).NumberOfCompositePoints();
       }},
      {"a pass over every glyph, asked again after it",
       [](TTestFont& aFont) {
         {
           const TComponentWalkPass pass(cwPoints);
           for (int32_t k = 0; k < kGlyphs; ++k) aFont.Outline(k).NumberOfCompositePoints();
         }
         for (int32_t k = 1; k < kGlyphs; k += 97) aFont.Outline(k).NumberOfCompositePoints();
       }},
  };
  for (const TCase& c : cases) {
    TTestFont font(kGlyphs);
    font.Elements(0).AddPath(Square(0, 0, 10));
    for (int32_t k = 1; k < kGlyphs; ++k) font.AddComponent(k, 0, 20, 0);
    // Each glyph asked alone first (each question keeps an answer or two),
    // so that what the glyphs keep of their own exists before the memory
    // is taken.
    for (int32_t k = 0; k < kGlyphs; ++k) font.Outline(k).NumberOfCompositePoints();
    TWorkMeter work(TWorkMeter::Unbounded());
    const int64_t before = work.LiveMemory();
    c.Ask(font);
    // A table of the font's glyphs would hold a bucket (a pointer) each.
    EXPECT_LT(work.LiveMemory() - before, 1024) << c.Name;
  }
}

// Components that lead back to a glyph they are inside of form a cycle,
// whether it runs through the glyph asked or below it; flattening leaves
// such an outline as it is.
TEST(OutlineBase, TheComponentWalkFindsCyclesAndFlatteningLeavesThemAlone) {
  TTestFont font(5);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 2);
  font.AddComponent(2, 1);
  font.AddComponent(3, 1);
  font.AddComponent(4, 3);
  font.AddComponent(4, 0);
  for (const int32_t glyph : {1, 2, 3, 4}) EXPECT_TRUE(font.Outline(glyph).ComponentsFormCycle()) << glyph;
  EXPECT_FALSE(font.Outline(0).ComponentsFormCycle());
  font.Outline(4).FlattenComponents();
  EXPECT_EQ(font.Outline(4).NumberOfComponentsElements(), 2);
  EXPECT_EQ(font.Outline(4).Elements().OutlineComponents()[0]->GetGlyph(), font.Glyph(3));

  // Without the cycle every glyph is placed by plain glyphs only.
  TTestFont acyclic(4);
  BuildSharedChain(acyclic, 3);
  EXPECT_FALSE(acyclic.Outline(3).ComponentsFormCycle());
  acyclic.Outline(3).FlattenComponents();
  EXPECT_EQ(acyclic.Outline(3).NumberOfComponentDepth(), 1);
  EXPECT_EQ(acyclic.Outline(3).NumberOfComponentsElements(), 8);
}

TEST(OutlineBase, EditsAndTheirNotices) {
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  TOutlineBase& outline = font.Outline(1);
  outline.Elements().AddPath(Square(0, 0, 10));
  TCompositeMember& member = font.AddComponent(1, 0, 20, 0);
  member.xScale = member.yScale = 0.5;

  outline.ScaleOutline(2);
  EXPECT_EQ(PointsOf(*outline.Elements().OutlineContours()[0]), "(0,0) (0,20) (20,20) (20,0)");
  EXPECT_EQ(member.offsetX, 40);
  EXPECT_EQ(member.xScale, 0.5);

  outline.DoTransformScale(0.5, 0.5, CoordinatePoint(20, 20));
  EXPECT_EQ(PointsOf(*outline.Elements().OutlineContours()[0]), "(10,10) (10,20) (20,20) (20,10)");

  outline.DoTransformScalePerContour(2, 2, ckLeftBottom);  // each element keeps its own corner
  EXPECT_EQ(PointsOf(*outline.Elements().OutlineContours()[0]), "(10,10) (10,30) (30,30) (30,10)");

  outline.MoveGlyph(font.Glyph(0), -5, 1);
  EXPECT_EQ(member.offsetY, 11);

  outline.InstructionStream().WriteBuffer("\xB0\x01", 2);
  TMemoryStream source;
  source.WriteBuffer("\x2C\x2D\x2E", 3);
  source.SetPosition(1);
  EXPECT_EQ(outline.HintingDataCopyFrom(source, 2), 2);
  EXPECT_EQ(outline.HintingDataCopyFrom(source, 0), 0);
  EXPECT_EQ(outline.SizeOfInstructions(), 4);
  TMemoryStream sized;
  outline.SaveHintingDataToStream(sized);
  EXPECT_EQ(sized.Size(), 8);
  outline.RemoveHintingData();
  EXPECT_FALSE(outline.HasHintingData());
  sized.SetPosition(0);
  outline.LoadHintingDataFromStream(sized);
  EXPECT_EQ(outline.SizeOfInstructions(), 4);
}

TEST(OutlineBase, MissingGlyphPlaceholderIsABoxWithAHole) {
  TOutlineBase outline(nullptr);
  outline.Elements().AddPath(Square(0, 0, 1));
  outline.AddMissingGlyphOutlines(1024, 1280, 32);
  ASSERT_EQ(outline.NumberOfContours(), 2);
  EXPECT_EQ(PointsOf(*outline.Elements().OutlineContours()[0]), "(256,0) (256,1280) (1280,1280) (1280,0)");
  EXPECT_EQ(PointsOf(*outline.Elements().OutlineContours()[1]), "(288,32) (1248,32) (1248,1248) (288,1248)");
}

TEST(OutlineBase, SelectiveDecompositionAndDuplicates) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.Elements(0).AddPath(Square(20, 0, 10));
  TOutlineBase& outline = font.Outline(2);
  font.AddComponent(2, 0);
  outline.Elements().AddPath(Square(50, 50, 5));
  font.AddComponent(2, 0, 0, 100);
  font.AddComponent(2, 0, 0, 100);

  // Duplicate components go only when no duplicate contours are found.
  EXPECT_TRUE(outline.RemoveDuplicateElements());
  EXPECT_EQ(outline.NumberOfComponentsElements(), 2);

  TElementSelection in;
  TElementSelection out;
  in.AddSelection(2);
  outline.Decompose(in, out);
  EXPECT_EQ(outline.GlyphType(), gtHybrid);
  EXPECT_EQ(out.Items(), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(outline.NumberOfContours(), 3);

  font.Glyph(0)->DoStateChange({gsDeletePending}, {});
  EXPECT_TRUE(outline.HasComponentsMarkedForDeletion());
  outline.DecomposeComponentsMarkedForDeletion();
  EXPECT_EQ(outline.GlyphType(), gtSimple);
  EXPECT_EQ(outline.NumberOfContours(), 5);
}

TEST(OutlineBase, OutlineStreamCopiesElementsAndInstructions) {
  TTestFont font(3);
  TOutlineBase& source = font.Outline(1);
  source.Elements().AddPath(MakeContour({{0, 0}, {5, 9, false}, {10, 0}}));
  font.AddComponent(1, 0, 3, 4);
  source.InstructionStream().WriteBuffer("\x01\x02\x03", 3);
  TMemoryStream stream;
  source.PreciseSaveToStreamEx(stream);
  stream.SetPosition(0);
  TOutlineBase& target = font.Outline(2);
  target.PreciseLoadFromStreamEx(stream, 10);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(target.GlyphType(), gtHybrid);
  EXPECT_EQ(target.SizeOfInstructions(), 3);
  EXPECT_TRUE(target.BoundingBoxesOutdated());

  TMemoryStream universal;
  source.SaveToUniversalStream(universal);
  universal.SetPosition(0);
  TOutlineBase copy(nullptr);
  copy.LoadFromUniversalStream(universal, 2);
  // Without a font the component cannot be found by name.
  EXPECT_EQ(copy.GlyphType(), gtSimple);
  EXPECT_EQ(PointsOf(*copy.Elements().OutlineContours()[0]), "(0,0) (10,18)' (20,0)");
  EXPECT_EQ(copy.SizeOfInstructions(), 3);
}

TEST(OutlineBase, OlderStoredFormsAreRead) {
  TMemoryStream simple;
  WriteUInt8(simple, 1);
  WriteInt16BE(simple, 1);
  for (double v : {0.0, 0.0, 10.0, 10.0}) WriteDouble(simple, v);
  Square(0, 0, 10)->SaveToStream(simple);
  WriteUInt16BE(simple, 2);
  simple.WriteBuffer("\x05\x06", 2);
  simple.SetPosition(0);
  TOutlineBase outline(nullptr);
  outline.PreciseLoadFromStreamEx(simple, 6);
  EXPECT_EQ(outline.NumberOfPoints(), 4);
  EXPECT_EQ(outline.SizeOfInstructions(), 2);

  TMemoryStream bad;
  WriteUInt8(bad, 2);
  WriteInt16BE(bad, 3);
  bad.SetPosition(0);
  try {
    outline.PreciseLoadFromStreamEx(bad, 8);
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Composite Glyph with 3 number of contours");
  }

  TMemoryStream project;
  WriteUInt16BE(project, 1);
  for (double v : {0.0, 0.0, 0.0, 0.0}) WriteDouble(project, v);
  WriteInt32BE(project, 0);
  project.SetPosition(0);
  try {
    outline.LoadFromProjectStream(project, 4);
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Simple Glyph with 0 number of contours");
  }
}

TEST(OutlineBase, ConvertToSimpleAppliesTheMatrix) {
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0, 100, 0);
  TOutlineContours contours;
  TCM matrix = IdentityMatrix();
  MatrixTranslate(matrix, 0, 50);
  font.Outline(1).ConvertToSimple(contours, matrix, false);
  ASSERT_EQ(contours.Count(), 1);
  EXPECT_EQ(PointsOf(*contours[0]), "(100,50) (100,60) (110,60) (110,50)");
  EXPECT_EQ(font.Outline(1).GlyphVisualBoundingBox(0), DoubleRect(100, 0, 110, 10));
  EXPECT_THROW(font.Outline(1).ElementVisualBoundingBox(3), EArgumentOutOfRangeException);
}

TEST(OutlineBase, PointsOnTheOutlineComeFromCrossingAProbe) {
  TOutlineBase outline(nullptr);
  outline.Elements().AddPath(Square(0, 0, 10));
  TCoordinatePoint point;
  ASSERT_TRUE(outline.HasPointOnOutlineMostLeft(5, point));
  EXPECT_EQ(point, (TCoordinatePoint{0, 5}));
  ASSERT_TRUE(outline.HasPointOnOutlineMostRight(5, point));
  EXPECT_EQ(point, (TCoordinatePoint{10, 5}));
  EXPECT_FALSE(outline.HasPointOnOutlineMostLeft(20, point));
  // Lists without paths have nothing to ask the contours.
  TOutlineBase composite(nullptr);
  EXPECT_FALSE(composite.HasPointOnOutlineMostLeft(5, point));
  EXPECT_FALSE(composite.FixDuplicateKnots());
}

// The oldest stored forms (version 6 and below) trusted their contour count,
// and past the end every contour read as an empty one: the fuzz target's six
// bytes 15 01 30 02 00 00 (the first picks version 6) made 12,290 empty
// contours, which the SVG path's ordering compared pairwise (22.6 s). The
// count is held to the bytes now (each contour takes at least five), in
// versions 7 and 8 too.
TEST(OutlineBase, OlderFormsHoldTheirContourCountToTheBytes) {
  std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/outline_v6_contour_count_past_the_end.bin",
                   std::ios::binary);
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(input.size(), 6u);
  ASSERT_EQ(1 + (static_cast<uint8_t>(input[0]) >> 2) % 8, 6) << "the target's version 6";
  TMemoryStream stream;
  stream.WriteBuffer(input.substr(1));
  stream.SetPosition(0);
  TOutlineBase outline(nullptr);
  try {
    outline.PreciseLoadFromStreamEx(stream, 6);
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "The stored outline claims 12290 contours, more than the data holds");
  }
  EXPECT_EQ(outline.Elements().Count(), 0);

  TMemoryStream seven;
  WriteUInt8(seven, 1);
  for (int32_t i = 0; i < 16; ++i) WriteDouble(seven, 0);
  WriteUInt8(seven, 0);
  WriteBoolean(seven, false);
  WriteInt16BE(seven, 100);
  Square(0, 0, 10)->SaveToStream(seven);
  WriteUInt32BE(seven, 0);  // instructions
  seven.SetPosition(0);
  EXPECT_THROW(outline.PreciseLoadFromStreamEx(seven, 7), FontException);
}

// Contours without points (a stored form may hold them) draw nothing and
// neither cross nor hold another contour: the SVG path leaves them out of
// its ordering, which compares every pair, and is the path of the others.
TEST(OutlineBase, EmptyContoursTakeNoPartInTheSvgOrdering) {
  TOutlineBase plain(nullptr);
  plain.Elements().AddPath(Square(20, 20, 10));
  plain.Elements().AddPath(Square(0, 0, 100));
  TOutlineBase padded(nullptr);
  for (int32_t i = 0; i < 1000; ++i) padded.Elements().AddPath(bcQuadraticTTF);
  padded.Elements().AddPath(Square(20, 20, 10));
  for (int32_t i = 0; i < 1000; ++i) padded.Elements().AddPath(bcQuadraticTTF);
  padded.Elements().AddPath(Square(0, 0, 100));
  const std::string path = plain.ToPath(false, "");
  TWorkMeter work(TWorkMeter::Unbounded());
  EXPECT_EQ(padded.ToPath(false, ""), path);
  // The one pair of squares; about two million pairs before.
  EXPECT_EQ(work.Count(wkCompare), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
