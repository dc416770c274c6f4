// Damaged layout tables in an otherwise sound font, through the whole import
// (the readers and the optimizer after them) and the save: the work of each
// step is held to what the tables hold, counted by the work meter at the
// primitives every algorithm passes through (list searches, comparisons,
// index entries), so that an old loop put back shows in the count.
// A few hundred bytes may declare tens of thousands of glyph classes,
// features or language systems; what grew with the square of those counts
// took seconds for a table of a few kilobytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_splitter.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/lookups/gpos/mark_pos.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/io/feature_set_writer.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/variation_region.h"
#include "support/font_data_fixture.h"
#include "support/work_report.h"
#include "layout_sharing_fixtures.h"
#include "table_test_support.h"
#include "rtl/work_meter.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using table_testing::Bytes;
using table_testing::U16;
using table_testing::U32;
using table_testing::U8;
using layout_fixtures::DefaultScriptList;
using layout_fixtures::GlyphsCoverage;
using layout_fixtures::Indices;
using layout_fixtures::LayoutTable;
using layout_fixtures::LookupOf;
using layout_fixtures::LookupsTable;
using layout_fixtures::MarkToBaseGPOS;
using layout_fixtures::NumberedTag;
using layout_fixtures::SharedRecordsGPOS;
using layout_fixtures::TaggedRecordsGPOS;
using layout_fixtures::Tags;

using TTables = std::vector<std::pair<std::string, std::string>>;

// The font saved as TrueType.
std::string Saved(TFontContainer& aFont) {
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(aFont, options, nullptr);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// The tables of the tests' five-glyph font as saved, with aExtraGlyphs
// empty glyphs after its own.
TTables TestFontTables(int aExtraGlyphs) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  for (int i = 0; i < aExtraGlyphs; ++i) test_font::AddGlyph(font, "extra" + std::to_string(i), 0xE000 + i, 500);
  const std::string bytes = Saved(font);
  TTables tables;
  const size_t count = table_testing::ValueAt(bytes, 4, 2);
  for (size_t i = 0; i < count; ++i) {
    const size_t record = 12 + 16 * i;
    tables.emplace_back(bytes.substr(record, 4),
                        bytes.substr(table_testing::ValueAt(bytes, record + 8, 4), table_testing::ValueAt(bytes, record + 12, 4)));
  }
  return tables;
}

// The test font with aExtra added, as an sfnt without checksums (the
// importer reads none).
void WriteFontWith(TMemoryStream& aStream, const TTables& aExtra, int aExtraGlyphs) {
  TTables tables = TestFontTables(aExtraGlyphs);
  tables.insert(tables.end(), aExtra.begin(), aExtra.end());
  WriteUInt32BE(aStream, 0x00010000);
  WriteUInt16BE(aStream, static_cast<int64_t>(tables.size()));
  for (int i = 0; i < 3; ++i) WriteUInt16BE(aStream, 0);
  uint32_t offset = static_cast<uint32_t>(12 + 16 * tables.size());
  for (const auto& [tag, data] : tables) {
    aStream.WriteBuffer(tag);
    WriteUInt32BE(aStream, 0);
    WriteUInt32BE(aStream, offset);
    WriteUInt32BE(aStream, static_cast<int64_t>(data.size()));
    offset += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
  }
  for (const auto& [tag, data] : tables) {
    aStream.WriteBuffer(data);
    while (aStream.Position() % 4 != 0) WriteUInt8(aStream, 0);
  }
  aStream.SetPosition(0);
}

void ImportFontWith(TFontContainer& aFont, const TTables& aExtra, int aExtraGlyphs = 0) {
  TMemoryStream stream;
  WriteFontWith(stream, aExtra, aExtraGlyphs);
  TOpenTypeImporter(aFont).ImportFromStream(stream, TImportContext::Normal);
}

// A tag of a letter and three lowercase letters: 17,576 tags for each letter.
std::string LetteredTag(char aLetter, int aNumber) {
  std::string tag(1, aLetter);
  for (int unit = 26 * 26; unit >= 1; unit /= 26) tag += static_cast<char>('a' + aNumber / unit % 26);
  return tag;
}

int64_t FeatureReferences(const TOpenTypeFeatureSet& aSet) {
  int64_t references = 0;
  for (const TOpenTypeFeatureScript* script : aSet.Scripts())
    for (const TOpenTypeFeatureLanguage* language : script->AllLanguages()) references += language->Features().Count();
  return references;
}

class LayoutImportWork : public testing_support::FontDataTest {};

// A GDEF of 22 bytes: its mark attachment class definition is one range,
// glyph 1 with class value 65,535, which makes as many attachment classes,
// all but the last empty. The optimizer after loading deleted the empty
// classes one at a time, each searched for in the attachment and filter
// class lists and dropped from every lookup: a second in the optimised
// build, a minute under the sanitizers. They go in one pass now, and so do
// the unused classes before a font is saved.
TEST_F(LayoutImportWork, EmptyGlyphClassesAreDeletedInOnePass) {
  const auto gdefOf = [](int aClass) {
    return Bytes({U32(0x00010000), U16(0), U16(0), U16(0), U16(12),
                  /* class definition */ U16(2), U16(1), U16(1), U16(1), U16(aClass)});
  };
  // And 1,000 lookups, from which every class deleted was dropped.
  const std::string gpos = SharedRecordsGPOS(1, 1, {0}, 1, false, Indices(1000, 0, 1), 1000);
  {
    // The 65,535 classes take more memory than the file's size allows.
    TFontContainer font;
    EXPECT_THROW(ImportFontWith(font, {{"GDEF", gdefOf(65535)}, {"GPOS", gpos}}), EWorkBudgetSpent);
  }
  constexpr int kClasses = 8191;
  TFontContainer font;
  TWorkMeter work(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"GDEF", gdefOf(kClasses)}, {"GPOS", gpos}});
  TOpenTypeFeatureSet& layout = font.GetFeatureSet();
  // The one class that holds a glyph stays, at its place after class 0.
  ASSERT_EQ(layout.AttachClasses().Count(), 2);
  EXPECT_EQ(layout.AttachClasses().Items(1)->Glyphs().Count(), 1);
  ASSERT_EQ(layout.Lookups().Count(), 1000);
  // Each list and lookup went through once; before, once per class deleted.
  // (Making the classes is the input's own work, charged as objects.)
  EXPECT_LE(work.Count(wkVisit) + work.Count(wkCompare), 4 * (kClasses + 1));
  // The classes the definition declares are paid for as they are made, four
  // to a model object.
  EXPECT_GE(work.CountOf(wkObject, TWorkStep::ClassDefinitions), kClasses / 4);
  // The one pass that drops them from the lookups visits every lookup.
  EXPECT_GE(work.CountOf(wkVisit, TWorkStep::Lookups), layout.Lookups().Count());
  EXPECT_GT(Saved(font).size(), 0u);
}

// Lookups that hold nothing go after the import one at a time, and each
// removal visits every lookup left for references to it: a file of
// thousands of empty lookups (eight bytes each) costs the square of them,
// and the meter sees every visit.
TEST_F(LayoutImportWork, EachEmptyLookupRemovedPaysForTheLookupsItVisits) {
  constexpr int kLookups = 200;
  TFontContainer font;
  TWorkMeter work(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"GPOS", LookupsTable("kern", std::vector<std::string>(kLookups, LookupOf(1, {})))}});
  EXPECT_EQ(font.GetFeatureSet().Lookups().Count(), 0);
  EXPECT_GE(work.CountOf(wkVisit, TWorkStep::Lookups), kLookups * (kLookups + 1) / 2);
}

// The clean-up of what nothing uses (before a set is split into its GSUB
// and GPOS halves, and on request) deletes the glyph classes no lookup uses
// the same way: here 16,384 mark glyph sets of one glyph each, which a GDEF
// of 64 KB declares (every record leads to one coverage table).
TEST_F(LayoutImportWork, ClassesNoLookupUsesAreCleanedUpInOnePass) {
  constexpr int kSets = 16384;
  std::string gdef = Bytes({U32(0x00010002), U16(0), U16(0), U16(0), U16(0), U16(14), U16(1), U16(kSets)});
  for (int i = 0; i < kSets; ++i) gdef += Bytes({U32(4 + 4 * kSets)});
  gdef += Bytes({U16(1), U16(1), U16(1)});
  TFontContainer font;
  ImportFontWith(font, {{"GDEF", gdef}});
  TOpenTypeFeatureSet& layout = font.GetFeatureSet();
  ASSERT_EQ(layout.FilterClasses().Count(), kSets);
  TWorkMeter work(TWorkMeter::Unbounded());
  layout.CleanUp();
  EXPECT_EQ(layout.FilterClasses().Count(), 0);
  EXPECT_EQ(layout.GlyphClasses().ItemCount(), 0);
  // Each list went through once; before, the filter classes once per class
  // deleted.
  EXPECT_LE(work.Units(), 4 * kSets);
}

