/*
 * Keeps the ordered rule lists behind the simple substitution subtables and takes them through
 * breaking, sorting, duplicate removal, splitting and storage. Breaking turns class rules into
 * rules of single glyphs; sorting orders them by the primary glyphs of their inputs and marks
 * duplicates with item index -1; a separate step then deletes the marked ones, so it has to follow
 * a sort. Shaping applies the first rule that fits, which is why sorting keeps rules of one key in
 * list order. Subclasses can replace the breaking through MakeBrokenRules and share the reader and
 * writer of offset tables.
 */
#include "font/lookups/gsub/gsub_simple.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/explorer.h"
#include "font/lookups/stored_forms.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/lookups/rule_order.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {


// The order of rules: first input glyph, longer inputs first, then the
// other input glyphs in turn. Rules of one key have the same input.
using TRuleKey = std::tuple<int32_t, int32_t, std::vector<int32_t>>;

// Raises a list index error for a null class, so a rule holding one cannot be sorted;
// RemoveInvalidItems drops such rules.
int32_t PrimaryIndexOf(const TGlyphClass* aClass) {
  if (aClass == nullptr) RaiseListIndexError();
  return aClass->PrimaryGlyph()->GlyphIndex();
}

// A sort's key of a rule: each one made is charged, so that a sort that
// makes keys in its comparisons shows.
TRuleKey KeyOf(const TGSUBSimpleItem& aRule) {
  TWorkMeter::Charge(wkIndexEntry, 1, TWorkStep::SubstitutionRules);
  const TGlyphClassReferenceList& input = aRule.Input();
  // The count is negated so that longer inputs compare smaller: glyphs 10 10 12 give (10, -3, {10,
  // 12}) and come before 10 12 with (10, -2, {12}). Otherwise a shorter rule would be tried first
  // and hide a longer one that starts the same way. Of a class only its primary glyph enters the
  // key.
  TRuleKey key{PrimaryIndexOf(input.Items(0)), -input.Count(), {}};
  for (int32_t i = 1; i < input.Count(); ++i) std::get<2>(key).push_back(PrimaryIndexOf(input.Items(i)));
  return key;
}

// Rule keys by value, for gathering the rules of one key.
struct TGSUBRuleKeyHash {
  // Hashes the key behind the pointer, as the equality below compares it, so equal keys at
  // different addresses fall into one group. The cast to 32 bits keeps the negative count from
  // being sign-extended over the upper half.
  size_t operator()(const TRuleKey* aKey) const {
    uint64_t h = static_cast<uint32_t>(std::get<0>(*aKey));
    h = h * 1000003u ^ static_cast<uint32_t>(std::get<1>(*aKey));
    for (const int32_t glyph : std::get<2>(*aKey)) h = h * 1000003u ^ static_cast<uint32_t>(glyph);
    return static_cast<size_t>(h);
  }
};

struct TGSUBRuleKeyEqual {
  bool operator()(const TRuleKey* a, const TRuleKey* b) const { return *a == *b; }
};

// The product of the classes' glyph counts (the glyph-level sequences).
int64_t GlyphSequenceCount(const TGlyphClassReferenceList& aList) {
  // An empty list gives 1 and a list holding an empty class gives 0; classes of 2 and 3 glyphs
  // give 6.
  int64_t result = 1;
  for (int32_t i = 0; i < aList.Count(); ++i) result *= aList.Items(i)->Glyphs().Count();
  return result;
}

bool ListsClass(const TGlyphClassReferenceList& aList, const TGlyphClass* aClass) { return aList.Contains(aClass); }

}  // namespace

// Folds the kinds of two rules into the kind of a list holding both. Single gives way to multiple
// or ligature, alternate combines only with itself, invalid absorbs whatever it meets, and
// multiple with ligature is invalid. The table is indexed by the enum values, so rows and columns
// must stay in the enum's order.
TGSUBSimpleItemType CombineItemTypes(TGSUBSimpleItemType aCurrent, TGSUBSimpleItemType aNext) {
  static constexpr TGSUBSimpleItemType kTable[5][5] = {
      // current sitInvalid
      {sitInvalid, sitInvalid, sitInvalid, sitInvalid, sitInvalid},
      // current sitSingle
      {sitInvalid, sitSingle, sitMultiple, sitInvalid, sitLigature},
      // current sitMultiple
      {sitInvalid, sitMultiple, sitMultiple, sitInvalid, sitInvalid},
      // current sitAlternate
      {sitInvalid, sitInvalid, sitInvalid, sitAlternate, sitInvalid},
      // current sitLigature
      {sitInvalid, sitLigature, sitInvalid, sitInvalid, sitLigature},
  };
  return kTable[aCurrent][aNext];
}

// --- TGSUBSimpleItem --------------------------------------------------------

TGSUBSimpleItemType TGSUBSimpleItem::ItemType() const {
  if (fInput.Count() == 1) {
    // One input makes an alternate rule only by this flag, since the counts alone cannot tell it
    // from single or multiple. A rule with one input and no output, which deletes its glyph,
    // counts as multiple.
    if (fFlags.Contains(sifMarkedAsAlternate)) return sitAlternate;
    return fOutput.Count() == 1 ? sitSingle : sitMultiple;
  }
  return fOutput.Count() == 1 ? sitLigature : sitInvalid;
}

bool TGSUBSimpleItem::Matches(const TGSUBSimpleItem& aOther) const {
  return fInput.Matches(aOther.fInput) && fOutput.Matches(aOther.fOutput);
}

