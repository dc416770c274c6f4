/*
 * Keeps the glyph positions of one script segment of a run and applies the results of shaping to
 * them. Mirroring and composition prepare the characters, the matching helpers pick the glyphs a
 * lookup may see, and the store operations write substitutions and positioning values, trace them
 * and move the run index on. Each position has its glyph repeated in a parallel array, and
 * InsertSubGlyph, ReplaceSubGlyph and DeletePosition also maintain two lazy records held by index:
 * the range of sequence marks and the pending tail of ligature numbers. A lookup pass runs between
 * BeginLookupPass and EndLookupPass, which writes the numbers still pending. Budgets for lookup
 * applications and glyphs end shaping that grows too far.
 */
#include "font/layout/shaping/script_segment.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <string>
#include <utility>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/smart_text.h"
#include "font/container/unicode/mirroring_and_joining.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/layout/shaping/script_tags.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/gpos_anchor.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/font_masters.h"
#include "rtl/format.h"

namespace quillane {

namespace {

bool IsStrongBidi(TBidiClass aBidiClass) {
  return aBidiClass == bcLeftToRight || aBidiClass == bcRightToLeft || aBidiClass == bcArabicLetter;
}

bool IsLetter(TGeneralCategory aCategory) {
  return aCategory == gcUppercaseLetter || aCategory == gcLowercaseLetter || aCategory == gcTitlecaseLetter ||
         aCategory == gcModifierLetter || aCategory == gcOtherLetter;
}

// The canonical decomposition, the first code point decomposed again.
void Decompose(const TCanonicals& aCanonicals, int32_t aCodePoint, TStableIntegerList& aCodes, int32_t aDepth = 0) {
  // At depth 8 the code point is stored as it is, so a mapping that leads back to itself still
  // ends. U+1EA4 maps to U+00C2 and U+0301, and U+00C2 to U+0041 and U+0302, which gives U+0041,
  // U+0302, U+0301 with the indexes 0, 1 and 2.
  const TCanonical* c = aDepth < 8 ? aCanonicals.ByCodePoint(aCodePoint) : nullptr;
  if (c == nullptr) {
    aCodes.push_back(TStableInteger::Create(aCodePoint, static_cast<int32_t>(aCodes.size())));
    return;
  }
  Decompose(aCanonicals, c->fDecompositionMapping1, aCodes, aDepth + 1);
  if (c->fDecompositionMapping2 != 0) {
    aCodes.push_back(TStableInteger::Create(c->fDecompositionMapping2, static_cast<int32_t>(aCodes.size())));
  }
}

}  // namespace

// ---- life and content

TScriptSegment::TScriptSegment(TGlyphRun* aRoot, uint32_t aScript, TBidiClass aBidiClass, TBaseLayer* aLayer)
    : fRoot(aRoot),
      fScript(aScript),
      fFeatureTagsInclude(std::make_unique<TOpenTypeFeatureTagRecList>()),
      fFeatureTagsExclude(std::make_unique<TOpenTypeFeatureTagRecList>()),
      fLayerInstance(std::make_unique<TBaseLayerInstance>()) {
  SetBidi(aBidiClass);
  fLayerInstance->SetLayer(aLayer);
  TFontMasters& masters = aRoot->FontContainer()->FontMasters();
  // Metrics need a concrete layer, so a null aLayer falls back to the default master here. The
  // layer instance keeps the null, and ShapingLayer resolves it again on each call.
  const TBaseLayer* layer = aLayer != nullptr ? aLayer : masters.DefaultMaster();
  if (layer == nullptr) RaiseFontException("The font has no default master");
  fMetricsInstance = masters.MetricsNeeded(*layer);
  // The trace data belongs to the run's trace root.
  fDebugData = &aRoot->DebugRoot().AddChild(std::make_unique<TOTLFDebugData>(aRoot));
  fDebugData->SetClusterScript(aScript);
}

TScriptSegment::~TScriptSegment() = default;

TFontContainer* TScriptSegment::FontContainer() const { return fRoot->FontContainer(); }

// Only the three strong classes are kept; any other becomes bcUnknown, so later tests need not
// tell weak classes from neutral ones.
void TScriptSegment::SetBidi(TBidiClass aBidiClass) { fBidiClass = IsStrongBidi(aBidiClass) ? aBidiClass : bcUnknown; }

void TScriptSegment::UpdateScriptAndDirection(uint32_t aScript, TBidiClass aBidiClass) {
  fScript = aScript;
  fDebugData->SetClusterScript(aScript);
  SetBidi(aBidiClass);
}

void TScriptSegment::FixBidi() {
  // An explicit strong direction wins: Arabic script sets the class only where SetBidi left it
  // unknown.
  if (fScript == kScriptTagArab && !IsStrongBidi(fBidiClass)) fBidiClass = bcArabicLetter;
}

TAlignment TScriptSegment::Alignment() const {
  // The first strong glyph decides, whatever follows it. A segment that begins with digits and
  // then has a Hebrew letter is right justified; the direction of the segment counts only when no
  // glyph is strong.
  for (int32_t i = 0; i < Count(); ++i) {
    const TBidiClass bidi = Items(i).BidiClass();
    if (IsStrongBidi(bidi)) return bidi != bcLeftToRight ? taRightJustify : taLeftJustify;
  }
  return LTR() ? taLeftJustify : taRightJustify;
}

void TScriptSegment::OverrideFeatureSettings(TOpenTypeFeatureTagRecList& aFeatureTags) const {
  // The order matters: the includes go in after the optional clearing, and the excludes are
  // applied last, to the list that already holds the includes.
  if (fClearCurrentFeatureTags) aFeatureTags.Clear();
  aFeatureTags.DoInclude(*fFeatureTagsInclude);
  aFeatureTags.DoExclude(*fFeatureTagsExclude);
}

// ---- the positions and their glyphs

TGlyphPositioning& TScriptSegment::Insert(int32_t aIndex, std::unique_ptr<TGlyphPositioning> aItem) {
  // The glyph is read before the call because aItem is moved from in the argument list, where the
  // order of evaluation is not fixed. Fetching it inside the call could read an empty pointer.
  TGlyphContainer* glyph = aItem != nullptr ? aItem->Glyph() : nullptr;
  return fPositions.Insert(aIndex, std::move(aItem), glyph);
}

std::unique_ptr<TGlyphPositioning> TScriptSegment::Extract(int32_t aIndex) { return fPositions.Extract(aIndex); }

std::unique_ptr<TGlyphPositioning> TScriptSegment::Replace(int32_t aIndex, std::unique_ptr<TGlyphPositioning> aItem) {
  TGlyphContainer* glyph = aItem != nullptr ? aItem->Glyph() : nullptr;
  return fPositions.Replace(aIndex, std::move(aItem), glyph);
}

void TScriptSegment::DeleteAscending(const std::vector<int32_t>& aIndexes) { fPositions.DeleteAscending(aIndexes); }

void TScriptSegment::Clear() { fPositions.Clear(); }

void TScriptSegment::Move(int32_t aFrom, int32_t aTo) { fPositions.Move(aFrom, aTo); }

void TScriptSegment::Permute(const std::vector<int32_t>& aOrder) {
  // The callback supplies the glyph of each position, so that the parallel glyph array can follow
  // the new order.
  fPositions.Permute(aOrder, [](const TGlyphPositioning& aItem) { return aItem.Glyph(); });
}

// Checks the invariant behind GlyphAt: entry i of the glyph array equals the glyph of position i.
// The matching helpers read types from the array without touching the positions.
bool TScriptSegment::GlyphsInStep() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GlyphAt(i) != Items(i).Glyph()) return false;
  return true;
}

void TScriptSegment::SetGlyphAt(int32_t aIndex, TGlyphContainer* aGlyph) {
  TGlyphPositioning& position = Items(aIndex);
  // The index goes along as a hint for finding the position, which does not know its own place in
  // the segment.
  position.SetGlyph(aGlyph, aIndex);
}

void TScriptSegment::PositionGlyphChanged(const TGlyphPositioning& aPosition, int32_t aHint) {
  // The hint may be out of date, so the position is searched outwards from it. A position that
  // does not stand in this segment gives -1 and leaves the glyph array alone.
  const int32_t index = IndexNear(&aPosition, aHint);
  if (index >= 0) fPositions.SetGlyphAt(index, aPosition.Glyph());
}

