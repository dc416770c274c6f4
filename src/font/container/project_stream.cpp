/*
 * Stores a font as a project stream and reads it back, copies one font into another, imports
 * another font's default master, and writes and reads the smaller streams used for undo. A project
 * starts with a header of section offsets, and each section is reached by seeking to its offset.
 * Glyphs, characters, sequences and colour layers refer to each other by glyph index, so indexes
 * are brought up to date before saving, and glyphs exist before anything that names them is read.
 * A font copy sends each glyph's layers through the same stored form as the project. The undo
 * streams mostly carry no names or offsets, so their readers must follow the writers' order
 * exactly.
 */
#include "font/container/project_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_variations.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/project_streams.h"
#include "font/variation/style_attributes.h"
#include "font/variation/var_instances.h"
#include "rtl/exception.h"
#include "rtl/work_meter.h"

namespace quillane {

// ---- stream checks

int32_t ReadInt32Checked(TStream& aStream) {
  // The checked readers ask for their bytes before they read, which suits single values; loops
  // over records check the whole block once and then use the plain readers.
  NeedStreamBytes(aStream, 4);
  return ReadInt32(aStream);
}

uint32_t ReadUInt32BEChecked(TStream& aStream) {
  NeedStreamBytes(aStream, 4);
  return ReadUInt32BE(aStream);
}

uint16_t ReadUInt16Checked(TStream& aStream) {
  NeedStreamBytes(aStream, 2);
  return ReadUInt16(aStream);
}

uint8_t ReadUInt8Checked(TStream& aStream) {
  NeedStreamBytes(aStream, 1);
  return ReadUInt8(aStream);
}

// The prefix counts bytes, not characters: a prefix of 6 asks for 6 more bytes, three UTF-16
// units. It is read once for the check, then the position goes back to the start because the
// actual reader wants the prefix too.
std::string ReadUTF16BEStringChecked(TStream& aStream) {
  const int64_t start = aStream.Position();
  NeedStreamBytes(aStream, 2);
  NeedStreamBytes(aStream, ReadUInt16BE(aStream));
  aStream.SetPosition(start);
  return ReadUTF16BEStringPrefixed(aStream);
}

// Moves to an offset counted from aBase. The end of the stream itself is accepted: with base 100
// and size 180, offset 80 passes and 81 raises. The sum is made in 64 bits, so a large stored
// Int32 offset cannot wrap.
void SeekChecked(TStream& aStream, int64_t aBase, int64_t aOffset) {
  if (aOffset < 0 || aBase + aOffset > aStream.Size()) throw EReadError("Stream read error");
  aStream.SetPosition(aBase + aOffset);
}

namespace {

// Written into the header; on reading, the stored version decides how many offsets follow and is
// handed to the metrics and palette readers.
constexpr int32_t kProjectVersion = 20;
// Version and font id (4 bytes each), four single bytes, then 17 offsets of 4 bytes: 8 + 4 + 68 =
// 80. It must grow along with kSectionOffsets.
constexpr int32_t kHeaderSize = 80;
// One slot for each value of TProjectSection.
constexpr int32_t kSectionOffsets = 17;
// The variable-font section came with header version 19.
constexpr int32_t kVariableFontsVersion = 19;
// The values are positions in the stored offset table, not the order in which sections lie in the
// stream. Renumbering them would make stored projects unreadable; a new section belongs at the
// end, with a version test like that for psVariableFonts.
enum TProjectSection : uint8_t {
  psAxes,
  psMasters,
  psInstances,
  psStyleAttributes,
  psGlobalMetrics,
  psFontNames,
  psPalettes,
  psTags,
  psGlyphOutlines,
  psCharacters,
  psLayoutModel,
  psVariationSequences,
  psGasp,
  psUnknownTables,
  psHintingTables,
  psNote,
  psVariableFonts
};
// The glyph section carries a version of its own, apart from the project's. The glyph reader
// compares against it: expressions are read from 6 on, and the present form of the colour data
// from 8 on.
constexpr int32_t kGlyphSectionVersion = 10;
// The least a glyph takes in the glyph section: its end offset and the
// fixed part of its record.
constexpr int64_t kGlyphMinSize = 4 + 20;
// Three offsets and the change date.
constexpr int32_t kGlyphRecordFixedSize = 20;

// Ends the update also when a step raises.
class TUpdateScope {
 public:
  TUpdateScope(TFontContainer& aFont, bool aDispatch) : fFont(aFont), fDispatch(aDispatch) { fFont.BeginUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;
  // EndUpdate may raise, and a destructor is noexcept by default, which would end the program;
  // hence noexcept(false). While another exception unwinds through this scope a second one must
  // not escape, so that branch swallows it and closes the update without a dispatch.
  ~TUpdateScope() noexcept(false) {
    if (std::uncaught_exceptions() > fExceptions) {
      try {
        fFont.EndUpdate(false);
      } catch (...) {
        // The failure being unwound is the one to report.
      }
    } else {
      fFont.EndUpdate(fDispatch);
    }
  }

 private:
  TFontContainer& fFont;
  bool fDispatch;
  // The count at construction is kept, rather than asking whether any exception is in flight: a
  // scope opened inside a cleanup that itself runs during unwinding still ends normally.
  int fExceptions = std::uncaught_exceptions();
};

// The TrueType details of composite members that the layers' stored form
// does not carry (it keeps glyph, matrix and direction only): the argument
// kind, the rounding, metrics and overlap flags, the offset scaling and
// the match points. Without them a copied or stored font writes other
// component records than it read. Members are taken layer by layer, the
// outline's before the mask's, in element order.
std::vector<TCompositeMember*> MembersOf(TGlyphLayers& aLayers) {
  std::vector<TCompositeMember*> members;
  for (TGlyphLayerMaster* layer : aLayers) {
    for (TOutlineData* data : {&layer->Main(), layer->MadeMask()}) {
      // Two lists are later paired by position alone, so leaving out parts without an outline has
      // to work the same way for source and target.
      if (data == nullptr || !data->HasOutline()) continue;
      const TOutlineComponents& components = data->Outline().Elements().OutlineComponents();
      for (int32_t i = 0; i < components.Count(); ++i) members.push_back(components[i]);
    }
  }
  return members;
}

// These bits are the project's own, not those of a TrueType component record: XY values together
// with use-metrics give 1 + 4 = 5. They are stored, so their meaning must stay fixed and in step
// with SetMemberFlags.
uint8_t MemberFlags(const TCompositeMember& aMember) {
  return static_cast<uint8_t>((aMember.AreXYValues ? 1 : 0) | (aMember.UseRound ? 2 : 0) |
                              (aMember.UseMetrics ? 4 : 0) | (aMember.OverlapCompound ? 8 : 0) |
                              (aMember.ScaledComponentOffset ? 16 : 0) | (aMember.UnscaledComponentOffset ? 32 : 0));
}

// Assigns all six flags, so a clear bit switches its flag off; bits 64 and 128 are ignored.
void SetMemberFlags(TCompositeMember& aMember, uint8_t aFlags) {
  aMember.AreXYValues = (aFlags & 1) != 0;
  aMember.UseRound = (aFlags & 2) != 0;
  aMember.UseMetrics = (aFlags & 4) != 0;
  aMember.OverlapCompound = (aFlags & 8) != 0;
  aMember.ScaledComponentOffset = (aFlags & 16) != 0;
  aMember.UnscaledComponentOffset = (aFlags & 32) != 0;
}

void CopyMemberDetails(TGlyphLayers& aTarget, TGlyphLayers& aSource) {
  const std::vector<TCompositeMember*> source = MembersOf(aSource);
  const std::vector<TCompositeMember*> target = MembersOf(aTarget);
  // With different counts a position no longer tells which members belong together, so nothing is
  // copied and the target keeps what it has.
  if (source.size() != target.size()) return;
  for (size_t i = 0; i < source.size(); ++i) {
    SetMemberFlags(*target[i], MemberFlags(*source[i]));
    target[i]->Match1 = source[i]->Match1;
    target[i]->Match2 = source[i]->Match2;
  }
}

// Int32 count, then per member a flags byte and the two match points
// (UInt16 each).
void SaveMemberDetails(TStream& aStream, TGlyphLayers& aLayers) {
  const std::vector<TCompositeMember*> members = MembersOf(aLayers);
  WriteInt32(aStream, static_cast<int32_t>(members.size()));
  for (const TCompositeMember* member : members) {
    WriteUInt8(aStream, MemberFlags(*member));
    WriteUInt16(aStream, member->Match1);
    WriteUInt16(aStream, member->Match2);
  }
}

// Taken only when the count matches the members read.
void LoadMemberDetails(TStream& aStream, TGlyphLayers& aLayers) {
  const int32_t count = ReadInt32Checked(aStream);
  // Each member takes 1 + 2 + 2 = 5 bytes. This one check covers the plain reads in the loop.
  CheckStreamCount(aStream, count, 5);
  const std::vector<TCompositeMember*> members = MembersOf(aLayers);
  const bool matches = static_cast<size_t>(count) == members.size();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t flags = ReadUInt8(aStream);
    const uint16_t match1 = ReadUInt16(aStream);
    const uint16_t match2 = ReadUInt16(aStream);
    // The record's bytes are consumed even when they are not used, so that the stream ends up
    // behind the block, where the caller compares it with the end of the glyph.
    if (!matches) continue;
    SetMemberFlags(*members[i], flags);
    members[i]->Match1 = match1;
    members[i]->Match2 = match2;
  }
}

}  // namespace

// ---- one glyph

void TGlyphContainer::SaveExpressionsToStream(TStream& aStream) const {
  // The order left, right, advance, top, bottom, height is the format; LoadExpressionsFromStream
  // assigns its six values by the same positions.
  for (const std::string* expression :
       {&fExpressionLSB, &fExpressionRSB, &fExpressionAW, &fExpressionTSB, &fExpressionBSB, &fExpressionAH})
    WriteUnicodeString(aStream, *expression);
}

void TGlyphContainer::LoadExpressionsFromStream(TStream& aStream) {
  // All six are read before the first field is assigned, so a read that raises leaves the
  // expressions as they were.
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
  // Room for the end, layer and colour offsets, which are not known yet. With the 8-byte date that
  // follows they make up the 20 bytes of kGlyphRecordFixedSize.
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
  // Inside the record, so that a reader that moves to the record's end
  // passes over it.
  SaveMemberDetails(aStream, *fLayers);
  const int64_t end = aStream.Position();
  // Goes back to fill in the three offsets, each counted from the record's start so that the
  // record can lie anywhere, then returns to the end, where the next record follows.
  aStream.SetPosition(start);
  WriteInt32(aStream, static_cast<int32_t>(end - start));
  WriteInt32(aStream, static_cast<int32_t>(layers - start));
  WriteInt32(aStream, static_cast<int32_t>(colour - start));
  aStream.SetPosition(end);
}

void TGlyphContainer::LoadGlyphFromStreamLL14(TStream& aStream, int32_t aVersion) {
  const int64_t start = aStream.Position();
  // All three offsets count from the start of this record, not from the start of the section or
  // the stream.
  const int32_t end = ReadInt32Checked(aStream);
  const int32_t layers = ReadInt32Checked(aStream);
  const int32_t colour = ReadInt32Checked(aStream);
  // The parts lie in this order inside the record, and the record inside
  // the stream.
  if (layers < kGlyphRecordFixedSize || colour < layers || end < colour || start + end > aStream.Size())
    throw EReadError("Stream read error");
  NeedStreamBytes(aStream, 8);
  fLastChange = LongDateTimeToDateTime(ReadInt64(aStream));
  fName = ReadUTF16BEStringChecked(aStream);
  // The name was assigned directly, so the change is flagged by hand.
  fNameChanged = true;
  fGlyphNote = ReadUTF16BEStringChecked(aStream);
  // Checked ahead for the tag and what follows it: the 7 are the type, ligature count and export
  // options of 2 bytes each plus one byte for auto attach, all read below without checks of their
  // own.
  NeedStreamBytes(aStream, 6 + 7);
  fTagObject->LoadFromStream(aStream);
  const uint16_t type = ReadUInt16(aStream);
  // A number beyond the last known type is refused before the cast, so that no value outside the
  // enumeration gets into the glyph.
  if (type > gotAuto) throw EReadError("Stream read error");
  SetOTType(static_cast<TGlyphOpenTypeType>(type));
  SetLigaCompCount(ReadUInt16(aStream));
  SetExportOptions(TGlyphExportOptions::FromBits(ReadUInt16(aStream)));
  SetAutoAttach(ReadUInt8(aStream) != 0);
  if (aVersion > 5) LoadExpressionsFromStream(aStream);
  // A part may end early, and the seek then passes over the remainder; a part that ran into the
  // next one means that the offsets and the contents disagree.
  if (aStream.Position() > start + layers) throw EReadError("Stream read error");
  aStream.SetPosition(start + layers);
  fLayers->LoadGlyphFromStreamLL14(aStream, aVersion);
  if (aStream.Position() > start + colour) throw EReadError("Stream read error");
  aStream.SetPosition(start + colour);
  // Sections before version 8 hold the colour data in another form, which has its own reader.
  if (aVersion >= 8) {
    LoadColorDataFromStream(aStream);
  } else {
    LoadColorDataFromStreamCB(aStream);
  }
  NeedStreamBytes(aStream, 4);
  ColorSVGDocumentFromStreamEx(aStream);
  if (aStream.Position() > start + end) throw EReadError("Stream read error");
  // Bytes left before the record's end are the member details. A record that ends right after the
  // SVG document has none, and its members keep what the layer reader gave them.
  if (aStream.Position() < start + end) LoadMemberDetails(aStream, *fLayers);
  if (aStream.Position() > start + end) throw EReadError("Stream read error");
  aStream.SetPosition(start + end);
}

// Copies into a glyph that is expected to be empty: colour layers and the SVG document are added
// to what is there, not put in its place. The glyph's font must already hold as many glyphs as the
// source, as AssignGlyphs arranges.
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
  // The layers are copied by storing and loading them, so the version passed to the reader has to
  // be the one the writer produces.
  aSource.fLayers->SaveToStreamLL14(layers);
  layers.SetPosition(0);
  fLayers->LoadGlyphFromStreamLL14(layers, kGlyphSectionVersion);
  CopyMemberDetails(*fLayers, *aSource.fLayers);
  for (int32_t i = 0; i < aSource.fColorGlyphs->Count(); ++i) {
    const TColorGlyph& layer = aSource.fColorGlyphs->GetItem(i);
    // The shown glyph is looked up by index in this font: a colour layer that shows glyph 12 of
    // the source shows glyph 12 here, and no pointer into the source remains.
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
  // All glyphs are made before the first is filled, because a colour layer may show a glyph with a
  // higher index than its own.
  SetGlyphCount(aSource.GlyphCount());
  for (int32_t i = 0; i < aSource.GlyphCount(); ++i) Glyph(i)->AssignLL14(*aSource.Glyph(i));
}

void TFontContainer::AssignLL14(const TFontContainer& aSource) {
  // Closes without a dispatch, whether the copy succeeds or raises.
  TUpdateScope update(*this, false);
  ClearAll();
  fPalettes->Assign(*aSource.fPalettes);
  fFontId = aSource.fFontId;
  fIncludesVertical = aSource.fIncludesVertical;
  fIsSymbol = aSource.fIsSymbol;
  fColorPaletteIndex = aSource.fColorPaletteIndex;
  fColorPaletteEntryIndex = aSource.fColorPaletteEntryIndex;

  // Axes and masters precede the glyphs, whose layers belong to masters; the project reader keeps
  // the same order.
  fVariationAxes->Assign(*aSource.fVariationAxes);
  fFontMasters->Assign(*aSource.fFontMasters);
  fVarInstances->Assign(*aSource.fVarInstances);
  fStyleAttributes->Assign(*aSource.fStyleAttributes);
  fVariableFonts->Assign(*aSource.fVariableFonts);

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

  AssignFontData(aSource);
}

// The part of a copy that does not touch palettes, axes, masters or instances. ImportMaster uses
// it as well, after setting up its own master, so those must be in place before the call. Glyphs
// come before characters, sequences and features, which refer to them.
void TFontContainer::AssignFontData(const TFontContainer& aSource) {
  fTags->Assign(*aSource.fTags);
  fGlobalMetrics->Assign(*aSource.fGlobalMetrics);
  AssignGlyphs(aSource);
  // The copied layers name their components by index; they are bound to
  // the copy's glyphs so that the copy can be measured and decomposed.
  InitCompositeConnections();
  {
    // (Held by the mappings' step: what a font's cmap admitted holds it.)
    const TWorkMeter::TStep characters(TWorkStep::CmapMappings);
    fCharacters->Assign(*aSource.fCharacters);
  }
  fUnknownTables->Assign(*aSource.fUnknownTables);
  fHintingTables->Assign(*aSource.fHintingTables);
  fGaspRanges->Assign(*aSource.fGaspRanges);
  fUniVarSequences->Assign(*aSource.fUniVarSequences);
  fFeatureSet->AssignLL14(*aSource.fFeatureSet);
}

// ---- the project stream

void TFontContainer::SaveToProjectStreamEx(TStream& aStream) {
  const int64_t start = aStream.Position();
  const std::array<uint8_t, kHeaderSize> zeros{};
  // Holds the header's place; the real values are written once every section's position is known.
  aStream.WriteBuffer(zeros.data(), kHeaderSize);
  // An offset that is never set stays 0, which the reader takes as an absent section. Font names
  // and the note are not begun here, so their slots remain 0.
  std::array<int32_t, kSectionOffsets> offsets{};
  // To be called right before the section is written. Offsets count from the project's first byte,
  // so a project may start in the middle of a stream.
  auto begin = [&](TProjectSection aSection) {
    offsets[aSection] = static_cast<int32_t>(aStream.Position() - start);
  };
  begin(psAxes);
  fVariationAxes->SaveToProjectStream(aStream);
  begin(psMasters);
  fFontMasters->SaveToProjectStream(aStream);
  begin(psInstances);
  fVarInstances->SaveToProjectStream(aStream);
  begin(psStyleAttributes);
  fStyleAttributes->SaveToProjectStream(aStream);
  begin(psGlobalMetrics);
  fGlobalMetrics->SaveToStream(aStream);
  begin(psPalettes);
  SavePalettesToStream(aStream);
  begin(psTags);
  fTags->SaveToStream(aStream);
  // Must precede the characters and the other sections that store glyph indexes, since this step
  // is the one that brings the indexes up to date.
  begin(psGlyphOutlines);
  SaveGlyphOutlinesToProjectStream(aStream);
  begin(psCharacters);
  SaveCharactersToStream(aStream);
  begin(psLayoutModel);
  fFeatureSet->SaveToProjectStreamEx(aStream);
  begin(psVariationSequences);
  fUniVarSequences->SaveToStream(aStream);
  begin(psGasp);
  fGaspRanges->SaveToStream(aStream);
  begin(psUnknownTables);
  fUnknownTables->SaveToStream(aStream);
  begin(psHintingTables);
  fHintingTables->SaveToStream(aStream);
  if (fVariableFonts->Count() > 0) {
    begin(psVariableFonts);
    fVariableFonts->SaveToStream(aStream);
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  // These fields fill exactly the 12 bytes the reader asks for before it looks at the offsets; the
  // two zero bytes are read there as one UInt16 and dropped.
  WriteInt32(aStream, kProjectVersion);
  WriteInt32(aStream, static_cast<int32_t>(fFontId));
  WriteUInt8(aStream, fIsSymbol ? 1 : 0);
  WriteUInt8(aStream, fIncludesVertical ? 1 : 0);
  WriteUInt8(aStream, 0);
  WriteUInt8(aStream, 0);
  for (const int32_t offset : offsets) WriteInt32(aStream, offset);
  aStream.SetPosition(end);
}

void TFontContainer::LoadFromProjectStreamEx(TStream& aStream) {
  // The project is read into a font of its own, which takes this font's
  // place only once all of it was read: a load that fails (refused by its
  // budget, or a damaged stream) leaves this font as it was, and a load into
  // a font that holds glyphs gives the project's font, not the two mixed.
  // The listeners, the progress handler, the settings and the open updates
  // stay this font's.
  TFontContainer loaded;
  // Progress is passed on with this font as the sender, so a handler does not get to see the
  // temporary one.
  loaded.fOnProgress = [this](TObjectEx* /*aSender*/, const std::string& aActivity, int32_t aPercentage,
                              bool aForced) {
    if (fOnProgress) fOnProgress(this, aActivity, aPercentage, aForced);
  };
  loaded.ReadProjectStream(aStream);
  TakeFontData(loaded);
}

// Swaps the parts instead of copying them: this font gets the loaded ones, and its former parts
// leave with aLoaded. Every part that ReadProjectStream fills needs its line here, or its data
// would be lost together with the temporary font.
void TFontContainer::TakeFontData(TFontContainer& aLoaded) {
  std::swap(fGlyphs, aLoaded.fGlyphs);
  std::swap(fCharacters, aLoaded.fCharacters);
  std::swap(fUniVarSequences, aLoaded.fUniVarSequences);
  std::swap(fPalettes, aLoaded.fPalettes);
  std::swap(fGlobalMetrics, aLoaded.fGlobalMetrics);
  std::swap(fGaspRanges, aLoaded.fGaspRanges);
  std::swap(fUnknownTables, aLoaded.fUnknownTables);
  std::swap(fHintingTables, aLoaded.fHintingTables);
  std::swap(fFeatureSet, aLoaded.fFeatureSet);
  std::swap(fTags, aLoaded.fTags);
  std::swap(fVariationAxes, aLoaded.fVariationAxes);
  std::swap(fFontMasters, aLoaded.fFontMasters);
  std::swap(fVarInstances, aLoaded.fVarInstances);
  std::swap(fStyleAttributes, aLoaded.fStyleAttributes);
  std::swap(fItemVariationStore, aLoaded.fItemVariationStore);
  std::swap(fVariableFonts, aLoaded.fVariableFonts);
  std::swap(fDirtyGlyphIndexes, aLoaded.fDirtyGlyphIndexes);
  // Plain values need no exchange, as nothing is owned through them.
  fFontId = aLoaded.fFontId;
  fIsSymbol = aLoaded.fIsSymbol;
  fIncludesVertical = aLoaded.fIncludesVertical;
  // After the swap the parts on both sides still point to the font they came from. Both are
  // rebound, since the old parts are yet to be destroyed as part of aLoaded.
  BindParts();
  aLoaded.BindParts();
  // The shown layer is this font's object (views hold it): it shows what
  // the loaded font's showed, a master of the data taken.
  fLayerInstance->Assign(*aLoaded.fLayerInstance);
  // The layer shown there is a master that now belongs to this font, so the temporary font lets go
  // of it before it is destroyed.
  aLoaded.fLayerInstance->SetLayer(nullptr);
  // No name search may answer with a glyph that went, and no index of class
  // names made before may pass for one of the classes taken.
  fGlyphNameIndex.clear();
  // One more than the larger of the two: 7 here and 4 there give 8, a number neither font has
  // reached, so it matches no index made for either.
  fClassNamesGeneration.store(std::max(fClassNamesGeneration.load(std::memory_order_relaxed),
                                       aLoaded.fClassNamesGeneration.load(std::memory_order_relaxed)) +
                                  1,
                              std::memory_order_relaxed);
  // What the load marked changed is told at this font's next dispatch, as
  // for any update closed without one.
  fHaveOptionsChanged |= aLoaded.fHaveOptionsChanged;
  fHaveSettingsChanged |= aLoaded.fHaveSettingsChanged;
  fHaveGlyphIndexesChanged |= aLoaded.fHaveGlyphIndexesChanged;
  fHaveEncodingChanged |= aLoaded.fHaveEncodingChanged;
  fHaveOpenTypeFeaturesChanged |= aLoaded.fHaveOpenTypeFeaturesChanged;
  fHaveMastersChanged |= aLoaded.fHaveMastersChanged;
  fHaveAxesChanged |= aLoaded.fHaveAxesChanged;
  fHaveGlyphSelectionChanged |= aLoaded.fHaveGlyphSelectionChanged;
  fHaveValidationChanged |= aLoaded.fHaveValidationChanged;
}

// Points the parts that keep a link to their font at this one. A new part with such a link has to
// be added here, or it would go on pointing at the temporary font after a load.
void TFontContainer::BindParts() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->fFontContainer = this;
  fCharacters->SetFontContainer(this);
  fUniVarSequences->SetFontContainer(this);
  fFeatureSet->SetFontContainer(this);
}

// Fills an empty font. The sections are read in order of dependence, not of position: axes and
// masters first, then glyphs, then whatever names glyphs by index. It may raise halfway and leaves
// the font partly filled; LoadFromProjectStreamEx calls it on a temporary font for that reason.
void TFontContainer::ReadProjectStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  const TWorkMeter work("project", std::max<int64_t>(0, aStream.Size() - start));
  NeedStreamBytes(aStream, 12);
  const int32_t version = ReadInt32(aStream);
  fFontId = static_cast<uint32_t>(ReadInt32(aStream));
  fIsSymbol = ReadUInt8(aStream) != 0;
  fIncludesVertical = ReadUInt8(aStream) != 0;
  ReadUInt16(aStream);
  // A header before version 19 has 16 offsets. The seventeenth then keeps its initial 0, and the
  // test for variable fonts further down skips that section.
  const int32_t offsetCount = version >= kVariableFontsVersion ? kSectionOffsets : kSectionOffsets - 1;
  NeedStreamBytes(aStream, 4 * offsetCount);
  std::array<int32_t, kSectionOffsets> offsets{};
  for (int32_t i = 0; i < offsetCount; ++i) offsets[i] = ReadInt32(aStream);
  // Each section is sought by its offset, so a reader that stops short or a gap between sections
  // does not shift the ones after it.
  auto at = [&](TProjectSection aSection) { SeekChecked(aStream, start, offsets[aSection]); };