bool TGSUBSimpleItem::HasNilClass() const {
  for (int32_t i = 0; i < fInput.Count(); ++i)
    if (fInput.Items(i) == nullptr) return true;
  for (int32_t i = 0; i < fOutput.Count(); ++i)
    if (fOutput.Items(i) == nullptr) return true;
  return false;
}

void TGSUBSimpleItem::ReferenceClasses(bool aIncludeSingle) {
  fInput.ReferenceClasses(aIncludeSingle);
  fOutput.ReferenceClasses(aIncludeSingle);
}

void TGSUBSimpleItem::AssignLists(const TGSUBSimpleItem& aSource) {
  // The lists are filled against the class list of this item's feature set, not the source's.
  const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  fInput.AssignLL14(aSource.fInput, classes);
  fOutput.AssignLL14(aSource.fOutput, classes);
}

void TGSUBSimpleItem::AddInput(TGlyphContainer* aGlyph) { fInput.Add(FeatureSet()->GlyphClasses().ForceByGlyph(aGlyph)); }
void TGSUBSimpleItem::AddOutput(TGlyphContainer* aGlyph) {
  fOutput.Add(FeatureSet()->GlyphClasses().ForceByGlyph(aGlyph));
}

// --- TGSUBSimpleList --------------------------------------------------------

TGSUBSimpleItem& TGSUBSimpleList::AddItem() { return Add(std::make_unique<TGSUBSimpleItem>(fFeatureSet)); }

TGSUBSimpleItem& TGSUBSimpleList::InsertItem(int32_t aIndex) {
  return Insert(aIndex, std::make_unique<TGSUBSimpleItem>(fFeatureSet));
}

TGSUBSimpleItemType TGSUBSimpleList::ItemType() const {
  if (Count() == 0) return sitInvalid;
  TGSUBSimpleItemType result = Items(0).ItemType();
  // Once the result is sitInvalid it stays so: a multiple rule beside a ligature rule makes the
  // list invalid whatever follows.
  for (int32_t i = 1; i < Count(); ++i) result = CombineItemTypes(result, Items(i).ItemType());
  return result;
}

uint32_t TGSUBSimpleList::GetBestInputScript() const {
  TScriptCountList scripts;
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphClassReferenceList& input = Items(i).Input();
    for (int32_t c = 0; c < input.Count(); ++c) {
      const TGlyphContainerList& glyphs = input.Items(c)->Glyphs();
      // Occurrences are counted, not distinct glyphs, so a glyph used in three rules weighs three.
      for (int32_t g = 0; g < glyphs.Count(); ++g) scripts.AddScript(glyphs.Items(g)->GetScriptEnum());
    }
  }
  return scripts.MostPopularScript();
}

bool TGSUBSimpleList::InputExists(const TGSUBSimpleItem& aItem) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).MatchesInput(aItem)) return true;
  return false;
}

void TGSUBSimpleList::AssignMove(TGSUBSimpleList& aItems) {
  // On itself the loop below would never end, as each rule taken from the front is added again at
  // the back.
  if (&aItems == this) return;
  while (aItems.Count() > 0) Add(aItems.Extract(0));
}

void TGSUBSimpleList::AssignItems(const TGSUBSimpleList& aSource) {
  // Clearing comes first, so aSource has to be another list.
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) AddItem().AssignLists(aSource.Items(i));
}

// Fills this list with one single-glyph rule per combination of input glyphs. When the output has
// as many sequences as there are combinations they are paired in order: {A, B} {C, D} to {W, X, Y,
// Z} gives A C to W, A D to X, B C to Y and B D to Z. The list is left empty when a side has no
// classes, when several output classes have more than one glyph, or when neither side has more
// than one sequence.
void TGSUBSimpleList::BuildFlattened(const TGSUBSimpleItem& aItem) {
  Clear();
  const TGlyphClassReferenceList& input = aItem.Input();
  const TGlyphClassReferenceList& output = aItem.Output();
  if (input.Count() == 0 || output.Count() == 0) return;
  const int64_t a = GlyphSequenceCount(input);
  const int64_t b = GlyphSequenceCount(output);
  int32_t k = 0;
  for (int32_t i = 0; i < output.Count(); ++i) k += output.Items(i)->Glyphs().Count() > 1;
  if (k > 1 || (a <= 1 && b <= 1)) return;
  TGlyphClassList& classes = fFeatureSet->GlyphClasses();
  // A glyph's single-glyph class is found through the index: a rule over
  // every glyph of the font would search the class list once per glyph.
  TSingleGlyphIndexScope index(classes);
  // Holds the current glyph position per input class and is counted up like an odometer: with two
  // classes of two glyphs it runs 0 0, 0 1, 1 0, 1 1.
  std::vector<int32_t> at(static_cast<size_t>(input.Count()), 0);
  for (int64_t c = 0; c < a; ++c) {
    TGSUBSimpleItem& rule = AddItem();
    for (int32_t i = 0; i < input.Count(); ++i) {
      TGlyphClass* single = classes.ForceByGlyph(input.Items(i)->Glyphs().Items(at[static_cast<size_t>(i)]));
      // Brought up to date here because RemoveDeletingItems later asks the finished rules for
      // kgfHasGlyphsDeleting.
      single->CalculateClassDeletionFlags();
      rule.Input().Add(single);
    }
    for (int32_t o = 0; o < output.Count(); ++o) {
      const TGlyphContainerList& glyphs = output.Items(o)->Glyphs();
      const int64_t position = (a != b || glyphs.Count() == 0) ? 0 : c;
      if (position >= glyphs.Count()) continue;
      // A rule that would produce a glyph being deleted must go with it.
      TGlyphClass* single = classes.ForceByGlyph(glyphs.Items(static_cast<int32_t>(position)));
      single->CalculateClassDeletionFlags();
      rule.Output().Add(single);
    }
    // The next combination, the last class varying fastest.
    for (int32_t i = input.Count() - 1; i >= 0; --i) {
      if (++at[static_cast<size_t>(i)] < input.Items(i)->Glyphs().Count()) break;
      at[static_cast<size_t>(i)] = 0;
    }
  }
}

