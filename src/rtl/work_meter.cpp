#include "rtl/work_meter.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include "rtl/format.h"

namespace quillane {

namespace {

std::atomic<TWorkMeter::TCloseHook> gWorkMeterCloseHook{nullptr};
// The serials of the meters opened, in every thread: a block's tag is never
// above the serial of a meter opened after it was made.
std::atomic<uint64_t> gWorkMeterSerials{0};
std::atomic<bool> gTimeSteps{false};

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the live bytes counted before the first charge are put to.
constexpr const char* kNoStepYet = "";

// Units per byte of input and the units every operation has besides; bytes
// of memory per byte of input and the memory every operation has besides.
// A file of 20 KB has 24 million units: about 0.1 s of one core at 4 ns a
// unit, the most a damaged file that small may take. Every font the round
// trip reads and the legal fonts of the calibration (tests/fixtures/legal),
// imported and saved in each format, with the projects of their saves,
// take at most a quarter of their budgets (the least margins: 4.5 times the
// work of a variable font of 64 masters saved as .ttf, 6.4 times Amiri's
// import; 5.0 times the memory of 500 kerning classes' import). The memory
// is all the operation's thread allocates (counted by the allocation
// functions): the largest layout tables take 156 bytes per byte of the
// file (Amiri's import), so a byte buys 1 KB. The memory's base holds the
// smallest inputs' operations four times over (a templates file of 944
// bytes takes 1.6 MB), and ends a damaged table of a few kilobytes that
// asks for tens of thousands of language systems or classes after 6 MB.
// The work's base is what a damaged GPOS of 1.3 KB needs, whose language
// systems share features that share lookups of hundreds of subtables: 1.7
// million layout records, read in 25 ms.
constexpr int64_t kUnitsPerByte = 768;
constexpr int64_t kBaseUnits = 8 * 1024 * 1024;
constexpr int64_t kMemoryPerByte = 1024;
constexpr int64_t kBaseMemory = 6 * 1024 * 1024;
// What one element of each kind weighs, so that a spent budget costs about
// the same time whatever spent it: a unit is about 4 ns of one core in the
// optimised build, within a factor of 2 wherever an input spends millions
// of units on one kind (fuzz_replay's QUILLANE_WORK_COSTS mode gives each
// kind's time, and each step's, on the damaged files of the tests and of
// the fuzzing: fuzz/README.md). A visit takes 0.2 to 5 ns, a comparison
// of model objects 10 to 30, an index entry 4 to 20, an interpolation
// master 40 to 110, a model object 0.3 to 0.6 us, a glyph layer 6 to 15
// us. Where a step's elements cost much more or less than their kind's,
// the step charges several to an element, or one for several (a charstring
// operator is five visits; a glyph point half an object, a class a quarter
// of one; two layout records an index entry). An element's cost includes
// its freeing. A glyph layer, a kilobyte of objects made and freed, is a
// kind of its own, so that a font that asks for a layer of every glyph at
// each of hundreds of masters spends its work before its memory; the
// glyphs the outline data holds pay for one layer each as the domain of
// the import (open_type_importer.cpp).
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
  fOuter = work_meter_detail::tState.Current;
  // An operation starts with no meter open, or bounded under a meter that
  // only counts: its memos start empty, whatever ran before on the thread
  // (what they free is counted before this meter counts).
  if (fOuter == nullptr || !fCounting)
    for (work_meter_detail::TThreadState::TExtension* extension : work_meter_detail::tState.Extensions)
      if (extension != nullptr) extension->OperationOpens();
  fSerial = gWorkMeterSerials.fetch_add(1, std::memory_order_relaxed) + 1;
  if (fCounting && gTimeSteps.load(std::memory_order_relaxed)) fTimedUntil = SteadyNanoseconds();
  SetCurrent(this);
}

TWorkMeter::~TWorkMeter() {
  if (fNested) return;
  SetCurrent(fOuter);
  if (fCounting) return;
  if (const TCloseHook hook = gWorkMeterCloseHook.load(std::memory_order_relaxed)) hook(*this);
}

void TWorkMeter::SetCloseHook(TCloseHook aHook) { gWorkMeterCloseHook.store(aHook, std::memory_order_relaxed); }

void TWorkMeter::AdmitDomain(int64_t aUnits, int64_t aBytes) {
  const auto grown = [](int64_t aBound, int64_t aBy) {
    return aBound < 0 || aBy <= 0 ? aBound : std::min(kSaturated, aBound + std::min(aBy, kSaturated));
  };
  bool grewMemory = false;
  // The bounded meter is the current one, or the outer one of a meter that
  // only counts, opened inside it.
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter) {
    meter->fBudget = grown(meter->fBudget, aUnits);
    grewMemory = grewMemory || (meter->fMemoryBudget >= 0 && aBytes > 0);
    meter->fMemoryBudget = grown(meter->fMemoryBudget, aBytes);
  }
  // The room the allocation functions have before they pass their count on
  // grew with the bound.
  if (grewMemory) TakeCountedBytes();
}

