// The measured lookups of one GSUB or GPOS writing. Every lookup of the set
// is serialised once on its own to learn the size of its Lookup table, its
// subtables and their shared pieces. From that the list decides which
// lookups share the Lookup table of an earlier equal lookup, which are
// written as extension lookups so that every 16-bit offset of the
// LookupList stays in reach, by how much the Lookup tables alone overrun,
// and how large the subtable area will be. The writer checks its real
// output against these measures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/layout/model/feature_set.h"

namespace quillane {

// One subtable: its bytes written alone (only measured, never written to
// the font) and, for an extension lookup, where the writer put its body and
// its Extension subtable.
class TLookupSub {
 public:
  explicit TLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) : fLookupSub(aLookupSub) {}

  TAbstractFeatureSetLookupSub* LookupSub() const { return fLookupSub; }
  TOpenTypeFeatureFontStream& Stream() { return fStream; }
  int32_t Size() const { return static_cast<int32_t>(const_cast<TOpenTypeFeatureFontStream&>(fStream).Size()); }
  // Within the writer's extension area.
  int32_t ExtensionOffset() const { return fExtensionOffset; }
  void SetExtensionOffset(int32_t aValue) { fExtensionOffset = aValue; }
  // Within the writer's subtable area: the 8-byte Extension subtable.
  int32_t LookupOffset() const { return fLookupOffset; }
  void SetLookupOffset(int32_t aValue) { fLookupOffset = aValue; }

 private:
  TOpenTypeFeatureFontStream fStream;
  int32_t fExtensionOffset = 0;
  int32_t fLookupOffset = 0;
  TAbstractFeatureSetLookupSub* fLookupSub = nullptr;
};

class TLookup {
 public:
  explicit TLookup(TAbstractFeatureSetLookup* aLookup) : fLookup(aLookup) {}

  TAbstractFeatureSetLookup* Lookup() const { return fLookup; }
  int32_t Count() const { return static_cast<int32_t>(fSubs.size()); }
  TLookupSub& Items(int32_t aIndex) const { return *fSubs.at(static_cast<size_t>(aIndex)); }
  TLookupSub& Add(TAbstractFeatureSetLookupSub* aLookupSub);
  // The sizes of the subtables written alone.
  int32_t Size() const { return fSize; }
  // The bytes of their shared pieces laid out for this lookup alone.
  int32_t OptiSize() const { return fOptiSize; }
  bool Extended() const { return fExtended; }
  // The Lookup table's position within the writer's Lookup tables.
  int32_t Offset() const { return fOffset; }
  void SetOffset(int32_t aValue) { fOffset = aValue; }
  // The earlier equal lookup whose Lookup table this one shares; nil when
  // it has its own.
  TLookup* Dupe() const { return fDupe; }
  // What writing it as an extension lookup saves.
  int64_t ExtensionSaving() const {
    return static_cast<int64_t>(fSize) + fOptiSize - 8 * static_cast<int64_t>(Count());
  }

 private:
  friend class TLookupObjectList;

  std::vector<std::unique_ptr<TLookupSub>> fSubs;
  int32_t fSize = 0;
  int32_t fOptiSize = 0;
  TAbstractFeatureSetLookup* fLookup = nullptr;
  bool fExtended = false;
  int32_t fOffset = 0;
  TLookup* fDupe = nullptr;
};

// A plain list of lookup records.
class TLookupRefList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TLookup* Items(int32_t aIndex) const { return fItems.at(static_cast<size_t>(aIndex)); }
  void Add(TLookup* aLookup) { fItems.push_back(aLookup); }
  // Ascending by ExtensionSaving; equal keys keep their list order, so the
  // output stays the same from run to run.
  void SortByStreamSize();

 private:
  std::vector<TLookup*> fItems;
};

class TLookupObjectList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TLookup& Items(int32_t aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }
  // The records of the set's lookups, in LookupList order, measured; run
  // once, after the set was prepared for saving.
  void Build(const TOpenTypeFeatureSet& aFeatureSet);

  // The bytes of all Lookup tables written (shared ones once).
  int32_t LookupHeaderSize() const { return fLookupHeaderSize; }
  // By how many percent, in steps of 5, the Lookup tables alone exceed
  // 65,535 bytes; 0 or negative when they fit.
  int32_t OverrunPercentage() const { return fOverrunPercentage; }
  // The size of the subtable area before its shared pieces.
  int32_t OptimizerOffset() const { return fOptimizerOffset; }

 private:
  std::vector<std::unique_ptr<TLookup>> fItems;
  int32_t fLookupHeaderSize = 0;
  int32_t fOverrunPercentage = 0;
  int32_t fOptimizerOffset = 0;
};

// 5 times 20 * (aLookupHeaderSize / 65535 - 1), rounded halves to even.
int32_t LookupOverrunPercentage(int32_t aLookupHeaderSize);

}  // namespace quillane
