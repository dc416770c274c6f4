// CFF fonts read through the importer: every glyph of Debian's FreeFont
// OpenType fonts against FreeType and fontTools, a font with an accented
// character built by endchar, and hostile CFF data.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/tables/cff_table.h"
#include "font/files/tables/cmap_table.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/primitives/big_endian_stream.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "cff_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// Holds the FreeFont folder, the source for the comparisons below. Each outline is reduced on both
// sides to plain lists of integer points, ours by OurContours and FreeType's by FreeTypeContours,
// so an ordinary vector comparison decides whether they agree. CompareWithFreeType runs that for a
// whole file and returns a glyph count, which its callers check against a fixed number. Glyph
// names take another path: the raw table is loaded on its own and asked for them. The accented and
// CID-keyed fonts are made by Python scripts while the tests run, so python3 with fontTools has to
// be installed.
const char* const kFreeFontFolder = "/usr/share/fonts/opentype/freefont";

using cff_testing::TableBytes;

// A point as both sides list it: coordinates and on-curve flag.
struct TPt {
  long X;
  long Y;
  bool On;
  // Compares X, Y and On together, which is also what lets whole TContours be compared with != and
  // ==.
  bool operator==(const TPt&) const = default;
};
using TContours = std::vector<std::vector<TPt>>;

// An asterisk marks an off-curve point: an on-curve 10,0 followed by an off-curve 20,5 prints as
// "[ 10,0 20,5* ]".
std::string Describe(const TContours& aContours) {
  std::ostringstream out;
  for (const auto& contour : aContours) {
    out << "[";
    for (const TPt& p : contour) out << " " << p.X << "," << p.Y << (p.On ? "" : "*");
    out << " ]";
  }
  return out.str();
}

// Our contours as FreeType lists them: without one-point contours and
// without on-curve points that repeat the on-curve point before (a
// zero-length lineto).
TContours OurContours(TOutlineBase& aOutline) {
  TContours result;
  const TOutlineContours& contours = aOutline.Elements().OutlineContours();
  for (int32_t c = 0; c < contours.Count(); ++c) {
    const TContour& contour = *contours.Get(c);
    if (contour.Count() <= 1) continue;
    std::vector<TPt> points;
    for (int32_t i = 0; i < contour.Count(); ++i) {
      const TTrueTypePoint& p = *contour.Get(i);
      // FreeType gives unscaled outlines in whole font units, so ours are rounded to match. Halves
      // go away from zero: 10.5 becomes 11 and -10.5 becomes -11.
      const TPt pt{std::lround(p.Coordinate.X), std::lround(p.Coordinate.Y), p.OnCurve};
      // The comparison is with the last point kept, after rounding, so a run of equal on-curve
      // points shrinks to one. Off-curve points are kept even when they coincide, because they
      // shape the curve. A last point equal to the first is kept too.
      if (pt.On && !points.empty() && points.back().On && points.back().X == pt.X && points.back().Y == pt.Y) continue;
      points.push_back(pt);
    }
    result.push_back(points);
  }
  return result;
}

TContours FreeTypeContours(FT_Face aFace, FT_UInt aGlyph) {
  TContours result;
  // A failed load must not look like a glyph without contours, such as a space. This lone
  // off-curve point can't equal anything from OurContours: one-point contours are skipped there,
  // and a longer one that shrinks to a single point leaves an on-curve point.
  if (FT_Load_Glyph(aFace, aGlyph, FT_LOAD_NO_SCALE) != 0) return {{{-1, -1, false}}};
  const FT_Outline& outline = aFace->glyph->outline;
  int start = 0;
  for (int c = 0; c < outline.n_contours; ++c) {
    std::vector<TPt> points;
    // FreeType stores the index of each contour's last point, hence the inclusive bound. With ends
    // 3 and 7 the contours are points 0 to 3 and 4 to 7.
    for (int i = start; i <= outline.contours[c]; ++i)
      points.push_back({outline.points[i].x, outline.points[i].y, FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON});
    start = outline.contours[c] + 1;
    result.push_back(points);
  }
  return result;
}

// Neither pointer on the way is tested, so aGlyph must exist and have a default master.
TOutlineBase& MasterOutline(TFontContainer& aFont, int32_t aGlyph) {
  return aFont.Glyph(aGlyph)->Layers().DefaultMaster()->Outline();
}

void ImportFile(TFontContainer& aFont, const std::string& aFile) {
  TOpenTypeImporter importer(aFont);
  importer.ImportFromFile(aFile);
}

