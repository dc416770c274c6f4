// The name tables of real fonts, read and written back, decode in fontTools
// to the same records as the originals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "font/glyph/name_table.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;

// The bytes of one table of an sfnt file, found through its table directory.
std::string TableOf(const std::string& aFontFile, const TTag& aTag) {
  TFileStream file(aFontFile, fmOpenRead);
  file.SetPosition(4);
  const uint16_t numTables = ReadUInt16BE(file);
  for (uint16_t i = 0; i < numTables; ++i) {
    file.SetPosition(12 + int64_t{16} * i);
    const TTag tag = ReadTag(file);
    ReadUInt32BE(file);  // checksum
    const uint32_t offset = ReadUInt32BE(file);
    const uint32_t length = ReadUInt32BE(file);
    if (!(tag == aTag)) continue;
    std::string bytes(length, '\0');
    file.SetPosition(offset);
    file.ReadBuffer(bytes.data(), length);
    return bytes;
  }
  return {};
}

std::string RunCommand(const std::string& aCommand) {
  std::string output;
  if (FILE* pipe = ::popen(aCommand.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) output += "\nexit status " + std::to_string(status);
  }
  return output;
}

class NameTableFontTools : public ::testing::TestWithParam<const char*> {};

TEST_P(NameTableFontTools, WrittenTableDecodesToTheSameRecords) {
  const std::string font = GetParam();
  ASSERT_TRUE(fs::exists(font)) << font << " is missing: run scripts/deps.sh test";
  const std::string original = TableOf(font, "name");
  ASSERT_FALSE(original.empty());

  TTableName table;
  TMemoryStream input;
  input.WriteBuffer(original);
  input.SetPosition(0);
  table.LoadFromStream(input);
  TMemoryStream output;
  table.SaveToStream(output);

  const fs::path dir = fs::path(::testing::TempDir()) / ("name_table_" + fs::path(font).stem().string());
  fs::create_directories(dir);
  const std::string before = (dir / "before.bin").string();
  const std::string after = (dir / "after.bin").string();
  SaveToFileAtomically(before, original.data(), original.size());
  output.SaveToFile(after);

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
  const std::string result = RunCommand("/usr/bin/python3 " + scriptFile + " " + before + " " + after + " 2>&1");
  const int32_t records = table.GetPlatform(3, 1)->Get(0).Count() + table.GetPlatform(1, 0)->Get(0).Count();
  EXPECT_EQ(result, std::to_string(records) + " " + std::to_string(records) + " same\n");
  // Shared storage makes the table no larger than the original.
  EXPECT_LE(output.Size(), static_cast<int64_t>(original.size()));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Fonts, NameTableFontTools,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));

}  // namespace
}  // namespace quillane
