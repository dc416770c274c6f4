// The 'kern' table, then written again.
#include "font/files/import/kern_table.h"
#include "fuzz_support.h"

// Parses the input as a bare table and, only when that raises no Exception, serialises the result
// into a memory stream that is then discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  TTableKern table;
  try {
    table.LoadFromStream(stream);
    TMemoryStream saved;
    table.SaveToStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
