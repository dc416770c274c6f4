/*
 * Checks how a glyph's advances and side bearings are stored, rounded, derived from the outline's
 * box, streamed and tied to expressions. Tests of bare values use metrics without a layer; the
 * others go through the fixture's font, where setting a bearing can move the outline and change
 * the advance. Glyph 0 carries the square, and glyph 1 serves as a composite or as the target of a
 * load. Streams are written from glyph 0 and must be rewound before each load.
 */
#include "font/glyph/outline_metrics.h"

#include <gtest/gtest.h>

#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/primitives/big_endian_stream.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::Square;
using outline_test::TTestFont;

// A glyph whose outline is the square 100 .. 200.
class OutlineMetrics : public ::testing::Test {
 protected:
  OutlineMetrics() : fFont(2) { fFont.Elements(0).AddPath(Square(100, 0, 100)); }

  TBaseGlyphLayer& Layer(int32_t i = 0) { return *fFont.Glyph(i)->Layers()[0]; }
  TOutlineMetrics& Metrics(int32_t i = 0) { return Layer(i).Metrics(); }

  TTestFont fFont;
};

TEST_F(OutlineMetrics, AdvanceSettersClampAndIgnoreTinyChanges) {
  TOutlineMetrics metrics(nullptr);
  int32_t notices = 0;
  metrics.SetOnChange([&notices](TObjectEx*) { ++notices; });
  metrics.InitAW(-5);
  EXPECT_EQ(metrics.ValueAW(), 0);
  EXPECT_EQ(notices, 0);  // 0 was already stored

  metrics.InitAW(500);
  metrics.InitAW(500.0001);  // within 1e-4: neither stored nor notified
  // The height is clamped to the 0 it already holds, so the single notice counted below is that of
  // the 500.
  metrics.InitAH(-1);
  EXPECT_EQ(metrics.ValueAW(), 500);
  EXPECT_EQ(metrics.ValueAH(), 0);
  EXPECT_EQ(notices, 1);
  metrics.SetVerticalOffset(800.00005);
  EXPECT_EQ(notices, 2);
  // The stored 800.00005 is within 1e-4 of 800, so the call counts as no change.
  metrics.SetVerticalOffset(800);
  EXPECT_EQ(notices, 2);
}

TEST_F(OutlineMetrics, IntegerValuesRoundHalvesToEven) {
  const struct {
    double AW;
    int32_t Expected;
  } cases[] = {{500.5, 500}, {501.5, 502}, {2.5, 2}, {-0.5, 0}, {499.49, 499}};
  TOutlineMetrics metrics(nullptr);
  for (const auto& c : cases) {
    // Adds the difference to the width held from the case before, so each case lands on its own
    // value. InitAW would clamp the -0.5 to 0 before any rounding.
    metrics.VFInc(0, c.AW - metrics.ValueAW(), 0, 0);
    EXPECT_EQ(metrics.IntValueAW(), c.Expected) << c.AW;
  }
}

TEST_F(OutlineMetrics, SideBearingsFollowTheOutlineBoxes) {
  TOutlineMetrics& metrics = Metrics();
  metrics.InitAW(300);
  metrics.InitVerticalMetricsOffset(-200, 1000);
  // The square spans 100 to 200 across and 0 to 100 up. The right bearing is 300 - 200, the
  // vertical offset -200 + 1000 = 800, the top bearing 800 - 100 and the bottom edge 800 - 1000 =
  // -200.
  EXPECT_EQ(metrics.ValueLSB(), 100);
  EXPECT_EQ(metrics.ValueRSB(), 100);
  EXPECT_EQ(metrics.VerticalOffset(), 800);
  EXPECT_EQ(metrics.ValueTSB(), 700);
  EXPECT_EQ(metrics.ValueBSB(), 200);
  EXPECT_EQ(metrics.PosBSB(), -200);

  // The left side bearing moves the outline and keeps the right one.
  metrics.SetLSBValueLL14(40);
  EXPECT_EQ(metrics.ValueLSBSlanted(), 40);
  EXPECT_EQ(metrics.ValueRSBSlanted(), 100);
  // The outline went 60 to the left, and the width gave up the same 60.
  EXPECT_EQ(metrics.ValueAW(), 240);
  EXPECT_EQ(fFont.Outline(0).BoundingBox().Left, 40);
  EXPECT_EQ(metrics.HorizontalOffset(), 0);

  metrics.InitSB(10, 20);
  EXPECT_EQ(metrics.IntValueLSB(), 10);
  EXPECT_EQ(metrics.IntValueRSB(), 20);
  // 10 + the square's 100 + 20.
  EXPECT_EQ(metrics.ValueAW(), 130);

  // A fractional advance height becomes whole when a bottom side bearing is
  // set.
  metrics.InitAH(1000.7);
  metrics.SetBSBValueLL14(150);
  // The bottom bearing was 200.7 before the height was rounded, so 150 takes off 50.7, but from
  // 1001: 950.3.
  EXPECT_NEAR(metrics.ValueAH(), 1001 - 50.7, 1e-9);
}

TEST_F(OutlineMetrics, FixLsbMovesOnlyBeyondHalfAUnit) {
  TOutlineMetrics& metrics = Metrics();
  metrics.InitMetricsLL13(100.5, 300);
  metrics.FixLSB();
  EXPECT_EQ(fFont.Outline(0).BoundingBoxInk().Left, 100);
  // 0.6 away from the ink's left edge at 100, so the outline moves, and to the exact 100.6 rather
  // than to a whole unit.
  metrics.InitMetricsLL13(100.6, 300);
  metrics.FixLSB();
  EXPECT_DOUBLE_EQ(fFont.Outline(0).BoundingBoxInk().Left, 100.6);
}

