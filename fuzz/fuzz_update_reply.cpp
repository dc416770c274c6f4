// The reply of the update check (the versioninfo XML), read as the check
// reads it, its installers looked up.
#include "app/update/update_check.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  try {
    TUpdateInfo info;
    info.LoadFromStream(stream);
    for (const TInstallerInfo& installer : info.Installers()) info.GetInstallerInfo(installer.ID);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
