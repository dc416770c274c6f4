#include "font/lookups/gpos/pair_pos.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/context/glyph_keyed_index.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/lookups/explorer.h"
#include "font/lookups/gpos/gpos_masters.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/lookups/kerning/kern_converter.h"
#include "font/lookups/stored_forms.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// The rule each cell of a class matrix writes: for row a and column b, the
// first rule in list order whose first class has the glyphs of aFirsts[a]
// and whose second class those of aSeconds[b] (what a search of the rules
// per cell finds), nullptr for none. The rows and columns are found by
// their glyphs: a search per cell made a subtable of many classes cost
// rows x columns x rules comparisons.
std::vector<TGPOSPair*> CellRules(const TGPOSPairList& aRules, const TGlyphClassReferenceList& aFirsts,
                                  const TGlyphClassReferenceList& aSeconds) {
  using TGlyphs = std::vector<const TGlyphContainer*>;
  const auto glyphsOf = [](const TGlyphClass& aClass) {
    const TGlyphContainerList& list = aClass.Glyphs();
    TGlyphs glyphs(static_cast<size_t>(list.Count()));
    for (int32_t g = 0; g < list.Count(); ++g) glyphs[static_cast<size_t>(g)] = list.Items(g);
    return glyphs;
  };
  const auto positions = [&glyphsOf](const TGlyphClassReferenceList& aClasses) {
    std::map<TGlyphs, std::vector<int32_t>> found;
    for (int32_t i = 0; i < aClasses.Count(); ++i) found[glyphsOf(*aClasses.Items(i))].push_back(i);
    return found;
  };
  const std::map<TGlyphs, std::vector<int32_t>> rows = positions(aFirsts);
  const std::map<TGlyphs, std::vector<int32_t>> columns = positions(aSeconds);
  TWorkMeter::Charge(wkIndexEntry, int64_t{aFirsts.Count()} + aSeconds.Count(), TWorkStep::PairClasses);
  TWorkMeter::Charge(wkVisit, aRules.Count(), TWorkStep::PairClasses);
  const size_t width = static_cast<size_t>(aSeconds.Count());
  std::vector<TGPOSPair*> cells(static_cast<size_t>(aFirsts.Count()) * width, nullptr);
  for (int32_t i = 0; i < aRules.Count(); ++i) {
    TGPOSPair& rule = aRules.Items(i);
    if (rule.HasNoClass()) continue;
    const auto row = rows.find(glyphsOf(*rule.ClassFirst()));
    if (row == rows.end()) continue;
    const auto column = columns.find(glyphsOf(*rule.ClassSecond()));
    if (column == columns.end()) continue;
    for (const int32_t a : row->second)
      for (const int32_t b : column->second) {
        TGPOSPair*& cell = cells[static_cast<size_t>(a) * width + static_cast<size_t>(b)];
        if (cell == nullptr) cell = &rule;
      }
  }
  return cells;
}

TValueFormats FieldsOf(uint16_t aValueFormat) { return TValueFormats::FromBits(aValueFormat & 0x00FF); }

// -1 for a rule without class (RemoveInvalidItems drops such rules).
int32_t PrimaryIndex(const TGlyphClass* aClass) {
  return aClass == nullptr ? -1 : aClass->PrimaryGlyph()->GlyphIndex();
}

std::pair<int32_t, int32_t> PrimaryPairOf(const TGPOSPair& aRule) {
  TWorkMeter::Charge(wkIndexEntry, 1, TWorkStep::PositioningRules);
  return {PrimaryIndex(aRule.ClassFirst()), PrimaryIndex(aRule.ClassSecond())};
}

// A copy of the rule for another pair of classes.
std::unique_ptr<TGPOSPair> CopyFor(const TGPOSPair& aRule, TGlyphClass* aFirst, TGlyphClass* aSecond) {
  auto copy = std::make_unique<TGPOSPair>(aRule.FeatureSet(), aFirst, aSecond);
  copy->LayersFirst().Assign(aRule.LayersFirst());
  copy->LayersSecond().Assign(aRule.LayersSecond());
  return copy;
}

// The rules of the glyph pairs of a class rule, in the classes' order (the
// first class's glyph, then the second's). A glyph a class lists again gets
// no second pair: it would carry the same values, and a damaged class may
// list one glyph tens of thousands of times. The new single-glyph classes
// are listed in the order pair by pair from the last glyphs back makes
// them: the last first glyph, every second glyph from the last, the other
// first glyphs from the last.
std::vector<std::unique_ptr<TGPOSPair>> BrokenPairs(const TGPOSPair& aRule, TGlyphClassList& aClasses) {
  const TGlyphContainerList& firsts = aRule.ClassFirst()->Glyphs();
  const TGlyphContainerList& seconds = aRule.ClassSecond()->Glyphs();
  std::vector<std::unique_ptr<TGPOSPair>> made;
  if (firsts.Count() == 0 || seconds.Count() == 0) return made;
  std::vector<TGlyphClass*> firstClasses(static_cast<size_t>(firsts.Count()));
  std::vector<TGlyphClass*> secondClasses(static_cast<size_t>(seconds.Count()));
  firstClasses.back() = aClasses.ForceByGlyph(firsts.Items(firsts.Count() - 1));
  for (int32_t h = seconds.Count() - 1; h >= 0; --h) secondClasses[static_cast<size_t>(h)] = aClasses.ForceByGlyph(seconds.Items(h));
  for (int32_t g = firsts.Count() - 2; g >= 0; --g) firstClasses[static_cast<size_t>(g)] = aClasses.ForceByGlyph(firsts.Items(g));
  const auto firstPlaces = [](const TGlyphContainerList& aGlyphs) {
    std::vector<int32_t> places;
    std::unordered_set<const TGlyphContainer*> seen;
    for (int32_t g = 0; g < aGlyphs.Count(); ++g)
      if (seen.insert(aGlyphs.Items(g)).second) places.push_back(g);
    return places;
  };
  const std::vector<int32_t> firstGlyphs = firstPlaces(firsts);
  const std::vector<int32_t> secondGlyphs = firstPlaces(seconds);
  made.reserve(firstGlyphs.size() * secondGlyphs.size());
  for (const int32_t g : firstGlyphs)
    for (const int32_t h : secondGlyphs)
      made.push_back(CopyFor(aRule, firstClasses[static_cast<size_t>(g)], secondClasses[static_cast<size_t>(h)]));
  return made;
}

// Whether breaking a rule changes it: it has both classes, not both of
// one glyph.
bool Breakable(const TGPOSPair& aRule) {
  return !aRule.HasNoClass() && !(aRule.ClassFirst()->IsSingleClass() && aRule.ClassSecond()->IsSingleClass());
}

int32_t CombineDeleteRanges(TDeleteRange aFirst, TDeleteRange aSecond) {
  if (aFirst == drAll || aSecond == drAll) return 2;
  if (aFirst == drSome || aSecond == drSome) return 1;
  return 0;
}

// Loads a table of the stream at aPosition; the stream's position stays.
template <class Table>
void LoadAt(TStream& aStream, int64_t aPosition, Table& aTable) {
  const int64_t saved = aStream.Position();
  aStream.SetPosition(aPosition);
  aTable.LoadFromStream(aStream);
  aStream.SetPosition(saved);
}

// Appends classes to a list unless an equal class (the same glyphs in the
// same order) is listed already, as TGlyphClassReferenceList.AddUnique does,
// but finds the equal class through a hash of the glyphs: kerning subtables
// hold tens of thousands of classes.
class TUniqueClasses {
 public:
  explicit TUniqueClasses(TGlyphClassReferenceList& aList) : fList(aList) {
    for (int32_t i = 0; i < aList.Count(); ++i) fIndexes.emplace(KeyOf(*aList.Items(i)), i);
  }
  void Add(TGlyphClass* aClass) {
    if (fIndexes.emplace(KeyOf(*aClass), fList.Count()).second) fList.Add(aClass);
  }

