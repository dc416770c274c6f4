// The shaping budget of a segment: layout tables of a few hundred bytes that
// ask for an endless amount of work (a context rule calling its own lookup
// twice, chains of such calls, multiple substitutions doubling the run),
// shaped as the metrics preview shapes (no time limit, no trace): the
// shaping stops at a limit with a whole run. Also the gap list that holds a
// segment's positions, against a plain array.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "font/files/import/open_type_importer.h"
#include "font/layout/context/context_lookup.h"
#include "font/layout/context/context_rule.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/position_store.h"
#include "font/lookups/gsub/gsub_simple.h"
#include "font/variation/font_masters.h"
#include "rtl/work_meter.h"
#include "shaping_test_support.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;

class ShapingBudget : public ShapingTest {
 protected:
  TOpenTypeFeatureSet& Set() { return fFont.GetFeatureSet(); }
  TGlyphClass* S(int32_t aCodepoint) { return Set().GlyphClasses().ForceByGlyph(Char(aCodepoint)); }
  // A lookup of the kind in the preview's 'kern' feature, or in none.
  TAbstractFeatureSetLookup* InKern(TAbstractFeatureSetLookup* aLookup, bool aInFeature) {
    if (aInFeature) Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), aLookup, false);
    return aLookup;
  }
  // A context lookup whose one rule, at input [a], calls aCalled (itself
  // when nullptr) twice at the same position.
  TAbstractFeatureSetLookup* CallingTwice(TAbstractFeatureSetLookup* aCalled, bool aInFeature) {
    TAbstractFeatureSetLookup* lookup = InKern(Set().AddLookup(TGSUBContextLookup::Class()), aInFeature);
    auto* sub = static_cast<TAbstractContextBaseLookupSub*>(lookup->AddSubTable());
    TContextRule& rule = sub->Rules().AddRule();
    rule.Input().Add(S('a'));
    TAbstractFeatureSetLookup* called = aCalled != nullptr ? aCalled : lookup;
    rule.SubstTables().Add(called, 0);
    rule.SubstTables().Add(called, 0);
    return lookup;
  }
  // A substitution of a by the glyphs given (a single one: by itself).
  TAbstractFeatureSetLookup* Substitution(int32_t aKind, int32_t aOutputs, bool aInFeature) {
    TAbstractFeatureSetLookup* lookup = InKern(Set().AddLookup(aKind), aInFeature);
    auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(lookup->AddSubTable());
    TGSUBSimpleItem& rule = sub->Items().AddItem();
    rule.Input().Add(S('a'));
    for (int32_t i = 0; i < aOutputs; ++i) rule.Output().Add(S('a'));
    return lookup;
  }

  // As the metrics preview shapes: the text for the default master, no
  // trace and no time limit, 'kern' and 'palt' without layout mode, then
  // laid out on one line.
  TScriptSegment& ShapeAsThePreview(const std::string& aText) {
    fRun = std::make_unique<TGlyphRun>(&fFont);
    fRun->SetTraceEnabled(false);
    TFontMaster* master = fFont.FontMasters().DefaultMaster();
    fRun->AddText(aText, nullptr, master);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(FeatureTag("kern"));
    tags.AddFeature(FeatureTag("palt"));
    for (int32_t s = 0; s < fRun->Count(); ++s) Set().ApplyToRun(fRun->Items(s), tags, 0, false);
    fRun->CalcPositions({0, 0, 1000000, 1000}, 1, {0, 0}, true, false, wmHorizontalTB, master->Metrics(), true, true,
                        gdmMonochrome);
    EXPECT_EQ(fRun->Count(), 1);
    return fRun->Items(0);
  }
  // Every position whole: a glyph in step with the glyph array, each
  // position from an input character of the text (here all a's).
  static void ExpectWhole(const TScriptSegment& aSegment) {
    EXPECT_TRUE(aSegment.GlyphsInStep());
    for (int32_t i = 0; i < aSegment.Count(); ++i) {
      ASSERT_NE(aSegment.Items(i).Glyph(), nullptr);
      EXPECT_EQ(aSegment.Items(i).GlyphName(), "a");
      EXPECT_EQ(aSegment.Items(i).OriginalCodepoint(), 'a');
    }
  }

  // Every node below aNode, one a line.
  // Whether some node of the trace shows aText. The trace of a run that
  // reached its limit holds thousands of nodes a hundred deep: the walk
  // stops at the first node found and builds no text of the whole tree.
  static bool TraceShows(const TOTLFDebugBase& aNode, const std::string& aText) {
    const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode);
    if (actions == nullptr) return false;
    for (int32_t i = 0; i < actions->Actions().Count(); ++i) {
      const TOTLFDebugBase& child = actions->Actions().Items(i);
      if (child.DisplayName().find(aText) != std::string::npos || TraceShows(child, aText)) return true;
    }
    return false;
  }

  std::unique_ptr<TGlyphRun> fRun;
};

