// The GSUB of real fonts read and written back: the single, alternate,
// multiple and ligature lookups keep their order, flags and mappings under
// fontTools, and the fonts shape as before with our GSUB in place of
// theirs, context lookups included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "font/lookups/io/feature_set_reader.h"
#include "gsub_test_support.h"
#include "support/layout_check.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using gsub_test::TBytesVector;

// Python printing the lookups of types 1 to 4 of the GSUB in argv[2]
// (decompiled against the glyph order of the font in argv[1]), one line
// each: type, flag and the mapping; ligature sets as sets.
const char* const kDescribe = R"(import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import OTTableReader
font = TTFont(sys.argv[1])
t = otTables.GSUB()
t.decompile(OTTableReader(open(sys.argv[2], 'rb').read(), tableTag='GSUB'), font)
out = []
for l in t.LookupList.Lookup:
    subs = l.SubTable
    kind = l.LookupType
    if kind == 7:
        kind = subs[0].ExtensionLookupType
        subs = [s.ExtSubTable for s in subs]
    if kind not in (1, 2, 3, 4):
        continue
    mapping = {}
    for s in subs:
        if kind == 1: items = s.mapping.items()
        elif kind == 2: items = ((g, tuple(v)) for g, v in s.mapping.items())
        elif kind == 3: items = ((g, tuple(v)) for g, v in s.alternates.items())
        else: items = ((g, frozenset((tuple(x.Component), x.LigGlyph) for x in v)) for g, v in s.ligatures.items())
        for g, v in items: mapping.setdefault(g, v)
    out.append('%d %d %d %s' % (kind, l.LookupFlag, len(mapping), sorted((g, sorted(v) if isinstance(v, frozenset) else v) for g, v in mapping.items())))
print(len(out))
for line in out: print(line)
)";

// Runs the script from a file in a directory named by process id and returns its output. Standard
// error is merged in, so a Python traceback shows up in the test's message. The arguments reach
// the shell unquoted and must not contain spaces.
std::string RunPython(const std::string& aScript, const std::string& aArguments) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("real_gsub_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "s.py").string();
  SaveToFileAtomically(file, aScript.data(), aScript.size());
  std::string output = testing_support::RunCommand("/usr/bin/python3 " + file + " " + aArguments + " 2>&1");
  // The error_code overload keeps a failed removal from throwing and losing the output.
  std::error_code ignored;
  fs::remove(file, ignored);
  return output;
}

class RealFontGsub : public gpos_test::GposTest {
 protected:
  // The font starts empty because ReadAndWrite adds the glyphs in the real font's order.
  RealFontGsub() : GposTest(0) {}

  // Reads the font's GSUB into the set (of the font's glyphs) and writes
  // it back; both tables go to files in fDir.
  void ReadAndWrite(const std::string& aFont) {
    // The directory must exist before the script opens its output file there.
    fs::create_directories(fDir);
    // One run does two jobs: it saves the raw GSUB bytes to Theirs() and prints the glyph names in
    // glyph order.
    const std::string names = RunPython(
        "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
        "open(sys.argv[2], 'wb').write(f.getTableData('GSUB'))\n"
        "for g in f.getGlyphOrder(): print(g)\n",
        aFont + " " + Theirs());
    // GSUB refers to glyphs by id, so the names are added in the printed order, and before the
    // table is read.
    std::istringstream lines(names);
    std::string name;
    while (lines >> name) fFont.AddGlyph()->SetName(name);
    TBytes original;
    {
      // The inner scope closes the file as soon as its bytes are in memory.
      TFileStream in(Theirs(), fmOpenRead);
      original.resize(static_cast<size_t>(in.Size()));
      in.ReadBuffer(original.data(), in.Size());
    }
    TBytesStream stream{TBytes(original)};
    TGSUBOpenTypeFeatureSetReader reader(&Set());
    reader.LoadFromStream(stream);
    TOpenTypeFeatureFontStream written;
    Set().SaveToFontStream(written);
    // The bytes are kept twice: in fOurs for the shaping request, and in a file for fontTools.
    fOurs.assign(written.Memory(), written.Memory() + written.Size());
    SaveToFileAtomically(Ours(), fOurs.data(), fOurs.size());
  }
  std::string Theirs() const { return (fDir / "theirs.bin").string(); }
  std::string Ours() const { return (fDir / "ours.bin").string(); }
  // hb-shape's glyph names of each shape, with our GSUB and with theirs.
  void ExpectSameShapes(const std::string& aFont, testing_support::TLayoutCheckRequest& aRequest) {
    // The first run has no replacement table and so shapes with the font's own GSUB; the second
    // differs only in that table.
    aRequest.fBaseFont = aFont;
    const std::string withTheirs = testing_support::RunLayoutCheck(aRequest);
    // The caller's request keeps this table afterwards, so a later RunLayoutCheck on it shapes
    // with our GSUB.
    aRequest.fTables["GSUB"] = fOurs;
    const std::string withOurs = testing_support::RunLayoutCheck(aRequest);
    // Only the text before the ttx part is compared; without that marker find gives npos and the
    // whole output is kept.
    const auto shapes = [](const std::string& aOutput) { return aOutput.substr(0, aOutput.find("--- ttx")); };
    EXPECT_EQ(withTheirs.find("failed"), std::string::npos) << shapes(withTheirs);
    // The last shape must be present, or two outputs cut short in the same way would compare
    // equal. With seven shapes this looks for "shape 6".
    EXPECT_NE(withOurs.find("shape " + std::to_string(aRequest.fShapes.size() - 1)), std::string::npos);
    EXPECT_EQ(shapes(withOurs), shapes(withTheirs));
  }

