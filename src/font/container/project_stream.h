// The checks shared by the readers of the font's project and exchange
// streams. The value readers of the stream helpers take missing bytes as 0;
// these readers must not: a stream that ends early, or an offset, count or
// length that points past its end, raises EReadError "Stream read error"
// before anything is read from it (NeedStreamBytes of the variation
// model's stream checks says whether enough bytes are left).
#pragma once

#include <cstdint>
#include <string>

#include "font/glyph/localized_names.h"
#include "font/variation/project_streams.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

int32_t ReadInt32Checked(TStream& aStream);
uint32_t ReadUInt32BEChecked(TStream& aStream);
uint16_t ReadUInt16Checked(TStream& aStream);
uint8_t ReadUInt8Checked(TStream& aStream);
// UInt16 BE byte length, then UTF-16BE.
std::string ReadUTF16BEStringChecked(TStream& aStream);
// Moves to aBase + aOffset, which must lie within the stream (its end
// included): EReadError otherwise.
void SeekChecked(TStream& aStream, int64_t aBase, int64_t aOffset);

class TGlobalMetrics;
class TVarInstance;

// The naming record of older projects: Int32 version v, then (v > 2) the
// custom names (TNameInfoList form; v 3 and 4 renamed to the current name
// tags), (v > 3) one byte that is skipped, and up to 25 strings (Int32
// count, UTF-16LE): v > 0 the first 3, v > 1 up to 22, v > 6 all 25. Each
// string is the default text of a name list of the global metrics or of
// the instance; afterwards the custom names of each list's name id are
// merged into it. A damaged record raises EReadError and sets nothing.
class TFontNaming : public TObjectEx {
  QUILLANE_CLASS(TFontNaming, TObjectExClass)
 public:
  TNameInfoList& NameInfoList() { return fNameInfoList; }
  void LoadFromStream(TStream& aStream, TGlobalMetrics& aGlobalMetrics, TVarInstance& aVarInstance);
  // Every custom record of the name id sets its language's text in the
  // list.
  void FillFromCustom(TSingleNameList& aSingleNameList, int32_t aNameID) const;

 private:
  TNameInfoList fNameInfoList;
};

}  // namespace quillane
