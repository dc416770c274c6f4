#include "platform/image_codecs.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include "platform/image_internal.h"
#include "platform/image_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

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

  // RLE4, bottom-up 5 x 3: a run of 7 with two colours by turns, cut at the
  // width, end of line; a move by 2 across and 1 up, past the middle row; a
  // literal of 3; the end. What the data passes over is colour 0.
  const std::vector<uint32_t> sixColours = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF};
  const TBitmap32 rle4 =
      Decode(MakeBmp(40, 5, 3, 4, 2, sixColours, {7, 0x12, 0, 0, 0, 2, 2, 1, 0, 3, 0x34, 0x50, 0, 1}));
  const TColor32 expected4[3][5] = {
      {clWhite32, clWhite32, 0xFF0000FFu, 0xFF00FFFFu, 0xFFFF00FFu},   // top row: the move, then the literal
      {clWhite32, clWhite32, clWhite32, clWhite32, clWhite32},         // passed over by the move
      {0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u}};  // bottom row: the run
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(rle4.Pixel(x, y), expected4[y][x]) << x << ", " << y;
  }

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

// ---- damaged and hostile files ----

void Put16LE(std::vector<uint8_t>& aOut, uint32_t aValue) {
  aOut.push_back(static_cast<uint8_t>(aValue));
  aOut.push_back(static_cast<uint8_t>(aValue >> 8));
}

void Put32BE(std::vector<uint8_t>& aOut, uint32_t aValue) {
  for (int shift = 24; shift >= 0; shift -= 8) aOut.push_back(static_cast<uint8_t>(aValue >> shift));
}

void AppendPngChunk(std::vector<uint8_t>& aOut, const char* aType, const std::vector<uint8_t>& aData,
                    uint32_t aClaimedLength) {
  Put32BE(aOut, aClaimedLength);
  const size_t typeAt = aOut.size();
  aOut.insert(aOut.end(), aType, aType + 4);
  aOut.insert(aOut.end(), aData.begin(), aData.end());
  Put32BE(aOut, static_cast<uint32_t>(crc32(0, aOut.data() + typeAt, static_cast<uInt>(aOut.size() - typeAt))));
}

void AppendPngChunk(std::vector<uint8_t>& aOut, const char* aType, const std::vector<uint8_t>& aData) {
  AppendPngChunk(aOut, aType, aData, static_cast<uint32_t>(aData.size()));
}

// The signature and a header, 8-bit RGB unless told.
std::vector<uint8_t> PngHead(uint32_t aWidth, uint32_t aHeight, uint8_t aDepth = 8, uint8_t aColourType = 2) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32BE(header, aWidth);
  Put32BE(header, aHeight);
  header.insert(header.end(), {aDepth, aColourType, 0, 0, 0});
  AppendPngChunk(out, "IHDR", header);
  return out;
}

