// TGlyphAnchors: every anchor of a font, grouped by glyph, owned by the
// font's layout model beside its anchor class list.
//
// Per glyph the store keeps one TAnchorContainer; a container keeps the
// glyph's anchor sets; a set is one anchor class on one side (base or mark;
// for the entry/exit class exit or entry) and owns the set's positions per
// master (TVarAnchorLayers). A base anchor of a ligature has one anchor per
// component; every other anchor sits at index 0.
//
// Lookups never create. Where a lookup or a forcing operation takes a layer
// or master, nil stands for the font's default master; the layer read is
// the set's stored layer for it, never a computed one. Compaction removes
// trailing NULL anchors, then empty layers, empty sets and empty
// containers; a NULL anchor before a valid one stays as a placeholder.
// Containers point at glyphs: the layout model drops a glyph's container
// before the glyph is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/glyph/anchor_layers.h"
#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TAnchorClass;
class TAnchorClassList;
class TBaseGlyphLayer;
class TBaseLayer;
class TFontMaster;
class TFontMasterReferenceList;
class TGlyphContainer;
class TGlyphLayerMaster;
class TOpenTypeFeatureSet;
class TVarAnchorSetList;
class TAnchorContainer;
class TAnchorSelection;

enum TAnchorType : uint8_t { atEntry, atExit, atBase, atMark };

class TVarAnchorSet : public TObjectEx {
  QUILLANE_CLASS(TVarAnchorSet, TObjectExClass)
 public:
  TVarAnchorSet(TVarAnchorSetList* aParent, TAnchorClass* aAnchorClass, bool aMark);
  TVarAnchorSet(const TVarAnchorSet&) = delete;
  TVarAnchorSet& operator=(const TVarAnchorSet&) = delete;

  TVarAnchorSetList* Parent() const { return fParent; }
  bool Mark() const { return fMark; }
  TVarAnchorLayers& AnchorsLayers() const { return *fAnchorsLayers; }
  TAnchorClass* AnchorClass() const { return fAnchorClass; }
  // Counts as an edit of the list that holds the set.
  void SetAnchorClass(TAnchorClass* aValue);
  // Where the list holding the set counts its edits (nullptr: in none).
  void AdoptEditGeneration(TEditGeneration* aGeneration) { fGeneration = aGeneration; }
  TAnchorType AnchorType() const;
  // "Entry", "Exit", "Base" or "Mark".
  std::string AnchorClassTypeName() const;
  // The entry at the index of the stored layer; nil without a stored layer;
  // EArgumentOutOfRangeException for an index outside the list.
  TOTGPOSAnchor* FindAnchor(int32_t aIndex, const TBaseLayer* aLayer) const;

 private:
  TVarAnchorSetList* fParent = nullptr;
  bool fMark = false;
  std::unique_ptr<TVarAnchorLayers> fAnchorsLayers;
  TAnchorClass* fAnchorClass = nullptr;
  TEditGeneration* fGeneration = nullptr;
};

class TVarAnchorSetList : public TOwningObjectList<TVarAnchorSet> {
 public:
  explicit TVarAnchorSetList(TAnchorContainer* aParent);
  ~TVarAnchorSetList() override;

  TAnchorContainer* Parent() const { return fParent; }
  // The first set of the class on that side, in list order; nil when none.
  TVarAnchorSet* FindAnchorSet(const TAnchorClass* aClass, bool aMark) const;
  TVarAnchorSet& ForceAnchorSet(TAnchorClass* aClass, bool aMark);
  // From the last set to the first: compacts its layers and deletes the
  // set when no layer is left.
  void Compact();
  // Deletes every set of the class; no compaction.
  void DeleteClassReferences(const TAnchorClass* aClass);
  // Deletes in every set the layers of that master, then compacts.
  void DeleteLayer(const TBaseLayer* aLayer);
  void DeleteMaster(const TBaseLayer* aMaster);
  void DeleteVarLayers();
  void ForceDefault(TFontMaster* aMaster);
  void ForceIntersections();
  void Reinterpolate(TFontMaster* aMaster);
  void ClearInternalFlags();
  void ClearReferences();
  bool HasMarkAnchors() const;
  // Ascending class id (the entry/exit class first).
  void SortByAnchorClass();
  // Replaces the sets by copies of the source's; classes are matched by
  // name in this font's class list (created when missing), the cursive
  // class becomes this font's entry/exit class.
  void Assign(const TVarAnchorSetList& aSource);
  // As Assign, but keeps the sets the source lacks.
  void Merge(const TVarAnchorSetList& aSource);
  // The set count, then per set the class id, the side and the layers.
  void SaveToProjectStream(TStream& aStream) const;
  void LoadFromStreamLL14(TStream& aStream);
  // ---- master import (TGlyphAnchors::ImportMaster)
  // Every source set, its class resolved here, gives this list's set of
  // that class and side its anchors of aMaster: the source's at aSrcMaster.
  void ImportMaster(TFontMaster* aMaster, const TVarAnchorSetList& aSource, TFontMaster* aSrcMaster);

