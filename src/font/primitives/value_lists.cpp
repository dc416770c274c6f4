/*
 * Implements the number lists: their stream forms, text forms, comparisons and the choice of
 * offset format. Loaders check the promised count against the stream before they touch the list,
 * then append through Add, so that each new item is reported to Notify. Offsets go through
 * Finalize between loading or editing and saving, because it fills the separate 16-bit list that
 * the short form is written from. Tuples and coordinates compare with tolerances that differ from
 * one method to the next, so the methods are not interchangeable.
 */
#include "font/primitives/value_lists.h"

#include <cmath>
#include <limits>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// A position beyond the end counts as nothing left instead of a negative size.
int64_t RemainingBytes(TStream& s) { return std::max<int64_t>(0, s.Size() - s.Position()); }

// Decimal, or hexadecimal after "$" or "0x" (with an optional sign); 0 for
// anything else.
int32_t CommaItemValue(std::string_view aItem) {
  const std::string item = Trim(aItem);
  std::string_view digits = item;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  // Refuses an "x" without a leading 0 before the conversion sees it, with or without a sign:
  // "x1F" gives 0, while "0x1F" gives 31.
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) return 0;
  int32_t value = 0;
  return TryStrToInt(item, value) ? value : 0;
}

// Round(d x 100000) as a comparer result, its sign kept even where the
// value leaves the 32-bit range.
int32_t ScaledDifference(double aDifference) {
  // A difference of 0.25 gives 25000, and one of 0.000004 rounds to 0 and counts as equal.
  const double r = std::nearbyint(aDifference * 100000);
  // NaN passes neither range test below, and converting it to an integer is undefined; it counts
  // as equal.
  if (std::isnan(r)) return 0;
  // The limits are tested before the cast, because casting a double outside the 32-bit range is
  // undefined.
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

}  // namespace

// ---- TIntegerList

void TIntegerList::Notify(const int32_t& aItem, TCollectionNotification aAction) {
  TValueList<int32_t>::Notify(aItem, aAction);
  // Changes that bypass Notify, such as Exchange and Sort, leave the flag alone. Copying with
  // operator= copies the other list's flag as well.
  fChanged = true;
}

void TIntegerList::LoadFromStream(TStream& aStream) {
  const int32_t count = ReadInt32(aStream);
  CheckStreamCount(aStream, count, 4);
  // Clear has to follow the count check, or a bad count would cost the caller the old values.
  // Loading zero values into an empty list reports nothing and so leaves the change flag as it
  // was.
  Clear();
  fItems.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) Add(ReadInt32(aStream));
}

void TIntegerList::LoadFromStreamLL13(TStream& aStream) {
  const uint32_t count = ReadUInt32BE(aStream);
  CheckStreamCount(aStream, count, 4);
  Clear();
  fItems.reserve(count);
  for (uint32_t i = 0; i < count; ++i) Add(static_cast<int32_t>(ReadUInt32BE(aStream)));
}

void TIntegerList::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t v : fItems) WriteInt32(aStream, v);
}

bool TIntegerList::Matches(const TIntegerList& aOther) const { return fItems == aOther.fItems; }

void TIntegerList::AddUnique(int32_t aValue) {
  if (!Contains(aValue)) Add(aValue);
}

bool TIntegerList::AllZero() const {
  return std::all_of(fItems.begin(), fItems.end(), [](int32_t v) { return v == 0; });
}

void TIntegerList::Assign(const TIntegerList& aOther) {
  // Without this test, assigning a list to itself would clear the source before it is read.
  if (&aOther == this) return;
  Clear();
  for (int32_t v : aOther.fItems) Add(v);
}

void TIntegerList::FromCommaSeparated(std::string_view aText) {
  Clear();
  if (aText.empty()) return;
  TStringList items;
  items.SetDelimiter(',');
  items.SetQuoteChar('"');
  items.SetDelimitedText(aText);
  // An item that is no number still takes its place as 0, so the positions of the others hold:
  // "3,,$10" gives 3, 0, 16.
  for (const std::string& item : items) Add(CommaItemValue(item));
}

std::string TIntegerList::ToCommaSeparated() const {
  std::string text;
  for (size_t i = 0; i < fItems.size(); ++i) {
    if (i > 0) text += ',';
    // Decimal in every display mode, so FromCommaSeparated reads the same values back.
    text += std::to_string(fItems[i]);
  }
  return text;
}

std::string TIntegerList::ToLogString() const {
  std::string text;
  for (int32_t v : fItems) text += std::to_string(v) + " | ";
  return text;
}

// ---- TOffsets

