// A script segment: glyph positions of one script, one direction and one
// design-space layer, owned by a glyph run. The layout model applies its
// features to a segment; the segment gives the lookups the run index they
// advance, the skip test under the lookup flags and the searches built on
// it, the operating range of nested context lookups, and the store
// operations that change the positions and record what happened in the
// shaping trace. Before any feature the segment can mirror right-to-left
// characters, repair invalid mark sequences and normalise canonically.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/container/unicode/unicode_names.h"
#include "font/layout/shaping/glyph_positioning.h"
#include "font/layout/shaping/position_store.h"
#include "font/layout/shaping/shaping_trace.h"
#include "font/primitives/font_records.h"
#include "font/primitives/opentype_registries.h"
#include "font/variation/base_layer.h"
#include "font/variation/object_lists.h"
#include "rtl/types.h"

namespace quillane {

class TFontContainer;
class TGlyphClass;
class TGlyphContainer;
class TGlyphRun;
class TMetricsInstance;
class TOTGPOSAnchor;
class TOTGPOSValue;
class TVariationMetrics;

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TWritingMode : uint8_t { wmHorizontalTB, wmVerticalRL, wmVerticalLR };

// The layout pseudo-feature that switches on the segment-level steps.
constexpr uint32_t kNormalizeFeatureTag = 0x01010101;

// Everything the line layout of one segment needs from its run.
struct TSegmentLayoutParams {
  TRect Rect;
  double Scale = 1;
  TPointF Origin;
  bool IsFirst = false;
  bool SingleLine = false;
  bool AutoWrap = false;
  TWritingMode WritingMode = wmHorizontalTB;
  TAlignment Alignment = taLeftJustify;
  const TVariationMetrics* ActiveMetrics = nullptr;
  TGlyphDrawMode GlyphDrawMode = gdmMonochrome;
};

// The segment owns its positions in a list of its own (not as a base), so
// that every edit of them goes through the editors below, which keep the
// glyph array in step.
class TScriptSegment {
 public:
  // An empty segment at aLayer (the default master for nullptr) with the
  // font metrics of that layer; its trace data goes under the run's trace
  // root.
  TScriptSegment(TGlyphRun* aRoot, uint32_t aScript, TBidiClass aBidiClass, TBaseLayer* aLayer);
  TScriptSegment(const TScriptSegment&) = delete;
  TScriptSegment& operator=(const TScriptSegment&) = delete;
  ~TScriptSegment();

  TGlyphRun* Root() const { return fRoot; }
  uint32_t Script() const { return fScript; }
  TBidiClass BidiClass() const { return fBidiClass; }
  // Right-to-left classes and left-to-right are kept; any other becomes
  // bcUnknown.
  void SetBidi(TBidiClass aBidiClass);
  void UpdateScriptAndDirection(uint32_t aScript, TBidiClass aBidiClass);
  void FixBidi();
  bool LTR() const { return fBidiClass != bcRightToLeft && fBidiClass != bcArabicLetter; }
  TAlignment Alignment() const;
  const TDoubleRect& NextPos() const { return fNextPos; }
  TBaseLayerInstance& LayerInstance() const { return *fLayerInstance; }
  // The layer the lookups take values and anchors at: the segment's, else
  // the default master (FontException when the font has none).
  TBaseLayer& ShapingLayer() const;
  TMetricsInstance& MetricsInstance() const { return *fMetricsInstance; }
  TOTLFDebugData& DebugData() const { return *fDebugData; }
  TFontContainer* FontContainer() const;

  // ---- feature switches
  bool FeatureTagsOnly() const { return fFeatureTagsOnly; }
  void SetFeatureTagsOnly(bool aValue) { fFeatureTagsOnly = aValue; }
  bool ClearCurrentFeatureTags() const { return fClearCurrentFeatureTags; }
  void SetClearCurrentFeatureTags(bool aValue) { fClearCurrentFeatureTags = aValue; }
  TOpenTypeFeatureTagRecList& FeatureTagsInclude() const { return *fFeatureTagsInclude; }
  TOpenTypeFeatureTagRecList& FeatureTagsExclude() const { return *fFeatureTagsExclude; }
  // Applies the switches to the caller's list in place.
  void OverrideFeatureSettings(TOpenTypeFeatureTagRecList& aFeatureTags) const;

