/*
 * Adjusts the position of single glyphs: reads GPOS single-adjustment subtables of format 1 or 2,
 * edits and applies them, and writes them back. A rule joins a glyph class with value layers for
 * the font masters; the rule list owns the rules and does the sorting, duplicate marking and undo;
 * the subtable drives the list. Shaping takes the first rule whose class holds the glyph, so rule
 * order carries meaning. Before writing, classes have to be broken into one-glyph rules, then
 * sorted, then freed of duplicates, because a format 2 value record belongs to the coverage entry
 * at the same position. Classes are pointed to, not owned.
 */
#include "font/lookups/gpos/single_pos.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/explorer.h"
#include "font/lookups/gpos/gpos_masters.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/lookups/kerning/kern_converter.h"
#include "font/lookups/stored_forms.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Keeps the low eight bits, where the format defines its placement, advance and device fields;
// 0x0104 is read as 0x0004, an XAdvance alone.
TValueFormats SingleFieldsOf(uint16_t aValueFormat) { return TValueFormats::FromBits(aValueFormat & 0x00FF); }

// -1 for a rule without class (RemoveInvalidItems drops such rules).
int32_t PrimaryGlyphIndexOf(const TGPOSSingle& aRule) {
  // Charged once per key computed, so the cost of a sort follows the number of keys it asks for.
  TWorkMeter::Charge(wkIndexEntry, 1, TWorkStep::PositioningRules);
  return aRule.GlyphClass() == nullptr ? -1 : aRule.GlyphClass()->PrimaryGlyph()->GlyphIndex();
}

// Reads the coverage at aOffset from aStart; the stream's position stays.
void LoadCoverageAt(TStream& aStream, int64_t aPosition, TOpenTypeCoverageTable& aCoverage) {
  // The position passed is absolute in the stream: both callers have already added the subtable's
  // start to the coverage offset.
  const int64_t saved = aStream.Position();
  aStream.SetPosition(aPosition);
  aCoverage.LoadFromStream(aStream);
  aStream.SetPosition(saved);
}

}  // namespace

// A rule without layers yields the cleared value, never what aValue held before. The instance dies
// at the end of the function, so its value is assigned to the caller's object instead of being
// handed out by reference.
void GPOSValueAtSegment(TGPOSValueLayers& aLayers, const TScriptSegment& aSegment, TOTGPOSValue& aValue) {
  aValue.Clear();
  if (aLayers.Count() == 0) return;
  const std::unique_ptr<TGPOSLayerInstance> instance = aLayers.InstanceNeededEx(aSegment.ShapingLayer());
  aValue.Assign(instance->Layer().Value());
}

// --- TGPOSSingle ----------------------------------------------------------

TGPOSSingle::TGPOSSingle(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aGlyphClass)
    : TAbstractFeatureSetObject(aFeatureSet), fGlyphClass(aGlyphClass), fLayers(aFeatureSet) {}

// The value of layer 0, or null for a rule without layers. Matches, AddMatchHash and
// AllValuesEqual are built on it and have to allow for the null. The pointer leads into the
// layers, so it should not be kept across a change of them.
const TOTGPOSValue* TGPOSSingle::ValueNoMoreUse() const {
  return fLayers.Count() == 0 ? nullptr : &fLayers.Items(0).Value();
}

uint16_t TGPOSSingle::GetValueFormats() const { return static_cast<uint16_t>(fLayers.GetValueFormats().Bits()); }

// A rule without class or without value matches nothing, not even another rule with the same gap.
bool TGPOSSingle::Matches(const TGPOSSingle& aOther) const {
  if (fGlyphClass == nullptr || aOther.fGlyphClass == nullptr || !fGlyphClass->Matches(*aOther.fGlyphClass))
    return false;
  const TOTGPOSValue* value = ValueNoMoreUse();
  return value != nullptr && value->Matches(aOther.ValueNoMoreUse());
}

// Follows Matches: it hashes the class and the layer 0 value that Matches compares. A rule that
// can't match adds nothing, which is harmless, since an equal hash is only a hint and Matches
// decides.
void TGPOSSingle::AddMatchHash(TMatchHash& aHash) const {
  const TOTGPOSValue* value = ValueNoMoreUse();
  if (fGlyphClass == nullptr || value == nullptr) return;
  fGlyphClass->AddMatchHash(aHash);
  value->AddMatchHash(aHash);
}

