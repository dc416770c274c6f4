#include "font/container/gasp_ranges.h"

#include <memory>

namespace quillane {

TGaspRange& TGaspRanges::AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior) {
  auto range = std::make_unique<TGaspRange>();
  range->RangeMaxPPEM = aRangeMaxPPEM;
  range->RangeGaspBehavior = aRangeGaspBehavior;
  return Add(std::move(range));
}

}  // namespace quillane
