#!/usr/bin/python3
"""Builds data/accents.ttf: the twelve spacing diacritical marks that a
generated font receives when it has none of its own.

Every outline is drawn here from numbers of our own (stroke centre lines,
circles); no font file is opened. The marks are TrueType outlines at 2048
units per em, outer contours clockwise, holes counter-clockwise, the left side
bearing equal to xMin. The upper ten marks keep their ink between y 1150 and
1550; ogonek and cedilla hang below the baseline.

The time stamps are fixed, so fontTools writes the same bytes on every run:
    /usr/bin/python3 tools/accents_font/make_accents.py [OUTPUT]
(OUTPUT defaults to data/accents.ttf next to this folder's parent).
"""

import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 2048
# 2025-01-01 00:00 UTC in seconds since 1904-01-01.
TIMESTAMP = 3818534400

UPPER_INK = (1150, 1550)
MIN_SIDE_BEARING = 60


def stroke(points, width):
    """The outline of a polyline drawn with a pen of the given width: mitred
    joins, flat ends. Returns the polygon as (x, y) pairs."""
    half = width / 2.0
    normals = []
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        normals.append((-dy / length, dx / length))
    left, right = [], []
    for i, (x, y) in enumerate(points):
        if i == 0:
            nx, ny = normals[0]
            scale = half
        elif i == len(points) - 1:
            nx, ny = normals[-1]
            scale = half
        else:
            ax, ay = normals[i - 1]
            bx, by = normals[i]
            nx, ny = ax + bx, ay + by
            length = math.hypot(nx, ny)
            nx, ny = nx / length, ny / length
            # The mitre: the offset lines of both segments meet here.
            scale = half / (nx * ax + ny * ay)
        left.append((x + nx * scale, y + ny * scale))
        right.append((x - nx * scale, y - ny * scale))
    return left + right[::-1]


def sampled(function, start, stop, steps):
    return [function(start + (stop - start) * k / steps) for k in range(steps + 1)]


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2.0


def rounded(points):
    return [(int(round(x)), int(round(y))) for x, y in points]


def polygon(points, hole=False):
    """A contour of straight segments, turned clockwise (or counter-clockwise
    for a hole)."""
    points = rounded(points)
    if (signed_area(points) < 0) == hole:
        points = points[::-1]
    return ("lines", points)


def circle(cx, cy, r, hole=False):
    """A circle of eight quadratic arcs: on-curve points every 45 degrees,
    control points where the tangents meet."""
    reach = r / math.cos(math.pi / 8)
    direction = 1 if hole else -1  # clockwise in y-up coordinates for an outline
    points = []
    for k in range(8):
        a = direction * k * math.pi / 4
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        b = direction * (k + 0.5) * math.pi / 4
        points.append((cx + reach * math.cos(b), cy + reach * math.sin(b)))
    return ("curves", rounded(points))


def draw(contours):
    pen = TTGlyphPen(None)
    for kind, points in contours:
        if kind == "lines":
            pen.moveTo(points[0])
            for p in points[1:]:
                pen.lineTo(p)
        else:
            # On-curve, control, on-curve, control, ...: one arc per pair.
            pen.moveTo(points[0])
            for k in range(1, len(points), 2):
                pen.qCurveTo(points[k], points[(k + 1) % len(points)])
        pen.closePath()
    return pen.glyph()


def tilde_line(x):
    # One full wave: up to a hump, down to a trough, back up.
    return (x, 1350 + 95 * math.sin(2 * math.pi * (x - 110) / 480))


def breve_line(t):
    a = math.pi * t
    return (300 - 190 * math.cos(a), 1500 - 250 * math.sin(a))


def ogonek_line(t):
    # A hook hanging from the baseline to the left and curling back right.
    p0, p1, p2 = (330, 40), (120, -180), (420, -330)
    x = (1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0]
    y = (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1]
    return (x, y)


def cedilla_line(t):
    # A short stem down to (300, -80), then a bow open to the left about
    # (300, -190).
    if t < 0.2:
        return (300, 40 - 600 * t)
    a = math.pi / 2 - (t - 0.2) / 0.8 * math.pi * 1.2
    return (300 + 110 * math.cos(a), -190 + 110 * math.sin(a))


# Name, code point, advance width, contours.
MARKS = [
    ("grave", 0x0060, 600, [polygon(stroke([(200, 1500), (400, 1200)], 100))]),
    ("acute", 0x00B4, 600, [polygon(stroke([(400, 1500), (200, 1200)], 100))]),
    ("circumflex", 0x02C6, 700, [polygon(stroke([(130, 1210), (350, 1450), (570, 1210)], 100))]),
    ("tilde", 0x02DC, 700, [polygon(stroke(sampled(tilde_line, 110, 590, 16), 90))]),
    ("dieresis", 0x00A8, 700, [circle(220, 1350, 80), circle(480, 1350, 80)]),
    ("ring", 0x02DA, 700, [circle(350, 1350, 160), circle(350, 1350, 85, hole=True)]),
    ("ogonek", 0x02DB, 600, [polygon(stroke(sampled(ogonek_line, 0, 1, 16), 90))]),
    ("cedilla", 0x00B8, 600, [polygon(stroke(sampled(cedilla_line, 0, 1, 16), 80))]),
    ("breve", 0x02D8, 700, [polygon(stroke(sampled(breve_line, 0, 1, 16), 90))]),
    ("caron", 0x02C7, 700, [polygon(stroke([(130, 1500), (350, 1260), (570, 1500)], 100))]),
    ("hungarumlaut", 0x02DD, 800,
     [polygon(stroke([(330, 1510), (200, 1200)], 90)), polygon(stroke([(600, 1510), (470, 1200)], 90))]),
    ("dotaccent", 0x02D9, 600, [circle(300, 1350, 90)]),
]


def build(path):
    order = [".notdef"] + [name for name, _, _, _ in MARKS]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    for name, _, _, contours in MARKS:
        glyphs[name] = draw(contours)

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({codepoint: name for name, codepoint, _, _ in MARKS})
    builder.setupGlyf(glyphs)
    glyf = builder.font["glyf"]
    metrics = {".notdef": (600, 0)}
    for name, codepoint, advance, _ in MARKS:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        assert 600 <= advance <= 1000, name
        assert glyph.xMin >= MIN_SIDE_BEARING and advance - glyph.xMax >= MIN_SIDE_BEARING, name
        if name in ("ogonek", "cedilla"):
            assert glyph.yMin + glyph.yMax < 0, name
        else:
            assert UPPER_INK[0] <= glyph.yMin and glyph.yMax <= UPPER_INK[1], (name, glyph.yMin, glyph.yMax)
        metrics[name] = (advance, glyph.xMin)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=1900, descent=-500)
    builder.setupNameTable({"familyName": "Quillane Accents", "styleName": "Regular",
                            "copyright": "Drawn for Quillane"})
    builder.setupOS2(sTypoAscender=1550, sTypoDescender=-450, usWinAscent=1900, usWinDescent=500)
    builder.setupPost()
    builder.setupMaxp()
    builder.updateHead(created=TIMESTAMP, modified=TIMESTAMP, flags=3)
    builder.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "data", "accents.ttf")
    build(sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(default))


if __name__ == "__main__":
    main()
