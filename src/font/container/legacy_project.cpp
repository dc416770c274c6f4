// The readers of older project data: the naming record, and the glyph
// outlines and properties of project generation 13. Nothing writes these
// forms any more.
#include <array>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/project_stream.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/var_instances.h"
#include "rtl/exception.h"

namespace quillane {

namespace {

// The 25 strings of the naming record in stream order: where each goes and
// the custom name id merged into it afterwards.
struct TNamingTarget {
  // Tells which of the two member pointers is set. The other one is null and must not be applied,
  // so ListOf tests this flag first.
  bool Global;
  TSingleNameList TGlobalMetrics::* GlobalList;
  TSingleNameList TVarInstance::* InstanceList;
  int32_t NameID;
};

constexpr TNamingTarget G(TSingleNameList TGlobalMetrics::* aList, int32_t aNameID) {
  return {true, aList, nullptr, aNameID};
}
constexpr TNamingTarget I(TSingleNameList TVarInstance::* aList, int32_t aNameID) {
  return {false, nullptr, aList, aNameID};
}

// The position in this table is the position in the stream, and older records hold a leading part
// of it. Moving an entry would send strings to the wrong list, and new entries belong at the end.
const std::array<TNamingTarget, 25> kNamingTargets = {
    I(&TVarInstance::fNameFullFontName, 4),
    I(&TVarInstance::fNameFontFamily, 1),
    G(&TGlobalMetrics::NameCopyright, 0),
    I(&TVarInstance::fNameFontSubfamily, 2),
    G(&TGlobalMetrics::FontName, 16),
    I(&TVarInstance::fStyleName, 17),
    I(&TVarInstance::fNameWWSFamily, 21),
    I(&TVarInstance::fNameWWSSubfamily, 22),
    I(&TVarInstance::fNameVersion, 5),
    I(&TVarInstance::fNameUniqueFontID, 3),
    I(&TVarInstance::fNamePostScript, 6),
    I(&TVarInstance::fNamePostScriptCIDFindfontName, 20),
    I(&TVarInstance::fNameCompatibleFull, 18),
    G(&TGlobalMetrics::NameSample, 19),
    G(&TGlobalMetrics::NameTrademark, 7),
    G(&TGlobalMetrics::NameLicense, 13),
    G(&TGlobalMetrics::NameLicenseURL, 14),
    G(&TGlobalMetrics::NameVendor, 8),
    G(&TGlobalMetrics::NameVendorURL, 11),
    G(&TGlobalMetrics::NameDesigner, 9),
    G(&TGlobalMetrics::NameDesignerURL, 12),
    G(&TGlobalMetrics::NameDescription, 10),
    G(&TGlobalMetrics::NamePaletteBackgroundLight, 23),
    G(&TGlobalMetrics::NamePaletteBackgroundDark, 24),
    G(&TGlobalMetrics::NameVarPostScriptPrefix, 25)};

TSingleNameList& ListOf(const TNamingTarget& aTarget, TGlobalMetrics& aGlobalMetrics, TVarInstance& aVarInstance) {
  return aTarget.Global ? aGlobalMetrics.*aTarget.GlobalList : aVarInstance.*aTarget.InstanceList;
}

// The number of strings a record of the version holds.
int32_t StringCount(int32_t aVersion) {
  if (aVersion > 6) return 25;
  if (aVersion > 1) return 22;
  if (aVersion > 0) return 3;
  return 0;
}

// The glyph's default master layer, made (empty) when the glyph has none.
TGlyphLayerMaster& DefaultLayerOf(TGlyphContainer& aGlyph) {
  TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster();
  if (layer == nullptr) {
    // The new layer belongs to the font's default master, so without one there is nowhere to put
    // the data and loading stops with an exception.
    TFontMaster* master = aGlyph.FontContainer()->FontMasters().DefaultMaster();
    if (master == nullptr) RaiseFontException("The font has no default master");
    layer = aGlyph.Layers().ForceMaster(master, false);
  }
  return *layer;
}

}  // namespace

// ---- the naming record

void TFontNaming::FillFromCustom(TSingleNameList& aSingleNameList, int32_t aNameID) const {
  // Passes on the entries with this name id in list order, each under its own language. Without a
  // match the list stays as it is.
  for (int32_t i = 0; i < fNameInfoList.Count(); ++i) {
    const TNameInfo& info = fNameInfoList.Get(i);
    if (info.NameID == aNameID) aSingleNameList.ForceName(info.LanguageID, info.NameString);
  }
}

void TFontNaming::LoadFromStream(TStream& aStream, TGlobalMetrics& aGlobalMetrics, TVarInstance& aVarInstance) {
  const int32_t version = ReadInt32Checked(aStream);
  // The custom name list exists from version 3 on. Versions 3 and 4 hold it with older tags, which
  // are brought up to date before FillFromCustom compares anything.
  if (version > 2) {
    fNameInfoList.LoadFromStream(aStream);
    if (version == 3 || version == 4) fNameInfoList.UpdateTagsToV5();
  }
  // The value is not used, but the byte has to be consumed or the strings after it would be read
  // from the wrong position.
  if (version > 3) ReadUInt8Checked(aStream);
  // Everything is read before anything is set.
  std::array<std::string, 25> texts;
  const int32_t count = StringCount(version);
  for (int32_t i = 0; i < count; ++i) texts[i] = ReadUnicodeString(aStream);
  // Default names go in before the custom entries are merged. The merge below runs over all 25
  // targets, so in a version 3 record with 22 strings a custom entry with id 25 still reaches its
  // list.
  for (int32_t i = 0; i < count; ++i) ListOf(kNamingTargets[i], aGlobalMetrics, aVarInstance).SetDefaultName(texts[i]);
  for (const TNamingTarget& target : kNamingTargets)
    FillFromCustom(ListOf(target, aGlobalMetrics, aVarInstance), target.NameID);
}

void TFontContainer::LoadFontNamesFromStream(TStream& aStream) {
  TVarInstance* instance = nullptr;
  const TFontMaster* master = fFontMasters->DefaultMaster();
  // The names belong to the instance at the default master's coordinates. If there is no such
  // master or instance, a new instance is added at the default position of the axes to receive
  // them.
  if (master == nullptr || !fVarInstances->FindByCoordinates(master->Coordinates(), instance)) {
    instance = &fVarInstances->AddInstance();
    fVariationAxes->DefaultCoordinates(instance->fCoordinates);
  }
  TFontNaming naming;
  naming.LoadFromStream(aStream, *fGlobalMetrics, *instance);
  FixFontNames();
}

// ---- generation-13 glyph outlines

void TGlyphContainer::LoadGlyphOutlineFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TGlyphLayerMaster& layer = DefaultLayerOf(*this);
  layer.Outline().LoadFromProjectStream(aStream, aVersion);
  layer.OwnSelection().Clear();
  // Up to version 1 the left side bearing and the advance width follow the outline. The 8 bytes
  // are checked once for both reads.
  if (aVersion <= 1) {
    NeedStreamBytes(aStream, 8);
    const int32_t lsb = ReadInt32BE(aStream);
    const int32_t aw = ReadInt32BE(aStream);
    layer.Metrics().InitMetrics(lsb, aw, true);
  }
}

