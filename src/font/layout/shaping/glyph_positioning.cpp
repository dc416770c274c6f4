/*
 * Keeps the position of one glyph in a script segment, from its measures and layout adjustments to
 * its place on the canvas. Creation reads the metrics and Unicode properties; shaping then adds
 * value adjustments or links the glyph to a mark base or cursive neighbour. Links and adjustments
 * are stored separately from the canvas coordinates, which the hit tests use. The outline box is
 * built on first use and kept for later tests. A small list type toggles membership of glyphs.
 */
#include "font/layout/shaping/glyph_positioning.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

#include "font/container/glyph_container.h"
#include "font/container/smart_text.h"
#include "font/container/unicode/mirroring_and_joining.h"
#include "font/geometry/contour_types.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/layout/shaping/script_segment.h"
#include "font/primitives/character_selection.h"
#include "font/primitives/gpos_value.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// Held to the furthest a stored coordinate may lie (0 for NaN): a preview
// positions whatever the glyphs hold, and its sums of advances and offsets
// keep room in 32 bits.
int32_t RoundToNearestEven(double aValue) {
  // NaN has to be caught first, because clamp lets it through and converting it to an integer is
  // undefined.
  if (std::isnan(aValue)) return 0;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(std::clamp(aValue, -cMaxContourCoordinate, cMaxContourCoordinate)));
}

// Wraps around instead of clamping: 40000 becomes -25536.
int16_t Narrow16(int32_t aValue) { return static_cast<int16_t>(static_cast<uint16_t>(aValue)); }

}  // namespace

// ---- creation

TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                                     TSmartChar* aSmartChar, int32_t aOriginalCodepoint) {
  Init(aScriptSegment, aGlyph, aLayer, aSmartChar, aOriginalCodepoint);
}

TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                                     TGlyphPositioning* aOrgGlyphPositioning) {
  // Init derives the character properties from the new glyph's preferred code point and makes this
  // object the destination of the shared smart char, in place of the original.
  Init(aScriptSegment, aGlyph, aLayer, aOrgGlyphPositioning != nullptr ? aOrgGlyphPositioning->SmartChar() : nullptr,
       aGlyph->PreferredCodePoint());
  if (aOrgGlyphPositioning != nullptr) {
    // Must follow Init, which has just set these three from the new glyph. A replacement glyph
    // goes on behaving like the character it came from.
    fOriginalGeneralCategory = aOrgGlyphPositioning->fOriginalGeneralCategory;
    fJoiningType = aOrgGlyphPositioning->fJoiningType;
    fBidiClass = aOrgGlyphPositioning->fBidiClass;
  }
}

namespace {
std::atomic<uint64_t> gGlyphPositioningSerialCounter{0};
}  // namespace

// Increments before returning, so the first serial is 1, and LastSerial gives 0 until one has been
// handed out. The counter is atomic, so threads do not receive the same serial.
uint64_t TGlyphPositioning::NextSerial() { return ++gGlyphPositioningSerialCounter; }

uint64_t TGlyphPositioning::LastSerial() { return gGlyphPositioningSerialCounter.load(); }

void TGlyphPositioning::Init(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                             TSmartChar* aSmartChar, int32_t aOriginalCodepoint) {
  fScriptSegment = aScriptSegment;
  fGlyph = aGlyph;
  fSmartChar = aSmartChar;
  // Reads fSmartChar, so it has to come after the assignment above.
  SetSmartCharDestination(this);
  fOriginalCodepoint = aOriginalCodepoint;
  fInstanceObject = aGlyph->Layers().InstanceNeededEx(aLayer);
  fUnicodeMapping = UnicodeCodePointInfo(aOriginalCodepoint);
  // For a code point without Unicode data, the bidi class and category keep their initial values.
  if (fUnicodeMapping != nullptr) {
    fBidiClass = fUnicodeMapping->BidiClass;
    fOriginalGeneralCategory = fUnicodeMapping->GeneralCategory;
  }
  fOrgOTTypeUsed = aGlyph->OTTypeUsed();
  if (UnicodeArabicShapingEntries != nullptr && UnicodeArabicShapingEntries->Count() > 0) {
    fJoiningType = UnicodeArabicShapingEntries->GetArabicShapingEntry(aOriginalCodepoint);
    // Covers characters that the shaping table does not list. An unlisted nonspacing mark becomes
    // transparent, so letters on either side can still join across it, while an unlisted Latin
    // letter becomes non-joining.
    if (fJoiningType == OTJTUndefined) {
      const bool transparent = fOriginalGeneralCategory == gcNonspacingMark ||
                               fOriginalGeneralCategory == gcEnclosingMark || fOriginalGeneralCategory == gcFormat;
      fJoiningType = transparent ? OTJTTransparent : OTJTNonJoining;
    }
  }
  const TOutlineMetrics& metrics = fInstanceObject->Layer().Metrics();
  // The layer's horizontal offset is undone by an opposite placement: an offset of 30 starts the
  // glyph at -30.
  fXPlacementVal = Narrow16(-RoundToNearestEven(metrics.HorizontalOffset()));
  fLeftSideBearing = RoundToNearestEven(metrics.ValueLSB());
  fAdvanceWidth = RoundToNearestEven(metrics.ValueAW());
}