void TGPOSSingle::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::AssignLL14(aSource);
  const auto& source = static_cast<const TGPOSSingle&>(aSource);
  // A class pointer is valid in one feature set only, so the class is looked up in the set of this
  // rule instead of copying the source's pointer.
  fGlyphClass = source.fGlyphClass == nullptr ? nullptr : FeatureSet()->GlyphClasses().GetClass(*source.fGlyphClass);
  fLayers.Assign(source.fLayers);
}

// --- TGPOSSingleList ------------------------------------------------------

bool TGPOSSingleList::AllValuesEqual() const {
  // A lone rule counts as equal without a look at its value, so it passes even with no layers. An
  // empty list gives false, which is why SaveToFontStream tests for it separately.
  if (Count() == 1) return true;
  if (Count() == 0) return false;
  const TOTGPOSValue* first = Items(0).ValueNoMoreUse();
  for (int32_t i = 1; i < Count(); ++i) {
    const TOTGPOSValue* value = Items(i).ValueNoMoreUse();
    // Comparing with the first rule is enough for equality of the whole list. If the first rule
    // has no value the answer is false, even when the others have none either.
    if (first == nullptr || !first->Matches(value)) return false;
  }
  return true;
}

// The union of the fields the rules use: 0x0001 in one rule and 0x0004 in another give 0x0005.
// Format 2 writes this one format for the whole subtable, so its records share one size.
uint16_t TGPOSSingleList::GetValueFormats() const {
  uint16_t formats = 0;
  for (int32_t i = 0; i < Count(); ++i) formats = static_cast<uint16_t>(formats | Items(i).GetValueFormats());
  return formats;
}

// Lists the glyphs in rule order and dereferences the class untested, so rules without class must
// be gone first; SaveToFontStream removes them. For format 2, entry k has to be the glyph of rule
// k, which holds when the rules have one glyph each and are sorted.
void TGPOSSingleList::BuildCoverage(TOpenTypeCoverageTable& aCoverage) const {
  aCoverage.Clear();
  for (int32_t i = 0; i < Count(); ++i) Items(i).GlyphClass()->GetGlyphIdList(aCoverage);
}

// Compares classes with Matches, not by pointer, and returns the first hit; aRule is null when
// there is none.
bool TGPOSSingleList::FindSingle(const TGlyphClass& aClass, TGPOSSingle*& aRule) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).GlyphClass() != nullptr && Items(i).GlyphClass()->Matches(aClass)) {
      aRule = &Items(i);
      return true;
    }
  aRule = nullptr;
  return false;
}

// Numbers the rules by their present positions, which also wipes the -1 marks left by an earlier
// sort.
void TGPOSSingleList::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetItemIndex(i);
}

// Two meanings of -1 meet here: as a sort key it stands for a rule without class, as an item index
// set by the sort it marks a duplicate that DeleteMarkedDuplicates then drops.
void TGPOSSingleList::SortByGlyphIndex() { SortRulesMarkingDuplicates(*this, PrimaryGlyphIndexOf); }

void TGPOSSingleList::DeleteMarkedDuplicates() {
  // In one pass: broken class rules can leave many duplicates.
  std::vector<int32_t> duplicates;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).ItemIndex() == -1) duplicates.push_back(i);
  // The positions were collected from front to back, so they are in the ascending order the call
  // relies on.
  DeleteAscending(duplicates);
}

void TGPOSSingleList::ReferenceClasses(bool aIncludeSingle) const {
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphClass* glyphClass = Items(i).GlyphClass();
    // Classes of a single glyph are referenced only when the caller asks for them.
    if (glyphClass != nullptr && (aIncludeSingle || !glyphClass->IsSingleClass())) glyphClass->Reference();
  }
}

void TGPOSSingleList::RemoveClasses(const TGlyphClassSet& aClasses) {
  DeleteItemsWhere(*this, [&aClasses](const TGPOSSingle& aItem) { return aClasses.count(aItem.GlyphClass()) > 0; });
}

