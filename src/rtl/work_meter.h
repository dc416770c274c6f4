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
// inflated) charge it, each charge naming its step (rtl/work_steps.h). When
// the budget is spent, the operation ends with EWorkBudgetSpent, which names
// what spent it; handlers that leave a damaged table or subtable out let it
// pass, so that nothing partial is kept.
//
// The memory an operation holds has a bound of its own: what the allocation
// functions count while its meter is current, with what is charged by hand.
//
// The bounds move in these ways and no other:
// - the input's size, as the operation opens: BudgetFor and MemoryFor;
//   an input it reads besides (a web save reading back the file it wrote)
//   adds what that input's own operation would have had: AddInput;
// - the machine's share, as the outermost operation opens: its memory is
//   also at most half of the least room the machine's memory and each
//   limited cgroup of the process's leave it (a cgroup's limit less what
//   its other processes hold), less what the process's heap holds in use
//   (rtl/machine_memory.h; never less than the smallest operation's
//   memory); past it the refusal
//   says what the operation needs and what the machine has. An operation
//   opened inside another takes the outer one's share and reads nothing.
//   Each figure is read at most so often, and for no more than a hundredth
//   of the time, the last one standing between readings: the cgroup's
//   usage ten times a second (a few small files), the heap once a second
//   (its reading walks every free block, and a heap of many small ones
//   takes seconds; after a reading of 2 s the next waits 200 s), its last
//   figure taken with what the operations closed since left live on their
//   threads. So the heap's figure misses what is allocated outside an
//   operation, or on a thread an operation does not count, since the last
//   reading (the figure is low by that much, the share high), and what is
//   freed since (the share low until the next reading); the others' misses
//   what they took or gave back in the last tenth of a second, or longer
//   where the kernel was slow to tell. What the cgroup's others are taken
//   for is said where they are read (TMemoryOfTheProcess::HeldByOthers);
// - Admit: a structure that makes many elements from few bytes by design (a
//   format 13 group, the glyphs of the outline data) pays for the elements
//   of one kind its step makes, which then weigh nothing, and lets the
//   containers that hold that step's domain (THolding) hold up to the bytes
//   admitted beyond the operation's memory bound (never beyond the
//   machine's share). Nothing else spends what is admitted.
//
// An admission is measured by what holds it: a container of an admitted
// domain (the cmap's mapping lists, the character map's storage, a glyph's
// code points, the glyphs and their layers) tells the meter its own storage
// as it grows and shrinks (THolding), and the memory judged against the
// input's bound is the operation's live bytes less what those containers
// hold, up to what each step was admitted. A container freed anywhere (in
// any scope or none) takes its bytes off, so its admission is spent with it
// and lends nothing to another step; what a container makes beyond its own
// storage (a glyph's points) is judged as any other memory. A list's
// storage cannot leave it without its holding following: the mapping lists
// are held vectors (THeldVector), handed out only as such, whose storage
// takes its holding along when it is moved, swapped, shrunk or released;
// the character map and a glyph's code points keep their storage to
// themselves and tell it after each change of it (a code point list
// assigned through the plain integer list it is grows untold, its holding
// below its storage until its next change; never above). What this lets
// through: a holding told as a bound of what the container may take (a
// glyph's or a layer's bytes as it was made, brotli's encoder) credits that
// bound while the container lives, whatever it holds of it; storage a
// container keeps after it is cleared keeps its credit; and a container
// freed under no meter, or under another, stays held in this one, as its
// blocks then stay counted live here too.
//
// What the memory count lets through: a block is counted by the size the
// allocator gives it, at its allocation and at its free, while a meter is
// current on the thread; a meter's live bytes never go below nothing, so a
// free of a block the meter did not count (made before it opened, or on
// another thread) takes off at most what the meter holds. What the count
// promises: what the meter's thread allocated less what it freed since the
// meter opened is never more than the meter's live bytes, as long as each
// suspension (TSuspend) frees what it makes before it ends. The count may
// be high (a free under a suspension is not taken off, nor a block of the
// operation's freed on another thread). It is low where a block it did not
// count is freed under it. A block made before the meter opened lowers it
// only as far as the heap falls: while no other thread allocates, the count
// is never below how far the heap stands above where it stood at the open
// (though it is then below what the thread's own blocks since the open
// hold, as the heap is). A block made on another thread after the meter
// opened, never counted here, lowers it by its size at its free although
// its making never raised it: the count is then below the heap's rise since
// the open, and below what the thread's own blocks hold, by that block (16
// MB made here and 8 MB of another thread's freed here leave 8 MB counted).
// What other threads allocate is counted only where a worker the operation
// waits for counts it (TWorkerMemory); a block another thread hands the
// operation to free is such a gap. A step's scope (TStep) names the step a
// memory refusal blames; it grants no memory.
//
// The meter is current for the thread that opened it. Outside an operation
// no meter is current: a charge is a thread-local load and a branch, and no
// budget refuses (shaping, drawing and editing are not operations; only a
// structure past its domain is refused, RefuseBeyondDomain).
// An operation opened inside another charges the outer one.
//
// A meter opened with TWorkMeter::Unbounded() counts without refusing: tests
// open one around any call and read what it did per kind and per step.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/exception.h"
#include "rtl/work_steps.h"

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
class TMemoryOfTheProcess;

