// The GPOS value interpolator: headers from the masters' values and the
// value at any place, through every road of the value layers.
#include "font/variation/gpos_value_variations.h"

#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/variation/font_masters.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::AddAxis;
using variation_test::Tuple;

// One weight axis 100-400-900 with the default master and a master at its
// end (normalised 1); a value of 100 in the default and 140 at the end.
class GPOSValueVariations : public ::testing::Test {
 protected:
  GPOSValueVariations() {
    AddAxis(fFont.VariationAxes(), "wght", 100, 400, 900);
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    TVarTuple end = Tuple({1});
    fBold = &fFont.FontMasters().ForceMaster(end, false);
    fLayers.ForceMaster(Default(), false).Value().SetXAdvance(100);
    fLayers.ForceMaster(fBold, false).Value().SetXAdvance(140);
  }
  TFontMaster* Default() { return fFont.FontMasters().DefaultMaster(); }

  TFontContainer fFont;
  TFontMaster* fBold = nullptr;
  TGPOSValueLayers fLayers{&fFont.GetFeatureSet()};
};

TEST_F(GPOSValueVariations, HalfwayThroughEveryRoad) {
  TLayerInterpolated halfway(Tuple({0.5}));
  EXPECT_EQ(fLayers.InstanceNeededEx(halfway)->Layer().Value().XAdvance(), 120);

  TVarTuple place = Tuple({0.5});
  TFontMaster& middle = fFont.FontMasters().ForceMaster(place, false);
  EXPECT_EQ(fLayers.ForceMaster(&middle, true).Value().XAdvance(), 120);
  fLayers.FindByLayer(&middle)->Value().SetXAdvance(0);
  EXPECT_EQ(fLayers.Reinterpolate(&middle).Value().XAdvance(), 120);

  TVarTuple light = Tuple({-0.5});
  TFontMaster& lighter = fFont.FontMasters().ForceMaster(light, false);
  fLayers.ForceIntersections();
  ASSERT_NE(fLayers.FindByLayer(&lighter), nullptr);
  // Below the default nothing varies: the default's value.
  EXPECT_EQ(fLayers.FindByLayer(&lighter)->Value().XAdvance(), 100);

  // Beyond the masters the value extrapolates only where the axis allows.
  TGPOSValueInterpolator interpolator(&fFont.VariationAxes(), fLayers);
  interpolator.Prepare();
  ASSERT_EQ(interpolator.GPOSValueHeaders().Count(), 1);
  const TGPOSValueHeader& header = interpolator.GPOSValueHeaders().Items(0);
  EXPECT_EQ(header.GetSingleValue(vfXAdvDevice), 40);
  EXPECT_EQ(header.GetSingleValue(vfXAdvance), 0);
  EXPECT_EQ(header.GetSingleValue(vfXPlacement), 0);
  EXPECT_EQ(header.GetSingleValue(vfYPlaDevice), 0);
}

TEST_F(GPOSValueVariations, AccumulatedHalvesRoundToEven) {
  struct Case {
    int16_t Bold;
    double At;
    int16_t Expected;
  };
  // 100 + 0.5 x 5 = 102.5 -> 102; 100 + 0.5 x 7 = 103.5 -> 104.
  const Case cases[] = {{105, 0.5, 102}, {107, 0.5, 104}, {100, 0.5, 100}};
  for (const Case& c : cases) {
    fLayers.FindByLayer(fBold)->Value().SetXAdvance(c.Bold);
    TLayerInterpolated at(Tuple({c.At}));
    EXPECT_EQ(fLayers.InstanceNeededEx(at)->Layer().Value().XAdvance(), c.Expected) << c.Bold;
  }
  // Equal values need no header.
  TGPOSValueInterpolator interpolator(&fFont.VariationAxes(), fLayers);
  interpolator.Prepare();
  EXPECT_EQ(interpolator.GPOSValueHeaders().Count(), 0);
}

TEST_F(GPOSValueVariations, IgnoredOrDisabledLayersDoNotTakePart) {
  fLayers.FindByLayer(fBold)->SetIgnore(true);
  TGPOSValueInterpolator ignored(&fFont.VariationAxes(), fLayers);
  ignored.Prepare();
  EXPECT_EQ(ignored.GPOSValueHeaders().Count(), 0);
  fLayers.FindByLayer(fBold)->SetIgnore(false);
  fBold->SetEnabled(false);
  TGPOSValueInterpolator disabled(&fFont.VariationAxes(), fLayers);
  disabled.Prepare();
  EXPECT_EQ(disabled.GPOSValueHeaders().Count(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
