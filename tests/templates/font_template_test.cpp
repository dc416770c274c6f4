#include "templates/font_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "rtl/streams.h"
#include "rtl/work_meter.h"
#include "templates/built_in_templates.h"
#include "templates/font_templates.h"
#include "templates/measurement_units.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

void FillCharacters(TFontTemplate& aTemplate, int32_t aCount) {
  aTemplate.Characters().Clear();
  for (int32_t i = 0; i < aCount; ++i) aTemplate.Characters().Add(0x100 + i);
}

TEST(FontTemplate, DefaultsAndClear) {
  TFontTemplate t;
  EXPECT_EQ(t.TableColumns, 10);
  EXPECT_EQ(t.TableRows, 11);
  EXPECT_EQ(t.Version, 1);
  EXPECT_EQ(t.SignatureColSpan(), 4);
  EXPECT_EQ(t.ulCodePageRange1, 1u);
  EXPECT_TRUE(t.AutoCalcUnicodeRanges);
  EXPECT_FALSE(t.Signature());
  EXPECT_EQ(t.NumPages(), 1);
  t.SetName("Mine");
  EXPECT_EQ(t.Title(), "Mine (10x11) 1 page");

  t.TableColumns = 4;
  t.CellRatioTopHeader_Old = 7;
  t.CellRatioCaption = 3;
  t.ReadOnly = true;
  t.Characters().Add(65);
  t.Clear();
  EXPECT_EQ(t.TableColumns, 4);  // the grid, the name and the old caption ratio stay
  EXPECT_EQ(t.Name(), "Mine");
  EXPECT_EQ(t.CellRatioTopHeader_Old, 7);
  EXPECT_EQ(t.CellRatioCaption, 20.0);
  EXPECT_FALSE(t.ReadOnly);
  EXPECT_EQ(t.Characters().Count(), 0);
}

TEST(FontTemplate, PageCountWithAndWithoutSignature) {
  TFontTemplate t;
  t.SignatureCodepoint = 94;
  const struct {
    int32_t Characters;
    int32_t Pages;
  } cases[] = {{0, 1}, {106, 1}, {107, 2}, {216, 2}, {217, 3}};
  for (const auto& c : cases) {
    FillCharacters(t, c.Characters);
    EXPECT_EQ(t.NumPages(), c.Pages) << c.Characters;
  }
  FillCharacters(t, 106);
  t.Characters().Add(94);  // the signature character is also written: no signature cells
  EXPECT_FALSE(t.Signature());
  EXPECT_EQ(t.NumPages(), 1);
  EXPECT_EQ(t.PartOfSignature(1, 9, 10), -1);
  t.Characters().Add(95);
  t.Characters().Add(96);
  t.Characters().Add(97);
  EXPECT_EQ(t.NumPages(), 1);  // 110 characters
  EXPECT_EQ(t.Title(), " (10x11) 1 page");
  t.Characters().Add(98);
  EXPECT_EQ(t.Title(), " (10x11) 2 pages");

  t.TableRows = 0;
  EXPECT_EQ(t.NumPages(), 1);
}

TEST(FontTemplate, SignatureSpanIsLimitedToTheGrid) {
  TFontTemplate t;
  const struct {
    int32_t Stored;
    int32_t Span;
  } cases[] = {{4, 4}, {0, 1}, {-3, 1}, {9, 9}, {10, 10}, {25, 10}};
  for (const auto& c : cases) {
    t.SetSignatureColSpan(c.Stored);
    EXPECT_EQ(t.SignatureColSpan(), c.Span) << c.Stored;
  }
}

