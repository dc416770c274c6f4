// The light font readers and TrueType collections: kinds, names and styles
// of font files, and collection members written as fonts of their own.

#include "font/files/web/open_type_light.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/font_data_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// Tag goes into the directory as it stands, so it must be exactly four characters: another length
// shifts every record after it.
struct TTestTable {
  std::string Tag;
  std::string Data;
};

// Big-endian, low 16 bits kept: 5000 becomes 0x13 0x88. The brace list builds a string of exactly
// two characters, so zero bytes stay in it.
std::string U16(int aValue) { return {static_cast<char>((aValue >> 8) & 0xFF), static_cast<char>(aValue & 0xFF)}; }
std::string U32(uint32_t aValue) { return U16(static_cast<int>(aValue >> 16)) + U16(static_cast<int>(aValue & 0xFFFF)); }

// An sfnt font of the given tables, padded to aMinSize bytes.
std::string Sfnt(uint32_t aVersion, const std::vector<TTestTable>& aTables, size_t aMinSize = 200) {
  // Four bytes of version, the table count and three zeroed search fields make the 12 bytes that
  // the table offsets count on.
  std::string header = U32(aVersion) + U16(static_cast<int>(aTables.size())) + U16(0) + U16(0) + U16(0);
  std::string data;
  // The data begins after the header and one 16-byte record per table: byte 28 for one table, 92
  // for five.
  const size_t start = 12 + 16 * aTables.size();
  for (const TTestTable& table : aTables) {
    // The checksum is left zero. Offsets count from the start of the file, while the length is the
    // unpadded one: with five tables, a first one of 54 bytes gets offset 92 and length 54, and
    // the second starts at 92 + 56 = 148.
    header += table.Tag + U32(0) + U32(static_cast<uint32_t>(start + data.size())) +
              U32(static_cast<uint32_t>(table.Data.size()));
    data += table.Data;
    while (data.size() % 4 != 0) data.push_back('\0');
  }
  std::string font = header + data;
  // The font only ever grows here; an aMinSize of 0 keeps its exact size.
  if (font.size() < aMinSize) font.resize(aMinSize, '\0');
  return font;
}

// Writes one platform 3 record per encoding, in the order given. The zero offsets lead back to the
// cmap's own start and no subtable follows, so this suits tests of the encoding choice, not of
// character mapping.
std::string Cmap(const std::vector<int>& aEncodings) {
  std::string cmap = U16(0) + U16(static_cast<int>(aEncodings.size()));
  for (const int e : aEncodings) cmap += U16(3) + U16(e) + U32(0);
  return cmap;
}

// The temporary stream closes at the end of its statement, so the bytes are on disk before the
// path is returned. Binary mode keeps line-feed bytes from being translated on platforms that do
// so.
std::string WriteFile(const fs::path& aPath, const std::string& aBytes) {
  std::ofstream(aPath, std::ios::binary) << aBytes;
  return aPath.string();
}

class LightReaders : public testing_support::FontDataTest {
 protected:
  void SetUp() override {
    fFolder = fs::path(::testing::TempDir()) / "light-readers";
    // The folder name is fixed, so what an interrupted run left behind is cleared before the test
    // starts; the checks for absent files depend on it.
    fs::remove_all(fFolder);
    fs::create_directories(fFolder);
  }
  void TearDown() override { fs::remove_all(fFolder); }
  fs::path fFolder;
};

