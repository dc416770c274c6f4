// The one walk of a glyph's components, all the way down, that every
// question asked of them takes: how deep they go, how many points and
// contours they place, whether they draw anything, whether they use a glyph,
// whether they lead back to a glyph they are inside of, what states they
// report, and the decomposition and flattening that copy them.
//
// Components form a graph, not a tree: a glyph may be placed by many glyphs,
// and a file of a kilobyte can stack levels that each place the level below
// twice, so that a glyph is reached along 2^D paths. A question therefore
// keeps each glyph's answer for as long as it is asked (the outermost call
// of a kind opens the question, its end closes it; a TComponentWalkPass
// holds it open over the glyphs of a font), and a glyph reached again by
// another path is answered from it.
//
// A damaged font may hold components that place each other in a cycle. A
// walk marks the glyphs it is inside of (an outline without a glyph marks
// itself); meeting a marked glyph again, the question treats it as having
// nothing further below it (OnPath() tells the step so). An answer that met
// such a mark above the glyph it belongs to depends on the path that led
// there, and is not kept: only glyphs on no cycle are answered from what was
// kept, so every answer is the one the plain walk gives.
//
// Whatever the graph, one question visits at most kMaxComponentVisits
// components from each glyph it starts at and goes at most
// kMaxComponentNesting levels down; past either, a component is treated as
// holding nothing (as a cycle is). Every visit is charged to the
// operation's meter: a count of points placed as "composite point counts",
// a cycle check as "component cycle checks", every other question as
// "component walks".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rtl/work_meter.h"

namespace quillane {

enum TComponentWalkKind : uint8_t {
  cwDepth,
  cwContours,
  cwPoints,
  cwOutlines,
  cwDecompose,
  cwUses,
  cwDependancy,
  cwCycle,
  cwFlatten,
  cwWalkKinds
};

// Limits no real font comes near (the deepest nesting of the round trip's
// fonts is a handful of levels, the most components one glyph reaches a few
// dozen); a renderer's limits are of the same order.
inline constexpr size_t kMaxComponentNesting = 64;
inline constexpr int64_t kMaxComponentVisits = 16384;

class TComponentWalk {
 public:
  // Enters aKey (the glyph, for the cycle marks) for one step of a question
  // of aKind; aAnswerKey names what the answer belongs to (the outline
  // asked: a glyph's layers may answer differently).
  TComponentWalk(TComponentWalkKind aKind, const void* aKey, const void* aAnswerKey) : fState(State(aKind)) {
    TWorkMeter::Charge(wkVisit, 1, StepOf(aKind));
    if (fState.path.empty()) {
      // Each glyph a question starts at has the limits to itself.
      fState.visits = 0;
      fState.lowestCut = kNoCut;
    }
    ++fState.visits;
    // Outside a pass a question opens with no answers kept (the last one's
    // end cleared them): nothing to look up.
    if (!fState.answers.empty()) {
      if (const auto kept = fState.answers.find(aAnswerKey); kept != fState.answers.end()) {
        fAnswered = true;
        fAnswer = kept->second;
        return;
      }
    }
    if (const auto marked = std::find(fState.path.begin(), fState.path.end(), aKey); marked != fState.path.end()) {
      fState.lowestCut = std::min(fState.lowestCut, static_cast<size_t>(marked - fState.path.begin()));
      fOnPath = true;
      return;
    }
    if (fState.path.size() >= kMaxComponentNesting || fState.visits > kMaxComponentVisits) {
      // Cut short: no answer of this question is kept from here on.
      fState.lowestCut = 0;
      return;
    }
    fIndex = fState.path.size();
    fState.path.push_back(aKey);
    fSavedCut = std::exchange(fState.lowestCut, kNoCut);
    fAnswerKey = aAnswerKey;
    fEntered = true;
  }
  TComponentWalk(const TComponentWalk&) = delete;
  TComponentWalk& operator=(const TComponentWalk&) = delete;
  ~TComponentWalk() {
    if (!fEntered) return;
    fState.path.pop_back();
    fState.lowestCut = std::min(fState.lowestCut, fSavedCut);
    if (fState.path.empty() && fState.passes == 0) fState.EndQuestion();
  }