  at(psAxes);
  fVariationAxes->LoadFromProjectStream(aStream);
  at(psMasters);
  fFontMasters->LoadFromProjectStream(aStream);
  at(psInstances);
  fVarInstances->LoadFromProjectStream(aStream);
  at(psStyleAttributes);
  fStyleAttributes->LoadFromProjectStream(aStream);
  at(psGlobalMetrics);
  fGlobalMetrics->LoadFromStream(aStream, version);
  // An offset of 0 means the section was not written. Font names, note and variable fonts are
  // tested this way; the other sections are expected in every project.
  if (offsets[psFontNames] > 0) {
    at(psFontNames);
    LoadFontNamesFromStream(aStream);
  }
  at(psPalettes);
  LoadPalettesFromStream(aStream, version);
  at(psTags);
  fTags->LoadFromStream(aStream);
  at(psGlyphOutlines);
  {
    const TWorkMeter::TStep layers(TWorkStep::GlyphLayers);
    LoadGlyphOutlinesFromStreamLL14(aStream);
  }
  at(psCharacters);
  LoadChararactersFromStream(aStream);
  at(psLayoutModel);
  {
    const TWorkMeter::TStep objects(TWorkStep::LayoutObjects);
    fFeatureSet->LoadFromProjectStreamEx(aStream);
  }
  at(psVariationSequences);
  LoadUVSFromStream(aStream);
  at(psGasp);
  fGaspRanges->LoadFromStream(aStream);
  {
    const TWorkMeter::TStep kept(TWorkStep::KeptTables);
    at(psUnknownTables);
    fUnknownTables->LoadFromStream(aStream);
    at(psHintingTables);
    fHintingTables->LoadFromStream(aStream);
  }
  if (offsets[psNote] > 0) {
    at(psNote);
    // A note stored as a section of its own goes to the default master, where notes are kept;
    // without a default master it is read and dropped.
    std::string note = ReadUnicodeString(aStream);
    if (fFontMasters->DefaultMaster() != nullptr) fFontMasters->DefaultMaster()->SetNote(std::move(note));
  }
  if (offsets[psVariableFonts] > 0) {
    at(psVariableFonts);
    fVariableFonts->LoadFromStream(aStream);
  }
  // The memory the project took is judged before it is handed over.
  TWorkMeter::Check(TWorkStep::ProjectRead);

