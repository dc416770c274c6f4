// The font: a new font's defaults, the glyph list, lookups by code point,
// name and definition, the encoding switch and the slant.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/value_lists.h"
#include "rtl/datetime.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddNamedGlyphs;
using container_test::CodePointsOf;
using container_test::MapOf;
using container_test::TCharacterDataScope;
using container_test::TGlyphNameListsScope;

// Init runs between two readings of the clock, so the creation time can be checked as a range
// without pinning the clock.
TEST(FontContainer, InitMakesANewFont) {
  TFontContainer font;
  // Both readings go through the same conversion to UTC and to the font's long date-time, so they
  // compare directly with Created. The bounds are inclusive because everything may happen within
  // one unit of that time.
  const int64_t before = DateTimeToLongDateTime(LocalToUTC(Now()));
  font.Init(false, 0);
  const int64_t after = DateTimeToLongDateTime(LocalToUTC(Now()));

  // This has to be an ASSERT, since the references taken next to glyphs 0 and 1 need both to
  // exist.
  ASSERT_EQ(font.GlyphCount(), 2);
  TGlyphContainer& notdef = *font.Glyph(0);
  TGlyphContainer& space = *font.Glyph(1);
  EXPECT_EQ(notdef.Name(), ".notdef");
  EXPECT_EQ(notdef.MainOutline()->NumberOfContours(), 2);
  // The rectangle keeps the smaller y in Top and the larger in Bottom, hence 0 and 1280. The ink
  // is 1204 - 180 = 1024 wide, and the advance of 1384 leaves the same 180 on both sides.
  const TDoubleRect ink = notdef.MainOutline()->BoundingBoxInk();
  EXPECT_EQ(ink.Left, 180);
  EXPECT_EQ(ink.Right, 1204);
  EXPECT_EQ(ink.Top, 0);
  EXPECT_EQ(ink.Bottom, 1280);
  EXPECT_EQ(notdef.Layers().DefaultMaster()->Metrics().IntValueAW(), 1384);
  EXPECT_EQ(space.Name(), "space");
  EXPECT_EQ(space.Layers().DefaultMaster()->Metrics().IntValueAW(), 550);
  // One glyph carries two code points, and the font's map holds an entry for each of them, in
  // ascending order.
  EXPECT_EQ(CodePointsOf(space), (std::vector<int32_t>{0x20, 0xA0}));
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x20, 0xA0}));

  const TGlobalMetrics& metrics = font.GlobalMetrics();
  EXPECT_EQ(metrics.UnitsPerEm, 2048);
  EXPECT_EQ(metrics.FontRevision.Major, 1);
  EXPECT_EQ(metrics.FontRevision.Minor, 0);
  EXPECT_EQ(metrics.VendID, TTag("OV  "));
  EXPECT_EQ(metrics.FontName.DefaultName(), "New Font");
  // With both dates equal, the bounds checked next for Created hold for Modified too.
  EXPECT_EQ(metrics.Created, metrics.Modified);
  EXPECT_GE(metrics.Created, before);
  EXPECT_LE(metrics.Created, after);
  EXPECT_EQ(metrics.CodePageRange1, 0u);

  ASSERT_EQ(font.FontMasters().Count(), 1);
  ASSERT_EQ(font.VarInstances().Count(), 1);
  const TVarInstance& instance = font.VarInstances().Items(0);
  // The addresses are compared: the default instance is the element in the list itself, not a copy
  // of it.
  EXPECT_EQ(font.GetDefaultVarInstance(), &instance);
  EXPECT_TRUE(instance.fSelected);
  EXPECT_TRUE(instance.fInclude);
  EXPECT_EQ(instance.SubfamilyNameID, 17);
  EXPECT_EQ(instance.PostScriptNameID, 6);
  EXPECT_EQ(instance.fNameTypographicSubfamily.DefaultName(), "Regular");
  // Only the family type differs from a default-constructed record, so the comparison also fails
  // if Init sets another field.
  TPanose latin;
  latin.FamilyType = 2;
  EXPECT_EQ(instance.fPanose, latin);
  EXPECT_FALSE(font.IsVariable());
  EXPECT_EQ(font.LayerInstance().Layer(), font.FontMasters().DefaultMaster());

  ASSERT_EQ(font.GaspRanges().Count(), 1);
  // 65535 is the largest 16-bit value, so the single range covers every size. The default master's
  // gsp0 is expected to agree with it.
  EXPECT_EQ(font.GaspRanges().Items(0).RangeMaxPPEM, 65535);
  EXPECT_EQ(font.GaspRanges().Items(0).RangeGaspBehavior, 10);
  EXPECT_EQ(font.FontMasters().DefaultMaster()->Metrics().gsp0(), 65535);
  // Whatever updates Init opens must be closed again when it returns, or later changes would stay
  // pending.
  EXPECT_FALSE(font.IsUpdating());
}

