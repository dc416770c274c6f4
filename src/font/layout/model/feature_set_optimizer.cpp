#include "font/layout/model/feature_set_optimizer.h"

#include "font/layout/model/glyph_class.h"

namespace quillane {

namespace {

// Opens the set's update bracket for a scope and closes it on every path.
class TUpdateBracket {
 public:
  explicit TUpdateBracket(TOpenTypeFeatureSet& aFeatureSet) : fFeatureSet(aFeatureSet) { fFeatureSet.BeginUpdate(); }
  ~TUpdateBracket() { fFeatureSet.EndUpdate(); }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  TOpenTypeFeatureSet& fFeatureSet;
};

}  // namespace

void TOpenTypeFeatureSetOptimizer::OptimizeForSave() {
  TUpdateBracket bracket(fFeatureSet);
  DeleteEmptyFeatures();
  DeleteUnusedFeatures();
  MergeDuplicateFeatures();
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyFeatures() {
  TUpdateBracket bracket(fFeatureSet);
  TOpenTypeFeatureList& features = fFeatureSet.Features();
  for (int32_t i = features.Count() - 1; i >= 0; --i) {
    TOpenTypeFeature* feature = features.Items(i);
    if (!feature->Empty()) continue;
    if (feature->Tag().FeatureParamGroup() == fpgOpticalSize &&
        fFeatureSet.FeatureParams().OTLFFeatureParamOpticalSize().IncludesContent())
      continue;
    if (fFeatureSet.Variations().FeatureInUse(feature)) continue;
    fFeatureSet.DeleteFeature(feature);
  }
}

void TOpenTypeFeatureSetOptimizer::DeleteUnusedFeatures() {
  fFeatureSet.UpdateReferenceCounters();
  TOpenTypeFeatureList& features = fFeatureSet.Features();
  for (int32_t i = features.Count() - 1; i >= 0; --i)
    if (features.Items(i)->RefCount() == 0) fFeatureSet.DeleteFeature(features.Items(i));
}

void TOpenTypeFeatureSetOptimizer::MergeDuplicateFeatures() {
  TUpdateBracket bracket(fFeatureSet);
  TOpenTypeFeatureList& features = fFeatureSet.Features();
  for (int32_t i = features.Count() - 1; i >= 1; --i) {
    TOpenTypeFeature* old = features.Items(i);
    for (int32_t j = i - 1; j >= 0; --j) {
      TOpenTypeFeature* kept = features.Items(j);
      if (!old->Matches(*kept) || !fFeatureSet.Variations().CanReplaceFeature(old, kept)) continue;
      fFeatureSet.ReplaceFeature(old, kept);
      fFeatureSet.DeleteFeature(old);
      break;
    }
  }
}

// ---- the set's side

void TOpenTypeFeatureSet::PrepareForSave() {
  TUpdateBracket bracket(*this);
  fFeatures->SortByTag();
  fScripts->SortByTag();
  TOpenTypeFeatureSetOptimizer(*this).OptimizeForSave();
  fVariations->PrepareForFontSave();
  fGlyphClasses->RebuildIds();
  fLookups->PrepareForFontSave();
  fLookups->SplitLargeSubTables();
  RebuildIds();
}

}  // namespace quillane
