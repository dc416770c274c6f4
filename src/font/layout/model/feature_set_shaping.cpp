// Shaping a script segment with the layout model: choosing the language
// system, the segment-level preparation, and which lookups run in which
// order. Two modes: the listed features only (GSUB lookups, then GPOS
// lookups, each in LookupList order), or the fixed OpenType shaping stages
// of the segment's script class.
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/lookup.h"
#include "font/layout/shaping/script_segment.h"
#include "font/layout/shaping/script_tags.h"
#include "font/primitives/lookup_types.h"
#include "font/variation/font_masters.h"
#include "font/variation/object_lists.h"

namespace quillane {

namespace {

using TStageTags = std::vector<const char*>;

// The fixed stages before the last GSUB stage.
std::vector<TStageTags> LeadingGSUBStages(bool aComplex, bool aLTR) {
  std::vector<TStageTags> stages{{"rvrn"}};
  if (aLTR) {
    stages.push_back({"ltrm"});
    stages.push_back({"ltra"});
  } else {
    stages.push_back({"rtlm"});
    stages.push_back({"rtla"});
  }
  if (aComplex) {
    stages.push_back({"locl", "ccmp", "nukt", "akhn"});
    stages.push_back({"rkrf", "abvf", "blwf", "half", "pstf", "vatu", "cjct"});
    for (const char* tag : {"rphf", "pref", "isol", "fina", "fin2", "fin3", "medi", "med2", "init"})
      stages.push_back({tag});
  }
  return stages;
}

TStageTags LastGSUBStage(bool aComplex) {
  if (aComplex) return {"abvs", "blws", "calt", "clig", "haln", "liga", "pres", "psts", "rclt", "rlig", "rand"};
  return {"locl", "ccmp", "calt", "clig", "liga", "rclt", "rlig", "rand"};
}

TStageTags GPOSStage(bool aComplex) {
  if (aComplex) return {"curs", "dist", "kern", "mark", "abvm", "blwm", "mkmk"};
  return {"dist", "kern", "mark", "mkmk"};
}

// The caller's tags (when given) first, then the stage's own; each tag once.
TOpenTypeFeatureTagRecList StageTagList(const TStageTags& aTags, const TOpenTypeFeatureTagRecList* aCallerTags) {
  TOpenTypeFeatureTagRecList result;
  if (aCallerTags != nullptr)
    for (const TOpenTypeFeatureTagRec& tag : *aCallerTags) result.AddFeature(tag.Signature);
  for (const char* tag : aTags) result.AddFeature(LayoutTagValue(tag));
  return result;
}

bool IsComplexSegment(const TScriptSegment& aScriptSegment) {
  return IsComplexScript(TOpenTypeScriptTag(aScriptSegment.Script()));
}

bool BelongsToTable(const TAbstractFeatureSetLookup& aLookup, TLookupType aTableKind) {
  return aTableKind == ltGSUB ? IsGSUBLookupType(aLookup.LookupKind()) : IsGPOSLookupType(aLookup.LookupKind());
}

// The lookups of features and the pending lookups the shaping on this
// thread went through.
thread_local int64_t gShapingLookupWork = 0;

// Which entry applies each lookup under a list of tags: the first entry,
// in list order, whose source feature's tag is listed and whose target
// lookups include the lookup. Built once for all the lookups a stage or
// table tries, not searched again for each lookup.
class TEntriesApplying {
 public:
  TEntriesApplying(const TOpenTypeFeatureExList& aFeatures, const TOpenTypeFeatureTagRecList& aTags) {
    for (TOpenTypeFeatureEx* entry : aFeatures) {
      if (!aTags.Contains(entry->SourceFeature()->Tag())) continue;
      gShapingLookupWork += entry->TargetLookups()->Count();
      for (const TAbstractFeatureSetLookup* lookup : *entry->TargetLookups()) fEntries.emplace(lookup, entry);
    }
  }
  // nullptr when no entry applies the lookup.
  TOpenTypeFeatureEx* EntryApplying(const TAbstractFeatureSetLookup* aLookup) const {
    ++gShapingLookupWork;
    const auto found = fEntries.find(aLookup);
    return found != fEntries.end() ? found->second : nullptr;
  }

