// Working contours: the copies of contours that the boolean operations and
// the direction getters of TContour work on.
//
// A working point (TTrueTypePointMSI) can sit in several working contours at
// once: points are shared by reference and counted, and a point lives as
// long as a working contour holds it. Each point carries its connections to
// the coinciding points of other contours. Working contours are in turn
// counted by the working lists (TContourMSIList) that hold them and freed
// when the last list lets them go; a contour or point that never joins a
// list (contour) is freed by whoever created it.
//
// A working copy of a quadratic contour holds its implied on-curve points as
// real points flagged ttpfVirtual, so no two controls follow each other;
// writing it back (AssignTo) leaves those points out again.
//
// Nothing here is shared between threads: one thread builds, uses and frees
// its working lists, under the time limit of each list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/contour_segments.h"
#include "font/geometry/contour_types.h"
#include "font/primitives/coordinate_list.h"
#include "font/glyph/point_object_list.h"
#include "font/primitives/font_records.h"

namespace quillane {

class TContourMSI;
class TContourMSIList;
class TContourMSIManager;
class TTrueTypePointMSI;
class TOutlineContours;

// Where a point lies against a working contour (unrelated to the contour
// model's TPointLocation, which is about horizontal lines).
enum TPointLocationMSI : uint8_t { plInside, plOutside, plOnContour };

// How a working contour lies against another: osInside means this one lies
// inside the other, osOutside that the other lies inside this one.
enum TOverlapStatus : uint8_t { osNotOverlapping, osOverlapping, osEqual, osInside, osOutside };

// One segment of a working contour, as TContourMSI::GetSegment reads it.
struct TContourMSISegment : TSegmentGeometry {
  TContourMSI* Source = nullptr;  // not owned
  // Which end is an implied midpoint of two controls (no point object).
  TVirtualPoints VirtualPoints;
  int32_t FirstIndex = 0;
  int32_t LastIndex = 0;
  // The point objects at the ends; nil at an implied end (and PointMSILast
  // for point and undefined segments).
  TTrueTypePointMSI* PointMSIFirst = nullptr;
  TTrueTypePointMSI* PointMSILast = nullptr;

  // Within 1e-7 of Point1, of LastPoint.
  bool PointIsFirst(const TCoordinatePoint& aPoint) const;
  bool PointIsLast(const TCoordinatePoint& aPoint) const;
  // The segment that follows in Source (skipping one index that starts no
  // segment), and the one that precedes (looking back up to three indexes).
  TContourMSISegment GetNextSegment() const;
  TContourMSISegment GetPrevSegment() const;
};

// The state of one pass of the crossing step: the segment of the first
// contour under test and what the pass found.
class TContourMSIIterationIntersecting {
 public:
  TCoordinateList TheIntersectingPoints;
  TCoordinateList TouchingPoints;
  TContourMSISegment Segment;
  bool Intersecting = false;
  bool SimilarCurve = false;

  // Empties both lists; Intersecting and SimilarCurve false.
  void Init();
  // Connects coinciding end points of Segment and aSegment (equal points
  // not yet connected), without inserting anything; true.
  bool EqualUnconnected(const TContourMSISegment& aSegment);
  // A crossing at an end point, or on a line on both sides, where the
  // outlines only meet and turn back is a touch (into TouchingPoints);
  // anything else is a crossing (Intersecting, TheIntersectingPoints).
  void ProcessMatch(const TCoordinatePoint& aCrossPoint, const TContourMSISegment& aSegment1,
                    const TContourMSISegment& aSegment2);
};

// One connection: this point coincides with Point of the working contour
// Contour. Neither is owned.
class TCrossContourPointItem {
 public:
  TContourMSI* Contour = nullptr;
  TTrueTypePointMSI* Point = nullptr;
};

// The connections of a working point; owns its items.
class TCrossPointList {
 public:
  TCrossPointList() = default;
  TCrossPointList(const TCrossPointList&) = delete;
  TCrossPointList& operator=(const TCrossPointList&) = delete;

  // Takes the item over.
  void Add(std::unique_ptr<TCrossContourPointItem> TheCrossContourPointItem);
  // Frees the item; an index outside the list raises
  // EArgumentOutOfRangeException.
  void Delete(int32_t Index);
  void Clear() { TheList.clear(); }
  TCrossContourPointItem* Get(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(TheList.size()); }

