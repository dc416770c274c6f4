/*
 * Checks how a contour stores its points: equality and transforms of single points, who frees
 * them, queries that treat the contour as a ring, and two binary stream formats. Most tests build
 * a contour from literal points, change it, then read it back through Get and Count. The stream
 * tests compare raw bytes as well as round trips, because a saver and a loader with the same
 * mistake would still agree with each other. Where loading must fail, an already filled contour is
 * the target, so that a partly applied load shows up in its curve kind, closed state or points.
 */
#include "contour_test_support.h"
#include "font/geometry/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;
using testing_support::Pattern;

// Copies the whole buffer from its first byte for Size() bytes, so the result does not depend on
// where the last write left the stream position.
std::vector<uint8_t> Bytes(TMemoryStream& aStream) {
  return {aStream.Memory(), aStream.Memory() + aStream.Size()};
}

// The streams mix byte orders: the header's integers have their high byte first, while a
// coordinate is compared with the machine's own bytes of the double. Expected coordinates
// therefore come from here and not from big-endian literals.
std::vector<uint8_t> DoubleBytes(double aValue) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &aValue, 8);  // the machine's little-endian order
  return b;
}

// ---- points

TEST(ContourModel, PointBasics) {
  const TTrueTypePoint fresh;
  EXPECT_EQ(fresh.Coordinate, TCoordinatePoint{});
  EXPECT_FALSE(fresh.OnCurve);
  EXPECT_TRUE(fresh.Flags.Empty());

  TTrueTypePoint a({1, 2}, true, {ttpfSelected});
  TTrueTypePoint b;
  b.Assign(a);
  EXPECT_EQ(b.Coordinate, a.Coordinate);
  EXPECT_TRUE(b.OnCurve);
  EXPECT_EQ(b.Flags, a.Flags);

  b.Flags.Clear();
  // The two steps straddle the tolerance of 1e-7 per coordinate: 0.9e-7 still counts as equal, and
  // the further 0.2e-7 makes 1.1e-7, which does not.
  b.Coordinate.X += 0.9e-7;
  EXPECT_TRUE(b.IsEqual(a));  // flags do not count
  b.Coordinate.X += 0.2e-7;
  EXPECT_FALSE(b.IsEqual(a));
  b.Coordinate = a.Coordinate;
  // The coordinate was restored just before, so the on-curve state alone must make the points
  // differ.
  b.OnCurve = false;
  EXPECT_FALSE(b.IsEqual(a));

  b.MarkVirtual();
  b.MarkForDeletion();
  b.MarkProcessed();
  EXPECT_TRUE(b.IsVirtual());
  // MarkReal may take away the virtual flag only; the deletion and processed marks set beside it
  // have to survive.
  b.MarkReal();
  EXPECT_FALSE(b.IsVirtual());
  EXPECT_EQ(b.Flags, (TTrueTypePointFlags{ttpfMarkForDeletion, ttpfProcessed}));
  EXPECT_EQ((TTrueTypePointFlags{ttpfOriginal, ttpfCustom}).Bits(), 0x10001u);  // bit n is flag n

  TTrueTypePoint t({2, 3}, true);
  t.Transform(10, 20, 2, 3, 0.5, 0.25, true);  // X' = 2*2 + 0.25*3 + 10, Y' = 3*3 + 0.5*2 + 20
  EXPECT_EQ(t.Coordinate, (TCoordinatePoint{14.75, 30}));
  TCM m = IdentityMatrix();
  m[0][1] = 1;  // x' = x + y
  m[1][2] = -5;
  // Starting from (14.75, 30), the row for x gives 14.75 + 30 = 44.75 and the row for y gives 30 -
  // 5 = 25. The third column holds the translation.
  t.TransMatrix(m);
  EXPECT_EQ(t.Coordinate, (TCoordinatePoint{44.75, 25}));
}

// ---- ownership

TEST(ContourModel, NewContourDefaults) {
  const TContour contour(bcCubicCFF);
  EXPECT_EQ(contour.BezierCurve(), bcCubicCFF);
  EXPECT_TRUE(contour.OwnsObjects());
  EXPECT_TRUE(contour.Closed());
  EXPECT_EQ(contour.ContourDirectionTmp(), cdClockwise);
  EXPECT_EQ(contour.RecommendedStartPoint, 0);
  EXPECT_FALSE(contour.RecommendedChangeDirection || contour.RecommendedSwap);

  TContour toggled(bcQuadraticTTF);
  toggled.ToggleOpenContour();
  EXPECT_FALSE(toggled.Closed());
  toggled.ToggleOpenContour();
  EXPECT_TRUE(toggled.Closed());
}

