// The character map of a font: one entry per mapped code point, kept in
// ascending code-point order. Every entry keeps its glyph's code points in
// step: creating an entry adds its code point to the glyph, changing or
// freeing it removes it. A glyph can have several code points; a code point
// should have one entry, and the map drops repeats when it is sorted again
// after an encoding change.
//
// The font keeps two lists of this class: the map itself and, during an
// update only, the entries taken out of the map (their code point -1, so
// that freeing them later no longer touches their glyph).
//
// An entry answers, lazily and cached, whether its code point is invalid,
// undefined or non-visual in the font's encoding. The answers are worked out
// again after a code-point change only: switching the font between symbol
// and Unicode encoding keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "font/variation/object_lists.h"
#include "rtl/work_meter.h"

namespace quillane {

class TFontContainer;
class TGlyphContainer;

class TCharacterContainer {
  friend class TCharacterList;

 public:
  // Appends the code point to the glyph's list and enters gsPropertyChanged
  // on the glyph.
  TCharacterContainer(int64_t aCodepoint, TGlyphContainer* aGlyph);
  // A code point of 0 or above leaves the glyph's list (its first
  // occurrence).
  ~TCharacterContainer();
  TCharacterContainer(const TCharacterContainer&) = delete;
  TCharacterContainer& operator=(const TCharacterContainer&) = delete;

  // -1 once the entry has been taken out of the map.
  int64_t Codepoint() const { return fCodepoint; }
  TGlyphContainer* Glyph() const { return fGlyph; }
  bool MarkedForDeletion() const { return fMarkedForDeletion; }
  void MarkForDeletion() { fMarkedForDeletion = true; }
  // Nothing when equal; otherwise the old value leaves the glyph's list,
  // the new one (when 0 or above) joins it, and the glyph enters
  // gsPropertyChanged.
  void ChangeCodepoint(int64_t aCodepoint);

  // In a symbol font a code point below U+F000 or above U+F100; in a
  // Unicode font a noncharacter (U+FDD0..U+FDEF, surrogates, ..FFFE and
  // ..FFFF, values outside 0..U+10FFFF).
  bool IsInvalid() const;
  // Never in a symbol font; in a Unicode font an unassigned code point,
  // except U+0000, U+0008, U+0009, U+000A, U+000D and U+001D.
  bool IsUndefined() const;
  // In a symbol font U+F020 only; in a Unicode font a code point whose glyph
  // has no visible outline.
  bool IsNonVisualChar() const;
  // The character should have outlines: it is not non-visual.
  bool MissingOutlines() const { return !IsNonVisualChar(); }
  // The glyph has no layers, or has no outlines in its default-master layer
  // although the character is visual.
  bool IsIncomplete() const;
  // The glyph's default-master layer is not empty although the character is
  // non-visual.
  bool IsOvercomplete() const;

 private:
  struct TTakeOver {};
  // A heap copy of aEntry's fields that leaves the glyph alone: the copy
  // now stands for the code point aEntry added to the glyph.
  TCharacterContainer(const TCharacterContainer& aEntry, TTakeOver);

  void AddToGlyph();
  void RemoveFromGlyph();
  void UpdateCharacterFlags() const;

  int64_t fCodepoint = -1;
  TGlyphContainer* fGlyph = nullptr;
  // The cached answers, worked out when first asked for.
  mutable bool fUpdateRequired = true;
  mutable bool fIsNonVisualChar = false;
  mutable bool fIsInvalid = false;
  mutable bool fIsUndefined = false;
  bool fMarkedForDeletion = false;
  // Made by its list in one of the list's slots, not on its own on the heap.
  bool fInSlot = false;
};

// Entries gathered from the map; owns none of them.
class TCharacterRange : public TObjectRefList<TCharacterContainer> {};

// The entries of a map are many (a fallback font maps all of Unicode), so
// the list makes them in blocks of slots it owns instead of one heap object
// each; its order is a vector of pointers to them. An entry keeps its
// address while it is in the list, whatever is added or deleted around it.
class TCharacterList {
 public:
  // Moves the list to another font (TFontContainer::TakeFontData).
  void SetFontContainer(TFontContainer* aFontContainer) { fFontContainer = aFontContainer; }
  explicit TCharacterList(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}
  TCharacterList(const TCharacterList&) = delete;
  TCharacterList& operator=(const TCharacterList&) = delete;
  ~TCharacterList() { Clear(); }

