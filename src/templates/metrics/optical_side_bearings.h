// Side bearings from optical pair values. Every pair value is the white
// space wanted between two ink boxes; half the mean pair value of a group
// is the group's mean right bearing, and a glyph's left bearing is its mean
// pair value against a set of left partners minus that mean, and the other
// way round for right bearings. The run goes through lower-case letters,
// capitals, figures, punctuation and symbols, then the other Latin letters,
// and collects one entry of bearings per code point; writing them into the
// glyphs is the caller's work.
//
// The run is the body of the optical metrics thread: a progress thread of
// its own under the metrics command, or called directly on the calling
// thread (ExecuteByQuillane) while a font is generated.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/threads/progress_thread.h"
#include "templates/metrics/optical_metrics.h"
#include "translation/language_manager.h"

namespace quillane {

extern const TSnippetRec GlobalTextCancelling;
extern const TSnippetRec MetricsAnalyzingProgress;

struct TCharMetrics {
  int32_t CodePoint = 0;
  // Font units.
  int32_t lsb = 0;
  int32_t rsb = 0;
};

// The computed bearings in order of first assignment, one entry per code
// point.
class TCharMetricsObjectList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TCharMetrics& Items(int32_t aIndex) { return *fItems.at(static_cast<size_t>(aIndex)); }
  const TCharMetrics& Items(int32_t aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }
  TCharMetrics* CharMetricsByCodePoint(int32_t aCodePoint) const;
  // Sets one side of the code point's entry, appended first (with 0 on the
  // other side) when there is none.
  void SetLSB(int32_t aCodePoint, int32_t aValue);
  void SetRSB(int32_t aCodePoint, int32_t aValue);
  void Clear() { fItems.clear(); }

 private:
  TCharMetrics& Force(int32_t aCodePoint);

  std::vector<std::unique_ptr<TCharMetrics>> fItems;
};

class TOpticalMetricsThread : public TProgressThreadEx {
  QUILLANE_CLASS(TOpticalMetricsThread, TThreadExClass)

 public:
  TOpticalMetricsThread();

  // Set and freed by the creator; the run fills the list.
  TOpticalMetrics* OpticalMetrics = nullptr;
  TCharMetricsObjectList* vCharMetricsList = nullptr;

  // The run on the calling thread, without the outcome wrapper.
  void ExecuteByQuillane() { RunOpticalMetrics(); }
  // The end of a run that was not cancelled: bearings that eat too much of
  // a rasterised glyph's ink become 50, and a symmetric glyph's two sides
  // are made equal.
  void CleanUp();

 protected:
  void DoExecute() override { RunOpticalMetrics(); }

 private:
  void RunOpticalMetrics();
  void RunStages(const TCharList& aUpper, const TCharList& aLower, const TCharList& aLetters,
                 const TCharList& aOtherUpper, const TCharList& aOtherLower);
};

}  // namespace quillane
