// The gasp ranges of a font: per range of pixel sizes, whether the
// rasteriser grid-fits and smooths (behaviour bits 1 grid-fit, 2 grey-scale
// smoothing, 4 symmetric grid-fit, 8 symmetric smoothing). A limit of 65535
// stands for every larger size.
#pragma once

#include <cstdint>

#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"

namespace quillane {

class TVariationMetrics;

class TGaspRanges : public TOwningObjectList<TGaspRange> {
 public:
  // Appends a range with these values and returns it.
  TGaspRange& AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior);
  // Clear, then a copy of each source range.
  void Assign(const TGaspRanges& aSource);
  void ClearSelection();
  // The default set for the weight class: (9, 8 or 7 by weight, smoothing
  // only), (17, grid-fit only), (65535, both).
  void Generate(int32_t aWeight);
  // Index := list position.
  void RebuildIds();
  // Ascending limits; equal limits keep their order.
  void SortRangesByLimit();
  // The limits of the first ten ranges from gsp0 .. gsp9, or into them.
  void ProcessMetrics(const TVariationMetrics& aMetrics);
  void UpdateMetrics(TVariationMetrics& aMetrics) const;
  // The project section: Int32 version (1) and Int32 count, little-endian,
  // then per range its limit and behaviour as UInt16 BE. Reading empties
  // the list and skips the version; a count the stream cannot hold raises
  // EReadError before anything changes.
  void SaveToStream(TStream& aStream) const;
  void LoadFromStream(TStream& aStream);
};

}  // namespace quillane
