// The variable-font tables: their bytes, and whole variable fonts checked
// with fontTools, ots-sanitize and HarfBuzz.
#include "font/files/export/var_exporter.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/import/var_importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "font/layout/layout_test_support.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/variation/font_masters.h"
#include "font/variation/style_attributes.h"
#include "font/variation/variation_axes.h"
#include "font/glyph/warning_collector.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "rtl/work_meter.h"
#include "sfnt_test_support.h"
#include "test_font.h"
#include "variable_advances.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using sfnt_testing::TSfnt;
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

// Imports a font file into aFont.
void Import(TFontContainer& aFont, const std::string& aFile) {
  TOpenTypeImporter importer(aFont);
  importer.ImportFromFile(aFile);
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
            "['HVAR', 'MVAR', 'STAT', 'avar', 'fvar', 'gvar']\n"
            "[('wght', 100.0, 400.0, 900.0)]\n"
            "[400.0, 650.0, 900.0]\n"
            "0.2\n"
            "['hcld', 'xhgt']\n"
            "650 570 620 504 210\n"
            "900 650 700 520 250\n");
  EXPECT_EQ(RunCommand("hb-shape --no-glyph-names --variations=wght=650 " + file + " A"), "[1=0+620]\n");
}

// An axis named as the style (Source Sans 3 VF Italic's "Italic" axis in
// its Italic font) gets a name id of its own: the subfamily's id 2 is no
// axis name to readers (ots-sanitize: "STAT: nameID out of range").
TEST_F(VarExport, AnAxisNamedAsTheStyleHasANameIdOfItsOwn) {
  TFontContainer font;
  MakeTwoMasterFont(font);
  const std::string style = font.VariationAxes().Items(0).Names.DefaultName();
  font.GetDefaultVarInstance()->fStyleName.SetDefaultName(style);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string file = test_font::ExportedFile(font, options, "quillane-var-axis-name.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " 2>&1"), "File sanitized successfully!\n");
  EXPECT_EQ(FontTools(file, "print(min(a.AxisNameID for a in f['STAT'].table.DesignAxisRecord.Axis) > 255, "
                            "min(a.axisNameID for a in f['fvar'].axes) > 255)\n"),
            "True True\n");
}

TEST_F(VarExport, InstancesOfTheVariableFontMatchTheStaticInstances) {
  TFontContainer font;
  MakeTwoMasterFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string variable = test_font::ExportedFile(font, options, "quillane-var-instances.ttf");
  const fs::path folder = fs::path(::testing::TempDir()) / "quillane-instances";
  fs::remove_all(folder);
  fs::create_directories(folder);
  TCustomTTFExportOptions each;
  each.ExportVar = evAllInstances;
  TOpenTypeExporter exporter(font, each, nullptr);
  exporter.ExportToFolder(folder.string());
  const char* query = "print(xmax(f, 'A'), f['hmtx']['A'][0], f['OS/2'].sxHeight, f['OS/2'].usWinDescent)\n";
  for (auto [weight, style] : {std::pair{400, "Regular"}, {650, "Medium"}, {900, "Bold"}}) {
    const std::string instance = (folder / ("QuillaneTest-" + std::string(style) + ".ttf")).string();
    ASSERT_TRUE(fs::exists(instance)) << instance;
    const std::string fromVariable = FontTools(
        variable, "f = at(wght=" + std::to_string(weight) + ")\n" + std::string(query));
    EXPECT_EQ(FontTools(instance, query), fromVariable) << style;
  }
}

// The two-master font with a kerning pair (A B: -80, -120 at the bold
// master) and an axis ('ital') that only STAT names.
void MakeVaryingKerningFont(TFontContainer& aFont) {
  MakeTwoMasterFont(aFont);
  aFont.VariationAxes().Items(0).AxisValueMaps.Clear();
  TVariationAxis& italic = aFont.AddVariationAxis(-1, false);
  italic.InitByTag("ital");
  italic.axisUsed = false;
  aFont.VariationAxes().RebuildIds();
  TFontMaster* bold = &aFont.FontMasters().Items(1);
  // A's bold layer back to the default's advance.
  aFont.Glyphs().Items(0)->Layers().FindByMaster(bold)->Metrics().InitAW(600);
  TOpenTypeFeatureSet& set = aFont.GetFeatureSet();
  auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(2));
  auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
  TGPOSPair& pair = sub->AddPair(set.GlyphClasses().ForceByGlyphId(0), set.GlyphClasses().ForceByGlyphId(1));
  pair.LayersFirst().SetEmpty();
  pair.LayersFirst().Items(0).Value().SetXAdvance(-80);
  pair.LayersFirst().ForceMaster(bold, false).Value().SetXAdvance(-120);
  pair.LayersSecond().SetEmpty();
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), lookup, false);
}

// The kerning keeps varying through the export and through an import of
// the export exported again. The font also names an axis only in STAT (as
// an upright face names 'ital'), which the GDEF variation store does not
// span: reading the store must not count it.
TEST_F(VarExport, KerningThatVariesShapesAtEveryWeight) {
  TFontContainer font;
  MakeVaryingKerningFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string file = test_font::ExportedFile(font, options, "quillane-var-kern.ttf");
  TFontContainer imported;
  Import(imported, file);
  const std::string again = test_font::ExportedFile(imported, options, "quillane-var-kern-again.ttf");
  for (const std::string& written : {file, again}) {
    SCOPED_TRACE(written);
    EXPECT_EQ(RunCommand("ots-sanitize " + written + " >/dev/null 2>&1 && echo passed"), "passed\n");
    EXPECT_EQ(FontTools(written, "print([a.AxisTag for a in f['STAT'].table.DesignAxisRecord.Axis])\n"
                                 "print(hex(f['GDEF'].table.Version), getattr(f['GDEF'].table, 'VarStore', None) is not None)\n"
                                 "print([hex(s.ValueFormat1) for s in f['GPOS'].table.LookupList.Lookup[0].SubTable])\n"),
              "['wght', 'ital']\n0x10003 True\n['0x44']\n");
    for (auto [weight, advance] : {std::pair{400, 520}, {650, 500}, {900, 480}})
      EXPECT_EQ(RunCommand("hb-shape --no-glyph-names --features=kern --variations=wght=" + std::to_string(weight) +
                           " " + written + " AB"),
                "[1=0+" + std::to_string(advance) + "|2=1+620]\n")
          << weight;
  }
}

