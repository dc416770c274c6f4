/*
 * Holds the outline of a glyph on one layer, as a list of contour paths and placed component
 * glyphs together with its hinting instructions, and measures, edits, decomposes, loads and saves
 * it. Changed marks the four cached bounding boxes outdated and tells the owner; the box getters
 * recompute them on the next read. Recursive questions and conversions open a TComponentWalk
 * before they descend into component glyphs, which hands back answers already kept and stops at
 * cycles. Decomposition builds its result in a separate working list and only then replaces or
 * extends the target. Older stored forms are told apart by version and kind and load into the same
 * element list.
 */
#include "font/glyph/outline_base.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/glyph/component_walk.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_bounds.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/variation/master_reference_list.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

// Upper limits read by AllowValidation. While all three are 0, only an outline without points,
// contours and components passes.
int32_t gMaxValidationPoints = 0;
int32_t gMaxValidationContours = 0;
int32_t gMaxValidationComponents = 0;

namespace {

// A stored count of items each taking at least aItemSize bytes must fit what
// the stream still holds.
void CheckStoredCount(TStream& aStream, int64_t aCount, int64_t aItemSize, const char* aWhat) {
  // Checked before any item is created, so a damaged count raises at once instead of filling
  // memory: 1,000 contours of 5 bytes need 5,000 bytes still in the stream. The product is 64-bit
  // and cannot overflow. Counts of 0 or less pass here, so callers that need at least one item
  // test for that themselves.
  if (aCount > 0 && aCount * aItemSize > aStream.Size() - aStream.Position()) {
    RaiseFontExceptionFmt("The stored outline claims %d %s, more than the data holds", {aCount, aWhat});
  }
}

// A contour of the internal form takes at least its curve kind (2 bytes),
// closed flag (1) and point count (2).
constexpr int64_t kMinStoredContourBytes = 5;

TDoubleRect ReadBox(TStream& aStream) { return ReadDoubleRect(aStream); }

// The glyph's outline at aLayer as the components see it: its layer there,
// else its main outline.
TOutlineBase* ComponentOutline(TGlyphContainer& aGlyph, const TBaseLayer* aLayer) {
  // The result may still be nullptr when the glyph has neither this layer nor a main outline;
  // callers check for it.
  TBaseGlyphLayer* layer = aGlyph.Layers().FindByLayer(aLayer);
  return layer != nullptr ? &layer->Outline() : aGlyph.MainOutline();
}

TContour& NewRectangleContour(TOutlineContours& aOwner, const TCoordinatePoint& a, const TCoordinatePoint& b,
                              const TCoordinatePoint& c, const TCoordinatePoint& d) {
  // The contour belongs to aOwner, so the returned reference is valid only as long as that list
  // lives.
  TContour& contour = *aOwner.AddNew(bcQuadraticTTF);
  for (const TCoordinatePoint& p : {a, b, c, d}) contour.AddCopy(TTrueTypePoint(p, true));
  return contour;
}

}  // namespace

// A null parent is allowed: GetGlyph and BaseLayer then give nullptr, and UpdateBoundingBoxes
// leaves the boxes as they are.
TOutlineBase::TOutlineBase(TBaseGlyphLayer* aParent) : fElements(NewElementList()), fParent(aParent) {}

TOutlineBase::~TOutlineBase() {
  // Both handlers go before the elements do, so that nothing the list reports while it is torn
  // down reaches the owner or this half-destroyed object.
  fOnChange = nullptr;
  fElements->SetOnChange(nullptr);
  fElements.reset();
}

// The handler captures this outline, so a list made here must lose it before it outlives its place
// in fElements, as the destructor and FlattenComponents see to.
std::unique_ptr<TOutlineElements> TOutlineBase::NewElementList() {
  auto list = std::make_unique<TOutlineElements>(this);
  list->SetOnChange([this](TOutlineElements* Sender) { ElementsChanged(Sender); });
  return list;
}

void TOutlineBase::ElementsChanged(TOutlineElements* /*Sender*/) { Changed(); }

TGlyphContainer* TOutlineBase::GetGlyph() const { return fParent != nullptr ? fParent->GetGlyph() : nullptr; }

TBaseLayer* TOutlineBase::BaseLayer() const { return fParent != nullptr ? fParent->BaseLayer() : nullptr; }

// Only marks the boxes and computes nothing, so a run of edits costs one recalculation at the next
// read. The mark is set before the owner is told: a handler that asks for a box already gets a
// fresh one.
void TOutlineBase::Changed() {
  fBoundingBoxesOutdated = true;
  if (fOnChange) fOnChange(this);
}

// ---- copying and clearing

void TOutlineBase::Clear() {
  // Changed is not called from here; a notification comes only through the handler of the element
  // list.
  fInstructionStream.Clear();
  fElements->Clear();
}

void TOutlineBase::Assign(const TOutlineBase& aSource) {
  // Copying onto itself would clear the instruction stream before reading from it and so lose the
  // instructions.
  if (&aSource == this) return;
  fElements->AssignUniversal(aSource.Elements());
  fInstructionStream.Clear();
  aSource.fInstructionStream.SaveToStream(fInstructionStream);
}

// Differs from Assign only in how the elements are copied: Assign of the list here,
// AssignUniversal there. The instructions are replaced the same way in both.
void TOutlineBase::CopyFromEx(const TOutlineBase& aSource) {
  if (&aSource == this) return;
  fElements->Assign(aSource.Elements());
  fInstructionStream.Clear();
  aSource.fInstructionStream.SaveToStream(fInstructionStream);
}

// ---- counts and classification

