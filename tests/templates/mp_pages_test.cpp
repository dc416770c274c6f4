#include "templates/recognition/mp_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "platform/image_codecs.h"
#include "platform/temp_files.h"
#include "platform/image_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using test_support::FileBytes;
using test_support::TTempFolder;

namespace fs = std::filesystem;

// Points the temporary folder at a folder of the test's own (each test runs
// in a process of its own).
class MPPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* previous = std::getenv("TMPDIR")) fPrevious = previous;
    ::setenv("TMPDIR", fTemp.Path().c_str(), 1);
  }
  void TearDown() override {
    if (fPrevious.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", fPrevious.c_str(), 1);
    }
  }
  // The files in the process's folder of the temporary folder.
  size_t TempFileCount() const {
    const fs::path folder = fTemp.Path() / TempFolderNameOfProcess(::getpid());
    if (!fs::exists(folder)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
  }
  TTempFolder fTemp;
  std::string fPrevious;
};

TBitmap32 Picture(int32_t aWidth, int32_t aHeight) {
  TBitmap32 b(aWidth, aHeight);
  for (int32_t i = 0; i < aWidth * aHeight; ++i) b.Bits()[i] = Color32(static_cast<uint8_t>(i * 7), 100, 200, 0x40);
  return b;
}

TEST_F(MPPages, CountCreatesInvalidPagesAndSelectsTheFirst) {
  TMPPages pages;
  EXPECT_EQ(pages.ItemIndex, -1);
  EXPECT_FALSE(pages.Valid());
  EXPECT_FALSE(pages.AllValid());
  pages.SetCount(3);
  EXPECT_EQ(pages.Count(), 3);
  EXPECT_EQ(pages.ItemIndex, 0);
  EXPECT_FALSE(pages.GetItem(2).Valid());
  EXPECT_FALSE(pages.GetItem(2).Changed());
  EXPECT_THROW(pages.GetItem(3), EListError);
  EXPECT_THROW(pages.GetItem(-1), EListError);

  pages.GetItem(0).SaveTemp(Picture(4, 3));
  EXPECT_TRUE(pages.Valid());  // only the first page counts
  EXPECT_FALSE(pages.AllValid());
  pages.GetItem(1).SaveTemp(Picture(4, 3));
  pages.GetItem(2).SaveTemp(Picture(4, 3));
  EXPECT_TRUE(pages.AllValid());
  EXPECT_EQ(TempFileCount(), 3u);

  pages.SetCount(0);
  EXPECT_EQ(pages.Count(), 0);
  EXPECT_EQ(pages.ItemIndex, -1);
  EXPECT_EQ(TempFileCount(), 0u);  // every temporary copy deleted
}

TEST_F(MPPages, SaveTempWritesANewPngAndDropsTheOldCopy) {
  TMPPage page;
  page.SetOrgFilename("/scans/page1.jpg");
  page.Modified();
  EXPECT_TRUE(page.Changed());
  const TBitmap32 picture = Picture(6, 5);
  page.SaveTemp(picture);
  EXPECT_TRUE(page.Valid());
  EXPECT_FALSE(page.Changed());
  EXPECT_EQ(page.Width(), 6);
  EXPECT_EQ(page.Height(), 5);
  EXPECT_EQ(page.OrgFilename(), "/scans/page1.jpg");
  const fs::path first = page.TmpFilename();
  EXPECT_EQ(first.parent_path(), fTemp.Path() / TempFolderNameOfProcess(::getpid()));
  const std::string name = first.filename().string();
  ASSERT_EQ(name.size(), 11u);
  EXPECT_EQ(name.substr(0, 2), "QV");
  EXPECT_EQ(name.substr(7), ".png");
  EXPECT_TRUE(std::all_of(name.begin() + 2, name.begin() + 7, [](char c) { return c >= '0' && c <= '9'; }));
  const int number = std::stoi(name.substr(2, 5));
  EXPECT_GE(number, 10000);
  EXPECT_LE(number, 89999);

  // A PNG of the picture, opaque, without a resolution.
  const std::vector<uint8_t> bytes = FileBytes(first.string());
  EXPECT_EQ(DetectImageFormat(bytes.data(), bytes.size()), TImageFormat::ifPng);
  TBitmap32 back;
  TImageResolution resolution;
  LoadImageFile(first.string(), back, &resolution);
  EXPECT_EQ(resolution.DpiX, 0);
  for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(back.Bits()[i], picture.Bits()[i] | 0xFF000000u);

  page.Modified();
  page.SaveTemp(Picture(2, 2));
  EXPECT_NE(page.TmpFilename(), first.string());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(TempFileCount(), 1u);

  // A copy deleted behind the page's back is no error.
  fs::remove(page.TmpFilename());
  page.Clear();
  EXPECT_FALSE(page.Valid());
}

