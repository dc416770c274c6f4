// TdmGlobalNon: the global font-data module. It owns the process-wide font
// reference data: creating it creates every global list empty (the Unicode
// database, the script ranges, the blocks and planes, the mirroring pairs,
// the Arabic joining types, the vendor list and the three glyph-name lists)
// and points CodePageResources at its group of code-page lists; destroying
// it frees them and leaves each global null. One module exists at a time.
// A module still there when the program exits (one kept in a static) has
// its lists freed by an exit handler before their holders go, and is safe
// to destroy after that; it must then have been made once main runs.
//
// It also holds the built-in copies of the vendor list, the glyph list for
// new fonts and the legacy glyph names, from which InitFontData fills the
// lists when no data file replaces them.
#pragma once

#include <memory>

#include "font/primitives/opentype_registries.h"
#include "rtl/string_list.h"
#include "runtime/streams/resource_groups.h"

namespace quillane {

class TdmGlobalNon {
 public:
  // Raises Exception, changing no global, while another module exists.
  TdmGlobalNon();
  TdmGlobalNon(const TdmGlobalNon&) = delete;
  TdmGlobalNon& operator=(const TdmGlobalNon&) = delete;
  ~TdmGlobalNon();

  // Loads the data, each file found through TSystemUtils::GetBestDataPath:
  // "preview.txt"; the mirroring pairs (built in); "Unicode/ArabicShaping.txt",
  // "Unicode/Scripts.txt", "Unicode/UnicodeData.txt", "Unicode/Blocks.txt"
  // (with the block sizes and planes) when present; "vendor.dat",
  // "glyphlist.dat" and "glyphnameslegacy.dat", else the built-in copies;
  // then the production glyph names derived from the Unicode database,
  // overridden by "glyphnamesnew.dat" and sorted by code point. Errors in
  // reading a file that was found propagate. Main thread, before any worker.
  void InitFontData();
  // Writes PreviewText back to the "preview.txt" that was found; does
  // nothing without one and never raises.
  void SaveSettings();

  TStringList& PreviewText() { return fPreviewText; }
  TOpenTypeFeatureTagRecList& FeatureTags() { return fFeatureTags; }
  TorvResourceGroupInline& CodePages() { return orvrgiCodepages; }

 private:
  TorvResourceGroupInline orvrgiCodepages;
  TorvResourceInline riVendors;
  TorvResourceInline orvRIAGLFN;
  TorvResourceInline riLegacyGlyphNames;
  TStringList fPreviewText;
  TOpenTypeFeatureTagRecList fFeatureTags;
};

// The code-page lists of the module that exists; null without one.
extern TorvResourceGroupInline* CodePageResources;

}  // namespace quillane
