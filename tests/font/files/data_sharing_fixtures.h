// Small files in which a reference the table readers follow reaches one
// piece of data many ways: charstrings calling one subroutine, or a chain
// of subroutines each calling the next twice; FDSelect ranges over the
// same glyphs; palettes whose colour records overlap; name records sharing
// one string; glyph variations naming shared peaks and shared point
// numbers. For the tests of the work their reading takes and for the
// fuzzers' seeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/files/cff/cff_numbers.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"
#include "shared_structure_fixtures.h"
#include "templates/font_template.h"

namespace quillane::sharing_fixtures {

// ---- CFF

inline std::string CffIndex(const std::vector<std::string>& aItems) {
  TMemoryStream stream;
  WriteCFFIndex(stream, std::vector<std::string_view>(aItems.begin(), aItems.end()));
  return StreamBytes(stream);
}

// A DICT integer of five bytes, so that an offset's length is known before
// its value.
inline std::string CffOffset(int64_t aValue) {
  return Bytes({U8(29), U32(aValue)});
}

// Charstring bytes: operands, then operator aOperator (one byte; 12 x as
// two).
inline std::string CharStringOp(std::initializer_list<int32_t> aOperands, int aOperator) {
  TMemoryStream stream;
  for (const int32_t operand : aOperands) WriteCharStringInteger(stream, operand);
  if (aOperator >= 1200) {
    WriteUInt8(stream, 12);
    WriteUInt8(stream, aOperator - 1200);
  } else {
    WriteUInt8(stream, aOperator);
  }
  return StreamBytes(stream);
}

constexpr int kCsRLineTo = 5;
constexpr int kCsCallSubr = 10;
constexpr int kCsReturn = 11;
constexpr int kCsEndChar = 14;
constexpr int kCsRMoveTo = 21;
constexpr int kCsCallGSubr = 29;

// The operand that calls subroutine aIndex of a list of aCount.
inline int32_t SubrOperand(int32_t aIndex, int32_t aCount) {
  return aIndex - (aCount < 1240 ? 107 : aCount < 33900 ? 1131 : 32768);
}

// The parts of a CFF table of one font named "F".
struct TCffParts {
  std::vector<std::string> CharStrings;
  std::vector<std::string> Global;
  std::vector<std::string> Local;  // in the Private DICT's Subrs
  // A CID-keyed font: its FDArray of FDs empty Font DICTs, and its FDSelect
  // (the bytes after the format).
  int FDs = 0;
  std::string FDSelect;
  std::string Charset;  // with its format; empty for the default

  std::string Build() const {
    const bool cid = FDs > 0;
    const std::string ros = cid ? Bytes({U8(139), U8(139), U8(139), U8(12), U8(30)}) : "";
    const auto topDict = [&](int64_t aCharStrings, int64_t aPrivateSize, int64_t aPrivate, int64_t aFDArray,
                             int64_t aFDSelect, int64_t aCharset) {
      std::string top = ros + CffOffset(aCharStrings) + Bytes({U8(17)}) + CffOffset(aPrivateSize) +
                        CffOffset(aPrivate) + Bytes({U8(18)});
      if (cid) top += CffOffset(aFDArray) + Bytes({U8(12), U8(36)}) + CffOffset(aFDSelect) + Bytes({U8(12), U8(37)});
      if (!Charset.empty()) top += CffOffset(aCharset) + Bytes({U8(15)});
      return top;
    };
    const std::string head = Bytes({U8(1), U8(0), U8(4), U8(4)}) + CffIndex({"F"});
    const std::string strings = CffIndex({}) + CffIndex(Global);
    const int64_t charStringsAt =
        static_cast<int64_t>(head.size() + CffIndex({topDict(0, 0, 0, 0, 0, 0)}).size() + strings.size());
    const std::string charStrings = CffIndex(CharStrings);
    const std::string privateDict = Local.empty() ? "" : CffOffset(6) + Bytes({U8(19)});
    const std::string localSubrs = Local.empty() ? "" : CffIndex(Local);
    const int64_t privateAt = charStringsAt + static_cast<int64_t>(charStrings.size());
    const int64_t fdArrayAt = privateAt + static_cast<int64_t>(privateDict.size() + localSubrs.size());
    const std::string fdArray = cid ? CffIndex(std::vector<std::string>(static_cast<size_t>(FDs), ros)) : "";
    const int64_t fdSelectAt = fdArrayAt + static_cast<int64_t>(fdArray.size());
    const std::string fdSelect = cid ? Bytes({U8(3)}) + FDSelect : "";
    const int64_t charsetAt = fdSelectAt + static_cast<int64_t>(fdSelect.size());
    const std::string top = topDict(charStringsAt, static_cast<int64_t>(privateDict.size()), privateAt, fdArrayAt,
                                    fdSelectAt, charsetAt);
    return head + CffIndex({top}) + strings + charStrings + privateDict + localSubrs + fdArray + fdSelect + Charset;
  }