TEST_F(LightReaders, ValidityAndKindsOfSmallFonts) {
  const TTestTable head{"head", std::string(54, '\0')};
  struct TValid {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // With its data padded, the font of five tables takes 92 + 56 + 16 = 164 bytes and that of six
  // 108 + 56 + 20 = 184. Sfnt fills both up to 200, so c.fon and d.fon have the same size and
  // differ in their tables alone.
  std::vector<TTestTable> five(5, TTestTable{"xxxx", "ab"});
  five[0] = head;
  std::vector<TTestTable> six = five;
  six.push_back({"yyyy", "cd"});
  // The expected results set two limits: 199 bytes are too few and 200 enough, and under the .fon
  // extension five tables are too few and six enough. The unknown version 0x12345678 passes as
  // .otf but not as .fon.
  const std::vector<TValid> validity = {
      {"a.ttf", Sfnt(0x00010000, {head}, 199).substr(0, 199), false},
      {"b.otf", Sfnt(0x12345678, {head}, 200), true},
      {"c.fon", Sfnt(0x00010000, five), false},
      {"d.fon", Sfnt(0x00010000, six), true},
      {"e.fon", Sfnt(0x12345678, six), false},
  };
  for (const TValid& c : validity) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size() >= 199, true);
    EXPECT_EQ(TOpenTypeLight::IsValidOpenTypeFont(WriteFile(fFolder / c.name, c.bytes)), c.valid);
  }
  EXPECT_FALSE(TOpenTypeLight::IsValidOpenTypeFont((fFolder / "missing.ttf").string()));

  struct TKind {
    const char* what;
    std::vector<TTestTable> tables;
    TFontDataType kind;
    int32_t encoding;
  };
  // All these fonts carry version 0x00010000, so the kind has to come from which tables are
  // present: even the font without glyf counts as CFF. The two cmap cases list encoding 10 last
  // and then first, and it is passed over both times; -1 stands where there is no cmap.
  const std::vector<TKind> kinds = {
      {"encodings 0 and 10", {{"cmap", Cmap({0, 10})}, {"glyf", "x"}, head}, fdtTrueType, 0},
      {"encodings 10 and 1", {{"cmap", Cmap({10, 1})}, {"glyf", "x"}, head}, fdtTrueType, 1},
      {"DSIG alone", {{"DSIG", "x"}, {"glyf", "x"}, head}, fdtOpenTypeTT, -1},
      {"fvar", {{"fvar", "x"}, {"glyf", "x"}, head}, fdtOpenTypeTTVar, -1},
      {"no glyf", {head}, fdtOpenTypeCFF, -1},
  };
  for (const TKind& c : kinds) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream;
    stream.WriteBuffer(Sfnt(0x00010000, c.tables));
    // Writing leaves the position at the end, and the reader starts from the current position.
    stream.SetPosition(0);
    TOpenTypeLight light;
    light.ExtractFontInfoFromStream(stream);
    EXPECT_EQ(light.GeneralFontInfoItem().FVFontType, c.kind);
    EXPECT_EQ(light.PrefPlatformSpecificEncodingID(), c.encoding);
  }
  // A record past the end.
  std::string broken = Sfnt(0x00010000, {head});
  // The length field is 12 bytes into the first record, which itself follows the 12-byte header.
  // The table then claims bytes 28 to 5028 of a 200-byte file.
  broken.replace(12 + 12, 4, U32(5000));
  TMemoryStream stream;
  stream.WriteBuffer(broken);
  stream.SetPosition(0);
  TOpenTypeLight light;
  EXPECT_THROW(light.ExtractFontInfoFromStream(stream), FontException);
}

// Kind, names, weight and selection as fontTools reads them.
std::string FontToolsInfo(const std::string& aFont, int aNumber = -1) {
  // The path enters the shell command unquoted, so it must hold no spaces. A negative number
  // becomes 0, the first font; bit 0 of fsSelection is the italic flag.
  return RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                    "f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2])); n = f['name']; "
                    "print(n.getDebugName(4), n.getDebugName(1), n.getDebugName(2), f['OS/2'].usWeightClass, "
                    "f['OS/2'].fsSelection & 1)\" " +
                    aFont + " " + std::to_string(aNumber < 0 ? 0 : aNumber));
}

// Fields, spaces and the closing newline follow the Python print above, since the two strings are
// compared whole.
std::string OurInfo(const TGeneralFontInfoItem& aItem) {
  return aItem.FullFontName() + " " + aItem.FontFamilyName() + " " + aItem.FontStyle() + " " +
         std::to_string(aItem.Weight) + " " + std::to_string(aItem.Italic != 0 ? 1 : 0) + "\n";
}

