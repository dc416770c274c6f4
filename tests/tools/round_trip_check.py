#!/usr/bin/python3
"""Checks fonts exported from a source font with the readers users have.

round_trip_check.py SOURCE TTF [OTHER...]

TTF is the TrueType font written from SOURCE; each OTHER is another export of
the same font (.otf, .woff, .woff2). Prints one line per problem and nothing
when all is well:
- ots-sanitize passes every file without a warning, a discarded table or an
  error line;
- fontTools decompiles every table of every file;
- the cmap keeps every code point of the source from U+0020 up;
- the advance of every such code point is the source's;
- the style bits of fsSelection (italic, bold, regular, oblique) and of
  macStyle (bold, italic) are the source's;
- hb-shape gives the source's glyphs and their positions for a sample of
  every script the font maps (see samples_of: for Latin every pair of the
  printable ASCII characters; each script's letters with its own signs and
  points) and of what the source's layout tables define (see
  layout_samples: every ligature, multiple substitution and contextual
  rule from characters that reach its glyphs, kerning pairs of glyphs and
  of classes, each mark class on the bases it attaches to), in the .ttf,
  the .otf and the decoded TrueType of a web font whose tables are not the
  .ttf's; a font with axes at the lower and the upper ends of all its axes
  too. A glyph of an export is the source's glyph of the same character,
  else of the same way from characters through the substitutions (see
  Derivations), else of the same name; where the source has no names, only
  the positions are compared;
- every matched glyph is drawn as the source's (see outline_problems):
  the same points where the curves keep their kind, within a stated
  distance where they change it; a font with axes at the axis ends and its
  named instances too;
- the ascent, descent and line gap of hhea and OS/2 are the source's;
- every glyph of a TrueType file has the left side bearing of its written
  box (hmtx lsb equal to glyf xMin), which readers place the outline by;
- a table the export keeps as bytes and that names glyphs by number (MATH,
  BASE, JSTF) is in every file whose glyph order is the source's (as many
  glyphs, each character on the glyph number it had), byte for byte;
- a .woff or .woff2 file decodes (the reference decoder for WOFF2) to
  exactly the tables of TTF; one that does is not checked again for what
  those tables already passed.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile
import unicodedata as normalization

import numpy as np
from scipy.spatial import cKDTree
from fontTools import unicodedata
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont
from fontTools.varLib.iup import iup_delta
from fontTools.varLib.models import normalizeLocation, piecewiseLinearMap, supportScalar

# Words of the scripts whose shaping needs more than neighbouring letters
# (conjuncts, joining, marks on marks, ligatures), by ISO 15924 tag.
WORDS = {
    "Arab": "\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650 \u0643\u062a\u0627\u0628",
    "Deva": "\u0928\u092e\u0938\u094d\u0924\u0947 \u0915\u094d\u0937\u093f \u0939\u093f\u0928\u094d\u0926\u0940",
    "Hebr": "\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd \u05e2\u05d5\u05b9\u05dc\u05b8\u05dd",
    "Thai": "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a",
    "Cyrl": "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451",
    "Latn": "The quick brown fox, AVATAR Wa To fi ffl \u00c5ngstr\u00f6m fa\u00e7ade 0123 dog. Ty, P. F.",
}
# The letters of a script other than Latin shaped in every pair: kerning
# classes start from the first letters of an alphabet; a syllabary's pairs
# would be more than the check may cost.
PAIRED_LETTERS = 40
# The consonants of a Brahmic script shaped in every consonant + virama +
# consonant string (the conjuncts, where half forms, subjoined forms and
# cursive joins are made).
CONJUNCT_CONSONANTS = 40
# Characters per line of the lines that hold every character of a script.
LINE_LENGTH = 64
# Latin bases for the combining marks: "i" and "j" lose their dots under
# marks above (class rules of ccmp).
LATIN_MARK_BASES = "aijAO"
BASIC_LATIN = [chr(c) for c in range(0x21, 0x7F)]
# Strings of each kind the layout tables give (ligatures, multiple
# substitutions, contextual rules, kerning pairs of glyphs, of classes,
# marks on bases) and of a script's letters with its signs, at most, spread
# evenly over all of them.
SAMPLES_PER_KIND = 1500
# Outlines of other curve kinds (a cubic source, a quadratic export and
# back) are drawn alike when every point of either is within
# CONVERTED_TOLERANCE units per thousand of the em of the other (the
# conversion's own error and rounding to whole units). Outlines drawn
# through fontTools' pens (CFF, CFF2, other curve kinds) are compared for
# CONVERTED_GLYPHS glyphs at the default and the axis ends, and any outlines
# for INSTANCE_GLYPHS glyphs at each named instance; FULL_SCALE times as
# many when QUILLANE_ROUND_TRIP_ALL is 1 (scripts/round_trip.sh).
CONVERTED_TOLERANCE = 2.0
CONVERTED_GLYPHS = 300
INSTANCE_GLYPHS = 60
FULL_SCALE = 2
# The rule sets of contextual lookups by format (1 and 2; format 3 holds its
# records itself) and their rules.
RULES = {"ChainSubRuleSet": "ChainSubRule", "ChainSubClassSet": "ChainSubClassRule",
         "SubRuleSet": "SubRule", "SubClassSet": "SubClassRule",
         "ChainPosRuleSet": "ChainPosRule", "ChainPosClassSet": "ChainPosClassRule",
         "PosRuleSet": "PosRule", "PosClassSet": "PosClassRule"}

# Differences this check found and that are not mended yet, by the source's
# file name (without its folder and extension) and a pattern of the strings
# they shape otherwise (a regular expression a string contains): the
# difference is expected, in some file of the font, and its absence is
# reported, so that the entry goes once it is mended. Every other difference
# of shaping is a problem.
KNOWN_DIFFERENCES = {
    # The legacy kern table is not written (its pairs come in as a GPOS
    # lookup only when GPOS has no kern feature of pair lookups). hb-shape
    # applies it to a string whose script's GPOS language system has no
    # kern feature: characters every script shares ("11", quotation marks
    # doubled, a right quotation mark before a space; the default script
    # has no kerning), and in FreeSerif's italics Greek chi and modifier
    # small theta before the glyphs the kern table pairs them with (their
    # GPOS pairs are in the Latin kerning, which a Greek string does not
    # reach). Each entry lists exactly the strings whose pair only the kern
    # table reaches.
    ("LiberationSans-Regular", "^(11|\u2018\u2018|\u2019\u2019)$"): "the kern table is left out",
    ("LiberationSans-Bold", "^(11|\u2018\u2018|\u2019\u2019)$"): "the kern table is left out",
    ("LiberationSans-Italic", "^(11|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("LiberationSans-BoldItalic", "^(\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("LiberationSerif-Regular", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("LiberationSerif-Bold", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("LiberationSerif-Italic", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("LiberationSerif-BoldItalic", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("FreeSerifItalic", "^(\u03c7[\u02b7\u1dbf\u0254]|\u1dbf[amg\u03b8p])$"): "the kern table is left out",
    ("FreeSerifBoldItalic", "^(\u03c7[\u02b7\u1dbf]|\u1dbf[amg\u03b8p])$"): "the kern table is left out",
}

# Tables kept as bytes that hold glyph numbers, which the installed fonts
# have.
KEPT_TABLES = ("MATH", "BASE", "JSTF")


def sanitizer_complaints(path):
    run = subprocess.run(["ots-sanitize", path, os.devnull], capture_output=True, text=True)
    lines = [line for line in (run.stdout + run.stderr).splitlines()
             if line.strip() and line.strip() != "File sanitized successfully!"]
    if run.returncode != 0 and not lines:
        lines = ["exit code %d" % run.returncode]
    return lines


def shaped(path, texts, variations=None):
    """hb-shape's glyphs for each text, each "name@x,y+advance" (the name
    "gidN" where the font has none), at the variations given (the default
    instance without)."""
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt") as lines:
        lines.write("".join(text + "\n" for text in texts))
        lines.flush()
        command = ["hb-shape", "--no-clusters", "--text-file=" + lines.name]
        if variations:
            command.append("--variations=" + variations)
        run = subprocess.run(command + [path], capture_output=True, text=True)
    output = run.stdout.splitlines()
    if run.returncode != 0 or len(output) != len(texts):
        return "hb-shape failed: " + run.stderr.strip()[:200]
    return [line.strip().strip("[]").split("|") for line in output]


def split_glyph(glyph):
    """A glyph of hb-shape's output as its name and its position."""
    at = glyph.find("@") if "@" in glyph else glyph.find("+")
    return glyph[:at], glyph[at:]


