// The stored form of the built-in data files: the bytes of the "Data"
// property of the inline resource and resource group components.
//
// "Data" property: a length byte n (always 63 when written), n bytes of
// signature text that must contain the marker word, then the payload: an
// inline resource's file bytes unchanged, or a resource group compressed in
// place (4-byte size, zlib stream).
//
// Decompressed group (all numbers little-endian): entry count (16 bits), then
// per entry its name (16-bit length, 8-bit characters), its source path
// (16-bit length, 8-bit characters; not used at run time), the offset of its
// bytes from the start of the group (32 bits) and their size (32 bits); then
// the entries' bytes, in directory order, without gaps.
//
// Shared by the components and by the build's packer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

QUILLANE_EXCEPTION(EResourceFormatError, Exception);

// The word every signature contains (letter case matters).
constexpr std::string_view kResourceMarkerWord = "ORVRESDATA";
constexpr size_t kResourceSignatureLength = 63;
// The signatures, blank-padded to 63 characters.
std::string ResourceInlineSignature();
std::string ResourceGroupSignature();

struct TResourceGroupEntry {
  std::string Name;        // UTF-8; stored in the ANSI code page
  std::string SourcePath;  // UTF-8; stored in the ANSI code page
  std::string Bytes;
};

// The decompressed group of the entries. Raises EResourceFormatError when an
// entry does not fit the format: more than 65535 entries, a name or path of
// more than 65535 bytes or with a character the ANSI code page lacks, or a
// group of 4 GiB or more.
std::string BuildResourceGroupContent(const std::vector<TResourceGroupEntry>& aEntries);

// The "Data" property of an inline resource holding aBytes.
std::string BuildResourceInlineData(std::string_view aBytes);
// The "Data" property of a resource group holding the entries: the signature,
// then the group compressed in place.
std::string BuildResourceGroupData(const std::vector<TResourceGroupEntry>& aEntries);

}  // namespace quillane
