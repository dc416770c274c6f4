// The work meter of one operation: the import of a font file (or of one
// member of a collection), a layout table read alone, the save of a font,
// the load of a project, or of a templates file or template document. (A
// page image is bounded by its pixel count, not by a meter: a blank scan
// compresses a thousand to one.)
//
// A file of a few kilobytes can declare work without end: offsets that share
// one structure, counts that make thousands of classes or masters, each of
// which the next step searches, compares or interpolates. Bounding each step
// on its own never converges (the next step takes over), so every operation
// gets one budget of work units proportional to its input's size, and the
// primitives every algorithm passes through (list searches, comparisons,
// model objects made, indexes built, interpolations prepared, bytes
// inflated) charge it. When the budget is spent, the operation ends with
// EWorkBudgetSpent, which names what spent it; handlers that leave a damaged
// table or subtable out let it pass, so that nothing partial is kept.
//
// The meter is current for the thread that opened it. Outside an operation
// no meter is current: a charge is a thread-local load and a branch, and
// nothing is refused (shaping, drawing and editing are not operations).
// An operation opened inside another charges the outer one.
//
// A meter opened with TWorkMeter::Unbounded() counts without refusing: tests
// open one around any call and read what it did per kind.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "rtl/exception.h"

namespace quillane {

// What an operation spent its work on. Each kind is weighed by what one of
// it costs, so that a spent budget costs about the same time whatever spent
// it.
enum TWorkKind : uint8_t {
  wkVisit,          // an element a search visited, or a value compared
  wkCompare,        // a comparison of two model objects (Matches)
  wkObject,         // a model object made while reading
  wkIndexEntry,     // an entry of an index made, or made again
  wkInterpolation,  // a master an interpolation was prepared over
  wkInflatedByte,   // a byte inflated or decoded
  wkAllocatedKB,    // a kilobyte allocated for the operation's data
  wkGlyphLayer,     // a glyph layer made (a kilobyte of objects)
  wkKindCount
};

// The operation ran out of the work (or memory) its input's size allows:
// "The font needs more work than its size allows (glyph class names)".
QUILLANE_EXCEPTION(EWorkBudgetSpent, Exception);

class TWorkMeter;

namespace work_meter_detail {
// The work meter's state on one thread: the current meter, and what the
// allocation functions counted since the meters last took the count. Every
// allocation adds its bytes to a running sum and every free takes them off,
// inside an operation or outside (then the sum is dropped when a meter
// opens). The meters take the count when they are charged, checked, read,
// opened or closed, and at once when the sum leaves its bounds.
struct TThreadState {
  TWorkMeter* Current = nullptr;
  int64_t Sum = 0;  // allocated minus freed
  // Every block the allocation functions make carries the serial of the
  // innermost meter current as it was made (0 outside an operation): a free
  // counts for the meters opened no later than its block, so that freeing
  // what an operation found buys it nothing. Serial is the innermost
  // meter's, OuterSerial the outermost's (both 0 outside an operation).
  uint64_t Serial = 0;
  uint64_t OuterSerial = 0;
  // Above Ceiling, a meter's live bytes would pass their peak by more than
  // a little (work_meter.cpp: the peak is held to that); below Floor, they
  // would go below nothing, which they never do. With no meter current,
  // the bounds are never passed.
  int64_t Ceiling = std::numeric_limits<int64_t>::max();
  int64_t Floor = std::numeric_limits<int64_t>::min();
  // What a library above keeps on the thread besides, a slot for each user
  // (the component walks' paths and answers, the interpolators' regions):
  // made at its first use, deleted as the thread ends.
  struct TExtension {
    virtual ~TExtension() = default;
    // An operation opens (its meter, before it counts): a memo that must not
    // carry what one operation found into the next, whose units would then
    // depend on what ran before on the thread, drops it here.
    virtual void OperationOpens() noexcept {}
  };
  enum TExtensionSlot { esComponentWalks, esRegionSearches, esSlotCount };
  TExtension* Extensions[esSlotCount] = {};
};
// Reached the local-exec way (an offset from the thread pointer): every
// library is static and linked into a program. The general way of
// position-independent code is a call, with the registers it clobbers, in
// every allocation.
[[gnu::tls_model("local-exec")]] inline thread_local TThreadState tState;
// Puts aExtension in the thread's slot aSlot (deleting the one it had), to
// be deleted as the thread ends. Each slot has one user.
void SetThreadExtension(TThreadState::TExtensionSlot aSlot, std::unique_ptr<TThreadState::TExtension> aExtension);
}  // namespace work_meter_detail

class TWorkMeter {
 public:
  // The weight of one element of each kind, in units (the constants, with
  // the units and memory per byte of input and the bases every operation
  // has, are in work_meter.cpp: calibrated on the round trip's fonts).
  static int64_t Weight(TWorkKind aKind);
  static const char* KindName(TWorkKind aKind);

