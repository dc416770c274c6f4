// The table classes that keep their table as bytes.
// - TTableOTBase: layout tables and CFF2, empty without bytes; loading
//   appends, so a table can be put together from several pieces.
// - TStreamTable classes (glyf and the variation tables): never empty, their
//   loading replaces the bytes.
// - TTableTSIV: a source table of hinting tools, kept as text lines in
//   memory and never written.
// Every class but TTableOTBase and TTableTSIV accepts its own tag only.
#pragma once

#include <cstdint>

#include "font/glyph/font_table.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

class TTableOTBase : public TFontTable {
 public:
  // Any tag.
  explicit TTableOTBase(const TTag& aTableTag) : TFontTable(aTableTag) {}

  TMemoryStream& Data() { return fData; }

  // Appends the whole of aStream, from its start to its end, to the bytes
  // held (the importer hands each table over as a window of exactly its
  // bytes).
  void LoadFromStream(TStream& aStream) override;
  // Writes every byte held at aStream's position.
  void SaveToStream(TStream& aStream) override;
  bool IsEmpty() override { return fData.Size() == 0; }
  // Loads the aLength bytes from aStream's position through a window onto
  // them; a length of 0 loads nothing. A window that leaves aStream raises
  // Exception "Substream offset is out of range".
  void CopyFrom(TStream& aStream, int64_t aLength);

 protected:
  TMemoryStream fData;
};

class TTableCFF2 : public TTableOTBase {
 public:
  explicit TTableCFF2(const TTag& aTableTag = TTag("CFF2"));
};

class TTableGDEF : public TTableOTBase {
 public:
  explicit TTableGDEF(const TTag& aTableTag = TTag("GDEF"));
};

// GSUB and GPOS remember the longest input context of their lookups, which
// the exporter sets with the bytes; usMaxContext of OS/2 is taken from it.
class TTableGSUB : public TTableOTBase {
 public:
  explicit TTableGSUB(const TTag& aTableTag = TTag("GSUB"));
  int32_t MaxContext() const { return fMaxContext; }
  void SetMaxContext(int32_t aValue) { fMaxContext = aValue; }

 private:
  int32_t fMaxContext = 0;
};

class TTableGPOS : public TTableOTBase {
 public:
  explicit TTableGPOS(const TTag& aTableTag = TTag("GPOS"));
  int32_t MaxContext() const { return fMaxContext; }
  void SetMaxContext(int32_t aValue) { fMaxContext = aValue; }

 private:
  int32_t fMaxContext = 0;
};

class TTableGlyf : public TStreamTable {
 public:
  explicit TTableGlyf(const TTag& aTableTag = TTag("glyf"));
};

class TTableSTAT : public TStreamTable {
 public:
  explicit TTableSTAT(const TTag& aTableTag = TTag("STAT"));
};

class TTableAvar : public TStreamTable {
 public:
  explicit TTableAvar(const TTag& aTableTag = TTag("avar"));
};

class TTableFvar : public TStreamTable {
 public:
  explicit TTableFvar(const TTag& aTableTag = TTag("fvar"));
};

class TTableGvar : public TStreamTable {
 public:
  explicit TTableGvar(const TTag& aTableTag = TTag("gvar"));
};

class TTableMVAR : public TStreamTable {
 public:
  explicit TTableMVAR(const TTag& aTableTag = TTag("MVAR"));
};

class TTableHVAR : public TStreamTable {
 public:
  explicit TTableHVAR(const TTag& aTableTag = TTag("HVAR"));
};

class TTableVVAR : public TStreamTable {
 public:
  explicit TTableVVAR(const TTag& aTableTag = TTag("VVAR"));
};

class TTableTSIV : public TFontTable {
 public:
  // Any tag.
  explicit TTableTSIV(const TTag& aTableTag = TTag("TSIV")) : TFontTable(aTableTag) {}

  const TStringList& Lines() const { return fData; }

  // Every byte of aStream, from its start, as UTF-8 text split into lines;
  // bytes that are no UTF-8 become U+FFFD and never fail the read.
  void LoadFromStream(TStream& aStream) override;
  // Writes nothing: the table is never carried into a written font.
  void SaveToStream(TStream& /*aStream*/) override {}

 private:
  TStringList fData;
};

}  // namespace quillane