  // Sets what is shown after the load: the default master and, if there are instances, the one at
  // its coordinates. If none lies there, or there is no default master, the first instance is
  // selected.
  TFontMaster* master = fFontMasters->DefaultMaster();
  fLayerInstance->SetLayer(master);
  if (master != nullptr) master->SetSelected(true);
  if (fVarInstances->Count() > 0) {
    TVarInstance* instance = nullptr;
    if (master == nullptr || !fVarInstances->FindByCoordinates(master->Coordinates(), instance))
      instance = &fVarInstances->Items(0);
    instance->fSelected = true;
  }
}

// Layout of the section: version, glyph count, the list of record ends, then the records. The ends
// are collected while writing and put in their place afterwards.
void TFontContainer::SaveGlyphOutlinesToProjectStream(TStream& aStream) {
  UpdateIndexes();
  const int64_t start = aStream.Position();
  const int32_t count = GlyphCount();
  WriteInt32(aStream, kGlyphSectionVersion);
  WriteInt32(aStream, count);
  // One slot more than there are glyphs, because the list stores its own count ahead of the ends.
  // For 3 glyphs that is 16 bytes from offset 8, and the first record starts at 24.
  for (int32_t i = 0; i <= count; ++i) WriteInt32(aStream, 0);
  TIntegerList ends;
  for (int32_t i = 0; i < count; ++i) {
    if (fOnProgress)
      fOnProgress(this, "Processing glyph outlines",
                  static_cast<int32_t>(std::nearbyint(static_cast<double>(i) / count * 100)), false);
    Glyph(i)->SaveGlyphToStreamLL14(aStream);
    WritePadding(aStream, 4);
    // Taken after the padding, so that an end is also where the next record starts; the reader
    // seeks to it.
    ends.Add(static_cast<int32_t>(aStream.Position() - start));
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start + 8);
  ends.SaveToStream(aStream);
  aStream.SetPosition(end);
}

