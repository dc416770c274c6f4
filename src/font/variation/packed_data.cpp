/*
 * Encodes and decodes point numbers and deltas as runs behind control bytes, and picks the point
 * set that saves most when several tuple variations share it. Loads append to the list and check
 * that a run's bytes are there before reading them; a save that raises for a bad value has written
 * nothing. The optimizer is first fed headers through AddItem, which groups equal candidate sets,
 * and CalcCandidate then compares the groups.
 */
#include "font/variation/packed_data.h"

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"
#include "font/variation/tuple_variations.h"

namespace quillane {

namespace {

// Readers of font data give 0 past the end: a run that the data does not
// hold is refused before it is read.
void CheckAvailable(TStream& aStream, int64_t aBytes, const char* aWhat) {
  if (aStream.Position() + aBytes > aStream.Size())
    RaiseFontExceptionFmt("The %s run past the end of the data", {aWhat});
}

}  // namespace

// ---- TPackedPointNumbers

void TPackedPointNumbers::LoadFromFontStream(TStream& aStream) {
  // Neither the list nor fUseAll is cleared here, so an object used before needs Reset first.
  const char* what = "packed point numbers";
  CheckAvailable(aStream, 1, what);
  int32_t count = ReadUInt8(aStream);
  if (count == 0) {
    fUseAll = true;
    return;
  }
  if ((count & 0x80) != 0) {
    CheckAvailable(aStream, 1, what);
    // The low seven bits are the high part of the count: 81 02 gives (1 << 8) | 2 = 258.
    count = ((count & 0x7F) << 8) | ReadUInt8(aStream);
  }
  int32_t point = 0;
  int32_t read = 0;
  while (read < count) {
    CheckAvailable(aStream, 1, what);
    const uint8_t control = ReadUInt8(aStream);
    const int32_t runCount = (control & 0x7F) + 1;
    const bool words = (control & 0x80) != 0;
    CheckAvailable(aStream, int64_t{runCount} * (words ? 2 : 1), what);
    for (int32_t i = 0; i < runCount; ++i) {
      // Stored numbers are differences, and point carries on across runs: bytes 5, 3 and 10 give
      // points 5, 8 and 18.
      point += words ? ReadUInt16BE(aStream) : ReadUInt8(aStream);
      Add(point);
    }
    read += runCount;
  }
}

void TPackedPointNumbers::SaveToFontStream(TStream& aStream) const {
  const int32_t count = Count();
  if (count == 0 || fUseAll) {
    WriteUInt8(aStream, 0);
    return;
  }
  if (count > 32767) RaiseFontExceptionFmt("Too many packed point numbers (%d)", {count});
  std::vector<int32_t> values(static_cast<size_t>(count));
  int32_t previous = 0;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t point = Get(j);
    // Also refuses a gap over 65535, which a 16-bit difference cannot hold. Equal neighbours pass,
    // as a difference of 0.
    if (point < previous || point > 65535 + previous) RaiseFontException("Packed point numbers not ascending");
    values[static_cast<size_t>(j)] = point - previous;
    previous = point;
  }
  // A count of 300 goes out as 81 2C, since 300 = 1 * 256 + 44.
  if (count < 128) {
    WriteUInt8(aStream, count);
  } else {
    WriteUInt8(aStream, (count / 256) + 0x80);
    WriteUInt8(aStream, count % 256);
  }
  int32_t pos = 0;
  while (pos < count) {
    // A run has one width throughout, so the differences 3, 200 and 4 make three runs.
    const bool words = values[static_cast<size_t>(pos)] > 128;
    int32_t n = 1;
    while (pos + n < count && n < 128 && (values[static_cast<size_t>(pos + n)] > 128) == words) ++n;
    WriteUInt8(aStream, (n - 1) + (words ? 0x80 : 0));
    for (int32_t i = 0; i < n; ++i) {
      const int32_t v = values[static_cast<size_t>(pos + i)];
      if (words)
        WriteUInt16BE(aStream, v & 0xFFFF);
      else
        WriteUInt8(aStream, v & 0xFF);
    }
    pos += n;
  }
}

// Saves for real, so it raises for the same lists as SaveToFontStream does.
int32_t TPackedPointNumbers::CalcDataSize() const {
  TMemoryStream stream;
  SaveToFontStream(stream);
  return static_cast<int32_t>(stream.Size());
}

void TPackedPointNumbers::AssignEx(const TPackedPointNumbers& aSource) {
  Assign(aSource);
  fUseAll = aSource.fUseAll;
}

bool TPackedPointNumbers::MatchesEx(const TPackedPointNumbers& aOther) const {
  if (fUseAll) return aOther.fUseAll;
  return Matches(aOther);
}

void TPackedPointNumbers::Reset() {
  Clear();
  fUseAll = false;
}

// ---- TPackedDeltas

void TPackedDeltas::LoadFromStream(TStream& aStream, int32_t aTotal) {
  // Checked between runs only, so the last run can overshoot; values already in the list count
  // towards the total.
  while (Count() < 2 * aTotal) {
    CheckAvailable(aStream, 1, "packed deltas");
    const uint8_t control = ReadUInt8(aStream);
    const int32_t runCount = (control & 0x3F) + 1;
    // Control 42 announces 3 words, so 6 bytes must be there; a zero run has no bytes to check.
    if ((control & 0x80) == 0) CheckAvailable(aStream, int64_t{runCount} * ((control & 0x40) != 0 ? 2 : 1), "packed deltas");
    if ((control & 0x80) != 0) {
      for (int32_t i = 0; i < runCount; ++i) Add(0);
    } else if ((control & 0x40) != 0) {
      for (int32_t i = 0; i < runCount; ++i) Add(ReadInt16BE(aStream));
    } else {
      for (int32_t i = 0; i < runCount; ++i) Add(ReadInt8(aStream));
    }
  }
}

