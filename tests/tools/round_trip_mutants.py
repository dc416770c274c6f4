#!/usr/bin/python3
"""Puts a fault of a past export back into a good export, for the round-trip
checker's own test (round_trip_check.py must find it).

round_trip_mutants.py IN OUT FAULT ARGUMENTS... [-- OUT FAULT ARGUMENTS...]...

pair LEFT RIGHT DELTA
    The value of the pair of the two characters changes by DELTA units of
    advance: a subtable that holds only that pair comes first in the lookup
    of the 'kern' feature that positions it, as when the export let a later
    subtable's value through before the one that held the pair.
substitution CHARACTER
    The glyph a contextual lookup of 'ccmp' substitutes for the character
    (as "i" with a mark above becomes a dotless "i") becomes another glyph
    of the same advance: only the glyph's name tells them apart.
cursive
    Every entry and exit anchor of a glyph in the cursive subtables becomes
    the one the last cursive subtable that has it gives, as when the export
    wrote the anchors of all cursive lookups as one.
anchor CHARACTER DX DY
    The character's anchors as a base of marks move by (DX, DY).
ligature CHARACTERS
    The ligature of the characters' glyphs goes (as "ffi").
swap CHARACTERS
    The ligature of the characters' glyphs becomes another ligature glyph of
    the same advance.
kerning LEFT RIGHT DELTA
    The value the kerning lookups give the pair changes by DELTA where it
    is written, for the pair's glyphs or for their classes.
context CHARACTER
    A contextual substitution whose rules start at the character calls
    another single substitution lookup.
point CHARACTER DX DY
    A point of the character's glyph inside its box moves by (DX, DY).
delta CHARACTER DELTA
    The character's first x delta in gvar changes by DELTA.
vertical DELTA
    The ascent and descent of hhea and OS/2 grow by DELTA.
name ID TEXT
    The name record ID says TEXT (fontconfig's names).
weight CLASS
    OS/2's weight class becomes CLASS (fontconfig's weight).
instance INDEX TAG VALUE
    The named instance INDEX of fvar stands at VALUE on axis TAG.
underline DELTA
    post's underline position moves by DELTA units (FreeType's).
strikeout DELTA
    OS/2's strikeout position moves by DELTA units (FreeType's).
units UPEM
    head's units per em become UPEM.
pitch VALUE
    post's isFixedPitch becomes VALUE (FreeType's fixed width).
proportion VALUE
    OS/2's PANOSE proportion becomes VALUE (9: monospaced).
cvt DELTA
    Every control value grows by DELTA (the hinted bitmaps).
language SCRIPT LANGUAGE
    The language system goes from GSUB and GPOS: the script's default
    shapes in its place.
feature TAG CHARACTER
    A single substitution of the feature's lookups gives the character's
    glyph another glyph.
mark CHARACTER DX DY
    The character's own anchor as a mark of the last mark-to-base subtable
    that has it moves by (DX, DY).
component GLYPH INDEX DX DY
    The anchors of component INDEX of the ligature glyph GLYPH in
    mark-to-ligature subtables move by (DX, DY).
region TAG START PEAK END DX
    Every glyph of gvar gets a delta of DX units on every point for the
    region of axis TAG from START to PEAK to END (normalized).
second CHARACTERS GLYPH
    The ligature of the characters' glyphs becomes GLYPH (the second of
    two ligatures of those glyphs in the source).
field TABLE ATTRIBUTE VALUE
    The field of a table of fixed fields (head, hhea, OS/2, post ...)
    becomes VALUE (a number).
names ID
    The Windows name records of the name ID go (13: the license).
gasp SIZE BEHAVIOUR
    The gasp range that ends at SIZE pixels per em gets the behaviour
    flags BEHAVIOUR.
class CHARACTER CLASS
    The GDEF glyph class of the character's glyph becomes CLASS.
sequences
    A source, not a fault: the font gains a cmap format 14 subtable with a
    non-default variation sequence (U+0030 U+FE00: the glyph of U+00D8) and
    a default one (U+0041 U+FE00).
sequence BASE SELECTOR
    The variation sequence of the two code points (hexadecimal) goes from
    the format 14 subtables.
stat TAG NOMINAL VALUE
    The format 2 axis value of STAT on axis TAG whose nominal value is
    NOMINAL stands for VALUE.
translations
    A source, not a fault: the names of the named instances but the one at
    the axes' defaults (Windows English) gain a German record each, the
    English text and " (de)".
instance-language INDEX LANGUAGE OTHER
    The record of the name of named instance INDEX in the Windows language
    LANGUAGE (hexadecimal) is of the language OTHER, its text kept: the
    same strings in other languages.
feature-name TAG LANGUAGE TEXT
    The record of the name of the feature TAG of GSUB (a stylistic set's)
    in the Windows language LANGUAGE says TEXT.
merge TABLE FEATURE
    Neighbouring lookups of the feature of one type, flag and mark filter
    become one, their subtables in their order: where two lookups applied
    in turn (the second to what the first made), the first subtable that
    applies to a glyph now takes it alone.
"""
import sys

