// GIF through giflib: every image of the file is a frame, drawn alone on the
// logical screen (transparent where it does not reach). Opening reads the
// records one by one and keeps where each frame starts; a frame's pixels are
// decoded when it is asked for. Writing reduces the colours to an 8-bit
// palette.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/image_internal.h"

namespace quillane {
namespace image_detail {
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

// A giflib reading session over the data, open from the header on; giflib
// reads straight through the reader, so a position taken between two records
// is where the later one starts.
class TGifSession {
 public:
  TGifSession(const std::vector<uint8_t>& aData, const std::string& aName) : fReader{&aData, 0}, fName(aName) {
    int error = 0;
    fGif = DGifOpen(&fReader, ReadFromMemory, &error);
    if (!fGif) RaiseDamaged(TImageFormat::ifGif, fName, GifError(error));
  }
  ~TGifSession() {
    int error = 0;
    DGifCloseFile(fGif, &error);
  }
  TGifSession(const TGifSession&) = delete;
  TGifSession& operator=(const TGifSession&) = delete;

  GifFileType* Gif() const { return fGif; }
  size_t Position() const { return fReader.Position; }
  void Seek(size_t aPosition) { fReader.Position = aPosition; }
  // Raises with giflib's reason when a call failed.
  void Check(int aResult) const {
    if (aResult == GIF_ERROR) RaiseDamaged(TImageFormat::ifGif, fName, GifError(fGif->Error));
  }

 private:
  TMemoryReader fReader;
  const std::string& fName;
  GifFileType* fGif = nullptr;
};

// A GIF code has at most 12 bits and, while codes have w bits, the table
// holds fewer than 2^w entries, so no code stands for more than 2^w - 1
// pixels: a data byte holds at most 8 * 4096 / 12 pixels. A frame that claims
// more cannot be decoded from its data and is refused before anything is
// allocated for it.
bool FrameDataCanHold(uint64_t aDataBytes, uint64_t aPixels) { return aPixels * 12 <= aDataBytes * 8 * 4096; }

// A logical screen of up to 2^24 pixels (64 MiB) is always accepted; a larger
// one must be reached by a frame or be within what the file's data could
// fill, so that a few bytes cannot claim a screen of a gigabyte.
constexpr uint64_t kGifFreeScreenPixels = uint64_t{1} << 24;

struct TGifFrame {
  size_t Offset = 0;  // just after the image separator
  int TransparentColor = NO_TRANSPARENT_COLOR;
};

class TGifDecoder final : public TImageDecoder {
 public:
  // Reads the records one by one: the frames' headers and the length of
  // their data, not their pixels.
  TGifDecoder(std::vector<uint8_t> aData, std::string aName) : fData(std::move(aData)), fName(std::move(aName)) {
    TGifSession session(fData, fName);
    GifFileType* gif = session.Gif();
    // The first graphic control extension before an image rules it.
    int transparent = NO_TRANSPARENT_COLOR;
    bool sawControl = false;
    // The right and bottom edges the frames reach.
    uint64_t framesRight = 0;
    uint64_t framesBottom = 0;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      session.Check(DGifGetRecordType(gif, &type));
      if (type == TERMINATE_RECORD_TYPE) break;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        session.Check(DGifGetExtension(gif, &code, &block));
        if (code == GRAPHICS_EXT_FUNC_CODE && block && !sawControl) {
          sawControl = true;
          GraphicsControlBlock control;
          control.TransparentColor = NO_TRANSPARENT_COLOR;
          if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        while (block) session.Check(DGifGetExtensionNext(gif, &block));
        continue;
      }
      const size_t offset = session.Position();
      session.Check(DGifGetImageHeader(gif));
      const uint64_t width = static_cast<uint64_t>(std::max(gif->Image.Width, 0));
      const uint64_t height = static_cast<uint64_t>(std::max(gif->Image.Height, 0));
      CheckDimensions(TImageFormat::ifGif, fName, width, height);
      uint64_t dataBytes = 0;
      int codeSize = 0;
      GifByteType* block = nullptr;
      session.Check(DGifGetCode(gif, &codeSize, &block));
      while (block) {
        dataBytes += block[0];
        session.Check(DGifGetCodeNext(gif, &block));
      }
      if (!FrameDataCanHold(dataBytes, width * height)) {
        RaiseDamaged(TImageFormat::ifGif, fName,
                     "the data of frame " + std::to_string(fFrames.size()) + " is too short for " +
                         std::to_string(width) + " x " + std::to_string(height) + " pixels");
      }
      fFrames.push_back({offset, transparent});
      framesRight = std::max<uint64_t>(framesRight, static_cast<uint64_t>(std::max(gif->Image.Left, 0)) + width);
      framesBottom = std::max<uint64_t>(framesBottom, static_cast<uint64_t>(std::max(gif->Image.Top, 0)) + height);
      transparent = NO_TRANSPARENT_COLOR;
      sawControl = false;
    }
    if (fFrames.empty()) RaiseDamaged(TImageFormat::ifGif, fName, "it holds no image");
    fScreenWidth = gif->SWidth;
    fScreenHeight = gif->SHeight;
    const uint64_t screenPixels =
        static_cast<uint64_t>(std::max<int64_t>(fScreenWidth, 0)) * static_cast<uint64_t>(std::max<int64_t>(fScreenHeight, 0));
    if (screenPixels > kGifFreeScreenPixels && screenPixels > framesRight * framesBottom &&
        !FrameDataCanHold(fData.size(), screenPixels)) {
      RaiseDamaged(TImageFormat::ifGif, fName,
                   "its logical screen of " + std::to_string(fScreenWidth) + " x " + std::to_string(fScreenHeight) +
                       " pixels is larger than its frames and its data can fill");
    }
  }
  TImageFormat Format() const override { return TImageFormat::ifGif; }
  uint32_t FrameCount() const override { return static_cast<uint32_t>(fFrames.size()); }
  void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) override;

