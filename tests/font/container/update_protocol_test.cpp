// Batched updates of a font and what its listeners are told.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/outline_base.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddNamedGlyphs;
using container_test::TListenedFont;
using container_test::TListening;
using container_test::TRecorder;
using Log = std::vector<std::string>;

// Drives a font through nested, empty, undispatched and failing updates and compares what a
// recording listener logged with the reports expected. Changes gather after BeginUpdate; the
// outermost EndUpdate(true) takes out the glyphs marked for deletion and sends the reports, framed
// by "begin" and "end". Tests built on TListenedFont start with two glyphs, so a glyph added there
// gets index 2. The last test brings in the garbage collector, which frees deleted glyphs on its
// own schedule, even after their font is gone.
TEST(UpdateProtocol, DeletedGlyphsLeaveAtTheOutermostEndAndAreReportedFirst) {
  TFontContainer font;
  AddNamedGlyphs(font, 10);
  Log log;
  TRecorder recorder(log);
  TListening listening(font, recorder);
  // Held by pointer because its index moves: 9 less the two glyphs taken out below it gives 7.
  TGlyphContainer* last = font.Glyph(9);

  font.BeginUpdate();
  font.BeginUpdate();
  font.Glyph(3)->MarkForDeletion();
  font.Glyph(7)->MarkForDeletion();
  // Passing true is not enough here: one update is still open, so nothing is removed or reported
  // yet.
  font.EndUpdate(true);
  EXPECT_EQ(font.GlyphCount(), 10);  // still there inside the outer update
  EXPECT_TRUE(log.empty());
  font.EndUpdate(true);

  EXPECT_EQ(font.GlyphCount(), 8);
  EXPECT_EQ(last->GlyphIndex(), 7);  // renumbered
  EXPECT_EQ(font.Glyph(3)->Name(), "g4");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "begin");
  // Going from the highest index down keeps the remaining ones valid; taking out 3 first would
  // have turned 7 into 6.
  EXPECT_EQ(log[1], "deleted 7 3");  // descending: the order they were taken out
  EXPECT_EQ(log.back(), "end");
  EXPECT_FALSE(font.IsUpdating());
  EXPECT_TRUE(font.Glyph(0)->States().Empty());
}

TEST(UpdateProtocol, WhatTheListenersAreTold) {
  TListenedFont listened;
  TFontContainer& font = listened.Font;
  Log& log = listened.Log;

  // A glyph added and renamed in one update is only inserted.
  font.BeginUpdate();
  font.AddGlyph()->SetName("x");
  font.EndUpdate(true);
  EXPECT_EQ(log, (Log{"begin", "inserted 2", "end"}));

  // A renamed glyph has changed properties; a retagged one too.
  log.clear();
  font.BeginUpdate();
  font.Glyph(2)->SetName("y");
  // Changed after glyph 2 yet listed before it: the report goes by index, not by the order of the
  // changes.
  font.Glyph(0)->TagObject().SetTagIndex(1);
  font.EndUpdate(true);
  EXPECT_EQ(log, (Log{"begin", "properties 0 2", "end"}));

  // An update closed without dispatch tells nothing; its glyph changes are
  // forgotten, its font-level changes wait for the next dispatch.
  log.clear();
  font.BeginUpdate();
  font.FontSettingsChanged();
  font.Glyph(1)->SetName("blank");
  font.EndUpdate(false);
  EXPECT_TRUE(log.empty());
  // An update with no changes of its own flushes what was left waiting. The missing "properties 1"
  // shows that the rename of glyph 1 was dropped.
  font.BeginUpdate();
  font.EndUpdate(true);
  EXPECT_EQ(log, (Log{"begin", "font settings", "end"}));

  // A selection sync request comes last.
  log.clear();
  font.BeginUpdate();
  font.ForceSyncSelection();
  font.EndUpdate(true);
  EXPECT_EQ(log, (Log{"begin", "sync", "end"}));
}

