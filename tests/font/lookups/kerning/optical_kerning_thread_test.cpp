#include "font/lookups/kerning/optical_kerning_thread.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "font/container/container_test_support.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "runtime/threads/main_thread_queue.h"
#include "templates/metrics/optical_metrics.h"
#include "templates/metrics/spaced_font.h"

namespace quillane {
namespace {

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
  TKernPair* KernValueOfGlyphIndexes(int32_t aGlyph1, int32_t aGlyph2, int32_t, int32_t) override {
    return Pair(fFont.Glyph(aGlyph1)->FirstCodePoint(), fFont.Glyph(aGlyph2)->FirstCodePoint());
  }
  TKernPair* KernValueOfChars(int32_t aLeft, int32_t aRight) override {
    ++PairRequests;
    if (OnPair) OnPair();
    return Pair(aLeft, aRight);
  }
  TGlyphClass* FindMatchingGlyphClassLeft(const TGlyphClassList& aClasses, TGlyphContainer* aGlyph,
                                          const TCharList&, bool) override {
    return Match(aClasses, aGlyph, LeftGroups);
  }
  TGlyphClass* FindMatchingGlyphClassRight(const TGlyphClassList& aClasses, TGlyphContainer* aGlyph,
                                           const TCharList&, bool) override {
    return Match(aClasses, aGlyph, RightGroups);
  }

  TOpticalKerningOptions Options;
  std::map<int32_t, int32_t> LeftGroups, RightGroups;
  std::map<std::pair<int32_t, int32_t>, int32_t> Values;
  std::set<int32_t> Asked;
  std::function<void()> OnPair;
  int32_t PairRequests = 0;

 private:
  TKernPair* Pair(int32_t aLeft, int32_t aRight) {
    const auto it = Values.find({aLeft, aRight});
    if (it == Values.end()) return nullptr;
    fPair.Found = true;
    fPair.Value = it->second;
    return &fPair;
  }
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

class OpticalKerning : public testing::Test {
 protected:
  OpticalKerning() : fMetrics(fFont.Font) {
    // Boxes whose left edge is the left bearing; right bearings set apart.
    for (const auto& [cp, lsb, rsb] : {std::tuple{'T', 10, 30}, {'c', 40, 20}, {'e', 45, 20}, {'o', 50, 20},
                                       {'a', 30, 30}, {'0', 50, 50}}) {
      fFont.AddBox(cp, lsb, 0, 400, 500);
      TGlyphContainer* glyph = fFont.GlyphOf(cp);
      glyph->SetName(std::string(1, static_cast<char>(cp)));
      glyph->Layers().DefaultMaster()->Metrics().SetRSBValueLL14(rsb);
    }
    fMetrics.RightGroups = {{'c', 1}, {'e', 1}, {'o', 1}};
    fLookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
    fLookup->AddSubTable();
  }
  TOpenTypeFeatureSet& Set() { return fFont.Font.GetFeatureSet(); }
  TGPOSPairLookupSub& Sub() { return *static_cast<TGPOSPairLookupSub*>(fLookup->SubTables().Items(0)); }

  TProgressThreadState Run(bool aExisting = false) {
    auto thread = CreateThreadEx<TOpticalKerningThread>();
    thread->Lookup = fLookup;
    thread->OpticalMetrics = &fMetrics;
    thread->PerformOnExistingLookup = aExisting;
    fThread = thread.get();
    TProgressThreadState state = TProgressThreadState::tfBusy;
    int calls = 0;
    thread->SetOnFinished([&](TObjectEx*, TProgressThreadState aState, const std::string& aText) {
      ++calls;
      state = aState;
      fText = aText;
    });
    thread->Start();
    for (int i = 0; i < 1000 && calls == 0; ++i) CheckSynchronize(10);
    EXPECT_TRUE(thread->WaitFor(5000));
    fThread = nullptr;
    return state;
  }
  // "first/second=xadvance" of every rule.
  std::string Rules() {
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
    for (int32_t i = 0; i < Set().GlyphClasses().ItemCount(); ++i)
      if (Set().GlyphClasses().GetItem(i)->Name().rfind("Kern_", 0) == 0)
        names.push_back(Set().GlyphClasses().GetItem(i)->Name());
    return names;
  }

