#include "font/lookups/io/feature_set_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../damaged_layout_input.h"
#include "../gpos/gpos_test_support.h"
#include "font/files/import/gdef_reader.h"
#include "font/glyph/name_table.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/layout_test_support.h"
#include "font/lookups/extension_lookup.h"
#include "font/lookups/gpos/cursive_pos.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/unknown_lookup.h"
#include "rtl/utf.h"
#include "support/layout_check.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

// The glyph order of the fonts feaLib builds here.
const char* const kGlyphOrder = "['.notdef', 'A', 'V', 'T', 'Y', 'o', 'f', 'i', 'f_i', 'm']";

// GSUB, GPOS and GDEF of a font feaLib builds from the features; aPatch is
// Python run on `tables` (tag -> bytearray) before they are printed (it may
// add the font's 'name'). With
// aExtensions every GPOS lookup is wrapped in extension subtables.
std::map<std::string, TBytesVector> FeaTables(const std::string& aFeatures, const std::string& aPatch = "",
                                              bool aExtensions = false) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("fea_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string script =
      "import struct\n"
      "from fontTools.fontBuilder import FontBuilder\n"
      "from fontTools.feaLib.builder import addOpenTypeFeaturesFromString\n"
      "order = " + std::string(kGlyphOrder) + "\n"
      "fb = FontBuilder(1000, isTTF=True)\n"
      "fb.setupGlyphOrder(order)\n"
      "fb.setupCharacterMap({ord(c): c for c in 'AVTYofi'})\n"
      "fb.setupNameTable({'familyName': 'Reader', 'styleName': 'Regular'})\n"
      "fb.setupFvar([('wght', 400, 400, 700, 'Weight')], [])\n"
      "addOpenTypeFeaturesFromString(fb.font, open('" + (dir / "f.fea").string() + "').read())\n"
      "from fontTools.ttLib.tables import otTables\n"
      "if " + std::string(aExtensions ? "True" : "False") + ":\n"
      "    for l in fb.font['GPOS'].table.LookupList.Lookup:\n"
      "        subs = []\n"
      "        for s in l.SubTable:\n"
      "            e = otTables.ExtensionPos()\n"
      "            e.Format, e.ExtensionLookupType, e.ExtSubTable = 1, l.LookupType, s\n"
      "            subs.append(e)\n"
      "        l.SubTable, l.LookupType = subs, 9\n"
      "tables = {t: bytearray(fb.font[t].compile(fb.font)) for t in ('GSUB', 'GPOS', 'GDEF') if t in fb.font}\n"
      "def word(t, at): return struct.unpack('>H', t[at:at + 2])[0]\n"
      "def setword(t, at, v): t[at:at + 2] = struct.pack('>H', v)\n"
      "def lookup(t, i): return word(t, 8) + word(t, word(t, 8) + 2 + 2 * i)\n" +
      aPatch +
      "\nfor t, b in tables.items(): print(t, b.hex())\n";
  SaveToFileAtomically((dir / "f.fea").string(), aFeatures.data(), aFeatures.size());
  SaveToFileAtomically((dir / "f.py").string(), script.data(), script.size());
  const std::string output = testing_support::RunCommand("/usr/bin/python3 " + (dir / "f.py").string() + " 2>&1");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  std::map<std::string, TBytesVector> tables;
  std::istringstream lines(output);
  std::string tag, hex;
  while (lines >> tag >> hex) {
    if (tag != "GSUB" && tag != "GPOS" && tag != "GDEF" && tag != "name") continue;
    TBytesVector bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    tables[tag] = bytes;
  }
  EXPECT_FALSE(tables.empty()) << output;
  return tables;
}

class FeatureSetReader : public gpos_test::GposTest {
 protected:
  FeatureSetReader() : GposTest(10) {}

