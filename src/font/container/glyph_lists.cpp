/*
 * Keeps lists of glyph pointers and the list of Unicode variation sequences. TGlyphListEx may own
 * its glyphs and can be ordered by address, which makes its lookups binary searches; fSorted tells
 * whether that order holds, and lookups restore it when needed. TGlyphContainerList adds
 * comparing, hashing and reference marking over its entries. TUniVarSequences ties a base and a
 * selector to a glyph and has two outside forms: a binary one with glyph indexes and a text one
 * with glyph names.
 */
#include "font/container/glyph_lists.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// The identity order: glyph addresses as unsigned numbers.
bool Precedes(const TGlyphContainer* a, const TGlyphContainer* b) { return std::less<const TGlyphContainer*>()(a, b); }

// The text before the first blank (all of it without one), trimmed; the
// rest after that blank stays in aRest.
std::string SplitOffField(std::string& aRest) {
  // From "$2229 $FE00 uni2229" this returns $2229 and leaves "$FE00 uni2229". Two blanks in a row
  // produce an empty field, as blanks are not merged.
  const size_t blank = aRest.find(' ');
  std::string field = Trim(std::string_view(aRest).substr(0, blank));
  aRest = blank == std::string::npos ? std::string() : aRest.substr(blank + 1);
  return field;
}

// A non-negative integer, decimal or "$" hexadecimal.
bool ReadCodeField(std::string& aRest, int32_t& aValue) {
  // The field is removed from aRest even when it turns out to be no number.
  const std::string field = SplitOffField(aRest);
  return !field.empty() && TryStrToInt(field, aValue) && aValue >= 0;
}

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

// An owning list takes the glyph over at the call, not at success: if the index is wrong, the
// guard deletes the glyph while the exception passes. The guard lets go once the entry is stored.
void TGlyphListEx::Insert(int32_t aIndex, TGlyphContainer* aGlyph) {
  std::unique_ptr<TGlyphContainer> owned(fOwnsObjects ? aGlyph : nullptr);
  if (aIndex < 0 || aIndex > Count()) RaiseListIndexError();
  // The entries from aIndex on move back by one place; that is the number passed here.
  ChargeGlyphListShifts(Count() - aIndex);
  fItems.insert(fItems.begin() + aIndex, aGlyph);
  owned.release();
  fSorted = false;
}

void TGlyphListEx::Delete(int32_t aIndex) {
  TGlyphContainer* glyph = Extract(aIndex);
  if (fOwnsObjects) delete glyph;
}

// Hands the glyph to the caller without deleting it, even from an owning list. fSorted stays as it
// is, because removing an entry does not disturb the order of the others.
TGlyphContainer* TGlyphListEx::Extract(int32_t aIndex) {
  TGlyphContainer* glyph = Items(aIndex);
  ChargeGlyphListShifts(Count() - 1 - aIndex);
  fItems.erase(fItems.begin() + aIndex);
  return glyph;
}

void TGlyphListEx::Move(int32_t aCurIndex, int32_t aNewIndex) {
  if (!ValidIndex(aCurIndex) || !ValidIndex(aNewIndex)) RaiseListIndexError();
  if (aCurIndex == aNewIndex) return;
  ChargeGlyphListShifts(std::abs(aCurIndex - aNewIndex) + 1);
  TGlyphContainer* glyph = fItems[static_cast<size_t>(aCurIndex)];
  fItems.erase(fItems.begin() + aCurIndex);
  // aNewIndex is the place after the move, so it needs no correction for the removed entry: moving
  // A from 0 to 2 in A B C D gives B C A D.
  fItems.insert(fItems.begin() + aNewIndex, glyph);
  fSorted = false;
}

void TGlyphListEx::Clear() {
  while (!fItems.empty()) {
    TGlyphContainer* glyph = fItems.back();
    // The entry leaves the list before its glyph is deleted, so the list holds no pointer to a
    // glyph that is being destroyed.
    fItems.pop_back();
    if (fOwnsObjects) delete glyph;
  }
}

// Reorders the entries themselves. Find, ExistsEx and AddUnique come through here, so indexes
// obtained earlier may point to other glyphs afterwards.
void TGlyphListEx::SortNeeded() {
  if (fSorted) return;
  fSorted = true;
  std::sort(fItems.begin(), fItems.end(), Precedes);
}

// aIndex is set in both cases: to the glyph's place, or to the place where it would have to be
// inserted to keep the order. AddUnique relies on the second.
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
  // A glyph already listed is not taken over again; on false nothing has changed hands.
  if (Find(aGlyph, index)) return false;
  Insert(index, aGlyph);
  fSorted = true;  // the insertion kept the order
  return true;
}

// ---- TGlyphContainerList

void TGlyphContainerList::AddUnique(TGlyphContainer* aGlyph) {
  if (!Contains(aGlyph)) Add(aGlyph);
}

void TGlyphContainerList::AddUniqueRange(const TGlyphContainerList& aGlyphs) {
  for (int32_t i = 0; i < aGlyphs.Count(); ++i) AddUnique(aGlyphs.Items(i));
}

void TGlyphContainerList::Assign(const TGlyphContainerList& aList) {
  Clear();
  for (int32_t i = 0; i < aList.Count(); ++i) Add(aList.Items(i));
}

// Returns how many glyphs have the script, not a position.
int32_t TGlyphContainerList::ByScript(uint32_t aScript) const {
  int32_t result = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->GetScriptEnum() == aScript) ++result;
  return result;
}

