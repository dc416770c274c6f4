"""The differences between a source font and its export that
round_trip_check.py accepts, each argued: the fields of the tables (as
round_trip_check.table_fields names them) an export may write otherwise, why,
the condition the checker verifies before it accepts one, and the test of this
project that shows the reason holds. Every other difference of a field is a
problem: a new one is argued here, or mended.

A field's pattern takes "*" for any text; the condition (when) sees the
comparison's Context, the field and both values (None where a file has no
such field), and a difference is accepted only where it holds.
"""
import re

# Tables whose contents other checks of round_trip_check.py compare, as they
# draw, hint and place (a field of them says nothing a reader sees apart
# from those): the outlines (glyf with loca, CFF, CFF2, gvar: outline_problems
# at every place of a font with axes), the advances that vary (HVAR, VVAR:
# advance_problems), the font-wide figures that vary (MVAR: FreeType's
# metrics at each place). Their presence is compared as every table's.
COMPARED_BY_KIND = {
    "glyf": "outline_problems draws every matched glyph",
    "loca": "where glyf's glyphs lie; outline_problems reads them",
    "CFF ": "outline_problems draws every matched glyph",
    "CFF2": "outline_problems draws every matched glyph at every place",
    "gvar": "outline_problems draws the glyphs at every place",
    "HVAR": "advance_problems: FreeType's advances at every place",
    "VVAR": "advance_problems: FreeType's advances at every place",
    "MVAR": "freetype_metric_problems at every place",
}

# The tables the import neither models nor carries into a written font (the
# importer's own list): signatures a changed font would break, device
# metrics and caches made for one version of the outlines, tools' private
# data. (cvar and VORG, which it does not carry either, say what a reader
# uses: their own entries of ALLOWED.)
DROPPED_TABLES = {
    "JSTF", "DSIG", "hdmx", "LTSH", "PCLT", "VDMX", "PfEd", "TeX ", "BDF ", "FFTM", "TSI0",
    "TSI1", "TSI2", "TSI3", "TSI4", "TSI5", "TSIB", "TSID", "TSIJ", "TSIP", "TSIS", "TSI\xa9", "Silf", "Sile",
    "Sill", "Silt", "Gloc", "Glat", "Feat"}

# The Unicode subtables of cmap, which hold one mapping between them (the
# export writes it in the subtables its kind of font takes).
UNICODE_SUBTABLES = ("cmap(0/", "cmap(3/1)", "cmap(3/10)")

# The colour tables.
COLOUR_TABLES = ("COLR", "CPAL", "SVG ", "sbix", "CBDT", "CBLC")

# The tables of one outline format that a file of the other lacks.
OUTLINE_TABLES = ("glyf", "loca", "gvar", "CFF ", "CFF2", "cvt ", "fpgm", "prep")


class Allowed:
    def __init__(self, field, reason, test, when=None):
        self.field, self.reason, self.test, self.when = field, reason, test, when
        self.pattern = re.compile("".join(".*" if c == "*" else re.escape(c) for c in field) + r"\Z", re.S)
        self.prefix = field.split("*")[0]


def glyph_of(field):
    """The glyph a per-glyph field names ("hmtx[a].advance": a)."""
    found = re.search(r"\[(.*)\]", field)
    return found.group(1) if found else None


def left_out(context, field, ours, theirs):
    """The field is of a glyph the export left out: no glyph of the export
    stands for it and no character reaches it."""
    return ours is None and glyph_of(field) in context.left_out()


def outline_kind_changed(context, field, ours, theirs):
    return context.outline_kind_changed()


def recomputed(context, field, ours, theirs):
    """The export's value is what its own glyphs give (see
    Context.computed)."""
    return ours is not None and context.computed(field) == ours


def layout_kept(context, field, ours, theirs):
    """The same lookups on the same glyphs once the glyphs the export left
    out are taken out of the source's sets; a language system left out
    (ours None) is its script's default language system in the export, which
    a shaper takes in its place."""
    return context.ours_or_default(field) == context.without_left_out(theirs)


def unicode_mapping_kept(context, field, ours, theirs):
    """A code point of a Unicode subtable the export writes in another (or
    no longer in a subtable whose other code points another holds): the
    export's Unicode subtables map it as the source's do."""
    if field.endswith((".format", ".language")):
        # The subtable itself.
        return True
    code = re.search(r"\[U\+([0-9A-F]+)\]\Z", field)
    if code is None:
        # A variation sequence (format 14), which no other subtable holds.
        return False
    return context.unicode_mapping(context.ours).get(code.group(1)) == \
        context.unicode_mapping(context.theirs).get(code.group(1))


def mac_style(context, field, ours, theirs):
    """head.macStyle from the export's own fsSelection: bold, italic,
    underscore and outlined, every other bit 0."""
    selection = context.font["OS/2"].fsSelection
    return ours == (bool(selection & 0x20) | bool(selection & 0x1) << 1 | bool(selection & 0x2) << 2 |
                    bool(selection & 0x8) << 3)


