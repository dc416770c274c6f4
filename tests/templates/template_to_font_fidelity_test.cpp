// The glyphs a completed page becomes, checked through outside tools: their
// TrueType records are made into a font by fontTools, the font passes the
// sanitizer browsers use, and FreeType draws every glyph back onto the scan,
// where it must cover the ink that was written in its cell.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "platform/image_test_support.h"
#include "rtl/streams.h"
#include "support/test_support.h"
#include "templates/built_in_templates.h"
#include "templates/support/generation_run.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using test_support::TScanDistortion;
using test_support::TTemplatePageGenerator;
using testing_support::RunCommand;

// Builds a 2048-unit TrueType font from glyph records: argv[1] lists
// "name code-point record-file" lines, argv[2] is the font to write.
const char* const kBuildScript = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib.tables._g_l_y_f import Glyph

order = ['.notdef']
glyphs = {'.notdef': Glyph()}
cmap = {}
for line in open(sys.argv[1]):
    name, codepoint, path = line.split()
    glyph = Glyph(open(path, 'rb').read())
    glyph.expand(None)
    order.append(name)
    glyphs[name] = glyph
    cmap[int(codepoint)] = name

builder = FontBuilder(2048, isTTF=True)
builder.setupGlyphOrder(order)
builder.setupCharacterMap(cmap)
builder.setupGlyf(glyphs)
table = builder.font['glyf']
metrics = {}
for name in order:
    glyph = table[name]
    glyph.recalcBounds(table)
    left = getattr(glyph, 'xMin', 0)
    right = getattr(glyph, 'xMax', 0)
    metrics[name] = (max(right, 0) + 200, left)
builder.setupHorizontalMetrics(metrics)
builder.setupHorizontalHeader(ascent=6000, descent=-3000)
builder.setupNameTable({'familyName': 'Hand', 'styleName': 'Regular'})
builder.setupOS2(sTypoAscender=6000, sTypoDescender=-3000, usWinAscent=6000, usWinDescent=3000)
builder.setupPost()
builder.save(sys.argv[2])
print(len(order))
)";

// One byte per pixel, row after row from the top, nonzero for ink. The same type holds the ink of
// a whole scan and a glyph drawn in the box of a single cell, so the two can be compared pixel by
// pixel.
struct TMaskGrid {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;
  bool At(int32_t x, int32_t y) const {
    // A point outside the grid counts as blank, so a cell box that reaches past the scan's edge
    // can be looked up without a range check by the caller. The cast comes before the
    // multiplication so that the index is formed in size_t and not in 32 bits.
    return x >= 0 && y >= 0 && x < Width && y < Height && Bits[static_cast<size_t>(y) * Width + x];
  }
};

// Ink as written: luminance below 128.
TMaskGrid WrittenMask(const TBitmap32& aShapes) {
  TMaskGrid mask{aShapes.Width(), aShapes.Height(), {}};
  mask.Bits.resize(static_cast<size_t>(mask.Width) * mask.Height);
  for (int32_t y = 0; y < mask.Height; ++y)
    for (int32_t x = 0; x < mask.Width; ++x)
      mask.Bits[static_cast<size_t>(y) * mask.Width + x] = Luminance(aShapes.Pixel(x, y)) < 128;
  return mask;
}