// The list stays unchanged, hence const, but the glyphs themselves are marked.
void TGlyphContainerList::ReferenceGlyphs() const {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Reference();
}

void TGlyphContainerList::ClearReferences() const {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->ClearReferences();
}

bool TGlyphContainerList::IsReferenced() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->ReferenceCount() > 0) return true;
  return false;
}

// The order matters: the same glyphs in another order do not match. Glyphs are compared by
// identity, not by content.
bool TGlyphContainerList::Matches(const TGlyphContainerList& aOther) const {
  if (Count() != aOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i) != aOther.Items(i)) return false;
  return true;
}

// Feeds what Matches compares, in the same order, so matching lists give the same hash input. A
// change to one of the two methods needs the same change in the other.
void TGlyphContainerList::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(Count());
  for (int32_t i = 0; i < Count(); ++i) aHash.Add(Items(i));
}

// ---- TUniVarSequences

TUniVarSequence& TUniVarSequences::AddSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph) {
  return Add(std::make_unique<TUniVarSequence>(aBase, aSelector, aGlyph));
}

bool TUniVarSequences::Exists(int32_t aBase, int32_t aSelector) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).IsSame(aBase, aSelector)) return true;
  return false;
}

void TUniVarSequences::DeleteMarkedGlyphs() {
  // Runs backwards, because a deletion shifts the entries behind it and a forward loop would skip
  // the next one.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGlyphContainer* glyph = Items(i).Glyph;
    if (glyph != nullptr && glyph->States().Contains(gsDeletePending)) Delete(i);
  }
}

void TUniVarSequences::Assign(const TUniVarSequences& aSource) {
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TUniVarSequence& source = aSource.Items(i);
    // The glyph is looked up by index in this list's own font, so the source may belong to another
    // font. This requires that both fonts have their glyphs in the same order and that the source
    // glyph is not null.
    AddSequence(source.Base, source.Selector, fFontContainer->Glyph(source.Glyph->GlyphIndex()));
  }
}

void TUniVarSequences::SortByBase() {
  Sort([](const TUniVarSequence& a, const TUniVarSequence& b) {
    if (a.Base != b.Base) return a.Base < b.Base;
    return a.Selector < b.Selector;
  });
}

// The count is followed by three 32-bit values per sequence, so two sequences take 4 + 2 * 12 = 28
// bytes. Glyphs are stored as indexes and must not be null.
void TUniVarSequences::SaveToStream(TStream& aStream) const {
  WriteUInt32BE(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    const TUniVarSequence& sequence = Items(i);
    WriteUInt32BE(aStream, static_cast<uint32_t>(sequence.Base));
    WriteUInt32BE(aStream, static_cast<uint32_t>(sequence.Selector));
    WriteUInt32BE(aStream, static_cast<uint32_t>(sequence.Glyph->GlyphIndex()));
  }
}

// Compares the saved bytes, so the order of the sequences counts, and glyphs of different fonts
// are equal when their indexes are.
bool TUniVarSequences::EqualsBinary(const TUniVarSequences& aSource) const {
  TMemoryStream own;
  TMemoryStream other;
  SaveToStream(own);
  aSource.SaveToStream(other);
  return own.Size() == other.Size() &&
         std::equal(own.Memory(), own.Memory() + own.Size(), static_cast<const uint8_t*>(other.Memory()));
}

// Replaces the list. The line "$2229 $FE00 uni2229" gives base 8745, selector 65024 and the glyph
// of that name.
void TUniVarSequences::LoadFromStrings(const TStringList& aLines) {
  Clear();
  for (const std::string& line : aLines) {
    try {
      std::string rest = line;
      const std::string first = SplitOffField(rest);
      // A line that begins with a blank has an empty first field and is skipped like an empty
      // line.
      if (first.empty() || first[0] == '#') continue;
      int32_t base = 0;
      int32_t selector = 0;
      if (!TryStrToInt(first, base) || base < 0 || !ReadCodeField(rest, selector)) continue;
      TGlyphContainer* glyph = nullptr;
      // A name the font does not know drops the line without a warning.
      if (fFontContainer->GlyphByName(SplitOffField(rest), glyph)) AddSequence(base, selector, glyph);
    } catch (const Exception& e) {
      // A line that cannot be read is skipped alone.
      TWarningCollector::AddFmt("The variation sequence \"%s\" cannot be read (%s): it is left out",
                                {line, e.Message()});
    }
  }
}

void TUniVarSequences::LoadFromFile(const std::string& aFileName) {
  TStringList lines;
  // Read before the list is cleared, so a file that cannot be read leaves the sequences as they
  // were.
  lines.LoadFromFile(aFileName);
  LoadFromStrings(lines);
}

void TUniVarSequences::SaveToFile(const std::string& aFileName) const {
  TStringList lines;
  // The leading "#" makes LoadFromStrings skip these two lines. Glyphs are written by name, so
  // unlike the stream form the file does not depend on the glyph order.
  lines.Add("# Unicode Variation Sequences");
  lines.Add("# Base Selector GlyphName");
  for (int32_t i = 0; i < Count(); ++i) {
    const TUniVarSequence& sequence = Items(i);
    lines.Add(Format("%s %s %s", {ValueToText(sequence.Base), ValueToText(sequence.Selector), sequence.Glyph->Name()}));
  }
  lines.SaveToFile(aFileName);
}

}  // namespace quillane
