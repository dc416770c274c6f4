// TOpenTypeFeatureArray: the script / language system / feature / lookup tree
// of a layout model flattened into rows, one per lookup reference reachable
// from a language system, with filters that remove rows. The array only
// reads the model; removing rows never changes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/features.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

struct TOpenTypeFeatureArrayEntry {
  TOpenTypeFeatureScript* Script = nullptr;
  TOpenTypeFeatureLanguage* Language = nullptr;
  TOpenTypeFeature* Feature = nullptr;
  TAbstractFeatureSetLookup* Lookup = nullptr;
};

class TOpenTypeFeatureArray : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureArray, TObjectExClass)

 public:
  // Filled at once.
  explicit TOpenTypeFeatureArray(TOpenTypeFeatureSet* aFeatureSet);

  const std::vector<TOpenTypeFeatureArrayEntry>& Entries() const { return fEntries; }
  // Rows in script order; in a script the default language system first;
  // then feature references, then lookup references, each in order.
  void Update();

  void RemoveGSUB();
  void RemoveGPOS();
  void RemoveAllFeaturesExcept(TOpenTypeFeatureTagRec aTag);
  // Only rows of the other table stay untouched.
  void RemoveAllGPOSLookupsExcept(int32_t aKind);
  void RemoveAllGSUBLookupsExcept(int32_t aKind);
  void RemoveGPOSLookupType(int32_t aKind);
  void RemoveGSUBLookupType(int32_t aKind);
  // The first row of each lookup stays.
  void RemoveDuplicateLookups();
  bool LookupExists(const TAbstractFeatureSetLookup* aLookup) const;
  // No dump is made any more.
  std::string DumpToString() const { return {}; }

 private:
  template <class Pred>
  void RemoveIf(Pred aPred);

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  std::vector<TOpenTypeFeatureArrayEntry> fEntries;
};

}  // namespace quillane
