// A program that keeps the global font-data module in a static, as a
// program embedding the engine may, imports a font and returns from main:
// the module is then destroyed by the exit handlers, after or among the
// process-wide objects of the engine, and the process must still end
// cleanly (exit status 0, nothing reported by the sanitizers).
#include <cstdio>
#include <exception>
#include <memory>

#include "font/container/font_container.h"
#include "font/container/unicode/font_data_startup.h"
#include "font/container/unicode/global_font_data.h"
#include "font/files/import/open_type_importer.h"

namespace {

std::unique_ptr<quillane::TdmGlobalNon> gFontData;

}  // namespace

int main() {
  try {
    gFontData = std::make_unique<quillane::TdmGlobalNon>();
    quillane::LoadBuiltInUnicodeData();
    quillane::TFontContainer font;
    quillane::TOpenTypeImporter(font).ImportFromFile(QUILLANE_IMPORTED_FONT);
    if (font.GlyphCount() == 0) {
      std::fprintf(stderr, "the font has no glyphs\n");
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
