#include "rtl/work_meter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/work_refusal.h"
namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(WorkMeter, OutsideAnOperationNothingIsCountedOrRefused) {
  ASSERT_EQ(TWorkMeter::Current(), nullptr);
  TWorkMeter::Charge(wkObject, int64_t{1} << 50, TWorkStep::FontRead);
  TWorkMeter::ChargeMemory(int64_t{1} << 50, TWorkStep::FontRead);
  EXPECT_EQ(TWorkMeter::Current(), nullptr);
}

TEST(WorkMeter, ABudgetSpentEndsTheOperationNamingWhatSpentIt) {
  const int64_t size = 1000;
  TWorkMeter meter("font", size);
  const int64_t budget = TWorkMeter::BudgetFor(size);
  EXPECT_EQ(meter.Budget(), budget);
  TWorkMeter::Charge(wkVisit, budget - 10, TWorkStep::CoverageTables);
  EXPECT_EQ(meter.Count(wkVisit), budget - 10);
  try {
    TWorkMeter::Charge(wkObject, 1, TWorkStep::GlyphClassNames);
    FAIL() << "the budget was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more work than its size allows (glyph class names)");
  }
  // Spent once, spent for good: a handler that swallowed the error meets it
  // again at the next charge.
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, 1, TWorkStep::CoverageTables), EWorkBudgetSpent);
}

// A charge made while the refusal unwinds the stack (an update of the
// layout closed by a destructor charges its work) raises no second error,
// which would end the program: a font's save refused inside such an update
// did.
TEST(WorkMeter, ChargesWhileTheRefusalUnwindsRaiseNothing) {
  struct TClosesAnUpdate {
    ~TClosesAnUpdate() { TWorkMeter::Charge(wkVisit, 1000, TWorkStep::LayoutObjects); }
  };
  TWorkMeter meter("font", 0);
  try {
    const TClosesAnUpdate update;
    TWorkMeter::Charge(wkVisit, meter.Budget() + 1, TWorkStep::GlyphClassComparisons);
    FAIL() << "the budget was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more work than its size allows (glyph class comparisons)");
  }
  EXPECT_EQ(meter.Count(wkVisit), meter.Budget() + 1001);
  // Unwound, the spent meter refuses again.
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, 1, TWorkStep::CoverageTables), EWorkBudgetSpent);
}

TEST(WorkMeter, MemoryHasABoundOfItsOwn) {
  TWorkMeter meter("project", 10);
  TWorkMeter::ChargeMemory(meter.MemoryBudget() / 2, TWorkStep::GlyphLayers);
  EXPECT_EQ(meter.Count(wkAllocatedKB), meter.MemoryBudget() / 2 / 1024);
  try {
    TWorkMeter::ChargeMemory(meter.MemoryBudget(), TWorkStep::GlyphLayers);
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The project needs more memory than its size allows (glyph layers)");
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
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::GlyphPoints);
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    // (Held outside any step's scope: the operation's own.)
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows");
  }
  EXPECT_THROW(TWorkMeter::Check(TWorkStep::FontRead), EWorkBudgetSpent);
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
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::LayoutObjects);
  }
  EXPECT_EQ(meter.LiveMemory(), allocated);
  blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
  try {
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::LayoutObjects);
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows");
  }
}

// A free counts against a meter only up to what the meter holds: freeing
// what was there before it opened (a container's old data) or what another
// thread allocated takes its live bytes to nothing, never below, so what
// the thread allocated less what it freed since the meter opened is never
// more than the meter counts. What an inner meter made and an outer one
// frees is taken off both.
TEST(WorkMeter, FreesCountOnlyUpToWhatTheMeterHolds) {
  constexpr size_t kMB = 1 << 20;
  {
    auto found = std::make_unique_for_overwrite<char[]>(64 * kMB);
    TWorkMeter meter("font", 64 * kMB);
    const auto first = std::make_unique_for_overwrite<char[]>(8 * kMB);
    found.reset();
    EXPECT_EQ(meter.LiveMemory(), 0);
    const auto second = std::make_unique_for_overwrite<char[]>(8 * kMB);
    EXPECT_GE(meter.LiveMemory(), int64_t{8 * kMB});
    EXPECT_LT(meter.Memory(), int64_t{8 * kMB} + 8192);
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::Lookups);
  }
  {
    TWorkMeter outer(TWorkMeter::Unbounded());
    auto outerBlock = std::make_unique_for_overwrite<char[]>(4 * kMB);
    std::unique_ptr<char[]> innerBlock;
    {
      TWorkMeter inner("font", 0);
      innerBlock = std::make_unique_for_overwrite<char[]>(2 * kMB);
      EXPECT_GE(inner.LiveMemory(), int64_t{2 * kMB});
      outerBlock.reset();
      EXPECT_EQ(inner.LiveMemory(), 0);
      EXPECT_GE(outer.LiveMemory(), int64_t{2 * kMB});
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
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::Lookups);
  }
  EXPECT_LT(meter.Memory(), meter.MemoryBudget() / 2 + 4096);
  EXPECT_EQ(counting.Memory(), meter.Memory());
  const auto tooMuch = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() + 1));
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, 1, TWorkStep::Lookups), EWorkBudgetSpent);
}