TGlyphPositioning::~TGlyphPositioning() = default;

int32_t TGlyphPositioning::ComponentIndex() const {
  // Component and ligature numbers may be read only when the segment has no numbering pending. The
  // assertion checks this in debug builds; otherwise the stored value is returned as it is.
  assert(fScriptSegment == nullptr || !fScriptSegment->LigatureNumbersPending());
  return fComponentIndex;
}

int32_t TGlyphPositioning::LigatureIndex() const {
  assert(fScriptSegment == nullptr || !fScriptSegment->LigatureNumbersPending());
  return fLigatureIndex;
}

void TGlyphPositioning::SetSmartCharDestination(TGlyphPositioning* aDestination) {
  if (fSmartChar != nullptr) fSmartChar->SetDestination(aDestination);
}

void TGlyphPositioning::SetGlyph(TGlyphContainer* aGlyph, int32_t aIndexHint) {
  // The old layer instance is released before the glyph changes, and the segment is told while
  // fGlyph is already the new one. The new instance is then taken for the segment's current layer.
  // The measures read by Init are not read again here.
  fInstanceObject.reset();
  fGlyph = aGlyph;
  fScriptSegment->PositionGlyphChanged(*this, aIndexHint);
  fInstanceObject = aGlyph->Layers().InstanceNeededEx(fScriptSegment->LayerInstance().Layer());
  fBoundingBoxRetrieved = false;
}

// ---- properties

TGlyphLayerNew& TGlyphPositioning::Layer() const { return fInstanceObject->Layer(); }

TGlyphOpenTypeType TGlyphPositioning::OrgOTTypeUsed() const { return fGlyph->OTTypeUsed(); }

bool TGlyphPositioning::ActsAsMark() const { return fGlyph->OTTypeUsed() == gotMark; }

bool TGlyphPositioning::ActsAsMark2() const {
  const TUnicodeMapping* mapping = UnicodeCodePointInfo(fGlyph->PreferredCodePoint());
  // Without an assigned Unicode category the glyph's OpenType type decides. Otherwise the category
  // alone does, so a glyph typed as a mark but mapped to a letter gives false here and true in
  // ActsAsMark.
  if (mapping == nullptr || mapping->GeneralCategory == gcUnassigned) return ActsAsMark();
  switch (mapping->GeneralCategory) {
    case gcNonspacingMark:
    case gcEnclosingMark:
    case gcFormat:
      return true;
    default:
      return false;
  }
}

bool TGlyphPositioning::IsSelected() const { return fSmartChar != nullptr && fSmartChar->InSelection(); }

bool TGlyphPositioning::IsPlaceholder() const { return fSmartChar != nullptr && fSmartChar->CharType() == ctPlaceholder; }

int32_t TGlyphPositioning::AdvanceWidth() const {
  // Uses the type recorded at creation, so a later SetGlyph does not change whether the advance is
  // suppressed. TotalBaseWidth also asks the present glyph.
  if (IsNewLine() || fOrgOTTypeUsed == gotMark) return 0;
  return fAdvanceWidth;
}

int32_t TGlyphPositioning::TotalBaseWidth() const { return ActsAsMark() ? 0 : AdvanceWidth() + fXAdvance; }

std::string TGlyphPositioning::GlyphName() const { return IsNewLine() ? std::string("newline") : fGlyph->Name(); }

std::string TGlyphPositioning::GlyphType() const {
  switch (fGlyph->OTTypeUsed()) {
    case gotUnassigned:
      return "Unassigned";
    case gotBase:
      return "Base";
    case gotLigature:
      return "Ligature";
    case gotMark:
      return "Mark";
    case gotComponent:
      return "Component";
    case gotAuto:
      return "Automatic";
  }
  return "";
}

// ---- adjustments and links

void TGlyphPositioning::SetLayoutPosValue(const TOTGPOSValue& aValue) {
  // Adjustments add up over several calls: advances of -20 and then -10 leave -30. Each sum wraps
  // at 16 bits.
  fXAdvance = Narrow16(fXAdvance + aValue.XAdvance());
  fYAdvance = Narrow16(fYAdvance + aValue.YAdvance());
  fXPlacementVal = Narrow16(fXPlacementVal + aValue.XPlacement());
  fYPlacement = Narrow16(fYPlacement + aValue.YPlacement());
}

