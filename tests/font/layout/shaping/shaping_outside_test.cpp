// The segment-level steps and the joining decisions on real fonts, compared
// with what hb-shape does with the same text.

// GCC 12 warns inside libstdc++'s <regex> that a moved std::function "may be
// used uninitialized" (-Wmaybe-uninitialized), a false positive of that
// version; only that warning of that compiler is silenced, for this file.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <unistd.h>

#include "font/container/unicode/mirroring_and_joining.h"
#include "font/files/import/open_type_importer.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/font_masters.h"
#include "shaping_test_support.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

// The glyph ids and advances written out in the tests below belong to these installed files. A
// font release that numbers its glyphs differently or changes its widths makes the literals fail,
// even when the shaping itself is unchanged.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
constexpr const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr const char* kFreeSansOblique = "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf";

class ShapingOutside : public ShapingTest {
 protected:
  // Fills the fixture's fFont, which the runs of the tests point to. It does not call
  // UpdateUsageFlags; HbShapeAcceptance::Load does so after importing.
  void Import(const char* aFile) {
    TOpenTypeImporter importer(fFont);
    importer.ImportFromFile(aFile);
  }
  // Ids in the order of the segment's positions, joined by single blanks. For right-to-left text
  // that is logical order, the reverse of what hb-shape prints.
  static std::string Ids(const TScriptSegment& aSegment) {
    std::string result;
    for (int32_t i = 0; i < aSegment.Count(); ++i)
      result += (i > 0 ? " " : "") + std::to_string(aSegment.Items(i).Glyph()->GlyphIndex());
    return result;
  }
  // Finds the first direct child of the segment's trace root with this display name and returns
  // the text of that node's own children. The run must have its trace enabled, and aName must be
  // the name of a node that has children, since the cast is unchecked. With no such node the
  // result is empty, so a comparison with the expected text fails.
  static std::string Group(const TScriptSegment& aSegment, const std::string& aName) {
    const TOTLFDebugBases& children = aSegment.DebugData().Actions();
    for (int32_t i = 0; i < children.Count(); ++i)
      if (children.Items(i).DisplayName() == aName) return Children(static_cast<TOTLFDebugActions&>(children.Items(i)));
    return "";
  }
};

TEST_F(ShapingOutside, FontsOfOverAThousandLookupsShapeFarWithinTheBudget) {
  // The installed fonts with the most lookups (Noto Serif Tibetan 1,184,
  // Noto Serif Devanagari 911) on text of their scripts, in layout mode as
  // the whole-font road shapes: the budget's limit is far from reached.
  const struct {
    const char* File;
    const char* Text;
  } kCases[] = {
      {"/usr/share/fonts/truetype/noto/NotoSerifTibetan-Regular.ttf",
       "\u0F56\u0F7C\u0F51\u0F0B\u0F61\u0F72\u0F42\u0F0B\u0F66\u0F90\u0F51\u0F0B\u0F56\u0F66\u0F92\u0FB2\u0F74"
       "\u0F56\u0F0B\u0F54\u0F60\u0F72\u0F0B\u0F62\u0F92\u0FB1\u0F74\u0F0D"},
      {"/usr/share/fonts/truetype/noto/NotoSerifDevanagari-Regular.ttf",
       "\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F "
       "\u0936\u094D\u0930\u0940 \u0939\u093F\u0928\u094D\u0926\u0940 \u0930\u094D\u0915 \u0926\u094D\u0935"},
  };
  for (const auto& c : kCases) {
    // Both cases share the fixture's fFont, so it is initialised again before each import. The run
    // is declared inside the loop and is gone by the time this happens.
    fFont.Init(false, 0);
    Import(c.File);
    TGlyphRun run(&fFont);
    run.SetTraceEnabled(false);
    // Long enough that the budget is the text's, not the minimum.
    std::string text;
    for (int32_t i = 0; i < 30; ++i) text += std::string(c.Text) + " ";
    run.AddText(text, nullptr, nullptr);
    run.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    for (int32_t s = 0; s < run.Count(); ++s) {
      TScriptSegment& segment = run.Items(s);
      // The final true asks for the default stages and features, so the empty tag list does not
      // mean "no features". HbShapeAcceptance::Shape passes false and gets only the tags it lists.
      fFont.GetFeatureSet().ApplyToRun(segment, tags, 0, true);
      EXPECT_FALSE(segment.ShapingStopped()) << c.File;
      // The count must stay below a quarter of the limit: with a limit of 1000, 249 applications
      // pass (996 < 1000) and 250 fail.
      EXPECT_LT(segment.LookupApplications() * 4, segment.MaxLookupApplications())
          << c.File << ": " << segment.LookupApplications() << " of " << segment.MaxLookupApplications();
    }
  }
}

