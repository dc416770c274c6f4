// Metrics beyond the 16-bit fields of hmtx, vmtx, hhea, vhea, OS/2 and
// post: the save is refused with a message that names the glyph (or the
// font-wide metric) and the value, and writes nothing; a value at the edge
// of its field is written as it is. The average width, a statistic of the
// advances, is held at the nearest value with a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "font/files/export/open_type_exporter.h"
#include "font/glyph/warning_collector.h"
#include "font/glyph/glyph_layers.h"
#include "font/variation/font_masters.h"
#include "runtime/settings/application_settings.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

class MetricFieldsExport : public testing_support::FontDataTest {};

TOutlineMetrics& MetricsOf(TFontContainer& aFont, const std::string& aGlyph) {
  TGlyphContainer* glyph = nullptr;
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i)
    if (aFont.Glyph(i)->Name() == aGlyph) glyph = aFont.Glyph(i);
  EXPECT_NE(glyph, nullptr) << aGlyph;
  return glyph->Layers().DefaultMaster()->Metrics();
}

TFontMaster& DefaultMaster(TFontContainer& aFont) { return *aFont.FontMasters().DefaultMaster(); }

// The flattening setting a case changes comes back afterwards.
class TFlattenScope {
 public:
  ~TFlattenScope() { AppSettings().FontExportFlattenComponents = fFlatten; }

 private:
  bool fFlatten = AppSettings().FontExportFlattenComponents;
};

