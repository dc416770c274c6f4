#!/usr/bin/env python3
"""Writes the code-page lists of the code-page coverage into data/codepages.

Each list maps the codes of one code page to Unicode, read from Python's
codecs (which are generated from the published mapping files). A file holds a
title line "# <name>", the header "#Code;Unicode" and one "%04X;%04X" row per
code. Run from the repository root: python3 tools/data/make_code_page_lists.py
"""
import os
import sys

SINGLE_BYTE = {
    "MSWC437": "cp437", "MSWC737": "cp737", "MSWC775": "cp775", "MSWC850": "cp850",
    "MSWC852": "cp852", "MSWC855": "cp855", "MSWC857": "cp857", "MSWC860": "cp860",
    "MSWC861": "cp861", "MSWC862": "cp862", "MSWC863": "cp863", "MSWC864": "cp864",
    "MSWC865": "cp865", "MSWC866": "cp866", "MSWC869": "cp869", "MSWC874": "cp874",
    "MSWC1250": "cp1250", "MSWC1251": "cp1251", "MSWC1252": "cp1252", "MSWC1253": "cp1253",
    "MSWC1254": "cp1254", "MSWC1255": "cp1255", "MSWC1256": "cp1256", "MSWC1257": "cp1257",
    "MSWC1258": "cp1258",
    # No mapping of 708 is published; ASMO 708 is ISO 8859-6.
    "MSWC708": "iso8859_6",
}

# The OEM character set: code page 437 with seven characters of its own.
OEM_REPLACEMENTS = {0xE1: 0x03B2, 0xE3: 0x220F, 0xE4: 0x2211, 0xE9: 0x03B8,
                    0xEA: 0x2126, 0xED: 0x00F8, 0xF9: 0x2022}


def decode_one(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def single_bytes(codec, codes=range(0x100)):
    rows = []
    for code in codes:
        value = decode_one(bytes([code]), codec)
        if value is not None:
            rows.append((code, value))
    return rows


def double_bytes(codec, skip=lambda code: False):
    """The single bytes, then every lead and trail byte pair that decodes to
    one character (a pair whose lead byte is a character of its own decodes
    to two)."""
    rows = single_bytes(codec)
    for lead in range(0x81, 0x100):
        for trail in range(0x40, 0x100):
            code = lead << 8 | trail
            if skip(code):
                continue
            value = decode_one(bytes([lead, trail]), codec)
            if value is not None:
                rows.append((code, value))
    return rows


def lists():
    result = {}
    for name, codec in SINGLE_BYTE.items():
        result[name] = single_bytes(codec)
    # 932: the user-defined lead bytes F0-F9 and the single bytes Python adds
    # beyond the published table (80, A0, FD-FF) are left out.
    result["MSWC932"] = [(c, v) for c, v in double_bytes("cp932", lambda c: 0xF0 <= c >> 8 <= 0xF9)
                         if c not in (0x80, 0xA0, 0xFD, 0xFE, 0xFF)]
    # 936: the published table also has the euro sign on 80.
    result["MSWC936"] = sorted(double_bytes("cp936") + [(0x80, 0x20AC)])
    result["MSWC949"] = double_bytes("cp949")
    # 950: the published table has nothing in C6A1-C8FE.
    result["MSWC950"] = double_bytes("cp950", lambda c: 0xC6A1 <= c <= 0xC8FE)
    result["MSWC1361"] = []
    result["MCROMAN"] = single_bytes("mac_roman", [c for c in range(0x20, 0x100) if c != 0x7F])
    result["OEM"] = [(c, OEM_REPLACEMENTS.get(c, v)) for c, v in single_bytes("cp437", range(0x20, 0x100))]
    return result


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "codepages")
    os.makedirs(root, exist_ok=True)
    for name, rows in sorted(lists().items()):
        with open(os.path.join(root, name + ".dat"), "w", newline="\n") as f:
            f.write("# %s\n#Code;Unicode\n" % name)
            for code, value in rows:
                f.write("%04X;%04X\n" % (code, value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
