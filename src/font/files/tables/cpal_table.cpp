/*
 * Converts a CPAL table between its stream form and two lists: palettes that hold a start index
 * and colours that hold one word each. LoadFromStream cuts the claimed counts down to what the
 * stream can hold before it creates a record. SaveToStream writes header, palettes and colours in
 * one pass, then fills in the colour offset. Both move a colour byte by byte from the lowest bits
 * up, so a loaded colour is saved with the same bytes.
 */
#include "font/files/tables/cpal_table.h"

#include <algorithm>
#include <memory>

#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

constexpr int64_t kCpalHeaderSize = 12;

}  // namespace

TTableCPAL::TTableCPAL(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableCPAL", "CPAL", aTableTag);
}

void TTableCPAL::Clear() {
  Palettes.Clear();
  Colors.Clear();
}

void TTableCPAL::LoadFromStream(TStream& aStream) {
  Clear();
  const int64_t start = aStream.Position();
  FVersion = ReadUInt16BE(aStream);
  if (FVersion > 1) RaiseFontExceptionFmt("Unknown CPAL table version (%d)", {FVersion});
  NumPaletteEntries = ReadUInt16BE(aStream);
  const uint16_t numPalettes = ReadUInt16BE(aStream);
  const uint16_t numColorRecords = ReadUInt16BE(aStream);
  const uint32_t colorRecordsArrayOffset = ReadUInt32BE(aStream);
  // NumPaletteEntries keeps the value just read even though the lists stay empty.
  if (NumPaletteEntries == 0 || numPalettes == 0 || numColorRecords == 0) return;
  // Records past the end of the table would read as zeros: a damaged table
  // of a few bytes would claim up to 65,535 palettes of colour 0. Only the
  // records the table holds are read.
  const int64_t end = aStream.Size();
  const int64_t colorsStart = start + colorRecordsArrayOffset;
  // With the table at 0, a stream of 26 bytes and a colour offset of 16, (26 - 12) / 2 = 7
  // palettes and (26 - 16) / 4 = 2 colours fit; claims of 2 and 3 then give 2 and 2. The max turns
  // an offset past the end into zero records instead of a negative count.
  const int64_t palettesHeld = std::max<int64_t>(0, end - (start + kCpalHeaderSize)) / 2;
  const int64_t colorsHeld = std::max<int64_t>(0, end - colorsStart) / 4;
  const int64_t palettes = std::min<int64_t>(numPalettes, palettesHeld);
  const int64_t colors = std::min<int64_t>(numColorRecords, colorsHeld);
  if (palettes < numPalettes || colors < numColorRecords)
    TWarningCollector::AddFmt(
        "[CPAL] The table claims %d palettes and %d colour records, but holds only %d and %d; these are read.",
        {numPalettes, numColorRecords, palettes, colors});
  for (int64_t i = 0; i < palettes; ++i) {
    auto palette = std::make_unique<TCPALPalette>();
    palette->FirstColorIndex = ReadUInt16BE(aStream);
    Palettes.Add(std::move(palette));
  }
  if (colors == 0) return;
  aStream.SetPosition(colorsStart);
  for (int64_t i = 0; i < colors; ++i) {
    // Blue, green, red, alpha: the word's bytes from the lowest up.
    auto color = std::make_unique<TCPALColor>();
    // Bytes 10 20 30 FF (hex) give the word 0xFF302010.
    for (int shift = 0; shift < 32; shift += 8) color->Color |= TAlphaColor{ReadUInt8(aStream)} << shift;
    Colors.Add(std::move(color));
  }
}

void TTableCPAL::SaveToStream(TStream& aStream) {
  if (FVersion != 0) return;
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, NumPaletteEntries);
  WriteUInt16BE(aStream, Palettes.Count());
  WriteUInt16BE(aStream, Colors.Count());
  const int64_t offsetPosition = aStream.Position();
  WriteUInt32BE(aStream, 0);
  for (int32_t i = 0; i < Palettes.Count(); ++i) WriteUInt16BE(aStream, Palettes.Items(i).FirstColorIndex);
  for (int32_t i = 0; i < Colors.Count(); ++i)
    for (int shift = 0; shift < 32; shift += 8) WriteUInt8(aStream, (Colors.Items(i).Color >> shift) & 0xFF);
  const int64_t end = aStream.Position();
  aStream.SetPosition(offsetPosition);
  // With 2 palettes the colours start at 12 + 2 * 2 = 16.
  WriteUInt32BE(aStream, kCpalHeaderSize + 2 * int64_t{Palettes.Count()});
  aStream.SetPosition(end);
}

}  // namespace quillane
