/*
 * Keeps a font's feature variations: each record pairs conditions, which are ranges on variation
 * axes, with substitutions, which swap one feature for another while the conditions hold. A lookup
 * by layer walks the records in list order and takes the first whose conditions all fit the
 * layer's tuple and whose substitutions involve the wanted lookup type. Conditions hold their
 * limits in user units and normalise them when asked. Axes and features are held as pointers but
 * copied between fonts and stored in streams by index, so both lists must be in place, in the same
 * order, before records are copied or loaded.
 */
#include "font/layout/model/feature_variations.h"

#include <algorithm>
#include <cmath>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/features.h"
#include "font/primitives/geometry.h"
#include "font/primitives/value_formatting.h"
#include "font/primitives/value_lists.h"
#include "font/variation/base_layer.h"
#include "font/variation/project_streams.h"
#include "font/variation/variation_axes.h"
#include "runtime/streams/stream_helpers.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// A normalised value in whole F2Dot14 steps, halves to even.
double F2Dot14Steps(double aValue) { return std::nearbyint(aValue * 16384.0); }

}  // namespace

double TVarCondition::NormalizedMinValue() const { return fAxis->UserToNormalized(fMin); }

double TVarCondition::NormalizedMaxValue() const { return fAxis->UserToNormalized(fMax); }

// Both ends of the range count as inside. All three values are rounded to F2Dot14 steps first, so
// floating-point noise from the axis conversion can't push a layer off a limit: 0.50001 gives
// 8192.16, which rounds to 8192, the same step as a limit of 0.5.
bool TVarCondition::MatchesT(double aValue) const {
  const double value = F2Dot14Steps(aValue);
  return value >= F2Dot14Steps(NormalizedMinValue()) && value <= F2Dot14Steps(NormalizedMaxValue());
}

// Drops the conditions on one axis and keeps the rest. It must run while the axis still has this
// index, because the match goes through the axis's own ItemIndex. Walking from the end keeps the
// positions still to be visited valid after a delete.
void TVarConditions::DeleteVariationAxis(int32_t aIndex) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Axis() != nullptr && Items(i)->Axis()->ItemIndex() == aIndex) Delete(i);
}

// Clips each condition to the part of the design space that is kept, or returns false when a
// condition lies wholly outside it. With a kept range of 600 to 900, a condition of 400 to 700
// becomes 600 to 700, while one of 400 to 500 can no longer hold. On false, earlier conditions may
// already be narrowed, so the caller should drop the record, as the variation list does.
bool TVarConditions::SubSet(const TVarCoordinates& aCoordinatesMin, const TVarCoordinates& aCoordinatesMax) {
  for (TVarCondition* condition : *this) {
    const TVariationAxis& axis = *condition->Axis();
    // The coordinates are in design space and the limits in user units, so convert before
    // comparing. The arrays are indexed by LocationIndex, not by the ItemIndex used for streams
    // and deletion.
    const double minU = axis.DesignSpaceToUser(aCoordinatesMin[axis.LocationIndex()]);
    const double maxU = axis.DesignSpaceToUser(aCoordinatesMax[axis.LocationIndex()]);
    if (LessValue(condition->Max(), minU) || GreaterValue(condition->Min(), maxU)) return false;
    condition->SetMax(std::min(condition->Max(), maxU));
    condition->SetMin(std::max(condition->Min(), minU));
  }
  return true;
}

TVarCondition* TVarConditions::AddConditionUser(TVariationAxis* aAxis, double aMin, double aMax) {
  return Add(std::make_unique<TVarCondition>(FeatureSet(), aAxis, aMin, aMax));
}

// Converts normalised limits to user units, the form in which every condition is kept.
TVarCondition* TVarConditions::AddCondition(TVariationAxis* aAxis, double aNormalizedMin, double aNormalizedMax) {
  return AddConditionUser(aAxis, aAxis->NormalizedToUser(aNormalizedMin), aAxis->NormalizedToUser(aNormalizedMax));
}