TEST(FontContainer, TheTickCountAtCreationTellsFontsApart) {
  // The lambda captures this variable by reference, so assigning to it moves the clock between the
  // two constructions. The start value is the largest 32-bit one, which shows that the id keeps
  // the full unsigned range.
  uint32_t now = 0xFFFFFFFFu;
  SetTickCountOverride([&now] { return now; });
  TFontContainer first;
  now = 5;
  TFontContainer second;
  // The override outlives neither the variable it refers to nor this test; it must be removed
  // before the function returns.
  SetTickCountOverride(nullptr);
  EXPECT_EQ(first.FontId(), 0xFFFFFFFFu);
  EXPECT_EQ(second.FontId(), 5u);
}

TEST(FontContainer, InitOfASymbolFontAndAgain) {
  TFontContainer font;
  font.Init(false, 0);
  font.AddGlyph();
  font.Init(true, 0);  // starts over
  EXPECT_TRUE(font.IsSymbol());
  // The first Init and AddGlyph made three glyphs. Two here means that the second Init replaced
  // them instead of adding to them.
  EXPECT_EQ(font.GlyphCount(), 2);
  EXPECT_EQ(font.FontMasters().Count(), 1);
  EXPECT_EQ(font.VarInstances().Count(), 1);
  // A symbol font maps its space at 0xF000 + 0x20 = 0xF020, and has no second entry for the
  // no-break space.
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0xF020}));
  // Only bit 31 is set, which is OpenType's bit for the symbol character set.
  EXPECT_EQ(font.GlobalMetrics().CodePageRange1, 0x80000000u);
  const TPanose& panose = font.GetDefaultVarInstance()->fPanose;
  // The fields are gathered into a vector of ints so that a mismatch prints the whole record as
  // numbers.
  EXPECT_EQ((std::vector<int>{panose.FamilyType, panose.SerifStyle, panose.Weight, panose.Proportion,
                              panose.Contrast, panose.StrokeVariation, panose.ArmStyle, panose.Letterform,
                              panose.Midline, panose.XHeight}),
            (std::vector<int>{5, 0, 1, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(FontContainer, NewGlyphsGetALayerForTheDefaultMasterOnly) {
  TFontContainer font;
  font.Init(false, 0);
  // The second master exists before the glyph is made, so a single layer shows that new glyphs do
  // not get one for each master.
  font.FontMasters().AddMaster();
  TGlyphContainer* glyph = font.AddGlyph();
  EXPECT_EQ(glyph->Layers().Count(), 1);
  EXPECT_EQ(glyph->Layers()[0]->Master(), font.FontMasters().DefaultMaster());
  EXPECT_EQ(glyph->OTType(), gotAuto);
  EXPECT_EQ(glyph->LigaCompCount(), 2);
  EXPECT_EQ(glyph->ExportOptions(), TGlyphExportOptions{eoAll});
  EXPECT_TRUE(glyph->States().Contains(gsNew));

  // A font without masters gets its default master first.
  TFontContainer empty;
  // Init was never called here, so AddGlyph has to create the master before it can give the glyph
  // its layer.
  EXPECT_EQ(empty.AddGlyph()->Layers().Count(), 1);
  EXPECT_EQ(empty.FontMasters().Count(), 1);
  // Index 3 lies past the end of a one-glyph list. The count checked next shows that the refused
  // insertion left the list as it was.
  EXPECT_THROW(empty.InsertGlyph(3), EArgumentOutOfRangeException);
  EXPECT_EQ(empty.GlyphCount(), 1);

  TGlyphContainer* named = font.InsertGlyphEx(1);
  EXPECT_EQ(named->Name(), "_1");
  // The width is 0.6 * 2048 = 1228.8, rounded to the nearest unit.
  EXPECT_EQ(named->Layers().DefaultMaster()->Metrics().IntValueAW(), 1229);  // 0.6 em, 1228.8

  // The caller owns this glyph. It belongs to no position in the list, so the count below is
  // Init's two glyphs plus the added and the inserted one.
  std::unique_ptr<TGlyphContainer> temp = font.CreateTempGlyph();
  EXPECT_EQ(temp->Layers().Count(), 0);
  EXPECT_TRUE(temp->States().Empty());
  EXPECT_EQ(font.GlyphCount(), 4);
}

TEST(FontContainer, GlyphIndexesFollowInsertionsMovesAndCounts) {
  TFontContainer font;
  // Glyphs made by setting the count are marked new like others, but get no layers, unlike those
  // from AddGlyph.
  font.SetGlyphCount(3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(font.Glyph(i)->GlyphIndex(), i);
    EXPECT_TRUE(font.Glyph(i)->States().Contains(gsNew));
    EXPECT_EQ(font.Glyph(i)->Layers().Count(), 0);
  }
  font.Glyph(2)->SetName("c");
  font.AddCharacter(0x63, 2);
  // Inside an update the stored glyph indexes go stale while the lookups already answer with real
  // positions. Code that reads GlyphIndex between these calls sees the old number.
  font.BeginUpdate();
  font.MoveGlyph(2, 0);
  EXPECT_EQ(font.Glyph(0)->GlyphIndex(), 2);  // not yet renumbered
  EXPECT_EQ(font.GlyphIndexByCodepoint(0x63), 0);
  EXPECT_EQ(font.GlyphIndexByName("c"), 0);
  // The insertion at the front pushes "c" from position 0 to 1, and the name lookup follows at
  // once.
  font.InsertGlyph(0);
  // Blanks and tabs around the name are ignored by the lookup.
  EXPECT_EQ(font.GlyphIndexByName(" c\t"), 1);
  font.EndUpdate(false);
  // The end of the update renumbers the glyphs: there are four now, so the last one has index 3.
  EXPECT_EQ(font.Glyph(3)->GlyphIndex(), 3);
  EXPECT_EQ(font.GlyphIndexByCodepoint(0x64), -1);
  EXPECT_EQ(font.GlyphIndexByName(""), -1);
}

TEST(FontContainer, NamesAndDisplayNames) {
  TFontContainer font;
  AddNamedGlyphs(font, 13);
  TGlyphContainer& glyph = *font.Glyph(12);
  glyph.SetName("Aacute");
  // The display name is built from the stored index and the name. Without a name the blank after
  // the number is dropped as well.
  EXPECT_EQ(glyph.DisplayName(), "#12 Aacute");
  font.Glyph(3)->SetName("");
  EXPECT_EQ(font.Glyph(3)->DisplayName(), "#3");
  // A negative index leaves out the digits but keeps the number sign.
  glyph.SetGlyphIndex(-1);
  EXPECT_EQ(glyph.DisplayName(), "# Aacute");

  font.BeginUpdate();
  // SetName keeps only what stands before the first line feed, NUL or carriage return, as this and
  // the next two names show.
  glyph.SetName("abc\ndef");
  EXPECT_EQ(glyph.Name(), "abc");
  EXPECT_TRUE(glyph.States().Contains(gsPropertyChanged));
  // The explicit length of 3 is needed: built from the literal alone, the string would end at the
  // NUL and the cut would not be tested.
  glyph.SetName(std::string("x\0y", 3));
  EXPECT_EQ(glyph.Name(), "x");
  glyph.SetName("p\rq");
  EXPECT_EQ(glyph.Name(), "p");
  font.EndUpdate(false);

  // The same name again changes nothing, but counts as set.
  font.BeginUpdate();
  // The name is already "p", what was left of "p\rq", and the update before has ended, so a change
  // state seen here could only come from this call.
  glyph.SetName("p");
  EXPECT_FALSE(glyph.States().Contains(gsPropertyChanged));
  EXPECT_TRUE(glyph.NameChanged());
  font.EndUpdate(false);
}

TEST(FontContainer, NameLookupsSkipTheCurrentGlyphOutsideAFastSearch) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  // Glyphs 0 and 2 now share the name "g0", so the answer depends on which glyph is passed as the
  // current one.
  font.Glyph(2)->SetName("g0");
  TGlyphContainer* found = nullptr;
  EXPECT_TRUE(font.GlyphByNameEx("g0", font.Glyph(0), found));
  EXPECT_EQ(found, font.Glyph(2));
  // The only glyph of this name is the current one, so the lookup fails, and it resets the result
  // that the call before had filled.
  EXPECT_FALSE(font.GlyphByNameEx("g1", font.Glyph(1), found));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(font.GlyphByName("G0", found));  // case counts

  // During a fast search the names at its start answer, the first glyph of
  // a name keeping it; the current glyph is not skipped.
  font.BeginFastGlyphNameSearch();
  // The searches nest: the names recorded by the first call stay in use until as many ends have
  // followed.
  font.BeginFastGlyphNameSearch();
  font.BeginUpdate();
  // This rename comes after the names were recorded, so "g1" still finds glyph 1 and "renamed"
  // finds nothing until the outer search ends.
  font.Glyph(1)->SetName("renamed");
  font.EndUpdate(false);
  EXPECT_TRUE(font.GlyphByName("g1", found));
  EXPECT_EQ(found, font.Glyph(1));
  EXPECT_FALSE(font.GlyphByName("renamed", found));
  EXPECT_TRUE(font.GlyphByNameEx("g0", font.Glyph(0), found));
  EXPECT_EQ(found, font.Glyph(0));
  font.EndFastGlyphNameSearch();
  EXPECT_TRUE(font.GlyphByName("g1", found));  // still nested
  // The last matching end drops the recorded names, and the lookups go by the current ones again.
  font.EndFastGlyphNameSearch();
  EXPECT_TRUE(font.GlyphByName("renamed", found));
  EXPECT_FALSE(font.GlyphByName("g1", found));
  font.EndFastGlyphNameSearch();  // unbalanced: harmless
  EXPECT_TRUE(font.GlyphByName("renamed", found));
}

// The name index answers what the search of every glyph answers, skipping
// the current glyph; a fast search opened inside it answers from the same
// index with the name's first glyph, and the index answers as before once
// the fast search ends.
TEST(FontContainer, TheNameIndexAnswersAsTheSearchOfEveryGlyph) {
  TFontContainer font;
  AddNamedGlyphs(font, 4);
  font.BeginUpdate();
  // The names are now g0, g1, g0, g0, which the expected positions in the table rely on.
  font.Glyph(2)->SetName("g0");
  font.Glyph(3)->SetName("g0");
  font.EndUpdate(false);
  struct TCase {
    const char* Name;
    int32_t Current;    // -1: none
    int32_t Found;      // -1: nothing
    int32_t FastFound;  // during a fast search
  };
  // With glyph 0 as current, "g0" gives glyph 2, the next of that name, but glyph 0 in a fast
  // search, which skips nothing. With glyph 1 as current, "g1" gives nothing, but glyph 1 in a
  // fast search.
  const TCase kCases[] = {{"g0", -1, 0, 0}, {"g0", 0, 2, 0},   {"g0", 2, 0, 0},    {"g0", 3, 0, 0},
                          {"g1", 1, -1, 1}, {"g1", 0, 1, 1},   {" g1 ", -1, 1, 1}, {"g9", -1, -1, -1}};
  const auto lookUp = [&](const TCase& aCase, bool aFast) {
    SCOPED_TRACE(std::string(aCase.Name) + " from " + std::to_string(aCase.Current) + (aFast ? ", fast" : ""));
    TGlyphContainer* found = nullptr;
    // A current index of -1 is passed as a null glyph, and then no glyph is skipped.
    const TGlyphContainer* current = aCase.Current >= 0 ? font.Glyph(aCase.Current) : nullptr;
    const int32_t expected = aFast ? aCase.FastFound : aCase.Found;
    EXPECT_EQ(font.GlyphByNameEx(aCase.Name, current, found), expected >= 0);
    EXPECT_EQ(found, expected >= 0 ? font.Glyph(expected) : nullptr);
  };
  // The same cases run first without an index, so both ways of looking up are held to one set of
  // answers.
  for (const TCase& c : kCases) lookUp(c, false);
  font.BeginGlyphNameIndex();
  font.BeginGlyphNameIndex();
  for (const TCase& c : kCases) lookUp(c, false);
  // The fast search is opened while the index is active and changes only how the current glyph is
  // treated; its end must not take the index with it.
  font.BeginFastGlyphNameSearch();
  for (const TCase& c : kCases) lookUp(c, true);
  font.EndFastGlyphNameSearch();
  font.EndGlyphNameIndex();
  for (const TCase& c : kCases) lookUp(c, false);  // still nested
  font.EndGlyphNameIndex();
  font.BeginUpdate();
  // The rename waits until the index is gone. An index still holding the earlier names would miss
  // the new one.
  font.Glyph(1)->SetName("renamed");
  font.EndUpdate(false);
  TGlyphContainer* found = nullptr;
  EXPECT_TRUE(font.GlyphByName("renamed", found)) << "the index is gone with the last scope";
}

// A search by name visits the glyphs before the one it finds, all of them
// when none has the name; an index visits every glyph as it is made, and
// its lookups visit none. (Name lookups run for every component, class
// member and ligature an operation reads: the meter must see each.)
TEST(FontContainer, NameSearchesAndNameIndexesAreChargedForTheGlyphsTheyVisit) {
  TFontContainer font;
  const int32_t glyphs = 300;
  AddNamedGlyphs(font, glyphs);
  // The counts include the glyph that is found: g199 stands at position 199, so 200 glyphs are
  // visited to reach it.
  const struct {
    const char* Name;
    int64_t Visited;  // at least
  } kSearches[] = {{"g0", 1}, {"g199", 200}, {"missing", glyphs}};
  for (const auto& search : kSearches) {
    SCOPED_TRACE(search.Name);
    // The meter is local to the loop body, so each search is counted from zero.
    const TWorkMeter counting(TWorkMeter::Unbounded());
    TGlyphContainer* found = nullptr;
    // The result is ignored, since the last of the three names is meant to be missing and only the
    // visits matter.
    font.GlyphByName(search.Name, found);
    EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::GlyphNames), search.Visited);
  }
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast search" : "name index");
    const TWorkMeter counting(TWorkMeter::Unbounded());
    fast ? font.BeginFastGlyphNameSearch() : font.BeginGlyphNameIndex();
    TGlyphContainer* found = nullptr;
    for (int32_t i = 0; i < glyphs; ++i) ASSERT_TRUE(font.GlyphByName("g" + std::to_string(i), found));
    EXPECT_FALSE(font.GlyphByName("missing", found));
    fast ? font.EndFastGlyphNameSearch() : font.EndGlyphNameIndex();
    EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::GlyphNames), glyphs);
    // Making the index costs 300 visits, and the limit is 600. If each lookup searched the glyphs
    // instead, the 300 hits alone would cost 1 + 2 + ... + 300 = 45150.
    EXPECT_LE(counting.CountOf(wkVisit, TWorkStep::GlyphNames), 2 * glyphs);
  }
}

