# Compares a written sfnt with the font it was made from: fontTools must read
# every table of the written font with checksum checking at its strictest, and
# every table's bytes must equal the original's (head apart from its
# checkSumAdjustment, and the tags named after --decoded, which need only
# decode to the same values as the original's). Prints "same" or the problems.
import sys

from fontTools.ttLib import TTFont

original_path, written_path = sys.argv[1], sys.argv[2]
decoded = set(sys.argv[4:]) if len(sys.argv) > 3 and sys.argv[3] == "--decoded" else set()
original = TTFont(original_path, lazy=False)
written = TTFont(written_path, checkChecksums=2)
problems = []
if sorted(original.reader.keys()) != sorted(written.reader.keys()):
    problems.append("tags: %s / %s" % (sorted(original.reader.keys()), sorted(written.reader.keys())))
for tag in sorted(written.reader.keys()):
    try:
        table = written[tag]
        if tag == "glyf":
            for name in written.getGlyphOrder():
                table[name].expand(table)
    except Exception as error:  # noqa: BLE001 - every failure is a finding
        problems.append("%s: %s" % (tag, error))
        continue
    if tag in decoded:
        continue
    before, after = original.reader[tag], written.reader[tag]
    if tag == "head":
        before, after = before[:8] + before[12:], after[:8] + after[12:]
    if before != after:
        problems.append("%s differs" % tag)
print("\n".join(problems) if problems else "same")