void TScriptSegment::EndLookupPass(uint64_t aPrevious) {
  // Pending ligature numbers are written while the pass is still current; once fLookupPass is back
  // to 0, SetMarkComponentIndexes expects no tail to be left waiting.
  SettleLigatureNumbers();
  // The next pass reads the positions as a plain array (see
  // TGapPositionList::Items); the edits of this one moved the gap forward
  // with them, so this moves at most the positions after its last edit.
  fPositions.MoveGapToEnd();
  fLookupPass = aPrevious;
  // Every edit of the positions must have kept the glyph array in step
  // (checked in builds with assertions: the walk costs a pass of its own).
  assert(GlyphsInStep());
}

void TScriptSegment::AddGlyphPositioning(std::unique_ptr<TGlyphPositioning> aGlyphPositioning) {
  Add(std::move(aGlyphPositioning));
  // Both records are updated after the insertion, since SequenceRangeInserted compares the new
  // Count() with the one it remembered. Called earlier, it would take the range for unknown and
  // widen it to the whole segment.
  SequenceRangeInserted(Count() - 1);
  LigatureTailMade(Count() - 1, Items(Count() - 1), true);
}

TGlyphPositioning& TScriptSegment::InsertSubGlyph(int32_t aIndex, TGlyphContainer* aGlyph,
                                                  TGlyphPositioning* aOrgGlyphPositioning) {
  // The layer may be null, in which case the new position is made without one. With an original,
  // the new position is built from it; without one, it starts with no source and -1.
  TBaseLayer* layer = fLayerInstance->Layer();
  TGlyphPositioning& added =
      aOrgGlyphPositioning != nullptr
          ? Insert(aIndex, std::make_unique<TGlyphPositioning>(this, aGlyph, layer, aOrgGlyphPositioning))
          : Insert(aIndex, std::make_unique<TGlyphPositioning>(this, aGlyph, layer, nullptr, -1));
  SequenceRangeInserted(aIndex);
  LigatureTailMade(aIndex, added, true);
  return added;
}

TGlyphPositioning& TScriptSegment::ReplaceSubGlyph(int32_t aIndex, TGlyphContainer* aGlyph,
                                                   std::unique_ptr<TGlyphPositioning>& aOld) {
  // The old position's numbers go to the new one.
  SettleLigatureTailThrough(aIndex);
  // The new position is built from the old one while that still stands at aIndex. The old one then
  // passes to aOld rather than being destroyed, so the caller can still move its links, actions
  // and numbers.
  auto made = std::make_unique<TGlyphPositioning>(this, aGlyph, fLayerInstance->Layer(), &Items(aIndex));
  TGlyphPositioning& added = *made;
  aOld = Replace(aIndex, std::move(made));
  SequenceRangeReplaced(aIndex);
  // False, because a replacement shifts no index: the bounds of the pending tail stay and only a
  // new ligature glyph within its reach matters.
  LigatureTailMade(aIndex, added, false);
  return added;
}

bool TScriptSegment::EndsWithNewLine() const { return Count() > 0 && Items(Count() - 1).IsNewLine(); }

TGlyphPositioning* TScriptSegment::GetCurrent() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).IsCurrent()) return &Items(i);
  return nullptr;
}

void TScriptSegment::ResetPositions() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ResetPosition();
}

void TScriptSegment::Adjust(double aDX) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetLeft(Items(i).Left() + aDX);
}

void TScriptSegment::Scroll(double aX, double aY) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Scroll(aX, aY);
}

void TScriptSegment::ClearBoundingBoxes() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ClearBoundingBox();
}

void TScriptSegment::AddGlyphsInRect(const TRect& aRect, TGlyphPositioningList& aList) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).GlyphInRect(aRect)) aList.push_back(&Items(i));
}

// Tries three passes and returns the lowest index that matches in the first successful one: marks
// with an outline, other glyphs with an outline, then glyphs without an outline by their cell. The
// last pass lets a space be hit, but only where no outline was.
TGlyphPositioning* TScriptSegment::GlyphAtPos(TPointF aPos, bool aPrecise) {
  auto hasOutline = [](TGlyphPositioning& g) {
    return g.Layer().Main().HasOutline() && g.Layer().Outline().Elements().Count() > 0;
  };
  // Marks first, as they sit on top of their bases.
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    if (hasOutline(g) && g.ActsAsMark() && g.GlyphAtPos(aPos, aPrecise)) return &g;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    if (hasOutline(g) && !g.ActsAsMark() && g.GlyphAtPos(aPos, aPrecise)) return &g;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    if (!hasOutline(g) && g.InCell(aPos)) return &g;
  }
  return nullptr;
}

std::string TScriptSegment::ToText() const {
  std::string result;
  for (int32_t i = 0; i < Count(); ++i) result += Items(i).ToText();
  return result;
}

// ---- shaping support

void TScriptSegment::Start() {
  fDebugData->Start();
  // The limits are fixed from the number of glyphs before any lookup, so glyphs added during
  // shaping do not raise them.
  StartShapingBudget();
}

// ---- the shaping budget

void TScriptSegment::StartShapingBudget() {
  const int64_t length = Count();
  // The limit grows with the text but does not fall below kMinBudget, which leaves short or empty
  // segments room to work. fApplicationsGiven minus fApplicationsLeft is the number of
  // applications charged so far.
  fMaxLookupApplications = std::max(kMaxOperationsFactor * length, kMinBudget);
  fApplicationsGiven = fMaxLookupApplications;
  fApplicationsLeft = fMaxLookupApplications;
  fMaxGlyphs = std::max(kMaxGlyphsFactor * length, kMinBudget);
  fShapingLimit = slNone;
}

int64_t TScriptSegment::MaxLookupApplications() const {
  // A negative limit means that the budget was not started yet; the answer is then what starting
  // it now would give, without starting it.
  return fMaxLookupApplications >= 0 ? fMaxLookupApplications : std::max(kMaxOperationsFactor * Count(), kMinBudget);
}

int64_t TScriptSegment::MaxGlyphs() const {
  return fMaxGlyphs >= 0 ? fMaxGlyphs : std::max(kMaxGlyphsFactor * Count(), kMinBudget);
}

// The slow path of charging a lookup application, taken when the count has run out. It first gives
// back the unit just taken, then either starts a budget that was never started and charges again,
// or stops the shaping and refuses.
bool TScriptSegment::ChargeBeyondBudget() {
  // Nothing was charged.
  ++fApplicationsLeft;
  if (fMaxLookupApplications < 0) {
    // Lookups applied to a segment that was never started.
    StartShapingBudget();
    return ChargeLookupApplication();
  }
  StopShaping(slOperations);
  return false;
}

bool TScriptSegment::RoomForGlyphs(int32_t aCount) {
  if (fMaxGlyphs < 0) StartShapingBudget();
  // Once any limit is reached, the answer stays false even if glyphs were deleted since. The sum
  // is made in 64 bits so it can't overflow. With a limit of 100 and 98 glyphs, 2 more are allowed
  // and 3 more stop the shaping.
  if (fShapingLimit == slNone && int64_t{Count()} + aCount <= fMaxGlyphs) return true;
  StopShaping(slGlyphs);
  return false;
}

void TScriptSegment::StopShaping(TShapingLimit aLimit) {
  // The first limit reached is the one kept, so a stopped segment gets a single warning.
  if (fShapingLimit != slNone) return;
  fShapingLimit = aLimit;
  // No application is charged from here on.
  fApplicationsGiven -= fApplicationsLeft;
  // Taking the rest off both counters keeps their difference, the number charged. With 1000 given
  // and 300 left, they become 700 and 0, which still reads as 700 used, while the next charge
  // fails.
  fApplicationsLeft = 0;
  fDebugData->StoreWarning(aLimit == slGlyphs
                               ? "Shaping stopped: the run reached its limit of " + std::to_string(fMaxGlyphs) +
                                     " glyphs"
                               : "Shaping stopped: the run reached its limit of " +
                                     std::to_string(fMaxLookupApplications) + " lookup applications");
}

bool TScriptSegment::AtBreakPoint() const { return fRoot->AtBreakPoint(); }

