#include "platform/image_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/image_test_support.h"

namespace quillane {
namespace {

using test_support::FileBytes;
using test_support::TTempFolder;
using test_support::WriteBytes;

// A small picture with a few dozen colours and a half-transparent alpha byte
// that every encoder must ignore.
TBitmap32 TestPicture(int32_t aWidth = 7, int32_t aHeight = 5) {
  TBitmap32 b(aWidth, aHeight);
  for (int32_t y = 0; y < aHeight; ++y) {
    for (int32_t x = 0; x < aWidth; ++x) {
      b.SetPixel(x, y, Color32(static_cast<uint8_t>(x * 36), static_cast<uint8_t>(y * 60), static_cast<uint8_t>(255 - x * 20), 0x80));
    }
  }
  return b;
}

TBitmap32 Decode(const std::vector<uint8_t>& aBytes, TImageResolution* aResolution = nullptr) {
  TBitmap32 b;
  TImageDecoder::Create(aBytes, "test")->DecodeFrame(0, b, aResolution);
  return b;
}

uint32_t U32At(const std::vector<uint8_t>& aBytes, size_t aAt) {
  return aBytes[aAt] | (aBytes[aAt + 1] << 8) | (aBytes[aAt + 2] << 16) | (static_cast<uint32_t>(aBytes[aAt + 3]) << 24);
}

bool Contains(const std::vector<uint8_t>& aBytes, const std::string& aText) {
  const std::vector<uint8_t> needle(aText.begin(), aText.end());
  return std::search(aBytes.begin(), aBytes.end(), needle.begin(), needle.end()) != aBytes.end();
}

TEST(ImageCodecs, LosslessFormatsRoundTripOpaque) {
  const TBitmap32 picture = TestPicture();
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TImageFormat Format;
  } cases[] = {{"BMP", EncodeBmp(picture, -1), TImageFormat::ifBmp},
               {"PNG", EncodePng(picture), TImageFormat::ifPng},
               {"GIF", EncodeGif(picture, ""), TImageFormat::ifGif}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DetectImageFormat(c.Bytes.data(), c.Bytes.size()), c.Format);
    const TBitmap32 back = Decode(c.Bytes);
    ASSERT_EQ(back.Width(), picture.Width());
    ASSERT_EQ(back.Height(), picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y) {
      for (int32_t x = 0; x < picture.Width(); ++x) {
        ASSERT_EQ(back.Pixel(x, y), picture.Pixel(x, y) | 0xFF000000u) << x << "," << y;
      }
    }
  }
}

TEST(ImageCodecs, JpegAndManyColourGifStayClose) {
  TBitmap32 picture(64, 64);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) picture.SetPixel(x, y, Color32(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>((x + y) * 2)));
  }
  for (const auto& bytes : {EncodeJpeg(picture, 85, -1), EncodeGif(picture, "")}) {
    const TBitmap32 back = Decode(bytes);
    ASSERT_EQ(back.Width(), 64);
    double error = 0;
    for (int32_t i = 0; i < 64 * 64; ++i) {
      const TColor32 a = picture.Bits()[i];
      const TColor32 b = back.Bits()[i];
      EXPECT_EQ(AlphaComponent(b), 0xFF);
      error += std::abs(RedComponent(a) - RedComponent(b)) + std::abs(GreenComponent(a) - GreenComponent(b)) +
               std::abs(BlueComponent(a) - BlueComponent(b));
    }
    EXPECT_LT(error / (64 * 64 * 3), 6.0);
  }
}

TEST(ImageCodecs, BmpRecordsTheResolutionInPixelsPerMetre) {
  const std::vector<uint8_t> at300 = EncodeBmp(TestPicture(), 300);
  EXPECT_EQ(U32At(at300, 38), 11811u);
  EXPECT_EQ(U32At(at300, 42), 11811u);
  EXPECT_EQ(at300[28], 24);  // bits per pixel
  TImageResolution resolution;
  Decode(at300, &resolution);
  EXPECT_NEAR(resolution.DpiX, 300, 0.01);
  EXPECT_NEAR(resolution.DpiY, 300, 0.01);

  const std::vector<uint8_t> none = EncodeBmp(TestPicture(), -1);
  EXPECT_EQ(U32At(none, 38), 0u);
  EXPECT_EQ(U32At(none, 42), 0u);
}

