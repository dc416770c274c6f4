// The segment-level steps and the joining decisions on real fonts, compared
// with what hb-shape does with the same text.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

#include "font/container/unicode/mirroring_and_joining.h"
#include "font/files/import/open_type_importer.h"
#include "shaping_test_support.h"
#include "support/test_support.h"

namespace quillane {
namespace {

using shaping_test::ShapingTest;
using testing_support::RunCommandTrimmed;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

class ShapingOutside : public ShapingTest {
 protected:
  void Import(const char* aFile) {
    TOpenTypeImporter importer(fFont);
    importer.ImportFromFile(aFile);
  }
  static std::string Ids(const TScriptSegment& aSegment) {
    std::string result;
    for (int32_t i = 0; i < aSegment.Count(); ++i)
      result += (i > 0 ? " " : "") + std::to_string(aSegment.Items(i).Glyph()->GlyphIndex());
    return result;
  }
  static std::string Group(const TScriptSegment& aSegment, const std::string& aName) {
    const TOTLFDebugBases& children = aSegment.DebugData().Actions();
    for (int32_t i = 0; i < children.Count(); ++i)
      if (children.Items(i).DisplayName() == aName) return Children(static_cast<TOTLFDebugActions&>(children.Items(i)));
    return "";
  }
};

TEST_F(ShapingOutside, DejaVuNormalisesAndMirrorsAsHbShape) {
  Import(kDejaVu);
  TGlyphRun run(&fFont);
  run.AddText("e\u0301", nullptr, nullptr);
  run.Prepare(0);
  ASSERT_EQ(run.Count(), 1);
  TScriptSegment& latin = run.Items(0);
  latin.ScriptShapeOpenType();
  EXPECT_EQ("[" + Ids(latin) + "]",
            RunCommandTrimmed(std::string("hb-shape --no-glyph-names --no-positions --no-clusters ") + kDejaVu +
                              " 'e\u0301'"));
  EXPECT_EQ(latin.Items(0).OriginalCodepoint(), -1);
  EXPECT_EQ(Group(latin, "Normalization"), "Index 0 :  e acutecomb ->  eacute\n");

  run.ClearAndInit(false);
  run.AddText("\u05D0(\u05D1)", nullptr, nullptr);
  run.Prepare(0);
  ASSERT_EQ(run.Count(), 1);
  TScriptSegment& hebrew = run.Items(0);
  EXPECT_EQ(hebrew.Script(), LayoutTagValue("hebr"));
  EXPECT_FALSE(hebrew.LTR());
  hebrew.ScriptShapeOpenType();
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
  const std::regex glyph(R"(([^|\[\]=]+)=(\d+))");
  for (auto it = std::sregex_iterator(shaped.begin(), shaped.end(), glyph); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string suffix = name.substr(dot + 1);
    if (suffix == "init" || suffix == "medi" || suffix == "fina" || suffix == "isol") forms[std::stoi((*it)[2])] = suffix;
  }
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
  for (int32_t i = 0; i < arabic.Count(); ++i) {
    SCOPED_TRACE(i);
    for (const auto& [tag, suffix] : tags) EXPECT_EQ(arabic.DoProcess(tag, i), forms[i] == suffix) << suffix;
  }

  // Without the joining data no position gets a form.
  std::unique_ptr<TUnicodeArabicShapingEntries> saved = std::move(UnicodeArabicShapingEntries);
  UnicodeArabicShapingEntries = std::make_unique<TUnicodeArabicShapingEntries>();
  TGlyphRun bare(&fFont);
  bare.AddText(text, nullptr, nullptr);
  bare.Prepare(0);
  UnicodeArabicShapingEntries = std::move(saved);
  for (int32_t i = 0; i < bare.Items(0).Count(); ++i)
    for (const auto& [tag, suffix] : tags) EXPECT_FALSE(bare.Items(0).DoProcess(tag, i)) << i << suffix;
}

}  // namespace
}  // namespace quillane