  // ---- the positions and their glyphs
  int32_t Count() const { return fPositions.Count(); }
  bool ValidIndex(int32_t aIndex) const { return fPositions.ValidIndex(aIndex); }
  TGlyphPositioning& Items(int32_t aIndex) const { return fPositions.Items(aIndex); }
  int32_t IndexOf(const TGlyphPositioning* aItem) const { return fPositions.IndexOf(aItem); }
  bool Contains(const TGlyphPositioning* aItem) const { return fPositions.Contains(aItem); }
  // The glyph of the position at aIndex, as Items(aIndex).Glyph(). The
  // segment keeps the glyphs of its positions in one array beside them, in
  // step with every edit: a lookup pass reads the glyph at every position,
  // and the position objects lie scattered in memory, a cache line each,
  // which a long run's passes would wait on.
  TGlyphContainer* GlyphAt(int32_t aIndex) const { return fPositions.GlyphAt(aIndex); }
  // ValidIndex and GlyphAt in one (a single comparison for most indexes):
  // false for an index out of range.
  bool FindGlyph(int32_t aIndex, TGlyphContainer*& aGlyph) const { return fPositions.FindGlyph(aIndex, aGlyph); }
  // TGlyphPositioning::SetGlyph of the position at aIndex.
  void SetGlyphAt(int32_t aIndex, TGlyphContainer* aGlyph);
  // A position of this segment has a new glyph (TGlyphPositioning::SetGlyph
  // tells); aHint: where to start looking for it.
  void PositionGlyphChanged(const TGlyphPositioning& aPosition, int32_t aHint = 0);
  // The edits of the positions, each keeping the glyphs in step.
  TGlyphPositioning& Add(std::unique_ptr<TGlyphPositioning> aItem) { return Insert(Count(), std::move(aItem)); }
  TGlyphPositioning& Insert(int32_t aIndex, std::unique_ptr<TGlyphPositioning> aItem);
  void Delete(int32_t aIndex) { Extract(aIndex).reset(); }
  std::unique_ptr<TGlyphPositioning> Extract(int32_t aIndex);
  std::unique_ptr<TGlyphPositioning> Replace(int32_t aIndex, std::unique_ptr<TGlyphPositioning> aItem);
  void DeleteAscending(const std::vector<int32_t>& aIndexes);
  void Clear();
  void Move(int32_t aFrom, int32_t aTo);
  template <class Less>
  void Sort(Less aLess) {
    fPositions.Sort(aLess, [](const TGlyphPositioning& aItem) { return aItem.Glyph(); });
  }
  void Permute(const std::vector<int32_t>& aOrder);
  // The glyph array holds the positions' glyphs (for checks).
  bool GlyphsInStep() const;

  // ---- content
  void AddGlyphPositioning(std::unique_ptr<TGlyphPositioning> aGlyphPositioning);
  TGlyphPositioning& InsertSubGlyph(int32_t aIndex, TGlyphContainer* aGlyph, TGlyphPositioning* aOrgGlyphPositioning);
  bool EndsWithNewLine() const;
  TGlyphPositioning* GetCurrent() const;
  void ResetPositions();
  void Adjust(double aDX);
  void Scroll(double aX, double aY);
  void ClearBoundingBoxes();
  void AddGlyphsInRect(const TRect& aRect, TGlyphPositioningList& aList);
  TGlyphPositioning* GlyphAtPos(TPointF aPos, bool aPrecise);
  std::string ToText() const;
  // Line layout; aBox is the current box (pen x, baseline, right limit,
  // bottom) and becomes NextPos; aNewLine is the run's shared flag.
  void CalcPositions(const TSegmentLayoutParams& aParams, const TDoubleRect& aBox, bool& aNewLine);

  // ---- shaping support
  void Start();
  // Mirroring, invalid-mark repair, normalisation.
  void ScriptShapeOpenType();
  void ValidateGlyphType();
  bool DoProcess(uint32_t aFeatureTag, int32_t aIndex) const;
  void StoreInstance();
  void StoreGlyphNames(const std::string& aTitle, bool aShowOriginal);
  void StoreExtendedGlyphInfo();
  bool AtBreakPoint() const;
  bool OutOfTime() const;
  int32_t Depth() const { return fDepth; }
  // An id of the lookup pass over the segment under way, unique in the
  // process; 0 outside one. Within a pass the font does not change, so
  // what a subtable works out from its rules holds for the whole pass.
  uint64_t LookupPass() const { return fLookupPass; }
  // A new pass id; returns the one before, for EndLookupPass.
  uint64_t BeginLookupPass();
  void EndLookupPass(uint64_t aPrevious);
  void SetDepth(int32_t aValue) { fDepth = aValue; }
  int32_t LayoutStep() const { return fLayoutStep; }

