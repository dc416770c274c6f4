// PNG through libpng's simplified interface, which reports every failure as a
// result instead of jumping out of the caller; the plain files the program
// writes itself are decoded here, with libdeflate's whole-buffer inflater.
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLANE_PNG_AVX2 1
#include <immintrin.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/image_internal.h"
#include "rtl/processor_features.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace image_detail {
namespace {

// What the chunks before IEND say, read before libpng sees the data.
struct TPngChunks {
  TImageResolution Resolution;  // from a pHYs chunk before the image data
  uint64_t ImageDataBytes = 0;  // all IDAT chunks together
};

// Walks the chunks and refuses one that claims more bytes than remain: libpng
// allocates and clears a text chunk's claimed length before it finds the data
// short. The rest of the checking is libpng's.
TPngChunks ReadPngChunks(const std::vector<uint8_t>& aData, const std::string& aName) {
  TPngChunks result;
  bool pastImageData = false;
  bool sawResolution = false;
  size_t at = 8;
  while (at + 8 <= aData.size()) {
    const uint64_t length = GetU32BE(aData.data() + at);
    const uint8_t* type = aData.data() + at + 4;
    if (length + 12 > aData.size() - at) {
      RaiseDamaged(TImageFormat::ifPng, aName,
                   "a chunk claims " + std::to_string(length) + " bytes, more than the file holds");
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      pastImageData = true;
      result.ImageDataBytes += length;
    } else if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && !pastImageData && !sawResolution) {
      sawResolution = true;
      const uint8_t* p = aData.data() + at + 8;
      if (p[8] == 1) {  // unit: metre
        result.Resolution.DpiX = GetU32BE(p) * 0.0254;
        result.Resolution.DpiY = GetU32BE(p + 4) * 0.0254;
      }
    }
    at += 12 + static_cast<size_t>(length);
  }
  return result;
}

// Deflate spends at least two bits (a length and a distance code) on at most
// 258 bytes, so n bytes of image data inflate to at most 1032 n bytes; a
// header that claims more pixels than that holds at the bits a pixel its
// depth and colour type give is refused before the bitmap is made.
bool ImageDataCanHold(uint64_t aDataBytes, uint64_t aPixels, uint64_t aBitsPerPixel) {
  return aPixels * aBitsPerPixel / 8 <= (aDataBytes + 1) * 1032;
}

// The bits a pixel takes in the image data, from the header (the first chunk,
// which the library has checked): grey 1, RGB 3, palette 1, grey and alpha 2,
// RGBA 4 samples of the bit depth.
uint64_t PngBitsPerPixel(const std::vector<uint8_t>& aData) {
  constexpr uint8_t kSamples[] = {1, 0, 3, 1, 2, 0, 4};
  const uint8_t depth = aData[24];
  const uint8_t colourType = aData[25];
  return colourType < std::size(kSamples) && kSamples[colourType] ? uint64_t{depth} * kSamples[colourType] : 1;
}

// Unfiltering a row of 8-bit RGB (kBpp 3) or RGBA (kBpp 4) pixels straight
// into $AARRGGBB words, a pixel at a time: the row above is read back from
// the words already written (channel order does not matter to the filters,
// which work on each byte with its own neighbours), so each row is touched
// once. aIn holds the filtered bytes after the filter type; aUp the row
// above (zeros for the first row). The last pixel reads exactly its own
// bytes; the others read four bytes, so that aIn may end with the row.
// Writing pixel x overwrites no input byte of a later pixel when aOut runs
// at most one byte per pixel ahead of aIn (see DecodePlainPng).
#if defined(__SSE2__)
// The Paeth predictor in 16-bit lanes (bytes 0 to 255): of pa = |b - c|,
// pb = |a - c| and pc = |a + b - 2c| it is a when pa is the smallest, else b
// when pb is, else c. The lanes hold at most 510, so signed comparisons are
// exact.
inline __m128i PaethLanes(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c);
  const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(c, b));
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i ca = _mm_sub_epi16(c, a);
  const __m128i pb = _mm_max_epi16(ac, ca);
  const __m128i pc = _mm_max_epi16(_mm_add_epi16(ac, bc), _mm_sub_epi16(ca, bc));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
  return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}