// A GDEF item variation store that does not read costs the kerning its
// variations: the import says so, naming the store and why, whether the
// store is cut short or would read as no store at all (another format, an
// offset past the table or into its header, a region list past the
// table or of more axes than the font's). The font the import leaves
// exports as the sanitizer accepts.
TEST_F(VarExport, AGDEFStoreThatDoesNotReadIsNamedInAWarning) {
  TFontContainer font;
  MakeVaryingKerningFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  TMemoryStream written;
  TOpenTypeExporter(font, options, nullptr).ExportToStream(written);
  const TSfnt sound = TSfnt::From(written);
  const std::string gdef = *TSfnt(sound).Find("GDEF");
  ASSERT_EQ(gdef.substr(0, 4), std::string("\0\1\0\3", 4));
  // The store's offset, 32 bits at byte 14 of the 1.3 header.
  size_t store = 0;
  for (int i = 0; i < 4; ++i) store = (store << 8) | static_cast<uint8_t>(gdef[14 + i]);
  ASSERT_LT(store + 8, gdef.size());
  const auto u32 = [](std::string& aBytes, size_t aAt, size_t aValue) {
    for (int i = 0; i < 4; ++i) aBytes[aAt + i] = static_cast<char>((aValue >> (24 - 8 * i)) & 0xFF);
  };
  const struct {
    const char* Name;
    std::function<void(std::string&)> Damage;
    std::string Reason;
  } cases[] = {
      // 65,535 data subtables, more offsets than the table holds.
      {"cut-short", [&](std::string& aGdef) { aGdef[store + 6] = aGdef[store + 7] = '\xFF'; },
       "The item variation store is cut short"},
      {"format-2", [&](std::string& aGdef) { aGdef[store + 1] = 2; }, "its format is 2; only format 1 exists"},
      {"past-the-table", [&](std::string& aGdef) { u32(aGdef, 14, aGdef.size()); },
       "its offset points past the end of the table"},
      {"into-the-header", [&](std::string& aGdef) { u32(aGdef, 14, 4); }, "its offset points into the table's header"},
      {"region-list", [&](std::string& aGdef) { u32(aGdef, store + 2, aGdef.size() - store - 2); },
       "its region list lies past the end of the table"},
      // Regions of an axis the font does not have (once dropped without a
      // word).
      {"more-axes",
       [&](std::string& aGdef) {
         size_t list = 0;
         for (int i = 0; i < 4; ++i) list = (list << 8) | static_cast<uint8_t>(aGdef[store + 2 + i]);
         aGdef[store + list + 1] = 2;
       },
       "its regions span 2 axes, the font's variations 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSfnt sfnt = sound;
    c.Damage(*sfnt.Find("GDEF"));
    TMemoryStream damaged;
    sfnt.Write(damaged);
    std::vector<std::string> warnings;
    TWarningCollector::SetTestHook([&warnings](const std::string& aText) { warnings.push_back(aText); });
    TFontContainer imported;
    TOpenTypeImporter(imported).ImportFromStream(damaged, TImportContext::Normal);
    TWarningCollector::SetTestHook({});
    const std::string named = "The item variation store of the GDEF table cannot be read (" + c.Reason +
                              "): the variations of the carets and of the positioning are left out";
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), named), 1) << ::testing::PrintToString(warnings);
    EXPECT_TRUE(imported.ItemVariationStore().IsEmpty());
    const std::string file = test_font::ExportedFile(imported, options, std::string("gdef-store-") + c.Name + ".ttf");
    EXPECT_EQ(RunCommand("ots-sanitize " + file + " /dev/null 2>&1 | grep -c ERROR || true"), "0\n");
  }
}

TEST_F(VarExport, MVARHoldsTheMetricsThatVary) {
  TFontContainer font;
  MakeTwoMasterFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  TFontMaster& bold = font.FontMasters().Items(1);
  bold.Metrics().SetWinDescent(-200);
  const std::string xHeightOnly = test_font::ExportedFile(font, options, "quillane-var-xhgt.ttf");
  bold.Metrics().SetxHeight(500);
  const std::string none = test_font::ExportedFile(font, options, "quillane-var-nomvar.ttf");
  const char* query = "print([r.ValueTag for r in f['MVAR'].table.ValueRecord] if 'MVAR' in f else None)\n";
  EXPECT_EQ(FontTools(xHeightOnly, query), "['xhgt']\n");
  EXPECT_EQ(FontTools(none, query), "None\n");
}

TEST_F(VarExport, HVARGivesTheLayersAdvances) {
  TFontContainer font;
  MakeTwoMasterFont(font);
  // B wider in the bold master too, and by a value needing 16 bits.
  font.Glyphs().Items(1)->Layers().FindByMaster(&font.FontMasters().Items(1))->Metrics().InitAW(620 + 300);
  TVarExporter writer(&font);
  TMemoryStream hvar;
  writer.SaveToStreamHVAR(hvar);
  const std::string file = (fs::path(::testing::TempDir()) / "hvar.bin").string();
  SaveToFileAtomically(file, hvar.Memory(), static_cast<size_t>(hvar.Size()));
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import newTable, TTFont\n"
      "from fontTools.varLib.varStore import VarStoreInstancer\n"
      "f = TTFont()\n"
      "f.setGlyphOrder(['g%d' % i for i in range(5)])\n"
      "t = newTable('HVAR'); t.decompile(open(sys.argv[1], 'rb').read(), f)\n"
      "class A: axisTag = 'wght'\n"
      "m = t.table.AdvWidthMap.mapping\n"
      "for loc in (0.5, 1.0):\n"
      "    inst = VarStoreInstancer(t.table.VarStore, [A()], {'wght': loc})\n"
      "    print([round(inst[m['g%d' % i]]) for i in range(5)])\n";
  const fs::path py = fs::path(::testing::TempDir()) / "hvar_check.py";
  std::ofstream(py) << script;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + py.string() + " " + file + " 2>&1"),
            "[50, 150, 0, 0, 0]\n[100, 300, 0, 0, 0]\n");
}

// Two tables the import does not carry, each added by fontTools to an
// export of ours, imported and exported again: cvar (the control values of
// the TrueType hinting at the bold end), so the export is hinted with the
// default control values at every instance; VORG (the vertical origin of a
// CFF glyph), so vertical text places that glyph by its box instead.
TEST_F(VarExport, TheHintingVariationsAndTheVerticalOriginsAreLeftOut) {
  struct TCase {
    bool CFF;
    const char* Added;
    const char* Query;
    const char* Source;
    const char* Export;
  };
  const TCase cases[] = {
      {false,
       "f['cvt '] = newTable('cvt '); f['cvt '].values = array.array('h', [100, 200])\n"
       "f['cvar'] = newTable('cvar'); f['cvar'].version = (1, 0)\n"
       "f['cvar'].variations = [TupleVariation({'wght': (0, 1.0, 1.0)}, [20, None])]\n",
       "print('cvar' in f, list(f['cvt '].values) if 'cvt ' in f else None)\n", "True [100, 200]\n",
       "False [100, 200]\n"},
      {true,
       "f['VORG'] = newTable('VORG'); v = f['VORG']; v.majorVersion, v.minorVersion = 1, 0\n"
       "v.defaultVertOriginY = 880; v.VOriginRecords = {f.getGlyphOrder()[1]: 700}\n"
       "v.numVertOriginYMetrics = 1\n",
       "print('VORG' in f, list(f['VORG'].VOriginRecords.values()) if 'VORG' in f else None)\n", "True [700]\n",
       "False None\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Added);
    TFontContainer source;
    TCustomTTFExportOptions options;
    if (c.CFF) {
      test_font::MakeTestFont(source);
      options.ExportAsCFF = true;
    } else {
      MakeTwoMasterFont(source);
      options.ExportVar = evVariable;
    }
    const std::string extension = c.CFF ? ".otf" : ".ttf";
    const std::string plain = test_font::ExportedFile(source, options, "quillane-dropped-plain" + extension);
    const std::string built = (fs::path(::testing::TempDir()) / ("quillane-dropped-built" + extension)).string();
    const fs::path py = fs::path(::testing::TempDir()) / "dropped_build.py";
    std::ofstream(py) << "import array, sys\n"
                         "from fontTools.ttLib import TTFont, newTable\n"
                         "from fontTools.ttLib.tables.TupleVariation import TupleVariation\n"
                         "f = TTFont(sys.argv[1])\n"
                      << c.Added << "f.save(sys.argv[2])\n";
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + py.string() + " " + plain + " " + built + " 2>&1 && echo built"),
              "built\n");
    TFontContainer font;
    Import(font, built);
    const std::string again = test_font::ExportedFile(font, options, "quillane-dropped-again" + extension);
    EXPECT_EQ(FontTools(built, c.Query), c.Source);
    EXPECT_EQ(FontTools(again, c.Query), c.Export);
  }
}