// The allocation functions handed to C libraries count as operator new
// does, and a refusal of memory names the step whose scopes hold the most,
// not the charge that found the bound passed.
TEST(WorkMeter, LibraryBlocksAreCountedAndTheRefusalNamesTheStepHoldingTheMemory) {
  TWorkMeter meter("font", 0);
  const auto in = [](TWorkStep aStep, auto aAllocate) {
    const TWorkMeter::TStep scope(aStep);
    return aAllocate();
  };
  void* library = in(TWorkStep::BytesInflated, [&] { return CountedMalloc(static_cast<size_t>(meter.MemoryBudget() / 2)); });
  ASSERT_NE(library, nullptr);
  EXPECT_GE(meter.LiveMemory(), meter.MemoryBudget() / 2);
  TWorkMeter::Charge(wkVisit, 1, TWorkStep::GlyphNames);
  const auto names = in(TWorkStep::GlyphNames, [&] {
    return std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() / 3));
  });
  const auto directory = in(TWorkStep::FontWritten, [&] {
    return std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() / 4));
  });
  try {
    TWorkMeter::Check(TWorkStep::FontWritten);
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (bytes inflated)");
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
  TWorkMeter::Charge(wkVisit, 1, TWorkStep::FontRead);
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
    lent.Charge(TWorkStep::HintingProgramOutput);
    EXPECT_GE(meter.Memory(), int64_t{kMB});
    EXPECT_LT(meter.Memory(), int64_t{kMB} + 64 * 1024);
    work(lent, 64 * kMB);
    try {
      lent.Charge(TWorkStep::HintingProgramOutput);
      FAIL() << "the memory bound was not refused";
    } catch (const EWorkBudgetSpent& e) {
      EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (the hinting program's output)");
    }
  }
  // Outside an operation the worker counts nothing.
  TWorkerMemory unlent;
  work(unlent, 64 * kMB);
  unlent.Charge(TWorkStep::HintingProgramOutput);
}

TEST(WorkMeter, AnOperationInsideAnotherChargesTheOuterOne) {
  TWorkMeter outer("font", 1);
  {
    TWorkMeter inner("layout table", int64_t{1} << 30);
    EXPECT_TRUE(inner.Nested());
    EXPECT_EQ(TWorkMeter::Current(), &outer);
    // The inner table's own size buys nothing: the font's budget holds.
    EXPECT_THROW(TWorkMeter::Charge(wkVisit, outer.Budget() + 1, TWorkStep::Lookups), EWorkBudgetSpent);
  }
  EXPECT_EQ(TWorkMeter::Current(), &outer);
}

// A memo of the thread's kept for the operation: dropped as an operation
// opens (on its own, or under meters that only count), never as one opens
// inside another, whose work is the outer one's (a layout table read in an
// import keeps the import's walks).
TEST(WorkMeter, AnOperationInsideAnotherKeepsTheOuterOnesMemos) {
  struct TMemo : work_meter_detail::TThreadState::TExtension {
    int Dropped = 0;
    void OperationOpens() noexcept override { ++Dropped; }
  };
  constexpr auto kSlot = work_meter_detail::TThreadState::esRegionSearches;
  auto made = std::make_unique<TMemo>();
  const TMemo& memo = *made;
  work_meter_detail::SetThreadExtension(kSlot, std::move(made));
  {
    const TWorkMeter import("font", 1);
    EXPECT_EQ(memo.Dropped, 1);
    { const TWorkMeter table("layout table", 1); }
    {
      const TWorkMeter counting(TWorkMeter::Unbounded());
      const TWorkMeter table("layout table", 1);
    }
    EXPECT_EQ(memo.Dropped, 1);
  }
  {
    const TWorkMeter counting(TWorkMeter::Unbounded());
    EXPECT_EQ(memo.Dropped, 2);
    const TWorkMeter import("font", 1);
    EXPECT_EQ(memo.Dropped, 3);
    const TWorkMeter table("layout table", 1);
    EXPECT_EQ(memo.Dropped, 3);
  }
  work_meter_detail::SetThreadExtension(kSlot, nullptr);
}

