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

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/contour_types.h"
#include "font/glyph/point_object_list.h"
#include "font/primitives/font_records.h"

namespace quillane {

class TContourMSI;
class TContourMSIList;
class TTrueTypePointMSI;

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

  std::vector<TContourMSI*> ContourList;

 private:
  static void Release(TContourMSI* aContour);

  uint64_t fTimeout = 5000;
  std::chrono::steady_clock::time_point fStopwatch;
};

}  // namespace quillane