std::vector<uint8_t> Deflated(size_t aZeroBytes) {
  const std::vector<uint8_t> raw(aZeroBytes, 0);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

// A GIF screen without a global colour table and one image on it with a
// two-colour local table, LZW minimum code size 2 and the given coded bytes.
std::vector<uint8_t> GifWithFrame(uint16_t aScreenWidth, uint16_t aScreenHeight, uint16_t aWidth, uint16_t aHeight,
                                  const std::vector<uint8_t>& aCoded) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16LE(out, aScreenWidth);
  Put16LE(out, aScreenHeight);
  out.insert(out.end(), {0, 0, 0, ','});
  Put16LE(out, 0);
  Put16LE(out, 0);
  Put16LE(out, aWidth);
  Put16LE(out, aHeight);
  out.insert(out.end(), {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 2});
  for (size_t at = 0; at < aCoded.size(); at += 255) {
    const size_t n = std::min<size_t>(255, aCoded.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), aCoded.begin() + static_cast<std::ptrdiff_t>(at),
               aCoded.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.insert(out.end(), {0, ';'});
  return out;
}

// Where the JPEG segment at aAt ends: its marker, then the length it gives.
size_t SegmentEnd(const std::vector<uint8_t>& aJpeg, size_t aAt) {
  return aAt + 2 + (aJpeg[aAt + 2] << 8 | aJpeg[aAt + 3]);
}

// The offset of the first of the markers in the header part of a JPEG file.
size_t FindJpegMarker(const std::vector<uint8_t>& aJpeg, std::initializer_list<uint8_t> aMarkers) {
  auto wanted = [&](size_t aAt) {
    return std::find(aMarkers.begin(), aMarkers.end(), aJpeg[aAt + 1]) != aMarkers.end();
  };
  size_t at = 2;
  while (at + 4 <= aJpeg.size() && aJpeg[at] == 0xFF && !wanted(at)) at = SegmentEnd(aJpeg, at);
  EXPECT_TRUE(at + 4 <= aJpeg.size() && wanted(at)) << "no such marker";
  return at;
}

// The file cut aKeep bytes into the first scan's coded data and closed with an
// end-of-image marker; with aSide, the frame header says aSide x aSide pixels.
std::vector<uint8_t> CutJpeg(std::vector<uint8_t> aJpeg, size_t aKeep, uint16_t aSide = 0) {
  if (aSide) {
    const size_t sof = FindJpegMarker(aJpeg, {0xC0, 0xC2});
    for (size_t at : {sof + 5, sof + 7}) {
      aJpeg[at] = static_cast<uint8_t>(aSide >> 8);
      aJpeg[at + 1] = static_cast<uint8_t>(aSide);
    }
  }
  aJpeg.resize(SegmentEnd(aJpeg, FindJpegMarker(aJpeg, {0xDA})) + aKeep);
  aJpeg.insert(aJpeg.end(), {0xFF, 0xD9});
  return aJpeg;
}

// The header of a baseline file made progressive: its first scan carries only
// the DC coefficients.
std::vector<uint8_t> AsProgressive(std::vector<uint8_t> aJpeg) {
  aJpeg[FindJpegMarker(aJpeg, {0xC0}) + 1] = 0xC2;
  aJpeg[SegmentEnd(aJpeg, FindJpegMarker(aJpeg, {0xDA})) - 2] = 0;  // last coefficient: 0
  return aJpeg;
}

// The samples of a TIFF page: bits a sample, photometric interpretation,
// samples a pixel.
struct TTiffSamples {
  uint32_t Bits;
  uint32_t Photometric;
  uint32_t PerPixel = 1;
};

// A TIFF page of one strip written by hand, the strip's bytes last in the
// file: 1-bit white-is-zero under the fax codings, 8-bit grey otherwise,
// unless aSamples says.
std::vector<uint8_t> OneStripTiff(uint16_t aCompression, uint32_t aWidth, uint32_t aHeight,
                                  const std::vector<uint8_t>& aStrip, std::optional<TTiffSamples> aSamples = {}) {
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  auto put32 = [&](uint32_t aValue) {
    Put16LE(out, aValue & 0xFFFF);
    Put16LE(out, aValue >> 16);
  };
  const bool fax = aCompression >= 2 && aCompression <= 4;
  const TTiffSamples samples = aSamples.value_or(fax ? TTiffSamples{1, 0} : TTiffSamples{8, 1});
  const uint32_t stripBytes = static_cast<uint32_t>(aStrip.size());
  const uint32_t entries[][3] = {
      {256, 4, aWidth},       {257, 4, aHeight},           {258, 3, samples.Bits},
      {259, 3, aCompression}, {262, 3, samples.Photometric}, {273, 4, 8 + 2 + 9 * 12 + 4},
      {277, 3, samples.PerPixel}, {278, 4, aHeight},       {279, 4, stripBytes}};
  put32(8);
  Put16LE(out, std::size(entries));
  for (const auto& entry : entries) {
    Put16LE(out, entry[0]);
    Put16LE(out, entry[1]);
    put32(1);
    put32(entry[2]);  // a short value sits in the low half, little-endian
  }
  put32(0);
  out.insert(out.end(), aStrip.begin(), aStrip.end());
  return out;
}

// A grey baseline JPEG stream of aWidth x aHeight pixels whose Huffman tables
// have one code each, of one bit: a block of zero bits is flat mid-grey, two
// bits, and the scan is aScan.
std::vector<uint8_t> GreyJpegStream(uint16_t aWidth, uint16_t aHeight, const std::vector<uint8_t>& aScan) {
  std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  out.insert(out.end(), 64, 1);
  out.insert(out.end(), {0xFF, 0xC0, 0, 11, 8, static_cast<uint8_t>(aHeight >> 8), static_cast<uint8_t>(aHeight),
                         static_cast<uint8_t>(aWidth >> 8), static_cast<uint8_t>(aWidth), 1, 1, 0x11, 0});
  for (uint8_t tableClass : {0x00, 0x10}) {
    out.insert(out.end(), {0xFF, 0xC4, 0, 20, tableClass, 1});
    out.insert(out.end(), 15, 0);
    out.push_back(0);  // the symbol: DC difference 0, or the end of the block
  }
  out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
  out.insert(out.end(), aScan.begin(), aScan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// The message the decoder gives for aBytes, or "" when they decode.
std::string DecodeError(const std::vector<uint8_t>& aBytes) {
  try {
    auto decoder = TImageDecoder::Create(aBytes, "test");
    TBitmap32 frame;
    decoder->DecodeFrame(0, frame);
  } catch (const EInvalidGraphic& e) {
    return e.Message();
  }
  return "";
}

// How much the process's peak resident memory grew while aAction ran, in MiB.
// CTest runs each test in a process of its own, so the peak before is small.
long PeakMemoryGrowthMiB(const std::function<void()>& aAction) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  aAction();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  return (after.ru_maxrss - before.ru_maxrss) / 1024;
}

// Small files whose headers claim near-limit sizes, or chunks far longer than
// the file, are refused from what the data can hold: clearly, and without
// first allocating and clearing what the header claims. One process a case,
// so that each starts from a small peak.
struct THostileFile {
  const char* Name;
  std::vector<uint8_t> (*Make)();
  const char* Message;
};

const std::vector<uint8_t> kSomeCodedBytes(100, 0x55);

// Sixteen rows ended at once and the end of the bitmap: 34 bytes that say
// nothing about the pixels of a row of any width.
std::vector<uint8_t> SixteenEmptyRows() {
  std::vector<uint8_t> runs;
  for (int i = 0; i < 16; ++i) runs.insert(runs.end(), {0, 0});
  runs.insert(runs.end(), {0, 1});
  return runs;
}

std::vector<uint8_t> RunsWithoutEnd() {
  std::vector<uint8_t> runs;
  for (int i = 0; i < 100; ++i) runs.insert(runs.end(), {255, 1});
  return runs;
}

const char* const kTiffOf16000SquareTooShort =
    "The TIFF image \"test\" is damaged or incomplete: the image data (100 bytes) is too short for 16000 x 16000 "
    "pixels.";

const THostileFile kHostileFiles[] = {
    {"PngTextChunkOf2GB",
     [] {
       std::vector<uint8_t> bytes = PngHead(1, 1);
       AppendPngChunk(bytes, "tEXt", std::vector<uint8_t>(61, 'a'), 0x7FFFFFFF);
       return bytes;  // 106 bytes
     },
     "The PNG image \"test\" is damaged or incomplete: a chunk claims 2147483647 bytes, more than the file holds."},
    {"PngOf16000Square",
     [] {
       std::vector<uint8_t> bytes = PngHead(16000, 16000);
       AppendPngChunk(bytes, "IDAT", Deflated(100));
       AppendPngChunk(bytes, "IEND", {});
       return bytes;
     },
     "The PNG image \"test\" is damaged or incomplete: the image data is too short for 16000 x 16000 pixels."},
    // 1000 bytes could hold that many pixels at one bit each, not at 64.
    {"PngOf16BitRgbaAt2800Square",
     [] {
       std::vector<uint8_t> bytes = PngHead(2800, 2800, 16, 6);
       AppendPngChunk(bytes, "IDAT", std::vector<uint8_t>(1000, 0x55));
       AppendPngChunk(bytes, "IEND", {});
       return bytes;
     },
     "The PNG image \"test\" is damaged or incomplete: the image data is too short for 2800 x 2800 pixels."},
    {"GifFrameOf16000SquareOnA1x1Screen", [] { return GifWithFrame(1, 1, 16000, 16000, kSomeCodedBytes); },
     "The GIF image \"test\" is damaged or incomplete: the data of frame 0 is too short for 16000 x 16000 pixels."},
    {"GifScreenAndFrameOf16000Square", [] { return GifWithFrame(16000, 16000, 16000, 16000, kSomeCodedBytes); },
     "The GIF image \"test\" is damaged or incomplete: the data of frame 0 is too short for 16000 x 16000 pixels."},
    {"GifFrameOverTheLimit", [] { return GifWithFrame(1, 1, 65535, 65535, kSomeCodedBytes); },
     "The GIF image \"test\" is too large to load (65535 x 65535 pixels)."},
    {"BmpOf16000Square", [] { return MakeBmp(40, 16000, 16000, 24, 0, {}, std::vector<uint8_t>(200, 0)); },
     "The BMP image \"test\" is damaged or incomplete: the pixel data is cut short."},
    {"RunLengthBmpOf16000Square", [] { return MakeBmp(40, 16000, 16000, 8, 1, {0xFFFFFF, 0}, RunsWithoutEnd()); },
     "The BMP image \"test\" is damaged or incomplete: the run-length data is cut short."},
    {"RunLengthBmpOf16580632x16", [] { return MakeBmp(40, 16580632, 16, 8, 1, {0xFFFFFF, 0}, SixteenEmptyRows()); },
     "The BMP image \"test\" is damaged or incomplete: its run-length data (34 bytes) is too short for 16580632 x 16 "
     "pixels."},
    {"GifScreenOf65535x4095WithATinyFrame", [] { return GifWithFrame(65535, 4095, 2, 2, kSomeCodedBytes); },
     "The GIF image \"test\" is damaged or incomplete: its logical screen of 65535 x 4095 pixels is larger than its "
     "frames and its data can fill."},
    {"JpegOf16000Square", [] { return CutJpeg(EncodeJpeg(TestPicture(64, 64), 85, -1), 100, 16000); },
     "The JPEG image \"test\" is damaged or incomplete: the data is too short for 16000 x 16000 pixels."},
    {"ProgressiveJpegOf16000Square",
     [] { return CutJpeg(AsProgressive(EncodeJpeg(TestPicture(64, 64), 85, -1)), 100, 16000); },
     "The JPEG image \"test\" is damaged or incomplete: the data is too short for 16000 x 16000 pixels."},
    // A fax decoder pads a page whose data ends early with white rows, a JPEG
    // decoder with grey; the others fail at the first strip, after the bitmap.
    {"FaxTiffOf7936x30208", [] { return OneStripTiff(4, 7936, 30208, std::vector<uint8_t>(13, 0xFF)); },
     "The TIFF image \"test\" is damaged or incomplete: the image data (13 bytes) is too short for 7936 x 30208 "
     "pixels."},
    {"JpegTiffOf16000Square",
     [] { return OneStripTiff(7, 16000, 16000, GreyJpegStream(16000, 16000, kSomeCodedBytes)); },
     "The TIFF image \"test\" is damaged or incomplete: the image data (240 bytes) is too short for 16000 x 16000 "
     "pixels."},
    {"UncompressedTiffOf16000Square", [] { return OneStripTiff(1, 16000, 16000, kSomeCodedBytes); },
     kTiffOf16000SquareTooShort},
    {"DeflateTiffOf16000Square", [] { return OneStripTiff(8, 16000, 16000, kSomeCodedBytes); },
     kTiffOf16000SquareTooShort},
    {"LzmaTiffOf16000Square", [] { return OneStripTiff(34925, 16000, 16000, kSomeCodedBytes); },
     kTiffOf16000SquareTooShort},
    {"TiffOfAnUnknownCompression", [] { return OneStripTiff(48, 16000, 16000, kSomeCodedBytes); },
     "The TIFF image \"test\" cannot be read: compression scheme 48 is not supported."},
    // Every DC of a progressive JPEG costs a bit in its first scans, as in a
    // sequential one.
    {"ProgressiveJpegTiffOf16000Square",
     [] { return OneStripTiff(7, 16000, 16000, AsProgressive(GreyJpegStream(16000, 16000, kSomeCodedBytes))); },
     "The TIFF image \"test\" is damaged or incomplete: the image data (240 bytes) is too short for 16000 x 16000 "
     "pixels."},
    // Codings without a floor: data the decoder cannot read costs no page.
    {"JbigTiffOf16000Square", [] { return OneStripTiff(34661, 16000, 16000, kSomeCodedBytes, TTiffSamples{1, 0}); },
     "The TIFF image \"test\" is damaged or incomplete: JBIG: Error (98) decoding: Input data stream contains invalid "
     "data."},
    {"WebpTiffOf8000Square", [] { return OneStripTiff(50001, 8000, 8000, kSomeCodedBytes, TTiffSamples{8, 2, 3}); },
     "The TIFF image \"test\" is damaged or incomplete: WebPDecode: Unrecognized error."},
    {"NextTiffOf9000Square", [] { return OneStripTiff(32766, 9000, 9000, kSomeCodedBytes, TTiffSamples{2, 1}); },
     "The TIFF image \"test\" is damaged or incomplete: NeXTDecode: Not enough data for scanline 0."},
    {"ThunderScanTiffOf16000Square",
     [] { return OneStripTiff(32809, 16000, 16000, kSomeCodedBytes, TTiffSamples{4, 1}); },
     "The TIFF image \"test\" is damaged or incomplete: ThunderDecode: Not enough data at scanline 0 (300 != 16000)."},
    {"PixarLogTiffOf11000Square", [] { return OneStripTiff(32909, 11000, 11000, kSomeCodedBytes); },
     "The TIFF image \"test\" is damaged or incomplete: PixarLogDecode: Decoding error at scanline 0, incorrect header "
     "check."},
    {"SgiLogTiffOf11000Square",
     [] { return OneStripTiff(34676, 11000, 11000, kSomeCodedBytes, TTiffSamples{16, 32844}); },
     "The TIFF image \"test\" is damaged or incomplete: LogL16Decode: Not enough data at row 0 (short 10902 pixels)."},
    {"LercTiffOf6000Square", [] { return OneStripTiff(34887, 6000, 6000, kSomeCodedBytes); },
     "The TIFF image \"test\" is damaged or incomplete: LERCPreDecode: lerc_getBlobInfo() failed."},
    {"OldJpegTiffOf6000Square", [] { return OneStripTiff(6, 6000, 6000, kSomeCodedBytes); },
     "The TIFF image \"test\" is damaged or incomplete: OJPEGReadHeaderInfoSecTablesQTable: Missing JPEG tables."},
};

void PrintTo(const THostileFile& aFile, std::ostream* aOut) { *aOut << aFile.Name; }

class HostileFile : public ::testing::TestWithParam<THostileFile> {};

TEST_P(HostileFile, IsRefusedBeforeAnythingHugeIsAllocated) {
  const std::vector<uint8_t> bytes = GetParam().Make();
  ASSERT_LT(bytes.size(), 1200u);
  std::string message;
  const long growth = PeakMemoryGrowthMiB([&] { message = DecodeError(bytes); });
  EXPECT_EQ(message, GetParam().Message);
  EXPECT_LT(growth, 100) << "MiB";
}

INSTANTIATE_TEST_SUITE_P(ImageCodecs, HostileFile, ::testing::ValuesIn(kHostileFiles),
                         [](const ::testing::TestParamInfo<THostileFile>& aInfo) { return aInfo.param.Name; });

// A TIFF strip holds at least what its coding spends on its rows at best: a
// fax row one bit (a white row under a white one is the code "1"), an
// uncompressed row its bytes. Data at that floor is a whole page; a byte less
// cannot be one. A JPEG strip of flat blocks at two bits each is a page too.
TEST(ImageCodecs, TiffStripHoldsTheLeastItsCodingSpendsOnItsRows) {
  struct TCase {
    const char* Name;
    uint16_t Compression;
    uint32_t Width;
    uint32_t Height;
    std::vector<uint8_t> Strip;
    const char* Refusal;
    TColor32 Pixel;
  };
  const TCase cases[] = {
      {"fax4, a bit a row", 4, 64, 800, std::vector<uint8_t>(100, 0xFF), nullptr, clWhite32},
      {"fax4, a byte short", 4, 64, 800, std::vector<uint8_t>(99, 0xFF), "(99 bytes) is too short for 64 x 800 pixels.",
       0},
      {"uncompressed, every byte", 1, 10, 10, std::vector<uint8_t>(100, 0xFF), nullptr, clWhite32},
      {"uncompressed, a byte short", 1, 10, 10, std::vector<uint8_t>(99, 0xFF),
       "(99 bytes) is too short for 10 x 10 pixels.", 0},
      {"jpeg, two bits a block", 7, 64, 64, GreyJpegStream(64, 64, std::vector<uint8_t>(16, 0)), nullptr,
       Color32(128, 128, 128)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = OneStripTiff(c.Compression, c.Width, c.Height, c.Strip);
    if (c.Refusal) {
      EXPECT_EQ(DecodeError(bytes),
                std::string("The TIFF image \"test\" is damaged or incomplete: the image data ") + c.Refusal);
      continue;
    }
    const TBitmap32 page = Decode(bytes);
    ASSERT_EQ(page.Width(), static_cast<int32_t>(c.Width));
    ASSERT_EQ(page.Height(), static_cast<int32_t>(c.Height));
    const TColor32* bits = page.Bits();
    EXPECT_TRUE(std::all_of(bits, bits + c.Width * c.Height, [&](TColor32 aPixel) { return aPixel == c.Pixel; }));
  }
}

// A cut-short or damaged JPEG is refused, not padded with grey; stray bytes
// between segments, common in scanner and camera files, lose nothing.
TEST(ImageCodecs, JpegThatLostPixelsIsRefusedStrayBytesAreNot) {
  const TBitmap32 picture = TestPicture(64, 64);
  const std::vector<uint8_t> whole = EncodeJpeg(picture, 85, -1);
  const size_t scanAt = SegmentEnd(whole, FindJpegMarker(whole, {0xDA}));

  std::vector<uint8_t> badCode(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scanAt));
  for (int i = 0; i < 64; ++i) badCode.insert(badCode.end(), {0xFF, 0x00});  // all ones: no such code
  badCode.insert(badCode.end(), {0xFF, 0xD9});

  // A restart marker due after every unit of blocks, which the coded data
  // never brings.
  std::vector<uint8_t> noRestart = whole;
  const std::vector<uint8_t> restartInterval = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01};
  noRestart.insert(noRestart.begin() + static_cast<std::ptrdiff_t>(FindJpegMarker(whole, {0xDA})),
                   restartInterval.begin(), restartInterval.end());

  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Detail;
  } refused[] = {
      {"cut short, ending in its end marker", CutJpeg(whole, (whole.size() - scanAt) / 2),
       "Corrupt JPEG data: premature end of data segment."},
      {"bad Huffman code", badCode, "Corrupt JPEG data: bad Huffman code."},
      {"restart marker missing", noRestart, "Corrupt JPEG data: found marker 0xd9 instead of RST0."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeError(c.Bytes), std::string("The JPEG image \"test\" is damaged or incomplete: ") + c.Detail);
  }

  std::vector<uint8_t> stray = whole;
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(FindJpegMarker(whole, {0xDB})), {0x00, 0x12, 0x34});
  const TBitmap32 expected = Decode(whole);
  const TBitmap32 back = Decode(stray);
  ASSERT_EQ(back.Width(), 64);
  EXPECT_TRUE(std::equal(back.Bits(), back.Bits() + 64 * 64, expected.Bits()));
}

