// TContourMSIManager: the boolean operations on contours.
//
// OverlapAdd unites, intersects or excludes a set of contours that may
// overlap each other and themselves: the contours are copied into working
// contours, split where they cross themselves and intersected pair by pair
// so that every crossing is a connected point of both; the closed regions
// between the crossings (elementary contours) are walked, each gets its
// winding sum from the input contours that hold it, and the operation keeps
// the regions it wants, merges neighbours across shared edges, orients and
// de-nests them. CutThroughContour(s) cut closed contours along a line.
//
// The results are appended to OutlineContours. The time limit counts from
// the manager's creation (and each working list's from its own); every
// error is the general Exception with a numbered message, and leaves
// OutlineContours as it was.
#pragma once

#include <cstdint>

#include "font/geometry/outline_contours.h"
#include "font/geometry/working_contour.h"

namespace quillane {

class TContourMSIManager {
 public:
  // aTimeout in milliseconds; 0 and anything from 5000 up give 5000.
  TContourMSIManager(TBezierCurve aBezierCurve, uint64_t aTimeout);
  TContourMSIManager(const TContourMSIManager&) = delete;
  TContourMSIManager& operator=(const TContourMSIManager&) = delete;

  // Appends the result of the operation on aSource's contours to
  // OutlineContours; false (nothing appended) when aSource is empty or a
  // pair of contours would need too many points. aSource loses its
  // redundant points.
  bool OverlapAdd(TOutlineContours& aSource, TMSIOperation aOperation);
  // Cuts the closed contour(s) along aCutLine and appends the pieces
  // (every contour unchanged when the line misses it). CutThroughContour is
  // false only for a contour of at most one point; CutThroughContours is
  // false when the line crosses nothing. Raises E8138 when contours the line
  // crosses overlap each other.
  bool CutThroughContour(TContour& aSource, const TLineDouble& aCutLine);
  bool CutThroughContours(TOutlineContours& aSource, const TLineDouble& aCutLine);

  // Raises E8140 once the time limit has passed since the manager's
  // creation.
  void CheckTimeout() const;
  uint64_t Timeout() const { return fTimeout; }

  // The elementary contours of aInitial's connected contours into aResult;
  // contours that cross nothing pass through as copies.
  void BuildElementaryContours(const TContourMSIList& aInitial, TContourMSIList& aResult);
  // Traces one closed region from point k of Cur, switching to Other at
  // their crossings; a region found goes to aPending (true). New is
  // discarded on every false exit.
  bool WalkElementaryContour(TContourMSI* Cur, TContourMSI* Other, std::unique_ptr<TContourMSI> New, int32_t k,
                             TContourMSIList& aPending);

  TOutlineContours OutlineContours;

 private:
  // Drops the result contours of fewer than 3 points after removing
  // redundant points.
  void TidyOutlineContours();

  uint64_t fTimeout = 5000;
  uint32_t fStopwatch = 0;
  TBezierCurve fBezierCurve = bcQuadraticTTF;
};

}  // namespace quillane
