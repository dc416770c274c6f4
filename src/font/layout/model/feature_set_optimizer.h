// TOpenTypeFeatureSetOptimizer: cleans a feature set at a moment of its
// life, removing what cannot have an effect. It lives for one pass and works
// only through the set's own operations.
#pragma once

#include "font/layout/model/feature_set.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TOpenTypeFeatureSetOptimizer : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSetOptimizer, TObjectExClass)
 public:
  explicit TOpenTypeFeatureSetOptimizer(TOpenTypeFeatureSet& aFeatureSet) : fFeatureSet(aFeatureSet) {}

  // Before writing: empty features, features no language system lists and
  // duplicate features go.
  void OptimizeForSave();

  // Empty features, except a 'size' feature whose parameters have content
  // and a feature a variation record uses.
  void DeleteEmptyFeatures();
  void DeleteUnusedFeatures();
  // Of features with the same tag and lookups, the earliest in the list
  // takes the place of the later ones everywhere, where the variation
  // records allow it.
  void MergeDuplicateFeatures();

 private:
  TOpenTypeFeatureSet& fFeatureSet;
};

}  // namespace quillane
