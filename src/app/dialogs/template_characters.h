// The character set of a template as the template editor shows it: the
// characters themselves separated by blanks, or the code points and ranges
// a person types; the count of cells left empty on the last page; the
// signature cell's code point as text; and which of the two views a store
// reads. No widgets here: the editor hands its controls' states in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "font/primitives/character_selection.h"

namespace quillane {

inline constexpr const char* kCharacterDataNotValid =
    "Character code point data not valid. Please go to the Code points tab and press the Validate button to see "
    "more information.";
inline constexpr const char* kSymbolCharactersNotAvailable =
    "Character information not available for symbol character sets. If you want to make changes, you need to do "
    "that through the Code points tab.";
inline constexpr const char* kSignatureNotValid = "Signature code point [%s] is not valid.";
inline constexpr const char* kSignatureInCharacters = "Signature code point [%s] is also assigned to the character set.";

// What the Characters memo shows for a Code Points text and whether it may
// be edited.
struct TCharactersView {
  std::string Text;
  bool Enabled = false;
};
// A Unicode template: every code point of the text as its character,
// joined by single blanks, editable unless read-only; a text that does not
// parse gives the not-valid note, not editable. A symbol template gives its
// note, never editable.
TCharactersView ShowCharactersView(std::string_view aCodepointsText, bool aIsSymbol, bool aReadOnly);

// The characters of aSelection joined by single blanks.
std::string JoinCharacters(const TCharacterSelection& aSelection);

// The Code Points text of characters typed on the Characters tab, in the
// order typed (not sorted).
std::string CodepointsOfCharacters(std::string_view aCharactersText);

// The cells left empty on the last page for aCount characters on a grid of
// aColumns x aRows; a signature adds the smaller of its columns and the
// grid's.
int32_t EmptyCells(int32_t aCount, int32_t aColumns, int32_t aRows, bool aSignature, int32_t aSignatureColumns);
// "There are %d empty cells left on the last page of this template. " when
// any are left, else "".
std::string EmptyCellsText(int32_t aEmptyCells);
// The report of a Validate: the duplicates removed (when any), the
// empty-cells text and the count of characters left.
std::string ValidationMessage(int32_t aRemoved, const std::string& aEmptyCellsText, int32_t aCount);

// The signature's code point as the edit shows it: "$5E" below 256, else at
// least four digits ("$20AC", "$1F600").
std::string SignatureCodepointText(int64_t aCodepoint);
// The proposal for a template without a signature.
std::string SignatureProposal(bool aIsSymbol);
// The code point text read as a number (decimal, or hexadecimal after "$");
// text that is no number counts as 0.
int32_t SignatureCodepointOfText(std::string_view aText);

// Where a store reads the character set: the Characters memo when its tab
// is active and it is enabled, else the Code Points memo.
struct TCharacterSource {
  bool CharactersTabActive = false;
  bool CharactersEnabled = false;
  std::string CharactersText;
  std::string CodepointsText;
};
// Fills aSelection from the source the rule picks; the Code Points text
// raises ECharacterSelectionException on a syntax error.
void ReadCharacterSet(const TCharacterSource& aSource, TCharacterSelection& aSelection);
// The same without raising: false on a syntax error.
bool TryReadCharacterSet(const TCharacterSource& aSource, TCharacterSelection& aSelection);

}  // namespace quillane