void TFontContainer::LoadGlyphOutlinesFromStreamLL14(TStream& aStream) {
  const int64_t start = aStream.Position();
  const int32_t version = ReadInt32Checked(aStream);
  const int32_t count = ReadInt32Checked(aStream);
  // A count the remaining bytes cannot hold, at 24 bytes or more a glyph, is refused before any
  // glyph is made for it.
  CheckStreamCount(aStream, count, kGlyphMinSize);
  TIntegerList ends;
  ends.LoadFromStream(aStream);
  // Fewer ends than glyphs are accepted: the glyphs without a record stay as SetGlyphCount made
  // them.
  if (ends.Count() > count) throw EReadError("Stream read error");
  TUpdateScope update(*this, false);
  SetGlyphCount(count);
  const int32_t first = GlyphCount() - count;
  for (int32_t i = 0; i < ends.Count(); ++i) {
    Glyph(first + i)->LoadGlyphFromStreamLL14(aStream, version);
    // Each record lies after the one before it: an end before where the
    // record ended would have the next glyph read an earlier record again
    // (four bytes of ends making a glyph a copy of a large record).
    if (start + int64_t{ends[i]} < aStream.Position()) throw EReadError("Stream read error");
    SeekChecked(aStream, start, ends[i]);
  }
  // Done after the last record, since a component may name a glyph that is stored later than its
  // own.
  InitCompositeConnections();
}

