// TOpenTypeCoverageTable: an OpenType Coverage table in memory, the glyph ids
// in list order. Readers turn coverages into glyph classes at once; writers
// fill one from a glyph class and hand it to the subtable optimizer, which
// stores it in the shorter of the two formats. The same class reads the
// plain counted glyph arrays of context sequences (LoadFromStreamFormat1).
#pragma once

#include <memory>
#include <vector>

#include "font/primitives/opentype_common.h"
#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {

class TOpenTypeFeatureSet;

// Raised by the subtable readers on a malformed or unsupported table.
QUILLANE_EXCEPTION(EOTLFTableReaderException, Exception);

class TOpenTypeCoverageTable : public TGlyphIdList {
 public:
  explicit TOpenTypeCoverageTable(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
  TOpenTypeCoverageTable(const TOpenTypeCoverageTable&) = default;
  TOpenTypeCoverageTable& operator=(const TOpenTypeCoverageTable&) = default;

  // The virtual constructor: a derived coverage kind makes its own kind.
  virtual std::unique_ptr<TOpenTypeCoverageTable> Create(TOpenTypeFeatureSet* aFeatureSet) const {
    return std::make_unique<TOpenTypeCoverageTable>(aFeatureSet);
  }

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

  // Clears, then reads format 1 or 2. Any other format raises
  // EOTLFTableReaderException "Unsupported Coverage table format"; a format 2
  // table whose ranges would list more than 65,536 ids raises
  // "Coverage table lists more than 65536 glyphs" before adding any. A range
  // array or glyph array cut short by the end of the stream adds nothing.
  void LoadFromStream(TStream& aStream);
  // How many ids LoadFromStream would list for the table at the stream's
  // position, found without listing them; -1 when loading would raise. The
  // position is kept.
  static int64_t CountAt(TStream& aStream);
  // A counted glyph array appended to the list. With aStartWithSecondGlyph
  // the count includes a first glyph stored elsewhere, which is not read.
  void LoadFromStreamFormat1(TStream& aStream, bool aStartWithSecondGlyph);
  // Format 1 when strictly shorter than format 2, else format 2; the ids in
  // list order (an unsorted list stays unsorted).
  void SaveToStream(TStream& aStream) const;
  void SaveToStreamFormat1(TStream& aStream) const;
  void SortByGlyphIndex();

 private:
  void LoadFromStreamFormat2(TStream& aStream);
  void SaveToStreamFormat2(TStream& aStream) const;

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

// Fills a coverage with glyph ids, each once, in the order first met (an id
// the list holds already is not appended; no sorting): a table of the ids
// listed answers, not a search of the list per id, which made the coverage
// of a class over every glyph quadratic.
class TUniqueCoverageFill {
 public:
  // The ids aCoverage holds already count as listed.
  explicit TUniqueCoverageFill(TOpenTypeCoverageTable& aCoverage);
  void Add(int32_t aGlyphIndex);

 private:
  TOpenTypeCoverageTable& fCoverage;
  std::vector<bool> fListed;
};

}  // namespace quillane