int32_t TGSUBSimpleList::Deleting() const {
  int32_t result = 0;
  for (int32_t i = 0; i < Count(); ++i) result += Items(i).Deleting();
  return result;
}

void TGSUBSimpleList::RemoveDeletingItems() {
  // Backwards, so that a deletion does not shift the rules still to be looked at.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGSUBSimpleItem& rule = Items(i);
    if (rule.Input().Flags().Contains(kgfHasGlyphsDeleting) || rule.Output().Flags().Contains(kgfHasGlyphsDeleting))
      Delete(i);
  }
}

// aFlattened is scratch space, refilled on each call and left for the caller, which goes on to use
// the flattened rules. The rule's own flags are asked as well, because a rule that BuildFlattened
// does not split leaves that list empty.
bool TGSUBSimpleList::TouchedByDeletion(const TGSUBSimpleItem& aRule, TGSUBSimpleList& aFlattened) const {
  aFlattened.BuildFlattened(aRule);
  return aFlattened.Deleting() > 0 || aRule.Input().Flags().Contains(kgfHasGlyphsDeleting) ||
         aRule.Output().Flags().Contains(kgfHasGlyphsDeleting);
}

// Replaces a touched class rule by those of its single-glyph rules that survive: {A, B} to {C, D}
// with B marked leaves A to C in its place. A touched rule that was not flattened just goes.
void TGSUBSimpleList::DeleteMarkedGlyphs() {
  TGSUBSimpleList flattened(fFeatureSet);
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (!TouchedByDeletion(Items(i), flattened)) continue;
    flattened.RemoveDeletingItems();
    Delete(i);
    // Taken from the end and inserted at the same index, the rules end up in their flattened
    // order.
    for (int32_t k = flattened.Count() - 1; k >= 0; --k) Insert(i, flattened.Extract(k));
  }
}

void TGSUBSimpleList::NumberItems() {
  // This also overwrites a -1 from an earlier sort, so the rule is no longer taken for a marked
  // duplicate.
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetItemIndex(i);
}

void TGSUBSimpleList::SortByGlyphIndex() {
  const int32_t count = Count();
  // Each rule's key is made once; the sort orders positions against the
  // keys (broken class rules can number hundreds of thousands).
  std::vector<TRuleKey> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) keys.push_back(KeyOf(Items(i)));
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  const auto byKey = [&keys](int32_t a, int32_t b) {
    return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
  };
  // A list in order (as the writer's second sort finds it) is only checked.
  if (!std::is_sorted(order.begin(), order.end(), byKey)) {
    // The rules of one key are gathered in list order and only the distinct
    // keys are sorted (broken class rules repeat a few hundred keys
    // thousands of times): the order a stable sort by key gives.
    std::unordered_map<const TRuleKey*, int32_t, TGSUBRuleKeyHash, TGSUBRuleKeyEqual> groupOfKey;
    std::vector<int32_t> groupOfRule(static_cast<size_t>(count));
    std::vector<int32_t> groupRule;  // the first rule of each group
    std::vector<int32_t> groupSize;
    for (int32_t i = 0; i < count; ++i) {
      // The map holds pointers into keys, which must not grow from here on. For a repeated key
      // emplace returns the existing entry, so the rule joins the group of the first rule with
      // that key.
      const auto [it, added] = groupOfKey.emplace(&keys[static_cast<size_t>(i)], static_cast<int32_t>(groupRule.size()));
      if (added) {
        groupRule.push_back(i);
        groupSize.push_back(0);
      }
      groupOfRule[static_cast<size_t>(i)] = it->second;
      ++groupSize[static_cast<size_t>(it->second)];
    }
    std::vector<int32_t> groups(groupRule.size());
    std::iota(groups.begin(), groups.end(), 0);
    std::sort(groups.begin(), groups.end(), [&](int32_t a, int32_t b) {
      return byKey(groupRule[static_cast<size_t>(a)], groupRule[static_cast<size_t>(b)]);
    });
    // The next free slot per group, at first the group's start: groups of 2, 1 and 3 rules in key
    // order start at 0, 2 and 3.
    std::vector<int32_t> next(groups.size());
    int32_t at = 0;
    for (const int32_t g : groups) {
      next[static_cast<size_t>(g)] = at;
      at += groupSize[static_cast<size_t>(g)];
    }
    // Rules are placed in list order, each into the next free slot of its group, which keeps the
    // sort stable: keys 7, 5, 7 give the order 1, 0, 2.
    for (int32_t i = 0; i < count; ++i) order[static_cast<size_t>(next[static_cast<size_t>(groupOfRule[static_cast<size_t>(i)])]++)] = i;
  }
  // Called for a list already in order too, since its duplicates have to be marked either way.
  MarkDuplicateRulesAndReorder(*this, keys, order);
}