 private:
  static std::string KeyOf(const TGlyphClass& aClass) {
    const TGlyphContainerList& glyphs = aClass.Glyphs();
    std::string key(static_cast<size_t>(glyphs.Count()) * sizeof(void*), '\0');
    for (int32_t i = 0; i < glyphs.Count(); ++i) {
      const TGlyphContainer* glyph = glyphs.Items(i);
      std::memcpy(key.data() + static_cast<size_t>(i) * sizeof(void*), &glyph, sizeof(void*));
    }
    return key;
  }

  TGlyphClassReferenceList& fList;
  std::unordered_map<std::string, int32_t> fIndexes;
};

// Empties the list without freeing: its rules in order.
std::vector<std::unique_ptr<TGPOSPair>> TakeRules(TGPOSPairList& aList) {
  std::vector<std::unique_ptr<TGPOSPair>> rules;
  rules.reserve(static_cast<size_t>(aList.Count()));
  // Taken from the end, which costs nothing per rule.
  while (aList.Count() > 0) rules.push_back(aList.Extract(aList.Count() - 1));
  std::reverse(rules.begin(), rules.end());
  return rules;
}

// The first pair of classes i < j of the list that share a glyph.
bool FindOverlap(const TGlyphClassReferenceList& aClasses, int32_t& aFirst, int32_t& aSecond) {
  for (int32_t i = 0; i < aClasses.Count(); ++i)
    for (int32_t j = i + 1; j < aClasses.Count(); ++j)
      if (aClasses.Items(i)->OverlapsWith(*aClasses.Items(j))) {
        aFirst = i;
        aSecond = j;
        return true;
      }
  return false;
}

}  // namespace

// --- TGPOSPair ------------------------------------------------------------

TGPOSPair::TGPOSPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aClassFirst, TGlyphClass* aClassSecond)
    : TAbstractFeatureSetObject(aFeatureSet),
      fClassFirst(aClassFirst),
      fClassSecond(aClassSecond),
      fLayersFirst(aFeatureSet),
      fLayersSecond(aFeatureSet) {}

uint16_t TGPOSPair::GetValueFormatsFirst() const {
  return static_cast<uint16_t>(fLayersFirst.GetValueFormats().Bits());
}
uint16_t TGPOSPair::GetValueFormatsSecond() const {
  return static_cast<uint16_t>(fLayersSecond.GetValueFormats().Bits());
}

bool TGPOSPair::Matches(const TGPOSPair& aOther) const {
  if (HasNoClass() || aOther.HasNoClass()) return false;
  return fClassFirst->Matches(*aOther.fClassFirst) && fClassSecond->Matches(*aOther.fClassSecond) &&
         fLayersFirst.Matches(aOther.fLayersFirst) && fLayersSecond.Matches(aOther.fLayersSecond);
}

void TGPOSPair::AddMatchHash(TMatchHash& aHash) const {
  if (HasNoClass()) return;
  fClassFirst->AddMatchHash(aHash);
  fClassSecond->AddMatchHash(aHash);
  fLayersFirst.AddMatchHash(aHash);
  fLayersSecond.AddMatchHash(aHash);
}

bool TGPOSPair::AllEmpty() const { return fLayersFirst.AllEmpty() && fLayersSecond.AllEmpty(); }

bool TGPOSPair::IsBasic(bool aRightToLeft) const {
  if (GetValueFormatsSecond() != 0) return false;
  for (int32_t i = 0; i < fLayersFirst.Count(); ++i) {
    const TOTGPOSValue& value = fLayersFirst.Items(i).Value();
    if (value.YPlacement() != 0 || value.YAdvance() != 0) return false;
    if (aRightToLeft ? value.XPlacement() != value.XAdvance() : value.XPlacement() != 0) return false;
  }
  return true;
}

int32_t TGPOSPair::ContainsMasterMarkedForDeletion() const {
  return CombineDeleteRanges(fLayersFirst.ContainsMasterMarkedForDeletion(),
                             fLayersSecond.ContainsMasterMarkedForDeletion());
}

void TGPOSPair::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::AssignLL14(aSource);
  const auto& source = static_cast<const TGPOSPair&>(aSource);
  const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  fClassFirst = source.fClassFirst == nullptr ? nullptr : classes.GetClass(*source.fClassFirst);
  fClassSecond = source.fClassSecond == nullptr ? nullptr : classes.GetClass(*source.fClassSecond);
  CountLayoutEdit();
  fLayersFirst.Assign(source.fLayersFirst);
  fLayersSecond.Assign(source.fLayersSecond);
}

// --- TGPOSPairList --------------------------------------------------------

TGPOSPair& TGPOSPairList::AddPair(TGlyphClass* aClassFirst, TGlyphClass* aClassSecond) {
  return Add(std::make_unique<TGPOSPair>(fFeatureSet, aClassFirst, aClassSecond));
}

bool TGPOSPairList::FindPair(const TGlyphClass& aClassFirst, const TGlyphClass& aClassSecond,
                             TGPOSPair*& aRule) const {
  for (int32_t i = 0; i < Count(); ++i) {
    TGPOSPair& rule = Items(i);
    if (!rule.HasNoClass() && rule.ClassFirst()->Matches(aClassFirst) && rule.ClassSecond()->Matches(aClassSecond)) {
      aRule = &rule;
      return true;
    }
  }
  aRule = nullptr;
  return false;
}

uint16_t TGPOSPairList::GetValueFormatsLeft() const {
  uint16_t formats = 0;
  for (int32_t i = 0; i < Count(); ++i) formats = static_cast<uint16_t>(formats | Items(i).GetValueFormatsFirst());
  return formats;
}

uint16_t TGPOSPairList::GetValueFormatsRight() const {
  uint16_t formats = 0;
  for (int32_t i = 0; i < Count(); ++i) formats = static_cast<uint16_t>(formats | Items(i).GetValueFormatsSecond());
  return formats;
}

void TGPOSPairList::AssignLL14(const TGPOSPairList& aSource) {
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) AddPair(nullptr, nullptr).AssignLL14(aSource.Items(i));
}

void TGPOSPairList::CollectClasses(TGlyphClassReferenceList& aFirst, TGlyphClassReferenceList& aSecond) const {
  TGlyphClass* class0 = fFeatureSet->GlyphClasses().Class0();
  aFirst.Add(class0);
  aSecond.Add(class0);
  TUniqueClasses firsts(aFirst);
  TUniqueClasses seconds(aSecond);
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i).HasNoClass()) continue;
    firsts.Add(Items(i).ClassFirst());
    seconds.Add(Items(i).ClassSecond());
  }
}

void TGPOSPairList::BuildCoverageTable(TGPOSPairCoverage& aCoverage) const {
  aCoverage.Clear();
  if (Count() == 0) return;
  const TGlyphContainer* current = Items(0).ClassFirst()->PrimaryGlyph();
  aCoverage.Add(static_cast<GlyphID>(current->GlyphIndex()));
  aCoverage.IIndex().Add(0);
  aCoverage.JIndex().Add(0);
  int32_t run = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphContainerList& glyphs = Items(i).ClassFirst()->Glyphs();
    for (int32_t j = 0; j < glyphs.Count(); ++j) {
      if (glyphs.Items(j) == current) {
        ++run;
        continue;
      }
      current = glyphs.Items(j);
      aCoverage.Add(static_cast<GlyphID>(current->GlyphIndex()));
      aCoverage.Counts().Add(run);
      aCoverage.IIndex().Add(i);
      aCoverage.JIndex().Add(j);
      run = 1;
    }
  }
  aCoverage.Counts().Add(run);
}

void TGPOSPairList::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetItemIndex(i);
}

void TGPOSPairList::SortByGlyphIndex() { SortRulesMarkingDuplicates(*this, PrimaryPairOf); }

void TGPOSPairList::RemoveDuplicates() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).ItemIndex() == -1) Delete(i);
}

void TGPOSPairList::ReferenceClasses(bool aIncludeSingle) const {
  for (int32_t i = 0; i < Count(); ++i)
    for (TGlyphClass* glyphClass : {Items(i).ClassFirst(), Items(i).ClassSecond()})
      if (glyphClass != nullptr && (aIncludeSingle || !glyphClass->IsSingleClass())) glyphClass->Reference();
}

