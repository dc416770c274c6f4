/*
 * Lays out the components of a composite glyph in its master layers and derives its anchors, shift
 * and advance width from them. DoPositionGlyphMembers is the entry: PrepareAutoAttach gives the
 * other layers the default layer's component list, then a TMemberPositioner walks that list once
 * and writes offsets to the members at the same index in the layers. Spacing members move a
 * running position kept per layer, and marks are set against the glyph and ligature component
 * reached so far, so element order decides the result. Anchors assigned to the composite for one
 * member are what later marks attach to.
 */
#include "font/glyph/component_positioning.h"

#include <exception>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/primitives/opentype_registries.h"
#include "font/variation/font_masters.h"
#include "font/variation/master_reference_list.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Zeros stand for an unkerned pair, which is also what KernPair returns when the two glyphs do not
// stay a pair. Both values come from the first glyph: Advance enters the running width, Placement
// the offset of right-to-left composites.
struct TPairKerning {
  int32_t Advance = 0;
  int32_t Placement = 0;
};

// The font's own kern feature applied to the pair at the master. Kerning is
// a refinement: whatever goes wrong while shaping (the time limit
// included) leaves the pair unkerned.
TPairKerning KernPair(TGlyphContainer& aFirst, TGlyphContainer& aSecond, TFontMaster& aMaster) {
  TPairKerning result;
  try {
    TGlyphRun run(aFirst.FontContainer());
    // Only the adjustment is read, never the trace.
    run.SetTraceEnabled(false);
    run.AddGlyph(&aFirst, &aMaster);
    run.AddGlyph(&aSecond, &aMaster);
    // The two glyphs have to share one script segment, since the feature is applied to Items(0)
    // alone; otherwise they are left unkerned.
    if (run.Count() != 1) return result;
    run.Prepare(2000);
    TOpenTypeFeatureTagRecList features;
    features.AddFeature(FeatureTag("kern"));
    TScriptSegment& segment = run.Items(0);
    aFirst.FontContainer()->GetFeatureSet().ApplyToRun(segment, features, 0, false);
    // Shaping works on the segment itself, so its glyph count is checked afterwards: unless two
    // are left, item 0 cannot be taken for the first glyph of this pair.
    if (segment.Count() == 2) {
      result.Advance = segment.Items(0).XAdvance();
      result.Placement = segment.Items(0).XPlacementVal();
    }
  } catch (const EWorkBudgetSpent&) {
    // The work budget belongs to the whole operation, so its exhaustion has to reach the caller
    // instead of passing for a missing kern.
    throw;
  } catch (const std::exception&) {
    // A refinement only: the pair stays unkerned.
  }
  return result;
}

// The first component whose glyph's preferred code point has Unicode data
// with a strong direction decides; without one the last class found stays.
bool RightToLeftComposite(const TOutlineElements& aElements) {
  TBidiClass direction = bcUnknown;
  for (int32_t j = 0; j < aElements.Count(); ++j) {
    // Tested before the next component is read, so a strong class already found is not
    // overwritten: a digit followed by a Hebrew letter gives right-to-left, a Latin letter
    // followed by a Hebrew one stays left-to-right.
    if (direction == bcLeftToRight || direction == bcRightToLeft || direction == bcArabicLetter) break;
    TOutlineComponent* component = nullptr;
    if (!aElements.ElementAsComponent(j, component)) continue;
    TGlyphContainer* glyph = component->Component().GetGlyph();
    if (glyph == nullptr) continue;
    if (const TUnicodeMapping* info = UnicodeCodePointInfo(glyph->PreferredCodePoint())) direction = info->BidiClass;
  }
  return direction == bcRightToLeft || direction == bcArabicLetter;
}

// Looks up the element index in the layer aItem stands for. nullptr means the element there is no
// component, and the callers then pass over that layer for this member.
TCompositeMember* ComponentMemberAt(const TPositionItem& aItem, int32_t aElementIndex) {
  TOutlineComponent* component = nullptr;
  if (!aItem.OutlineLayer->Outline().Elements().ElementAsComponent(aElementIndex, component)) return nullptr;
  return &component->Component();
}