  // ---- the shaping budget
  // A shaping of the segment may make the segment at most
  // max(64 x its input length, 16,384) glyphs long and apply lookups at most
  // max(1,024 x its input length, 16,384) times (each lookup at each
  // position, nested ones included): a few hundred bytes of layout tables
  // can otherwise ask for 2^100 nested applications or a run doubled by
  // every lookup. The input length is the count of positions when Start
  // runs (or when the first lookup applies, for a segment never started).
  // At a limit the shaping stops applying lookups and the segment keeps
  // what it has, every position whole; the trace names the limit.
  static constexpr int64_t kMaxGlyphsFactor = 64;
  static constexpr int64_t kMaxOperationsFactor = 1024;
  static constexpr int64_t kMinBudget = 16384;
  enum TShapingLimit : uint8_t { slNone, slGlyphs, slOperations };
  // Charges one lookup application: false, and nothing is to be applied,
  // once the budget is spent.
  bool ChargeLookupApplication() {
    // Every application passes here: one decrement of a counter.
    if (--fApplicationsLeft >= 0) [[likely]]
      return true;
    return ChargeBeyondBudget();
  }
  // Whether aCount more positions fit under the glyph limit; when they do
  // not, the shaping stops there.
  bool RoomForGlyphs(int32_t aCount);
  // The shaping reached a limit: no lookup applies any more.
  bool ShapingStopped() const { return fShapingLimit != slNone; }
  TShapingLimit ShapingLimit() const { return fShapingLimit; }
  int64_t LookupApplications() const { return fApplicationsGiven - fApplicationsLeft; }
  int64_t MaxLookupApplications() const;
  int64_t MaxGlyphs() const;

  // ---- run control
  void SetRunMode(bool aIsReverse) { fRunModeIsReverse = aIsReverse; }
  bool RunModeIsReverse() const { return fRunModeIsReverse; }
  void ResetRunIndex() { fRunIndex = fRunModeIsReverse ? Count() - 1 : 0; }
  bool Running() const { return fRunModeIsReverse ? fRunIndex >= 0 : fRunIndex < Count(); }
  void NextRunIndex() { fRunIndex += fRunModeIsReverse ? -1 : 1; }
  // Only ever forward; a step back is refused with a trace warning.
  void UpdateRunIndex(int32_t aIndex);
  int32_t RunIndex() const { return fRunIndex; }
  int32_t OperateRangeLength() const { return fOperateRangeLength; }
  void SetOperateRangeLength(int32_t aValue) { fOperateRangeLength = aValue; }
  bool OperateRangeActive() const { return fOperateRangeLength > 0; }

  // ---- matching
  bool IgnoreGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const;
  int32_t GetNextCompGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const;
  int32_t GetPrevCompGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const;
  // aLookupKind: 3 mark-to-base, 4 mark-to-mark, 6 mark-to-ligature, 7
  // cursive attachment; others take the first glyph not skipped.
  int32_t GetPrecedingBaseGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass,
                                int32_t aLookupKind) const;
  TGlyphPositioning* GetNonMarkGlyphNext(int32_t aIndex) const;
  TGlyphPositioning* GetNonMarkGlyphPrev(int32_t aIndex) const;
  bool ValidInputCount(int32_t aCount) const;
  bool ValidInputCountExact(int32_t aCount) const;
  // The in-sequence marks of the positions (see TGlyphPositioning): a
  // context rule marks its input, the subtables it calls find their
  // position by sequence number among the marked ones. New positions come
  // marked. The segment keeps a range of indexes outside which no position
  // is marked, so that these steps touch the positions of the match, not
  // the whole segment.
  void InSequence(int32_t aIndex);
  void ResetSequence();
  int32_t SequenceIndex(int32_t aSequence) const;
  // The marks of the positions there are now, to be put back after a
  // nested lookup; positions made since keep theirs.
  struct TSequenceSnapshot {
    uint64_t LastSerial = 0;
    uint64_t ChangeCount = 0;
    std::vector<uint64_t> Marked;
  };
  TSequenceSnapshot SaveSequence() const;
  void RestoreSequence(const TSequenceSnapshot& aSnapshot);