const void* TOutlineBase::WalkKey() const {
  // The outlines of all layers of one glyph share the glyph as key, so a walk that comes back to
  // the glyph on another layer still recognises it. An outline without a glyph can only stand for
  // itself.
  const TGlyphContainer* glyph = GetGlyph();
  return glyph != nullptr ? static_cast<const void*>(glyph) : static_cast<const void*>(this);
}

int32_t TOutlineBase::NumberOfComponentDepth() const {
  // The pattern of the recursive questions here: use a kept answer, else give a neutral one when
  // the walk may not enter, else compute and keep. If A places B and B places the plain glyph C,
  // then C gives 0, B gives 1 and A gives 2.
  const TComponentWalk walk(cwDepth, WalkKey(), this);
  if (walk.Answered()) return static_cast<int32_t>(walk.Answer());
  if (!walk.Entered()) return 0;
  int32_t depth = 0;
  for (const TCompositeMember* member : fElements->OutlineComponents()) {
    const TGlyphContainer* glyph = member->GetGlyph();
    // Follows the main outline of the placed glyph, whatever layer this outline is on; the contour
    // and point counts below do the same.
    const TOutlineBase* outline = glyph != nullptr ? glyph->MainOutline() : nullptr;
    if (outline != nullptr) depth = std::max(depth, 1 + outline->NumberOfComponentDepth());
  }
  return static_cast<int32_t>(walk.Keep(static_cast<uint64_t>(depth)));
}

int32_t TOutlineBase::NumberOfComponentsElements() const { return fElements->OutlineComponents().Count(); }

int32_t TOutlineBase::NumberOfCompositeContours() const {
  // A glyph that places nothing holds no point of another: no question
  // to ask (most of a font's glyphs, each asked by every glyph placing it).
  if (fElements->OutlineComponents().Count() == 0) return 0;
  const TComponentWalk walk(cwContours, WalkKey(), this);
  if (walk.Answered()) return static_cast<int32_t>(walk.Answer());
  if (!walk.Entered()) return 0;
  // A glyph placed along many paths counts once per path: the sum may pass
  // what 32 bits hold, and stops there.
  int64_t result = 0;
  for (const TCompositeMember* member : fElements->OutlineComponents()) {
    const TGlyphContainer* glyph = member->GetGlyph();
    const TOutlineBase* outline = glyph != nullptr ? glyph->MainOutline() : nullptr;
    if (outline == nullptr) continue;
    // Adds the placed glyph's own contours and those it places in turn: one with 2 contours of its
    // own that places a glyph with 3 adds 5.
    result += int64_t{outline->NumberOfContours()} + outline->NumberOfCompositeContours();
    // Capped in each round, not just at the end. Both counts added above fit 32 bits, so the
    // 64-bit sum stays below 2^33 and cannot overflow however many components follow.
    result = std::min<int64_t>(result, std::numeric_limits<int32_t>::max());
  }
  return static_cast<int32_t>(walk.Keep(static_cast<uint64_t>(result)));
}

int32_t TOutlineBase::NumberOfCompositePoints() const {
  if (fElements->OutlineComponents().Count() == 0) return 0;  // as above
  const TComponentWalk walk(cwPoints, WalkKey(), this);
  if (walk.Answered()) return static_cast<int32_t>(walk.Answer());
  if (!walk.Entered()) return 0;
  // A glyph placed along many paths counts once per path: the sum may pass
  // what 32 bits hold, and stops there.
  int64_t result = 0;
  for (const TCompositeMember* member : fElements->OutlineComponents()) {
    const TGlyphContainer* glyph = member->GetGlyph();
    const TOutlineBase* outline = glyph != nullptr ? glyph->MainOutline() : nullptr;
    if (outline == nullptr) continue;
    // Widened to 64 bits before the addition, because two counts that each fit 32 bits may not do
    // so together.
    result += int64_t{outline->NumberOfPoints()} + outline->NumberOfCompositePoints();
    result = std::min<int64_t>(result, std::numeric_limits<int32_t>::max());
  }
  return static_cast<int32_t>(walk.Keep(static_cast<uint64_t>(result)));
}

int32_t TOutlineBase::NumberOfContours() const { return fElements->OutlineContours().Count(); }

// Counts the points of this outline's own paths; those that come in through components are the
// business of NumberOfCompositePoints.
int32_t TOutlineBase::NumberOfPoints() const {
  int32_t result = 0;
  for (const TContour* contour : fElements->OutlineContours()) result += contour->Count();
  return result;
}

int32_t TOutlineBase::SizeOfInstructions() const {
  // The cast is needed because Size is not a const method; the stream is only measured.
  return static_cast<int32_t>(const_cast<TMemoryStream&>(fInstructionStream).Size());
}

TGlyphType TOutlineBase::GlyphType() const {
  const bool contours = NumberOfContours() > 0;
  // Components count even when they are connected to no glyph, so such an outline is still
  // gtComposite or gtHybrid.
  const bool components = NumberOfComponentsElements() > 0;
  if (contours) return components ? gtHybrid : gtSimple;
  return components ? gtComposite : gtEmpty;
}

bool TOutlineBase::HasContours() const {
  const TGlyphType type = GlyphType();
  return type == gtSimple || type == gtHybrid;
}

bool TOutlineBase::HasComposites() const {
  const TGlyphType type = GlyphType();
  return type == gtComposite || type == gtHybrid;
}