// The glyph of aCodepoint drawn by FreeType's monochrome rasteriser onto the
// cell's pixels: glyph (X, Y) lies at (X / M, (Y + Round(offset * M)) / M)
// up from the cell box's bottom-left corner.
TMaskGrid RenderGlyph(FT_Library aLibrary, FT_Face aFace, int32_t aCodepoint, const TCellGeometry& aCell,
                      double aMultiplier) {
  // The mask starts blank and is returned that way when the glyph is missing or can't be loaded or
  // copied. A blank drawing shares no pixel with the written ink, so its score is 0 and the test
  // fails on that cell.
  TMaskGrid cell{aCell.Width(), aCell.Height(), {}};
  cell.Bits.assign(static_cast<size_t>(cell.Width) * cell.Height, 0);
  // Index 0 is .notdef, which is what FreeType answers for a code point the font's character map
  // lacks.
  const FT_UInt index = FT_Get_Char_Index(aFace, static_cast<FT_ULong>(aCodepoint));
  // Unscaled loading gives the points in font units, so no pixel size has to be set on the face
  // and no hinting moves them.
  if (index == 0 || FT_Load_Glyph(aFace, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return cell;
  FT_Outline outline;
  // The points are rescaled in a copy, leaving the face's own glyph slot alone. FT_Outline_Copy
  // needs a target with the same point and contour counts, hence the sizes taken from the slot.
  if (FT_Outline_New(aLibrary, static_cast<FT_UInt>(aFace->glyph->outline.n_points),
                     aFace->glyph->outline.n_contours, &outline) != 0)
    return cell;
  FT_Outline_Copy(&aFace->glyph->outline, &outline);
  // The offset is rounded once in font units, and every point gets the same whole shift.
  const double shift = std::nearbyint(aCell.Offset * aMultiplier);
  for (int i = 0; i < outline.n_points; ++i) {
    // FreeType's rasteriser takes 26.6 fixed point, 64 steps to a pixel. With a multiplier of 3
    // and a shift of 30, the point (300, 60) becomes x = 300 * 64 / 3 = 6400, pixel 100, and y =
    // (60 + 30) * 64 / 3 = 1920, pixel 30 above the bottom edge.
    outline.points[i].x = std::lround(outline.points[i].x * 64 / aMultiplier);
    outline.points[i].y = std::lround((outline.points[i].y + shift) * 64 / aMultiplier);
  }
  // One bit per pixel, rounded up to whole bytes: a cell 150 pixels wide takes 19 bytes a row.
  const int pitch = (cell.Width + 7) / 8;
  std::vector<unsigned char> buffer(static_cast<size_t>(pitch) * cell.Height, 0);
  FT_Bitmap bitmap{};
  bitmap.width = static_cast<unsigned>(cell.Width);
  bitmap.rows = static_cast<unsigned>(cell.Height);
  // A positive pitch puts the top row first in the buffer. The outline's y runs upwards, yet row 0
  // here is the top of the cell, as in the scan.
  bitmap.pitch = pitch;
  bitmap.buffer = buffer.data();
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  bitmap.num_grays = 2;
  FT_Outline_Get_Bitmap(aLibrary, &outline, &bitmap);
  FT_Outline_Done(aLibrary, &outline);
  // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1, shifted right
  // by 5.
  for (int32_t y = 0; y < cell.Height; ++y)
    for (int32_t x = 0; x < cell.Width; ++x)
      cell.Bits[static_cast<size_t>(y) * cell.Width + x] = (buffer[static_cast<size_t>(y) * pitch + x / 8] >> (7 - x % 8)) & 1;
  return cell;
}

TEST(TemplateToFontFidelity, GlyphsInAFontRedrawTheWrittenInkOnTheScan) {
  const auto t = CreateBuiltInTemplate(0);
  const TTemplatePageGenerator generator = test_support::BasicPageGenerator(*t, 150);
  const TBitmap32 printed = generator.Render();
  const TBitmap32 shapes = generator.RenderShapesOnly();
  test_support::TTempFolder folder;
  const std::string scriptFile = folder.File("build.py");
  SaveToFileAtomically(scriptFile, kBuildScript, std::char_traits<char>::length(kBuildScript));

  // The cells to compare: the written ones and the signature span.
  struct TCell {
    int32_t Codepoint, Column, Row;
  };
  std::vector<TCell> cells;
  for (const auto& w : test_support::BasicPageWriting()) {
    TCell cell{w.Codepoint, 0, 0};
    ASSERT_TRUE(test_support::CellOfCodepoint(*t, w.Codepoint, cell.Column, cell.Row));
    cells.push_back(cell);
  }
  // The signature span is entered once, by the column of the last row that holds its part 0.
  for (int32_t column = 0; column < t->TableColumns; ++column)
    if (t->PartOfSignature(1, column, t->TableRows - 1) == 0) cells.push_back({0x5E, column, t->TableRows - 1});

  for (const bool upright : {true, false}) {
    SCOPED_TRACE(upright ? "upright" : "turned");
    // Both distortions turn the page by the same 2 degrees, so the expected ink lies where the
    // scan has it. Only the scan goes through JPEG, which keeps compression artefacts out of the
    // reference mask.
    TScanDistortion turned;
    turned.RotationDegrees = 2;
    TScanDistortion scanned = turned;
    scanned.JpegQuality = 80;
    TBitmap32 scan = upright ? printed : TTemplatePageGenerator::Distort(printed, scanned);
    const TMaskGrid written = WrittenMask(upright ? shapes : TTemplatePageGenerator::Distort(shapes, turned));

    TFontContainer font;
    font.Init(false, 0);
    // The glyph records as tracing made them (the finishing steps move the
    // outlines to their side bearings), and a font of them.
    const std::string list = folder.File("glyphs.txt");
    std::string lines;
    test_support::TSteppingClock clock(1000);
    test_support::TGenerationOptions options;
    // Runs inside RunGeneration and fills the glyph list through references, so font, cells,
    // folder and lines must outlive that call. A failed ASSERT in here leaves only the lambda; the
    // test itself goes on.
    options.AtSpotRemoval = [&] {
      for (const TCell& cell : cells) {
        const int32_t index = font.GlyphIndexByCodepoint(cell.Codepoint);
        ASSERT_GE(index, 0) << cell.Codepoint;
        TMemoryStream record;
        font.Glyph(index)->Layers().DefaultMaster()->Outline().SaveToStreamTTF(record, false, false, false);
        const std::string file = folder.File("u" + std::to_string(cell.Codepoint) + ".bin");
        record.SaveToFile(file);
        // The build script splits each line at white space into exactly three fields, so the path
        // must contain none.
        lines += "u" + std::to_string(cell.Codepoint) + " " + std::to_string(cell.Codepoint) + " " + file + "\n";
      }
    };
    const test_support::TGenerationEvents events = test_support::RunGeneration(font, *t, &scan, {}, options);
    ASSERT_EQ(events.Finished, 1);
    ASSERT_FALSE(lines.empty());
    SaveToFileAtomically(list, lines.data(), lines.size());
    const std::string fontFile = folder.File("hand.ttf");
    // The script prints its glyph count, which includes .notdef: 10 cells give "11". Since stderr
    // is captured too, a warning or traceback also breaks the match.
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + scriptFile + " " + list + " " + fontFile + " 2>&1"),
              std::to_string(cells.size() + 1) + "\n");
    const std::string sanitizer = RunCommand("ots-sanitize " + fontFile + " " + folder.File("sanitized.ttf") + " 2>&1");
    EXPECT_EQ(sanitizer.find("exit status"), std::string::npos) << sanitizer;

    // Each glyph drawn back where its cell lies on the scan.
    const TTemplateFrame frame = test_support::FrameOfScan(scan, *t);
    ASSERT_TRUE(frame.Found);
    // Font units per scan pixel. It has to equal the factor the outlines were traced with, or the
    // glyphs would be drawn too large or too small for their ink.
    const double multiplier = 1.5 * CellTraceScale(*t, frame, 100);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, fontFile.c_str(), 0, &face), 0);
    double sum = 0;
    double worst = 1;
    for (const TCell& cell : cells) {
      const TCellGeometry geometry =
          TemplateCellGeometry(*t, frame, 1, cell.Column, cell.Row, CellMargin(frame.Deviation), nullptr);
      const TMaskGrid drawn = RenderGlyph(library, face, cell.Codepoint, geometry, multiplier);
      int64_t both = 0;
      int64_t either = 0;
      for (int32_t y = 0; y < drawn.Height; ++y)
        for (int32_t x = 0; x < drawn.Width; ++x) {
          const bool a = drawn.At(x, y);
          // The drawing counts from the cell box's corner, the written mask from the scan's, so
          // the box position is added.
          const bool b = written.At(geometry.Box.Left + x, geometry.Box.Top + y);
          both += a && b;
          either += a || b;
        }
      // Shared pixels over pixels inked in either: 900 of 1000 gives 0.9, and both missing and
      // surplus ink lower it. Two blank masks score 0, not 1, so an empty cell can't pass.
      const double iou = either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
      std::printf("%s U+%04X: %.3f\n", upright ? "upright" : "turned", cell.Codepoint, iou);
      EXPECT_GE(iou, upright ? 0.80 : 0.70) << "U+" << cell.Codepoint;
      sum += iou;
      worst = std::min(worst, iou);
    }
    const double mean = sum / static_cast<double>(cells.size());
    std::printf("%s: mean %.3f, worst %.3f\n", upright ? "upright" : "turned", mean, worst);
    // The mean has a stricter bound than the single glyphs: upright cells all at 0.82 would pass
    // one by one and still fail here.
    EXPECT_GE(mean, upright ? 0.90 : 0.80);
    // The face goes first, because closing the library also destroys the faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
