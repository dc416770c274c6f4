// Exports of fonts with layout: the GSUB/GPOS/GDEF steps, the DSIG decision
// and OS/2's maximum context, checked in the written file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/tables/dsig_table.h"
#include "font/glyph/name_table.h"
#include "font/layout/layout_test_support.h"
#include "font/layout/model/feature_params.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_splitter.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gsub/gsub_ligature.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

// Runs Python with `f` the font opened by fontTools (every table decompiled
// first); prints what aQueries print.
std::string FontTools(const std::string& aFont, const std::string& aQueries) {
  const fs::path script = fs::path(::testing::TempDir()) / "layout_export_check.py";
  std::ofstream(script) << "import sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "f = TTFont(sys.argv[1])\n"
                           "for tag in f.keys():\n"
                           "    f[tag]\n"
                           "exec(sys.argv[2])\n";
  return RunCommand("/usr/bin/python3 " + script.string() + " " + aFont + " \"" + aQueries + "\" 2>&1");
}

const char* const kTables = "print(' '.join(sorted(t for t in f.keys() if t in ('GSUB', 'GPOS', 'GDEF', 'DSIG'))), "
                            "f['OS/2'].usMaxContext)";

// The test font with one pair-kerning lookup: latn, default language, kern;
// A then B: -80.
void AddKerning(TFontContainer& aFont) {
  TOpenTypeFeatureSet& set = aFont.GetFeatureSet();
  auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(2));
  auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
  TGPOSPair& pair = sub->AddPair(set.GlyphClasses().ForceByGlyphId(0), set.GlyphClasses().ForceByGlyphId(1));
  pair.LayersFirst().SetEmpty();
  pair.LayersFirst().Items(0).Value().SetXAdvance(-80);
  pair.LayersSecond().SetEmpty();
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), lookup, false);
}

class LayoutExport : public testing_support::FontDataTest {};

TEST_F(LayoutExport, AKerningFontGetsGPOSThatShapesAndADesktopDSIG) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  AddKerning(font);
  TCustomTTFExportOptions options;
  options.ExcludeLegacyFontData = false;
  const std::string file = test_font::ExportedFile(font, options, "layout-kern.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  EXPECT_EQ(FontTools(file, kTables), "DSIG GDEF GPOS 2\n");
  EXPECT_EQ(RunCommandTrimmed("hb-shape --no-glyph-names --features=kern " + file + " AB"), "[1=0+520|2=1+620]");
  EXPECT_EQ(RunCommandTrimmed("hb-shape --no-glyph-names --features=-kern " + file + " AB"), "[1=0+600|2=1+620]");

  TOpenTypeExporter exporter(font, options, nullptr);
  std::string reports;
  exporter.SetOnProgress([&](TObjectEx*, const std::string& aActivity, int32_t aPercentage, bool) {
    if (aPercentage >= 22 && aPercentage <= 47) reports += std::to_string(aPercentage) + " " + aActivity + "\n";
  });
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  EXPECT_EQ(reports,
            "22 Collecting OpenType layout features\n23 Collecting OpenType layout features\n"
            "35 Collecting OpenType layout features\n45 Collecting OpenType layout features\n"
            "46 Collecting OpenType layout features\n47 Collecting variable font data\n");
  EXPECT_EQ(exporter.FeatureTags().Count(), 1);
}

TEST_F(LayoutExport, ALigatureFontGetsGSUBAndItsMaximumContext) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  auto* sub = static_cast<TGSUBLigatureLookupSub*>(set.AddLookup(14)->AddSubTable());
  TGSUBSimpleItem& rule = sub->Items().AddItem();
  for (int32_t glyph : {0, 1, 2}) rule.Input().Add(set.GlyphClasses().ForceByGlyphId(glyph));
  rule.Output().Add(set.GlyphClasses().ForceByGlyphId(3));
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("liga"), set.Lookups().Items(0), false);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "layout-liga.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  EXPECT_EQ(FontTools(file, "print('GSUB' in f, f['OS/2'].usMaxContext)"), "True 3\n");
  EXPECT_EQ(RunCommandTrimmed("hb-shape --no-glyph-names --features=liga " + file + " ABCA"), "[4=0+640|1=3+600]");
}

