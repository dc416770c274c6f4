#include "font/variation/variable_fonts.h"

namespace quillane {

TVFSubset* TVFVariableFont::FindSubset(const std::string& aName) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).Name() == aName) return &Items(i);
  return nullptr;
}

}  // namespace quillane
