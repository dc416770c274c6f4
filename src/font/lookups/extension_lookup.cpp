/*
 * Reads extension subtables by following each one's offset and letting the wrapped subtable load
 * itself into a lookup held by the parent. The parent's lookup is created once and shared by the
 * subtables that follow, so they must be read under the same parent. The GPOS and GSUB classes
 * differ here only in where a type number is looked up.
 */
#include "font/lookups/extension_lookup.h"

#include "font/layout/model/feature_set.h"
#include "font/lookups/unknown_lookup.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

TAbstractExtensionLookup::~TAbstractExtensionLookup() = default;

void TAbstractExtensionLookupSub::LoadFromFontStream(TStream& aStream) {
  auto* parent = dynamic_cast<TAbstractExtensionLookup*>(Parent());
  if (parent == nullptr) return;
  const int64_t start = aStream.Position();
  ReadUInt16BE(aStream);  // format, not checked
  const uint16_t type = ReadUInt16BE(aStream);
  const uint32_t offset = ReadUInt32BE(aStream);
  if (!parent->fTable) {
    const TFeatureSetLookupClass* cls = &parent->LookupClassOfType(type);
    // An extension cannot wrap another extension.
    if (cls->LookupKind() == 255)
      cls = parent->IsGPOS() ? static_cast<const TFeatureSetLookupClass*>(&TGPOSUnknownLookup::Class())
                             : &TGSUBUnknownLookup::Class();
    parent->fTable = cls->Create(FeatureSet());
  }
  TAbstractFeatureSetLookup& wrapped = *parent->fTable;
  if (wrapped.LookupKind() == 0) return;
  // The offset counts from the extension's format field: with start 100 and offset 8 the wrapped
  // subtable begins at 108.
  aStream.SetPosition(start + offset);
  wrapped.AddSubTable();
  TFeatureSetLookupSubList& subTables = wrapped.SubTables();
  try {
    subTables.Items(subTables.Count() - 1)->LoadFromFontStream(aStream);
  } catch (...) {
    // Left in place, a half-read subtable would be written again.
    subTables.Extract(subTables.Count() - 1);
    throw;
  }
  // Adds the distance from the wrapped subtable's start to where its reader left the stream.
  parent->fInfoOrgStreamSize += static_cast<int32_t>(aStream.Position() - start - offset);
}

const TFeatureSetLookupClass& TGPOSExtensionLookup::LookupClassOfType(uint16_t aType) const {
  return FeatureSet()->GetGPOSLookupType(aType);
}

const TFeatureSetLookupClass& TGSUBExtensionLookup::LookupClassOfType(uint16_t aType) const {
  return FeatureSet()->GetGSUBLookupType(aType);
}

}  // namespace quillane
