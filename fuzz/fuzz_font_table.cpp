// One table of a small real font replaced by the input, then the font through
// the importer: every table the importer reads meets damaged data inside an
// otherwise sound font. The first byte picks the table (modulo the list
// below); the font is the tests' five-glyph font, exported once, TrueType or
// (bit 7 of the first byte) CFF.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/test_font.h"
#include "fuzz_support.h"

namespace {

using namespace quillane;

// Rebuilds a complete font around one replaced table and imports it. ExportedTables splits an
// exported font into tag and data pairs, and the entry point keeps one such list per outline
// format for the whole process. Each run copies a list, swaps in the input and has WrittenFont lay
// out a new file with fresh offsets and lengths, so the damage stays inside the chosen table.
constexpr std::array<const char*, 27> kFuzzTableTags = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "loca", "glyf", "CFF ", "CFF2", "kern", "GDEF",
    "GSUB", "GPOS", "fvar", "avar", "gvar", "HVAR", "MVAR", "STAT", "COLR", "CPAL", "SVG ", "gasp", "vmtx"};

using TFuzzTables = std::vector<std::pair<std::string, std::string>>;

TFuzzTables ExportedTables(bool aCFF) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.ExportAsCFF = aCFF;
  TOpenTypeExporter exporter(font, options, nullptr);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  auto u32 = [&](size_t aAt) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[aAt + i]);
    return v;
  };
  TFuzzTables tables;
  const size_t count = static_cast<uint8_t>(bytes[4]) << 8 | static_cast<uint8_t>(bytes[5]);
  for (size_t i = 0; i < count; ++i) {
    const size_t record = 12 + 16 * i;
    // A directory record is 16 bytes: the tag, a checksum, then the offset at +8 and the length at
    // +12. The checksum is dropped here.
    tables.emplace_back(bytes.substr(record, 4), bytes.substr(u32(record + 8), u32(record + 12)));
  }
  return tables;
}

void PutFuzzU32(std::string& aOut, uint32_t aValue) {
  for (int shift = 24; shift >= 0; shift -= 8) aOut.push_back(static_cast<char>(aValue >> shift));
}

std::string WrittenFont(bool aCFF, const TFuzzTables& aTables) {
  std::string out;
  PutFuzzU32(out, aCFF ? 0x4F54544F : 0x00010000);
  const auto count = static_cast<uint32_t>(aTables.size());
  // The table count is big-endian. The six zeros fill the header's binary search fields, bringing
  // it to the 12 bytes that the first offset assumes.
  out += {static_cast<char>(count >> 8), static_cast<char>(count), 0, 0, 0, 0, 0, 0};
  uint32_t offset = 12 + 16 * count;
  for (const auto& [tag, data] : aTables) {
    out += tag;
    PutFuzzU32(out, 0);
    PutFuzzU32(out, offset);
    PutFuzzU32(out, static_cast<uint32_t>(data.size()));
    // Rounds up to a multiple of four, so 5 bytes advance the offset by 8. This must agree with
    // the padding written below, or later tables would be found at wrong offsets.
    offset += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
  }
  for (const auto& [tag, data] : aTables) {
    out += data;
    out.append((4 - data.size() % 4) % 4, '\0');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  static const TFuzzTables kTrueType = ExportedTables(false);
  static const TFuzzTables kCFF = ExportedTables(true);
  if (aSize == 0) return 0;
  const bool cff = (aData[0] & 0x80) != 0;
  // Bit 7 is masked off first, so 0x8A means the CFF font and index 10, "CFF ". Reordering the
  // list changes what existing inputs test.
  const std::string tag = kFuzzTableTags[(aData[0] & 0x7F) % kFuzzTableTags.size()];
  // A copy, because the static lists must stay intact for the next input.
  TFuzzTables tables = cff ? kCFF : kTrueType;
  const std::string replacement(reinterpret_cast<const char*>(aData) + 1, aSize - 1);
  bool replaced = false;
  for (auto& [existing, data] : tables)
    if (existing == tag) {
      data = replacement;
      replaced = true;
    }
  // A table the font lacks, such as "glyf" in the CFF font, is appended as an extra one.
  if (!replaced) tables.emplace_back(tag, replacement);
  const std::string font = WrittenFont(cff, tables);
  TBytesStream stream = fuzz::InputStream(reinterpret_cast<const uint8_t*>(font.data()), font.size());
  TFontContainer container;
  try {
    TOpenTypeImporter importer(container);
    importer.ImportFromStream(stream, TImportContext::Normal);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
