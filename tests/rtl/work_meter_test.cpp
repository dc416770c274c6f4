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
  // (What a block takes with the allocation functions' own bytes.)
  int64_t perBlock = 0;
  {
    const TWorkMeter probe(TWorkMeter::Unbounded());
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    perBlock = probe.LiveMemory();
  }
  ASSERT_GE(perBlock, kBlock);
  TWorkMeter meter("font", 0);
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(static_cast<size_t>(meter.MemoryBudget() / kBlock + 1));
  const int64_t reserved = meter.LiveMemory();
  int64_t allocated = reserved;
  while (allocated + perBlock <= meter.MemoryBudget()) {
    blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    allocated += perBlock;
    TWorkMeter::Charge(wkVisit, 1, "blocks");
  }
  EXPECT_EQ(meter.LiveMemory(), allocated);
  blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
  try {
    TWorkMeter::Charge(wkVisit, 1, "blocks");
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (blocks)");
  }
}

// Freeing what was there before the meter opened (a container's old data)
// or what another thread allocated buys the operation nothing, also while
// it holds blocks of its own: each block carries the meter it was made
// under. What the operation frees of its own it may allocate again; what an
// inner meter made and an outer one frees is taken off both.
TEST(WorkMeter, MemoryFreedThatTheMeterDidNotSeeBuysNothing) {
  constexpr size_t kMB = 1 << 20;
  {
    auto found = std::make_unique_for_overwrite<char[]>(64 * kMB);
    TWorkMeter meter("font", 64 * kMB);
    const auto first = std::make_unique_for_overwrite<char[]>(8 * kMB);
    found.reset();
    const auto second = std::make_unique_for_overwrite<char[]>(8 * kMB);
    EXPECT_GE(meter.LiveMemory(), int64_t{16 * kMB});
    EXPECT_LT(meter.Memory(), int64_t{16 * kMB} + 1024);
    TWorkMeter::Charge(wkVisit, 1, "rounds");
  }
  {
    TWorkMeter outer(TWorkMeter::Unbounded());
    auto outerBlock = std::make_unique_for_overwrite<char[]>(4 * kMB);
    std::unique_ptr<char[]> innerBlock;
    {
      TWorkMeter inner("font", 0);
      innerBlock = std::make_unique_for_overwrite<char[]>(2 * kMB);
      outerBlock.reset();
      EXPECT_GE(inner.LiveMemory(), int64_t{2 * kMB});
      EXPECT_LT(outer.LiveMemory(), int64_t{2 * kMB} + 1024);
    }
    innerBlock.reset();
    EXPECT_LT(outer.LiveMemory(), 1024);
  }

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

// The allocation functions handed to C libraries count as operator new
// does, and a refusal of memory names the step that holds it, not the charge
// that found the bound passed.
TEST(WorkMeter, LibraryBlocksAreCountedAndTheRefusalNamesTheStepHoldingTheMemory) {
  TWorkMeter meter("font", 0);
  TWorkMeter::Charge(wkVisit, 1, "compressed tables");
  void* library = CountedMalloc(static_cast<size_t>(meter.MemoryBudget() / 2));
  ASSERT_NE(library, nullptr);
  EXPECT_GE(meter.LiveMemory(), meter.MemoryBudget() / 2);
  TWorkMeter::Charge(wkVisit, 1, "glyph names");
  const auto names = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() / 3));
  TWorkMeter::Charge(wkVisit, 1, "the table directory");
  const auto directory = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() / 4));
  try {
    TWorkMeter::Check("the font written");
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (compressed tables)");
  }
  CountedFree(library);
  CountedFree(nullptr);
  EXPECT_LT(meter.LiveMemory(), meter.MemoryBudget() * 3 / 5);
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

