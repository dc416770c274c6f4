// The change notifications of a font container. Views of a font (editors,
// previews) implement IFontContainerEventListener and register with the
// font; the font's TFontContainerEventManager calls them when an update
// closes with dispatch.
//
// Listeners are plain pointers: a listener unregisters itself before it
// goes. They are called from the last registered to the first, each
// notification on a copy of the list, so a listener may unregister during a
// call. The glyph lists passed exist for the call only.
//
// One dispatch is framed by the outermost BeginDispatch and EndDispatch:
// listeners get exactly one BeginDispatch before and one EndDispatch after
// all notifications of one update.
#pragma once

#include <cstdint>
#include <vector>

#include "font/container/glyph_lists.h"
#include "rtl/enum_set.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;
class TFontContainerEventManager;

// The font-level change kinds (declaration order is the ordinal order).
enum TFontChangeState : uint8_t {
  fsSettings,
  fsIndexes,
  fsEncoding,
  fsOpenTypeFeatures,
  fsOptions,
  fsValidation,
  fsMasters,
  fsAxes
};
using TFontChangeStates = TEnumSet<TFontChangeState>;

class IFontContainerEventListener {
 public:
  virtual ~IFontContainerEventListener() = default;
  virtual void BeginDispatch(TFontContainerEventManager* aSender) = 0;
  virtual void EndDispatch(TFontContainerEventManager* aSender) = 0;
  virtual void FontChanged(TFontContainerEventManager* aSender, TFontChangeStates aStates) = 0;
  virtual void GlyphsInserted(TFontContainerEventManager* aSender, TGlyphListEx& aGlyphs) = 0;
  virtual void GlyphsChanged(TFontContainerEventManager* aSender, TGlyphListEx& aGlyphs) = 0;
  virtual void GlyphsDeleted(TFontContainerEventManager* aSender, TGlyphListEx& aGlyphs) = 0;
  virtual void GlyphPropertiesChanged(TFontContainerEventManager* aSender, TGlyphListEx& aGlyphs) = 0;
  virtual void GlyphOutlineSelectionChanged(TFontContainerEventManager* aSender, TGlyphListEx& aGlyphs) = 0;
  virtual void GlyphSyncSelection(TFontContainerEventManager* aSender) = 0;
};

class TFontContainerEventManagerClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  uint32_t GetLogTag() const override;
};

class TFontContainerEventManager : public TObjectEx {
  QUILLANE_CLASS(TFontContainerEventManager, TFontContainerEventManagerClass)
 public:
  explicit TFontContainerEventManager(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}
  // Checks that every listener has unregistered.
  ~TFontContainerEventManager() override;
  TFontContainerEventManager(const TFontContainerEventManager&) = delete;
  TFontContainerEventManager& operator=(const TFontContainerEventManager&) = delete;

  TFontContainer* FontContainer() const { return fFontContainer; }
  int32_t ListenerCount() const { return static_cast<int32_t>(fListeners.size()); }
  int32_t UpdateCount() const { return fUpdateCount; }

  // Appends (duplicates are kept); removes the first occurrence.
  void AddListener(IFontContainerEventListener* aListener);
  void RemoveListener(IFontContainerEventListener* aListener);

  // The outermost pair notifies the listeners; the main-thread check is
  // made only while listeners are registered.
  void BeginDispatch();
  void EndDispatch();

  // Each frames its notification with BeginDispatch and EndDispatch (the
  // end also when a listener raises).
  void DispatchFontChanged(TFontChangeStates aFontChangeStates);
  void DispatchGlyphsInserted(TGlyphListEx& aGlyphs);
  void DispatchGlyphsChanged(TGlyphListEx& aGlyphs);
  void DispatchGlyphsDeleted(TGlyphListEx& aGlyphs);
  void DispatchGlyphPropertiesChanged(TGlyphListEx& aGlyphs);
  void DispatchGlyphOutlineSelectionChanged(TGlyphListEx& aGlyphs);
  void DispatchGlyphSyncSelection();

 private:
  template <class Call>
  void Notify(Call aCall);
  template <class Call>
  void Dispatch(Call aCall);
  void CheckMainThread() const;

  int32_t fUpdateCount = 0;
  TFontContainer* fFontContainer = nullptr;
  std::vector<IFontContainerEventListener*> fListeners;
};

}  // namespace quillane
