/*
 * Expands the header's list inside the library, recording its own sizes.
 */
#include "font/container/type_layouts.h"

namespace quillane {

std::vector<TTypeLayout> EngineTypeLayouts() { return {QUILLANE_ENGINE_LAID_OUT_TYPES(QUILLANE_TYPE_LAYOUT)}; }

}  // namespace quillane