// Serves a single Run: positions, component count and current base build up from member to member
// and are not set back, so a second Run would start from the first one's end.
class TMemberPositioner {
 public:
  // Takes one zeroed item per layer as the layers stand now and keeps plain pointers to them, so
  // layers have to be added or deleted beforehand. The glyph object is dereferenced at once and
  // must exist.
  TMemberPositioner(TGlyphLayers& aLayers, TGlyphAnchors& aAnchors)
      : fLayers(aLayers), fAnchors(aAnchors), fComposite(*aLayers.GlyphObject()) {
    for (TGlyphLayerMaster* layer : aLayers) fItems.Add(std::make_unique<TPositionItem>(layer));
  }

  void Run(const TOutlineElements& aMain) {
    fRightToLeft = RightToLeftComposite(aMain);
    for (int32_t j = 0; j < aMain.Count(); ++j) {
      TOutlineComponent* component = nullptr;
      if (!aMain.ElementAsComponent(j, component)) continue;
      TGlyphContainer* member = component->Component().GetGlyph();
      if (member == nullptr) continue;
      // A mark in element 0 has nothing before it to sit on, so it is laid out like a spacing
      // glyph and becomes the base for what follows. A later mark that still finds no base is not
      // placed here.
      if (member->OTTypeUsed() != gotMark || j == 0) {
        PlaceSpacingMember(j, *member);
      } else if (fCurrentBase != nullptr) {
        PlaceMark(j, *member);
      }
    }
    Finish();
  }

 private:
  void PlaceSpacingMember(int32_t j, TGlyphContainer& aMember) {
    fPreviousBase = fCurrentBase;
    fCurrentBase = &aMember;
    // Set before this member's components are counted, so the first mark after it steps onto its
    // first component. With a ligature of three at the start, the index is -1 and fComponentCount
    // becomes 3: four marks in a row get components 0, 1, 2 and 2.
    fMarkComponentIndex = fComponentCount - 1;
    for (int32_t i = 0; i < fItems.Count(); ++i) {
      TPositionItem& item = fItems.Items(i);
      TCompositeMember* member = ComponentMemberAt(item, j);
      TFontMaster* master = item.OutlineLayer->Master();
      if (member == nullptr || master == nullptr) continue;
      // JoinCursive changes the item only when both anchors are valid, so on false Advance starts
      // from an untouched position.
      if (!JoinCursive(item, *master)) Advance(item, *master);
      member->offsetX = item.BaseOffsetX;
      member->offsetY = item.BaseOffsetY;
      fAnchors.AssignKnownBaseMarks(fCurrentBase, &fComposite, fComponentCount, item.BaseOffsetX, item.BaseOffsetY,
                                    master);
      if (!fCursiveEntry) {
        fCursiveEntry = true;
        fAnchors.AssignKnownCursiveEntry(fCurrentBase, &fComposite, item.BaseOffsetX, item.BaseOffsetY, master);
      }
    }
    // Raised after the loop because AssignKnownBaseMarks above needs the count of components that
    // precede this member, the same one for the different layers.
    fComponentCount += aMember.OTTypeUsed() == gotLigature ? aMember.LigaCompCountUsed() : 1;
  }

  bool JoinCursive(TPositionItem& aItem, TFontMaster& aMaster) {
    if (fPreviousBase == nullptr) return false;
    const std::unique_ptr<TVarAnchorLayerInstance> exit = fAnchors.InstanceNeededExit(fPreviousBase, aMaster);
    TOTGPOSAnchor* exitAnchor = nullptr;
    if (!exit->Layer().Anchors().ValidAnchor(0, exitAnchor)) return false;
    const std::unique_ptr<TVarAnchorLayerInstance> entry = fAnchors.InstanceNeededEntry(fCurrentBase, aMaster);
    TOTGPOSAnchor* entryAnchor = nullptr;
    if (!entry->Layer().Anchors().ValidAnchor(0, entryAnchor)) return false;
    // The two instances stay in scope until here because the anchors are reached through their
    // layers.
    const TPoint d = exitAnchor->Diff(*entryAnchor);
    aItem.BaseOffsetX += d.X;
    aItem.BaseOffsetY += d.Y;
    // Offset plus correction is unchanged by a join, so the final shift cancels the horizontal
    // move: with d.X = -400 the offset falls by 400 while width and correction grow by 400.
    aItem.BaseWidth -= d.X;
    aItem.RTLCorrection -= d.X;
    return true;
  }

