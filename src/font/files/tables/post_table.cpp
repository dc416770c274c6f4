/*
 * Converts the post table between its file form and a plain list of glyph names beside a few
 * header fields. Loading resolves format 1.0 or 2.0 into that list, and saving builds a new index
 * array and string area from it, so nothing of the file's own indexing survives. The list also
 * decides which format is written. ExportData fills header fields from the font model and the two
 * import methods hand header values back to it; none of the three touches the names.
 */
#include "font/files/tables/post_table.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "font/files/tables/header_tables.h"
#include "font/glyph/global_metrics.h"
#include "font/files/tables/table_fields.h"
#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/single_byte_encodings.h"
#include "font/variation/base_layer.h"
#include "font/variation/var_instances.h"

namespace quillane {

namespace {

// The file stores a name's length in one byte. Cutting here keeps that byte true when SaveToStream
// writes it.
constexpr size_t kMaxPostNameLength = 255;
// The highest glyph name index a 16-bit entry of format 2.0 can hold.
constexpr int32_t kMaxIndex = 65535;

// The position of a name among the standard Macintosh names, exactly as
// written; -1 for a custom name.
int32_t StandardNameIndex(const std::string& aName) {
  // Built once, on the first call. emplace keeps the first position should a name occur twice in
  // the standard list.
  static const std::unordered_map<std::string, int32_t> kIndex = [] {
    std::unordered_map<std::string, int32_t> index;
    for (int32_t i = 0; i < cStandardMacGlyphCount; ++i) index.emplace(StandardMacGlyphs()[i].Name, i);
    return index;
  }();
  const auto it = kIndex.find(aName);
  return it == kIndex.end() ? -1 : it->second;
}

std::string Cut(std::string_view aValue) { return std::string(aValue.substr(0, kMaxPostNameLength)); }

}  // namespace

uint32_t DeclaredFixedPitch(const TGlobalMetrics& aGlobalMetrics, const TPanose& aPanose, bool aCFF) {
  const std::optional<uint32_t> post = aGlobalMetrics.ReadPostFixedPitch;
  const std::optional<uint32_t> cff =
      aGlobalMetrics.ReadCFFFixedPitch ? std::optional<uint32_t>(*aGlobalMetrics.ReadCFFFixedPitch ? 1 : 0)
                                       : std::nullopt;
  // The test asks whether a value was read, not whether it is nonzero. A font read with the flag 0
  // therefore stays at 0 even when its PANOSE says monospaced; PANOSE counts only when neither
  // table supplied a value.
  if (const std::optional<uint32_t> read = aCFF ? (cff ? cff : post) : (post ? post : cff)) return *read;
  return aPanose.FamilyType == 2 && aPanose.Proportion == 9 ? 1 : 0;
}

TTablePost::TTablePost(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTablePost", "post", aTableTag);
}

void TTablePost::AddPostScriptName(std::string_view aValue) { PostScriptNameEntries.push_back(Cut(aValue)); }

std::string TTablePost::GetPostScriptName(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= NumberOfEntries()) return {};
  return PostScriptNameEntries[static_cast<size_t>(aIndex)];
}

void TTablePost::SetPostScriptName(int32_t aIndex, std::string_view aValue) {
  if (aIndex < 0 || aIndex >= NumberOfEntries())
    RaiseFontExceptionFmt("SetPostScriptName Index %d, Value %s, while count is %d",
                          {aIndex, std::string(aValue), NumberOfEntries()});
  PostScriptNameEntries[static_cast<size_t>(aIndex)] = Cut(aValue);
}

void TTablePost::GlobalMetricsImport(TMetricsExtended& aMetricsExtended) const {
  aMetricsExtended.SetItalicAngle(FixedToDouble(fItalicAngle.AsFixed()));
}

void TTablePost::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
  aVariationMetrics.SetUnderlineThickness(fUnderlineThickness);
  aVariationMetrics.SetUnderlinePosition(fUnderlinePosition);
}

void TTablePost::ExportData(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& aVariationMetrics,
                            const TMetricsExtended& aMetricsExtended, const TVarInstance& aVarInstance) {
  // Splits the 16.16 value into its halves. An angle of -12.5 becomes 0xFFF38000: Major is -13 and
  // Minor 0x8000, which is one half, and -13 + 0.5 gives the angle back. The whole part is thus
  // rounded down, not towards zero.
  const uint32_t fixed = static_cast<uint32_t>(DoubleToFixed(aMetricsExtended.ItalicAngle()));
  fItalicAngle.Major = static_cast<int16_t>(fixed >> 16);
  fItalicAngle.Minor = static_cast<uint16_t>(fixed & 0xFFFF);
  fIsFixedPitch = DeclaredFixedPitch(aGlobalMetrics, aVarInstance.fPanose, false);
  fUnderlineThickness = FontMetricField(aVariationMetrics.UnderlineThickness(), "underline thickness");
  fUnderlinePosition = FontMetricField(aVariationMetrics.UnderlinePosition(), "underline position");
}