// The resolution of a PNG comes from the first pHYs chunk before the image data.
TEST(ImageCodecs, PngResolutionComesFromItsPhysChunk) {
  const std::vector<uint8_t> plain = EncodePng(TestPicture());
  std::vector<uint8_t> withPhys(plain.begin(), plain.begin() + 33);  // signature and header
  auto phys = [](uint32_t aPerMetre) {
    std::vector<uint8_t> data;
    Put32BE(data, aPerMetre);
    Put32BE(data, aPerMetre);
    data.push_back(1);
    return data;
  };
  AppendPngChunk(withPhys, "pHYs", phys(11811));
  AppendPngChunk(withPhys, "pHYs", phys(3937));  // a duplicate: ignored
  withPhys.insert(withPhys.end(), plain.begin() + 33, plain.end());
  TImageResolution resolution;
  Decode(withPhys, &resolution);
  EXPECT_NEAR(resolution.DpiX, 300, 0.01);
  EXPECT_NEAR(resolution.DpiY, 300, 0.01);
}

// A PNG written with a resolution is the plain file with one pHYs chunk after
// its header; it reads back with that resolution and the same pixels, and
// without a resolution the file stays the plain one.
TEST(ImageCodecs, PngWrittenWithAResolutionRecordsItInPhys) {
  const std::vector<uint8_t> plain = EncodePng(TestPicture());
  std::vector<uint8_t> expected(plain.begin(), plain.begin() + 33);
  std::vector<uint8_t> phys;
  Put32BE(phys, 11811);
  Put32BE(phys, 11811);
  phys.push_back(1);
  AppendPngChunk(expected, "pHYs", phys);
  expected.insert(expected.end(), plain.begin() + 33, plain.end());
  const std::vector<uint8_t> written = EncodePng(TestPicture(), 300);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(EncodePng(TestPicture(), -1), plain);
  TImageResolution resolution;
  const TBitmap32 back = Decode(written, &resolution);
  EXPECT_NEAR(resolution.DpiX, 300, 0.01);
  EXPECT_NEAR(resolution.DpiY, 300, 0.01);
  const TBitmap32 bare = Decode(plain);
  ASSERT_EQ(back.Width(), bare.Width());
  ASSERT_EQ(back.Height(), bare.Height());
  EXPECT_TRUE(std::equal(back.Bits(), back.Bits() + size_t{1} * back.Width() * back.Height(), bare.Bits()));
}

