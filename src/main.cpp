// Until the application window exists, the program only sets up the engine's
// reference data and reports that the engine was built.
#include <cstdio>

#include "font/container/unicode/font_data_startup.h"
#include "runtime/diagnostics/exception_handler.h"

int main() {
  // Also links the exception handler, whose module start installs the crash hooks.
  quillane::TExceptionHandler::StoreInfo("Quillane", "Initialize");
  quillane::InitFontEngineData();
  std::puts("Quillane 9.0: the engine is built; the application window is not there yet.");
  return 0;
}
