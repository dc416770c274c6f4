#include "rtl/work_meter.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include <cstring>

#include "rtl/allocation_hook.h"
#include "rtl/machine_memory.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

std::atomic<TWorkMeter::TCloseHook> gWorkMeterCloseHook{nullptr};
std::atomic<bool> gTimeSteps{false};

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Units per byte of input and the units every operation has besides; bytes
// of memory per byte of input and the memory every operation has besides.
// A unit is meant as a few nanoseconds of one core, so that a damaged file
// of a few kilobytes ends within a tenth of a second; every font the round
// trip reads and the legal fonts of the calibration (tests/fixtures/legal)
// take at most a quarter of their budgets. The memory is all the
// operation's thread allocates (counted by the allocation functions); the
// largest layout tables take a few hundred bytes per byte of the file. The
// bases hold the smallest inputs' operations with room, and the work's is
// what a damaged layout table of a kilobyte whose language systems share
// features of hundreds of subtables needs. The measuring behind the
// figures: fuzz/README.md and bench/README.md.
constexpr int64_t kUnitsPerByte = 768;
constexpr int64_t kBaseUnits = 8 * 1024 * 1024;
constexpr int64_t kMemoryPerByte = 1024;
constexpr int64_t kBaseMemory = 6 * 1024 * 1024;
// What one element of each kind weighs, so that a spent budget costs about
// the same time whatever spent it, within a factor of 2 wherever an input
// spends millions of units on one kind (fuzz_replay's QUILLANE_WORK_COSTS
// mode gives each kind's time, and each step's: fuzz/README.md). Where a
// step's elements cost much more or less than their kind's, the step
// charges several to an element, or one for several (a charstring operator
// is five visits; a glyph point half an object, a class a quarter of one;
// two layout records an index entry; a blended region a quarter of an
// interpolation master; an anchor set searched three comparisons). An
// element's cost includes its freeing. A glyph layer, a kilobyte of objects
// made and freed, is a kind of its own, so that a font that asks for a
// layer of every glyph at each of hundreds of masters spends its work
// before its memory; the glyphs the outline data holds are admitted one
// layer each (open_type_importer.cpp).
constexpr std::array<int64_t, wkKindCount> kWorkWeights = {1, 4, 128, 4, 32, 1, 256, 2048};

// How far the memory a meter holds may rise above its peak before the
// allocation functions pass their count to the meter: a smaller slack
// takes the count more often.
constexpr int64_t kPeakSlack = 64 * 1024;

// What a product too large for 64 bits counts as.
constexpr int64_t kSaturated = std::numeric_limits<int64_t>::max() / 2;

int64_t SaturatingMultiply(int64_t aValue, int64_t aFactor) {
  if (aValue <= 0) return 0;
  if (aValue > std::numeric_limits<int64_t>::max() / aFactor) return kSaturated;
  return aValue * aFactor;
}

// The most elements of each kind whose units 64 bits hold (a charge is
// weighed without a division).
constexpr std::array<int64_t, wkKindCount> kWorkCountLimits = [] {
  std::array<int64_t, wkKindCount> limits{};
  for (size_t kind = 0; kind < limits.size(); ++kind) limits[kind] = std::numeric_limits<int64_t>::max() / kWorkWeights[kind];
  return limits;
}();

// While an error unwinds the stack, the destructors that close an update
// (and charge its work) must not raise another: the operation is ending
// already, and a second exception would end the program.
bool UnwindingAnError() { return std::uncaught_exceptions() > 0; }

}  // namespace

const char* TWorkMeter::KindName(TWorkKind aKind) {
  switch (aKind) {
    case wkVisit:
      return "elements visited";
    case wkCompare:
      return "comparisons";
    case wkObject:
      return "objects made";
    case wkIndexEntry:
      return "index entries";
    case wkInterpolation:
      return "interpolation masters";
    case wkInflatedByte:
      return "bytes inflated";
    case wkAllocatedKB:
      return "kilobytes allocated";
    case wkGlyphLayer:
      return "glyph layers";
    case wkKindCount:
      break;
  }
  return "work";
}

