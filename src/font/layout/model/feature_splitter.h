// Divides a layout model, in which GSUB and GPOS lookups live together,
// into a GSUB view and a GPOS view for the two sfnt tables. A script,
// language system or feature is in a view only when it leads to a lookup of
// that view's kind (a "size" feature with parameters counts for GPOS); every
// lookup is in its kind's view even when no feature uses it. The views refer
// to the source's lookups and glyph classes without owning them. The source
// changes only in its reference counts, which the split recounts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "font/layout/model/join_split.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TAbstractFeatureSetLookup;
class TGlyphClass;
class TOpenTypeFeature;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureVariation;
class TVarFeatureSubstitution;

// The path being visited.
struct TSplitterStack {
  TOpenTypeFeatureScript* Script = nullptr;
  TOpenTypeFeatureLanguage* Language = nullptr;
  bool DefLang = false;
  TOpenTypeFeature* Feature = nullptr;
  TAbstractFeatureSetLookup* Lookup = nullptr;
  TOpenTypeFeatureVariation* Variation = nullptr;
  TVarFeatureSubstitution* VarSub = nullptr;
  // The current feature is the substitution's alternate feature.
  bool FeatureTo = false;
};

class TOpenTypeFeatureSplitter : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSplitter, TObjectExClass)
 public:
  explicit TOpenTypeFeatureSplitter(TOpenTypeFeatureSet* aFeatureSet);
  ~TOpenTypeFeatureSplitter() override;

  TVirtualOpenTypeFeatureSet& GPOSSet() const { return *fGPOSSet; }
  TVirtualOpenTypeFeatureSet& GSUBSet() const { return *fGSUBSet; }

  // Fills both views; once per splitter.
  void Split();
  // Appends the tags of the GSUB view's features, then the GPOS view's,
  // that aTags lacks, then sorts aTags.
  void CollectFeatureTags(TOpenTypeFeatureTagRecList& aTags) const;
  // How often the views' classes were collected: the work, for the tests
  // that bound it.
  int64_t ClassCollections() const { return fClassCollections; }

 private:
  void VisitLanguage(TOpenTypeFeatureLanguage* aLanguage, bool aDefault);
  void VisitLookup(TAbstractFeatureSetLookup* aLookup);
  void VisitFeature(TOpenTypeFeature* aFeature);
  void VisitSubstitution(TOpenTypeFeatureVariation* aVariation, TVarFeatureSubstitution* aSubstitution);
  void AddPath(TOpenTypeFeatureSet& aView);
  TOpenTypeFeature* ViewFeature(TOpenTypeFeatureSet& aView, TOpenTypeFeature* aSource, bool aVariationOnly);
  void CollectClasses(TOpenTypeFeatureSet& aView);

  TOpenTypeFeatureSet* fFeatureSet;
  TSplitterStack fStack;
  std::unique_ptr<TVirtualOpenTypeFeatureSet> fGPOSSet;
  std::unique_ptr<TVirtualOpenTypeFeatureSet> fGSUBSet;
  TJoinSplitHelper fSplitHelper;
  // The glyph classes each view holds, by identity.
  std::unordered_set<const TGlyphClass*> fGPOSClasses;
  std::unordered_set<const TGlyphClass*> fGSUBClasses;
  // The views' lookup counts at the last collection.
  bool fClassesCollected = false;
  std::array<int32_t, 2> fLookupsCollected{};
  int64_t fClassCollections = 0;
};

}  // namespace quillane