  template <class Reader = TGPOSOpenTypeFeatureSetReader>
  std::vector<TReaderLookup> Read(const TBytesVector& aTable) {
    TBytesStream stream{TBytes(aTable)};
    Reader reader(&Set());
    reader.LoadFromStream(stream);
    return reader.LookupList();
  }
  // "tag: lookup indexes in the set" of every feature.
  std::string Features() {
    std::string out;
    for (int32_t i = 0; i < Set().Features().Count(); ++i) {
      TOpenTypeFeature* f = Set().Features().Items(i);
      out += f->Tag().ToWideString() + ":";
      for (int32_t k = 0; k < f->Lookups().Count(); ++k)
        out += " " + std::to_string(Set().Lookups().IndexOf(f->Lookups().Items(k)));
      out += "\n";
    }
    return out;
  }
  // The pairs of every pair lookup: "first/second=xadvance".
  std::string Pairs(TAbstractFeatureSetLookup* aLookup) {
    std::string out;
    for (int32_t s = 0; s < aLookup->SubTables().Count(); ++s) {
      auto* sub = static_cast<TGPOSPairLookupSub*>(aLookup->SubTables().Items(s));
      for (int32_t i = 0; i < sub->Items().Count(); ++i) {
        const TGPOSPair& pair = sub->Items().Items(i);
        out += (out.empty() ? "" : " ") + std::to_string(pair.ClassFirst()->PrimaryGlyphIndex()) + "/" +
               std::to_string(pair.ClassSecond()->PrimaryGlyphIndex()) + "=" +
               std::to_string(XAdvanceOf(pair.LayersFirst()));
      }
    }
    return out;
  }
};

// A table of a header and a ScriptList with one script "latn" whose
// default language system lists no feature.
TBytesVector ScriptOnlyTable(uint16_t aMajor, uint16_t aMinor, uint16_t aScriptListOffset) {
  TBytesVector table = {0, static_cast<uint8_t>(aMajor), 0, static_cast<uint8_t>(aMinor), 0,
                        static_cast<uint8_t>(aScriptListOffset), 0, 0, 0, 0};
  if (aMajor == 1 && aMinor == 1) table.insert(table.end(), {0, 0, 0, 0});
  table.resize(aScriptListOffset < 10 ? 10 : aScriptListOffset, 0);
  const TBytesVector scriptList = {0, 1, 'l', 'a', 't', 'n', 0, 8, 0, 4, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  table.insert(table.end(), scriptList.begin(), scriptList.end());
  return table;
}

TEST_F(FeatureSetReader, HeaderVersionsAndAbsentLists) {
  struct Case {
    uint16_t major, minor, scriptList;
    int32_t scripts;
  } const cases[] = {{1, 0, 10, 1}, {1, 1, 14, 1}, {1, 0, 9, 0}, {2, 0, 10, 0}, {0, 5, 10, 1}};
  for (const Case& c : cases) {
    Set().Clear(true);
    Read(ScriptOnlyTable(c.major, c.minor, c.scriptList));
    EXPECT_EQ(Set().Scripts().Count(), c.scripts) << c.major << "." << c.minor << " at " << c.scriptList;
  }
}

TEST_F(FeatureSetReader, PlaceholdersBlankTagsAndFilterSets) {
  // Lookup 1 becomes type 10, the fourth feature record loses its tag, and
  // lookup 2 filters on a mark set this font does not have.
  const auto tables = FeaTables(
      "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
      "@M = [m];\n"
      "lookup L0 { pos A V -80; } L0;\nlookup L1 { pos A T -10; } L1;\n"
      "lookup L2 { lookupflag UseMarkFilteringSet @M; pos T o -60; } L2;\n"
      "feature abvm { lookup L0; } abvm;\nfeature blwm { lookup L1; } blwm;\n"
      "feature dist { lookup L2; } dist;\nfeature kern { lookup L0; lookup L1; lookup L2; } kern;\n",
      "g = tables['GPOS']\n"
      "setword(g, lookup(g, 1), 10)\n"
      "fl = word(g, 6)\n"
      "g[fl + 2 + 6 * 3:fl + 2 + 6 * 3 + 4] = b'    '\n");
  const std::vector<TReaderLookup> entries = Read(tables.at("GPOS"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].fLookup, nullptr);
  ASSERT_EQ(Set().Lookups().Count(), 2);
  EXPECT_EQ(Features(), "abvm: 0\nblwm:\ndist: 1\n___3: 0 1\n");
  TAbstractFeatureSetLookup* filtered = Set().Lookups().Items(1);
  EXPECT_EQ(filtered->Flags() & kLookupFlagUseMarkFilteringSet, 0);
  EXPECT_EQ(filtered->FilterClass(), nullptr);
  EXPECT_EQ(Pairs(filtered), "3/5=-60");
  // DFLT and latn, sorted.
  ASSERT_EQ(Set().Scripts().Count(), 2);
}

TEST_F(FeatureSetReader, AGSUBLookupOfAnUnknownTypeLeavesAPlaceholder) {
  // The same rule as for GPOS: lookup 1 claims type 10, so the feature that
  // lists 0, 1, 2 keeps the lookups of 0 and 2.
  const auto tables = FeaTables(
      "languagesystem latn dflt;\n"
      "lookup L0 { sub A by V; } L0;\nlookup L1 { sub T by o; } L1;\nlookup L2 { sub f i by f_i; } L2;\n"
      "feature liga { lookup L0; lookup L1; lookup L2; } liga;\n",
      "g = tables['GSUB']\n"
      "setword(g, lookup(g, 1), 10)\n");
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&warnings](const std::string& aText) { warnings.push_back(aText); });
  const std::vector<TReaderLookup> entries = Read<TGSUBOpenTypeFeatureSetReader>(tables.at("GSUB"));
  TWarningCollector::SetTestHook({});
  EXPECT_EQ(warnings, std::vector<std::string>{"A lookup could not be read; rules calling it no longer do"});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_NE(entries[0].fLookup, nullptr);
  EXPECT_EQ(entries[1].fLookup, nullptr);
  EXPECT_NE(entries[2].fLookup, nullptr);
  ASSERT_EQ(Set().Lookups().Count(), 2);
  EXPECT_EQ(Features(), "liga: 0 1\n");
}

