// The GDEF reader: glyph types, ligature carets, mark attachment classes and
// mark glyph sets, on small tables and on real fonts against fontTools'
// figures.

#include "font/files/import/gdef_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cff_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/gpos_anchor.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/item_variation_store.h"
#include "support/font_data_fixture.h"
#include "../lookups/damaged_layout_input.h"
#include "test_font.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<int> aWords) {
  std::string bytes;
  for (const int w : aWords) {
    bytes.push_back(static_cast<char>((w >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(w & 0xFF));
  }
  return bytes;
}

void Read(TFontContainer& aFont, const std::string& aBytes) {
  TMemoryStream stream;
  stream.WriteBuffer(aBytes);
  stream.SetPosition(0);
  TGDEFOpenTypeFeatureSetReader(&aFont.GetFeatureSet()).LoadFromStream(stream);
}

class GDEFReader : public testing_support::FontDataTest {};

// The test font with one axis, wght from 100 to 900 around 400.
void MakeWeightFont(TFontContainer& aFont) {
  test_font::MakeTestFont(aFont);
  TVariationAxis& axis = aFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  aFont.VariationAxes().RebuildIds();
  TVarTuple origin;
  origin.Add(0);
  aFont.FontMasters().DefaultMaster()->SetTuple(origin);
}

// A GDEF 1.3 caret list of aLigatures ligatures (glyphs 1 on) with aCarets
// carets each, every one of them the same caret value at 100 (offsets
// shared), whose device names row 0 of a store of aRegions tents on the
// one axis: region r from r to r + 2 steps of 64 units, peaking at r + 1,
// its delta r + 1.
std::string SharedCaretsGDEF(int aLigatures, int aCarets, int aRegions) {
  std::vector<int> words = {1, 3, 0, 0, 18, 0, 0, /* store, patched */ 0, 0};
  // The caret list.
  const size_t list = words.size();
  words.push_back(0);  // coverage, patched
  words.push_back(aLigatures);
  const size_t ligatureOffsets = words.size();
  words.resize(words.size() + static_cast<size_t>(aLigatures));
  words[list] = static_cast<int>(2 * (words.size() - list));
  words.push_back(1);
  words.push_back(aLigatures);
  for (int l = 0; l < aLigatures; ++l) words.push_back(1 + l);
  std::vector<size_t> ligatures;
  for (int l = 0; l < aLigatures; ++l) {
    ligatures.push_back(words.size());
    words[ligatureOffsets + static_cast<size_t>(l)] = static_cast<int>(2 * (words.size() - list));
    words.push_back(aCarets);
    words.resize(words.size() + static_cast<size_t>(aCarets));
  }
  const size_t caretValue = words.size();
  for (int l = 0; l < aLigatures; ++l)
    for (int k = 0; k < aCarets; ++k)
      words[ligatures[static_cast<size_t>(l)] + 1 + static_cast<size_t>(k)] =
          static_cast<int>(2 * (caretValue - ligatures[static_cast<size_t>(l)]));
  for (const int w : {3, 100, 6, /* device */ 0, 0, 0x8000}) words.push_back(w);
  // The store: one subtable of one row, its deltas in words.
  const size_t store = words.size();
  words[7] = static_cast<int>((2 * store) >> 16);
  words[8] = static_cast<int>((2 * store) & 0xFFFF);
  for (const int w : {1, 0, 12, 1, 0, 12 + 4 + 6 * aRegions, 1, aRegions}) words.push_back(w);
  for (int r = 0; r < aRegions; ++r)
    for (const int w : {r * 64, (r + 1) * 64, (r + 2) * 64}) words.push_back(w);
  words.push_back(1);
  words.push_back(aRegions);
  words.push_back(aRegions);
  for (int r = 0; r < aRegions; ++r) words.push_back(r);
  for (int r = 0; r < aRegions; ++r) words.push_back(r + 1);
  std::string bytes;
  for (const int w : words) bytes += Bytes({w});
  return bytes;
}

TEST_F(GDEFReader, GlyphTypesAndMarkSetsFollowTheVersion) {
  // Header (12 bytes), then 2 bytes a version 1.2 header reads as the mark
  // glyph sets offset; glyph classes of glyphs 1 to 6: base, mark,
  // ligature, 6 (no type), 5 (computed), and a mark beyond the font.
  const std::string body = Bytes({14, 0, 0, 0, 32,
                                  /* 14: ClassDef */ 1, 1, 6, 1, 3, 2, 6, 5, 3,
                                  /* 32: MarkGlyphSets */ 1, 1, 0, 8, /* 40: coverage */ 1, 1, 2});
  for (const int minor : {0, 2}) {
    SCOPED_TRACE(minor);
    TFontContainer font;
    font.SetGlyphCount(6);
    for (int32_t g = 0; g < 6; ++g) font.Glyph(g)->SetOTType(gotComponent);
    font.Glyph(5)->SetOTType(gotUnassigned);
    Read(font, Bytes({1, minor}) + body);
    std::vector<TGlyphOpenTypeType> types;
    for (int32_t g = 0; g < 6; ++g) types.push_back(font.Glyph(g)->OTType());
    EXPECT_EQ(types, (std::vector<TGlyphOpenTypeType>{gotComponent, gotBase, gotMark, gotLigature, gotComponent, gotAuto}));
    const TGlyphClassReferenceList& filters = font.GetFeatureSet().FilterClasses();
    ASSERT_EQ(filters.Count(), minor == 2 ? 1 : 0);
    if (minor == 2) {
      ASSERT_EQ(filters.Items(0)->Glyphs().Count(), 1);
      EXPECT_EQ(filters.Items(0)->Glyphs().Items(0)->GlyphIndex(), 2);
    }
  }
  // Another major version is not read.
  TFontContainer font;
  font.SetGlyphCount(6);
  font.Glyph(1)->SetOTType(gotComponent);
  Read(font, Bytes({2, 0}) + body);
  EXPECT_EQ(font.Glyph(1)->OTType(), gotComponent);
}

TEST_F(GDEFReader, CaretsOfFormats1And3BecomeCaretAnchors) {
  // A LigCaretList at 12: coverage of glyph 3, one LigGlyph with carets of
  // formats 1 (x 100), 2 (a contour point) and 1 (x 300).
  const std::string list = Bytes({26, 1, 6, /* LigGlyph */ 3, 8, 12, 16, 1, 100, 2, 5, 1, 300, /* coverage */ 1, 1, 3});
  TFontContainer font;
  test_font::MakeTestFont(font);
  Read(font, Bytes({1, 0, 0, 0, 12, 0}) + list);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAnchorClass* caret = set.AnchorClasses().FindClass("caret");
  ASSERT_NE(caret, nullptr);
  TFontMaster* master = font.FontMasters().DefaultMaster();
  const TGlyphContainer* ligature = font.Glyph(3);
  const TOTGPOSAnchor* first = set.Anchors().FindAnchor(ligature, caret, false, 0, master);
  const TOTGPOSAnchor* third = set.Anchors().FindAnchor(ligature, caret, false, 2, master);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(first->XCoord(), 100);
  EXPECT_EQ(third->XCoord(), 300);
  const TOTGPOSAnchor* second = set.Anchors().FindAnchor(ligature, caret, false, 1, master);
  EXPECT_TRUE(second == nullptr || second->IsNULL());

  // A count that does not match the coverage ignores the whole list.
  TFontContainer other;
  test_font::MakeTestFont(other);
  Read(other, Bytes({1, 0, 0, 0, 12, 0}) + Bytes({28, 2, 8, 8}) + list.substr(6));
  EXPECT_EQ(other.GetFeatureSet().AnchorClasses().FindClass("caret"), nullptr);
}

TEST_F(GDEFReader, CaretsThatVaryComeBackInEveryMaster) {
  // Written by our GDEF 1.3 writer: the caret of glyph 3 at 300 in the
  // default master and at 340 at the heavy end of wght. The font that reads
  // it may also hold an axis that only STAT names (an upright face's
  // 'ital'): the store's regions still span the fvar axes alone.
  const auto makeFont = [](TFontContainer& aFont, bool aStatOnlyAxis) {
    test_font::MakeTestFont(aFont);
    TVariationAxis& axis = aFont.VariationAxes().AddVariationAxis(-1);
    axis.InitByTag("wght");
    axis.minValue = 100;
    axis.defaultValue = 400;
    axis.maxValue = 900;
    if (aStatOnlyAxis) {
      TVariationAxis& italic = aFont.VariationAxes().AddVariationAxis(-1);
      italic.InitByTag("ital");
      italic.axisUsed = false;
    }
    aFont.VariationAxes().RebuildIds();
    TVarTuple origin;
    origin.Add(0);
    aFont.FontMasters().DefaultMaster()->SetTuple(origin);
  };
  TVarTuple heavy;
  heavy.Add(1);
  TFontContainer source;
  makeFont(source, false);
  source.Glyph(3)->SetOTType(gotLigature);
  TOpenTypeFeatureSet& written = source.GetFeatureSet();
  TAnchorClass* caret = written.AnchorClasses().ForceClass("caret");
  written.Anchors().ForceAnchor(source.Glyph(3), caret, false, 0, source.FontMasters().DefaultMaster()).SetXCoord(300);
  TFontMaster& bold = source.FontMasters().ForceMaster(heavy, false);
  written.Anchors().ForceAnchor(source.Glyph(3), caret, false, 0, &bold).SetXCoord(340);
  TOpenTypeFeatureFontStream table;
  written.SaveToFontGDEFStream(table);
  const std::string bytes(reinterpret_cast<const char*>(table.Memory()), static_cast<size_t>(table.Size()));

  for (const bool statOnlyAxis : {false, true}) {
    SCOPED_TRACE(statOnlyAxis);
    TFontContainer font;
    makeFont(font, statOnlyAxis);
    Read(font, bytes);
    ASSERT_FALSE(font.ItemVariationStore().IsEmpty());
    EXPECT_EQ(font.ItemVariationStore().VariationRegionList().Count(), 1);
    TOpenTypeFeatureSet& set = font.GetFeatureSet();
    TAnchorClass* read = set.AnchorClasses().FindClass("caret");
    ASSERT_NE(read, nullptr);
    const TOTGPOSAnchor* plain =
        set.Anchors().FindAnchor(font.Glyph(3), read, false, 0, font.FontMasters().DefaultMaster());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->XCoord(), 300);
    TFontMaster& readBold = font.FontMasters().ForceMaster(heavy, false);
    const TOTGPOSAnchor* moved = set.Anchors().FindAnchor(font.Glyph(3), read, false, 0, &readBold);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->XCoord(), 340);
  }

  // A store whose offset leaves it two bytes costs only the variations.
  std::string cut = bytes;
  const uint32_t past = static_cast<uint32_t>(cut.size() - 2);
  for (int i = 0; i < 4; ++i) cut[14 + i] = static_cast<char>((past >> (24 - 8 * i)) & 0xFF);
  TFontContainer damaged;
  makeFont(damaged, false);
  Read(damaged, cut);
  EXPECT_TRUE(damaged.ItemVariationStore().IsEmpty());
  const TOTGPOSAnchor* kept = damaged.GetFeatureSet().Anchors().FindAnchor(
      damaged.Glyph(3), damaged.GetFeatureSet().AnchorClasses().FindClass("caret"), false, 0,
      damaged.FontMasters().DefaultMaster());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->XCoord(), 300);
}