 private:
  struct TSetIndex;

  TAnchorClass* ResolveClass(const TAnchorClass* aSourceClass) const;
  // The index, up to date, or nil when the list's edits count elsewhere.
  TSetIndex* CurrentIndex() const;

  TAnchorContainer* fParent = nullptr;
  // Moved by every edit of the list, whichever of its members made it, and
  // by a change of a held set's class: the index is up to date while it
  // stays.
  TEditGeneration fEdits;
  // Per side the first set of each class, built at a lookup in a list too
  // long for a scan and up to date while fEdits stays. The model is read by
  // one thread at a time, so a lookup that makes it needs no lock.
  mutable std::unique_ptr<TSetIndex> fIndex;
};

class TAnchorContainer : public TObjectEx {
  QUILLANE_CLASS(TAnchorContainer, TObjectExClass)
 public:
  TAnchorContainer(TOpenTypeFeatureSet* aFeatureSet, TGlyphContainer* aGlyph)
      : fFeatureSet(aFeatureSet), fGlyph(aGlyph), fVarAnchorSetList(std::make_unique<TVarAnchorSetList>(this)) {}
  TAnchorContainer(const TAnchorContainer&) = delete;
  TAnchorContainer& operator=(const TAnchorContainer&) = delete;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  TGlyphContainer* Glyph() const { return fGlyph; }
  TVarAnchorSetList& VarAnchorSetList() const { return *fVarAnchorSetList; }

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  TGlyphContainer* fGlyph = nullptr;
  std::unique_ptr<TVarAnchorSetList> fVarAnchorSetList;
};

