// TOpenTypeFeatureSet: the OpenType layout model of one font, everything
// its GSUB, GPOS and GDEF tables express, held as objects. The font creates
// it in its constructor and keeps it for its whole life.
//
// The set owns its scripts (with their language systems), features,
// lookups, the variation-only features and variation records, the feature
// parameters and the font's anchor store. Every other list of the model
// only refers to objects an owning list holds; deleting goes through the
// set, which first removes every reference and then frees the object.
//
// Reference counts are valid right after a counting pass. A structural
// change recounts at once (Changed) unless a BeginUpdate is open; EndUpdate
// recounts when the bracket count returns to 0. Everything the set raises
// is an EFeatureSetException.
//
// Shaping keeps caches in the model: the subtables' rule indexes and the
// lookups' start indexes, built or replaced while a segment is shaped,
// without a lock. The contract: one thread at a time shapes with a set, and
// nothing edits the set meanwhile; threads may take turns when something
// orders them (a join, a lock). An index found up to date at one
// generation of the model's edits (LayoutGeneration) stays up to date while
// that generation stays. In builds with assertions a lookup applied to a
// segment marks the set as in use by its thread, and an edit or an index
// built meanwhile on another thread fails an assertion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_params.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/lookup.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;
class TFontMaster;
class TGlyphNameData;
class TScriptSegment;

QUILLANE_EXCEPTION(EFeatureSetException, Exception);

// The stream in which layout tables are handed between the set, the
// writers and the font files.
class TOpenTypeFeatureFontStream : public TMemoryStream {};

class TGlyphClassList;
class TGlyphClassReferenceList;

class TOpenTypeFeatureSetClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  const ExceptionClass& GetExceptionClass() const override;
};

// The project form generation from which a cursive subtable's form ends in
// the id of its anchor class.
inline constexpr int32_t kCursiveClassesProjectVersion = 13;