TEST_F(MPPages, SaveTempFailureLeavesThePageAsItWas) {
  TMPPage page;
  page.SaveTemp(Picture(2, 2));
  const std::string before = page.TmpFilename();
  ::setenv("TMPDIR", (fTemp.Path() / "gone").c_str(), 1);
  EXPECT_THROW(page.SaveTemp(Picture(3, 3)), EStreamError);
  EXPECT_EQ(page.TmpFilename(), before);
  EXPECT_EQ(page.Width(), 2);
  EXPECT_TRUE(fs::exists(before));
}

// A run of the program holding loaded pages, played by this test executable
// started again: it stores three pages, reports their files, and holds them
// until its standard input ends.
class TPagesRun {
 public:
  explicit TPagesRun(const std::string& aTempFolder) {
    int report[2];
    int input[2];
    // Only the ends a process needs stay open in it: a run that held the
    // writing end of its own input would wait for ever.
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0) return;
    ::setenv("QUILLANE_PAGES_RUN_FD", std::to_string(report[1]).c_str(), 1);
    ::setenv("QUILLANE_PAGES_RUN_TMPDIR", aTempFolder.c_str(), 1);
    const std::string exe = "/proc/" + std::to_string(::getpid()) + "/exe";
    fPid = ::fork();
    if (fPid == 0) {
      ::dup2(input[0], 0);
      ::fcntl(report[1], F_SETFD, 0);
      ::execl(exe.c_str(), exe.c_str(), "--gtest_filter=MPPages.TheHandwritingIsTheUsersAloneAndAKilledRunLeavesNone",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::unsetenv("QUILLANE_PAGES_RUN_FD");
    ::unsetenv("QUILLANE_PAGES_RUN_TMPDIR");
    ::close(report[1]);
    ::close(input[0]);
    fInput = input[1];
    FILE* lines = ::fdopen(report[0], "r");
    char buffer[4096];
    while (lines != nullptr && std::fgets(buffer, sizeof buffer, lines) != nullptr) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (line == "ready") break;
      if (fSandbox.empty())
        fSandbox = line;
      else
        Files.push_back(line);
    }
    if (lines != nullptr) std::fclose(lines);
  }
  ~TPagesRun() {
    End();
    // The test sandbox of a killed run was not removed by it.
    std::error_code ignored;
    if (!fSandbox.empty()) fs::remove_all(fSandbox, ignored);
  }
  TPagesRun(const TPagesRun&) = delete;
  TPagesRun& operator=(const TPagesRun&) = delete;

  pid_t Pid() const { return fPid; }
  void Kill() {
    if (fPid > 0) ::kill(fPid, SIGKILL);
    End();
  }
  // Ends the run as a person closing the program would.
  void End() {
    if (fInput >= 0) ::close(fInput);
    fInput = -1;
    if (fPid > 0) ::waitpid(fPid, nullptr, 0);
    fPid = -1;
  }
  std::vector<std::string> Files;

 private:
  pid_t fPid = -1;
  int fInput = -1;
  std::string fSandbox;
};