// Appends to what is already here, so a caller that wants a plain copy clears first. The axis
// pointers are taken over as they are, which suits only lists on the same font's axes; a copy
// between fonts has to map the axes by index.
void TVarConditions::Assign(const TVarConditions& aSource) {
  for (const TVarCondition* condition : aSource) AddConditionUser(condition->Axis(), condition->Min(), condition->Max());
}

TVarFeatureSubstitution* TVarFeatureSubstitutions::AddSubstitution(TOpenTypeFeature* aFrom, TOpenTypeFeature* aTo) {
  return Add(std::make_unique<TVarFeatureSubstitution>(FeatureSet(), aFrom, aTo));
}

// A substitution goes only when both sides lack lookups. One empty side still has an effect: it
// turns a feature's lookups off, or on, inside the range.
void TVarFeatureSubstitutions::CleanUp() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TVarFeatureSubstitution* item = Items(i);
    if (item->FeatureFrom()->Lookups().Count() == 0 && item->FeatureTo()->Lookups().Count() == 0) Delete(i);
  }
}

void TVarFeatureSubstitutions::SortAndRemoveDupes() {
  // The sort compares ids, so they must be brought up to date with the feature list first.
  FeatureSet()->Features().RebuildIds();
  Sort([](const TVarFeatureSubstitution& a, const TVarFeatureSubstitution& b) {
    return a.FeatureFrom()->Id234() < b.FeatureFrom()->Id234();
  });
  // Sorting has put substitutions of the same feature side by side, and the first of each run
  // stays: ids 5, 2, 5 sort to 2, 5, 5 and end as 2, 5.
  for (int32_t i = Count() - 1; i >= 1; --i)
    if (Items(i)->FeatureFrom() == Items(i - 1)->FeatureFrom()) Delete(i);
}

// Either side is enough. A type found only in the replaced feature matters too, since the swap
// takes those lookups away.
bool TVarFeatureSubstitutions::ContainsLookupType(TLookupType aLookupType) const {
  for (const TVarFeatureSubstitution* item : *this)
    if (item->FeatureFrom()->Lookups().ContainsLookupType(aLookupType) ||
        item->FeatureTo()->Lookups().ContainsLookupType(aLookupType))
      return true;
  return false;
}

TOpenTypeFeatureVariation::TOpenTypeFeatureVariation(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet),
      fConditions(std::make_unique<TVarConditions>(aFeatureSet)),
      fSubstitutions(std::make_unique<TVarFeatureSubstitutions>(aFeatureSet)) {}

// Says no when this record substitutes both features and their alternates differ, since one
// feature could not then stand for both.
bool TOpenTypeFeatureVariation::CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const {
  for (const TVarFeatureSubstitution* a : *fSubstitutions) {
    if (a->FeatureFrom() != aOld) continue;
    for (const TVarFeatureSubstitution* b : *fSubstitutions)
      if (b->FeatureFrom() == aNew && !a->FeatureTo()->Matches(*b->FeatureTo())) return false;
  }
  return true;
}

// The tuple is compared with the normalised limits. A record without conditions fits every layer,
// so only the lookup type can rule it out.
bool TOpenTypeFeatureVariation::Matches(const TBaseLayer& aLayer, TLookupType aLookupType) const {
  const TVarTuple& tuple = aLayer.Tuple();
  for (const TVarCondition* condition : *fConditions)
    if (!condition->MatchesT(tuple[condition->Axis()->LocationIndex()])) return false;
  return fSubstitutions->ContainsLookupType(aLookupType);
}

// Removes a substitution when the feature is on either side, so none is left pointing at a feature
// about to go.
void TOpenTypeFeatureVariation::DeleteFeature(const TOpenTypeFeature* aFeature) {
  for (int32_t i = fSubstitutions->Count() - 1; i >= 0; --i) {
    const TVarFeatureSubstitution* item = fSubstitutions->Items(i);
    if (item->FeatureFrom() == aFeature || item->FeatureTo() == aFeature) fSubstitutions->Delete(i);
  }
}

