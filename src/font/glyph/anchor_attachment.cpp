// The anchors a composite glyph takes over from its members, and the class
// by which a mark member attaches to the base before it.
#include "font/container/glyph_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/variation/font_masters.h"

namespace quillane {

namespace {

// The copy is unlocked first: a locked anchor would not follow the offset.
void CopyInherited(TOTGPOSAnchor& aSource, TOTGPOSAnchor& aTarget, int32_t aOffsetX, int32_t aOffsetY) {
  // Move shifts the coordinates that Assign has just put in, so it has to follow it: an anchor at
  // (300,700) with offset (50,-20) ends at (350,680).
  aSource.UsedByOther();
  aTarget.Lock(false);
  aTarget.Assign(aSource);
  aTarget.Move(aOffsetX, aOffsetY);
  aTarget.AutoAttached();
}

// Callers look for the source's anchor sets first, so a source without any passes quietly even
// with a null master.
TFontMaster& NeedMaster(TFontMaster* aMaster) {
  if (aMaster == nullptr) RaiseFontException("Anchors are attached at a master");
  return *aMaster;
}

// The source's valid entry (or exit) anchor of each cursive class, moved by
// the offset, becomes the target's inherited one of that class: a glyph two
// cursive lookups give other anchors keeps both on the composite.
void AssignKnownCursive(TGlyphAnchors& aAnchors, TAnchorType aType, TGlyphContainer* aSource,
                        TGlyphContainer* aTarget, int32_t aOffsetX, int32_t aOffsetY, TFontMaster* aMaster) {
  TVarAnchorSetList* sets = nullptr;
  if (!aAnchors.FindByGlyph(aSource, sets)) return;
  TFontMaster& master = NeedMaster(aMaster);
  for (int32_t s = 0; s < sets->Count(); ++s) {
    TVarAnchorSet& set = sets->Items(s);
    if (set.AnchorType() != aType) continue;
    // The anchor found below belongs to this instance, which therefore has to live until the copy
    // is done.
    const std::unique_ptr<TVarAnchorLayerInstance> instance = set.AnchorsLayers().InstanceNeededEx(master);
    TOTGPOSAnchor* anchor = nullptr;
    if (!instance->Layer().Anchors().ValidAnchor(0, anchor)) continue;
    // The flag picks the side of the class: true for an entry anchor, false for an exit. The
    // target is forced only after the source proved valid, so no empty anchor is made.
    TOTGPOSAnchor& target = aAnchors.ForceAnchor(aTarget, set.AnchorClass(), aType == atEntry, 0, &master);
    CopyInherited(*anchor, target, aOffsetX, aOffsetY);
  }
}

}  // namespace

// Copies the base anchors of a member to the composite, numbering its components on from
// aComponentIndex.
void TGlyphAnchors::AssignKnownBaseMarks(TGlyphContainer* aSource, TGlyphContainer* aTarget, int32_t aComponentIndex,
                                         int32_t aOffsetX, int32_t aOffsetY, TFontMaster* aMaster) {
  TVarAnchorSetList* sets = nullptr;
  if (!FindByGlyph(aSource, sets)) return;
  TFontMaster& master = NeedMaster(aMaster);
  for (int32_t s = 0; s < sets->Count(); ++s) {
    TVarAnchorSet& set = sets->Items(s);
    if (set.AnchorType() != atBase) continue;
    const std::unique_ptr<TVarAnchorLayerInstance> instance = set.AnchorsLayers().InstanceNeededEx(master);
    TOTGPOSAnchorList& anchors = instance->Layer().Anchors();
    for (int32_t i = 0; i < anchors.Count(); ++i) {
      if (!anchors.ValidAnchor(i)) continue;
      // Gaps are kept: from index 2, source anchors 0 and 2 go to 2 and 4, and an invalid anchor 1
      // leaves 3 untouched.
      TOTGPOSAnchor& target = ForceAnchor(aTarget, set.AnchorClass(), false, aComponentIndex + i, &master);
      CopyInherited(anchors.Items(i), target, aOffsetX, aOffsetY);
    }
  }
}

void TGlyphAnchors::AssignKnownCursiveEntry(TGlyphContainer* aSource, TGlyphContainer* aTarget, int32_t aOffsetX,
                                            int32_t aOffsetY, TFontMaster* aMaster) {
  AssignKnownCursive(*this, atEntry, aSource, aTarget, aOffsetX, aOffsetY, aMaster);
}

void TGlyphAnchors::AssignKnownCursiveExit(TGlyphContainer* aSource, TGlyphContainer* aTarget, int32_t aOffsetX,
                                           int32_t aOffsetY, TFontMaster* aMaster) {
  AssignKnownCursive(*this, atExit, aSource, aTarget, aOffsetX, aOffsetY, aMaster);
}

// Once a mark sits on the composite, further marks may attach to the mark's own base anchors.
// These are carried over, shifted by the distance the mark travels to bring its anchor onto the
// base's, which is worked out for each target layer that has a master.
void TGlyphAnchors::AssignKnownMarkMarksCool(TGlyphContainer* aSource, TGlyphContainer* aTarget,
                                             TAnchorClass* aClass, int32_t aComponentIndex) {
  TVarAnchorSetList* sets = nullptr;
  if (!FindByGlyph(aSource, sets)) return;
  TGlyphLayers& layers = aTarget->Layers();
  for (int32_t l = 0; l < layers.Count(); ++l) {
    TFontMaster* master = layers[l]->Master();
    if (master == nullptr) continue;
    TPoint offset;
    {
      // The offset is settled before any anchor is written. If the mark has a base anchor of
      // aClass too, the loop below writes to the same class, component and master that the offset
      // was measured from.
      const std::unique_ptr<TVarAnchorLayerInstance> mark = InstanceNeededEx(aSource, aClass, true, *master);
      const std::unique_ptr<TVarAnchorLayerInstance> base = InstanceNeededEx(aTarget, aClass, false, *master);
      TOTGPOSAnchor* markAnchor = nullptr;
      TOTGPOSAnchor* baseAnchor = nullptr;
      // A master where either anchor is not valid gives no offset, so its layer inherits nothing.
      if (!mark->Layer().Anchors().ValidAnchor(0, markAnchor) ||
          !base->Layer().Anchors().ValidAnchor(aComponentIndex, baseAnchor))
        continue;
      offset = baseAnchor->Diff(*markAnchor);
    }
    for (int32_t s = 0; s < sets->Count(); ++s) {
      TVarAnchorSet& set = sets->Items(s);
      if (set.AnchorType() != atBase) continue;
      const std::unique_ptr<TVarAnchorLayerInstance> instance = set.AnchorsLayers().InstanceNeededEx(*master);
      TOTGPOSAnchor* anchor = nullptr;
      // Only the first anchor of each set is taken, and it lands on the component the mark is
      // attached to.
      if (!instance->Layer().Anchors().ValidAnchor(0, anchor)) continue;
      CopyInherited(*anchor, ForceAnchor(aTarget, set.AnchorClass(), false, aComponentIndex, master), offset.X,
                    offset.Y);
    }
  }
}

// Collects the classes that the mark has on its mark side and the base on its base side, and
// returns the one with the most important name. Null means that nothing joins the two glyphs.
TAnchorClass* TGlyphAnchors::GetBestMarkAnchorClass(TGlyphContainer* aBase, TGlyphContainer* aMark) {
  if (aBase == nullptr || aMark == nullptr || ByGlyph(aBase) == nullptr || ByGlyph(aMark) == nullptr) return nullptr;
  CompactGlyph(aBase);
  CompactGlyph(aMark);
  TVarAnchorSetList* markSets = nullptr;
  TVarAnchorSetList* baseSets = nullptr;
  // The sets are looked up only after both glyphs were compacted, and a glyph may have none left
  // despite the check above.
  if (!FindByGlyph(aMark, markSets) || !FindByGlyph(aBase, baseSets)) return nullptr;
  TAnchorClassRefs candidates;
  for (int32_t m = 0; m < markSets->Count(); ++m) {
    const TVarAnchorSet& markSet = markSets->Items(m);
    if (markSet.AnchorType() != atMark) continue;
    for (int32_t b = 0; b < baseSets->Count(); ++b) {
      const TVarAnchorSet& baseSet = baseSets->Items(b);
      if (baseSet.AnchorType() == atBase && baseSet.AnchorClass() == markSet.AnchorClass())
        candidates.Add(markSet.AnchorClass());
    }
  }
  if (candidates.Empty()) return nullptr;
  // Sorting puts the highest AnchorClassImportance first, so "top" goes before "ogonek".
  candidates.SortByImportance();
  return candidates.First();
}

// Prefers a class the glyph has on both sides, as a mark that can carry another mark of its kind
// does. Without one, AnchorClassBase is the last base class met and AnchorClassMark is left unset.
// With base sets "top" and "bottom" and a mark set "bottom", both fields become "bottom".
TMarkAnchorClasses TGlyphAnchors::GetMarkAnchorClassesFallback(const TGlyphContainer* aGlyph) const {
  TMarkAnchorClasses result;
  TVarAnchorSetList* sets = nullptr;
  if (!FindByGlyph(aGlyph, sets)) return result;
  for (int32_t i = 0; i < sets->Count(); ++i) {
    const TVarAnchorSet& set = sets->Items(i);
    if (set.AnchorType() != atBase) continue;
    result.AnchorClassBase = set.AnchorClass();
    if (sets->FindAnchorSet(set.AnchorClass(), true) != nullptr) {
      result.AnchorClassMark = set.AnchorClass();
      break;
    }
  }
  return result;
}

}  // namespace quillane
