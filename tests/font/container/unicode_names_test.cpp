/*
 * Checks the Unicode character database: reading its lines, finding records and canonical pairs,
 * searching and wording names, and putting combining marks in order. The first tests parse a few
 * literal lines with ParsedNames, and those on BuiltInUnicodeNames use the process-wide database.
 * Quick lookups are compared with slow, plain scans that give the expected answer even for
 * duplicates and missing values. The reorder tests at the end work on values paired with their
 * original positions, which shows whether equal items kept their order.
 */
#include "font/container/unicode/unicode_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <cstdint>
#include <string>
#include <vector>

#include "support/font_data_fixture.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Returns the names by value, so records and canonical pairs have to stay usable after the local
// object is gone.
TUnicodeNames ParsedNames(const std::string& aText) {
  TBytesStream data(TBytes(aText.begin(), aText.end()));
  TUnicodeNames names;
  names.LoadFromStream(data);
  return names;
}

// Lines in the file's format, out of order, with lines to skip between them.
const char* const kFixture =
    "00C5;LATIN CAPITAL LETTER A WITH RING ABOVE;Lu;0;L;0041 030A;;;;N;LATIN CAPITAL LETTER A RING;;;00E5;\n"
    "# a comment line\n"
    "\n"
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
    "0001;<control>;Cc;0;BN;;;;;N;;;;;\n"
    "XYZ;NOT A CODE POINT;Lu;0;L;;;;;N;;;;;\n"
    "2160;ROMAN NUMERAL ONE;Nl;0;L;<compat> 0049;;;1;N;;;;2170;\n"
    "00B2;SUPERSCRIPT TWO;No;0;EN;<super> 0032;;2;2;N;SUPERSCRIPT DIGIT TWO;;;;\n"
    "2068;FIRST STRONG ISOLATE;Cf;0;FSI;;;;;N;;;;;\n"
    "2067;RIGHT-TO-LEFT ISOLATE;Cf;0;RLI;;;;;N;;;;;\n"
    "0300;COMBINING GRAVE ACCENT;Zz;x;XX;;;;;N;;;;;\n"
    "1234;SELF;Lo;0;L;1234 0301;;;;N;;;;;\n"
    "FB50;ARABIC LETTER ALEF WASLA ISOLATED FORM;Lo;0;AL;<isolated> 0671;;;;N;;;;;\n"
    "FDFA;ARABIC LIGATURE SALLALLAHOU;Lo;0;AL;<isolated> 0635 0644 0649 0020 0627 0644 0644 0647;;;;N;;;;;\n"
    "4E00;<CJK Ideograph, First>;Lo;0;L;;;;;N;;;;;\n"
    "9FFF;<CJK Ideograph, Last>;Lo;0;L;;;;;N;;;;;\n";

