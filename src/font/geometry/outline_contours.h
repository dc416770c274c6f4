// TOutlineContours: the contours of one glyph outline held together, with the
// questions that concern them as a set (boxes, clean-up).
//
// The set owns its contours while OwnsObjects is set (the default): a contour
// removed from it (deleting, clearing, destruction) is freed at that moment;
// extracting frees nothing.
//
// This is the part of the set the bitmap tracer needs; the remaining
// operations (compatibility of masters, curve-kind conversion, SVG path and
// order, the other boxes, distances between contours) join it later.
#pragma once

#include <cstdint>

#include "font/geometry/contour.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"

namespace quillane {

class TOutlineContours : public TValueList<TContour*> {
 public:
  TOutlineContours() = default;
  // A set of references cannot be copied: a copy would make two owners.
  TOutlineContours(const TOutlineContours&) = delete;
  TOutlineContours& operator=(const TOutlineContours&) = delete;
  ~TOutlineContours() override;

  bool OwnsObjects() const { return fOwnsObjects; }
  void SetOwnsObjects(bool aValue) { fOwnsObjects = aValue; }

  // Appends a new contour of aBezierCurve's kind and returns it (owned by the
  // set like every other contour).
  TContour* AddNew(TBezierCurve aBezierCurve);
  // Appends a copy of aSource (a new contour, then Assign).
  TContour* AddDuplicateFrom(const TContour& aSource);
  // Appends a copy of each contour of aOutlineContours. Adding a set to
  // itself copies each contour once.
  void AddContours(const TOutlineContours& aOutlineContours);
  // Removes all contours, then copies those of Source; assigning a set to
  // itself changes nothing.
  void Assign(const TOutlineContours& Source);

  // The merged visual (ink) boxes of the contours with more than one point:
  // the first such contour's box, grown by the others; (0, 0, 0, 0) when no
  // contour takes part. A contour's visual box is that of its drawn outline,
  // curve extremes included.
  TDoubleRect CalculateContourVisualBoundings() const;

  // Removes the redundant points of every contour (on-curve points on a
  // straight run, stray control points) with these options
  // (TContour::RemoveRedundantPoints); true when any contour changed.
  bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                             double TheMaximumRedundantOnCurvePointDistance,
                             double TheMaximumRedundantOffCurvePointDistance);

 protected:
  // Frees a removed contour while the set owns its contours.
  void Notify(TContour* const& aItem, TCollectionNotification aAction) override;

 private:
  bool fOwnsObjects = true;
};

}  // namespace quillane
