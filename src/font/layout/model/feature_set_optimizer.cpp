#include "font/layout/model/feature_set_optimizer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/glyph/anchor_layers.h"
#include "font/layout/model/glyph_class.h"
#include "rtl/work_meter.h"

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


bool IsNameDigit(uint8_t aChar) { return aChar >= '0' && aChar <= '9'; }

// Every substitution's two features are empty; true for none.
bool SubstitutionsUseless(const TVarFeatureSubstitutions& aSubstitutions) {
  for (const TVarFeatureSubstitution* substitution : aSubstitutions) {
    const TOpenTypeFeature* from = substitution->FeatureFrom();
    const TOpenTypeFeature* to = substitution->FeatureTo();
    if ((from != nullptr && !from->Empty()) || (to != nullptr && !to->Empty())) return false;
  }
  return true;
}

// The names anchor classes take from the marks carrying them, tested in
// this order; a later success overrides an earlier one.
struct TMarkName {
  std::initializer_list<int32_t> fCodePoints;
  const char* fName;
};

const TMarkName kFurtherMarkNames[] = {
    {{0x0326}, "bottom"},
    {{0x031B}, "horn"},
    {{0x0327}, "cedilla"},
    {{0x0328}, "ogonek"},
    // U+0315 is tested twice; the later name wins, so such a class is
    // named "caronslovak".
    {{0x0315}, "topright"},
    {{0x0315}, "caronslovak"},
    {{0x0309}, "hook"},
    {{0x0338}, "center"},
    {{0x0335}, "stroke"},
    {{0x0653, 0x0654}, "top-arab"},
    {{0x064D, 0x0650, 0x0655, 0x0656}, "bottom-arab"},
    {{0x05BF}, "top-hebr"},
    {{0x05B9, 0x05BA, 0x05C2}, "topleft-hebr"},
    {{0x05C1}, "topright-hebr"},
    {{0x05BC}, "center-hebr"},
    {{0x05B0, 0x05C7}, "bottom-hebr"},
    {{0x0591, 0x05AD}, "bottomleft-hebr"},
    {{0x0B82, 0x0BCD}, "top-tml2"},
    {{0x10EAB, 0x10EAC}, "top-yezi"},
};

// What a set of one class searched for in another costs (a hash lookup
// and the candidate's step), in comparisons of model objects.
constexpr int64_t kComparisonsPerAnchorSet = 3;

// A set's default master anchors, found once while the classes are
// merged, with their hash: a class is tried against thousands of others,
// and walking each set's layers and anchors again for every try cost far
// more than the comparison it was charged as.
struct TDefaultAnchors {
  const TOTGPOSAnchorList* List = nullptr;
  uint64_t Hash = 0;
  // A list of one anchor (or none) is compared here, without reaching it.
  int32_t Count = 0;
  uint64_t Only = 0;
};

// The default master's anchors of a set and their hash, the same for any
// two sets whose anchors SameDefaultAnchors finds the same; the layers
// searched and the anchors hashed are charged.
TDefaultAnchors DefaultAnchorsOf(const TVarAnchorSet& aSet) {
  const TVarAnchorLayers& layers = aSet.AnchorsLayers();
  const TVarAnchorLayerPrimary* layer = layers.DefaultMaster();
  TDefaultAnchors result;
  if (layer == nullptr) {
    result.Hash = 0x9E3779B97F4A7C15ull;
    // (None here: the anchors are compacted first, leaving no set empty.)
    return result;
  }
  const TOTGPOSAnchorList& anchors = layer->Anchors();
  result.List = &anchors;
  result.Count = anchors.Count();
  uint64_t hash = 1469598103934665603ull ^ static_cast<uint64_t>(anchors.Count());
  for (int32_t i = 0; i < anchors.Count(); ++i) {
    // (An anchor's value tells it from every other: TOTGPOSAnchor::Matches.)
    const TOTGPOSAnchor& anchor = anchors.Items(i);
    const uint64_t value = anchor.IsNULL() ? 0x1'0000'0000ull
                                           : (static_cast<uint64_t>(static_cast<uint16_t>(anchor.XCoord())) << 16) |
                                                 static_cast<uint16_t>(anchor.YCoord());
    if (i == 0) result.Only = value;
    hash = (hash ^ value) * 1099511628211ull;
  }
  result.Hash = hash;
  TWorkMeter::Charge(wkVisit, int64_t{layers.Count()} + anchors.Count(), TWorkStep::AnchorClassComparisons);
  return result;
}