bool TOpenTypeFeatureVariation::FeatureInUse(const TOpenTypeFeature* aFeature) const {
  for (const TVarFeatureSubstitution* item : *fSubstitutions)
    if (item->FeatureFrom() == aFeature || item->FeatureTo() == aFeature) return true;
  return false;
}

bool TOpenTypeFeatureVariation::FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const {
  for (const TVarFeatureSubstitution* item : *fSubstitutions)
    if (item->FeatureFrom() == aFeature) return true;
  return false;
}

// The two sides are tested separately because one substitution may name the old feature in both.
// Afterwards two substitutions can share a replaced feature; SortAndRemoveDupes reduces them to
// one before a font is saved.
void TOpenTypeFeatureVariation::ReplaceFeature(const TOpenTypeFeature* aOld, TOpenTypeFeature* aNew) {
  for (TVarFeatureSubstitution* item : *fSubstitutions) {
    if (item->FeatureFrom() == aOld) item->SetFeatureFrom(aNew);
    if (item->FeatureTo() == aOld) item->SetFeatureTo(aNew);
  }
}

// Counts only the alternate features; the replaced ones get no reference from here.
void TOpenTypeFeatureVariation::ReferenceFeatures() {
  for (TVarFeatureSubstitution* item : *fSubstitutions) item->FeatureTo()->Reference();
}

void TOpenTypeFeatureVariation::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (TVarFeatureSubstitution* item : *fSubstitutions) item->FeatureTo()->ReferenceLookups(aWalk);
}

TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::AddVariation() {
  return Add(std::make_unique<TOpenTypeFeatureVariation>(FeatureSet()));
}

// Copies between feature sets by position: the source's feature 7 becomes this set's feature 7,
// and axes are mapped likewise. Both lists must therefore already be filled in the source's order.
void TOpenTypeFeatureVariationList::Assign(const TOpenTypeFeatureVariationList& aSource) {
  Clear();
  TVariationAxes& axes = FeatureSet()->FontContainer()->VariationAxes();
  const TOpenTypeFeatureList& sourceFeatures = aSource.FeatureSet()->Features();
  const TOpenTypeFeatureList& features = FeatureSet()->Features();
  for (const TOpenTypeFeatureVariation* source : aSource) {
    TOpenTypeFeatureVariation* record = AddVariation();
    for (const TVarCondition* condition : source->Conditions())
      record->Conditions().AddConditionUser(&axes.Items(condition->Axis()->ItemIndex()), condition->Min(),
                                            condition->Max());
    for (const TVarFeatureSubstitution* item : source->Substitutions())
      record->Substitutions().AddSubstitution(features.Items(sourceFeatures.IndexOf(item->FeatureFrom())),
                                              features.Items(sourceFeatures.IndexOf(item->FeatureTo())));
  }
  RebuildIds();
}

bool TOpenTypeFeatureVariationList::CanReplaceFeature(const TOpenTypeFeature* aOld,
                                                      const TOpenTypeFeature* aNew) const {
  for (const TOpenTypeFeatureVariation* record : *this)
    if (!record->CanReplaceFeature(aOld, aNew)) return false;
  return true;
}

bool TOpenTypeFeatureVariationList::FeatureInUse(const TOpenTypeFeature* aFeature) const {
  for (const TOpenTypeFeatureVariation* record : *this)
    if (record->FeatureInUse(aFeature)) return true;
  return false;
}

bool TOpenTypeFeatureVariationList::FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const {
  for (const TOpenTypeFeatureVariation* record : *this)
    if (record->FeatureInUseAsFrom(aFeature)) return true;
  return false;
}

