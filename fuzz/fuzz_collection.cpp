// A font collection: the members' information, then every member extracted
// into the scratch folder.
#include "font/files/web/open_type_light.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  TTrueTypeCollection collection;
  try {
    collection.ExtractFontInfoFromStream(stream);
    stream.SetPosition(0);
    collection.SaveExtractedTrueTypeFontsToFileFromStream(stream, fuzz::ScratchFolder().Path(), "member");
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
