#include "font/variation/style_attributes.h"

namespace quillane {

TAxisItem& TAxisCombinations::AddAxisValue(TVariationAxis* aAxis, double aValue) {
  auto item = std::make_unique<TAxisItem>();
  item->axis = aAxis;
  item->value = aValue;
  return Add(std::move(item));
}

bool TAxisCombinations::IncludesAxis(const TVariationAxis* aAxis) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).axis == aAxis) return true;
  return false;
}

}  // namespace quillane