// An input an operation reads besides its own (a web save's read-back of
// the file it wrote) adds the bounds an operation on it alone would have,
// to the one bound both are judged against; a meter spent stays spent.
TEST(WorkMeter, AnInputReadBesidesAddsItsOwnBounds) {
  TWorkMeter counting(TWorkMeter::Unbounded());
  TWorkMeter meter("font", 1000);
  const int64_t memory = meter.MemoryBudget();
  TWorkMeter::AddInput(500);
  EXPECT_EQ(meter.Budget(), TWorkMeter::BudgetFor(1000) + TWorkMeter::BudgetFor(500));
  EXPECT_EQ(meter.Size(), 1000);
  EXPECT_GT(meter.MemoryBudget(), memory);
  EXPECT_EQ(counting.Budget(), -1);
  TWorkMeter::Charge(wkVisit, TWorkMeter::BudgetFor(1000) + 1, TWorkStep::Lookups);
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, TWorkMeter::BudgetFor(500), TWorkStep::Lookups), EWorkBudgetSpent);
  TWorkMeter::AddInput(int64_t{1} << 30);
  EXPECT_THROW(TWorkMeter::Check(TWorkStep::Lookups), EWorkBudgetSpent);
}

TEST(WorkMeter, ACountingMeterSeesEveryChargeAndAnOperationInsideItStillRefuses) {
  TWorkMeter counting(TWorkMeter::Unbounded());
  TWorkMeter::Charge(wkCompare, 5, TWorkStep::Lookups);
  {
    TWorkMeter operation("font", 0);
    EXPECT_FALSE(operation.Nested());
    TWorkMeter::Charge(wkVisit, 7, TWorkStep::GlyphClasses);
    EXPECT_EQ(operation.Count(wkVisit), 7);
    EXPECT_THROW(TWorkMeter::Charge(wkObject, operation.Budget(), TWorkStep::FontMasters), EWorkBudgetSpent);
  }
  EXPECT_EQ(TWorkMeter::Current(), &counting);
  EXPECT_EQ(counting.Count(wkCompare), 5);
  EXPECT_EQ(counting.Count(wkVisit), 7);
  EXPECT_GT(counting.Count(wkObject), 0);
  TWorkMeter::Charge(wkObject, int64_t{1} << 40, TWorkStep::FontMasters);  // never refused
}

TEST(WorkMeter, EachThreadHasItsOwnMeter) {
  TWorkMeter meter("font", 0);
  std::thread other([] {
    EXPECT_EQ(TWorkMeter::Current(), nullptr);
    TWorkMeter::Charge(wkVisit, int64_t{1} << 40, TWorkStep::ShapingPlans);
  });
  other.join();
  EXPECT_EQ(meter.Count(wkVisit), 0);
}

// What a structure's domain admits is paid for by the elements its step
// makes, of the kind admitted, and by nothing else: they are counted and
// weigh nothing up to the count, the next weigh what they always do, and
// other steps and kinds still spend the budget, which never grows. A meter
// that only counts, opened around the operation, weighs as it does.
TEST(WorkMeter, ElementsAdmittedWeighNothingOnlyForTheirStepAndKind) {
  TWorkMeter counting(TWorkMeter::Unbounded());
  TWorkMeter meter("font", 0);
  const int64_t budget = meter.Budget();
  TWorkMeter::Admit(wkGlyphLayer, 10, 0, TWorkStep::GlyphLayers);
  EXPECT_EQ(meter.Budget(), budget);
  TWorkMeter::Charge(wkGlyphLayer, 4, TWorkStep::GlyphLayers);
  TWorkMeter::Charge(wkGlyphLayer, 6, TWorkStep::GlyphLayers);
  EXPECT_EQ(meter.Count(wkGlyphLayer), 10);
  EXPECT_EQ(meter.CountOf(wkGlyphLayer, TWorkStep::GlyphLayers), 10);
  EXPECT_EQ(meter.Units(), 0);
  EXPECT_EQ(counting.Units(), 0);
  TWorkMeter::Charge(wkGlyphLayer, 2, TWorkStep::GlyphLayers);
  EXPECT_EQ(meter.Units(), 2 * TWorkMeter::Weight(wkGlyphLayer));
  EXPECT_EQ(counting.Units(), meter.Units());
  // What one step was admitted, another step (or kind) never spends.
  TWorkMeter::Admit(wkIndexEntry, 1000, 0, TWorkStep::CmapMappings);
  TWorkMeter::Charge(wkIndexEntry, 5, TWorkStep::LayoutRecords);
  TWorkMeter::Charge(wkVisit, 5, TWorkStep::CmapMappings);
  EXPECT_EQ(meter.Units(), 2 * TWorkMeter::Weight(wkGlyphLayer) + 5 * TWorkMeter::Weight(wkIndexEntry) + 5);
  EXPECT_EQ(meter.CountOf(wkIndexEntry, TWorkStep::LayoutRecords), 5);
  EXPECT_EQ(meter.CountOf(wkIndexEntry, TWorkStep::CmapMappings), 0);
  EXPECT_THROW(TWorkMeter::Charge(wkVisit, budget, TWorkStep::ListSearches), EWorkBudgetSpent);
}

