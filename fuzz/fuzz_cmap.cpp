// The 'cmap' table with a glyph count from the first two bytes (0: none
// known), then written again. The table is read as the import reads it,
// under the work meter of a font file of the input's size, and what was
// kept is written as an export writes it, under a meter of its own.
#include "font/files/tables/cmap_table.h"
#include "fuzz_support.h"
#include "rtl/work_meter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize < 2) return 0;
  TBytesStream stream = fuzz::InputStream(aData + 2, aSize - 2);
  const auto size = static_cast<int64_t>(aSize - 2);
  TTableCmap table;
  table.InitializeNumGlyphs(aData[0] << 8 | aData[1]);
  try {
    {
      const TWorkMeter work("font", size);
      table.LoadFromStream(stream);
      TWorkMeter::Check(TWorkStep::CmapMappings);
    }
    const TWorkMeter work("font", size);
    TMemoryStream saved;
    table.SaveToStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