void TTablePost::LoadFromStream(TStream& aStream) {
  // A second load replaces the names. The early returns below rely on this to leave the list
  // empty.
  PostScriptNameEntries.clear();
  TFieldReader read(aStream);
  read(fFormatType, fItalicAngle, fUnderlinePosition, fUnderlineThickness, fIsFixedPitch, fMinMemType42,
       fMaxMemType42, fMinMemType1, fMaxMemType1);
  // The four memory values are read to move past them and then dropped, so a loaded table is saved
  // with zeros there.
  fMinMemType42 = fMaxMemType42 = fMinMemType1 = fMaxMemType1 = 0;
  const int16_t major = fFormatType.Major;
  const uint16_t minor = fFormatType.Minor;
  const TFixedRec format2{0, 2};
  // Minor is the raw 16-bit fraction, so format 2.5 appears as 0x5000 and not as 5.
  if (major == 2 && minor == 0x5000) {
    TWarningCollector::AddFmt("Unsupported Post Space Saving Table FormatType %d.%d", {major, minor});
    // FormatType() reports 2.0 from here on although no names were loaded. SaveToStream picks the
    // format again and writes 3.0 for the empty list.
    fFormatType = format2;
    return;
  }
  if (minor != 0) {
    TWarningCollector::AddFmt("Unknown Post FormatType %d.%d", {major, minor});
    fFormatType = format2;
    return;
  }
  switch (major) {
    case 1:
      // Format 1.0 stores no names, as its glyphs are the standard Macintosh set in order. They
      // are spelled out here, so the next save writes them as format 2.0.
      for (int32_t i = 0; i < cStandardMacGlyphCount; ++i) PostScriptNameEntries.emplace_back(StandardMacGlyphs()[i].Name);
      fFormatType = format2;
      return;
    case 2: break;
    case 3: return;
    case 4:
      TWarningCollector::AddFmt("[Apple for use with QuickDraw GX] Unsupported Post FormatType %d.%d", {major, minor});
      fFormatType = format2;
      return;
    default:
      TWarningCollector::AddFmt("Unknown Post FormatType %d.%d", {major, minor});
      fFormatType = format2;
      return;
  }

  // Format 2.0: custom names are read from the string area as far as the
  // highest index needs them.
  const int64_t format2Start = aStream.Position();
  // The table's own count sets the number of names; it is not compared with the font's glyph
  // count.
  const uint16_t numGlyphs = ReadUInt16BE(aStream);
  std::vector<uint16_t> indices(numGlyphs);
  for (uint16_t& index : indices) index = ReadUInt16BE(aStream);
  std::vector<std::string> custom;
  // The string area follows the count and the indices: with 3 glyphs it starts 2 + 6 = 8 bytes
  // after format2Start.
  int64_t next = format2Start + 2 + 2 * int64_t{numGlyphs};
  const int64_t size = aStream.Size();
  PostScriptNameEntries.reserve(numGlyphs);
  for (const uint16_t index : indices) {
    if (index < cStandardMacGlyphCount) {
      PostScriptNameEntries.emplace_back(StandardMacGlyphs()[index].Name);
      continue;
    }
    const size_t k = index - cStandardMacGlyphCount;
    // Each string is a length byte followed by its characters, so the k-th can be found only by
    // walking over those before it. If the first custom index gives k = 2, three strings are read
    // and kept for later glyphs. next grows by at least 1 each time, so the loop ends at the end
    // of the data at the latest.
    while (custom.size() <= k && next < size) {
      aStream.SetPosition(next);
      // A length that runs past the end is cut to the bytes left. next < size holds here, so the
      // limit is 0 or more.
      const int64_t length = std::min<int64_t>(ReadUInt8(aStream), size - next - 1);
      std::string name(static_cast<size_t>(length), '\0');
      if (length > 0) aStream.ReadBuffer(name.data(), length);
      custom.push_back(std::move(name));
      next += 1 + length;
    }
    // Copied rather than moved, because several glyphs may share an index. An index without a
    // string gives an empty name, which keeps the list in step with the glyph numbers.
    PostScriptNameEntries.push_back(k < custom.size() ? custom[k] : std::string());
  }
}

void TTablePost::SaveToStream(TStream& aStream) {
  fFormatType = PostScriptNameEntries.empty() ? TFixedRec{0, 3} : TFixedRec{0, 2};
  TFieldWriter write(aStream);
  write(fFormatType, fItalicAngle, fUnderlinePosition, fUnderlineThickness, fIsFixedPitch, fMinMemType42,
        fMaxMemType42, fMinMemType1, fMaxMemType1);
  if (PostScriptNameEntries.empty()) return;
  WriteUInt16BE(aStream, static_cast<int64_t>(PostScriptNameEntries.size()));
  std::string strings;
  // Custom names are numbered in the order met, after the standard ones, and a repeated name gets
  // a string of its own. The names .notdef, foo, foo give the indices 0, 258, 259 and the string
  // foo twice.
  int32_t nextCustom = cStandardMacGlyphCount;
  for (const std::string& name : PostScriptNameEntries) {
    int32_t index = StandardNameIndex(name);
    if (index < 0) {
      if (nextCustom <= kMaxIndex) {
        index = nextCustom++;
        strings.push_back(static_cast<char>(name.size()));
        strings += name;
      } else {
        // The 16-bit index range is used up: the glyph falls back to the first standard name and
        // no string is stored.
        index = 0;
      }
    }
    WriteUInt16BE(aStream, index);
  }
  // The strings were gathered apart because the file wants the complete index array in front of
  // them.
  aStream.WriteBuffer(strings);
}

}  // namespace quillane
