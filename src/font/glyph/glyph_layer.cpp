/*
 * Implements a glyph layer, which ties an outline and its metrics to a selection, tag data and
 * cached issue reports, and passes edits, hit tests, drawing and saving on to them. Change
 * callbacks run from the outline, metrics, tag and selection objects back to the layer, so they
 * are attached on creation and detached before those objects are destroyed. Selection, bounding
 * boxes and issues are built on first use, and editing code invalidates or clears them once the
 * outline has changed. Glyph and font are reached through the owning layer collection, and a layer
 * without an owner falls back to neutral answers. Drawing goes through one replaceable painter
 * shared by the layers.
 */
#include "font/glyph/glyph_layer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "font/container/color_glyphs.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour_boolean.h"
#include "font/glyph/glyph_drawing.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "font/variation/base_layer.h"
#include "font/variation/font_masters.h"
#include "platform/bitmap32.h"
#include "runtime/services/garbage_collector.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Not owned. Null means that the built-in painter is in use.
IGlyphPainter* gGlyphPainter = nullptr;

}  // namespace

IGlyphPainter& GlyphPainter() { return gGlyphPainter != nullptr ? *gGlyphPainter : BuiltInGlyphPainter(); }

// Passing null brings the built-in painter back. An installed painter must stay alive until it is
// replaced, because just the pointer is kept.
void SetGlyphPainter(IGlyphPainter* aPainter) { gGlyphPainter = aPainter; }

// ---- TOutlineData

TOutlineData::TOutlineData(TBaseGlyphLayer* aOwner)
    : fOwner(aOwner),
      fOutline(std::make_unique<TOutlineBase>(aOwner)),
      fMetrics(std::make_unique<TOutlineMetrics>(aOwner)) {
  // The callbacks capture the raw owner pointer, so the owner must outlive this object or the
  // callbacks must be detached first. Without an owner, changes are reported to nobody.
  if (aOwner != nullptr) {
    fOutline->SetOnChange([aOwner](TObjectEx* Sender) { aOwner->OutlineChanged(Sender); });
    fMetrics->SetOnChange([aOwner](TObjectEx*) { aOwner->MetricsChanged(); });
  }
}

TOutlineData::~TOutlineData() {
  // Both callbacks are detached during destruction, so that a late change notice cannot reach an
  // owner that is itself being torn down.
  FreeOutline();
  fMetrics->SetOnChange(nullptr);
}

// May be called more than once, as a missing outline returns at once. Saving and loading
// dereference the outline unchecked, so they must not follow this call.
void TOutlineData::FreeOutline() {
  if (fOutline == nullptr) return;
  fOutline->SetOnChange(nullptr);
  fOutline.reset();
}

void TOutlineData::SaveToUniversalStream(TStream& aStream) const { fOutline->SaveToUniversalStream(aStream); }

void TOutlineData::LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale) {
  fOutline->LoadFromUniversalStream(aStream, aScale);
  // Hinting is dropped when the data comes from another font, since instructions depend on tables
  // and control values of the font they were written for.
  if (!aSameFont) fOutline->RemoveHintingData();
}

// ---- TBaseGlyphLayer

TBaseGlyphLayer::TBaseGlyphLayer(TGlyphLayers* aOwner) : fOwner(aOwner) {
  // The lookup already works here because fOwner is set in the initializer list. A layer with no
  // owner or font gets a tag object without a tag list.
  TFontContainer* font = GetFontContainer();
  fTagObject = std::make_unique<TTagObject>(font != nullptr ? &font->Tags() : nullptr);
  fTagObject->SetOnChange([this](TObjectEx*) { TagChanged(); });
  fMain = std::make_unique<TOutlineData>(this);
}

TBaseGlyphLayer::~TBaseGlyphLayer() {
  // Callbacks go first, while the whole layer still exists, so that destroying one part cannot
  // call into a layer whose other parts are gone. The two lazy objects may not have been created,
  // hence the checks.
  if (fSelection) fSelection->SetOnChange(nullptr);
  if (fSelectionBoundingBoxes) fSelectionBoundingBoxes->SetOnChange(nullptr);
  fTagObject->SetOnChange(nullptr);
  fSelectionBoundingBoxes.reset();
  fSelection.reset();
  fTagObject.reset();
  fIssues.reset();
  fMain.reset();
}

