// The optical distance engine: rasters and their ink profiles (checked
// against FreeType on DejaVu Sans), the pair search, the caches and their
// settings, the pair cache by code point with base-glyph metrics, and the
// similarity of glyphs and glyph classes.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "templates/metrics/optical_metrics.h"
#include "templates/metrics/spaced_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::TSpacedFont;

// Two equal square boxes make a case whose numbers can be worked out by hand: 1024 units at 200
// pixels per 2048 units give exactly 100 by 100 pixels. The test goes from the rasters to the
// direct search between them, and then to the engine's own cached pair, which has to agree with
// that search.
TEST(OpticalMetrics, TwoBarsOnTheBaseline) {
  TSpacedFont f;
  const int32_t bar1 = f.AddBox(-1, 0, 0, 1024, 1024);
  const int32_t bar2 = f.AddBox(-1, 0, 0, 1024, 1024);
  TOpticalMetrics engine(&f.Font, nullptr);
  EXPECT_EQ(engine.RasterHeight(), 400);
  EXPECT_DOUBLE_EQ(engine.ScaleFactor(), 200.0 / 2048);
  engine.BuildChar(bar1);
  engine.BuildChar(bar2);
  TCharacterRaster& a = *engine.FindCharacterRaster(bar1);
  TCharacterRaster& b = *engine.FindCharacterRaster(bar2);
  // The 100 columns of ink sit in a bitmap 3 columns wider. The bitmap belongs to the engine and
  // shows the glyph built last, while the edge lists stay with each raster.
  EXPECT_EQ(engine.Bitmap().Width(), 103);
  EXPECT_EQ(engine.Bitmap().Height(), 400);
  EXPECT_EQ(a.ActualHeight(), 400);
  EXPECT_DOUBLE_EQ(a.OutlineWidth(), 1024);
  // Pixel-aligned: columns 1-100, rows 200-299, with no grey edge.
  ASSERT_EQ(a.SideCoordinatesLeft().size(), 100u);
  ASSERT_EQ(a.SideCoordinatesRight().size(), 100u);
  // The edge lists run from the top row down, one entry per inked row, so front is row 200 and
  // back is row 299.
  EXPECT_EQ(a.SideCoordinatesLeft().front().Coordinate, (TPoint{1, 200}));
  EXPECT_EQ(a.SideCoordinatesLeft().back().Coordinate, (TPoint{1, 299}));
  EXPECT_EQ(a.SideCoordinatesRight().front().Coordinate, (TPoint{100, 200}));
  EXPECT_DOUBLE_EQ(a.Symmetric(), 1);

  const TPairMetrics pair = a.CalculateOpticalDistance(b, engine.ScaleFactor(), 25);
  EXPECT_TRUE(pair.Found);
  EXPECT_EQ(pair.Measurements, 12);
  // The shift is in pixels and the kern value in font units: 36.7065 divided by 200/2048, that is
  // times 10.24, gives 375.87, rounded to 376.
  EXPECT_NEAR(pair.Shift, 36.7065, 1e-4);
  EXPECT_EQ(pair.KernValue, 376);

  // A fault factor of 0 still reports a found pair, but after a single measurement and with no
  // kerning.
  const TPairMetrics zero = a.CalculateOpticalDistance(b, engine.ScaleFactor(), 0);
  EXPECT_TRUE(zero.Found);
  EXPECT_EQ(zero.Measurements, 1);
  EXPECT_EQ(zero.KernValue, 0);

  // The engine's pair of the two glyphs is that search's.
  engine.SetFaultFactor1(25);
  const TKernPair* cached = engine.KernValueOfGlyphIndexes(bar1, bar2, 1, 2);
  EXPECT_TRUE(cached->Found);
  EXPECT_EQ(cached->Value, 376);
  // The same pointer, not just an equal value, shows that the lookup by glyph indexes returns the
  // stored pair.
  EXPECT_EQ(engine.FindKernPair(bar1, bar2), cached);
}

