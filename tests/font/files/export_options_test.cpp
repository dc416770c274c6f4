/*
 * Checks where the export options get their values. A TCustomTTFExportOptions built without
 * arguments follows the shared application settings, while a TIniFileTTFExportOptions reads an
 * in-memory INI, mostly filled by Load. The two start from different defaults, so each has
 * expectations of its own. The last test covers how an open-contour choice and a fill number
 * together select a font container's outline mode.
 */
#include "font/files/export/true_type_font_exporter_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "font/container/font_container.h"
#include "runtime/settings/application_settings.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// An INI file holding the given lines under "[options.ttf]".
void Load(TMemIniFile& aIni, std::initializer_list<const char*> aLines) {
  // The section header goes in first, so that the lines after it belong to that section; an empty
  // list leaves a section without keys.
  TStringList lines;
  lines.Add("[options.ttf]");
  for (const char* line : aLines) lines.Add(line);
  aIni.SetStrings(lines);
}

TEST(TTFExportOptions, DefaultsFollowTheLegacySetting) {
  // The settings object outlives this test, and the loop ends with the flag at false, so the value
  // found here is put back before the remaining checks.
  const bool saved = AppSettings().FontExportExcludeLegacy;
  for (const bool legacy : {true, false}) {
    AppSettings().FontExportExcludeLegacy = legacy;
    // Built anew in each pass, after the assignment, so that both exclusion fields start from the
    // flag's current value.
    TCustomTTFExportOptions options;
    EXPECT_EQ(options.ExcludeLegacyFontData, legacy);
    EXPECT_EQ(options.ExcludeMacMappings, legacy);
  }
  AppSettings().FontExportExcludeLegacy = saved;

  TCustomTTFExportOptions options;
  EXPECT_EQ(options.ExportVar, evVariable);
  EXPECT_EQ(options.IncludeHinting, tsvDefault);
  EXPECT_EQ(options.ComponentAction, comNoChange);
  EXPECT_EQ(options.ExistingFiles, efaRenameExisting);
  EXPECT_TRUE(options.AutoCalcs.Empty());
  EXPECT_FALSE(options.ExcludeDSIG);
  // The extension follows the outline format at the moment it is read.
  EXPECT_EQ(options.FileExtension(), ".ttf");
  // Changed on the same object, with no rebuild: the extension goes from .ttf to .otf.
  options.ExportAsCFF = true;
  EXPECT_EQ(options.FileExtension(), ".otf");
}

TEST(TTFExportOptions, AnEmptySectionGivesTheIniDefaults) {
  TMemIniFile ini;
  Load(ini, {});
  const TIniFileTTFExportOptions options(ini, "options.ttf");
  EXPECT_EQ(options.ExportVar, evVariable);
  // Differs from the options built without an INI, which start at comNoChange.
  EXPECT_EQ(options.ComponentAction, comDecomposeScaled);
  EXPECT_EQ(options.IncludeHinting, tsvNever);
  EXPECT_EQ(options.ColorFormat, cfNone);
  // Four calculations are on until a key turns them off; eacMetrics is missing here because it has
  // to be asked for.
  EXPECT_EQ(options.AutoCalcs,
            (TExportAutoCalcs{eacModified, eacCharRanges, eacFamilyNames, eacExtendedNames}));
  // A missing section reads the same way.
  const TIniFileTTFExportOptions missing(ini, "options.woff");
  EXPECT_EQ(missing.IncludeHinting, tsvNever);
  EXPECT_EQ(missing.ComponentAction, comDecomposeScaled);
}