int64_t TWorkMeter::Weight(TWorkKind aKind) { return kWorkWeights[aKind]; }

int64_t TWorkMeter::BudgetFor(int64_t aSize) { return kBaseUnits + SaturatingMultiply(aSize, kUnitsPerByte); }

int64_t TWorkMeter::MemoryFor(int64_t aSize) { return kBaseMemory + SaturatingMultiply(aSize, kMemoryPerByte); }

namespace {

// The machine's memory a test set, or 0.
std::atomic<int64_t> gMachineMemorySet{0};

// Bytes from "8G", "512M", "65536K" or "1000000", or -1.
int64_t ParseBytes(const char* aText) {
  char* end = nullptr;
  const double value = std::strtod(aText, &end);
  if (end == aText || !(value > 0)) return -1;
  double factor = 1;
  switch (*end) {
    case 'k': case 'K': factor = 1024.0; ++end; break;
    case 'm': case 'M': factor = 1024.0 * 1024; ++end; break;
    case 'g': case 'G': factor = 1024.0 * 1024 * 1024; ++end; break;
    case 't': case 'T': factor = 1024.0 * 1024 * 1024 * 1024; ++end; break;
    default: break;
  }
  if (*end == 'B' || *end == 'b') ++end;
  if (*end != 0) return -1;
  return static_cast<int64_t>(std::min(value * factor, 9.0e18));
}

// The machine as the process finds it, read once: the bytes
// QUILLANE_MACHINE_MEMORY gives (-1: none), and the limit and cgroup of the
// process's memory.
struct TMachineRead {
  int64_t Given = -1;
  TMemoryOfTheProcess Process;

  TMachineRead() {
    if (const char* set = std::getenv("QUILLANE_MACHINE_MEMORY"); set != nullptr) Given = ParseBytes(set);
  }
};

const TMachineRead& MachineRead() {
  static const TMachineRead read;
  return read;
}

// The machine read from a test's files, or nullptr.
std::atomic<const TMemoryOfTheProcess*> gMachineFiles{nullptr};

// A figure that costs to read, read at most once in aLeastWait
// milliseconds and for no more than a hundredth of the time (a reading that
// took 2 s waits 200 s), the last one standing between readings.
class TSparseReading {
 public:
  constexpr explicit TSparseReading(uint32_t aLeastWait) : fLeastWait(aLeastWait) {}

  // The figure, read by aRead when it is due.
  template <class Read>
  int64_t Get(Read aRead) {
    if (Due(GetTickCount())) {
      std::unique_lock<std::mutex> lock(fReading, std::try_to_lock);
      // (While another thread reads, its figure is awaited only if there
      // is none before it.)
      if (!lock.owns_lock() && fFigure.load(std::memory_order_acquire) < 0) lock.lock();
      if (lock.owns_lock() && Due(GetTickCount())) {
        const uint32_t start = GetTickCount();
        const int64_t figure = std::max<int64_t>(0, aRead());
        const uint32_t end = GetTickCount();
        const uint64_t wait = uint64_t{end - start} * kTimeShare;
        fReadAt.store(end, std::memory_order_relaxed);
        fWait.store(static_cast<uint32_t>(std::clamp<uint64_t>(wait, fLeastWait, uint64_t{1} << 31)),
                    std::memory_order_relaxed);
        fFigure.store(figure, std::memory_order_release);
      }
    }
    return std::max<int64_t>(0, fFigure.load(std::memory_order_acquire));
  }

  // The next Get reads; aChange (what reads, or where) is made meanwhile.
  template <class Change>
  void Drop(Change aChange) {
    const std::lock_guard<std::mutex> lock(fReading);
    aChange();
    fFigure.store(-1, std::memory_order_release);
  }

 private:
  static constexpr uint32_t kTimeShare = 100;

  bool Due(uint32_t aNow) const {
    return fFigure.load(std::memory_order_acquire) < 0 ||
           aNow - fReadAt.load(std::memory_order_relaxed) >= fWait.load(std::memory_order_relaxed);
  }

