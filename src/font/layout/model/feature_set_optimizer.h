// TOpenTypeFeatureSetOptimizer: cleans a feature set at five moments of its
// life (after loading a font, after compiling, before splitting into GSUB
// and GPOS halves, before saving, and on request), removing what cannot
// have an effect, temporary features and language systems, and duplicate
// features; after loading it also merges equivalent anchor classes and
// names them. It lives for one pass and works only through the set's own
// operations.
#pragma once

#include <cstdint>

#include "font/layout/model/feature_set.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// z, then a digit or z, then two digits (first character in the lowest
// byte): z000, z123, zz99; not zz9a, yz12.
bool IsTemporaryTag(uint32_t aTag);

class TOpenTypeFeatureSetOptimizer : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSetOptimizer, TObjectExClass)
 public:
  explicit TOpenTypeFeatureSetOptimizer(TOpenTypeFeatureSet& aFeatureSet) : fFeatureSet(aFeatureSet) {}

  // ---- the passes
  void OptimizeAfterFontLoad();
  void OptimizeAfterFontCompile();
  void OptimizeBeforeSplit();
  void OptimizeForSave();
  void OptimizeGeneric();

  // ---- their steps
  // Empty features, except a 'size' feature whose parameters have content
  // and a feature a variation record uses.
  void DeleteEmptyFeatures();
  // Features that no language system lists.
  void DeleteUnusedFeatures();
  // Of features with the same tag and lookups, the earliest in the list
  // takes the place of the later ones everywhere, where the variation
  // records allow it.
  void MergeDuplicateFeatures();
  // Every reverse chaining lookup turns its substitutions into glyph pairs.
  void SaveReverseChainingLookups();
  // Language systems (the default one aside) and features of temporary
  // tags.
  void DeleteTemporaryTags();
  // Variation records whose every substitution has two empty features.
  void DeleteUselessVariations();
  // Features and lookups nothing refers to, whatever is then empty, and
  // glyph classes no lookup uses.
  void DeleteUnreferenced();
  // Anchor classes that agree with a later class merge into it; classes
  // are named after the marks that carry them.
  void OptimizeAnchorClasses();

 private:
  // The merging step of OptimizeAnchorClasses: a class merges with an
  // earlier one that agrees with it on every glyph that has both and
  // shares enough of its glyphs.
  void MergeAnchorClasses();
  bool HasMarkAnchor(int32_t aCodePoint, const TAnchorClass* aClass) const;

  TOpenTypeFeatureSet& fFeatureSet;
};

}  // namespace quillane