// Attaches the glyph to aBase, either as the next link of a cursive chain or as a mark. The two
// kinds of attachment exclude each other, so each branch drops the link of the other kind.
void TGlyphPositioning::SetLayoutPosMark(TGlyphPositioning* aBase, TPoint aDiffXY, bool aIsCursive,
                                         bool aVerticalAdjustFirst) {
  fPlacementGlyphAdjkPos = nullptr;
  if (aIsCursive) {
    fConnectGlyphCursPrev = LinkTo(aBase);
    // The chain is linked in both directions. A null aBase leaves this glyph without a
    // predecessor.
    if (aBase != nullptr) aBase->fConnectGlyphCursNext = LinkTo(this);
    fPlacementGlyphMarkPos = nullptr;
    if (aVerticalAdjustFirst) {
      fCursiveAdjust = true;
      // Called after the links are set, because it follows them back to find the head of the
      // chain.
      SequenceNeedsCursAlignment();
    }
  } else {
    if (fConnectGlyphCursPrev != nullptr) {
      // Both ends of the old cursive link are cleared, or the former neighbour would still point
      // at a glyph that is now a mark.
      fConnectGlyphCursPrev->fConnectGlyphCursNext = nullptr;
      fConnectGlyphCursPrev = nullptr;
    }
    fPlacementGlyphMarkPos = LinkTo(aBase);
  }
  // Attachment replaces earlier placement instead of adding to it. The horizontal offset has its
  // own field, so the value placement is zeroed below, whereas the vertical offset shares
  // fYPlacement with value adjustments.
  fXPlacementMrk = Narrow16(aDiffXY.X);
  fYPlacement = Narrow16(aDiffXY.Y);
  fXPlacementVal = 0;
}

void TGlyphPositioning::SequenceNeedsCursAlignment() {
  TGlyphPositioning* head = this;
  // A damaged chain could loop: never walk more steps than the segment has.
  int32_t guard = fScriptSegment != nullptr ? fScriptSegment->Count() : 0;
  while (head->fConnectGlyphCursPrev != nullptr && guard-- >= 0) head = head->fConnectGlyphCursPrev;
  // The flag goes on the first glyph of the chain, not on this one, so one flag stands for the
  // whole chain.
  head->NeedsCursAlignment = true;
}

// Shifts the head of the chain so that this glyph ends on the baseline. If this glyph has a
// vertical offset of 30 and the one before it 20, the head gets -50, and -50 + 20 + 30 is 0. The
// head's own earlier offset is overwritten, and a glyph without a predecessor simply gets 0.
void TGlyphPositioning::CursForceBaseline() {
  int16_t sum = 0;
  TGlyphPositioning* g = this;
  int32_t guard = fScriptSegment != nullptr ? fScriptSegment->Count() : 0;
  while (g->fConnectGlyphCursPrev != nullptr && guard-- >= 0) {
    sum = Narrow16(sum + g->fYPlacement);
    g = g->fConnectGlyphCursPrev;
  }
  g->fYPlacement = Narrow16(-sum);
}

// ---- geometry

TRect TGlyphPositioning::SelectedRect() const {
  return {RoundToNearestEven(fLeft), RoundToNearestEven(fTop), RoundToNearestEven(fRight), RoundToNearestEven(fBottom)};
}

void TGlyphPositioning::ResetPosition() {
  fLeft = 0;
  fBase = 0;
  fXAdvance = 0;
  fYAdvance = 0;
  fXPlacementVal = 0;
  fXPlacementMrk = 0;
  fYPlacement = 0;
  fBoundingBoxRetrieved = false;
}

void TGlyphPositioning::Scroll(double aX, double aY) {
  fLeft += aX;
  fRight += aX;
  fBase += aY;
  fTop += aY;
  fBottom += aY;
}

void TGlyphPositioning::Offset(double aX, double aY) { Scroll(aX, aY); }

void TGlyphPositioning::UpdateOutlineBox() {
  // SetGlyph and ResetPosition clear this flag, which makes the next query compute the box again.
  if (fBoundingBoxRetrieved) return;
  const TDoubleRect box = Layer().BoundingBoxByMode(fGlyphDrawMode);
  // Kept with Top above Bottom on the canvas, whichever way the layer's box
  // runs, so the tests below are plain containment and overlap.
  const double y1 = fBase - box.Top * fScale;
  // Glyph coordinates grow upwards and canvas coordinates downwards, hence the subtraction. With a
  // base of 100 and a scale of 0.5, a box from 80 down to -20 runs from 60 to 110 on the canvas.
  const double y2 = fBase - box.Bottom * fScale;
  fOutlineBoundingBox.Left = fLeft + box.Left * fScale;
  fOutlineBoundingBox.Right = fLeft + box.Right * fScale;
  fOutlineBoundingBox.Top = std::min(y1, y2);
  fOutlineBoundingBox.Bottom = std::max(y1, y2);
  fBoundingBoxRetrieved = true;
}