uint64_t TScriptSegment::BeginLookupPass() {
  // The counter is shared by all segments and atomic, so each pass gets its own number even across
  // threads. The first is 1, which leaves 0 to mean that no pass is running.
  static std::atomic<uint64_t> passes{0};
  // The caller keeps the returned number and hands it to EndLookupPass, which puts it back; passes
  // can therefore be nested.
  return std::exchange(fLookupPass, ++passes);
}

TBaseLayer& TScriptSegment::ShapingLayer() const {
  if (TBaseLayer* layer = fLayerInstance->Layer()) return *layer;
  TFontMaster* master = FontContainer()->FontMasters().DefaultMaster();
  if (master == nullptr) RaiseFontException("The font has no default master");
  return *master;
}

bool TScriptSegment::OutOfTime() const { return fRoot->OutOfTime(); }

TGlyphContainer* TScriptSegment::GlyphFor(int32_t aCodePoint) const {
  TGlyphContainer* glyph = nullptr;
  return FontContainer()->GlyphByCodepoint(aCodePoint, glyph) ? glyph : nullptr;
}

void TScriptSegment::ScriptShapeOpenType() {
  // Mirroring comes first and only for right-to-left segments. Normalization comes last, so it
  // works on the positions as the earlier steps leave them, and Hebrew segments go without it.
  if (!LTR()) Mirror();
  if (!fRoot->AllInstances()) {
    SplitAM();
    CheckInvalidMarks();
  }
  if (fScript != kScriptTagHebr) Normalize();
}

void TScriptSegment::Mirror() {
  if (UnicodeOMPL == nullptr) return;
  TFontContainer* font = FontContainer();
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    uint32_t mirror = 0;
    // The lookup uses the original code point rather than the glyph, so it does not depend on how
    // the glyph is encoded in the font.
    if (!g.IncludeGSUB || !UnicodeOMPL->Exists(g.OriginalCodepoint(), mirror)) continue;
    TGlyphContainer* glyph = GlyphFor(static_cast<int32_t>(mirror));
    if (glyph == nullptr) {
      if (font->GlyphCount() == 0) continue;
      // A font without the mirrored character shows glyph 0 rather than the unmirrored glyph. Only
      // a font with no glyphs at all leaves the position unchanged.
      glyph = font->Glyph(0);
    }
    // The trace is written before the exchange, as it names the glyph that is about to be
    // replaced.
    if (fDebugData->Recording()) {
      fDebugData->StoreCharacterLevelMirroring(Format("Index: %d - %s -> %s", {i, g.Glyph()->Name(), glyph->Name()}));
    }
    SetGlyphAt(i, glyph);
  }
}

// Composes each base and the marks after it into the characters the font has glyphs for. The base
// is decomposed, the marks are added, all are put in canonical order, and pairs are then composed
// from the front. The positions change only if something composed, all resulting glyphs exist and
// they differ from the present ones.
void TScriptSegment::Normalize() {
  if (UnicodeNames == nullptr) return;
  const TCanonicals& canonicals = UnicodeNames->Canonicals();
  for (int32_t i = 0; i < Count() - 1; ++i) {
    TGlyphPositioning& first = Items(i);
    if (!first.IncludeGSUB) continue;
    const TUnicodeMapping* record = first.UnicodeMapping();
    // Combining class 0 marks a character that can start a sequence; the marks gathered below all
    // have a class of 1 or more.
    if (record == nullptr || record->CanonicalCombiningClass != 0) continue;
    // Only a base followed by a mark can change: the decomposition is
    // looked up for those alone.
    const TGlyphPositioning& next = Items(i + 1);
    if (!next.IncludeGSUB || next.UnicodeMapping() == nullptr || next.UnicodeMapping()->CanonicalCombiningClass < 1)
      continue;
    TStableIntegerList codes;
    Decompose(canonicals, first.OriginalCodepoint(), codes);
    std::string oldText = " " + first.Glyph()->Name();
    int32_t collected = 1;
    for (int32_t j = i + 1; j < Count(); ++j) {
      TGlyphPositioning& g = Items(j);
      // The first glyph that is no mark, or is kept out of substitution, ends the sequence; marks
      // beyond it belong to another base.
      if (!g.IncludeGSUB || g.UnicodeMapping() == nullptr || g.UnicodeMapping()->CanonicalCombiningClass < 1) break;
      codes.push_back(TStableInteger::Create(g.OriginalCodepoint(), static_cast<int32_t>(codes.size())));
      oldText += " " + g.Glyph()->Name();
      ++collected;
    }
    if (collected < 2) continue;
    // Composition looks only at neighbouring codes, so the marks must stand in canonical order
    // before it starts.
    NFCReorder(codes);
    if (fScript == kScriptTagArab) ArabicMarkReorder(codes);
    bool composed = false;
    while (codes.size() >= 2) {
      // The front code absorbs the next one as long as a composed character exists. U+0041,
      // U+0302, U+0301 becomes U+00C2, U+0301 and then U+1EA4. The first pair without a
      // composition ends the loop, and the marks after it stay separate.
      const TCanonical* c = canonicals.Find(codes[0].Value, codes[1].Value);
      if (c == nullptr) break;
      codes[0].Value = c->fUnicodeValue;
      codes.erase(codes.begin() + 1);
      composed = true;
    }
    if (!composed) continue;
    std::vector<TGlyphContainer*> glyphs;
    for (const TStableInteger& code : codes) glyphs.push_back(GlyphFor(code.Value));
    // One missing glyph rejects the whole result, so the sequence is not left half composed.
    if (std::find(glyphs.begin(), glyphs.end(), nullptr) != glyphs.end()) continue;
    // Composition may just rebuild the input. U+00C2 with U+0304 decomposes to three codes and
    // composes back to the same two, so the positions are left alone and no edit is traced.
    bool same = static_cast<int32_t>(glyphs.size()) == collected;
    for (size_t k = 0; same && k < glyphs.size(); ++k) same = Items(i + static_cast<int32_t>(k)).Glyph() == glyphs[k];
    if (same) continue;
    std::string newText;
    for (size_t k = 0; k < glyphs.size(); ++k) {
      // The new glyphs go in behind the whole old sequence, so the old positions keep the indexes
      // i to i + collected - 1 until their links have been moved.
      TGlyphPositioning& added = InsertSubGlyph(i + collected + static_cast<int32_t>(k), glyphs[k], nullptr);
      newText += " " + added.Glyph()->Name();
    }
    for (int32_t k = 0; k < collected; ++k) {
      // Each old position hands over to the new one of the same rank, and the surplus goes to the
      // last. With three old and two new glyphs, 0 goes to 0, and both 1 and 2 go to 1.
      const int32_t target = std::min<int32_t>(k, static_cast<int32_t>(glyphs.size()) - 1);
      TGlyphPositioning& old = Items(i + k);
      TGlyphPositioning& added = Items(i + collected + target);
      if (old.SmartChar() != nullptr && old.SmartChar()->Destination() == &old) old.SetSmartCharDestination(&added);
      RedirectLinks(&old, &added);
    }
    // Deleting from the back keeps the lower indexes valid. It must follow the loop above, because
    // DeletePosition clears whatever links and smart character destinations still point at the old
    // position.
    for (int32_t k = collected - 1; k >= 0; --k) DeletePosition(i + k);
    fDebugData->StoreNormalization(Format("Index %d : %s -> %s", {i, oldText, newText}));
  }
}

void TScriptSegment::ValidateGlyphType() {
  std::vector<TGlyphContainer*> seen;
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    TGlyphContainer* glyph = g.Glyph();
    // Each distinct glyph is checked once, so a repeated glyph gives one warning instead of one
    // for each occurrence.
    if (std::find(seen.begin(), seen.end(), glyph) != seen.end()) continue;
    seen.push_back(glyph);
    const int32_t cp = glyph->FirstCodePoint();
    const TUnicodeMapping* record = cp > 0 ? UnicodeCodePointInfo(cp) : nullptr;
    if (record == nullptr) continue;
    const TGlyphOpenTypeType type = glyph->OTTypeUsed();
    if (type == gotBase && record->GeneralCategory == gcNonspacingMark) {
      fDebugData->StoreWarning(
          Format("Character %s is known as a nonspacing mark, but is defined as base.", {glyph->Name()}));
    } else if (type == gotLigature && record->GeneralCategory == gcNonspacingMark) {
      fDebugData->StoreWarning(
          Format("Character %s is known as a nonspacing mark, but is defined as ligature.", {glyph->Name()}));
    } else if (type == gotMark) {
      // The width is rounded before the test, so a mark with an advance width of 0.3 counts as
      // zero width and gives no warning.
      const int32_t width = static_cast<int32_t>(std::nearbyint(g.Layer().Metrics().ValueAW()));
      if (width != 0) {
        fDebugData->StoreWarning(Format("Glyph %s is marked as nonspacing mark, but has a non-zero advance width: %d.",
                                        {glyph->Name(), width}));
      }
    }
  }
}

