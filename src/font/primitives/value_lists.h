// The number lists of the font engine: TIntegerList (glyph indexes, code
// points and values of every kind, with a change flag), TOffsets (the
// offsets of a table's per-glyph data array in the 16-bit or 32-bit form),
// TSingleList (single-precision values), TVarTuple (a normalised location
// in the design space of a variable font) and TVarCoordinates (the
// user-space axis coordinates of an instance).
//
// Each is a TValueList of its element type: an ordered list whose indexed
// access is checked (EArgumentOutOfRangeException "Argument out of range")
// and which reports every item added, removed or extracted through one
// overridable notification.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/exception.h"
#include "rtl/work_meter.h"
#include "rtl/streams.h"

namespace quillane {

enum TCollectionNotification : uint8_t { cnAdded, cnRemoved, cnExtracted };

template <class T>
class TValueList {
 public:
  TValueList() = default;
  TValueList(const TValueList&) = default;
  TValueList& operator=(const TValueList&) = default;
  virtual ~TValueList() = default;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool Empty() const { return fItems.empty(); }

  const T& Get(int32_t aIndex) const {
    CheckIndex(aIndex);
    return fItems[static_cast<size_t>(aIndex)];
  }
  const T& operator[](int32_t aIndex) const { return Get(aIndex); }
  // Replaces an item: the old one is reported removed, the new one added.
  void Put(int32_t aIndex, const T& aValue) {
    CheckIndex(aIndex);
    T old = fItems[static_cast<size_t>(aIndex)];
    fItems[static_cast<size_t>(aIndex)] = aValue;
    Notify(old, cnRemoved);
    Notify(aValue, cnAdded);
  }
  const T& First() const { return Get(0); }
  const T& Last() const { return Get(Count() - 1); }

  int32_t Add(const T& aValue) {
    fItems.push_back(aValue);
    Notify(aValue, cnAdded);
    return Count() - 1;
  }
  void AddRange(std::initializer_list<T> aValues) {
    for (const T& v : aValues) Add(v);
  }
  // aIndex may be Count (append).
  void Insert(int32_t aIndex, const T& aValue) {
    if (aIndex < 0 || aIndex > Count()) RaiseOutOfRange();
    fItems.insert(fItems.begin() + aIndex, aValue);
    Notify(aValue, cnAdded);
  }
  void Delete(int32_t aIndex) {
    CheckIndex(aIndex);
    T old = fItems[static_cast<size_t>(aIndex)];
    fItems.erase(fItems.begin() + aIndex);
    Notify(old, cnRemoved);
  }
  // Removes the item and reports it extracted rather than removed.
  T Extract(int32_t aIndex) {
    CheckIndex(aIndex);
    T old = fItems[static_cast<size_t>(aIndex)];
    fItems.erase(fItems.begin() + aIndex);
    Notify(old, cnExtracted);
    return old;
  }
  // Every item is reported removed, the last first.
  void Clear() {
    while (!fItems.empty()) {
      T old = fItems.back();
      fItems.pop_back();
      Notify(old, cnRemoved);
    }
  }
  // Exchanging and sorting report nothing.
  void Exchange(int32_t aIndex1, int32_t aIndex2) {
    CheckIndex(aIndex1);
    CheckIndex(aIndex2);
    std::swap(fItems[static_cast<size_t>(aIndex1)], fItems[static_cast<size_t>(aIndex2)]);
  }
  // aLess must be a strict weak order; equal items keep their order.
  template <class Less>
  void Sort(Less aLess) {
    // Lists are often sorted already (a glyph's code points, asked for its
    // preferred one again and again): a stable sort would leave them as
    // they are.
    if (std::is_sorted(fItems.begin(), fItems.end(), aLess)) return;
    std::stable_sort(fItems.begin(), fItems.end(), aLess);
  }

  // Exact comparison; -1 when absent.
  int32_t IndexOf(const T& aValue) const {
    return ChargedSearch(fItems.begin(), fItems.end(), [&aValue](const T& aOther) { return aOther == aValue; });
  }
  bool Contains(const T& aValue) const { return IndexOf(aValue) >= 0; }

  const std::vector<T>& Items() const { return fItems; }
  typename std::vector<T>::const_iterator begin() const { return fItems.begin(); }
  typename std::vector<T>::const_iterator end() const { return fItems.end(); }

 protected:
  virtual void Notify(const T& /*aItem*/, TCollectionNotification /*aAction*/) {}

  void CheckIndex(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseOutOfRange();
  }
  [[noreturn]] static void RaiseOutOfRange() { throw EArgumentOutOfRangeException("Argument out of range"); }