namespace work_meter_detail {
// The work meter's state on one thread: the current meter, and what the
// allocation functions counted since the meters last took the count. While
// a meter is current, every allocation adds its bytes to a running sum and
// every free takes them off. The meters take the count when they are
// charged, checked, read, opened or closed, and at once when the sum leaves
// its bounds.
struct TThreadState {
  TWorkMeter* Current = nullptr;
  int64_t Sum = 0;  // allocated minus freed
  // Above Ceiling, a meter's live bytes would pass their peak by more than
  // a little (work_meter.cpp: the peak is held to that); below Floor, they
  // would go below nothing, which they never do. With no meter current,
  // the bounds are never passed.
  int64_t Ceiling = std::numeric_limits<int64_t>::max();
  int64_t Floor = std::numeric_limits<int64_t>::min();
  // The step whose scope (TWorkMeter::TStep) the thread is in, or
  // kWorkStepCount outside any: what is counted belongs to it.
  size_t Scope = kWorkStepCount;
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
  // The memory of the machine the operations run on: the smaller of its
  // memory and the nearest limit of the process's cgroups, read once a
  // process (MemoryLimitOfTheProcess), or the bytes the
  // environment variable QUILLANE_MACHINE_MEMORY gives ("512M", "8G").
  // SetMachineMemory puts another figure in its place (tests), 0 the
  // machine's back.
  static int64_t MachineMemory();
  static void SetMachineMemory(int64_t aBytes);
  // The machine read from aMachine (a test's files; nullptr: the process's
  // own) while no figure is set.
  static void SetMachineFiles(const TMemoryOfTheProcess* aMachine);
  // What reads the heap's figure (HeapInUse, or a test's reader; nullptr:
  // HeapInUse again). Setting it drops the last figure: the next outermost
  // open reads.
  using THeapReader = int64_t (*)();
  static void SetHeapReader(THeapReader aReader);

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

