// The legacy 'kern' table, its conversion to and from GPOS pair lookups, the
// selected-glyph set, the feature array, and the importer's legacy-kern step.

#include "font/files/import/kern_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cff_test_support.h"
#include "font/container/font_container.h"
#include "font/files/export/font_options.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/import/feature_array.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// A negative value gives its two's complement word, so -10 becomes FF F6. The low 16 bits of a
// number are used and the rest is dropped.
std::string Bytes(std::initializer_list<int> aWords) {
  std::string bytes;
  for (const int w : aWords) {
    bytes.push_back(static_cast<char>((w >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(w & 0xFF));
  }
  return bytes;
}

// Fills aTable from aBytes and returns the warnings this caused, in order. Callers must run it
// before they look at the table.
std::vector<std::string> LoadWarnings(TTableKern& aTable, const std::string& aBytes) {
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&warnings](const std::string& aMessage) { warnings.push_back(aMessage); });
  TMemoryStream stream;
  stream.WriteBuffer(aBytes);
  stream.SetPosition(0);
  aTable.LoadFromStream(stream);
  // Repeats of one warning are only counted until the next: pass the count on.
  TWarningCollector::Flush();
  // The hook writes into a vector of this function, so it must be taken off before the return; a
  // later warning could otherwise write into a vector that is gone.
  TWarningCollector::SetTestHook(nullptr);
  return warnings;
}

// One line per pair in the table's own order, so a comparison checks the order too.
// FontToolsPairs() prints the same form.
std::string Pairs(const TTableKern& aTable) {
  std::string text;
  for (int32_t i = 0; i < aTable.Count(); ++i)
    text += std::to_string(aTable.Get(i).Left) + " " + std::to_string(aTable.Get(i).Right) + " " +
            std::to_string(aTable.Get(i).Value) + "\n";
  return text;
}