mode_t PermissionsOf(const std::string& aPath) {
  struct stat st {};
  return ::stat(aPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// The page images show the person's handwriting: only the user can read
// them while the program runs, and what a killed run left is gone after the
// next start's sweep, while a running instance keeps its pages.
TEST_F(MPPages, TheHandwritingIsTheUsersAloneAndAKilledRunLeavesNone) {
  if (const char* fd = std::getenv("QUILLANE_PAGES_RUN_FD")) {
    ::setenv("TMPDIR", std::getenv("QUILLANE_PAGES_RUN_TMPDIR"), 1);
    TMPPages pages;
    pages.SetCount(3);
    for (int32_t i = 0; i < 3; ++i) pages.GetItem(i).SaveTemp(Picture(4, 3));
    std::string report = fs::path(std::getenv("XDG_CONFIG_HOME")).parent_path().string() + "\n";
    for (int32_t i = 0; i < 3; ++i) report += pages.GetItem(i).TmpFilename() + "\n";
    report += "ready\n";
    const int out = std::atoi(fd);
    ASSERT_EQ(::write(out, report.data(), report.size()), static_cast<ssize_t>(report.size()));
    ::close(out);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return;
  }
  TPagesRun killed(fTemp.Path().string());
  TPagesRun running(fTemp.Path().string());
  ASSERT_EQ(killed.Files.size(), 3u);
  ASSERT_EQ(running.Files.size(), 3u);
  for (const TPagesRun* run : {&killed, &running}) {
    const fs::path folder = fTemp.Path() / TempFolderNameOfProcess(run->Pid());
    EXPECT_EQ(PermissionsOf(folder.string()), 0700u);
    for (const std::string& file : run->Files) {
      EXPECT_EQ(fs::path(file).parent_path(), folder);
      EXPECT_EQ(PermissionsOf(file), 0600u) << file;
    }
  }

  const fs::path killedFolder = fs::path(killed.Files[0]).parent_path();
  killed.Kill();
  EXPECT_TRUE(fs::exists(killed.Files[0]));
  SweepTempFolders();
  EXPECT_FALSE(fs::exists(killedFolder));
  for (const std::string& file : running.Files) EXPECT_TRUE(fs::exists(file)) << file;

  // A run that ends normally takes its folder with it.
  const fs::path runningFolder = fs::path(running.Files[0]).parent_path();
  running.End();
  EXPECT_FALSE(fs::exists(runningFolder));
}

TEST_F(MPPages, SaveBitmapWritesEachFormat) {
  const TBitmap32 picture = Picture(5, 4);
  const std::string stem = fTemp.File("t");
  SaveBitmap32As(picture, stem + ".bmp", kSaveFormatBmp, 300);
  SaveBitmap32As(picture, stem + ".gif", kSaveFormatGif, 300);
  SaveBitmap32As(picture, stem + ".jpg", kSaveFormatJpeg, 300);
  SaveBitmap32As(picture, stem + ".png", kSaveFormatPng, 300);
  SaveBitmapAs(picture, stem + ".none", 4, 300);
  SaveBitmapAs(picture, stem + ".neg", -1, 300);
  EXPECT_FALSE(fs::exists(stem + ".none"));
  EXPECT_FALSE(fs::exists(stem + ".neg"));

  const std::vector<uint8_t> bmp = FileBytes(stem + ".bmp");
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 38, bmp.begin() + 46),
            (std::vector<uint8_t>{0x23, 0x2E, 0, 0, 0x23, 0x2E, 0, 0}));  // 11811 twice
  const std::vector<uint8_t> jpeg = FileBytes(stem + ".jpg");
  EXPECT_EQ(std::vector<uint8_t>(jpeg.begin() + 13, jpeg.begin() + 18), (std::vector<uint8_t>{1, 1, 0x2C, 1, 0x2C}));
  const std::vector<uint8_t> gif = FileBytes(stem + ".gif");
  const std::string comment = "Quillane Template";
  EXPECT_NE(std::search(gif.begin(), gif.end(), comment.begin(), comment.end()), gif.end());
  // PNG: a pHYs chunk of 11811 dots per metre both ways, right after the header.
  const std::vector<uint8_t> png = FileBytes(stem + ".png");
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + 33, png.begin() + 54),
            (std::vector<uint8_t>{0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1, 0x78, 0xA5,
                                  0x3F, 0x76}));

  // The 24-bit files hold the colours, opaque.
  for (const char* extension : {".bmp", ".gif", ".png"}) {
    TBitmap32 back;
    LoadImageFile(stem + extension, back);
    EXPECT_EQ(back.Pixel(4, 3), picture.Pixel(4, 3) | 0xFF000000u) << extension;
  }
  // Without a resolution the BMP fields stay 0 and a PNG has no pHYs; an
  // existing file is replaced.
  SaveBitmapAs(picture, stem + ".bmp", kSaveFormatBmp, -1);
  EXPECT_EQ(FileBytes(stem + ".bmp")[38], 0);
  SaveBitmapAs(picture, stem + ".png", kSaveFormatPng, -1);
  const std::vector<uint8_t> bare = FileBytes(stem + ".png");
  const std::string phys = "pHYs";
  EXPECT_EQ(std::search(bare.begin(), bare.end(), phys.begin(), phys.end()), bare.end());
  EXPECT_THROW(SaveBitmapAs(picture, fTemp.File("missing/t.png"), kSaveFormatPng, -1), EStreamError);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
