/*
 * Reads and writes the fixed header in field order: a 4-byte version, then the signature count and
 * the flag at 2 bytes each, with no record behind them.
 */
#include "font/files/tables/dsig_table.h"

#include "font/primitives/big_endian_stream.h"

namespace quillane {

TTableDSIG::TTableDSIG(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableDSIG", "DSIG", aTableTag);
}

void TTableDSIG::LoadFromStream(TStream& aStream) {
  TableVersionNumber = ReadUInt32BE(aStream);
  NumSigs = ReadUInt16BE(aStream);
  Flag = ReadUInt16BE(aStream);
}

void TTableDSIG::SaveToStream(TStream& aStream) {
  WriteUInt32BE(aStream, TableVersionNumber);
  WriteUInt16BE(aStream, NumSigs);
  WriteUInt16BE(aStream, Flag);
}

}  // namespace quillane
