#include "font/files/import/gdef_reader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "rtl/format.h"
#include "font/variation/variation_region.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Class numbers that are glyph types: base, ligature, mark, component, and
// 5 for a type the font computes.
constexpr int32_t kHighestGlyphType = gotAuto;
constexpr uint16_t kVariationIndexFormat = 0x8000;

// What a mark attachment class costs beyond its class definition's class,
// in model objects.
constexpr int32_t kObjectsPerAttachClass = 6;

}  // namespace

void TGDEFOpenTypeFeatureSetReader::LoadFromStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  // Read alone (not in a font's import), the table has the bounds a layout
  // table has; inside an import, the import's.
  const TWorkMeter work("layout table", std::max<int64_t>(0, aStream.Size() - start));
  const uint16_t major = ReadUInt16BE(aStream);
  const uint16_t minor = ReadUInt16BE(aStream);
  if (major != 1) return;
  const uint16_t glyphClassDef = ReadUInt16BE(aStream);
  ReadUInt16BE(aStream);  // attachList: not read
  const uint16_t ligCaretList = ReadUInt16BE(aStream);
  const uint16_t markAttachClassDef = ReadUInt16BE(aStream);
  const uint16_t markGlyphSetsDef = minor >= 2 ? ReadUInt16BE(aStream) : 0;
  const uint32_t itemVarStore = minor >= 3 ? ReadUInt32BE(aStream) : 0;
  if (glyphClassDef != 0) ReadGlyphClassDef(aStream, start + glyphClassDef);
  // The item variation store comes before the carets, whose format 3 values
  // refer to it (and before GPOS, whose device tables do too).
  if (itemVarStore != 0) ReadItemVariationStore(aStream, start, itemVarStore);
  if (ligCaretList != 0) ReadLigCaretList(aStream, start + ligCaretList);
  if (markAttachClassDef != 0) ReadMarkAttachClassDef(aStream, start + markAttachClassDef);
  if (markGlyphSetsDef != 0) ReadMarkGlyphSets(aStream, start + markGlyphSetsDef);
}

void TGDEFOpenTypeFeatureSetReader::ReadItemVariationStore(TStream& aStream, int64_t aTableStart,
                                                           uint32_t aOffset) {
  TFontContainer& font = *fFeatureSet->FontContainer();
  TItemVariationStore& store = font.ItemVariationStore();
  // A store without axes has nothing to vary, and a store already read is
  // not read twice. Its regions span the fvar axes only: an axis that STAT
  // alone names (an upright face's 'ital') is no axis of the store.
  const int32_t axisCount = font.VariationAxes().Used();
  if (axisCount == 0 || !store.IsEmpty()) return;
  // The store's offset comes last in the 1.3 header.
  constexpr uint32_t kHeaderSize = 18;
  const int64_t at = aTableStart + aOffset;
  // A damaged store costs only the variations: the carets keep their
  // default positions. One that would read as no store at all is named as
  // well: the variations are lost just the same.
  const auto leaveOut = [&](const std::string& aReason) {
    TWarningCollector::AddFmt("The item variation store of the GDEF table cannot be read (%s): the variations of "
                              "the carets and of the positioning are left out",
                              {aReason});
    store.Clear();
  };
  if (aOffset < kHeaderSize) return leaveOut("its offset points into the table's header");
  if (at >= aStream.Size()) return leaveOut("its offset points past the end of the table");
  aStream.SetPosition(at);
  try {
    const std::string reason = TItemVariationStore::UnreadableReason(aStream, axisCount);
    if (!reason.empty()) return leaveOut(reason);
    store.LoadFromStream(aStream, axisCount);
  } catch (const EWorkBudgetSpent&) {
    throw;
  } catch (const std::exception& e) {
    leaveOut(e.what());
  }
}

