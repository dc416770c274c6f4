// CPAL and SVG tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "font/files/tables/cpal_table.h"
#include "font/files/tables/svg_table.h"
#include "font/glyph/warning_collector.h"
#include "runtime/streams/compression.h"
#include "table_test_support.h"
#include "translation/xml_document.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;

// Takes the whole buffer from its start, wherever the stream's position is.
std::string Text(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

std::string GZip(const std::string& aPlain) {
  const std::vector<uint8_t> packed = GZipCompress(aPlain.data(), aPlain.size());
  return std::string(packed.begin(), packed.end());
}

// The last argument limits the result to 1 MiB, ample for the small documents compared here.
std::string GUnzip(const std::string& aPacked) {
  const std::vector<uint8_t> plain = GZipDecompress(aPacked.data(), aPacked.size(), 1 << 20);
  return std::string(plain.begin(), plain.end());
}

// ---- CPAL

TEST(CpalTable, PalettesAndColourBytes) {
  TTableCPAL cpal;
  cpal.NumPaletteEntries = 3;
  // Two palettes of three entries, so the second starts at colour 3 and the six colours below fill
  // both without sharing.
  for (int32_t first : {0, 3}) cpal.Palettes.Add(std::make_unique<TCPALPalette>()).FirstColorIndex = first;
  for (TAlphaColor color : {0xFF302010u, 0x80FFFFFFu, 0u, 1u, 2u, 3u})
    cpal.Colors.Add(std::make_unique<TCPALColor>()).Color = color;
  const std::string bytes = Saved(cpal);
  // 12 bytes of header, two 2-byte palette records and six 4-byte colours: 12 + 4 + 24 = 40, with
  // the colours starting at 16.
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes.substr(0, 16), Bytes({U16(0), U16(3), U16(2), U16(6), U32(16), U16(0), U16(3)}));
  // A colour is stored as blue, green, red, alpha: 0xFF302010 becomes 10 20 30 FF.
  EXPECT_EQ(bytes.substr(16, 8), std::string("\x10\x20\x30\xFF\xFF\xFF\xFF\x80", 8));

  TTableCPAL loaded;
  Load(loaded, bytes);
  ASSERT_EQ(loaded.Colors.Count(), 6);
  const TAlphaColor color = loaded.Colors.Items(0).Color;
  EXPECT_EQ(color >> 24, 0xFFu);          // alpha
  EXPECT_EQ((color >> 16) & 0xFF, 0x30u);  // red
  EXPECT_EQ((color >> 8) & 0xFF, 0x20u);   // green
  EXPECT_EQ(color & 0xFF, 0x10u);          // blue
  EXPECT_EQ(loaded.Palettes.Items(1).FirstColorIndex, 3);
  EXPECT_EQ(Saved(loaded), bytes);

  TTableCPAL empty;
  // Even without palettes the colour offset is written; it points just past the 12-byte header.
  EXPECT_EQ(Saved(empty), Bytes({U16(0), U16(0), U16(0), U16(0), U32(12)}));
  EXPECT_FALSE(empty.IsEmpty());
}

TEST(CpalTable, VersionsAndEmptyCounts) {
  TTableCPAL cpal;
  // With zero entries per palette, the palette and the colour that the table claims are not read,
  // although their bytes are there.
  Load(cpal, Bytes({U16(0), U16(0), U16(1), U16(1), U32(14), U16(0), U32(0x11223344)}));
  EXPECT_EQ(cpal.Palettes.Count(), 0);
  EXPECT_EQ(cpal.Colors.Count(), 0);

  Load(cpal, Bytes({U16(1), U16(1), U16(1), U16(1), U32(14), U16(0), U32(0x11223344), U32(0), U32(0), U32(0)}));
  EXPECT_EQ(cpal.Version(), 1);
  EXPECT_EQ(cpal.Colors.Count(), 1);
  // Version 1 can be read, but saving it gives no bytes at all.
  EXPECT_EQ(Saved(cpal), "");

  try {
    Load(cpal, Bytes({U16(2)}));
    FAIL();
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Unknown CPAL table version (2)");
  }
  EXPECT_THROW(TTableCPAL(TTag("COLR")), FontException);
}