TEST(UnicodeNames, ParserReadsTheFieldsOfEachLine) {
  const TUnicodeNames names = ParsedNames(kFixture);
  // Seventeen lines, less the comment, the empty line and the one whose code point cannot be read.
  ASSERT_EQ(names.Count(), 14);
  // Sorted by code point after loading; ranges stay two records.
  for (int32_t i = 1; i < names.Count(); ++i) EXPECT_LT(names[i - 1].UnicodeValue, names[i].UnicodeValue);
  EXPECT_NE(names.GetUnicodeCodePointInfo(0x4E00), nullptr);
  // The code point lies inside the CJK range, but the markers are not expanded: only the two ends
  // have records.
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x4E01), nullptr);

  const TUnicodeMapping& a = *names.GetUnicodeCodePointInfo(0x41);
  EXPECT_EQ(a.UnicodeName, "LATIN CAPITAL LETTER A");
  EXPECT_EQ(a.GeneralCategory, gcUppercaseLetter);
  EXPECT_EQ(a.BidiClass, bcLeftToRight);
  EXPECT_EQ(a.DecompositionType, dtNone);
  // An empty mapping field reads as -1, so it cannot be mistaken for code point 0.
  EXPECT_EQ(a.UppercaseMapping, -1);
  EXPECT_EQ(a.LowercaseMapping, 0x61);

  const TUnicodeMapping& ring = *names.GetUnicodeCodePointInfo(0xC5);
  EXPECT_EQ(ring.DecompositionType, dtCanonical);
  // Places the decomposition does not fill hold -1. That differs from the records below which keep
  // no decomposition at all: their places hold 0.
  EXPECT_EQ((std::vector<int32_t>{ring.DecompositionMapping1, ring.DecompositionMapping2, ring.DecompositionMapping3,
                                  ring.DecompositionMapping4}),
            (std::vector<int32_t>{0x41, 0x30A, -1, -1}));

  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x2160)->DecompositionType, dtCompatibility);
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x2160)->DecompositionMapping1, 0x49);
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x2160)->DecompositionMapping2, -1);
  // Only six decomposition types keep code points.
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0xB2)->DecompositionType, dtSuperscript);
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0xB2)->DecompositionMapping1, 0);
  // A decomposition naming the code point itself keeps none.
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x1234)->DecompositionType, dtCanonical);
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x1234)->DecompositionMapping1, 0);
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x1234)->DecompositionMapping2, 0);
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0xFB50)->DecompositionMapping1, 0x671);
  // Longer decompositions keep their first four code points.
  const TUnicodeMapping& ligature = *names.GetUnicodeCodePointInfo(0xFDFA);
  EXPECT_EQ(ligature.DecompositionType, dtIsolated);
  // The line lists eight code points, 0635 0644 0649 0020 and four more; the fourth is the blank,
  // 0x20.
  EXPECT_EQ(ligature.DecompositionMapping4, 0x20);

  // The older name of the control, when the line has one, is added in brackets. U+0001 has none.
  EXPECT_EQ(names.GetUnicode(0), "<control> [NULL]");
  EXPECT_EQ(names.GetUnicode(1), "<control>");
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x2067)->BidiClass, bcRightToLeftIsolate);
  EXPECT_EQ(names.GetUnicodeCodePointInfo(0x2068)->BidiClass, bcFirstStrongIsolate);
  // Unknown texts: category Cn, bidi unknown, combining class -1.
  const TUnicodeMapping& grave = *names.GetUnicodeCodePointInfo(0x300);
  // Unreadable fields do not cost the record, unlike an unreadable code point, whose line is
  // dropped.
  EXPECT_EQ(grave.GeneralCategory, gcUnassigned);
  EXPECT_EQ(grave.BidiClass, bcUnknown);
  EXPECT_EQ(grave.CanonicalCombiningClass, -1);

  // Canonical pairs in code-point order, one per canonical record.
  ASSERT_EQ(names.Canonicals().Count(), 2);
  // Both lookups lead to the same entry in the table, compared by address.
  EXPECT_EQ(names.Canonicals().Find(0x41, 0x30A), names.Canonicals().ByCodePoint(0xC5));
  EXPECT_EQ(names.Canonicals().Find(0x41, 0x30A)->fUnicodeValue, 0xC5);
  // The order of the halves matters: the pair turned round is not found.
  EXPECT_EQ(names.Canonicals().Find(0x30A, 0x41), nullptr);
  // A value without a record gives an empty name, not an error.
  EXPECT_EQ(names.GetUnicode(-1), "");
  EXPECT_EQ(names.GetUnicode(0x42), "");
}

TEST(UnicodeNames, LoadingReplacesTheRecordsAndAMissingFileRaises) {
  TUnicodeNames names = ParsedNames(kFixture);
  // A short line: it stops after the category and has no line break, and must still give a record.
  TBytesStream other(TBytes{'0', '0', '4', '2', ';', 'B', ';', 'L', 'u'});
  names.LoadFromStream(other);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0].UnicodeValue, 0x42);
  // The pairs of the earlier load go together with its records; one left behind would refer to a
  // character no longer in the list.
  EXPECT_EQ(names.Canonicals().Count(), 0);
  EXPECT_THROW(names.LoadFromFile("/nonexistent/UnicodeData.txt"), EFOpenError);
}

// The first entry in the order added, as a plain scan of the table finds it.
const TCanonical* FirstCanonicalScanned(const TCanonicals& aCanonicals, int32_t aCodePoint) {
  // Walks from the front and returns at the first hit. The result points into the table, so
  // comparing addresses tells two entries with equal contents apart.
  for (int32_t i = 0; i < aCanonicals.Count(); ++i)
    if (aCanonicals[i].fUnicodeValue == aCodePoint) return &aCanonicals[i];
  return nullptr;
}

