// Shaping a script segment with the layout model: choosing the language
// system, the segment-level preparation, and which lookups run in which
// order. Two modes: the listed features only (GSUB lookups, then GPOS
// lookups, each in LookupList order), or the fixed OpenType shaping stages
// of the segment's script class.
#include <cassert>
#include <memory>
#include <unordered_map>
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
#include "rtl/work_meter.h"

namespace quillane {

// What a language system's shaping of a segment runs, worked out once for
// what it was worked out for (the key): the lookups in order, each with the
// index of the entry it runs under (the language system's features, in
// order); the GSUB ones come first, and the component indexes are worked
// out after them.
struct TLanguageShapingPlan {
  struct TStep {
    TAbstractFeatureSetLookup* Lookup = nullptr;
    int32_t Entry = 0;
    bool operator==(const TStep&) const = default;
  };

  // Whether the plan is for these lookups, entries and tags.
  bool IsFor(const TFeatureSetLookupList& aLookups, const TOpenTypeFeatureExList& aFeatures,
             const TOpenTypeFeatureTagRecList& aFeatureTags, bool aLayoutMode, bool aComplex, bool aLTR) const {
    if (Lookups != &aLookups || LayoutMode != aLayoutMode || Complex != aComplex || LTR != aLTR ||
        Tags.size() != static_cast<size_t>(aFeatureTags.Count()) ||
        Targets.size() != static_cast<size_t>(aFeatures.Count()))
      return false;
    for (size_t i = 0; i < Tags.size(); ++i)
      if (Tags[i] != aFeatureTags.Items()[i].Signature) return false;
    for (size_t i = 0; i < Targets.size(); ++i)
      if (Targets[i] != aFeatures.Items(static_cast<int32_t>(i))->TargetFeature()) return false;
    return true;
  }

  // The key. Complex and LTR: the segment's script class and direction in
  // stage mode, false otherwise.
  const TFeatureSetLookupList* Lookups = nullptr;
  bool LayoutMode = false;
  bool Complex = false;
  bool LTR = false;
  // The caller's tags, in order.
  std::vector<uint32_t> Tags;
  // Per entry the feature that replaces its source feature (a feature
  // variation's), nullptr for none.
  std::vector<const TOpenTypeFeature*> Targets;

  std::vector<TStep> Steps;
  size_t GSUBSteps = 0;
};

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


// Which entry applies each lookup under a list of tags: the first entry,
// in list order, whose source feature's tag is listed and whose target
// lookups include the lookup. Built once for all the lookups a stage or
// table tries, not searched again for each lookup.
class TEntriesApplying {
 public:
  TEntriesApplying(const TOpenTypeFeatureExList& aFeatures, const TOpenTypeFeatureTagRecList& aTags) {
    for (int32_t e = 0; e < aFeatures.Count(); ++e) {
      const TOpenTypeFeatureEx* entry = aFeatures.Items(e);
      if (!aTags.Contains(entry->SourceFeature()->Tag())) continue;
      TWorkMeter::Charge(wkVisit, entry->TargetLookups()->Count(), TWorkStep::ShapingPlans);
      for (const TAbstractFeatureSetLookup* lookup : *entry->TargetLookups()) fEntries.emplace(lookup, e);
    }
  }
  // The entry's index; -1 when no entry applies the lookup.
  int32_t EntryApplying(const TAbstractFeatureSetLookup* aLookup) const {
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::ShapingPlans);
    const auto found = fEntries.find(aLookup);
    return found != fEntries.end() ? found->second : -1;
  }

 private:
  std::unordered_map<const TAbstractFeatureSetLookup*, int32_t> fEntries;
};

// Works a shaping plan out: the lookups in the order the stages (or the
// two tables) run them, each under the first entry that applies it.
class TShapingPlanner {
 public:
  TShapingPlanner(const TFeatureSetLookupList& aLookups, const TOpenTypeFeatureExList& aFeatures,
                  TLanguageShapingPlan& aPlan)
      : fLookups(aLookups), fFeatures(aFeatures), fPlan(aPlan) {}

  // Exactly the listed features: every lookup of the table that one of them
  // uses, in LookupList order, GSUB before GPOS.
  void TaggedLookups(const TOpenTypeFeatureTagRecList& aFeatureTags) {
    for (const TLookupType table : {ltGSUB, ltGPOS}) {
      const TEntriesApplying entries(fFeatures, aFeatureTags);
      for (TAbstractFeatureSetLookup* lookup : fLookups) {
        if (!BelongsToTable(*lookup, table)) continue;
        const int32_t entry = entries.EntryApplying(lookup);
        if (entry >= 0) fPlan.Steps.push_back({lookup, entry});
      }
      if (table == ltGSUB) fPlan.GSUBSteps = fPlan.Steps.size();
    }
  }

  // The fixed stages of the script class, the caller's tags joining the
  // last GSUB stage and the GPOS stage; a lookup runs in the first stage
  // that applies it only.
  void Stages(const TOpenTypeFeatureTagRecList& aFeatureTags, bool aComplex, bool aLTR) {
    fPending.assign(fLookups.begin(), fLookups.end());
    for (const TStageTags& stage : LeadingGSUBStages(aComplex, aLTR)) Stage(StageTagList(stage, nullptr), ltGSUB);
    Stage(StageTagList(LastGSUBStage(aComplex), &aFeatureTags), ltGSUB);
    fPlan.GSUBSteps = fPlan.Steps.size();
    fPending.assign(fLookups.begin(), fLookups.end());
    Stage(StageTagList(GPOSStage(aComplex), &aFeatureTags), ltGPOS);
  }

