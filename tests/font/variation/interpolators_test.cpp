#include "font/variation/interpolators.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/element_list.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/outline_test_support.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"
#include "rtl/work_meter.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::AddAxis;
using variation_test::Tuple;

using outline_test::MakeContour;

// A font with one glyph and the axes given (all 100-400-900), the default
// master and a layer of its own for each master added.
class InterpolationFont {
 public:
  explicit InterpolationFont(int32_t aAxes) {
    for (int32_t i = 0; i < aAxes; ++i) AddAxis(fFont.VariationAxes(), i == 0 ? "wght" : "wdth", 100, 400, 900);
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    fFont.FontMasters().RebuildIds();
    fFont.AddGlyph()->SetName("g0");
    SetRightEdge(*Layers().DefaultMaster(), 100);
  }
  TGlyphLayers& Layers() { return fFont.Glyph(0)->Layers(); }
  TVariationAxes* Axes() { return &fFont.VariationAxes(); }
  TFontMasters& Masters() { return fFont.FontMasters(); }
  // A master with the square whose right edge is at x.
  TGlyphLayerMaster& AddMaster(TVarTuple aTuple, double x) {
    TFontMaster& master = fFont.FontMasters().AddMaster(aTuple);
    fFont.FontMasters().RebuildIds();
    TGlyphLayerMaster& layer = *Layers().ForceMaster(&master, false);
    SetRightEdge(layer, x);
    return layer;
  }
  static void SetRightEdge(TGlyphLayerNew& aLayer, double x) {
    aLayer.Outline().Clear();
    aLayer.Outline().Elements().AddPath(MakeContour({{0, 0}, {x, 0}, {x, 100}, {0, 100}}));
  }
  // The right edge of the glyph generated at the tuple.
  double RightEdgeAt(TVarTuple aTuple) {
    TGlyphLayerInterpolated layer(&Layers(), aTuple);
    Layers().GenerateLayer(layer);
    const TOutlineContours& contours = layer.Outline().Elements().OutlineContours();
    return contours.Count() == 0 ? -1 : (*contours[0])[1]->Coordinate.X;
  }

 private:
  TFontContainer fFont;
};

std::string Regions(TTupleVariationHeaders& aHeaders) {
  std::string text;
  for (int32_t i = 0; i < aHeaders.Count(); ++i) {
    const TTupleVariationHeader& h = aHeaders.Items(i);
    if (!text.empty()) text += "; ";
    for (int32_t a = 0; a < h.PeakTuple().Count(); ++a) {
      if (a > 0) text += " ";
      text += "(" + std::to_string(h.StartTuple()[a]).substr(0, 4) + "," +
              std::to_string(h.PeakTuple()[a]).substr(0, 4) + "," + std::to_string(h.EndTuple()[a]).substr(0, 4) + ")";
    }
    if (h.Incompatible()) text += " incompatible";
  }
  return text;
}

TEST(Interpolators, OneAxisSolveGenerateAndCombine) {
  InterpolationFont font(1);
  font.AddMaster(Tuple({0.5}), 160);
  font.AddMaster(Tuple({1}), 200);
  TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
  interpolator.Prepare();
  TTupleVariationHeaders& headers = interpolator.TupleVariationHeaders();
  ASSERT_EQ(Regions(headers), "(0.50,1.00,1.00); (0.00,0.50,1.00)");
  EXPECT_EQ(headers.Items(0).Deltas().Items(1).delta.X, 100);
  EXPECT_EQ(headers.Items(1).Deltas().Items(1).delta.X, 60);

  // The layer set builds the same interpolator by default.
  EXPECT_DOUBLE_EQ(font.RightEdgeAt(Tuple({0.75})), 180);
  EXPECT_DOUBLE_EQ(font.RightEdgeAt(Tuple({1.25})), 220);  // extrapolated

  InterpolationFont linear(1);
  linear.AddMaster(Tuple({0.5}), 150);
  linear.AddMaster(Tuple({1}), 200);
  TGlyphLayerInterpolator merged(linear.Axes(), linear.Layers());
  merged.Prepare();
  EXPECT_EQ(Regions(merged.TupleVariationHeaders()), "(0.00,1.00,1.00)");
  EXPECT_EQ(merged.TupleVariationHeaders().Items(0).Deltas().Items(1).delta.X, 100);
}