TEST(FontContainer, GlyphsFromDefinitions) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x1F600, 2);
  // The name is also the decimal form of 0x41, which is mapped to glyph 1, so the text "65" has
  // two possible readings.
  font.Glyph(0)->SetName("65");
  struct TCase {
    const char* Text;
    int32_t Glyph;
  };
  // The prefixes are case-sensitive. "uni" does not take five digits, while "u" does, and also
  // accepts the leading zero in u00041. A surrogate, and a value past Unicode's last code point
  // 10FFFF, give no glyph.
  const TCase cases[] = {
      {"65", 0},  // a glyph name before any code point reading
      {"$41", 1},       {"uni0041", 1},   {" u0041 ", 1},  {"u1F600", 2}, {"uni1F600", -1},
      {"Uni0041", -1},  {"U0041", -1},    {"u00041", 1},   {"uD800", -1}, {"", -1},
      {"$110000", -1},  {"g2", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TGlyphContainer* glyph = nullptr;
    EXPECT_EQ(font.GlyphFromDefinition(c.Text, glyph), c.Glyph >= 0);
    EXPECT_EQ(glyph, c.Glyph >= 0 ? font.Glyph(c.Glyph) : nullptr);
  }
  // Once no glyph is named "65", the text is read as a decimal code point: 65 is 0x41, which leads
  // to glyph 1.
  font.Glyph(0)->SetName("zero");
  TGlyphContainer* glyph = nullptr;
  EXPECT_TRUE(font.GlyphFromDefinition("65", glyph));
  EXPECT_EQ(glyph, font.Glyph(1));
}