void TGSUBSimpleList::DeleteMarkedDuplicates() {
  // In one pass: broken class rules can leave as many duplicates as rules.
  std::vector<int32_t> duplicates;
  // An item index of -1 is the mark; the positions are gathered in ascending order for
  // DeleteAscending.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).ItemIndex() == -1) duplicates.push_back(i);
  DeleteAscending(duplicates);
}

void TGSUBSimpleList::PrepareForFontSave() {
  SortByGlyphIndex();
  DeleteMarkedDuplicates();
}

void TGSUBSimpleList::RemoveInvalidItems() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).HasNilClass()) Delete(i);
}

void TGSUBSimpleList::ReferenceClasses(bool aIncludeSingle) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ReferenceClasses(aIncludeSingle);
}

// --- TFlatItemList ----------------------------------------------------------

void TFlatItemList::AddUnique(TGlyphContainer* aLeft, TGlyphContainer* aRight) {
  // The set refuses a glyph already listed, so a caller that adds in rule order keeps the first
  // entry of a glyph.
  if (!fLefts.insert(aLeft).second) return;
  Add(std::make_unique<TFlatListItem>(TFlatListItem{aLeft, aRight}));
}

void TFlatItemList::SortByGlyphId() {
  Sort([](const TFlatListItem& a, const TFlatListItem& b) { return a.Left->GlyphIndex() < b.Left->GlyphIndex(); });
}

// --- TFlatItemListRules ----------------------------------------------------

void TFlatItemListRules::AddUnique(TGlyphContainer* aLeft, TGSUBSimpleItem* aItem, int32_t aIndex) {
  // The first entry of a glyph wins here as well. The index stored with it is what lets a writer
  // pick the output that belongs to the glyph's place in a class rule.
  if (!fLefts.insert(aLeft).second) return;
  Add(std::make_unique<TFlatListItemRule>(TFlatListItemRule{aLeft, aItem, aIndex}));
}

void TFlatItemListRules::SortByGlyphId() {
  Sort([](const TFlatListItemRule& a, const TFlatListItemRule& b) {
    return a.Left->GlyphIndex() < b.Left->GlyphIndex();
  });
}

// Entry i becomes coverage index i, so SortByGlyphId has to run beforehand; a coverage table lists
// its glyph IDs in ascending order.
void TFlatItemListRules::BuildCoverage(TOpenTypeCoverageTable& aCoverage) const {
  aCoverage.Clear();
  for (int32_t i = 0; i < Count(); ++i) aCoverage.Add(static_cast<GlyphID>(Items(i).Left->GlyphIndex()));
}

// --- TScriptCountList -------------------------------------------------------

TScriptCount* TScriptCountList::FindScript(uint32_t aScript) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Script == aScript) return &Items(i);
  return nullptr;
}

TScriptCount& TScriptCountList::AddScript(uint32_t aScript) {
  TScriptCount* entry = FindScript(aScript);
  // A new entry starts at 0 because the increment below counts this sighting too.
  if (entry == nullptr) entry = &Add(std::make_unique<TScriptCount>(TScriptCount{aScript, 0}));
  ++entry->Count;
  return *entry;
}

// The comparison is strict, so of scripts with equal counts the one seen first wins. An empty list
// gives 4.
uint32_t TScriptCountList::MostPopularScript() const {
  const TScriptCount* best = nullptr;
  for (int32_t i = 0; i < Count(); ++i)
    if (best == nullptr || Items(i).Count > best->Count) best = &Items(i);
  return best == nullptr ? 4 : best->Script;
}

// --- TAbstractGSUBSimpleLookupSub ------------------------------------------

TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractGSUBLookupSub(aParent), fItems(FeatureSet()) {}

// Null means that there is nothing to substitute: at a break point, outside the run, or where the
// glyph is kept out of GSUB.
TGlyphContainer* TAbstractGSUBSimpleLookupSub::SubstitutableGlyphAt(const TScriptSegment& aSegment,
                                                                   int32_t aRunIndex) {
  if (aSegment.AtBreakPoint() || aRunIndex < 0 || aRunIndex >= aSegment.Count()) return nullptr;
  const TGlyphPositioning& position = aSegment.Items(aRunIndex);
  return position.IncludeGSUB ? position.Glyph() : nullptr;
}

// Negative when the rule has no first class or the glyph is not in it. A glyph listed twice gives
// its first place, which matches the breaking code, where only the first entry of an input becomes
// a rule.
int32_t TAbstractGSUBSimpleLookupSub::FirstInputPosition(const TGSUBSimpleItem& aRule, const TGlyphContainer* aGlyph) {
  if (aRule.Input().Count() == 0 || aRule.Input().Items(0) == nullptr) return -1;
  return aRule.Input().Items(0)->Glyphs().IndexOf(aGlyph);
}

// A position without a class, a null class and an empty class all give null, so one test is enough
// for the caller.
TGlyphContainer* TAbstractGSUBSimpleLookupSub::FirstOutputGlyph(const TGSUBSimpleItem& aRule, int32_t aPosition) {
  if (aPosition < 0 || aPosition >= aRule.Output().Count()) return nullptr;
  const TGlyphClass* output = aRule.Output().Items(aPosition);
  return output == nullptr || output->Empty() ? nullptr : output->Glyphs().Items(0);
}

TGlyphClass* TAbstractGSUBSimpleLookupSub::SingleOf(TGlyphContainer* aGlyph) const {
  return FeatureSet()->GlyphClasses().ForceByGlyph(aGlyph);
}