void TGPOSSingleList::DeleteMarkedGlyphs() {
  // Runs backwards so that a deletion moves only rules already visited: deleting rule 3 of five
  // puts rule 4 in its place, and the loop goes on with rule 2.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGlyphClass* glyphClass = Items(i).GlyphClass();
    if (glyphClass != nullptr && glyphClass->Flags().Contains(kgfMarkedForDeletion)) Delete(i);
  }
}

void TGPOSSingleList::RemoveInvalidItems() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).GlyphClass() == nullptr) Delete(i);
}

// --- TGPOSSingleLookupSub -------------------------------------------------

TGPOSSingleLookupSub::TGPOSSingleLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractGPOSLookupSub(aParent), fItems(FeatureSet()) {}

// The class may be null for callers that fill the rule right after, as AssignLL14 does. The list
// owns the rule; the reference returned ends with it.
TGPOSSingle& TGPOSSingleLookupSub::AddRule(TGlyphClass* aClass) {
  return fItems.Add(std::make_unique<TGPOSSingle>(FeatureSet(), aClass));
}

bool TGPOSSingleLookupSub::ItemExists(const TGlyphClass& aClass) const {
  TGPOSSingle* rule = nullptr;
  return fItems.FindSingle(aClass, rule);
}

TGPOSSingle* TGPOSSingleLookupSub::FindByClassName(const std::string& aName) const {
  for (int32_t i = 0; i < fItems.Count(); ++i)
    if (fItems.Items(i).GlyphClass() != nullptr && fItems.Items(i).GlyphClass()->Name() == aName)
      return &fItems.Items(i);
  return nullptr;
}

void TGPOSSingleLookupSub::MoveItemsTo(TGPOSSingleLookupSub& aOther, int32_t aIndex) {
  // Taken from the end, which costs nothing per rule, and added in order.
  std::vector<std::unique_ptr<TGPOSSingle>> moved;
  while (fItems.Count() > aIndex) moved.push_back(fItems.Extract(fItems.Count() - 1));
  // The rules were taken last first, so walking backwards restores their order: with 10 rules and
  // aIndex 7 they come out as 9, 8, 7 and are added as 7, 8, 9.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) aOther.fItems.Add(std::move(*it));
}

// The numbering has to come first: done after the sort, it would overwrite the duplicate marks the
// sort has set.
void TGPOSSingleLookupSub::RenumberAndSort() {
  fItems.RebuildIds();
  fItems.SortByGlyphIndex();
}

// Counts glyphs, not rules: classes of 3 and 5 glyphs give 8, and a glyph found in both counts
// twice.
int32_t TGPOSSingleLookupSub::FullItemCount() const {
  int32_t count = 0;
  for (int32_t i = 0; i < fItems.Count(); ++i)
    if (fItems.Items(i).GlyphClass() != nullptr) count += fItems.Items(i).GlyphClass()->Glyphs().Count();
  return count;
}

// This method and the four after it pass the request on to the layers of each rule and leave the
// list of rules as it is; DeleteMaster, by contrast, can drop rules.
void TGPOSSingleLookupSub::ForceDefault(TFontMaster* aMaster) {
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).Layers().ForceDefault(aMaster);
}
void TGPOSSingleLookupSub::ForceIntersections() {
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).Layers().ForceIntersections();
}
void TGPOSSingleLookupSub::DeleteVarLayers() {
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).Layers().DeleteVarLayers();
}
void TGPOSSingleLookupSub::Reinterpolate(TFontMaster* aMaster) {
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).Layers().Reinterpolate(aMaster);
}
void TGPOSSingleLookupSub::ClearValues() {
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).Layers().ClearValues();
}

void TGPOSSingleLookupSub::DeleteMaster(const TFontMaster* aMaster) {
  for (int32_t i = fItems.Count() - 1; i >= 0; --i) {
    fItems.Items(i).Layers().DeleteMaster(aMaster);
    // A rule left without layers has no value for any master, so it goes too. The loop runs
    // backwards because of this deletion.
    if (fItems.Items(i).Layers().Count() == 0) fItems.Delete(i);
  }
}

