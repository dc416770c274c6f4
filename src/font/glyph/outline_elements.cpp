/*
 * Implements the two kinds of outline element: a path works directly on the contour it owns, while
 * a component looks up the glyph it places and works on copies of its contours. Change notices go
 * up to the parent list and the base layer comes from it, so an element without a parent notifies
 * nobody and has no base layer. The hit tests of a component share one decomposed copy, built on
 * first need and kept until it is released. That copy is a snapshot, so a later change to the
 * member or the placed glyph shows only after it is built again. Flattening and decomposing write
 * into a destination list or set and leave the source as it is.
 */
#include "font/glyph/outline_elements.h"

#include <cmath>
#include <utility>

#include "font/container/glyph_container.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/component_walk.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_bounds.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/primitives/text_helpers.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

namespace {

// UFO files always carry "." as the decimal separator.
const TFormatSettings& UfoFormatSettings() {
  // Built on the first call and shared afterwards. The default-constructed settings are relied on
  // for the separator.
  static const TFormatSettings settings;
  return settings;
}

// The tolerance keeps rounding noise out of the exported file: a scale of 1.00000005 counts as 1
// and writes no attribute.
bool IsOne(double aValue) { return std::fabs(aValue - 1) <= 1e-7; }
bool IsZero(double aValue) { return std::fabs(aValue) <= 1e-7; }

}  // namespace

// ---- TOutlineElement

TOutlinePath* TOutlineElement::AsPath() { return ElementType() == etPath ? static_cast<TOutlinePath*>(this) : nullptr; }

// The type value alone justifies the cast, so a further class that returned etPath from
// ElementType would break it.
const TOutlinePath* TOutlineElement::AsPath() const {
  return ElementType() == etPath ? static_cast<const TOutlinePath*>(this) : nullptr;
}

TOutlineComponent* TOutlineElement::AsComponent() {
  return ElementType() == etComponent ? static_cast<TOutlineComponent*>(this) : nullptr;
}

const TOutlineComponent* TOutlineElement::AsComponent() const {
  return ElementType() == etComponent ? static_cast<const TOutlineComponent*>(this) : nullptr;
}

// Goes through the virtual TransMatrix, so moving a path notifies the list, while moving a
// component does not.
void TOutlineElement::MoveElement(double aX, double aY) {
  TCM matrix = IdentityMatrix();
  MatrixTranslate(matrix, aX, aY);
  TransMatrix(matrix);
}

void TOutlineElement::Changed() {
  if (fParent != nullptr) fParent->Changed();
}

TBaseLayer* TOutlineElement::BaseLayer() const { return fParent != nullptr ? fParent->BaseLayer() : nullptr; }

// ---- TOutlinePath

TOutlinePath::TOutlinePath(TOutlineElements* aParent, std::unique_ptr<TContour> aContour)
    : TOutlineElement(aParent), fContour(std::move(aContour)) {
  // Keeps fContour non-null from construction on; the other methods dereference it without a
  // check.
  if (fContour == nullptr) fContour = std::make_unique<TContour>(bcQuadraticTTF);
}

TOutlinePath::TOutlinePath(TOutlineElements* aParent, TBezierCurve aBezierCurve)
    : TOutlineElement(aParent), fContour(std::make_unique<TContour>(aBezierCurve)) {}

void TOutlinePath::LoadFromStream(TStream& aStream) {
  fContour->LoadFromProjectStream(aStream, 10);
  Changed();
}

void TOutlinePath::SaveToStream(TStream& aStream) const { fContour->SaveToProjectStream(aStream); }

void TOutlinePath::SaveToStreamUniversal(TStream& aStream) const {
  // The numeric value of the enum goes into the stream, so reordering TElementType would change
  // the written format.
  WriteUInt8(aStream, etPath);
  SaveToStream(aStream);
}

