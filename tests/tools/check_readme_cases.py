#!/usr/bin/python3
"""Runs the README check on a table of small READMEs in a checkout of its
own: each faulty one must give the fault named, each sound one none.
Prints each case that went wrong and exits 1 when there is one."""
import os
import struct
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_readme  # noqa: E402

# Every snippet gets this picture too, so that only its own fault shows.
PICTURE = "![Main window](docs/images/shot.png)\n"

# (snippet, the text a fault must hold; None when the snippet is sound)
CASES = [
    # Each link and picture form, naming a file that is not there.
    ("![p](docs/images/gone.png)", "docs/images/gone.png, which does not exist"),
    ("![p][shot]\n\n[shot]: docs/images/gone.png", "docs/images/gone.png, which does not exist"),
    ("See [how it builds][b].\n\n[b]: <docs/gone.md> \"Build\"", "docs/gone.md, which does not exist"),
    ("See [the build][].\n\n[The  Build]:\n    docs/gone.md", "docs/gone.md, which does not exist"),
    ("![p][nowhere]", "refers to [nowhere], which it does not define"),
    ("<img src='docs/images/gone.png' alt='p'>", "docs/images/gone.png, which does not exist"),
    ("<IMG alt=\"p\" SRC=docs/images/gone.png>", "docs/images/gone.png, which does not exist"),
    ("<a href=\"docs/gone.md\">build</a>", "docs/gone.md, which does not exist"),
    ("[build](<docs/gone file.md>)", "docs/gone file.md, which does not exist"),
    ("![p](<docs/images/gone shot.png> 'the shot')", "docs/images/gone shot.png, which does not exist"),
    ("[![p](docs/images/shot.png)](docs/gone.md)", "docs/gone.md, which does not exist"),
    # Commands, with and without ./ in front.
    ("Run `./scripts/gone.sh`.", "scripts/gone.sh, which is not in scripts/"),
    ("    ./scripts/plain.sh --now", "scripts/plain.sh, which is not executable"),
    ("    scripts/gone.sh", "scripts/gone.sh, which is not in scripts/"),
    # A picture of no bytes, in each form.
    ("![p](docs/images/empty.png)", "docs/images/empty.png, which is an empty picture"),
    ("![p][e]\n\n[e]: docs/images/empty.png", "docs/images/empty.png, which is an empty picture"),
    ("<img src=\"docs/images/empty.png\">", "docs/images/empty.png, which is an empty picture"),
    # Sound: every form naming what is there, and what is no file here.
    ("![p](./docs/images/shot.png \"the shot\") and [build](docs/build.md#tests)", None),
    ("[build][b] and ![p][shot]\n\n[b]: docs/build.md\n[Shot]: <docs/images/shot.png>", None),
    ("<img src='docs/images/shot.png'> <img src=\"docs/images/shot.png\" width=\"400\">", None),
    ("[notes](<docs/my notes.md>) and [notes again](docs/my%20notes.md)", None),
    ("    ./scripts/run.sh\n    scripts/run.sh\n\nMore in fuzz/scripts/x or ../scripts/y.", None),
    ("## Quick start\n\n[site](https://example.org/a.png), [mail](mailto:a@example.org), [up](#quick-start), "
     "<https://example.org>", None),
    ("## Where\n\n[Where](#where) [it][] is: [it]\n\n[it]: docs/build.md", None),
    # A picture that is not a picture of its extension.
    ("![p](docs/images/text.png)", "docs/images/text.png, which is not a PNG picture"),
    ("![p][t]\n\n[t]: docs/images/png.jpg", "docs/images/png.jpg, which is not a JPEG picture"),
    ("<img src=\"docs/images/png.gif\">", "docs/images/png.gif, which is not a GIF picture"),
    ("![p](docs/images/text.svg)", "docs/images/text.svg, which is not an SVG picture"),
    ("![p](docs/images/png.webp)", "docs/images/png.webp, which is not a WebP picture"),
    # Sound: a picture of each kind.
    ("![a](docs/images/shot.jpeg) ![b](docs/images/shot.gif) ![c](docs/images/shot.svg) "
     "![d](docs/images/shot.webp) ![e](docs/images/shot.JPG)", None),
    # Pictures with the right first bytes that do not read to their end.
    ("![p](docs/images/cut.png)", "docs/images/cut.png, which cannot be read to its end as PNG: its IDAT chunk runs "
     "past the end of the file"),
    ("![p](docs/images/garbage.png)", "docs/images/garbage.png, which cannot be read to its end as PNG: its image "
     "data is damaged"),
    ("![p](docs/images/short.png)", "docs/images/short.png, which cannot be read to its end as PNG: its image data "
     "holds fewer bytes than its rows"),
    ("![p](docs/images/unended.png)", "docs/images/unended.png, which cannot be read to its end as PNG: its image "
     "data stops short"),
    ("![p](docs/images/long.png)", "docs/images/long.png, which cannot be read to its end as PNG: its image data "
     "holds more than its rows"),
    ("![p](docs/images/crc.png)", "docs/images/crc.png, which cannot be read to its end as PNG: the CRC of its IDAT "
     "chunk is wrong"),
    ("![p](docs/images/noend.png)", "docs/images/noend.png, which cannot be read to its end as PNG: it ends before "
     "its IEND chunk"),
    ("![p](docs/images/header.jpg)", "docs/images/header.jpg, which cannot be read to its end as JPEG: a segment "
     "runs past the end of the file"),
    ("![p](docs/images/cut.jpg)", "docs/images/cut.jpg, which cannot be read to its end as JPEG: its scan data "
     "stops short"),
    ("![p](docs/images/cut.gif)", "docs/images/cut.gif, which cannot be read to its end as GIF: it ends before its "
     "trailer"),
    ("![p](docs/images/cut.webp)", "docs/images/cut.webp, which cannot be read to its end as WebP: its length is "
     "not the file's"),
    ("![p](docs/images/cut.svg)", "docs/images/cut.svg, which cannot be read to its end as SVG: its XML is not "
     "whole"),
    # Sound: an interlaced PNG, and a JPEG with stuffed bytes and a restart
    # in its scan.
    ("![p](docs/images/interlaced.png) ![q](docs/images/restart.jpg)", None),
    # Anchors no heading makes, on this page and on another.
    ("## Quick start\n\n[up](#quick-start-1)", "README.md#quick-start-1, which has no such heading"),
    ("[up](#gone)", "README.md#gone, which has no such heading"),
    ("[tests](docs/build.md#gone)", "docs/build.md#gone, which has no such heading"),
    ("[x](<docs/my notes.md#Gone Away>)", "docs/my notes.md#Gone Away, which has no such heading"),
    ("```\n## Fenced\n```\n\n[f](#fenced)", "README.md#fenced, which has no such heading"),
    ("    ## Indented\n\n[f](#indented)", "README.md#indented, which has no such heading"),
    # Sound anchors as GitHub makes them: case, punctuation, code, links,
    # emphasis, repeats, setext headings, HTML ids, other pages.
    ("## What it doesn't do (yet)\n\n[a](#what-it-doesnt-do-yet)", None),
    ("## The `--tests` option & *more*\n\n[a](#the---tests-option--more)", None),
    ("### [Build](docs/build.md) on Debian 12 ##\n\n[a](#build-on-debian-12) [b](#Build-On-Debian-12)", None),
    ("## Notes\n\n## Notes\n\n[a](#notes) [b](#notes-1)", None),
    ("Step one\n--------\n\n[a](#step-one)", None),
    ("## Caf\u00e9 snake_case\n\n[a](#caf%C3%A9-snake_case) [b](#café-snake_case)", None),
    ("<a name=\"top\"></a><p id='here'>x</p>\n\n[a](#top) [b](#here)", None),
    ("[t](docs/build.md#tests) [n](<docs/my notes.md#notes>)", None),
]


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, data, interlace=0, end=True):
    """An 8-bit RGB PNG of the image data given (None: zlib of its rows)."""
    if data is None:
        data = zlib.compress(b"".join(b"\x00" + b"\x80" * 3 * width for _ in range(height)))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data) +
            (png_chunk(b"IEND", b"") if end else b""))