  // ---- cursive chains and ligature numbers
  void AlignCursive();
  void IncLigatureIndex() { ++fLigatureIndex; }
  void SetLigatureIndex(int32_t aIndex);
  // aHint: where to start looking for the position.
  void SetMarkComponentIndexAfter(TGlyphPositioning* aGlyphPositioning, int32_t aComponentIndex, int32_t aHint = 0);
  // SetMarkComponentIndexAfter for every component of a ligature, component
  // k numbering with k, walking the glyphs after the first component once.
  void SetMarkComponentIndexes(const TGlyphPositioningList& aComponents, int32_t aHint);
  void CalcComponentIndex() {}
  // The numbers a ligature gives the glyphs after its last component (up to
  // the next ligature glyph) are written when a lookup pass first needs
  // them, not at once: a run of n glyphs and m ligatures would otherwise
  // take n times m writes. Within a pass the lookups read them through
  // these (which write them up to aIndex first). The end of a pass writes
  // them all, and outside a pass none is held back, so that the const
  // LigatureIndex() and ComponentIndex() of a position only read (checked
  // in builds with assertions: inside a pass they may only be used once
  // SettleLigatureNumbers has run).
  int32_t LigatureIndexAt(int32_t aIndex) {
    SettleLigatureTailThrough(aIndex);
    return Items(aIndex).StoredLigatureIndex();
  }
  int32_t ComponentIndexAt(int32_t aIndex) {
    SettleLigatureTailThrough(aIndex);
    return Items(aIndex).StoredComponentIndex();
  }
  void SettleLigatureTailThrough(int32_t aIndex) {
    if (fLigatureTail.Pending && aIndex >= fLigatureTail.Done) SettleLigatureTail(aIndex + 1);
  }
  // Writes every number still pending.
  void SettleLigatureNumbers() {
    if (fLigatureTail.Pending) SettleLigatureTail(INT32_MAX);
  }
  // Some ligature's numbers are still to be written.
  bool LigatureNumbersPending() const { return fLigatureTail.Pending; }

  // ---- store operations
  void StoreSingle(int32_t aIndex, TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyph,
                   const TOTGPOSValue& aValue);
  void StorePair(int32_t aIndex, int32_t aNextIndex, TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyphFirst,
                 TGlyphContainer* aGlyphSecond, const TOTGPOSValue& aValueFirst, const TOTGPOSValue& aValueSecond,
                 bool aValueFormat2IsAvailable);
  void StoreMark(int32_t aIndex, int32_t aNextIndex, TAbstractFeatureSetObject* aBase, TAbstractFeatureSetObject* aMark,
                 TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond, int32_t aComponentIndex,
                 const TOTGPOSAnchor* aAnchorFirst, const TOTGPOSAnchor* aAnchorSecond, bool aIsCursive,
                 bool aVerticalAdjustFirst);
  void StoreSubstitutionSingle(int32_t aIndex, TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyphInput,
                               TGlyphContainer* aGlyphOutput);
  // aOutputs: per output class, its glyphs; the glyph number aIndexInput of
  // each (its first when it has fewer) is the output.
  void StoreSubstitutionMultiple(int32_t aIndex, TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyphInput,
                                 const std::vector<std::vector<TGlyphContainer*>>& aOutputs, int32_t aIndexInput);
  void StoreSubstitutionLigature(int32_t aIndex, TAbstractFeatureSetObject* aItem,
                                 const TGlyphPositioningList& aComponents, bool aIsMarkLigature,
                                 TGlyphContainer* aGlyphOutput);

  // ---- invalid combining marks
  void SplitAM();
  void CheckInvalidMarks();
  TGlyphPositioning& InsertDottedCircle(int32_t aIndex);