// A container of an admitted domain: its holding, told before its block is
// made, and taken off after the block is freed (declared first, it goes
// last).
struct THeldBlock {
  THeldBlock(TWorkStep aStep, size_t aBytes) : Held(aStep) {
    Held.Set(static_cast<int64_t>(aBytes));
    Block = std::make_unique_for_overwrite<char[]>(aBytes);
  }
  TWorkMeter::THolding Held;
  std::unique_ptr<char[]> Block;
};

// Memory admitted to a step is spent only by what the containers of its
// domain hold: they may hold it beyond the operation's bound, nothing else
// may spend it, and once they are freed (inside the step's scope or not,
// even under no scope at all) it lends nothing to any step. A scope grants
// no memory: blocks made in the admitted step's scope by no container are
// the operation's. A refusal of memory names the step holding the most,
// never the one that charged last, and no step when none holds any.
TEST(WorkMeter, MemoryAdmittedToAStepIsSpentOnlyByTheContainersHoldingIt) {
  constexpr size_t kMB = 1 << 20;
  const auto& refusal = testing_support::RefusalOf;
  const auto layoutObjects = [] {
    const TWorkMeter::TStep scope(TWorkStep::LayoutObjects);
    const auto layout = std::make_unique_for_overwrite<char[]>(40 * kMB);
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::LayoutObjects);
  };
  const struct {
    const char* Name;
    bool Held;          // the 48 MB are held by a container of the domain
    bool FreedInScope;  // and freed in the step's scope (else outside any)
  } kCases[] = {{"held, freed in the scope", true, true},
                {"held, freed outside any scope", true, false},
                {"made in the scope by no container, freed outside it", false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    // A 0-byte input: a bound of a few megabytes, and 64 admitted to the
    // mappings.
    TWorkMeter meter("font", 0);
    const int64_t bound = meter.MemoryBudget();
    ASSERT_LT(bound, int64_t{40 * kMB});
    TWorkMeter::Admit(wkIndexEntry, 0, 64 * int64_t{kMB}, TWorkStep::CmapMappings);
    EXPECT_EQ(meter.MemoryBudget(), bound);
    std::unique_ptr<THeldBlock> held;
    std::unique_ptr<char[]> unheld;
    const std::string made = refusal([&] {
      const TWorkMeter::TStep scope(TWorkStep::CmapMappings);
      if (c.Held)
        held = std::make_unique<THeldBlock>(TWorkStep::CmapMappings, 48 * kMB);
      else
        unheld = std::make_unique_for_overwrite<char[]>(48 * kMB);
      TWorkMeter::Charge(wkIndexEntry, 1, TWorkStep::CmapMappings);
    });
    if (!c.Held) {
      // The scope only names: the bytes passed the operation's own bound.
      EXPECT_EQ(made, "The font needs more memory than its size allows (cmap mappings)");
      continue;
    }
    ASSERT_EQ(made, "not refused");
    EXPECT_EQ(meter.HeldMemory(TWorkStep::CmapMappings), int64_t{48 * kMB});
    // Within the admission, the rest of the bound is the other steps'.
    {
      const TWorkMeter::TStep scope(TWorkStep::GlyphNames);
      const auto names = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bound / 2));
      TWorkMeter::Charge(wkVisit, 1, TWorkStep::GlyphNames);
    }
    if (c.FreedInScope) {
      const TWorkMeter::TStep scope(TWorkStep::CmapMappings);
      held.reset();
    } else {
      held.reset();
    }
    EXPECT_EQ(meter.HeldMemory(TWorkStep::CmapMappings), 0);
    // Freed, the admission is spent: 40 MB of another step pass the bound.
    // (The refusal names the step whose scopes hold the most: freed outside
    // them, the mappings' bytes are still theirs.)
    EXPECT_EQ(refusal(layoutObjects), std::string("The font needs more memory than its size allows (") +
                                          (c.FreedInScope ? "layout objects" : "cmap mappings") + ")");
  }
  // The admission buys other steps nothing while its containers hold it.
  {
    TWorkMeter meter("font", 0);
    TWorkMeter::Admit(wkIndexEntry, 0, 64 * int64_t{kMB}, TWorkStep::CmapMappings);
    const THeldBlock mappings(TWorkStep::CmapMappings, 12 * kMB);
    EXPECT_EQ(refusal(layoutObjects), "The font needs more memory than its size allows (layout objects)");
  }
  // Held past its admission, the rest is the operation's: named by no
  // step when no scope holds it.
  {
    TWorkMeter meter("font", 0);
    TWorkMeter::Admit(wkIndexEntry, 0, 16 * int64_t{kMB}, TWorkStep::CmapMappings);
    EXPECT_EQ(refusal([&] { const THeldBlock mappings(TWorkStep::CmapMappings, 16 * kMB + 2 * meter.MemoryBudget()); }),
              "The font needs more memory than its size allows");
  }
  // One step charges, another allocates in its scope: the refusal names
  // the one that holds the memory.
  TWorkMeter meter("font", 0);
  TWorkMeter::Charge(wkVisit, 1, TWorkStep::ComponentWalks);
  std::unique_ptr<char[]> contours;
  {
    const TWorkMeter::TStep scope(TWorkStep::FlattenedContours);
    contours = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(meter.MemoryBudget() + 1));
  }
  try {
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::ComponentWalks);
    FAIL() << "the memory bound was not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (flattened contours)");
  }
}