void TGPOSPairList::DeleteMarkedGlyphs() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGPOSPair& rule = Items(i);
    const bool marked = (rule.ClassFirst() != nullptr && rule.ClassFirst()->Flags().Contains(kgfMarkedForDeletion)) ||
                        (rule.ClassSecond() != nullptr && rule.ClassSecond()->Flags().Contains(kgfMarkedForDeletion));
    if (marked) Delete(i);
  }
}

void TGPOSPairList::RemoveInvalidItems() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).HasNoClass()) Delete(i);
}

// --- PairSet tables -------------------------------------------------------

bool TPairSetTable::Matches(const TPairSetTable& aOther) const {
  if (Count() != aOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TGPOSPair& mine = *Items(i);
    const TGPOSPair& theirs = *aOther.Items(i);
    if (mine.ClassSecond()->PrimaryGlyph()->GlyphIndex() != theirs.ClassSecond()->PrimaryGlyph()->GlyphIndex())
      return false;
    if (!mine.LayersFirst().Matches(theirs.LayersFirst()) || !mine.LayersSecond().Matches(theirs.LayersSecond()))
      return false;
  }
  return true;
}

void TPairSetTables::OptimizeDuplicates() {
  for (int32_t i = 0; i < Count(); ++i)
    for (int32_t j = i + 1; j < Count(); ++j)
      if (Items(j).Matches(Items(i))) {
        Items(j).SetUse(&Items(i));
        break;
      }
}

// --- TGPOSPairLookupSub ---------------------------------------------------

std::atomic<int32_t> TGPOSPairLookupSub::fAutoSplitCounter{0};

TGPOSPairLookupSub::TGPOSPairLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractGPOSLookupSub(aParent), fItems(FeatureSet()) {}

void TGPOSPairLookupSub::DetermineFormat() {
  fSaveFormat = plsfSingle;
  if (fPairPosFormat1) return;
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    const TGPOSPair& rule = fItems.Items(i);
    if ((rule.ClassFirst() != nullptr && !rule.ClassFirst()->IsSingleClass()) ||
        (rule.ClassSecond() != nullptr && !rule.ClassSecond()->IsSingleClass())) {
      fSaveFormat = plsfClasses;
      return;
    }
  }
}

void TGPOSPairLookupSub::DetermineSaveFormat() {
  if (fPairPosFormat1) {
    fSaveFormat = plsfSingle;
    return;
  }
  fSaveFormat = plsfClasses;
  TGlyphClassReferenceList firsts;
  TGlyphClassReferenceList seconds;
  TUniqueClasses uniqueFirsts(firsts);
  TUniqueClasses uniqueSeconds(seconds);
  bool multiGlyph = false;
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    const TGPOSPair& rule = fItems.Items(i);
    if (rule.HasNoClass()) continue;
    uniqueFirsts.Add(rule.ClassFirst());
    uniqueSeconds.Add(rule.ClassSecond());
    if (rule.ClassFirst()->Glyphs().Count() > 1 || rule.ClassSecond()->Glyphs().Count() > 1) multiGlyph = true;
  }
  if (!multiGlyph) {
    fSaveFormat = plsfSingle;
    return;
  }
  int32_t i = 0;
  int32_t j = 0;
  // Format 2 needs every glyph in at most one first and one second class.
  // The rules are broken where they stand and renumbered before duplicates
  // are dropped, so that of two rules of one glyph pair the first stays: the
  // one shaping applies.
  if (FindOverlap(firsts, i, j) || FindOverlap(seconds, i, j)) {
    BreakAllItems();
    RemoveDuplicatePairs();
    fSaveFormat = plsfSingle;
  }
}

uint16_t TGPOSPairLookupSub::GetValueFormatsLeft() const {
  const uint16_t formats = fItems.GetValueFormatsLeft();
  const TFeatureSetLookupSubList& subTables = Parent()->SubTables();
  const int32_t position = subTables.IndexOf(this);
  if (position < 0 || position == subTables.Count() - 1) return formats;
  // No subtable before the last one is written with both formats 0.
  if (formats == 0 && fItems.GetValueFormatsRight() == 0) return 0x0004;
  return formats;
}

bool TGPOSPairLookupSub::PairExists(const TGlyphClass& aClassFirst, const TGlyphClass& aClassSecond) const {
  TGPOSPair* rule = nullptr;
  return fItems.FindPair(aClassFirst, aClassSecond, rule);
}

void TGPOSPairLookupSub::BreakAllItems() {
  // The rules of every class rule are made from the last rule back, before
  // the list changes, which is then made again in one pass (a rule at a
  // time inserted in the middle moved every rule behind it).
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // Every glyph of every class rule asks for its single-glyph class: one
  // index for them all, not a search of every class per glyph.
  TSingleGlyphIndexScope index(classes);
  std::vector<std::pair<int32_t, std::vector<std::unique_ptr<TGPOSPair>>>> broken;
  size_t count = static_cast<size_t>(fItems.Count());
  for (int32_t i = fItems.Count() - 1; i >= 0; --i) {
    const TGPOSPair& rule = fItems.Items(i);
    if (!Breakable(rule)) continue;
    std::vector<std::unique_ptr<TGPOSPair>> made = BrokenPairs(rule, classes);
    count = count - 1 + made.size();
    broken.emplace_back(i, std::move(made));
  }
  // Made from the last rule back.
  std::reverse(broken.begin(), broken.end());
  ReplaceRulesByBrokenOnes(fItems, broken, count);
}

void TGPOSPairLookupSub::BreakItem(int32_t aPosition) {
  const TGPOSPair& rule = fItems.Items(aPosition);
  if (!Breakable(rule)) return;
  TSingleGlyphIndexScope index(FeatureSet()->GlyphClasses());
  std::vector<std::pair<int32_t, std::vector<std::unique_ptr<TGPOSPair>>>> broken;
  broken.emplace_back(aPosition, BrokenPairs(rule, FeatureSet()->GlyphClasses()));
  ReplaceRulesByBrokenOnes(fItems, broken, static_cast<size_t>(fItems.Count()) - 1 + broken.front().second.size());
}

TOverlappingClasses TGPOSPairLookupSub::OverlappingClasses() const {
  TOverlappingClasses result;
  TGlyphClassReferenceList firsts;
  TGlyphClassReferenceList seconds;
  TUniqueClasses uniqueFirsts(firsts);
  TUniqueClasses uniqueSeconds(seconds);
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    if (fItems.Items(i).HasNoClass()) continue;
    uniqueFirsts.Add(fItems.Items(i).ClassFirst());
    uniqueSeconds.Add(fItems.Items(i).ClassSecond());
  }
  int32_t i = 0;
  int32_t j = 0;
  if (FindOverlap(firsts, i, j)) {
    result.IsOverlapping = true;
    result.Info = Format("First Classes %s and %s overlap",
                         {firsts.Items(i)->DisplayName(), firsts.Items(j)->DisplayName()});
  } else if (FindOverlap(seconds, i, j)) {
    result.IsOverlapping = true;
    result.Info = Format("Second Classes %s and %s overlap",
                         {seconds.Items(i)->DisplayName(), seconds.Items(j)->DisplayName()});
  }
  return result;
}

void TGPOSPairLookupSub::RenumberAndSort() {
  fItems.RebuildIds();
  fItems.SortByGlyphIndex();
}

void TGPOSPairLookupSub::AutoClass() {
  BreakReferencedClasses();
  RenumberAndSort();
  fItems.RemoveDuplicates();
  TAdvancedPairToClassKernConverter(FeatureSet()).ConvertPairLookupSub(*this);
  fItems.SortByGlyphIndex();
}

void TGPOSPairLookupSub::RemoveDuplicatePairs() {
  RenumberAndSort();
  fItems.RemoveDuplicates();
}

TGPOSPair* TGPOSPairLookupSub::FindByClassNames(const std::string& aFirstName, const std::string& aSecondName) const {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGPOSPair& rule = fItems.Items(i);
    if (!rule.HasNoClass() && rule.ClassFirst()->Name() == aFirstName && rule.ClassSecond()->Name() == aSecondName)
      return &rule;
  }
  return nullptr;
}

