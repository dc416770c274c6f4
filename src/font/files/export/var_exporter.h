// The variable-font tables fvar, avar, gvar, HVAR, MVAR and STAT written from
// the variation model of a font. Each writer fills a stream from its
// position; the nested structures (item variation store, delta-set index
// map, tuple variation data, avar segment maps) are written by the variation
// model's own writers.
#pragma once

#include "rtl/exception.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

QUILLANE_EXCEPTION(EVARException, Exception);

class TFontContainer;

class TVarExporter : public TObjectEx {
  QUILLANE_CLASS(TVarExporter, TObjectExClass)
 public:
  explicit TVarExporter(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

  void SaveToStreamFvar(TStream& aStream);
  void SaveToStreamAvar(TStream& aStream);
  // Works on the glyphs' interpolators, whose empty headers it drops: call
  // it on a working copy of the font.
  void SaveToStreamGvar(TStream& aStream);
  void SaveToStreamHVAR(TStream& aStream);
  void SaveToStreamMVAR(TStream& aStream);
  void SaveToStreamSTAT(TStream& aStream);

 private:
  TFontContainer* fFontContainer = nullptr;
};

}  // namespace quillane