// A caret that varies over 80 masters on one axis: its regions become
// masters in one batch, with one interpolation of the metric values for
// all of them and no region searched (one at a time, each master solved
// the interpolation again over every pair of masters).
TEST_F(GDEFReader, ACaretOverManyRegionsMakesItsMastersInOneBatch) {
  const auto makeFont = MakeWeightFont;
  constexpr int kMasters = 80;
  const auto placeOf = [](int aMaster) {
    TVarTuple place;
    place.Add(static_cast<double>(aMaster) / kMasters);
    return place;
  };
  TFontContainer source;
  makeFont(source);
  source.Glyph(3)->SetOTType(gotLigature);
  TOpenTypeFeatureSet& written = source.GetFeatureSet();
  TAnchorClass* caret = written.AnchorClasses().ForceClass("caret");
  written.Anchors().ForceAnchor(source.Glyph(3), caret, false, 0, source.FontMasters().DefaultMaster()).SetXCoord(300);
  for (int m = 1; m <= kMasters; ++m) {
    TVarTuple place = placeOf(m);
    TFontMaster& master = source.FontMasters().ForceMaster(place, false);
    written.Anchors().ForceAnchor(source.Glyph(3), caret, false, 0, &master).SetXCoord(300 + m * m % 11);
  }
  TOpenTypeFeatureFontStream table;
  written.SaveToFontGDEFStream(table);
  const std::string bytes(reinterpret_cast<const char*>(table.Memory()), static_cast<size_t>(table.Size()));

  TFontContainer font;
  makeFont(font);
  {
    TWorkMeter counting(TWorkMeter::Unbounded());
    Read(font, bytes);
    // Two interpolations (the metric values and the extended ones) over the
    // one master there was.
    EXPECT_LE(counting.Count(wkInterpolation), 2);
  }
  EXPECT_GE(font.FontMasters().Count(), kMasters + 1);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAnchorClass* read = set.AnchorClasses().FindClass("caret");
  ASSERT_NE(read, nullptr);
  for (int m = 1; m <= kMasters; m += 9) {
    TVarTuple place = placeOf(m);
    TFontMaster* master = nullptr;
    ASSERT_TRUE(font.FontMasters().FindByTuple(place, master)) << m;
    const TOTGPOSAnchor* anchor = set.Anchors().FindAnchor(font.Glyph(3), read, false, 0, master);
    ASSERT_NE(anchor, nullptr) << m;
    EXPECT_EQ(anchor->XCoord(), 300 + m * m % 11) << m;
  }
}

