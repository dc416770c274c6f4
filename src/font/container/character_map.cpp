#include "font/container/character_map.h"

#include <atomic>
#include <cstdint>

#include "font/container/character_map_work.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_blocks.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/glyph_name_rules.h"

namespace quillane {

// Code points in the map are valid 32-bit values; a value beyond that
// range has no place in a glyph's list.
void TCharacterContainer::AddToGlyph() {
  if (fCodepoint >= 0 && fCodepoint <= INT32_MAX) fGlyph->fCodepoints.Add(static_cast<int32_t>(fCodepoint));
}

namespace {
std::atomic<int64_t> gCharacterMapSearchSteps{0};
}  // namespace

int64_t CharacterMapSearchSteps() { return gCharacterMapSearchSteps.load(std::memory_order_relaxed); }

void TCharacterContainer::RemoveFromGlyph() {
  if (fCodepoint < 0 || fCodepoint > INT32_MAX) return;
  const int32_t index = fGlyph->fCodepoints.IndexOf(static_cast<int32_t>(fCodepoint));
  gCharacterMapSearchSteps.fetch_add(index >= 0 ? index + 1 : fGlyph->fCodepoints.Count(), std::memory_order_relaxed);
  if (index >= 0) fGlyph->fCodepoints.Delete(index);
}

TCharacterContainer::TCharacterContainer(int64_t aCodepoint, TGlyphContainer* aGlyph)
    : fCodepoint(aCodepoint), fGlyph(aGlyph) {
  AddToGlyph();
  // A glyph mapped from many code points is told once: the change is the
  // same, and each telling makes its message.
  if (!fGlyph->States().Contains(gsPropertyChanged)) fGlyph->DoStateChange({gsPropertyChanged}, {});
}

TCharacterContainer::~TCharacterContainer() { RemoveFromGlyph(); }

void TCharacterContainer::ChangeCodepoint(int64_t aCodepoint) {
  if (aCodepoint == fCodepoint) return;
  RemoveFromGlyph();
  fCodepoint = aCodepoint;
  AddToGlyph();
  fGlyph->DoStateChange({gsPropertyChanged}, {});
  fUpdateRequired = true;
}

void TCharacterContainer::UpdateCharacterFlags() const {
  if (!fUpdateRequired) return;
  fUpdateRequired = false;
  fIsNonVisualChar = false;
  fIsInvalid = false;
  fIsUndefined = false;
  if (fGlyph->FontContainer()->IsSymbol()) {
    fIsInvalid = fCodepoint < 0xF000 || fCodepoint > 0xF100;
    fIsNonVisualChar = fCodepoint == 0xF020;
    return;
  }
  fIsInvalid = fCodepoint < 0 || fCodepoint > INT32_MAX || IsNoncharacterCodepoint(static_cast<int32_t>(fCodepoint));
  switch (fCodepoint) {
    // Controls a font maps although the database lists them as such.
    case 0x0000:
    case 0x0008:
    case 0x0009:
    case 0x000A:
    case 0x000D:
    case 0x001D:
      break;
    default:
      fIsUndefined = IsUnassignedCodepoint(fCodepoint);
  }
  fIsNonVisualChar = IsInvisibleCodepoint(fCodepoint);
}

bool TCharacterContainer::IsInvalid() const {
  UpdateCharacterFlags();
  return fIsInvalid;
}

bool TCharacterContainer::IsUndefined() const {
  UpdateCharacterFlags();
  return fIsUndefined;
}

bool TCharacterContainer::IsNonVisualChar() const {
  UpdateCharacterFlags();
  return fIsNonVisualChar;
}

bool TCharacterContainer::IsIncomplete() const {
  const TOutlineBase* outline = fGlyph->Layers().MainOutline();
  if (outline == nullptr) return true;
  if (outline->HasOutlines()) return false;
  return !IsNonVisualChar();
}

bool TCharacterContainer::IsOvercomplete() const {
  const TOutlineBase* outline = fGlyph->Layers().MainOutline();
  return outline != nullptr && outline->GlyphType() != gtEmpty && IsNonVisualChar();
}

void TCharacterList::Clear() {
  fSortedByCodepoint = true;
  fCharacterList.Clear();
}

void TCharacterList::Assign(const TCharacterList& aSource) {
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TCharacterContainer& source = aSource.GetItem(i);
    Add(source.Codepoint(), source.Glyph()->GlyphIndex());
  }
}

void TCharacterList::EnsureSorted() {
  if (fSortedByCodepoint) return;
  fSortedByCodepoint = true;
  fCharacterList.Sort(
      [](const TCharacterContainer& a, const TCharacterContainer& b) { return a.Codepoint() < b.Codepoint(); });
}

// A lower bound: the first of repeated entries, not just any of them.
bool TCharacterList::Find(int64_t aCodepoint, int32_t& aIndex) {
  EnsureSorted();
  // Past the last entry: where a map filled in code order looks each time.
  if (Count() == 0 || Last().Codepoint() < aCodepoint) {
    aIndex = Count();
    return false;
  }
  int32_t lo = 0;
  int32_t hi = Count();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (GetItem(mid).Codepoint() < aCodepoint) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  aIndex = lo;
  return lo < Count() && GetItem(lo).Codepoint() == aCodepoint;
}

int32_t TCharacterList::Add(std::unique_ptr<TCharacterContainer> aCharacterContainer) {
  const int64_t codepoint = aCharacterContainer->Codepoint();
  if (!fSortedByCodepoint || Count() == 0 || Last().Codepoint() < codepoint) {
    fCharacterList.Add(std::move(aCharacterContainer));
    return Count() - 1;
  }
  int32_t index = 0;
  Find(codepoint, index);
  fCharacterList.Insert(index, std::move(aCharacterContainer));
  return index;
}

int32_t TCharacterList::Add(int64_t aCodepoint, int32_t aGlyphIndex) {
  TGlyphContainer* glyph = fFontContainer->Glyph(aGlyphIndex);
  return Add(std::make_unique<TCharacterContainer>(aCodepoint, glyph));
}

std::unique_ptr<TCharacterContainer> TCharacterList::Extract(const TCharacterContainer* aCharacterContainer) {
  const int32_t index = fCharacterList.IndexOf(aCharacterContainer);
  if (index < 0) return nullptr;
  return fCharacterList.Extract(index);
}

void TCharacterList::DeleteMarkedForDeletion() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GetItem(i).MarkedForDeletion()) Delete(i);
}

void TCharacterList::DeleteMarkedGlyphs() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GetItem(i).Glyph()->States().Contains(gsDeletePending)) Delete(i);
}

bool TCharacterList::RemoveDuplicates() {
  EnsureSorted();
  bool removed = false;
  int64_t previous = -1;
  int32_t i = 0;
  while (i < Count()) {
    if (GetItem(i).Codepoint() == previous) {
      Delete(i);
      removed = true;
    } else {
      previous = GetItem(i).Codepoint();
      ++i;
    }
  }
  return removed;
}

}  // namespace quillane
