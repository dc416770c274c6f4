// One glyph of a font container. This holds the members that the glyph
// model needs so far: the owning font, the change states, the glyph's own
// tag object over the font's tag settings, its name, its position in the
// font and its layers (whose default layer holds the main outline).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/container/color_glyphs.h"
#include "font/container/font_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_selection.h"
#include "font/glyph/glyph_tags.h"
#include "font/primitives/font_records.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// Usage marks of a glyph (declaration order is the ordinal order). gfUsedBy
// and gfMatch are marks for other operations; the glyph never sets them.
enum TGlyphContainerFlag : uint8_t {
  gfOTLFGPOS,
  gfOTLFGSUB,
  gfIsCompositeGlyphMember,
  gfIsColorGlyphMember,
  gfUsedBy,
  gfMatch,
  gfUVS
};
using TGlyphContainerFlags = TEnumSet<TGlyphContainerFlag>;

class TGlyphContainer : public TObjectEx {
  QUILLANE_CLASS(TGlyphContainer, TObjectExClass)
 public:
  // A glyph of aFontContainer (not added to its list); gsNew unless aTemp.
  explicit TGlyphContainer(TFontContainer& aFontContainer, bool aTemp = false)
      : fFontContainer(&aFontContainer), fTagObject(&aFontContainer.Tags()) {
    fTagObject.SetOnChange([this](TObjectEx*) { TagPropertyChanged(); });
    if (!aTemp) fStates.Include(gsNew);
  }
  TGlyphContainer(const TGlyphContainer&) = delete;
  TGlyphContainer& operator=(const TGlyphContainer&) = delete;

  TFontContainer* FontContainer() const { return fFontContainer; }
  TGlyphContainerStates States() const { return fStates; }
  TTagObject& TagObject() { return fTagObject; }
  const TTagObject& TagObject() const { return fTagObject; }

  // States becomes (States + aEnter) - aLeave.
  void DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave) {
    fStates = (fStates | aEnter) - aLeave;
  }
  // The tag object's change event.
  void TagPropertyChanged() { DoStateChange({gsTagChanged}, {}); }

  const std::string& Name() const { return fName; }
  void SetName(std::string aName) { fName = std::move(aName); }
  // The glyph's position in its font's glyph list, kept by the font.
  int32_t GlyphIndex() const { return fGlyphIndex; }
  void SetGlyphIndex(int32_t aGlyphIndex) { fGlyphIndex = aGlyphIndex; }

  TGlyphLayers& Layers() const { return *fLayers; }
  // The outline of the default layer, nullptr without layers.
  TOutlineBase* MainOutline() const { return fLayers->MainOutline(); }
  // The glyph is that glyph, or one of its layers places it as a component.
  bool UsesGlyph(int32_t aGlyphIndex) const { return fGlyphIndex == aGlyphIndex || fLayers->UsesGlyph(aGlyphIndex); }

  // ---- colour and the selections every layer shares

  // The COLR layers, with the selection of colour layers.
  TColorGlyphs& ColorGlyphs() const { return *fColorGlyphs; }
  // The SVG document of the glyph (empty when it has none).
  TMemoryStream& ColorSVGDocument() const { return *fColorSVGDocument; }
  TAnchorSelection& AnchorSelection() const { return *fAnchorSelection; }
  // gdmColorIfAvailable becomes gdmColorCOLR with COLR layers, else
  // gdmColorSVG with an SVG document, else gdmMonochrome; every other mode
  // stays.
  TGlyphDrawMode ModeNormalized(TGlyphDrawMode aMode) const {
    if (aMode != gdmColorIfAvailable) return aMode;
    if (fColorGlyphs->Count() > 0) return gdmColorCOLR;
    return fColorSVGDocument->Size() > 0 ? gdmColorSVG : gdmMonochrome;
  }

  // ---- usage flags

  TGlyphContainerFlags Flags() const { return fFlags; }
  // Flags becomes (Flags + aEnter) - aLeave.
  void DoFlagChange(TGlyphContainerFlags aEnter, TGlyphContainerFlags aLeave) { fFlags = (fFlags | aEnter) - aLeave; }
  void ClearFlags() { fFlags.Clear(); }

  // ---- code points (kept by the font's character map)

  std::vector<int32_t>& CodePoints() { return fCodepoints; }
  const std::vector<int32_t>& CodePoints() const { return fCodepoints; }
  // The code point that stands for the glyph in names, scripts and
  // categories: the lowest one of 32 or more outside the private use area;
  // else a private-use one; else a control code, where NUL, tab, line feed
  // and carriage return, once reached, are kept; -1 without code points.
  // Sorts the code points.
  int32_t PreferredCodePoint();

  // ---- component dependencies and automatic attachment

  bool AutoAttach() const { return fAutoAttach; }
  // A different value is stored and enters gsPropertyChanged.
  void SetAutoAttach(bool aValue) {
    if (aValue == fAutoAttach) return;
    fAutoAttach = aValue;
    DoStateChange({gsPropertyChanged}, {});
  }
  // Cached until the states are reset: some layer changed or its outline's
  // members changed (gsOutlineChanged, gsProcessedOutlineChanged).
  bool HasMemberChanges();
  // Cached until the states are reset: a component's glyph changed
  // (gsChanged, gsProcessedChanged).
  bool HasChangedDependancy();
  // Positions the members of every layer by the anchors of their glyphs,
  // once per attachment pass (gsAutoAttachProcessed). The positioning is
  // not available in this build: the call raises FontException and changes
  // nothing.
  void DoPositionGlyphMembers();

 private:
  TFontContainer* fFontContainer = nullptr;
  TGlyphContainerStates fStates;
  TTagObject fTagObject;
  std::string fName;
  int32_t fGlyphIndex = 0;
  TGlyphContainerFlags fFlags;
  std::vector<int32_t> fCodepoints;
  bool fAutoAttach = false;
  std::unique_ptr<TColorGlyphs> fColorGlyphs = std::make_unique<TColorGlyphs>();
  std::unique_ptr<TMemoryStream> fColorSVGDocument = std::make_unique<TMemoryStream>();
  std::unique_ptr<TAnchorSelection> fAnchorSelection = std::make_unique<TAnchorSelection>();
  std::unique_ptr<TGlyphLayers> fLayers = std::make_unique<TGlyphLayers>(this);
};

}  // namespace quillane