  const uint32_t fLeastWait;
  std::mutex fReading;  // held by the thread that reads
  std::atomic<int64_t> fFigure{-1};  // -1: none yet
  std::atomic<uint32_t> fReadAt{0};
  std::atomic<uint32_t> fWait{0};
};

// What the limited cgroups' other processes hold (a few small files of
// the kernel's, read at most ten times a second), and nothing where the
// machine's memory is given (it is this process's, whatever they hold).
constinit TSparseReading gOthersReading(100);

int64_t MachineHeldByOthers() {
  if (gMachineMemorySet.load(std::memory_order_relaxed) > 0) return 0;
  const TMachineRead& read = MachineRead();
  const TMemoryOfTheProcess* files = gMachineFiles.load(std::memory_order_acquire);
  if (files == nullptr && read.Given > 0) return 0;
  return gOthersReading.Get([&] { return (files != nullptr ? *files : read.Process).HeldByOthers(); });
}

// The heap's figure the machine's share takes off: reading the heap walks
// every free block (mallinfo2), so it is read at most once a second.
// Between readings the last figure stands, with the bytes each operation
// closed since (the outermost bounded meters, not refused) left live on its
// thread.
constinit TSparseReading gHeapReading(1000);
std::atomic<TWorkMeter::THeapReader> gReadHeap{&HeapInUse};
std::atomic<int64_t> gKeptSinceHeapRead{0};

int64_t HeapFigure() {
  return gHeapReading.Get([] {
           // (What an operation keeps from now on may be in the walk too:
           // counted twice until the next, never missed.)
           gKeptSinceHeapRead.store(0, std::memory_order_relaxed);
           return gReadHeap.load(std::memory_order_relaxed)();
         }) +
         gKeptSinceHeapRead.load(std::memory_order_relaxed);
}

}  // namespace

int64_t TWorkMeter::MachineMemory() {
  if (const int64_t set = gMachineMemorySet.load(std::memory_order_relaxed); set > 0) return set;
  if (const TMemoryOfTheProcess* files = gMachineFiles.load(std::memory_order_acquire)) return files->Limit();
  const TMachineRead& read = MachineRead();
  return read.Given > 0 ? read.Given : read.Process.Limit();
}

void TWorkMeter::SetMachineMemory(int64_t aBytes) { gMachineMemorySet.store(std::max<int64_t>(aBytes, 0)); }

void TWorkMeter::SetMachineFiles(const TMemoryOfTheProcess* aMachine) {
  gOthersReading.Drop([&] { gMachineFiles.store(aMachine, std::memory_order_release); });
}

void TWorkMeter::SetHeapReader(THeapReader aReader) {
  gHeapReading.Drop([&] { gReadHeap.store(aReader != nullptr ? aReader : &HeapInUse, std::memory_order_relaxed); });
}

int64_t TWorkMeter::MachineShare() {
  const int64_t machine = MachineMemory();
  const int64_t left = machine - std::clamp<int64_t>(MachineHeldByOthers(), 0, machine);
  return std::max(kBaseMemory, left / 2 - HeapFigure());
}

TWorkMeter::TWorkMeter(const char* aSubject, int64_t aSize) : fSubject(aSubject), fSize(aSize) {
  for (TWorkMeter* open = work_meter_detail::tState.Current; open != nullptr; open = open->fOuter)
    if (!open->fCounting) {
      // The outer operation bounds this one: everything is charged to it.
      fNested = true;
      return;
    }
  fBudget = BudgetFor(aSize);
  fMemoryBudget = MemoryFor(aSize);
  Open();
}

TWorkMeter::TWorkMeter(TUnbounded) : fSubject("work"), fCounting(true) { Open(); }

