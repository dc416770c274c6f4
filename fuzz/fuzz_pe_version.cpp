// The version resource of a Windows executable: the fixed block and the
// texts of the string tables. The reader reports failure by its result and
// raises nothing.
#include "fuzz_support.h"
#include "platform/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TPeVersionResource resource;
  if (resource.LoadFromBytes(std::vector<uint8_t>(aData, aData + aSize))) {
    std::string text;
    for (const char* name : {"FileVersion", "ProductName", "CompanyName"})
      resource.QueryString("040904E4", name, text);
  }
  return 0;
}
