#!/usr/bin/python3
"""Checks that every picture and page the README links to exists in the
checkout, that no picture is an empty file, and that every command it shows
(scripts/... or ./scripts/...) is a program in scripts/. Prints each fault
and exits 1 when there is one.
Usage: check_readme.py <top of the checkout> [README, default README.md]"""
import os
import re
import sys
import urllib.parse

PICTURE_EXTENSIONS = (".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp")

# The end of an inline link or picture, "](target)" or "](target "title")",
# wherever its text starts: a picture inside a link's text is found too.
# The target is either <anything but a line break> or a run without spaces
# in which parentheses pair up.
INLINE = re.compile(
    r"\]\(\s*(?:<([^<>\n]*)>|((?:[^\s()<>]|\([^\s()]*\))*))"
    r"(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^()]*\)))?\s*\)")
# A reference, full [text][label] or collapsed [text][] (the text is the
# label); the text may hold one level of brackets (a picture in a link).
REFERENCE = re.compile(r"\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\[([^\[\]]*)\]")
# A reference definition: [label]: target, the target in angle brackets or
# without spaces, perhaps on the next line.
DEFINITION = re.compile(r"^ {0,3}\[([^\[\]]+)\]:[ \t]*\n?[ \t]*(?:<([^<>\n]*)>|(\S+))", re.MULTILINE)
# HTML pictures and links, the value in either quote or none.
HTML = re.compile(r"<(?:img|a|source)\b[^>]*?\b(?:src|href)\s*=\s*(?:\"([^\"]*)\"|'([^']*)'|([^\s\"'=<>`]+))",
                  re.IGNORECASE)
# Commands: scripts/<name> or ./scripts/<name> wherever it stands (code,
# text or a link), not a longer path that ends in scripts/.
COMMAND = re.compile(r"(?<![\w/.-])(?:\./)?scripts/([\w.-]+)")


def label_key(aLabel):
    # Labels match without regard to case or to runs of white space.
    return " ".join(aLabel.split()).casefold()


def first_group(aMatch):
    return next((group for group in aMatch.groups() if group is not None), "")


def link_targets(text):
    """Every link and picture target of the text, and every faulty reference."""
    targets = [first_group(match) for match in INLINE.finditer(text)]
    definitions = {}
    for match in DEFINITION.finditer(text):
        target = match.group(2) if match.group(2) is not None else match.group(3)
        definitions.setdefault(label_key(match.group(1)), target)
        targets.append(target)
    targets += [first_group(match) for match in HTML.finditer(text)]
    undefined = []
    for match in REFERENCE.finditer(text):
        label = match.group(2) if match.group(2).strip() else match.group(1)
        if label_key(label) not in definitions:
            undefined.append(label)
    return targets, undefined


def faults(top, readme):
    text = open(readme, encoding="utf-8").read()
    name = os.path.basename(readme)
    found = []
    targets, undefined = link_targets(text)
    for label in undefined:
        found.append("%s refers to [%s], which it does not define" % (name, label))
    pictures = 0
    for target in targets:
        target = target.strip()
        # Addresses, mail and anchors on the same page are not files here.
        if not target or re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target) or target.startswith(("#", "//")):
            continue
        path = urllib.parse.unquote(re.split(r"[?#]", target, maxsplit=1)[0])
        full = os.path.join(top, path)
        picture = path.lower().endswith(PICTURE_EXTENSIONS)
        if picture:
            pictures += 1
        if not os.path.exists(full):
            found.append("%s names %s, which does not exist" % (name, path))
        elif picture and (not os.path.isfile(full) or os.path.getsize(full) == 0):
            found.append("%s shows %s, which is an empty picture" % (name, path))
    if pictures == 0:
        found.append("%s shows no picture" % name)
    for command in sorted(set(COMMAND.findall(text))):
        path = os.path.join(top, "scripts", command)
        if not os.path.isfile(path):
            found.append("%s shows scripts/%s, which is not in scripts/" % (name, command))
        elif not os.access(path, os.X_OK):
            found.append("%s shows scripts/%s, which is not executable" % (name, command))
    return found


def main():
    top = sys.argv[1]
    readme = sys.argv[2] if len(sys.argv) > 2 else os.path.join(top, "README.md")
    found = faults(top, readme)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
