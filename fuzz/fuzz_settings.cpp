// settings.json: read into the application's settings object, which is
// documented never to raise, then written again.
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "rtl/streams.h"
#include "runtime/services/system_utils.h"
#include "runtime/settings/application_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  // The settings folder lies in the scratch folder (see fuzz_support.h).
  static const std::string file = [] {
    const std::string folder = TSystemUtils::GetSettingsFolder();
    std::filesystem::create_directories(folder);
    return folder + "/settings.json";
  }();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(aData), static_cast<std::streamsize>(aSize));
  TAppSettings settings;
  settings.LoadFromFile();
  // A file that could not be read is kept first: the copy holds its bytes,
  // and is removed so that the inputs do not pile up copies.
  const std::string& copy = settings.LoadProblem().CopyName;
  if (!copy.empty()) {
    if (LoadFileBytes(copy) != std::string(reinterpret_cast<const char*>(aData), aSize)) __builtin_trap();
    std::filesystem::remove(copy);
  }
  settings.SaveToFile();
  return 0;
}
