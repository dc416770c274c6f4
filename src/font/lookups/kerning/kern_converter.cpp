/*
 * Shrinks positioning lookups by replacing many single-glyph rules of equal value with one rule on
 * glyph classes. A base class walks the lookups and hands each subtable to a converter. The
 * converter for single adjustments groups rules by value. The converter for pairs splits glyphs by
 * side bearing, lays each combination of groups out as a grid of existing pairs, and repeatedly
 * cuts out a full rectangle of equal values. The search tree, the grid and the current subtable
 * are shared state that must be set up in that order for each subtable.
 */
#include "font/lookups/kerning/kern_converter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/container/glyph_container.h"
#include "font/glyph/outline_metrics.h"
#include "font/variation/font_masters.h"
#include "rtl/format.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

TAbstractKernConverter::TAbstractKernConverter(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet), fFontContainer(aFeatureSet->FontContainer()) {}

void TAbstractKernConverter::Convert() {
  ConvertLookups();
  AfterConvert();
}

// Only lookups of kind 1 and 2 are converted; others are skipped before the sort and keep their
// order. Sorting comes last because conversion appends new rules and removes old ones.
void TAbstractKernConverter::ConvertLookups() {
  auto& lookups = fFeatureSet->Lookups();
  for (int32_t i = 0; i < lookups.Count(); ++i) {
    TAbstractFeatureSetLookup& lookup = *lookups.Items(i);
    if (lookup.LookupKind() == 1)
      ConvertSingleLookup(lookup);
    else if (lookup.LookupKind() == 2)
      ConvertPairLookup(lookup);
    else
      continue;
    lookup.SortItems();
  }
}

// The casts here and in ConvertSingleLookup are unchecked. They rely on ConvertLookups having
// tested the lookup kind.
void TAbstractKernConverter::ConvertPairLookup(TAbstractFeatureSetLookup& aLookup) {
  for (int32_t i = 0; i < aLookup.SubTables().Count(); ++i)
    ConvertPairLookupSub(static_cast<TGPOSPairLookupSub&>(*aLookup.SubTables().Items(i)));
}

void TAbstractKernConverter::ConvertSingleLookup(TAbstractFeatureSetLookup& aLookup) {
  for (int32_t i = 0; i < aLookup.SubTables().Count(); ++i)
    ConvertSingleLookupSub(static_cast<TGPOSSingleLookupSub&>(*aLookup.SubTables().Items(i)));
}

// Works in two passes: the first only collects rules into rows of matching value, the second adds
// one class rule for each large row and deletes the rules it replaces. With five rules of one
// value and three of another, the five become one rule and the three stay.
void TAdvancedSingleToClassKernConverter::ConvertSingleLookupSub(TGPOSSingleLookupSub& aSubTable) {
  // The rules by default-master value, rows in order of their first rule.
  struct TRow {
    // Points into the first rule of the row and is not a copy, so it is valid only while that rule
    // exists.
    const TOTGPOSValue* Value;
    std::vector<TGPOSSingle*> Entries;
  };
  std::vector<TRow> rows;
  TGPOSSingleList& rules = aSubTable.Items();
  for (int32_t i = 0; i < rules.Count(); ++i) {
    TGPOSSingle& rule = rules.Items(i);
    const TGPOSValueLayerMasterPrimary* layer = rule.Layers().DefaultMaster();
    // A rule without a default-master layer or a glyph class cannot be grouped, so it stays in the
    // subtable unchanged.
    if (layer == nullptr || rule.GlyphClass() == nullptr) continue;
    TRow* row = nullptr;
    for (TRow& candidate : rows)
      if (candidate.Value->Matches(&layer->Value())) {
        row = &candidate;
        break;
      }
    if (row == nullptr) row = &rows.emplace_back(TRow{&layer->Value(), {}});
    row->Entries.push_back(&rule);
  }

  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  TFontMaster* defaultMaster = FontContainer()->FontMasters().DefaultMaster();
  for (TRow& row : rows) {
    // Rows of fewer than four rules are not worth a class and keep their rules.
    if (row.Entries.size() < 4) continue;
    auto collected = std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto);
    for (TGPOSSingle* rule : row.Entries) collected->Glyphs().Add(rule->GlyphClass()->PrimaryGlyph());
    TGlyphClass* glyphClass = nullptr;
    // An existing class with the same glyphs is reused and the collected one is dropped. Otherwise
    // the pointer is taken before release() empties the unique_ptr, and the class is named once it
    // is in the list.
    if (!classes.FindByClass(*collected, glyphClass)) {
      glyphClass = collected.get();
      classes.Add(collected.release());
      classes.CreateUniqueAutoClassName(*glyphClass, "SingleClass");
    }
    TGPOSSingle& converted = aSubTable.AddRule(glyphClass);
    // The row's value belongs to one of the rules deleted below.
    converted.Layers().AddMaster(defaultMaster).Value().Assign(*row.Value);
    // Each rule is searched anew by address, because every deletion shifts the indices of those
    // behind it. The converted rule is not among the entries, so it survives.
    for (TGPOSSingle* rule : row.Entries)
      for (int32_t i = 0; i < rules.Count(); ++i)
        if (&rules.Items(i) == rule) {
          rules.Delete(i);
          break;
        }
  }
}