// Records past the end of the table would read as zeros. The fixture is the
// 18-byte CPAL of a fuzzed font: 13,568 palettes of 8,192 entries claimed,
// three palette records and no colour record held (its colour records'
// offset lies far past the end); importing it made 111 million colours.
TEST(CpalTable, OnlyTheRecordsTheTableHoldsAreRead) {
  std::vector<std::string> warnings;
  // The hook refers to the local vector, so it is taken off again further down, before the vector
  // goes out of scope.
  TWarningCollector::SetTestHook([&warnings](const std::string& aMessage) { warnings.push_back(aMessage); });
  std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/cpal_counts_past_the_table.bin", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_EQ(bytes.str().size(), 18u);
  TTableCPAL cpal;
  Load(cpal, bytes.str());
  // The claimed entry count is kept as read; it is the lists of palettes and colours that are cut
  // to what the table holds.
  EXPECT_EQ(cpal.NumPaletteEntries, 8192);
  // After the 12-byte header 6 bytes remain, which is room for three 2-byte palette records.
  ASSERT_EQ(cpal.Palettes.Count(), 3);
  EXPECT_EQ(cpal.Palettes.Items(2).FirstColorIndex, 0x0D03);
  EXPECT_EQ(cpal.Colors.Count(), 0);

  // Three colour records claimed, one and a half held.
  Load(cpal, Bytes({U16(0), U16(2), U16(1), U16(3), U32(14), U16(1), U32(0x11223344), U16(0x5566)}));
  ASSERT_EQ(cpal.Palettes.Count(), 1);
  EXPECT_EQ(cpal.Palettes.Items(0).FirstColorIndex, 1);
  // The colours start at 14 and the table ends at 20: one record of 4 bytes fits, and the 2 bytes
  // left over are not made into a colour.
  ASSERT_EQ(cpal.Colors.Count(), 1);
  // The bytes 11 22 33 44 are blue, green, red and alpha, so the value reads 0x44332211.
  EXPECT_EQ(cpal.Colors.Items(0).Color, 0x44332211u);
  TWarningCollector::SetTestHook({});
  // One warning for each load. Both counts are named even when just one falls short, as in the
  // second load, whose single palette was read.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "[CPAL] The table claims 13568 palettes and 512 colour records, but holds only 3 and 0; "
                          "these are read.",
                          "[CPAL] The table claims 1 palettes and 3 colour records, but holds only 1 and 1; these "
                          "are read."}));
}

// ---- SVG

const char* const kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>";

TEST(SvgTable, AddedDocumentsGetTheGlyphIdAndTheirOwnCompressedCopies) {
  TTableSVG svg;
  EXPECT_TRUE(svg.IsEmpty());
  TMemoryStream source;
  source.WriteBuffer(std::string(kSvg));
  TSVGDocument& first = svg.AddDocument(12, source);
  EXPECT_EQ(first.StartGlyphID, 12);
  EXPECT_EQ(first.EndGlyphID, 12);
  // Parses a copy of the stored text, so the check does not depend on how the document is laid out
  // and leaves the table's own stream alone.
  TMemoryStream copy;
  copy.WriteBuffer(Text(first.Document));
  auto xml = CreateXmlDocument();
  xml->LoadFromStream(copy);
  EXPECT_EQ(xml->DocumentElement().Attribute("id"), "glyph12");
  EXPECT_EQ(xml->DocumentElement().ChildNode("rect").Attribute("width"), "5");

  const std::string one = Saved(svg);
  // Version 0, the document list at byte 10, and a reserved zero.
  EXPECT_EQ(one.substr(0, 10), Bytes({U16(0), U32(10), U32(0)}));
  EXPECT_EQ(ValueAt(one, 10, 2), 1u);
  // Record offsets count from the list and not from the table: 2 bytes of count and one 12-byte
  // record give 14, which is byte 24 of the table.
  EXPECT_EQ(ValueAt(one, 16, 4), 14u);
  EXPECT_EQ(ValueAt(one, 20, 4), one.size() - 24);
  // The document is held as plain text in memory and compressed when the table is saved.
  EXPECT_EQ(GUnzip(one.substr(24)), Text(svg.SVGDocuments.Items(0).Document));

  // The same source stream serves again without being rewound; the second document gets a
  // different id, so it cannot share the first one's bytes.
  svg.AddDocument(13, source);
  const std::string two = Saved(svg);
  const uint32_t offset1 = ValueAt(two, 16, 4), length1 = ValueAt(two, 20, 4);
  // The second record starts at 24, 12 bytes after the first, so its offset lies at 28 and its
  // length at 32.
  const uint32_t offset2 = ValueAt(two, 28, 4), length2 = ValueAt(two, 32, 4);
  EXPECT_EQ(offset1, 2u + 24u);
  EXPECT_EQ(offset2, offset1 + length1);
  // The data of the last document ends the table, with no padding after it.
  EXPECT_EQ(10u + offset2 + length2, two.size());
}

