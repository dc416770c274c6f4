// A whole font file through the importer (every table it reads, outlines,
// metrics, variations, colour and layout tables), then exported again as a
// font that was opened is saved.
#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  TFontContainer font;
  try {
    TOpenTypeImporter importer(font);
    importer.ImportFromStream(stream, TImportContext::Normal);
  } catch (const Exception& e) {
    fuzz::Refused(e);
    return 0;
  }
  try {
    TCustomTTFExportOptions options;
    TOpenTypeExporter exporter(font, options, nullptr);
    TMemoryStream saved;
    exporter.ExportToStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
