#include "font/lookups/io/lookup_records.h"

#include <algorithm>
#include <cmath>

#include "font/lookups/io/table_optimizer.h"

namespace quillane {

namespace {

constexpr int64_t kMaxRecordOffset16 = 65535;
constexpr int32_t kExtensionRecordSize = 8;

}  // namespace

TLookupSub& TLookup::Add(TAbstractFeatureSetLookupSub* aLookupSub) {
  fSubs.push_back(std::make_unique<TLookupSub>(aLookupSub));
  return *fSubs.back();
}

void TLookupRefList::SortByStreamSize() {
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const TLookup* a, const TLookup* b) { return a->ExtensionSaving() < b->ExtensionSaving(); });
}

int32_t LookupOverrunPercentage(int32_t aLookupHeaderSize) {
  // nearbyint rounds in the current mode, which is to nearest, halves to
  // even.
  const double steps = std::nearbyint(20.0 * (static_cast<double>(aLookupHeaderSize) / 65535.0 - 1.0));
  return 5 * static_cast<int32_t>(steps);
}

void TLookupObjectList::Build(const TOpenTypeFeatureSet& aFeatureSet) {
  TLookupRefList measured;
  for (TAbstractFeatureSetLookup* lookup : aFeatureSet.Lookups()) {
    fItems.push_back(std::make_unique<TLookup>(lookup));
    TLookup& record = *fItems.back();
    for (size_t i = 0; i + 1 < fItems.size(); ++i)
      if (fItems[i]->fDupe == nullptr && fItems[i]->fLookup->Matches(*lookup)) {
        record.fDupe = fItems[i].get();
        break;
      }
    if (record.fDupe != nullptr) continue;

    const int32_t subCount = lookup->SubTables().Count();
    fLookupHeaderSize += 6 + 2 * subCount + (lookup->FilterClass() != nullptr ? 2 : 0);
    measured.Add(&record);
    TTableOptimizer optimizer;
    for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables()) {
      TLookupSub& subRecord = record.Add(sub);
      sub->SaveToFontStream(subRecord.Stream(), optimizer);
      record.fSize += subRecord.Size();
    }
    record.fOptiSize = static_cast<int32_t>(optimizer.StreamSize());
  }

  measured.SortByStreamSize();
  fOverrunPercentage = LookupOverrunPercentage(fLookupHeaderSize);

  int64_t reach = fLookupHeaderSize;
  for (int32_t i = 0; i < measured.Count(); ++i)
    reach += static_cast<int64_t>(measured.Items(i)->fSize) + measured.Items(i)->fOptiSize;
  for (int32_t i = measured.Count() - 1; i >= 0 && reach > kMaxRecordOffset16; --i) {
    TLookup& record = *measured.Items(i);
    reach -= static_cast<int64_t>(record.fSize) + record.fOptiSize;
    reach += static_cast<int64_t>(kExtensionRecordSize) * record.Count();
    record.fExtended = true;
  }

  fOptimizerOffset = 0;
  for (int32_t i = 0; i < measured.Count(); ++i) {
    const TLookup& record = *measured.Items(i);
    fOptimizerOffset += record.fExtended ? kExtensionRecordSize * record.Count() : record.fSize;
  }
}

}  // namespace quillane
