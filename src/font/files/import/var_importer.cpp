/*
 * Turns a font's variation tables into axes, named instances, style attributes, masters and glyph
 * layers of the font container. The fvar loader has to run first, because the gvar, MVAR, HVAR and
 * VVAR loaders size their tuples and regions by the axes it adds. The gvar and MVAR loaders mainly
 * collect, in fGlyphVariations, fValueRecords and fItemVariationStore, and InstantiateMasters then
 * makes masters and layers of what they kept. HVAR and VVAR adjust the metrics of layers that
 * already exist, so they have to follow InstantiateMasters. A loader takes the stream's position
 * as the start of its table and the stream's end as the limit of its data.
 */
#include "font/files/import/var_importer.h"

#include <memory>
#include <set>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/style_attributes.h"
#include "font/variation/var_instances.h"
#include "font/variation/variation_axes.h"
#include "rtl/format.h"
#include "runtime/streams/sub_stream.h"

namespace quillane {

namespace {

// The deltas of one glyph are points (or members) plus four phantom points
// per header; beyond this many a hostile file would only cost memory.
constexpr int64_t cMaxGlyphDeltas = 16777216;
// Limit for the distinct places, over all glyphs, named by the peak, start and end tuples. Exactly
// 4096 are accepted; the next one ends the import of the variations with an exception.
constexpr int32_t cMaxMasterLocations = 4096;

// Cut-off or inconsistent data raises EVARException, while an unsupported major version goes
// through RaiseFontException or is just logged or ignored, depending on the table.
[[noreturn]] void RaiseCutShort(const char* aTable) {
  throw EVARException(Format("The %s table is cut short", {std::string(aTable)}));
}

// The table's bytes from aStart: aEnd (relative to aStart) must not pass them.
void CheckEnd(TStream& aStream, int64_t aStart, int64_t aEnd, const char* aTable) {
  // Data that ends exactly at the stream's end passes: with a start of 100 and a size of 116, an
  // aEnd of 16 is accepted and 17 raises.
  if (aEnd > aStream.Size() - aStart) RaiseCutShort(aTable);
}

std::string VariationVersionText(int32_t aMajor, int32_t aMinor) { return Format("%d.%d", {aMajor, aMinor}); }

// A copy: forcing a master neutralises the tuple it is given.
TFontMaster& ForceMasterAt(TFontMasterFinder& aMasters, const TVarTuple& aTuple) {
  TVarTuple copy;
  copy.Assign(aTuple);
  return aMasters.ForceMaster(copy, true);
}

}  // namespace

// The sizes of both arrays are checked before the first axis is added, so a table that is cut
// short leaves the container's axes and instances as they were.
void TVarImporter::LoadFromStreamFvar(TStream& aStream) {
  const int64_t start = aStream.Position();
  CheckEnd(aStream, start, 16, "fvar");
  const int32_t major = ReadUInt16BE(aStream);
  const int32_t minor = ReadUInt16BE(aStream);
  if (major != 1) RaiseFontException(Format("Unknown fvar table version (%s)", {VariationVersionText(major, minor)}));
  const int64_t axesArrayOffset = ReadUInt16BE(aStream);
  // Read just to step over the field between the array offset and the axis count.
  ReadUInt16BE(aStream);
  const int64_t axisCount = ReadUInt16BE(aStream);
  const int64_t axisSize = ReadUInt16BE(aStream);
  const int64_t instanceCount = ReadUInt16BE(aStream);
  const int64_t instanceSize = ReadUInt16BE(aStream);
  // The PostScript name is optional and no flag announces it; the record size alone tells. With 2
  // axes a record has 12 bytes without it and 14 with it. Any larger size is accepted too, but its
  // extra bytes are skipped and no name is read.
  const bool postScriptNames = instanceSize == axisCount * 4 + 6;
  // The instances follow the axis array directly: an array at 16 with 2 axes of 20 bytes puts them
  // at 56.
  const int64_t instancesStart = axesArrayOffset + axisCount * axisSize;
  // Records shorter than their fields would let a few bytes claim any
  // number of axes or instances.
  if ((axisCount > 0 && axisSize < 20) || (instanceCount > 0 && instanceSize < 4 + 4 * axisCount))
    RaiseCutShort("fvar");
  // The stride is the record size the table states, but the last record needs just the 20 bytes
  // that are read. Three axes with a stride of 24 at offset 16 need 16 + 48 + 20 = 84 bytes.
  if (axisCount > 0) CheckEnd(aStream, start, axesArrayOffset + (axisCount - 1) * axisSize + 20, "fvar");
  if (instanceCount > 0)
    CheckEnd(aStream, start, instancesStart + (instanceCount - 1) * instanceSize + 4 + 4 * axisCount +
                                 (postScriptNames ? 2 : 0), "fvar");

  TVariationAxes& axes = fFontContainer->VariationAxes();
  for (int64_t i = 0; i < axisCount; ++i) {
    aStream.SetPosition(start + axesArrayOffset + i * axisSize);
    TVariationAxis& axis = axes.AddVariationAxis(-1);
    // Marks an axis that fvar defines, in contrast to one that STAT alone names, which is added
    // with false.
    axis.axisUsed = true;
    axis.InitByTag(ReadTag(aStream));
    axis.minValue = FixedToDouble(ReadInt32BE(aStream));
    axis.defaultValue = FixedToDouble(ReadInt32BE(aStream));
    axis.maxValue = FixedToDouble(ReadInt32BE(aStream));
    // Bit 0 of the axis flags is the hidden-axis flag; the other bits are dropped.
    axis.axisHidden = (ReadUInt16BE(aStream) & 1) != 0;
    axis.axisNameID = ReadUInt16BE(aStream);
    if (i == 0) axis.SetSelected(true);
  }
  // Done once after the loop, when all axes of the table are in the list.
  axes.RebuildIds();

  TVarInstances& instances = fFontContainer->VarInstances();
  for (int64_t i = 0; i < instanceCount; ++i) {
    // Positioned anew for each record, so bytes beyond the known fields do not shift the next
    // instance.
    aStream.SetPosition(start + instancesStart + i * instanceSize);
    TVarInstance& instance = instances.AddInstance();
    instance.fInclude = true;
    instance.SubfamilyNameID = ReadUInt16BE(aStream);
    instance.flags = ReadUInt16BE(aStream);
    // Coordinates are matched to axes by index alone, so the list has to start empty for entry a
    // to belong to axis a. The values stay in user space until InstantiateMasters converts them.
    instance.fCoordinates.Clear();
    for (int64_t a = 0; a < axisCount; ++a)
      instance.fCoordinates.Add(static_cast<float>(FixedToDouble(ReadInt32BE(aStream))));
    if (postScriptNames) instance.PostScriptNameID = ReadUInt16BE(aStream);
  }
}

// Gives the axes their value maps. Entries belong to axes by position, in the order fvar listed
// them, so the axes must be loaded before.
void TVarImporter::LoadFromStreamAvar(TStream& aStream) {
  const int64_t start = aStream.Position();
  CheckEnd(aStream, start, 8, "avar");
  const int32_t major = ReadUInt16BE(aStream);
  const int32_t minor = ReadUInt16BE(aStream);
  // An unknown major version costs just the value maps: it is logged and the import goes on,
  // unlike in fvar, gvar and MVAR, where it raises.
  if (major != 1) {
    LogFontWarning("Unknown avar table version (%d.%d)", {major, minor});
    return;
  }
  ReadUInt16BE(aStream);
  const int32_t axisCount = ReadUInt16BE(aStream);
  TVariationAxes& axes = fFontContainer->VariationAxes();
  for (int32_t i = 0; i < axisCount; ++i) axes.Items(i).LoadValueMapsFromStream(aStream);
}

// Collects the variation headers of each glyph; no master or layer is made here. The glyphs need
// their outlines by now, because the number of deltas follows from the points or components.
void TVarImporter::LoadFromStreamGvar(TStream& aStream) {
  TFontContainer& font = *fFontContainer;
  const int64_t start = aStream.Position();
  CheckEnd(aStream, start, 20, "gvar");
  const int32_t major = ReadUInt16BE(aStream);
  const int32_t minor = ReadUInt16BE(aStream);
  if (major != 1) RaiseFontException(Format("Unknown gvar table version (%s)", {VariationVersionText(major, minor)}));
  const int32_t axisCount = ReadUInt16BE(aStream);
  const int32_t sharedTupleCount = ReadUInt16BE(aStream);
  const int64_t sharedTuplesOffset = ReadUInt32BE(aStream);
  const int32_t glyphCount = ReadUInt16BE(aStream);
  const int32_t flags = ReadUInt16BE(aStream);
  const int64_t dataArrayOffset = ReadUInt32BE(aStream);
  // Tuples hold one value per axis and the data is found by glyph index, so a different count
  // would attach deltas to the wrong axis or glyph.
  if (axisCount != font.VariationAxes().Used()) throw EVARException("Unexpected value for AxisCount in gvar");
  if (glyphCount != font.GlyphCount()) throw EVARException("Unexpected value for GlyphCount in gvar");
  const bool longOffsets = (flags & 1) != 0;
  // There is one offset more than there are glyphs: the end of glyph g is the start of glyph g +
  // 1. Short offsets are stored halved, so a stored 50 means byte 100.
  CheckEnd(aStream, start, 20 + int64_t{glyphCount + 1} * (longOffsets ? 4 : 2), "gvar");
  std::vector<int64_t> offsets;
  for (int32_t i = 0; i <= glyphCount; ++i)
    offsets.push_back(longOffsets ? int64_t{ReadUInt32BE(aStream)} : 2 * int64_t{ReadUInt16BE(aStream)});
  // A shared tuple takes 2 bytes per axis: 5 tuples over 3 axes need 30 bytes.
  CheckEnd(aStream, start, sharedTuplesOffset + int64_t{sharedTupleCount} * axisCount * 2, "gvar");
  TVarTuples sharedTuples;
  aStream.SetPosition(start + sharedTuplesOffset);
  sharedTuples.LoadFromStream(aStream, sharedTupleCount, axisCount);

  for (int32_t g = 0; g < glyphCount; ++g) {
    TGlyphContainer* glyph = font.Glyphs().Items(g);
    // Added before the length is looked at, so a glyph without variations still has an (empty)
    // entry and index g in fGlyphVariations stays glyph g.
    TTupleVariationHeaders& headers = fGlyphVariations.Add(std::make_unique<TTupleVariationHeaders>(&glyph->Layers()));
    const int64_t length = offsets[g + 1] - offsets[g];
    // Equal offsets mean a glyph without variations; descending ones are treated the same way.
    if (length <= 0) continue;
    const int64_t from = start + dataArrayOffset + offsets[g];
    // The second limit is there because the sub-stream takes its start and length as 32-bit
    // integers.
    if (from + length > aStream.Size() || from + length > INT32_MAX) RaiseCutShort("gvar");
    // The glyph's own bytes only: what lies past them reads as zeros.
    TSubStream window(aStream, static_cast<int32_t>(from), static_cast<int32_t>(length));
    // The low 12 bits are the number of headers, the high ones are flags: 0x8003 means 3 headers.
    const int64_t headerCount = ReadUInt16BE(window) & 0x0FFF;
    const TOutlineBase* outline = glyph->MainOutline();
    // Starts with the four phantom points, which exist even without an outline. A composite has
    // one delta per component instead of one per point.
    int64_t points = 4;
    if (outline != nullptr)
      points += outline->GlyphType() == gtComposite ? outline->Elements().OutlineComponents().Count()
                                                     : outline->NumberOfPoints();
    // Tested before the headers allocate anything. With the largest count, 4095 headers, an
    // outline of 4093 points gives 4095 * 4097 = 16777215 and passes; one point more is refused.
    if (headerCount * points > cMaxGlyphDeltas)
      throw EVARException(Format("Too many variation deltas for glyph %d", {g}));
    // The header count was just peeked at; LoadFromStream reads the glyph's data from its first
    // byte.
    window.SetPosition(0);
    headers.LoadFromStream(window, sharedTuples);
  }
}

// Adds to the fvar axes what STAT knows about them, then reads the axis values. Needs the fvar
// axes in place, or they would all be added here as unused ones.
void TVarImporter::LoadFromStreamSTAT(TStream& aStream) {
  TFontContainer& font = *fFontContainer;
  const int64_t start = aStream.Position();
  CheckEnd(aStream, start, 18, "STAT");
  const int32_t major = ReadUInt16BE(aStream);
  const int32_t minor = ReadUInt16BE(aStream);
  if (major != 1) {
    LogFontWarning("Unknown STAT table version (%d.%d)", {major, minor});
    return;
  }
  const int64_t designAxisSize = ReadUInt16BE(aStream);
  const int64_t designAxisCount = ReadUInt16BE(aStream);
  const int64_t designAxesOffset = ReadUInt32BE(aStream);
  const int64_t axisValueCount = ReadUInt16BE(aStream);
  const int64_t valueOffsetsOffset = ReadUInt32BE(aStream);
  // Version 1.0 ends after 18 bytes; the fallback name came with later minor versions and makes
  // the header 20 bytes long.
  if (minor != 0) {
    CheckEnd(aStream, start, 20, "STAT");
    font.StyleAttributes().ElidedFallbackNameID = ReadUInt16BE(aStream);
  }
  TVariationAxes& axes = font.VariationAxes();
  std::vector<TTag> designAxes;
  // A record has at least 8 bytes: tag, name ID and ordering. With smaller records or no offset
  // the axes are passed over, and an axis value that refers to one then raises in axisAt.
  if (designAxisCount > 0 && designAxesOffset > 0 && designAxisSize >= 8) {
    CheckEnd(aStream, start, designAxesOffset + (designAxisCount - 1) * designAxisSize + 8, "STAT");
    for (int64_t i = 0; i < designAxisCount; ++i) {
      aStream.SetPosition(start + designAxesOffset + i * designAxisSize);
      const TTag tag = ReadTag(aStream);
      const uint16_t nameID = ReadUInt16BE(aStream);
      const uint16_t ordering = ReadUInt16BE(aStream);
      // Axis values refer to axes by their position in this table, which may differ from the
      // container's order, so the tags are kept in table order.
      designAxes.push_back(tag);
      // An axis already known keeps its name and range; STAT contributes just the ordering.
      if (TVariationAxis* axis = axes.FindByTag(tag)) {
        axis->axisOrdering = ordering;
        continue;
      }
      TVariationAxis& axis = axes.AddVariationAxis(-1);
      // An axis without an fvar record cannot vary in this font, so it must not pass for one of
      // the axes that tuples have values for.
      axis.axisUsed = false;
      axis.InitByTag(tag);
      axis.axisNameID = nameID;
      axis.axisOrdering = ordering;
    }
    axes.RebuildIds();
  }
  // Goes from the STAT index to the tag and from there to the container's axis. An index outside
  // the table's list raises instead of picking another axis.
  auto axisAt = [&](int32_t aIndex) -> TVariationAxis* {
    if (aIndex < 0 || aIndex >= static_cast<int32_t>(designAxes.size())) RaiseListIndexError();
    TVariationAxis* axis = axes.FindByTag(designAxes[static_cast<size_t>(aIndex)]);
    if (axis == nullptr) throw EVARException("Axis not found in VariationAxes");
    return axis;
  };
  if (axisValueCount == 0) return;
  CheckEnd(aStream, start, valueOffsetsOffset + 2 * axisValueCount, "STAT");
  TStatAxisValues& values = font.StyleAttributes().StatAxisValues;
  bool first = true;
  for (int64_t i = 0; i < axisValueCount; ++i) {
    aStream.SetPosition(start + valueOffsetsOffset + 2 * i);
    // The stored offset counts from the start of the offset array, not of the table: an array at
    // 40 and an offset of 8 give 48.
    const int64_t table = valueOffsetsOffset + ReadUInt16BE(aStream);
    CheckEnd(aStream, start, table + 2, "STAT");
    aStream.SetPosition(start + table);
    const uint16_t format = ReadUInt16BE(aStream);
    // Unknown formats are left out without a warning, since their layout and size are not known.
    if (format < 1 || format > 4) continue;
    // Least size in bytes by format; entry 0 is a filler so that the format can be the index. For
    // format 4 it covers the fixed part, and its records are checked once their count is read.
    static constexpr int64_t kSizes[] = {0, 12, 20, 16, 8};
    CheckEnd(aStream, start, table + kSizes[format], "STAT");
    TStatAxisValue& value = values.AddStatAxisValue();
    value.format = format;
    // Selects the first value actually added, which need not be record 0 when unknown formats come
    // before it.
    if (first) value.SetSelected(true);
    first = false;
    if (format <= 3) {
      TVariationAxis* axis = axisAt(ReadUInt16BE(aStream));
      value.SetFlags(ReadUInt16BE(aStream));
      value.valueNameID = ReadUInt16BE(aStream);
      value.AddAxisValue(axis, FixedToDouble(ReadInt32BE(aStream)));
      if (format == 2) {
        // Minimum first, then maximum. They are kept as the two halves of a 16.16 number with the
        // sign in Major: -0.5 is Major -1 and Minor 32768.
        for (TFixedRec* range : {&value.rangeMinValue, &value.rangeMaxValue}) {
          range->Major = ReadInt16BE(aStream);
          range->Minor = ReadUInt16BE(aStream);
        }
      } else if (format == 3) {
        value.linkedValue = FixedToDouble(ReadInt32BE(aStream));
      }
    } else {
      // Format 4 has the number of axes where the others have an axis index; each of its records
      // is an index and a value, 6 bytes together.
      const int64_t count = ReadUInt16BE(aStream);
      CheckEnd(aStream, start, table + 8 + 6 * count, "STAT");
      value.SetFlags(ReadUInt16BE(aStream));
      value.valueNameID = ReadUInt16BE(aStream);
      for (int64_t k = 0; k < count; ++k) {
        TVariationAxis* axis = axisAt(ReadUInt16BE(aStream));
        value.AddAxisValue(axis, FixedToDouble(ReadInt32BE(aStream)));
      }
    }
  }
}

// Keeps the records and their store in members, because the deltas can be applied only when the
// masters exist, in InstantiateMasters.
void TVarImporter::LoadFromStreamMVAR(TStream& aStream) {
  const int64_t start = aStream.Position();
  CheckEnd(aStream, start, 12, "MVAR");
  const int32_t major = ReadUInt16BE(aStream);
  const int32_t minor = ReadUInt16BE(aStream);
  if (major != 1) RaiseFontException(Format("Unknown MVAR table version (%s)", {VariationVersionText(major, minor)}));
  ReadUInt16BE(aStream);
  const int64_t recordSize = ReadUInt16BE(aStream);
  const int64_t recordCount = ReadUInt16BE(aStream);
  const int64_t storeOffset = ReadUInt16BE(aStream);
  // Tag, outer index and inner index take 8 bytes; a larger record size is accepted and serves as
  // the stride.
  if (recordCount > 0 && recordSize < 8) RaiseCutShort("MVAR");
  if (recordCount > 0) CheckEnd(aStream, start, 12 + (recordCount - 1) * recordSize + 8, "MVAR");
  for (int64_t i = 0; i < recordCount; ++i) {
    aStream.SetPosition(start + 12 + i * recordSize);
    TMVValueRecord& record = fValueRecords.Add(std::make_unique<TMVValueRecord>());
    record.valueTag = ReadTag(aStream);
    record.deltaSetOuterIndex = ReadUInt16BE(aStream);
    record.deltaSetInnerIndex = ReadUInt16BE(aStream);
  }
  // An offset of 0 is allowed without records and means no store.
  if (storeOffset == 0) return;
  aStream.SetPosition(start + storeOffset);
  // The regions in the store have one entry per used axis, so the fvar axes must be known.
  fItemVariationStore.LoadFromStream(aStream, fFontContainer->VariationAxes().Used());
}

// Sets one metric in each layer of a non-default master to the default layer's value plus the
// delta at that master's place. Glyphs get no new layers here.
void TVarImporter::ApplyMetricVariations(TStream& aStream, int64_t aStart, TItemVariationStore& aStore,
                                         uint32_t aMapOffset, TMetricKind aKind) {
  TFontContainer& font = *fFontContainer;
  // Per glyph the (outer, inner) pair; without a map glyph i uses (0, i).
  std::vector<std::pair<uint16_t, uint16_t>> map;
  bool implicit = aMapOffset == 0;
  if (!implicit) {
    CheckEnd(aStream, aStart, int64_t{aMapOffset} + 4, "HVAR");
    aStream.SetPosition(aStart + aMapOffset);
    const int32_t format = ReadUInt8(aStream);
    const int32_t entryFormat = ReadUInt8(aStream);
    // Format 1 has a 32-bit entry count, other formats are read with a 16-bit one.
    const int64_t count = format == 1 ? int64_t{ReadUInt32BE(aStream)} : int64_t{ReadUInt16BE(aStream)};
    // Bits 4 and 5 hold the entry size less 1, the low four bits the width of the inner index less
    // 1. An entry format of 0x13 means 2-byte entries with 4 inner bits, so entry 0x0025 is outer
    // 2, inner 5.
    const int32_t entrySize = ((entryFormat >> 4) & 3) + 1;
    const int32_t innerBits = (entryFormat & 0x0F) + 1;
    CheckEnd(aStream, aStart, aStream.Position() - aStart + count * entrySize, "HVAR");
    // Entries past the glyphs change nothing.
    const int64_t used = std::min<int64_t>(count, font.GlyphCount());
    for (int64_t i = 0; i < used; ++i) {
      const uint32_t entry = ReadUIntBE(aStream, entrySize);
      map.emplace_back(static_cast<uint16_t>(entry >> innerBits),
                       static_cast<uint16_t>(entry & ((uint32_t{1} << innerBits) - 1)));
    }
  }
  for (int32_t g = 0; g < font.GlyphCount(); ++g) {
    // Glyphs past the end of a map share its last entry: with 3 entries, glyph 7 uses entry 2. A
    // map without entries leaves (0, 0) for all glyphs.
    std::pair<uint16_t, uint16_t> index{0, 0};
    if (implicit)
      index = {0, static_cast<uint16_t>(g)};
    else if (!map.empty())
      index = map[std::min<size_t>(static_cast<size_t>(g), map.size() - 1)];
    TGlyphLayers& layers = font.Glyphs().Items(g)->Layers();
    TGlyphLayerMaster* defaultLayer = layers.DefaultMaster();
    // Without a default layer there is no value the deltas could be added to.
    if (defaultLayer == nullptr) continue;
    const TOutlineMetrics& base = defaultLayer->Metrics();
    for (int32_t l = 0; l < layers.Count(); ++l) {
      TGlyphLayerMaster* layer = layers[l];
      TFontMaster* master = layer->Master();
      // The default master's layer is the base itself. Changing it would shift the sums of the
      // layers that follow, since base is a reference to its metrics.
      if (master == nullptr || master->IsDefault()) continue;
      // A master between the peaks of a glyph's regions gets a fractional
      // advance (a glyph varying along the whole axis, at a master of the
      // outlines halfway): kept exact, so that the variations written again
      // see that it lies on the line and round once, where readers do.
      const double delta = aStore.GetDeltaExact(master->Tuple(), index.first, index.second);
      // The advances keep the fraction of the delta: 500 and 12.5 give 512.5. The vertical offset
      // is a whole number, with base and delta rounded separately.
      switch (aKind) {
        case TMetricKind::AdvanceWidth: layer->Metrics().InitAW(base.IntValueAW() + delta); break;
        case TMetricKind::AdvanceHeight: layer->Metrics().InitAH(base.IntValueAH() + delta); break;
        case TMetricKind::VerticalOffset:
          layer->Metrics().SetVerticalOffset(RoundToInt(base.VerticalOffset()) + RoundToInt(delta));
          break;
      }
    }
  }
}

void TVarImporter::LoadFromStreamHVAR(TStream& aStream) {
  const int64_t start = aStream.Position();
  CheckEnd(aStream, start, 20, "HVAR");
  // Another major version is passed over quietly, and the layers keep the advances they have.
  if (ReadUInt16BE(aStream) != 1) return;
  ReadUInt16BE(aStream);
  const uint32_t storeOffset = ReadUInt32BE(aStream);
  // The side-bearing maps that follow in the header are not read. An advance map of 0 is valid and
  // means that glyph i uses entry (0, i).
  const uint32_t advanceMap = ReadUInt32BE(aStream);
  TItemVariationStore store;
  aStream.SetPosition(start + storeOffset);
  store.LoadFromStream(aStream, fFontContainer->VariationAxes().Used());
  ApplyMetricVariations(aStream, start, store, advanceMap, TMetricKind::AdvanceWidth);
}

void TVarImporter::LoadFromStreamVVAR(TStream& aStream) {
  const int64_t start = aStream.Position();
  CheckEnd(aStream, start, 24, "VVAR");
  if (ReadUInt16BE(aStream) != 1) return;
  ReadUInt16BE(aStream);
  const uint32_t storeOffset = ReadUInt32BE(aStream);
  const uint32_t advanceMap = ReadUInt32BE(aStream);
  // Steps over the offsets of the two side-bearing maps to reach that of the vertical origin.
  ReadUInt32BE(aStream);
  ReadUInt32BE(aStream);
  const uint32_t originMap = ReadUInt32BE(aStream);
  TItemVariationStore store;
  aStream.SetPosition(start + storeOffset);
  store.LoadFromStream(aStream, fFontContainer->VariationAxes().Used());
  ApplyMetricVariations(aStream, start, store, advanceMap, TMetricKind::AdvanceHeight);
  // Here 0 means that the table has no origin variations, not an implicit map as for the advances;
  // without this test the origins would get the deltas of the advances.
  if (originMap != 0) ApplyMetricVariations(aStream, start, store, originMap, TMetricKind::VerticalOffset);
}

// Makes the masters and layers from what the gvar and MVAR loaders collected. To be called once
// per import: the instance coordinates are converted in place, so a second call would convert them
// again.
void TVarImporter::InstantiateMasters() {
  TFontContainer& font = *fFontContainer;
  TVariationAxes& axes = font.VariationAxes();
  TFontMasters& masters = font.FontMasters();
  TVarInstances& instances = font.VarInstances();
  for (int32_t i = 0; i < instances.Count(); ++i) {
    TVarCoordinates& coordinates = instances.Items(i).fCoordinates;
    // Stops at the shorter list, because STAT may have added axes for which the instances have no
    // coordinate.
    for (int32_t c = 0; c < coordinates.Count() && c < axes.Count(); ++c)
      coordinates.Put(c, static_cast<float>(axes.Items(c).UserToDesignSpace(coordinates[c])));
  }

  // Count the distinct locations first: a hostile file could otherwise ask
  // for a master per header.
  std::set<std::vector<int32_t>> locations;
  for (int32_t g = 0; g < fGlyphVariations.Count(); ++g) {
    TTupleVariationHeaders& headers = fGlyphVariations.Items(g);
    for (int32_t h = 0; h < headers.Count(); ++h) {
      TTupleVariationHeader& header = headers.Items(h);
      for (const TVarTuple* tuple : {&header.PeakTuple(), &header.StartTuple(), &header.EndTuple()}) {
        std::vector<int32_t> key;
        // Compares places in steps of 1/16384, the precision tuples have in the file: 0.5 becomes
        // 8192. Values that differ by less than float noise thus count as one place.
        for (int32_t a = 0; a < tuple->Count(); ++a) key.push_back(RoundToInt((*tuple)[a] * 16384));
        locations.insert(std::move(key));
        if (static_cast<int32_t>(locations.size()) > cMaxMasterLocations)
          throw EVARException(Format("Too many variation master locations (%d)", {static_cast<int32_t>(locations.size())}));
      }
    }
  }

  // Holds pointers to the tuples inside the headers, so fGlyphVariations must not change before
  // ForceMasters has returned.
  TVarTupleRefs tuples;
  for (int32_t g = 0; g < fGlyphVariations.Count(); ++g) {
    TTupleVariationHeaders& headers = fGlyphVariations.Items(g);
    for (int32_t h = 0; h < headers.Count(); ++h) {
      TTupleVariationHeader& header = headers.Items(h);
      for (TVarTuple* tuple : {&header.PeakTuple(), &header.StartTuple(), &header.EndTuple()}) tuples.Add(tuple);
    }
  }
  // All places are handed over in one call, before the metrics are applied and before the finder
  // below is built over the masters.
  masters.ForceMasters(tuples, true);

  if (fValueRecords.Count() > 0) {
    for (int32_t m = 0; m < masters.Count(); ++m) {
      TFontMaster& master = masters.Items(m);
      // Font-wide metric deltas go to primary masters alone.
      if (!master.IsPrimary()) continue;
      for (int32_t r = 0; r < fValueRecords.Count(); ++r) fItemVariationStore.Apply(master, fValueRecords.Items(r));
    }
    // Built after the deltas are applied, because it works out from the masters' metrics where
    // these vary.
    TFontMetricsInterpolator interpolator(&axes, masters);
    interpolator.DoPrepare();
    TFontMetricsHeaders& headers = interpolator.FontMetricsHeaders();
    for (int32_t h = 0; h < headers.Count(); ++h) {
      TFontMaster* master = nullptr;
      // A master at the peak of a metric variation is made primary; a peak without a master is
      // passed over and gets none.
      if (masters.FindByTuple(headers.Items(h).PeakTuple(), master)) masters.ForcePrimary(*master);
    }
    masters.InvalidateInstance();
  }

  // Every place has its master now: each glyph's are found by an index,
  // and its layers by a set, not by a search per header.
  TFontMasterFinder finder(masters);
  std::vector<TFontMaster*> placed;
  for (int32_t g = 0; g < fGlyphVariations.Count(); ++g) {
    TTupleVariationHeaders& headers = fGlyphVariations.Items(g);
    placed.clear();
    for (int32_t h = 0; h < headers.Count(); ++h) {
      TTupleVariationHeader& header = headers.Items(h);
      // Three masters per header, in the order peak, start, end: those of header 2 are placed[6],
      // placed[7] and placed[8]. GenerateLayers receives them as this flat list, so the order must
      // not change.
      for (const TVarTuple* tuple : {&header.PeakTuple(), &header.StartTuple(), &header.EndTuple()})
        placed.push_back(&ForceMasterAt(finder, *tuple));
    }
    headers.GenerateLayers(placed);
  }
}

}  // namespace quillane
