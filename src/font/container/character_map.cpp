#include "font/container/character_map.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>

#include "font/container/character_map_work.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_blocks.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/work_meter.h"

namespace quillane {

// Code points in the map are valid 32-bit values; a value beyond that
// range has no place in a glyph's list.
void TCharacterContainer::AddToGlyph() {
  if (fCodepoint < 0 || fCodepoint > INT32_MAX) return;
  fGlyph->fCodepoints.MakeRoomForOne();
  fGlyph->fCodepoints.Add(static_cast<int32_t>(fCodepoint));
}

void CountCharacterMapSearchSteps(int64_t aSteps) noexcept {
  try {
    TWorkMeter::Charge(wkVisit, aSteps, TWorkStep::CmapMappings);
  } catch (const EWorkBudgetSpent&) {
    // Spent for good: the operation meets it again.
  }
}

void TCharacterContainer::RemoveFromGlyph() {
  if (fCodepoint < 0 || fCodepoint > INT32_MAX) return;
  const int32_t index = fGlyph->fCodepoints.IndexOf(static_cast<int32_t>(fCodepoint));
  CountCharacterMapSearchSteps(index >= 0 ? index + 1 : fGlyph->fCodepoints.Count());
  if (index >= 0) fGlyph->fCodepoints.Delete(index);
}

TCharacterContainer::TCharacterContainer(int64_t aCodepoint, TGlyphContainer* aGlyph)
    : fCodepoint(aCodepoint), fGlyph(aGlyph) {
  AddToGlyph();
  // A glyph mapped from many code points is told once: the change is the
  // same, and each telling makes its message.
  if (!fGlyph->States().Contains(gsPropertyChanged)) fGlyph->DoStateChange({gsPropertyChanged}, {});
}

TCharacterContainer::TCharacterContainer(const TCharacterContainer& aEntry, TTakeOver)
    : fCodepoint(aEntry.fCodepoint),
      fGlyph(aEntry.fGlyph),
      fUpdateRequired(aEntry.fUpdateRequired),
      fIsNonVisualChar(aEntry.fIsNonVisualChar),
      fIsInvalid(aEntry.fIsInvalid),
      fIsUndefined(aEntry.fIsUndefined),
      fMarkedForDeletion(aEntry.fMarkedForDeletion) {}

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

namespace {
// A list grows by blocks of this many slots at most: an entry's address never
// changes, and a map of all of Unicode takes a few hundred allocations.
constexpr int32_t kMaxBlockSlots = 4096;
constexpr int32_t kMinBlockSlots = 32;
}  // namespace

void TCharacterList::TellHeld() {
  int64_t slots = 0;
  for (const std::vector<TBlock>* blocks : {&fBlocks, &fKeptBlocks})
    for (const TBlock& block : *blocks) slots += block.fSize;
  fHeld.Set(slots * static_cast<int64_t>(sizeof(TSlot)) +
            static_cast<int64_t>(fItems.capacity() + fFreeSlots.capacity()) *
                static_cast<int64_t>(sizeof(TCharacterContainer*)) +
            static_cast<int64_t>(fBlocks.capacity() + fKeptBlocks.capacity()) * static_cast<int64_t>(sizeof(TBlock)));
}

void TCharacterList::Reserve(int32_t aCount) {
  if (aCount <= 0) return;
  const size_t items = fItems.size() + static_cast<size_t>(aCount);
  if (items > fItems.capacity()) {
    TellGrowth(static_cast<int64_t>(items * sizeof(TCharacterContainer*)));
    fItems.reserve(items);
    TellHeld();
  }
  const int32_t room = static_cast<int32_t>(fFreeSlots.size()) +
                       (fBlocks.empty() ? 0 : fBlocks.back().fSize - fBlockUsed);
  if (room >= aCount) return;
  // The rest of the last block is left unused: one block holds all.
  TellGrowth(static_cast<int64_t>(aCount) * static_cast<int64_t>(sizeof(TSlot) + sizeof(TBlock)));
  fBlocks.push_back({std::make_unique_for_overwrite<TSlot[]>(static_cast<size_t>(aCount)), aCount});
  fBlockUsed = 0;
  TellHeld();
}

TCharacterContainer* TCharacterList::NewEntry(int64_t aCodepoint, TGlyphContainer* aGlyph) {
  const bool reuse = !fFreeSlots.empty();
  void* slot = nullptr;
  if (reuse) {
    slot = fFreeSlots.back();
  } else {
    if (fBlocks.empty() || fBlockUsed == fBlocks.back().fSize) {
      // Each block twice the last, up to the largest: a small map stays small.
      const int32_t size =
          fBlocks.empty() ? kMinBlockSlots : std::clamp(2 * fBlocks.back().fSize, kMinBlockSlots, kMaxBlockSlots);
      TellGrowth(static_cast<int64_t>(size) * static_cast<int64_t>(sizeof(TSlot)) +
                 static_cast<int64_t>(fBlocks.size() + 1) * static_cast<int64_t>(sizeof(TBlock)));
      fBlocks.push_back({std::make_unique_for_overwrite<TSlot[]>(static_cast<size_t>(size)), size});
      fBlockUsed = 0;
      TellHeld();
    }
    slot = &fBlocks.back().fSlots[static_cast<size_t>(fBlockUsed)];
  }
  // The slot is taken once the entry is made (its constructor may throw).
  auto* entry = new (slot) TCharacterContainer(aCodepoint, aGlyph);
  entry->fInSlot = true;
  if (reuse)
    fFreeSlots.pop_back();
  else
    ++fBlockUsed;
  return entry;
}

void TCharacterList::Destroy(TCharacterContainer* aEntry) {
  if (aEntry->fInSlot)
    aEntry->~TCharacterContainer();
  else
    delete aEntry;
}

void TCharacterList::Free(TCharacterContainer* aEntry) {
  const bool inSlot = aEntry->fInSlot;
  Destroy(aEntry);
  if (!inSlot) return;
  try {
    fFreeSlots.push_back(aEntry);
  } catch (const std::bad_alloc&) {
    // The slot is just not used again.
  }
}

void TCharacterList::Clear() {
  fSortedByCodepoint = true;
  while (!fItems.empty()) {
    TCharacterContainer* entry = fItems.back();
    fItems.pop_back();
    Destroy(entry);
  }
  fFreeSlots.clear();
  if (fHasExtracted) std::move(fBlocks.begin(), fBlocks.end(), std::back_inserter(fKeptBlocks));
  fHasExtracted = false;
  fBlocks.clear();
  fBlockUsed = 0;
  TellHeld();
}

void TCharacterList::Assign(const TCharacterList& aSource) {
  Clear();
  Reserve(aSource.Count());
  // The entries of a glyph mapped from many code points follow each other
  // (a fallback font maps all to one): its glyph here is looked up once.
  const TGlyphContainer* sourceGlyph = nullptr;
  TGlyphContainer* glyph = nullptr;
  for (const TCharacterContainer* source : aSource.fItems) {
    if (source->Glyph() != sourceGlyph) {
      sourceGlyph = source->Glyph();
      glyph = fFontContainer->Glyph(sourceGlyph->GlyphIndex());
    }
    Place(NewEntry(source->Codepoint(), glyph));
  }
}

void TCharacterList::Sort() {
  fSortedByCodepoint = true;
  const auto less = [](const TCharacterContainer* a, const TCharacterContainer* b) {
    return a->Codepoint() < b->Codepoint();
  };
  // A stable sort of entries in order leaves them as they are.
  if (std::is_sorted(fItems.begin(), fItems.end(), less)) return;
  std::stable_sort(fItems.begin(), fItems.end(), less);
}

// A lower bound: the first of repeated entries, not just any of them.
bool TCharacterList::Find(int64_t aCodepoint, int32_t& aIndex) {
  EnsureSorted();
  // Past the last entry: where a map filled in code order looks each time.
  if (Count() == 0 || Last().Codepoint() < aCodepoint) {
    aIndex = Count();
    return false;
  }
  const auto found = std::lower_bound(
      fItems.begin(), fItems.end(), aCodepoint,
      [](const TCharacterContainer* aEntry, int64_t aValue) { return aEntry->Codepoint() < aValue; });
  aIndex = static_cast<int32_t>(found - fItems.begin());
  return found != fItems.end() && (*found)->Codepoint() == aCodepoint;
}

int32_t TCharacterList::Place(TCharacterContainer* aEntry) {
  try {
    const int64_t codepoint = aEntry->Codepoint();
    if (fItems.size() == fItems.capacity()) {
      // The order doubles as push_back would double it, told first.
      const size_t grown = fItems.size() + std::max<size_t>(fItems.size(), 1);
      TellGrowth(static_cast<int64_t>(grown * sizeof(TCharacterContainer*)));
      fItems.reserve(grown);
      TellHeld();
    }
    if (!fSortedByCodepoint || Count() == 0 || Last().Codepoint() < codepoint) {
      fItems.push_back(aEntry);
      return Count() - 1;
    }
    int32_t index = 0;
    Find(codepoint, index);
    fItems.insert(fItems.begin() + index, aEntry);
    return index;
  } catch (...) {
    Free(aEntry);
    throw;
  }
}

// A heap entry stays the object it is: whoever made it may hold its
// address. Moving its fields into a slot would leave that pointing at a
// freed object.
int32_t TCharacterList::Add(std::unique_ptr<TCharacterContainer> aCharacterContainer) {
  return Place(aCharacterContainer.release());
}

int32_t TCharacterList::Add(int64_t aCodepoint, int32_t aGlyphIndex) {
  TGlyphContainer* glyph = fFontContainer->Glyph(aGlyphIndex);
  return Place(NewEntry(aCodepoint, glyph));
}

void TCharacterList::Delete(int32_t aIndex) {
  TCharacterContainer* entry = &GetItem(aIndex);
  fItems.erase(fItems.begin() + aIndex);
  Free(entry);
}

std::unique_ptr<TCharacterContainer> TCharacterList::Extract(const TCharacterContainer* aCharacterContainer) {
  const int32_t index = ChargedSearch(fItems.begin(), fItems.end(), [aCharacterContainer](const TCharacterContainer* a) {
    return a == aCharacterContainer;
  });
  if (index < 0) return nullptr;
  TCharacterContainer* entry = fItems[static_cast<size_t>(index)];
  if (!entry->fInSlot) {
    fItems.erase(fItems.begin() + index);
    return std::unique_ptr<TCharacterContainer>(entry);
  }
  // Whoever took the entry out may still read it at its old address (a font
  // parks it until its update ends): the slot keeps it and is never used
  // again, and the copy handed out owns the code point from now on.
  std::unique_ptr<TCharacterContainer> copy(new TCharacterContainer(*entry, TCharacterContainer::TTakeOver{}));
  fItems.erase(fItems.begin() + index);
  fHasExtracted = true;
  return copy;
}

template <class FreeIf>
bool TCharacterList::FreeWhere(bool aFromLast, FreeIf aFree) {
  bool freed = false;
  const int32_t count = Count();
  for (int32_t k = 0; k < count; ++k) {
    const size_t i = static_cast<size_t>(aFromLast ? count - 1 - k : k);
    if (!aFree(*fItems[i])) continue;
    Free(fItems[i]);
    fItems[i] = nullptr;
    freed = true;
  }
  if (freed) fItems.erase(std::remove(fItems.begin(), fItems.end(), nullptr), fItems.end());
  return freed;
}

void TCharacterList::DeleteMarkedForDeletion() {
  FreeWhere(true, [](const TCharacterContainer& aEntry) { return aEntry.MarkedForDeletion(); });
}

void TCharacterList::DeleteMarkedGlyphs() {
  FreeWhere(true, [](const TCharacterContainer& aEntry) { return aEntry.Glyph()->States().Contains(gsDeletePending); });
}

bool TCharacterList::RemoveDuplicates() {
  EnsureSorted();
  // Entries are freed from the first, the earlier of a code point kept; a
  // freed entry's code point is still read by none after it.
  int64_t previous = -1;
  return FreeWhere(false, [&previous](const TCharacterContainer& aEntry) {
    if (aEntry.Codepoint() == previous) return true;
    previous = aEntry.Codepoint();
    return false;
  });
}

}  // namespace quillane
