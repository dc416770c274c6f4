// The whole road a user takes with a font file: the import with the layout
// optimizer that follows it, a short text shaped as the preview shapes it,
// then the font saved both as TrueType and as CFF OpenType. The readers have
// their own targets; this one finds the cost and the faults in the steps
// after them (the optimizer, the masters, the splitter, the export
// preparation), where a few kilobytes can declare a great deal of work.
#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/glyph_run.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  TFontContainer font;
  try {
    TOpenTypeImporter importer(font);
    importer.ImportFromStream(stream, TImportContext::Normal);
    font.UpdateUsageFlags(false);
  } catch (const Exception& e) {
    fuzz::Refused(e);
    return 0;
  }
  try {
    // Latin with a pair or two to kern and ligate, digits, an Arabic and a
    // Hebrew word, a combining mark.
    TGlyphRun run(&font);
    run.SetTraceEnabled(false);
    run.AddText("AVATAR fi ffl To. 0123 \u0643\u062A\u0628 \u05D0\u05D1 e\u0301", nullptr, nullptr);
    run.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    for (int32_t s = 0; s < run.Count(); ++s) font.GetFeatureSet().ApplyToRun(run.Items(s), tags, 0, true);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  for (const bool cff : {false, true}) {
    try {
      TCustomTTFExportOptions options;
      options.ExportAsCFF = cff;
      TOpenTypeExporter exporter(font, options, nullptr);
      TMemoryStream saved;
      exporter.ExportToStream(saved);
    } catch (const Exception& e) {
      fuzz::Refused(e);
    }
  }
  return 0;
}
