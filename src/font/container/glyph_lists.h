// The glyph lists of the font engine and the font's Unicode variation
// sequences.
//
// TGlyphListEx is a list of glyphs that either owns them (the font's own
// list, the update's list of deleted glyphs) or only refers to them (the
// lists handed to listeners). An owning list frees a glyph when it is
// deleted or cleared and when the list goes; Extract hands a glyph out
// without freeing it. The list can be put into identity order (glyph
// addresses ascending) to answer membership by halving: Find, ExistsEx and
// AddUnique do that first; any other addition leaves the order.
//
// TGlyphContainerList is a plain list of glyph references, as the layout
// model's glyph classes and lookups keep them. Its sorts (glyph_sorting.cpp)
// reorder only the list and change no glyph index.
//
// TUniVarSequences maps a base character plus a variation selector to a
// glyph (the non-default mappings of a format-14 cmap subtable), in
// insertion order; the font owns the list, the sequences refer to its
// glyphs. Stream form: big-endian unsigned 32-bit count, then per sequence
// base, selector and glyph index, each big-endian unsigned 32-bit. Text
// file: two comment lines, then "base selector glyphname" per sequence with
// base and selector as "$" and upper-case hexadecimal, lines ending CR LF.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/match_hash.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"
#include "rtl/work_meter.h"

namespace quillane {

class TFontContainer;
class TGlyphContainer;

// The glyph places a glyph list writes while reordering (an insertion, a
// removal or a move shifts the glyphs between), charged to the operation's
// meter.
inline void ChargeGlyphListShifts(int64_t aPlaces) {
  TWorkMeter::Charge(wkVisit, aPlaces, TWorkStep::GlyphListShifts);
}

class TGlyphListEx {
 public:
  explicit TGlyphListEx(bool aOwnsObjects) : fOwnsObjects(aOwnsObjects) {}
  TGlyphListEx(const TGlyphListEx&) = delete;
  TGlyphListEx& operator=(const TGlyphListEx&) = delete;
  // An owning list frees its glyphs, the last first.
  virtual ~TGlyphListEx();

  bool OwnsObjects() const { return fOwnsObjects; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
  // EArgumentOutOfRangeException outside the list.
  TGlyphContainer* Items(int32_t aIndex) const;
  int32_t IndexOf(const TGlyphContainer* aGlyph) const;

  // An owning list takes the glyph over (and frees it when the addition
  // fails). Both leave the identity order.
  int32_t Add(TGlyphContainer* aGlyph);
  // aIndex may be Count (append); outside that EArgumentOutOfRangeException.
  void Insert(int32_t aIndex, TGlyphContainer* aGlyph);
  // Removes the glyph; an owning list frees it.
  void Delete(int32_t aIndex);
  // Removes the glyph without freeing it; the caller owns it when the list
  // did.
  TGlyphContainer* Extract(int32_t aIndex);
  void Move(int32_t aCurIndex, int32_t aNewIndex);
  // The glyphs aMoves picks to the end, the others keeping their order and
  // the picked ones in reverse: what moving each picked glyph to the end,
  // from the last to the first, leaves, in one pass rather than a shift of
  // the list for each. Whether any glyph was picked.
  template <class Picks>
  bool MovePickedToTheEnd(Picks aMoves) {
    std::vector<TGlyphContainer*> picked;
    size_t kept = 0;
    for (TGlyphContainer* glyph : fItems) {
      if (aMoves(glyph))
        picked.push_back(glyph);
      else
        fItems[kept++] = glyph;
    }
    if (picked.empty()) return false;
    ChargeGlyphListShifts(static_cast<int64_t>(fItems.size() - kept));
    // Unmoved when the picked glyphs were only the last one.
    if (picked.size() > 1 || kept != fItems.size() - 1) fSorted = false;
    std::copy(picked.rbegin(), picked.rend(), fItems.begin() + static_cast<std::ptrdiff_t>(kept));
    return true;
  }
  // Removes every glyph, the last first; an owning list frees them.
  void Clear();
  void Reserve(int32_t aCount) { fItems.reserve(static_cast<size_t>(aCount > 0 ? aCount : 0)); }

  // Membership by halving in identity order (sorted first): the glyph's
  // position, or the place it would go.
  bool Find(const TGlyphContainer* aGlyph, int32_t& aIndex);
  bool ExistsEx(const TGlyphContainer* aGlyph);
  // Inserts the glyph at its place in identity order unless it is there;
  // true when it was added.
  bool AddUnique(TGlyphContainer* aGlyph);
  // Puts the list into identity order unless it is in it.
  void SortNeeded();
  bool Sorted() const { return fSorted; }
  // Reorders the list; aLess must be a strict weak order. Leaves the
  // identity order.
  template <class Less>
  void Sort(Less aLess) {
    std::sort(fItems.begin(), fItems.end(), aLess);
    fSorted = false;
  }

  std::vector<TGlyphContainer*>::const_iterator begin() const { return fItems.begin(); }
  std::vector<TGlyphContainer*>::const_iterator end() const { return fItems.end(); }

 private:
  bool fOwnsObjects = false;
  bool fSorted = false;
  std::vector<TGlyphContainer*> fItems;
};

class TGlyphContainerList : public TObjectRefList<TGlyphContainer> {
 public:
  // Appends unless the list holds the glyph already.
  void AddUnique(TGlyphContainer* aGlyph);
  void AddUniqueRange(const TGlyphContainerList& aGlyphs);
  void Assign(const TGlyphContainerList& aList);
  // How many glyphs have that script. Not available yet: raises
  // FontException.
  int32_t ByScript(uint32_t aScript) const;
  // Every listed glyph's reference counter goes up by one per listing.
  void ReferenceGlyphs() const;
  void ClearReferences() const;
  bool IsReferenced() const;
  // The same glyphs at the same positions.
  bool Matches(const TGlyphContainerList& aOther) const;
  // Feeds the hash what Matches compares.
  void AddMatchHash(TMatchHash& aHash) const;