class TOpenTypeFeatureSet : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSet, TOpenTypeFeatureSetClass)
 public:
  explicit TOpenTypeFeatureSet(TFontContainer* aFontContainer);
  ~TOpenTypeFeatureSet() override;
  TOpenTypeFeatureSet(const TOpenTypeFeatureSet&) = delete;
  TOpenTypeFeatureSet& operator=(const TOpenTypeFeatureSet&) = delete;

  TFontContainer* FontContainer() const { return fFontContainer; }
  // Moves the set to another font (TFontContainer::TakeFontData).
  void SetFontContainer(TFontContainer* aFontContainer) { fFontContainer = aFontContainer; }
  TGlyphAnchors& Anchors() const { return *fAnchors; }
  TAnchorClassList& AnchorClasses() const { return *fAnchorClasses; }
  TGlyphClassList& GlyphClasses() const { return *fGlyphClasses; }
  TGlyphClassReferenceList& AttachClasses() const { return *fAttachClasses; }
  TGlyphClassReferenceList& FilterClasses() const { return *fFilterClasses; }
  TOpenTypeFeatureScriptList& Scripts() const { return *fScripts; }
  TOpenTypeFeatureList& Features() const { return *fFeatures; }
  TFeatureSetLookupList& Lookups() const { return *fLookups; }
  TOpenTypeFeatureList& VarFeatures() const { return *fVarFeatures; }
  TOpenTypeFeatureVariationList& Variations() const { return *fVariations; }
  TFeatureSetLookupList& TempRevLookups() const { return *fTempRevLookups; }
  TFeatureParams& FeatureParams() const { return *fFeatureParams; }
  bool IsReadOnly() const { return fIsReadOnly; }
  void SetIsReadOnly(bool aValue);
  int32_t UpdateCount() const { return fUpdateCount; }
  // Moves with every edit of what shaping's indexes are made from: the
  // rules of the subtables, their classes and values, the classes' glyphs
  // and kinds.
  TEditGeneration& LayoutGeneration() { return fLayoutGeneration; }

  // ---- life cycle
  // Empties lookups, feature parameters, features, scripts, variation
  // records and glyph classes; with aFull also the anchors and anchor
  // classes. The variation-only features stay, but let go of their lookups
  // (which are freed here). Nothing is signalled.
  void Clear(bool aFull);
  bool IsEmpty() const;
  void BeginUpdate() { ++fUpdateCount; }
  void EndUpdate();
  // Recounts the references unless an update bracket is open.
  void Changed();

  // ---- copies and project forms (feature_set_project.cpp)
  // Makes this set a copy of aSource's lists, parameters and anchors.
  virtual void AssignLL14(const TOpenTypeFeatureSet& aSource);
  // As AssignLL14, but the anchor classes and anchors of the source are
  // merged into this set's instead of replacing them.
  void Merge(const TOpenTypeFeatureSet& aSource);
  // Makes the condition ranges of the variation records disjoint; records
  // covering an overlap take the lookups of both, and records with equal
  // conditions become one.
  void SplitOverlappingVariations();
  // Version 12: eight section offsets (from the position after the
  // version), then the sections that are not empty; the feature parameters
  // always. Version 13, written only for a set with further cursive
  // classes (ProjectFormVersion): the same, the anchor class section ending
  // in their count and each cursive subtable's form in its class id.
  void SaveToProjectStreamEx(TStream& aStream);
  // 13 when the anchor class list has further cursive classes, else 12.
  int32_t ProjectFormVersion() const;
  // Reads versions 2 to 13; others raise EFeatureSetException
  // "Unsupported OpenType feature format %.8x" and leave the set as it is.
  void LoadFromProjectStreamEx(TStream& aStream);
  // The generation-14 layout without version or offsets (the sections of
  // ProjectFormVersion's form).
  void SaveToProjectStream(TStream& aStream);
  // Versions 2 to 10: glyph classes, lookups, features, scripts and from
  // version 9 the older feature parameters, each list emptying itself.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion);
  // Version 11: cleared, then every section one after the other.
  void LoadFromProjectStreamLL14(TStream& aStream, int32_t aVersion);
  // Versions 12 and 13: cleared, then the sections at their offsets.
  void LoadFromProjectStreamRecent(TStream& aStream, int32_t aVersion);
  void SaveToProjectStreamRecent(TStream& aStream);
  // Section by section, the same stored form.
  bool EqualContent(TOpenTypeFeatureSet& aSource);
  // Undo data of a glyph deletion: the glyph classes, every lookup, the
  // anchors.
  void SaveToUndoStream(TStream& aStream);
  void LoadFromUndoStream(TStream& aStream);
  // Undo data of a master change: every lookup's, then the anchors'.
  void SaveToUndoStreamMasters(TStream& aStream);
  void LoadFromUndoStreamMasters(TStream& aStream);
  // A copy of the lookup right after it (first when it is not listed),
  // named uniquely after it ("Kern_1").
  TAbstractFeatureSetLookup* CloneLookup(TAbstractFeatureSetLookup& aLookup);

  // ---- ids and references
  void RebuildIds();
  void ClearReferences();
  void UpdateReferenceCounters();
  void UpdateReferenceAnchorCounters();
  // Clears gfOTLFGPOS and gfOTLFGSUB on every glyph, runs the font's
  // InitOTTypeCalc(aRecalcOTType), then lets the lookups in use mark the
  // glyphs they act on until a pass marks none.
  void MarkGlyphFlags(bool aRecalcOTType);

  // ---- adding
  // Appended, then the scripts are sorted by tag.
  TOpenTypeFeatureScript* AddScript(TOpenTypeScriptTag aTag);
  // Scripts of these tags (which the set does not hold), added in one pass
  // and sorted once; returns them in aTags' order.
  std::vector<TOpenTypeFeatureScript*> AddScripts(const std::vector<TOpenTypeScriptTag>& aTags);
  TOpenTypeFeatureLanguage* AddLanguage(TOpenTypeFeatureScript& aScript, TOpenTypeLanguageTag aTag);
  TOpenTypeFeature* AddFeature(TOpenTypeFeatureTagRec aTag, bool aAtFront = false);
  TOpenTypeFeature* AddVarFeature(TOpenTypeFeatureTagRec aTag);
  // Into every language system that has no feature with the tag yet.
  void AddFeatureToAll(TOpenTypeFeature* aFeature);
  TAbstractFeatureSetLookup* AddLookup(const TFeatureSetLookupClass& aLookupClass);
  TAbstractFeatureSetLookup* AddLookup(int32_t aLookupKind);
  TAbstractFeatureSetLookup* AddTempRevLookup(const TFeatureSetLookupClass& aLookupClass);
  // The reverse chaining lookups made while reading go to the end of the
  // lookup list.
  void MoveRevToActualLookups();
  // Attaches the lookup to the feature of one script (created as needed);
  // a 'latn' feature is shared with an existing 'DFLT' script. aReplace
  // first empties the feature's lookups.
  void AddLookupToFeature(TOpenTypeScriptTag aScriptTag, TOpenTypeFeatureTagRec aFeatureTag,
                          TAbstractFeatureSetLookup* aLookup, bool aReplace);
  // Attaches the lookup in every script that passes the direction filter
  // (false: left-to-right scripts only; true: all).
  void AddLookupToFeature(TOpenTypeFeatureTagRec aFeatureTag, TAbstractFeatureSetLookup* aLookup,
                          bool aDirectionFilter);
  TOpenTypeFeature* FindFeature(TOpenTypeScriptTag aScriptTag, TOpenTypeLanguageTag aLanguageTag,
                                TOpenTypeFeatureTagRec aFeatureTag);
  bool FeatureInRTL(const TOpenTypeFeature* aFeature) const;

  // ---- deleting and replacing
  void DeleteFeature(TOpenTypeFeature* aFeature);
  void RemoveFeature(TOpenTypeFeature* aFeature);
  void ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
  void DeleteLookup(TAbstractFeatureSetLookup* aLookup);
  void DeleteLookup(const std::string& aName);
  void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew, bool aRecursive, bool aSwap);
  void DeleteScript(TOpenTypeFeatureScript* aScript);
  void DeleteLanguage(TOpenTypeFeatureLanguage* aLanguage);
  void DeleteVariation(TOpenTypeFeatureVariation* aVariation);
  void RemoveAnchorClass(TAnchorClass* aAnchorClass);
  void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew);
  void RemoveEmptyLookups();
  // Renumbers; the glyph classes and lookups compute their deletion flags.
  void PrepareForGlyphDeletion();
  // Lookups, glyph classes and anchors drop the glyphs marked for deletion.
  void DeleteMarkedGlyphs();

  // ---- lookup kinds
  // "Unsupported Lookup type "%d"" for a kind without a lookup class.
  const TFeatureSetLookupClass& LookupClassOfKind(int32_t aLookupKind) const;
  const TFeatureSetLookupClass& GetGPOSLookupType(uint16_t aLookupType) const;
  const TFeatureSetLookupClass& GetGSUBLookupType(uint16_t aLookupType) const;

  // ---- passes over all lookups
  int32_t GetMaxContext() const { return fLookups->MaxContext(); }
  void CheckRanges() { fLookups->CheckRanges(); }
  void AutoClass() { fLookups->AutoClass(); }
  void SortLookupItems() { fLookups->SortItems(); }
  void Optimize();
  // Every feature orders its lookups by their place in the lookup list.
  void ForceFeatureLookupOrder();
  void ResolveReferences(const TLookupList* aLookups) { fLookups->ResolveReferences(aLookups); }

  // ---- names
  void ForceValidNames();
  void CreatePrettyNamesEx(bool aForce, bool aSort);
  // Which features produce the record's glyph: the substitution sources the
  // lookups add get the preferred tag of the features using each lookup.
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData);

  // ---- masters
  // The lookups' subtables, then the anchors, take a default layer for the
  // master (a missing anchor layer would be interpolated: FontException).
  void ForceDefault(TFontMaster* aMaster);
  // The lookups, then the anchors, get a layer for every master of the
  // font.
  void ForceIntersections();
  // The anchors, then the lookups, drop their layers of the master.
  void DeleteMaster(const TFontMaster* aMaster);
  // The anchors and lookups keep only the default master's layers; every
  // variation record is deleted.
  void DeleteVarLayers();
  // ---- master import and reinterpolation (feature_set_import.cpp)
  // The anchors, then every lookup of aSource in order that has a namesake
  // of the same kind here, give aDstMaster their values at aSrcMaster.
  void ImportMaster(TFontMaster* aDstMaster, TOpenTypeFeatureSet& aSource, TFontMaster* aSrcMaster);
  // The anchors, then every lookup, recompute their layers of the master
  // from the other masters.
  void Reinterpolate(TFontMaster* aMaster);

  // ---- shaping (feature_set_shaping.cpp)
  // The first script with the segment's tag that has a default language
  // system, else 'DFLT' (with its default language system when it has
  // one); other language systems play no part in shaping. aFeatureTags is
  // adjusted in place by the segment's feature switches, so they carry on
  // to the following segments of the same list.
  void ApplyToRun(TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags, int32_t aAlternateIndex,
                  bool aLayoutMode);
  // The whole shaping of one segment with the given script and language
  // system (either may be nullptr: then only the segment-level steps run).
  void ApplyToRunSL(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLanguage,
                    TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags, int32_t aAlternateIndex,
                    bool aLayoutMode);

  // ---- optimizer passes (feature_set_optimizer.cpp)
  // Unreferenced features, lookups and glyph classes go, and whatever is
  // then empty.
  void CleanUp();
  // After a font's tables were read: temporary tags, empty and duplicate
  // parts go, anchor classes are merged and named.
  void PrepareAfterLoad();
  void PrepareAfterCompile();
  // Before the set is split into its GSUB and GPOS halves.
  void PrepareBeforeSplit();
  // Features and scripts sorted by tag, then the pass before saving.
  void OptimizeAfterGenerate();
  // Every class without glyphs is dropped from the lookups and the attach
  // and filter class lists, and freed.
  void DeleteEmptyGlyphClasses();
  // Dropped from the lookups and the anchors, then freed.
  void DeleteAnchorClass(TAnchorClass* aAnchorClass);
  // Features and scripts sorted by tag, unused and duplicate features
  // dropped, the variation records, glyph classes and lookups made ready
  // for writing, too large subtables split, ids rebuilt. The layout table
  // writer runs it first.
  void PrepareForSave();

  // ---- font tables
  // The set's GSUB or GPOS table, appended at the stream's position.
  void SaveToFontStream(TStream& aStream);
  // The font's GDEF table from this set, appended at the stream's position.
  void SaveToFontGDEFStream(TStream& aStream);
  // Tables are read by the layout table reader: this loads nothing.
  void LoadFromFontStream(TStream& aStream) { DoLoadFromFontStream(aStream); }

 protected:
  virtual void DoLoadFromFontStream(TStream& aStream);

 private:
  void AddLookupToFeatureOfScript(TOpenTypeFeatureScript& aScript, TOpenTypeFeatureTagRec aFeatureTag,
                                  TAbstractFeatureSetLookup* aLookup, bool aReplace, TOpenTypeFeature*& aFeature);
  void AttachLookup(TOpenTypeFeature& aFeature, TAbstractFeatureSetLookup* aLookup, bool aReplace);
  TOpenTypeFeature* AddNamedFeature(TOpenTypeFeatureTagRec aTag);
  void ReferenceAnchors();
  // Every language system and variation lets its features count their
  // lookups, and those the lookups they call.
  void ReferenceAllLookups();
  // The body of AssignLL14 and Merge.
  void CopyFrom(const TOpenTypeFeatureSet& aSource, bool aMergeAnchors);

  TFontContainer* fFontContainer = nullptr;
  // Before everything counted in it, so that it goes last.
  TEditGeneration fLayoutGeneration;
  std::unique_ptr<TOpenTypeFeatureScriptList> fScripts;
  std::unique_ptr<TOpenTypeFeatureList> fFeatures;
  std::unique_ptr<TFeatureSetLookupList> fLookups;
  std::unique_ptr<TOpenTypeFeatureList> fVarFeatures;
  std::unique_ptr<TOpenTypeFeatureVariationList> fVariations;
  std::unique_ptr<TFeatureSetLookupList> fTempRevLookups;
  std::unique_ptr<TGlyphAnchors> fAnchors;
  // Created after the anchors in this order. The anchor store goes before
  // the anchor classes its sets point at.
  std::unique_ptr<TAnchorClassList> fAnchorClasses;
  std::unique_ptr<TGlyphClassList> fGlyphClasses;
  std::unique_ptr<TGlyphClassReferenceList> fAttachClasses;
  std::unique_ptr<TGlyphClassReferenceList> fFilterClasses;
  std::unique_ptr<TFeatureParams> fFeatureParams;
  int32_t fUpdateCount = 0;
  bool fIsReadOnly = false;
};

}  // namespace quillane
