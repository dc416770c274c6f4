// The variation importer on hand-built tables: what each reader accepts,
// refuses and makes of the data, and hostile files that must end quickly
// with a clear error.
#include "font/files/import/var_importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "font/files/import/open_type_importer.h"
#include "font/variation/interpolators.h"
#include "font/variation/style_attributes.h"
#include "font/variation/variation_axes.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// Big-endian table bytes.
class TBytes16 {
 public:
  TBytes16& U16(uint32_t aValue) {
    WriteUInt16BE(*fStream, aValue);
    return *this;
  }
  TBytes16& U8(uint32_t aValue) {
    WriteUInt8(*fStream, aValue);
    return *this;
  }
  TBytes16& U32(uint32_t aValue) {
    WriteUInt32BE(*fStream, aValue);
    return *this;
  }
  TBytes16& Fixed(double aValue) {
    WriteFixed(*fStream, aValue);
    return *this;
  }
  TBytes16& Tag(const char* aTag) {
    WriteTag(*fStream, aTag);
    return *this;
  }
  TBytes16& F2Dot14(double aValue) {
    WriteF2Dot14(*fStream, aValue);
    return *this;
  }
  TMemoryStream& Stream() {
    fStream->SetPosition(0);
    return *fStream;
  }

 private:
  std::unique_ptr<TMemoryStream> fStream = std::make_unique<TMemoryStream>();
};

// fvar with the given axes (tag, min, default, max) and instance records of
// aInstanceSize bytes (coordinates in user space).
TBytes16 Fvar(std::initializer_list<std::tuple<const char*, double, double, double>> aAxes,
              std::initializer_list<std::vector<double>> aInstances, int32_t aExtra = 0, int32_t aMajor = 1) {
  const int32_t n = static_cast<int32_t>(aAxes.size());
  TBytes16 b;
  b.U16(aMajor).U16(0).U16(16).U16(2).U16(n).U16(20).U16(static_cast<uint32_t>(aInstances.size())).U16(4 * n + 4 + aExtra);
  for (auto [tag, min, def, max] : aAxes) b.Tag(tag).Fixed(min).Fixed(def).Fixed(max).U16(0).U16(256);
  uint32_t name = 300;
  for (const auto& coordinates : aInstances) {
    b.U16(name).U16(0);
    for (double c : coordinates) b.Fixed(c);
    if (aExtra == 2) b.U16(name + 100);
    ++name;
  }
  return b;
}