  // The parts as CFF2 data of one Font DICT (FDs, FDSelect and Charset
  // left out).
  std::string BuildCff2() const {
    const std::string top = CffOffset(0) + Bytes({U8(17)}) + CffOffset(0) + Bytes({U8(12), U8(36)});
    const std::string global = Cff2Index(Global);
    const std::string charStrings = Cff2Index(CharStrings);
    const int64_t charStringsAt = static_cast<int64_t>(5 + top.size() + global.size());
    const int64_t fdArrayAt = charStringsAt + static_cast<int64_t>(charStrings.size());
    const std::string privateDict = Local.empty() ? "" : CffOffset(6) + Bytes({U8(19)});
    const auto fontDict = [&](int64_t aPrivate) {
      return CffOffset(static_cast<int64_t>(privateDict.size())) + CffOffset(aPrivate) + Bytes({U8(18)});
    };
    const int64_t privateAt = fdArrayAt + static_cast<int64_t>(Cff2Index({fontDict(0)}).size());
    return Bytes({U8(2), U8(0), U8(5), U16(static_cast<int64_t>(top.size()))}) + CffOffset(charStringsAt) +
           Bytes({U8(17)}) + CffOffset(fdArrayAt) + Bytes({U8(12), U8(36)}) + global + charStrings +
           Cff2Index({fontDict(privateAt)}) + privateDict + (Local.empty() ? "" : Cff2Index(Local));
  }

