#include "font/files/install/font_installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/process_launcher.h"
#include "rtl/streams.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"

namespace quillane {

namespace fs = std::filesystem;

namespace {

bool IsCFFFont(const std::string& aFontFile) {
  std::ifstream in(aFontFile, std::ios::binary);
  char tag[4] = {};
  return in.read(tag, 4) && std::memcmp(tag, "OTTO", 4) == 0;
}

// Copies aFrom through a complete, synced file in aTo's folder renamed to
// aTo, so that fontconfig never sees half a file; the copy has the mode of
// a new file (an installed font is readable by all), or of the file it
// replaces. Empty or the reason of a failure (a full disk said as such).
std::string CopyInto(const std::string& aFrom, const std::string& aTo) {
  try {
    CopyFileAtomically(aFrom, aTo);
  } catch (const EFileNotConfirmed&) {
    // Installed: only the disk's confirmation of the folder is missing.
  } catch (const EStreamError& e) {
    return e.Message();
  }
  return std::string();
}

}  // namespace

bool IsProcessElevated() { return ::geteuid() == 0; }

bool InstallFontFile(const std::string& aFontFile, const std::string& /*aSecondText*/,
                     const std::string& aFullFontName, bool /*aFlag*/, std::string& aErrorText) {
  aErrorText.clear();
  const std::string folder = TSystemUtils::FontsFolderEx();
  if (folder.empty()) {
    aErrorText = "The fonts folder is not known";
    return false;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    aErrorText = ec ? ec.message() : std::string(std::strerror(ENOTDIR));
    return false;
  }
  if (!fs::is_regular_file(aFontFile, ec)) {
    aErrorText = std::string(std::strerror(ENOENT)) + ": " + aFontFile;
    return false;
  }
  const std::string extension = IsCFFFont(aFontFile) ? ".otf" : ".ttf";
  const std::string target = TSystemUtils::ForceUniqueFileName(
      (fs::path(folder) / (TSystemUtils::GetValidFileName(aFullFontName) + extension)).string());
  aErrorText = CopyInto(aFontFile, target);
  if (!aErrorText.empty()) return false;

  int status = 0;
  if (!RunAndWait("fc-cache", {folder}, status) || status != 0)
    TExceptionHandler::StoreInfoAlways("FontInstall.FcCache",
                                       "fc-cache " + folder + " failed with exit status " + std::to_string(status));
  return true;
}

}  // namespace quillane
