// The three built-in, read-only templates that every template collection
// begins with, in this order: "Basic Character Set", "Basic and Extended
// Characters" and "Signatures".
#pragma once

#include <cstdint>
#include <memory>

#include "templates/font_template.h"

namespace quillane {

inline constexpr int32_t kBuiltInTemplateCount = 3;

// A new template holding built-in template aIndex (0 .. 2); raises EListError
// for any other index.
std::unique_ptr<TFontTemplate> CreateBuiltInTemplate(int32_t aIndex);

}  // namespace quillane