// The file's R, G, B(, A) bytes (the low kBpp bytes of aBytes) as 16-bit
// lanes in the words' order B, G, R, A.
inline __m128i PngPixelLanes(uint32_t aBytes) {
  return _mm_shufflelo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(aBytes)), _mm_setzero_si128()), _MM_SHUFFLE(3, 0, 1, 2));
}

template <int kBpp, int kFilter>
void UnfilterPngRowToWords(const uint8_t* aIn, const TColor32* aUp, TColor32* aOut, uint32_t aWidth) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(kBpp == 3 ? static_cast<int>(0xFF000000u) : 0);
  auto loadWord = [&](const TColor32* aWord) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*aWord)), zero);
  };
  __m128i a = zero;  // the pixel to the left, and the one above it
  __m128i c = zero;
  auto step = [&](uint32_t x, __m128i aFiltered) __attribute__((always_inline)) {
    __m128i predictor = zero;
    if constexpr (kFilter == 1) {
      predictor = a;
    } else if constexpr (kFilter == 2) {
      predictor = loadWord(aUp + x);
    } else if constexpr (kFilter == 3) {
      predictor = _mm_srli_epi16(_mm_add_epi16(a, loadWord(aUp + x)), 1);
    } else if constexpr (kFilter == 4) {
      const __m128i b = loadWord(aUp + x);
      predictor = PaethLanes(a, b, c);
      c = b;
    }
    // Byte-wise addition: modulo 256 in each lane, the high bytes stay 0.
    const __m128i value = _mm_add_epi8(aFiltered, predictor);
    const auto word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(_mm_packus_epi16(value, zero), opaque)));
    std::memcpy(aOut + x, &word, 4);
    a = value;
  };
  const uint32_t last = aWidth - 1;
  for (uint32_t x = 0; x < last; ++x) {
    uint32_t bytes = 0;
    std::memcpy(&bytes, aIn + size_t{x} * kBpp, 4);
    step(x, PngPixelLanes(bytes));
  }
  uint32_t bytes = 0;
  std::memcpy(&bytes, aIn + size_t{last} * kBpp, kBpp);
  step(last, PngPixelLanes(bytes));
}
#else
template <int kBpp, int kFilter>
void UnfilterPngRowToWords(const uint8_t* aIn, const TColor32* aUp, TColor32* aOut, uint32_t aWidth) {
  // Channels in the words' order: B, G, R, A from the file's R, G, B, A.
  constexpr int kSource[4] = {2, 1, 0, 3};
  int32_t left[4] = {0, 0, 0, 0};
  int32_t upLeft[4] = {0, 0, 0, 0};
  for (uint32_t x = 0; x < aWidth; ++x) {
    const uint8_t* in = aIn + size_t{x} * kBpp;
    const TColor32 upWord = aUp[x];
    TColor32 word = kBpp == 3 ? 0xFF000000u : 0;
    for (int k = 0; k < kBpp; ++k) {
      const int32_t a = left[k];
      const int32_t b = static_cast<int32_t>((upWord >> (8 * k)) & 0xFF);
      const int32_t c = upLeft[k];
      int32_t predictor = 0;
      if constexpr (kFilter == 1) predictor = a;
      if constexpr (kFilter == 2) predictor = b;
      if constexpr (kFilter == 3) predictor = (a + b) >> 1;
      if constexpr (kFilter == 4) {
        const int32_t pa = std::abs(b - c);
        const int32_t pb = std::abs(a - c);
        const int32_t pc = std::abs(a + b - 2 * c);
        predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
      }
      const int32_t value = (in[kSource[k]] + predictor) & 0xFF;
      word |= static_cast<TColor32>(value) << (8 * k);
      left[k] = value;
      upLeft[k] = b;
    }
    aOut[x] = word;
  }
}
#endif