// Thousands of carets may share one caret value through their offsets, and
// caret values one device row. Each caret worked the row's regions out
// again, forced their masters again, and looked for each master's layer
// among the ligature's layers one by one (1,000 carets on each of 50
// ligatures over 100 regions took 5 s). A device row is worked out once
// now, and the layers found by an index; every ligature still gets every
// caret at every master.
TEST_F(GDEFReader, SharedCaretsWorkTheirRegionsOutOnce) {
  constexpr int kLigatures = 4;
  constexpr int kCarets = 50;
  constexpr int kRegions = 30;
  TFontContainer font;
  MakeWeightFont(font);
  const std::string bytes = SharedCaretsGDEF(kLigatures, kCarets, kRegions);
  TWorkMeter counting(TWorkMeter::Unbounded());
  Read(font, bytes);
  TFontMasters& masters = font.FontMasters();
  // The default and a master at each step of the tents.
  ASSERT_EQ(masters.Count(), kRegions + 2);
  // Each caret is an anchor per master, shared or not.
  const int64_t anchors = int64_t{kLigatures} * kCarets * (kRegions + 2);
  EXPECT_GE(counting.Count(wkObject), anchors);
  // Before, each caret searched the ligature's layers once per master: the
  // square of the masters for every caret.
  EXPECT_LE(counting.Count(wkVisit), 2 * anchors);
  // The row's delta at each master but the default sums its regions there.
  EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::VariationDeltas), int64_t{kRegions + 1} * kRegions);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAnchorClass* caret = set.AnchorClasses().FindClass("caret");
  ASSERT_NE(caret, nullptr);
  for (int l = 0; l < kLigatures; ++l)
    for (int k = 0; k < kCarets; k += 7)
      for (int m = 1; m <= kRegions + 1; m += 5) {
        TVarTuple place;
        place.Add(m * 64 / 16384.0);
        TFontMaster* master = nullptr;
        ASSERT_TRUE(masters.FindByTuple(place, master)) << m;
        const TOTGPOSAnchor* anchor = set.Anchors().FindAnchor(font.Glyph(1 + l), caret, false, k, master);
        ASSERT_NE(anchor, nullptr) << l << " " << k << " " << m;
        // The peak of region m - 1 alone; the default at the last step.
        EXPECT_EQ(anchor->XCoord(), m <= kRegions ? 100 + m : 100) << l << " " << k << " " << m;
      }
}