def without_names(glyphs):
    return [split_glyph(g)[1] for g in glyphs]


def shaping_problems(name, source_path, path, samples, variations, cache, names, known, seen):
    """For each script whose sample shapes otherwise in path than in the
    source, a line on the first string that does; each glyph of path by the
    name of the source's glyph it matches (names). A string that holds a
    pattern of known differs without a problem, and the pattern goes into
    seen."""
    key = variations or ""
    if key not in cache:
        cache[key] = shaped(source_path, [text for _, _, text in samples], variations)
    theirs = cache[key]
    ours = shaped(path, [text for _, _, text in samples], variations)
    at = " at " + variations if variations else ""
    if isinstance(theirs, str) or isinstance(ours, str):
        return ["%s: hb-shape%s: %s" % (name, at, ours if isinstance(ours, str) else "source: " + theirs)]
    differing = collections.OrderedDict()
    for (script, kind, text), mine, others in zip(samples, ours, theirs):
        if any(g.startswith("gid") for g in others):
            # A source without glyph names: the positions only.
            mine, others = without_names(mine), without_names(others)
        else:
            mine = [names.get(glyph, glyph) + position for glyph, position in map(split_glyph, mine)]
        if mine != others:
            found = [pattern for pattern in known if re.search(pattern, text)]
            if found:
                seen.update(found)
                continue
            differing.setdefault(script, []).append((kind, text, mine, others))
    problems = []
    for script, lines in differing.items():
        kind, text, mine, others = lines[0]
        total = sum(1 for sample in samples if sample[0] == script)
        problems.append("%s: hb-shape%s of %s: %d of %d strings differ, first (%s) %s: %s, source %s" %
                        ((name, at, script, len(lines), total, kind, code_points(text)) +
                         from_first_difference("|".join(mine), "|".join(others))))
    return problems


def code_points(text):
    """The first characters of a text as code points."""
    return " ".join("U+%04X" % ord(c) for c in text[:16]) + (" ..." if len(text) > 16 else "")


def axis_ends(font):
    """hb-shape's variations for the lower and the upper ends of all axes."""
    if "fvar" not in font:
        return []
    axes = font["fvar"].axes
    return [",".join("%s=%g" % (a.axisTag, getattr(a, end)) for a in axes) for end in ("minValue", "maxValue")]


def side_bearing_problems(font):
    """TrueType glyphs whose hmtx lsb is not the xMin of their glyf box."""
    if "glyf" not in font:
        return None
    glyf = font["glyf"]
    hmtx = font["hmtx"].metrics
    wrong = []
    for name in font.getGlyphOrder():
        glyph = glyf[name]  # the stored box, not one fontTools computes
        if glyph.numberOfContours != 0 and hmtx[name][1] != glyph.xMin:
            wrong.append((name, hmtx[name][1], glyph.xMin))
    if not wrong:
        return None
    return "%d glyphs with lsb other than xMin, first %s lsb %d xMin %d" % ((len(wrong),) + wrong[0])


def same_glyph_order(source, font):
    """As many glyphs as the source, each character on its glyph number."""
    if len(font.getGlyphOrder()) != len(source.getGlyphOrder()):
        return False
    ids = {name: i for i, name in enumerate(source.getGlyphOrder())}
    ours = {name: i for i, name in enumerate(font.getGlyphOrder())}
    theirs = source.getBestCmap() or {}
    cmap = font.getBestCmap() or {}
    return all(c in cmap and ours[cmap[c]] == ids[g] for c, g in theirs.items())


def kept_table_problems(source, font):
    """Tables of KEPT_TABLES the source holds that a file of the source's
    glyph order lacks or holds with other bytes."""
    tags = [t for t in KEPT_TABLES if t in source.reader]
    if not tags or not same_glyph_order(source, font):
        return []
    problems = []
    for tag in tags:
        if tag not in font.reader:
            problems.append("%s left out although the glyph order is the source's" % tag)
        elif font.reader[tag] != source.reader[tag]:
            problems.append("%s kept with other bytes" % tag)
    return problems


def pairs(characters):
    """Lines that hold every ordered pair of the characters: the line of a
    character holds it before and after each of those from it on."""
    return ["".join(a + b for b in characters[k:]) for k, a in enumerate(characters)]


def lines_of(characters):
    return ["".join(characters[k:k + LINE_LENGTH]) for k in range(0, len(characters), LINE_LENGTH)]


def is_consonant(character):
    """A letter named "<script> LETTER <syllable>" whose syllable is a
    consonant and the inherent vowel: KA, KHA, NGA; the independent vowels
    (A, AA, I, VOCALIC R, AI) start with a vowel or end without A."""
    try:
        name = unicodedata.name(character)
    except ValueError:
        return False
    if " LETTER " not in name or not unicodedata.category(character).startswith("L"):
        return False
    syllable = name.split()[-1]
    return len(syllable) > 1 and syllable.endswith("A") and syllable[0] not in "AEIOU"


def conjuncts(characters):
    """Every consonant + virama + consonant string of a script, for each
    virama (combining class 9) it has, of its first CONJUNCT_CONSONANTS
    consonants; none for a script without a virama."""
    viramas = [c for c in characters if unicodedata.combining(c) == 9]
    consonants = [c for c in characters if is_consonant(c)][:CONJUNCT_CONSONANTS]
    return [a + v + b for v in viramas for a in consonants for b in consonants]