// Returns the form DoProcess compares with: 2 for isol, 3 for init, 4 for medi and 5 for fina; 1
// is a non-joining glyph and 0 any other type. Marks and transparent glyphs between the neighbours
// are skipped. For dual, right and dual joining glyphs in a row the forms are 3, 5 and 2, since a
// right-joining glyph does not connect to the one after it.
int32_t TScriptSegment::JoiningForm(int32_t aIndex) const {
  const TGlyphPositioning* prev = GetNonMarkGlyphPrev(aIndex);
  const TGlyphPositioning* next = GetNonMarkGlyphNext(aIndex);
  const TOpenTypeJoiningTypes p = prev != nullptr ? prev->JoiningType() : OTJTUndefined;
  const TOpenTypeJoiningTypes n = next != nullptr ? next->JoiningType() : OTJTUndefined;
  // The test differs by side: the previous glyph must join towards its follower, the next one
  // towards its predecessor. A missing neighbour counts as undefined and joins neither way.
  const bool pJoins = p == OTJTLeftJoining || p == OTJTDualJoining || p == OTJTJoinCausing;
  const bool nJoins = n == OTJTRightJoining || n == OTJTDualJoining || n == OTJTJoinCausing;
  switch (Items(aIndex).JoiningType()) {
    case OTJTRightJoining:
      return pJoins ? 5 : 2;
    case OTJTLeftJoining:
      return nJoins ? 3 : 2;
    case OTJTDualJoining:
    case OTJTJoinCausing:
      if (pJoins && nJoins) return 4;
      if (pJoins) return 5;
      if (nJoins) return 3;
      return 2;
    case OTJTNonJoining:
      return 1;
    default:
      return 0;
  }
}

// Tells whether a feature applies at this index. Only the four positional features are restricted;
// any other tag is accepted before the index is even checked.
bool TScriptSegment::DoProcess(uint32_t aFeatureTag, int32_t aIndex) const {
  int32_t form = 0;
  if (aFeatureTag == LayoutTagValue("isol")) {
    form = 2;
  } else if (aFeatureTag == LayoutTagValue("init")) {
    form = 3;
  } else if (aFeatureTag == LayoutTagValue("medi")) {
    form = 4;
  } else if (aFeatureTag == LayoutTagValue("fina")) {
    form = 5;
  } else {
    return true;
  }
  if (!ValidIndex(aIndex)) return false;
  if (fScript == kScriptTagLatn) {
    if (!IsLetter(Items(aIndex).OriginalGeneralCategory())) return false;
    const TGlyphPositioning* prev = GetNonMarkGlyphPrev(aIndex);
    const TGlyphPositioning* next = GetNonMarkGlyphNext(aIndex);
    // For Latin, word edges are a space separator or the end of the segment, not punctuation. In
    // "ab c" the a is initial, the b final and the c isolated; in "a." the a counts as initial,
    // since the full stop is no edge.
    const bool before = prev == nullptr || prev->OriginalGeneralCategory() == gcSpaceSeparator;
    const bool after = next == nullptr || next->OriginalGeneralCategory() == gcSpaceSeparator;
    switch (form) {
      case 2:
        return before && after;
      case 3:
        return before && !after;
      case 4:
        return !before && !after;
      default:
        return after && !before;
    }
  }
  // Right-to-left scripts follow the joining types. Left-to-right segments of scripts other than
  // Latin take the positional features without a test.
  if (!LTR()) return JoiningForm(aIndex) == form;
  return true;
}

void TScriptSegment::StoreInstance() {
  if (!fDebugData->Recording()) return;
  TFontContainer* font = FontContainer();
  const TBaseLayer* layer = fLayerInstance->Layer();
  if (layer == nullptr) layer = font->FontMasters().DefaultMaster();
  fDebugData->StorePlain("Instance: " + (layer != nullptr ? font->GetLayerName(*layer) : std::string()));
}

void TScriptSegment::StoreGlyphNames(const std::string& aTitle, bool aShowOriginal) {
  if (!fDebugData->Recording()) return;
  TFontContainer* font = FontContainer();
  const TGlyphContainer* first = font->GlyphCount() > 0 ? font->Glyph(0) : nullptr;
  std::string text = aTitle + ": ";
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphPositioning& g = Items(i);
    // Glyph 0 may stand for many characters, so the trace can name the original code point there
    // to show which one it was.
    const bool original = aShowOriginal && g.Glyph() == first;
    text += "/" + (original ? GlyphNameOfCodepoint(g.OriginalCodepoint()) : g.Glyph()->Name());
  }
  fDebugData->StorePlain(text);
}

void TScriptSegment::StoreExtendedGlyphInfo() {
  if (!fDebugData->Recording()) return;
  // The numbers may still be waiting in the tail; without this the trace would show outdated ones.
  SettleLigatureNumbers();
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphPositioning& g = Items(i);
    fDebugData->StorePlain(Format("%d %s", {i, g.ExtendedGlyphInfo()}));
    fDebugData->StorePlain(Format("LigatureIndex: %d ComponentIndex: %d", {g.LigatureIndex(), g.ComponentIndex()}));
  }
}

// ---- run control and matching

void TScriptSegment::UpdateRunIndex(int32_t aIndex) {
  // A step back is reported and otherwise ignored: with the run index at 5, an update to 3 leaves
  // it at 5. Going back would let the run process the same glyphs again.
  if (aIndex < fRunIndex) fDebugData->StoreWarning("Illegal run index update!");
  fRunIndex = std::max(fRunIndex, aIndex);
}

// Applies the lookup flags by glyph type: 0x0002 skips bases, 0x0004 ligatures and 0x0008 all
// marks. Without 0x0008 a filter class, if given, skips the marks that are not in it. An index
// with no glyph is not ignored, so the callers check the range themselves.
bool TScriptSegment::IgnoreGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const {
  TGlyphContainer* glyph = nullptr;
  if (!FindGlyph(aIndex, glyph)) return false;
  switch (glyph->OTTypeUsed()) {
    case gotBase:
      return (aFlags & 0x0002) != 0;
    case gotLigature:
      return (aFlags & 0x0004) != 0;
    case gotMark:
      if ((aFlags & 0x0008) != 0) return true;
      return aFilterClass != nullptr && aFilterClass->Glyphs().IndexOf(glyph) < 0;
    default:
      return false;
  }
}

int32_t TScriptSegment::GetNextCompGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const {
  for (int32_t i = aIndex + 1; ValidIndex(i); ++i)
    if (!IgnoreGlyph(i, aFlags, aFilterClass)) return i;
  return -1;
}

int32_t TScriptSegment::GetPrevCompGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass) const {
  for (int32_t i = aIndex - 1; ValidIndex(i); --i)
    if (!IgnoreGlyph(i, aFlags, aFilterClass)) return i;
  return -1;
}

// Searches backwards for the glyph to attach to, with rules that depend on aLookupKind; ignored
// glyphs are passed over first. -1 means that none was found or that a glyph of the wrong type
// stood in the way.
int32_t TScriptSegment::GetPrecedingBaseGlyph(int32_t aIndex, uint16_t aFlags, const TGlyphClass* aFilterClass,
                                              int32_t aLookupKind) const {
  for (int32_t i = aIndex - 1; ValidIndex(i); --i) {
    if (IgnoreGlyph(i, aFlags, aFilterClass)) continue;
    const TGlyphOpenTypeType type = GlyphAt(i)->OTTypeUsed();
    switch (aLookupKind) {
      case 3:
        // Marks are passed over, and the first other glyph settles the result: it is either
        // accepted or ends the search.
        if (type == gotUnassigned || type == gotBase || type == gotLigature || type == gotComponent) return i;
        if (type != gotMark) return -1;
        break;
      case 4:
        // No skipping here: the nearest glyph that is not ignored must itself be a mark or
        // unassigned.
        return type == gotUnassigned || type == gotMark ? i : -1;
      case 6:
        // A base glyph ends this search, as only a ligature or an unassigned glyph will do.
        if (type == gotUnassigned || type == gotLigature) return i;
        if (type != gotMark) return -1;
        break;
      case 7:
        // The same types as for kind 3, but an unsuitable glyph is passed over instead of ending
        // the search.
        if (type == gotUnassigned || type == gotBase || type == gotLigature || type == gotComponent) return i;
        break;
      default:
        return i;
    }
  }
  return -1;
}

