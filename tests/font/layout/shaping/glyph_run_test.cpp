#include "font/layout/shaping/glyph_run.h"

#include <gtest/gtest.h>

#include <cmath>

#include "font/container/smart_text.h"
#include "font/glyph/outline_metrics.h"
#include "rtl/sysutils.h"
#include "shaping_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;

constexpr uint32_t kLatn = LayoutTagValue("latn");
constexpr uint32_t kArab = LayoutTagValue("arab");

class GlyphRunText : public ShapingTest {
 protected:
  GlyphRunText() {
    Named(".notdef", gotUnassigned);
    Chars({'a', 'b', 'x', '/', ' ', 'A'});
    Named("A.sc");
  }
};

TEST_F(GlyphRunText, GlyphReferencesInText) {
  struct TCase {
    const char* text;
    const char* names;
  } cases[] = {
      {"a//b", "a slash b"},
      {"/?", ".notdef"},
      {"/newline x", "newline|x"},
      {"/A.sc\\b", "A.sc b"},
      {"/zzz", "slash .notdef .notdef .notdef"},
      {"/A b", "A space b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TGlyphRun run(&fFont);
    run.AddText(c.text, nullptr, nullptr);
    EXPECT_EQ(Names(run), c.names);
  }
  TGlyphRun run(&fFont);
  run.AddText("/?", nullptr, nullptr);
  EXPECT_EQ(run.Items(0).Items(0).OriginalCodepoint(), -1);
  TGlyphRun active(&fFont);
  active.AddText("/?", Char('b'), nullptr);
  EXPECT_EQ(Names(active), "b");
}

TEST_F(GlyphRunText, CharactersTabsLineBreaksAndSymbolFonts) {
  TGlyphRun run(&fFont);
  run.AddString("a\r\nb\rx\ta", nullptr);
  // One line break for CR LF; the lone CR is looked up (and missing); TAB is a space.
  EXPECT_EQ(Names(run), "a newline|b .notdef x space a");
  EXPECT_EQ(run.MissingChars().Count(), 1);
  EXPECT_EQ(run.MissingChars()[0], 13);
  EXPECT_EQ(run.Items(1).Items(3).OriginalCodepoint(), 32);

  TFontContainer symbol;
  symbol.Init(true, 0);
  symbol.BeginUpdate();
  TGlyphContainer* symbolA = symbol.AddCharacterEx(0xF041);
  symbol.EndUpdate(false);
  TGlyphRun symbolRun(&symbol);
  TGlyphPositioning* a = symbolRun.AddChar('A', nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Glyph(), symbolA);
  EXPECT_EQ(a->OriginalCodepoint(), 0xF041);
  // A line break stays one in a symbol font.
  EXPECT_TRUE(symbolRun.AddChar(10, nullptr, nullptr)->IsNewLine());
}

// An advance far beyond any em (the project reader refuses one, other
// paths may still make it) is held to the furthest a stored coordinate may
// lie, so that the preview's sums of advances keep room; NaN counts as 0.
TEST_F(GlyphRunText, AdvancesBeyondAnyEmAreHeld) {
  const struct {
    double Advance;
    int32_t Held;
  } cases[] = {{1e30, 10000000}, {-1.65e35, -10000000}, {1234.5, 1234}, {std::nan(""), 0}};
  TOutlineMetrics& metrics = *Char('a')->DefaultMetrics();
  for (const auto& c : cases) {
    metrics.VFInc(0, -metrics.ValueAW(), 0, 0);
    metrics.VFInc(0, c.Advance, 0, 0);
    TGlyphRun run(&fFont);
    run.AddText("a", nullptr, nullptr);
    EXPECT_EQ(run.Items(0).Items(0).AdvanceWidth(), c.Held) << c.Advance;
  }
}

TEST_F(GlyphRunText, MissingCharactersAreListedOnceAndReportedFirst) {
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  font.AddGlyph()->SetName(".notdef");
  font.EndUpdate(false);
  TGlyphRun run(&font);
  run.AddText("AbA", nullptr, nullptr);
  EXPECT_EQ(Names(run), ".notdef .notdef .notdef");
  EXPECT_EQ(run.MissingChars().Count(), 2);
  run.AddMissingCharsToDebug();
  EXPECT_EQ(run.DebugRoot().Actions().Items(0).DisplayName(), "Missing characters: /A/b");

  TFontContainer empty;
  ASSERT_EQ(empty.GlyphCount(), 0);
  TGlyphRun nothing(&empty);
  EXPECT_EQ(nothing.AddChar('A', nullptr, nullptr), nullptr);
  EXPECT_EQ(nothing.Count(), 0);
}

TEST_F(GlyphRunText, FeatureSettingsSegments) {
  TGlyphRun run(&fFont);
  run.AddText("a/otsettings=liga-kern b/otsettings+normalize a/otsettingsliga b", nullptr, nullptr);
  ASSERT_EQ(run.Count(), 7);
  const TScriptSegment& settings = run.Items(1);
  EXPECT_TRUE(settings.FeatureTagsOnly());
  EXPECT_EQ(settings.Count(), 0);
  EXPECT_TRUE(settings.ClearCurrentFeatureTags());
  TOpenTypeFeatureTagRecList tags;
  tags.AddKernFeature();
  settings.OverrideFeatureSettings(tags);
  ASSERT_EQ(tags.Count(), 1);
  EXPECT_EQ(tags[0], FeatureTag("liga"));
  // The next switches add to the same list.
  run.Items(3).OverrideFeatureSettings(tags);
  EXPECT_TRUE(tags.Contains(TOpenTypeFeatureTagRec(kNormalizeFeatureTag)));
  // "l" is taken as a sign without effect.
  const TScriptSegment& noEffect = run.Items(5);
  EXPECT_EQ(noEffect.FeatureTagsInclude().Count() + noEffect.FeatureTagsExclude().Count(), 0);
  EXPECT_FALSE(noEffect.ClearCurrentFeatureTags());
  // A feature-settings segment takes no glyph: "b" starts a segment of its own.
  EXPECT_EQ(Names(run), "a||b||a||b");
}

TEST_F(GlyphRunText, SegmentsFollowScriptAndDirection) {
  Chars({0x0628, 0x0629, '1', '2', 0x0301, 0x064E});
  TGlyphRun run(&fFont);
  // Arabic, a space, Latin: the space starts the Latin segment.
  run.AddText("\u0628\u064E\u0629 ab\u0301", nullptr, nullptr);
  ASSERT_EQ(run.Count(), 2);
  EXPECT_EQ(run.Items(0).Script(), kArab);
  EXPECT_EQ(run.Items(0).Count(), 3);  // the fatha stays with its base
  EXPECT_FALSE(run.Items(0).LTR());
  EXPECT_EQ(run.Items(1).Items(0).OriginalCodepoint(), ' ');
  EXPECT_EQ(run.Items(1).Count(), 4);
  EXPECT_EQ(run.Items(1).Script(), kLatn);

  // Digits inside Arabic get a segment of their own, latn after Prepare.
  TGlyphRun digits(&fFont);
  digits.AddText("\u062812\u0628", nullptr, nullptr);
  ASSERT_EQ(digits.Count(), 3);
  EXPECT_EQ(digits.Items(1).Count(), 2);
  EXPECT_TRUE(IsNeutralScript(digits.Items(1).Script()));
  digits.Prepare(0);
  EXPECT_EQ(digits.Items(1).Script(), kLatn);
  EXPECT_EQ(digits.Items(0).BidiClass(), bcArabicLetter);
}

TEST_F(GlyphRunText, PreviewTextMarksTheCaretAndKeepsItOutOfSubstitution) {
  TSmartText text;
  text.AddText("ab/A.sc");
  text.SetCurrent(1);
  TGlyphRun run(&fFont);
  TGlyphPositioning* current = run.AddSmartText(text, nullptr);
  EXPECT_EQ(Names(run), "a b A.sc");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Glyph(), Char('b'));
  EXPECT_TRUE(current->IsCurrent());
  EXPECT_FALSE(current->IncludeGSUB);
  EXPECT_EQ(run.GetCurrent(), current);
  EXPECT_EQ(text.Items(1)->Destination(), current);
  EXPECT_TRUE(run.Items(0).Items(0).IncludeGSUB);
}

TEST_F(GlyphRunText, TimeLimitWrapsAndRandomNumbersRepeat) {
  uint32_t now = 0xFFFFFFFFu;
  SetTickCountOverride([&now] { return now; });
  TGlyphRun run(&fFont);
  EXPECT_FALSE(run.OutOfTime());
  run.Prepare(0);
  now += 100000;
  EXPECT_FALSE(run.OutOfTime());
  run.Prepare(1);  // across the wrap of the clock
  now += 1;
  EXPECT_FALSE(run.OutOfTime());
  now += 1;
  EXPECT_TRUE(run.OutOfTime());
  SetTickCountOverride(nullptr);

  TGlyphRun other(&fFont);
  std::vector<int32_t> first;
  std::vector<int32_t> second;
  for (int i = 0; i < 5; ++i) first.push_back(run.Random(1000));
  for (int i = 0; i < 5; ++i) second.push_back(other.Random(1000));
  EXPECT_EQ(first, second);
  run.ClearAndInit(false);
  EXPECT_EQ(run.Random(1000), first[0]);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