// The same plain scan for a pair: both halves must match in the given order.
const TCanonical* FirstCompositionScanned(const TCanonicals& aCanonicals, int32_t aFirst, int32_t aSecond) {
  for (int32_t i = 0; i < aCanonicals.Count(); ++i)
    if (aCanonicals[i].fDecompositionMapping1 == aFirst && aCanonicals[i].fDecompositionMapping2 == aSecond)
      return &aCanonicals[i];
  return nullptr;
}

TEST(UnicodeNames, CanonicalLookupsFindTheFirstEntryWhateverTheOrderAdded) {
  TCanonicals canonicals;
  // Out of code-point order, a code point twice, a pair twice, negative and
  // zero second code points, and a pair whose halves swap.
  const TCanonical entries[] = {{0x1E0A, 0x44, 0x307}, {0xC5, 0x41, 0x30A},  {0x212B, 0xC5, -1},
                                {0xC5, 0x41, 0x30B},   {0x1E9B, 0x17F, 0x307}, {0x212B, 0x41, 0x30A},
                                {0x30A, 0x30A, 0},     {0x41, 0x30A, 0x41}};
  // Entries keep the position at which they were added, which the index checks below depend on.
  for (const TCanonical& entry : entries) canonicals.Add(entry);
  ASSERT_EQ(canonicals.Count(), 8);
  // 0x42, 0 and -1 are not code points of any entry, so for them both sides must be null.
  for (const int32_t codePoint : {0xC5, 0x212B, 0x1E0A, 0x1E9B, 0x30A, 0x41, 0x42, 0, -1})
    EXPECT_EQ(canonicals.ByCodePoint(codePoint), FirstCanonicalScanned(canonicals, codePoint)) << codePoint;
  // 0xC5 stands at positions 1 and 3, and the earlier one wins.
  EXPECT_EQ(canonicals.ByCodePoint(0xC5), &canonicals[1]);
  EXPECT_EQ(canonicals.ByCodePoint(0x212B), &canonicals[2]);
  // The pair occurs at positions 1 and 5. The first one added is returned although its code point,
  // 0xC5, is not what decides.
  EXPECT_EQ(canonicals.Find(0x41, 0x30A), &canonicals[1]);
  EXPECT_EQ(canonicals.Find(0x30A, 0x41), &canonicals[7]);
  EXPECT_EQ(canonicals.Find(0x30B, 0x41), nullptr);
  EXPECT_EQ(canonicals.Find(0xC5, -1), &canonicals[2]);
  // A second half of 0 is a value like any other: it is found at position 6, and asking for -1
  // instead finds nothing.
  EXPECT_EQ(canonicals.Find(0x30A, 0), &canonicals[6]);
  EXPECT_EQ(canonicals.Find(0x30A, -1), nullptr);
  canonicals.Clear();
  // Anything kept to speed up the lookups has to be emptied with the entries, or they would return
  // pointers to entries that are gone.
  EXPECT_EQ(canonicals.ByCodePoint(0xC5), nullptr);
  EXPECT_EQ(canonicals.Find(0x41, 0x30A), nullptr);
}

TEST(UnicodeNames, DescriptionsAndCategories) {
  const TUnicodeNames names = ParsedNames(
      "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
      "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
      "01C5;LATIN CAPITAL LETTER D WITH SMALL LETTER Z WITH CARON;Lt;0;L;<compat> 0044 017E;;;;N;;;01C4;01C6;01C5\n"
      "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n");
  // The name is put in lower case except for its first letter and a letter called capital. That is
  // why D stays large and z small in the third example.
  EXPECT_EQ(names.GetCharacterDescription(0x41, false), "Latin capital letter A");
  EXPECT_EQ(names.GetCharacterDescription(0x61, false), "Latin small letter a");
  EXPECT_EQ(names.GetCharacterDescription(0x1C5, false), "Latin capital letter D with small letter z with caron");
  EXPECT_EQ(names.GetCharacterDescription(0, false), "<control> [null]");
  EXPECT_EQ(names.GetCharacterDescription(-1, false), "");
  // A symbol code stands for the ANSI character of its low byte.
  EXPECT_EQ(names.GetCharacterDescription(0xF041, true), "Latin capital letter A");
  EXPECT_EQ(names.GetCharacterDescription(0x41, true), "Latin capital letter A");
  EXPECT_EQ(names.GetCharacterDescription(0xF081, true), "");  // a byte without a character

  EXPECT_EQ(names.GetCharacterGeneralCategory(0x41, false), "an uppercase letter");
  EXPECT_EQ(names.GetCharacterGeneralCategory(0x1C5, false), "a digraphic character, with first part uppercase");
  // With the symbol flag no category is given, even for a code that has a record. The next line
  // gets the same empty answer because 0x42 has no record.
  EXPECT_EQ(names.GetCharacterGeneralCategory(0x41, true), "");
  EXPECT_EQ(names.GetCharacterGeneralCategory(0x42, false), "");
}