  std::vector<std::unique_ptr<TCrossContourPointItem>> TheList;
};

// A point of working contours: at (0, 0), off-curve and without flags when
// created.
class TTrueTypePointMSI : public TTrueTypePoint {
 public:
  TTrueTypePointMSI() = default;
  TTrueTypePointMSI(const TCoordinatePoint& aCoordinate, bool aOnCurve, TTrueTypePointFlags aFlags = {})
      : TTrueTypePoint(aCoordinate, aOnCurve, aFlags) {}
  TTrueTypePointMSI(const TTrueTypePointMSI&) = delete;
  TTrueTypePointMSI& operator=(const TTrueTypePointMSI&) = delete;

  // Appends a connection (aContour, aPoint).
  void ConnectToOtherContour(TContourMSI* aContour, TTrueTypePointMSI* aPoint);
  // Some connection refers to exactly that point object.
  bool IsConnectedWithPoint(const TTrueTypePointMSI* aPoint) const;
  // Removes every connection to that point object.
  void Unconnect(const TTrueTypePointMSI* aPoint);

  // The number of working contours whose point list holds this point.
  int32_t RefCount = 0;
  TCrossPointList CrossContourPointList;
  // The walk mark of the contour joining (0 not walked, 1 walked), and the
  // visit counter of the cut-through.
  int32_t AlreadyWalked = 0;
};

// A working copy of a contour. Every point added raises the point's count,
// every point removed lowers it and frees the point at 0; extracting,
// moving and reversing leave the counts alone. Working contours are always
// read as closed.
class TContourMSI : public TPointObjectList<TTrueTypePointMSI> {
 public:
  explicit TContourMSI(TBezierCurve aBezierCurve);
  // Releases the points, then the contours of TheProcessedContours.
  ~TContourMSI() override;

  // Rebuilds this contour from an ordinary one: new points with the source's
  // coordinates and on-curve flags (no point flags), the source's curve
  // kind; a quadratic copy gets its implied points as real points
  // (InsertVirtualMidpoints) and loses adjacent duplicates; then
  // FixStartPoint.
  void Assign(const TContour& Source);
  // Writes the points not flagged ttpfVirtual into aContour (cleared first)
  // and gives it this contour's curve kind; its closed flag stays.
  void AssignTo(TContour& aContour) const;
  // Clears this contour and appends every point of Source by reference;
  // ListCopy also takes Source's curve kind.
  void BasicCopy(const TContourMSI& Source);
  void ListCopy(const TContourMSI& Source);

  // Deletes a point equal (TTrueTypePoint::IsEqual) to its successor in the
  // ring, walking from the last point to the first.
  void RemoveAdjacentPoints();
  // Quadratic contours of two or more points: a new on-curve point flagged
  // ttpfVirtual halfway between every two neighbouring controls.
  void InsertVirtualMidpoints();
  // A contour of two or more points that starts at a control point followed
  // by a node starts at that node.
  void FixStartPoint();
  // Reverses the point order; a cached clockwise direction becomes
  // counter-clockwise and the reverse.
  void Reverse();
  // Every point forgets its connections.
  void ClearConnections();

  // Cached on first read: the direction of the contour written back
  // (TContour::ContourDirection).
  TContourDirection ContourDirection();
  // TContour::CalcContourAngleInternal and CalcContourLength of the contour
  // written back.
  double CalcContourAngle() const;
  double CalcContourLength() const;

  // ---- segments
  // The segment that starts at aIndex, read as TContour::GetSegment reads
  // it; aIndex is advanced past it. GetSegmentAt reads from a copy of the
  // index (a negative one counts from the end).
  TContourMSISegment GetSegment(int32_t& aIndex);
  TContourMSISegment GetSegmentAt(int32_t aIndex);
  // Passes every defined segment starting in aFirst .. aLast to aCallback
  // (segment, aData, stop flag) until the flag is set; the ring is always
  // closed.
  template <class TProc, class TData>
  void IterateSegmentsRange(int32_t aFirst, int32_t aLast, TProc&& aCallback, TData& aData) {
    if (aFirst >= Count() || aLast < aFirst) return;
    int32_t index = aFirst;
    bool stop = false;
    while (index <= aLast && !stop) {
      const TContourMSISegment segment = GetSegment(index);
      if (segment.SegmentType != stUndefined) aCallback(segment, aData, stop);
    }
  }
  template <class TProc, class TData>
  void IterateSegments(TProc&& aCallback, TData& aData) {
    IterateSegmentsRange(0, Count() - 1, aCallback, aData);
  }

