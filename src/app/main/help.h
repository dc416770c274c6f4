// The help of the program: every help button and the Help menu open the
// help file through ShowHelpContext. No Linux help viewer can jump to a
// topic, so the file is handed to the desktop's opener and the context only
// says which topic was asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "translation/language_manager.h"

namespace quillane {

// The help file: the application's help file when set, else "Quillane.chm"
// in the program's folder.
std::string HelpFileName();

// The printable manual: "QuillaneManual.pdf" in the program's folder.
std::string UserManualFileName();

// Whether the help file / the printable manual is installed. Linux
// packages may leave either out.
bool HelpFileInstalled();
bool UserManualInstalled();

// Opens the help file when it exists, else says in an information box that
// the help is not installed. True when the file was handed to the opener.
bool ShowHelpContext(int32_t aContext);
// Opens the printable manual when it exists, else gives the same note.
bool ShowUserManual();
// The note for a help that is not installed: one sentence, no error icon.
void ShowHelpNotInstalled();
extern const TSnippetRec HelpTextNotInstalled;

// Learns of every request before the help opens (tests record the context
// a button asked for); an empty hook removes it.
using THelpHook = std::function<void(int32_t aContext)>;
void SetHelpHook(THelpHook aHook);

}  // namespace quillane
