// The global font-data module: the lists it creates and frees, the data
// InitFontData loads (built-in copies and files in the settings folder) and
// the production glyph names derived from the Unicode database.
#include "font/container/unicode/global_font_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "font/container/unicode/font_vendors.h"
#include "font/container/unicode/glyph_name_derivation.h"
#include "font/container/unicode/mirroring_and_joining.h"
#include "font/container/unicode/unicode_blocks.h"
#include "font/container/unicode/unicode_names.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/glyph_names.h"
#include "runtime/services/system_utils.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

TEST(GlobalFontData, CreatesAndFreesEveryGlobal) {
  {
    TdmGlobalNon module;
    ASSERT_TRUE(UnicodeOMPL && UnicodeArabicShapingEntries && UnicodeScripts && UnicodeNames && UnicodeBlocks &&
                UnicodePlanes && FontVendors && GlyphList && GlyphNamesLegacy && GlyphNamesNew);
    EXPECT_EQ(UnicodeOMPL->Count() + UnicodeArabicShapingEntries->Count() + UnicodeScripts->Count() +
                  UnicodeNames->Count() + UnicodeBlocks->Count() + UnicodePlanes->Count() + FontVendors->Count() +
                  GlyphList->Count() + GlyphNamesLegacy->Count() + GlyphNamesNew->Count(),
              0);
    EXPECT_EQ(CodePageResources, &module.CodePages());
    EXPECT_EQ(module.FeatureTags().Count(), 0);
    EXPECT_EQ(GlyphNameOfCodepointEx(0x41, ""), "u0041");

    // A second module is refused and leaves the first one's lists alone.
    const TUnicodeNames* names = UnicodeNames.get();
    EXPECT_THROW(TdmGlobalNon second, Exception);
    EXPECT_EQ(UnicodeNames.get(), names);
    EXPECT_EQ(CodePageResources, &module.CodePages());
  }
  EXPECT_FALSE(UnicodeOMPL || UnicodeArabicShapingEntries || UnicodeScripts || UnicodeNames || UnicodeBlocks ||
               UnicodePlanes || FontVendors || GlyphList || GlyphNamesLegacy || GlyphNamesNew);
  EXPECT_EQ(CodePageResources, nullptr);
  EXPECT_EQ(GlyphNameOfCodepointEx(0x41, ""), "");
  // Gone, a module can be made again.
  TdmGlobalNon again;
  EXPECT_TRUE(GlyphList);
}

// The module as at start-up, then InitFontData with the files the test
// puts into the settings folder.
class InitFontData : public testing_support::FontDataTest {
 protected:
  void TearDown() override {
    for (const std::string& file : fFiles) fs::remove(file);
  }

  std::string PutFile(const std::string& aName, const std::string& aContent) {
    const std::string path = TSystemUtils::GetSettingsFolder() + "/" + aName;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << aContent;
    fFiles.push_back(path);
    return path;
  }

  static TdmGlobalNon& Module() { return *testing_support::FontDataModule(); }

  std::vector<std::string> fFiles;
};

TEST_F(InitFontData, BuiltInCopies) {
  Module().InitFontData();
  EXPECT_EQ(GlyphList->Count(), 586);
  EXPECT_EQ(NewGlyphNameOfLegacy("fj"), "f_j");
  EXPECT_EQ(NewGlyphNameOfLegacy("fft"), "f_f_t");
  EXPECT_EQ(NewGlyphNameOfLegacy("breveacutecomb.case"), "brevecomb_acutecomb.case");
  EXPECT_EQ(GlyphNamesLegacy->Count(), 34);
  EXPECT_EQ(UnicodeOMPL->Count(), 428);  // BidiMirroring.txt of Unicode 15.0
  EXPECT_EQ(FontVendors->Count(), 8);    // the built-in list holds no rows yet
  EXPECT_EQ(FontVendors->GetVendor("OV  "), "Orvanta");
  EXPECT_EQ(UnicodeBlocks->Count(), 327);  // the start-up fill stays without a Blocks.txt
  EXPECT_EQ(Module().PreviewText().Count(), 0);

  // One name for every record whose name holds no ">", sorted, in the
  // characters glyph names may hold.
  int32_t named = 0;
  for (int32_t i = 0; i < UnicodeNames->Count(); ++i)
    if ((*UnicodeNames)[i].UnicodeName.find('>') == std::string::npos) ++named;
  EXPECT_EQ(named, 34823);
  ASSERT_EQ(GlyphNamesNew->Count(), named);
  EXPECT_TRUE(GlyphNamesNew->SortedByCodepoint());
  for (int32_t i = 0; i < GlyphNamesNew->Count(); ++i) {
    const TGlyphName& entry = GlyphNamesNew->GetItem(i);
    if (i > 0) {
      ASSERT_LT(GlyphNamesNew->GetItem(i - 1).Codepoint, entry.Codepoint);
    }
    ASSERT_FALSE(entry.GlyphName.empty()) << entry.Codepoint;
    ASSERT_EQ(entry.GlyphName.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
              std::string::npos)
        << entry.GlyphName;
  }

  const struct {
    int32_t Codepoint;
    const char* Name;
  } names[] = {
      {0x0100, "Amacron"},           {0x0410, "A-cyrl"},
      {0xFE91, "beh-arab.init"},     {0x2160, "Oneromannumeral"},
      {0x2183, "Onehundredreversedromannumeral"},
      {0x0127, "hbar"},              {0x0141, "Lslash"},
      {0x0301, "acutecomb"},         {0x1F30D, "globeeuropeafrica"},
      {0x1F6AD, "nosmoking"},        {0x00A7, "section"},
      {0x0132, "IJ"},                {0x0000, ""},
  };
  for (const auto& n : names) {
    const TUnicodeMapping* mapping = UnicodeNames->GetUnicodeCodePointInfo(n.Codepoint);
    ASSERT_NE(mapping, nullptr) << n.Codepoint;
    EXPECT_EQ(GlyphNameForUnicodeMapping(*mapping), n.Name) << std::hex << n.Codepoint;
    EXPECT_EQ(GlyphNamesNew->GetGlyphName(n.Codepoint), n.Name) << std::hex << n.Codepoint;
  }

  GlyphList->Clear();
  EXPECT_EQ(GlyphNameForUnicodeMapping(*UnicodeNames->GetUnicodeCodePointInfo(0x41)), "A");
  EXPECT_EQ(GlyphNameForUnicodeMapping(*UnicodeNames->GetUnicodeCodePointInfo(0xA7)), "sectionsign");
}

