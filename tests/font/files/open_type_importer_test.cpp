// The importer of TrueType-outline fonts: written fonts read back, real
// fonts against fontTools, small hand-made fonts for the directory, the
// character map, the metrics and the colour tables, and damaged fonts.
#include "font/files/import/open_type_importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/container/raw_tables.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/tables/cmap_table.h"
#include "font/files/tables/colr_table.h"
#include "font/files/tables/cpal_table.h"
#include "font/files/tables/svg_table.h"
#include "font/primitives/big_endian_stream.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/context/context_base.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/variation/font_masters.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "sfnt_test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using sfnt_testing::TSfnt;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The caller owns the stream and gets the same reference back, so the call can sit inside another
// one, as in TestSfnt. Rewinding to 0 matters because the importer reads from the current
// position, and a stream at its end is refused. The glyph names are written so that tests can
// check names such as "uni0044" after the import.
TMemoryStream& ExportTestFont(TMemoryStream& aStream) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsRelease;
  TOpenTypeExporter exporter(font, options, nullptr);
  exporter.ExportToStream(aStream);
  aStream.SetPosition(0);
  return aStream;
}

// The outline as text: contours as "x,y" points ("*" marks an off-curve
// point), components as "[glyph xx,yx,xy,yy dx,dy]".
std::string OutlineText(const TOutlineBase& aOutline) {
  std::string text;
  // std::to_string writes six decimals, so the trailing zeros go first and then a bare point: 600
  // becomes "600.000000", "600." and "600", while 0.5 ends as "0.5". The decimal point stops the
  // erasing, so the zeros of a whole number such as 100 stay.
  auto num = [](double aValue) {
    std::string s = std::to_string(aValue);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  // Elements are written in their stored order, so a reordered contour or component shows up as a
  // difference. An element that is neither a path nor a component adds nothing.
  for (int32_t e = 0; e < aOutline.Elements().Count(); ++e) {
    const TOutlineElement& element = *aOutline.Elements().Element(e);
    if (const TOutlinePath* path = element.AsPath()) {
      text += "(";
      const TContour& contour = path->Contour();
      for (int32_t i = 0; i < contour.Count(); ++i) {
        const TTrueTypePoint& p = *contour.Get(i);
        if (i > 0) text += ' ';
        text += num(p.Coordinate.X);
        text += ',';
        text += num(p.Coordinate.Y);
        if (!p.OnCurve) text += '*';
      }
      text += ")";
    } else if (const TOutlineComponent* component = element.AsComponent()) {
      const TCompositeMember& m = component->Component();
      // A component whose glyph is null is written with index -1 rather than dereferenced. The
      // four matrix values stand in the order in which the fontTools script prints its transform,
      // so that both texts can be compared as strings.
      text += "[" + std::to_string(m.GetGlyph() ? m.GetGlyph()->GlyphIndex() : -1) + " " + num(m.xScale) + "," +
              num(m.scale01) + "," + num(m.scale10) + "," + num(m.yScale) + " " + num(m.offsetX) + "," +
              num(m.offsetY) + "]";
    }
  }
  return text;
}

// There is no null check: the glyph index must exist and the glyph must have a default master, so
// tests check the glyph count or the import error first.
const TGlyphLayerMaster& Main(const TFontContainer& aFont, int32_t aGlyph) {
  return *aFont.Glyph(aGlyph)->Layers().DefaultMaster();
}

// Exports the test font anew on each call and splits it into tables, so a test can damage its copy
// without touching that of another case.
TSfnt TestSfnt() {
  TMemoryStream stream;
  return TSfnt::From(ExportTestFont(stream));
}

std::string TableBytes(TFontTable& aTable) {
  TMemoryStream stream;
  aTable.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Overwrites two bytes in place, high byte first as sfnt tables store them. It does not grow the
// string, so aAt + 1 must lie inside the table.
void PutUInt16(std::string& aData, size_t aAt, uint16_t aValue) {
  aData[aAt] = static_cast<char>(aValue >> 8);
  aData[aAt + 1] = static_cast<char>(aValue & 0xFF);
}

// Imports the font; answers the exception's message ("" without one) and
// the warnings.
struct TImport {
  std::string Error;
  std::vector<std::string> Warnings;
  // Compares the whole message, not a part of it, so a changed wording or number in a warning
  // makes the test fail.
  bool Warned(const std::string& aText) const {
    return std::find(Warnings.begin(), Warnings.end(), aText) != Warnings.end();
  }
};

// The hook is global to the warning collector and refers to the local result, so it must be
// cleared before the function returns. Catching std::exception makes sure that a refused font
// reaches that line too. The stream is read from where it stands, and the font may hold an earlier
// import.
TImport Import(TFontContainer& aFont, TStream& aStream, TImportContext aContext = TImportContext::Normal) {
  TImport result;
  TOpenTypeImporter importer(aFont);
  TWarningCollector::SetTestHook([&result](const std::string& aMessage) { result.Warnings.push_back(aMessage); });
  // Only the message is kept, so a test that cares about the exception's type has to call the
  // importer directly, as TheDirectory does for FontException.
  try {
    importer.ImportFromStream(aStream, aContext);
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  TWarningCollector::SetTestHook({});
  return result;
}

TImport Import(TFontContainer& aFont, const TSfnt& aSfnt, TImportContext aContext = TImportContext::Normal) {
  TMemoryStream stream;
  aSfnt.Write(stream);
  return Import(aFont, stream, aContext);
}

class OpenTypeImporter : public testing_support::FontDataTest {};

TEST_F(OpenTypeImporter, TheTestFontReadsBack) {
  TMemoryStream stream;
  ExportTestFont(stream);
  TFontContainer font;
  TOpenTypeImporter importer(font);
  std::vector<int32_t> progress;
  importer.SetOnProgress([&progress](TObjectEx*, const std::string& aActivity, int32_t aPercentage, bool) {
    EXPECT_EQ(aActivity, "Loading Font...");
    progress.push_back(aPercentage);
  });
  importer.ImportFromStream(stream, TImportContext::Normal);
  ASSERT_EQ(font.GlyphCount(), 6);
  // 1, then the tables up to 20, then the glyphs from 20 on.
  ASSERT_GT(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 1);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The value 20 comes twice: once as the end of the table stage and once for glyph 0, as 20 + 0 /
  // 6 x 80 is 20 again.
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 20), 2);
  EXPECT_EQ(progress.back(), 87);  // glyph 5 of 6: 20 + 5 / 6 x 80, rounded
  for (const auto& [codepoint, advance] : std::vector<std::pair<int32_t, double>>{
           {0x41, 600}, {0x42, 620}, {0x43, 640}, {0x44, 640}, {0x20, 250}}) {
    const int32_t glyph = font.GlyphIndexByCodepoint(codepoint);
    // Index 0 is .notdef, so a result above 0 shows that the code point is really mapped.
    ASSERT_GT(glyph, 0) << codepoint;
    EXPECT_EQ(Main(font, glyph).Metrics().ValueAW(), advance) << codepoint;
  }
  EXPECT_EQ(OutlineText(Main(font, 1).Outline()), "(50,0 300,700 550,0)(200,200 400,200 300,450)");
  // D holds no contours of its own: it places glyph 3, which is C, unscaled and 20 units to the
  // right, and the import must keep it as a component instead of copying the outline.
  EXPECT_EQ(OutlineText(Main(font, 4).Outline()), "[3 1,0,0,1 20,0]");
  EXPECT_EQ(font.Glyph(4)->Name(), "uni0044");
}

// What fontTools reads of a font, in the form FontSummary gives of the
// imported container: per glyph its outline, advance and left edge, then
// the character map and the font-wide values.
std::string FontToolsSummary(const std::string& aFont) {
  const fs::path script = fs::path(::testing::TempDir()) / "open_type_import_summary.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python is started. The script leaves out name ids 1, 2, 16 and 17, as the family
  // and style names are compared on their own, and it negates usWinDescent because the container
  // holds that value as a negative number.
  std::ofstream(script) << R"(import sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
f = TTFont(sys.argv[1])
glyf = f['glyf']
def num(v):
    s = '%.6f' % v
    s = s.rstrip('0').rstrip('.')
    return '0' if s == '-0' else s
order = f.getGlyphOrder()
for i, name in enumerate(order):
    g = glyf[name]
    text = ''
    if g.isComposite():
        for c in g.components:
            t = getattr(c, 'transform', [[1, 0], [0, 1]])
            text += '[%d %s,%s,%s,%s %s,%s]' % (f.getGlyphID(c.glyphName), num(t[0][0]), num(t[0][1]),
                                                num(t[1][0]), num(t[1][1]), num(c.x), num(c.y))
    elif g.numberOfContours > 0:
        coords, ends, flags = g.getCoordinates(glyf)
        start = 0
        for e in ends:
            text += '(' + ' '.join('%s,%s%s' % (num(coords[k][0]), num(coords[k][1]), '' if flags[k] & 1 else '*')
                                   for k in range(start, e + 1)) + ')'
            start = e + 1
    instr = len(g.program.getBytecode()) if hasattr(g, 'program') else 0
    coords = g.getCoordinates(glyf)[0] if g.numberOfContours != 0 else []
    left = '%d' % round(min(p[0] for p in coords)) if len(coords) else ('0' if g.numberOfContours else '-')
    print('g%d %s aw=%d left=%s instr=%d' % (i, text, f['hmtx'][name][0], left, instr))
cmap = dict(f.getBestCmap())
for code in sorted(cmap):
    print('c%X=%d' % (code, f.getGlyphID(cmap[code])))
head, os2, post = f['head'], f['OS/2'], f['post']
print('upm=%d flags=%d weight=%d width=%d vendor=%s' % (head.unitsPerEm, head.flags, os2.usWeightClass,
      os2.usWidthClass, os2.achVendID.strip()))
print('typo=%d,%d,%d win=%d,%d italic=%s underline=%d,%d' % (os2.sTypoAscender, os2.sTypoDescender,
      os2.sTypoLineGap, os2.usWinAscent, -os2.usWinDescent, num(post.italicAngle), post.underlinePosition,
      post.underlineThickness))
names = f['name']
for nid in [0] + list(range(3, 15)) + list(range(18, 26)):
    r = names.getName(nid, 3, 1, 0x409)
    if r is not None:
        print('n%d=%s' % (nid, r.toUnicode()))
)";
  // Error output is merged into the result, so a missing module or a Python traceback appears in
  // the differences instead of giving an empty summary without a reason.
  return testing_support::RunCommand("/usr/bin/python3 " + script.string() + " " + aFont + " 2>&1");
}

