// What the worker reads from completed, scanned pages before it traces:
// the pixels decoded from the page file, the automatic threshold, the frame
// region the flood fill marks, the corners of the cell grid and every
// cell's black-and-white bitmap, against values recorded from the plain
// pixel-by-pixel code. A faster reading of the page must keep each exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image_codecs.h"
#include "platform/image_test_support.h"
#include "templates/built_in_templates.h"
#include "templates/cell_extraction.h"
#include "templates/recognition/frame_corners.h"
#include "templates/recognition/page_frame.h"
#include "templates/support/recognition_worker.h"
#include "templates/support/result_fixture.h"
#include "templates/support/template_page_generator.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using TFixtureWorker = test_support::TRecognitionWorker;

// FNV-1a over 32-bit words.
class TWordDigest {
 public:
  void Add(uint32_t aWord) {
    for (int i = 0; i < 4; ++i) {
      fHash ^= (aWord >> (8 * i)) & 0xFF;
      fHash *= 0x100000001B3ull;
    }
  }
  void Add(const TBitmap32& aBitmap) {
    Add(static_cast<uint32_t>(aBitmap.Width()));
    Add(static_cast<uint32_t>(aBitmap.Height()));
    for (int32_t y = 0; y < aBitmap.Height(); ++y)
      for (int32_t x = 0; x < aBitmap.Width(); ++x) Add(aBitmap.Pixel(x, y));
  }
  std::string Text() const {
    std::ostringstream out;
    out << std::hex << fHash;
    return out.str();
  }

 private:
  uint64_t fHash = 0xCBF29CE484222325ull;
};

std::string CornerText(const TCornerHit& aCorner) {
  return (aCorner.Found ? "" : "!") + std::to_string(aCorner.X) + "," + std::to_string(aCorner.Y);
}

// One page of the template written with its letters (DejaVu Sans) and a
// hook across the signature, scanned with the generator's distortion of
// aSeed, saved as PNG and read back as the worker reads a page file.
void AddPageLines(const TFontTemplate& aTemplate, int32_t aPage, double aDpi, uint32_t aSeed,
                  test_support::TTempFolder& aFolder, std::vector<std::string>& aLines) {
  test_support::TTemplatePageGenerator generator(aTemplate, aPage, aDpi);
  const int32_t signatureRow = aTemplate.TableRows - 1;
  for (int32_t row = 0; row < aTemplate.TableRows; ++row)
    for (int32_t column = 0; column < aTemplate.TableColumns; ++column) {
      const int32_t part = aTemplate.PartOfSignature(aPage, column, row);
      if (part == 0) generator.AddShape(column, signatureRow, test_support::TShapeKind::Hook);
      if (part >= 0) continue;
      const int32_t codepoint = TemplateCellCodepoint(aTemplate, aPage, column, row);
      if (codepoint >= 0) generator.AddLetter(column, row, codepoint);
    }
  const TBitmap32 scan = test_support::TTemplatePageGenerator::Distort(
      generator.Render(), test_support::TScanDistortion::FromSeed(aSeed));
  const std::string file = aFolder.File("page" + std::to_string(aPage) + "-" + std::to_string(aSeed) + ".png");
  WriteFileBytes(file, EncodePng(scan));

  TBitmap32 page;
  LoadPictureFile(file, page);
  TWordDigest pixels;
  pixels.Add(page);
  const std::string name = "page " + std::to_string(aPage) + " seed " + std::to_string(aSeed) + " dpi " +
                           std::to_string(static_cast<int32_t>(aDpi));
  aLines.push_back(name + " pixels " + pixels.Text());

  TFixtureWorker worker;
  TBlackAndWhiteGrid grid;
  const TRegionStats region = DetectTemplateFrame(worker, page, grid);
  TWordDigest gridDigest;
  for (int32_t y = 0; y < grid.Height(); ++y)
    for (int32_t x = 0; x < grid.Width(); ++x) gridDigest.Add(grid.IsWhite(x, y) ? 1u : 0u);
  aLines.push_back(name + " threshold " + std::to_string(worker.GetThreshold()) + " region " +
                   std::to_string(region.StartX) + "," + std::to_string(region.StartY) + " count " +
                   std::to_string(region.Count) + " box " + std::to_string(region.MinX) + "," +
                   std::to_string(region.MinY) + "," + std::to_string(region.MaxX) + "," +
                   std::to_string(region.MaxY) + (region.Central ? " central" : "") + " grid " + gridDigest.Text());

  const TTemplateFrame frame =
      FindFrameCorners(&worker, grid, aTemplate.PageHeader(), worker.BlackThresholdCorners());
  std::ostringstream deviation;
  deviation.precision(17);
  deviation << frame.Deviation;
  aLines.push_back(name + " corners " + CornerText(frame.TopLeft) + " " + CornerText(frame.TopRight) + " " +
                   CornerText(frame.BottomRight) + " " + CornerText(frame.BottomLeft) + " deviation " +
                   deviation.str() + (frame.Found ? "" : " not found"));
  ASSERT_EQ(worker.Errors, "");
  ASSERT_TRUE(frame.Found);

  // Each cell as the worker copies it (threshold, no filter).
  const double margin = CellMargin(frame.Deviation);
  TWordDigest cells;
  TBitmap32 cell;
  for (int32_t row = 0; row < aTemplate.TableRows; ++row)
    for (int32_t column = 0; column < aTemplate.TableColumns; ++column) {
      if (aTemplate.PartOfSignature(aPage, column, row) > 0) continue;
      const TCellGeometry geometry =
          TemplateCellGeometry(aTemplate, frame, aPage, column, row, margin, &worker);
      ASSERT_TRUE(geometry.Mapped);
      CopyCellBitmap(cell, page, grid, geometry, worker.GetThreshold() & 0xFF, stNone);
      cells.Add(cell);
    }
  aLines.push_back(name + " cells " + cells.Text());
}

TEST(PageReadingFixture, PixelsFrameCornersAndCellsStayAsRecorded) {
  if (!std::filesystem::exists(tracing_test::DejaVuSansPath())) FAIL() << "fonts-dejavu-core is needed";
  test_support::TTempFolder folder;
  std::vector<std::string> lines;
  // "Basic Character Set" with three distortions, and the second page of
  // "Basic and Extended Characters".
  const std::unique_ptr<TFontTemplate> basic = CreateBuiltInTemplate(0);
  for (uint32_t seed : {7u, 8u, 11u}) AddPageLines(*basic, 1, 150, seed, folder, lines);
  const std::unique_ptr<TFontTemplate> extended = CreateBuiltInTemplate(1);
  AddPageLines(*extended, 2, 150, 9, folder, lines);
  test_support::ExpectMatchesResultFixture("page_reading.txt", lines);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
