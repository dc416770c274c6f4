/*
 * Checks how string lists are saved to and loaded from text files, byte by byte. Each test gets a
 * fresh temporary directory, and the raw Read and Write helpers bypass the code under test, so
 * encoding and line breaks are compared as they are on disk.
 */
#include "translation/text_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillane_text_XXXXXX").string();
    // mkdtemp fills in the X's in place and returns a pointer into pattern, so the path is copied
    // into fDir before pattern goes.
    fDir = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(fDir); }
  std::string File(const std::string& aName) const { return (fs::path(fDir) / aName).string(); }
  static void Write(const std::string& aName, const std::string& aBytes) {
    // Binary mode keeps line breaks as given, and the temporary stream is closed at the end of the
    // statement, before anything loads the file.
    std::ofstream(aName, std::ios::binary) << aBytes;
  }
  static std::string Read(const std::string& aName) {
    std::ifstream in(aName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string fDir;
};

TEST_F(TextFiles, SaveWritesCrLfWithoutMarkOrFinalBreakAndLoadGivesTheLinesBack) {
  TStringList list;
  for (const char* line : {"_meta.locale = \"de\";", "K\xC3\xA4se = \"\xF0\x9F\xA7\x80\";", "", "last"})
    list.Add(line);
  const std::string name = File("lang.de");
  SaveUTF8(list, name);
  EXPECT_EQ(Read(name), "_meta.locale = \"de\";\r\nK\xC3\xA4se = \"\xF0\x9F\xA7\x80\";\r\n\r\nlast");
  EXPECT_TRUE(list.Options().Empty());

  TStringList back;
  LoadUTF8(back, name);
  EXPECT_EQ(back.Strings(), list.Strings());
}

TEST_F(TextFiles, LoadHonoursAByteOrderMarkAndEveryLineBreak) {
  const std::string utf16 = File("utf16.txt");
  // The length is given because the text contains zero bytes: 2 for the mark and 5 units of 2 make
  // 12. The literal is split after \xFE, or the "a" would be read as part of the hex escape.
  Write(utf16, std::string("\xFF\xFE" "a\0\r\0" "b\0\n\0" "c\0", 12));
  TStringList list;
  LoadUTF8(list, utf16);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"a", "b", "c"}));

  const std::string marked = File("marked.txt");
  Write(marked, "\xEF\xBB\xBF" "x\r\ny");
  LoadUTF8(list, marked);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(TextFiles, MalformedUtf8IsAClearErrorAndMissingFilesAreOpenErrors) {
  const std::string ansi = File("ansi.txt");
  // \xE9 opens a three-byte sequence in UTF-8, and nothing follows it.
  Write(ansi, "caf\xE9");
  TStringList list;
  list.Add("before");
  EXPECT_THROW(LoadUTF8(list, ansi), EEncodingError);
  // A failed load leaves the earlier contents in place.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_THROW(LoadUTF8(list, File("absent.txt")), EFOpenError);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