TEST_F(VarExport, MVARBuiltByFontToolsComesInAndGoesOutAlike) {
  // Our two-master font with its MVAR replaced by one that fontTools
  // builds: hcld +50 and xhgt +20 at the bold end.
  TFontContainer source;
  MakeTwoMasterFont(source);
  for (TFontMaster* master : {&source.FontMasters().Items(0), &source.FontMasters().Items(1)}) {
    master->Metrics().SetWinDescent(-200);
    master->Metrics().SetxHeight(500);
  }
  source.VariationAxes().Items(0).AxisValueMaps.Clear();
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string plain = test_font::ExportedFile(source, options, "quillane-var-plain.ttf");
  const std::string built = (fs::path(::testing::TempDir()) / "quillane-var-fonttools-mvar.ttf").string();
  const fs::path py = fs::path(::testing::TempDir()) / "mvar_build.py";
  std::ofstream(py) << "import sys\n"
                       "from fontTools.ttLib import TTFont, newTable\n"
                       "from fontTools.ttLib.tables import otTables\n"
                       "from fontTools.varLib import builder\n"
                       "f = TTFont(sys.argv[1])\n"
                       "regions = builder.buildVarRegionList([{'wght': (0, 1.0, 1.0)}], ['wght'])\n"
                       "data = builder.buildVarData([0], [[50], [20]], optimize=False)\n"
                       "store = builder.buildVarStore(regions, [data])\n"
                       "mvar = newTable('MVAR')\n"
                       "t = mvar.table = otTables.MVAR()\n"
                       "t.Version = 0x00010000\n"
                       "t.Reserved = 0\n"
                       "t.ValueRecordSize = 8\n"
                       "recs = []\n"
                       "for tag, inner in (('hcld', 0), ('xhgt', 1)):\n"
                       "    r = otTables.MetricsValueRecord()\n"
                       "    r.ValueTag = tag\n"
                       "    r.VarIdx = inner\n"
                       "    recs.append(r)\n"
                       "t.ValueRecord = recs\n"
                       "t.ValueRecordCount = len(recs)\n"
                       "t.VarStore = store\n"
                       "f['MVAR'] = mvar\n"
                       "f.save(sys.argv[2])\n";
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + py.string() + " " + plain + " " + built + " 2>&1 && echo built"),
            "built\n");
  TFontContainer font;
  Import(font, built);
  TFontMaster* bold = nullptr;
  TVarTuple end;
  end.Add(1);
  ASSERT_TRUE(font.FontMasters().FindByTuple(end, bold));
  EXPECT_EQ(bold->Metrics().WinDescent(), -250);
  EXPECT_EQ(bold->Metrics().xHeight(), 520);
  const std::string again = test_font::ExportedFile(font, options, "quillane-var-mvar-again.ttf");
  const char* query = "i = at(wght=900)\nprint(i['OS/2'].usWinDescent, i['OS/2'].sxHeight)\n";
  EXPECT_EQ(FontTools(built, query), "250 520\n");
  EXPECT_EQ(FontTools(again, query), "250 520\n");
}

TEST_F(VarExport, AVariableFontComesBackWithItsMastersAndExportsAlike) {
  TFontContainer source;
  MakeTwoMasterFont(source);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string first = test_font::ExportedFile(source, options, "quillane-var-1.ttf");

  TFontContainer font;
  Import(font, first);
  ASSERT_EQ(font.VariationAxes().Count(), 1);
  const TVariationAxis& axis = font.VariationAxes().Items(0);
  EXPECT_EQ(axis.minValue, 100);
  EXPECT_EQ(axis.maxValue, 900);
  EXPECT_NEAR(axis.UserToDesignSpace(650), 500, 0.1);
  ASSERT_EQ(font.FontMasters().Count(), 2);
  TFontMaster* bold = nullptr;
  TVarTuple end;
  end.Add(1);
  ASSERT_TRUE(font.FontMasters().FindByTuple(end, bold));
  EXPECT_EQ(bold->Metrics().xHeight(), 520);
  EXPECT_EQ(bold->Metrics().WinDescent(), -250);
  TGlyphContainer* glyph = nullptr;
  ASSERT_TRUE(font.GlyphByCodepoint(0x41, glyph));
  TGlyphLayerMaster* a = glyph->Layers().FindByMaster(bold);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Metrics().IntValueAW(), 700);
  std::vector<float> designs;
  for (int32_t i = 0; i < font.VarInstances().Count(); ++i)
    if (font.VarInstances().Items(i).fInclude) designs.push_back(font.VarInstances().Items(i).fCoordinates[0]);
  EXPECT_EQ(designs, (std::vector<float>{400, 500, 900}));

  const std::string second = test_font::ExportedFile(font, options, "quillane-var-2.ttf");
  const std::string query =
      "for w in (100, 400, 650, 900):\n"
      "    i = at(wght=w)\n"
      "    print(w, xmax(i, 'A'), i['hmtx']['A'][0], i['OS/2'].sxHeight, i['OS/2'].usWinDescent)\n";
  EXPECT_EQ(FontTools(second, query), FontTools(first, query));
}

