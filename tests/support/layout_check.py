#!/usr/bin/python3
"""Checks layout tables our writers produced in a real font.

Usage: layout_check.py WORKDIR < request.json

The request: {"glyphs": [name, ...], "advances": [n, ...],
              "unitsPerEm": 1000,
              "outlines": {"A": [[[x, y, on], ...], ...], ...},
              "pairs": false,
              "cmap": {"65": "A", ...},
              "tables": {"GPOS": hex, "GSUB": hex, "GDEF": hex},
              "shape": [{"text": "AVA", "features": "kern",
                         "options": "--script=cyrl"}, ...]}
or, starting from a font file: {"font": path, "tables": {...}, "shape": [...]}

A TrueType font is built with FontBuilder (or the given font is read):
glyphs with outlines take their quadratic contours, the others are boxes; the
tables are put in unchanged as raw tables and the font is saved. Then, each
part on lines of its own:

  ots: ok | failed
  shape N: name=advance name=advance ...   (hb-shape, one line per request;
                                           with "offsets": true a moved glyph
                                           is name=advance@dx,dy)
  --- pairs                                (when asked for)
  count, then "left right xadvance" per pair of the PairPos lookups, sorted;
  the first lookup with a pair wins it, as in shaping
  --- ttx
  the XML of GSUB, GPOS, GDEF and name (those the request holds) as ttx
  decompiles them (or its error)
"""
import json
import os
import subprocess
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen, TTGlyphPointPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def box(advance):
    pen = TTGlyphPen(None)
    if advance > 0:
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((advance - 50 if advance > 100 else advance, 700))
        pen.lineTo((advance - 50 if advance > 100 else advance, 0))
        pen.closePath()
    return pen.glyph()


def outline(contours):
    pen = TTGlyphPointPen(None)
    for contour in contours:
        pen.beginPath()
        for i, (x, y, on) in enumerate(contour):
            before = contour[i - 1][2]
            pen.addPoint((x, y), segmentType=None if not on else ("line" if before else "qcurve"))
        pen.endPath()
    return pen.glyph()


def build(request, path):
    glyphs = request["glyphs"]
    outlines = request.get("outlines", {})
    fb = FontBuilder(request.get("unitsPerEm", 1000), isTTF=True)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({int(k): v for k, v in request.get("cmap", {}).items()})
    fb.setupGlyf({name: outline(outlines[name]) if name in outlines else box(adv)
                  for name, adv in zip(glyphs, request["advances"])})

    def lsb(name, adv):
        if name in outlines:
            xs = [p[0] for c in outlines[name] for p in c]
            return min(xs) if xs else 0
        return 50 if adv > 0 else 0
    fb.setupHorizontalMetrics({name: (adv, lsb(name, adv)) for name, adv in zip(glyphs, request["advances"])})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Layout Check", "styleName": "Regular"})
    if request.get("fvar"):
        # One axis for feature variations: wght 100/400/900.
        fb.setupFvar([("wght", 100, 400, 900, "Weight")], [])
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    for tag, data in request.get("tables", {}).items():
        table = DefaultTable(tag)
        table.data = bytes.fromhex(data)
        fb.font[tag] = table
    fb.save(path)


def print_pairs(font):
    pairs = {}
    table = font["GPOS"].table if "GPOS" in font else None
    for lookup in table.LookupList.Lookup if table and table.LookupList else []:
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                sub = sub.ExtSubTable
            if not isinstance(sub, otTables.PairPos):
                continue
            if sub.Format == 1:
                for first, pairset in zip(sub.Coverage.glyphs, sub.PairSet):
                    for record in pairset.PairValueRecord:
                        value = getattr(record.Value1, "XAdvance", 0) if record.Value1 else 0
                        pairs.setdefault((first, record.SecondGlyph), value)
                continue
            seconds = {}
            for glyph, cls in sub.ClassDef2.classDefs.items():
                seconds.setdefault(cls, []).append(glyph)
            for first in sub.Coverage.glyphs:
                row = sub.Class1Record[sub.ClassDef1.classDefs.get(first, 0)]
                for cls, record in enumerate(row.Class2Record):
                    value = getattr(record.Value1, "XAdvance", 0) if record.Value1 else 0
                    if cls == 0 or value == 0:
                        continue
                    for second in seconds.get(cls, []):
                        pairs.setdefault((first, second), value)
    print(len(pairs))
    for (first, second), value in sorted(pairs.items()):
        print(first, second, value)


def replace_tables(request, path):
    from fontTools.ttLib import TTFont
    font = TTFont(request["font"])
    for tag, data in request.get("tables", {}).items():
        table = DefaultTable(tag)
        table.data = bytes.fromhex(data)
        font[tag] = table
    font.save(path)


def main():
    workdir = sys.argv[1]
    request = json.load(sys.stdin)
    path = os.path.join(workdir, "layout_check.ttf")
    if "font" in request:
        replace_tables(request, path)
    else:
        build(request, path)

    ots = subprocess.run(["ots-sanitize", path, os.path.join(workdir, "ots.ttf")],
                         capture_output=True, text=True)
    print("ots: ok" if ots.returncode == 0 else "ots: failed " + (ots.stdout + ots.stderr).replace("\n", " | "))

    for i, shape in enumerate(request.get("shape", [])):
        features = shape.get("features", "")
        options = shape.get("options", "").split()
        run = subprocess.run(["hb-shape", "--output-format=json", "--features=" + features] + options +
                             [path, shape["text"]], capture_output=True, text=True)
        if run.returncode != 0:
            print("shape %d: failed %s" % (i, run.stderr.strip()))
            continue
        glyphs = json.loads(run.stdout)
        # With "offsets", a glyph moved from its pen position also shows its
        # offset: name=advance@dx,dy.
        def glyph_text(g):
            text = "%s=%d" % (g["g"], g["ax"])
            if request.get("offsets") and (g["dx"] or g["dy"]):
                text += "@%d,%d" % (g["dx"], g["dy"])
            return text
        print("shape %d: %s" % (i, " ".join(glyph_text(g) for g in glyphs)))

    if request.get("pairs"):
        print("--- pairs")
        print_pairs(TTFont(path))

    tags = [t for t in ("GSUB", "GPOS", "GDEF", "name") if t in request.get("tables", {})]
    args = [sys.executable, "-m", "fontTools.ttx", "-q"]
    for tag in tags:
        args += ["-t", tag]
    ttx = subprocess.run(args + ["-o", "-", path], capture_output=True, text=True)
    print("--- ttx")
    print(ttx.stdout if ttx.returncode == 0 else "ttx failed: " + ttx.stderr)


if __name__ == "__main__":
    main()