class TGlyphAnchors : public TObjectEx, public TOwningObjectList<TAnchorContainer> {
  QUILLANE_CLASS(TGlyphAnchors, TObjectExClass)
 public:
  explicit TGlyphAnchors(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
  TGlyphAnchors(const TGlyphAnchors&) = delete;
  TGlyphAnchors& operator=(const TGlyphAnchors&) = delete;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

  // Lookups.
  int32_t IndexOfGlyph(const TGlyphContainer* aGlyph) const;
  TAnchorContainer* ByGlyph(const TGlyphContainer* aGlyph) const;
  bool FindByGlyph(const TGlyphContainer* aGlyph, TVarAnchorSetList*& aList) const;
  // -1: the entry/exit class; -2 and below: the further cursive classes;
  // else the class at that position of the font's class list
  // (EArgumentOutOfRangeException for an id the font lacks).
  TAnchorClass* ClassById(int32_t aId) const;
  TVarAnchorSet* FindAnchorSet(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark) const;
  TVarAnchorSet* FindAnchorSet(const TBaseGlyphLayer& aLayer, int32_t aClassId, bool aMark) const;
  TVarAnchorSet* FindAnchorSetBase(const TGlyphContainer* aGlyph, const TAnchorClass* aClass) const;
  TVarAnchorSet* FindAnchorSetMark(const TGlyphContainer* aGlyph, const TAnchorClass* aClass) const;
  TVarAnchorSet* FindAnchorSetEntry(const TGlyphContainer* aGlyph) const;
  TVarAnchorSet* FindAnchorSetExit(const TGlyphContainer* aGlyph) const;
  TOTGPOSAnchorList* FindAnchorList(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                    const TBaseLayer* aLayer) const;
  TOTGPOSAnchorList* FindBaseAnchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                     const TBaseLayer* aLayer) const;
  // The entry at the index (possibly a NULL anchor); nil when container,
  // set or stored layer is missing or the index lies outside the list.
  TOTGPOSAnchor* FindAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                            int32_t aComponentIndex, const TBaseLayer* aLayer) const;
  TOTGPOSAnchor* FindAnchor(const TGlyphContainer* aGlyph, int32_t aClassId, bool aMark, int32_t aComponentIndex,
                            const TBaseLayer* aLayer) const;
  TOTGPOSAnchor* FindEntry(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const;
  TOTGPOSAnchor* FindExit(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const;
  // Adds the master of every layer of every set of the glyph unless the
  // list holds it.
  void CollectMasters(const TGlyphContainer* aGlyph, TFontMasterReferenceList& aMasters) const;
  // The glyph has a set of type atMark.
  bool GlyphHasMarkAnchors(const TGlyphContainer* aGlyph) const;
  // The anchors of the set at the layer, stored or computed; an empty
  // computed layer when the glyph has no such set. Never nil; the caller
  // frees it.
  std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEx(const TGlyphContainer* aGlyph,
                                                            const TAnchorClass* aClass, bool aMark,
                                                            TBaseLayer& aLayer) const;
  std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEntry(const TGlyphContainer* aGlyph,
                                                               TBaseLayer& aLayer) const;
  std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededExit(const TGlyphContainer* aGlyph,
                                                              TBaseLayer& aLayer) const;

  // The universal form of one glyph's anchors at one layer (anchor_universal.cpp):
  // Int32 set count (0 without anchors), then per set a Boolean (cursive
  // class), the class name unless cursive, a Boolean side (mark) and the
  // set's anchors at the layer: Int32 count, per anchor a Boolean "exists"
  // and, when it does, Int32 X and Y. A nullptr layer is the default
  // master. Only stored layers are written: a set whose layer would be
  // computed raises FontException. Sets of the further cursive classes,
  // which belong to this font's cursive subtables, are neither written nor
  // changed by reading.
  void SaveToUniversalStreamInstance(TStream& aStream, const TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const;
  // The glyph's sets lose their layers of aMaster first; then every stored
  // set gets a layer of aMaster with the anchors scaled by aScale (rounded,
  // halves to even). A damaged stream raises EReadError.
  void LoadFromUniversalStreamInstance(TStream& aStream, TGlyphContainer* aGlyph, double aScale, TFontMaster* aMaster);

  // Selection of anchors in the editor.
  // The valid anchors of the layer's glyph whose point lies inside the
  // rectangle (edges included, either corner order), read at the layer's
  // base layer (stored or computed). Without a selection: true at the first
  // one found. With one: the selection is emptied first and every anchor
  // inside is added (class id, side, index).
  bool AnchorsInRectangle(const TBaseGlyphLayer& aLayer, TDoubleRect aRect, TAnchorSelection* aSelection) const;
  // Removes, last to first, every item of the glyph's anchor selection whose
  // anchor at the layer (nil: the default master) is missing or NULL, a
  // class that no longer exists included.
  void ValidateSelection(TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const;

  // Creation: each creates what is missing and returns it.
  TVarAnchorSetList& ForceByGlyph(TGlyphContainer* aGlyph);
  TVarAnchorSet& ForceAnchorSet(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark);
  TVarAnchorSet& ForceAnchorSetEntry(TGlyphContainer* aGlyph);
  TVarAnchorSet& ForceAnchorSetExit(TGlyphContainer* aGlyph);
  TOTGPOSAnchorList& ForceAnchors(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark, TFontMaster* aMaster);
  // NULL placeholders fill up to the index; the entry at the index is made
  // non-NULL, a new one at (0, 0), an existing one keeping its coordinates.
  TOTGPOSAnchor& ForceAnchor(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark, int32_t aComponentIndex,
                             TFontMaster* aMaster);
  TOTGPOSAnchor& ForceAnchor(const TGlyphLayerMaster& aLayer, TAnchorClass* aClass, bool aMark,
                             int32_t aComponentIndex);
  TOTGPOSAnchor& ForceEntry(TGlyphContainer* aGlyph, TFontMaster* aMaster);
  TOTGPOSAnchor& ForceExit(TGlyphContainer* aGlyph, TFontMaster* aMaster);

  // Attachment of composite glyphs (anchor_attachment.cpp). The composite
  // (target) takes copies of its members' (source's) anchors at one
  // master: each source anchor is read from the source set's instance at
  // the master and flagged afUsedBy; each copy is forced in the target,
  // unlocked, given the source's presence and coordinates, moved by the
  // offset (rounded) and flagged afInherited.
  // Every valid base anchor i of the source goes to the target's base
  // anchor of its class at aComponentIndex + i.
  void AssignKnownBaseMarks(TGlyphContainer* aSource, TGlyphContainer* aTarget, int32_t aComponentIndex,
                            int32_t aOffsetX, int32_t aOffsetY, TFontMaster* aMaster);
  // The source's entry (exit) anchor, when valid, becomes the target's.
  void AssignKnownCursiveEntry(TGlyphContainer* aSource, TGlyphContainer* aTarget, int32_t aOffsetX,
                               int32_t aOffsetY, TFontMaster* aMaster);
  void AssignKnownCursiveExit(TGlyphContainer* aSource, TGlyphContainer* aTarget, int32_t aOffsetX,
                              int32_t aOffsetY, TFontMaster* aMaster);
  // For a mark (source) attached through aClass to the target's base
  // anchor aComponentIndex: on every master layer of the target where the
  // mark's mark anchor and that base anchor are valid, the mark's own base
  // anchors (index 0) go to the target's base anchors of their classes at
  // aComponentIndex, moved by base minus mark.
  void AssignKnownMarkMarksCool(TGlyphContainer* aSource, TGlyphContainer* aTarget, TAnchorClass* aClass,
                                int32_t aComponentIndex);
  // The most important class in which the mark has a mark set and the base
  // a base set (whether or not they hold valid anchors); nil when none.
  // Both glyphs' anchors are compacted first.
  TAnchorClass* GetBestMarkAnchorClass(TGlyphContainer* aBase, TGlyphContainer* aMark);
  // The first class in which the glyph has both a base and a mark set; else
  // the class of its last base set, without a mark class.
  TMarkAnchorClasses GetMarkAnchorClassesFallback(const TGlyphContainer* aGlyph) const;

  // Changes.
  // The anchor becomes NULL, the glyph is compacted and its anchors are
  // marked changed; nothing when container, set or stored layer is missing.
  void DeleteAnchor(TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark, int32_t aComponentIndex,
                    const TBaseLayer* aLayer);
  void CompactGlyph(const TGlyphContainer* aGlyph);
  void CompactAll();
  void DeleteByGlyph(const TGlyphContainer* aGlyph);
  // Drops the containers of glyphs pending deletion.
  void DeleteMarkedGlyphs();
  void DeleteClassReferences(const TAnchorClass* aClass);
  void DeleteMaster(const TBaseLayer* aMaster);
  // Every set keeps only the default master's layer; no compaction.
  void DeleteVarLayers();
  void RemoveInheritedAnchors(const TGlyphContainer* aGlyph);
  // Every set without a layer for the master gets one computed from its
  // other layers.
  void ForceDefault(TFontMaster* aMaster);
  // Every set gets a layer for every master of the font, the missing ones
  // computed from the set's layers of the start.
  void ForceIntersections();
  // Every set's layer for the master is recomputed from its other layers
  // (added when missing).
  void Reinterpolate(TFontMaster* aMaster);
  void ClearInternalFlags();
  void ClearReferences();
  void ReferenceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                       int32_t aComponentIndex);
  // Locks or unlocks every anchor of the glyph. A glyph without anchors is
  // left alone.
  void LockAnchors(const TGlyphContainer* aGlyph, bool aLock);
  // Applies the matrix to the glyph's anchors stored for that layer (locked
  // anchors stay). A glyph or set without a stored layer is left alone.
  void TransMatrix(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer, const TCM& aMatrix);
  // Switches every set of aFrom to aTo; of several sets of aTo on one side
  // of a glyph the one latest in the list stays, the others are deleted.
  void ReplaceAnchorClass(const TAnchorClass* aFrom, TAnchorClass* aTo);
  // ReplaceAnchorClass of each key of aMerged by its value, one after the
  // other, in one pass: of the sets of the classes merged into one class on
  // one side of a glyph the one latest in the list stays.
  void ReplaceAnchorClasses(const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged);
  // Replaces the containers by copies of the source's, glyphs matched by
  // index (EArgumentOutOfRangeException for an index this font lacks).
  void Assign(const TGlyphAnchors& aSource);
  // As Assign, but merges into the glyphs that have anchors already.
  void Merge(const TGlyphAnchors& aSource);
  // Project form: per container the glyph index and the sets (class id,
  // side, layers). Reading empties the store first.
  void SaveToProjectStream(TStream& aStream) const;
  void LoadFromStreamLL14(TStream& aStream);
  // Undo form of a glyph deletion: the containers of glyphs pending
  // deletion; reading adds them back without emptying the store.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream);
  // Undo form of a master deletion: every set with a layer of a master
  // marked for deletion, or without layers; reading replaces the sets'
  // layers.
  void SaveToUndoStreamMasters(TStream& aStream) const;
  void LoadFromUndoStreamMasters(TStream& aStream);
  // ---- master import
  // Every set here gets a layer for aMaster; then the anchors of aSource's
  // glyphs at aSrcMaster become the aMaster anchors of this font's glyphs of
  // the same names (sets made as needed; glyphs this font lacks skipped).
  void ImportMaster(TFontMaster* aMaster, const TGlyphAnchors& aSource, TFontMaster* aSrcMaster);
  // Containers by ascending glyph index, every set list by class id.
  void SortEx();
  // Drops every container.
  void Clear() {
    DropGlyphIndex();
    TOwningObjectList<TAnchorContainer>::Clear();
  }
  // The list's own changes, each keeping the glyph index of the lookups
  // true: an append adds to it, any other change drops it, to be built again
  // at the next lookup.
  TAnchorContainer& Add(std::unique_ptr<TAnchorContainer> aItem);
  TAnchorContainer& Insert(int32_t aIndex, std::unique_ptr<TAnchorContainer> aItem) {
    DropGlyphIndex();
    return TOwningObjectList<TAnchorContainer>::Insert(aIndex, std::move(aItem));
  }
  void Delete(int32_t aIndex) {
    DropGlyphIndex();
    TOwningObjectList<TAnchorContainer>::Delete(aIndex);
  }
  std::unique_ptr<TAnchorContainer> Extract(int32_t aIndex) {
    DropGlyphIndex();
    return TOwningObjectList<TAnchorContainer>::Extract(aIndex);
  }
  std::unique_ptr<TAnchorContainer> Replace(int32_t aIndex, std::unique_ptr<TAnchorContainer> aItem) {
    DropGlyphIndex();
    return TOwningObjectList<TAnchorContainer>::Replace(aIndex, std::move(aItem));
  }
  void DeleteAscending(const std::vector<int32_t>& aIndexes) {
    DropGlyphIndex();
    TOwningObjectList<TAnchorContainer>::DeleteAscending(aIndexes);
  }
  void Move(int32_t aFrom, int32_t aTo) {
    DropGlyphIndex();
    TOwningObjectList<TAnchorContainer>::Move(aFrom, aTo);
  }
  template <class Less>
  void Sort(Less aLess) {
    DropGlyphIndex();
    TOwningObjectList<TAnchorContainer>::Sort(aLess);
  }

 private:
  void DropGlyphIndex();
  TAnchorClassList& AnchorClasses() const;
  // aLayer, or the font's default master for nil.
  const TBaseLayer* LayerOrDefault(const TBaseLayer* aLayer) const;
  TFontMaster* MasterOrDefault(TFontMaster* aMaster) const;

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  // Per glyph the position of its first container, built at the first
  // lookup after a change (lookups may come from several threads at once,
  // hence the lock).
  mutable std::mutex fGlyphIndexLock;
  mutable bool fGlyphIndexValid = false;
  mutable std::unordered_map<const TGlyphContainer*, int32_t> fGlyphIndex;
};

}  // namespace quillane
