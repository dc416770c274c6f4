/*
 * Serialises the font's axes, instances and deltas as big-endian OpenType variation tables.
 * Headers hold offsets and counts that come before the data they describe, so the gvar, HVAR and
 * STAT writers build variable-sized parts in memory streams first, while the other writers compute
 * sizes from counts. HVAR and MVAR follow one pattern: nonzero deltas are paired with regions of a
 * local item variation store, and records then point into that store. The writers share just the
 * font pointer, but the STAT writer also rebuilds the axis ids in the font.
 */
#include "font/files/export/var_exporter.h"

#include <memory>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/delta_set_index_map.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/style_attributes.h"
#include "font/variation/tuple_variations.h"
#include "font/variation/var_instances.h"
#include "font/variation/variation_axes.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// Copies the whole buffer from its first byte, wherever the source's own position stands.
void WriteStream(TStream& aStream, TMemoryStream& aSource) {
  aStream.WriteBuffer(aSource.Memory(), aSource.Size());
}

}  // namespace

void TVarExporter::SaveToStreamFvar(TStream& aStream) {
  TVariationAxes& axes = fFontContainer->VariationAxes();
  TVarInstances& instances = fFontContainer->VarInstances();
  const int32_t axisCount = axes.Used();
  const bool postScriptNames = instances.IncludesPostScriptNames();
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  // The axis records start right after this header of eight 16-bit fields, 16 bytes in all.
  WriteUInt16BE(aStream, 16);
  WriteUInt16BE(aStream, 2);
  WriteUInt16BE(aStream, axisCount);
  // Size of one axis record: a 4-byte tag, three 4-byte Fixed values, then 2 bytes each for flags
  // and name id.
  WriteUInt16BE(aStream, 20);
  WriteUInt16BE(aStream, instances.IncludesCount());
  // The instance size tells readers whether a PostScript name id is present: with two axes it is
  // 12 bytes without and 14 with. The same flag must therefore govern the write at the end of each
  // instance.
  WriteUInt16BE(aStream, 4 * axisCount + (postScriptNames ? 6 : 4));
  for (int32_t a = 0; a < axes.Count(); ++a) {
    const TVariationAxis& axis = axes.Items(a);
    if (!axis.axisUsed) continue;
    WriteTag(aStream, axis.AxisTag);
    WriteFixed(aStream, axis.minValue);
    WriteFixed(aStream, axis.defaultValue);
    WriteFixed(aStream, axis.maxValue);
    WriteUInt16BE(aStream, axis.Flags());
    WriteUInt16BE(aStream, axis.axisNameID);
  }
  for (int32_t i = 0; i < instances.Count(); ++i) {
    const TVarInstance& instance = instances.Items(i);
    if (!instance.fInclude) continue;
    WriteUInt16BE(aStream, instance.SubfamilyNameID);
    WriteUInt16BE(aStream, 0);
    for (int32_t a = 0; a < axes.Count(); ++a) {
      const TVariationAxis& axis = axes.Items(a);
      if (!axis.axisUsed) continue;
      const int32_t location = axis.LocationIndex();
      // An instance with no coordinate for this axis is placed at the axis default, so each record
      // still has one value per used axis.
      const bool placed = location >= 0 && location < instance.fCoordinates.Count();
      WriteFixed(aStream, placed ? axis.DesignCoordinateToUser(instance.fCoordinates[location]) : axis.defaultValue);
    }
    if (postScriptNames) WriteUInt16BE(aStream, instance.PostScriptNameID);
  }
}

void TVarExporter::SaveToStreamAvar(TStream& aStream) {
  TVariationAxes& axes = fFontContainer->VariationAxes();
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, axes.Used());
  // Segment maps carry no axis tag, so they must follow the order of the fvar axis records, with
  // the same unused axes skipped.
  for (int32_t a = 0; a < axes.Count(); ++a)
    if (axes.Items(a).axisUsed) axes.Items(a).SaveValueMapsToStream(aStream);
}