 private:
  // An INDEX of CFF2: a 32-bit count.
  static std::string Cff2Index(const std::vector<std::string>& aItems) {
    std::string index = Bytes({U32(static_cast<int64_t>(aItems.size()))});
    if (aItems.empty()) return index;
    index += Bytes({U8(4), U32(1)});
    int64_t offset = 1;
    for (const std::string& item : aItems) index += Bytes({U32(offset += static_cast<int64_t>(item.size()))});
    for (const std::string& item : aItems) index += item;
    return index;
  }
};

// aGlyphs glyphs, each calling one subroutine (global, or local) aCalls
// times; the subroutine draws aLines lines. (CFF2 charstrings and
// subroutines end with their data, without endchar or return.)
inline TCffParts SharedSubroutineParts(int aGlyphs, int aCalls, int aLines, bool aGlobal, bool aCff2) {
  std::string subroutine;
  for (int l = 0; l < aLines; ++l) subroutine += CharStringOp({l % 2 == 0 ? 10 : 0, l % 2 == 0 ? 0 : 10}, kCsRLineTo);
  if (!aCff2) subroutine += CharStringOp({}, kCsReturn);
  std::string glyph = CharStringOp({0, 0}, kCsRMoveTo);
  for (int c = 0; c < aCalls; ++c) glyph += CharStringOp({SubrOperand(0, 1)}, aGlobal ? kCsCallGSubr : kCsCallSubr);
  if (!aCff2) glyph += CharStringOp({}, kCsEndChar);
  TCffParts parts;
  parts.CharStrings.assign(static_cast<size_t>(aGlyphs), glyph);
  (aGlobal ? parts.Global : parts.Local).push_back(subroutine);
  return parts;
}

inline std::string SharedSubroutineCff(int aGlyphs, int aCalls, int aLines, bool aGlobal) {
  return SharedSubroutineParts(aGlyphs, aCalls, aLines, aGlobal, false).Build();
}

inline std::string SharedSubroutineCff2(int aGlyphs, int aCalls, int aLines, bool aGlobal) {
  return SharedSubroutineParts(aGlyphs, aCalls, aLines, aGlobal, true).BuildCff2();
}

// One glyph calling subroutine 0 of a chain of aDepth, each calling the
// next twice (local and global subroutines taking turns, from aGlobalFirst)
// and the last drawing a line: the glyph draws 2^(aDepth - 1) lines.
inline TCffParts NestedSubroutineParts(int aDepth, bool aGlobalFirst, bool aCff2) {
  TCffParts parts;
  const int global = aGlobalFirst ? (aDepth + 1) / 2 : aDepth / 2;
  const int local = aDepth - global;
  const auto inGlobal = [aGlobalFirst](int aLevel) { return (aLevel % 2 == 0) == aGlobalFirst; };
  const auto call = [&](int aLevel) {
    return inGlobal(aLevel) ? CharStringOp({SubrOperand(aLevel / 2, global)}, kCsCallGSubr)
                            : CharStringOp({SubrOperand(aLevel / 2, local)}, kCsCallSubr);
  };
  for (int level = 0; level < aDepth; ++level) {
    const std::string body = level + 1 < aDepth ? call(level + 1) + call(level + 1) : CharStringOp({10, 0}, kCsRLineTo);
    (inGlobal(level) ? parts.Global : parts.Local).push_back(body + (aCff2 ? "" : CharStringOp({}, kCsReturn)));
  }
  parts.CharStrings = {CharStringOp({0, 0}, kCsRMoveTo) + call(0) + (aCff2 ? "" : CharStringOp({}, kCsEndChar))};
  return parts;
}

inline std::string NestedSubroutineCff(int aDepth, bool aGlobalFirst) {
  return NestedSubroutineParts(aDepth, aGlobalFirst, false).Build();
}

inline std::string NestedSubroutineCff2(int aDepth, bool aGlobalFirst) {
  return NestedSubroutineParts(aDepth, aGlobalFirst, true).BuildCff2();
}

// A CID-keyed font of aGlyphs empty glyphs whose FDSelect has aRanges
// ranges, every other one over all the glyphs (the next going back to 0),
// and whose charset's ranges each name every glyph.
inline std::string OverlappingFDSelectCff(int aGlyphs, int aRanges) {
  TCffParts parts;
  parts.CharStrings.assign(static_cast<size_t>(aGlyphs), CharStringOp({}, kCsEndChar));
  parts.FDs = 2;
  parts.FDSelect = Bytes({U16(aRanges), U16(0)});
  for (int r = 0; r < aRanges; ++r) parts.FDSelect += Bytes({U8(r % 2), U16(r % 2 == 0 ? aGlyphs : 0)});
  parts.FDSelect += Bytes({U16(aGlyphs)});
  parts.Charset = Bytes({U8(2)});
  for (int r = 0; r < aRanges; ++r) parts.Charset += Bytes({U16(1), U16(aGlyphs)});
  return parts.Build();
}

// The test font with its outlines in aCff (glyf and loca left out) and
// maxp counting aGlyphs glyphs.
inline std::string CffFont(const std::string& aCff, int aGlyphs) {
  TMemoryStream stream;
  stream.WriteBuffer(FontWithTable("CFF ", aCff));
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  sfnt.Version = 0x4F54544F;  // "OTTO"
  sfnt.Remove("glyf");
  sfnt.Remove("loca");
  sfnt.Find("maxp")->replace(4, 2, Bytes({U16(aGlyphs)}));
  sfnt.Write(stream);
  return StreamBytes(stream);
}

// ---- item variation store

// A store of one axis whose aSubtables VarData offsets all name one VarData
// of aItems rows over aRegions regions (8-bit deltas).
inline std::string SharedVarData(int aSubtables, int aItems, int aRegions) {
  const int64_t regionsAt = 8 + 4 * int64_t{aSubtables};
  std::string regions = Bytes({U16(1), U16(aRegions)});
  for (int r = 0; r < aRegions; ++r) regions += Bytes({U16(0), U16(0x4000 * (r + 1) / aRegions), U16(0x4000)});
  const int64_t dataAt = regionsAt + static_cast<int64_t>(regions.size());
  std::string store = Bytes({U16(1), U32(regionsAt), U16(aSubtables)});
  for (int s = 0; s < aSubtables; ++s) store += Bytes({U32(dataAt)});
  store += regions + Bytes({U16(aItems), U16(0), U16(aRegions)});
  for (int r = 0; r < aRegions; ++r) store += Bytes({U16(r)});
  for (int i = 0; i < aItems; ++i)
    for (int r = 0; r < aRegions; ++r) store += Bytes({U8(1 + (i + r) % 100)});
  return store;
}

// ---- gvar

// The test font made variable on one axis (wght 100-400-900) by a gvar of
// aTuples shared peaks (1/aTuples .. 1 of the axis): every glyph has
// aTuples variations, the k-th naming shared peak k, and all of a glyph's
// variations move the glyph's shared point numbers (its point 0, by
// 1 + k on both axes).
inline std::string SharedGvarTuplesFont(int aTuples) {
  const std::string base = FontWithTables({});
  TMemoryStream stream;
  stream.WriteBuffer(base);
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  const std::string& maxp = *sfnt.Find("maxp");
  const int glyphs = static_cast<uint8_t>(maxp[4]) * 256 + static_cast<uint8_t>(maxp[5]);
  const std::string fvar = Bytes({U16(1), U16(0), U16(16), U16(2), U16(1), U16(20), U16(0), U16(8), U32(0x77676874),
                                  U32(100 << 16), U32(400 << 16), U32(900 << 16), U16(0), U16(2)});
  std::string glyph = Bytes({U16(0x8000 + aTuples), U16(4 + 4 * aTuples)});
  for (int k = 0; k < aTuples; ++k) glyph += Bytes({U16(4), U16(k)});
  glyph += Bytes({U8(1), U8(0), U8(0)});
  for (int k = 0; k < aTuples; ++k) glyph += Bytes({U8(0), U8(1 + k), U8(0), U8(1 + k)});
  const int64_t sharedAt = 20 + 4 * (int64_t{glyphs} + 1);
  const int64_t dataAt = sharedAt + 2 * int64_t{aTuples};
  std::string gvar = Bytes({U16(1), U16(0), U16(1), U16(aTuples), U32(sharedAt), U16(glyphs), U16(1), U32(dataAt)});
  for (int g = 0; g <= glyphs; ++g) gvar += Bytes({U32(int64_t{g} * static_cast<int64_t>(glyph.size()))});
  for (int k = 0; k < aTuples; ++k) gvar += Bytes({U16(0x4000 * (k + 1) / aTuples)});
  for (int g = 0; g < glyphs; ++g) gvar += glyph;
  return FontWithTables({{"fvar", fvar}, {"gvar", gvar}});
}

// ---- CPAL

// aPalettes palettes of aEntries colours, all starting at colour record 0
// of aEntries.
inline std::string OverlappingPalettes(int aPalettes, int aEntries) {
  std::string cpal = Bytes({U16(0), U16(aEntries), U16(aPalettes), U16(aEntries), U32(12 + 2 * int64_t{aPalettes})});
  for (int p = 0; p < aPalettes; ++p) cpal += Bytes({U16(0)});
  for (int c = 0; c < aEntries; ++c) cpal += Bytes({U32(0x10203000 + int64_t{c % 256})});
  return cpal;
}

// ---- name

// aRecords Windows records of distinct ids that all name one string of
// aBytes bytes.
inline std::string SharedNameString(int aRecords, int aBytes) {
  std::string name = Bytes({U16(0), U16(aRecords), U16(6 + 12 * int64_t{aRecords})});
  for (int r = 0; r < aRecords; ++r)
    name += Bytes({U16(3), U16(1), U16(0x409), U16(256 + r), U16(aBytes), U16(0)});
  for (int b = 0; b < aBytes / 2; ++b) name += Bytes({U16('a' + b % 26)});
  return name;
}

// ---- projects

inline std::string ProjectOf(TFontContainer& aFont) {
  TMemoryStream stream;
  aFont.SaveToProjectStreamEx(stream);
  return StreamBytes(stream);
}

// The project of the test font with aDepth composite glyphs, each placing
// the one before it twice (SharedComponentsChain).
inline std::string SharedComponentsProject(int aDepth) {
  TFontContainer font;
  SharedComponentsChain(font, aDepth, true);
  return ProjectOf(font);
}

// The project of the shared chain of aDepth levels in which each c_k
// (k >= 1) draws a contour of its own beside its two components: every
// level is a hybrid glyph, which a save decomposes.
inline std::string HybridComponentsProject(int aDepth) {
  TFontContainer font;
  const TGlyphContainer& last = SharedComponentsChain(font, aDepth, true);
  font.BeginUpdate();
  for (int32_t g = last.GlyphIndex() - aDepth + 1; g <= last.GlyphIndex(); ++g)
    test_font::Outline(*font.Glyph(g)).Elements().AddPath(test_font::Contour({{0, 0}, {50, 100}, {100, 0}}));
  font.EndUpdate(false);
  return ProjectOf(font);
}

// The project of the test font with a glyph of aPoints points and aCopies
// empty glyphs after it, in which the end of every record from the large
// glyph's on names the start of the large glyph's record: each glyph after
// it is read from that record again.
inline std::string ProjectRereadingAGlyph(int aCopies, int aPoints) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.BeginUpdate();
  TGlyphContainer& large = test_font::AddGlyph(font, "large", 0xE000, 500);
  auto contour = std::make_unique<TContour>(bcQuadraticTTF);
  for (int p = 0; p < aPoints; ++p) contour->AddCopy(TTrueTypePoint({p * 3.0, (p % 7) * 10.0}, p % 2 == 0));
  test_font::Outline(large).Elements().AddPath(std::move(contour));
  for (int c = 0; c < aCopies; ++c) test_font::AddGlyph(font, "e" + std::to_string(c), -1, 500);
  font.EndUpdate(false);
  std::string project = ProjectOf(font);
  // The glyph section: its version, the glyph count, the count of the ends
  // and the ends (from the section's start), after the header's offset of
  // it (the ninth).
  const size_t section = table_testing::ValueAt(project, 12 + 4 * 8, 1) |
                         table_testing::ValueAt(project, 13 + 4 * 8, 1) << 8 |
                         table_testing::ValueAt(project, 14 + 4 * 8, 1) << 16;
  const size_t ends = section + 12;
  const size_t largeEnd = ends + 4 * static_cast<size_t>(large.GlyphIndex() - 1);
  for (int32_t g = large.GlyphIndex(); g < font.GlyphCount(); ++g)
    project.replace(ends + 4 * static_cast<size_t>(g), 4, project.substr(largeEnd, 4));
  return project;
}

// ---- template documents

// A template document whose character list names the aLength characters
// from U+0100 aRanges times.
inline std::string OverlappingTemplateRanges(int aRanges, int aLength) {
  TFontTemplate fontTemplate;
  TMemoryStream stream;
  fontTemplate.SaveToStream(stream);
  std::string document = StreamBytes(stream);
  std::string ranges;
  for (int r = 0; r < aRanges; ++r) ranges += (r > 0 ? "," : "") + std::to_string(0x100) + "-" + std::to_string(0xFF + aLength);
  const size_t from = document.find("<Characters>") + std::string_view("<Characters>").size();
  return document.replace(from, document.find("</Characters>") - from, ranges);
}

}  // namespace quillane::sharing_fixtures
