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
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "font/primitives/class_def.h"
#include "font/primitives/gpos_value.h"
#include "rtl/streams.h"

namespace quillane {

// The class definitions that subtables read are kept, with the model's
// classes of their values once found, by where the definition stands, in
// the innermost limit open on the thread (around the reading of a layout
// table): many subtables may name one definition of many glyphs, which is
// then read, and its classes found, once rather than once per subtable. A
// nested read keeps its own, which go when it closes: a stream's address
// may later be another table's. The same holds for the deltas of the
// device rows that value records name (the font's item variation store is
// read before the table and left as it is meanwhile).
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

  // A definition as read (as its reader completes it), and per value the
  // model's class once one was asked for.
  struct TClasses {
    TOTClassDef ClassDef;
    std::vector<TGlyphClass*> Found;
  };
  // The classes kept for the definition at aClassDef of aStream as a reader
  // completes it (aUse tells the readers and their ways apart: a pair
  // subtable's first definition takes class 0 from the coverage at aUse)
  // to aCount classes; nullptr when none are kept or no limit is open.
  static TClasses* KeptClasses(const TStream& aStream, int64_t aClassDef, int64_t aUse, int32_t aCount);
  // aClasses kept under that key while a limit is open (it is then moved
  // there; a definition at -1, none, is not kept); what the reader is to
  // use.
  static TClasses* KeepClasses(const TStream& aStream, int64_t aClassDef, int64_t aUse, int32_t aCount,
                               std::unique_ptr<TClasses>& aClasses);

  // The deltas kept by the innermost open limit; nullptr without one.
  static TGPOSValueDeltaMemo* Deltas();

  // Glyph ids past the font's glyph count that a subtable left out (a glyph
  // the font does not have never matches): counted by the innermost open
  // limit, for the reader to warn of once a lookup is read. Without an open
  // limit nothing is counted.
  static void DropUnknownGlyphIds(int64_t aCount);
  // The ids counted since the last call.
  static int64_t TakeDroppedGlyphIds();

 private:
  using TKey = std::tuple<const TStream*, int64_t, int64_t, int32_t>;

  int64_t fLeft = 0;
  TLayoutReadingLimit* fOuter = nullptr;
  // The outermost open limit, which counts.
  TLayoutReadingLimit* fCounting = nullptr;
  std::map<TKey, std::unique_ptr<TClasses>> fKeptClasses;
  TGPOSValueDeltaMemo fDeltas;
  int64_t fDroppedGlyphIds = 0;
};

}  // namespace quillane