void TFontContainer::LoadGlyphOutlinesFromStreamLL13(TStream& aStream, bool aUpdate) {
  // Taken before the version is read, because the end offsets of the glyphs count from the start
  // of the section.
  const int64_t start = aStream.Position();
  const auto version = static_cast<int32_t>(ReadUInt32BEChecked(aStream));
  TIntegerList ends;
  ends.LoadFromStreamLL13(aStream);
  // The section fills glyphs that are there; it makes none.
  if (ends.Count() > GlyphCount()) throw EReadError("Stream read error");
  BeginUpdate();
  try {
    // The whole range is marked as loading before the first outline is read, so no glyph is filled
    // while a later one is still unmarked.
    for (int32_t i = 0; i < ends.Count(); ++i) Glyph(i)->DoStateChange({gsLoading}, {});
    for (int32_t i = 0; i < ends.Count(); ++i) {
      Glyph(i)->LoadGlyphOutlineFromProjectStreamLL13(aStream, version);
      // Moves to the recorded end whatever the reader consumed, so data left over in one glyph
      // cannot shift the next. With a start of 100 and an end of 40 the next glyph begins at 140.
      SeekChecked(aStream, start, static_cast<uint32_t>(ends[i]));
    }
    // Waits until the outlines are all loaded, since a composite may refer to a glyph that comes
    // later.
    InitCompositeConnections();
  } catch (...) {
    EndUpdate(false);
    throw;
  }
  EndUpdate(aUpdate);
}