// A held vector's storage takes its holding wherever it goes: moved into a
// vector of no holding and freed there, swapped for one, cleared and
// shrunk, moved into another held vector that is freed, or replaced by an
// empty one, it leaves no credit behind, and the admission lends the other
// steps nothing; moved into another held vector that lives, it is held
// there (and lends nothing either).
TEST(WorkMeter, AHeldVectorsStorageTakesItsHoldingAlong) {
  constexpr int64_t kMB = 1 << 20;
  using THeld = THeldVector<char>;
  const struct {
    const char* What;
    void (*GiveAway)(THeld& aHeld, std::unique_ptr<THeld>& vKept);
  } kCases[] = {
      {"moved into a vector, freed there", [](THeld& aHeld, auto&) { std::vector<char> away = std::move(aHeld); }},
      {"swapped for an empty vector, freed there",
       [](THeld& aHeld, auto&) {
         std::vector<char> other;
         aHeld.swap(other);
       }},
      {"cleared and shrunk to fit",
       [](THeld& aHeld, auto&) {
         aHeld.clear();
         aHeld.shrink_to_fit();
       }},
      {"moved into another held vector, freed there", [](THeld& aHeld, auto&) { THeld other = std::move(aHeld); }},
      {"an empty one moved in", [](THeld& aHeld, auto&) { aHeld = THeld(TWorkStep::CmapMappings); }},
      {"moved into another held vector that lives",
       [](THeld& aHeld, std::unique_ptr<THeld>& vKept) { vKept = std::make_unique<THeld>(std::move(aHeld)); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    // A 0-byte input: a bound of a few megabytes, and 64 admitted to the
    // mappings.
    const TWorkMeter meter("font", 0);
    TWorkMeter::Admit(wkIndexEntry, 0, 64 * kMB, TWorkStep::CmapMappings);
    THeld held(TWorkStep::CmapMappings);
    held.reserve(48 * kMB);
    held.push_back('a');
    ASSERT_EQ(meter.HeldMemory(TWorkStep::CmapMappings), 48 * kMB);
    std::unique_ptr<THeld> kept;
    c.GiveAway(held, kept);
    EXPECT_EQ(held.HeldBytes(), static_cast<int64_t>(held.capacity()));
    EXPECT_EQ(meter.HeldMemory(TWorkStep::CmapMappings), kept != nullptr ? 48 * kMB : 0);
    EXPECT_EQ(testing_support::RefusalOfBlock(TWorkStep::LayoutObjects, 40 * kMB),
              "The font needs more memory than its size allows (layout objects)");
  }
}

struct TMachine {
  explicit TMachine(int64_t aBytes) { TWorkMeter::SetMachineMemory(aBytes); }
  ~TMachine() { TWorkMeter::SetMachineMemory(0); }
};

// What the process holds as an operation opens, as the machine's share
// takes it off.
int64_t ProcessHolds() {
  const TMachine machine(int64_t{1} << 40);
  const TWorkMeter meter("font", int64_t{1} << 30);
  return (int64_t{1} << 39) - meter.MachineBudget();
}

// An operation's memory is also held to half the machine's, less what the
// process holds as it opens; past it the refusal says what the operation
// needs and what the machine has.
TEST(WorkMeter, AnOperationsMemoryStaysWithinTheMachine) {
  constexpr int64_t kMB = 1 << 20;
  EXPECT_GT(TWorkMeter::MachineMemory(), 0);
  {
    const TWorkMeter meter("font", int64_t{1} << 40);
    EXPECT_LT(meter.MemoryBudget(), TWorkMeter::MemoryFor(int64_t{1} << 40));
    EXPECT_EQ(meter.MemoryBudget(), meter.MachineBudget());
    EXPECT_LE(meter.MachineBudget(), TWorkMeter::MachineMemory() / 2);
  }
  // A machine of as much as the process holds, and 64 MB more: the
  // operation has a little over 32 MB.
  const TWorkMeter probe(TWorkMeter::Unbounded());
  const TMachine machine(2 * ProcessHolds() + 64 * kMB);
  const TWorkMeter meter("font", int64_t{1} << 30);
  EXPECT_GT(meter.MemoryBudget(), 16 * kMB);
  EXPECT_LT(meter.MemoryBudget(), 48 * kMB);
  EXPECT_EQ(meter.MemoryBudget(), meter.MachineBudget());
  std::unique_ptr<char[]> layers;
  {
    const TWorkMeter::TStep scope(TWorkStep::GlyphLayers);
    // (Admitted to the step, memory still counts against the machine.)
    TWorkMeter::Admit(wkGlyphLayer, 1, int64_t{1} << 40, TWorkStep::GlyphLayers);
    layers = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(64 * kMB));
  }
  try {
    TWorkMeter::Check(TWorkStep::FontRead);
    FAIL() << "the machine's memory was not refused";
  } catch (const EWorkBudgetSpent& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("The font needs more memory than this computer has: at least 6", 0), 0u) << message;
    EXPECT_NE(message.find(" MB available (glyph layers)"), std::string::npos) << message;
  }
}