void TOffsets::Finalize() {
  // Starts from the 16-bit form with an empty list, so nothing of an earlier call survives. An
  // empty list stays in that form.
  fFormat = ofuint16;
  fOffsets16.Clear();
  if (Empty()) return;
  // Halved 16-bit offsets reach at most 131070.
  if (Last() >= 0x20000) {
    fFormat = ofuint32;
    return;
  }
  // The padding added so far shifts all later offsets. Offsets 0, 5, 8, 11 (items of 5, 3 and 3
  // bytes) become 0, 6, 10, 14, with pad growing to 1, 2 and 3. The sums are 64-bit so that they
  // cannot overflow.
  int64_t pad = 0;
  for (int32_t offset : fItems) {
    const int64_t even = (offset + pad + 1) & ~int64_t{1};  // rounded down to even
    // Offsets ascend, so only the last can reach the limit; an offset out
    // of order that does must not be cut to 16 bits either.
    if (even >= 0x20000) {
      // Padding alone can push offsets over the limit after some were stored; the partial 16-bit
      // list is dropped.
      fFormat = ofuint32;
      fOffsets16.Clear();
      return;
    }
    fOffsets16.Add(static_cast<int32_t>(even));
    pad = even - offset;
  }
}

void TOffsets::LoadFromFontStream(TStream& aStream, int32_t aCount, int32_t aFormat) {
  if (aFormat != 0 && aFormat != 1) return;
  // Widened before the addition and the multiplication, so that a huge count cannot overflow and
  // slip past the size check.
  const int64_t entries = int64_t{aCount} + 1;
  const int64_t entrySize = aFormat == 0 ? 2 : 4;
  if (aCount < 0 || entries * entrySize > RemainingBytes(aStream))
    RaiseFontExceptionFmt("The offset array of %d entries does not fit in the table data", {aCount});
  fItems.reserve(fItems.size() + static_cast<size_t>(entries));
  // Neither fFormat nor fOffsets16 is set here, so Finalize must run before Format, Size or
  // SaveToFontStream reflect the loaded offsets.
  for (int64_t i = 0; i < entries; ++i) {
    if (aFormat == 0)
      Add(int32_t{ReadUInt16BE(aStream)} * 2);
    else
      Add(static_cast<int32_t>(ReadUInt32BE(aStream)));
  }
}

void TOffsets::SaveToFontStream(TStream& aStream) const {
  if (fFormat == ofuint32) {
    for (int32_t v : fItems) WriteUInt32BE(aStream, static_cast<uint32_t>(v));
    return;
  }
  // Without Finalize the 16-bit offsets are missing or stale, and the table
  // would silently point its items at the wrong bytes.
  if (fOffsets16.Count() != Count())
    RaiseFontException("The offsets must be finalised before they are written in the 16-bit form");
  // Finalize stored even values below 0x20000, so the halving is exact and the result fits in 16
  // bits. Since the test above compares counts, an edit that keeps the count, such as Put, needs a
  // new Finalize too.
  for (int32_t v : fOffsets16) WriteUInt16BE(aStream, v / 2);
}

// ---- TSingleList

int32_t TSingleList::AddUnique(float aValue) {
  // Comparison is exact, so 0 and -0 share an entry, while a NaN equals nothing and is appended
  // each time.
  const int32_t index = IndexOf(aValue);
  return index >= 0 ? index : Add(aValue);
}

void TSingleList::Assign(const TSingleList& aSource) {
  if (&aSource == this) return;
  Clear();
  for (float v : aSource.fItems) Add(v);
}

float TSingleList::Pop() {
  // Copied before Delete removes it; on an empty list Last raises and nothing changes.
  const float value = Last();
  Delete(Count() - 1);
  return value;
}

// ---- TVarTuple

void TVarTuple::Assign(const TVarTuple& aSource) {
  if (&aSource == this) return;
  Clear();
  // Regions and masters copy tuples by the thousand: one allocation each.
  fItems.reserve(aSource.fItems.size());
  for (double v : aSource.fItems) Add(v);
}