TEST(UpdateProtocol, FontLevelChangeSets) {
  struct TCase {
    const char* Name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*Change)(TFontContainer&);
    const char* Reported;
  };
  const TCase cases[] = {
      {"settings", [](TFontContainer& f) { f.FontSettingsChanged(); }, "font settings"},
      {"options", [](TFontContainer& f) { f.FontOptionsChanged(); }, "font options"},
      {"features", [](TFontContainer& f) { f.OpenTypeFeaturesChanged(); }, "font settings features axes"},
      {"masters", [](TFontContainer& f) { f.MastersChanged(); }, "font settings masters"},
      {"validation", [](TFontContainer& f) { f.ClearValidationIssues(); }, "font validation"},
      {"encoding", [](TFontContainer& f) { f.EncodingChanged(); }, "font encoding"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh font for each case keeps a pending change or log line of one case out of the next.
    TListenedFont listened;
    TFontContainer& font = listened.Font;
    font.BeginUpdate();
    c.Change(font);
    font.EndUpdate(true);
    // Compares the whole log, so one call that touches several sets, as OpenTypeFeaturesChanged
    // does, must report them together in a single entry.
    EXPECT_EQ(listened.Log, (Log{"begin", c.Reported, "end"}));
  }
}

TEST(UpdateProtocol, TheLastRegisteredListenerHearsFirst) {
  TFontContainer font;
  font.Init(false, 0);
  Log log;
  TRecorder a(log, "A:");
  TRecorder b(log, "B:");
  TListening listeningA(font, a);
  TListening listeningB(font, b);
  font.BeginUpdate();
  font.FontSettingsChanged();
  font.EndUpdate(true);
  // Each step goes round both listeners before the next step starts, so the frames interleave
  // instead of B finishing before A begins.
  EXPECT_EQ(log, (Log{"B:begin", "A:begin", "B:font settings", "A:font settings", "B:end", "A:end"}));
}

TEST(UpdateProtocol, DispatchFramesStayBalanced) {
  TListenedFont listened;
  TFontContainerEventManager& events = listened.Font.Events();
  events.EndDispatch();  // unbalanced: reported by the check, no effect
  events.DispatchGlyphSyncSelection();
  EXPECT_EQ(listened.Log, (Log{"begin", "sync", "end"}));

  // A listener that goes during a dispatch is not called any more.
  Log log;
  TRecorder leaving(log, "L:");
  // Takes another listener off the font from inside its own begin, while the dispatch is still
  // going through the listeners.
  struct TRemover : TRecorder {
    TRemover(Log& aLog, TFontContainer& aFont, TRecorder& aOther) : TRecorder(aLog, "R:"), Font(aFont), Other(aOther) {}
    void BeginDispatch(TFontContainerEventManager* aSender) override {
      TRecorder::BeginDispatch(aSender);
      Font.RemoveListener(&Other);
    }
    TFontContainer& Font;
    TRecorder& Other;
  } remover(log, listened.Font, leaving);
  listened.Font.AddListener(&leaving);
  // Registered after leaving, so it hears first and removes leaving before that one's turn; the
  // other way round, "L:begin" would be logged. The recorder inside listened hears this dispatch
  // too, but writes to listened.Log.
  TListening listening(listened.Font, remover);
  events.DispatchGlyphSyncSelection();
  EXPECT_EQ(log, (Log{"R:begin", "R:sync", "R:end"}));
}

TEST(UpdateProtocol, InsertingOutsideAnUpdateRenumbersAndDispatchesAtOnce) {
  TListenedFont listened;
  TFontContainer& font = listened.Font;
  Log& log = listened.Log;
  TGlyphContainer* space = font.Glyph(1);
  TGlyphContainer* glyph = font.InsertGlyph(0);
  EXPECT_EQ(glyph->GlyphIndex(), 0);
  EXPECT_EQ(space->GlyphIndex(), 2);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "begin");
  // The shifted indexes are reported before the insertion, which already uses the new numbering.
  EXPECT_EQ(log[1], "font indexes");
  EXPECT_EQ(log[2], "inserted 0");
  EXPECT_EQ(log.back(), "end");
  EXPECT_EQ(font.Glyph(0)->Layers().Count(), 1);
}

