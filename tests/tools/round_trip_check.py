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
- hb-shape gives the source's glyphs, by name, and their positions for a
  sample of every script the font maps (see samples_of: for Latin every
  pair of the printable ASCII characters, letters, digits and punctuation,
  so that every kerning pair is shaped), in the .ttf, the .otf and the
  decoded TrueType of a web font whose tables are not the .ttf's; a font
  with axes at the lower and the upper ends of all its axes too. The
  exports must keep the glyph names for this (the round trip writes them);
  where the source has none, only the positions are compared;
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
import subprocess
import sys
import tempfile

from fontTools import unicodedata
from fontTools.ttLib import TTFont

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

# Faults of the export this check found and that are not mended yet, by the
# source's file name (without its folder and extension) and the script
# whose sample shapes otherwise: the difference is expected, in every file
# of the font, and its absence is reported, so that the entry goes once the
# fault is mended. Every other difference of shaping is a problem.
KNOWN_DIFFERENCES = {
    # A ligature set holds two ligatures of the same components; shaping
    # applies the first, the export writes the second ("nya_mal candrakala
    # chha_mal" -> mal_njch2 and mal_njch1 in 'akhn'; "ra_gur virama_gur" ->
    # gur_ra.blws and gur_ra.blwf in 'blwf').
    ("FreeSans", "Mlym"): "of two ligatures of the same components the second is written",
    ("FreeSansBold", "Guru"): "of two ligatures of the same components the second is written",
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


class GlyphNames:
    """The source's name of each glyph of an export, by name where the
    export keeps it. A CFF file may name its glyphs otherwise (uniXXXX,
    uni064E0651 for uni064E_uni0651): such a glyph is the source's glyph of
    the same character where it is mapped, else the source's glyph it first
    stands in for, and stands in for no other afterwards."""

    def __init__(self, source, font):
        theirs = source.getBestCmap() or {}
        ours = font.getBestCmap() or {}
        self.known = set(source.getGlyphOrder())
        self.renamed = {ours[c]: g for c, g in theirs.items() if c in ours and ours[c] != g}
        self.taken = set()

    def source_name(self, name, theirs):
        if name in self.renamed:
            return self.renamed[name]
        if name in self.known:
            return name
        if theirs not in self.taken and theirs not in self.renamed.values():
            self.renamed[name] = theirs
            self.taken.add(theirs)
            return theirs
        return name


def shaping_problems(name, source_path, path, samples, variations, cache, names):
    """For each script whose sample shapes otherwise in path than in the
    source, the script and a line on the first string that does."""
    key = variations or ""
    if key not in cache:
        cache[key] = shaped(source_path, [text for _, _, text in samples], variations)
    theirs = cache[key]
    ours = shaped(path, [text for _, _, text in samples], variations)
    at = " at " + variations if variations else ""
    if isinstance(theirs, str) or isinstance(ours, str):
        return [(None, "%s: hb-shape%s: %s" % (name, at, ours if isinstance(ours, str) else "source: " + theirs))]
    differing = collections.OrderedDict()
    for (script, kind, text), mine, others in zip(samples, ours, theirs):
        if any(g.startswith("gid") for g in others):
            # A source without glyph names: the positions only.
            mine, others = without_names(mine), without_names(others)
        else:
            mine = [names.source_name(glyph, split_glyph(other)[0]) + position
                    for (glyph, position), other in zip(map(split_glyph, mine), others + [""] * len(mine))]
        if mine != others:
            differing.setdefault(script, []).append((kind, text, mine, others))
    problems = []
    for script, lines in differing.items():
        kind, text, mine, others = lines[0]
        total = sum(1 for sample in samples if sample[0] == script)
        problems.append((script, "%s: hb-shape%s of %s: %d of %d strings differ, first (%s) %s: %s, source %s" %
                                 ((name, at, script, len(lines), total, kind, code_points(text)) +
                                  from_first_difference("|".join(mine), "|".join(others)))))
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
    return [line for line in lines if line[2]]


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
    samples = samples_of(source_cmap)
    source_shaped = {}
    stem = os.path.splitext(os.path.basename(source_path))[0]
    known = {script for (font, script) in KNOWN_DIFFERENCES if font == stem}
    seen = set()
    ends = axis_ends(source)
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
        bearings = side_bearing_problems(font)
        if bearings:
            problems.append("%s: %s" % (name, bearings))
        for problem in kept_table_problems(source, font):
            problems.append("%s: %s" % (name, problem))
        if samples:
            names = GlyphNames(source, font)
            for variations in [None] + (ends if "fvar" in font else []):
                for script, problem in shaping_problems(name, source_path, shaped_path, samples, variations,
                                                        source_shaped, names):
                    if script in known:
                        seen.add(script)
                    else:
                        problems.append(problem)
    for script in sorted(known - seen):
        problems.append("%s: the known difference of %s (%s) is gone: take it out of KNOWN_DIFFERENCES" %
                        (stem, script, KNOWN_DIFFERENCES[(stem, script)]))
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