std::string Saved(TTableKern& aTable) {
  TMemoryStream stream;
  aTable.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(KernTable, ReadingTakesTheFirstFormat0SubtableAndWarnsOfTheRest) {
  // Some outcomes to keep: a second format 0 subtable is passed over without a warning; of a
  // repeated pair the first value, -50, stays; a count of 100 with bytes for one pair gives that
  // one pair, although the subtable's length is 0.
  struct TCase {
    const char* what;
    std::string bytes;
    uint16_t version;
    std::string pairs;
    std::vector<std::string> warnings;
  };
  // The words are the table version and subtable count, then for a subtable its version, length
  // and coverage, with the format in the high byte. Format 0 goes on with the pair count and three
  // search fields. For 5 pairs the largest power of two is 4, so the fields are 4 * 6 = 24, the
  // exponent 2, and (5 - 4) * 6 = 6; the length is 14 + 5 * 6 = 44.
  const std::vector<TCase> cases = {
      {"Apple's version 1.0", Bytes({1, 0, 0, 0}), 1, "", {}},
      {"format 2, then format 0, then a second format 0",
       Bytes({0, 3, 0, 8, 0x0200, 0, 0, 20, 0x0001, 1, 6, 0, 0, 5, 6, -10, 0, 20, 0x0001, 1, 6, 0, 0, 7, 8, -20}), 0,
       "5 6 -10\n", {"Unsupported Kern FormatType 2 Version 0."}},
      {"other subtable version and unknown format", Bytes({0, 2, 1, 6, 0x0000, 0, 6, 0x0300}), 0, "",
       {"Unsupported Kern SubtableVersion: FormatType 0 SubtableVersion 1.", "Unknown Kern FormatType 3 Version 0."}},
      {"5 pairs, correct header",
       Bytes({0, 1, 0, 44, 1, 5, 24, 2, 6, 1, 2, -1, 1, 3, -2, 1, 4, -3, 2, 1, -4, 2, 2, -5}), 0,
       "1 2 -1\n1 3 -2\n1 4 -3\n2 1 -4\n2 2 -5\n", {}},
      {"wrong binary-search fields", Bytes({0, 1, 0, 20, 1, 1, 30, 0, 1, 1, 2, -1}), 0, "1 2 -1\n",
       {"Integrity: Kern SubtableFormat0 SearchRange not correct (30 should be 6).",
        "Integrity: Kern SubtableFormat0 RangeShift not correct (1 should be 0)."}},
      {"a pair twice", Bytes({0, 1, 0, 26, 1, 2, 12, 1, 0, 3, 4, -50, 3, 4, -60}), 0, "3 4 -50\n",
       {"kern table has same kerning pair twice (3, 4) (or more)."}},
      {"a count beyond the table", Bytes({0, 1, 0, 0, 1, 100, 384, 6, 216, 3, 4, -50}), 0, "3 4 -50\n",
       {"Integrity: Kern SubtableFormat0 holds only 1 of 100 pairs."}},
      {"65,535 subtables, the first of length 0", Bytes({0, 0xFFFF, 0, 0, 0x0200}), 0, "",
       {"Unsupported Kern FormatType 2 Version 0."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTableKern table;
    EXPECT_EQ(LoadWarnings(table, c.bytes), c.warnings);
    EXPECT_EQ(table.Version, c.version);
    EXPECT_EQ(Pairs(table), c.pairs);
  }
  // The Part's own case: 5 pairs stored with searchRange 30.
  TTableKern table;
  // 30 is 5 * 6, the size of all the pairs, while the search range counts 4 of them, 24. The other
  // two search fields are right, so a single warning is expected.
  const std::vector<std::string> warnings =
      LoadWarnings(table, Bytes({0, 1, 0, 44, 1, 5, 30, 2, 6, 1, 2, -1, 1, 3, -2, 1, 4, -3, 2, 1, -4, 2, 2, -5}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("(30 should be 24)"), std::string::npos);
}

TEST(KernTable, SavingWritesOneSortedSubtableOrRaises) {
  TTableKern table;
  // An empty table is two words, version 0 and no subtables.
  EXPECT_EQ(Saved(table), Bytes({0, 0}));
  // The pairs are added out of order and must be saved by left glyph, then right glyph. For 3
  // pairs the search fields are 12, 1 and 6, and the length is 14 + 18 = 32.
  table.AddKerningPairNew(5, 1, -30);
  table.AddKerningPairNew(2, 9, 40);
  table.AddKerningPairNew(2, 3, -1);
  EXPECT_EQ(Saved(table), Bytes({0, 1, 0, 32, 1, 3, 12, 1, 6, 2, 3, -1, 2, 9, 40, 5, 1, -30}));
  // After saving, the first pair added is found at its sorted place, 2. Left and right are not
  // interchangeable, so 1 5 is not found.
  EXPECT_EQ(table.KerningPairIndex(5, 1), 2);
  EXPECT_EQ(table.KerningPairIndex(1, 5), -1);

  // The pair list, filtered by a selection, last pair first.
  TSelectedGlyphList selection;
  // Glyph 9 is the right one of its pair, so a match on that side is enough. The leading 1 in the
  // result is the number of pairs.
  selection.SetSelected(9, true);
  TMemoryStream pairs;
  table.SaveKerningPairsToStream(pairs, selection);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pairs.Memory()), 8), Bytes({1, 2, 9, 40}));

  // The 16-bit length wraps from 10,921 pairs on: nothing is written.
  TTableKern large;
  // 10,921 pairs need 14 + 65,526 = 65,540 bytes, more than a 16-bit length can hold. Dividing by
  // 200 and taking the remainder makes each pair different.
  for (int32_t i = 0; i < 10921; ++i) large.AddKerningPairNew(static_cast<uint16_t>(i / 200), static_cast<uint16_t>(i % 200), -1);
  TMemoryStream stream;
  try {
    large.SaveToStream(stream);
    ADD_FAILURE() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Too many kerning pairs for a kern table (10921)");
  }
  EXPECT_EQ(stream.Size(), 0);
  // One pair fewer gives 65,534 bytes, which just fits. In the sum below, 4 is the table header
  // and 14 the header of the subtable with its search fields.
  large.Remove(&large.Get(0));
  EXPECT_EQ(Saved(large).size(), 4u + 14u + 6u * 10920u);
}

TEST(KernTable, TheSelectedGlyphListIsASortedSet) {
  TSelectedGlyphList list;
  list.SetSelected(7, true);
  list.SetSelected(7, true);
  list.SetSelected(3, true);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItems(0), 3);
  EXPECT_TRUE(list.GetSelected(7));
  list.SetSelected(7, false);
  EXPECT_FALSE(list.GetSelected(7));
  TMemoryStream stream;
  TSelectedGlyphList other;
  for (const int32_t g : {9, 1, 5}) other.SetSelected(g, true);
  other.SaveToStream(stream);
  stream.SetPosition(0);
  // Loading replaces what the list held: 3 was selected before and is not afterwards.
  list.LoadFromStream(stream);
  EXPECT_TRUE(list.GetSelected(5));
  EXPECT_FALSE(list.GetSelected(3));
  // The list holds 1, 5 and 9 here, and DeleteLast(5) leaves none of them. Reading the first item
  // of the empty list then raises.
  list.DeleteLast(5);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.GetItems(0), EArgumentOutOfRangeException);
}