// Inter's variable font through import and export: the instances of both
// agree (decomposed outlines and advances), STAT keeps its axis values, and
// HarfBuzz shapes our font like the original.
TEST_F(VarExport, InterComesThroughImportAndExport) {
  const std::string inter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
  ASSERT_TRUE(fs::exists(inter)) << "run scripts/deps.sh test";
  TFontContainer font;
  Import(font, inter);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string ours = test_font::ExportedFile(font, options, "inter-ours.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + ours + " >/dev/null 2>&1 && echo passed"), "passed\n");

  const fs::path script = fs::path(::testing::TempDir()) / "inter_compare.py";
  std::ofstream(script)
      << "import sys\n"
         "from fontTools.ttLib import TTFont\n"
         "from fontTools.varLib import instancer\n"
         "from fontTools.pens.recordingPen import DecomposingRecordingPen\n"
         "def shapes(path, loc):\n"
         "    f = TTFont(path)\n"
         // Outlines and advances alone are compared: the layout tables,
         // whose merging is most of the instancer's time, stay unread.
         "    for tag in ('GSUB', 'GPOS', 'GDEF'):\n"
         "        if tag in f: del f[tag]\n"
         "    f = instancer.instantiateVariableFont(f, loc, inplace=True)\n"
         "    gs = f.getGlyphSet()\n"
         "    out = {}\n"
         "    for cp, name in f.getBestCmap().items():\n"
         "        pen = DecomposingRecordingPen(gs)\n"
         "        gs[name].draw(pen)\n"
         "        pts = [p for op, args in pen.value for p in args]\n"
         "        out[cp] = (gs[name].width, pts)\n"
         "    return out\n"
         "bad = 0\n"
         "for w, s in ((100, 0), (250, 0), (650, -5), (900, -10), (400, -10)):\n"
         "    a = shapes(sys.argv[1], {'wght': w, 'slnt': s})\n"
         "    b = shapes(sys.argv[2], {'wght': w, 'slnt': s})\n"
         "    for cp in a:\n"
         "        wa, pa = a[cp]\n"
         "        wb, pb = b.get(cp, (None, []))\n"
         "        ok = wb is not None and abs(wa - wb) <= 1 and len(pa) == len(pb) and all(\n"
         "            abs(x1 - x2) <= 1 and abs(y1 - y2) <= 1 for (x1, y1), (x2, y2) in zip(pa, pb))\n"
         "        if not ok:\n"
         "            bad += 1\n"
         "            if bad <= 5: print('differs', w, s, hex(cp), wa, wb, len(pa), len(pb))\n"
         "print('differing', bad)\n"
         "def stat(path):\n"
         "    f = TTFont(path)\n"
         "    t = f['STAT'].table\n"
         "    axes = [a.AxisTag for a in t.DesignAxisRecord.Axis]\n"
         "    name = f['name']\n"
         "    out = []\n"
         "    for v in t.AxisValueArray.AxisValue:\n"
         "        recs = [(axes[v.AxisIndex], v.Value)] if hasattr(v, 'AxisIndex') else \\\n"
         "            [(axes[r.AxisIndex], r.Value) for r in v.AxisValueRecord]\n"
         "        out.append((v.Format, recs, v.Flags, getattr(v, 'LinkedValue', None),\n"
         "                    str(name.getDebugName(v.ValueNameID))))\n"
         "    return out\n"
         "print('stat same', stat(sys.argv[1]) == stat(sys.argv[2]))\n";
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + script.string() + " " + inter + " " + ours + " 2>&1"),
            "differing 0\nstat same True\n");
  const std::string text = "AaBbGgQqRrWwYyZz";
  const std::string shape = "hb-shape --no-glyph-names --no-clusters --variations=wght=700,slnt=-5 --output-format=text ";
  auto advances = [&](const std::string& aFont) {
    std::string out = RunCommand(shape + aFont + " " + text);
    std::string result;
    for (size_t p = out.find('+'); p != std::string::npos; p = out.find('+', p + 1))
      result += out.substr(p, out.find_first_of("|]", p) - p);
    return result;
  };
  EXPECT_EQ(advances(ours), advances(inter));
}

// Source Sans 3 VF (CFF2) varies many advances along the whole axis (one
// region from the default to the end) while the outlines have a master
// between: at that master such an advance is fractional, and a rounding
// step there put the export's advances one unit off between the masters.
// The export as variable TrueType gives FreeType the source's advances at
// every named instance and both ends of the axis, and HarfBuzz the source's
// positions at both ends: its kerning and mark anchors vary through the
// GDEF variation store, whose regions span the one fvar axis although STAT
// names a second ('ital').
TEST_F(VarExport, ACFF2FontsAdvancesAndPositionsComeOutAsTheSources) {
  const std::string source = QUILLANE_SOURCE_SANS_VF;
  ASSERT_TRUE(fs::exists(source)) << "run scripts/deps.sh test";
  TFontContainer font;
  Import(font, source);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string ours = test_font::ExportedFile(font, options, "source-sans-vf-ours.ttf");
  EXPECT_EQ(variable_advances::VariableAdvanceProblems(source, ours), "");
  EXPECT_EQ(FontTools(ours, "print(hex(f['GDEF'].table.Version), getattr(f['GDEF'].table, 'VarStore', None) is not None)\n"
                            "subs = [s.ExtSubTable if l.LookupType == 9 else s\n"
                            "        for l in f['GPOS'].table.LookupList.Lookup for s in l.SubTable]\n"
                            "print(sorted({hex(s.ValueFormat1) for s in subs if hasattr(s, 'ValueFormat1')}))\n"),
            "0x10003 True\n['0x44']\n");
  // Kerning (o w, A V, T o, ...) and marks on bases without a precomposed
  // form (x acute, q dieresis, h dot below, k macron below).
  const std::string text = "ow AVATAR Tokyo WAVE LTAV Yo P.J. Fy Te Vo Wa rT "
                           "x\u0301q\u0308h\u0323k\u0331";
  for (const char* weight : {"200", "900"}) {
    const std::string shape = std::string("hb-shape --no-glyph-names --variations=wght=") + weight + " ";
    EXPECT_EQ(RunCommand(shape + ours + " '" + text + "'"), RunCommand(shape + source + " '" + text + "'")) << weight;
  }
}

// The named instances come out in the source's order (upright then italic
// of each weight, which is no order of their coordinates) and at the
// source's coordinates exactly: kept in single precision through an avar
// map like Source Sans 3's, user 500 once came back one 16.16 step off
// (500.0000153), and readers derived PostScript names from that.
TEST_F(VarExport, NamedInstancesKeepTheirOrderAndTheirExactCoordinates) {
  const fs::path script = fs::path(::testing::TempDir()) / "instance_order_font.py";
  // Weight 200..900 with avar, slant -10..0; an instance at each weight and
  // slant, upright first.
  std::ofstream(script)
      << "import sys\n"
         "from fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "from fontTools.ttLib import newTable\n"
         "from fontTools.ttLib.tables.TupleVariation import TupleVariation\n"
         "fb = FontBuilder(1000, isTTF=True)\n"
         "fb.setupGlyphOrder(['.notdef', 'a'])\n"
         "fb.setupCharacterMap({0x61: 'a'})\n"
         "pen = TTGlyphPen(None)\n"
         "pen.moveTo((10, 0)); pen.lineTo((10, 500)); pen.lineTo((400, 0)); pen.closePath()\n"
         "fb.setupGlyf({'.notdef': pen.glyph(), 'a': pen.glyph()})\n"
         "fb.setupHorizontalMetrics({'.notdef': (500, 10), 'a': (500, 10)})\n"
         "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
         "fb.setupNameTable({'familyName': 'Order', 'styleName': 'Regular'})\n"
         "fb.setupOS2(); fb.setupPost()\n"
         "instances = [dict(location=dict(wght=w, slnt=s), stylename='%d %d' % (w, s))\n"
         "             for w in (200, 300, 500, 600, 700, 900) for s in (0, -10)]\n"
         "fb.setupFvar([('wght', 200, 200, 900, 'Weight'), ('slnt', -10, 0, 0, 'Slant')], instances)\n"
         "avar = newTable('avar')\n"
         "avar.segments = {'wght': {-1.0: -1.0, 0.0: 0.0, 0.14288330078125: 0.0999755859375,\n"
         "                          0.28570556640625: 0.36798095703125, 0.4285888671875: 0.48602294921875,\n"
         "                          0.5714111328125: 0.5999755859375, 0.71429443359375: 0.823974609375,\n"
         "                          1.0: 1.0}, 'slnt': {}}\n"
         "fb.font['avar'] = avar\n"
         "still = [(0, 0)] * 7\n"
         "fb.setupGvar({'a': [TupleVariation({'wght': (0, 1, 1)}, [(50, 0)] + still[1:]),\n"
         "                    TupleVariation({'slnt': (-1, -1, 0)}, [(0, 0), (100, 0)] + still[2:])]})\n"
         "fb.save(sys.argv[1])\n"
         "print('ok')\n";
  const std::string source = (fs::path(::testing::TempDir()) / "instance-order.ttf").string();
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + script.string() + " " + source + " 2>&1"), "ok\n");
  TFontContainer font;
  Import(font, source);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  const std::string ours = test_font::ExportedFile(font, options, "instance-order-ours.ttf");
  const std::string query =
      "print([(repr(i.coordinates['wght']), repr(i.coordinates['slnt'])) for i in f['fvar'].instances])\n";
  EXPECT_EQ(FontTools(ours, query), FontTools(source, query));
}

