#include "font/lookups/io/lookup_records.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "font/lookups/io/table_optimizer.h"
#include "rtl/work_meter.h"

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
  // The records without a dupe, by the hash of their lookups, each list in
  // LookupList order. Lookups that match have the same hash, so the first
  // of its list that a lookup matches is the first of all earlier records
  // without a dupe that it matches.
  std::unordered_map<uint64_t, std::vector<TLookup*>> ownTables;
  for (TAbstractFeatureSetLookup* lookup : aFeatureSet.Lookups()) {
    fItems.push_back(std::make_unique<TLookup>(lookup));
    TLookup& record = *fItems.back();
    const auto candidates = ownTables.find(lookup->MatchHash());
    if (candidates != ownTables.end())
      for (TLookup* earlier : candidates->second) {
        if (earlier->fLookup->Matches(*lookup)) {
          record.fDupe = earlier;
          break;
        }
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
    // Filed as it is after writing: writing may change a lookup (a pair
    // subtable written as glyph pairs breaks its classes), and the later
    // lookups are compared with what it has become.
    ownTables[lookup->MatchHash()].push_back(&record);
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
