#!/usr/bin/python3
"""Checks that every picture and page the README links to exists in the
checkout, that no picture is an empty file or anything but a picture of its
extension, that each picture reads to its end (PNG: every chunk and CRC, the
image data inflated to exactly its rows, up to IEND; JPEG, GIF, WebP: every
segment, block or chunk within the file, up to the end marker; SVG: the
whole XML), that every #anchor it links to is a heading (or an HTML id or
name) of the page it names, and that every command it shows (scripts/... or
./scripts/...) is a program in scripts/. Prints each fault and exits 1 when
there is one.
Usage: check_readme.py <top of the checkout> [README, default README.md]"""
import os
import re
import struct
import sys
import unicodedata
import urllib.parse
import xml.etree.ElementTree
import zlib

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
# ATX headings ("## Title", closing hashes dropped) and setext ones (a line
# underlined with = or -), outside fenced code.
ATX_HEADING = re.compile(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(?:=+|-+)[ \t]*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
# Anchors of HTML elements: id="x" or <a name="x">.
HTML_ANCHOR = re.compile(r"<[A-Za-z][^>]*?\b(?:id|name)\s*=\s*(?:\"([^\"]*)\"|'([^']*)'|([^\s\"'=<>`]+))",
                         re.IGNORECASE)

# The first bytes of each kind of picture.
def is_png(data):
    return data.startswith(b"\x89PNG\r\n\x1a\n")


def is_jpeg(data):
    return data.startswith(b"\xff\xd8\xff")


def is_gif(data):
    return data.startswith((b"GIF87a", b"GIF89a"))


def is_webp(data):
    return len(data) >= 12 and data[:4] == b"RIFF" and data[8:12] == b"WEBP"


def is_svg(data):
    # XML text whose first element is <svg>, after a declaration, comments
    # or a doctype.
    text = data.lstrip(b"\xef\xbb\xbf").decode("utf-8", "replace")
    text = re.sub(r"^(?:\s|<\?.*?\?>|<!--.*?-->|<!DOCTYPE[^>]*>)*", "", text, flags=re.DOTALL)
    return re.match(r"<svg[\s>/]", text) is not None


# Readers of a whole picture: None when it reads to its end, otherwise
# what stops them. The signature is checked before.
PNG_SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# The Adam7 passes: first column and row, then the steps between them.
ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def png_fault(data):
    at = 8
    header = None
    compressed = []
    while True:
        if at + 12 > len(data):
            return "it ends before its IEND chunk"
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if at + 12 + length > len(data):
            return "its %s chunk runs past the end of the file" % kind.decode("latin-1")
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            return "the CRC of its %s chunk is wrong" % kind.decode("latin-1")
        at += 12 + length
        if header is None:
            if kind != b"IHDR" or length != 13:
                return "it does not begin with an IHDR chunk"
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if width == 0 or height == 0 or colour not in PNG_SAMPLES:
        return "its header is damaged"
    bits = PNG_SAMPLES[colour] * depth
    passes = ADAM7 if interlace == 1 else ((0, 0, 1, 1),)
    expected = 0
    for x0, y0, dx, dy in passes:
        columns = (width - x0 + dx - 1) // dx if width > x0 else 0
        rows = (height - y0 + dy - 1) // dy if height > y0 else 0
        if columns and rows:
            expected += rows * (1 + (columns * bits + 7) // 8)
    inflater = zlib.decompressobj()
    try:
        rows = inflater.decompress(b"".join(compressed), expected + 1)
    except zlib.error as error:
        return "its image data is damaged (%s)" % error
    if len(rows) > expected:
        return "its image data holds more than its rows"
    if not inflater.eof:
        return "its image data stops short"
    if len(rows) != expected:
        return "its image data holds fewer bytes than its rows"
    return None


def jpeg_fault(data):
    at = 2
    frame = False
    while True:
        if at >= len(data):
            return "it ends before its end marker"
        if data[at] != 0xFF:
            return "it holds bytes outside any segment"
        while at < len(data) and data[at] == 0xFF:
            at += 1
        if at >= len(data):
            return "it ends before its end marker"
        marker = data[at]
        at += 1
        if marker == 0xD9:
            return None if frame else "it has no frame header"
        if 0xD0 <= marker <= 0xD7 or marker == 0x01:
            continue
        if at + 2 > len(data):
            return "it ends inside a segment"
        length = struct.unpack(">H", data[at:at + 2])[0]
        if length < 2 or at + length > len(data):
            return "a segment runs past the end of the file"
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            frame = True
        at += length
        if marker == 0xDA:
            if not frame:
                return "its scan comes before a frame header"
            # The entropy-coded data runs to the next marker that is no
            # stuffed byte and no restart.
            while True:
                at = data.find(b"\xff", at)
                if at < 0 or at + 1 >= len(data):
                    return "its scan data stops short"
                if data[at + 1] == 0 or 0xD0 <= data[at + 1] <= 0xD7:
                    at += 2
                    continue
                break


def gif_fault(data):
    if len(data) < 13:
        return "it ends inside its header"
    flags = data[10]
    at = 13 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0)
    images = 0

    def skip_blocks(at):
        while True:
            if at >= len(data):
                return None
            if data[at] == 0:
                return at + 1
            at += 1 + data[at]

    while True:
        if at >= len(data):
            return "it ends before its trailer"
        kind = data[at]
        if kind == 0x3B:
            return None if images else "it holds no image"
        if kind == 0x21:
            at = skip_blocks(at + 2)
        elif kind == 0x2C:
            if at + 11 > len(data):
                return "it ends inside an image descriptor"
            local = data[at + 9]
            at += 10 + ((3 << ((local & 7) + 1)) if local & 0x80 else 0) + 1
            at = skip_blocks(at)
            images += 1
        else:
            return "it holds a block of unknown kind"
        if at is None:
            return "a block runs past the end of the file"


def webp_fault(data):
    if struct.unpack("<I", data[4:8])[0] + 8 != len(data):
        return "its length is not the file's"
    at = 12
    while at < len(data):
        if at + 8 > len(data):
            return "it ends inside a chunk header"
        length = struct.unpack("<I", data[at + 4:at + 8])[0]
        at += 8 + length + (length & 1)
        if at > len(data):
            return "a chunk runs past the end of the file"
    return None


def svg_fault(data):
    try:
        xml.etree.ElementTree.fromstring(data)
    except xml.etree.ElementTree.ParseError as error:
        return "its XML is not whole (%s)" % error
    return None


PICTURE_READERS = {"PNG": png_fault, "JPEG": jpeg_fault, "GIF": gif_fault, "WebP": webp_fault, "SVG": svg_fault}

PICTURE_KINDS = {".png": ("PNG", is_png), ".jpg": ("JPEG", is_jpeg), ".jpeg": ("JPEG", is_jpeg),
                 ".gif": ("GIF", is_gif), ".svg": ("SVG", is_svg), ".webp": ("WebP", is_webp)}


def heading_text(aHeading):
    """The text GitHub shows for a heading's Markdown: pictures dropped,
    links as their text, code, emphasis and HTML tags as their content."""
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", aHeading)
    text = re.sub(r"\[([^\]]*)\](?:\([^)]*\)|\[[^\]]*\])", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "")
    text = re.sub(r"(\*\*|__|\*|(?<!\w)_|_(?!\w))", "", text)
    return text


def slug(aText):
    """GitHub's anchor of a heading: lower case, every character but
    letters, digits, marks, "_", "-" and blanks removed, each blank a "-"."""
    kept = []
    for c in aText.strip().lower():
        if c == " ":
            kept.append("-")
        elif c in "-_" or unicodedata.category(c)[0] in "LNM":
            kept.append(c)
    return "".join(kept)


def anchors(text):
    """The anchors of a Markdown page: one per heading (a repeated one gets
    -1, -2, ... as on GitHub) and those of its HTML ids and names."""
    found = set()
    seen = {}
    fenced = None
    lines = text.split("\n")
    for i, line in enumerate(lines):
        fence = FENCE.match(line)
        if fence:
            fenced = None if fenced == fence.group(1) else (fenced or fence.group(1))
            continue
        if fenced:
            continue
        heading = None
        match = ATX_HEADING.match(line)
        if match:
            heading = match.group(1) or ""
        elif (i > 0 and SETEXT_UNDERLINE.match(line) and lines[i - 1].strip() and
              not ATX_HEADING.match(lines[i - 1]) and not lines[i - 1].startswith(("    ", "\t"))):
            heading = lines[i - 1].strip()
        if heading is None:
            continue
        base = slug(heading_text(heading))
        anchor = base if base not in seen else "%s-%d" % (base, seen[base])
        seen[base] = seen.get(base, 0) + 1
        found.add(anchor)
    for match in HTML_ANCHOR.finditer(text):
        found.add(first_group(match))
    return found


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
        # Addresses and mail are not files here.
        if not target or re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target) or target.startswith("//"):
            continue
        path = urllib.parse.unquote(re.split(r"[?#]", target, maxsplit=1)[0])
        fragment = target.split("#", 1)[1] if "#" in target.split("?", 1)[0] else None
        full = os.path.join(top, path) if path else readme
        picture = path.lower().endswith(PICTURE_EXTENSIONS)
        if picture:
            pictures += 1
        if not os.path.exists(full):
            found.append("%s names %s, which does not exist" % (name, path))
            continue
        if picture:
            if not os.path.isfile(full) or os.path.getsize(full) == 0:
                found.append("%s shows %s, which is an empty picture" % (name, path))
                continue
            kind, is_kind = PICTURE_KINDS[os.path.splitext(path.lower())[1]]
            with open(full, "rb") as f:
                data = f.read()
            if not is_kind(data[:4096]):
                found.append("%s shows %s, which is not %s %s picture" %
                             (name, path, "an" if kind[0] in "AEFHILMNORSX" else "a", kind))
            else:
                fault = PICTURE_READERS[kind](data)
                if fault:
                    found.append("%s shows %s, which cannot be read to its end as %s: %s" % (name, path, kind, fault))
        if fragment and os.path.isfile(full) and full.lower().endswith((".md", ".markdown")):
            anchor = urllib.parse.unquote(fragment)
            page_text = text if full == readme else open(full, encoding="utf-8").read()
            # GitHub matches an anchor without regard to case.
            if anchor.lower() not in {a.lower() for a in anchors(page_text)}:
                found.append("%s links to %s#%s, which has no such heading" % (name, path or name, anchor))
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