  // Sorts with the glyph index as the tie-break (the glyph index alone for
  // SortByGlyphId); the metrics are those of the default master layer.
  void SortByAdvanceWidth();
  // Glyphs without code point first.
  void SortByCodePoint();
  void SortByGlyphId();
  // By the glyphs' sort names, built for the whole font as the recommended
  // order builds them.
  void SortByGlyphName(TFontContainer& aFontContainer);
  void SortByLSB();
  void SortByRSB();
};

class TUniVarSequence {
 public:
  TUniVarSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph)
      : Base(aBase), Selector(aSelector), Glyph(aGlyph) {}

  bool IsSame(int32_t aBase, int32_t aSelector) const { return Base == aBase && Selector == aSelector; }

  int32_t Base = 0;
  int32_t Selector = 0;
  TGlyphContainer* Glyph = nullptr;
};

class TUniVarSequences : public TOwningObjectList<TUniVarSequence> {
 public:
  // Moves the list to another font (TFontContainer::TakeFontData).
  void SetFontContainer(TFontContainer* aFontContainer) { fFontContainer = aFontContainer; }
  explicit TUniVarSequences(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

  TFontContainer* FontContainer() const { return fFontContainer; }
  // Appends a sequence; nothing prevents a second one with the same base
  // and selector.
  TUniVarSequence& AddSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph);
  bool Exists(int32_t aBase, int32_t aSelector) const;
  // Frees every sequence whose glyph is marked for deletion, the last
  // first.
  void DeleteMarkedGlyphs();
  // The source's sequences with this font's glyphs at the same indexes
  // (EArgumentOutOfRangeException when this font has fewer glyphs).
  void Assign(const TUniVarSequences& aSource);
  // By base, then selector.
  void SortByBase();
  // The two stream forms are the same bytes (so the order counts).
  bool EqualsBinary(const TUniVarSequences& aSource) const;
  void SaveToStream(TStream& aStream) const;
  // A file that cannot be opened raises the file error; bad lines are
  // skipped.
  void LoadFromFile(const std::string& aFileName);
  void LoadFromStrings(const TStringList& aLines);
  void SaveToFile(const std::string& aFileName) const;

 private:
  TFontContainer* fFontContainer = nullptr;
};

}  // namespace quillane
