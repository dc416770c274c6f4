// Single adjustment (GPOS lookup type 1): a rule gives a glyph class one
// positioning value per font master. In memory a rule may name a class of
// many glyphs; in the font every rule is one glyph. The subtable is written
// as SinglePos format 1 when all its rules carry the same value, else as
// format 2, after its classes are broken into glyphs, its rules sorted by
// glyph and duplicates dropped (the first rule of a glyph, the one shaping
// applies, stays).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/lookups/gpos/gpos_lookup.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TGlyphClass;
class TOpenTypeCoverageTable;
class TScriptSegment;

// The value the layers give at the segment's design-space layer (the
// default master for a segment without one); zero for no layers.
void GPOSValueAtSegment(TGPOSValueLayers& aLayers, const TScriptSegment& aSegment, TOTGPOSValue& aValue);

class TGPOSSingle : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSSingle, TObjectExClass)
 public:
  // The rule with an empty value list.
  TGPOSSingle(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aGlyphClass);

  TGlyphClass* GlyphClass() const { return fGlyphClass; }
  void SetGlyphClass(TGlyphClass* aValue) { fGlyphClass = aValue; }
  // Scratch number used while sorting; -1 marks a duplicate.
  int32_t ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }
  TGPOSValueLayers& Layers() { return fLayers; }
  const TGPOSValueLayers& Layers() const { return fLayers; }
  // The value of the first layer; nil without layers.
  const TOTGPOSValue* ValueNoMoreUse() const;
  uint16_t GetValueFormats() const;
  // The same glyphs in the same order and the same first-layer value.
  bool Matches(const TGPOSSingle& aOther) const;
  void AddMatchHash(TMatchHash& aHash) const;
  // Name, comment, the class of the same id in this set, the values.
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;

  // ---- stored forms
  // The Int32 id of the class (-1 class0), then the layers; forms up to
  // version 10 hold one value of the default master. No name or comment.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 private:
  TGlyphClass* fGlyphClass = nullptr;
  int32_t fItemIndex = 0;
  TGPOSValueLayers fLayers;
};

class TGPOSSingleList : public TOwningObjectList<TGPOSSingle> {
 public:
  explicit TGPOSSingleList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  // One rule, or every rule's first-layer value equal to the first rule's.
  bool AllValuesEqual() const;
  uint16_t GetValueFormats() const;
  // Every glyph of every rule's class, in order, unsorted.
  void BuildCoverage(TOpenTypeCoverageTable& aCoverage) const;
  bool FindSingle(const TGlyphClass& aClass, TGPOSSingle*& aRule) const;
  // Every rule's item index becomes its position.
  void RebuildIds();
  // By primary glyph; duplicates of a glyph marked, see
  // SortRulesMarkingDuplicates.
  void SortByGlyphIndex();
  void DeleteMarkedDuplicates();
  void ReferenceClasses(bool aIncludeSingle) const;
  void RemoveClasses(const TGlyphClassSet& aClasses);
  void DeleteMarkedGlyphs();
  void RemoveInvalidItems();