void TWorkMeter::Open() {
  // (How the allocation functions size a block is settled before any is
  // counted.)
  allocation_hook_detail::DecideHowSizesAreRead();
  fOuter = work_meter_detail::tState.Current;
  // An operation starts with no meter open, or bounded under a meter that
  // only counts: its memos start empty, whatever ran before on the thread
  // (what they free is counted before this meter counts).
  if (fOuter == nullptr || !fCounting)
    for (work_meter_detail::TThreadState::TExtension* extension : work_meter_detail::tState.Extensions)
      if (extension != nullptr) extension->OperationOpens();
  // The machine's share (work_meter.h), once those memos are gone: what an
  // operation before freed, refused or not, is the next one's.
  if (!fCounting) fMachineBudget = MachineShare();
  if (fCounting && gTimeSteps.load(std::memory_order_relaxed)) {
    fTimes = std::make_unique<TStepTimes>();
    fTimes->TimedUntil = SteadyNanoseconds();
  }
  fUnitsLimit = fBudget >= 0 ? fBudget : std::numeric_limits<int64_t>::max();
  fUncommon = fTimes != nullptr || fOuter != nullptr;
  SetCurrent(this);
}

TWorkMeter::~TWorkMeter() {
  if (fNested) return;
  SetCurrent(fOuter);
  if (fCounting) return;
  // What the operation left is the heap's until the heap is read again (a
  // refused one's is freed as the refusal ends it).
  if (!UnwindingAnError()) gKeptSinceHeapRead.fetch_add(fLive, std::memory_order_relaxed);
  if (const TCloseHook hook = gWorkMeterCloseHook.load(std::memory_order_relaxed)) hook(*this);
}

void TWorkMeter::SetCloseHook(TCloseHook aHook) { gWorkMeterCloseHook.store(aHook, std::memory_order_relaxed); }

void TWorkMeter::AddInput(int64_t aSize) {
  TakeCounted();
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter) {
    if (meter->fCounting) continue;
    // (Spent once, the meter stays spent.)
    const bool spent = meter->fUnits > meter->fBudget;
    meter->fBudget = std::min(kSaturated, meter->fBudget + BudgetFor(aSize));
    meter->fMemoryBudget = std::min(kSaturated, meter->fMemoryBudget + MemoryFor(aSize));
    meter->fUnitsLimit = meter->fBudget;
    if (spent) meter->Spend();
  }
  // (The room the allocation functions have before they pass their count on
  // grew.)
  TakeCountedBytes();
}

void TWorkMeter::Admit(TWorkKind aKind, int64_t aCount, int64_t aBytes, TWorkStep aStep) {
  const size_t step = WorkStepIndex(aStep);
  if (aBytes > 0) TakeCounted();
  // A meter that only counts, opened around the operation or inside it,
  // weighs what the operation weighs.
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter) {
    if (aCount > 0) meter->fAdmitted[step][aKind] = std::min(kSaturated, meter->fAdmitted[step][aKind] + aCount);
    if (aBytes > 0) {
      meter->fStepAdmitted[step] = std::min(kSaturated, meter->fStepAdmitted[step] + aBytes);
      meter->HoldInStep(step, meter->fStepHeld[step]);
    }
  }
  // (The room the allocation functions have before they pass their count on
  // grew.)
  if (aBytes > 0) TakeCountedBytes();
}

TWorkMeter* TWorkMeter::Unfitting(int64_t aBytes, size_t aStep, bool& vOverMachine) {
  TakeCounted();
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter) {
    const int64_t admittedRoom = std::max<int64_t>(0, meter->fStepAdmitted[aStep] - meter->fStepHeld[aStep]);
    vOverMachine = meter->fMachineBudget >= 0 && meter->fLive + meter->fMemory + aBytes > meter->fMachineBudget;
    if (vOverMachine || (meter->fMemoryBudget >= 0 &&
                         meter->Judged() + std::max<int64_t>(0, aBytes - admittedRoom) > meter->fMemoryBudget))
      return meter;
  }
  return nullptr;
}

void TWorkMeter::RefuseUnlessFits(int64_t aBytes, TWorkStep aStep) {
  const size_t step = WorkStepIndex(aStep);
  bool overMachine = false;
  TWorkMeter* meter = Unfitting(aBytes, step, overMachine);
  // (While an error unwinds the stack, the block is made and counted as
  // any other, and judged at the next charge.)
  if (meter == nullptr || UnwindingAnError()) return;
  if (overMachine) meter->RefuseMachine(step, meter->fLive + meter->fMemory + aBytes);
  meter->Refuse("memory", step);
}

