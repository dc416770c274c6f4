#include "font/lookups/io/reading_limit.h"

#include "font/layout/context/coverage_table.h"

namespace quillane {

namespace {

thread_local TLayoutReadingLimit* gOpenLimit = nullptr;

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

}  // namespace quillane