void TVarExporter::SaveToStreamGvar(TStream& aStream) {
  TFontContainer& font = *fFontContainer;
  const int32_t axisCount = font.VariationAxes().Used();
  TMemoryStream collected;
  TOffsets offsets;
  TVarTuples sharedTuples;
  // The leading 0 makes one more offset than there are glyphs: glyph g's data runs from offsets[g]
  // to offsets[g + 1], and equal offsets mean no data.
  offsets.Add(0);
  for (int32_t g = 0; g < font.GlyphCount(); ++g) {
    TGlyphContainer* glyph = font.Glyphs().Items(g);
    auto* interpolator = dynamic_cast<TGlyphLayerInterpolator*>(&glyph->Layers().GetInterpolator());
    // Throwing here leaves aStream untouched, as nothing is written to it until all the glyphs
    // have been collected.
    if (interpolator == nullptr) throw EVARException(Format("Glyph %d has no outline interpolator", {g}));
    // Shared tuples gather while the glyphs are saved, so their count, needed in the header, is
    // final only after this loop.
    interpolator->TupleVariationHeaders().SaveToStream(collected, sharedTuples);
    offsets.Add(static_cast<int32_t>(collected.Size()));
  }
  offsets.Finalize();
  const bool longOffsets = offsets.Format() == ofuint32;

  TMemoryStream data;
  if (longOffsets) {
    WriteStream(data, collected);
  } else {
    // Short gvar offsets store half the byte position, so each glyph's data must start on an even
    // byte: 5 bytes get one zero byte, and the next glyph starts at 6. The offsets read here still
    // index the unpadded bytes in collected.
    for (int32_t g = 0; g + 1 < offsets.Count(); ++g) {
      const int32_t length = offsets[g + 1] - offsets[g];
      if (length == 0) continue;
      data.WriteBuffer(collected.Memory() + offsets[g], length);
      if (length % 2 != 0) WriteUInt8(data, 0);
    }
  }
  const int64_t offsetArraySize = offsets.Size();
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, axisCount);
  WriteUInt16BE(aStream, sharedTuples.Count());
  WriteUInt32BE(aStream, 20 + offsetArraySize);
  WriteUInt16BE(aStream, font.GlyphCount());
  WriteUInt16BE(aStream, longOffsets ? 1 : 0);
  // The glyph data follows the 20-byte header, the offsets and the shared tuples, which take 2
  // bytes per axis. With 12 bytes of offsets, 2 axes and 3 tuples it starts at 20 + 12 + 12 = 44.
  WriteUInt32BE(aStream, 20 + offsetArraySize + 2 * int64_t{axisCount} * sharedTuples.Count());
  offsets.SaveToFontStream(aStream);
  sharedTuples.SaveToStream(aStream);
  WriteStream(aStream, data);
}

void TVarExporter::SaveToStreamHVAR(TStream& aStream) {
  TFontContainer& font = *fFontContainer;
  TItemVariationStore store;
  TDeltaSetIndexMap map;
  for (int32_t g = 0; g < font.GlyphCount(); ++g) {
    TGlyphContainer* glyph = font.Glyphs().Items(g);
    TGlyphLayerInterpolatorAdvanceWidth interpolator(&font.VariationAxes(), glyph->Layers());
    interpolator.DoPrepare();
    auto entry = std::make_unique<TItemVariationOptimizeEntry>();
    TTupleVariationHeadersAdvanceWidth& headers = interpolator.TupleVariationHeaders();
    for (int32_t h = 0; h < headers.Count(); ++h) {
      const TTupleVariationHeaderAdvanceWidth& header = headers.Items(h);
      // Skipping zero deltas saves regions, yet a glyph left with none still gets its entry, so
      // the map keeps one row per glyph in glyph order.
      if (header.DeltaAdvanceWidth() == 0) continue;
      entry->RegionIndexes().Add(store.ForceRegion(header));
      entry->DeltaSet().Add(header.DeltaAdvanceWidth());
    }
    // The record's address must be taken before the move empties entry; moving the unique_ptr does
    // not move the object itself.
    map.Add(&entry->ValueRecord());
    store.CollectVariation(std::move(entry));
  }
  store.ProcessCollectedEntries();
  TMemoryStream storeBytes, mapBytes;
  store.SaveToStream(storeBytes, font.VariationAxes());
  map.SaveToStream(mapBytes);
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  WriteUInt32BE(aStream, 20);
  // The advance width map comes straight after the store: a 100-byte store puts it at 120. The two
  // zero offsets that follow mean no side bearing maps.
  WriteUInt32BE(aStream, 20 + storeBytes.Size());
  WriteUInt32BE(aStream, 0);
  WriteUInt32BE(aStream, 0);
  WriteStream(aStream, storeBytes);
  WriteStream(aStream, mapBytes);
}