TEST(Interpolators, RegionsOfMasters) {
  {
    InterpolationFont font(1);
    font.AddMaster(Tuple({-1}), 50);
    font.AddMaster(Tuple({1}), 200);
    TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
    interpolator.Prepare();
    EXPECT_EQ(Regions(interpolator.TupleVariationHeaders()), "(-1.0,-1.0,0.00); (0.00,1.00,1.00)");
  }
  {
    InterpolationFont font(2);
    font.AddMaster(Tuple({1, 0}), 200);
    font.AddMaster(Tuple({0, 1}), 300);
    font.AddMaster(Tuple({1, 1}), 450);
    TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
    interpolator.Prepare();
    TTupleVariationHeaders& headers = interpolator.TupleVariationHeaders();
    ASSERT_EQ(headers.Count(), 3);
    EXPECT_EQ(Regions(headers).substr(0, 27), "(0.00,1.00,1.00) (0.00,1.00");
    // The corner's delta is what the edges leave: 450 - (100 + 100 + 200).
    EXPECT_EQ(headers.Items(0).Deltas().Items(1).delta.X, 50);
    EXPECT_DOUBLE_EQ(font.RightEdgeAt(Tuple({1, 1})), 450);
    EXPECT_DOUBLE_EQ(font.RightEdgeAt(Tuple({0.5, 0.5})), 100 + 50 + 100 + 12.5);
  }
  {
    // A master at the origin's place applies everywhere.
    InterpolationFont font(1);
    font.AddMaster(Tuple({0}), 130);
    TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
    interpolator.Prepare();
    EXPECT_EQ(Regions(interpolator.TupleVariationHeaders()), "(0.00,0.00,0.00)");
  }
}

TEST(Interpolators, IncompatibleIgnoredAndDisabledLayers) {
  InterpolationFont font(1);
  TGlyphLayerMaster& bold = font.AddMaster(Tuple({1}), 200);
  bold.Outline().Elements().AddPath(MakeContour({{500, 0}, {600, 0}, {600, 100}}));
  {
    TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
    interpolator.Prepare();
    EXPECT_EQ(Regions(interpolator.TupleVariationHeaders()), "(0.00,1.00,1.00) incompatible");
    TGlyphLayerInterpolated half(&font.Layers(), Tuple({0.5}));
    EXPECT_FALSE(interpolator.InterpolateLayer(half));
    EXPECT_EQ(half.Outline().NumberOfContours(), 0);
    TGlyphLayerInterpolated below(&font.Layers(), Tuple({-0.5}));
    EXPECT_TRUE(interpolator.InterpolateLayer(below));
    TVarTuples shared;
    TMemoryStream stream;
    interpolator.TupleVariationHeaders().SaveToStream(stream, shared);
    EXPECT_EQ(stream.Size(), 0);
  }
  bold.SetIgnore(true);
  {
    TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
    interpolator.Prepare();
    EXPECT_EQ(interpolator.TupleVariationHeaders().Count(), 0);
  }
  bold.SetIgnore(false);
  bold.Master()->SetEnabled(false);
  {
    TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
    interpolator.Prepare();
    EXPECT_EQ(interpolator.Masters().Count(), 1);
    EXPECT_EQ(interpolator.TupleVariationHeaders().Count(), 0);
  }
}

TEST(Interpolators, AdvanceWidths) {
  InterpolationFont font(1);
  font.Layers().DefaultMaster()->Metrics().InitAW(500);
  TGlyphLayerMaster& bold = font.AddMaster(Tuple({1}), 200);
  bold.Metrics().InitAW(600);
  TGlyphLayerInterpolatorAdvanceWidth interpolator(font.Axes(), font.Layers());
  interpolator.DoPrepare();
  ASSERT_EQ(interpolator.TupleVariationHeaders().Count(), 1);
  EXPECT_EQ(interpolator.TupleVariationHeaders().Items(0).DeltaAdvanceWidth(), 100);
  TGlyphLayerInterpolated half(&font.Layers(), Tuple({0.5}));
  interpolator.TupleVariationHeaders().InterpolateFromDeltas(half, true, *font.Layers().DefaultMaster());
  EXPECT_EQ(half.Metrics().IntValueAW(), 550);
  EXPECT_EQ(half.Outline().NumberOfContours(), 0);

  // A glyph without layers has no headers.
  TGlyphLayers none(nullptr);
  TGlyphLayerInterpolatorAdvanceWidth empty(font.Axes(), none);
  empty.DoPrepare();
  EXPECT_EQ(empty.TupleVariationHeaders().Count(), 0);
}

