// Optical side bearings: the group means with their outlier rule, tabular
// figures, the clean-up, whole runs by the figure option and the letter
// groups, and a threaded run cancelled midway.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "runtime/threads/progress_thread.h"
#include "support/font_data_fixture.h"
#include "templates/metrics/optical_side_bearings.h"
#include "templates/metrics/spaced_font.h"
#include "translation/translator_repository.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::TSpacedFont;

// Pair values set by hand: found, with the value given.
void SetPair(TOpticalMetrics& aEngine, int32_t aLeft, int32_t aRight, int32_t aValue) {
  // The pair belongs to the engine, so writing through the pointer sets what its later group
  // calculations read.
  TKernPair* pair = aEngine.KernValueOfChars(aLeft, aRight);
  // ASSERT_NE returns from this helper alone: a null pointer is not written through, but the
  // calling test goes on.
  ASSERT_NE(pair, nullptr);
  pair->Found = true;
  pair->Value = aValue;
}

TEST(OpticalSideBearings, TheTextsAreRegisteredWhenTheProgramStarts) {
  std::vector<std::string> names;
  // Names are compared, not addresses, so the collector may hold its own records of the snippets.
  for (const TSnippetRec& snippet : LanguageManager()->Collector().SnippetRecs()) names.push_back(snippet.Name);
  for (const TSnippetRec* snippet : {&MetricsAnalyzingProgress, &GlobalTextCancelling})
    EXPECT_NE(std::find(names.begin(), names.end(), snippet->Name), names.end()) << snippet->Name;
  // The placeholder takes the character at hand; the run test below expects "Analyzing character:
  // a" from it.
  EXPECT_EQ(MetricsAnalyzingProgress.Text, "Analyzing character: %s");
  EXPECT_EQ(GlobalTextCancelling.Text, "Cancelling...");
}

TEST(OpticalSideBearings, GroupMeansLeaveFarOutliersOut) {
  TSpacedFont f;
  // Six partners, a to f, one for each value of the longest case; a case with a seventh value
  // needs another glyph here.
  for (int32_t c = 'a'; c <= 'f'; ++c) f.AddBox(c, 0, 0, 300, 500);
  f.AddBox('x', 0, 0, 300, 500);
  const struct {
    std::vector<int32_t> Values;
    int32_t Integer;  // CalcLSB / CalcRSB
    int32_t Float;    // CalcFreqLSB / CalcFreqRSB
  } cases[] = {
      // The mean 150 has a deviation of 111.8; 400 lies more than two away.
      {{100, 100, 100, 100, 100, 400}, 70, 70},
      // Fewer values: the outlier lies within two deviations and stays.
      {{100, 100, 100, 400}, 145, 145},
      // One pair: its value.
      {{100}, 70, 70},
      // The integer mean truncates (101), the float one rounds 101.5 to even.
      {{100, 103}, 71, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Values));
    // A new engine for each case, so pairs set for an earlier case cannot count in this one.
    TOpticalMetrics engine(&f.Font, nullptr);
    engine.SetFaultFactor1(25);
    TCharList partners, x;
    x.push_back('x');
    for (size_t i = 0; i < c.Values.size(); ++i) {
      const auto partner = static_cast<int32_t>('a' + i);
      partners.push_back(partner);
      // Each value is set in both orders: partner before x feeds the left bearing of x, x before
      // partner its right one.
      SetPair(engine, partner, 'x', c.Values[i]);
      SetPair(engine, 'x', partner, c.Values[i]);
    }
    int64_t sum = 0;
    for (const int32_t v : c.Values) sum += v;
    TCharMetricsObjectList list;
    // The expected average is half the mean pair value, truncated, and it keeps outliers: the
    // first case gives 900 / 12 = 75, where dropping the 400 would give 50. The last gives 203 / 4
    // = 50.
    EXPECT_EQ(engine.CalcAvgRSBByKernMetrics(list, partners, x, 0, 100),
              static_cast<int32_t>(sum / (2 * static_cast<int64_t>(c.Values.size()))));
    // The 30 is taken off the group mean. In the first case 400 is 250 away from 150, more than 2
    // * 111.8 = 223.6, so the mean becomes 100 and the bearing 70. In the second the mean is 175
    // and the deviation 129.9; 225 is within 259.8, so the bearing is 175 - 30 = 145.
    engine.CalcLSB(list, partners, x, 30, 0, 100);
    engine.CalcRSB(list, x, partners, 30, 0, 100);
    // Both calls write to the one entry of x; the partners get none. The assertion also guards the
    // pointers used next.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.CharMetricsByCodePoint('x')->lsb, c.Integer);
    EXPECT_EQ(list.CharMetricsByCodePoint('x')->rsb, c.Integer);
    // These overwrite the bearings just checked, which is why the averages at the end of the loop
    // are compared with the float results.
    engine.CalcFreqLSB(list, partners, x, 30, 0, 100);
    engine.CalcFreqRSB(list, x, partners, 30, 0, 100);
    EXPECT_EQ(list.CharMetricsByCodePoint('x')->lsb, c.Float);
    EXPECT_EQ(list.CharMetricsByCodePoint('x')->rsb, c.Float);
    // A code point without any found pair gets no entry.
    TCharList missing;
    missing.push_back('q');
    engine.CalcLSB(list, partners, missing, 30, 0, 100);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(engine.CalcAvgLSB(list, x), c.Float);
    // Without any entry to average the result is 0.
    EXPECT_EQ(engine.CalcAvgRSB(list, missing), 0);
  }
}

