// DejaVu Sans's GPOS read and written back: its two class kerning lookups
// survive (its mark lookups have no class of their own yet and stay behind).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "../gpos/gpos_test_support.h"
#include "font/lookups/io/feature_set_reader.h"
#include "support/layout_check.h"

namespace quillane {
namespace {

using gpos_test::TBytesVector;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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

  // The pairs fontTools expands are equal, and shaping Latin text without
  // the mark features gives the same advances.
  request.fPairs = true;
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
  const auto pairs = [](const std::string& aOutput) {
    const size_t at = aOutput.find("--- pairs\n");
    return at == std::string::npos ? std::string() : aOutput.substr(at, aOutput.find("--- ttx") - at);
  };
  EXPECT_GT(std::atoi(pairs(withTheirs).c_str() + 10), 1000) << pairs(withTheirs).substr(0, 300);
  EXPECT_TRUE(pairs(withOurs) == pairs(withTheirs)) << pairs(withTheirs).substr(0, 300) << "\n---\n"
                                                    << pairs(withOurs).substr(0, 300);
  const auto shapes = [](const std::string& aOutput) { return aOutput.substr(0, aOutput.find("--- pairs")); };
  EXPECT_EQ(shapes(withOurs).substr(shapes(withOurs).find("shape 0")), shapes(withTheirs).substr(shapes(withTheirs).find("shape 0")));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace quillane
