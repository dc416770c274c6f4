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
// model's glyph classes and lookups keep them.
//
// TUniVarSequences maps a base character plus a variation selector to a
// glyph (the non-default mappings of a format-14 cmap subtable), in
// insertion order; the font owns the list, the sequences refer to its
// glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/variation/object_lists.h"

namespace quillane {

class TFontContainer;
class TGlyphContainer;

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

  std::vector<TGlyphContainer*>::const_iterator begin() const { return fItems.begin(); }
  std::vector<TGlyphContainer*>::const_iterator end() const { return fItems.end(); }

 private:
  bool fOwnsObjects = false;
  bool fSorted = false;
  std::vector<TGlyphContainer*> fItems;
};

class TGlyphContainerList : public TObjectRefList<TGlyphContainer> {};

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
  explicit TUniVarSequences(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

  TFontContainer* FontContainer() const { return fFontContainer; }
  // Appends a sequence; nothing prevents a second one with the same base
  // and selector.
  TUniVarSequence& AddSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph);
  bool Exists(int32_t aBase, int32_t aSelector) const;
  // Frees every sequence whose glyph is marked for deletion, the last
  // first.
  void DeleteMarkedGlyphs();

 private:
  TFontContainer* fFontContainer = nullptr;
};

}  // namespace quillane