// Which layout tables and DSIG an export gets, and the maximum context.
TEST_F(LayoutExport, DSIGNeedsLegacyDataLayoutAndNoExclusion) {
  struct TCase {
    const char* Name;
    bool Kerning;
    bool ExcludeLegacy;
    bool ExcludeDSIG;
    const char* Expected;
  };
  const TCase cases[] = {
      {"no lookups", false, false, false, " 0\n"},
      {"web", true, true, true, "GDEF GPOS 2\n"},
      {"ExcludeDSIG alone", true, false, true, "GDEF GPOS 2\n"},
      {"default options", true, TCustomTTFExportOptions().ExcludeLegacyFontData, false, "GDEF GPOS 2\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontContainer font;
    test_font::MakeTestFont(font);
    if (c.Kerning) AddKerning(font);
    TCustomTTFExportOptions options;
    options.ExcludeLegacyFontData = c.ExcludeLegacy;
    options.ExcludeDSIG = c.ExcludeDSIG;
    const std::string file = test_font::ExportedFile(font, options, "layout-dsig.ttf");
    EXPECT_EQ(FontTools(file, kTables), c.Expected);
  }
}

// A stylistic set named "Swash" whose ss01 feature, on latn's default
// language system, leads to aLookup (or to nothing).
void AddNamedStylisticSet(TFontContainer& aFont, TAbstractFeatureSetLookup* aLookup) {
  TOpenTypeFeatureSet& set = aFont.GetFeatureSet();
  set.FeatureParams().OTLFFeatureParamStylisticSets().Names().AddName(0x409, 1, "Swash");
  TOpenTypeFeature* ss01 = set.AddFeature(FeatureTag("ss01"));
  if (aLookup) ss01->Lookups().Add(aLookup);
  set.AddScript(ScriptTag("latn"))->AddLanguage(kDefaultLanguageTag)->Features().Add(ss01);
}

TEST_F(LayoutExport, StylisticSetNamesComeBeforeTheLayoutTables) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  AddNamedStylisticSet(font, font.GetFeatureSet().AddLookup(layout_test::TSingleSubstLookup::Class()));
  {
    // The steps on the model: names, then the split.
    TOpenTypeFeatureSet& set = font.GetFeatureSet();
    TNameList names;
    set.FeatureParams().AddToName(names, set.Features());
    TOpenTypeFeatureSplitter splitter(&set);
    splitter.Split();
    TOpenTypeFeature* ss01 = splitter.GSUBSet().Features().FindByTag(FeatureTag("ss01"));
    ASSERT_NE(ss01, nullptr);
    TMemoryStream& params = ss01->FeatureParams();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(params.Memory()), static_cast<size_t>(params.Size())),
              std::string("\0\0\1\0", 4));
  }
  TFontContainer exported;
  test_font::MakeTestFont(exported);
  // Without a lookup: the working copy takes only the lookup kinds the
  // system knows, and ss01 is dropped before the split all the same.
  AddNamedStylisticSet(exported, nullptr);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(exported, options, "layout-ss01.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  EXPECT_EQ(FontTools(file, std::string(kTables) + "\nprint(f['name'].getName(256, 3, 1, 0x409))"), " 0\nSwash\n");
}

// Each view holds the source's classes its lookups use, single-glyph ones
// included, each once however often the split recounts.
TEST_F(LayoutExport, TheSplitViewsHoldTheClassesOfTheirLookups) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  AddKerning(font);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  set.AddLookupToFeature(ScriptTag("cyrl"), FeatureTag("kern"), set.Lookups().Items(0), false);
  TOpenTypeFeatureSplitter splitter(&set);
  splitter.Split();
  TGlyphClassList& classes = splitter.GPOSSet().GlyphClasses();
  ASSERT_EQ(classes.ItemCount(), 2);
  EXPECT_GE(classes.IndexOf(set.GlyphClasses().ForceByGlyphId(0)), 0);
  EXPECT_GE(classes.IndexOf(set.GlyphClasses().ForceByGlyphId(1)), 0);
  EXPECT_EQ(splitter.GSUBSet().GlyphClasses().ItemCount(), 0);
}

