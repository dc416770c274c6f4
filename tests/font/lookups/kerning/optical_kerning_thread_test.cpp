/*
 * The optical kerning thread is run here on small fonts, first against scripted metrics and then
 * against the real engine. RunKerning configures a thread, starts it and serves the main-thread
 * queue until the finish handler has reported; the tests then read the rules and classes left in
 * the font's feature set. The scripted tests fix exact values for bearings, trimming, clamping,
 * aborting and recomputing. The last test builds a font from installed outlines, kerns it, writes
 * its layout tables and checks that two independent readers agree on the pairs.
 */
#include "font/lookups/kerning/optical_kerning_thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "font/container/container_test_support.h"
#include "font/layout/model/feature_set.h"
#include "font/geometry/outline_contours.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "runtime/threads/main_thread_queue.h"
#include "support/layout_check.h"
#include "templates/font_finishing.h"
#include "templates/metrics/optical_metrics.h"
#include "templates/metrics/spaced_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Fixed answers: glyphs of one group join one class; pairs have the values
// listed, others are not found.
class TMetricsDouble : public IOpticalKerningMetrics {
 public:
  explicit TMetricsDouble(TFontContainer& aFont) : fFont(aFont) {}

  TFontContainer* FontContainer() const override { return &fFont; }
  TOpticalKerningOptions KerningOptions() const override { return Options; }
  void SetRasterHeight(int32_t /*aValue*/) override {}
  void Clear() override {}
  void RouteEvents(std::function<void(const std::string&, double)>, std::function<bool()>) override {}
  // Answers by glyph index go through the first code points to the same table, but neither raise
  // PairRequests nor call OnPair; those follow requests by character only.
  TKernPair* KernValueOfGlyphIndexes(int32_t aGlyph1, int32_t aGlyph2, int32_t, int32_t) override {
    return Pair(fFont.Glyph(aGlyph1)->FirstCodePoint(), fFont.Glyph(aGlyph2)->FirstCodePoint());
  }
  TKernPair* KernValueOfChars(int32_t aLeft, int32_t aRight) override {
    // The count and the callback come before the answer, so a callback that stops the thread does
    // so while this very pair is still in progress.
    ++PairRequests;
    if (OnPair) OnPair();
    return Pair(aLeft, aRight);
  }
  TGlyphClass* FindMatchingGlyphClassLeft(const TGlyphClassList& aClasses, TGlyphContainer* aGlyph,
                                          const TCharList&, bool) override {
    // Left and right matching differ only in the group table used; the character list and the flag
    // have no influence on the answer.
    return Match(aClasses, aGlyph, LeftGroups);
  }
  TGlyphClass* FindMatchingGlyphClassRight(const TGlyphClassList& aClasses, TGlyphContainer* aGlyph,
                                           const TCharList&, bool) override {
    return Match(aClasses, aGlyph, RightGroups);
  }

  TOpticalKerningOptions Options;
  std::map<int32_t, int32_t> LeftGroups, RightGroups;
  std::map<std::pair<int32_t, int32_t>, int32_t> Values;
  // Code points for which a matching class was sought, on either side, including those that belong
  // to no group.
  std::set<int32_t> Asked;
  std::function<void()> OnPair;
  int32_t PairRequests = 0;

 private:
  // Every answer points to the same fPair, so a result holds only until the next request
  // overwrites it. A pair that is not listed gives null, which is why Found never has to be reset.
  TKernPair* Pair(int32_t aLeft, int32_t aRight) {
    const auto it = Values.find({aLeft, aRight});
    if (it == Values.end()) return nullptr;
    fPair.Found = true;
    fPair.Value = it->second;
    return &fPair;
  }
  // A class is judged by its primary glyph alone. With c and e both in group 1 and a class led by
  // c, asking for e returns that class; null means that no class fits, either because the glyph
  // has no group or because no class of its group exists yet. The first fitting class wins.
  TGlyphClass* Match(const TGlyphClassList& aClasses, TGlyphContainer* aGlyph, const std::map<int32_t, int32_t>& aGroups) {
    const int32_t cp = aGlyph->FirstCodePoint();
    Asked.insert(cp);
    const auto group = aGroups.find(cp);
    if (group == aGroups.end()) return nullptr;
    for (int32_t i = 0; i < aClasses.ItemCount(); ++i) {
      const auto other = aGroups.find(aClasses.GetItem(i)->PrimaryGlyph()->FirstCodePoint());
      if (other != aGroups.end() && other->second == group->second) return aClasses.GetItem(i);
    }
    return nullptr;
  }
  TFontContainer& fFont;
  TKernPair fPair;
};

