#include "templates/accents_font.h"

#include "runtime/streams/resource_groups.h"

namespace quillane {

namespace {

// The name the build embeds the group under.
constexpr const char* kAccentsGroup = "accents";

TorvResourceGroupInline& AccentsGroup() {
  static TorvResourceGroupInline* const group = [] {
    auto* result = new TorvResourceGroupInline();
    result->LoadEmbedded(kAccentsGroup);
    return result;
  }();
  return *group;
}

}  // namespace

void LoadAccentsFont(TStream& aStream) {
  AccentsGroup().SaveResourceToStream(kAccentsFontName, aStream);
  aStream.SetPosition(0);
}

}  // namespace quillane
