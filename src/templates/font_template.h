// TFontTemplate: the definition of a printed template sheet that printing
// empty sheets and reading completed ones agree on: the cell grid of every
// page, the characters in cell order, the signature cells, the split of the
// frame into header band and cell grid, the caption band and guide lines of a
// cell, and the OS/2 ranges a font made from the template receives.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "font/primitives/character_selection.h"
#include "rtl/streams.h"

namespace quillane {

// Where the caption band of a cell lies (CellCaptionPosition).
inline constexpr int32_t kCaptionTop = 0;
inline constexpr int32_t kCaptionLeft = 1;
inline constexpr int32_t kCaptionBottom = 2;
inline constexpr int32_t kCaptionRight = 3;
inline constexpr int32_t kCaptionNone = 4;

// The columns and rows a template may have, each: what the template editor
// offers. Drawing a page and cutting it into cells cost the square of the
// grid, so a stored template outside these is not taken (TFontTemplates).
inline constexpr int32_t kTemplateGridMin = 2;
inline constexpr int32_t kTemplateGridMax = 25;

class TFontTemplate {
 public:
  // 10 x 11 cells, no characters, every other field at its default.
  TFontTemplate();
  TFontTemplate(const TFontTemplate&) = delete;
  TFontTemplate& operator=(const TFontTemplate&) = delete;
  ~TFontTemplate() = default;

  // Every field back to its default and no characters; the grid size, the
  // name and CellRatioTopHeader_Old stay.
  void Clear();

  // Becomes a copy of aSource through the template document: what the
  // document holds is copied, everything else takes its Clear default, and
  // ReadOnly ends false. Writing the document sets Version 2 in aSource too.
  void Assign(TFontTemplate& aSource);
  // The template document (UTF-8 with byte-order mark, CR LF lines). Reading
  // clears the template first and fails on malformed XML, an unknown
  // element, a bad number or character list, or a document that needs more
  // work than its size allows (EWorkBudgetSpent), keeping what was read
  // before.
  void LoadFromStream(TStream& aStream);
  // Writes at the stream's position and sets Version to 2.
  void SaveToStream(TStream& aStream);
  // A document the person imports. Besides the failures of LoadFromStream,
  // a grid outside what the editor makes (GridFits) raises, the grid left
  // as it was before the load: every page drawn from a template costs the
  // square of its grid.
  void LoadFromFile(const std::string& aFileName);
  // Written to a temporary file beside the target and renamed into place.
  void SaveToFile(const std::string& aFileName);

  // Version of the template document last read or written; 1 for one never stored.
  int32_t Version = 1;
  // Caption-band ratio of a version-1 document, kept only to convert it.
  int32_t CellRatioTopHeader_Old = 0;
  // A built-in template: never changed, deleted or written to the templates file.
  bool ReadOnly = false;
  int32_t TableColumns = 10;
  int32_t TableRows = 11;
  // The code points in cell order. A template read from a document keeps
  // the runs its text names (a few bytes for every character); what shows
  // it (its title, count, pages, signature, cells and document) reads the
  // runs, and its characters are made only when a caller asks for the list.
  // The list asked for through a template that may be changed is the
  // template's own from then on: the runs are dropped. The list asked for
  // through a read-only view is made from the runs and kept beside them,
  // until GiveBackCharacters.
  TCharacterSelection& Characters();
  const TCharacterSelection& Characters() const;
  // Drops a list made from the runs through a read-only view, so that the
  // template holds its runs alone again: an operation that used the
  // characters calls it as it ends. A list of the template's own stays.
  // The list object stays where it is (a reference to it sees it empty).
  void GiveBackCharacters() const;
  // Whether the characters are held as a list, rather than as runs alone.
  bool CharactersMade() const;
  // How many characters there are, made or not.
  int64_t CharacterCount() const;
  // The character at aIndex of the cell order, or -1 outside 0 ..
  // CharacterCount() - 1. While the template holds runs, the run that holds
  // it is found by a search of where each run begins; nothing is made.
  int32_t CharacterAt(int64_t aIndex) const;
  // The text form of the characters, made or not: what the document holds.
  std::string CharactersText() const;
  // Clears the characters and keeps the runs of the text form (see
  // TCharacterSelection), to be made by the first call of Characters(). A
  // syntax error raises ECharacterSelectionException; the runs read before
  // it are kept.
  void NameCharactersEx(std::string_view aText);
  // The code point of the signature glyph; 0 or less: no signature.
  int64_t SignatureCodepoint = 0;
  // The signature cells lie on page 1 rather than on the last page.
  bool SignatureOnFirstPage = true;
  bool IsSymbol = false;
  uint32_t ulUnicodeRange1 = 0;
  uint32_t ulUnicodeRange2 = 0;
  uint32_t ulUnicodeRange3 = 0;
  uint32_t ulUnicodeRange4 = 0;
  uint32_t ulCodePageRange1 = 1;
  uint32_t ulCodePageRange2 = 0;
  bool AutoCalcUnicodeRanges = true;
  bool AutoCalcCodePageRanges = true;
  // Parts of the frame height: the header band above the grid, and the grid.
  int32_t PageRatioTopHeader = 1;
  int32_t PageRatioHeaderBottom = 15;
  // kCaptionTop .. kCaptionNone.
  int32_t CellCaptionPosition = kCaptionTop;
  // The caption band in percent of the cell height (top, bottom) or width (left, right).
  double CellRatioCaption = 20.0;
  // Parts of the writing area from its top down: to the cap line, to the
  // x-height line, to the baseline, to the descender line, to the bottom.
  int32_t CellRatioHeaderAscender = 24;
  int32_t CellRatioAscenderxHeight = 12;
  int32_t CellRatioxHeightBaseline = 20;
  int32_t CellRatioBaselineDescender = 14;
  int32_t CellRatioDescenderBottom = 10;