void TWorkMeter::HoldBytes(TWorkStep aStep, int64_t aBytes) noexcept {
  const size_t step = WorkStepIndex(aStep);
  // A growth only lowers the memory judged: the bounds the last count set
  // for the allocation functions stay on the safe side, and what was
  // counted since stayed within them, so it is judged as well with the new
  // holding. (Every glyph and layer made tells one: this is the common way.)
  if (aBytes > 0) {
    for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter)
      meter->HoldInStep(step, std::min(meter->fStepHeld[step] + aBytes, kSaturated));
    return;
  }
  // A shrink is told after its block is freed: the free is counted with the
  // holding it was made under, and the bounds of the count follow the
  // smaller holding.
  TakeCountedBytes();
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter)
    meter->HoldInStep(step, std::max<int64_t>(meter->fStepHeld[step] + aBytes, 0));
  TakeCountedBytes();
}

void TWorkMeter::EnterScope(size_t aScope) noexcept {
  // What was counted so far was made in the scope left.
  TakeCountedBytes();
  work_meter_detail::tState.Scope = aScope;
}

void TWorkMeter::Add(TWorkKind aKind, int64_t aCount, TWorkStep aStep) {
  // Called at every charge: what every charge does is here, without a call;
  // the rest (the timing, the outer meters, the judging) in AddUncommon.
  const size_t step = WorkStepIndex(aStep);
  fCounts[aKind] += aCount;
  fStepCounts[step][aKind] += aCount;
  int64_t weighed = aCount;
  if (int64_t& admitted = fAdmitted[step][aKind]; admitted > 0 && aCount > 0) [[unlikely]] {
    const int64_t paid = std::min(aCount, admitted);
    admitted -= paid;
    weighed -= paid;
  }
  fUnits += weighed <= 0 ? 0 : weighed > kWorkCountLimits[aKind] ? kSaturated : weighed * kWorkWeights[aKind];
  if (fUncommon || fUnits > fUnitsLimit) [[unlikely]]
    AddUncommon(aKind, aCount, aStep);
}

void TWorkMeter::AddUncommon(TWorkKind aKind, int64_t aCount, TWorkStep aStep) {
  if (fTimes != nullptr && aCount > 0) [[unlikely]]
    TimeStep(aKind, aStep);
  // The outer meters only count (a bounded one would have taken this
  // one's charges): they see the charge that spends this budget too.
  if (fOuter != nullptr) [[unlikely]]
    fOuter->Add(aKind, aCount, aStep);
  // The memory the allocation functions counted is judged here: they
  // cannot refuse (a destructor or a noexcept function may allocate).
  if (OverMemory() || (fBudget >= 0 && fUnits > fBudget)) [[unlikely]]
    Judge(aStep);
}

void TWorkMeter::TimeStep(TWorkKind aKind, TWorkStep aStep) {
  const int64_t now = SteadyNanoseconds();
  const size_t step = WorkStepIndex(aStep);
  ++fTimes->Charges[step][aKind];
  fTimes->Nanoseconds[step][aKind] += now - fTimes->TimedUntil;
  fTimes->TimedUntil = now;
}

void TWorkMeter::TimeSteps(bool aOn) { gTimeSteps.store(aOn, std::memory_order_relaxed); }

void TWorkMeter::AddMemory(int64_t aBytes, TWorkStep aStep) {
  // (The room the memory bound leaves the allocations is less now; what
  // they counted so far belongs to the step before.)
  TakeCountedBytes();
  const size_t step = WorkStepIndex(aStep);
  fMemory += aBytes;
  fStepCharged[step] = std::min(kSaturated, fStepCharged[step] + aBytes);
  fPeakJudged = std::max(fPeakJudged, Judged());
  fUncommon = fUncommon || OverMemory();
  TakeCountedBytes();
  ChargePeakGrowth();
  if (fOuter != nullptr) fOuter->AddMemory(aBytes, aStep);
  Judge(aStep);
}