void TOutlinePath::ExportToUFO(TStringList& aOutput) const {
  aOutput.Add("    <contour>");
  const int32_t count = fContour->Count();
  for (int32_t i = 0; i < count; ++i) {
    const TTrueTypePoint& point = *(*fContour)[i];
    std::string suffix;
    // The type of an on-curve point names the segment that ends at it, which is why the point
    // before it decides. In a cubic contour of on, off, off, on, the last point becomes a curve;
    // off-curve points carry no type.
    if (point.OnCurve) {
      if (i == 0 && !fContour->Closed()) {
        suffix = " type=\"move\"";
      } else if (fContour->RealPoint(i - 1)->OnCurve) {
        suffix = " type=\"line\"";
      } else if (fContour->BezierCurve() == bcQuadraticTTF) {
        suffix = " type=\"qcurve\"";
      } else {
        suffix = " type=\"curve\"";
      }
    }
    const TPoint rounded = point.Coordinate.AsPoint();
    aOutput.Add(Format("      <point x=\"%d\" y=\"%d\"%s/>", {rounded.X, rounded.Y, suffix}, UfoFormatSettings()));
  }
  aOutput.Add("    </contour>");
}

void TOutlinePath::CopyDecomposed(TOutlineElements& aDest) const {
  TOutlinePath* path = aDest.AddPath(bcQuadraticTTF);
  path->Contour().Assign(*fContour);
}

void TOutlinePath::CopyDecomposed(TOutlineContours& aDest) const { aDest.AddDuplicateFrom(*fContour); }

// Ends the flattening recursion. When the call comes through components, aMatrix already combines
// their placements; it is applied to the copy, so this path's own contour does not move.
void TOutlinePath::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
  // A glyph placed along many paths is copied once per path: what is
  // written is charged, not what the file held.
  TWorkMeter::Charge(wkObject, fContour->Count(), TWorkStep::FlattenedContours);
  TOutlinePath* path = aDest.AddPath(bcQuadraticTTF);
  path->Contour().Assign(*fContour);
  path->Contour().TransMatrixComplete(aMatrix);
}

void TOutlinePath::TransMatrix(const TCM& aMatrix) {
  fContour->TransMatrixComplete(aMatrix);
  Changed();
}

bool TOutlinePath::IntersectsWithElement(TOutlineElement& aElement, TCoordinateList* aPoints) {
  // The other element is asked to test this contour, so its own type picks the method: a path
  // compares contours, a component searches its decomposed cache.
  return aElement.IntersectsWithContour(*fContour, aPoints);
}

bool TOutlinePath::CompatibleBasic(const TOutlineElement& aElement) const {
  const TOutlinePath* other = aElement.AsPath();
  // Equal point counts are enough; positions, on-curve flags and curve type are not compared.
  return other != nullptr && other->Contour().Count() == fContour->Count();
}

TDoubleRect TOutlinePath::VisualBoundingBox() const { return outline_bounds::ContourVisualBox(*fContour); }

void TOutlinePath::OptimizeContour(double aTolerance) {
  fContour->OptimizeContour(aTolerance, true);
  Changed();
}

void TOutlinePath::RoundCoordinates() {
  fContour->RoundCoordinates();
  Changed();
}

void TOutlinePath::RoundCoordinatesEx(int32_t aDecimals) { fContour->RoundCoordinatesEx(aDecimals); }

const TContour* TOutlinePath::PointInElement(const TCoordinatePoint& aPoint, double aMargin) {
  // The returned contour still belongs to this path and must not be kept beyond it.
  return fContour->PointInContour(aPoint, aMargin) ? fContour.get() : nullptr;
}

bool TOutlinePath::IntersectsWithContour(const TContour& aContour, TCoordinateList* aIntersectingPoints) {
  return fContour->OverlapsWithContourInternaly(aContour, true, aIntersectingPoints, nullptr);
}

bool TOutlinePath::OutOfBounds() const { return fContour->OutOfBounds(); }

// ---- TOutlineComponent

TOutlineComponent::TOutlineComponent(TOutlineElements* aParent) : TOutlineElement(aParent) {}

// Defined here because the header only forward-declares TOutlineElements, and destroying the
// unique_ptr needs the complete type.
TOutlineComponent::~TOutlineComponent() = default;

void TOutlineComponent::PrepareDecomposed() {
  // The temporary list gets the same owner as the list that holds this component. If the member
  // has no glyph, it stays empty but still becomes the cache.
  auto decomposed = std::make_unique<TOutlineElements>(Parent() != nullptr ? Parent()->Parent() : nullptr);
  if (TGlyphContainer* glyph = fCompositeMember.GetGlyph()) {
    // Held in a local until Decompose has finished, because the layer is reached through it.
    const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
    instance->Layer().Outline().Elements().Decompose(*decomposed);
  }
  // The matrix is applied to the copies, after decomposing, so the placed glyph itself is not
  // changed.
  decomposed->TransMatrix(fCompositeMember.Matrix());
  // Stored last, so an exception in an earlier step leaves the previous cache in place.
  fDecomposed = std::move(decomposed);
}