// --- the pair converter -------------------------------------------------------

namespace {

// The default-master value of one side of a pair; zero without layers.
const TOTGPOSValue& DefaultValue(const TGPOSValueLayers& aLayers) {
  // Static, so that the returned reference outlives the call. A side without layers thereby
  // matches a side whose value is explicitly zero.
  static const TOTGPOSValue kZero;
  const TGPOSValueLayerMasterPrimary* layer = aLayers.DefaultMaster();
  return layer == nullptr ? kZero : layer->Value();
}

bool IsGlyphPair(const TGPOSPair& aPair) {
  return aPair.ClassFirst() != nullptr && aPair.ClassSecond() != nullptr && aPair.ClassFirst()->IsSingleClass() &&
         aPair.ClassSecond()->IsSingleClass();
}

// The side bearing of the glyph's default-master layer; none without one.
std::optional<int32_t> SideBearing(const TGlyphContainer& aGlyph, bool aRight) {
  const TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster();
  // No layer is reported as "none" and not as 0, since 0 is a valid bearing and would put the
  // glyph in a group.
  if (layer == nullptr) return std::nullopt;
  return aRight ? layer->Metrics().IntValueRSB() : layer->Metrics().IntValueLSB();
}

// Groups of equal side bearing, from glyphs in order of first mention.
void Group(const std::vector<TGlyphContainer*>& aGlyphs, bool aRight, TFontKerningClasses& aClasses) {
  // Sorting brings equal bearings together, with the glyph index settling the order inside a
  // group. Bearings 40, 25, 40 become 25, 40, 40 and give two classes. Glyphs without a bearing
  // are left out, so their pairs never reach a grid.
  std::vector<std::pair<int32_t, TGlyphContainer*>> sorted;
  for (TGlyphContainer* glyph : aGlyphs)
    if (const std::optional<int32_t> bearing = SideBearing(*glyph, aRight)) sorted.emplace_back(*bearing, glyph);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->GlyphIndex() < b.second->GlyphIndex();
  });
  for (size_t i = 0; i < sorted.size(); ++i) {
    // A change of bearing opens a new class. The test for i == 0 must come first, as there is no
    // earlier element to compare with.
    if (i == 0 || sorted[i].first != sorted[i - 1].first) aClasses.Add(new TFontKerningClass({}, fkdBoth));
    aClasses.Items(aClasses.Count() - 1)->Glyphs().Add(sorted[i].second);
  }
}

}  // namespace

// Indexes the subtable's pairs by the glyph indices of both sides, taking in only pairs of two
// single glyphs. The subtable is sorted first because emplace keeps an entry already present: of
// two pairs with the same glyphs, the first in sorted order is the one found.
void TKernPairSearchTree::BuildFromLookup(TGPOSPairLookupSub& aSubTable) {
  Clear();
  aSubTable.SortItems();
  TGPOSPairList& pairs = aSubTable.Items();
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    TGPOSPair& pair = pairs.Items(i);
    if (!IsGlyphPair(pair)) continue;
    fPairs.emplace(std::make_pair(pair.ClassFirst()->PrimaryGlyphIndex(), pair.ClassSecond()->PrimaryGlyphIndex()),
                   &pair);
  }
}

TGPOSPair* TKernPairSearchTree::FindPair(const TGlyphContainer* aLeft, const TGlyphContainer* aRight) const {
  const auto it = fPairs.find({aLeft->GlyphIndex(), aRight->GlyphIndex()});
  return it == fPairs.end() ? nullptr : it->second;
}

// Removes the pair from the index, so that FindPair no longer returns a pair that is about to
// leave the subtable.
void TKernPairSearchTree::Mark(const TGlyphContainer* aLeft, const TGlyphContainer* aRight) {
  fPairs.erase({aLeft->GlyphIndex(), aRight->GlyphIndex()});
}

