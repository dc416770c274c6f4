// The progress dialog over a worker on a real thread: its events come
// through the main-thread queue inside the dialog's modal loop.
#include "app/dialogs/progress_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace std::chrono_literals;

// A worker whose work is the function given to it, so each test scripts its own thread. Report and
// Stopped let that function, which is outside the class, send progress and notice a cancel
// request.
class TTestWorker : public TProgressThreadEx {
  QUILLANE_CLASS(TTestWorker, TThreadExClass)

 public:
  explicit TTestWorker(std::function<void(TTestWorker&)> aBody) : fBody(std::move(aBody)) {}
  void Report(const std::string& aTitle, int32_t aPercentage) { UpdateProgress(aTitle, aPercentage, true); }
  bool Stopped() const { return Terminated(); }
  int Prepared = 0;
  // Counted so that a test can check that running the dialog prepares the worker exactly once.
  void Init() override { ++Prepared; }

 protected:
  void DoExecute() override { fBody(*this); }

 private:
  std::function<void(TTestWorker&)> fBody;
};

// Counts what the service tells its listeners.
class TCounter : public IApplicationProcessListener {
 public:
  int Begun = 0;
  int Ended = 0;
  void ProgressBegun(TApplicationProgress&) override { ++Begun; }
  void ProgressEnded(TApplicationProgress&) override { ++Ended; }
  void ProgressChanged(TApplicationProgress&, const std::string&, int32_t) override {}
  void ProgressStateChanged(TApplicationProgress&, TApplicationProgressState) override {}
};

// Runs aStep on the open dialog every 10 ms until it returns true.
void WhileOpen(std::function<bool(TProgressDialog&)> aStep) {
  // Must be called before ShowProgressDialog, which blocks until the dialog closes; the ticks then
  // arrive inside its modal loop. Ticks without an open progress dialog do nothing. The timer has
  // no parent and removes itself when the step is done, through deleteLater because its own signal
  // is still being handled.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, aStep] {
    auto* dialog = qobject_cast<TProgressDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && aStep(*dialog)) timer->deleteLater();
  });
  timer->start(10);
}

// Waits, in the worker, until the test lets it go on (at most ten seconds).
void Await(const std::atomic<bool>& aGo) {
  // The limit of 1000 sleeps of 10 ms lets a test whose step never sets the flag end with failed
  // checks instead of hanging.
  for (int i = 0; i < 1000 && !aGo; ++i) std::this_thread::sleep_for(10ms);
}

class ProgressDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    fProgress.AddListener(&fCounter);
  }
  // fCounter is declared after fProgress and so destroyed before it; it is taken off the list
  // while both still exist.
  void TearDown() override { fProgress.RemoveListener(&fCounter); }
  TApplicationProgress fProgress;
  TCounter fCounter;
};

TEST_F(ProgressDialog, ACompletedWorkerClosesWithSuccess) {
  // Declared before the worker, whose function holds a reference to it, so that it is destroyed
  // later.
  std::atomic<bool> go{false};
  auto worker = CreateThreadEx<TTestWorker>([&go](TTestWorker& aWorker) {
    // After reporting, the worker waits, which keeps the dialog open at 40 for as long as the step
    // needs to inspect it.
    aWorker.Report("Step", 40);
    Await(go);
  });
  bool seen = false;
  bool refused = false;
  WhileOpen([&](TProgressDialog& aDialog) {
    // The report crosses from the worker's thread through the queue, so early ticks may not see it
    // yet; returning false tries again on the next one.
    if (aDialog.lblAction->text() != "Step") return false;
    seen = aDialog.ProgressBar1->value() == 40 && aDialog.cursor().shape() == Qt::WaitCursor &&
           aDialog.windowTitle() == "Exporting Font";
    // Alt+F4 and close() are refused while the worker runs.
    refused = !aDialog.close() && aDialog.isVisible();
    // A pause set on the shared progress object shows at once in the dialog, in both the bar and
    // the cursor.
    fProgress.SetProgressState(TApplicationProgressState::apsPause);
    seen = seen && aDialog.BarState() == TProgressBarState::pbsPaused && aDialog.cursor().shape() == Qt::ArrowCursor;
    fProgress.SetProgressState(TApplicationProgressState::apsNormal);
    seen = seen && aDialog.BarState() == TProgressBarState::pbsNormal;
    // Released last: from here the worker may finish and the dialog may close, so every check on
    // the open dialog comes before it.
    go = true;
    return true;
  });
  const TActionStatus status = ShowProgressDialog(nullptr, &fProgress, worker.get(), "Exporting Font");
  EXPECT_TRUE(seen);
  EXPECT_TRUE(refused);
  EXPECT_EQ(status.fResult, TActionResult::arSucceeded);
  EXPECT_EQ(worker->Prepared, 1);
  EXPECT_EQ(fCounter.Begun, 1);
  EXPECT_EQ(fCounter.Ended, 1);
  EXPECT_FALSE(fProgress.InProgress());
  EXPECT_EQ(fProgress.Listeners().size(), 1u);  // the counter only
  // Both handlers are empty again after the call, so the worker, which outlives the dialog, can no
  // longer call into it.
  EXPECT_FALSE(worker->OnFinished());
  EXPECT_FALSE(worker->OnProgress());
}