// A GPOS of 8.8 KB: 64 script records lead to one Script table of 64
// language systems, which lead to one LangSys table listing 1,000 features,
// all "kern" with the one lookup: 4 million references to equal features
// (refused now by the memory they take; 100 features are read).
// Merging the duplicates replaced and deleted them one feature at a time,
// each time walking every language system's list: seconds. Now each
// language system's list is walked once; the languages list the first
// feature, which is the only one left.
TEST_F(LayoutImportWork, DuplicateFeaturesAreMergedInOnePassOverTheReferences) {
  {
    // The 4 million references take more memory than the file's size
    // allows.
    const std::string gpos = SharedRecordsGPOS(64, 64, Indices(1000, 0, 1), 1000, false, {0});
    EXPECT_EQ(gpos.size(), 8824u);
    TFontContainer font;
    EXPECT_THROW(ImportFontWith(font, {{"GPOS", gpos}}), EWorkBudgetSpent);
  }
  const std::string gpos = SharedRecordsGPOS(64, 64, Indices(100, 0, 1), 100, false, {0});
  TFontContainer font;
  TWorkMeter work(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"GPOS", gpos}});
  TOpenTypeFeatureSet& layout = font.GetFeatureSet();
  ASSERT_EQ(layout.Features().Count(), 1);
  EXPECT_EQ(layout.Scripts().Count(), 64);
  EXPECT_EQ(FeatureReferences(layout), 64 * 64);
  // The references read, each looked at a few times (the 4,096 language
  // systems and 1,000 features read are objects, not searches); before,
  // every feature compared with every earlier one and each merge searched
  // every language system.
  EXPECT_LE(work.Count(wkVisit) + work.Count(wkCompare), 4 * 64 * 64);
  EXPECT_GT(Saved(font).size(), 0u);
}

// aScripts script records leading to one Script table whose aLanguages
// language-system records all lead to one LangSys table of the one feature:
// aScripts x aLanguages language systems from 12 bytes a pair of records.
// The table is a GSUB: its one lookup, of type 1 in either table, reads
// there as a single substitution of glyph 1 by glyph 5 (the GPOS value
// format, 4, is the glyph delta; the value after it is left unread).
std::string SharedLanguagesGSUB(int aScripts, int aLanguages) {
  return SharedRecordsGPOS(aScripts, aLanguages, {0}, 1, false, {0});
}

// 800 scripts sharing one Script table of 800 language systems: a GSUB of
// 9.7 KB asks for 640,000 language systems, each an object with a list of
// its own, about 270 bytes (a second and 185 MB to make them all); 1,400 of
// each in 17 KB ask for two million. The budget counted the objects but
// not their memory, and refused only after 600,000 of them (0.6 s and
// 160 MB). Their memory is charged now: the memory the file's size allows
// ends the import after a fourteenth of that. A table of a few scripts
// sharing their languages is read whole.
TEST_F(LayoutImportWork, LanguageSystemsSharedByEveryScriptAreWorkOfTheImport) {
  struct TCase {
    int Scripts;
    int Languages;
    bool Refused;
  } const kCases[] = {{800, 800, true}, {1400, 1400, true}, {10, 400, false}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.Scripts) + " x " + std::to_string(c.Languages));
    TMemoryStream stream;
    WriteFontWith(stream, {{"GSUB", SharedLanguagesGSUB(c.Scripts, c.Languages)}}, 0);
    TFontContainer font;
    const testing_support::TBoundedRun run = testing_support::RunBounded(
        [&] { TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal); });
    testing_support::ExpectBoundedRun(run, c.Refused);
    if (c.Refused) {
      EXPECT_LT(run.Counts[wkObject], int64_t{c.Scripts} * c.Languages / 4);
    } else {
      const TOpenTypeFeatureSet& layout = font.GetFeatureSet();
      ASSERT_EQ(layout.Scripts().Count(), c.Scripts);
      EXPECT_EQ(FeatureReferences(layout), int64_t{c.Scripts} * c.Languages);
    }
  }
}

// A GPOS whose 64 x 64 language systems list the one feature 100 times and
// whose feature lists the one lookup 100 times: 41 million paths from
// language to lookup for 4,096 language systems, and the splitter went
// down each before saving. Repeated indices are read once (a shaper
// applies a lookup once per feature anyway), so the paths are the
// language systems.
TEST_F(LayoutImportWork, RepeatedIndicesAreReadOnceAndTheSplitterGoesDownEachPathOnce) {
  const std::string gpos = SharedRecordsGPOS(64, 64, std::vector<uint16_t>(100, 0), 1, false,
                                             std::vector<uint16_t>(100, 0));
  TFontContainer font;
  ImportFontWith(font, {{"GPOS", gpos}});
  TOpenTypeFeatureSet& layout = font.GetFeatureSet();
  ASSERT_EQ(layout.Features().Count(), 1);
  EXPECT_EQ(layout.Features().Items(0)->Lookups().Count(), 1);
  EXPECT_EQ(FeatureReferences(layout), 64 * 64);
  layout.PrepareBeforeSplit();
  TOpenTypeFeatureSplitter splitter(&layout);
  {
    const TWorkMeter work(TWorkMeter::Unbounded());
    splitter.Split();
    // A visit per path (and the classes and lists it passes).
    EXPECT_LE(work.Count(wkVisit), 2 * (64 * 64 + layout.Lookups().Count()));
  }
  EXPECT_EQ(FeatureReferences(splitter.GPOSSet()), 64 * 64);
  EXPECT_GT(Saved(font).size(), 0u);
}

// A GPOS of 44 KB whose language systems all differ: aScripts scripts
// with only a default language system, the i-th listing feature i, and
// one script of aLanguages language systems, the i-th listing feature i;
// the features, each a tag of its own, share one Feature table with the
// one lookup.
std::string DistinctLanguageSystemsGPOS(int aScripts, int aLanguages) {
  const int features = std::max(aScripts, aLanguages);
  std::string scriptList = Bytes({U16(aScripts + 1)});
  const int64_t bigScriptAt = 2 + 6 * (aScripts + 1) + 12 * aScripts;
  for (int i = 0; i < aScripts; ++i) scriptList += NumberedTag('s', i) + Bytes({U16(2 + 6 * (aScripts + 1) + 12 * i)});
  scriptList += "t000" + Bytes({U16(bigScriptAt)});
  for (int i = 0; i < aScripts; ++i) scriptList += Bytes({U16(4), U16(0), U16(0), U16(0xFFFF), U16(1), U16(i)});
  scriptList += Bytes({U16(0), U16(aLanguages)});
  for (int i = 0; i < aLanguages; ++i) scriptList += NumberedTag('L', i) + Bytes({U16(4 + 6 * aLanguages + 8 * i)});
  for (int i = 0; i < aLanguages; ++i) scriptList += Bytes({U16(0), U16(0xFFFF), U16(1), U16(i)});

  std::string featureList = Bytes({U16(features)});
  for (int i = 0; i < features; ++i) featureList += NumberedTag('f', i) + Bytes({U16(2 + 6 * features)});
  featureList += Bytes({U16(0), U16(1), U16(0)});
  const std::string lookupList = Bytes({U16(1), U16(4), /* lookup */ U16(1), U16(0), U16(1), U16(8),
                                        /* subtable */ U16(1), U16(8), U16(4), U16(-50),
                                        /* coverage */ U16(1), U16(1), U16(1)});
  return LayoutTable(scriptList, featureList, lookupList);
}

// 1,000 scripts and 1,000 language systems, each listing a feature of its
// own. Writing the ScriptList shares a LangSys table among the language
// systems that list the same, and a Script table among the scripts that
// have only the same default; each was compared with every table written
// before it: a million comparisons for a table of 44 KB. Each is looked up
// by its content now (its bytes, read once, are the key), and the tables
// written stay those of before: one LangSys table per feature, one Script
// table per script.
TEST_F(LayoutImportWork, ScriptListTablesAreSharedByLookingUpTheirContent) {
  constexpr int kCount = 1000;
  const std::string gpos = DistinctLanguageSystemsGPOS(kCount, kCount);
  TFontContainer font;
  ImportFontWith(font, {{"GPOS", gpos}});
  TOpenTypeFeatureSet& layout = font.GetFeatureSet();
  ASSERT_EQ(layout.Features().Count(), kCount);
  ASSERT_EQ(layout.Scripts().Count(), kCount + 1);
  TWorkMeter work(TWorkMeter::Unbounded());
  const std::string saved = Saved(font);
  // Each of the GSUB and GPOS halves reads the 8 bytes of each LangSys
  // table once, to look it up, and compares each table with one found; a
  // scan that read every earlier table's bytes again for each table read 16
  // million.
  const int64_t langSysBytes = work.CountOf(wkVisit, TWorkStep::ScriptListTables);
  EXPECT_GE(langSysBytes, 2 * kCount * 8) << "the GPOS half's LangSys tables are read";
  EXPECT_LE(langSysBytes, 2 * (2 * kCount + 1) * 8);
  EXPECT_LE(work.CountOf(wkCompare, TWorkStep::ScriptListTables), 2 * (2 * kCount + 1) * 2);
  // The saved GPOS read again: every language system still lists its own
  // feature.
  TFontContainer again;
  TMemoryStream stream;
  stream.WriteBuffer(saved);
  stream.SetPosition(0);
  TOpenTypeImporter(again).ImportFromStream(stream, TImportContext::Normal);
  TOpenTypeFeatureSet& reread = again.GetFeatureSet();
  EXPECT_EQ(reread.Features().Count(), kCount);
  EXPECT_EQ(reread.Scripts().Count(), kCount + 1);
  EXPECT_EQ(FeatureReferences(reread), 2 * kCount);
}