TEST(TableDSIG, SavesTheHeaderOnlyAndKeepsALoadedCount) {
  TTableDSIG fresh;
  TMemoryStream saved;
  fresh.SaveToStream(saved);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.Size())),
            std::string("\0\0\0\1\0\0\0\0", 8));

  // A signed table: two signatures, flag 1, then a signature record.
  const std::string signed_("\0\0\0\1\0\2\0\1" "\0\0\0\1\0\0\0\x10\0\0\0\x14", 20);
  TMemoryStream in;
  in.Write(signed_.data(), static_cast<int64_t>(signed_.size()));
  in.Seek(0, soBeginning);
  TTableDSIG loaded;
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.NumSigs, 2);
  EXPECT_EQ(loaded.Flag, 1);
  TMemoryStream out;
  loaded.SaveToStream(out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())),
            signed_.substr(0, 8));

  try {
    TTableDSIG wrong(TTag("dsig"));
    ADD_FAILURE() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Creating Fonttable TTableDSIG with tag dsig");
  }
}

// Builds dir/aName.ttf with fontTools: the glyphs .notdef and aGlyphs
// (boxes of advance 500), each mapped to its code point in aCodePoints where
// that is not 0, with the features of aFeatures (feaLib), then runs
// aAfterwards (Python, `font` the built font) before saving. The path, or
// fontTools' complaint.
std::string BuiltFont(const fs::path& aDir, const std::string& aName, const std::vector<std::string>& aGlyphs,
                      const std::vector<int>& aCodePoints, const std::string& aFeatures,
                      const std::string& aAfterwards, std::string& aComplaint) {
  fs::create_directories(aDir);
  const std::string path = (aDir / (aName + ".ttf")).string();
  std::ofstream(aDir / (aName + ".fea")) << aFeatures;
  std::string order = "'.notdef'";
  std::string cmap;
  for (size_t i = 0; i < aGlyphs.size(); ++i) {
    order += ", '" + aGlyphs[i] + "'";
    if (aCodePoints[i] != 0) cmap += std::to_string(aCodePoints[i]) + ": '" + aGlyphs[i] + "', ";
  }
  std::ofstream(aDir / (aName + ".py"))
      << "from fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "from fontTools.feaLib.builder import addOpenTypeFeatures\n"
         "order = [" << order << "]\n"
         "fb = FontBuilder(1000, isTTF=True)\n"
         "fb.setupGlyphOrder(order)\n"
         "fb.setupCharacterMap({" << cmap << "})\n"
         "glyphs = {}\n"
         "for i, name in enumerate(order):\n"
         "    pen = TTGlyphPen(None)\n"
         "    pen.moveTo((50, 0)); pen.lineTo((50, 100 + 50 * i)); pen.lineTo((450, 100 + 50 * i));"
         " pen.lineTo((450, 0)); pen.closePath()\n"
         "    glyphs[name] = pen.glyph()\n"
         "fb.setupGlyf(glyphs)\n"
         "fb.setupHorizontalMetrics({n: (500, 50) for n in order})\n"
         "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
         "fb.setupNameTable({'familyName': '" << aName << "', 'styleName': 'Regular'})\n"
         "fb.setupOS2()\n"
         "fb.setupPost()\n"
         "addOpenTypeFeatures(fb.font, '" << (aDir / (aName + ".fea")).string() << "')\n"
         "font = fb.font\n" << aAfterwards << "fb.save('" << path << "')\n";
  aComplaint = RunCommand("/usr/bin/python3 " + (aDir / (aName + ".py")).string() + " 2>&1");
  return path;
}

// Imports aSource, which BuiltFont made in aDir, and removes aDir.
void ImportBuilt(TFontContainer& aFont, const std::string& aSource, const fs::path& aDir) {
  TOpenTypeImporter(aFont).ImportFromFile(aSource);
  std::error_code ignored;
  fs::remove_all(aDir, ignored);
}