void TOutlineComponent::ReleaseDecomposed() {
  // The move leaves fDecomposed null, so a second release does nothing and the next hit test
  // builds a new cache.
  if (fDecomposed != nullptr) TGarbageCollector::Collect(std::move(fDecomposed));
}

TOutlineElements& TOutlineComponent::PreparedCache() {
  // A cache built here outlives the call; it stays until ReleaseDecomposed or another
  // PrepareDecomposed.
  if (fDecomposed == nullptr) PrepareDecomposed();
  return *fDecomposed;
}

void TOutlineComponent::LoadFromStream(TStream& aStream) {
  fCompositeMember.LoadFromStreamEx(aStream);
  TFontContainer* font = Parent() != nullptr ? Parent()->GetFontContainer() : nullptr;
  const int32_t index = fCompositeMember.GlyphIndexOrg;
  // SetGlyph is called in every case, so a binding from before the load does not survive. Without
  // a parent list there is no font to search, and the member ends up unbound just as for a bad
  // index.
  fCompositeMember.SetGlyph(font != nullptr && font->ValidGlyphId(index) ? font->Glyph(index) : nullptr);
}

void TOutlineComponent::SaveToStream(TStream& aStream) const { fCompositeMember.SaveToStreamEx(aStream); }

void TOutlineComponent::SaveToStreamUniversal(TStream& aStream) const {
  WriteUInt8(aStream, etComponent);
  fCompositeMember.SaveToStreamUniversal(aStream);
}

void TOutlineComponent::ExportToUFO(TStringList& aOutput) const {
  const TCompositeMember& m = fCompositeMember;
  const TFormatSettings& settings = UfoFormatSettings();
  // Collects only the attributes that differ from the defaults: scales of 1, 0, 0, 1 with an
  // offset of (120, 0) leave just an xOffset of 120. Each step formats the text so far together
  // with the new attribute.
  std::string attributes;
  if (!IsOne(m.xScale)) attributes = Format("%s xScale=\"%g\"", {attributes, m.xScale}, settings);
  // scale01 belongs to xyScale and scale10 to yxScale; exchanging them would shear the component
  // along the wrong axis.
  if (!IsZero(m.scale01)) attributes = Format("%s xyScale=\"%g\"", {attributes, m.scale01}, settings);
  if (!IsZero(m.scale10)) attributes = Format("%s yxScale=\"%g\"", {attributes, m.scale10}, settings);
  if (!IsOne(m.yScale)) attributes = Format("%s yScale=\"%g\"", {attributes, m.yScale}, settings);
  // Rounded before the comparison with 0, so an offset of 0.3 writes no attribute.
  const int32_t x = RoundToInt(m.offsetX);
  const int32_t y = RoundToInt(m.offsetY);
  if (x != 0) attributes = Format("%s xOffset=\"%d\"", {attributes, x}, settings);
  if (y != 0) attributes = Format("%s yOffset=\"%d\"", {attributes, y}, settings);
  const std::string name = m.GetGlyph() != nullptr ? m.GetGlyph()->Name() : std::string();
  // The name is escaped because it stands inside a quoted XML attribute; an unbound member gives
  // an empty base.
  aOutput.Add(Format("  <component base=\"%s\"%s/>", {EscapeXmlText(name), attributes}, settings));
}

void TOutlineComponent::CopyDecomposed(TOutlineElements& aDest) const {
  TOutlineContours contours;
  // Converted afresh from the member rather than taken from fDecomposed, so this works without
  // PrepareDecomposed and leaves the cache alone. The contours live in a local set, hence the
  // copies below.
  fCompositeMember.ConvertCompositeIndexToSimpleEx(contours, BaseLayer());
  for (const TContour* contour : contours) {
    TOutlinePath* path = aDest.AddPath(bcQuadraticTTF);
    path->Contour().Assign(*contour);
  }
}

void TOutlineComponent::CopyDecomposed(TOutlineContours& aDest) const {
  fCompositeMember.ConvertCompositeIndexToSimpleEx(aDest, BaseLayer());
}