// Whether two classes' sets on one side of a glyph have the same default
// anchors: the step of every comparison of two anchor classes (its caller
// charges the comparison). Anchors of different hashes differ; longer
// lists of the same hash are compared anchor by anchor.
bool SameDefaultAnchors(const TDefaultAnchors& aA, const TDefaultAnchors& aB) {
  if (aA.Hash != aB.Hash || aA.Count != aB.Count) return false;
  if (aA.List == nullptr || aB.List == nullptr) return aA.List == aB.List;
  if (aA.Count <= 1) return aA.Only == aB.Only;
  TWorkMeter::Charge(wkVisit, aA.Count, TWorkStep::AnchorClassComparisons);
  return aA.List->Matches(*aB.List);
}

// The sets of one anchor class while the classes are merged: per glyph
// container and side (2 x the container's index, plus 1 for the mark
// side), the set TVarAnchorSetList::FindAnchorSet finds (the first of the
// class and side) and the latest in the container's list, with their
// default anchors. A merge into the class leaves one set of it per
// container and side, the latest of those of both classes; the class is
// then Merged and its sets are the latest ones.
struct TMergingAnchorClass {
  struct TSets {
    const TVarAnchorSet* First;
    const TVarAnchorSet* Last;
    int32_t LastAt;
    TDefaultAnchors FirstAnchors;
    TDefaultAnchors LastAnchors;
  };
  TAnchorClass* Class = nullptr;
  std::unordered_map<int64_t, TSets> Sets;
  int32_t BaseCount = 0;
  int32_t MarkCount = 0;
  bool Merged = false;
  bool Gone = false;

  const TDefaultAnchors* Found(const TSets& aSets) const { return Merged ? &aSets.LastAnchors : &aSets.FirstAnchors; }
  const TDefaultAnchors* Find(int64_t aKey) const {
    const auto found = Sets.find(aKey);
    return found != Sets.end() ? Found(found->second) : nullptr;
  }
};

// Frees the classes of the set's class list for which aGone holds, after
// dropping them from the attach and filter class lists (which must not keep
// a class that is freed) and, with aFromLookups, from every lookup: each
// list is walked once, whatever the number of classes that go. (One class
// at a time walked the lists once per class: the square of the classes.)
void DeleteGlyphClasses(TOpenTypeFeatureSet& aFeatureSet, bool aFromLookups,
                        const std::function<bool(const TGlyphClass&)>& aGone) {
  TGlyphClassList& classes = aFeatureSet.GlyphClasses();
  TGlyphClassSet gone;
  for (int32_t i = 0; i < classes.ItemCount(); ++i)
    if (aGone(*classes.GetItem(i))) gone.insert(classes.GetItem(i));
  if (gone.empty()) return;
  if (aFromLookups) aFeatureSet.Lookups().RemoveClasses(gone);
  for (TGlyphClassReferenceList* list : {&aFeatureSet.AttachClasses(), &aFeatureSet.FilterClasses()})
    list->RemoveClasses(gone);
  classes.DeleteClasses(gone);
}

// The items of the owning list for which aGone holds leave it (the others
// keep their order) and are freed, the last first, as deleting them one by
// one from the end did; one pass, where a search and a shift per item took
// the square of the list.
template <class L, class Gone>
void FreeItemsWhere(L& aList, const Gone& aGone) {
  // The items that go move behind the others, in order, and are freed from
  // the end.
  aList.Sort([&aGone](const auto& a, const auto& b) { return !aGone(&a) && aGone(&b); });
  while (aList.Count() > 0 && aGone(aList.Last())) aList.Delete(aList.Count() - 1);
}

// The features of aGone leave the feature list (the others keep their
// order) and are freed; nothing may refer to them any more.
void FreeFeatures(TOpenTypeFeatureSet& aSet, const std::unordered_set<const TOpenTypeFeature*>& aGone) {
  FreeItemsWhere(aSet.Features(), [&aGone](const TOpenTypeFeature* aFeature) { return aGone.count(aFeature) > 0; });
}

// What TOpenTypeFeatureVariationList::DeleteFeature does for each feature
// of aGone, with one pass over each record's substitutions.
void DeleteFeaturesFromVariations(TOpenTypeFeatureSet& aSet, const std::unordered_set<const TOpenTypeFeature*>& aGone) {
  const auto namesGone = [&aGone](const TVarFeatureSubstitution* aSubstitution) {
    return aGone.count(aSubstitution->FeatureFrom()) > 0 || aGone.count(aSubstitution->FeatureTo()) > 0;
  };
  for (TOpenTypeFeatureVariation* record : aSet.Variations()) {
    TVarFeatureSubstitutions& substitutions = record->Substitutions();
    if (std::any_of(substitutions.begin(), substitutions.end(), namesGone)) FreeItemsWhere(substitutions, namesGone);
  }
}

