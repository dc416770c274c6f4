/*
 * Hands out reusable bitmaps and draws glyphs through them. A draw function takes a pooled bitmap
 * of the image's size, copies the image in unless the background is to be filled, draws, and
 * copies the result back; a guard object returns the bitmap when the scope ends. The pool's list
 * is ordered by last use and is read and changed only under its mutex, while pixels are copied
 * under the drawing locks of both bitmaps.
 */
#include "font/glyph/bitmap_pool.h"

#include <cstring>
#include <functional>

#include "font/glyph/glyph_drawing.h"
#include "font/glyph/glyph_layer.h"
#include "platform/cairo_canvas.h"

namespace quillane {

// ---- TBitmapPoolObject

bool TBitmapPoolObject::UnlockBitmap(const TBitmap32& aBitmap) {
  // Identity is the address, not size or content, so a caller must hand back the very bitmap it
  // was given, not a copy.
  if (&aBitmap != fBitmap.get()) return false;
  fLocked = false;
  return true;
}

// ---- TBitmapPool

void TBitmapPool::MoveToFront(size_t aIndex) {
  std::unique_ptr<TBitmapPoolObject> object = std::move(fList[aIndex]);
  // The slot holds an empty pointer by now, so erasing it frees no bitmap. References held by
  // callers stay valid, since only the pointers move.
  fList.erase(fList.begin() + static_cast<std::ptrdiff_t>(aIndex));
  fList.insert(fList.begin(), std::move(object));
}

TBitmapPoolObject* TBitmapPool::FindUsable(int32_t aWidth, int32_t aHeight) {
  // Runs backwards so that an erase does not shift entries still to be visited. A flushed object
  // that is still locked survives until a lookup after its unlock.
  for (size_t i = fList.size(); i-- > 0;) {
    if (fList[i]->Flush() && !fList[i]->Locked()) fList.erase(fList.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const size_t maxSize = static_cast<size_t>(fMaxPoolSize);
  // Trimming starts above the limit but stops one below it: 18 unlocked objects with a limit of 16
  // lose the last three, those handed out longest ago, and 15 remain.
  if (fList.size() > maxSize) {
    // Locked objects stay; the trimming ends at position 0.
    for (size_t i = fList.size(); i-- > 0 && fList.size() >= maxSize;) {
      if (!fList[i]->Locked()) fList.erase(fList.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (size_t i = 0; i < fList.size(); ++i) {
    if (fList[i]->Available() && fList[i]->HasSize(aWidth, aHeight)) {
      MoveToFront(i);
      fList[0]->LockBitmap();
      return fList[0].get();
    }
  }
  if (fList.size() < maxSize) return nullptr;
  // Searches from the back, so the bitmap unused for longest gives up its size.
  for (size_t i = fList.size(); i-- > 0;) {
    if (fList[i]->Available()) {
      fList[i]->SetSize(aWidth, aHeight);
      MoveToFront(i);
      fList[0]->LockBitmap();
      return fList[0].get();
    }
  }
  return nullptr;
}

TBitmap32& TBitmapPool::LockBitmapBySize(int32_t aWidth, int32_t aHeight) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (TBitmapPoolObject* object = FindUsable(aWidth, aHeight)) return object->Bitmap();
  }
  // The new bitmap is made outside the lock.
  auto object = std::make_unique<TBitmapPoolObject>(aWidth, aHeight);
  // Locked before it enters the list, so no other thread can find it free. Threads that arrive
  // here together each add a bitmap, which can push the list past the limit.
  TBitmap32& bitmap = object->LockBitmap();
  std::lock_guard<std::mutex> guard(fLock);
  fList.insert(fList.begin(), std::move(object));
  return bitmap;
}

void TBitmapPool::UnlockBitmap(const TBitmap32& aBitmap) {
  std::lock_guard<std::mutex> guard(fLock);
  for (const std::unique_ptr<TBitmapPoolObject>& object : fList) {
    if (object->UnlockBitmap(aBitmap)) return;
  }
}

int32_t TBitmapPool::Count() {
  std::lock_guard<std::mutex> guard(fLock);
  return static_cast<int32_t>(fList.size());
}

TBitmapPool& BitmapPool() {
  static TBitmapPool pool;
  return pool;
}

// ---- off-screen drawing

bool CopyBitmapPixels(TBitmap32& aImage, TBitmap32& aDrawBitmap, bool aIntoDrawBitmap) {
  TBitmap32& source = aIntoDrawBitmap ? aImage : aDrawBitmap;
  TBitmap32& target = aIntoDrawBitmap ? aDrawBitmap : aImage;
  if (source.Empty()) return false;
  // One bitmap on both sides would be locked twice and copied onto itself.
  if (&source == &target) return true;
  // Both drawing locks, taken in one order so that two copies in opposite
  // directions cannot wait for each other.
  TBitmap32& first = std::less<TBitmap32*>()(&source, &target) ? source : target;
  TBitmap32& second = &first == &source ? target : source;
  first.Lock();
  second.Lock();
  struct TUnlock {
    TBitmap32& First;
    TBitmap32& Second;
    ~TUnlock() {
      Second.Unlock();
      First.Unlock();
    }
  } unlock{first, second};
  if (target.Width() != source.Width() || target.Height() != source.Height()) {
    target.SetSize(source.Width(), source.Height());
  }
  // Rows of the same width follow each other without a gap: one block.
  const size_t bytes = static_cast<size_t>(source.Width()) * static_cast<size_t>(source.Height()) * sizeof(TColor32);
  // An image of 200 by 100 pixels takes 200 * 100 * 4 = 80000 bytes.
  std::memcpy(target.ScanLine(0), source.ScanLine(0), bytes);
  return true;
}

namespace {

// A pooled bitmap of the image's size for the time of one drawing; it goes
// back to the pool also when the drawing raises.
class TPooledBitmap {
 public:
  explicit TPooledBitmap(const TBitmap32& aImage)
      : fBitmap(BitmapPool().LockBitmapBySize(aImage.Width(), aImage.Height())) {}
  ~TPooledBitmap() { BitmapPool().UnlockBitmap(fBitmap); }
  TPooledBitmap(const TPooledBitmap&) = delete;
  TPooledBitmap& operator=(const TPooledBitmap&) = delete;
  TBitmap32& Bitmap() const { return fBitmap; }

 private:
  TBitmap32& fBitmap;
};

}  // namespace

void DrawLayerOnBitmap(TBitmap32& aImage, TBaseGlyphLayer& aLayer, const TOutlineDrawOptions& aOutlineDrawOptions,
                       const TOutlinePositionScaleTransformData& aTransform) {
  if (aImage.Empty()) return;
  TPooledBitmap pooled(aImage);
  // A reused bitmap may still hold an earlier drawing, so the image must replace it unless the
  // background gets filled.
  if (!aOutlineDrawOptions.FillBackground) CopyBitmapPixels(aImage, pooled.Bitmap(), true);
  {
    TCairoCanvas canvas(pooled.Bitmap());
    aLayer.DrawOnBitmap(canvas, aOutlineDrawOptions, aTransform);
  }
  // Not reached when the drawing raises, so the image then keeps its old pixels.
  CopyBitmapPixels(aImage, pooled.Bitmap(), false);
}

int32_t DrawGlyphRunOnBitmap(TBitmap32& aImage, TGlyphRun& aGlyphRun, const TGlyphPositioningList* aSelectedGlyphs,
                             double aScale, const TOutlineDrawOptions& aOutlineDrawOptions,
                             const TRunDrawColors& aRunDrawColors) {
  if (aImage.Empty()) return 0;
  TPooledBitmap pooled(aImage);
  if (!aOutlineDrawOptions.FillBackground) CopyBitmapPixels(aImage, pooled.Bitmap(), true);
  const int32_t count =
      DrawGlyphRun(pooled.Bitmap(), aGlyphRun, aSelectedGlyphs, aScale, aOutlineDrawOptions, aRunDrawColors);
  CopyBitmapPixels(aImage, pooled.Bitmap(), false);
  return count;
}

}  // namespace quillane
