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
- hb-shape of a sample in the font's script gives the source's positions,
  glyph by glyph (for .ttf and .otf files); a font with axes is shaped at
  the lower and the upper ends of all its axes too, the glyphs compared by
  name and position, kerning included;
- every glyph of a TrueType file has the left side bearing of its written
  box (hmtx lsb equal to glyf xMin), which readers place the outline by;
- a table the export keeps as bytes and that names glyphs by number (MATH,
  BASE, JSTF) is in every file whose glyph order is the source's (as many
  glyphs, each character on the glyph number it had), byte for byte;
- a .woff or .woff2 file decodes (the reference decoder for WOFF2) to
  exactly the tables of TTF; one that does is not checked again for what
  those tables already passed.
"""
import os
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

SAMPLES = [
    # (a code point the font must map, the sample text)
    (0x0628, "\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650 \u0643\u062a\u0627\u0628"),
    (0x0915, "\u0928\u092e\u0938\u094d\u0924\u0947 \u0915\u094d\u0937\u093f \u0939\u093f\u0928\u094d\u0926\u0940"),
    (0x05D0, "\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd \u05e2\u05d5\u05b9\u05dc\u05b8\u05dd"),
    (0x0E01, "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a"),
    (0x0410, "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451"),
    (0x0041, "The quick brown fox, AVATAR Wa To fi ffl \u00c5ngstr\u00f6m fa\u00e7ade 0123 dog. Ty, P. F."),
]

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


def shaped(path, text, variations=None, names=False):
    """The positions hb-shape gives, glyph by glyph, at the variations given
    (the default instance without); with names, each glyph's name before
    its position (else the glyph numbers and names an export may change are
    left out)."""
    command = ["hb-shape", "--no-clusters"]
    if not names:
        command.append("--no-glyph-names")
    if variations:
        command.append("--variations=" + variations)
    run = subprocess.run(command + [path, text], capture_output=True, text=True)
    if run.returncode != 0:
        return "hb-shape failed: " + run.stderr.strip()
    glyphs = run.stdout.strip().strip("[]").split("|")
    if names:
        return "|".join(glyphs)
    return "|".join(g[g.find("@"):] if "@" in g else g[g.find("+"):] for g in glyphs)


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


def sample_of(cmap):
    for codepoint, text in SAMPLES:
        if codepoint in cmap:
            return "".join(c for c in text if ord(c) in cmap or c == " ")
    return None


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


def decoded_tables(path):
    """The tables a .woff or .woff2 file decodes to (the reference decoder
    for WOFF2)."""
    if path.endswith(".woff2"):
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "f.woff2")
            with open(path, "rb") as src, open(copy, "wb") as dst:
                dst.write(src.read())
            subprocess.run(["woff2_decompress", copy], capture_output=True)
            return raw_tables(TTFont(os.path.join(folder, "f.ttf")))
    return raw_tables(TTFont(path))


def check(source_path, ttf_path, others):
    problems = []
    source = TTFont(source_path)
    source_cmap = {c: g for c, g in source.getBestCmap().items() if c >= 0x20}
    source_hmtx = source["hmtx"].metrics
    ttf_tables = raw_tables(TTFont(ttf_path))
    sample = sample_of(source_cmap)
    source_shaped = None
    ends = axis_ends(source)
    for path in [ttf_path] + others:
        name = os.path.basename(path)
        for line in sanitizer_complaints(path):
            problems.append("%s: ots-sanitize: %s" % (name, line))
        if path.endswith(".woff") or path.endswith(".woff2"):
            # A web font that decodes to exactly the tables of the .ttf
            # says what the .ttf says: its other checks would repeat them.
            try:
                decoded = decoded_tables(path)
            except Exception as error:  # the file's problem, reported as such
                problems.append("%s: does not decode: %s" % (name, error))
                continue
            differing = sorted(t for t in set(decoded) | set(ttf_tables) if decoded.get(t) != ttf_tables.get(t))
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
        if sample and not (path.endswith(".woff") or path.endswith(".woff2")):
            if source_shaped is None:
                source_shaped = shaped(source_path, sample)
            ours = shaped(path, sample)
            if ours != source_shaped:
                problems.append("%s: hb-shape %r gives %s, source %s" % (name, sample, ours[:300], source_shaped[:300]))
            if "fvar" in font:
                for variations in ends:
                    theirs = shaped(source_path, sample, variations, names=True)
                    ours = shaped(path, sample, variations, names=True)
                    if ours != theirs:
                        problems.append("%s: hb-shape at %s of %r gives %s, source %s" %
                                        ((name, variations, sample) + from_first_difference(ours, theirs)))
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
