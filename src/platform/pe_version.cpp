/*
 * Finds the version resource in a Windows executable and turns it into fixed version numbers,
 * translations and string tables. LoadFromFile reads the bytes and hands them to LoadFromBytes,
 * which clears the previous result, follows the headers and section table to the resource section,
 * and descends three directory levels to the data. ParseVersionInfo then walks that block as a
 * tree of nested nodes and fills the members that QueryString searches. File contents are read
 * through a bounds-checked reader, so a broken offset ends in a refusal or a zero.
 */
#include "platform/pe_version.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "rtl/utf.h"

namespace quillane {

namespace {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kMaxFileSize = 512u * 1024 * 1024;

// A bounds-checked view of little-endian data.
class TReader {
 public:
  TReader(const uint8_t* aData, size_t aSize) : fData(aData), fSize(aSize) {}
  size_t Size() const { return fSize; }
  // Subtracting from fSize, after the offset is known to be within it, keeps a huge length from
  // wrapping round. An offset equal to the size passes with length 0.
  bool Has(size_t aOffset, size_t aLength) const { return aOffset <= fSize && aLength <= fSize - aOffset; }
  // Reads outside the data yield 0, so a caller that must tell a real zero from a missing field
  // checks Has first.
  uint16_t U16(size_t aOffset) const {
    return Has(aOffset, 2) ? static_cast<uint16_t>(fData[aOffset] | fData[aOffset + 1] << 8) : 0;
  }
  uint32_t U32(size_t aOffset) const {
    return Has(aOffset, 4) ? static_cast<uint32_t>(U16(aOffset)) | static_cast<uint32_t>(U16(aOffset + 2)) << 16
                           : 0;
  }
  // Unlike U16 and U32 this checks nothing; the caller must already have proved the range.
  const uint8_t* At(size_t aOffset) const { return fData + aOffset; }

 private:
  const uint8_t* fData;
  size_t fSize;
};

struct TSection {
  uint32_t VirtualAddress = 0;
  uint32_t VirtualSize = 0;
  uint32_t RawOffset = 0;
  uint32_t RawSize = 0;
};

// The file offset of an RVA, and how many bytes of the section's raw data follow it.
bool RvaToOffset(const std::vector<TSection>& aSections, uint32_t aRva, size_t& aOffset, size_t& aAvailable) {
  for (const auto& s : aSections) {
    const uint64_t start = s.VirtualAddress;
    // Either size may be the larger: raw data is padded in the file, while a section can also be
    // longer in memory than on disk.
    const uint64_t extent = std::max(s.VirtualSize, s.RawSize);
    if (aRva >= start && aRva < start + extent) {
      const uint64_t delta = aRva - start;
      // The address lies in the section's memory but has no bytes in the file. With VirtualAddress
      // 0x1000, VirtualSize 0x500, RawOffset 0x400 and RawSize 0x200, RVA 0x1100 gives offset
      // 0x500 with 0x100 bytes left, and 0x1300 fails here.
      if (delta >= s.RawSize) return false;
      aOffset = static_cast<size_t>(s.RawOffset + delta);
      aAvailable = static_cast<size_t>(s.RawSize - delta);
      return true;
    }
  }
  return false;
}

// The first entry of a resource directory that matches aId (any entry when
// aId is negative); returns its OffsetToData field.
bool DirectoryEntry(const TReader& aFile, size_t aRsrc, size_t aRsrcSize, uint32_t aDirOffset, int64_t aId,
                    uint32_t& aTarget) {
  if (aDirOffset > aRsrcSize || aRsrcSize - aDirOffset < 16) return false;
  const size_t dir = aRsrc + aDirOffset;
  // The 16-byte directory header ends with two counts, named entries and numbered ones; the
  // entries follow as one array of 8 bytes each.
  const uint32_t count = static_cast<uint32_t>(aFile.U16(dir + 12)) + aFile.U16(dir + 14);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entryOffset = static_cast<uint64_t>(aDirOffset) + 16 + 8ull * i;
    if (entryOffset + 8 > aRsrcSize) return false;
    const size_t entry = aRsrc + static_cast<size_t>(entryOffset);
    const uint32_t name = aFile.U32(entry);
    // A set high bit means that the entry is named by a string, so it cannot match a numeric id.
    if (aId >= 0 && ((name & 0x80000000u) != 0 || name != static_cast<uint32_t>(aId))) continue;
    aTarget = aFile.U32(entry + 4);
    return true;
  }
  return false;
}

std::string UpperAscii(std::string aText) {
  // Only a to z change, so the bytes of multi-byte UTF-8 characters stay intact.
  for (char& c : aText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return aText;
}

// One node of the version-information tree: wLength, wValueLength, wType,
// a zero-terminated UTF-16 key, padding to 4 bytes, the value, padding, children.
struct TNode {
  size_t Start = 0;
  size_t End = 0;  // Start + wLength
  uint16_t ValueLength = 0;
  uint16_t Type = 0;
  std::u16string Key;
  size_t ValueStart = 0;
  size_t ChildrenStart = 0;
};

// Offsets inside the block are aligned to 4 bytes from the block's start.
size_t Align4(size_t aOffset) { return (aOffset + 3) & ~static_cast<size_t>(3); }

// Fills aNode from the header at aStart; false when the node, its key or its value would reach
// past aLimit or the node's own length. Offsets stay relative to the whole block, as Align4 needs.
bool ReadNode(const TReader& aData, size_t aStart, size_t aLimit, TNode& aNode) {
  if (aStart + 6 > aLimit || !aData.Has(aStart, 6)) return false;
  const uint16_t length = aData.U16(aStart);
  if (length < 6 || aStart + length > aLimit) return false;
  aNode.Start = aStart;
  aNode.End = aStart + length;
  aNode.ValueLength = aData.U16(aStart + 2);
  aNode.Type = aData.U16(aStart + 4);
  aNode.Key.clear();
  size_t p = aStart + 6;
  for (;;) {
    if (p + 2 > aNode.End) return false;
    const char16_t c = static_cast<char16_t>(aData.U16(p));
    p += 2;
    if (c == 0) break;
    aNode.Key += c;
  }
  // A node without a value may end right after its key, before any padding, so the aligned offset
  // is held to the node's end.
  aNode.ValueStart = std::min(Align4(p), aNode.End);
  // Text nodes (type 1) count their value in UTF-16 units, the others in bytes: a length of 6
  // means 12 bytes for text.
  const size_t valueBytes = aNode.Type == 1 ? 2u * aNode.ValueLength : aNode.ValueLength;
  if (aNode.ValueStart + valueBytes > aNode.End) return false;
  aNode.ChildrenStart = std::min(Align4(aNode.ValueStart + valueBytes), aNode.End);
  return true;
}

template <class F>
void ForEachChild(const TReader& aData, const TNode& aParent, F&& aVisit) {
  size_t p = aParent.ChildrenStart;
  while (p + 6 <= aParent.End) {
    TNode child;
    // A malformed child ends the walk, since its length is needed to find the next one; children
    // visited before it keep their effect.
    if (!ReadNode(aData, p, aParent.End, child)) return;
    aVisit(child);
    const size_t next = Align4(child.End);
    if (next <= p) return;
    p = next;
  }
}

}  // namespace

bool TPeVersionResource::LoadFromFile(const std::string& aFileName) {
  std::ifstream in(aFileName, std::ios::binary);
  if (!in) return false;
  // Anything but a Windows executable is turned away after its first bytes.
  char magic[2] = {};
  if (!in.read(magic, 2) || magic[0] != 'M' || magic[1] != 'Z') return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1, which the first test turns away.
  if (size <= 0 || static_cast<uint64_t>(size) > kMaxFileSize) return false;
  // The magic check and the size query moved the position, and the parser needs the file from its
  // first byte.
  in.seekg(0);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data.data()), size)) return false;
  return LoadFromBytes(data);
}

