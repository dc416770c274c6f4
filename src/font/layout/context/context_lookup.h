// The context lookups as read from GSUB type 5 and GPOS type 7. They hold
// ordinary rules and report the kinds of the chained-context lookups, so
// every copy of the lookup list turns them into chained-context lookups;
// written directly they take the chained-context formats too.
#pragma once

#include "font/layout/context/context_base.h"

namespace quillane {

class TAbstractContextLookup : public TAbstractContextBaseLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractContextLookup, TFeatureSetLookupClass)
 public:
  using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
};

class TAbstractContextLookupSub : public TAbstractContextBaseLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractContextLookupSub, TFeatureSetLookupSubClass)
 public:
  using TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub;
  // As the chained-context subtables write their rules.
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

 protected:
  // A ClassDef offset of 0 raises "ClassDef table offset is 0 ?".
  void ReadContextFormat2(TStream& aStream, int64_t aStart) override;
  void ReadContextFormat3(TStream& aStream, int64_t aStart) override;
  // Every glyph becomes a single-glyph class of its own (a font-sourced
  // class of just that glyph is taken instead when one exists).
  bool ReadSequenceRule(TStream& aStream, TContextRule& aRule, int32_t aFirstGlyph) override;
  // A class value past the ClassDef's classes raises a list index error.
  void ReadClassSequenceRule(TStream& aStream, TChainedContextFormat2Helper& aHelper, int32_t aClassIndex,
                             TContextRule& aRule) override;
};

class TGPOSContextLookupSub;
using TGPOSContextLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSContextLookupSub>;
class TGPOSContextLookupSub : public TAbstractContextLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSContextLookupSub, TGPOSContextLookupSubMeta)
 public:
  using TAbstractContextLookupSub::TAbstractContextLookupSub;
};

class TGSUBContextLookupSub;
using TGSUBContextLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBContextLookupSub>;
class TGSUBContextLookupSub : public TAbstractContextLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBContextLookupSub, TGSUBContextLookupSubMeta)
 public:
  using TAbstractContextLookupSub::TAbstractContextLookupSub;
};

class TGPOSContextLookup;
using TGPOSContextLookupMeta =
    TFeatureSetLookupClassOf<TGPOSContextLookup, TContextLookupClass<5, TGPOSContextLookupSub>>;
class TGPOSContextLookup : public TAbstractContextLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSContextLookup, TGPOSContextLookupMeta)
 public:
  using TAbstractContextLookup::TAbstractContextLookup;
};

class TGSUBContextLookup;
using TGSUBContextLookupMeta =
    TFeatureSetLookupClassOf<TGSUBContextLookup, TContextLookupClass<15, TGSUBContextLookupSub>>;
class TGSUBContextLookup : public TAbstractContextLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBContextLookup, TGSUBContextLookupMeta)
 public:
  using TAbstractContextLookup::TAbstractContextLookup;
};

}  // namespace quillane