// Creates the selection on first use, even from const code, which is why the constness is cast
// away. The callback is attached after construction, so notices reach the layer from then on.
TGlyphLayerSelection& TBaseGlyphLayer::OwnSelection() const {
  if (!fSelection) {
    fSelection = std::make_unique<TGlyphLayerSelection>(const_cast<TBaseGlyphLayer*>(this));
    fSelection->SetOnChange(
        [this](TObjectEx* Sender) { const_cast<TBaseGlyphLayer*>(this)->SelectionChanged(Sender); });
  }
  return *fSelection;
}

TSelectionBoundingBoxes& TBaseGlyphLayer::SelectionBoundingBoxes() const {
  if (!fSelectionBoundingBoxes) {
    fSelectionBoundingBoxes = std::make_unique<TSelectionBoundingBoxes>(const_cast<TBaseGlyphLayer*>(this));
    fSelectionBoundingBoxes->SetOnChange(
        [this](TObjectEx* Sender) { const_cast<TBaseGlyphLayer*>(this)->SelectionChanged(Sender); });
  }
  return *fSelectionBoundingBoxes;
}

TOutlineIssues& TBaseGlyphLayer::Issues() const {
  if (!fIssues) fIssues = std::make_unique<TOutlineIssues>(const_cast<TBaseGlyphLayer*>(this));
  return *fIssues;
}

// Does nothing when no boxes were built: there is nothing stale then, and creating the object
// merely to invalidate it would be wasted work.
void TBaseGlyphLayer::InvalidateSelectionBoundingBoxes() const {
  if (fSelectionBoundingBoxes) fSelectionBoundingBoxes->Invalidate();
}

void TBaseGlyphLayer::InvalidateIssues() const {
  if (fIssues) fIssues->Invalidate();
}

TGlyphContainer* TBaseGlyphLayer::GetGlyph() const { return fOwner != nullptr ? fOwner->GlyphObject() : nullptr; }

TFontContainer* TBaseGlyphLayer::GetFontContainer() const {
  const TGlyphContainer* glyph = GetGlyph();
  return glyph != nullptr ? glyph->FontContainer() : nullptr;
}

// Answers -1 when the layer belongs to no glyph, so callers must not use the result as an index
// unchecked.
int32_t TBaseGlyphLayer::GlyphIndex() const {
  const TGlyphContainer* glyph = GetGlyph();
  return glyph != nullptr ? glyph->GlyphIndex() : -1;
}

std::string TBaseGlyphLayer::DisplayName() const {
  const TBaseLayer* layer = BaseLayer();
  return layer != nullptr ? layer->Name() : std::string();
}

bool TBaseGlyphLayer::IsMaster() const {
  const TBaseLayer* layer = BaseLayer();
  return layer != nullptr && layer->IsMaster();
}

void TBaseGlyphLayer::TagChanged() {
  if (TGlyphContainer* glyph = GetGlyph()) glyph->TagPropertyChanged();
}

void TBaseGlyphLayer::SaveToUniversalStream(TStream& aStream) {
  // The order tag, outline, metrics is the stream's layout. A reader has to take the parts in the
  // same order.
  fTagObject->SaveToStream(aStream);
  fMain->SaveToUniversalStream(aStream);
  Metrics().SaveToUniversalStream(aStream);
}

// ---- selection

void TBaseGlyphLayer::SetSelectionMode(TElementSelectionMode aValue) {
  TGlyphLayerSelection& selection = Selection();
  // Setting the current mode again returns here, so the contour or point sub-mode the user has
  // chosen survives. A real change to element or point mode resets that sub-mode to resize or
  // move; other modes leave both sub-modes alone.
  if (selection.SelectionModeForw() == aValue) return;
  selection.SetSelectionModeForw(aValue);
  if (aValue == smElement) {
    SetContourSelectionMode(csmResize);
  } else if (aValue == smPoint) {
    SetPointSelectionMode(psmMove);
  }
}