// ---- generation-13 glyph properties

void TGlyphContainer::LoadPropertiesFromStreamLL13(TStream& aStream, int32_t aVersion) {
  // The fields are read strictly in stream order, and each version test adds the fields that came
  // with that version. A field skipped or read out of turn would misplace everything after it.
  SetName(ReadUTF16BEStringChecked(aStream));
  // The tag index is stored plus one: 0 means no tag and 1 means index 0.
  const int32_t tag = ReadInt32Checked(aStream);
  if (tag == 0) {
    fTagObject->SetTagType(ttNone);
  } else {
    fTagObject->SetTagIndex(tag - 1);
  }
  if (aVersion > 1) {
    const int32_t type = ReadInt32Checked(aStream);
    // The range is tested before the cast, so a damaged value ends the load and does not become an
    // invalid type.
    if (type < 0 || type > gotAuto) throw EReadError("Stream read error");
    SetOTType(static_cast<TGlyphOpenTypeType>(type));
    fLigaCompCount = ReadInt32Checked(aStream);
  }
  if (aVersion > 2) {
    NeedStreamBytes(aStream, 16);
    const int32_t lsb = ReadInt32BE(aStream);
    const int32_t aw = ReadInt32BE(aStream);
    const int32_t tsb = ReadInt32BE(aStream);
    const int32_t ah = ReadInt32BE(aStream);
    // The four values go to the default master layer, which is made here if the glyph has none
    // yet.
    TOutlineMetrics& metrics = DefaultLayerOf(*this).Metrics();
    metrics.InitMetricsLL13(lsb, aw);
    metrics.InitVerticalMetrics(tsb, ah);
  }
  if (aVersion > 3) {
    NeedStreamBytes(aStream, 2);
    fExportOptions = TGlyphExportOptions::FromBits(ReadUInt16BE(aStream));
  }
  if (aVersion > 4) fAutoAttach = ReadUInt8Checked(aStream) != 0;
  if (aVersion > 5) {
    fExpressionLSB = ReadUTF16BEStringChecked(aStream);
    fExpressionRSB = ReadUTF16BEStringChecked(aStream);
    fExpressionAW = ReadUTF16BEStringChecked(aStream);
    TOutlineMetrics& metrics = DefaultLayerOf(*this).Metrics();
    // Just a non-empty expression changes the target of its metric; an empty one leaves the target
    // as it was.
    if (!fExpressionLSB.empty()) metrics.SetTargetLSB(etGlyph);
    if (!fExpressionRSB.empty()) metrics.SetTargetRSB(etGlyph);
    if (!fExpressionAW.empty()) metrics.SetTargetAW(etGlyph);
  }
}

// The first aGlyphCount glyphs must exist already, because their properties are filled in place.
void TFontContainer::LoadGlyphPropsFromStreamLL13(TStream& aStream, int32_t aGlyphCount) {
  const int32_t version = ReadInt32Checked(aStream);
  // Version 0 marks a section without glyph data, so nothing more is read and no update is begun.
  if (version == 0) return;
  // The value is dropped, but reading it brings the stream to the first glyph.
  ReadInt32Checked(aStream);
  BeginUpdate();
  try {
    for (int32_t i = 0; i < aGlyphCount; ++i) Glyph(i)->LoadPropertiesFromStreamLL13(aStream, version);
  } catch (...) {
    EndUpdate(false);
    throw;
  }
  EndUpdate(true);
}

}  // namespace quillane
