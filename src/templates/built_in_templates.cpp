/*
 * Builds the built-in templates from character lists held as text. Each call makes a fresh
 * template, fills in its grid, characters and font range bits for the chosen index, and hands
 * ownership to the caller, so no state is shared between calls.
 */
#include "templates/built_in_templates.h"

#include <string>

namespace quillane {

namespace {

// Decimal and $-prefixed hexadecimal codes mix freely, with ranges inclusive. The list holds 106
// characters: with the 4-column signature they fill the 10 x 11 grid exactly (106 + 4 = 110), so
// adding one overflows it.
constexpr const char* kBasicCharacters =
    "65-90,63,33,37,38,97-122,58,59,46,44,48-57,43,45,126,61,177,35,36,$20AC,163,162,91,93,40,41,123,125,60,62,92,"
    "47,39,34,42,$2122,64,169,174,95,124,$2022,$A4,$A7,$B0,$B6,$2020,$2021";

// Starts with the same 106 characters in the same order as the basic list; the 110 after them
// equal one more full 10 x 11 grid.
constexpr const char* kExtendedCharacters =
    "$41-$5A,$3F,$21,$25-$26,$61-$7A,$3A-$3B,$2E,$2C,$30-$39,$2B,$2D,$7E,$3D,$B1,$23-$24,$20AC,$A3,$A2,$5B,$5D,"
    "$28-$29,$7B,$7D,$3C,$3E,$5C,$2F,$27,$22,$2A,$2122,$40,$A9,$AE,$5F,$7C,$2022,$A4,$A7,$B0,$B6,$2020-$2021,"
    "$C0-$C5,$0104,$C7,$0106,$0108,$C8-$CB,$0114,$011C,$0124,$CC-$CF,$0134,$0141,$0143,$D1-$D6,$0150,$D8,$015A,"
    "$015C,$0160,$D9-$DC,$016C,$0170,$DD,$0178-$0179,$017B,$017D,$E0-$E5,$0105,$E7,$0107,$0109,$E8-$EB,$0119,"
    "$0192,$011D,$0125,$0131,$EC-$EF,$0135,$0142,$0144,$F1-$F6,$0151,$F8,$015B,$015D,$0161,$F9-$FC,$016D,$0171,"
    "$FD,$FF,$017A,$017C,$017E,$C6,$0152,$D0,$DE-$DF,$E6,$0153,$F0,$FE,$B5,$BF,$A1,$AB,$BB,$AC,$B2";

// The letters of SIGNATURE, each as capital then small: 18 codes for 2 columns by 9 rows.
constexpr const char* kSignatureCharacters =
    "$53, $73, $49, $69, $47, $67, $4E, $6E, $41, $61, $54, $74, $55, $75, $52, $72, $45, $65";

}  // namespace

std::unique_ptr<TFontTemplate> CreateBuiltInTemplate(int32_t aIndex) {
  auto t = std::make_unique<TFontTemplate>();
  switch (aIndex) {
    case 0:
      t->SetName("Basic Character Set");
      t->TableColumns = 10;
      t->TableRows = 11;
      t->Characters().AssignCharactersEx(kBasicCharacters);
      // 94 is '^', which neither character list contains, so the signature clashes with no listed
      // character.
      t->SignatureCodepoint = 94;
      t->SetSignatureColSpan(4);
      t->ulUnicodeRange1 = 0x80000003u;
      t->ulUnicodeRange2 = 0x0000000Au;
      t->ulCodePageRange1 = 1;
      break;
    case 1:
      t->SetName("Basic and Extended Characters");
      t->TableColumns = 10;
      t->TableRows = 11;
      t->Characters().AssignCharactersEx(kExtendedCharacters);
      t->SignatureCodepoint = 94;
      t->SetSignatureColSpan(4);
      // Bit 2, absent from the basic set, declares Latin Extended-A for letters such as $0104.
      t->ulUnicodeRange1 = 0x80000007u;
      t->ulUnicodeRange2 = 0x0000000Au;
      t->ulCodePageRange1 = 1;
      break;
    case 2:
      t->SetName("Signatures");
      t->TableColumns = 2;
      t->TableRows = 9;
      t->Characters().AssignCharactersEx(kSignatureCharacters);
      t->CellCaptionPosition = kCaptionLeft;
      // Percent of a column's width, as the caption is at the left: 7 / 100 / 2 columns = 0.035 of
      // the table's width.
      t->CellRatioCaption = 7.0;
      t->CellRatioHeaderAscender = 0;
      t->CellRatioAscenderxHeight = 0;
      t->CellRatioxHeightBaseline = 50;
      t->CellRatioBaselineDescender = 18;
      t->CellRatioDescenderBottom = 0;
      break;
    default:
      throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
  }
  t->ReadOnly = true;
  return t;
}

}  // namespace quillane
