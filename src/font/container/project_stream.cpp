#include "font/container/project_stream.h"

#include <cmath>
#include <memory>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/layer_kinds.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/exception.h"

namespace quillane {

// ---- stream checks

void NeedBytes(TStream& aStream, int64_t aCount) { CheckStreamCount(aStream, 1, aCount); }

int32_t ReadInt32Checked(TStream& aStream) {
  NeedBytes(aStream, 4);
  return ReadInt32(aStream);
}

uint32_t ReadUInt32BEChecked(TStream& aStream) {
  NeedBytes(aStream, 4);
  return ReadUInt32BE(aStream);
}

uint16_t ReadUInt16Checked(TStream& aStream) {
  NeedBytes(aStream, 2);
  return ReadUInt16(aStream);
}

uint8_t ReadUInt8Checked(TStream& aStream) {
  NeedBytes(aStream, 1);
  return ReadUInt8(aStream);
}

std::string ReadUTF16BEStringChecked(TStream& aStream) {
  const int64_t start = aStream.Position();
  NeedBytes(aStream, 2);
  NeedBytes(aStream, 2 + ReadUInt16BE(aStream));
  aStream.SetPosition(start);
  return ReadUTF16BEStringPrefixed(aStream);
}

void SeekChecked(TStream& aStream, int64_t aBase, int64_t aOffset) {
  if (aOffset < 0 || aBase + aOffset > aStream.Size()) throw EReadError("Stream read error");
  aStream.SetPosition(aBase + aOffset);
}

namespace {

constexpr int32_t kGlyphSectionVersion = 10;
// Three offsets and the change date.
constexpr int32_t kGlyphRecordFixedSize = 20;

// Ends the update also when a step raises.
class TUpdateScope {
 public:
  TUpdateScope(TFontContainer& aFont, bool aDispatch) : fFont(aFont), fDispatch(aDispatch) { fFont.BeginUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;
  ~TUpdateScope() noexcept(false) {
    if (std::uncaught_exceptions() > fExceptions) {
      try {
        fFont.EndUpdate(false);
      } catch (...) {
      }
    } else {
      fFont.EndUpdate(fDispatch);
    }
  }

 private:
  TFontContainer& fFont;
  bool fDispatch;
  int fExceptions = std::uncaught_exceptions();
};

// Until the named instances copy themselves: every field the copy of an
// instance takes (not its position and not its selection).
void CopyVarInstance(TVarInstance& aTarget, const TVarInstance& aSource) {
  aTarget.SubfamilyNameID = aSource.SubfamilyNameID;
  aTarget.PostScriptNameID = aSource.PostScriptNameID;
  aTarget.flags = aSource.flags;
  aTarget.fInclude = aSource.fInclude;
  aTarget.fCoordinates.Assign(aSource.fCoordinates);
  TSingleNameList TVarInstance::* const kLists[] = {
      &TVarInstance::fStyleName,          &TVarInstance::fNamePostScript,
      &TVarInstance::fNameTypographicFamily, &TVarInstance::fNameTypographicSubfamily,
      &TVarInstance::fNameFontFamily,     &TVarInstance::fNameFontSubfamily,
      &TVarInstance::fNameUniqueFontID,   &TVarInstance::fNameFullFontName,
      &TVarInstance::fNameVersion,        &TVarInstance::fNameCompatibleFull,
      &TVarInstance::fNamePostScriptCIDFindfontName, &TVarInstance::fNameWWSFamily,
      &TVarInstance::fNameWWSSubfamily};
  for (TSingleNameList TVarInstance::* list : kLists) (aTarget.*list).Assign(aSource.*list);
  aTarget.fWeightClass = aSource.fWeightClass;
  aTarget.fWidthClass = aSource.fWidthClass;
  aTarget.fFamilyClass = aSource.fFamilyClass;
  aTarget.fPanose = aSource.fPanose;
  aTarget.fSelection = aSource.fSelection;
}

void CopyVarInstances(TVarInstances& aTarget, const TVarInstances& aSource) {
  aTarget.Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) CopyVarInstance(aTarget.AddInstance(), aSource.Items(i));
}

void CopyStyleAttributes(TStyleAttributes& aTarget, const TStyleAttributes& aSource) {
  if (aSource.StatAxisValues.Count() > 0) RaiseFontException("Copying STAT axis values is not available yet");
  aTarget.Clear();
  aTarget.ElidedFallbackNames.Assign(aSource.ElidedFallbackNames);
}

void CopyVariableFonts(TVFVariableFonts& aTarget, const TVFVariableFonts& aSource) {
  if (aSource.Count() > 0) RaiseFontException("Copying variable-font definitions is not available yet");
  aTarget.Clear();
}

}  // namespace

// ---- one glyph

void TGlyphContainer::SaveExpressionsToStream(TStream& aStream) const {
  for (const std::string* expression :
       {&fExpressionLSB, &fExpressionRSB, &fExpressionAW, &fExpressionTSB, &fExpressionBSB, &fExpressionAH})
    WriteUnicodeString(aStream, *expression);
}

void TGlyphContainer::LoadExpressionsFromStream(TStream& aStream) {
  std::string values[6];
  for (std::string& value : values) value = ReadUnicodeString(aStream);
  fExpressionLSB = std::move(values[0]);
  fExpressionRSB = std::move(values[1]);
  fExpressionAW = std::move(values[2]);
  fExpressionTSB = std::move(values[3]);
  fExpressionBSB = std::move(values[4]);
  fExpressionAH = std::move(values[5]);
  DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::SaveGlyphToStreamLL14(TStream& aStream) {
  const int64_t start = aStream.Position();
  for (int i = 0; i < 3; ++i) WriteInt32(aStream, 0);
  WriteInt64(aStream, DateTimeToLongDateTime(fLastChange));
  WriteUTF16BEStringPrefixed(aStream, fName);
  WriteUTF16BEStringPrefixed(aStream, fGlyphNote);
  fTagObject->SaveToStream(aStream);
  WriteUInt16(aStream, fOTType);
  WriteUInt16(aStream, static_cast<uint16_t>(fLigaCompCount));
  WriteUInt16(aStream, static_cast<uint16_t>(fExportOptions.Bits()));
  WriteUInt8(aStream, fAutoAttach ? 1 : 0);
  SaveExpressionsToStream(aStream);
  const int64_t layers = aStream.Position();
  fLayers->SaveToStreamLL14(aStream);
  const int64_t colour = aStream.Position();
  SaveColorDataToStream(aStream);
  ColorSVGDocumentToStreamEx(aStream);
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  WriteInt32(aStream, static_cast<int32_t>(end - start));
  WriteInt32(aStream, static_cast<int32_t>(layers - start));
  WriteInt32(aStream, static_cast<int32_t>(colour - start));
  aStream.SetPosition(end);
}

void TGlyphContainer::LoadGlyphFromStreamLL14(TStream& aStream, int32_t aVersion) {
  const int64_t start = aStream.Position();
  const int32_t end = ReadInt32Checked(aStream);
  const int32_t layers = ReadInt32Checked(aStream);
  const int32_t colour = ReadInt32Checked(aStream);
  // The parts lie in this order inside the record, and the record inside
  // the stream.
  if (layers < kGlyphRecordFixedSize || colour < layers || end < colour || start + end > aStream.Size())
    throw EReadError("Stream read error");
  NeedBytes(aStream, 8);
  fLastChange = LongDateTimeToDateTime(ReadInt64(aStream));
  fName = ReadUTF16BEStringChecked(aStream);
  fNameChanged = true;
  fGlyphNote = ReadUTF16BEStringChecked(aStream);
  NeedBytes(aStream, 6 + 7);
  fTagObject->LoadFromStream(aStream);
  const uint16_t type = ReadUInt16(aStream);
  if (type > gotAuto) throw EReadError("Stream read error");
  SetOTType(static_cast<TGlyphOpenTypeType>(type));
  SetLigaCompCount(ReadUInt16(aStream));
  SetExportOptions(TGlyphExportOptions::FromBits(ReadUInt16(aStream)));
  SetAutoAttach(ReadUInt8(aStream) != 0);
  if (aVersion > 5) LoadExpressionsFromStream(aStream);
  if (aStream.Position() > start + layers) throw EReadError("Stream read error");
  aStream.SetPosition(start + layers);
  fLayers->LoadGlyphFromStreamLL14(aStream, aVersion);
  if (aStream.Position() > start + colour) throw EReadError("Stream read error");
  aStream.SetPosition(start + colour);
  if (aVersion >= 8) {
    LoadColorDataFromStream(aStream);
  } else {
    LoadColorDataFromStreamCB(aStream);
  }
  NeedBytes(aStream, 4);
  ColorSVGDocumentFromStreamEx(aStream);
  if (aStream.Position() > start + end) throw EReadError("Stream read error");
  aStream.SetPosition(start + end);
}

void TGlyphContainer::AssignLL14(const TGlyphContainer& aSource) {
  fLastChange = aSource.fLastChange;
  fName = aSource.fName;
  fNameChanged = true;
  fGlyphNote = aSource.fGlyphNote;
  fTagObject->Assign(*aSource.fTagObject);
  fOTType = aSource.fOTType;
  fLigaCompCount = aSource.fLigaCompCount;
  fExportOptions = aSource.fExportOptions;
  fAutoAttach = aSource.fAutoAttach;
  fExpressionLSB = aSource.fExpressionLSB;
  fExpressionRSB = aSource.fExpressionRSB;
  fExpressionAW = aSource.fExpressionAW;
  fExpressionTSB = aSource.fExpressionTSB;
  fExpressionBSB = aSource.fExpressionBSB;
  fExpressionAH = aSource.fExpressionAH;
  TMemoryStream layers;
  aSource.fLayers->SaveToStreamLL14(layers);
  layers.SetPosition(0);
  fLayers->LoadGlyphFromStreamLL14(layers, kGlyphSectionVersion);
  for (int32_t i = 0; i < aSource.fColorGlyphs->Count(); ++i) {
    const TColorGlyph& layer = aSource.fColorGlyphs->GetItem(i);
    fColorGlyphs->Add(fFontContainer->Glyph(layer.Glyph()->GlyphIndex()), layer.PaletteEntryIndex());
  }
  if (aSource.fColorSVGDocument->Size() > 0) {
    fColorSVGDocument->Seek(0, soEnd);
    fColorSVGDocument->WriteBuffer(aSource.fColorSVGDocument->Memory(), aSource.fColorSVGDocument->Size());
  }
}

// ---- the whole font

void TFontContainer::AssignGlyphs(const TFontContainer& aSource) {
  // The colour layers are copied by the indexes of the glyphs they show:
  // the source's indexes are brought up to date first (a cache, not a
  // change).
  const_cast<TFontContainer&>(aSource).UpdateIndexes();
  SetGlyphCount(aSource.GlyphCount());
  for (int32_t i = 0; i < aSource.GlyphCount(); ++i) Glyph(i)->AssignLL14(*aSource.Glyph(i));
}

void TFontContainer::AssignLL14(const TFontContainer& aSource) {
  TUpdateScope update(*this, false);
  ClearAll();
  fPalettes->Assign(*aSource.fPalettes);
  fFontId = aSource.fFontId;
  fIncludesVertical = aSource.fIncludesVertical;
  fIsSymbol = aSource.fIsSymbol;
  fColorPaletteIndex = aSource.fColorPaletteIndex;
  fColorPaletteEntryIndex = aSource.fColorPaletteEntryIndex;

  fVariationAxes->Assign(*aSource.fVariationAxes);
  fFontMasters->Assign(*aSource.fFontMasters);
  CopyVarInstances(*fVarInstances, *aSource.fVarInstances);
  CopyStyleAttributes(*fStyleAttributes, *aSource.fStyleAttributes);
  CopyVariableFonts(*fVariableFonts, *aSource.fVariableFonts);

  // A master only by its own name: an interpolated layer has none, and
  // masters may be unnamed.
  TBaseLayer* sourceLayer = aSource.fLayerInstance->Layer();
  TFontMaster* master = nullptr;
  if (sourceLayer == nullptr) {
    fLayerInstance->SetLayer(fFontMasters->DefaultMaster());
  } else if (sourceLayer->IsMaster() && fFontMasters->FindByName(sourceLayer->Name(), master)) {
    fLayerInstance->SetLayer(master);
  } else {
    fLayerInstance->SetInstance(sourceLayer->Tuple());
  }

  fTags->Assign(*aSource.fTags);
  fGlobalMetrics->Assign(*aSource.fGlobalMetrics);
  AssignGlyphs(aSource);
  // The copied layers name their components by index; they are bound to
  // the copy's glyphs so that the copy can be measured and decomposed.
  InitCompositeConnections();
  fCharacters->Assign(*aSource.fCharacters);
  fUnknownTables->Assign(*aSource.fUnknownTables);
  fHintingTables->Assign(*aSource.fHintingTables);
  fGaspRanges->Assign(*aSource.fGaspRanges);
  fUniVarSequences->Assign(*aSource.fUniVarSequences);
  fFeatureSet->AssignLL14(*aSource.fFeatureSet);
}

// ---- characters, variation sequences

void TFontContainer::SaveCharactersToStream(TStream& aStream) {
  WriteUInt32BE(aStream, fCharacters->Count());
  for (int32_t i = 0; i < fCharacters->Count(); ++i) {
    const TCharacterContainer& entry = fCharacters->GetItem(i);
    WriteUInt32BE(aStream, static_cast<uint32_t>(entry.Codepoint()));
    WriteUInt32BE(aStream, static_cast<uint32_t>(entry.Glyph()->GlyphIndex()));
  }
}

void TFontContainer::LoadChararactersUndo(TStream& aStream) {
  const uint32_t count = ReadUInt32BEChecked(aStream);
  CheckStreamCount(aStream, count, 8);
  for (uint32_t i = 0; i < count; ++i) {
    const auto codepoint = static_cast<int32_t>(ReadUInt32BE(aStream));
    AddCharacter(codepoint, static_cast<int32_t>(ReadUInt32BE(aStream)));
  }
}

void TFontContainer::LoadChararactersFromStream(TStream& aStream) {
  fCharacters->Clear();
  LoadChararactersUndo(aStream);
}

void TFontContainer::LoadUVSUndo(TStream& aStream) {
  const uint32_t count = ReadUInt32BEChecked(aStream);
  CheckStreamCount(aStream, count, 12);
  for (uint32_t i = 0; i < count; ++i) {
    const auto base = static_cast<int32_t>(ReadUInt32BE(aStream));
    const auto selector = static_cast<int32_t>(ReadUInt32BE(aStream));
    const auto glyphIndex = static_cast<int32_t>(ReadUInt32BE(aStream));
    if (ValidGlyphId(glyphIndex)) fUniVarSequences->AddSequence(base, selector, Glyph(glyphIndex));
  }
}

void TFontContainer::LoadUVSFromStream(TStream& aStream) {
  fUniVarSequences->Clear();
  LoadUVSUndo(aStream);
}

// ---- undo data

void TFontContainer::SaveCharactersMarkedForDeletion(TStream& aStream) {
  const int64_t start = aStream.Position();
  WriteUInt32BE(aStream, 0);
  uint32_t count = 0;
  for (int32_t i = fCharacters->Count() - 1; i >= 0; --i) {
    const TCharacterContainer& entry = fCharacters->GetItem(i);
    if (!entry.Glyph()->States().Contains(gsStoreDataForUndo)) continue;
    WriteUInt32BE(aStream, static_cast<uint32_t>(entry.Codepoint()));
    WriteUInt32BE(aStream, static_cast<uint32_t>(entry.Glyph()->GlyphIndex()));
    ++count;
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  WriteUInt32BE(aStream, count);
  aStream.SetPosition(end);
}

void TFontContainer::SaveUVSMarkedForDeletion(TStream& aStream) {
  const int64_t start = aStream.Position();
  WriteUInt32BE(aStream, 0);
  uint32_t count = 0;
  for (int32_t i = 0; i < fUniVarSequences->Count(); ++i) {
    const TUniVarSequence& sequence = fUniVarSequences->Items(i);
    if (!sequence.Glyph->States().Contains(gsStoreDataForUndo)) continue;
    WriteUInt32BE(aStream, static_cast<uint32_t>(sequence.Base));
    WriteUInt32BE(aStream, static_cast<uint32_t>(sequence.Selector));
    WriteUInt32BE(aStream, static_cast<uint32_t>(sequence.Glyph->GlyphIndex()));
    ++count;
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  WriteUInt32BE(aStream, count);
  aStream.SetPosition(end);
}

void TFontContainer::SaveGlyphOrderToStream(TStream& aStream) {
  for (const TGlyphContainer* glyph : *fGlyphs) WriteInt32(aStream, glyph->GlyphIndex());
}

void TFontContainer::RestoreGlyphOrderFromStream(TStream& aStream) {
  CheckStreamCount(aStream, GlyphCount(), 4);
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetGlyphReorderIndex(ReadInt32(aStream));
}

void TFontContainer::SaveGlyphNamesToStream(TStream& aStream) {
  for (const TGlyphContainer* glyph : *fGlyphs) WriteUTF16BEStringPrefixed(aStream, glyph->Name());
}

void TFontContainer::LoadGlyphNamesFromStream(TStream& aStream) {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetName(ReadUTF16BEStringChecked(aStream));
}

void TFontContainer::MoveGlyphsMarkedForDeletion() {
  for (int32_t i = GlyphCount() - 1; i >= 0; --i)
    if (Glyph(i)->States().Contains(gsDeletePending)) MoveGlyph(i, GlyphCount() - 1);
  fDirtyGlyphIndexes = true;
}

}  // namespace quillane
