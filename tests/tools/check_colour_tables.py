# Decodes the COLR, CPAL and SVG tables of a written font and compares them
# with what was put in, given as JSON: {"layers": {base glyph id: [[layer
# glyph id, palette index], ...]}, "palettes": [[[r, g, b, a], ...], ...],
# "svg": [[start, end, document text], ...]}. Prints "same" or the problems.
import json
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], checkChecksums=2)
expected = json.load(open(sys.argv[2], encoding="utf-8"))
problems = []

layers = {}
for base, records in font["COLR"].ColorLayers.items():
    layers[str(font.getGlyphID(base))] = [[font.getGlyphID(r.name), r.colorID] for r in records]
if layers != expected["layers"]:
    problems.append("layers: %s" % layers)

palettes = [[[c.red, c.green, c.blue, c.alpha] for c in palette] for palette in font["CPAL"].palettes]
if palettes != expected["palettes"]:
    problems.append("palettes: %s" % palettes)

documents = []
for doc in font["SVG "].docList:
    data = doc.data if isinstance(doc.data, str) else doc.data.decode("utf-8")
    documents.append([doc.startGlyphID, doc.endGlyphID, data])
if documents != expected["svg"]:
    problems.append("svg: %s" % documents)
print("\n".join(problems) if problems else "same")
