// A registry store file: read through every question a caller asks, then
// changed (which rewrites the file, or is refused for a damaged one).
#include "fuzz_support.h"
#include "platform/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  const std::string file = fuzz::WriteInputFile("registry", aData, aSize);
  const std::string key = "Software\\Orvanta\\Quillane";
  try {
    TRegistryStore store(file);
    store.Damaged();
    store.KeyExists(key);
    for (const std::string& name : store.ValueNames(key)) store.ReadValue(key, name);
    std::vector<uint8_t> binary;
    store.ReadBinary(key, "Placement", binary);
    store.WriteInteger(key + "\\Sub", "Count", 5);
    store.DeleteValue(key, "Name");
    store.DeleteKey(key + "\\Sub");
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