TEST(OpticalSideBearings, TabularFiguresShareTheMeanAdvance) {
  TSpacedFont f;
  f.AddBox('0', 0, 0, 500, 700);
  f.AddBox('1', 0, 0, 520, 700);
  f.AddBox('2', 0, 0, 560, 700);
  TOpticalMetrics engine(&f.Font, nullptr);
  TCharMetricsObjectList list;
  for (const int32_t c : {'0', '1', '2'}) {
    list.SetLSB(c, 40);
    list.SetRSB(c, 40);
  }
  list.SetLSB('A', 7);  // not a figure: left alone
  // The advances are 580, 600 and 640. Their mean, 606 when truncated, is above 0.9 * 640 = 576
  // and so is used.
  engine.CalculateTabularFigures(list);
  // Each side gets half of what the ink leaves of 606: (606 - 500) / 2 = 53, (606 - 520) / 2 = 43
  // and (606 - 560) / 2 = 23.
  const int32_t expected[][2] = {{53, 53}, {43, 43}, {23, 23}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Items(i).lsb, expected[i][0]) << i;
    EXPECT_EQ(list.Items(i).rsb, expected[i][1]) << i;
  }
  EXPECT_EQ(list.Items(3).lsb, 7);

  // Below 0.9 of the widest advance the figures get that.
  TCharMetricsObjectList wide;
  // The right bearings are not set and count as 0, so the advances are 500 and 1560. Their mean of
  // 1030 is below 0.9 * 1560 = 1404, which both figures then get.
  wide.SetLSB('0', 0);
  wide.SetLSB('2', 1000);
  engine.CalculateTabularFigures(wide);
  EXPECT_EQ(wide.Items(0).lsb + 500 + wide.Items(0).rsb, 1404);
  EXPECT_EQ(wide.Items(1).lsb + 560 + wide.Items(1).rsb, 1404);
}

TEST(OpticalSideBearings, CleanUpOfBearingsThatEatTheInk) {
  TSpacedFont f;
  // An L (600 units of ink, not symmetric) and a box (symmetric).
  f.AddPolygon('L', {{0, 0}, {0, 700}, {100, 700}, {100, 100}, {600, 100}, {600, 0}});
  f.AddBox('H', 0, 0, 600, 700);
  f.AddBox('I', 0, 0, 100, 700);
  const struct {
    int32_t Codepoint, Lsb, Rsb, CleanLsb, CleanRsb;
  } cases[] = {
      {'L', -300, -200, 50, 50},  // together beyond 0.75 of the ink
      {'L', -460, 100, 50, 100},  // one side beyond it
      {'L', -400, -40, -400, -40},
      {'H', 41, 50, 45, 45},      // symmetric: the mean, truncated
      {'H', -7, 2, -2, -2},
      {'I', 30, 30, 30, 30},      // never rasterised: untouched
  };
  TOpticalMetrics engine(&f.Font, nullptr);
  engine.BuildChar(f.Font.GlyphIndexByCodepoint('L'));
  engine.BuildChar(f.Font.GlyphIndexByCodepoint('H'));
  for (const auto& c : cases) {
    TCharMetricsObjectList list;
    list.SetLSB(c.Codepoint, c.Lsb);
    list.SetRSB(c.Codepoint, c.Rsb);
    TThreadExPtr<TOpticalMetricsThread> thread = CreateThreadEx<TOpticalMetricsThread>();
    thread->OpticalMetrics = &engine;
    thread->vCharMetricsList = &list;
    // Called directly, without starting the thread. For L the limit is 0.75 * 600 = 450: -300 and
    // -200 add up to -500, so both sides become 50; -460 alone is beyond it, so only that side
    // does; -400 and -40 make -440 and stay. For H, 91 / 2 gives 45 and -5 / 2 gives -2, truncated
    // towards zero.
    thread->CleanUp();
    EXPECT_EQ(list.Items(0).lsb, c.CleanLsb) << static_cast<char>(c.Codepoint) << c.Lsb;
    EXPECT_EQ(list.Items(0).rsb, c.CleanRsb) << static_cast<char>(c.Codepoint) << c.Lsb;
  }
}