TEST_F(ShapingBudget, TheLimitsGrowWithTheInputFromAMinimum) {
  Chars({'a', 'b'});
  const struct {
    std::string Text;
    int64_t Glyphs;
    int64_t Applications;
  } kCases[] = {{"a", 16384, 16384}, {std::string(16, 'b'), 16384, 16384}, {std::string(300, 'b'), 300 * 64, 300 * 1024}};
  for (const auto& c : kCases) {
    TScriptSegment& segment = ShapeAsThePreview(c.Text);
    EXPECT_EQ(segment.MaxGlyphs(), c.Glyphs) << c.Text.size();
    EXPECT_EQ(segment.MaxLookupApplications(), c.Applications) << c.Text.size();
    EXPECT_FALSE(segment.ShapingStopped());
    EXPECT_EQ(segment.LookupApplications(), 0);
  }
}

TEST_F(ShapingBudget, EveryApplicationIsChargedNestedOnesIncluded) {
  // Real work stays far within the budget and is counted exactly: a
  // context lookup at each of three a's, calling a single substitution
  // twice: three applications of the context lookup, six nested ones.
  Chars({'a'});
  CallingTwice(Substitution(11, 1, false), true);
  TScriptSegment& segment = ShapeAsThePreview("aaa");
  EXPECT_EQ(segment.LookupApplications(), 9);
  EXPECT_FALSE(segment.ShapingStopped());
  EXPECT_EQ(segment.Count(), 3);
}

TEST_F(ShapingBudget, AContextRuleCallingItsOwnLookupTwiceStopsAtTheOperationLimit) {
  // 2^100 applications before the depth bound ends them.
  Chars({'a'});
  CallingTwice(nullptr, true);
  for (const std::string text : {"a", "aaaa"}) {
    TScriptSegment& segment = ShapeAsThePreview(text);
    EXPECT_EQ(segment.ShapingLimit(), TScriptSegment::slOperations) << text;
    EXPECT_EQ(segment.LookupApplications(), segment.MaxLookupApplications()) << text;
    EXPECT_EQ(segment.LookupApplications(), 16384) << text;
    EXPECT_EQ(segment.Depth(), 0);
    EXPECT_EQ(segment.Count(), static_cast<int32_t>(text.size()));
    ExpectWhole(segment);
  }
}

TEST_F(ShapingBudget, ChainsOfLookupsCallingTheNextTwiceStopAtTheOperationLimit) {
  // Lookup k calls lookup k + 1 twice, the last a substitution of a by
  // itself: 2^(n+1) - 1 applications for one a.
  Chars({'a'});
  for (const int32_t length : {18, 22}) {
    Set().Clear(true);
    std::vector<TAbstractFeatureSetLookup*> chain{Substitution(11, 1, false)};
    for (int32_t k = 0; k < length; ++k) chain.push_back(CallingTwice(chain.back(), k + 1 == length));
    TScriptSegment& segment = ShapeAsThePreview("a");
    EXPECT_EQ(segment.ShapingLimit(), TScriptSegment::slOperations) << length;
    EXPECT_EQ(segment.LookupApplications(), 16384) << length;
    EXPECT_EQ(segment.Count(), 1);
    ExpectWhole(segment);
  }
}