// What TOpenTypeFeatureSet::DeleteFeature does for each feature of aGone,
// with one pass over every language's list and over the feature list: one
// pass per feature made a damaged table of many empty features shared by
// many languages quadratic to write.
void DeleteFeaturesInOnePass(TOpenTypeFeatureSet& aSet, const std::vector<TOpenTypeFeature*>& aGone) {
  if (aGone.empty()) return;
  const std::unordered_set<const TOpenTypeFeature*> gone(aGone.begin(), aGone.end());
  const auto isGone = [&gone](const TOpenTypeFeature* aFeature) { return gone.count(aFeature) > 0; };
  for (TOpenTypeFeatureScript* script : aSet.Scripts())
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages()) {
      TOpenTypeFeatureReferenceList& listed = language->Features();
      if (std::none_of(listed.begin(), listed.end(), isGone)) continue;
      std::vector<TOpenTypeFeature*> kept;
      for (TOpenTypeFeature* feature : listed)
        if (!isGone(feature)) kept.push_back(feature);
      listed.Clear();
      for (TOpenTypeFeature* feature : kept) listed.Add(feature);
    }
  DeleteFeaturesFromVariations(aSet, gone);
  FreeFeatures(aSet, gone);
  aSet.Changed();
}

// A feature that goes into an earlier one.
struct TFeatureMerge {
  TOpenTypeFeature* Old;
  TOpenTypeFeature* New;
};

// The merges of duplicate features, from the last feature to the second:
// each feature goes into the nearest earlier one it matches
// (TOpenTypeFeature::Matches: the same tag and lookups) that the variation
// records let replace it, and the records then name that one instead.
// Matching features are found through a map: a feature whose lookups are
// all different matches exactly the earlier features of the same tag whose
// lookups are the same, all different too. Only a feature listing a lookup
// twice is compared with every earlier one.
std::vector<TFeatureMerge> DuplicateFeatureMerges(TOpenTypeFeatureSet& aSet) {
  const TOpenTypeFeatureList& features = aSet.Features();
  TOpenTypeFeatureVariationList& variations = aSet.Variations();
  // The tag and the lookups' addresses, ascending.
  using TKey = std::pair<uint32_t, std::vector<uintptr_t>>;
  // The indexes of the features of each key, ascending.
  std::map<TKey, std::vector<int32_t>> byKey;
  std::vector<const std::vector<int32_t>*> keyOf(static_cast<size_t>(features.Count()), nullptr);
  for (int32_t i = 0; i < features.Count(); ++i) {
    const TOpenTypeFeature* feature = features.Items(i);
    std::vector<uintptr_t> lookups;
    for (const TAbstractFeatureSetLookup* lookup : feature->Lookups())
      lookups.push_back(reinterpret_cast<uintptr_t>(lookup));
    std::sort(lookups.begin(), lookups.end());
    if (std::adjacent_find(lookups.begin(), lookups.end()) != lookups.end()) continue;
    std::vector<int32_t>& same = byKey[{feature->Tag().Signature, std::move(lookups)}];
    same.push_back(i);
    keyOf[static_cast<size_t>(i)] = &same;
  }
  std::vector<TFeatureMerge> merges;
  for (int32_t i = features.Count() - 1; i >= 1; --i) {
    TOpenTypeFeature* old = features.Items(i);
    TOpenTypeFeature* kept = nullptr;
    if (const std::vector<int32_t>* same = keyOf[static_cast<size_t>(i)]) {
      for (auto at = std::lower_bound(same->begin(), same->end(), i); at != same->begin() && kept == nullptr;) {
        TOpenTypeFeature* earlier = features.Items(*--at);
        if (variations.CanReplaceFeature(old, earlier)) kept = earlier;
      }
    } else {
      for (int32_t j = i - 1; j >= 0 && kept == nullptr; --j) {
        TOpenTypeFeature* earlier = features.Items(j);
        if (old->Matches(*earlier) && variations.CanReplaceFeature(old, earlier)) kept = earlier;
      }
    }
    if (kept == nullptr) continue;
    merges.push_back({old, kept});
    variations.ReplaceFeature(old, kept);
  }
  return merges;
}

