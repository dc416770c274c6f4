// The 32-bit page and cell bitmap of the engine, and the colour values it
// deals in. Pixels are $AARRGGBB words (blue in the low byte), row-major, so
// that pixel (X, Y) is Bits()[X + Y * Width()]; the cairo canvas and the
// image codecs share this layout.
#pragma once

#include "rtl/types.h"
#include "rtl/uninitialized_allocator.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace quillane {

// $AARRGGBB, blue in the low byte.
using TColor32 = uint32_t;
// $00BBGGRR, red in the low byte; a negative value names a system colour.
using TColor = int32_t;

inline constexpr TColor32 clBlack32 = 0xFF000000u;
inline constexpr TColor32 clWhite32 = 0xFFFFFFFFu;

constexpr TColor32 Color32(uint8_t aR, uint8_t aG, uint8_t aB, uint8_t aA = 0xFF) {
  return (static_cast<uint32_t>(aA) << 24) | (static_cast<uint32_t>(aR) << 16) |
         (static_cast<uint32_t>(aG) << 8) | aB;
}
constexpr uint8_t RedComponent(TColor32 aColor) { return static_cast<uint8_t>(aColor >> 16); }
constexpr uint8_t GreenComponent(TColor32 aColor) { return static_cast<uint8_t>(aColor >> 8); }
constexpr uint8_t BlueComponent(TColor32 aColor) { return static_cast<uint8_t>(aColor); }
constexpr uint8_t AlphaComponent(TColor32 aColor) { return static_cast<uint8_t>(aColor >> 24); }

// A TColor from its components ($00BBGGRR).
constexpr TColor RGBColor(uint8_t aR, uint8_t aG, uint8_t aB) {
  return static_cast<TColor>(aR | (static_cast<uint32_t>(aG) << 8) | (static_cast<uint32_t>(aB) << 16));
}

// System colours: $FF000000 or'ed with the index of the colour.
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;

// The RGB value of system colour aIndex ($00BBGGRR) from a fixed table of the
// classic desktop defaults; 0 for an index the table does not have.
TColor SysColor(int32_t aIndex);
// A plain colour unchanged; a system colour (negative) resolved to its RGB value.
TColor ColorToRGB(TColor aColor);

// A rectangle of pixels; Right and Bottom are exclusive.
using TPixelRect = TRect;

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int32_t aWidth, int32_t aHeight) { SetSize(aWidth, aHeight); }
  TBitmap32(const TBitmap32& aOther) { Assign(aOther); }
  TBitmap32& operator=(const TBitmap32& aOther) {
    if (this != &aOther) Assign(aOther);
    return *this;
  }
  TBitmap32(TBitmap32&& aOther) noexcept;
  TBitmap32& operator=(TBitmap32&& aOther) noexcept;
  ~TBitmap32() = default;

  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  bool Empty() const { return fWidth <= 0 || fHeight <= 0; }

  // Resizes; the pixels become 0 when the size changes. A dimension of 0 or
  // less releases the pixels. The clip rectangle becomes the whole bitmap.
  void SetSize(int32_t aWidth, int32_t aHeight);
  // As SetSize, but fresh pixels are left unset, whatever the size was: only
  // for a writer that sets every pixel before any is read (a decoder that
  // fills each row in full and drops the bitmap when it fails).
  void SetSizeForOverwrite(int32_t aWidth, int32_t aHeight);
  // Releases the pixels (size 0 x 0).
  void Delete() { SetSize(0, 0); }
  // Size, pixels and outer colour of aOther.
  void Assign(const TBitmap32& aOther);
  // Turns the pixels by 180 degrees (the last pixel becomes the first).
  void Rotate180();

  TColor32* Bits() { return fBits.data(); }
  const TColor32* Bits() const { return fBits.data(); }
  TColor32* ScanLine(int32_t aY) { return fBits.data() + static_cast<size_t>(aY) * static_cast<size_t>(fWidth); }
  const TColor32* ScanLine(int32_t aY) const {
    return fBits.data() + static_cast<size_t>(aY) * static_cast<size_t>(fWidth);
  }

  // Unchecked access: the caller keeps the coordinates inside the bitmap.
  TColor32 Pixel(int32_t aX, int32_t aY) const { return fBits[Index(aX, aY)]; }
  void SetPixel(int32_t aX, int32_t aY, TColor32 aColor) { fBits[Index(aX, aY)] = aColor; }
  // Checked through the clip rectangle: reads outside give OuterColor, writes
  // outside are ignored.
  TColor32 PixelS(int32_t aX, int32_t aY) const {
    return InClip(aX, aY) ? fBits[Index(aX, aY)] : fOuterColor;
  }
  void SetPixelS(int32_t aX, int32_t aY, TColor32 aColor) {
    if (InClip(aX, aY)) fBits[Index(aX, aY)] = aColor;
  }

  TColor32 OuterColor() const { return fOuterColor; }
  void SetOuterColor(TColor32 aColor) { fOuterColor = aColor; }

  const TPixelRect& ClipRect() const { return fClipRect; }
  // The rectangle is limited to the bitmap.
  void SetClipRect(const TPixelRect& aRect);
  void ResetClipRect() { fClipRect = {0, 0, fWidth, fHeight}; }
  bool InClip(int32_t aX, int32_t aY) const {
    return aX >= fClipRect.Left && aX < fClipRect.Right && aY >= fClipRect.Top && aY < fClipRect.Bottom;
  }

  void Clear(TColor32 aColor);
  // Fills [X1, X2) x [Y1, Y2) limited to the clip rectangle.
  void FillRectS(int32_t aX1, int32_t aY1, int32_t aX2, int32_t aY2, TColor32 aColor);
  // A one-pixel line from (X1, Y1) to (X2, Y2), both ends drawn, clipped.
  void LineS(int32_t aX1, int32_t aY1, int32_t aX2, int32_t aY2, TColor32 aColor);
  // Sets the alpha byte of every pixel.
  void ResetAlpha(uint8_t aAlpha = 0xFF);

  // The drawing lock: a reader that must not see the user interface draw on
  // the bitmap holds it (recursive, not copied with the pixels).
  void Lock() { fLock->lock(); }
  void Unlock() { fLock->unlock(); }

 private:
  size_t Index(int32_t aX, int32_t aY) const {
    return static_cast<size_t>(aX) + static_cast<size_t>(aY) * static_cast<size_t>(fWidth);
  }

  int32_t fWidth = 0;
  int32_t fHeight = 0;
  std::vector<TColor32, TUninitializedAllocator<TColor32>> fBits;
  TPixelRect fClipRect;
  TColor32 fOuterColor = 0;
  std::unique_ptr<std::recursive_mutex> fLock = std::make_unique<std::recursive_mutex>();
};

}  // namespace quillane