TEST_F(FeatureSetReader, SecondTableMergesLanguageSystemsBehindTheFirst) {
  const auto tables = FeaTables(
      "languagesystem latn dflt;\nlanguagesystem latn TRK;\n"
      "feature liga { sub f i by f_i; } liga;\nfeature kern { pos A V -80; } kern;\n");
  Read<TGSUBOpenTypeFeatureSetReader>(tables.at("GSUB"));
  Read(tables.at("GPOS"));
  ASSERT_EQ(Set().Scripts().Count(), 1);
  TOpenTypeFeatureScript* latn = Set().Scripts().Items(0);
  ASSERT_EQ(latn->Languages().Count(), 1);
  TOpenTypeFeatureLanguage* trk = latn->Languages().Items(0);
  EXPECT_EQ(trk->Tag(), TOpenTypeLanguageTag(LayoutTagValue("TRK ")));
  ASSERT_EQ(trk->Features().Count(), 2);
  EXPECT_EQ(trk->Features().Items(0)->Tag().ToWideString(), "liga");
  EXPECT_EQ(trk->Features().Items(1)->Tag().ToWideString(), "kern");
  EXPECT_EQ(latn->DefaultLanguage()->Features().Count(), 2);
  // The GPOS lookup resolved through its own table's indexes, behind the
  // GSUB one.
  EXPECT_EQ(Features(), "liga: 0\nkern: 1\n");
}

// A script whose language systems lead to no lookup of a table is marked
// for that table (latn: a GSUB record listing no feature; cyrl: a GPOS
// feature whose one lookup cannot be read); one with a lookup is not.
TEST_F(FeatureSetReader, ScriptsWithoutLookupsAreMarkedForTheirTable) {
  const auto tables = FeaTables(
      "languagesystem latn dflt;\nlanguagesystem cyrl dflt;\n"
      "lookup L0 { pos A V -80; } L0;\nlookup L1 { pos A T -10; } L1;\n"
      "feature kern { script latn; lookup L0; } kern;\nfeature dist { script cyrl; lookup L1; } dist;\n",
      "g = tables['GPOS']\n"
      "setword(g, lookup(g, 1), 10)\n");
  Read<TGSUBOpenTypeFeatureSetReader>(ScriptOnlyTable(1, 0, 10));
  Read(tables.at("GPOS"));
  std::string marks;
  for (const TOpenTypeFeatureScript* script : Set().Scripts())
    marks += script->Tag().ToString() + ":" + (script->FeaturelessIn(ltGSUB) ? " GSUB" : "") +
             (script->FeaturelessIn(ltGPOS) ? " GPOS" : "") + "\n";
  EXPECT_EQ(marks, "cyrl: GPOS\nlatn: GSUB\n");
}

// A mark attachment type whose class no glyph is in (here: no GDEF read,
// so no class at all) skips every mark: the lookup ignores marks. With the
// class read, it becomes the lookup's mark filter.
TEST_F(FeatureSetReader, AMarkAttachmentTypeWithoutGlyphsIgnoresMarks) {
  const auto tables = FeaTables(
      "languagesystem latn dflt;\n@M = [m];\n"
      "lookup L0 { lookupflag MarkAttachmentType @M; pos A V -80; } L0;\n"
      "feature kern { lookup L0; } kern;\n");
  for (const bool withGDEF : {false, true}) {
    SCOPED_TRACE(withGDEF ? "with GDEF" : "without GDEF");
    Set().Clear(true);
    if (withGDEF) {
      TBytesStream gdef{TBytes(tables.at("GDEF"))};
      TGDEFOpenTypeFeatureSetReader(&Set()).LoadFromStream(gdef);
    }
    Read(tables.at("GPOS"));
    ASSERT_EQ(Set().Lookups().Count(), 1);
    const TAbstractFeatureSetLookup* lookup = Set().Lookups().Items(0);
    EXPECT_EQ((lookup->Flags() & kLookupFlagIgnoreMarks) != 0, !withGDEF);
    ASSERT_EQ(lookup->FilterClass() != nullptr, withGDEF);
    if (withGDEF) {
      EXPECT_EQ(lookup->FilterClass()->PrimaryGlyphIndex(), 9);
    }
  }
}