// A GPOS whose default script's default language system lists one "kern"
// feature of aLookups lookups, all records of one lookup that moves glyph 1.
std::string OneFeatureOfManyLookupsGPOS(int aLookups) {
  const std::string scriptList = DefaultScriptList();
  std::string featureList = Bytes({U16(1)}) + "kern" + Bytes({U16(8), U16(0), U16(aLookups)});
  for (int i = 0; i < aLookups; ++i) featureList += Bytes({U16(i)});
  std::string lookupList = Bytes({U16(aLookups)});
  for (int i = 0; i < aLookups; ++i) lookupList += Bytes({U16(2 + 2 * aLookups)});
  lookupList += Bytes({/* lookup */ U16(1), U16(0), U16(1), U16(8), /* subtable */ U16(1), U16(8), U16(4), U16(-50),
                       /* coverage */ U16(1), U16(1), U16(1)});
  return LayoutTable(scriptList, featureList, lookupList);
}

// One feature of 4,000 lookups. Shaping a segment asked, for each lookup,
// whether each feature turned on lists it (a search of the feature's
// lookups), and took each lookup a stage applied out of the pending ones
// with a search of its own: 16 million steps per segment, for a table of
// 16 KB. The features' lookups are gone through once per stage now, and
// the pending ones once, and only for the first segment: the next ones run
// the lookups it found.
TEST_F(LayoutImportWork, ShapingFindsTheFeatureOfEachLookupWithoutASearch) {
  constexpr int kLookups = 4000;
  TFontContainer font;
  ImportFontWith(font, {{"GPOS", OneFeatureOfManyLookupsGPOS(kLookups)}});
  ASSERT_EQ(font.GetFeatureSet().Lookups().Count(), kLookups);
  std::vector<int64_t> shaped;
  for (const bool layoutMode : {true, false}) {
    SCOPED_TRACE(layoutMode ? "the shaping stages" : "the listed features");
    TGlyphRun run(&font);
    TGlyphRun again(&font);
    for (TGlyphRun* each : {&run, &again}) {
      each->SetTraceEnabled(false);
      each->AddString("ABCD", nullptr);
      each->Prepare(0);
      ASSERT_EQ(each->Count(), 1);
    }
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(LayoutTagValue("kern"));
    const auto advances = [](const TGlyphRun& aRun) {
      int64_t sum = 0;
      for (int32_t i = 0; i < aRun.Items(0).Count(); ++i) sum += aRun.Items(0).Items(i).XAdvance();
      return sum;
    };
    const int64_t unshaped = advances(run);
    TWorkMeter work(TWorkMeter::Unbounded());
    font.GetFeatureSet().ApplyToRun(run.Items(0), tags, 0, layoutMode);
    // The plan goes through each lookup a few times, and each lookup then
    // through the segment's glyphs; before, kLookups x kLookups.
    const int64_t first = work.Units();
    EXPECT_LE(first, 16 * kLookups);
    // The feature's lookups are gathered for each of the two tables, and
    // each lookup of the table that runs asks for its feature once.
    EXPECT_GE(work.CountOf(wkVisit, TWorkStep::ShapingPlans), 3 * kLookups);
    // The lookups moved the glyph they cover, the same in both modes.
    EXPECT_NE(advances(run), unshaped);
    shaped.push_back(advances(run));
    // The next segment runs what the first one's shaping worked out: the
    // font was not edited meanwhile.
    TWorkMeter workAgain(TWorkMeter::Unbounded());
    font.GetFeatureSet().ApplyToRun(again.Items(0), tags, 0, layoutMode);
    EXPECT_LE(workAgain.Units(), first - 2 * kLookups);
    EXPECT_EQ(advances(again), advances(run));
  }
  ASSERT_EQ(shaped.size(), 2u);
  EXPECT_EQ(shaped[0], shaped[1]);
}

// The classes a view of aLayout holds: for each of its lookups in turn, the
// classes of aLayout that lookup uses and the view lacks, in aLayout's order.
std::vector<const TGlyphClass*> ViewClasses(TOpenTypeFeatureSet& aLayout, const TOpenTypeFeatureSet& aView) {
  std::vector<const TGlyphClass*> classes;
  TGlyphClassList& source = aLayout.GlyphClasses();
  for (TAbstractFeatureSetLookup* lookup : aView.Lookups()) {
    source.ClearReferences();
    lookup->ReferenceClasses(true);
    for (int32_t i = 0; i < source.ItemCount(); ++i)
      if (source.GetItem(i)->ReferenceCount() > 0 &&
          std::find(classes.begin(), classes.end(), source.GetItem(i)) == classes.end())
        classes.push_back(source.GetItem(i));
  }
  return classes;
}

std::vector<const TGlyphClass*> HeldClasses(const TOpenTypeFeatureSet& aView) {
  std::vector<const TGlyphClass*> classes;
  for (int32_t i = 0; i < aView.GlyphClasses().ItemCount(); ++i) classes.push_back(aView.GlyphClasses().GetItem(i));
  return classes;
}

// One feature of 3,000 lookups. Each lookup a view gained made the
// splitter reference the classes of all the view's lookups again and go
// through every class of the model: lookups times lookups. Only the classes
// of the lookups gained are looked at now; the views hold the same classes,
// and the model's classes are left counting the GSUB view's uses.
TEST_F(LayoutImportWork, TheSplitterCollectsTheClassesOfEachLookupOnce) {
  constexpr int kLookups = 3000;
  TFontContainer font;
  ImportFontWith(font, {{"GPOS", OneFeatureOfManyLookupsGPOS(kLookups)}});
  TOpenTypeFeatureSet& layout = font.GetFeatureSet();
  ASSERT_EQ(layout.Lookups().Count(), kLookups);
  layout.PrepareBeforeSplit();
  TOpenTypeFeatureSplitter splitter(&layout);
  TGlyphClassList& source = layout.GlyphClasses();
  {
    const TWorkMeter work(TWorkMeter::Unbounded());
    splitter.Split();
    // Before, about kLookups x kLookups / 2.
    EXPECT_LE(work.Count(wkVisit) + work.Count(wkIndexEntry), 8 * kLookups + 4 * source.ItemCount());
  }
  EXPECT_EQ(splitter.GPOSSet().Lookups().Count(), kLookups);
  std::vector<int32_t> left;
  for (int32_t i = 0; i < source.ItemCount(); ++i) left.push_back(source.GetItem(i)->ReferenceCount());
  source.ClearReferences();
  splitter.GSUBSet().Lookups().ReferenceClasses(true);
  for (int32_t i = 0; i < source.ItemCount(); ++i)
    EXPECT_EQ(left[static_cast<size_t>(i)], source.GetItem(i)->ReferenceCount()) << i;
  for (TVirtualOpenTypeFeatureSet* view : {&splitter.GPOSSet(), &splitter.GSUBSet()})
    EXPECT_EQ(HeldClasses(*view), ViewClasses(layout, *view));
  EXPECT_FALSE(HeldClasses(splitter.GPOSSet()).empty());
}

// An fvar of one axis, wght from 100 to 900 around 400.
std::string OneAxisFvar() {
  return Bytes({U32(0x00010000), U16(16), U16(2), U16(1), U16(20), U16(0), U16(8)}) + "wght" +
         Bytes({U32(100 << 16), U32(400 << 16), U32(900 << 16), U16(0), U16(256)});
}

// A GDEF 1.3 whose item variation store holds aRegions tents on the one
// axis, each a step of aStep F2Dot14 units wide: region r starts at r
// steps, peaks at r + 1 and ends at r + 2. The store's one subtable lists
// them all; its one row holds RegionDelta(r) for region r.
int RegionDelta(int aRegion) { return 1 + aRegion % 50; }

std::string TentRegionsGDEF(int aRegions, int aStep) {
  std::string store = Bytes({U16(1), U32(12), U16(1), U32(12 + 4 + 6 * aRegions), U16(1), U16(aRegions)});
  for (int r = 0; r < aRegions; ++r) store += Bytes({U16(r * aStep), U16((r + 1) * aStep), U16((r + 2) * aStep)});
  store += Bytes({U16(1), U16(0), U16(aRegions)});
  for (int r = 0; r < aRegions; ++r) store += Bytes({U16(r)});
  for (int r = 0; r < aRegions; ++r) store += Bytes({U8(RegionDelta(r))});
  return Bytes({U16(1), U16(3), U16(0), U16(0), U16(0), U16(0), U16(0), U32(18)}) + store;
}

// A GPOS whose "kern" feature has one class-pair lookup: glyph 1 against
// aClasses second classes, of which only class 1 (glyph 2) has a glyph.
// Each of the aClasses value records moves the advance by -(10 + class)
// and names the same variable device table (0/0 of the store), or with
// aDeviceEach a device table of its own (row 0 of store subtable c).
std::string SharedDeviceKerningGPOS(int aClasses, bool aDeviceEach = false) {
  const int64_t devices = 16 + 4 * int64_t{aClasses};
  const int64_t tail = devices + 6 * (aDeviceEach ? int64_t{aClasses} : 1);
  std::string pairs = Bytes({U16(2), U16(tail), U16(0x0044), U16(0), U16(tail + 6), U16(tail + 10), U16(1),
                             U16(aClasses)});
  for (int c = 0; c < aClasses; ++c) pairs += Bytes({U16(-(10 + c)), U16(devices + (aDeviceEach ? 6 * c : 0))});
  for (int c = 0; c < (aDeviceEach ? aClasses : 1); ++c) pairs += Bytes({U16(c), U16(0), U16(0x8000)});
  pairs += Bytes({/* coverage */ U16(1), U16(1), U16(1), /* first classes */ U16(2), U16(0),
                  /* second classes */ U16(2), U16(1), U16(2), U16(2), U16(1)});
  EXPECT_LE(tail, 0xFFFF) << "offsets of 16 bits";
  const std::string scriptList = DefaultScriptList();
  const std::string featureList = Bytes({U16(1)}) + "kern" + Bytes({U16(8), U16(0), U16(1), U16(0)});
  const std::string lookupList = Bytes({U16(1), U16(4), /* lookup */ U16(2), U16(0), U16(1), U16(8)}) + pairs;
  return LayoutTable(scriptList, featureList, lookupList);
}


