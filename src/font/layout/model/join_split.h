// What splitting a feature set into its GSUB and GPOS halves needs: a record
// of which object was copied to which, per target set, and a feature set
// that only refers to the lookups and glyph classes of another set.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "font/layout/model/feature_set.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TJoinSplitHelperEntry {
 public:
  TJoinSplitHelperEntry(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetObject* aSource,
                        TAbstractFeatureSetObject* aDest)
      : fFeatureSet(aFeatureSet), fSource(aSource), fDest(aDest) {}

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  TAbstractFeatureSetObject* Source() const { return fSource; }
  TAbstractFeatureSetObject* Dest() const { return fDest; }

 private:
  TOpenTypeFeatureSet* fFeatureSet;
  TAbstractFeatureSetObject* fSource;
  TAbstractFeatureSetObject* fDest;
};

// The copies made so far; it owns its entries, not the objects. A copy is
// found by identity, without a search through the entries.
class TJoinSplitHelper {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  void Add(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetObject* aSource, TAbstractFeatureSetObject* aDest);
  // The first copy of aSource made for aFeatureSet (both compared by
  // identity); aDest is left alone when there is none.
  bool Find(const TOpenTypeFeatureSet* aFeatureSet, const TAbstractFeatureSetObject* aSource,
            TAbstractFeatureSetObject*& aDest) const;

 private:
  std::vector<std::unique_ptr<TJoinSplitHelperEntry>> fItems;
  // Per target set, each source's first copy.
  std::unordered_map<const TOpenTypeFeatureSet*,
                     std::unordered_map<const TAbstractFeatureSetObject*, TAbstractFeatureSetObject*>>
      fFirstCopies;
};

// A feature set whose lookup and glyph class lists refer to objects another
// set owns; freeing it frees none of them. It cannot be copied into.
class TVirtualOpenTypeFeatureSet : public TOpenTypeFeatureSet {
 public:
  explicit TVirtualOpenTypeFeatureSet(TFontContainer* aFontContainer);
  // Copies nothing.
  void AssignLL14(const TOpenTypeFeatureSet& aSource) override;
};

}  // namespace quillane