void TKernGrid::Clear() {
  fRows.clear();
  fColumns.clear();
  fCells.clear();
  fRowCount = 0;
  fColCount = 0;
}

// The line keeps its insertion number when Hide moves it, while the cells themselves stay where
// they are. Cells grow by a whole row at a time, which needs the final column count: with 3
// columns, the second row brings them to 6.
void TKernGrid::AddRow(TGlyphContainer* aGlyph) {
  fRows.push_back({aGlyph, static_cast<int32_t>(fRows.size()), 0});
  fRowCount = static_cast<int32_t>(fRows.size());
  fCells.resize(fRows.size() * fColumns.size());
}

void TKernGrid::AddColumn(TGlyphContainer* aGlyph) {
  // Columns are all added before the first row.
  fColumns.push_back({aGlyph, static_cast<int32_t>(fColumns.size()), 0});
  fColCount = static_cast<int32_t>(fColumns.size());
}

// The limit is the number of active columns, not the size of the vector, so a hidden column is out
// of reach until Reset.
TKernGrid::TLine& TKernGrid::GetColumn(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= fColCount) throw Exception(Format("Column index out of bounds (%d)", {aIndex}));
  return fColumns[static_cast<size_t>(aIndex)];
}

TKernGrid::TLine& TKernGrid::GetRow(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= fRowCount) throw Exception(Format("Row index out of bounds (%d)", {aIndex}));
  return fRows[static_cast<size_t>(aIndex)];
}

// Counts the marked cells of the active area for each row, each column and in total. Column
// weights are cleared up front because they build up across all rows. The area is completely
// marked when the total equals its cell count; a 2 by 3 area with one unmarked cell gives 5, not
// 6.
int32_t TKernGrid::CalculateWeights() {
  int32_t total = 0;
  for (int32_t c = 0; c < fColCount; ++c) fColumns[static_cast<size_t>(c)].Weight = 0;
  for (int32_t r = 0; r < fRowCount; ++r) {
    TLine& row = fRows[static_cast<size_t>(r)];
    row.Weight = 0;
    for (int32_t c = 0; c < fColCount; ++c) {
      TLine& column = fColumns[static_cast<size_t>(c)];
      if (!Cell(row, column).Marked) continue;
      ++row.Weight;
      ++column.Weight;
      ++total;
    }
  }
  return total;
}

// Finds the active line with the fewest marked cells. Among equal weights the highest first code
// point wins, and with that equal too the earlier line stays. The result is -1 if no line is
// active.
int32_t TKernGrid::LowestWeight(const std::vector<TLine>& aLines, int32_t aCount) {
  int32_t lowest = -1;
  for (int32_t i = 0; i < aCount; ++i) {
    const TLine& line = aLines[static_cast<size_t>(i)];
    if (lowest < 0) {
      lowest = i;
      continue;
    }
    const TLine& best = aLines[static_cast<size_t>(lowest)];
    if (line.Weight < best.Weight ||
        (line.Weight == best.Weight && line.Glyph->FirstCodePoint() > best.Glyph->FirstCodePoint()))
      lowest = i;
  }
  return lowest;
}

// Moves the line to the last active slot and then shortens the active range, keeping the others in
// order. With A, B, C active and D hidden, hiding A gives B, C, A, D and a count of 2. The line is
// copied first, since erase overwrites its place.
void TKernGrid::Hide(std::vector<TLine>& aLines, int32_t& aCount, int32_t aIndex) {
  const TLine line = aLines[static_cast<size_t>(aIndex)];
  aLines.erase(aLines.begin() + aIndex);
  aLines.insert(aLines.begin() + (aCount - 1), line);
  --aCount;
}

// Makes hidden lines active again but does not restore their order.
void TKernGrid::Reset() {
  fRowCount = static_cast<int32_t>(fRows.size());
  fColCount = static_cast<int32_t>(fColumns.size());
}

// Takes the pairs out of the active cells only. Clearing each cell keeps the next round from
// counting the same pair again, while pairs in hidden lines stay available.
void TKernGrid::ExtractPairs(std::vector<TGPOSPair*>& aList) {
  for (int32_t r = 0; r < fRowCount; ++r)
    for (int32_t c = 0; c < fColCount; ++c) {
      TCell& cell = Cell(fRows[static_cast<size_t>(r)], fColumns[static_cast<size_t>(c)]);
      if (cell.Pair != nullptr) aList.push_back(cell.Pair);
      cell.Pair = nullptr;
    }
}