TEST(SvgTable, RawXmlKeepsDoctypeCommentsAndEscapes) {
  // The namespace is given through an entity. The stored text must keep the reference &ns_svg; and
  // the declaration it needs, with the id added to the root element.
  const std::string entityDocument =
      "<!DOCTYPE svg [ <!ENTITY ns_svg \"http://www.w3.org/2000/svg\"> ]>\n"
      "<svg xmlns=\"&ns_svg;\"><!-- drawn by hand --><text>1 &lt; 2</text></svg>";
  const std::string quoted = "<svg><text style='font-family:\"A\"'>x</text></svg>";
  // The text handed to AddDocument and the text the table must then hold. Markup is written anew,
  // which drops the line break after the DOCTYPE and turns single-quoted attributes into
  // double-quoted ones; text that is no XML, or empty, is stored as it came.
  struct TCase {
    std::string given;
    std::string stored;
  } cases[] = {
      {entityDocument,
       "<!DOCTYPE svg [ <!ENTITY ns_svg \"http://www.w3.org/2000/svg\"> ]>"
       "<svg xmlns=\"&ns_svg;\" id=\"glyph3\"><!-- drawn by hand --><text>1 &lt; 2</text></svg>"},
      {quoted, "<svg id=\"glyph3\"><text style=\"font-family:&quot;A&quot;\">x</text></svg>"},
      {"not < xml at all", "not < xml at all"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.given);
    TTableSVG svg;
    TMemoryStream source;
    source.WriteBuffer(c.given);
    EXPECT_EQ(Text(svg.AddDocument(3, source).Document), c.stored);
  }
}

// An SVG table with the given records (start, end, offset, length from the
// document list) and data after them.
std::string SvgBytes(const std::vector<std::vector<uint32_t>>& aRecords, const std::string& aData) {
  // The list starts at byte 10, so with n records the first byte of aData has the offset 2 + 12 *
  // n.
  std::string bytes = Bytes({U16(0), U32(10), U32(0), U16(static_cast<int64_t>(aRecords.size()))});
  for (const std::vector<uint32_t>& r : aRecords) bytes += Bytes({U16(r[0]), U16(r[1]), U32(r[2]), U32(r[3])});
  return bytes + aData;
}

TEST(SvgTable, LoadingInflatesGZipAndKeepsPlainBytes) {
  const std::string plain = "<svg>plain</svg>";
  const std::string packed = GZip(kSvg);
  const uint32_t dataStart = 2 + 3 * 12;
  // The third record runs past the end of the table: its length is cut.
  TTableSVG svg;
  // Records may overlap: the third starts at the same byte as the first and claims 1,000,000
  // bytes, so it gets both documents.
  Load(svg, SvgBytes({{5, 9, dataStart, static_cast<uint32_t>(plain.size())},
                      {10, 10, dataStart + static_cast<uint32_t>(plain.size()), static_cast<uint32_t>(packed.size())},
                      {11, 11, dataStart, 1000000}},
                     plain + packed));
  ASSERT_EQ(svg.SVGDocuments.Count(), 3);
  EXPECT_EQ(svg.SVGDocuments.Items(0).StartGlyphID, 5);
  EXPECT_EQ(svg.SVGDocuments.Items(0).EndGlyphID, 9);
  EXPECT_EQ(Text(svg.SVGDocuments.Items(0).Document), plain);
  EXPECT_EQ(Text(svg.SVGDocuments.Items(1).Document), kSvg);
  // These bytes begin as plain text, so they are kept as they are, and the gzip data further in is
  // not inflated.
  EXPECT_EQ(Text(svg.SVGDocuments.Items(2).Document), plain + packed);

  // Two bytes of a gzip header are no gzip document.
  Load(svg, SvgBytes({{1, 1, 14, 2}}, "\x1F\x8B"));
  EXPECT_EQ(Text(svg.SVGDocuments.Items(0).Document), "\x1F\x8B");

  EXPECT_THROW(Load(svg, Bytes({U16(1), U32(10)})), FontException);
  std::string damaged = packed;
  // Byte 12 lies behind the ten fixed bytes of a gzip header. The document is therefore still
  // taken for gzip, and it is the inflating that fails.
  damaged[12] = static_cast<char>(damaged[12] ^ 0x5A);
  EXPECT_THROW(Load(svg, SvgBytes({{1, 1, 14, static_cast<uint32_t>(damaged.size())}}, damaged)),
               EZDecompressionError);
  EXPECT_THROW(TTableSVG(TTag("SVG")), FontException);
}