void TBaseGlyphLayer::SetContourSelectionMode(TContourSelectionMode aValue) {
  TGlyphLayerSelection& selection = Selection();
  if (selection.ContourSelectionModeForw() == aValue) return;
  // The control point contour is reset before the new mode is stored, and just on entering rotate
  // and skew; leaving that mode does not reset it.
  if (aValue == csmRotateAndSkew && fOwner != nullptr) fOwner->ResetControlPointContour();
  selection.SetContourSelectionModeForw(aValue);
}

void TBaseGlyphLayer::PreventSelectionOutOfBounds() {
  // Drops selections that no longer fit the outline, for use after edits that removed nodes or
  // elements. One stale entry clears its whole selection, while the other kind of selection is
  // judged separately.
  TGlyphLayerSelection& selection = Selection();
  const TOutlineElements& elements = Outline().Elements();
  for (const TPointSelectionItem& item : selection.PointSelection()) {
    TTrueTypePoint* node = nullptr;
    if (!elements.GetNode(item, node) || node == nullptr) {
      selection.ClearPointSelection();
      // The loop has to end here, because the list it walks has just been emptied.
      break;
    }
  }
  for (int32_t index : selection.ElementSelection()) {
    if (!elements.ValidIndex(index)) {
      selection.ClearElementSelection();
      break;
    }
  }
}

TOutlineSelectionInfo TBaseGlyphLayer::GetSelectionInfo() {
  TOutlineSelectionInfo result;
  TGlyphLayerSelection& selection = Selection();
  const TElementSelectionMode mode = selection.SelectionModeForw();
  // In the colour modes the selection refers to colour layers, so the element and point counts
  // keep their initial values. A missing colour selection counts as 0.
  if (mode == smColorCOLR || mode == smColorSVG) {
    const TElementSelection* colors = selection.ColorGlyphSelection();
    result.NumberOfColorGlyphs = colors != nullptr ? colors->Count() : 0;
    return result;
  }
  const TElementSelectionInfo info = Outline().Elements().SelectionInfo(selection.ElementSelection());
  result.NumberOfComponents = info.SelectedComponents;
  result.NumberOfConctours = info.SelectedContours;
  result.NumberOfPoints = selection.PointSelection().Count();
  return result;
}

// ---- copying

void TBaseGlyphLayer::CopyFrom(TBaseGlyphLayer& aSource) {
  // Takes over outline and metrics together, then tells the owner that interpolated instances and
  // master compatibility are out of date. Duplicate_C222 leaves those two owner caches alone.
  Outline().Assign(aSource.Outline());
  Metrics().Assign(aSource.Metrics());
  InvalidateSelectionBoundingBoxes();
  OutlineChanged(this);
  if (fOwner != nullptr) {
    fOwner->InvalidateInstance();
    fOwner->InvalidateCompatibility();
  }
}

void TBaseGlyphLayer::Duplicate_C222(TBaseGlyphLayer* aSource, bool aDecomposeComposite, bool aIncludeMetrics) {
  // Copying a layer onto itself is a complete no-op, so the decompose flag has no effect in that
  // case either.
  if (aSource == this) return;
  if (aSource == nullptr) {
    // A null source empties the outline but keeps the metrics, whatever aIncludeMetrics says.
    Outline().Clear();
  } else {
    Outline().AssignWithConnections(aSource->Outline());
    // Decomposing comes after the assignment, so it works on this layer's copy and leaves the
    // source's components untouched.
    if (aDecomposeComposite) Outline().Decompose();
    if (aIncludeMetrics) Metrics().Assign(aSource->Metrics());
  }
  InvalidateSelectionBoundingBoxes();
  OutlineChanged(this);
}

void TBaseGlyphLayer::DuplicateDefaultOutline_C111() {
  // On the default master itself this changes nothing, through the self check in Duplicate_C222.
  // Without an owner or a default master the source is null and the outline is cleared.
  Duplicate_C222(fOwner != nullptr ? fOwner->DefaultMaster() : nullptr, false, true);
}

// ---- outline operations

void TBaseGlyphLayer::Decompose(const TElementSelection& aSelectionIn, TElementSelection& aSelectionOut) {
  // Clearing comes last because decomposing changes which element an index refers to. aSelectionIn
  // may therefore be the layer's own selection, but aSelectionOut must not be, or its result would
  // be wiped.
  Outline().Decompose(aSelectionIn, aSelectionOut);
  Selection().ClearElementSelection();
}