 private:
  // One stage: every pending lookup of the table that a feature of the
  // stage's tags uses runs, in LookupList order, and leaves the pending
  // ones, the others keeping their order.
  void Stage(const TOpenTypeFeatureTagRecList& aStageTags, TLookupType aTableKind) {
    const TEntriesApplying entries(fFeatures, aStageTags);
    size_t kept = 0;
    for (TAbstractFeatureSetLookup* lookup : fPending) {
      const int32_t entry = BelongsToTable(*lookup, aTableKind) ? entries.EntryApplying(lookup) : -1;
      if (entry >= 0)
        fPlan.Steps.push_back({lookup, entry});
      else
        fPending[kept++] = lookup;
    }
    fPending.resize(kept);
  }

  const TFeatureSetLookupList& fLookups;
  const TOpenTypeFeatureExList& fFeatures;
  TLanguageShapingPlan& fPlan;
  std::vector<TAbstractFeatureSetLookup*> fPending;
};

// How many plans a language system keeps: one per script class and
// direction, feature list and variation a font's text shapes with.
constexpr size_t kKeptShapingPlans = 8;

// Whether a kept plan is the one worked out again now (for the checks of
// builds with assertions; the work is not counted: it is no shaping's).
[[maybe_unused]] bool KeptShapingPlanHolds(const TLanguageShapingPlan& aPlan, const TOpenTypeFeatureExList& aFeatures,
                                           const TOpenTypeFeatureTagRecList& aFeatureTags) {
  const TWorkMeter::TSuspend uncounted;
  TLanguageShapingPlan fresh;
  TShapingPlanner planner(*aPlan.Lookups, aFeatures, fresh);
  if (aPlan.LayoutMode)
    planner.Stages(aFeatureTags, aPlan.Complex, aPlan.LTR);
  else
    planner.TaggedLookups(aFeatureTags);
  return fresh.Steps == aPlan.Steps && fresh.GSUBSteps == aPlan.GSUBSteps;
}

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
  if (aLayoutMode) ApplyFeatureVariations(features, aScriptSegment);
  const std::shared_ptr<const TLanguageShapingPlan> plan =
      ShapingPlan(aLookups, features, aScriptSegment, aFeatureTags, aLayoutMode);
  const auto apply = [&](size_t aFrom, size_t aTo) {
    for (size_t i = aFrom; i < aTo; ++i) {
      const TLanguageShapingPlan::TStep& step = plan->Steps[i];
      ApplyLookupOfFeature(*features.Items(step.Entry), *step.Lookup, aScriptSegment, aAlternateIndex);
    }
  };
  apply(0, plan->GSUBSteps);
  aScriptSegment.CalcComponentIndex();
  apply(plan->GSUBSteps, plan->Steps.size());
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

std::shared_ptr<const TLanguageShapingPlan> TOpenTypeFeatureLanguage::ShapingPlan(
    const TFeatureSetLookupList& aLookups, const TOpenTypeFeatureExList& aFeatures,
    const TScriptSegment& aScriptSegment, const TOpenTypeFeatureTagRecList& aFeatureTags, bool aLayoutMode) {
  const bool complex = aLayoutMode && IsComplexSegment(aScriptSegment);
  const bool ltr = aLayoutMode && aScriptSegment.LTR();
  // A plan is made from the language system's features, their tags and
  // lookups and the set's lookup list: all of them count their edits in
  // the set's generation. Kept only when the lookups are this set's.
  TEditGeneration* generation = LayoutGenerationOf(FeatureSet());
  const bool keep = generation != nullptr && aLookups.FeatureSet() == FeatureSet();
  if (keep) {
    const uint64_t edits = generation->Value();
    if (edits != fShapingPlansEdits) {
      fShapingPlans.clear();
      fShapingPlansEdits = edits;
    }
    for (auto kept = fShapingPlans.rbegin(); kept != fShapingPlans.rend(); ++kept) {
      if (!(*kept)->IsFor(aLookups, aFeatures, aFeatureTags, aLayoutMode, complex, ltr)) continue;
      assert(KeptShapingPlanHolds(**kept, aFeatures, aFeatureTags) &&
             "an edit of the features or lookups was not counted");
      return *kept;
    }
  }
  auto plan = std::make_shared<TLanguageShapingPlan>();
  plan->Lookups = &aLookups;
  plan->LayoutMode = aLayoutMode;
  plan->Complex = complex;
  plan->LTR = ltr;
  for (const TOpenTypeFeatureTagRec& tag : aFeatureTags) plan->Tags.push_back(tag.Signature);
  for (const TOpenTypeFeatureEx* entry : aFeatures) plan->Targets.push_back(entry->TargetFeature());
  TShapingPlanner planner(aLookups, aFeatures, *plan);
  if (aLayoutMode)
    planner.Stages(aFeatureTags, complex, ltr);
  else
    planner.TaggedLookups(aFeatureTags);
  if (keep) {
    if (fShapingPlans.size() >= kKeptShapingPlans) fShapingPlans.erase(fShapingPlans.begin());
    fShapingPlans.push_back(plan);
  }
  return plan;
}


}  // namespace quillane
