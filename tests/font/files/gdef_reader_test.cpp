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
  const auto makeFont = [](TFontContainer& aFont) {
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
  };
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
  const int64_t prepares = TGlyphLayerInterpolatorBase::Prepares();
  const int64_t pairs = TGlyphLayerInterpolatorBase::RegionPairTests();
  Read(font, bytes);
  EXPECT_EQ(TGlyphLayerInterpolatorBase::Prepares() - prepares, 2);
  EXPECT_EQ(TGlyphLayerInterpolatorBase::RegionPairTests() - pairs, 0);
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
  const int64_t before = TGlyphClassList::NameWorkOnThisThread();
  TGDEFOpenTypeFeatureSetReader(&input.Features()).LoadFromStream(stream);
  const int64_t work = TGlyphClassList::NameWorkOnThisThread() - before;
  const TGlyphClassReferenceList& attach = input.Features().AttachClasses();
  ASSERT_EQ(attach.Count(), 4001);
  EXPECT_EQ(attach.Items(1)->Name(), "MarkAttachmentClass1");
  EXPECT_EQ(attach.Items(3999)->Name(), "MarkAttachmentClass3999");
  EXPECT_EQ(attach.Items(4000)->Name(), "MarkAttachmentClass_" + input.Font.Glyph(1)->Name());
  // A few names looked up per class; before, thousands each.
  EXPECT_LE(work, 4 * 4001);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
