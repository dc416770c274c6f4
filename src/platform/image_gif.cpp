// GIF through giflib: every image of the file is a frame, drawn alone on the
// logical screen (transparent where it does not reach). Writing reduces the
// colours to an 8-bit palette.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/image_internal.h"

namespace quillane {

using namespace image_detail;

namespace {

struct TMemoryReader {
  const std::vector<uint8_t>* Data = nullptr;
  size_t Position = 0;
};

int ReadFromMemory(GifFileType* aGif, GifByteType* aBuffer, int aLength) {
  auto* reader = static_cast<TMemoryReader*>(aGif->UserData);
  const size_t available = reader->Data->size() - reader->Position;
  const size_t n = std::min(available, static_cast<size_t>(aLength < 0 ? 0 : aLength));
  std::memcpy(aBuffer, reader->Data->data() + reader->Position, n);
  reader->Position += n;
  return static_cast<int>(n);
}

std::string GifError(int aCode) {
  const char* text = GifErrorString(aCode);
  return text ? text : "unknown error " + std::to_string(aCode);
}

class TGifDecoder final : public TImageDecoder {
 public:
  TGifDecoder(std::vector<uint8_t> aData, std::string aName) : fData(std::move(aData)), fName(std::move(aName)) {
    TMemoryReader reader{&fData, 0};
    int error = 0;
    fGif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!fGif) RaiseDamaged(TImageFormat::ifGif, fName, GifError(error));
    if (DGifSlurp(fGif) == GIF_ERROR) {
      const int code = fGif->Error;
      Close();
      RaiseDamaged(TImageFormat::ifGif, fName, GifError(code));
    }
    fGif->UserData = nullptr;
    if (fGif->ImageCount <= 0) {
      Close();
      RaiseDamaged(TImageFormat::ifGif, fName, "it holds no image");
    }
  }
  ~TGifDecoder() override { Close(); }
  TImageFormat Format() const override { return TImageFormat::ifGif; }
  uint32_t FrameCount() const override { return static_cast<uint32_t>(fGif->ImageCount); }
  void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) override;

 private:
  void Close() {
    if (fGif) {
      int error = 0;
      DGifCloseFile(fGif, &error);
      fGif = nullptr;
    }
  }

  std::vector<uint8_t> fData;
  std::string fName;
  GifFileType* fGif = nullptr;
};

void TGifDecoder::DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) {
  if (aIndex >= FrameCount()) RaiseFrameIndex(fName, aIndex, FrameCount());
  const SavedImage& frame = fGif->SavedImages[aIndex];
  const GifImageDesc& desc = frame.ImageDesc;
  int64_t width = fGif->SWidth;
  int64_t height = fGif->SHeight;
  if (width <= 0 || height <= 0) {
    width = int64_t{desc.Left} + desc.Width;
    height = int64_t{desc.Top} + desc.Height;
  }
  CheckDimensions(TImageFormat::ifGif, fName, static_cast<uint64_t>(std::max<int64_t>(width, 0)),
                  static_cast<uint64_t>(std::max<int64_t>(height, 0)));
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : fGif->SColorMap;
  if (!map || !frame.RasterBits) RaiseDamaged(TImageFormat::ifGif, fName, "a frame has no colour table");
  GraphicsControlBlock control;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(fGif, static_cast<int>(aIndex), &control);

  TBitmap32 result(static_cast<int32_t>(width), static_cast<int32_t>(height));
  result.Clear(0);
  for (int y = 0; y < desc.Height; ++y) {
    const int64_t py = int64_t{desc.Top} + y;
    if (py < 0 || py >= height) continue;
    const GifByteType* src = frame.RasterBits + static_cast<size_t>(y) * static_cast<size_t>(desc.Width);
    for (int x = 0; x < desc.Width; ++x) {
      const int64_t px = int64_t{desc.Left} + x;
      if (px < 0 || px >= width) continue;
      const int index = src[x];
      if (index == control.TransparentColor) continue;
      TColor32 c = clBlack32;
      if (index < map->ColorCount) {
        const GifColorType& e = map->Colors[index];
        c = Color32(e.Red, e.Green, e.Blue);
      }
      result.SetPixel(static_cast<int32_t>(px), static_cast<int32_t>(py), c);
    }
  }
  TakePixels(aBitmap, std::move(result));
  if (aResolution) *aResolution = {};
}