// Inputs without a usable outline must give a defined result: an empty glyph still gets a raster,
// only without edges, and its pairs are stored as not found with value 0. Callers therefore have
// to look at Found, since 0 is also a valid measured value.
TEST(OpticalMetrics, EmptyMissingAndOverwideGlyphs) {
  TSpacedFont f;
  const int32_t empty = f.Add('e', {});
  const int32_t bar = f.AddBox('b', 0, 0, 500, 700);
  TOpticalMetrics engine(&f.Font, nullptr);
  engine.SetFaultFactor1(25);
  engine.BuildChar(empty);
  EXPECT_EQ(engine.Bitmap().Width(), 4);
  const TCharacterRaster* raster = engine.FindCharacterRaster(empty);
  ASSERT_NE(raster, nullptr);
  EXPECT_TRUE(raster->SideCoordinatesLeft().empty());
  EXPECT_TRUE(raster->SideCoordinatesRight().empty());
  EXPECT_EQ(raster->Symmetric(), 0);
  for (const auto& [left, right] : std::vector<std::pair<int32_t, int32_t>>{{empty, bar}, {bar, empty}}) {
    const TKernPair* pair = engine.KernValueOfGlyphIndexes(left, right, 0, 0);
    EXPECT_FALSE(pair->Found);
    EXPECT_EQ(pair->Value, 0);
  }
  // Glyph index -1 makes no raster; its pair is appended on every request.
  engine.BuildChar(-1);
  // The two rasters are those of the empty glyph and of the bar. The bar was not built explicitly
  // here; asking for its pair did that.
  EXPECT_EQ(engine.RasterCount(), 2);
  const int32_t before = engine.KernPairCount();
  EXPECT_FALSE(engine.KernValueOfGlyphIndexes(-1, bar, 0, 'b')->Found);
  EXPECT_FALSE(engine.KernValueOfGlyphIndexes(-1, bar, 0, 'b')->Found);
  EXPECT_EQ(engine.KernPairCount(), before + 2);
  // Unmapped code points give no pair at all.
  EXPECT_EQ(engine.KernValueOfChars('b', 'q'), nullptr);

  // Wider than 2000 columns: cut at the raster's right border.
  const int32_t wide = f.AddBox('w', 0, 0, 25000, 500);
  // 25000 units scale to about 2441 columns, beyond the limit. The left edge still starts on
  // column 1, so only the right side of the glyph is lost.
  engine.BuildChar(wide);
  EXPECT_EQ(engine.Bitmap().Width(), 2001);
  const TCharacterRaster* cut = engine.FindCharacterRaster(wide);
  ASSERT_FALSE(cut->SideCoordinatesRight().empty());
  EXPECT_EQ(cut->SideCoordinatesRight().front().Coordinate.X, 2000);
  EXPECT_EQ(cut->SideCoordinatesLeft().front().Coordinate.X, 1);
}

// Pairs depend on the settings and rasters are costlier to lose, so the test watches both counts:
// a setting that really changes empties the pairs, while a repeated value keeps them.
TEST(OpticalMetrics, SettingsAndTheCaches) {
  TSpacedFont f;
  f.AddBox('a', 0, 0, 400, 500);
  f.AddBox('b', 0, 0, 450, 700);
  TOpticalMetrics engine(&f.Font, nullptr);
  engine.SetFaultFactor1(25);
  const TKernPair* first = engine.KernValueOfChars('a', 'b');
  ASSERT_NE(first, nullptr);
  // The same pair again: the cached object, no new search.
  EXPECT_EQ(engine.KernValueOfChars('a', 'b'), first);
  EXPECT_EQ(engine.KernPairCount(), 1);
  EXPECT_EQ(engine.RasterCount(), 2);

  engine.SetFaultFactor1(25);
  EXPECT_EQ(engine.KernPairCount(), 1);
  // A request for 100 leaves the height at 400, so nothing has changed for the pairs and they stay
  // cached.
  engine.SetRasterHeight(100);
  EXPECT_EQ(engine.RasterHeight(), 400);
  EXPECT_EQ(engine.KernPairCount(), 1);
  // A new fault factor changes the search but not the drawn glyphs: the pairs go and both rasters
  // remain. A pair pointer obtained earlier should not be used beyond such a change.
  engine.SetFaultFactor1(20);
  EXPECT_EQ(engine.KernPairCount(), 0);
  EXPECT_EQ(engine.RasterCount(), 2);

  // Stored is what the getter returns after the setter has limited Value: 0.9 comes back as 0.5,
  // 0.01 as 0.05 or 0.03 depending on the setting, and 0.4 for the second fault factor passes
  // unchanged.
  const struct {
    void (TOpticalMetrics::*Set)(double);
    double (TOpticalMetrics::*Get)() const;
    double Value;
    double Stored;
  } cases[] = {
      {&TOpticalMetrics::SetUpemPerc, &TOpticalMetrics::UpemPerc, 0.9, 0.5},
      {&TOpticalMetrics::SetUpemPerc, &TOpticalMetrics::UpemPerc, 0.01, 0.05},
      {&TOpticalMetrics::SetMarginPerc, &TOpticalMetrics::MarginPerc, 0.01, 0.03},
      {&TOpticalMetrics::SetFaultFactor2, &TOpticalMetrics::FaultFactor2, 0.4, 0.4},
  };
  for (const auto& c : cases) {
    // The setter of the previous round emptied the cache, so a pair is requested again; otherwise
    // the zero count below would prove nothing.
    engine.KernValueOfChars('b', 'a');
    ASSERT_GT(engine.KernPairCount(), 0);
    (engine.*c.Set)(c.Value);
    EXPECT_DOUBLE_EQ((engine.*c.Get)(), c.Stored);
    EXPECT_EQ(engine.KernPairCount(), 0) << c.Value;
  }
  engine.Clear();
  EXPECT_EQ(engine.RasterCount(), 0);
}