TGlyphClass* TAbstractGSUBSimpleLookupSub::ReadGlyphClass(int32_t aGlyphId) const {
  // Charged before the class is looked up or made, so that the limit counts each glyph reference,
  // also repeated ones that add no new class.
  TLayoutReadingLimit::Take(1);
  return FeatureSet()->GlyphClasses().ForceByGlyphId(aGlyphId);
}

bool TAbstractGSUBSimpleLookupSub::ValidGlyphId(int32_t aGlyphId) const {
  const TFontContainer* font = FeatureSet()->FontContainer();
  // Without a font container no ID counts as valid.
  return font != nullptr && font->ValidGlyphId(aGlyphId);
}

std::vector<uint16_t> TAbstractGSUBSimpleLookupSub::ReadWordArray(TStream& aStream, int64_t aCount) {
  // Checked before the vector is made, so a count the stream cannot hold costs no memory: 1000
  // words need 2000 bytes from the current position.
  if (aCount * 2 > aStream.Size() - aStream.Position())
    throw EOTLFTableReaderException("Layout subtable ends before its data");
  std::vector<uint16_t> words(static_cast<size_t>(aCount));
  for (uint16_t& word : words) word = ReadUInt16BE(aStream);
  return words;
}

void TAbstractGSUBSimpleLookupSub::ReadCoverageAt(TStream& aStream, int64_t aPosition,
                                                  TOpenTypeCoverageTable& aCoverage) {
  const int64_t saved = aStream.Position();
  aStream.SetPosition(aPosition);
  // Many subtables may point at one large coverage: its entries count too.
  // One the limit cannot take is refused before it is listed, so that once
  // the limit is spent, thousands of subtables sharing a large coverage
  // cost no more than their headers.
  const int64_t ids = TOpenTypeCoverageTable::CountAt(aStream);
  // A negative remainder skips the early refusal.
  const int64_t left = TLayoutReadingLimit::Left();
  if (left >= 0 && ids > left) {
    // Put back before the charge, because a refusal by exception would leave this method before
    // the SetPosition further down.
    aStream.SetPosition(saved);
    TLayoutReadingLimit::Take(ids);
  }
  aCoverage.LoadFromStream(aStream);
  aStream.SetPosition(saved);
  TLayoutReadingLimit::Take(aCoverage.Count());
}

void TAbstractGSUBSimpleLookupSub::ReadOffsetSubTable(TStream& aStream, const char* aFormatMessage,
                                                      const char* aSizeMessage, TOpenTypeCoverageTable& aCoverage,
                                                      std::vector<uint16_t>& aOffsets) const {
  // The coverage offset, like the offsets handed back to the caller, counts from this position.
  const int64_t start = aStream.Position();
  const uint16_t format = ReadUInt16BE(aStream);
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t count = ReadUInt16BE(aStream);
  if (format != 1) RaiseError(aFormatMessage);
  aOffsets = ReadWordArray(aStream, count);
  ReadCoverageAt(aStream, start + coverageOffset, aCoverage);
  // Callers pair coverage entry i with offset i, so unequal counts are refused here and need no
  // check later.
  if (aCoverage.Count() != count) RaiseError(aSizeMessage);
}

void TAbstractGSUBSimpleLookupSub::WriteOffsetSubTable(
    TStream& aStream, TTableOptimizer& aOptimizer, const TOpenTypeCoverageTable& aCoverage,
    const std::function<int64_t(int64_t aPosition, int32_t aEntry)>& aStore) {
  WriteUInt16BE(aStream, 1);
  aOptimizer.OptStoreInstantCoverage(aStream, aCoverage);
  WriteUInt16BE(aStream, aCoverage.Count());
  // aStore is given the position of the word about to be written and returns the value that goes
  // there. It is called in coverage order, so aEntry is also the coverage index of the glyph.
  for (int32_t i = 0; i < aCoverage.Count(); ++i) WriteUInt16BE(aStream, aStore(aStream.Position(), i));
}

int32_t TAbstractGSUBSimpleLookupSub::ContextInputCount() const {
  // Only the first rule is asked, and an empty list raises an error instead of giving 0.
  if (fItems.Count() == 0) RaiseError("GetContextInputCount: No input items!");
  return fItems.Items(0).Input().Count();
}

// Rules are compared position by position, so the same rules in another order do not match. A
// subtable does not match itself, which keeps a search for duplicates from finding the one it
// started with.
bool TAbstractGSUBSimpleLookupSub::Matches(const TAbstractFeatureSetLookupSub& aSubTable) const {
  if (&aSubTable == this) return false;
  const auto* other = dynamic_cast<const TAbstractGSUBSimpleLookupSub*>(&aSubTable);
  if (other == nullptr || Parent()->LookupKind() != other->Parent()->LookupKind()) return false;
  if (fItems.Count() != other->fItems.Count()) return false;
  for (int32_t i = 0; i < fItems.Count(); ++i)
    if (!fItems.Items(i).Matches(other->fItems.Items(i))) return false;
  return true;
}

// Takes in the rule count and the rules in the order in which Matches compares them, so that
// subtables that match can hash alike.
void TAbstractGSUBSimpleLookupSub::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(fItems.Count());
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).AddMatchHash(aHash);
}

void TAbstractGSUBSimpleLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractGSUBLookupSub::AssignLL14(aSource);
  // The cast to a reference throws std::bad_cast when the source is not a simple substitution
  // subtable.
  fItems.AssignItems(dynamic_cast<const TAbstractGSUBSimpleLookupSub&>(aSource).fItems);
}