// PNG files written row by row with each of the five row filters, as RGB
// and as RGBA, their image data in one IDAT chunk or spread over several
// (one of them empty): every pixel comes back as written, the same whether
// the file is plain or carries a text chunk before its image data (which
// libpng's own row reader then decodes). Damaged rows are refused.
struct TFilteredPng {
  std::vector<uint8_t> Bytes;
  TBitmap32 Pixels;
  size_t StreamBytes = 0;  // the zlib stream's length
};

// How the rows are made and stored: one filter type for every row (-1: the
// five in turn), rows without noise, the zlib stream's level and window, a
// wrong Adler-32, bytes after the stream's end.
struct TPngRecipe {
  int Filter = -1;
  bool Noise = true;
  int Level = 6;
  int WindowBits = 15;
  bool BadAdler = false;
  size_t TrailingBytes = 0;
  // Instead of the rows without noise: diagonal stripes of light greys with
  // one byte in this many random (0: no such rows).
  uint32_t Sprinkle = 0;
  // The window the zlib header declares, when not the one the stream was
  // made with (0): a smaller one than its distances reach.
  int DeclaredWindowBits = 0;
  // An empty IDAT chunk before the first that holds image data.
  bool EmptyFirstChunk = false;
};

std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& aRaw, const TPngRecipe& aRecipe) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  EXPECT_EQ(deflateInit2(&z, aRecipe.Level, Z_DEFLATED, aRecipe.WindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(aRaw.size())));
  z.next_in = const_cast<Bytef*>(aRaw.data());
  z.avail_in = static_cast<uInt>(aRaw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (aRecipe.DeclaredWindowBits > 0) {
    // CINFO and a check value that makes the header a multiple of 31 again.
    out[0] = static_cast<uint8_t>(((aRecipe.DeclaredWindowBits - 8) << 4) | 8);
    out[1] &= 0xE0;
    out[1] = static_cast<uint8_t>(out[1] + (31 - (out[0] * 256 + out[1]) % 31) % 31);
  }
  if (aRecipe.BadAdler) out.back() ^= 0x01;
  for (size_t i = 0; i < aRecipe.TrailingBytes; ++i) out.push_back(static_cast<uint8_t>(i));
  return out;
}