# A baseline JPEG's segments around a scan of the bytes given.
JPEG_HEAD = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
             b"\xff\xc0\x00\x11\x08\x00\x01\x00\x01\x03\x01\x11\x00\x02\x11\x01\x03\x11\x01"
             b"\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00")
# A GIF of one pixel with a two-colour table, without its trailer.
GIF_BODY = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
            b"\x21\xfe\x03abc\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00")


def make_checkout(top):
    os.makedirs(os.path.join(top, "docs", "images"))
    os.makedirs(os.path.join(top, "scripts"))
    shot = png(2, 2, None)
    rows = zlib.compress(b"\x00" + b"\x80" * 6)
    jpeg = JPEG_HEAD + b"\x12\x34\xff\xd9"
    pictures = {
        "shot.png": shot, "shot.jpeg": jpeg, "shot.JPG": jpeg, "shot.gif": GIF_BODY + b"\x3b",
        "shot.webp": b"RIFF\x10\x00\x00\x00WEBPVP8 \x04\x00\x00\x00\x01\x02\x03\x04",
        "shot.svg": b"<?xml version=\"1.0\"?>\n<!-- drawn -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
        # Pictures in name only: text, and PNG bytes under other extensions.
        "text.png": b"<html>not found</html>", "text.svg": b"<html><svg/></html>",
        "png.jpg": shot, "png.gif": shot, "png.webp": shot,
        # Right first bytes, but the rest cut off, damaged or missing.
        "cut.png": shot[:len(shot) - 20], "garbage.png": png(2, 2, b"\x78\x9c" + b"\xa5\x5a" * 8),
        "short.png": png(2, 2, rows), "unended.png": png(2, 2, zlib.compress(b"\x00" * 14)[:-6]),
        "long.png": png(2, 2, zlib.compress(b"\x00" * 15)), "noend.png": png(2, 2, None, end=False),
        "crc.png": shot[:41] + bytes([shot[41] ^ 1]) + shot[42:],
        "header.jpg": b"\xff\xd8\xff\xe0\x00\x10JFIF", "cut.jpg": JPEG_HEAD + b"\x12\x34",
        "cut.gif": GIF_BODY, "cut.webp": b"RIFF\x24\x00\x00\x00WEBPVP8 ",
        "cut.svg": b"<svg xmlns=\"http://www.w3.org/2000/svg\"><rect",
        # Sound ones a simpler reader would refuse.
        "interlaced.png": png(1, 1, zlib.compress(b"\x00\x80\x80\x80"), interlace=1),
        "restart.jpg": JPEG_HEAD + b"\x12\xff\x00\x34\xff\xd0\x56\xff\xff\xd9",
    }
    for name, data in pictures.items():
        with open(os.path.join(top, "docs", "images", name), "wb") as f:
            f.write(data)
    open(os.path.join(top, "docs", "images", "empty.png"), "wb").close()
    for name in ("build.md", "my notes.md"):
        with open(os.path.join(top, "docs", name), "w") as f:
            f.write("# Notes\n\n## Tests\n")
    for name, mode in (("run.sh", 0o755), ("plain.sh", 0o644)):
        path = os.path.join(top, "scripts", name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(path, mode)


def main():
    wrong = []
    with tempfile.TemporaryDirectory() as top:
        make_checkout(top)
        readme = os.path.join(top, "README.md")
        for snippet, expected in CASES:
            with open(readme, "w", encoding="utf-8") as f:
                f.write("# Quillane\n\n" + PICTURE + "\n" + snippet + "\n")
            found = check_readme.faults(top, readme)
            if expected is None and found:
                wrong.append("%r: no fault expected, got %s" % (snippet, found))
            elif expected is not None and not any(expected in line for line in found):
                wrong.append("%r: expected a fault with %r, got %s" % (snippet, expected, found))
    for line in wrong:
        print(line)
    print("%d of %d cases right" % (len(CASES) - len(wrong), len(CASES)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
