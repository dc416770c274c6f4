// The FeatureVariations records of a layout model: each record holds axis
// conditions and substitutions of whole features by alternates. This holds
// the records and the maintenance the feature set runs on them (copying,
// deleting and replacing features, counting references, clean-up); picking
// a record for a location comes with the shaping of variable fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/layout/model/feature_set_object.h"
#include "font/layout/model/lookup.h"

namespace quillane {

class TBaseLayer;
class TOpenTypeFeature;
class TVariationAxis;
class TVarCoordinates;

// One axis range, in the axis's user coordinates.
class TVarCondition : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TVarCondition, TObjectExClass)
 public:
  TVarCondition(TOpenTypeFeatureSet* aFeatureSet, TVariationAxis* aAxis, double aMin, double aMax)
      : TAbstractFeatureSetObject(aFeatureSet), fAxis(aAxis), fMin(aMin), fMax(aMax) {}
  TVariationAxis* Axis() const { return fAxis; }
  double Min() const { return fMin; }
  double Max() const { return fMax; }
  void SetMin(double aValue) { fMin = aValue; }
  void SetMax(double aValue) { fMax = aValue; }
  // The bounds normalised on the axis, computed on each read.
  double NormalizedMinValue() const;
  double NormalizedMaxValue() const;
  // The normalised value lies within the bounds, both ends included, all
  // three taken in whole F2Dot14 steps.
  bool MatchesT(double aValue) const;
  // The same axis and the same bounds (within 1e-7).
  bool Matches(const TVarCondition& aCondition) const;
  // The ranges share more than an end.
  bool Overlaps(const TVarCondition& aCondition) const;

 private:
  TVariationAxis* fAxis = nullptr;
  double fMin = 0;
  double fMax = 0;
};

class TVarConditions : public TFeatureSetObjectList<TVarCondition> {
 public:
  using TFeatureSetObjectList::TFeatureSetObjectList;
  TVarCondition* AddConditionUser(TVariationAxis* aAxis, double aMin, double aMax);
  // A condition given as a normalized range, as the font's tables hold it.
  TVarCondition* AddCondition(TVariationAxis* aAxis, double aNormalizedMin, double aNormalizedMax);
  // Copies of aSource's conditions, on the same axes, after the ones held.
  void Assign(const TVarConditions& aSource);
  // Deletes every condition on the axis of that item index.
  void DeleteVariationAxis(int32_t aIndex);
  TVarCondition* FindByAxis(const TVariationAxis* aAxis) const;
  // Pairwise matching conditions in the same order.
  bool Matches(const TVarConditions& aConditions) const;
  // "(wght: 650 to 900)" per condition, in user coordinates.
  std::string GetDisplayName() const;
  // Narrows every condition to the box (design coordinates per location
  // index, compared in user coordinates); false as soon as one lies wholly
  // outside it.
  bool SubSet(const TVarCoordinates& aCoordinatesMin, const TVarCoordinates& aCoordinatesMax);
};

class TVarFeatureSubstitution : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TVarFeatureSubstitution, TObjectExClass)
 public:
  TVarFeatureSubstitution(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aFrom, TOpenTypeFeature* aTo)
      : TAbstractFeatureSetObject(aFeatureSet), fFeatureFrom(aFrom), fFeatureTo(aTo) {}
  TOpenTypeFeature* FeatureFrom() const { return fFeatureFrom; }
  void SetFeatureFrom(TOpenTypeFeature* aValue) { fFeatureFrom = aValue; }
  TOpenTypeFeature* FeatureTo() const { return fFeatureTo; }
  void SetFeatureTo(TOpenTypeFeature* aValue) { fFeatureTo = aValue; }

 private:
  TOpenTypeFeature* fFeatureFrom = nullptr;
  TOpenTypeFeature* fFeatureTo = nullptr;
};

class TVarFeatureSubstitutions : public TFeatureSetObjectList<TVarFeatureSubstitution> {
 public:
  using TFeatureSetObjectList::TFeatureSetObjectList;
  TVarFeatureSubstitution* AddSubstitution(TOpenTypeFeature* aFrom, TOpenTypeFeature* aTo);
  // Drops substitutions whose two features both have no lookups.
  void CleanUp();
  // One substitution per source feature, ordered by the source's position
  // in the feature list.
  void SortAndRemoveDupes();
  // Some source or alternate feature has a lookup of that table.
  bool ContainsLookupType(TLookupType aLookupType) const;
  // Every substitution's two features are empty (true without any).
  bool Useless() const;
};

