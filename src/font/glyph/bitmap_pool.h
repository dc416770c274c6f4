// Off-screen glyph drawing: a glyph layer or a glyph run is drawn on a
// pooled drawing bitmap of the same size as the target, and the pixels are
// copied across unchanged in both directions (both sides hold $AARRGGBB
// words).
//
// TBitmapPool keeps up to 16 bitmaps for reuse by size; position 0 of its
// list is the one handed out last. Every bitmap a caller locked goes back
// with UnlockBitmap; a locked bitmap belongs to its caller alone. One pool
// serves the whole process (BitmapPool()); its list is guarded by a mutex,
// so any thread may lock and unlock bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "font/glyph/element_drawing.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/primitives/font_records.h"
#include "platform/bitmap32.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseGlyphLayer;

class TBitmapPoolObject : public TObjectEx {
  QUILLANE_CLASS(TBitmapPoolObject, TObjectExClass)
 public:
  // A bitmap of that size; neither locked nor flushed.
  TBitmapPoolObject(int32_t aWidth, int32_t aHeight) : fBitmap(std::make_unique<TBitmap32>(aWidth, aHeight)) {}

  bool Locked() const { return fLocked; }
  bool Flush() const { return fFlush; }
  void SetFlush(bool aValue) { fFlush = aValue; }
  // Neither locked nor flushed.
  bool Available() const { return !fLocked && !fFlush; }
  TBitmap32& Bitmap() const { return *fBitmap; }

  bool HasSize(int32_t aWidth, int32_t aHeight) const {
    return fBitmap->Width() == aWidth && fBitmap->Height() == aHeight;
  }
  void SetSize(int32_t aWidth, int32_t aHeight) { fBitmap->SetSize(aWidth, aHeight); }
  TBitmap32& LockBitmap() {
    fLocked = true;
    return *fBitmap;
  }
  // False, with nothing changed, for a bitmap that is not this object's.
  bool UnlockBitmap(const TBitmap32& aBitmap);

 private:
  bool fLocked = false;
  bool fFlush = false;
  std::unique_ptr<TBitmap32> fBitmap;
};

class TBitmapPool : public TObjectEx {
  QUILLANE_CLASS(TBitmapPool, TObjectExClass)
 public:
  TBitmapPool() = default;
  TBitmapPool(const TBitmapPool&) = delete;
  TBitmapPool& operator=(const TBitmapPool&) = delete;

  // A bitmap of that size, locked for the caller: a free one of that size,
  // else a new one while the pool is not full, else the least recently used
  // free one resized, else (every one locked) a new one beyond the limit;
  // the pool shrinks back at a later lookup.
  TBitmap32& LockBitmapBySize(int32_t aWidth, int32_t aHeight);
  // Gives a bitmap back; one the pool does not know is ignored.
  void UnlockBitmap(const TBitmap32& aBitmap);

  int32_t MaxPoolSize() const { return fMaxPoolSize; }
  // The objects held, locked or not.
  int32_t Count();

 private:
  // The object moved to position 0 and locked; nullptr when a new one is
  // needed. The caller holds the lock.
  TBitmapPoolObject* FindUsable(int32_t aWidth, int32_t aHeight);
  void MoveToFront(size_t aIndex);

  std::mutex fLock;
  std::vector<std::unique_ptr<TBitmapPoolObject>> fList;
  int32_t fMaxPoolSize = 16;
};

// The process-wide pool.
TBitmapPool& BitmapPool();

// Copies the pixels between two bitmaps, row by row without conversion:
// into aDrawBitmap from aImage when aIntoDrawBitmap, else back. The target
// takes the source's size first. False, with the target unchanged, when
// the source has no pixels.
bool CopyBitmapPixels(TBitmap32& aImage, TBitmap32& aDrawBitmap, bool aIntoDrawBitmap);
// Draws the layer onto aImage through a pooled bitmap; the picture already
// in aImage stays under the glyph unless the options fill the background.
// Nothing for an image without pixels.
void DrawLayerOnBitmap(TBitmap32& aImage, TBaseGlyphLayer& aLayer, const TOutlineDrawOptions& aOutlineDrawOptions,
                       const TOutlinePositionScaleTransformData& aTransform);
// DrawGlyphRun onto aImage through a pooled bitmap, with the same framing;
// the number of glyphs visited, 0 for an image without pixels.
int32_t DrawGlyphRunOnBitmap(TBitmap32& aImage, TGlyphRun& aGlyphRun, const TGlyphPositioningList* aSelectedGlyphs,
                             double aScale, const TOutlineDrawOptions& aOutlineDrawOptions,
                             const TRunDrawColors& aRunDrawColors);

}  // namespace quillane