TEST(ImageCodecs, JpegCarriesTheJfifDensity) {
  const std::vector<uint8_t> at300 = EncodeJpeg(TestPicture(), 85, 300);
  ASSERT_GT(at300.size(), 18u);
  EXPECT_EQ(std::string(at300.begin() + 6, at300.begin() + 11), std::string("JFIF\0", 5));
  const std::vector<uint8_t> density(at300.begin() + 13, at300.begin() + 18);
  EXPECT_EQ(density, (std::vector<uint8_t>{0x01, 0x01, 0x2C, 0x01, 0x2C}));
  TImageResolution resolution;
  Decode(at300, &resolution);
  EXPECT_EQ(resolution.DpiX, 300);

  const std::vector<uint8_t> none = EncodeJpeg(TestPicture(), 85, -1);
  EXPECT_EQ(none[13], 0);  // no unit: only an aspect ratio
}

TEST(ImageCodecs, GifCarriesItsCommentAndPngNoResolution) {
  const std::vector<uint8_t> gif = EncodeGif(TestPicture(), "Quillane Template");
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  EXPECT_TRUE(Contains(gif, std::string("\x21\xFE\x11Quillane Template", 20)));
  EXPECT_FALSE(Contains(EncodePng(TestPicture()), "pHYs"));
}

TEST(ImageCodecs, ReadsEveryFrameOfAMultiPageTiff) {
  TTempFolder folder;
  const std::string file = folder.File("three.tif");
  test_support::WriteTiff(file, {{test_support::SolidBitmap(5, 4, Color32(255, 0, 0)), false},
                                 {test_support::SolidBitmap(7, 3, Color32(0, 255, 0)), false},
                                 {test_support::SolidBitmap(2, 9, Color32(0, 0, 255)), false}});
  auto decoder = TImageDecoder::Create(FileBytes(file), file);
  ASSERT_EQ(decoder->FrameCount(), 3u);
  const struct {
    int32_t Width, Height;
    TColor32 Color;
  } expected[] = {{5, 4, 0xFFFF0000u}, {7, 3, 0xFF00FF00u}, {2, 9, 0xFF0000FFu}};
  for (uint32_t i = 0; i < 3; ++i) {
    TBitmap32 frame;
    TImageResolution resolution;
    decoder->DecodeFrame(i, frame, &resolution);
    EXPECT_EQ(frame.Width(), expected[i].Width);
    EXPECT_EQ(frame.Height(), expected[i].Height);
    EXPECT_EQ(frame.Pixel(0, frame.Height() - 1), expected[i].Color);  // red stays red: channels swapped
    EXPECT_EQ(frame.Pixel(1, 0), clBlack32);
    EXPECT_NEAR(resolution.DpiX, 300, 1e-3);
  }
  TBitmap32 untouched(1, 1);
  EXPECT_THROW(decoder->DecodeFrame(3, untouched), EInvalidGraphic);
  EXPECT_EQ(untouched.Width(), 1);
}

TEST(ImageCodecs, BilevelTiffComesOutAsArgb) {
  TTempFolder folder;
  const std::string file = folder.File("bilevel.tiff");
  TBitmap32 page(19, 3);
  page.Clear(clWhite32);
  page.SetPixel(0, 0, clBlack32);
  page.SetPixel(18, 2, clBlack32);
  test_support::WriteTiff(file, {{page, true}});
  TBitmap32 frame;
  LoadImageFile(file, frame);
  ASSERT_EQ(frame.Width(), 19);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 19; ++x) EXPECT_EQ(frame.Pixel(x, y), page.Pixel(x, y)) << x << "," << y;
  }
}