TEST_F(ShapingOutside, DejaVuNormalisesAndMirrorsAsHbShape) {
  Import(kDejaVu);
  TGlyphRun run(&fFont);
  run.AddText("e\u0301", nullptr, nullptr);
  run.Prepare(0);
  ASSERT_EQ(run.Count(), 1);
  TScriptSegment& latin = run.Items(0);
  // Called directly on the segment, without the feature set's ApplyToRun that the other tests go
  // through.
  latin.ScriptShapeOpenType();
  // hb-shape separates glyphs with a bar and Ids with a blank, so putting brackets around Ids
  // matches only because composition leaves a single glyph.
  EXPECT_EQ("[" + Ids(latin) + "]",
            RunCommandTrimmed(std::string("hb-shape --no-glyph-names --no-positions --no-clusters ") + kDejaVu +
                              " 'e\u0301'"));
  // The glyph was composed from two characters, and -1 is expected in place of a single source
  // code point.
  EXPECT_EQ(latin.Items(0).OriginalCodepoint(), -1);
  EXPECT_EQ(Group(latin, "Normalization"), "Index 0 :  e acutecomb ->  eacute\n");

  // The run is used again for the Hebrew text. The reference latin points into its former contents
  // and must not be used from here on.
  run.ClearAndInit(false);
  run.AddText("\u05D0(\u05D1)", nullptr, nullptr);
  run.Prepare(0);
  ASSERT_EQ(run.Count(), 1);
  TScriptSegment& hebrew = run.Items(0);
  EXPECT_EQ(hebrew.Script(), LayoutTagValue("hebr"));
  EXPECT_FALSE(hebrew.LTR());
  hebrew.ScriptShapeOpenType();
  // In logical order: the opening parenthesis at position 1 has become glyph 12 and the closing
  // one at position 3 glyph 11. The letters keep their places, so reversing this list gives the
  // visual order 11, 1320, 12, 1319 checked next.
  EXPECT_EQ(Ids(hebrew), "1319 12 1320 11");
  // hb-shape gives the glyphs in visual order.
  EXPECT_EQ(RunCommandTrimmed(std::string("hb-shape --no-glyph-names --no-positions --no-clusters ") + kDejaVu +
                              " '\u05D0(\u05D1)'"),
            "[11|1320|12|1319]");
  EXPECT_EQ(Group(hebrew, "Character Level Mirroring"),
            "Index: 1 - parenleft -> parenright\nIndex: 3 - parenright -> parenleft\n");
}