// ---- writing ----

struct TPalette {
  std::array<GifColorType, 256> Colors{};
  int Count = 0;
};

// Median cut over colours reduced to 5 bits a channel.
class TMedianCut {
 public:
  explicit TMedianCut(const TBitmap32& aBitmap) {
    const size_t n = static_cast<size_t>(aBitmap.Width()) * static_cast<size_t>(aBitmap.Height());
    for (size_t i = 0; i < n; ++i) fHistogram[Key(aBitmap.Bits()[i])]++;
  }

  TPalette Build() {
    struct TBox {
      std::vector<uint32_t> Keys;
    };
    std::vector<TBox> boxes(1);
    for (uint32_t k = 0; k < fHistogram.size(); ++k) {
      if (fHistogram[k]) boxes[0].Keys.push_back(k);
    }
    while (boxes.size() < 256) {
      // Split the box with the widest channel range (ties: the first).
      int best = -1;
      int bestRange = 0;
      int bestChannel = 0;
      for (size_t b = 0; b < boxes.size(); ++b) {
        if (boxes[b].Keys.size() < 2) continue;
        for (int ch = 0; ch < 3; ++ch) {
          int lo = 31, hi = 0;
          for (uint32_t k : boxes[b].Keys) {
            const int v = Channel(k, ch);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
          if (hi - lo > bestRange) {
            bestRange = hi - lo;
            best = static_cast<int>(b);
            bestChannel = ch;
          }
        }
      }
      if (best < 0) break;
      std::vector<uint32_t>& keys = boxes[static_cast<size_t>(best)].Keys;
      std::stable_sort(keys.begin(), keys.end(), [&](uint32_t a, uint32_t b) {
        return Channel(a, bestChannel) < Channel(b, bestChannel);
      });
      uint64_t total = 0;
      for (uint32_t k : keys) total += fHistogram[k];
      uint64_t running = 0;
      size_t cut = 1;
      for (size_t i = 0; i + 1 < keys.size(); ++i) {
        running += fHistogram[keys[i]];
        cut = i + 1;
        if (2 * running >= total) break;
      }
      TBox upper;
      upper.Keys.assign(keys.begin() + static_cast<std::ptrdiff_t>(cut), keys.end());
      keys.resize(cut);
      boxes.push_back(std::move(upper));
    }
    TPalette palette;
    for (const TBox& box : boxes) {
      uint64_t sum[3] = {0, 0, 0};
      uint64_t weight = 0;
      for (uint32_t k : box.Keys) {
        for (int ch = 0; ch < 3; ++ch) sum[ch] += static_cast<uint64_t>(Channel(k, ch) * 255 / 31) * fHistogram[k];
        weight += fHistogram[k];
      }
      if (weight == 0) continue;
      GifColorType& c = palette.Colors[static_cast<size_t>(palette.Count++)];
      c.Red = static_cast<GifByteType>(sum[0] / weight);
      c.Green = static_cast<GifByteType>(sum[1] / weight);
      c.Blue = static_cast<GifByteType>(sum[2] / weight);
    }
    return palette;
  }

 private:
  static uint32_t Key(TColor32 c) {
    return (static_cast<uint32_t>(RedComponent(c) >> 3) << 10) | (static_cast<uint32_t>(GreenComponent(c) >> 3) << 5) |
           (BlueComponent(c) >> 3);
  }
  static int Channel(uint32_t aKey, int aChannel) { return static_cast<int>((aKey >> (10 - 5 * aChannel)) & 31u); }

  std::vector<uint64_t> fHistogram = std::vector<uint64_t>(32768, 0);
};

int NearestIndex(const TPalette& aPalette, TColor32 aColor) {
  int best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int i = 0; i < aPalette.Count; ++i) {
    const GifColorType& e = aPalette.Colors[static_cast<size_t>(i)];
    const int64_t dr = int64_t{RedComponent(aColor)} - e.Red;
    const int64_t dg = int64_t{GreenComponent(aColor)} - e.Green;
    const int64_t db = int64_t{BlueComponent(aColor)} - e.Blue;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int WriteToMemory(GifFileType* aGif, const GifByteType* aBuffer, int aLength) {
  auto* out = static_cast<std::vector<uint8_t>*>(aGif->UserData);
  if (aLength > 0) out->insert(out->end(), aBuffer, aBuffer + aLength);
  return aLength;
}

}  // namespace

std::unique_ptr<TImageDecoder> image_detail::CreateGifDecoder(std::vector<uint8_t> aData, const std::string& aName) {
  return std::make_unique<TGifDecoder>(std::move(aData), aName);
}

std::vector<uint8_t> EncodeGif(const TBitmap32& aBitmap, const std::string& aComment) {
  if (aBitmap.Empty()) throw EInvalidGraphic("An empty image cannot be saved as GIF.");
  if (aBitmap.Width() > 65535 || aBitmap.Height() > 65535) throw EInvalidGraphic("The image is too large to be saved as GIF.");
  const int width = aBitmap.Width();
  const int height = aBitmap.Height();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  // The exact colours when they fit, else a median-cut palette.
  TPalette palette;
  std::unordered_map<uint32_t, int> exact;
  for (size_t i = 0; i < count && exact.size() <= 256; ++i) {
    const uint32_t rgb = aBitmap.Bits()[i] & 0x00FFFFFFu;
    if (exact.emplace(rgb, static_cast<int>(exact.size())).second && exact.size() <= 256) {
      GifColorType& e = palette.Colors[exact.size() - 1];
      e.Red = RedComponent(rgb);
      e.Green = GreenComponent(rgb);
      e.Blue = BlueComponent(rgb);
    }
  }
  const bool useExact = exact.size() <= 256;
  if (useExact) {
    palette.Count = static_cast<int>(exact.size());
  } else {
    palette = TMedianCut(aBitmap).Build();
  }
  std::vector<GifByteType> indexes(count);
  std::unordered_map<uint32_t, int> cache;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t rgb = aBitmap.Bits()[i] & 0x00FFFFFFu;
    if (useExact) {
      indexes[i] = static_cast<GifByteType>(exact[rgb]);
      continue;
    }
    auto it = cache.find(rgb);
    if (it == cache.end()) it = cache.emplace(rgb, NearestIndex(palette, rgb)).first;
    indexes[i] = static_cast<GifByteType>(it->second);
  }

  // An 8-bit colour table: 256 entries, the unused ones black.
  ColorMapObject* map = GifMakeMapObject(256, palette.Colors.data());
  if (!map) throw EInvalidGraphic("The GIF image could not be written: out of memory.");
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  if (!gif) {
    GifFreeMapObject(map);
    throw EInvalidGraphic("The GIF image could not be written: " + GifError(error));
  }
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
  if (ok && !aComment.empty()) ok = EGifPutComment(gif, aComment.c_str()) != GIF_ERROR;
  if (ok) ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
  for (int y = 0; ok && y < height; ++y) {
    ok = EGifPutLine(gif, indexes.data() + static_cast<size_t>(y) * static_cast<size_t>(width), width) != GIF_ERROR;
  }
  const int code = ok ? 0 : gif->Error;
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) == GIF_ERROR && ok) {
    throw EInvalidGraphic("The GIF image could not be written: " + GifError(error));
  }
  if (!ok) throw EInvalidGraphic("The GIF image could not be written: " + GifError(code));
  return out;
}

}  // namespace quillane
