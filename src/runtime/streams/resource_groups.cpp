/*
 * Loads, stores and searches the data held by two components, one for a single file and one for a
 * group of files. Property streams and embedded blocks both go through ReadData, which checks the
 * signature and puts the payload into the component's memory stream; a group is then decompressed
 * there and stays that way. SaveResourceToStream walks the decompressed directory, so the group
 * must have been loaded or assigned first. WriteData goes the other way and puts the signature in
 * front again.
 */
#include "runtime/streams/resource_groups.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rtl/code_page_1252.h"
#include "rtl/sysutils.h"
#include "runtime/streams/compression.h"
#include "runtime/streams/embedded_resources.h"
#include "runtime/streams/resource_format.h"

namespace quillane {

namespace {

constexpr int64_t kCopyBlockBytes = 1048576;

// The refusal: the marker text as a 16-bit length and its characters.
void WriteCorruptMarker(TMemoryStream& aTarget) {
  const std::string text = kCorruptResourceData;
  const uint16_t length = static_cast<uint16_t>(text.size());
  const uint8_t prefix[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  aTarget.WriteBuffer(prefix, 2);
  aTarget.WriteBuffer(text);
}

// Reads the property's bytes (aStream's position to its end) into aTarget;
// False when they are refused.
bool ReadPropertyBytes(TStream& aStream, TMemoryStream& aTarget) {
  aTarget.Clear();
  const int64_t total = aStream.Size() - aStream.Position();
  bool accepted = false;
  int64_t rest = 0;
  if (total > 0) {
    uint8_t length = 0;
    aStream.ReadBuffer(&length, 1);
    // The signature must lie inside the property.
    if (total - 1 >= length) {
      std::string signature(length, '\0');
      aStream.ReadBuffer(signature.data(), length);
      // The marker word may stand anywhere in the signature, so a signature of another length or
      // wording is accepted as long as it contains the word.
      accepted = signature.find(kResourceMarkerWord) != std::string::npos;
      // The length byte and the signature are taken off: a property of 100 bytes with a 63-byte
      // signature leaves 100 - 1 - 63 = 36 payload bytes.
      rest = total - 1 - length;
    }
  }
  // A refusal raises nothing but leaves the marker text as the content. An accepted property
  // without payload leaves the target empty.
  if (!accepted) {
    WriteCorruptMarker(aTarget);
  } else if (rest > 0) {
    aTarget.CopyFrom(aStream, rest, kCopyBlockBytes);
  }
  return accepted;
}

void WriteSignature(TStream& aStream, const std::string& aSignature) {
  const uint8_t length = static_cast<uint8_t>(aSignature.size());
  aStream.WriteBuffer(&length, 1);
  aStream.WriteBuffer(aSignature);
}

// Raises when the name is unknown, so a missing block cannot be mistaken for an empty one.
std::string_view EmbeddedData(const std::string& aName) {
  const auto data = FindEmbeddedResource(aName);
  if (!data) throw Exception("Embedded resource data " + aName + " is missing.");
  return *data;
}

// A bounded little-endian reader over the group's bytes.
class TGroupReader {
 public:
  TGroupReader(const uint8_t* aData, size_t aSize) : fData(aData), fSize(aSize) {}
  // Reads aBytes bytes, at most 4, lowest first: 0x2C, 0x01 gives 300. When too few are left it
  // changes neither the position nor aValue. The test subtracts instead of adding, which cannot
  // wrap because fPos never passes fSize.
  bool ReadUInt(int aBytes, uint32_t& aValue) {
    if (fSize - fPos < static_cast<size_t>(aBytes)) return false;
    aValue = 0;
    for (int i = 0; i < aBytes; ++i) aValue |= static_cast<uint32_t>(fData[fPos + i]) << (8 * i);
    fPos += static_cast<size_t>(aBytes);
    return true;
  }
  // Gives the characters as stored, still in the ANSI code page. If they are cut off, the length
  // has already been consumed, so the caller must stop reading after a failure.
  bool ReadShortString(std::string& aText) {
    uint32_t length = 0;
    if (!ReadUInt(2, length) || fSize - fPos < length) return false;
    aText.assign(reinterpret_cast<const char*>(fData + fPos), length);
    fPos += length;
    return true;
  }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

}  // namespace

// ---- TorvResourceInline

TorvResourceInline::TorvResourceInline() {
  // The component is told of changes of its holder and does nothing with them.
  fResource.OnChange = [](TorvResource&) {};
}

void TorvResourceInline::SetResource(TorvResource& aValue) {
  aValue.MemoryStream().SaveToStream(fResource.MemoryStream());
}

void TorvResourceInline::DefineProperties(TFiler& aFiler) {
  aFiler.DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, true);
}

void TorvResourceInline::ReadData(TStream& aStream) {
  TMemoryStream& target = fResource.MemoryStream();
  // The result is not needed here, because the payload and the refusal text are both kept as the
  // content.
  ReadPropertyBytes(aStream, target);
  target.SetPosition(0);
}

void TorvResourceInline::WriteData(TStream& aStream) {
  WriteSignature(aStream, ResourceInlineSignature());
  fResource.MemoryStream().SaveToStream(aStream);
}

void TorvResourceInline::LoadEmbedded(const std::string& aName) {
  const std::string_view bytes = EmbeddedData(aName);
  // The embedded bytes are copied into a stream so that they pass the same signature check as a
  // property.
  TBytesStream data(TBytes(bytes.begin(), bytes.end()));
  ReadData(data);
}

// ---- TorvResourceGroupInline

TorvResourceGroupInline::TorvResourceGroupInline() {
  fResourceGroup.OnChange = [](TorvResource&) {};
}

void TorvResourceGroupInline::SetResource(TorvResourceGroup& aValue) {
  aValue.MemoryStream().SaveToStream(fResourceGroup.MemoryStream());
}

void TorvResourceGroupInline::DefineProperties(TFiler& aFiler) {
  aFiler.DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, true);
}

void TorvResourceGroupInline::ReadData(TStream& aStream) {
  TMemoryStream& target = fResourceGroup.MemoryStream();
  // Decompression is skipped for a refused property, whose content is now plain marker text, and
  // for an empty payload, which has no size prefix to read.
  if (ReadPropertyBytes(aStream, target) && target.Size() > 0) {
    try {
      DecompressMemoryStream(target);
    } catch (...) {
      // The owner fails to load; the group holds nothing half-read meanwhile.
      target.Clear();
      throw;
    }
  }
  target.SetPosition(0);
}

void TorvResourceGroupInline::WriteData(TStream& aStream) {
  WriteSignature(aStream, ResourceGroupSignature());
  TMemoryStream& group = fResourceGroup.MemoryStream();
  if (group.Size() > 0) {
    // Compression replaces a stream's content, so it runs on a copy and the group itself stays
    // decompressed for lookups. An empty group is stored as the signature alone, which ReadData
    // accepts.
    TMemoryStream copy;
    group.SaveToStream(copy);
    CompressMemoryStream(copy);
    copy.SaveToStream(aStream);
  }
}

void TorvResourceGroupInline::LoadEmbedded(const std::string& aName) {
  const std::string_view bytes = EmbeddedData(aName);
  TBytesStream data(TBytes(bytes.begin(), bytes.end()));
  ReadData(data);
}

void TorvResourceGroupInline::SaveResourceToStream(const std::string& aResourceName, TStream& aResourceStream) {
  // Emptied before the search, so the old content is gone even when the name is not found.
  aResourceStream.SetSize(0);
  TMemoryStream& group = fResourceGroup.MemoryStream();
  const uint8_t* data = group.Memory();
  const size_t size = static_cast<size_t>(group.Size());
  if (size > 0) {
    TGroupReader reader(data, size);
    uint32_t count = 0;
    if (reader.ReadUInt(2, count)) {
      for (uint32_t i = 0; i < count; ++i) {
        std::string name, sourcePath;
        uint32_t offset = 0, length = 0;
        // A directory that runs past the group's end ends the walk.
        if (!reader.ReadShortString(name) || !reader.ReadShortString(sourcePath) || !reader.ReadUInt(4, offset) ||
            !reader.ReadUInt(4, length))
          break;
        // Names are stored in the ANSI code page and converted to UTF-8 for the comparison, which
        // ignores letter case. The first match ends the search.
        if (!SameText(Cp1252ToUtf8(name), aResourceName)) continue;
        // The sum is formed in 64 bits: in 32 bits, offset 4294967295 plus length 1 would wrap to
        // 0 and pass the test.
        if (uint64_t{offset} + length > size) throw EReadError("Stream read error");
        // 2500000 bytes go out as 1048576, 1048576 and 402848. An entry of length 0 writes nothing
        // and still counts as found.
        for (uint64_t done = 0; done < length;) {
          const int64_t n = std::min<int64_t>(kCopyBlockBytes, length - done);
          aResourceStream.WriteBuffer(data + offset + done, n);
          done += static_cast<uint64_t>(n);
        }
        return;
      }
    }
  }
  // Reached for an empty group, a directory that is cut off before a match, and a name that no
  // entry has.
  throw Exception("Resource " + aResourceName + " not found.");
}

}  // namespace quillane