TEST_F(ShapingOutside, AmiriJoiningFormsAsHbShape) {
  Import(kAmiri);
  const std::string text = "\u0643\u062A\u0628 \u0644\u064A\u0644\u0649 \u0628\u06C0 \u0633\u0639\u064A\u062F";
  // Per character (hb-shape's cluster), the positional form of its glyph.
  const std::string shaped = RunCommandTrimmed(
      std::string("hb-shape --no-positions "
                  "--features=-ccmp,-locl,-rlig,-calt,-liga,-mset,-curs,-kern,-mark,-mkmk,-rclt,-clig,-dist,-stch ") +
      kAmiri + " '" + text + "'");
  std::map<int32_t, std::string> forms;
  // Matches name=cluster pairs. The cluster is a character index, so it can be compared directly
  // with a position of the run, and the visual order of the output does not matter.
  const std::regex glyph(R"(([^|\[\]=]+)=(\d+))");
  for (auto it = std::sregex_iterator(shaped.begin(), shaped.end(), glyph); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const size_t dot = name.rfind('.');
    // Names without a dot carry no form and are left out of the map.
    if (dot == std::string::npos) continue;
    const std::string suffix = name.substr(dot + 1);
    if (suffix == "init" || suffix == "medi" || suffix == "fina" || suffix == "isol") forms[std::stoi((*it)[2])] = suffix;
  }
  // The text has 16 characters, 3 of them spaces, so the 13 letters must each have a form.
  ASSERT_EQ(forms.size(), 13u) << shaped;

  const std::vector<std::pair<uint32_t, std::string>> tags{
      {LayoutTagValue("isol"), "isol"}, {LayoutTagValue("init"), "init"}, {LayoutTagValue("medi"), "medi"},
      {LayoutTagValue("fina"), "fina"}};
  TGlyphRun run(&fFont);
  run.AddText(text, nullptr, nullptr);
  run.Prepare(0);
  ASSERT_EQ(run.Count(), 1);
  const TScriptSegment& arabic = run.Items(0);
  EXPECT_EQ(arabic.Script(), LayoutTagValue("arab"));
  ASSERT_EQ(arabic.Count(), 16);
  // No feature has been applied at this point: DoProcess has to answer from what Prepare worked
  // out.
  for (int32_t i = 0; i < arabic.Count(); ++i) {
    SCOPED_TRACE(i);
    // A space has no entry, so forms[i] creates an empty string that equals none of the suffixes,
    // and all four tags must be refused there. At a letter exactly one tag must be accepted.
    for (const auto& [tag, suffix] : tags) EXPECT_EQ(arabic.DoProcess(tag, i), forms[i] == suffix) << suffix;
  }

  // Without the joining data no position gets a form.
  std::unique_ptr<TUnicodeArabicShapingEntries> saved = std::move(UnicodeArabicShapingEntries);
  // The global table is replaced by an empty one while the bare run is added and prepared.
  UnicodeArabicShapingEntries = std::make_unique<TUnicodeArabicShapingEntries>();
  TGlyphRun bare(&fFont);
  bare.AddText(text, nullptr, nullptr);
  bare.Prepare(0);
  // Restored before the checks, as the table is shared with other tests in the process. The checks
  // therefore also depend on the joining decisions being taken no later than Prepare.
  UnicodeArabicShapingEntries = std::move(saved);
  for (int32_t i = 0; i < bare.Items(0).Count(); ++i)
    for (const auto& [tag, suffix] : tags) EXPECT_FALSE(bare.Items(0).DoProcess(tag, i)) << i << suffix;
}


// One glyph as hb-shape's JSON gives it.
struct THbGlyph {
  int32_t Id = 0;
  // The pen's movement after the glyph, without the offsets in DX and DY.
  int32_t Advance = 0;
  int32_t DX = 0;
  // Grows upwards, whereas Base() of our positions grows downwards; the mark test turns our
  // difference round for this reason.
  int32_t DY = 0;
};