// Unlike HasContours this looks through the components: a glyph that only places an empty glyph
// has components but no outlines.
bool TOutlineBase::HasOutlines() const {
  const TComponentWalk walk(cwOutlines, WalkKey(), this);
  if (walk.Answered()) return walk.Answer() != 0;
  if (!walk.Entered()) return false;
  for (const TOutlineElement* element : Elements()) {
    // The first path found settles the question for this outline and, through the recursion, for
    // the ones that place it.
    if (element->ElementType() == etPath) return walk.Keep(1) != 0;
    TGlyphContainer* glyph = element->AsComponent()->Component().GetGlyph();
    if (glyph == nullptr) continue;
    // Looks at the component's outline on the same layer as this one and falls back to the main
    // outline when the glyph has no such layer.
    const TBaseGlyphLayer* layer = glyph->Layers().FindByLayer(BaseLayer());
    const TOutlineBase* outline = layer != nullptr ? &layer->Outline() : glyph->MainOutline();
    if (outline != nullptr && outline->HasOutlines()) return walk.Keep(1) != 0;
  }
  return walk.Keep(0) != 0;
}

bool TOutlineBase::UsesGlyph(int32_t aGlyphIndex) {
  // An outline met again below itself is taken to use the glyph: a cycle
  // must not grow by another component. The question is asked for one glyph
  // at a time, so the answers kept are that glyph's.
  const TComponentWalk walk(cwUses, this, this);
  // This walk is keyed by the outline itself, not by its glyph, so the outlines of two layers of
  // one glyph get separate answers.
  if (walk.Answered()) return walk.Answer() != 0;
  if (!walk.Entered()) return true;
  return walk.Keep(fElements->UsesGlyph(aGlyphIndex) ? 1 : 0) != 0;
}

bool TOutlineBase::HasComponentsMarkedForDeletion() const {
  // Looks at directly placed glyphs only; a marked glyph further down does not count.
  for (const TCompositeMember* member : fElements->OutlineComponents()) {
    const TGlyphContainer* glyph = member->GetGlyph();
    if (glyph != nullptr && glyph->States().Contains(gsDeletePending)) return true;
  }
  return false;
}

bool TOutlineBase::NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const {
  bool result = false;
  for (const TCompositeMember* member : fElements->OutlineComponents()) {
    const TGlyphContainer* glyph = member->GetGlyph();
    // Without aAllMembers only glyphs marked for deletion count. Components without a glyph are
    // passed over in either mode.
    if (glyph == nullptr || (!aAllMembers && !glyph->States().Contains(gsDeletePending))) continue;
    // The loop goes on after the first hit, because each further glyph that counts may add masters
    // of its own. Masters already in aMasters stay there.
    result = true;
    for (const TGlyphLayerMaster* layer : glyph->Layers()) {
      if (layer->Master() != nullptr) aMasters.AddUnique(layer->Master());
    }
  }
  return result;
}

bool TOutlineBase::AllowValidation() const {
  // The larger of own and placed counts is compared, not their sum: with a limit of 500, an
  // outline of 300 own and 400 placed points passes. The component limit applies to direct
  // components only.
  return std::max(NumberOfPoints(), NumberOfCompositePoints()) <= gMaxValidationPoints &&
         std::max(NumberOfContours(), NumberOfCompositeContours()) <= gMaxValidationContours &&
         NumberOfComponentsElements() <= gMaxValidationComponents;
}

// ---- bounding boxes

void TOutlineBase::RecalcBoundingBoxes() {
  const TGlyphContainer* glyph = GetGlyph();
  const TFontContainer* font = glyph != nullptr ? glyph->FontContainer() : nullptr;
  // The angle shapes the reverse-slanted box. Without a glyph or font it is 0, as for an upright
  // font.
  const double angle = font != nullptr ? font->ItalicAngle(BaseLayer()) : 0.0;
  const TBoundingRects boxes = fElements->CalcBoundings(angle);
  fBoundingBoxPoint = boxes.BoundingBoxPoint;
  fBoundingBoxInk = boxes.BoundingBoxInk;
  fBoundingBoxOn = boxes.BoundingBoxOn;
  fBoundingBoxRevSlanted = boxes.BoundingBoxRevSlanted;
}

void TOutlineBase::UpdateBoundingBoxes() {
  // An outline without a parent is never recalculated here, so it keeps whatever boxes were loaded
  // or forced.
  if (fParent == nullptr || !fBoundingBoxesOutdated) return;
  const TGlyphContainer* glyph = GetGlyph();
  // The flag stays set while the glyph loads: reads in that time return the stored boxes, and the
  // first read after loading calculates them.
  if (glyph != nullptr && glyph->States().Contains(gsLoading)) return;
  RecalcBoundingBoxes();
  // Cleared only after the calculation, so an exception there leaves the boxes marked outdated.
  fBoundingBoxesOutdated = false;
}

TDoubleRect TOutlineBase::BoundingBox() {
  UpdateBoundingBoxes();
  return fBoundingBoxPoint;
}

TDoubleRect TOutlineBase::BoundingBoxInk() {
  UpdateBoundingBoxes();
  return fBoundingBoxInk;
}

TDoubleRect TOutlineBase::BoundingBoxOn() {
  UpdateBoundingBoxes();
  return fBoundingBoxOn;
}

TDoubleRect TOutlineBase::BoundingBoxRevSlanted() {
  UpdateBoundingBoxes();
  return fBoundingBoxRevSlanted;
}

// aIndex counts all elements, paths and components alike, unlike the index of ComponentContours
// and the methods built on it.
TDoubleRect TOutlineBase::ElementVisualBoundingBox(int32_t aIndex) const {
  return fElements->Element(aIndex)->VisualBoundingBox();
}

std::unique_ptr<TOutlineContours> TOutlineBase::ComponentContours(int32_t Index) {
  // Index counts components only: in an outline of a path and two components, Index 1 is the
  // second component, which is element 2. The caller owns the resulting contours, and the outline
  // itself is not changed.
  const TCompositeMember* member = fElements->OutlineComponents()[Index];
  auto contours = std::make_unique<TOutlineContours>();
  member->ConvertCompositeIndexToSimpleEx(*contours, BaseLayer());
  return contours;
}