// A GDEF 1.0 whose mark attachment class definition is one range of glyph 1
// with class value aClasses: as many classes, all but the last empty.
std::string ManyMarkAttachmentClassesGDEF(int aClasses) {
  return Bytes({U32(0x00010000), U16(0), U16(0), U16(0), U16(12), /* class definition */ U16(2), U16(1), U16(1),
                U16(1), U16(aClasses)});
}

// A GPOS whose "kern" feature has one class-pair lookup: glyph 1 against
// aClasses second classes of aGlyphsPerClass glyphs each, glyphs aFirstGlyph
// on.
std::string SingleGlyphClassesKerningGPOS(int aClasses, int aFirstGlyph, int aGlyphsPerClass = 1) {
  const int64_t coverage = 16 + 2 * (int64_t{aClasses} + 1);
  std::string pairs = Bytes({U16(2), U16(coverage), U16(0x0004), U16(0), U16(coverage + 6), U16(coverage + 10),
                             U16(1), U16(aClasses + 1)});
  for (int c = 0; c <= aClasses; ++c) pairs += Bytes({U16(-(10 + c))});
  pairs += Bytes({/* coverage */ U16(1), U16(1), U16(1), /* first classes */ U16(2), U16(0),
                  /* second classes */ U16(1), U16(aFirstGlyph), U16(aClasses * aGlyphsPerClass)});
  for (int c = 1; c <= aClasses; ++c)
    for (int g = 0; g < aGlyphsPerClass; ++g) pairs += Bytes({U16(c)});
  const std::string scriptList = DefaultScriptList();
  const std::string featureList = Bytes({U16(1)}) + "kern" + Bytes({U16(8), U16(0), U16(1), U16(0)});
  const std::string lookupList = Bytes({U16(1), U16(4), /* lookup */ U16(2), U16(0), U16(1), U16(8)}) + pairs;
  return LayoutTable(scriptList, featureList, lookupList);
}

// A GDEF of 22 bytes makes thousands of mark attachment classes, then each
// class the kerning names asks for its name among them. Every name given
// changed the font's class names and made the whole name index again for
// the next: names x classes (65,535 classes and 100 names took 4.7 s). The
// index takes each name in as it is given now; the names are those of
// before.
TEST_F(LayoutImportWork, ClassesNamedAfterManyOthersKeepTheNameIndex) {
  constexpr int kClasses = 4000;
  constexpr int kNamed = 100;
  // The test font's last glyph, then the extra ones.
  constexpr int kFirstExtra = 5;
  TFontContainer font;
  TWorkMeter counting(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"GDEF", ManyMarkAttachmentClassesGDEF(kClasses)},
                        {"GPOS", SingleGlyphClassesKerningGPOS(kNamed, kFirstExtra)}},
                 kNamed);
  // Before, the index was made once per name: kNamed x kClasses entries.
  EXPECT_LE(counting.Count(wkIndexEntry), 4 * kClasses);
  // Each kerning class is looked for among the classes listed before it,
  // the attachment classes among them: a visit and a comparison each.
  EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::GlyphClasses), int64_t{kNamed} * kClasses);
  EXPECT_GE(counting.CountOf(wkCompare, TWorkStep::GlyphClassComparisons), int64_t{kNamed} * kClasses);
  {
    // The save names the classes it makes among those of the font, whose
    // name index takes in every class.
    TWorkMeter saving(TWorkMeter::Unbounded());
    Saved(font);
    EXPECT_GE(saving.CountOf(wkIndexEntry, TWorkStep::GlyphClassNames), font.GetFeatureSet().GlyphClasses().ItemCount());
  }
  const TGlyphClassList& classes = font.GetFeatureSet().GlyphClasses();
  // The glyphs have no names yet while the layout is read: the first class
  // takes the prefix and "_", the others the numbers from 1.
  for (int c = 0; c < kNamed; c += 9) {
    const std::string name = c == 0 ? "KernClass_" : "KernClass" + std::to_string(c);
    const TGlyphClass* named = classes.GetClassByName(name);
    ASSERT_NE(named, nullptr) << name;
    ASSERT_EQ(named->Glyphs().Count(), 1);
    EXPECT_EQ(named->Glyphs().Items(0), font.Glyph(kFirstExtra + c));
  }
}

// 100 kerning value records of 4 bytes each name one device table whose
// store subtable lists 200 regions. Each record looked for the places of
// the regions' tuples among those already found, for a master at each
// place among the font's masters and for a layer of that master among the
// record's: records x regions x regions. The places are looked up by their
// F2Dot14 steps now; the masters, their order and the values are those of
// before.
TEST_F(LayoutImportWork, SharedVariableDevicesFindTheirMastersWithoutSearching) {
  constexpr int kRegions = 200;
  constexpr int kStep = 80;
  constexpr int kClasses = 100;
  TFontContainer font;
  TWorkMeter counting(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"fvar", OneAxisFvar()},
                        {"GDEF", TentRegionsGDEF(kRegions, kStep)},
                        {"GPOS", SharedDeviceKerningGPOS(kClasses)}});
  const int64_t work = counting.Count(wkVisit);
  // A master at each place, in the order of the regions: the default, then
  // one to kRegions + 1 steps.
  TFontMasters& masters = font.FontMasters();
  ASSERT_EQ(masters.Count(), kRegions + 2);
  for (int m = 0; m < masters.Count(); ++m)
    EXPECT_EQ(masters.Items(m).Tuple().Items(), std::vector<double>{m * kStep / 16384.0}) << m;
  TOpenTypeFeatureSet& layout = font.GetFeatureSet();
  ASSERT_EQ(layout.Lookups().Count(), 1);
  ASSERT_EQ(layout.Lookups().Items(0)->SubTables().Count(), 1);
  const auto& sub = static_cast<const TGPOSPairLookupSub&>(*layout.Lookups().Items(0)->SubTables().Items(0));
  ASSERT_EQ(sub.Items().Count(), 1);
  // The rule's value at each master: the class's -11 plus the delta of the
  // region that peaks there (none peaks at the last place).
  const TGPOSValueLayers& values = sub.Items().Items(0).LayersFirst();
  ASSERT_EQ(values.Count(), kRegions + 2);
  for (int m = 0; m < values.Count(); ++m) {
    EXPECT_EQ(values.Items(m).Master(), &masters.Items(m)) << m;
    const int delta = m >= 1 && m <= kRegions ? RegionDelta(m - 1) : 0;
    EXPECT_EQ(values.Items(m).Value().XAdvance(), -11 + delta) << m;
  }
  // A few steps per record for each region and each master, and the shared
  // row's delta, a sum over its regions, worked out once per master; before,
  // kClasses x kRegions x kRegions x 3 steps to find the masters, and the
  // delta worked out once per record and master (kClasses x (kRegions + 2)
  // sums of kRegions).
  EXPECT_LE(work, 8 * int64_t{kClasses} * (kRegions + masters.Count()));
}

