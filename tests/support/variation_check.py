#!/usr/bin/python3
"""Answers the variation tests' questions with fontTools.

Usage: variation_check.py COMMAND [ARGS]; input is JSON on stdin where a
command takes one, output is JSON on stdout.

  scalars        {"cases": [[location, start, peak, end], ...]}  -> [scalar, ...]
  packed         {"points": [[count, hex], ...], "deltas": [[count, hex], ...],
                  "encodePoints": [[n, ...], ...], "encodeDeltas": [[n, ...], ...]}
                 -> {"points": [[n, ...] | "all"], "deltas": [[n, ...]],
                     "encodedPoints": [hex], "encodedDeltas": [hex]}
  iup            {"coords": [[x, y], ...], "ends": [...], "cases": [[[dx, dy] | null, ...], ...]}
                 -> [[[dx, dy], ...], ...]
  gvar           {"axes": [tag], "pointCount": n, "sharedTuples": [[...]], "hex": data}
                 -> [{"peak": {...}, "start": ..., "end": ..., "deltas": [[dx, dy] | null]}]
  phantom        -> the instanced metrics of a one-glyph font with phantom deltas
  instances FONT LOCATIONS_JSON OUT_JSON
                 writes per location the instanced points, component offsets and
                 advance of every glyph
  varstore       {"hex": store, "axes": n, "locations": [[...]], "indexes": [[outer, inner]]}
                 -> {"regions": n, "data": [{"wordCount": w, "regions": [...], "rows": [[...]]}],
                     "deltas": [[delta per index] per location]}
  deltasetmap    {"hex": map} -> [[outer, inner], ...]
  rebuild FONT GVAR_DIR OUT_FONT
                 puts our per-glyph gvar data and shared tuples into the font
                 (HVAR removed) and writes it
"""
import json
import sys


def scalars(request):
    from fontTools.varLib.models import supportScalar
    result = []
    for location, start, peak, end in request["cases"]:
        axes = [str(i) for i in range(len(location))]
        loc = {a: v for a, v in zip(axes, location)}
        support = {a: (s, p, e) for a, s, p, e in zip(axes, start, peak, end)}
        result.append(supportScalar(loc, support, ot=True))
    return result


def packed(request):
    from fontTools.ttLib.tables.TupleVariation import TupleVariation
    out = {"points": [], "deltas": [], "encodedPoints": [], "encodedDeltas": []}
    for count, data in request.get("points", []):
        points, _ = TupleVariation.decompilePoints_(count, bytes.fromhex(data), 0, "gvar")
        out["points"].append(list(points))
    for count, data in request.get("deltas", []):
        deltas, _ = TupleVariation.decompileDeltas_(count, bytes.fromhex(data), 0)
        out["deltas"].append(list(deltas))
    for points in request.get("encodePoints", []):
        out["encodedPoints"].append(TupleVariation.compilePoints(set(points)).hex())
    for deltas in request.get("encodeDeltas", []):
        out["encodedDeltas"].append(bytes(TupleVariation.compileDeltaValues_(deltas)).hex())
    return out


def iup(request):
    from fontTools.varLib.iup import iup_delta
    # iup_delta wants the four phantom points after the contours.
    coords = [tuple(c) for c in request["coords"]] + [(0, 0)] * 4
    ends = request["ends"]
    result = []
    for case in request["cases"]:
        deltas = [tuple(d) if d is not None else None for d in case] + [(0, 0)] * 4
        result.append([list(d) for d in iup_delta(deltas, coords, ends)][:-4])
    return result


def gvar(request):
    from fontTools.ttLib.tables.TupleVariation import decompileTupleVariationStore
    data = bytes.fromhex(request["hex"])
    axes = request["axes"]
    shared = [{a: v for a, v in zip(axes, t)} for t in request["sharedTuples"]]
    count = (data[0] << 8) | data[1]
    offset = (data[2] << 8) | data[3]
    variations = decompileTupleVariationStore("gvar", axes, count, request["pointCount"], shared, data, 4, offset)
    result = []
    for v in variations:
        result.append({
            "axes": {a: list(r) for a, r in v.axes.items()},
            "deltas": [list(d) if d is not None else None for d in v.coordinates],
        })
    return result


