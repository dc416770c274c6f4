/*
 * Holds kerning pairs in memory and moves them between the binary kern table, a plain counted pair
 * list and GPOS pair rules. Pairs enter in the order they are read or generated and are sorted
 * only when saving or removing duplicates needs it, so a flag records whether the order still
 * holds. Loading and the conversion from GPOS both finish by removing duplicates, where the pair
 * added first wins. The glyph selection keeps its own sorted flag in the same lazy way, and saving
 * a counted pair list consults it to filter pairs.
 */
#include "font/files/import/kern_table.h"

#include <algorithm>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/import/feature_array.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "rtl/format.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

namespace {

constexpr int32_t kPairSize = 6;
constexpr int64_t kSubtableHeaderSize = 6;
constexpr int32_t kPairAdjustmentKind = 2;

[[noreturn]] void RaiseKernIndexError() { throw EArgumentOutOfRangeException("Argument out of range"); }

// A glyph that a legacy table can name: at least one code point, and one
// above 0.
bool HasCodePoints(const TGlyphContainer& aGlyph) {
  // A sole mapping to code point 0 does not count, but a glyph with two mappings passes even when
  // its first is 0.
  return aGlyph.MapCount() > 0 && (aGlyph.FirstCodePoint() > 0 || aGlyph.MapCount() > 1);
}

}  // namespace

// ---- TTableKern

TTableKern::TTableKern(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableKern", "kern", aTableTag);
}

// Pairs over the limit are dropped silently. The new pair goes at the end whatever its glyphs are,
// so the sorted flag must fall here or SortPairs would skip its work.
void TTableKern::AddKerningPairNew(uint16_t aGlyphLeft, uint16_t aGlyphRight, int16_t aKernValue) {
  if (Count() >= kMaxPairs) return;
  auto pair = std::make_unique<TKerningPairEx>();
  pair->Left = aGlyphLeft;
  pair->Right = aGlyphRight;
  pair->Value = aKernValue;
  fPairs.push_back(std::move(pair));
  fPairsAreSorted = false;
}

// The reference points into a separately allocated pair, so adding or sorting leaves it valid;
// removing that pair or clearing the table ends its life.
TKerningPairEx& TTableKern::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseKernIndexError();
  return *fPairs[static_cast<size_t>(aIndex)];
}

void TTableKern::SortPairs() {
  if (fPairsAreSorted) return;
  // The sort must be stable: equal pairs keep the order in which they were added, and
  // RemoveDuplicates relies on that to keep the earliest value.
  std::stable_sort(fPairs.begin(), fPairs.end(), [](const auto& a, const auto& b) {
    return a->Left != b->Left ? a->Left < b->Left : a->Right < b->Right;
  });
  fPairsAreSorted = true;
}

// Matches by address, not by glyphs or value, and destroys the pair. A pointer that is not in the
// list changes nothing, and the order of the rest is kept, so the sorted flag stays true.
void TTableKern::Remove(const TKerningPairEx* aPair) {
  const auto it = std::find_if(fPairs.begin(), fPairs.end(), [aPair](const auto& p) { return p.get() == aPair; });
  if (it != fPairs.end()) fPairs.erase(it);
}