int32_t TGPOSPairLookupSub::FullItemCount() const {
  int64_t count = 0;
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    const TGPOSPair& rule = fItems.Items(i);
    if (!rule.HasNoClass())
      count += int64_t{rule.ClassFirst()->Glyphs().Count()} * rule.ClassSecond()->Glyphs().Count();
  }
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

void TGPOSPairLookupSub::ForceDefault(TFontMaster* aMaster) {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    fItems.Items(i).LayersFirst().ForceDefault(aMaster);
    fItems.Items(i).LayersSecond().ForceDefault(aMaster);
  }
}
void TGPOSPairLookupSub::ForceIntersections() {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    fItems.Items(i).LayersFirst().ForceIntersections();
    fItems.Items(i).LayersSecond().ForceIntersections();
  }
}
void TGPOSPairLookupSub::DeleteVarLayers() {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    fItems.Items(i).LayersFirst().DeleteVarLayers();
    fItems.Items(i).LayersSecond().DeleteVarLayers();
  }
}
void TGPOSPairLookupSub::Reinterpolate(TFontMaster* aMaster) {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    fItems.Items(i).LayersFirst().Reinterpolate(aMaster);
    fItems.Items(i).LayersSecond().Reinterpolate(aMaster);
  }
}
void TGPOSPairLookupSub::ClearValues() {
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    fItems.Items(i).LayersFirst().ClearValues();
    fItems.Items(i).LayersSecond().ClearValues();
  }
}

void TGPOSPairLookupSub::DeleteMaster(const TFontMaster* aMaster) {
  for (int32_t i = fItems.Count() - 1; i >= 0; --i) {
    TGPOSPair& rule = fItems.Items(i);
    rule.LayersFirst().DeleteMaster(aMaster);
    rule.LayersSecond().DeleteMaster(aMaster);
    if (rule.LayersFirst().Count() == 0 || rule.LayersSecond().Count() == 0) fItems.Delete(i);
  }
}

void TGPOSPairLookupSub::BreakClass(TGlyphClass* aClass) {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  for (int32_t i = fItems.Count() - 1; i >= 0; --i) {
    const TGPOSPair& rule = fItems.Items(i);
    if (rule.ClassFirst() != aClass && rule.ClassSecond() != aClass) continue;
    // The rule's pairs go to the end of the list, from the last pair back.
    std::vector<std::unique_ptr<TGPOSPair>> made = BrokenPairs(rule, classes);
    fItems.Delete(i);
    for (auto pair = made.rbegin(); pair != made.rend(); ++pair) fItems.Add(std::move(*pair));
  }
}

void TGPOSPairLookupSub::RemoveClasses(const TGlyphClassSet& aClasses) {
  DeleteItemsWhere(fItems, [&aClasses](const TGPOSPair& aPair) {
    return aClasses.count(aPair.ClassFirst()) > 0 || aClasses.count(aPair.ClassSecond()) > 0;
  });
}

void TGPOSPairLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) {
  const auto holds = [aGlyph](const TGlyphClass* aClass) {
    return aClass != nullptr && aClass->Glyphs().Contains(aGlyph);
  };
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGPOSPair& rule = fItems.Items(i);
    if (aGlyph != nullptr && (holds(rule.ClassFirst()) || holds(rule.ClassSecond())))
      aGroup.AddChild<TOTLFExplorerGPOSPair>(&rule);
    if (aGlyphClass != nullptr && (rule.ClassFirst() == aGlyphClass || rule.ClassSecond() == aGlyphClass))
      aGroup.AddChild<TOTLFExplorerGPOSPair>(&rule);
  }
}

bool TGPOSPairLookupSub::Matches(const TAbstractFeatureSetLookupSub& aSubTable) const {
  if (&aSubTable == this) return false;
  const auto* other = dynamic_cast<const TGPOSPairLookupSub*>(&aSubTable);
  if (other == nullptr || Parent()->LookupKind() != other->Parent()->LookupKind()) return false;
  if (fItems.Count() != other->fItems.Count()) return false;
  for (int32_t i = 0; i < fItems.Count(); ++i)
    if (!fItems.Items(i).Matches(other->fItems.Items(i))) return false;
  return true;
}

void TGPOSPairLookupSub::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(fItems.Count());
  for (int32_t i = 0; i < fItems.Count(); ++i) fItems.Items(i).AddMatchHash(aHash);
}

// What a pair subtable's matching needs from its rules, and what it was
// made from: per rule its two classes, per class its glyphs and whether it
// is a single-glyph class.
struct TGPOSPairRuleIndex {
  struct TClassCopy {
    const TGlyphClass* Class = nullptr;
    bool Single = false;
    std::vector<const TGlyphContainer*> Glyphs;
  };
  struct TClassGlyphHash {
    size_t operator()(const std::pair<const TGlyphClass*, const TGlyphContainer*>& aKey) const {
      return std::hash<const void*>()(aKey.first) * 31u ^ std::hash<const void*>()(aKey.second);
    }
  };

  // ---- made from
  bool PairPosFormat1 = false;
  std::vector<const TGlyphClass*> Firsts;
  std::vector<const TGlyphClass*> Seconds;
  std::vector<TClassCopy> Classes;
  // The lookup pass in which it was last found up to date (0: none).
  uint64_t CheckedPass = 0;
  // The layout model's generation when it was last found up to date.
  uint64_t CheckedEdits = 0;

  // ---- the index
  // Per glyph, the rules (in list order) whose first class holds it.
  std::unordered_map<const TGlyphContainer*, std::vector<int32_t>> RulesByFirst;
  // (second class, glyph) for every glyph of every second class.
  std::unordered_set<std::pair<const TGlyphClass*, const TGlyphContainer*>, TClassGlyphHash> SecondHolds;
  // Some rule with classes pairs a class of more than one glyph (in a class
  // subtable).
  bool ClassBased = false;
  // Some rule has a second-side value format. Whether the formats are 0
  // depends only on the layers' values (a layer that differs from the
  // default one has a field that is not 0), not on which master is the
  // default one, so the generation covers it.
  bool SecondValued = false;

  static bool SameGlyphs(const TClassCopy& aCopy, const TGlyphClass& aClass) {
    return aCopy.Single == aClass.IsSingleClass() && GlyphsStillAre(aClass.Glyphs(), aCopy.Glyphs);
  }
  // Made from these rules and classes as they are now.
  bool UpToDate(const TGPOSPairList& aRules, bool aPairPosFormat1) const {
    if (aPairPosFormat1 != PairPosFormat1 || static_cast<size_t>(aRules.Count()) != Firsts.size()) return false;
    for (int32_t i = 0; i < aRules.Count(); ++i) {
      const TGPOSPair& rule = aRules.Items(i);
      if (rule.ClassFirst() != Firsts[static_cast<size_t>(i)] || rule.ClassSecond() != Seconds[static_cast<size_t>(i)])
        return false;
    }
    for (const TClassCopy& copy : Classes)
      if (!SameGlyphs(copy, *copy.Class)) return false;
    return true;
  }
  void Build(const TGPOSPairList& aRules, bool aPairPosFormat1) {
    PairPosFormat1 = aPairPosFormat1;
    std::unordered_map<const TGlyphClass*, size_t> seen;
    const auto copyOf = [&](const TGlyphClass* aClass) {
      if (aClass == nullptr || !seen.emplace(aClass, Classes.size()).second) return;
      TClassCopy copy{aClass, aClass->IsSingleClass(), {}};
      const TGlyphContainerList& glyphs = aClass->Glyphs();
      copy.Glyphs.reserve(static_cast<size_t>(glyphs.Count()));
      for (int32_t g = 0; g < glyphs.Count(); ++g) copy.Glyphs.push_back(glyphs.Items(g));
      Classes.push_back(std::move(copy));
    };
    for (int32_t i = 0; i < aRules.Count(); ++i) {
      const TGPOSPair& rule = aRules.Items(i);
      Firsts.push_back(rule.ClassFirst());
      Seconds.push_back(rule.ClassSecond());
      copyOf(rule.ClassFirst());
      copyOf(rule.ClassSecond());
    }
    for (int32_t i = 0; i < aRules.Count(); ++i) {
      const TGPOSPair& rule = aRules.Items(i);
      if (rule.HasNoClass()) continue;
      if (!aPairPosFormat1 && (!rule.ClassFirst()->IsSingleClass() || !rule.ClassSecond()->IsSingleClass()))
        ClassBased = true;
      const TGlyphContainerList& firsts = rule.ClassFirst()->Glyphs();
      for (int32_t g = 0; g < firsts.Count(); ++g) {
        std::vector<int32_t>& rules = RulesByFirst[firsts.Items(g)];
        if (rules.empty() || rules.back() != i) rules.push_back(i);
      }
      const TGlyphContainerList& seconds = rule.ClassSecond()->Glyphs();
      for (int32_t g = 0; g < seconds.Count(); ++g) SecondHolds.emplace(rule.ClassSecond(), seconds.Items(g));
    }
  }
};