// Each in turn, a feature or lookup that nothing uses, and a language system
// or feature with a temporary tag, was deleted by searching its list for it
// or walking every language system's list: the square of what a table of a
// few dozen kilobytes declares. One pass over each list now, the others
// keeping their order.
TEST_F(LayoutImportWork, UnreferencedObjectsAndTemporaryTagsAreDeletedInOnePass) {
  constexpr int kCount = 4000;
  const auto kept = [](int i) { return i % 2 == 1; };
  const auto everyFourth = [](const std::vector<std::string>& aTags) {
    std::vector<std::string> left;
    for (size_t i = 0; i < aTags.size(); i += 4) left.push_back(aTags[i]);
    return left;
  };
  const auto odd = [](const std::vector<std::string>& aTags) {
    std::vector<std::string> left;
    for (size_t i = 1; i < aTags.size(); i += 2) left.push_back(aTags[i]);
    return left;
  };
  const std::vector<std::string> ownTags = Tags(kCount, [](int i) { return LetteredTag('u', i); });
  const std::vector<std::string> oneLanguage = {"LANG"};
  // Every other tag temporary ("z" and three digits), the others letters.
  const std::vector<std::string> halfTemporary =
      Tags(kCount, [&kept](int i) { return kept(i) ? LetteredTag('u', i) : NumberedTag('z', i / 2); });
  struct TCase {
    const char* Name;
    std::vector<std::string> LanguageTags;
    std::vector<uint16_t> FeatureIndices;
    std::vector<std::string> FeatureTags;
    std::vector<uint16_t> LookupIndices;
    int Lookups;
    // The clean-up of what nothing uses after the import; else the
    // import's own clean-up only, which drops the temporary tags.
    bool CleanUp;
    std::vector<std::string> LanguagesLeft;
    std::vector<std::string> FeaturesLeft;
    // The features a variation record substitutes.
    std::vector<uint16_t> Substituted = {};
  };
  const TCase cases[] = {
      {"features and lookups no language system leads to", oneLanguage, Indices(kCount / 4, 0, 4), ownTags,
       Indices(4, 0, kCount / 4), kCount, true, oneLanguage, everyFourth(ownTags)},
      {"language systems with temporary tags", halfTemporary, {0}, {"kern"}, {0}, 1, false, odd(halfTemporary),
       {"kern"}},
      {"features with temporary tags", oneLanguage, Indices(kCount, 0, 1), halfTemporary, {0}, 1, false, oneLanguage,
       odd(halfTemporary)},
      {"features with temporary tags that variations substitute", oneLanguage, Indices(kCount, 0, 1), halfTemporary,
       {0}, 1, false, oneLanguage, odd(halfTemporary), Indices(kCount / 2, 0, 2)},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string gpos = TaggedRecordsGPOS({"latn"}, test.LanguageTags, test.FeatureIndices, test.FeatureTags,
                                               test.LookupIndices, test.Lookups, test.Substituted);
    TFontContainer font;
    TWorkMeter work(TWorkMeter::Unbounded());
    ImportFontWith(font, {{"GPOS", gpos}});
    TOpenTypeFeatureSet& layout = font.GetFeatureSet();
    if (test.CleanUp) {
      ASSERT_EQ(layout.Features().Count(), kCount);
      ASSERT_EQ(layout.Lookups().Count(), kCount);
      layout.CleanUp();
    }
    // Each list went through a few times; before, once per object deleted.
    EXPECT_LE(work.Count(wkVisit) + work.Count(wkCompare), 4 * kCount);
    ASSERT_EQ(layout.Scripts().Count(), 1);
    const TOpenTypeFeatureLanguageList& languages = layout.Scripts().Items(0)->Languages();
    std::vector<std::string> languageTags;
    for (const TOpenTypeFeatureLanguage* language : languages)
      languageTags.push_back(LayoutTagBytes(language->Tag().Signature));
    EXPECT_EQ(languageTags, test.LanguagesLeft);
    std::vector<std::string> featureTags;
    for (const TOpenTypeFeature* feature : layout.Features())
      featureTags.push_back(LayoutTagBytes(feature->Tag().Signature));
    EXPECT_EQ(featureTags, test.FeaturesLeft);
    // A substitution of a feature that went goes with it.
    for (const TOpenTypeFeatureVariation* record : layout.Variations())
      EXPECT_EQ(record->Substitutions().Count(), 0);
    EXPECT_EQ(layout.Variations().Count(), test.Substituted.empty() ? 0 : 1);
    // Every language system lists the features left, in their order, and
    // each feature the lookups left, in theirs.
    const std::vector<const TOpenTypeFeature*> features(layout.Features().begin(), layout.Features().end());
    for (const TOpenTypeFeatureLanguage* language : languages)
      EXPECT_EQ(std::vector<const TOpenTypeFeature*>(language->Features().begin(), language->Features().end()),
                features);
    const std::vector<const TAbstractFeatureSetLookup*> lookups(layout.Lookups().begin(), layout.Lookups().end());
    EXPECT_EQ(lookups.size(), test.LookupIndices.size());
    for (const TOpenTypeFeature* feature : layout.Features())
      EXPECT_EQ(std::vector<const TAbstractFeatureSetLookup*>(feature->Lookups().begin(), feature->Lookups().end()),
                lookups);
  }
}

// The mark filtering set values of the lookups of a saved font's GPOS, in
// the order of its LookupList; -1 for a lookup without one.
std::vector<int> MarkFilteringSets(const std::string& aFont) {
  const size_t tables = table_testing::ValueAt(aFont, 4, 2);
  size_t gpos = 0;
  for (size_t i = 0; i < tables; ++i)
    if (aFont.substr(12 + 16 * i, 4) == "GPOS") gpos = table_testing::ValueAt(aFont, 12 + 16 * i + 8, 4);
  std::vector<int> sets;
  if (gpos == 0) return sets;
  const size_t lookupList = gpos + table_testing::ValueAt(aFont, gpos + 8, 2);
  const size_t count = table_testing::ValueAt(aFont, lookupList, 2);
  for (size_t i = 0; i < count; ++i) {
    const size_t lookup = lookupList + table_testing::ValueAt(aFont, lookupList + 2 + 2 * i, 2);
    const uint32_t flags = table_testing::ValueAt(aFont, lookup + 2, 2);
    const size_t subtables = table_testing::ValueAt(aFont, lookup + 4, 2);
    sets.push_back((flags & 0x10) != 0 ? static_cast<int>(table_testing::ValueAt(aFont, lookup + 6 + 2 * subtables, 2))
                                       : -1);
  }
  return sets;
}

// A font of 70 glyphs whose GDEF has kDistinct mark glyph sets, each a
// range of glyphs of its own, and then kRepeated sets of the same ranges as
// the first kRepeated; its GPOS's one feature lists one lookup per set, the
// i-th filtered by set i, all sharing one subtable that moves glyph 1. The
// saved font's sets are those the lookups use, each once: each lookup's set
// was found among them by comparing its class with every one before it.
TEST_F(LayoutImportWork, TheFilterClassOfEachLookupIsFoundByItsGlyphs) {
  constexpr int kGlyphs = 70;
  constexpr int kDistinct = 2000;
  constexpr int kRepeated = 1000;
  constexpr int kSets = kDistinct + kRepeated;
  std::vector<std::pair<int, int>> ranges;
  for (int first = 1; first < kGlyphs && static_cast<int>(ranges.size()) < kDistinct; ++first)
    for (int last = first; last < kGlyphs && static_cast<int>(ranges.size()) < kDistinct; ++last)
      ranges.emplace_back(first, last);
  ASSERT_EQ(static_cast<int>(ranges.size()), kDistinct);
  std::string gdef = Bytes({U32(0x00010002), U16(0), U16(0), U16(0), U16(0), U16(14), U16(1), U16(kSets)});
  for (int i = 0; i < kSets; ++i) gdef += Bytes({U32(4 + 4 * kSets + 10 * (i % kDistinct))});
  for (const auto& [first, last] : ranges) gdef += Bytes({U16(2), U16(1), U16(first), U16(last), U16(0)});

  const std::string scriptList = DefaultScriptList();
  std::string featureList = Bytes({U16(1)}) + "kern" + Bytes({U16(8), U16(0), U16(kSets)});
  for (int i = 0; i < kSets; ++i) featureList += Bytes({U16(i)});
  const int64_t lookupTables = 2 + 2 * int64_t{kSets};
  const int64_t subtableAt = lookupTables + 10 * int64_t{kSets};
  std::string lookupList = Bytes({U16(kSets)});
  for (int i = 0; i < kSets; ++i) lookupList += Bytes({U16(lookupTables + 10 * i)});
  for (int i = 0; i < kSets; ++i)
    lookupList += Bytes({U16(1), U16(0x10), U16(1), U16(subtableAt - lookupTables - 10 * i), U16(i)});
  lookupList += Bytes({/* subtable */ U16(1), U16(8), U16(4), U16(-50), /* coverage */ U16(1), U16(1), U16(1)});
  EXPECT_LE(subtableAt, 0xFFFF) << "offsets of 16 bits";
  const std::string gpos = LayoutTable(scriptList, featureList, lookupList);

  TFontContainer font;
  ImportFontWith(font, {{"GDEF", gdef}, {"GPOS", gpos}}, kGlyphs - 6);
  ASSERT_EQ(font.GlyphCount(), kGlyphs);
  ASSERT_EQ(font.GetFeatureSet().Lookups().Count(), kSets);
  TWorkMeter work(TWorkMeter::Unbounded());
  const std::string saved = Saved(font);
  // A class or two compared per lookup; before, every set before its own.
  EXPECT_LE(work.Count(wkCompare), 2 * kSets);
  // A lookup of a repeated range is filtered by the first set of it.
  std::vector<int> expected;
  for (int i = 0; i < kSets; ++i) expected.push_back(i % kDistinct);
  EXPECT_EQ(MarkFilteringSets(saved), expected);
}

// aClasses anchor classes: mark classes of one subtable whose base anchors
// all differ, or one mark class of a subtable read again by each of
// aClasses subtable records.
std::string ManyAnchorClassesGPOS(int aClasses, bool aDistinct) {
  return aDistinct ? MarkToBaseGPOS(1, aClasses, true) : MarkToBaseGPOS(aClasses, 1, false);
}