// A language system's feature list after the merges, one after the other:
// each old feature's first place takes its new feature unless the list has
// that already, and its other places go; a new feature placed so may go in
// a later merge in turn. aStep gives each old feature's merge. The merges
// run in order over the features the list holds: the list is walked once.
std::vector<TOpenTypeFeature*> MergedList(const std::vector<TOpenTypeFeature*>& aListed,
                                          const std::vector<TFeatureMerge>& aMerges,
                                          const std::unordered_map<const TOpenTypeFeature*, size_t>& aStep) {
  constexpr size_t kNone = SIZE_MAX;
  std::vector<TOpenTypeFeature*> slots = aListed;
  // Each feature's places, ascending: the first and last, and after each
  // place the next one of its feature.
  std::unordered_map<const TOpenTypeFeature*, std::pair<size_t, size_t>> places;
  std::vector<size_t> next(slots.size(), kNone);
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> due;
  for (size_t at = 0; at < slots.size(); ++at) {
    const auto [place, added] = places.try_emplace(slots[at], at, at);
    if (!added) {
      next[place->second.second] = at;
      place->second.second = at;
    } else if (const auto step = aStep.find(slots[at]); step != aStep.end()) {
      due.push(step->second);
    }
  }
  while (!due.empty()) {
    const TFeatureMerge& merge = aMerges[due.top()];
    due.pop();
    size_t at = places.at(merge.Old).first;
    places.erase(merge.Old);
    const bool placeNew = places.count(merge.New) == 0;
    const size_t first = at;
    for (; at != kNone; at = next[at]) slots[at] = nullptr;
    if (!placeNew) continue;
    slots[first] = merge.New;
    next[first] = kNone;
    places.emplace(merge.New, std::make_pair(first, first));
    if (const auto step = aStep.find(merge.New); step != aStep.end()) due.push(step->second);
  }
  std::vector<TOpenTypeFeature*> merged;
  for (TOpenTypeFeature* feature : slots)
    if (feature != nullptr) merged.push_back(feature);
  return merged;
}

// What TOpenTypeFeatureSet::ReplaceFeature and then DeleteFeature do for
// each merge in turn, with one pass over each language system's list: one
// pass per merge made many equal features shared by many language systems
// take seconds to load. Language systems read from the same bytes list the
// same features: each list is merged once, and its result serves the
// others. (The variation records name the new features already.)
void MergeFeaturesInOnePass(TOpenTypeFeatureSet& aSet, const std::vector<TFeatureMerge>& aMerges) {
  std::unordered_map<const TOpenTypeFeature*, size_t> step;
  std::unordered_set<const TOpenTypeFeature*> gone;
  for (size_t k = 0; k < aMerges.size(); ++k) {
    step.emplace(aMerges[k].Old, k);
    gone.insert(aMerges[k].Old);
  }
  struct TMerged {
    std::vector<TOpenTypeFeature*> Listed;
    std::vector<TOpenTypeFeature*> Merged;
    bool Changed;
  };
  std::unordered_map<uint64_t, std::vector<TMerged>> merged;
  for (TOpenTypeFeatureScript* script : aSet.Scripts())
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages()) {
      TOpenTypeFeatureReferenceList& listed = language->Features();
      uint64_t hash = 1469598103934665603ull;
      for (const TOpenTypeFeature* feature : listed)
        hash = (hash ^ reinterpret_cast<uintptr_t>(feature)) * 1099511628211ull;
      std::vector<TMerged>& same = merged[hash];
      const auto done = std::find_if(same.begin(), same.end(), [&listed](const TMerged& aDone) {
        return std::equal(aDone.Listed.begin(), aDone.Listed.end(), listed.begin(), listed.end());
      });
      const TMerged* result = done != same.end() ? &*done : nullptr;
      if (result == nullptr) {
        TMerged made{std::vector<TOpenTypeFeature*>(listed.begin(), listed.end()), {}, false};
        made.Changed = std::any_of(listed.begin(), listed.end(), [&gone](const TOpenTypeFeature* f) { return gone.count(f) > 0; });
        if (made.Changed) made.Merged = MergedList(made.Listed, aMerges, step);
        same.push_back(std::move(made));
        result = &same.back();
      }
      if (!result->Changed) continue;
      listed.Clear();
      for (TOpenTypeFeature* feature : result->Merged) listed.Add(feature);
    }
  FreeFeatures(aSet, gone);
  aSet.Changed();
}

}  // namespace

bool IsTemporaryTag(uint32_t aTag) {
  const auto c = [aTag](int aIndex) { return static_cast<uint8_t>(aTag >> (8 * aIndex)); };
  return c(0) == 'z' && (IsNameDigit(c(1)) || c(1) == 'z') && IsNameDigit(c(2)) && IsNameDigit(c(3));
}

// ---- the passes

