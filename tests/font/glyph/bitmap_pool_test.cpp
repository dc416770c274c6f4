/*
 * Checks a pool that lends out bitmaps by size, and the drawing code that works on bitmaps. A
 * caller locks a bitmap, uses it alone and unlocks it; a free one of the same size is reused, and
 * otherwise the pool grows or resizes its least recently lent one. The later tests copy pixels
 * between bitmaps and draw a square glyph through a layer or a glyph run, comparing single pixels
 * inside and outside the square.
 */
#include "font/glyph/bitmap_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "font/glyph/element_list.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "layer_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::Square;
using layer_test::TTwoMasterFont;

constexpr TColor32 kWhite = 0xFFFFFFFFu;
constexpr TColor32 kBlack = 0xFF000000u;
constexpr TColor32 kGreen = 0xFF00FF00u;

TEST(BitmapPool, ReusesBySizeAndKeepsSixteen) {
  TBitmapPool pool;
  TBitmap32& a = pool.LockBitmapBySize(100, 100);
  TBitmap32& b = pool.LockBitmapBySize(100, 100);
  // The first bitmap is still locked, so an equal size is not enough to get it again.
  EXPECT_NE(&a, &b);
  pool.UnlockBitmap(a);
  EXPECT_EQ(&pool.LockBitmapBySize(100, 100), &a);
  EXPECT_EQ(a.Width(), 100);
  pool.UnlockBitmap(a);
  pool.UnlockBitmap(b);

  // Sixteen free bitmaps of other sizes: the least recently handed out is
  // resized and moves to the front.
  TBitmapPool full;
  std::vector<TBitmap32*> bitmaps;
  // Widths 1 to 16 are all different, so no request can be served by an earlier bitmap, and
  // bitmaps[0] is the one lent longest ago.
  for (int i = 1; i <= 16; ++i) bitmaps.push_back(&full.LockBitmapBySize(i, 1));
  for (TBitmap32* bitmap : bitmaps) full.UnlockBitmap(*bitmap);
  TBitmap32& resized = full.LockBitmapBySize(50, 50);
  EXPECT_EQ(&resized, bitmaps[0]);
  EXPECT_EQ(resized.Width(), 50);
  EXPECT_EQ(full.Count(), 16);
  full.UnlockBitmap(resized);
  // The 50 by 50 bitmap is free too, but it was lent last. The oldest is now bitmaps[1], which
  // shows that lending, not creation, sets the order.
  EXPECT_EQ(&full.LockBitmapBySize(60, 60), bitmaps[1]);
  EXPECT_EQ(full.Count(), 16);
}

TEST(BitmapPool, GrowsWhenAllAreLockedAndShrinksLater) {
  TBitmapPool pool;
  std::vector<TBitmap32*> bitmaps;
  for (int i = 1; i <= 17; ++i) bitmaps.push_back(&pool.LockBitmapBySize(i, 1));
  // Sixteen is no hard limit: with every bitmap locked, the pool adds a 17th instead of waiting or
  // failing.
  EXPECT_EQ(pool.Count(), 17);
  for (TBitmap32* bitmap : bitmaps) pool.UnlockBitmap(*bitmap);
  // The oldest two go; the 17th is still there to serve its size.
  EXPECT_EQ(&pool.LockBitmapBySize(17, 1), bitmaps[16]);
  EXPECT_EQ(pool.Count(), 15);
  // The 1 by 1 bitmap was among the two removed. With 15 left there is room for a new one, so
  // nothing is resized.
  pool.LockBitmapBySize(1, 1);
  EXPECT_EQ(pool.Count(), 16);
}

TEST(BitmapPool, AForeignUnlockChangesNothing) {
  TBitmapPool pool;
  TBitmap32& locked = pool.LockBitmapBySize(10, 10);
  // It has the same size as the locked bitmap, so a pool that matched by size instead of identity
  // would wrongly release that one.
  TBitmap32 foreign(10, 10);
  pool.UnlockBitmap(foreign);
  EXPECT_NE(&pool.LockBitmapBySize(10, 10), &locked);
  EXPECT_EQ(pool.Count(), 2);
}

TEST(BitmapPool, ThreadsNeverShareABitmap) {
  TBitmapPool pool;
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) {
    // The number t is captured by value because the loop variable changes while the thread runs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        TBitmap32& bitmap = pool.LockBitmapBySize(8, 8 + round % 3);
        // Each thread fills its bitmap with its own number and yields before reading it back; a
        // second holder would overwrite some pixels in between.
        bitmap.Clear(t);
        std::this_thread::yield();
        for (int i = 0; i < bitmap.Width() * bitmap.Height(); ++i) {
          if (bitmap.Bits()[i] != t) shared = true;
        }
        pool.UnlockBitmap(bitmap);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(shared);
  // Eight threads hold at most one bitmap each, so the pool never has all sixteen locked and need
  // not grow past them.
  EXPECT_LE(pool.Count(), 16);
}

