#include "font/glyph/glyph_anchors.h"

namespace quillane {

void TGlyphAnchors::TransMatrix(const TGlyphContainer* /*aGlyph*/, const TBaseLayer* /*aLayer*/,
                                const TCM& /*aMatrix*/) {
  // No glyph has anchors in the store yet.
}

void TGlyphAnchors::LockAnchors(const TGlyphContainer* /*aGlyph*/, bool /*aLock*/) {
  // No glyph has anchors in the store yet.
}

void TGlyphAnchors::ClearInternalFlags() {
  // No anchor set is stored yet.
}

bool TGlyphAnchors::GlyphHasMarkAnchors(const TGlyphContainer* /*aGlyph*/) const { return false; }

}  // namespace quillane
