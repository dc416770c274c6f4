#include "font/layout/model/feature_splitter.h"

#include <array>
#include <unordered_set>

#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"

namespace quillane {

TOpenTypeFeatureSplitter::TOpenTypeFeatureSplitter(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet),
      fGPOSSet(std::make_unique<TVirtualOpenTypeFeatureSet>(aFeatureSet->FontContainer())),
      fGSUBSet(std::make_unique<TVirtualOpenTypeFeatureSet>(aFeatureSet->FontContainer())) {}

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
  for (TOpenTypeFeatureVariation* variation : fFeatureSet->Variations())
    for (TVarFeatureSubstitution* substitution : variation->Substitutions()) VisitSubstitution(variation, substitution);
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
  if (!aLanguage) return;
  for (TOpenTypeFeature* feature : aLanguage->Features()) VisitFeature(feature);
}

void TOpenTypeFeatureSplitter::VisitLookup(TAbstractFeatureSetLookup* aLookup) {
  fStack.Lookup = aLookup;
  if (aLookup->IsGPOS())
    AddPath(*fGPOSSet);
  else if (aLookup->IsGSUB())
    AddPath(*fGSUBSet);
  // The classes follow from the views' lookups alone, and a view's lookups
  // only grow: a language system, feature or variation leading to lookups
  // the views hold already changes nothing (the source's reference counts
  // included), so the classes are collected once per lookup a view gains,
  // not once per path.
  const std::array<int32_t, 2> lookups{fGPOSSet->Lookups().Count(), fGSUBSet->Lookups().Count()};
  if (fClassesCollected && lookups == fLookupsCollected) return;
  CollectClasses(*fGPOSSet);
  CollectClasses(*fGSUBSet);
  fClassesCollected = true;
  fLookupsCollected = lookups;
  ++fClassCollections;
}

// Each view holds exactly the source's glyph classes its lookups use.
void TOpenTypeFeatureSplitter::CollectClasses(TOpenTypeFeatureSet& aView) {
  fFeatureSet->ClearReferences();
  aView.Lookups().ReferenceClasses(true);
  TGlyphClassList& classes = aView.GlyphClasses();
  // The view's classes by identity, kept beside the list (which only grows
  // here): a class is looked up once per visited lookup.
  std::unordered_set<const TGlyphClass*>& collected = &aView == fGPOSSet.get() ? fGPOSClasses : fGSUBClasses;
  if (static_cast<int32_t>(collected.size()) != classes.ItemCount()) {
    collected.clear();
    for (int32_t i = 0; i < classes.ItemCount(); ++i) collected.insert(classes.GetItem(i));
  }
  const TGlyphClassList& source = fFeatureSet->GlyphClasses();
  for (int32_t i = 0; i < source.ItemCount(); ++i) {
    TGlyphClass* glyphClass = source.GetItem(i);
    if (glyphClass->ReferenceCount() > 0 && collected.insert(glyphClass).second) classes.Add(glyphClass);
  }
}

void TOpenTypeFeatureSplitter::VisitFeature(TOpenTypeFeature* aFeature) {
  fStack.Feature = aFeature;
  fStack.Lookup = nullptr;
  if (aFeature->FeatureParams().Size() > 0 && aFeature->Tag() == FeatureTag("size")) AddPath(*fGPOSSet);
  for (TAbstractFeatureSetLookup* lookup : aFeature->Lookups()) VisitLookup(lookup);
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
  for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
    fStack.Script = script;
    if (!script->DefaultLanguage()) continue;
    bool isDefault = true;
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages()) {
      fStack.Language = language;
      fStack.DefLang = isDefault;
      isDefault = false;
      if (!language->Features().Contains(from)) continue;
      if (toGSUB) AddPath(*fGSUBSet);
      if (toGPOS) AddPath(*fGPOSSet);
    }
  }
  fStack.Script = nullptr;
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

void TOpenTypeFeatureSplitter::AddPath(TOpenTypeFeatureSet& aView) {
  if (fStack.Lookup && !aView.Lookups().Contains(fStack.Lookup)) aView.Lookups().AddRef(fStack.Lookup);

  TOpenTypeFeatureLanguage* target = nullptr;
  if (fStack.Script) {
    TOpenTypeFeatureScript* script = aView.Scripts().FindByTag(fStack.Script->Tag());
    if (!script) script = aView.AddScript(fStack.Script->Tag());
    if (fStack.DefLang) {
      if (!script->DefaultLanguage()) aView.AddLanguage(*script, fStack.Language->Tag());
      target = script->DefaultLanguage();
    } else {
      target = script->Languages().FindByTag(fStack.Language->Tag());
      if (!target) target = aView.AddLanguage(*script, fStack.Language->Tag());
    }
  }

  if (!fStack.Feature) return;
  TOpenTypeFeature* feature = ViewFeature(aView, fStack.Feature, fStack.Variation && fStack.FeatureTo);
  if (target && !target->Features().Contains(feature)) target->Features().Add(feature);
  if (fStack.Lookup && !feature->Lookups().Contains(fStack.Lookup)) feature->Lookups().Add(fStack.Lookup);

  if (!fStack.Variation) return;
  TAbstractFeatureSetObject* found = nullptr;
  TOpenTypeFeatureVariation* variation;
  if (fSplitHelper.Find(&aView, fStack.Variation, found)) {
    variation = static_cast<TOpenTypeFeatureVariation*>(found);
  } else {
    variation = aView.Variations().AddVariation();
    variation->Conditions().Assign(fStack.Variation->Conditions());
    fSplitHelper.Add(&aView, fStack.Variation, variation);
  }
  if (fStack.FeatureTo && !fSplitHelper.Find(&aView, fStack.VarSub, found)) {
    TOpenTypeFeature* from = ViewFeature(aView, fStack.VarSub->FeatureFrom(), false);
    fSplitHelper.Add(&aView, fStack.VarSub, variation->Substitutions().AddSubstitution(from, feature));
  }
}

}  // namespace quillane