// One expression over the name table n of the font.
std::string FontToolsValue(const std::string& aFont, const std::string& aExpression) {
  // The expression is placed inside a double-quoted shell argument, so it must not contain double
  // quotes itself. The result is trimmed because print ends its line with a newline, which would
  // spoil a comparison with a plain name.
  return testing_support::RunCommandTrimmed("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                                            "n = TTFont(sys.argv[1])['name']; print(" + aExpression + ")\" " + aFont);
}

// Each line must have exactly the form that the Python script prints, as the two texts are
// compared line by line. A new value has to be added to both, at the same place.
std::string FontSummary(TFontContainer& aFont) {
  std::string text;
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i) {
    const TGlyphLayerMaster& layer = Main(aFont, i);
    // An outline without elements has no left edge and is written as "-", just as the script does
    // for a glyph with zero contours. A 0 here would look like an outline that starts at x = 0.
    const bool empty = layer.Outline().Elements().Count() == 0;
    text += "g" + std::to_string(i) + " " + OutlineText(layer.Outline()) +
            " aw=" + std::to_string(layer.Metrics().IntValueAW()) +
            " left=" + (empty ? std::string("-") : std::to_string(layer.Metrics().IntValueHmxtLSB())) +
            " instr=" + std::to_string(layer.Outline().SizeOfInstructions()) + "\n";
  }
  TCharacterList& characters = aFont.Characters();
  std::vector<std::pair<int32_t, int32_t>> map;
  for (int32_t i = 0; i < characters.Count(); ++i)
    map.emplace_back(static_cast<int32_t>(characters.GetItem(i).Codepoint()),
                     characters.GetItem(i).Glyph()->GlyphIndex());
  // The script prints the code points in ascending order, so the pairs are sorted here and the
  // order of the container's character list has no influence on the comparison.
  std::sort(map.begin(), map.end());
  char buffer[64];
  for (const auto& [code, glyph] : map) {
    std::snprintf(buffer, sizeof buffer, "c%X=%d\n", code, glyph);
    text += buffer;
  }
  const TGlobalMetrics& gm = aFont.GlobalMetrics();
  const TVarInstance& instance = *aFont.GetDefaultVarInstance();
  const TFontMaster& master = *aFont.FontMasters().DefaultMaster();
  const TVariationMetrics& m = master.Metrics();
  // The vendor tag has a fixed width of four characters, so trailing spaces are cut off to match
  // the script's strip(). For a tag of four spaces find_last_not_of gives npos, and npos + 1 wraps
  // to 0, which leaves an empty string.
  text += "upm=" + std::to_string(gm.UnitsPerEm) + " flags=" + std::to_string(gm.Flags) +
          " weight=" + std::to_string(instance.fWeightClass) + " width=" + std::to_string(instance.fWidthClass) +
          " vendor=" + std::string(TagToString(gm.VendID)).substr(0, TagToString(gm.VendID).find_last_not_of(' ') + 1) + "\n";
  // With %g a whole angle is printed without decimals, -11 and not -11.000000, which is the form
  // the script's num gives.
  std::snprintf(buffer, sizeof buffer, "%g", master.MetricsEx().ItalicAngle());
  text += "typo=" + std::to_string(m.TypoAscender()) + "," + std::to_string(m.TypoDescender()) + "," +
          std::to_string(m.TypoLineGap()) + " win=" + std::to_string(m.WinAscent()) + "," +
          std::to_string(m.WinDescent()) + " italic=" + buffer + " underline=" +
          std::to_string(m.UnderlinePosition()) + "," + std::to_string(m.UnderlineThickness()) + "\n";
  // The names are spread over the font-wide metrics and the default instance. The array pairs the
  // name id with the list that receives it, in ascending id order like the script's loop. The
  // pointers lead into aFont and hold only while it is unchanged.
  const std::pair<int32_t, const TSingleNameList*> names[] = {
      {0, &gm.NameCopyright},       {3, &instance.fNameUniqueFontID}, {4, &instance.fNameFullFontName},
      {5, &instance.fNameVersion},  {6, &instance.fNamePostScript},   {7, &gm.NameTrademark},
      {8, &gm.NameVendor},          {9, &gm.NameDesigner},            {10, &gm.NameDescription},
      {11, &gm.NameVendorURL},      {12, &gm.NameDesignerURL},        {13, &gm.NameLicense},
      {14, &gm.NameLicenseURL},     {18, &instance.fNameCompatibleFull}, {19, &gm.NameSample},
      {20, &instance.fNamePostScriptCIDFindfontName}, {21, &instance.fNameWWSFamily},
      {22, &instance.fNameWWSSubfamily}, {23, &gm.NamePaletteBackgroundLight},
      {24, &gm.NamePaletteBackgroundDark}, {25, &gm.NameVarPostScriptPrefix}};
  for (const auto& [id, list] : names) {
    // A list without a default entry is left out, as the script prints nothing for a missing
    // record. An empty line here would count as a difference.
    if (!list->ContainsDefault()) continue;
    text += 'n';
    text += std::to_string(id) + "=" + list->DefaultName() + "\n";
  }
  return text;
}

// The lines of two summaries that differ (at most aLimit of them), with
// the number of differing lines.
std::string Differences(const std::string& aExpected, const std::string& aActual, size_t aLimit = 8) {
  auto lines = [](const std::string& aText) {
    std::vector<std::string> result;
    std::istringstream in(aText);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  };
  const std::vector<std::string> expected = lines(aExpected);
  const std::vector<std::string> actual = lines(aActual);
  std::string text;
  size_t count = 0;
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string e = i < expected.size() ? expected[i] : "<none>";
    const std::string a = i < actual.size() ? actual[i] : "<none>";
    if (e == a) continue;
    // The count goes on after the limit is reached, so the heading gives the full number while at
    // most aLimit pairs are printed.
    if (++count <= aLimit) text += "fontTools: " + e + "\nimported:  " + a + "\n";
  }
  // Equal texts give an empty string, so a test compares with "" and a failure prints the
  // differing lines themselves.
  return count == 0 ? "" : std::to_string(count) + " lines differ\n" + text;
}

// Fills the caller's container, which can then be checked further. Nothing is caught here, so a
// font that is refused ends the test with the exception.
std::string ImportedSummary(const char* aFile, TImportContext aContext, TFontContainer& aFont) {
  TOpenTypeImporter importer(aFont);
  TMemoryStream stream;
  stream.LoadFromFile(aFile);
  stream.SetPosition(0);
  importer.ImportFromStream(stream, aContext);
  return FontSummary(aFont);
}

// The glyph lines of a summary, or with aGlyphs false the other lines.
std::string GlyphLines(const std::string& aSummary, bool aGlyphs = true) {
  std::istringstream in(aSummary);
  std::string result;
  // The digit after the g is needed because a name such as a licence text can span several lines,
  // and one of those may begin with an ordinary word in g. Glyph lines look like "g12 ...", the
  // others start with c, n or a word such as "upm".
  for (std::string line; std::getline(in, line);)
    if ((line.size() > 1 && line[0] == 'g' && std::isdigit(static_cast<unsigned char>(line[1]))) == aGlyphs)
      result += line + "\n";
  return result;
}

constexpr const char* kDejaVuOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
constexpr const char* kNotoItalic = "/usr/share/fonts/truetype/noto/NotoSans-Italic.ttf";
constexpr const char* kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

