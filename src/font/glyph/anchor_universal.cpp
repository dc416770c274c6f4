// The universal form of one glyph's anchors at one layer, for moving a
// glyph's layer between fonts.
#include <cmath>
#include <string>

#include "font/container/font_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/project_streams.h"

namespace quillane {

namespace {

void SaveAnchorList(TStream& aStream, const TOTGPOSAnchorList& aAnchors) {
  WriteInt32(aStream, aAnchors.Count());
  for (int32_t i = 0; i < aAnchors.Count(); ++i) {
    const TOTGPOSAnchor& anchor = aAnchors.Items(i);
    WriteBoolean(aStream, !anchor.IsNULL());
    if (anchor.IsNULL()) continue;
    WriteInt32(aStream, anchor.XCoord());
    WriteInt32(aStream, anchor.YCoord());
  }
}

int16_t ScaledAnchorValue(int32_t aValue, double aScale) {
  return static_cast<int16_t>(static_cast<int32_t>(std::lrint(aValue * aScale)));
}

// Entries that do not exist are skipped; the list is not emptied first.
void LoadAnchorList(TStream& aStream, TOTGPOSAnchorList& aAnchors, double aScale) {
  const int32_t count = ReadStreamCount(aStream, 1);
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 1);
    if (!ReadBoolean(aStream)) continue;
    NeedStreamBytes(aStream, 8);
    const int32_t x = ReadInt32(aStream);
    const int32_t y = ReadInt32(aStream);
    TOTGPOSAnchor& anchor = aAnchors.ForceAnchor(i);
    anchor.SetXCoord(ScaledAnchorValue(x, aScale));
    anchor.SetYCoord(ScaledAnchorValue(y, aScale));
  }
}

bool IsFurtherCursiveClass(const TAnchorClass& aClass) { return aClass.IsCursive() && aClass.Id() < -1; }

}  // namespace

void TGlyphAnchors::SaveToUniversalStreamInstance(TStream& aStream, const TGlyphContainer* aGlyph,
                                                  const TBaseLayer* aLayer) const {
  const TAnchorContainer* container = ByGlyph(aGlyph);
  if (container == nullptr) {
    WriteInt32(aStream, 0);
    return;
  }
  if (aLayer == nullptr) aLayer = fFeatureSet->FontContainer()->FontMasters().DefaultMaster();
  const TVarAnchorSetList& sets = container->VarAnchorSetList();
  // The further cursive classes belong to cursive subtables of this font
  // and stay out.
  int32_t written = 0;
  for (int32_t i = 0; i < sets.Count(); ++i)
    if (!IsFurtherCursiveClass(*sets.Items(i).AnchorClass())) ++written;
  WriteInt32(aStream, written);
  for (int32_t i = 0; i < sets.Count(); ++i) {
    const TVarAnchorSet& set = sets.Items(i);
    if (IsFurtherCursiveClass(*set.AnchorClass())) continue;
    const bool cursive = set.AnchorClass()->IsCursive();
    WriteBoolean(aStream, cursive);
    if (!cursive) WriteUnicodeString(aStream, set.AnchorClass()->Name());
    WriteBoolean(aStream, set.Mark());
    // The stored layer when it holds anchors, else the anchors computed for
    // the place; computing reads the stored layers and changes none.
    const std::unique_ptr<TVarAnchorLayerInstance> instance =
        const_cast<TVarAnchorLayers&>(set.AnchorsLayers()).InstanceNeededEx(const_cast<TBaseLayer&>(*aLayer));
    SaveAnchorList(aStream, instance->Layer().Anchors());
  }
}

void TGlyphAnchors::LoadFromUniversalStreamInstance(TStream& aStream, TGlyphContainer* aGlyph, double aScale,
                                                    TFontMaster* aMaster) {
  // The sets of further cursive classes, which the form does not carry,
  // keep their layers.
  if (TAnchorContainer* container = ByGlyph(aGlyph); container != nullptr) {
    TVarAnchorSetList& sets = container->VarAnchorSetList();
    for (int32_t i = 0; i < sets.Count(); ++i)
      if (!IsFurtherCursiveClass(*sets.Items(i).AnchorClass())) sets.Items(i).AnchorsLayers().DeleteMaster(aMaster);
    sets.Compact();
  }
  // A set takes at least its two flags and an anchor count.
  const int32_t count = ReadStreamCount(aStream, 6);
  if (count == 0) return;
  TVarAnchorSetList& sets = ForceByGlyph(aGlyph);
  TAnchorClassList& classes = fFeatureSet->AnchorClasses();
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 1);
    const bool cursive = ReadBoolean(aStream);
    TAnchorClass* anchorClass = cursive ? classes.EntryExitClass() : classes.ForceClass(ReadUnicodeString(aStream));
    NeedStreamBytes(aStream, 1);
    const bool mark = ReadBoolean(aStream);
    TVarAnchorSet& set = sets.ForceAnchorSet(anchorClass, mark);
    LoadAnchorList(aStream, set.AnchorsLayers().ForceMaster(aMaster, false).Anchors(), aScale);
  }
}

}  // namespace quillane