// aSize blanks in gzip form, made quickly: the best level takes seconds on
// tens of MiB.
std::string FastGZipOfBlanks(size_t aSize) {
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own.
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string block(1 << 20, ' ');
  std::string packed;
  std::vector<char> out(1 << 16);
  size_t done = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // The last piece may be shorter: for 64 MiB and one byte, 64 full blocks are followed by a
    // single blank.
    const size_t chunk = std::min(block.size(), aSize - done);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(chunk);
    done += chunk;
    // A full output buffer may mean that more is waiting, so deflate is called again until it
    // leaves some room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      // Z_FINISH is given once the last piece has been handed over; without it deflate would not
      // report Z_STREAM_END and the outer loop would not end.
      rc = deflate(&z, done == aSize ? Z_FINISH : Z_NO_FLUSH);
      packed.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return packed;
}

TEST(SvgTable, InflationIsLimitedPerDocumentAndPerTable) {
  // 64 MiB and one byte in one document.
  const std::string tooLarge = FastGZipOfBlanks(static_cast<size_t>(cSVGMaxDocumentSize) + 1);
  // One record puts the data at 2 + 12 = 14. The document is a single byte over the limit, which
  // tests the boundary itself.
  TTableSVG svg;
  EXPECT_THROW(Load(svg, SvgBytes({{1, 1, 14, static_cast<uint32_t>(tooLarge.size())}}, tooLarge)),
               EZDecompressionError);

  // Five records reading the same 60 MiB document: together past 256 MiB.
  const std::string large = FastGZipOfBlanks(60u << 20);
  const uint32_t length = static_cast<uint32_t>(large.size());
  const uint32_t start = 2 + 5 * 12;
  // Each document stays under the limit for one, so the refusal comes from the sum: 5 x 60 = 300
  // MiB.
  EXPECT_THROW(Load(svg, SvgBytes({{1, 1, start, length},
                                   {2, 2, start, length},
                                   {3, 3, start, length},
                                   {4, 4, start, length},
                                   {5, 5, start, length}},
                                  large)),
               EZDecompressionError);
  TTableSVG four;
  // Four times 60 MiB is 240 MiB, still within the limit for the table; the data starts at 2 + 4 *
  // 12 = 50.
  Load(four, SvgBytes({{1, 1, 50, length}, {2, 2, 50, length}, {3, 3, 50, length}, {4, 4, 50, length}}, large));
  EXPECT_EQ(four.SVGDocuments.Count(), 4);
}

TEST(SvgTable, OnlyTheRecordsTheDataHoldsAreRead) {
  // Records past the end would read as zeros: that many empty documents, each
  // compressed again when the table is saved.
  TTableSVG svg;
  // The table ends right after the count, so none of the 65,535 claimed records is there.
  Load(svg, Bytes({U16(0), U32(10), U32(0), U16(0xFFFF)}));
  EXPECT_EQ(svg.SVGDocuments.Count(), 0);

  // A damaged table of 32 bytes whose list claims 3,584 records and holds one
  // (it took the colour fuzzer more than ten seconds).
  std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/svg_records_past_the_end.bin", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_EQ(bytes.str().size(), 32u);
  Load(svg, bytes.str());
  // Behind the 10-byte header and the 2-byte count 20 bytes remain, enough for one 12-byte record
  // but not for two.
  EXPECT_EQ(svg.SVGDocuments.Count(), 1);
  TMemoryStream saved;
  svg.SaveToStream(saved);
  EXPECT_GT(saved.Size(), 14);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
