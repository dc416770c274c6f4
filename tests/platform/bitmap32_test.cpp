/*
 * Checks the pixel layout, clipping, resizing, copying and locking of TBitmap32, and the lookup of
 * system colours, against values worked out by hand. The bitmap tests each build their own
 * bitmaps, so no state passes between them. Clipped calls such as SetPixelS, FillRectS and LineS
 * do the drawing, and the unclipped Pixel then shows what was really stored.
 */
#include "platform/bitmap32.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(Bitmap32, LayoutIsRowMajorArgbWithBlueInTheLowByte) {
  TBitmap32 b(3, 2);
  b.Clear(clWhite32);
  b.SetPixel(2, 1, Color32(0x11, 0x22, 0x33, 0x44));
  // Index 2 + 1 * 3 = 5 is the last of the six pixels. Color32 takes red, green, blue, alpha,
  // while the stored word runs alpha, red, green, blue from the top byte down.
  EXPECT_EQ(b.Bits()[2 + 1 * 3], 0x44112233u);
  EXPECT_EQ(b.ScanLine(1)[2], 0x44112233u);
  EXPECT_EQ(BlueComponent(b.Pixel(2, 1)), 0x33);
  EXPECT_EQ(RedComponent(b.Pixel(2, 1)), 0x11);
}

TEST(Bitmap32, ReadsOutsideTheClipRectangleGiveTheOuterColour) {
  TBitmap32 b(4, 4);
  b.Clear(clBlack32);
  EXPECT_EQ(b.OuterColor(), 0u);
  b.SetOuterColor(clWhite32);
  EXPECT_EQ(b.PixelS(-1, 0), clWhite32);
  EXPECT_EQ(b.PixelS(4, 0), clWhite32);
  EXPECT_EQ(b.PixelS(0, 4), clWhite32);
  EXPECT_EQ(b.PixelS(3, 3), clBlack32);

  // Right and bottom are exclusive: this rectangle covers columns and rows 1 and 2 only.
  b.SetClipRect({1, 1, 3, 3});
  EXPECT_EQ(b.PixelS(0, 0), clWhite32);
  EXPECT_EQ(b.PixelS(2, 2), clBlack32);
  b.SetPixelS(0, 0, clWhite32);  // outside the clip: ignored
  // Pixel must be used here: PixelS would return the white outer colour whether or not the write
  // was ignored.
  EXPECT_EQ(b.Pixel(0, 0), clBlack32);

  b.SetClipRect({-5, -5, 99, 99});  // limited to the bitmap
  EXPECT_EQ(b.ClipRect(), (TPixelRect{0, 0, 4, 4}));
}

TEST(Bitmap32, FillRectAndLineStayInsideTheClipRectangle) {
  TBitmap32 b(5, 5);
  b.Clear(clWhite32);
  b.SetClipRect({0, 0, 4, 5});
  b.FillRectS(-10, 1, 100, 2, clBlack32);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, 1), clBlack32);
  EXPECT_EQ(b.Pixel(4, 1), clWhite32);

  // With the old clip, which ends before column 4, the line on row 4 could not reach the last
  // column checked below.
  b.ResetClipRect();
  b.Clear(clWhite32);
  b.LineS(-3, 4, 7, 4, clBlack32);  // far ends clipped
  b.LineS(0, 0, 3, 3, clBlack32);   // both ends drawn
  for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Pixel(x, 4), clBlack32);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(b.Pixel(i, i), clBlack32);
  EXPECT_EQ(b.Pixel(4, 3), clWhite32);
}

TEST(Bitmap32, ResizingClearsAndAZeroSideReleasesThePixels) {
  TBitmap32 b(2, 2);
  b.Clear(clWhite32);
  b.SetSize(3, 1);
  EXPECT_EQ(b.Pixel(2, 0), 0u);
  EXPECT_EQ(b.ClipRect(), (TPixelRect{0, 0, 3, 1}));
  // One zero side brings both to zero; the 7 is not kept.
  b.SetSize(0, 7);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelS(0, 0), b.OuterColor());
}

TEST(Bitmap32, CopiesAreIndependentAndMovesLeaveAnEmptyBitmap) {
  TBitmap32 a(2, 1);
  a.Clear(clBlack32);
  a.SetOuterColor(clWhite32);
  TBitmap32 copy(a);
  copy.SetPixel(0, 0, clWhite32);
  EXPECT_EQ(a.Pixel(0, 0), clBlack32);
  EXPECT_EQ(copy.OuterColor(), clWhite32);
  TBitmap32 moved(std::move(a));
  EXPECT_EQ(moved.Width(), 2);
  EXPECT_TRUE(a.Empty());  // NOLINT(bugprone-use-after-move)
  moved.Lock();
  moved.Lock();  // recursive
  moved.Unlock();
  moved.Unlock();
}

TEST(Bitmap32, SystemColoursResolveFromTheFixedTable) {
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clWindow), RGBColor(255, 255, 255));
  EXPECT_EQ(ColorToRGB(clWindowText), 0);
  EXPECT_EQ(ColorToRGB(clHighlight), RGBColor(0, 120, 215));
  EXPECT_EQ(ColorToRGB(clSystemColor | 200), 0);  // no such system colour
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456);  // a plain colour is itself
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