void TOpenTypeFeatureVariationList::DeleteFeature(const TOpenTypeFeature* aFeature) {
  for (TOpenTypeFeatureVariation* record : *this) record->DeleteFeature(aFeature);
}

void TOpenTypeFeatureVariationList::ReplaceFeature(const TOpenTypeFeature* aOld, TOpenTypeFeature* aNew) {
  for (TOpenTypeFeatureVariation* record : *this) record->ReplaceFeature(aOld, aNew);
}

void TOpenTypeFeatureVariationList::ReferenceFeatures() {
  for (TOpenTypeFeatureVariation* record : *this) record->ReferenceFeatures();
}

void TOpenTypeFeatureVariationList::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (TOpenTypeFeatureVariation* record : *this) record->ReferenceLookups(aWalk);
}

// Only substitutions are removed; a record left with none stays in the list.
void TOpenTypeFeatureVariationList::CleanUp() {
  for (TOpenTypeFeatureVariation* record : *this) record->Substitutions().CleanUp();
}

// Sorts inside each record but leaves the order of the records alone, because the first match wins
// and reordering them could change the result.
void TOpenTypeFeatureVariationList::PrepareForFontSave() {
  for (TOpenTypeFeatureVariation* record : *this) record->Substitutions().SortAndRemoveDupes();
}

// Returns the first fitting record, or null. One that fits the layer but doesn't touch the lookup
// type is passed over, so a later record can still be chosen.
TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::FindReplacement(const TBaseLayer& aLayer,
                                                                          TLookupType aLookupType) const {
  for (TOpenTypeFeatureVariation* record : *this)
    if (record->Matches(aLayer, aLookupType)) return record;
  return nullptr;
}

// A record that loses its last condition is kept, and from then on matches at every position.
void TOpenTypeFeatureVariationList::DeleteVariationAxis(int32_t aIndex) {
  for (int32_t i = Count() - 1; i >= 0; --i) Items(i)->Conditions().DeleteVariationAxis(aIndex);
}

// Clips every record to the kept space and deletes those whose conditions can no longer all be
// met.
void TOpenTypeFeatureVariationList::SubSet(const TVarCoordinates& aCoordinatesMin,
                                           const TVarCoordinates& aCoordinatesMax) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (!Items(i)->Conditions().SubSet(aCoordinatesMin, aCoordinatesMax)) Delete(i);
}

// --- matching and display ---------------------------------------------------

bool TVarCondition::Matches(const TVarCondition& aCondition) const {
  // Axes are compared by identity, so conditions from two different fonts do not match even when
  // their tags and limits agree.
  return fAxis == aCondition.fAxis && SameValueFine(fMin, aCondition.fMin) && SameValueFine(fMax, aCondition.fMax);
}

// Ranges that merely touch do not overlap: 400 to 600 and 600 to 900 give false. The axes are not
// compared, so the caller must pass conditions on the same axis.
bool TVarCondition::Overlaps(const TVarCondition& aCondition) const {
  return !LessOrSameValue(fMax, aCondition.fMin) && !LessOrSameValue(aCondition.fMax, fMin);
}

TVarCondition* TVarConditions::FindByAxis(const TVariationAxis* aAxis) const {
  for (TVarCondition* condition : *this)
    if (condition->Axis() == aAxis) return condition;
  return nullptr;
}

// Compares position by position, so the same conditions listed in another order do not match.
bool TVarConditions::Matches(const TVarConditions& aConditions) const {
  if (Count() != aConditions.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->Matches(*aConditions.Items(i))) return false;
  return true;
}

// Builds text of the form "(wght: 400 to 700) (wdth: 75 to 100)". Each part starts with a space,
// and the final trim removes the leading one; without conditions the text is empty.
std::string TVarConditions::GetDisplayName() const {
  std::string result;
  for (const TVarCondition* condition : *this)
    result += " (" + TagToString(condition->Axis()->AxisTag) + ": " + FloatToDisplayText(condition->Min(), true) + " to " +
              FloatToDisplayText(condition->Max(), true) + ")";
  return Trim(result);
}