  static int64_t BudgetFor(int64_t aSize);
  static int64_t MemoryFor(int64_t aSize);

  // Opens the meter of an operation on aSubject ("font", "project", ...)
  // whose input is aSize bytes, for the running thread. While another meter
  // is open on the thread, this one passes every charge to it.
  TWorkMeter(const char* aSubject, int64_t aSize);
  ~TWorkMeter();
  TWorkMeter(const TWorkMeter&) = delete;
  TWorkMeter& operator=(const TWorkMeter&) = delete;

  // A meter that counts and never refuses (also when opened inside another:
  // it counts what is charged while it is open, and the outer one is charged
  // as well).
  struct TUnbounded {};
  explicit TWorkMeter(TUnbounded);
  static TUnbounded Unbounded() { return {}; }

  // The meter charges go to on this thread (the outermost bounded one, or
  // the innermost counting one); nullptr outside an operation.
  static TWorkMeter* Current() { return work_meter_detail::tState.Current; }

  // Charges aCount elements of aKind to the current meter; aWhat names the
  // step ("glyph class names") for the error if the budget is spent.
  // Call once per primitive call with the elements it visited, never inside
  // its loop.
  static void Charge(TWorkKind aKind, int64_t aCount, const char* aWhat) {
    TWorkMeter* meter = work_meter_detail::tState.Current;
    if (meter != nullptr && aCount > 0) meter->Add(aKind, aCount, aWhat);
  }
  // Charges aBytes of memory the operation's data takes outside the
  // allocation functions of C++ (a C library's own buffers): what operator
  // new allocates while the meter is current is counted already.
  static void ChargeMemory(int64_t aBytes, const char* aWhat) {
    TWorkMeter* meter = work_meter_detail::tState.Current;
    if (meter != nullptr && aBytes > 0) meter->AddMemory(aBytes, aWhat);
  }
  // Grows the bounds of the current operation by what one structure whose
  // format makes much from little by design may legally make: aUnits of
  // work and aBytes of memory, reckoned from the structure's domain (a
  // format 13 group: its code points, each at what a mapping costs), never
  // from the file's bytes. The caller refuses first what passes the domain
  // (overlapping ranges naming a code point twice over), so that what is
  // admitted is bounded by what a legal font can hold. A meter that only
  // counts has no bound to grow.
  static void AdmitDomain(int64_t aUnits, int64_t aBytes);
  // The same for a domain whose elements are of one kind: the next aCount
  // elements of aKind charged are the domain's (counted, but weighed into
  // no budget), and the memory bound grows by aBytes. Work of other kinds
  // still spends the file's budget: a file of many glyphs in few bytes has
  // its glyphs paid for, not the other work it asks for.
  static void AdmitElements(TWorkKind aKind, int64_t aCount, int64_t aBytes);
  // Refuses when the current meter's memory has passed its bound (the
  // allocation functions only count; a refusal waits for the next charge or
  // check), naming the step whose allocations hold the most live bytes, or
  // aWhat when its work has. Every operation checks before it returns its
  // result: what a library allocated last is judged too.
  static void Check(const char* aWhat) {
    TWorkMeter* meter = work_meter_detail::tState.Current;
    if (meter != nullptr) meter->Add(wkVisit, 0, aWhat);
  }

  // The allocation functions' counting (work_meter_detail::TThreadState):
  // aBytes asked of the allocator. A block's tag is the serial the thread
  // had as it was made (BlockTag()); its bytes freed are taken off the
  // meters opened no later than it, never below nothing (a block made on
  // another thread may be freed under a meter).
  static uint64_t BlockTag() noexcept { return work_meter_detail::tState.Serial; }
  static void CountAllocated(int64_t aBytes) noexcept {
    work_meter_detail::TThreadState& counted = work_meter_detail::tState;
    counted.Sum += aBytes;
    if (counted.Sum > counted.Ceiling) [[unlikely]]
      TakeCountedBytes();
  }
  static void CountFreed(int64_t aBytes, uint64_t aTag) noexcept {
    work_meter_detail::TThreadState& counted = work_meter_detail::tState;
    if (aTag >= counted.Serial) [[likely]] {
      counted.Sum -= aBytes;
      if (counted.Sum < counted.Floor) [[unlikely]]
        TakeCountedBytes();
    } else if (aTag >= counted.OuterSerial) [[unlikely]] {
      CountFreedUnderOuter(aBytes, aTag);
    }
  }
  static void TakeCounted() noexcept {
    if (work_meter_detail::tState.Sum != 0) TakeCountedBytes();
  }