#if defined(__SSE2__)
// Two rows of Paeth filtering at once: their dependencies run along the row
// (each pixel needs the one to its left), so the second row follows the
// first a pixel behind, in the upper half of the same lanes: at step t the
// lower half is pixel t of the first row, the upper half pixel t - 1 of the
// second, whose b and c are the first row's pixels t - 1 and t - 2, just
// computed. The same additions and choices as a row at a time, twice as
// many per step. Input and output as UnfilterPngRowToWords, aIn1 and aOut1
// the second row's.
template <int kBpp>
void UnfilterPngPaethPairToWords(const uint8_t* aIn0, const uint8_t* aIn1, const TColor32* aUp, TColor32* aOut0,
                                 TColor32* aOut1, uint32_t aWidth) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(kBpp == 3 ? static_cast<int>(0xFF000000u) : 0);
  const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
  __m128i a = zero;
  __m128i c = zero;
  // aFiltered0/1: the bytes of pixel t of the first row and t - 1 of the second.
  auto step = [&](uint32_t t, uint32_t aFiltered0, uint32_t aFiltered1) __attribute__((always_inline)) {
    const __m128i up = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(t < aWidth ? aUp[t] : 0)), zero);
    const __m128i b = _mm_unpacklo_epi64(up, a);
    const __m128i filtered = _mm_unpacklo_epi64(PngPixelLanes(aFiltered0), PngPixelLanes(aFiltered1));
    const __m128i value = _mm_add_epi8(filtered, PaethLanes(a, b, c));
    const auto words = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(_mm_packus_epi16(value, zero), opaque)));
    if (t < aWidth) aOut0[t] = static_cast<TColor32>(words);
    if (t > 0) aOut1[t - 1] = static_cast<TColor32>(words >> 32);
    a = value;
    c = b;
  };
  auto bytesAt = [](const uint8_t* aRow, uint32_t aPixel, bool aLast) {
    uint32_t bytes = 0;
    std::memcpy(&bytes, aRow + size_t{aPixel} * kBpp, aLast ? kBpp : 4);
    return bytes;
  };
  // Step 0 has no second-row pixel: its lanes must read as the zeros left
  // of the row.
  step(0, bytesAt(aIn0, 0, aWidth == 1), 0);
  a = _mm_and_si128(a, lowHalf);
  uint32_t t = 1;
  for (; t + 1 < aWidth; ++t) step(t, bytesAt(aIn0, t, false), bytesAt(aIn1, t - 1, false));
  if (t < aWidth) {
    step(t, bytesAt(aIn0, t, true), bytesAt(aIn1, t - 1, false));
    ++t;
  }
  step(t, 0, bytesAt(aIn1, t - 1, true));
}
#endif

#if defined(QUILLANE_PNG_AVX2)
// Four rows of Paeth filtering at once, each a pixel behind the one above
// it, in the four 64-bit quarters of AVX2 lanes: at step t quarter k is
// pixel t - k of row k, whose b and c are pixels t - k and t - k - 1 of row
// k - 1, computed in quarter k - 1 at the two steps before. The same
// additions and choices as a row at a time. A quarter whose row has not
// begun computes zeros from its zero input and neighbours, which are the
// zeros left of its row; one past its row's end computes what no row
// reads. Input and output as UnfilterPngRowToWords, four rows of each.
__attribute__((target("avx2"))) inline __m256i PaethQuarterLanes(__m256i a, __m256i b, __m256i c) {
  const __m256i bc = _mm256_sub_epi16(b, c);
  const __m256i pa = _mm256_max_epi16(bc, _mm256_sub_epi16(c, b));
  const __m256i ac = _mm256_sub_epi16(a, c);
  const __m256i ca = _mm256_sub_epi16(c, a);
  const __m256i pb = _mm256_max_epi16(ac, ca);
  const __m256i pc = _mm256_max_epi16(_mm256_add_epi16(ac, bc), _mm256_sub_epi16(ca, bc));
  const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  const __m256i takeC = _mm256_cmpgt_epi16(pb, pc);
  const __m256i bOrC = _mm256_or_si256(_mm256_and_si256(takeC, c), _mm256_andnot_si256(takeC, b));
  return _mm256_or_si256(_mm256_and_si256(notA, bOrC), _mm256_andnot_si256(notA, a));
}

