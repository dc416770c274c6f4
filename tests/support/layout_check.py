#!/usr/bin/python3
"""Checks layout tables our writers produced in a real font.

Usage: layout_check.py WORKDIR < request.json

The request: {"glyphs": [name, ...], "advances": [n, ...],
              "cmap": {"65": "A", ...},
              "tables": {"GPOS": hex, "GSUB": hex, "GDEF": hex},
              "shape": [{"text": "AVA", "features": "kern",
                         "options": "--script=cyrl"}, ...]}
or, starting from a font file: {"font": path, "tables": {...}, "shape": [...]}

A TrueType font of box glyphs is built with FontBuilder (or the given font
is read); the tables are put in unchanged as raw tables and the font is
saved. Then, each part on lines of its own:

  ots: ok | failed
  shape N: name=advance name=advance ...   (hb-shape, one line per request)
  --- ttx
  the XML of GSUB, GPOS and GDEF as ttx decompiles them (or its error)
"""
import json
import os
import subprocess
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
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


def build(request, path):
    glyphs = request["glyphs"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({int(k): v for k, v in request.get("cmap", {}).items()})
    fb.setupGlyf({name: box(adv) for name, adv in zip(glyphs, request["advances"])})
    fb.setupHorizontalMetrics({name: (adv, 50 if adv > 0 else 0) for name, adv in zip(glyphs, request["advances"])})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Layout Check", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    for tag, data in request.get("tables", {}).items():
        table = DefaultTable(tag)
        table.data = bytes.fromhex(data)
        fb.font[tag] = table
    fb.save(path)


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
        print("shape %d: %s" % (i, " ".join("%s=%d" % (g["g"], g["ax"]) for g in glyphs)))

    tags = [t for t in ("GSUB", "GPOS", "GDEF") if t in request.get("tables", {})]
    args = [sys.executable, "-m", "fontTools.ttx", "-q"]
    for tag in tags:
        args += ["-t", tag]
    ttx = subprocess.run(args + ["-o", "-", path], capture_output=True, text=True)
    print("--- ttx")
    print(ttx.stdout if ttx.returncode == 0 else "ttx failed: " + ttx.stderr)


if __name__ == "__main__":
    main()