// hb-shape's glyph ids for aText (the export writes no glyph names), with
// their positions.
std::string Shaped(const std::string& aFont, const std::string& aText) {
  return RunCommandTrimmed("hb-shape --no-clusters --no-glyph-names " + aFont + " '" + aText + "' 2>&1");
}

// A GPOS-only font feaLib builds with named stylistic set, character
// variant and optical size parameters: imported, their names and values
// reach the model; exported, the new ids name the same strings.
TEST_F(LayoutExport, FeatureParametersOfARealFontSurviveImportAndExport) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("params_" + std::to_string(::getpid()));
  std::string output;
  const std::string source = BuiltFont(
      dir, "Params", {"a", "b"}, {'a', 'b'},
      "languagesystem DFLT dflt;\n"
      "feature ss01 { featureNames { name \"Alternate a\"; name 3 1 0x407 \"Anderes a\"; }; pos a 10; } ss01;\n"
      "feature cv01 { cvParameters { FeatUILabelNameID { name \"Variant a\"; }; Character 0x61; }; pos b 20; }"
      " cv01;\n"
      "feature size { parameters 10.0 3 80 139; sizemenuname \"Fine Print\"; pos b 1; } size;\n",
      "assert 'GSUB' not in font\n", output);
  ASSERT_TRUE(fs::exists(source)) << output;

  TFontContainer font;
  ImportBuilt(font, source, dir);
  auto names = [](const TNameInfoList& aList) {
    std::string out;
    for (int32_t i = 0; i < aList.Count(); ++i)
      out += std::to_string(aList.Get(i).LanguageID) + "/" + std::to_string(aList.Get(i).NameID) + "=" +
             aList.Get(i).NameString + ";";
    return out;
  };
  TFeatureParams& params = font.GetFeatureSet().FeatureParams();
  EXPECT_EQ(names(params.OTLFFeatureParamStylisticSets().Names()), "1031/1=Anderes a;1033/1=Alternate a;");
  const TFeatureParamOpticalSize& size = params.OTLFFeatureParamOpticalSize();
  EXPECT_EQ(size.DesignSize(), 100);
  EXPECT_EQ(size.SubfamilyValue(), 3);
  EXPECT_EQ(size.RangeStartAfter(), 80);
  EXPECT_EQ(size.RangeEndAt(), 139);
  EXPECT_EQ(names(size.Names()), "1033/0=Fine Print;");
  const TCharacterVariant& variant = params.OTLFFeatureParamCharacterVariants().Items(0);
  EXPECT_EQ(names(variant.Names()), "1033/1=Variant a;");
  EXPECT_EQ(variant.Characters().Items(), std::vector<int32_t>{0x61});

  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "layout-params.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  EXPECT_EQ(FontTools(file,
                      "p = {r.FeatureTag: r.Feature.FeatureParams for r in f['GPOS'].table.FeatureList.FeatureRecord}\n"
                      "n = lambda i, l: str(f['name'].getName(i, 3, 1, l))\n"
                      "s = p['size']\n"
                      "print(n(p['ss01'].UINameID, 0x409), n(p['ss01'].UINameID, 0x407), sep='|')\n"
                      "print(n(p['cv01'].FeatUILabelNameID, 0x409), p['cv01'].Character, sep='|')\n"
                      "print(n(s.SubfamilyNameID, 0x409), s.DesignSize, s.SubfamilyID, s.RangeStart, s.RangeEnd, "
                      "sep='|')"),
            "Alternate a|Anderes a\nVariant a|[97]\nFine Print|10.0|3|8.0|13.9\n");
}