// The layout model's shaping of whole texts, compared with hb-shape's: the
// font imported with its GSUB, GPOS and GDEF, the text added, prepared,
// each segment shaped with the listed features only, laid out on one line
// at scale 1.
class HbShapeAcceptance : public ShapingOutside {
 protected:
  // Must come before HbShape and Shape: it records the path so that hb-shape reads the same file
  // as the importer.
  void Load(const std::string& aFile) {
    fFile = aFile;
    Import(aFile.c_str());
    fFont.UpdateUsageFlags(false);
  }
  // hb-shape's glyphs, in logical order (its right-to-left output is
  // visual).
  std::vector<THbGlyph> HbShape(const std::string& aText, const std::string& aFeatures, bool aRightToLeft = false) {
    // The features, path and text stand in single quotes on a shell command line, so none of them
    // may contain a single quote. Empty features leave hb-shape at its defaults.
    const std::string json = RunCommandTrimmed("hb-shape --output-format=json --no-glyph-names '--features=" +
                                               aFeatures + "' '" + fFile + "' '" + aText + "'");
    std::vector<THbGlyph> glyphs;
    // The groups come as id, dx, dy, ax, while THbGlyph wants the advance second, so group 4 is
    // stored before groups 2 and 3. An item with g 69, dx 0, dy 0 and ax 615 becomes {69, 615, 0,
    // 0}.
    const std::regex item(R"re("g":(\d+),"cl":\d+,"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+))re");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), item); it != std::sregex_iterator(); ++it)
      glyphs.push_back({std::stoi((*it)[1]), std::stoi((*it)[4]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    // Catches a failed command or output the pattern does not fit. It is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_FALSE(glyphs.empty()) << json;
    if (aRightToLeft) std::reverse(glyphs.begin(), glyphs.end());
    return glyphs;
  }
  void Shape(const std::string& aText, std::initializer_list<const char*> aTags) {
    // Replaces the previous run, so pointers obtained from Positions() before this call are no
    // longer valid.
    fRun = std::make_unique<TGlyphRun>(&fFont);
    fRun->AddText(aText, nullptr, nullptr);
    fRun->Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    // "normalize" is not a four-letter OpenType tag and is mapped to its own constant. An empty
    // list applies no features.
    for (const char* tag : aTags)
      tags.AddFeature(std::string_view(tag) == "normalize" ? kNormalizeFeatureTag : LayoutTagValue(tag));
    for (int32_t s = 0; s < fRun->Count(); ++s) fFont.GetFeatureSet().ApplyToRun(fRun->Items(s), tags, 0, false);
    fRun->CalcPositions({0, 0, 1000000, 1000000}, 1, {0, 0}, true, false, wmHorizontalTB,
                        fFont.FontMasters().DefaultMaster()->Metrics(), true, true, gdmMonochrome);
  }
  // Every position of every segment in order.
  std::vector<const TGlyphPositioning*> Positions() const {
    // The pointers refer into fRun and last until the next Shape.
    std::vector<const TGlyphPositioning*> result;
    for (int32_t s = 0; s < fRun->Count(); ++s)
      for (int32_t i = 0; i < fRun->Items(s).Count(); ++i) result.push_back(&fRun->Items(s).Items(i));
    return result;
  }
  std::string OurIds() const {
    std::string result;
    for (const TGlyphPositioning* p : Positions())
      result += (result.empty() ? "" : " ") + std::to_string(p->Glyph()->GlyphIndex());
    return result;
  }
  // The glyph's own width plus the layout's adjustment, which is the sum hb-shape reports as its
  // advance.
  std::string OurAdvances() const {
    std::string result;
    for (const TGlyphPositioning* p : Positions())
      result += (result.empty() ? "" : " ") + std::to_string(p->AdvanceWidth() + p->XAdvance());
    return result;
  }
  // Our glyph ids and advances are the expected ones, and hb-shape's.
  void ExpectShaped(const std::string& aIds, const std::string& aAdvances, const std::vector<THbGlyph>& aHb) const {
    // Both comparisons are useful: if ours equals the literals but not hb-shape's output, our
    // result has not moved and the difference lies on the other side.
    EXPECT_EQ(OurIds(), aIds);
    EXPECT_EQ(OurIds(), Ids(aHb));
    EXPECT_EQ(OurAdvances(), aAdvances);
    EXPECT_EQ(OurAdvances(), Advances(aHb));
  }
  // Hides ShapingOutside::Ids for segments in this class and those derived from it.
  static std::string Ids(const std::vector<THbGlyph>& aGlyphs) {
    std::string result;
    for (const THbGlyph& g : aGlyphs) result += (result.empty() ? "" : " ") + std::to_string(g.Id);
    return result;
  }
  static std::string Advances(const std::vector<THbGlyph>& aGlyphs) {
    std::string result;
    for (const THbGlyph& g : aGlyphs) result += (result.empty() ? "" : " ") + std::to_string(g.Advance);
    return result;
  }

  std::string fFile;
  // Points to the base fixture's fFont; as a member of the derived class it is destroyed first.
  std::unique_ptr<TGlyphRun> fRun;
};

TEST_F(HbShapeAcceptance, LatinKerningAsHbShape) {
  Load(kDejaVu);
  const std::string text = "AVTAWAY To. Wa, LT";
  // Switches off the features hb-shape would apply by default, leaving kern to match the explicit
  // list given to Shape.
  const std::vector<THbGlyph> hb = HbShape(text, "-liga,-clig,-calt,-ccmp,-locl,-mark,-mkmk,kern");
  Shape(text, {"kern"});
  // The T shows the kerning: it advances 1251 at the end of the text, 1092 before A (159 less) and
  // 903 before o (348 less).
  ExpectShaped("36 57 55 36 58 36 60 3 55 82 17 3 58 68 15 3 47 55",
               "1270 1401 1092 1289 1913 1242 1251 651 903 1217 651 651 1894 1255 651 651 859 1251", hb);
}

// FreeSans Oblique's kerning lookup: its second subtable (classes) covers g
// but has nothing for "g period", its third has -40. The first subtable
// that covers the first glyph ends the lookup, with nothing.
TEST_F(HbShapeAcceptance, AClassSubtableThatCoversTheFirstGlyphEndsTheLookup) {
  Load(kFreeSansOblique);
  const std::string text = "g. To.";
  const std::vector<THbGlyph> hb = HbShape(text, "-liga,-clig,-calt,-ccmp,-locl,-mark,-mkmk,kern");
  Shape(text, {"kern"});
  // The g keeps its 552. Had the search gone on to the third subtable, it would be 552 - 40 = 512.
  ExpectShaped("72 15 1 53 80 15", "552 278 278 571 556 278", hb);
}

TEST_F(HbShapeAcceptance, ArabicJoiningFormsAsHbShape) {
  Load(kAmiri);
  const std::string text = "\u0643\u062A\u0628 \u0644\u064A\u0644\u0649 \u0628\u06C0 \u0633\u0639\u064A\u062F";
  const std::vector<THbGlyph> hb = HbShape(
      text, "-ccmp,-locl,-rlig,-calt,-liga,-mset,-curs,-kern,-mark,-mkmk,-rclt,-clig,-dist,-stch", true);
  Shape(text, {"isol", "init", "medi", "fina"});
  ASSERT_EQ(fRun->Count(), 1);
  // U+06C0 becomes two glyphs.
  ExpectShaped("2295 2149 2080 3 2335 2136 2341 2463 3 2102 2267 6191 3 2411 2062 2136 2170",
               "659 244 883 292 175 244 197 585 292 190 379 0 292 568 366 244 471", hb);
}

TEST_F(HbShapeAcceptance, MarksSitWhereHbShapePutsThem) {
  Load(kNotoSans);
  const std::string text = "b\u0301q\u0323 b\u0301\u0301x";
  const std::vector<THbGlyph> hb = HbShape(text, "-ccmp,-locl,-liga,-calt,-clig,-rlig,-kern,-rclt,-dist");
  Shape(text, {"mark", "mkmk"});
  ExpectShaped("69 2995 84 3026 3 69 2995 2995 91", "615 0 615 0 260 615 0 0 529", hb);
  // Each mark from its base's draw point, y up; hb: the pen at the mark
  // (the base's advance) plus the offset.
  const std::vector<const TGlyphPositioning*> ours = Positions();
  // The loop below uses one index for both lists, so their lengths must agree.
  ASSERT_EQ(ours.size(), hb.size());
  std::string offsets;
  std::string expected;
  const TGlyphPositioning* base = nullptr;
  int32_t baseIndex = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    // A non-zero advance marks a base, a zero one a mark. The text starts with a base, so base is
    // set before the first mark reads it.
    if (hb[i].Advance != 0) {
      base = ours[i];
      baseIndex = static_cast<int32_t>(i);
      continue;
    }
    offsets += "(" + std::to_string(static_cast<int32_t>(std::lround(ours[i]->Left() - base->Left()))) + ", " +
               std::to_string(static_cast<int32_t>(std::lround(base->Base() - ours[i]->Base()))) + ") ";
    // Marks do not advance the pen, so it still stands at the base's advance for a second mark
    // too. For the first acute this is 615 - 5 = 610.
    expected += "(" + std::to_string(hb[baseIndex].Advance + hb[i].DX) + ", " + std::to_string(hb[i].DY) + ") ";
  }
  // The last two entries are the stacked acutes on one b: mkmk lifts the second from 224 to 453,
  // at the same x.
  EXPECT_EQ(offsets, "(610, 224) (784, -240) (610, 224) (610, 453) ");
  EXPECT_EQ(offsets, expected);
}

TEST_F(HbShapeAcceptance, ChainedContextCallsSingleSubstitutionsAsHbShape) {
  Load(kNotoSans);
  const std::string text = "i\u0307\u0308j\u0308";
  Shape(text, {"ccmp"});
  EXPECT_EQ(OurIds(), "2081 2993 2992 2082 2992");
  EXPECT_EQ(OurIds(), Ids(HbShape(text, "-liga,-locl,-calt,-clig,-rlig,-mark,-mkmk,-kern,-rclt,-dist,ccmp")));
  // The same text without features as a control: i and j stay 76 and 77, so 2081 and 2082 above
  // come from ccmp.
  Shape(text, {});
  EXPECT_EQ(OurIds(), "76 2993 2992 77 2992");
}

TEST_F(HbShapeAcceptance, TheNormalizePseudoFeatureComposesInExplicitMode) {
  Load(kDejaVu);
  Shape("e\u0301", {"normalize"});
  EXPECT_EQ(OurIds(), "171");
  EXPECT_EQ(OurIds(), Ids(HbShape("e\u0301", "")));
  // With only kern listed, nothing composes and both characters keep their positions.
  Shape("e\u0301", {"kern"});
  EXPECT_EQ(fRun->Items(0).Count(), 2);
}

// Fonts feaLib builds: boxes for a b c x and their .alt forms, with the
// given features.
class FeaLibBoxFont : public HbShapeAcceptance {
 protected:
  // Writes the feature file and a Python script that draws the boxes, compiles the features with
  // fontTools and saves the font, then loads it. Ids follow the order list: a is 1, x is 4, a.alt
  // is 5, x.alt is 8.
  void Build(const std::string& aFeatures) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::path(::testing::TempDir()) / ("hbbox_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string font = (dir / "box.ttf").string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python reads it.
    std::ofstream(dir / "f.fea") << aFeatures;
    std::ofstream(dir / "f.py")
        << "from fontTools.fontBuilder import FontBuilder\n"
           "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
           "from fontTools.feaLib.builder import addOpenTypeFeatures\n"
           "order = ['.notdef', 'a', 'b', 'c', 'x', 'a.alt', 'b.alt', 'c.alt', 'x.alt']\n"
           "fb = FontBuilder(1000, isTTF=True)\n"
           "fb.setupGlyphOrder(order)\n"
           "fb.setupCharacterMap({ord(c): c for c in 'abcx'})\n"
           "glyphs = {}\n"
           "for i, name in enumerate(order):\n"
           "    pen = TTGlyphPen(None)\n"
           "    pen.moveTo((50, 0)); pen.lineTo((50, 100 + 50 * i)); pen.lineTo((450, 100 + 50 * i));"
           " pen.lineTo((450, 0)); pen.closePath()\n"
           "    glyphs[name] = pen.glyph()\n"
           "fb.setupGlyf(glyphs)\n"
           "fb.setupHorizontalMetrics({n: (500, 50) for n in order})\n"
           "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
           "fb.setupNameTable({'familyName': 'Box', 'styleName': 'Regular'})\n"
           "fb.setupOS2()\n"
           "fb.setupPost()\n"
           "addOpenTypeFeatures(fb.font, '"
        << (dir / "f.fea").string() << "')\nfb.save('" << font << "')\n";
    const std::string output = RunCommand("/usr/bin/python3 " + (dir / "f.py").string() + " 2>&1");
    ASSERT_TRUE(fs::exists(font)) << output;
    // Set only once the font exists: after a failed build fDir stays empty and TearDown leaves the
    // folder with its sources in place.
    fDir = dir;
    Load(font);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload does not throw, so a folder that cannot be removed does not fail the
    // test.
    if (!fDir.empty()) std::filesystem::remove_all(fDir, ignored);
  }
  std::string Names() const {
    std::string result;
    for (const TGlyphPositioning* p : Positions()) result += (result.empty() ? "" : " ") + p->Glyph()->Name();
    return result;
  }