// While the metric values vary, every new master made the interpolation of
// the metric values again over every master for the next one (a caret over
// 200 regions took 1.3 s). The masters a reading makes take their values
// from one interpolation over the masters the font had before it.
TEST_F(GDEFReader, NewMastersOfVariedMetricsShareOneInterpolation) {
  constexpr int kRegions = 60;
  TFontContainer font;
  MakeWeightFont(font);
  TVarTuple heavy;
  heavy.Add(1);
  TFontMasters& masters = font.FontMasters();
  TFontMaster& bold = masters.ForceMaster(heavy, false);
  ASSERT_TRUE(bold.IsPrimary());
  const int32_t ascender = masters.DefaultMaster()->Metrics().ValueAt(vmHasc);
  bold.Metrics().SetValueAt(vmHasc, ascender + 640);
  masters.InvalidateInstance();
  ASSERT_TRUE(masters.HasVariableMetrics());
  const std::string bytes = SharedCaretsGDEF(1, 1, kRegions);
  {
    TWorkMeter counting(TWorkMeter::Unbounded());
    Read(font, bytes);
    // Before, two interpolations per new master over all of them: about
    // the square of the masters.
    EXPECT_LE(counting.Count(wkInterpolation), 2 * 2);
  }
  ASSERT_EQ(masters.Count(), kRegions + 3);
  // On the line between the default and the bold master.
  for (int m = 1; m <= kRegions + 1; ++m) {
    TVarTuple place;
    place.Add(m * 64 / 16384.0);
    TFontMaster* master = nullptr;
    ASSERT_TRUE(masters.FindByTuple(place, master)) << m;
    EXPECT_TRUE(master->IsPrimary()) << m;
    EXPECT_NEAR(master->Metrics().ValueAt(vmHasc), ascender + 640.0 * m * 64 / 16384, 1.0) << m;
  }
  EXPECT_TRUE(masters.HasVariableMetrics());
}