// The scale divides by the units per em, so zero and negative values have to be refused before any
// raster is made.
TEST(OpticalMetrics, AFontWithoutUnitsPerEmIsRefused) {
  for (const int32_t em : {0, -1000}) {
    TSpacedFont f;
    f.Font.GlobalMetrics().UnitsPerEm = em;
    EXPECT_THROW(TOpticalMetrics(&f.Font, nullptr), FontException) << em;
  }
  TSpacedFont f;
  TOpticalMetrics engine(&f.Font, nullptr);
  f.Font.GlobalMetrics().UnitsPerEm = 0;
  // The height asked for equals the current one, yet the call throws. The em is thus read from the
  // font again here, and checked even when the height would not change.
  EXPECT_THROW(engine.SetRasterHeight(400), FontException);
}

// The distances are handed in by the caller and not computed from the coordinates. A new partner
// must be strictly nearer to replace the old one: b at 10 does not displace a at 10, but c at 9
// does. The result of a search therefore depends on the order in which partners are offered.
TEST(OpticalMetrics, TheNearestPartnerIsTheFirstOfEqualDistances) {
  TEdgeInfo edge(5, 5);
  const TEdgeInfo a(1, 1), b(2, 2), c(3, 3);
  EXPECT_FALSE(edge.FoundBetween(0, 100));
  edge.ProcessMatch(a, 10);
  edge.ProcessMatch(b, 10);
  EXPECT_EQ(edge.CloseBy.Coordinate, a.Coordinate);
  edge.ProcessMatch(c, 9);
  EXPECT_EQ(edge.CloseBy.Coordinate, c.Coordinate);
  // The lower bound is inclusive and the upper one exclusive: the distance 9 lies between 9 and 10
  // but not between 0 and 9. Adjoining ranges thus never count an edge twice.
  EXPECT_TRUE(edge.FoundBetween(9, 10));
  EXPECT_FALSE(edge.FoundBetween(0, 9));
  edge.Reset();
  EXPECT_FALSE(edge.FoundBetween(0, 100));
}

// ---- DejaVu Sans against FreeType