// The required feature of a language system, tagged ' RQD' as font tools
// do, applies whatever shaper reads the font: it must stay required, not
// become a feature that nothing turns on.
TEST_F(LayoutExport, TheRequiredFeatureOfALanguageSystemStaysRequired) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("required_" + std::to_string(::getpid()));
  std::string output;
  const std::string source = BuiltFont(dir, "Required", {"a", "b", "c"}, {'a', 'b', 'c'},
                                       "languagesystem DFLT dflt;\n"
                                       "feature ss01 { sub a by b; } ss01;\n"
                                       "feature ccmp { sub c by a; } ccmp;\n",
                                       "t = font['GSUB'].table\n"
                                       "d = t.ScriptList.ScriptRecord[0].Script.DefaultLangSys\n"
                                       "r = [f.FeatureTag for f in t.FeatureList.FeatureRecord].index('ss01')\n"
                                       "t.FeatureList.FeatureRecord[r].FeatureTag = ' RQD'\n"
                                       "d.ReqFeatureIndex = r\n"
                                       "d.FeatureIndex = [i for i in d.FeatureIndex if i != r]\n",
                                       output);
  ASSERT_TRUE(fs::exists(source)) << output;
  const std::string expected = Shaped(source, "ac");
  ASSERT_EQ(expected, "[2+500|1+500]");

  TFontContainer font;
  ImportBuilt(font, source, dir);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "layout-required.ttf");
  EXPECT_EQ(Shaped(file, "ac"), expected);
  EXPECT_EQ(FontTools(file,
                      "t = f['GSUB'].table\n"
                      "tags = [r.FeatureTag for r in t.FeatureList.FeatureRecord]\n"
                      "d = t.ScriptList.ScriptRecord[0].Script.DefaultLangSys\n"
                      "print(repr(tags[d.ReqFeatureIndex]), [tags[i] for i in d.FeatureIndex])"),
            "' RQD' ['ccmp']\n");
}

// The export leaves out what nothing reaches: the glyph x (no character,
// no substitution gives it) with its pair, and latn's TRK language system,
// which says what latn's default says and which a shaper replaces by it.
// Every lookup keeps its kind, its subtables with their formats and the
// glyphs it works on (x taken out), and the text shapes as it did.
TEST_F(LayoutExport, TheLookupsKeepTheirGlyphsButThoseNothingReaches) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("regrouped_" + std::to_string(::getpid()));
  std::string output;
  const std::string source =
      BuiltFont(dir, "Regrouped", {"a", "b", "c", "d", "x", "e"}, {'a', 'b', 'c', 'd', 0, 'e'},
                "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\nlanguagesystem latn TRK;\n"
                "feature salt { sub a by e; subtable; sub b by e; } salt;\n"
                "feature kern { pos a b -50; subtable; pos c d -30; pos x a -20; } kern;\n"
                "@L = [a b]; @R = [c d];\n"
                "feature dist { pos @L @R -10; pos a c -5; } dist;\n"
                "feature calt { sub d' a by e; sub b' b by e; } calt;\n",
                "", output);
  ASSERT_TRUE(fs::exists(source)) << output;
  // Per table: the script's language systems, then per lookup its kind,
  // its subtables and the characters of the glyphs it works on.
  const std::string structure =
      "m = {v: chr(k) for k, v in f.getBestCmap().items()}\n"
      "on = lambda s: list(s.mapping) if hasattr(s, 'mapping') else "
      "(s.InputCoverage[0] if getattr(s, 'Format', 0) == 3 else s.Coverage).glyphs\n"
      "for tag in ('GSUB', 'GPOS'):\n"
      "    t = f[tag].table\n"
      "    print(tag, [(s.ScriptTag, [l.LangSysTag for l in s.Script.LangSysRecord])"
      " for s in t.ScriptList.ScriptRecord])\n"
      "    for l in t.LookupList.Lookup:\n"
      "        print(l.LookupType, [getattr(s, 'Format', 1) for s in l.SubTable],"
      " ''.join(sorted(set(m.get(g, '?') for s in l.SubTable for g in on(s)))))\n";
  // x reached by nothing but its pair; TRK says what latn's default says.
  EXPECT_EQ(FontTools(source, structure),
            "GSUB [('DFLT', []), ('latn', ['TRK '])]\n1 [1, 1] ab\n6 [1] bd\n1 [1] bd\n"
            "GPOS [('DFLT', []), ('latn', ['TRK '])]\n2 [1] ?ac\n2 [1, 2] ab\n");
  ASSERT_EQ(Shaped(source, "abcdda"), "[1+450|2+490|3+470|4+500|6+500|1+500]");

  TFontContainer font;
  ImportBuilt(font, source, dir);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "layout-regrouped.ttf");
  EXPECT_EQ(FontTools(file, structure),
            "GSUB [('DFLT', []), ('latn', [])]\n1 [1, 1] ab\n6 [1] bd\n1 [1] bd\n"
            "GPOS [('DFLT', []), ('latn', [])]\n2 [1] ac\n2 [1, 2] ab\n");
  // The same shaping: e is glyph 5 now that x is gone.
  EXPECT_EQ(Shaped(file, "abcdda"), "[1+450|2+490|3+470|4+500|5+500|1+500]");
}