// Imports aFile and compares every glyph with FreeType's outline; the
// number of glyphs.
int32_t CompareWithFreeType(FT_Library aLibrary, const std::string& aFile) {
  TFontContainer font;
  EXPECT_NO_THROW(ImportFile(font, aFile));
  FT_Face face = nullptr;
  // The ASSERT macros need a function returning void, so this one checks with EXPECT and then
  // leaves by hand. The 0 returned makes the caller's glyph total fall short as well.
  EXPECT_EQ(FT_New_Face(aLibrary, aFile.c_str(), 0, &face), 0);
  if (face == nullptr) return 0;
  EXPECT_EQ(font.GlyphCount(), face->num_glyphs);
  int32_t differing = 0;
  // Bounded by both counts, so that a mismatch reported above doesn't lead to asking either side
  // for a glyph it lacks.
  for (int32_t g = 0; g < font.GlyphCount() && g < face->num_glyphs; ++g) {
    const TContours ours = OurContours(MasterOutline(font, g));
    const TContours theirs = FreeTypeContours(face, static_cast<FT_UInt>(g));
    // The increment runs for each differing glyph, but the outlines are printed for the first
    // three. With 40 differences there are three detailed failures, and the check after the loop
    // reports 40.
    if (ours != theirs && ++differing <= 3)
      ADD_FAILURE() << "glyph " << g << " " << font.Glyph(g)->Name() << "\nours:     " << Describe(ours)
                    << "\nFreeType: " << Describe(theirs);
  }
  EXPECT_EQ(differing, 0);
  FT_Done_Face(face);
  return font.GlyphCount();
}

TBytes ToBytes(const std::string& aText) { return TBytes(aText.begin(), aText.end()); }

class CFFImport : public testing_support::FontDataTest {};

TEST_F(CFFImport, EveryFreeFontGlyphEqualsFreeType) {
  // Fatal, because directory_iterator throws on a missing folder.
  ASSERT_TRUE(fs::exists(kFreeFontFolder)) << "run scripts/deps.sh test";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(kFreeFontFolder))
    if (entry.path().extension() == ".otf") files.push_back(entry.path().string());
  // A directory is listed in no particular order; sorting keeps the order of runs and failures
  // stable.
  std::sort(files.begin(), files.end());
  // Without this an empty folder would leave the loop nothing to compare.
  ASSERT_EQ(files.size(), 12u);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  int32_t glyphs = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    glyphs += CompareWithFreeType(library, file);
    // The charset names are fontTools' glyph order (the container then
    // renames a few, such as a second ".null").
    TTableCFF table;
    TBytesStream bytes(ToBytes(TableBytes(file, "CFF ")));
    table.LoadFromStream(bytes);
    std::string names;
    // Each name ends in a newline, the last one too, as Python's print ends its output.
    for (int32_t g = 0; g < table.GlyphCount(); ++g) names += table.GetGlyphName(g) + "\n";
    const std::string order = RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                                         "print('\\n'.join(TTFont(sys.argv[1]).getGlyphOrder()))\" " + file);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both lists of thousands of
    // names.
    EXPECT_TRUE(names == order) << "the charset names differ from fontTools' glyph order";
  }
  EXPECT_EQ(glyphs, 45945);
  FT_Done_FreeType(library);
}


// A font made by fontTools whose Aacute is built by endchar; U+00B4 mapped
// to acute when aMapAcute.
std::string SeacFont(bool aMapAcute) {
  // Separate names keep the two variants from overwriting each other.
  const fs::path file = fs::path(::testing::TempDir()) / (aMapAcute ? "seac.otf" : "seac-unmapped.otf");
  RunCommand("/usr/bin/python3 " + std::string(QUILLANE_SOURCE_DIR) + "/tests/fixtures/cff/make_seac_font.py " +
             file.string() + (aMapAcute ? " 1" : " 0"));
  return file.string();
}