// 2,000 anchor classes from a GPOS of 16 KB: 2,000 subtable records of one
// lookup leading to one mark-to-base subtable (each reading makes a class,
// all alike), or one subtable of 2,000 mark classes whose base anchors all
// differ. Each class was compared with every earlier one, each comparison
// walking every glyph's sets, and each merge walked every glyph and lookup:
// half a minute for the distinct ones. Only classes sharing anchors are
// compared now, and the merges are made at once: the alike classes become
// the last one, which the lookup's subtables all use; the distinct ones
// stay.
TEST_F(LayoutImportWork, AnchorClassesAreComparedOnlyWithThoseSharingAnAnchor) {
  constexpr int kClasses = 2000;
  for (const bool distinct : {false, true}) {
    SCOPED_TRACE(distinct ? "distinct classes" : "classes alike");
    TFontContainer font;
    TWorkMeter work(TWorkMeter::Unbounded());
    ImportFontWith(font, {{"GPOS", ManyAnchorClassesGPOS(kClasses, distinct)}});
    // Before, kClasses x kClasses / 2 comparisons for the distinct ones.
    EXPECT_LE(work.Count(wkCompare), 8 * kClasses);
    TOpenTypeFeatureSet& layout = font.GetFeatureSet();
    ASSERT_EQ(layout.AnchorClasses().Count(), distinct ? kClasses : 1);
    ASSERT_EQ(layout.Lookups().Count(), 1);
    const TAbstractFeatureSetLookup& lookup = *layout.Lookups().Items(0);
    ASSERT_EQ(lookup.SubTables().Count(), distinct ? 1 : kClasses);
    TGlyphContainer* base = font.Glyph(2);
    for (int32_t k = 0; k < layout.AnchorClasses().Count(); ++k) {
      TAnchorClass* anchorClass = layout.AnchorClasses().Items(k);
      const TOTGPOSAnchorList* anchors = layout.Anchors().FindBaseAnchors(base, anchorClass, nullptr);
      ASSERT_NE(anchors, nullptr) << k;
      EXPECT_EQ(anchors->Items(0).XCoord(), distinct ? k : 0) << k;
    }
    // The subtables all use the class left of the alike ones.
    TAnchorClassReferenceList used;
    for (int32_t i = 0; i < lookup.SubTables().Count(); ++i)
      static_cast<TGPOSMarkToXXXLookupSub*>(lookup.SubTables().Items(i))->Pairs().CollectAnchorClasses(used);
    if (!distinct) {
      ASSERT_GT(used.Count(), 0);
      for (int32_t i = 0; i < used.Count(); ++i) EXPECT_EQ(used.Items(i), layout.AnchorClasses().Items(0));
    }
    EXPECT_GT(Saved(font).size(), 0u);
  }
}

// A GPOS whose "mark" feature lists one mark-to-base lookup of aSubtables
// subtable records, all leading to one subtable of aClasses mark classes:
// its mark coverage lists glyph 1 aClasses times, mark record k of class k
// at (k, 500), and its one base, glyph 2, has every class at (0, 700).
// Every reading makes aClasses classes, which all share the base's anchor
// and differ in the mark's but for the classes of the same number.
std::string MarkListedPerClassGPOS(int aSubtables, int aClasses) {
  const std::string scriptList = DefaultScriptList();
  const std::string featureList = Bytes({U16(1)}) + "mark" + Bytes({U16(8), U16(0), U16(1), U16(0)});
  std::string markCoverage = Bytes({U16(1), U16(aClasses)});
  for (int k = 0; k < aClasses; ++k) markCoverage += Bytes({U16(1)});
  const std::string baseCoverage = Bytes({U16(1), U16(1), U16(2)});
  std::string markArray = Bytes({U16(aClasses)});
  for (int k = 0; k < aClasses; ++k) markArray += Bytes({U16(k), U16(2 + 4 * aClasses + 6 * k)});
  for (int k = 0; k < aClasses; ++k) markArray += Bytes({U16(1), U16(k), U16(500)});
  std::string baseArray = Bytes({U16(1)});
  for (int k = 0; k < aClasses; ++k) baseArray += Bytes({U16(2 + 2 * aClasses)});
  baseArray += Bytes({U16(1), U16(0), U16(700)});
  const int64_t markCoverageAt = 12;
  const int64_t baseCoverageAt = markCoverageAt + static_cast<int64_t>(markCoverage.size());
  const int64_t markArrayAt = baseCoverageAt + static_cast<int64_t>(baseCoverage.size());
  const int64_t baseArrayAt = markArrayAt + static_cast<int64_t>(markArray.size());
  const std::string subtable = Bytes({U16(1), U16(markCoverageAt), U16(baseCoverageAt), U16(aClasses),
                                      U16(markArrayAt), U16(baseArrayAt)}) +
                               markCoverage + baseCoverage + markArray + baseArray;
  std::string lookupList = Bytes({U16(1), U16(4), U16(4), U16(0), U16(aSubtables)});
  for (int i = 0; i < aSubtables; ++i) lookupList += Bytes({U16(6 + 2 * aSubtables)});
  return LayoutTable(scriptList, featureList, lookupList + subtable);
}

// A GPOS whose mark-to-base subtable has aMarks marks (glyphs from 1), each
// in a mark class of its own, at one anchor, and one base (the glyph after
// them) with one anchor for every class.
std::string MarkClassPerMarkGPOS(int aMarks) {
  const int64_t marks = aMarks;
  const int64_t markArray = 22 + 2 * marks;
  const int64_t baseArray = markArray + 8 + 4 * marks;
  std::string subtable = Bytes({U16(1), U16(12), U16(16 + 2 * marks), U16(marks), U16(markArray), U16(baseArray)}) +
                         GlyphsCoverage(1, aMarks) + GlyphsCoverage(aMarks + 1, 1) + Bytes({U16(marks)});
  for (int i = 0; i < aMarks; ++i) subtable += Bytes({U16(i), U16(2 + 4 * marks)});
  subtable += Bytes({/* anchor */ U16(1), U16(0), U16(0), /* base array */ U16(1)});
  for (int i = 0; i < aMarks; ++i) subtable += Bytes({U16(2 + 2 * marks)});
  subtable += Bytes({/* anchor */ U16(1), U16(0), U16(700)});
  return LookupsTable("mark", {LookupOf(4, {subtable})});
}

// Each mark of its own class is read into the single-glyph class of its
// glyph, looked for among the classes of the marks read before it: a visit
// each.
TEST_F(LayoutImportWork, AMarkClassOfOneGlyphIsLookedForAmongTheClassesBeforeIt) {
  constexpr int kMarks = 64;
  TFontContainer font;
  TWorkMeter counting(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"GPOS", MarkClassPerMarkGPOS(kMarks)}}, kMarks);
  ASSERT_EQ(font.GetFeatureSet().GlyphClasses().ItemCount(), kMarks + 1);
  EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::GlyphClasses), kMarks * (kMarks - 1) / 2);
}

// 100 classes read 200 times: each of the 20,000 classes shares the base's
// anchor with every other, so each is tried against all the earlier ones,
// and tried again after every merge. Each try walked both classes' sets to
// their default layers and anchors, and was charged one comparison: with
// a kept table of 128 KB of zeros to grow the budget, the import took 6.5
// s to spend it. The sets' default anchors are found once now, and every
// set searched for in the other class is charged as three comparisons,
// which is what a try costs. Five readings are merged to one class of each
// number; two hundred spend the budget on the comparisons.
TEST_F(LayoutImportWork, AnAnchorClassTriedAgainstManyPaysForEverySetItSearches) {
  constexpr int kClasses = 100;
  {
    TFontContainer font;
    TWorkMeter counting(TWorkMeter::Unbounded());
    ImportFontWith(font, {{"GPOS", MarkListedPerClassGPOS(5, kClasses)}});
    EXPECT_EQ(font.GetFeatureSet().AnchorClasses().Count(), kClasses);
    EXPECT_EQ(counting.CountOf(wkCompare, TWorkStep::AnchorClassComparisons), 3 * 149300);
    // The layers and anchors of each of the 1,000 sets, once.
    EXPECT_EQ(counting.CountOf(wkVisit, TWorkStep::AnchorClassComparisons), 2 * 1000);
  }
  const testing_support::TBoundedRun run = testing_support::RunBounded([&] {
    TFontContainer font;
    ImportFontWith(font, {{"GPOS", MarkListedPerClassGPOS(200, kClasses)}, {"zero", std::string(128 * 1024, '\0')}});
  });
  testing_support::ExpectBoundedRun(run, true);
  EXPECT_NE(run.Error.find("(anchor class comparisons)"), std::string::npos) << run.Error;
}

// Each mark class a subtable reads gets the next free "Anchor_<n>": 2,000
// of them, each name once compared with every class made before it, took
// two million comparisons. The names are the same, in the same order.
TEST_F(LayoutImportWork, NewAnchorClassNamesAreFoundWithoutSearchingTheClasses) {
  constexpr int kClasses = 2000;
  for (const bool distinct : {false, true}) {
    SCOPED_TRACE(distinct ? "one subtable" : "a subtable each");
    TFontContainer font;
    TWorkMeter counting(TWorkMeter::Unbounded());
    ImportFontWith(font, {{"GPOS", ManyAnchorClassesGPOS(kClasses, distinct)}});
    // (Besides the merging's look at each set's anchors, once.)
    EXPECT_LE(counting.Count(wkVisit) - counting.CountOf(wkVisit, TWorkStep::AnchorClassComparisons) +
                  counting.Count(wkIndexEntry),
              12 * kClasses);
    const TAnchorClassList& classes = font.GetFeatureSet().AnchorClasses();
    for (int32_t k = 0; k < classes.Count(); ++k)
      EXPECT_EQ(classes.Items(k)->Name(), "Anchor_" + std::to_string(distinct ? k + 1 : kClasses)) << k;
  }
}


