// The colour tables: the first byte picks COLR, CPAL or SVG (modulo 3); the
// table is read and written again.
#include <memory>

#include "font/files/tables/colr_table.h"
#include "font/files/tables/cpal_table.h"
#include "font/files/tables/svg_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize == 0) return 0;
  TBytesStream stream = fuzz::InputStream(aData + 1, aSize - 1);
  std::unique_ptr<TFontTable> table;
  switch (aData[0] % 3) {
    case 0: table = std::make_unique<TTableCOLR>(); break;
    case 1: table = std::make_unique<TTableCPAL>(); break;
    default: table = std::make_unique<TTableSVG>(); break;
  }
  try {
    table->LoadFromStream(stream);
    TMemoryStream saved;
    table->SaveToStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
