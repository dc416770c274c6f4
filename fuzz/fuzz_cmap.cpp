// The 'cmap' table with a glyph count from the first two bytes (0: none
// known), then written again.
#include "font/files/tables/cmap_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize < 2) return 0;
  TBytesStream stream = fuzz::InputStream(aData + 2, aSize - 2);
  TTableCmap table;
  table.InitializeNumGlyphs(aData[0] << 8 | aData[1]);
  try {
    table.LoadFromStream(stream);
    TMemoryStream saved;
    table.SaveToStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