  // Charges aCount elements of aKind to the current meter, done by aStep
  // (named by the error if the budget is spent). Call once per primitive
  // call with the elements it visited, never inside its loop.
  static void Charge(TWorkKind aKind, int64_t aCount, TWorkStep aStep) {
    TWorkMeter* meter = work_meter_detail::tState.Current;
    if (meter != nullptr && aCount > 0) meter->Add(aKind, aCount, aStep);
  }
  // Charges aBytes of memory the operation's data takes outside the
  // allocation functions of C++ (a C library's own buffers), held by aStep
  // from then on: what operator new allocates while the meter is current
  // is counted already.
  static void ChargeMemory(int64_t aBytes, TWorkStep aStep) {
    TWorkMeter* meter = work_meter_detail::tState.Current;
    if (meter != nullptr && aBytes > 0) meter->AddMemory(aBytes, aStep);
  }
  // The current operation reads an input of aSize bytes besides its own (a
  // web save reads back the file it wrote, an import of it): its bounds
  // grow by what an operation on that input alone would have, so that the
  // work and the memory of both are judged together, against one bound.
  static void AddInput(int64_t aSize);
  // Admits what one structure whose format makes much from little by design
  // may legally make, reckoned from its domain (a format 13 group: the code
  // points it maps to glyphs the font has), never from the file's bytes:
  // the next aCount elements of aKind that aStep charges are paid for
  // (counted, weighed into no budget), and the containers holding aStep's
  // domain may hold aBytes beyond the operation's memory bound. Other steps
  // and kinds still spend the file's budget. A meter that only counts,
  // opened around the operation, weighs as the operation does.
  static void Admit(TWorkKind aKind, int64_t aCount, int64_t aBytes, TWorkStep aStep);

  // While alive, what the allocation functions count on the thread (and
  // the memory charged by hand under aStep) is held by aStep: a memory
  // refusal names the step holding the most. A scope only names: it grants
  // no memory. Outside any scope, bytes belong to the operation alone.
  // Outside an operation a scope costs a store.
  class TStep {
   public:
    explicit TStep(TWorkStep aStep) : fSaved(work_meter_detail::tState.Scope) { Enter(WorkStepIndex(aStep)); }
    ~TStep() { Enter(fSaved); }
    TStep(const TStep&) = delete;
    TStep& operator=(const TStep&) = delete;

   private:
    static void Enter(size_t aScope) noexcept {
      if (work_meter_detail::tState.Current != nullptr) [[unlikely]]
        TWorkMeter::EnterScope(aScope);
      else
        work_meter_detail::tState.Scope = aScope;
    }
    size_t fSaved;
  };

  // The storage of a container of aStep's admitted domain grew by aBytes
  // (shrank, when negative): bytes it holds count against aStep's
  // admission, not against the input's bound. Told to every meter open on
  // the thread; a meter's holdings never go below nothing. Tell a growth
  // before the block is made (or with the block just made that it holds), a
  // shrink after it is freed.
  static void Hold(TWorkStep aStep, int64_t aBytes) {
    if (work_meter_detail::tState.Current != nullptr && aBytes != 0) [[unlikely]]
      HoldBytes(aStep, aBytes);
  }
  // What one container of an admitted domain holds, told to the meter by
  // Set, and taken off as the container goes, wherever that happens. A
  // copy holds nothing until it is set; a holding moved from gives what it
  // held to the new one (the storage it held went there). Declared before
  // the storage it holds, it is taken off after that storage is freed.
  class THolding {
   public:
    explicit THolding(TWorkStep aStep) : fStep(aStep) {}
    THolding(const THolding& aOther) : fStep(aOther.fStep) {}
    THolding(THolding&& aOther) noexcept : fBytes(std::exchange(aOther.fBytes, 0)), fStep(aOther.fStep) {}
    THolding& operator=(const THolding& /*aOther*/) { return *this; }
    ~THolding() { Set(0); }
    // The container's storage is now aBytes.
    void Set(int64_t aBytes) {
      if (aBytes == fBytes) return;
      TWorkMeter::Hold(fStep, aBytes - fBytes);
      fBytes = aBytes;
    }
    int64_t Bytes() const { return fBytes; }
    // The two containers exchanged their storage.
    void Swap(THolding& aOther) {
      if (fStep == aOther.fStep) {
        std::swap(fBytes, aOther.fBytes);
        return;
      }
      // (The growth first: the memory judged never rises between the two.)
      const int64_t mine = fBytes;
      const int64_t theirs = aOther.fBytes;
      if (theirs > mine) {
        Set(theirs);
        aOther.Set(mine);
      } else {
        aOther.Set(mine);
        Set(theirs);
      }
    }

