// The whole-set copy and the project frame of the layout model. Until the
// lists store themselves, a project form of a model holding anything but
// feature parameters is refused with "... is not available yet".
#include <array>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/exception.h"
#include "rtl/format.h"

namespace quillane {

namespace {

constexpr int32_t kProjectVersion = 12;
constexpr int32_t kSectionCount = 8;
constexpr int32_t kFeatureParamsSection = 6;

// Anchor classes, anchors, glyph classes, lookups, features, scripts or
// variation records.
bool HasListContent(const TOpenTypeFeatureSet& aSet) {
  return aSet.AnchorClasses().Count() > 0 || aSet.Anchors().Count() > 0 || aSet.GlyphClasses().ItemCount() > 0 ||
         aSet.Lookups().Count() > 0 || aSet.Features().Count() > 0 || aSet.Scripts().Count() > 0 ||
         aSet.Variations().Count() > 0;
}

}  // namespace

void TOpenTypeFeatureSet::AssignLL14(const TOpenTypeFeatureSet& aSource) {
  if (&aSource == this) return;
  BeginUpdate();
  try {
    // The copies re-bind their references by id, so the source's ids must
    // be its list positions.
    const_cast<TOpenTypeFeatureSet&>(aSource).RebuildIds();
    // Emptied first: the attach and filter class lists and the
    // variation-only features would otherwise keep pointing at freed
    // classes and lookups. None of them is copied.
    Clear(true);
    // Objects are copied before anything that refers to them by id.
    fAnchorClasses->Assign(*aSource.fAnchorClasses);
    fGlyphClasses->Assign(*aSource.fGlyphClasses);
    fLookups->Assign(*aSource.fLookups);
    fFeatures->Assign(*aSource.fFeatures);
    fScripts->Assign(*aSource.fScripts);
    fFeatureParams->Assign(*aSource.fFeatureParams);
    fVariations->Assign(*aSource.fVariations);
    fAnchors->Assign(*aSource.fAnchors);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TOpenTypeFeatureSet::SaveToProjectStreamEx(TStream& aStream) {
  if (HasListContent(*this)) RaiseFontException("Saving the layout model in a project is not available yet");
  WriteInt32(aStream, kProjectVersion);
  RebuildIds();
  const int64_t base = aStream.Position();
  std::array<int32_t, kSectionCount> offsets{};
  for (int32_t offset : offsets) WriteInt32(aStream, offset);
  offsets[kFeatureParamsSection] = static_cast<int32_t>(aStream.Position() - base);
  fFeatureParams->SaveToProjectStream(aStream);
  const int64_t end = aStream.Position();
  aStream.SetPosition(base);
  for (int32_t offset : offsets) WriteInt32(aStream, offset);
  aStream.SetPosition(end);
}

void TOpenTypeFeatureSet::LoadFromProjectStreamEx(TStream& aStream) {
  CheckStreamCount(aStream, 1, 4);
  const int32_t version = ReadInt32(aStream);
  if (version >= 2 && version <= 11) RaiseFontException("Reading the layout model of a project is not available yet");
  if (version != kProjectVersion)
    throw EFeatureSetException(Format("Unsupported OpenType feature format %.8x", {version}));
  const int64_t base = aStream.Position();
  CheckStreamCount(aStream, kSectionCount, 4);
  std::array<int32_t, kSectionCount> offsets{};
  for (int32_t& offset : offsets) offset = ReadInt32(aStream);
  for (int32_t i = 0; i < kSectionCount; ++i)
    if (i != kFeatureParamsSection && offsets[i] > 0)
      RaiseFontException("Reading the layout model of a project is not available yet");
  Clear(true);
  if (offsets[kFeatureParamsSection] > 0) {
    if (base + offsets[kFeatureParamsSection] > aStream.Size()) throw EReadError("Stream read error");
    aStream.SetPosition(base + offsets[kFeatureParamsSection]);
    fFeatureParams->LoadFromProjectStream(aStream);
  }
}

}  // namespace quillane
