// Two tools on whole contours:
//
// TPolyPolyGon flattens quadratic contours into polygons of integer points
// (one point array, a count per polygon) through a transformation the caller
// sets in its public fields, subdividing each curve until its pieces are
// about 1/k units long (k the subdivision factor). The contour distance uses
// it, and it computes the transformed bounding box of a contour.
//
// TContourProximity answers, for the contours of a set, whether another
// contour lies within a distance as that distance measures it.
//
// TOutlineOptimizer simplifies one contour, quadratic or cubic: nodes go to
// the curve extremes, the contour is cut into runs (TOutlineSegment) at the
// extremes and sharp joints, consecutive curve pieces of a run that one
// curve can replace within the tolerance are merged, control points almost
// on their chord are dropped, and the contour is rebuilt from the runs.
// Runs hold copies of the points; the contour is written once at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "font/geometry/contour.h"
#include "font/primitives/font_records.h"
#include "rtl/types.h"

namespace quillane {

class TOutlineContours;

// The vertices TContour::DistanceBetweenContours measures between: the
// outline flattened in font units (y flipped, subdivision factor 0.1) to
// whole numbers, in the order of the walk; false, with aVertices empty,
// unless it flattens into exactly one polygon.
bool FlattenContourForDistance(const TContour& aContour, std::vector<TPoint>& aVertices);

class TPolyPolyGon {
 public:
  // Empty, CalculateExactBounding false, MinScale 1; every transformation
  // field 0 (the caller sets them before adding outlines).
  TPolyPolyGon() = default;
  TPolyPolyGon(const TPolyPolyGon&) = delete;
  TPolyPolyGon& operator=(const TPolyPolyGon&) = delete;
  ~TPolyPolyGon() { Clear(); }

  // Counts to 0, arrays released, buffer size 0.
  void Clear();
  // Flattens one quadratic contour into a new polygon. Scale is the
  // subdivision factor k (raised to MinScale): a curve piece is halved while
  // k times its chord exceeds 1, unless it is already straight. A walk that
  // stores fewer than 2 points records no polygon and takes its points back.
  // Points are stored rounded to whole numbers (halves to even), held to the
  // 32-bit range.
  void AddOutlines(const TContour& TheContour, double Scale);
  // The box of the transformed, flattened contour with Left = MinX,
  // Top = -MaxY, Right = MaxX, Bottom = -MinY (which undoes the downward
  // destination y axis for Origin (0, 0) and Scale 1). Sets
  // CalculateExactBounding for good.
  TDoubleRect CalculateBoundingRect(const TContour& TheContour);
  // Appends a copy of the first stored point and counts it to the last
  // polygon (closing a single-polygon flattening); nothing when no point is
  // stored. The point array is trimmed to the stored points.
  void CloseOutline();

  int32_t NumberOfPolygons() const { return fNumberOfContours; }
  int32_t NumberOfPoints() const { return fNumberOfPoints; }
  // The allocated length of the point array; it grows by 5000 points.
  int32_t BufferSize() const { return FBufferSize; }
  // The points of all polygons one after another (BufferSize entries, the
  // first NumberOfPoints in use), and the point count of each polygon.
  const std::vector<TPoint>& PolysArray() const { return fPolysArray; }
  const std::vector<int32_t>& PolyCountsArray() const { return fPolyCountsArray; }

  // When set, coordinates enter the transformation unrounded; otherwise they
  // are rounded to whole numbers (halves to even) first.
  bool CalculateExactBounding = false;
  // The next bounds update starts the box afresh.
  bool StartCalculateBoundingRect = false;
  // Bounds of the transformed points (CalculateBoundingRect).
  double MinX = 0;
  double MinY = 0;
  double MaxX = 0;
  double MaxY = 0;
  // Lower limit of the subdivision factor.
  double MinScale = 1.0;

  // The transformation, applied in this order: the quarter turn
  // (x, y) := (scale10 y, scale01 x) when both factors are non-zero; the
  // axis scales; the offsets; then x := Origin.X + Scale x and
  // y := Origin.Y - Scale y (the destination y axis points down).
  TPoint Origin;
  double Scale = 0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  double xscale = 0;
  double yscale = 0;
  double scale01 = 0;
  double scale10 = 0;
  // Destination rectangle of the callers; the flattening does not use it.
  TRect DestRect;

 private:
  TCoordinatePoint MapToDestination(const TCoordinatePoint& aPoint) const;
  void StorePoint(const TCoordinatePoint& aPoint);
  void UpdateBounds(const TCoordinatePoint& aPoint);
  // The pen walk over the contour's points shared by the flattening and the
  // bounds: aStore receives every stored destination point, aCurve the three
  // destination points of a curve piece after its start was stored.
  template <class TStore, class TCurve>
  void Walk(const TContour& TheContour, TStore&& aStore, TCurve&& aCurve);
  void Subdivide(const TCoordinatePoint& t0, const TCoordinatePoint& t1, const TCoordinatePoint& t2,
                 const TCoordinatePoint& a, const TCoordinatePoint& b, double t, double dt, double k, int32_t aDepth);
  void SubdivideBounds(const TCoordinatePoint& t0, const TCoordinatePoint& t1, const TCoordinatePoint& t2,
                       const TCoordinatePoint& a, const TCoordinatePoint& b, double t, double dt);

