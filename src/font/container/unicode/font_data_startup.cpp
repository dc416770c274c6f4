#include "font/container/unicode/font_data_startup.h"

#include <memory>

#include "font/container/unicode/mirroring_and_joining.h"
#include "font/container/unicode/unicode_blocks.h"
#include "font/container/unicode/unicode_names.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "rtl/exception.h"
#include "runtime/streams/resource_groups.h"

namespace quillane {

namespace {

// The name the build embeds the Unicode data files under.
constexpr const char* kUnicodeDataGroup = "unicode_data";

TorvResourceGroupInline& UnicodeDataGroup() {
  static TorvResourceGroupInline* const group = [] {
    auto* result = new TorvResourceGroupInline();
    result->LoadEmbedded(kUnicodeDataGroup);
    return result;
  }();
  return *group;
}

template <class T>
T& Existing(const std::unique_ptr<T>& aGlobal) {
  if (!aGlobal) throw Exception("The Unicode data lists do not exist: the global font data module is missing.");
  return *aGlobal;
}

}  // namespace

void LoadEmbeddedUnicodeFile(const std::string& aFileName, TStream& aTarget) {
  UnicodeDataGroup().SaveResourceToStream(aFileName, aTarget);
  aTarget.SetPosition(0);
}

void LoadBuiltInUnicodeData() {
  TUnicodeScripts& scripts = Existing(UnicodeScripts);
  TUnicodeNames& names = Existing(UnicodeNames);
  TUnicodeBlocks& blocks = Existing(UnicodeBlocks);
  TUnicodePlanes& planes = Existing(UnicodePlanes);
  TUnicodeOMPL& mirrors = Existing(UnicodeOMPL);
  TUnicodeArabicShapingEntries& joining = Existing(UnicodeArabicShapingEntries);

  if (scripts.Count() == 0) {
    TMemoryStream data;
    LoadEmbeddedUnicodeFile("Scripts.txt", data);
    scripts.LoadFromStream(data);
  }
  if (names.Empty()) {
    TMemoryStream data;
    LoadEmbeddedUnicodeFile("UnicodeData.txt", data);
    names.LoadFromStream(data);
  }
  // The shaping engine mirrors right-to-left text and picks the Arabic
  // positional forms from these two; without them neither ever happens.
  if (mirrors.Count() == 0) {
    TMemoryStream data;
    LoadEmbeddedUnicodeFile("BidiMirroring.txt", data);
    mirrors.LoadFromStream(data);
  }
  if (joining.Count() == 0) {
    TMemoryStream data;
    LoadEmbeddedUnicodeFile("ArabicShaping.txt", data);
    joining.LoadFromStream(data);
  }
  // Without blocks every code point would count as undefined, and the
  // OS/2 Unicode ranges of every exported font would be empty.
  if (blocks.Count() == 0) {
    TMemoryStream data;
    LoadEmbeddedUnicodeFile("Blocks.txt", data);
    blocks.LoadFromStream(data);
    blocks.CalculateBlockSizes(names);
    planes.FromBlocks(blocks);
  }
}

}  // namespace quillane