TEST(FontContainer, CharactersNamedAndTypedByTheirCodePoints) {
  // Both scopes are declared before the fonts, so the fonts are destroyed first and the
  // process-wide lists and records come back last.
  const TGlyphNameListsScope lists;
  // 0x4E00 is left out on purpose: further down it stands for a character without a record, which
  // gets the automatic type and no category.
  const TCharacterDataScope data({{0x41, gcUppercaseLetter, bcLeftToRight},
                                  {0x301, gcNonspacingMark, bcNonspacingMark}});
  TFontContainer font;
  font.Init(false, 0);
  TGlyphContainer* a = font.AddCharacterEx(0x41);
  // With empty name lists the name is made from the code point, in at least four hexadecimal
  // digits.
  EXPECT_EQ(a->Name(), "u0041");
  EXPECT_EQ(a->OTType(), gotBase);
  EXPECT_EQ(a->Layers().DefaultMaster()->Metrics().IntValueAW(), 1229);
  EXPECT_EQ(font.GlyphIndexByCodepoint(0x41), 2);
  TGlyphContainer* acute = font.AddCharacterEx(0x301);
  EXPECT_EQ(acute->Name(), "u0301");
  EXPECT_EQ(acute->OTType(), gotMark);
  // A mark gets no advance width, where the base letter above got the usual 0.6 em.
  EXPECT_EQ(acute->Layers().DefaultMaster()->Metrics().IntValueAW(), 0);
  EXPECT_TRUE(acute->IsMark());
  EXPECT_TRUE(acute->IsMarkEx());
  EXPECT_EQ(acute->GeneralCategory(), gcNonspacingMark);
  TGlyphContainer* unknown = font.AddCharacterEx(0x4E00);
  EXPECT_EQ(unknown->OTType(), gotAuto);
  EXPECT_EQ(unknown->GeneralCategory(), gcUnassigned);

  TFontContainer symbol;
  symbol.Init(true, 0);
  // The hexadecimal letters in a generated name are lower case.
  EXPECT_EQ(symbol.AddCharacterEx(0xF041)->Name(), "uf041");
}