TDoubleRect TOutlineBase::GlyphVisualBoundingBox(int32_t Index) {
  std::unique_ptr<TOutlineContours> contours = ComponentContours(Index);
  const TDoubleRect box = outline_bounds::ContourSetVisualBox(*contours);
  // The contours are moved away here, so the box has to be taken first.
  TGarbageCollector::Collect(std::move(contours));
  return box;
}

TDoubleRect TOutlineBase::GetSkewedBoundingBox(int32_t TheMember, double TheAngle) {
  // Measured exactly as the outline's reverse-slanted box is, so that a
  // component compared with the whole outline agrees with it to the last
  // fraction (the slanted box rounds the skewed points and leaves out
  // contours of two points or fewer). An upright outline's slanted box is
  // its ink box: there the rounded skewed points would put a curve's extreme
  // up to a unit off, and a composite that takes its side bearing from its
  // first component would move by that fraction when read.
  std::unique_ptr<TOutlineContours> contours = ComponentContours(TheMember);
  // TheAngle is in radians: the bound is 0.0001 degrees, about 1.7e-6 radians, and smaller slants
  // in either direction count as upright.
  const bool upright = std::fabs(TheAngle) <= 1e-4 * std::numbers::pi / 180.0;
  const TDoubleRect box = upright ? contours->CalculateContourVisualBoundings()
                                  : contours->CalculateContourRevSlantedBoundings(TheAngle);
  TGarbageCollector::Collect(std::move(contours));
  return box;
}

TDoubleRect TOutlineBase::VisualBoundingBoxSkewed(double aAngleX) {
  auto contours = std::make_unique<TOutlineContours>();
  // Works on decomposed contours, so shapes that come in through components are measured too.
  ConvertToSimple(*contours);
  TDoubleRect box;
  // When no box can be given the result is the default rectangle, not whatever the call left in
  // the variable.
  if (!outline_bounds::ContourSetVisualBoxRangeSkewed(*contours, box, 0, 0, aAngleX)) box = {};
  TGarbageCollector::Collect(std::move(contours));
  return box;
}

// Measures only this outline's own contours, with aIndex and aCount referring to that list;
// components are left out, unlike in VisualBoundingBoxSkewed.
bool TOutlineBase::VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount,
                                                double aAngleX) {
  return outline_bounds::ContourSetVisualBoxRangeSkewed(fElements->OutlineContours(), aBoundingBox, aIndex, aCount,
                                                        aAngleX);
}

void TOutlineBase::WOFF2ForceBoundingBox(double axMin, double ayMin, double axMax, double ayMax) {
  // Only the point box is forced; the ink, on-curve and reverse-slanted boxes keep their values.
  // Clearing the flag makes the next read return the forced box, and it holds until Changed is
  // called, after which a read calculates all four again.
  fBoundingBoxPoint = DoubleRect(axMin, ayMin, axMax, ayMax);
  fBoundingBoxesOutdated = false;
}

// ---- probes

bool TOutlineBase::ProbeCrossings(const TCoordinatePoint& a, const TCoordinatePoint& b, const TCoordinatePoint& c,
                                  const TCoordinatePoint& d, TCoordinateList& aCrossings) {
  // One side of the rectangle lies on the probed line and the others are meant to pass outside the
  // glyph, so the crossings found are those on that line. Glyph coordinates stored in 16 bits end
  // at -32,768 and 32,767, well inside 50,000. For aYPos 200 the corners are (-50000, 200),
  // (50000, 200), (50000, 50000) and (-50000, 50000).
  TOutlineContours probe;
  const TContour& rectangle = NewRectangleContour(probe, a, b, c, d);
  // An intersection reported without a crossing point counts as a miss, since the callers go on to
  // pick a point from the list.
  return IntersectsWithContour(rectangle, &aCrossings) && !aCrossings.Empty();
}

bool TOutlineBase::HasPointOnOutlineMostLeft(double aYPos, TCoordinatePoint& aPoint) {
  TCoordinateList crossings;
  // On a miss aPoint keeps the caller's value; the other probes below behave the same.
  if (!ProbeCrossings({-50000, aYPos}, {50000, aYPos}, {50000, 50000}, {-50000, 50000}, crossings)) return false;
  aPoint = crossings.PointMostLeft();
  return true;
}

bool TOutlineBase::HasPointOnOutlineMostRight(double aYPos, TCoordinatePoint& aPoint) {
  TCoordinateList crossings;
  if (!ProbeCrossings({-50000, aYPos}, {50000, aYPos}, {50000, 50000}, {-50000, 50000}, crossings)) return false;
  aPoint = crossings.PointMostRight();
  return true;
}

bool TOutlineBase::HasPointOnCenterLeftStem(double aYPos, TCoordinatePoint& aPoint) {
  TCoordinateList crossings;
  if (!ProbeCrossings({-50000, aYPos}, {50000, aYPos}, {50000, 50000}, {-50000, 50000}, crossings)) return false;
  aPoint = crossings.PointCenterLeft();
  return true;
}

bool TOutlineBase::HasPointOnOutlineMostTop(double aXPos, TCoordinatePoint& aPoint) {
  TCoordinateList crossings;
  // The vertical counterpart: the probed side stands at aXPos and the rectangle extends to the
  // right of it.
  if (!ProbeCrossings({aXPos, -50000}, {aXPos, 50000}, {50000, 50000}, {50000, -50000}, crossings)) return false;
  aPoint = crossings.PointMostTop();
  return true;
}

bool TOutlineBase::HasPointOnOutlineVertTopBot(double aXPos, TCoordinatePoint& aPoint) {
  TCoordinateList crossings;
  if (!ProbeCrossings({aXPos, -50000}, {aXPos, 50000}, {50000, 50000}, {50000, -50000}, crossings)) return false;
  crossings.SortVertical();
  // ProbeCrossings has made sure of at least one crossing, so the first exists. With two or more,
  // the second in vertical order is taken.
  aPoint = crossings.Count() == 1 ? crossings[0] : crossings[1];
  return true;
}

