#!/usr/bin/python3
"""Checks fonts exported from a source font with the readers users have.

round_trip_check.py SOURCE TTF [OTHER...]

TTF is the TrueType font written from SOURCE; each OTHER is another export of
the same font (.otf, .woff, .woff2). Prints one line per problem and nothing
when all is well:
- ots-sanitize passes every file without a warning, a discarded table or an
  error line that it does not write for the source too;
- fontTools decompiles every table of every file;
- the cmap keeps every code point of the source from U+0020 up;
- the advance of every such code point is the source's;
- the style bits of fsSelection (italic, bold, regular, oblique) and of
  macStyle (bold, italic) are the source's;
- hb-shape gives the source's glyphs and their positions for a sample of
  every script the font maps (see samples_of: for Latin every pair of the
  printable ASCII characters; each script's letters with its own signs and
  points) and of what the source's layout tables define (see
  layout_samples: every ligature, multiple substitution and contextual
  rule from characters that reach its glyphs, kerning pairs of glyphs and
  of classes, the marks on their bases and on each component of their
  ligatures, see mark_units), with the default features; in each language
  system of each script the font has (see language_runs: its localized
  forms); with each feature off by default on what its lookups work on
  (see feature_runs: small capitals, stylistic sets, fractions ...); in
  the .ttf, the .otf and the decoded TrueType of a web font whose tables
  are not the .ttf's; a font with axes at the lower and the upper ends of
  all its axes too, and its words, characters and pairs at each place of
  variable_locations. A glyph of an export is the source's glyph of the
  same character, else of the same way from characters through the
  substitutions (see Derivations), else of the same name; where the source
  has no names, only the positions are compared;
- every matched glyph is drawn as the source's (see outline_problems):
  the same points where the curves keep their kind, within a stated
  distance where they change it; a font with axes at the axis ends, its
  named instances, the peaks of its intermediate regions and midway
  between each named instance and its neighbours too;
- fontconfig (fc-query) sees each face of the file as the source's: its
  family, style, full and PostScript names, weight, width, slant, spacing
  (see fontconfig_view), each named instance's too;
- the pitch each file declares is the source's: post's isFixedPitch, the
  CFF Top DICT's and the PANOSE proportion (see fixed_pitch_problems);
- FreeType reads the source's units per em, underline and strikeout
  position and thickness, ascender, descender and line height, fixed
  width and scalable flags, axes and
  named instances (names and coordinates); draws each glyph of a hinted
  TrueType source hinted as the source's in a TrueType export (see
  hinted_problems); and gives every glyph of a font with axes the source's
  advance at each place of variable_locations and the axis ends, where
  the font-wide figures are the source's too (MVAR);
- the ascent, descent and line gap of hhea and OS/2 are the source's;
- every glyph of a TrueType file has the left side bearing of its written
  box (hmtx lsb equal to glyf xMin), which readers place the outline by;
- a table the export keeps as bytes and that names glyphs by number (MATH,
  BASE, JSTF) is in every file whose glyph order is the source's (as many
  glyphs, each character on the glyph number it had), byte for byte;
- a .woff or .woff2 file decodes (the reference decoder for WOFF2) to
  exactly the tables of TTF; one that does is not checked again for what
  those tables already passed;
- every table of the source is the export's, field by field (see
  TableComparison): head, hhea, vhea, maxp, OS/2, post, name (every record,
  those of IDs from 256 on under the source's IDs through what refers to
  them, see renumbered_names), cmap (every subtable, format 14's default
  and non-default sequences), hmtx, vmtx, gasp, kern, GDEF, the language
  systems, features and lookups of GSUB and GPOS (the glyphs each lookup
  works on), fvar, avar, STAT (every axis value, by its place), the
  TrueType hinting tables, any other table by its bytes; the outline and
  variation tables through the checks above. A field that differs is a
  problem unless an entry of round_trip_allowed.py accepts it, where each
  is argued and names the test that shows its reason holds.
With QUILLANE_ROUND_TRIP_ALL=1 (scripts/round_trip.sh) the heaviest
comparisons take everything: every mark of every class on each base and
ligature component, everything each feature and language system works on,
every glyph hinted and every glyph at every place of a font with axes;
without it, samples of each. QUILLANE_ROUND_TRIP_LIST=1 lists every string
hb-shape shapes otherwise (for the entries of KNOWN_DIFFERENCES).
"""
import bisect
import collections
import ctypes
import os
import re
import struct
import subprocess
import sys
import tempfile
import unicodedata as normalization

import freetype
import numpy as np
from fontTools import unicodedata
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont

import round_trip_allowed as allowed

# fontTools.varLib (whose import takes a few tenths of a second, its
# designspace and XML readers with it) is imported where a font with axes
# needs it.

# Words of the scripts whose shaping needs more than neighbouring letters
# (conjuncts, joining, marks on marks, ligatures), by ISO 15924 tag.
WORDS = {
    "Arab": "\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650 \u0643\u062a\u0627\u0628",
    "Deva": "\u0928\u092e\u0938\u094d\u0924\u0947 \u0915\u094d\u0937\u093f \u0939\u093f\u0928\u094d\u0926\u0940",
    "Hebr": "\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd \u05e2\u05d5\u05b9\u05dc\u05b8\u05dd",
    "Thai": "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a",
    "Cyrl": "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451",
    "Latn": "The quick brown fox, AVATAR Wa To fi ffl \u00c5ngstr\u00f6m fa\u00e7ade 0123 dog. Ty, P. F.",
}
# The letters of a script other than Latin shaped in every pair: kerning
# classes start from the first letters of an alphabet; a syllabary's pairs
# would be more than the check may cost.
PAIRED_LETTERS = 40
# The consonants of a Brahmic script shaped in every consonant + virama +
# consonant string (the conjuncts, where half forms, subjoined forms and
# cursive joins are made).
CONJUNCT_CONSONANTS = 40
# Characters per line of the lines that hold every character of a script.
LINE_LENGTH = 64
# Latin bases for the combining marks: "i" and "j" lose their dots under
# marks above (class rules of ccmp).
LATIN_MARK_BASES = "aijAO"
BASIC_LATIN = [chr(c) for c in range(0x21, 0x7F)]
# Strings of each kind the layout tables give (ligatures, multiple
# substitutions, contextual rules, kerning pairs of glyphs, of classes,
# marks on bases) and of a script's letters with its signs, at most, spread
# evenly over all of them.
SAMPLES_PER_KIND = 1500
# Outlines of other curve kinds (a cubic source, a quadratic export and
# back) are drawn alike when every point of either is within
# CONVERTED_TOLERANCE units per thousand of the em of the other (the
# conversion's own error and rounding to whole units). Outlines drawn
# through fontTools' pens (CFF, CFF2, other curve kinds) are compared for
# CONVERTED_GLYPHS glyphs at the default and the axis ends (FULL_SCALE times
# as many when QUILLANE_ROUND_TRIP_ALL is 1, scripts/round_trip.sh), and any
# outlines for INSTANCE_GLYPHS glyphs at each other place of a font with
# axes (every glyph when QUILLANE_ROUND_TRIP_ALL is 1).
CONVERTED_TOLERANCE = 2.0
# An outline of fractions written in whole units is drawn within this many
# units of the source's.
ROUNDED_TOLERANCE = 1.0
# A line shorter than this (units) draws nothing.
SLIVER = 0.01
CONVERTED_GLYPHS = 300
INSTANCE_GLYPHS = 60
FULL_SCALE = 2
# The features hb-shape applies without being asked (of every script, of
# horizontal text, and of the scripts its shapers know: Arabic, Indic,
# Khmer, Myanmar, Hangul, the Universal Shaping Engine); every other
# feature is shaped on its own (see feature_runs).
DEFAULT_FEATURES = {
    "abvf", "abvm", "abvs", "akhn", "blwf", "blwm", "blws", "calt", "ccmp", "cfar", "cjct", "clig", "curs",
    "dist", "fin2", "fin3", "fina", "half", "haln", "init", "isol", "kern", "liga", "ljmo", "locl", "ltra",
    "ltrm", "mark", "med2", "medi", "mkmk", "mset", "nukt", "pref", "pres", "pstf", "psts", "rclt", "rkrf",
    "rlig", "rphf", "rtla", "rtlm", "rvrn", "stch", "tjmo", "vatu", "vjmo"}
# Features of vertical text, shaped top to bottom.
VERTICAL_FEATURES = {"vert", "vrt2", "vkrn", "vpal", "vhal", "valt", "vrtr", "vchw"}
# The most alternates of an alternate substitution shaped (feature values
# 1, 2, ...); every one with QUILLANE_ROUND_TRIP_ALL.
ALTERNATES = 3
# Short samples (marks on bases, what a feature works on) share a line of
# hb-shape of at most this many characters, a space between each two; a
# line of hb-shape --batch holds at most BATCH_LINE bytes.
PACKED_CHARACTERS = 240
BATCH_LINE = 4000
# The kinds of samples that share lines (see packed_lines).
PACKED_KINDS = ("marks", "mark classes", "ligature marks")
# FreeType draws every glyph of a hinted TrueType source and of its
# TrueType exports at these sizes (pixels per em), both in monochrome (the
# glyph programs run in full) and in grey (FreeType's default, which
# ignores some of them).
HINTED_SIZES = (11, 16)
# Glyphs drawn hinted, spread evenly over the font; every glyph with
# QUILLANE_ROUND_TRIP_ALL.
HINTED_GLYPHS = 300
# The rule sets of contextual lookups by format (1 and 2; format 3 holds its
# records itself) and their rules.
RULES = {"ChainSubRuleSet": "ChainSubRule", "ChainSubClassSet": "ChainSubClassRule",
         "SubRuleSet": "SubRule", "SubClassSet": "SubClassRule",
         "ChainPosRuleSet": "ChainPosRule", "ChainPosClassSet": "ChainPosClassRule",
         "PosRuleSet": "PosRule", "PosClassSet": "PosClassRule"}

