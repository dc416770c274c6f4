// The layout tables: the first byte picks GDEF, GSUB or GPOS (modulo 3); the
// table is read into the layout model of a font of 300 glyphs, and the model
// is written again as a layout table. The read and the write each run under
// the work meter of a font file of the input's size, as in an import and a
// save.
#include "font/container/font_container.h"
#include "font/files/import/gdef_reader.h"
#include "font/layout/model/feature_set.h"
#include "font/lookups/io/feature_set_reader.h"
#include "font/lookups/io/feature_set_writer.h"
#include "font/variation/font_masters.h"
#include "fuzz_support.h"
#include "rtl/work_meter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize == 0) return 0;
  TFontContainer font;
  font.FontMasters().AddDefault();
  font.SetGlyphCount(300);
  TOpenTypeFeatureSet& features = font.GetFeatureSet();
  TBytesStream stream = fuzz::InputStream(aData + 1, aSize - 1);
  try {
    const TWorkMeter work("font", static_cast<int64_t>(aSize - 1));
    switch (aData[0] % 3) {
      case 0: TGDEFOpenTypeFeatureSetReader(&features).LoadFromStream(stream); break;
      case 1: TGSUBOpenTypeFeatureSetReader(&features).LoadFromStream(stream); break;
      default: TGPOSOpenTypeFeatureSetReader(&features).LoadFromStream(stream); break;
    }
  } catch (const Exception& e) {
    fuzz::Refused(e);
    return 0;
  }
  try {
    const TWorkMeter work("font", static_cast<int64_t>(aSize - 1));
    TMemoryStream saved;
    TOpenTypeFeatureSetWriter(&features).SaveToStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
