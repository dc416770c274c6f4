// The text samples in their stored binary form (as the settings keep them),
// written again and read back: what was accepted must survive its own
// writer unchanged.
#include <vector>

#include "app/controls/text_samples.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  try {
    TSampleList list(TAppTarget::atQuillane);
    list.DeSerialize2(std::vector<uint8_t>(aData, aData + aSize));
    const std::vector<uint8_t> written = list.Serialize2();
    TSampleList back(TAppTarget::atQuillane);
    back.DeSerialize2(written);
    fuzz::Require(back.Serialize2() == written, "text samples that do not read back as written");
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
