// The help of the program: every help button and the Help menu open the
// help file through ShowHelpContext. No Linux help viewer can jump to a
// topic, so the file is handed to the desktop's opener and the context only
// says which topic was asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillane {

// The help file: the application's help file when set, else "Quillane.chm"
// in the program's folder.
std::string HelpFileName();

// Opens the help file when it exists, else tells the user in an information
// box that it could not be opened. True when the file was handed to the
// opener.
bool ShowHelpContext(int32_t aContext);

// Learns of every request before the help opens (tests record the context
// a button asked for); an empty hook removes it.
using THelpHook = std::function<void(int32_t aContext)>;
void SetHelpHook(THelpHook aHook);

}  // namespace quillane
