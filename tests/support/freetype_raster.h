// FreeType's rasteriser as an independent judge of our fills: an outline in
// FreeType's own form (26.6 points, curve tags, contour ends) drawn onto a
// bitmap of the given size, anti-aliased (256 levels per pixel, row by row)
// or monochrome (one covered flag per pixel). FreeType's y axis points up:
// callers flip their coordinates as they build the points.
#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillane::testing_support {

struct TFreeTypeOutline {
  std::vector<FT_Vector> Points;
  std::vector<char> Tags;
  std::vector<short> Ends;
  // FT_OUTLINE_NONE (non-zero winding) or FT_OUTLINE_EVEN_ODD_FILL.
  int Flags = FT_OUTLINE_NONE;
};

namespace freetype_detail {

inline void Render(TFreeTypeOutline& aOutline, FT_Bitmap& aBitmap) {
  FT_Outline outline{};
  outline.n_points = static_cast<short>(aOutline.Points.size());
  outline.n_contours = static_cast<short>(aOutline.Ends.size());
  outline.points = aOutline.Points.data();
  outline.tags = aOutline.Tags.data();
  outline.contours = aOutline.Ends.data();
  outline.flags = aOutline.Flags;
  FT_Library library = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_Outline_Get_Bitmap(library, &outline, &aBitmap), 0);
  FT_Done_FreeType(library);
}

}  // namespace freetype_detail

// Coverage 0..255 per pixel, aWidth pixels per row.
inline std::vector<uint8_t> FreeTypeGrayCoverage(TFreeTypeOutline aOutline, int aWidth, int aHeight) {
  std::vector<uint8_t> coverage(static_cast<size_t>(aWidth) * static_cast<size_t>(aHeight), 0);
  if (aOutline.Points.empty()) return coverage;
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(aHeight);
  bitmap.width = static_cast<unsigned>(aWidth);
  bitmap.pitch = aWidth;
  bitmap.buffer = coverage.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  freetype_detail::Render(aOutline, bitmap);
  return coverage;
}

// One covered flag per pixel, aWidth pixels per row.
inline std::vector<bool> FreeTypeMonoCoverage(TFreeTypeOutline aOutline, int aWidth, int aHeight) {
  std::vector<bool> covered(static_cast<size_t>(aWidth) * static_cast<size_t>(aHeight), false);
  if (aOutline.Points.empty()) return covered;
  const int pitch = (aWidth + 7) / 8;
  std::vector<unsigned char> buffer(static_cast<size_t>(pitch) * static_cast<size_t>(aHeight), 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(aHeight);
  bitmap.width = static_cast<unsigned>(aWidth);
  bitmap.pitch = pitch;
  bitmap.buffer = buffer.data();
  bitmap.num_grays = 2;
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  freetype_detail::Render(aOutline, bitmap);
  for (int row = 0; row < aHeight; ++row)
    for (int col = 0; col < aWidth; ++col)
      covered[static_cast<size_t>(row) * static_cast<size_t>(aWidth) + static_cast<size_t>(col)] =
          (buffer[static_cast<size_t>(row) * static_cast<size_t>(pitch) + static_cast<size_t>(col / 8)] &
           (0x80 >> (col % 8))) != 0;
  return covered;
}

}  // namespace quillane::testing_support