void TGPOSSingleLookupSub::BreakClass(TGlyphClass* aClass) {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  const TGlyphContainerList& glyphs = aClass->Glyphs();
  // Each rule of the class becomes one rule per glyph, with the rule's
  // values, in the class's order. A glyph the class lists again gets no
  // second rule: it would carry the same values, and a damaged class may
  // list one glyph tens of thousands of times.
  std::vector<bool> made(static_cast<size_t>(glyphs.Count()), true);
  {
    std::unordered_set<const TGlyphContainer*> seen;
    // The insertion succeeds only for the first occurrence: a class listing A, B, A gives true,
    // true, false.
    for (int32_t g = 0; g < glyphs.Count(); ++g) made[static_cast<size_t>(g)] = seen.insert(glyphs.Items(g)).second;
  }
  // Made from the last rule and the last glyph back (the order the new
  // single-glyph classes are listed in, also those of the rules not made)
  // before the list changes, which is then made again in one pass.
  std::vector<std::pair<int32_t, std::vector<std::unique_ptr<TGPOSSingle>>>> broken;
  // Tracks how many rules the list will have once the broken ones are replaced.
  size_t count = static_cast<size_t>(fItems.Count());
  for (int32_t i = fItems.Count() - 1; i >= 0; --i) {
    const TGPOSSingle& old = fItems.Items(i);
    // Compared by pointer: a rule of another class object with the same glyphs stays unbroken.
    if (old.GlyphClass() != aClass) continue;
    std::vector<std::unique_ptr<TGPOSSingle>> rules;
    for (int32_t g = glyphs.Count() - 1; g >= 0; --g) {
      // Stands before the test for repeats on purpose: the single-glyph class is asked for even
      // when no rule follows, which keeps the order in which new classes are listed.
      TGlyphClass* single = classes.ForceByGlyph(glyphs.Items(g));
      if (!made[static_cast<size_t>(g)]) continue;
      auto rule = std::make_unique<TGPOSSingle>(FeatureSet(), single);
      rule->Layers().Assign(old.Layers());
      rules.push_back(std::move(rule));
    }
    // The glyphs were walked from the last to the first, so this brings the new rules back into
    // the class's order.
    std::reverse(rules.begin(), rules.end());
    // One rule goes and its replacements come: 10 rules with one broken into 3 make 12. A class
    // without glyphs yields no replacements, so its rule simply vanishes.
    count = count - 1 + rules.size();
    broken.emplace_back(i, std::move(rules));
  }
  // Made from the last rule back.
  std::reverse(broken.begin(), broken.end());
  // The positions in broken refer to the list as it was during the loop, so the list must not
  // change before this call.
  ReplaceRulesByBrokenOnes(fItems, broken, count);
}

void TGPOSSingleLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph,
                                         TGlyphClass* aGlyphClass) {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGPOSSingle& rule = fItems.Items(i);
    if (rule.GlyphClass() == nullptr) continue;
    // The glyph test and the class test are independent, so a rule that meets both adds two nodes.
    if (aGlyph != nullptr && rule.GlyphClass()->Glyphs().Contains(aGlyph)) aGroup.AddChild<TOTLFExplorerGPOSSingle>(&rule);
    if (aGlyphClass != nullptr && rule.GlyphClass() == aGlyphClass) aGroup.AddChild<TOTLFExplorerGPOSSingle>(&rule);
  }
}

bool TGPOSSingleLookupSub::Matches(const TAbstractFeatureSetLookupSub& aSubTable) const {
  // A subtable is not a duplicate of itself; without this test a search for equal subtables would
  // find each one as its own match.
  if (&aSubTable == this) return false;
  const auto* other = dynamic_cast<const TGPOSSingleLookupSub*>(&aSubTable);
  if (other == nullptr || Parent()->LookupKind() != other->Parent()->LookupKind()) return false;
  if (fItems.Count() != other->fItems.Count()) return false;
  // Compared position by position: the same rules in another order do not match, while two empty
  // subtables of one lookup kind do.
  for (int32_t i = 0; i < fItems.Count(); ++i)
    if (!fItems.Items(i).Matches(other->fItems.Items(i))) return false;
  return true;
}

// Takes the rules in list order, as Matches compares them, so that subtables that match also get
// the same hash.
void TGPOSSingleLookupSub::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(fItems.Count());
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).AddMatchHash(aHash);
}