// Fixture for whole runs: Fill supplies the glyphs, Run takes an engine and a thread through one
// complete pass, and TRun keeps the entries and progress reports for the test to check after both
// are gone.
class OpticalRuns : public testing_support::FontDataTest {
 protected:
  // Lower-case and capital letters, figures, a full stop, e acute and a
  // Greek alpha.
  static void Fill(TSpacedFont& f) {
    f.AddBox('n', 0, 0, 420, 500);
    // With n this makes two lower-case letters, the count the cancelled run asserts; another one
    // added here changes that test.
    f.AddPolygon('r', {{0, 0}, {0, 500}, {300, 500}, {300, 400}, {100, 400}, {100, 0}});
    f.AddBox('H', 0, 0, 600, 700);
    f.AddBox('0', 0, 0, 500, 700);
    f.AddBox('1', 0, 0, 300, 700);
    f.AddBox('.', 0, 0, 100, 100);
    f.AddBox(0xE9, 0, 0, 400, 500);
    f.AddBox(0x3B1, 0, 0, 400, 500);
  }
  struct TRun {
    TCharMetricsObjectList List;
    std::vector<int32_t> Progress;
    std::vector<std::string> Texts;
  };
  static void Run(TSpacedFont& f, int32_t aFigures, TRun& aRun) {
    TOpticalMetrics engine(&f.Font, nullptr);
    engine.SetFaultFactor1(25);
    // As the runs below show, 0 gives figures of equal advance, 1 still gives them bearings, and 2
    // leaves them out.
    engine.Figures = aFigures;
    TThreadExPtr<TOpticalMetricsThread> thread = CreateThreadEx<TOpticalMetricsThread>();
    thread->OpticalMetrics = &engine;
    thread->vCharMetricsList = &aRun.List;
    thread->SetOnProgress([&](TObjectEx*, const std::string& aTitle, int32_t aPercentage) {
      // Percentage and text are stored together, so equal indexes in the two vectors belong to the
      // same report.
      aRun.Progress.push_back(aPercentage);
      aRun.Texts.push_back(aTitle);
    });
    // Nothing waits after this call: the run has to be complete when it returns, as the results
    // are read at once.
    thread->ExecuteByQuillane();
    EXPECT_FALSE(thread->Aborted());
  }
};

