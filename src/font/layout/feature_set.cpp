#include "font/layout/feature_set.h"

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"

namespace quillane {

void TOpenTypeFeatureSet::Clear(bool aWithAnchors) {
  if (aWithAnchors) {
    fAnchors->Clear();
    fAnchorClasses->Clear();
  }
}

void TOpenTypeFeatureSet::PrepareForGlyphDeletion() {
  // No glyph class or lookup refers to a glyph yet.
}

void TOpenTypeFeatureSet::DeleteMarkedGlyphs() { fAnchors->DeleteMarkedGlyphs(); }

void TOpenTypeFeatureSet::MarkGlyphFlags(bool aRecalcOTType) {
  if (fFontContainer == nullptr) return;
  fFontContainer->ClearFlags({gfOTLFGPOS, gfOTLFGSUB});
  fFontContainer->InitOTTypeCalc(aRecalcOTType);
  // No lookup is in use yet, so no glyph is reached.
}

}  // namespace quillane