bool TGPOSSingleLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  if (aSegment.AtBreakPoint() || aRunIndex < 0 || aRunIndex >= aSegment.Count()) return false;
  TGlyphContainer* glyph = aSegment.GlyphAt(aRunIndex);
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGPOSSingle& rule = fItems.Items(i);
    // The first rule holding the glyph wins and later ones are not looked at, so reordering rules
    // that share a glyph changes the result.
    if (rule.GlyphClass() == nullptr || rule.GlyphClass()->Glyphs().IndexOf(glyph) < 0) continue;
    TOTGPOSValue value;
    GPOSValueAtSegment(rule.Layers(), aSegment, value);
    // Stored even when the value is empty: a rule without layers still counts as applied and ends
    // the search.
    aSegment.StoreSingle(aRunIndex, &rule, glyph, value);
    return true;
  }
  return false;
}

// Adds the classes of all rules to aClass. The index is ignored because a single adjustment looks
// at one glyph, and the result is true even when no class was added.
bool TGPOSSingleLookupSub::GetInputClass(int32_t /*aIndex*/, TGlyphClass& aClass) {
  for (int32_t i = 0; i < fItems.Count(); ++i)
    if (fItems.Items(i).GlyphClass() != nullptr) aClass.AddByClass(*fItems.Items(i).GlyphClass());
  return true;
}

void TGPOSSingleLookupSub::PrepareForFontSave() {
  {
    // One index for every class broken.
    TSingleGlyphIndexScope index(FeatureSet()->GlyphClasses());
    // The enclosing block ends the index's life here, before the rules are sorted and deleted.
    BreakReferencedClasses();
  }
  // Sorted again without renumbering: the first rule of a glyph, the one
  // shaping applies, stays.
  fItems.SortByGlyphIndex();
  // Depends on the marks of the sort just above. After it the rules are in the state WriteFormat2
  // needs: one glyph each, sorted and without repeats.
  fItems.DeleteMarkedDuplicates();
}

// Breaks the classes and drops duplicates before the conversion, so the converter starts from
// plain glyph rules. Unlike PrepareForFontSave it renumbers the rules before sorting. The last
// sort puts in order whatever rules the converter leaves.
void TGPOSSingleLookupSub::AutoClass() {
  BreakReferencedClasses();
  fItems.RebuildIds();
  fItems.SortByGlyphIndex();
  fItems.DeleteMarkedDuplicates();
  TAdvancedSingleToClassKernConverter(FeatureSet()).ConvertSingleLookupSub(*this);
  fItems.SortByGlyphIndex();
}

void TGPOSSingleLookupSub::SplitLargeSubTable() {
  // Equal values are written as format 1 with a single value record, so the number of rules does
  // not matter.
  if (fItems.AllValuesEqual()) return;
  const int32_t recordSize = ValueRecordSize(GetValueFormats());
  // A record of no bytes takes no room, and the division below needs a size other than zero.
  if (recordSize == 0) return;
  // The number of records that stay within the 16-bit range, less 20 bytes. An XAdvance alone
  // takes 2 bytes, so 65515 / 2 gives 32757 rules; all four placement and advance fields take 8
  // bytes and give 8189.
  const int32_t limit = (65535 - 20) / recordSize;
  if (fItems.Count() <= limit) return;
  TFeatureSetLookupSubList& subTables = Parent()->SubTables();
  // Inserted directly after this subtable, so the rules moved are still tried after those that
  // stay and before those of later subtables.
  auto* created = static_cast<TGPOSSingleLookupSub*>(
      subTables.Insert(subTables.IndexOf(this) + 1, Parent()->CreateSubTable()));
  // The first limit rules stay. With 40000 rules of 2-byte records, 32757 stay and 7243 move.
  MoveItemsTo(*created, limit);
  created->PrepareForFontSave();
}

void TGPOSSingleLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractGPOSLookupSub::AssignLL14(aSource);
  const auto& source = static_cast<const TGPOSSingleLookupSub&>(aSource);
  // The own rules go before the copying starts, so the source has to be another subtable. Each
  // rule is added without class and finds its class in this feature set through its own
  // AssignLL14.
  fItems.Clear();
  for (int32_t i = 0; i < source.fItems.Count(); ++i) {
    TGPOSSingle& rule = AddRule(nullptr);
    rule.AssignLL14(source.fItems.Items(i));
  }
}

