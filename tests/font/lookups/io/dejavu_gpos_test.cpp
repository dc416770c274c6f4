// Real fonts' GPOS read and written back: DejaVu Sans's two class kerning
// lookups and mark attachment lookups, and Amiri's cursive lookup survive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "../gpos/gpos_test_support.h"
#include "font/lookups/io/feature_set_reader.h"
#include "rtl/utf.h"
#include "support/layout_check.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

// Loads the GPOS table of installed fonts into a feature set, writes it back and compares both
// tables through fontTools and through shaped text. The mark and cursive tests share RoundTrip,
// which names the fixture's glyphs in the font's order before the reader runs; the kerning test
// does those steps itself because it needs the advances too. Expectations are mostly taken from
// the original table under the same request, while a few fixed counts prove that there was
// something to compare. A test whose font is not installed is skipped.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Runs the script from a temporary file and returns what it prints. The error stream is merged in,
// so a Python traceback lands in the returned text, where the callers' count checks trip over it
// and show its beginning. aArguments is pasted into the command as it stands, with spaces between
// the arguments.
std::string RunPython(const std::string& aScript, const std::string& aArguments) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("dejavu_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "s.py").string();
  SaveToFileAtomically(file, aScript.data(), aScript.size());
  std::string output = testing_support::RunCommand("/usr/bin/python3 " + file + " " + aArguments + " 2>&1");
  std::error_code ignored;
  // Removes the script alone: the kerning test keeps its gpos.bin in this same directory and still
  // needs it after the call. The error code overload keeps a failed removal from throwing.
  fs::remove(file, ignored);
  return output;
}

class DejaVuGPOS : public gpos_test::GposTest {
 protected:
  // The tests add the glyphs themselves, in the order of the font they read, so that a glyph index
  // in the table meets the glyph of that name.
  DejaVuGPOS() : GposTest(0) {}

  // The font's glyphs (names only) and its GPOS read into the set, which is
  // written back: the original GPOS in aTheirs, ours in aOurs, both also as
  // files of aDir (theirs.bin, ours.bin).
  void RoundTrip(const std::string& aFont, const std::filesystem::path& aDir, TBytesVector& aTheirs,
                 TBytesVector& aOurs, const std::function<void()>& aBeforeReading = {}) {
    const std::string theirsFile = (aDir / "theirs.bin").string();
    // The table travels through a file because it is binary and the output is text. The glyph
    // names come back on one line, which the string stream splits at white space.
    const std::string glyphs = RunPython(
        "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
        "open(sys.argv[2], 'wb').write(f.getTableData('GPOS'))\nprint(' '.join(f.getGlyphOrder()))\n",
        aFont + " " + theirsFile);
    std::istringstream names(glyphs);
    std::string name;
    while (names >> name) fFont.AddGlyph()->SetName(name);
    // A traceback would also be split into words and taken for glyph names, but it has far fewer
    // than 1,000 of them. ASSERT leaves only the function it stands in, and needs that function to
    // return void.
    ASSERT_GT(fFont.GlyphCount(), 1000) << glyphs.substr(0, 300);
    TBytes original;
    {
      TFileStream in(theirsFile, fmOpenRead);
      original.resize(static_cast<size_t>(in.Size()));
      in.ReadBuffer(original.data(), in.Size());
    }
    // Has to come before the bytes are moved into the stream below, after which original must not
    // be read.
    aTheirs.assign(original.begin(), original.end());
    // Runs once the glyphs exist and before the lookups are read, so a caller can find glyphs by
    // name and prepare what the lookups refer to, such as mark filter sets.
    if (aBeforeReading) aBeforeReading();
    TBytesStream stream{std::move(original)};
    TGPOSOpenTypeFeatureSetReader reader(&Set());
    reader.LoadFromStream(stream);
    TOpenTypeFeatureFontStream written;
    Set().SaveToFontStream(written);
    aOurs.assign(written.Memory(), written.Memory() + written.Size());
    // The digest script takes a path, so the written table is needed as a file beside the vector.
    SaveToFileAtomically((aDir / "ours.bin").string(), aOurs.data(), aOurs.size());
  }
  // Adds each comparison as 0 or 1. aKind is the model's own number, not the lookup type of the
  // table: the cursive lookup counted as kind 7 is type 3 in the digest rows.
  int32_t LookupsOfKind(int32_t aKind) {
    int32_t count = 0;
    for (int32_t i = 0; i < Set().Lookups().Count(); ++i) count += Set().Lookups().Items(i)->LookupKind() == aKind;
    return count;
  }
};

