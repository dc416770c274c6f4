"""Writes the seeds of the font fuzz targets from small subsets of the test
fonts (those installed; a missing font is skipped): TrueType, CFF, CID-keyed
CFF, CFF2 variable, gvar variable, colour (COLR/CPAL, and an SVG table added
here), cursive and mark positioning, and a kern table added here. Each subset
keeps a few letters with their layout; its tables seed the table targets.

Usage: make_font_seeds.py SEEDS_FOLDER FIXTURES_FOLDER [SOURCE_SANS_VF.otf]
"""
import io
import os
import subprocess
import sys
import tempfile

from fontTools import subset
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.ttCollection import TTCollection

out = sys.argv[1]
fixtures = sys.argv[2]
extra = sys.argv[3:]

FONTS = [
    ("dejavu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "AVTWaoe.,\u00e9fi"),
    ("liberation", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "AVTo"),
    ("freesans", "/usr/share/fonts/opentype/freefont/FreeSans.otf", "AVTao\u00e9"),
    ("amiri", "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf", "\u0628\u064e\u0633\u0645"),
    ("amiri_colour", "/usr/share/fonts/opentype/fonts-hosny-amiri/AmiriQuranColored.ttf", "\u0628\u064e\u0645"),
    ("inter", "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", "AVao"),
]
for path in extra:
    FONTS.append(("sourcesans_vf", path, "AVao"))

# The table order of the font_table target (its selector byte).
TABLE_TAGS = ["cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "loca", "glyf", "CFF ", "CFF2",
              "kern", "GDEF", "GSUB", "GPOS", "fvar", "avar", "gvar", "HVAR", "MVAR", "STAT", "COLR", "CPAL",
              "SVG ", "gasp", "vmtx"]


def write(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def subset_font(path, text):
    font = TTFont(path)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    return font


def add_kern(font):
    kern = newTable("kern")
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
    sub = KernTable_format_0()
    sub.version, sub.coverage, sub.format = 0, 1, 0
    order = font.getGlyphOrder()
    sub.kernTable = {(order[1], order[2]): -50, (order[2], order[1]): 30} if len(order) > 2 else {}
    kern.version = 0
    kern.kernTables = [sub]
    font["kern"] = kern


def add_svg(font):
    svg = newTable("SVG ")
    svg.docList = [('<svg xmlns="http://www.w3.org/2000/svg"><g id="glyph1"><rect width="100" height="100"/></g></svg>',
                    1, 1)]
    font["SVG "] = svg


def saved(font):
    data = io.BytesIO()
    font.save(data)
    return data.getvalue()


def table_bytes(data):
    font = TTFont(io.BytesIO(data))
    return {tag: font.reader[tag] for tag in font.reader.keys()}


subsets = []
for name, path, text in FONTS:
    if not os.path.exists(path):
        continue
    try:
        font = subset_font(path, text)
        if name == "dejavu":
            add_kern(font)
            add_svg(font)
        subsets.append((name, saved(font)))
    except Exception as error:  # a font the subsetter cannot take is skipped
        print("make_font_seeds: %s skipped: %s" % (name, error), file=sys.stderr)

cid_source = "/usr/share/fonts/opentype/freefont/FreeSans.otf"
if os.path.exists(cid_source):
    with tempfile.TemporaryDirectory() as scratch:
        cid = os.path.join(scratch, "cid.otf")
        if subprocess.call([sys.executable, os.path.join(fixtures, "cff", "make_cid_font.py"), cid_source, cid]) == 0:
            font = TTFont(cid)
            options = subset.Options()
            options.glyph_names = True
            options.notdef_outline = True
            subsetter = subset.Subsetter(options)
            subsetter.populate(gids=list(range(12)))
            subsetter.subset(font)
            subsets.append(("cid", saved(font)))

for name, data in subsets:
    write("font_import", name + ".font", data)
    write("font_road", name + ".font", data)
    tables = table_bytes(data)
    for tag, raw in tables.items():
        if tag in TABLE_TAGS:
            write("font_table", name + "_" + tag.strip().replace("/", "_"), bytes([TABLE_TAGS.index(tag)]) + raw)
        if tag == "CFF ":
            write("cff", name + "_cff", b"\0" + raw)
        if tag == "CFF2":
            write("cff", name + "_cff2", b"\1" + raw)
        if tag == "cmap":
            count = TTFont(io.BytesIO(data))["maxp"].numGlyphs
            write("cmap", name, bytes([count >> 8, count & 0xFF]) + raw)
        if tag == "kern":
            write("kern", name, raw)
        if tag in ("COLR", "CPAL", "SVG "):
            write("colour", name + "_" + tag.strip(), bytes([("COLR", "CPAL", "SVG ").index(tag)]) + raw)
        if tag in ("GDEF", "GSUB", "GPOS"):
            write("layout", name + "_" + tag, bytes([("GDEF", "GSUB", "GPOS").index(tag)]) + raw)
        if tag in ("HVAR", "VVAR") and len(raw) >= 8:
            offset = int.from_bytes(raw[4:8], "big")
            axes = len(TTFont(io.BytesIO(data))["fvar"].axes)
            write("item_variation_store", name + "_" + tag, bytes([(axes - 1) % 4]) + raw[offset:])

# A collection of two of the subsets.
members = [TTFont(io.BytesIO(data)) for name, data in subsets if name in ("dejavu", "liberation")]
if len(members) == 2:
    collection = TTCollection()
    collection.fonts = members
    buffer = io.BytesIO()
    collection.save(buffer)
    write("collection", "two_members.ttc", buffer.getvalue())