  int32_t FBufferSize = 0;
  int32_t fNumberOfPoints = 0;
  int32_t fNumberOfContours = 0;
  int32_t fTmpNumberOfPoints = 0;
  TCoordinatePoint fPreviousPoint;  // the pen, in contour coordinates
  std::vector<TPoint> fPolysArray;
  std::vector<int32_t> fPolyCountsArray;
};

// One run of a contour between cut points; the last point of a run is the
// first of the next. The points are copies, never points of the contour, and
// are addressed cyclically within the run.
class TOutlineSegment {
 public:
  explicit TOutlineSegment(TBezierCurve aBezierCurve) : fBezierCurve(aBezierCurve) {}

  TBezierCurve BezierCurve() const { return fBezierCurve; }
  bool IsEmpty() const { return Points.empty(); }
  int32_t Count() const { return static_cast<int32_t>(Points.size()); }
  // Appends a copy (coordinate, on-curve flag and flags).
  void AddPoint(const TTrueTypePoint& aPoint) { Points.push_back(aPoint); }
  // Appends a copy of the run's own first point; nothing for an empty run.
  void AddFirst();
  // Appends copies of all of aSegment's points.
  void AddSegment(const TOutlineSegment& aSegment);
  // Replaces the points by copies of the other run's points.
  void Assign(const TOutlineSegment& aOutlineSegment);
  // Appends copies of all points but the last to aContour.
  void AddToContour(TContour& aContour) const;
  // Simplifies a run of 5 or more points: merges curve pieces that one curve
  // replaces within aTolerance (held to 0.25 .. 500), first backwards, then
  // forwards with half the tolerance, and (quadratic runs) drops controls
  // almost on their chord and nodes the controls beside them imply; the run
  // takes the result only when it has fewer points.
  void OptimizeSegment(double aTolerance);

  std::vector<TTrueTypePoint> Points;

 private:
  TTrueTypePoint& At(int32_t aIndex, int32_t aOffset);
  bool MergePass(double aTolerance);
  bool MergeQuadraticPass(double aTolerance);
  bool MergeCubicPass(double aTolerance);
  void Cleanup();

  TBezierCurve fBezierCurve = bcQuadraticTTF;
  // A merge is taken only from the direct fit of two pieces.
  bool fFast = true;
};

class TOutlineOptimizer {
 public:
  TOutlineOptimizer() = default;
  TOutlineOptimizer(const TOutlineOptimizer&) = delete;
  TOutlineOptimizer& operator=(const TOutlineOptimizer&) = delete;

  // Simplifies aContour with Tolerance: the quadratic pass for a quadratic
  // contour (its start point is kept), the cubic pass for a cubic one (the
  // rebuilt contour starts where its first run starts). Both end by deleting
  // the points left redundant within 0.25.
  void OptimizeOutline(TContour& aContour);

  // The runs of the last OptimizeOutline.
  std::vector<std::unique_ptr<TOutlineSegment>> Segments;
  // The allowed deviation in font units.
  double Tolerance = 0;
  // Put nodes at the extremes of a cubic contour before optimizing it.
  bool ForceOnCurveExtremePoints = false;

 private:
  void OptimizeQuadratic(TContour& aContour);
  void OptimizeCubic(TContour& aContour);
  void CutQuadratic(const TContour& aContour);
  void CutCubic(const TContour& aContour);
  void CloseCut(bool aClosed);
  // Optimizes every run and rebuilds aContour from them.
  void Rebuild(TContour& aContour);
  TOutlineSegment& NewRun(TBezierCurve aBezierCurve);
};

// The contours of a set as TContour::DistanceBetweenContours measures them,
// each flattened once, their vertices bucketed in a square grid: whether
// some other contour comes within a distance costs the vertices near the
// contour, not every vertex pair of the set, and stops at the first vertex
// close enough. A contour can be taken out (as it is deleted from the set);
// indices stay those of the set when this was made.
class TContourProximity {
 public:
  TContourProximity(const TOutlineContours& aContours, double aDistance);

  // What comparing CalculateMinDistanceBetweenContours(aIndex) of the
  // contours still in with the distance gives: true when that minimum is
  // measured (not -1) and greater than the distance.
  bool FartherThanDistance(int32_t aIndex) const;
  void Remove(int32_t aIndex);

 private:
  struct TVertex {
    int32_t Contour;
    TPoint Point;
  };
  uint64_t CellKey(int64_t aColumn, int64_t aRow) const;
  bool AnyVertexWithinDistance(int32_t aIndex) const;

  double fDistance;
  // Vertices closer than fReach on either axis may lie within the distance.
  int64_t fReach = 1;
  int64_t fCellSize = 1;
  // When the distance reaches across any two 32-bit points: every measured
  // pair lies within it.
  bool fEverything = false;
  std::vector<std::vector<TPoint>> fVertices;
  // The contour flattens into one polygon with points and is still in.
  std::vector<char> fMeasured;
  std::vector<char> fPresent;
  int32_t fMeasuredPresent = 0;
  // The vertices of the measured contours sorted by cell, and each occupied
  // cell's range of them.
  std::vector<TVertex> fGrid;
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> fCells;
};

}  // namespace quillane
