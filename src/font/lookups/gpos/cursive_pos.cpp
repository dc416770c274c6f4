#include "font/lookups/gpos/cursive_pos.h"

#include <memory>
#include <vector>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

void TGPOSCursiveLookupSub::LoadFromFontStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  if (ReadUInt16BE(aStream) != 1) return;
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const int32_t count = ReadUInt16BE(aStream);
  TOpenTypeCoverageTable coverage(FeatureSet());
  ReadCoverageAt(aStream, start + coverageOffset, coverage);
  if (count != coverage.Count())
    RaiseError("Expecting coverage table to be the same size as number of EntryExit records");
  CheckWithin(aStream, start + 6, 4 * static_cast<int64_t>(count), "EntryExit records");
  TAnchorClass* entryExit = FeatureSet()->AnchorClasses().EntryExitClass();
  for (int32_t i = 0; i < count; ++i) {
    aStream.SetPosition(start + 6 + 4 * static_cast<int64_t>(i));
    const uint16_t entry = ReadUInt16BE(aStream);
    const uint16_t exit = ReadUInt16BE(aStream);
    if (entry == 0 && exit == 0) continue;
    TGlyphClass* single = ReadSingleClass(coverage[i]);
    if (entry != 0) {
      aStream.SetPosition(start + entry);
      ReadAnchor(aStream, single->PrimaryGlyph(), entryExit, true);
      fMarks.Add(single);
    }
    if (exit != 0) {
      aStream.SetPosition(start + exit);
      ReadAnchor(aStream, single->PrimaryGlyph(), entryExit, false);
      fBases.Add(single);
    }
  }
}

void TGPOSCursiveLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  const int64_t start = aStream.Position();
  aOptimizer.SetSubOffset(start);
  TGlyphClass exits(FeatureSet(), gcsAuto);
  TGlyphClass entries(FeatureSet(), gcsAuto);
  fBases.GetFlatClass(exits, true);
  fMarks.GetFlatClass(entries, true);
  TGlyphClass all(FeatureSet(), gcsAuto);
  all.AddUniqueByClass(exits);
  all.AddUniqueByClass(entries);
  all.SortByGlyphId();
  TOpenTypeCoverageTable coverage(FeatureSet());
  all.BuildCoverageTable(coverage);

  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, coverage));
  WriteUInt16BE(aStream, all.Glyphs().Count());
  const TAnchorClass* entryExit = FeatureSet()->AnchorClasses().EntryExitClass();
  for (int32_t i = 0; i < all.Glyphs().Count(); ++i) {
    const TGlyphContainer* glyph = all.Glyphs().Items(i);
    for (const bool entrySide : {true, false}) {
      const bool listed = (entrySide ? entries : exits).Glyphs().Contains(glyph);
      const int64_t field = aStream.Position();
      WriteUInt16BE(aStream, listed ? aOptimizer.OptStoreAnchorEx(aStream, field, ofuint16, *FeatureSet(), glyph,
                                                                  entryExit, entrySide, 0, true)
                                    : 0);
    }
  }
}

bool TGPOSCursiveLookupSub::Matches(const TAbstractFeatureSetLookupSub& aSubTable) const {
  if (&aSubTable == this) return false;
  const auto* other = dynamic_cast<const TGPOSCursiveLookupSub*>(&aSubTable);
  return other != nullptr && Parent()->LookupKind() == other->Parent()->LookupKind() &&
         fBases.Matches(other->fBases) && fMarks.Matches(other->fMarks);
}

void TGPOSCursiveLookupSub::ReferenceAnchors() {
  TGlyphAnchors& anchors = FeatureSet()->Anchors();
  const TAnchorClass* entryExit = FeatureSet()->AnchorClasses().EntryExitClass();
  for (const bool entrySide : {true, false}) {
    const TGlyphClassReferenceList& list = entrySide ? fMarks : fBases;
    for (int32_t c = 0; c < list.Count(); ++c)
      for (int32_t g = 0; g < list.Items(c)->Glyphs().Count(); ++g)
        anchors.ReferenceAnchor(list.Items(c)->Glyphs().Items(g), entryExit, entrySide, 0);
  }
}

bool TGPOSCursiveLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  if (aSegment.AtBreakPoint() || aRunIndex <= 0) return false;
  const TAbstractFeatureSetLookup& lookup = *Parent();
  const int32_t previous = aSegment.GetPrecedingBaseGlyph(aRunIndex, lookup.Flags(), lookup.FilterClass(), 7);
  if (previous < 0) return false;
  TGlyphContainer* exitGlyph = aSegment.GlyphAt(previous);
  TGlyphContainer* entryGlyph = aSegment.GlyphAt(aRunIndex);
  TGlyphClass* exitClass = ClassHolding(fBases, exitGlyph);
  TGlyphClass* entryClass = ClassHolding(fMarks, entryGlyph);
  if (exitClass == nullptr || entryClass == nullptr) return false;
  TBaseLayer& layer = aSegment.ShapingLayer();
  const TGlyphAnchors& anchors = FeatureSet()->Anchors();
  const auto exitAnchors = anchors.InstanceNeededExit(exitGlyph, layer);
  const auto entryAnchors = anchors.InstanceNeededEntry(entryGlyph, layer);
  aSegment.StoreMark(previous, aRunIndex, nullptr, nullptr, exitGlyph, entryGlyph, 0,
                     ValidAnchorOf(*exitAnchors, 0), ValidAnchorOf(*entryAnchors, 0), true,
                     (lookup.Flags() & 0x0001) != 0);
  return true;
}

}  // namespace quillane
