// A font made through the container, exported whole as a TrueType font and
// read by the sanitizer, fontTools, FreeType and HarfBuzz; and what the
// preparation of the working font keeps and removes.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/glyph/glyph_layers.h"
#include "runtime/settings/application_settings.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

// The glyph-name lists as the running program creates them (empty), or
// loaded from Debian's aglfn.txt; the previous lists come back afterwards.
class TGlyphNames_Scope {
 public:
  explicit TGlyphNames_Scope(bool aLoadAglfn)
      : fGlyphList(std::move(GlyphList)), fLegacy(std::move(GlyphNamesLegacy)), fNew(std::move(GlyphNamesNew)) {
    testing_support::ResetGlyphNameLists();
    if (aLoadAglfn) GlyphList->LoadFromFile("/usr/share/aglfn/aglfn.txt");
  }
  ~TGlyphNames_Scope() {
    GlyphList = std::move(fGlyphList);
    GlyphNamesLegacy = std::move(fLegacy);
    GlyphNamesNew = std::move(fNew);
  }

 private:
  std::unique_ptr<TGlyphNames> fGlyphList;
  std::unique_ptr<TLegacyGlyphNameList> fLegacy;
  std::unique_ptr<TGlyphNames> fNew;
};

// The export settings a test changes come back afterwards.
class TSettingsScope {
 public:
  ~TSettingsScope() {
    AppSettings().FontExportForceNotdef = fForceNotdef;
    AppSettings().FontExportExcludeUnusedGlyphs = fExcludeUnused;
  }

 private:
  bool fForceNotdef = AppSettings().FontExportForceNotdef;
  bool fExcludeUnused = AppSettings().FontExportExcludeUnusedGlyphs;
};

std::string Exported(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions, const std::string& aName) {
  TOpenTypeExporter exporter(aFont, aOptions, nullptr);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  const fs::path path = fs::path(::testing::TempDir()) / aName;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::streamsize>(stream.Size()));
  return path.string();
}

// Decompiles every table with fontTools and answers the number of warnings
// logged, then one line per query.
std::string FontTools(const std::string& aFont, const std::string& aQueries) {
  const fs::path script = fs::path(::testing::TempDir()) / "truetype_export_check.py";
  std::ofstream(script) << "import sys, logging\n"
                           "from fontTools.ttLib import TTFont\n"
                           "warnings = []\n"
                           "class H(logging.Handler):\n"
                           "    def emit(self, r): warnings.append(r.getMessage())\n"
                           "logging.getLogger('fontTools').addHandler(H())\n"
                           "logging.getLogger('fontTools').setLevel(logging.WARNING)\n"
                           "f = TTFont(sys.argv[1])\n"
                           "for tag in f.keys():\n"
                           "    f[tag]\n"
                           "print(len(warnings), warnings)\n"
                           "exec(sys.argv[2])\n";
  return RunCommand("/usr/bin/python3 " + script.string() + " " + aFont + " \"" + aQueries + "\" 2>&1");
}

class TrueTypeExport : public testing_support::FontDataTest {};

TEST_F(TrueTypeExport, TheTestFontIsAWorkingTrueTypeFont) {
  ASSERT_TRUE(fs::exists("/usr/share/aglfn/aglfn.txt")) << "run scripts/deps.sh test";
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsRelease;
  std::string file;
  {
    TGlyphNames_Scope lists(false);
    file = Exported(font, options, "quillane-test.ttf");
  }
  // The caller's font is not touched.
  EXPECT_EQ(font.GlyphCount(), 5);
  EXPECT_EQ(font.Glyph(0)->Name(), "A");

  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  EXPECT_EQ(FontTools(file,
                      "print(' '.join(f.getGlyphOrder()))\n"
                      "print(hex(f['glyf']['uni0044'].components[0].flags & 0x200))\n"
                      "print(f['head'].indexToLocFormat, f['maxp'].numGlyphs, f['hhea'].numberOfHMetrics)"),
            "0 []\n.notdef uni0041 uni0042 uni0043 uni0044 uni0020\n0x0\n0 6 6\n");
  EXPECT_EQ(RunCommandTrimmed("hb-shape --no-glyph-names " + file + " ABCD"),
            "[1=0+600|2=1+620|3=2+640|4=3+640]");

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 6);
  EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 1u);
  auto points = [&](FT_UInt aGlyph) {
    EXPECT_EQ(FT_Load_Glyph(face, aGlyph, FT_LOAD_NO_SCALE), 0);
    const FT_Outline& outline = face->glyph->outline;
    return std::vector<FT_Vector>(outline.points, outline.points + outline.n_points);
  };
  const std::vector<FT_Vector> c = points(3);
  const std::vector<FT_Vector> d = points(4);
  ASSERT_EQ(c.size(), d.size());
  ASSERT_FALSE(c.empty());
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(d[i].x, c[i].x + 20);
    EXPECT_EQ(d[i].y, c[i].y);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  TGlyphNames_Scope lists(true);
  const std::string named = Exported(font, options, "quillane-test-aglfn.ttf");
  EXPECT_EQ(FontTools(named, "print(' '.join(f.getGlyphOrder()))"), "0 []\n.notdef A B C D space\n");
}

}  // namespace
}  // namespace quillane