void TGDEFOpenTypeFeatureSetReader::ReadGlyphClassDef(TStream& aStream, int64_t aStart) {
  TFontContainer& font = *fFeatureSet->FontContainer();
  aStream.SetPosition(aStart);
  TOTClassDef classes;
  classes.LoadFromStream(aStream);
  // Higher class numbers are no glyph types: those glyphs keep theirs.
  for (int32_t k = 1; k < classes.ClassCount() && k <= kHighestGlyphType; ++k) {
    try {
      const TGlyphIdList& glyphs = classes.GetClass(k);
      for (int32_t i = 0; i < glyphs.Count(); ++i)
        if (font.ValidGlyphId(glyphs[i])) font.Glyph(glyphs[i])->SetOTType(static_cast<TGlyphOpenTypeType>(k));
    } catch (const EWorkBudgetSpent&) {
      throw;
    } catch (const std::exception& e) {
      // One bad class costs only itself.
      TWarningCollector::AddFmt("Glyph class %d of the GDEF table cannot be read (%s): its glyphs keep their types",
                                {k, std::string(e.what())});
    }
  }
}

void TGDEFOpenTypeFeatureSetReader::ReadLigCaretList(TStream& aStream, int64_t aStart) {
  TFontContainer& font = *fFeatureSet->FontContainer();
  aStream.SetPosition(aStart);
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t ligGlyphCount = ReadUInt16BE(aStream);
  std::vector<uint16_t> ligGlyphs(ligGlyphCount);
  for (uint16_t& offset : ligGlyphs) offset = ReadUInt16BE(aStream);
  TOpenTypeCoverageTable coverage(fFeatureSet);
  aStream.SetPosition(aStart + coverageOffset);
  coverage.LoadFromStream(aStream);
  if (coverage.Count() != ligGlyphCount) return;
  TFontMaster* defaultMaster = font.FontMasters().DefaultMaster();
  TItemVariationStore& store = font.ItemVariationStore();
  TAnchorClass* caret = nullptr;
  // Carets may share a device row; the store stays as it is meanwhile.
  TGPOSValueDeltaMemo deltas;
  // The masters of every caret are one batch: found through one finder for
  // the list, their metric values from one interpolation.
  const TMasterReadingScope masterReading(&font.FontMasters());
  // Offsets may share one caret value among thousands of carets, and one
  // device row among the values: a row's masters and deltas are worked out
  // once. A caret value is a few bytes, read again for each caret.
  struct TCaretValue {
    bool Kept = false;
    int16_t Coordinate = 0;
    // The device row's masters, each once with the delta its last region
    // gives it, in the order they come first; nil without a variation
    // device.
    const std::vector<std::pair<TFontMaster*, int32_t>>* Variations = nullptr;
  };
  std::map<std::pair<uint16_t, uint16_t>, std::vector<std::pair<TFontMaster*, int32_t>>> rows;
  const auto readCaretValue = [&](int64_t aCaretValue) {
    TCaretValue value;
    aStream.SetPosition(aCaretValue);
    const uint16_t format = ReadUInt16BE(aStream);
    if (format != 1 && format != 3) return value;  // contour points are not kept
    value.Kept = true;
    value.Coordinate = ReadInt16BE(aStream);
    if (format != 3) return value;
    const uint16_t deviceOffset = ReadUInt16BE(aStream);
    if (deviceOffset == 0) return value;
    aStream.SetPosition(aCaretValue + deviceOffset);
    const uint16_t outer = ReadUInt16BE(aStream);
    const uint16_t inner = ReadUInt16BE(aStream);
    // Other device formats are hinting deltas.
    if (ReadUInt16BE(aStream) != kVariationIndexFormat) return value;
    const auto [row, added] = rows.try_emplace({outer, inner});
    value.Variations = &row->second;
    if (!added) return value;
    TVarTupleRefs tuples;
    store.ApplicableTuples(outer, tuples);
    font.FontMasters().ForceMasters(tuples, true);
    std::optional<TFontMasterFinder> local;
    TFontMasterFinder& masters = TFontMasterFinder::Use(font.FontMasters(), local);
    std::unordered_map<const TFontMaster*, size_t> placed;
    for (int32_t t = 0; t < tuples.Count(); ++t) {
      // Forcing a master neutralises the tuple it is given: a copy, not
      // the store's region.
      TVarTuple tuple;
      tuple.Assign(*tuples.Items(t));
      TFontMaster& master = masters.ForceMaster(tuple, true);
      const int32_t delta = deltas.Delta(store, *tuples.Items(t), outer, inner);
      const auto [at, added] = placed.try_emplace(&master, row->second.size());
      if (added)
        row->second.emplace_back(&master, delta);
      else
        row->second[at->second].second = delta;
    }
    return value;
  };
  for (int32_t i = 0; i < ligGlyphCount; ++i) {
    const int32_t glyphId = coverage[i];
    if (!font.ValidGlyphId(glyphId)) break;
    TGlyphContainer* glyph = font.Glyph(glyphId);
    const int64_t ligGlyph = aStart + ligGlyphs[static_cast<size_t>(i)];
    aStream.SetPosition(ligGlyph);
    const uint16_t caretCount = ReadUInt16BE(aStream);
    std::vector<uint16_t> carets(caretCount);
    for (uint16_t& offset : carets) offset = ReadUInt16BE(aStream);
    for (int32_t k = 0; k < caretCount; ++k) {
      const TCaretValue value = readCaretValue(ligGlyph + carets[static_cast<size_t>(k)]);
      if (!value.Kept) continue;
      if (caret == nullptr) caret = fFeatureSet->AnchorClasses().ForceClass("caret");
      const int64_t variations = value.Variations != nullptr ? static_cast<int64_t>(value.Variations->size()) : 0;
      // A shared caret still gives each ligature its anchors, one per master.
      TWorkMeter::Charge(wkObject, 1 + variations, TWorkStep::LigatureCarets);
      fFeatureSet->Anchors().ForceAnchor(glyph, caret, false, k, defaultMaster).SetXCoord(value.Coordinate);
      if (variations == 0) continue;
      TVarAnchorLayers& layers = fFeatureSet->Anchors().ForceAnchorSet(glyph, caret, false).AnchorsLayers();
      for (const auto& [master, delta] : *value.Variations)
        layers.ForceMaster(master, false).Anchors().ForceAnchor(k).SetXCoord(ClampInt16(value.Coordinate + delta));
    }
  }
}

