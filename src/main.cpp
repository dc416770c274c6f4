// Until the application window exists, the program only sets up the engine's
// reference data and reports that the engine was built.
#include <cstdio>

#include "font/container/unicode/font_data_startup.h"
#include "font/container/unicode/global_font_data.h"
#include "runtime/diagnostics/exception_handler.h"

int main() {
  // Also links the exception handler, whose module start installs the crash hooks.
  quillane::TExceptionHandler::StoreInfo("Quillane", "Initialize");
  // The global font-data module creates the engine's reference lists; the
  // start-up fills the Unicode data from the built-in files. Its own
  // InitFontData is not called at start-up.
  quillane::TdmGlobalNon globalFontData;
  quillane::LoadBuiltInUnicodeData();
  std::puts("Quillane 9.0: the engine is built; the application window is not there yet.");
  return 0;
}
