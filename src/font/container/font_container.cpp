#include "font/container/font_container.h"

#include <string_view>

#include "font/container/glyph_container.h"
#include "font/glyph/outline_base.h"
#include "rtl/exception.h"

namespace quillane {

TFontContainer::TFontContainer() : fFeatureSet(std::make_unique<TOpenTypeFeatureSet>(this)) {}

// The layout model goes before the glyphs.
TFontContainer::~TFontContainer() {
  fFeatureSet.reset();
  fGlyphs.clear();
}

void TFontContainer::ClearAll() {
  fVariationAxes.Clear();
  fFontMasters.ClearFull();
  fTags.Reset();
  fGlyphs.clear();
}

TGlyphContainer* TFontContainer::Glyph(int32_t aGlyphIndex) const {
  if (!ValidGlyphId(aGlyphIndex)) throw EArgumentOutOfRangeException("Argument out of range");
  return fGlyphs[static_cast<size_t>(aGlyphIndex)].get();
}

TGlyphContainer* TFontContainer::AddGlyph() {
  auto glyph = std::make_unique<TGlyphContainer>(*this);
  if (fFontMasters.Count() == 0) fFontMasters.AddDefault();
  for (int32_t i = 0; i < fFontMasters.Count(); ++i) glyph->Layers().AddMaster(&fFontMasters.Items(i));
  glyph->SetGlyphIndex(GlyphCount());
  fGlyphs.push_back(std::move(glyph));
  return fGlyphs.back().get();
}

bool TFontContainer::GlyphByName(const std::string& aName, TGlyphContainer*& aGlyph) const {
  aGlyph = nullptr;
  std::string_view name = aName;
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
  if (name.empty()) return false;
  for (const auto& glyph : fGlyphs) {
    if (glyph->Name() == name) {
      aGlyph = glyph.get();
      return true;
    }
  }
  return false;
}

void TFontContainer::MoveCompositeMembers(const TGlyphContainer* aGlyph, double aDiffX) {
  for (const auto& glyph : fGlyphs) {
    if (glyph.get() == aGlyph) continue;
    for (TGlyphLayerMaster* layer : glyph->Layers()) layer->Outline().MoveGlyph(aGlyph, aDiffX, 0);
  }
}

// No master carries an italic angle yet: every layer stands upright.
double TFontContainer::ItalicAngle(const TBaseLayer* /*aLayer*/) const { return 0.0; }

}  // namespace quillane