def samples_of(cmap):
    """The lines hb-shape shapes, as (script, kind, text), for every script
    the font maps characters of (ISO 15924 tags; Zyyy for the characters
    every script shares):
    - the words of WORDS, of the characters the font maps;
    - for Latin (a font that maps a basic Latin letter), every pair of the
      printable ASCII characters it maps, letters, digits and punctuation;
      for another script, every pair of its first PAIRED_LETTERS letters;
    - for a Brahmic script (one with a virama), every consonant + virama +
      consonant string of its first CONJUNCT_CONSONANTS consonants, one a
      line;
    - every character of the script the font maps, LINE_LENGTH a line;
    - the combining marks every script shares (U+0300...), each on the
      first letters of the script (on LATIN_MARK_BASES in Latin);
    - each of the script's own signs and points (and the marks every script
      shares that it names as its own, as Arabic its harakat) after each of
      its first PAIRED_LETTERS letters;
    - for Zyyy, every character beyond ASCII (and ASCII's too when no
      Latin letter is mapped)."""
    by_script = {}
    for c in sorted(cmap):
        character = chr(c)
        if unicodedata.category(character) in ("Cc", "Cs", "Co", "Cn", "Zl", "Zp") or c == 0x85:
            continue
        by_script.setdefault(unicodedata.script(character), []).append(character)
    marks = [c for c in by_script.pop("Zinh", []) if unicodedata.category(c).startswith("M")]
    by_script.pop("Zzzz", None)
    latin = any(c.isalpha() for c in BASIC_LATIN if ord(c) in cmap)
    lines = []
    for script in sorted(by_script):
        characters = by_script[script]
        if script == "Zyyy":
            if latin:
                characters = [c for c in characters if ord(c) > 0x7F]
            lines += [(script, "characters", line) for line in lines_of([c for c in characters if c != " "])]
            continue
        if script in WORDS:
            words = "".join(c for c in WORDS[script] if ord(c) in cmap or c == " ").strip()
            if words:
                lines.append((script, "words", words))
        letters = [c for c in characters if unicodedata.category(c).startswith("L")]
        if script == "Latn":
            lines += [(script, "pairs", line) for line in pairs([c for c in BASIC_LATIN if ord(c) in cmap])]
            characters = [c for c in characters if ord(c) > 0x7F]
            bases = [c for c in LATIN_MARK_BASES if ord(c) in cmap]
        else:
            lines += [(script, "pairs", line) for line in pairs(letters[:PAIRED_LETTERS])]
            bases = letters[:3]
            lines += [(script, "conjuncts", text) for text in conjuncts(characters)]
        lines += [(script, "characters", line) for line in lines_of(characters)]
        lines += [(script, "marks", line) for line in lines_of([b + m for b in bases for m in marks])]
        signs = [c for c in characters + marks if unicodedata.category(c).startswith("M") and
                 (unicodedata.script(c) == script or script in unicodedata.script_extension(c) - {"Zinh"})]
        lines += [(script, "signs", t) for t in evenly([b + m for b in letters[:PAIRED_LETTERS] for m in signs],
                                                       SAMPLES_PER_KIND)]
    return [line for line in lines if line[2]]


# ---- The glyphs a font reaches from characters ----

def unwrapped(lookup):
    """The lookup's subtables with their type, extensions unwrapped."""
    for subtable in lookup.SubTable:
        if lookup.LookupType in (7, 9) and hasattr(subtable, "ExtSubTable"):
            yield subtable.ExtensionLookupType, subtable.ExtSubTable
        else:
            yield lookup.LookupType, subtable


def nested_indices(kind, subtable, contextual):
    """The lookups a contextual subtable (kind in contextual) calls."""
    if kind not in contextual:
        return set()
    indices = set()
    for name in ("SubstLookupRecord", "PosLookupRecord"):
        indices.update(r.LookupListIndex for r in getattr(subtable, name, None) or [])
    for sets, rules in RULES.items():
        for rule_set in filter(None, getattr(subtable, sets, None) or []):
            for rule in getattr(rule_set, rules, None) or []:
                for name in ("SubstLookupRecord", "PosLookupRecord"):
                    indices.update(r.LookupListIndex for r in getattr(rule, name, None) or [])
    return indices


def lookups_by_feature(table, contextual):
    """Each lookup's index with the sorted tags of the features that run it,
    directly or called by a contextual lookup of theirs."""
    if table is None or not table.LookupList or not table.FeatureList:
        return []
    count = len(table.LookupList.Lookup)
    features = collections.defaultdict(set)
    for record in table.FeatureList.FeatureRecord:
        for index in record.Feature.LookupListIndex:
            if index < count:
                features[index].add(record.FeatureTag)
    changed = True
    while changed:
        changed = False
        for index in sorted(features):
            for kind, subtable in unwrapped(table.LookupList.Lookup[index]):
                for nested in nested_indices(kind, subtable, contextual):
                    if nested < count and not features[index] <= features[nested]:
                        features[nested] |= features[index]
                        changed = True
    return [(index, "+".join(sorted(features[index]))) for index in sorted(features)]


def substitutions(font):
    """(feature, kind, input glyphs, output glyphs, place) of every
    substitution the features of GSUB make, contextual ones through the
    lookups they call; place is the lookup's index and the subtable's."""
    if "GSUB" not in font:
        return []
    table = font["GSUB"].table
    found = []
    for index, feature in lookups_by_feature(table, (5, 6)):
        for number, (kind, subtable) in enumerate(unwrapped(table.LookupList.Lookup[index])):
            place = (index, number)
            if kind == 1:
                found += [(feature, "s", (a,), (b,), place) for a, b in sorted(subtable.mapping.items())]
            elif kind == 2:
                found += [(feature, "m", (a,), tuple(b), place) for a, b in sorted(subtable.mapping.items())]
            elif kind == 3:
                found += [(feature, "a", (a,), tuple(b), place) for a, b in sorted(subtable.alternates.items())]
            elif kind == 4:
                for first, ligatures in sorted(subtable.ligatures.items()):
                    found += [(feature, "l", (first,) + tuple(l.Component), (l.LigGlyph,), place)
                              for l in ligatures]
    return found


