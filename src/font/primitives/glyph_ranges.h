// Runs of consecutive glyph ids as the RangeRecords of coverage tables and
// class definitions (start glyph, end glyph, one value), and the plain list of
// (glyph id, class id) pairs a format 1 class definition is built from.
//
// The range value depends on the table: a class definition stores the class
// id (TClassRangeList), a coverage table the coverage index of the run's
// first glyph (TCoverageRangeList). Runs follow the order of the glyph list
// they are made from, so callers that want canonical ranges pass a sorted
// list without duplicates.
//
// The pair list shares its name with the layout model's list of glyph
// classes, which is something else entirely; it lives in its own namespace.
#pragma once

#include <cstdint>
#include <memory>

#include "font/primitives/opentype_common.h"
#include "font/variation/object_lists.h"

namespace quillane {

struct TGlyphRangeEntry {
  int32_t StartGlyph = 0;
  // Inclusive.
  int32_t EndGlyph = 0;
  int32_t Data = 0;
};

class TAbstractGlyphRangeList : public TOwningObjectList<TGlyphRangeEntry> {
 public:
  // Appends the runs of the glyph ids in list order; a glyph id that is not
  // its predecessor plus 1 (counted without 16-bit wrap) starts a new run.
  // Existing records stay.
  void Assign(const TGlyphIdList& aGlyphList);
  // By start glyph, ascending; the order of equal starts is not defined.
  virtual void SortByRange();

 protected:
  // Called once per record when its end is known; sets its Data.
  virtual void CompleteRange(TGlyphRangeEntry& aEntry) { aEntry.Data = 0; }
};

class TClassRangeList : public TAbstractGlyphRangeList {
 public:
  int32_t ClassId() const { return fClassId; }
  void SetClassId(int32_t aValue) { fClassId = aValue; }

 protected:
  void CompleteRange(TGlyphRangeEntry& aEntry) override { aEntry.Data = fClassId; }

 private:
  int32_t fClassId = 0;
};

class TCoverageRangeList : public TAbstractGlyphRangeList {
 public:
  // Sorts, then numbers the records afresh in their new order.
  void SortByRange() override;

 protected:
  // Data is the number of glyphs in all records completed before.
  void CompleteRange(TGlyphRangeEntry& aEntry) override;

 private:
  void RenumberCoverage();

  int32_t fCoverageIndex = 0;
};

namespace glyph_ranges {

struct TGlyphClassEntry {
  int32_t GlyphId = 0;
  int32_t ClassId = 0;
};

class TGlyphClassList : public TOwningObjectList<TGlyphClassEntry> {
 public:
  // One entry per glyph id, in list order.
  void AddGlyphList(const TGlyphIdList& aGlyphList, int32_t aClassId);
  // By glyph id, ascending; the order of equal ids is not defined.
  void SortByGlyphId();
  // The class of the first entry of that glyph in the current order; 0 when
  // there is none.
  int32_t GlyphClass(int32_t aGlyphId) const;
};

}  // namespace glyph_ranges

}  // namespace quillane
