// Overlap removal on the way out: a plus sign drawn as two crossing bars is
// exported as one contour, and fills the same pixels as the export that
// leaves the bars as they are.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "support/font_data_fixture.h"
#include "support/freetype_raster.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

// Both bars run in the same direction, so the square where they cross has winding 2 and is filled
// under the nonzero rule. Were one reversed, the windings would cancel there and the kept export
// would show a hole, which the united one could not match.
std::string ExportedPlus(TContourAction aAction, const std::string& aName) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.BeginUpdate();
  TGlyphContainer& plus = test_font::AddGlyph(font, "plus", 0x2B, 100);
  test_font::Outline(plus).Elements().AddPath(test_font::Contour({{0, 40}, {0, 60}, {100, 60}, {100, 40}}));
  test_font::Outline(plus).Elements().AddPath(test_font::Contour({{40, 0}, {40, 100}, {60, 100}, {60, 0}}));
  font.EndUpdate(false);
  TCustomTTFExportOptions options;
  options.ContourAction = aAction;
  return test_font::ExportedFile(font, options, aName);
}

// FreeType's monochrome raster of the plus sign at 2 pixels per unit, from
// the outline it loads unscaled.
std::vector<bool> PlusRaster(const std::string& aFile) {
  FT_Library library = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(library, aFile.c_str(), 0, &face), 0);
  testing_support::TFreeTypeOutline outline;
  // The expectations above do not stop the function, so a file that fails to open gets here with
  // no face and yields an empty outline.
  if (face != nullptr) {
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 0x2B), FT_LOAD_NO_SCALE), 0);
    const FT_Outline& loaded = face->glyph->outline;
    for (int i = 0; i < loaded.n_points; ++i) {
      // Unscaled points are whole font units, while the raster takes 64ths of a pixel: 2 pixels
      // per unit times 64 is 128. The 100 units of the plus thus fill the 200 pixels of each side.
      outline.Points.push_back({loaded.points[i].x * 128, loaded.points[i].y * 128});
      outline.Tags.push_back(loaded.tags[i]);
    }
    // The outline belongs to the face's glyph slot, so it is copied out before the face is
    // released.
    outline.Ends.assign(loaded.contours, loaded.contours + loaded.n_contours);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return testing_support::FreeTypeMonoCoverage(outline, 200, 200);
}

class RemoveOverlapExport : public testing_support::FontDataTest {};

TEST_F(RemoveOverlapExport, CrossingBarsLeaveAsOneContourThatFillsTheSamePixels) {
  const std::string united = ExportedPlus(conRemoveOverlap, "plus-united.ttf");
  const std::string kept = ExportedPlus(conNoChange, "plus-kept.ttf");
  // The word is echoed only when the sanitizer exits with success; its own output is discarded.
  EXPECT_EQ(RunCommand("ots-sanitize " + united + " >/dev/null 2>&1 && echo passed"), "passed\n");
  const fs::path script = fs::path(::testing::TempDir()) / "plus_contours.py";
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before Python runs it.
  std::ofstream(script) << "import sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "f = TTFont(sys.argv[1])\n"
                           "g = f['glyf'][f.getBestCmap()[0x2B]]\n"
                           "print(g.numberOfContours, len(g.coordinates))\n";
  // A plus has 12 corners, so a leftover point on a straight edge would fail here too. The kept
  // bars are two contours of 4 points.
  EXPECT_EQ(RunCommandTrimmed("/usr/bin/python3 " + script.string() + " " + united + " 2>&1"), "1 12");
  EXPECT_EQ(RunCommandTrimmed("/usr/bin/python3 " + script.string() + " " + kept + " 2>&1"), "2 8");

  const std::vector<bool> unitedRaster = PlusRaster(united);
  const std::vector<bool> keptRaster = PlusRaster(kept);
  // Counting the pixels first keeps two equally blank or wrong rasters from passing as the same:
  // 3,600 units make 14,400 pixels.
  int covered = 0;
  for (bool pixel : unitedRaster) covered += pixel ? 1 : 0;
  // The plus covers 2 × 100 × 20 − 20 × 20 units, 4 pixels each.
  EXPECT_EQ(covered, 4 * (2 * 100 * 20 - 20 * 20));
  EXPECT_EQ(unitedRaster, keptRaster);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