TEST_F(OutlineMetrics, InitMetricsPropagatesToTheComponentsThatUseTheGlyph) {
  TCompositeMember& member = fFont.AddComponent(1, 0, 0, 0);
  Metrics().InitMetrics(130, 300, false);
  EXPECT_EQ(fFont.Outline(0).BoundingBox().Left, 130);
  EXPECT_EQ(member.offsetX, 0);
  // The outline goes back by 30 and the component's offset grows by 30, so the composite still
  // shows the square at 130, where the first call left it.
  Metrics().InitMetrics(100, 300, true);
  EXPECT_EQ(fFont.Outline(0).BoundingBox().Left, 100);
  EXPECT_EQ(member.offsetX, 30);  // the composite looks unchanged
  EXPECT_EQ(Metrics().ValueAW(), 300);
}

TEST_F(OutlineMetrics, MetricChangesMarkTheLayer) {
  // Clears the marks left by building the outline, so that the state found below comes from
  // InitAW.
  fFont.Glyph(0)->Layers().ResetStates();
  Metrics().InitAW(321);
  EXPECT_TRUE(Layer().States().Contains(lsOutlineChanged));
}

TEST_F(OutlineMetrics, Ll14FormCarriesSinglesAndTheExpressions) {
  TOutlineMetrics& source = Metrics();
  source.InitAW(500.3);
  source.InitVerticalMetricsOffset(-200.25, 1000);
  source.SetExpressionLSB("  lsb(o) ");
  source.SetTargetLSB(etLayer);
  source.SetTargetAH(etReset);
  EXPECT_EQ(source.ExpressionLSB(), "lsb(o)");
  EXPECT_EQ(source.TargetAH(), etValue);
  TMemoryStream stream;
  source.SaveToStreamLL14(stream);
  // The first 16 bytes are the four values as singles, and the last 6 are the characters of the
  // trimmed lsb(o).
  EXPECT_EQ(stream.Size(), 16 + 6 * 4 + 6 * 2 + 6);

  TOutlineMetrics& copy = Metrics(1);
  stream.SetPosition(0);
  copy.LoadFromStreamLL14(stream, 10);
  // 500.3 has no exact single, so the nearest one comes back; 799.75 survives unchanged.
  EXPECT_EQ(copy.ValueAW(), 500.29998779296875);
  EXPECT_EQ(copy.VerticalOffset(), 799.75);
  EXPECT_EQ(copy.ValueAH(), 1000);
  EXPECT_EQ(copy.ExpressionLSB(), "lsb(o)");
  EXPECT_EQ(copy.TargetLSB(), etLayer);
  EXPECT_EQ(stream.Position(), stream.Size());

  // Version 5 and older hold the four values only.
  TOutlineMetrics old(nullptr);
  stream.SetPosition(0);
  old.LoadFromStreamLL14(stream, 5);
  EXPECT_EQ(stream.Position(), 16);
  EXPECT_EQ(old.ExpressionLSB(), "");

  TMemoryStream cut;
  WriteSingle(cut, 1);
  cut.SetPosition(0);
  EXPECT_THROW(old.LoadFromStreamLL14(cut, 10), EReadError);
}

TEST_F(OutlineMetrics, UniversalFormAppliesTheChosenMetricsScaled) {
  Metrics().InitAW(300);
  TMemoryStream stream;
  Metrics().SaveToUniversalStream(stream);

  fFont.Elements(1).AddPath(Square(100, 0, 100));
  stream.SetPosition(0);
  Metrics(1).LoadFromUniversalStream(stream, 2, {gpMetrics}, {mpLSB, mpAW});
  EXPECT_EQ(Metrics(1).IntValueLSB(), 200);
  EXPECT_EQ(Metrics(1).ValueAW(), 600);
  stream.SetPosition(0);
  // Had the width been applied at scale 1, it would have become 300.
  Metrics(1).LoadFromUniversalStream(stream, 1, {}, {mpLSB, mpAW});  // without gpMetrics nothing applies
  EXPECT_EQ(Metrics(1).ValueAW(), 600);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A target picks whose text counts, the glyph's or the layer's, and a side uses the base only when
// that text is exactly base().
TEST_F(OutlineMetrics, BaseMetricsFollowTheTextTheTargetChooses) {
  TGlyphContainer& glyph = *fFont.Glyph(0);
  TOutlineMetrics& m = Metrics();
  glyph.SetExpressionLSB("base()");
  m.SetExpressionRSB("base()");
  m.SetExpressionAW("base() ");  // trimmed when stored
  // No target: plain values.
  EXPECT_FALSE(m.UseBaseLeft());
  EXPECT_FALSE(m.UseBaseRight());
  EXPECT_FALSE(m.UseBaseWidth());
  m.SetTargetLSB(etGlyph);
  m.SetTargetAW(etLayer);
  EXPECT_TRUE(m.UseBaseLeft());
  EXPECT_TRUE(m.UseBaseWidth());
  // The right side follows once the left side and the width do.
  EXPECT_TRUE(m.UseBaseRight());
  m.SetTargetAW(etGlyph);  // the glyph has no width text
  EXPECT_FALSE(m.UseBaseWidth());
  EXPECT_FALSE(m.UseBaseRight());
  // With a target of its own the right side no longer depends on the width, which still does not
  // follow the base.
  m.SetTargetRSB(etLayer);
  EXPECT_TRUE(m.UseBaseRight());
  m.SetExpressionRSB("base()+10");
  EXPECT_FALSE(m.UseBaseRight());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
