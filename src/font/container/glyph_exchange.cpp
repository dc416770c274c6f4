// The exchange streams of one glyph: the glyph data record (properties,
// code points and colour, taken over by property flags when read) and the
// universal record of one layer with its anchors.
#include <array>
#include <memory>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/project_stream.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/layer_kinds.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/exception.h"

namespace quillane {

namespace {

// The offsets at the record's start: end, name, note, type, auto-attach,
// expressions, code points, colour layers, SVG document.
enum TGlyphDataPart : uint8_t {
  // The order is that of the offsets in the stream, so moving or inserting a value changes the
  // record's layout. The end comes first in the header although its offset is the last one known.
  gdEnd,
  gdName,
  gdNote,
  gdType,
  gdAutoAttach,
  gdExpressions,
  gdCodePoints,
  gdColorLayers,
  gdSvg,
  gdPartCount
};
// Nine offsets of four bytes make 36 bytes; no part can begin before that.
constexpr int32_t kGlyphDataHeaderSize = 4 * gdPartCount;

// Two offsets: the layer data and the anchor data.
constexpr int32_t kUniversalHeaderSize = 8;

}  // namespace

// ---- the glyph data record

void TGlyphContainer::SaveGlyphDataToStream(TStream& aStream) {
  fFontContainer->UpdateIndexes();
  const int64_t start = aStream.Position();
  std::array<int32_t, gdPartCount> offsets{};
  for (int32_t offset : offsets) WriteInt32(aStream, offset);
  auto begin = [&](TGlyphDataPart aPart) { offsets[aPart] = static_cast<int32_t>(aStream.Position() - start); };
  begin(gdName);
  WriteUnicodeString(aStream, fName);
  begin(gdNote);
  WriteUnicodeString(aStream, fGlyphNote);
  // The tag and the export options have no offset of their own. They follow the note directly, and
  // the reader must fetch them in this order.
  fTagObject->SaveToStream(aStream);
  WriteUInt16(aStream, static_cast<uint16_t>(fExportOptions.Bits()));
  begin(gdType);
  WriteUInt8(aStream, fOTType);
  WriteUInt16(aStream, static_cast<uint16_t>(fLigaCompCount));
  begin(gdAutoAttach);
  WriteUInt8(aStream, fAutoAttach ? 1 : 0);
  begin(gdExpressions);
  SaveExpressionsToStream(aStream);
  begin(gdCodePoints);
  fCodepoints.SaveToStream(aStream);
  begin(gdColorLayers);
  SaveColorDataToStreamCB(aStream);
  begin(gdSvg);
  ColorSVGDocumentToStreamEx(aStream);
  begin(gdEnd);
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  for (const int32_t offset : offsets) WriteInt32(aStream, offset);
  // Back behind the record, so that the caller's next write does not land in the parts.
  aStream.SetPosition(end);
}

// Checks the header completely before the glyph is touched, then jumps to the parts the flags ask
// for. The metrics flags have no effect here.
void TGlyphContainer::LoadGlyphDataFromStream(TStream& aStream, TGlyphPropertyFlags aGlyphPropertyFlags,
                                              TMetricsPropertyFlags /*aMetricsPropertyFlags*/,
                                              TCharacterPropertyFlag aCharacterPropertyFlag) {
  const int64_t start = aStream.Position();
  NeedStreamBytes(aStream, kGlyphDataHeaderSize);
  std::array<int32_t, gdPartCount> offsets{};
  // The end is added to a 64-bit start below, so a large offset cannot wrap around in that sum.
  for (int32_t& offset : offsets) offset = ReadInt32(aStream);
  // Every part lies inside the record, and the record inside the stream.
  if (offsets[gdEnd] < kGlyphDataHeaderSize || start + offsets[gdEnd] > aStream.Size())
    throw EReadError("Stream read error");
  for (int32_t i = gdName; i < gdPartCount; ++i)
    if (offsets[i] < kGlyphDataHeaderSize || offsets[i] > offsets[gdEnd]) throw EReadError("Stream read error");
  auto at = [&](TGlyphDataPart aPart) { aStream.SetPosition(start + offsets[aPart]); };

  if (aGlyphPropertyFlags.Contains(gpfName)) {
    at(gdName);
    // The name may already belong to another glyph of this font, so it passes through
    // ForceUniqueGlyphName and can differ from the one in the record.
    SetName(fFontContainer->ForceUniqueGlyphName(this, ReadUnicodeString(aStream)));
  }
  if (aGlyphPropertyFlags.Contains(gpNoteTagExport)) {
    at(gdNote);
    // Note, tag and options are read into locals first; a failing read then leaves the glyph's own
    // note and tag unchanged.
    std::string note = ReadUnicodeString(aStream);
    NeedStreamBytes(aStream, 6 + 2);
    TTagObject tag(&fFontContainer->Tags());
    tag.LoadFromStream(aStream);
    const uint16_t exportOptions = ReadUInt16(aStream);
    fGlyphNote = std::move(note);
    // An index refers to a place in a tag list, which may differ between fonts. The tag is
    // therefore carried over by its colour, and ForceColor supplies the index in this font's list.
    if (tag.TagType() == ttIndex) {
      fTagObject->SetTagIndex(fFontContainer->Tags().ForceColor(tag.TagColor()));
    } else {
      fTagObject->Assign(tag);
    }
    SetExportOptions(TGlyphExportOptions::FromBits(exportOptions));
  }
  if (aGlyphPropertyFlags.Contains(gpType)) {
    at(gdType);
    NeedStreamBytes(aStream, 3);
    const uint8_t type = ReadUInt8(aStream);
    // Tested before the cast, so that no number beyond the last type reaches SetOTType.
    if (type > gotAuto) throw EReadError("Stream read error");
    SetOTType(static_cast<TGlyphOpenTypeType>(type));
    SetLigaCompCount(ReadUInt16(aStream));
  }
  // Auto-attach has no flag of its own and is taken over together with gpAllLayers.
  if (aGlyphPropertyFlags.Contains(gpAllLayers)) {
    at(gdAutoAttach);
    SetAutoAttach(ReadUInt8Checked(aStream) != 0);
  }
  if (aGlyphPropertyFlags.Contains(gpExpressions)) {
    at(gdExpressions);
    LoadExpressionsFromStream(aStream);
  }

  at(gdCodePoints);
  TIntegerList codepoints;
  codepoints.LoadFromStream(aStream);
  // The characters below are attached by fGlyphIndex, which must be current at that point.
  fFontContainer->UpdateIndexes();
  // Suppose this glyph has 41, another glyph has 42, and the record lists 42 and 43. Keep leaves
  // 42 with the other glyph and gives 41 and 43 here; overrule gives 42 and 43; add gives 41, 42
  // and 43; none leaves 41 alone.
  switch (aCharacterPropertyFlag) {
    case cpfKeep:
      for (const int32_t codepoint : codepoints)
        if (fFontContainer->CharacterByCodepoint(codepoint) == nullptr) fFontContainer->AddCharacter(codepoint, fGlyphIndex);
      break;
    case cpfOverrule:
      // The code points are first taken from whichever glyph holds them, so that a code point does
      // not end up with two glyphs.
      fFontContainer->DeleteCharactersByCodepoint(codepoints);
      ClearCodePoints();
      fFontContainer->AddCharacters(codepoints, fGlyphIndex);
      break;
    case cpfAdd:
      fFontContainer->DeleteCharactersByCodepoint(codepoints);
      fFontContainer->AddCharacters(codepoints, fGlyphIndex);
      break;
    case cpfNone:
      break;
  }

  if (aGlyphPropertyFlags.Contains(gpOutlineColor)) {
    at(gdColorLayers);
    LoadColorDataFromStreamCB(aStream);
    at(gdSvg);
    NeedStreamBytes(aStream, 4);
    ColorSVGDocumentFromStreamEx(aStream);
  }
  // Parts may have been skipped or read out of order; this puts the stream behind the record in
  // any case, ready for whatever follows.
  at(gdEnd);
}

// ---- the universal record of one layer

void TGlyphContainer::SaveInstanceToUniversalStream(TStream& aStream, TBaseLayer* aBaseLayer) {
  const int64_t start = aStream.Position();
  WriteInt32(aStream, 0);
  WriteInt32(aStream, 0);
  const int64_t layer = aStream.Position();
  {
    // The inner block releases the instance as soon as its layer is written, before the anchors
    // are saved.
    const std::unique_ptr<TLayerInstance> instance = fLayers->InstanceNeededEx(aBaseLayer);
    instance->Layer().SaveToUniversalStream(aStream);
  }
  const int64_t anchors = aStream.Position();
  fFontContainer->GetFeatureSet().Anchors().SaveToUniversalStreamInstance(aStream, this, aBaseLayer);
  aStream.SetPosition(start);
  WriteInt32(aStream, static_cast<int32_t>(layer - start));
  WriteInt32(aStream, static_cast<int32_t>(anchors - start));
  // Goes to the end of the stream, not to a remembered position, so the record is expected to be
  // the last thing in it.
  aStream.Seek(0, soEnd);
}

// Loads into a master layer: that of aBaseLayer, or the default master when aBaseLayer is null. A
// base layer that is no master raises an exception, even though saving accepts one.
void TGlyphContainer::LoadInstanceFromUniversalStream(TStream& aStream, TBaseLayer* aBaseLayer, bool aSameFont,
                                                      double aScale, TGlyphPropertyFlags aGlyphPropertyFlags,
                                                      TMetricsPropertyFlags aMetricsPropertyFlags) {
  const int64_t start = aStream.Position();
  const int32_t layerOffset = ReadInt32Checked(aStream);
  const int32_t anchorOffset = ReadInt32Checked(aStream);
  // The layer data cannot overlap the eight header bytes, and the anchors cannot come before the
  // layer.
  if (layerOffset < kUniversalHeaderSize || anchorOffset < layerOffset) throw EReadError("Stream read error");
  TFontMaster* master = aBaseLayer != nullptr ? aBaseLayer->AsMaster() : fFontContainer->FontMasters().DefaultMaster();
  if (master == nullptr) RaiseFontException("The font has no default master");
  TGlyphLayerMaster* layer = fLayers->ForceMaster(master, false);
  SeekChecked(aStream, start, layerOffset);
  layer->LoadFromUniversalStream(aStream, aSameFont, aScale, aGlyphPropertyFlags, aMetricsPropertyFlags);
  // Without gpAnchors the stream stays where the layer's reading ended, so a caller cannot count
  // on standing behind the whole record.
  if (aGlyphPropertyFlags.Contains(gpAnchors)) {
    SeekChecked(aStream, start, anchorOffset);
    fFontContainer->GetFeatureSet().Anchors().LoadFromUniversalStreamInstance(aStream, this, aScale, master);
  }
}

}  // namespace quillane
