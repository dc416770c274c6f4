/*
 * Delivers the change events of a font to its registered listeners and makes nested updates look
 * like one. A dispatch method wraps its event in a lambda for Dispatch, which raises the depth
 * counter through BeginDispatch, runs Notify and lowers the counter through EndDispatch. Listeners
 * hear of begin and end only when the counter leaves 0 and when it returns there. A caller that
 * wants several events in one frame therefore opens it with its own BeginDispatch and closes it
 * with a matching EndDispatch.
 */
#include "font/container/font_events.h"

#include <algorithm>
#include <mutex>

#include "runtime/threads/thread_list.h"

namespace quillane {

uint32_t TFontContainerEventManagerClass::GetLogTag() const {
  static std::once_flag once;
  static uint32_t tag = 0;
  // The tag is registered on the first call in the process, whichever object makes it; concurrent
  // first callers wait here, and later ones get the stored value.
  std::call_once(once, [this] { tag = RegLogTag("FontContainerEvents"); });
  return tag;
}

TFontContainerEventManager::~TFontContainerEventManager() {
  ClassType().CheckCondition(fListeners.empty(), "Not all listeners of TFontContainerEventManager have unregistered!");
}

void TFontContainerEventManager::AddListener(IFontContainerEventListener* aListener) {
  fListeners.push_back(aListener);
}

void TFontContainerEventManager::RemoveListener(IFontContainerEventListener* aListener) {
  const auto it = std::find(fListeners.begin(), fListeners.end(), aListener);
  if (it != fListeners.end()) fListeners.erase(it);
}

void TFontContainerEventManager::CheckMainThread() const {
  if (fListeners.empty()) return;
  ClassType().CheckCondition(CurrentThreadId() == MainThreadId(),
                             "Dispatching must be performed in main thread context!");
}

// The last registered listener first, on a copy of the list; a listener
// that unregistered meanwhile is not called any more.
template <class Call>
void TFontContainerEventManager::Notify(Call aCall) {
  // A listener added during a call is not in the copy and hears from the next notification on. One
  // registered twice is called twice, unless it removes both entries in between.
  const std::vector<IFontContainerEventListener*> listeners = fListeners;
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
    if (std::find(fListeners.begin(), fListeners.end(), *it) != fListeners.end()) aCall(**it);
}

template <class Call>
void TFontContainerEventManager::Dispatch(Call aCall) {
  BeginDispatch();
  try {
    Notify(aCall);
  } catch (...) {
    EndDispatch();
    throw;
  }
  EndDispatch();
}

void TFontContainerEventManager::BeginDispatch() {
  ++fUpdateCount;
  // The depth is raised before anyone is notified, so a listener that dispatches from its own
  // BeginDispatch counts as nested and causes no second begin.
  if (fUpdateCount != 1) return;
  CheckMainThread();
  Notify([this](IFontContainerEventListener& aListener) { aListener.BeginDispatch(this); });
}

void TFontContainerEventManager::EndDispatch() {
  // An unbalanced end must not leave the depth below 0: every later
  // dispatch would then miss its begin and end.
  if (!ClassType().CheckCondition(fUpdateCount > 0, "Begin-End Dispatch out of order!")) return;
  // The depth is lowered before the notification: a listener that dispatches from its EndDispatch
  // finds 0 and opens a new frame with its own begin and end.
  --fUpdateCount;
  if (fUpdateCount != 0) return;
  CheckMainThread();
  Notify([this](IFontContainerEventListener& aListener) { aListener.EndDispatch(this); });
}

void TFontContainerEventManager::DispatchFontChanged(TFontChangeStates aFontChangeStates) {
  Dispatch([this, aFontChangeStates](IFontContainerEventListener& aListener) {
    aListener.FontChanged(this, aFontChangeStates);
  });
}

void TFontContainerEventManager::DispatchGlyphsInserted(TGlyphListEx& aGlyphs) {
  Dispatch([this, &aGlyphs](IFontContainerEventListener& aListener) { aListener.GlyphsInserted(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphsChanged(TGlyphListEx& aGlyphs) {
  Dispatch([this, &aGlyphs](IFontContainerEventListener& aListener) { aListener.GlyphsChanged(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphsDeleted(TGlyphListEx& aGlyphs) {
  Dispatch([this, &aGlyphs](IFontContainerEventListener& aListener) { aListener.GlyphsDeleted(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphPropertiesChanged(TGlyphListEx& aGlyphs) {
  Dispatch(
      [this, &aGlyphs](IFontContainerEventListener& aListener) { aListener.GlyphPropertiesChanged(this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphOutlineSelectionChanged(TGlyphListEx& aGlyphs) {
  Dispatch([this, &aGlyphs](IFontContainerEventListener& aListener) {
    aListener.GlyphOutlineSelectionChanged(this, aGlyphs);
  });
}

void TFontContainerEventManager::DispatchGlyphSyncSelection() {
  Dispatch([this](IFontContainerEventListener& aListener) { aListener.GlyphSyncSelection(this); });
}

}  // namespace quillane