  // Steps by width. Left to right, advances 600 and 500 with a kern of -50 give offsets 0 and 550
  // and a width of 1050. Right to left, members are put to the left of the previous one at
  // negative offsets: with Placement also -50 they get -600 and -1050, and RTLCorrection gathers
  // the 1050 needed to bring the layer back.
  void Advance(TPositionItem& aItem, TFontMaster& aMaster) {
    TPairKerning kerning;
    if (fPreviousBase != nullptr) kerning = KernPair(*fPreviousBase, *fCurrentBase, aMaster);
    const std::unique_ptr<TLayerInstance> base = fCurrentBase->Layers().InstanceNeededEx(&aMaster);
    const int32_t advance = base->Layer().Metrics().IntValueAW();
    if (fRightToLeft) {
      aItem.BaseOffsetX -= kerning.Placement + advance;
      aItem.RTLCorrection += advance + kerning.Placement;
    } else {
      aItem.BaseOffsetX = aItem.BaseWidth + kerning.Advance;
    }
    aItem.BaseWidth += kerning.Advance + advance;
  }

  void PlaceMark(int32_t j, TGlyphContainer& aMark) {
    if (fMarkComponentIndex < fComponentCount - 1) ++fMarkComponentIndex;
    if (fMarkComponentIndex < 0) fMarkComponentIndex = 0;
    TAnchorClass* anchorClass = fAnchors.GetBestMarkAnchorClass(fCurrentBase, &aMark);
    if (anchorClass == nullptr) {
      // Without a class to attach by, the member falls back to the identity transform in the
      // layers that hold it. The current base stays, although the component index has already been
      // stepped.
      for (int32_t i = 0; i < fItems.Count(); ++i)
        if (TCompositeMember* member = ComponentMemberAt(fItems.Items(i), j)) member->Reset();
      return;
    }
    TFontMaster* defaultMaster = fLayers.DefaultMaster()->Master();
    // Asked once, at the default master, so that the layers take the same branch below.
    const bool hasBase = defaultMaster != nullptr && HasValidAnchor(&fComposite, anchorClass, false, *defaultMaster);
    for (int32_t i = 0; i < fItems.Count(); ++i) {
      TPositionItem& item = fItems.Items(i);
      TCompositeMember* member = ComponentMemberAt(item, j);
      TFontMaster* master = item.OutlineLayer->Master();
      if (member == nullptr || master == nullptr) continue;
      // Fallback when the anchors cannot be matched: the pen position, less the correction that
      // Finish adds back with its shift. At width 600 this is 600 with no correction, and 0 with a
      // correction of 600.
      member->offsetX = item.BaseWidth - item.RTLCorrection;
      const std::unique_ptr<TVarAnchorLayerInstance> marks = fAnchors.InstanceNeededEx(&aMark, anchorClass, true,
                                                                                       *master);
      TOTGPOSAnchor* markAnchor = nullptr;
      const bool markValid = marks->Layer().Anchors().ValidAnchor(0, markAnchor);
      if (hasBase) {
        const TOTGPOSAnchor* baseAnchor =
            fAnchors.FindAnchor(&fComposite, anchorClass, false, fMarkComponentIndex, master);
        if (IsValidAnchor(baseAnchor) && markValid) {
          // The base anchor is read from the composite, in its coordinates, so the difference puts
          // the mark's anchor on top of it: base (300, 700) and mark (120, 650) give offsets 180
          // and 50.
          member->offsetX = RoundToInt(static_cast<double>(baseAnchor->XCoord()) - markAnchor->XCoord());
          member->offsetY = RoundToInt(static_cast<double>(baseAnchor->YCoord()) - markAnchor->YCoord());
        }
        continue;
      }
      // No base anchor to meet: the composite carries the mark's anchors
      // instead, and later marks stack on this one.
      if (markValid) {
        fAnchors.ForceAnchor(&fComposite, anchorClass, true, 0, master).Assign(*markAnchor);
        // The next mark now looks for its class against this one, and the next spacing member
        // kerns or joins with it.
        fCurrentBase = &aMark;
      }
      if (defaultMaster == nullptr) continue;
      const std::unique_ptr<TVarAnchorLayerInstance> bases =
          fAnchors.InstanceNeededEx(&aMark, anchorClass, false, *defaultMaster);
      TOTGPOSAnchor* baseAnchor = nullptr;
      if (bases->Layer().Anchors().ValidAnchor(0, baseAnchor))
        fAnchors.ForceAnchor(&fComposite, anchorClass, false, 0, master).Assign(*baseAnchor);
    }
    if (hasBase) fAnchors.AssignKnownMarkMarksCool(&aMark, &fComposite, anchorClass, fMarkComponentIndex);
  }

