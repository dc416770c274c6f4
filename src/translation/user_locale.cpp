#include "translation/user_locale.h"

#include <cstdlib>

namespace quillane {

std::string LocaleNameFromPosix(std::string_view aValue) {
  std::string name(aValue.substr(0, aValue.find_first_of(".@")));
  if (name == "C" || name == "POSIX") return {};
  // The system's locale names fit in 85 characters with the terminating
  // null; a longer value is no locale name.
  if (name.size() > 84) return {};
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

std::string GetUserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LocaleNameFromPosix(value);
  }
  return {};
}

}  // namespace quillane