void TBaseGlyphLayer::Decompose() {
  Outline().Decompose();
  Selection().ClearElementSelection();
}

void TBaseGlyphLayer::DecomposeHybrids() {
  Outline().DecomposeHybrids();
  Selection().ClearElementSelection();
}

void TBaseGlyphLayer::ProcessElementsOutOfBounds() {
  Outline().ProcessElementsOutOfBounds();
  Selection().ClearElementSelection();
}

void TBaseGlyphLayer::FlattenComponents() { Outline().FlattenComponents(); }
bool TBaseGlyphLayer::ForceSupportedComponents() { return Outline().ForceSupportedComponents(); }
void TBaseGlyphLayer::InitCompositeConnections() { Outline().InitCompositeConnections(); }
bool TBaseGlyphLayer::CorrectContourDirections() { return Outline().CorrectContourDirections(); }
bool TBaseGlyphLayer::FixDuplicateKnots() { return Outline().FixDuplicateKnots(); }
bool TBaseGlyphLayer::RemoveContoursWithOneAndTwoPoints() { return Outline().RemoveContoursWithOneAndTwoPoints(); }
bool TBaseGlyphLayer::RemoveDuplicateComponents() { return Outline().RemoveDuplicateComponents(); }
bool TBaseGlyphLayer::RemoveDuplicateContours() { return Outline().RemoveDuplicateContours(); }
bool TBaseGlyphLayer::RemoveDuplicateElements() { return Outline().RemoveDuplicateElements(); }
bool TBaseGlyphLayer::RemoveEmptyComponents() { return Outline().RemoveEmptyComponents(); }

bool TBaseGlyphLayer::RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                            double aMaximumRedundantOnCurvePointDistance,
                                            double aMaximumRedundantOffCurvePointDistance) {
  return Outline().RemoveRedundantPoints(aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
                                         aMaximumRedundantOnCurvePointDistance,
                                         aMaximumRedundantOffCurvePointDistance);
}

bool TBaseGlyphLayer::AddOnCurveExtremes(bool aLocal) { return Outline().AddOnCurveExtremes(aLocal); }
bool TBaseGlyphLayer::DeleteOpenContours() { return Outline().Elements().DeleteOpenContours(); }
bool TBaseGlyphLayer::DeleteSinglePointContours() { return Outline().Elements().DeleteSinglePointContours(); }
void TBaseGlyphLayer::ResetComposites() { Outline().Elements().ResetComposites(); }

void TBaseGlyphLayer::AddMissingGlyphOutlines(int32_t aWidth, int32_t aHeight, int32_t aThickness,
                                              int32_t aBearings) {
  Outline().AddMissingGlyphOutlines(aWidth, aHeight, aThickness);
  // The same bearing is used on both sides, and it is set after the outline has been added.
  Metrics().InitSB(aBearings, aBearings);
}

void TBaseGlyphLayer::FixCompositeRecursion() {
  // A glyph that refers to itself as a component would recurse without end when resolved, so the
  // whole outline is dropped rather than the single component.
  if (Outline().UsesGlyph(GlyphIndex())) Outline().Clear();
}

void TBaseGlyphLayer::ProcessHorDiff() {
  const double diff = Metrics().HorDiff();
  // A difference within the coarse tolerance of 0 does not move the outline. With a HorDiff of 12
  // it shifts by 12 units in x and 0 in y. The element step below runs either way.
  if (!SameValueCoarse(diff, 0)) Outline().MoveOutline(diff, 0);
  Outline().Elements().ProcessMemberHorDiff();
}

// ---- hit tests and boxes

bool TBaseGlyphLayer::OutlineAtPos(const TCoordinatePoint& aPos) {
  TElementSelection found;
  return Outline().Elements().ElementsAtPos(aPos, 0, found, {etPath, etComponent});
}

bool TBaseGlyphLayer::GlyphInContour(const TContour& aContour) { return Outline().GlyphInContour(aContour); }

