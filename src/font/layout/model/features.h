// The ScriptList and FeatureList of a layout model. A script has an
// optional default language system (tag 0) and further language systems; a
// language system lists features of the set's feature list; a feature lists
// lookups of the set's lookup list and keeps its raw FeatureParams bytes.
//
// Scripts and language systems sort by their tags read as big-endian
// numbers, which is the order of the tags' characters ('DFLT' before
// 'arab').
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/layout/model/feature_set_object.h"
#include "font/layout/model/lookup.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/streams.h"

namespace quillane {

class TOpenTypeFeature;
class TOpenTypeFeatureExList;
struct TLanguageShapingPlan;
class TOpenTypeFeatureLanguageList;
class TOpenTypeFeatureScript;
class TScriptSegment;

inline constexpr TOpenTypeLanguageTag kDefaultLanguageTag{};

class TOpenTypeFeature : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TOpenTypeFeature, TObjectExClass)
 public:
  TOpenTypeFeature(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureTagRec aTag);
  ~TOpenTypeFeature() override;

  TOpenTypeFeatureTagRec Tag() const { return fTag; }
  void SetTag(TOpenTypeFeatureTagRec aValue) {
    fTag = aValue;
    CountLayoutEdit();
  }
  TMemoryStream& FeatureParams() const { return *fFeatureParams; }
  TFeatureSetLookupReferenceList& Lookups() const { return *fLookups; }

  // Same tag, same number of lookups, and every lookup of this feature is
  // one of the other's (order aside; not symmetric).
  bool Matches(const TOpenTypeFeature& aOther) const;
  // Each listed lookup counts once, then its nested lookups count.
  void ReferenceLookups(bool aIncludeRev);
  // The same as part of a larger walk.
  void ReferenceLookups(TLookupReferenceWalk& aWalk) { aWalk.ReachFeature(this); }
  void RemoveLookup(const TAbstractFeatureSetLookup* aLookup) { fLookups->RemoveAll(aLookup); }

  // The name, else the registry description; then " (tag)".
  std::string DisplayName() const override;
  // The name and " (tag)", with " <- not used!" when nothing references it.
  std::string DisplayNameEx() const override;
  bool Empty() const override { return fLookups->Count() == 0; }

  // Project form: name, comment, the tag, the lookup ids and (from version
  // 9) the parameter size, big-endian, and the parameter bytes.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 protected:
  // Name, comment, tag, the parameter bytes appended, the lookups of this
  // set at the source lookups' ids.
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;

 private:
  TOpenTypeFeatureTagRec fTag;
  std::unique_ptr<TMemoryStream> fFeatureParams;
  std::unique_ptr<TFeatureSetLookupReferenceList> fLookups;
};

// The features of one language system.
class TOpenTypeFeatureReferenceList : public TFeatureSetReferenceList<TOpenTypeFeature> {
 public:
  using TFeatureSetReferenceList::TFeatureSetReferenceList;

  TOpenTypeFeature* FindByTag(TOpenTypeFeatureTagRec aTag) const;
  TOpenTypeFeature* FindByEnum(TOpenTypeFeatureTagRec aTag) const { return FindByTag(aTag); }
  TOpenTypeFeature* FindByName(const std::string& aName) const;
  // The features of this set's feature list at the source features' ids.
  void Assign(const TOpenTypeFeatureReferenceList& aSource);
  template <class L>
  void AssignByRef(const L& aFeatures) {
    Clear();
    AppendByRef(aFeatures);
  }
  // Appends every feature of aFeatures with the tag.
  void AddFeaturesByTagByRef(const TOpenTypeFeatureReferenceList& aFeatures, TOpenTypeFeatureTagRec aTag);
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  void RemoveLookup(const TAbstractFeatureSetLookup* aLookup);
  // Appends the set's features at the stored indexes; an index outside
  // the feature list raises "Kerning feature index out of bounds (%d)".
  void LoadFromProjectStream(TStream& aStream);
};