TEST(FontTemplate, SignatureCellsAndCellCodepoints) {
  TFontTemplate t;
  t.SignatureCodepoint = 0x263A;
  FillCharacters(t, 200);
  // Signature on page 1: the last four cells of its last row.
  EXPECT_EQ(t.PartOfSignature(1, 5, 10), -1);
  EXPECT_EQ(t.PartOfSignature(1, 6, 10), 0);
  EXPECT_EQ(t.PartOfSignature(1, 9, 10), 3);
  EXPECT_EQ(t.PartOfSignature(1, 6, 9), -1);
  EXPECT_EQ(t.PartOfSignature(2, 6, 10), -1);
  // Page 2 continues with the characters that did not fit beside the signature.
  EXPECT_EQ(TemplateCellCodepoint(t, 2, 0, 0), 0x100 + 106);
  EXPECT_EQ(TemplateCellCodepoint(t, 1, 5, 10), 0x100 + 105);
  EXPECT_EQ(TemplateCellCodepoint(t, 1, 6, 10), 0x100 + 106);  // signature cells are not excluded
  EXPECT_EQ(TemplateCellCodepoint(t, 2, 3, 9), 0x100 + 199);     // the last character
  EXPECT_EQ(TemplateCellCodepoint(t, 2, 0, 10), -1);            // past the last character
  EXPECT_EQ(TemplateCellCodepoint(t, 0, 0, 0), -1);
  EXPECT_EQ(TemplateCellCodepoint(t, 1, 0, -1), -1);
  EXPECT_EQ(TemplateCellCodepoint(t, 2147483647, 2147483647, 2147483647), -1);

  // Signature on the last page.
  t.SignatureOnFirstPage = false;
  EXPECT_EQ(t.NumPages(), 2);
  for (int32_t column = 0; column < 10; ++column) EXPECT_EQ(t.PartOfSignature(1, column, 10), -1);
  EXPECT_EQ(t.PartOfSignature(2, 6, 10), 0);
  EXPECT_EQ(TemplateCellCodepoint(t, 2, 0, 0), 0x100 + 110);
}

// A templates file of under 1 KB whose template holds a range of 139,232
// characters and a four-cell signature on its last page. Drawing a page and
// cutting a scanned one ask for every cell whether the template has a
// signature, two or three times (the cell's part of the signature, the page
// count, the cell's code point): the characters are searched once.
TEST(FontTemplate, TheSignatureIsSearchedForOnceNotForEveryCell) {
  TMemoryStream file;
  file.LoadFromFile(std::string(QUILLANE_FIXTURES_DIR) + "/templates/wide_range_templates.dat");
  TFontTemplates templates;
  templates.LoadFromStream(file);
  const TFontTemplate& t = templates.GetItem(templates.Count() - 1);
  ASSERT_EQ(t.Name(), "Wide Range");
  ASSERT_EQ(t.Characters().Count(), 139232);
  const TWorkMeter meter(TWorkMeter::Unbounded());
  EXPECT_TRUE(t.Signature());
  const int32_t pages = t.NumPages();
  EXPECT_EQ(pages, 1266);
  int32_t signatureCells = 0;
  int64_t codepoints = 0;
  for (const int32_t page : {1, pages - 1, pages})
    for (int32_t row = 0; row < t.TableRows; ++row)
      for (int32_t column = 0; column < t.TableColumns; ++column) {
        if (t.PartOfSignature(page, column, row) >= 0) ++signatureCells;
        if (TemplateCellCodepoint(t, page, column, row) >= 0) ++codepoints;
      }
  EXPECT_EQ(signatureCells, 4);
  EXPECT_EQ(codepoints, 110 + 110 + 82);  // the last page holds 82 characters
  // One search that visited every character (the signature is not one).
  EXPECT_EQ(meter.Count(wkVisit), t.Characters().Count());
}

