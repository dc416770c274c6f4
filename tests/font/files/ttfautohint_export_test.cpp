// Saving a TrueType font with hinting runs the real ttfautohint.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/export/autohint_runner.h"
#include "font/files/export/font_options.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/system/autohint_runner.h"
#include "rtl/work_meter.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// While alive, PATH is aFolder alone: the runner finds the program by it.
// The process's own PATH comes back however the test ends.
class TPathOnly {
 public:
  explicit TPathOnly(const fs::path& aFolder) {
    const char* path = ::getenv("PATH");
    // The value is copied into a string at once, since the pointer from getenv need not survive
    // the setenv that follows. An unset PATH is saved as an empty string.
    fSaved = path ? path : "";
    ::setenv("PATH", aFolder.c_str(), 1);
  }
  ~TPathOnly() { ::setenv("PATH", fSaved.c_str(), 1); }
  // Copying is barred because each copy would set PATH again when it was destroyed.
  TPathOnly(const TPathOnly&) = delete;
  TPathOnly& operator=(const TPathOnly&) = delete;

 private:
  std::string fSaved;
};

// The default runner, with the switches the exporter added recorded.
class TSpyRunner : public TAutoHintRunner {
 public:
  // aArguments is held by reference, so the caller's vector must outlive the runner.
  explicit TSpyRunner(std::vector<std::string>& aArguments) : fInner(CreateTTFAutoHintRunner()), fArguments(aArguments) {}
  void HintFont(const std::string& aInput, const std::string& aOutput) override {
    // The switches are read here and not in the constructor, because the exporter can add them
    // only after the factory has handed it the runner.
    fArguments = fExtraArguments;
    fInner->ExtraArguments() = fExtraArguments;
    // The exporter sets its callbacks on this object, while the inner runner does the work, so
    // they must be passed on before the run starts.
    fInner->OnHintingProgress = OnHintingProgress;
    fInner->OnHintingDone = OnHintingDone;
    fInner->HintFont(aInput, aOutput);
  }
  bool WaitFor(int32_t aMilliseconds) override { return fInner->WaitFor(aMilliseconds); }
  void Terminate() override { fInner->Terminate(); }

 private:
  std::unique_ptr<TAutoHintRunner> fInner;
  std::vector<std::string>& fArguments;
};

class TTFAutoHintExport : public testing_support::FontDataTest {
 protected:
  void SetUp() override {
    fFolder = fs::path(::testing::TempDir()) / "ttfautohint-export";
    // Files left by a run that ended early are cleared first, so no check can pass on an old font.
    fs::remove_all(fFolder);
    fs::create_directories(fFolder);
  }
  void TearDown() override {
    // The factory's lambda refers to a local of the test body, which is gone by now, so it must
    // not stay installed.
    SetAutoHintRunnerFactory({});
    fs::remove_all(fFolder);
  }
  // An unhinted subset of DejaVu Sans, imported.
  void ImportSubset(TFontContainer& aFont) {
    const std::string source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(fs::exists(source)) << "run scripts/deps.sh";
    const std::string subset = (fFolder / "subset.ttf").string();
    // "ok" is printed only if the subsetter exits with success. --no-hinting matters: hinting
    // found in the export later cannot have come from DejaVu itself.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -m fontTools.subset " + source +
                         " --text='Hnoxae ' --no-hinting --output-file=" + subset + " 2>/dev/null && echo ok"),
              "ok\n");
    TOpenTypeImporter(aFont).ImportFromFile(subset);
  }
  fs::path fFolder;
};

