#!/usr/bin/python3
"""Checks that every picture and page the README links to exists in the
checkout, and that every command it shows (scripts/...) is a program in
scripts/. Prints each fault and exits 1 when there is one.
Usage: check_readme.py <top of the checkout> [README, default README.md]"""
import os
import re
import sys


def faults(top, readme):
    text = open(readme, encoding="utf-8").read()
    found = []
    # Markdown pictures and links, and HTML pictures: local targets only.
    targets = re.findall(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)", text)
    targets += re.findall(r"<img\s[^>]*src=\"([^\"]+)\"", text)
    pictures = 0
    for target in targets:
        if re.match(r"[a-z]+:", target) or target.startswith("#"):
            continue
        path = target.split("#", 1)[0]
        if path.lower().endswith((".png", ".jpg", ".jpeg", ".gif", ".svg")):
            pictures += 1
        if not os.path.exists(os.path.join(top, path)):
            found.append("%s names %s, which does not exist" % (os.path.basename(readme), path))
    if pictures == 0:
        found.append("%s shows no picture" % os.path.basename(readme))
    # Commands: scripts/<name> wherever it stands (code, text or a link).
    commands = set(re.findall(r"(?<![\w/.-])scripts/([\w.-]+)", text))
    for name in sorted(commands):
        path = os.path.join(top, "scripts", name)
        if not os.path.isfile(path):
            found.append("%s shows scripts/%s, which is not in scripts/" % (os.path.basename(readme), name))
        elif not os.access(path, os.X_OK):
            found.append("%s shows scripts/%s, which is not executable" % (os.path.basename(readme), name))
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