TEST_F(ShapingBudget, MultipleSubstitutionsDoublingTheRunStopAtTheGlyphLimit) {
  // Every lookup "sub a by a a" doubles the run: 2^18 and 2^20 glyphs
  // asked for. The run stops at 16,384 glyphs, the lookup that would pass
  // it leaving the glyphs as they are.
  Chars({'a'});
  for (const int32_t lookups : {18, 20}) {
    Set().Clear(true);
    for (int32_t k = 0; k < lookups; ++k) Substitution(12, 2, true);
    TScriptSegment& segment = ShapeAsThePreview("a");
    EXPECT_EQ(segment.ShapingLimit(), TScriptSegment::slGlyphs) << lookups;
    EXPECT_EQ(segment.Count(), 16384) << lookups;
    EXPECT_LE(segment.LookupApplications(), segment.MaxLookupApplications());
    ExpectWhole(segment);
  }
  // Within the limit nothing stops: 2^14 glyphs from one a.
  Set().Clear(true);
  for (int32_t k = 0; k < 14; ++k) Substitution(12, 2, true);
  TScriptSegment& segment = ShapeAsThePreview("a");
  EXPECT_FALSE(segment.ShapingStopped());
  EXPECT_EQ(segment.Count(), 16384);
  EXPECT_EQ(segment.LookupApplications(), 16383);
}

// A font of a few hundred bytes whose glyph a is doubled by each of 18
// multiple substitutions ("sub a by a a" in ccmp), mapped from its own code
// point, or from every code point of every plane by one format 13 group:
// written by fontTools (the second as it is to fuzz/findings_fixed/
// font_road). aFile is where.
void WriteDoublingFont(const std::filesystem::path& aFile, bool aEveryPlane) {
  const std::filesystem::path script = aFile.string() + ".py";
  std::ofstream(script)
      << "import sys\n"
         "from fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "from fontTools.feaLib.builder import addOpenTypeFeaturesFromString\n"
         "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
         "fb = FontBuilder(1000, isTTF=True)\n"
         "fb.setupGlyphOrder(['.notdef', 'a'])\n"
         "fb.setupCharacterMap({0x61: 'a'})\n"
         "pen = TTGlyphPen(None)\n"
         "pen.moveTo((50, 0)); pen.lineTo((50, 500)); pen.lineTo((450, 500)); pen.closePath()\n"
         "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'a': pen.glyph()})\n"
         "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'a': (500, 50)})\n"
         "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
         "fb.setupNameTable({'familyName': 'Doubling', 'styleName': 'Regular'})\n"
         "fb.setupOS2()\n"
         "fb.setupPost(keepGlyphNames=False)\n"
         "fea = ''.join('lookup d%d { sub a by a a; } d%d;\\n' % (k, k) for k in range(18))\n"
         "fea += 'feature ccmp {\\n' + ''.join('  lookup d%d;\\n' % k for k in range(18)) + '} ccmp;\\n'\n"
         "addOpenTypeFeaturesFromString(fb.font, fea)\n"
         "if sys.argv[2] == 'planes':\n"
         "    sub = CmapSubtable.newSubtable(13)\n"
         "    sub.platformID, sub.platEncID, sub.language = 3, 10, 0\n"
         "    sub.cmap = dict.fromkeys(range(0x110000), 'a')\n"
         "    fb.font['cmap'].tables = [sub]\n"
         "fb.save(sys.argv[1])\n";
  const std::string output = testing_support::RunCommand("/usr/bin/python3 " + script.string() + " " + aFile.string() +
                                                         (aEveryPlane ? " planes" : " own") + " 2>&1");
  ASSERT_TRUE(std::filesystem::exists(aFile)) << output;
}