  // ---- stored forms
  // Int32 count, then the rules; reading replaces the rules.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // The rules of classes marked for deletion with their positions; reading
  // puts them back at those positions.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream);
  // The rules with layers of masters marked for deletion, each flagged when
  // it loses all of them (and so disappears with the master).
  void SaveToUndoStreamMasters(TStream& aStream) const;
  void LoadFromUndoStreamMasters(TStream& aStream);

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

class TGPOSSingleLookupSub;
using TGPOSSingleLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSSingleLookupSub>;

class TGPOSSingleLookupSub : public TAbstractGPOSLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSSingleLookupSub, TGPOSSingleLookupSubMeta)
 public:
  explicit TGPOSSingleLookupSub(TAbstractFeatureSetLookup* aParent);

  TGPOSSingleList& Items() { return fItems; }
  const TGPOSSingleList& Items() const { return fItems; }
  // A new rule of the class with an empty value list, appended.
  TGPOSSingle& AddRule(TGlyphClass* aClass);

  uint16_t GetValueFormats() const { return fItems.GetValueFormats(); }
  bool ItemExists(const TGlyphClass& aClass) const;
  TGPOSSingle* FindByClassName(const std::string& aName) const;
  // The rules from aIndex on, in order, to the end of the other subtable.
  void MoveItemsTo(TGPOSSingleLookupSub& aOther, int32_t aIndex);
  void RenumberAndSort();

  bool Empty() const override { return fItems.Count() == 0; }
  void Clear() override { fItems.Clear(); }
  int32_t ItemCount() const override { return fItems.Count(); }
  int32_t FullItemCount() const override;
  int32_t MaxContext() const override { return 1; }
  void ForceDefault(TFontMaster* aMaster) override;
  void ForceIntersections() override;
  void DeleteVarLayers() override;
  void DeleteMaster(const TFontMaster* aMaster) override;
  void Reinterpolate(TFontMaster* aMaster) override;
  void ClearValues() override;
  void BreakClass(TGlyphClass* aClass) override;
  void RemoveClasses(const TGlyphClassSet& aClasses) override { fItems.RemoveClasses(aClasses); }
  // The first rule whose class holds the glyph stores its value there.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  // A node per rule whose class holds aGlyph, another per rule of class
  // aGlyphClass.
  void BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;
  bool Matches(const TAbstractFeatureSetLookupSub& aSubTable) const override;
  void AddMatchHash(TMatchHash& aHash) const override;
  void DeleteMarkedGlyphs() override { fItems.DeleteMarkedGlyphs(); }
  bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) override;
  void RemoveInvalidItems() override { fItems.RemoveInvalidItems(); }
  void ReferenceClasses(bool aIncludeSingle) override { fItems.ReferenceClasses(aIncludeSingle); }
  void DeleteMarkedDuplicates() override { fItems.DeleteMarkedDuplicates(); }
  void SplitLargeSubTable() override;
  void PrepareForFontSave() override;
  void SortItems() override { RenumberAndSort(); }
  // Glyph rules of one value, four or more, become one class rule.
  void AutoClass() override;
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;

  // SinglePos format 1 or 2 at the stream's position (its posFormat); any
  // other format reads nothing.
  void LoadFromFontStream(TStream& aStream) override;
  // Format 1 when all values are equal (also for no rules), else format 2.
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

  // ---- stored forms: the subtable's own part, then the rule list's forms
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void SaveToUndoStream(TStream& aStream) override { fItems.SaveToUndoStream(aStream); }
  void LoadFromUndoStream(TStream& aStream) override;
  void SaveToUndoStreamMasters(TStream& aStream) override { fItems.SaveToUndoStreamMasters(aStream); }
  void LoadFromUndoStreamMasters(TStream& aStream) override { fItems.LoadFromUndoStreamMasters(aStream); }

 private:
  void ReadFormat1(TStream& aStream, int64_t aStart);
  void ReadFormat2(TStream& aStream, int64_t aStart);
  void WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer);
  void WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer);
  // Writes posFormat, the coverage offset and valueFormat.
  void WriteHeader(TStream& aStream, TTableOptimizer& aOptimizer, uint16_t aFormat, uint16_t aValueFormat);

  TGPOSSingleList fItems;
};

class TGPOSSingleLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return 1; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &TGPOSSingleLookupSub::Class(); }
};

class TGPOSSingleLookup;
using TGPOSSingleLookupMeta = TFeatureSetLookupClassOf<TGPOSSingleLookup, TGPOSSingleLookupClass>;

class TGPOSSingleLookup : public TAbstractGPOSLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSSingleLookup, TGPOSSingleLookupMeta)
 public:
  using TAbstractGPOSLookup::TAbstractGPOSLookup;

  // ---- masters
  // The source lookup's values at aSrcMaster become this lookup's values of
  // aDstMaster, rule by rule matched by class name; a rule missing here is
  // added to the subtable of the same position (or the last one) when its
  // class resolves in this font.
  void ImportMaster(TFontMaster* aDstMaster, TAbstractFeatureSetLookup* aSrcLookup, TFontMaster* aSrcMaster) override;
};

}  // namespace quillane