// The address sanitizer of the test build reports any point freed twice or
// used after being freed, and the leak checker any point never freed.
TEST(ContourModel, OnlyRemovalFreesOwnedPoints) {
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 0, false}, {2, 0, true}, {3, 0, false}});
  TTrueTypePoint* second = contour->Get(1);

  // Reordering moves references only.
  contour->SetFirstPoint(1);
  contour->Reverse();
  contour->Move(0, 3);
  contour->Exchange(0, 1);
  EXPECT_EQ(contour->Count(), 4);
  EXPECT_EQ(second->Coordinate.X, 1);  // still alive

  // An extracted point is handed to the caller.
  std::unique_ptr<TTrueTypePoint> extracted(contour->Extract(contour->Items()[0] == second ? 0 : 1));
  // Extraction left three points; this removal leaves two, which the contour frees when it is
  // destroyed.
  contour->Delete(0);  // freed here
  EXPECT_EQ(contour->Count(), 2);

  // A non-owning contour leaves removed points alone.
  TTrueTypePoint kept({9, 9}, true);
  // The point lives on the stack and is added twice. If the view owned its entries, Clear would
  // free memory that never came from the heap, and do so twice.
  TContour view(bcQuadraticTTF);
  view.SetOwnsObjects(false);
  view.Add(&kept);
  view.Add(&kept);
  view.Clear();
  EXPECT_EQ(kept.Coordinate.X, 9);
}

// Handing over moves the pointers and leaves the source empty and non-owning, so each point keeps
// exactly one owner.
TEST(ContourModel, AddFromContourHandsThePointsOver) {
  auto source = MakeContour(bcQuadraticTTF, {{1, 1, true}, {2, 2, false}});
  auto target = MakeContour(bcQuadraticTTF, {{0, 0, true}});
  TTrueTypePoint* moved = source->Get(1);

  target->AddFromContour(*source);
  EXPECT_EQ(source->Count(), 0);
  EXPECT_FALSE(source->OwnsObjects());
  ASSERT_EQ(target->Count(), 3);
  EXPECT_EQ(target->Get(2), moved);  // the same object, not a copy

  // The source stays non-owning when used again.
  source->Add(target->Get(0));
  // The source now refers to a point that the target owns. Destroying it must leave that point
  // alive, which holds only because the hand-over switched its ownership off.
  source.reset();
  EXPECT_EQ(target->Get(0)->Coordinate.X, 0);

  target->AddFromContour(*target);  // into itself: nothing changes
  EXPECT_EQ(target->Count(), 3);
  // Going through the normal hand-over with itself as source would end with ownership switched
  // off, and the points would never be freed.
  EXPECT_TRUE(target->OwnsObjects());
}

TEST(ContourModel, CopiesAreIndependent) {
  auto source = MakeContour(bcCubicCFF, {{1, 1, true}, {2, 2, false}, {3, 3, false}}, false);
  source->Get(0)->Flags = {ttpfOriginal};
  // Assign does not carry this recommendation over: the copy is expected to report 0, while curve
  // kind, closed state and point flags do follow the source.
  source->RecommendedStartPoint = 5;

  TContour copy(bcQuadraticTTF);
  // A point that is there beforehand shows that Assign replaces the content: the count afterwards
  // is 3, not 4.
  copy.AddCopy(TTrueTypePoint({7, 7}, true));
  copy.SetOwnsObjects(true);
  copy.Assign(*source);
  EXPECT_EQ(copy.BezierCurve(), bcCubicCFF);
  EXPECT_FALSE(copy.Closed());
  EXPECT_EQ(copy.RecommendedStartPoint, 0);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_NE(copy.Get(0), source->Get(0));
  EXPECT_EQ(copy.Get(0)->Flags, (TTrueTypePointFlags{ttpfOriginal}));
  copy.Get(0)->Coordinate.X = 100;
  EXPECT_EQ(source->Get(0)->Coordinate.X, 1);

  copy.Assign(copy);  // onto itself: nothing lost
  EXPECT_EQ(copy.Count(), 3);

  TContour cubic(bcCubicCFF);
  const TBezierCubic curve{{0, 0}, {1, 2}, {3, 4}, {5, 6}};
  cubic.AddCubicABC(curve);
  cubic.AddCubic(curve);
  // The first call adds A, B and C without the end node, the second adds B, C and D without the
  // start node. Curves can thus be chained without doubling the node they share. The pattern has
  // '+' for a point on the curve and '-' for a control.
  EXPECT_EQ(Pattern(cubic), "+--" "--+");
  EXPECT_EQ(cubic.Get(0)->Coordinate, curve.PointA);
  EXPECT_EQ(cubic.Get(5)->Coordinate, curve.PointD);
}

