#include "font/container/font_container.h"

namespace quillane {

void TFontContainer::ClearAll() { fTags.Reset(); }

}  // namespace quillane