bool TPeVersionResource::LoadFromBytes(const std::vector<uint8_t>& aData) {
  // Everything is reset before the first check, so a refused file leaves no values from an earlier
  // load.
  fHasFixedInfo = false;
  fFixed = TPeFixedFileInfo();
  fFixedLength = 0;
  fHasTranslations = false;
  fTranslations.clear();
  fTables.clear();
  const TReader file(aData.data(), aData.size());
  if (file.Size() < 64 || file.U16(0) != 0x5A4D) return false;  // "MZ"
  const uint32_t pe = file.U32(0x3C);
  if (!file.Has(pe, 24) || file.U32(pe) != 0x00004550) return false;  // "PE\0\0"
  const uint16_t sectionCount = file.U16(pe + 6);
  const uint16_t optionalSize = file.U16(pe + 20);
  const size_t optional = pe + 24;
  if (!file.Has(optional, optionalSize) || optionalSize < 2) return false;
  const uint16_t magic = file.U16(optional);
  size_t dirs = 0;
  if (magic == 0x10B) {
    dirs = optional + 96;  // PE32
  } else if (magic == 0x20B) {
    dirs = optional + 112;  // PE32+
  } else {
    return false;
  }
  // The number of data directories is the 32-bit field just before the directory array. The
  // resource directory has index 2, so at least three entries must be declared and fit in the
  // optional header.
  const uint32_t dirCount = file.U32(dirs - 4);
  if (dirCount <= 2 || dirs + 3 * 8 > optional + optionalSize) return false;
  const uint32_t rsrcRva = file.U32(dirs + 2 * 8);
  if (rsrcRva == 0) return false;

  std::vector<TSection> sections;
  const size_t table = optional + optionalSize;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t s = table + 40ull * i;
    if (!file.Has(s, 40)) return false;
    TSection sec;
    sec.VirtualSize = file.U32(s + 8);
    sec.VirtualAddress = file.U32(s + 12);
    sec.RawSize = file.U32(s + 16);
    sec.RawOffset = file.U32(s + 20);
    // A section that starts past the end of the file is skipped; the subtraction below would wrap
    // round for it.
    if (!file.Has(sec.RawOffset, 0)) continue;
    // Cutting the raw size to what the file holds means that the byte count from RvaToOffset never
    // reaches past the file.
    sec.RawSize = static_cast<uint32_t>(std::min<uint64_t>(sec.RawSize, file.Size() - sec.RawOffset));
    sections.push_back(sec);
  }

  size_t rsrc = 0, rsrcSize = 0;
  // rsrcSize is the rest of the section's raw data from the directory on, not the size that the
  // data directory declares.
  if (!RvaToOffset(sections, rsrcRva, rsrc, rsrcSize)) return false;
  // Type, name and language levels; the first name and language are taken.
  uint32_t target = 0;
  // In a target the high bit marks a subdirectory and the other bits are an offset from rsrc. The
  // first two levels must lead to a subdirectory, the third to a data entry.
  if (!DirectoryEntry(file, rsrc, rsrcSize, 0, kRtVersion, target) || !(target & 0x80000000u)) return false;
  if (!DirectoryEntry(file, rsrc, rsrcSize, target & 0x7FFFFFFFu, -1, target) || !(target & 0x80000000u))
    return false;
  if (!DirectoryEntry(file, rsrc, rsrcSize, target & 0x7FFFFFFFu, -1, target) || (target & 0x80000000u))
    return false;
  if (target > rsrcSize || rsrcSize - target < 16) return false;
  // The data entry holds an RVA, not an offset from rsrc like the directories, so it goes through
  // the section table again.
  const uint32_t dataRva = file.U32(rsrc + target);
  const uint32_t dataSize = file.U32(rsrc + target + 4);
  size_t data = 0, available = 0;
  // This check is what makes the unchecked At below valid for dataSize bytes.
  if (!RvaToOffset(sections, dataRva, data, available) || dataSize > available) return false;
  return ParseVersionInfo(file.At(data), dataSize);
}

