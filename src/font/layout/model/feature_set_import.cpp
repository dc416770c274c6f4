// The layout model's side of importing a master from another font and of
// reinterpolating a master.
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/lookup.h"

namespace quillane {

void TOpenTypeFeatureSet::ImportMaster(TFontMaster* aDstMaster, TOpenTypeFeatureSet& aSource,
                                       TFontMaster* aSrcMaster) {
  fAnchors->ImportMaster(aDstMaster, aSource.Anchors(), aSrcMaster);
  for (TAbstractFeatureSetLookup* source : aSource.Lookups()) {
    TAbstractFeatureSetLookup* target = fLookups->FindByName(source->Name());
    if (target != nullptr && target->LookupKind() == source->LookupKind())
      target->ImportMaster(aDstMaster, source, aSrcMaster);
  }
}

void TOpenTypeFeatureSet::Reinterpolate(TFontMaster* aMaster) {
  fAnchors->Reinterpolate(aMaster);
  for (TAbstractFeatureSetLookup* lookup : *fLookups) lookup->Reinterpolate(aMaster);
}

}  // namespace quillane
