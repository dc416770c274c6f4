// Helpers of the image tests (header only, shared with the template tests): a
// temporary folder per test, file bytes, and multi-page TIFF files written
// straight through libtiff.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bitmap32.h"

namespace quillane::test_support {

// Gives tests a scratch directory tied to an object's lifetime, with the means to fill it and read
// files back. A test keeps a TTempFolder alive, asks File for a full path and passes that to
// WriteBytes or WriteTiff; FileBytes returns the raw contents for comparison. SolidBitmap supplies
// simple pages for WriteTiff. The destructor removes the directory with its contents, so paths
// taken from it must not be used after that.
class TTempFolder {
 public:
  TTempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and fPath can
    // be set only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    fPath = pattern;
  }
  ~TTempFolder() {
    // The overload taking an error code reports file system errors there instead of throwing out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  // A copy would delete the directory while the other object still uses it.
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  std::string File(const std::string& aName) const { return (fPath / aName).string(); }
  const std::filesystem::path& Path() const { return fPath; }
  size_t EntryCount() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fPath)) ++n;
    return n;
  }

 private:
  std::filesystem::path fPath;
};

// A file that can't be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> FileBytes(const std::string& aFileName) {
  std::ifstream in(aFileName, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& aFileName, const std::vector<uint8_t>& aBytes) {
  std::ofstream out(aFileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(aBytes.data()), static_cast<std::streamsize>(aBytes.size()));
}

// One TIFF page: 8-bit RGB from the bitmap, or 1-bit (min-is-white) where
// every pixel darker than mid-grey is black.
struct TTiffPage {
  TBitmap32 Bitmap;
  bool Bilevel = false;
};

inline void WriteTiff(const std::string& aFileName, const std::vector<TTiffPage>& aPages) {
  TIFF* tiff = TIFFOpen(aFileName.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (const TTiffPage& page : aPages) {
    const uint32_t width = static_cast<uint32_t>(page.Bitmap.Width());
    const uint32_t height = static_cast<uint32_t>(page.Bitmap.Height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8u);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, aPages.size() > 1 ? FILETYPE_PAGE : 0u);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row;
    if (page.Bilevel) {
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      // Rounds up to whole bytes: a width of 10 gives (10 + 7) / 8 = 2.
      row.assign((width + 7) / 8, 0);
    } else {
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      row.assign(width * 3, 0);
    }
    for (uint32_t y = 0; y < height; ++y) {
      // Bilevel pixels are only ORed in, so black bits of the previous row would otherwise remain;
      // a zero bit is white here.
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < width; ++x) {
        const TColor32 c = page.Bitmap.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
        if (page.Bilevel) {
          // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. Green
          // alone decides the brightness.
          if (GreenComponent(c) < 128) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        } else {
          row[3 * x] = RedComponent(c);
          row[3 * x + 1] = GreenComponent(c);
          row[3 * x + 2] = BlueComponent(c);
        }
      }
      ASSERT_GE(TIFFWriteScanline(tiff, row.data(), y, 0), 0);
    }
    // Finishes this page and starts an empty directory, which is why the tags are set again for
    // each page.
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
  }
  TIFFClose(tiff);
}

// A bitmap of the given size filled with one colour, with a distinct pixel at (1, 0).
inline TBitmap32 SolidBitmap(int32_t aWidth, int32_t aHeight, TColor32 aColor, TColor32 aMark = clBlack32) {
  TBitmap32 b(aWidth, aHeight);
  b.Clear(aColor);
  // A bitmap one pixel wide has no column 1 and stays plain.
  if (aWidth > 1) b.SetPixel(1, 0, aMark);
  return b;
}

}  // namespace quillane::test_support