TEST(FontContainer, WithoutAProductionListCharactersStayUnnamed) {
  // No scope installs name lists here, so the result depends on none being present in the process.
  // A test that left its lists behind would change it.
  TFontContainer font;
  font.Init(false, 0);
  EXPECT_EQ(font.AddCharacterEx(0x41)->Name(), "");
}

TEST(FontContainer, SwitchingTheEncodingConvertsTheMap) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  font.AddCharacter(0x41, 1);
  // The ANSI code page has no byte for this character, so the switch to symbol drops the entry and
  // the switch back cannot restore it.
  font.AddCharacter(0x4E00, 2);
  font.AddCharacter(0x20AC, 2);  // the euro: byte 0x80 of the ANSI code page
  std::vector<std::string> log;
  container_test::TRecorder recorder(log);
  // Declared after the log and the recorder, so the listener is unregistered before either is
  // destroyed.
  container_test::TListening listening(font, recorder);

  font.SetIsSymbol(false);  // no change
  EXPECT_TRUE(log.empty());
  font.SetIsSymbol(true);  // outside an update: an update of its own
  // Each byte is placed at 0xF000: 0x41 becomes 0xF041, and the euro's byte 0x80 becomes 0xF080.
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0xF041, 0xF080}));
  EXPECT_EQ(CodePointsOf(*font.Glyph(1)), (std::vector<int32_t>{0xF041}));
  EXPECT_EQ(CodePointsOf(*font.Glyph(2)), (std::vector<int32_t>{0xF080}));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "begin");
  // Both changes arrive in one notification, not in one for each state.
  EXPECT_EQ(log[1], "font indexes encoding");
  EXPECT_EQ(log.back(), "end");

  // The way back goes through the code page again, so 0xF080 becomes the euro 0x20AC and not 0x80.
  font.SetIsSymbol(false);
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x41, 0x20AC}));

  // Two code points that meet after the conversion leave one entry.
  font.SetIsSymbol(true);
  // 0x41 is added beside the existing 0xF041, which turns into 0x41 as well. Only one of glyphs 0
  // and 1 may keep it, and the test leaves open which.
  font.AddCharacter(0x41, 0);
  font.SetIsSymbol(false);
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x41, 0x20AC}));
  EXPECT_EQ(font.Glyph(0)->MapCount() + font.Glyph(1)->MapCount(), 1);
}