// A worker the operation waits for (a program's output read on a thread of
// its own) counts what it makes for the operation, which charges it while it
// waits: 64 MB made there pass a bound of 6 MB.
TEST(WorkMeter, MemoryAWorkerMakesForTheOperationIsChargedToIt) {
  constexpr size_t kMB = 1 << 20;
  const auto work = [](TWorkerMemory& aLent, size_t aBytes) {
    std::thread([&aLent, aBytes] {
      const TWorkerMemory::TScope scope(aLent);
      const auto output = std::make_unique_for_overwrite<char[]>(aBytes);
    }).join();
  };
  {
    TWorkMeter meter("font", 0);
    TWorkerMemory lent;
    work(lent, kMB);
    lent.Charge("the program's output");
    EXPECT_GE(meter.Memory(), int64_t{kMB});
    EXPECT_LT(meter.Memory(), int64_t{kMB} + 64 * 1024);
    work(lent, 64 * kMB);
    try {
      lent.Charge("the program's output");
      FAIL() << "the memory bound was not refused";
    } catch (const EWorkBudgetSpent& e) {
      EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (the program's output)");
    }
  }
  // Outside an operation the worker counts nothing.
  TWorkerMemory unlent;
  work(unlent, 64 * kMB);
  unlent.Charge("the program's output");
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

// A structure that makes much from little by design grows the operation's
// bounds by what its domain admits: what the file's size alone would refuse
// passes, and the bounds stay bounds. A meter that only counts has none to
// grow, also when opened inside a bounded one, whose bounds grow then.
TEST(WorkMeter, AdmittingADomainGrowsTheBoundsOfTheOperation) {
  {
    TWorkMeter meter("font", 0);
    EXPECT_THROW(TWorkMeter::Charge(wkVisit, meter.Budget() + 1, "cmap mappings"), EWorkBudgetSpent);
  }
  TWorkMeter meter("font", 0);
  const int64_t budget = meter.Budget();
  const int64_t memory = meter.MemoryBudget();
  TWorkMeter::AdmitDomain(budget, memory);
  EXPECT_EQ(meter.Budget(), 2 * budget);
  EXPECT_EQ(meter.MemoryBudget(), 2 * memory);
  TWorkMeter::Charge(wkVisit, budget + 1, "cmap mappings");
  TWorkMeter::ChargeMemory(memory + 1, "cmap mappings");
  {
    TWorkMeter counting(TWorkMeter::Unbounded());
    TWorkMeter::AdmitDomain(budget, memory);
    EXPECT_EQ(counting.Budget(), -1);
    EXPECT_EQ(counting.MemoryBudget(), -1);
  }
  EXPECT_EQ(meter.Budget(), 3 * budget);
  EXPECT_EQ(meter.MemoryBudget(), 3 * memory);
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, 2 * budget, "cmap mappings"), EWorkBudgetSpent);
}

// A domain of elements of one kind (the glyphs a font holds) pays for that
// many elements of the kind: they are counted and weigh nothing, the next
// weigh what they always do, and other kinds still spend the budget, which
// does not grow. The memory bound grows by what the domain admits. A meter
// that only counts, opened around the operation, weighs as it does.
TEST(WorkMeter, ElementsADomainAdmitsWeighNothingUpToItsCount) {
  TWorkMeter counting(TWorkMeter::Unbounded());
  TWorkMeter meter("font", 0);
  const int64_t budget = meter.Budget();
  const int64_t memory = meter.MemoryBudget();
  TWorkMeter::AdmitElements(wkGlyphLayer, 10, 4096);
  EXPECT_EQ(meter.Budget(), budget);
  EXPECT_EQ(meter.MemoryBudget(), memory + 4096);
  TWorkMeter::Charge(wkGlyphLayer, 4, "glyph layers");
  TWorkMeter::Charge(wkGlyphLayer, 6, "glyph layers");
  EXPECT_EQ(meter.Count(wkGlyphLayer), 10);
  EXPECT_EQ(meter.Units(), 0);
  EXPECT_EQ(counting.Units(), 0);
  TWorkMeter::Charge(wkGlyphLayer, 2, "glyph layers");
  EXPECT_EQ(meter.Units(), 2 * TWorkMeter::Weight(wkGlyphLayer));
  EXPECT_EQ(counting.Units(), meter.Units());
  TWorkMeter::AdmitElements(wkGlyphLayer, 1, 0);
  TWorkMeter::Charge(wkVisit, 5, "list searches");
  EXPECT_EQ(meter.Units(), 2 * TWorkMeter::Weight(wkGlyphLayer) + 5);
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, budget, "list searches"), EWorkBudgetSpent);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