TEST_F(TTFAutoHintExport, ASavedFontIsHintedByTtfautohint) {
  ASSERT_EQ(RunCommand("command -v ttfautohint >/dev/null && echo ok"), "ok\n") << "run scripts/deps.sh";
  TFontContainer font;
  ImportSubset(font);
  // The placeholder stays if the runner is never used, so an empty list later proves both that it
  // ran and that it got no switches.
  std::vector<std::string> arguments = {"not run"};
  SetAutoHintRunnerFactory([&] { return std::make_unique<TSpyRunner>(arguments); });
  TCustomTTFExportOptions options;
  options.IncludeHinting = tsvAlways;
  TOpenTypeExporter exporter(font, options, nullptr);
  // Progress may be reported from a thread of the runner's, so the lock guards the list.
  std::mutex lock;
  std::vector<int32_t> hinting;
  exporter.SetOnProgress([&](TObjectEx*, const std::string& aActivity, int32_t aPercentage, bool) {
    std::lock_guard<std::mutex> guard(lock);
    // Reports with no activity count only above 90, but named hinting reports count at any
    // percentage. One at 80 would thus be recorded and fail the minimum of 91 below.
    if (aActivity == "Generating hinting information..." || (aActivity.empty() && aPercentage > 90))
      hinting.push_back(aPercentage);
  });
  const std::string target = (fFolder / "hinted.ttf").string();
  exporter.ExportToFile(target);
  EXPECT_FALSE(exporter.DidHintingFail());
  EXPECT_TRUE(arguments.empty());  // a text font: no --symbol
  ASSERT_FALSE(hinting.empty());
  EXPECT_GE(*std::min_element(hinting.begin(), hinting.end()), 91);
  EXPECT_EQ(*std::max_element(hinting.begin(), hinting.end()), 99);
  // Table tags have four characters, hence the blank in 'cvt '. 0x6F is "o", one of the letters
  // kept in the subset, and its glyph must carry instructions of its own.
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "f = TTFont(sys.argv[1]); "
                       "print(all(t in f for t in ('fpgm', 'prep', 'cvt ')), "
                       "len(f['glyf'][f.getBestCmap()[0x6F]].program.getBytecode()) > 0)\" " +
                       target),
            "True True\n");
  EXPECT_EQ(RunCommand("ots-sanitize " + target + " >/dev/null 2>&1 && echo passed"), "passed\n");
}

TEST_F(TTFAutoHintExport, WithoutTheProgramTheFontIsSavedUnhinted) {
  TFontContainer font;
  ImportSubset(font);
  // The folder is never created, so the lookup finds no program. The optional allows PATH to be
  // restored before the end of the test.
  std::optional<TPathOnly> nothing(std::in_place, fFolder / "nothing");
  TCustomTTFExportOptions options;
  options.IncludeHinting = tsvAlways;
  TOpenTypeExporter exporter(font, options, nullptr);
  const std::string target = (fFolder / "plain.ttf").string();
  exporter.ExportToFile(target);
  nothing.reset();
  EXPECT_TRUE(exporter.DidHintingFail());
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "print('fpgm' in TTFont(sys.argv[1]))\" " + target),
            "False\n");
}

// The program's output is read on a thread of the runner's and kept there
// while the save waits for the run: it is memory of the save, charged to
// it as it grows. A program that writes 256 KB without a blank (one line of
// progress, kept whole until it ends) holds at least those bytes.
TEST_F(TTFAutoHintExport, TheProgramsOutputIsMemoryOfTheSave) {
  constexpr int64_t kOutput = 256 * 1024;
  const fs::path folder = fFolder / "bin";
  fs::create_directories(folder);
  const fs::path program = folder / "ttfautohint";
  {
    // The block closes the script before it is run: unwritten text would be lost, and Linux
    // refuses to execute a file still open for writing.
    std::ofstream script(program);
    // head and tr need full paths, as PATH will hold this folder alone. The exit status 1 makes
    // the run fail after its output is written.
    script << "#!/bin/sh\n/usr/bin/head -c " << kOutput << " /dev/zero | /usr/bin/tr '\\0' x\nexit 1\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  TFontContainer font;
  test_font::MakeTestFont(font);
  std::optional<TPathOnly> only(std::in_place, folder);
  TCustomTTFExportOptions options;
  options.IncludeHinting = tsvAlways;
  TOpenTypeExporter exporter(font, options, nullptr);
  int64_t held = 0;
  {
    // The meter has to live through the export and be read before the block ends, so the result is
    // kept outside.
    const TWorkMeter counting(TWorkMeter::Unbounded());
    exporter.ExportToFile((fFolder / "plain.ttf").string());
    held = counting.StepMemory(TWorkStep::HintingProgramOutput);
  }
  only.reset();
  EXPECT_TRUE(exporter.DidHintingFail());
  // 256 * 1024 is 262,144 bytes. This is a lower bound, as a growing buffer may hold more than its
  // text.
  EXPECT_GE(held, kOutput);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