const TGPOSPairRuleIndex& TGPOSPairLookupSub::RuleIndex(const TScriptSegment& aSegment) {
  const uint64_t pass = aSegment.LookupPass();
  if (fRuleIndex != nullptr && pass != 0 && fRuleIndex->CheckedPass == pass) return *fRuleIndex;
  TEditGeneration& generation = FeatureSet()->LayoutGeneration();
  const uint64_t edits = generation.Value();
  if (fRuleIndex != nullptr && fRuleIndex->CheckedEdits == edits && fRuleIndex->PairPosFormat1 == fPairPosFormat1) {
    assert(fRuleIndex->UpToDate(fItems, fPairPosFormat1) &&
           fRuleIndex->SecondValued == (GetValueFormatsRight() != 0) && "an edit of the rules was not counted");
    fRuleIndex->CheckedPass = pass;
    return *fRuleIndex;
  }
  assert(!generation.UsedByAnotherThread() && "a rule index was built while another thread shapes");
  ++fRuleIndexChecks;
  if (fRuleIndex == nullptr || !fRuleIndex->UpToDate(fItems, fPairPosFormat1)) {
    fRuleIndex = std::make_shared<TGPOSPairRuleIndex>();
    fRuleIndex->Build(fItems, fPairPosFormat1);
  }
  // The values may have changed even when the classes did not.
  fRuleIndex->SecondValued = GetValueFormatsRight() != 0;
  fRuleIndex->CheckedPass = pass;
  fRuleIndex->CheckedEdits = edits;
  return *fRuleIndex;
}

bool TGPOSPairLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  const TAbstractFeatureSetLookup& lookup = *Parent();
  if (aSegment.AtBreakPoint() || aRunIndex < 0 || aRunIndex >= aSegment.Count() - 1) return false;
  if (aSegment.IgnoreGlyph(aRunIndex, lookup.Flags(), lookup.FilterClass())) return false;
  if (aSegment.OperateRangeActive() && aSegment.OperateRangeLength() < 2) return false;
  const int32_t next = aSegment.GetNextCompGlyph(aRunIndex, lookup.Flags(), lookup.FilterClass());
  if (next < 0) return false;
  TGlyphContainer* first = aSegment.GlyphAt(aRunIndex);
  TGlyphContainer* second = aSegment.GlyphAt(next);
  // The rules are tried in list order; only those whose first class holds
  // the first glyph can match.
  const TGPOSPairRuleIndex& index = RuleIndex(aSegment);
  const auto candidates = index.RulesByFirst.find(first);
  if (candidates == index.RulesByFirst.end()) return false;
  for (const int32_t i : candidates->second) {
    TGPOSPair& rule = fItems.Items(i);
    if (index.SecondHolds.count({rule.ClassSecond(), second}) == 0) continue;
    TOTGPOSValue valueFirst;
    TOTGPOSValue valueSecond;
    GPOSValueAtSegment(rule.LayersFirst(), aSegment, valueFirst);
    GPOSValueAtSegment(rule.LayersSecond(), aSegment, valueSecond);
    aSegment.StorePair(aRunIndex, next, &rule, first, second, valueFirst, valueSecond, index.SecondValued);
    return true;
  }
  // A class subtable ends the search at the last rule whose first class
  // holds the glyph.
  if (!index.ClassBased) return false;
  if (aSegment.DebugData().Recording()) {
    const TGlyphClass* firstClassHit = fItems.Items(candidates->second.back()).ClassFirst();
    aSegment.DebugData().StoreInfo(
        Format("Class based match for first %s - Index %d : %s", {firstClassHit->Name(), aRunIndex, first->Name()}));
  }
  return true;
}

bool TGPOSPairLookupSub::GetInputClass(int32_t aIndex, TGlyphClass& aClass) {
  if (aIndex != 0 && aIndex != 1) return false;
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    const TGlyphClass* source = aIndex == 0 ? fItems.Items(i).ClassFirst() : fItems.Items(i).ClassSecond();
    if (source == nullptr) continue;
    for (int32_t g = 0; g < source->Glyphs().Count(); ++g) aClass.AddUniqueByGlyph(source->Glyphs().Items(g));
  }
  return true;
}

void TGPOSPairLookupSub::PrepareForFontSave() {
  RenumberAndSort();
  fItems.RemoveDuplicates();
}

void TGPOSPairLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractGPOSLookupSub::AssignLL14(aSource);
  const auto& source = static_cast<const TGPOSPairLookupSub&>(aSource);
  fPairPosFormat1 = source.fPairPosFormat1;
  fItems.AssignLL14(source.fItems);
}

// --- splitting ------------------------------------------------------------

int64_t TGPOSPairLookupSub::MeasureSize() {
  TOpenTypeFeatureFontStream scratch;
  TTableOptimizer optimizer;
  SaveToFontStream(scratch, optimizer);
  optimizer.ProcessAllMeasuring(scratch, scratch.Size());
  return scratch.Size();
}

void TGPOSPairLookupSub::SplitLargeSubTable() {
  if (fSaveFormat == plsfSingle) {
    BreakAllItems();
    RenumberAndSort();
    fItems.RemoveDuplicates();
  }
  while (MeasureSize() > 0xFFFF)
    if (!SplitIntoQuadrants()) break;
}

TGPOSPairLookupSub& TGPOSPairLookupSub::CreateSplitSubTable(int32_t aPosition) {
  std::unique_ptr<TAbstractFeatureSetLookupSub> created = Parent()->CreateSubTable();
  auto& sub = static_cast<TGPOSPairLookupSub&>(*created);
  sub.SetName(Format("AutoSplit_%d", {fAutoSplitCounter.fetch_add(1)}));
  sub.fSaveFormat = fSaveFormat;
  Parent()->SubTables().Insert(aPosition, std::move(created));
  return sub;
}