// Gathers the glyphs that the rules have at one input position; rules with fewer input classes are
// passed over. The result is true even if nothing was added.
bool TAbstractGSUBSimpleLookupSub::GetInputClass(int32_t aIndex, TGlyphClass& aClass) {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    const TGlyphClassReferenceList& input = fItems.Items(i).Input();
    if (input.Count() <= aIndex) continue;
    const TGlyphContainerList& glyphs = input.Items(aIndex)->Glyphs();
    for (int32_t g = 0; g < glyphs.Count(); ++g) aClass.AddUniqueByGlyph(glyphs.Items(g));
  }
  return true;
}

// A rule listing one of the classes goes as a whole, since dropping just the class would change
// the length of its input or output.
void TAbstractGSUBSimpleLookupSub::RemoveClasses(const TGlyphClassSet& aClasses) {
  DeleteItemsWhere(fItems, [&aClasses](const TGSUBSimpleItem& aItem) {
    return aItem.Input().ListsAnyOf(aClasses) || aItem.Output().ListsAnyOf(aClasses);
  });
}

void TAbstractGSUBSimpleLookupSub::BreakClass(TGlyphClass* aClass) {
  BreakItems([aClass](const TGSUBSimpleItem& aRule) {
    return ListsClass(aRule.Input(), aClass) || ListsClass(aRule.Output(), aClass);
  });
}

void TAbstractGSUBSimpleLookupSub::BreakItem(int32_t aIndex) {
  // The rule is recognised by its address, which works because BreakItems asks aPick about each
  // rule before it changes the list.
  const TGSUBSimpleItem* target = &fItems.Items(aIndex);
  BreakItems([target](const TGSUBSimpleItem& aRule) { return &aRule == target; });
}

void TAbstractGSUBSimpleLookupSub::BreakAllItems() {
  BreakItems([](const TGSUBSimpleItem&) { return true; });
}

void TAbstractGSUBSimpleLookupSub::BreakItems(const std::function<bool(const TGSUBSimpleItem&)>& aPick) {
  // Every rule's replacement is made before the list changes.
  TSingleGlyphIndexScope index(FeatureSet()->GlyphClasses());
  std::vector<std::pair<int32_t, std::vector<std::unique_ptr<TGSUBSimpleItem>>>> broken;
  size_t count = static_cast<size_t>(fItems.Count());
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    if (!aPick(fItems.Items(i))) continue;
    std::vector<std::unique_ptr<TGSUBSimpleItem>> made;
    // With false the rule stays in the list as it is, so an override can keep class rules that its
    // table format can express.
    if (!MakeBrokenRules(fItems.Items(i), made)) continue;
    // The rules made stand where their rule stood: of duplicates, the
    // one kept is still the one listed first.
    for (std::unique_ptr<TGSUBSimpleItem>& rule : made) rule->SetItemIndex(fItems.Items(i).ItemIndex());
    // The broken rule goes and its replacements come: 3 rules of which one yields 4 make 3 - 1 + 4
    // = 6.
    count = count - 1 + made.size();
    broken.emplace_back(i, std::move(made));
  }
  ReplaceRulesByBrokenOnes(fItems, broken, count);
}

// Walks the multi-glyph class of each side in step: {A, B} to {X, Y} gives A to X and B to Y, and
// {A, B} to {X} gives A to X and B to X. A lone input A with output {X, Y, Z} has three entries of
// the same input, so only A to X becomes a rule. The result is true in every case, so a picked
// rule of single glyphs is replaced by an equal one.
bool TAbstractGSUBSimpleLookupSub::MakeBrokenRules(const TGSUBSimpleItem& aRule,
                                                   std::vector<std::unique_ptr<TGSUBSimpleItem>>& aMade) {
  const auto multi = [](const TGlyphClassReferenceList& aList, int32_t& aLast) {
    int32_t count = 0;
    for (int32_t i = 0; i < aList.Count(); ++i)
      if (aList.Items(i)->Glyphs().Count() > 1) {
        ++count;
        aLast = i;
      }
    return count;
  };
  int32_t lastIn = -1;
  int32_t lastOut = -1;
  const int32_t multiIn = multi(aRule.Input(), lastIn);
  const int32_t multiOut = multi(aRule.Output(), lastOut);
  int32_t n = 1;
  if (multiIn <= 1 && multiOut <= 1) {
    const int32_t countIn = multiIn == 1 ? aRule.Input().Items(lastIn)->Glyphs().Count() : 0;
    const int32_t countOut = multiOut == 1 ? aRule.Output().Items(lastOut)->Glyphs().Count() : 0;
    if (multiIn == 1 && multiOut == 1)
      n = std::min(countIn, countOut);
    else if (multiIn == 1)
      n = countIn;
    else if (multiOut == 1)
      n = countOut;
  }
  // Only the multi-glyph class moves on with the entry; the other classes give their first glyph
  // each time.
  const auto glyphAt = [](const TGlyphClassReferenceList& aList, int32_t aClass, int32_t aMulti, int32_t aGlyph) {
    return aList.Items(aClass)->Glyphs().Items(aClass == aMulti ? aGlyph : 0);
  };
  // Per entry, the entry whose rule stands for its input: the first of that
  // input, which shaping applies. Without a class of several inputs every
  // entry has the same input.
  std::vector<int32_t> keptFor(static_cast<size_t>(n), 0);
  if (multiIn == 1) {
    std::unordered_map<const TGlyphContainer*, int32_t> firstOfInput;
    for (int32_t l = 0; l < n; ++l)
      keptFor[static_cast<size_t>(l)] = firstOfInput.emplace(glyphAt(aRule.Input(), lastIn, lastIn, l), l).first->second;
  }
  // Made glyph by glyph (new single-glyph classes are listed in that
  // order, also those of the entries not made) and standing in the reverse
  // order.
  TGlyphClassList& classes = fItems.FeatureSet()->GlyphClasses();
  int32_t unapplied = -1;
  for (int32_t l = 0; l < n; ++l) {
    const int32_t kept = keptFor[static_cast<size_t>(l)];
    if (kept != l) {
      for (int32_t i = 0; i < aRule.Input().Count(); ++i) classes.ForceByGlyph(glyphAt(aRule.Input(), i, lastIn, l));
      for (int32_t o = 0; o < aRule.Output().Count(); ++o) {
        TGlyphContainer* output = glyphAt(aRule.Output(), o, lastOut, l);
        classes.ForceByGlyph(output);
        // The first differing entry is the one remembered for the warning. A repeated input with
        // the same result is dropped silently, as nothing is lost with it.
        if (unapplied < 0 && output != glyphAt(aRule.Output(), o, lastOut, kept)) unapplied = l;
      }
      continue;
    }
    auto rule = std::make_unique<TGSUBSimpleItem>(fItems.FeatureSet());
    for (int32_t i = 0; i < aRule.Input().Count(); ++i) rule->AddInput(glyphAt(aRule.Input(), i, lastIn, l));
    for (int32_t o = 0; o < aRule.Output().Count(); ++o) rule->AddOutput(glyphAt(aRule.Output(), o, lastOut, l));
    aMade.push_back(std::move(rule));
  }
  std::reverse(aMade.begin(), aMade.end());
  // The input text is put together only when warnings are being collected; a ligature input
  // appears as its glyph names with spaces between them.
  if (unapplied >= 0 && TWarningCollector::Received()) {
    std::string input;
    for (int32_t i = 0; i < aRule.Input().Count(); ++i)
      input += (i > 0 ? " " : "") + glyphAt(aRule.Input(), i, lastIn, unapplied)->Name();
    WarnEntryNotApplied(input);
  }
  return true;
}

