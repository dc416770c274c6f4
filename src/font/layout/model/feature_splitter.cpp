#include "font/layout/model/feature_splitter.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "rtl/work_meter.h"

namespace quillane {

TOpenTypeFeatureSplitter::TOpenTypeFeatureSplitter(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet),
      fGPOSSet(std::make_unique<TVirtualOpenTypeFeatureSet>(aFeatureSet->FontContainer())),
      fGSUBSet(std::make_unique<TVirtualOpenTypeFeatureSet>(aFeatureSet->FontContainer())) {
  fGPOS.Set = fGPOSSet.get();
  fGSUB.Set = fGSUBSet.get();
}

TOpenTypeFeatureSplitter::~TOpenTypeFeatureSplitter() = default;

void TOpenTypeFeatureSplitter::Split() {
  // Lookups first, so each one reaches its view even when nothing uses it.
  fStack.Feature = nullptr;
  for (TAbstractFeatureSetLookup* lookup : fFeatureSet->Lookups()) VisitLookup(lookup);

  for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
    fStack.Script = script;
    VisitLanguage(script->DefaultLanguage(), true);
    for (TOpenTypeFeatureLanguage* language : script->Languages()) VisitLanguage(language, false);
  }

  fStack.Script = nullptr;
  NextVisit();
  for (TOpenTypeFeatureVariation* variation : fFeatureSet->Variations())
    for (TVarFeatureSubstitution* substitution : variation->Substitutions()) VisitSubstitution(variation, substitution);
  // The source's classes count the uses by the GSUB view's lookups, the
  // view whose classes were collected last.
  if (fClassesCollected) {
    fFeatureSet->ClearReferences();
    fGSUBSet->Lookups().ReferenceClasses(true);
    TWorkMeter::Charge(wkVisit, fGSUBSet->Lookups().Count() + fFeatureSet->GlyphClasses().ItemCount(),
                       TWorkStep::LayoutClasses);
  }
  // The views' scripts were appended as they came: sorted once, they stand
  // as sorting after each addition left them (their tags differ).
  fGPOSSet->Scripts().SortByName();
  fGSUBSet->Scripts().SortByName();
  fGPOSSet->Variations().CleanUp();
  fGSUBSet->Variations().CleanUp();
}

void TOpenTypeFeatureSplitter::CollectFeatureTags(TOpenTypeFeatureTagRecList& aTags) const {
  for (const TOpenTypeFeatureSet* view : {fGSUBSet.get(), fGPOSSet.get()})
    for (const TOpenTypeFeature* feature : view->Features()) aTags.AddFeature(feature->Tag());
  aTags.SortByTag();
}

void TOpenTypeFeatureSplitter::VisitLanguage(TOpenTypeFeatureLanguage* aLanguage, bool aDefault) {
  fStack.Language = aLanguage;
  fStack.DefLang = aDefault;
  NextVisit();
  if (!aLanguage) return;
  for (TOpenTypeFeature* feature : aLanguage->Features()) VisitFeature(feature);
}

void TOpenTypeFeatureSplitter::VisitLookup(TAbstractFeatureSetLookup* aLookup) {
  fStack.Lookup = aLookup;
  if (aLookup->IsGPOS())
    AddPath(fGPOS);
  else if (aLookup->IsGSUB())
    AddPath(fGSUB);
  // The classes follow from the views' lookups alone, and a view's lookups
  // only grow: a language system, feature or variation leading to lookups
  // the views hold already changes nothing, so the classes are collected
  // once per lookup a view gains, not once per path.
  const std::array<int32_t, 2> lookups{fGPOSSet->Lookups().Count(), fGSUBSet->Lookups().Count()};
  if (fClassesCollected && lookups == fLookupsCollected) return;
  if (!fClassesCollected) {
    // From here on, a class's count leaves 0 only while the classes of
    // lookups being collected are referenced.
    fFeatureSet->ClearReferences();
    const TGlyphClassList& source = fFeatureSet->GlyphClasses();
    for (int32_t i = 0; i < source.ItemCount(); ++i) fClassIndex.emplace(source.GetItem(i), i);
    TWorkMeter::Charge(wkIndexEntry, source.ItemCount(), TWorkStep::LayoutClasses);
  }
  CollectClasses(fGPOS);
  CollectClasses(fGSUB);
  fClassesCollected = true;
  fLookupsCollected = lookups;
  ++fClassCollections;
}

