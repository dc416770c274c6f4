// DejaVu Sans's GPOS read and written back: its two class kerning lookups
// survive (its mark lookups have no class of their own yet and stay behind).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "../gpos/gpos_test_support.h"
#include "font/lookups/io/feature_set_reader.h"
#include "support/layout_check.h"

namespace quillane {
namespace {

using gpos_test::TBytesVector;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Python printing, per kerning pair of every PairPos lookup of the GPOS in
// argv[2] (decompiled against DejaVu's glyph order), "left right value",
// sorted; the first pair lookup wins a pair, as in shaping.
const char* const kExpandPairs = R"(import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import OTTableReader
font = TTFont(sys.argv[1])
t = otTables.GPOS()
t.decompile(OTTableReader(open(sys.argv[2], 'rb').read(), tableTag='GPOS'), font)
pairs = {}
for l in t.LookupList.Lookup:
    for s in l.SubTable:
        if l.LookupType == 9: s = s.ExtSubTable
        if not isinstance(s, otTables.PairPos): continue
        cov = s.Coverage.glyphs
        if s.Format == 1:
            for g, ps in zip(cov, s.PairSet):
                for p in ps.PairValueRecord:
                    pairs.setdefault((g, p.SecondGlyph), getattr(p.Value1, 'XAdvance', 0) if p.Value1 else 0)
        else:
            c1, c2 = s.ClassDef1.classDefs, s.ClassDef2.classDefs
            seconds = {}
            for g, c in c2.items(): seconds.setdefault(c, []).append(g)
            for g in cov:
                row = s.Class1Record[c1.get(g, 0)]
                for c, rec in enumerate(row.Class2Record):
                    if c == 0: continue
                    v = getattr(rec.Value1, 'XAdvance', 0) if rec.Value1 else 0
                    if v == 0: continue
                    for g2 in seconds.get(c, []): pairs.setdefault((g, g2), v)
print(len(pairs))
for (a, b), v in sorted(pairs.items()): print(a, b, v)
)";

std::string RunPython(const std::string& aScript, const std::string& aArguments) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("dejavu_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "s.py").string();
  SaveToFileAtomically(file, aScript.data(), aScript.size());
  std::string output = testing_support::RunCommand("/usr/bin/python3 " + file + " " + aArguments + " 2>&1");
  std::error_code ignored;
  fs::remove(file, ignored);
  return output;
}

class DejaVuGPOS : public gpos_test::GposTest {
 protected:
  DejaVuGPOS() : GposTest(0) {}
};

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
  TBytesStream stream{TBytes(original)};
  TGPOSOpenTypeFeatureSetReader reader(&Set());
  reader.LoadFromStream(stream);
  int32_t pairLookups = 0;
  for (int32_t i = 0; i < Set().Lookups().Count(); ++i) pairLookups += Set().Lookups().Items(i)->LookupKind() == 2;
  EXPECT_EQ(pairLookups, 2);
  ASSERT_NE(reader.LookupList().at(14).fLookup, nullptr);
  ASSERT_NE(reader.LookupList().at(15).fLookup, nullptr);

  TOpenTypeFeatureFontStream written;
  Set().SaveToFontStream(written);
  const std::string ours = (dir / "ours.bin").string();
  SaveToFileAtomically(ours, written.Memory(), static_cast<size_t>(written.Size()));
  const std::string pairsOriginal = RunPython(kExpandPairs, std::string(kDejaVu) + " " + (dir / "gpos.bin").string());
  const std::string pairsOurs = RunPython(kExpandPairs, std::string(kDejaVu) + " " + ours);
  EXPECT_GT(std::stoi(pairsOriginal), 1000) << pairsOriginal.substr(0, 300);
  EXPECT_TRUE(pairsOriginal == pairsOurs) << pairsOriginal.substr(0, 300) << "\n---\n" << pairsOurs.substr(0, 300);

  // Shaping Latin text without the mark features gives the same advances.
  for (const char* text : {"AVATAR Tokyo Wave", "LT yo Ty, P. F. W.", "kerning office"})
    request.fShapes.push_back({text, "-mark,-mkmk"});
  const std::string cmap = RunPython(
      "import sys\nfrom fontTools.ttLib import TTFont\n"
      "for c, g in TTFont(sys.argv[1]).getBestCmap().items():\n    if c < 0x250: print(c, g)\n",
      kDejaVu);
  std::istringstream cmapLines(cmap);
  uint32_t code = 0;
  while (cmapLines >> code >> name) request.fCmap[code] = name;
  request.fTables["GPOS"] = TBytesVector(original.begin(), original.end());
  const std::string withTheirs = testing_support::RunLayoutCheck(request);
  request.fTables["GPOS"] = TBytesVector(written.Memory(), written.Memory() + written.Size());
  const std::string withOurs = testing_support::RunLayoutCheck(request);
  EXPECT_NE(withOurs.find("ots: ok\n"), std::string::npos) << withOurs.substr(0, 300);
  EXPECT_NE(withTheirs.find("shape 2: k="), std::string::npos) << withTheirs.substr(0, 600);
  EXPECT_EQ(withTheirs.find("failed"), std::string::npos) << withTheirs.substr(0, 600);
  const auto shapes = [](const std::string& aOutput) { return aOutput.substr(0, aOutput.find("--- ttx")); };
  EXPECT_EQ(shapes(withOurs).substr(shapes(withOurs).find("shape 0")), shapes(withTheirs).substr(shapes(withTheirs).find("shape 0")));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace quillane
