// The elements of a glyph outline: a path holds one contour, a component
// places another glyph of the same font (a TCompositeMember). The element
// list (element_list.h) owns them and works on them only through the
// virtual operations declared here.
//
// Change notices: the path operations that change its geometry tell the
// list (Changed), except RoundCoordinatesEx and ToggleOpenContour; component
// transforms notify nothing, the list operations that call them do. Toggling
// a component's direction notifies.
//
// A component looks at the glyph it places at the base layer of the outline
// that owns its list. Its decomposed cache (the placed glyph's contours,
// transformed by the member's matrix) exists only between PrepareDecomposed
// and ReleaseDecomposed; the hit tests that read it prepare and release it.
#pragma once

#include <cstdint>
#include <memory>

#include "font/geometry/contour.h"
#include "font/glyph/composite_member.h"
#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"
#include "rtl/enum_set.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseLayer;
class TOutlineContours;
class TOutlineElements;
class TPathSink;
class TOutlinePath;
class TOutlineComponent;

enum TElementType : uint8_t { etPath, etComponent };
using TElementTypes = TEnumSet<TElementType>;

enum TElementFlag : uint8_t { efSelected, efMarkedForDeletion };
using TElementFlags = TEnumSet<TElementFlag>;

class TOutlineElement : public TObjectEx {
  QUILLANE_CLASS(TOutlineElement, TObjectExClass)
 public:
  explicit TOutlineElement(TOutlineElements* aParent) : fParent(aParent) {}
  TOutlineElement(const TOutlineElement&) = delete;
  TOutlineElement& operator=(const TOutlineElement&) = delete;
  ~TOutlineElement() override = default;

  TOutlineElements* Parent() const { return fParent; }
  int32_t ElementIndex() const { return fElementIndex; }
  bool Selected() const { return Flags.Contains(efSelected); }
  TOutlinePath* AsPath();
  const TOutlinePath* AsPath() const;
  TOutlineComponent* AsComponent();
  const TOutlineComponent* AsComponent() const;
  void MarkSelected() { Flags.Include(efSelected); }
  void MarkForDeletion() { Flags.Include(efMarkedForDeletion); }
  void ClearFlags() { Flags.Clear(); }
  // TransMatrix with a translation by (aX, aY).
  void MoveElement(double aX, double aY);
  // Tells the owning list that this element changed.
  void Changed();

  // ---- the virtual operations, in slot order

  virtual TElementType ElementType() const = 0;
  virtual void PrepareDecomposed() {}
  virtual void ReleaseDecomposed() {}
  virtual void LoadFromStream(TStream& aStream) = 0;
  virtual void SaveToStream(TStream& aStream) const = 0;
  virtual void SaveToStreamUniversal(TStream& aStream) const = 0;
  // Appends the element's lines of a UFO glyph file (numbers always with
  // "." as the decimal separator).
  virtual void ExportToUFO(TStringList& aOutput) const = 0;
  virtual void CopyDecomposed(TOutlineElements& aDest) const = 0;
  virtual void CopyDecomposed(TOutlineContours& aDest) const = 0;
  virtual void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const = 0;
  virtual void TransMatrix(const TCM& aMatrix) = 0;
  virtual void TransMatrixEx(const TCM& aMatrix) = 0;
  virtual void SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) = 0;
  virtual void OptimizeContour(double aTolerance) = 0;
  virtual void ChangeContourDirection() = 0;
  virtual void RoundCoordinates() = 0;
  virtual void RoundCoordinatesEx(int32_t aDecimals) = 0;
  virtual void ToggleOpenContour() = 0;
  // Adds the element's contours to the two path sinks through aMatrix
  // (element_drawing.h).
  virtual void AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                         const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) = 0;
  virtual bool ElementInContour(const TContour& aContour) = 0;
  virtual const TContour* PointInElement(const TCoordinatePoint& aPoint, double aMargin) = 0;
  virtual bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aIntersectingPoints) = 0;
  virtual bool IntersectsWithElement(TOutlineElement& aElement, TCoordinateList* aPoints) = 0;
  virtual bool CompatibleBasic(const TOutlineElement& aElement) const = 0;
  virtual bool IsEmpty() const = 0;
  virtual bool IsInvalid() const = 0;
  virtual TDoubleRect VisualBoundingBox() const = 0;
  virtual bool IsEqual(const TOutlineElement& aElement) const = 0;
  virtual bool OutOfBounds() const = 0;

  TElementFlags Flags;

 protected:
  // The base layer of the outline that owns the list (nullptr without one).
  TBaseLayer* BaseLayer() const;

 private:
  friend class TOutlineElements;
  // Its decomposition walk asks components for their base layer.
  friend class TOutlineBase;

  TOutlineElements* fParent = nullptr;
  int32_t fElementIndex = 0;
  int32_t fRevertIndex = 0;
};

class TOutlinePath : public TOutlineElement {
  QUILLANE_CLASS(TOutlinePath, TObjectExClass)
 public:
  // Takes ownership of aContour (a new empty quadratic contour when it is
  // nullptr).
  TOutlinePath(TOutlineElements* aParent, std::unique_ptr<TContour> aContour);
  TOutlinePath(TOutlineElements* aParent, TBezierCurve aBezierCurve);

