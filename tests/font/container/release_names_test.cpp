// Release names of glyphs and code points, the basic names a font proposes
// for a glyph position, and the export of code-point and glyph-name pairs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "container_test_support.h"
#include "font/container/glyph_name.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/streams.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// Empty glyph-name lists for each test; FillNameLists loads them as the
// data module's InitFontData does.
class ReleaseNames : public testing_support::FontDataTest {
 protected:
  void SetUp() override { fFont.BeginUpdate(); }
  void TearDown() override { fFont.EndUpdate(false); }

  static void FillNameLists() { testing_support::FontDataModule()->InitFontData(); }

  TGlyphContainer* Glyph(const std::string& aName, int32_t aCodepoint = -1) {
    TGlyphContainer* glyph = fFont.AddGlyph();
    glyph->SetName(aName);
    if (aCodepoint >= 0) fFont.AddCharacter(aCodepoint, glyph->GlyphIndex());
    return glyph;
  }
  static void AddComponent(TGlyphContainer& aGlyph, TGlyphContainer& aPlaced) {
    aGlyph.MainOutline()->Elements().AddComponent()->Component().ConnectGlyph(&aPlaced);
  }

  container_test::TGlyphNameListsScope fNameLists;
  TFontContainer fFont;
};

TEST_F(ReleaseNames, MappedGlyphsAreNamedByTheirCodePoint) {
  FillNameLists();
  const struct {
    int32_t Codepoint;
    const char* Name;
  } cases[] = {
      {0x41, "A"},          {0xC1, "Aacute"},  // the list's name at any length
      {0x1F600, "u1F600"},  {0x0, ".null"},  {0x0D, "nonmarkingreturn"},
      {0x09, "uni0009"},    {0x4E00, "uni4E00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Glyph("any", c.Codepoint)->ReleaseName(), c.Name) << c.Codepoint;
  // Private use has no code-point name: the own name, cleaned.
  EXPECT_EQ(Glyph("my glyph", 0xE000)->ReleaseName(), "my_glyph");
}

TEST_F(ReleaseNames, WithoutNameListsCodePointsGiveUniAndUForms) {
  EXPECT_EQ(Glyph("A", 0x41)->ReleaseName(), "uni0041");
  EXPECT_EQ(ReleaseNameOfCodepoint(0x10FFFD), "u10FFFD");
  EXPECT_EQ(ReleaseNameOfCodepoint(0xF8FF), "");
  EXPECT_EQ(ReleaseNameOfCodepoint(0xD800), "");
  EXPECT_EQ(ReleaseNameOfCodepoint(0x110000), "");
}

TEST_F(ReleaseNames, UnmappedLigaturesAreNamedByTheirComponents) {
  FillNameLists();
  Glyph("f", 0x66);
  Glyph("i", 0x69);
  Glyph("Aacute", 0xC1);
  Glyph("b", 0x62);
  Glyph("lam-ar", 0x644);
  Glyph("alef-ar", 0x627);
  Glyph("grin", 0x1F600);
  EXPECT_EQ(Glyph("f_f_i.liga")->ReleaseName(), "f_f_i.liga");
  // Aacute is longer than five characters: the code point's "uni" form.
  EXPECT_EQ(Glyph("Aacute_b")->ReleaseName(), "uni00C1_b");
  // Neighbouring BMP components share one "uni"; the script part goes.
  EXPECT_EQ(Glyph("lam_alef-ar.fina")->ReleaseName(), "uni06440627.fina");
  EXPECT_EQ(Glyph("grin_f")->ReleaseName(), "u1F600_f");
  // Without a glyph of that name, a component is read as a glyph name.
  EXPECT_EQ(Glyph("uni0041.alt")->ReleaseName(), "A.alt");
  // A component that stands for no code point: the cleaned own name.
  EXPECT_EQ(Glyph("f_zz.ss01")->ReleaseName(), "f_zz.ss01");
  EXPECT_EQ(Glyph("f_uniE000")->ReleaseName(), "f_uniE000");
}

TEST_F(ReleaseNames, CompositeNames) {
  Glyph("A", 0x41);
  Glyph("acutecomb", 0x301);
  Glyph("mathA", 0x1D400);
  TGlyphContainer* pua = Glyph("logo.ss01", 0xE000);
  struct TCase {
    std::vector<int32_t> Members;  // glyph indexes
    const char* Name;
  };
  for (const TCase& c : {TCase{{0, 1}, "uni00410301"}, TCase{{0}, "u0041.alt"}, TCase{{0, 2}, "u0041_u1D400"},
                         TCase{{0, 3}, "u0041_logo"}}) {
    TGlyphContainer* composite = Glyph("");
    for (const int32_t member : c.Members) AddComponent(*composite, *fFont.Glyph(member));
    EXPECT_EQ(composite->CompositeReleaseName(), c.Name);
    // Unnamed, the composite name is the release name.
    EXPECT_EQ(composite->ReleaseName(), c.Name);
  }
  EXPECT_EQ(pua->CompositeReleaseName(), "");
  // A composite name no shorter than the own name loses to it.
  TGlyphContainer* named = Glyph("Aacute.x");
  AddComponent(*named, *fFont.Glyph(0));
  AddComponent(*named, *fFont.Glyph(1));
  EXPECT_EQ(named->ReleaseName(), "Aacute.x");
  // A shorter one wins over the cleaned own name.
  TGlyphContainer* longer = Glyph("Acomposed_zz");
  AddComponent(*longer, *fFont.Glyph(0));
  AddComponent(*longer, *fFont.Glyph(1));
  EXPECT_EQ(longer->ReleaseName(), "uni00410301");
}

TEST_F(ReleaseNames, CompositeMembersInACycleEndTheName) {
  TGlyphContainer* a = Glyph("");
  TGlyphContainer* b = Glyph("");
  AddComponent(*a, *b);
  AddComponent(*b, *a);
  EXPECT_EQ(a->CompositeReleaseName(), ".alt");
}

TEST_F(ReleaseNames, BasicNamesByPositionAndCodePoint) {
  TGlyphContainer* notdef = Glyph("x");
  container_test::AddBox(*notdef, 0, 0, 100, 100);
  Glyph("x");  // empty, advance 0
  Glyph("x")->Layers().DefaultMaster()->Metrics().InitAW(500);
  Glyph("x");  // glyph 3: empty, advance 0
  Glyph("x", 0x09);
  Glyph("x", 0x41);
  EXPECT_EQ(fFont.GenerateGlyphNameBasic(0), ".notdef");
  EXPECT_EQ(fFont.GenerateGlyphNameBasic(1), ".null");
  EXPECT_EQ(fFont.GenerateGlyphNameBasic(2), "nonmarkingreturn");
  EXPECT_EQ(fFont.GenerateGlyphNameBasic(3), "");
  EXPECT_EQ(fFont.GenerateGlyphNameBasic(4), "nonmarkingreturn");
  EXPECT_EQ(fFont.GenerateGlyphNameBasic(5), "");
  FillNameLists();
  EXPECT_EQ(fFont.GenerateGlyphNameBasic(5), "A");
  EXPECT_THROW(fFont.GenerateGlyphNameBasic(6), EArgumentOutOfRangeException);

  TGlyphContainer* fi = Glyph("whatever");
  AddComponent(*fi, *Glyph("ff", 0x66));
  AddComponent(*fi, *Glyph("ii", 0x69));
  EXPECT_EQ(fFont.GenerateGlyphNameBasicCo(fi->GlyphIndex()), "f_i");
  EXPECT_EQ(fFont.GenerateGlyphNameBasicCo(5), "");  // mapped
}

TEST_F(ReleaseNames, CodepointGlyphNamePairs) {
  for (const auto& [codepoint, name] : std::vector<std::pair<int32_t, std::string>>{
           {0x0D, "CR"}, {0x41, "A"}, {0x42, ""}, {0xE8, "uni00e8"}, {0xE9, "uni00E9"},
           {0xFC, "\xC3\xBC"}, {0xE000, "pua"}, {0x1F600, "grin"}})
    Glyph(name, codepoint);
  const std::string path = (fs::path(::testing::TempDir()) / "pairs.txt").string();
  std::ofstream(path) << "old content that is longer than the new one, all of it replaced";
  fFont.StoreCodepointGlyphNamePairs(path);
  EXPECT_EQ(LoadFileBytes(path), "0041;A\r\n00E8;uni00e8\r\n00FC;\xFC\r\n1F600;grin\r\n");
  fs::remove(path);
}

// fontTools' reading of glyph names gives back the code point of every
// release name of a code point, and the characters of composed names.
TEST_F(ReleaseNames, FontToolsReadsReleaseNamesBack) {
  const fs::path file = fs::path(::testing::TempDir()) / "release_names.txt";
  const auto check = [&file](const std::string& aLabel) {
    std::string text;
    text.reserve(16 << 20);
    for (int32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      const std::string name = ReleaseNameOfCodepoint(cp);
      if (cp >= 0xE000 && cp <= 0xF8FF) {
        EXPECT_EQ(name, "") << cp;
        continue;
      }
      if (!IsValidScalarValue(cp)) continue;
      text += std::to_string(cp) + ' ' + name + '\n';
    }
    std::ofstream(file) << text;
    const std::string result = testing_support::RunCommandTrimmed(
        "/usr/bin/python3 -c \"import sys; from fontTools.agl import toUnicode; n = 0; bad = []\n"
        "for l in open(sys.argv[1]):\n"
        "  c, name = l.split(); n += 1\n"
        "  if toUnicode(name) != chr(int(c)): bad.append(name)\n"
        "print(n, bad[:5])\" " +
        file.string());
    EXPECT_EQ(result, "1105664 []") << aLabel;
  };
  check("empty lists");
  FillNameLists();
  check("after InitFontData");

  Glyph("f", 0x66);
  Glyph("lam", 0x644);
  Glyph("alef", 0x627);
  Glyph("grin", 0x1F600);
  TGlyphContainer* composite = Glyph("");
  AddComponent(*composite, *fFont.Glyph(1));
  AddComponent(*composite, *fFont.Glyph(2));
  std::string names;
  for (TGlyphContainer* glyph : {Glyph("f_lam_alef_grin.liga"), composite}) names += " " + glyph->ReleaseName();
  EXPECT_EQ(names, " f_uni06440627_u1F600.liga uni06440627");
  EXPECT_EQ(testing_support::RunCommandTrimmed(
                "/usr/bin/python3 -c \"import sys; from fontTools.agl import toUnicode; "
                "print([[hex(ord(c)) for c in toUnicode(n)] for n in sys.argv[1:]])\"" + names),
            "[['0x66', '0x644', '0x627', '0x1f600'], ['0x644', '0x627']]");
  fs::remove(file);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
