/*
 * Reads glyph documents out of an SVG table into memory and writes them back behind a rebuilt
 * record list. Loading keeps a running total of the bytes held and checks every document against
 * what is left of it, since a small file can name or inflate to far more than its own size. Saving
 * reserves the records first and fills each one in after its document has been written.
 * AddDocument is the way in for new glyph art: it stamps the glyph's id into the XML before
 * storing it.
 */
#include "font/files/tables/svg_table.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "runtime/streams/compression.h"
#include "translation/xml_document.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// The header before the document list: a 2-byte version, a 4-byte list offset and 4 reserved
// bytes.
constexpr int64_t kDocumentListOffset = 10;
// Two 2-byte glyph numbers, then a 4-byte offset and a 4-byte length.
constexpr int64_t kSvgRecordSize = 12;

// Tests the two gzip signature bytes and the deflate method byte. The size test comes first, so a
// shorter document is never indexed past its end.
bool IsGZip(const std::vector<uint8_t>& aBytes) {
  return aBytes.size() > 2 && aBytes[0] == 0x1F && aBytes[1] == 0x8B && aBytes[2] == 0x08;
}

}  // namespace

TTableSVG::TTableSVG(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableSVG", "SVG ", aTableTag);
}

TSVGDocument& TTableSVG::AddDocument(uint16_t aGlyphIndex, TStream& aColorSVGDocument) {
  auto owned = std::make_unique<TSVGDocument>();
  owned->StartGlyphID = aGlyphIndex;
  owned->EndGlyphID = aGlyphIndex;
  // The list owns the document from here on, and the reference stays usable for filling and
  // returning it.
  TSVGDocument& document = SVGDocuments.Add(std::move(owned));
  try {
    std::unique_ptr<IXmlDocument> xml = CreateXmlDocument();
    xml->SetRawMode(true);
    xml->LoadFromStream(aColorSVGDocument);
    TXmlNode root = xml->DocumentElement();
    if (!root) throw EXmlParseError("No document element");
    root.SetAttribute("id", "glyph" + std::to_string(aGlyphIndex));
    TMemoryStream text;
    xml->SaveToStream(text);
    document.Document.Clear();
    text.SetPosition(0);
    document.Document.CopyFrom(text, 0);
  } catch (const EWorkBudgetSpent&) {
    // A spent work budget must stop the caller. This handler has to precede the general one, which
    // would take it for malformed XML and carry on.
    throw;
  } catch (const std::exception& e) {
    // Readers find a glyph's document by its id, which only a parsed
    // document can be given.
    TWarningCollector::AddFmt("The SVG document of glyph %d is not well-formed (%s): it is written as it is, "
                              "without the glyph's id",
                              {static_cast<int32_t>(aGlyphIndex), std::string(e.what())});
    // The failed attempt may have stored part of a document and has moved the source stream, so
    // both are reset before the plain copy.
    document.Document.Clear();
    aColorSVGDocument.SetPosition(0);
    document.Document.CopyFrom(aColorSVGDocument, 0);
  }
  return document;
}

