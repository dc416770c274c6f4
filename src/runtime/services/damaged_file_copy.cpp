#include "runtime/services/damaged_file_copy.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "rtl/exception.h"
#include "rtl/file_placement.h"
#include "rtl/streams.h"

namespace quillane {

namespace {

constexpr const char* kCopySuffix = ".bak";

// The first free name of the row, or the one that holds aBytes already.
std::string DamagedFileCopyName(const std::string& aFileName, const std::string& aBytes) {
  for (int32_t n = 1;; ++n) {
    const std::string name = aFileName + kCopySuffix + (n == 1 ? std::string() : std::to_string(n));
    std::error_code ec;
    const bool exists = std::filesystem::exists(name, ec);
    if (ec) throw EFCreateError("Cannot create file \"" + name + "\". " + ec.message());
    if (!exists) return name;
    if (std::filesystem::is_regular_file(name, ec) && std::filesystem::file_size(name, ec) == aBytes.size() &&
        !ec && LoadFileBytes(name) == aBytes)
      return name;
  }
}

}  // namespace

std::string KeepDamagedFileCopy(const std::string& aFileName, const std::string& aBytes) {
  const std::string name = DamagedFileCopyName(aFileName, aBytes);
  std::error_code ec;
  try {
    if (!std::filesystem::is_regular_file(name, ec)) SaveToFileAtomically(name, aBytes.data(), aBytes.size());
  } catch (const EFileNotConfirmed&) {
    // The copy is under its name; only its folder's sync went unconfirmed.
  }
  return name;
}

}  // namespace quillane