class TOpenTypeFeatureVariation : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TOpenTypeFeatureVariation, TObjectExClass)
 public:
  explicit TOpenTypeFeatureVariation(TOpenTypeFeatureSet* aFeatureSet);

  TVarConditions& Conditions() const { return *fConditions; }
  TVarFeatureSubstitutions& Substitutions() const { return *fSubstitutions; }
  // "Variation " and the conditions' display name.
  std::string DisplayNameEx() const override;

  // False when both features are substituted by alternates that do not
  // match.
  bool CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const;
  // Every condition holds at the layer's tuple and the substitutions
  // concern lookups of that table.
  bool Matches(const TBaseLayer& aLayer, TLookupType aLookupType) const;
  void DeleteFeature(const TOpenTypeFeature* aFeature);
  bool FeatureInUse(const TOpenTypeFeature* aFeature) const;
  bool FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const;
  void ReplaceFeature(const TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
  // The alternates count; sources are not counted here.
  void ReferenceFeatures();
  void ReferenceLookups(TLookupReferenceWalk& aWalk);

 protected:
  // The conditions, and the first substitution only, to a new feature of
  // this set with the alternate's tag (named uniquely) and lookups; a
  // source without substitutions raises the list's index error.
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;

 private:
  std::unique_ptr<TVarConditions> fConditions;
  std::unique_ptr<TVarFeatureSubstitutions> fSubstitutions;
};

class TOpenTypeFeatureVariationList : public TFeatureSetObjectList<TOpenTypeFeatureVariation> {
 public:
  using TFeatureSetObjectList::TFeatureSetObjectList;

  TOpenTypeFeatureVariation* AddVariation();
  // Copy from another feature set: conditions on this font's axes with the
  // source axes' item indexes, substitutions between the features of this
  // set at the source features' positions.
  void Assign(const TOpenTypeFeatureVariationList& aSource);
  bool CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const;
  bool FeatureInUse(const TOpenTypeFeature* aFeature) const;
  bool FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const;
  void DeleteFeature(const TOpenTypeFeature* aFeature);
  void ReplaceFeature(const TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
  void ReferenceFeatures();
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  void CleanUp();
  void PrepareForFontSave();
  // The first record that applies at the layer for that table; nullptr
  // when none does.
  TOpenTypeFeatureVariation* FindReplacement(const TBaseLayer& aLayer, TLookupType aLookupType) const;
  // The first record whose conditions match; nullptr when none does.
  TOpenTypeFeatureVariation* FindByConditions(const TVarConditions& aConditions) const;
  // Every record loses its conditions on the axis of that item index.
  void DeleteVariationAxis(int32_t aIndex);
  // Narrows the records to the box; a record with a condition wholly
  // outside it is deleted.
  void SubSet(const TVarCoordinates& aCoordinatesMin, const TVarCoordinates& aCoordinatesMax);

  // Project form: the count, then per record its conditions (axis
  // position, minimum, maximum) and its substitutions (the two features'
  // ids). Reading clears first and rebuilds the ids.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // Undo form of an axis deletion: per record the conditions on axes
  // marked for deletion, with their positions; reading puts them back.
  void SaveToUndoStreamAxes(TStream& aStream) const;
  void LoadFromUndoStreamAxes(TStream& aStream);
};

// One feature of a language system while shaping: the feature, and the
// alternate whose lookups apply instead when a variation record replaces
// it.
class TOpenTypeFeatureEx : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TOpenTypeFeatureEx, TObjectExClass)
 public:
  TOpenTypeFeatureEx(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aSourceFeature);
  TOpenTypeFeature* SourceFeature() const { return fSourceFeature; }
  TOpenTypeFeature* TargetFeature() const { return fTargetFeature; }
  // The alternate and its lookups apply.
  void SetTarget(TOpenTypeFeature* aFeature);
  // The source feature's lookups apply.
  void ResetTarget();
  TFeatureSetLookupReferenceList* TargetLookups() const { return fTargetLookups; }

 private:
  TOpenTypeFeature* fSourceFeature = nullptr;
  TOpenTypeFeature* fTargetFeature = nullptr;
  TFeatureSetLookupReferenceList* fTargetLookups = nullptr;
};

class TOpenTypeFeatureExList : public TFeatureSetObjectList<TOpenTypeFeatureEx> {
 public:
  using TFeatureSetObjectList::TFeatureSetObjectList;
  // An entry per feature, in order, after the ones held.
  template <class Features>
  void Build(const Features& aFeatures) {
    for (TOpenTypeFeature* feature : aFeatures) Add(std::make_unique<TOpenTypeFeatureEx>(FeatureSet(), feature));
  }
  // The index of the first entry of that source feature; -1 when none.
  int32_t FindByFeature(const TOpenTypeFeature* aFeature) const;
  void ResetTargetLookups();
};

}  // namespace quillane