__attribute__((target("avx2"))) void UnfilterPngPaethQuadToWords(const uint8_t* const aIn[4], const TColor32* aUp,
                                                                 TColor32* const aOut[4], uint32_t aWidth) {
  // The file's R, G, B bytes of four pixels as B, G, R, 0 in 16-bit lanes.
  const __m128i order = _mm_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  __m256i a = zero;
  __m256i c = zero;
  const uint64_t steps = uint64_t{aWidth} + 3;
  for (uint64_t t = 0; t < steps; ++t) {
    // Every quarter on a pixel before its row's last: four bytes each.
    const bool inner = t >= 3 && t + 1 < aWidth;
    uint32_t bytes[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const uint64_t pixel = t - static_cast<uint64_t>(k);
      if (inner) {
        std::memcpy(&bytes[k], aIn[k] + pixel * 3, 4);
      } else if (t >= static_cast<uint64_t>(k) && pixel < aWidth) {
        std::memcpy(&bytes[k], aIn[k] + pixel * 3, pixel + 1 < aWidth ? 4 : 3);
      }
    }
    const __m128i input = _mm_setr_epi32(static_cast<int>(bytes[0]), static_cast<int>(bytes[1]),
                                         static_cast<int>(bytes[2]), static_cast<int>(bytes[3]));
    const __m256i filtered = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(input, order));
    const __m256i up = _mm256_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(t < aWidth ? aUp[t] : 0)));
    const __m256i b = _mm256_blend_epi32(_mm256_permute4x64_epi64(a, _MM_SHUFFLE(2, 1, 0, 0)), up, 0x03);
    // Byte-wise addition: modulo 256 in each lane, the high bytes stay 0.
    const __m256i value = _mm256_add_epi8(filtered, PaethQuarterLanes(a, b, c));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(value, zero), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i words = _mm_or_si128(_mm256_castsi256_si128(packed), opaque);
    const TColor32 word[4] = {static_cast<TColor32>(_mm_cvtsi128_si32(words)),
                              static_cast<TColor32>(_mm_extract_epi32(words, 1)),
                              static_cast<TColor32>(_mm_extract_epi32(words, 2)),
                              static_cast<TColor32>(_mm_extract_epi32(words, 3))};
    for (int k = 0; k < 4; ++k) {
      const uint64_t pixel = t - static_cast<uint64_t>(k);
      if (inner || (t >= static_cast<uint64_t>(k) && pixel < aWidth)) aOut[k][pixel] = word[k];
    }
    a = value;
    c = b;
  }
}

std::atomic<bool> gPngQuarterLanesAllowed{true};

// Where the processor has AVX2; the switch is the tests'.
bool UsePngQuarterLanes() {
  return ProcessorHasAvx2() && gPngQuarterLanesAllowed.load(std::memory_order_relaxed);
}
#endif

// One row of any filter type; false for a type PNG does not define.
template <int kBpp>
bool UnfilterPngRow(uint8_t aFilter, const uint8_t* aIn, const TColor32* aUp, TColor32* aOut, uint32_t aWidth) {
  switch (aFilter) {
    case 0: UnfilterPngRowToWords<kBpp, 0>(aIn, aUp, aOut, aWidth); return true;
    case 1: UnfilterPngRowToWords<kBpp, 1>(aIn, aUp, aOut, aWidth); return true;
    case 2: UnfilterPngRowToWords<kBpp, 2>(aIn, aUp, aOut, aWidth); return true;
    case 3: UnfilterPngRowToWords<kBpp, 3>(aIn, aUp, aOut, aWidth); return true;
    case 4: UnfilterPngRowToWords<kBpp, 4>(aIn, aUp, aOut, aWidth); return true;
    default: return false;
  }
}

