// The warnings of an operation the person started (generating the font,
// saving or installing it, loading the templates): shown once after the
// operation, in a warning box that names what they concern, and written to
// the program's log.
#pragma once

#include <string>

#include "font/glyph/warning_collector.h"

namespace quillane {

inline constexpr const char* kGenerationWarnings = "The font was generated, but not everything went well:";
inline constexpr const char* kSaveWarnings = "The font was saved, but not everything went well:";
inline constexpr const char* kInstallWarnings = "The font was exported for installing, but not everything went well:";
inline constexpr const char* kTemplatesWarnings = "The templates were loaded, but not everything went well:";

// Shows and logs the warnings; nothing when there are none.
void ShowOperationWarnings(const std::string& aHeading, const TWarningList& aWarnings);

}  // namespace quillane
