// The single steps of an export that turn a prepared working font into
// table contents, kept apart from the exporter so each can run on its own:
// which glyphs go, the .notdef glyph, glyph data with loca offsets, the
// character map, style flags, palettes, the name records and the colour
// tables the colour format keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/export/font_options.h"
#include "font/files/export/font_tables.h"
#include "rtl/streams.h"

namespace quillane {

class TGlyphContainer;
class TPalettesList;
class TStreamTable;
class TTableLoca;
class TTableCmap;
class TTableCPAL;
class TTableName;

// Runs aStep inside an update of aFont that ends without dispatch, also when
// the step raises: nobody listens to a working font.
template <class F>
void InUpdate(TFontContainer& aFont, F&& aStep) {
  aFont.BeginUpdate();
  try {
    aStep();
  } catch (...) {
    aFont.EndUpdate(false);
    throw;
  }
  aFont.EndUpdate(false);
}

// A glyph is exported when its own options hold eoAll or aExportOption;
// options above 15 match nothing.
bool IsGlyphExported(const TGlyphContainer& aGlyph, TGlyphExportOption aExportOption);

// Makes sure glyph 0 is an exported glyph named ".notdef" with a visible
// outline: an exported ".notdef" moves there, else an exported unmapped
// glyph 0 takes the role, else a new glyph is inserted. In an update that
// ends without dispatch.
void ForceNotdefGlyph(TFontContainer& aFont, TGlyphExportOption aExportOption);

// One pass: marks the glyphs this export leaves out (not exported, or
// unused when aExcludeUnused), decomposes components that refer to them
// and deletes them.
void RemoveUnusedGlyphs(TFontContainer& aFont, TGlyphExportOption aExportOption, bool aExcludeUnused);

// Copies the glyph records of aRecords into aGlyf and writes the loca
// offsets. aGlyphEnds holds, per glyph, the position in aRecords where its
// record ends. Every record is padded with zeros to a multiple of 4 bytes;
// an empty glyf gets one zero byte after the last offset was taken.
void CopyGlyphRecords(TMemoryStream& aRecords, const std::vector<int64_t>& aGlyphEnds, TStreamTable& aGlyf,
                      TTableLoca& aLoca);

// The character map and the variation sequences of the font as cmap
// subtables.
void FillCmapTable(TTableCmap& aCmap, TFontContainer& aFont, bool aExcludeLegacy);

// Whether a table the export copies as bytes holds glyph numbers (MATH,
// BASE, JSTF, the AAT and Graphite tables, bitmaps and per-glyph tables):
// written with another glyph order it would name other glyphs.
bool KeptTableNamesGlyphs(const TTag& aTag);
// Whether the font holds such a table as bytes.
bool HasKeptTablesNamingGlyphs(const TFontContainer& aFont);
// Why a table kept as bytes cannot be written as it stands, or empty when it
// can: a table without bytes, a tag that is not four printable ASCII
// characters, or, for MATH, BASE, JSTF and cvt, a header whose version,
// offsets or length do not fit the table; for MATH and BASE also a subtable
// reached from the header, at any depth, that does not fit it (its arrays
// passing the end, an offset pointing past the end or into its parent's
// header). Readers refuse the whole font for the first two (and for an odd
// cvt) and drop or misread the others.
std::string KeptTableFault(const TTag& aTag, TMemoryStream& aBytes);
// The tag as it is written in a warning: its four characters, or its value
// in hexadecimal when they are not all printable.
std::string TableTagText(const TTag& aTag);
// Whether the font's glyphs are exactly these glyphs in this order (told
// apart by identity: names may have changed).
bool HasGlyphOrder(const TFontContainer& aFont, const std::vector<const TGlyphContainer*>& aGlyphs);

// fsSelection of the default instance and head's fixed flags from its style
// name.
void UpdateStyleFlags(TFontContainer& aFont);

// Every palette's colours one after the other.
void FillCPALTable(TTableCPAL& aCPAL, const TPalettesList& aPalettes);

// The name records of the font-wide names and the default instance.
void FillNameTable(TTableName& aName, TFontContainer& aFont, bool aExcludeLegacy);

// Drops COLR, CPAL and "SVG " as the colour format asks; all three when
// COLR and SVG are both empty.
void FilterColorTables(TFontTables& aTables, TColorFormat aColorFormat);

}  // namespace quillane