// Unfilters aHeight rows of filtered bytes (each a filter type and
// aRowBytes bytes) from aRows into aBitmap's rows; false at a filter type
// PNG does not define.
bool UnfilterPngRows(const uint8_t* aRows, size_t aRowBytes, uint32_t aChannels, uint32_t aWidth,
                     uint32_t aHeight, const TColor32* aZeroRow, TBitmap32& aBitmap) {
  const TColor32* up = aZeroRow;
  for (uint32_t y = 0; y < aHeight; ++y) {
    const uint8_t* row = aRows + y * (aRowBytes + 1);
    TColor32* out = aBitmap.ScanLine(static_cast<int32_t>(y));
#if defined(__SSE2__)
    // Two Paeth rows together, where the rows are unfiltered in place (see
    // DecodePlainPng): the second row's word of pixel t - 1, written before
    // the first row's bytes of pixel t + 1 are read, must end before them:
    // 4 w (y + 1) + 4 t <= 4 w h - (3 w + 1) (h - y) + 3 t + 4 for t <= w,
    // which holds when (w - 1) (h - y) >= 5 w - 4.
#if defined(QUILLANE_PNG_AVX2)
    // Four Paeth rows together where the processor has AVX2, under the same
    // rule for four rows: the last row's word of pixel t - 3, written before
    // the first row's bytes of pixel t + 1 are read, must end before them:
    // 4 w (y + 3) + 4 t - 8 <= 4 w h - (3 w + 1) (h - y) + 3 t + 4 for every
    // step t <= w + 1 that has reads after it (the rows below read later
    // bytes still), which holds when (w - 1) (h - y) >= 13 w - 10.
    if (aChannels == 3 && y + 3 < aHeight && uint64_t{aWidth - 1} * (aHeight - y) + 10 >= uint64_t{aWidth} * 13 &&
        UsePngQuarterLanes()) {
      const uint8_t* rows[4];
      TColor32* outs[4];
      bool allPaeth = true;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t* quarterRow = row + k * (aRowBytes + 1);
        allPaeth = allPaeth && quarterRow[0] == 4;
        rows[k] = quarterRow + 1;
        outs[k] = aBitmap.ScanLine(static_cast<int32_t>(y + k));
      }
      if (allPaeth) {
        UnfilterPngPaethQuadToWords(rows, up, outs, aWidth);
        up = outs[3];
        y += 3;
        continue;
      }
    }
#endif
    const uint8_t* next = row + aRowBytes + 1;
    if (aChannels == 3 && row[0] == 4 && y + 1 < aHeight && next[0] == 4 &&
        uint64_t{aWidth - 1} * (aHeight - y) + 4 >= uint64_t{aWidth} * 5) {
      TColor32* nextOut = aBitmap.ScanLine(static_cast<int32_t>(y + 1));
      UnfilterPngPaethPairToWords<3>(row + 1, next + 1, up, out, nextOut, aWidth);
      up = nextOut;
      ++y;
      continue;
    }
#endif
    const bool known = aChannels == 3 ? UnfilterPngRow<3>(row[0], row + 1, up, out, aWidth)
                                      : UnfilterPngRow<4>(row[0], row + 1, up, out, aWidth);
    if (!known) return false;
    up = out;
  }
  return true;
}