TEST(TTFExportOptions, KeysMapToTheirFields) {
  struct TCase {
    const char* line;
    // Takes the whole options object, so one case can check several results, as "outlinefmt=1"
    // does with the flag and the extension.
    std::function<bool(const TAbstractTTFExportOptions&)> holds;
  };
  using O = const TAbstractTTFExportOptions&;
  // The fallback for an unknown number depends on the key: "hinting=7" gives tsvDefault although a
  // missing key gives tsvNever, whereas "components=9" gives the missing key's comDecomposeScaled.
  const std::vector<TCase> cases = {
      {"color=4", [](O o) { return o.ColorFormat == cfBoth; }},
      {"color=1", [](O o) { return o.ColorFormat == cfCOLR; }},
      {"color=2", [](O o) { return o.ColorFormat == cfSVG; }},
      {"color=3", [](O o) { return o.ColorFormat == cfSVGCPAL; }},
      {"color=9", [](O o) { return o.ColorFormat == cfNone; }},
      {"hinting=0", [](O o) { return o.IncludeHinting == tsvNever; }},
      {"hinting=1", [](O o) { return o.IncludeHinting == tsvAlways; }},
      {"hinting=2", [](O o) { return o.IncludeHinting == tsvDefault; }},
      {"hinting=7", [](O o) { return o.IncludeHinting == tsvDefault; }},
      {"instances=1", [](O o) { return o.ExportVar == evAllMasters; }},
      {"instances=2", [](O o) { return o.ExportVar == evAllInstances; }},
      {"instances=3", [](O o) { return o.ExportVar == evSingleInstance; }},
      {"instances=4", [](O o) { return o.ExportVar == evFromAxisValues; }},
      {"instances=5", [](O o) { return o.ExportVar == evVariable; }},
      {"outlinefmt=1", [](O o) { return o.ExportAsCFF && o.FileExtension() == ".otf"; }},
      {"outlinefmt=2", [](O o) { return !o.ExportAsCFF; }},
      {"components=0", [](O o) { return o.ComponentAction == comNoChange; }},
      {"components=4", [](O o) { return o.ComponentAction == comDecomposeAll; }},
      {"contours=1", [](O o) { return o.ContourAction == conRemoveOverlap; }},
      {"psnames=2", [](O o) { return o.IncludeGlyphNames == gnsProduction; }},
      {"opencontours=3", [](O o) { return o.OpenContours == ocDoubleStroke; }},
      {"files=3", [](O o) { return o.ExistingFiles == efaForceUnique; }},
      {"path=/home/me/fonts", [](O o) { return o.Folder == "/home/me/fonts"; }},
      {"versions=2", [](O o) { return o.WOFFVersions == 2; }},
      // Stored as read: the destination step decides what other values do.
      {"versions=7", [](O o) { return o.WOFFVersions == 7; }},
      // A number the enumeration lacks reads as a missing key.
      {"components=9", [](O o) { return o.ComponentAction == comDecomposeScaled; }},
      {"components=-1", [](O o) { return o.ComponentAction == comDecomposeScaled; }},
      {"contours=2", [](O o) { return o.ContourAction == conNoChange; }},
      {"psnames=3", [](O o) { return o.IncludeGlyphNames == gnsNone; }},
      {"opencontours=4", [](O o) { return o.OpenContours == ocClose; }},
      {"files=7", [](O o) { return o.ExistingFiles == efaRenameExisting; }},
  };
  for (const TCase& c : cases) {
    // The predicate yields only true or false, so the trace names the INI line that failed.
    SCOPED_TRACE(c.line);
    // A new INI for each case keeps one case's key from reaching the next.
    TMemIniFile ini;
    Load(ini, {c.line});
    EXPECT_TRUE(c.holds(TIniFileTTFExportOptions(ini, "options.ttf")));
  }
}

TEST(TTFExportOptions, TheAutomaticCalculationsComeFromTheOptionsSection) {
  TMemIniFile ini;
  TStringList lines;
  // The keys sit in [options] although the constructor is given "options.ttf". From the four
  // defaults, automodified=0 removes eacModified, autocalcnaming=0 removes eacExtendedNames and
  // autometrics=1 adds eacMetrics.
  lines.SetText("[options]\nautomodified=0\nautocalcnaming=0\nautometrics=1\n[options.ttf]\n");
  ini.SetStrings(lines);
  EXPECT_EQ(TIniFileTTFExportOptions(ini, "options.ttf").AutoCalcs,
            (TExportAutoCalcs{eacCharRanges, eacFamilyNames, eacMetrics}));
  // The new text replaces the old, so eacModified is back and eacMetrics gone. Here
  // autocalcnaming2=0 removes eacFamilyNames and autocharranges=0 removes eacCharRanges.
  lines.SetText("[options]\nautocalcnaming2=0\nautocharranges=0\n");
  ini.SetStrings(lines);
  EXPECT_EQ(TIniFileTTFExportOptions(ini, "options.ttf").AutoCalcs, (TExportAutoCalcs{eacModified, eacExtendedNames}));
}

TEST(TFontContainer, OutlineModeFollowsTheOpenContours) {
  struct TCase {
    TOpenContours contours;
    int32_t fill;
    TGlyphOutlineMode mode;
  };
  // Both stroke choices give the open-contours mode, with fill 0 as with 1. For the other two the
  // fill decides: 0 gives winding, while 1 and -1 give alternate.
  for (const TCase& c : {TCase{ocSingleStroke, 0, gomFMX_OpenContours}, TCase{ocDoubleStroke, 1, gomFMX_OpenContours},
                         TCase{ocClose, 0, gomFMX_Winding}, TCase{ocExclude, 1, gomFMX_Alternate},
                         TCase{ocClose, -1, gomFMX_Alternate}}) {
    EXPECT_EQ(TFontContainer::OutlineMode(c.contours, c.fill), c.mode);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
