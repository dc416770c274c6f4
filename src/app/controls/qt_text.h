// The one conversion of the engine's UTF-8 texts into Qt's strings that the
// forms share.
#pragma once

#include <QString>
#include <string>

namespace quillane {

inline QString Q(const std::string& aText) { return QString::fromStdString(aText); }

}  // namespace quillane