// The pixels of a plain 8-bit RGB or RGBA file, non-interlaced, whose
// chunks are IHDR, at most one sRGB and one pHYs before the image data, the
// IDAT run and IEND, every CRC right and the image data one zlib stream that
// holds exactly the rows: what the program's own PNG writer makes. libpng's
// simplified reader gives such a file's bytes unchanged (no gamma to apply,
// alpha not premultiplied); here the rows are unfiltered and packed into
// $AARRGGBB words in one pass. False, with aBitmap untouched, for any other
// file, which libpng then reads (and judges) as before.
bool DecodePlainPng(const std::vector<uint8_t>& aData, TBitmap32& aBitmap) {
  const uint8_t* data = aData.data();
  const size_t size = aData.size();
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  std::vector<std::pair<size_t, uint32_t>> imageData;  // offset and length of each IDAT chunk
  size_t imageDataBytes = 0;
  bool sawSrgb = false;
  bool sawPhys = false;
  bool imageDataDone = false;
  bool ended = false;
  size_t at = 8;
  for (bool first = true; at + 12 <= size && !ended; first = false) {
    const uint32_t length = GetU32BE(data + at);
    if (length > 0x7FFFFFFFu || length > size - at - 12) return false;
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    if (libdeflate_crc32(0, type, size_t{length} + 4) != GetU32BE(body + length)) return false;
    auto is = [type](const char* aType) { return std::memcmp(type, aType, 4) == 0; };
    if (first != is("IHDR")) return false;
    const bool isImageData = is("IDAT");
    if (!isImageData && !imageData.empty()) imageDataDone = true;
    if (first) {
      if (length != 13) return false;
      width = GetU32BE(body);
      height = GetU32BE(body + 4);
      // Bit depth 8; colour type 2 (RGB) or 6 (RGBA); deflate; adaptive
      // filtering; no interlace. libpng's own limit on a side is 1,000,000.
      if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return false;
      if (width == 0 || height == 0 || width > 1000000 || height > 1000000) return false;
      channels = body[9] == 2 ? 3 : 4;
    } else if (isImageData) {
      if (imageDataDone) return false;
      imageData.emplace_back(at + 8, length);
      imageDataBytes += length;
    } else if (is("IEND")) {
      if (length != 0 || imageData.empty()) return false;
      ended = true;
    } else if (is("sRGB")) {
      if (length != 1 || body[0] > 3 || sawSrgb || !imageData.empty()) return false;
      sawSrgb = true;
    } else if (is("pHYs")) {
      if (length != 9 || body[8] > 1 || sawPhys || !imageData.empty()) return false;
      sawPhys = true;
    } else {
      return false;
    }
    at += 12 + static_cast<size_t>(length);
  }
  if (!ended) return false;
  if (uint64_t{width} * height > kMaxImagePixels) return false;

  const size_t rowBytes = static_cast<size_t>(width) * channels;
  const size_t filteredBytes = (rowBytes + 1) * height;
  const size_t bitmapBytes = size_t{width} * height * sizeof(TColor32);
  const std::vector<TColor32> zeroRow(width, 0);
  // Every row below is written in full before the bitmap is handed over,
  // and a file refused part way drops it, so its pixels need no clearing.
  TBitmap32 result;
  result.SetSizeForOverwrite(static_cast<int32_t>(width), static_cast<int32_t>(height));
  AdviseLargeBlock(result.Bits(), bitmapBytes);

  // An RGB picture's filtered rows (3 w + 1 bytes a row) fit in its words
  // (4 w bytes a row): they are inflated as a whole into the end of the
  // bitmap's block and unfiltered from there into the rows from its start,
  // the words of row y ending no later than the filtered bytes of row y + 1
  // begin (4 w (y + 1) <= 4 w h - (3 w + 1) (h - y - 1) for y < h), and
  // within a row each word no later than the next pixel's bytes. The
  // compressed bytes, when the file spreads them over several chunks, are
  // gathered into the room before the filtered rows. Only a stream that
  // declares zlib's largest window takes this way: zlib refuses a distance
  // beyond a smaller declared window, which the whole-buffer inflater does
  // not check. The inflater checks the Adler-32 of the rows.
  // The stream's first byte (its window) is in the first chunk that holds
  // any: an empty chunk before it would put the chunk's CRC in its place.
  const uint8_t* stream = data + imageData.front().first;
  bool wholeWindow = false;
  for (const auto& [offset, length] : imageData) {
    if (length == 0) continue;
    wholeWindow = imageDataBytes >= 2 && (data[offset] >> 4) == 7;
    break;
  }
  const bool lastChunkHoldsData = imageData.back().second > 0;
  const bool fits = channels == 3 && imageDataBytes <= bitmapBytes - filteredBytes;
  if (fits && wholeWindow && lastChunkHoldsData) {
    auto* block = reinterpret_cast<uint8_t*>(result.Bits());
    uint8_t* filtered = block + (bitmapBytes - filteredBytes);
    if (imageData.size() > 1) {
      size_t gathered = 0;
      for (const auto& [offset, length] : imageData) {
        std::memcpy(block + gathered, data + offset, length);
        gathered += length;
      }
      stream = block;
    }
    // (libdeflate's memory counts as operator new's; the functions are set
    // for the process before its first block.)
    [[maybe_unused]] static const bool counted = [] {
      libdeflate_set_memory_allocator(CountedMalloc, CountedFree);
      return true;
    }();
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (inflater == nullptr) throw std::bad_alloc();
    size_t consumed = 0;
    const libdeflate_result status =
        libdeflate_zlib_decompress_ex(inflater, stream, imageDataBytes, filtered, filteredBytes, &consumed, nullptr);
    libdeflate_free_decompressor(inflater);
    // The stream must end right after the rows, with all of the image data.
    if (status != LIBDEFLATE_SUCCESS || consumed != imageDataBytes) return false;
    if (!UnfilterPngRows(filtered, rowBytes, channels, width, height, zeroRow.data(), result)) return false;
    TakePixels(aBitmap, std::move(result));
    return true;
  }

  // Otherwise the rows are inflated one at a time with zlib into one row's
  // filtered bytes.
  std::vector<uint8_t> rows(rowBytes + 1);
  z_stream inflater;
  std::memset(&inflater, 0, sizeof inflater);
  inflater.zalloc = CountedZAlloc;
  inflater.zfree = CountedZFree;
  // Window bits 0: the window the stream declares, as libpng inflates it,
  // so that a distance reaching further back is refused here as there.
  if (inflateInit2(&inflater, 0) != Z_OK) return false;
  struct TInflateEnd {
    z_stream& Stream;
    ~TInflateEnd() { inflateEnd(&Stream); }
  } end{inflater};
  size_t chunk = 0;
  bool streamEnded = false;
  // Fills aOut with exactly aBytes inflated bytes (aBytes 0: runs the
  // stream to its end); false when the stream ends early, fails or runs out
  // of image data first.
  auto inflateInto = [&](uint8_t* aOut, size_t aBytes) {
    uint8_t spare = 0;
    inflater.next_out = aBytes > 0 ? aOut : &spare;
    inflater.avail_out = aBytes > 0 ? static_cast<uInt>(aBytes) : 1;
    for (;;) {
      if (aBytes > 0 && inflater.avail_out == 0) return true;
      if (streamEnded) return false;
      if (inflater.avail_in == 0 && chunk < imageData.size()) {
        inflater.next_in = const_cast<Bytef*>(data + imageData[chunk].first);
        inflater.avail_in = imageData[chunk].second;
        ++chunk;
      }
      const int status = inflate(&inflater, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        streamEnded = true;
        return aBytes > 0 ? inflater.avail_out == 0 : inflater.avail_out == 1;
      }
      if (status != Z_OK) return false;
    }
  };
  const TColor32* up = zeroRow.data();
  for (uint32_t y = 0; y < height; ++y) {
    if (!inflateInto(rows.data(), rowBytes + 1)) return false;
    TColor32* out = result.ScanLine(static_cast<int32_t>(y));
    const bool known = channels == 3 ? UnfilterPngRow<3>(rows[0], rows.data() + 1, up, out, width)
                                     : UnfilterPngRow<4>(rows[0], rows.data() + 1, up, out, width);
    if (!known) return false;
    up = out;
  }
  // The stream must end right after the rows, with all of the image data.
  if (!streamEnded && !inflateInto(nullptr, 0)) return false;
  if (inflater.avail_in != 0 || chunk != imageData.size()) return false;
  TakePixels(aBitmap, std::move(result));
  return true;
}