  // Whether this meter passes its charges on to an outer one.
  bool Nested() const { return fNested; }
  const char* Subject() const { return fSubject; }
  int64_t Size() const { return fSize; }
  // The elements charged of each kind, and the units they weigh (those a
  // domain paid for weigh nothing).
  int64_t Count(TWorkKind aKind) const { return fCounts[aKind]; }
  int64_t Units() const { return fUnits; }
  // A counting meter's elements of aKind charged by the step aWhat names
  // (the name the charge gave, compared as text): a test asks what one step
  // did where other steps charge the same kind. The first kStepSlots steps
  // met are kept; a bounded meter keeps none.
  int64_t CountOf(TWorkKind aKind, const char* aWhat) const;
  // The measuring of the weights (fuzz_replay's QUILLANE_WORK_COSTS): while
  // set, a counting meter also keeps, for each step, how many charges it
  // made and the time since the charge before each (a charge follows its
  // work), so that a step's time per element can be read off a file where
  // it is not the only one. Off, nothing is timed.
  static void TimeSteps(bool aOn);
  struct TStepFigures {
    const char* What;
    TWorkKind Kind;
    int64_t Count;
    int64_t Charges;
    int64_t Nanoseconds;
  };
  // A counting meter's steps, in the order first met.
  template <class Visit>
  void ForEachStep(Visit aVisit) const {
    for (const TStepCount& step : fStepCounts)
      if (step.What != nullptr) aVisit(TStepFigures{step.What, step.Kind, step.Count, step.Charges, step.Nanoseconds});
  }
  // The peak of the bytes live under the meter (counted by the allocation
  // functions) with the bytes charged by hand.
  int64_t Memory() const {
    TakeCounted();
    return fPeakLive + fMemory;
  }
  int64_t LiveMemory() const {
    TakeCounted();
    return fLive;
  }
  int64_t Budget() const { return fBudget; }
  int64_t MemoryBudget() const { return fMemoryBudget; }

  // No meter is current on the thread while one is alive: the clean-up
  // after a refusal charges nothing.
  class TSuspend {
   public:
    TSuspend() : fSaved(work_meter_detail::tState.Current) { SetCurrent(nullptr); }
    ~TSuspend() { SetCurrent(fSaved); }
    TSuspend(const TSuspend&) = delete;
    TSuspend& operator=(const TSuspend&) = delete;

   private:
    TWorkMeter* fSaved;
  };

  // Called with every bounded, outermost meter as it closes (calibration).
  using TCloseHook = void (*)(const TWorkMeter& aMeter);
  static void SetCloseHook(TCloseHook aHook);

 private:
  friend class TWorkerMemory;
  static void TakeCountedBytes() noexcept;
  // A block made under an outer meter freed under an inner one: taken off
  // the outer meters alone.
  static void CountFreedUnderOuter(int64_t aBytes, uint64_t aTag) noexcept;
  // The live bytes counted since the last count belong to the step charged
  // last (a few steps are kept, the largest).
  void AttributeToStep(const char* aStep, int64_t aBytes) noexcept;
  // The step whose allocations hold the most live bytes, or aWhat.
  const char* LargestStep(const char* aWhat) const noexcept;
  // Makes aMeter the thread's current meter (the meters open until now take
  // what was counted).
  static void SetCurrent(TWorkMeter* aMeter) noexcept;
  void Open();
  void Add(TWorkKind aKind, int64_t aCount, const char* aWhat);
  // Refuses, naming aWhat, when the memory or the work has passed its bound
  // (unless an error is unwinding the stack already).
  void Judge(const char* aWhat);
  void AddMemory(int64_t aBytes, const char* aWhat);
  [[noreturn]] void Refuse(const char* aResource, const char* aWhat);
  // Charges the kilobytes the memory's peak grew by as work.
  void ChargePeakGrowth();

