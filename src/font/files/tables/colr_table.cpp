/*
 * Reads and writes a version 0 COLR table through two owned lists: base glyph records and the
 * layer records they index. LoadFromStream fills the lists by seeking to each record array;
 * SaveToStream writes the arrays back to back, then returns to the header to enter their offsets.
 * Offsets count from where the table starts in the stream, so both methods note that position
 * before they touch a field.
 */
#include "font/files/tables/colr_table.h"

#include <memory>

#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

constexpr int64_t kColrHeaderSize = 14;
constexpr int64_t kBaseGlyphRecordSize = 6;

}  // namespace

TTableCOLR::TTableCOLR(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableCOLR", "COLR", aTableTag);
}

// FVersion is left alone; LoadFromStream reads a new one right after this call.
void TTableCOLR::Clear() {
  BaseGlyphs.Clear();
  GlyphLayers.Clear();
}

void TTableCOLR::LoadFromStream(TStream& aStream) {
  Clear();
  const int64_t start = aStream.Position();
  FVersion = ReadUInt16BE(aStream);
  if (FVersion == 1) {
    LogFontWarning("Unsupported COLR table version (%d)", {FVersion});
    return;
  }
  if (FVersion > 1) RaiseFontExceptionFmt("Unknown COLR table version (%d)", {FVersion});
  const uint16_t numBaseGlyphRecords = ReadUInt16BE(aStream);
  const uint32_t baseGlyphRecordsOffset = ReadUInt32BE(aStream);
  const uint32_t layerRecordsOffset = ReadUInt32BE(aStream);
  const uint16_t numLayerRecords = ReadUInt16BE(aStream);
  // A count of zero skips the seek, so the offset of an absent array has no effect. Seeking lets
  // the two arrays lie in either order.
  if (numBaseGlyphRecords > 0) {
    aStream.SetPosition(start + baseGlyphRecordsOffset);
    for (uint16_t i = 0; i < numBaseGlyphRecords; ++i) {
      auto record = std::make_unique<TColrBaseGlyph>();
      record->GlyphIndex = ReadUInt16BE(aStream);
      record->FirstLayerIndex = ReadUInt16BE(aStream);
      record->NumLayers = ReadUInt16BE(aStream);
      BaseGlyphs.Add(std::move(record));
    }
  }
  if (numLayerRecords > 0) {
    aStream.SetPosition(start + layerRecordsOffset);
    for (uint16_t i = 0; i < numLayerRecords; ++i) {
      auto record = std::make_unique<TColrGlyphLayer>();
      record->GlyphIndex = ReadUInt16BE(aStream);
      record->PaletteIndex = ReadUInt16BE(aStream);
      GlyphLayers.Add(std::move(record));
    }
  }
}

void TTableCOLR::SaveToStream(TStream& aStream) {
  if (FVersion != 0) return;
  const int64_t start = aStream.Position();
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, BaseGlyphs.Count());
  WriteUInt32BE(aStream, 0);
  WriteUInt32BE(aStream, 0);
  WriteUInt16BE(aStream, GlyphLayers.Count());
  for (int32_t i = 0; i < BaseGlyphs.Count(); ++i) {
    const TColrBaseGlyph& record = BaseGlyphs.Items(i);
    WriteUInt16BE(aStream, record.GlyphIndex);
    WriteUInt16BE(aStream, record.FirstLayerIndex);
    WriteUInt16BE(aStream, record.NumLayers);
  }
  for (int32_t i = 0; i < GlyphLayers.Count(); ++i) {
    const TColrGlyphLayer& record = GlyphLayers.Items(i);
    WriteUInt16BE(aStream, record.GlyphIndex);
    WriteUInt16BE(aStream, record.PaletteIndex);
  }
  const int64_t end = aStream.Position();
  // Skips the version and the base record count, 2 bytes each, to reach the two offsets written as
  // zeros above. With 3 base glyphs they become 14 and 14 + 6 * 3 = 32.
  aStream.SetPosition(start + 4);
  WriteUInt32BE(aStream, kColrHeaderSize);
  WriteUInt32BE(aStream, kColrHeaderSize + kBaseGlyphRecordSize * BaseGlyphs.Count());
  aStream.SetPosition(end);
}

}  // namespace quillane
