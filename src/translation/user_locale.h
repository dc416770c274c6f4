// The user's locale name in the operating system's usual form (en-US).
#pragma once

#include <string>
#include <string_view>

namespace quillane {

// The locale of the user's messages: the first non-empty one of LC_ALL,
// LC_MESSAGES and LANG, without ".codeset" and "@modifier", with "_"
// turned into "-" (de_DE.UTF-8 gives de-DE). "C" and "POSIX" name no
// language, so they give an empty text, as does an unset environment or a
// value longer than 84 characters.
std::string GetUserLocaleName();

// The same rules applied to one locale value.
std::string LocaleNameFromPosix(std::string_view aValue);

}  // namespace quillane