// A GDEF 1.3 store of aRegions tents (as TentRegionsGDEF) with a subtable
// per region: subtable r lists region r alone and its one row holds a delta
// of 5.
std::string RegionPerSubtableGDEF(int aRegions, int aStep) {
  const uint32_t regionsAt = 8 + 4 * static_cast<uint32_t>(aRegions);
  std::string regions = Bytes({U16(1), U16(aRegions)});
  for (int r = 0; r < aRegions; ++r) regions += Bytes({U16(r * aStep), U16((r + 1) * aStep), U16((r + 2) * aStep)});
  std::string store = Bytes({U16(1), U32(regionsAt), U16(aRegions)});
  uint32_t subtableAt = regionsAt + static_cast<uint32_t>(regions.size());
  for (int r = 0; r < aRegions; ++r, subtableAt += 9) store += Bytes({U32(subtableAt)});
  store += regions;
  for (int r = 0; r < aRegions; ++r) store += Bytes({U16(1), U16(0), U16(1), U16(r), U8(5)});
  return Bytes({U16(1), U16(3), U16(0), U16(0), U16(0), U16(0), U16(0), U32(18)}) + store;
}

// Each of 300 value records names a device row over a region of its own, so
// each brings new masters. Each record's masters were one batch, after
// which the metric interpolation was dropped and prepared again over every
// master for the next record, and the masters were indexed again for each
// record: records x masters (2,000 records took 27 s). One interpolation
// and one index serve the whole table now; the masters are the same, with
// the default master's metric values.
TEST_F(LayoutImportWork, DevicesOfNewRegionsShareOneInterpolationAndOneIndexOfTheMasters) {
  constexpr int kRegions = 300;
  constexpr int kStep = 8;
  TFontContainer font;
  TWorkMeter counting(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"fvar", OneAxisFvar()},
                        {"GDEF", RegionPerSubtableGDEF(kRegions, kStep)},
                        {"GPOS", SharedDeviceKerningGPOS(kRegions, true)}});
  // Before, two prepares per record over every master, and 3 x records x
  // masters / 2 steps.
  EXPECT_LE(counting.Count(wkInterpolation), 8 * kRegions);
  EXPECT_LE(counting.Count(wkVisit), 40 * kRegions);
  // The default, then the start, peak and end of each region in turn.
  TFontMasters& masters = font.FontMasters();
  ASSERT_EQ(masters.Count(), kRegions + 2);
  const TFontMaster* defaultMaster = masters.DefaultMaster();
  ASSERT_NE(defaultMaster, nullptr);
  for (int m = 0; m < masters.Count(); ++m) {
    EXPECT_EQ(masters.Items(m).Tuple().Items(), std::vector<double>{m * kStep / 16384.0}) << m;
    for (int32_t v = 0; v < cVariationMetricCount; ++v) {
      const auto index = static_cast<TVariationMetricIndex>(v);
      EXPECT_EQ(masters.Items(m).Metrics().ValueAt(index), defaultMaster->Metrics().ValueAt(index)) << m << " " << v;
    }
  }
  EXPECT_FALSE(masters.HasVariableMetrics());
  // Class c's record: -(10 + c), and 5 more at the peak of region c.
  const auto& sub = static_cast<const TGPOSPairLookupSub&>(
      *font.GetFeatureSet().Lookups().Items(0)->SubTables().Items(0));
  ASSERT_EQ(sub.Items().Count(), 1);
  const TGPOSValueLayers& values = sub.Items().Items(0).LayersFirst();
  for (int32_t i = 0; i < values.Count(); ++i) {
    const bool peak = values.Items(i).Master() == &masters.Items(2);
    EXPECT_EQ(values.Items(i).Value().XAdvance(), peak ? -6 : -11) << i;
  }
}

// Every class a reading makes gives the base glyph a set of its own, each
// new one found missing by a search of all the sets before it, and each
// later lookup of a class searched them again: for 3,000 classes four and a
// half million comparisons in one subtable, nine million in a subtable
// each. The glyph's sets are indexed now; the classes, the base glyph's sets
// and their anchors are those the search found.
TEST_F(LayoutImportWork, AnchorSetsAreFoundWithoutSearchingTheGlyphsSets) {
  constexpr int kClasses = 3000;
  for (const bool distinct : {false, true}) {
    SCOPED_TRACE(distinct ? "one subtable" : "a subtable each");
    TFontContainer font;
    TWorkMeter counting(TWorkMeter::Unbounded());
    ImportFontWith(font, {{"GPOS", ManyAnchorClassesGPOS(kClasses, distinct)}});
    // (Besides the merging's look at each set's anchors, once.)
    EXPECT_LE(counting.Count(wkVisit) - counting.CountOf(wkVisit, TWorkStep::AnchorClassComparisons) +
                  counting.Count(wkIndexEntry),
              12 * kClasses);
    const TOpenTypeFeatureSet& layout = font.GetFeatureSet();
    const TAnchorClassList& classes = layout.AnchorClasses();
    ASSERT_EQ(classes.Count(), distinct ? kClasses : 1);
    TVarAnchorSetList* sets = nullptr;
    ASSERT_TRUE(layout.Anchors().FindByGlyph(font.Glyph(2), sets));
    ASSERT_EQ(sets->Count(), classes.Count());
    for (int32_t k = 0; k < classes.Count(); ++k) {
      EXPECT_EQ(classes.Items(k)->Name(), "Anchor_" + std::to_string(distinct ? k + 1 : kClasses)) << k;
      const TVarAnchorSet& set = sets->Items(k);
      EXPECT_EQ(set.AnchorClass(), classes.Items(k)) << k;
      EXPECT_FALSE(set.Mark()) << k;
      const TOTGPOSAnchorList* anchors = layout.Anchors().FindBaseAnchors(font.Glyph(2), classes.Items(k), nullptr);
      ASSERT_NE(anchors, nullptr) << k;
      ASSERT_EQ(anchors->Count(), 1) << k;
      EXPECT_EQ(anchors->Items(0).XCoord(), distinct ? k : 0) << k;
      EXPECT_EQ(anchors->Items(0).YCoord(), 700) << k;
    }
    EXPECT_NE(layout.Anchors().FindAnchorSetMark(font.Glyph(1), classes.Items(0)), nullptr);
  }
}

// A GPOS of 2,000 scripts that lead to no lookup, each a record of its
// own: the reader searched the script list for each record, and the save,
// which gives each such script its record again in the table it came from,
// searched the view and sorted it per script.
TEST_F(LayoutImportWork, ScriptsWithoutFeaturesAreFoundByTheirTags) {
  constexpr int kScripts = 2000;
  const std::vector<std::string> tags = Tags(kScripts, [](int i) { return LetteredTag('s', i); });
  TFontContainer font;
  TWorkMeter reading(TWorkMeter::Unbounded());
  ImportFontWith(font, {{"GPOS", TaggedRecordsGPOS(tags, {}, {}, {"kern"}, {0}, 1)}});
  EXPECT_LE(reading.Count(wkVisit), 8 * kScripts);
  ASSERT_EQ(font.GetFeatureSet().Scripts().Count(), kScripts);
  TWorkMeter saving(TWorkMeter::Unbounded());
  const std::string saved = Saved(font);
  // Before, kScripts x kScripts / 2 of each.
  EXPECT_LE(saving.Count(wkVisit), 8 * kScripts);
  // Every script keeps its record, in tag order.
  std::string gpos;
  for (size_t i = 0; i < table_testing::ValueAt(saved, 4, 2); ++i) {
    const size_t record = 12 + 16 * i;
    if (saved.substr(record, 4) == "GPOS")
      gpos = saved.substr(table_testing::ValueAt(saved, record + 8, 4), table_testing::ValueAt(saved, record + 12, 4));
  }
  ASSERT_GE(gpos.size(), 12u);
  const size_t scriptList = table_testing::ValueAt(gpos, 4, 2);
  ASSERT_EQ(table_testing::ValueAt(gpos, scriptList, 2), static_cast<size_t>(kScripts));
  for (int i = 0; i < kScripts; ++i)
    EXPECT_EQ(gpos.substr(scriptList + 2 + 6 * i, 4), tags[static_cast<size_t>(i)]) << i;
}

// A class-pair subtable is written as a matrix of its first and second
// classes; each cell's rule was found by a search of every rule, comparing
// classes: rows x columns x rules comparisons, over a minute for the saves
// of a few real fonts of many kerning classes. Here one first class against
// 1,500 second classes of two glyphs each.
TEST_F(LayoutImportWork, ClassPairCellsAreFoundWithoutSearchingTheRules) {
  constexpr int kClasses = 1500;
  constexpr int kFirstExtra = 5;
  TFontContainer font;
  ImportFontWith(font, {{"GPOS", SingleGlyphClassesKerningGPOS(kClasses, kFirstExtra, 2)}}, 2 * kClasses);
  TWorkMeter counting(TWorkMeter::Unbounded());
  const std::string saved = Saved(font);
  // Before, kClasses x kClasses / 2.
  EXPECT_LE(counting.Count(wkCompare), 8 * kClasses);
  // Each second class keeps its value.
  TFontContainer again;
  TMemoryStream stream;
  stream.WriteBuffer(saved.data(), static_cast<int64_t>(saved.size()));
  stream.SetPosition(0);
  TOpenTypeImporter(again).ImportFromStream(stream, TImportContext::Normal);
  const TOpenTypeFeatureSet& layout = again.GetFeatureSet();
  ASSERT_EQ(layout.Lookups().Count(), 1);
  const auto& sub = static_cast<const TGPOSPairLookupSub&>(*layout.Lookups().Items(0)->SubTables().Items(0));
  int32_t found = 0;
  for (int32_t i = 0; i < sub.Items().Count(); ++i) {
    const TGPOSPair& rule = sub.Items().Items(i);
    if (rule.ClassSecond()->Glyphs().Count() != 2) continue;
    const int32_t c = (rule.ClassSecond()->Glyphs().Items(0)->GlyphIndex() - kFirstExtra) / 2 + 1;
    EXPECT_EQ(rule.LayersFirst().Items(0).Value().XAdvance(), -(10 + c)) << c;
    ++found;
  }
  EXPECT_EQ(found, kClasses);
}