void TVarExporter::SaveToStreamMVAR(TStream& aStream) {
  TFontContainer& font = *fFontContainer;
  TItemVariationStore store;
  TMVValueRecords records;
  TFontMetricsHeaders& headers = font.FontMasters().GetInterpolator().FontMetricsHeaders();
  for (int32_t k = 0; k < cVariationMetricCount; ++k) {
    const TTag& tag = cVariationMetricTags[static_cast<size_t>(k)];
    // The system keeps the clipping descent negative; the file's
    // usWinDescent is positive, so its deltas change sign.
    const int32_t sign = k == vmHcld ? -1 : 1;
    // A one-row table for this metric alone; a region and its delta are added together so that
    // they match by position.
    TItemVariationDataSubtable temp;
    TDeltaSet& row = temp.AddDeltaSet();
    for (int32_t h = 0; h < headers.Count(); ++h) {
      TFontMetricsHeader& header = headers.Items(h);
      const int32_t delta = header.Delta(k);
      if (delta == 0) continue;
      temp.RegionIndexes.Add(store.ForceRegion(header));
      row.Add(sign * delta);
    }
    // A metric that does not vary gets no record, which leaves it at its default value throughout.
    if (temp.RegionIndexes.Count() == 0) continue;
    TMVValueRecord& record = records.Add(std::make_unique<TMVValueRecord>());
    record.valueTag = tag;
    store.MergeVariation(temp, record);
  }
  // MVAR requires its records in tag order, since readers may search them by bisection.
  records.SortByTag();
  const int32_t count = records.Count();
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, 8);
  WriteUInt16BE(aStream, count);
  // The store starts after the 12-byte header and 8 bytes per record: three records put it at 36.
  WriteUInt16BE(aStream, 12 + 8 * count);
  for (int32_t i = 0; i < count; ++i) {
    const TMVValueRecord& record = records.Items(i);
    WriteTag(aStream, record.valueTag);
    WriteUInt16BE(aStream, record.deltaSetOuterIndex);
    WriteUInt16BE(aStream, record.deltaSetInnerIndex);
  }
  store.SaveToStream(aStream, font.VariationAxes());
}

void TVarExporter::SaveToStreamSTAT(TStream& aStream) {
  TVariationAxes& axes = fFontContainer->VariationAxes();
  TStyleAttributes& attributes = fFontContainer->StyleAttributes();
  TStatAxisValues& values = attributes.StatAxisValues;
  axes.RebuildIds();
  // Unlike fvar, STAT lists the unused axes too, so Count() is taken here instead of Used().
  const int32_t axisCount = axes.Count();
  const int32_t valueCount = values.Count();
  const int64_t designAxesOffset = axisCount > 0 ? 20 : 0;
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 2);
  WriteUInt16BE(aStream, 8);
  WriteUInt16BE(aStream, axisCount);
  WriteUInt32BE(aStream, designAxesOffset);
  WriteUInt16BE(aStream, valueCount);
  // The value offsets follow the 20-byte header and 8 bytes per axis: two axes give 36. Without
  // values the offset is null.
  WriteUInt32BE(aStream, valueCount > 0 ? designAxesOffset + 8 * int64_t{axisCount} : 0);
  WriteUInt16BE(aStream, attributes.ElidedFallbackNameID);
  for (int32_t a = 0; a < axisCount; ++a) {
    const TVariationAxis& axis = axes.Items(a);
    WriteTag(aStream, axis.AxisTag);
    WriteUInt16BE(aStream, axis.axisNameID);
    WriteUInt16BE(aStream, axis.axisOrdering);
  }
  TMemoryStream tables;
  for (int32_t v = 0; v < valueCount; ++v) {
    // Offsets count from the start of the offset array, which goes to aStream while the tables
    // wait in memory. With three values the first is 6; if that table is format 1, 12 bytes long,
    // the second is 18.
    const int64_t offset = 2 * int64_t{valueCount} + tables.Size();
    // Offsets are 16-bit, so larger ones cannot be stored. By this point the header and axis
    // records are already in aStream.
    if (offset > 0xFFFF) throw EVARException("The STAT table is too large");
    WriteUInt16BE(aStream, offset);
    const TStatAxisValue& value = values.Items(v);
    WriteUInt16BE(tables, value.format);
    const TAxisCombinations& items = value.axisCombinations;
    if (value.format >= 1 && value.format <= 3) {
      const TAxisItem* first = items.Count() > 0 ? &items.Items(0) : nullptr;
      WriteUInt16BE(tables, first != nullptr && first->axis != nullptr ? first->axis->ItemIndex() : 0);
      WriteUInt16BE(tables, value.Flags());
      WriteUInt16BE(tables, value.valueNameID);
      WriteFixed(tables, first != nullptr ? first->value : 0);
      if (value.format == 2) {
        WriteInt32BE(tables, value.rangeMinValue.AsFixed());
        WriteInt32BE(tables, value.rangeMaxValue.AsFixed());
      } else if (value.format == 3) {
        WriteFixed(tables, value.linkedValue);
      }
    } else if (value.format == 4) {
      // Format 4 names a combination, so it starts with the number of axis and value pairs where
      // the other formats have a single axis index.
      WriteUInt16BE(tables, items.Count());
      WriteUInt16BE(tables, value.Flags());
      WriteUInt16BE(tables, value.valueNameID);
      for (int32_t i = 0; i < items.Count(); ++i) {
        const TAxisItem& item = items.Items(i);
        WriteUInt16BE(tables, item.axis != nullptr ? item.axis->ItemIndex() : 0);
        WriteFixed(tables, item.value);
      }
    }
  }
  WriteStream(aStream, tables);
}

}  // namespace quillane