TEST_F(OpticalRuns, FiguresLatinLettersAndTheProgress) {
  TSpacedFont f;
  Fill(f);
  TRun tabular;
  Run(f, 0, tabular);
  const TCharMetrics* zero = tabular.List.CharMetricsByCodePoint('0');
  const TCharMetrics* one = tabular.List.CharMetricsByCodePoint('1');
  ASSERT_NE(zero, nullptr);
  ASSERT_NE(one, nullptr);
  // Bearings plus ink width, 500 and 300, make the advance, which tabular figures share.
  EXPECT_EQ(zero->lsb + 500 + zero->rsb, one->lsb + 300 + one->rsb);
  for (const int32_t c : {'n', 'r', 'H', '.'}) EXPECT_NE(tabular.List.CharMetricsByCodePoint(c), nullptr) << c;
  // e acute comes last, from the other Latin letters' stages; alpha gets
  // nothing.
  EXPECT_EQ(tabular.List.Items(tabular.List.Count() - 1).CodePoint, 0xE9);
  EXPECT_EQ(tabular.List.CharMetricsByCodePoint(0x3B1), nullptr);
  ASSERT_FALSE(tabular.Progress.empty());
  EXPECT_EQ(tabular.Progress.front(), 0);
  // The font has no glyph for a, so the reports follow the range of characters and not the glyphs
  // present.
  EXPECT_EQ(tabular.Texts.front(), "Analyzing character: a");
  // The run itself stops short of reporting 100.
  for (const int32_t p : tabular.Progress) EXPECT_LT(p, 100);

  TRun proportional;
  Run(f, 1, proportional);
  EXPECT_NE(proportional.List.CharMetricsByCodePoint('0'), nullptr);
  TRun alone;
  Run(f, 2, alone);
  EXPECT_EQ(alone.List.CharMetricsByCodePoint('0'), nullptr);
  EXPECT_EQ(alone.List.CharMetricsByCodePoint('1'), nullptr);
  EXPECT_NE(alone.List.CharMetricsByCodePoint('H'), nullptr);
}

TEST_F(OpticalRuns, ACancelledThreadKeepsItsEarlierEntriesUncleaned) {
  TSpacedFont f;
  Fill(f);
  // What the lower-case stages give before any clean-up.
  TCharMetricsObjectList reference;
  {
    TOpticalMetrics e(&f.Font, nullptr);
    e.SetFaultFactor1(25);
    TCharList az;
    az.NewRange('a', 'z');
    // The order matters, as each step feeds the next: the pair average is taken off for the left
    // bearings, and the average of those left bearings is taken off for the right ones.
    int32_t avg = e.CalcAvgRSBByKernMetrics(reference, az, az, 0, 15);
    e.CalcFreqLSB(reference, az, az, avg, 15, 20);
    avg = e.CalcAvgLSB(reference, az);
    e.CalcFreqRSB(reference, az, az, avg, 20, 30);
  }
  // Of a to z the font has only n and r, and characters without a glyph get no entry.
  ASSERT_EQ(reference.Count(), 2);
  // The box n is symmetric: a clean-up would have evened its sides.
  ASSERT_NE(reference.CharMetricsByCodePoint('n')->lsb, reference.CharMetricsByCodePoint('n')->rsb);

  TOpticalMetrics engine(&f.Font, nullptr);
  engine.SetFaultFactor1(25);
  TCharMetricsObjectList list;
  TThreadExPtr<TOpticalMetricsThread> thread = CreateThreadEx<TOpticalMetricsThread>();
  thread->OpticalMetrics = &engine;
  thread->vCharMetricsList = &list;
  // A plain pointer for the callback, which must not own the thread it is called from; the thread
  // outlives its own run.
  TOpticalMetricsThread* worker = thread.get();
  thread->SetOnProgress([worker](TObjectEx*, const std::string&, int32_t aPercentage) {
    // The lower-case stages above end at 15, 20 and 30, so the first report from 30 on comes once
    // their entries are complete. Cancelling earlier would leave the list short of the reference.
    if (aPercentage < 30) return;
    worker->Abort();
    worker->Terminate();
  });
  // Starts as busy, so the check below fails if the finish handler is never called.
  TProgressThreadState finished = TProgressThreadState::tfBusy;
  thread->SetOnFinished([&](TObjectEx*, TProgressThreadState aState, const std::string&) { finished = aState; });
  thread->Start();
  // The list and the state are written by the run, so they are read only after it has ended.
  ASSERT_TRUE(thread->WaitFor(60000));
  EXPECT_EQ(finished, TProgressThreadState::tfAbortedByUser);
  EXPECT_TRUE(thread->Aborted());
  // Equal counts show that no later stage added an entry, and keep the indexes of the loop valid
  // in both lists.
  ASSERT_EQ(list.Count(), reference.Count());
  for (int32_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Items(i).CodePoint, reference.Items(i).CodePoint);
    // Exact equality also proves that the clean-up was skipped, since n has uneven sides in the
    // reference.
    EXPECT_EQ(list.Items(i).lsb, reference.Items(i).lsb);
    EXPECT_EQ(list.Items(i).rsb, reference.Items(i).rsb);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