// ---- point queries

TEST(ContourModel, FlagsAndStartPoint) {
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 0, false}, {2, 0, true}, {3, 0, true}});
  for (TTrueTypePoint* p : *contour) p->Flags = {ttpfSelected};
  // InitFlags drops the selection and derives flags from the neighbours in the ring. Point 0 is
  // followed by the control at 1, point 2 is preceded by it, and point 3 has nodes on both sides,
  // counting point 0 as its successor.
  contour->InitFlags();
  EXPECT_EQ(contour->Get(0)->Flags, (TTrueTypePointFlags{ttpfNextIsOff}));
  EXPECT_TRUE(contour->Get(1)->Flags.Empty());
  EXPECT_EQ(contour->Get(2)->Flags, (TTrueTypePointFlags{ttpfPrevIsOff}));
  EXPECT_TRUE(contour->Get(3)->Flags.Empty());

  // The ring is rotated until a node comes first: "--+-" moves by two places. A node found only at
  // the last position leaves the order alone, as do contours without any node.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"-+--", "+---"}, {"--+-", "+---"}, {"---+", "---+"}, {"+---", "+---"}, {"-", "-"}, {"--", "--"}};
  for (const auto& c : cases) {
    TContour ring(bcCubicCFF);
    // All points share one coordinate, since only the order of on and off matters here.
    for (const char* s = c.before; *s; ++s) ring.AddCopy(TTrueTypePoint({0, 0}, *s == '+'));
    ring.StartWithON();
    EXPECT_EQ(Pattern(ring), c.after) << c.before;
  }
}

// Indices wrap around the ring, so -1 means the last point. Smoothness is judged from both
// neighbours and asked only of nodes.
TEST(ContourModel, PointInfoCoordinatesAndDeletionState) {
  auto contour = MakeContour(bcCubicCFF,
                             {{0, 0, true}, {10, 0, false}, {20, 0, true}, {30, 0, false}, {20, 20, true}});
  const TPointInfo smooth = contour->GetPointInfo(2);  // neighbours mirror each other through it
  EXPECT_TRUE(smooth.OnCurve && smooth.IsSmooth);
  EXPECT_EQ(smooth.Coordinate, (TCoordinatePoint{20, 0}));
  EXPECT_FALSE(contour->GetPointInfo(4).IsSmooth);  // a corner
  EXPECT_FALSE(contour->GetPointInfo(1).IsSmooth);  // off the curve
  EXPECT_EQ(contour->GetPointInfo(-1).Coordinate, (TCoordinatePoint{20, 20}));
  auto two = MakeContour(bcCubicCFF, {{0, 0, true}, {10, 0, true}});
  // With two points, both neighbours are the same point, so no smooth passage exists.
  EXPECT_FALSE(two->GetPointInfo(0).IsSmooth);
  // Class 2 needs neighbours opposite each other at equal distance, class 1 only opposite
  // directions (5 against 10 here), and 0 is a corner.
  EXPECT_EQ(SmoothnessClass({-10, 0}, {0, 0}, {10, 0}), 2);
  EXPECT_EQ(SmoothnessClass({-5, 0}, {0, 0}, {10, 0}), 1);
  EXPECT_EQ(SmoothnessClass({-5, 1}, {0, 0}, {10, 0}), 0);

  auto points = MakeContour(bcQuadraticTTF, {{2.5, 3.5, false}, {10.4, -0.5, true}});
  EXPECT_TRUE(points->CoordinateExists({2, 4}, false));  // halves to even
  EXPECT_FALSE(points->CoordinateExists({3, 4}, false));
  // The flag limits the search to points on the curve, and the point that rounds to (2, 4) is a
  // control.
  EXPECT_FALSE(points->CoordinateExists({2, 4}, true));
  // Both sides are rounded before comparing: the stored (10.4, -0.5) and the requested (9.6, 0.4)
  // both become (10, 0).
  EXPECT_TRUE(points->CoordinateExists({9.6, 0.4}, true));
  EXPECT_FALSE(TContour(bcQuadraticTTF).CoordinateExists({0, 0}, false));

  // An empty contour counts as wholly deleted, since no point is left unmarked.
  EXPECT_EQ(TContour(bcQuadraticTTF).ContourDeletionState(), cdsAll);
  EXPECT_EQ(points->ContourDeletionState(), cdsNone);
  points->Get(0)->MarkForDeletion();
  EXPECT_EQ(points->ContourDeletionState(), cdsSome);
  points->Get(1)->MarkForDeletion();
  EXPECT_EQ(points->ContourDeletionState(), cdsAll);

  TCM shift = IdentityMatrix();
  shift[0][2] = 1;
  points->TransMatrixComplete(shift);
  points->TransMatrix(shift);
  // Both transforms shift x by 1, so 10.4 becomes 12.4.
  EXPECT_EQ(points->Get(1)->Coordinate, (TCoordinatePoint{12.4, -0.5}));
}

