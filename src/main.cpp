// Until the application window exists, the program only reports that the
// engine was built.
#include <cstdio>

#include "runtime/diagnostics/exception_handler.h"

int main() {
  // Also links the exception handler, whose module start installs the crash hooks.
  quillane::TExceptionHandler::StoreInfo("Quillane", "Initialize");
  std::puts("Quillane 9.0: the engine is built; the application window is not there yet.");
  return 0;
}
