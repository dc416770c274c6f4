#include "font/layout/model/feature_set_optimizer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <queue>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/glyph/anchor_layers.h"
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

// The work of deleting glyph classes and of merging features, for the
// tests that bound it.
thread_local int64_t gClassDeletionWork = 0;
thread_local int64_t gFeatureReferenceWork = 0;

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

// The default master's anchors of a set.
const TOTGPOSAnchorList* DefaultAnchors(const TVarAnchorSet& aSet) {
  const TVarAnchorLayerPrimary* layer = aSet.AnchorsLayers().DefaultMaster();
  return layer != nullptr ? &layer->Anchors() : nullptr;
}

bool SameDefaultAnchors(const TVarAnchorSet& aA, const TVarAnchorSet& aB) {
  const TOTGPOSAnchorList* a = DefaultAnchors(aA);
  const TOTGPOSAnchorList* b = DefaultAnchors(aB);
  if (a == nullptr || b == nullptr) return a == b;
  return a->Matches(*b);
}

// Frees the classes of the set's class list for which aGone holds, after
// dropping them from the attach and filter class lists (which must not keep
// a class that is freed) and, with aFromLookups, from every lookup: each
// list is walked once, whatever the number of classes that go. (One class
// at a time, a class definition of 65,535 empty classes took seconds.)
void DeleteGlyphClasses(TOpenTypeFeatureSet& aFeatureSet, bool aFromLookups,
                        const std::function<bool(const TGlyphClass&)>& aGone) {
  TGlyphClassList& classes = aFeatureSet.GlyphClasses();
  TGlyphClassSet gone;
  for (int32_t i = 0; i < classes.ItemCount(); ++i)
    if (aGone(*classes.GetItem(i))) gone.insert(classes.GetItem(i));
  gClassDeletionWork += classes.ItemCount();
  if (gone.empty()) return;
  if (aFromLookups) {
    aFeatureSet.Lookups().RemoveClasses(gone);
    gClassDeletionWork += aFeatureSet.Lookups().Count();
  }
  for (TGlyphClassReferenceList* list : {&aFeatureSet.AttachClasses(), &aFeatureSet.FilterClasses()}) {
    gClassDeletionWork += list->Count();
    list->RemoveClasses(gone);
  }
  classes.DeleteClasses(gone);
}

// The features of aGone leave the feature list (the others keep their
// order) and are freed; nothing may refer to them any more.
void FreeFeatures(TOpenTypeFeatureSet& aSet, const std::unordered_set<const TOpenTypeFeature*>& aGone) {
  const auto isGone = [&aGone](const TOpenTypeFeature* aFeature) { return aGone.count(aFeature) > 0; };
  // The features that go move behind the others, in order, and are freed
  // from the end.
  TOpenTypeFeatureList& features = aSet.Features();
  features.Sort([&isGone](const TOpenTypeFeature& a, const TOpenTypeFeature& b) { return !isGone(&a) && isGone(&b); });
  while (features.Count() > 0 && isGone(features.Last())) features.Delete(features.Count() - 1);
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
  for (const TOpenTypeFeature* feature : aGone) aSet.Variations().DeleteFeature(feature);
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
      gFeatureReferenceWork += listed.Count();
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
        gFeatureReferenceWork += listed.Count();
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
  TOpenTypeFeatureScriptList& scripts = fFeatureSet.Scripts();
  for (int32_t i = scripts.Count() - 1; i >= 0; --i) {
    TOpenTypeFeatureLanguageList& languages = scripts.Items(i)->Languages();
    for (int32_t j = languages.Count() - 1; j >= 0; --j)
      if (IsTemporaryTag(languages.Items(j)->Tag().Signature)) fFeatureSet.DeleteLanguage(languages.Items(j));
  }
  TOpenTypeFeatureList& features = fFeatureSet.Features();
  for (int32_t i = features.Count() - 1; i >= 0; --i)
    if (IsTemporaryTag(features.Items(i)->Tag().Signature)) fFeatureSet.DeleteFeature(features.Items(i));
}

