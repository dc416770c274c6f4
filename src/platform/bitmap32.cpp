#include "platform/bitmap32.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quillane {

namespace {

// The colours a classic desktop theme gives the system colour indexes.
constexpr std::array<TColor, 31> kSystemColors = {
    RGBColor(200, 200, 200),  // 0 scroll bar
    RGBColor(0, 0, 0),        // 1 desktop background
    RGBColor(153, 180, 209),  // 2 active caption
    RGBColor(191, 205, 219),  // 3 inactive caption
    RGBColor(240, 240, 240),  // 4 menu
    RGBColor(255, 255, 255),  // 5 window
    RGBColor(100, 100, 100),  // 6 window frame
    RGBColor(0, 0, 0),        // 7 menu text
    RGBColor(0, 0, 0),        // 8 window text
    RGBColor(0, 0, 0),        // 9 caption text
    RGBColor(180, 180, 180),  // 10 active border
    RGBColor(244, 247, 252),  // 11 inactive border
    RGBColor(171, 171, 171),  // 12 application workspace
    RGBColor(0, 120, 215),    // 13 highlight
    RGBColor(255, 255, 255),  // 14 highlighted text
    RGBColor(240, 240, 240),  // 15 button face
    RGBColor(160, 160, 160),  // 16 button shadow
    RGBColor(109, 109, 109),  // 17 grey text
    RGBColor(0, 0, 0),        // 18 button text
    RGBColor(0, 0, 0),        // 19 inactive caption text
    RGBColor(255, 255, 255),  // 20 button highlight
    RGBColor(105, 105, 105),  // 21 3D dark shadow
    RGBColor(227, 227, 227),  // 22 3D light
    RGBColor(0, 0, 0),        // 23 tooltip text
    RGBColor(255, 255, 225),  // 24 tooltip background
    RGBColor(0, 0, 0),        // 25 (unused)
    RGBColor(0, 102, 204),    // 26 hot-tracked item
    RGBColor(185, 209, 234),  // 27 active caption gradient
    RGBColor(215, 228, 242),  // 28 inactive caption gradient
    RGBColor(0, 120, 215),    // 29 menu highlight
    RGBColor(240, 240, 240),  // 30 menu bar
};

}  // namespace

TColor SysColor(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= static_cast<int32_t>(kSystemColors.size())) return 0;
  return kSystemColors[static_cast<size_t>(aIndex)];
}

TColor ColorToRGB(TColor aColor) {
  if (aColor < 0) return SysColor(static_cast<int32_t>(static_cast<uint32_t>(aColor) & 0xFFu));
  return aColor;
}

TBitmap32::TBitmap32(TBitmap32&& aOther) noexcept
    : fWidth(aOther.fWidth),
      fHeight(aOther.fHeight),
      fBits(std::move(aOther.fBits)),
      fClipRect(aOther.fClipRect),
      fOuterColor(aOther.fOuterColor) {
  aOther.fWidth = 0;
  aOther.fHeight = 0;
  aOther.fBits.clear();
  aOther.fClipRect = {};
}

TBitmap32& TBitmap32::operator=(TBitmap32&& aOther) noexcept {
  if (this != &aOther) {
    fWidth = std::exchange(aOther.fWidth, 0);
    fHeight = std::exchange(aOther.fHeight, 0);
    fBits = std::move(aOther.fBits);
    aOther.fBits.clear();
    fClipRect = std::exchange(aOther.fClipRect, TPixelRect{});
    fOuterColor = aOther.fOuterColor;
  }
  return *this;
}

void TBitmap32::SetSize(int32_t aWidth, int32_t aHeight) {
  if (aWidth <= 0 || aHeight <= 0) {
    aWidth = 0;
    aHeight = 0;
  }
  if (aWidth != fWidth || aHeight != fHeight) {
    fBits.assign(static_cast<size_t>(aWidth) * static_cast<size_t>(aHeight), 0);
    if (aWidth == 0) fBits.shrink_to_fit();
    fWidth = aWidth;
    fHeight = aHeight;
  }
  ResetClipRect();
}