// True when every substitution joins two empty features, and so also for a list without
// substitutions.
bool TVarFeatureSubstitutions::Useless() const {
  for (const TVarFeatureSubstitution* substitution : *this)
    if (!substitution->FeatureFrom()->Empty() || !substitution->FeatureTo()->Empty()) return false;
  return true;
}

// Copies the conditions and the first substitution, so the source must have at least one. The
// replaced feature is shared, but the alternate is a new feature with the same tag and its own
// name. Its lookup list can then be edited apart from the source's, although the lookups in it are
// the same objects.
void TOpenTypeFeatureVariation::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssign(aSource);
  const auto& source = static_cast<const TOpenTypeFeatureVariation&>(aSource);
  // Needed because assigning conditions appends to the list.
  fConditions->Clear();
  fConditions->Assign(*source.fConditions);
  const TVarFeatureSubstitution* first = source.fSubstitutions->Items(0);
  TOpenTypeFeature* feature = FeatureSet()->AddFeature(first->FeatureTo()->Tag());
  FeatureSet()->Features().ForceUniqueName(*feature);
  feature->Lookups().AssignByRef(first->FeatureTo()->Lookups());
  fSubstitutions->AddSubstitution(first->FeatureFrom(), feature);
}

std::string TOpenTypeFeatureVariation::DisplayNameEx() const { return "Variation " + fConditions->GetDisplayName(); }

TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::FindByConditions(const TVarConditions& aConditions) const {
  for (TOpenTypeFeatureVariation* record : *this)
    if (record->Conditions().Matches(aConditions)) return record;
  return nullptr;
}

// --- TOpenTypeFeatureEx -------------------------------------------------------

TOpenTypeFeatureEx::TOpenTypeFeatureEx(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aSourceFeature)
    : TAbstractFeatureSetObject(aFeatureSet), fSourceFeature(aSourceFeature) {
  // Without a target the entry uses the source feature's own lookups, so the lookup pointer is set
  // from the start.
  ResetTarget();
}

// The feature must not be null; ResetTarget is the way to drop a target. The entry keeps a pointer
// to the feature's lookup list, not a copy.
void TOpenTypeFeatureEx::SetTarget(TOpenTypeFeature* aFeature) {
  fTargetFeature = aFeature;
  fTargetLookups = &aFeature->Lookups();
}

void TOpenTypeFeatureEx::ResetTarget() {
  fTargetFeature = nullptr;
  fTargetLookups = &fSourceFeature->Lookups();
}

int32_t TOpenTypeFeatureExList::FindByFeature(const TOpenTypeFeature* aFeature) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->SourceFeature() == aFeature) return i;
  return -1;
}

void TOpenTypeFeatureExList::ResetTargetLookups() {
  for (TOpenTypeFeatureEx* entry : *this) entry->ResetTarget();
}


// ---- stored forms

void TOpenTypeFeatureVariationList::LoadFromProjectStream(TStream& aStream, int32_t /*aVersion*/) {
  // Axes and features must be loaded before this runs, since the records refer to them by index.
  Clear();
  TVariationAxes& axes = FeatureSet()->FontContainer()->VariationAxes();
  const TOpenTypeFeatureList& features = FeatureSet()->Features();
  // Two counts per record.
  const int32_t count = ReadStreamCount(aStream, 8);
  for (int32_t i = 0; i < count; ++i) {
    TOpenTypeFeatureVariation* variation = AddVariation();
    // A condition takes 20 bytes: a 4-byte axis index and two 8-byte limits.
    const int32_t conditions = ReadStreamCount(aStream, 20);
    for (int32_t c = 0; c < conditions; ++c) {
      TVariationAxis* axis = &axes.Items(ReadInt32(aStream));
      // Each value is read in its own statement because C++ doesn't fix the order in which call
      // arguments are evaluated; reading inside the call could swap the limits.
      const double min = ReadDouble(aStream);
      const double max = ReadDouble(aStream);
      variation->Conditions().AddConditionUser(axis, min, max);
    }
    const int32_t substitutions = ReadStreamCount(aStream, 8);
    for (int32_t s = 0; s < substitutions; ++s) {
      // Separate reads again, so that the two features can't change places.
      TOpenTypeFeature* from = features.Items(ReadInt32(aStream));
      TOpenTypeFeature* to = features.Items(ReadInt32(aStream));
      variation->Substitutions().AddSubstitution(from, to);
    }
  }
  RebuildIds();
}