  std::vector<T> fItems;
};

// ---- TIntegerList

class TIntegerList : public TValueList<int32_t> {
 public:
  // An Int32 count, then that many Int32 values (native order). A negative
  // count, or one that promises more values than the stream holds, raises
  // EReadError and leaves the list as it was.
  void LoadFromStream(TStream& aStream);
  // The project form of generation 13: a big-endian uint32 count, then that
  // many big-endian uint32 values; checked like LoadFromStream.
  void LoadFromStreamLL13(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

  // The same count and the same values in the same order.
  bool Matches(const TIntegerList& aOther) const;
  void Swap(int32_t aIndex1, int32_t aIndex2) { Exchange(aIndex1, aIndex2); }
  // Appends the value when it is not in the list yet.
  void AddUnique(int32_t aValue);
  // True for an empty list too.
  bool AllZero() const;
  void Assign(const TIntegerList& aOther);

  // Clears, then splits the text by the string list's delimited-text rules
  // with ",": blanks and control characters also end an item outside double
  // quotes, and empty items count. Each trimmed item is a decimal integer or
  // hexadecimal after "$" or "0x"; anything else gives 0.
  void FromCommaSeparated(std::string_view aText);
  // The values in decimal joined by "," without blanks.
  std::string ToCommaSeparated() const;
  // Every value in decimal followed by " | ".
  std::string ToLogString() const;

  // Set by every item added, removed or extracted.
  bool Changed() const { return fChanged; }
  void ResetChanges() { fChanged = false; }

 protected:
  void Notify(const int32_t& aItem, TCollectionNotification aAction) override;

 private:
  bool fChanged = false;
};

// ---- TOffsets

// The byte offsets of a table's per-glyph data array: one more than the
// number of items, the last being the end of the data.
class TOffsets : public TIntegerList {
 public:
  // Chooses the form before writing: 16-bit when the offsets, moved up to
  // even values with the padding accumulated, stay below 0x20000; else
  // 32-bit. In the 16-bit form the writer of the items pads each item with
  // zero bytes up to the next value of Offsets16.
  void Finalize();
  // Count x 4 in the 32-bit form, Count x 2 in the 16-bit form.
  int64_t Size() const { return int64_t{Count()} * (fFormat == ofuint32 ? 4 : 2); }
  TOffsetFormat Format() const { return fFormat; }
  const TIntegerList& Offsets16() const { return fOffsets16; }

  // Appends aCount + 1 offsets without clearing first: format 0 reads
  // big-endian uint16 values and stores each doubled, format 1 big-endian
  // uint32 values, any other format nothing. A negative count, or one whose
  // offsets reach past the end of the stream, raises FontException and
  // appends nothing.
  void LoadFromFontStream(TStream& aStream, int32_t aCount, int32_t aFormat);
  // 16-bit form: each value of Offsets16 halved as big-endian uint16;
  // 32-bit form: each offset as big-endian uint32. Writing the 16-bit form
  // of offsets that Finalize has not prepared raises FontException.
  void SaveToFontStream(TStream& aStream) const;

 private:
  TIntegerList fOffsets16;
  TOffsetFormat fFormat = ofuint16;
};

// ---- TSingleList

class TSingleList : public TValueList<float> {
 public:
  // The index of an equal value (exact comparison), else appends the value
  // and returns its new index.
  int32_t AddUnique(float aValue);
  void Assign(const TSingleList& aSource);
  // Returns and removes the last value; raises EArgumentOutOfRangeException
  // on an empty list.
  float Pop();
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
};

// ---- TVarTuple

// A location in the design space: coordinate i belongs to axis i,
// normalised to -1 .. 1, 0 being the default location.
class TVarTuple : public TValueList<double> {
 public:
  void Assign(const TVarTuple& aSource);
  // The Euclidean distance over this tuple's coordinates (the other tuple
  // must have at least as many).
  double Distance(const TVarTuple& aOther) const;
  double DistanceToDefault() const;
  // Only a tuple of the same count whose every coordinate differs from this
  // one's by less than one F2Dot14 step (0.999 / 16384); false for null.
  bool Equals(const TVarTuple* aOther) const;
  bool Equals(const TVarTuple& aOther) const { return Equals(&aOther); }
  // Every coordinate is 0 within 1e-4.
  bool IsDefault() const;
  // At most one coordinate differs from 0 by 1e-4 or more.
  bool OnAxis() const;
  // Every coordinate in the user's "0.#####" followed by " | ".
  std::string ToLogString() const;

  // Font data: clears and reads aAxisCount big-endian F2Dot14 coordinates
  // (a negative count or one past the stream's end raises FontException and
  // leaves the tuple as it was).
  void LoadFromStream(TStream& aStream, int32_t aAxisCount);
  // Every coordinate as big-endian F2Dot14, without a count.
  void SaveToStream(TStream& aStream) const;
  // Project streams: an Int32 count and native Doubles.
  void LoadFromStreamEx2(TStream& aStream);
  void SaveToStreamEx2(TStream& aStream) const;
  // Older project streams: an Int32 count, then big-endian F2Dot14 values.
  void LoadFromStreamExOld(TStream& aStream);
};

// ---- TVarCoordinates

// User-space values, one per axis.
class TVarCoordinates : public TSingleList {
 public:
  // Only coordinates of the same count, pairwise equal within 1e-4; false
  // for null.
  bool Equals(const TVarCoordinates* aOther) const;
  bool Equals(const TVarCoordinates& aOther) const { return Equals(&aOther); }
  // True when the counts differ, or when any coordinate is smaller (More:
  // greater) than the other's and not equal within 1e-7. Neither is a
  // lexicographic order: both can be true at once.
  bool Less(const TVarCoordinates& aOther) const;
  bool More(const TVarCoordinates& aOther) const;
  // The project form of generation 14: an Int32 count and native Singles.
  void LoadFromStreamLL14(TStream& aStream);
  void SaveToStreamLL14(TStream& aStream) const;
  // Every coordinate as big-endian 16.16 Fixed, without a count (the
  // coordinates of an fvar instance record).
  void SaveToFontStream(TStream& aStream) const;
};

// Sorting comparers: count(a) - count(b) when the counts differ; otherwise
// Round((a[i] - b[i]) x 100000) at the first index where that is not 0
// (held to the 32-bit range); else 0.
int32_t CompareVarTuples(const TVarTuple& a, const TVarTuple& b);
int32_t CompareVarCoordinates(const TVarCoordinates& a, const TVarCoordinates& b);

}  // namespace quillane