// Replaces nested components by components placed directly in aDest. A glyph without composites is
// kept as a reference with the combined matrix; one with composites passes the call on to its own
// elements.
void TOutlineComponent::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
  // Charged before the glyph is looked up, so an unbound member costs a step too, although it adds
  // nothing.
  TWorkMeter::Charge(wkObject, 1, TWorkStep::FlattenedComponents);
  // The outer placement is the first argument and the member's own the second. The order matters:
  // a shift of 100 inside a scale of 2 ends up as 200, while a scale of 2 inside a shift of 100
  // leaves it at 100.
  const TCM combined = MatrixMultiply(aMatrix, fCompositeMember.Matrix());
  TGlyphContainer* glyph = fCompositeMember.GetGlyph();
  if (glyph == nullptr) return;
  const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
  TOutlineBase& outline = instance->Layer().Outline();
  if (outline.HasComposites()) {
    // A glyph the walk will not follow (past its limits) stays a component.
    const TComponentWalk walk(cwFlatten, glyph, &outline);
    // The walk object stays in scope during the nested call, so the components further down are
    // visited while this glyph is still entered.
    if (walk.Entered()) {
      outline.Elements().AddFlattened(aDest, combined);
      return;
    }
  }
  // Reached for a glyph without composites and for one the walk refused. The combined matrix is
  // set as a whole, because the new component no longer has the outer ones around it.
  TOutlineComponent* component = aDest.AddComponent();
  component->Component().SetMatrix(combined);
  component->Component().ConnectGlyph(glyph);
}

void TOutlineComponent::ChangeContourDirection() {
  // Only the flag flips; the contours of the placed glyph stay as they are, and a second call
  // restores the state.
  fCompositeMember.OppositeDirection = !fCompositeMember.OppositeDirection;
  Changed();
}

bool TOutlineComponent::ElementInContour(const TContour& aContour) {
  return PreparedCache().ElementsInContour(aContour, nullptr, true);
}

const TContour* TOutlineComponent::PointInElement(const TCoordinatePoint& aPoint, double aMargin) {
  TOutlineElements& cache = PreparedCache();
  TElementSelection selection;
  // Components are searched as well as paths, so null can mean either no hit or a first hit that
  // is not a path.
  if (!cache.ElementsAtPos(aPoint, aMargin, selection, {etPath, etComponent})) return nullptr;
  const TOutlinePath* path = cache.Element(selection[0])->AsPath();
  // The contour belongs to the decomposed cache, so the pointer is valid only until the cache is
  // released or rebuilt.
  return path != nullptr ? &path->Contour() : nullptr;
}

bool TOutlineComponent::IntersectsWithContour(const TContour& aContour, TCoordinateList* aIntersectingPoints) {
  return PreparedCache().IntersectsWithContour(aContour, aIntersectingPoints);
}

bool TOutlineComponent::IntersectsWithElement(TOutlineElement& aElement, TCoordinateList* aPoints) {
  return PreparedCache().IntersectsWithElement(aElement, aPoints);
}

bool TOutlineComponent::CompatibleBasic(const TOutlineElement& aElement) const {
  const TOutlineComponent* other = aElement.AsComponent();
  // Compares the placed glyph and not the matrix, so the same glyph at another position or scale
  // is compatible. Two unbound components also match, both having a null glyph.
  return other != nullptr && other->Component().GetGlyph() == fCompositeMember.GetGlyph();
}

bool TOutlineComponent::IsEmpty() const {
  const TGlyphContainer* glyph = fCompositeMember.GetGlyph();
  // Looks at the main outline, not at the base layer the other methods use. An unbound member is
  // not empty by this test; IsInvalid reports that case.
  const TOutlineBase* outline = glyph != nullptr ? glyph->MainOutline() : nullptr;
  return outline != nullptr && outline->GlyphType() == gtEmpty;
}

TDoubleRect TOutlineComponent::VisualBoundingBox() const {
  TOutlineContours contours;
  fCompositeMember.ConvertCompositeIndexToSimpleEx(contours, BaseLayer());
  // Placed contours of a single point do not count, so they cannot stretch the box. The cache is
  // neither read nor built.
  return outline_bounds::ContourSetVisualBox(contours);
}

bool TOutlineComponent::IsEqual(const TOutlineElement& aElement) const {
  const TOutlineComponent* other = aElement.AsComponent();
  return other != nullptr && fCompositeMember.Equals(other->Component());
}

}  // namespace quillane