uint32_t At(TMemoryStream& aStream, int64_t aPosition, int32_t aSize) {
  aStream.SetPosition(aPosition);
  return ReadUIntBE(aStream, aSize);
}

TEST(VarExporter, FvarSizesFollowAxesInstancesAndPostScriptNames) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  for (const char* tag : {"wght", "wdth", "opsz"}) {
    TVariationAxis& axis = font.AddVariationAxis(-1, false);
    axis.InitByTag(tag);
    axis.minValue = 50;
    axis.defaultValue = 100;
    axis.maxValue = 200;
  }
  font.VariationAxes().Items(1).axisUsed = false;
  font.VariationAxes().RebuildIds();
  font.VarInstances().Clear();
  for (int i = 0; i < 4; ++i) {
    TVarInstance& instance = font.VarInstances().AddInstance();
    instance.fInclude = true;
    instance.PostScriptNameID = 0xFFFF;  // what naming gives an instance without one
    instance.fCoordinates.Add(100);
    instance.fCoordinates.Add(150);
  }
  font.VarInstances().AddInstance().fInclude = false;
  TVarExporter writer(&font);
  TMemoryStream plain;
  writer.SaveToStreamFvar(plain);
  EXPECT_EQ(plain.Size(), 104);
  EXPECT_EQ(At(plain, 8, 2), 2u) << "axisCount";
  EXPECT_EQ(At(plain, 12, 2), 4u) << "instanceCount";
  EXPECT_EQ(At(plain, 14, 2), 12u) << "instanceSize";
  EXPECT_EQ(At(plain, 16 + 20, 4), TagToLongWord("opsz"));

  font.VarInstances().Items(2).PostScriptNameID = 300;
  TMemoryStream named;
  writer.SaveToStreamFvar(named);
  EXPECT_EQ(At(named, 14, 2), 14u);
  EXPECT_EQ(named.Size(), 16 + 40 + 4 * 14);
  EXPECT_EQ(At(named, 56 + 2 * 14 + 12, 2), 300u);
}

TEST(VarExporter, GvarOffsetsGrowTo32BitsForLargeData) {
  // Six glyphs of 8,000 points whose every point moves by a word in x and
  // y: over 0x20000 bytes of glyph variation data.
  TFontContainer font;
  test_font::MakeTestFont(font);
  for (int i = 0; i < 6; ++i) test_font::AddGlyph(font, "big" + std::to_string(i), 0x61 + i, 500);
  TVariationAxis& axis = font.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  TVarCoordinates at;
  at.Add(400);
  font.FontMasters().DefaultMaster()->SetCoordinates(at);
  TFontMaster& bold = font.FontMasters().AddMaster();
  at.Clear();
  at.Add(900);
  bold.SetCoordinates(at);
  font.MastersLocationChanged();
  for (TGlyphContainer* glyph : font.Glyphs()) glyph->Layers().ForceMaster(&bold, true);
  auto contour = [](double aShift) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < 8000; ++i) {
      const double shift = aShift == 0 ? 0 : aShift + i % 500;
      c->AddCopy(TTrueTypePoint({i % 1000 + shift, i / 1000 * 10 - shift}, true));
    }
    return c;
  };
  const int32_t first = font.GlyphCount() - 6;
  for (int32_t g = first; g < font.GlyphCount(); ++g) {
    TGlyphLayers& layers = font.Glyphs().Items(g)->Layers();
    for (auto [layer, shift] : {std::pair{layers.DefaultMaster(), 0.0}, {layers.FindByMaster(&bold), 300.0}}) {
      layer->Outline().Clear();
      layer->Outline().Elements().AddPath(contour(shift));
    }
  }
  TVarExporter writer(&font);
  TMemoryStream gvar;
  writer.SaveToStreamGvar(gvar);
  const uint32_t glyphs = At(gvar, 12, 2);
  EXPECT_EQ(At(gvar, 14, 2), 1u) << "flags: 32-bit offsets";
  EXPECT_EQ(At(gvar, 8, 4), 20 + 4 * (glyphs + 1)) << "shared tuples after the long offsets";
  EXPECT_GE(At(gvar, 20 + 4 * glyphs, 4), 0x20000u);
  EXPECT_EQ(At(gvar, 20 + 4 * first, 4), 0u) << "nothing before the big glyphs";
}

// The test font with axes wght 100-400-900 and wdth 50-100-200, a master at
// each of the 24 places other than the default of the grid -1, -0.5, 0,
// 0.5, 1 on both, and aGlyphs triangles after its own glyphs, whose points
// each master moves by amounts of its own. Every other triangle has no
// layer of the last master: glyphs of two sets of masters take turns, as a
// glyph drawn at every master beside one drawn at fewer does. With
// aCopies > 1, the two axes come aCopies times (the others' tags made up),
// each master at the same place on every copy.
void MakeGridMasterFont(TFontContainer& aFont, int aGlyphs, int aCopies = 1) {
  test_font::MakeTestFont(aFont);
  for (int g = 0; g < aGlyphs; ++g) {
    TGlyphContainer& glyph = test_font::AddGlyph(aFont, "tri" + std::to_string(g), 0xE000 + g, 600);
    test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{50, 0}, {300, 700}, {550, 0}}));
  }
  TVarCoordinates at;
  for (int c = 0; c < aCopies; ++c) {
    for (auto [tag, low, mid, high] : {std::tuple{"wght", 100.0, 400.0, 900.0}, {"wdth", 50.0, 100.0, 200.0}}) {
      TVariationAxis& axis = aFont.AddVariationAxis(-1, false);
      const std::string name = c == 0 ? std::string(tag) : std::string(1, tag[1]) + std::to_string(100 + c);
      axis.InitByTag(TTag(std::string_view(name)));
      axis.minValue = low;
      axis.defaultValue = mid;
      axis.maxValue = high;
      at.Add(mid);
    }
  }
  aFont.FontMasters().DefaultMaster()->SetCoordinates(at);
  std::vector<TFontMaster*> masters;
  for (const double x : {-1.0, -0.5, 0.0, 0.5, 1.0})
    for (const double y : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
      if (x == 0 && y == 0) continue;
      TVarTuple tuple;
      for (int c = 0; c < aCopies; ++c) tuple.AddRange({x, y});
      masters.push_back(&aFont.FontMasters().AddMaster(tuple));
    }
  aFont.MastersLocationChanged();
  const int32_t first = aFont.GlyphCount() - aGlyphs;
  for (int32_t g = first; g < aFont.GlyphCount(); ++g) {
    TGlyphLayers& layers = aFont.Glyphs().Items(g)->Layers();
    for (size_t k = 0; k < masters.size(); ++k) {
      TGlyphLayerMaster& layer = *layers.ForceMaster(masters[k], true);
      const double m = static_cast<double>(k % 7) * 10, n = static_cast<double>(k % 5) * 10 + g % 3;
      layer.Outline().Clear();
      layer.Outline().Elements().AddPath(test_font::Contour({{50 - m, 0}, {300 + n, 700 + m}, {550 + m + n, -n}}));
    }
    if ((g - first) % 2 == 1) layers.DeleteMaster(masters.back());
    layers.InvalidateInstance();
  }
}

