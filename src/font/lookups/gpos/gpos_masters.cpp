/*
 * Takes the positioning values of one master over from another font's layers. ResolveImportedClass
 * finds or makes the class that stands for a foreign one here, ForceAllMasters gives a value its
 * layer for each master, and ImportMasterValue fills the layer of one of them.
 */
#include "font/lookups/gpos/gpos_masters.h"

#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/variation/font_masters.h"

namespace quillane {

TGlyphClass* ResolveImportedClass(TOpenTypeFeatureSet& aSet, const TGlyphClass& aSource) {
  TGlyphClassList& classes = aSet.GlyphClasses();
  if (aSource.IsSingleClass()) {
    if (aSource.Glyphs().Count() == 0) return nullptr;
    TGlyphClass* single = nullptr;
    return classes.ForceByGlyphName(aSource.PrimaryGlyph()->Name(), single) ? single : nullptr;
  }
  // A class of the same name is taken as it is, without comparing its glyphs.
  if (TGlyphClass* named = classes.GetClassByName(aSource.Name())) return named;
  TFontContainer& font = *aSet.FontContainer();
  // Glyphs are collected before ForceByName makes the class, so a name missing here returns nil
  // without leaving a half-filled class behind.
  std::vector<TGlyphContainer*> glyphs;
  for (int32_t i = 0; i < aSource.Glyphs().Count(); ++i) {
    TGlyphContainer* glyph = nullptr;
    if (!font.GlyphByName(aSource.Glyphs().Items(i)->Name(), glyph)) return nullptr;
    glyphs.push_back(glyph);
  }
  TGlyphClass* created = classes.ForceByName(aSource.Name());
  for (TGlyphContainer* glyph : glyphs) created->AddUniqueByGlyph(glyph);
  return created;
}

void ForceAllMasters(TGPOSValueLayers& aLayers) {
  TFontMasters& masters = aLayers.FontContainer().FontMasters();
  for (int32_t i = 0; i < masters.Count(); ++i) aLayers.ForceMaster(&masters.Items(i), false);
}

void ImportMasterValue(TGPOSValueLayers& aTarget, TFontMaster* aDstMaster, TGPOSValueLayers& aSource,
                       TFontMaster* aSrcMaster) {
  const std::unique_ptr<TGPOSLayerInstance> instance = aSource.InstanceNeededEx(*aSrcMaster);
  aTarget.ForceMaster(aDstMaster, false).Value().Assign(instance->Layer().Value());
}

}  // namespace quillane