   private:
    int64_t fBytes = 0;
    TWorkStep fStep;
  };
  // Room for aCount elements in aList, a vector whose storage aHolding
  // holds: the new block is told before it is made (the old one is live
  // while it is copied), the old one after it is freed.
  template <class TList>
  static void ReserveHeld(TList& aList, size_t aCount, THolding& aHolding) {
    if (aCount <= aList.capacity()) return;
    constexpr auto kElement = static_cast<int64_t>(sizeof(typename TList::value_type));
    aHolding.Set(aHolding.Bytes() + static_cast<int64_t>(aCount) * kElement);
    aList.reserve(aCount);
    aHolding.Set(static_cast<int64_t>(aList.capacity()) * kElement);
  }
  // What the allocation functions hold under the current meter now, without
  // taking their count (0 outside an operation): what a container made is
  // the difference of two readings around its making, while nothing is
  // freed that was made before the first.
  static int64_t CountedBytes() {
    const TWorkMeter* meter = work_meter_detail::tState.Current;
    return meter != nullptr ? meter->fLive + work_meter_detail::tState.Sum : 0;
  }

  // Refuses, naming aStep, unless aBytes more held by aStep stay within the
  // current operation's memory bounds (never outside an operation): a
  // structure about to make a large block asks first, so that a block past
  // the bound is never made. The bytes are not counted (the allocation
  // functions count the block once it is made), so a refused operation's
  // figures are what it made.
  static void RefuseUnlessFits(int64_t aBytes, TWorkStep aStep);

  // Refuses when the current meter's memory has passed its bound (the
  // allocation functions only count; a refusal waits for the next charge or
  // check), naming the step whose scopes hold the most bytes beyond what its
  // containers hold of its admission (none when no step holds any), or
  // aStep when its work has.
  // Every operation checks before it returns its result: what a library
  // allocated last is judged too.
  static void Check(TWorkStep aStep) {
    TWorkMeter* meter = work_meter_detail::tState.Current;
    if (meter != nullptr) meter->Add(wkVisit, 0, aStep);
  }

  // Refuses a structure that passes its domain (more mappings than there are
  // code points) before it is built, or a library that took more than its
  // step was admitted, with aMessage: the operation's meter stays spent, so
  // that a handler that leaves the structure out meets the refusal again at
  // the next charge. Outside an operation the structure is refused as well.
  [[noreturn]] static void RefuseBeyondDomain(const std::string& aMessage);

  // The allocation functions count into work_meter_detail::TThreadState
  // (rtl/allocation_hook.cpp); the meters take that count here.
  static void TakeCounted() noexcept {
    if (work_meter_detail::tState.Sum != 0) TakeCountedBytes();
  }