void TWorkMeter::Judge(TWorkStep aStep) {
  const bool overMemory = OverMemory();
  const bool overWork = fBudget >= 0 && fUnits > fBudget;
  if ((!overMemory && !overWork) || UnwindingAnError()) return;
  // The memory is named by what holds it, not by the charge that found it
  // spent.
  if (overMemory) {
    if (fMachineBudget >= 0 && fPeakLive + fMemory > fMachineBudget)
      RefuseMachine(LargestStep(false), fPeakLive + fMemory);
    Refuse("memory", LargestStep(true));
  }
  Refuse("work", WorkStepIndex(aStep));
}

size_t TWorkMeter::LargestStep(bool aBeyondAdmission) const noexcept {
  size_t largest = kNoStep;
  int64_t most = 0;
  for (size_t step = 0; step < kWorkStepCount; ++step) {
    const int64_t held = fStepLive[step] + fStepCharged[step] -
                         (aBeyondAdmission ? std::min(fStepHeld[step], fStepAdmitted[step]) : int64_t{0});
    if (held > most) {
      largest = step;
      most = held;
    }
  }
  return largest;
}

void TWorkMeter::ChargePeakGrowth() {
  // Memory charged by hand is work too (a C library's buffer filled): a
  // kilobyte weighs as much as the objects it would hold. What the
  // allocation functions count is held by the memory bound alone: the
  // allocations and the objects they hold are charged where they are made.
  const int64_t before = fCounts[wkAllocatedKB];
  const int64_t after = fMemory / 1024;
  if (after > before) {
    fCounts[wkAllocatedKB] = after;
    fUnits += SaturatingMultiply(after - before, kWorkWeights[wkAllocatedKB]);
  }
}

void TWorkMeter::TakeCountedBytes() noexcept {
  // Since the last count, the sum has stayed within its bounds but for its
  // last step: no meter's live bytes (nor its scope's) went below nothing,
  // past what its memory bounds leave them, or above their peak by more
  // than kPeakSlack. So a charge judges the memory without the count (a
  // bound passed has reached the meter at once), and the peak may miss that
  // much between two counts (only what rose less above it and fell again
  // before the meter was read).
  work_meter_detail::TThreadState& counted = work_meter_detail::tState;
  const size_t scope = counted.Scope;
  int64_t leastRoom = std::numeric_limits<int64_t>::max();
  int64_t leastLive = std::numeric_limits<int64_t>::max();
  for (TWorkMeter* meter = counted.Current; meter != nullptr; meter = meter->fOuter) {
    // A block made before the meter opened, or on another thread, may be
    // freed under it: the live bytes never go below nothing, nor a step's.
    meter->fLive = std::max<int64_t>(0, meter->fLive + counted.Sum);
    meter->fPeakLive = std::max(meter->fPeakLive, meter->fLive);
    if (scope < kWorkStepCount) {
      meter->fStepLive[scope] = std::max<int64_t>(0, meter->fStepLive[scope] + counted.Sum);
      leastLive = std::min(leastLive, meter->fStepLive[scope]);
    }
    const int64_t judged = meter->Judged();
    meter->fPeakJudged = std::max(meter->fPeakJudged, judged);
    // (The peaks only grow: a meter over its memory stays over.)
    meter->fUncommon = meter->fUncommon || meter->OverMemory();
    if (meter->fPublishedPeak != nullptr) meter->fPublishedPeak->store(meter->fPeakLive, std::memory_order_release);
    leastRoom = std::min(leastRoom, meter->fPeakLive - meter->fLive + kPeakSlack);
    if (meter->fMemoryBudget >= 0) leastRoom = std::min(leastRoom, meter->fMemoryBudget - judged);
    if (meter->fMachineBudget >= 0)
      leastRoom = std::min(leastRoom, meter->fMachineBudget - meter->fMemory - meter->fLive);
    leastLive = std::min(leastLive, meter->fLive);
  }
  counted.Sum = 0;
  if (counted.Current == nullptr) {
    counted.Ceiling = std::numeric_limits<int64_t>::max();
    counted.Floor = std::numeric_limits<int64_t>::min();
  } else {
    counted.Ceiling = leastRoom;
    counted.Floor = -leastLive;
  }
}

