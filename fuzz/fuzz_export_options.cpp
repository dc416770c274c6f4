// The export options of an INI file: the input is the file, read into the
// options of its first section (or "Export"), then the options used to name
// the file they describe.
#include "font/files/export/true_type_font_exporter_options.h"
#include "fuzz_support.h"
#include "rtl/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  try {
    TMemIniFile ini;
    ini.LoadFromStream(stream);
    // The name between the first brackets of the text, if any.
    const std::string text(reinterpret_cast<const char*>(aData), aSize);
    std::string section = "Export";
    const size_t open = text.find('[');
    const size_t close = open == std::string::npos ? open : text.find(']', open);
    if (close != std::string::npos) section = text.substr(open + 1, close - open - 1);
    TIniFileTTFExportOptions options(ini, section);
    options.FileExtension();
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