  std::filesystem::path fDir;
};

TEST_F(FeaLibBoxFont, ReverseChainingRunsFromTheEnd) {
  Build("feature calt { rsub x' x by x.alt; } calt;\n");
  Shape("xxx", {"calt"});
  // From the end: the last x has no x after it and stays; the middle one is followed by x and
  // becomes x.alt; the first is now followed by x.alt and stays. Running forwards would give
  // "x.alt x.alt x".
  EXPECT_EQ(Names(), "x x.alt x");
  EXPECT_EQ(OurIds(), Ids(HbShape("xxx", "calt")));
}

TEST_F(FeaLibBoxFont, ANestedContextRuleLeavesTheOuterRecordsOnTheOuterMatch) {
  Build(
      "lookup SUBB { sub b by b.alt; } SUBB;\n"
      "lookup SUBC { sub c by c.alt; } SUBC;\n"
      "lookup INNER { sub b' lookup SUBB c; } INNER;\n"
      "feature calt { sub a b' lookup INNER c' lookup SUBC; } calt;\n");
  Shape("abc", {"calt"});
  // The outer rule's input is b c, with a only as context. Its first record runs INNER on b, whose
  // own input is b alone; its second must still find c at index 1 of the outer match. If INNER's
  // shorter match replaced the outer one, c would stay unchanged.
  EXPECT_EQ(Names(), "a b.alt c.alt");
  EXPECT_EQ(OurIds(), Ids(HbShape("abc", "calt")));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