const TDoubleRect& TGlyphPositioning::OutlineBoundingBox() {
  UpdateOutlineBox();
  return fOutlineBoundingBox;
}

bool TGlyphPositioning::InBoundingBox(TPointF aPos) {
  UpdateOutlineBox();
  // aPos comes in unscaled units and is scaled to meet the canvas box. Points on the edge count as
  // inside.
  const double x = aPos.X * fScale;
  const double y = aPos.Y * fScale;
  return fOutlineBoundingBox.Left <= x && x <= fOutlineBoundingBox.Right && fOutlineBoundingBox.Top <= y &&
         y <= fOutlineBoundingBox.Bottom;
}

// Tests the glyph's layout cell, not its outline, so blank space around the shape also counts.
bool TGlyphPositioning::InCell(TPointF aPos) const {
  const double x = aPos.X * fScale;
  const double y = aPos.Y * fScale;
  return fLeft <= x && x <= fRight && fTop <= y && y <= fBottom;
}

bool TGlyphPositioning::GlyphInRect(const TRect& aRect) {
  UpdateOutlineBox();
  const TRect box{RoundToNearestEven(fOutlineBoundingBox.Left), RoundToNearestEven(fOutlineBoundingBox.Top),
                  RoundToNearestEven(fOutlineBoundingBox.Right), RoundToNearestEven(fOutlineBoundingBox.Bottom)};
  // aRect is already in canvas units, unlike the points of the other tests. The comparisons are
  // strict, so rectangles that only touch do not overlap.
  return aRect.Left < box.Right && aRect.Right > box.Left && aRect.Top < box.Bottom && aRect.Bottom > box.Top;
}

bool TGlyphPositioning::GlyphAtPos(TPointF aPos, bool aPrecise) {
  // The cheap box test rejects most points before any outline work, and without aPrecise its
  // answer is final.
  if (!InBoundingBox(aPos)) return false;
  if (!aPrecise) return true;
  // Guards the divisions below.
  if (fScale == 0) return false;
  // Turns the point into the layer's own coordinates, with y upwards from the baseline. With a
  // left of 50, a base of 100 and a scale of 0.5, the point (150, 120) becomes (50, 80).
  const TCoordinatePoint p{aPos.X - fLeft / fScale, fBase / fScale - aPos.Y};
  switch (fGlyph->ModeNormalized(fGlyphDrawMode)) {
    case gdmColorCOLR:
    case gdmColorDev:
      return Layer().ColorGlyphAtPos(p, nullptr);
    case gdmColorSVG:
    // For SVG and bitmap glyphs the box hit is accepted as precise, with no outline test.
    case gdmColorSBIX:
      return true;
    default:
      return Layer().OutlineAtPos(p);
  }
}

// ---- texts

std::string TGlyphPositioning::ToText() const {
  // A glyph without a positive code point is written by name after a slash.
  if (fOriginalCodepoint > 0) return CodepointToText(fOriginalCodepoint, false);
  return "/" + fGlyph->Name();
}

std::string TGlyphPositioning::PositioningToText() const {
  // xy shows the placement and wh the advance adjustments. The horizontal offset of a mark or
  // cursive attachment is kept in fXPlacementMrk and does not appear.
  return Format("%s (%s) :xy (%d, %d) wh (%d, %d)",
                {GlyphName(), GlyphType(), int32_t{fXPlacementVal}, int32_t{fYPlacement}, int32_t{fXAdvance},
                 int32_t{fYAdvance}});
}

std::string TGlyphPositioning::ExtendedGlyphInfo() const {
  return Format("%s glyphtype: %s pos(%.2f, %.2f) lsb: %d aw: %d xy(%d, %d) wh(%d, %d)",
                {GlyphName(), GlyphType(), fLeft, fBase, LeftSideBearing(), AdvanceWidth(), int32_t{fXPlacementVal},
                 int32_t{fYPlacement}, int32_t{fXAdvance}, int32_t{fYAdvance}});
}

// ---- TGlyphPositioningList

void TGlyphPositioningList::Merge(const TGlyphPositioningList& aOtherList) {
  const TGlyphPositioningList other = aOtherList;  // the same list may be passed
  for (TGlyphPositioning* g : other) {
    auto found = std::find(begin(), end(), g);
    // Toggles instead of uniting: [A, B] merged with [B, C] gives [A, C], and merging a list of
    // distinct glyphs with itself empties it.
    if (found != end()) {
      erase(found);
    } else {
      push_back(g);
    }
  }
}

}  // namespace quillane