TEST_F(OpenTypeImporter, RealFontsEqualWhatFontToolsReads) {
  for (const char* file : {kDejaVu, kDejaVuOblique, kLiberation, "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                           kNotoItalic, "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf"}) {
    SCOPED_TRACE(file);
    TFontContainer font;
    const std::string imported = ImportedSummary(file, TImportContext::Normal, font);
    const std::string expected = FontToolsSummary(file);
    // For the two slanted fonts the glyph lines are left out of the first comparison and made up
    // for below with a second import, while the character map and the font-wide values are
    // compared for every file here.
    const bool italic = std::string(file) == kDejaVuOblique || std::string(file) == kNotoItalic;
    // See TheLinkedMetricsKeepTheComponentsInPlace: there the
    // outlines are compared as read, before the linked metrics are evaluated.
    EXPECT_EQ(Differences(italic ? GlyphLines(expected, false) : expected, italic ? GlyphLines(imported, false) : imported),
              "");
    if (italic) {
      // A second container is used because the checks below still read the names of the Normal
      // import, and an import with ForWoffExport leaves the font names empty.
      TFontContainer asRead;
      EXPECT_EQ(Differences(GlyphLines(expected), GlyphLines(ImportedSummary(file, TImportContext::ForWoffExport, asRead))), "");
    }
    // The family and style names end in the font name and the style; the
    // legacy lists, which repeat them, are emptied.
    const TVarInstance& instance = *font.GetDefaultVarInstance();
    EXPECT_EQ(font.GlobalMetrics().FontName.DefaultName(), FontToolsValue(file, "n.getBestFamilyName()"));
    EXPECT_EQ(instance.fStyleName.DefaultName(), FontToolsValue(file, "n.getBestSubFamilyName()"));
    EXPECT_EQ(instance.fNameFontFamily.Count(), 0);
    EXPECT_EQ(instance.fNameFontSubfamily.Count(), 0);
    EXPECT_EQ(font.FontMasters().DefaultMaster()->Name(), instance.fStyleName.DefaultName());
  }
}

// The closing update evaluates the "base()" side bearing that a composite
// with USE_MY_METRICS gets; measured along the slant that side bearing is
// seldom whole, and the composites must not move by the fraction. Upright
// too: Amiri's composites of composites whose curves reach past their
// points moved by two thirds of a unit, and their marks' anchors with them.
TEST_F(OpenTypeImporter, TheLinkedMetricsKeepTheComponentsInPlace) {
  for (const char* file : {kDejaVuOblique, kNotoItalic, kAmiri}) {
    SCOPED_TRACE(file);
    TFontContainer font;
    // The import runs in the Normal context here, so the linked metrics are evaluated before the
    // summary is taken. fontTools prints the offsets as the file stores them, so a component that
    // moves by a fraction of a unit shows up as a differing line.
    EXPECT_EQ(Differences(GlyphLines(FontToolsSummary(file)), GlyphLines(ImportedSummary(file, TImportContext::Normal, font))), "");
  }
}

TEST_F(OpenTypeImporter, TheDirectory) {
  {
    SCOPED_TRACE("a stream at its end");
    TFontContainer font;
    // The glyph is there to prove the order of steps: an empty stream has to be refused before the
    // container is cleared, so the one glyph survives.
    font.AddGlyph();
    TMemoryStream stream;
    EXPECT_EQ(Import(font, stream).Error, "Stream is empty!");
    EXPECT_EQ(font.GlyphCount(), 1);
  }
  const std::string noHead = "The font is not valid, as the head table is missing.";
  TSfnt sfnt = TestSfnt();
  sfnt.Remove("head");
  TFontContainer font;
  EXPECT_EQ(Import(font, sfnt).Error, noHead);
  // The import puts the container into its updating state and has to leave it when it fails too,
  // otherwise the same font could not take the imports that follow in this test.
  EXPECT_FALSE(font.IsUpdating());
  sfnt.Remove("maxp");
  // With both tables gone the message still names head, so head is checked before maxp. An empty
  // directory gives the same answer.
  EXPECT_EQ(Import(font, sfnt).Error, noHead);
  sfnt.Tables.clear();
  EXPECT_EQ(Import(font, sfnt).Error, noHead);
  sfnt = TestSfnt();
  sfnt.Remove("maxp");
  TMemoryStream noMaxp;
  sfnt.Write(noMaxp);
  // Called without the Import helper, since that keeps only the message and would hide whether the
  // exception is a FontException.
  TOpenTypeImporter importer(font);
  EXPECT_THROW(importer.ImportFromStream(noMaxp, TImportContext::Normal), FontException);
  EXPECT_EQ(Import(font, sfnt).Error, "The font is not valid, as the maxp table is missing.");

  // hmtx listed first and twice (the second with nothing usable), BASE
  // kept raw, DSIG and hdmx dropped.
  sfnt = TestSfnt();
  // This must be a copy: Find gives a pointer to the table inside the sfnt, and the next line
  // removes that table.
  const std::string hmtx = *sfnt.Find("hmtx");
  sfnt.Remove("hmtx");
  // Reading hmtx depends on counts held in other tables. With its record put first, the import
  // works only if tables are parsed in the order they need and not in the order of the directory.
  sfnt.Tables.insert(sfnt.Tables.begin(), {"hmtx", hmtx});
  sfnt.Tables.emplace_back("hmtx", std::string(hmtx.size(), '\0'));
  sfnt.Tables.emplace_back("BASE", "base");
  sfnt.Tables.emplace_back("DSIG", "dsig");
  sfnt.Tables.emplace_back("hdmx", "hdmx");
  sfnt.Tables.emplace_back("ZZZZ", "zz");
  TImport result = Import(font, sfnt);
  EXPECT_EQ(result.Error, "");
  EXPECT_TRUE(result.Warned("Duplicate font table: hmtx"));
  // The duplicate holds nothing but zeros, so an advance of 600 shows that the first hmtx was
  // used.
  EXPECT_EQ(Main(font, 1).Metrics().ValueAW(), 600);
  ASSERT_EQ(font.UnknownTables().Count(), 2);
  EXPECT_EQ(TagToString(font.UnknownTables().Items(0).TableTag()), "ZZZZ");  // descending tags
  EXPECT_EQ(TagToString(font.UnknownTables().Items(1).TableTag()), "BASE");

  // An offset inside the directory, and a last table that runs 100 bytes
  // past the end.
  TMemoryStream stream;
  sfnt = TestSfnt();
  sfnt.Tables.emplace_back("BASE", "base");
  // The directory takes 12 bytes and 16 more for each table, so two tables already fill 44 bytes
  // and offset 40 lies inside it. Such a record is dropped with a warning and BASE is not kept.
  sfnt.Write(stream, 100, {{"BASE", 40}});
  result = Import(font, stream);
  EXPECT_TRUE(result.Warned("Invalid table offset: 40"));
  EXPECT_EQ(font.UnknownTables().Count(), 0);
  sfnt.Write(stream, 100);
  result = Import(font, stream);
  EXPECT_EQ(result.Error, "");
  ASSERT_EQ(font.UnknownTables().Count(), 1);
  // The length claimed past the end is not taken over: the raw table comes back as the four bytes
  // of "base".
  EXPECT_EQ(font.UnknownTables().Items(0).MemoryStream().Size(), 4);
}

TEST_F(OpenTypeImporter, TheCharacterMap) {
  struct TMapping {
    uint16_t Platform;
    uint16_t Encoding;
    int32_t Code;
    uint16_t Glyph;
  };
  // Each case lists the mappings to write and the character map expected after the import. In the
  // lone (1, 0) case the codes are Mac Roman bytes: 0x41 stays U+0041, but 0x8A is an a with
  // diaeresis and must arrive as U+00E4, hence "E4=4".
  const struct {
    const char* Name;
    std::vector<TMapping> Mappings;
    std::string Expected;  // code=glyph ..., then "symbol" when it is one
    int Format13 = -1;
  } cases[] = {
      {"(3, 1) wins over (3, 10)", {{3, 1, 0x41, 5}, {3, 10, 0x41, 3}, {3, 10, 0x1F600, 4}}, "41=5 1F600=4"},
      {"a lone (3, 0) makes a symbol font", {{3, 0, 0xF041, 2}}, "F041=2 symbol"},
      {"a lone (1, 0) goes through the Mac order", {{1, 0, 0x41, 2}, {1, 0, 9, 3}, {1, 0, 0x8A, 4}}, "9=3 41=2 E4=4"},
      // Its control codes too: the Unicode cmap would gain a zero-width
      // U+0000 that a monospaced font's readers take for its own.
      {"beside (3, 1), (1, 0) adds nothing",
       {{3, 1, 0x42, 2}, {1, 0, 0x41, 2}, {1, 0, 0, 1}, {1, 0, 8, 1}, {1, 0, 9, 3}, {1, 0, 13, 3}, {1, 0, 29, 1}},
       "42=2"},
      {"a lone (1, 0) keeps its control codes",
       {{1, 0, 0x41, 2}, {1, 0, 0, 1}, {1, 0, 8, 1}, {1, 0, 13, 3}, {1, 0, 29, 1}}, "0=1 8=1 D=3 1D=1 41=2"},
      {"glyph 0 never enters", {{3, 1, 0x41, 0}, {3, 1, 0x42, 1}}, "42=1"},
      {"other Windows encodings only when nothing else maps", {{3, 3, 0x41, 2}}, "41=2"},
      {"Unicode platform last", {{0, 3, 0x41, 2}}, "41=2"},
      {"a format 13 (3, 10) marks a last-resort font", {{3, 10, 0x41, 2}}, "41=2 lastresort", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableCmap cmap;
    // The (3, 10) subtable is made up front in format 12 or 13. Left to the loop below, a first
    // code such as 0x41 would create it in format 4, which holds 16-bit codes and has no room for
    // 0x1F600.
    if (std::any_of(c.Mappings.begin(), c.Mappings.end(), [](const TMapping& m) { return m.Encoding == 10; }))
      cmap.AddNewPlatform(3, 10, c.Format13 > 0 ? c.Format13 : 12);
    for (const TMapping& m : c.Mappings) {
      if (m.Code > 0xFFFF && cmap.GetCmapEncodingSubTable(m.Platform, m.Encoding) == nullptr)
        cmap.AddNewPlatform(m.Platform, m.Encoding, 12);
      // A Mac subtable gets format 0, one byte per code, and the others get format 4. The subtable
      // is created at its first mapping and reused by the later ones.
      if (cmap.GetCmapEncodingSubTable(m.Platform, m.Encoding) == nullptr)
        cmap.AddNewPlatform(m.Platform, m.Encoding, m.Platform == 1 ? 0 : 4);
      cmap.GetCmapEncodingSubTable(m.Platform, m.Encoding)->AddCharacterToGlyphIndexMappings(m.Glyph, m.Code);
    }
    TSfnt sfnt = TestSfnt();
    *sfnt.Find("cmap") = TableBytes(cmap);
    TFontContainer font;
    ASSERT_EQ(Import(font, sfnt).Error, "");
    std::vector<std::pair<int64_t, int32_t>> map;
    for (int32_t i = 0; i < font.Characters().Count(); ++i)
      map.emplace_back(font.Characters().GetItem(i).Codepoint(), font.Characters().GetItem(i).Glyph()->GlyphIndex());
    // Sorting by code makes the text independent of the order in which the subtables were merged.
    std::sort(map.begin(), map.end());
    std::string text;
    char buffer[32];
    for (const auto& [code, glyph] : map) {
      std::snprintf(buffer, sizeof buffer, "%s%llX=%d", text.empty() ? "" : " ", static_cast<unsigned long long>(code), glyph);
      text += buffer;
    }
    if (font.IsSymbol()) text += " symbol";
    if (font.GlobalMetrics().LastResort()) text += " lastresort";
    EXPECT_EQ(text, c.Expected);
  }
}

// Reads a big-endian number of up to four bytes. The cast to uint8_t is needed because char may be
// signed: a byte 0xFF would otherwise widen to -1 and set all the higher bits. The bytes 02 80
// give 2 x 256 + 128 = 640.
uint32_t GetUInt(const std::string& aData, size_t aAt, int aBytes) {
  uint32_t value = 0;
  for (int i = 0; i < aBytes; ++i) value = (value << 8) | static_cast<uint8_t>(aData[aAt + static_cast<size_t>(i)]);
  return value;
}

TEST_F(OpenTypeImporter, MetricsAndOutlines) {
  // The test font: glyphs .notdef, A, B, C, D (C at (20, 0)), space; head
  // flag bit 1 set; a short loca.
  TFontContainer font;
  {
    SCOPED_TRACE("fallback metrics without OS/2 and vhea");
    TSfnt sfnt = TestSfnt();
    sfnt.Remove("OS/2");
    ASSERT_EQ(Import(font, sfnt).Error, "");
    const TVariationMetrics& m = font.FontMasters().DefaultMaster()->Metrics();
    EXPECT_EQ(m.VertTypoAscender(), 500);
    EXPECT_EQ(m.VertTypoDescender(), -500);
    EXPECT_EQ(m.xHeight(), 500);
    EXPECT_EQ(m.CapHeight(), 700);
  }
  // Bytes 86 and 88 of OS/2 are the x-height and the capital height. The second round writes 480
  // and 480 + 180 = 660 and expects both back unchanged; the first writes zeros and expects the
  // defaults 500 and 700, the same as without an OS/2 table.
  for (const uint16_t height : {0, 480}) {
    SCOPED_TRACE("OS/2 heights of " + std::to_string(height) + ": 0 is not given and becomes the default");
    TSfnt sfnt = TestSfnt();
    std::string& os2 = *sfnt.Find("OS/2");
    PutUInt16(os2, 86, height);
    PutUInt16(os2, 88, height == 0 ? 0 : height + 180);
    ASSERT_EQ(Import(font, sfnt).Error, "");
    const TVariationMetrics& m = font.FontMasters().DefaultMaster()->Metrics();
    EXPECT_EQ(m.xHeight(), height == 0 ? 500 : 480);
    EXPECT_EQ(m.CapHeight(), height == 0 ? 700 : 660);
  }
  for (const bool keepInPlace : {false, true}) {
    SCOPED_TRACE(keepInPlace ? "head flag bit 1 keeps the outline" : "the left side bearing moves the outline");
    TSfnt sfnt = TestSfnt();
    std::string& head = *sfnt.Find("head");
    // The flags are at byte 16 of head, and bit 1, value 2, says that the left side bearing is at
    // x = 0. Only that bit is changed, so the other flags keep what the exporter wrote.
    const uint16_t flags = static_cast<uint16_t>(GetUInt(head, 16, 2));
    PutUInt16(head, 16, keepInPlace ? (flags | 2) : (flags & ~2));
    // An hmtx entry has four bytes, the advance and then the side bearing, so byte 6 is the side
    // bearing of glyph 1. Raising it from 50 to 60 moves the outline by 10 units when bit 1 is
    // clear; with the bit set the outline stays at 50.
    PutUInt16(*sfnt.Find("hmtx"), 6, 60);  // A starts at x = 50
    ASSERT_EQ(Import(font, sfnt).Error, "");
    EXPECT_EQ(OutlineText(Main(font, 1).Outline()).substr(0, 6), keepInPlace ? "(50,0 " : "(60,0 ");
  }
  {
    SCOPED_TRACE("an sfnt version 'true'");
    TSfnt sfnt = TestSfnt();
    // Read as two 16-bit halves, 0x7472 is 29810 and 0x7565 is 30053, the numbers in the warning.
    // The font is still read, as a version 1 font. The importer is created here by hand because
    // its Version is checked afterwards.
    sfnt.Version = 0x74727565;
    TMemoryStream stream;
    sfnt.Write(stream);
    TOpenTypeImporter importer(font);
    std::vector<std::string> warnings;
    TWarningCollector::SetTestHook([&warnings](const std::string& aMessage) { warnings.push_back(aMessage); });
    importer.ImportFromStream(stream, TImportContext::Normal);
    TWarningCollector::SetTestHook({});
    EXPECT_EQ(warnings, std::vector<std::string>{"Unknown font format (version number 29810.30053)."});
    EXPECT_EQ(importer.Version().Major, 1);
    EXPECT_EQ(font.GlyphCount(), 6);
  }
  {
    SCOPED_TRACE("reversed and short loca");
    TSfnt sfnt = TestSfnt();
    std::string& loca = *sfnt.Find("loca");
    ASSERT_EQ(GetUInt(*sfnt.Find("head"), 50, 2), 0u);  // short offsets
    // Short offsets are stored halved, so 100 and 50 stand for the bytes 200 and 100 in the
    // warning. Glyph 1 would then end before it begins, and it is left empty instead of being read
    // with a negative length.
    PutUInt16(loca, 2, 100);
    PutUInt16(loca, 4, 50);
    TImport result = Import(font, sfnt);
    EXPECT_TRUE(result.Warned("[fixed] Glyph index 1 offsets not correct: GlyphOffsetBegin 200 GlyphOffsetEnd 100"));
    EXPECT_EQ(Main(font, 1).Outline().Elements().Count(), 0);
    TSfnt shortLoca = TestSfnt();
    // Six bytes hold three short offsets, which bound two glyphs, while maxp still claims six.
    // Glyph 1 lies between the second and third offset and keeps its outline.
    shortLoca.Find("loca")->resize(6);
    result = Import(font, shortLoca);
    EXPECT_TRUE(result.Warned("numglyphs loca (2) and maxp (6) are different."));
    EXPECT_GT(Main(font, 1).Outline().Elements().Count(), 0);
    // The glyphs maxp claims beyond what loca holds are not made.
    EXPECT_EQ(font.GlyphCount(), 2);
  }
  {
    SCOPED_TRACE("a glyph record that does not read");
    TSfnt sfnt = TestSfnt();
    // A glyph record starts with a header of 10 bytes, followed by the last point number of each
    // contour in two bytes. Byte 12 therefore belongs to the second contour. The point count is
    // the last number plus one, and 65,535 + 1 is 0 in 16 bits, which is the count the warning
    // reports.
    const size_t a = 2 * GetUInt(*sfnt.Find("loca"), 2, 2);
    PutUInt16(*sfnt.Find("glyf"), a + 12, 0xFFFF);  // A's second contour ends at point 65,535
    TImport result = Import(font, sfnt);
    EXPECT_EQ(result.Error, "");
    EXPECT_TRUE(result.Warned(
        "The outline of glyph 1 cannot be read (Simple Glyph with 0 number of points): the glyph is left empty"))
        << ::testing::PrintToString(result.Warnings);
    EXPECT_EQ(Main(font, 1).Outline().Elements().Count(), 0);
    // One unreadable record must not cost the rest of the font: B, read after the damaged A, still
    // has its outline.
    EXPECT_GT(Main(font, 2).Outline().Elements().Count(), 0);
  }
}

TEST_F(OpenTypeImporter, TheContainerStepsRun) {
  TSfnt sfnt = TestSfnt();
  // D becomes C at (0, 0) with USE_MY_METRICS (both advance 640).
  const std::string& loca = *sfnt.Find("loca");
  // Entry 4 of a short loca is at byte 8 and holds half the offset. In the composite record that
  // follows, -1 contours marks a composite, the flags are at byte 10, the component's glyph at
  // byte 12 and the horizontal offset at byte 14.
  const size_t d = 2 * GetUInt(loca, 8, 2);
  std::string& glyf = *sfnt.Find("glyf");
  ASSERT_EQ(static_cast<int16_t>(GetUInt(glyf, d, 2)), -1);
  const uint16_t flags = static_cast<uint16_t>(GetUInt(glyf, d + 10, 2));
  // Byte 14 holds the whole horizontal offset only while flag bit 0 is clear. With word arguments
  // it would be just the high byte, and clearing it would not bring the component to 0.
  ASSERT_EQ(flags & 1, 0);  // byte arguments
  PutUInt16(glyf, d + 10, flags | 0x200);
  glyf[d + 14] = 0;
  // No glyph names in post.
  std::string& post = *sfnt.Find("post");
  // Only the upper half of the version is written, which makes it 3.0, the version without names,
  // of which the 32-byte header is all there is. The import has to make up the names, and each
  // must be there and differ from the others.
  PutUInt16(post, 0, 3);
  post.resize(32);
  TFontContainer font;
  ASSERT_EQ(Import(font, sfnt).Error, "");
  // The flag is kept as an expression that links both metrics of D to its component, in place of
  // two fixed numbers, and the component itself must stay at (0, 0).
  EXPECT_EQ(font.Glyph(4)->ExpressionLSB(), "base()");
  EXPECT_EQ(font.Glyph(4)->ExpressionAW(), "base()");
  EXPECT_EQ(OutlineText(Main(font, 4).Outline()), "[3 1,0,0,1 0,0]");
  std::vector<std::string> names;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    EXPECT_NE(font.Glyph(i)->Name(), "") << i;
    names.push_back(font.Glyph(i)->Name());
  }
  // std::unique only finds equal neighbours, so the names have to be sorted first. It returns the
  // old end exactly when no name occurs twice.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_FALSE(font.IsUpdating());
}

TEST_F(OpenTypeImporter, NamesById) {
  TTableName name;
  for (const auto& [id, text] : std::vector<std::pair<uint16_t, std::u16string>>{
           {1, u"Legacy"}, {2, u"Regular"}, {4, u"Full Name"}, {7, u"Mark"}, {15, u"Reserved"}, {16, u"Family"},
           {17, u"Book"}}) {
    // Platform 3, encoding 1 and language 0x409 are Windows, Unicode and US English. The table
    // holds both the old family and style names, ids 1 and 2, and the typographic ones, ids 16 and
    // 17; the checks below expect "Family" and "Book" to win over "Legacy" and "Regular".
    name.SetNameString(3, 1, 0x409, id, text);
  }
  TSfnt sfnt = TestSfnt();
  *sfnt.Find("name") = TableBytes(name);
  TFontContainer font;
  ASSERT_EQ(Import(font, sfnt).Error, "");
  const TVarInstance& instance = *font.GetDefaultVarInstance();
  EXPECT_EQ(font.GlobalMetrics().FontName.DefaultName(), "Family");
  EXPECT_EQ(instance.fStyleName.DefaultName(), "Book");
  EXPECT_EQ(instance.fNameFullFontName.DefaultName(), "Full Name");
  EXPECT_EQ(font.GlobalMetrics().NameTrademark.DefaultName(), "Mark");
  // Nothing holds name id 15.
  const TGlobalMetrics& gm = font.GlobalMetrics();
  for (const TSingleNameList* list :
       {&gm.NameCopyright, &gm.NameDescription, &gm.NameLicense, &gm.NameLicenseURL, &gm.NameVendor, &gm.NameVendorURL,
        &gm.NameDesigner, &gm.NameDesignerURL, &gm.NameSample, &instance.fNameCompatibleFull, &instance.fNameWWSFamily}) {
    EXPECT_NE(list->DefaultName(), "Reserved");
  }
}

TEST_F(OpenTypeImporter, ContextsAbortAndTheQuickTest) {
  TSfnt sfnt = TestSfnt();
  TFontContainer font;
  // In this context the glyph names are read but the font names and the layout features are not.
  // The Normal import that follows into the same container shows that nothing of the reduced mode
  // sticks.
  ASSERT_EQ(Import(font, sfnt, TImportContext::ForWoffExport).Error, "");
  EXPECT_EQ(font.Glyph(1)->Name(), "uni0041");
  EXPECT_EQ(font.GlobalMetrics().FontName.Count(), 0);
  EXPECT_EQ(font.GetDefaultVarInstance()->fNameFullFontName.Count(), 0);
  EXPECT_TRUE(font.GetFeatureSet().IsEmpty());
  ASSERT_EQ(Import(font, sfnt).Error, "");
  EXPECT_EQ(font.GlobalMetrics().FontName.DefaultName(), "Quillane Test");

  {
    SCOPED_TRACE("an abort at the first abort point");
    TMemoryStream stream;
    sfnt.Write(stream);
    TOpenTypeImporter importer(font);
    // An abort is no error: nothing is thrown, but the container must not be left half filled. It
    // held six glyphs from the import before and has to end with none, and with its update closed.
    importer.SetOnCheckAbortEx([](TObjectEx*, bool& aAbort) { aAbort = true; });
    EXPECT_NO_THROW(importer.ImportFromStream(stream, TImportContext::Normal));
    EXPECT_EQ(font.GlyphCount(), 0);
    EXPECT_FALSE(font.IsUpdating());
  }

  const fs::path dir = fs::path(::testing::TempDir());
  // Writes the font to the temporary directory without its last aCut bytes and gives the path. The
  // stream is a temporary that closes at the end of its statement, so the file is complete when
  // the quick test opens it.
  auto file = [&dir](const TSfnt& aSfnt, const std::string& aName, int64_t aCut = 0) {
    TMemoryStream stream;
    aSfnt.Write(stream);
    const fs::path path = dir / aName;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::streamsize>(stream.Size() - aCut));
    return path.string();
  };
  EXPECT_TRUE(TOpenTypeImporter::IsValidTrueType(file(sfnt, "quillane-valid.ttf")));
  EXPECT_FALSE(TOpenTypeImporter::IsValidTrueType((dir / "quillane-missing.ttf").string()));
  // head last in the data, cut short.
  TSfnt cut = sfnt;
  // Head is copied before it is removed and then appended, which puts its data at the end of the
  // file. The table has 54 bytes, so taking 40 bytes off the file cuts into head and leaves the
  // other tables whole.
  const auto head = *cut.Find("head");
  cut.Remove("head");
  cut.Tables.emplace_back("head", head);
  EXPECT_FALSE(TOpenTypeImporter::IsValidTrueType(file(cut, "quillane-cut.ttf", 40)));

  // CFF outlines: a CFF table without fonts gives glyphs without outlines.
  TSfnt cff = sfnt;
  cff.Remove("glyf");
  cff.Remove("loca");
  // The length is given because the data contains zero bytes; without it the string would end at
  // the first of them, after one byte.
  cff.Tables.emplace_back("CFF ", std::string("\1\0\4\4\0\0\0\0\0\0\0\0", 12));
  cff.Version = 0x4F54544F;
  const std::string otf = file(cff, "quillane.otf");
  EXPECT_TRUE(TOpenTypeImporter::IsValidTrueType(otf));
  TMemoryStream stream;
  stream.LoadFromFile(otf);
  EXPECT_EQ(Import(font, stream).Error, "");
  // The same tables with another version number: 0x4F54544F is "OTTO" and leads to the CFF
  // outlines, while 1.0 asks for glyf and loca. Version 2.0 is refused outright, before it matters
  // which tables are there.
  cff.Version = 0x00010000;
  // A TrueType version without glyf and loca: the tables are what is wrong.
  EXPECT_EQ(Import(font, cff).Error,
            "The font is not valid, as these tables are missing or outside the file: glyf, loca.");
  cff.Version = 0x00020000;
  EXPECT_EQ(Import(font, cff).Error, "The font contains an unknown sfnt version (version number 2.0).");
  EXPECT_FALSE(font.IsUpdating());
}