double TVarTuple::Distance(const TVarTuple& aOther) const {
  double sum = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    // The other tuple is read through the checked index, so a shorter one raises; its surplus
    // coordinates are ignored.
    const double d = fItems[static_cast<size_t>(i)] - aOther[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}

double TVarTuple::DistanceToDefault() const {
  double sum = 0;
  for (double v : fItems) sum += v * v;
  return std::sqrt(sum);
}

bool TVarTuple::Equals(const TVarTuple* aOther) const {
  if (aOther == nullptr || aOther->Count() != Count()) return false;
  // Just under one step of 1/16384, so neighbouring F2Dot14 values stay distinct while smaller
  // rounding noise is accepted. The negated test below also makes NaN unequal.
  constexpr double kStep = 0.999 / 16384;
  for (size_t i = 0; i < fItems.size(); ++i)
    if (!(std::fabs(fItems[i] - aOther->fItems[i]) < kStep)) return false;
  return true;
}

bool TVarTuple::IsDefault() const {
  // Wider than the tolerance of Equals: a coordinate one F2Dot14 step from 0, about 0.000061, is
  // still default here but differs from 0 there. An empty tuple is default.
  return std::all_of(fItems.begin(), fItems.end(), [](double v) { return std::fabs(v) <= 1e-4; });
}

bool TVarTuple::OnAxis() const {
  // The default location and an empty tuple are on an axis too, as their count is 0.
  return std::count_if(fItems.begin(), fItems.end(), [](double v) { return std::fabs(v) >= 1e-4; }) <= 1;
}

std::string TVarTuple::ToLogString() const {
  std::string text;
  for (double v : fItems) text += FloatToDisplayText(v, true) + " | ";
  return text;
}

void TVarTuple::LoadFromStream(TStream& aStream, int32_t aAxisCount) {
  if (aAxisCount < 0 || int64_t{aAxisCount} * 2 > RemainingBytes(aStream))
    RaiseFontExceptionFmt("The tuple of %d coordinates does not fit in the table data", {aAxisCount});
  Clear();
  for (int32_t i = 0; i < aAxisCount; ++i) Add(ReadF2Dot14(aStream));
}

void TVarTuple::SaveToStream(TStream& aStream) const {
  for (double v : fItems) WriteF2Dot14(aStream, v);
}

void TVarTuple::LoadFromStreamEx2(TStream& aStream) {
  const int32_t count = ReadInt32(aStream);
  CheckStreamCount(aStream, count, 8);
  Clear();
  for (int32_t i = 0; i < count; ++i) Add(ReadDouble(aStream));
}

void TVarTuple::SaveToStreamEx2(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (double v : fItems) WriteDouble(aStream, v);
}

void TVarTuple::LoadFromStreamExOld(TStream& aStream) {
  const int32_t count = ReadInt32(aStream);
  // Two bytes per value here against eight in LoadFromStreamEx2; the streams carry no mark that
  // tells them apart, so the caller must know which form it has.
  CheckStreamCount(aStream, count, 2);
  Clear();
  for (int32_t i = 0; i < count; ++i) Add(ReadF2Dot14(aStream));
}

// ---- TVarCoordinates

// The coordinates are Singles, and so are their differences and tolerances.
bool TVarCoordinates::Equals(const TVarCoordinates* aOther) const {
  if (aOther == nullptr || aOther->Count() != Count()) return false;
  // Singles between 1024 and 2048 lie about 0.00012 apart, more than this tolerance, so from there
  // on only identical values are equal.
  for (size_t i = 0; i < fItems.size(); ++i)
    if (!(std::fabs(fItems[i] - aOther->fItems[i]) <= 1e-4f)) return false;
  return true;
}

bool TVarCoordinates::Less(const TVarCoordinates& aOther) const {
  if (aOther.Count() != Count()) return true;
  // The scan does not stop at a greater coordinate: (100, 5) is both Less and More than (200, 3).
  // That breaks the strict weak order Sort requires, so this must not serve as its predicate.
  for (size_t i = 0; i < fItems.size(); ++i) {
    const float a = fItems[i];
    const float b = aOther.fItems[i];
    if (a < b && !(std::fabs(a - b) <= 1e-7f)) return true;
  }
  return false;
}

bool TVarCoordinates::More(const TVarCoordinates& aOther) const {
  if (aOther.Count() != Count()) return true;
  for (size_t i = 0; i < fItems.size(); ++i) {
    const float a = fItems[i];
    const float b = aOther.fItems[i];
    if (a > b && !(std::fabs(a - b) <= 1e-7f)) return true;
  }
  return false;
}

void TVarCoordinates::LoadFromStreamLL14(TStream& aStream) {
  const int32_t count = ReadInt32(aStream);
  CheckStreamCount(aStream, count, 4);
  Clear();
  for (int32_t i = 0; i < count; ++i) Add(ReadSingle(aStream));
}

void TVarCoordinates::SaveToStreamLL14(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (float v : fItems) WriteSingle(aStream, v);
}

void TVarCoordinates::SaveToFontStream(TStream& aStream) const {
  for (float v : fItems) WriteFixed(aStream, v);
}

// ---- comparers

int32_t CompareVarTuples(const TVarTuple& a, const TVarTuple& b) {
  if (a.Count() != b.Count()) return a.Count() - b.Count();
  for (int32_t i = 0; i < a.Count(); ++i) {
    const int32_t d = ScaledDifference(a[i] - b[i]);
    if (d != 0) return d;
  }
  return 0;
}

int32_t CompareVarCoordinates(const TVarCoordinates& a, const TVarCoordinates& b) {
  if (a.Count() != b.Count()) return a.Count() - b.Count();
  for (int32_t i = 0; i < a.Count(); ++i) {
    // The subtraction is done in single precision and only then widened. A difference of 300 gives
    // 30000000; one of 30000 would give 3000000000 and is held at 2147483647.
    const int32_t d = ScaledDifference(static_cast<double>(a[i] - b[i]));
    if (d != 0) return d;
  }
  return 0;
}

}  // namespace quillane