// ---- edits

bool TOutlineBase::AddGlyphMember(TGlyphContainer* aGlyph) {
  if (aGlyph == nullptr) return false;
  TGlyphContainer* own = GetGlyph();
  // A glyph cannot place itself. This is the short case of the cycle test below.
  if (aGlyph == own) return false;
  if (own != nullptr) {
    // The instance gives the outline of aGlyph at this outline's layer and is held in a variable
    // so that it lives while that outline is asked.
    const std::unique_ptr<TLayerInstance> instance = aGlyph->Layers().InstanceNeededEx(BaseLayer());
    // If B already places A, directly or further down, adding B to A is refused. An outline
    // without a glyph skips the test, as no component can lead back to it.
    if (instance->Layer().Outline().UsesGlyph(own->GlyphIndex())) return false;
  }
  fElements->AddComponent()->Component().ConnectGlyph(aGlyph);
  Changed();
  return true;
}

// Draws an upright frame whose left edge stands at x = 256. With width 1000, height 1400 and
// thickness 100 the outer contour covers x 256 to 1256 and y 0 to 1400, the inner one x 356 to
// 1156 and y 100 to 1300. Thickness must stay below half of both sizes, or the inner rectangle
// collapses or turns over.
void TOutlineBase::AddMissingGlyphOutlines(int32_t TheWidth, int32_t TheHeight, int32_t Thickness) {
  Clear();
  const double w = TheWidth;
  const double h = TheHeight;
  const double t = Thickness;
  TContour& outer = fElements->AddPath(bcQuadraticTTF)->Contour();
  for (const TCoordinatePoint& p : {TCoordinatePoint{256, 0}, TCoordinatePoint{256, h},
                                    TCoordinatePoint{w + 256, h}, TCoordinatePoint{w + 256, 0}}) {
    outer.AddCopy(TTrueTypePoint(p, true));
  }
  // Runs counter-clockwise while the outer contour runs clockwise. Under the nonzero winding rule
  // the two cancel inside, which leaves the middle open.
  TContour& inner = fElements->AddPath(bcQuadraticTTF)->Contour();
  for (const TCoordinatePoint& p : {TCoordinatePoint{t + 256, t}, TCoordinatePoint{w + 256 - t, t},
                                    TCoordinatePoint{w + 256 - t, h - t}, TCoordinatePoint{t + 256, h - t}}) {
    inner.AddCopy(TTrueTypePoint(p, true));
  }
}

bool TOutlineBase::AddOnCurveExtremes(bool Local) {
  // The box is taken before any point is inserted, so the search compares with the outline as it
  // was. A local search is given an empty box instead.
  const TDoubleRect reference = Local ? TDoubleRect{} : BoundingBoxOn();
  const bool inserted = fElements->InsertOnCurveExtremePoints(true, nullptr, Local, true, reference);
  if (inserted) Changed();
  return inserted;
}

bool TOutlineBase::NeedsAddOnCurveExtremes(TCoordinateList& aOffCurveExtremePoints, bool aLocal) {
  // The same search as in AddOnCurveExtremes, but with the insert flag off and a list for the
  // extremes found; Changed is therefore not called.
  return fElements->InsertOnCurveExtremePoints(false, &aOffCurveExtremePoints, aLocal, true, BoundingBoxOn());
}

void TOutlineBase::ChangeThickness(int32_t SizeX, int32_t SizeY) {
  fElements->ChangeThickness(SizeX, SizeY);
  Changed();
}

// Goes through TransMatrix, so the glyph's anchors move together with the outline.
void TOutlineBase::MoveOutline(double aDiffX, double aDiffY) {
  TCM matrix = IdentityMatrix();
  MatrixTranslate(matrix, aDiffX, aDiffY);
  TransMatrix(matrix);
}

void TOutlineBase::TransMatrix(const TCM& aMatrix) {
  fElements->TransMatrix(aMatrix);
  if (const TGlyphContainer* glyph = GetGlyph()) {
    // Anchors belong to the font's feature set, not to the outline, so they need the same matrix
    // or they would stay behind. Only those of this glyph on this layer are passed on.
    glyph->FontContainer()->GetFeatureSet().Anchors().TransMatrix(glyph, BaseLayer(), aMatrix);
  }
  Changed();
}

void TOutlineBase::ScaleOutline(double aScale) {
  TCM matrix = IdentityMatrix();
  MatrixScaleUniform(matrix, aScale);
  // Scales the elements without the call for the anchors that TransMatrix makes; a caller that
  // needs the anchors to follow must use TransMatrix.
  fElements->TransMatrixEx(matrix);
  Changed();
}

void TOutlineBase::DoTransformScale(double aScaleX, double aScaleY, const TCoordinatePoint& aPoint) {
  fElements->TransMatrix(ScaleMatrixOf(TScaleRecord{aScaleX, aScaleY, aPoint}));
  Changed();
}

void TOutlineBase::DoTransformScalePerContour(double aScaleX, double aScaleY, TCornerKind aCornerKind) {
  TCM matrix = IdentityMatrix();
  MatrixScale(matrix, aScaleX, aScaleY);
  fElements->TransMatrixSolo(matrix, aCornerKind);
  Changed();
}

bool TOutlineBase::RemoveDuplicateElements() {
  // One call deals with one kind: components are tried only when the contour step reports nothing
  // removed.
  if (RemoveDuplicateContours()) return true;
  return RemoveDuplicateComponents();
}

void TOutlineBase::RemoveHintingData() {
  fInstructionStream.Clear();
  Changed();
}