void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontLoad() {
  TUpdateBracket bracket(fFeatureSet);
  DeleteTemporaryTags();
  fFeatureSet.Lookups().DeleteEmptyLookups();
  DeleteEmptyFeatures();
  fFeatureSet.Scripts().DeleteEmptyLanguages();
  fFeatureSet.Scripts().DeleteEmptyScripts();
  MergeDuplicateFeatures();
  fFeatureSet.Variations().PrepareForFontSave();
  OptimizeAnchorClasses();
  fFeatureSet.CreatePrettyNamesEx(false, false);
  // Only the single-glyph classes that no lookup uses go.
  fFeatureSet.GlyphClasses().CleanClasses({gcfSingleOnly, gcfEmpty},
                                          [this] { fFeatureSet.Lookups().ReferenceClasses(true); });
  fFeatureSet.DeleteEmptyGlyphClasses();
}

void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontCompile() {
  TUpdateBracket bracket(fFeatureSet);
  DeleteTemporaryTags();
  fFeatureSet.Lookups().DeleteEmptyLookups();
  DeleteEmptyFeatures();
  MergeDuplicateFeatures();
  fFeatureSet.Variations().PrepareForFontSave();
  fFeatureSet.Anchors().CompactAll();
  fFeatureSet.CreatePrettyNamesEx(false, false);
  // Only the single-glyph classes that no lookup uses go.
  fFeatureSet.GlyphClasses().CleanClasses({gcfSingleOnly, gcfEmpty},
                                          [this] { fFeatureSet.Lookups().ReferenceClasses(true); });
  fFeatureSet.DeleteEmptyGlyphClasses();
}

void TOpenTypeFeatureSetOptimizer::OptimizeBeforeSplit() {
  TUpdateBracket bracket(fFeatureSet);
  SaveReverseChainingLookups();
  MergeDuplicateFeatures();
  DeleteUnreferenced();
}

void TOpenTypeFeatureSetOptimizer::OptimizeForSave() {
  TUpdateBracket bracket(fFeatureSet);
  DeleteEmptyFeatures();
  DeleteUnusedFeatures();
  MergeDuplicateFeatures();
}

void TOpenTypeFeatureSetOptimizer::OptimizeGeneric() { DeleteUnreferenced(); }

// ---- the steps

