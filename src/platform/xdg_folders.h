// The per-user folders of the XDG base-directory rules, in place of the shell's
// known folders. Every result is an absolute path without a trailing "/", or
// "" when the user's home folder cannot be told.
#pragma once

#include <string>

namespace quillane {

// $HOME, else the home folder of the user's password entry.
std::string HomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string XdgConfigHome();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string XdgDataHome();
// The user's documents folder: XDG_DOCUMENTS_DIR from the environment or from
// user-dirs.dirs in the configuration folder, else ~/Documents.
std::string UserDocumentsFolder();
// $TMPDIR when it is an absolute path, else /tmp.
std::string TempFolder();

}  // namespace quillane