void TAbstractGSUBSimpleLookupSub::WarnEntryNotApplied(const std::string& aInput) const {
  TWarningCollector::AddFmt("Lookup %s subtable %s lists %s again with another result; only its first entry applies",
                            {Parent()->DisplayName(), DisplayName(), aInput});
}


// Duplicates are marked but stay in the list; a caller that wants them gone has to follow with
// DeleteMarkedDuplicates.
void TAbstractGSUBSimpleLookupSub::SortItems() {
  fItems.NumberItems();
  fItems.SortByGlyphIndex();
}

void TAbstractGSUBSimpleLookupSub::PrepareForFontSave() {
  TAbstractGSUBLookupSub::PrepareForFontSave();
  // One index for every class broken.
  TSingleGlyphIndexScope index(FeatureSet()->GlyphClasses());
  BreakReferencedClasses();
  // The breaking sorted the rules and marked their duplicates: without them
  // the list is found in order.
  fItems.DeleteMarkedDuplicates();
  // This sort also serves the case in which no class was broken. The rules are not numbered anew
  // before it, so they keep the item indexes they came with.
  fItems.SortByGlyphIndex();
  fItems.DeleteMarkedDuplicates();
}

void TAbstractGSUBSimpleLookupSub::AutoClass() {
  {
    // The index lives only for the breaking; its block ends before BuildAutoClasses runs.
    TSingleGlyphIndexScope index(FeatureSet()->GlyphClasses());
    BreakReferencedClasses();
  }
  fItems.NumberItems();
  fItems.SortByGlyphIndex();
  // Duplicates go before the classes are built, so that they cannot find their way into them.
  fItems.DeleteMarkedDuplicates();
  BuildAutoClasses();
  // Sorted again because the list may now hold class rules, whose keys differ from those of the
  // rules they replace.
  SortItems();
}

void TAbstractGSUBSimpleLookupSub::CheckRanges() {
  if (fItems.Count() == 0) return;
  int64_t inputs = 0;
  int64_t outputs = 0;
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    const TGSUBSimpleItem& rule = fItems.Items(i);
    // The product over an empty list is 1, so without this test a rule lacking that side would
    // still be counted.
    if (rule.Input().Count() > 0) inputs += GlyphSequenceCount(rule.Input());
    if (rule.Output().Count() > 0) outputs += GlyphSequenceCount(rule.Output());
  }
  const char* const message = "Lookup %s subtable %s has too many input items (%d)";
  // The limit is the most a 16-bit count can hold. A rule with inputs {A, B} {C, D} adds 4 to the
  // input total, one per combination.
  if (inputs > 65535) throw Exception(Format(message, {Parent()->DisplayName(), DisplayName(), inputs}));
  if (outputs > 65535) throw Exception(Format(message, {Parent()->DisplayName(), DisplayName(), outputs}));
}