TFilteredPng FilteredPng(uint32_t aWidth, uint32_t aHeight, uint32_t aChannels, uint32_t aSeed, bool aText,
                         size_t aChunkBytes, int aBadFilterRow = -1, bool aShort = false,
                         const TPngRecipe& aRecipe = {}) {
  std::mt19937 random(aSeed);
  TFilteredPng png;
  png.Pixels.SetSize(static_cast<int32_t>(aWidth), static_cast<int32_t>(aHeight));
  const size_t rowBytes = size_t{aWidth} * aChannels;
  std::vector<uint8_t> previous(rowBytes, 0);
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < aHeight; ++y) {
    std::vector<uint8_t> row(rowBytes);
    for (size_t i = 0; i < rowBytes; ++i) {
      // Runs, gradients and noise, so that every Paeth branch is taken.
      const uint32_t kind = (y + static_cast<uint32_t>(i / aChannels) / 3) % 3;
      // Without noise: runs of one value, steps and gradients.
      if (aRecipe.Noise)
        row[i] = kind == 0 ? static_cast<uint8_t>(random() & 0xFF)
                           : static_cast<uint8_t>(kind == 1 ? previous[i] + (random() % 5) : i * 7 + y);
      else if (aRecipe.Sprinkle > 0)
        row[i] = random() % aRecipe.Sprinkle == 0
                     ? static_cast<uint8_t>(random() & 0xFF)
                     : static_cast<uint8_t>(200 + (i / aChannels + y) % 4 * 10 + i % aChannels);
      else
        row[i] = kind == 0 ? uint8_t{250}
                           : static_cast<uint8_t>(kind == 1 ? previous[i] + (i / aChannels % 7 == 0)
                                                            : i / aChannels * 5 + y * 3);
    }
    for (uint32_t x = 0; x < aWidth; ++x) {
      const uint8_t* p = row.data() + size_t{x} * aChannels;
      png.Pixels.SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                          Color32(p[0], p[1], p[2], aChannels == 4 ? p[3] : 0xFF));
    }
    const uint8_t filter = static_cast<int>(y) == aBadFilterRow ? 5
                           : aRecipe.Filter >= 0           ? static_cast<uint8_t>(aRecipe.Filter)
                                                           : static_cast<uint8_t>((y + aSeed) % 5);
    raw.push_back(filter);
    for (size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= aChannels ? row[i - aChannels] : 0;
      const int b = previous[i];
      const int c = i >= aChannels ? previous[i - aChannels] : 0;
      int predictor = 0;
      switch (filter) {
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: {
          const int pa = std::abs(b - c);
          const int pb = std::abs(a - c);
          const int pc = std::abs(a + b - 2 * c);
          predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
          break;
        }
        default: break;
      }
      raw.push_back(static_cast<uint8_t>(row[i] - predictor));
    }
    previous = row;
  }
  if (aShort) raw.resize(raw.size() - rowBytes);
  const std::vector<uint8_t> deflated = ZlibStream(raw, aRecipe);
  png.StreamBytes = deflated.size();

  png.Bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32BE(header, aWidth);
  Put32BE(header, aHeight);
  header.insert(header.end(), {8, static_cast<uint8_t>(aChannels == 3 ? 2 : 6), 0, 0, 0});
  AppendPngChunk(png.Bytes, "IHDR", header);
  AppendPngChunk(png.Bytes, "sRGB", {0});
  if (aText) AppendPngChunk(png.Bytes, "tEXt", {'T', 'i', 't', 'l', 'e', 0, 'p', 'a', 'g', 'e'});
  if (aRecipe.EmptyFirstChunk) AppendPngChunk(png.Bytes, "IDAT", {});
  for (size_t at = 0; at < deflated.size(); at += aChunkBytes) {
    const size_t end = std::min(deflated.size(), at + aChunkBytes);
    AppendPngChunk(png.Bytes, "IDAT", std::vector<uint8_t>(deflated.begin() + static_cast<std::ptrdiff_t>(at),
                                                           deflated.begin() + static_cast<std::ptrdiff_t>(end)));
    if (at == 0 && aChunkBytes < deflated.size()) AppendPngChunk(png.Bytes, "IDAT", {});
  }
  AppendPngChunk(png.Bytes, "IEND", {});
  return png;
}