// Writes the layout LoadFromProjectStream reads, so the two must change together.
void TOpenTypeFeatureVariationList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (const TOpenTypeFeatureVariation* variation : *this) {
    WriteInt32(aStream, variation->Conditions().Count());
    for (const TVarCondition* condition : variation->Conditions()) {
      WriteInt32(aStream, condition->Axis()->ItemIndex());
      WriteDouble(aStream, condition->Min());
      WriteDouble(aStream, condition->Max());
    }
    WriteInt32(aStream, variation->Substitutions().Count());
    for (const TVarFeatureSubstitution* substitution : variation->Substitutions()) {
      // Loading uses this number as a position in the feature list, so the feature ids must be
      // current when saving starts.
      WriteInt32(aStream, substitution->FeatureFrom()->Id234());
      WriteInt32(aStream, substitution->FeatureTo()->Id234());
    }
  }
}

// Saves the conditions that deleting the marked axes will remove. It must run before the deletion,
// while positions and axis indexes are still the old ones. Each variation writes a count, even
// zero, because loading pairs the blocks with the variations by order alone.
void TOpenTypeFeatureVariationList::SaveToUndoStreamAxes(TStream& aStream) const {
  for (const TOpenTypeFeatureVariation* variation : *this) {
    const int64_t countAt = aStream.Position();
    // Holds the place of the count, which is known only after the loop and is then written over
    // it.
    WriteInt32(aStream, 0);
    int32_t count = 0;
    for (int32_t i = 0; i < variation->Conditions().Count(); ++i) {
      const TVarCondition* condition = variation->Conditions().Items(i);
      if (!condition->Axis()->MarkedForDeletion()) continue;
      // The position counts all conditions, including unmarked ones, and positions are written in
      // rising order. With A, B, C, D and B and D marked, 1 and 3 are saved.
      WriteInt32(aStream, i);
      WriteInt32(aStream, condition->Axis()->ItemIndex());
      WriteDouble(aStream, condition->Min());
      WriteDouble(aStream, condition->Max());
      ++count;
    }
    WriteStreamAt(aStream, &count, sizeof(count), countAt);
  }
}

// Expects the axes back at their old indexes and the same variations in the same order as when the
// stream was written.
void TOpenTypeFeatureVariationList::LoadFromUndoStreamAxes(TStream& aStream) {
  TVariationAxes& axes = FeatureSet()->FontContainer()->VariationAxes();
  for (TOpenTypeFeatureVariation* variation : *this) {
    // 24 bytes per condition: position and axis index at 4 each, then two 8-byte limits.
    const int32_t count = ReadStreamCount(aStream, 24);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t position = ReadInt32(aStream);
      TVariationAxis* axis = &axes.Items(ReadInt32(aStream));
      const double min = ReadDouble(aStream);
      const double max = ReadDouble(aStream);
      // Inserting in rising order makes each saved position right again: A, C takes B at 1 to give
      // A, B, C, then D at 3 to give A, B, C, D.
      variation->Conditions().Insert(position, std::make_unique<TVarCondition>(FeatureSet(), axis, min, max));
    }
  }
}

}  // namespace quillane