// A master between the default and the end whose advance lies on the line
// between theirs needs no region of its own, even where that advance falls
// between two units (as the masters of a CFF2 font's outlines give it): one
// region over the whole axis, whose delta readers scale and round once. An
// advance off the line keeps its master's region.
TEST(Interpolators, AnAdvanceOnTheLineNeedsNoRegionOfItsOwn) {
  const struct {
    double Middle;  // the advance at 0.6; 590 at the default, 502 at the end
    const char* Headers;
  } cases[] = {
      {590 - 0.6 * 88, "(0.00,1.00,1.00) -88"},
      {537, "(0.60,1.00,1.00) -88; (0.00,0.60,1.00) -53"},
      {542.2, "(0.60,1.00,1.00) -88; (0.00,0.60,1.00) -48"},
  };
  for (const auto& c : cases) {
    InterpolationFont font(1);
    font.Layers().DefaultMaster()->Metrics().InitAW(590);
    font.AddMaster(Tuple({0.6}), 150).Metrics().InitAW(c.Middle);
    font.AddMaster(Tuple({1}), 200).Metrics().InitAW(502);
    TGlyphLayerInterpolatorAdvanceWidth interpolator(font.Axes(), font.Layers());
    interpolator.DoPrepare();
    std::string text;
    TTupleVariationHeadersAdvanceWidth& headers = interpolator.TupleVariationHeaders();
    for (int32_t i = 0; i < headers.Count(); ++i) {
      const TTupleVariationHeaderAdvanceWidth& h = headers.Items(i);
      text += std::string(text.empty() ? "" : "; ") + "(" + std::to_string(h.StartTuple()[0]).substr(0, 4) + "," +
              std::to_string(h.PeakTuple()[0]).substr(0, 4) + "," + std::to_string(h.EndTuple()[0]).substr(0, 4) +
              ") " + std::to_string(h.DeltaAdvanceWidth());
    }
    EXPECT_EQ(text, c.Headers) << c.Middle;
  }
}

// Every master of a glyph has its region looked for among all the others.
// The masters fall into a few kinds on each axis (against zero and against
// the placed master), so only pairs of kinds are tested and, on one axis,
// each master once: the search no longer tests every pair of masters for
// every master (a gvar of a few kilobytes with 800 masters on one glyph took
// seven seconds to save).
TEST(Interpolators, TheRegionSearchTestsKindsOfMastersNotEveryPair) {
  for (const int masters : {20, 80}) {
    InterpolationFont font(1);
    for (int m = 1; m <= masters; ++m) font.AddMaster(Tuple({double(m) / masters}), 100 + m * m % 7);
    TGlyphLayerInterpolator interpolator(font.Axes(), font.Layers());
    TWorkMeter counting(TWorkMeter::Unbounded());
    interpolator.Prepare();
    const int64_t tests = counting.Count(wkVisit);
    EXPECT_GT(interpolator.TupleVariationHeaders().Count(), masters / 2) << masters;
    EXPECT_LE(tests, 8 * masters * masters) << masters;
    // The headers give every master back.
    for (int m = 1; m <= masters; m += 7)
      EXPECT_DOUBLE_EQ(font.RightEdgeAt(Tuple({double(m) / masters})), 100 + m * m % 7) << m;
  }
}

