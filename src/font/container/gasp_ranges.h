// The gasp ranges of a font: per range of pixel sizes, whether the
// rasteriser grid-fits and smooths (behaviour bits 1 grid-fit, 2 grey-scale
// smoothing, 4 symmetric grid-fit, 8 symmetric smoothing). A limit of 65535
// stands for every larger size.
#pragma once

#include <cstdint>

#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TGaspRanges : public TOwningObjectList<TGaspRange> {
 public:
  // Appends a range with these values and returns it.
  TGaspRange& AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior);
};

}  // namespace quillane