// A mark attachment whose marks nothing reaches (no character, no
// substitution) applies to no glyph once they are left out: the export
// writes no lookup for it, and writes the lookups beside it apart, each
// with its own glyphs.
TEST_F(LayoutExport, ALookupWhoseMarksNothingReachesIsNotWritten) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("deadmark_" + std::to_string(::getpid()));
  std::string output;
  const std::string source =
      BuiltFont(dir, "DeadMark", {"a", "b", "m", "n"}, {'a', 'b', 0x301, 0},
                "languagesystem DFLT dflt;\nmarkClass [m] <anchor 0 0> @M;\nmarkClass [n] <anchor 0 0> @N;\n"
                "feature mark { pos base [a] <anchor 250 600> mark @M; } mark;\n"
                "feature mark { lookup unreached { pos base [a b] <anchor 250 0> mark @N; } unreached; } mark;\n"
                "feature mark { pos base [b] <anchor 200 600> mark @M; } mark;\n",
                "", output);
  ASSERT_TRUE(fs::exists(source)) << output;
  // Each lookup of mark: its marks and its bases.
  const std::string lookups =
      "t = f['GPOS'].table\n"
      "for k in t.FeatureList.FeatureRecord[0].Feature.LookupListIndex:\n"
      "    s = t.LookupList.Lookup[k].SubTable\n"
      "    print(k, [(x.MarkCoverage.glyphs, x.BaseCoverage.glyphs) for x in s])\n";
  EXPECT_EQ(FontTools(source, lookups),
            "0 [(['m'], ['a'])]\n1 [(['n'], ['a', 'b'])]\n2 [(['m'], ['b'])]\n");
  TFontContainer font;
  ImportBuilt(font, source, dir);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsProduction;
  const std::string file = test_font::ExportedFile(font, options, "layout-dead-mark.ttf");
  EXPECT_EQ(FontTools(file, lookups), "0 [(['m'], ['a'])]\n1 [(['m'], ['b'])]\n");
}

// Mark attachment has no context fontTools counts: a font whose only lookup
// attaches a mark still gets a context of 1, as any font with layout does.
TEST_F(LayoutExport, AMarkAttachmentFontGetsAContextOfOne) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("markonly_" + std::to_string(::getpid()));
  std::string output;
  const std::string source =
      BuiltFont(dir, "MarkOnly", {"a", "m"}, {'a', 0x301},
                "languagesystem DFLT dflt;\nmarkClass [m] <anchor 0 0> @M;\n"
                "feature mark { pos base [a] <anchor 250 600> mark @M; } mark;\n",
                "", output);
  ASSERT_TRUE(fs::exists(source)) << output;
  TFontContainer font;
  ImportBuilt(font, source, dir);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "layout-markonly.ttf");
  EXPECT_EQ(FontTools(file, "from fontTools.otlLib.maxContextCalc import maxCtxFont\n"
                            "print(sorted(t for t in f.keys() if t in ('GSUB', 'GPOS')), f['OS/2'].usMaxContext,"
                            " maxCtxFont(f))"),
            "['GPOS'] 1 0\n");
}