void ExpectSamePixels(const TBitmap32& aGot, const TBitmap32& aWant, const std::string& aName) {
  ASSERT_EQ(aGot.Width(), aWant.Width()) << aName;
  ASSERT_EQ(aGot.Height(), aWant.Height()) << aName;
  int32_t wrong = 0;
  for (int32_t y = 0; y < aWant.Height(); ++y)
    for (int32_t x = 0; x < aWant.Width(); ++x)
      if (aGot.Pixel(x, y) != aWant.Pixel(x, y) && ++wrong <= 3)
        ADD_FAILURE() << aName << " (" << x << ", " << y << "): " << std::hex << aGot.Pixel(x, y) << " for "
                      << aWant.Pixel(x, y);
  EXPECT_EQ(wrong, 0) << aName;
}

// "refused", or the decoded pixels as text.
std::string DecodeOutcome(const std::vector<uint8_t>& aBytes) {
  TBitmap32 b;
  try {
    TImageDecoder::Create(aBytes, "test")->DecodeFrame(0, b);
  } catch (const EInvalidGraphic&) {
    return "refused";
  }
  std::string text = std::to_string(b.Width()) + "x" + std::to_string(b.Height());
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) text += " " + std::to_string(b.Pixel(x, y));
  return text;
}

TEST(ImageCodecs, PngRowsOfEveryFilterComeBackAsWritten) {
  struct TCase {
    uint32_t Width, Height, Channels, Seed;
    size_t ChunkBytes;
  };
  const TCase cases[] = {{1, 7, 3, 1, 1 << 20}, {37, 23, 3, 2, 1 << 20}, {64, 40, 4, 3, 1 << 20},
                         {29, 31, 4, 4, 97},    {300, 11, 3, 5, 1000},   {5, 5, 4, 6, 1}};
  for (const TCase& c : cases) {
    const std::string name = std::to_string(c.Width) + "x" + std::to_string(c.Height) + "x" +
                             std::to_string(c.Channels) + " in chunks of " + std::to_string(c.ChunkBytes);
    const TFilteredPng plain = FilteredPng(c.Width, c.Height, c.Channels, c.Seed, false, c.ChunkBytes);
    ExpectSamePixels(Decode(plain.Bytes), plain.Pixels, name);
    const TFilteredPng text = FilteredPng(c.Width, c.Height, c.Channels, c.Seed, true, c.ChunkBytes);
    ExpectSamePixels(Decode(text.Bytes), plain.Pixels, name + " with text");
    // Damaged rows: the plain file is judged as libpng judges the same rows.
    const TFilteredPng badFilter[] = {
        FilteredPng(c.Width, c.Height, c.Channels, c.Seed, false, c.ChunkBytes, static_cast<int>(c.Height / 2)),
        FilteredPng(c.Width, c.Height, c.Channels, c.Seed, true, c.ChunkBytes, static_cast<int>(c.Height / 2))};
    EXPECT_EQ(DecodeOutcome(badFilter[0].Bytes), DecodeOutcome(badFilter[1].Bytes)) << name << ": filter 5";
    EXPECT_EQ(DecodeOutcome(badFilter[0].Bytes), "refused") << name << ": filter 5";
    const TFilteredPng cut[] = {FilteredPng(c.Width, c.Height, c.Channels, c.Seed, false, c.ChunkBytes, -1, true),
                                FilteredPng(c.Width, c.Height, c.Channels, c.Seed, true, c.ChunkBytes, -1, true)};
    EXPECT_EQ(DecodeOutcome(cut[0].Bytes), DecodeOutcome(cut[1].Bytes)) << name << ": a row missing";
  }
}

