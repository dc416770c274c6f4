// The 'SVG ' table: SVG documents, each covering a range of glyph indices.
// Documents are held uncompressed and always written gzip-compressed.
#pragma once

#include <cstdint>

#include "font/glyph/font_table.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// What one document may inflate to, and what the documents of one table may
// hold together (records may point at the same stored bytes, each read into
// a copy of its own).
inline constexpr int64_t cSVGMaxDocumentSize = int64_t{64} << 20;
inline constexpr int64_t cSVGMaxTableDocumentsSize = int64_t{256} << 20;

class TSVGDocument : public TObjectEx {
  QUILLANE_CLASS(TSVGDocument, TObjectExClass)
 public:
  uint16_t StartGlyphID = 0;
  uint16_t EndGlyphID = 0;
  TMemoryStream Document;  // the SVG text, uncompressed
};

class TTableSVG : public TFontTable {
 public:
  explicit TTableSVG(const TTag& aTableTag = TTag("SVG "));

  uint16_t Version() const { return fVersion; }
  TOwningObjectList<TSVGDocument> SVGDocuments;

  void Clear() { SVGDocuments.Clear(); }
  bool IsEmpty() override { return SVGDocuments.Count() == 0; }
  // A document for exactly one glyph: the given stream, from its start, with
  // the root element's "id" set to "glyph<index>"; a stream that is no
  // well-formed XML is stored unchanged.
  TSVGDocument& AddDocument(uint16_t aGlyphIndex, TStream& aColorSVGDocument);

  // Version 0 only (else FontException "Unknown SVG table version (<n>)").
  // Gzip documents are inflated; a document past cSVGMaxDocumentSize, the
  // documents together past cSVGMaxTableDocumentsSize, and damaged gzip
  // data raise EZDecompressionError. Only the document records that lie
  // within the data are read.
  void LoadFromStream(TStream& aStream) override;
  // Every document compressed on its own, one copy per record.
  void SaveToStream(TStream& aStream) override;

 private:
  uint16_t fVersion = 0;
};

}  // namespace quillane
