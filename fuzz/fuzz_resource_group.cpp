// The stored "Data" property of the resource components: an inline resource,
// and a resource group (decompressed, then the files of its directory looked
// up by name).
#include "fuzz_support.h"
#include "runtime/streams/resource_groups.h"

namespace {

// The name of the group's first directory entry, read the way the format
// stores it (16-bit count, then a 16-bit length and the name's bytes).
std::string FirstEntryName(quillane::TMemoryStream& aGroup) {
  const uint8_t* data = aGroup.Memory();
  const size_t size = static_cast<size_t>(aGroup.Size());
  if (size < 4) return {};
  const size_t length = data[2] | static_cast<size_t>(data[3]) << 8;
  if (size - 4 < length) return {};
  return std::string(reinterpret_cast<const char*>(data + 4), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  try {
    TBytesStream stream = fuzz::InputStream(aData, aSize);
    TorvResourceInline resource;
    resource.ReadData(stream);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  try {
    TBytesStream stream = fuzz::InputStream(aData, aSize);
    TorvResourceGroupInline group;
    group.ReadData(stream);
    for (const std::string& name : {FirstEntryName(group.Resource().MemoryStream()), std::string("a.bin")}) {
      try {
        TMemoryStream file;
        group.SaveResourceToStream(name, file);
      } catch (const Exception& e) {
        fuzz::Refused(e);
      }
    }
    TMemoryStream written;
    group.WriteData(written);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