// A save prepares an interpolation for each glyph, and each places a region
// for each of its masters, searched among the pairs of masters. Each set of
// masters' regions is searched once: a further glyph costs no search, only
// the kept regions. A second save, from the regions kept, writes the same
// bytes.
TEST(VarExporter, AGvarSaveSearchesTheRegionsOfEachSetOfMastersOnce) {
  constexpr int kGlyphs = 20;
  std::vector<int64_t> visits;
  for (const int glyphs : {kGlyphs, 3 * kGlyphs}) {
    TFontContainer font;
    MakeGridMasterFont(font, glyphs);
    TVarExporter writer(&font);
    TMemoryStream gvar;
    {
      TWorkMeter counting(TWorkMeter::Unbounded());
      writer.SaveToStreamGvar(gvar);
      visits.push_back(counting.Count(wkVisit));
    }
    EXPECT_EQ(At(gvar, 6, 2), static_cast<uint32_t>(font.FontMasters().Count() - 1))
        << "a shared tuple per master but the default";
    for (TGlyphContainer* glyph : font.Glyphs()) glyph->Layers().InvalidateInstance();
    TMemoryStream again;
    writer.SaveToStreamGvar(again);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.Memory()), static_cast<size_t>(again.Size())),
              std::string(reinterpret_cast<const char*>(gvar.Memory()), static_cast<size_t>(gvar.Size())));
  }
  // 40 more glyphs of the same two sets: less than one pairing of a glyph's
  // 25 masters for each of its 24 layers per further glyph (searching every
  // layer's region again took some 6,000 each).
  EXPECT_LE(visits[1] - visits[0], 2 * kGlyphs * 24 * 25) << visits[0] << " -> " << visits[1];
}

// The regions a save finds belong to it: the same save of the same font
// counts the same units whatever ran on the thread before it (the regions a
// save of other masters found, or its own of a moment before, were kept for
// the thread and spared the next save their search).
TEST(VarExporter, ASaveCountsTheSameUnitsWhateverRanBeforeOnTheThread) {
  TFontContainer font, other;
  MakeGridMasterFont(font, 6);
  MakeGridMasterFont(other, 6, 2);
  const auto save = [](TFontContainer& aFont) {
    TCustomTTFExportOptions options;
    TOpenTypeExporter exporter(aFont, options, nullptr);
    TMemoryStream saved;
    TWorkMeter counting(TWorkMeter::Unbounded());
    exporter.ExportToStream(saved);
    return std::pair(counting.Units(), std::string(reinterpret_cast<const char*>(saved.Memory()),
                                                   static_cast<size_t>(saved.Size())));
  };
  const auto first = save(font);
  save(other);
  const auto again = save(font);
  EXPECT_EQ(again.first, first.first);
  EXPECT_TRUE(again.second == first.second) << "the same bytes";
}

// Choosing a master's region compares pairs of masters on every axis: the
// same masters with their two coordinates repeated on three times the axes
// fall into the same groups, and the same pairs are compared on three times
// the axes. The save is charged for each axis compared (it was charged the
// same for both, and on many axes it took three times the time its budget
// allows). Each glyph lacks a pair of masters of its own: more sets than the
// searches' memo keeps, so every set is searched, whatever came before.
TEST(VarExporter, ARegionSearchIsChargedForEveryAxisItCompares) {
  constexpr int kGlyphs = 70;
  std::vector<int64_t> visits;
  for (const int copies : {1, 3}) {
    TFontContainer font;
    MakeGridMasterFont(font, kGlyphs, copies);
    std::vector<TFontMaster*> masters;
    for (int32_t m = 0; m < font.FontMasters().Count(); ++m)
      if (&font.FontMasters().Items(m) != font.FontMasters().DefaultMaster()) masters.push_back(&font.FontMasters().Items(m));
    int32_t g = font.GlyphCount() - kGlyphs;
    for (size_t i = 0; i < 23 && g < font.GlyphCount(); ++i)
      for (size_t j = i + 1; j < 23 && g < font.GlyphCount(); ++j, ++g) {
        TGlyphLayers& layers = font.Glyphs().Items(g)->Layers();
        for (const size_t m : {i, j}) layers.DeleteMaster(masters[m]);
        layers.InvalidateInstance();
      }
    TVarExporter writer(&font);
    TMemoryStream gvar;
    TWorkMeter counting(TWorkMeter::Unbounded());
    writer.SaveToStreamGvar(gvar);
    ASSERT_EQ(At(gvar, 4, 2), static_cast<uint32_t>(2 * copies)) << "axes";
    visits.push_back(counting.Count(wkVisit));
  }
  EXPECT_GE(visits[1], 2 * visits[0]) << visits[0] << " -> " << visits[1];
}

// Glyphs drawn apart at the 40 masters nearest the default on the first of
// four axes and as the default at 216 masters beyond them: the save makes a
// header for each master from the headers made before it, applied at the
// master (nearest first), and keeps those of the 40 drawn ones. Each
// application compares the master's coordinates with the header's start,
// peak and end on every axis.
// The masters' regions are searched once for all the glyphs: a further
// glyph costs at least those comparisons (it was charged its masters'
// interpolation only, and a glyph of 500 such masters took five times the
// time its budget allows).
TEST(VarExporter, HeadersAppliedAtEveryMasterAreCharged) {
  constexpr int kDrawn = 16, kSteps = 64, kAxes = 4;
  std::vector<int64_t> units, compared;
  for (const int glyphs : {1, 3}) {
    TFontContainer font;
    test_font::MakeTestFont(font);
    std::vector<TGlyphContainer*> made;
    for (int g = 0; g < glyphs; ++g) {
      made.push_back(&test_font::AddGlyph(font, "tri" + std::to_string(g), 0xE000 + g, 600));
      test_font::Outline(*made.back()).Elements().AddPath(test_font::Contour({{50, 0}, {300, 700}, {550, 0}}));
    }
    TVarCoordinates at;
    for (const char* tag : {"wght", "wdth", "opsz", "slnt"}) {
      TVariationAxis& axis = font.AddVariationAxis(-1, false);
      axis.InitByTag(tag);
      axis.minValue = 100;
      axis.defaultValue = 400;
      axis.maxValue = 900;
      at.Add(400);
    }
    font.FontMasters().DefaultMaster()->SetCoordinates(at);
    std::vector<std::pair<TFontMaster*, bool>> masters;
    for (int k = -kSteps; k <= kSteps; ++k) {
      if (k == 0) continue;
      TVarTuple tuple;
      tuple.AddRange({static_cast<double>(k) / kSteps, 0, 0, 0});
      masters.emplace_back(&font.FontMasters().AddMaster(tuple), std::abs(k) <= kDrawn);
    }
    font.MastersLocationChanged();
    for (TGlyphContainer* glyph : made) {
      TGlyphLayers& layers = glyph->Layers();
      for (size_t k = 0; k < masters.size(); ++k) {
        const double m = masters[k].second ? static_cast<double>((k * k * 7 + glyph->GlyphIndex()) % 31) * 3 + 5 : 0;
        TGlyphLayerMaster& layer = *layers.ForceMaster(masters[k].first, true);
        layer.Outline().Clear();
        layer.Outline().Elements().AddPath(test_font::Contour({{50 + m, 0}, {300, 700 - m}, {550, m}}));
      }
      layers.InvalidateInstance();
    }
    TVarExporter writer(&font);
    TMemoryStream gvar;
    TWorkMeter counting(TWorkMeter::Unbounded());
    writer.SaveToStreamGvar(gvar);
    int64_t applications = 0;
    for (TGlyphContainer* glyph : made) {
      const uint32_t g = static_cast<uint32_t>(glyph->GlyphIndex());
      const bool wide = (At(gvar, 14, 2) & 1) != 0;
      const uint32_t offset = wide ? At(gvar, 20 + 4 * g, 4) : 2 * At(gvar, 20 + 2 * g, 2);
      const int64_t headers = At(gvar, At(gvar, 16, 4) + offset, 2) & 0x0FFF;
      EXPECT_GE(headers, kDrawn) << "headers kept";
      // Those kept, applied at each master beyond them.
      applications += headers * static_cast<int64_t>(masters.size() - 2 * kDrawn);
    }
    units.push_back(counting.Units());
    compared.push_back(3 * kAxes * applications);
  }
  EXPECT_GE(units[1] - units[0], compared[1] - compared[0])
      << compared[0] << " -> " << compared[1] << "; " << units[0] << " -> " << units[1];
}