// Wrapping an index needs at least one point, so ring access raises FontException. Plain Get
// reports an index out of range instead, and the operations that walk the points simply do
// nothing.
TEST(ContourModel, RingAccessorsOfAnEmptyContourRaise) {
  TContour empty(bcQuadraticTTF);
  EXPECT_THROW(empty.RealIndex(0), FontException);
  EXPECT_THROW(empty.RealPoint(1), FontException);
  EXPECT_THROW(empty.GetPointInfo(0), FontException);
  EXPECT_TRUE(empty.ToPath(false).empty());
  empty.InitFlags();
  empty.StartWithON();
  EXPECT_THROW(empty.Get(0), EArgumentOutOfRangeException);
}

// ---- streams

TEST(ContourModel, InternalStreamLayoutAndRoundTrip) {
  // The values of 1e7 in size lie exactly on the largest coordinate the loader accepts, so the
  // limit is inclusive.
  auto contour = MakeContour(bcCubicCFF, {{1.5, -2.25, true}, {1e7, 3, false}, {-0.125, -1e7, true}}, false);
  contour->Get(0)->Flags = {ttpfSelected};
  TMemoryStream stream;
  contour->SaveToStream(stream);
  // The header takes 5 bytes: two for the curve kind, one for closed, two for the count. Each
  // point takes 17: two doubles and the on-curve byte.
  ASSERT_EQ(stream.Size(), 5 + 17 * 3);
  const std::vector<uint8_t> bytes = Bytes(stream);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), (std::vector<uint8_t>{0, 1, 0, 0, 3}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 13), DoubleBytes(1.5));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 21), DoubleBytes(-2.25));
  // The first on-curve byte follows the header and two doubles, 5 + 16 = 21; the next lies 17
  // bytes further, at 38.
  EXPECT_EQ(bytes[21], 1);
  EXPECT_EQ(bytes[38], 0);

  // Loading replaces what was there (the old points are freed).
  auto loaded = MakeContour(bcQuadraticTTF, {{5, 5, true}});
  // Saving leaves the position at the end, so it must be rewound before loading.
  stream.SetPosition(0);
  loaded->LoadFromStream(stream);
  EXPECT_EQ(loaded->BezierCurve(), bcCubicCFF);
  EXPECT_FALSE(loaded->Closed());
  ASSERT_EQ(loaded->Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(loaded->Get(i)->IsEqual(*contour->Get(i)));
    EXPECT_TRUE(loaded->Get(i)->Flags.Empty());  // flags are not stored
  }

  // Any non-zero on-curve byte is on; the curve kind is the low byte.
  TMemoryStream patched;
  patched.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  patched.Memory()[0] = 0x01;
  patched.Memory()[1] = 0x00;
  patched.Memory()[38] = 2;
  patched.SetPosition(0);
  loaded->LoadFromStream(patched);
  EXPECT_EQ(loaded->BezierCurve(), bcQuadraticTTF);
  EXPECT_TRUE(loaded->Get(1)->OnCurve);

  // An empty contour: a zero count, read back as empty.
  TMemoryStream empty;
  TContour(bcQuadraticTTF).SaveToStream(empty);
  EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{0, 0, 1, 0, 0}));
  empty.SetPosition(0);
  loaded->LoadFromStream(empty);
  EXPECT_EQ(loaded->Count(), 0);
  EXPECT_TRUE(loaded->Closed());
}

