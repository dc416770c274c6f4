#!/usr/bin/python3
"""Draws the program's own pictures into data/images/ (PNG, standard library
only): the logo, the instruction picture and the three step images at
71 x 100 and 142 x 200 pixels, each also in a "@2x" form of twice the
pixels for screens of device pixel ratio 2. Shapes are filled polygons, drawn at four
times the size and averaged down for smooth edges."""
import math
import os
import struct
import zlib

SS = 4  # supersampling factor


class Canvas:
    def __init__(self, w, h, bg, k=1):
        """k: every size and coordinate drawn is multiplied by k (2 for the
        @2x forms)."""
        self.k = k
        w, h = int(w * k), int(h * k)
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [list(bg) for _ in range(self.W * self.H)]

    def polygon(self, pts, color, scale=1.0):
        """Fills a polygon given in output pixels (even-odd rule)."""
        pts = [(x * SS * scale * self.k, y * SS * scale * self.k) for x, y in pts]
        ys = [p[1] for p in pts]
        for Y in range(max(0, int(min(ys))), min(self.H, int(max(ys)) + 1)):
            yc = Y + 0.5
            xs = []
            for i in range(len(pts)):
                (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
                if (y1 <= yc < y2) or (y2 <= yc < y1):
                    xs.append(x1 + (yc - y1) * (x2 - x1) / (y2 - y1))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for X in range(max(0, int(a + 0.5)), min(self.W, int(b + 0.5))):
                    self.px[Y * self.W + X] = list(color)

    def rect(self, x, y, w, h, color, scale=1.0):
        self.polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], color, scale)

    def line(self, x1, y1, x2, y2, width, color, scale=1.0):
        dx, dy = x2 - x1, y2 - y1
        n = math.hypot(dx, dy) or 1
        ox, oy = -dy / n * width / 2, dx / n * width / 2
        ex, ey = dx / n * width / 2, dy / n * width / 2
        self.polygon([(x1 + ox - ex, y1 + oy - ey), (x2 + ox + ex, y2 + oy + ey),
                      (x2 - ox + ex, y2 - oy + ey), (x1 - ox - ex, y1 - oy - ey)], color, scale)

    def stroke(self, pts, width, color, scale=1.0):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], width, color, scale)

    def save(self, name):
        rows = []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for j in range(SS):
                    for i in range(SS):
                        p = self.px[(y * SS + j) * self.W + x * SS + i]
                        for k in range(4):
                            acc[k] += p[k]
                row += bytes(v // (SS * SS) for v in acc)
            rows.append(bytes(row))
        raw = zlib.compress(b"".join(rows), 9)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
        with open(name, "wb") as f:
            f.write(png)


INK = (24, 48, 110, 255)
GREY = (120, 120, 120, 255)
PAPER = (255, 255, 255, 255)
SKY = (166, 202, 240, 255)
GREEN = (40, 150, 60, 255)
RED = (200, 30, 30, 255)
NONE = (255, 255, 255, 0)


def quill(c, s, x0, y0):
    """A feather with its nib at the lower left."""
    c.polygon([(x0, y0 + 60), (x0 + 14, y0 + 30), (x0 + 40, y0 + 8), (x0 + 58, y0),
               (x0 + 50, y0 + 18), (x0 + 26, y0 + 42)], INK, s)
    c.line(x0 + 2, y0 + 58, x0 + 46, y0 + 12, 1.5, PAPER, s)


def logo(path, k=1):
    c = Canvas(200, 64, NONE, k)
    quill(c, 1, 6, 2)
    # A handwritten-looking swash under the quill.
    wave = [(70 + t * 2, 40 + 10 * math.sin(t / 4.0)) for t in range(60)]
    c.stroke(wave, 5, INK)
    c.stroke([(70, 56), (190, 56)], 2, SKY)
    c.save(path)


def page(c, s, grid):
    c.rect(6, 4, 59, 84, GREY, s)
    c.rect(7, 5, 57, 82, PAPER, s)
    c.rect(10, 8, 51, 10, SKY, s)
    if grid:
        for i in range(6):
            c.line(10 + i * 10.2, 20, 10 + i * 10.2, 84, 0.8, GREY, s)
        for j in range(5):
            c.line(10, 20 + j * 16, 61, 20 + j * 16, 0.8, GREY, s)


def step_images(folder):
    # The large picture is the small one's double; its own double serves
    # large steps on a screen of device pixel ratio 2.
    for size, s in (("s", 1), ("l", 2), ("l@2x", 4)):
        c = Canvas(71 * s, 100 * s, NONE)
        page(c, s, True)
        c.save(os.path.join(folder, "step1%s.png" % size))
        c = Canvas(71 * s, 100 * s, NONE)
        page(c, s, True)
        for cx in (15, 35, 46):
            for cy in (26, 58):
                c.stroke([(cx, cy + 10), (cx + 3, cy), (cx + 6, cy + 10)], 1.6, INK, s)
        quill(c, s * 0.6, 60, 90)
        c.save(os.path.join(folder, "step2%s.png" % size))
        c = Canvas(71 * s, 100 * s, NONE)
        c.rect(4, 10, 63, 80, SKY, s)
        # A bold "a" made of an open bowl and a stem.
        bowl = [(40 + 16 * math.cos(a / 10.0), 58 + 14 * math.sin(a / 10.0)) for a in range(8, 56)]
        c.stroke(bowl, 7, INK, s)
        c.stroke([(52, 34), (52, 74)], 7, INK, s)
        c.save(os.path.join(folder, "step3%s.png" % size))


def instruction(path, k=1):
    c = Canvas(360, 120, PAPER, k)
    for n, (x, good) in enumerate(((10, True), (130, True), (250, False))):
        c.rect(x, 8, 100, 104, (0, 0, 0, 255))
        c.rect(x + 1, 9, 98, 102, PAPER)
        c.line(x, 28, x + 100, 28, 1, (0, 0, 0, 255))
        for y in (52, 70, 92):
            c.line(x + 2, y, x + 98, y, 1, SKY)
        if good:
            c.stroke([(x + 30, 92), (x + 50, 38), (x + 70, 92)], 5, INK)
            c.stroke([(x + 37, 74), (x + 63, 74)], 5, INK)
            c.stroke([(x + 80, 14), (x + 85, 20), (x + 95, 10)], 3, GREEN)
        else:
            c.stroke([(x + 20, 118), (x + 50, 2), (x + 84, 118)], 5, INK)
            c.stroke([(x + 80, 10), (x + 95, 22)], 3, RED)
            c.stroke([(x + 95, 10), (x + 80, 22)], 3, RED)
    c.save(path)


if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "images")
    os.makedirs(folder, exist_ok=True)
    logo(os.path.join(folder, "logo.png"))
    logo(os.path.join(folder, "logo@2x.png"), 2)
    instruction(os.path.join(folder, "instruction.png"))
    instruction(os.path.join(folder, "instruction@2x.png"), 2)
    step_images(folder)
