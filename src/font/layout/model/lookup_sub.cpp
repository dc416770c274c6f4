#include "font/layout/model/lookup_sub.h"

#include "font/layout/model/lookup.h"

namespace quillane {

std::unique_ptr<TAbstractFeatureSetLookupSub> TFeatureSetLookupSubClass::Create(
    TAbstractFeatureSetLookup* aParent) const {
  return std::make_unique<TAbstractFeatureSetLookupSub>(aParent);
}

TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetObject(aParent != nullptr ? aParent->FeatureSet() : nullptr), fParent(aParent) {}

}  // namespace quillane