TEST(UpdateProtocol, AFailingDispatchStillEndsTheUpdate) {
  TListenedFont listened;
  TFontContainer& font = listened.Font;
  Log& log = listened.Log;
  // Makes the recorder throw at the font-level report, in the middle of the dispatch.
  listened.Recorder.FailOn = "font";

  font.BeginUpdate();
  font.FontSettingsChanged();
  font.Glyph(1)->MarkForDeletion();
  EXPECT_THROW(font.EndUpdate(true), std::runtime_error);
  EXPECT_FALSE(font.IsUpdating());
  // The count must be back at zero although EndUpdate threw; otherwise the next BeginUpdate would
  // only nest and its end would dispatch nothing.
  EXPECT_EQ(font.UpdateCount(), 0u);
  EXPECT_EQ(log.back(), "end");  // the listener still got its end
  EXPECT_EQ(font.GlyphCount(), 1);
  EXPECT_TRUE(font.Glyph(0)->States().Empty());

  // The next update works; the font-level change whose report failed is
  // reported again.
  listened.Recorder.FailOn.clear();
  log.clear();
  font.BeginUpdate();
  font.AddGlyph();
  font.EndUpdate(true);
  // The deletion is not reported again, and the new glyph gets index 1 because one of the two
  // glyphs went in the failed update.
  EXPECT_EQ(log, (Log{"begin", "font settings", "inserted 1", "end"}));
}

TEST(UpdateProtocol, EndingAnUpdateThatIsNotOpenRaises) {
  TFontContainer font;
  EXPECT_THROW(font.EndUpdate(true), FontException);
  font.BeginUpdate();
  font.EndUpdate(false);
  // A balanced pair leaves nothing open, so one more end raises, with dispatch or without.
  EXPECT_THROW(font.EndUpdate(false), FontException);
  EXPECT_FALSE(font.IsUpdating());
}

TEST(UpdateProtocol, DeletedGlyphsLoseTheirCodePointsAndOutliveTheFontSafely) {
  // A gate keeps the collector busy until the font is gone, so that the
  // deleted glyphs are freed after it.
  std::atomic<bool> open{false};
  // Its destructor waits for the flag, so whoever deletes a gate is held up until the test sets
  // it.
  struct TGate {
    std::atomic<bool>* Open;
    ~TGate() {
      while (!Open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  TGarbageCollectorInstance* collector = TGarbageCollector::Instance();
  // Queued before any glyph is deleted, so the glyphs have to wait behind it.
  TGarbageCollector::Collect(new TGate{&open});

  auto font = std::make_unique<TFontContainer>();
  font->Init(false, 0);
  font->BeginUpdate();
  TGlyphContainer* composite = font->AddGlyph();
  // Links the new glyph to glyph 0, so that glyphs which refer to each other are deleted together.
  composite->MainOutline()->Elements().AddComponent()->Component().ConnectGlyph(font->Glyph(0));
  font->EndUpdate(false);
  font->BeginUpdate();
  // Marking removes nothing yet, so indexes 0 to 2 stay valid through the loop.
  for (int32_t i = 0; i < 3; ++i) font->Glyph(i)->MarkForDeletion();  // space is on U+0020 and U+00A0
  font->EndUpdate(true);
  EXPECT_EQ(font->GlyphCount(), 0);
  EXPECT_EQ(font->CharacterByCodepoint(0x20), nullptr);
  EXPECT_EQ(font->Characters().Count(), 0);
  font.reset();

  // Only now can the collector get past the gate and reach glyphs whose font no longer exists.
  open = true;
  // The deadline turns a stuck collector into a failed check instead of an endless wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (collector->IsBusy() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(collector->IsBusy());
  TGarbageCollector::FreeInstance();
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