// The pairs of the first subtable as fontTools reads them, as glyph ids.
std::string FontToolsPairs(const std::string& aFont) {
  const fs::path script = fs::path(::testing::TempDir()) / "kern_pairs.py";
  // The stream is a temporary that closes at the end of the statement, so the script is complete
  // on disk before Python runs it. Sorting by glyph id gives the order that Pairs() is expected to
  // show.
  std::ofstream(script) << "import sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "f = TTFont(sys.argv[1])\n"
                           "t = f['kern'].kernTables[0].kernTable\n"
                           "rows = sorted((f.getGlyphID(l), f.getGlyphID(r), v) for (l, r), v in t.items())\n"
                           "print(''.join('%d %d %d\\n' % row for row in rows), end='')\n";
  return RunCommand("/usr/bin/python3 " + script.string() + " " + aFont);
}

TEST(KernTable, RealFontsReadAsFontToolsReadsThem) {
  struct TCase {
    std::string font;
    int32_t pairs;
    // Whether saving must give back the very bytes of the font. Where it is false, the pairs are
    // still compared with fontTools.
    bool sameBytes;
  };
  const std::vector<TCase> cases = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 2727, true},
      {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 908, true},
      {"/usr/share/fonts/opentype/freefont/FreeSans.otf", 464, true},
      {"/usr/share/fonts/opentype/freefont/FreeSerif.otf", 10527, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.font);
    ASSERT_TRUE(fs::exists(c.font)) << "run scripts/deps.sh test";
    const std::string bytes = cff_testing::TableBytes(c.font, "kern");
    TTableKern table;
    EXPECT_EQ(LoadWarnings(table, bytes), std::vector<std::string>{});
    EXPECT_EQ(table.Count(), c.pairs);
    EXPECT_EQ(Pairs(table), FontToolsPairs(c.font));
    if (c.sameBytes) {
      // Comparing inside EXPECT_TRUE keeps the binary table out of the message on a failure.
      EXPECT_TRUE(Saved(table) == bytes);
    }
  }
}

class KernConversion : public testing_support::FontDataTest {};