// The count is stored in 16 bits, so 65535 points is the most this format can hold. The check has
// to come before the first write, or a refused save would leave a stray header.
TEST(ContourModel, InternalStreamRefusesWhatItCannotHold) {
  TContour big(bcQuadraticTTF);
  for (int32_t i = 0; i < 65536; ++i) big.AddCopy(TTrueTypePoint({1.0 * i, 0}, true));
  TMemoryStream stream;
  EXPECT_THROW(big.SaveToStream(stream), FontException);
  EXPECT_EQ(stream.Size(), 0);  // nothing half-written
  big.Delete(0);
  big.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 5 + 17 * 65535);

  // A count the stream cannot back is an error, and the contour is kept.
  auto kept = MakeContour(bcCubicCFF, {{1, 1, true}});
  TMemoryStream shortStream;
  MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 1, true}}, false)->SaveToStream(shortStream);
  // Two points take 39 bytes; dropping one cuts off just the last on-curve byte, so the header and
  // nearly all the data still look valid.
  shortStream.SetSize(shortStream.Size() - 1);
  shortStream.SetPosition(0);
  EXPECT_THROW(kept->LoadFromStream(shortStream), FontException);
  ASSERT_EQ(kept->Count(), 1);
  EXPECT_EQ(kept->BezierCurve(), bcCubicCFF);
  EXPECT_TRUE(kept->Closed());
}

TEST(ContourModel, StreamsRefuseCoordinatesAndCurveKindsNoContourHas) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    uint16_t kind;
    double x, y;
  };
  // Each row breaks one rule only. The last has harmless coordinates, so nothing but its curve
  // kind can cause the refusal.
  const Case cases[] = {
      {"NaN", bcCubicCFF, nan, 0},
      {"infinity", bcCubicCFF, 0, inf},
      {"minus infinity", bcCubicCFF, -inf, 0},
      {"1e8", bcCubicCFF, 1e8, 0},
      {"-1e8", bcCubicCFF, 0, -1e8},
      {"just beyond 1e7", bcCubicCFF, std::nextafter(1e7, 2e7), 0},
      {"curve kind 101", 101, 1, 1},
  };
  for (const Case& c : cases) {
    // Both formats are written by hand, because they differ in the width of the count and in the
    // place and width of the on-curve value.
    for (bool project : {false, true}) {
      TMemoryStream stream;
      WriteUInt16BE(stream, c.kind);
      WriteBoolean(stream, false);
      if (project) {
        WriteInt32BE(stream, 2);
      } else {
        WriteUInt16BE(stream, 2);
      }
      // The good point comes first, so the loader meets the bad one after it has already read
      // something it must not keep.
      for (const P& p : {P{5, 5, true}, P{c.x, c.y, true}}) {
        if (project) WriteUInt16BE(stream, 1);
        WriteDouble(stream, p.x);
        WriteDouble(stream, p.y);
        if (!project) WriteBoolean(stream, true);
      }
      stream.SetPosition(0);
      // Curve kind, closed state and points all differ from those in the stream, so any value that
      // leaked in before the failure is noticed.
      auto kept = MakeContour(bcQuadraticTTF, {{1, 2, true}, {3, 4, false}});
      if (project) {
        EXPECT_THROW(kept->LoadFromProjectStream(stream, 3), FontException) << c.name;
      } else {
        EXPECT_THROW(kept->LoadFromStream(stream), FontException) << c.name;
      }
      ASSERT_EQ(kept->Count(), 2) << c.name;
      EXPECT_EQ(kept->BezierCurve(), bcQuadraticTTF);
      EXPECT_TRUE(kept->Closed());
      EXPECT_EQ(kept->Get(0)->Coordinate, (TCoordinatePoint{1, 2}));
      EXPECT_FALSE(kept->Get(1)->OnCurve);
    }
  }
}

