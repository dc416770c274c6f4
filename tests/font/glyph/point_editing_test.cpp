/*
 * Exercises interactive edits on an element list: moving, deleting and splitting points, joining
 * overlapping paths at corner marks, and hollowing. Points are addressed by element and point
 * index, so the tests also follow how indexes shift when paths or points come and go. Moves and
 * deletions can write an undo record to a stream, which is read back field by field here to pin
 * down its layout. The fixture counts change notices to tell a real edit from one that did
 * nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font/glyph/element_list.h"
#include "font/primitives/big_endian_stream.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::PointsOf;
using outline_test::Square;

// A list without an outline that counts its change notices.
class PointEditing : public ::testing::Test {
 protected:
  TOutlineElements fList{nullptr};
  int fNotices = 0;

  void SetUp() override {
    fList.SetOnChange([this](TOutlineElements*) { ++fNotices; });
  }
  // The index has to name a path, not a component; it counts both kinds, so it shifts when an
  // element before it is removed.
  TContour& Contour(int32_t aIndex) { return fList.Element(aIndex)->AsPath()->Contour(); }
};

TPointSelection Points(std::initializer_list<TPointSelectionItem> aItems) {
  TPointSelection selection;
  for (const TPointSelectionItem& item : aItems) selection.Add(item);
  return selection;
}

TEST_F(PointEditing, MoveWritesTheChangingPointsBeforeTheMove) {
  fList.AddPath(MakeContour({{0, 0},
                             {100, 0, false},
                             {200, 50, false},
                             {200, 100},
                             {200, 150, false},
                             {100, 200, false},
                             {0, 200}},
                            bcCubicCFF));
  TMemoryStream undo;
  WriteInt32(undo, 77);  // earlier undo data stays in front of the record
  // The last item names no point and is skipped.
  fList.DoMovePoints(Points({{0, 3}, {0, 9}}), 10, 0, TPointActions{paKeepG1}, &undo);

  // Moving the on-curve point 3 by 10 takes its two handles, points 2 and 4, along; the remaining
  // points stay.
  EXPECT_EQ(PointsOf(Contour(0)), PointsOf(*MakeContour({{0, 0},
                                                          {100, 0, false},
                                                          {210, 50, false},
                                                          {210, 100},
                                                          {210, 150, false},
                                                          {100, 200, false},
                                                          {0, 200}})));
  // The 4 bytes in front are the earlier data. The record has a 4-byte count and three entries of
  // 25 bytes: two 4-byte indexes and a 17-byte point, so 4 + 3 * 25 = 79.
  EXPECT_EQ(undo.Size(), 4 + 79);
  EXPECT_EQ(undo.Position(), undo.Size());
  undo.SetPosition(4);
  // One valid point was selected, but three changed, and the record has to cover the dragged
  // handles too.
  ASSERT_EQ(ReadInt32(undo), 3);
  const std::vector<TCoordinatePoint> before{{200, 50}, {200, 100}, {200, 150}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadInt32(undo), 0);
    EXPECT_EQ(ReadInt32(undo), 2 + i);
    TTrueTypePoint point;
    point.LoadFromStream(undo);
    EXPECT_EQ(point.Coordinate.X, before[static_cast<size_t>(i)].X);
    EXPECT_EQ(point.Coordinate.Y, before[static_cast<size_t>(i)].Y);
    // Entry 1 is point 3, the on-curve point; entries 0 and 2 are its handles.
    EXPECT_EQ(point.OnCurve, i == 1);
  }
  EXPECT_GT(fNotices, 0);
}

TEST_F(PointEditing, DeleteRemovesEmptiedPathsOnlyWithAnUndoRecord) {
  // This takes all four points of element 0 and one of element 2; the component between them is
  // element 1.
  const TPointSelection selection = Points({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {2, 1}});
  for (bool withUndo : {true, false}) {
    SCOPED_TRACE(withUndo);
    // Both rounds share the fixture's list, so each one rebuilds it before deleting.
    fList.Clear();
    fList.AddPath(Square(0, 0, 100));
    fList.AddComponent();
    fList.AddPath(Square(200, 0, 100));
    TMemoryStream undo;
    fList.DoDeletePoints(selection, false, 1, withUndo ? &undo : nullptr);
    if (withUndo) {
      // A 4-byte count, three tag bytes and two contours of equal size: 4 + 3 + 2 * 73 = 153.
      ASSERT_EQ(undo.Size(), 153);
      undo.SetPosition(0);
      // The count covers all three elements as they stood before the deletion, and each has a tag
      // byte; a contour follows the tag of a path that lost points.
      EXPECT_EQ(ReadInt32(undo), 3);
      EXPECT_EQ(ReadUInt8(undo), cdsAll);
      TContour stored(bcQuadraticTTF);
      stored.LoadFromStream(undo);
      // The stored contour is the full square from before the deletion, although the list no
      // longer holds it.
      EXPECT_EQ(PointsOf(stored), PointsOf(*Square(0, 0, 100)));
      EXPECT_EQ(ReadUInt8(undo), 0);
      EXPECT_EQ(ReadUInt8(undo), cdsSome);
      stored.LoadFromStream(undo);
      EXPECT_EQ(PointsOf(stored), PointsOf(*Square(200, 0, 100)));
      // The emptied path is gone, so the component moves to index 0 and the second square to index
      // 1.
      ASSERT_EQ(fList.Count(), 2);
      EXPECT_EQ(Contour(1).Count(), 3);
    } else {
      // Without a record the emptied path stays in place with no points, and the later indexes do
      // not shift.
      ASSERT_EQ(fList.Count(), 3);
      EXPECT_EQ(Contour(0).Count(), 0);
      EXPECT_EQ(Contour(2).Count(), 3);
    }
  }
}

TEST_F(PointEditing, SegmentEditsAwayFromEveryOutlineChangeNothing) {
  fList.AddPath(Square(0, 0, 100));
  const int notices = fNotices;
  // This stale item shows that a miss empties the selection instead of leaving it as it was.
  TPointSelection selection = Points({{5, 5}});
  fList.SplitContourSegmentAtPos({50, 300}, 2, selection);
  EXPECT_TRUE(selection.Empty());
  EXPECT_FALSE(fList.PerformSegmentMove({50, 300}, {50, 320}, 2));
  EXPECT_EQ(fNotices, notices);
  EXPECT_EQ(Contour(0).Count(), 4);

  // (0,50) lies on the edge from (0,0) to (0,100), so the new point becomes index 1 and is the one
  // selected.
  fList.SplitContourSegmentAtPos({0, 50}, 2, selection);
  EXPECT_EQ(selection.Items(), (std::vector<TPointSelectionItem>{{0, 1}}));
  EXPECT_EQ(Contour(0).Count(), 5);
  EXPECT_GT(fNotices, notices);
}

TEST_F(PointEditing, AddOverlapJoinsPathsAtTheirCornerMarks) {
  struct Case {
    std::vector<TPointSelectionItem> Marks;
    std::vector<int32_t> Counts;  // point counts of the paths afterwards
    int MarksLeft;
  };
  // Marks on two paths join them, 4 + 4 = 8 points, and are used up. Two marks on one path join
  // nothing but are cleared as well. A single mark has no partner and stays.
  const std::vector<Case> cases{
      {{{0, 2}, {1, 0}}, {8}, 0},
      {{{0, 0}, {0, 2}}, {4, 4}, 0},
      {{{1, 3}}, {4, 4}, 1},
  };
  for (const Case& c : cases) {
    fList.Clear();
    fList.AddPath(Square(0, 0, 100));
    fList.AddPath(Square(50, 50, 100));
    for (const TPointSelectionItem& mark : c.Marks) Contour(mark.ElementIndex)[mark.PointIndex]->Flags.Include(ttpfCornerStart);
    fList.AddOverlap();
    std::vector<int32_t> counts;
    int marks = 0;
    for (int32_t e = 0; e < fList.Count(); ++e) {
      counts.push_back(Contour(e).Count());
      for (const TTrueTypePoint* p : Contour(e)) marks += p->Flags.Contains(ttpfCornerStart) ? 1 : 0;
    }
    EXPECT_EQ(counts, c.Counts);
    EXPECT_EQ(marks, c.MarksLeft);
  }
  // The joined outline runs to the first corner, round the second path from
  // the point after its corner back to it, then on.
  fList.Clear();
  fList.AddPath(Square(0, 0, 100));
  fList.AddPath(Square(50, 50, 100));
  Contour(0)[2]->Flags.Include(ttpfCornerStart);
  Contour(1)[0]->Flags.Include(ttpfCornerStart);
  fList.AddOverlap();
  EXPECT_EQ(PointsOf(Contour(0)), PointsOf(*MakeContour({{0, 0},
                                                          {0, 100},
                                                          {100, 100},
                                                          {50, 150},
                                                          {150, 150},
                                                          {150, 50},
                                                          {50, 50},
                                                          {100, 0}})));
}

TEST_F(PointEditing, FindOverlapPointPairTakesTheNearestMark) {
  // An empty list has no pair, which is reported as element index -1.
  EXPECT_EQ(fList.FindOverlapPointPair().ElementIndex1, -1);
  fList.AddPath(Square(0, 0, 100));
  fList.AddPath(MakeContour({{0, 0}, {0, 100}, {100, 100}}, bcCubicCFF));  // another curve kind
  fList.AddPath(Square(60, 60, 100));
  Contour(0)[2]->Flags.Include(ttpfCornerStart);  // (100, 100)
  Contour(1)[2]->Flags.Include(ttpfCornerStart);  // on it, but cubic
  Contour(2)[2]->Flags.Include(ttpfCornerStart);  // (160, 160)
  Contour(2)[3]->Flags.Include(ttpfCornerStart);  // (160, 60), nearer
  // From (100,100) the mark at (160,160) is about 85 units away and the one at (160,60) about 72.
  // The cubic point at distance 0 would win if paths of different curve kinds could pair.
  const TOverlapPointPair pair = fList.FindOverlapPointPair();
  EXPECT_EQ(pair.ElementIndex1, 0);
  EXPECT_EQ(pair.PointIndex1, 2);
  EXPECT_EQ(pair.ElementIndex2, 2);
  EXPECT_EQ(pair.PointIndex2, 3);
}

TEST_F(PointEditing, MakeHollowPutsAThickerCopyBeforeAThinnerReversedOriginal) {
  struct Case {
    int32_t SizeX, SizeY;
    TDoubleRect Outer, Inner;
  };
  // Each side moves by half the size, cut to a whole number: 10 gives 5 and 9 gives 4. A negative
  // size swaps the roles on that axis, so -9 shrinks the outer path vertically to 4..96 and grows
  // the inner one to -4..104.
  const std::vector<Case> cases{
      {10, 10, {-5, -5, 105, 105}, {5, 5, 95, 95}},
      {9, -9, {-4, 4, 104, 96}, {4, -4, 96, 104}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.SizeX);
    fList.Clear();
    fList.AddPath(Square(0, 0, 100));
    fList.MakeHollow(c.SizeX, c.SizeY);
    ASSERT_EQ(fList.Count(), 2);
    const TDoubleRect outer = Contour(0).CalculateFullBoundingBox();
    const TDoubleRect inner = Contour(1).CalculateFullBoundingBox();
    EXPECT_NEAR(outer.Left, c.Outer.Left, 1e-9);
    EXPECT_NEAR(outer.Top, c.Outer.Top, 1e-9);
    EXPECT_NEAR(outer.Right, c.Outer.Right, 1e-9);
    EXPECT_NEAR(outer.Bottom, c.Outer.Bottom, 1e-9);
    EXPECT_NEAR(inner.Left, c.Inner.Left, 1e-9);
    EXPECT_NEAR(inner.Top, c.Inner.Top, 1e-9);
    EXPECT_NEAR(inner.Right, c.Inner.Right, 1e-9);
    EXPECT_NEAR(inner.Bottom, c.Inner.Bottom, 1e-9);
    // Opposite directions let the inner path cut a hole out of the outer one under nonzero
    // filling.
    EXPECT_EQ(Contour(0).ContourDirection(), cdClockwise);
    EXPECT_EQ(Contour(1).ContourDirection(), cdCounterClockwise);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