// Axis wght 100-400-900 added to aFont, and a master at each k / aSteps
// of it for k from -aSteps to aSteps but 0, in that order.
std::vector<TFontMaster*> AddWeightSteps(TFontContainer& aFont, int aSteps) {
  TVariationAxis& axis = aFont.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  TVarCoordinates at;
  at.Add(400);
  aFont.FontMasters().DefaultMaster()->SetCoordinates(at);
  std::vector<TFontMaster*> masters;
  for (int k = -aSteps; k <= aSteps; ++k) {
    if (k == 0) continue;
    TVarTuple tuple;
    tuple.Add(static_cast<double>(k) / aSteps);
    masters.push_back(&aFont.FontMasters().AddMaster(tuple));
  }
  aFont.MastersLocationChanged();
  return masters;
}

// The save copies the font a layer at a time, and as each layer comes in
// the glyph's layers are compared with its default again, point by point: a
// glyph of n masters costs n (n - 1) / 2 comparisons of an outline with the
// default's. They are charged (they were not: a glyph of 880 masters spent
// a third of its save's time on them, and more on outlines of more points):
// doubling the masters adds at least the comparisons the second half brings,
// a unit of comparison for every four points. The masters beyond the two
// drawn ones are drawn as the default, so that the save keeps few headers.
TEST(VarExporter, LayersComparedAsAGlyphIsCopiedAreCharged) {
  constexpr int kPoints = 64;
  const auto polygon = [](double aMove) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < kPoints; ++i) {
      const double angle = -2 * 3.141592653589793 * i / kPoints;
      contour->AddCopy(TTrueTypePoint({300 + 250 * std::cos(angle) + aMove, 350 + 300 * std::sin(angle)}, true));
    }
    return contour;
  };
  std::vector<int64_t> units, compared;
  for (const int steps : {60, 120}) {
    TFontContainer font;
    test_font::MakeTestFont(font);
    TGlyphContainer& glyph = test_font::AddGlyph(font, "round", 0xE000, 600);
    test_font::Outline(glyph).Elements().AddPath(polygon(0));
    const std::vector<TFontMaster*> masters = AddWeightSteps(font, steps);
    TGlyphLayers& layers = glyph.Layers();
    for (TFontMaster* master : masters) {
      TGlyphLayerMaster& layer = *layers.ForceMaster(master, true);
      layer.Outline().Clear();
      layer.Outline().Elements().AddPath(polygon(master == masters.front() || master == masters.back() ? 40 : 0));
    }
    layers.InvalidateInstance();
    TCustomTTFExportOptions options;
    TOpenTypeExporter exporter(font, options, nullptr);
    TMemoryStream saved;
    TWorkMeter counting(TWorkMeter::Unbounded());
    exporter.ExportToStream(saved);
    units.push_back(counting.Units());
    const int64_t n = layers.Count();
    compared.push_back(TWorkMeter::Weight(wkCompare) * n * (n - 1) / 2 * (kPoints / 4));
  }
  EXPECT_GE(units[1] - units[0], compared[1] - compared[0])
      << compared[0] << " -> " << compared[1] << "; " << units[0] << " -> " << units[1];
}

// The test font with axis wght 100-400-900 and a master at each of aSteps
// steps either side of the default (in aMasters), and the triangle "tri"
// drawn apart at each of them.
TGlyphContainer& MakeSteppedTriangleFont(TFontContainer& aFont, int aSteps, std::vector<TFontMaster*>& aMasters) {
  test_font::MakeTestFont(aFont);
  TGlyphContainer& glyph = test_font::AddGlyph(aFont, "tri", 0xE000, 600);
  test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{50, 0}, {300, 700}, {550, 0}}));
  aMasters = AddWeightSteps(aFont, aSteps);
  for (size_t k = 0; k < aMasters.size(); ++k) {
    const double m = static_cast<double>((k * k * 7) % 31) * 3 + 5;
    TGlyphLayerMaster& layer = *glyph.Layers().ForceMaster(aMasters[k], true);
    layer.Outline().Clear();
    layer.Outline().Elements().AddPath(test_font::Contour({{50 + m, 0}, {300, 700 - m}, {550, m}}));
  }
  return glyph;
}

// A save prepares each glyph's interpolation over its masters, places each
// header it makes by a search of the masters for the pair that brackets
// its peak, and offers each header to the others to be merged. A glyph
// drawn apart at each of 48 masters on one axis keeps most of its headers:
// each one kept was placed by a search that sorted every master into its
// kind (on one axis nothing else counts the masters sorted), and was
// offered to every other header and refused.
TEST(VarExporter, AGlyphsInterpolationRegionsAndMergesAreCharged) {
  constexpr int kSteps = 24;
  TFontContainer font;
  std::vector<TFontMaster*> masters;
  TGlyphContainer& glyph = MakeSteppedTriangleFont(font, kSteps, masters);
  TGlyphLayers& layers = glyph.Layers();
  layers.InvalidateInstance();
  const int64_t layerCount = layers.Count();
  ASSERT_EQ(layerCount, 2 * kSteps + 1);
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(font, options, nullptr);
  TMemoryStream saved;
  const TWorkMeter counting(TWorkMeter::Unbounded());
  exporter.ExportToStream(saved);
  TSfnt sfnt = TSfnt::From(saved);
  const std::string* table = sfnt.Find("gvar");
  ASSERT_NE(table, nullptr);
  TMemoryStream gvar;
  gvar.WriteBuffer(*table);
  const uint32_t g = static_cast<uint32_t>(glyph.GlyphIndex());
  const bool wide = (At(gvar, 14, 2) & 1) != 0;
  const uint32_t offset = wide ? At(gvar, 20 + 4 * g, 4) : 2 * At(gvar, 20 + 2 * g, 2);
  const int64_t headers = At(gvar, At(gvar, 16, 4) + offset, 2) & 0x0FFF;
  ASSERT_GE(headers, kSteps) << "headers kept";
  EXPECT_GE(counting.CountOf(wkInterpolation, TWorkStep::Interpolation), layerCount);
  EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::InterpolationRegions), headers * layerCount);
  EXPECT_GE(counting.CountOf(wkCompare, TWorkStep::VariationHeadersCombined), headers * (headers - 1));
}