void TOutlineBase::LoadHintingDataFromStream(TStream& StreamData) {
  ReadSizedStream(StreamData, fInstructionStream);
  Changed();
}

void TOutlineBase::SaveHintingDataToStream(TStream& StreamData) const {
  // Written with its size in front, the form that LoadHintingDataFromStream reads back.
  WriteSizedStream(StreamData, const_cast<TMemoryStream&>(fInstructionStream));
}

int64_t TOutlineBase::HintingDataCopyFrom(TStream& Source, int64_t Count) {
  if (Count <= 0) return 0;
  // Appends to the instructions already held, so they can be gathered from several pieces. Changed
  // is not called here, unlike in LoadHintingDataFromStream.
  fInstructionStream.Seek(0, soEnd);
  return fInstructionStream.CopyFrom(Source, Count);
}

bool TOutlineBase::ForceSupportedComponents() {
  // Instructions refer to the outline they were written for, so they are dropped as soon as a
  // component had to be altered. RemoveHintingData also reports the change.
  if (!fElements->ForceSupportedComponents()) return false;
  RemoveHintingData();
  return true;
}

bool TOutlineBase::CheckContourDirection(TElementSelection& aContoursWrongDirection,
                                         TElementSelection& aContoursOverlapping) {
  // The check needs rounded coordinates, so it works on a copy and the outline keeps its exact
  // ones. The copy gets no change handler, so preparing it does not mark the boxes outdated.
  TOutlineElements copy(this);
  copy.Assign(*fElements);
  copy.RoundCoordinatesEx(3);
  return copy.CheckContourDirection(aContoursWrongDirection, aContoursOverlapping);
}

// ---- decomposition

void TOutlineBase::ChargePoints(int64_t aPoints, TWorkStep aStep) {
  // A point made and later freed (read from repeated glyf flags, then
  // freed) costs about half what a model object does (bench/README.md).
  constexpr int64_t kPointsPerObject = 2;
  // Rounds up, so that even a single point is charged: 5 points cost (5 + 1) / 2 = 3 objects, 1
  // point costs 1 and none cost 0.
  TWorkMeter::Charge(wkObject, (aPoints + kPointsPerObject - 1) / kPointsPerObject, aStep);
}

void TOutlineBase::ConvertToSimple(TOutlineContours& aOutlineContours) {
  ConvertToSimple(aOutlineContours, IdentityMatrix(), false);
}

void TOutlineBase::ConvertToSimple(TOutlineContours& aOutlineContours, const TCM& aMatrix, bool aOppositeDirection) {
  const TComponentWalk walk(cwDecompose, WalkKey(), this);
  // An outline met again below itself adds no contours, which ends a cycle.
  if (!walk.Entered()) return;
  auto working = std::make_unique<TOutlineElements>(this);
  // Decomposes into a working list, so the reversal and the matrix below never touch this
  // outline's own contours.
  fElements->Decompose(*working);
  // Each level copies what the levels below made: a glyph placed along
  // many paths is copied once per path, and each copy is charged.
  TWorkMeter::Charge(wkObject, working->OutlineContours().Count(), TWorkStep::DecomposedComponents);
  // And every point they copy: a component of 65,535 points placed ten
  // times copies 655,350.
  int64_t points = 0;
  for (const TContour* contour : working->OutlineContours()) points += contour->Count();
  ChargePoints(points, TWorkStep::DecomposedPoints);
  if (aOppositeDirection) working->ChangeContourDirections();
  for (const TContour* contour : working->OutlineContours()) {
    // Appends to what aOutlineContours already holds; the caller's earlier contours stay.
    aOutlineContours.AddDuplicateFrom(*contour)->TransMatrixComplete(aMatrix);
  }
  TGarbageCollector::Collect(std::move(working));
}

void TOutlineBase::VisitSimpleContours(const std::vector<const TCM*>& aOuterMatrices, bool aReversed,
                                       const TSimpleContourVisit& aVisit) {
  // Walks the same tree as ConvertToSimple but copies no contours: the visitor gets each stored
  // contour as it is, with the matrices and the direction it still has to apply.
  const TComponentWalk walk(cwDecompose, WalkKey(), this);
  if (!walk.Entered()) return;
  for (int32_t i = 0; i < fElements->Count(); ++i) {
    const TOutlineElement* element = fElements->Element(i);
    if (const TOutlinePath* path = element->AsPath()) {
      aVisit(path->Contour(), aOuterMatrices, aReversed);
      continue;
    }
    const TOutlineComponent* component = element->AsComponent();
    if (component == nullptr) continue;
    const TCompositeMember& member = component->Component();
    if (member.GetGlyph() == nullptr) continue;
    // The list holds pointers to this local and to those of the levels above. They are valid only
    // during the visit, so a visitor must copy a matrix it wants to keep.
    const TCM matrix = member.Matrix();
    std::vector<const TCM*> matrices;
    matrices.reserve(aOuterMatrices.size() + 1);
    // The innermost matrix comes first, the order in which they apply to a point. If A places B
    // with M1 and B places C with M2, the contours of C are visited with M2, M1.
    matrices.push_back(&matrix);
    matrices.insert(matrices.end(), aOuterMatrices.begin(), aOuterMatrices.end());
    // Must stay alive during the recursive call, which works on the outline reached through it.
    const std::unique_ptr<TLayerInstance> instance = member.GetGlyph()->Layers().InstanceNeededEx(component->BaseLayer());
    // Two reversals cancel: a reversed component inside a reversed one arrives with false, a
    // single reversal with true.
    instance->Layer().Outline().VisitSimpleContours(matrices, aReversed != member.OppositeDirection, aVisit);
  }
}