  TContour& Contour() { return *fContour; }
  const TContour& Contour() const { return *fContour; }

  TElementType ElementType() const override { return etPath; }
  // The project contour form, read with format version 10; notifies.
  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) const override;
  void SaveToStreamUniversal(TStream& aStream) const override;
  void ExportToUFO(TStringList& aOutput) const override;
  void CopyDecomposed(TOutlineElements& aDest) const override;
  void CopyDecomposed(TOutlineContours& aDest) const override;
  void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const override;
  void TransMatrix(const TCM& aMatrix) override;
  void TransMatrixEx(const TCM& aMatrix) override { TransMatrix(aMatrix); }
  void SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) override;
  void OptimizeContour(double aTolerance) override;
  void ChangeContourDirection() override;
  void RoundCoordinates() override;
  void RoundCoordinatesEx(int32_t aDecimals) override;
  void ToggleOpenContour() override { fContour->ToggleOpenContour(); }
  void AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen, const TOutlineDrawOptions& aOutlineDrawOptions,
                 const TCM& aMatrix) override;
  bool ElementInContour(const TContour& aContour) override;
  const TContour* PointInElement(const TCoordinatePoint& aPoint, double aMargin) override;
  bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aIntersectingPoints) override;
  bool IntersectsWithElement(TOutlineElement& aElement, TCoordinateList* aPoints) override;
  bool CompatibleBasic(const TOutlineElement& aElement) const override;
  bool IsEmpty() const override { return fContour->Count() == 0; }
  bool IsInvalid() const override { return fContour->Count() == 0; }
  TDoubleRect VisualBoundingBox() const override;
  bool IsEqual(const TOutlineElement& aElement) const override;
  bool OutOfBounds() const override;

 private:
  std::unique_ptr<TContour> fContour;
};

class TOutlineComponent : public TOutlineElement {
  QUILLANE_CLASS(TOutlineComponent, TObjectExClass)
 public:
  explicit TOutlineComponent(TOutlineElements* aParent);
  ~TOutlineComponent() override;

  TCompositeMember& Component() { return fCompositeMember; }
  const TCompositeMember& Component() const { return fCompositeMember; }
  // The decomposed cache, nullptr outside PrepareDecomposed ..
  // ReleaseDecomposed.
  TOutlineElements* Decomposed() const { return fDecomposed.get(); }

  TElementType ElementType() const override { return etComponent; }
  // Builds the cache (a cache already present is replaced).
  void PrepareDecomposed() override;
  // Hands the cache to the deferred-free collector.
  void ReleaseDecomposed() override;
  // Reads the member, then binds it to the font's glyph at GlyphIndexOrg.
  // An index that names no glyph of the font leaves the member unbound
  // (invalid), so that the list can drop it.
  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) const override;
  void SaveToStreamUniversal(TStream& aStream) const override;
  void ExportToUFO(TStringList& aOutput) const override;
  void CopyDecomposed(TOutlineElements& aDest) const override;
  void CopyDecomposed(TOutlineContours& aDest) const override;
  void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const override;
  void TransMatrix(const TCM& aMatrix) override { fCompositeMember.TransMatrix(aMatrix); }
  void TransMatrixEx(const TCM& aMatrix) override { fCompositeMember.TransMatrixEx(aMatrix); }
  void SetBezierCurve(TBezierCurve, double) override {}
  void OptimizeContour(double) override {}
  // Toggles OppositeDirection; notifies.
  void ChangeContourDirection() override;
  void RoundCoordinates() override { fCompositeMember.RoundOffset(); }
  void RoundCoordinatesEx(int32_t aDecimals) override { fCompositeMember.RoundOffsetEx(aDecimals); }
  void ToggleOpenContour() override {}
  // Draws a decomposed, transformed copy of the glyph; the glyph itself is
  // not touched.
  void AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen, const TOutlineDrawOptions& aOutlineDrawOptions,
                 const TCM& aMatrix) override;
  bool ElementInContour(const TContour& aContour) override;
  const TContour* PointInElement(const TCoordinatePoint& aPoint, double aMargin) override;
  bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aIntersectingPoints) override;
  bool IntersectsWithElement(TOutlineElement& aElement, TCoordinateList* aPoints) override;
  bool CompatibleBasic(const TOutlineElement& aElement) const override;
  // The placed glyph has a main outline of type gtEmpty.
  bool IsEmpty() const override;
  // The member places no glyph.
  bool IsInvalid() const override { return fCompositeMember.GetGlyph() == nullptr; }
  TDoubleRect VisualBoundingBox() const override;
  bool IsEqual(const TOutlineElement& aElement) const override;
  bool OutOfBounds() const override { return fCompositeMember.OutOfBounds(); }

 private:
  // The decomposed cache, or nothing when it was not prepared.
  TOutlineElements& PreparedCache();

  TCompositeMember fCompositeMember;
  std::unique_ptr<TOutlineElements> fDecomposed;
};

}  // namespace quillane
