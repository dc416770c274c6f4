/*
 * Turns stored settings into export options. The base constructor takes the two legacy switches
 * from the application settings, then the INI constructor overwrites fields from one section and
 * adds automatic calculations from the shared section "options". Stored numbers become enumeration
 * values through a range check or an explicit switch.
 */
#include "font/files/export/true_type_font_exporter_options.h"

#include "runtime/settings/application_settings.h"

namespace quillane {

namespace {

// The key's value when it names a member of the enumeration (0 .. aLast),
// else the default: a stored number the enumeration lacks must never reach
// the exporter.
template <class E>
E ReadEnum(const TMemIniFile& aSettings, const std::string& aSection, const char* aKey, E aDefault, E aLast) {
  const int32_t value = aSettings.ReadInteger(aSection, aKey, static_cast<int32_t>(aDefault));
  // The range test runs on the integer, before the cast, so -1 or aLast + 1 gives aDefault.
  // Callers must pass the highest member as aLast; a member added after it would be refused until
  // the call is changed.
  if (value < 0 || value > static_cast<int32_t>(aLast)) return aDefault;
  return static_cast<E>(value);
}

}  // namespace

TAbstractTTFExportOptions::TAbstractTTFExportOptions()
    : ExcludeLegacyFontData(AppSettings().FontExportExcludeLegacy),
      ExcludeMacMappings(AppSettings().FontExportExcludeLegacy) {}

TExportVar IntToExportVar(int32_t aValue) {
  switch (aValue) {
    case 1: return evAllMasters;
    case 2: return evAllInstances;
    case 3: return evSingleInstance;
    case 4: return evFromAxisValues;
    default: return evVariable;
  }
}

TIniFileTTFExportOptions::TIniFileTTFExportOptions(const TMemIniFile& aSettings, const std::string& aSection) {
  ExportVar = IntToExportVar(aSettings.ReadInteger(aSection, "instances", 0));
  ExportAsCFF = aSettings.ReadInteger(aSection, "outlinefmt", 0) == 1;
  // A missing key gives comDecomposeScaled here, not the comNoChange the field starts with.
  ComponentAction = ReadEnum(aSettings, aSection, "components", comDecomposeScaled, comDecomposeAll);
  ContourAction = ReadEnum(aSettings, aSection, "contours", conNoChange, conRemoveOverlap);
  // 0 and unlisted numbers, such as 7, leave the field at cfNone.
  switch (aSettings.ReadInteger(aSection, "color", 0)) {
    case 1: ColorFormat = cfCOLR; break;
    case 2: ColorFormat = cfSVG; break;
    case 3: ColorFormat = cfSVGCPAL; break;
    case 4: ColorFormat = cfBoth; break;
    default: break;
  }
  IncludeGlyphNames = ReadEnum(aSettings, aSection, "psnames", gnsNone, gnsProduction);
  // A missing key reads as 0 and so turns hinting off; an unlisted number keeps the initial
  // tsvDefault.
  switch (aSettings.ReadInteger(aSection, "hinting", 0)) {
    case 0: IncludeHinting = tsvNever; break;
    case 1: IncludeHinting = tsvAlways; break;
    case 2: IncludeHinting = tsvDefault; break;
    default: break;
  }
  OpenContours = ReadEnum(aSettings, aSection, "opencontours", ocClose, ocDoubleStroke);
  Folder = aSettings.ReadString(aSection, "path", "");
  ExistingFiles = ReadEnum(aSettings, aSection, "files", efaRenameExisting, efaForceUnique);
  // Include only adds, so a false key leaves the set as it was.
  if (aSettings.ReadBool("options", "automodified", true)) AutoCalcs.Include(eacModified);
  if (aSettings.ReadBool("options", "autocharranges", true)) AutoCalcs.Include(eacCharRanges);
  if (aSettings.ReadBool("options", "autocalcnaming", true)) AutoCalcs.Include(eacExtendedNames);
  if (aSettings.ReadBool("options", "autocalcnaming2", true)) AutoCalcs.Include(eacFamilyNames);
  if (aSettings.ReadBool("options", "autometrics", false)) AutoCalcs.Include(eacMetrics);
  WOFFVersions = aSettings.ReadInteger(aSection, "versions", 0);
}

}  // namespace quillane