// A structure about to make a large block asks first: past the input's
// bound or the machine's share it is refused, naming the step, and the
// block it never made is in none of the meter's figures (a refused
// operation's peak is what it made). A block that fits is not counted
// either: the allocation functions count it once made.
TEST(WorkMeter, ABlockRefusedBeforeItIsMadeIsNotCounted) {
  constexpr int64_t kMB = 1 << 20;
  const TMachine machine(2 * ProcessHolds() + 64 * kMB);
  const struct {
    const char* What;
    int64_t Size;  // of the input
    const char* Refusal;
  } kCases[] = {
      {"the input's bound", 0, "The font needs more memory than its size allows (cmap mappings)"},
      {"the machine's share", int64_t{1} << 30, "The font needs more memory than this computer has: at least "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    const TWorkMeter meter("font", c.Size);
    const std::vector<char> held(static_cast<size_t>(meter.MemoryBudget() / 2));
    const int64_t memory = meter.Memory();
    const int64_t units = meter.Units();
    const int64_t room = meter.MemoryBudget() - meter.LiveMemory();
    EXPECT_NO_THROW(TWorkMeter::RefuseUnlessFits(room, TWorkStep::CmapMappings));
    EXPECT_EQ(meter.Memory(), memory);
    EXPECT_EQ(meter.Units(), units);
    try {
      TWorkMeter::RefuseUnlessFits(room + 1, TWorkStep::CmapMappings);
      ADD_FAILURE() << "not refused";
    } catch (const EWorkBudgetSpent& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(c.Refusal, 0), 0u) << message;
      EXPECT_NE(message.find("(cmap mappings)"), std::string::npos) << message;
    }
    EXPECT_EQ(meter.Memory(), memory);
    EXPECT_EQ(meter.StepMemory(TWorkStep::CmapMappings), 0);
    EXPECT_EQ(meter.Count(wkAllocatedKB), 0);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