TEST_F(LightReaders, RealFontsReadAsFontToolsReadsThem) {
  const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string withFvar = (fFolder / "fvar.ttf").string();
  // The added fvar has no axes or instances, so the copy differs from DejaVu Sans in kind but
  // keeps its names. With stderr discarded, "ok" appears only if the script succeeded.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont, newTable; "
                       "f = TTFont(sys.argv[1]); f['fvar'] = newTable('fvar'); f['fvar'].axes = []; "
                       "f['fvar'].instances = []; f.save(sys.argv[2])\" " +
                       dejaVu + " " + withFvar + " 2>/dev/null && echo ok"),
            "ok\n");
  struct TCase {
    std::string font;
    TFontDataType kind;
    std::string registry;
  };
  // The registry suffix is coarser than the kind: three different kinds end in "(TrueType)", and
  // the CFF font alone in "(OpenType)".
  const std::vector<TCase> cases = {
      {"/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf", fdtTrueType, "Humor Sans (TrueType)"},
      {dejaVu, fdtOpenTypeTT, "DejaVu Sans (TrueType)"},
      {"/usr/share/fonts/opentype/freefont/FreeSans.otf", fdtOpenTypeCFF, "FreeSans (OpenType)"},
      {withFvar, fdtOpenTypeTTVar, "DejaVu Sans (TrueType)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.font);
    ASSERT_TRUE(fs::exists(c.font)) << "run scripts/deps.sh test";
    ASSERT_TRUE(TOpenTypeLight::IsValidOpenTypeFont(c.font));
    TOpenTypeLight light;
    light.ExtractFontInfoFromFile(c.font);
    EXPECT_EQ(light.GeneralFontInfoItem().FVFontType, c.kind);
    EXPECT_EQ(light.GeneralFontInfoItem().FontNameForRegistry(), c.registry);
    EXPECT_EQ(OurInfo(light.GeneralFontInfoItem()), FontToolsInfo(c.font));
  }
}

TEST_F(LightReaders, CollectionsListAndExtractTheirMembers) {
  const std::string ttc = (fFolder / "three.ttc").string();
  // Subsetting to six letters keeps the collection small; the names come from three different
  // fonts, so a mix-up of members shows.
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
                       ttc + " 2>/dev/null && echo ok"),
            "ok\n");
  int32_t members = 0;
  ASSERT_TRUE(TTrueTypeCollection::IsValidTrueTypeCollection(ttc, members));
  EXPECT_EQ(members, 3);
  EXPECT_FALSE(TOpenTypeLight::IsValidOpenTypeFont(ttc));
  TTrueTypeCollection collection;
  collection.ExtractFontInfoFromFile(ttc);
  // An assertion, because the loop below indexes three items.
  ASSERT_EQ(collection.TheGeneralFontInfoList.Count(), 3);
  for (int32_t j = 0; j < 3; ++j) {
    const TGeneralFontInfoItem& item = collection.TheGeneralFontInfoList.GetGeneralFontInfo(j);
    EXPECT_EQ(item.FVFontType, fdtTrueTypeCollectionTT);
    // Each item gives the joined name of the whole collection, while its own names are compared on
    // the next line.
    EXPECT_EQ(item.FontNameForRegistry(), "DejaVu Sans & DejaVu Sans Bold & DejaVu Serif (TrueType)");
    EXPECT_EQ(OurInfo(item), FontToolsInfo(ttc, j)) << j;
  }

  // Member 2 alone.
  std::vector<std::pair<std::string, int32_t>> reports;
  collection.FOnProgress = [&](TTrueTypeCollection*, const std::string& aText, int32_t aPercentage) {
    reports.emplace_back(aText, aPercentage);
  };
  collection.TheGeneralFontInfoList.GetGeneralFontInfo(2).Selected = true;
  const fs::path out = fFolder / "out";
  fs::create_directories(out);
  collection.SaveExtractedTrueTypeFontsToFileFromFile(ttc, out.string(), "m");
  // Comparing the whole list also checks that the two unselected members report nothing.
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, int32_t>>{{"Extract font DejaVu Serif", 33},
                                                                    {"Saving font file m2.ttf", 66}}));
  // Files are numbered by the member's place in the collection, not by how many were saved: the
  // single file is m2, not m0.
  EXPECT_TRUE(fs::exists(out / "m2.ttf"));
  EXPECT_FALSE(fs::exists(out / "m0.ttf"));

  // Members beyond a shorter item list are never selected.
  TTrueTypeCollection shortList;
  // One unselected item stands against three members in the file, so members 1 and 2 have no item
  // to look up.
  shortList.TheGeneralFontInfoList.Add().Selected = false;
  const fs::path none = fFolder / "none";
  fs::create_directories(none);
  shortList.SaveExtractedTrueTypeFontsToFileFromFile(ttc, none.string(), "m");
  EXPECT_TRUE(fs::is_empty(none));

  // All of them, checked against fontTools' reading of the collection.
  for (int32_t j = 0; j < 3; ++j) collection.TheGeneralFontInfoList.GetGeneralFontInfo(j).Selected = true;
  // The same folder is used again, so m2.ttf is written a second time.
  collection.SaveExtractedTrueTypeFontsToFileFromFile(ttc, out.string(), "m");
  const fs::path script = fFolder / "check.py";
  // The words of a font with a correct checkSumAdjustment add up to 0xB1B0AFBA, and unpacking them
  // fails unless the file length is a multiple of four. Bytes 8 to 11 of head hold that
  // adjustment, which depends on the whole file, so they are left out of the comparison. The name
  // table is compared by its decoded records, as its bytes may be laid out differently.
  std::ofstream(script) << "import sys, struct\n"
                           "from fontTools.ttLib import TTFont\n"
                           "ttc, folder = sys.argv[1], sys.argv[2]\n"
                           "for j in range(3):\n"
                           "    path = '%s/m%d.ttf' % (folder, j)\n"
                           "    data = open(path, 'rb').read()\n"
                           "    total = sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF\n"
                           "    f = TTFont(path, checkChecksums=2)\n"
                           "    s = TTFont(ttc, fontNumber=j)\n"
                           "    n = struct.unpack('>H', data[4:6])[0]\n"
                           "    tags = [data[12 + 16 * i:16 + 16 * i].decode('latin-1') for i in range(n)]\n"
                           "    order = sorted(f.reader.tables.items(), key=lambda kv: kv[1].offset)\n"
                           "    same = all(f.reader[t] == s.reader[t] for t in tags if t not in ('head', 'name'))\n"
                           "    head = f.reader['head'][:8] == s.reader['head'][:8] and "
                           "f.reader['head'][12:] == s.reader['head'][12:]\n"
                           "    names = sorted((r.nameID, r.platformID, r.toUnicode()) for r in f['name'].names) == "
                           "sorted((r.nameID, r.platformID, r.toUnicode()) for r in s['name'].names)\n"
                           "    print(hex(total), tags == sorted(tags), [t for t, _ in order[:4]], same, head, names, "
                           "sorted(tags) == sorted(s.reader.keys()))\n";
  const std::string line = "0xb1b0afba True ['head', 'hhea', 'maxp', 'OS/2'] True True True True\n";
  // Stderr is merged in, so a Python traceback shows up in the failed comparison.
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + script.string() + " " + ttc + " " + out.string() + " 2>&1"),
            line + line + line);
  for (int32_t j = 0; j < 3; ++j) {
    const std::string file = (out / ("m" + std::to_string(j) + ".ttf")).string();
    EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n") << j;
  }
}