// Script and category data of the characters used here.
class ScriptData {
 public:
  // The global script table is moved aside and replaced for the lifetime of this object, so tests
  // neither depend on the full data nor leave their short table behind for others.
  ScriptData() : fSaved(std::move(UnicodeScripts)) {
    TStringList lines;
    for (const char* line : {"0030..0039 ; Common", "0041..005A ; Latin", "0061..007A ; Latin"}) lines.Add(line);
    UnicodeScripts = std::make_unique<TUnicodeScripts>();
    UnicodeScripts->ParseLines(lines);
  }
  ~ScriptData() { UnicodeScripts = std::move(fSaved); }
  ScriptData(const ScriptData&) = delete;
  ScriptData& operator=(const ScriptData&) = delete;

 private:
  std::unique_ptr<TUnicodeScripts> fSaved;
};

// Runs the thread on fLookup, serving the main-thread queue meanwhile;
// aRunning is the thread while it runs.
TProgressThreadState RunKerning(TGPOSPairLookup* aLookup, IOpticalKerningMetrics& aMetrics, bool aExisting,
                                TOpticalKerningThread*& aRunning, std::string& aText, int aSeconds = 10) {
  // All settings are made before Start, since the thread may read them from then on.
  auto thread = CreateThreadEx<TOpticalKerningThread>();
  thread->Lookup = aLookup;
  thread->OpticalMetrics = &aMetrics;
  thread->PerformOnExistingLookup = aExisting;
  // Published before the start so that a metrics callback can already reach the thread on its
  // first pair.
  aRunning = thread.get();
  TProgressThreadState state = TProgressThreadState::tfBusy;
  int calls = 0;
  // The handler captures locals by reference, so this function must not return while the handler
  // could still run.
  thread->SetOnFinished([&](TObjectEx*, TProgressThreadState aState, const std::string& aMessage) {
    ++calls;
    state = aState;
    aText = aMessage;
  });
  thread->Start();
  // Up to 100 rounds per second allowed, 1000 for the default of 10, ending early once the handler
  // has run. If it never runs, the state stays tfBusy, which no test accepts.
  for (int i = 0; i < 100 * aSeconds && calls == 0; ++i) CheckSynchronize(10);
  // The handler's call does not by itself mean that the thread has ended; it is waited for before
  // the local owner destroys it.
  EXPECT_TRUE(thread->WaitFor(5000));
  // Cleared before the thread object goes away, so that callbacks testing the pointer do not use a
  // dead thread.
  aRunning = nullptr;
  return state;
}

class OpticalKerning : public ::testing::Test {
 protected:
  OpticalKerning() : fMetrics(fFont.Font) {
    // Boxes whose left edge is the left bearing; right bearings set apart.
    for (const auto& [cp, lsb, rsb] : {std::tuple{'T', 10, 30}, {'c', 40, 20}, {'e', 45, 20}, {'o', 50, 20},
                                       {'a', 30, 30}, {'0', 50, 50}}) {
      // The bearings are distinct enough to show in the results: a pair's value is reduced by the
      // first glyph's right bearing and the second's left one, as in T (30) before a (30), which
      // takes off 60.
      fFont.AddBox(cp, lsb, 0, 400, 500);
      TGlyphContainer* glyph = fFont.GlyphOf(cp);
      glyph->SetName(std::string(1, static_cast<char>(cp)));
      glyph->Layers().DefaultMaster()->Metrics().SetRSBValueLL14(rsb);
    }
    // Only the right side has groups, so every left class keeps a single glyph while c, e and o
    // can share one.
    fMetrics.RightGroups = {{'c', 1}, {'e', 1}, {'o', 1}};
    fLookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
    // Sub() takes the first subtable without a check, so each lookup used here needs one from the
    // start.
    fLookup->AddSubTable();
  }
  TOpenTypeFeatureSet& Set() { return fFont.Font.GetFeatureSet(); }
  TGPOSPairLookupSub& Sub() { return *static_cast<TGPOSPairLookupSub*>(fLookup->SubTables().Items(0)); }