void TWorkMeter::AdmitElements(TWorkKind aKind, int64_t aCount, int64_t aBytes) {
  if (aCount <= 0) return;
  // A meter that only counts, opened around the operation, weighs what the
  // operation weighs.
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter)
    meter->fAdmitted[aKind] = std::min(kSaturated, meter->fAdmitted[aKind] + aCount);
  AdmitDomain(0, aBytes);
}

void TWorkMeter::Add(TWorkKind aKind, int64_t aCount, const char* aWhat) {
  fStep = aWhat;
  fCounts[aKind] += aCount;
  if (fCounting) [[unlikely]]
    CountStep(aKind, aCount, aWhat);
  int64_t weighed = aCount;
  if (fAdmitted[aKind] > 0 && aCount > 0) [[unlikely]] {
    const int64_t paid = std::min(aCount, fAdmitted[aKind]);
    fAdmitted[aKind] -= paid;
    weighed -= paid;
  }
  fUnits += weighed <= 0 ? 0 : weighed > kWorkCountLimits[aKind] ? kSaturated : weighed * kWorkWeights[aKind];
  // The outer meters only count (a bounded one would have taken this
  // one's charges): they see the charge that spends this budget too.
  if (fOuter != nullptr) [[unlikely]]
    fOuter->Add(aKind, aCount, aWhat);
  // The memory the allocation functions counted is judged here: they
  // cannot refuse (a destructor or a noexcept function may allocate).
  if ((fMemoryBudget >= 0 && fPeakLive + fMemory > fMemoryBudget) || (fBudget >= 0 && fUnits > fBudget)) [[unlikely]]
    Judge(aWhat);
}

TWorkMeter::TStepCount* TWorkMeter::StepSlot(TWorkKind aKind, const char* aWhat) {
  // A step's name is one literal: the slot charged last, then the same
  // pointer, and only then the same text in another literal.
  if (TStepCount& last = fStepCounts[fLastStepSlot]; last.What == aWhat && last.Kind == aKind) return &last;
  for (size_t slot = 0; slot < kStepSlots && fStepCounts[slot].What != nullptr; ++slot)
    if (fStepCounts[slot].What == aWhat && fStepCounts[slot].Kind == aKind) {
      fLastStepSlot = slot;
      return &fStepCounts[slot];
    }
  for (size_t slot = 0; slot < kStepSlots; ++slot) {
    TStepCount& step = fStepCounts[slot];
    if (step.What == nullptr) step = {aWhat, aKind};
    if (step.Kind == aKind && (step.What == aWhat || std::strcmp(step.What, aWhat) == 0)) {
      fLastStepSlot = slot;
      return &step;
    }
  }
  return nullptr;
}

void TWorkMeter::CountStep(TWorkKind aKind, int64_t aCount, const char* aWhat) {
  if (aCount <= 0 || aWhat == nullptr) return;
  TStepCount* step = StepSlot(aKind, aWhat);
  if (step == nullptr) return;
  step->Count += aCount;
  if (!gTimeSteps.load(std::memory_order_relaxed)) [[likely]]
    return;
  const int64_t now = SteadyNanoseconds();
  ++step->Charges;
  if (fTimedUntil != 0) step->Nanoseconds += now - fTimedUntil;
  fTimedUntil = now;
}

void TWorkMeter::TimeSteps(bool aOn) { gTimeSteps.store(aOn, std::memory_order_relaxed); }

int64_t TWorkMeter::CountOf(TWorkKind aKind, const char* aWhat) const {
  for (const TStepCount& step : fStepCounts)
    if (step.What != nullptr && step.Kind == aKind && std::strcmp(step.What, aWhat) == 0) return step.Count;
  return 0;
}

void TWorkMeter::AddMemory(int64_t aBytes, const char* aWhat) {
  // (The room the memory bound leaves the allocations is less now; what
  // they counted so far belongs to the step before.)
  TakeCountedBytes();
  fStep = aWhat;
  fMemory += aBytes;
  AttributeToStep(aWhat, aBytes);
  TakeCountedBytes();
  ChargePeakGrowth();
  if (fOuter != nullptr) fOuter->AddMemory(aBytes, aWhat);
  Judge(aWhat);
}

void TWorkMeter::Judge(const char* aWhat) {
  const bool overMemory = fMemoryBudget >= 0 && fPeakLive + fMemory > fMemoryBudget;
  const bool overWork = fBudget >= 0 && fUnits > fBudget;
  if ((!overMemory && !overWork) || UnwindingAnError()) return;
  // The memory is named by what holds it, not by the charge that found it
  // spent.
  if (overMemory) Refuse("memory", LargestStep(aWhat));
  Refuse("work", aWhat);
}