// Shaping asks each glyph a substitution outputs for its preferred code
// point: the work of a run does not grow with the code points the glyph is
// mapped from. 1,001 a's, shaped as the font's preview shapes them (its
// layout mode: the default features), make the same
// 64,064 glyphs (the run's glyph limit) whichever cmap the font has, and
// the work counted differs at most by one look at the glyph's code points
// (where each glyph looked at them, every one of 64,064 glyphs visited 1.1
// million code points).
TEST_F(ShapingBudget, TheWorkOfARunDoesNotGrowWithTheCodePointsOfItsGlyphs) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "shaping-doubling-every-plane";
  std::filesystem::create_directories(dir);
  struct TShaped {
    int32_t Glyphs = 0;
    int32_t CodePoints = 0;
    int64_t Visits = 0;
    int64_t Units = 0;
  };
  const auto shape = [&dir](bool aEveryPlane) {
    TShaped shaped;
    const std::filesystem::path file = dir / (aEveryPlane ? "planes.ttf" : "own.ttf");
    WriteDoublingFont(file, aEveryPlane);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(file.string());
    TGlyphContainer* a = nullptr;
    if (!font.GlyphByCodepoint('a', a)) return shaped;
    shaped.CodePoints = a->MapCount();
    TWorkMeter work(TWorkMeter::Unbounded());
    TGlyphRun run(&font);
    run.SetTraceEnabled(false);
    TFontMaster* master = font.FontMasters().DefaultMaster();
    run.AddText(std::string(1001, 'a'), nullptr, master);
    TOpenTypeFeatureTagRecList tags;
    for (int32_t s = 0; s < run.Count(); ++s) font.GetFeatureSet().ApplyToRun(run.Items(s), tags, 0, true);
    run.CalcPositions({0, 0, 1000000, 1000}, 1, {0, 0}, true, false, wmHorizontalTB, master->Metrics(), true, true,
                      gdmMonochrome);
    for (int32_t s = 0; s < run.Count(); ++s) shaped.Glyphs += run.Items(s).Count();
    shaped.Visits = work.Count(wkVisit);
    shaped.Units = work.Units();
    return shaped;
  };
  const TShaped own = shape(false);
  const TShaped planes = shape(true);
  EXPECT_EQ(own.CodePoints, 1);
  EXPECT_EQ(planes.CodePoints, 0x110000);
  EXPECT_EQ(own.Glyphs, 64 * 1001);
  EXPECT_EQ(planes.Glyphs, own.Glyphs);
  EXPECT_LE(planes.Visits, own.Visits + planes.CodePoints);
  EXPECT_LE(planes.Units, own.Units + planes.CodePoints);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

TEST_F(ShapingBudget, TheTraceNamesTheLimit) {
  Chars({'a'});
  CallingTwice(nullptr, true);
  TGlyphRun run(&fFont);
  run.AddText("a", nullptr, nullptr);
  TOpenTypeFeatureTagRecList tags;
  tags.AddFeature(FeatureTag("kern"));
  Set().ApplyToRun(run.Items(0), tags, 0, false);
  EXPECT_TRUE(TraceShows(run.Items(0).DebugData(),
                         "Shaping stopped: the run reached its limit of 16384 lookup applications"));
}

// ---- the gap list

struct TNumbered {
  explicit TNumbered(int32_t aValue) : Value(aValue) {}
  int32_t Value;
};

