// The name tables of real fonts, read and written back, decode in fontTools
// to the same records as the originals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "font/glyph/name_table.h"
#include "font/primitives/big_endian_stream.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using testing_support::RunCommand;
using testing_support::SfntTableOf;

// The parameter is the path of a font installed on the machine. Both fonts need a name table with
// platforms 3/1 and 1/0, because the record count below dereferences both lists.
class NameTableFontTools : public ::testing::TestWithParam<const char*> {};

TEST_P(NameTableFontTools, WrittenTableDecodesToTheSameRecords) {
  const std::string font = GetParam();
  ASSERT_TRUE(fs::exists(font)) << font << " is missing: run scripts/deps.sh test";
  const std::string original = SfntTableOf(font, "name");
  ASSERT_FALSE(original.empty());

  TTableName table;
  TMemoryStream input;
  input.WriteBuffer(original);
  // Writing leaves the position at the end, so the load needs it set back to the start.
  input.SetPosition(0);
  table.LoadFromStream(input);
  TMemoryStream output;
  table.SaveToStream(output);

  // The font's stem in the name, as in name_table_DejaVuSans, keeps the files of the two instances
  // apart.
  const fs::path dir = fs::path(::testing::TempDir()) / ("name_table_" + fs::path(font).stem().string());
  fs::create_directories(dir);
  const std::string before = (dir / "before.bin").string();
  const std::string after = (dir / "after.bin").string();
  SaveToFileAtomically(before, original.data(), original.size());
  output.SaveToFile(after);

  // The records are sorted before they are compared, so a different record order is no difference.
  // On a mismatch the first differing pair is printed too, each side cut to 200 characters.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib.tables._n_a_m_e import table__n_a_m_e\n"
      "def records(path):\n"
      "    t = table__n_a_m_e()\n"
      "    t.decompile(open(path, 'rb').read(), None)\n"
      "    return sorted((n.platformID, n.platEncID, n.langID, n.nameID, n.toUnicode()) for n in t.names)\n"
      "a, b = records(sys.argv[1]), records(sys.argv[2])\n"
      "print(len(a), len(b), 'same' if a == b else 'different')\n"
      "for x, y in zip(a, b):\n"
      "    if x != y: print(repr(x)[:200]); print(repr(y)[:200]); break\n";
  const std::string scriptFile = (dir / "compare.py").string();
  SaveToFileAtomically(scriptFile, script.data(), script.size());
  // Sending stderr into the result makes a Python traceback show up in the failed comparison.
  const std::string result = RunCommand("/usr/bin/python3 " + scriptFile + " " + before + " " + after + " 2>&1");
  // This total holds while each platform has a single language list, since Get(0) counts just the
  // first.
  const int32_t records = table.GetPlatform(3, 1)->Get(0).Count() + table.GetPlatform(1, 0)->Get(0).Count();
  EXPECT_EQ(result, std::to_string(records) + " " + std::to_string(records) + " same\n");
  // Shared storage makes the table no larger than the original.
  EXPECT_LE(output.Size(), static_cast<int64_t>(original.size()));
  // With an error code, a failed clean-up does not throw and so cannot fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Fonts, NameTableFontTools,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