TEST(UnicodeNames, SearchPartOfName) {
  const TUnicodeNames names = ParsedNames(
      "0040;COMMERCIAL AT;Po;0;ON;;;;;N;;;;;\n"
      "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
      "0042;LATIN CAPITAL LETTER B;Lu;0;L;;;;;N;;;;0062;\n"
      "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n");
  // A previous value need not have a record: -1 starts in front of everything and 0x7FFFFFFF
  // behind everything.
  const struct {
    const char* text;
    int64_t previous;
    bool matchCase, wholeWords, backward;
    int32_t expected;
  } cases[] = {
      {"LETTER A", 0x40, false, false, false, 0x41},
      {"letter a", 0x40, false, false, false, 0x41},
      {"letter a", 0x40, true, false, false, -1},
      {"LETTER A", 0x41, false, false, false, 0x61},  // "next" goes on after the found one
      {"LETTER A", 0x61, false, false, false, -1},
      {"LETTER A", 0x61, false, false, true, 0x41},
      {"LETTER A", 0x41, false, false, true, -1},
      {"LETTER A", -1, false, true, false, -1},       // whole words: the whole name
      {"latin capital letter b", -1, false, true, false, 0x42},
      {"LATIN", 0x7FFFFFFF, false, false, true, 0x61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("%s after %x", {std::string(c.text), static_cast<int32_t>(c.previous)}));
    // The search leaves out the previous code point itself and does not wrap. "LETTER A" after
    // 0x41 passes over 0x42, whose name ends in B, and finds 0x61; after 0x61 it gives -1, and
    // backward from there it finds 0x41.
    EXPECT_EQ(names.SearchPartOfName(c.text, c.previous, c.matchCase, c.wholeWords, c.backward), c.expected);
  }
  // With no records the answer is -1 as well.
  EXPECT_EQ(TUnicodeNames().SearchPartOfName("A", -1, false, false, false), -1);
}

TEST(UnicodeMapping, AdvanceWidthRulesFollowTheCategory) {
  // Categories (as ordinals) that need a positive advance width.
  const std::string positive = "Lu Ll Lt Lo Mc Nd Nl No Pc Pd Ps Pe Pi Pf Sm Sc So Zs";
  // Walks the enumeration by its numbers, so the categories have to be consecutive and lie between
  // these two.
  for (int category = gcUppercaseLetter; category <= gcUnassigned; ++category) {
    TUnicodeMapping mapping;
    mapping.GeneralCategory = static_cast<TGeneralCategory>(category);
    const std::string abbreviation(GeneralCategoryAbbreviation(mapping.GeneralCategory));
    SCOPED_TRACE(abbreviation);
    // The abbreviations have two letters and the list is separated by blanks, so a search can only
    // hit a whole entry.
    EXPECT_EQ(mapping.RequiresPositiveAW(), positive.find(abbreviation) != std::string::npos);
    // The two rules are not opposites: Mc needs a positive width and Mn a width of zero, while Me
    // and Lm, among others, are bound by neither.
    EXPECT_EQ(mapping.RequiresZeroAW(), abbreviation == "Mn");
    EXPECT_EQ(mapping.IsControl(), abbreviation == "Cc");
    EXPECT_EQ(mapping.IsLowerCase(), abbreviation == "Ll");
  }
}

// ---- with the built-in database

class BuiltInUnicodeNames : public testing_support::FontDataTest {
 protected:
  // Dereferences the process-wide database, so it has to be loaded before a test body calls this.
  const TUnicodeNames& Names() const { return *UnicodeNames; }
};