# Differences this check found and that are not mended yet, by the source's
# file name without its extension (after its folder's name, as
# "liberation2/LiberationSans-Regular", where the folders of the round trip
# hold faces of that name that differ otherwise) and a pattern of the strings
# they shape otherwise (a regular expression a string contains): the
# difference is expected, in some file of the font, and its absence is
# reported, so that the entry goes once it is mended. Every other difference
# of shaping is a problem.
KNOWN_DIFFERENCES = {
    # The legacy kern table is not written (its pairs come in as a GPOS
    # lookup only when GPOS has no kern feature of pair lookups). hb-shape
    # applies it to a string whose script's GPOS language system has no
    # kern feature: characters every script shares ("11", quotation marks
    # doubled, a right quotation mark before a space; the default script
    # has no kerning), and in FreeSerif's italics Greek chi and modifier
    # small theta before the glyphs the kern table pairs them with (their
    # GPOS pairs are in the Latin kerning, which a Greek string does not
    # reach). Each entry lists exactly the strings whose pair only the kern
    # table reaches. Liberation 1.x (the "liberation" folder; the same file
    # names) shapes every string as its exports do.
    ("liberation2/LiberationSans-Regular", "^(11|\u2018\u2018|\u2019\u2019)$"): "the kern table is left out",
    ("liberation2/LiberationSans-Bold", "^(11|\u2018\u2018|\u2019\u2019)$"): "the kern table is left out",
    ("liberation2/LiberationSans-Italic", "^(11|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("liberation2/LiberationSans-BoldItalic", "^(\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("liberation2/LiberationSerif-Regular", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("liberation2/LiberationSerif-Bold", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("liberation2/LiberationSerif-Italic", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("liberation2/LiberationSerif-BoldItalic", "^(11|\u2018\u2018|\u2019 |\u2019\u2019)$"): "the kern table is left out",
    ("FreeSerifItalic", "^(\u03c7[\u02b7\u1dbf\u0254]|\u1dbf[amg\u03b8p])$"): "the kern table is left out",
    ("FreeSerifBoldItalic", "^(\u03c7[\u02b7\u1dbf]|\u1dbf[amg\u03b8p])$"): "the kern table is left out",
    # Liberation Serif's italics: the Macedonian and Serbian language
    # systems of Cyrillic have no kern feature in GPOS, and hb-shape applies
    # the kern table there (the pairs of "\u0436\u0435", "\u0423\u0424" and
    # "\u0413\u0414" of the words and the first line of the Cyrillic letters).
    ("liberation2/LiberationSerif-Italic", "^(\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451|\u0400\u0401\u0402\u0403\u0404\u0405\u0406\u0407\u0408\u0409\u040a\u040b\u040c\u040d\u040e\u040f\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417\u0418\u0419\u041a\u041b\u041c\u041d\u041e\u041f\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042a\u042b\u042c\u042d\u042e\u042f\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043a\u043b\u043c\u043d\u043e\u043f)$"): "the kern table is left out",
    ("liberation2/LiberationSerif-BoldItalic", "^(\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451|\u0400\u0401\u0402\u0403\u0404\u0405\u0406\u0407\u0408\u0409\u040a\u040b\u040c\u040d\u040e\u040f\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417\u0418\u0419\u041a\u041b\u041c\u041d\u041e\u041f\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042a\u042b\u042c\u042d\u042e\u042f\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043a\u043b\u043c\u043d\u043e\u043f)$"): "the kern table is left out",
    # Hebrew has no mark feature in Linux Biolinum Keyboard: hb-shape puts
    # the acute (U+0301) over each Hebrew letter by the glyphs' boxes. The
    # source's acutecomb has coordinates with fractions, which the export
    # writes in whole units (TrueType has no others; the CFF export too):
    # its box, and the mark, move by a unit.
    ("LinBiolinum_K", "[\u05d0-\u05ea\u05f0-\u05f2]\u0301"): "the acute's box is in whole units",
}

# What the readers (fontconfig, FreeType) see otherwise in an export and
# is not mended, by the source's file name and the exact line the check
# writes after the export's file name; as with KNOWN_DIFFERENCES, its
# absence is reported.
KNOWN_READER_DIFFERENCES = {
    # Source Sans 3 VF names its default instance (ExtraLight, Light) in
    # fvar only; name 2 calls the font Regular (Italic), without name 17.
    # The export writes the default instance's name as name 17, the
    # typographic subfamily, as the family and style of a variable font
    # name its default instance; fontconfig lists it before name 2's.
    ("SourceSans3VF-Upright", "fc-query: face 0 style 'ExtraLight,Regular', source 'Regular'"):
        "name 17 names the default instance",
    ("SourceSans3VF-Italic", "fc-query: face 0 style 'ExtraLight Italic,Italic', source 'Italic'"):
        "name 17 names the default instance",
}


def keyed_by(entries, source_path):
    """The entries (KNOWN_DIFFERENCES, KNOWN_READER_DIFFERENCES) of the
    source, by its file name or its folder's and file name; each with the key
    it was found by."""
    stem = os.path.splitext(os.path.basename(source_path))[0]
    keys = {stem, os.path.basename(os.path.dirname(os.path.abspath(source_path))) + "/" + stem}
    return {(font, what) for (font, what) in entries if font in keys}

# Tables kept as bytes that hold glyph numbers, which the installed fonts
# have.
KEPT_TABLES = ("MATH", "BASE", "JSTF")


class Started:
    """A program started at once, its output read by finished(): the exit
    code and what it wrote to its standard output and error."""

    def __init__(self, command):
        self.output, self.errors = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.output, stderr=self.errors)

    def finished(self):
        code = self.process.wait()
        texts = []
        for stream in (self.output, self.errors):
            stream.seek(0)
            texts.append(stream.read().decode("utf-8", "replace"))
            stream.close()
        return code, texts[0], texts[1]


def sanitizer(path):
    return Started(["ots-sanitize", path, os.devnull])


def sanitizer_complaints(started):
    code, output, errors = started.finished()
    lines = [line for line in (output + errors).splitlines()
             if line.strip() and line.strip() != "File sanitized successfully!"]
    if code != 0 and not lines:
        lines = ["exit code %d" % code]
    return lines


class Run:
    """Samples hb-shape shapes with the same options: label names them in a
    report ("" for the default features, " with smcp", " in latn:ROM "),
    options are hb-shape's, units are (script, kind, text); packed units
    share a line, a space between each two (see packed_lines)."""

    def __init__(self, label, options, units, packed=False):
        self.label, self.options, self.units, self.packed = label, tuple(options), list(units), packed
        self.lines = None

    def encoded(self):
        """The run's lines (see packed_lines), each with its characters as
        hb-shape's --unicodes option; made once for every place shaped."""
        if self.lines is None:
            self.lines = []
            for spans in packed_lines(self):
                text = " ".join(self.units[u][2] for u, _, _ in spans)
                self.lines.append((spans, text, "--unicodes=" + ",".join("%X" % ord(c) for c in text)))
        return self.lines


def packed_lines(run):
    """The units of a run as lines: each on its own, or for a packed run
    as many as PACKED_CHARACTERS hold of one script, each as (unit index,
    first character, end)."""
    lines, line, length, script = [], [], 0, None
    for u, (unit_script, _, text) in enumerate(run.units):
        if not run.packed:
            lines.append([(u, 0, len(text))])
            continue
        if line and (length + len(text) > PACKED_CHARACTERS or unit_script != script):
            lines.append(line)
            line, length = [], 0
        line.append((u, length, length + len(text)))
        length += len(text) + 1
        script = unit_script
    if line:
        lines.append(line)
    return lines


GLYPH = re.compile(r"([^|]*)=(\d+)([@+][^|]*)")


class Shaping:
    """hb-shape's glyphs for each unit of each run of each job (variations,
    runs), each "name@x,y+advance" (the name "gidN" where the font has
    none), at the job's variations (the default instance without): one
    hb-shape for all (--batch, a line of options and code points each: a
    line of --batch is split at semicolons), started at once and read by
    results() (a list for each job, or the error's text when hb-shape
    fails)."""

    # The lines of the jobs shaped last without the font's path, which
    # every file of a check shapes alike: (jobs, lines, texts, places).
    made = None

    def __init__(self, path, jobs, folder):
        self.jobs, self.places, self.error, self.process = jobs, [], None, None
        if Shaping.made is None or Shaping.made[0] is not jobs:
            heads, texts, places = [], [], []
            for j, (variations, runs) in enumerate(jobs):
                extra = ["--variations=" + variations] if variations else []
                for r, run in enumerate(runs):
                    head = ";".join(list(run.options) + extra)
                    for spans, text, codes in run.encoded():
                        heads.append((head + ";" if head else "") + codes + ";")
                        texts.append(text)
                        places.append((j, r, spans))
            Shaping.made = (jobs, heads, texts, places)
        _, heads, texts, places = Shaping.made
        for head, text in zip(heads, texts):
            if len(head) + len(path) >= BATCH_LINE:
                self.error = "a line of %d bytes (%s): hb-shape --batch reads at most %d" % (
                    len(head) + len(path), code_points(text), BATCH_LINE)
                return
        self.places = places
        if not heads:
            return
        handle, name = tempfile.mkstemp(dir=folder, suffix=".txt")
        ending = path + "\n"
        with os.fdopen(handle, "w", encoding="utf-8") as lines:
            lines.write(ending.join(heads) + ending)
        self.input, self.output = open(name, "rb"), tempfile.TemporaryFile(dir=folder)
        self.errors = tempfile.TemporaryFile(dir=folder)
        self.process = subprocess.Popen(["hb-shape", "--batch"], stdin=self.input, stdout=self.output,
                                        stderr=self.errors)
        os.unlink(name)

    def results(self):
        if self.error:
            return [self.error] * len(self.jobs)
        results = [[[None] * len(run.units) for run in runs] for _, runs in self.jobs]
        if self.process is None:
            return results
        code = self.process.wait()
        self.input.close()
        self.output.seek(0)
        output = self.output.read().decode("utf-8", "replace").splitlines()
        self.errors.seek(0)
        errors = self.errors.read().decode("utf-8", "replace")
        self.output.close()
        self.errors.close()
        if code != 0 or len(output) != len(self.places):
            return ["hb-shape failed: " + errors.strip()[:200]] * len(self.jobs)
        for (j, r, spans), line in zip(self.places, output):
            glyphs = GLYPH.findall(line.strip()[1:-1])
            if len(spans) == 1:
                results[j][r][spans[0][0]] = [name + position for name, _, position in glyphs]
                continue
            starts = [start for _, start, _ in spans]
            units = [[] for _ in spans]
            for name, cluster, position in glyphs:
                cluster = int(cluster)
                k = bisect.bisect_right(starts, cluster) - 1
                if k >= 0 and cluster < spans[k][2]:
                    units[k].append(name + position)
            for (u, _, _), glyph_list in zip(spans, units):
                results[j][r][u] = glyph_list
        return results


def name_end(glyph):
    """Where the name of a glyph of hb-shape's output ends."""
    return glyph.find("@") if "@" in glyph else glyph.find("+")


def without_names(glyphs):
    return [g[name_end(g):] for g in glyphs]


def renamed_glyph(glyph, renamed):
    """A glyph of hb-shape's output by the name renamed gives its name."""
    end = name_end(glyph)
    return renamed.get(glyph[:end], glyph[:end]) + glyph[end:]


def shaping_problems(name, runs, ours, theirs, at, names, known, seen):
    """For each label and script whose units shape otherwise in an export
    (ours) than in the source (theirs), a line on the first that does; each
    glyph of the export by the name of the source's glyph it matches
    (names). A unit whose text holds a pattern of known differs without a
    problem, and the pattern goes into seen."""
    if isinstance(theirs, str) or isinstance(ours, str):
        return ["%s: hb-shape%s: %s" % (name, at, ours if isinstance(ours, str) else "source: " + theirs)]
    # hb-shape names a glyph of a name the source gives twice by that name;
    # fontTools adds "#1" to the second.
    renamed = {glyph: re.sub(r"#\d+$", "", other) for glyph, other in names.items() if glyph != other}
    differing = collections.OrderedDict()
    totals = collections.Counter()
    for run, mine_run, others_run in zip(runs, ours, theirs):
        for (script, kind, text), mine, others in zip(run.units, mine_run, others_run):
            totals[run.label, script] += 1
            if any(g.startswith("gid") for g in others):
                # A source without glyph names: the positions only.
                mine, others = without_names(mine), without_names(others)
            elif renamed:
                mine = [renamed_glyph(g, renamed) for g in mine]
            if mine != others:
                found = [pattern for pattern in known if re.search(pattern, text)]
                if found:
                    seen.update(found)
                    continue
                differing.setdefault((run.label, script), []).append((kind, text, mine, others))
    problems = []
    if os.environ.get("QUILLANE_ROUND_TRIP_LIST") == "1":
        # Every string that differs, for the entries of KNOWN_DIFFERENCES.
        for (label, script), lines in differing.items():
            for kind, text, mine, others in lines:
                problems.append("%s: hb-shape%s%s of %s: (%s) %r: %s, source %s" %
                                ((name, label, at, script, kind, text) +
                                 from_first_difference("|".join(mine), "|".join(others))))
        return problems
    for (label, script), lines in differing.items():
        kind, text, mine, others = lines[0]
        problems.append("%s: hb-shape%s%s of %s: %d of %d strings differ, first (%s) %s: %s, source %s" %
                        ((name, label, at, script, len(lines), totals[label, script], kind, code_points(text)) +
                         from_first_difference("|".join(mine), "|".join(others))))
    return problems


def code_points(text):
    """The first characters of a text as code points."""
    return " ".join("U+%04X" % ord(c) for c in text[:16]) + (" ..." if len(text) > 16 else "")


def stored_box(glyf, name):
    """The glyph's number of contours and the xMin of its stored box (not
    one fontTools computes; None for a glyph without data), read from its
    header where fontTools has not decompiled the glyph: its points are
    decompiled only where a comparison draws it."""
    glyph = glyf.glyphs[name]
    data = getattr(glyph, "data", None)
    if data is None or len(data) < 10:
        glyph = glyf[name]
        return glyph.numberOfContours, getattr(glyph, "xMin", None)
    return struct.unpack(">hh", data[:4])


def side_bearing_problems(font):
    """TrueType glyphs whose hmtx lsb is not the xMin of their glyf box."""
    if "glyf" not in font:
        return None
    glyf = font["glyf"]
    hmtx = font["hmtx"].metrics
    wrong = []
    for name in font.getGlyphOrder():
        contours, x_min = stored_box(glyf, name)
        if contours != 0 and hmtx[name][1] != x_min:
            wrong.append((name, hmtx[name][1], x_min))
    if not wrong:
        return None
    return "%d glyphs with lsb other than xMin, first %s lsb %d xMin %d" % ((len(wrong),) + wrong[0])


def same_glyph_order(source, font):
    """As many glyphs as the source, each character on its glyph number."""
    if len(font.getGlyphOrder()) != len(source.getGlyphOrder()):
        return False
    ids = {name: i for i, name in enumerate(source.getGlyphOrder())}
    ours = {name: i for i, name in enumerate(font.getGlyphOrder())}
    theirs = source.getBestCmap() or {}
    cmap = font.getBestCmap() or {}
    return all(c in cmap and ours[cmap[c]] == ids[g] for c, g in theirs.items())


def kept_table_problems(source, font):
    """Tables of KEPT_TABLES the source holds that a file of the source's
    glyph order lacks or holds with other bytes."""
    tags = [t for t in KEPT_TABLES if t in source.reader]
    if not tags or not same_glyph_order(source, font):
        return []
    problems = []
    for tag in tags:
        if tag not in font.reader:
            problems.append("%s left out although the glyph order is the source's" % tag)
        elif font.reader[tag] != source.reader[tag]:
            problems.append("%s kept with other bytes" % tag)
    return problems


def pairs(characters):
    """Lines that hold every ordered pair of the characters: the line of a
    character holds it before and after each of those from it on."""
    return ["".join(a + b for b in characters[k:]) for k, a in enumerate(characters)]


def lines_of(characters):
    return ["".join(characters[k:k + LINE_LENGTH]) for k in range(0, len(characters), LINE_LENGTH)]


def is_consonant(character):
    """A letter named "<script> LETTER <syllable>" whose syllable is a
    consonant and the inherent vowel: KA, KHA, NGA; the independent vowels
    (A, AA, I, VOCALIC R, AI) start with a vowel or end without A."""
    try:
        name = unicodedata.name(character)
    except ValueError:
        return False
    if " LETTER " not in name or not unicodedata.category(character).startswith("L"):
        return False
    syllable = name.split()[-1]
    return len(syllable) > 1 and syllable.endswith("A") and syllable[0] not in "AEIOU"


def conjuncts(characters):
    """Every consonant + virama + consonant string of a script, for each
    virama (combining class 9) it has, of its first CONJUNCT_CONSONANTS
    consonants; none for a script without a virama."""
    viramas = [c for c in characters if unicodedata.combining(c) == 9]
    consonants = [c for c in characters if is_consonant(c)][:CONJUNCT_CONSONANTS]
    return [a + v + b for v in viramas for a in consonants for b in consonants]


def samples_of(cmap):
    """The lines hb-shape shapes, as (script, kind, text), for every script
    the font maps characters of (ISO 15924 tags; Zyyy for the characters
    every script shares):
    - the words of WORDS, of the characters the font maps;
    - for Latin (a font that maps a basic Latin letter), every pair of the
      printable ASCII characters it maps, letters, digits and punctuation;
      for another script, every pair of its first PAIRED_LETTERS letters;
    - for a Brahmic script (one with a virama), every consonant + virama +
      consonant string of its first CONJUNCT_CONSONANTS consonants, one a
      line;
    - every character of the script the font maps, LINE_LENGTH a line;
    - the combining marks every script shares (U+0300...), each on the
      first letters of the script (on LATIN_MARK_BASES in Latin);
    - each of the script's own signs and points (and the marks every script
      shares that it names as its own, as Arabic its harakat) after each of
      its first PAIRED_LETTERS letters;
    - for Zyyy, every character beyond ASCII (and ASCII's too when no
      Latin letter is mapped)."""
    by_script = {}
    for c in sorted(cmap):
        character = chr(c)
        if unicodedata.category(character) in ("Cc", "Cs", "Co", "Cn", "Zl", "Zp") or c == 0x85:
            continue
        by_script.setdefault(unicodedata.script(character), []).append(character)
    marks = [c for c in by_script.pop("Zinh", []) if unicodedata.category(c).startswith("M")]
    by_script.pop("Zzzz", None)
    latin = any(c.isalpha() for c in BASIC_LATIN if ord(c) in cmap)
    lines = []
    for script in sorted(by_script):
        characters = by_script[script]
        if script == "Zyyy":
            if latin:
                characters = [c for c in characters if ord(c) > 0x7F]
            lines += [(script, "characters", line) for line in lines_of([c for c in characters if c != " "])]
            continue
        if script in WORDS:
            words = "".join(c for c in WORDS[script] if ord(c) in cmap or c == " ").strip()
            if words:
                lines.append((script, "words", words))
        letters = [c for c in characters if unicodedata.category(c).startswith("L")]
        if script == "Latn":
            lines += [(script, "pairs", line) for line in pairs([c for c in BASIC_LATIN if ord(c) in cmap])]
            characters = [c for c in characters if ord(c) > 0x7F]
            bases = [c for c in LATIN_MARK_BASES if ord(c) in cmap]
        else:
            lines += [(script, "pairs", line) for line in pairs(letters[:PAIRED_LETTERS])]
            bases = letters[:3]
            lines += [(script, "conjuncts", text) for text in conjuncts(characters)]
        lines += [(script, "characters", line) for line in lines_of(characters)]
        lines += [(script, "marks", line) for line in lines_of([b + m for b in bases for m in marks])]
        signs = [c for c in characters + marks if unicodedata.category(c).startswith("M") and
                 (unicodedata.script(c) == script or script in unicodedata.script_extension(c) - {"Zinh"})]
        lines += [(script, "signs", t) for t in evenly([b + m for b in letters[:PAIRED_LETTERS] for m in signs],
                                                       SAMPLES_PER_KIND)]
    return [line for line in lines if line[2]]


# ---- The glyphs a font reaches from characters ----

def unwrapped(lookup):
    """The lookup's subtables with their type, extensions unwrapped."""
    for subtable in lookup.SubTable:
        if lookup.LookupType in (7, 9) and hasattr(subtable, "ExtSubTable"):
            yield subtable.ExtensionLookupType, subtable.ExtSubTable
        else:
            yield lookup.LookupType, subtable


def nested_indices(kind, subtable, contextual):
    """The lookups a contextual subtable (kind in contextual) calls."""
    if kind not in contextual:
        return set()
    indices = set()
    for name in ("SubstLookupRecord", "PosLookupRecord"):
        indices.update(r.LookupListIndex for r in getattr(subtable, name, None) or [])
    for sets, rules in RULES.items():
        for rule_set in filter(None, getattr(subtable, sets, None) or []):
            for rule in getattr(rule_set, rules, None) or []:
                for name in ("SubstLookupRecord", "PosLookupRecord"):
                    indices.update(r.LookupListIndex for r in getattr(rule, name, None) or [])
    return indices


def lookups_by_feature(table, contextual):
    """Each lookup's index with the sorted tags of the features that run it,
    directly or called by a contextual lookup of theirs."""
    if table is None or not table.LookupList or not table.FeatureList:
        return []
    count = len(table.LookupList.Lookup)
    features = collections.defaultdict(set)
    for record in table.FeatureList.FeatureRecord:
        for index in record.Feature.LookupListIndex:
            if index < count:
                features[index].add(record.FeatureTag)
    changed = True
    while changed:
        changed = False
        for index in sorted(features):
            for kind, subtable in unwrapped(table.LookupList.Lookup[index]):
                for nested in nested_indices(kind, subtable, contextual):
                    if nested < count and not features[index] <= features[nested]:
                        features[nested] |= features[index]
                        changed = True
    return [(index, "+".join(sorted(features[index]))) for index in sorted(features)]


def substitutions(font):
    """(feature, kind, input glyphs, output glyphs, place) of every
    substitution the features of GSUB make, contextual ones through the
    lookups they call; place is the lookup's index and the subtable's."""
    if "GSUB" not in font:
        return []
    table = font["GSUB"].table
    found = []
    for index, feature in lookups_by_feature(table, (5, 6)):
        for number, (kind, subtable) in enumerate(unwrapped(table.LookupList.Lookup[index])):
            place = (index, number)
            if kind == 1:
                found += [(feature, "s", (a,), (b,), place) for a, b in sorted(subtable.mapping.items())]
            elif kind == 2:
                found += [(feature, "m", (a,), tuple(b), place) for a, b in sorted(subtable.mapping.items())]
            elif kind == 3:
                found += [(feature, "a", (a,), tuple(b), place) for a, b in sorted(subtable.alternates.items())]
            elif kind == 4:
                for first, ligatures in sorted(subtable.ligatures.items()):
                    found += [(feature, "l", (first,) + tuple(l.Component), (l.LigGlyph,), place)
                              for l in ligatures]
    return found


class Derivations:
    """Every glyph the font reaches from a character, with its key, which
    says how (U+0066 for the glyph of a character, liga:l(U+0066,U+0066,
    U+0069) for the ligature of the glyphs of those keys, ccmp:m1(U+00E9)
    for the second glyph a multiple substitution makes), and characters that
    reach it (the ones it stands for). A glyph's key is the shortest of its
    ways in the fewest steps; where lookups of a feature make other glyphs
    of the same glyphs, the key says which, in the lookups' order (#0, #1).
    """

    def __init__(self, font):
        cmap = font.getBestCmap() or {}
        self.key, self.text = {}, {}
        # The features off by default a glyph's way needs (tag: value), and
        # the texts of the components of a ligature.
        self.needs, self.parts = {}, {}
        # A glyph's character is its first from U+0020 up (an export may
        # map a control character, as a tab, to the glyph of the space).
        for c in sorted(cmap, key=lambda c: (c < 0x20, c)):
            if cmap[c] not in self.key:
                self.key[cmap[c]], self.text[cmap[c]] = "U+%04X" % c, chr(c)
                self.needs[cmap[c]] = ()
        rules = substitutions(font)
        while True:
            made = collections.defaultdict(dict)
            texts, needs, parts = {}, {}, {}
            for feature, kind, inputs, outputs, place in rules:
                if not all(g in self.key for g in inputs):
                    continue
                keys = ",".join(self.key[g] for g in inputs)
                for k, output in enumerate(outputs):
                    key = "%s:%s%s(%s)" % (feature, kind, k if kind in "ma" else "", keys)
                    made[key][output] = min(place, made[key].get(output, place))
                    texts[key] = "".join(self.text[g] for g in inputs)
                    needed = dict(item for g in inputs for item in self.needs[g])
                    tags = feature.split("+")
                    if not any(tag in DEFAULT_FEATURES for tag in tags):
                        needed.setdefault(tags[0], k + 1 if kind == "a" else 1)
                    needs[key] = tuple(sorted(needed.items()))
                    if kind == "l":
                        parts[key] = [self.text[g] for g in inputs]
            new = {}
            for key, glyphs in made.items():
                ranked = sorted(glyphs, key=lambda g: (glyphs[g], g))
                for rank, glyph in enumerate(ranked):
                    name = key if len(ranked) == 1 else "%s#%d" % (key, rank)
                    if glyph not in self.key and (glyph not in new or (len(name), name) < (len(new[glyph][0]),
                                                                                           new[glyph][0])):
                        new[glyph] = (name, texts[key], needs[key], parts.get(key))
            if not new:
                break
            for glyph, (key, text, needed, made_of) in new.items():
                self.key[glyph], self.text[glyph], self.needs[glyph] = key, text, needed
                if made_of:
                    self.parts[glyph] = made_of
        # A ligature a character reaches too (the lam-alef presentation
        # forms) has the components of its first ligature substitution.
        for feature, kind, inputs, outputs, place in rules:
            if kind == "l" and all(g in self.text for g in inputs):
                self.parts.setdefault(outputs[0], [self.text[g] for g in inputs])
        self.rules = rules

    def glyph_of_key(self):
        return {key: glyph for glyph, key in self.key.items()}


def matched_glyphs(source, font, theirs, ours):
    """The source's glyph of each glyph of an export: the glyph of the
    first character both map it from, else the one of the same key, else
    the one of the same name where neither has a key."""
    mine, others = font.getBestCmap() or {}, source.getBestCmap() or {}
    matched = {}
    for c in sorted(set(mine) & set(others)):
        matched.setdefault(mine[c], others[c])
    by_key = theirs.glyph_of_key()
    known = set(source.getGlyphOrder())
    for glyph in font.getGlyphOrder():
        if glyph in matched:
            continue
        if glyph in ours.key:
            if ours.key[glyph] in by_key:
                matched[glyph] = by_key[ours.key[glyph]]
        elif glyph in known and glyph not in theirs.key:
            matched[glyph] = glyph
    return matched


def evenly(items, limit):
    """At most limit of the items, spread evenly over them in their order."""
    items = list(dict.fromkeys(items))
    if len(items) <= limit:
        return items
    return [items[k * len(items) // limit] for k in range(limit)]


def script_of(text):
    for character in text:
        script = unicodedata.script(character)
        if script not in ("Zyyy", "Zinh", "Zzzz"):
            return script
    return "Zyyy"


def first_reached(glyphs, derivations):
    """The glyph of glyphs reached by the shortest characters, None when none
    is reached."""
    reached = [g for g in glyphs if g in derivations.text]
    return min(reached, key=lambda g: (len(derivations.text[g]), derivations.text[g])) if reached else None


def rule_input(rule):
    """The input of a contextual rule after its first glyph (SubClassRule and
    PosClassRule name it Class)."""
    return getattr(rule, "Input", None) or getattr(rule, "Class", None) or []


def context_sequences(subtable, kind, derivations):
    """The glyphs of each rule of a contextual subtable (format 1, 2 or 3):
    its backtrack, input and lookahead, each glyph (of a class or a
    coverage: the one reached by the shortest characters); none for a rule
    of a glyph no character reaches."""
    text = derivations.text
    chained = kind in (6, 8)
    sequences = []
    if subtable.Format == 1:
        rule_sets = getattr(subtable, "ChainSubRuleSet" if chained else "SubRuleSet", None)
        if rule_sets is None:
            rule_sets = getattr(subtable, "ChainPosRuleSet" if chained else "PosRuleSet", None) or []
        for first, rule_set in zip(subtable.Coverage.glyphs, rule_sets):
            for rule in (getattr(rule_set, "ChainSubRule", None) or getattr(rule_set, "SubRule", None) or
                         getattr(rule_set, "ChainPosRule", None) or getattr(rule_set, "PosRule", None) or []):
                before = list(reversed(getattr(rule, "Backtrack", []) or []))
                after = list(getattr(rule, "LookAhead", []) or [])
                sequences.append(before + [first] + list(rule_input(rule)) + after)
    elif subtable.Format == 2:
        def members(class_def, glyphs=None):
            by_class = collections.defaultdict(list)
            for g, c in (class_def.classDefs.items() if class_def else []):
                if glyphs is None or g in glyphs:
                    by_class[c].append(g)
            return {c: first_reached(sorted(gs), derivations) for c, gs in by_class.items()}
        coverage = set(subtable.Coverage.glyphs)
        inputs = members(subtable.InputClassDef if chained else subtable.ClassDef)
        firsts = members(subtable.InputClassDef if chained else subtable.ClassDef, coverage)
        backs = members(getattr(subtable, "BacktrackClassDef", None)) if chained else {}
        aheads = members(getattr(subtable, "LookAheadClassDef", None)) if chained else {}
        rule_sets = (getattr(subtable, "ChainSubClassSet", None) or getattr(subtable, "SubClassSet", None) or
                     getattr(subtable, "ChainPosClassSet", None) or getattr(subtable, "PosClassSet", None) or [])
        for first, rule_set in enumerate(rule_sets):
            for rule in (getattr(rule_set, "ChainSubClassRule", None) or getattr(rule_set, "SubClassRule", None) or
                         getattr(rule_set, "ChainPosClassRule", None) or getattr(rule_set, "PosClassRule", None)
                         or [] if rule_set else []):
                before = [backs.get(c) for c in reversed(getattr(rule, "Backtrack", []) or [])]
                after = [aheads.get(c) for c in getattr(rule, "LookAhead", []) or []]
                sequence = before + [firsts.get(first)] + [inputs.get(c) for c in rule_input(rule)] + after
                if None not in sequence:
                    sequences.append(sequence)
    elif subtable.Format == 3:
        if chained:
            coverages = (list(reversed(subtable.BacktrackCoverage)) + list(subtable.InputCoverage) +
                         list(subtable.LookAheadCoverage))
        else:
            coverages = list(subtable.Coverage)
        sequence = [first_reached(c.glyphs, derivations) for c in coverages]
        if None not in sequence:
            sequences.append(sequence)
    return [tuple(s) for s in sequences if s and all(g in text for g in s)]


def unit_of(glyphs, derivations):
    """A sample of glyphs: the characters that reach them, and the glyphs."""
    return "".join(derivations.text[g] for g in glyphs), tuple(glyphs)


def lookup_units(tag, kind, subtable, derivations, every):
    """What a subtable of a lookup works on, by kind of sample, each as
    (text, glyphs) (see unit_of): the input glyphs of a substitution, the
    components of a ligature, the sequence of a contextual rule, the pairs
    of a kerning subtable, a cursive glyph before and after one it joins,
    the marks on their bases and ligatures (see mark_units)."""
    text = derivations.text
    found = collections.defaultdict(list)
    if tag == "GSUB":
        if kind in (1, 2):
            found["singles" if kind == 1 else "multiples"] += [unit_of([g], derivations)
                                                               for g in sorted(subtable.mapping) if g in text]
        elif kind == 3:
            found["alternates"] += [unit_of([g], derivations) for g in sorted(subtable.alternates) if g in text]
        elif kind == 4:
            for first, ligatures in sorted(subtable.ligatures.items()):
                for ligature in ligatures:
                    glyphs = [first] + list(ligature.Component)
                    if all(g in text for g in glyphs):
                        found["ligatures"].append(unit_of(glyphs, derivations))
        elif kind in (5, 6):
            found["contexts"] += [unit_of(s, derivations) for s in context_sequences(subtable, kind, derivations)]
        elif kind == 8:
            coverages = (list(reversed(subtable.BacktrackCoverage)) + [subtable.Coverage] +
                         list(subtable.LookAheadCoverage))
            sequence = [first_reached(c.glyphs, derivations) for c in coverages]
            if None not in sequence:
                found["contexts"].append(unit_of(sequence, derivations))
            found["singles"] += [unit_of([g], derivations) for g in subtable.Coverage.glyphs if g in text]
    else:
        if kind == 1:
            found["singles"] += [unit_of([g], derivations) for g in subtable.Coverage.glyphs if g in text]
        elif kind == 2:
            found["pairs" if subtable.Format == 1 else "class pairs"] += [
                unit_of(s, derivations) for s in pair_sequences(subtable, derivations)]
        elif kind == 3:
            entries = [g for g, r in zip(subtable.Coverage.glyphs, subtable.EntryExitRecord)
                       if r.EntryAnchor is not None and g in text]
            exits = [g for g, r in zip(subtable.Coverage.glyphs, subtable.EntryExitRecord)
                     if r.ExitAnchor is not None and g in text]
            if entries and exits:
                found["cursive"] += [unit_of([g, entries[0]], derivations) for g in exits]
                found["cursive"] += [unit_of([exits[0], g], derivations) for g in entries]
        elif kind in (4, 5, 6):
            for name, units in mark_units(subtable, kind, derivations, every).items():
                found[name] += units
        elif kind in (7, 8):
            found["contexts"] += [unit_of(s, derivations) for s in context_sequences(subtable, kind, derivations)]
    return found


def layout_samples(font, derivations, every=False):
    """(script, kind, text) of the substitutions and positionings the
    layout tables define, as characters that reach their glyphs: every
    ligature, every multiple substitution from its input, every contextual
    rule from its sequence, the kerning pairs of glyphs and of classes, the
    marks on their bases and ligatures (see mark_units). Each kind at most
    SAMPLES_PER_KIND, but ligatures, and the marks with every."""
    text = derivations.text
    kinds = collections.defaultdict(list)
    for feature, kind, inputs, outputs, _ in derivations.rules:
        if kind in "lm" and all(g in text for g in inputs):
            kinds["ligatures" if kind == "l" else "multiples"].append("".join(text[g] for g in inputs))
    for tag, contextual in (("GSUB", (5, 6)), ("GPOS", (7, 8))):
        if tag not in font:
            continue
        table = font[tag].table
        for index, feature in lookups_by_feature(table, contextual):
            for kind, subtable in unwrapped(table.LookupList.Lookup[index]):
                if kind in contextual or (tag == "GPOS" and kind in (2, 4, 5, 6)):
                    for name, units in lookup_units(tag, kind, subtable, derivations, every).items():
                        kinds[name] += [t for t, _ in units]
    samples = []
    for kind in sorted(kinds):
        whole = kind == "ligatures" or (every and kind in PACKED_KINDS)
        chosen = kinds[kind] if whole else evenly(kinds[kind], SAMPLES_PER_KIND)
        samples += [(script_of(t), kind, t) for t in dict.fromkeys(chosen)]
    return samples


def pair_sequences(subtable, derivations):
    """The pairs of glyphs of a pair positioning subtable; of a class
    subtable, the first reached glyphs of the classes of each pair whose
    values are not all zero."""
    text = derivations.text
    found = []
    if subtable.Format == 1:
        for first, pair_set in zip(subtable.Coverage.glyphs, subtable.PairSet):
            if first in text:
                found += [(first, r.SecondGlyph) for r in pair_set.PairValueRecord if r.SecondGlyph in text]
        return found
    firsts = collections.defaultdict(list)
    for glyph in subtable.Coverage.glyphs:
        firsts[subtable.ClassDef1.classDefs.get(glyph, 0)].append(glyph)
    seconds = collections.defaultdict(list)
    for glyph, c in subtable.ClassDef2.classDefs.items():
        seconds[c].append(glyph)
    firsts = {c: first_reached(sorted(gs), derivations) for c, gs in firsts.items()}
    seconds = {c: first_reached(sorted(gs), derivations) for c, gs in seconds.items()}
    for c1, record in enumerate(subtable.Class1Record):
        for c2, values in enumerate(record.Class2Record):
            if firsts.get(c1) and seconds.get(c2) and any(
                    getattr(v, "__dict__", None) and any(v.__dict__.values())
                    for v in (getattr(values, "Value1", None), getattr(values, "Value2", None))):
                found.append((firsts[c1], seconds[c2]))
    return found


def mark_units(subtable, kind, derivations, every):
    """Marks on what they attach to, by kind of sample, each (text, glyphs):
    - "marks": each base (a mark for mark-to-mark, after the first base no
      mark composes with) with a mark of each class: the first mark that
      does not compose with it (hb-shape would shape the precomposed
      letter), else the first;
    - "mark classes": every mark of each class on the first base that has
      an anchor of the class;
    - "ligature marks": each component of each ligature (as the characters
      of its components, the mark after the component's) with a mark of
      each class it has an anchor of;
    with every, every mark of every class on each base and on each
    component of each ligature."""
    text = derivations.text
    classes = collections.defaultdict(list)
    marks, array = (subtable.Mark1Coverage, subtable.Mark1Array) if kind == 6 else (subtable.MarkCoverage,
                                                                                    subtable.MarkArray)
    for glyph, record in zip(marks.glyphs, array.MarkRecord):
        if glyph in text:
            classes[record.Class].append(glyph)
    for c in classes:
        classes[c].sort(key=lambda m: (len(text[m]), text[m]))
    found = collections.defaultdict(list)

    def chosen(before, c):
        """The marks of class c put after the text before."""
        if every:
            return classes[c]
        return [next((m for m in classes[c] if normalization.normalize("NFC", before + text[m]) == before + text[m]),
                     classes[c][0])]

    if kind == 5:
        for ligature, attach in zip(subtable.LigatureCoverage.glyphs, subtable.LigatureArray.LigatureAttach):
            if ligature not in text:
                continue
            # A mark after a component's characters attaches to that
            # component; without the components' characters, after the
            # ligature's to its last component.
            parts = derivations.parts.get(ligature)
            if not parts or len(parts) != attach.ComponentCount:
                parts = [None] * (attach.ComponentCount - 1) + [text[ligature]]
            for k, record in enumerate(attach.ComponentRecord):
                if parts[k] is None:
                    continue
                for c in sorted(classes):
                    if c < len(record.LigatureAnchor) and record.LigatureAnchor[c] is not None:
                        for mark in chosen(parts[k], c):
                            found["ligature marks"].append(("".join(filter(None, parts[:k + 1])) + text[mark] +
                                                            "".join(parts[k + 1:]), (ligature, mark)))
        return found
    bases, records = ((subtable.BaseCoverage.glyphs, subtable.BaseArray.BaseRecord) if kind == 4 else
                      (subtable.Mark2Coverage.glyphs, subtable.Mark2Array.Mark2Record))
    firsts = {}
    for base, record in zip(bases, records):
        if base not in text:
            continue
        anchors = record.BaseAnchor if kind == 4 else record.Mark2Anchor
        for c in sorted(classes):
            if c >= len(anchors) or anchors[c] is None:
                continue
            firsts.setdefault(c, base)
            for mark in chosen(text[base], c):
                found["marks"].append(unit_of([base, mark], derivations))
    if not every:
        for c, base in sorted(firsts.items()):
            found["mark classes"] += [unit_of([base, mark], derivations) for mark in classes[c]]
    return found


# ---- What hb-shape shapes ----

def language_systems(font):
    """Each language system of GSUB and GPOS, as (script tag, language tag,
    None for a script's default), with its features' indices by table."""
    systems = collections.defaultdict(dict)
    for tag in ("GSUB", "GPOS"):
        table = font[tag].table if tag in font else None
        if table is None or not table.ScriptList or not table.FeatureList:
            continue
        count = len(table.FeatureList.FeatureRecord)
        for record in table.ScriptList.ScriptRecord:
            entries = [(None, record.Script.DefaultLangSys)] if record.Script.DefaultLangSys else []
            entries += [(r.LangSysTag, r.LangSys) for r in record.Script.LangSysRecord]
            for language, system in entries:
                indices = [i for i in system.FeatureIndex if i < count]
                if system.ReqFeatureIndex != 0xFFFF and system.ReqFeatureIndex < count:
                    indices.append(system.ReqFeatureIndex)
                systems[record.ScriptTag, language][tag] = indices
    return systems


def language_option(script, language):
    """hb-shape's option that shapes in a language system (a BCP 47 private
    tag: x-hbsc for the script's tag, x-hbot for the language's), None for
    one it cannot name (hb-shape reads a script tag in small letters and a
    language tag in capitals, of letters and digits, spaces after them);
    none for the default script."""
    name, other = script.rstrip(" "), (language or "").rstrip(" ")
    if script == "DFLT" or not (name.isascii() and name.isalnum() and name == name.lower()) or (
            language and not (other.isascii() and other.isalnum() and other == other.upper())):
        return None
    return "--language=x-hbsc%s%s" % (name, "-hbot" + other.lower() if language else "")


def system_label(script, language):
    return "%s:%s" % (script.rstrip(" "), (language or "dflt").rstrip(" "))


def features_option(needs):
    return "--features=" + ",".join("%s=%d" % (tag, value) for tag, value in sorted(needs.items()))


def needs_of(glyphs, derivations):
    needs = {}
    for glyph in glyphs:
        needs.update(derivations.needs.get(glyph, ()))
    return needs


def system_units(font, tag, indices, derivations, every):
    """What the lookups of the features of a table (by index) work on (see
    lookup_units), each as (kind, text, needs): the features off by
    default its glyphs' ways need, and one of those that run the lookup
    when none that runs it is on by default."""
    table = font[tag].table
    count = len(table.LookupList.Lookup) if table.LookupList else 0
    features = collections.defaultdict(set)
    for index in indices:
        record = table.FeatureList.FeatureRecord[index]
        for lookup in record.Feature.LookupListIndex:
            if lookup < count:
                features[lookup].add(record.FeatureTag)
    units = []
    for lookup in sorted(features):
        tags = sorted(features[lookup])
        own = {} if any(t in DEFAULT_FEATURES for t in tags) else {tags[0]: 1}
        for kind, subtable in unwrapped(table.LookupList.Lookup[lookup]):
            for name, found in lookup_units(tag, kind, subtable, derivations, every).items():
                units += [(name, text, dict(needs_of(glyphs, derivations), **own)) for text, glyphs in found]
    return units


def grouped_runs(label, options, units, limit, vertical):
    """Runs of units (kind, text, needs) by the features they need, each
    run's units at most limit (None: all), packed; with a feature of
    vertical text top to bottom where vertical is true (a font without
    vertical metrics is shaped from left to right: hb-shape makes up a
    vertical origin otherwise, from the ascender for CFF outlines, from the
    glyph's box for TrueType ones)."""
    by_needs = collections.defaultdict(list)
    for kind, text, needs in units:
        by_needs[tuple(sorted(needs.items()))].append((script_of(text), kind, text))
    runs = []
    for needs, found in sorted(by_needs.items()):
        found = list(dict.fromkeys(found))
        found = sorted(found if limit is None else evenly(found, limit), key=lambda u: u[0])
        extra = [features_option(dict(needs))] if needs else []
        if vertical and any(tag in VERTICAL_FEATURES for tag, _ in needs):
            extra.append("--direction=ttb")
        runs.append(Run(label, list(options) + extra, found, packed=True))
    return runs


def language_runs(font, derivations, samples, every):
    """Runs that shape in each language system of each script (the default
    language systems too, which hb-shape does not reach for a script of
    two tags): the script's words and characters of samples, and, in a
    language system other than the default, what the lookups of its
    features that the default's do not run work on (its localized forms),
    at most SAMPLES_PER_KIND of them, every one with every."""
    by_script = collections.defaultdict(list)
    for sample in samples:
        if sample[1] in ("words", "characters"):
            by_script[sample[0]].append(sample)
    systems = language_systems(font)
    runs = []
    for (script, language), tables in sorted(systems.items(), key=lambda s: (s[0][0], s[0][1] or "")):
        option = language_option(script, language)
        if option is None:
            continue
        label = " in " + system_label(script, language)
        lines = by_script.get(unicodedata.ot_tag_to_script(script), [])
        if lines:
            runs.append(Run(label, [option], lines))
        if language is None:
            continue
        default = systems.get((script, None), {})
        units = []
        for tag, indices in tables.items():
            table = font[tag].table
            mine = {i for k in indices for i in table.FeatureList.FeatureRecord[k].Feature.LookupListIndex}
            theirs = {i for k in default.get(tag, []) for i in table.FeatureList.FeatureRecord[k].Feature.LookupListIndex}
            if mine != theirs:
                localized = [k for k in indices if set(table.FeatureList.FeatureRecord[k].Feature.LookupListIndex) -
                             theirs]
                units += system_units(font, tag, localized, derivations, every)
        runs += grouped_runs(label, [option], units, None if every else SAMPLES_PER_KIND, "vmtx" in font)
    return runs


def feature_runs(font, derivations, every):
    """Runs that shape with each feature off by default that the font has
    (small capitals, stylistic sets, fractions ...) on its own, in a
    language system that has it (a script's default first): what its
    lookups work on (see lookup_units), with the features off by default
    its glyphs' ways need, at most SAMPLES_PER_KIND of them, every one with
    every; an alternate substitution with each of its first ALTERNATES
    values, every value with every."""
    systems = language_systems(font)
    runs, done = [], set()
    for tag in ("GSUB", "GPOS"):
        table = font[tag].table if tag in font else None
        if table is None or not table.FeatureList or not table.LookupList:
            continue
        for index, record in enumerate(table.FeatureList.FeatureRecord):
            feature = record.FeatureTag
            if feature in DEFAULT_FEATURES or not (feature.isascii() and feature.isalnum()):
                continue
            lookups = tuple(i for i in record.Feature.LookupListIndex if i < len(table.LookupList.Lookup))
            if (tag, feature, lookups) in done:
                continue
            done.add((tag, feature, lookups))
            places = sorted((language is not None, script == "DFLT", script, language or "")
                            for (script, language), tables in systems.items() if index in tables.get(tag, [])
                            and (language_option(script, language) or (script == "DFLT" and language is None)))
            if not places:
                continue
            _, _, script, language = places[0]
            option = language_option(script, language or None)
            options = [option] if option else []
            units = [(kind, text, dict(needs, **{feature: 1}))
                     for kind, text, needs in system_units(font, tag, [index], derivations, every)]
            runs += grouped_runs(" with " + feature, options, units, None if every else SAMPLES_PER_KIND,
                                 "vmtx" in font)
            if tag != "GSUB":
                continue
            alternates = [(g, len(a)) for i in lookups for kind, s in unwrapped(table.LookupList.Lookup[i])
                          if kind == 3 for g, a in s.alternates.items() if g in derivations.text]
            most = max([n for _, n in alternates], default=1)
            for value in range(2, most + 1 if every else min(most, ALTERNATES) + 1):
                units = [("alternates", derivations.text[g], dict(derivations.needs[g], **{feature: value}))
                         for g, n in alternates if n >= value]
                runs += grouped_runs(" with %s=%d" % (feature, value), options, units,
                                     None if every else SAMPLES_PER_KIND, "vmtx" in font)
    return runs


# ---- The readers: fontconfig and FreeType ----

FONTCONFIG_FIELDS = ("family", "style", "fullname", "postscriptname", "weight", "width", "slant", "spacing",
                     "variable")


def fontconfig_query(path):
    form = "%{index}" + "".join("\t%%{%s}" % field for field in FONTCONFIG_FIELDS) + "\n"
    return Started(["fc-query", "--format=" + form, path])


def fontconfig_view(started):
    """What fc-query (fontconfig_query) says of each face of a file (the
    default instance, each named instance and the variable face): its index
    and FONTCONFIG_FIELDS, each as fc-query writes the values (several
    joined by commas)."""
    code, output, errors = started.finished()
    if code != 0:
        return "fc-query failed: " + errors.strip()[:200]
    return [tuple(line.split("\t")) for line in output.splitlines()]


def mac_only_full_names(font):
    """The full names (name 4) the font has on the Macintosh platform only,
    which fontconfig lists beside the Windows ones: the exports leave the
    Macintosh names out with the other legacy data (the URW base 35 name
    their faces "Nimbus Mono PS" there and "NimbusMonoPS-Regular" on
    Windows)."""
    names = font["name"].names if "name" in font else []
    windows = {str(n) for n in names if n.nameID == 4 and n.platformID == 3}
    return {str(n) for n in names if n.nameID == 4 and n.platformID == 1} - windows


def fontconfig_problems(theirs, ours, instance_full_names=True, mac_full_names=frozenset()):
    """The faces fc-query sees otherwise in an export than in the source:
    another count, or the first field of a face that differs; the full
    names of named instances only with instance_full_names; the source's
    mac_full_names (mac_only_full_names) are not looked for."""
    if isinstance(theirs, str) or isinstance(ours, str):
        return ["fc-query: " + (ours if isinstance(ours, str) else "source: " + theirs)]
    if len(ours) != len(theirs):
        return ["fc-query: %d faces (%s), source %d (%s)" % (len(ours), " ".join(f[0] for f in ours), len(theirs),
                                                             " ".join(f[0] for f in theirs))]
    problems = []
    for mine, others in zip(ours, theirs):
        for field, a, b in zip(("index",) + FONTCONFIG_FIELDS, mine, others):
            if field == "fullname" and not instance_full_names and others[0].isdigit() and int(others[0]) >= 0x10000:
                continue
            if field == "fullname" and mac_full_names:
                b = ",".join(n for n in b.split(",") if n not in mac_full_names)
            if a != b:
                problems.append("fc-query: face %s %s %r, source %r" % (others[0], field, a[:200], b[:200]))
                break
    return problems[:3] + (["fc-query: %d more faces differ" % (len(problems) - 3)] if len(problems) > 3 else [])


class OS2Fields(ctypes.Structure):
    """The start of FreeType's TT_OS2, up to the strikeout."""
    _fields_ = [(name, ctypes.c_short) for name in (
        "version", "xAvgCharWidth", "usWeightClass", "usWidthClass", "fsType", "ySubscriptXSize", "ySubscriptYSize",
        "ySubscriptXOffset", "ySubscriptYOffset", "ySuperscriptXSize", "ySuperscriptYSize", "ySuperscriptXOffset",
        "ySuperscriptYOffset", "yStrikeoutSize", "yStrikeoutPosition")]


def freetype_face(path):
    return freetype.Face(path)


def freetype_metrics(face):
    """The font-wide figures FreeType gives: units per em, underline and
    strikeout position and thickness, ascender, descender and line height
    (at the face's variation coordinates: MVAR applied)."""
    figures = {"units per em": face.units_per_EM, "underline position": face.underline_position,
               "underline thickness": face.underline_thickness, "ascender": face.ascender,
               "descender": face.descender, "line height": face.height,
               # What programs choose fonts by: a terminal takes fixed-width
               # faces only.
               "fixed width": int(face.is_fixed_width), "scalable": int(face.is_scalable)}
    get = freetype.FT_Get_Sfnt_Table
    get.restype = ctypes.c_void_p
    os2 = get(face._FT_Face, 2)  # FT_SFNT_OS2
    if os2:
        fields = OS2Fields.from_address(os2)
        figures["strikeout position"] = fields.yStrikeoutPosition
        figures["strikeout thickness"] = fields.yStrikeoutSize
    return figures


def freetype_metric_problems(theirs, ours, at=""):
    wrong = ["%s %d (source %d)" % (k, ours.get(k, 0), v) for k, v in theirs.items() if ours.get(k) != v]
    return ["FreeType%s: %s" % (at, ", ".join(wrong))] if wrong else []


def freetype_instances(face):
    """The axes (tag, minimum, default, maximum, name) and named instances
    (name, PostScript name, coordinates) FreeType reads; None without axes."""
    if not face.has_multiple_masters:
        return None
    # The binding picks each name's record by its own list of platforms and
    # languages, and fails on a name with a record of any other language
    # (an instance's name in German): the others after its list.
    face._init_name_string_map()
    known = ((3, 1, 1033), (1, 0, 0), (0, 6, 0), (0, 4, 0), (0, 3, 0), (0, 2, 0), (0, 1, 0))
    order = known + tuple(sorted({k[1:4] for k in face._name_strings} - set(known)))
    best = face.get_best_name_string
    face.get_best_name_string = lambda name_id, default="", preferred=None: best(name_id, default,
                                                                                 preferred or order)
    info = face.get_variation_info()
    # The binding reads negative coordinates as unsigned.
    signed = lambda v: v - 65536 if v >= 32768 else v
    return ([(a.tag, a.minimum, a.default, a.maximum, a.name) for a in info.axes],
            [(i.name, i.psname, tuple(signed(c) for c in i.coords)) for i in info.instances])


def freetype_instance_problems(theirs, ours):
    if theirs == ours:
        return []
    if theirs is None or ours is None:
        return ["FreeType: %s axes, source %s" % ("no" if ours is None else len(ours[0]),
                                                   "none" if theirs is None else len(theirs[0]))]
    if ours[0] != theirs[0]:
        return ["FreeType: axes %s, source %s" % (ours[0], theirs[0])]
    if len(ours[1]) != len(theirs[1]):
        return ["FreeType: %d named instances, source %d" % (len(ours[1]), len(theirs[1]))]
    wrong = [(k, a, b) for k, (a, b) in enumerate(zip(ours[1], theirs[1])) if a != b]
    k, a, b = wrong[0]
    return ["FreeType: %d named instances differ, first %d: %s, source %s" % (len(wrong), k, a, b)]


def has_instructions(font):
    return "glyf" in font and ("fpgm" in font or "prep" in font or font["maxp"].maxSizeOfInstructions > 0)


def component_depth(glyf, name, depth=0):
    glyph = glyf[name]
    if not glyph.isComposite() or depth > 8:
        return depth
    return max(component_depth(glyf, c.glyphName, depth + 1) for c in glyph.components if c.glyphName in glyf)


def bitmap(face, index, flags):
    """FreeType's bitmap of a glyph, with its place and hinted advance."""
    face.load_glyph(index, flags)
    slot = face.glyph
    raw = slot.bitmap._FT_Bitmap
    data = ctypes.string_at(raw.buffer, raw.rows * abs(raw.pitch)) if raw.rows and raw.buffer else b""
    return slot.bitmap_left, slot.bitmap_top, raw.width, raw.rows, slot.advance.x, data


def hinted_problems(source, font, source_face, face, matched, every, source_bitmaps):
    """Glyphs FreeType draws otherwise, hinted, in a TrueType export of a
    source with instructions, at HINTED_SIZES in monochrome and in grey:
    another bitmap, another place or another hinted advance. Left out, as
    differences that are not the export's faults:
    - a composite of composites, which the export flattens (the setting
      "flatten components", on by default): its members' offsets are
      rounded to the grid once, not at each level;
    - a glyph whose left side bearing is not its stored box's xMin
      (DejaVu Sans's uni0EB1 and uni20D0, whose boxes start a unit left of
      it): the export writes its points' least x for both, and FreeType
      places a hinted glyph by the box's xMin less the left side bearing;
    - a .notdef the source draws nothing for (the export draws a box);
    - a composite whose USE_MY_METRICS flags the export sets otherwise (it
      flags the first member placed unchanged whose glyph has the
      composite's advance, whatever the source flagged): FreeType then
      takes the member's hinted phantom points, which place the glyph (in
      grey, by a fraction of a pixel) and end its advance.
    source_bitmaps keeps the source's bitmaps for the next export checked
    (each by size, flags and glyph: the source face stays at its default
    instance here)."""
    if not has_instructions(source) or "glyf" not in font:
        return []
    theirs_glyf, ours_glyf = source["glyf"], font["glyf"]
    source_hmtx = source["hmtx"].metrics
    source_ids, ids = source.getReverseGlyphMap(), font.getReverseGlyphMap()
    compared = []
    for glyph, original in sorted(matched.items(), key=lambda p: source_ids.get(p[1], 0)):
        if glyph not in ours_glyf or original not in theirs_glyf:
            continue
        # The export's glyph is decompiled only where its components count.
        theirs = theirs_glyf[original]
        if component_depth(theirs_glyf, original) > 1 and component_depth(ours_glyf, glyph) < component_depth(
                theirs_glyf, original):
            continue
        if theirs.numberOfContours != 0 and theirs.xMin != source_hmtx[original][1]:
            continue
        if original == ".notdef" and theirs.numberOfContours == 0:
            continue
        if theirs.isComposite() and ours_glyf[glyph].isComposite() and (
                [c.flags & 0x200 for c in theirs.components] != [c.flags & 0x200 for c in ours_glyf[glyph].components]):
            continue
        compared.append((glyph, original))
    if not every:
        compared = evenly(compared, HINTED_GLYPHS)
    problems = []
    for size in HINTED_SIZES:
        source_face.set_pixel_sizes(0, size)
        face.set_pixel_sizes(0, size)
        for mode, flags in (("monochrome", freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_MONO),
                            ("grey", freetype.FT_LOAD_RENDER)):
            wrong = []
            for glyph, original in compared:
                key = (size, flags, source_ids[original])
                if key not in source_bitmaps:
                    source_bitmaps[key] = bitmap(source_face, key[2], flags)
                if bitmap(face, ids[glyph], flags) != source_bitmaps[key]:
                    wrong.append(original)
            if wrong:
                problems.append("FreeType: %d glyphs hinted otherwise at %d ppem in %s, first %s" %
                                (len(wrong), size, mode, wrong[0]))
    return problems


class TrueTypeOutlines:
    """The glyf outlines of a font at any location of its axes (gvar deltas,
    the untouched points interpolated, added to the points and to the
    offsets of components), as segments() gives them; each glyph's deltas
    are read once for all locations."""

    def __init__(self, font):
        self.font, self.glyf, self.raw = font, font["glyf"], None
        self.hmtx = font["hmtx"].metrics
        self.variations = font["gvar"].variations if "gvar" in font else {}
        self.axes = {a.axisTag: (a.minValue, a.defaultValue, a.maxValue) for a in font["fvar"].axes} \
            if "fvar" in font else {}
        self.avar = font["avar"].segments if "avar" in font else {}
        self.prepared = {}
        self.normalized = {}

    def __contains__(self, name):
        return name in self.glyf

    def same_components(self, name, other, theirs, matched):
        """Whether the glyph and the other font's glyph theirs are made of
        the same components (matched glyphs) placed alike: they draw the
        same where the components do, which are compared themselves."""
        ours, others = self.glyf[name], other.glyf[theirs]
        if (not ours.isComposite() or not others.isComposite() or len(ours.components) != len(others.components) or
                self.shift(name) != other.shift(theirs)):
            return False
        return all(matched.get(b.glyphName) == a.glyphName and (a.x, a.y) == (b.x, b.y) and
                   getattr(a, "transform", None) == getattr(b, "transform", None)
                   for a, b in zip(ours.components, others.components))

    def stored(self, name):
        """The glyph's bytes as the file stores them, trailing zeros left
        out: the same bytes of a glyph without components draw the same
        outline, at the default location."""
        if self.raw is None:
            data = self.font.reader["glyf"]
            offsets = self.font["loca"]
            self.raw = {g: data[offsets[k]:offsets[k + 1]].rstrip(b"\0")
                        for k, g in enumerate(self.font.getGlyphOrder()) if k + 1 < len(offsets)}
        return self.raw.get(name)

    def prepare(self, name):
        if name not in self.prepared:
            glyph = self.glyf[name]
            if glyph.isComposite():
                base = np.array([(c.x, c.y) for c in glyph.components], dtype=float).reshape(-1, 2)
                ends, flags = None, None
            else:
                coordinates, ends, flags = glyph.getCoordinates(self.glyf)
                base = np.array(list(coordinates), dtype=float).reshape(-1, 2)
            deltas = []
            for variation in self.variations.get(name, []):
                points = variation.coordinates[:len(base)]
                if None in points and ends is not None:
                    from fontTools.varLib.iup import iup_delta
                    phantoms = variation.coordinates[len(base):len(base) + 4]
                    points = iup_delta(points + list(phantoms) + [None] * (4 - len(phantoms)),
                                       [tuple(p) for p in base] + [(0, 0)] * 4, list(ends))[:len(base)]
                deltas.append((variation.axes, np.array([p or (0, 0) for p in points], dtype=float).reshape(-1, 2)))
            self.prepared[name] = (glyph, base, ends, flags, deltas)
        return self.prepared[name]

    def normalize(self, location):
        """A location of user coordinates as normalized ones, avar applied."""
        key = tuple(sorted((location or {}).items()))
        if key not in self.normalized and not self.axes:
            self.normalized[key] = {}
        if key not in self.normalized:
            from fontTools.varLib.models import normalizeLocation, piecewiseLinearMap
            place = normalizeLocation(dict(location or {}), self.axes)
            self.normalized[key] = {tag: piecewiseLinearMap(value, self.avar[tag]) if self.avar.get(tag) else value
                                    for tag, value in place.items()}
        return self.normalized[key]

    def points_at(self, name, location):
        glyph, base, ends, flags, deltas = self.prepare(name)
        location = self.normalize(location)
        points = base.copy()
        if deltas:
            from fontTools.varLib.models import supportScalar
        for axes, delta in deltas:
            scalar = supportScalar(location or {}, axes)
            if scalar:
                points += scalar * delta
        return glyph, points, ends, flags

    def shift(self, name):
        """How far readers move the glyph to the right: its outline stands
        at its left side bearing from the origin, wherever the box's xMin
        says it is; they do so whatever the head flags say. The import
        reads a font whose flags say the left side bearing is xMin (bit 1)
        without it, and the export writes the glyphs where it read them: a
        known difference (DejaVu, a unit in some glyphs), which this
        comparison leaves out by placing those glyphs as the import does."""
        contours, x_min = stored_box(self.glyf, name)
        if contours == 0 or name not in self.hmtx or self.font["head"].flags & 2:
            return 0
        return self.hmtx[name][1] - x_min

    def points(self, name, location, depth=0):
        """All points of the glyph at the location, components placed, with
        the last point of each contour and the on-curve flags."""
        glyph, points, ends, flags = self.points_at(name, location)
        if depth == 0 and self.shift(name):
            points = points + (self.shift(name), 0) if not glyph.isComposite() else points
        if not glyph.isComposite():
            return points, list(ends), [f & 1 for f in flags]
        every, last, on = [np.zeros((0, 2))], [], []
        for component, offset in zip(glyph.components, points):
            if depth > 8 or component.glyphName not in self.glyf:
                continue
            (xx, xy), (yx, yy) = getattr(component, "transform", ((1, 0), (0, 1)))
            inner, ends, flags = self.points(component.glyphName, location, depth + 1)
            start = sum(len(p) for p in every)
            every.append(inner @ np.array([[xx, xy], [yx, yy]]) + offset)
            last += [start + e for e in ends]
            on += flags
        return np.concatenate(every) + ((self.shift(name), 0) if depth == 0 else 0), last, on

    def segments(self, name, location, depth=0):
        if depth == 0 and self.shift(name):
            move = self.shift(name)
            return [[(s[0],) + tuple((p[0] + move, p[1]) for p in s[1:]) for s in c]
                    for c in self.segments(name, location, 1)]
        glyph, points, ends, flags = self.points_at(name, location)
        if glyph.isComposite():
            contours = []
            for component, offset in zip(glyph.components, points):
                if depth > 8 or component.glyphName not in self.glyf:
                    continue
                transform = getattr(component, "transform", ((1, 0), (0, 1)))
                (xx, xy), (yx, yy) = transform
                move = lambda p: (xx * p[0] + yx * p[1] + offset[0], xy * p[0] + yy * p[1] + offset[1])
                for contour in self.segments(component.glyphName, location, depth + 1):
                    contours.append([(s[0],) + tuple(move(p) for p in s[1:]) for s in contour])
            return contours
        contours, start = [], 0
        for end in ends:
            contours.append(contour_segments([tuple(p) for p in points[start:end + 1]],
                                             [f & 1 for f in flags[start:end + 1]]))
            start = end + 1
        return without_slivers(contours)


def contour_segments(points, on):
    """A TrueType contour's segments, an implied on-curve point between two
    off-curve points."""
    n = len(points)
    if n == 0:
        return []
    if not any(on):
        first = ((points[-1][0] + points[0][0]) / 2, (points[-1][1] + points[0][1]) / 2)
        sequence, flags = [first] + points + [first], [1] + [0] * n + [1]
    else:
        k = on.index(1)
        sequence = points[k:] + points[:k + 1]
        flags = on[k:] + on[:k + 1]
    result, last, control = [], sequence[0], None
    for point, flag in zip(sequence[1:], flags[1:]):
        if flag:
            result.append(("Q", last, control, point) if control is not None else ("L", last, point))
            last, control = point, None
        elif control is None:
            control = point
        else:
            middle = ((control[0] + point[0]) / 2, (control[1] + point[1]) / 2)
            result.append(("Q", last, control, middle))
            last, control = middle, point
    return result


class DrawnOutlines:
    """Outlines drawn through fontTools' glyph set at a location (CFF, CFF2),
    each drawn once (a source's are compared with every export's)."""

    def __init__(self, font):
        self.font = font
        self.sets = {}
        self.drawn = {}
        self.names = set(font.getGlyphOrder())

    def __contains__(self, name):
        return name in self.names

    def segments(self, name, location):
        key = tuple(sorted((location or {}).items()))
        if key not in self.sets:
            self.sets[key] = self.font.getGlyphSet(location=location)
        if (name, key) not in self.drawn:
            self.drawn[(name, key)] = segments(self.sets[key], name)
        return self.drawn[(name, key)]


def outlines_of(font):
    return TrueTypeOutlines(font) if "glyf" in font else DrawnOutlines(font)


# ---- Outlines ----

def segments(glyph_set, name):
    """The glyph's outline (components drawn in) as contours, each a list of
    segments (("L", p0, p1), ("Q", p0, p1, p2) or ("C", p0, p1, p2, p3)),
    a quadratic with several off-curve points split at the implied points
    between them."""
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    contours, contour, start, last = [], [], None, None
    for operator, points in pen.value:
        if operator == "moveTo":
            start = last = points[0]
            contour = []
            contours.append(contour)
        elif operator == "lineTo":
            contour.append(("L", last, points[0]))
            last = points[0]
        elif operator == "curveTo":
            contour.append(("C", last) + tuple(points))
            last = points[-1]
        elif operator == "qCurveTo":
            points = list(points)
            if points[-1] is None:  # a contour of off-curve points only
                points[-1] = ((points[0][0] + points[-2][0]) / 2, (points[0][1] + points[-2][1]) / 2)
                if last is None:
                    start = last = points[-1]
                    contour = []
                    contours.append(contour)
            for k in range(len(points) - 1):
                end = points[k + 1] if k == len(points) - 2 else (
                    (points[k][0] + points[k + 1][0]) / 2, (points[k][1] + points[k + 1][1]) / 2)
                contour.append(("Q", last, points[k], end))
                last = end
        elif operator in ("closePath", "endPath"):
            if last is not None and start is not None and last != start:
                contour.append(("L", last, start))
            start = last = None
    return without_slivers(contours)


def without_slivers(contours):
    """The contours without lines shorter than SLIVER units: a line to
    where the segment before ends, or one that closes a contour whose last
    point is its first as fractions of CFF add up (Linux Libertine's "nine"
    ends 0.00002 units from its start)."""
    return [[s for s in c if not (s[0] == "L" and abs(s[1][0] - s[2][0]) < SLIVER and abs(s[1][1] - s[2][1]) < SLIVER)]
            for c in contours]


def same_points(ours, theirs, tolerance):
    """Outlines of one curve kind: the same contours in the same order, each
    the same segments from some point on, every point within tolerance."""
    if len(ours) != len(theirs):
        return False
    for mine, others in zip(ours, theirs):
        if len(mine) != len(others):
            return False
        if not mine:
            continue
        fits = lambda a, b: a[0] == b[0] and all(abs(p[0] - q[0]) <= tolerance and abs(p[1] - q[1]) <= tolerance
                                                 for p, q in zip(a[1:], b[1:]))
        if not any(fits(mine[k], others[0]) and all(fits(mine[(k + j) % len(mine)], others[j])
                                                    for j in range(len(others)))
                   for k in range(len(mine))):
            return False
    return True


def flattened(contours, step):
    """Points along every segment, at most step units apart (every segment
    as the cubic it is, a line or a quadratic raised to one)."""
    kinds, controls = [], []
    for contour in contours:
        for segment in contour:
            kinds.append(segment[0])
            if segment[0] == "L":
                controls.append((segment[1], segment[1], segment[2], segment[2]))
            elif segment[0] == "Q":
                controls.append((segment[1], segment[2], segment[2], segment[3]))
            else:
                controls.append(segment[1:])
    if not controls:
        return np.zeros((0, 2))
    controls = np.array(controls, dtype=float)
    quadratic = np.array(kinds) == "Q"
    if quadratic.any():
        p0, p1, p2 = controls[quadratic, 0], controls[quadratic, 1], controls[quadratic, 3]
        controls[quadratic, 1] = p0 + 2 * (p1 - p0) / 3
        controls[quadratic, 2] = p2 + 2 * (p1 - p2) / 3
    lengths = np.sum(np.hypot(*np.transpose(np.diff(controls, axis=1), (2, 0, 1))), axis=1)
    counts = np.maximum(1, np.ceil(lengths / step)).astype(int)
    which = np.repeat(np.arange(len(controls)), counts)
    t = ((np.arange(len(which)) - np.repeat(np.cumsum(counts) - counts, counts)) / counts[which])[:, None]
    c, u = controls[which], 1 - t
    return u ** 3 * c[:, 0] + 3 * u ** 2 * t * c[:, 1] + 3 * u * t ** 2 * c[:, 2] + t ** 3 * c[:, 3]


def drawn_apart(ours, theirs, tolerance, measured=True):
    """Whether two outlines are drawn at most tolerance units apart: each
    flattened to points tolerance / 2 units apart (which errs by a quarter
    of the tolerance at most), every fourth point of either within
    tolerance of a point of the other. Returns the largest distance found
    when they are not (infinity when not measured), else None."""
    fine_a, fine_b = flattened(ours, tolerance / 2), flattened(theirs, tolerance / 2)
    if not len(fine_a) or not len(fine_b):
        return None if len(fine_a) == len(fine_b) else float("inf")
    apart = farthest_beyond(fine_a[::4], fine_b, tolerance, measured)
    if apart is not None and not measured:
        return apart
    other = farthest_beyond(fine_b[::4], fine_a, tolerance, measured)
    found = [d for d in (apart, other) if d is not None]
    return max(found) if found else None


NO_STEP = np.zeros((1, 2), dtype=np.int64)
NEIGHBOUR_STEPS = np.array([(dx, dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dx or dy], dtype=np.int64)


def farthest_beyond(queries, points, tolerance, measured=True):
    """The largest distance from a query to the point nearest it (infinity
    when not measured), where some query has no point within tolerance;
    else None. The points are
    sorted into square cells a little wider than tolerance, so that a point
    within tolerance of a query is in its cell or a neighbouring one: only
    the queries without one there (of outlines that differ) are measured
    against every point."""
    cell = tolerance * 1.01
    cells = np.floor(points / cell).astype(np.int64)
    low, high = cells.min(axis=0), cells.max(axis=0)
    height = high[1] - low[1] + 1
    keys = (cells[:, 0] - low[0]) * height + (cells[:, 1] - low[1])
    order = np.argsort(keys, kind="stable")
    keys, sorted_points = keys[order], points[order]
    query_cells = np.floor(queries / cell).astype(np.int64)
    # The query's own cell first, where most find a point; the others then
    # look in the eight neighbouring cells at once.
    near = np.zeros(len(queries), dtype=bool)
    for steps in (NO_STEP, NEIGHBOUR_STEPS):
        waiting = np.flatnonzero(~near)
        if not len(waiting):
            break
        x = (query_cells[waiting, 0][:, None] + steps[:, 0]).ravel()
        y = (query_cells[waiting, 1][:, None] + steps[:, 1]).ravel()
        waiting = np.repeat(waiting, len(steps))
        inside = (x >= low[0]) & (x <= high[0]) & (y >= low[1]) & (y <= high[1])
        key = (x - low[0]) * height + (y - low[1])
        first = np.searchsorted(keys, key, "left")
        counts = np.where(inside, np.searchsorted(keys, key, "right") - first, 0)
        which = np.repeat(waiting, counts)
        if not len(which):
            continue
        at = np.repeat(first, counts) + (np.arange(len(which)) - np.repeat(np.cumsum(counts) - counts, counts))
        d = queries[which] - sorted_points[at]
        within = np.sqrt(d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) <= tolerance
        near[which[within]] = True
    far = queries[~near]
    if not len(far):
        return None
    if not measured:
        return float("inf")
    # Imported at its first use: the import costs a run a few tenths of a
    # second, and only outlines that differ come this far.
    from scipy.spatial import cKDTree
    return float(np.max(cKDTree(points).query(far)[0]))


def cubic(contours):
    return "C" in {s[0] for c in contours for s in c}


def raised(segment):
    """A line as itself, a quadratic or a cubic as its cubic."""
    if segment[0] != "Q":
        return segment
    p0, p1, p2 = segment[1:]
    return ("C", p0, tuple(a + 2 * (b - a) / 3 for a, b in zip(p0, p1)),
            tuple(c + 2 * (b - c) / 3 for c, b in zip(p2, p1)), p2)


def same_raised(cubics, quadratics):
    """Whether a cubic outline has exactly the segments of a quadratic one,
    each raised to a cubic, every point rounded to the unit or kept, in
    either direction and any order."""
    def key(segment):
        return (segment[0], round(segment[1][0]), round(segment[1][1]), round(segment[-1][0]), round(segment[-1][1]))

    def near(a, b):
        return all(abs(p[0] - q[0]) <= 1 and abs(p[1] - q[1]) <= 1 for p, q in zip(a[1:], b[1:]))

    def taken(candidate):
        """Whether a waiting segment is near the candidate: the first such
        is taken."""
        found = waiting.get(key(candidate))
        for k, other in enumerate(found or ()):
            if near(other, candidate):
                del found[k]
                return True
        return False

    waiting = collections.defaultdict(list)
    count = 0
    for contour in cubics:
        for segment in contour:
            waiting[key(segment)].append(segment)
            count += 1
    for contour in quadratics:
        for segment in contour:
            segment = raised(segment)
            # The segment in its direction, else backwards.
            if not taken(segment) and not taken((segment[0],) + segment[:0:-1]):
                return False
            count -= 1
    return count == 0


def inked(contours):
    """The contours that have a segment: a contour of one point (a moveto
    followed by another, which the CFF export leaves out) draws nothing."""
    return [contour for contour in contours if contour]


def outline_problems(name, source, theirs, font, matched, locations, every):
    """Glyphs drawn otherwise than the source's at each location (None for
    the default, then the axis ends and named instances): of one curve kind,
    every point the same, within half a unit where the source's coordinates
    may have fractions (CFF, or a location between masters); a quadratic
    source in cubics, every segment raised to a cubic and rounded. Other
    glyphs whose curves the export converts (cubic to quadratic) must be
    drawn within CONVERTED_TOLERANCE units per thousand of the em of the
    source's. Where the comparison draws glyphs through fontTools (CFF,
    CFF2, converted curves), CONVERTED_GLYPHS of them at the default and
    the axis ends (FULL_SCALE times as many with every), INSTANCE_GLYPHS at
    each other place (of any outlines; every glyph with every), spread
    evenly over the glyphs, for the time it takes. Contours that draw
    nothing (a lone point) are left out of the comparison. theirs are the
    source's outlines (outlines_of), read once for every export."""
    problems = []
    ours = outlines_of(font)
    converting = ("glyf" in source) != ("glyf" in font)
    upem = source["head"].unitsPerEm
    order = {g: k for k, g in enumerate(source.getGlyphOrder())}
    pairs = sorted(((g, o) for g, o in matched.items() if g in ours and o in theirs), key=lambda p: order[p[1]])
    # Outlines that do not vary are drawn alike at every place: each two
    # are measured once.
    distances = {}

    def distance(mine, others, tolerance, measured=True):
        key = (tuple(map(tuple, mine)), tuple(map(tuple, others)), tolerance, measured)
        if key not in distances:
            distances[key] = drawn_apart(mine, others, tolerance, measured)
        return distances[key]

    for number, location in enumerate(locations):
        tolerance = 0.5 if location or "glyf" not in source else 0
        wrong = []
        # The default and the axis ends come first; at the other places,
        # fewer glyphs, another share at each; every glyph with every.
        scale = FULL_SCALE if every else 1
        if number >= 3 and every:
            pairs_here = pairs
            measured = set(o for _, o in pairs)
        elif number >= 3:
            share = pairs[number % 7::7]
            pairs_here = evenly(share, INSTANCE_GLYPHS)
            measured = set(o for _, o in pairs_here)
        else:
            pairs_here = pairs
            measured = set(evenly([o for _, o in pairs], CONVERTED_GLYPHS * scale))
        truetype = isinstance(theirs, TrueTypeOutlines) and isinstance(ours, TrueTypeOutlines)
        for glyph, original in pairs_here:
            if original == ".notdef" and not theirs.segments(original, location):
                continue  # the export draws a box where the source draws nothing
            if truetype and location is None:
                stored = theirs.stored(original)
                if (stored is not None and stored == ours.stored(glyph) and stored[:1] < b"\x80" and
                        theirs.shift(original) == ours.shift(glyph)):
                    continue
                if theirs.same_components(original, ours, glyph, matched):
                    continue
            if truetype:
                (mine, my_ends, my_flags), (others, ends, flags) = (ours.points(glyph, location),
                                                                    theirs.points(original, location))
                fractions = 0.5 if len(others) and np.any(others != np.round(others)) else tolerance
                if (my_ends == ends and my_flags == flags and mine.shape == others.shape and
                        (not len(mine) or np.max(np.abs(mine - others)) <= fractions)):
                    continue
            elif original not in measured:
                continue
            mine, others = inked(ours.segments(glyph, location)), inked(theirs.segments(original, location))
            fractions = 0.5 if any(v != round(v) for c in others for s in c for p in s[1:] for v in p) else tolerance
            if not converting and same_points(mine, others, fractions):
                continue
            if cubic(mine) and not cubic(others) and same_raised(mine, others):
                continue
            # Fractions rounded to whole units may make a short line of two
            # points or take one away (Linux Libertine's "ae"): such an
            # outline is drawn within ROUNDED_TOLERANCE of the source's.
            if (not converting and fractions and cubic(mine) == cubic(others) and
                    distance(mine, others, ROUNDED_TOLERANCE, measured=False) is None):
                continue
            if converting or cubic(mine) != cubic(others):
                apart = distance(mine, others, CONVERTED_TOLERANCE * upem / 1000)
                if apart is None:
                    continue
                wrong.append((original, "%.1f units apart" % apart))
            else:
                wrong.append((original, "other points"))
        if wrong:
            at = " at " + ",".join("%s=%g" % item for item in sorted(location.items())) if location else ""
            problems.append("%s: %d glyphs drawn otherwise%s, first %s (%s)" % ((name, len(wrong), at) + wrong[0]))
    return problems


def outline_locations(font):
    """The default, the lower and upper ends of all axes, then each named
    instance, the peak of each intermediate region of the font's variation
    data and the places midway between each named instance and its
    neighbours (see variable_locations), as locations of user coordinates
    (None for the default)."""
    if "fvar" not in font:
        return [None]
    fvar = font["fvar"]
    locations = [None]
    for end in ("minValue", "maxValue"):
        locations.append({a.axisTag: getattr(a, end) for a in fvar.axes})
    defaults = {a.axisTag: a.defaultValue for a in fvar.axes}
    for location in variable_locations(font):
        if location != defaults and location not in locations:
            locations.append(location)
    return locations


def user_location(font, normalized):
    """A location of normalized coordinates (-1..1) as user coordinates,
    avar undone."""
    from fontTools.varLib.models import piecewiseLinearMap
    avar = font["avar"].segments if "avar" in font else {}
    location = {}
    for axis in font["fvar"].axes:
        value = normalized.get(axis.axisTag, 0.0)
        if avar.get(axis.axisTag):
            value = piecewiseLinearMap(value, {b: a for a, b in avar[axis.axisTag].items()})
        location[axis.axisTag] = round(axis.defaultValue + value * ((axis.defaultValue - axis.minValue) if value < 0
                                                                     else (axis.maxValue - axis.defaultValue)), 4)
    return location


def intermediate_peaks(font):
    """The peaks of the regions of the font's variation data (gvar's
    tuples, the item variation stores of CFF2, HVAR, VVAR, MVAR and GDEF)
    that lie inside the axes' ranges: a peak at neither end nor the
    default of an axis, or a region that starts or ends elsewhere than the
    default and its peak."""
    axes = [a.axisTag for a in font["fvar"].axes]
    regions = set()
    if "gvar" in font:
        for variations in font["gvar"].variations.values():
            for variation in variations:
                regions.add(tuple(sorted(variation.axes.items())))
    stores = []
    if "CFF2" in font:
        top = font["CFF2"].cff.topDictIndex[0]
        if getattr(top, "VarStore", None) is not None:
            stores.append(top.VarStore.otVarStore)
    for tag, field in (("HVAR", "VarStore"), ("VVAR", "VarStore"), ("MVAR", "VarStore"), ("GDEF", "VarStore")):
        if tag in font and getattr(font[tag].table, field, None) is not None:
            stores.append(getattr(font[tag].table, field))
    for store in stores:
        for region in store.VarRegionList.Region:
            regions.add(tuple((axes[k], (r.StartCoord, r.PeakCoord, r.EndCoord))
                              for k, r in enumerate(region.VarRegionAxis) if k < len(axes) and r.PeakCoord != 0))
    peaks = []
    for region in sorted(regions):
        intermediate = any(peak not in (-1, 0, 1) or (start, end) != (min(peak, 0), max(peak, 0))
                           for _, (start, peak, end) in region)
        if intermediate:
            peaks.append({tag: peak for tag, (_, peak, _) in region})
    return peaks


def variable_locations(font):
    """Each named instance, the peak of each intermediate region (see
    intermediate_peaks), and, for each named instance and each axis, the
    places midway to the nearest named instance below and above it on that
    axis among those at its place on the other axes (to the axis's end
    where there is none), as locations of user coordinates, each once."""
    fvar = font["fvar"]
    defaults = {a.axisTag: a.defaultValue for a in fvar.axes}
    instances = [dict(defaults, **i.coordinates) for i in fvar.instances]
    found = list(instances)
    found += [user_location(font, peak) for peak in intermediate_peaks(font)]
    for instance in instances:
        for axis in fvar.axes:
            tag = axis.axisTag
            others = [i[tag] for i in instances
                      if all(i[t] == instance[t] for t in instance if t != tag)]
            below = max([v for v in others if v < instance[tag]], default=axis.minValue)
            above = min([v for v in others if v > instance[tag]], default=axis.maxValue)
            for neighbour in (below, above):
                if neighbour != instance[tag]:
                    found.append(dict(instance, **{tag: (instance[tag] + neighbour) / 2}))
    unique = []
    for location in found:
        if location not in unique:
            unique.append(location)
    return unique


def variations_text(location):
    return ",".join("%s=%g" % item for item in sorted(location.items()))


def advance_problems(source_face, face, source, font, matched, locations):
    """Glyphs whose advance (FreeType, in font units) at a location is not
    the source's there: a line for each location with any."""
    source_ids, ids = source.getReverseGlyphMap(), font.getReverseGlyphMap()
    axes = [a.axisTag for a in source["fvar"].axes]
    problems = []
    for location in locations:
        coordinates = [location[tag] for tag in axes]
        source_face.set_var_design_coords(coordinates)
        face.set_var_design_coords(coordinates)
        wrong = []
        for glyph, original in matched.items():
            if glyph in ids and original in source_ids:
                mine = face.get_advance(ids[glyph], freetype.FT_LOAD_NO_SCALE)
                others = source_face.get_advance(source_ids[original], freetype.FT_LOAD_NO_SCALE)
                if mine != others:
                    wrong.append((original, mine, others))
        if wrong:
            wrong.sort(key=lambda w: source_ids[w[0]])
            problems.append("FreeType: %d advances differ at %s, first %s %g (source %g)" %
                            ((len(wrong), variations_text(location)) + wrong[0]))
        problems += freetype_metric_problems(freetype_metrics(source_face), freetype_metrics(face),
                                             " at " + variations_text(location))
    source_face.set_var_design_coords(None, reset=True)
    face.set_var_design_coords(None, reset=True)
    return problems


VERTICAL_METRICS = (("hhea", ("ascent", "descent", "lineGap")),
                    ("OS/2", ("sTypoAscender", "sTypoDescender", "sTypoLineGap", "usWinAscent", "usWinDescent")))


def vertical_metric_problems(source, font):
    """hhea's and OS/2's ascent, descent and line gap that are not the
    source's. The import takes a Windows ascent and descent both 0 (which
    would clip every glyph) from the ascender and descender."""
    unset = "OS/2" in source and source["OS/2"].usWinAscent == 0 and source["OS/2"].usWinDescent == 0
    wrong = ["%s.%s %d (source %d)" % (tag, field, getattr(font[tag], field), getattr(source[tag], field))
             for tag, fields in VERTICAL_METRICS if tag in source and tag in font
             for field in fields if getattr(font[tag], field) != getattr(source[tag], field)
             and not (unset and field.startswith("usWin"))]
    return ["vertical metrics differ: " + ", ".join(wrong)] if wrong else []


def style_bits(font):
    return (font["OS/2"].fsSelection & 0x261, font["head"].macStyle & 0x3)


def fixed_pitch(font):
    """What a font declares of its pitch: post's isFixedPitch, the CFF Top
    DICT's (for a CFF font; a TrueType export from CFF declares it in post
    only, and the other way round) and the PANOSE proportion (9:
    monospaced)."""
    post = font["post"].isFixedPitch if "post" in font else None
    cff = bool(font["CFF "].cff.topDictIndex[0].isFixedPitch) if "CFF " in font else None
    proportion = font["OS/2"].panose.bProportion if "OS/2" in font else None
    return post, cff, proportion


def fixed_pitch_problems(source, font):
    """The pitch the export declares otherwise than the source: post's
    flag, the CFF one (where both have CFF; an .otf from TrueType declares
    post's, a .ttf from CFF has none) and the PANOSE proportion."""
    (post, cff, proportion), (their_post, their_cff, their_proportion) = fixed_pitch(font), fixed_pitch(source)
    problems = []
    if post != their_post:
        problems.append("post isFixedPitch %s, source %s" % (post, their_post))
    if cff is not None and cff != (their_cff if their_cff is not None else bool(their_post)):
        problems.append("CFF isFixedPitch %s, source %s" % (cff, their_cff if their_cff is not None else their_post))
    if proportion != their_proportion:
        problems.append("PANOSE proportion %s, source %s" % (proportion, their_proportion))
    return problems


def raw_tables(font):
    tables = {}
    for tag in font.reader.keys():
        data = font.reader[tag]
        if tag == "head":
            data = data[:8] + data[12:]
        tables[tag] = data
    return tables


def decoded(path, folder):
    """The sfnt file a .woff or .woff2 file decodes to, written into folder
    (the reference decoder for WOFF2; hb-shape reads neither)."""
    stem = os.path.join(folder, os.path.basename(path).replace(".", "-"))
    if path.endswith(".woff2"):
        with open(path, "rb") as src, open(stem + ".woff2", "wb") as dst:
            dst.write(src.read())
        subprocess.run(["woff2_decompress", stem + ".woff2"], capture_output=True)
    else:
        font = TTFont(path, recalcTimestamp=False)
        font.flavor = None
        font.save(stem + ".ttf")
    return stem + ".ttf"


# ---- Every table, field by field ----
#
# Each table of the source and of an export as fields: a path ("OS/2.fsType",
# "name[3/1/0x409/4]", "cmap(0/5)[U+0030 U+FE00]", "GSUB.feature[latn/dflt/
# liga]") and a value that says what a reader reads there, glyphs by the
# source's names (an export's glyph by the source's glyph it matches, see
# matched_glyphs; "?name" where it matches none). Every field that differs
# is a problem unless an entry of round_trip_allowed.ALLOWED names it.

# The attributes of fontTools' objects that are not fields of the file.
NOT_FIELDS = {"tableTag"}


def scalar_fields(tag, table, skip=()):
    """The plain fields of a table of fixed fields (head, hhea, maxp, OS/2,
    post ...), a record of them (OS/2's PANOSE) by its own fields."""
    fields = {}
    for attribute, value in vars(table).items():
        if attribute.startswith("_") or attribute in NOT_FIELDS or attribute in skip:
            continue
        if hasattr(value, "__dict__"):
            for inner, v in vars(value).items():
                fields["%s.%s.%s" % (tag, attribute, inner)] = v
        elif isinstance(value, (int, float, str, bytes)):
            fields["%s.%s" % (tag, attribute)] = value
    return fields


def name_string(font, name_id):
    """The string of a name ID as Windows English names it (else the first
    record of it), which fvar and STAT refer to."""
    if name_id is None or "name" not in font:
        return name_id
    table = font["name"]
    record = table.getName(name_id, 3, 1, 0x409) or next((n for n in table.names if n.nameID == name_id), None)
    return record.toUnicode() if record else "?name %d" % name_id


def name_fields(font, glyph):
    fields = {}
    for record in font["name"].names:
        try:
            text = record.toUnicode()
        except UnicodeDecodeError:
            text = record.string
        fields["name[%d/%d/0x%X/%d]" % (record.platformID, record.platEncID, record.langID, record.nameID)] = text
    return fields


def name_references(font):
    """The name IDs the tables of a font refer to, by what refers to them:
    fvar's axes and named instances (by their coordinates), STAT's axes,
    axis values (by their places, see stat_value_key) and elided fallback,
    the parameters of features (a stylistic set's or character variant's
    names) by table, feature tag and field."""
    references = collections.defaultdict(set)
    if "fvar" in font:
        for axis in font["fvar"].axes:
            references["fvar axis", axis.axisTag].add(axis.axisNameID)
        for instance in font["fvar"].instances:
            place = tuple(sorted((tag, round(value, 4)) for tag, value in instance.coordinates.items()))
            references["fvar instance", place].add(instance.subfamilyNameID)
            if instance.postscriptNameID not in (None, 0xFFFF):
                references["fvar instance PostScript", place].add(instance.postscriptNameID)
    if "STAT" in font:
        table = font["STAT"].table
        for axis in (table.DesignAxisRecord.Axis if table.DesignAxisRecord else []):
            references["STAT axis", axis.AxisTag].add(axis.AxisNameID)
        for key, values in stat_values(font).items():
            for value in values:
                references["STAT value", key].add(value.ValueNameID)
        if getattr(table, "ElidedFallbackNameID", None) is not None:
            references["STAT elided fallback",].add(table.ElidedFallbackNameID)
    for tag in ("GSUB", "GPOS"):
        if tag not in font or not font[tag].table.FeatureList:
            continue
        for record in font[tag].table.FeatureList.FeatureRecord:
            params = record.Feature.FeatureParams
            for attribute, value in sorted(vars(params).items()) if params is not None else ():
                if (attribute.endswith("NameID") or attribute == "UINameID") and value:
                    references[tag, record.FeatureTag, attribute].add(value)
            for k in range(getattr(params, "NumNamedParameters", 0) or 0):
                references[tag, record.FeatureTag, "parameter", k].add(params.FirstParamUILabelNameID + k)
    return references


def renumbered_names(fields, font, source_references):
    """An export's fields with its name records from ID 256 on under the
    source's IDs: an ID of the export stands for each source ID from 256 on
    that the same reference names (see name_references; the export numbers
    them itself and keeps names that are the same in every language once,
    and may name the default instance by an ID below 256). A record of an
    ID from 256 on that stands for none is under "?" and its own ID; two
    records that stand for one of the source, with other strings, give
    both."""
    standing = collections.defaultdict(set)
    for key, ids in name_references(font).items():
        for exported in ids:
            standing[exported] |= {n for n in source_references.get(key, ()) if n >= 256}
    renumbered = {f: v for f, v in fields.items() if not (f.startswith("name[") and allowed.name_id(f) >= 256)}
    texts = collections.defaultdict(set)
    for field, text in fields.items():
        if not field.startswith("name["):
            continue
        exported, place = allowed.name_id(field), field[:field.rindex("/") + 1]
        for source_id in standing.get(exported, ()):
            texts["%s%d]" % (place, source_id)].add(text)
        if exported >= 256 and not standing.get(exported):
            renumbered["%s?%d]" % (place, exported)] = text
    for field, found in texts.items():
        renumbered[field] = next(iter(found)) if len(found) == 1 else tuple(sorted(found, key=repr))
    return renumbered


def cmap_fields(font, glyph):
    """Each subtable's format and language, every code point's glyph and
    each variation sequence: "default" (the glyph of the base's own mapping)
    or its glyph."""
    fields = {}
    for subtable in font["cmap"].tables:
        place = "cmap(%d/%d)" % (subtable.platformID, subtable.platEncID)
        fields[place + ".format"] = subtable.format
        fields[place + ".language"] = subtable.language
        if subtable.format == 14:
            for selector, sequences in subtable.uvsDict.items():
                for base, name in sequences:
                    fields["%s[U+%04X U+%04X]" % (place, base, selector)] = "default" if name is None else glyph(name)
        else:
            for code, name in (getattr(subtable, "cmap", None) or {}).items():
                fields["%s[U+%04X]" % (place, code)] = glyph(name)
    return fields


def metric_fields(tag):
    def fields_of(font, glyph):
        fields = {}
        for name, (advance, bearing) in font[tag].metrics.items():
            fields["%s[%s].advance" % (tag, glyph(name))] = advance
            fields["%s[%s].bearing" % (tag, glyph(name))] = bearing
        return fields
    return fields_of


def gasp_fields(font, glyph):
    fields = {"gasp.version": font["gasp"].version}
    for size, behaviour in font["gasp"].gaspRange.items():
        fields["gasp[%d]" % size] = behaviour
    return fields


def kern_fields(font, glyph):
    fields = {"kern.version": font["kern"].version}
    for k, subtable in enumerate(font["kern"].kernTables):
        fields["kern.subtable[%d]" % k] = (getattr(subtable, "format", None), getattr(subtable, "coverage", None))
        for (left, right), value in (getattr(subtable, "kernTable", None) or {}).items():
            fields["kern.subtable[%d][%s %s]" % (k, glyph(left), glyph(right))] = value
    return fields


def glyph_set(glyphs, glyph):
    return frozenset(glyph(g) for g in glyphs)


def class_fields(fields, place, class_def, glyph):
    for name, value in ((class_def and class_def.classDefs) or {}).items():
        if value:
            fields["%s[%s]" % (place, glyph(name))] = value


def gdef_fields(font, glyph):
    table = font["GDEF"].table
    fields = {"GDEF.Version": table.Version}
    class_fields(fields, "GDEF.GlyphClass", table.GlyphClassDef, glyph)
    class_fields(fields, "GDEF.MarkAttachClass", table.MarkAttachClassDef, glyph)
    sets = getattr(table, "MarkGlyphSetsDef", None)
    for k, coverage in enumerate(sets.Coverage if sets else []):
        fields["GDEF.MarkGlyphSet[%d]" % k] = glyph_set(coverage.glyphs, glyph)
    if table.AttachList:
        for name, point in zip(table.AttachList.Coverage.glyphs, table.AttachList.AttachPoint):
            fields["GDEF.AttachPoint[%s]" % glyph(name)] = tuple(point.PointIndex)
    if table.LigCaretList:
        for name, carets in zip(table.LigCaretList.Coverage.glyphs, table.LigCaretList.LigGlyph):
            fields["GDEF.LigCaret[%s]" % glyph(name)] = tuple(
                (c.Format, getattr(c, "Coordinate", None), getattr(c, "CaretValuePoint", None))
                for c in carets.CaretValue or ())
    return fields


def covered_glyphs(kind, subtable, contextual):
    """The glyphs a subtable works on: a contextual one's first input
    glyphs (the export may write the same rules in another format, which
    names the context otherwise), those of every coverage of any other
    (marks and bases, first and second glyphs), and for substitutions
    fontTools holds as mappings their input glyphs."""
    if kind in contextual:
        coverage = getattr(subtable, "Coverage", None)
        if isinstance(coverage, list):
            coverage = coverage[0] if coverage else None
        elif coverage is None:
            coverage = (getattr(subtable, "InputCoverage", None) or [None])[0]
        return set(coverage.glyphs or ()) if coverage is not None else set()
    glyphs = set()
    for attribute in ("mapping", "alternates", "ligatures"):
        glyphs.update(getattr(subtable, attribute, None) or ())
    for value in vars(subtable).values():
        for coverage in (value if isinstance(value, list) else [value]):
            if type(coverage).__name__ == "Coverage":
                glyphs.update(coverage.glyphs or ())
    return glyphs


def required_roles(tag, kind, subtable, covered):
    """The glyph sets of a subtable that each must hold a glyph of a run for
    the subtable to apply: a mark attachment's marks and its bases
    (ligatures, marks), any other's glyphs it works on (see
    covered_glyphs)."""
    if tag == "GPOS" and kind in (4, 5, 6):
        return tuple(frozenset(v.glyphs or ()) for v in vars(subtable).values() if type(v).__name__ == "Coverage")
    return (frozenset(covered),)


class LayoutStructure:
    """A layout table's language systems and, for each feature of each, its
    lookups in their order: each lookup's type, flag, mark filtering set and
    the glyphs it works on by role (the union over its subtables, which the
    export may regroup), and of the lookups a contextual one calls."""

    def __init__(self, font, tag, glyph):
        self.font, self.table, self.tag, self.glyph = font, font[tag].table, tag, glyph
        self.contextual = (5, 6) if tag == "GSUB" else (7, 8)
        self.sets = []
        if "GDEF" in font:
            sets = getattr(font["GDEF"].table, "MarkGlyphSetsDef", None)
            self.sets = [c.glyphs for c in sets.Coverage] if sets else []
        self.classes = {}
        if "GDEF" in font and font["GDEF"].table.MarkAttachClassDef:
            for name, value in font["GDEF"].table.MarkAttachClassDef.classDefs.items():
                self.classes.setdefault(value, set()).add(name)
        self.made = {}
        # For each lookup made (by its value), of each lookup of that value,
        # the glyphs of each role of each subtable (see required_roles).
        self.roles = {}

    def applies_to_none(self, lookup, gone):
        """Whether every lookup made as lookup (a value of self.lookup)
        applies to no glyph once the glyphs gone are taken out: each of its
        subtables has a role none of whose glyphs is left."""
        found = self.roles.get(lookup)
        return bool(found) and all(all(any(not role - gone for role in subtable) for subtable in roles)
                                   for roles in found)

    def marks_of(self, lookup):
        """The marks a lookup sees (a mark attachment class or a mark
        filtering set, which the export may write the one for the other),
        None where it sees every mark."""
        if lookup.LookupFlag & 0x8:
            # Every mark ignored, whatever the filter says.
            return None
        if lookup.LookupFlag & 0x10:
            index = getattr(lookup, "MarkFilteringSet", None)
            return glyph_set(self.sets[index], self.glyph) if index < len(self.sets) else "?set %d" % index
        if lookup.LookupFlag & 0xFF00:
            return glyph_set(self.classes.get(lookup.LookupFlag >> 8, ()), self.glyph)
        return None

    def flag_of(self, lookup):
        """The lookup's flag without its mark filters (see marks_of); a
        filter that lets no mark through is ignoring marks."""
        flag = lookup.LookupFlag & 0xF
        if self.marks_of(lookup) == frozenset():
            flag |= 0x8
        return flag

    def lookup(self, index, depth=0):
        key = (index, depth)
        if key not in self.made:
            lookup = self.table.LookupList.Lookup[index] if self.table.LookupList else None
            if lookup is None or index >= len(self.table.LookupList.Lookup):
                self.made[key] = ("?lookup %d" % index,)
                return self.made[key]
            glyphs, kinds, calls, roles = set(), set(), set(), []
            for kind, subtable in unwrapped(lookup):
                # A contextual lookup's rules are the chained kind's
                # without a context around them.
                kinds.add(kind + 1 if kind in self.contextual[:1] else kind)
                covered = covered_glyphs(kind, subtable, self.contextual)
                glyphs |= covered
                calls |= nested_indices(kind, subtable, self.contextual)
                roles.append(required_roles(self.tag, kind, subtable, covered))
            marks = self.marks_of(lookup)
            self.made[key] = (tuple(sorted(kinds)), self.flag_of(lookup), marks or None,
                              glyph_set(glyphs, self.glyph),
                              frozenset(self.lookup(i, depth + 1) for i in calls) if depth < 2 else len(calls))
            self.roles.setdefault(self.made[key], []).append(roles)
        return self.made[key]

    def fields(self):
        fields = {}
        table, tag = self.table, self.tag
        features = table.FeatureList.FeatureRecord if table.FeatureList else []
        for script in (table.ScriptList.ScriptRecord if table.ScriptList else []):
            systems = [("dflt", script.Script.DefaultLangSys)] + [
                (r.LangSysTag, r.LangSys) for r in script.Script.LangSysRecord]
            for language, system in systems:
                if system is None:
                    continue
                place = "%s/%s" % (script.ScriptTag, language)
                required = system.ReqFeatureIndex
                if required != 0xFFFF and required < len(features):
                    fields["%s.required[%s]" % (tag, place)] = self.feature(features[required].Feature)
                    fields["%s.required[%s].tag" % (tag, place)] = features[required].FeatureTag
                tags = collections.defaultdict(list)
                for index in system.FeatureIndex:
                    if index < len(features):
                        record = features[index]
                        tags[record.FeatureTag].append(self.feature(record.Feature))
                        if record.Feature.FeatureParams is not None:
                            fields["%s.parameters[%s]" % (tag, record.FeatureTag)] = self.parameters(
                                record.Feature.FeatureParams)
                fields["%s.features[%s]" % (tag, place)] = tuple(sorted(tags))
                for feature, lookups in tags.items():
                    fields["%s.feature[%s/%s]" % (tag, place, feature)] = tuple(lookups)
        variations = getattr(table, "FeatureVariations", None)
        for k, record in enumerate(variations.FeatureVariationRecord if variations else []):
            conditions = tuple(sorted((c.AxisIndex, round(c.FilterRangeMinValue, 4), round(c.FilterRangeMaxValue, 4))
                                      for c in record.ConditionSet.ConditionTable))
            substitutions = record.FeatureTableSubstitution.SubstitutionRecord
            fields["%s.variation[%d]" % (tag, k)] = (conditions, tuple(sorted(
                (features[s.FeatureIndex].FeatureTag, self.feature(s.Feature)) for s in substitutions)))
        return fields

    def parameters(self, params):
        """A feature's parameters (design size, a stylistic set's or a
        character variant's names), each name by its string."""
        values = []
        for attribute, value in sorted(vars(params).items()):
            if attribute.endswith("NameID") or attribute == "UINameID":
                value = name_string(self.font, value) if value else value
            elif attribute == "FirstParamUILabelNameID":
                value = tuple(name_string(self.font, value + k) for k in range(params.NumNamedParameters))
            elif isinstance(value, list):
                value = tuple(getattr(v, "value", v) for v in value)
            values.append((attribute, value))
        return tuple(values)

    def feature(self, feature):
        """A feature's lookups as shaping applies them: in the order of the
        lookup list, each once."""
        return tuple(self.lookup(i) for i in sorted(set(feature.LookupListIndex)))


def layout_fields(tag):
    def fields_of(font, glyph):
        return LayoutStructure(font, tag, glyph).fields()
    return fields_of


def fvar_fields(font, glyph):
    fields = {}
    table = font["fvar"]
    for axis in table.axes:
        fields["fvar.axis[%s]" % axis.axisTag] = (axis.minValue, axis.defaultValue, axis.maxValue, axis.flags,
                                                 name_string(font, axis.axisNameID))
    for k, instance in enumerate(table.instances):
        fields["fvar.instance[%d]" % k] = (tuple(sorted(instance.coordinates.items())), instance.flags,
                                           name_string(font, instance.subfamilyNameID),
                                           name_string(font, instance.postscriptNameID)
                                           if instance.postscriptNameID not in (None, 0xFFFF) else None)
    return fields


def avar_fields(font, glyph):
    return {"avar[%s]" % axis: tuple((round(a, 4), round(b, 4)) for a, b in sorted(segments.items()))
            for axis, segments in font["avar"].segments.items()}


def stat_value_key(value, axes):
    """An axis value's place: its format and what it stands for on its axes
    (format 1 and 3: the value; 2: the nominal value and the range; 4: the
    value on each axis), axes by their tags."""
    def axis(index):
        return axes[index] if index < len(axes) else "?axis %d" % index
    if value.Format == 4:
        return "4 " + ",".join("%s=%s" % (axis(r.AxisIndex), r.Value) for r in value.AxisValueRecord)
    if value.Format == 2:
        return "2 %s=%s %s..%s" % (axis(value.AxisIndex), value.NominalValue, value.RangeMinValue,
                                   value.RangeMaxValue)
    return "%d %s=%s" % (value.Format, axis(value.AxisIndex), getattr(value, "Value", None))


def stat_values(font):
    """The axis values of STAT by their places (see stat_value_key), each
    place with every value written there."""
    table = font["STAT"].table
    axes = [a.AxisTag for a in (table.DesignAxisRecord.Axis if table.DesignAxisRecord else [])]
    values = collections.defaultdict(list)
    for value in (table.AxisValueArray.AxisValue if table.AxisValueArray else []):
        values[stat_value_key(value, axes)].append(value)
    return values


def stat_fields(font, glyph):
    table = font["STAT"].table
    fields = {"STAT.ElidedFallbackName": name_string(font, getattr(table, "ElidedFallbackNameID", None))}
    for k, axis in enumerate(table.DesignAxisRecord.Axis if table.DesignAxisRecord else []):
        fields["STAT.axis[%s]" % axis.AxisTag] = (k, name_string(font, axis.AxisNameID), axis.AxisOrdering)
    for key, values in stat_values(font).items():
        # Every value of the place, in an order of their own (two values
        # of one place both count).
        fields["STAT.value[%s]" % key] = tuple(sorted(
            (value.Flags, name_string(font, value.ValueNameID), getattr(value, "LinkedValue", None))
            for value in values))
    return fields


def values_fields(tag, attribute):
    def fields_of(font, glyph):
        return {"%s.%s" % (tag, attribute): tuple(getattr(font[tag], attribute))}
    return fields_of


def program_fields(tag):
    def fields_of(font, glyph):
        return {"%s.program" % tag: font[tag].program.getBytecode()}
    return fields_of


def post_fields(font, glyph):
    # The glyph names are how the glyphs of the files are matched: the
    # matching, not a field, compares them.
    return scalar_fields("post", font["post"], skip=("mapping", "extraNames", "glyphOrder"))


def plain(tag, skip=()):
    def fields_of(font, glyph):
        return scalar_fields(tag, font[tag], skip)
    return fields_of


# The tables compared field by field, and how.
TABLE_FIELDS = {
    "head": plain("head"), "hhea": plain("hhea"), "vhea": plain("vhea"), "maxp": plain("maxp"),
    "OS/2": plain("OS/2"), "post": post_fields, "name": name_fields, "cmap": cmap_fields,
    "hmtx": metric_fields("hmtx"), "vmtx": metric_fields("vmtx"), "gasp": gasp_fields, "kern": kern_fields,
    "GDEF": gdef_fields, "GSUB": layout_fields("GSUB"), "GPOS": layout_fields("GPOS"),
    "fvar": fvar_fields, "avar": avar_fields, "STAT": stat_fields, "cvt ": values_fields("cvt ", "values"),
    "fpgm": program_fields("fpgm"), "prep": program_fields("prep"), "VORG": plain("VORG"),
}


def table_fields(font, glyph, tags):
    """The fields of the tables tags of font (TABLE_FIELDS' tables by their
    fields, any other by its bytes), with a "table[TAG]" field each."""
    fields = {}
    for tag in tags:
        fields["table[%s]" % tag] = True
        made = TABLE_FIELDS.get(tag)
        if made is not None:
            fields.update(made(font, glyph))
        elif tag not in allowed.COMPARED_BY_KIND:
            fields["%s.bytes" % tag] = font.reader[tag] if tag in font.reader else None
    return fields


def shown(value):
    """A field's value for a line of the report: a set of glyphs by its
    size and first members."""
    if isinstance(value, (frozenset, set)):
        return "{%d glyphs: %s}" % (len(value), " ".join(sorted(value)[:4]))
    text = repr(value)
    return text if len(text) <= 120 else text[:117] + "..."


def production_name(name):
    """A glyph name as production names write it: each component of its
    base that names a character as uniXXXX (uXXXXX beyond the BMP), its
    suffix kept ("Uring.ringless": uni016E.ringless)."""
    from fontTools import agl
    base, dot, suffix = name.partition(".")
    parts = []
    for part in base.split("_"):
        text = agl.toUnicode(part) if part else ""
        if len(text) != 1:
            return None
        parts.append("uni%04X" % ord(text) if ord(text) <= 0xFFFF else "u%05X" % ord(text))
    return "_".join(parts) + dot + suffix


class TableComparison:
    """The source's fields, made once for every export of a check."""

    def __init__(self, source, derivations):
        self.source, self.derivations = source, derivations
        self.tags = [t for t in source.keys() if t != "GlyphOrder"]
        self.fields = table_fields(source, lambda name: name, self.tags)
        self.name_references = name_references(source)
        self.layouts = {}

    def layout(self, tag):
        """The source's LayoutStructure of GSUB or GPOS, every lookup of
        its features made."""
        if tag not in self.layouts:
            self.layouts[tag] = LayoutStructure(self.source, tag, lambda name: name)
            self.layouts[tag].fields()
        return self.layouts[tag]

    def source_names(self, font, matched):
        """The source's glyph of each glyph of the export: the matched one,
        else the source's glyph of its name that no other glyph matches (a
        glyph no character reaches, or one whose way from characters the
        export's lookups rank otherwise)."""
        names = dict(matched)
        taken = set(matched.values())
        source_order = self.source.getGlyphOrder()
        known = set(source_order)
        production = None
        for glyph in font.getGlyphOrder():
            if glyph in names:
                continue
            theirs = glyph if glyph in known else None
            # A name the export does not write (not a production name) is
            # "glyph" and the glyph's number in the source.
            number = re.match(r"glyph(\d+)\Z", glyph)
            if theirs is None and number and int(number.group(1)) < len(source_order):
                theirs = source_order[int(number.group(1))]
            # The production name of the source's name (the CFF export's).
            if theirs is None:
                if production is None:
                    production = collections.defaultdict(list)
                    for name in source_order:
                        production[production_name(name)].append(name)
                theirs = next((n for n in production.get(glyph, ()) if n not in taken), None)
            if theirs is not None and theirs not in taken:
                names[glyph] = theirs
                taken.add(theirs)
        # The export keeps the source's order of the glyphs it writes: the
        # glyphs still unmatched between two matched ones (renamed: the CFF
        # export's names, a name the export does not write) are the
        # source's unmatched ones between those two, where they are as many.
        order = {glyph: k for k, glyph in enumerate(self.source.getGlyphOrder())}
        source_order = self.source.getGlyphOrder()
        run, start = [], -1
        for glyph in font.getGlyphOrder() + [None]:
            theirs = names.get(glyph) if glyph is not None else None
            if glyph is not None and theirs is None:
                run.append(glyph)
                continue
            end = order.get(theirs, len(source_order)) if glyph is not None else len(source_order)
            if run and end > start:
                between = [g for g in source_order[start + 1:end] if g not in taken]
                if len(between) == len(run):
                    names.update(zip(run, between))
                    taken.update(between)
            run, start = [], max(start, end) if glyph is not None else start
        return names

    def problems(self, name, font, matched, font_derivations):
        """One line per field of the export that differs from the source's
        and that no entry of the declared list allows, by table; the first
        few of each table on lines of their own."""
        names = self.source_names(font, matched)
        ours = table_fields(font, lambda g: names.get(g) or "?" + g, [t for t in font.keys() if t != "GlyphOrder"])
        if "name" in font:
            ours = renumbered_names(ours, font, self.name_references)
        context = allowed.Context(self.source, font, names, self.derivations, ours, self.fields, font_derivations,
                                  self.name_references, self.layout)
        differing = collections.OrderedDict()
        for field in sorted(set(ours) | set(self.fields)):
            mine, theirs = ours.get(field), self.fields.get(field)
            if mine == theirs or context.allows(field, mine, theirs):
                continue
            differing.setdefault(field.split(".")[0].split("[")[0].split("(")[0], []).append((field, mine, theirs))
        problems = []
        for table, lines in differing.items():
            for field, mine, theirs in lines[:TABLE_LINES]:
                problems.append("%s: %s %s, source %s" % (name, field, shown(mine), shown(theirs)))
            if len(lines) > TABLE_LINES:
                problems.append("%s: %s: %d more fields differ" % (name, table, len(lines) - TABLE_LINES))
        return problems


# The fields of a table reported on lines of their own, at most.
TABLE_LINES = 3


def check(source_path, ttf_path, others):
    with tempfile.TemporaryDirectory() as folder:
        return check_in(source_path, ttf_path, others, folder)


def check_in(source_path, ttf_path, others, folder):
    every = os.environ.get("QUILLANE_ROUND_TRIP_ALL") == "1"
    problems = []
    source = TTFont(source_path)
    source_cmap = {c: g for c, g in source.getBestCmap().items() if c >= 0x20}
    source_hmtx = source["hmtx"].metrics
    ttf_tables = raw_tables(TTFont(ttf_path))
    derivations = Derivations(source)
    samples = {}
    for sample in samples_of(source_cmap) + layout_samples(source, derivations, every):
        samples.setdefault(sample[2], sample)
    plain = [s for s in samples.values() if s[1] not in PACKED_KINDS]
    runs = [Run("", (), plain), Run("", (), sorted((s for s in samples.values() if s[1] in PACKED_KINDS),
                                                   key=lambda s: s[0]), packed=True)]
    # The axis ends shape what the default shapes with the default
    # features; the other places of a variable font its words and
    # characters, and with every its pairs.
    end_runs = runs[:2]
    kinds = ("words", "characters") + (("pairs", "class pairs") if every else ())
    place_runs = [Run("", (), [s for s in plain if s[1] in kinds])]
    runs += language_runs(source, derivations, plain, every) + feature_runs(source, derivations, every)
    stem = os.path.splitext(os.path.basename(source_path))[0]
    known_keys = dict((pattern, font) for (font, pattern) in keyed_by(KNOWN_DIFFERENCES, source_path))
    known = set(known_keys)
    reader_keys = dict((problem, font) for (font, problem) in keyed_by(KNOWN_READER_DIFFERENCES, source_path))
    seen, seen_readers = set(), set()
    locations = outline_locations(source)
    ends, places = locations[1:3], locations[3:]
    # The outside programs of each file start at once and run side by side.
    paths = [ttf_path] + others
    sanitizers = {path: sanitizer(path) for path in [source_path] + paths}
    queries = {path: fontconfig_query(path) for path in [source_path] + paths if not path.endswith((".woff", ".woff2"))}
    source_complaints = set(sanitizer_complaints(sanitizers[source_path]))
    source_view = fontconfig_view(queries[source_path])
    source_face = freetype_face(source_path)
    source_metrics, source_instances = freetype_metrics(source_face), freetype_instances(source_face)
    # What the source draws, hinted and not, is the same for every export.
    source_outlines, source_bitmaps = outlines_of(source), {}
    jobs = [(None, runs)]
    if "fvar" in source:
        jobs += [(variations_text(e), end_runs) for e in ends] + [(variations_text(p), place_runs) for p in places]
    source_shaping = Shaping(source_path, jobs, folder)
    shapings = []
    # Every table field by field (see TableComparison), the source's fields
    # made once for every export.
    comparison = None
    for path in paths:
        name = os.path.basename(path)
        for line in sanitizer_complaints(sanitizers[path]):
            if line not in source_complaints:
                problems.append("%s: ots-sanitize: %s" % (name, line))
        shaped_path = path
        if path.endswith(".woff") or path.endswith(".woff2"):
            # A web font that decodes to exactly the tables of the .ttf
            # says what the .ttf says: its other checks would repeat them.
            try:
                shaped_path = decoded(path, folder)
                tables = raw_tables(TTFont(shaped_path))
            except Exception as error:  # the file's problem, reported as such
                problems.append("%s: does not decode: %s" % (name, error))
                continue
            differing = sorted(t for t in set(tables) | set(ttf_tables) if tables.get(t) != ttf_tables.get(t))
            if not differing:
                continue
            problems.append("%s: decodes to other tables than the .ttf: %s" % (name, " ".join(differing)))
        try:
            font = TTFont(path)
            for tag in font.keys():
                if tag != "GlyphOrder":
                    font[tag]
        except Exception as error:  # the file's problem, reported as such
            problems.append("%s: fontTools: %s" % (name, error))
            continue
        cmap = font.getBestCmap() or {}
        lost = sorted(c for c in source_cmap if c not in cmap)
        if lost:
            problems.append("%s: %d code points lost, first U+%04X" % (name, len(lost), lost[0]))
        hmtx = font["hmtx"].metrics if "hmtx" in font else {}
        wrong = sorted(c for c in source_cmap if c in cmap and cmap[c] in hmtx and
                       hmtx[cmap[c]][0] != source_hmtx[source_cmap[c]][0])
        if wrong:
            c = wrong[0]
            problems.append("%s: %d advances differ, first U+%04X %d (source %d)" %
                            (name, len(wrong), c, hmtx[cmap[c]][0], source_hmtx[source_cmap[c]][0]))
        if style_bits(font) != style_bits(source):
            problems.append("%s: style bits %s, source %s" % (name, style_bits(font), style_bits(source)))
        for problem in fixed_pitch_problems(source, font):
            problems.append("%s: %s" % (name, problem))
        for problem in vertical_metric_problems(source, font):
            problems.append("%s: %s" % (name, problem))
        bearings = side_bearing_problems(font)
        if bearings:
            problems.append("%s: %s" % (name, bearings))
        for problem in kept_table_problems(source, font):
            problems.append("%s: %s" % (name, problem))
        shaping = Shaping(shaped_path, jobs, folder)
        font_derivations = Derivations(font)
        matched = matched_glyphs(source, font, derivations, font_derivations)
        if comparison is None:
            comparison = TableComparison(source, derivations)
        problems += comparison.problems(name, font, matched, font_derivations)
        shapings.append((name, shaping, matched))
        variable = "fvar" in font
        # The readers users have: fontconfig and FreeType.
        query = queries[path] if path in queries else fontconfig_query(shaped_path)
        # fontconfig takes a named instance's full name from name 18 where
        # the font has one on Windows (Inter), else from the family and the
        # instance's name; the export writes name 18 on the Macintosh
        # platform only (it is the Macintosh's), which the round trip's
        # exports leave out with the other legacy data.
        reader_problems = fontconfig_problems(source_view, fontconfig_view(query), not any(
            n.nameID == 18 and n.platformID == 3 for n in source["name"].names), mac_only_full_names(source))
        face = freetype_face(shaped_path)
        reader_problems += freetype_metric_problems(source_metrics, freetype_metrics(face))
        reader_problems += freetype_instance_problems(source_instances, freetype_instances(face))
        reader_problems += hinted_problems(source, font, source_face, face, matched, every, source_bitmaps)
        if variable and source_instances is not None:
            reader_problems += advance_problems(source_face, face, source, font, matched, ends + places)
        for problem in reader_problems:
            if problem in reader_keys:
                seen_readers.add(problem)
            else:
                problems.append("%s: %s" % (name, problem))
        problems += outline_problems(name, source, source_outlines, font, matched, locations if variable else [None],
                                     every)
    theirs = source_shaping.results()
    for name, shaping, matched in shapings:
        for (variations, shaped_runs), mine, others in zip(jobs, shaping.results(), theirs):
            problems += shaping_problems(name, shaped_runs, mine, others, " at " + variations if variations else "",
                                         matched, known, seen)
    for problem in sorted(p for p in reader_keys if p not in seen_readers):
        key = reader_keys[problem]
        problems.append("%s: the known difference of the readers %r (%s) is gone: take it out of "
                        "KNOWN_READER_DIFFERENCES" % (key, problem, KNOWN_READER_DIFFERENCES[(key, problem)]))
    for pattern in sorted(known - seen):
        key = known_keys[pattern]
        problems.append("%s: the known difference of %s (%s) is gone: take it out of KNOWN_DIFFERENCES" %
                        (key, pattern.encode("unicode_escape").decode(), KNOWN_DIFFERENCES[(key, pattern)]))
    return problems


def from_first_difference(ours, theirs):
    """Both shapings from the first glyph in which they differ, each at most
    200 characters."""
    mine, others = ours.split("|"), theirs.split("|")
    start = 0
    while start < min(len(mine), len(others)) and mine[start] == others[start]:
        start += 1
    return ("glyph %d: " % start + "|".join(mine[start:])[:200], "|".join(others[start:])[:200])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for problem in check(sys.argv[1], sys.argv[2], sys.argv[3:]):
        print(problem)


if __name__ == "__main__":
    main()