TEST_F(KernConversion, PairsBecomeALookupAndPlainAdvancePairsComeBack) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TGlyphContainer& unencoded = test_font::AddGlyph(font, "x", -1, 500);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TTableKern kern;
  for (int32_t i = 0; i < 10; ++i) kern.AddKerningPairNew(static_cast<uint16_t>(i % 5), static_cast<uint16_t>(i / 5), -10 * i);
  TAbstractFeatureSetLookup* lookup = TKerningConverter::KernToGPOS(set, kern);
  EXPECT_EQ(lookup->Name(), "KerningFromKernTable");
  ASSERT_EQ(lookup->SubTables().Count(), 1);
  auto& sub = static_cast<TGPOSPairLookupSub&>(*lookup->SubTables().Items(0));
  EXPECT_EQ(sub.Name(), "Subtable 1");
  EXPECT_EQ(sub.Items().Count(), 10);
  // Item 3 is the fourth pair added, glyphs 3 and 0 at -30. The lookup follows the order of
  // adding: sorted by left glyph, this place would hold 1 1 at -60.
  EXPECT_EQ(sub.Items().Items(3).LayersFirst().DefaultMaster()->Value().XAdvance(), -30);

  // A 3 x 2 class pair at -40 in a 'kern' feature, an unencoded glyph among
  // the first glyphs, and a subtable with a placement that is skipped.
  set.Clear(true);
  auto* pairs = static_cast<TGPOSPairLookupSub*>(set.AddLookup(TGPOSPairLookup::Class())->AddSubTable());
  TGlyphClass* left = set.GlyphClasses().ForceByGlyphId(1);
  TGlyphClass* right = set.GlyphClasses().ForceByGlyphId(3);
  auto first = std::make_unique<TGlyphClass>(&set, gcsFont);
  for (const int32_t g : {0, 1, 2}) first->Glyphs().Add(font.Glyph(g));
  first->Glyphs().Add(&unencoded);
  auto second = std::make_unique<TGlyphClass>(&set, gcsFont);
  for (const int32_t g : {3, 4}) second->Glyphs().Add(font.Glyph(g));
  // The plain pointers are taken before the classes are moved into the set, since the unique
  // pointers are empty afterwards.
  TGlyphClass* firstClass = first.get();
  TGlyphClass* secondClass = second.get();
  set.GlyphClasses().Add(std::move(first));
  set.GlyphClasses().Add(std::move(second));
  TFontMaster* master = font.FontMasters().DefaultMaster();
  TGPOSPair& rule = pairs->AddPair(firstClass, secondClass);
  rule.LayersFirst().AddMaster(master).Value().SetXAdvance(-40);
  rule.LayersSecond().AddMaster(master);
  auto* placed = static_cast<TGPOSPairLookupSub*>(set.AddLookup(TGPOSPairLookup::Class())->AddSubTable());
  // This pair also moves the first glyph vertically, which a plain kern value cannot express.
  // Glyphs 1 and 3 are in the classes above too, so the result must show -40 for them and not -5.
  TGPOSPair& moved = placed->AddPair(left, right);
  moved.LayersFirst().AddMaster(master).Value().SetXAdvance(-5);
  moved.LayersFirst().DefaultMaster()->Value().SetYPlacement(7);
  moved.LayersSecond().AddMaster(master);
  // Both lookups are put under the same feature, so the second is left out for its placement and
  // not for want of a reference.
  for (int32_t l = 0; l < 2; ++l)
    set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), set.Lookups().Items(l), false);
  TTableKern back;
  TKerningConverter::GPOSToKern(set, back);
  // Three encoded first glyphs times two second ones give six pairs; the unencoded glyph in the
  // first class adds none.
  EXPECT_EQ(Pairs(back), "0 3 -40\n0 4 -40\n1 3 -40\n1 4 -40\n2 3 -40\n2 4 -40\n");
}

TEST_F(KernConversion, TheFeatureArrayListsEveryLookupReference) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAbstractFeatureSetLookup* one = set.AddLookup(TGPOSPairLookup::Class());
  TAbstractFeatureSetLookup* two = set.AddLookup(TGPOSPairLookup::Class());
  TOpenTypeFeatureScript* latn = set.Scripts().ForceByEnum(ScriptTag("latn"));
  TOpenTypeFeature* kernFeature = set.AddFeature(FeatureTag("kern"));
  kernFeature->Lookups().Add(one);
  kernFeature->Lookups().Add(two);
  // The named language system first in the list: the default one still comes first.
  latn->ForceLanguage(LanguageTag("TRK "))->Features().Add(kernFeature);
  latn->ForceLanguage(kDefaultLanguageTag)->Features().Add(kernFeature);
  // A feature no language system uses gives no row.
  set.AddFeature(FeatureTag("liga"))->Lookups().Add(one);
  // There is a row for each combination of language system, feature and lookup: two systems share
  // one feature with two lookups, which makes four rows.
  TOpenTypeFeatureArray rows(&set);
  ASSERT_EQ(rows.Entries().size(), 4u);
  const std::vector<std::pair<bool, TAbstractFeatureSetLookup*>> expected = {
      {true, one}, {true, two}, {false, one}, {false, two}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows.Entries()[i].Language->IsDefault(), expected[i].first) << i;
    EXPECT_EQ(rows.Entries()[i].Lookup, expected[i].second) << i;
  }
  // Both lookups are GPOS ones, so this removal must leave the four rows alone.
  rows.RemoveAllGSUBLookupsExcept(1);
  EXPECT_EQ(rows.Entries().size(), 4u);
  // Of the rows with the same lookup the first stays, and those of the default language system
  // come first.
  rows.RemoveDuplicateLookups();
  ASSERT_EQ(rows.Entries().size(), 2u);
  EXPECT_TRUE(rows.Entries()[0].Language->IsDefault() && rows.Entries()[1].Language->IsDefault());
  // The rows left belong to kern, so the list ends empty. The set itself was not changed;
  // LookupExists() answers for the rows.
  rows.RemoveAllFeaturesExcept(FeatureTag("liga"));
  EXPECT_TRUE(rows.Entries().empty());
  EXPECT_FALSE(rows.LookupExists(one));
}