TEST_F(BuiltInUnicodeNames, HoldsUnicode15) {
  // UnicodeData.txt of Unicode 15.0 has 34,924 lines, each one record.
  EXPECT_EQ(Names().Count(), 34924);
  EXPECT_EQ(Names().GetUnicode(0x1F6DC), "WIRELESS");  // new in 15.0
  EXPECT_EQ(Names().GetUnicode(0), "<control> [NULL]");
  // The same values as for the 00C5 line of the small fixture, so the built-in data and the text
  // parser describe the character alike.
  const TUnicodeMapping& ring = *Names().GetUnicodeCodePointInfo(0xC5);
  EXPECT_EQ(ring.DecompositionType, dtCanonical);
  EXPECT_EQ(ring.DecompositionMapping1, 0x41);
  EXPECT_EQ(ring.DecompositionMapping2, 0x30A);
  EXPECT_EQ(ring.DecompositionMapping3, -1);
  EXPECT_EQ(Names().Canonicals().Find(0x41, 0x30A)->fUnicodeValue, 0xC5);
  EXPECT_EQ(Names().GetUnicodeCodePointInfo(0x2160)->DecompositionMapping1, 0x49);
  EXPECT_EQ(Names().GetUnicodeCodePointInfo(0xB2)->DecompositionType, dtSuperscript);
  // A superscript decomposition keeps its type but not its code points, here as in the parsed
  // fixture.
  EXPECT_EQ(Names().GetUnicodeCodePointInfo(0xB2)->DecompositionMapping1, 0);
  EXPECT_EQ(Names().SearchPartOfName("LETTER A", 0x40, false, false, false), 0x41);
}

// Python's unicodedata (an older Unicode version) agrees on every code point
// it assigns.
TEST_F(BuiltInUnicodeNames, CanonicalLookupsAgreeWithAScanOfTheWholeTable) {
  const TCanonicals& canonicals = Names().Canonicals();
  // Without this check an empty table would let the loop below pass without comparing anything.
  ASSERT_GT(canonicals.Count(), 2000);
  for (int32_t i = 0; i < canonicals.Count(); ++i) {
    const TCanonical& entry = canonicals[i];
    // Each comparison scans the table from the front, so the work grows with the square of its
    // size. ASSERT ends the test at the first difference, and the message names the code point.
    ASSERT_EQ(canonicals.ByCodePoint(entry.fUnicodeValue), FirstCanonicalScanned(canonicals, entry.fUnicodeValue))
        << Format("U+%x", {entry.fUnicodeValue});
    ASSERT_EQ(canonicals.Find(entry.fDecompositionMapping1, entry.fDecompositionMapping2),
              FirstCompositionScanned(canonicals, entry.fDecompositionMapping1, entry.fDecompositionMapping2))
        << Format("U+%x", {entry.fUnicodeValue});
    // Each half of the decomposition as a code point of its own, and the
    // pair turned round.
    ASSERT_EQ(canonicals.ByCodePoint(entry.fDecompositionMapping1),
              FirstCanonicalScanned(canonicals, entry.fDecompositionMapping1));
    // The halves need not have entries of their own; then both sides must be null.
    ASSERT_EQ(canonicals.ByCodePoint(entry.fDecompositionMapping2),
              FirstCanonicalScanned(canonicals, entry.fDecompositionMapping2));
    ASSERT_EQ(canonicals.Find(entry.fDecompositionMapping2, entry.fDecompositionMapping1),
              FirstCompositionScanned(canonicals, entry.fDecompositionMapping2, entry.fDecompositionMapping1));
  }
}