TEST_F(InitFontData, GlyphListMatchesFontTools) {
  Module().InitFontData();
  std::ostringstream pairs;
  for (int32_t cp = 0; cp <= 0xFFFF; ++cp) {
    const std::string name = GlyphNameFromAGL(cp);
    if (!name.empty()) pairs << cp << ' ' << name << '\n';
  }
  const fs::path file = fs::path(::testing::TempDir()) / "agl_pairs.txt";
  std::ofstream(file) << pairs.str();
  // The glyph list for new fonts holds BMP code points only; every pair of
  // ours must be fontTools' and every pair of fontTools' ours.
  const std::string result = testing_support::RunCommand(
      "/usr/bin/python3 -c \"import sys; from fontTools.agl import UV2AGL; "
      "ours = dict((int(c), n) for c, n in (l.split() for l in open(sys.argv[1]))); "
      "print('same' if ours == UV2AGL else sorted(set(ours.items()) ^ set(UV2AGL.items()))[:5])\" " +
      file.string());
  EXPECT_EQ(result, "same\n");
}

TEST_F(InitFontData, FilesInTheSettingsFolder) {
  PutFile("glyphnamesnew.dat", "0100;Amac\n");
  PutFile("vendor.dat", "; own list\nZZZZ Zed\n");
  PutFile("Unicode/Blocks.txt", "0000..007F; Basic Latin\n0080..00FF; Latin-1 Supplement\n");
  Module().InitFontData();
  EXPECT_EQ(GlyphNamesNew->GetGlyphName(0x100), "Amac");
  EXPECT_EQ(GlyphNamesNew->GetGlyphName(0x101), "amacron");
  EXPECT_TRUE(GlyphNamesNew->SortedByCodepoint());
  EXPECT_EQ(FontVendors->GetVendor("ZZZZ"), "Zed");
  EXPECT_EQ(FontVendors->Count(), 9);
  EXPECT_EQ(UnicodeBlocks->Count(), 2);
  EXPECT_EQ(UnicodePlanes->Count(), 1);
}

TEST_F(InitFontData, PreviewTextIsWrittenBackOnlyWhereFound) {
  const std::string path = TSystemUtils::GetSettingsFolder() + "/preview.txt";
  Module().SaveSettings();
  EXPECT_FALSE(fs::exists(path));

  PutFile("preview.txt", "first\nsecond\n");
  Module().InitFontData();
  ASSERT_EQ(Module().PreviewText().Count(), 2);
  Module().PreviewText().Add("third");
  Module().SaveSettings();
  EXPECT_NE(LoadFileBytes(path).find("third"), std::string::npos);

  fs::permissions(path, fs::perms::owner_read);
  EXPECT_NO_THROW(Module().SaveSettings());
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// The word rules on records made for the case.
TEST(GlyphNameDerivation, WordRules) {
  const auto named = [](int32_t aCodepoint, const char* aName, TGeneralCategory aCategory) {
    TUnicodeMapping m;
    m.UnicodeValue = aCodepoint;
    m.UnicodeName = aName;
    m.GeneralCategory = aCategory;
    return GlyphNameFromUnicodeName(m);
  };
  // Without script ranges no script name is removed and no suffix added.
  EXPECT_EQ(named(0x1F6AC, "CIGARETTE SYMBOL", gcOtherSymbol), "cigarette");
  EXPECT_EQ(named(0x1F3FB, "EMOJI MODIFIER FITZPATRICK TYPE-1-2", gcModifierSymbol), "em12");
  EXPECT_EQ(named(0x10, "<control>", gcControl), "");
  EXPECT_EQ(named(0x41, "CAPITAL LETTER A WITH DOT ABOVE", gcUppercaseLetter), "Adotaccent");
  EXPECT_EQ(UpperCaseFirstLetter("abc"), "Abc");
  EXPECT_EQ(GetExceptionGlyphName(0xA0), "nbspace");
  EXPECT_EQ(GetExceptionGlyphName(0x41), "");

  // A script name as part of a longer word stays; the whole word goes.
  testing_support::EnsureFontData();
  EXPECT_EQ(named(0x0410, "CYRILLICX CAPITAL LETTER CYRILLIC A", gcUppercaseLetter), "Cyrillicxa-cyrl");
  // Descriptors follow the letter.
  EXPECT_EQ(named(0x0250, "LATIN SMALL LETTER TURNED A", gcLowercaseLetter), "aturned");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