class Derivations:
    """Every glyph the font reaches from a character, with its key, which
    says how (U+0066 for the glyph of a character, liga:l(U+0066,U+0066,
    U+0069) for the ligature of the glyphs of those keys, ccmp:m1(U+00E9)
    for the second glyph a multiple substitution makes), and characters that
    reach it (the ones it stands for). A glyph's key is the shortest of its
    ways in the fewest steps; where lookups of a feature make other glyphs
    of the same glyphs, the key says which, in the lookups' order (#0, #1).
    """

    def __init__(self, font):
        cmap = font.getBestCmap() or {}
        self.key, self.text = {}, {}
        for c in sorted(cmap):
            if cmap[c] not in self.key:
                self.key[cmap[c]], self.text[cmap[c]] = "U+%04X" % c, chr(c)
        rules = substitutions(font)
        while True:
            made = collections.defaultdict(dict)
            texts = {}
            for feature, kind, inputs, outputs, place in rules:
                if not all(g in self.key for g in inputs):
                    continue
                keys = ",".join(self.key[g] for g in inputs)
                for k, output in enumerate(outputs):
                    key = "%s:%s%s(%s)" % (feature, kind, k if kind in "ma" else "", keys)
                    made[key][output] = min(place, made[key].get(output, place))
                    texts[key] = "".join(self.text[g] for g in inputs)
            new = {}
            for key, glyphs in made.items():
                ranked = sorted(glyphs, key=lambda g: (glyphs[g], g))
                for rank, glyph in enumerate(ranked):
                    name = key if len(ranked) == 1 else "%s#%d" % (key, rank)
                    if glyph not in self.key and (glyph not in new or (len(name), name) < (len(new[glyph][0]),
                                                                                           new[glyph][0])):
                        new[glyph] = (name, texts[key])
            if not new:
                break
            for glyph, (key, text) in new.items():
                self.key[glyph], self.text[glyph] = key, text
        self.rules = rules

    def glyph_of_key(self):
        return {key: glyph for glyph, key in self.key.items()}


def matched_glyphs(source, font, theirs, ours):
    """The source's glyph of each glyph of an export: the glyph of the
    first character both map it from, else the one of the same key, else
    the one of the same name where neither has a key."""
    mine, others = font.getBestCmap() or {}, source.getBestCmap() or {}
    matched = {}
    for c in sorted(set(mine) & set(others)):
        matched.setdefault(mine[c], others[c])
    by_key = theirs.glyph_of_key()
    known = set(source.getGlyphOrder())
    for glyph in font.getGlyphOrder():
        if glyph in matched:
            continue
        if glyph in ours.key:
            if ours.key[glyph] in by_key:
                matched[glyph] = by_key[ours.key[glyph]]
        elif glyph in known and glyph not in theirs.key:
            matched[glyph] = glyph
    return matched


