// Kerning from the shapes of the glyphs. The font's Latin glyphs are grouped
// into classes of glyphs whose left (right) sides the optical metrics find
// alike; the optical kern value of every left-class, right-class
// combination that matters becomes a class pair rule of the lookup. The
// other run recomputes the values of the rules a pair lookup has.
//
// The worker polls Terminated after each reported step; an abort ends the
// run as aborted by the user. Classes already handed to the feature set stay
// there; the caller frees the lookup.
#pragma once

#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/kerning/optical_kerning_metrics.h"
#include "runtime/threads/progress_thread.h"

namespace quillane {

class TOpticalKerningThread : public TProgressThreadEx {
  QUILLANE_CLASS(TOpticalKerningThread, TThreadExClass)
 public:
  TOpticalKerningThread() = default;

  // False: new class kerning into Lookup; true: recompute Lookup's rules.
  bool PerformOnExistingLookup = false;
  // Needs at least one subtable; not owned.
  TGPOSPairLookup* Lookup = nullptr;
  // Not owned.
  IOpticalKerningMetrics* OpticalMetrics = nullptr;

 protected:
  void DoExecute() override;

 private:
  void BuildNewKerning();
  void RecomputeExistingLookup();
  void Progress(int32_t aCodePoint, double aPercentage);
};

}  // namespace quillane