class TOpenTypeFeatureLanguage : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TOpenTypeFeatureLanguage, TObjectExClass)
 public:
  TOpenTypeFeatureLanguage(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureLanguageList* aParent,
                           TOpenTypeLanguageTag aTag);

  TOpenTypeFeatureReferenceList& Features() const { return *fFeatures; }
  TOpenTypeLanguageTag Tag() const { return fTag; }
  void SetTag(TOpenTypeLanguageTag aValue) { fTag = aValue; }
  // The owning script's language list (also for the default language
  // system, which is not in it).
  TOpenTypeFeatureLanguageList* Parent() const { return fParent; }

  bool IsDefault() const { return fTag == kDefaultLanguageTag; }
  bool ContainsFeature(TOpenTypeFeatureTagRec aTag) const { return fFeatures->FindByTag(aTag) != nullptr; }
  void ReferenceFeatures() { fFeatures->ReferenceItems(); }
  void ReferenceLookups(TLookupReferenceWalk& aWalk) { fFeatures->ReferenceLookups(aWalk); }
  // The first occurrence only.
  void RemoveFeature(TOpenTypeFeature* aFeature) { fFeatures->Remove(aFeature); }
  void RemoveLookup(const TAbstractFeatureSetLookup* aLookup) { fFeatures->RemoveLookup(aLookup); }

  // "Default", else the registry name and " (tag)".
  std::string DisplayName() const override;
  bool Empty() const override { return fFeatures->Count() == 0; }

  // Applies this language system's features to the segment
  // (feature_set_shaping.cpp). Layout mode off: exactly the listed
  // features, GSUB lookups before GPOS lookups, each in LookupList order.
  // Layout mode on: the fixed shaping stages of the segment's script class,
  // the listed tags joining the last GSUB stage and the GPOS stage.
  void ApplyToSegment(const TFeatureSetLookupList& aLookups, TScriptSegment& aScriptSegment,
                      TOpenTypeFeatureTagRecList& aFeatureTags, int32_t aAlternateIndex, bool aLayoutMode);

  // Project form: name, comment, the tag and the feature indexes.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 protected:
  // Name, comment, tag, the features of this set at the source features'
  // ids.
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;

 private:
  void ApplyFeatureVariations(TOpenTypeFeatureExList& aFeatures, TScriptSegment& aScriptSegment);
  // Which lookups a segment's shaping runs under aFeatures (after the
  // variations) and the tags, in order: kept per key while the layout
  // model's edit generation stays, else worked out (MakeShapingPlan).
  std::shared_ptr<const TLanguageShapingPlan> ShapingPlan(const TFeatureSetLookupList& aLookups,
                                                          const TOpenTypeFeatureExList& aFeatures,
                                                          const TScriptSegment& aScriptSegment,
                                                          const TOpenTypeFeatureTagRecList& aFeatureTags,
                                                          bool aLayoutMode);

  std::unique_ptr<TOpenTypeFeatureReferenceList> fFeatures;
  TOpenTypeLanguageTag fTag;
  TOpenTypeFeatureLanguageList* fParent = nullptr;
  // The plans of the shapings since the layout model's edit generation was
  // fShapingPlansEdits, the latest last. One thread shapes a font at a
  // time.
  std::vector<std::shared_ptr<const TLanguageShapingPlan>> fShapingPlans;
  uint64_t fShapingPlansEdits = 0;
};

class TOpenTypeFeatureLanguageList : public TFeatureSetObjectList<TOpenTypeFeatureLanguage> {
 public:
  TOpenTypeFeatureLanguageList(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureScript* aParent,
                               bool aOwnsObjects = true)
      : TFeatureSetObjectList(aFeatureSet, aOwnsObjects), fParent(aParent) {}

  TOpenTypeFeatureScript* Parent() const { return fParent; }
  TOpenTypeFeatureLanguage* FindByTag(TOpenTypeLanguageTag aTag) const;
  TOpenTypeFeatureLanguage* FindByEnum(TOpenTypeLanguageTag aTag) const { return FindByTag(aTag); }
  // Found, or created and appended.
  TOpenTypeFeatureLanguage* ForceByEnum(TOpenTypeLanguageTag aTag);
  TOpenTypeFeatureLanguage* FindByDisplayName(const std::string& aText) const;
  void Assign(const TOpenTypeFeatureLanguageList& aSource);
  void AssignByRef(const TOpenTypeFeatureLanguageList& aSource) { AssignItemsByRef(aSource); }
  void DeleteEmptyLanguages();
  void ReferenceFeatures();
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  void RemoveFeature(TOpenTypeFeature* aFeature);
  // In tag order.
  void SortByName();
  // Appends the stored language systems.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);

 private:
  TOpenTypeFeatureScript* fParent = nullptr;
};