TEST(FontContainer, ItalicAngleOfAMasterAndOfTheSlantAxis) {
  TFontContainer font;
  font.Init(false, 0);
  TFontMaster* master = font.FontMasters().DefaultMaster();
  EXPECT_EQ(font.ItalicAngle(master), 0);
  master->MetricsEx().SetItalicAngle(-12);
  master->Metrics().SetCaretOffset(30);
  EXPECT_EQ(font.ItalicAngle(master), -12);
  // Without a layer the font answers with its default master's angle.
  EXPECT_EQ(font.ItalicAngle(nullptr), -12);
  EXPECT_EQ(font.SlantData(master).SlantOffset, 30);
  // The angle is limited to the range -60 to 60 when it is read: 75 gives 60, and -61 gives -60.
  master->MetricsEx().SetItalicAngle(75);
  EXPECT_EQ(font.ItalicAngle(master), 60);
  master->MetricsEx().SetItalicAngle(-61);
  EXPECT_EQ(font.ItalicAngle(master), -60);

  // A used slant axis gives the angle of the place, whatever is stored.
  TFontContainer slanted;
  TVariationAxis& axis = slanted.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("slnt");
  axis.minValue = -20;
  axis.defaultValue = 0;
  axis.maxValue = 0;
  slanted.VariationAxes().RebuildIds();
  slanted.ForceDefaultInstance();
  // This stored angle must not show up: with the slant axis in use, the default master gives 0 and
  // not 5.
  slanted.FontMasters().DefaultMaster()->MetricsEx().SetItalicAngle(5);
  TVarTuple tuple;
  // The tuple holds a normalized position. On the negative side it runs from the default 0 to the
  // minimum -20, so -0.4 stands for 0.4 * -20 = -8.
  tuple.Add(-0.4);
  const TLayerInterpolated place(tuple);
  EXPECT_NEAR(slanted.ItalicAngle(&place), -8, 1e-9);
  EXPECT_NEAR(slanted.ItalicAngle(slanted.FontMasters().DefaultMaster()), 0, 1e-9);
  EXPECT_TRUE(slanted.IsVariable());
}

