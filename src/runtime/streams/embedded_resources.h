// The "Data" properties the build embeds into the program. The build's
// packer turns data files into a source file whose registration object adds
// the bytes under a name at start-up (see cmake/QuillaneResources.cmake); the
// owners of the resource components look them up by that name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillane {

// The stored bytes of the embedded data of that name (exact letter case).
std::optional<std::string_view> FindEmbeddedResource(const std::string& aName);

// Made by the packer's generated source, one per embedded data block. The
// bytes must live as long as the program. A second block of the same name is
// ignored.
struct TEmbeddedResourceRegistration {
  TEmbeddedResourceRegistration(const char* aName, const unsigned char* aData, size_t aSize);
};

}  // namespace quillane
