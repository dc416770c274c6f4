#include "font/lookups/io/reading_limit.h"

#include <algorithm>

#include "font/layout/context/coverage_table.h"

namespace quillane {

namespace {

thread_local TLayoutReadingLimit* gOpenLimit = nullptr;
thread_local TClassDefMemo* tOpenClassDefMemo = nullptr;

}  // namespace

TLayoutReadingLimit::TLayoutReadingLimit(int64_t aTableSize) : fLeft(LimitFor(aTableSize)), fOuter(gOpenLimit) {
  if (fOuter == nullptr) gOpenLimit = this;
}

TLayoutReadingLimit::~TLayoutReadingLimit() {
  if (gOpenLimit == this) gOpenLimit = nullptr;
}

void TLayoutReadingLimit::Take(int64_t aCount) {
  if (gOpenLimit == nullptr) return;
  if (aCount > gOpenLimit->fLeft) {
    gOpenLimit->fLeft = 0;
    throw EOTLFTableReaderException("Layout table exceeds the reading limit");
  }
  gOpenLimit->fLeft -= aCount;
}

int64_t TLayoutReadingLimit::Left() { return gOpenLimit == nullptr ? -1 : gOpenLimit->fLeft; }

TClassDefMemo::TClassDefMemo() : fOuter(tOpenClassDefMemo) { tOpenClassDefMemo = this; }

TClassDefMemo::~TClassDefMemo() { tOpenClassDefMemo = fOuter; }

TClassDefMemo::TClasses* TClassDefMemo::Kept(const TStream& aStream, int64_t aClassDef, int64_t aUse, int32_t aCount) {
  if (tOpenClassDefMemo == nullptr) return nullptr;
  const auto found = tOpenClassDefMemo->fKept.find(TKey(&aStream, aClassDef, aUse, aCount));
  return found == tOpenClassDefMemo->fKept.end() ? nullptr : found->second.get();
}

TClassDefMemo::TClasses* TClassDefMemo::Keep(const TStream& aStream, int64_t aClassDef, int64_t aUse, int32_t aCount,
                                              std::unique_ptr<TClasses>& aClasses) {
  TClasses* classes = aClasses.get();
  classes->Found.assign(static_cast<size_t>(std::max(0, classes->ClassDef.ClassCount())), nullptr);
  if (tOpenClassDefMemo != nullptr && aClassDef >= 0)
    tOpenClassDefMemo->fKept[TKey(&aStream, aClassDef, aUse, aCount)] = std::move(aClasses);
  return classes;
}

}  // namespace quillane