TEST(FontContainer, DefaultInstanceAndAxisRanges) {
  TFontContainer font;
  TVariationAxis& axis = font.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  font.VariationAxes().RebuildIds();

  // An instance already at the default location is selected, not added.
  TVarInstance& existing = font.VarInstances().AddInstance();
  // 400 is the axis default, so this instance already sits where the default instance would be
  // made.
  existing.fCoordinates.Add(400);
  font.ForceDefaultInstance();
  EXPECT_EQ(font.VarInstances().Count(), 1);
  EXPECT_TRUE(existing.fSelected);
  // The existing instance is only selected; whether it is included stays as it was, unlike the
  // instance that Init makes.
  EXPECT_FALSE(existing.fInclude);
  EXPECT_EQ(font.GetDefaultVarInstance(), &existing);
  EXPECT_EQ(font.FontMasters().DefaultMaster()->Name(), font.VariationAxes().DisplayName(existing.fCoordinates));

  // The range comes from the masters, not from what it was.
  TVarTuple bold;
  // The tuple places the master on the normalized scale, while the coordinates set below are in
  // the axis's own units. The ranges are derived from the latter.
  bold.Add(1);
  TFontMaster& heavy = font.FontMasters().AddMaster(bold);
  TVarCoordinates coordinates;
  coordinates.Add(700);
  heavy.SetCoordinates(coordinates);
  TVarCoordinates light;
  light.Add(300);
  font.FontMasters().DefaultMaster()->SetCoordinates(light);
  // The masters now stand at 300 and 700, which replaces the old limits of 100 and 900. The
  // default follows the default master to 300.
  font.MastersLocationChanged();
  EXPECT_EQ(axis.minValue, 300);
  EXPECT_EQ(axis.maxValue, 700);
  EXPECT_EQ(axis.defaultValue, 300);
  // The instance still sits at 400, so none matches the new default, and the list's dummy is
  // returned instead of null.
  EXPECT_EQ(font.GetDefaultVarInstance(), &font.VarInstances().Dummy());  // none at 300
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
