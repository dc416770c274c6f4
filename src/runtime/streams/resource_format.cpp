/*
 * Builds the stored "Data" forms. A group is laid out as one string, directory first and file
 * bytes after it, then compressed in a memory stream and put behind its signature; an inline
 * resource only gets the signature in front. Sizes and texts that do not fit the format's fields
 * raise EResourceFormatError before anything is returned.
 */
#include "runtime/streams/resource_format.h"

#include "rtl/code_page_1252.h"
#include "rtl/streams.h"
#include "runtime/streams/compression.h"

namespace quillane {

namespace {

// resize cuts a longer text as well as padding a shorter one, so the length always fits the single
// byte that WithSignature writes.
std::string PaddedSignature(std::string aText) {
  aText.resize(kResourceSignatureLength, ' ');
  return aText;
}

// Lowest byte first: 300 in 2 bytes becomes 0x2C, 0x01. Bits above aBytes bytes are dropped, so
// callers check the range themselves.
void PutResourceLE(std::string& aOut, uint64_t aValue, int aBytes) {
  for (int i = 0; i < aBytes; ++i) aOut.push_back(static_cast<char>((aValue >> (8 * i)) & 0xFF));
}

// A text as 8-bit characters: 16-bit length, then the characters.
void PutShortString(std::string& aOut, const std::string& aText, const char* aWhat) {
  const std::string ansi = Utf8ToCp1252(aText);
  // Converting back exposes characters that the code page could not keep, since the text then
  // comes back different.
  if (Cp1252ToUtf8(ansi) != aText)
    throw EResourceFormatError(std::string("The resource ") + aWhat + " \"" + aText +
                               "\" has a character the ANSI code page lacks");
  if (ansi.size() > 0xFFFF)
    throw EResourceFormatError(std::string("The resource ") + aWhat + " \"" + aText + "\" is too long");
  PutResourceLE(aOut, ansi.size(), 2);
  aOut += ansi;
}

std::string WithSignature(const std::string& aSignature, std::string_view aPayload) {
  std::string data;
  data.reserve(1 + aSignature.size() + aPayload.size());
  data.push_back(static_cast<char>(aSignature.size()));
  data += aSignature;
  data += aPayload;
  return data;
}

}  // namespace

std::string ResourceInlineSignature() {
  return PaddedSignature("TorvResourceInline " + std::string(kResourceMarkerWord) + " 1.0");
}

std::string ResourceGroupSignature() {
  return PaddedSignature("TorvResourceGroupInline " + std::string(kResourceMarkerWord) + " 1.0");
}

std::string BuildResourceGroupContent(const std::vector<TResourceGroupEntry>& aEntries) {
  if (aEntries.size() > 0xFFFF) throw EResourceFormatError("A resource group holds at most 65535 files");
  // The directory first, with offsets patched once its size is known.
  std::string directory;
  PutResourceLE(directory, aEntries.size(), 2);
  std::vector<size_t> offsetFields;
  for (const TResourceGroupEntry& e : aEntries) {
    PutShortString(directory, e.Name, "name");
    PutShortString(directory, e.SourcePath, "source path");
    offsetFields.push_back(directory.size());
    PutResourceLE(directory, 0, 4);
    if (e.Bytes.size() > UINT32_MAX) throw EResourceFormatError("The resource \"" + e.Name + "\" is too large");
    PutResourceLE(directory, e.Bytes.size(), 4);
  }
  // The first file starts right behind the directory. A single entry named "a" with an empty path
  // gives 2 + 3 + 2 + 4 + 4 = 15, so its bytes start at offset 15.
  uint64_t offset = directory.size();
  for (size_t i = 0; i < aEntries.size(); ++i) {
    if (offset + aEntries[i].Bytes.size() > UINT32_MAX)
      throw EResourceFormatError("The resource group is too large");
    std::string field;
    PutResourceLE(field, offset, 4);
    // Four bytes replace four, so the directory keeps its length and the remaining field positions
    // stay valid.
    directory.replace(offsetFields[i], 4, field);
    offset += aEntries[i].Bytes.size();
  }
  std::string content = std::move(directory);
  content.reserve(offset);
  for (const TResourceGroupEntry& e : aEntries) content += e.Bytes;
  return content;
}

std::string BuildResourceInlineData(std::string_view aBytes) {
  return WithSignature(ResourceInlineSignature(), aBytes);
}

std::string BuildResourceGroupData(const std::vector<TResourceGroupEntry>& aEntries) {
  const std::string content = BuildResourceGroupContent(aEntries);
  TMemoryStream stream;
  stream.WriteBuffer(content);
  CompressMemoryStream(stream);
  return WithSignature(ResourceGroupSignature(),
                       std::string_view(reinterpret_cast<const char*>(stream.Memory()),
                                        static_cast<size_t>(stream.Size())));
}

}  // namespace quillane
