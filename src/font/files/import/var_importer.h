// The variation tables of a font file read into a font's variation model:
// axes and named instances from fvar, axis value maps from avar, per-glyph
// tuple variations from gvar, STAT axes and axis values, master metrics from
// MVAR and per-master advances from HVAR and VVAR. InstantiateMasters then
// makes a master at every location the variation data uses and fills each
// glyph's layer there.
//
// The readers face outside data: counts whose records would pass a table's
// end raise EVARException "The %s table is cut short" before anything is
// allocated, and each glyph's gvar data is read through a window of its own.
#pragma once

#include "font/files/export/var_exporter.h"
#include "font/variation/delta_set_index_map.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/tuple_variations.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;

class TVarImporter : public TObjectEx {
  QUILLANE_CLASS(TVarImporter, TObjectExClass)
 public:
  explicit TVarImporter(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

  // Each reads a table whose first byte is at the stream's position.
  void LoadFromStreamFvar(TStream& aStream);
  void LoadFromStreamAvar(TStream& aStream);
  void LoadFromStreamGvar(TStream& aStream);
  void LoadFromStreamSTAT(TStream& aStream);
  void LoadFromStreamMVAR(TStream& aStream);
  void LoadFromStreamHVAR(TStream& aStream);
  void LoadFromStreamVVAR(TStream& aStream);
  // Masters at the locations of the variation data, their metrics from
  // MVAR and every glyph's layer at each.
  void InstantiateMasters();

  TGlyphVariations& GlyphVariations() { return fGlyphVariations; }
  TMVValueRecords& ValueRecords() { return fValueRecords; }

 private:
  enum class TMetricKind { AdvanceWidth, AdvanceHeight, VerticalOffset };
  void ApplyMetricVariations(TStream& aStream, int64_t aStart, TItemVariationStore& aStore, uint32_t aMapOffset,
                             TMetricKind aKind);

  TFontContainer* fFontContainer = nullptr;
  TGlyphVariations fGlyphVariations;
  TMVValueRecords fValueRecords;
  TItemVariationStore fItemVariationStore;
};

}  // namespace quillane
