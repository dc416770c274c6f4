// A kerning-class definition file, in the lax and the strict reading, into a
// font of a few glyphs mapped to A..Z.
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/lookups/kerning/kerning_classes.h"
#include "font/variation/font_masters.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  static TFontContainer* font = [] {
    auto* created = new TFontContainer;
    created->FontMasters().AddDefault();
    for (int32_t c = 'A'; c <= 'Z'; ++c) {
      TGlyphContainer* glyph = created->AddGlyph();
      glyph->SetName(std::string(1, static_cast<char>(c)));
      created->AddCharacter(c, glyph->GlyphIndex());
    }
    return created;
  }();
  for (const bool strict : {false, true}) {
    TFontKerningClasses classes(font);
    classes.SetStrict(strict);
    TBytesStream stream = fuzz::InputStream(aData, aSize);
    try {
      classes.LoadFromStream(stream);
    } catch (const Exception& e) {
      fuzz::Refused(e);
    }
  }
  return 0;
}