// A size feature with design size parameters and no lookups is left out
// (its parameters lost; shaping does nothing with them), the kerning beside
// it kept.
TEST_F(LayoutExport, ASizeFeatureWithoutLookupsIsLeftOut) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("sizeonly_" + std::to_string(::getpid()));
  std::string output;
  const std::string source =
      BuiltFont(dir, "SizeOnly", {"a", "b"}, {'a', 'b'},
                "languagesystem DFLT dflt;\nfeature size { parameters 10.0 0; } size;\n"
                "feature kern { pos a b -10; } kern;\n",
                "", output);
  ASSERT_TRUE(fs::exists(source)) << output;
  const std::string features = "print([r.FeatureTag for r in f['GPOS'].table.FeatureList.FeatureRecord])";
  ASSERT_EQ(FontTools(source, features), "['kern', 'size']\n");
  TFontContainer font;
  ImportBuilt(font, source, dir);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "layout-sizeonly.ttf");
  EXPECT_EQ(FontTools(file, features), "['kern']\n");
}

// A font with glyph classes leaves a glyph unclassed on purpose: the export
// must not give it the class this program would compute (an unmapped glyph
// with a mark anchor, made a mark, loses its advance in every shaper).
TEST_F(LayoutExport, AGlyphTheSourceLeavesUnclassedStaysUnclassed) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("unclassed_" + std::to_string(::getpid()));
  std::string output;
  const std::string source = BuiltFont(dir, "Unclassed", {"a", "b", "dot"}, {'a', 'b', 0},
                                       "languagesystem DFLT dflt;\n"
                                       "feature ccmp { sub b by dot; } ccmp;\n"
                                       "markClass dot <anchor 250 0> @TOP;\n"
                                       "feature mark { pos base a <anchor 250 600> mark @TOP; } mark;\n"
                                       "table GDEF { GlyphClassDef [a], , , ; } GDEF;\n",
                                       "", output);
  ASSERT_TRUE(fs::exists(source)) << output;
  const std::string expected = Shaped(source, "ab");
  ASSERT_EQ(expected, "[1+500|3@-500,600+500]");

  TFontContainer font;
  ImportBuilt(font, source, dir);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "layout-unclassed.ttf");
  EXPECT_EQ(Shaped(file, "ab"), expected);
  EXPECT_EQ(FontTools(file, "print(sorted((f.getGlyphID(g), c) for g, c in "
                            "f['GDEF'].table.GlyphClassDef.classDefs.items()))"),
            "[(1, 1)]\n");
}

// A ligature set listing two ligatures of the same components: shapers
// apply the first, so the export must write that one (writing the second
// turned FreeSerif's "2/7" with a fraction slash into .notdef, and
// Libertine's "3/8" into another fraction). The set of "a b" lists ab1 then
// ab2, that of "b a" ba2 then ba1: the one kept is neither the lower glyph
// nor the later one.
TEST_F(LayoutExport, OfTwoLigaturesOfTheSameComponentsTheFirstIsWritten) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("duplicates_" + std::to_string(::getpid()));
  std::string output;
  const std::string source =
      BuiltFont(dir, "Duplicates", {"a", "b", "ab1", "ab2", "ba1", "ba2"}, {'a', 'b', 0, 0, 0, 0},
                "languagesystem DFLT dflt;\n"
                "feature liga { sub a b by ab1; sub b a by ba2; } liga;\n",
                "from fontTools.ttLib.tables import otTables\n"
                "s = font['GSUB'].table.LookupList.Lookup[0].SubTable[0]\n"
                "for first, second, glyph in (('a', 'b', 'ab2'), ('b', 'a', 'ba1')):\n"
                "    l = otTables.Ligature()\n"
                "    l.LigGlyph = glyph\n"
                "    l.Component = [second]\n"
                "    l.CompCount = 2\n"
                "    s.ligatures[first].append(l)\n",
                output);
  ASSERT_TRUE(fs::exists(source)) << output;
  // By glyph name: the export leaves out the glyphs nothing uses.
  const auto shaped = [](const std::string& aFont) {
    return RunCommandTrimmed("hb-shape --no-clusters --no-positions " + aFont + " 'ab ba' 2>&1");
  };
  const std::string expected = shaped(source);
  ASSERT_EQ(expected, "[ab1|.notdef|ba2]");

  TFontContainer font;
  ImportBuilt(font, source, dir);
  // Our own shaping of the imported font, as the preview shows it.
  TGlyphRun run(&font);
  run.AddString("abba", nullptr);
  run.Prepare(0);
  TOpenTypeFeatureTagRecList tags;
  tags.AddFeature(LayoutTagValue("liga"));
  font.GetFeatureSet().ApplyToRun(run.Items(0), tags, 0, true);
  std::string names;
  for (int32_t i = 0; i < run.Items(0).Count(); ++i) names += (i > 0 ? " " : "") + run.Items(0).Items(i).GlyphName();
  EXPECT_EQ(names, "ab1 ba2");

  for (const bool cff : {false, true}) {
    SCOPED_TRACE(cff ? ".otf" : ".ttf");
    TCustomTTFExportOptions options;
    options.ExportAsCFF = cff;
    options.IncludeGlyphNames = gnsProduction;
    const std::string file = test_font::ExportedFile(font, options, cff ? "duplicates.otf" : "duplicates.ttf");
    EXPECT_EQ(shaped(file), expected);
  }
}