  const char* fSubject;
  int64_t fSize = 0;
  int64_t fBudget = -1;        // -1: never refuses
  int64_t fMemoryBudget = -1;  // -1: never refuses
  int64_t fUnits = 0;
  int64_t fMemory = 0;    // charged by hand
  int64_t fLive = 0;      // allocated minus freed, never below 0
  int64_t fPeakLive = 0;  // the most fLive has been
  std::array<int64_t, wkKindCount> fCounts{};
  std::array<int64_t, wkKindCount> fAdmitted{};  // elements a domain pays for, left
  struct TStepCount {
    const char* What = nullptr;
    TWorkKind Kind = wkVisit;
    int64_t Count = 0;
    int64_t Charges = 0;
    int64_t Nanoseconds = 0;
  };
  static constexpr size_t kStepSlots = 64;
  TStepCount* StepSlot(TWorkKind aKind, const char* aWhat);
  int64_t fTimedUntil = 0;  // when the last timed charge was made
  void CountStep(TWorkKind aKind, int64_t aCount, const char* aWhat);
  std::array<TStepCount, kStepSlots> fStepCounts{};
  size_t fLastStepSlot = 0;  // the slot charged last: most charges repeat it
  struct TStepMemory {
    const char* What = nullptr;
    int64_t Live = 0;
  };
  std::array<TStepMemory, 12> fSteps{};
  const char* fStep = nullptr;  // the step charged last
  uint64_t fSerial = 0;         // the tag of the blocks made under this meter
  // A worker's meter: where its peak is told to the operation's thread.
  std::atomic<int64_t>* fPublishedPeak = nullptr;
  TWorkMeter* fOuter = nullptr;
  bool fNested = false;
  bool fCounting = false;
};

}  // namespace quillane

namespace quillane {

// The memory a worker thread makes for an operation while the operation's
// thread waits for it (the output of a program the operation runs, read on
// a thread of its own). Made on the operation's thread: when an operation is
// running there, the worker counts under a TScope, and the operation's
// thread charges the most it held with Charge, which refuses as a charge
// does. Outside an operation nothing is counted.
class TWorkerMemory {
 public:
  TWorkerMemory() : fLent(TWorkMeter::Current() != nullptr) {}
  TWorkerMemory(const TWorkerMemory&) = delete;
  TWorkerMemory& operator=(const TWorkerMemory&) = delete;

  // On the worker thread, while it works for the operation.
  class TScope {
   public:
    explicit TScope(TWorkerMemory& aLent);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    std::unique_ptr<TWorkMeter> fMeter;
  };

  // On the operation's thread: charges what the worker's memory grew by
  // since the last call, naming aWhat if that passes the bound.
  void Charge(const char* aWhat);

 private:
  bool fLent;
  std::atomic<int64_t> fPeak{0};
  int64_t fCharged = 0;
};

// Allocation functions for the C libraries an operation uses (brotli, zlib,
// libdeflate, pugixml): their blocks are counted as operator new's are
// (rtl/allocation_hook.cpp). CountedMalloc gives nullptr when the allocator
// has none; CountedFree takes a block of CountedMalloc's, or nullptr.
void* CountedMalloc(std::size_t aSize) noexcept;
void CountedFree(void* aBlock) noexcept;
// The same, as zlib's zalloc and zfree, and brotli's alloc and free take them
// (aOpaque unused).
void* CountedZAlloc(void* aOpaque, unsigned aItems, unsigned aSize) noexcept;
void CountedZFree(void* aOpaque, void* aBlock) noexcept;
void* CountedAlloc(void* aOpaque, std::size_t aSize) noexcept;
void CountedFree(void* aOpaque, void* aBlock) noexcept;

namespace work_meter_detail {
template <class Iterator, class Match>
[[gnu::noinline]] int32_t CountedSearch(Iterator aBegin, Iterator aEnd, Match aMatch) {
  const Iterator found = std::find_if(aBegin, aEnd, aMatch);
  const auto visited = (found - aBegin) + (found == aEnd ? 0 : 1);
  TWorkMeter::Charge(wkVisit, static_cast<int64_t>(visited), "list searches");
  return found == aEnd ? -1 : static_cast<int32_t>(found - aBegin);
}
}  // namespace work_meter_detail

// The position of the first element of [aBegin, aEnd) that aMatch accepts,
// or -1; the elements it visited are charged to the current meter as one
// search of the list. Outside an operation (shaping searches short lists
// millions of times) the search is the plain loop, small enough to be
// inlined where it is used; the counting one is out of line.
template <class Iterator, class Match>
inline int32_t ChargedSearch(Iterator aBegin, Iterator aEnd, Match aMatch) {
  if (work_meter_detail::tState.Current != nullptr) [[unlikely]]
    return work_meter_detail::CountedSearch(aBegin, aEnd, aMatch);
  const Iterator found = std::find_if(aBegin, aEnd, aMatch);
  return found == aEnd ? -1 : static_cast<int32_t>(found - aBegin);
}

}  // namespace quillane
