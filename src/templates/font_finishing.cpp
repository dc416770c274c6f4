#include "templates/font_finishing.h"

namespace quillane {

void FinishGeneratedFont(TFontGenerationContext&) {}

}  // namespace quillane