bool TPeVersionResource::ParseVersionInfo(const uint8_t* aData, size_t aSize) {
  const TReader block(aData, aSize);
  TNode root;
  if (!ReadNode(block, 0, aSize, root) || root.Key != u"VS_VERSION_INFO") return false;
  // The length test covers all the fixed fields read below, the last of which ends at byte 44.
  if (root.ValueLength >= 52 && block.U32(root.ValueStart) == kFixedSignature) {
    fHasFixedInfo = true;
    fFixed.FileVersionMS = block.U32(root.ValueStart + 8);
    fFixed.FileVersionLS = block.U32(root.ValueStart + 12);
    fFixed.ProductVersionMS = block.U32(root.ValueStart + 16);
    fFixed.ProductVersionLS = block.U32(root.ValueStart + 20);
    fFixed.FileFlagsMask = block.U32(root.ValueStart + 24);
    fFixed.FileFlags = block.U32(root.ValueStart + 28);
    fFixed.FileOS = block.U32(root.ValueStart + 32);
    fFixed.FileType = block.U32(root.ValueStart + 36);
    fFixed.FileSubType = block.U32(root.ValueStart + 40);
    fFixedLength = root.ValueLength;
  }
  ForEachChild(block, root, [&](const TNode& info) {
    if (info.Key == u"VarFileInfo") {
      ForEachChild(block, info, [&](const TNode& var) {
        // The first Translation of at least 4 bytes wins, and later ones are ignored.
        if (var.Key != u"Translation" || var.Type != 0 || fHasTranslations) return;
        fHasTranslations = var.ValueLength >= 4;
        // Each value packs the language in its low word and the code page in its high word: bytes
        // 09 04 B0 04 become 0x04B00409. A remainder under 4 bytes is dropped.
        for (size_t i = 0; i + 4 <= var.ValueLength; i += 4) fTranslations.push_back(block.U32(var.ValueStart + i));
      });
      return;
    }
    if (info.Key != u"StringFileInfo") return;
    ForEachChild(block, info, [&](const TNode& table) {
      // Keys are stored in upper case to match QueryString, and a repeated key adds to the same
      // table.
      auto& strings = fTables[UpperAscii(Utf16ToUtf8(table.Key))];
      ForEachChild(block, table, [&](const TNode& entry) {
        std::u16string text;
        // A string not marked as text has its length in bytes, hence the halving.
        const size_t units = entry.Type == 1 ? entry.ValueLength : entry.ValueLength / 2u;
        for (size_t i = 0; i < units; ++i) {
          const char16_t c = static_cast<char16_t>(block.U16(entry.ValueStart + 2 * i));
          if (c == 0) break;
          text += c;
        }
        // emplace keeps the first value when a name occurs twice in a table.
        strings.emplace(Utf16ToUtf8(entry.Key), Utf16ToUtf8(text));
      });
    });
  });
  // A string table counts even when it holds no strings, because its key alone creates the entry.
  return fHasFixedInfo || !fTables.empty();
}

// The table key matches in either ASCII case, but the name must match exactly. aValue is left
// untouched when the result is false.
bool TPeVersionResource::QueryString(const std::string& aTable, const std::string& aName,
                                     std::string& aValue) const {
  auto t = fTables.find(UpperAscii(aTable));
  if (t == fTables.end()) return false;
  auto s = t->second.find(aName);
  if (s == t->second.end()) return false;
  aValue = s->second;
  return true;
}

}  // namespace quillane
