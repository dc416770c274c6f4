#include "font/variation/var_instances.h"

namespace quillane {

TVarInstance& TVarInstances::AddInstance() { return Add(std::make_unique<TVarInstance>()); }

int32_t TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).fCoordinates.Equals(aCoordinates)) return i;
  return -1;
}

bool TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates, TVarInstance*& aInstance) const {
  const int32_t index = FindByCoordinates(aCoordinates);
  aInstance = index >= 0 ? &Items(index) : nullptr;
  return aInstance != nullptr;
}

void TVarInstances::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetItemIndex(i);
}

}  // namespace quillane