  // Whether this meter passes its charges on to an outer one.
  bool Nested() const { return fNested; }
  const char* Subject() const { return fSubject; }
  int64_t Size() const { return fSize; }
  // The elements charged of each kind, and the units they weigh (those
  // admitted weigh nothing).
  int64_t Count(TWorkKind aKind) const { return fCounts[aKind]; }
  int64_t Units() const { return fUnits; }
  // The elements of aKind aStep charged: a test asks what one step did
  // where other steps charge the same kind.
  int64_t CountOf(TWorkKind aKind, TWorkStep aStep) const {
    return fStepCounts[WorkStepIndex(aStep)][aKind];
  }
  // The measuring of the weights (fuzz_replay's QUILLANE_WORK_COSTS): while
  // set, a counting meter also keeps, for each step, how many charges it
  // made and the time since the charge before each (a charge follows its
  // work), so that a step's time per element can be read off a file where
  // it is not the only one. Off, nothing is timed.
  static void TimeSteps(bool aOn);
  struct TStepFigures {
    TWorkStep Step;
    const char* What;  // its name
    TWorkKind Kind;
    int64_t Count;
    int64_t Charges;
    int64_t Nanoseconds;
  };
  // The (step, kind) pairs charged, in the order of the steps' list.
  template <class Visit>
  void ForEachStep(Visit aVisit) const {
    for (size_t step = 0; step < kWorkStepCount; ++step)
      for (size_t kind = 0; kind < wkKindCount; ++kind)
        if (fStepCounts[step][kind] > 0) {
          const auto id = static_cast<TWorkStep>(step);
          const TStepTimes* times = fTimes.get();
          aVisit(TStepFigures{id, WorkStepName(id), static_cast<TWorkKind>(kind), fStepCounts[step][kind],
                              times != nullptr ? times->Charges[step][kind] : 0,
                              times != nullptr ? times->Nanoseconds[step][kind] : 0});
        }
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
  // The peak of the memory judged against the input's bound: Memory() less
  // what each step's containers held within what it was admitted.
  int64_t JudgedMemory() const {
    TakeCounted();
    return fPeakJudged;
  }
  // The bytes aStep's scopes hold now (allocated minus freed inside them,
  // never below nothing, with what was charged by hand under aStep).
  int64_t StepMemory(TWorkStep aStep) const {
    TakeCounted();
    return fStepLive[WorkStepIndex(aStep)] + fStepCharged[WorkStepIndex(aStep)];
  }
  // The bytes the containers of aStep's admitted domain hold now.
  int64_t HeldMemory(TWorkStep aStep) const { return fStepHeld[WorkStepIndex(aStep)]; }
  int64_t Budget() const { return fBudget; }
  // The operation's memory bound (the smaller of its input's and the
  // machine's share), and the machine's share alone (-1: none).
  int64_t MemoryBudget() const { return fMachineBudget >= 0 ? std::min(fMemoryBudget, fMachineBudget) : fMemoryBudget; }
  int64_t MachineBudget() const { return fMachineBudget; }

  // No meter is current on the thread while one is alive: the clean-up
  // after a refusal charges nothing. What is made under it is freed before
  // it ends: a block that outlived it would be live and never counted (and
  // freed under the meter, would take off what the meter made).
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
  static void EnterScope(size_t aScope) noexcept;
  static void HoldBytes(TWorkStep aStep, int64_t aBytes) noexcept;
  // What the containers of this meter's step aStep hold changed to aHeld.
  // (Inline: every glyph and layer made tells a holding.)
  void HoldInStep(size_t aStep, int64_t aHeld) noexcept {
    const int64_t admitted = fStepAdmitted[aStep];
    const int64_t before = std::min(fStepHeld[aStep], admitted);
    fStepHeld[aStep] = aHeld;
    fAdmittedHeld += std::min(aHeld, admitted) - before;
  }
  // The memory judged against the input's bound: what is live, less what
  // each step's containers hold within its admission.
  int64_t Judged() const noexcept { return fLive + fMemory - fAdmittedHeld; }
  bool OverMemory() const noexcept {
    return (fMemoryBudget >= 0 && fPeakJudged > fMemoryBudget) ||
           (fMachineBudget >= 0 && fPeakLive + fMemory > fMachineBudget);
  }
  // The step whose scopes hold the most bytes (beyond what its containers
  // hold of its admission, or in all), or kNoStep when none holds any.
  size_t LargestStep(bool aBeyondAdmission) const noexcept;
  // Makes aMeter the thread's current meter (the meters open until now take
  // what was counted).
  static void SetCurrent(TWorkMeter* aMeter) noexcept;
  // The machine's share of an operation opening now.
  static int64_t MachineShare();
  void Open();
  void Add(TWorkKind aKind, int64_t aCount, TWorkStep aStep);
  void AddUncommon(TWorkKind aKind, int64_t aCount, TWorkStep aStep);
  // Refuses, naming aStep, when the memory or the work has passed its bound
  // (unless an error is unwinding the stack already).
  void Judge(TWorkStep aStep);
  void AddMemory(int64_t aBytes, TWorkStep aStep);
  [[noreturn]] void Refuse(const char* aResource, size_t aStep);
  // Spent once, the meter stays spent.
  void Spend() noexcept;
  // aNeeded: the bytes the operation needs at least.
  [[noreturn]] void RefuseMachine(size_t aStep, int64_t aNeeded);
  // The first of the current meters whose memory bounds aBytes more held by
  // aStep pass (vOverMachine: the machine's share), or nullptr.
  static TWorkMeter* Unfitting(int64_t aBytes, size_t aStep, bool& vOverMachine);
  // Charges the kilobytes the memory's peak grew by as work.
  void ChargePeakGrowth();

  const char* fSubject;
  int64_t fSize = 0;
  int64_t fBudget = -1;        // -1: never refuses
  int64_t fMemoryBudget = -1;  // -1: never refuses
  int64_t fMachineBudget = -1;  // the machine's share; -1: none
  int64_t fUnits = 0;
  int64_t fMemory = 0;    // charged by hand
  int64_t fLive = 0;      // allocated minus freed, never below 0
  int64_t fPeakLive = 0;  // the most fLive has been
  int64_t fAdmittedHeld = 0;  // the sum over the steps of min(containers' bytes, admitted bytes)
  int64_t fPeakJudged = 0;    // the most Judged() has been
  std::array<int64_t, wkKindCount> fCounts{};
  using TStepKindTable = std::array<std::array<int64_t, wkKindCount>, kWorkStepCount>;
  TStepKindTable fStepCounts{};
  TStepKindTable fAdmitted{};  // elements admitted, left
  // The measuring of the weights: made as a counting meter opens while the
  // steps are timed.
  struct TStepTimes {
    TStepKindTable Charges{};
    TStepKindTable Nanoseconds{};
    int64_t TimedUntil = 0;  // when the last timed charge was made
  };
  std::unique_ptr<TStepTimes> fTimes;
  void TimeStep(TWorkKind aKind, TWorkStep aStep);
  // What each step's scopes hold (allocated, never below nothing; charged
  // by hand), the bytes admitted to it, and what the containers of its
  // domain hold.
  static constexpr size_t kNoStep = kWorkStepCount;
  std::array<int64_t, kWorkStepCount> fStepLive{};
  std::array<int64_t, kWorkStepCount> fStepCharged{};
  std::array<int64_t, kWorkStepCount> fStepAdmitted{};
  std::array<int64_t, kWorkStepCount> fStepHeld{};
  // A worker's meter: where its peak is told to the operation's thread.
  std::atomic<int64_t>* fPublishedPeak = nullptr;
  TWorkMeter* fOuter = nullptr;
  bool fNested = false;
  bool fCounting = false;
  // What a charge compares its units with (the budget, or the most a count
  // holds), and whether every charge must also be timed, passed to an
  // outer meter or judged (the memory is over its bound): set as the meter
  // opens, and as the memory is counted.
  int64_t fUnitsLimit = std::numeric_limits<int64_t>::max();
  bool fUncommon = false;
};

}  // namespace quillane

namespace quillane {

// A vector whose storage is a container of an admitted domain, held by its
// own holding: every operation that can change the storage tells the
// holding what the storage is after it (a growth before its block is made),
// and the vector itself is never handed out but as const, so no storage
// leaves it, nor comes to it, without its holding following: moved, the
// holding goes with the storage; swapped, the holdings are exchanged;
// shrunk or released, the holding falls with it. The elements themselves
// may be changed in place. Only a change of the capacity is told.
template <class T>
class THeldVector {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  explicit THeldVector(TWorkStep aStep) : fHeld(aStep) {}
  THeldVector(const THeldVector& aOther) : fHeld(aOther.fHeld) { Assign(aOther.fItems); }
  THeldVector(THeldVector&& aOther) noexcept : fHeld(std::move(aOther.fHeld)), fItems(std::move(aOther.fItems)) {}
  THeldVector& operator=(const THeldVector& aOther) {
    if (&aOther != this) Assign(aOther.fItems);
    return *this;
  }
  THeldVector& operator=(THeldVector&& aOther) noexcept {
    // (This one's old storage is freed with the vector taken, its holding
    // after it.)
    THeldVector taken(std::move(aOther));
    swap(taken);
    return *this;
  }
  ~THeldVector() = default;

