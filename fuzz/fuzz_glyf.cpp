// One TrueType glyph record through the glyf reader, then the record written
// again from what was read, as a font that was opened is saved. (The outline
// geometry on read coordinates is the contour-stream target's part.)
#include "font/glyph/outline_base.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  TOutlineBase outline(nullptr);
  try {
    outline.LoadFromGlyfStream(stream, 1, 0, static_cast<int64_t>(aSize));
    outline.NumberOfPoints();
    outline.NumberOfContours();
    TMemoryStream saved;
    outline.SaveToStreamTTF(saved, false, true, false);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