// A project's masters are read as they are: the save of a project whose
// master lies at no number searches regions where the search of kinds
// cannot decide, and that work is the save's as any other search is. The
// font of MakeSteppedTriangleFont, damaged by aDamage, saved as a project
// and loaded from it again.
void LoadDamagedProject(TFontContainer& aLoaded, int aSteps,
                        const std::function<void(TFontContainer&, TGlyphLayers&, std::vector<TFontMaster*>&)>& aDamage) {
  TFontContainer font;
  std::vector<TFontMaster*> masters;
  TGlyphLayers& layers = MakeSteppedTriangleFont(font, aSteps, masters).Layers();
  aDamage(font, layers, masters);
  layers.InvalidateInstance();
  TMemoryStream project;
  font.SaveToProjectStreamEx(project);
  project.SetPosition(0);
  aLoaded.LoadFromProjectStreamEx(project);
}

// A master whose coordinate is no number: every region search over the
// masters compares every pair of them (the kinds of a coordinate that is no
// number say nothing), before the save fails on the number.
TEST(VarExporter, RegionsSearchedByPairsOfMastersAreCharged) {
  TFontContainer loaded;
  LoadDamagedProject(loaded, 4, [](TFontContainer&, TGlyphLayers&, std::vector<TFontMaster*>& aMasters) {
    TVarCoordinates none;
    none.Add(std::numeric_limits<float>::quiet_NaN());
    aMasters[2]->SetCoordinates(none);
  });
  const int64_t masters = loaded.FontMasters().Count();
  ASSERT_EQ(masters, 9);
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(loaded, options, nullptr);
  TMemoryStream saved;
  const TWorkMeter counting(TWorkMeter::Unbounded());
  EXPECT_ANY_THROW(exporter.ExportToStream(saved));
  EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::InterpolationRegions), masters * masters);
}

// A glyph drawn at 16 masters at one place beside the default but not at
// the default (a project's masters and layers are read as they are): the
// save makes the glyph's layer at the default from them, the first layer
// standing for the default, and the others have no pair of masters around
// them. The save does what the save of the glyph with its default layer
// does, and a search besides that found no pair, having sorted the
// glyph's 16 masters into their kinds. (The masters but the default are
// intermediate, so that the font's metric values vary over the default
// alone and search nothing.)
TEST(VarExporter, ARegionSearchThatFindsNoPairIsCharged) {
  constexpr int kAtOnePlace = 16;
  std::vector<int64_t> visits;
  for (const bool damaged : {false, true}) {
    TFontContainer loaded;
    LoadDamagedProject(loaded, 1, [&](TFontContainer& aFont, TGlyphLayers& aLayers, std::vector<TFontMaster*>& aMasters) {
      for (int d = 1; d < kAtOnePlace; ++d) {
        TGlyphLayerMaster& layer = *aLayers.ForceMaster(&aFont.FontMasters().AddMaster(aMasters[1]->Tuple()), true);
        layer.Outline().Clear();
        layer.Outline().Elements().AddPath(test_font::Contour({{50.0 + d, 0}, {300, 700.0 - d}, {550, 3.0 * d}}));
      }
      aFont.MastersLocationChanged();
      aLayers.DeleteMaster(aMasters[0]);
      if (damaged) aLayers.DeleteMaster(aFont.FontMasters().DefaultMaster());
      for (int32_t m = 0; m < aFont.FontMasters().Count(); ++m)
        if (!aFont.FontMasters().Items(m).IsDefault()) aFont.FontMasters().Items(m).SetLayerType(ltIntermediateMaster);
    });
    TGlyphContainer* glyph = nullptr;
    ASSERT_TRUE(loaded.GlyphByCodepoint(0xE000, glyph));
    ASSERT_EQ(glyph->Layers().Count(), damaged ? kAtOnePlace : kAtOnePlace + 1);
    TCustomTTFExportOptions options;
    TOpenTypeExporter exporter(loaded, options, nullptr);
    TMemoryStream saved;
    const TWorkMeter counting(TWorkMeter::Unbounded());
    exporter.ExportToStream(saved);
    visits.push_back(counting.CountOf(wkVisit, TWorkStep::InterpolationRegions));
  }
  EXPECT_GE(visits[1], visits[0] + kAtOnePlace) << visits[0] << " -> " << visits[1];
}

TEST(VarExporter, STATOffsetsAndAxisValues) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  for (const char* tag : {"wght", "ital"}) font.AddVariationAxis(-1, false).InitByTag(tag);
  TVarExporter writer(&font);
  TMemoryStream bare;
  writer.SaveToStreamSTAT(bare);
  EXPECT_EQ(bare.Size(), 36);
  EXPECT_EQ(At(bare, 8, 4), 20u);
  EXPECT_EQ(At(bare, 14, 4), 0u) << "no axis values, no offset";

  TStatAxisValues& values = font.StyleAttributes().StatAxisValues;
  TVariationAxis* weight = &font.VariationAxes().Items(0);
  TVariationAxis* italic = &font.VariationAxes().Items(1);
  TStatAxisValue& regular = values.AddStatAxisValue();
  regular.format = 1;
  regular.AddAxisValue(weight, 400);
  TStatAxisValue& linked = values.AddStatAxisValue();
  linked.format = 3;
  linked.AddAxisValue(weight, 400);
  linked.linkedValue = 700;
  TStatAxisValue& both = values.AddStatAxisValue();
  both.format = 4;
  both.AddAxisValue(weight, 700);
  both.AddAxisValue(italic, 1);
  TMemoryStream full;
  writer.SaveToStreamSTAT(full);
  EXPECT_EQ(At(full, 14, 4), 36u);
  EXPECT_EQ(At(full, 36, 2), 6u) << "the first table right after three offsets";
  EXPECT_EQ(At(full, 38, 2), 6u + 12);
  EXPECT_EQ(At(full, 40, 2), 6u + 12 + 16);
  const std::string file = (fs::path(::testing::TempDir()) / "stat.bin").string();
  SaveToFileAtomically(file, full.Memory(), static_cast<size_t>(full.Size()));
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys\n"
                       "from fontTools.ttLib import newTable, TTFont\n"
                       "t = newTable('STAT'); t.decompile(open(sys.argv[1], 'rb').read(), TTFont())\n"
                       "s = t.table\n"
                       "print([a.AxisTag for a in s.DesignAxisRecord.Axis])\n"
                       "for v in s.AxisValueArray.AxisValue:\n"
                       "    print(v.Format, getattr(v, 'AxisIndex', None), getattr(v, 'Value', None),"
                       " getattr(v, 'LinkedValue', None), [(r.AxisIndex, r.Value) for r in getattr(v, 'AxisValueRecord', [])])\n"
                       "\" " + file + " 2>&1"),
            "['wght', 'ital']\n1 0 400.0 None []\n3 0 400.0 700.0 []\n4 None None None [(0, 700.0), (1, 1.0)]\n");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