// Every way the characters or the signature code point change gives the
// right answer at the next call, after one search, and the call after it
// searches no more; each change below turns the answer round, so a stale
// one shows.
TEST(FontTemplate, TheSignatureFollowsEveryChangeOfTheCharacters) {
  static constexpr int32_t kSmiley = 0x263A;
  TCharacterSelection without;
  without.AssignCharactersEx("$41-$5A");
  TCharacterSelection with;
  with.AssignCharactersEx("$41-$5A, $263A");
  TMemoryStream listStream;
  {
    TCharacterSelection list;
    list.Add(65);
    list.SaveToStream(listStream);
  }
  TMemoryStream document;
  {
    TFontTemplate source;
    source.SignatureCodepoint = kSmiley;
    source.Characters().Assign(without);
    source.SaveToStream(document);
  }
  struct TChange {
    const char* Name;
    std::function<void(TFontTemplate&)> Apply;
    bool Signature;
  };
  const TChange changes[] = {
      {"Add", [](TFontTemplate& a) { a.Characters().Add(kSmiley); }, false},
      {"Delete", [](TFontTemplate& a) { a.Characters().Delete(a.Characters().Count() - 1); }, true},
      {"Insert", [](TFontTemplate& a) { a.Characters().Insert(0, kSmiley); }, false},
      {"Put", [](TFontTemplate& a) { a.Characters().Put(0, 0x41); }, true},
      {"Put again", [](TFontTemplate& a) { a.Characters().Put(0, kSmiley); }, false},
      {"Extract", [](TFontTemplate& a) { a.Characters().Extract(0); }, true},
      {"AddRange", [](TFontTemplate& a) { a.Characters().AddRange({1, kSmiley}); }, false},
      {"Clear", [](TFontTemplate& a) { a.Characters().Clear(); }, true},
      {"AssignCharactersEx", [](TFontTemplate& a) { a.Characters().AssignCharactersEx("$20-$7E, $263A"); }, false},
      {"AssignStringEx", [](TFontTemplate& a) { a.Characters().AssignStringEx("abc"); }, true},
      {"AddUnique", [](TFontTemplate& a) { a.Characters().AddUnique(kSmiley); }, false},
      {"copied without", [&](TFontTemplate& a) { a.Characters() = without; }, true},
      {"copied with", [&](TFontTemplate& a) { a.Characters() = with; }, false},
      {"Assign", [&](TFontTemplate& a) { a.Characters().Assign(without); }, true},
      {"FromCommaSeparated", [](TFontTemplate& a) { a.Characters().FromCommaSeparated("9786,65"); }, false},
      {"LoadFromStream",
       [&](TFontTemplate& a) {
         listStream.SetPosition(0);
         a.Characters().LoadFromStream(listStream);
       },
       true},
      {"signature code point", [](TFontTemplate& a) { a.SignatureCodepoint = 65; }, false},
      {"template document",
       [&](TFontTemplate& a) {
         document.SetPosition(0);
         a.LoadFromStream(document);
       },
       true},
      {"Add after the document", [](TFontTemplate& a) { a.Characters().Add(kSmiley); }, false},
      {"template Clear",
       [](TFontTemplate& a) {
         a.Clear();
         a.SignatureCodepoint = kSmiley;
       },
       true},
  };
  TFontTemplate t;
  t.SignatureCodepoint = kSmiley;
  FillCharacters(t, 200);
  ASSERT_TRUE(t.Signature());
  for (const TChange& change : changes) {
    change.Apply(t);
    const TWorkMeter meter(TWorkMeter::Unbounded());
    EXPECT_EQ(t.Signature(), change.Signature) << change.Name;
    const int64_t first = meter.Count(wkVisit);
    // A search of an empty list visits nothing the meter could see.
    if (t.Characters().Count() > 0) {
      EXPECT_GT(first, 0) << change.Name;
    }
    EXPECT_EQ(t.Signature(), change.Signature) << change.Name;
    EXPECT_EQ(meter.Count(wkVisit), first) << change.Name;
  }
}

// A template named by the text form answers for its characters from the
// runs, as the list they make would, and makes no list; a look through a
// read-only view makes one, which goes back to the runs when given back.
TEST(FontTemplate, NamedCharactersAreReadFromTheirRuns) {
  for (const char* text : {"", "$41", "$41-$5A, $61, 48-57", "$D7F0-$E00F", "65, 65, $40-$42, $10FFFF", "$0-$10FFFF"}) {
    SCOPED_TRACE(text);
    TCharacterSelection list;
    list.AssignCharactersEx(text);
    TFontTemplate t;
    t.TableColumns = 7;
    t.TableRows = 3;
    t.NameCharactersEx(text);
    const int64_t count = list.Count();
    ASSERT_EQ(t.CharacterCount(), count);
    for (const int64_t i : {int64_t{-1}, int64_t{0}, int64_t{1}, count / 3, count / 2, count - 2, count - 1, count,
                            int64_t{1} << 40}) {
      const int32_t expected = i >= 0 && i < count ? list[static_cast<int32_t>(i)] : -1;
      EXPECT_EQ(t.CharacterAt(i), expected) << i;
    }
    for (int64_t i = 0; i < std::min<int64_t>(count, 50); ++i)
      EXPECT_EQ(TemplateCellCodepoint(t, 1 + static_cast<int32_t>(i / 21), static_cast<int32_t>(i % 7),
                                      static_cast<int32_t>(i / 7 % 3)),
                list[static_cast<int32_t>(i)]);
    EXPECT_EQ(t.CharactersText(), list.ToStringEx(false));
    EXPECT_FALSE(t.CharactersMade());

    const TFontTemplate& view = t;
    EXPECT_EQ(view.Characters().Items(), list.Items());
    EXPECT_TRUE(t.CharactersMade());
    t.GiveBackCharacters();
    EXPECT_FALSE(t.CharactersMade());
    EXPECT_EQ(t.CharacterCount(), count);
    EXPECT_EQ(t.CharacterAt(count - 1), count > 0 ? list[static_cast<int32_t>(count - 1)] : -1);
    // Made once more, the same.
    EXPECT_EQ(view.Characters().Items(), list.Items());
  }
}

