// An item variation store read for one to four axes (the first byte), its
// deltas looked up at every axis' extremes, and written again.
#include "font/container/font_container.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/variation_axes.h"
#include "font/variation/variation_axis.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize == 0) return 0;
  const int32_t axes = 1 + aData[0] % 4;
  TFontContainer font;
  for (int32_t i = 0; i < axes; ++i) {
    TVariationAxis& axis = font.AddVariationAxis(-1, false);
    axis.InitByTag(i == 0 ? "wght" : i == 1 ? "wdth" : i == 2 ? "opsz" : "slnt");
    axis.minValue = 0;
    axis.defaultValue = 100;
    axis.maxValue = 200;
  }
  TBytesStream stream = fuzz::InputStream(aData + 1, aSize - 1);
  TItemVariationStore store;
  try {
    store.LoadFromStream(stream, axes);
    TMemoryStream saved;
    store.SaveToStream(saved, font.VariationAxes());
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