TEST_F(GDEFReader, RealFontsGiveFontToolsFigures) {
  const std::string noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
  const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(fs::exists(noto)) << "run scripts/deps.sh test";
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.SetGlyphCount(3317);
  for (int32_t g = 0; g < font.GlyphCount(); ++g) font.Glyph(g)->SetOTType(gotUnassigned);
  Read(font, cff_testing::TableBytes(noto, "GDEF"));
  std::map<TGlyphOpenTypeType, int32_t> types;
  for (int32_t g = 0; g < font.GlyphCount(); ++g) ++types[font.Glyph(g)->OTType()];
  EXPECT_EQ(types[gotBase], 2104);
  EXPECT_EQ(types[gotLigature], 5);
  EXPECT_EQ(types[gotMark], 259);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAnchorClass* caret = set.AnchorClasses().FindClass("caret");
  ASSERT_NE(caret, nullptr);
  TFontMaster* master = font.FontMasters().DefaultMaster();
  // f_f, fi, fl, f_f_i and f_f_l.
  const std::vector<std::vector<int16_t>> carets = {{301}, {301}, {301}, {315, 631}, {315, 631}};
  for (int32_t i = 0; i < 5; ++i) {
    for (size_t k = 0; k < carets[static_cast<size_t>(i)].size(); ++k) {
      const TOTGPOSAnchor* anchor = set.Anchors().FindAnchor(font.Glyph(1966 + i), caret, false, static_cast<int32_t>(k), master);
      ASSERT_NE(anchor, nullptr) << i << " " << k;
      EXPECT_EQ(anchor->XCoord(), carets[static_cast<size_t>(i)][k]) << i << " " << k;
    }
  }
  std::vector<int32_t> sets;
  for (int32_t i = 0; i < set.FilterClasses().Count(); ++i) sets.push_back(set.FilterClasses().Items(i)->Glyphs().Count());
  EXPECT_EQ(sets, (std::vector<int32_t>{158, 14, 177, 47}));

  TFontContainer dejaVuFont;
  test_font::MakeTestFont(dejaVuFont);
  dejaVuFont.SetGlyphCount(6253);
  Read(dejaVuFont, cff_testing::TableBytes(dejaVu, "GDEF"));
  const TGlyphClassReferenceList& attach = dejaVuFont.GetFeatureSet().AttachClasses();
  ASSERT_EQ(attach.Count(), 5);
  EXPECT_EQ(attach.Items(0), dejaVuFont.GetFeatureSet().GlyphClasses().Class0());
  std::vector<int32_t> counts;
  for (int32_t i = 1; i < attach.Count(); ++i) counts.push_back(attach.Items(i)->Glyphs().Count());
  EXPECT_EQ(counts, (std::vector<int32_t>{37, 37, 1, 1}));
  EXPECT_EQ(attach.Items(1)->Name().rfind("MarkAttachmentClass", 0), 0u);
}