void TOutlineBase::ConvertToSimple(TOutlineElements& aElements, const TElementSelection& aSelectionIn,
                                   TElementSelection& aSelectionOut) {
  aSelectionOut.Clear();
  // The selection is tested by ElementIndex, so the stored indexes must match the positions before
  // the loop begins.
  fElements->ForceValidIndexes();
  for (const TOutlineElement* element : Elements()) {
    if (!aSelectionIn.SelectionExists(element->ElementIndex())) {
      aElements.AddElement(*element);
      continue;
    }
    // One element may decompose into several or none, so the new ones are found by the growth of
    // the list: if it held 3 elements and now holds 5, indexes 3 and 4 are selected.
    const int32_t first = aElements.Count();
    element->CopyDecomposed(aElements);
    for (int32_t i = first; i < aElements.Count(); ++i) aSelectionOut.AddSelection(i);
  }
}

void TOutlineBase::Decompose(const TElementSelection& aSelectionIn, TElementSelection& aSelectionOut) {
  // An empty selection changes nothing: the instructions stay, and aSelectionOut is not even
  // cleared.
  if (aSelectionIn.Empty()) return;
  auto working = std::make_unique<TOutlineElements>(this);
  ConvertToSimple(*working, aSelectionIn, aSelectionOut);
  // Comes after the working list is complete, because that list is made from the elements dropped
  // here. Clear also removes the instructions, which were written for the old structure.
  Clear();
  fElements->Assign(*working);
  TGarbageCollector::Collect(std::move(working));
}

void TOutlineBase::Decompose() {
  TOutlineContours contours;
  // Collects all contours before Clear drops the elements they come from; as in the selective
  // form, the instructions go too.
  ConvertToSimple(contours);
  Clear();
  fElements->AddContours(contours);
  Changed();
}

void TOutlineBase::DecomposeHybrids() {
  // A TrueType glyph record holds either contours or components, so a mix has to become contours
  // only. Pure composites keep their components.
  if (GlyphType() == gtHybrid) Decompose();
}

void TOutlineBase::DecomposeComponentsMarkedForDeletion() {
  TElementSelection selection;
  for (int32_t i = 0; i < fElements->Count(); ++i) {
    const TOutlineComponent* component = fElements->Element(i)->AsComponent();
    const TGlyphContainer* glyph = component != nullptr ? component->Component().GetGlyph() : nullptr;
    // Collects positions in the list, which agree with the ElementIndex tested later because
    // ConvertToSimple renews the indexes first. If no component is marked, the selection stays
    // empty and Decompose returns at once.
    if (glyph != nullptr && glyph->States().Contains(gsDeletePending)) selection.AddSelection(i);
  }
  TElementSelection produced;
  Decompose(selection, produced);
}

// The layer of this outline is used on all levels below, even where a component falls back to its
// main outline.
bool TOutlineBase::ComponentsFormCycle() const { return ComponentCycleBelow(BaseLayer()); }

bool TOutlineBase::ComponentCycleBelow(const TBaseLayer* aLayer) const {
  const TComponentWalk walk(cwCycle, WalkKey(), this);
  if (walk.Answered()) return walk.Answer() != 0;
  // A glyph the walk is inside of closes a cycle; one past the walk's
  // limits is not followed either, and so is not flattened.
  if (!walk.Entered()) return true;
  for (const TCompositeMember* member : fElements->OutlineComponents()) {
    TGlyphContainer* glyph = member->GetGlyph();
    if (glyph == nullptr) continue;
    const TOutlineBase* outline = ComponentOutline(*glyph, aLayer);
    if (outline != nullptr && outline->ComponentCycleBelow(aLayer)) return walk.Keep(1) != 0;
  }
  return walk.Keep(0) != 0;
}

// With depth 1 the components already place plain glyphs, so only deeper nesting is rebuilt. The
// instructions are kept.
void TOutlineBase::FlattenComponents() {
  // Flattening follows the components down to plain glyphs: a cycle would
  // never end.
  if (NumberOfComponentDepth() < 2 || ComponentsFormCycle()) return;
  // Built beside the current list, so a walk that cannot be entered leaves the outline as it was.
  std::unique_ptr<TOutlineElements> flattened = NewElementList();
  {
    // The block ends this walk before the lists are exchanged and Changed runs, so a handler that
    // asks questions of its own does not find the walk still open.
    const TComponentWalk walk(cwFlatten, WalkKey(), this);
    if (!walk.Entered()) return;
    fElements->AddFlattened(*flattened, IdentityMatrix());
  }
  std::unique_ptr<TOutlineElements> old = std::exchange(fElements, std::move(flattened));
  // The old list lives until the end of the method; without its handler, its destruction cannot
  // report changes for elements no longer in use.
  old->SetOnChange(nullptr);
  Changed();
}

// ---- stored forms

void TOutlineBase::PreciseSaveToStreamEx(TStream& aStream) const {
  // Elements first, then the instructions with their size: PreciseLoadFromStreamEx reads this
  // order for versions above 8.
  fElements->SaveToStreamEx(aStream);
  SaveHintingDataToStream(aStream);
}

void TOutlineBase::PreciseSaveEmptyToStreamEx(TStream& aStream) {
  // Eight zero bytes in all, exactly what PreciseSkipEmptyInStreamEx looks for.
  WriteInt32(aStream, 0);
  WriteUInt32BE(aStream, 0);
}

bool TOutlineBase::PreciseSkipEmptyInStreamEx(TStream& aStream) {
  const int64_t start = aStream.Position();
  // The size test comes first, so a stream with fewer than 8 bytes left is not read. On a match
  // the stream stays behind the 8 bytes; otherwise the reads have moved it and the position is
  // restored.
  if (aStream.Size() - start >= 8 && ReadInt32(aStream) == 0 && ReadUInt32BE(aStream) == 0) return true;
  aStream.SetPosition(start);
  return false;
}

