// A font of boxes and polygons for the optical metrics tests, held in an
// open update while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_test_support.h"

namespace quillane::testing_support {

class TSpacedFont {
 public:
  TSpacedFont() {
    Font.Init(false, 0);
    Font.BeginUpdate();
  }
  ~TSpacedFont() { Font.EndUpdate(false); }
  TSpacedFont(const TSpacedFont&) = delete;
  TSpacedFont& operator=(const TSpacedFont&) = delete;

  // A glyph for the code point (none: -1) with these contours; its index.
  int32_t Add(int32_t aCodepoint, std::vector<std::unique_ptr<TContour>> aContours) {
    TGlyphContainer* glyph = aCodepoint >= 0 ? Font.AddCharacterEx(aCodepoint) : Font.AddGlyph();
    for (auto& contour : aContours) glyph->Layers().DefaultMaster()->Outline().Elements().AddPath(std::move(contour));
    return glyph->GlyphIndex();
  }
  int32_t AddPolygon(int32_t aCodepoint, std::initializer_list<outline_test::TPt> aPoints) {
    std::vector<std::unique_ptr<TContour>> contours;
    contours.push_back(outline_test::MakeContour(aPoints));
    return Add(aCodepoint, std::move(contours));
  }
  int32_t AddBox(int32_t aCodepoint, double aLeft, double aBottom, double aRight, double aTop) {
    return AddPolygon(aCodepoint, {{aLeft, aBottom}, {aLeft, aTop}, {aRight, aTop}, {aRight, aBottom}});
  }
  TGlyphContainer* GlyphOf(int32_t aCodepoint) { return Font.Glyph(Font.GlyphIndexByCodepoint(aCodepoint)); }

  TFontContainer Font;
};

}  // namespace quillane::testing_support