// ---- importing a master

void TFontContainer::ImportMaster(TFontContainer& aSource, const TVarCoordinates& aCoordinates) {
  TFontMaster* sourceMaster = aSource.fFontMasters->DefaultMaster();
  if (sourceMaster == nullptr) RaiseFontException("The font to import has no default master");
  TFontMaster* master = nullptr;
  // In a font that has masters the import is a further master at aCoordinates; in a font without
  // any it becomes the default master and is shown at once.
  if (fFontMasters->Count() > 0) {
    master = &fFontMasters->AddMaster();
    master->SetCoordinates(aCoordinates);
  } else {
    master = &fFontMasters->AddDefault();
    master->SetNameFromCoordinates();
    fLayerInstance->SetLayer(master);
  }
  TUpdateScope update(*this, true);
  master->SetName(sourceMaster->Name());
  master->Metrics().Assign(sourceMaster->Metrics());
  master->MetricsEx().Assign(sourceMaster->MetricsEx());
  master->SetNote(sourceMaster->Note());

  const TVarInstance& sourceInstance = *aSource.GetDefaultVarInstance();
  TVarInstance* instance = nullptr;
  const bool found = fVarInstances->FindByCoordinates(aCoordinates, instance);
  // Read before Assign overwrites it: an instance that already stood at these coordinates keeps
  // its own include setting, while a new one takes the source's.
  const bool include = found ? instance->fInclude : sourceInstance.fInclude;
  if (!found) instance = &fVarInstances->AddInstance();
  instance->Assign(sourceInstance);
  instance->fInclude = include;
  // Set after Assign, which may have brought the source's coordinates along.
  instance->fCoordinates.Assign(aCoordinates);

  // A font without glyphs, whose one master is the one just added, takes over everything.
  // Otherwise the source's outlines are fitted to the glyphs already here.
  if (GlyphCount() == 0 && fFontMasters->Count() == 1) {
    SetIsSymbol(aSource.fIsSymbol);
    AssignFontData(aSource);
  } else {
    ImportMasterData(*master, aSource, *sourceMaster);
  }
}

