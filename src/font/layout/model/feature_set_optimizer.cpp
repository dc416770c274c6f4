#include "font/layout/model/feature_set_optimizer.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_set>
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

// The set's attach and filter class lists must not keep a class that is
// about to be freed.
void DropFromClassLists(TOpenTypeFeatureSet& aFeatureSet, const TGlyphClass* aClass) {
  for (TGlyphClassReferenceList* list : {&aFeatureSet.AttachClasses(), &aFeatureSet.FilterClasses()})
    for (int32_t index = list->IndexOf(aClass); index >= 0; index = list->IndexOf(aClass)) list->Delete(index);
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
  // The features that go move behind the others, in order, and are freed
  // from the end.
  TOpenTypeFeatureList& features = aSet.Features();
  features.Sort([&isGone](const TOpenTypeFeature& a, const TOpenTypeFeature& b) { return !isGone(&a) && isGone(&b); });
  while (features.Count() > 0 && isGone(features.Last())) features.Delete(features.Count() - 1);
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

  TGlyphClassList& classes = fFeatureSet.GlyphClasses();
  classes.ClearReferences();
  lookups.ReferenceClasses(true);
  for (int32_t i = classes.ItemCount() - 1; i >= 0; --i)
    if (classes.GetItem(i)->ReferenceCount() == 0) {
      DropFromClassLists(fFeatureSet, classes.GetItem(i));
      classes.Delete(i);
    }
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
  for (int32_t i = fGlyphClasses->ItemCount() - 1; i >= 0; --i) {
    TGlyphClass* glyphClass = fGlyphClasses->GetItem(i);
    if (!glyphClass->Empty()) continue;
    fLookups->RemoveClass(glyphClass);
    DropFromClassLists(*this, glyphClass);
    fGlyphClasses->Delete(i);
  }
}

void TOpenTypeFeatureSet::DeleteAnchorClass(TAnchorClass* aAnchorClass) {
  RemoveAnchorClass(aAnchorClass);
  fAnchors->DeleteClassReferences(aAnchorClass);
  const int32_t index = fAnchorClasses->IndexOf(aAnchorClass);
  if (index >= 0) fAnchorClasses->Delete(index);
}

}  // namespace quillane
