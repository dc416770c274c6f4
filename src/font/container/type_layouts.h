// The memory layout of the engine's types as its library was compiled. A
// program compiled with other settings than the library (NDEBUG above all)
// must see each of these types with the same size and alignment, or it
// reads their members at wrong offsets: no type of the engine may hold a
// member that exists only under a build flag. The list names the types that
// programs and tests hold, make or reach into (containers, the layout
// model, its lookups and lists, shaping, variation); the test of the
// layout compares the library's report with a unit compiled with the
// opposite NDEBUG.
#pragma once

#include <cstddef>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_lists.h"
#include "font/container/raw_tables.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/context/context_lookup.h"
#include "font/layout/context/context_rule.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/layout/model/feature_params.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_set_optimizer.h"
#include "font/layout/model/feature_splitter.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/join_split.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/layout/shaping/glyph_positioning.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/layout/shaping/script_segment.h"
#include "font/layout/shaping/shaping_trace.h"
#include "font/lookups/chained_context.h"
#include "font/lookups/extension_lookup.h"
#include "font/lookups/gpos/cursive_pos.h"
#include "font/lookups/gpos/mark_pos.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/lookups/gsub/gsub_alternate.h"
#include "font/lookups/gsub/gsub_ligature.h"
#include "font/lookups/gsub/gsub_multiple.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/primitives/class_def.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/object_lists.h"
#include "font/variation/style_attributes.h"
#include "font/variation/tuple_variations.h"
#include "font/variation/var_instances.h"
#include "font/variation/variable_fonts.h"
#include "font/variation/variation_axes.h"
#include "font/variation/variation_axis.h"

// X(type) for every type whose layout is checked.
#define QUILLANE_ENGINE_LAID_OUT_TYPES(X) \
  X(TEditGeneration)                      \
  X(TOwningObjectList<TGlyphClass>)       \
  X(TObjectRefList<TGlyphClass>)          \
  X(TFontContainer)                       \
  X(TGlyphContainer)                      \
  X(TGlyphContainerList)                  \
  X(TGlyphLayers)                         \
  X(TBaseGlyphLayer)                      \
  X(TUnknownTables)                       \
  X(THintingTables)                       \
  X(TWarningCollector)                    \
  X(TGlyphAnchors)                        \
  X(TAnchorClassList)                     \
  X(TOpenTypeFeatureSet)                  \
  X(TVirtualOpenTypeFeatureSet)           \
  X(TOpenTypeFeatureSetOptimizer)         \
  X(TOpenTypeFeatureSplitter)             \
  X(TFeatureParams)                       \
  X(TOpenTypeFeature)                     \
  X(TOpenTypeFeatureList)                 \
  X(TOpenTypeFeatureReferenceList)        \
  X(TOpenTypeFeatureLanguage)             \
  X(TOpenTypeFeatureScript)               \
  X(TOpenTypeFeatureScriptList)           \
  X(TOpenTypeFeatureVariation)            \
  X(TOpenTypeFeatureVariationList)        \
  X(TOpenTypeFeatureExList)               \
  X(TGlyphClass)                          \
  X(TGlyphClassList)                      \
  X(TGlyphClassReferenceList)             \
  X(TAbstractFeatureSetLookup)            \
  X(TAbstractFeatureSetLookupSub)         \
  X(TFeatureSetLookupList)                \
  X(TFeatureSetLookupReferenceList)       \
  X(TFeatureSetLookupSubList)             \
  X(TOpenTypeCoverageTable)               \
  X(TContextRule)                         \
  X(TContextRuleList)                     \
  X(TGSUBContextLookupSub)                \
  X(TGPOSChainedContextLookupSub)         \
  X(TGSUBChainedContextLookupSub)         \
  X(TGSUBRevChainingContextLookupSub)     \
  X(TGSUBExtensionLookup)                 \
  X(TGSUBSingleLookupSub)                 \
  X(TGSUBMultipleLookupSub)               \
  X(TGSUBAlternateLookupSub)              \
  X(TGSUBLigatureLookupSub)               \
  X(TGPOSSingleLookupSub)                 \
  X(TGPOSPair)                            \
  X(TGPOSPairLookupSub)                   \
  X(TGPOSMarkToXXXLookupSub)              \
  X(TGPOSMarkToLigatureLookupSub)         \
  X(TGPOSCursiveLookupSub)                \
  X(TOTGPOSValue)                         \
  X(TGPOSValueLayers)                     \
  X(TGPOSValueLayerMasterPrimary)         \
  X(TOTClassDef)                          \
  X(TGlyphRun)                            \
  X(TScriptSegment)                       \
  X(TGlyphPositioning)                    \
  X(TOTLFDebugData)                       \
  X(TFontMaster)                          \
  X(TFontMasters)                         \
  X(TItemVariationStore)                  \
  X(TVariationAxis)                       \
  X(TVariationAxes)                       \
  X(TVarInstances)                        \
  X(TVFVariableFonts)                     \
  X(TStyleAttributes)                     \
  X(TGlyphVariations)

namespace quillane {

struct TTypeLayout {
  const char* Name;
  size_t Size;
  size_t Align;
};

// One entry of a braced list of TTypeLayout (QUILLANE_ENGINE_LAID_OUT_TYPES).
#define QUILLANE_TYPE_LAYOUT(Type) TTypeLayout{#Type, sizeof(Type), alignof(Type)},

// Every listed type as the engine library sees it.
std::vector<TTypeLayout> EngineTypeLayouts();

}  // namespace quillane