// A mark-to-ligature attachment may hold another number of components than
// the ligature's substitution: shapers take the attachment's own count (a
// mark after the ligature goes on its last component), so the export must
// write that count, not the substitution's. abc's attachment has two
// components for three letters: the mark goes on the second's anchor (Noto
// Sans Arabic's lam_alefMaksura_meemar). cba's has four, the fourth without
// anchors: the mark stays where it is.
TEST_F(LayoutExport, ALigatureAttachmentKeepsItsOwnComponentCount) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("ligature_components_" + std::to_string(::getpid()));
  std::string output;
  const std::string source = BuiltFont(
      dir, "Components", {"a", "b", "c", "abc", "cba", "m"}, {'a', 'b', 'c', 0, 0, 0x301},
      "languagesystem DFLT dflt;\n"
      "feature liga { sub a b c by abc; sub c b a by cba; } liga;\n"
      "markClass m <anchor 0 0> @TOP;\n"
      "feature mark {\n"
      "  pos ligature abc <anchor 100 500> mark @TOP ligComponent <anchor 300 600> mark @TOP;\n"
      "  pos ligature cba <anchor 100 500> mark @TOP ligComponent <anchor 200 500> mark @TOP\n"
      "    ligComponent <anchor 300 500> mark @TOP ligComponent <anchor NULL>;\n"
      "} mark;\n"
      "table GDEF { GlyphClassDef [a b c], [abc cba], [m], ; } GDEF;\n",
      "", output);
  ASSERT_TRUE(fs::exists(source)) << output;
  const auto shaped = [](const std::string& aFont) {
    return RunCommandTrimmed("hb-shape --no-clusters " + aFont + " 'abc\u0301' 2>&1") + " " +
           RunCommandTrimmed("hb-shape --no-clusters " + aFont + " 'cba\u0301' 2>&1");
  };
  const std::string expected = shaped(source);
  ASSERT_EQ(expected, "[abc+500|m@-200,600+0] [cba+500|m+0]");

  TFontContainer font;
  ImportBuilt(font, source, dir);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsProduction;
  const std::string file = test_font::ExportedFile(font, options, "ligature-components.ttf");
  EXPECT_EQ(shaped(file), expected);
  EXPECT_EQ(FontTools(file,
                      "s = f['GPOS'].table.LookupList.Lookup[0].SubTable[0]\n"
                      "a = lambda x: None if x is None else (x.XCoordinate, x.YCoordinate)\n"
                      "for g, l in zip(s.LigatureCoverage.glyphs, s.LigatureArray.LigatureAttach):\n"
                      "    print(g, [[a(x) for x in c.LigatureAnchor] for c in l.ComponentRecord])"),
            "abc [[(100, 500)], [(300, 600)]]\n"
            "cba [[(100, 500)], [(200, 500)], [(300, 500)], [None]]\n");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