class TPngDecoder final : public TImageDecoder {
 public:
  TPngDecoder(std::vector<uint8_t> aData, std::string aName) : fData(std::move(aData)), fName(std::move(aName)) {}
  TImageFormat Format() const override { return TImageFormat::ifPng; }
  uint32_t FrameCount() const override { return 1; }

  void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) override {
    if (aIndex != 0) RaiseFrameIndex(fName, aIndex, 1);
    const TPngChunks chunks = ReadPngChunks(fData, fName);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, fData.data(), fData.size())) {
      const std::string message = image.message;
      png_image_free(&image);
      RaiseDamaged(TImageFormat::ifPng, fName, message);
    }
    try {
      CheckDimensions(TImageFormat::ifPng, fName, image.width, image.height);
      if (!ImageDataCanHold(chunks.ImageDataBytes, uint64_t{image.width} * image.height, PngBitsPerPixel(fData))) {
        RaiseDamaged(TImageFormat::ifPng, fName,
                     "the image data is too short for " + std::to_string(image.width) + " x " +
                         std::to_string(image.height) + " pixels");
      }
    } catch (...) {
      png_image_free(&image);
      throw;
    }
    bool decoded = false;
    try {
      decoded = DecodePlainPng(fData, aBitmap);
    } catch (...) {
      png_image_free(&image);
      throw;
    }
    if (decoded) {
      png_image_free(&image);
      if (aResolution) *aResolution = chunks.Resolution;
      return;
    }
    // B, G, R, A bytes are the $AARRGGBB words of the bitmap.
    image.format = PNG_FORMAT_BGRA;
    TBitmap32 result(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    if (!png_image_finish_read(&image, nullptr, result.Bits(), static_cast<png_int_32>(image.width * 4), nullptr)) {
      const std::string message = image.message;
      png_image_free(&image);
      RaiseDamaged(TImageFormat::ifPng, fName, message);
    }
    png_image_free(&image);
    TakePixels(aBitmap, std::move(result));
    if (aResolution) *aResolution = chunks.Resolution;
  }

 private:
  std::vector<uint8_t> fData;
  std::string fName;
};

}  // namespace