  ScriptData fScripts;
  testing_support::TSpacedFont fFont;
  TMetricsDouble fMetrics;
  TGPOSPairLookup* fLookup = nullptr;
  TOpticalKerningThread* fThread = nullptr;
  std::string fText;
};

TEST_F(OpticalKerning, ClassPairValueLessTheBearingsAndTrimmedPairsLeaveNoClasses) {
  fMetrics.Options.TrimValue = 5;
  fMetrics.Values = {{{'T', 'c'}, -70}};
  ASSERT_EQ(Run(), TProgressThreadState::tfCompleted) << fText;
  // -70 - rsb(T) 30 - lsb(c) 40; the right class {c, e, o} is named after c.
  EXPECT_EQ(Rules(), "Kern_First_T/Kern_Second_c=-140");
  EXPECT_EQ(KernClasses(), (std::vector<std::string>{"Kern_First_T", "Kern_Second_c"}));
  EXPECT_EQ(Sub().Items().Items(0).ClassSecond()->Glyphs().Count(), 3);
  EXPECT_EQ(fMetrics.Asked.count('0'), 0u) << "digits get no class";

  // -3 after the bearings: below the trim, and no class is left behind.
  Set().GlyphClasses().Clear();
  fLookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
  fLookup->AddSubTable();
  fMetrics.Values = {{{'T', 'c'}, 67}};
  ASSERT_EQ(Run(), TProgressThreadState::tfCompleted) << fText;
  EXPECT_EQ(Sub().Items().Count(), 0);
  EXPECT_TRUE(KernClasses().empty());
}

TEST_F(OpticalKerning, LowerUpperExclusionAndClamping) {
  const container_test::TCharacterDataScope data({{'T', gcUppercaseLetter, bcLeftToRight}, {'a', gcLowercaseLetter, bcLeftToRight},
                                  {'c', gcLowercaseLetter, bcLeftToRight}, {'e', gcLowercaseLetter, bcLeftToRight},
                                  {'o', gcLowercaseLetter, bcLeftToRight}});
  fMetrics.Options.ExcludeLowerUpper = true;
  fMetrics.Values = {{{'a', 'T'}, -50}, {{'T', 'a'}, -50}, {{'T', 'c'}, -40000}};
  ASSERT_EQ(Run(), TProgressThreadState::tfCompleted) << fText;
  // (a, T) skipped; (T, a) kerned; a value past 16 bits is clamped.
  EXPECT_EQ(Rules(), "Kern_First_T/Kern_Second_c=-32768 Kern_First_T/Kern_Second_a=-110");
}

TEST_F(OpticalKerning, AbortInThePairPhaseKeepsTheClasses) {
  fMetrics.Values = {{{'T', 'c'}, -70}};
  fMetrics.OnPair = [this] {
    if (fThread != nullptr) fThread->Terminate();
  };
  EXPECT_EQ(Run(), TProgressThreadState::tfAbortedByUser);
  EXPECT_EQ(fMetrics.PairRequests, 1);
  EXPECT_FALSE(KernClasses().empty());
}

TEST_F(OpticalKerning, RecomputingSetsOnlyTheFirstSideOfTheDefaultMaster) {
  TGlyphClassList& classes = Set().GlyphClasses();
  TGPOSPair& rule = Sub().AddPair(classes.ForceByGlyph(fFont.GlyphOf('T')), classes.ForceByGlyph(fFont.GlyphOf('c')));
  rule.LayersFirst().SetEmpty();
  rule.LayersFirst().DefaultMaster()->Value().SetXAdvance(5);
  rule.LayersSecond().SetEmpty();
  rule.LayersSecond().DefaultMaster()->Value().SetXAdvance(7);
  fMetrics.Values = {{{'T', 'c'}, -70}};
  ASSERT_EQ(Run(true), TProgressThreadState::tfCompleted) << fText;
  EXPECT_EQ(rule.LayersFirst().DefaultMaster()->Value().XAdvance(), -140);
  EXPECT_EQ(rule.LayersSecond().DefaultMaster()->Value().XAdvance(), 7);
}

}  // namespace
}  // namespace quillane