// Adds a layer for the new master to glyphs that exist in both fonts. It makes no glyphs: a source
// glyph without a counterpart here is left out.
void TFontContainer::ImportMasterData(TFontMaster& aDstMaster, TFontContainer& aSrcContainer, TFontMaster& aSrcMaster) {
  for (int32_t i = 0; i < aSrcContainer.GlyphCount(); ++i) {
    TGlyphContainer& source = *aSrcContainer.Glyph(i);
    TGlyphContainer* target = nullptr;
    const int32_t codepoint = source.PreferredCodePoint();
    // The code point is tried first and the name second, so an encoded glyph is found even if the
    // fonts name it differently. A negative code point stands for none and goes straight to the
    // name.
    if ((codepoint < 0 || !GlyphByCodepoint(codepoint, target)) && !GlyphByName(source.Name(), target)) continue;
    TGlyphLayerMaster* layer = target->Layers().ForceMaster(&aDstMaster, false);
    // Outlines already there are never overwritten.
    if (!layer->Outline().IsEmpty()) continue;
    // The instance is owned by this pointer and gone at the end of the round, so outline and
    // metrics are assigned from it, not referred to.
    const std::unique_ptr<TLayerInstance> instance = source.Layers().InstanceNeededEx(&aSrcMaster);
    layer->Outline().Assign(instance->Layer().Outline());
    layer->Metrics().Assign(instance->Layer().Metrics());
    // The source's tag is carried over by colour, because a tag index has a meaning in its own
    // font's list alone. A target glyph that already has an equal tag needs none on the layer.
    if (source.TagObject().Available() && !target->TagObject().EqualsEx(source.TagObject()))
      layer->TagObject().SetTagIndex(fTags->ForceColor(source.TagObject().TagColor()));
  }
  GetFeatureSet().ImportMaster(&aDstMaster, aSrcContainer.GetFeatureSet(), &aSrcMaster);
}