namespace {

// Selects the colour layers whose glyph, taken at aBaseLayer, passes aTest;
// true when any does. Hit tests at a point walk from the topmost layer down.
template <class TTest>
bool SelectColorGlyphs(TGlyphContainer* aGlyph, TBaseLayer* aBaseLayer, TElementSelection* aGlyphs, bool aTopDown,
                       TTest aTest) {
  // The old selection is cleared even when there is no glyph, so the caller does not see results
  // of an earlier test. aGlyphs may be null when just the yes or no answer is wanted.
  if (aGlyphs != nullptr) aGlyphs->Clear();
  if (aGlyph == nullptr) return false;
  bool result = false;
  TColorGlyphs& colors = aGlyph->ColorGlyphs();
  const int32_t count = colors.Count();
  for (int32_t k = 0; k < count; ++k) {
    // With 3 layers, top-down gives i = 2, 1, 0. The walk does not stop at the first hit, so the
    // direction decides the order in which hits are added, not which are found.
    const int32_t i = aTopDown ? count - 1 - k : k;
    TGlyphContainer* layerGlyph = colors.GetItem(i).Glyph();
    if (layerGlyph == nullptr) continue;
    // The instance is held in a local because the layer passed to the test is reached through it
    // and must stay valid until the test ends.
    const std::unique_ptr<TLayerInstance> instance = layerGlyph->Layers().InstanceNeededEx(aBaseLayer);
    if (!aTest(instance->Layer())) continue;
    result = true;
    if (aGlyphs != nullptr) aGlyphs->AddSelection(i);
  }
  return result;
}

}  // namespace

bool TBaseGlyphLayer::ColorGlyphAtPos(const TCoordinatePoint& aPos, TElementSelection* aGlyphs) {
  return SelectColorGlyphs(GetGlyph(), BaseLayer(), aGlyphs, true,
                           [&](TBaseGlyphLayer& aLayer) { return aLayer.OutlineAtPos(aPos); });
}

bool TBaseGlyphLayer::ColorGlyphInContour(const TContour& aContour, TElementSelection* aGlyphs) {
  return SelectColorGlyphs(GetGlyph(), BaseLayer(), aGlyphs, false,
                           [&](TBaseGlyphLayer& aLayer) { return aLayer.GlyphInContour(aContour); });
}

bool TBaseGlyphLayer::ColorGlyphInRectangle(const TDoubleRect& aRect, TElementSelection* aGlyphs) {
  // Both rectangles are normalized before comparing, so a selection dragged up or to the left
  // works too. The layer's ink box must lie within the area; a partial overlap does not count.
  TDoubleRect area = aRect;
  area.NormalizeRect();
  return SelectColorGlyphs(GetGlyph(), BaseLayer(), aGlyphs, false, [&](TBaseGlyphLayer& aLayer) {
    TDoubleRect box = aLayer.Outline().BoundingBoxInk();
    box.NormalizeRect();
    return area.Contains(box);
  });
}

TDoubleRect TBaseGlyphLayer::BoundingBoxByMode(TGlyphDrawMode aMode) {
  TGlyphContainer* glyph = GetGlyph();
  // The requested mode is first normalized for this glyph. Modes with nothing to measure leave the
  // switch and get the advance box: colour modes without colour layers, monochrome without
  // outlines, and the modes handled by default.
  const TGlyphDrawMode mode = glyph != nullptr ? glyph->ModeNormalized(aMode) : aMode;
  switch (mode) {
    case gdmColorCOLR:
    case gdmColorDev:
      if (glyph != nullptr && glyph->ColorGlyphs().Count() > 0) {
        return glyph->ColorGlyphs().GetBoundingBox(BaseLayer());
      }
      break;
    case gdmMonochrome:
    case gdmColorIfAvailable:
      if (Outline().HasOutlines()) return Outline().BoundingBoxInk();
      break;
    default:
      break;
  }
  // The advance box between the font's Windows ascent and descent.
  double descent = 0;
  double ascent = 0;
  TFontContainer* font = GetFontContainer();
  if (font != nullptr && BaseLayer() != nullptr) {
    const std::unique_ptr<TMetricsInstance> metrics = font->FontMasters().MetricsNeeded(*BaseLayer());
    descent = metrics->Metrics().WinDescent();
    ascent = metrics->Metrics().WinAscent();
  }
  // The vertical range is in font units with y upwards, so Top takes the descent. An advance of
  // 600, a descent of -200 and an ascent of 800 give (0, -200, 600, 800). Without a font or base
  // layer the box has no height.
  return DoubleRect(0, descent, Metrics().IntValueAW(), ascent);
}