TEST_F(OpenTypeImporter, ColourTables) {
  TFontContainer font;
  ASSERT_EQ(Import(font, TestSfnt()).Error, "");
  EXPECT_EQ(font.Palettes().Count(), 1);  // the default palette

  TTableCPAL cpal;
  cpal.NumPaletteEntries = 3;
  // Each palette takes three entries from six colour records. The first reads records 0 to 2, the
  // second 3 to 5, and the third 4 to 6, of which record 6 does not exist, so its last entry has
  // to be filled in.
  for (const int32_t first : {0, 3, 4}) cpal.Palettes.Add(std::make_unique<TCPALPalette>()).FirstColorIndex = first;
  for (const TAlphaColor color : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80000001u, 0x80000002u, 0x80000003u})
    cpal.Colors.Add(std::make_unique<TCPALColor>()).Color = color;
  TTableCOLR colr;
  auto& base = colr.BaseGlyphs.Add(std::make_unique<TColrBaseGlyph>());
  base.GlyphIndex = 4;
  base.NumLayers = 3;
  // The three layers test the palette index: 0 is an ordinary entry, 9 lies past the three entries
  // and its layer is dropped, and 0xFFFF is the special index for the text colour, which must be
  // kept though no palette has it.
  for (const auto& [glyph, entry] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 9}, {3, 0xFFFF}}) {
    auto& layer = colr.GlyphLayers.Add(std::make_unique<TColrGlyphLayer>());
    layer.GlyphIndex = glyph;
    layer.PaletteIndex = entry;
  }
  TTableSVG svg;
  TMemoryStream document;
  document.WriteBuffer("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0\"/></svg>");
  document.SetPosition(0);
  // The range runs from glyph 5 to 7, but the font ends at glyph 5, so the import has to stop at
  // the last glyph that exists.
  svg.AddDocument(5, document).EndGlyphID = 7;
  TMemoryStream broken;
  broken.WriteBuffer("<svg><unclosed>");
  broken.SetPosition(0);
  svg.AddDocument(3, broken);
  TSfnt sfnt = TestSfnt();
  sfnt.Tables.emplace_back("CPAL", TableBytes(cpal));
  sfnt.Tables.emplace_back("COLR", TableBytes(colr));
  sfnt.Tables.emplace_back("SVG ", TableBytes(svg));
  ASSERT_EQ(Import(font, sfnt).Error, "");

  ASSERT_EQ(font.Palettes().Count(), 3);
  EXPECT_EQ(font.ColorPaletteIndex(), 0);
  const TFontPalette& second = font.Palettes().Items(1);
  ASSERT_EQ(second.Count(), 3);
  EXPECT_EQ(second.Items(0).Color(), 0x80000001u);
  // A palette running past the colour records is completed with opaque
  // black.
  const TFontPalette& third = font.Palettes().Items(2);
  ASSERT_EQ(third.Count(), 3);
  EXPECT_EQ(third.Items(1).Color(), 0x80000003u);
  EXPECT_EQ(third.Items(2).Color(), 0xFF000000u);

  const TColorGlyphs& layers = font.Glyph(4)->ColorGlyphs();
  ASSERT_EQ(layers.Count(), 2);
  EXPECT_EQ(layers.GetItem(0).Glyph()->GlyphIndex(), 1);
  EXPECT_EQ(layers.GetItem(1).Glyph()->GlyphIndex(), 3);
  EXPECT_EQ(layers.GetItem(1).PaletteEntryIndex(), 0xFFFF);

  auto text = [&font](int32_t aGlyph) {
    TMemoryStream& stream = font.Glyph(aGlyph)->ColorSVGDocument();
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  };
  EXPECT_NE(text(5).find("<path"), std::string::npos);
  EXPECT_EQ(text(5).find("glyph5"), std::string::npos);
  // A document that does not parse as XML is kept byte for byte instead of being dropped or ending
  // the import.
  EXPECT_EQ(text(3), "<svg><unclosed>");
  EXPECT_EQ(text(4), "");
}