class VarImporter : public ::testing::Test {
 protected:
  VarImporter() {
    test_font::MakeTestFont(fFont);
    fFont.VarInstances().Clear();
  }
  // The axes read; the default master (made before them) moves to the
  // axes' defaults.
  void ReadFvar(TBytes16 aBytes) {
    fImporter.LoadFromStreamFvar(aBytes.Stream());
    TVarCoordinates defaults;
    for (int32_t a = 0; a < fFont.VariationAxes().Count(); ++a)
      defaults.Add(static_cast<float>(fFont.VariationAxes().Items(a).defaultValue));
    if (TFontMaster* master = fFont.FontMasters().DefaultMaster()) master->SetCoordinates(defaults);
  }
  template <class F>
  std::string ErrorOf(F aCall) {
    try {
      aCall();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  TFontContainer fFont;
  TVarImporter fImporter{&fFont};
};

TEST_F(VarImporter, FvarAxesInstancesAndVersion) {
  EXPECT_EQ(ErrorOf([&] { ReadFvar(Fvar({}, {}, 0, 2)); }), "Unknown fvar table version (2.0)");
  ReadFvar(Fvar({{"wght", 100, 400, 900}, {"wdth", 75, 100, 125}}, {{400, 100}, {900, 75}}));
  ASSERT_EQ(fFont.VariationAxes().Count(), 2);
  EXPECT_EQ(fFont.VariationAxes().Items(1).minValue, 75);
  EXPECT_EQ(fFont.VariationAxes().Items(0).axisNameID, 256);
  ASSERT_EQ(fFont.VarInstances().Count(), 2);
  EXPECT_EQ(fFont.VarInstances().Items(1).fCoordinates[1], 75);
  EXPECT_EQ(fFont.VarInstances().Items(1).SubfamilyNameID, 301);
  EXPECT_EQ(fFont.VarInstances().Items(1).PostScriptNameID, -1);

  TFontContainer other;
  TVarImporter named(&other);
  TBytes16 bytes = Fvar({{"wght", 100, 400, 900}}, {{400}}, 2);
  named.LoadFromStreamFvar(bytes.Stream());
  EXPECT_EQ(other.VarInstances().Items(0).PostScriptNameID, 400);
}

TEST_F(VarImporter, STATVersionsAxesAndValueFormats) {
  ReadFvar(Fvar({{"wght", 100, 400, 900}}, {}));
  auto stat = [](int32_t aMinor, bool aFormat5) {
    TBytes16 b;
    const uint32_t header = aMinor > 0 ? 20 : 18;
    // Two design axes (wght, ital), then the offsets of the axis values.
    b.U16(1).U16(aMinor).U16(8).U16(2).U32(header).U16(aFormat5 ? 3 : 2).U32(header + 16);
    if (aMinor > 0) b.U16(2);
    b.Tag("wght").U16(260).U16(1).Tag("ital").U16(261).U16(0);
    const uint32_t count = aFormat5 ? 3 : 2;
    b.U16(2 * count).U16(2 * count + 12);
    if (aFormat5) b.U16(2 * count + 12 + 20);
    b.U16(1).U16(0).U16(0x0002).U16(270).Fixed(400);                    // format 1 on wght
    b.U16(4).U16(2).U16(0).U16(271).U16(0).Fixed(700).U16(1).Fixed(1);  // format 4
    if (aFormat5) b.U16(5).U16(0);
    return b;
  };
  TBytes16 old = stat(0, false);
  fImporter.LoadFromStreamSTAT(old.Stream());
  TStyleAttributes& attributes = fFont.StyleAttributes();
  EXPECT_EQ(attributes.ElidedFallbackNameID, -1);
  TVariationAxes& axes = fFont.VariationAxes();
  ASSERT_EQ(axes.Count(), 2);
  EXPECT_EQ(axes.Items(0).axisOrdering, 1);
  EXPECT_EQ(axes.Items(0).axisNameID, 256) << "an fvar axis keeps its name id";
  EXPECT_FALSE(axes.Items(1).axisUsed);
  EXPECT_EQ(TagToString(axes.Items(1).AxisTag), "ital");
  ASSERT_EQ(attributes.StatAxisValues.Count(), 2);
  EXPECT_EQ(attributes.StatAxisValues.Items(0).Flags(), 2);
  EXPECT_EQ(attributes.StatAxisValues.Items(1).axisCombinations.Count(), 2);
  EXPECT_EQ(attributes.StatAxisValues.Items(1).axisCombinations.Items(1).axis, &axes.Items(1));

  TBytes16 newer = stat(1, true);
  fImporter.LoadFromStreamSTAT(newer.Stream());
  EXPECT_EQ(attributes.ElidedFallbackNameID, 2);
  EXPECT_EQ(attributes.StatAxisValues.Count(), 4) << "format 5 skipped";
}

TEST_F(VarImporter, GvarMustMatchTheFont) {
  ReadFvar(Fvar({{"wght", 100, 400, 900}}, {}));
  auto gvar = [](int32_t aAxes, int32_t aGlyphs) {
    TBytes16 b;
    b.U16(1).U16(0).U16(aAxes).U16(0).U32(20 + 2 * (aGlyphs + 1)).U16(aGlyphs).U16(0).U32(20 + 2 * (aGlyphs + 1));
    for (int32_t i = 0; i <= aGlyphs; ++i) b.U16(0);
    return b;
  };
  const int32_t glyphs = fFont.GlyphCount();
  TBytes16 fewer = gvar(1, glyphs - 1);
  EXPECT_EQ(ErrorOf([&] { fImporter.LoadFromStreamGvar(fewer.Stream()); }), "Unexpected value for GlyphCount in gvar");
  TBytes16 axes = gvar(2, glyphs);
  EXPECT_EQ(ErrorOf([&] { fImporter.LoadFromStreamGvar(axes.Stream()); }), "Unexpected value for AxisCount in gvar");
  TBytes16 right = gvar(1, glyphs);
  fImporter.LoadFromStreamGvar(right.Stream());
  EXPECT_EQ(fImporter.GlyphVariations().Count(), glyphs);
}

// gvar for a font of aGlyphs glyphs whose glyph "B" (four points, index 1)
// has one header per intermediate region (start, peak, end on the one axis),
// each moving every point by 10 in x, with private "all points" numbers.
TBytes16 GvarOfGlyphB(int32_t aGlyphs, const std::vector<std::array<double, 3>>& aRegions) {
  const uint32_t count = static_cast<uint32_t>(aRegions.size());
  TBytes16 data;
  data.U16(count).U16(4 + 10 * count);  // the headers, then their data
  for (const auto& [start, peak, end] : aRegions)
    data.U16(11).U16(0x8000 | 0x4000 | 0x2000).F2Dot14(peak).F2Dot14(start).F2Dot14(end);
  for (uint32_t h = 0; h < count; ++h) {
    data.U8(0);  // all points
    // 8 x deltas of 10, then 8 y deltas of 0.
    data.U8(0x07);
    for (int i = 0; i < 8; ++i) data.U8(10);
    data.U8(0x80 | 0x07);
  }
  TMemoryStream& bytes = data.Stream();
  const uint32_t length = static_cast<uint32_t>(bytes.Size());
  TBytes16 gvar;
  const uint32_t arrayStart = 20 + 2 * (aGlyphs + 1);
  gvar.U16(1).U16(0).U16(1).U16(0).U32(arrayStart).U16(aGlyphs).U16(0).U32(arrayStart);
  for (int32_t i = 0; i <= aGlyphs; ++i) gvar.U16(i < 2 ? 0 : (length + 1) / 2);
  TMemoryStream& table = gvar.Stream();
  table.Seek(0, soEnd);
  table.WriteBuffer(bytes.Memory(), bytes.Size());
  if (length % 2) WriteUInt8(table, 0);
  return gvar;
}

std::vector<double> MasterPlaces(TFontMasters& aMasters) {
  std::vector<double> places;
  for (int32_t m = 0; m < aMasters.Count(); ++m) places.push_back(aMasters.Items(m).Tuple()[0]);
  return places;
}

TEST_F(VarImporter, AnIntermediateRegionMakesThreeMasters) {
  ReadFvar(Fvar({{"wght", 100, 400, 900}}, {}));
  fImporter.LoadFromStreamGvar(GvarOfGlyphB(fFont.GlyphCount(), {{0.5, 0.75, 1.0}}).Stream());
  fImporter.InstantiateMasters();
  EXPECT_EQ(MasterPlaces(fFont.FontMasters()), (std::vector<double>{0, 0.75, 0.5, 1.0}));
  TGlyphLayers& layers = fFont.Glyphs().Items(1)->Layers();
  for (int32_t m = 1; m < 4; ++m)
    EXPECT_NE(layers.FindByMaster(&fFont.FontMasters().Items(m)), nullptr) << m;
}

// Forty intermediate regions on one glyph make 81 masters, each with metric
// values interpolated from those before it. They carry no metric variation,
// so one interpolation serves them all and no region is looked for: the
// search tests pairs of masters and, made again for every new master, took
// about 2 s here.
TEST_F(VarImporter, ManyIntermediateRegionsMakeTheirMastersWithoutSearchingEveryPair) {
  ReadFvar(Fvar({{"wght", 100, 400, 900}}, {}));
  std::vector<std::array<double, 3>> regions;
  for (int k = 0; k < 40; ++k) regions.push_back({(2 * k + 1) / 128.0, (k + 1) / 64.0, (2 * k + 3) / 128.0});
  fImporter.LoadFromStreamGvar(GvarOfGlyphB(fFont.GlyphCount(), regions).Stream());
  {
    TWorkMeter counting(TWorkMeter::Unbounded());
    fImporter.InstantiateMasters();
    // Two interpolations (the metric values and the extended ones) over
    // the one master there was; no region looked for among pairs of masters.
    EXPECT_LE(counting.Count(wkInterpolation), 2);
    EXPECT_LE(counting.Count(wkVisit), 8 * 82);
  }
  // Peak, start and end of each header in turn, each place once.
  std::vector<double> expected = {0};
  for (const auto& [start, peak, end] : regions)
    for (const double place : {peak, start, end})
      if (std::find(expected.begin(), expected.end(), place) == expected.end()) expected.push_back(place);
  EXPECT_EQ(expected.size(), 82u);
  EXPECT_EQ(MasterPlaces(fFont.FontMasters()), expected);
  TGlyphLayers& layers = fFont.Glyphs().Items(1)->Layers();
  for (int32_t m = 0; m < fFont.FontMasters().Count(); ++m) {
    TFontMaster& master = fFont.FontMasters().Items(m);
    EXPECT_TRUE(master.IsPrimary()) << m;
    EXPECT_EQ(master.Metrics().TypoDescender(), fFont.FontMasters().DefaultMaster()->Metrics().TypoDescender()) << m;
    EXPECT_NE(layers.FindByMaster(&master), nullptr) << m;
  }
}

TEST_F(VarImporter, HVARMapRepeatsItsLastEntry) {
  ReadFvar(Fvar({{"wght", 100, 400, 900}}, {}));
  TVarTuple end;
  end.Add(1);
  TFontMaster& bold = fFont.FontMasters().ForceMaster(end, false);
  for (TGlyphContainer* glyph : fFont.Glyphs()) glyph->Layers().ForceMaster(&bold, true);
  // Store: one region (0, 1, 1), one subtable of rows 10, 20, 30.
  TBytes16 b;
  b.U16(1).U16(0).U32(20).U32(20 + 34).U32(0).U32(0);
  b.U16(1).U32(12).U16(1).U32(22);             // store header
  b.U16(1).U16(1).F2Dot14(0).F2Dot14(1).F2Dot14(1);  // region list
  b.U16(3).U16(0).U16(1).U16(0);                // subtable: 3 rows, 8-bit
  TMemoryStream& s = b.Stream();
  s.Seek(0, soEnd);
  for (int v : {10, 20, 30}) WriteUInt8(s, v);
  WriteUInt8(s, 0);
  // Map: entry size 1, inner bits 2, count 3: rows 0, 1, 2.
  b.U16(0x0001).U16(3);
  for (int v : {0, 1, 2}) WriteUInt8(s, v);
  fImporter.LoadFromStreamHVAR(b.Stream());
  std::vector<int32_t> advances;
  for (TGlyphContainer* glyph : fFont.Glyphs())
    advances.push_back(glyph->Layers().FindByMaster(&bold)->Metrics().IntValueAW() -
                       glyph->Layers().DefaultMaster()->Metrics().IntValueAW());
  EXPECT_EQ(advances, (std::vector<int32_t>{10, 20, 30, 30, 30}));
}

class HostileVarFonts : public testing_support::FontDataTest {
 protected:
  // Imports the bytes; the error's message, "" when none. The cases check
  // what the reader's limits left; the time is only a backstop against an
  // import without end, with room for a busy machine.
  static std::string Import(const std::vector<uint8_t>& aBytes) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream;
    stream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
    stream.SetPosition(0);
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    try {
      importer.ImportFromStream(stream, TImportContext::Normal);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << message;
    return message;
  }
};

TEST_F(HostileVarFonts, FvarClaimingEveryAxisIsCutShort) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TVarImporter importer(&font);
  TBytes16 b;
  b.U16(1).U16(0).U16(16).U16(2).U16(0xFFFF).U16(20).U16(0xFFFF).U16(0xFFFF);
  for (int i = 0; i < 42; ++i) b.U16(0);
  try {
    importer.LoadFromStreamFvar(b.Stream());
    ADD_FAILURE();
  } catch (const EVARException& e) {
    EXPECT_EQ(e.Message(), "The fvar table is cut short");
  }
  EXPECT_EQ(font.VariationAxes().Count(), 0);

  // Records of no size would put every axis on the same few bytes.
  TBytes16 empty;
  empty.U16(1).U16(0).U16(16).U16(2).U16(0xFFFF).U16(0).U16(0).U16(0);
  for (int i = 0; i < 10; ++i) empty.U16(0);
  EXPECT_THROW(importer.LoadFromStreamFvar(empty.Stream()), EVARException);
  EXPECT_EQ(font.VariationAxes().Count(), 0);
}

std::vector<uint8_t> FileBytes(const std::string& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The two-master test font: weight 400 .. 900, A wider in the bold master.
std::string ExportedVariableFont() {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TVariationAxis& axis = font.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  TVarCoordinates at;
  at.Add(400);
  font.FontMasters().DefaultMaster()->SetCoordinates(at);
  TFontMaster& bold = font.FontMasters().AddMaster();
  at.Clear();
  at.Add(900);
  bold.SetCoordinates(at);
  font.MastersLocationChanged();
  for (TGlyphContainer* glyph : font.Glyphs()) glyph->Layers().ForceMaster(&bold, true);
  font.Glyphs().Items(0)->Layers().ForceMaster(&bold, false)->Metrics().InitAW(700);
  TCustomTTFExportOptions options;
  options.ExportVar = evVariable;
  return test_font::ExportedFile(font, options, "hostile-base.ttf");
}

TEST_F(HostileVarFonts, EveryTruncatedPrefixEndsQuickly) {
  const std::vector<uint8_t> whole = FileBytes(ExportedVariableFont());
  ASSERT_GT(whole.size(), 500u);
  EXPECT_EQ(Import(whole), "");
  for (size_t length = 0; length < whole.size(); ++length)
    Import(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
}

TEST_F(HostileVarFonts, CraftedGlyphVariationData) {
  const std::string base = ExportedVariableFont();
  const fs::path dir = fs::path(::testing::TempDir());
  // Writes variants of the font with fontTools: gvar glyph slices 2 bytes
  // apart over one large record, and a glyph of 4,100 points with 4,095
  // headers.
  const std::string script =
      "import sys, struct\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables.DefaultTable import DefaultTable\n"
      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
      "def gvar(font, offsets, data, shared=1):\n"
      "    n = len(font.getGlyphOrder())\n"
      "    head = struct.pack('>HHHHIHHI', 1, 0, 1, shared, 20 + 4 * (n + 1), n, 1, 20 + 4 * (n + 1) + 2 * shared)\n"
      "    t = DefaultTable('gvar')\n"
      "    t.data = head + b''.join(struct.pack('>I', o) for o in offsets) + b'\\x40\\x00' * shared + data\n"
      "    font['gvar'] = t\n"
      "f = TTFont(sys.argv[1])\n"
      "n = len(f.getGlyphOrder())\n"
      "record = struct.pack('>HH', 0x0FFF, 4 + 4 * 4095) + struct.pack('>HH', 0, 0) * 4095 + b'\\x00' * 20000\n"
      "gvar(f, [2 * i for i in range(n)] + [len(record)], record)\n"
      "f.save(sys.argv[2] + '/slices.ttf')\n"
      "f = TTFont(sys.argv[1])\n"
      "pen = TTGlyphPen(None)\n"
      "pen.moveTo((0, 0))\n"
      "for i in range(1, 4100): pen.lineTo((i % 500, i // 500))\n"
      "pen.closePath()\n"
      "name = f.getGlyphOrder()[1]\n"
      "f['glyf'][name] = pen.glyph()\n"
      "gvar(f, [0, 0] + [len(record)] * (n - 1), record)\n"
      "f.save(sys.argv[2] + '/points.ttf')\n";
  const fs::path file = dir / "hostile_gvar.py";
  std::ofstream(file) << script;
  ASSERT_EQ(testing_support::RunCommand("/usr/bin/python3 " + file.string() + " " + base + " " + dir.string() +
                                        " 2>&1 && echo done"),
            "done\n");
  const std::string slices = Import(FileBytes((dir / "slices.ttf").string()));
  EXPECT_NE(slices, "") << "the slices hold headers without data";
  EXPECT_EQ(Import(FileBytes((dir / "points.ttf").string())), "Too many variation deltas for glyph 1");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