void TGPOSSingleLookupSub::LoadFromFontStream(TStream& aStream) {
  // Taken before the format is read, because the offsets inside the subtable count from here. A
  // format other than 1 or 2 adds no rules.
  const int64_t start = aStream.Position();
  const uint16_t format = ReadUInt16BE(aStream);
  if (format == 1)
    ReadFormat1(aStream, start);
  else if (format == 2)
    ReadFormat2(aStream, start);
}

void TGPOSSingleLookupSub::ReadFormat1(TStream& aStream, int64_t aStart) {
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t valueFormat = ReadUInt16BE(aStream);
  // The one value record follows the format field directly, so it is read first, into layers of
  // its own, and then assigned to each rule made below.
  TGPOSValueLayers value(FeatureSet());
  value.ReadValueRecord(aStream, aStart, SingleFieldsOf(valueFormat), TLayoutReadingLimit::Deltas());
  TOpenTypeCoverageTable coverage(FeatureSet());
  LoadCoverageAt(aStream, aStart + coverageOffset, coverage);
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // A glyph the coverage lists again (every id past the font's glyphs
  // stands for glyph 0: a damaged coverage can list it tens of thousands of
  // times) gets no second rule: shaping applies the first rule of a glyph,
  // and writing keeps only that one.
  std::unordered_set<const TGlyphClass*> read;
  for (const GlyphID glyph : coverage) {
    TGlyphClass* single = classes.ForceByGlyphId(glyph);
    // Repeats are recognised by class, not by glyph id, since different ids can lead to the same
    // class.
    if (read.insert(single).second) AddRule(single).Layers().Assign(value);
  }
}

void TGPOSSingleLookupSub::ReadFormat2(TStream& aStream, int64_t aStart) {
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t valueFormat = ReadUInt16BE(aStream);
  const int32_t valueCount = ReadUInt16BE(aStream);
  TOpenTypeCoverageTable coverage(FeatureSet());
  LoadCoverageAt(aStream, aStart + coverageOffset, coverage);
  // The counts may disagree; the smaller one keeps both sides in range. With 10 glyphs covered and
  // 8 values, 8 rules are read.
  const int32_t count = std::min(valueCount, coverage.Count());
  // The records begin after four 16-bit fields: format, coverage offset, value format and value
  // count, 4 * 2 = 8 bytes.
  aStream.SetPosition(aStart + 8);
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // As in format 1, a glyph listed again gets no second rule; its value
  // record is read all the same (the records follow one another).
  std::unordered_set<const TGlyphClass*> read;
  // Takes the records of repeated glyphs, which have to be consumed but belong to no rule.
  TGPOSValueLayers unused(FeatureSet());
  TGPOSValueDeltaMemo* deltas = TLayoutReadingLimit::Deltas();
  for (int32_t i = 0; i < count; ++i) {
    TGlyphClass* single = classes.ForceByGlyphId(coverage[i]);
    TGPOSValueLayers& value = read.insert(single).second ? AddRule(single).Layers() : unused;
    value.ReadValueRecord(aStream, aStart, SingleFieldsOf(valueFormat), deltas);
  }
}

void TGPOSSingleLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  // A rule without class has nothing to write.
  fItems.RemoveInvalidItems();
  // Format 1 writes one record for all glyphs: 300 glyphs with the same XAdvance take 2 bytes of
  // values instead of 600. An empty subtable also goes there, since AllValuesEqual is false for
  // it.
  if (fItems.Count() == 0 || fItems.AllValuesEqual())
    WriteFormat1(aStream, aOptimizer);
  else
    WriteFormat2(aStream, aOptimizer);
}

void TGPOSSingleLookupSub::WriteHeader(TStream& aStream, TTableOptimizer& aOptimizer, uint16_t aFormat,
                                       uint16_t aValueFormat) {
  TOpenTypeCoverageTable coverage(FeatureSet());
  fItems.BuildCoverage(coverage);
  WriteUInt16BE(aStream, aFormat);
  // This call stands where the 16-bit coverage offset belongs, between the format and the value
  // format, so the three writes must keep their order.
  aOptimizer.OptStoreInstantCoverage(aStream, coverage);
  WriteUInt16BE(aStream, aValueFormat);
}