std::string TBaseGlyphLayer::OutlineTypeString() const { return GlyphTypeName(Outline().GlyphType()); }

bool TBaseGlyphLayer::HasColorMetricsIssues() {
  TGlyphContainer* glyph = GetGlyph();
  if (glyph == nullptr) return false;
  TColorGlyphs& colors = glyph->ColorGlyphs();
  for (int32_t i = 0; i < colors.Count(); ++i) {
    TGlyphContainer* layerGlyph = colors.GetItem(i).Glyph();
    if (layerGlyph == nullptr) continue;
    const std::unique_ptr<TLayerInstance> instance = layerGlyph->Layers().InstanceNeededEx(BaseLayer());
    const TOutlineMetrics& other = instance->Layer().Metrics();
    // Offsets and advances are compared with a coarse tolerance, so tiny interpolation differences
    // are not reported. The first layer that differs settles the answer.
    if (!SameValueCoarse(other.HorizontalOffset(), Metrics().HorizontalOffset()) ||
        !SameValueCoarse(other.IntValueAW(), Metrics().IntValueAW())) {
      return true;
    }
  }
  return false;
}

bool TBaseGlyphLayer::HasOutlineMetricsIssues() {
  TFontContainer* font = GetFontContainer();
  if (font == nullptr || BaseLayer() == nullptr) return false;
  const double em = font->GlobalMetrics().UnitsPerEm;
  double ascent = 0;
  double descent = 0;
  {
    // The metrics instance lives just for this block; the two values needed are copied out.
    const std::unique_ptr<TMetricsInstance> metrics = font->FontMasters().MetricsNeeded(*BaseLayer());
    ascent = metrics->Metrics().WinAscent();
    descent = metrics->Metrics().WinDescent();
  }
  const TDoubleRect box = Outline().BoundingBox();
  const double advance = Metrics().IntValueAW();
  const double lsb = Metrics().IntValueLSB();
  const double rsb = Metrics().IntValueRSB();
  bool result = false;
  // Here Bottom is the upper edge, as y grows upwards. With an em of 1000, an ascent of 800 and a
  // descent of -200, ink above 1700 or below -1100 is reported. A bearing of -950 is reported at
  // an advance of 600, but not at 100, because the advance must exceed a tenth of the em.
  if (box.Left < -16384 || box.Right > 16383 || box.Top < -16384 || box.Bottom > 16383) {
    result = true;
  } else if (box.Bottom > ascent + 0.9 * em || box.Top < descent - 0.9 * em) {
    result = true;
  } else if ((rsb < -0.9 * em || lsb < -0.9 * em) && advance > 0.1 * em) {
    result = true;
  }
  // Tested apart from the chain above. With an em of 1000, an advance of 1500 around ink 300 wide
  // leaves 1200 units empty and is reported.
  if (advance - (box.Right - box.Left) > em) result = true;
  TGlyphContainer* glyph = GetGlyph();
  // Marks may have an advance of 0. For other glyphs it is an issue when one of their code points
  // is known to need a positive advance.
  if (advance == 0 && glyph != nullptr && glyph->OTTypeUsed() != gotMark) {
    for (const int32_t codepoint : glyph->CodePoints()) {
      const TUnicodeMapping* info = UnicodeCodePointInfo(codepoint);
      if (info != nullptr && info->RequiresPositiveAW()) result = true;
    }
  }
  return result;
}

// ---- overlaps

void TBaseGlyphLayer::RemoveOverlap() {
  // Without overlapping contours nothing is touched, so the selection and the hinting survive.
  if (Issues().ContoursOverlapping().Empty()) return;
  TGlyphLayerSelection& selection = Selection();
  selection.SelectAllElements();
  try {
    // The limit grows with the number of elements: 4 elements give 10000 + 3000 * 4 = 22000. The
    // layer's own selection is passed, which ContoursOperation allows for.
    ContoursOperation(selection.ElementSelection(), opUnion, 10000 + 3000 * Outline().Elements().Count());
  } catch (const EWorkBudgetSpent&) {
    // Listed ahead of the general handler so that a spent work budget still reaches the caller
    // instead of being swallowed with the other failures.
    throw;
  } catch (const Exception&) {
    // The outline stays as it was when the contours cannot be united.
  }
  // Also reached when the union failed; the early return and a spent budget are what skip it.
  Outline().RemoveHintingData();
}