TEST_F(FeatureSetReader, ExtensionLookupsAreUnwrapped) {
  // L1's extension subtable claims type 12, which this system cannot read.
  const auto tables = FeaTables(
      "languagesystem latn dflt;\n"
      "lookup L0 { pos [A Y] V -80; subtable; pos [T V] o -60; } L0;\n"
      "lookup L1 { pos Y o -30; } L1;\n"
      "feature kern { lookup L0; lookup L1; } kern;\n",
      "g = tables['GPOS']\n"
      "l1 = lookup(g, 1)\n"
      "setword(g, l1 + word(g, l1 + 6) + 2, 12)\n",
      true);
  Read(tables.at("GPOS"));
  ASSERT_EQ(Set().Lookups().Count(), 2);
  TAbstractFeatureSetLookup* pair = Set().Lookups().Items(0);
  EXPECT_NE(dynamic_cast<TGPOSPairLookup*>(pair), nullptr);
  EXPECT_EQ(pair->SubTables().Count(), 2);
  EXPECT_EQ(Pairs(pair), "1/2=-80 2/5=-60") << "classes [A Y] and [T V] by their first glyph";
  EXPECT_EQ(pair->SubTables().Items(1)->Parent(), pair);
  TAbstractFeatureSetLookup* unknown = Set().Lookups().Items(1);
  EXPECT_NE(dynamic_cast<TGPOSUnknownLookup*>(unknown), nullptr);
  EXPECT_EQ(unknown->SubTables().Count(), 0);
  EXPECT_EQ(Features(), "kern: 0 1\n");
}

TEST_F(FeatureSetReader, AWrappedSubtableThatFailsLeavesTheWrappedLookupToo) {
  // The coverage of the second wrapped PairPos of L0 gets format 3.
  const auto tables = FeaTables(
      "languagesystem latn dflt;\n"
      "lookup L0 { pos [A Y] V -80; subtable; pos [T V] o -60; } L0;\n"
      "feature kern { lookup L0; } kern;\n",
      "g = tables['GPOS']\n"
      "l0 = lookup(g, 0)\n"
      "ext = l0 + word(g, l0 + 8)\n"
      "sub = ext + struct.unpack('>I', g[ext + 4:ext + 8])[0]\n"
      "setword(g, sub + word(g, sub + 2), 3)\n",
      true);
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&warnings](const std::string& aText) { warnings.push_back(aText); });
  Read(tables.at("GPOS"));
  TWarningCollector::SetTestHook({});
  // The reason is the reader's own; the warning says what went.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("A lookup subtable cannot be read (", 0), 0u) << warnings[0];
  EXPECT_TRUE(warnings[0].ends_with("): it is left out")) << warnings[0];
  ASSERT_EQ(Set().Lookups().Count(), 1);
  EXPECT_EQ(Set().Lookups().Items(0)->SubTables().Count(), 1);
  EXPECT_EQ(Pairs(Set().Lookups().Items(0)), "1/2=-80");
}