// Counts how often a combination of two values occurs, adding it on first sight. The values are
// copied because BuildGroupPair still needs them after the pairs they came from have been removed.
void TValuePairList::Reference(const TOTGPOSValue& aValue1, const TOTGPOSValue& aValue2) {
  for (TValuePair& item : fItems)
    if (item.Value1->Matches(&aValue1) && item.Value2->Matches(&aValue2)) {
      ++item.Count;
      return;
    }
  TValuePair& item = fItems.emplace_back();
  item.Value1 = std::make_unique<TOTGPOSValue>();
  item.Value1->Assign(aValue1);
  item.Value2 = std::make_unique<TOTGPOSValue>();
  item.Value2->Assign(aValue2);
  item.Count = 1;
}

// The stable sort leaves combinations of equal count in the order they were first seen, so the
// choice of the best one is repeatable.
void TValuePairList::SortByCountHighToLow() {
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const TValuePair& a, const TValuePair& b) { return a.Count > b.Count; });
}

TAdvancedPairToClassKernConverter::TAdvancedPairToClassKernConverter(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractKernConverter(aFeatureSet),
      fClassesLeft(aFeatureSet->FontContainer()),
      fClassesRight(aFeatureSet->FontContainer()) {}

// Collects each single glyph once for each side and groups first glyphs by right bearing and
// second glyphs by left bearing, the sides that face each other. A glyph falls into at most one
// group per side, so a pair appears in at most one grid.
void TAdvancedPairToClassKernConverter::ConvertPairLookupSub(TGPOSPairLookupSub& aSubTable) {
  fLookup = &aSubTable;
  fClassesLeft.Clear();
  fClassesRight.Clear();
  std::vector<TGlyphContainer*> lefts;
  std::vector<TGlyphContainer*> rights;
  std::unordered_set<const TGlyphContainer*> seenLeft;
  std::unordered_set<const TGlyphContainer*> seenRight;
  TGPOSPairList& pairs = aSubTable.Items();
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    const TGPOSPair& pair = pairs.Items(i);
    if (pair.ClassFirst() != nullptr && pair.ClassFirst()->IsSingleClass()) {
      TGlyphContainer* glyph = pair.ClassFirst()->PrimaryGlyph();
      if (seenLeft.insert(glyph).second) lefts.push_back(glyph);
    }
    if (pair.ClassSecond() != nullptr && pair.ClassSecond()->IsSingleClass()) {
      TGlyphContainer* glyph = pair.ClassSecond()->PrimaryGlyph();
      if (seenRight.insert(glyph).second) rights.push_back(glyph);
    }
  }
  Group(lefts, true, fClassesLeft);
  Group(rights, false, fClassesRight);
  fSearchTree.BuildFromLookup(aSubTable);
  for (int32_t l = 0; l < fClassesLeft.Count(); ++l)
    for (int32_t r = 0; r < fClassesRight.Count(); ++r) {
      BuildGrid(*fClassesLeft.Items(l), *fClassesRight.Items(r));
      ProcessGrid();
    }
}

// Columns go in before rows, as AddRow sizes the cells by the column count. A combination without
// a pair gets a null cell.
void TAdvancedPairToClassKernConverter::BuildGrid(const TFontKerningClass& aLeft, const TFontKerningClass& aRight) {
  fGrid.Clear();
  for (int32_t c = 0; c < aRight.Glyphs().Count(); ++c) fGrid.AddColumn(aRight.Glyphs().Items(c));
  for (int32_t r = 0; r < aLeft.Glyphs().Count(); ++r) fGrid.AddRow(aLeft.Glyphs().Items(r));
  for (int32_t r = 0; r < fGrid.RowCount(); ++r)
    for (int32_t c = 0; c < fGrid.ColumnCount(); ++c) {
      TKernGrid::TLine& row = fGrid.GetRow(r);
      TKernGrid::TLine& column = fGrid.GetColumn(c);
      fGrid.Cell(row, column).Pair = fSearchTree.FindPair(row.Glyph, column.Glyph);
    }
}

