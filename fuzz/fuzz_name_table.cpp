// The 'name' table through the full reader, then written again as a font that
// was opened is saved; and through the light reader.
#include "font/glyph/name_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  try {
    TBytesStream stream = fuzz::InputStream(aData, aSize);
    TTableName table;
    table.LoadFromStream(stream);
    TMemoryStream saved;
    table.SaveToStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  try {
    TBytesStream stream = fuzz::InputStream(aData, aSize);
    TTableName light;
    light.LoadFromStreamLight(stream);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
