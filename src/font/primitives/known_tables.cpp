/*
 * Holds two constant tables, one of sfnt tables and one of variation axes, and answers look-ups by
 * tag from them. Callers either take a span over a whole table or ask for one tag, which is found
 * by scanning from the front until the tags are equal. An unknown tag is an ordinary result,
 * reported by 0 or false rather than by an exception. Nothing here changes after start-up, so the
 * look-ups share no mutable state.
 */
#include "font/primitives/known_tables.h"

#include <array>

namespace quillane {

namespace {

// The kind is written out in each entry and does not follow from its position: head stands second
// but has kind 6. The importer dispatches on these numbers, so an entry must keep its kind, and a
// new one needs an unused kind other than 0 that fits in uint8_t. Case and blanks count in a tag:
// feat is 48 while Feat is 94, and "cvt ", "CFF " and "SVG " keep their trailing blank. The array
// size must grow with the list.
const std::array<TKnownTable, 100> kKnownTables = {{
    {"cmap", 1, "Character to glyph mapping"},
    {"head", 6, "Font header"},
    {"hhea", 7, "Horizontal header"},
    {"hmtx", 8, "Horizontal metrics"},
    {"maxp", 11, "Maximum profile"},
    {"name", 13, "Naming table"},
    {"OS/2", 19, "OS/2 and Windows specific metrics"},
    {"post", 14, "PostScript information"},
    {"cvt ", 2, "Control Value Table"},
    {"fpgm", 3, "Font program"},
    {"glyf", 5, "Glyph data"},
    {"loca", 10, "Index to location"},
    {"prep", 15, "Control Value Program"},
    {"CFF ", 20, "Compact Font Format 1.0"},
    {"CFF2", 21, "Compact Font Format 2.0"},
    {"VORG", 39, "Vertical origin"},
    {"MMSD", 17, "Multiple master supplementary data"},
    {"MMFX", 18, "Multiple master font metrics"},
    {"BASE", 23, "Baseline data"},
    {"GDEF", 24, "Glyph definition data"},
    {"GPOS", 25, "Glyph positioning data"},
    {"GSUB", 26, "Glyph substitution data"},
    {"JSTF", 27, "Justification data"},
    {"MATH", 28, "Math layout data"},
    {"EBDT", 29, "Embedded bitmap data"},
    {"EBLC", 30, "Embedded bitmap location data"},
    {"EBSC", 31, "Embedded bitmap scaling data"},
    {"DSIG", 32, "Digital signature"},
    {"gasp", 4, "Grid-fitting and scan-conversion procedure"},
    {"hdmx", 33, "Horizontal device metrics"},
    {"kern", 9, "Kerning"},
    {"LTSH", 34, "Linear threshold data"},
    {"PCLT", 35, "PCL 5 data"},
    {"VDMX", 36, "Vertical device metrics"},
    {"vhea", 37, "Vertical metrics header"},
    {"vmtx", 38, "Vertical metrics"},
    {"acnt", 40, "Accent attachment"},
    {"ankr", 97, "Anchor point"},
    {"bdat", 42, "Bitmap data"},
    {"bhed", 43, "Bitmap font header"},
    {"bloc", 44, "Bitmap location"},
    {"bsln", 45, "Baseline"},
    {"fdsc", 47, "Font descriptors"},
    {"fmtx", 49, "Font metrics"},
    {"fond", 98, "Font family compatibility"},
    {"gcid", 99, "Glyph to CID mapping"},
    {"hsty", 56, "Horizontal style"},
    {"just", 57, "Justification"},
    {"kerx", 58, "Extended kerning"},
    {"lcar", 59, "Ligature caret"},
    {"ltag", 60, "Language tags"},
    {"opbd", 63, "Optical bounds"},
    {"prop", 64, "Glyph properties"},
    {"feat", 48, "Feature name"},
    {"mort", 61, "Glyph metamorphosis"},
    {"morx", 62, "Extended glyph metamorphosis"},
    {"sbix", 96, "Standard bitmap graphics"},
    {"trak", 65, "Tracking"},
    {"xref", 100, "Cross-reference"},
    {"Zapf", 66, "Glyph information"},
    {"PfEd", 67, "Font editor private data"},
    {"TeX ", 68, "TeX information"},
    {"BDF ", 69, "BDF bitmap properties"},
    {"FFTM", 70, "Font editor timestamps"},
    {"COLR", 71, "Color table"},
    {"CPAL", 72, "Color palette table"},
    {"CBDT", 73, "Color bitmap data"},
    {"CBLC", 74, "Color bitmap location data"},
    {"SVG ", 95, "SVG glyph descriptions"},
    {"Silf", 88, "Graphite rules"},
    {"Sile", 89, "Graphite rule extensions"},
    {"Sill", 90, "Graphite language features"},
    {"Silt", 91, "Graphite glyph types"},
    {"Gloc", 92, "Graphite glyph attribute index"},
    {"Glat", 93, "Graphite glyph attributes"},
    {"Feat", 94, "Graphite features"},
    {"TSI0", 75, "Hinting tool glyph program index"},
    {"TSI1", 76, "Hinting tool glyph programs"},
    {"TSI2", 77, "Hinting tool VTT talk index"},
    {"TSI3", 78, "Hinting tool VTT talk"},
    {"TSI4", 79, "Hinting tool glyph groups"},
    {"TSI5", 80, "Hinting tool character groups"},
    {"TSIB", 81, "Hinting tool backup"},
    {"TSID", 82, "Hinting tool data"},
    {"TSIJ", 83, "Hinting tool JSTF data"},
    {"TSIP", 84, "Hinting tool private data"},
    {"TSIS", 85, "Hinting tool state"},
    {"TSIV", 86, "Hinting tool VTT settings"},
    {std::string_view("TSI\xA9", 4), 87, "Hinting tool copyright"},
    {"meta", 12, "Metadata"},
    {"avar", 41, "Axis variations"},
    {"cvar", 46, "CVT variations"},
    {"fvar", 22, "Font variations"},
    {"gvar", 50, "Glyph variations"},
    {"HVAR", 51, "Horizontal metrics variations"},
    {"MVAR", 52, "Metrics variations"},
    {"STAT", 53, "Style attributes"},
    {"VVAR", 54, "Vertical metrics variations"},
    {"MERG", 55, "Merge"},
    {"clas", 101, "Class definitions"},
}};

// Ordered by name, not by tag, so a binary search on the tag would miss entries, and a new axis
// goes in at its name's place. The flag is true for the registered axes ital, opsz, slnt, wght and
// wdth and false for the others, whose tags are in capitals.
const std::array<TAxisRecord, 39> kKnownAxes = {{
    {false, "YTAS", "Ascender Height", ""},
    {false, "BNCE", "Bounce", ""},
    {false, "CASL", "Casual", ""},
    {false, "XTRA", "Counter Width", ""},
    {false, "CRSV", "Cursive", ""},
    {false, "YTDE", "Descender Depth", ""},
    {false, "EHLT", "Edge Highlight", ""},
    {false, "ELGR", "Element Grid", ""},
    {false, "ELSH", "Element Shape", ""},
    {false, "EDPT", "Extrusion Depth", ""},
    {false, "YTFI", "Figure Height", ""},
    {false, "FILL", "Fill", ""},
    {false, "FLAR", "Flare", ""},
    {false, "GRAD", "Grade", ""},
    {false, "HEXP", "Hyper Expansion", ""},
    {false, "INFM", "Informality", ""},
    {true, "ital", "Italic", ""},
    {false, "YTLC", "Lowercase Height", ""},
    {false, "MONO", "Monospace", ""},
    {false, "MORF", "Morph", ""},
    {true, "opsz", "Optical Size", ""},
    {false, "XROT", "Rotation in X", ""},
    {false, "YROT", "Rotation in Y", ""},
    {false, "ZROT", "Rotation in Z", ""},
    {false, "ROND", "Roundness", ""},
    {false, "SHRP", "Sharpness", ""},
    {true, "slnt", "Slant", ""},
    {false, "SOFT", "Softness", ""},
    {false, "SPAC", "Spacing", ""},
    {false, "XOPQ", "Thick Stroke", ""},
    {false, "YOPQ", "Thin Stroke", ""},
    {false, "YTUC", "Uppercase Height", ""},
    {false, "YELA", "Vertical Element Alignment", ""},
    {false, "VOLM", "Volume", ""},
    {true, "wght", "Weight", ""},
    {true, "wdth", "Width", ""},
    {false, "WONK", "Wonky", ""},
    {false, "XTFI", "X transparent figures", ""},
    {false, "YEAR", "Year", ""},
}};

}  // namespace

// The span points into the static array: nothing is copied, and it stays valid until the program
// ends.
std::span<const TKnownTable> KnownTables() { return kKnownTables; }

// The records hold std::string members built during static initialisation, so static initialisers
// elsewhere must not rely on this list.
std::span<const TAxisRecord> KnownAxes() { return kKnownAxes; }

// For example, kern gives 9 and an unlisted tag gives 0. No entry has kind 0, so the two results
// cannot be confused.
int32_t TableTagToKind(const TTag& aTag) {
  for (const TKnownTable& table : kKnownTables)
    if (table.Tag == aTag) return table.Kind;
  return 0;
}

// The tag wght gives true and Weight, while WGHT matches no entry and gives false. Private axes
// such as GRAD are found as well, since the flag is not looked at.
bool TryGetAxisName(const TTag& aTag, std::string& aName) {
  for (const TAxisRecord& axis : kKnownAxes) {
    if (axis.Tag == aTag) {
      aName = axis.Name;
      return true;
    }
  }
  // Drops whatever the caller's string held, so that a name from an earlier call cannot pass for
  // this tag's.
  aName.clear();
  return false;
}

}  // namespace quillane
