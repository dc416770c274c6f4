/*
 * Tests a list of point pointers that is also read as a ring, where an index past either end wraps
 * round to a real point. Plain access and moves, by contrast, raise on an index outside the list.
 * A recording subclass logs the notifications, which shows which operations count as a point
 * entering or leaving and which merely reorder.
 */
#include "font/glyph/point_object_list.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

struct TTestPoint {
  char Name = '?';
};

// A non-owning list that records every notification as "+a", "-a" or "~a".
class TRecordingList : public TPointObjectList<TTestPoint> {
 public:
  using TPointObjectList::TPointObjectList;
  std::vector<std::string> Log;

 protected:
  // Neither added nor removed is logged as "~", which is how an extracted point shows up.
  void Notify(TTestPoint* const& aItem, TCollectionNotification aAction) override {
    const char sign = aAction == cnAdded ? '+' : aAction == cnRemoved ? '-' : '~';
    Log.push_back(std::string{sign, aItem->Name});
  }
};

class PointObjectList : public ::testing::Test {
 protected:
  std::array<TTestPoint, 5> fPoints{{{'a'}, {'b'}, {'c'}, {'d'}, {'e'}}};
  TRecordingList fList{bcCubicCFF};

  // The log is cleared so that a test sees just the notifications of its own steps.
  void Fill() {
    for (TTestPoint& p : fPoints) fList.Add(&p);
    fList.Log.clear();
  }
  std::string Order() const {
    std::string s;
    for (const TTestPoint* p : fList) s += p->Name;
    return s;
  }
};

TEST_F(PointObjectList, RingIndexesWrapWithTruncatingRemainder) {
  Fill();
  EXPECT_EQ(fList.BezierCurve(), bcCubicCFF);
  const struct {
    int32_t index, real;
  } cases[] = {{0, 0}, {4, 4}, {5, 0}, {7, 2}, {-1, 4}, {-5, 0}, {-6, 4}, {-12, 3},
               {INT32_MAX, INT32_MAX % 5}, {INT32_MIN, 5 + INT32_MIN % 5}};
  // A negative remainder has the count added: -12 % 5 is -2, which gives 3, while -5 leaves 0 and
  // needs no addition.
  for (const auto& c : cases) {
    EXPECT_EQ(fList.RealIndex(c.index), c.real) << c.index;
    EXPECT_EQ(fList.RealPoint(c.index), &fPoints[static_cast<size_t>(c.real)]) << c.index;
  }
  EXPECT_EQ(fList.PreviousIndex(0), 4);
  EXPECT_EQ(fList.NextIndex(4), 0);
  // INT32_MAX wraps to 2 before the step, giving 3; adding 1 first would overflow.
  EXPECT_EQ(fList.NextIndex(INT32_MAX), (INT32_MAX % 5 + 1) % 5);  // no overflow at the edge
  EXPECT_EQ(fList.PreviousIndex(INT32_MIN), (5 + INT32_MIN % 5 - 1) % 5);
  EXPECT_TRUE(fList.ValidIndex(0));
  EXPECT_TRUE(fList.ValidIndex(4));
  EXPECT_FALSE(fList.ValidIndex(5));
  EXPECT_FALSE(fList.ValidIndex(-1));
}

TEST_F(PointObjectList, EmptyRingRaisesInsteadOfDividingByZero) {
  EXPECT_THROW(fList.RealIndex(0), FontException);
  EXPECT_THROW(fList.RealPoint(-1), FontException);
  EXPECT_THROW(fList.PreviousIndex(3), FontException);
  EXPECT_THROW(fList.NextIndex(3), FontException);
  EXPECT_FALSE(fList.ValidIndex(0));
  fList.SetFirstPoint(2);  // nothing to rotate
  EXPECT_EQ(fList.Count(), 0);
}

TEST_F(PointObjectList, OnlyAddingAndRemovingNotify) {
  fList.Add(&fPoints[0]);
  fList.Insert(0, &fPoints[1]);
  fList.Add(&fPoints[2]);
  EXPECT_EQ(fList.Log, (std::vector<std::string>{"+a", "+b", "+c"}));
  fList.Log.clear();

  fList.Move(0, 2);
  fList.Exchange(0, 1);
  fList.Reverse();
  fList.SetFirstPoint(1);
  fList.Put(0, fList.Get(0));  // the same point: nothing leaves the list
  EXPECT_TRUE(fList.Log.empty());

  // By now the order is a, c, b. Replacing a logs its removal before the arrival of d, then d is
  // deleted, c extracted, and Clear drops b.
  fList.Put(0, &fPoints[3]);
  fList.Delete(0);
  EXPECT_EQ(fList.Extract(0)->Name, 'c');
  fList.Clear();
  EXPECT_EQ(fList.Log, (std::vector<std::string>{"-a", "+d", "-d", "~c", "-b"}));
}

TEST_F(PointObjectList, ReorderingKeepsTheRing) {
  Fill();
  fList.SetFirstPoint(2);
  EXPECT_EQ(Order(), "cdeab");
  fList.SetFirstPoint(0);
  // Neither zero nor a negative index turns the ring; wrapping -3 to 2 would have put e first.
  fList.SetFirstPoint(-3);
  EXPECT_EQ(Order(), "cdeab");
  fList.SetFirstPoint(8);  // eight single steps round a ring of five
  EXPECT_EQ(Order(), "abcde");

  // The target index counts after the removal: without b the list is acde, and b goes in at 3.
  fList.Move(1, 3);
  EXPECT_EQ(Order(), "acdbe");
  fList.Move(4, 0);
  EXPECT_EQ(Order(), "eacdb");
  fList.Reverse();
  EXPECT_EQ(Order(), "bdcae");
  EXPECT_THROW(fList.Move(0, 5), EArgumentOutOfRangeException);
  EXPECT_THROW(fList.Get(5), EArgumentOutOfRangeException);
  EXPECT_TRUE(fList.Log.empty());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