void TOutlineBase::PreciseLoadFromStreamEx(TStream& aStream, int32_t aVersion) {
  Clear();
  if (aVersion > 8) {
    fElements->LoadFromStreamEx(aStream);
    ReadSizedStream(aStream, fInstructionStream);
    return;
  }
  // Versions up to 8 begin with a kind byte: 1 for contours, 2 for components. Any other value
  // leaves the outline empty.
  const uint8_t kind = ReadUInt8(aStream);
  if (kind == 1) {
    LoadOldSimple(aStream, aVersion);
  } else if (kind == 2) {
    LoadOldComposite(aStream);
  }
}

void TOutlineBase::LoadOldSimple(TStream& aStream, int32_t aVersion) {
  // Versions up to 6 store one box and a 16-bit instruction length. The later ones handled below
  // store all four boxes, the overlap state and the outdated flag ahead of the contours, and the
  // instructions as a sized stream.
  if (aVersion <= 6) {
    const int16_t count = ReadInt16BE(aStream);
    if (count <= 0) RaiseFontExceptionFmt("Simple Glyph with %d number of contours", {count});
    fBoundingBoxPoint = ReadBox(aStream);
    CheckStoredCount(aStream, count, kMinStoredContourBytes, "contours");
    for (int16_t i = 0; i < count; ++i) fElements->AddPath(bcQuadraticTTF)->Contour().LoadFromStream(aStream);
    const uint16_t length = ReadUInt16BE(aStream);
    if (length > 0) fInstructionStream.CopyFrom(aStream, length);
    return;
  }
  fBoundingBoxPoint = ReadBox(aStream);
  fBoundingBoxInk = ReadBox(aStream);
  fBoundingBoxOn = ReadBox(aStream);
  fBoundingBoxRevSlanted = ReadBox(aStream);
  fHasOverlap2 = static_cast<THasOverlap>(ReadUInt8(aStream));
  fBoundingBoxesOutdated = ReadBoolean(aStream);
  const int16_t count = ReadInt16BE(aStream);
  // This kind stands for an outline with contours, so 0 is refused along with negative counts.
  if (count <= 0) RaiseFontExceptionFmt("Simple Glyph with %d number of contours", {count});
  CheckStoredCount(aStream, count, kMinStoredContourBytes, "contours");
  for (int16_t i = 0; i < count; ++i) fElements->AddPath(bcQuadraticTTF)->Contour().LoadFromStream(aStream);
  fElements->DeleteInvalidElements();
  ReadSizedStream(aStream, fInstructionStream);
}

void TOutlineBase::LoadOldComposite(TStream& aStream) {
  const int16_t count = ReadInt16BE(aStream);
  // The contour count is -1 here, the usual mark of a composite in TrueType glyph data; any other
  // value means that the stream is not where it should be.
  if (count != -1) RaiseFontExceptionFmt("Composite Glyph with %d number of contours", {count});
  fBoundingBoxPoint = ReadBox(aStream);
  const uint16_t members = ReadUInt16BE(aStream);
  for (uint16_t i = 0; i < members; ++i) fElements->AddComponent()->Component().LoadFromStream(aStream);
  const uint16_t length = ReadUInt16BE(aStream);
  if (length > 0) fInstructionStream.CopyFrom(aStream, length);
  // Comes last, when all components have been read.
  InitCompositeConnections();
}

void TOutlineBase::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  Clear();
  // Unlike the precise form, the project form stores the kind in 16 bits and the counts in 32, and
  // an unknown kind likewise leaves the outline empty.
  const uint16_t kind = ReadUInt16BE(aStream);
  if (kind == 1) {
    fBoundingBoxPoint = ReadBox(aStream);
    const int32_t count = ReadInt32BE(aStream);
    if (count <= 0) RaiseFontExceptionFmt("Simple Glyph with %d number of contours", {count});
    // A contour takes at least 6 bytes in this form, so a count of 100 needs 600 bytes still in
    // the stream.
    CheckStoredCount(aStream, count, 6, "contours");
    for (int32_t i = 0; i < count; ++i) {
      fElements->AddPath(bcQuadraticTTF)->Contour().LoadFromProjectStream(aStream, static_cast<uint32_t>(aVersion));
    }
    ReadSizedStream(aStream, fInstructionStream);
    // Versions above 3 store one more byte after the instructions. Its value is not used, but it
    // must be read so that the stream stands at the next item.
    if (aVersion > 3) ReadUInt8(aStream);
  } else if (kind == 2) {
    fBoundingBoxPoint = ReadBox(aStream);
    const int32_t count = ReadInt32BE(aStream);
    // Each component takes at least 62 bytes. A count of 0 or less passes and the loop then adds
    // nothing.
    CheckStoredCount(aStream, count, 62, "components");
    for (int32_t i = 0; i < count; ++i) fElements->AddComponent()->Component().LoadFromStream(aStream);
    ReadSizedStream(aStream, fInstructionStream);
  }
}

void TOutlineBase::SaveToUniversalStream(TStream& aStream) const {
  fElements->SaveToStreamUniversal(aStream);
  SaveHintingDataToStream(aStream);
}

void TOutlineBase::LoadFromUniversalStream(TStream& aStream, double aScale) {
  Clear();
  fElements->LoadFromStreamUniversal(aStream);
  // Factors within 0.0001 of 1 are taken as 1: 1.00005 leaves the coordinates exactly as stored,
  // while 0.5 scales them. The instructions read afterwards are kept as stored in either case.
  if (std::fabs(aScale - 1) > 1e-4) ScaleOutline(aScale);
  ReadSizedStream(aStream, fInstructionStream);
}

}  // namespace quillane