from fontTools.otlLib import builder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables


# The rule sets of contextual substitutions by format (1 and 2; format 3
# holds its records itself) and their rules.
RULES = {"ChainSubRuleSet": "ChainSubRule", "ChainSubClassSet": "ChainSubClassRule",
         "SubRuleSet": "SubRule", "SubClassSet": "SubClassRule"}


def lookups_of(table, feature):
    indices = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == feature:
            indices.update(record.Feature.LookupListIndex)
    return [table.LookupList.Lookup[i] for i in sorted(indices)]


def subtables(lookup):
    """The lookup's subtables with their type, extensions unwrapped."""
    for subtable in lookup.SubTable:
        if lookup.LookupType in (7, 9):
            yield subtable.ExtensionLookupType, subtable.ExtSubTable
        else:
            yield lookup.LookupType, subtable


def change_pair(font, left, right, delta):
    cmap = font.getBestCmap()
    first, second = cmap[ord(left)], cmap[ord(right)]
    gpos = font["GPOS"].table
    for lookup in lookups_of(gpos, "kern"):
        covering = [s for kind, s in subtables(lookup) if kind == 2 and first in s.Coverage.glyphs]
        if not covering:
            continue
        value = otTables.ValueRecord()
        value.XAdvance = delta
        pair = builder.buildPairPosGlyphsSubtable({(first, second): (value, None)}, font.getReverseGlyphMap())
        if lookup.LookupType == 9:
            extension = otTables.ExtensionPos()
            extension.Format = 1
            extension.ExtensionLookupType = 2
            extension.ExtSubTable = pair
            pair = extension
        lookup.SubTable.insert(0, pair)
        lookup.SubTableCount = len(lookup.SubTable)
        return
    sys.exit("no kerning lookup covers %r" % left)


def change_substitution(font, character):
    glyph = font.getBestCmap()[ord(character)]
    gsub = font["GSUB"].table
    advances = font["hmtx"].metrics
    marks = set()
    if "GDEF" in font and font["GDEF"].table.GlyphClassDef:
        marks = {g for g, c in font["GDEF"].table.GlyphClassDef.classDefs.items() if c == 3}
    for lookup in lookups_of(gsub, "ccmp"):
        for kind, subtable in subtables(lookup):
            if kind not in (5, 6):
                continue
            nested = {record.LookupListIndex for record in getattr(subtable, "SubstLookupRecord", None) or []}
            for sets, rules in RULES.items():
                for rule_set in filter(None, getattr(subtable, sets, None) or []):
                    for rule in getattr(rule_set, rules, None) or []:
                        nested.update(record.LookupListIndex for record in rule.SubstLookupRecord)
            for index in sorted(nested):
                for nested_kind, single in subtables(gsub.LookupList.Lookup[index]):
                    if nested_kind != 1 or glyph not in single.mapping:
                        continue
                    output = single.mapping[glyph]
                    other = next(g for g in font.getGlyphOrder()
                                 if g not in (output, glyph) and g not in marks and g != ".notdef"
                                 and advances[g][0] == advances[output][0])
                    single.mapping[glyph] = other
                    return
    sys.exit("no contextual lookup of ccmp substitutes %r" % character)


