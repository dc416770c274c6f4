// Character selections: an ordered list of code points with a text form a
// person can type, and the text that shows one code point.
//
// The text form: numbers and ranges separated by commas or blanks. A number
// is decimal ("65"), or hexadecimal after "$" or "0x" ("$41", "0x41"); a
// range is a number, "-" right after it, optional blanks and a second
// number ("$41-$5A", "65- 70"). Blanks may follow a comma; before a comma
// they are accepted only after a range. Line breaks and other control
// characters count as blanks; those at both ends of the text are ignored.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "font/primitives/value_lists.h"
#include "rtl/exception.h"
#include "rtl/work_meter.h"

namespace quillane {

QUILLANE_EXCEPTION(ECharacterSelectionException, Exception);

class TCharacterSelection : public TIntegerList {
 public:
  TCharacterSelection() = default;
  // A selection whose values are a domain an operation admits to aHeldBy
  // (a glyph's code points, which the cmap's characters make): its
  // storage holds that admission. Otherwise the character ranges hold it.
  explicit TCharacterSelection(TWorkStep aHeldBy) : fHeld(aHeldBy) {}
  TCharacterSelection(const TCharacterSelection& aOther);
  // The assigned list counts as a change of this one.
  TCharacterSelection& operator=(const TCharacterSelection& aOther);
  ~TCharacterSelection() override;

  // Clears the list and parses the text into it; a syntax error raises
  // ECharacterSelectionException, and the items read before it stay. A
  // range appends every value from its first to its last except the
  // surrogates U+D800..U+DFFF.
  void AssignCharactersEx(std::string_view aText);
  // The same for a reader that may give one selection several texts in one
  // operation (a template document naming its characters again): the
  // ranges of them all are paid for up to one a code point in all, counted
  // in aAdmittedCharacters, which the reader starts at 0.
  void AssignCharactersEx(std::string_view aText, int64_t& aAdmittedCharacters);
  // The same parse; false instead of an exception.
  bool TryAssignCharactersEx(std::string_view aText);
  // Clears the list and appends every character of the UTF-8 text above
  // U+0020, duplicates included.
  void AssignStringEx(std::string_view aText);
  // With aSort the list is sorted first (it stays sorted). Runs of
  // consecutive values as ranges, other values alone, joined by ", ", in the
  // value display mode: "$41-$5A, $61".
  std::string ToStringEx(bool aSort);

  void SortByValue();
  // Removes every later repeat of a value, keeping the order; returns the
  // number removed.
  int32_t RemoveDuplicates();
  int32_t SortAndRemoveDuplicates();
  // Sorts both lists (both change), then compares them.
  bool MatchesEx(TCharacterSelection& aOther);

  // Grows with every value added or removed and with every assignment;
  // reordering leaves it. What a holder derives from the set of values
  // (whether a code point is listed) stays valid while it is unchanged.
  uint64_t Revision() const { return fRevision; }

  // Room for one value more, the storage told to the meter before it grows
  // (a list of a million code points, made one by one).
  void MakeRoomForOne() {
    if (fItems.size() == fItems.capacity())
      TWorkMeter::ReserveHeld(fItems, fItems.size() + std::max<size_t>(fItems.size(), 4), fHeld);
  }

 protected:
  void Notify(const int32_t& aItem, TCollectionNotification aAction) override;

 private:
  // The error message; empty on success.
  std::string Parse(std::string_view aText, int64_t& aAdmittedCharacters);

  uint64_t fRevision = 0;
  // What the storage holds, told to the meter (freed by the destructor
  // before this is taken off).
  TWorkMeter::THolding fHeld{TWorkStep::CharacterRanges};
  void TellHeld() { fHeld.Set(static_cast<int64_t>(fItems.capacity() * sizeof(int32_t))); }
};

// The text that shows one code point. For a symbol font only 0xF020..0xF07E
// show anything: the character 0xF000 below. Otherwise a negative value
// shows as a blank and a value above U+10FFFF as nothing.
std::string CodepointToText(int32_t aCodepoint, bool aIsSymbol);

}  // namespace quillane