// ---- characters, variation sequences

void TFontContainer::SaveCharactersToStream(TStream& aStream) {
  // A count, then code point and glyph index for each mapping, big-endian and 4 bytes each. The
  // indexes are written as they stand, so they must be up to date.
  WriteUInt32BE(aStream, fCharacters->Count());
  for (int32_t i = 0; i < fCharacters->Count(); ++i) {
    const TCharacterContainer& entry = fCharacters->GetItem(i);
    WriteUInt32BE(aStream, static_cast<uint32_t>(entry.Codepoint()));
    WriteUInt32BE(aStream, static_cast<uint32_t>(entry.Glyph()->GlyphIndex()));
  }
}

// Adds to the mappings that are there, which lets undo put removed ones back;
// LoadChararactersFromStream clears them first for a full load.
void TFontContainer::LoadChararactersUndo(TStream& aStream) {
  const uint32_t count = ReadUInt32BEChecked(aStream);
  CheckStreamCount(aStream, count, 8);
  for (uint32_t i = 0; i < count; ++i) {
    // Read in a statement of its own: C++ does not fix the order in which arguments are evaluated,
    // so two reads inside one call could swap code point and index.
    const auto codepoint = static_cast<int32_t>(ReadUInt32BE(aStream));
    AddCharacter(codepoint, static_cast<int32_t>(ReadUInt32BE(aStream)));
  }
}

