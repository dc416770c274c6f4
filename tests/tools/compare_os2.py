"""Decodes two raw 'OS/2' tables with fontTools and compares every field the
first one holds: prints "<version> <version> same" or the fields that differ.

Usage: /usr/bin/python3 compare_os2.py ORIGINAL.bin WRITTEN.bin
"""
import sys

from fontTools.ttLib.tables.O_S_2f_2 import table_O_S_2f_2


def decode(path):
    table = table_O_S_2f_2()
    with open(path, "rb") as f:
        table.decompile(f.read(), None)
    fields = {}
    for name, value in vars(table).items():
        if name == "tableTag":
            continue
        fields[name] = vars(value) if name == "panose" else value
    return fields


original, written = decode(sys.argv[1]), decode(sys.argv[2])
differences = [
    f"{name}: {original[name]!r} != {written.get(name)!r}"
    for name in sorted(original)
    if name != "version" and original[name] != written.get(name)
]
print(original["version"], written["version"], "same" if not differences else "different")
for line in differences:
    print(line)
