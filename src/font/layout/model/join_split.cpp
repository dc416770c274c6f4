#include "font/layout/model/join_split.h"

#include "font/layout/model/glyph_class.h"

namespace quillane {

void TJoinSplitHelper::Add(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetObject* aSource,
                           TAbstractFeatureSetObject* aDest) {
  fItems.push_back(std::make_unique<TJoinSplitHelperEntry>(aFeatureSet, aSource, aDest));
}

bool TJoinSplitHelper::Find(const TOpenTypeFeatureSet* aFeatureSet, const TAbstractFeatureSetObject* aSource,
                            TAbstractFeatureSetObject*& aDest) const {
  for (const std::unique_ptr<TJoinSplitHelperEntry>& entry : fItems)
    if (entry->FeatureSet() == aFeatureSet && entry->Source() == aSource) {
      aDest = entry->Dest();
      return true;
    }
  return false;
}

TVirtualOpenTypeFeatureSet::TVirtualOpenTypeFeatureSet(TFontContainer* aFontContainer)
    : TOpenTypeFeatureSet(aFontContainer) {
  Lookups().DisableOwnership();
  GlyphClasses().DisableOwnership();
}

void TVirtualOpenTypeFeatureSet::AssignLL14(const TOpenTypeFeatureSet& /*aSource*/) {}

}  // namespace quillane
