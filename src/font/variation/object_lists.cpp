/*
 * Counts model edits and, in builds with assertions, records which thread holds the model and how
 * deeply its uses nest, so that a second thread is caught.
 */
#include "font/variation/object_lists.h"

#include <cassert>
#include <thread>

namespace quillane {

void TEditGeneration::Bump() {
  assert(!UsedByAnotherThread() && "a model was edited while another thread used it");
  const TUse editing(*this);
  fValue.fetch_add(1, std::memory_order_relaxed);
}

bool TEditGeneration::UsedByAnotherThread() const {
#ifdef NDEBUG
  return false;
#else
  const std::thread::id user = fUser.load(std::memory_order_acquire);
  return user != std::thread::id() && user != std::this_thread::get_id();
#endif
}

void TEditGeneration::Enter() {
#ifndef NDEBUG
  std::thread::id none;
  const std::thread::id self = std::this_thread::get_id();
  // A failed exchange puts the current holder into none; if that is this thread, the use is nested
  // and just deepens the count.
  if (!fUser.compare_exchange_strong(none, self, std::memory_order_acq_rel) && none != self)
    assert(false && "two threads used one model at once");
  ++fUseDepth;
#endif
}

void TEditGeneration::Leave() {
#ifndef NDEBUG
  if (--fUseDepth == 0) fUser.store(std::thread::id(), std::memory_order_release);
#endif
}

}  // namespace quillane
