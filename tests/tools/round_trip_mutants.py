#!/usr/bin/python3
"""Puts a fault of a past export back into a good export, for the round-trip
checker's own test (round_trip_check.py must find it).

round_trip_mutants.py IN OUT FAULT ARGUMENTS...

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


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, target, fault = sys.argv[1:4]
    font = TTFont(source)
    if fault == "pair":
        change_pair(font, sys.argv[4], sys.argv[5], int(sys.argv[6]))
    elif fault == "substitution":
        change_substitution(font, sys.argv[4])
    elif fault == "cursive":
        merge_cursive(font)
    else:
        sys.exit(__doc__)
    font.save(target)


if __name__ == "__main__":
    main()