  const std::string& Name() const { return FName; }
  // Keeps the first 32 characters, then trims blanks and control characters.
  void SetName(std::string_view aName);

  // The signature span limited to the grid: 1 .. TableColumns.
  int32_t SignatureColSpan() const;
  void SetSignatureColSpan(int32_t aValue) { FSignatureColSpan = aValue; }
  // A signature code point above 0 that is not one of the characters. The
  // characters are searched once for each change of them or of the code
  // point, not on every call: pages ask for every cell.
  bool Signature() const;
  int32_t NumPages() const;
  // Whether TableColumns and TableRows both lie in kTemplateGridMin .. kTemplateGridMax.
  bool GridFits() const;
  // Why the grid does not fit: "its grid of 26 x 26 cells lies outside 2 to
  // 25 columns and rows".
  std::string GridOutsideText() const;
  // "<name> (<columns>x<rows>) <pages> page(s)".
  std::string Title() const;
  int32_t PageRatioTotal() const;
  // The fraction of the frame height, from its top, at which the cell grid begins.
  double PageHeader() const;
  int32_t CellRatioTotal() const;
  double CellRatioCaptionTop() const;
  // Guide lines as fractions of the cell height from the cell's top edge.
  double HeightCap() const;
  double Heightx() const;
  double HeightBaseline() const;
  double HeightDescent() const;

  // The position of cell (page from 1, column, row) within the signature span
  // (0 for its leftmost cell), or -1 when the cell is not a signature cell.
  int32_t PartOfSignature(int32_t aPageIndex, int32_t aXCount, int32_t aYCount) const;

 private:
  double GuideLine(int64_t aRatiosAbove) const;
  // Whether aCodepoint is one of the characters, remembered for the
  // characters' revision and the runs named.
  bool SignatureListed(int32_t aCodepoint) const;
  // Makes the named runs' characters, once; the runs stay.
  void MakeCharacters() const;
  void DropNamedRuns();
  // Frees the list's storage: fLock held.
  void FreeCharacterList() const;

  int32_t FSignatureColSpan = 4;
  std::string FName;
  struct TSignatureListing {
    bool Known = false;
    uint64_t Revision = 0;
    uint64_t Naming = 0;
    int32_t Codepoint = 0;
    bool Listed = false;
  };
  // The worker and the page preview ask from two threads at once (the first
  // of them may make the characters), hence the lock, for the characters
  // and the listing both.
  mutable std::mutex fLock;
  mutable TSignatureListing fSignatureListing;
  mutable TCharacterSelection fCharacters;
  // While fNamed: the runs that make the characters (fCharacters is empty,
  // or, while fMadeFromRuns, the list they made), where each run begins in
  // the cell order, and how many characters they make.
  mutable std::atomic<bool> fNamed = false;
  mutable bool fMadeFromRuns = false;
  mutable TCharacterRuns fNamedRuns;
  mutable std::vector<int64_t> fNamedStarts;
  int64_t fNamedCount = 0;
  // Grows with every naming: the listing's runs are another's.
  uint64_t fNaming = 0;
};

// The code point written in cell (page from 1, column, row), or -1 for a cell
// past the last character. Signature cells are not excluded: callers test
// PartOfSignature first.
int32_t TemplateCellCodepoint(const TFontTemplate& aTemplate, int32_t aPage, int32_t aColumn, int32_t aRow);

}  // namespace quillane
