/*
 * Keeps a per-thread chain of nested reading limits, with gOpenLimit at the innermost one. Nested
 * limits draw on the outermost one's allowance, while kept classes, deltas and the count of
 * dropped glyph ids belong to the innermost. With no limit open, reading is not counted and
 * nothing is kept.
 */
#include "font/lookups/io/reading_limit.h"

#include <algorithm>
#include <utility>

#include "font/layout/context/coverage_table.h"

namespace quillane {

namespace {

// The innermost limit open on the thread.
thread_local TLayoutReadingLimit* gOpenLimit = nullptr;

}  // namespace

// The initialiser of fCounting reads fOuter, so fOuter has to be declared before it in the class.
TLayoutReadingLimit::TLayoutReadingLimit(int64_t aTableSize)
    : fLeft(LimitFor(aTableSize)), fOuter(gOpenLimit), fCounting(fOuter != nullptr ? fOuter->fCounting : this) {
  gOpenLimit = this;
}

// Limits must close in the reverse order of their opening, on the same thread.
TLayoutReadingLimit::~TLayoutReadingLimit() { gOpenLimit = fOuter; }

void TLayoutReadingLimit::Take(int64_t aCount) {
  if (gOpenLimit == nullptr) return;
  TLayoutReadingLimit& counting = *gOpenLimit->fCounting;
  if (aCount > counting.fLeft) {
    // Emptied so that later positive takes fail too, even if this exception is caught: with 10
    // left, taking 12 throws, and so does taking 1 afterwards.
    counting.fLeft = 0;
    throw EOTLFTableReaderException("Layout table exceeds the reading limit");
  }
  counting.fLeft -= aCount;
}

// -1 means no limit is open; 0 means one is used up.
int64_t TLayoutReadingLimit::Left() { return gOpenLimit == nullptr ? -1 : gOpenLimit->fCounting->fLeft; }

TGPOSValueDeltaMemo* TLayoutReadingLimit::Deltas() { return gOpenLimit == nullptr ? nullptr : &gOpenLimit->fDeltas; }

void TLayoutReadingLimit::DropUnknownGlyphIds(int64_t aCount) {
  if (gOpenLimit != nullptr && aCount > 0) gOpenLimit->fDroppedGlyphIds += aCount;
}

int64_t TLayoutReadingLimit::TakeDroppedGlyphIds() {
  return gOpenLimit == nullptr ? 0 : std::exchange(gOpenLimit->fDroppedGlyphIds, 0);
}

TLayoutReadingLimit::TClasses* TLayoutReadingLimit::KeptClasses(const TStream& aStream, int64_t aClassDef,
                                                                int64_t aUse, int32_t aCount) {
  if (gOpenLimit == nullptr) return nullptr;
  const auto found = gOpenLimit->fKeptClasses.find(TKey(&aStream, aClassDef, aUse, aCount));
  return found == gOpenLimit->fKeptClasses.end() ? nullptr : found->second.get();
}

// Ownership moves to the innermost limit only when one is open and aClassDef is not negative;
// otherwise aClasses keeps the object. The returned pointer is good as long as that owner holds
// it, and keeping another object under the same key destroys the earlier one.
TLayoutReadingLimit::TClasses* TLayoutReadingLimit::KeepClasses(const TStream& aStream, int64_t aClassDef,
                                                                int64_t aUse, int32_t aCount,
                                                                std::unique_ptr<TClasses>& aClasses) {
  TClasses* classes = aClasses.get();
  classes->Found.assign(static_cast<size_t>(std::max(0, classes->ClassDef.ClassCount())), nullptr);
  if (gOpenLimit != nullptr && aClassDef >= 0)
    gOpenLimit->fKeptClasses[TKey(&aStream, aClassDef, aUse, aCount)] = std::move(aClasses);
  return classes;
}

}  // namespace quillane