TGlyphPositioning* TScriptSegment::GetNonMarkGlyphNext(int32_t aIndex) const {
  for (int32_t i = aIndex + 1; ValidIndex(i); ++i) {
    TGlyphPositioning& g = Items(i);
    if (!g.ActsAsMark() && g.JoiningType() != OTJTTransparent) return &g;
  }
  return nullptr;
}

TGlyphPositioning* TScriptSegment::GetNonMarkGlyphPrev(int32_t aIndex) const {
  for (int32_t i = aIndex - 1; ValidIndex(i); --i) {
    TGlyphPositioning& g = Items(i);
    if (!g.ActsAsMark() && g.JoiningType() != OTJTTransparent) return &g;
  }
  return nullptr;
}

bool TScriptSegment::ValidInputCount(int32_t aCount) const {
  // Without an active operate range any positive count will do; with one, the input must fit into
  // its length.
  return aCount > 0 && (!OperateRangeActive() || aCount <= fOperateRangeLength);
}

bool TScriptSegment::ValidInputCountExact(int32_t aCount) const {
  return aCount > 0 && (!OperateRangeActive() || aCount == fOperateRangeLength);
}

void TScriptSegment::SequenceRange(int32_t& aLow, int32_t& aHigh) const {
  // The range is half open and holds every marked position, though unmarked ones may lie in it
  // too. It is valid only while the remembered count equals Count(); otherwise the whole segment
  // is searched, which is slower but misses no mark.
  if (fSequenceCount != Count()) {
    aLow = 0;
    aHigh = Count();
    return;
  }
  aLow = std::max(fSequenceLow, 0);
  aHigh = std::min(fSequenceHigh, Count());
}

void TScriptSegment::SequenceRangeInserted(int32_t aIndex) {
  if (fSequenceCount + 1 != Count()) {
    // Positions came or went unseen: the range is the whole segment.
    fSequenceLow = 0;
    fSequenceHigh = INT32_MAX;
  } else if (fSequenceLow >= fSequenceHigh) {
    fSequenceLow = aIndex;
    fSequenceHigh = aIndex + 1;
  } else {
    // The marked positions from aIndex on moved up by one; the new
    // position is marked.
    if (aIndex < fSequenceHigh && fSequenceHigh != INT32_MAX) ++fSequenceHigh;
    // Covers an insertion outside the range too. From [2, 5), inserting at 3 gives [2, 6), at 1
    // gives [1, 6) and at 7 gives [2, 8), whose unmarked positions do no harm.
    fSequenceLow = std::min(fSequenceLow, aIndex);
    fSequenceHigh = std::max(fSequenceHigh, aIndex + 1);
  }
  fSequenceCount = Count();
}

void TScriptSegment::SequenceRangeDeleted(int32_t aIndex) {
  if (fSequenceCount - 1 != Count()) {
    fSequenceLow = 0;
    // An empty range stays empty. From [2, 5), deleting 1 gives [1, 4), deleting 3 gives [2, 4)
    // and deleting 5 changes nothing. An upper end of INT32_MAX means open ended and is not
    // counted down.
    fSequenceHigh = INT32_MAX;
  } else if (fSequenceLow < fSequenceHigh) {
    if (aIndex < fSequenceLow) --fSequenceLow;
    if (aIndex < fSequenceHigh && fSequenceHigh != INT32_MAX) --fSequenceHigh;
  }
  fSequenceCount = Count();
}

void TScriptSegment::SequenceRangeReplaced(int32_t aIndex) {
  // The position at aIndex is a new one, and new positions come marked.
  if (fSequenceCount != Count()) {
    fSequenceLow = 0;
    fSequenceHigh = INT32_MAX;
  } else if (fSequenceLow >= fSequenceHigh) {
    fSequenceLow = aIndex;
    fSequenceHigh = aIndex + 1;
  } else {
    fSequenceLow = std::min(fSequenceLow, aIndex);
    fSequenceHigh = std::max(fSequenceHigh, aIndex + 1);
  }
  fSequenceCount = Count();
}

void TScriptSegment::InSequence(int32_t aIndex) {
  if (!ValidIndex(aIndex)) return;
  Items(aIndex).InSequence = true;
  // The change count lets RestoreSequence see cheaply whether any mark was touched since a
  // snapshot.
  ++fSequenceChanges;
  if (fSequenceCount != Count()) {
    fSequenceLow = 0;
    fSequenceHigh = INT32_MAX;
    fSequenceCount = Count();
  } else if (fSequenceLow >= fSequenceHigh) {
    fSequenceLow = aIndex;
    fSequenceHigh = aIndex + 1;
  } else {
    fSequenceLow = std::min(fSequenceLow, aIndex);
    fSequenceHigh = std::max(fSequenceHigh, aIndex + 1);
  }
}

void TScriptSegment::ResetSequence() {
  int32_t low = 0;
  int32_t high = 0;
  SequenceRange(low, high);
  // Clearing within the range is enough, because no mark lies outside it. The bounds set
  // afterwards, INT32_MAX and 0, form an empty range that the first new mark replaces.
  for (int32_t i = low; i < high; ++i) Items(i).InSequence = false;
  ++fSequenceChanges;
  fSequenceLow = INT32_MAX;
  fSequenceHigh = 0;
  fSequenceCount = Count();
}

// Turns a zero-based place in the matched sequence into a segment index by counting marks. With
// marks at 2, 5 and 6, aSequence 1 gives 5 and aSequence 3 gives -1.
int32_t TScriptSegment::SequenceIndex(int32_t aSequence) const {
  int32_t low = 0;
  int32_t high = 0;
  SequenceRange(low, high);
  int32_t n = 0;
  for (int32_t i = low; i < high; ++i) {
    if (!Items(i).InSequence) continue;
    if (n == aSequence) return i;
    ++n;
  }
  return -1;
}

// The marks are saved by serial number rather than index, so insertions and deletions made later
// can't shift them. The last serial given out separates the positions of now from those made
// afterwards.
TScriptSegment::TSequenceSnapshot TScriptSegment::SaveSequence() const {
  TSequenceSnapshot snapshot;
  snapshot.LastSerial = TGlyphPositioning::LastSerial();
  snapshot.ChangeCount = fSequenceChanges;
  int32_t low = 0;
  int32_t high = 0;
  SequenceRange(low, high);
  for (int32_t i = low; i < high; ++i)
    if (Items(i).InSequence) snapshot.Marked.push_back(Items(i).Serial());
  return snapshot;
}

void TScriptSegment::RestoreSequence(const TSequenceSnapshot& aSnapshot) {
  // Without a mark set or cleared since, the positions of then carry their
  // marks of then.
  if (aSnapshot.ChangeCount == fSequenceChanges) return;
  // Positions of then get their marks back (only those in the snapshot were
  // marked); positions made since keep theirs.
  std::vector<uint64_t> marked = aSnapshot.Marked;
  std::sort(marked.begin(), marked.end());
  fSequenceLow = INT32_MAX;
  fSequenceHigh = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    // With serials 4 and 7 saved and a last serial of 9, a position with serial 5 that was marked
    // since loses its mark, while one with serial 12 keeps its own. The list was sorted above
    // because the search is binary.
    if (g.Serial() <= aSnapshot.LastSerial) g.InSequence = std::binary_search(marked.begin(), marked.end(), g.Serial());
    if (g.InSequence) {
      fSequenceLow = std::min(fSequenceLow, i);
      fSequenceHigh = i + 1;
    }
  }
  fSequenceCount = Count();
  // Marks were rewritten, so a snapshot taken between the changes and this restore must not take
  // the shortcut above.
  ++fSequenceChanges;
}

// ---- cursive chains and ligature numbers

