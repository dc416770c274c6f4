// A file of the person's that the program cannot read (damaged, cut short,
// of another version) is about to be replaced by a sound one: its bytes are
// kept first, beside it, so that nothing the person had is lost unread.
#pragma once

#include <string>

namespace quillane {

// Keeps aBytes (the damaged file's) under the first of aFileName + ".bak",
// ".bak2", ".bak3" ... that does not exist, or that already holds the same
// bytes (the same damage met again: its copy is reused). Copies of earlier
// damage are never overwritten. Returns the copy's name; raises when no
// copy can be made, and then nothing new is left.
std::string KeepDamagedFileCopy(const std::string& aFileName, const std::string& aBytes);

}  // namespace quillane
