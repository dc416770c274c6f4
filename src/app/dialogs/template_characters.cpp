/*
 * Turns a template's character set into the texts the editor shows and reads it back, with
 * TCharacterSelection doing the parsing in both directions. ShowCharactersView goes from code
 * points to characters, CodepointsOfCharacters goes the other way, and the two Read functions
 * share FromCharacters so that they pick the same memo. The rest counts empty cells and words the
 * reports. Nothing is kept between calls.
 */
#include "app/dialogs/template_characters.h"

#include <algorithm>

#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

std::string JoinCharacters(const TCharacterSelection& aSelection) {
  std::string text;
  for (int32_t i = 0; i < aSelection.Count(); ++i) {
    if (i > 0) text += ' ';
    text += CodepointToText(aSelection[i], false);
  }
  return text;
}

TCharactersView ShowCharactersView(std::string_view aCodepointsText, bool aIsSymbol, bool aReadOnly) {
  // The symbol case is decided before parsing, so a symbol template gets its own note even when
  // its text has a syntax error.
  if (aIsSymbol) return {kSymbolCharactersNotAvailable, false};
  TCharacterSelection selection;
  if (!selection.TryAssignCharactersEx(aCodepointsText)) return {kCharacterDataNotValid, false};
  return {JoinCharacters(selection), !aReadOnly};
}

std::string CodepointsOfCharacters(std::string_view aCharactersText) {
  TCharacterSelection selection;
  selection.AssignStringEx(aCharactersText);
  return selection.ToStringEx(false);
}

int32_t EmptyCells(int32_t aCount, int32_t aColumns, int32_t aRows, bool aSignature, int32_t aSignatureColumns) {
  const int64_t cells = static_cast<int64_t>(aColumns) * aRows;
  // The grid controls never go below 2 x 2; a grid of no cells has none empty.
  if (cells <= 0) return 0;
  int64_t count = aCount;
  if (aSignature) count += std::min(aSignatureColumns, aColumns);
  // Rounds the count up to whole pages and subtracts it: 30 characters on 5 x 5 give 25 * (29 / 25
  // + 1) - 30 = 20, and exactly 25 give 0. With a count of 0 the division -1 / 25 truncates to 0,
  // so a whole page of 25 is reported empty.
  return static_cast<int32_t>(cells * ((count - 1) / cells + 1) - count);
}

std::string EmptyCellsText(int32_t aEmptyCells) {
  if (aEmptyCells < 1) return std::string();
  return Format("There are %d empty cells left on the last page of this template. ", {aEmptyCells});
}

std::string ValidationMessage(int32_t aRemoved, const std::string& aEmptyCellsText, int32_t aCount) {
  if (aRemoved > 0)
    return Format("Removed %d duplicates. %sNumber of characters: %d", {aRemoved, aEmptyCellsText, aCount});
  return Format("%sNumber of characters: %d", {aEmptyCellsText, aCount});
}

std::string SignatureCodepointText(int64_t aCodepoint) {
  return Format(aCodepoint < 256 ? "$%.2x" : "$%.4x", {aCodepoint});
}

std::string SignatureProposal(bool aIsSymbol) { return aIsSymbol ? "$F05E" : "$5E"; }

int32_t SignatureCodepointOfText(std::string_view aText) { return StrToIntDef(aText, 0); }

namespace {

bool FromCharacters(const TCharacterSource& aSource) {
  return aSource.CharactersTabActive && aSource.CharactersEnabled;
}

}  // namespace

void ReadCharacterSet(const TCharacterSource& aSource, TCharacterSelection& aSelection) {
  // Only the Code Points branch parses syntax; characters are taken as typed.
  if (FromCharacters(aSource))
    aSelection.AssignStringEx(aSource.CharactersText);
  else
    aSelection.AssignCharactersEx(aSource.CodepointsText);
}

bool TryReadCharacterSet(const TCharacterSource& aSource, TCharacterSelection& aSelection) {
  if (FromCharacters(aSource)) {
    aSelection.AssignStringEx(aSource.CharactersText);
    return true;
  }
  return aSelection.TryAssignCharactersEx(aSource.CodepointsText);
}

}  // namespace quillane
