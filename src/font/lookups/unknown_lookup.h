// Lookups of a type this system does not know. They stand in the lookup
// list while a table is read and hold nothing: none of their subtables is
// read, so what they would do is lost. The substitution one is a simple
// substitution lookup without rules (gsub_simple.h).
#pragma once

#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/lookups/gpos/gpos_lookup.h"
#include "font/lookups/gsub/gsub_simple.h"

namespace quillane {

// A subtable without items.
template <class Base>
class TUnknownLookupSubOf : public Base {
 public:
  using Base::Base;
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  void RemoveClasses(const TGlyphClassSet& /*aClasses*/) override {}
  void BuildExplorer(TOTLFExplorerGroup& /*aGroup*/, TGlyphContainer* /*aGlyph*/, TGlyphClass* /*aClass*/) override {}
};

class TGPOSUnknownLookupSub;
using TGPOSUnknownLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSUnknownLookupSub>;

class TGPOSUnknownLookupSub : public TUnknownLookupSubOf<TAbstractGPOSLookupSub> {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSUnknownLookupSub, TGPOSUnknownLookupSubMeta)
 public:
  using TUnknownLookupSubOf::TUnknownLookupSubOf;
};

template <class Sub>
class TUnknownLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return 0; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &Sub::Class(); }
};

class TGPOSUnknownLookup;
using TGPOSUnknownLookupMeta =
    TFeatureSetLookupClassOf<TGPOSUnknownLookup, TUnknownLookupClass<TGPOSUnknownLookupSub>>;

class TGPOSUnknownLookup : public TAbstractGPOSLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSUnknownLookup, TGPOSUnknownLookupMeta)
 public:
  using TAbstractGPOSLookup::TAbstractGPOSLookup;
};

}  // namespace quillane