 private:
  // The budget for the positions there are now.
  void StartShapingBudget();
  bool ChargeBeyondBudget();
  void StopShaping(TShapingLimit aLimit);
  std::string ValueText(const TOTGPOSValue& aValue) const;
  // The positions that came from aOld now come from aNew: the smart
  // character's destination, the ligature numbers and the actions.
  void HandOver(TGlyphPositioning& aOld, TGlyphPositioning& aNew);
  // Links of the other positions to aOld point at aNew (nullptr: cleared).
  void RedirectLinks(const TGlyphPositioning* aOld, TGlyphPositioning* aNew);
  // Deletes the position; a smart character that showed it shows nothing.
  void DeletePosition(int32_t aIndex);
  // DeletePosition of each (ascending indexes), the positions after them
  // moved once.
  void DeletePositions(const std::vector<int32_t>& aIndexes);
  // A new position for aGlyph made from the one at aIndex (as InsertSubGlyph
  // makes it) takes that one's place, so that no other position moves; the
  // old one comes back to the caller, out of the segment, to be handed over
  // and freed.
  TGlyphPositioning& ReplaceSubGlyph(int32_t aIndex, TGlyphContainer* aGlyph,
                                     std::unique_ptr<TGlyphPositioning>& aOld);
  // The index of the position, searched outward from aHint.
  int32_t IndexNear(const TGlyphPositioning* aGlyphPositioning, int32_t aHint) const;
  // The range of indexes that may hold marked positions, clipped to the
  // segment (all of it when positions came or went without the segment
  // seeing it).
  void SequenceRange(int32_t& aLow, int32_t& aHigh) const;
  void SequenceRangeInserted(int32_t aIndex);
  void SequenceRangeDeleted(int32_t aIndex);
  void SequenceRangeReplaced(int32_t aIndex);
  // Writes the pending numbers of the positions before aEnd.
  void SettleLigatureTail(int32_t aEnd);
  // The pending numbers follow a position made at aIndex (moved in there,
  // or in place of another); aMoved: the positions from aIndex on moved up.
  void LigatureTailMade(int32_t aIndex, const TGlyphPositioning& aMade, bool aMoved);
  void LigatureTailDeleted(int32_t aIndex);
  void Mirror();
  void Normalize();
  int32_t JoiningForm(int32_t aIndex) const;
  TGlyphContainer* GlyphFor(int32_t aCodePoint) const;

  // First, so that the positions go last, after everything else of the
  // segment. With each its glyph (see GlyphAt).
  TGapPositionList<TGlyphPositioning, TGlyphContainer> fPositions;
  TBidiClass fBidiClass = bcUnknown;
  TDoubleRect fNextPos;
  TGlyphRun* fRoot = nullptr;
  uint32_t fScript = 0;
  int32_t fDepth = 0;
  // The budget (see ChargeLookupApplication): the applications left of
  // those given (none given before it starts, so that the first charge
  // starts it); the limits, -1 until it starts.
  int64_t fApplicationsLeft = 0;
  int64_t fApplicationsGiven = 0;
  int64_t fMaxLookupApplications = -1;
  int64_t fMaxGlyphs = -1;
  TShapingLimit fShapingLimit = slNone;
  uint64_t fLookupPass = 0;
  bool fRunModeIsReverse = false;
  int32_t fRunIndex = 0;
  int32_t fOperateRangeLength = 0;
  bool fLayoutChanged = true;
  int32_t fLayoutStep = 0;
  int32_t fLigatureIndex = 1;
  // The numbers of the last ligature not yet written: positions from Done
  // on up to the first ligature glyph get them, except positions made after
  // the ligature (their serial above LastSerial), which the ligature never
  // saw. Start is where the tail began; Disturbed: a ligature glyph was made
  // at or after Start since, so that a later ligature's tail may stop
  // before this one's.
  struct TLigatureTail {
    bool Pending = false;
    bool Disturbed = false;
    int32_t Start = 0;
    int32_t Done = 0;
    int32_t LigatureIndex = 0;
    int32_t ComponentIndex = 0;
    uint64_t LastSerial = 0;
  };
  TLigatureTail fLigatureTail;
  // Marked positions lie in [fSequenceLow, fSequenceHigh) while the
  // segment holds fSequenceCount positions; the range starts as all.
  int32_t fSequenceLow = 0;
  int32_t fSequenceHigh = INT32_MAX;
  int32_t fSequenceCount = 0;
  // Counts the changes of marks (made positions aside).
  uint64_t fSequenceChanges = 0;
  bool fClearCurrentFeatureTags = false;
  std::unique_ptr<TOpenTypeFeatureTagRecList> fFeatureTagsInclude;
  std::unique_ptr<TOpenTypeFeatureTagRecList> fFeatureTagsExclude;
  bool fFeatureTagsOnly = false;
  TOTLFDebugData* fDebugData = nullptr;
  std::unique_ptr<TBaseLayerInstance> fLayerInstance;
  std::unique_ptr<TMetricsInstance> fMetricsInstance;
};

}  // namespace quillane
