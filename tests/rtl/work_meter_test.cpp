#include "rtl/work_meter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(WorkMeter, OutsideAnOperationNothingIsCountedOrRefused) {
  ASSERT_EQ(TWorkMeter::Current(), nullptr);
  TWorkMeter::Charge(wkObject, int64_t{1} << 50, "anything");
  TWorkMeter::ChargeMemory(int64_t{1} << 50, "anything");
  EXPECT_EQ(TWorkMeter::Current(), nullptr);
}

TEST(WorkMeter, ABudgetSpentEndsTheOperationNamingWhatSpentIt) {
  const int64_t size = 1000;
  TWorkMeter meter("font", size);
  const int64_t budget = TWorkMeter::BudgetFor(size);
  EXPECT_EQ(meter.Budget(), budget);
  TWorkMeter::Charge(wkVisit, budget - 10, "coverage ids");
  EXPECT_EQ(meter.Count(wkVisit), budget - 10);
  try {
    TWorkMeter::Charge(wkObject, 1, "glyph class names");
    FAIL() << "the budget was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more work than its size allows (glyph class names)");
  }
  // Spent once, spent for good: a handler that swallowed the error meets it
  // again at the next charge.
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, 1, "coverage ids"), EWorkBudgetSpent);
}

// A charge made while the refusal unwinds the stack (an update of the
// layout closed by a destructor charges its work) raises no second error,
// which would end the program: a font's save refused inside such an update
// did.
TEST(WorkMeter, ChargesWhileTheRefusalUnwindsRaiseNothing) {
  struct TClosesAnUpdate {
    ~TClosesAnUpdate() { TWorkMeter::Charge(wkVisit, 1000, "closing the update"); }
  };
  TWorkMeter meter("font", 0);
  try {
    const TClosesAnUpdate update;
    TWorkMeter::Charge(wkVisit, meter.Budget() + 1, "glyph class comparisons");
    FAIL() << "the budget was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more work than its size allows (glyph class comparisons)");
  }
  EXPECT_EQ(meter.Count(wkVisit), meter.Budget() + 1001);
  // Unwound, the spent meter refuses again.
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, 1, "coverage ids"), EWorkBudgetSpent);
}

TEST(WorkMeter, MemoryHasABoundOfItsOwn) {
  TWorkMeter meter("project", 10);
  TWorkMeter::ChargeMemory(meter.MemoryBudget() / 2, "layers");
  EXPECT_EQ(meter.Count(wkAllocatedKB), meter.MemoryBudget() / 2 / 1024);
  try {
    TWorkMeter::ChargeMemory(meter.MemoryBudget(), "layers");
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The project needs more memory than its size allows (layers)");
  }
}

// Whatever allocates while a meter is current counts against its memory
// bound: every form of operator new, by the size the allocator reports.
// The allocation itself never raises (a destructor or a noexcept function
// may allocate); the next charge, or the check an operation makes before
// it returns, refuses.
TEST(WorkMeter, TheAllocationFunctionsCountTheMemoryLiveUnderTheMeter) {
  struct alignas(64) TAligned {
    char Bytes[4096];
  };
  TWorkMeter meter("font", 0);
  ASSERT_EQ(meter.Memory(), 0);
  auto single = std::make_unique<char>('x');
  EXPECT_GT(meter.Memory(), 0) << "the allocation functions of this program are not counting";
  auto array = std::make_unique<char[]>(100000);
  auto aligned = std::make_unique<TAligned>();
  std::unique_ptr<char[]> nothrow(new (std::nothrow) char[50000]);
  const int64_t held = meter.LiveMemory();
  EXPECT_GE(held, 100000 + 4096 + 50000);
  EXPECT_LT(held, 100000 + 4096 + 50000 + 1024);
  array.reset();
  aligned.reset();
  EXPECT_LT(meter.LiveMemory(), 50000 + 1024);
  EXPECT_EQ(meter.Memory(), held);  // the peak
  // Held by the memory bound, not charged as work besides.
  EXPECT_EQ(meter.Count(wkAllocatedKB), 0);
  nothrow.reset();

  // (Blocks left untouched: the test spends no time on their pages.)
  const auto tooMuch = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() + 1));
  try {
    TWorkMeter::Charge(wkVisit, 1, "points");
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (points)");
  }
  EXPECT_THROW(TWorkMeter::Check("the result"), EWorkBudgetSpent);
}