def evenly(items, limit):
    """At most limit of the items, spread evenly over them in their order."""
    items = list(dict.fromkeys(items))
    if len(items) <= limit:
        return items
    return [items[k * len(items) // limit] for k in range(limit)]


def script_of(text):
    for character in text:
        script = unicodedata.script(character)
        if script not in ("Zyyy", "Zinh", "Zzzz"):
            return script
    return "Zyyy"


def first_reached(glyphs, derivations):
    """The glyph of glyphs reached by the shortest characters, None when none
    is reached."""
    reached = [g for g in glyphs if g in derivations.text]
    return min(reached, key=lambda g: (len(derivations.text[g]), derivations.text[g])) if reached else None


def rule_input(rule):
    """The input of a contextual rule after its first glyph (SubClassRule and
    PosClassRule name it Class)."""
    return getattr(rule, "Input", None) or getattr(rule, "Class", None) or []


def context_texts(subtable, kind, derivations):
    """A text for each rule of a contextual subtable (format 1, 2 or 3):
    its backtrack, input and lookahead, each glyph (a class or a coverage: the
    one reached by the shortest characters) as characters that reach it;
    none for a rule of a glyph no character reaches."""
    text = derivations.text
    chained = kind in (6, 8)

    def joined(glyphs):
        return "".join(text[g] for g in glyphs) if all(g in text for g in glyphs) else None

    sequences = []
    if subtable.Format == 1:
        rule_sets = getattr(subtable, "ChainSubRuleSet" if chained else "SubRuleSet", None)
        if rule_sets is None:
            rule_sets = getattr(subtable, "ChainPosRuleSet" if chained else "PosRuleSet", None) or []
        for first, rule_set in zip(subtable.Coverage.glyphs, rule_sets):
            for rule in (getattr(rule_set, "ChainSubRule", None) or getattr(rule_set, "SubRule", None) or
                         getattr(rule_set, "ChainPosRule", None) or getattr(rule_set, "PosRule", None) or []):
                before = list(reversed(getattr(rule, "Backtrack", []) or []))
                after = list(getattr(rule, "LookAhead", []) or [])
                sequences.append(before + [first] + list(rule_input(rule)) + after)
    elif subtable.Format == 2:
        def members(class_def, glyphs=None):
            by_class = collections.defaultdict(list)
            for g, c in (class_def.classDefs.items() if class_def else []):
                if glyphs is None or g in glyphs:
                    by_class[c].append(g)
            return {c: first_reached(sorted(gs), derivations) for c, gs in by_class.items()}
        coverage = set(subtable.Coverage.glyphs)
        inputs = members(subtable.InputClassDef if chained else subtable.ClassDef)
        firsts = members(subtable.InputClassDef if chained else subtable.ClassDef, coverage)
        backs = members(getattr(subtable, "BacktrackClassDef", None)) if chained else {}
        aheads = members(getattr(subtable, "LookAheadClassDef", None)) if chained else {}
        rule_sets = (getattr(subtable, "ChainSubClassSet", None) or getattr(subtable, "SubClassSet", None) or
                     getattr(subtable, "ChainPosClassSet", None) or getattr(subtable, "PosClassSet", None) or [])
        for first, rule_set in enumerate(rule_sets):
            for rule in (getattr(rule_set, "ChainSubClassRule", None) or getattr(rule_set, "SubClassRule", None) or
                         getattr(rule_set, "ChainPosClassRule", None) or getattr(rule_set, "PosClassRule", None)
                         or [] if rule_set else []):
                before = [backs.get(c) for c in reversed(getattr(rule, "Backtrack", []) or [])]
                after = [aheads.get(c) for c in getattr(rule, "LookAhead", []) or []]
                sequence = before + [firsts.get(first)] + [inputs.get(c) for c in rule_input(rule)] + after
                if None not in sequence:
                    sequences.append(sequence)
    elif subtable.Format == 3:
        if chained:
            coverages = (list(reversed(subtable.BacktrackCoverage)) + list(subtable.InputCoverage) +
                         list(subtable.LookAheadCoverage))
        else:
            coverages = list(subtable.Coverage)
        sequence = [first_reached(c.glyphs, derivations) for c in coverages]
        if None not in sequence:
            sequences.append(sequence)
    return [t for t in (joined(s) for s in sequences) if t]


def layout_samples(font, derivations):
    """(script, kind, text) of the substitutions and positionings the
    layout tables define, each kind at most SAMPLES_PER_KIND, as characters
    that reach their glyphs: every ligature and multiple substitution from
    its input, every contextual rule from its sequence, the kerning pairs of
    glyphs and of classes, each mark class on the bases it attaches to."""
    text = derivations.text
    kinds = collections.defaultdict(list)
    for feature, kind, inputs, outputs, _ in derivations.rules:
        if kind in "lm" and all(g in text for g in inputs):
            kinds["ligatures" if kind == "l" else "multiples"].append("".join(text[g] for g in inputs))
    for tag, contextual in (("GSUB", (5, 6)), ("GPOS", (7, 8))):
        if tag not in font:
            continue
        table = font[tag].table
        for index, feature in lookups_by_feature(table, contextual):
            for kind, subtable in unwrapped(table.LookupList.Lookup[index]):
                if kind in contextual:
                    kinds["contexts"] += context_texts(subtable, kind, derivations)
                elif tag == "GPOS" and kind == 2:
                    kinds["pairs" if subtable.Format == 1 else "class pairs"] += pair_texts(subtable, derivations)
                elif tag == "GPOS" and kind in (4, 6):
                    kinds["marks"] += mark_texts(subtable, kind, derivations)
    samples = []
    for kind in sorted(kinds):
        samples += [(script_of(t), kind, t) for t in evenly(kinds[kind], SAMPLES_PER_KIND)]
    return samples


def pair_texts(subtable, derivations):
    text = derivations.text
    found = []
    if subtable.Format == 1:
        for first, pair_set in zip(subtable.Coverage.glyphs, subtable.PairSet):
            if first in text:
                found += [text[first] + text[r.SecondGlyph] for r in pair_set.PairValueRecord if r.SecondGlyph in text]
        return found
    firsts = collections.defaultdict(list)
    for glyph in subtable.Coverage.glyphs:
        firsts[subtable.ClassDef1.classDefs.get(glyph, 0)].append(glyph)
    seconds = collections.defaultdict(list)
    for glyph, c in subtable.ClassDef2.classDefs.items():
        seconds[c].append(glyph)
    firsts = {c: first_reached(sorted(gs), derivations) for c, gs in firsts.items()}
    seconds = {c: first_reached(sorted(gs), derivations) for c, gs in seconds.items()}
    for c1, record in enumerate(subtable.Class1Record):
        for c2, values in enumerate(record.Class2Record):
            if firsts.get(c1) and seconds.get(c2) and any(
                    getattr(v, "__dict__", None) and any(v.__dict__.values())
                    for v in (getattr(values, "Value1", None), getattr(values, "Value2", None))):
                found.append(text[firsts[c1]] + text[seconds[c2]])
    return found


def mark_texts(subtable, kind, derivations):
    """Each base (a mark for mark-to-mark, after the first base no mark
    composes with) with a mark of each class: the first mark that does not
    compose with it (hb-shape would shape the precomposed letter), else the
    first."""
    text = derivations.text
    classes = collections.defaultdict(list)
    marks, array = (subtable.MarkCoverage, subtable.MarkArray) if kind == 4 else (subtable.Mark1Coverage,
                                                                                    subtable.Mark1Array)
    for glyph, record in zip(marks.glyphs, array.MarkRecord):
        if glyph in text:
            classes[record.Class].append(text[glyph])
    bases = subtable.BaseCoverage.glyphs if kind == 4 else subtable.Mark2Coverage.glyphs
    found = []
    for base in bases:
        if base not in text:
            continue
        before = text[base]
        for c in sorted(classes):
            marks = sorted(classes[c], key=lambda m: (len(m), m))
            mark = next((m for m in marks if normalization.normalize("NFC", before + m) == before + m), marks[0])
            found.append(before + mark)
    return found


class TrueTypeOutlines:
    """The glyf outlines of a font at any location of its axes (gvar deltas,
    the untouched points interpolated, added to the points and to the
    offsets of components), as segments() gives them; each glyph's deltas
    are read once for all locations."""

    def __init__(self, font):
        self.font, self.glyf, self.raw = font, font["glyf"], None
        self.hmtx = font["hmtx"].metrics
        self.variations = font["gvar"].variations if "gvar" in font else {}
        self.axes = {a.axisTag: (a.minValue, a.defaultValue, a.maxValue) for a in font["fvar"].axes} \
            if "fvar" in font else {}
        self.avar = font["avar"].segments if "avar" in font else {}
        self.prepared = {}
        self.normalized = {}

    def __contains__(self, name):
        return name in self.glyf

    def same_components(self, name, other, theirs, matched):
        """Whether the glyph and the other font's glyph theirs are made of
        the same components (matched glyphs) placed alike: they draw the
        same where the components do, which are compared themselves."""
        ours, others = self.glyf[name], other.glyf[theirs]
        if (not ours.isComposite() or not others.isComposite() or len(ours.components) != len(others.components) or
                self.shift(name) != other.shift(theirs)):
            return False
        return all(matched.get(b.glyphName) == a.glyphName and (a.x, a.y) == (b.x, b.y) and
                   getattr(a, "transform", None) == getattr(b, "transform", None)
                   for a, b in zip(ours.components, others.components))

    def stored(self, name):
        """The glyph's bytes as the file stores them, trailing zeros left
        out: the same bytes of a glyph without components draw the same
        outline, at the default location."""
        if self.raw is None:
            data = self.font.reader["glyf"]
            offsets = self.font["loca"]
            self.raw = {g: data[offsets[k]:offsets[k + 1]].rstrip(b"\0")
                        for k, g in enumerate(self.font.getGlyphOrder()) if k + 1 < len(offsets)}
        return self.raw.get(name)

    def prepare(self, name):
        if name not in self.prepared:
            glyph = self.glyf[name]
            if glyph.isComposite():
                base = np.array([(c.x, c.y) for c in glyph.components], dtype=float).reshape(-1, 2)
                ends, flags = None, None
            else:
                coordinates, ends, flags = glyph.getCoordinates(self.glyf)
                base = np.array(list(coordinates), dtype=float).reshape(-1, 2)
            deltas = []
            for variation in self.variations.get(name, []):
                points = variation.coordinates[:len(base)]
                if None in points and ends is not None:
                    phantoms = variation.coordinates[len(base):len(base) + 4]
                    points = iup_delta(points + list(phantoms) + [None] * (4 - len(phantoms)),
                                       [tuple(p) for p in base] + [(0, 0)] * 4, list(ends))[:len(base)]
                deltas.append((variation.axes, np.array([p or (0, 0) for p in points], dtype=float).reshape(-1, 2)))
            self.prepared[name] = (glyph, base, ends, flags, deltas)
        return self.prepared[name]

    def normalize(self, location):
        """A location of user coordinates as normalized ones, avar applied."""
        key = tuple(sorted((location or {}).items()))
        if key not in self.normalized:
            place = normalizeLocation(dict(location or {}), self.axes)
            self.normalized[key] = {tag: piecewiseLinearMap(value, self.avar[tag]) if self.avar.get(tag) else value
                                    for tag, value in place.items()}
        return self.normalized[key]

    def points_at(self, name, location):
        glyph, base, ends, flags, deltas = self.prepare(name)
        location = self.normalize(location)
        points = base.copy()
        for axes, delta in deltas:
            scalar = supportScalar(location or {}, axes)
            if scalar:
                points += scalar * delta
        return glyph, points, ends, flags

    def shift(self, name):
        """How far readers move the glyph to the right: its outline stands
        at its left side bearing from the origin, wherever the box's xMin
        says it is; they do so whatever the head flags say. The import
        reads a font whose flags say the left side bearing is xMin (bit 1)
        without it, and the export writes the glyphs where it read them: a
        known difference (DejaVu, a unit in some glyphs), which this
        comparison leaves out by placing those glyphs as the import does."""
        glyph = self.glyf[name]
        if glyph.numberOfContours == 0 or name not in self.hmtx or self.font["head"].flags & 2:
            return 0
        return self.hmtx[name][1] - glyph.xMin

    def points(self, name, location, depth=0):
        """All points of the glyph at the location, components placed, with
        the last point of each contour and the on-curve flags."""
        glyph, points, ends, flags = self.points_at(name, location)
        if depth == 0 and self.shift(name):
            points = points + (self.shift(name), 0) if not glyph.isComposite() else points
        if not glyph.isComposite():
            return points, list(ends), [f & 1 for f in flags]
        every, last, on = [np.zeros((0, 2))], [], []
        for component, offset in zip(glyph.components, points):
            if depth > 8 or component.glyphName not in self.glyf:
                continue
            (xx, xy), (yx, yy) = getattr(component, "transform", ((1, 0), (0, 1)))
            inner, ends, flags = self.points(component.glyphName, location, depth + 1)
            start = sum(len(p) for p in every)
            every.append(inner @ np.array([[xx, xy], [yx, yy]]) + offset)
            last += [start + e for e in ends]
            on += flags
        return np.concatenate(every) + ((self.shift(name), 0) if depth == 0 else 0), last, on

    def segments(self, name, location, depth=0):
        if depth == 0 and self.shift(name):
            move = self.shift(name)
            return [[(s[0],) + tuple((p[0] + move, p[1]) for p in s[1:]) for s in c]
                    for c in self.segments(name, location, 1)]
        glyph, points, ends, flags = self.points_at(name, location)
        if glyph.isComposite():
            contours = []
            for component, offset in zip(glyph.components, points):
                if depth > 8 or component.glyphName not in self.glyf:
                    continue
                transform = getattr(component, "transform", ((1, 0), (0, 1)))
                (xx, xy), (yx, yy) = transform
                move = lambda p: (xx * p[0] + yx * p[1] + offset[0], xy * p[0] + yy * p[1] + offset[1])
                for contour in self.segments(component.glyphName, location, depth + 1):
                    contours.append([(s[0],) + tuple(move(p) for p in s[1:]) for s in contour])
            return contours
        contours, start = [], 0
        for end in ends:
            contours.append(contour_segments([tuple(p) for p in points[start:end + 1]],
                                             [f & 1 for f in flags[start:end + 1]]))
            start = end + 1
        return [[s for s in c if not (s[0] == "L" and s[1] == s[2])] for c in contours]


def contour_segments(points, on):
    """A TrueType contour's segments, an implied on-curve point between two
    off-curve points."""
    n = len(points)
    if n == 0:
        return []
    if not any(on):
        first = ((points[-1][0] + points[0][0]) / 2, (points[-1][1] + points[0][1]) / 2)
        sequence, flags = [first] + points + [first], [1] + [0] * n + [1]
    else:
        k = on.index(1)
        sequence = points[k:] + points[:k + 1]
        flags = on[k:] + on[:k + 1]
    result, last, control = [], sequence[0], None
    for point, flag in zip(sequence[1:], flags[1:]):
        if flag:
            result.append(("Q", last, control, point) if control is not None else ("L", last, point))
            last, control = point, None
        elif control is None:
            control = point
        else:
            middle = ((control[0] + point[0]) / 2, (control[1] + point[1]) / 2)
            result.append(("Q", last, control, middle))
            last, control = middle, point
    return result


class DrawnOutlines:
    """Outlines drawn through fontTools' glyph set at a location (CFF, CFF2)."""

    def __init__(self, font):
        self.font = font
        self.sets = {}
        self.names = set(font.getGlyphOrder())

    def __contains__(self, name):
        return name in self.names

    def segments(self, name, location):
        key = tuple(sorted((location or {}).items()))
        if key not in self.sets:
            self.sets[key] = self.font.getGlyphSet(location=location)
        return segments(self.sets[key], name)


def outlines_of(font):
    return TrueTypeOutlines(font) if "glyf" in font else DrawnOutlines(font)


# ---- Outlines ----

def segments(glyph_set, name):
    """The glyph's outline (components drawn in) as contours, each a list of
    segments (("L", p0, p1), ("Q", p0, p1, p2) or ("C", p0, p1, p2, p3)),
    a quadratic with several off-curve points split at the implied points
    between them."""
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    contours, contour, start, last = [], [], None, None
    for operator, points in pen.value:
        if operator == "moveTo":
            start = last = points[0]
            contour = []
            contours.append(contour)
        elif operator == "lineTo":
            contour.append(("L", last, points[0]))
            last = points[0]
        elif operator == "curveTo":
            contour.append(("C", last) + tuple(points))
            last = points[-1]
        elif operator == "qCurveTo":
            points = list(points)
            if points[-1] is None:  # a contour of off-curve points only
                points[-1] = ((points[0][0] + points[-2][0]) / 2, (points[0][1] + points[-2][1]) / 2)
                if last is None:
                    start = last = points[-1]
                    contour = []
                    contours.append(contour)
            for k in range(len(points) - 1):
                end = points[k + 1] if k == len(points) - 2 else (
                    (points[k][0] + points[k + 1][0]) / 2, (points[k][1] + points[k + 1][1]) / 2)
                contour.append(("Q", last, points[k], end))
                last = end
        elif operator in ("closePath", "endPath"):
            if last is not None and start is not None and last != start:
                contour.append(("L", last, start))
            start = last = None
    return [[s for s in c if not (s[0] == "L" and s[1] == s[2])] for c in contours]


def same_points(ours, theirs, tolerance):
    """Outlines of one curve kind: the same contours in the same order, each
    the same segments from some point on, every point within tolerance."""
    if len(ours) != len(theirs):
        return False
    for mine, others in zip(ours, theirs):
        if len(mine) != len(others):
            return False
        if not mine:
            continue
        fits = lambda a, b: a[0] == b[0] and all(abs(p[0] - q[0]) <= tolerance and abs(p[1] - q[1]) <= tolerance
                                                 for p, q in zip(a[1:], b[1:]))
        if not any(fits(mine[k], others[0]) and all(fits(mine[(k + j) % len(mine)], others[j])
                                                    for j in range(len(others)))
                   for k in range(len(mine))):
            return False
    return True


def flattened(contours, step):
    """Points along every segment, at most step units apart (every segment
    as the cubic it is, a line or a quadratic raised to one)."""
    controls = []
    for contour in contours:
        for segment in contour:
            p = segment[1:]
            if segment[0] == "L":
                controls.append((p[0], p[0], p[1], p[1]))
            elif segment[0] == "Q":
                controls.append((p[0], tuple(a + 2 * (b - a) / 3 for a, b in zip(p[0], p[1])),
                                 tuple(c + 2 * (b - c) / 3 for c, b in zip(p[2], p[1])), p[2]))
            else:
                controls.append(p)
    if not controls:
        return np.zeros((0, 2))
    controls = np.array(controls, dtype=float)
    lengths = np.sum(np.hypot(*np.transpose(np.diff(controls, axis=1), (2, 0, 1))), axis=1)
    counts = np.maximum(1, np.ceil(lengths / step)).astype(int)
    which = np.repeat(np.arange(len(controls)), counts)
    t = ((np.arange(len(which)) - np.repeat(np.cumsum(counts) - counts, counts)) / counts[which])[:, None]
    c = controls[which]
    return (1 - t) ** 3 * c[:, 0] + 3 * (1 - t) ** 2 * t * c[:, 1] + 3 * (1 - t) * t ** 2 * c[:, 2] + t ** 3 * c[:, 3]


def drawn_apart(ours, theirs, tolerance):
    """Whether two outlines are drawn at most tolerance units apart: each
    flattened to points tolerance / 2 units apart (which errs by a quarter
    of the tolerance at most), every fourth point of either within
    tolerance of a point of the other. Returns the largest distance found
    when they are not, else None."""
    fine_a, fine_b = flattened(ours, tolerance / 2), flattened(theirs, tolerance / 2)
    if not len(fine_a) or not len(fine_b):
        return None if len(fine_a) == len(fine_b) else float("inf")
    apart = max(float(np.max(cKDTree(fine_b).query(fine_a[::4])[0])),
                float(np.max(cKDTree(fine_a).query(fine_b[::4])[0])))
    return apart if apart > tolerance else None


def cubic(contours):
    return "C" in {s[0] for c in contours for s in c}


def raised(segment):
    """A line as itself, a quadratic or a cubic as its cubic."""
    if segment[0] != "Q":
        return segment
    p0, p1, p2 = segment[1:]
    return ("C", p0, tuple(a + 2 * (b - a) / 3 for a, b in zip(p0, p1)),
            tuple(c + 2 * (b - c) / 3 for c, b in zip(p2, p1)), p2)


def same_raised(cubics, quadratics):
    """Whether a cubic outline has exactly the segments of a quadratic one,
    each raised to a cubic, every point rounded to the unit or kept, in
    either direction and any order."""
    def key(segment):
        return (segment[0], round(segment[1][0]), round(segment[1][1]), round(segment[-1][0]), round(segment[-1][1]))

    def near(a, b):
        return all(abs(p[0] - q[0]) <= 1 and abs(p[1] - q[1]) <= 1 for p, q in zip(a[1:], b[1:]))

    waiting = collections.defaultdict(list)
    count = 0
    for contour in cubics:
        for segment in contour:
            waiting[key(segment)].append(segment)
            count += 1
    for contour in quadratics:
        for segment in contour:
            segment = raised(segment)
            backwards = (segment[0],) + segment[:0:-1]
            for candidate in (segment, backwards):
                found = next((s for s in waiting.get(key(candidate), []) if near(s, candidate)), None)
                if found is not None:
                    waiting[key(candidate)].remove(found)
                    count -= 1
                    break
            else:
                return False
    return count == 0


def inked(contours):
    """The contours that have a segment: a contour of one point (a moveto
    followed by another, which the CFF export leaves out) draws nothing."""
    return [contour for contour in contours if contour]


def outline_problems(name, source, font, matched, locations, every):
    """Glyphs drawn otherwise than the source's at each location (None for
    the default, then the axis ends and named instances): of one curve kind,
    every point the same, within half a unit where the source's coordinates
    may have fractions (CFF, or a location between masters); a quadratic
    source in cubics, every segment raised to a cubic and rounded. Other
    glyphs whose curves the export converts (cubic to quadratic) must be
    drawn within CONVERTED_TOLERANCE units per thousand of the em of the
    source's. Where the comparison draws glyphs through fontTools (CFF,
    CFF2, converted curves), CONVERTED_GLYPHS of them at the default and
    the axis ends, INSTANCE_GLYPHS at a named instance (of any outlines),
    spread evenly over the glyphs, for the time it takes; FULL_SCALE times
    as many with every. Contours that draw nothing (a lone point) are left
    out of the comparison."""
    problems = []
    theirs, ours = outlines_of(source), outlines_of(font)
    converting = ("glyf" in source) != ("glyf" in font)
    upem = source["head"].unitsPerEm
    order = {g: k for k, g in enumerate(source.getGlyphOrder())}
    pairs = sorted(((g, o) for g, o in matched.items() if g in ours and o in theirs), key=lambda p: order[p[1]])
    for number, location in enumerate(locations):
        tolerance = 0.5 if location or "glyf" not in source else 0
        wrong = []
        # The default and the axis ends come first; at a named instance,
        # fewer glyphs, another share at each.
        scale = FULL_SCALE if every else 1
        if number >= 3:
            share = pairs[number % 7::7]
            pairs_here = evenly(share, INSTANCE_GLYPHS * scale)
            measured = set(o for _, o in pairs_here)
        else:
            pairs_here = pairs
            measured = set(evenly([o for _, o in pairs], CONVERTED_GLYPHS * scale))
        truetype = isinstance(theirs, TrueTypeOutlines) and isinstance(ours, TrueTypeOutlines)
        for glyph, original in pairs_here:
            if original == ".notdef" and not theirs.segments(original, location):
                continue  # the export draws a box where the source draws nothing
            if truetype and location is None:
                stored = theirs.stored(original)
                if (stored is not None and stored == ours.stored(glyph) and stored[:1] < b"\x80" and
                        theirs.shift(original) == ours.shift(glyph)):
                    continue
                if theirs.same_components(original, ours, glyph, matched):
                    continue
            if truetype:
                (mine, my_ends, my_flags), (others, ends, flags) = (ours.points(glyph, location),
                                                                    theirs.points(original, location))
                fractions = 0.5 if len(others) and np.any(others != np.round(others)) else tolerance
                if (my_ends == ends and my_flags == flags and mine.shape == others.shape and
                        (not len(mine) or np.max(np.abs(mine - others)) <= fractions)):
                    continue
            elif original not in measured:
                continue
            mine, others = inked(ours.segments(glyph, location)), inked(theirs.segments(original, location))
            fractions = 0.5 if any(v != round(v) for c in others for s in c for p in s[1:] for v in p) else tolerance
            if not converting and same_points(mine, others, fractions):
                continue
            if cubic(mine) and not cubic(others) and same_raised(mine, others):
                continue
            if converting or cubic(mine) != cubic(others):
                apart = drawn_apart(mine, others, CONVERTED_TOLERANCE * upem / 1000)
                if apart is None:
                    continue
                wrong.append((original, "%.1f units apart" % apart))
            else:
                wrong.append((original, "other points"))
        if wrong:
            at = " at " + ",".join("%s=%g" % item for item in sorted(location.items())) if location else ""
            problems.append("%s: %d glyphs drawn otherwise%s, first %s (%s)" % ((name, len(wrong), at) + wrong[0]))
    return problems


def outline_locations(font):
    """The default, each named instance and the lower and upper ends of all
    axes, as locations of user coordinates (None for the default)."""
    if "fvar" not in font:
        return [None]
    fvar = font["fvar"]
    locations = [None]
    for end in ("minValue", "maxValue"):
        locations.append({a.axisTag: getattr(a, end) for a in fvar.axes})
    defaults = {a.axisTag: a.defaultValue for a in fvar.axes}
    for instance in fvar.instances:
        location = dict(defaults, **instance.coordinates)
        if location != defaults and location not in locations:
            locations.append(location)
    return locations


VERTICAL_METRICS = (("hhea", ("ascent", "descent", "lineGap")),
                    ("OS/2", ("sTypoAscender", "sTypoDescender", "sTypoLineGap", "usWinAscent", "usWinDescent")))


def vertical_metric_problems(source, font):
    """hhea's and OS/2's ascent, descent and line gap that are not the
    source's. The import takes a Windows ascent and descent both 0 (which
    would clip every glyph) from the ascender and descender."""
    unset = "OS/2" in source and source["OS/2"].usWinAscent == 0 and source["OS/2"].usWinDescent == 0
    wrong = ["%s.%s %d (source %d)" % (tag, field, getattr(font[tag], field), getattr(source[tag], field))
             for tag, fields in VERTICAL_METRICS if tag in source and tag in font
             for field in fields if getattr(font[tag], field) != getattr(source[tag], field)
             and not (unset and field.startswith("usWin"))]
    return ["vertical metrics differ: " + ", ".join(wrong)] if wrong else []


def style_bits(font):
    return (font["OS/2"].fsSelection & 0x261, font["head"].macStyle & 0x3)


def raw_tables(font):
    tables = {}
    for tag in font.reader.keys():
        data = font.reader[tag]
        if tag == "head":
            data = data[:8] + data[12:]
        tables[tag] = data
    return tables


def decoded(path, folder):
    """The sfnt file a .woff or .woff2 file decodes to, written into folder
    (the reference decoder for WOFF2; hb-shape reads neither)."""
    stem = os.path.join(folder, os.path.basename(path).replace(".", "-"))
    if path.endswith(".woff2"):
        with open(path, "rb") as src, open(stem + ".woff2", "wb") as dst:
            dst.write(src.read())
        subprocess.run(["woff2_decompress", stem + ".woff2"], capture_output=True)
    else:
        font = TTFont(path, recalcTimestamp=False)
        font.flavor = None
        font.save(stem + ".ttf")
    return stem + ".ttf"


def check(source_path, ttf_path, others):
    with tempfile.TemporaryDirectory() as folder:
        return check_in(source_path, ttf_path, others, folder)


def check_in(source_path, ttf_path, others, folder):
    problems = []
    source = TTFont(source_path)
    source_cmap = {c: g for c, g in source.getBestCmap().items() if c >= 0x20}
    source_hmtx = source["hmtx"].metrics
    ttf_tables = raw_tables(TTFont(ttf_path))
    derivations = Derivations(source)
    samples = {}
    for sample in samples_of(source_cmap) + layout_samples(source, derivations):
        samples.setdefault(sample[2], sample)
    samples = list(samples.values())
    source_shaped = {}
    stem = os.path.splitext(os.path.basename(source_path))[0]
    known = {pattern for (font, pattern) in KNOWN_DIFFERENCES if font == stem}
    seen = set()
    ends = axis_ends(source)
    locations = outline_locations(source)
    for path in [ttf_path] + others:
        name = os.path.basename(path)
        for line in sanitizer_complaints(path):
            problems.append("%s: ots-sanitize: %s" % (name, line))
        shaped_path = path
        if path.endswith(".woff") or path.endswith(".woff2"):
            # A web font that decodes to exactly the tables of the .ttf
            # says what the .ttf says: its other checks would repeat them.
            try:
                shaped_path = decoded(path, folder)
                tables = raw_tables(TTFont(shaped_path))
            except Exception as error:  # the file's problem, reported as such
                problems.append("%s: does not decode: %s" % (name, error))
                continue
            differing = sorted(t for t in set(tables) | set(ttf_tables) if tables.get(t) != ttf_tables.get(t))
            if not differing:
                continue
            problems.append("%s: decodes to other tables than the .ttf: %s" % (name, " ".join(differing)))
        try:
            font = TTFont(path)
            for tag in font.keys():
                if tag != "GlyphOrder":
                    font[tag]
        except Exception as error:  # the file's problem, reported as such
            problems.append("%s: fontTools: %s" % (name, error))
            continue
        cmap = font.getBestCmap() or {}
        lost = sorted(c for c in source_cmap if c not in cmap)
        if lost:
            problems.append("%s: %d code points lost, first U+%04X" % (name, len(lost), lost[0]))
        hmtx = font["hmtx"].metrics if "hmtx" in font else {}
        wrong = sorted(c for c in source_cmap if c in cmap and cmap[c] in hmtx and
                       hmtx[cmap[c]][0] != source_hmtx[source_cmap[c]][0])
        if wrong:
            c = wrong[0]
            problems.append("%s: %d advances differ, first U+%04X %d (source %d)" %
                            (name, len(wrong), c, hmtx[cmap[c]][0], source_hmtx[source_cmap[c]][0]))
        if style_bits(font) != style_bits(source):
            problems.append("%s: style bits %s, source %s" % (name, style_bits(font), style_bits(source)))
        for problem in vertical_metric_problems(source, font):
            problems.append("%s: %s" % (name, problem))
        bearings = side_bearing_problems(font)
        if bearings:
            problems.append("%s: %s" % (name, bearings))
        for problem in kept_table_problems(source, font):
            problems.append("%s: %s" % (name, problem))
        matched = matched_glyphs(source, font, derivations, Derivations(font))
        problems += outline_problems(name, source, font, matched, locations if "fvar" in font else [None],
                                     os.environ.get("QUILLANE_ROUND_TRIP_ALL") == "1")
        if samples:
            for variations in [None] + (ends if "fvar" in font else []):
                problems += shaping_problems(name, source_path, shaped_path, samples, variations, source_shaped,
                                             matched, known, seen)
    for pattern in sorted(known - seen):
        problems.append("%s: the known difference of %s (%s) is gone: take it out of KNOWN_DIFFERENCES" %
                        (stem, pattern.encode("unicode_escape").decode(), KNOWN_DIFFERENCES[(stem, pattern)]))
    return problems


def from_first_difference(ours, theirs):
    """Both shapings from the first glyph in which they differ, each at most
    200 characters."""
    mine, others = ours.split("|"), theirs.split("|")
    start = 0
    while start < min(len(mine), len(others)) and mine[start] == others[start]:
        start += 1
    return ("glyph %d: " % start + "|".join(mine[start:])[:200], "|".join(others[start:])[:200])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for problem in check(sys.argv[1], sys.argv[2], sys.argv[3:]):
        print(problem)


if __name__ == "__main__":
    main()