void TWorkMeter::AttributeToStep(const char* aStep, int64_t aBytes) noexcept {
  if (aBytes == 0) return;
  if (aStep == nullptr) aStep = kNoStepYet;
  // Steps are named by literals, the same name in two files perhaps by two.
  TStepMemory* entry = nullptr;
  for (TStepMemory& step : fSteps)
    if (step.What == aStep) entry = &step;
  for (TStepMemory& step : fSteps)
    if (entry == nullptr && step.What != nullptr && std::strcmp(step.What, aStep) == 0) entry = &step;
  if (entry == nullptr) {
    // A new step takes a free entry, or the one holding the least.
    if (aBytes < 0) return;
    entry = &*std::min_element(fSteps.begin(), fSteps.end(), [](const TStepMemory& a, const TStepMemory& b) {
      return (a.What == nullptr ? std::numeric_limits<int64_t>::min() : a.Live) <
             (b.What == nullptr ? std::numeric_limits<int64_t>::min() : b.Live);
    });
    if (entry->What != nullptr && entry->Live >= aBytes) return;
    *entry = {aStep, 0};
  }
  entry->Live += aBytes;
}

const char* TWorkMeter::LargestStep(const char* aWhat) const noexcept {
  const TStepMemory* largest = nullptr;
  for (const TStepMemory& step : fSteps)
    if (step.What != nullptr && step.What != kNoStepYet && step.Live > 0 &&
        (largest == nullptr || step.Live > largest->Live))
      largest = &step;
  return largest != nullptr ? largest->What : aWhat;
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
  // last step: no meter's live bytes went below nothing, past what its
  // memory bound leaves them, or above their peak by more than kPeakSlack.
  // So a charge judges the memory without the count (a bound passed has
  // reached the meter at once), and the peak may miss that much between two
  // counts (only what rose less above it and fell again before the meter
  // was read).
  work_meter_detail::TThreadState& counted = work_meter_detail::tState;
  int64_t leastRoom = std::numeric_limits<int64_t>::max();
  int64_t leastLive = std::numeric_limits<int64_t>::max();
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter) {
    // The blocks made before the meter opened are never taken off (their
    // tags are older); a block made on another thread may be freed under
    // it: the live bytes never go below nothing.
    meter->AttributeToStep(meter->fStep, counted.Sum);
    meter->fLive = std::max<int64_t>(0, meter->fLive + counted.Sum);
    meter->fPeakLive = std::max(meter->fPeakLive, meter->fLive);
    if (meter->fPublishedPeak != nullptr) meter->fPublishedPeak->store(meter->fPeakLive, std::memory_order_release);
    leastRoom = std::min(leastRoom, meter->fPeakLive - meter->fLive + kPeakSlack);
    if (meter->fMemoryBudget >= 0)
      leastRoom = std::min(leastRoom, meter->fMemoryBudget - meter->fMemory - meter->fLive);
    leastLive = std::min(leastLive, meter->fLive);
  }
  counted.Sum = 0;
  if (work_meter_detail::tState.Current == nullptr) {
    counted.Ceiling = std::numeric_limits<int64_t>::max();
    counted.Floor = std::numeric_limits<int64_t>::min();
  } else {
    counted.Ceiling = leastRoom;
    counted.Floor = -leastLive;
  }
}

void TWorkMeter::CountFreedUnderOuter(int64_t aBytes, uint64_t aTag) noexcept {
  TakeCountedBytes();
  for (TWorkMeter* meter = work_meter_detail::tState.Current; meter != nullptr; meter = meter->fOuter)
    if (meter->fSerial <= aTag) {
      meter->AttributeToStep(meter->fStep, -aBytes);
      meter->fLive = std::max<int64_t>(0, meter->fLive - aBytes);
    }
  // (The bounds again, from the live bytes now.)
  TakeCountedBytes();
}

void TWorkMeter::SetCurrent(TWorkMeter* aMeter) noexcept {
  // What was counted belongs to the meters open until now (none: it was
  // counted outside an operation, and is dropped).
  TakeCountedBytes();
  work_meter_detail::TThreadState& state = work_meter_detail::tState;
  state.Current = aMeter;
  state.Serial = aMeter != nullptr ? aMeter->fSerial : 0;
  state.OuterSerial = state.Serial;
  for (const TWorkMeter* meter = aMeter; meter != nullptr; meter = meter->fOuter) state.OuterSerial = meter->fSerial;
  TakeCountedBytes();
}

void TWorkMeter::Refuse(const char* aResource, const char* aWhat) {
  // Spent once, the meter stays spent: a handler that caught the error by
  // mistake meets it again at the next charge.
  if (fBudget >= 0) fUnits = std::max(fUnits, fBudget + 1);
  throw EWorkBudgetSpent(Format("The %s needs more %s than its size allows (%s)", {std::string(fSubject),
                                                                                    std::string(aResource),
                                                                                    std::string(aWhat)}));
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

void TWorkerMemory::Charge(const char* aWhat) {
  const int64_t peak = fPeak.load(std::memory_order_acquire);
  if (peak <= fCharged) return;
  const int64_t grown = peak - std::exchange(fCharged, peak);
  TWorkMeter::ChargeMemory(grown, aWhat);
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
