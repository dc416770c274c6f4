#!/usr/bin/env python3
"""Checks that the source files of src/ can share a unity batch safely.

A unity build compiles a library's files a dozen to one translation unit, in
an order nobody chose, so what one file leaves at file scope reaches the files
after it. The check fails on:
  - a using-directive at file scope (a line that starts with "using namespace";
    one inside a function is indented);
  - a macro left defined at the end of a file (each #define has its #undef);
  - a name with internal linkage (a definition in an anonymous namespace, or a
    static or const definition at file scope) that another file of the same
    library defines too. Two such helpers in one batch either fail to compile
    or, with different parameter types, silently call each other; which files
    meet in a batch changes whenever a file is added, so every name has to be
    unique in its library.
Usage: check_unity_hygiene.py <src folder>
"""
import collections
import os
import re
import sys

USING = re.compile(r"^using namespace ")
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)")
UNDEF = re.compile(r"^[ \t]*#[ \t]*undef[ \t]+([A-Za-z_]\w*)")
ANONYMOUS_OPEN = re.compile(r"^namespace\s*\{")
ANONYMOUS_CLOSE = re.compile(r"^\}\s*//\s*namespace\s*$")
INTERNAL_AT_FILE_SCOPE = re.compile(r"^(static|constexpr|const) ")
# The name a column-0 definition introduces: a function (the word before the
# first parenthesis, after at least one word of type), a constant, or a type.
FUNCTION = re.compile(
    r"^(?:(?:static|inline|constexpr|const|template<[^>]*>)\s+)*"
    r"(?:[\w:]+(?:<[^()]*>)?[\s*&]+)+([A-Za-z_]\w*)\s*\(")
CONSTANT = re.compile(
    r"^(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+[\w:<>, ]+?\s+"
    r"(k\w+|[A-Z]\w*)\s*(?:\[[^\]]*\])?\s*[=({]")
TYPE = re.compile(r"^(?:struct|class|enum(?: class)?|using)\s+([A-Za-z_]\w*)")
NOT_NAMES = {"operator", "if", "for", "while", "return", "switch"}


def library_of(path):
    """The library a file of src/ is built into: one per top folder, except
    the widget layer of the translation system (a library of its own) and the
    templates (built into the engine with the font folders)."""
    parts = path.split("/")
    if parts[:2] == ["translation", "qt"]:
        return "translation/qt"
    if parts[0] == "templates":
        return "font"
    return parts[0] if len(parts) > 1 else "main"


def internal_names(lines):
    names = set()
    anonymous = False
    for line in lines:
        if ANONYMOUS_OPEN.match(line):
            anonymous = True
            continue
        if anonymous and ANONYMOUS_CLOSE.match(line):
            anonymous = False
            continue
        if not anonymous and not INTERNAL_AT_FILE_SCOPE.match(line):
            continue
        if not line[:1].isalpha():
            continue
        for pattern in (FUNCTION, CONSTANT, TYPE):
            match = pattern.match(line)
            if match:
                if match.group(1) not in NOT_NAMES:
                    names.add(match.group(1))
                break
    return names


def main(source_dir):
    problems = []
    owners = collections.defaultdict(lambda: collections.defaultdict(list))
    count = 0
    for folder, _, files in os.walk(source_dir):
        for file in sorted(files):
            if not file.endswith(".cpp"):
                continue
            count += 1
            path = os.path.join(folder, file)
            name = os.path.relpath(path, source_dir)
            with open(path, encoding="utf-8", errors="replace") as stream:
                lines = stream.read().splitlines()
            if any(USING.match(line) for line in lines):
                problems.append(f"{name}: a using-directive at file scope")
            undefined = {m.group(1) for m in map(UNDEF.match, lines) if m}
            for macro in sorted({m.group(1) for m in map(DEFINE.match, lines) if m} - undefined):
                problems.append(f"{name}: the macro {macro} stays defined after the file")
            for helper in internal_names(lines):
                owners[library_of(name)][helper].append(name)
    for library in sorted(owners):
        for helper, files in sorted(owners[library].items()):
            if len(files) > 1:
                problems.append(f"{helper}: a file-local name in {len(files)} files of {library}/: "
                                + ", ".join(sorted(files)))
    if problems:
        print("Names that can meet in a unity batch:\n  " + "\n  ".join(problems))
        return 1
    print(f"{count} source files leak no names")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