namespace {

enum TDeltaKind { dkZero, dkByte, dkWord };

TDeltaKind DeltaKind(int32_t aValue) {
  if (aValue == 0) return dkZero;
  return aValue >= -128 && aValue <= 127 ? dkByte : dkWord;
}

}  // namespace

void TPackedDeltas::SaveToStream(TStream& aStream) const {
  const int32_t count = Count();
  for (int32_t v : *this)
    if (v < -32768 || v > 32767) RaiseFontExceptionFmt("Packed delta out of range (%d)", {v});
  const auto kindAt = [this](int32_t i) { return DeltaKind(Get(i)); };
  const auto plainRun = [&](int32_t aStart) {
    const TDeltaKind kind = kindAt(aStart);
    int32_t n = 1;
    while (aStart + n < count && n < 64 && kindAt(aStart + n) == kind) ++n;
    return n;
  };
  int32_t pos = 0;
  while (pos < count) {
    const TDeltaKind kind = kindAt(pos);
    int32_t n = plainRun(pos);
    // Folding saves control bytes: 5, 0, 7 becomes 02 05 00 07, four bytes, where separate runs
    // take five. Each round looks at the run after the merged part, so the 7 joins in the second
    // round. A plain run of 64 stays as it is, because any merge would pass 63.
    while (kind != dkZero && pos + n < count) {
      const int32_t next = pos + n;
      const TDeltaKind nextKind = kindAt(next);
      const int32_t nextRun = plainRun(next);
      const bool loneBeforeSame = nextRun == 1 && next + 1 < count && kindAt(next + 1) == kind;
      int32_t merged = 0;
      if (nextKind == kind)
        merged = n + nextRun;
      else if (kind == dkByte && nextKind == dkZero && loneBeforeSame)
        merged = n + 1;
      else if (kind == dkWord && nextKind == dkByte && loneBeforeSame)
        merged = n + 1;
      if (merged == 0 || merged > 63) break;
      n = merged;
    }
    if (kind == dkZero) {
      WriteUInt8(aStream, 0x80 + (n - 1));
    } else if (kind == dkWord) {
      WriteUInt8(aStream, 0x40 + (n - 1));
      for (int32_t i = 0; i < n; ++i) WriteInt16BE(aStream, Get(pos + i));
    } else {
      WriteUInt8(aStream, n - 1);
      for (int32_t i = 0; i < n; ++i) WriteInt8(aStream, Get(pos + i));
    }
    pos += n;
  }
}

// ---- TPackedOptimizer

int32_t TPackedSet::CalcSavings() const {
  if (fMatches.size() < 2) return 0;
  int32_t savings = 0;
  // With TotalSizeMin 40 and 30, VarSize 32 and 24, and 5 bytes of shared points, the result is 8
  // + 6 - 5 = 9; it can be negative.
  for (const TPackedMatch& match : fMatches) savings += match.Header->TotalSizeMin() - match.VarSize;
  return savings - Points().CalcDataSize();
}

void TPackedOptimizer::AddMatch(TTupleVariationHeader* aHeader, const TPackedPointNumbers* aPoints,
                                int32_t aVarSize) {
  for (const std::unique_ptr<TPackedSet>& set : fSets) {
    if (set->Points().MatchesEx(*aPoints)) {
      set->AddMatch(aHeader, aPoints, aVarSize);
      return;
    }
  }
  fSets.push_back(std::make_unique<TPackedSet>());
  fSets.back()->AddMatch(aHeader, aPoints, aVarSize);
}

void TPackedOptimizer::AddItem(TTupleVariationHeader& aHeader) {
  // The sets keep pointers to these lists, so the headers and their candidates must stay in place
  // while the optimizer is used.
  const TPackedPointNumbers& first = aHeader.CandidatePoints(0);
  const TPackedPointNumbers& second = aHeader.CandidatePoints(1);
  const TPackedPointNumbers& third = aHeader.CandidatePoints(2);
  AddMatch(&aHeader, &first, aHeader.CandidateVarSize(0));
  // A header enters a set once at most; twice would count its saving double.
  if (!second.MatchesEx(first)) AddMatch(&aHeader, &second, aHeader.CandidateVarSize(1));
  if (!third.MatchesEx(first) && !third.MatchesEx(second)) AddMatch(&aHeader, &third, aHeader.CandidateVarSize(2));
}

const TPackedSet* TPackedOptimizer::CalcCandidate() const {
  const TPackedSet* best = nullptr;
  // With this start and the strict comparison below, sharing at a loss is never chosen.
  int32_t bestSavings = -1;
  for (const std::unique_ptr<TPackedSet>& set : fSets) {
    if (set->Matches().size() < 2) continue;
    const int32_t savings = set->CalcSavings();
    if (savings > bestSavings) {
      bestSavings = savings;
      best = set.get();
    }
  }
  return best;
}

}  // namespace quillane
