// Divides a layout model, in which GSUB and GPOS lookups live together,
// into a GSUB view and a GPOS view for the two sfnt tables. A script,
// language system or feature is in a view only when it leads to a lookup of
// that view's kind (a "size" feature with parameters counts for GPOS); every
// lookup is in its kind's view even when no feature uses it. The views refer
// to the source's lookups and glyph classes without owning them. The source
// changes only in its reference counts, which the split recounts.
//
// The paths from language systems to lookups may number the language
// systems times their features times the features' lookups: each path
// costs a few look-ups by identity or tag, none of them a search through a
// list, and a feature whose lookups were all visited before costs its
// language system one entry per view, not one path per lookup.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
  // How often the views' classes were collected. (The paths added to a
  // view, and the lookups and classes the collections went through, are
  // charged to the work meter as visits.)
  int64_t ClassCollections() const { return fClassCollections; }

 private:
  // A feature of a view: its lookups, and the language system it was last
  // added to.
  struct TViewFeature {
    std::unordered_set<const TAbstractFeatureSetLookup*> Lookups;
    const TOpenTypeFeatureLanguage* LastTarget = nullptr;
  };
  // A language system of a view. Until a second visit adds to it, what it
  // lists came in the one visit, which added each feature once and marked
  // it: the features' marks tell what it holds. From then on it keeps its
  // features by identity.
  struct TTarget {
    int64_t FirstVisit = -1;
    bool Indexed = false;
    std::unordered_set<const TOpenTypeFeature*> Features;
  };
  // What the look-ups of the paths keep of one view.
  struct TView {
    TOpenTypeFeatureSet* Set = nullptr;
    std::unordered_set<const TAbstractFeatureSetLookup*> Lookups;
    std::unordered_map<uint32_t, TOpenTypeFeatureScript*> Scripts;
    // A script's language systems other than the default one, by tag.
    std::unordered_map<const TOpenTypeFeatureScript*, std::unordered_map<uint32_t, TOpenTypeFeatureLanguage*>>
        Languages;
    // The language system the current visit adds to, made on first use.
    int64_t TargetVisit = -1;
    TOpenTypeFeatureLanguage* Target = nullptr;
    TTarget* TargetState = nullptr;
    // The glyph classes the view holds, by identity, and how many of its
    // lookups (the first ones: they are only appended) gave theirs.
    std::unordered_set<const TGlyphClass*> Classes;
    int32_t ClassLookups = 0;
  };
  // A view's feature that a feature of the source whose lookups were all
  // visited from a language system led to.
  struct TLedTo {
    TView* View;
    TOpenTypeFeature* Feature;
    TViewFeature* State;
  };
  // A language system of the source listing a feature, in the order the
  // variation pass visits them.
  struct TListing {
    TOpenTypeFeatureScript* Script;
    TOpenTypeFeatureLanguage* Language;
    bool Default;
  };

  void VisitLanguage(TOpenTypeFeatureLanguage* aLanguage, bool aDefault);
  void VisitLookup(TAbstractFeatureSetLookup* aLookup);
  void VisitFeature(TOpenTypeFeature* aFeature);
  void VisitSubstitution(TOpenTypeFeatureVariation* aVariation, TVarFeatureSubstitution* aSubstitution);
  void AddPath(TView& aView);
  TOpenTypeFeature* ViewFeature(TOpenTypeFeatureSet& aView, TOpenTypeFeature* aSource, bool aVariationOnly);
  TOpenTypeFeatureLanguage* Target(TView& aView);
  void AddToTarget(TView& aView, TOpenTypeFeature* aFeature, TViewFeature& aState);
  void CollectClasses(TView& aView);
  // The path's script and language system change.
  void NextVisit() { ++fVisit; }
  void ListFeatureLanguages();

  TOpenTypeFeatureSet* fFeatureSet;
  TSplitterStack fStack;
  std::unique_ptr<TVirtualOpenTypeFeatureSet> fGPOSSet;
  std::unique_ptr<TVirtualOpenTypeFeatureSet> fGSUBSet;
  TJoinSplitHelper fSplitHelper;
  TView fGPOS;
  TView fGSUB;
  std::unordered_map<const TOpenTypeFeature*, TViewFeature> fViewFeatures;
  std::unordered_map<const TOpenTypeFeatureLanguage*, TTarget> fTargets;
  std::unordered_map<const TOpenTypeFeature*, std::vector<TLedTo>> fVisitedFeatures;
  std::unordered_map<const TOpenTypeFeature*, std::vector<TListing>> fListings;
  bool fListed = false;
  int64_t fVisit = 0;
  // The source's glyph classes by their index in its list; the classes the
  // lookups being collected referenced first.
  std::unordered_map<const TGlyphClass*, int32_t> fClassIndex;
  std::vector<TGlyphClass*> fReferenced;
  // The views' lookup counts at the last collection.
  bool fClassesCollected = false;
  std::array<int32_t, 2> fLookupsCollected{};
  int64_t fClassCollections = 0;
};

}  // namespace quillane