std::string FileText(const fs::path& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every value the fields cannot hold refuses the save with its message; a
// file already at the target stays as it was, under its own name, and no
// other file appears beside it. The values at the edges of the fields are
// written as they are, and fontTools reads them back (warning, to its
// error output, of advances that large).
TEST_F(MetricFieldsExport, ValuesBeyondTheirFieldsRefuseTheSaveAndEdgeValuesAreWritten) {
  const struct {
    const char* Name;
    bool Vertical;
    std::function<void(TFontContainer&)> Change;
    std::string Message;  // empty: the save succeeds
    const char* Query;    // fontTools expression on f, when it succeeds
    const char* Read;
    std::string Warning = "";  // the save's warnings, one a line
  } cases[] = {
      {"advance", false, [](TFontContainer& aFont) { MetricsOf(aFont, "B").InitAW(70000); },
       "The advance width of glyph B (70000) lies outside 0 to 65535: the font cannot be saved.", nullptr, nullptr},
      {"negative-advance", false, [](TFontContainer& aFont) { MetricsOf(aFont, "B").VFInc(0, -720, 0, 0); },
       "The advance width of glyph B (-100) lies outside 0 to 65535: the font cannot be saved.", nullptr, nullptr},
      {"widest-advance", false, [](TFontContainer& aFont) { MetricsOf(aFont, "B").InitAW(65535); }, "",
       "(f['hmtx']['B'], f['hhea'].advanceWidthMax)", "((65535, 60), 65535)"},
      // C placed so far right that the composite's left side bearing
      // passes the field, its offset still fitting its own; the composite
      // is kept as one.
      {"side-bearing", false,
       [](TFontContainer& aFont) {
         AppSettings().FontExportFlattenComponents = false;
         TGlyphContainer& d = *aFont.Glyph(3);
         ASSERT_EQ(d.Name(), "D");
         d.MainOutline()->Elements().Get(0)->AsComponent()->Component().offsetX = 32760;
       },
       "The left side bearing of glyph D (32820) lies outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      {"advance-height", true, [](TFontContainer& aFont) { MetricsOf(aFont, "A").InitAH(70000); },
       "The advance height of glyph A (70000) lies outside 0 to 65535: the font cannot be saved.", nullptr, nullptr},
      {"top-side-bearing", true, [](TFontContainer& aFont) { MetricsOf(aFont, "A").SetVerticalOffset(40000); },
       "The top side bearing of glyph A (39300) lies outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      {"edge-vertical", true,
       [](TFontContainer& aFont) {
         MetricsOf(aFont, "A").InitAH(65535);
         MetricsOf(aFont, "A").SetVerticalOffset(33467);
       },
       "", "(f['vmtx']['A'], f['vhea'].advanceHeightMax)", "((65535, 32767), 65535)"},
      {"ascender", false, [](TFontContainer& aFont) { DefaultMaster(aFont).MetricsEx().SetAscender(32768); },
       "The font's ascender (32768) lies outside -32768 to 32767: the font cannot be saved.", nullptr, nullptr},
      {"caret-offset", false, [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetCaretOffset(-40000); },
       "The font's caret offset (-40000) lies outside -32768 to 32767: the font cannot be saved.", nullptr, nullptr},
      {"vertical-line-gap", true,
       [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetVertTypoLineGap(99999); },
       "The font's vertical line gap (99999) lies outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      {"edge-font-metrics", true,
       [](TFontContainer& aFont) {
         DefaultMaster(aFont).MetricsEx().SetAscender(32767);
         DefaultMaster(aFont).MetricsEx().SetDescender(-32768);
         DefaultMaster(aFont).Metrics().SetVertTypoAscender(32767);
         DefaultMaster(aFont).Metrics().SetVertTypoDescender(-32768);
       },
       "", "(f['hhea'].ascent, f['hhea'].descent, f['vhea'].ascent, f['vhea'].descent)",
       "(32767, -32768, 32767, -32768)"},
      // Glyph data: a point or a component offset past 16 bits (once
      // deleted without a word).
      {"point", false,
       [](TFontContainer& aFont) {
         test_font::Outline(*aFont.Glyph(1)).Elements().AddPath(test_font::Contour({{100, 0}, {40000, -5}, {100, 10}}));
       },
       "Glyph B has a point at (40000, -5), outside -32768 to 32767: the font cannot be saved.", nullptr, nullptr},
      {"component", false,
       [](TFontContainer& aFont) {
         AppSettings().FontExportFlattenComponents = false;
         aFont.Glyph(3)->MainOutline()->Elements().Get(0)->AsComponent()->Component().offsetY = -33000;
       },
       "Glyph D has a component at (20, -33000), outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      // OS/2 and post.
      {"typo-ascender", false, [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetTypoAscender(40000); },
       "The font's typographic ascender (40000) lies outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      {"subscript-offset", false,
       [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetSubscriptYOffset(-32769); },
       "The font's subscript y offset (-32769) lies outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      {"strikeout", false, [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetStrikeoutPosition(33000); },
       "The font's strikeout position (33000) lies outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      {"win-ascent", false, [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetWinAscent(-1); },
       "The font's Windows ascent (-1) lies outside 0 to 65535: the font cannot be saved.", nullptr, nullptr},
      {"win-descent", false, [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetWinDescent(-70000); },
       "The font's Windows descent (-70000) lies outside -65535 to 0: the font cannot be saved.", nullptr, nullptr},
      {"underline", false,
       [](TFontContainer& aFont) { DefaultMaster(aFont).Metrics().SetUnderlinePosition(-40000); },
       "The font's underline position (-40000) lies outside -32768 to 32767: the font cannot be saved.", nullptr,
       nullptr},
      {"edge-os2-post", false,
       [](TFontContainer& aFont) {
         TVariationMetrics& metrics = DefaultMaster(aFont).Metrics();
         metrics.SetTypoDescender(-32768);
         metrics.SetCapHeight(32767);
         metrics.SetWinAscent(65535);
         metrics.SetWinDescent(-65535);
         metrics.SetUnderlineThickness(32767);
       },
       "",
       "(f['OS/2'].sTypoDescender, f['OS/2'].sCapHeight, f['OS/2'].usWinAscent, f['OS/2'].usWinDescent, "
       "f['post'].underlineThickness)",
       "(-32768, 32767, 65535, 65535, 32767)"},
      {"average-width", false,
       [](TFontContainer& aFont) {
         for (int32_t i = 0; i < aFont.GlyphCount(); ++i) aFont.Glyph(i)->Layers().DefaultMaster()->Metrics().InitAW(60000);
       },
       "", "f['OS/2'].xAvgCharWidth", "32767",
       "The font's average character width (50117) lies outside -32768 to 32767: 32767 is written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFlattenScope flatten;
    TFontContainer font;
    test_font::MakeTestFont(font);
    font.SetIncludesVertical(c.Vertical);
    c.Change(font);
    const fs::path dir = fs::path(::testing::TempDir()) / "metric-fields" / c.Name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "Font.ttf";
    std::ofstream(file) << "the earlier font";
    TCustomTTFExportOptions options;
    ASSERT_EQ(options.ExistingFiles, efaRenameExisting);
    std::string message;
    std::string warnings;
    TWarningCollector::SetTestHook([&warnings](const std::string& aText) { warnings += aText + "\n"; });
    try {
      TOpenTypeExporter(font, options, nullptr).ExportToFile(file.string());
    } catch (const Exception& e) {
      message = e.Message();
    }
    TWarningCollector::Flush();
    TWarningCollector::SetTestHook({});
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(warnings, c.Warning);
    if (!c.Message.empty()) {
      EXPECT_TRUE(FileText(file) == "the earlier font");
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
      continue;
    }
    EXPECT_EQ(RunCommand("ots-sanitize '" + file.string() + "' /dev/null 2>&1"), "File sanitized successfully!\n");
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                         "f = TTFont(sys.argv[1]); print(" +
                         std::string(c.Query) + ")\" '" + file.string() + "' 2>/dev/null"),
              std::string(c.Read) + "\n");
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
