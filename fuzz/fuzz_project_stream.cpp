// The program's own project stream of a whole font, then written again.
#include "font/container/font_container.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  TFontContainer font;
  try {
    font.LoadFromProjectStreamEx(stream);
  } catch (const Exception& e) {
    fuzz::Refused(e);
    return 0;
  }
  try {
    TMemoryStream saved;
    font.SaveToProjectStreamEx(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