void TScriptSegment::AlignCursive() {
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& head = Items(i);
    // A chain is handled once, from its head, the glyph without a previous link, and only when
    // that head is flagged.
    if (head.ConnectGlyphCursPrev() != nullptr || !head.NeedsCursAlignment) continue;
    TGlyphPositioning* chosen = nullptr;
    // Bounds the walk by the number of glyphs, so links that form a loop can't keep it going
    // forever.
    int32_t guard = Count();
    for (TGlyphPositioning* g = &head; g != nullptr && guard-- >= 0; g = g->ConnectGlyphCursNext())
      if (g->CursiveAdjust()) chosen = g;
    // The whole chain is adjusted first; then the last glyph for which CursiveAdjust returned true
    // sets the baseline.
    if (chosen != nullptr) chosen->CursForceBaseline();
  }
  // The flags are cleared only after all chains are done, so a second call does nothing until new
  // cursive links are made.
  for (int32_t i = 0; i < Count(); ++i) Items(i).NeedsCursAlignment = false;
}

void TScriptSegment::SetLigatureIndex(int32_t aIndex) {
  if (!ValidIndex(aIndex)) return;
  // A pending number for this position must be written first; written later, it would overwrite
  // the one set here.
  SettleLigatureTailThrough(aIndex);
  Items(aIndex).SetLigatureIndex(fLigatureIndex);
}

// Writes the delayed numbers for the positions from Done up to aEnd. The tail stands for a walk
// over the rest of the segment that was put off, so that many ligatures in one pass need not each
// rewrite it. With Done at 5, settling to 8 writes 5, 6 and 7, and a later call goes on from 8.
void TScriptSegment::SettleLigatureTail(int32_t aEnd) {
  TLigatureTail& tail = fLigatureTail;
  const int32_t end = std::min(aEnd, Count());
  for (int32_t i = tail.Done; i < end; ++i) {
    TGlyphPositioning& g = Items(i);
    // A position made after the tail was recorded would not have been there for the immediate
    // walk, so it keeps the numbers it got when it was made.
    if (g.Serial() > tail.LastSerial) continue;
    if (g.OrgOTTypeAtCreation() == gotLigature) {
      // A ligature glyph ends the reach of the numbers, so nothing behind it is waiting any more.
      tail.Pending = false;
      return;
    }
    g.SetLigatureIndex(tail.LigatureIndex);
    g.SetComponentIndex(tail.ComponentIndex);
  }
  tail.Done = std::max(tail.Done, end);
  if (tail.Done >= Count()) tail.Pending = false;
}

// Keeps the pending tail right after a position was inserted or replaced. With Start 5 and Done 8,
// an insertion at 6 moves only Done, to 9; one at 5 or before moves both, and the new position
// lies outside the tail.
void TScriptSegment::LigatureTailMade(int32_t aIndex, const TGlyphPositioning& aMade, bool aMoved) {
  TLigatureTail& tail = fLigatureTail;
  if (!tail.Pending) return;
  if (aMoved) {
    if (aIndex <= tail.Done) ++tail.Done;
    if (aIndex <= tail.Start) {
      ++tail.Start;
      return;
    }
  } else if (aIndex < tail.Start) {
    return;
  }
  // A new ligature glyph within the reach would stop a later walk earlier than this one. The flag
  // makes SetMarkComponentIndexes write this tail out before it records another.
  if (aMade.OrgOTTypeAtCreation() == gotLigature) tail.Disturbed = true;
}

void TScriptSegment::LigatureTailDeleted(int32_t aIndex) {
  // The caller had the numbers written up to aIndex.
  TLigatureTail& tail = fLigatureTail;
  if (!tail.Pending) return;
  if (aIndex < tail.Done) --tail.Done;
  if (aIndex < tail.Start) --tail.Start;
}

void TScriptSegment::SetMarkComponentIndexAfter(TGlyphPositioning* aGlyphPositioning, int32_t aComponentIndex,
                                                int32_t aHint) {
  const int32_t start = IndexNear(aGlyphPositioning, aHint);
  if (start < 0) return;
  // All pending numbers must be written before this walk, or they would later replace the numbers
  // it sets. The start position itself is not changed.
  SettleLigatureNumbers();
  for (int32_t i = start + 1; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    if (g.OrgOTTypeAtCreation() == gotLigature) break;
    g.SetLigatureIndex(fLigatureIndex);
    g.SetComponentIndex(aComponentIndex);
  }
}

void TScriptSegment::SetMarkComponentIndexes(const TGlyphPositioningList& aComponents, int32_t aHint) {
  // The same numbers as SetMarkComponentIndexAfter for each component in
  // turn, in one walk: a glyph keeps the number of the last component before
  // it, when no ligature glyph stands between them. Only for components in
  // run order; any other list takes the walks one by one.
  std::vector<int32_t> starts;
  starts.reserve(aComponents.size());
  bool inOrder = true;
  for (const TGlyphPositioning* component : aComponents) {
    const int32_t start = IndexNear(component, aHint);
    inOrder = inOrder && start >= 0 && (starts.empty() || start > starts.back());
    starts.push_back(start);
  }
  if (!inOrder) {
    for (size_t k = 0; k < aComponents.size(); ++k)
      SetMarkComponentIndexAfter(aComponents[k], static_cast<int32_t>(k), aHint);
    return;
  }
  const size_t count = starts.size();
  if (count == 0) return;
  // Numbers still pending up to the last component are written first; what lies behind it is dealt
  // with when the new tail is recorded.
  SettleLigatureTailThrough(starts.back());
  size_t k = 0;
  int32_t i = starts[0] + 1;
  while (i < Count()) {
    while (k + 1 < count && starts[k + 1] < i) ++k;
    // Past the last component: the tail, written lazily below.
    if (k + 1 == count) break;
    // With components at 2, 3 and 6, position 3 gets component index 0, positions 4 to 6 get 1,
    // and the tail from 7 on gets 2. A component takes the number of the one before it, as it does
    // in the separate walks.
    TGlyphPositioning& g = Items(i);
    if (g.OrgOTTypeAtCreation() == gotLigature) {
      // The walks so far stop here; the next one starts after its component.
      ++k;
      i = starts[k] + 1;
      continue;
    }
    g.SetLigatureIndex(fLigatureIndex);
    g.SetComponentIndex(static_cast<int32_t>(k));
    ++i;
  }
  // Nothing stands behind the last component, so there is no tail to record.
  if (i >= Count()) return;
  // The tail overwrites what is left of an earlier one, up to the same
  // ligature glyph, when it starts no earlier and no ligature glyph was
  // made in the earlier one's reach since; else that one is written first.
  if (fLigatureTail.Pending && (fLigatureTail.Disturbed || i < fLigatureTail.Start)) SettleLigatureNumbers();
  // Start and Done both begin at i, as nothing is written yet. The last serial is taken now, so
  // positions made later, the ligature itself included, are left out of the delayed walk.
  fLigatureTail = TLigatureTail{true,          false, i, i, fLigatureIndex, static_cast<int32_t>(count - 1),
                                TGlyphPositioning::LastSerial()};
  // Outside a lookup pass nothing would write it later.
  if (fLookupPass == 0) SettleLigatureNumbers();
}

// ---- store operations

std::string TScriptSegment::ValueText(const TOTGPOSValue& aValue) const {
  // A plain kern changes only the advance in left-to-right text. In right-to-left text the
  // placement moves by the same amount: an advance and a placement of -40 both read as a kern
  // value of -40.
  const bool kern = LTR() ? aValue.YAdvance() == 0 && aValue.XPlacement() == 0 && aValue.YPlacement() == 0
                          : aValue.YAdvance() == 0 && aValue.YPlacement() == 0 && aValue.XAdvance() == aValue.XPlacement();
  if (kern) return Format("kern value (%d)", {int32_t{aValue.XAdvance()}});
  return aValue.ToInfoString();
}

void TScriptSegment::StoreSingle(int32_t aIndex, TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyph,
                                 const TOTGPOSValue& aValue) {
  TGlyphPositioning& g = Items(aIndex);
  // The value is applied whether or not a trace is recorded; only the text and the action depend
  // on recording.
  g.SetLayoutPosValue(aValue);
  if (fDebugData->Recording()) {
    const std::string info = aValue.Empty() ? std::string("no change") : ValueText(aValue);
    if (TOTLFDebugActionSingle* action = fDebugData->StoreActionSingle(aItem, aGlyph, info, aIndex)) {
      g.Actions().push_back(action);
    }
  }
  UpdateRunIndex(aIndex);
}