def wws_bit(context, field, ours, theirs):
    """fsSelection gains the WWS bit (8) only, in a static, not symbol font
    without WWS names (ids 21 and 22): the family is WWS-conformant."""
    names = {n.nameID for n in context.font["name"].names}
    symbol = any(t.platformID == 3 and t.platEncID == 0 for t in context.font["cmap"].tables)
    return (ours is not None and theirs is not None and ours ^ theirs == 0x100 and ours & 0x100 and
            "fvar" not in context.font and not symbol and not names & {21, 22})


def name_id(field):
    """The name ID of a name field ("?" before an export's ID that stands
    for none of the source's, see round_trip_check.renumbered_names)."""
    return int(field[field.rindex("/") + 1:-1].lstrip("?"))


def default_instance_name(context):
    """The subfamily name of the export's named instance at the default of
    every axis."""
    font = context.font
    if "fvar" not in font:
        return None
    defaults = {a.axisTag: a.defaultValue for a in font["fvar"].axes}
    for instance in font["fvar"].instances:
        if instance.coordinates == defaults:
            record = font["name"].getName(instance.subfamilyNameID, 3, 1, 0x409)
            return record.toUnicode() if record else None
    return None


def same_name(context, field, name_id, text):
    """The export's record of the same platform, encoding and language for
    name_id says text."""
    return context.ours.get(re.sub(r"/\d+\]\Z", "/%d]" % name_id, field)) == text


def nul_tags(context, field, ours, theirs):
    """A field of a tag with NUL bytes, which the export writes as spaces:
    the source's field of that tag so written is the export's."""
    spaced = context.once("spaced", lambda: {k.replace("\x00", " "): spaced_value(v)
                                             for k, v in context.theirs.items() if "\x00" in k or "\\x00" in repr(v)})
    if ours is None:
        return "\x00" in field and context.ours.get(field.replace("\x00", " ")) == spaced.get(field.replace("\x00", " "))
    return field in spaced and spaced[field] == spaced_value(ours)


def spaced_value(value):
    if isinstance(value, str):
        return value.replace("\x00", " ")
    if isinstance(value, tuple) and all(isinstance(v, str) for v in value):
        return tuple(sorted(v.replace("\x00", " ") for v in value))
    if isinstance(value, tuple):
        return tuple(spaced_value(v) for v in value)
    return value


def gdef_kept(context, field, ours, theirs):
    """GDEF goes with the layout tables: left out where the export has no
    GSUB and no GPOS, or written empty (its version only) beside them."""
    layout = "GSUB" in context.font or "GPOS" in context.font
    if not layout:
        return ours is None
    return theirs is None and all(not f.startswith("GDEF.") or f == "GDEF.Version" for f in context.ours)


def always(context, field, ours, theirs):
    return True