TEST_F(ProgressDialog, CancelWaitsForTheWorker) {
  // Esc or the button; the worker gives up or completes after the request:
  // either way the user cancelled.
  for (const bool escape : {true, false}) {
    for (const bool completes : {true, false}) {
      std::atomic<bool> go{false};
      auto worker = CreateThreadEx<TTestWorker>([&go, completes](TTestWorker& aWorker) {
        while (!aWorker.Stopped()) std::this_thread::sleep_for(5ms);
        // Having seen the request, the worker still waits, so the dialog can be caught between the
        // cancel and the end of the thread.
        Await(go);
        if (!completes) throw EProgressThreadAborted("");
      });
      bool cancelling = false;
      WhileOpen([&](TProgressDialog& aDialog) {
        if (escape) {
          QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(&aDialog, &press);
        } else {
          aDialog.btnCancel->click();
        }
        // Handles what the key or click has queued before the dialog's state is read.
        QApplication::processEvents();
        // Cancelling does not close the dialog: it stays visible with its button disabled until
        // the worker has ended.
        cancelling = !aDialog.btnCancel->isEnabled() && aDialog.lblAction->text() == "Cancelling..." &&
                     aDialog.isVisible();
        go = true;
        return true;
      });
      const TActionStatus status = ShowProgressDialog(nullptr, &fProgress, worker.get(), "Adjusting Metrics");
      EXPECT_TRUE(cancelling) << escape << completes;
      EXPECT_EQ(status.fResult, TActionResult::arCancelled) << escape << completes;
      // The request decides the outcome, not the way the function ends: returning normally after
      // it still counts as aborted by the user.
      EXPECT_EQ(worker->FinishedState(), TProgressThreadState::tfAbortedByUser);
    }
  }
}

TEST_F(ProgressDialog, AnErrorStaysUntilClosed) {
  // Closed by the button, by Return (Close is then the default) or by Esc.
  for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Escape}) {
    auto worker = CreateThreadEx<TTestWorker>([](TTestWorker&) { throw Exception("Disk full"); });
    bool shown = false;
    WhileOpen([&](TProgressDialog& aDialog) {
      // The button turns into Close once the worker's exception has reached the dialog; until then
      // the step is tried again.
      if (aDialog.btnCancel->text() != "&Close") return false;
      shown = aDialog.lblAction->text() == "Disk full" && aDialog.ProgressBar1->value() == 100 &&
              aDialog.BarState() == TProgressBarState::pbsError &&
              aDialog.ProgressBar1->palette().color(QPalette::Highlight).red() > 200 &&
              aDialog.btnCancel->isEnabled() && aDialog.cursor().shape() == Qt::ArrowCursor &&
              aDialog.btnCancel->isDefault();
      // Still open a while later.
      QTimer::singleShot(100, &aDialog, [&aDialog, key] {
        if (!aDialog.isVisible()) return;
        if (key == Qt::Key_unknown) {
          aDialog.btnCancel->click();
        } else {
          QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
          QApplication::sendEvent(&aDialog, &press);
        }
      });
      return true;
    });
    const TActionStatus status = ShowProgressDialog(nullptr, &fProgress, worker.get(), "Generating Kerning");
    EXPECT_TRUE(shown) << key;
    EXPECT_EQ(status.fResult, TActionResult::arFailed) << key;
    // The message was already shown in the dialog, so the status carries only the failure and no
    // text for the caller to show again.
    EXPECT_EQ(status.fInfo, "") << key;
  }
  // One end for each of the three rounds, which share the fixture's progress object: a failed
  // worker also ends its progress.
  EXPECT_EQ(fCounter.Ended, 3);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