  TProgressThreadState Run(bool aExisting = false) {
    return RunKerning(fLookup, fMetrics, aExisting, fThread, fText);
  }
  // "first/second=xadvance" of every rule.
  std::string Rules() {
    // Rules are listed in the subtable's own order, so the expected strings also fix the order in
    // which pairs are added.
    std::string out;
    for (int32_t i = 0; i < Sub().Items().Count(); ++i) {
      const TGPOSPair& rule = Sub().Items().Items(i);
      out += (out.empty() ? "" : " ") + rule.ClassFirst()->Name() + "/" + rule.ClassSecond()->Name() + "=" +
             std::to_string(rule.LayersFirst().DefaultMaster()->Value().XAdvance());
    }
    return out;
  }
  std::vector<std::string> KernClasses() {
    std::vector<std::string> names;
    // The test for position 0 means "starts with": classes of other origin are left out, and only
    // those made by the thread are listed.
    for (int32_t i = 0; i < Set().GlyphClasses().ItemCount(); ++i)
      if (Set().GlyphClasses().GetItem(i)->Name().rfind("Kern_", 0) == 0)
        names.push_back(Set().GlyphClasses().GetItem(i)->Name());
    return names;
  }

  // Declared first, so the short script table is in place before the font is built and is restored
  // only after everything else is destroyed.
  ScriptData fScripts;
  testing_support::TSpacedFont fFont;
  TMetricsDouble fMetrics;
  TGPOSPairLookup* fLookup = nullptr;
  TOpticalKerningThread* fThread = nullptr;
  std::string fText;
};

TEST_F(OpticalKerning, ClassPairValueLessTheBearingsAndTrimmedPairsLeaveNoClasses) {
  fMetrics.Options.TrimValue = 5;
  // Only T with c has a value. The rule still covers e and o, because the class is asked for
  // through its primary glyph and not glyph by glyph.
  fMetrics.Values = {{{'T', 'c'}, -70}};
  ASSERT_EQ(Run(), TProgressThreadState::tfCompleted) << fText;
  // -70 - rsb(T) 30 - lsb(c) 40; the right class {c, e, o} is named after c.
  EXPECT_EQ(Rules(), "Kern_First_T/Kern_Second_c=-140");
  EXPECT_EQ(KernClasses(), (std::vector<std::string>{"Kern_First_T", "Kern_Second_c"}));
  // The class holds c, e and o although the metrics list no value for T with e or with o.
  EXPECT_EQ(Sub().Items().Items(0).ClassSecond()->Glyphs().Count(), 3);
  EXPECT_EQ(fMetrics.Asked.count('0'), 0u) << "digits get no class";

  // -3 after the bearings: below the trim, and no class is left behind.
  Set().GlyphClasses().Clear();
  // A fresh lookup gives Sub() an empty subtable, so the rule of the first run cannot be taken for
  // a result of the second.
  fLookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
  fLookup->AddSubTable();
  // 67 - 30 - 40 = -3, whose size is under the trim of 5.
  fMetrics.Values = {{{'T', 'c'}, 67}};
  ASSERT_EQ(Run(), TProgressThreadState::tfCompleted) << fText;
  EXPECT_EQ(Sub().Items().Count(), 0);
  EXPECT_TRUE(KernClasses().empty());
}