// The text of hb-shape line aIndex of a layout check.
std::string ShapeLine(const std::string& aOutput, int32_t aIndex) {
  // The colon and space belong to the search text, so index 1 does not find the line of index 10.
  const std::string head = "shape " + std::to_string(aIndex) + ": ";
  const size_t at = aOutput.find(head);
  // Two missing lines would compare equal, so the tests also check that a line has content or
  // differs from another one.
  if (at == std::string::npos) return {};
  // The length is the line's end less its start and the head. For "shape 0: A=520" at position 0
  // the break is at 14 and the head has 9 characters, which leaves 14 - 0 - 9 = 5. Without a line
  // break the rest of the output is taken.
  return aOutput.substr(at + head.size(), aOutput.find('\n', at) - at - head.size());
}

// Describes the font to the layout check by names, advances and a character map instead of naming
// a base font, then runs the same request with the original and the written table.
TEST_F(DejaVuGPOS, KerningSurvivesReadingAndWriting) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("dejavu_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Glyph order, advances and the GPOS bytes.
  const std::string dump = RunPython(
      "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
      "open(sys.argv[2], 'wb').write(f.getTableData('GPOS'))\n"
      "for g in f.getGlyphOrder(): print(g, f['hmtx'][g][0])\n",
      std::string(kDejaVu) + " " + (dir / "gpos.bin").string());
  testing_support::TLayoutCheckRequest request;
  std::istringstream lines(dump);
  std::string name;
  int32_t advance = 0;
  // Stops at the first line that is not a name and a number. A traceback begins with two words, so
  // it ends the loop at once and the size check below reports it.
  while (lines >> name >> advance) {
    request.fGlyphs.push_back(name);
    request.fAdvances.push_back(advance);
  }
  ASSERT_GT(request.fGlyphs.size(), 1000u) << dump.substr(0, 500);
  for (size_t i = 0; i < request.fGlyphs.size(); ++i) fFont.AddGlyph()->SetName(request.fGlyphs[i]);
  TBytes original;
  {
    TFileStream in((dir / "gpos.bin").string(), fmOpenRead);
    original.resize(static_cast<size_t>(in.Size()));
    in.ReadBuffer(original.data(), in.Size());
  }
  // The stream gets a copy, since the original bytes are needed again for the layout check.
  TBytesStream stream{TBytes(original)};
  TGPOSOpenTypeFeatureSetReader reader(&Set());
  reader.LoadFromStream(stream);
  int32_t pairLookups = 0;
  for (int32_t i = 0; i < Set().Lookups().Count(); ++i) pairLookups += Set().Lookups().Items(i)->LookupKind() == 2;
  EXPECT_EQ(pairLookups, 2);
  // The reader's list is indexed as the table's LookupList is, and an entry whose lookup could not
  // be read stays there with a null pointer. Entries 14 and 15 are therefore lookups 14 and 15 of
  // the font.
  ASSERT_NE(reader.LookupList().at(14).fLookup, nullptr);
  ASSERT_NE(reader.LookupList().at(15).fLookup, nullptr);

  TOpenTypeFeatureFontStream written;
  Set().SaveToFontStream(written);

  // The pairs fontTools expands are equal, and shaping Latin text without
  // the mark features gives the same advances.
  request.fPairs = true;
  for (const char* text : {"AVATAR Tokyo Wave", "LT yo Ty, P. F. W.", "kerning office"})
    request.fShapes.push_back({text, "-mark,-mkmk"});
  // The shaped texts are plain ASCII, so the part of the character map below 0x250 covers them.
  const std::string cmap = RunPython(
      "import sys\nfrom fontTools.ttLib import TTFont\n"
      "for c, g in TTFont(sys.argv[1]).getBestCmap().items():\n    if c < 0x250: print(c, g)\n",
      kDejaVu);
  std::istringstream cmapLines(cmap);
  uint32_t code = 0;
  while (cmapLines >> code >> name) request.fCmap[code] = name;
  request.fTables["GPOS"] = TBytesVector(original.begin(), original.end());
  const std::string withTheirs = testing_support::RunLayoutCheck(request);
  // Nothing but the GPOS table changes between the two runs, so a difference in the output comes
  // from the table.
  request.fTables["GPOS"] = TBytesVector(written.Memory(), written.Memory() + written.Size());
  const std::string withOurs = testing_support::RunLayoutCheck(request);
  EXPECT_NE(withOurs.find("ots: ok\n"), std::string::npos) << withOurs.substr(0, 300);
  // The third text begins with k, so this shows that shaping got as far as the last one.
  EXPECT_NE(withTheirs.find("shape 2: k="), std::string::npos) << withTheirs.substr(0, 600);
  EXPECT_EQ(withTheirs.find("failed"), std::string::npos) << withTheirs.substr(0, 600);
  // Cuts out the section from the pairs header up to the ttx header; the rest of the output is
  // taken if no ttx header follows.
  const auto pairs = [](const std::string& aOutput) {
    const size_t at = aOutput.find("--- pairs\n");
    return at == std::string::npos ? std::string() : aOutput.substr(at, aOutput.find("--- ttx") - at);
  };
  // Ten characters are the header line with its line break, and the count of pairs follows. It
  // must be large, or the equality below could hold between two nearly empty lists.
  EXPECT_GT(std::atoi(pairs(withTheirs).c_str() + 10), 1000) << pairs(withTheirs).substr(0, 300);
  // Compared inside EXPECT_TRUE so that a failure prints 300 characters of each side instead of
  // the whole lists.
  EXPECT_TRUE(pairs(withOurs) == pairs(withTheirs)) << pairs(withTheirs).substr(0, 300) << "\n---\n"
                                                    << pairs(withOurs).substr(0, 300);
  const auto shapes = [](const std::string& aOutput) { return aOutput.substr(0, aOutput.find("--- pairs")); };
  // The comparison begins at the first shape line, which leaves out whatever the check prints
  // before it.
  EXPECT_EQ(shapes(withOurs).substr(shapes(withOurs).find("shape 0")), shapes(withTheirs).substr(shapes(withTheirs).find("shape 0")));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// Per mark and cursive lookup of a GPOS table (given as a file, with the
// font for the glyph order): its type, its flags, the number of attachments
// and a digest of them, an attachment being (mark, base[, component]) with
// both anchors, or a glyph with its entry and exit anchors; the first
// subtable giving one wins it, as in shaping.
const char* const kMarkDigests = R"(import sys, hashlib
from fontTools.ttLib import TTFont, newTable
font = TTFont(sys.argv[1])
t = newTable('GPOS')
t.decompile(open(sys.argv[2], 'rb').read(), font)
a = lambda x: None if x is None else (x.XCoordinate, x.YCoordinate)
rows = []
for lk in t.table.LookupList.Lookup:
    subs = [s.ExtSubTable if lk.LookupType == 9 else s for s in lk.SubTable]
    kind = subs[0].LookupType if lk.LookupType == 9 else lk.LookupType
    if kind not in (3, 4, 5, 6): continue
    seen = {}
    for s in subs:
        if kind == 3:
            for g, r in zip(s.Coverage.glyphs, s.EntryExitRecord):
                if (g,) not in seen and (r.EntryAnchor or r.ExitAnchor): seen[(g,)] = (a(r.EntryAnchor), a(r.ExitAnchor))
            continue
        marks = list(zip(s.MarkCoverage.glyphs, s.MarkArray.MarkRecord)) if kind != 6 else list(zip(s.Mark1Coverage.glyphs, s.Mark1Array.MarkRecord))
        if kind == 4: bases = [(g, [r.BaseAnchor]) for g, r in zip(s.BaseCoverage.glyphs, s.BaseArray.BaseRecord)]
        if kind == 6: bases = [(g, [r.Mark2Anchor]) for g, r in zip(s.Mark2Coverage.glyphs, s.Mark2Array.Mark2Record)]
        if kind == 5: bases = [(g, [c.LigatureAnchor for c in l.ComponentRecord]) for g, l in zip(s.LigatureCoverage.glyphs, s.LigatureArray.LigatureAttach)]
        for mg, mr in marks:
            for bg, comps in bases:
                for ci, anchors in enumerate(comps):
                    key = (mg, bg, ci)
                    if key in seen or anchors[mr.Class] is None: continue
                    seen[key] = (a(mr.MarkAnchor), a(anchors[mr.Class]))
    rows.append("%d %d %d %s" % (kind, lk.LookupFlag, len(seen), hashlib.md5(repr(sorted(seen.items())).encode()).hexdigest()))
print("\n".join(sorted(rows)))
)";