void TBitmap32::SetSizeForOverwrite(int32_t aWidth, int32_t aHeight) {
  if (aWidth <= 0 || aHeight <= 0) {
    SetSize(0, 0);
    return;
  }
  // A new block, so that no old pixels are copied; resize() leaves the
  // words unset (see TUninitializedAllocator).
  decltype(fBits) bits;
  bits.resize(static_cast<size_t>(aWidth) * static_cast<size_t>(aHeight));
  fBits = std::move(bits);
  fWidth = aWidth;
  fHeight = aHeight;
  ResetClipRect();
}

void TBitmap32::Rotate180() { std::reverse(fBits.begin(), fBits.end()); }

void TBitmap32::Assign(const TBitmap32& aOther) {
  fWidth = aOther.fWidth;
  fHeight = aOther.fHeight;
  fBits = aOther.fBits;
  fClipRect = aOther.fClipRect;
  fOuterColor = aOther.fOuterColor;
}

void TBitmap32::SetClipRect(const TPixelRect& aRect) {
  fClipRect.Left = std::clamp(aRect.Left, 0, fWidth);
  fClipRect.Right = std::clamp(aRect.Right, fClipRect.Left, fWidth);
  fClipRect.Top = std::clamp(aRect.Top, 0, fHeight);
  fClipRect.Bottom = std::clamp(aRect.Bottom, fClipRect.Top, fHeight);
}

void TBitmap32::Clear(TColor32 aColor) {
  // A colour of four equal bytes (white, transparent black), the usual
  // background of a drawing, is one memset.
  const auto byte = static_cast<uint8_t>(aColor & 0xFFu);
  if (aColor == byte * 0x01010101u) {
    if (!fBits.empty()) std::memset(fBits.data(), byte, fBits.size() * sizeof(TColor32));
    return;
  }
  std::fill(fBits.begin(), fBits.end(), aColor);
}

void TBitmap32::FillRectS(int32_t aX1, int32_t aY1, int32_t aX2, int32_t aY2, TColor32 aColor) {
  const int32_t x1 = std::max(aX1, fClipRect.Left);
  const int32_t x2 = std::min(aX2, fClipRect.Right);
  const int32_t y1 = std::max(aY1, fClipRect.Top);
  const int32_t y2 = std::min(aY2, fClipRect.Bottom);
  if (x1 >= x2 || y1 >= y2) return;
  for (int32_t y = y1; y < y2; ++y) {
    TColor32* row = ScanLine(y);
    std::fill(row + x1, row + x2, aColor);
  }
}

void TBitmap32::LineS(int32_t aX1, int32_t aY1, int32_t aX2, int32_t aY2, TColor32 aColor) {
  // Bresenham in 64-bit so that far-off end points cannot overflow.
  int64_t x = aX1;
  int64_t y = aY1;
  const int64_t dx = std::llabs(static_cast<int64_t>(aX2) - aX1);
  const int64_t dy = -std::llabs(static_cast<int64_t>(aY2) - aY1);
  const int64_t sx = aX1 < aX2 ? 1 : -1;
  const int64_t sy = aY1 < aY2 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    if (x >= fClipRect.Left && x < fClipRect.Right && y >= fClipRect.Top && y < fClipRect.Bottom) {
      fBits[Index(static_cast<int32_t>(x), static_cast<int32_t>(y))] = aColor;
    }
    if (x == aX2 && y == aY2) break;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void TBitmap32::ResetAlpha(uint8_t aAlpha) {
  const uint32_t alpha = static_cast<uint32_t>(aAlpha) << 24;
  for (TColor32& c : fBits) c = (c & 0x00FFFFFFu) | alpha;
}

}  // namespace quillane
