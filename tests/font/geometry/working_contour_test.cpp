/*
 * Exercises the editable copy of a contour and the reference-counted lists that hold such copies.
 * The flow starts with a plain contour built by MakeContour, which Assign or a list's Add turns
 * into a working contour; AssignTo writes it back. Contours can be shared between lists and points
 * between contours, so several tests follow RefCount as owners come and go. The rest covers links
 * between points of different contours, the winding direction and the time limit of a list.
 */
#include "contour_test_support.h"
#include "font/geometry/working_contour.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;

// Writes each point as "x,y", with ' after a control and v after a virtual node. Coordinates are
// cut to whole numbers, so a fractional difference would not show in the text.
std::string Describe(const TPointObjectList<TTrueTypePointMSI>& aContour) {
  std::string s;
  for (const TTrueTypePointMSI* p : aContour) {
    if (!s.empty()) s += ' ';
    s += std::to_string(static_cast<int>(p->Coordinate.X)) + "," + std::to_string(static_cast<int>(p->Coordinate.Y)) +
         (p->OnCurve ? "" : "'") + (p->IsVirtual() ? "v" : "");
  }
  return s;
}

std::string Describe(const TContour& aContour) {
  std::string s;
  for (const TTrueTypePoint* p : aContour) {
    if (!s.empty()) s += ' ';
    s += std::to_string(static_cast<int>(p->Coordinate.X)) + "," + std::to_string(static_cast<int>(p->Coordinate.Y)) +
         (p->OnCurve ? "" : "'");
  }
  return s;
}

TEST(WorkingContour, CopiesAndWritesBack) {
  // Two consecutive controls get their implied midpoint as a virtual node;
  // a start at a control moves to the node after it.
  auto source = MakeContour(bcQuadraticTTF, {{0, 100, false}, {0, 0, true}, {100, 0, false}, {100, 100, false}});
  source->First()->Flags = {ttpfSelected};
  TContourMSI working(bcCubicCFF);
  working.Assign(*source);
  EXPECT_EQ(working.BezierCurve(), bcQuadraticTTF);
  // The start moves from the control 0,100 to the node 0,0. The controls 100,0 and 100,100 get
  // 100,50 between them, and 100,100 and 0,100 get 50,100, the latter pair only becoming
  // neighbours through the closing of the ring.
  EXPECT_EQ(Describe(working), "0,0 100,0' 100,50v 100,100' 50,100v 0,100'");
  EXPECT_TRUE(working.Get(0)->Flags.Empty());

  TContour back(bcCubicCFF);
  back.AddNewPoint(7, 7, true);
  back.SetClosed(false);
  working.AssignTo(back);
  EXPECT_EQ(back.BezierCurve(), bcQuadraticTTF);
  // Writing back replaces the old point 7,7 and the curve type, but leaves the target's own closed
  // state alone. Virtual nodes are dropped, since the neighbouring controls imply them.
  EXPECT_FALSE(back.Closed());
  EXPECT_EQ(Describe(back), "0,0 100,0' 100,100' 0,100'");

  // Adjacent duplicates go; a ring of one point stays one point.
  auto doubled = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 0, true}, {5, 5, true}, {0, 0, true}});
  working.Assign(*doubled);
  // The final 0,0 goes as well, because it is adjacent to the first point around the ring.
  EXPECT_EQ(Describe(working), "0,0 5,5");
  auto same = MakeContour(bcQuadraticTTF, {{3, 3, true}, {3, 3, true}, {3, 3, true}});
  working.Assign(*same);
  EXPECT_EQ(working.Count(), 1);

  // A cubic copy keeps its points as they are.
  auto cubic = MakeContour(bcCubicCFF, {{0, 0, false}, {10, 0, false}, {20, 0, true}, {20, 0, true}});
  working.Assign(*cubic);
  EXPECT_EQ(Describe(working), "0,0' 10,0' 20,0 20,0");
}

