#include "font/container/unicode/global_font_data.h"

#include <cstdlib>

#include "font/container/unicode/font_data_startup.h"
#include "font/container/unicode/font_vendors.h"
#include "font/container/unicode/glyph_name_derivation.h"
#include "font/container/unicode/mirroring_and_joining.h"
#include "font/container/unicode/unicode_blocks.h"
#include "font/container/unicode/unicode_names.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/glyph_names.h"
#include "rtl/exception.h"
#include "runtime/services/system_utils.h"
#include "runtime/streams/stream_helpers.h"

namespace quillane {

TorvResourceGroupInline* CodePageResources = nullptr;

namespace {

// The names the build embeds the module's data under.
constexpr const char* kCodePagesResource = "codepages";
constexpr const char* kVendorsResource = "vendors";
constexpr const char* kAglfnResource = "aglfn";
constexpr const char* kLegacyGlyphNamesResource = "glyph_names_legacy";

constexpr const char* kUnicodeFolder = "Unicode";

bool gModuleExists = false;
// The lists of the module that still exists were freed by ReleaseAtExit.
bool gReleasedAtExit = false;
bool gExitHandlerRegistered = false;

// Frees the lists; each global is left null (absent) rather than pointing
// at freed data.
void FreeGlobalLists() {
  GlyphNamesNew.reset();
  GlyphNamesLegacy.reset();
  GlyphList.reset();
  FontVendors.reset();
  UnicodePlanes.reset();
  UnicodeBlocks.reset();
  UnicodeNames.reset();
  UnicodeScripts.reset();
  UnicodeArabicShapingEntries.reset();
  UnicodeOMPL.reset();
}

// The holders of the lists are process-wide objects made before main, so
// the exit handlers destroy them; a module kept in a static of the program
// is destroyed by those handlers too, in no order defined with them, and
// would then free lists through holders already gone. This handler,
// registered when the first module is made (after the holders), runs
// before their destructors: it frees the lists of a module still there,
// which then leaves them alone when it is destroyed.
void ReleaseAtExit() {
  if (!gModuleExists) return;
  FreeGlobalLists();
  gReleasedAtExit = true;
}

bool FindDataFile(const char* aFolder, const char* aFileName, std::string& aPath) {
  return TSystemUtils::GetBestDataPath(aFolder, aFileName, aPath);
}

// The resource's bytes from their start.
TStream& Rewound(TorvResourceInline& aResource) {
  TMemoryStream& stream = aResource.Resource().MemoryStream();
  stream.SetPosition(0);
  return stream;
}

}  // namespace

TdmGlobalNon::TdmGlobalNon() {
  if (gModuleExists) throw Exception("The global font data module exists already.");
  riVendors.LoadEmbedded(kVendorsResource);
  orvRIAGLFN.LoadEmbedded(kAglfnResource);
  riLegacyGlyphNames.LoadEmbedded(kLegacyGlyphNamesResource);
  orvrgiCodepages.LoadEmbedded(kCodePagesResource);

  if (!gExitHandlerRegistered) {
    if (std::atexit(ReleaseAtExit) != 0) throw Exception("The global font data module cannot be set up.");
    gExitHandlerRegistered = true;
  }
  gModuleExists = true;
  CodePageResources = &orvrgiCodepages;
  UnicodeOMPL = std::make_unique<TUnicodeOMPL>();
  UnicodeArabicShapingEntries = std::make_unique<TUnicodeArabicShapingEntries>();
  UnicodeScripts = std::make_unique<TUnicodeScripts>();
  UnicodeNames = std::make_unique<TUnicodeNames>();
  UnicodeBlocks = std::make_unique<TUnicodeBlocks>();
  UnicodePlanes = std::make_unique<TUnicodePlanes>();
  FontVendors = std::make_unique<TFontVendors>();
  GlyphList = std::make_unique<TGlyphNames>();
  GlyphNamesLegacy = std::make_unique<TLegacyGlyphNameList>();
  GlyphNamesNew = std::make_unique<TGlyphNames>();
}

TdmGlobalNon::~TdmGlobalNon() {
  if (!gReleasedAtExit) FreeGlobalLists();
  CodePageResources = nullptr;
  gModuleExists = false;
}

void TdmGlobalNon::InitFontData() {
  std::string path;
  if (FindDataFile("", "preview.txt", path)) LoadStringListUTF8(fPreviewText, path);

  {
    TMemoryStream pairs;
    LoadEmbeddedUnicodeFile("BidiMirroring.txt", pairs);
    UnicodeOMPL->LoadFromStream(pairs);
  }

  if (FindDataFile(kUnicodeFolder, "ArabicShaping.txt", path)) UnicodeArabicShapingEntries->LoadFromFile(path);
  if (FindDataFile(kUnicodeFolder, "Scripts.txt", path)) UnicodeScripts->LoadFromFile(path);
  if (FindDataFile(kUnicodeFolder, "UnicodeData.txt", path)) UnicodeNames->LoadFromFile(path);
  if (FindDataFile(kUnicodeFolder, "Blocks.txt", path)) {
    UnicodeBlocks->LoadFromFile(path);
    UnicodeBlocks->CalculateBlockSizes(*UnicodeNames);
    UnicodePlanes->FromBlocks(*UnicodeBlocks);
  }

  if (FindDataFile("", "vendor.dat", path))
    FontVendors->LoadFromFile(path);
  else
    FontVendors->LoadFromStream(Rewound(riVendors));

  if (FindDataFile("", "glyphlist.dat", path))
    GlyphList->LoadFromFile(path);
  else
    GlyphList->LoadFromStream(Rewound(orvRIAGLFN));

  if (FindDataFile("", "glyphnameslegacy.dat", path))
    GlyphNamesLegacy->LoadFromFile(path);
  else
    GlyphNamesLegacy->LoadFromStream(Rewound(riLegacyGlyphNames));

  const TUnicodeNames& names = *UnicodeNames;
  for (int32_t i = 0; i < names.Count(); ++i) {
    const std::string name = GlyphNameForUnicodeMapping(names[i]);
    if (!name.empty()) GlyphNamesNew->AddName(names[i].UnicodeValue, name, false);
  }
  if (FindDataFile("", "glyphnamesnew.dat", path)) GlyphNamesNew->OverrideFromFile(path);
  GlyphNamesNew->SortByCodepoint();
}

void TdmGlobalNon::SaveSettings() {
  try {
    std::string path;
    if (FindDataFile("", "preview.txt", path)) SaveStringListUTF8(fPreviewText, path);
  } catch (...) {
    // Keeping the preview text is a convenience; a read-only file is no error.
  }
}

}  // namespace quillane
