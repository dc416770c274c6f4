// The installed-family test on fonts the test installs into the process:
// copies of DejaVu Sans renamed with fontTools.
#include <gtest/gtest.h>

#include <QFontDatabase>

#include "app/controls/font_helper.h"
#include "platform/temp_dir.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A copy of a DejaVu face under a new family and style name.
std::string RenamedFont(const testing::TTempDir& aDir, const std::string& aSource, const std::string& aFamily,
                        const std::string& aStyle) {
  const std::string target = aDir / (aFamily + ".ttf");
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1]); n = f['name']\n"
      "for i in (1, 2, 3, 4, 6, 16, 17): n.removeNames(nameID=i)\n"
      "fam, sty = sys.argv[3], sys.argv[4]\n"
      "for i, v in ((1, fam), (2, sty), (3, fam + ' ' + sty), (4, fam + ' ' + sty), "
      "(6, (fam + '-' + sty).replace(' ', ''))):\n"
      "    n.setName(v, i, 3, 1, 0x409)\n"
      "f.save(sys.argv[2])\n";
  const std::string output = testing_support::RunCommand("/usr/bin/python3 -c \"" + script + "\" '/usr/share/fonts/truetype/dejavu/" +
                                                         aSource + "' '" + target + "' '" + aFamily + "' '" + aStyle + "' 2>&1");
  EXPECT_EQ(output, "");
  EXPECT_GE(QFontDatabase::addApplicationFont(QString::fromStdString(target)), 0) << aFamily;
  return target;
}

TEST(FontHelper, FamiliesByBoldnessSlantAndTheFirst31Characters) {
  testing::TTempDir dir;
  RenamedFont(dir, "DejaVuSans-Bold.ttf", "Quillane Bold Only", "Bold");
  RenamedFont(dir, "DejaVuSans.ttf", "Quillane Family Test Thirty One", "Book");
  RenamedFont(dir, "DejaVuSans-Oblique.ttf", "Quillane Slant Test", "Oblique");
  struct TCase {
    const char* Name;
    bool Bold;
    bool Italic;
    bool Exists;
  };
  for (const TCase& c : {
           TCase{"Quillane Bold Only", false, false, false},
           {"Quillane Bold Only", true, false, true},
           {"Quillane Bold Only", true, true, false},
           // 40 characters are compared by their first 31; 30 are another name.
           {"Quillane Family Test Thirty One123456789", false, false, true},
           {"Quillane Family Test Thirty On", false, false, false},
           // An oblique face counts as italic.
           {"Quillane Slant Test", false, true, true},
           {"Quillane Slant Test", false, false, false},
           {"quillane slant test", false, true, true},
           {"Quillane No Such Family", false, false, false},
           {"", false, false, false},
       })
    EXPECT_EQ(TFontHelper::FontExists(c.Name, c.Bold, c.Italic), c.Exists) << c.Name << " " << c.Bold << c.Italic;
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