// A damaged CPAL that claims more colours per palette than it has colour
// records: each palette gets no more entries than there are records, so the
// colours made stay within what the table holds.
TEST_F(OpenTypeImporter, PalettesOfADamagedCpalAreHeldToItsColourRecords) {
  // Adds up the entries of all palettes, which is the number of colours the import really made.
  auto colours = [](const TFontContainer& aFont) {
    int64_t count = 0;
    for (int32_t p = 0; p < aFont.Palettes().Count(); ++p) count += aFont.Palettes().Items(p).Count();
    return count;
  };
  TTableCPAL cpal;
  cpal.NumPaletteEntries = 8192;
  // With two records each palette is held to two entries. The one starting at 0 gets both records,
  // the one starting at 1 gets the last record and then black, and the one starting at 5 gets only
  // black.
  for (const int32_t first : {0, 1, 5}) cpal.Palettes.Add(std::make_unique<TCPALPalette>()).FirstColorIndex = first;
  for (const TAlphaColor color : {0xFF0000FFu, 0x80000001u})
    cpal.Colors.Add(std::make_unique<TCPALColor>()).Color = color;
  TTableCOLR colr;
  auto& base = colr.BaseGlyphs.Add(std::make_unique<TColrBaseGlyph>());
  base.GlyphIndex = 4;
  base.NumLayers = 2;
  for (const int32_t entry : {1, 2}) {
    auto& layer = colr.GlyphLayers.Add(std::make_unique<TColrGlyphLayer>());
    layer.GlyphIndex = 1;
    layer.PaletteIndex = entry;
  }
  TSfnt sfnt = TestSfnt();
  sfnt.Tables.emplace_back("CPAL", TableBytes(cpal));
  sfnt.Tables.emplace_back("COLR", TableBytes(colr));
  TFontContainer font;
  TImport result = Import(font, sfnt);
  ASSERT_EQ(result.Error, "");
  // The bound is 3 x 2 = 6 colours, where the claim of the table would give 3 x 8,192 = 24,576.
  ASSERT_LE(colours(font), 3 * 2);
  ASSERT_EQ(font.Palettes().Count(), 3);
  for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(font.Palettes().Items(p).Count(), 2);
  EXPECT_EQ(font.Palettes().Items(1).Items(0).Color(), 0x80000001u);
  EXPECT_EQ(font.Palettes().Items(1).Items(1).Color(), 0xFF000000u);
  EXPECT_EQ(font.Palettes().Items(2).Items(0).Color(), 0xFF000000u);
  // The layer naming an entry the palettes do not have is skipped.
  ASSERT_EQ(font.Glyph(4)->ColorGlyphs().Count(), 1);
  EXPECT_EQ(font.Glyph(4)->ColorGlyphs().GetItem(0).PaletteEntryIndex(), 1);
  EXPECT_TRUE(result.Warned("[CPAL] The table claims 8192 colours per palette, but holds only 2 colour records; "
                            "each palette gets 2."));

  // The fuzzed font's CPAL (13,568 palettes of 8,192 entries claimed in 18
  // bytes, no colour record held) leaves the font with the default palette,
  // as a font without CPAL has.
  TFontContainer plain;
  ASSERT_EQ(Import(plain, TestSfnt()).Error, "");
  std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/cpal_counts_past_the_table.bin", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // A fixture that is missing or was changed shows here; without the check an empty CPAL could
  // pass for the damaged one.
  ASSERT_EQ(bytes.str().size(), 18u);
  // COLR was appended last, so removing it leaves CPAL at the end, where its bytes are replaced by
  // the fixture.
  sfnt.Tables.pop_back();
  sfnt.Tables.back().second = bytes.str();
  result = Import(font, sfnt);
  ASSERT_EQ(result.Error, "");
  EXPECT_EQ(colours(font), colours(plain));
  ASSERT_EQ(font.Palettes().Count(), 1);
  EXPECT_EQ(font.Palettes().Items(0).Count(), plain.Palettes().Items(0).Count());
  EXPECT_TRUE(result.Warned("[CPAL] The table claims 8192 colours per palette, but holds no colour record; no "
                            "palette is read."));
}

