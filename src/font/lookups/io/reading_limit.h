// The reading limit of one layout table. A hostile table can point many
// offsets at one large structure (65,535 offsets to one Sequence of 65,535
// glyphs ask for 4.3 x 10^9 glyph entries from 262 KB): while a table is
// read, the glyph entries that its subtables add to rules and classes are
// counted (and the coverage entries they read, since many subtables can
// share one large coverage), at most 1,048,576 + 16 x (table size) in all.
// Past that a subtable raises EOTLFTableReaderException "Layout table
// exceeds the reading limit", and the reader drops it like any bad
// subtable.
#pragma once

#include <cstdint>

namespace quillane {

class TLayoutReadingLimit {
 public:
  // Opens the limit of a table of aTableSize bytes for the running thread;
  // while an outer limit is open, that one counts.
  explicit TLayoutReadingLimit(int64_t aTableSize);
  ~TLayoutReadingLimit();
  TLayoutReadingLimit(const TLayoutReadingLimit&) = delete;
  TLayoutReadingLimit& operator=(const TLayoutReadingLimit&) = delete;

  static int64_t LimitFor(int64_t aTableSize) { return 1048576 + 16 * aTableSize; }
  // Counts aCount entries against the open limit; raises when they do not
  // fit. Without an open limit nothing is counted.
  static void Take(int64_t aCount);
  // What the open limit still allows; -1 without one.
  static int64_t Left();

 private:
  int64_t fLeft = 0;
  TLayoutReadingLimit* fOuter = nullptr;
};

}  // namespace quillane
