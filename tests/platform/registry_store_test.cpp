/*
 * Checks a registry kept in a text file by writing through one store object, or by laying down the
 * file by hand, and then looking at the result through a store or at the file itself. Each test
 * works in a temporary folder of its own. Where the file is the point, the writing store is
 * destroyed before another is made, so the second can know only what reached the disk. The last
 * test steers the default file names through environment variables.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/temp_dir.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::ReadWholeFile;
using testing::TTempDir;

TEST(TRegistryStore, ValuesOfEveryKindSurviveTheFile) {
  TTempDir dir;
  const std::string file = dir / "cfg/registry";
  {
    TRegistryStore store(file);
    // The newline, quotes, tab, backslash and control byte would each upset a line-based format
    // with quoted text if they were written as they are.
    store.WriteString("Software\\Orvanta\\Quillane", "Text", "line 1\nline \"2\"\t\\ end\x01");
    // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int, so
    // its negation would have a wider type.
    store.WriteInteger("Software\\Orvanta\\Quillane", "Count", -2147483647 - 1);
    store.WriteBinary("Software\\Orvanta\\Quillane\\Window", "Placement", {0x2C, 0x00, 0xFF, 0x10});
    store.WriteBinary("Software\\Orvanta\\Quillane\\Window", "Empty", {});
  }
  TRegistryStore store(file);  // read afresh from the file
  std::string text;
  int32_t count = 0;
  // `empty` starts with one element, so the later check proves that reading a zero-length value
  // clears the vector.
  std::vector<uint8_t> data, empty{1};
  ASSERT_TRUE(store.ReadString("Software\\Orvanta\\Quillane", "Text", text));
  EXPECT_EQ(text, "line 1\nline \"2\"\t\\ end\x01");
  ASSERT_TRUE(store.ReadInteger("Software\\Orvanta\\Quillane", "Count", count));
  EXPECT_EQ(count, INT32_MIN);
  ASSERT_TRUE(store.ReadBinary("Software\\Orvanta\\Quillane\\Window", "Placement", data));
  EXPECT_EQ(data, (std::vector<uint8_t>{0x2C, 0x00, 0xFF, 0x10}));
  ASSERT_TRUE(store.ReadBinary("Software\\Orvanta\\Quillane\\Window", "Empty", empty));
  EXPECT_TRUE(empty.empty());
  // A value of another kind is not read.
  EXPECT_FALSE(store.ReadInteger("Software\\Orvanta\\Quillane", "Text", count));
  // Parents exist as keys of their own; nothing temporary is left beside the file.
  EXPECT_TRUE(store.KeyExists("Software\\Orvanta"));
  // The store itself had to make the cfg folder, and the single entry counted here is the registry
  // file.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "cfg")) ++files;
  EXPECT_EQ(files, 1u);
}

// A registry file the user made private stays private when it is written.
TEST(TRegistryStore, ARewrittenFileKeepsItsMode) {
  TTempDir dir;
  const std::string file = dir / "registry";
  // The temporary store is gone at the end of the statement, so the file must exist by the time
  // chmod runs.
  TRegistryStore(file).WriteInteger("Key", "Count", 1);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  TRegistryStore(file).WriteInteger("Key", "Count", 2);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int32_t count = 0;
  ASSERT_TRUE(TRegistryStore(file).ReadInteger("Key", "Count", count));
  EXPECT_EQ(count, 2);
}

TEST(TRegistryStore, NamesIgnoreCaseAndExtraDelimiters) {
  TTempDir dir;
  TRegistryStore store(dir / "registry");
  store.WriteString("\\SOFTWARE\\Orvanta\\Letterloom\\", "Path", "/opt/letterloom");
  std::string value;
  EXPECT_TRUE(store.ReadString("software\\orvanta\\LETTERLOOM", "PATH", value));
  EXPECT_EQ(value, "/opt/letterloom");
  store.WriteString("Software\\orvanta\\letterloom", "path", "/opt/other");
  // Writing "path" changes the value already stored as "Path": the first spelling stays and no
  // second name appears.
  EXPECT_EQ(store.ValueNames("SOFTWARE\\Orvanta\\Letterloom"), std::vector<std::string>{"Path"});
  EXPECT_TRUE(store.ReadString("SOFTWARE\\Orvanta\\Letterloom", "Path", value));
  EXPECT_EQ(value, "/opt/other");

  EXPECT_TRUE(store.DeleteValue("SOFTWARE\\Orvanta\\Letterloom", "PATH"));
  EXPECT_FALSE(store.ValueExists("SOFTWARE\\Orvanta\\Letterloom", "Path"));
  // Deleting a key takes its subkeys with it, here Letterloom, but leaves the parent.
  EXPECT_TRUE(store.DeleteKey("software\\orvanta"));
  EXPECT_FALSE(store.KeyExists("SOFTWARE\\Orvanta\\Letterloom"));
  EXPECT_TRUE(store.KeyExists("SOFTWARE"));
}

TEST(TRegistryStore, DamagedFileReadsAsEmptyAndIsNeverOverwritten) {
  TTempDir dir;
  // In order: no header, a value before any key, a number beyond 32 bits, an odd count of hex
  // digits, an unclosed string and an unclosed key line.
  const std::vector<std::string> damaged = {
      "not a registry\n",
      "Orvanta registry 1\n\"Orphan\"=integer:1\n",
      "Orvanta registry 1\n[Key]\n\"Count\"=integer:99999999999\n",
      "Orvanta registry 1\n[Key]\n\"Blob\"=binary:abc\n",
      "Orvanta registry 1\n[Key]\n\"Text\"=text:\"unterminated\n",
      "Orvanta registry 1\n[Key\n",
  };
  for (const auto& content : damaged) {
    SCOPED_TRACE(content);
    const std::string file = dir.Write("registry", content);
    TRegistryStore store(file);
    EXPECT_TRUE(store.Damaged());
    // Three of the contents hold a well-formed [Key] line ahead of the bad one, so this shows that
    // nothing read before the damage is kept.
    EXPECT_FALSE(store.KeyExists("Key"));
    EXPECT_THROW(store.WriteInteger("Key", "Count", 1), ERegistryError);
    EXPECT_EQ(ReadWholeFile(file), content);
  }
}

TEST(TRegistryStore, RootFilesFollowTheEnvironment) {
  TTempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  ::setenv("QUILLANE_MACHINE_REGISTRY", (dir / "machine").c_str(), 1);
  // XDG_CONFIG_HOME names a folder to which "Orvanta/registry" is added, while the machine
  // variable names the file itself.
  EXPECT_EQ(TRegistryStore::RootFileName(TRegRoot::rrCurrentUser), dir / "Orvanta/registry");
  EXPECT_EQ(TRegistryStore::RootFileName(TRegRoot::rrLocalMachine), dir / "machine");
  TRegistryStore(TRegRoot::rrLocalMachine).WriteString("SOFTWARE\\Orvanta\\Wardrove", "Path", "/opt/w");
  EXPECT_TRUE(std::filesystem::exists(dir / "machine"));
  ::unsetenv("QUILLANE_MACHINE_REGISTRY");
  EXPECT_EQ(TRegistryStore::RootFileName(TRegRoot::rrLocalMachine), "/etc/xdg/Orvanta/registry");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
