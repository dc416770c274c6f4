/*
 * These tests build a list of contour pairs with AddPair and check how it is counted, promoted and
 * pruned. Pairs are addressed by their position of insertion, so the order of the AddPair calls
 * fixes which index each expectation reads. FixCertains rewrites the stored match kinds in place,
 * while removal takes two steps, marking and then RemoveMarked.
 */
#include "font/geometry/contour_pairs.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class ContourPairsTest : public ::testing::Test {
 protected:
  // Only the identities of the contours matter to the list.
  TContour A{bcQuadraticTTF};
  TContour B{bcQuadraticTTF};
  TContour C{bcQuadraticTTF};
  TContourPairs pairs;
};

TEST_F(ContourPairsTest, CountAsContour1SeparatesCrossingsFromTheRest) {
  EXPECT_EQ(pairs.CountAsContour1(&A).CountSure, 0);
  EXPECT_EQ(pairs.CountAsContour1(&A).CountMaybe, 0);
  pairs.AddPair(&A, &B, cmInside);
  pairs.AddPair(&A, &C, cmInside);
  pairs.AddPair(&A, &B, cmThroughMaybe);
  pairs.AddPair(&A, &C, cmThroughFine);
  pairs.AddPair(&B, &A, cmThroughMaybe);
  // A stands first in four pairs. Two insides and one fine crossing make 3 sure, the possible
  // crossing makes 1 maybe, and the pair that has A second adds nothing.
  const TContourPairCount a = pairs.CountAsContour1(&A);
  EXPECT_EQ(a.CountSure, 3);
  EXPECT_EQ(a.CountMaybe, 1);
  const TContourPairCount c = pairs.CountAsContour1(&C);
  EXPECT_EQ(c.CountSure, 0);
  EXPECT_EQ(c.CountMaybe, 0);
}

TEST_F(ContourPairsTest, FixCertainsWithoutContainmentMakesDirectionPairsUncertain) {
  pairs.AddPair(&A, &B, cmThroughDir);
  pairs.FixCertains();
  EXPECT_EQ(pairs.Pair(0).ContourMatch(), cmThroughMaybe);
}

TEST_F(ContourPairsTest, FixCertainsConfirmsTheCrossingWithTheHolderOfTheCounter) {
  pairs.AddPair(&A, &B, cmThroughDir);
  pairs.AddPair(&B, &C, cmInside);
  pairs.AddPair(&A, &C, cmThroughMaybe);
  // A crossing of another first contour is not confirmed.
  pairs.AddPair(&C, &C, cmThroughMaybe);
  // A crosses B and B lies inside C, so the possible crossing of A with C at index 2 becomes a
  // fine one.
  pairs.FixCertains();
  EXPECT_EQ(pairs.Pair(0).ContourMatch(), cmThroughDir);
  EXPECT_EQ(pairs.Pair(1).ContourMatch(), cmInside);
  EXPECT_EQ(pairs.Pair(2).ContourMatch(), cmThroughFine);
  EXPECT_EQ(pairs.Pair(3).ContourMatch(), cmThroughMaybe);
}

TEST_F(ContourPairsTest, RemoveMarkedRemovesExactlyThePairsOfTheFirstContour) {
  pairs.AddPair(&A, &B, cmInside);
  pairs.AddPair(&C, &B, cmInside);
  pairs.AddPair(&A, &C, cmThroughMaybe);
  pairs.AddPair(&B, &A, cmInside);
  EXPECT_TRUE(pairs.SecondContains(&C));
  pairs.MarkForRemovalFirstContains(&A);
  EXPECT_TRUE(pairs.Pair(0).MarkedForRemoval());
  EXPECT_FALSE(pairs.Pair(1).MarkedForRemoval());
  // Marking alone changes no answer.
  EXPECT_TRUE(pairs.SecondContains(&C));
  pairs.RemoveMarked();
  // The survivors close up in their old order, so old indices 1 and 3 become 0 and 1.
  ASSERT_EQ(pairs.Count(), 2);
  EXPECT_EQ(pairs.Pair(0).Contour1(), &C);
  EXPECT_EQ(pairs.Pair(1).Contour1(), &B);
  EXPECT_FALSE(pairs.SecondContains(&C));
  EXPECT_TRUE(pairs.SecondContains(&B));
  EXPECT_TRUE(pairs.SecondContains(&A));
  EXPECT_THROW(pairs.Pair(2), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
