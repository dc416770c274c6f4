#!/usr/bin/python3
"""Reference answers of Python's unicodedata and codecs for the Unicode tests.

  unicode_reference.py ucd FILE       FILE holds one hexadecimal code point a
                                      line; prints "cp;category;ccc;bidi;tag"
                                      for each that unicodedata assigns, after
                                      a first line with unicodedata's version.
                                      tag: none, canonical or the <tag>.
  unicode_reference.py codepage CP    for every single byte, then every lead
                                      byte 81..FE with every trail byte
                                      40..FE: "code;unicode;back", where
                                      unicode is the one BMP character the
                                      bytes decode to (-1 otherwise) and back
                                      the code that character encodes to
                                      (-1 when it gives more than two bytes or
                                      none). Codes and characters in
                                      hexadecimal.
"""
import codecs
import sys
import unicodedata

CODECS = {936: "gbk"}


def ucd(path):
    print(unicodedata.unidata_version)
    with open(path) as f:
        for line in f:
            cp = int(line, 16)
            c = chr(cp)
            category = unicodedata.category(c)
            if category == "Cn":
                continue
            decomposition = unicodedata.decomposition(c)
            if not decomposition:
                tag = "none"
            elif decomposition.startswith("<"):
                tag = decomposition.split()[0]
            else:
                tag = "canonical"
            print("%X;%s;%d;%s;%s" % (cp, category, unicodedata.combining(c),
                                      unicodedata.bidirectional(c), tag))


def code_of(data):
    if len(data) == 1:
        return data[0]
    if len(data) == 2:
        return data[0] << 8 | data[1]
    return -1


def codepage(number):
    name = CODECS.get(number, "cp%d" % number)
    codecs.lookup(name)
    codes = [bytes([b]) for b in range(256)]
    codes += [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF)]
    out = []
    for data in codes:
        try:
            text = data.decode(name)
        except UnicodeDecodeError:
            text = ""
        if len(text) == 1 and ord(text) <= 0xFFFF:
            unicode = ord(text)
            try:
                back = code_of(text.encode(name))
            except UnicodeEncodeError:
                back = -1
        else:
            unicode = back = -1
        out.append("%X;%X;%X" % (code_of(data), unicode, back) if unicode >= 0 else
                   "%X;-1;-1" % code_of(data))
    print("\n".join(out))


if __name__ == "__main__":
    if sys.argv[1] == "ucd":
        ucd(sys.argv[2])
    elif sys.argv[1] == "codepage":
        codepage(int(sys.argv[2]))
    else:
        sys.exit("unknown command " + sys.argv[1])
