#include "font/container/glyph_container.h"

#include <algorithm>

#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"

namespace quillane {

int32_t TGlyphContainer::PreferredCodePoint() {
  std::sort(fCodepoints.begin(), fCodepoints.end());
  int32_t candidate = -1;
  for (const int32_t codepoint : fCodepoints) {
    const bool privateUse = codepoint >= 0xE000 && codepoint <= 0xF8FF;
    if (codepoint >= 32 && !privateUse) return codepoint;
    if (privateUse) {
      candidate = codepoint;
    } else if (candidate != 0 && candidate != 9 && candidate != 10 && candidate != 13) {
      candidate = codepoint;
    }
  }
  return candidate;
}

// The caches are written directly: they are not changes of the glyph.
bool TGlyphContainer::HasMemberChanges() {
  if (fStates.Contains(gsOutlineChanged)) return true;
  if (fStates.Contains(gsProcessedOutlineChanged)) return false;
  fStates.Include(gsProcessedOutlineChanged);
  // What the layer set reports: the first layer that changed, or whose
  // outline's members changed.
  for (TBaseGlyphLayer* layer : *fLayers) {
    if (layer->States().Contains(lsOutlineChanged) || layer->Outline().HasMemberChanges()) {
      fStates.Include(gsOutlineChanged);
      return true;
    }
  }
  return false;
}

bool TGlyphContainer::HasChangedDependancy() {
  if (fStates.Contains(gsChanged)) return true;
  if (fStates.Contains(gsProcessedChanged)) return false;
  fStates.Include(gsProcessedChanged);
  // What the layer set reports: the first layer whose outline places a
  // glyph that changed.
  for (TBaseGlyphLayer* layer : *fLayers) {
    if (layer->Outline().HasChangedDependancy()) {
      fStates.Include(gsChanged);
      return true;
    }
  }
  return false;
}

void TGlyphContainer::DoPositionGlyphMembers() {
  if (fStates.Contains(gsAutoAttachProcessed)) return;
  RaiseFontException("Positioning glyph members by their anchors is not available yet");
}

}  // namespace quillane