void TOpenTypeFeatureSetOptimizer::SaveReverseChainingLookups() {
  for (TAbstractFeatureSetLookup* lookup : fFeatureSet.Lookups())
    if (auto* reverse = dynamic_cast<TGSUBRevChainingContextLookup*>(lookup)) reverse->SaveToInternalStream();
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyFeatures() {
  TUpdateBracket bracket(fFeatureSet);
  TOpenTypeFeatureList& features = fFeatureSet.Features();
  std::vector<TOpenTypeFeature*> gone;
  for (int32_t i = features.Count() - 1; i >= 0; --i) {
    TOpenTypeFeature* feature = features.Items(i);
    if (!feature->Empty()) continue;
    if (feature->Tag().FeatureParamGroup() == fpgOpticalSize &&
        fFeatureSet.FeatureParams().OTLFFeatureParamOpticalSize().IncludesContent())
      continue;
    if (fFeatureSet.Variations().FeatureInUse(feature)) continue;
    gone.push_back(feature);
  }
  DeleteFeaturesInOnePass(fFeatureSet, gone);
}

void TOpenTypeFeatureSetOptimizer::DeleteUnusedFeatures() {
  fFeatureSet.UpdateReferenceCounters();
  const TOpenTypeFeatureList& features = fFeatureSet.Features();
  std::vector<TOpenTypeFeature*> gone;
  for (int32_t i = features.Count() - 1; i >= 0; --i)
    if (features.Items(i)->RefCount() == 0) gone.push_back(features.Items(i));
  DeleteFeaturesInOnePass(fFeatureSet, gone);
}

void TOpenTypeFeatureSetOptimizer::MergeDuplicateFeatures() {
  TUpdateBracket bracket(fFeatureSet);
  const std::vector<TFeatureMerge> merges = DuplicateFeatureMerges(fFeatureSet);
  if (!merges.empty()) MergeFeaturesInOnePass(fFeatureSet, merges);
}

void TOpenTypeFeatureSetOptimizer::DeleteTemporaryTags() {
  TUpdateBracket bracket(fFeatureSet);
  const auto temporary = [](const auto* aItem) { return IsTemporaryTag(aItem->Tag().Signature); };
  for (TOpenTypeFeatureScript* script : fFeatureSet.Scripts()) {
    TOpenTypeFeatureLanguageList& languages = script->Languages();
    if (std::any_of(languages.begin(), languages.end(), temporary)) FreeItemsWhere(languages, temporary);
  }
  std::vector<TOpenTypeFeature*> gone;
  for (TOpenTypeFeature* feature : fFeatureSet.Features())
    if (temporary(feature)) gone.push_back(feature);
  DeleteFeaturesInOnePass(fFeatureSet, gone);
}

void TOpenTypeFeatureSetOptimizer::DeleteUselessVariations() {
  TOpenTypeFeatureVariationList& variations = fFeatureSet.Variations();
  for (int32_t i = variations.Count() - 1; i >= 0; --i)
    if (SubstitutionsUseless(variations.Items(i)->Substitutions())) fFeatureSet.DeleteVariation(variations.Items(i));
}

void TOpenTypeFeatureSetOptimizer::DeleteUnreferenced() {
  fFeatureSet.UpdateReferenceCounters();
  const auto unreferenced = [](const TAbstractFeatureSetObject* aItem) { return aItem->RefCount() == 0; };
  TOpenTypeFeatureList& features = fFeatureSet.Features();
  std::unordered_set<const TOpenTypeFeature*> gone;
  for (const TOpenTypeFeature* feature : features)
    if (unreferenced(feature)) gone.insert(feature);
  if (!gone.empty()) DeleteFeaturesFromVariations(fFeatureSet, gone);
  FreeItemsWhere(features, unreferenced);
  TFeatureSetLookupList& lookups = fFeatureSet.Lookups();
  FreeItemsWhere(lookups, unreferenced);

  lookups.DeleteEmptySubTables();
  fFeatureSet.Optimize();
  lookups.DeleteEmptyLookups();
  DeleteUselessVariations();
  DeleteEmptyFeatures();
  fFeatureSet.Scripts().DeleteEmptyLanguages();
  fFeatureSet.Scripts().DeleteEmptyScripts();

  fFeatureSet.GlyphClasses().ClearReferences();
  lookups.ReferenceClasses(true);
  DeleteGlyphClasses(fFeatureSet, false, [](const TGlyphClass& aClass) { return aClass.ReferenceCount() == 0; });
}

bool TOpenTypeFeatureSetOptimizer::HasMarkAnchor(int32_t aCodePoint, const TAnchorClass* aClass) const {
  TFontContainer* font = fFeatureSet.FontContainer();
  TGlyphContainer* glyph = nullptr;
  if (font == nullptr || !font->GlyphByCodepoint(aCodePoint, glyph) || glyph == nullptr) return false;
  return fFeatureSet.Anchors().FindAnchorSetMark(glyph, aClass) != nullptr;
}

// From the last class to the second, each class takes over the nearest
// earlier class it can be merged with, again and again, and that class
// goes; every merge names the class "top" or "bottom" when a mark of U+0301
// or U+0323 carries it and no other class has the name. Merging one pair
// at a time compared every class with every earlier one, each time walking
// every glyph's anchors, and went through every glyph and lookup per merge:
// a table of a few kilobytes asked for far more work than its size allows.
// Two classes merge only if they have a set on the same side of a glyph
// with the same default anchors, so only the classes sharing such a set
// with a class are tried for it, found by a hash of those anchors; the
// merges are worked out on the classes' sets and then made in one pass over
// the glyphs, the lookups and the class list.
void TOpenTypeFeatureSetOptimizer::MergeAnchorClasses() {
  TAnchorClassList& classes = fFeatureSet.AnchorClasses();
  TGlyphAnchors& anchors = fFeatureSet.Anchors();
  const TAnchorClass* entryExit = classes.EntryExitClass();
  std::vector<TMergingAnchorClass> merging(static_cast<size_t>(classes.Count()));
  std::unordered_map<const TAnchorClass*, int32_t> positions;
  for (int32_t i = 0; i < classes.Count(); ++i) {
    merging[static_cast<size_t>(i)].Class = classes.Items(i);
    positions.emplace(classes.Items(i), i);
  }
  for (int32_t c = 0; c < anchors.Count(); ++c) {
    const TVarAnchorSetList& sets = anchors.Items(c).VarAnchorSetList();
    for (int32_t i = 0; i < sets.Count(); ++i) {
      const TVarAnchorSet& set = sets.Items(i);
      const auto position = positions.find(set.AnchorClass());
      if (position == positions.end()) continue;
      TMergingAnchorClass& owner = merging[static_cast<size_t>(position->second)];
      const auto [entry, added] =
          owner.Sets.try_emplace(2 * int64_t{c} + (set.Mark() ? 1 : 0), TMergingAnchorClass::TSets{&set, &set, i, {}, {}});
      if (!added) {
        entry->second.Last = &set;
        entry->second.LastAt = i;
      } else {
        (set.Mark() ? owner.MarkCount : owner.BaseCount)++;
      }
    }
  }
  for (TMergingAnchorClass& owner : merging)
    for (auto& [key, sets] : owner.Sets) {
      sets.FirstAnchors = DefaultAnchorsOf(*sets.First);
      sets.LastAnchors = sets.Last == sets.First ? sets.FirstAnchors : DefaultAnchorsOf(*sets.Last);
    }
  // The classes with the same default anchors on one side of one container,
  // by the hash of those anchors: ascending positions.
  std::unordered_map<int64_t, std::unordered_map<uint64_t, std::vector<int32_t>>> sharing;
  for (int32_t i = 0; i < classes.Count(); ++i)
    for (const auto& [key, sets] : merging[static_cast<size_t>(i)].Sets)
      sharing[key][sets.FirstAnchors.Hash].push_back(i);

  // Whether aA can go into aB: where both have a set on one side of a
  // glyph, the default anchors are the same, and that is so on one glyph
  // at least and on a tenth of aB's base or mark glyphs.
  const auto canMerge = [&](const TMergingAnchorClass& aA, const TMergingAnchorClass& aB) {
    if (aA.Class == entryExit || aB.Class == entryExit) return false;
    int32_t baseMatches = 0, markMatches = 0;
    int64_t searched = 0;
    bool same = true;
    const bool fromA = aA.Sets.size() < aB.Sets.size();
    for (const auto& [key, sets] : fromA ? aA.Sets : aB.Sets) {
      const TDefaultAnchors* a = fromA ? aA.Found(sets) : aA.Find(key);
      const TDefaultAnchors* b = fromA ? aB.Find(key) : aB.Found(sets);
      ++searched;
      if (a == nullptr || b == nullptr) continue;
      same = SameDefaultAnchors(*a, *b);
      if (!same) break;
      ((key & 1) != 0 ? markMatches : baseMatches)++;
    }
    // A set searched for in the other class is a comparison, of either
    // outcome: a class tried against thousands spends its time there.
    TWorkMeter::Charge(wkCompare, kComparisonsPerAnchorSet * searched, TWorkStep::AnchorClassComparisons);
    if (!same || (baseMatches == 0 && markMatches == 0)) return false;
    return !(baseMatches < 0.1 * aB.BaseCount && markMatches < 0.1 * aB.MarkCount);
  };
  // The names of the classes left, which a class takes only when none has
  // it.
  std::unordered_map<std::string, int32_t> names;
  for (int32_t i = 0; i < classes.Count(); ++i) ++names[classes.Items(i)->Name()];
  const auto hasMarkAnchor = [&](int32_t aCodePoint, const TMergingAnchorClass& aClass) {
    TFontContainer* font = fFeatureSet.FontContainer();
    TGlyphContainer* glyph = nullptr;
    if (font == nullptr || !font->GlyphByCodepoint(aCodePoint, glyph) || glyph == nullptr) return false;
    const int32_t container = anchors.IndexOfGlyph(glyph);
    return container >= 0 && aClass.Find(2 * int64_t{container} + 1) != nullptr;
  };

  std::unordered_map<const TAnchorClass*, TAnchorClass*> merged;
  std::unordered_set<const TAnchorClass*> gone;
  for (int32_t i = classes.Count() - 1; i >= 1; --i) {
    TMergingAnchorClass& b = merging[static_cast<size_t>(i)];
    if (b.Gone) continue;
    // The earlier classes sharing a set with b, nearest first; a merge adds
    // those sharing the sets b gained.
    std::set<int32_t, std::greater<>> candidates;
    std::unordered_set<const std::vector<int32_t>*> gathered;
    const auto gather = [&](const TMergingAnchorClass& aKeysOf) {
      for (const auto& entry : aKeysOf.Sets) {
        const int64_t key = entry.first;
        auto& byHash = sharing[key];
        const auto bucket = byHash.find(b.Find(key)->Hash);
        if (bucket == byHash.end() || !gathered.insert(&bucket->second).second) continue;
        for (const int32_t j : bucket->second) {
          if (j >= i) break;
          if (!merging[static_cast<size_t>(j)].Gone) candidates.insert(j);
        }
      }
    };
    gather(b);
    for (auto candidate = candidates.begin(); candidate != candidates.end();) {
      TMergingAnchorClass& a = merging[static_cast<size_t>(*candidate)];
      if (!canMerge(a, b)) {
        ++candidate;
        continue;
      }
      candidates.erase(candidate);
      // The merge on the sets: per container and side the latest set stays.
      for (const auto& [key, sets] : a.Sets) {
        const auto [entry, added] = b.Sets.try_emplace(key, sets);
        if (added)
          ((key & 1) != 0 ? b.MarkCount : b.BaseCount)++;
        else if (sets.LastAt > entry->second.LastAt)
          entry->second = sets;
      }
      // b's sets are now the latest ones, which a copy of a set listed
      // twice may have changed.
      const bool first = !b.Merged;
      b.Merged = true;
      a.Gone = true;
      merged.emplace(a.Class, b.Class);
      gone.insert(a.Class);
      gather(first ? b : a);
      std::string name;
      if (hasMarkAnchor(0x0301, b)) name = "top";
      if (hasMarkAnchor(0x0323, b)) name = "bottom";
      if (!name.empty() && names[name] == 0) {
        --names[b.Class->Name()];
        b.Class->SetName(name);
        ++names[name];
      }
      // a is deleted after the naming, which may find its name.
      --names[a.Class->Name()];
      candidate = candidates.begin();
    }
  }
  if (merged.empty()) return;
  anchors.ReplaceAnchorClasses(merged);
  fFeatureSet.Lookups().ReplaceAnchorClasses(merged);
  anchors.CompactAll();
  classes.DeleteClasses(gone);
}

void TOpenTypeFeatureSetOptimizer::OptimizeAnchorClasses() {
  TAnchorClassList& classes = fFeatureSet.AnchorClasses();
  fFeatureSet.Anchors().CompactAll();
  const auto nameIfFree = [&classes](TAnchorClass* aClass, const std::string& aName) {
    if (!aName.empty() && classes.FindClass(aName) == nullptr) aClass->SetName(aName);
  };
  MergeAnchorClasses();

  const auto anyMark = [this](std::initializer_list<int32_t> aCodePoints, const TAnchorClass* aClass) {
    for (int32_t codePoint : aCodePoints)
      if (HasMarkAnchor(codePoint, aClass)) return true;
    return false;
  };
  for (int32_t i = 0; i < classes.Count(); ++i) {
    TAnchorClass* anchorClass = classes.Items(i);
    std::string name;
    if (anyMark({0x0301, 0x030C, 0x030F, 0x0312}, anchorClass)) name = "top";
    if (anyMark({0x0323, 0x0347, 0x035F}, anchorClass)) name = "bottom";
    nameIfFree(anchorClass, name);
  }
  for (int32_t i = 0; i < classes.Count(); ++i) {
    TAnchorClass* anchorClass = classes.Items(i);
    if (anchorClass->Name() == "top" || anchorClass->Name() == "bottom") continue;
    std::string name;
    for (const TMarkName& entry : kFurtherMarkNames)
      if (anyMark(entry.fCodePoints, anchorClass)) name = entry.fName;
    nameIfFree(anchorClass, name);
  }
}

// ---- the set's side

void TOpenTypeFeatureSet::CleanUp() { TOpenTypeFeatureSetOptimizer(*this).OptimizeGeneric(); }

void TOpenTypeFeatureSet::PrepareAfterLoad() {
  TUpdateBracket bracket(*this);
  TOpenTypeFeatureSetOptimizer(*this).OptimizeAfterFontLoad();
}

void TOpenTypeFeatureSet::PrepareAfterCompile() {
  TUpdateBracket bracket(*this);
  TOpenTypeFeatureSetOptimizer(*this).OptimizeAfterFontCompile();
}

void TOpenTypeFeatureSet::PrepareBeforeSplit() {
  TUpdateBracket bracket(*this);
  TOpenTypeFeatureSetOptimizer(*this).OptimizeBeforeSplit();
}

void TOpenTypeFeatureSet::OptimizeAfterGenerate() {
  TUpdateBracket bracket(*this);
  fFeatures->SortByTag();
  fScripts->SortByTag();
  TOpenTypeFeatureSetOptimizer(*this).OptimizeForSave();
}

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

void TOpenTypeFeatureSet::DeleteEmptyGlyphClasses() {
  DeleteGlyphClasses(*this, true, [](const TGlyphClass& aClass) { return aClass.Empty(); });
}





void TOpenTypeFeatureSet::DeleteAnchorClass(TAnchorClass* aAnchorClass) {
  RemoveAnchorClass(aAnchorClass);
  fAnchors->DeleteClassReferences(aAnchorClass);
  const int32_t index = fAnchorClasses->IndexOf(aAnchorClass);
  if (index >= 0) fAnchorClasses->Delete(index);
}

}  // namespace quillane