// Mark attachment classes and mark glyph sets get the names the search from
// 1 gives each in turn, past the names the list holds already.
TEST_F(GDEFReader, MarkClassesAndSetsAreNamedPastTakenNames) {
  TFontContainer font;
  font.SetGlyphCount(6);
  TGlyphClassList& list = font.GetFeatureSet().GlyphClasses();
  list.ForceByName("MarkAttachmentClass2");
  list.ForceByName("MarkFilteringSet1");
  // Version 1.2: the class definition at 14 (glyph 3 in class 3, glyphs 4
  // and 5 in class 5), two mark glyph sets at 30 of the same coverage
  // (glyphs 1 and 2).
  Read(font, Bytes({1, 2, 0, 0, 0, 14, 30,
                    /* 14 */ 2, 2, 3, 3, 3, 4, 5, 5,
                    /* 30 */ 1, 2, 0, 12, 0, 12, /* 42 */ 1, 2, 1, 2}));
  const TGlyphClassReferenceList& attach = font.GetFeatureSet().AttachClasses();
  std::vector<std::string> names;
  for (int32_t i = 1; i < attach.Count(); ++i) names.push_back(attach.Items(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"MarkAttachmentClass1", "MarkAttachmentClass3",
                                             "MarkAttachmentClass_" + font.Glyph(3)->Name(), "MarkAttachmentClass4",
                                             "MarkAttachmentClass5"}));
  const TGlyphClassReferenceList& sets = font.GetFeatureSet().FilterClasses();
  ASSERT_EQ(sets.Count(), 2);
  EXPECT_EQ(sets.Items(0)->Name(), "MarkFilteringSet2");
  EXPECT_EQ(sets.Items(1)->Name(), "MarkFilteringSet3");
  // Each new name can be found by name.
  EXPECT_EQ(list.GetClassByName("MarkAttachmentClass4"), attach.Items(4));
  EXPECT_EQ(list.GetClassByName("MarkFilteringSet3"), sets.Items(1));
}

// A damaged GDEF (the layout target's input: first byte 0) whose mark
// attachment class definition is one range of glyph 1 with class value
// 4,000, which makes as many classes. Each was named by probing the numbers
// from 1, and each new name made the class list's name index again:
// quadratic in the classes (2.7 s for this 22-byte table in the optimised
// build, minutes at 65,535). The names come in one pass now.
TEST_F(GDEFReader, MarkAttachmentClassesOfOneRangeAreNamedInOnePass) {
  test_support::TDamagedLayoutInput input("gdef_mark_attach_class_4000.bin");
  ASSERT_EQ(input.TableKind(), 0) << "the target's GDEF";
  TBytesStream stream(input.Table());
  TWorkMeter counting(TWorkMeter::Unbounded());
  TGDEFOpenTypeFeatureSetReader(&input.Features()).LoadFromStream(stream);
  const int64_t work = counting.Count(wkVisit) + counting.Count(wkIndexEntry);
  const TGlyphClassReferenceList& attach = input.Features().AttachClasses();
  ASSERT_EQ(attach.Count(), 4001);
  EXPECT_EQ(attach.Items(1)->Name(), "MarkAttachmentClass1");
  EXPECT_EQ(attach.Items(3999)->Name(), "MarkAttachmentClass3999");
  EXPECT_EQ(attach.Items(4000)->Name(), "MarkAttachmentClass_" + input.Font.Glyph(1)->Name());
  // A few names looked up per class; before, thousands each.
  EXPECT_LE(work, 4 * 4001);
  // Each class is paid for as it is made, before it is made.
  EXPECT_GE(counting.CountOf(wkObject, TWorkStep::MarkAttachmentClasses), 4000);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
