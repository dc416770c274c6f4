// The list of installed fonts over a sandbox fonts folder.

#include "font/files/install/installed_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_facts.h"
#include "runtime/threads/main_thread_queue.h"
#include "support/font_data_fixture.h"
#include "support/sandbox_fontconfig.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// Each test starts with a fonts folder of five files: three single fonts of different kinds, a
// collection of three faces, and a text file named like a font. The four real font files hold six
// fonts, the numbers the update test counts on.
class InstalledFonts : public testing_support::FontDataTest {
 protected:
  void SetUp() override {
    testing::UseSandboxFontconfig();
    // The folder is emptied here and removed after each test, so XDG_DATA_HOME must be set by now
    // and must point into the sandbox.
    fFonts = fs::path(::getenv("XDG_DATA_HOME")) / "fonts";
    fs::remove_all(fFonts);
    fs::create_directories(fFonts);
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/opentype/freefont/FreeSans.otf",
                             "/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf"}) {
      ASSERT_TRUE(fs::exists(file)) << "run scripts/deps.sh test";
      fs::copy_file(file, fFonts / fs::path(file).filename());
    }
    std::ofstream(fFonts / "x.ttf") << "not a font";
    // Three faces are cut down to six letters and saved as one collection file. Python's error
    // output is dropped and ok is printed just when the script succeeds, so comparing the output
    // checks the exit status as well.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys\n"
                         "from fontTools.ttLib import TTFont, TTCollection\n"
                         "from fontTools import subset\n"
                         "fonts = []\n"
                         "for name in ('DejaVuSans', 'DejaVuSans-Bold', 'DejaVuSerif'):\n"
                         "    f = TTFont('/usr/share/fonts/truetype/dejavu/' + name + '.ttf')\n"
                         "    s = subset.Subsetter(subset.Options())\n"
                         "    s.populate(text='Hnoxae')\n"
                         "    s.subset(f)\n"
                         "    fonts.append(f)\n"
                         "c = TTCollection()\n"
                         "c.fonts = fonts\n"
                         "c.save(sys.argv[1])\" " +
                         (fFonts / "three.ttc").string() + " 2>/dev/null && echo ok"),
              "ok\n");
  }
  void TearDown() override { fs::remove_all(fFonts); }

  // Runs an update to its end (a minute at most), running the collector's
  // calls to the main thread.
  void RunUpdate(TInstalledFonts& aFonts) {
    aFonts.Update();
    const auto start = std::chrono::steady_clock::now();
    while (aFonts.Updating() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) CheckSynchronize(10);
    // A failed ASSERT leaves just this helper, so after a timeout the calling test goes on with
    // the failure recorded.
    ASSERT_FALSE(aFonts.Updating());
  }
  fs::path fFonts;
};

TEST_F(InstalledFonts, AnUpdateListsTheFontsOfTheInstalledFiles) {
  TActiveFontFiles files;
  files.ReadAll();
  std::vector<std::string> listed;
  // Each line is cut at its last colon, so a colon inside a path does no harm. Links are resolved,
  // and sorting and dropping repeats give the order in which Files() must list the paths.
  std::stringstream fcList(RunCommand("fc-list : file"));
  for (std::string line; std::getline(fcList, line);)
    listed.push_back(fs::weakly_canonical(line.substr(0, line.rfind(':'))).string());
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  EXPECT_EQ(files.Files(), listed);
  // Five files are in the folder, but x.ttf is not counted.
  EXPECT_EQ(files.Count(), 4);

  TInstalledFonts fonts;
  int32_t updated = 0;
  fonts.fOnUpdated = [&](TObjectEx*) { ++updated; };
  RunUpdate(fonts);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(fonts.NumberOfFilesFound(), 4);
  // A multiset compares the fonts without regard to their order in the list. The number is the
  // face's place in a collection, from 0, or -1 for a file that holds a single font.
  std::multiset<std::string> kinds;
  for (int32_t i = 0; i < fonts.Count(); ++i) {
    const TFontItem* item = fonts.GetSafeItem(i);
    kinds.insert(item->FontTypeToString() + " " + std::to_string(item->CollectionIndex));
  }
  EXPECT_EQ(kinds, (std::multiset<std::string>{"OpenType TT -1", "OpenType CFF -1", "TrueType -1",
                                                "OpenType Collection TT 0", "OpenType Collection TT 1",
                                                "OpenType Collection TT 2"}));
  EXPECT_EQ(fonts.GetSafeItem(-1), nullptr);
  EXPECT_EQ(fonts.GetSafeItem(fonts.Count()), nullptr);

  // The family in other case is another family.
  const TFontItem* dejaVu = nullptr;
  for (int32_t i = 0; i < fonts.Count(); ++i)
    if (fonts.GetSafeItem(i)->FVFontType == fdtOpenTypeTT) dejaVu = fonts.GetSafeItem(i);
  ASSERT_NE(dejaVu, nullptr);
  EXPECT_EQ(fonts.FindSimilar(dejaVu->FileName, -1, *dejaVu), dejaVu);
  TBaseFontItem other;
  other.Assign(*dejaVu);
  other.FontFamilyName = "DEJAVU SANS";
  EXPECT_EQ(fonts.FindSimilar(dejaVu->FileName, -1, other), nullptr);

  // A file gone: its item goes, the others stay the same objects.
  std::vector<const TFontItem*> kept;
  // The pointers of the five other fonts are gathered before the update; comparing addresses
  // afterwards shows that their items were not rebuilt.
  for (int32_t i = 0; i < fonts.Count(); ++i)
    if (fonts.GetSafeItem(i)->FontFamilyName != "Humor Sans") kept.push_back(fonts.GetSafeItem(i));
  fs::remove(fFonts / "Humor-Sans.ttf");
  RunUpdate(fonts);
  EXPECT_EQ(updated, 2);
  ASSERT_EQ(fonts.Count(), 5);
  for (int32_t i = 0; i < fonts.Count(); ++i)
    EXPECT_NE(std::find(kept.begin(), kept.end(), fonts.GetSafeItem(i)), kept.end());
}

TEST_F(InstalledFonts, UnreadableFilesGiveNoItemsOrAnErrorItem) {
  TRegistryFontFileItem text((fFonts / "x.ttf").string());
  text.ProcessFiles();
  EXPECT_TRUE(text.Items().empty());
  // A name record that points past the end of the font.
  const fs::path broken = fFonts / "broken.ttf";
  // The table count is at byte 4 and the 16-byte records start at byte 12, each with the table's
  // length in its last four bytes. The script sets the length of the name table to the size of the
  // whole file, so counted from the table's offset it runs past the last byte.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys, struct\n"
                       "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                       "n = struct.unpack('>H', data[4:6])[0]\n"
                       "for i in range(n):\n"
                       "    r = 12 + 16 * i\n"
                       "    if data[r:r + 4] == b'name': data[r + 12:r + 16] = struct.pack('>I', len(data))\n"
                       "open(sys.argv[2], 'wb').write(data)\" " +
                       (fFonts / "DejaVuSans.ttf").string() + " " + broken.string() + " && echo ok"),
            "ok\n");
  TRegistryFontFileItem item(broken.string());
  item.ProcessFiles();
  // Plain text gives no item at all, but a font that fails while it is read gives one, marked as
  // an error and with the index of a single font.
  ASSERT_EQ(item.Items().size(), 1u);
  EXPECT_EQ(item.Items()[0]->FVFontType, fdtError);
  EXPECT_EQ(item.Items()[0]->CollectionIndex, -1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