// Each round takes the most frequent value combination, shrinks the grid to a rectangle holding
// nothing else and turns that into one pair. At least one marked cell survives the shrinking, so
// every round uses up pairs and the loop ends once no combination occurs four times.
void TAdvancedPairToClassKernConverter::ProcessGrid() {
  TValuePairList values;
  for (;;) {
    fGrid.Reset();
    values.Clear();
    fGrid.ForEachCell([&](TKernGrid::TCell& aCell) {
      if (aCell.Pair != nullptr)
        values.Reference(DefaultValue(aCell.Pair->LayersFirst()), DefaultValue(aCell.Pair->LayersSecond()));
    });
    values.SortByCountHighToLow();
    if (values.Count() == 0 || values.Items(0).Count < 4) return;
    const TValuePair& best = values.Items(0);
    fGrid.ForEachCell([&](TKernGrid::TCell& aCell) {
      // Empty cells stay unmarked and so get cut away. A class pair applies to every combination
      // of its glyphs and would otherwise kern pairs that had no rule.
      aCell.Marked = aCell.Pair != nullptr && DefaultValue(aCell.Pair->LayersFirst()).Matches(best.Value1.get()) &&
                     DefaultValue(aCell.Pair->LayersSecond()).Matches(best.Value2.get());
    });
    // Drop the weakest rows and columns until every active cell is marked.
    while (fGrid.CalculateWeights() != fGrid.CellCount()) {
      // In a 3 by 3 grid with 8 marked cells, the row and column of the odd cell weigh 2 and the
      // others 3. Dropping either one leaves 6 cells, all marked. The 2 marked pairs left over are
      // too few for another round and remain glyph pairs.
      const int32_t column = fGrid.LowestWeightCol();
      const int32_t row = fGrid.LowestWeightRow();
      const TKernGrid::TLine& col = fGrid.GetColumn(column);
      const TKernGrid::TLine& line = fGrid.GetRow(row);
      // On equal weight the line with the higher first code point goes; if those are equal as
      // well, the row does.
      if (col.Weight < line.Weight ||
          (col.Weight == line.Weight && col.Glyph->FirstCodePoint() > line.Glyph->FirstCodePoint()))
        fGrid.HideColumn(column);
      else
        fGrid.HideRow(row);
    }
    BuildGroupPair(best);
  }
}

TGlyphClass* TAdvancedPairToClassKernConverter::ClassOf(std::vector<TGlyphContainer*> aGlyphs) {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // Shrinking can leave a single row or column, and one glyph uses its own glyph class instead of
  // a new automatic one.
  if (aGlyphs.size() == 1) return classes.ForceByGlyph(aGlyphs[0]);
  // Hide may have reordered the lines, so sorting gives the same glyphs the same order each time.
  // The list is passed by value and the caller's copy is untouched.
  std::sort(aGlyphs.begin(), aGlyphs.end(),
            [](const TGlyphContainer* a, const TGlyphContainer* b) { return a->GlyphIndex() < b->GlyphIndex(); });
  auto collected = std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto);
  for (TGlyphContainer* glyph : aGlyphs) collected->Glyphs().Add(glyph);
  TGlyphClass* found = nullptr;
  if (classes.FindByClass(*collected, found)) return found;
  TGlyphClass* added = collected.release();
  classes.Add(added);
  classes.CreateUniqueAutoClassName(*added, "PairClass");
  return added;
}

// Replaces the pairs of the active rectangle with one class pair. It must run before the next
// Reset, because the active counts define which rows and columns belong to it.
void TAdvancedPairToClassKernConverter::BuildGroupPair(const TValuePair& aValues) {
  std::vector<TGPOSPair*> extracted;
  fGrid.ExtractPairs(extracted);
  const std::set<const TGPOSPair*> gone(extracted.begin(), extracted.end());
  // The index entries are removed while the pairs still exist, since their glyphs are read from
  // the pairs.
  for (const TGPOSPair* pair : extracted) fSearchTree.Mark(pair->ClassFirst()->PrimaryGlyph(), pair->ClassSecond()->PrimaryGlyph());
  TGPOSPairList& pairs = fLookup->Items();
  // Runs backwards so that extracting a pair does not shift the indices still to be visited.
  for (int32_t i = pairs.Count() - 1; i >= 0; --i)
    if (gone.count(&pairs.Items(i)) != 0) TGarbageCollector::Collect(pairs.Extract(i));

  std::vector<TGlyphContainer*> columns;
  for (int32_t c = 0; c < fGrid.ColumnCount(); ++c) columns.push_back(fGrid.GetColumn(c).Glyph);
  std::vector<TGlyphContainer*> rows;
  for (int32_t r = 0; r < fGrid.RowCount(); ++r) rows.push_back(fGrid.GetRow(r).Glyph);
  // The right class is settled first and takes its name number first.
  TGlyphClass* right = ClassOf(columns);
  TGlyphClass* left = ClassOf(rows);
  TGPOSPair& pair = fLookup->AddPair(left, right);
  TFontMaster* defaultMaster = FontContainer()->FontMasters().DefaultMaster();
  pair.LayersFirst().AddMaster(defaultMaster).Value().Assign(*aValues.Value1);
  pair.LayersSecond().AddMaster(defaultMaster).Value().Assign(*aValues.Value2);
}

}  // namespace quillane