// The reader's own decoding of plain files against libpng's (the same rows
// in a file with a text chunk, which only libpng reads): RGB and RGBA, every
// filter type alone and in turn, widths and heights of one pixel, odd
// widths, streams that fit into the picture's own memory and streams that
// do not (noise, stored blocks), small zlib windows, image data in one chunk
// or many, an empty chunk before them. Damaged streams (a wrong Adler-32,
// bytes after the stream's end, a row missing, distances further back than
// the declared window) end as libpng ends them.
TEST(ImageCodecs, PlainPngDecodingMatchesLibpng) {
  struct TCase {
    uint32_t Width, Height, Channels;
    size_t ChunkBytes;
    TPngRecipe Recipe;
  };
  auto recipe = [](int aFilter, bool aNoise, int aLevel = 6, int aWindowBits = 15) {
    TPngRecipe r;
    r.Filter = aFilter;
    r.Noise = aNoise;
    r.Level = aLevel;
    r.WindowBits = aWindowBits;
    return r;
  };
  std::vector<TCase> cases;
  for (const uint32_t channels : {3u, 4u}) {
    for (int filter = -1; filter <= 4; ++filter) {
      cases.push_back({167, 45, channels, 1 << 20, recipe(filter, false)});
      cases.push_back({67, 29, channels, 500, recipe(filter, true)});
      cases.push_back({1, 9, channels, 1 << 20, recipe(filter, false)});
      cases.push_back({13, 1, channels, 1 << 20, recipe(filter, false)});
    }
    cases.push_back({1, 1, channels, 1 << 20, recipe(4, false)});
    cases.push_back({2, 2, channels, 3, recipe(-1, false)});
    cases.push_back({301, 40, channels, 8192, recipe(4, false)});
    cases.push_back({301, 40, channels, 1000, recipe(-1, false)});
    cases.push_back({301, 40, channels, 8192, recipe(4, false, 0)});
    cases.push_back({45, 20, channels, 1 << 20, recipe(-1, false, 9, 9)});
    TPngRecipe emptyFirst = recipe(4, false);
    emptyFirst.EmptyFirstChunk = true;
    cases.push_back({301, 40, channels, 1 << 20, emptyFirst});
    cases.push_back({67, 29, channels, 500, emptyFirst});
  }
  int fitting = 0;
  int notFitting = 0;
  for (const TCase& c : cases) {
    const uint32_t seed = c.Width * 31 + c.Height;
    const std::string name = std::to_string(c.Width) + "x" + std::to_string(c.Height) + "x" +
                             std::to_string(c.Channels) + " filter " + std::to_string(c.Recipe.Filter) +
                             (c.Recipe.Noise ? " noisy" : "") + " level " + std::to_string(c.Recipe.Level) +
                             " window " + std::to_string(c.Recipe.WindowBits) + " chunks of " +
                             std::to_string(c.ChunkBytes);
    const TFilteredPng plain = FilteredPng(c.Width, c.Height, c.Channels, seed, false, c.ChunkBytes, -1, false, c.Recipe);
    const TFilteredPng text = FilteredPng(c.Width, c.Height, c.Channels, seed, true, c.ChunkBytes, -1, false, c.Recipe);
    ExpectSamePixels(Decode(text.Bytes), plain.Pixels, name + " by libpng");
    ExpectSamePixels(Decode(plain.Bytes), plain.Pixels, name);
    // An RGB picture's stream fits into its own memory when it is no longer
    // than one byte per pixel less a byte per row.
    if (c.Channels == 3 && c.Recipe.WindowBits == 15)
      ++(plain.StreamBytes <= size_t{c.Height} * (c.Width - 1) ? fitting : notFitting);

    TPngRecipe damaged = c.Recipe;
    damaged.BadAdler = true;
    EXPECT_EQ(DecodeOutcome(FilteredPng(c.Width, c.Height, c.Channels, seed, false, c.ChunkBytes, -1, false, damaged).Bytes),
              DecodeOutcome(FilteredPng(c.Width, c.Height, c.Channels, seed, true, c.ChunkBytes, -1, false, damaged).Bytes))
        << name << ": wrong Adler-32";
    damaged.BadAdler = false;
    damaged.TrailingBytes = 5;
    EXPECT_EQ(DecodeOutcome(FilteredPng(c.Width, c.Height, c.Channels, seed, false, c.ChunkBytes, -1, false, damaged).Bytes),
              DecodeOutcome(FilteredPng(c.Width, c.Height, c.Channels, seed, true, c.ChunkBytes, -1, false, damaged).Bytes))
        << name << ": bytes after the stream";
    EXPECT_EQ(DecodeOutcome(FilteredPng(c.Width, c.Height, c.Channels, seed, false, c.ChunkBytes, -1, true, c.Recipe).Bytes),
              DecodeOutcome(FilteredPng(c.Width, c.Height, c.Channels, seed, true, c.ChunkBytes, -1, true, c.Recipe).Bytes))
        << name << ": a row missing";
  }
  EXPECT_GE(fitting, 8);
  EXPECT_GE(notFitting, 8);

  // A stream made with the largest window whose header declares 256 bytes:
  // its rows (900 bytes and more) repeat further back than that, which
  // libpng refuses ("invalid distance too far back"), in one chunk or many,
  // after an empty one or not.
  for (const uint32_t channels : {3u, 4u}) {
    for (const bool emptyFirst : {false, true}) {
      for (const size_t chunkBytes : {size_t{1} << 20, size_t{700}}) {
        TPngRecipe farBack = recipe(0, false);
        farBack.DeclaredWindowBits = 8;
        farBack.EmptyFirstChunk = emptyFirst;
        const std::string name = std::to_string(channels) + " channels, chunks of " + std::to_string(chunkBytes) +
                                 (emptyFirst ? ", an empty one first" : "");
        const TFilteredPng plain = FilteredPng(301, 40, channels, 7, false, chunkBytes, -1, false, farBack);
        const TFilteredPng text = FilteredPng(301, 40, channels, 7, true, chunkBytes, -1, false, farBack);
        EXPECT_EQ(DecodeOutcome(text.Bytes), "refused") << name << " by libpng";
        EXPECT_EQ(DecodeOutcome(plain.Bytes), "refused") << name;
      }
    }
  }
}

// Paeth rows unfiltered four at a time in AVX2 lanes give the pixels of two
// at a time in SSE2 lanes and of the file: widths from one pixel, heights
// where the four-row way covers all rows, some or none (it stops where the
// rows it writes would reach filtered bytes not yet read), streams that fit
// into the picture's own block.
TEST(ImageCodecs, PaethRowsInWideLanesMatchNarrowLanes) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_TRUE(image_detail::PngQuarterLanesInUse());
  }
#endif
  struct TRestoreLanes {
    ~TRestoreLanes() { image_detail::AllowPngQuarterLanes(true); }
  } restore;
  TPngRecipe recipe;
  recipe.Filter = 4;
  recipe.Noise = false;
  recipe.Sprinkle = 64;
  int fitting = 0;
  for (const uint32_t width : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 13u, 64u, 167u, 301u}) {
    for (const uint32_t height : {4u, 5u, 7u, 16u, 31u, 60u}) {
      const std::string name = std::to_string(width) + "x" + std::to_string(height);
      const TFilteredPng png = FilteredPng(width, height, 3, width * 7 + height, false, 1 << 20, -1, false, recipe);
      fitting += png.StreamBytes <= size_t{height} * (width - 1);
      for (const bool wide : {true, false}) {
        image_detail::AllowPngQuarterLanes(wide);
        ExpectSamePixels(Decode(png.Bytes), png.Pixels, name + (wide ? " wide lanes" : " narrow lanes"));
      }
    }
  }
  EXPECT_GE(fitting, 30) << fitting;
}