  // ---- comparisons (points equal by TTrueTypePoint::IsEqual)
  // The same ring from some start point, in either direction (IsEqual) or
  // in the same direction only (IsEqualForward).
  bool IsEqual(const TContourMSI& OtherContour) const;
  bool IsEqualForward(const TContourMSI& OtherContour) const;
  // The first index of this contour holding a point equal to point aIndex
  // of aContour (another index than aIndex when aContour is this one); -1
  // when none, when aIndex is no index of aContour, or when aOnlyOncurve
  // and that point is a control.
  int32_t GetIndexOfEqualPoint(const TContourMSI& aContour, int32_t aIndex, bool aOnlyOncurve) const;
  int32_t GetIndexOfEqualPointByPoint(const TTrueTypePointMSI& aPoint) const;
  // The connections of this contour's points that name aContour.
  int32_t NumberOfConnectionsWithContour(const TContourMSI* aContour) const;

  // ---- locations
  // Even-odd ray test on the outline flattened where it can reach the ray.
  bool PointInContour(double X, double Y) const;
  bool PointInContour(const TCoordinatePoint& aPoint) const { return PointInContour(aPoint.X, aPoint.Y); }
  bool PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const;
  // A point of the outline just after point Index (curves evaluated as
  // quadratic ones, cubic contours too).
  TCoordinatePoint HalfWayAfterPoint(int32_t Index) const;
  // Where the outline of aOtherContour just after its point aPointIndex
  // lies against this contour.
  TPointLocationMSI PointLocationHalfWayAfterPoint(const TContourMSI& aOtherContour, int32_t aPointIndex) const;
  // Segment by segment, where this contour runs against aOther (shared
  // segments and those on aOther's outline are not judged).
  TOverlapStatus LocateInContour(const TContourMSI& aOther) const;
  TOverlapStatus OverlapStatus(const TContourMSI& TheOtherContour) const;
  // Every edge's midpoint lies inside aOther or on a shared edge.
  bool InsideContour(const TContourMSI& aOther) const;
  // The total turn with every quadratic arc made a polyline: about +360
  // clockwise, -360 counter-clockwise, 0 for a figure-eight.
  double CalcTurningAngle() const;

  // The number of working lists that hold this contour.
  int32_t RefCount = 0;
  TContourDirection FContourDirection = cdNotCalculated;
  // The contours this one has already been walked against; owned.
  std::unique_ptr<TContourMSIList> TheProcessedContours;
  bool IsWanted = true;
  bool IsValidElementaryContour = false;
  int32_t ElementDepth = 0;
  int32_t ElementDepth2 = 0;
  int32_t UnitedDirection = 0;

 protected:
  void Notify(TTrueTypePointMSI* const& aItem, TCollectionNotification aAction) override;
};

// A list of working contours, held by counting, with a time limit measured
// from the list's creation.
class TContourMSIList {
 public:
  // aTimeout in milliseconds; 0 and anything from 5000 up give 5000.
  explicit TContourMSIList(uint64_t aTimeout);
  TContourMSIList(const TContourMSIList&) = delete;
  TContourMSIList& operator=(const TContourMSIList&) = delete;
  ~TContourMSIList();

  // Holds the contour (its count + 1).
  void Add(TContourMSI* Value);
  // A new working copy of aContour (Assign), held by the list.
  TContourMSI* Add(const TContour& aContour);
  // Holds every contour of Source, in order.
  void Append(const TContourMSIList& Source);
  // Lets the contour go (its count - 1, freed at 0). An index outside the
  // list raises EArgumentOutOfRangeException.
  void Delete(int32_t Index);
  void Clear();
  // Clear, then Append.
  void ListCopy(const TContourMSIList& Source);
  TContourMSI* Get(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(ContourList.size()); }
  // The point object is in some contour of the list.
  bool Contains(const TTrueTypePointMSI* Value) const;
  // Raises Exception "Operation failed: too many or too complex contours.
  // [Error E8140]" once more than the time limit has passed since the list
  // was created.
  void CheckTimeout() const;
  uint64_t Timeout() const { return fTimeout; }
  // Removes the contour from the list (by position) without letting it go
  // when it is still held elsewhere: the same as Delete.
  void Remove(const TContourMSI* aContour);
  int32_t IndexOf(const TContourMSI* aContour) const;