// maxp's glyph count is held to what the outlines hold (loca entries, the
// CharStrings INDEX): a 2-byte change no longer builds 65535 glyphs.
// A web font, and fonts whose cmap or glyf record points past the end of the
// file: each error names what is wrong.
TEST_F(OpenTypeImporter, ErrorsNameWhatIsWrong) {
  TFontContainer font;
  for (const auto& [signature, kind] : std::vector<std::pair<std::string, std::string>>{{"wOFF", "WOFF"},
                                                                                         {"wOF2", "WOFF2"}}) {
    TMemoryStream web;
    // The bytes after the signature are zeros, so the refusal rests on the first four bytes and
    // comes before any directory is read.
    web.WriteBuffer(signature + std::string(40, '\0'));
    web.SetPosition(0);
    EXPECT_EQ(Import(font, web).Error, "The file is a " + kind +
                                           " web font, which cannot be opened here; open the font it was made from.");
  }
  struct TCase {
    const char* File;
    const char* Tag;
    const char* Error;
  };
  for (const TCase& c : {TCase{"/usr/share/fonts/opentype/freefont/FreeSans.otf", "cmap",
                               "The font is not valid, as these tables are missing or outside the file: cmap."},
                         TCase{kDejaVu, "glyf",
                               "The font is not valid, as these tables are missing or outside the file: glyf."}}) {
    SCOPED_TRACE(c.File);
    TMemoryStream original;
    original.LoadFromFile(c.File);
    TSfnt sfnt = TSfnt::From(original);
    // The version is taken from the first four bytes of the original file. It has to be right
    // because it decides which outline tables the font must have: FreeSans.otf has CFF outlines
    // and DejaVu has glyf.
    sfnt.Version = static_cast<uint32_t>(GetUInt(std::string(reinterpret_cast<const char*>(original.Memory()), 4), 0, 4));
    // The loop has no end condition of its own: the font named in the case must contain the table.
    size_t record = 0;
    while (sfnt.Tables[record].first != c.Tag) ++record;
    // Only the offset in the directory record is replaced, so the table is listed but points 1,000
    // bytes past the size of the original file. To the importer that is the same as a missing
    // table.
    sfnt.Offsets = {{record, static_cast<uint32_t>(original.Size() + 1000)}};
    const TImport result = Import(font, sfnt);
    EXPECT_EQ(result.Error, c.Error);
    EXPECT_FALSE(font.IsUpdating());
  }
}