// Pen positions of hb-shape's output: each glyph's x (earlier advances plus
// its own offset) and the total advance.
std::string PenPositions(const std::string& aFont, const std::string& aText) {
  const std::string json =
      RunCommand("hb-shape --features=kern --output-format=json --no-glyph-names " + aFont + " '" + aText + "'");
  const fs::path script = fs::path(::testing::TempDir()) / "pen_positions.py";
  // Comparing positions, and not glyph ids or kerning values, lets two fonts be compared even when
  // one kerns through its kern table and the other through GPOS.
  std::ofstream(script) << "import sys, json\n"
                           "x = 0\nout = []\n"
                           "for g in json.loads(sys.stdin.read()):\n"
                           "    out.append(str(x + g['dx']))\n"
                           "    x += g['ax']\n"
                           "print(' '.join(out), x)\n";
  const fs::path input = fs::path(::testing::TempDir()) / "pen_positions.json";
  std::ofstream(input) << json;
  return RunCommand("/usr/bin/python3 " + script.string() + " < " + input.string());
}

TEST_F(KernConversion, TheImporterTurnsALegacyKernTableIntoAKernFeature) {
  const std::string source = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  ASSERT_TRUE(fs::exists(source)) << "run scripts/deps.sh test";
  const fs::path folder = fs::path(::testing::TempDir()) / "legacy-kern";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string subset = (folder / "subset.ttf").string();
  // The subset keeps its kern table and loses GPOS, so the converted lookup can come from nowhere
  // else. The two checks below make sure of that before the import.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -m fontTools.subset " + source +
                       " --text='AVTWYRaeoy.,LP ' --legacy-kern --drop-tables+=GPOS,GSUB,GDEF --output-file=" +
                       subset + " 2>/dev/null && echo ok"),
            "ok\n");
  ASSERT_FALSE(cff_testing::TableBytes(subset, "kern").empty());
  ASSERT_TRUE(cff_testing::TableBytes(subset, "GPOS").empty());
  TFontContainer font;
  TOpenTypeImporter importer(font);
  importer.ImportFromFile(subset);
  EXPECT_TRUE(importer.LegacyKern());
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  ASSERT_EQ(set.Scripts().Count(), 1);
  TOpenTypeFeatureScript* latn = set.Scripts().Items(0);
  EXPECT_EQ(latn->Tag(), ScriptTag("latn"));
  ASSERT_NE(latn->DefaultLanguage(), nullptr);
  ASSERT_EQ(latn->DefaultLanguage()->Features().Count(), 1);
  TOpenTypeFeature* feature = latn->DefaultLanguage()->Features().Items(0);
  EXPECT_EQ(feature->Tag(), FeatureTag("kern"));
  EXPECT_EQ(feature->Name(), "KerningFromKernTable");
  ASSERT_EQ(feature->Lookups().Count(), 1);
  EXPECT_EQ(feature->Lookups().Items(0)->Name(), "KerningFromKernTable");

  TCustomTTFExportOptions options;
  const std::string exported = test_font::ExportedFile(font, options, "legacy-kern.ttf");
  const std::string text = "AVATAR To Ty LY. P,";
  // The subset's own positions, kerned by its kern table, are the measure for the exported font,
  // so kerning lost or changed between import and export shows up.
  const std::string expected = PenPositions(subset, text);
  EXPECT_EQ(PenPositions(exported, text), expected);
  EXPECT_NE(expected, PenPositions(subset, "A V A T A R"));  // the text does kern

  // A font whose GPOS kerns already keeps no converted lookup.
  TFontContainer dejaVu;
  TOpenTypeImporter dejaVuImporter(dejaVu);
  dejaVuImporter.ImportFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // LegacyKern() is true here too, so it does not tell whether a lookup was made from the kern
  // table; the search by name does.
  EXPECT_TRUE(dejaVuImporter.LegacyKern());
  EXPECT_EQ(dejaVu.GetFeatureSet().Lookups().FindByName("KerningFromKernTable"), nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