  TFontContainer* FontContainer() const { return fFontContainer; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // EArgumentOutOfRangeException outside the list (and for First and Last
  // of an empty list).
  TCharacterContainer& GetItem(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError();
    return *fItems[static_cast<size_t>(aIndex)];
  }
  TCharacterContainer& First() const { return GetItem(0); }
  TCharacterContainer& Last() const { return GetItem(Count() - 1); }
  bool SortedByCodepoint() const { return fSortedByCodepoint; }

  // Frees every entry; the list counts as sorted.
  void Clear();
  // Clears, then adds in the source's order an entry for each source code
  // point, mapped to the glyph of this list's font whose index is that of
  // the source entry's glyph (EArgumentOutOfRangeException when this font
  // has no such glyph).
  void Assign(const TCharacterList& aSource);
  // Sorted first: the first entry with the code point, or where it would
  // go.
  bool Find(int64_t aCodepoint, int32_t& aIndex);
  // An unsorted list appends; a sorted one appends a code point above the
  // last and inserts any other before the entries of the same code point.
  // Repeats are not checked. Returns the entry's index. The list holds this
  // very object (callers keep its address), apart from its slots.
  int32_t Add(std::unique_ptr<TCharacterContainer> aCharacterContainer);
  // An entry for the font's glyph at aGlyphIndex
  // (EArgumentOutOfRangeException when the font has no such glyph).
  int32_t Add(int64_t aCodepoint, int32_t aGlyphIndex);
  // Frees the entry (its slot may be used again).
  void Delete(int32_t aIndex);
  // Takes the entry out without freeing it (nullptr when it is not here).
  // An entry made in a slot is handed out as a heap copy that takes over
  // its code point; the slot keeps the old object, unchanged, readable at
  // its address for as long as the list lives.
  std::unique_ptr<TCharacterContainer> Extract(const TCharacterContainer* aCharacterContainer);
  // Frees, from the last to the first, every entry marked for deletion.
  void DeleteMarkedForDeletion();
  // Frees, from the last to the first, every entry whose glyph is marked
  // for deletion.
  void DeleteMarkedGlyphs();
  // Sorted first; of several entries with one code point the first stays,
  // the others are freed. True when any was freed.
  bool RemoveDuplicates();
  // Sorts by code point when the list is not known to be sorted.
  void EnsureSorted() {
    if (!fSortedByCodepoint) Sort();
  }
  // Room for aCount more entries, made at once (a cmap's subtable says how
  // many it maps).
  void Reserve(int32_t aCount);
  // Only for rewriting code points in place: the order is no longer known.
  void MarkUnsorted() { fSortedByCodepoint = false; }

 private:
  struct alignas(TCharacterContainer) TSlot {
    std::byte fBytes[sizeof(TCharacterContainer)];
  };
  struct TBlock {
    std::unique_ptr<TSlot[]> fSlots;
    int32_t fSize = 0;
  };

  void Sort();
  // Tells the meter what the list's own storage (its order and its blocks
  // of slots) holds, after aMore bytes about to be made were told.
  void TellHeld();
  void TellGrowth(int64_t aMore) { fHeld.Set(fHeld.Bytes() + aMore); }
  TCharacterContainer* NewEntry(int64_t aCodepoint, TGlyphContainer* aGlyph);
  // Puts the entry, which the list owns from now on, in its place.
  int32_t Place(TCharacterContainer* aEntry);
  // Frees the entry; its slot is used again.
  void Free(TCharacterContainer* aEntry);
  // Frees the entry, no more (its slot, if any, is left as it is).
  static void Destroy(TCharacterContainer* aEntry);
  // Frees every entry for which aFree holds, from the last to the first
  // (aFromLast) or from the first, then closes the gaps in one pass. True
  // when any was freed.
  template <class FreeIf>
  bool FreeWhere(bool aFromLast, FreeIf aFree);

  TFontContainer* fFontContainer = nullptr;
  // The characters a cmap maps are a domain an operation admits: the list's
  // storage holds that admission while it lives (declared before the
  // storage, so that it is taken off after the storage is freed).
  TWorkMeter::THolding fHeld{TWorkStep::CmapMappings};
  std::vector<TCharacterContainer*> fItems;
  std::vector<TBlock> fBlocks;
  // Slots of the last block used so far.
  int32_t fBlockUsed = 0;
  // Slots whose entry was freed.
  std::vector<TCharacterContainer*> fFreeSlots;
  // Slots left with an extracted entry's old object: kept, blocks and all,
  // until the list goes (a cleared list keeps their blocks aside).
  bool fHasExtracted = false;
  std::vector<TBlock> fKeptBlocks;
  bool fSortedByCodepoint = true;
};

}  // namespace quillane