class TOpenTypeFeatureScript : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TOpenTypeFeatureScript, TObjectExClass)
 public:
  TOpenTypeFeatureScript(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeScriptTag aTag);
  ~TOpenTypeFeatureScript() override;

  TOpenTypeFeatureLanguageList& Languages() const { return *fLanguages; }
  TOpenTypeFeatureLanguage* DefaultLanguage() const { return fDefaultLanguage.get(); }
  TOpenTypeScriptTag Tag() const { return fTag; }
  void SetTag(TOpenTypeScriptTag aValue) { fTag = aValue; }

  // With the default tag the new default language system (callers ask only
  // when there is none); else appended to the language list.
  TOpenTypeFeatureLanguage* AddLanguage(TOpenTypeLanguageTag aTag);
  TOpenTypeFeatureLanguage* ForceLanguage(TOpenTypeLanguageTag aTag);
  bool ContainsLanguage(TOpenTypeLanguageTag aTag) const;
  bool ContainsFeature(const TOpenTypeFeature* aFeature) const;
  // Tag, language list, default language system and featureless tables;
  // name and comment stay.
  void Assign(const TOpenTypeFeatureScript& aSource);
  void Clear() override;
  // Frees the default language system when it lists nothing, then drops
  // the empty language systems.
  void DeleteEmptyLanguages();
  // Frees the default language system (it is in no list).
  void DeleteDefaultLanguage() { fDefaultLanguage.reset(); }
  void ReferenceFeatures();
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  void RemoveFeature(TOpenTypeFeature* aFeature);
  // The default language system first, then the others.
  std::vector<TOpenTypeFeatureLanguage*> AllLanguages() const;

  // Registry name and " (tag)".
  std::string DisplayName() const override;
  bool Empty() const override { return !fDefaultLanguage && fLanguages->Count() == 0; }

  // Whether the font read had this script in the table (GSUB or GPOS) with
  // no feature that leads to a lookup. Shapers then apply nothing of that
  // table to the script, where without the record they would fall back to
  // 'DFLT' or 'latn': such a script stays in the model when empty, and an
  // export writes it to that table, featureless, when nothing else does.
  bool FeaturelessIn(TLookupType aTable) const { return (fFeaturelessTables & TableBit(aTable)) != 0; }
  bool FeaturelessInAnyTable() const { return fFeaturelessTables != 0; }
  void SetFeaturelessIn(TLookupType aTable) { fFeaturelessTables |= TableBit(aTable); }

  // Project form (no name or comment): the tag, a flag (1 with a default
  // language system, whose form follows), then the language list. The
  // featureless tables are not part of it.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 private:
  static uint8_t TableBit(TLookupType aTable) { return static_cast<uint8_t>(1u << aTable); }

  std::unique_ptr<TOpenTypeFeatureLanguageList> fLanguages;
  std::unique_ptr<TOpenTypeFeatureLanguage> fDefaultLanguage;
  TOpenTypeScriptTag fTag;
  uint8_t fFeaturelessTables = 0;
};

class TOpenTypeFeatureScriptList : public TFeatureSetObjectList<TOpenTypeFeatureScript> {
 public:
  using TFeatureSetObjectList::TFeatureSetObjectList;

  TOpenTypeFeatureScript* FindByTag(TOpenTypeScriptTag aTag) const;
  TOpenTypeFeatureScript* FindByEnum(TOpenTypeScriptTag aTag) const { return FindByTag(aTag); }
  // Found, or created and appended (no sorting).
  TOpenTypeFeatureScript* ForceByEnum(TOpenTypeScriptTag aTag);
  TOpenTypeFeatureScript* FindByDisplayName(const std::string& aText) const;
  void Assign(const TOpenTypeFeatureScriptList& aSource);
  // Both in tag order.
  void SortByName();
  void SortByTag() { SortByName(); }
  void SortScriptLanguagesByName();
  // Leaves every order as it is.
  void SortScriptLanguagesByTag() {}
  void DeleteEmptyLanguages();
  // Keeps a script the font had without features (see FeaturelessIn).
  void DeleteEmptyScripts();
  void ReferenceFeatures();
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  void RemoveFeature(TOpenTypeFeature* aFeature);
  // Clears, then the stored scripts.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
};

class TOpenTypeFeatureList : public TFeatureSetObjectList<TOpenTypeFeature> {
 public:
  using TFeatureSetObjectList::TFeatureSetObjectList;

  TOpenTypeFeature* FindByTag(TOpenTypeFeatureTagRec aTag) const;
  // Exact name.
  TOpenTypeFeature* FindByName(const std::string& aName) const;
  // False for a name empty after trimming; else no other feature has the
  // same trimmed name (ASCII case ignored).
  bool HasUniqueName(const TOpenTypeFeature& aFeature) const;
  bool IncludesLookup(const TAbstractFeatureSetLookup* aLookup) const;
  // Keeps a name no other feature has; else the short name numbered.
  void ForceUniqueName(TOpenTypeFeature& aFeature) const;
  // Readable unique names (see UniqueFeatureName): unnamed features (all
  // when aForce) get their short name, numbered when several features
  // share the tag.
  void CreatePrettyNames(bool aForce);
  void ForceValidNames();
  void Assign(const TOpenTypeFeatureList& aSource);
  template <class L>
  void AssignByRef(const L& aSource) {
    AssignItemsByRef(aSource);
  }
  void RemoveLookup(const TAbstractFeatureSetLookup* aLookup);
  void SortByTag();
  void SortByNaturalName();
  // Clears, then the stored features.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
};

// The candidate when it is not empty, not in use and aForce is false; else
// the base ("_" added when it ends with a digit) with the first number
// from aFirst that gives a text not in use. Names compare ignoring case.
std::string UniqueFeatureName(const std::vector<std::string>& aUsedNames, const std::string& aCandidate,
                              const std::string& aBase, int32_t aFirst, bool aForce);

}  // namespace quillane