void TTableKern::RemoveDuplicates() {
  if (Count() < 2) return;
  SortPairs();
  // Walking down from the end keeps the lower indexes valid after an erase. Each pair is compared
  // with the one before it and the later one goes: (5, 7, -20) added before (5, 7, -40) leaves
  // -20.
  for (size_t i = fPairs.size() - 1; i >= 1; --i) {
    const TKerningPairEx& pair = *fPairs[i];
    const TKerningPairEx& before = *fPairs[i - 1];
    if (pair.Left == before.Left && pair.Right == before.Right) {
      TWarningCollector::AddFmt("kern table has same kerning pair twice (%d, %d) (or more).",
                                {pair.Left, pair.Right});
      fPairs.erase(fPairs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// A linear search, because the list may be unsorted at this point.
int32_t TTableKern::KerningPairIndex(uint16_t aLeft, uint16_t aRight) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (fPairs[static_cast<size_t>(i)]->Left == aLeft && fPairs[static_cast<size_t>(i)]->Right == aRight) return i;
  return -1;
}

void TTableKern::LoadFromStream(TStream& aStream) {
  Clear();
  const int64_t start = aStream.Position();
  const int64_t size = aStream.Size();
  Version = ReadUInt16BE(aStream);
  const uint16_t nTables = ReadUInt16BE(aStream);
  bool read = false;
  // The first subtable follows the two 16-bit fields of the table header.
  int64_t subtable = start + 4;
  for (uint16_t t = 0; t < nTables; ++t) {
    if (subtable + kSubtableHeaderSize > size) break;
    // Each round seeks to its own subtable, so a branch that only warns need not consume the body.
    aStream.SetPosition(subtable);
    const uint16_t version = ReadUInt16BE(aStream);
    const uint16_t length = ReadUInt16BE(aStream);
    const uint16_t coverage = ReadUInt16BE(aStream);
    // The high byte of the coverage selects the format: 0x0001 gives format 0, 0x0201 gives format
    // 2.
    const int32_t format = coverage >> 8;
    if (format == 0 && version == 0) {
      // Only the first format 0 subtable supplies pairs; a later one of version 0 is passed over
      // without a warning.
      if (!read) {
        read = true;
        if (subtable + kSubtableHeaderSize + 8 > size) break;
        const uint16_t nPairs = ReadUInt16BE(aStream);
        const uint16_t searchRange = ReadUInt16BE(aStream);
        const uint16_t entrySelector = ReadUInt16BE(aStream);
        const uint16_t rangeShift = ReadUInt16BE(aStream);
        const TBinarySearchHeader expected = CalcBinarySearchHeader(nPairs, kPairSize);
        if (searchRange != expected.SearchRange)
          TWarningCollector::AddFmt("Integrity: Kern SubtableFormat0 SearchRange not correct (%d should be %d).",
                                    {searchRange, expected.SearchRange});
        if (entrySelector != expected.EntrySelector)
          TWarningCollector::AddFmt("Integrity: Kern SubtableFormat0 EntrySelector not correct (%d should be %d).",
                                    {entrySelector, expected.EntrySelector});
        if (rangeShift != expected.RangeShift)
          TWarningCollector::AddFmt("Integrity: Kern SubtableFormat0 RangeShift not correct (%d should be %d).",
                                    {rangeShift, expected.RangeShift});
        // A count beyond the table must not add pairs of zeros.
        const int64_t present = std::min<int64_t>(nPairs, (size - aStream.Position()) / kPairSize);
        // The number present is the whole pairs left in the stream: 10 claimed with 20 bytes left
        // gives 3, and the 2 spare bytes are ignored.
        if (present < nPairs)
          TWarningCollector::AddFmt("Integrity: Kern SubtableFormat0 holds only %d of %d pairs.",
                                    {static_cast<int32_t>(present), static_cast<int32_t>(nPairs)});
        for (int64_t i = 0; i < present; ++i) {
          const uint16_t left = ReadUInt16BE(aStream);
          const uint16_t right = ReadUInt16BE(aStream);
          AddKerningPairNew(left, right, ReadInt16BE(aStream));
        }
        if (nPairs != 0) RemoveDuplicates();
      }
    } else if (format == 0) {
      TWarningCollector::AddFmt("Unsupported Kern SubtableVersion: FormatType %d SubtableVersion %d.",
                                {format, static_cast<int32_t>(version)});
    } else if (format == 2) {
      TWarningCollector::AddFmt("Unsupported Kern FormatType %d Version %d.", {format, static_cast<int32_t>(version)});
    } else {
      TWarningCollector::AddFmt("Unknown Kern FormatType %d Version %d.", {format, static_cast<int32_t>(version)});
    }
    // A length shorter than the header leads back into this subtable: every
    // later "subtable" would be this one again (65,535 warnings from ten
    // bytes), so the walk ends here.
    if (length < kSubtableHeaderSize) break;
    // Advances by the declared length, not by the bytes read, so subtables that were not read are
    // stepped over too.
    subtable += length;
  }
}

void TTableKern::SaveToStream(TStream& aStream) {
  // Checked before the first write, so a refusal leaves the stream untouched. The limit is 10,920
  // pairs: 14 + 6 * 10,920 = 65,534 still fits the 16-bit length.
  if (Count() > kMaxSavedPairs)
    throw FontException(Format("Too many kerning pairs for a kern table (%d)", {Count()}));
  SortPairs();
  WriteUInt16BE(aStream, Version);
  // An empty table is just the version and a subtable count of 0.
  if (fPairs.empty()) {
    WriteUInt16BE(aStream, 0);
    return;
  }
  const TBinarySearchHeader header = CalcBinarySearchHeader(static_cast<uint32_t>(Count()), kPairSize);
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  // The 14 bytes are the 6-byte subtable header and the four 16-bit search fields; two pairs give
  // a length of 26.
  WriteUInt16BE(aStream, kPairSize * Count() + 14);
  // Coverage 1 leaves the high byte 0, which LoadFromStream reads back as format 0.
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, Count());
  WriteUInt16BE(aStream, header.SearchRange);
  WriteUInt16BE(aStream, header.EntrySelector);
  WriteUInt16BE(aStream, header.RangeShift);
  for (const auto& pair : fPairs) {
    WriteUInt16BE(aStream, pair->Left);
    WriteUInt16BE(aStream, pair->Right);
    WriteInt16BE(aStream, pair->Value);
  }
}

// Appends to the pairs already held and removes no duplicates. SaveKerningPairsToStream writes
// last first, so a round trip through both reverses the list order.
void TTableKern::LoadKerningPairsFromStream(TStream& aStream) {
  const uint16_t count = ReadUInt16BE(aStream);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t left = ReadUInt16BE(aStream);
    const uint16_t right = ReadUInt16BE(aStream);
    AddKerningPairNew(left, right, ReadInt16BE(aStream));
  }
}

void TTableKern::SaveKerningPairsToStream(TStream& aStream, TSelectedGlyphList& aSelection) {
  const int64_t countAt = aStream.Position();
  // A placeholder: the number of pairs that pass the filter is known only after the loop.
  WriteUInt16BE(aStream, 0);
  int32_t written = 0;
  for (size_t i = fPairs.size(); i-- > 0;) {
    const TKerningPairEx& pair = *fPairs[i];
    // One selected glyph on either side is enough to keep a pair.
    if (aSelection.Count() != 0 && !aSelection.GetSelected(pair.Left) && !aSelection.GetSelected(pair.Right))
      continue;
    WriteUInt16BE(aStream, pair.Left);
    WriteUInt16BE(aStream, pair.Right);
    WriteInt16BE(aStream, pair.Value);
    ++written;
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(countAt);
  WriteUInt16BE(aStream, written);
  // Returns to the end of the pairs, so that whatever the caller writes next does not overwrite
  // them.
  aStream.SetPosition(end);
}

// ---- TKerningConverter

TAbstractFeatureSetLookup* TKerningConverter::KernToGPOS(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable) {
  TAbstractFeatureSetLookup* lookup = aFeatureSet.AddLookup(TGPOSPairLookup::Class());
  // TOpenTypeImporter::ImportLegacyKern finds the lookup again by this exact name, so the two
  // strings must change together.
  lookup->SetName("KerningFromKernTable");
  auto* subtable = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
  TFontMaster* defaultMaster = aFeatureSet.FontContainer()->FontMasters().DefaultMaster();
  TGlyphClassList& classes = aFeatureSet.GlyphClasses();
  TFastGlyphIdScope fast(classes);
  for (int32_t i = 0; i < aKernTable.Count(); ++i) {
    const TKerningPairEx& pair = aKernTable.Get(i);
    TGlyphClass* first = classes.ForceByGlyphId(pair.Left);
    TGlyphClass* second = classes.ForceByGlyphId(pair.Right);
    TGPOSPair& rule = subtable->AddPair(first, second);
    rule.LayersFirst().AddMaster(defaultMaster).Value().SetXAdvance(pair.Value);
    rule.LayersSecond().AddMaster(defaultMaster);
  }
  return lookup;
}

void TKerningConverter::GPOSToKern(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable) {
  aKernTable.Clear();
  TOpenTypeFeatureArray rows(&aFeatureSet);
  rows.RemoveGSUB();
  rows.RemoveAllGPOSLookupsExcept(kPairAdjustmentKind);
  rows.RemoveDuplicateLookups();
  constexpr uint16_t kXAdvance = 4;
  for (const TOpenTypeFeatureArrayEntry& row : rows.Entries()) {
    for (TAbstractFeatureSetLookupSub* sub : row.Lookup->SubTables()) {
      auto* pairs = dynamic_cast<TGPOSPairLookupSub*>(sub);
      if (pairs == nullptr) continue;
      // A kern pair holds one advance value, so a subtable qualifies only if its left format is
      // exactly x-advance and its right format is empty. A left format of 5, which adds a
      // placement, is skipped whole.
      if (pairs->Items().GetValueFormatsLeft() != kXAdvance || pairs->Items().GetValueFormatsRight() != 0) continue;
      for (int32_t p = 0; p < pairs->Items().Count(); ++p) {
        const TGPOSPair& rule = pairs->Items().Items(p);
        const TGPOSValueLayerMasterPrimary* layer = rule.LayersFirst().DefaultMaster();
        // A rule without a layer at the default master counts as 0 and is skipped below.
        const int16_t value = layer != nullptr ? layer->Value().XAdvance() : 0;
        if (value == 0 || rule.HasNoClass()) continue;
        const TGlyphContainerList& firsts = rule.ClassFirst()->Glyphs();
        const TGlyphContainerList& seconds = rule.ClassSecond()->Glyphs();
        // Class rules are expanded into single pairs: 3 left glyphs and 4 right glyphs, all with
        // code points, give 12 pairs. Pairs past kMaxPairs are dropped as they are added.
        for (int32_t a = 0; a < firsts.Count(); ++a) {
          const TGlyphContainer* left = firsts.Items(a);
          if (!HasCodePoints(*left)) continue;
          for (int32_t b = 0; b < seconds.Count(); ++b) {
            const TGlyphContainer* right = seconds.Items(b);
            if (!HasCodePoints(*right)) continue;
            aKernTable.AddKerningPairNew(static_cast<uint16_t>(left->GlyphIndex()),
                                         static_cast<uint16_t>(right->GlyphIndex()), value);
          }
        }
      }
    }
  }
  // Overlapping classes can yield the same pair more than once; the rule visited first keeps its
  // value.
  aKernTable.RemoveDuplicates();
}

// ---- TSelectedGlyphList

int32_t TSelectedGlyphList::GetItems(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseKernIndexError();
  return fItems[static_cast<size_t>(aIndex)];
}

void TSelectedGlyphList::EnsureSorted() {
  if (fSorted) return;
  std::sort(fItems.begin(), fItems.end());
  fSorted = true;
}

// Not const, because the binary search needs ascending order and may have to sort first.
bool TSelectedGlyphList::GetSelected(int32_t aGlyphIndex) {
  EnsureSorted();
  return std::binary_search(fItems.begin(), fItems.end(), aGlyphIndex);
}

void TSelectedGlyphList::SetSelected(int32_t aGlyphIndex, bool aValue) {
  EnsureSorted();
  // The lower bound is both the place to look and the place to insert: adding 5 to {3, 9} puts it
  // before 9, so the list stays sorted without another sort. Selecting a glyph that is already
  // there changes nothing.
  const auto it = std::lower_bound(fItems.begin(), fItems.end(), aGlyphIndex);
  const bool found = it != fItems.end() && *it == aGlyphIndex;
  if (!aValue && found) fItems.erase(it);
  if (aValue && !found) fItems.insert(it, aGlyphIndex);
}

void TSelectedGlyphList::SelectSingleGlyph(int32_t aGlyphIndex) {
  Clear();
  SetSelected(aGlyphIndex, true);
}

void TSelectedGlyphList::Exclude(const TSelectedGlyphList& aSource) {
  for (const int32_t glyph : aSource.fItems) SetSelected(glyph, false);
}

void TSelectedGlyphList::DeleteLast(int32_t aCount) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size and
  // empty the list.
  const size_t n = std::min<size_t>(fItems.size(), static_cast<size_t>(std::max(aCount, 0)));
  fItems.resize(fItems.size() - n);
}

void TSelectedGlyphList::Assign(const TSelectedGlyphList& aSource) {
  fItems = aSource.fItems;
  // Forces a sort at the next lookup, whatever order the source was in.
  fSorted = false;
}

void TSelectedGlyphList::LoadFromStream(TStream& aStream) {
  int32_t count = 0;
  aStream.ReadBuffer(&count, sizeof count);
  // The count comes from the stream, so it is checked before it sizes the vector.
  CheckStreamCount(aStream, count, sizeof(int32_t));
  fItems.resize(static_cast<size_t>(count));
  if (count > 0) aStream.ReadBuffer(fItems.data(), static_cast<int64_t>(count) * 4);
  // The stored order is not trusted to be ascending; the next lookup or change sorts it.
  fSorted = false;
}

void TSelectedGlyphList::SaveToStream(TStream& aStream) const {
  const int32_t count = Count();
  aStream.WriteBuffer(&count, sizeof count);
  if (count > 0) aStream.WriteBuffer(fItems.data(), static_cast<int64_t>(count) * 4);
}

}  // namespace quillane
