// The importer of TrueType-outline fonts: written fonts read back, real
// fonts against fontTools, small hand-made fonts for the directory, the
// character map, the metrics and the colour tables, and damaged fonts.
#include "font/files/import/open_type_importer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/container/raw_tables.h"
#include "font/files/export/open_type_exporter.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/warning_collector.h"
#include "font/variation/font_masters.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

TMemoryStream& ExportTestFont(TMemoryStream& aStream) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsRelease;
  TOpenTypeExporter exporter(font, options, nullptr);
  exporter.ExportToStream(aStream);
  aStream.SetPosition(0);
  return aStream;
}

// The outline as text: contours as "x,y" points ("*" marks an off-curve
// point), components as "[glyph xx,yx,xy,yy dx,dy]".
std::string OutlineText(const TOutlineBase& aOutline) {
  std::string text;
  auto num = [](double aValue) {
    std::string s = std::to_string(aValue);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  for (int32_t e = 0; e < aOutline.Elements().Count(); ++e) {
    const TOutlineElement& element = *aOutline.Elements().Element(e);
    if (const TOutlinePath* path = element.AsPath()) {
      text += "(";
      const TContour& contour = path->Contour();
      for (int32_t i = 0; i < contour.Count(); ++i) {
        const TTrueTypePoint& p = *contour.Get(i);
        text += (i ? " " : "") + num(p.Coordinate.X) + "," + num(p.Coordinate.Y) + (p.OnCurve ? "" : "*");
      }
      text += ")";
    } else if (const TOutlineComponent* component = element.AsComponent()) {
      const TCompositeMember& m = component->Component();
      text += "[" + std::to_string(m.GetGlyph() ? m.GetGlyph()->GlyphIndex() : -1) + " " + num(m.xScale) + "," +
              num(m.scale01) + "," + num(m.scale10) + "," + num(m.yScale) + " " + num(m.offsetX) + "," +
              num(m.offsetY) + "]";
    }
  }
  return text;
}

const TGlyphLayerMaster& Main(const TFontContainer& aFont, int32_t aGlyph) {
  return *aFont.Glyph(aGlyph)->Layers().DefaultMaster();
}

class OpenTypeImporter : public testing_support::FontDataTest {};

TEST_F(OpenTypeImporter, TheTestFontReadsBack) {
  TMemoryStream stream;
  ExportTestFont(stream);
  TFontContainer font;
  TOpenTypeImporter importer(font);
  importer.ImportFromStream(stream, TImportContext::Normal);
  ASSERT_EQ(font.GlyphCount(), 6);
  for (const auto& [codepoint, advance] : std::vector<std::pair<int32_t, double>>{
           {0x41, 600}, {0x42, 620}, {0x43, 640}, {0x44, 640}, {0x20, 250}}) {
    const int32_t glyph = font.GlyphIndexByCodepoint(codepoint);
    ASSERT_GT(glyph, 0) << codepoint;
    EXPECT_EQ(Main(font, glyph).Metrics().ValueAW(), advance) << codepoint;
  }
  EXPECT_EQ(OutlineText(Main(font, 1).Outline()), "(50,0 300,700 550,0)(200,200 400,200 300,450)");
  EXPECT_EQ(OutlineText(Main(font, 4).Outline()), "[3 1,0,0,1 20,0]");
  EXPECT_EQ(font.Glyph(4)->Name(), "uni0044");
}

}  // namespace
}  // namespace quillane