TEST(WorkingContour, PointsAndContoursAreCounted) {
  TContourMSIList first(0);
  TContourMSIList second(0);
  TContourMSI* contour = first.Add(*MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 10, true}, {10, 0, true}}));
  second.Add(contour);
  EXPECT_EQ(contour->RefCount, 2);

  // A second contour sharing the points.
  auto sharing = std::make_unique<TContourMSI>(bcCubicCFF);
  sharing->ListCopy(*contour);
  EXPECT_EQ(sharing->BezierCurve(), bcQuadraticTTF);
  TTrueTypePointMSI* point = contour->Get(0);
  EXPECT_EQ(point->RefCount, 2);
  EXPECT_TRUE(first.Contains(point));

  // Deleting from one list only gives up that list's reference; the contour stays valid through
  // the second list.
  first.Delete(0);
  EXPECT_EQ(contour->RefCount, 1);
  // After this call the pointer contour dangles, so the checks below use only point, which was
  // fetched beforehand.
  second.Clear();  // frees the contour; its points live on in the sharing one
  EXPECT_EQ(point->RefCount, 1);
  EXPECT_EQ(sharing->Get(0), point);
  EXPECT_FALSE(second.Contains(point));
  EXPECT_THROW(second.Delete(0), EArgumentOutOfRangeException);
  EXPECT_THROW(second.Get(0), EArgumentOutOfRangeException);

  // Appending and copying lists.
  TContourMSIList third(0);
  TContourMSI* a = third.Add(*MakeContour(bcQuadraticTTF, {{0, 0, true}}));
  // Appending a list to itself must add just the entries it had at the start: one entry becomes
  // two, both referring to the same contour.
  third.Append(third);
  EXPECT_EQ(third.Count(), 2);
  EXPECT_EQ(a->RefCount, 2);
  TContourMSIList fourth(0);
  fourth.ListCopy(third);
  fourth.ListCopy(fourth);
  EXPECT_EQ(fourth.Count(), 2);
  // Two references come from third and two from fourth. The self-copy must neither lose the
  // entries nor count them again.
  EXPECT_EQ(a->RefCount, 4);
}

TEST(WorkingContour, ConnectionsAndDirection) {
  TContourMSIList list(0);
  TContourMSI* square =
      list.Add(*MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}}));
  TContourMSI* other = list.Add(*MakeContour(bcQuadraticTTF, {{0, 0, true}, {5, 5, true}}));
  TTrueTypePointMSI* p = square->Get(0);
  TTrueTypePointMSI* q = other->Get(0);
  p->ConnectToOtherContour(other, q);
  p->ConnectToOtherContour(other, q);
  p->ConnectToOtherContour(other, other->Get(1));
  EXPECT_TRUE(p->IsConnectedWithPoint(q));
  p->Unconnect(q);
  EXPECT_FALSE(p->IsConnectedWithPoint(q));
  // The repeated link to q leaves nothing behind after one Unconnect; what remains is the link to
  // the other contour's second point.
  EXPECT_EQ(p->CrossContourPointList.Count(), 1);
  square->ClearConnections();
  EXPECT_EQ(p->CrossContourPointList.Count(), 0);

  EXPECT_NEAR(square->CalcContourAngle(), 360, 1e-9);
  EXPECT_NEAR(square->CalcContourLength(), 400, 1e-9);
  // Neither the angle nor the length stores a direction; ContourDirection works it out when asked.
  EXPECT_EQ(square->FContourDirection, cdNotCalculated);
  EXPECT_EQ(square->ContourDirection(), cdClockwise);
  square->Reverse();
  EXPECT_EQ(square->ContourDirection(), cdCounterClockwise);
  EXPECT_EQ(square->Get(0)->Coordinate, (TCoordinatePoint{100, 0}));
  // Two points enclose no area, so the computed answer is cdUnknown, which is distinct from
  // cdNotCalculated.
  EXPECT_EQ(other->ContourDirection(), cdUnknown);
  other->Reverse();
  EXPECT_EQ(other->ContourDirection(), cdUnknown);
}

TEST(WorkingContour, TimeLimit) {
  struct Case {
    uint64_t given;
    uint64_t limit;
  };
  // Zero selects the 5000 limit and larger values are capped to it, so 6000 gives 5000 while 4999
  // is kept.
  for (const Case c : {Case{0, 5000}, Case{1, 1}, Case{4999, 4999}, Case{5000, 5000}, Case{6000, 5000}})
    EXPECT_EQ(TContourMSIList(c.given).Timeout(), c.limit) << c.given;

  // Time counts from construction, so the 5 ms sleep is enough to exceed a limit of 1.
  TContourMSIList quick(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  try {
    quick.CheckTimeout();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Operation failed: too many or too complex contours. [Error E8140]");
  }
  TContourMSIList patient(0);
  EXPECT_NO_THROW(patient.CheckTimeout());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