TEST_F(FeatureSetReader, FeatureVariationsBecomeConditionsAndSubstitutions) {
  TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 700;
  fFont.VariationAxes().RebuildIds();
  const std::string fea =
      "languagesystem DFLT dflt;\n"
      "conditionset heavy { wght 550 700; } heavy;\n"
      "feature kern { pos A V -80; } kern;\n"
      "variation kern heavy { pos A V -20; } kern;\n";
  Read(FeaTables(fea).at("GPOS"));
  ASSERT_EQ(Set().Variations().Count(), 1);
  TOpenTypeFeatureVariation* variation = Set().Variations().Items(0);
  ASSERT_EQ(variation->Conditions().Count(), 1);
  EXPECT_EQ(variation->Conditions().Items(0)->Axis(), &axis);
  EXPECT_NEAR(variation->Conditions().Items(0)->Min(), 550, 0.1);
  EXPECT_NEAR(variation->Conditions().Items(0)->Max(), 700, 0.1);
  ASSERT_EQ(variation->Substitutions().Count(), 1);
  EXPECT_EQ(variation->Substitutions().Items(0)->FeatureFrom(), Set().Features().Items(0));
  EXPECT_EQ(variation->Substitutions().Items(0)->FeatureTo(), Set().Features().Items(1));
  EXPECT_EQ(Features(), "kern: 0\nkern: 0 1\n") << "the alternate feature lists the default lookup too";
  EXPECT_EQ(Pairs(Set().Lookups().Items(1)), "1/2=-20");

  // A substitution record naming feature 7, which does not exist, is
  // skipped and reading goes on.
  Set().Clear(true);
  Set().Variations().Clear();
  Read(FeaTables(fea,
                 "g = tables['GPOS']\n"
                 "fv = struct.unpack('>I', g[10:14])[0]\n"
                 "fts = fv + struct.unpack('>I', g[fv + 12:fv + 16])[0]\n"
                 "setword(g, fts + 6, 7)\n")
           .at("GPOS"));
  ASSERT_EQ(Set().Variations().Count(), 1);
  EXPECT_EQ(Set().Variations().Items(0)->Substitutions().Count(), 0);
  EXPECT_EQ(Set().Lookups().Count(), 2);
}

TEST_F(FeatureSetReader, HostileCountsAndSharedLookupsStayCheap) {
  // 30,000 LookupList entries, all pointing at one Lookup table of 200
  // subtables that all point at one small PairPos subtable.
  TBytesVector table = {0, 1, 0, 0, 0, 0, 0, 0, 0, 10};
  const uint32_t entries = 30000;
  const uint16_t lookupAt = static_cast<uint16_t>(2 + 2 * entries);
  table.push_back(static_cast<uint8_t>(entries >> 8));
  table.push_back(static_cast<uint8_t>(entries & 0xFF));
  for (uint32_t i = 0; i < entries; ++i) {
    table.push_back(static_cast<uint8_t>(lookupAt >> 8));
    table.push_back(static_cast<uint8_t>(lookupAt & 0xFF));
  }
  const uint16_t subtables = 200, subtableAt = static_cast<uint16_t>(6 + 2 * subtables);
  table.insert(table.end(), {0, 2, 0, 0, 0, static_cast<uint8_t>(subtables)});
  for (uint16_t i = 0; i < subtables; ++i) table.insert(table.end(), {static_cast<uint8_t>(subtableAt >> 8), static_cast<uint8_t>(subtableAt & 0xFF)});
  // PairPos format 1: coverage {1}, one pair (1, 2) of XAdvance -80.
  table.insert(table.end(), {0, 1, 0, 14, 0, 4, 0, 0, 0, 1, 0, 20, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0xFF, 0xB0});
  TWorkMeter work(TWorkMeter::Unbounded());
  const std::vector<TReaderLookup> read = Read(table);
  ASSERT_EQ(read.size(), entries) << "every entry leaves one reader entry";
  const int64_t budget = static_cast<int64_t>(table.size()) / 2;
  EXPECT_EQ(Set().Lookups().Count(), budget / subtables);
  // Each subtable read lists its one-glyph coverage once: the work stays
  // within the budget instead of 30,000 x 200 subtables.
  EXPECT_LE(work.Count(wkIndexEntry), 4 * budget);
  EXPECT_EQ(read[Set().Lookups().Count()].fLookup, nullptr);
  EXPECT_EQ(Pairs(Set().Lookups().Items(0)).substr(0, 8), "1/2=-80 ");

  // A count far beyond the bytes left allocates nothing for it.
  Set().Clear(true);
  Read(TBytesVector{0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 0xFF, 0xFF, 0, 12});
  EXPECT_EQ(Set().Lookups().Count(), 0);
}

// One lookup of 8 single substitutions of format 1 sharing one coverage of
// 65,536 glyphs: each subtable kept makes two classes of 65,536 glyphs,
// about 15 ns a glyph where reading a coverage entry is a few, and only the
// coverage entries were charged (a damaged table of 601 bytes made 650,000
// class glyphs on a fifth of its budget). The meter sees at least an entry
// per class glyph as well as per coverage entry read.
TEST_F(FeatureSetReader, ClassesOfSharedCoveragesAreWorkOfTheRead) {
  // Every id of the coverage a glyph of the font (ids past them are left
  // out).
  fFont.SetGlyphCount(65536);
  const uint16_t subtables = 8, subtableAt = static_cast<uint16_t>(6 + 2 * subtables);
  TBytesVector table = {0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 0, 1, 0, 4, 0, 1, 0, 0, 0, static_cast<uint8_t>(subtables)};
  for (uint16_t i = 0; i < subtables; ++i) table.insert(table.end(), {0, static_cast<uint8_t>(subtableAt)});
  // SingleSubst format 1 (delta 1), its coverage one range of glyphs 0 to
  // 65,535.
  table.insert(table.end(), {0, 1, 0, 6, 0, 1, 0, 2, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0});
  TWorkMeter work(TWorkMeter::Unbounded());
  Read<TGSUBOpenTypeFeatureSetReader>(table);
  ASSERT_EQ(Set().Lookups().Count(), 1);
  // The reading limit keeps some of the subtables.
  const int64_t kept = Set().Lookups().Items(0)->SubTables().Count();
  ASSERT_GT(kept, 0);
  EXPECT_GE(work.Count(wkIndexEntry), kept * (65536 + 2 * 65536));
}