// The record search against a plain lower bound over the records, for
// every code point and beyond both ends: the first record not below it, and
// whether it is the code point's own.
void ExpectSearchAgreesWithALowerBound(const TUnicodeNames& aNames) {
  // Values outside the code point range. The extreme ones expose a subtraction that overflows, and
  // 1 << 40 has 32 zero low bits, so a search that cut it to 32 bits would wrongly find U+0000.
  std::vector<int64_t> probes = {INT64_MIN, -1, 0x110000, 0x110001, 0x7FFFFFFF, int64_t{1} << 40, INT64_MAX};
  for (int64_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) probes.push_back(codePoint);
  for (const int64_t codePoint : probes) {
    int32_t lo = 0;
    int32_t hi = aNames.Count();
    // Records before lo are below the code point and records from hi on are not. An equal record
    // moves hi, so among duplicates the first is found: for 41, 43, 43 and the code point 43, hi
    // goes from 3 to 1 and lo from 0 to 1.
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (aNames[mid].UnicodeValue < codePoint)
        lo = mid + 1;
      else
        hi = mid;
    }
    // Starts at a value no search may return, so a call that leaves the index unset fails.
    int32_t index = -1;
    const bool found = aNames.FindCodePointIndex(codePoint, index);
    // The index is checked even when nothing is found: it must then be the place where the code
    // point would go, up to Count() for one beyond the last record.
    ASSERT_EQ(index, lo) << codePoint;
    // The bounds check comes first and keeps the record from being read one past the end.
    ASSERT_EQ(found, lo < aNames.Count() && aNames[lo].UnicodeValue == codePoint) << codePoint;
  }
}

TEST(UnicodeNames, RecordSearchAgreesWithALowerBoundEverywhere) {
  ExpectSearchAgreesWithALowerBound(ParsedNames(kFixture));
  // Records of one code point twice, where the distance from the run's
  // first record lands on the second of them (or past a gap on another).
  const TUnicodeNames repeated = ParsedNames(
      "0041;A;Lu;0;L;;;;;N;;;;;\n"
      "0043;C;Lu;0;L;;;;;N;;;;;\n"
      "0043;C AGAIN;Lu;0;L;;;;;N;;;;;\n"
      "0044;D;Lu;0;L;;;;;N;;;;;\n"
      "0046;F;Lu;0;L;;;;;N;;;;;\n"
      "0046;F AGAIN;Lu;0;L;;;;;N;;;;;\n"
      "0046;F THRICE;Lu;0;L;;;;;N;;;;;\n"
      "0141;L;Lu;0;L;;;;;N;;;;;\n"
      "0142;L AGAIN;Lu;0;L;;;;;N;;;;;\n");
  // The positions hold 41, 43, 43, 44, 46, 46, 46, 141, 142. For 0x43 the distance 0x43 - 0x41 = 2
  // points at the second of its two records, and for 0x46 the distance 5 points at the middle of
  // three. The answers must be 1 and 4.
  ASSERT_EQ(repeated.Count(), 9);
  ExpectSearchAgreesWithALowerBound(repeated);
  // More records than the last one's code point: the distances from a far
  // code point must not overflow.
  const TUnicodeNames nulls = ParsedNames(
      "0000;NULL;Cc;0;BN;;;;;N;;;;;\n"
      "0000;NULL AGAIN;Cc;0;BN;;;;;N;;;;;\n"
      "0000;NULL THRICE;Cc;0;BN;;;;;N;;;;;\n");
  // For code point 0 the answer is index 0, the first of the three; for every larger one it is 3,
  // not found.
  ASSERT_EQ(nulls.Count(), 3);
  ExpectSearchAgreesWithALowerBound(nulls);
  // With no records each probe must give index 0 and not found, without reading a record.
  ExpectSearchAgreesWithALowerBound(TUnicodeNames());
}

TEST_F(BuiltInUnicodeNames, RecordSearchAgreesWithALowerBoundEverywhere) {
  ExpectSearchAgreesWithALowerBound(Names());
}

// Shaping and naming look up a record per character: each search compares
// only the records of the run of 256 code points its code point lies in, at
// most 9 where a search of every record compares 16, as the meter sees.
TEST_F(BuiltInUnicodeNames, ASearchComparesTheRecordsOfItsRunOnly) {
  // Has to exist before the searches it is to count.
  const TWorkMeter meter(TWorkMeter::Unbounded());
  int64_t searches = 0;
  // 0x3400 is 13,312 searches, over 52 runs of 256 code points.
  for (int64_t codePoint = 0; codePoint < 0x3400; ++codePoint, ++searches) Names().GetUnicodeCodePointInfo(codePoint);
  const int64_t compared = meter.CountOf(wkVisit, TWorkStep::ListSearches);
  // The lower bound guards the test itself: a meter that counted nothing would satisfy the upper
  // one.
  EXPECT_GT(compared, 4 * searches);
  // Halving 256 records down to none takes nine comparisons. The bound applies to the sum, so it
  // limits the average and not each single search.
  EXPECT_LE(compared, 9 * searches);
}