 private:
  std::unordered_map<const TAbstractFeatureSetLookup*, TOpenTypeFeatureEx*> fEntries;
};

void ApplyLookupOfFeature(TOpenTypeFeatureEx& aEntry, TAbstractFeatureSetLookup& aLookup,
                          TScriptSegment& aScriptSegment, int32_t aAlternateIndex) {
  aScriptSegment.DebugData().StoreFeature(aEntry.SourceFeature(), aEntry.TargetFeature());
  aScriptSegment.DebugData().StoreLookup(&aLookup, -1);
  aLookup.ApplyToRunFull(aScriptSegment, aAlternateIndex);
}

}  // namespace

// ---- TOpenTypeFeatureSet

void TOpenTypeFeatureSet::ApplyToRun(TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags,
                                     int32_t aAlternateIndex, bool aLayoutMode) {
  const TEditGeneration::TUse use(fLayoutGeneration);
  TOpenTypeFeatureScript* script = nullptr;
  TOpenTypeFeatureLanguage* language = nullptr;
  for (TOpenTypeFeatureScript* candidate : *fScripts) {
    if (candidate->Tag().Signature == aScriptSegment.Script() && candidate->DefaultLanguage() != nullptr) {
      script = candidate;
      language = candidate->DefaultLanguage();
      break;
    }
  }
  if (script == nullptr) {
    script = fScripts->FindByTag(TOpenTypeScriptTag(kScriptTagDflt));
    if (script != nullptr) language = script->DefaultLanguage();
  }
  ApplyToRunSL(script, language, aScriptSegment, aFeatureTags, aAlternateIndex, aLayoutMode);
}

void TOpenTypeFeatureSet::ApplyToRunSL(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLanguage,
                                       TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags,
                                       int32_t aAlternateIndex, bool aLayoutMode) {
  // The layout model is this thread's from the first lookup to the last,
  // not only within each (checked in builds with assertions).
  const TEditGeneration::TUse use(fLayoutGeneration);
  aScriptSegment.Start();
  aScriptSegment.DebugData().StoreScriptLanguage(aScript, aLanguage, aScriptSegment.Script());
  if (aLayoutMode && aScript != nullptr && aScript->Tag().Signature != aScriptSegment.Script() &&
      aScriptSegment.Script() == kScriptTagArab) {
    aScriptSegment.DebugData().StoreError(
        "Script mismatch; ensure the OpenType features are within the correct script");
    return;
  }
  if (fFontContainer != nullptr && fFontContainer->IsVariable()) aScriptSegment.StoreInstance();
  aScriptSegment.StoreGlyphNames("Input", true);
  if (aLayoutMode || aFeatureTags.Contains(TOpenTypeFeatureTagRec(kNormalizeFeatureTag)))
    aScriptSegment.ScriptShapeOpenType();
  aScriptSegment.ValidateGlyphType();
  if (aScript != nullptr && aLanguage != nullptr)
    aLanguage->ApplyToSegment(*fLookups, aScriptSegment, aFeatureTags, aAlternateIndex, aLayoutMode);
  aScriptSegment.StoreGlyphNames("Output", false);
}

// ---- TOpenTypeFeatureLanguage

void TOpenTypeFeatureLanguage::ApplyToSegment(const TFeatureSetLookupList& aLookups, TScriptSegment& aScriptSegment,
                                              TOpenTypeFeatureTagRecList& aFeatureTags, int32_t aAlternateIndex,
                                              bool aLayoutMode) {
  aScriptSegment.OverrideFeatureSettings(aFeatureTags);
  TOpenTypeFeatureExList features(FeatureSet());
  features.Build(*fFeatures);
  if (aLayoutMode) {
    ApplyStages(aLookups, features, aScriptSegment, aFeatureTags, aAlternateIndex);
  } else {
    ApplyTaggedLookups(aLookups, features, aScriptSegment, aFeatureTags, aAlternateIndex);
  }
}

void TOpenTypeFeatureLanguage::ApplyTaggedLookups(const TFeatureSetLookupList& aLookups,
                                                  TOpenTypeFeatureExList& aFeatures, TScriptSegment& aScriptSegment,
                                                  const TOpenTypeFeatureTagRecList& aFeatureTags,
                                                  int32_t aAlternateIndex) {
  auto applyTable = [&](TLookupType aTableKind) {
    const TEntriesApplying entries(aFeatures, aFeatureTags);
    for (TAbstractFeatureSetLookup* lookup : aLookups) {
      if (!BelongsToTable(*lookup, aTableKind)) continue;
      TOpenTypeFeatureEx* entry = entries.EntryApplying(lookup);
      if (entry != nullptr) ApplyLookupOfFeature(*entry, *lookup, aScriptSegment, aAlternateIndex);
    }
  };
  applyTable(ltGSUB);
  aScriptSegment.CalcComponentIndex();
  applyTable(ltGPOS);
}

void TOpenTypeFeatureLanguage::ApplyStages(const TFeatureSetLookupList& aLookups, TOpenTypeFeatureExList& aFeatures,
                                           TScriptSegment& aScriptSegment,
                                           const TOpenTypeFeatureTagRecList& aFeatureTags, int32_t aAlternateIndex) {
  TFeatureSetLookupReferenceList pending(FeatureSet());
  pending.AssignByRef(aLookups);
  ApplyGSUBStages(pending, aFeatures, aScriptSegment, aFeatureTags, aAlternateIndex);
  aScriptSegment.CalcComponentIndex();
  pending.AssignByRef(aLookups);
  ApplyGPOSStages(pending, aFeatures, aScriptSegment, aFeatureTags, aAlternateIndex);
}

void TOpenTypeFeatureLanguage::ApplyGSUBStages(TFeatureSetLookupReferenceList& aPending,
                                               TOpenTypeFeatureExList& aFeatures, TScriptSegment& aScriptSegment,
                                               const TOpenTypeFeatureTagRecList& aFeatureTags,
                                               int32_t aAlternateIndex) {
  ApplyFeatureVariations(aFeatures, aScriptSegment);
  const bool complex = IsComplexSegment(aScriptSegment);
  for (const TStageTags& stage : LeadingGSUBStages(complex, aScriptSegment.LTR()))
    ApplyStage(aPending, aFeatures, StageTagList(stage, nullptr), ltGSUB, aScriptSegment, aAlternateIndex);
  ApplyStage(aPending, aFeatures, StageTagList(LastGSUBStage(complex), &aFeatureTags), ltGSUB, aScriptSegment,
             aAlternateIndex);
}

void TOpenTypeFeatureLanguage::ApplyGPOSStages(TFeatureSetLookupReferenceList& aPending,
                                               TOpenTypeFeatureExList& aFeatures, TScriptSegment& aScriptSegment,
                                               const TOpenTypeFeatureTagRecList& aFeatureTags,
                                               int32_t aAlternateIndex) {
  ApplyStage(aPending, aFeatures, StageTagList(GPOSStage(IsComplexSegment(aScriptSegment)), &aFeatureTags), ltGPOS,
             aScriptSegment, aAlternateIndex);
}

void TOpenTypeFeatureLanguage::ApplyFeatureVariations(TOpenTypeFeatureExList& aFeatures,
                                                      TScriptSegment& aScriptSegment) {
  aFeatures.ResetTargetLookups();
  const TBaseLayer* layer = aScriptSegment.LayerInstance().Layer();
  TFontContainer* font = aScriptSegment.FontContainer();
  if (layer == nullptr && font != nullptr) layer = font->FontMasters().DefaultMaster();
  if (layer == nullptr) return;
  TOpenTypeFeatureVariation* variation = FeatureSet()->Variations().FindReplacement(*layer, ltGSUB);
  if (variation == nullptr) return;
  TOTLFDebugData& trace = aScriptSegment.DebugData();
  trace.StoreVariation(variation);
  for (TVarFeatureSubstitution* substitution : variation->Substitutions()) {
    const int32_t index = aFeatures.FindByFeature(substitution->FeatureFrom());
    if (index < 0) continue;
    trace.StoreVariationSubstitution(substitution->FeatureFrom(), substitution->FeatureTo());
    aFeatures.Items(index)->SetTarget(substitution->FeatureTo());
  }
}

void TOpenTypeFeatureLanguage::ApplyStage(TFeatureSetLookupReferenceList& aPending, TOpenTypeFeatureExList& aFeatures,
                                          const TOpenTypeFeatureTagRecList& aStageTags, TLookupType aTableKind,
                                          TScriptSegment& aScriptSegment, int32_t aAlternateIndex) {
  std::unordered_set<const TAbstractFeatureSetLookup*> applied;
  const TEntriesApplying entries(aFeatures, aStageTags);
  for (TAbstractFeatureSetLookup* lookup : aPending) {
    if (!BelongsToTable(*lookup, aTableKind)) continue;
    TOpenTypeFeatureEx* entry = entries.EntryApplying(lookup);
    if (entry == nullptr) continue;
    applied.insert(lookup);
    ApplyLookupOfFeature(*entry, *lookup, aScriptSegment, aAlternateIndex);
  }
  if (applied.empty()) return;
  // What the stage applied leaves the pending lookups, the others keeping
  // their order, in one pass.
  std::vector<TAbstractFeatureSetLookup*> left;
  for (TAbstractFeatureSetLookup* lookup : aPending) {
    ++gShapingLookupWork;
    if (applied.count(lookup) == 0) left.push_back(lookup);
  }
  aPending.Clear();
  for (TAbstractFeatureSetLookup* lookup : left) aPending.Add(lookup);
}

int64_t TOpenTypeFeatureSet::ShapingLookupWorkOnThisThread() { return gShapingLookupWork; }

}  // namespace quillane