class DejaVuRasters : public ::testing::Test {
 protected:
  static constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kFontFile)) << "run scripts/deps.sh test";
    ASSERT_EQ(FT_Init_FreeType(&fLibrary), 0);
    ASSERT_EQ(FT_New_Face(fLibrary, kFontFile, 0, &fFace), 0);
    // The conversions in this fixture use 2048 as a constant, and 200 pixels per em match the
    // engine's scale of 200/2048. With another em or size the two rasters could not be compared.
    ASSERT_EQ(fFace->units_per_EM, 2048);
    ASSERT_EQ(FT_Set_Pixel_Sizes(fFace, 200, 200), 0);
    Fill(fHead, "head");
    Fill(fLoca, "loca");
    Fill(fGlyf, "glyf");
    // The head table stores the format of the loca offsets at byte 50; the value 1 means 32-bit
    // offsets. It must be known before Offset is called.
    fHead.SetPosition(50);
    fLongOffsets = ReadInt16BE(fHead) == 1;
    fFont.Init(false, 0);
  }
  // This also runs after a failed SetUp, hence the null checks. The face goes first, because
  // closing the library releases its faces as well.
  void TearDown() override {
    if (fFace != nullptr) FT_Done_Face(fFace);
    if (fLibrary != nullptr) FT_Done_FreeType(fLibrary);
  }

  void Fill(TMemoryStream& aStream, const char* aTag) {
    aStream.WriteBuffer(testing_support::SfntTableOf(kFontFile, aTag));
    aStream.SetPosition(0);
  }
  // Short loca entries hold half the byte offset, so they are doubled: for glyph 5 the entry is at
  // byte 10, and a stored 300 means offset 600. Long entries are taken as they are, with glyph 5
  // at byte 20. Every call sets the stream position itself, so the two calls in Load may be
  // evaluated in either order.
  int64_t Offset(int32_t aGlyphId) {
    fLoca.SetPosition(fLongOffsets ? aGlyphId * int64_t{4} : aGlyphId * int64_t{2});
    return fLongOffsets ? int64_t{ReadUInt32BE(fLoca)} : int64_t{ReadUInt16BE(fLoca)} * 2;
  }
  // The letter's outline read by our glyf reader into a new glyph.
  int32_t Load(char aLetter) {
    // This index belongs to the DejaVu file and serves only to find the outline data. The index
    // returned at the end is that of the new glyph in fFont, and the two must not be mixed.
    const FT_UInt id = FT_Get_Char_Index(fFace, static_cast<FT_ULong>(aLetter));
    fFont.BeginUpdate();
    TGlyphContainer* glyph = fFont.AddCharacterEx(aLetter);
    TOutlineBase& outline = glyph->Layers().DefaultMaster()->Outline();
    outline.LoadFromGlyfStream(fGlyf, static_cast<int32_t>(id), Offset(static_cast<int32_t>(id)),
                               Offset(static_cast<int32_t>(id) + 1));
    fFont.EndUpdate(false);
    EXPECT_EQ(outline.GlyphType(), gtSimple) << aLetter;
    return glyph->GlyphIndex();
  }
  // FreeType's grey rows, unhinted at 200 ppem, the leftmost ink on column 1
  // and the baseline on row 300, as wide as our raster.
  std::vector<uint8_t> FreeTypeRaster(char aLetter, double aInkLeft, int32_t aWidth) {
    EXPECT_EQ(FT_Load_Char(fFace, static_cast<FT_ULong>(aLetter), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_Outline& outline = fFace->glyph->outline;
    // For an ink edge at 154 units, 154 * 200 / 2048 is 15.04, rounded to 15, so the shift is -14
    // and the ink starts on column 1.
    const int32_t x0 = 1 - RoundToInt(aInkLeft * 200.0 / 2048);
    // FreeType outlines count 64 units to the pixel. Shifting by whole pixels leaves the grey
    // edges as they were, and lifting by 100 pixels puts the baseline 100 rows above the bottom of
    // 400.
    FT_Outline_Translate(&outline, x0 * 64, 100 * 64);
    std::vector<uint8_t> coverage(static_cast<size_t>(aWidth) * 400, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = 400;
    bitmap.width = static_cast<unsigned>(aWidth);
    // A positive pitch stores the top row first, so y * width + x addresses the same pixel as in
    // our raster.
    bitmap.pitch = aWidth;
    bitmap.buffer = coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(fLibrary, &outline, &bitmap), 0);
    return coverage;
  }

  FT_Library fLibrary = nullptr;
  FT_Face fFace = nullptr;
  TMemoryStream fHead, fLoca, fGlyf;
  bool fLongOffsets = false;
  TFontContainer fFont;
};

// For each letter the outermost ink columns of both rasters are compared row by row. The limits
// apply per letter and over all rows together, so a single bad letter cannot hide in the total.
TEST_F(DejaVuRasters, EdgesFollowFreeTypeAndRoundLettersAreSymmetric) {
  TOpticalMetrics engine(&fFont, nullptr);
  int64_t rows = 0;
  int64_t close = 0;
  std::map<char, double> worst;
  for (const char* range : {"az", "AZ"}) {
    for (char letter = range[0]; letter <= range[1]; ++letter) {
      const int32_t index = Load(letter);
      engine.BuildChar(index);
      const TCharacterRaster& raster = *engine.FindCharacterRaster(index);
      // The width has to be read before the next letter is built, since the engine's bitmap is
      // reused.
      const int32_t width = engine.Bitmap().Width();
      const double inkLeft =
          fFont.Glyph(index)->Layers().DefaultMaster()->Outline().BoundingBoxInk().Left;
      const std::vector<uint8_t> coverage = FreeTypeRaster(letter, inkLeft, width);
      // Keyed by row, because FreeType's rows are visited by number. The left and right lists are
      // read in parallel: entry i of both must belong to the same row.
      std::map<int32_t, std::pair<int32_t, int32_t>> ours;
      for (size_t i = 0; i < raster.SideCoordinatesLeft().size(); ++i)
        ours[raster.SideCoordinatesLeft()[i].Coordinate.Y] = {raster.SideCoordinatesLeft()[i].Coordinate.X,
                                                               raster.SideCoordinatesRight()[i].Coordinate.X};
      int64_t letterRows = 0;
      int64_t letterClose = 0;
      for (int32_t y = 0; y < 400; ++y) {
        int32_t first = -1, last = -1;
        // Coverage 56 gives 199 and counts as ink; 55 gives 200 and is skipped.
        for (int32_t x = 0; x < width; ++x) {
          // Grey over white below 200.
          if (255 - coverage[static_cast<size_t>(y) * width + x] >= 200) continue;
          if (first < 0) first = x;
          last = x;
        }
        const auto it = ours.find(y);
        // Rows inked in only one of the rasters are left out, not counted as misses. The minimum
        // of rows below keeps a nearly empty raster from passing, and also keeps the division from
        // meeting zero.
        if (first < 0 || it == ours.end()) continue;
        ++letterRows;
        if (std::abs(it->second.first - first) <= 1 && std::abs(it->second.second - last) <= 1) ++letterClose;
      }
      ASSERT_GT(letterRows, 50) << letter;
      worst[letter] = static_cast<double>(letterClose) / letterRows;
      EXPECT_GE(worst[letter], 0.93) << letter;
      rows += letterRows;
      close += letterClose;
    }
  }
  EXPECT_GE(static_cast<double>(close) / rows, 0.98);
  EXPECT_GE(engine.FindCharacterRaster(fFont.GlyphIndexByCodepoint('o'))->Symmetric(), 0.99);
  EXPECT_EQ(engine.FindCharacterRaster(fFont.GlyphIndexByCodepoint('L'))->Symmetric(), 0);
}

// ---- pairs by code point and similar glyphs

class OpticalPairs : public testing_support::FontDataTest {};

// With base-glyph metrics on, a composite whose side bearings come from its base is kerned as that
// base. The acute is the second component and plays no part in the pair.
TEST_F(OpticalPairs, AnAccentedLetterOnBaseMetricsTakesItsBasePair) {
  TSpacedFont f;
  const int32_t e = f.AddBox('e', 0, 0, 500, 500);
  f.AddBox('x', 0, 0, 400, 500);
  const int32_t acute = f.AddBox(0xB4, 100, 600, 300, 800);
  TGlyphContainer* eacute = f.Font.AddCharacterEx(0xE9);
  TGlyphLayerMaster* layer = eacute->Layers().DefaultMaster();
  layer->Outline().Elements().AddComponent()->Component().ConnectGlyph(f.Font.Glyph(e));
  layer->Outline().Elements().AddComponent()->Component().ConnectGlyph(f.Font.Glyph(acute));
  for (auto set : {&TOutlineMetrics::SetTargetLSB, &TOutlineMetrics::SetTargetRSB})
    (layer->Metrics().*set)(etLayer);
  layer->Metrics().SetExpressionLSB("base()");
  layer->Metrics().SetExpressionRSB("base()");
  EXPECT_TRUE(layer->Metrics().UseBaseLeft());
  EXPECT_TRUE(layer->Metrics().UseBaseRight());

  TOpticalMetrics engine(&f.Font, nullptr);
  engine.SetFaultFactor1(25);
  // Without the option the accented letter is measured itself.
  const TKernPair* own = engine.KernValueOfChars(0xE9, 'x');
  EXPECT_EQ(own->GlyphIndexLeft, eacute->GlyphIndex());

  engine.UseBaseGlyphMetrics = true;
  const TKernPair* base = engine.KernValueOfChars('e', 'x');
  // The same code points were measured on the accented glyph above; with the option on, that older
  // pair is not returned.
  EXPECT_EQ(engine.KernValueOfChars(0xE9, 'x'), base);
  EXPECT_EQ(base->CodePointLeft, 'e');
  const TKernPair* right = engine.KernValueOfChars('x', 0xE9);
  EXPECT_EQ(right->GlyphIndexRight, e);
  // The glyph index names the glyph that was measured, the code point the character first asked
  // for. Here they differ, while the pair with e on the left was first requested as e and keeps
  // that code point.
  EXPECT_EQ(right->CodePointRight, 0xE9);
}

// Similarity is judged on pair values against a list of partners, so the test overwrites cached
// values and does not rely on measured ones.
TEST_F(OpticalPairs, SimilarGlyphsDifferByANearlyConstantAmount) {
  TSpacedFont f;
  for (const int32_t c : {'a', 'b', 'c', 'x', 'y', 'z'}) f.AddBox(c, 0, 0, 300 + 20 * (c - 'a'), 500);
  f.AddBox('A', 0, 0, 600, 700);
  TOpticalMetrics engine(&f.Font, nullptr);
  engine.SetFaultFactor1(25);
  TCharList partners;
  partners.AddRange('x', 'z');
  // Pair values set by hand: b's are always 10 below a's, c's by 10 and 60.
  auto set = [&](int32_t aLeft, int32_t aRight, int32_t aValue) {
    // The request creates the pair in the cache, and writing through the pointer changes what the
    // comparisons later read. No setting may change after this, as that would empty the cache.
    TKernPair* pair = engine.KernValueOfChars(aLeft, aRight);
    pair->Found = true;
    pair->Value = aValue;
  };
  for (const int32_t c : partners) {
    set('a', c, 100 + c);
    set('b', c, 90 + c);
    set('c', c, c == 'y' ? 40 + c : 90 + c);
    set(c, 'a', 200);
    set(c, 'b', 190);
  }
  TGlyphContainer* a = f.Font.Glyph(f.Font.GlyphIndexByCodepoint('a'));
  TGlyphContainer* b = f.Font.Glyph(f.Font.GlyphIndexByCodepoint('b'));
  TGlyphContainer* c = f.Font.Glyph(f.Font.GlyphIndexByCodepoint('c'));
  TGlyphContainer* capital = f.Font.Glyph(f.Font.GlyphIndexByCodepoint('A'));
  EXPECT_TRUE(engine.IsSimilarGlyphLeft(a, b, partners, false));
  EXPECT_TRUE(engine.IsSimilarGlyphRight(a, b, partners, false));
  // 60 units is above 2.5 % of 2048.
  EXPECT_FALSE(engine.IsSimilarGlyphLeft(a, c, partners, false));
  // Another general category.
  EXPECT_FALSE(engine.IsSimilarGlyphLeft(a, capital, partners, false));
  // The boxes' bearings differ by the widths when they must be the same.
  EXPECT_FALSE(engine.IsSimilarGlyphLeft(a, b, partners, true));
  // Without partners there is nothing to compare, and the answer is no rather than yes.
  EXPECT_FALSE(engine.IsSimilarGlyphLeft(a, b, TCharList(), false));

  TGlyphClassList classes(&f.Font.GetFeatureSet(), true);
  // The order c, b, a puts b's class at position 1, ahead of the class that holds a itself, so
  // taking the best match instead of the first would show up.
  for (const int32_t glyph : {c->GlyphIndex(), b->GlyphIndex(), a->GlyphIndex()}) {
    auto glyphClass = std::make_unique<TGlyphClass>(&f.Font.GetFeatureSet(), gcsUser);
    glyphClass->AddGlyphByID(glyph);
    classes.Add(std::move(glyphClass));
  }
  // c's class does not match; of b's and a's the first does.
  EXPECT_EQ(engine.FindMatchingGlyphClassLeft(classes, a, partners, false), classes.GetItem(1));
  EXPECT_EQ(engine.FindMatchingGlyphClassRight(classes, a, partners, false), classes.GetItem(1));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