void AllowPngQuarterLanes(bool aAllowed) {
#if defined(QUILLANE_PNG_AVX2)
  gPngQuarterLanesAllowed.store(aAllowed, std::memory_order_relaxed);
#else
  (void)aAllowed;
#endif
}

bool PngQuarterLanesInUse() {
#if defined(QUILLANE_PNG_AVX2)
  return UsePngQuarterLanes();
#else
  return false;
#endif
}

std::unique_ptr<TImageDecoder> CreatePngDecoder(std::vector<uint8_t> aData, const std::string& aName) {
  return std::make_unique<TPngDecoder>(std::move(aData), aName);
}

}  // namespace image_detail

std::vector<uint8_t> EncodePng(const TBitmap32& aBitmap, int32_t aDpi) {
  if (aBitmap.Empty()) throw EInvalidGraphic("An empty image cannot be saved as PNG.");
  if (static_cast<uint64_t>(aBitmap.Width()) * 4 > 0x7FFFFFFF) throw EInvalidGraphic("The image is too wide to be saved as PNG.");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(aBitmap.Width());
  image.height = static_cast<png_uint_32>(aBitmap.Height());
  // The file is 8-bit RGB without alpha; libpng takes packed 3-byte pixels.
  image.format = PNG_FORMAT_BGR;
  const size_t width = static_cast<size_t>(aBitmap.Width());
  const size_t height = static_cast<size_t>(aBitmap.Height());
  std::vector<uint8_t> rgb(width * height * 3);
  for (size_t i = 0, n = width * height; i < n; ++i) {
    const TColor32 c = aBitmap.Bits()[i];
    rgb[3 * i] = BlueComponent(c);
    rgb[3 * i + 1] = GreenComponent(c);
    rgb[3 * i + 2] = RedComponent(c);
  }
  png_alloc_size_t size = 0;
  const png_int_32 stride = static_cast<png_int_32>(width * 3);
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("The PNG image could not be written: " + message);
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), stride, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("The PNG image could not be written: " + message);
  }
  out.resize(size);
  if (aDpi >= 0) {
    // libpng's simplified writer has no resolution: the pHYs chunk (dots per
    // metre, both ways) goes right after the header, before the image data.
    constexpr size_t kHeaderEnd = 8 + 12 + 13;
    const uint32_t dots = image_detail::DotsPerMetre(aDpi);
    uint8_t chunk[12 + 9] = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
    for (int i = 0; i < 4; ++i) {
      chunk[8 + i] = static_cast<uint8_t>(dots >> (24 - 8 * i));
      chunk[12 + i] = chunk[8 + i];
    }
    chunk[16] = 1;  // the unit: metre
    const uint32_t crc = libdeflate_crc32(0, chunk + 4, 4 + 9);
    for (int i = 0; i < 4; ++i) chunk[17 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    out.insert(out.begin() + kHeaderEnd, std::begin(chunk), std::end(chunk));
  }
  return out;
}

}  // namespace quillane

// This file's switch ends with it (unity batches compile later files after
// it).
#undef QUILLANE_PNG_AVX2