void TWorkMeter::SetCurrent(TWorkMeter* aMeter) noexcept {
  // What was counted belongs to the meters open until now (none: it was
  // counted outside an operation, and is dropped).
  TakeCountedBytes();
  work_meter_detail::TThreadState& state = work_meter_detail::tState;
  state.Current = aMeter;
  TakeCountedBytes();
}

namespace {
// " (glyph layers)", or nothing for no step.
std::string StepInParentheses(size_t aStep) {
  return aStep < kWorkStepCount ? " (" + std::string(kWorkStepNames[aStep]) + ")" : std::string();
}

// "1.2 GB", "640 MB".
std::string ReadableBytes(int64_t aBytes) {
  constexpr double kGB = 1024.0 * 1024 * 1024;
  char text[64];
  if (aBytes >= 1024 * 1024 * 1024)
    std::snprintf(text, sizeof(text), "%.1f GB", static_cast<double>(aBytes) / kGB);
  else
    std::snprintf(text, sizeof(text), "%lld MB", static_cast<long long>((aBytes + 1024 * 1024 - 1) / (1024 * 1024)));
  return text;
}
}  // namespace

void TWorkMeter::Spend() noexcept {
  // A handler that caught the error by mistake meets it again at the next
  // charge.
  if (fBudget >= 0) fUnits = std::max(fUnits, fBudget + 1);
  fUncommon = true;
}

void TWorkMeter::RefuseBeyondDomain(const std::string& aMessage) {
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter) meter->Spend();
  throw EWorkBudgetSpent(aMessage);
}

void TWorkMeter::Refuse(const char* aResource, size_t aStep) {
  Spend();
  throw EWorkBudgetSpent(std::string("The ") + fSubject + " needs more " + aResource + " than its size allows" +
                         StepInParentheses(aStep));
}

void TWorkMeter::RefuseMachine(size_t aStep, int64_t aNeeded) {
  Spend();
  throw EWorkBudgetSpent(std::string("The ") + fSubject + " needs more memory than this computer has: at least " +
                         ReadableBytes(aNeeded) + ", with " + ReadableBytes(fMachineBudget) +
                         " available" + StepInParentheses(aStep));
}

TWorkerMemory::TScope::TScope(TWorkerMemory& aLent) {
  if (!aLent.fLent) return;
  fMeter = std::make_unique<TWorkMeter>(TWorkMeter::Unbounded());
  fMeter->fPublishedPeak = &aLent.fPeak;
}

TWorkerMemory::TScope::~TScope() {
  // (Closing takes the count: the worker's last peak is told.)
  fMeter.reset();
}

void TWorkerMemory::Charge(TWorkStep aStep) {
  const int64_t peak = fPeak.load(std::memory_order_acquire);
  if (peak <= fCharged) return;
  const int64_t grown = peak - std::exchange(fCharged, peak);
  TWorkMeter::ChargeMemory(grown, aStep);
}

namespace work_meter_detail {
namespace {
void DeleteThreadExtensions(void* /*aUnused*/) noexcept {
  for (TThreadState::TExtension*& extension : tState.Extensions) delete std::exchange(extension, nullptr);
}
}  // namespace

void SetThreadExtension(TThreadState::TExtensionSlot aSlot, std::unique_ptr<TThreadState::TExtension> aExtension) {
  // The slot belongs to the meter's per-thread state (no state of its own):
  // its object is deleted when the thread ends, through the C++ runtime's
  // list of thread-exit functions; the last argument names the module the
  // function lies in by any address inside it. It holds memos of the
  // operation's walks and searches, never counts: work is charged to the
  // meter. The function is registered once a thread, with its first object.
  const bool registered =
      std::any_of(std::begin(tState.Extensions), std::end(tState.Extensions), [](auto* e) { return e != nullptr; });
  if (!registered && __cxxabiv1::__cxa_thread_atexit(DeleteThreadExtensions, nullptr, &gWorkMeterCloseHook) != 0)
    throw std::bad_alloc();
  delete std::exchange(tState.Extensions[aSlot], aExtension.release());
}
}  // namespace work_meter_detail

}  // namespace quillane