TEST_F(FeatureSetReader, RoundTripKeepsTheKerning) {
  const auto tables = FeaTables(
      "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
      "@L = [T Y];\nfeature kern { pos A V -80; pos @L o -60; } kern;\n");
  Read(tables.at("GPOS"));
  TOpenTypeFeatureFontStream written;
  Set().SaveToFontStream(written);
  testing_support::TLayoutCheckRequest request;
  request.fGlyphs = {".notdef", "A", "V", "T", "Y", "o", "f", "i", "f_i", "m"};
  request.fAdvances.assign(request.fGlyphs.size(), 600);
  request.fCmap = {{'A', "A"}, {'V', "V"}, {'T', "T"}, {'Y', "Y"}, {'o', "o"}};
  request.fShapes = {{"AVTo", "kern"}, {"AVYo", "kern"}};
  request.fTables["GPOS"] = tables.at("GPOS");
  const std::string original = testing_support::RunLayoutCheck(request);
  request.fTables["GPOS"] = TBytesVector(written.Memory(), written.Memory() + written.Size());
  const std::string ours = testing_support::RunLayoutCheck(request);
  EXPECT_NE(ours.find("ots: ok\n"), std::string::npos) << ours;
  EXPECT_NE(ours.find("shape 0: A=520 V=600 T=540 o=600\n"), std::string::npos) << ours;
  EXPECT_NE(ours.find("shape 1: A=520 V=600 Y=540 o=600\n"), std::string::npos) << ours;
  EXPECT_NE(original.find("shape 0: A=520 V=600 T=540 o=600\n"), std::string::npos) << original;
}