TEST_F(LightReaders, BrokenCollectionsReadNothing) {
  // A member count of 0x40000000 in a 300-byte file.
  std::string bytes = "ttcf" + U32(0x00010000) + U32(0x40000000);
  // At four bytes an offset, 0x40000000 members need 2^32 bytes, a product that wraps to 0 in 32
  // bits and would then seem to fit. After the 12-byte header there is room for just 72 offsets.
  bytes.resize(300, '\0');
  const std::string file = WriteFile(fFolder / "big.ttc", bytes);
  int32_t members = -1;
  EXPECT_FALSE(TTrueTypeCollection::IsValidTrueTypeCollection(file, members));
  TTrueTypeCollection collection;
  // Expected to return without throwing and to leave the list empty, unlike the light reader's
  // exception for a record past the end.
  collection.ExtractFontInfoFromFile(file);
  EXPECT_EQ(collection.TheGeneralFontInfoList.Count(), 0);
  collection.SaveExtractedTrueTypeFontsToFileFromFile(file, fFolder.string(), "x");
  EXPECT_FALSE(fs::exists(fFolder / "x0.ttf"));
  // A member without a head table is written without an adjustment.
  TTrueTypeCollectionFont member;
  TMemoryStream source;
  // A minimum size of 0 leaves out the padding, so the source is exactly 32 bytes.
  source.WriteBuffer(Sfnt(0x00010000, {{"abcd", "1234"}}, 0));
  source.SetPosition(0);
  member.LoadFromStream(source);
  TMemoryStream written;
  member.SaveToStream(written);
  // Header, one directory record and the four data bytes: nothing is added in place of the absent
  // head.
  EXPECT_EQ(written.Size(), 12 + 16 + 4);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
