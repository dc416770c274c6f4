/*
 * Checks the image reader on files written into a temporary folder, and the colour helpers against
 * values worked out by hand. The reader tests reuse one TWICImageEx and one frame bitmap across
 * their steps, so the order matters: a check may depend on what an earlier load or GetFrame left
 * behind.
 */
#include "templates/recognition/wic_image_ex.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/image_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using test_support::SolidBitmap;
using test_support::TTempFolder;

// Catches the exception itself because the message is checked as well as the type. An exception of
// another type is not caught here and fails the test.
void ExpectInvalidImage(const std::function<void()>& aAction) {
  try {
    aAction();
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Invalid image");
  }
}

TEST(WICImageEx, ReadsEveryFrameOfAMultiPageTiff) {
  TTempFolder folder;
  const std::string file = folder.File("scan.tif");
  // At one bit a pixel, 12 columns need two bytes a row, so the black pixel at (11, 1) lies in the
  // last byte of the last row and shows up errors in row stride or bit order.
  TBitmap32 bilevel(12, 2);
  bilevel.Clear(clWhite32);
  bilevel.SetPixel(11, 1, clBlack32);
  // The three pages differ in size, so a frame taken from the wrong index is noticed by its width.
  test_support::WriteTiff(file, {{SolidBitmap(5, 4, Color32(10, 20, 30)), false},
                                 {SolidBitmap(7, 3, Color32(200, 0, 0)), false},
                                 {bilevel, true}});
  TWICImageEx image;
  EXPECT_TRUE(image.IsSupported());
  EXPECT_EQ(image.FrameCount(), 0u);
  image.LoadFromFile(file);
  ASSERT_EQ(image.FrameCount(), 3u);
  TBitmap32 frame;
  image.GetFrame(frame, 0);
  EXPECT_EQ(frame.Width(), 5);
  EXPECT_EQ(frame.Pixel(0, 0), Color32(10, 20, 30));
  image.GetFrame(frame, 1);
  EXPECT_EQ(frame.Width(), 7);
  EXPECT_EQ(frame.Height(), 3);
  // Red 200 is 0xC8, under an opaque alpha of 0xFF.
  EXPECT_EQ(frame.Pixel(4, 2), 0xFFC80000u);
  image.GetFrame(frame, 2);
  EXPECT_EQ(frame.Width(), 12);
  EXPECT_EQ(frame.Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(frame.Pixel(11, 1), 0xFF000000u);
  // Index 3 is one past the last frame.
  ExpectInvalidImage([&] { image.GetFrame(frame, 3); });
  EXPECT_EQ(frame.Width(), 12);  // left as it was

  // Another file replaces the first.
  test_support::WriteBytes(folder.File("one.png"), EncodePng(SolidBitmap(3, 3, clWhite32)));
  image.LoadFromFile(folder.File("one.png"));
  EXPECT_EQ(image.FrameCount(), 1u);
  image.GetFrame(frame, 0);
  EXPECT_EQ(frame.Width(), 3);
}

TEST(WICImageEx, FailuresRaiseInvalidImage) {
  TTempFolder folder;
  TWICImageEx image;
  TBitmap32 frame;
  ExpectInvalidImage([&] { image.GetFrame(frame, 0); });  // nothing open

  test_support::WriteBytes(folder.File("notes.tif"), {'n', 'o', 't', 'e', 's'});
  ExpectInvalidImage([&] { image.LoadFromFile(folder.File("notes.tif")); });
  EXPECT_EQ(image.FrameCount(), 0u);

  test_support::WriteTiff(folder.File("whole.tif"), {{SolidBitmap(30, 30, clWhite32), false}});
  std::vector<uint8_t> bytes = test_support::FileBytes(folder.File("whole.tif"));
  // Keeps two thirds of the file, so it begins as a TIFF but is incomplete.
  bytes.resize(bytes.size() * 2 / 3);
  test_support::WriteBytes(folder.File("cut.tif"), bytes);
  // Both calls share one action, as the damage may be reported on opening or only when the frame
  // is decoded.
  ExpectInvalidImage([&] {
    image.LoadFromFile(folder.File("cut.tif"));
    image.GetFrame(frame, 0);
  });

  // A file that cannot be opened raises a different exception from one that cannot be decoded.
  EXPECT_THROW(image.LoadFromFile(folder.File("missing.tif")), EFOpenError);

  EXPECT_NO_THROW(TWICImageEx::CheckWICResult(0));
  EXPECT_NO_THROW(TWICImageEx::CheckWICResult(1));
  // The cast makes this value negative, which is what marks a failure; 0 and the positive 1 above
  // pass as success.
  ExpectInvalidImage([] { TWICImageEx::CheckWICResult(static_cast<int32_t>(0x80004005u)); });
}

TEST(ColourHelpers, ComponentsAndAdjustedChannels) {
  // Each channel moves by 20 (0x14) and is clamped on its own: 0A becomes 1E, 80 becomes 94, and
  // F0 would be 104 and stops at FF. With -20 below, 0A stops at 00.
  EXPECT_EQ(AdjustColorChannels(0x000A80F0, 20), 0x001E94FF);
  EXPECT_EQ(AdjustColorChannels(0x000A80F0, -20), 0x00006CDC);
  // Adding the largest int32 to a non-zero channel would overflow in 32 bits, so this checks that
  // the result still saturates to white.
  EXPECT_EQ(AdjustColorChannels(0x000A80F0, 2147483647), 0x00FFFFFF);
  uint8_t r = 0, g = 0, b = 0;
  // Red is in the lowest byte, the reverse of the TColor32 values tested above.
  ColorToRGBComponents(0x00332211, r, g, b);
  EXPECT_EQ(r, 0x11);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(b, 0x33);
  ColorToRGBComponents(clHighlight, r, g, b);  // a system colour: the colour it stands for
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 120);
  EXPECT_EQ(b, 215);
  // The system colour is resolved before the adjustment: 240 in each channel plus 10.
  EXPECT_EQ(AdjustColorChannels(clBtnFace, 10), RGBColor(250, 250, 250));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