// Four cursive lookups: the second gives "o" other anchors than the first,
// the third agrees with the first, the fourth with the second but gives "f"
// other anchors than the first. Each lookup keeps its anchors through the
// model, its project form and the written GPOS, which fontTools reads back.
TEST_F(FeatureSetReader, EachCursiveLookupKeepsItsOwnAnchors) {
  const auto tables = FeaTables(
      "languagesystem DFLT dflt;\n"
      "lookup C1 { pos cursive o <anchor 100 200> <anchor 500 210>; pos cursive f <anchor 0 0> <anchor 300 300>; } C1;\n"
      "lookup C2 { pos cursive o <anchor 120 400> <anchor 520 410>; pos cursive i <anchor 10 20> <anchor NULL>; } C2;\n"
      "lookup C3 { pos cursive o <anchor 100 200> <anchor NULL>; pos cursive m <anchor 5 5> <anchor 6 6>; } C3;\n"
      "lookup C4 { pos cursive o <anchor NULL> <anchor 520 410>; pos cursive f <anchor 1 1> <anchor 301 301>; } C4;\n"
      "feature curs { lookup C1; lookup C2; lookup C3; lookup C4; } curs;\n");
  // Per lookup and glyph: "lookup glyph entry exit".
  const auto records = [&](const TBytesVector& aGPOS) {
    return FontTools(
        "g = otTables.GPOS()\n"
        "g.decompile(OTTableReader(open(paths[0], 'rb').read(), tableTag='GPOS'), font)\n"
        "def a(x): return 'NULL' if x is None else '%d,%d' % (x.XCoordinate, x.YCoordinate)\n"
        "for i, l in enumerate(g.LookupList.Lookup):\n"
        "    for s in l.SubTable:\n"
        "        for name, r in zip(s.Coverage.glyphs, s.EntryExitRecord):\n"
        "            print(i, name, a(r.EntryAnchor), a(r.ExitAnchor))\n",
        {aGPOS});
  };
  const auto written = [](TOpenTypeFeatureSet& aSet) {
    TOpenTypeFeatureFontStream gpos;
    aSet.SaveToFontStream(gpos);
    return TBytesVector(gpos.Memory(), gpos.Memory() + gpos.Size());
  };
  const std::string source = records(tables.at("GPOS"));
  ASSERT_EQ(source,
            "0 g5 100,200 500,210\n0 g6 0,0 300,300\n1 g5 120,400 520,410\n1 g7 10,20 NULL\n"
            "2 g5 100,200 NULL\n2 g9 5,5 6,6\n3 g5 NULL 520,410\n3 g6 1,1 301,301\n");
  Read(tables.at("GPOS"));
  EXPECT_EQ(records(written(Set())), source);
  // A lookup that agrees with an earlier one shares its class: one class
  // beside the entry/exit class.
  const TAnchorClassList& classes = Set().AnchorClasses();
  ASSERT_EQ(classes.CursiveClassCount(), 1);
  const auto classOf = [](TOpenTypeFeatureSet& aSet, int32_t aLookup) {
    return static_cast<TGPOSCursiveLookupSub*>(aSet.Lookups().Items(aLookup)->SubTables().Items(0))->AnchorClass();
  };
  EXPECT_EQ(classOf(Set(), 0), classes.EntryExitClass());
  EXPECT_EQ(classOf(Set(), 1), classes.CursiveClasses(0));
  EXPECT_EQ(classOf(Set(), 2), classes.EntryExitClass());
  EXPECT_EQ(classOf(Set(), 3), classes.CursiveClasses(0));

  // The project form names each subtable's class; a font of the same
  // glyphs reads it back.
  TMemoryStream project;
  Set().SaveToProjectStreamEx(project);
  project.SetPosition(0);
  EXPECT_EQ(ReadInt32(project), kCursiveClassesProjectVersion);
  project.SetPosition(0);
  TFontContainer copy;
  copy.FontMasters().AddDefault();
  for (int32_t i = 0; i < fFont.GlyphCount(); ++i) copy.AddGlyph()->SetName(fFont.Glyph(i)->Name());
  copy.GetFeatureSet().LoadFromProjectStreamEx(project);
  EXPECT_EQ(records(written(copy.GetFeatureSet())), source);
  EXPECT_EQ(classOf(copy.GetFeatureSet(), 3), copy.GetFeatureSet().AnchorClasses().CursiveClasses(0));
}

