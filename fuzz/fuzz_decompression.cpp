// In-place decompression of a memory stream (4-byte size, zlib stream).
#include "fuzz_support.h"
#include "runtime/streams/compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  try {
    TMemoryStream stream;
    stream.WriteBuffer(aData, static_cast<int64_t>(aSize));
    DecompressMemoryStream(stream);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
