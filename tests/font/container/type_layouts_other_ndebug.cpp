// The engine's types as a program compiled with the opposite NDEBUG of the
// engine's libraries sees them: the build compiles this unit alone (outside
// the unity batches and the precompiled header) with NDEBUG switched.
#include "type_layouts_test_support.h"

namespace quillane::type_layouts_test {

bool OtherUnitHasAssertions() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

std::vector<TTypeLayout> OtherUnitTypeLayouts() { return {QUILLANE_ENGINE_LAID_OUT_TYPES(QUILLANE_TYPE_LAYOUT)}; }

}  // namespace quillane::type_layouts_test
