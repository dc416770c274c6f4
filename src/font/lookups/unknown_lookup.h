// Lookups of a type this system does not know. They stand in the lookup
// list while a table is read and hold nothing: none of their subtables is
// read, so what they would do is lost.
#pragma once

#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/lookups/gpos/gpos_lookup.h"

namespace quillane {

// The base of substitution lookups that have no class of their own yet:
// being one is what puts a lookup into the GSUB table.
class TAbstractGSUBLookupBase : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractGSUBLookupBase, TFeatureSetLookupClass)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
  bool IsGSUB() const override { return true; }
};

// A subtable without items.
template <class Base>
class TUnknownLookupSubOf : public Base {
 public:
  using Base::Base;
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  void RemoveClass(TGlyphClass* /*aClass*/) override {}
};

class TGPOSUnknownLookupSub;
class TGSUBUnknownLookupSub;
using TGPOSUnknownLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSUnknownLookupSub>;
using TGSUBUnknownLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBUnknownLookupSub>;

class TGPOSUnknownLookupSub : public TUnknownLookupSubOf<TAbstractGPOSLookupSub> {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSUnknownLookupSub, TGPOSUnknownLookupSubMeta)
 public:
  using TUnknownLookupSubOf::TUnknownLookupSubOf;
};

class TGSUBUnknownLookupSub : public TUnknownLookupSubOf<TAbstractFeatureSetLookupSub> {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBUnknownLookupSub, TGSUBUnknownLookupSubMeta)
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
class TGSUBUnknownLookup;
using TGPOSUnknownLookupMeta =
    TFeatureSetLookupClassOf<TGPOSUnknownLookup, TUnknownLookupClass<TGPOSUnknownLookupSub>>;
using TGSUBUnknownLookupMeta =
    TFeatureSetLookupClassOf<TGSUBUnknownLookup, TUnknownLookupClass<TGSUBUnknownLookupSub>>;

class TGPOSUnknownLookup : public TAbstractGPOSLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSUnknownLookup, TGPOSUnknownLookupMeta)
 public:
  using TAbstractGPOSLookup::TAbstractGPOSLookup;
};

class TGSUBUnknownLookup : public TAbstractGSUBLookupBase {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBUnknownLookup, TGSUBUnknownLookupMeta)
 public:
  using TAbstractGSUBLookupBase::TAbstractGSUBLookupBase;
};

}  // namespace quillane
