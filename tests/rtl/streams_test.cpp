/*
 * Checks the memory, byte and file streams, then the functions that replace a file without losing
 * the old one. The stream tests follow position and size through seeks, short reads and resizes.
 * The saving tests work in a fresh TempDir and use SetFileFaultHook to make chosen file operations
 * fail, then check the message, the old bytes and the names left in the folder. That hook outlives
 * the call that sets it, so each user must clear it before the state it captured goes away.
 */
#include "rtl/streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// A folder of its own for one test, removed with its contents at the end of the scope. Streams on
// its files are best declared after it, so that they close first.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillane_streams_XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    fPath = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(fPath); }
  std::string File(const std::string& aName) const { return (fs::path(fPath) / aName).string(); }
  // Counts what lies directly in the folder, which is how a forgotten temporary file shows up.
  size_t EntryCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(fPath), {})); }

 private:
  std::string fPath;
};

// The length comes from Size, so zero bytes inside the content are kept.
std::string Content(TMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), s.Size()); }

// A file that cannot be opened reads as an empty string.
std::string FileContent(const std::string& aName) {
  std::ifstream in(aName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryStream, SeekPastEndThenWriteZeroFillsTheGap) {
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  // From position 2, three further is 5. The later write puts "c" at offset 5, so offsets 2 to 4
  // become zeros and the size 6.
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

  // One byte is left from position 2 and two are asked for: Read would return 1, but ReadBuffer
  // accepts only the full count.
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
  // The position was 6, past the new end, so it is pulled back to 3. Growing again leaves it
  // there.
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  s.SetSize(5);
  EXPECT_EQ(Content(s), std::string("abc\0\0", 5));
  EXPECT_EQ(s.Position(), 3);
}

TEST(Stream, CopyFromWithCountZeroCopiesTheWholeSourceFromItsStart) {
  TMemoryStream source;
  source.WriteBuffer("0123456789", 10);
  // Count zero must rewind the source: copying from position 7 would give only 3 bytes.
  source.SetPosition(7);
  TMemoryStream target;
  EXPECT_EQ(target.CopyFrom(source, 0, 3), 10);  // small buffer: several rounds
  EXPECT_EQ(Content(target), "0123456789");

  // A positive count copies from the current position and insists on it.
  source.SetPosition(4);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(Content(part), "456");
  // The copy before this left the source at 7, with 3 bytes remaining of the 10 asked for.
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
    // Cuts the file from 8 bytes to 4 and pulls the position back from 8 to 4. The block then
    // closes the stream before the file is read by name.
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
  // With the common umask of 022 a new file gets 0644, so 0640 shows that the mode was carried
  // over from the old file.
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

// Makes the Nth operation of one kind fail with an error (every one with 0).
class TFault {
 public:
  // The hook is asked before an operation and answers with the error number to fail with, or 0 to
  // let it go on. Only operations of kind aOp are counted, starting from 1. The lambda holds this,
  // so the object must stay in place until its destructor clears the hook.
  TFault(TFileOp aOp, int aError, int aNth = 0) {
    SetFileFaultHook([=, this](TFileOp aAsked, const std::string&, const std::string&) {
      if (aAsked != aOp) return 0;
      ++fSeen;
      return aNth == 0 || fSeen == aNth ? aError : 0;
    });
  }
  ~TFault() { SetFileFaultHook({}); }
  int Seen() const { return fSeen; }

 private:
  int fSeen = 0;
};

// Sorted because a directory is listed in no particular order.
std::vector<std::string> Entries(const std::string& aFolder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(aFolder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whichever step fails (making the file beside, writing, syncing, renaming
// into place), the file keeps its old bytes, nothing else is left, and the
// error names the file, the cause in the person's words and that the old
// file was kept, with the system's error number for the caller.
TEST(SaveToFileAtomically, AFailedStepKeepsTheOldFileAndSaysWhy) {
  struct TCase {
    TFileOp op;
    int error;
    const char* cause;
  };
  const TCase cases[] = {
      {TFileOp::Create, EROFS, "The folder is read-only"},   {TFileOp::Create, EACCES, "Permission denied"},
      {TFileOp::Write, ENOSPC, "No space left on device"},   {TFileOp::Write, EDQUOT, "Disk quota exceeded"},
      {TFileOp::Sync, EIO, "Input/output error"},            {TFileOp::Rename, EROFS, "The folder is read-only"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.cause);
    // Without an old file the message must leave out the sentence about keeping it, and the folder
    // must end up empty.
    for (const bool had : {true, false}) {
      TempDir dir;
      const std::string name = dir.File("settings.json");
      if (had) std::ofstream(name) << "old content";
      std::string message;
      int error = 0;
      {
        // The inner block ends the fault before the folder and the file are inspected.
        const TFault fault(c.op, c.error);
        try {
          SaveToFileAtomically(name, "new", 3);
          ADD_FAILURE() << "no error";
        } catch (const EStreamError& e) {
          message = e.Message();
          error = FileErrorOf(e);
        }
      }
      EXPECT_EQ(error, c.error);
      std::string expected = "\"" + name + "\" was not saved: " + c.cause + ".";
      if (had) expected += " The file you had under this name is kept as it was.";
      EXPECT_EQ(message, expected);
      EXPECT_EQ(Entries(dir.File("")), had ? std::vector<std::string>{"settings.json"} : std::vector<std::string>{});
      if (had) {
        EXPECT_EQ(FileContent(name), "old content");
      }
    }
  }
}

// Across file systems a file is copied, in pieces, complete and synced
// before it takes a name; a copy that fails on a full disk says so (not "I/O
// error"), leaves the source and nothing beside the target. A named pipe is
// refused at once, not waited on.
TEST(TNewFile, TakesAFileFromAnotherFileSystemOrSaysWhyNot) {
  TempDir from;
  TempDir to;
  std::string bytes(300000, '\0');
  // The pattern repeats every 251 bytes, a prime, so a piece copied twice or to the wrong place by
  // a power-of-two buffer size would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  const std::string source = from.File("built.ttf");
  const std::string target = to.File("Two Pages.ttf");
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0604);
  // 0 means no write fails, since the count starts at 1. For 5 to fail, the copy must take at
  // least five writes, so it stops with part of the data already written.
  for (const int failingWrite : {0, 1, 5}) {
    SCOPED_TRACE(failingWrite);
    // Written anew each round, because a successful round removes the source.
    std::ofstream(source, std::ios::binary) << bytes;
    {
      // The first rename (onto the name taken beside) meets another file
      // system; then the Nth write finds the disk full.
      int writes = 0;
      SetFileFaultHook([&](TFileOp aOp, const std::string& aPath, const std::string&) {
        // The rename onto target itself is let through, so the final placing still works.
        if (aOp == TFileOp::Rename && aPath != target) return EXDEV;
        return aOp == TFileOp::Write && ++writes == failingWrite ? ENOSPC : 0;
      });
      try {
        TNewFile file(target);
        EXPECT_EQ(fs::path(file.Name()).parent_path(), fs::path(target).parent_path());
        file.TakeFrom(source);
        EXPECT_EQ(failingWrite, 0);
        // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
        EXPECT_TRUE(FileContent(file.Name()) == bytes);
        // The source must outlast the copy: it may go only once the target is in place.
        EXPECT_TRUE(fs::exists(source));
        EXPECT_EQ(PlaceFiles({TPlacement{&file, target, {}}}), "");
      } catch (const EStreamError& e) {
        EXPECT_NE(failingWrite, 0);
        EXPECT_EQ(FileErrorOf(e), ENOSPC);
        EXPECT_EQ(e.Message(), "\"" + target + "\" was not saved: No space left on device. "
                               "The file you had under this name is kept as it was.");
      }
      // The hook refers to the local counter, so it must be cleared before this block ends.
      SetFileFaultHook({});
    }
    if (failingWrite == 0) {
      EXPECT_TRUE(FileContent(target) == bytes);
      struct stat st{};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0604u);
      EXPECT_FALSE(fs::exists(source));
      // Puts the old content back for the rounds that fail.
      std::ofstream(target) << "old";
    } else {
      EXPECT_EQ(FileContent(target), "old");
      EXPECT_TRUE(FileContent(source) == bytes);
    }
    EXPECT_EQ(Entries(to.File("")), std::vector<std::string>{"Two Pages.ttf"});
  }
  const std::string pipe = from.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so
  // waiting would hang the test.
  EXPECT_THROW(CopyFileAtomically(pipe, target), EStreamError);
  EXPECT_EQ(FileContent(target), "old");
  EXPECT_EQ(Entries(to.File("")), std::vector<std::string>{"Two Pages.ttf"});
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