void TScriptSegment::StorePair(int32_t aIndex, int32_t aNextIndex, TAbstractFeatureSetObject* aItem,
                               TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                               const TOTGPOSValue& aValueFirst, const TOTGPOSValue& aValueSecond,
                               bool aValueFormat2IsAvailable) {
  TGlyphPositioning& first = Items(aIndex);
  TGlyphPositioning& second = Items(aNextIndex);
  first.SetLayoutPosValue(aValueFirst);
  second.SetLayoutPosValue(aValueSecond);
  // Ties the second glyph to the first, so RedirectLinks must carry this link along when the first
  // is replaced later.
  second.SetPlacementGlyphAdjkPos(&first);
  if (!fDebugData->Recording()) {
    // With a second value the run index moves to the second glyph, which is thereby used up.
    // Without one it stays on the first, so the second glyph can begin the next pair.
    UpdateRunIndex(aValueFormat2IsAvailable ? aNextIndex : aIndex);
    return;
  }
  std::string info;
  if (aValueFirst.Empty() && aValueSecond.Empty()) {
    info = "no change";
  } else if (aValueSecond.Empty()) {
    info = ValueText(aValueFirst);
  } else {
    info = aValueFirst.ToInfoString() + " " + aValueSecond.ToInfoString();
  }
  if (TOTLFDebugActionPair* action =
          fDebugData->StoreActionPair(aItem, aGlyphFirst, aGlyphSecond, info, aIndex, aNextIndex)) {
    first.Actions().push_back(action);
    second.Actions().push_back(action);
  }
  UpdateRunIndex(aValueFormat2IsAvailable ? aNextIndex : aIndex);
}

void TScriptSegment::StoreMark(int32_t aIndex, int32_t aNextIndex, TAbstractFeatureSetObject* aBase,
                               TAbstractFeatureSetObject* aMark, TGlyphContainer* aGlyphFirst,
                               TGlyphContainer* aGlyphSecond, int32_t aComponentIndex,
                               const TOTGPOSAnchor* aAnchorFirst, const TOTGPOSAnchor* aAnchorSecond, bool aIsCursive,
                               bool aVerticalAdjustFirst) {
  TGlyphPositioning& first = Items(aIndex);
  TGlyphPositioning& second = Items(aNextIndex);
  std::string info = "(NULL)";
  if (aAnchorFirst != nullptr && aAnchorSecond != nullptr && !aAnchorFirst->IsNULL() && !aAnchorSecond->IsNULL()) {
    // The offset brings the second anchor onto the first: anchors at (300, 700) and (100, 500)
    // give (200, 200). If either anchor is missing or NULL nothing is attached, but the step is
    // still traced and the run index moves on.
    const TPoint diff{aAnchorFirst->XCoord() - aAnchorSecond->XCoord(), aAnchorFirst->YCoord() - aAnchorSecond->YCoord()};
    second.SetLayoutPosMark(&first, diff, aIsCursive, aVerticalAdjustFirst);
    if (fDebugData->Recording()) info = Format("(%d, %d)", {diff.X, diff.Y});
  }
  if (!fDebugData->Recording()) {
    UpdateRunIndex(aNextIndex);
    return;
  }
  if (TOTLFDebugActionMark* action = fDebugData->StoreActionMark(aBase, aMark, aGlyphFirst, aGlyphSecond,
                                                                 aComponentIndex, info, aIndex, aNextIndex)) {
    first.Actions().push_back(action);
    second.Actions().push_back(action);
  }
  UpdateRunIndex(aNextIndex);
}

void TScriptSegment::RedirectLinks(const TGlyphPositioning* aOld, TGlyphPositioning* aNew) {
  // No position has ever pointed at it: nothing to redirect.
  if (aOld != nullptr && !aOld->EverLinkTarget()) return;
  // Links may come from anywhere in the segment, so each position is checked for all four kinds. A
  // null aNew removes the links, which keeps them from pointing at a position that is about to be
  // destroyed.
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    if (g.PlacementGlyphMarkPos() == aOld) g.SetPlacementGlyphMarkPos(aNew);
    if (g.PlacementGlyphAdjkPos() == aOld) g.SetPlacementGlyphAdjkPos(aNew);
    if (g.ConnectGlyphCursNext() == aOld) g.SetConnectGlyphCursNext(aNew);
    if (g.ConnectGlyphCursPrev() == aOld) g.SetConnectGlyphCursPrev(aNew);
  }
}

void TScriptSegment::HandOver(TGlyphPositioning& aOld, TGlyphPositioning& aNew) {
  for (TOTLFDebugActionBase* action : aOld.Actions()) aNew.Actions().push_back(action);
  // The destination moves only if it still is the old position; one already handed to another
  // glyph is left there.
  if (aOld.SmartChar() != nullptr && aOld.SmartChar()->Destination() == &aOld) aOld.SetSmartCharDestination(&aNew);
  // The callers had the old position's numbers written.
  aNew.SetLigatureIndex(aOld.StoredLigatureIndex());
  aNew.SetComponentIndex(aOld.StoredComponentIndex());
  // Links of other glyphs follow the glyph that stands in for the old one.
  RedirectLinks(&aOld, &aNew);
}

void TScriptSegment::DeletePosition(int32_t aIndex) {
  TGlyphPositioning* old = &Items(aIndex);
  // The smart character and the links must let go of the position before it is destroyed. The two
  // index records are corrected after the deletion, once Count() has changed.
  if (old->SmartChar() != nullptr && old->SmartChar()->Destination() == old) old->SetSmartCharDestination(nullptr);
  RedirectLinks(old, nullptr);
  // A ligature glyph deleted would no longer stop the pending numbers.
  SettleLigatureTailThrough(aIndex);
  Delete(aIndex);
  SequenceRangeDeleted(aIndex);
  LigatureTailDeleted(aIndex);
}

// The indexes must be ascending and without duplicates: the last one is taken as the highest, and
// the corrections below run from the back.
void TScriptSegment::DeletePositions(const std::vector<int32_t>& aIndexes) {
  if (aIndexes.empty()) return;
  // As DeletePosition of each from the last to the first.
  for (auto it = aIndexes.rbegin(); it != aIndexes.rend(); ++it) {
    TGlyphPositioning* old = &Items(*it);
    if (old->SmartChar() != nullptr && old->SmartChar()->Destination() == old) old->SetSmartCharDestination(nullptr);
    RedirectLinks(old, nullptr);
  }
  // Must be read before the deletion, after which the remembered count no longer matches Count()
  // in any case.
  const bool rangeKnown = fSequenceCount == Count();
  SettleLigatureTailThrough(aIndexes.back());
  DeleteAscending(aIndexes);
  for (auto it = aIndexes.rbegin(); it != aIndexes.rend(); ++it) LigatureTailDeleted(*it);
  if (!rangeKnown) {
    fSequenceLow = 0;
    fSequenceHigh = INT32_MAX;
  } else if (fSequenceLow < fSequenceHigh) {
    // From the back, each index is still valid when it is compared. For the range [2, 6) and the
    // deletions 1 and 4, the 4 gives [2, 5) and the 1 then gives [1, 4).
    for (auto it = aIndexes.rbegin(); it != aIndexes.rend(); ++it) {
      if (*it < fSequenceLow) --fSequenceLow;
      if (*it < fSequenceHigh && fSequenceHigh != INT32_MAX) --fSequenceHigh;
    }
  }
  fSequenceCount = Count();
}

// Looks at the hint first and then alternately after and before it: for a hint of 5 the order is
// 5, 6, 4, 7, 3. A good hint makes this cheap; a position that is not in the segment costs a full
// walk and gives -1, as does an empty segment.
int32_t TScriptSegment::IndexNear(const TGlyphPositioning* aGlyphPositioning, int32_t aHint) const {
  const int32_t count = Count();
  aHint = std::clamp(aHint, 0, std::max(count - 1, 0));
  for (int32_t d = 0; aHint - d >= 0 || aHint + d < count; ++d) {
    if (aHint + d < count && &Items(aHint + d) == aGlyphPositioning) return aHint + d;
    if (d > 0 && aHint - d >= 0 && &Items(aHint - d) == aGlyphPositioning) return aHint - d;
  }
  return -1;
}

