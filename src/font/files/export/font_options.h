// The enumerations of the export options and of the glyphs' export flags.
// Their ordinals are stored in settings and project files: never reorder.
#pragma once

#include <cstdint>

#include "rtl/enum_set.h"

namespace quillane {

// Open contours: left as they are; deleted; turned into single strokes;
// turned into double strokes.
enum TOpenContours : uint8_t { ocClose, ocExclude, ocSingleStroke, ocDoubleStroke };

// Colour tables kept: none; COLR, CPAL and SVG; COLR and CPAL; SVG and CPAL;
// SVG only.
enum TColorFormat : uint8_t { cfNone, cfBoth, cfCOLR, cfSVGCPAL, cfSVG };

// Export kinds; a glyph's set names the kinds it belongs to.
enum TGlyphExportOption : uint8_t {
  eoAll,
  eoNone,
  eoDesktop,
  eoWeb,
  eoReserved4,
  eoReserved5,
  eoReserved6,
  eoReserved7,
  eoReserved8
};
using TGlyphExportOptions = TEnumSet<TGlyphExportOption>;

// Values recalculated before export: modification date, OS/2 ranges, family
// names, extended names, additional metrics.
enum TExportAutoCalc : uint8_t { eacModified, eacCharRanges, eacFamilyNames, eacExtendedNames, eacMetrics };
using TExportAutoCalcs = TEnumSet<TExportAutoCalc>;

// An sfnt file; WOFF and WOFF2 files.
enum TFontDestination : uint8_t { fdDesktop, fdWeb };

// What is exported of a variable font: the variable font; every master;
// every included named instance; named instances generated from the axis
// values; one instance at the current layer.
enum TExportVar : uint8_t { evVariable, evAllMasters, evAllInstances, evFromAxisValues, evSingleInstance };

// An existing target: moved aside; replaced; left and nothing written; the
// new file gets a free name.
enum TExistingFileAction : uint8_t { efaRenameExisting, efaOverwrite, efaSkip, efaForceUnique };

// Which composite members are decomposed: none; those of glyphs with
// overlapping elements; those of glyphs with a scaled component; either of
// the two; all.
enum TComponentAction : uint8_t {
  comNoChange,
  comDecomposeOverlapping,
  comDecomposeScaled,
  comDecomposeOverScal,
  comDecomposeAll
};

// Overlaps kept; removed glyph by glyph.
enum TContourAction : uint8_t { conNoChange, conRemoveOverlap };

// Hinting: keep the font's own TrueType hinting; hint with ttfautohint after
// writing; no hinting.
enum TTTFETriStateValue : uint8_t { tsvDefault, tsvAlways, tsvNever };
using TTTFEIncludeHinting = TTTFETriStateValue;

// Glyph names in the post table: none; valid, unique PostScript names; the
// names as they are.
enum TGlyphNameStyle : uint8_t { gnsNone, gnsRelease, gnsProduction };

}  // namespace quillane