// Compares the attachments twice: as digests of the anchors stored in the tables, and as positions
// after shaping. The digests cover glyphs that the sample texts do not use.
TEST_F(DejaVuGPOS, MarkLookupsSurviveReadingAndWriting) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("dejavu_marks_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TBytesVector theirs;
  TBytesVector ours;
  RoundTrip(kDejaVu, dir, theirs, ours);
  EXPECT_EQ(LookupsOfKind(3), 6);
  EXPECT_EQ(LookupsOfKind(6), 3);
  EXPECT_EQ(LookupsOfKind(4), 5);

  const std::string theirDigests = RunPython(kMarkDigests, std::string(kDejaVu) + " " + (dir / "theirs.bin").string());
  // The script prints one line per lookup, so the 6 + 3 + 5 lookups counted above make 14 line
  // breaks.
  EXPECT_EQ(std::count(theirDigests.begin(), theirDigests.end(), '\n'), 14) << theirDigests;
  // The rows are sorted before printing, so the order of the lookups in the written table does not
  // matter here, only their contents.
  EXPECT_EQ(RunPython(kMarkDigests, std::string(kDejaVu) + " " + (dir / "ours.bin").string()), theirDigests);

  // Shaped with the font's own glyphs: the same glyphs, advances and
  // offsets; without mark and mkmk each text shapes differently.
  testing_support::TLayoutCheckRequest request;
  request.fBaseFont = kDejaVu;
  request.fOffsets = true;
  const std::vector<std::string> texts = {
      "q\u0301 x\u0323 \u00E7\u0316 \u0438\u0306\u0301",
      "\u0644\u0627\u064E\u0650 \u0628\u0650\u0633\u0652\u0645\u0650 \u0644\u0627\u064B",
      "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD"};
  for (const std::string& text : texts) request.fShapes.push_back({text, "mark,mkmk"});
  // The same texts again with the features off: results 0 to 2 have them on and 3 to 5 off, so
  // line i and line i + 3 belong to one text.
  for (const std::string& text : texts) request.fShapes.push_back({text, "-mark,-mkmk"});
  request.fTables["GPOS"] = theirs;
  const std::string withTheirs = testing_support::RunLayoutCheck(request);
  request.fTables["GPOS"] = ours;
  const std::string withOurs = testing_support::RunLayoutCheck(request);
  EXPECT_NE(withOurs.find("ots: ok\n"), std::string::npos) << withOurs.substr(0, 300);
  for (int32_t i = 0; i < 3; ++i) {
    // The Latin, Cyrillic and Arabic marks are moved (DejaVu's Hebrew
    // points need no offset).
    if (i < 2) {
      EXPECT_NE(ShapeLine(withTheirs, i).find('@'), std::string::npos) << ShapeLine(withTheirs, i);
    }
    EXPECT_EQ(ShapeLine(withOurs, i), ShapeLine(withTheirs, i));
    // Without this the equality above would also hold if neither table moved a mark.
    EXPECT_NE(ShapeLine(withOurs, i), ShapeLine(withOurs, i + 3));
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// These mark-to-mark lookups name their filter by an index into GDEF's mark glyph sets, so the
// sets have to be in the model before GPOS is read.
TEST_F(DejaVuGPOS, NotoNaskhMarkLookupsSurviveReadingAndWriting) {
  const char* const naskh = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
  if (!std::filesystem::exists(naskh)) GTEST_SKIP() << "fonts-noto-core is not installed";
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("naskh_marks_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // GDEF's mark glyph sets, which the mark-to-mark lookups filter by.
  const std::string sets = RunPython(
      "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
      "for c in f['GDEF'].table.MarkGlyphSetsDef.Coverage: print(' '.join(c.glyphs))\n",
      naskh);
  TBytesVector theirs;
  TBytesVector ours;
  RoundTrip(naskh, dir, theirs, ours, [&] {
    std::istringstream lines(sets);
    std::string line;
    int32_t number = 0;
    // One line is one set, and the sets are added in GDEF's order because a lookup refers to its
    // set by position.
    while (std::getline(lines, line)) {
      auto filter = std::make_unique<TGlyphClass>(&Set(), gcsGDEF);
      filter->SetName("MarkSet" + std::to_string(++number));
      std::istringstream names(line);
      std::string name;
      while (names >> name) filter->Glyphs().Add(fFont.Glyph(fFont.GlyphIndexByName(name)));
      TGlyphClassList& classes = Set().GlyphClasses();
      // The class list takes over the new class, which leaves filter null, so the object is
      // fetched back by the index that Add returns. The filter list then refers to that same
      // class.
      Set().FilterClasses().Add(classes.GetItem(classes.Add(std::move(filter))));
    }
  });
  EXPECT_EQ(Set().FilterClasses().Count(), 2);
  const std::string theirDigests = RunPython(kMarkDigests, std::string(naskh) + " " + (dir / "theirs.bin").string());
  EXPECT_EQ(std::count(theirDigests.begin(), theirDigests.end(), '\n'), 4) << theirDigests;
  EXPECT_EQ(RunPython(kMarkDigests, std::string(naskh) + " " + (dir / "ours.bin").string()), theirDigests);

  // Each letter with each of 12 marks, alone and between two behs.
  std::vector<char16_t> letters;
  // 42 letters here and 8 more below make 50. With 12 marks that is 600 combinations of 8 code
  // units each, 4,800 in all.
  for (char16_t c = 0x0621; c <= 0x064A; ++c) letters.push_back(c);
  for (char16_t c : {0x0671, 0x067E, 0x0686, 0x0698, 0x06A4, 0x06A9, 0x06AF, 0x06CC}) letters.push_back(c);
  std::u16string text;
  for (char16_t letter : letters)
    for (char16_t mark : {0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x0651, 0x0652, 0x0653, 0x0654, 0x0655,
                          0x0670}) {
      // Alone, a letter has its isolated form; between two behs it takes a joined form if it has
      // one. Different glyphs with their own anchors are tested that way, and the spaces keep the
      // groups from joining.
      text += std::u16string{letter, mark, u' ', 0x0628, letter, mark, 0x0628, u' '};
    }
  testing_support::TLayoutCheckRequest request;
  request.fBaseFont = naskh;
  request.fOffsets = true;
  request.fShapes = {{Utf16ToUtf8(text), "mark,mkmk"}};
  request.fTables["GPOS"] = theirs;
  const std::string withTheirs = testing_support::RunLayoutCheck(request);
  request.fTables["GPOS"] = ours;
  const std::string withOurs = testing_support::RunLayoutCheck(request);
  // The whole text is one shape line. Its length shows that it really was shaped, and EXPECT_TRUE
  // below avoids printing two such lines on a failure.
  EXPECT_GT(ShapeLine(withTheirs, 0).size(), 10000u) << withTheirs.substr(0, 300);
  EXPECT_TRUE(ShapeLine(withOurs, 0) == ShapeLine(withTheirs, 0));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// Checks the cursive anchors in the table and then their effect on words whose letters join.
TEST_F(DejaVuGPOS, AmiriCursiveLookupSurvivesReadingAndWriting) {
  const char* const amiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
  if (!std::filesystem::exists(amiri)) GTEST_SKIP() << "fonts-hosny-amiri is not installed";
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("amiri_curs_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TBytesVector theirs;
  TBytesVector ours;
  RoundTrip(amiri, dir, theirs, ours);
  EXPECT_EQ(LookupsOfKind(7), 1);

  // Its cursive lookup (289 records, flags 0x0009) and its mark lookups.
  const std::string theirDigests = RunPython(kMarkDigests, std::string(amiri) + " " + (dir / "theirs.bin").string());
  // A row gives type, flags in decimal, count and digest, so flags 0x0009 appear as 9. The closing
  // space keeps a count such as 2890 from matching.
  EXPECT_NE(theirDigests.find("3 9 289 "), std::string::npos) << theirDigests;
  EXPECT_EQ(RunPython(kMarkDigests, std::string(amiri) + " " + (dir / "ours.bin").string()), theirDigests);

  // kern and mark hold chained-context lookups, which are not read yet.
  testing_support::TLayoutCheckRequest request;
  request.fBaseFont = amiri;
  request.fOffsets = true;
  const std::vector<std::string> words = {"\u0635\u062D", "\u0633\u062D", "\u0647\u062D", "\u0645\u062D",
                                          "\u0628\u0644\u0645\u0633", "\u0633\u062D\u0631"};
  for (const std::string& word : words) request.fShapes.push_back({word, "-kern,-mark"});
  // The second half repeats the words with cursive attachment off as well: of the 6 words, result
  // 0 is compared with result 6.
  for (const std::string& word : words) request.fShapes.push_back({word, "-kern,-mark,-curs"});
  request.fTables["GPOS"] = theirs;
  const std::string withTheirs = testing_support::RunLayoutCheck(request);
  request.fTables["GPOS"] = ours;
  const std::string withOurs = testing_support::RunLayoutCheck(request);
  const int32_t count = static_cast<int32_t>(words.size());
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_FALSE(ShapeLine(withTheirs, i).empty()) << withTheirs.substr(0, 300);
    EXPECT_EQ(ShapeLine(withOurs, i), ShapeLine(withTheirs, i));
    // Shows that the written cursive lookup takes effect: if it were ignored, both settings would
    // give the same line.
    EXPECT_NE(ShapeLine(withOurs, i), ShapeLine(withOurs, i + count));
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
