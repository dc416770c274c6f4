/*
 * Keeps a flat list of pointers into the layout model and narrows it by deleting rows that fail a
 * test. Most filters pass a predicate to RemoveIf, and their effects add up in call order. Update
 * starts again from the model, which brings back rows removed earlier.
 */
#include "font/files/import/feature_array.h"

#include <algorithm>

namespace quillane {

TOpenTypeFeatureArray::TOpenTypeFeatureArray(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) { Update(); }

void TOpenTypeFeatureArray::Update() {
  // Clearing first keeps a second call from doubling the rows. A feature without lookups yields no
  // row.
  fEntries.clear();
  for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts())
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages())
      for (TOpenTypeFeature* feature : language->Features())
        for (TAbstractFeatureSetLookup* lookup : feature->Lookups())
          fEntries.push_back({script, language, feature, lookup});
}

// The rows are walked from the last to the first, so the rows left keep
// their order.
template <class Pred>
void TOpenTypeFeatureArray::RemoveIf(Pred aPred) {
  // Testing before the decrement lets the unsigned index stop at zero, and an empty list never
  // enters the loop.
  for (size_t i = fEntries.size(); i-- > 0;)
    if (aPred(fEntries[i])) fEntries.erase(fEntries.begin() + static_cast<std::ptrdiff_t>(i));
}

void TOpenTypeFeatureArray::RemoveGSUB() {
  RemoveIf([](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGSUB(); });
}

void TOpenTypeFeatureArray::RemoveGPOS() {
  RemoveIf([](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGPOS(); });
}

void TOpenTypeFeatureArray::RemoveAllFeaturesExcept(TOpenTypeFeatureTagRec aTag) {
  RemoveIf([aTag](const TOpenTypeFeatureArrayEntry& e) { return !(e.Feature->Tag() == aTag); });
}

void TOpenTypeFeatureArray::RemoveAllGPOSLookupsExcept(int32_t aKind) {
  // The table test comes first because the kind is compared only among GPOS rows: with aKind 2, a
  // GPOS row of kind 4 goes and a GSUB row of kind 4 stays.
  RemoveIf([aKind](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGPOS() && e.Lookup->LookupKind() != aKind; });
}

void TOpenTypeFeatureArray::RemoveAllGSUBLookupsExcept(int32_t aKind) {
  RemoveIf([aKind](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGSUB() && e.Lookup->LookupKind() != aKind; });
}

void TOpenTypeFeatureArray::RemoveGPOSLookupType(int32_t aKind) {
  RemoveIf([aKind](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGPOS() && e.Lookup->LookupKind() == aKind; });
}

void TOpenTypeFeatureArray::RemoveGSUBLookupType(int32_t aKind) {
  RemoveIf([aKind](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGSUB() && e.Lookup->LookupKind() == aKind; });
}

// Lookups A, B, A become A, B. The removed rows take their script and feature with them, so filter
// by feature tag before this call: a lookup shared by two features is left under the first alone.
void TOpenTypeFeatureArray::RemoveDuplicateLookups() {
  for (size_t i = 0; i < fEntries.size(); ++i)
    for (size_t j = fEntries.size(); j-- > i + 1;)
      if (fEntries[j].Lookup == fEntries[i].Lookup) fEntries.erase(fEntries.begin() + static_cast<std::ptrdiff_t>(j));
}

// Compares pointers, and sees only the rows that earlier filters have left.
bool TOpenTypeFeatureArray::LookupExists(const TAbstractFeatureSetLookup* aLookup) const {
  return std::any_of(fEntries.begin(), fEntries.end(),
                     [aLookup](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup == aLookup; });
}

}  // namespace quillane