  bool HasValidAnchor(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark, TFontMaster& aMaster) const {
    const std::unique_ptr<TVarAnchorLayerInstance> instance = fAnchors.InstanceNeededEx(aGlyph, aClass, aMark, aMaster);
    return instance->Layer().Anchors().ValidAnchor(0);
  }

  void Finish() {
    if (fCurrentBase != nullptr) {
      for (int32_t i = 0; i < fItems.Count(); ++i) {
        TPositionItem& item = fItems.Items(i);
        if (TFontMaster* master = item.OutlineLayer->Master())
          fAnchors.AssignKnownCursiveExit(fCurrentBase, &fComposite, item.BaseOffsetX, item.BaseOffsetY, master);
      }
    }
    // Written last because a later member may still change shift and width. In the right-to-left
    // case of Advance, offsets -600 and -1050 end at 450 and 0 after the shift by 1050. A layer in
    // which no member was placed still has its starting zeros, so InitAW gets 0.
    for (int32_t i = 0; i < fItems.Count(); ++i) {
      TPositionItem& item = fItems.Items(i);
      item.OutlineLayer->Outline().MoveOutline(item.RTLCorrection, 0);
      item.OutlineLayer->Metrics().InitAW(item.BaseWidth);
    }
  }

  TGlyphLayers& fLayers;
  TGlyphAnchors& fAnchors;
  TGlyphContainer& fComposite;
  TPositionList fItems;
  TGlyphContainer* fCurrentBase = nullptr;
  TGlyphContainer* fPreviousBase = nullptr;
  bool fCursiveEntry = false;
  bool fRightToLeft = false;
  int32_t fComponentCount = 0;
  int32_t fMarkComponentIndex = -1;
};

}  // namespace

void TGlyphLayers::PrepareAutoAttach() {
  TGlyphLayerMaster* main = DefaultMaster();
  if (main == nullptr) return;
  TOutlineElements& mainElements = main->Outline().Elements();
  mainElements.ResetComposites();
  TFontMasterReferenceList masters;
  main->Outline().CollectMasters(masters);
  if (TFontContainer* font = FontContainer()) font->GetFeatureSet().Anchors().CollectMasters(fGlyph, masters);
  bool deleted = false;
  // Runs backwards because deleting a layer moves the later ones down; going forwards, the layer
  // after a deleted one would be skipped.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TGlyphLayerMaster* layer = Get(i);
    if (layer == main || masters.Contains(layer->Master())) continue;
    Delete(i);
    deleted = true;
  }
  if (deleted) InvalidateInstance();
  for (int32_t i = 0; i < masters.Count(); ++i) {
    TFontMaster* master = masters.Items(i);
    if (master->IsDefault()) continue;
    TGlyphLayerMaster* layer = ForceMaster(master, false);
    // Clearing the default layer would empty mainElements, the list copied from below.
    if (layer == main) continue;
    TOutlineElements& elements = layer->Outline().Elements();
    // What the layer's outline held is discarded, its own offsets included; the positioner needs
    // the components of the layers to agree by index.
    elements.Clear();
    elements.AddComponents(mainElements);
  }
}

void TGlyphLayers::DoPositionGlyphMembers() {
  TOutlineBase* main = MainOutline();
  // Other glyph types have to leave before PrepareAutoAttach, which deletes layers and clears
  // outlines.
  if (main == nullptr || main->GlyphType() != gtComposite) return;
  TFontContainer* font = FontContainer();
  if (font == nullptr || fGlyph == nullptr) return;
  PrepareAutoAttach();
  // Looked up again because layers may have been deleted or created since the first lookup.
  main = MainOutline();
  main->Elements().ComponentsAutoAttach();
  main->Changed();
  TMemberPositioner positioner(*this, font->GetFeatureSet().Anchors());
  positioner.Run(main->Elements());
}

}  // namespace quillane