// A GPOS whose one feature lists aLookups single adjustments, the i-th
// moving glyph 5 + i (an extra glyph each) by a class of its own.
std::string LookupPerGlyphGPOS(int aLookups) {
  std::vector<std::string> lookups;
  for (int i = 0; i < aLookups; ++i)
    lookups.push_back(layout_fixtures::LookupOf(
        1, {Bytes({U16(1), U16(8), U16(4), U16(-50)}) + layout_fixtures::GlyphsCoverage(5 + i, 1)}));
  return layout_fixtures::LookupsTable("kern", lookups);
}

// A GDEF 1.0 whose ligature caret list gives glyph 2 one caret.
std::string OneCaretGDEF() {
  return Bytes({U32(0x00010000), U16(0), U16(0), U16(12), U16(0), /* LigCaretList */ U16(14), U16(1), U16(6),
                /* LigGlyph */ U16(1), U16(4), /* CaretValue */ U16(1), U16(300), /* coverage */ U16(1), U16(1),
                U16(2)});
}

// A GPOS whose "mark" feature lists one mark-to-ligature lookup of
// aSubtables subtable records, all leading to one subtable of one mark
// class: glyph 1 the mark, glyph 2 a ligature of two components, each with
// an anchor of the class. Every subtable read makes a class of its own, all
// alike.
std::string MarkToLigatureGPOS(int aSubtables) {
  const std::string featureList = Bytes({U16(1)}) + "mark" + Bytes({U16(8), U16(0), U16(1), U16(0)});
  const std::string subtable =
      Bytes({U16(1), U16(12), U16(18), U16(1), U16(24), U16(36)}) + layout_fixtures::GlyphsCoverage(1, 1) +
      layout_fixtures::GlyphsCoverage(2, 1) +
      Bytes({/* mark array */ U16(1), U16(0), U16(6), U16(1), U16(0), U16(500),
             /* ligature array */ U16(1), U16(4), /* ligature attach */ U16(2), U16(6), U16(12),
             /* anchors */ U16(1), U16(100), U16(700), U16(1), U16(400), U16(700)});
  std::string lookupList = Bytes({U16(1), U16(4), U16(5), U16(0), U16(aSubtables)});
  for (int i = 0; i < aSubtables; ++i) lookupList += Bytes({U16(6 + 2 * aSubtables)});
  return LayoutTable(DefaultScriptList(), featureList, lookupList + subtable);
}

// A GSUB whose "calt" feature lists two chained context substitutions
// alike (format 1), each of one rule set of aRules rule offsets, all to one
// rule that looks ahead at glyph 3 and calls lookup 0, which substitutes
// glyph 1.
std::string TwoChainLookupsAlikeGSUB(int aRules) {
  std::string chain = Bytes({U16(1), U16(8), U16(1), U16(14)}) + layout_fixtures::GlyphsCoverage(1, 1);
  chain += Bytes({U16(aRules)});
  for (int i = 0; i < aRules; ++i) chain += Bytes({U16(2 + 2 * aRules)});
  chain += Bytes({/* backtrack */ U16(0), /* input */ U16(1), /* lookahead */ U16(1), U16(3), U16(1), U16(0), U16(0)});
  const std::string lookup = layout_fixtures::LookupOf(6, {chain});
  return layout_fixtures::LookupsTable("calt", {layout_fixtures::SingleSubstitutionLookup(1, 1, 2), lookup, lookup});
}

// The steps of the import and the save that walk the layout model, each
// counted under a counting meter against what the tables declare: the
// splitter's paths from language systems to lookups and the classes it
// collects for the views, the anchor classes the readings make and name and
// the merge that compares them, and the comparisons of features and
// context rules where the model holds some alike.
TEST_F(LayoutImportWork, EachStepOverTheModelCountsTheWorkItsTablesDeclare) {
  struct TBound {
    TWorkKind Kind;
    TWorkStep Step;
    int64_t AtLeast;
  };
  struct TCase {
    const char* Name;
    TTables Tables;
    int ExtraGlyphs;
    bool Saved;  // the save counted (the import outside the meter), else the import
    std::vector<TBound> Bounds;
    // What the import made of the tables, as the row says.
    std::function<void(const TOpenTypeFeatureSet&)> Made = {};
  };
  static constexpr int kLookups = 200;
  static constexpr int kSide = 16;
  static constexpr int kClasses = 100;
  static constexpr int kFeatures = 100;
  static constexpr int kRules = 100;
  static constexpr int kReadings = 50;
  const TCase cases[] = {
      // Each lookup is a path from the lookups and one from the feature;
      // the splitter indexes the model's classes, collects each lookup with
      // its class once and clears every class at the end.
      {"a feature of lookups each moving a glyph of its own, saved", {{"GPOS", LookupPerGlyphGPOS(kLookups)}},
       kLookups, true,
       {{wkVisit, TWorkStep::LayoutPaths, kLookups},
        {wkVisit, TWorkStep::LayoutClasses, 3 * kLookups},
        {wkIndexEntry, TWorkStep::LayoutClasses, kLookups}},
       [](const TOpenTypeFeatureSet& aLayout) { EXPECT_EQ(aLayout.Lookups().Count(), kLookups); }},
      // The one feature is walked from the first language system; each
      // other one takes what it led to, a path each.
      {"language systems sharing one LangSys table, saved",
       {{"GPOS", SharedRecordsGPOS(kSide, kSide, {0}, 1, false, {0})}}, 0, true,
       {{wkVisit, TWorkStep::LayoutPaths, kSide * kSide}}},
      // The caret's class (the GDEF is read first) and the subtable's; the
      // first class named looks at the caret's, once.
      {"a ligature caret, then the mark classes of a subtable",
       {{"GDEF", OneCaretGDEF()}, {"GPOS", MarkToBaseGPOS(1, kClasses, true)}}, 0, false,
       {{wkObject, TWorkStep::AnchorClasses, kClasses + 1},
        {wkVisit, TWorkStep::AnchorClassNames, kClasses},
        {wkIndexEntry, TWorkStep::AnchorClassNames, 1}},
       [](const TOpenTypeFeatureSet& aLayout) { EXPECT_EQ(aLayout.AnchorClasses().Count(), kClasses + 1); }},
      // Each reading's class has a set on the mark (a layer and an anchor)
      // and one on the ligature (a layer and two anchors), each looked at
      // once; the classes all merge into one, each merge comparing the
      // ligature's two anchors one by one.
      {"a ligature's anchors read again by each subtable record", {{"GPOS", MarkToLigatureGPOS(kReadings)}}, 0,
       false, {{wkVisit, TWorkStep::AnchorClassComparisons, 5 * kReadings + 2 * (kReadings - 1)}},
       [](const TOpenTypeFeatureSet& aLayout) { EXPECT_EQ(aLayout.AnchorClasses().Count(), 1); }},
      // Each feature merged into the one before it: the substitutes of the
      // two are compared first.
      {"features alike that a variation record substitutes",
       {{"GPOS", TaggedRecordsGPOS({"latn"}, {"LANG"}, Indices(kFeatures, 0, 1),
                                   Tags(kFeatures, [](int) { return std::string("kern"); }), {0}, 1,
                                   Indices(kFeatures, 0, 1))}},
       0, false, {{wkCompare, TWorkStep::FeatureComparisons, kFeatures - 1}},
       [](const TOpenTypeFeatureSet& aLayout) { EXPECT_EQ(aLayout.Features().Count(), 1); }},
      // The second lookup is written as the first: found so by comparing
      // their rules one by one.
      {"two chained context lookups alike, saved", {{"GSUB", TwoChainLookupsAlikeGSUB(kRules)}}, 0, true,
       {{wkCompare, TWorkStep::ContextRuleComparisons, kRules}},
       [](const TOpenTypeFeatureSet& aLayout) { EXPECT_EQ(aLayout.Lookups().Count(), 3); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontContainer font;
    std::optional<TWorkMeter> counting;
    if (!c.Saved) counting.emplace(TWorkMeter::Unbounded());
    ImportFontWith(font, c.Tables, c.ExtraGlyphs);
    if (c.Made) c.Made(font.GetFeatureSet());
    if (c.Saved) {
      counting.emplace(TWorkMeter::Unbounded());
      EXPECT_GT(Saved(font).size(), 0u);
    }
    for (const TBound& bound : c.Bounds) {
      EXPECT_GE(counting->CountOf(bound.Kind, bound.Step), bound.AtLeast)
          << WorkStepName(bound.Step) << ", " << TWorkMeter::KindName(bound.Kind);
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
