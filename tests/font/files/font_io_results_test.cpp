// Real fonts read, named and written: pinned digests of the glyph names an
// import gives and of the bytes a .ttf export writes. The reading and
// writing roads are tuned for speed; these catch any change of result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr const char* kFreeSans = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
constexpr const char* kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

// FNV-1a, 64 bits, in hexadecimal.
std::string ResultDigest(const std::string& aBytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : aBytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string GlyphNamesOf(const TFontContainer& aFont) {
  std::string names;
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i) names += aFont.Glyph(i)->Name() + "\n";
  return names;
}

std::string ExportedTTF(TFontContainer& aFont) {
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(aFont, options, nullptr);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// The glyph-name lists filled as the program fills them at start-up, so
// that the names come from the production list.
class FontIOResults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::EnsureFontData();
    testing_support::FontDataModule()->InitFontData();
  }
  static void TearDownTestSuite() { testing_support::ReleaseFontData(); }
};

TEST_F(FontIOResults, RealFontsImportAndExportAsPinned) {
  struct TCase {
    const char* File;
    int32_t Glyphs;
    const char* Names;
    const char* Bytes;
  };
  for (const TCase& c : {TCase{kDejaVuSans, 6253, "67e5f5b38d1a259e", "82c80c37a9db89d8"},
                         TCase{kNotoSans, 3317, "b401cfd57e2bce7b", "1dc3a366b189cde0"},
                         TCase{kFreeSans, 6272, "bb8684f09307a2fc", "fa64c3030eda4607"}}) {
    SCOPED_TRACE(c.File);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(c.File);
    EXPECT_EQ(font.GlyphCount(), c.Glyphs);
    EXPECT_EQ(ResultDigest(GlyphNamesOf(font)), c.Names);
    EXPECT_EQ(ResultDigest(ExportedTTF(font)), c.Bytes);
  }
}

// Without glyph names (post format 3) the import names every glyph from
// its code points and from the substitutions that produce it.
TEST_F(FontIOResults, GlyphsWithoutNamesAreNamedAsPinned) {
  struct TCase {
    const char* File;
    const char* Names;
  };
  const fs::path dir = fs::path(::testing::TempDir()) / "font-io-unnamed";
  fs::create_directories(dir);
  for (const TCase& c : {TCase{kNotoSans, "9ba72b5b4dc02111"}, TCase{kAmiri, "86fff3f09568bdc7"}}) {
    SCOPED_TRACE(c.File);
    const fs::path unnamed = dir / fs::path(c.File).filename();
    const std::string output = testing_support::RunCommand(
        "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
        "f['post'].formatType = 3.0; f.save(sys.argv[2])\" " +
        std::string(c.File) + " " + unnamed.string() + " 2>&1");
    ASSERT_TRUE(fs::exists(unnamed)) << output;
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(unnamed.string());
    EXPECT_EQ(ResultDigest(GlyphNamesOf(font)), c.Names);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
