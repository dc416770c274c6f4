// Until the application window exists, the program only reports that the
// engine was built.
#include <cstdio>

int main() {
  std::puts("Quillane 9.0: the engine and its tests are built; the application window is not there yet.");
  return 0;
}