TEST_F(CFFImport, AnAccentedCharacterBecomesTwoComponents) {
  const std::string file = SeacFont(true);
  TFontContainer font;
  ASSERT_NO_THROW(ImportFile(font, file));
  ASSERT_EQ(font.GlyphCount(), 4);
  // Glyph 1 is the base, glyph 2 the accent, and glyph 3 the character that refers to both.
  TOutlineBase& aacute = MasterOutline(font, 3);
  const TOutlineComponents& members = aacute.Elements().OutlineComponents();
  ASSERT_EQ(members.Count(), 2);
  EXPECT_EQ(members.Get(0)->GetGlyph(), font.Glyph(1));
  EXPECT_EQ(members.Get(0)->offsetX, 0);
  EXPECT_EQ(members.Get(0)->offsetY, 0);
  EXPECT_EQ(members.Get(1)->GetGlyph(), font.Glyph(2));
  EXPECT_EQ(members.Get(1)->offsetX, 50);
  EXPECT_EQ(members.Get(1)->offsetY, 180);
  EXPECT_EQ(font.Glyph(3)->Layers().DefaultMaster()->Metrics().ValueAW(), 600);

  // Decomposed, it is FreeType's outline (which lists the accent first).
  TContours decomposed = OurContours(MasterOutline(font, 2));
  for (auto& contour : decomposed)
    for (TPt& p : contour) {
      // Applies the second component's offset by hand: an accent point at 10,20 lands on 60,200.
      p.X += 50;
      p.Y += 180;
    }
  for (const auto& contour : OurContours(MasterOutline(font, 1))) decomposed.push_back(contour);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
  // Compared as text so that a failure shows readable points.
  EXPECT_EQ(Describe(FreeTypeContours(face, 3)), Describe(decomposed));
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  // Without a glyph for the accent's code the glyph cannot be built.
  const std::string unmapped = SeacFont(false);
  TTableCmap cmap;
  // The cmap bytes don't state how many glyphs the font has, so the count is given before they are
  // read.
  cmap.InitializeNumGlyphs(4);
  TBytesStream cmapBytes(ToBytes(TableBytes(unmapped, "cmap")));
  cmap.LoadFromStream(cmapBytes);
  TTableCFF cff;
  TBytesStream cffBytes(ToBytes(TableBytes(unmapped, "CFF ")));
  cff.LoadFromStream(cffBytes);
  TFontContainer other;
  other.BeginUpdate();
  other.ClearAll();
  other.ForceDefaultInstance();
  // This glyph is just a place to write to: its master receives what is read for glyph 3 of the
  // CFF table.
  other.AddGlyph();
  other.EndUpdate(false);
  // Caught by hand because the message is checked as well as the type. In Adobe's StandardEncoding
  // 194 is acute and 65 is A.
  try {
    cff.GetGlyphOutlines(3, &cmap, *other.Glyph(0)->Layers().DefaultMaster());
    ADD_FAILURE() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "CFF - Can't create composite for encodings 194 and 65.");
  }
  // The importer leaves such a glyph empty and goes on.
  TFontContainer imported;
  ASSERT_NO_THROW(ImportFile(imported, unmapped));
  EXPECT_EQ(MasterOutline(imported, 3).Elements().Count(), 0);
  // The base glyph still has its element, so the failure stayed within the one glyph.
  EXPECT_EQ(MasterOutline(imported, 1).Elements().Count(), 1);
}


TEST_F(CFFImport, ACIDKeyedFontReadsTheSameWay) {
  const std::string file = (fs::path(::testing::TempDir()) / "cid.otf").string();
  RunCommand("/usr/bin/python3 " + std::string(QUILLANE_SOURCE_DIR) + "/tests/fixtures/cff/make_cid_font.py " +
             std::string(kFreeFontFolder) + "/FreeSans.otf " + file + " 2>/dev/null");
  TTableCFF table;
  TBytesStream bytes(ToBytes(TableBytes(file, "CFF ")));
  // TableBytes returns an empty string when the file has no such table, and the test then stops
  // before loading it.
  ASSERT_GT(bytes.Size(), 0) << "the CID-keyed font was not made";
  table.LoadFromStream(bytes);
  ASSERT_NE(table.FirstFont(), nullptr);
  EXPECT_TRUE(table.FirstFont()->IsCIDFont);
  EXPECT_EQ(table.FirstFont()->FDArrayCount(), 2);
  // Glyphs 99 and 100 lie on either side of the change from the first font dict to the second,
  // where an index off by one would show.
  EXPECT_EQ(table.FirstFont()->FDSelect().GetItem(99), 0);
  EXPECT_EQ(table.FirstFont()->FDSelect().GetItem(100), 1);
  // A CID-keyed font stores numbers instead of glyph names, so the names expected here are "cid"
  // and the number, with .notdef for glyph 0. Glyph 199 is the last of the 200.
  EXPECT_EQ(table.GetGlyphName(0) + " " + table.GetGlyphName(1) + " " + table.GetGlyphName(2) + " " +
                table.GetGlyphName(199),
            ".notdef cid1 cid2 cid199");
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(CompareWithFreeType(library, file), 200);
  FT_Done_FreeType(library);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
