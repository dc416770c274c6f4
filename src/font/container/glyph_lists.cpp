#include "font/container/glyph_lists.h"

#include <algorithm>
#include <functional>

#include "font/container/glyph_container.h"

namespace quillane {

namespace {

// The identity order: glyph addresses as unsigned numbers.
bool Precedes(const TGlyphContainer* a, const TGlyphContainer* b) { return std::less<const TGlyphContainer*>()(a, b); }

}  // namespace

TGlyphListEx::~TGlyphListEx() { Clear(); }

TGlyphContainer* TGlyphListEx::Items(int32_t aIndex) const {
  if (!ValidIndex(aIndex)) RaiseListIndexError();
  return fItems[static_cast<size_t>(aIndex)];
}

int32_t TGlyphListEx::IndexOf(const TGlyphContainer* aGlyph) const {
  const auto it = std::find(fItems.begin(), fItems.end(), aGlyph);
  return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

int32_t TGlyphListEx::Add(TGlyphContainer* aGlyph) {
  Insert(Count(), aGlyph);
  return Count() - 1;
}

void TGlyphListEx::Insert(int32_t aIndex, TGlyphContainer* aGlyph) {
  std::unique_ptr<TGlyphContainer> owned(fOwnsObjects ? aGlyph : nullptr);
  if (aIndex < 0 || aIndex > Count()) RaiseListIndexError();
  fItems.insert(fItems.begin() + aIndex, aGlyph);
  owned.release();
  fSorted = false;
}

void TGlyphListEx::Delete(int32_t aIndex) {
  TGlyphContainer* glyph = Extract(aIndex);
  if (fOwnsObjects) delete glyph;
}

TGlyphContainer* TGlyphListEx::Extract(int32_t aIndex) {
  TGlyphContainer* glyph = Items(aIndex);
  fItems.erase(fItems.begin() + aIndex);
  return glyph;
}

void TGlyphListEx::Move(int32_t aCurIndex, int32_t aNewIndex) {
  if (!ValidIndex(aCurIndex) || !ValidIndex(aNewIndex)) RaiseListIndexError();
  if (aCurIndex == aNewIndex) return;
  TGlyphContainer* glyph = fItems[static_cast<size_t>(aCurIndex)];
  fItems.erase(fItems.begin() + aCurIndex);
  fItems.insert(fItems.begin() + aNewIndex, glyph);
  fSorted = false;
}

void TGlyphListEx::Clear() {
  while (!fItems.empty()) {
    TGlyphContainer* glyph = fItems.back();
    fItems.pop_back();
    if (fOwnsObjects) delete glyph;
  }
}

void TGlyphListEx::SortNeeded() {
  if (fSorted) return;
  fSorted = true;
  std::sort(fItems.begin(), fItems.end(), Precedes);
}

bool TGlyphListEx::Find(const TGlyphContainer* aGlyph, int32_t& aIndex) {
  SortNeeded();
  const auto it = std::lower_bound(fItems.begin(), fItems.end(), aGlyph, Precedes);
  aIndex = static_cast<int32_t>(it - fItems.begin());
  return it != fItems.end() && *it == aGlyph;
}

bool TGlyphListEx::ExistsEx(const TGlyphContainer* aGlyph) {
  int32_t index = 0;
  return Find(aGlyph, index);
}

bool TGlyphListEx::AddUnique(TGlyphContainer* aGlyph) {
  int32_t index = 0;
  if (Find(aGlyph, index)) return false;
  Insert(index, aGlyph);
  fSorted = true;  // the insertion kept the order
  return true;
}

TUniVarSequence& TUniVarSequences::AddSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph) {
  return Add(std::make_unique<TUniVarSequence>(aBase, aSelector, aGlyph));
}

bool TUniVarSequences::Exists(int32_t aBase, int32_t aSelector) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).IsSame(aBase, aSelector)) return true;
  return false;
}

void TUniVarSequences::DeleteMarkedGlyphs() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGlyphContainer* glyph = Items(i).Glyph;
    if (glyph != nullptr && glyph->States().Contains(gsDeletePending)) Delete(i);
  }
}

}  // namespace quillane