// Each view holds exactly the source's glyph classes its lookups use: with
// each lookup it gains, those of the lookup's classes it lacks, in the
// source's order. The classes of its earlier lookups it holds already.
void TOpenTypeFeatureSplitter::CollectClasses(TView& aView) {
  const TFeatureSetLookupList& lookups = aView.Set->Lookups();
  if (aView.ClassLookups == lookups.Count()) return;
  fReferenced.clear();
  {
    TGlyphClassFirstReferences first(fReferenced);
    for (int32_t i = aView.ClassLookups; i < lookups.Count(); ++i) lookups.Items(i)->ReferenceClasses(true);
  }
  TWorkMeter::Charge(wkVisit, lookups.Count() - aView.ClassLookups + static_cast<int64_t>(fReferenced.size()),
                     TWorkStep::LayoutClasses);
  aView.ClassLookups = lookups.Count();
  TGlyphClassList& classes = aView.Set->GlyphClasses();
  if (static_cast<int32_t>(aView.Classes.size()) != classes.ItemCount()) {
    aView.Classes.clear();
    for (int32_t i = 0; i < classes.ItemCount(); ++i) aView.Classes.insert(classes.GetItem(i));
  }
  std::vector<std::pair<int32_t, TGlyphClass*>> gained;
  for (TGlyphClass* glyphClass : fReferenced) {
    glyphClass->ClearReferences();
    const auto index = fClassIndex.find(glyphClass);
    if (index != fClassIndex.end() && aView.Classes.insert(glyphClass).second)
      gained.emplace_back(index->second, glyphClass);
  }
  std::sort(gained.begin(), gained.end());
  for (const auto& [index, glyphClass] : gained) classes.Add(glyphClass);
}

void TOpenTypeFeatureSplitter::VisitFeature(TOpenTypeFeature* aFeature) {
  fStack.Feature = aFeature;
  fStack.Lookup = nullptr;
  if (aFeature->FeatureParams().Size() > 0 && aFeature->Tag() == FeatureTag("size")) AddPath(fGPOS);
  // From a language system, a feature whose lookups were all visited before
  // leads to what it led to then: only this language system is new to it.
  const bool fromLanguage = fStack.Script != nullptr && fStack.Variation == nullptr;
  if (fromLanguage) {
    const auto visited = fVisitedFeatures.find(aFeature);
    if (visited != fVisitedFeatures.end()) {
      TWorkMeter::Charge(wkVisit, static_cast<int64_t>(visited->second.size()), TWorkStep::LayoutPaths);
      for (const TLedTo& ledTo : visited->second) {
        if (Target(*ledTo.View)) AddToTarget(*ledTo.View, ledTo.Feature, *ledTo.State);
      }
      return;
    }
  }
  bool reached[2] = {false, false};
  for (TAbstractFeatureSetLookup* lookup : aFeature->Lookups()) {
    reached[0] = reached[0] || lookup->IsGPOS();
    reached[1] = reached[1] || (!lookup->IsGPOS() && lookup->IsGSUB());
    VisitLookup(lookup);
  }
  if (!fromLanguage) return;
  std::vector<TLedTo>& ledTo = fVisitedFeatures[aFeature];
  for (TView* view : {&fGPOS, &fGSUB}) {
    TAbstractFeatureSetObject* found = nullptr;
    if (!reached[view == &fGPOS ? 0 : 1] || !fSplitHelper.Find(view->Set, aFeature, found)) continue;
    auto* feature = static_cast<TOpenTypeFeature*>(found);
    ledTo.push_back({view, feature, &fViewFeatures[feature]});
  }
}

void TOpenTypeFeatureSplitter::ListFeatureLanguages() {
  fListed = true;
  for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
    if (!script->DefaultLanguage()) continue;
    bool isDefault = true;
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages()) {
      for (TOpenTypeFeature* feature : language->Features()) {
        std::vector<TListing>& listings = fListings[feature];
        if (listings.empty() || listings.back().Language != language) listings.push_back({script, language, isDefault});
      }
      isDefault = false;
    }
  }
}

void TOpenTypeFeatureSplitter::VisitSubstitution(TOpenTypeFeatureVariation* aVariation,
                                                 TVarFeatureSubstitution* aSubstitution) {
  TOpenTypeFeature* from = aSubstitution->FeatureFrom();
  TOpenTypeFeature* to = aSubstitution->FeatureTo();
  fStack.Variation = nullptr;
  fStack.VarSub = nullptr;
  fStack.Feature = from;
  fStack.Lookup = nullptr;
  // The base feature must be reachable from the language systems for the
  // substitution to mean anything, even when it has no lookups of the kind.
  auto uses = [&](TLookupType aType) {
    return from->Lookups().ContainsLookupType(aType) || (to && to->Lookups().ContainsLookupType(aType));
  };
  const bool toGSUB = uses(ltGSUB);
  const bool toGPOS = uses(ltGPOS);
  // The language systems listing the base feature, in scripts that have a
  // default language system.
  if (!fListed) ListFeatureLanguages();
  const auto listed = fListings.find(from);
  if (listed != fListings.end())
    for (const TListing& listing : listed->second) {
      fStack.Script = listing.Script;
      fStack.Language = listing.Language;
      fStack.DefLang = listing.Default;
      NextVisit();
      if (toGSUB) AddPath(fGSUB);
      if (toGPOS) AddPath(fGPOS);
    }
  fStack.Script = nullptr;
  NextVisit();
  fStack.Variation = aVariation;
  fStack.VarSub = aSubstitution;
  fStack.FeatureTo = false;
  VisitFeature(from);
  fStack.FeatureTo = true;
  if (to) VisitFeature(to);
  fStack.Variation = nullptr;
  fStack.VarSub = nullptr;
  fStack.FeatureTo = false;
}

