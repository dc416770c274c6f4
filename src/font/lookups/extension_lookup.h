// Extension lookups (GPOS type 9, GSUB type 7) exist only while a table is
// read: their subtables build the lookup they wrap, which the reader puts
// into the model in the extension's place. The model never keeps them; the
// writer decides by itself when a lookup needs extension subtables.
#pragma once

#include <cstdint>

#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"

namespace quillane {

class TAbstractExtensionLookupSub;
using TAbstractExtensionLookupSubMeta = TFeatureSetLookupSubClassOf<TAbstractExtensionLookupSub>;

class TAbstractExtensionLookupSub : public TAbstractFeatureSetLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractExtensionLookupSub, TAbstractExtensionLookupSubMeta)
 public:
  using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  void RemoveClasses(const TGlyphClassSet& /*aClasses*/) override {}
  void BuildExplorer(TOTLFExplorerGroup& /*aGroup*/, TGlyphContainer* /*aGlyph*/, TGlyphClass* /*aClass*/) override {}
  // format, extensionLookupType, a 32-bit offset to the wrapped subtable.
  // The first subtable decides the wrapped lookup's type; a wrapped
  // subtable is appended to it and reads itself. When that raises, the
  // wrapped subtable is removed again and the exception passes on.
  void LoadFromFontStream(TStream& aStream) override;
};

class TAbstractExtensionLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return 255; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &TAbstractExtensionLookupSub::Class(); }
};

class TAbstractExtensionLookup : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractExtensionLookup, TAbstractExtensionLookupClass)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
  ~TAbstractExtensionLookup() override;

  // The wrapped lookup; nil before the first subtable was read.
  TAbstractFeatureSetLookup* Table() const { return fTable.get(); }
  // Hands the wrapped lookup over (to the reader, which gives it to the set).
  std::unique_ptr<TAbstractFeatureSetLookup> ExtractTable() { return std::move(fTable); }
  int32_t InfoOrgStreamSize() const { return fInfoOrgStreamSize; }
  // The class of a wrapped lookup type; unknown types give the unknown
  // lookup of the table.
  virtual const TFeatureSetLookupClass& LookupClassOfType(uint16_t aType) const = 0;

 private:
  friend class TAbstractExtensionLookupSub;
  std::unique_ptr<TAbstractFeatureSetLookup> fTable;
  int32_t fInfoOrgStreamSize = 0;
};

class TGPOSExtensionLookup;
class TGSUBExtensionLookup;
using TGPOSExtensionLookupMeta = TFeatureSetLookupClassOf<TGPOSExtensionLookup, TAbstractExtensionLookupClass>;
using TGSUBExtensionLookupMeta = TFeatureSetLookupClassOf<TGSUBExtensionLookup, TAbstractExtensionLookupClass>;

class TGPOSExtensionLookup : public TAbstractExtensionLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSExtensionLookup, TGPOSExtensionLookupMeta)
 public:
  using TAbstractExtensionLookup::TAbstractExtensionLookup;
  bool IsGPOS() const override { return true; }
  const TFeatureSetLookupClass& LookupClassOfType(uint16_t aType) const override;
};

class TGSUBExtensionLookup : public TAbstractExtensionLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBExtensionLookup, TGSUBExtensionLookupMeta)
 public:
  using TAbstractExtensionLookup::TAbstractExtensionLookup;
  bool IsGSUB() const override { return true; }
  const TFeatureSetLookupClass& LookupClassOfType(uint16_t aType) const override;
};

}  // namespace quillane