// Advances beyond 32 bits are held there when rounded; the difference of
// two of opposite signs needs 33 bits and is taken in 64 (it overflowed).
TEST(Interpolators, HeldAdvancesOfOppositeSignsGiveTheirWholeDifference) {
  InterpolationFont font(1);
  font.Layers().DefaultMaster()->Metrics().VFInc(0, -1e30, 0, 0);
  font.AddMaster(Tuple({1}), 200).Metrics().InitAW(1e30);
  TGlyphLayerInterpolator outlines(font.Axes(), font.Layers());
  outlines.Prepare();
  ASSERT_EQ(outlines.TupleVariationHeaders().Count(), 1);
  const TDeltaList& deltas = outlines.TupleVariationHeaders().Items(0).Deltas();
  EXPECT_EQ(deltas.Items(deltas.Count() - 3).delta.X, 4294967295.0);
  TGlyphLayerInterpolatorAdvanceWidth advances(font.Axes(), font.Layers());
  advances.DoPrepare();
  ASSERT_EQ(advances.TupleVariationHeaders().Count(), 1);
  EXPECT_EQ(advances.TupleVariationHeaders().Items(0).DeltaAdvanceWidth(), 2147483647);
}

// One anchor per master at x (NULL for a negative x); the default master
// has 100.
class AnchorFont {
 public:
  AnchorFont() {
    AddAxis(fFont.VariationAxes(), "wght", 100, 400, 900);
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    fFont.FontMasters().RebuildIds();
    Set(fFont.FontMasters().DefaultMaster(), 100);
  }
  TFontMaster* AddMaster(TVarTuple aTuple, int16_t x) {
    TFontMaster& master = fFont.FontMasters().AddMaster(aTuple);
    fFont.FontMasters().RebuildIds();
    Set(&master, x);
    return &master;
  }
  void Set(TFontMaster* aMaster, int16_t x) {
    TOTGPOSAnchor& anchor = fLayers.ForceMaster(aMaster, false).Anchors().ForceAnchor(0);
    anchor.SetXCoord(x);
    anchor.SetIsNULL(x < 0);
  }
  TVarAnchorLayers& Layers() { return fLayers; }
  TVariationAxes* Axes() { return &fFont.VariationAxes(); }
  std::string Headers() {
    TAnchorLayerInterpolator interpolator(Axes(), fLayers);
    interpolator.DoPrepare();
    TAnchorVariationHeadersEx& headers = interpolator.AnchorVariationHeaders();
    std::string text;
    for (int32_t i = 0; i < headers.Count(); ++i) {
      const TAnchorVariationHeaderEx& h = headers.Items(i);
      if (!text.empty()) text += "; ";
      text += "(" + std::to_string(h.StartTuple()[0]).substr(0, 4) + "," +
              std::to_string(h.PeakTuple()[0]).substr(0, 4) + "," + std::to_string(h.EndTuple()[0]).substr(0, 4) +
              ") " + std::to_string(static_cast<int>(h.GetSingleDelta(0).X));
    }
    return text;
  }

 private:
  TFontContainer fFont;
  TVarAnchorLayers fLayers{&fFont.GetFeatureSet()};
};

TEST(Interpolators, AnchorHeaders) {
  {
    AnchorFont font;
    font.AddMaster(Tuple({0.5}), 160);
    font.AddMaster(Tuple({1}), 200);
    EXPECT_EQ(font.Headers(), "(0.50,1.00,1.00) 100; (0.00,0.50,1.00) 60");
  }
  {
    // Linear masters combine into one region.
    AnchorFont font;
    TFontMaster* half = font.AddMaster(Tuple({0.5}), 150);
    TFontMaster* bold = font.AddMaster(Tuple({1}), 200);
    EXPECT_EQ(font.Headers(), "(0.00,1.00,1.00) 100");
    // A master at the default's value, or with a NULL anchor, adds nothing.
    font.Set(bold, 100);
    font.Set(half, -1);
    EXPECT_EQ(font.Headers(), "");
    // Ignored layers, disabled masters and layers without a valid anchor are
    // no sources.
    font.Set(bold, 200);
    font.Set(half, 170);
    font.Layers().FindByLayer(half)->SetIgnore(true);
    EXPECT_EQ(font.Headers(), "(0.00,1.00,1.00) 100");
    font.Layers().FindByLayer(half)->SetIgnore(false);
    half->SetEnabled(false);
    EXPECT_EQ(font.Headers(), "(0.00,1.00,1.00) 100");
    half->SetEnabled(true);
    font.Set(half, -1);
    TAnchorLayerInterpolator interpolator(font.Axes(), font.Layers());
    interpolator.DoPrepare();
    EXPECT_EQ(interpolator.Masters().Count(), 2);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
