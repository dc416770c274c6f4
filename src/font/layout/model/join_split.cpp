/*
 * Stores each copy twice: as an entry in order of adding, and in a map by target set and source,
 * which is the one Find reads.
 */
#include "font/layout/model/join_split.h"

#include "font/layout/model/glyph_class.h"

namespace quillane {

void TJoinSplitHelper::Add(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetObject* aSource,
                           TAbstractFeatureSetObject* aDest) {
  fItems.push_back(std::make_unique<TJoinSplitHelperEntry>(aFeatureSet, aSource, aDest));
  // emplace leaves an existing key alone, so a second copy of the same source does not replace the
  // first.
  fFirstCopies[aFeatureSet].emplace(aSource, aDest);
}

bool TJoinSplitHelper::Find(const TOpenTypeFeatureSet* aFeatureSet, const TAbstractFeatureSetObject* aSource,
                            TAbstractFeatureSetObject*& aDest) const {
  const auto set = fFirstCopies.find(aFeatureSet);
  if (set == fFirstCopies.end()) return false;
  const auto copy = set->second.find(aSource);
  if (copy == set->second.end()) return false;
  aDest = copy->second;
  return true;
}

TVirtualOpenTypeFeatureSet::TVirtualOpenTypeFeatureSet(TFontContainer* aFontContainer)
    : TOpenTypeFeatureSet(aFontContainer) {
  // Both lists give up ownership here, while they are being set up and before anything is added.
  Lookups().DisableOwnership();
  GlyphClasses().DisableOwnership();
}

void TVirtualOpenTypeFeatureSet::AssignLL14(const TOpenTypeFeatureSet& /*aSource*/) {}

}  // namespace quillane