// The PNG reader fills a bitmap whose pixels it does not clear first: every
// pixel must come from the file, even where the memory held an old picture,
// and a file refused part way through its rows leaves the caller's bitmap as
// it was (size and pixels).
TEST(ImageCodecs, PngPixelsComeOnlyFromTheFile) {
  for (const uint32_t channels : {3u, 4u}) {
    const std::string name = std::to_string(channels) + " channels";
    const TFilteredPng png = FilteredPng(61, 47, channels, 9, false, 1 << 20);
    for (int round = 0; round < 3; ++round) {
      {
        // Freed just before the decoder asks for a block of the same size.
        TBitmap32 old(61, 47);
        old.Clear(0x5A3C0F96u);
      }
      ExpectSamePixels(Decode(png.Bytes), png.Pixels, name);
    }
    TBitmap32 reused(61, 47);
    reused.Clear(0x5A3C0F96u);
    TImageDecoder::Create(png.Bytes, "test")->DecodeFrame(0, reused);
    ExpectSamePixels(reused, png.Pixels, name + " over an old picture");

    const TFilteredPng refused[] = {FilteredPng(61, 47, channels, 9, false, 1 << 20, 46),
                                    FilteredPng(61, 47, channels, 9, false, 1 << 20, -1, true)};
    for (const TFilteredPng& bad : refused) {
      TBitmap32 kept(3, 2);
      kept.Clear(0xFF102030u);
      EXPECT_THROW(TImageDecoder::Create(bad.Bytes, "test")->DecodeFrame(0, kept), EInvalidGraphic) << name;
      ASSERT_EQ(kept.Width(), 3) << name;
      ASSERT_EQ(kept.Height(), 2) << name;
      for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(kept.Bits()[i], 0xFF102030u) << name;
    }
  }
}

int WriteGifToMemory(GifFileType* aGif, const GifByteType* aBuffer, int aLength) {
  auto* out = static_cast<std::vector<uint8_t>*>(aGif->UserData);
  out->insert(out->end(), aBuffer, aBuffer + aLength);
  return aLength;
}

// Frames are read when asked for: a damaged frame does not stop the others,
// later frames sit where their header puts them (clipped by the screen), and
// interlaced rows come back in order.
TEST(ImageCodecs, GifFramesAreDecodedWhenAskedFor) {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, WriteGifToMemory, &error);
  ASSERT_NE(gif, nullptr);
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifSetGifVersion(gif, true);
  ASSERT_EQ(EGifPutScreenDesc(gif, 6, 7, 2, 0, map), GIF_OK);
  // Frame 0 covers the screen: index (x + y) % 4.
  ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 6, 7, false, nullptr), GIF_OK);
  for (int y = 0; y < 7; ++y) {
    GifPixelType row[6];
    for (int x = 0; x < 6; ++x) row[x] = static_cast<GifPixelType>((x + y) % 4);
    ASSERT_EQ(EGifPutLine(gif, row, 6), GIF_OK);
  }
  // Frame 1: 3 x 6 at (4, 2), interlaced, index 0 transparent; it reaches one
  // column and one row past the screen. Index 1 + (x + y) % 3, 0 at (0, 0).
  const GifByteType control[4] = {0x01, 0, 0, 0};
  ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
  ASSERT_EQ(EGifPutImageDesc(gif, 4, 2, 3, 6, true, nullptr), GIF_OK);
  auto frame1 = [](int x, int y) { return x == 0 && y == 0 ? 0 : 1 + (x + y) % 3; };
  for (int y : {0, 4, 2, 1, 3, 5}) {
    GifPixelType row[3];
    for (int x = 0; x < 3; ++x) row[x] = static_cast<GifPixelType>(frame1(x, y));
    ASSERT_EQ(EGifPutLine(gif, row, 3), GIF_OK);
  }
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
  // Frame 2: 2 x 2 whose data ends (LZW clear, then end) before its pixels.
  ASSERT_EQ(bytes.back(), ';');
  bytes.pop_back();
  bytes.insert(bytes.end(), {',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 1, 0x2C, 0, ';'});

  auto decoder = TImageDecoder::Create(bytes, "frames");
  ASSERT_EQ(decoder->FrameCount(), 3u);
  const TColor32 opaque[4] = {clBlack32, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  TBitmap32 frame;
  decoder->DecodeFrame(1, frame);
  ASSERT_EQ(frame.Width(), 6);
  ASSERT_EQ(frame.Height(), 7);
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      const bool inside = x >= 4 && y >= 2 && frame1(x - 4, y - 2) != 0;
      EXPECT_EQ(frame.Pixel(x, y), inside ? opaque[frame1(x - 4, y - 2)] : 0u) << x << "," << y;
    }
  }
  EXPECT_THROW(decoder->DecodeFrame(2, frame), EInvalidGraphic);
  EXPECT_EQ(frame.Width(), 6);
  decoder->DecodeFrame(0, frame);
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(frame.Pixel(x, y), opaque[(x + y) % 4]) << x << "," << y;
  }
}

// Only the rows of a frame that lie on the screen are decoded: a frame of
// 1 x 60000 pixels on a 1 x 1 screen whose codes turn invalid after its first
// pixel decodes (it used to be decoded to its last row and refused), and
// twelve of them no longer cost twelve whole frames.
TEST(ImageCodecs, GifRowsBelowTheScreenAreNotDecoded) {
  std::vector<uint8_t> coded(1000, 0xFF);
  coded[0] = 0xC4;  // 3-bit codes: clear, pixel 0, then 7, a code not yet defined
  const std::vector<uint8_t> bytes = GifWithFrame(1, 1, 1, 60000, coded);
  auto decoder = TImageDecoder::Create(bytes, "tall");
  TBitmap32 frame;
  decoder->DecodeFrame(0, frame);
  ASSERT_EQ(frame.Width(), 1);
  ASSERT_EQ(frame.Height(), 1);
  EXPECT_EQ(frame.Pixel(0, 0), clBlack32);
  // With the screen as tall as the frame the bad codes are reached.
  EXPECT_NE(DecodeError(GifWithFrame(1, 60000, 1, 60000, coded)), "");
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

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