  // Errors are ignored here because an exception leaving a destructor would end the test program.
  ~RealFontGsub() override {
    std::error_code ignored;
    fs::remove_all(fDir, ignored);
  }

  // The process id keeps test processes running at the same time out of each other's files.
  fs::path fDir = fs::path(::testing::TempDir()) / ("real_gsub_tables_" + std::to_string(::getpid()));
  TBytesVector fOurs;
};

TEST_F(RealFontGsub, DejaVuSans) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ReadAndWrite(font);
  EXPECT_EQ(fFont.GlyphCount(), 6253);
  const std::string theirs = RunPython(kDescribe, font + " " + Theirs());
  const std::string ours = RunPython(kDescribe, font + " " + Ours());
  // The first line is the number of lookups described. Checking it shows that the script decoded
  // the table, since the same error text on both sides would also compare equal.
  EXPECT_EQ(theirs.substr(0, theirs.find('\n')), "36");
  // EXPECT_TRUE with 600 characters of each side keeps a failure readable; EXPECT_EQ would print
  // both descriptions whole.
  EXPECT_TRUE(theirs == ours) << theirs.substr(0, 600) << "\n---\n" << ours.substr(0, 600);

  testing_support::TLayoutCheckRequest request;
  for (const char* text : {"office ffi ffl fl ff", "لا ببب سلام محمد"}) request.fShapes.push_back({text, "-ccmp"});
  request.fShapes.push_back({"бгдпт", "-ccmp"});
  // The options line up with the shapes by position: the third, Serbian in Cyrillic script,
  // belongs to the Cyrillic text added just above.
  request.fShapeOptions = {"", "", "--script=cyrl --language=sr"};
  // In hb-shape's feature syntax a leading minus turns a feature off, and aalt=2 asks for the
  // second alternate where plain aalt takes the first.
  request.fShapes.push_back({"I J a gqy", "aalt,-ccmp"});
  request.fShapes.push_back({"I J a gqy", "aalt=2,-ccmp"});
  request.fShapes.push_back({"(H) [x]", "case,-ccmp"});
  request.fShapes.push_back({"salt I", "salt,-ccmp"});
  ExpectSameShapes(font, request);
}

TEST_F(RealFontGsub, NotoNaskhArabic) {
  const std::string font = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
  if (!fs::exists(font)) GTEST_SKIP() << "fonts-noto-core is not installed";
  ReadAndWrite(font);
  const std::string theirs = RunPython(kDescribe, font + " " + Theirs());
  const std::string ours = RunPython(kDescribe, font + " " + Ours());
  // Each lookup line begins with its type. The count line comes before them, so the leading
  // newline matches even the first lookup.
  EXPECT_NE(theirs.find("\n3 "), std::string::npos) << "alternate sets";
  EXPECT_NE(theirs.find("\n2 "), std::string::npos) << "multiple substitutions";
  EXPECT_TRUE(theirs == ours) << theirs.substr(0, 600) << "\n---\n" << ours.substr(0, 600);

  testing_support::TLayoutCheckRequest request;
  // The three values pick successive alternates of one letter, so a change in the order of an
  // alternate set would show.
  for (const char* features : {"aalt=1", "aalt=2", "aalt=3"}) request.fShapes.push_back({"ب", features});
  ExpectSameShapes(font, request);
  // The request now carries our GSUB, so the names below come from the written table: FE90, FE92
  // and FE91 are the final, medial and initial forms of beh.
  const std::string shaped = testing_support::RunLayoutCheck(request);
  EXPECT_NE(shaped.find("shape 0: uniFE90="), std::string::npos) << shaped.substr(0, 300);
  EXPECT_NE(shaped.find("shape 1: uniFE92="), std::string::npos);
  EXPECT_NE(shaped.find("shape 2: uniFE91="), std::string::npos);
}

TEST_F(RealFontGsub, NotoSansChainedContext) {
  // Its ccmp turns i and j before a combining mark above into the dotless
  // forms with chained-context rules of format 3.
  const std::string font = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
  if (!fs::exists(font)) GTEST_SKIP() << "fonts-noto-core is not installed";
  ReadAndWrite(font);
  testing_support::TLayoutCheckRequest request;
  // The same marked text is shaped with ccmp on and off, followed by plain text without marks.
  request.fShapes = {{"i\u0307\u0308j\u0308", ""}, {"i\u0307\u0308j\u0308", "-ccmp"}, {"office ffi", ""}};
  ExpectSameShapes(font, request);
  const std::string shaped = testing_support::RunLayoutCheck(request);
  // Gives the output line of one shape, or an empty string if it is absent, so that a name in
  // another shape's line cannot satisfy a check.
  const auto line = [&shaped](int32_t aShape) {
    const size_t at = shaped.find("shape " + std::to_string(aShape) + ": ");
    return at == std::string::npos ? std::string() : shaped.substr(at, shaped.find('\n', at) - at);
  };
  // Dotless glyphs must appear with ccmp on and be gone with it off, which ties the replacement to
  // that feature.
  EXPECT_NE(line(0).find("dotless"), std::string::npos) << line(0);
  EXPECT_EQ(line(1).find("dotless"), std::string::npos) << line(1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