// A colour bitmap font (an emoji font) has no outline tables at all: the
// refusal says what it is, not that the file is damaged. A font whose
// outline tables lie outside the file is still damaged, and one with
// outlines beside its bitmaps imports.
TEST_F(OpenTypeImporter, AColourBitmapFontIsRefusedForWhatItIs) {
  // The lengths are given because these minimal tables begin with a zero byte, which would
  // otherwise make empty strings.
  const std::string cbdt("\0\3\0\0", 4);
  const std::string cblc("\0\3\0\0\0\0\0\0", 8);
  const std::string sbix("\0\1\0\1\0\0\0\0", 8);
  const auto colour = [](const std::string& aTables) {
    return "The file is a colour bitmap font, whose glyphs are pictures in its " + aTables +
           " without outlines; it cannot be opened here, as Quillane reads fonts with outlines.";
  };
  struct TCase {
    const char* Name;
    bool Outlines;
    bool OutlinesOutsideTheFile;
    std::vector<std::pair<std::string, std::string>> Bitmaps;
    std::string Error;
  };
  const std::string missing = "The font is not valid, as these tables are missing or outside the file: glyf, loca.";
  // The bitmap data in CBDT can only be found through CBLC, so CBDT alone is not taken for a
  // colour bitmap font and gives the general message. An sbix table needs no partner. The last
  // case expects no error, since outlines are present and readable.
  for (const TCase& c : {TCase{"CBDT and CBLC", false, false, {{"CBDT", cbdt}, {"CBLC", cblc}}, colour("CBDT and CBLC tables")},
                         TCase{"sbix", false, false, {{"sbix", sbix}}, colour("sbix table")},
                         TCase{"CBDT alone", false, false, {{"CBDT", cbdt}}, missing},
                         TCase{"outlines outside", true, true, {{"CBDT", cbdt}, {"CBLC", cblc}}, missing},
                         TCase{"outlines beside", true, false, {{"CBDT", cbdt}, {"CBLC", cblc}}, ""}}) {
    SCOPED_TRACE(c.Name);
    TSfnt sfnt = TestSfnt();
    if (!c.Outlines) {
      sfnt.Remove("glyf");
      sfnt.Remove("loca");
    }
    for (const auto& table : c.Bitmaps) sfnt.Tables.push_back(table);
    if (c.OutlinesOutsideTheFile) {
      // An offset of 1 << 30 is one gibibyte, far behind the end of this small font. The records
      // of glyf and loca are there, which makes the font damaged and not one without outlines.
      for (size_t record = 0; record < sfnt.Tables.size(); ++record)
        if (sfnt.Tables[record].first == "glyf" || sfnt.Tables[record].first == "loca")
          sfnt.Offsets.emplace_back(record, 1u << 30);
    }
    TFontContainer font;
    EXPECT_EQ(Import(font, sfnt).Error, c.Error);
    EXPECT_FALSE(font.IsUpdating());
  }
}