def phantom_font():
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib.tables.TupleVariation import TupleVariation
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "box"])
    fb.setupCharacterMap({0x41: "box"})
    glyphs = {}
    for name in (".notdef", "box"):
        pen = TTGlyphPen(None)
        pen.moveTo((100, 0))
        pen.lineTo((100, 700))
        pen.lineTo((400, 700))
        pen.lineTo((400, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({".notdef": (500, 100), "box": (500, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupVerticalMetrics({".notdef": (1000, 100), "box": (1000, 100)})
    fb.setupVerticalHeader(ascent=500, descent=-500)
    fb.setupNameTable({"familyName": "Phantom", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.setupFvar([("wght", 400, 400, 900, "Weight")], [])
    deltas = [(0, 0)] * 4 + [(10, 0), (50, 0), (0, 20), (0, -30)]
    fb.setupGvar({"box": [TupleVariation({"wght": (0, 1, 1)}, deltas)]})
    return fb.font


def phantom(_request):
    from fontTools.varLib.instancer import instantiateVariableFont
    font = phantom_font()
    instance = instantiateVariableFont(font, {"wght": 900})
    glyph = instance["glyf"]["box"]
    glyph.recalcBounds(instance["glyf"])
    advance, lsb = instance["hmtx"]["box"]
    height, tsb = instance["vmtx"]["box"]
    return {"advance": advance, "lsb": lsb, "xMin": glyph.xMin, "advanceHeight": height, "tsb": tsb,
            "yMax": glyph.yMax}


def glyph_points(font, name):
    glyf = font["glyf"]
    glyph = glyf[name]
    if glyph.isComposite():
        return [[c.x, c.y] for c in glyph.components]
    if glyph.numberOfContours == 0:
        return []
    coords, _, _ = glyph.getCoordinates(glyf)
    return [list(c) for c in coords]


def instances(font_file, locations_file, out_file):
    from fontTools.ttLib import TTFont
    from fontTools.varLib.instancer import instantiateVariableFont
    locations = json.load(open(locations_file))
    result = []
    for location in locations:
        font = TTFont(font_file)
        # Only outlines and advances are compared: the layout tables, whose
        # merging is most of the instancer's time, are left out unread.
        for tag in ("GSUB", "GPOS", "GDEF", "JSTF", "BASE"):
            if tag in font:
                del font[tag]
        instance = instantiateVariableFont(font, location, inplace=True)
        order = instance.getGlyphOrder()
        result.append([{"points": glyph_points(instance, name), "advance": instance["hmtx"][name][0]}
                       for name in order])
    json.dump(result, open(out_file, "w"))


def rebuild(font_file, gvar_dir, out_file):
    import os
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.tables.TupleVariation import decompileTupleVariationStore
    font = TTFont(font_file)
    axes = [a.axisTag for a in font["fvar"].axes]
    shared_data = open(os.path.join(gvar_dir, "shared.bin"), "rb").read()
    n = len(axes)
    shared = []
    for i in range(0, len(shared_data), 2 * n):
        values = []
        for j in range(n):
            raw = int.from_bytes(shared_data[i + 2 * j:i + 2 * j + 2], "big", signed=True)
            values.append(raw / 16384)
        shared.append(dict(zip(axes, values)))
    gvar_table = font["gvar"]
    glyf = font["glyf"]
    for gid, name in enumerate(font.getGlyphOrder()):
        path = os.path.join(gvar_dir, "%d.bin" % gid)
        data = open(path, "rb").read() if os.path.exists(path) else b""
        if not data:
            gvar_table.variations[name] = []
            continue
        count = (data[0] << 8) | data[1]
        offset = (data[2] << 8) | data[3]
        glyph = glyf[name]
        if glyph.isComposite():
            point_count = len(glyph.components) + 4
        elif glyph.numberOfContours <= 0:
            point_count = 4
        else:
            point_count = len(glyph.coordinates) + 4
        variations = decompileTupleVariationStore("gvar", axes, count, point_count, shared, data, 4, offset)
        gvar_table.variations[name] = variations
    if "HVAR" in font:
        del font["HVAR"]
    font.save(out_file)


class _NoFont:
    lazy = False
    isLoaded = staticmethod(lambda tag: False)


def _reader(data):
    from fontTools.ttLib.tables.otConverters import OTTableReader
    return OTTableReader(bytes.fromhex(data))


def varstore(request):
    from fontTools.ttLib.tables import otTables
    from fontTools.varLib.varStore import VarStoreInstancer
    store = otTables.VarStore()
    store.decompile(_reader(request["hex"]), _NoFont())
    axes = [str(i) for i in range(request["axes"])]
    out = {"regions": len(store.VarRegionList.Region), "data": [], "deltas": []}
    for data in store.VarData:
        out["data"].append({"wordCount": data.NumShorts, "regions": list(data.VarRegionIndex),
                            "rows": [list(row) for row in data.Item]})
    fvar_axes = []
    for tag in axes:
        class Axis:
            pass
        axis = Axis()
        axis.axisTag = tag
        fvar_axes.append(axis)
    for location in request.get("locations", []):
        instancer = VarStoreInstancer(store, fvar_axes, dict(zip(axes, location)))
        out["deltas"].append([instancer[(outer << 16) | inner] for outer, inner in request["indexes"]])
    return out


def deltasetmap(request):
    from fontTools.ttLib.tables import otTables
    index_map = otTables.DeltaSetIndexMap()
    index_map.decompile(_reader(request["hex"]), _NoFont())
    return [[v >> 16, v & 0xFFFF] for v in index_map.mapping]


def main():
    command = sys.argv[1]
    if command == "instances":
        instances(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    if command == "rebuild":
        rebuild(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    request = json.load(sys.stdin) if command != "phantom" else None
    handlers = {"scalars": scalars, "packed": packed, "iup": iup, "gvar": gvar, "phantom": phantom,
                "varstore": varstore, "deltasetmap": deltasetmap}
    json.dump(handlers[command](request), sys.stdout)


if __name__ == "__main__":
    main()
