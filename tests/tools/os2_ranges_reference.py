#!/usr/bin/python3
"""Reference answers for the OS/2 Unicode and code-page range tests.

  os2_ranges_reference.py charmaps DIR   compares the single-byte code-page
                                         lists in DIR with glibc's charmaps:
                                         prints the number of lists compared,
                                         the lists that differ and the codes
                                         (20..FF but 7F) where MCROMAN differs
                                         from MACINTOSH.
  os2_ranges_reference.py cmap FONT OUT  writes the code points of FONT's
                                         Unicode cmap to OUT, one decimal a
                                         line; prints fontTools' Unicode-range
                                         bits for them (intersectUnicodeRanges)
                                         and the code-page words of the rule
                                         below, as "bits;range1 range2".
  os2_ranges_reference.py blocks         for every block of fontTools'
                                         OS2_UNICODE_RANGES that has an
                                         assigned character from U+0020 on
                                         (no control, no surrogate): "bit
                                         first last cp fonttools-bits", cp the
                                         first such character and the bits
                                         intersectUnicodeRanges gives it alone.

The code-page rule: the lists of tools/data/make_code_page_lists.py without
the characters of Windows-1252 and outside U+0020..U+007E, U+00A0..U+D7FF
and U+F900..U+10FFFF; a list is supported when at least one and at least
82 % of its values are mapped (14 % from 1,000 values). Range1 has bit 0,
the Windows code pages (5 and 6 also when 2 of U+0590..U+05FF or 3 of
U+0600..U+06FF are assigned characters) and 17 for 932, 29 MCROMAN, 30 OEM;
Range2 the DOS code pages from bit 16 (869) to 31 (437).
"""
import gzip
import os
import re
import sys
import unicodedata

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.O_S_2f_2 import OS2_UNICODE_RANGES, intersectUnicodeRanges

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "data"))
import make_code_page_lists  # noqa: E402


def read_list(path):
    rows = {}
    with open(path) as f:
        for line in f:
            if not line.startswith("#"):
                code, value = line.strip().split(";")
                rows[int(code, 16)] = int(value, 16)
    return rows


def glibc(name):
    rows = {}
    inside = False
    with gzip.open("/usr/share/i18n/charmaps/%s.gz" % name, "rt", encoding="latin-1") as f:
        for line in f:
            if line.startswith("CHARMAP"):
                inside = True
            elif line.startswith("END CHARMAP"):
                break
            else:
                m = re.match(r"<U([0-9A-F]+)>\s+/x([0-9a-f]{2})\s", line)
                if inside and m:
                    rows[int(m.group(2), 16)] = int(m.group(1), 16)
    return rows


def charmaps(folder):
    pairs = {"MSWC%d" % n: "CP%d" % n for n in range(1250, 1259)}
    pairs.update({"MSWC%d" % n: "IBM%d" % n
                  for n in (437, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869, 874)})
    pairs.update({"MSWC737": "CP737", "MSWC775": "CP775", "MSWC708": "ISO-8859-6"})
    differ = [ours for ours, theirs in sorted(pairs.items())
              if read_list(os.path.join(folder, ours + ".dat")) != glibc(theirs)]
    mac, macintosh = read_list(os.path.join(folder, "MCROMAN.dat")), glibc("MACINTOSH")
    codes = sorted("%02X" % c for c in set(mac) | set(macintosh)
                   if c >= 0x20 and c != 0x7F and mac.get(c) != macintosh.get(c))
    print(len(pairs), " ".join(differ) or "-", " ".join(codes))


def is_cp1252(value):
    return value <= 0xFF or chr(value).encode("cp1252", "ignore") != b""


def filtered(rows):
    return [v for v in rows if (0x20 <= v <= 0x7E or 0xA0 <= v <= 0xD7FF or 0xF900 <= v <= 0x10FFFF)
            and not (v <= 0x7F or 0xA0 <= v <= 0xFF or is_cp1252(v))]


def code_pages(mapped):
    lists = {name: filtered([v for _, v in rows]) for name, rows in make_code_page_lists.lists().items()}

    def supported(name):
        values = lists[name]
        found = sum(1 for v in values if v in mapped)
        share = 82 if len(values) < 1000 else 14
        return len(values) > 0 and found > 0 and found >= len(values) * share / 100

    def assigned(first, last):
        return sum(1 for c in mapped if first <= c <= last and unicodedata.category(chr(c)) != "Cn")

    range1 = 1
    bits1 = {1: "MSWC1250", 2: "MSWC1251", 3: "MSWC1253", 4: "MSWC1254", 5: "MSWC1255", 6: "MSWC1256",
             7: "MSWC1257", 8: "MSWC1258", 16: "MSWC874", 17: "MSWC932", 29: "MCROMAN", 30: "OEM"}
    for bit, name in bits1.items():
        if supported(name) or (bit == 5 and assigned(0x590, 0x5FF) >= 2) or (bit == 6 and assigned(0x600, 0x6FF) >= 3):
            range1 |= 1 << bit
    range2 = 0
    for bit, number in enumerate((869, 866, 865, 864, 863, 862, 861, 860, 857, 855, 852, 775, 737, 708, 850, 437)):
        if supported("MSWC%d" % number):
            range2 |= 1 << (16 + bit)
    return range1, range2


def cmap(font_path, out):
    mapped = set(TTFont(font_path).getBestCmap())
    with open(out, "w") as f:
        f.write("".join("%d\n" % c for c in sorted(mapped)))
    bits = sorted(intersectUnicodeRanges(mapped))
    print("%s;%08X %08X" % (" ".join(map(str, bits)), *code_pages(mapped)))


def blocks():
    for bit, ranges in enumerate(OS2_UNICODE_RANGES):
        for _, (first, last) in ranges:
            for c in range(max(first, 0x20), last + 1):
                if unicodedata.category(chr(c)) not in ("Cn", "Cc", "Cs"):
                    found = ",".join(map(str, sorted(intersectUnicodeRanges([c]))))
                    print(bit, first, last, c, found)
                    break


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "charmaps":
        charmaps(sys.argv[2])
    elif command == "cmap":
        cmap(sys.argv[2], sys.argv[3])
    elif command == "blocks":
        blocks()
