// What the unit compiled with the opposite NDEBUG of the engine's libraries
// (type_layouts_other_ndebug.cpp) reports.
#pragma once

#include <vector>

#include "font/container/type_layouts.h"

namespace quillane::type_layouts_test {

// Whether that unit was compiled with assertions.
bool OtherUnitHasAssertions();
// The listed types as that unit sees them.
std::vector<TTypeLayout> OtherUnitTypeLayouts();

}  // namespace quillane::type_layouts_test