void TBaseGlyphLayer::ContoursOperation(TElementSelection& aSelection, TMSIOperation aOperation, int32_t aTimeout) {
  // The selected paths take part; selected components stay as they are.
  TOutlineElements& elements = Outline().Elements();
  // Collected separately from aSelection, since that may be the layer's own selection, which is
  // rewritten further down.
  TElementSelection paths;
  TOutlineContours source;
  bool allCubic = true;
  for (int32_t index : aSelection) {
    if (!elements.ValidIndex(index)) continue;
    const TOutlinePath* path = elements.Element(index)->AsPath();
    if (path == nullptr) continue;
    paths.Add(index);
    source.AddDuplicateFrom(path->Contour());
    allCubic = allCubic && path->Contour().BezierCurve() == bcCubicCFF;
  }
  // The engine works on one curve type. A single quadratic path among cubic ones makes the result
  // quadratic, and the source copies are converted first; the outline's own contours are not
  // changed by that.
  const TBezierCurve curve = allCubic ? bcCubicCFF : bcQuadraticTTF;
  if (!allCubic) source.SetAllBezierCurves(bcQuadraticTTF, 1);
  // A zero or negative limit is passed on as 0, which also keeps a negative value from wrapping to
  // a huge unsigned one.
  TContourMSIManager manager(curve, aTimeout > 0 ? static_cast<uint64_t>(aTimeout) : 0);
  // Nothing changes unless the engine succeeds.
  if (!manager.OverlapAdd(source, aOperation)) return;
  // Deleting shifts the indices of the remaining elements, so the old selection is meaningless
  // from here on and is rebuilt from the results.
  elements.DeleteElements(paths);
  TElementSelection& selection = Selection().ElementSelection();
  selection.Clear();
  // When the caller passed a selection of its own, it is emptied too, as its indices are stale.
  // When both are the same object, it has just been cleared.
  if (&aSelection != &selection) aSelection.Clear();
  for (TContour* contour : manager.OutlineContours) {
    // AddPath takes ownership, so it is given a copy and the manager keeps its own contours. The
    // new path lands at the end, hence the index Count() - 1 below.
    auto copy = std::make_unique<TContour>(contour->BezierCurve());
    copy->Assign(*contour);
    elements.AddPath(std::move(copy));
    selection.AddSelection(elements.Count() - 1);
  }
  elements.Changed();
}

// ---- drawing

void TBaseGlyphLayer::DrawOnBitmap(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                                   const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData) {
  TGlyphContainer* glyph = GetGlyph();
  const TGlyphDrawMode mode =
      glyph != nullptr ? glyph->ModeNormalized(aOutlineDrawOptions.GlyphDrawMode) : aOutlineDrawOptions.GlyphDrawMode;
  switch (mode) {
    case gdmMonochrome:
    case gdmColorIfAvailable:
      GlyphPainter().DrawOutline(aCanvas, Outline(), aOutlineDrawOptions, aOutlinePositionScaleTransformData);
      break;
    case gdmColorCOLR:
    case gdmColorDev: {
      TFontContainer* font = GetFontContainer();
      // A palette index the font does not have draws nothing, rather than falling back to another
      // palette.
      if (glyph == nullptr || font == nullptr || !font->Palettes().ValidIndex(aOutlineDrawOptions.PaletteIndex)) {
        break;
      }
      TOutlineDrawOptions options = aOutlineDrawOptions;
      // The caller's DrawLine is overridden on a copy of the options: lines are drawn in
      // gdmColorDev and not in gdmColorCOLR.
      options.DrawLine = mode == gdmColorDev;
      glyph->ColorGlyphs().DrawOnBitmap(aCanvas, options, aOutlinePositionScaleTransformData, options.PaletteIndex);
      break;
    }
    case gdmColorSVG:
      if (glyph != nullptr) {
        GlyphPainter().DrawSvgDocument(aCanvas, *glyph, aOutlineDrawOptions, aOutlinePositionScaleTransformData,
                                       glyph->FontContainer()->GlobalMetrics().UnitsPerEm);
      }
      break;
    case gdmColorSBIX:
      break;
  }
}