  // Whether the step goes on below aKey: false for a glyph answered
  // already, a glyph the walk is inside of, and past the limits.
  bool Entered() const { return fEntered; }
  // Whether the glyph was answered already in this question, and how.
  bool Answered() const { return fAnswered; }
  // Whether the step met a glyph the walk is inside of: the components
  // lead back to it.
  bool OnPath() const { return fOnPath; }
  uint64_t Answer() const { return fAnswer; }
  // Returns aValue, the answer of an entered step, keeping it for the
  // other paths that reach the glyph when no cycle mark above it was met.
  // The outermost step's answer is kept only in a pass: otherwise its
  // question ends with it.
  uint64_t Keep(uint64_t aValue) const {
    if (fEntered && (fIndex > 0 || fState.passes > 0) && fState.lowestCut > fIndex)
      fState.answers[fAnswerKey] = aValue;
    return aValue;
  }

 private:
  static constexpr size_t kNoCut = static_cast<size_t>(-1);
  static constexpr TWorkStep StepOf(TComponentWalkKind aKind) {
    if (aKind == cwPoints) return TWorkStep::CompositePointCounts;
    if (aKind == cwCycle) return TWorkStep::ComponentCycleChecks;
    return TWorkStep::ComponentWalks;
  }
  struct TState {
    std::vector<const void*> path;
    std::unordered_map<const void*, uint64_t> answers;
    int64_t visits = 0;
    size_t lowestCut = kNoCut;  // the highest mark met below the current step
    int32_t passes = 0;         // TComponentWalkPass scopes open

    // Forgets the answers. Clearing a map clears all of its buckets however
    // few answers it holds, and the buckets stay as many as the most answers
    // it ever held (a pass over a font's glyphs leaves one a glyph): a table
    // of more than a few is given back instead, so that each question's end
    // costs what that question kept, never what the thread kept before.
    void EndQuestion() {
      constexpr size_t kFewBuckets = 64;
      if (answers.bucket_count() > kFewBuckets) {
        std::unordered_map<const void*, uint64_t>().swap(answers);
      } else if (!answers.empty()) {
        answers.clear();
      }
    }
  };
  // Each kind's state on the thread, kept in the work meter's thread state.
  struct TStates : work_meter_detail::TThreadState::TExtension {
    TState Kinds[cwWalkKinds];
  };
  static TState& State(TComponentWalkKind aKind) {
    constexpr auto slot = work_meter_detail::TThreadState::esComponentWalks;
    auto* states = static_cast<TStates*>(work_meter_detail::tState.Extensions[slot]);
    if (states == nullptr) [[unlikely]]
      states = MakeStates();
    return states->Kinds[aKind];
  }
  [[gnu::noinline, gnu::cold]] static TStates* MakeStates() {
    auto states = std::make_unique<TStates>();
    TStates* made = states.get();
    work_meter_detail::SetThreadExtension(work_meter_detail::TThreadState::esComponentWalks, std::move(states));
    return made;
  }

  TState& fState;
  const void* fAnswerKey = nullptr;
  size_t fIndex = 0;
  size_t fSavedCut = kNoCut;
  uint64_t fAnswer = 0;
  bool fEntered = false;
  bool fAnswered = false;
  bool fOnPath = false;

  friend class TComponentWalkPass;
};

// Holds the question of aKind open while it lives: a pass that asks it of
// every glyph of a font answers each glyph once, whichever glyph reached it
// first. The outlines asked must not change while it is open; nests.
class TComponentWalkPass {
 public:
  explicit TComponentWalkPass(TComponentWalkKind aKind) : fState(TComponentWalk::State(aKind)) { ++fState.passes; }
  ~TComponentWalkPass() {
    if (--fState.passes == 0 && fState.path.empty()) fState.EndQuestion();
  }
  TComponentWalkPass(const TComponentWalkPass&) = delete;
  TComponentWalkPass& operator=(const TComponentWalkPass&) = delete;

 private:
  TComponentWalk::TState& fState;
};

}  // namespace quillane