bool TGPOSPairLookupSub::SplitIntoQuadrants() {
  TFeatureSetLookupSubList& subTables = Parent()->SubTables();
  const int32_t position = subTables.IndexOf(this);
  TGPOSPairLookupSub& a = CreateSplitSubTable(position + 1);
  TGPOSPairLookupSub& b = CreateSplitSubTable(position + 2);
  TGPOSPairLookupSub& c = CreateSplitSubTable(position + 3);
  TGlyphClassReferenceList firsts;
  TGlyphClassReferenceList seconds;
  fItems.CollectClasses(firsts, seconds);
  // Class 0 leads the first classes: the halves are those of the others,
  // so that two first classes go one to each side.
  const int32_t half1 = 1 + (firsts.Count() - 1) / 2;
  const int32_t half2 = seconds.Count() / 2;
  // The position of each class object in its list; a class listed only
  // through an equal class object counts as the lower half (-1).
  auto positions = [](const TGlyphClassReferenceList& aList) {
    std::unordered_map<const TGlyphClass*, int32_t> result;
    for (int32_t i = 0; i < aList.Count(); ++i) result.emplace(aList.Items(i), i);
    return result;
  };
  const auto firstPositions = positions(firsts);
  const auto secondPositions = positions(seconds);
  auto positionOf = [](const std::unordered_map<const TGlyphClass*, int32_t>& aPositions, const TGlyphClass* aClass) {
    const auto it = aPositions.find(aClass);
    return it == aPositions.end() ? -1 : it->second;
  };
  // A class subtable ends the lookup for every glyph its first classes
  // cover, whatever follows: split by its second classes too, it would
  // cover a glyph in two subtables and the first of them would hide the
  // other's rules. It is split by its first classes only; glyph pairs by
  // both.
  const bool bySecond = fSaveFormat != plsfClasses;
  // Every rule goes to its quadrant in list order; the new subtables are
  // empty, so each keeps the rules' former relative order.
  for (std::unique_ptr<TGPOSPair>& owned : TakeRules(fItems)) {
    const TGPOSPair& rule = *owned;
    const bool upper1 = positionOf(firstPositions, rule.ClassFirst()) >= half1;
    const bool upper2 = bySecond && positionOf(secondPositions, rule.ClassSecond()) >= half2;
    TGPOSPairLookupSub* target = upper1 ? (upper2 ? &b : &a) : (upper2 ? &c : this);
    target->fItems.Add(std::move(owned));
  }
  TGPOSPairLookupSub* parts[] = {&a, &b, &c};
  const int32_t filled = static_cast<int32_t>(!Empty()) + static_cast<int32_t>(!a.Empty()) +
                         static_cast<int32_t>(!b.Empty()) + static_cast<int32_t>(!c.Empty());
  // Every rule in one subtable: splitting cannot make it smaller. The rules
  // stay in (or return to) this one.
  const bool progress = filled > 1;
  if (!progress)
    for (TGPOSPairLookupSub* part : parts)
      for (std::unique_ptr<TGPOSPair>& rule : TakeRules(part->fItems)) fItems.Add(std::move(rule));
  if (Empty())
    for (std::unique_ptr<TGPOSPair>& rule : TakeRules(a.fItems)) fItems.Add(std::move(rule));
  for (TGPOSPairLookupSub* part : parts)
    if (part->Empty()) subTables.Remove(part);
  return progress;
}

// --- writing --------------------------------------------------------------

void TGPOSPairLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  // A rule without class has nothing to write.
  fItems.RemoveInvalidItems();
  if (fSaveFormat == plsfClasses)
    WriteFormat2(aStream, aOptimizer);
  else
    WriteFormat1(aStream, aOptimizer);
}

void TGPOSPairLookupSub::WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer) {
  const int64_t start = aStream.Position();
  BreakAllItems();
  RenumberAndSort();
  fItems.RemoveDuplicates();
  const uint16_t valueFormat1 = GetValueFormatsLeft();
  const uint16_t valueFormat2 = GetValueFormatsRight();
  TGPOSPairCoverage coverage(FeatureSet());
  fItems.BuildCoverageTable(coverage);
  WriteUInt16BE(aStream, 1);
  aOptimizer.OptStoreInstantCoverage(aStream, coverage);
  WriteUInt16BE(aStream, valueFormat1);
  WriteUInt16BE(aStream, valueFormat2);
  WriteUInt16BE(aStream, coverage.Count());

  // One PairSet per first glyph; equal ones are written once.
  TPairSetTables tables;
  int32_t previous = -1;
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGPOSPair& rule = fItems.Items(i);
    const int32_t first = PrimaryIndex(rule.ClassFirst());
    if (tables.Count() == 0 || first != previous) tables.AddTable();
    previous = first;
    tables.Items(tables.Count() - 1).Add(&rule);
  }
  tables.OptimizeDuplicates();
  for (int32_t t = 0; t < tables.Count(); ++t) WriteUInt16BE(aStream, 0);

  for (int32_t t = 0; t < tables.Count(); ++t) {
    TPairSetTable& table = tables.Items(t);
    if (table.Use() != nullptr) {
      table.SetOffset(table.Use()->Offset());
      continue;
    }
    const int64_t pairSet = aStream.Position();
    const int64_t offset = pairSet - start;
    if (!OffsetFits(ofuint16, offset)) {
      if (!aOptimizer.Measuring()) RaiseOffsetOutOfBounds(ClassName(), ofuint16, offset);
    }
    table.SetOffset(static_cast<int32_t>(offset));
    // Device offsets inside a PairSet count from the PairSet.
    aOptimizer.SetSubOffset(pairSet);
    WriteUInt16BE(aStream, table.Count());
    for (int32_t r = 0; r < table.Count(); ++r) {
      const TGPOSPair& rule = *table.Items(r);
      WriteUInt16BE(aStream, PrimaryIndex(rule.ClassSecond()));
      WriteValueRecord(aStream, valueFormat1, rule.LayersFirst(), aOptimizer);
      WriteValueRecord(aStream, valueFormat2, rule.LayersSecond(), aOptimizer);
    }
  }
  aStream.SetPosition(start + 10);
  for (int32_t t = 0; t < tables.Count(); ++t) WriteUInt16BE(aStream, tables.Items(t).Offset());
  aStream.Seek(0, soEnd);
}

void TGPOSPairLookupSub::WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer) {
  const int64_t start = aStream.Position();
  TGlyphClassReferenceList firsts;
  TGlyphClassReferenceList seconds;
  fItems.CollectClasses(firsts, seconds);
  firsts.Delete(0);
  firsts.Sort4PairAdjustmentFormat2();

  // The largest first class becomes class 0, which the coverage alone
  // defines; the second ClassDef keeps an empty class 0.
  TOTClassDef classDef1;
  classDef1.ClearFull();
  for (int32_t i = 0; i < firsts.Count(); ++i) classDef1.AddFromGlyphClass(*firsts.Items(i));
  TOTClassDef classDef2;
  for (int32_t i = 1; i < seconds.Count(); ++i) classDef2.AddFromGlyphClass(*seconds.Items(i));
  TOpenTypeCoverageTable coverage(FeatureSet());
  TUniqueCoverageFill fill(coverage);
  for (int32_t i = 0; i < firsts.Count(); ++i) {
    const TGlyphContainerList& glyphs = firsts.Items(i)->Glyphs();
    for (int32_t g = 0; g < glyphs.Count(); ++g) fill.Add(glyphs.Items(g)->GlyphIndex());
  }
  coverage.SortByGlyphIndex();
  const uint16_t valueFormat1 = GetValueFormatsLeft();
  const uint16_t valueFormat2 = GetValueFormatsRight();

  const int64_t coverageOffset = aOptimizer.OptStoreCoverage(aStream, start + 2, ofuint16, coverage);
  const int64_t classDef1Offset = aOptimizer.OptStoreClassDefinition(aStream, start + 8, ofuint16, classDef1);
  const int64_t classDef2Offset = aOptimizer.OptStoreClassDefinition(aStream, start + 10, ofuint16, classDef2);
  aStream.SetPosition(start);
  WriteUInt16BE(aStream, 2);
  WriteUInt16BE(aStream, coverageOffset);
  WriteUInt16BE(aStream, valueFormat1);
  WriteUInt16BE(aStream, valueFormat2);
  WriteUInt16BE(aStream, classDef1Offset);
  WriteUInt16BE(aStream, classDef2Offset);
  WriteUInt16BE(aStream, firsts.Count());
  WriteUInt16BE(aStream, seconds.Count());
  const std::vector<TGPOSPair*> cells = CellRules(fItems, firsts, seconds);
  for (int32_t a = 0; a < firsts.Count(); ++a)
    for (int32_t b = 0; b < seconds.Count(); ++b) {
      const TGPOSPair* rule = cells[static_cast<size_t>(a) * static_cast<size_t>(seconds.Count()) + static_cast<size_t>(b)];
      if (rule != nullptr) {
        WriteValueRecord(aStream, valueFormat1, rule->LayersFirst(), aOptimizer);
        WriteValueRecord(aStream, valueFormat2, rule->LayersSecond(), aOptimizer);
      } else {
        WriteZeroValueRecord(aStream, valueFormat1);
        WriteZeroValueRecord(aStream, valueFormat2);
      }
    }
}

// --- reading --------------------------------------------------------------

void TGPOSPairLookupSub::LoadFromFontStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  const uint16_t format = ReadUInt16BE(aStream);
  if (format == 1)
    ReadFormat1(aStream, start);
  else if (format == 2)
    ReadFormat2(aStream, start);
}