void TOpenTypeFeatureSetOptimizer::DeleteUselessVariations() {
  TOpenTypeFeatureVariationList& variations = fFeatureSet.Variations();
  for (int32_t i = variations.Count() - 1; i >= 0; --i)
    if (SubstitutionsUseless(variations.Items(i)->Substitutions())) fFeatureSet.DeleteVariation(variations.Items(i));
}

void TOpenTypeFeatureSetOptimizer::DeleteUnreferenced() {
  fFeatureSet.UpdateReferenceCounters();
  TOpenTypeFeatureList& features = fFeatureSet.Features();
  for (int32_t i = features.Count() - 1; i >= 0; --i) {
    TOpenTypeFeature* feature = features.Items(i);
    if (feature->RefCount() != 0) continue;
    fFeatureSet.Variations().DeleteFeature(feature);
    features.Remove(feature);
  }
  TFeatureSetLookupList& lookups = fFeatureSet.Lookups();
  for (int32_t i = lookups.Count() - 1; i >= 0; --i)
    if (lookups.Items(i)->RefCount() == 0) lookups.Remove(lookups.Items(i));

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

bool TOpenTypeFeatureSetOptimizer::CanMergeAnchorClasses(TAnchorClass* aA, TAnchorClass* aB) {
  TAnchorClassList& classes = fFeatureSet.AnchorClasses();
  const TAnchorClass* entryExit = classes.EntryExitClass();
  if (aA == aB || aA == entryExit || aB == entryExit) return false;
  int32_t baseCount = 0, baseMatches = 0, markCount = 0, markMatches = 0;
  TGlyphAnchors& anchors = fFeatureSet.Anchors();
  for (int32_t i = 0; i < anchors.Count(); ++i) {
    const TVarAnchorSetList& sets = anchors.Items(i).VarAnchorSetList();
    for (const bool mark : {false, true}) {
      const TVarAnchorSet* b = sets.FindAnchorSet(aB, mark);
      if (b == nullptr) continue;
      (mark ? markCount : baseCount)++;
      const TVarAnchorSet* a = sets.FindAnchorSet(aA, mark);
      if (a == nullptr) continue;
      if (!SameDefaultAnchors(*a, *b)) return false;
      (mark ? markMatches : baseMatches)++;
    }
  }
  if (baseMatches == 0 && markMatches == 0) return false;
  if (baseMatches < 0.1 * baseCount && markMatches < 0.1 * markCount) return false;
  anchors.ReplaceAnchorClass(aA, aB);
  return true;
}

void TOpenTypeFeatureSetOptimizer::OptimizeAnchorClasses() {
  TAnchorClassList& classes = fFeatureSet.AnchorClasses();
  fFeatureSet.Anchors().CompactAll();
  const auto nameIfFree = [&classes](TAnchorClass* aClass, const std::string& aName) {
    if (!aName.empty() && classes.FindClass(aName) == nullptr) aClass->SetName(aName);
  };

  for (int32_t i = classes.Count() - 1; i >= 1; --i) {
    if (i >= classes.Count()) continue;
    TAnchorClass* b = classes.Items(i);
    for (int32_t j = i - 1; j >= 0; --j) {
      TAnchorClass* a = classes.Items(j);
      if (!CanMergeAnchorClasses(a, b)) continue;
      fFeatureSet.ReplaceAnchorClass(a, b);
      std::string name;
      if (HasMarkAnchor(0x0301, b)) name = "top";
      if (HasMarkAnchor(0x0323, b)) name = "bottom";
      nameIfFree(b, name);
      fFeatureSet.DeleteAnchorClass(a);
      break;
    }
  }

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

int64_t TOpenTypeFeatureSet::ClassDeletionWorkOnThisThread() { return gClassDeletionWork; }

int64_t TOpenTypeFeatureSet::FeatureReferenceWorkOnThisThread() { return gFeatureReferenceWork; }

void TOpenTypeFeatureSet::DeleteAnchorClass(TAnchorClass* aAnchorClass) {
  RemoveAnchorClass(aAnchorClass);
  fAnchors->DeleteClassReferences(aAnchorClass);
  const int32_t index = fAnchorClasses->IndexOf(aAnchorClass);
  if (index >= 0) fAnchorClasses->Delete(index);
}

}  // namespace quillane
