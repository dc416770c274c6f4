#!/usr/bin/python3
"""Runs the README check on a table of small READMEs in a checkout of its
own: each faulty one must give the fault named, each sound one none.
Prints each case that went wrong and exits 1 when there is one."""
import os
import sys
import tempfile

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


def make_checkout(top):
    os.makedirs(os.path.join(top, "docs", "images"))
    os.makedirs(os.path.join(top, "scripts"))
    png = b"\x89PNG\r\n\x1a\n"
    pictures = {
        "shot.png": png, "shot.jpeg": b"\xff\xd8\xff\xe0\x00\x10JFIF", "shot.JPG": b"\xff\xd8\xff\xdb",
        "shot.gif": b"GIF89a\x01\x00", "shot.webp": b"RIFF\x24\x00\x00\x00WEBPVP8 ",
        "shot.svg": b"<?xml version=\"1.0\"?>\n<!-- drawn -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
        # Pictures in name only: text, and PNG bytes under other extensions.
        "text.png": b"<html>not found</html>", "text.svg": b"<html><svg/></html>",
        "png.jpg": png, "png.gif": png, "png.webp": png,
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