TEST(ContourModel, ProjectStreamLayoutAndVersions) {
  auto contour = MakeContour(bcCubicCFF, {{1.5, -2.25, true}, {4, 8, false}}, false);
  TMemoryStream stream;
  contour->SaveToProjectStream(stream);
  // The header takes 7 bytes here, as the count is 32 bits wide. Each point takes 18: an on-curve
  // word, then two doubles.
  ASSERT_EQ(stream.Size(), 7 + 18 * 2);
  const std::vector<uint8_t> bytes = Bytes(stream);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
            (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 2, 0, 1}));  // kind, closed, count, first on-curve word
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 9, bytes.begin() + 17), DoubleBytes(1.5));
  EXPECT_EQ(bytes[26], 0);  // second point: off
  // The second point starts at 7 + 18 = 25 and its word fills bytes 25 and 26. This byte is the
  // lowest one of X, which is zero for 4.0.
  EXPECT_EQ(bytes[27], 0);

  TContour loaded(bcQuadraticTTF);
  stream.SetPosition(0);
  loaded.LoadFromProjectStream(stream, 3);
  EXPECT_FALSE(loaded.Closed());
  EXPECT_EQ(loaded.BezierCurve(), bcCubicCFF);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_TRUE(loaded.Get(0)->IsEqual(*contour->Get(0)));
  EXPECT_TRUE(loaded.Get(1)->IsEqual(*contour->Get(1)));

  // Version 2 has no closed byte: the count follows the curve kind, and
  // Closed keeps its value. Only the value 1 is on.
  TMemoryStream old;
  WriteUInt16BE(old, 0);
  WriteInt32BE(old, 2);
  // A 2 reads as off here, whereas the internal format takes any non-zero byte as on.
  WriteUInt16BE(old, 2);
  WriteDouble(old, 3);
  WriteDouble(old, 4);
  WriteUInt16BE(old, 1);
  WriteDouble(old, 5);
  WriteDouble(old, 6);
  // Both starting values are tried, since a loader that forced either one would pass with the
  // other.
  for (bool closed : {true, false}) {
    TContour v2(bcCubicCFF);
    v2.SetClosed(closed);
    old.SetPosition(0);
    v2.LoadFromProjectStream(old, 2);
    EXPECT_EQ(v2.Closed(), closed);
    EXPECT_EQ(v2.BezierCurve(), bcQuadraticTTF);
    ASSERT_EQ(v2.Count(), 2);
    EXPECT_FALSE(v2.Get(0)->OnCurve);
    EXPECT_TRUE(v2.Get(1)->OnCurve);
    EXPECT_EQ(v2.Get(1)->Coordinate, (TCoordinatePoint{5, 6}));
  }

  // A count of zero or below means no points.
  for (int32_t count : {0, -5}) {
    TMemoryStream none;
    WriteUInt16BE(none, 1);
    WriteBoolean(none, true);
    WriteInt32BE(none, count);
    none.SetPosition(0);
    // The existing point must go and the curve kind must change: such a count is a valid empty
    // contour, not an error.
    auto replaced = MakeContour(bcQuadraticTTF, {{1, 1, true}});
    replaced->LoadFromProjectStream(none, 3);
    EXPECT_EQ(replaced->Count(), 0);
    EXPECT_EQ(replaced->BezierCurve(), bcCubicCFF);
  }

  // A count of two billion points in a short stream is refused at once.
  TMemoryStream huge;
  WriteUInt16BE(huge, 0);
  WriteBoolean(huge, true);
  // At 18 bytes each, 2147483647 points need about 38.7 billion bytes. That product does not fit
  // in 32 bits, so the comparison with the two bytes left must be made in a wider type, and before
  // any memory is reserved.
  WriteInt32BE(huge, 0x7FFFFFFF);
  WriteUInt16BE(huge, 1);
  huge.SetPosition(0);
  auto kept = MakeContour(bcQuadraticTTF, {{1, 1, true}});
  EXPECT_THROW(kept->LoadFromProjectStream(huge, 3), FontException);
  EXPECT_EQ(kept->Count(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