 private:
  std::vector<uint8_t> fData;
  std::string fName;
  std::vector<TGifFrame> fFrames;
  int64_t fScreenWidth = 0;
  int64_t fScreenHeight = 0;
};

void TGifDecoder::DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) {
  if (aIndex >= FrameCount()) RaiseFrameIndex(fName, aIndex, FrameCount());
  const TGifFrame& frame = fFrames[aIndex];
  TGifSession session(fData, fName);
  GifFileType* gif = session.Gif();
  session.Seek(frame.Offset);
  session.Check(DGifGetImageHeader(gif));
  const GifImageDesc& desc = gif->Image;
  int64_t width = fScreenWidth;
  int64_t height = fScreenHeight;
  if (width <= 0 || height <= 0) {
    width = int64_t{desc.Left} + desc.Width;
    height = int64_t{desc.Top} + desc.Height;
  }
  CheckDimensions(TImageFormat::ifGif, fName, static_cast<uint64_t>(std::max<int64_t>(width, 0)),
                  static_cast<uint64_t>(std::max<int64_t>(height, 0)));
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) RaiseDamaged(TImageFormat::ifGif, fName, "a frame has no colour table");

  // Only the part of the frame that lies on the screen is kept, and the
  // screen is allocated once the frame has decoded.
  const size_t frameWidth = static_cast<size_t>(desc.Width);
  const size_t visibleWidth = static_cast<size_t>(std::clamp<int64_t>(width - desc.Left, 0, desc.Width));
  const int visibleHeight =
      visibleWidth == 0 ? 0 : static_cast<int>(std::clamp<int64_t>(height - desc.Top, 0, desc.Height));
  auto visible = std::make_unique_for_overwrite<GifByteType[]>(visibleWidth * static_cast<size_t>(visibleHeight));
  std::vector<GifByteType> line(frameWidth);
  auto readLine = [&](int aY) {
    session.Check(DGifGetLine(gif, line.data(), desc.Width));
    if (aY < visibleHeight) {
      std::memcpy(visible.get() + static_cast<size_t>(aY) * visibleWidth, line.data(), visibleWidth);
    }
  };
  // Decoding stops once every visible row is read: rows below the screen
  // (a huge frame on a small screen) cost nothing.
  int rowsLeft = visibleHeight;
  if (desc.Interlace) {
    // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    static constexpr int kFirst[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && rowsLeft > 0; ++pass) {
      for (int y = kFirst[pass]; y < desc.Height && rowsLeft > 0; y += kStep[pass]) {
        readLine(y);
        if (y < visibleHeight) --rowsLeft;
      }
    }
  } else {
    for (int y = 0; y < visibleHeight; ++y) readLine(y);
  }

  TBitmap32 result(static_cast<int32_t>(width), static_cast<int32_t>(height));  // transparent
  for (int y = 0; y < visibleHeight; ++y) {
    const GifByteType* src = visible.get() + static_cast<size_t>(y) * visibleWidth;
    TColor32* dst = result.ScanLine(desc.Top + y) + desc.Left;
    for (size_t x = 0; x < visibleWidth; ++x) {
      const int index = src[x];
      if (index == frame.TransparentColor) continue;
      TColor32 c = clBlack32;
      if (index < map->ColorCount) {
        const GifColorType& e = map->Colors[index];
        c = Color32(e.Red, e.Green, e.Blue);
      }
      dst[x] = c;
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

std::unique_ptr<TImageDecoder> CreateGifDecoder(std::vector<uint8_t> aData, const std::string& aName) {
  return std::make_unique<TGifDecoder>(std::move(aData), aName);
}

}  // namespace image_detail

std::vector<uint8_t> EncodeGif(const TBitmap32& aBitmap, const std::string& aComment) {
  using namespace image_detail;  // this file's helpers, here alone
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