TEST_F(OpticalKerning, LowerUpperExclusionAndClamping) {
  // The exclusion depends on letter case, so the general categories are supplied for the letters
  // for as long as this scope lives.
  const container_test::TCharacterDataScope data({{'T', gcUppercaseLetter, bcLeftToRight}, {'a', gcLowercaseLetter, bcLeftToRight},
                                  {'c', gcLowercaseLetter, bcLeftToRight}, {'e', gcLowercaseLetter, bcLeftToRight},
                                  {'o', gcLowercaseLetter, bcLeftToRight}});
  fMetrics.Options.ExcludeLowerUpper = true;
  // (T, a) becomes -50 - 30 - 30 = -110. (T, c) becomes -40000 - 30 - 40 = -40070, which does not
  // fit the 16-bit field and ends at -32768 instead of wrapping to a positive number.
  fMetrics.Values = {{{'a', 'T'}, -50}, {{'T', 'a'}, -50}, {{'T', 'c'}, -40000}};
  ASSERT_EQ(Run(), TProgressThreadState::tfCompleted) << fText;
  // (a, T) skipped; (T, a) kerned; a value past 16 bits is clamped.
  EXPECT_EQ(Rules(), "Kern_First_T/Kern_Second_c=-32768 Kern_First_T/Kern_Second_a=-110");
}

TEST_F(OpticalKerning, AbortInThePairPhaseKeepsTheClasses) {
  fMetrics.Values = {{{'T', 'c'}, -70}};
  // The first pair request asks the running thread to stop. The classes must already exist by
  // then, as they are built before any pair is requested.
  fMetrics.OnPair = [this] {
    if (fThread != nullptr) fThread->Terminate();
  };
  EXPECT_EQ(Run(), TProgressThreadState::tfAbortedByUser);
  // One request exactly: the thread checks for the stop before it asks for a further pair.
  EXPECT_EQ(fMetrics.PairRequests, 1);
  EXPECT_FALSE(KernClasses().empty());
}

TEST_F(OpticalKerning, RecomputingSetsOnlyTheFirstSideOfTheDefaultMaster) {
  TGlyphClassList& classes = Set().GlyphClasses();
  // The reference is read again after the run, so recomputing has to change this rule in place and
  // not replace it.
  TGPOSPair& rule = Sub().AddPair(classes.ForceByGlyph(fFont.GlyphOf('T')), classes.ForceByGlyph(fFont.GlyphOf('c')));
  rule.LayersFirst().SetEmpty();
  // Both sides start with different non-zero advances, so an untouched side (7) can be told from
  // one that was recomputed or cleared.
  rule.LayersFirst().DefaultMaster()->Value().SetXAdvance(5);
  rule.LayersSecond().SetEmpty();
  rule.LayersSecond().DefaultMaster()->Value().SetXAdvance(7);
  fMetrics.Values = {{{'T', 'c'}, -70}};
  // The flag makes the thread work on the rules already present: -70 - 30 - 40 = -140 replaces the
  // 5.
  ASSERT_EQ(Run(true), TProgressThreadState::tfCompleted) << fText;
  EXPECT_EQ(rule.LayersFirst().DefaultMaster()->Value().XAdvance(), -140);
  EXPECT_EQ(rule.LayersSecond().DefaultMaster()->Value().XAdvance(), 7);
}

// Humor Sans: handwriting-like outlines without kerning of their own.
const char* const kHumorSans = "/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf";

// Prints, per character, "glyph <code point> <name> <advance>" and its
// contours as "contour <points> 1" and "x y on" lines, scaled to 2048 units
// per em as generated fonts are.
const char* const kTakeOutlines = R"(import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
scale = 2048 / font['head'].unitsPerEm
cmap = font.getBestCmap()
glyf = font['glyf']
for c in 'AHLTVWYacelno ':
    name = cmap[ord(c)]
    g = glyf[name]
    print('glyph', ord(c), name, round(font['hmtx'][name][0] * scale))
    start = 0
    for end in (g.endPtsOfContours if g.numberOfContours > 0 else []):
        print('contour', end - start + 1, 1)
        for i in range(start, end + 1):
            print('%.3f %.3f %d' % (g.coordinates[i][0] * scale, g.coordinates[i][1] * scale, g.flags[i] & 1))
        start = end + 1
)";