def merge_cursive(font):
    gpos = font["GPOS"].table
    cursive = [s for lookup in gpos.LookupList.Lookup for kind, s in subtables(lookup) if kind == 3]
    sides = ("EntryAnchor", "ExitAnchor")
    last = {}
    for subtable in cursive:
        for glyph, record in zip(subtable.Coverage.glyphs, subtable.EntryExitRecord):
            for side in sides:
                if getattr(record, side) is not None:
                    last[glyph, side] = getattr(record, side)
    changed = False
    for subtable in cursive:
        for glyph, record in zip(subtable.Coverage.glyphs, subtable.EntryExitRecord):
            for side in sides:
                anchor = getattr(record, side)
                if anchor is None:
                    continue
                later = last[glyph, side]
                if (anchor.XCoordinate, anchor.YCoordinate) != (later.XCoordinate, later.YCoordinate):
                    setattr(record, side, later)
                    changed = True
    if not changed:
        sys.exit("no glyph has other anchors in two cursive subtables")


def glyph_of(font, character):
    return font.getBestCmap()[ord(character)]


def move_anchor(font, character, dx, dy):
    """Every anchor of the character's glyph as a base of mark-to-base
    subtables moves by (dx, dy)."""
    glyph = glyph_of(font, character)
    moved = False
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for kind, subtable in subtables(lookup):
            if kind != 4 or glyph not in subtable.BaseCoverage.glyphs:
                continue
            record = subtable.BaseArray.BaseRecord[subtable.BaseCoverage.glyphs.index(glyph)]
            for anchor in filter(None, record.BaseAnchor):
                anchor.XCoordinate += dx
                anchor.YCoordinate += dy
                moved = True
    if not moved:
        sys.exit("no mark-to-base subtable has %r as a base" % character)


def break_ligature(font, characters):
    """The ligature of the characters' glyphs goes."""
    components = [glyph_of(font, c) for c in characters]
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for kind, subtable in subtables(lookup):
            if kind != 4:
                continue
            ligatures = subtable.ligatures.get(components[0], [])
            kept = [l for l in ligatures if l.Component != components[1:]]
            if len(kept) != len(ligatures):
                subtable.ligatures[components[0]] = kept
                return
    sys.exit("no ligature of %r" % characters)


def swap_ligature(font, characters):
    """The ligature of the characters' glyphs becomes another ligature glyph
    of the same subtable and the same advance."""
    components = [glyph_of(font, c) for c in characters]
    advances = font["hmtx"].metrics
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for kind, subtable in subtables(lookup):
            if kind != 4:
                continue
            ligature = next((l for l in subtable.ligatures.get(components[0], []) if l.Component == components[1:]),
                            None)
            if ligature is None:
                continue
            others = sorted({l.LigGlyph for ls in subtable.ligatures.values() for l in ls
                             if l.LigGlyph != ligature.LigGlyph and
                             advances[l.LigGlyph][0] == advances[ligature.LigGlyph][0]})
            if others:
                ligature.LigGlyph = others[0]
                return
    sys.exit("no ligature of %r has another of its advance" % characters)


def change_kerning(font, left, right, delta):
    """The value the kerning lookups give the pair of the two characters
    changes by delta, where it is written (a pair of glyphs or of classes)."""
    first, second = glyph_of(font, left), glyph_of(font, right)
    for lookup in lookups_of(font["GPOS"].table, "kern"):
        for kind, subtable in subtables(lookup):
            if kind != 2 or first not in subtable.Coverage.glyphs:
                continue
            if subtable.Format == 1:
                pairs = subtable.PairSet[subtable.Coverage.glyphs.index(first)].PairValueRecord
                record = next((r for r in pairs if r.SecondGlyph == second), None)
                value = record.Value1 if record else None
            else:
                class1 = subtable.ClassDef1.classDefs.get(first, 0)
                class2 = subtable.ClassDef2.classDefs.get(second, 0)
                value = subtable.Class1Record[class1].Class2Record[class2].Value1
            if value is not None and getattr(value, "XAdvance", 0):
                value.XAdvance += delta
                return
    sys.exit("no kerning lookup positions %r %r" % (left, right))