TEST_F(BuiltInUnicodeNames, AgreesWithPythonUnicodedata) {
  namespace fs = std::filesystem;
  // The process number keeps test processes running at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("quillane_ucd_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string codes;
  // One hexadecimal code point per line, in the order of the records.
  for (int32_t i = 0; i < Names().Count(); ++i) codes += Format("%x\n", {Names()[i].UnicodeValue});
  const std::string file = (dir / "codes.txt").string();
  SaveToFileAtomically(file, codes.data(), codes.size());
  // Error output is joined to the result, so a script that fails shows up in the comparison
  // instead of vanishing.
  const std::string output = testing_support::RunCommand(
      "/usr/bin/python3 " QUILLANE_SOURCE_DIR "/tests/tools/unicode_reference.py ucd " + file + " 2>&1");
  // Removed before the first check, so a failing one leaves no directory behind.
  fs::remove_all(dir);

  std::istringstream lines(output);
  std::string version;
  // The first line is the version, and reading it here leaves only records for the loop below.
  std::getline(lines, version);
  EXPECT_EQ(version.substr(0, 3), "14.");
  const std::map<TDecompositionType, std::string> tags = {
      {dtNone, "none"},         {dtCanonical, "canonical"}, {dtFont, "<font>"},       {dtNoBreak, "<noBreak>"},
      {dtInitial, "<initial>"}, {dtMedial, "<medial>"},     {dtFinal, "<final>"},     {dtIsolated, "<isolated>"},
      {dtCircle, "<circle>"},   {dtSuperscript, "<super>"}, {dtSubscript, "<sub>"},   {dtVertical, "<vertical>"},
      {dtWide, "<wide>"},       {dtNarrow, "<narrow>"},     {dtSmall, "<small>"},     {dtSquare, "<square>"},
      {dtFraction, "<fraction>"}, {dtCompatibility, "<compat>"}};
  // Indexed by the value of BidiClass, so the order must be that of the enumeration. A class
  // inserted in the middle would shift the names behind it.
  const char* const kBidi[] = {"?",  "L",   "R",   "AL",  "EN",  "ES",  "ET",  "AN",  "CS",  "NSM", "BN", "B",
                               "S",  "WS",  "ON",  "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
  int32_t compared = 0;
  int32_t mismatches = 0;
  for (std::string line; std::getline(lines, line);) {
    // Conversion stops at the first semicolon, so the whole line can be passed although only its
    // first field is the code point.
    const TUnicodeMapping* mapping = Names().GetUnicodeCodePointInfo(std::stoi(line, nullptr, 16));
    ASSERT_NE(mapping, nullptr) << line;
    // Built in the same form as the script's lines, field by field, so one string comparison
    // covers the whole record.
    const std::string ours = Format("%x;%s;%d;%s;%s", {mapping->UnicodeValue,
                                                       std::string(GeneralCategoryAbbreviation(mapping->GeneralCategory)),
                                                       mapping->CanonicalCombiningClass,
                                                       std::string(kBidi[mapping->BidiClass]),
                                                       tags.at(mapping->DecompositionType)});
    ++compared;
    // The counter goes up only when the lines differ. Each difference is counted, but only the
    // first ten are printed.
    if (ours != line && ++mismatches <= 10) ADD_FAILURE() << "ours " << ours << ", Python " << line;
  }
  EXPECT_EQ(mismatches, 0);
  // Every record but the 4,489 characters new in 15.0 (and range ends).
  EXPECT_GT(compared, 30000);
}

TEST_F(BuiltInUnicodeNames, InvisibleCodepoints) {
  // Several pairs sit on either side of a limit: 0xA0 and 0xA1, 0xFE0F and 0xFE10. Negative values
  // count as invisible, which is why the field is signed.
  const struct {
    int64_t codePoint;
    bool invisible;
  } cases[] = {
      {0x2011, true},  {0x00AD, true},  {0x0041, false}, {0x0020, true},  {0x0000, true},  {0x007F, true},
      {0x00A0, true},  {0x00A1, false}, {0x200B, true},  {0x2063, true},  {0x2064, true},  // U+2064 through Cf
      {0xFE0F, true},  {0xFE10, false}, {0xFEFF, true},  {0xFFFC, true},  {0xFFFE, false}, {0x0600, true},
      {0xE0001, true}, {0x3164, true},  {0x2800, true},  {0x1F600, false}, {-5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePoint);
    EXPECT_EQ(IsInvisibleCodepoint(c.codePoint), c.invisible);
  }
}

// Pairs each value with its place in the list.
TStableIntegerList Positioned(std::initializer_list<int32_t> aValues) {
  TStableIntegerList list;
  // The size is read before the item is added, so the indexes run 0, 1, 2 and so on.
  for (const int32_t value : aValues) list.push_back(TStableInteger::Create(value, static_cast<int32_t>(list.size())));
  return list;
}

// Drops the indexes, for checks where only the order of the values matters.
std::vector<int32_t> ValuesOf(const TStableIntegerList& aList) {
  std::vector<int32_t> values;
  for (const TStableInteger& item : aList) values.push_back(item.Value);
  return values;
}

TEST_F(BuiltInUnicodeNames, NFCReorderSortsMarksStablyByCombiningClass) {
  TStableIntegerList list = Positioned({'a', 0x301, 0x327});
  NFCReorder(list);
  // The classes are 0 for a, 230 for 0x301 and 202 for 0x327, so the last mark moves forward. The
  // indexes travel with the values and still tell the old places: 0, 2, 1.
  EXPECT_EQ(list, (TStableIntegerList{{'a', 0}, {0x327, 2}, {0x301, 1}}));
  // Unassigned U+0378 counts as class 0 and so goes first.
  list = Positioned({0x301, 0x378, 0x327});
  NFCReorder(list);
  EXPECT_EQ(ValuesOf(list), (std::vector<int32_t>{0x378, 0x327, 0x301}));
  // Equal classes keep their order, whatever their indexes say.
  list = {{0x301, 5}, {0x300, 1}, {0x316, 9}, {0x302, 0}};
  NFCReorder(list);
  // 0x316 has class 220 and the other three 230. Sorting ties by index would have put 0x302, with
  // index 0, ahead of 0x301.
  EXPECT_EQ(list, (TStableIntegerList{{0x316, 9}, {0x301, 5}, {0x300, 1}, {0x302, 0}}));
}

TEST_F(BuiltInUnicodeNames, ArabicMarkReorder) {
  // The base letter has class 0 and stays first in each case; only the marks behind it change
  // places.
  const int32_t beh = 0x628;
  const struct {
    std::vector<int32_t> before, after;
  } cases[] = {
      // Shadda first, then the hamza above that opens its run of class 230.
      {{beh, 0x64E, 0x651, 0x654}, {beh, 0x654, 0x651, 0x64E}},
      // A modifier after another mark of its run stays.
      {{beh, 0x64B, 0x653, 0x654}, {beh, 0x64B, 0x653, 0x654}},
      // Class 230, then class 220 (hamza below) to the front.
      {{beh, 0x64B, 0x654, 0x655}, {beh, 0x655, 0x654, 0x64B}},
      {{beh}, {beh}},
  };
  for (const auto& c : cases) {
    TStableIntegerList list;
    for (const int32_t value : c.before) list.push_back(TStableInteger::Create(value, static_cast<int32_t>(list.size())));
    ArabicMarkReorder(list);
    // In the first case shadda (0x651) moves in front of 0x64E, then 0x654 moves in front of both.
    // In the second, 0x653 opens the run of class 230, so 0x654 is not at its start and stays.
    EXPECT_EQ(ValuesOf(list), c.after);
    if (c.before.size() > 1) {
      // Once there is more than one item, the first one's index is overwritten with -1, so it no
      // longer tells the original position.
      EXPECT_EQ(list[0].Index, -1);
    }
  }
  TStableIntegerList single = {{beh, 7}};
  ArabicMarkReorder(single);
  // A single item is left alone, and its index stays 7.
  EXPECT_EQ(single, (TStableIntegerList{{beh, 7}}));
  TStableIntegerList empty;
  // An empty list raises an exception instead of being passed over, so a caller has to rule it out
  // first.
  EXPECT_THROW(ArabicMarkReorder(empty), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
