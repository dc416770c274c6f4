// 'DSIG' in its empty form: a header that says the font carries no
// signatures. Desktop exports with layout tables add one because some
// older applications only treat a font with layout tables as OpenType when
// it has a DSIG. Signatures are never written or checked.
#pragma once

#include <cstdint>

#include "font/glyph/font_table.h"

namespace quillane {

class TTableDSIG : public TFontTable {
 public:
  explicit TTableDSIG(const TTag& aTableTag = TTag("DSIG"));

  uint32_t TableVersionNumber = 1;
  uint16_t NumSigs = 0;
  uint16_t Flag = 0;

  // The header only; signature records that follow are not read.
  void LoadFromStream(TStream& aStream) override;
  // The 8-byte header, whatever the count says.
  void SaveToStream(TStream& aStream) override;
};

}  // namespace quillane
