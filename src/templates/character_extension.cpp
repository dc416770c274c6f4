#include "templates/character_extension.h"

namespace quillane {

void AddMissingCaseMappings(TFontGenerationContext&) {}

void AddPredefinedDiacritics(TFontGenerationContext&) {}

}  // namespace quillane
