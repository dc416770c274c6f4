#include "font/layout/feature_set.h"

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"

namespace quillane {

void TOpenTypeFeatureSet::Clear() {
  // No scripts, features, lookups or classes are held yet.
}

void TOpenTypeFeatureSet::PrepareForGlyphDeletion() {
  // No glyph class or lookup refers to a glyph yet.
}

void TOpenTypeFeatureSet::DeleteMarkedGlyphs() {
  // No glyph class, lookup or anchor refers to a glyph yet.
}

void TOpenTypeFeatureSet::MarkGlyphFlags(bool aRecalcOTType) {
  if (fFontContainer == nullptr) return;
  fFontContainer->ClearFlags({gfOTLFGPOS, gfOTLFGSUB});
  fFontContainer->InitOTTypeCalc(aRecalcOTType);
  // No lookup is in use yet, so no glyph is reached.
}

}  // namespace quillane