void TFontContainer::LoadChararactersFromStream(TStream& aStream) {
  fCharacters->Clear();
  LoadChararactersUndo(aStream);
}

// Like the characters, adds without clearing. A sequence takes three values of 4 bytes, hence the
// 12 in the check.
void TFontContainer::LoadUVSUndo(TStream& aStream) {
  const uint32_t count = ReadUInt32BEChecked(aStream);
  CheckStreamCount(aStream, count, 12);
  for (uint32_t i = 0; i < count; ++i) {
    const auto base = static_cast<int32_t>(ReadUInt32BE(aStream));
    const auto selector = static_cast<int32_t>(ReadUInt32BE(aStream));
    const auto glyphIndex = static_cast<int32_t>(ReadUInt32BE(aStream));
    // A sequence holds its glyph directly, so one whose index has no glyph here is dropped and the
    // reading goes on.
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
  // The number of matches is known only after the loop, so a zero holds its place and is
  // overwritten at the end.
  WriteUInt32BE(aStream, 0);
  uint32_t count = 0;
  for (int32_t i = fCharacters->Count() - 1; i >= 0; --i) {
    const TCharacterContainer& entry = fCharacters->GetItem(i);
    // The mark is taken off by DataForUndoStored, which then deletes glyphs and renumbers the
    // rest; this has to run before it. The layout is the one LoadChararactersUndo reads.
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
    // Chosen by the same mark as the characters, so the same order applies: save first, then
    // DataForUndoStored. LoadUVSUndo reads the result.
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

void TFontContainer::SaveOTLFMarkedForDeletion(TStream& aStream) { fFeatureSet->SaveToUndoStream(aStream); }

void TFontContainer::LoadKerningPairsUndo(TStream& aStream) { fFeatureSet->LoadFromUndoStream(aStream); }

// Four parts one after the other with nothing between them to tell where each starts;
// LoadFromUndoStreamAxis must read them in the same order.
void TFontContainer::SaveToUndoStreamAxis(TStream& aStream) {
  fFontMasters->SaveToUndoStreamAxis(aStream);
  fVarInstances->SaveToUndoStreamAxis(aStream);
  fStyleAttributes->StatAxisValues.SaveToUndoStreamAxis(aStream);
  fFeatureSet->Variations().SaveToUndoStreamAxes(aStream);
}

void TFontContainer::LoadFromUndoStreamAxis(TStream& aStream) {
  fFontMasters->LoadFromUndoStreamAxis(aStream);
  fVarInstances->LoadFromUndoStreamAxis(aStream);
  fStyleAttributes->StatAxisValues.LoadFromUndoStreamAxis(aStream);
  fFeatureSet->Variations().LoadFromUndoStreamAxes(aStream);
}

// Neither a glyph count nor an index is written. On restoring, the font must hold the same glyphs
// in the same order, or each layer set goes to the wrong glyph.
void TFontContainer::SaveToUndoStreamMasters(TStream& aStream) {
  for (const TGlyphContainer* glyph : *fGlyphs) glyph->Layers().SaveToUndoStreamMasters(aStream);
  fFeatureSet->SaveToUndoStreamMasters(aStream);
}

void TFontContainer::LoadFromUndoStreamMasters(TStream& aStream) {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().LoadFromUndoStreamMasters(aStream);
  fFeatureSet->LoadFromUndoStreamMasters(aStream);
}

void TFontContainer::SaveGlyphOrderToStream(TStream& aStream) {
  for (const TGlyphContainer* glyph : *fGlyphs) WriteInt32(aStream, glyph->GlyphIndex());
}

// The value stored at a position becomes the reorder index of the glyph now at that position:
// stored values 2, 0, 1 give the first glyph 2. This sets the sort keys alone; it does not move a
// glyph.
void TFontContainer::RestoreGlyphOrderFromStream(TStream& aStream) {
  // One check of 4 bytes per glyph covers the plain reads in the loop.
  CheckStreamCount(aStream, GlyphCount(), 4);
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetGlyphReorderIndex(ReadInt32(aStream));
}

void TFontContainer::SaveGlyphNamesToStream(TStream& aStream) {
  for (const TGlyphContainer* glyph : *fGlyphs) WriteUTF16BEStringPrefixed(aStream, glyph->Name());
}

void TFontContainer::LoadGlyphNamesFromStream(TStream& aStream) {
  // Names are matched by position, so the glyph order must be that of the time of saving.
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetName(ReadUTF16BEStringChecked(aStream));
}

void TFontContainer::MoveGlyphsMarkedForDeletion() {
  MoveGlyphsPendingDeletionToTheEnd();
  // Moving glyphs makes their stored indexes stale. They are just marked here, whereas
  // DataForUndoStored renumbers at once.
  fDirtyGlyphIndexes = true;
}

}  // namespace quillane
