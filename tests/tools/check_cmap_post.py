# Compares the cmap and the glyph names of a written font with the font it
# was made from: the same encoding records, each decoding to the original's
# mappings (codes on glyph 0 aside), and the same glyph order. Prints "same"
# or the problems.
import sys

from fontTools.ttLib import TTFont

original = TTFont(sys.argv[1])
written = TTFont(sys.argv[2], checkChecksums=2)
notdef = original.getGlyphOrder()[0]
problems = []


def records(font):
    return {(t.platformID, t.platEncID): {c: g for c, g in t.cmap.items() if g != notdef} for t in font["cmap"].tables}


before, after = records(original), records(written)
if sorted(before) != sorted(after):
    problems.append("records: %s / %s" % (sorted(before), sorted(after)))
for key in sorted(set(before) & set(after)):
    if before[key] != after[key]:
        missing = sorted(set(before[key].items()) - set(after[key].items()))[:5]
        extra = sorted(set(after[key].items()) - set(before[key].items()))[:5]
        problems.append("%s differs: missing %s, extra %s" % (key, missing, extra))
if original.getGlyphOrder() != written.getGlyphOrder():
    problems.append("glyph names differ")
print("\n".join(problems) if problems else "same")