def change_context(font, character):
    """The lookup a contextual lookup of GSUB calls where its rules start at
    the character's glyph becomes another single substitution."""
    glyph = glyph_of(font, character)
    gsub = font["GSUB"].table
    singles = [k for k, lookup in enumerate(gsub.LookupList.Lookup)
               if any(kind == 1 for kind, _ in subtables(lookup))]
    for lookup in gsub.LookupList.Lookup:
        for kind, subtable in subtables(lookup):
            if kind not in (5, 6):
                continue
            first = (subtable.InputCoverage[0] if subtable.Format == 3 and kind == 6 else
                     subtable.Coverage[0] if subtable.Format == 3 else subtable.Coverage)
            if glyph not in first.glyphs:
                continue
            records = list(getattr(subtable, "SubstLookupRecord", None) or [])
            for sets, rules in RULES.items():
                for rule_set in filter(None, getattr(subtable, sets, None) or []):
                    for rule in getattr(rule_set, rules, None) or []:
                        records += rule.SubstLookupRecord
            for record in records:
                other = next((k for k in singles if k != record.LookupListIndex), None)
                if other is not None:
                    record.LookupListIndex = other
                    return
    sys.exit("no contextual lookup of GSUB starts at %r" % character)


def move_point(font, character, dx, dy):
    """A point of the character's glyph that is on no side of its box moves
    by (dx, dy), the box unchanged."""
    glyph = font["glyf"][glyph_of(font, character)]
    coordinates = glyph.coordinates
    box = (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
    for k, (x, y) in enumerate(coordinates):
        if box[0] < x + dx < box[2] and box[1] < y + dy < box[3] and box[0] < x < box[2] and box[1] < y < box[3]:
            coordinates[k] = (x + dx, y + dy)
            return
    sys.exit("no point of %r moves inside its box" % character)


def change_delta(font, character, delta):
    """The first x delta the gvar table gives the character's glyph changes
    by delta."""
    for variation in font["gvar"].variations[glyph_of(font, character)]:
        for k, point in enumerate(variation.coordinates):
            if point is not None:
                variation.coordinates[k] = (point[0] + delta, point[1])
                return
    sys.exit("no delta of %r" % character)


def change_vertical(font, delta):
    """The ascent and descent of hhea and OS/2 (typographic and Windows)
    grow by delta units."""
    font["hhea"].ascent += delta
    font["hhea"].descent -= delta
    os2 = font["OS/2"]
    os2.sTypoAscender += delta
    os2.sTypoDescender -= delta
    os2.usWinAscent += delta
    os2.usWinDescent += delta


def set_name(font, name_id, text):
    """Every record of the name ID says text."""
    found = False
    for record in font["name"].names:
        if record.nameID == name_id:
            record.string = text
            found = True
    if not found:
        sys.exit("no name record %d" % name_id)


def move_instance(font, index, tag, value):
    font["fvar"].instances[index].coordinates[tag] = value


def change_cvt(font, delta):
    values = font["cvt "].values
    for k in range(len(values)):
        values[k] += delta


def drop_language(font, script, language):
    """The language system goes from GSUB and GPOS."""
    dropped = False
    for tag in ("GSUB", "GPOS"):
        if tag not in font:
            continue
        for record in font[tag].table.ScriptList.ScriptRecord:
            if record.ScriptTag != script:
                continue
            kept = [r for r in record.Script.LangSysRecord if r.LangSysTag.strip() != language]
            dropped |= len(kept) != len(record.Script.LangSysRecord)
            record.Script.LangSysRecord = kept
            record.Script.LangSysCount = len(kept)
    if not dropped:
        sys.exit("no language system %s %s" % (script, language))


def change_feature(font, tag, character):
    """A single substitution of the feature gives the character's glyph
    another glyph that is not a mark."""
    glyph = glyph_of(font, character)
    gsub = font["GSUB"].table
    marks = set()
    if "GDEF" in font and font["GDEF"].table.GlyphClassDef:
        marks = {g for g, c in font["GDEF"].table.GlyphClassDef.classDefs.items() if c == 3}
    for lookup in lookups_of(gsub, tag):
        for kind, subtable in subtables(lookup):
            if kind == 1 and glyph in subtable.mapping:
                output = subtable.mapping[glyph]
                subtable.mapping[glyph] = next(g for g in font.getGlyphOrder()
                                               if g not in (output, glyph, ".notdef") and g not in marks)
                return
    sys.exit("no single substitution of %s has %r" % (tag, character))


def move_mark(font, character, dx, dy):
    """The character's glyph's anchor as a mark of the last mark-to-base
    subtable that has it moves by (dx, dy): as if the export had written
    the mark's record of one subtable (one set of bases) wrong."""
    glyph = glyph_of(font, character)
    found = [s for lookup in font["GPOS"].table.LookupList.Lookup for kind, s in subtables(lookup)
             if kind == 4 and glyph in s.MarkCoverage.glyphs]
    if not found:
        sys.exit("no mark-to-base subtable has %r as a mark" % character)
    anchor = found[-1].MarkArray.MarkRecord[found[-1].MarkCoverage.glyphs.index(glyph)].MarkAnchor
    anchor.XCoordinate += dx
    anchor.YCoordinate += dy


def move_component(font, glyph, index, dx, dy):
    """The anchors of a component of a ligature glyph in mark-to-ligature
    subtables move by (dx, dy)."""
    moved = False
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for kind, subtable in subtables(lookup):
            if kind != 5 or glyph not in subtable.LigatureCoverage.glyphs:
                continue
            attach = subtable.LigatureArray.LigatureAttach[subtable.LigatureCoverage.glyphs.index(glyph)]
            for anchor in filter(None, attach.ComponentRecord[index].LigatureAnchor):
                anchor.XCoordinate += dx
                anchor.YCoordinate += dy
                moved = True
    if not moved:
        sys.exit("no mark-to-ligature anchor of component %d of %s" % (index, glyph))


def add_region(font, tag, start, peak, end, dx):
    """Every glyph with points gets a delta of dx on each point (and none
    on its phantom points) for the region."""
    from fontTools.ttLib.tables.TupleVariation import TupleVariation
    glyf, gvar = font["glyf"], font["gvar"]
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.isComposite() or glyph.numberOfContours <= 0:
            continue
        deltas = [(dx, 0)] * len(glyph.coordinates) + [(0, 0)] * 4
        gvar.variations.setdefault(name, []).append(TupleVariation({tag: (start, peak, end)}, deltas))


def second_ligature(font, characters, glyph):
    """The ligature of the characters' glyphs becomes glyph, as when the
    export kept the second of two ligatures of the same components
    (FreeSerif's "2/7" makes twosevenths first, .notdef second)."""
    components = [glyph_of(font, c) for c in characters]
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for kind, subtable in subtables(lookup):
            if kind != 4:
                continue
            for ligature in subtable.ligatures.get(components[0], []):
                if ligature.Component == components[1:]:
                    ligature.LigGlyph = glyph
                    return
    sys.exit("no ligature of %r" % characters)


def set_field(font, tag, attribute, value):
    table = font[tag]
    if not hasattr(table, attribute):
        sys.exit("%s has no field %s" % (tag, attribute))
    setattr(table, attribute, type(getattr(table, attribute))(float(value)))


def drop_names(font, name_id):
    names = font["name"].names
    kept = [n for n in names if not (n.platformID == 3 and n.nameID == name_id)]
    if len(kept) == len(names):
        sys.exit("no Windows name of id %d" % name_id)
    font["name"].names = kept


def set_gasp(font, size, behaviour):
    ranges = font["gasp"].gaspRange
    if size not in ranges:
        sys.exit("no gasp range ends at %d" % size)
    ranges[size] = behaviour


def set_class(font, character, value):
    classes = font["GDEF"].table.GlyphClassDef.classDefs
    glyph = glyph_of(font, character)
    if classes.get(glyph, 0) == value:
        sys.exit("%r is of class %d already" % (character, value))
    classes[glyph] = value


def add_sequences(font):
    """A format 14 subtable: U+0030 U+FE00 to the glyph of U+00D8 (a
    slashed zero's stand-in), U+0041 U+FE00 to the base's own glyph."""
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_14
    subtable = cmap_format_14(14)
    subtable.platformID, subtable.platEncID, subtable.language = 0, 5, 0xFF
    subtable.cmap = {}
    subtable.uvsDict = {0xFE00: [(0x30, glyph_of(font, "\u00d8")), (0x41, None)]}
    font["cmap"].tables.append(subtable)


def drop_sequence(font, base, selector):
    for subtable in font["cmap"].tables:
        if subtable.format != 14 or selector not in subtable.uvsDict:
            continue
        kept = [s for s in subtable.uvsDict[selector] if s[0] != base]
        if len(kept) != len(subtable.uvsDict[selector]):
            subtable.uvsDict[selector] = kept
            return
    sys.exit("no variation sequence U+%04X U+%04X" % (base, selector))


def move_stat_value(font, tag, nominal, value):
    table = font["STAT"].table
    axes = [a.AxisTag for a in table.DesignAxisRecord.Axis]
    for axis_value in table.AxisValueArray.AxisValue:
        if axis_value.Format == 2 and axes[axis_value.AxisIndex] == tag and axis_value.NominalValue == nominal:
            axis_value.NominalValue = value
            return
    sys.exit("no format 2 value of %s at %s" % (tag, nominal))


def add_translations(font):
    names = font["name"]
    defaults = {axis.axisTag: axis.defaultValue for axis in font["fvar"].axes}
    for instance in font["fvar"].instances:
        english = names.getName(instance.subfamilyNameID, 3, 1, 0x409)
        if english is not None and instance.subfamilyNameID >= 256 and instance.coordinates != defaults:
            names.setName(english.toUnicode() + " (de)", instance.subfamilyNameID, 3, 1, 0x407)


def name_record(font, name_id, language):
    for record in font["name"].names:
        if record.nameID == name_id and record.platformID == 3 and record.langID == language:
            return record
    sys.exit("no record of name %d in language 0x%X" % (name_id, language))


def merge_lookups(font, tag, feature):
    """Every run of neighbouring lookups of the feature of one type, flag
    and mark filter becomes its first lookup, the others' subtables after
    its own (once, however many records of the feature list them); the
    others leave the feature."""
    table = font[tag].table
    lookups = table.LookupList.Lookup
    merged = False
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag != feature:
            continue
        kept = []
        for index in sorted(set(record.Feature.LookupListIndex)):
            lookup = lookups[index]
            if kept and kind_of(lookups[kept[-1]]) == kind_of(lookup):
                first = lookups[kept[-1]]
                if lookup.SubTable[0] not in first.SubTable:
                    first.SubTable += lookup.SubTable
                    first.SubTableCount = len(first.SubTable)
                merged = True
                continue
            kept.append(index)
        record.Feature.LookupListIndex = kept
        record.Feature.LookupCount = len(kept)
    if not merged:
        sys.exit("no neighbouring lookups of %s of one kind" % feature)


def kind_of(lookup):
    return lookup.LookupType, lookup.LookupFlag, getattr(lookup, "MarkFilteringSet", None)


def put_fault(font, fault, a):
    """Puts the fault named fault, with its arguments a, into font."""
    if fault == "pair":
        change_pair(font, a[0], a[1], int(a[2]))
    elif fault == "substitution":
        change_substitution(font, a[0])
    elif fault == "cursive":
        merge_cursive(font)
    elif fault == "anchor":
        move_anchor(font, a[0], int(a[1]), int(a[2]))
    elif fault == "ligature":
        break_ligature(font, a[0])
    elif fault == "swap":
        swap_ligature(font, a[0])
    elif fault == "kerning":
        change_kerning(font, a[0], a[1], int(a[2]))
    elif fault == "context":
        change_context(font, a[0])
    elif fault == "point":
        move_point(font, a[0], int(a[1]), int(a[2]))
    elif fault == "delta":
        change_delta(font, a[0], int(a[1]))
    elif fault == "vertical":
        change_vertical(font, int(a[0]))
    elif fault == "name":
        set_name(font, int(a[0]), a[1])
    elif fault == "weight":
        font["OS/2"].usWeightClass = int(a[0])
    elif fault == "instance":
        move_instance(font, int(a[0]), a[1], float(a[2]))
    elif fault == "underline":
        font["post"].underlinePosition += int(a[0])
    elif fault == "strikeout":
        font["OS/2"].yStrikeoutPosition += int(a[0])
    elif fault == "units":
        font["head"].unitsPerEm = int(a[0])
    elif fault == "pitch":
        font["post"].isFixedPitch = int(a[0])
    elif fault == "proportion":
        font["OS/2"].panose.bProportion = int(a[0])
    elif fault == "cvt":
        change_cvt(font, int(a[0]))
    elif fault == "language":
        drop_language(font, a[0], a[1])
    elif fault == "feature":
        change_feature(font, a[0], a[1])
    elif fault == "mark":
        move_mark(font, a[0], int(a[1]), int(a[2]))
    elif fault == "component":
        move_component(font, a[0], int(a[1]), int(a[2]), int(a[3]))
    elif fault == "region":
        add_region(font, a[0], *(float(v) for v in a[1:4]), int(a[4]))
    elif fault == "second":
        second_ligature(font, a[0], a[1])
    elif fault == "field":
        set_field(font, a[0], a[1], a[2])
    elif fault == "names":
        drop_names(font, int(a[0], 0))
    elif fault == "gasp":
        set_gasp(font, int(a[0]), int(a[1]))
    elif fault == "class":
        set_class(font, a[0], int(a[1]))
    elif fault == "sequences":
        add_sequences(font)
    elif fault == "sequence":
        drop_sequence(font, int(a[0], 16), int(a[1], 16))
    elif fault == "stat":
        move_stat_value(font, a[0], float(a[1]), float(a[2]))
    elif fault == "translations":
        add_translations(font)
    elif fault == "instance-language":
        name_record(font, font["fvar"].instances[int(a[0])].subfamilyNameID, int(a[1], 16)).langID = int(a[2], 16)
    elif fault == "feature-name":
        params = [r.Feature.FeatureParams for r in font["GSUB"].table.FeatureList.FeatureRecord
                  if r.FeatureTag == a[0] and r.Feature.FeatureParams is not None]
        if not params:
            sys.exit("no parameters of %s" % a[0])
        name_record(font, params[0].UINameID, int(a[1], 16)).string = a[2]
    elif fault == "merge":
        merge_lookups(font, a[0], a[1])
    else:
        sys.exit(__doc__)


def main():
    # Several faulty files of one good file, "--" between them: one start
    # of Python and fontTools for all.
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, wanted = sys.argv[1], [[]]
    for argument in sys.argv[2:]:
        if argument == "--":
            wanted.append([])
        else:
            wanted[-1].append(argument)
    if any(len(w) < 2 for w in wanted):
        sys.exit(__doc__)
    failed = False
    for target, fault, *arguments in wanted:
        # The file keeps the good export's dates.
        font = TTFont(source, recalcTimestamp=False)
        try:
            put_fault(font, fault, arguments)
        except SystemExit as stop:
            # The other faults are still made; the failing one is named.
            print("%s %s: %s" % (fault, " ".join(arguments), stop.code))
            failed = True
            continue
        font.save(target)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
