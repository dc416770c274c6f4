// TGlyphKeyedIndex: a map from glyphs to values that the lookups' indexes
// build once and then only search, at every glyph of a run. The keys are
// kept sorted in one array and searched by halves: no division per search
// (as a hash table's bucket needs) and the keys close together in memory.
// Most searches find nothing (a lookup's rules hold few of a run's glyphs):
// a 512-bit digest of the keys answers most of those without the search.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quillane {

class TGlyphContainer;

// Whether a class's glyphs (aGlyphs, a glyph container list) are still
// exactly aCopy, in order: an index built from them is made again when not.
template <class TGlyphList>
bool GlyphsStillAre(const TGlyphList& aGlyphs, const std::vector<const TGlyphContainer*>& aCopy) {
  if (static_cast<size_t>(aGlyphs.Count()) != aCopy.size()) return false;
  for (int32_t g = 0; g < aGlyphs.Count(); ++g)
    if (aGlyphs.Items(g) != aCopy[static_cast<size_t>(g)]) return false;
  return true;
}

template <class TValue>
class TGlyphKeyedIndex {
 public:
  using TEntry = std::pair<const TGlyphContainer*, TValue>;

  // Of entries with the same glyph the first one counts.
  void Assign(std::vector<TEntry> aEntries) {
    std::stable_sort(aEntries.begin(), aEntries.end(), [](const TEntry& a, const TEntry& b) {
      return std::less<const TGlyphContainer*>()(a.first, b.first);
    });
    fKeys.clear();
    fValues.clear();
    fDigest.fill(0);
    fKeys.reserve(aEntries.size());
    fValues.reserve(aEntries.size());
    for (TEntry& entry : aEntries) {
      if (!fKeys.empty() && fKeys.back() == entry.first) continue;
      fKeys.push_back(entry.first);
      fValues.push_back(std::move(entry.second));
      const uint32_t bit = DigestBit(entry.first);
      fDigest[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
  }
  // nullptr when the glyph has no entry.
  const TValue* Find(const TGlyphContainer* aGlyph) const {
    const uint32_t bit = DigestBit(aGlyph);
    if ((fDigest[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return nullptr;
    const auto it = std::lower_bound(fKeys.begin(), fKeys.end(), aGlyph, std::less<const TGlyphContainer*>());
    if (it == fKeys.end() || *it != aGlyph) return nullptr;
    return &fValues[static_cast<size_t>(it - fKeys.begin())];
  }

 private:
  // One of 512 bits for a glyph: its address's bits above the allocation
  // granule, mixed by a multiplication, the top nine.
  static uint32_t DigestBit(const TGlyphContainer* aGlyph) {
    const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(aGlyph));
    return static_cast<uint32_t>(((address >> 4) * 0x9E3779B97F4A7C15ull) >> 55);
  }

  std::vector<const TGlyphContainer*> fKeys;
  std::vector<TValue> fValues;
  std::array<uint64_t, 8> fDigest{};
};

// Per glyph a list of numbers (rule numbers, say) in the order they were
// added, repeats of a number in a row dropped: Add them all, Build once,
// then Find.
class TGlyphKeyedLists {
 public:
  void Add(const TGlyphContainer* aGlyph, int32_t aNumber) { fAdded.emplace_back(aGlyph, aNumber); }
  void Build() {
    std::stable_sort(fAdded.begin(), fAdded.end(),
                     [](const std::pair<const TGlyphContainer*, int32_t>& a,
                        const std::pair<const TGlyphContainer*, int32_t>& b) {
                       return std::less<const TGlyphContainer*>()(a.first, b.first);
                     });
    std::vector<TGlyphKeyedIndex<std::pair<int32_t, int32_t>>::TEntry> entries;
    fNumbers.clear();
    fNumbers.reserve(fAdded.size());
    for (size_t i = 0; i < fAdded.size();) {
      const TGlyphContainer* glyph = fAdded[i].first;
      const int32_t begin = static_cast<int32_t>(fNumbers.size());
      for (; i < fAdded.size() && fAdded[i].first == glyph; ++i)
        if (static_cast<int32_t>(fNumbers.size()) == begin || fNumbers.back() != fAdded[i].second)
          fNumbers.push_back(fAdded[i].second);
      entries.emplace_back(glyph, std::make_pair(begin, static_cast<int32_t>(fNumbers.size())));
    }
    fIndex.Assign(std::move(entries));
    fAdded.clear();
    fAdded.shrink_to_fit();
  }
  // The glyph's numbers as [first, last); empty when it has none.
  std::pair<const int32_t*, const int32_t*> Find(const TGlyphContainer* aGlyph) const {
    const std::pair<int32_t, int32_t>* range = fIndex.Find(aGlyph);
    if (range == nullptr) return {nullptr, nullptr};
    return {fNumbers.data() + range->first, fNumbers.data() + range->second};
  }

 private:
  std::vector<std::pair<const TGlyphContainer*, int32_t>> fAdded;
  std::vector<int32_t> fNumbers;
  TGlyphKeyedIndex<std::pair<int32_t, int32_t>> fIndex;
};

}  // namespace quillane
