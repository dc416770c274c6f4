#include "rtl/streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillane_streams_XXXXXX").string();
    fPath = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(fPath); }
  std::string File(const std::string& aName) const { return (fs::path(fPath) / aName).string(); }
  size_t EntryCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(fPath), {})); }

 private:
  std::string fPath;
};

std::string Content(TMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), s.Size()); }

std::string FileContent(const std::string& aName) {
  std::ifstream in(aName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryStream, SeekPastEndThenWriteZeroFillsTheGap) {
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  EXPECT_EQ(s.Seek(3, soCurrent), 5);
  EXPECT_EQ(s.Size(), 2);  // seeking alone changes nothing
  s.WriteBuffer("c", 1);
  EXPECT_EQ(Content(s), std::string("ab\0\0\0c", 6));
  EXPECT_EQ(s.Position(), 6);
}

TEST(MemoryStream, ShortReadsReturnFewerBytesAndReadBufferRaises) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "bc");
  EXPECT_EQ(s.Read(buf, 8), 0);
  s.SetPosition(10);
  EXPECT_EQ(s.Read(buf, 1), 0);
  s.SetPosition(-1);
  EXPECT_EQ(s.Read(buf, 1), 0);
  EXPECT_EQ(s.Write("x", 1), 0);  // nothing is written before the start

  s.SetPosition(2);
  try {
    s.ReadBuffer(buf, 2);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(MemoryStream, SetSizeKeepsPositionInsideAndZeroFillsGrowth) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  s.SetSize(5);
  EXPECT_EQ(Content(s), std::string("abc\0\0", 5));
  EXPECT_EQ(s.Position(), 3);
}

TEST(Stream, CopyFromWithCountZeroCopiesTheWholeSourceFromItsStart) {
  TMemoryStream source;
  source.WriteBuffer("0123456789", 10);
  source.SetPosition(7);
  TMemoryStream target;
  EXPECT_EQ(target.CopyFrom(source, 0, 3), 10);  // small buffer: several rounds
  EXPECT_EQ(Content(target), "0123456789");

  // A positive count copies from the current position and insists on it.
  source.SetPosition(4);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(Content(part), "456");
  EXPECT_THROW(part.CopyFrom(source, 10), EReadError);
}

TEST(BytesStream, BytesHoldExactlyTheContent) {
  TBytesStream s(TBytes{1, 2, 3});
  EXPECT_EQ(s.Size(), 3);
  s.Seek(0, soEnd);
  const uint8_t four = 4;
  s.WriteBuffer(&four, 1);
  EXPECT_EQ(s.Bytes(), (TBytes{1, 2, 3, 4}));
}

TEST(FileStream, WritesReadsSeeksAndResizes) {
  TempDir dir;
  const std::string name = dir.File("data.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("hello", 5);
    EXPECT_EQ(f.Seek(2, soEnd), 7);  // past the end is allowed
    f.WriteBuffer("!", 1);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
  }
  EXPECT_EQ(FileContent(name), "hell");
  TFileStream f(name, fmOpenRead | fmShareDenyWrite);
  char buf[10] = {};
  EXPECT_EQ(f.Read(buf, 10), 4);
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);  // opened for reading only
}

TEST(FileStream, OpenAndCreateErrorsNameTheFileAndTheReason) {
  TempDir dir;
  const std::string missing = dir.File("missing.txt");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  const std::string deep = dir.File("no/such/folder.txt");
  try {
    TFileStream f(deep, fmCreate);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + deep + "\". No such file or directory");
  }
}

TEST(SaveToFileAtomically, ReplacesTheFileKeepingItsModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string name = dir.File("out.txt");
  {
    std::ofstream(name) << "old content";
  }
  chmod(name.c_str(), 0640);
  TMemoryStream s;
  s.WriteBuffer("new", 3);
  s.SaveToFile(name);
  EXPECT_EQ(FileContent(name), "new");
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.EntryCount(), 1u);

  TMemoryStream loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(Content(loaded), "new");

  EXPECT_THROW(s.SaveToFile(dir.File("absent/out.txt")), EFCreateError);
  EXPECT_EQ(dir.EntryCount(), 1u);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