ALLOWED = (
    Allowed("head.checkSumAdjustment", "each file's own checksum", "FontTables.PadsEachTableAndPatchesTheHeadAdjustment"),
    Allowed("head.lowestRecPPEM", "the export raises a lowest recommended size below 7 to 7",
            "HeadTable.MetricsExportTakesTheFontModel", lambda c, f, ours, theirs: ours == max(theirs, 7)),
    Allowed("head.macStyle", "built from fsSelection (bold, italic, underscore, outlined); the other bits are 0",
            "HeadTable.MetricsExportTakesTheFontModel", mac_style),
    Allowed("head.flags", "the export sets bits 0 and 1 (baseline at y=0, left side bearing at x=0) and keeps the rest",
            "HeadTable.WritesForcedValuesAndKeepsTheRest", lambda c, f, ours, theirs: ours == theirs | 0x3),
    Allowed("head.*M*", "the box of the glyphs written (left out, or converted and rounded to whole units)",
            "HeadTable.MetricsExportTakesTheFontModel", recomputed),
    Allowed("hhea.advanceWidthMax", "recomputed from the glyphs written", "HheaTable.MetricsExportClampsTheExtremes",
            recomputed),
    Allowed("hhea.minLeftSideBearing", "recomputed from the glyphs written",
            "HheaTable.MetricsExportClampsTheExtremes", recomputed),
    Allowed("hhea.minRightSideBearing", "recomputed from the glyphs written",
            "HheaTable.MetricsExportClampsTheExtremes", recomputed),
    Allowed("hhea.xMaxExtent", "recomputed from the glyphs written", "HheaTable.MetricsExportClampsTheExtremes",
            recomputed),
    Allowed("hhea.numberOfHMetrics", "how hmtx stores the advances (the last ones repeated or not), which are "
            "compared glyph by glyph", "LongMetricsTable.LongCountStopsAtTheTrailingRunButNeverBelowTwo", always),
    Allowed("hhea.caretOffset", "the caret offset a slanted font's outlines give, where the source wrote 0",
            "SlantMetrics.CaretOffsetsOfTheItalicPrimaryMasters",
            lambda c, f, ours, theirs: theirs == 0 and c.font["hhea"].caretSlopeRun != 0),
    Allowed("maxp.numGlyphs", "the glyphs written: those nothing reaches are left out",
            "TrueTypeExport.ThePreparationKeepsTheExportedAndUsedGlyphs", recomputed),
    Allowed("maxp.tableVersion", "each outline format has its maxp (version 0.5 for CFF, 1.0 with the TrueType "
            "maxima)", "MaxpTable.ExportDataSetsTheVersionAndTheHintingLimits", outline_kind_changed),
    Allowed("maxp.max*", "each outline format has its maxp (version 0.5 for CFF, 1.0 with the TrueType maxima)",
            "MaxpTable.ExportDataSetsTheVersionAndTheHintingLimits", outline_kind_changed),
    Allowed("maxp.maxCo*", "the TrueType maxima of the glyphs written", "MaxpTable.ExportDataSetsTheVersionAndTheHintingLimits",
            recomputed),
    Allowed("maxp.maxPoints", "the TrueType maxima of the glyphs written",
            "MaxpTable.ExportDataSetsTheVersionAndTheHintingLimits", recomputed),
    Allowed("maxp.maxSizeOfInstructions", "the longest glyph program written (a glyph left out may hold the longest)",
            "MaxpTable.ExportDataSetsTheVersionAndTheHintingLimits", recomputed),
    Allowed("head.indexToLocFormat", "loca's format: the short one wherever glyf's offsets allow it (a CFF font "
            "has no loca)", "LocaTable.ChoosesTheShortFormatOnlyForEvenOffsetsBelow128K", recomputed),
    Allowed("post.formatType", "glyph names in post (2) for TrueType, in CFF (3) for CFF outlines",
            "CFFExport.TheTestFontIsAWorkingOpenTypeCFFFont",
            lambda c, f, ours, theirs: ours == (3.0 if "CFF " in c.font or "CFF2" in c.font else 2.0)),
    Allowed("post.*Mem*", "memory figures of a Type 42 or Type 1 download, which the export does not know",
            "PostTable.MetricsExchange", lambda c, f, ours, theirs: ours == 0),
    Allowed("hmtx[*", "a glyph nothing reaches is left out", "TrueTypeExport.ThePreparationKeepsTheExportedAndUsedGlyphs",
            left_out),
    Allowed("vmtx[*", "a glyph nothing reaches is left out", "TrueTypeExport.ThePreparationKeepsTheExportedAndUsedGlyphs",
            left_out),
    Allowed("hmtx[*].bearing", "the left side bearing is the written outline's xMin, which outline_problems compares",
            "TrueTypeExport.AScaledCompositeHasTheSideBearingOfItsBox", recomputed),
    Allowed("*[?*", "a glyph of the export that stands for no glyph of the source and that no character reaches "
            "(the CFF export of Liberation Serif's faces adds one; reported, not mended)",
            "TrueTypeExport.ThePreparationKeepsTheExportedAndUsedGlyphs",
            lambda c, f, ours, theirs: theirs is None and not c.export_reached(glyph_of(f)[1:])),
    Allowed("GDEF.*[*]", "a glyph nothing reaches is left out", "TrueTypeExport.ThePreparationKeepsTheExportedAndUsedGlyphs",
            left_out),
    Allowed("GDEF.MarkAttachClass[*]", "the export writes the mark filters of lookups as mark filtering sets; the marks "
            "each lookup sees are compared in GSUB and GPOS (LayoutStructure.marks_of)",
            "GDEFWriter.HeaderFollowsFilterClassesAndAssignedGlyphs", always),
    Allowed("GDEF.MarkGlyphSet[*]", "the export writes the mark filters of lookups as mark filtering sets; the marks "
            "each lookup sees are compared in GSUB and GPOS (LayoutStructure.marks_of)",
            "GDEFWriter.HeaderFollowsFilterClassesAndAssignedGlyphs", always),
    Allowed("GDEF.Version", "version 1.2 where mark filtering sets are written",
            "GDEFWriter.HeaderFollowsFilterClassesAndAssignedGlyphs",
            lambda c, f, ours, theirs: ours == (0x10002 if c.ours_has("GDEF.MarkGlyphSet[") else 0x10000)),
    Allowed("GSUB.*", "the export regroups subtables, writes contextual rules in other formats and leaves out the "
            "glyphs nothing reaches and a language system that is its script's default",
            "LayoutExport.TheLookupsKeepTheirGlyphsButThoseNothingReaches", layout_kept),
    Allowed("G*.feature[*]", "a lookup that applies to no glyph once the glyphs nothing reaches are left out (a "
            "mark attachment whose marks or bases are all left out) is not written; the others are written apart, "
            "each as the source has it", "LayoutExport.ALookupWhoseMarksNothingReachesIsNotWritten",
            lambda c, f, ours, theirs: c.ours_or_default(f) == c.without_left_out(c.without_dead_lookups(f, theirs))),
    Allowed("GPOS.*", "the export regroups subtables, writes contextual rules in other formats and leaves out the "
            "glyphs nothing reaches and a language system that is its script's default",
            "LayoutExport.TheLookupsKeepTheirGlyphsButThoseNothingReaches", layout_kept),
    Allowed("OS/2.version", "the export writes version 4 (1 for a symbol font), version 5 kept",
            "OS2Table.ExportDataWritesVersionFourOrOneForSymbolFonts",
            lambda c, f, ours, theirs: ours in (1, 4) and theirs < 4),
    Allowed("OS/2.*", "a field of a later version than the source's, which the export computes",
            "OS2Table.OldVersionsAreReadAsVersionFourWithTheMissingFields",
            lambda c, f, ours, theirs: theirs is None and c.font["OS/2"].version > c.source["OS/2"].version),
    Allowed("OS/2.xAvgCharWidth", "the average of the advances written that are not 0",
            "HmtxTable.AveragesOverAllEntriesAndOverTheNonZeroOnes", recomputed),
    Allowed("OS/2.us*CharIndex", "the first and last code points the export maps",
            "OS2Table.ExportDataWritesVersionFourOrOneForSymbolFonts", recomputed),
    Allowed("OS/2.usMaxContext", "the longest context of the lookups written",
            "LayoutExport.ALigatureFontGetsGSUBAndItsMaximumContext", recomputed),
    Allowed("OS/2.usBreakChar", "the space where the export maps one, else 0",
            "OS2Table.ExportDataWritesVersionFourOrOneForSymbolFonts", recomputed),
    Allowed("OS/2.usDefaultChar", "the export writes 0: .notdef stands for a missing character",
            "OS2Table.ExportDataWritesVersionFourOrOneForSymbolFonts", lambda c, f, ours, theirs: ours == 0),
    Allowed("OS/2.s*Height", "a height of 0 (not given) becomes the import's x-height or cap height (half and 7/10 "
            "of the em); a reader that measured the glyphs reads the written figure instead (reported, not mended)",
            "OpenTypeImporter.MetricsAndOutlines", lambda c, f, ours, theirs: theirs == 0 and ours),
    Allowed("OS/2.fsSelection", "a static family without WWS names is declared WWS-conformant",
            "StyleFlags.TheStyleNameSetsTheSelectionBits", wws_bit),
    Allowed("OS/2.usWin*", "the import takes a Windows ascent and descent both 0 (which clip every glyph) from the "
            "ascender and descender", "DamagedFontExport.DerivedWindowsMetricsAreHeldWithAWarning",
            lambda c, f, ours, theirs: c.source["OS/2"].usWinAscent == 0 and c.source["OS/2"].usWinDescent == 0),
    Allowed("cmap(1/*", "the Macintosh subtables are legacy data the round trip's exports leave out",
            "CmapStep.SubtablesFollowTheFontKind", lambda c, f, ours, theirs: ours is None),
    Allowed("cmap(0/*", "one Unicode mapping, written in the subtables of the font's kind",
            "CmapStep.SubtablesFollowTheFontKind", unicode_mapping_kept),
    Allowed("cmap(3/1*", "one Unicode mapping, written in the subtables of the font's kind",
            "CmapStep.BMPMappingsTooManyForFormat4AlsoGoToFormat12", unicode_mapping_kept),
    Allowed("name[1/*", "the Macintosh names are legacy data the round trip's exports leave out",
            "NameStep.TheFamilyListsDecideIds1And16", lambda c, f, ours, theirs: ours is None),
    Allowed("table[*]", "a table the import does not carry (DROPPED_TABLES)", "OpenTypeImporter.TheDirectory",
            lambda c, f, ours, theirs: ours is None and f[6:-1] in DROPPED_TABLES),
    Allowed("*.bytes", "a table the import does not carry (DROPPED_TABLES)", "OpenTypeImporter.TheDirectory",
            lambda c, f, ours, theirs: ours is None and f[:-6] in DROPPED_TABLES),
    Allowed("table[cvar]", "cvar varies the control values of the TrueType hinting across the axes, which the import "
            "does not carry: a variable TrueType export is hinted with the default control values at every instance "
            "(a loss, reported, not mended)", "VarExport.TheHintingVariationsAndTheVerticalOriginsAreLeftOut",
            lambda c, f, ours, theirs: ours is None),
    Allowed("cvar.bytes", "cvar (the control values across the axes) is not carried: see table[cvar]",
            "VarExport.TheHintingVariationsAndTheVerticalOriginsAreLeftOut", lambda c, f, ours, theirs: ours is None),
    Allowed("table[VORG]", "VORG gives the vertical origins of CFF glyphs, which the import does not carry: vertical "
            "text may place such a glyph otherwise, by its box (a loss, reported, not mended)",
            "VarExport.TheHintingVariationsAndTheVerticalOriginsAreLeftOut", lambda c, f, ours, theirs: ours is None),
    Allowed("VORG.*", "VORG (the vertical origins of CFF glyphs) is not carried: see table[VORG]",
            "VarExport.TheHintingVariationsAndTheVerticalOriginsAreLeftOut", lambda c, f, ours, theirs: ours is None),
    Allowed("table[kern]", "the legacy kern table is not written: its pairs come in as GPOS kerning (see "
            "KNOWN_DIFFERENCES where a shaper reads them otherwise)",
            "KernConversion.TheImporterTurnsALegacyKernTableIntoAKernFeature", lambda c, f, ours, theirs: ours is None),
    Allowed("kern.*", "the legacy kern table is not written: its pairs come in as GPOS kerning",
            "KernConversion.TheImporterTurnsALegacyKernTableIntoAKernFeature",
            lambda c, f, ours, theirs: "kern" not in c.font),
    Allowed("table[*]", "the tables of the other outline format: glyf, loca and the TrueType hinting, or CFF",
            "CFFExport.CFFOutlinesAreNeverHinted",
            lambda c, f, ours, theirs: c.outline_kind_changed() and f[6:-1] in OUTLINE_TABLES),
    Allowed("cvt *", "CFF outlines have no TrueType hinting", "CFFExport.CFFOutlinesAreNeverHinted", outline_kind_changed),
    Allowed("fpgm*", "CFF outlines have no TrueType hinting", "CFFExport.CFFOutlinesAreNeverHinted", outline_kind_changed),
    Allowed("prep*", "CFF outlines have no TrueType hinting", "CFFExport.CFFOutlinesAreNeverHinted", outline_kind_changed),
    Allowed("hmtx[.notdef]*", "the export gives an empty .notdef a box outline, with its own advance",
            "OutlineOperations.NotdefBoxOnEveryMaster", lambda c, f, ours, theirs: c.source_draws_nothing(".notdef")),
    Allowed("name[*]", "a name of an id from 256 on that no table of the source refers to (fvar, STAT, feature "
            "parameters) is not imported: no reader finds it", "LayoutExport.FeatureParametersOfARealFontSurviveImportAndExport",
            lambda c, f, ours, theirs: ours is None and "?" not in f and name_id(f) >= 256 and
            not any(name_id(f) in ids for ids in c.name_references.values())),
    Allowed("name[3/*/18]", "the export writes name 18 on the Macintosh platform only (it is the Macintosh's), "
            "which the round trip's exports leave out with the other legacy data",
            "NameStep.EveryListFilledGivesEveryIdInOrder", lambda c, f, ours, theirs: ours is None),
    Allowed("name[3/*/17]", "a variable font's typographic subfamily names its default instance",
            "FontNaming.MissingFullNameUniqueIdAndSubfamilyComeFromFamilyAndStyle",
            lambda c, f, ours, theirs: theirs is None and ours is not None and ours == default_instance_name(c)),
    Allowed("name[3/*]", "the export writes the unique id and full name a font lacks from its family, style and "
            "version", "FontNaming.MissingFullNameUniqueIdAndSubfamilyComeFromFamilyAndStyle",
            lambda c, f, ours, theirs: theirs is None and name_id(f) in (3, 4) and ours is not None and
            ours.startswith("%s %s" % (c.ours.get(re.sub(r"/\d+\]\Z", "/1]", f)),
                                       c.ours.get(re.sub(r"/\d+\]\Z", "/2]", f))))),
    Allowed("name[*/16]", "the typographic family is left out where it is the family (id 1)",
            "NameStep.TheFamilyListsDecideIds1And16", lambda c, f, ours, theirs: ours is None and same_name(c, f, 1, theirs)),
    Allowed("name[*/17]", "the typographic subfamily is left out where it is the subfamily (id 2)",
            "NameStep.TheFamilyListsDecideIds1And16", lambda c, f, ours, theirs: ours is None and same_name(c, f, 2, theirs)),
    Allowed("cmap(*)[U+*]", "a control character is mapped only where the export keeps its glyph (readers draw "
            "none); the checker's own cmap check starts at U+0020",
            "TrueTypeExport.ThePreparationKeepsTheExportedAndUsedGlyphs",
            lambda c, f, ours, theirs: ours is None and int(f[f.rindex("U+") + 2:-1], 16) < 0x20),
    Allowed("GPOS.feature[*/size]", "a 'size' feature holds design size parameters and no lookups; the export "
            "leaves it out (a loss of those parameters, reported, not mended: shaping does nothing with them)",
            "LayoutExport.ASizeFeatureWithoutLookupsIsLeftOut",
            lambda c, f, ours, theirs: ours is None and theirs == ((),)),
    Allowed("GPOS.features[*]", "a 'size' feature holds design size parameters and no lookups; the export "
            "leaves it out (reported, not mended)", "LayoutExport.ASizeFeatureWithoutLookupsIsLeftOut",
            lambda c, f, ours, theirs: theirs and "size" in theirs and c.ours_or_default(f) == tuple(
                t for t in theirs if t != "size")),
    Allowed("GPOS.parameters[size]", "a 'size' feature holds design size parameters and no lookups; the export "
            "leaves it out (reported, not mended)", "LayoutExport.ASizeFeatureWithoutLookupsIsLeftOut",
            lambda c, f, ours, theirs: ours is None and c.theirs.get("GPOS.feature[DFLT/dflt/size]", ((),)) == ((),)),
    Allowed("name[0/*", "names are written for Windows: a Unicode platform record the Windows English one says",
            "NameStep.TheFamilyListsDecideIds1And16",
            lambda c, f, ours, theirs: ours is None and c.ours.get(re.sub(r"\[0/\d+/0x0/", "[3/1/0x409/", f)) == theirs),
    Allowed("table[*]", "colour tables are written in the export options' colour format, which the round trip "
            "leaves at its default: none (tests/tools/check_colour_tables.py checks the colour exports)",
            "TrueTypeExport.TheColorFormatChoosesTheColorTables",
            lambda c, f, ours, theirs: ours is None and f[6:-1] in COLOUR_TABLES),
    Allowed("*.bytes", "colour tables are written in the export options' colour format, which the round trip "
            "leaves at its default: none", "TrueTypeExport.TheColorFormatChoosesTheColorTables",
            lambda c, f, ours, theirs: ours is None and f[:-6] in COLOUR_TABLES),
    Allowed("table[G*]", "a layout table without lookups is left out", "FeaturelessLayoutExport.TheExportShapesAsTheSource",
            lambda c, f, ours, theirs: ours is None and f[6:-1] in ("GSUB", "GPOS") and
            not getattr(c.source[f[6:-1]].table, "LookupList", None)),
    Allowed("table[MVAR]", "the export writes the variations of the font-wide figures its masters have; FreeType's "
            "figures are compared at every place (freetype_metric_problems)",
            "VarExport.MVARHoldsTheMetricsThatVary", lambda c, f, ours, theirs: theirs is None and "fvar" in c.font),
    Allowed("vhea.numberOfVMetrics", "how vmtx stores the advances (the last ones repeated or not), which are "
            "compared glyph by glyph", "LongMetricsTable.LongCountStopsAtTheTrailingRunButNeverBelowTwo", always),
    Allowed("hhea.xMaxExtent", "the extent of the outlines of the other curve kind, from the font model's boxes "
            "before they are rounded", "HheaTable.MetricsExportClampsTheExtremes",
            lambda c, f, ours, theirs: c.outline_kind_changed() and ours is not None and
            abs(ours - c.computed(f)) <= c.font["head"].unitsPerEm * 4 // 1000),
    Allowed("OS/2.usMaxContext", "a font with layout tables is written a context of 1 at least",
            "LayoutExport.AMarkAttachmentFontGetsAContextOfOne",
            lambda c, f, ours, theirs: ours == 1 and c.computed(f) == 0),
    Allowed("GDEF.AttachPoint[*]", "GDEF's attachment points are not written (a loss, reported, not mended: the "
            "shapers place marks by GPOS anchors and read no attachment points)",
            "GDEFWriter.HeaderFollowsFilterClassesAndAssignedGlyphs", lambda c, f, ours, theirs: ours is None),
    Allowed("G*", "a tag's NUL bytes are written as spaces", "DamagedFontExport.TagsWithNulBytesAreWrittenInTheirWrittenOrder", nul_tags),
    Allowed("table[GDEF]", "GDEF is written with GSUB or GPOS only (where no lookup reads its classes, carets or "
            "sets, it is left out), and where they are, even when it says nothing",
            "GDEFWriter.HeaderFollowsFilterClassesAndAssignedGlyphs", gdef_kept),
    Allowed("GDEF.*", "GDEF is written with GSUB or GPOS only (where no lookup reads its classes, carets or "
            "sets, it is left out)", "GDEFWriter.HeaderFollowsFilterClassesAndAssignedGlyphs",
            lambda c, f, ours, theirs: gdef_kept(c, f, ours, theirs) and (ours is None or f == "GDEF.Version")),
)


# The entries by the first character of their fields (those of any field
# under ""), which a comparison of many thousand fields looks through.
ENTRIES_BY_FIRST = {}
for _entry in ALLOWED:
    ENTRIES_BY_FIRST[_entry.prefix[:1]] = ENTRIES_BY_FIRST.get(_entry.prefix[:1], ()) + (_entry,)


class Context:
    """What the conditions of ALLOWED see of one comparison: the source, the
    export, the source's glyph of each glyph of the export (names), the
    source's Derivations and the fields of both (ours, theirs)."""

    def __init__(self, source, font, names, derivations, ours, theirs, font_derivations, name_references=None,
                 layout=None):
        self.source, self.font, self.names, self.derivations = source, font, names, derivations
        # The source's name IDs by what refers to them
        # (round_trip_check.name_references), and its layout structure of
        # a table (round_trip_check.TableComparison.layout).
        self.name_references = name_references or {}
        self.layout = layout
        self.font_derivations = font_derivations
        self.ours, self.theirs = ours, theirs
        self.made = {}

    def allows(self, field, ours, theirs):
        return any(field.startswith(entry.prefix) and entry.pattern.match(field) and
                   (entry.when is None or entry.when(self, field, ours, theirs))
                   for entry in ENTRIES_BY_FIRST.get(field[:1], ()) + ENTRIES_BY_FIRST.get("", ()))

    def once(self, key, make):
        if key not in self.made:
            self.made[key] = make()
        return self.made[key]

    def left_out(self):
        """The source's glyphs that no glyph of the export stands for and
        that no character reaches (a glyph a character reaches that the
        export lacks is lost, and no condition accepts it)."""
        def make():
            kept = set(self.names.values())
            return {g for g in self.source.getGlyphOrder() if g not in kept and not self.reached(g)}
        return self.once("left out", make)

    def export_reached(self, glyph):
        """A character other than a control character reaches the export's
        glyph."""
        found = self.font_derivations
        return glyph in found.key and any(ord(c) >= 0x20 for c in found.text[glyph])

    def reached(self, glyph):
        """A character other than a control character reaches the glyph."""
        return glyph in self.derivations.key and any(ord(c) >= 0x20 for c in self.derivations.text[glyph])

    def without_left_out(self, value):
        dropped = self.left_out()

        def strip(v):
            if isinstance(v, frozenset):
                return v - dropped if all(isinstance(x, str) for x in v) else frozenset(strip(x) for x in v)
            if isinstance(v, tuple):
                return tuple(strip(x) for x in v)
            return v
        return strip(value)

    def without_dead_lookups(self, field, value):
        """A layout field's features (tuples of lookups, see
        round_trip_check.LayoutStructure) without the lookups that apply to
        no glyph once the glyphs left out are taken out."""
        if not isinstance(value, tuple) or self.layout is None:
            return value
        structure, gone = self.layout(field[:4]), self.left_out()
        return tuple(tuple(lookup for lookup in lookups if not structure.applies_to_none(lookup, gone))
                     if isinstance(lookups, tuple) else lookups for lookups in value)

    def outline_kind_changed(self):
        return ("glyf" in self.source) != ("glyf" in self.font)

    def ours_or_default(self, field):
        """The export's field, or where the export has no such language
        system, the field of its script's default language system."""
        if field in self.ours:
            return self.ours[field]
        place = re.match(r"(G...\.\w+)\[(....)/(....)(.*)\]\Z", field, re.S)
        if place is None or place.group(3) == "dflt":
            return None
        table, script, _, rest = place.groups()
        return self.ours.get("%s[%s/dflt%s]" % (table, script, rest))

    def source_draws_nothing(self, glyph):
        from fontTools.pens.boundsPen import ControlBoundsPen
        glyphs = self.source.getGlyphSet()
        if glyph not in glyphs:
            return False
        pen = ControlBoundsPen(glyphs)
        glyphs[glyph].draw(pen)
        return pen.bounds is None

    def font_names(self, fields, field):
        """The strings of the name ids from 256 on of one file's fields, of
        the platform, encoding and language of field, in order."""
        place = field[:field.rindex("/") + 1]

        def make():
            return sorted(v for k, v in fields.items() if k.startswith(place) and int(k[len(place):-1]) >= 256)
        return self.once(("names", place, id(fields)), make)

    def ours_has(self, prefix):
        return any(f.startswith(prefix) for f in self.ours)

    def unicode_mapping(self, fields):
        """The code points of the Unicode subtables of a file's fields (hex)
        with their glyphs."""
        def make():
            mapping = {}
            for field, glyph in fields.items():
                if field.startswith(UNICODE_SUBTABLES) and field.endswith("]") and " U+" not in field:
                    code = field[field.index("[U+") + 3:-1]
                    mapping.setdefault(code, set()).add(glyph)
            return mapping
        return self.once(("unicode", id(fields)), make)

    def boxes(self):
        """The export's glyph boxes (xMin, yMin, xMax, yMax; None for a glyph
        that draws nothing), of every point (off-curve ones too), from glyf's
        headers or CFF's outlines."""
        def make():
            boxes = {}
            if "glyf" in self.font:
                glyf = self.font["glyf"]
                for name in self.font.getGlyphOrder():
                    glyph = glyf[name]
                    boxes[name] = ((glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
                                   if glyph.numberOfContours != 0 else None)
            else:
                # CFF's box is that of the points, off-curve ones too, as
                # glyf's.
                from fontTools.pens.boundsPen import ControlBoundsPen
                glyphs = self.font.getGlyphSet()
                for name in self.font.getGlyphOrder():
                    pen = ControlBoundsPen(glyphs)
                    glyphs[name].draw(pen)
                    boxes[name] = tuple(round(v) for v in pen.bounds) if pen.bounds else None
            return boxes
        return self.once("boxes", make)

    def computed(self, field):
        """What the export's own glyphs and mappings give a field the export
        computes; None where it computes no such field."""
        font = self.font
        order = font.getGlyphOrder()
        metrics = font["hmtx"].metrics
        if field == "maxp.numGlyphs":
            return len(order) if not self.lost() else None
        if field == "hhea.numberOfHMetrics":
            advances = [metrics[g][0] for g in order]
            count = len(advances)
            while count > 1 and advances[count - 2] == advances[-1]:
                count -= 1
            return count
        if field == "OS/2.xAvgCharWidth":
            advances = [metrics[g][0] for g in order if metrics[g][0]]
            return sum(advances) // len(advances) if advances else 0
        if field in ("OS/2.usFirstCharIndex", "OS/2.usLastCharIndex"):
            codes = [c for c in (font.getBestCmap() or {})]
            if not codes:
                return 0
            return min(min(codes), 0xFFFF) if field.endswith("FirstCharIndex") else min(max(codes), 0xFFFF)
        if field == "head.indexToLocFormat":
            if "glyf" not in font:
                return font["head"].indexToLocFormat
            offsets = font["loca"].locations
            return 0 if max(offsets) < 0x20000 and all(o % 2 == 0 for o in offsets) else 1
        if field == "maxp.maxSizeOfInstructions":
            if "glyf" not in font:
                return None
            glyf = font["glyf"]
            return max([len(glyf[g].program.getBytecode()) for g in order if hasattr(glyf[g], "program")] + [0])
        if field.startswith("maxp.max"):
            if "glyf" not in font:
                return None
            maxp = self.once("maxp", lambda: recalculated_maxp(font))
            return getattr(maxp, field[5:], None)
        if field == "OS/2.usMaxContext":
            return max_context(font)
        if field == "OS/2.usBreakChar":
            return 0x20 if 0x20 in (font.getBestCmap() or {}) else 0
        if field.startswith("hmtx[") and field.endswith("].bearing"):
            glyph = self.once("export glyphs", lambda: {v: k for k, v in self.names.items()}).get(field[5:-9])
            box = self.boxes().get(glyph) if glyph else None
            return box[0] if box else (metrics[glyph][1] if glyph and "glyf" not in font else None)
        boxes = [b for b in self.boxes().values() if b]
        if field.startswith("head.") and boxes:
            return {"head.xMin": min(b[0] for b in boxes), "head.yMin": min(b[1] for b in boxes),
                    "head.xMax": max(b[2] for b in boxes), "head.yMax": max(b[3] for b in boxes)}.get(field)
        if field.startswith("hhea.") and boxes:
            drawn = [(metrics[g][0], b) for g, b in self.boxes().items() if b]
            return {"hhea.advanceWidthMax": max(metrics[g][0] for g in order),
                    "hhea.minLeftSideBearing": min(b[0] for _, b in drawn),
                    "hhea.minRightSideBearing": min(a - b[2] for a, b in drawn),
                    "hhea.xMaxExtent": max(b[2] for _, b in drawn)}.get(field)
        return None

    def lost(self):
        """The source's glyphs a character reaches that no glyph of the
        export stands for."""
        kept = set(self.names.values())
        return [g for g in self.source.getGlyphOrder() if g not in kept and self.reached(g)]


def max_context(font):
    """The longest context of the font's lookups, as fontTools counts it but
    for reverse chaining substitutions: the glyph replaced and its
    lookahead (fontTools adds the number of substitutes, which is the size
    of the input coverage, not of the context)."""
    from fontTools.otlLib.maxContextCalc import maxCtxSubtable
    longest = 0
    for tag in ("GSUB", "GPOS"):
        if tag not in font or not font[tag].table.LookupList:
            continue
        for lookup in font[tag].table.LookupList.Lookup:
            for subtable in lookup.SubTable:
                kind = lookup.LookupType
                if kind == (7 if tag == "GSUB" else 9):
                    kind, subtable = subtable.ExtensionLookupType, subtable.ExtSubTable
                if tag == "GSUB" and kind == 8:
                    longest = max(longest, 1 + subtable.LookAheadGlyphCount)
                else:
                    longest = maxCtxSubtable(longest, tag, kind, subtable)
    return longest


def recalculated_maxp(font):
    """The TrueType maxima fontTools computes from the export's glyphs (on
    a copy: the export's own maxp stays as read)."""
    import copy
    maxp = copy.copy(font["maxp"])
    maxp.recalc(font)
    return maxp


def unknown_tests(tests_folder):
    """The entries whose test is no GoogleTest test of the folder's sources."""
    import glob
    import os
    found = set()
    for path in glob.glob(os.path.join(tests_folder, "**", "*.cpp"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as source:
            found.update("%s.%s" % t for t in re.findall(r"\b(?:TYPED_)?TEST(?:_F|_P)?\(\s*(\w+),\s*(\w+)\)", source.read()))
    return ["%s: no test %s" % (entry.field, entry.test) for entry in ALLOWED if entry.test not in found]


if __name__ == "__main__":
    # round_trip_allowed.py TESTS: every entry names a test of this project.
    import sys
    problems = unknown_tests(sys.argv[1])
    print("\n".join(problems))
    sys.exit(1 if problems else 0)