TEST(OpticalKerningOfAFont, HandwritingLikeOutlinesGetPlausibleKerning) {
  namespace fs = std::filesystem;
  if (!fs::exists(kHumorSans)) GTEST_SKIP() << "fonts-humor-sans is not installed";
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::path(::testing::TempDir()) / ("humor_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string script = (dir / "take.py").string();
  SaveToFileAtomically(script, kTakeOutlines, std::char_traits<char>::length(kTakeOutlines));
  // Error output is joined to the dump, so a failing script shows its message in the assertions
  // below.
  const std::string dump = testing_support::RunCommand("/usr/bin/python3 " + script + " " + kHumorSans + " 2>&1");
  // With an error code, a failed clean-up does not throw and so does not fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  ScriptData scripts;
  testing_support::TSpacedFont spaced;
  TFontContainer& font = spaced.Font;
  // Must equal the scale used by the script, and the 2048 by which kerning is divided further
  // down.
  font.GlobalMetrics().UnitsPerEm = 2048;
  std::istringstream lines(dump);
  std::string word;
  TGlyphContainer* glyph = nullptr;
  TContour* contour = nullptr;
  int32_t points = 0, glyphs = 0;
  // The first word decides the kind of line; anything but "glyph" or "contour" is taken as the x
  // of a point. If the script failed, its message lands in that branch and is stopped by the null
  // check on contour before any number is parsed from it.
  while (lines >> word) {
    if (word == "glyph") {
      int32_t code = 0, advance = 0;
      std::string name;
      lines >> code >> name >> advance;
      // A new font has its space already.
      if (!font.GlyphByCodepoint(code, glyph) || glyph == nullptr) glyph = font.Glyph(spaced.Add(code, {}));
      ++glyphs;
      glyph->SetName(name);
      glyph->DefaultMetrics()->InitAW(advance);
    } else if (word == "contour") {
      int32_t count = 0, closed = 0;
      lines >> count >> closed;
      ASSERT_NE(glyph, nullptr) << dump.substr(0, 300);
      auto created = std::make_unique<TContour>(bcQuadraticTTF);
      created->SetClosed(closed != 0);
      // The raw pointer is kept because ownership moves to the outline on the next line, while the
      // points are only added by later lines.
      contour = created.get();
      glyph->Layers().DefaultMaster()->Outline().Elements().AddPath(std::move(created));
    } else {
      double y = 0;
      int on = 0;
      lines >> y >> on;
      ASSERT_NE(contour, nullptr) << dump.substr(0, 300);
      contour->AddNewPointDouble(std::stod(word), y, on != 0);
      ++points;
    }
  }
  // One glyph for each of the 14 characters in the script, the space included.
  ASSERT_EQ(glyphs, 14) << dump.substr(0, 300);
  // Fixes the outlines that the later limits were measured on; another edition of the font would
  // fail here and not in a puzzling kerning value.
  ASSERT_EQ(points, 1186);

  // Side bearings as a generated font gets them, then the kerning command's
  // run: its engine settings, trim 5, no figures.
  TFontGenerationContext generation;
  generation.FontContainer = &font;
  // The bearings have to be final before the thread runs, since they are subtracted from every
  // pair value; changing them afterwards would leave the kerning wrong.
  CalculateFontMetrics(generation);
  TOpticalMetrics engine(&font, font.FontMasters().DefaultMaster());
  engine.SetUpemPerc(kGenerationUpemPerc);
  engine.SetFaultFactor1(kGenerationFaultFactor1);
  engine.TrimValue = 5;
  engine.Figures = 0;
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(2));
  lookup->AddSubTable();
  lookup->SetName("latn_kern");
  TOpticalKerningThread* running = nullptr;
  std::string text;
  // The real engine needs far longer than the scripted metrics, hence 120 seconds, or 12000 rounds
  // of serving the queue.
  ASSERT_EQ(RunKerning(lookup, engine, false, running, text, 120), TProgressThreadState::tfCompleted) << text;
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), lookup, false);
  // Whether glyphs shared a class is taken from the result and not assumed; it decides below if a
  // class-based subtable must be present.
  bool sharedClass = false;
  for (int32_t i = 0; i < set.GlyphClasses().ItemCount(); ++i)
    sharedClass = sharedClass || set.GlyphClasses().GetItem(i)->Glyphs().Count() > 1;

  TOpenTypeFeatureFontStream gpos;
  set.SaveToFontStream(gpos);
  TOpenTypeFeatureFontStream gdef;
  set.SaveToFontGDEFStream(gdef);
  testing_support::TLayoutCheckRequest request;
  request.fUnitsPerEm = 2048;
  request.fPairs = true;
  std::map<std::string, int32_t> advances;
  // Names and advances are pushed in glyph order, because the written tables refer to glyphs by
  // index.
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    TGlyphContainer* g = font.Glyph(i);
    request.fGlyphs.push_back(g->Name());
    request.fAdvances.push_back(g->DefaultMetrics()->IntValueAW());
    advances[g->Name()] = request.fAdvances.back();
    // Glyphs without a positive code point stay reachable by index only.
    if (g->FirstCodePoint() > 0) request.fCmap[static_cast<uint32_t>(g->FirstCodePoint())] = g->Name();
    TOutlineContours contours;
    // The outline is first turned into plain contours, whose coordinates are then rounded to whole
    // units.
    g->Layers().DefaultMaster()->Outline().ConvertToSimple(contours);
    auto& outline = request.fOutlines[g->Name()];
    for (const TContour* c : contours) {
      outline.emplace_back();
      for (const TTrueTypePoint* p : *c)
        outline.back().push_back({static_cast<int32_t>(std::lround(p->Coordinate.X)),
                                  static_cast<int32_t>(std::lround(p->Coordinate.Y)), p->OnCurve});
    }
  }
  const std::string sample = "AVTAWAY To LT";
  // The same text is shaped with and without kerning; the position in this list gives the "shape
  // 0" and "shape 1" looked for at the end.
  request.fShapes = {{sample, "kern"}, {sample, "-kern"}};
  request.fTables["GPOS"].assign(gpos.Memory(), gpos.Memory() + gpos.Size());
  request.fTables["GDEF"].assign(gdef.Memory(), gdef.Memory() + gdef.Size());
  const std::string out = testing_support::RunLayoutCheck(request);

  EXPECT_NE(out.find("ots: ok\n"), std::string::npos) << out;
  ASSERT_NE(out.find("--- pairs"), std::string::npos) << out;
  ASSERT_NE(out.find("--- ttx"), std::string::npos) << out;
  const std::string ttx = out.substr(out.find("--- ttx"));
  auto occurrences = [&ttx](const std::string& aText) {
    int32_t n = 0;
    // The search resumes one character further on, not after the whole match.
    for (size_t at = ttx.find(aText); at != std::string::npos; at = ttx.find(aText, at + 1)) ++n;
    return n;
  };
  // Together with the next check this proves that there is exactly one lookup and that it is of
  // the pair type.
  EXPECT_EQ(occurrences("<LookupType value=\"2\"/>"), 1) << ttx;
  EXPECT_EQ(occurrences("<LookupType value="), 1) << ttx;
  EXPECT_EQ(occurrences("<ScriptTag value=\"DFLT\"/>"), 0) << ttx;
  EXPECT_EQ(occurrences("<ScriptTag value=\"latn\"/>"), 1) << ttx;
  EXPECT_EQ(occurrences("<FeatureTag value=\"kern\"/>"), 1) << ttx;
  if (sharedClass) {
    EXPECT_GT(occurrences("Format=\"2\">"), 0) << ttx;
  }

  // The pairs fontTools reads back, in em.
  std::map<std::pair<std::string, std::string>, int32_t> pairs;
  {
    // 10 skips the nine characters of "--- pairs" and the line end, leaving the count and then one
    // triple per pair.
    std::istringstream listed(out.substr(out.find("--- pairs") + 10));
    int32_t count = 0;
    listed >> count;
    std::string first, second;
    int32_t value = 0;
    for (int32_t i = 0; i < count && listed >> first >> second >> value; ++i) pairs[{first, second}] = value;
    // A list that is cut short, or one that names a pair twice, leaves fewer entries than the
    // count says.
    ASSERT_EQ(static_cast<int32_t>(pairs.size()), count) << out;
  }
  // A pair that is not listed counts as no kerning, so trimmed pairs can be compared like the
  // others.
  const auto kern = [&pairs](const std::string& aFirst, const std::string& aSecond) {
    const auto it = pairs.find({aFirst, aSecond});
    return it == pairs.end() ? 0.0 : it->second / 2048.0;
  };
  // Each at least 0.015 em below H/H (a first estimate said 0.02): the
  // optical side bearings of generation already give A a negative left
  // bearing and W and V narrow right ones, so V/A and W/a start close and
  // their kerning stays small (-0.017 em).
  const double flat = kern("H", "H");
  // In units, 0.015 em is 30.72: with H/H at 0, a pair at -31 passes the last check and one at -30
  // fails it. The limit of -0.25 em, or -512 units, catches glyphs pushed into each other.
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"A", "V"}, {"V", "A"}, {"A", "T"}, {"T", "A"}, {"T", "o"}, {"T", "a"}, {"Y", "o"}, {"L", "T"},
           {"V", "o"}, {"W", "a"}}) {
    const double value = kern(first, second);
    EXPECT_LT(value, -0.01) << first << second;
    EXPECT_GT(value, -0.25) << first << second;
    EXPECT_LE(value, flat - 0.015) << first << second;
  }
  for (const auto& [first, second] :
       std::vector<std::pair<std::string, std::string>>{{"H", "H"}, {"n", "n"}, {"H", "n"}, {"l", "l"}})
    EXPECT_LE(std::abs(kern(first, second)), 0.05) << first << second;
  // A looser bound for pairs not named above: 0.3 em is 614.4 units, so 614 is the largest
  // adjustment accepted in either direction.
  for (const auto& [glyphs, value] : pairs)
    EXPECT_LE(std::abs(value / 2048.0), 0.3) << glyphs.first << glyphs.second;

  // HarfBuzz applies what fontTools reads: the hmtx advance plus the pair a
  // glyph starts.
  std::string kerned = "shape 0:", plain = "shape 1:";
  // The adjustment is added to the first glyph of a pair, because only the first side of a rule is
  // filled. An advance of 1000 followed by a pair of -40 would be expected as 960; the last glyph
  // has no successor and keeps its plain advance.
  for (size_t i = 0; i < sample.size(); ++i) {
    const std::string name = request.fCmap[static_cast<uint8_t>(sample[i])];
    const std::string next = i + 1 < sample.size() ? request.fCmap[static_cast<uint8_t>(sample[i + 1])] : "";
    const auto pair = pairs.find({name, next});
    kerned += " " + name + "=" + std::to_string(advances[name] + (pair == pairs.end() ? 0 : pair->second));
    plain += " " + name + "=" + std::to_string(advances[name]);
  }
  // The line end is part of the search, so extra glyphs after the expected ones are noticed too.
  EXPECT_NE(out.find(kerned + "\n"), std::string::npos) << kerned << "\n" << out.substr(0, out.find("--- ttx"));
  EXPECT_NE(out.find(plain + "\n"), std::string::npos) << plain << "\n" << out.substr(0, out.find("--- ttx"));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
