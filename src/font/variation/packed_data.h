// The two run-length encodings of glyph variation data: packed point
// numbers (which points a variation touches) and packed deltas. Big-endian.
//
// Point numbers: a count byte (0 = all points; bit 7 set = a 15-bit count
// in two bytes), then runs of up to 128 differences to the previous number,
// 8-bit or 16-bit (control bit 7). The writer starts a 16-bit run for a
// difference above 128.
//
// Deltas: runs of up to 64 values, control bit 7 = zeros without bytes, else
// bit 6 = 16-bit values, else 8-bit values. The writer folds a following
// byte run, or a lone zero between byte values, into a byte run (and the
// same for word runs with a lone byte value) while the run stays within 63.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/primitives/value_lists.h"
#include "rtl/streams.h"

namespace quillane {

class TTupleVariationHeader;

class TPackedPointNumbers : public TIntegerList {
 public:
  bool UseAll() const { return fUseAll; }
  void SetUseAll(bool aValue) { fUseAll = aValue; }
  bool IsEmpty() const { return !fUseAll && Count() == 0; }

  // Appends the decoded numbers (whole runs, so possibly more than the
  // count); 00 sets UseAll. Data past the stream's end raises FontException.
  void LoadFromFontStream(TStream& aStream);
  // More than 32767 numbers raise "Too many packed point numbers (%d)", a
  // number below its predecessor "Packed point numbers not ascending";
  // nothing is written then.
  void SaveToFontStream(TStream& aStream) const;
  int32_t CalcDataSize() const;
  void AssignEx(const TPackedPointNumbers& aSource);
  // With UseAll: the other's UseAll; else the lists compared.
  bool MatchesEx(const TPackedPointNumbers& aOther) const;
  void Reset();

 private:
  bool fUseAll = false;
};

class TPackedDeltas : public TIntegerList {
 public:
  // Decodes runs until the list holds at least 2 x aTotal values.
  void LoadFromStream(TStream& aStream, int32_t aTotal);
  // A value outside -32768..32767 raises "Packed delta out of range (%d)"
  // before anything is written.
  void SaveToStream(TStream& aStream) const;
};

// Chooses the point set that the most tuple variations of one glyph can
// share (the candidates of every header, grouped by equal point sets).
class TPackedMatch {
 public:
  TPackedMatch(TTupleVariationHeader* aHeader, const TPackedPointNumbers* aPoints, int32_t aVarSize)
      : Header(aHeader), Points(aPoints), VarSize(aVarSize) {}
  TTupleVariationHeader* Header;
  const TPackedPointNumbers* Points;
  int32_t VarSize;
};

class TPackedSet {
 public:
  void AddMatch(TTupleVariationHeader* aHeader, const TPackedPointNumbers* aPoints, int32_t aVarSize) {
    fMatches.emplace_back(aHeader, aPoints, aVarSize);
  }
  const std::vector<TPackedMatch>& Matches() const { return fMatches; }
  const TPackedPointNumbers& Points() const { return *fMatches.front().Points; }
  // 0 with fewer than two matches; else what the matches save against
  // their own cheapest private points, less the shared set's size.
  int32_t CalcSavings() const;

 private:
  std::vector<TPackedMatch> fMatches;
};

class TPackedOptimizer {
 public:
  // Offers the header's three candidates (the second and third only when
  // they differ from the earlier ones).
  void AddItem(TTupleVariationHeader& aHeader);
  // The set with at least two matches and the largest savings (the first
  // on ties; savings of 0 qualify); nullptr when none.
  const TPackedSet* CalcCandidate() const;

 private:
  void AddMatch(TTupleVariationHeader* aHeader, const TPackedPointNumbers* aPoints, int32_t aVarSize);
  std::vector<std::unique_ptr<TPackedSet>> fSets;
};

}  // namespace quillane