void TBaseGlyphLayer::DrawAlpha(TBitmap32& aBitmap, const TOutlineDrawOptions& aOutlineDrawOptions,
                                const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData) {
  GlyphPainter().DrawLayerOnBitmap(aBitmap, *this, aOutlineDrawOptions, aOutlinePositionScaleTransformData);
}

void TBaseGlyphLayer::DrawCanvas(TBitmap32& aTarget, const TRect& aDestRect,
                                 const TOutlineDrawOptions& aOutlineDrawOptions,
                                 const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData) {
  const int32_t width = aDestRect.Right - aDestRect.Left;
  const int32_t height = aDestRect.Bottom - aDestRect.Top;
  if (width <= 0 || height <= 0) return;
  // The part of the rectangle that lies on the target.
  const int32_t left = std::max(aDestRect.Left, 0);
  const int32_t top = std::max(aDestRect.Top, 0);
  const int32_t right = std::min(aDestRect.Right, aTarget.Width());
  const int32_t bottom = std::min(aDestRect.Bottom, aTarget.Height());
  const auto copyRows = [&](TBitmap32& aFrom, int32_t aFromX, int32_t aFromY, TBitmap32& aTo, int32_t aToX,
                            int32_t aToY) {
    // Needs left < right, as a negative width would wrap to a huge size. Both callers check this
    // first.
    const size_t rowBytes = static_cast<size_t>(right - left) * sizeof(TColor32);
    for (int32_t y = 0; y < bottom - top; ++y) {
      std::memcpy(aTo.ScanLine(aToY + y) + aToX, aFrom.ScanLine(aFromY + y) + aFromX, rowBytes);
    }
  };
  auto bitmap = std::make_unique<TBitmap32>(width, height);
  {
    bitmap->Lock();
    // Unlocks through a destructor, so the bitmap is released even when drawing throws, and before
    // it is handed to the collector.
    struct TUnlock {
      TBitmap32& Bitmap;
      ~TUnlock() { Bitmap.Unlock(); }
    } unlock{*bitmap};
    // Without a filled background the glyph is drawn over what the target already shows, so those
    // pixels are copied in first.
    if (!aOutlineDrawOptions.FillBackground && left < right && top < bottom) {
      copyRows(aTarget, left, top, *bitmap, left - aDestRect.Left, top - aDestRect.Top);
    }
    TOutlinePositionScaleTransformData transform = aOutlinePositionScaleTransformData;
    // The origin moves from target to scratch coordinates: an origin at x = 50 with Left = -10
    // becomes 60. The scale stays the same.
    transform.Origin.X -= static_cast<float>(aDestRect.Left);
    transform.Origin.Y -= static_cast<float>(aDestRect.Top);
    DrawAlpha(*bitmap, aOutlineDrawOptions, transform);
    if (left < right && top < bottom) {
      aTarget.Lock();
      struct TUnlockTarget {
        TBitmap32& Bitmap;
        ~TUnlockTarget() { Bitmap.Unlock(); }
      } unlockTarget{aTarget};
      copyRows(*bitmap, left - aDestRect.Left, top - aDestRect.Top, aTarget, left, top);
    }
  }
  TGarbageCollector::Collect(std::move(bitmap));
}

// ---- output

void TBaseGlyphLayer::SaveToStreamTTF(TStream& StreamData, bool aIncludeHinting, bool aCalcOverlap) {
  // The issues are consulted just when aCalcOverlap is set, which spares the intersection search
  // otherwise; the outline is then saved as having no overlap.
  const bool hasOverlap = aCalcOverlap && !Issues().IntersectingElements().Empty();
  Outline().SaveToStreamTTF(StreamData, hasOverlap, aIncludeHinting, false);
}

void TBaseGlyphLayer::SaveOutlineToStream(TStream& aStream) const { Outline().PreciseSaveToStreamEx(aStream); }

void TBaseGlyphLayer::LoadOutlineFromStream(TStream& aStream, int32_t aVersion) {
  Outline().PreciseLoadFromStreamEx(aStream, aVersion);
  // The old selection's indices belong to the replaced outline, so it is cleared once loading has
  // succeeded; if loading throws, it stays.
  Selection().Clear();
}

}  // namespace quillane