void TTableSVG::LoadFromStream(TStream& aStream) {
  Clear();
  const int64_t start = aStream.Position();
  fVersion = ReadUInt16BE(aStream);
  if (fVersion != 0) RaiseFontExceptionFmt("Unknown SVG table version (%d)", {fVersion});
  // The list offset counts from the start of the table, while the document offsets in the records
  // count from the start of this list.
  const int64_t listStart = start + ReadUInt32BE(aStream);
  aStream.SetPosition(listStart);
  const uint16_t numEntries = ReadUInt16BE(aStream);
  const int64_t size = aStream.Size();
  // Records past the end of the data would read as zeros: as many empty
  // documents as the count claims, each compressed again on saving.
  const int64_t recordsHeld = std::max<int64_t>(0, size - (listStart + 2)) / kSvgRecordSize;
  // With 30 bytes after the count field, 30 / 12 gives 2 whole records, so a claimed count of 5 is
  // reduced to 2.
  const int64_t count = std::min<int64_t>(numEntries, recordsHeld);
  if (count < numEntries)
    TWarningCollector::AddFmt("[SVG] The document record count %d is more than the data holds; %d are read.",
                              {numEntries, count});
  int64_t total = 0;
  // Records may share one document (a font whose glyph ranges draw alike):
  // a compressed document is inflated once, whatever number of records
  // name it.
  std::map<std::pair<int64_t, int64_t>, std::vector<uint8_t>> inflated;
  for (int64_t i = 0; i < count; ++i) {
    aStream.SetPosition(listStart + 2 + kSvgRecordSize * i);
    auto owned = std::make_unique<TSVGDocument>();
    owned->StartGlyphID = ReadUInt16BE(aStream);
    owned->EndGlyphID = ReadUInt16BE(aStream);
    const int64_t position = listStart + ReadUInt32BE(aStream);
    // The length is cut to the bytes present: in data of 1000 bytes, a document at 900 with length
    // 300 gets 100. One that starts past the end becomes empty.
    const int64_t length = std::min<int64_t>(ReadUInt32BE(aStream), std::max<int64_t>(0, size - position));
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length > 0) {
      aStream.SetPosition(position);
      aStream.ReadBuffer(bytes.data(), length);
    }
    // What the table may still hold. total never passes the limit, so this is 0 or more.
    const int64_t room = cSVGMaxTableDocumentsSize - total;
    if (IsGZip(bytes)) {
      // The key is the stored place with the length already cut, so two records match only when
      // they name the same bytes.
      const auto key = std::make_pair(position, length);
      auto known = inflated.find(key);
      if (known == inflated.end())
        known = inflated.emplace(key, GZipDecompress(bytes.data(), bytes.size(),
                                                     static_cast<size_t>(std::min(cSVGMaxDocumentSize, room))))
                    .first;
      // A remembered document was inflated when more room was left, so it is measured again. If
      // five records share one of 60 MiB, four bring the total to 240 MiB and the fifth finds 16
      // MiB left and raises.
      if (static_cast<int64_t>(known->second.size()) > room)
        throw EZDecompressionError("The inflated data is larger than " + std::to_string(room) + " bytes");
      // A copy, because later records may need the remembered bytes again.
      bytes = known->second;
    } else if (length > room) {
      // Documents stored uncompressed are measured against the table's total only.
      throw EZDecompressionError("The SVG documents of the table hold more than " +
                                 std::to_string(cSVGMaxTableDocumentsSize) + " bytes");
    }
    // Each record holds its own copy of what it names.
    TWorkMeter::Charge(wkVisit, static_cast<int64_t>(bytes.size()), TWorkStep::SvgDocuments);
    total += static_cast<int64_t>(bytes.size());
    owned->Document.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    owned->Document.SetPosition(0);
    // Added once complete. If a later record raises, the documents before it remain in the list.
    SVGDocuments.Add(std::move(owned));
  }
}

void TTableSVG::SaveToStream(TStream& aStream) {
  fVersion = 0;
  const int64_t start = aStream.Position();
  WriteUInt16BE(aStream, 0);
  WriteUInt32BE(aStream, kDocumentListOffset);
  WriteUInt32BE(aStream, 0);
  const int64_t listStart = start + kDocumentListOffset;
  const int32_t count = SVGDocuments.Count();
  WriteUInt16BE(aStream, count);
  const int64_t recordsStart = aStream.Position();
  // The records come before the documents, but offsets and compressed sizes are known only after
  // compressing. Zeros hold the place until then.
  for (int32_t i = 0; i < count; ++i) {  // placeholders
    WriteUInt32BE(aStream, 0);
    WriteUInt32BE(aStream, 0);
    WriteUInt32BE(aStream, 0);
  }
  for (int32_t i = 0; i < count; ++i) {
    TSVGDocument& document = SVGDocuments.Items(i);
    const std::vector<uint8_t> compressed =
        GZipCompress(document.Document.Memory(), static_cast<size_t>(document.Document.Size()));
    // With two documents the list takes 2 + 24 bytes, so the first document gets the offset 26.
    const int64_t offset = aStream.Position() - listStart;
    aStream.WriteBuffer(compressed.data(), static_cast<int64_t>(compressed.size()));
    const int64_t end = aStream.Position();
    aStream.SetPosition(recordsStart + kSvgRecordSize * i);
    WriteUInt16BE(aStream, document.StartGlyphID);
    WriteUInt16BE(aStream, document.EndGlyphID);
    WriteUInt32BE(aStream, offset);
    WriteUInt32BE(aStream, static_cast<int64_t>(compressed.size()));
    // Back to the end of the data, where the next document goes; after the last one the stream
    // stands at the end of the table.
    aStream.SetPosition(end);
  }
}

}  // namespace quillane