  // ---- crossings
  // Inserts every crossing and touch of the two contours (they may be the
  // same one) into both as connected points. False when aContourB grew
  // beyond aMaxCount points. With aOpen, aContourA's closing segment takes
  // no part. Raises Exception "Cannot combine cubic with quadratic curves".
  bool PrepairConnectionsBetweenTwoContours(TContourMSI* aContourA, TContourMSI* aContourB, int32_t aMaxCount,
                                            bool aOpen);
  // Splits every contour where it crosses or touches itself; contours of
  // fewer than 3 points go, and all connections are cleared afterwards.
  bool SplitSelfIntersectingContours();
  bool SplitSelfIntersectingContour(int32_t Index);
  // Of every group of equal rings (either direction) the last stays.
  void RemoveEqualContours();
  // Appends each contour (without its virtual points) as a new TContour.
  void AddToContours(TOutlineContours& TheOutlineContours) const;

  // ---- classification and joining of elementary contours
  void ClassifyElementaryContours(const TContourMSIList& aInitial);
  void ApplyOperation(TMSIOperation aOperation);
  void CalculateElementDepth2();
  // The innermost contour of the list that contains TheContour, or nil.
  TContourMSI* GetParentContour(const TContourMSI* TheContour) const;
  // Merges contours that share edges run in opposite directions.
  void JoinContours();
  bool JoinTwoContours(TContourMSIList& S, TContourMSI* A, TContourMSI* B);
  bool JoinAlongSharedEdges(TContourMSIList& S, TContourMSI* A, TContourMSI* B);
  // Splits M (a joined contour built from A) where it touches itself and
  // adds the loops to this list; M is taken over.
  void SplitAtSelfTouchingPoints(std::unique_ptr<TContourMSI> M, TContourMSI* A);

  // ---- cutting along a line
  bool PerformCutThroughContours(const TLineDouble& TheCutLine, TContourMSIList& TheNewContourMSIList);
  bool CutThroughContour(int32_t Index, TContourMSI* TheCutContour, TContourMSIList& TheNewContourMSIList);
  // The winding sum at TheLocation: +1 per clockwise, -1 per
  // counter-clockwise contour that holds it.
  int32_t GetLocationUnitedDirection(const TCoordinatePoint& TheLocation) const;

  // ---- the older selection operations
  void PerformOperation(const TContourMSIList& TheInitialContourMSIList, TMSIOperation TheOperation);
  void PerformActualOperation(const TContourMSIList& TheInitialContourMSIList, TMSIOperation TheOperation);
  void RemoveDuplicates();
  void RemoveOverlappingContours();
  void MarkUnwantedContours();
  void RemoveUnwantedContours(TContourMSI* TheContourMSIA, TContourMSI* TheContourMSIB, TMSIOperation TheOperation);
  void RemoveUnwantedOriginals(const TContourMSIList& TheInitialContourMSIList);
  void Split(int32_t aContourIndex, int32_t aPointIndex1, int32_t aPointIndex2);

  std::vector<TContourMSI*> ContourList;

 private:
  static void Release(TContourMSI* aContour);

  uint64_t fTimeout = 5000;
  uint32_t fStopwatch = 0;  // the tick count at creation
};

// Adds a contour created by the caller to aList and gives up the caller's
// hold on it.
TContourMSI* AddNewContour(TContourMSIList& aList, std::unique_ptr<TContourMSI> aContour);

// Raises the general Exception with the boolean operations' messages.
[[noreturn]] void RaiseContourOperationError(const char* aMessage);
// The tick count has passed aTimeout milliseconds since aStart.
bool TimeLimitPassed(uint32_t aStart, uint64_t aTimeout);

}  // namespace quillane