  size_t size() const { return fItems.size(); }
  bool empty() const { return fItems.empty(); }
  size_t capacity() const { return fItems.capacity(); }
  T& operator[](size_t aIndex) { return fItems[aIndex]; }
  const T& operator[](size_t aIndex) const { return fItems[aIndex]; }
  T& back() { return fItems.back(); }
  const T& back() const { return fItems.back(); }
  iterator begin() { return fItems.begin(); }
  iterator end() { return fItems.end(); }
  const_iterator begin() const { return fItems.begin(); }
  const_iterator end() const { return fItems.end(); }
  const std::vector<T>& Items() const { return fItems; }
  operator const std::vector<T>&() const { return fItems; }  // NOLINT(google-explicit-constructor)
  bool operator==(const THeldVector& aOther) const { return fItems == aOther.fItems; }

  // Room for aCount elements: the new block is told before it is made (the
  // old one is live while the elements move), the old one after it is freed.
  void reserve(size_t aCount) {
    if (aCount > fItems.capacity()) TWorkMeter::ReserveHeld(fItems, aCount, fHeld);
  }
  template <class... TArgs>
  T& emplace_back(TArgs&&... aArgs) {
    // (Grown as push_back would grow it.)
    if (fItems.size() == fItems.capacity()) [[unlikely]]
      reserve(fItems.size() + std::max<size_t>(fItems.size(), 1));
    return fItems.emplace_back(std::forward<TArgs>(aArgs)...);
  }
  void push_back(const T& aValue) { emplace_back(aValue); }
  void resize(size_t aCount) {
    reserve(aCount);
    fItems.resize(aCount);
  }
  // The list becomes a copy of aItems.
  void Assign(const std::vector<T>& aItems) {
    reserve(aItems.size());
    fItems = aItems;
    Tell();
  }
  iterator erase(const_iterator aFirst, const_iterator aLast) { return fItems.erase(aFirst, aLast); }
  iterator erase(const_iterator aAt) { return fItems.erase(aAt); }
  // Removes every element aRemove accepts; answers how many.
  template <class TRemove>
  size_t EraseIf(TRemove aRemove) {
    return std::erase_if(fItems, aRemove);
  }
  // The storage is kept (capacity() holds it).
  void clear() { fItems.clear(); }
  void shrink_to_fit() {
    fItems.shrink_to_fit();
    Tell();
  }
  // The storage leaves for aItems, and aItems' comes here.
  void swap(std::vector<T>& aItems) {
    fItems.swap(aItems);
    Tell();
  }
  void swap(THeldVector& aOther) noexcept {
    fItems.swap(aOther.fItems);
    fHeld.Swap(aOther.fHeld);
  }
  // Moved into a vector, the storage leaves with the elements: this one is
  // left empty, holding nothing.
  operator std::vector<T>() && {  // NOLINT(google-explicit-constructor)
    std::vector<T> released = std::move(fItems);
    fItems = {};
    Tell();
    return released;
  }
  int64_t HeldBytes() const { return fHeld.Bytes(); }

 private:
  void Tell() { fHeld.Set(static_cast<int64_t>(fItems.capacity() * sizeof(T))); }

  // Declared first: taken off after the storage is freed.
  TWorkMeter::THolding fHeld;
  std::vector<T> fItems;
};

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
  // since the last call, naming aStep if that passes the bound.
  void Charge(TWorkStep aStep);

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
  TWorkMeter::Charge(wkVisit, static_cast<int64_t>(visited), TWorkStep::ListSearches);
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