// The view's one feature for a source feature, made on first use.
TOpenTypeFeature* TOpenTypeFeatureSplitter::ViewFeature(TOpenTypeFeatureSet& aView, TOpenTypeFeature* aSource,
                                                        bool aVariationOnly) {
  TAbstractFeatureSetObject* found = nullptr;
  if (fSplitHelper.Find(&aView, aSource, found)) return static_cast<TOpenTypeFeature*>(found);
  TOpenTypeFeature* feature =
      aVariationOnly ? aView.AddVarFeature(aSource->Tag()) : aView.AddFeature(aSource->Tag(), false);
  feature->SetName(aSource->Name());
  feature->FeatureParams().LoadFromStream(aSource->FeatureParams());
  fSplitHelper.Add(&aView, aSource, feature);
  return feature;
}

// The view's language system for the path's, found or made once per visit.
TOpenTypeFeatureLanguage* TOpenTypeFeatureSplitter::Target(TView& aView) {
  if (aView.TargetVisit == fVisit) return aView.Target;
  aView.Target = nullptr;
  aView.TargetState = nullptr;
  if (!fStack.Script) {
    aView.TargetVisit = fVisit;
    return nullptr;
  }
  TOpenTypeFeatureScript*& script = aView.Scripts[fStack.Script->Tag().Signature];
  if (!script)
    script = aView.Set->Scripts().Add(std::make_unique<TOpenTypeFeatureScript>(aView.Set, fStack.Script->Tag()));
  if (fStack.DefLang) {
    if (!script->DefaultLanguage()) aView.Set->AddLanguage(*script, fStack.Language->Tag());
    // A default language system of another tag is added as a language
    // system of that tag: there is no target then, and every path of the
    // visit adds it again.
    if (!script->DefaultLanguage()) return nullptr;
    aView.Target = script->DefaultLanguage();
  } else {
    TOpenTypeFeatureLanguage*& language = aView.Languages[script][fStack.Language->Tag().Signature];
    if (!language) language = aView.Set->AddLanguage(*script, fStack.Language->Tag());
    aView.Target = language;
  }
  aView.TargetVisit = fVisit;
  TTarget& target = fTargets[aView.Target];
  if (target.FirstVisit < 0) {
    target.FirstVisit = fVisit;
  } else if (target.FirstVisit != fVisit && !target.Indexed) {
    target.Indexed = true;
    for (const TOpenTypeFeature* feature : aView.Target->Features()) target.Features.insert(feature);
  }
  aView.TargetState = &target;
  return aView.Target;
}

void TOpenTypeFeatureSplitter::AddToTarget(TView& aView, TOpenTypeFeature* aFeature, TViewFeature& aState) {
  TOpenTypeFeatureLanguage* target = aView.Target;
  TTarget& state = *aView.TargetState;
  const bool listed = state.Indexed ? !state.Features.insert(aFeature).second : aState.LastTarget == target;
  aState.LastTarget = target;
  if (!listed) target->Features().Add(aFeature);
}

void TOpenTypeFeatureSplitter::AddPath(TView& aView) {
  TWorkMeter::Charge(wkVisit, 1, TWorkStep::LayoutPaths);
  TOpenTypeFeatureSet& view = *aView.Set;
  if (fStack.Lookup && aView.Lookups.insert(fStack.Lookup).second) view.Lookups().AddRef(fStack.Lookup);

  TOpenTypeFeatureLanguage* target = Target(aView);
  if (!fStack.Feature) return;
  TOpenTypeFeature* feature = ViewFeature(view, fStack.Feature, fStack.Variation && fStack.FeatureTo);
  TViewFeature& state = fViewFeatures[feature];
  if (target) AddToTarget(aView, feature, state);
  if (fStack.Lookup && state.Lookups.insert(fStack.Lookup).second) feature->Lookups().Add(fStack.Lookup);

  if (!fStack.Variation) return;
  TAbstractFeatureSetObject* found = nullptr;
  TOpenTypeFeatureVariation* variation;
  if (fSplitHelper.Find(&view, fStack.Variation, found)) {
    variation = static_cast<TOpenTypeFeatureVariation*>(found);
  } else {
    variation = view.Variations().AddVariation();
    variation->Conditions().Assign(fStack.Variation->Conditions());
    fSplitHelper.Add(&view, fStack.Variation, variation);
  }
  if (fStack.FeatureTo && !fSplitHelper.Find(&view, fStack.VarSub, found)) {
    TOpenTypeFeature* from = ViewFeature(view, fStack.VarSub->FeatureFrom(), false);
    fSplitHelper.Add(&view, fStack.VarSub, variation->Substitutions().AddSubstitution(from, feature));
  }
}

}  // namespace quillane