// Little BMP files written out by hand.
std::vector<uint8_t> MakeBmp(uint32_t aHeaderSize, int32_t aWidth, int32_t aHeight, uint16_t aBitCount,
                             uint32_t aCompression, const std::vector<uint32_t>& aTable,
                             const std::vector<uint8_t>& aPixels) {
  std::vector<uint8_t> out(14 + aHeaderSize, 0);
  auto put = [&](size_t aAt, uint32_t aValue, int aBytes) {
    for (int i = 0; i < aBytes; ++i) out[aAt + static_cast<size_t>(i)] = static_cast<uint8_t>(aValue >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(14, aHeaderSize, 4);
  put(18, static_cast<uint32_t>(aWidth), 4);
  put(22, static_cast<uint32_t>(aHeight), 4);
  put(26, 1, 2);
  put(28, aBitCount, 2);
  put(30, aCompression, 4);
  size_t tableAt = out.size();
  if (aHeaderSize >= 56 && (aCompression == 3)) {
    for (size_t i = 0; i < aTable.size(); ++i) put(54 + 4 * i, aTable[i], 4);  // masks inside the header
  } else {
    out.resize(out.size() + 4 * aTable.size());
    for (size_t i = 0; i < aTable.size(); ++i) put(tableAt + 4 * i, aTable[i], 4);
  }
  put(10, static_cast<uint32_t>(out.size()), 4);
  out.insert(out.end(), aPixels.begin(), aPixels.end());
  put(2, static_cast<uint32_t>(out.size()), 4);
  return out;
}

TEST(ImageCodecs, BmpReaderHandlesPalettesRunLengthsAndBitFields) {
  // 1 bit, top-down, two rows of 3 pixels: palette 0 black, 1 red.
  const TBitmap32 oneBit = Decode(MakeBmp(40, 3, -2, 1, 0, {0x000000, 0xFF0000}, {0xA0, 0, 0, 0, 0x60, 0, 0, 0}));
  EXPECT_EQ(oneBit.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(oneBit.Pixel(1, 0), clBlack32);
  EXPECT_EQ(oneBit.Pixel(2, 0), 0xFFFF0000u);
  EXPECT_EQ(oneBit.Pixel(1, 1), 0xFFFF0000u);

  // RLE8, bottom-up 4 x 2: a run of 3, end of line; a move by 1, then a
  // literal of 3 (padded to an even length).
  const TBitmap32 rle = Decode(MakeBmp(40, 4, 2, 8, 1, {0xFFFFFF, 0x0000FF, 0x00FF00},
                                       {3, 1, 0, 0, 0, 2, 1, 0, 0, 3, 2, 1, 2, 0, 0, 1}));
  EXPECT_EQ(rle.Pixel(0, 1), 0xFF0000FFu);  // bottom row
  EXPECT_EQ(rle.Pixel(2, 1), 0xFF0000FFu);
  EXPECT_EQ(rle.Pixel(3, 1), clWhite32);     // never written: colour 0
  EXPECT_EQ(rle.Pixel(0, 0), clWhite32);
  EXPECT_EQ(rle.Pixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(rle.Pixel(2, 0), 0xFF0000FFu);
  EXPECT_EQ(rle.Pixel(3, 0), 0xFF00FF00u);

  // 16-bit 5-6-5 bit fields, one pixel of pure green.
  const TBitmap32 rgb565 = Decode(MakeBmp(40, 1, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0, 0}));
  EXPECT_EQ(rgb565.Pixel(0, 0), 0xFF00FF00u);

  // A version-5 header with an alpha mask: a transparent pixel blends to white.
  std::vector<uint8_t> v5 = MakeBmp(124, 2, 1, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                                    {0, 0, 0, 0x00, 0, 0, 0, 0xFF});
  const TBitmap32 alpha = Decode(v5);
  EXPECT_EQ(alpha.Pixel(0, 0), 0x00000000u);
  EXPECT_EQ(alpha.Pixel(1, 0), clBlack32);
  TTempFolder folder;
  WriteBytes(folder.File("alpha.bmp"), v5);
  TBitmap32 page;
  LoadPictureFile(folder.File("alpha.bmp"), page);
  EXPECT_EQ(page.Pixel(0, 0), clWhite32);
  EXPECT_EQ(page.Pixel(1, 0), clBlack32);
}

TEST(ImageCodecs, DamagedAndForeignFilesGiveClearErrors) {
  TTempFolder folder;
  const TBitmap32 picture = TestPicture(40, 30);
  std::vector<uint8_t> tiff;
  {
    test_support::WriteTiff(folder.File("whole.tif"), {{picture, false}});
    tiff = FileBytes(folder.File("whole.tif"));
  }
  auto half = [](std::vector<uint8_t> aBytes) {
    aBytes.resize(aBytes.size() / 2);
    return aBytes;
  };
  const struct {
    const char* File;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"cut.png", half(EncodePng(picture)), "The PNG image \"%s\" is damaged or incomplete"},
      {"cut.jpg", half(EncodeJpeg(picture, 85, -1)), "The JPEG image \"%s\" is damaged or incomplete"},
      {"cut.tif", half(tiff), "The TIFF image \"%s\" is damaged or incomplete"},
      {"cut.bmp", half(EncodeBmp(picture, -1)), "The BMP image \"%s\" is damaged or incomplete: the pixel data is cut short."},
      {"text.png", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'},
       "\"%s\" is not an image in a format that can be read (PNG, JPEG, BMP, GIF or TIFF)."},
      {"empty.gif", {}, "\"%s\" is not an image in a format that can be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string file = folder.File(c.File);
    WriteBytes(file, c.Bytes);
    std::string expected = c.Message;
    expected.replace(expected.find("%s"), 2, file);
    TBitmap32 page;
    try {
      LoadImageFile(file, page);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message().substr(0, expected.size()), expected) << e.Message();
    }
  }
  EXPECT_THROW(LoadImageFile(folder.File("missing.png"), *std::make_unique<TBitmap32>()), EFOpenError);
  EXPECT_THROW(LoadImageFile(folder.Path().string(), *std::make_unique<TBitmap32>()), EFOpenError);
}

// Cut and scrambled copies of valid files decode or raise EInvalidGraphic,
// never anything worse.
TEST(ImageCodecs, MangledDataNeverCrashes) {
  TTempFolder folder;
  const TBitmap32 picture = TestPicture(16, 12);
  test_support::WriteTiff(folder.File("a.tif"), {{picture, false}, {picture, true}});
  std::vector<uint8_t> rle8 = MakeBmp(40, 4, 2, 8, 1, {0xFFFFFF, 0x0000FF}, {3, 1, 0, 0, 0, 4, 1, 0, 1, 1, 0, 1});
  const std::vector<std::vector<uint8_t>> originals = {EncodePng(picture), EncodeJpeg(picture, 85, 72),
                                                       EncodeGif(picture, "x"), EncodeBmp(picture, 96),
                                                       FileBytes(folder.File("a.tif")), rle8};
  std::mt19937 random(7);
  int decoded = 0;
  int refused = 0;
  for (const auto& original : originals) {
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> bytes = original;
      if (round % 2 == 0) {
        bytes.resize(random() % bytes.size());
      } else {
        for (int flips = 0; flips < 1 + round % 5; ++flips) bytes[4 + random() % (bytes.size() - 4)] ^= static_cast<uint8_t>(1 + random() % 255);
      }
      try {
        auto decoder = TImageDecoder::Create(bytes, "mangled");
        for (uint32_t i = 0; i < decoder->FrameCount() && i < 4; ++i) {
          TBitmap32 frame;
          decoder->DecodeFrame(i, frame);
        }
        ++decoded;
      } catch (const EInvalidGraphic&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(decoded + refused, 360);
}

TEST(ImageCodecs, WritingReplacesTheFileOrLeavesItAndNoTemporaryBehind) {
  TTempFolder folder;
  const std::string file = folder.File("out.bin");
  WriteFileBytes(file, {1, 2, 3});
  WriteFileBytes(file, {4, 5});
  EXPECT_EQ(FileBytes(file), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(folder.EntryCount(), 1u);
  EXPECT_THROW(WriteFileBytes(folder.File("no/such/folder/out.bin"), {1}), EStreamError);
  EXPECT_EQ(folder.EntryCount(), 1u);
  EXPECT_THROW(EncodePng(TBitmap32()), EInvalidGraphic);
}

}  // namespace
}  // namespace quillane
