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
    ("[site](https://example.org/a.png), [mail](mailto:a@example.org), [up](#quick-start), <https://example.org>",
     None),
    ("[Where](#where) [it][] is: [it]\n\n[it]: docs/build.md", None),
]


def make_checkout(top):
    os.makedirs(os.path.join(top, "docs", "images"))
    os.makedirs(os.path.join(top, "scripts"))
    with open(os.path.join(top, "docs", "images", "shot.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
    open(os.path.join(top, "docs", "images", "empty.png"), "wb").close()
    for name in ("build.md", "my notes.md"):
        with open(os.path.join(top, "docs", name), "w") as f:
            f.write("# Notes\n")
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