void TAbstractGSUBSimpleLookupSub::SplitLargeSubTable() {
  if (fItems.Count() == 0) return;
  int64_t size = 0;
  int32_t position = -1;
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    const TGSUBSimpleItem& rule = fItems.Items(i);
    // An estimate of two bytes per class and four per rule: three inputs and one output take (3 +
    // 1 + 2) * 2 = 12 bytes, so the 5417th such rule passes the limit with 65004 and the 5416
    // before it stay.
    size += (rule.Input().Count() + rule.Output().Count() + 2) * 2;
    if (size > 65000) {
      position = i;
      break;
    }
  }
  // A first rule that alone is too large stays: moving it would only move
  // the problem into the next subtable, again and again.
  if (position < 1) return;
  TFeatureSetLookupSubList& subTables = Parent()->SubTables();
  // Placed directly behind this subtable, because subtables are tried in order and the moved rules
  // came last here. The cast relies on the parent creating subtables of this family.
  auto* created = static_cast<TAbstractGSUBSimpleLookupSub*>(
      subTables.Insert(subTables.IndexOf(this) + 1, Parent()->CreateSubTable()));
  // Taken from the end, which costs nothing per rule, and added in order.
  std::vector<std::unique_ptr<TGSUBSimpleItem>> moved;
  while (fItems.Count() > position) moved.push_back(fItems.Extract(fItems.Count() - 1));
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) created->fItems.Add(std::move(*it));
  created->PrepareForFontSave();
}

void TAbstractGSUBSimpleLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph,
                                                 TGlyphClass* aGlyphClass) {
  // If both a glyph and a class are given and both fit, the rule is added once for each; a null
  // argument leaves out that search.
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGSUBSimpleItem& rule = fItems.Items(i);
    if (aGlyph != nullptr && (rule.Input().ContainsGlyph(aGlyph) || rule.Output().ContainsGlyph(aGlyph)))
      aGroup.AddChild<TOTLFExplorerGSUBSimple>(&rule);
    if (aGlyphClass != nullptr && (ListsClass(rule.Input(), aGlyphClass) || ListsClass(rule.Output(), aGlyphClass)))
      aGroup.AddChild<TOTLFExplorerGSUBSimple>(&rule);
  }
}

// ---- stored forms ----------------------------------------------------------

namespace {

constexpr int64_t kMinSimpleRuleSize = 16;  // name, comment, two list counts

}  // namespace

void TGSUBSimpleItem::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetObject::LoadFromProjectStreamLL13(aStream, aVersion);
  // Input before output, the order in which SaveToProjectStreamLL14 writes them.
  fInput.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
  fOutput.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
}

void TGSUBSimpleItem::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetObject::SaveToProjectStreamLL14(aStream);
  fInput.SaveToProjectStream(aStream);
  fOutput.SaveToProjectStream(aStream);
}

void TGSUBSimpleList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  // Read before Clear, so an exception on the count leaves the old rules in place.
  const int32_t count = ReadStreamCount(aStream, kMinSimpleRuleSize);
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    auto rule = std::make_unique<TGSUBSimpleItem>(fFeatureSet);
    rule->LoadFromProjectStreamLL13(aStream, aVersion);
    // Added only after it has been read in full, so a failing stream leaves no half-read rule in
    // the list.
    Add(std::move(rule));
  }
}

void TGSUBSimpleList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStreamLL14(aStream);
}

// Writes, for each rule that a glyph deletion will change, its position, the number of
// single-glyph rules that will stand in for it, and the rule itself. It has to run before
// DeleteMarkedGlyphs, while the rules are still whole; both ask TouchedByDeletion and so agree on
// which rules are meant.
void TGSUBSimpleList::SaveToUndoStreamGlyphsDel(TStream& aStream) {
  TGSUBSimpleList flattened(fFeatureSet);
  SaveUndoEntries(aStream, Count(), [&](int32_t i) {
    TGSUBSimpleItem& rule = Items(i);
    if (!TouchedByDeletion(rule, flattened)) return false;
    TGSUBSimpleItemFlags flags = rule.Flags();
    flags.Include(sifMarkedForDeletion);
    rule.SetFlags(flags);
    WriteInt32(aStream, i);
    // The number of flattened rules that DeleteMarkedGlyphs will insert: {A, B} to {C, D} with B
    // marked writes 1, and a rule that goes entirely writes 0.
    WriteInt32(aStream, flattened.Count() - flattened.Deleting());
    rule.SaveToProjectStreamLL14(aStream);
    return true;
  });
}

void TGSUBSimpleList::LoadFromUndoStream(TStream& aStream) {
  const int32_t count = ReadUndoEntryCount(aStream, 8 + kMinSimpleRuleSize);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t position = ReadUndoPosition(aStream, Count(), "Undo/Redo stream error: Pair index out of bounds (%d)");
    NeedStreamBytes(aStream, 4);
    const int32_t standIns = ReadInt32(aStream);
    if (standIns < 0 || standIns > Count() - position)
      throw Exception(Format("Undo/Redo stream error: Pair index out of bounds (%d)", {position + standIns}));
    auto rule = std::make_unique<TGSUBSimpleItem>(fFeatureSet);
    rule->LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
    for (int32_t k = 0; k < standIns; ++k) Delete(position);
    Insert(position, std::move(rule));
  }
}

void TAbstractGSUBSimpleLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  // The base class reads its part first, mirroring SaveToProjectStreamLL14; in another order the
  // rules would be read from the wrong bytes.
  TAbstractGSUBLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  fItems.LoadFromProjectStream(aStream, aVersion);
}

void TAbstractGSUBSimpleLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractGSUBLookupSub::SaveToProjectStreamLL14(aStream);
  fItems.SaveToProjectStream(aStream);
}

void TAbstractGSUBSimpleLookupSub::LoadFromUndoStream(TStream& aStream) {
  TAbstractGSUBLookupSub::LoadFromUndoStream(aStream);
  fItems.LoadFromUndoStream(aStream);
}

}  // namespace quillane