// Small blocks reach the bound as one large block does: the allocations
// keep their count on the thread and pass it to the meter when it reaches
// what the bound leaves, so the next charge refuses (reading nothing of the
// meter first), and no charge before it does.
TEST(WorkMeter, SmallBlocksThatPassTheMemoryBoundAreRefusedAtTheNextCharge) {
  constexpr int64_t kBlock = 1000;
  TWorkMeter meter("font", 0);
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(static_cast<size_t>(meter.MemoryBudget() / kBlock + 1));
  int64_t allocated = static_cast<int64_t>(blocks.capacity() * sizeof(blocks[0]));
  while (allocated + kBlock <= meter.MemoryBudget()) {
    blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    allocated += kBlock;
    TWorkMeter::Charge(wkVisit, 1, "blocks");
  }
  blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
  try {
    TWorkMeter::Charge(wkVisit, 1, "blocks");
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (blocks)");
  }
}

// Freeing what was there before the meter opened (a container's old data)
// or what another thread allocated buys the operation nothing: the live
// count never goes below nothing. What the operation frees of its own it
// may allocate again.
TEST(WorkMeter, MemoryFreedThatTheMeterDidNotSeeBuysNothing) {
  auto before = std::make_unique_for_overwrite<char[]>(1 << 20);
  std::unique_ptr<char[]> otherThread;
  std::thread([&otherThread] { otherThread = std::make_unique_for_overwrite<char[]>(1 << 20); }).join();
  TWorkMeter counting(TWorkMeter::Unbounded());
  TWorkMeter meter("project", 0);
  before.reset();
  otherThread.reset();
  EXPECT_EQ(meter.LiveMemory(), 0);
  EXPECT_EQ(meter.Memory(), 0);
  for (int round = 0; round < 4; ++round) {
    const auto own = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() / 2));
    TWorkMeter::Charge(wkVisit, 1, "rounds");
  }
  EXPECT_LT(meter.Memory(), meter.MemoryBudget() / 2 + 4096);
  EXPECT_EQ(counting.Memory(), meter.Memory());
  const auto tooMuch = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() + 1));
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, 1, "rounds"), EWorkBudgetSpent);
}

// Outside an operation, and on a thread without a meter, nothing counts.
TEST(WorkMeter, AllocationsOnAThreadWithoutAMeterAreNotCounted) {
  TWorkMeter meter("font", 0);
  std::thread([] {
    const auto elsewhere = std::make_unique_for_overwrite<char[]>(size_t{64} << 20);
    EXPECT_EQ(TWorkMeter::Current(), nullptr);
  }).join();
  EXPECT_LT(meter.Memory(), 4096);
  TWorkMeter::Charge(wkVisit, 1, "nothing");
}

TEST(WorkMeter, AnOperationInsideAnotherChargesTheOuterOne) {
  TWorkMeter outer("font", 1);
  {
    TWorkMeter inner("layout table", int64_t{1} << 30);
    EXPECT_TRUE(inner.Nested());
    EXPECT_EQ(TWorkMeter::Current(), &outer);
    // The inner table's own size buys nothing: the font's budget holds.
    EXPECT_THROW(TWorkMeter::Charge(wkVisit, outer.Budget() + 1, "lookups"), EWorkBudgetSpent);
  }
  EXPECT_EQ(TWorkMeter::Current(), &outer);
}

TEST(WorkMeter, ACountingMeterSeesEveryChargeAndAnOperationInsideItStillRefuses) {
  TWorkMeter counting(TWorkMeter::Unbounded());
  TWorkMeter::Charge(wkCompare, 5, "lookups");
  {
    TWorkMeter operation("font", 0);
    EXPECT_FALSE(operation.Nested());
    TWorkMeter::Charge(wkVisit, 7, "classes");
    EXPECT_EQ(operation.Count(wkVisit), 7);
    EXPECT_THROW(TWorkMeter::Charge(wkObject, operation.Budget(), "masters"), EWorkBudgetSpent);
  }
  EXPECT_EQ(TWorkMeter::Current(), &counting);
  EXPECT_EQ(counting.Count(wkCompare), 5);
  EXPECT_EQ(counting.Count(wkVisit), 7);
  EXPECT_GT(counting.Count(wkObject), 0);
  TWorkMeter::Charge(wkObject, int64_t{1} << 40, "masters");  // never refused
}

TEST(WorkMeter, EachThreadHasItsOwnMeter) {
  TWorkMeter meter("font", 0);
  std::thread other([] {
    EXPECT_EQ(TWorkMeter::Current(), nullptr);
    TWorkMeter::Charge(wkVisit, int64_t{1} << 40, "shaping");
  });
  other.join();
  EXPECT_EQ(meter.Count(wkVisit), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
