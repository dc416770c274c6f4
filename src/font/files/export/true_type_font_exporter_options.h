// The export options: what the OpenType exporter writes (outline format,
// glyph names, hinting, colour tables, components and contours, which
// master or instance, where, and what happens to existing files). Made with
// the built-in defaults or read from a section of an INI file.
#pragma once

#include <cstdint>
#include <string>

#include "font/files/export/font_options.h"
#include "rtl/ini_file.h"

namespace quillane {

class TAbstractTTFExportOptions {
 public:
  // The defaults; ExcludeLegacyFontData and ExcludeMacMappings follow the
  // setting FontExportExcludeLegacy.
  TAbstractTTFExportOptions();
  virtual ~TAbstractTTFExportOptions() = default;

  // ".otf" for CFF outlines, else ".ttf".
  std::string FileExtension() const { return ExportAsCFF ? ".otf" : ".ttf"; }

  TGlyphNameStyle IncludeGlyphNames = gnsNone;
  bool ExportAsCFF = false;
  TComponentAction ComponentAction = comNoChange;
  TContourAction ContourAction = conNoChange;
  TTTFEIncludeHinting IncludeHinting = tsvDefault;
  TColorFormat ColorFormat = cfNone;
  std::string Folder;
  // When not empty, the export threads write this file, else into Folder.
  std::string FileName;
  // When not empty, the font name, full name and PostScript name.
  std::string FontFamily;
  TExportAutoCalcs AutoCalcs;
  // A glyph is exported when its own options hold eoAll or this value.
  TGlyphExportOption ExportOption = eoAll;
  TOpenContours OpenContours = ocClose;
  // No Macintosh entries in cmap and name, no DSIG table.
  bool ExcludeLegacyFontData = true;
  // Set together with ExcludeLegacyFontData.
  bool ExcludeMacMappings = true;
  bool ExcludeDSIG = false;
  TFontDestination FontDestination = fdDesktop;
  TExportVar ExportVar = evVariable;
  TExistingFileAction ExistingFiles = efaRenameExisting;
  // Web formats: 0 both, 1 WOFF only, 2 WOFF2 only.
  int32_t WOFFVersions = 0;
};

// The options made without an INI file.
class TCustomTTFExportOptions : public TAbstractTTFExportOptions {};

// The defaults, then the keys of aSection (and the automatic calculations
// of the section "options"). Missing keys and sections keep the defaults;
// an integer outside its enumeration reads as a missing key.
class TIniFileTTFExportOptions : public TAbstractTTFExportOptions {
 public:
  TIniFileTTFExportOptions(const TMemIniFile& aSettings, const std::string& aSection);
};

// The stored numbers of "instances": 1 every master, 2 every instance,
// 3 a single instance, 4 instances from the axis values, else the variable
// font (3 and 4 are the reverse of the enumeration's ordinals).
TExportVar IntToExportVar(int32_t aValue);

}  // namespace quillane