void TGDEFOpenTypeFeatureSetReader::ReadMarkAttachClassDef(TStream& aStream, int64_t aStart) {
  aStream.SetPosition(aStart);
  TOTClassDef classes;
  classes.LoadFromStream(aStream);
  TGlyphClassList& list = fFeatureSet->GlyphClasses();
  // Entry k of the attach classes stands for mark attachment class k.
  fFeatureSet->AttachClasses().Add(list.Class0());
  // One class value of 65,535 makes as many classes: they are named in one
  // pass, and paid for before they are made at what one costs (a class, its
  // name and its place in two lists).
  TWorkMeter::Charge(wkObject, kObjectsPerAttachClass * std::max(0, classes.ClassCount() - 1),
                     TWorkStep::MarkAttachmentClasses);
  int32_t counter = 0;
  for (int32_t k = 1; k < classes.ClassCount(); ++k) {
    auto created = std::make_unique<TGlyphClass>(fFeatureSet, gcsFont);
    created->AddGlyphByIDs(classes.GetClass(k));
    fFeatureSet->AttachClasses().Add(list.AddAutoNamed(std::move(created), "MarkAttachmentClass", counter));
  }
}

void TGDEFOpenTypeFeatureSetReader::ReadMarkGlyphSets(TStream& aStream, int64_t aStart) {
  aStream.SetPosition(aStart);
  ReadUInt16BE(aStream);  // format
  const uint16_t count = ReadUInt16BE(aStream);
  std::vector<uint32_t> offsets(count);
  for (uint32_t& offset : offsets) offset = ReadUInt32BE(aStream);
  TGlyphClassList& list = fFeatureSet->GlyphClasses();
  int32_t counter = 0;
  for (const uint32_t offset : offsets) {
    TOpenTypeCoverageTable coverage(fFeatureSet);
    aStream.SetPosition(aStart + offset);
    coverage.LoadFromStream(aStream);
    auto created = std::make_unique<TGlyphClass>(fFeatureSet, gcsGDEF);
    created->AddGlyphByIDs(coverage);
    // Entry i stands for mark glyph set i.
    fFeatureSet->FilterClasses().Add(list.AddAutoNamed(std::move(created), "MarkFilteringSet", counter));
  }
}

}  // namespace quillane