TEST(OffScreenDrawing, CopyBitmapPixels) {
  TBitmap32 empty;
  TBitmap32 target(3, 3);
  target.Clear(kGreen);
  // The flag gives the direction: true copies from the first bitmap to the second, false from the
  // second to the first. An empty source returns false and leaves the destination's size and
  // pixels as they were.
  EXPECT_FALSE(CopyBitmapPixels(empty, target, true));
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.Pixel(1, 1), kGreen);
  EXPECT_FALSE(CopyBitmapPixels(target, empty, false));

  std::mt19937 random(7);
  TBitmap32 image(7, 5);
  for (int i = 0; i < 35; ++i) image.Bits()[i] = static_cast<TColor32>(random());
  TBitmap32 drawBitmap(2, 2);
  // The destination takes the size of the source, here from 2 by 2 to 7 by 5.
  ASSERT_TRUE(CopyBitmapPixels(image, drawBitmap, true));
  TBitmap32 back;
  ASSERT_TRUE(CopyBitmapPixels(back, drawBitmap, false));
  ASSERT_EQ(back.Width(), 7);
  ASSERT_EQ(back.Height(), 5);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(back.Bits()[i], image.Bits()[i]);
}

class LayerOffScreen : public ::testing::Test {
 protected:
  LayerOffScreen() {
    Layer().Outline().Elements().AddPath(Square(0, 0, 100));
    fOptions = InitOutlineDrawOptions(96);
    fOptions.DrawLine = false;
    fOptions.BackgroundColor = kWhite;
  }
  TGlyphLayerMaster& Layer() { return fFont.Layer(0, 0); }
  // The origin is in pixels and the glyph's y axis points up. At scale 0.1 the 100-unit square is
  // 10 pixels wide, so At(10, 30) covers x 10 to 19 and y 20 to 29.
  static TOutlinePositionScaleTransformData At(float aX, float aY) {
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {aX, aY};
    transform.Scale = 0.1;
    return transform;
  }

  TTwoMasterFont fFont;
  TOutlineDrawOptions fOptions;
};

TEST_F(LayerOffScreen, DrawingOnABitmapKeepsThePictureUnlessTheBackgroundIsFilled) {
  TBitmap32 image(40, 40);
  image.Clear(kGreen);
  Layer().DrawAlpha(image, fOptions, At(10, 30));
  EXPECT_EQ(image.Pixel(15, 25), kBlack);
  EXPECT_EQ(image.Pixel(5, 5), kGreen);
  fOptions.FillBackground = true;
  Layer().DrawAlpha(image, fOptions, At(10, 30));
  EXPECT_EQ(image.Pixel(15, 25), kBlack);
  EXPECT_EQ(image.Pixel(5, 5), kWhite);
  TBitmap32 empty;
  Layer().DrawAlpha(empty, fOptions, At(10, 30));
  EXPECT_TRUE(empty.Empty());
}

TEST_F(LayerOffScreen, DrawCanvasChangesOnlyTheRectangle) {
  fOptions.FillBackground = true;
  TBitmap32 target(60, 60);
  target.Clear(kGreen);
  Layer().DrawCanvas(target, {20, 20, 50, 50}, fOptions, At(20, 50));
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      // The right and bottom edges are exclusive: the rectangle ends at pixel 49.
      const bool inRect = x >= 20 && x < 50 && y >= 20 && y < 50;
      const bool inGlyph = x >= 20 && x < 30 && y >= 40 && y < 50;
      const TColor32 expected = !inRect ? kGreen : (inGlyph ? kBlack : kWhite);
      ASSERT_EQ(target.Pixel(x, y), expected) << x << ", " << y;
    }
  }
  // Without filling, the target shows through; a rectangle reaching beyond
  // the target is clipped to it.
  fOptions.FillBackground = false;
  target.Clear(kGreen);
  // The square covers pixels 45 to 54 both ways. Pixel 42,42 lies in the rectangle but outside the
  // square, and 59,59 is the last pixel left after clipping.
  Layer().DrawCanvas(target, {40, 40, 80, 80}, fOptions, At(45, 55));
  EXPECT_EQ(target.Pixel(50, 50), kBlack);
  EXPECT_EQ(target.Pixel(42, 42), kGreen);
  EXPECT_EQ(target.Pixel(59, 59), kGreen);
}

TEST_F(LayerOffScreen, GlyphRunsDrawThroughThePool) {
  TGlyphRun run(&fFont.Font());
  TGlyphPositioning& first = run.AddGlyph(fFont.Glyph(0), fFont.Master(0));
  first.SetLeft(5);
  first.SetBase(30);
  TRunDrawColors colors;
  InitRunDrawColors(colors);
  TBitmap32 image(40, 40);
  image.Clear(kGreen);
  EXPECT_EQ(DrawGlyphRunOnBitmap(image, run, nullptr, 0.1, fOptions, colors), 1);
  // Left and base are pixel positions: the square covers x 5 to 14 and y 20 to 29.
  EXPECT_EQ(image.Pixel(10, 25), kBlack);
  EXPECT_EQ(image.Pixel(30, 5), kGreen);
  TBitmap32 empty;
  EXPECT_EQ(DrawGlyphRunOnBitmap(empty, run, nullptr, 0.1, fOptions, colors), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