void TScriptSegment::StoreSubstitutionSingle(int32_t aIndex, TAbstractFeatureSetObject* aItem,
                                             TGlyphContainer* aGlyphInput, TGlyphContainer* aGlyphOutput) {
  // The output takes the input's place: the positions after it stay where
  // they are.
  std::unique_ptr<TGlyphPositioning> original;
  TGlyphPositioning& added = ReplaceSubGlyph(aIndex, aGlyphOutput, original);
  // The original is kept alive until here, because its links are found by its address and its
  // actions and numbers are read from it.
  HandOver(*original, added);
  original.reset();
  if (!fDebugData->Recording()) {
    UpdateRunIndex(aIndex);
    return;
  }
  if (TOTLFDebugActionSubstitution* action = fDebugData->StoreActionSubstitution(
          aItem, aGlyphInput, aGlyphOutput, aGlyphInput != nullptr ? aGlyphInput->Name() : std::string(),
          aGlyphOutput->Name(), aIndex)) {
    Items(aIndex).Actions().push_back(action);
  }
  UpdateRunIndex(aIndex);
}

void TScriptSegment::StoreSubstitutionMultiple(int32_t aIndex, TAbstractFeatureSetObject* aItem,
                                               TGlyphContainer* aGlyphInput,
                                               const std::vector<std::vector<TGlyphContainer*>>& aOutputs,
                                               int32_t aIndexInput) {
  // Empty classes produce no glyph. One input with three outputs adds two positions, which is the
  // number RoomForGlyphs is asked for.
  const auto outputs = std::count_if(aOutputs.begin(), aOutputs.end(),
                                     [](const std::vector<TGlyphContainer*>& aClass) { return !aClass.empty(); });
  // Past the glyph limit the shaping stops with the input left as it is.
  if (outputs > 1 && !RoomForGlyphs(static_cast<int32_t>(outputs - 1))) return;
  // HandOver passes the input's numbers on to every output.
  SettleLigatureTailThrough(aIndex);
  // This reference outlives the replacement, because ReplaceSubGlyph moves the position into
  // replaced instead of destroying it.
  TGlyphPositioning& original = Items(aIndex);
  std::string output;
  int32_t count = 0;
  // The outputs are made from the last to the first; the first takes the
  // input's place, the others go in after it.
  const auto firstOutput = std::find_if(aOutputs.begin(), aOutputs.end(),
                                        [](const std::vector<TGlyphContainer*>& aClass) { return !aClass.empty(); });
  std::unique_ptr<TGlyphPositioning> replaced;
  for (auto it = aOutputs.rbegin(); it != aOutputs.rend(); ++it) {
    if (it->empty()) continue;
    // aIndexInput picks the matching glyph of the class; outside the class, -1 included, the first
    // glyph is used.
    TGlyphContainer* glyph =
        aIndexInput >= 0 && aIndexInput < static_cast<int32_t>(it->size()) ? (*it)[static_cast<size_t>(aIndexInput)]
                                                                            : it->front();
    // The base of the next reverse iterator is the forward iterator to this same element, which
    // allows the comparison with firstOutput. For outputs A, B, C, C goes in at aIndex + 1, B goes
    // in there and pushes C on, and A takes aIndex.
    TGlyphPositioning& added = std::next(it).base() == firstOutput ? ReplaceSubGlyph(aIndex, glyph, replaced)
                                                                     : InsertSubGlyph(aIndex + 1, glyph, &original);
    HandOver(original, added);
    // The outputs are made in reverse, so each name is put in front to give the text in run order.
    if (fDebugData->Recording()) output = glyph->Name() + " " + output;
    ++count;
  }
  // Without any output nothing took the input's place, so it is still in the segment and has to be
  // deleted.
  if (replaced != nullptr)
    replaced.reset();
  else
    DeletePosition(aIndex);
  if (!fDebugData->Recording()) {
    UpdateRunIndex(aIndex + count - 1);
    return;
  }
  const std::string input = aGlyphInput != nullptr ? aGlyphInput->Name() : std::string();
  if (count > 0) {
    if (TOTLFDebugActionSubstitution* action =
            fDebugData->StoreActionSubstitution(aItem, aGlyphInput, nullptr, input, output, aIndex)) {
      Items(aIndex).Actions().push_back(action);
    }
  } else {
    fDebugData->StoreWarning(
        Format("Substitution (index %d - %s) is used as delete which is strongly discouraged", {aIndex, input}));
  }
  if (count == 0) {
    // A deletion: the glyph after the deleted one now stands at aIndex, and
    // the run's next step must reach it rather than the one after it.
    if (!fRunModeIsReverse && fRunIndex == aIndex) fRunIndex = aIndex - 1;
    return;
  }
  // The run index goes to the last output, so the run does not take up the new glyphs again: three
  // outputs at index 4 leave it at 6.
  UpdateRunIndex(aIndex + count - 1);
}

void TScriptSegment::StoreSubstitutionLigature(int32_t aIndex, TAbstractFeatureSetObject* aItem,
                                               const TGlyphPositioningList& aComponents, bool aIsMarkLigature,
                                               TGlyphContainer* aGlyphOutput) {
  // The numbers are set while the components still stand in the run, since their places show which
  // component each mark follows. A ligature made of marks leaves the numbers around it alone.
  if (!aIsMarkLigature) {
    IncLigatureIndex();
    SetMarkComponentIndexes(aComponents, aIndex);
  }
  const bool recording = fDebugData->Recording();
  std::string input;
  if (recording)
    for (const TGlyphPositioning* c : aComponents) input += c->Glyph()->Name() + " ";
  // The usual case: the first component stands at aIndex and the others
  // after it in run order. The ligature then takes the first component's
  // place and the others go in one pass, so that the positions after them
  // move once; any other case inserts and deletes one by one.
  std::vector<int32_t> others;
  bool inPlace = !aComponents.empty() && ValidIndex(aIndex) && aComponents.front() == &Items(aIndex);
  for (size_t k = 1; inPlace && k < aComponents.size(); ++k) {
    const int32_t index = IndexNear(aComponents[k], aIndex);
    // The indexes must rise strictly, which also rejects a component that was not found or is
    // listed twice, and gives DeletePositions the ascending list it needs. For components at 3 and
    // 5 with a mark at 4, others holds 5 and the mark stays at 4.
    inPlace = index > (others.empty() ? aIndex : others.back());
    others.push_back(index);
  }
  std::unique_ptr<TGlyphPositioning> first;
  TGlyphPositioning& lig = inPlace ? ReplaceSubGlyph(aIndex, aGlyphOutput, first)
                                   : InsertSubGlyph(aIndex + 1, aGlyphOutput, &Items(aIndex));
  for (TGlyphPositioning* c : aComponents) {
    // The ligature takes over the trace actions of all its components, so the earlier steps that
    // led to it remain visible.
    for (TOTLFDebugActionBase* action : c->Actions()) lig.Actions().push_back(action);
    if (c->SmartChar() != nullptr && c->SmartChar()->Destination() == c) c->SetSmartCharDestination(&lig);
  }
  if (!aIsMarkLigature) SetLigatureIndex(inPlace ? aIndex : aIndex + 1);
  if (inPlace) {
    // Must come before the deletion, where DeletePositions would clear any link still pointing at
    // a component. The first component is already out of the segment but alive in first, so its
    // address can still be matched.
    for (auto it = aComponents.rbegin(); it != aComponents.rend(); ++it) RedirectLinks(*it, &lig);
    DeletePositions(others);
    first.reset();
  } else {
    for (auto it = aComponents.rbegin(); it != aComponents.rend(); ++it) {
      // Each deletion shifts the positions behind it, so the index is looked up anew. A component
      // listed twice is not found the second time and is passed over.
      const int32_t index = IndexNear(*it, aIndex);
      if (index < 0) continue;
      RedirectLinks(*it, &lig);
      DeletePosition(index);
    }
  }
  if (!recording) {
    UpdateRunIndex(aIndex);
    return;
  }
  if (TOTLFDebugActionSubstitution* action =
          fDebugData->StoreActionSubstitution(aItem, nullptr, aGlyphOutput, input, aGlyphOutput->Name(), aIndex)) {
    Items(aIndex).Actions().push_back(action);
  }
  UpdateRunIndex(aIndex);
}

}  // namespace quillane