// The list taken to be changed is the template's own from then on: giving
// back keeps it, with its change, until the characters are named again.
TEST(FontTemplate, AChangedListIsNotGivenBack) {
  TFontTemplate t;
  t.SignatureCodepoint = 0x263A;
  t.NameCharactersEx("$41-$5A");
  ASSERT_TRUE(t.Signature());
  t.Characters().Add(0x263A);
  EXPECT_FALSE(t.Signature());
  t.GiveBackCharacters();
  EXPECT_TRUE(t.CharactersMade());
  EXPECT_EQ(t.CharacterCount(), 27);
  EXPECT_EQ(t.CharacterAt(26), 0x263A);
  EXPECT_FALSE(t.Signature());
  EXPECT_EQ(t.CharactersText(), "$41-$5A, $263A");
  // Named again, the runs are what it holds.
  t.NameCharactersEx("$41-$5A");
  EXPECT_FALSE(t.CharactersMade());
  EXPECT_TRUE(t.Signature());
}

TEST(FontTemplate, GuideLineFractions) {
  TFontTemplate t;
  const struct {
    int32_t Position;
    double Baseline;
  } cases[] = {{kCaptionTop, 0.76}, {kCaptionBottom, 0.56}, {kCaptionLeft, 0.7}, {kCaptionRight, 0.7}, {kCaptionNone, 0.7}};
  for (const auto& c : cases) {
    t.CellCaptionPosition = c.Position;
    EXPECT_NEAR(t.HeightBaseline(), c.Baseline, 1e-12) << c.Position;
  }
  t.CellCaptionPosition = kCaptionTop;
  EXPECT_NEAR(t.HeightCap(), 0.2 + 24.0 / 80 * 0.8, 1e-12);
  EXPECT_NEAR(t.Heightx(), 0.2 + 36.0 / 80 * 0.8, 1e-12);
  EXPECT_NEAR(t.HeightDescent(), 0.2 + 70.0 / 80 * 0.8, 1e-12);
  EXPECT_EQ(t.CellRatioCaptionTop(), 20.0);
  EXPECT_EQ(t.PageRatioTotal(), 16);
  EXPECT_DOUBLE_EQ(t.PageHeader(), 1.0 / 16);

  t.CellRatioHeaderAscender = t.CellRatioAscenderxHeight = t.CellRatioxHeightBaseline = 0;
  t.CellRatioBaselineDescender = t.CellRatioDescenderBottom = 0;
  EXPECT_EQ(t.CellRatioTotal(), 1);
  EXPECT_DOUBLE_EQ(t.HeightDescent(), 0.2);  // the top of the writing area
  t.PageRatioTopHeader = 0;
  t.PageRatioHeaderBottom = -4;
  EXPECT_EQ(t.PageRatioTotal(), 1);
  EXPECT_EQ(t.PageHeader(), 0.0);
}

TEST(FontTemplate, NameKeepsThirtyTwoCharactersAndIsTrimmed) {
  TFontTemplate t;
  const struct {
    const char* Given;
    const char* Stored;
  } cases[] = {
      {"  Hand\t", "Hand"},
      {"    ", ""},
      {"abcdefghijklmnopqrstuvwxyz01234 X", "abcdefghijklmnopqrstuvwxyz01234"},  // cut, then trimmed
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80",  // 31 x U+00E9, then a pair that does not fit
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) {
    t.SetName(c.Given);
    EXPECT_EQ(t.Name(), c.Stored);
  }
}

