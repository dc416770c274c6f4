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
#include <vector>

#include "font/primitives/value_lists.h"
#include "rtl/exception.h"
#include "rtl/work_meter.h"

namespace quillane {

QUILLANE_EXCEPTION(ECharacterSelectionException, Exception);

// Consecutive code points, First to Last: what the text form names, a few
// bytes for up to every character, before any of them is made.
struct TCharacterRun {
  int32_t First = 0;
  int32_t Last = 0;
  bool operator==(const TCharacterRun&) const = default;
};
using TCharacterRuns = std::vector<TCharacterRun>;

// The runs the text form names, in its order: a number is a run of one, a
// range one run, or two around the surrogates U+D800..U+DFFF when it spans
// them. A syntax error raises ECharacterSelectionException with aRuns
// holding the runs read before it. Work and memory follow the text's length.
void ParseCharacterRuns(std::string_view aText, TCharacterRuns& aRuns);
// The characters of the runs, each counted as often as it is named.
int64_t CharacterRunsCount(const TCharacterRuns& aRuns);
// Whether a run holds the code point (each run visited is charged as one
// element of a list search).
bool CharacterRunsContain(const TCharacterRuns& aRuns, int32_t aCodepoint);
// What ToStringEx(false) writes for the list of the runs' characters:
// runs that continue one another joined, ", " between, in the value display
// mode ("$41-$5A, $61").
std::string CharacterRunsToText(const TCharacterRuns& aRuns);

class TCharacterSelection : public TIntegerList {
 public:
  TCharacterSelection() = default;
  // A selection whose values are a domain an operation admits to aHeldBy
  // (a glyph's code points, which the cmap's characters make): its
  // storage holds that admission. Any other selection's storage is told
  // to the character ranges step, which admits nothing: it is counted as
  // the live bytes it is, and lends no admission to anything.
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
  // The same parse; false instead of an exception.
  bool TryAssignCharactersEx(std::string_view aText);
  // Clears the list and appends the characters of the runs in order, each
  // charged as an index entry made (character ranges).
  void AssignRuns(const TCharacterRuns& aRuns);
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
