/*
 * Holds the characters of a template sheet and computes where they, the signature and the guide
 * lines fall. The characters exist as named runs alone, as runs with a list made from them, or as
 * a list of the template's own; fNamed and fMadeFromRuns tell which, and fLock guards the change
 * between them. Naming text starts the first state, read-only access leads to the second and
 * access for changing to the third. Counts, single characters, text and the signature test work
 * from the runs, so pages can be laid out without making the list. The layout sums are done in 64
 * bits and limited when returned as 32-bit values.
 */
#include "templates/font_template.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "rtl/format.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

// Limits instead of wrapping: two ratios of 2000000000 add up to 4000000000 and come back as
// 2147483647.
int32_t ClampToInt32(int64_t aValue) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(aValue, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

TFontTemplate::TFontTemplate() { Clear(); }

void TFontTemplate::Clear() {
  Version = 1;
  FSignatureColSpan = 4;
  ReadOnly = false;
  // Goes before clearing the list, so that the list cleared is the template's own and no run is
  // left to make characters from.
  DropNamedRuns();
  fCharacters.Clear();
  SignatureCodepoint = 0;
  SignatureOnFirstPage = true;
  IsSymbol = false;
  ulUnicodeRange1 = 0;
  ulUnicodeRange2 = 0;
  ulUnicodeRange3 = 0;
  ulUnicodeRange4 = 0;
  ulCodePageRange1 = 1;
  ulCodePageRange2 = 0;
  AutoCalcUnicodeRanges = true;
  AutoCalcCodePageRanges = true;
  PageRatioTopHeader = 1;
  PageRatioHeaderBottom = 15;
  CellCaptionPosition = kCaptionTop;
  CellRatioCaption = 20.0;
  CellRatioHeaderAscender = 24;
  CellRatioAscenderxHeight = 12;
  CellRatioxHeightBaseline = 20;
  CellRatioBaselineDescender = 14;
  CellRatioDescenderBottom = 10;
}

void TFontTemplate::SetName(std::string_view aName) {
  // Characters are counted in UTF-16 units; a surrogate pair is never cut in two.
  std::string name = Utf16Left(aName, 32);
  // The cut comes before the trimming, so leading blanks use up part of the 32 characters. Bytes
  // are compared as unsigned because those of a multi-byte UTF-8 character could otherwise be
  // negative and be trimmed as blanks.
  size_t first = 0;
  size_t last = name.size();
  while (first < last && static_cast<unsigned char>(name[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(name[last - 1]) <= 0x20) --last;
  FName = name.substr(first, last - first);
}

// The stored span stays as it was set and is limited only when read: a span of 4 gives 3 on a grid
// of 3 columns and 4 again once the grid is wider.
int32_t TFontTemplate::SignatureColSpan() const {
  if (FSignatureColSpan >= TableColumns) return TableColumns;
  if (FSignatureColSpan <= 0) return 1;
  return FSignatureColSpan;
}

bool TFontTemplate::Signature() const {
  if (SignatureCodepoint <= 0) return false;
  // The characters are 32-bit, so a larger code point cannot be among them, and the cast below
  // would change its value.
  if (SignatureCodepoint > std::numeric_limits<int32_t>::max()) return true;
  return !SignatureListed(static_cast<int32_t>(SignatureCodepoint));
}

// Takes fLock, which is not recursive, so it must not be called with the lock held.
bool TFontTemplate::SignatureListed(int32_t aCodepoint) const {
  const std::lock_guard<std::mutex> guard(fLock);
  const uint64_t revision = fCharacters.Revision();
  TSignatureListing& known = fSignatureListing;
  // The remembered answer holds only while list, runs and code point are all the same. fNaming is
  // needed beside the revision because new runs can be named while the list stays empty.
  if (!known.Known || known.Revision != revision || known.Naming != fNaming || known.Codepoint != aCodepoint) {
    const bool listed = fNamed && !fMadeFromRuns ? CharacterRunsContain(fNamedRuns, aCodepoint)
                                                 : fCharacters.Contains(aCodepoint);
    known = {true, revision, fNaming, aCodepoint, listed};
  }
  return known.Listed;
}

TCharacterSelection& TFontTemplate::Characters() {
  // This load pairs with the release store below: a thread that sees false also sees the finished
  // list and needs no lock.
  if (!fNamed.load(std::memory_order_acquire)) return fCharacters;
  // Takes fLock itself, so it has to run before the guard below.
  MakeCharacters();
  // The caller may change the list: from now on it is what the template holds.
  const std::lock_guard<std::mutex> guard(fLock);
  if (fNamed) {
    // Swapping with an empty temporary frees the storage, which clear() would keep.
    TCharacterRuns().swap(fNamedRuns);
    std::vector<int64_t>().swap(fNamedStarts);
    fNamedCount = 0;
    fMadeFromRuns = false;
    fNamed.store(false, std::memory_order_release);
  }
  return fCharacters;
}

const TCharacterSelection& TFontTemplate::Characters() const {
  MakeCharacters();
  return fCharacters;
}

void TFontTemplate::GiveBackCharacters() const {
  if (!fNamed.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> guard(fLock);
  if (!fNamed || !fMadeFromRuns) return;
  // Read before the list is destroyed, to recognise an answer found for that very list and carry
  // it over to the new revision without another search.
  const uint64_t made = fCharacters.Revision();
  FreeCharacterList();
  fMadeFromRuns = false;
  // The runs are the characters the list was: what was found of them holds.
  TSignatureListing& known = fSignatureListing;
  if (known.Known && known.Revision == made && known.Naming == fNaming) known.Revision = fCharacters.Revision();
}

bool TFontTemplate::CharactersMade() const {
  const std::lock_guard<std::mutex> guard(fLock);
  return !fNamed || fMadeFromRuns;
}

int64_t TFontTemplate::CharacterCount() const {
  if (fNamed.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> guard(fLock);
    // Tested again under the lock, since another call may have turned the runs into the template's
    // own list in between.
    if (fNamed) return fNamedCount;
  }
  return fCharacters.Count();
}

int32_t TFontTemplate::CharacterAt(int64_t aIndex) const {
  if (fNamed.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> guard(fLock);
    if (fNamed) {
      if (aIndex < 0 || aIndex >= fNamedCount) return -1;
      // The last run that begins at or before the index holds it (runs of
      // no character, were there any, are passed over by the search).
      const auto next = std::upper_bound(fNamedStarts.begin(), fNamedStarts.end(), aIndex);
      // For A-Z and a-z the runs begin at 0 and 26. Index 30 finds the second run and gives 'a' +
      // 4 = 'e'. The first run begins at 0 and the index is not negative, so subtracting 1 cannot
      // go below the first run.
      const size_t run = static_cast<size_t>(next - fNamedStarts.begin()) - 1;
      return static_cast<int32_t>(fNamedRuns[run].First + (aIndex - fNamedStarts[run]));
    }
  }
  if (aIndex < 0 || aIndex >= fCharacters.Count()) return -1;
  return fCharacters[static_cast<int32_t>(aIndex)];
}

void TFontTemplate::NameCharactersEx(std::string_view aText) {
  const std::lock_guard<std::mutex> guard(fLock);
  FreeCharacterList();
  ++fNaming;
  fNamed = true;
  fMadeFromRuns = false;
  const auto count = [this] {
    fNamedStarts.clear();
    fNamedStarts.reserve(fNamedRuns.size());
    int64_t start = 0;
    for (const TCharacterRun& run : fNamedRuns) {
      fNamedStarts.push_back(start);
      start += int64_t{run.Last} - run.First + 1;
    }
    fNamedCount = CharacterRunsCount(fNamedRuns);
  };
  // After a syntax error the runs read so far stay in use, so their starts and count must be built
  // before the exception goes on; CharacterAt relies on all three agreeing.
  try {
    ParseCharacterRuns(aText, fNamedRuns);
  } catch (...) {
    count();
    throw;
  }
  count();
}

void TFontTemplate::MakeCharacters() const {
  if (!fNamed.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> guard(fLock);
  // Of two threads that ask at once, the second finds the list already made and leaves it alone.
  if (!fNamed || fMadeFromRuns) return;
  const uint64_t named = fCharacters.Revision();
  fCharacters.AssignRuns(fNamedRuns);
  // Set only after the list is complete: if AssignRuns throws, the runs remain the source and a
  // later call tries again.
  fMadeFromRuns = true;
  // The characters made are those the runs named: what was found of them
  // holds.
  TSignatureListing& known = fSignatureListing;
  if (known.Known && known.Revision == named && known.Naming == fNaming) known.Revision = fCharacters.Revision();
}

void TFontTemplate::FreeCharacterList() const {
  // Made again in place, so that its storage is freed (clearing keeps it)
  // and a reference to it stays good.
  std::destroy_at(&fCharacters);
  std::construct_at(&fCharacters);
}

std::string TFontTemplate::CharactersText() const {
  {
    const std::lock_guard<std::mutex> guard(fLock);
    if (fNamed) return CharacterRunsToText(fNamedRuns);
  }
  return fCharacters.ToStringEx(false);
}

void TFontTemplate::DropNamedRuns() {
  const std::lock_guard<std::mutex> guard(fLock);
  ++fNaming;
  // A list of the template's own is left as it is; Clear empties it afterwards.
  if (fMadeFromRuns) FreeCharacterList();
  TCharacterRuns().swap(fNamedRuns);
  std::vector<int64_t>().swap(fNamedStarts);
  fNamedCount = 0;
  fMadeFromRuns = false;
  fNamed = false;
}

int32_t TFontTemplate::NumPages() const {
  const int64_t cells = int64_t{TableColumns} * TableRows;
  // Guards the division below against a grid with no columns or no rows.
  if (cells <= 0) return 1;
  int64_t n = CharacterCount();
  if (Signature()) n += SignatureColSpan();
  // Division truncates toward zero, as the page count always did.
  const int64_t pages = (n - 1) / cells + 1;
  return ClampToInt32(std::max<int64_t>(pages, 1));
}

bool TFontTemplate::GridFits() const {
  const auto fits = [](int32_t aCount) { return aCount >= kTemplateGridMin && aCount <= kTemplateGridMax; };
  return fits(TableColumns) && fits(TableRows);
}

std::string TFontTemplate::GridOutsideText() const {
  return Format("its grid of %d x %d cells lies outside %d to %d columns and rows",
                {TableColumns, TableRows, kTemplateGridMin, kTemplateGridMax});
}

std::string TFontTemplate::Title() const {
  const int32_t pages = NumPages();
  return Format("%s (%dx%d) %d %s", {Name(), TableColumns, TableRows, pages, pages == 1 ? "page" : "pages"});
}

int32_t TFontTemplate::PageRatioTotal() const {
  const int64_t total = int64_t{PageRatioTopHeader} + PageRatioHeaderBottom;
  // Never 0, because PageHeader divides by it.
  return total <= 0 ? 1 : ClampToInt32(total);
}

double TFontTemplate::PageHeader() const { return static_cast<double>(PageRatioTopHeader) / PageRatioTotal(); }

int32_t TFontTemplate::CellRatioTotal() const {
  const int64_t total = int64_t{CellRatioHeaderAscender} + CellRatioAscenderxHeight + CellRatioxHeightBaseline +
                        CellRatioBaselineDescender + CellRatioDescenderBottom;
  return total <= 0 ? 1 : ClampToInt32(total);
}

double TFontTemplate::CellRatioCaptionTop() const {
  // In percent of the cell height, unlike the guide lines, which are fractions.
  return CellCaptionPosition == kCaptionTop ? CellRatioCaption : 0.0;
}

double TFontTemplate::GuideLine(int64_t aRatiosAbove) const {
  // With the default ratios the cap line lies at 24 / 80 = 0.3 of the writing area. A caption of
  // 20 percent on top moves it to 0.2 + 0.3 * 0.8 = 0.44, one at the bottom to 0.24. A caption at
  // the side or none leaves 0.3, as it takes no height.
  const double b = static_cast<double>(aRatiosAbove) / CellRatioTotal();
  const double c = CellRatioCaption / 100;
  if (CellCaptionPosition == kCaptionTop) return c + b * (1 - c);
  if (CellCaptionPosition == kCaptionBottom) return b * (1 - c);
  return b;
}

double TFontTemplate::HeightCap() const { return GuideLine(CellRatioHeaderAscender); }

double TFontTemplate::Heightx() const {
  return GuideLine(int64_t{CellRatioHeaderAscender} + CellRatioAscenderxHeight);
}

double TFontTemplate::HeightBaseline() const {
  return GuideLine(int64_t{CellRatioHeaderAscender} + CellRatioAscenderxHeight + CellRatioxHeightBaseline);
}

double TFontTemplate::HeightDescent() const {
  return GuideLine(int64_t{CellRatioHeaderAscender} + CellRatioAscenderxHeight + CellRatioxHeightBaseline +
                   CellRatioBaselineDescender);
}

int32_t TFontTemplate::PartOfSignature(int32_t aPageIndex, int32_t aXCount, int32_t aYCount) const {
  if (!Signature()) return -1;
  if (aPageIndex != (SignatureOnFirstPage ? 1 : NumPages())) return -1;
  if (int64_t{aYCount} != int64_t{TableRows} - 1) return -1;
  // The signature fills the right end of the last row. With 10 columns and a span of 4, columns 6
  // to 9 give 0 to 3, and column 5 gives -1.
  const int64_t k = int64_t{aXCount} + SignatureColSpan() - TableColumns;
  return k < 0 ? -1 : ClampToInt32(k);
}

int32_t TemplateCellCodepoint(const TFontTemplate& aTemplate, int32_t aPage, int32_t aColumn, int32_t aRow) {
  // Computed wide: an index that cannot be represented is past every character.
  int64_t rows = 0;
  int64_t index = 0;
  // Cells are numbered row by row through all pages. The product of three 32-bit values can exceed
  // even 64 bits, so each step is checked.
  if (__builtin_mul_overflow(int64_t{aTemplate.TableRows}, int64_t{aPage} - 1, &rows) ||
      __builtin_add_overflow(rows, int64_t{aRow}, &rows) ||
      __builtin_mul_overflow(rows, int64_t{aTemplate.TableColumns}, &index) ||
      __builtin_add_overflow(index, int64_t{aColumn}, &index)) {
    return -1;
  }
  // Signature cells on page 1 push its last characters onto page 2. With 110 cells and a span of
  // 4, page 1 shows characters 0 to 105, and the first cell of page 2 gets 110 - 4 = 106.
  if (aTemplate.Signature() && aTemplate.SignatureOnFirstPage && aPage > 1) index -= aTemplate.SignatureColSpan();
  return aTemplate.CharacterAt(index);
}

}  // namespace quillane
