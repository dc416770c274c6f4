// Builds small Windows executables (PE32+, one ".rsrc" section) carrying a
// version resource, for the readers of version information.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quillane::testing {

// Lays out a minimal 64-bit Windows image byte by byte from the values in a TPeFixture.
// VersionBlock nests Node calls from the single strings outward to the root, and BuildPeFile puts
// that block behind a fixed 88-byte resource tree, then adds the headers that lead to it.
// WritePeFile stores the same bytes on disk. Offsets are written by hand, so moving one part means
// adjusting those that point to it.
struct TPeFixture {
  uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
  // Eight hex digits: language 0409, then code page 04E4 (1252).
  std::string Table = "040904E4";
  std::map<std::u16string, std::u16string> Strings;
  bool WithVersionResource = true;
  uint32_t FileFlagsMask = 0;
  uint32_t FileFlags = 0;
  // Further string tables, each with its own strings.
  std::vector<std::pair<std::string, std::map<std::u16string, std::u16string>>> MoreTables;
  // The entries of "\VarFileInfo\Translation"; none: no VarFileInfo.
  std::vector<uint32_t> Translations;
};

namespace pe_detail {

// Stores the low 16 bits in little-endian order over existing bytes; the vector must already reach
// at + 1.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline void Pad4(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// wLength, wValueLength, wType, key, padding, value, padding, children.
inline std::vector<uint8_t> Node(const std::u16string& aKey, uint16_t aType, const std::vector<uint8_t>& aValue,
                                 uint16_t aValueLength, const std::vector<std::vector<uint8_t>>& aChildren) {
  // The six header bytes are reserved now and filled in last, because the length is known only
  // once the children are in.
  std::vector<uint8_t> b(6, 0);
  for (char16_t c : aKey) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  // The value starts on a multiple of four: the key "Translation" ends at 6 + 22 + 2 = 30, so two
  // zero bytes follow.
  Pad4(b);
  b.insert(b.end(), aValue.begin(), aValue.end());
  for (const auto& child : aChildren) {
    // Padding goes before a child, so it counts in the parent's length and not in the previous
    // child's. Starting at a multiple of four also keeps the child's own inner alignment valid.
    Pad4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  Put16(b, 0, static_cast<uint32_t>(b.size()));
  // The caller passes this length because its unit varies: UTF-16 units for text, bytes for binary
  // values.
  Put16(b, 2, aValueLength);
  Put16(b, 4, aType);
  return b;
}

inline std::vector<uint8_t> VersionBlock(const TPeFixture& f) {
  std::vector<uint8_t> fixed(52, 0);
  Put32(fixed, 0, 0xFEEF04BD);
  Put32(fixed, 4, 0x00010000);
  // Two 16-bit parts share a word, the first one high: 9 and 1 give 0x00090001.
  Put32(fixed, 8, static_cast<uint32_t>(f.Major) << 16 | f.Minor);
  Put32(fixed, 12, static_cast<uint32_t>(f.Release) << 16 | f.Build);
  // The product version repeats the file version.
  Put32(fixed, 16, static_cast<uint32_t>(f.Major) << 16 | f.Minor);
  Put32(fixed, 20, static_cast<uint32_t>(f.Release) << 16 | f.Build);
  Put32(fixed, 24, f.FileFlagsMask);
  Put32(fixed, 28, f.FileFlags);
  auto stringTable = [](const std::string& aTable, const std::map<std::u16string, std::u16string>& aStrings) {
    std::vector<std::vector<uint8_t>> strings;
    for (const auto& [name, text] : aStrings) {
      std::vector<uint8_t> value;
      for (char16_t c : text) {
        value.push_back(static_cast<uint8_t>(c));
        value.push_back(static_cast<uint8_t>(c >> 8));
      }
      value.push_back(0);
      value.push_back(0);
      strings.push_back(Node(name, 1, value, static_cast<uint16_t>(text.size() + 1), {}));
    }
    return Node(std::u16string(aTable.begin(), aTable.end()), 1, {}, 0, strings);
  };
  std::vector<std::vector<uint8_t>> tables{stringTable(f.Table, f.Strings)};
  for (const auto& [table, strings] : f.MoreTables) tables.push_back(stringTable(table, strings));
  std::vector<std::vector<uint8_t>> children{Node(u"StringFileInfo", 1, {}, 0, tables)};
  if (!f.Translations.empty()) {
    std::vector<uint8_t> value(4 * f.Translations.size(), 0);
    for (size_t i = 0; i < f.Translations.size(); ++i) Put32(value, 4 * i, f.Translations[i]);
    auto translation = Node(u"Translation", 0, value, static_cast<uint16_t>(value.size()), {});
    children.push_back(Node(u"VarFileInfo", 1, {}, 0, {translation}));
  }
  return Node(u"VS_VERSION_INFO", 0, fixed, 52, children);
}

}  // namespace pe_detail

inline std::vector<uint8_t> BuildPeFile(const TPeFixture& f) {
  using namespace pe_detail;
  // The optional header follows the 4-byte signature and the 20-byte file header. Its 240 bytes
  // are 112 fixed ones plus 16 directories of 8. The section table thus starts at 328, and its one
  // 40-byte entry ends at 368, below kRaw.
  constexpr uint32_t kPe = 0x40, kOptional = kPe + 24, kOptionalSize = 240;
  constexpr uint32_t kSectionTable = kOptional + kOptionalSize, kRaw = 0x200, kRva = 0x1000;
  // The resource tree: type 16 (version) -> name 1 -> language 0409 -> data.
  std::vector<uint8_t> rsrc(88, 0);
  // Each level takes 24 bytes, a 16-byte header and one 8-byte entry, so the levels start at 0, 24
  // and 48 and the data entry at 72. Offset 14 holds the number of entries with numeric ids.
  Put16(rsrc, 14, 1);
  Put32(rsrc, 16, 16);
  // The high bit marks an offset to a further directory; the last level omits it and so points to
  // data.
  Put32(rsrc, 20, 0x80000000u | 24);
  Put16(rsrc, 24 + 14, 1);
  Put32(rsrc, 24 + 16, 1);
  Put32(rsrc, 24 + 20, 0x80000000u | 48);
  Put16(rsrc, 48 + 14, 1);
  Put32(rsrc, 48 + 16, 0x0409);
  Put32(rsrc, 48 + 20, 72);
  const std::vector<uint8_t> block = VersionBlock(f);
  // This is an address in the loaded image, not an offset in the section: 0x1000 + 88 = 0x1058,
  // found in the file at 0x200 + 88 = 0x258.
  Put32(rsrc, 72, kRva + 88);
  Put32(rsrc, 76, static_cast<uint32_t>(block.size()));
  rsrc.insert(rsrc.end(), block.begin(), block.end());
  // The version block stays in the file; only its type id no longer matches 16.
  if (!f.WithVersionResource) Put32(rsrc, 16, 3);  // an icon group instead

  std::vector<uint8_t> file(kRaw, 0);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, kPe);
  file[kPe] = 'P';
  file[kPe + 1] = 'E';
  Put16(file, kPe + 4, 0x8664);
  Put16(file, kPe + 6, 1);
  Put16(file, kPe + 20, kOptionalSize);
  Put16(file, kOptional, 0x20B);
  Put32(file, kOptional + 108, 16);
  // Directory 2 is the resource table: 2 * 8 = 16 bytes past the first directory.
  Put32(file, kOptional + 112 + 16, kRva);
  Put32(file, kOptional + 112 + 20, static_cast<uint32_t>(rsrc.size()));
  const char name[] = ".rsrc";
  for (size_t i = 0; i < 5; ++i) file[kSectionTable + i] = static_cast<uint8_t>(name[i]);
  Put32(file, kSectionTable + 8, static_cast<uint32_t>(rsrc.size()));
  Put32(file, kSectionTable + 12, kRva);
  Put32(file, kSectionTable + 16, static_cast<uint32_t>(rsrc.size()));
  Put32(file, kSectionTable + 20, kRaw);
  file.insert(file.end(), rsrc.begin(), rsrc.end());
  return file;
}

inline void WritePeFile(const std::string& aFileName, const TPeFixture& f) {
  const std::vector<uint8_t> bytes = BuildPeFile(f);
  std::ofstream out(aFileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quillane::testing
