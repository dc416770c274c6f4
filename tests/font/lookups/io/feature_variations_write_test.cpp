// Feature variations written by us into a font with a wght axis: decoded by
// fontTools, applied by hb-shape at both sides of a condition's lower end,
// and read back by our reader.
#include <gtest/gtest.h>

#include "../context/context_test_support.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/lookups/io/feature_set_reader.h"
#include "font/variation/base_layer.h"
#include "font/variation/variation_axes.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using context_test::ShapedNames;
using context_test::TBytesVector;

class FeatureVariationsWrite : public context_test::ContextTest {
 protected:
  // Weights above the default normalize as (weight - 400) / 500, so the condition's lower end of
  // 0.5 lies at wght=650. The written and the reading font both get their axis here, which keeps
  // their coordinates comparable.
  static TVariationAxis& AddWeight(TFontContainer& aFont) {
    TVariationAxis& axis = aFont.VariationAxes().AddVariationAxis(-1);
    axis.InitByTag("wght");
    axis.minValue = 100;
    axis.defaultValue = 400;
    axis.maxValue = 900;
    aFont.VariationAxes().RebuildIds();
    return axis;
  }
  // Takes a normalized coordinate, not a wght value: 0.5 stands for 650.
  static TLayerInterpolated At(double aWeight) {
    TVarTuple tuple;
    tuple.Add(aWeight);
    return TLayerInterpolated(tuple);
  }
};

TEST_F(FeatureVariationsWrite, RecordReplacesLigaFromHalfWeight) {
  TVariationAxis& weight = AddWeight(fFont);
  // The default feature turns a into c and the alternate turns a into b, so the shaped glyph tells
  // which of the two was in force.
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("liga"), Single("a", "c"), false);
  TOpenTypeFeature* alternate = Set().AddVarFeature(FeatureTag("liga"));
  alternate->Lookups().Add(Single("a", "b"));
  TOpenTypeFeatureVariation* record = Set().Variations().AddVariation();
  record->Conditions().AddCondition(&weight, 0.5, 1.0);
  record->Substitutions().AddSubstitution(Set().Features().Items(0), alternate);

  const TBytesVector table = WriteTable();
  // Version 1.1, then the ScriptList offset 14: the 10 bytes of a 1.0 header plus the 4-byte
  // offset of the feature variations.
  EXPECT_EQ(context_test::Hex(TBytesVector(table.begin(), table.begin() + 6)), "00 01 00 01 00 0E");

  testing_support::TLayoutCheckRequest request;
  request.fGlyphs = context_test::kGlyphNames;
  request.fAdvances.assign(request.fGlyphs.size(), 500);
  request.fCmap[static_cast<uint32_t>('a')] = "a";
  request.fTables["GSUB"] = table;
  request.fFvar = true;
  request.fShapes = {{"a", "liga"}, {"a", "liga"}, {"a", "liga"}};
  // Normalized coordinates are 2.14 fixed point. 249.99 / 500 = 0.49998, times 16384 is 8191.67
  // and rounds to 8192, exactly 0.5; 249.98 / 500 = 0.49996 gives 8191.34 and rounds to 8191, one
  // step below the condition.
  request.fShapeOptions = {"--variations=wght=649.99", "--variations=wght=649.98", "--variations=wght=900"};
  const std::string output = testing_support::RunLayoutCheck(request);
  EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
  EXPECT_EQ(ShapedNames(output, 0), "b") << "normalized 0.49998 rounds to 0.5";
  EXPECT_EQ(ShapedNames(output, 1), "c") << "normalized 0.49996 does not";
  EXPECT_EQ(ShapedNames(output, 2), "b");
  const std::string ttx = output.substr(output.find("--- ttx"));
  EXPECT_NE(ttx.find("<FeatureVariationRecord index=\"0\">"), std::string::npos) << ttx.substr(0, 4000);
  EXPECT_EQ(ttx.find("<FeatureVariationRecord index=\"1\">"), std::string::npos);
  EXPECT_NE(ttx.find("<AxisIndex value=\"0\"/>"), std::string::npos);
  EXPECT_NE(ttx.find("<FilterRangeMinValue value=\"0.5\"/>"), std::string::npos);
  EXPECT_NE(ttx.find("<FilterRangeMaxValue value=\"1.0\"/>"), std::string::npos);

  // Our reader finds the record at 0.49998, not at 0.4999.
  TFontContainer readFont;
  // The table names glyphs and axes by index, so the reading font needs the same glyph order and
  // its axis in place before the table is loaded.
  readFont.FontMasters().AddDefault();
  for (const std::string& name : context_test::kGlyphNames) readFont.AddGlyph()->SetName(name);
  AddWeight(readFont);
  TBytesStream in{TBytes(table)};
  TGSUBOpenTypeFeatureSetReader(&readFont.GetFeatureSet()).LoadFromStream(in);
  const TOpenTypeFeatureVariationList& read = readFont.GetFeatureSet().Variations();
  ASSERT_EQ(read.Count(), 1);
  // The reader has to round as the shaper does: 0.49998 becomes 8192 / 16384 and meets the
  // condition, while 0.4999 gives 8190.36, rounds to 8190 and finds no record.
  EXPECT_EQ(read.FindReplacement(At(0.49998), ltGSUB), read.Items(0));
  EXPECT_EQ(read.FindReplacement(At(0.4999), ltGSUB), nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