TEST(GapPositionList, EditsAnywhereGiveWhatAPlainArrayGives) {
  // Random insertions, extractions, deletions of ascending indexes, moves
  // and replacements, the gap moving back and forth and to the end (as
  // every lookup pass leaves it), each compared with a plain array of the
  // values; the glyph beside each object follows it.
  TGapPositionList<TNumbered, TNumbered> list;
  std::vector<int32_t> expected;
  std::vector<std::unique_ptr<TNumbered>> glyphs;
  for (int32_t i = 0; i < 64; ++i) glyphs.push_back(std::make_unique<TNumbered>(i));
  const auto glyphOf = [&glyphs](int32_t aValue) { return glyphs[static_cast<size_t>(aValue % 64)].get(); };
  std::mt19937 random(7);
  int32_t next = 0;
  for (int32_t step = 0; step < 3000; ++step) {
    const int32_t count = static_cast<int32_t>(expected.size());
    const int32_t at = count > 0 ? static_cast<int32_t>(random() % static_cast<uint32_t>(count)) : 0;
    // Mostly insertions at first, so that the arrays grow with the gap
    // anywhere, then every kind of edit alike.
    switch (step < 600 && random() % 4 != 0 ? 0 : random() % 6) {
      case 0:
      case 1: {
        const int32_t where = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 1));
        list.Insert(where, std::make_unique<TNumbered>(next), glyphOf(next));
        expected.insert(expected.begin() + where, next++);
        break;
      }
      case 2:
        if (count == 0) break;
        EXPECT_EQ(list.Extract(at)->Value, expected[static_cast<size_t>(at)]);
        expected.erase(expected.begin() + at);
        break;
      case 3: {
        std::vector<int32_t> indexes;
        for (int32_t i = at; i < count && indexes.size() < 4; i += 1 + static_cast<int32_t>(random() % 3))
          indexes.push_back(i);
        list.DeleteAscending(indexes);
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) expected.erase(expected.begin() + *it);
        break;
      }
      case 4:
        list.MoveGapToEnd();
        EXPECT_TRUE(list.GapAtEnd());
        break;
      default:
        if (count == 0) break;
        if (random() % 2 == 0) {
          const int32_t to = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
          list.Move(at, to);
          const int32_t value = expected[static_cast<size_t>(at)];
          expected.erase(expected.begin() + at);
          expected.insert(expected.begin() + to, value);
        } else {
          EXPECT_EQ(list.Replace(at, std::make_unique<TNumbered>(next), glyphOf(next))->Value,
                    expected[static_cast<size_t>(at)]);
          expected[static_cast<size_t>(at)] = next++;
        }
        break;
    }
    ASSERT_EQ(list.Count(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < list.Count(); ++i) {
      ASSERT_EQ(list.Items(i).Value, expected[static_cast<size_t>(i)]) << "step " << step << " index " << i;
      ASSERT_EQ(list.GlyphAt(i), glyphOf(expected[static_cast<size_t>(i)]));
      TNumbered* glyph = nullptr;
      ASSERT_TRUE(list.FindGlyph(i, glyph));
      ASSERT_EQ(glyph, glyphOf(expected[static_cast<size_t>(i)]));
    }
    TNumbered* none = nullptr;
    ASSERT_FALSE(list.FindGlyph(-1, none));
    ASSERT_FALSE(list.FindGlyph(list.Count(), none));
    ASSERT_THROW(list.Items(list.Count()), EArgumentOutOfRangeException);
    if (list.Count() > 0) {
      EXPECT_EQ(list.IndexOf(&list.Items(at % list.Count())), at % list.Count());
    }
  }
  // A bad index raises before anything changes.
  const int32_t count = list.Count();
  EXPECT_THROW(list.DeleteAscending({0, count}), EArgumentOutOfRangeException);
  EXPECT_THROW(list.DeleteAscending({1, 1}), EArgumentOutOfRangeException);
  EXPECT_EQ(list.Count(), count);
  EXPECT_THROW(list.Insert(count + 1, std::make_unique<TNumbered>(0), nullptr), EArgumentOutOfRangeException);
  EXPECT_EQ(list.IndexOf(glyphs[0].get()), -1);
  // Sorting and permuting close the gap and keep the glyphs beside.
  list.Insert(count / 2, std::make_unique<TNumbered>(next), glyphOf(next));
  list.Sort([](const TNumbered& a, const TNumbered& b) { return a.Value > b.Value; },
            [&glyphOf](const TNumbered& aItem) { return glyphOf(aItem.Value); });
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_GT(list.Items(i - 1).Value, list.Items(i).Value);
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GlyphAt(i), glyphOf(list.Items(i).Value));
  // A cleared list holds nothing and takes objects again.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Insert(0, std::make_unique<TNumbered>(5), glyphOf(5));
  list.Insert(0, std::make_unique<TNumbered>(6), glyphOf(6));
  EXPECT_EQ(list.Items(1).Value, 5);
  EXPECT_EQ(list.GlyphAt(0), glyphOf(6));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