TEST(BuiltInTemplates, CharactersPagesAndSettings) {
  const struct {
    const char* Name;
    int32_t Columns, Rows, Characters, Pages;
    bool Signature;
  } expected[] = {{"Basic Character Set", 10, 11, 106, 1, true},
                  {"Basic and Extended Characters", 10, 11, 216, 2, true},
                  {"Signatures", 2, 9, 18, 1, false}};
  for (int32_t i = 0; i < kBuiltInTemplateCount; ++i) {
    const auto t = CreateBuiltInTemplate(i);
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(t->Name(), expected[i].Name);
    EXPECT_TRUE(t->ReadOnly);
    EXPECT_EQ(t->TableColumns, expected[i].Columns);
    EXPECT_EQ(t->TableRows, expected[i].Rows);
    EXPECT_EQ(t->Characters().Count(), expected[i].Characters);
    EXPECT_EQ(t->NumPages(), expected[i].Pages);
    EXPECT_EQ(t->Signature(), expected[i].Signature);
    EXPECT_TRUE(t->AutoCalcUnicodeRanges);
  }
  const auto basic = CreateBuiltInTemplate(0);
  EXPECT_EQ(basic->Characters()[0], 'A');
  EXPECT_EQ(basic->Characters()[26], '?');
  EXPECT_EQ(basic->Characters()[105], 0x2021);
  EXPECT_EQ(basic->SignatureCodepoint, 94);
  EXPECT_EQ(basic->ulUnicodeRange1, 0x80000003u);
  EXPECT_EQ(basic->ulUnicodeRange2, 0x0000000Au);
  EXPECT_EQ(TemplateCellCodepoint(*basic, 1, 5, 10), 0x2021);  // the cell before the signature
  EXPECT_EQ(basic->PartOfSignature(1, 6, 10), 0);

  const auto extended = CreateBuiltInTemplate(1);
  EXPECT_EQ(extended->ulUnicodeRange1, 0x80000007u);
  EXPECT_EQ(extended->Characters()[215], 0xB2);
  EXPECT_EQ(extended->Characters().IndexOf(0x0192), 167);

  const auto signatures = CreateBuiltInTemplate(2);
  EXPECT_EQ(signatures->Characters()[0], 'S');
  EXPECT_EQ(signatures->Characters()[17], 'e');
  EXPECT_EQ(signatures->CellCaptionPosition, kCaptionLeft);
  EXPECT_EQ(signatures->CellRatioCaption, 7.0);
  EXPECT_EQ(signatures->CellRatioTotal(), 68);
  EXPECT_EQ(signatures->HeightCap(), 0.0);
  EXPECT_THROW(CreateBuiltInTemplate(3), EListError);
}

TEST(MeasurementUnits, NamesStepsAndConversions) {
  const struct {
    int32_t Unit;
    const char* Name;
    double Step;
    int32_t Decimals;
  } units[] = {{0, "in", 0.1, 2}, {1, "cm", 0.1, 2}, {2, "mm", 1.0, 1}, {3, "?", 0.1, 2}, {-1, "?", 0.1, 2}};
  for (const auto& u : units) {
    EXPECT_EQ(MeasurementUnitName(u.Unit), u.Name);
    EXPECT_EQ(MeasurementUnitStep(u.Unit), u.Step);
    EXPECT_EQ(MeasurementUnitDecimals(u.Unit), u.Decimals);
  }
  EXPECT_EQ(ConvertMeasurement(1, kUnitInches, kUnitCentimeters), 2.54);
  EXPECT_EQ(ConvertMeasurement(1, kUnitInches, kUnitMillimeters), 25.4);
  EXPECT_EQ(ConvertMeasurement(25.4, kUnitMillimeters, kUnitInches), 1.0);
  EXPECT_EQ(ConvertMeasurement(2.54, kUnitCentimeters, kUnitInches), 1.0);
  EXPECT_EQ(ConvertMeasurement(3, kUnitCentimeters, kUnitMillimeters), 30.0);
  EXPECT_EQ(ConvertMeasurement(30, kUnitMillimeters, kUnitCentimeters), 3.0);
  EXPECT_EQ(ConvertMeasurement(0.75, kUnitInches, kUnitInches), 0.75);
  EXPECT_EQ(ConvertMeasurement(7, 3, kUnitInches), 7.0);
  EXPECT_EQ(ConvertMeasurement(7, kUnitInches, 3), 7.0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