void TGPOSSingleLookupSub::WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer) {
  // A subtable without rules: an empty coverage and no value.
  const uint16_t valueFormat = GetValueFormats();
  WriteHeader(aStream, aOptimizer, 1, valueFormat);
  // The first rule speaks for the rest, because format 1 is chosen only when their values compare
  // equal or there are no rules.
  if (fItems.Count() > 0) WriteValueRecord(aStream, valueFormat, fItems.Items(0).Layers(), aOptimizer);
}

void TGPOSSingleLookupSub::WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer) {
  const uint16_t valueFormat = GetValueFormats();
  WriteHeader(aStream, aOptimizer, 2, valueFormat);
  // The rule count serves as the value count, which agrees with the coverage only while each rule
  // has exactly one glyph.
  WriteUInt16BE(aStream, fItems.Count());
  // Each record is written with the subtable's common format, not the rule's own, because a reader
  // steps through the records by one fixed size.
  for (int32_t i = 0; i < fItems.Count(); ++i) WriteValueRecord(aStream, valueFormat, fItems.Items(i).Layers(), aOptimizer);
}

// ---- stored forms ----------------------------------------------------------

namespace {

// Two 4-byte numbers. The loaders pass it along with the count they read, so it must not exceed
// the size of the smallest rule really stored.
constexpr int64_t kMinSingleRuleSize = 8;  // class id, layer count (or an old value)

}  // namespace

// Class first, then layers, the order SaveToProjectStreamLL14 writes. The version matters only to
// the layers. The base class is not called on either side, so the two must be changed together.
void TGPOSSingle::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  fGlyphClass = ReadStoredClass(aStream, *FeatureSet());
  LoadStoredValueLayers(aStream, fLayers, aVersion);
}

void TGPOSSingle::SaveToProjectStreamLL14(TStream& aStream) {
  WriteStoredClass(aStream, fGlyphClass);
  fLayers.SaveToStreamLL14(aStream);
}

void TGPOSSingleList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  // Read before the list is cleared, so an exception here leaves the present rules untouched.
  const int32_t count = ReadStreamCount(aStream, kMinSingleRuleSize);
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    auto rule = std::make_unique<TGPOSSingle>(fFeatureSet, nullptr);
    rule->LoadFromProjectStreamLL13(aStream, aVersion);
    // Added only once it is read completely, so a failing read leaves no half-filled rule in the
    // list.
    Add(std::move(rule));
  }
}

void TGPOSSingleList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStreamLL14(aStream);
}

void TGPOSSingleList::SaveToUndoStream(TStream& aStream) const {
  SaveUndoEntries(aStream, Count(), [&](int32_t i) {
    const TGlyphClass* glyphClass = Items(i).GlyphClass();
    // Returning false says that nothing was written for this rule. The marked rules must still be
    // in the list, since the position stored is the one they have before deletion.
    if (glyphClass == nullptr || !glyphClass->Flags().Contains(kgfMarkedForDeletion)) return false;
    WriteInt32(aStream, i);
    Items(i).SaveToProjectStreamLL14(aStream);
    return true;
  });
}

void TGPOSSingleList::LoadFromUndoStream(TStream& aStream) {
  // An entry takes at least 12 bytes: 4 for the position and 8 for the rule.
  const int32_t count = ReadUndoEntryCount(aStream, 4 + kMinSingleRuleSize);
  for (int32_t i = 0; i < count; ++i) {
    // A position equal to the count is allowed and means the end. Entries in ascending order
    // rebuild the list: for A, B, C, D with B and D deleted, B goes into A, C at 1, and then D at
    // 3, which is the count by then.
    const int32_t position = ReadUndoPosition(aStream, Count(), "Undo/Redo stream error: Single index out of bounds (%d)");
    auto rule = std::make_unique<TGPOSSingle>(fFeatureSet, nullptr);
    rule->LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
    Insert(position, std::move(rule));
  }
}

void TGPOSSingleList::SaveToUndoStreamMasters(TStream& aStream) const {
  SaveUndoEntries(aStream, Count(), [&](int32_t i) {
    const TDeleteRange range = Items(i).Layers().ContainsMasterMarkedForDeletion();
    if (range == drNone) return false;
    // True when the rule loses all its layers and so disappears with the master; loading then has
    // to insert it instead of refilling it.
    WriteBoolean(aStream, range == drAll);
    WriteInt32(aStream, i);
    Items(i).SaveToProjectStreamLL14(aStream);
    return true;
  });
}