namespace {

// The bytes of a pair's two value records: two per field or device offset.
int64_t ValueRecordsSize(uint16_t aValueFormat1, uint16_t aValueFormat2) {
  return 2 * (std::popcount(static_cast<unsigned>(aValueFormat1 & 0x00FF)) +
              std::popcount(static_cast<unsigned>(aValueFormat2 & 0x00FF)));
}

}  // namespace

void TGPOSPairLookupSub::ReadFormat1(TStream& aStream, int64_t aStart) {
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t valueFormat1 = ReadUInt16BE(aStream);
  const uint16_t valueFormat2 = ReadUInt16BE(aStream);
  const int32_t pairSetCount = ReadUInt16BE(aStream);
  std::vector<uint16_t> offsets(static_cast<size_t>(pairSetCount));
  for (uint16_t& offset : offsets) offset = ReadUInt16BE(aStream);
  TOpenTypeCoverageTable coverage(FeatureSet());
  LoadAt(aStream, aStart + coverageOffset, coverage);
  if (pairSetCount != coverage.Count()) RaiseError("Expecting coverage table to be the same size as number of kerning pairs");
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  const int64_t recordSize = ValueRecordsSize(valueFormat1, valueFormat2);
  TGPOSValueDeltaMemo* deltas = TLayoutReadingLimit::Deltas();
  for (int32_t i = 0; i < pairSetCount; ++i) {
    TGlyphClass* first = classes.ForceByGlyphId(coverage[i]);
    const int64_t pairSet = aStart + offsets[static_cast<size_t>(i)];
    aStream.SetPosition(pairSet);
    const int32_t count = ReadUInt16BE(aStream);
    // Records past the end would read as zeros: tens of thousands of pairs
    // of glyph 0 that the table does not hold.
    if (int64_t{count} * (2 + recordSize) > aStream.Size() - aStream.Position())
      RaiseError("Layout subtable ends before its data");
    for (int32_t r = 0; r < count; ++r) {
      TGlyphClass* second = classes.ForceByGlyphId(ReadUInt16BE(aStream));
      TGPOSPair& rule = AddPair(first, second);
      rule.LayersFirst().ReadValueRecord(aStream, pairSet, FieldsOf(valueFormat1), deltas);
      rule.LayersSecond().ReadValueRecord(aStream, pairSet, FieldsOf(valueFormat2), deltas);
    }
  }
}

void TGPOSPairLookupSub::ReadFormat2(TStream& aStream, int64_t aStart) {
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t valueFormat1 = ReadUInt16BE(aStream);
  const uint16_t valueFormat2 = ReadUInt16BE(aStream);
  const uint16_t classDef1Offset = ReadUInt16BE(aStream);
  const uint16_t classDef2Offset = ReadUInt16BE(aStream);
  const int32_t class1Count = ReadUInt16BE(aStream);
  const int32_t class2Count = ReadUInt16BE(aStream);
  const int64_t records = aStart + 16;
  // The coverage only makes class 0 of the first definition: kept with it.
  const int64_t coverageAt = aStart + coverageOffset;
  TLayoutReadingLimit::TClasses* firsts =
      classDef1Offset != 0 ? TLayoutReadingLimit::KeptClasses(aStream, aStart + classDef1Offset, coverageAt, class1Count) : nullptr;
  TOpenTypeCoverageTable coverage(FeatureSet());
  if (firsts == nullptr) LoadAt(aStream, coverageAt, coverage);

  // Value records without a field hold no value, so no pair can make a
  // rule: nothing more to read, however large the class counts claim to be.
  const int64_t recordSize = ValueRecordsSize(valueFormat1, valueFormat2);
  if (recordSize == 0) return;
  // The class1Count x class2Count records must fit in the bytes after the
  // header before any class is made for them.
  if (int64_t{class1Count} * class2Count * recordSize > aStream.Size() - records) throw EReadError("Stream read error");

  // The definitions, kept for the next subtables that name them.
  std::unique_ptr<TLayoutReadingLimit::TClasses> ownFirsts;
  if (firsts == nullptr) {
    ownFirsts = std::make_unique<TLayoutReadingLimit::TClasses>();
    TOTClassDef& classDef1 = ownFirsts->ClassDef;
    if (classDef1Offset != 0) {
      LoadAt(aStream, aStart + classDef1Offset, classDef1);
      classDef1.ForceClass(class1Count - 1);
      // Class 0: the covered glyphs that no other class lists.
      std::vector<bool> listed(65536, false);
      for (int32_t c = 1; c < classDef1.ClassCount(); ++c)
        for (const GlyphID glyph : classDef1.GetClass(c)) listed[glyph] = true;
      TGlyphIdList& class0 = classDef1.GetClass(0);
      class0.Clear();
      for (const GlyphID glyph : coverage)
        if (!listed[glyph]) class0.Add(glyph);
    }
    firsts = TLayoutReadingLimit::KeepClasses(aStream, classDef1Offset != 0 ? aStart + classDef1Offset : -1, coverageAt,
                                  class1Count, ownFirsts);
  }
  const TOTClassDef& classDef1 = firsts->ClassDef;
  if (classDef1.ClassCount() != class1Count) return;
  TLayoutReadingLimit::TClasses* seconds =
      classDef2Offset != 0 ? TLayoutReadingLimit::KeptClasses(aStream, aStart + classDef2Offset, -1, class2Count) : nullptr;
  std::unique_ptr<TLayoutReadingLimit::TClasses> ownSeconds;
  if (seconds == nullptr) {
    ownSeconds = std::make_unique<TLayoutReadingLimit::TClasses>();
    if (classDef2Offset != 0) {
      LoadAt(aStream, aStart + classDef2Offset, ownSeconds->ClassDef);
      ownSeconds->ClassDef.ForceClass(class2Count - 1);
    }
    seconds = TLayoutReadingLimit::KeepClasses(aStream, classDef2Offset != 0 ? aStart + classDef2Offset : -1, -1, class2Count,
                                   ownSeconds);
  }
  const TOTClassDef& classDef2 = seconds->ClassDef;
  if (classDef2.ClassCount() != class2Count) return;

  aStream.SetPosition(records);
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // The model's class of a value, found (or made) at its first use.
  const auto classOf = [&classes](TLayoutReadingLimit::TClasses& aClasses, int32_t aIndex) {
    TGlyphClass*& found = aClasses.Found[static_cast<size_t>(aIndex)];
    int32_t leftOut = 0;
    if (found == nullptr && classes.ForceByGlyphIds(aClasses.ClassDef.GetClass(aIndex), found, &leftOut))
      classes.CreateUniqueAutoClassName(*found, "KernClass");
    TLayoutReadingLimit::DropUnknownGlyphIds(leftOut);
    return found;
  };
  // A shaper ends the lookup at this subtable for every glyph it covers,
  // values or not: a first class whose values are all zero stays as a rule
  // of zero with the first second class, which keeps its glyphs covered
  // (and later subtables of the lookup behind it).
  int32_t zeroSecond = -1;
  for (int32_t j = 1; j < class2Count && zeroSecond < 0; ++j)
    if (classDef2.GetClass(j).Count() > 0) zeroSecond = j;
  // A cell that can make no rule keeps no value, but its devices still
  // give the font their masters; a device met again is not walked again.
  TFontContainer* font = FeatureSet()->FontContainer();
  const bool forceOnly = font != nullptr && font->FontMasters().DefaultMaster() != nullptr;
  TGPOSValueDeltaMemo* deltas = TLayoutReadingLimit::Deltas();
  for (int32_t i = 0; i < class1Count; ++i) {
    TGlyphClass* first = classDef1.GetClass(i).Count() > 0 ? classOf(*firsts, i) : nullptr;
    bool ruled = false;
    for (int32_t j = 0; j < class2Count; ++j) {
      if (forceOnly && (first == nullptr || classDef2.GetClass(j).Count() == 0)) {
        TGPOSValueLayers::ForceValueRecordMasters(*font, aStream, aStart, FieldsOf(valueFormat1), deltas);
        TGPOSValueLayers::ForceValueRecordMasters(*font, aStream, aStart, FieldsOf(valueFormat2), deltas);
        continue;
      }
      TGPOSValueLayers value1(FeatureSet());
      TGPOSValueLayers value2(FeatureSet());
      value1.ReadValueRecord(aStream, aStart, FieldsOf(valueFormat1), deltas);
      value2.ReadValueRecord(aStream, aStart, FieldsOf(valueFormat2), deltas);
      if (value1.AllEmpty() && value2.AllEmpty()) continue;
      // Glyphs in class 0 of the second ClassDef only by omission give no
      // rule.
      if (first == nullptr || classDef2.GetClass(j).Count() == 0) continue;
      TGPOSPair& rule = AddPair(first, classOf(*seconds, j));
      rule.LayersFirst().Assign(value1);
      rule.LayersSecond().Assign(value2);
      ruled = true;
    }
    if (!ruled && first != nullptr && zeroSecond >= 0) AddPair(first, classOf(*seconds, zeroSecond));
  }
}

