// CFF and CFF2 alone with their charstring interpreters. The first byte picks
// the reader: even, a 'CFF ' table read, every glyph's outline drawn (up to
// 512 glyphs) and the table written again; odd, a CFF2 table read into a font
// of one axis with as many glyphs as its CharStrings INDEX claims (up to
// 4096), every master's outlines built. Each runs under the work meter of a
// font file of the input's size, as in an import.
#include <algorithm>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/cff/cff2_importer.h"
#include "font/files/tables/cff_table.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axis.h"
#include "fuzz_support.h"
#include "rtl/work_meter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize == 0) return 0;
  const uint8_t* data = aData + 1;
  const auto size = static_cast<int64_t>(aSize - 1);
  if ((aData[0] & 1) == 0) {
    const TWorkMeter work("font", size);
    TBytesStream stream = fuzz::InputStream(data, static_cast<size_t>(size));
    TTableCFF table;
    try {
      table.LoadFromStream(stream);
    } catch (const Exception& e) {
      fuzz::Refused(e);
      return 0;
    }
    TFontContainer font;
    font.FontMasters().AddDefault();
    TGlyphContainer* glyph = font.AddGlyph();
    for (int32_t i = 0; i < std::min(table.GlyphCount(), 512); ++i) {
      try {
        table.GetGlyphName(i);
        table.GetGlyphOutlines(i, nullptr, *glyph->Layers().DefaultMaster());
      } catch (const EWorkBudgetSpent& e) {
        // The import ends here too: the budget is the whole table's.
        fuzz::Refused(e);
        return 0;
      } catch (const Exception& e) {
        fuzz::Refused(e);
      }
    }
    try {
      TMemoryStream saved;
      table.SaveToStream(saved);
    } catch (const Exception& e) {
      fuzz::Refused(e);
    }
    return 0;
  }
  const int64_t glyphs = TCFF2Importer::CharStringCount(data, size);
  if (glyphs < 1 || glyphs > 4096) return 0;
  TFontContainer font;
  TVariationAxis& axis = font.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 200;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  for (int64_t i = 0; i < glyphs; ++i) font.AddGlyph();
  try {
    const TWorkMeter work("font", size);
    TCFF2Importer(font).LoadFromCFF2Table(data, size);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