TEST_F(FeatureSetReader, FeatureParametersAndTheirNamesSurviveARoundTrip) {
  const auto tables = FeaTables(
      "languagesystem DFLT dflt;\n"
      "feature ss01 { featureNames { name \"Alternate A\"; name 3 1 0x407 \"Anderes A\"; }; pos A 10; } ss01;\n"
      "feature cv01 { cvParameters { FeatUILabelNameID { name \"Variant A\"; };\n"
      "  SampleTextNameID { name \"AVA\"; }; ParamUILabelNameID { name \"Narrow\"; };\n"
      "  ParamUILabelNameID { name \"Wide\"; }; Character 0x41; Character 0x1F600; }; pos V 20; } cv01;\n"
      "feature size { parameters 10.0 3 80 139; sizemenuname \"Fine Print\"; } size;\n",
      "tables['name'] = bytearray(fb.font['name'].compile(fb.font))\n");
  Read(tables.at("GPOS"));
  // The font's strings, offered as the importer offers them.
  TTableName fontNames;
  TBytesStream nameStream{TBytes(tables.at("name"))};
  fontNames.LoadFromStream(nameStream);
  const TNamePlatformList* windows = fontNames.GetPlatform(3, 1);
  ASSERT_NE(windows, nullptr);
  for (int32_t l = 0; l < windows->Count(); ++l)
    for (int32_t f = 0; f < windows->Get(l).Count(); ++f)
      Set().FeatureParams().ProcessNaming(windows->Get(l).LanguageID, windows->Get(l).Get(f).NameID,
                                          Utf16ToUtf8(windows->Get(l).Get(f).NameString()));

  auto names = [](const TNameInfoList& aList) {
    std::string out;
    for (int32_t i = 0; i < aList.Count(); ++i)
      out += std::to_string(aList.Get(i).LanguageID) + "/" + std::to_string(aList.Get(i).NameID) + "=" +
             aList.Get(i).NameString + ";";
    return out;
  };
  TFeatureParams& params = Set().FeatureParams();
  const TCharacterVariant& variant = params.OTLFFeatureParamCharacterVariants().Items(0);
  EXPECT_EQ(names(variant.Names()), "1033/1=Variant A;1033/3=AVA;1033/100=Narrow;1033/101=Wide;");
  EXPECT_EQ(variant.Characters().Items(), (std::vector<int32_t>{0x41, 0x1F600}));
  EXPECT_EQ(names(params.OTLFFeatureParamStylisticSets().Names()), "1031/1=Anderes A;1033/1=Alternate A;");
  const TFeatureParamOpticalSize& size = params.OTLFFeatureParamOpticalSize();
  EXPECT_EQ(size.DesignSize(), 100);
  EXPECT_EQ(size.SubfamilyValue(), 3);
  EXPECT_EQ(size.RangeStartAfter(), 80);
  EXPECT_EQ(size.RangeEndAt(), 139);
  EXPECT_EQ(names(size.Names()), "1033/0=Fine Print;");

  // Written back under fresh ids: character variants first, then the size
  // name, then the stylistic set.
  TTableName written;
  written.SetNameString(3, 1, 0x409, 1, u"Reader");
  written.SetNameString(3, 1, 0x409, 2, u"Regular");
  params.AddToName(written.NameList(), Set().Features());
  TOpenTypeFeatureFontStream gpos;
  Set().SaveToFontStream(gpos);
  TMemoryStream nameBytes;
  written.SaveToStream(nameBytes);
  testing_support::TLayoutCheckRequest request;
  request.fGlyphs = {".notdef", "A", "V", "T", "Y", "o", "f", "i", "f_i", "m"};
  request.fAdvances.assign(request.fGlyphs.size(), 600);
  request.fTables["GPOS"] = TBytesVector(gpos.Memory(), gpos.Memory() + gpos.Size());
  request.fTables["name"] = TBytesVector(nameBytes.Memory(), nameBytes.Memory() + nameBytes.Size());
  const std::string out = testing_support::RunLayoutCheck(request);
  EXPECT_NE(out.find("ots: ok\n"), std::string::npos) << out;
  for (const char* expected :
       {"<FeatUILabelNameID value=\"256\"/>  <!-- Variant A -->", "<FeatUITooltipTextNameID value=\"0\"/>",
        "<SampleTextNameID value=\"257\"/>  <!-- AVA -->", "<NumNamedParameters value=\"2\"/>",
        "<FirstParamUILabelNameID value=\"258\"/>  <!-- Narrow -->", "<Character index=\"0\" value=\"65\"/>",
        "<Character index=\"1\" value=\"128512\"/>", "<SubfamilyNameID value=\"260\"/>  <!-- Fine Print -->",
        "<RangeEnd value=\"13.9\"/>", "<UINameID value=\"261\"/>  <!-- Alternate A -->",
        "nameID=\"259\" platformID=\"3\" platEncID=\"1\" langID=\"0x409\">\n      Wide",
        "nameID=\"261\" platformID=\"3\" platEncID=\"1\" langID=\"0x407\">\n      Anderes A"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

// A damaged GSUB (the layout target's input: first byte 1) of 5.6 KB: 400
// script records lead to one Script table of 400 language system records,
// which lead to one LangSys table of 400 indices of the one feature: 64
// million feature references, seconds and hundreds of MB. Every record read
// and every script or language searched now counts against the work budget
// of the table's size, which stops the reading before the record limit
// beside it does; so too when the model has a script already (as when GPOS
// comes after GSUB), which merges the records of its tag and forces each
// language by searching the script's.
TEST(FeatureSetReaderDamaged, RecordsLeadingToTheSameBytesAgainAreHeldToTheReadingLimit) {
  for (const bool hadScripts : {false, true}) {
    SCOPED_TRACE(hadScripts);
    test_support::TDamagedLayoutInput input("layout_scripts_languages_features_sharing_bytes.bin");
    ASSERT_EQ(input.TableKind(), 1) << "the target's GSUB";
    TOpenTypeFeatureSet& features = input.Features();
    if (hadScripts) features.AddScript(ScriptTag("AAAA"));
    TBytesStream stream(input.Table());
    std::string error;
    try {
      TGSUBOpenTypeFeatureSetReader(&features).LoadFromStream(stream);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, "The layout table needs more work than its size allows (layout records)");
    int64_t references = 0;
    for (const TOpenTypeFeatureScript* script : features.Scripts())
      for (const TOpenTypeFeatureLanguage* language : script->AllLanguages()) references += language->Features().Count();
    EXPECT_LE(references, TOpenTypeFeatureSetReader::RecordBudgetFor(static_cast<int64_t>(input.Bytes.size())));
    // The scripts read stay in tag order.
    for (int32_t i = 1; i < features.Scripts().Count(); ++i)
      EXPECT_LT(features.Scripts().Items(i - 1)->Tag().ToString(), features.Scripts().Items(i)->Tag().ToString());
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
