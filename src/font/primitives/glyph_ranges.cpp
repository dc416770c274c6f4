/*
 * Compresses glyph id lists into start/end records and keeps plain glyph-to-class pairs. Assign
 * finds the runs and passes each finished one to the virtual CompleteRange, through which the
 * derived list supplies its value, before adding it.
 */
#include "font/primitives/glyph_ranges.h"

namespace quillane {

void TAbstractGlyphRangeList::Assign(const TGlyphIdList& aGlyphList) {
  if (aGlyphList.Empty()) return;
  auto open = std::make_unique<TGlyphRangeEntry>();
  open->StartGlyph = aGlyphList.First();
  int32_t previous = aGlyphList.First();
  for (int32_t i = 1; i < aGlyphList.Count(); ++i) {
    const int32_t glyph = aGlyphList[i];
    // A repeated id also breaks the run: 5, 5 gives two records 5-5.
    if (glyph != previous + 1) {
      open->EndGlyph = previous;
      CompleteRange(*open);
      Add(std::move(open));
      open = std::make_unique<TGlyphRangeEntry>();
      open->StartGlyph = glyph;
    }
    previous = glyph;
  }
  // The last run has no successor to close it, so it is finished here.
  open->EndGlyph = previous;
  CompleteRange(*open);
  Add(std::move(open));
}

void TAbstractGlyphRangeList::SortByRange() {
  Sort([](const TGlyphRangeEntry& a, const TGlyphRangeEntry& b) { return a.StartGlyph < b.StartGlyph; });
}

// Needs the final EndGlyph. For 3, 4, 5, 9 the records are 3-5 with 0 and 9-9 with 3.
void TCoverageRangeList::CompleteRange(TGlyphRangeEntry& aEntry) {
  aEntry.Data = fCoverageIndex;
  fCoverageIndex += aEntry.EndGlyph - aEntry.StartGlyph + 1;
}

void TCoverageRangeList::SortByRange() {
  TAbstractGlyphRangeList::SortByRange();
  // Coverage indexes count glyphs in record order, so moving records makes the old values wrong.
  RenumberCoverage();
}

void TCoverageRangeList::RenumberCoverage() {
  int32_t index = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphRangeEntry& entry = Items(i);
    entry.Data = index;
    index += entry.EndGlyph - entry.StartGlyph + 1;
  }
}

namespace glyph_ranges {

void TGlyphClassList::AddGlyphList(const TGlyphIdList& aGlyphList, int32_t aClassId) {
  for (GlyphID glyph : aGlyphList) Add(std::make_unique<TGlyphClassEntry>(TGlyphClassEntry{glyph, aClassId}));
}

void TGlyphClassList::SortByGlyphId() {
  Sort([](const TGlyphClassEntry& a, const TGlyphClassEntry& b) { return a.GlyphId < b.GlyphId; });
}

int32_t TGlyphClassList::GlyphClass(int32_t aGlyphId) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).GlyphId == aGlyphId) return Items(i).ClassId;
  // In OpenType, glyphs that a class definition does not list belong to class 0.
  return 0;
}

}  // namespace glyph_ranges

}  // namespace quillane