void TGPOSSingleList::LoadFromUndoStreamMasters(TStream& aStream) {
  // At least 13 bytes an entry: a flag of 1 byte, a position of 4 and a rule of 8.
  const int32_t count = ReadUndoEntryCount(aStream, 5 + kMinSingleRuleSize);
  for (int32_t i = 0; i < count; ++i) {
    const bool removed = ReadBoolean(aStream);
    // A rule that stayed must be there: its position lies below the count.
    const int32_t limit = removed ? Count() : Count() - 1;
    // With 5 rules, a removed one may go back to positions 0 to 5, while one that stayed must be
    // at 0 to 4.
    const int32_t position = ReadUndoPosition(aStream, limit, "Undo/Redo stream error: Single index out of bounds (%d)");
    if (!removed) {
      // Refills the existing rule in place, so the list keeps its length and pointers to the rule
      // stay valid.
      Items(position).LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
      continue;
    }
    auto rule = std::make_unique<TGPOSSingle>(fFeatureSet, nullptr);
    rule->LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
    Insert(position, std::move(rule));
  }
}

void TGPOSSingleLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  // The base part stands before the rules in the stream, as SaveToProjectStreamLL14 writes it.
  TAbstractGPOSLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  fItems.LoadFromProjectStream(aStream, aVersion);
}

void TGPOSSingleLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractGPOSLookupSub::SaveToProjectStreamLL14(aStream);
  fItems.SaveToProjectStream(aStream);
}

void TGPOSSingleLookupSub::LoadFromUndoStream(TStream& aStream) {
  TAbstractGPOSLookupSub::LoadFromUndoStream(aStream);
  fItems.LoadFromUndoStream(aStream);
}

// ---- masters ---------------------------------------------------------------

void TGPOSSingleLookup::ImportMaster(TFontMaster* aDstMaster, TAbstractFeatureSetLookup* aSrcLookup,
                                     TFontMaster* aSrcMaster) {
  // Without a subtable of its own the lookup has nowhere to put new rules, and the clamping below
  // needs a count of at least 1.
  const int32_t count = SubTables().Count();
  if (count == 0) return;
  for (int32_t i = 0; i < aSrcLookup->SubTables().Count(); ++i) {
    auto* source = dynamic_cast<TGPOSSingleLookupSub*>(aSrcLookup->SubTables().Items(i));
    if (source == nullptr) continue;
    // Subtables are paired by position, with the last one taking the surplus: with 2 here and 4 in
    // the source, source subtable 3 goes to min(3, 1) = 1.
    auto& target = static_cast<TGPOSSingleLookupSub&>(*SubTables().Items(std::min(i, count - 1)));
    for (int32_t r = 0; r < source->Items().Count(); ++r) {
      TGPOSSingle& sourceRule = source->Items().Items(r);
      const TGlyphClass* sourceClass = sourceRule.GlyphClass();
      if (sourceClass == nullptr) continue;
      TGPOSSingle* rule = nullptr;
      // Searches all subtables of this lookup, not just the target, so a rule that sits elsewhere
      // is updated instead of added again.
      for (int32_t k = 0; k < count && rule == nullptr; ++k)
        rule = static_cast<TGPOSSingleLookupSub*>(SubTables().Items(k))->FindByClassName(sourceClass->Name());
      if (rule == nullptr) {
        TGlyphClass* glyphClass = ResolveImportedClass(*FeatureSet(), *sourceClass);
        // A class that can't be resolved in this font leaves its rule out; the import goes on with
        // the next one.
        if (glyphClass == nullptr) continue;
        // Takes over the source's name, so a later source rule with that class name finds this
        // rule by name instead of adding another.
        glyphClass->SetName(sourceClass->Name());
        rule = &target.AddRule(glyphClass);
        // Only a newly added rule needs this, since it starts without a value; it is done before
        // the import sets the value of aDstMaster.
        ForceAllMasters(rule->Layers());
      }
      ImportMasterValue(rule->Layers(), aDstMaster, sourceRule.Layers(), aSrcMaster);
    }
  }
}

}  // namespace quillane