// --- TGPOSPairLookup ------------------------------------------------------

void TGPOSPairLookup::PrepareForFontSave() {
  for (TAbstractFeatureSetLookupSub* sub : SubTables()) static_cast<TGPOSPairLookupSub*>(sub)->DetermineSaveFormat();
  TAbstractGPOSLookup::PrepareForFontSave();
}

TGPOSPair* TGPOSPairLookup::FindPairByNames(const std::string& aFirstName, const std::string& aSecondName) const {
  for (const TAbstractFeatureSetLookupSub* sub : SubTables())
    if (TGPOSPair* rule = static_cast<const TGPOSPairLookupSub*>(sub)->FindByClassNames(aFirstName, aSecondName))
      return rule;
  return nullptr;
}

// ---- stored forms ----------------------------------------------------------

namespace {

constexpr int64_t kMinPairRuleSize = 16;  // two class ids, two layer counts (or old values)
constexpr uint16_t kPairPosFormat1Flag = 0x0002;

}  // namespace

void TGPOSPair::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  fClassFirst = ReadStoredClass(aStream, *FeatureSet());
  fClassSecond = ReadStoredClass(aStream, *FeatureSet());
  CountLayoutEdit();
  LoadStoredValueLayers(aStream, fLayersFirst, aVersion);
  LoadStoredValueLayers(aStream, fLayersSecond, aVersion);
}

void TGPOSPair::SaveToProjectStreamLL14(TStream& aStream) {
  WriteStoredClass(aStream, fClassFirst);
  WriteStoredClass(aStream, fClassSecond);
  fLayersFirst.SaveToStreamLL14(aStream);
  fLayersSecond.SaveToStreamLL14(aStream);
}

void TGPOSPairList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  const int32_t count = ReadStreamCount(aStream, kMinPairRuleSize);
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    auto rule = std::make_unique<TGPOSPair>(fFeatureSet, nullptr, nullptr);
    rule->LoadFromProjectStreamLL13(aStream, aVersion);
    Add(std::move(rule));
  }
}

void TGPOSPairList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStreamLL14(aStream);
}

void TGPOSPairList::SaveToUndoStream(TStream& aStream) const {
  SaveUndoEntries(aStream, Count(), [&](int32_t i) {
    const TGPOSPair& rule = Items(i);
    const auto marked = [](const TGlyphClass* aClass) {
      return aClass != nullptr && aClass->Flags().Contains(kgfMarkedForDeletion);
    };
    if (!marked(rule.ClassFirst()) && !marked(rule.ClassSecond())) return false;
    WriteInt32(aStream, i);
    Items(i).SaveToProjectStreamLL14(aStream);
    return true;
  });
}

void TGPOSPairList::LoadFromUndoStream(TStream& aStream) {
  const int32_t count = ReadUndoEntryCount(aStream, 4 + kMinPairRuleSize);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t position = ReadUndoPosition(aStream, Count(), "Undo/Redo stream error: Pair index out of bounds (%d)");
    auto rule = std::make_unique<TGPOSPair>(fFeatureSet, nullptr, nullptr);
    rule->LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
    Insert(position, std::move(rule));
  }
}

void TGPOSPairList::SaveToUndoStreamMasters(TStream& aStream) const {
  SaveUndoEntries(aStream, Count(), [&](int32_t i) {
    const int32_t range = Items(i).ContainsMasterMarkedForDeletion();
    if (range == 0) return false;
    WriteBoolean(aStream, range == 2);
    WriteInt32(aStream, i);
    Items(i).SaveToProjectStreamLL14(aStream);
    return true;
  });
}

void TGPOSPairList::LoadFromUndoStreamMasters(TStream& aStream) {
  const int32_t count = ReadUndoEntryCount(aStream, 5 + kMinPairRuleSize);
  for (int32_t i = 0; i < count; ++i) {
    const bool removed = ReadBoolean(aStream);
    // A rule that stayed must be there: its position lies below the count.
    const int32_t limit = removed ? Count() : Count() - 1;
    const int32_t position = ReadUndoPosition(aStream, limit, "Undo/Redo stream error: Pair index out of bounds (%d)");
    if (!removed) {
      Items(position).LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
      continue;
    }
    auto rule = std::make_unique<TGPOSPair>(fFeatureSet, nullptr, nullptr);
    rule->LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
    Insert(position, std::move(rule));
  }
}

void TGPOSPairLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractGPOSLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  fPairPosFormat1 = (InternalFlags() & kPairPosFormat1Flag) != 0;
  fItems.LoadFromProjectStream(aStream, aVersion);
}

void TGPOSPairLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractGPOSLookupSub::SaveToProjectStreamLL14(aStream);
  fItems.SaveToProjectStream(aStream);
}

void TGPOSPairLookupSub::SavePrivateData(TStream& aStream) {
  TAbstractGPOSLookupSub::SavePrivateData(aStream);
  if (fPairPosFormat1) SetInternalFlags(static_cast<TInternalLookupSubFlags>(InternalFlags() | kPairPosFormat1Flag));
}

void TGPOSPairLookupSub::LoadFromUndoStream(TStream& aStream) {
  TAbstractGPOSLookupSub::LoadFromUndoStream(aStream);
  fItems.LoadFromUndoStream(aStream);
}

// ---- masters ---------------------------------------------------------------

void TGPOSPairLookup::ImportMaster(TFontMaster* aDstMaster, TAbstractFeatureSetLookup* aSrcLookup,
                                   TFontMaster* aSrcMaster) {
  const int32_t count = SubTables().Count();
  if (count == 0) return;
  for (int32_t i = 0; i < aSrcLookup->SubTables().Count(); ++i) {
    auto* source = dynamic_cast<TGPOSPairLookupSub*>(aSrcLookup->SubTables().Items(i));
    if (source == nullptr) continue;
    auto& target = static_cast<TGPOSPairLookupSub&>(*SubTables().Items(std::min(i, count - 1)));
    for (int32_t r = 0; r < source->Items().Count(); ++r) {
      TGPOSPair& sourceRule = source->Items().Items(r);
      if (sourceRule.HasNoClass()) continue;
      const TGlyphClass& sourceFirst = *sourceRule.ClassFirst();
      const TGlyphClass& sourceSecond = *sourceRule.ClassSecond();
      TGPOSPair* rule = FindPairByNames(sourceFirst.Name(), sourceSecond.Name());
      if (rule == nullptr) {
        TGlyphClass* first = ResolveImportedClass(*FeatureSet(), sourceFirst);
        TGlyphClass* second = first == nullptr ? nullptr : ResolveImportedClass(*FeatureSet(), sourceSecond);
        if (second == nullptr) continue;
        first->SetName(sourceFirst.Name());
        second->SetName(sourceSecond.Name());
        rule = &target.AddPair(first, second);
        ForceAllMasters(rule->LayersFirst());
        ForceAllMasters(rule->LayersSecond());
      }
      ImportMasterValue(rule->LayersFirst(), aDstMaster, sourceRule.LayersFirst(), aSrcMaster);
      ImportMasterValue(rule->LayersSecond(), aDstMaster, sourceRule.LayersSecond(), aSrcMaster);
    }
  }
}

}  // namespace quillane
