// The variable-font tables: their bytes, and whole variable fonts checked
// with fontTools, ots-sanitize and HarfBuzz.
#include "font/files/export/var_exporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "font/variation/style_attributes.h"
#include "font/variation/variation_axes.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// fontTools on a font file: aQueries runs with the font as `f`.
std::string FontTools(const std::string& aFont, const std::string& aQueries) {
  const fs::path script = fs::path(::testing::TempDir()) / "var_export_check.py";
  std::ofstream(script) << "import sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "from fontTools.varLib import instancer\n"
                           "f = TTFont(sys.argv[1])\n"
                           "for tag in f.keys():\n"
                           "    f[tag]\n"
                           "def at(**loc):\n"
                           "    return instancer.instantiateVariableFont(TTFont(sys.argv[1]), loc)\n"
                           "def xmax(font, name):\n"
                           "    g = font['glyf'][name]\n"
                           "    return round(max(x for x, y in g.getCoordinates(font['glyf'])[0]))\n"
                           "exec(sys.argv[2])\n";
  return RunCommand("/usr/bin/python3 " + script.string() + " " + aFont + " \"" + aQueries + "\" 2>&1");
}

// The test font with a weight axis 100-400-900 (user 650 is design 500),
// the default master at 400 and a master at 900 in which A's right edge
// moves from 550 to 650 and its advance from 600 to 700, the x-height from
// 500 to 520 and the clipping descent from -200 to -250; named instances
// at 400, 650 and 900.
void MakeTwoMasterFont(TFontContainer& aFont) {
  test_font::MakeTestFont(aFont);
  TVariationAxis& axis = aFont.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  for (auto [from, to] : {std::pair{100.0, 100.0}, {400.0, 400.0}, {650.0, 500.0}, {900.0, 900.0}})
    axis.AxisValueMaps.AddMap(from, to);
  TFontMaster& regular = *aFont.FontMasters().DefaultMaster();
  TVarCoordinates at;
  at.Add(400);
  regular.SetCoordinates(at);
  regular.Metrics().SetxHeight(500);
  regular.Metrics().SetWinDescent(-200);
  TFontMaster& bold = aFont.FontMasters().AddMaster();
  at.Clear();
  at.Add(900);
  bold.SetCoordinates(at);
  bold.SetName("Bold");
  aFont.MastersLocationChanged();
  bold.Metrics().SetxHeight(520);
  bold.Metrics().SetWinDescent(-250);
  for (TGlyphContainer* glyph : aFont.Glyphs()) glyph->Layers().ForceMaster(&bold, true);
  TGlyphLayerMaster& a = *aFont.Glyphs().Items(0)->Layers().ForceMaster(&bold, false);
  a.Outline().Clear();
  a.Outline().Elements().AddPath(test_font::Contour({{50, 0}, {300, 700}, {650, 0}}));
  a.Outline().Elements().AddPath(test_font::Contour({{200, 200}, {400, 200}, {300, 450}}));
  a.Metrics().InitAW(700);
  for (auto [design, name] : {std::pair{400.0, "Regular"}, {500.0, "Medium"}, {900.0, "Bold"}}) {
    TVarCoordinates place;
    place.Add(static_cast<float>(design));
    TVarInstance& instance = aFont.VarInstances().ForceInstance(place);
    instance.fInclude = true;
    instance.fStyleName.SetDefaultName(name);
  }
}

class VarExport : public testing_support::FontDataTest {};

TEST_F(VarExport, ATwoMasterFontExportsAsAVariableFont) {
  TFontContainer font;
  MakeTwoMasterFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string file = test_font::ExportedFile(font, options, "quillane-var.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  EXPECT_EQ(FontTools(file,
                      "print(sorted(t for t in ('fvar', 'avar', 'gvar', 'MVAR', 'STAT', 'HVAR') if t in f))\n"
                      "print([(a.axisTag, a.minValue, a.defaultValue, a.maxValue) for a in f['fvar'].axes])\n"
                      "print([i.coordinates['wght'] for i in f['fvar'].instances])\n"
                      "print(round(f['avar'].segments['wght'][0.5], 3))\n"
                      "print(sorted(r.ValueTag for r in f['MVAR'].table.ValueRecord))\n"
                      "for w in (650, 900):\n"
                      "    i = at(wght=w)\n"
                      "    print(w, xmax(i, 'A'), i['hmtx']['A'][0], i['OS/2'].sxHeight, i['OS/2'].usWinDescent)\n"),
            "['MVAR', 'STAT', 'avar', 'fvar', 'gvar']\n"
            "[('wght', 100.0, 400.0, 900.0)]\n"
            "[400.0, 650.0, 900.0]\n"
            "0.2\n"
            "['hcld', 'xhgt']\n"
            "650 570 620 504 210\n"
            "900 650 700 520 250\n");
  EXPECT_EQ(RunCommand("hb-shape --no-glyph-names --variations=wght=650 " + file + " A"), "[1=0+620]\n");
}

}  // namespace
}  // namespace quillane