TEST_F(OpenTypeImporter, MaxpGlyphCountIsHeldToTheOutlines) {
  for (const char* file : {kDejaVu, "/usr/share/fonts/opentype/freefont/FreeSans.otf"}) {
    SCOPED_TRACE(file);
    TMemoryStream original;
    original.LoadFromFile(file);
    TSfnt sfnt = TSfnt::From(original);
    sfnt.Version = static_cast<uint32_t>(GetUInt(std::string(reinterpret_cast<const char*>(original.Memory()), 4), 0, 4));
    // The glyph count is at byte 4 of maxp. It is read before it is overwritten and must be below
    // 65,535, or the change would not be one.
    const int32_t glyphs = static_cast<int32_t>(GetUInt(*sfnt.Find("maxp"), 4, 2));
    ASSERT_LT(glyphs, 65535);
    PutUInt16(*sfnt.Find("maxp"), 4, 65535);
    TFontContainer font;
    const TImport result = Import(font, sfnt);
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(font.GlyphCount(), glyphs);
    const std::string count = std::to_string(glyphs);
    EXPECT_TRUE(result.Warned("maxp claims 65535 glyphs, but the outlines hold only " + count + "; " + count +
                              " are read."));
  }
  // A fuzzed TrueType font whose glyf and loca records point past the end of
  // its 3,343 bytes and whose maxp claims 47,136 glyphs: they were made
  // (10 s and 730 MB in the fuzz build) before the import found no outlines.
  {
    TMemoryStream damaged;
    damaged.LoadFromFile(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/maxp_47136_glyphs_without_outline_tables.ttf");
    ASSERT_EQ(damaged.Size(), 3343);
    TFontContainer font;
    const TImport result = Import(font, damaged);
    EXPECT_EQ(result.Error, "The font is not valid, as these tables are missing or outside the file: glyf, loca.");
    EXPECT_EQ(font.GlyphCount(), 0);
    EXPECT_TRUE(result.Warned("maxp claims 47136 glyphs, but the outlines hold only 0; 0 are read."));
  }
  // A claim below what the outlines hold is kept.
  TSfnt sfnt = TestSfnt();
  // The test font has six glyphs, so a claim of three is below what loca holds: the lower number
  // counts, and no error follows.
  PutUInt16(*sfnt.Find("maxp"), 4, 3);
  TFontContainer font;
  EXPECT_EQ(Import(font, sfnt).Error, "");
  EXPECT_EQ(font.GlyphCount(), 3);
}

TEST_F(OpenTypeImporter, DamagedFontsEndInWarningsOrAClearError) {
  TMemoryStream dejaVu;
  dejaVu.LoadFromFile(kDejaVu);
  const TSfnt real = TSfnt::From(dejaVu);
  const std::string bytes(reinterpret_cast<const char*>(dejaVu.Memory()), static_cast<size_t>(dejaVu.Size()));
  struct TCase {
    std::string Name;
    std::string Font;
    std::string Error = "*";  // "*": any outcome but a crash
  };
  std::vector<TCase> cases;
  // Gives the bytes of the font and not the TSfnt, so the same sfnt can be damaged again for the
  // next case without changing one already stored.
  auto written = [](const TSfnt& aSfnt) {
    TMemoryStream stream;
    aSfnt.Write(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  };
  for (int i = 0; i < 40; ++i) {
    // Forty cuts at even distances, from the bare header of 12 bytes up to 39 fortieths of the
    // file, so that the end falls inside the directory as well as inside different tables.
    const size_t cut = 12 + (bytes.size() - 12) * static_cast<size_t>(i) / 40;
    cases.push_back({"cut at " + std::to_string(cut), bytes.substr(0, cut)});
  }
  // Each table gets two cases with one damage each, which is why the offsets are cleared before
  // the length is set. A length of 0xFFFFFFFF added to any offset above 0 overflows 32 bits, so a
  // bounds check done in 32 bits would let it through.
  for (size_t r = 0; r < real.Tables.size(); ++r) {
    TSfnt sfnt = real;
    sfnt.Offsets = {{r, static_cast<uint32_t>(bytes.size() + 1000)}};
    cases.push_back({real.Tables[r].first + " past the end", written(sfnt)});
    sfnt.Offsets.clear();
    sfnt.Lengths = {{r, 0xFFFFFFFF}};
    cases.push_back({real.Tables[r].first + " of length 0xFFFFFFFF", written(sfnt)});
  }
  {
    TSfnt sfnt = real;
    std::string& loca = *sfnt.Find("loca");
    const int format = static_cast<int>(GetUInt(*sfnt.Find("head"), 50, 2));
    const size_t size = format == 0 ? 2 : 4;
    // All bytes of an entry get the same value, 0xFF for entry 0, 0xFE for entry 1, down to 0x38
    // for entry 199, and then it starts again at 0xFF. Nearly every glyph therefore ends before it
    // begins.
    for (size_t at = 0; at + size <= loca.size(); at += size)
      for (size_t b = 0; b < size; ++b) loca[at + b] = static_cast<char>(0xFF - (at / size) % 200);
    cases.push_back({"loca decreasing", written(sfnt)});
    // The high byte is 0x7F, so a long offset is at least 0x7F000000, about 2.1 billion and far
    // past the glyf table.
    for (size_t at = 0; at + size <= loca.size(); at += size)
      for (size_t b = 0; b < size; ++b) loca[at + b] = static_cast<char>(b == 0 ? 0x7F : at & 0xFF);
    cases.push_back({"loca past glyf", written(sfnt)});
  }
  {
    TSfnt sfnt = real;
    // Byte 34 of hhea is the number of full metrics in hmtx. This is one of the cases with a fixed
    // message: without any advance the metrics cannot be filled in, so the import has to refuse
    // the font.
    PutUInt16(*sfnt.Find("hhea"), 34, 0);
    cases.push_back({"hhea numberOfHMetrics 0", written(sfnt), "hmtx numberOfHMetrics is zero while numGlyphs>0 !!"});
  }
  {
    TSfnt sfnt = real;
    std::string& cmap = *sfnt.Find("cmap");
    // The cmap header has 4 bytes and each record 8, with the subtable offset in the last four, so
    // the first offset is at byte 8. The bound lets the loop reach the last record: with two
    // records it visits bytes 8 and 16. Setting the top bytes moves each offset far past the
    // table.
    for (size_t at = 8; at + 4 <= 4 + 8 * GetUInt(cmap, 2, 2); at += 8) {
      cmap[at] = 0x7F;
      cmap[at + 1] = 0;
    }
    cases.push_back({"cmap subtables past their table", written(sfnt)});
  }
  {
    // The bytes that are set give version 1.0 and 65,535 tables, whose directory alone would need
    // more than a million bytes. The records that fit are zeros, so no head is found among them.
    std::string font(100, '\0');
    font[1] = 1;
    font[4] = static_cast<char>(0xFF);
    font[5] = static_cast<char>(0xFF);
    cases.push_back({"numTables 65535 in 100 bytes", font, "The font is not valid, as the head table is missing."});
  }
  {
    TSfnt sfnt = TestSfnt();
    PutUInt16(*sfnt.Find("maxp"), 4, 5000);
    sfnt.Find("loca")->resize(8);
    cases.push_back({"maxp 5,000 glyphs with a loca of 3", written(sfnt)});
    TSfnt none = TestSfnt();
    PutUInt16(*none.Find("maxp"), 4, 0);
    TTableCmap cmap;
    // The arguments are platform, encoding, glyph and code: U+0041 maps to glyph 5, which does not
    // exist in a font of zero glyphs.
    cmap.Add(3, 1, 5, 0x41);
    *none.Find("cmap") = TableBytes(cmap);
    cases.push_back({"maxp 0 glyphs with a cmap mapping to glyph 5", written(none)});
  }
  {
    // D (glyph 4) places C: make it place itself, a glyph past the font,
    // and B, which in turn places D.
    TSfnt base = TestSfnt();
    const std::string& loca = *base.Find("loca");
    const size_t b = 2 * GetUInt(loca, 4, 2);
    const size_t d = 2 * GetUInt(loca, 8, 2);
    for (const auto& [name, component] : std::vector<std::pair<std::string, uint16_t>>{
             {"a composite using itself", 4}, {"a component past the glyph count", 100}, {"two composites using each other", 2}}) {
      TSfnt sfnt = base;
      std::string& glyf = *sfnt.Find("glyf");
      PutUInt16(glyf, d + 12, component);
      // To make B a composite, its first 16 bytes become D's header and flags, 12 bytes, followed
      // by glyph 4 and the offsets (0, 0). B then places D while D places B, and following the
      // components without a guard would not end.
      if (component == 2) glyf.replace(b, 16, glyf.substr(d, 12) + std::string("\0\4\0\0", 4));
      cases.push_back({name, written(sfnt)});
    }
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontContainer font;
    TMemoryStream stream;
    stream.WriteBuffer(c.Font);
    stream.SetPosition(0);
    const TImport result = Import(font, stream);
    if (c.Error != "*") {
      EXPECT_EQ(result.Error, c.Error);
    }
    // This is checked for every case, whether the font was read or refused: the container must not
    // be left in its updating state.
    EXPECT_FALSE(font.IsUpdating());
  }
}

// The reference counts of the model as a walk along every path counts them:
// every language system and variation enters each lookup of each of its
// features, every entry of a context lookup counts the lookups it calls,
// and a call enters the called lookup while its count stays below 100.
std::map<const TAbstractFeatureSetLookup*, int64_t> CountsAlongEveryPath(TOpenTypeFeatureSet& aSet) {
  std::map<const TAbstractFeatureSetLookup*, int64_t> counts;
  // A std::function is used because the lambda calls itself through the called lookups, which a
  // lambda held in an auto variable could not do by name.
  std::function<void(TAbstractFeatureSetLookup&)> enter = [&](TAbstractFeatureSetLookup& aLookup) {
    auto calls = [&](const TContextRule& aRule) {
      // The count is raised before it is compared, so a call is counted even when it is no longer
      // followed. The 99th reference still enters the lookup, the 100th is only counted. This also
      // ends the walk when lookups call each other in a circle.
      for (int32_t i = 0; i < aRule.SubstTables().Count(); ++i)
        if (TAbstractFeatureSetLookup* called = aRule.SubstTables().Items(i).Table())
          if (++counts[called] < 100) enter(*called);
    };
    for (TAbstractFeatureSetLookupSub* sub : aLookup.SubTables()) {
      if (const auto* context = dynamic_cast<const TAbstractContextBaseLookupSub*>(sub))
        for (int32_t r = 0; r < context->Rules().Count(); ++r) calls(context->Rules().Items(r));
      if (const auto* reverse = dynamic_cast<const TGSUBRevChainingContextLookupSub*>(sub)) calls(reverse->Rule());
    }
  };
  auto reach = [&](TOpenTypeFeature& aFeature) {
    // All lookups of the feature are counted before the first one is entered. The order matters
    // near the limit, because whether a call is followed depends on the count at that moment.
    for (TAbstractFeatureSetLookup* lookup : aFeature.Lookups()) ++counts[lookup];
    for (TAbstractFeatureSetLookup* lookup : aFeature.Lookups()) enter(*lookup);
  };
  for (TOpenTypeFeatureScript* script : aSet.Scripts())
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages())
      for (TOpenTypeFeature* feature : language->Features()) reach(*feature);
  for (TOpenTypeFeatureVariation* variation : aSet.Variations())
    for (TVarFeatureSubstitution* substitution : variation->Substitutions()) reach(*substitution->FeatureTo());
  return counts;
}

TEST_F(OpenTypeImporter, ReferenceCountsOfRealFontsAreThoseOfEveryPath) {
  for (const char* file : {"/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf", kDejaVu}) {
    SCOPED_TRACE(file);
    TFontContainer font;
    TMemoryStream stream;
    stream.LoadFromFile(file);
    ASSERT_EQ(Import(font, stream).Error, "");
    TOpenTypeFeatureSet& features = font.GetFeatureSet();
    features.UpdateReferenceCounters();
    const auto expected = CountsAlongEveryPath(features);
    int32_t called = 0;
    for (const TAbstractFeatureSetLookup* lookup : features.Lookups()) {
      const auto found = expected.find(lookup);
      // A lookup that no path reaches has no entry in the map, and its counter must be 0.
      EXPECT_EQ(lookup->RefCount(), found == expected.end() ? 0 : found->second) << lookup->Name();
      called += lookup->RefCount() > 0 ? 1 : 0;
    }
    // Without this check the test would also pass if nothing were counted at all, neither by the
    // model nor by the walk.
    EXPECT_GT(called, 0);
  }
}

// A damaged GPOS table found by fuzzing (1,275 bytes): its language systems
// share lists of many features, which share lookups of hundreds of
// subtables. Counting the lookups' references walked every path from a
// language system to a subtable, and the import did not end within two
// minutes; now every feature and lookup is walked once per counting pass.
TEST_F(OpenTypeImporter, LayoutTablesReachingLookupsOnManyPathsImport) {
  std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/gpos_lookups_calling_lookups.bin", std::ios::binary);
  std::stringstream gpos;
  gpos << in.rdbuf();
  ASSERT_EQ(gpos.str().size(), 1275u);
  // The font the fuzz target uses: the test font exported with the default
  // options, its GPOS replaced.
  TFontContainer source;
  test_font::MakeTestFont(source);
  TCustomTTFExportOptions options;
  TMemoryStream exported;
  TOpenTypeExporter(source, options, nullptr).ExportToStream(exported);
  TSfnt sfnt = TSfnt::From(exported);
  // Find gives null when the export wrote no GPOS. The damaged table then has to be appended, so
  // that it is present in either case.
  if (std::string* table = sfnt.Find("GPOS"))
    *table = gpos.str();
  else
    sfnt.Tables.emplace_back("GPOS", gpos.str());
  TFontContainer font;
  const TImport result = Import(font, sfnt);
  EXPECT_EQ(result.Error, "");
  EXPECT_FALSE(font.IsUpdating());
  TOpenTypeFeatureSet& features = font.GetFeatureSet();
  ASSERT_GT(features.Lookups().Count(), 0);
  int32_t used = 0;
  for (const TAbstractFeatureSetLookup* lookup : features.Lookups()) used += lookup->RefCount() > 0 ? 1 : 0;
  // The lookups must not only be loaded but also be reached from a feature, otherwise the import
  // could pass by dropping the references it was meant to count.
  EXPECT_GT(used, 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
