// The CFF2 reader on small tables assembled here: header, DICTs, INDEXes,
// FDSelect, charstring operators, blends at the masters, and hostile data.
#include "font/files/cff/cff2_importer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/geometry/contour.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/warning_collector.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/variation_axes.h"
#include "font/variation/variation_axis.h"
#include "rtl/exception.h"
#include "rtl/work_meter.h"
#include "sfnt_test_support.h"
#include "support/font_data_fixture.h"
#include "support/work_report.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using TBytes = std::vector<uint8_t>;

void U8(TBytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void U16(TBytes& b, uint32_t v) { U8(b, v >> 8); U8(b, v); }
void U32(TBytes& b, uint32_t v) { U16(b, v >> 16); U16(b, v); }
void Append(TBytes& b, const TBytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// A DICT integer in its fixed five-byte form.
void DictInt(TBytes& b, int32_t v) { U8(b, 29); U32(b, static_cast<uint32_t>(v)); }

// Charstring / DICT operand in the one- and two-byte forms (or 28).
TBytes Num(int32_t v) {
  TBytes b;
  if (v >= -107 && v <= 107) U8(b, v + 139);
  else if (v >= 108 && v <= 1131) { U8(b, (v - 108) / 256 + 247); U8(b, (v - 108) % 256); }
  else if (v >= -1131 && v <= -108) { U8(b, (-v - 108) / 256 + 251); U8(b, (-v - 108) % 256); }
  else { U8(b, 28); U16(b, static_cast<uint16_t>(v)); }
  return b;
}

// A charstring from numbers and operator names.
TBytes CS(std::initializer_list<std::variant<int32_t, const char*>> aItems);

// An INDEX whose offsets take aOffSize bytes each.
TBytes Index(const std::vector<TBytes>& aItems, int aOffSize = 4) {
  TBytes b;
  U32(b, static_cast<uint32_t>(aItems.size()));
  if (aItems.empty()) return b;
  U8(b, static_cast<uint8_t>(aOffSize));
  const auto offset = [&](uint32_t aOffset) {
    for (int k = aOffSize - 1; k >= 0; --k) U8(b, static_cast<uint8_t>(aOffset >> (8 * k)));
  };
  uint32_t at = 1;
  offset(at);
  for (const TBytes& item : aItems) offset(at += static_cast<uint32_t>(item.size()));
  for (const TBytes& item : aItems) Append(b, item);
  return b;
}

struct TRegion {
  double Start, Peak, End;
};

// An item variation store: the regions, on the first of aAxes axes (the
// others at 0), and one subtable per list of region indexes.
TBytes Store(const std::vector<TRegion>& aRegions, const std::vector<std::vector<int>>& aSubtables, int aAxes) {
  TBytes regions;
  U16(regions, static_cast<uint32_t>(aAxes));
  U16(regions, static_cast<uint32_t>(aRegions.size()));
  auto f2 = [](double v) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 16384)) & 0xFFFF); };
  for (const TRegion& r : aRegions) {
    U16(regions, f2(r.Start)); U16(regions, f2(r.Peak)); U16(regions, f2(r.End));
    for (int a = 1; a < aAxes; ++a) { U16(regions, 0); U16(regions, 0); U16(regions, 0); }
  }
  TBytes b;
  const uint32_t header = 8 + 4 * static_cast<uint32_t>(aSubtables.size());
  U16(b, 1);
  U32(b, header);
  U16(b, static_cast<uint32_t>(aSubtables.size()));
  uint32_t offset = header + static_cast<uint32_t>(regions.size());
  TBytes data;
  for (const std::vector<int>& s : aSubtables) {
    U32(b, offset + static_cast<uint32_t>(data.size()));
    U16(data, 0);
    U16(data, 0);
    U16(data, static_cast<uint32_t>(s.size()));
    for (int r : s) U16(data, static_cast<uint32_t>(r));
  }
  Append(b, regions);
  Append(b, data);
  return b;
}

struct TSpec {
  std::vector<TBytes> CharStrings;
  std::vector<TBytes> GlobalSubrs;
  std::vector<TBytes> LocalSubrs;
  bool HasLocalSubrs = false;
  std::vector<TRegion> Regions;
  int RegionAxes = 1;
  std::vector<std::vector<int>> Subtables;
  TBytes FDSelect;
  int FontDICTs = 1;
  TBytes ExtraTop;      // put before the offsets in the top DICT
  TBytes ExtraPrivate;  // put before Subrs in the Private DICT
  int CharStringsOffSize = 4;
};

// The table, with the positions of its parts for tests that break them.
struct TTable {
  TBytes Bytes;
  int64_t CharStrings = 0, FDArray = 0, Private = 0, PrivateSize = 0, FDSelect = 0, Store = 0;
};

TTable Build(const TSpec& aSpec) {
  TTable t;
  const bool hasStore = !aSpec.Subtables.empty();
  const int64_t topLength = static_cast<int64_t>(aSpec.ExtraTop.size()) + 5 + 1 + 5 + 2 +
                            (hasStore ? 6 : 0) + (aSpec.FDSelect.empty() ? 0 : 7);
  const TBytes global = Index(aSpec.GlobalSubrs);
  const TBytes charStrings = Index(aSpec.CharStrings, aSpec.CharStringsOffSize);
  t.CharStrings = 5 + topLength + static_cast<int64_t>(global.size());
  // The Private DICT (Subrs offset relative to it), its local Subrs after it.
  TBytes priv = aSpec.ExtraPrivate;
  if (aSpec.HasLocalSubrs) {
    const int64_t size = static_cast<int64_t>(priv.size()) + 6;
    DictInt(priv, static_cast<int32_t>(size));
    U8(priv, 19);
  }
  // One Font DICT: Private size and offset.
  const int64_t fontDICTSize = 11;
  std::vector<TBytes> fontDICTs;
  t.FDArray = t.CharStrings + static_cast<int64_t>(charStrings.size());
  const int64_t fdArraySize = 4 + 1 + 4 * (aSpec.FontDICTs + 1) + fontDICTSize * aSpec.FontDICTs;
  t.Private = t.FDArray + fdArraySize;
  t.PrivateSize = static_cast<int64_t>(priv.size());
  for (int i = 0; i < aSpec.FontDICTs; ++i) {
    TBytes fd;
    DictInt(fd, static_cast<int32_t>(priv.size()));
    DictInt(fd, static_cast<int32_t>(t.Private));
    U8(fd, 18);
    fontDICTs.push_back(fd);
  }
  const TBytes local = aSpec.HasLocalSubrs ? Index(aSpec.LocalSubrs) : TBytes{};
  t.Store = t.Private + t.PrivateSize + static_cast<int64_t>(local.size());
  TBytes store;
  if (hasStore) {
    const TBytes s = Store(aSpec.Regions, aSpec.Subtables, aSpec.RegionAxes);
    U16(store, static_cast<uint32_t>(s.size()));
    Append(store, s);
  }
  t.FDSelect = t.Store + static_cast<int64_t>(store.size());

  TBytes& b = t.Bytes;
  U8(b, 2); U8(b, 0); U8(b, 5); U16(b, static_cast<uint32_t>(topLength));
  Append(b, aSpec.ExtraTop);
  DictInt(b, static_cast<int32_t>(t.CharStrings)); U8(b, 17);
  DictInt(b, static_cast<int32_t>(t.FDArray)); U8(b, 12); U8(b, 36);
  if (hasStore) { DictInt(b, static_cast<int32_t>(t.Store)); U8(b, 24); }
  if (!aSpec.FDSelect.empty()) { DictInt(b, static_cast<int32_t>(t.FDSelect)); U8(b, 12); U8(b, 37); }
  Append(b, global);
  Append(b, charStrings);
  Append(b, Index(fontDICTs));
  EXPECT_EQ(static_cast<int64_t>(b.size()), t.Private);
  Append(b, priv);
  Append(b, local);
  Append(b, store);
  Append(b, aSpec.FDSelect);
  return t;
}

TBytes CS(std::initializer_list<std::variant<int32_t, const char*>> aItems) {
  static const std::pair<const char*, std::vector<uint8_t>> kOps[] = {
      {"hstem", {1}}, {"vstem", {3}}, {"vmoveto", {4}}, {"rlineto", {5}}, {"hlineto", {6}}, {"vlineto", {7}},
      {"rrcurveto", {8}}, {"callsubr", {10}}, {"vsindex", {15}}, {"blend", {16}}, {"hstemhm", {18}},
      {"hintmask", {19}}, {"rmoveto", {21}}, {"hmoveto", {22}}, {"vstemhm", {23}}, {"callgsubr", {29}},
      {"hflex", {12, 34}}, {"flex", {12, 35}}, {"hflex1", {12, 36}}, {"flex1", {12, 37}}};
  TBytes b;
  for (const auto& item : aItems) {
    if (const int32_t* n = std::get_if<int32_t>(&item)) {
      Append(b, Num(*n));
      continue;
    }
    const std::string name = std::get<const char*>(item);
    bool found = false;
    for (const auto& [op, bytes] : kOps)
      if (name == op) { Append(b, bytes); found = true; }
    if (!found) { U8(b, 255); U32(b, static_cast<uint32_t>(std::stoi(name) * 65536 / 10)); }  // "15" = 1.5
  }
  return b;
}

// A font with aGlyphs glyphs and one axis wght 200..900 (default 200).
void MakeFont(TFontContainer& aFont, int aGlyphs) {
  TVariationAxis& axis = aFont.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 200;
  axis.defaultValue = 200;
  axis.maxValue = 900;
  for (int i = 0; i < aGlyphs; ++i) aFont.AddGlyph();
}

using TPoints = std::vector<std::vector<std::tuple<double, double, bool>>>;

TPoints Points(TGlyphLayerMaster& aLayer) {
  TPoints result;
  TOutlineElements& elements = aLayer.Outline().Elements();
  for (int32_t e = 0; e < elements.Count(); ++e) {
    auto* path = dynamic_cast<TOutlinePath*>(elements[e]);
    if (path == nullptr) continue;
    auto& contour = result.emplace_back();
    const TContour& c = path->Contour();
    for (int32_t i = 0; i < c.Count(); ++i)
      contour.emplace_back(c.RealPoint(i)->Coordinate.X, c.RealPoint(i)->Coordinate.Y, c.RealPoint(i)->OnCurve);
  }
  return result;
}

// The error message of reading aBytes into a font of aGlyphs glyphs ("" when none).
std::string ErrorOf(const TBytes& aBytes, int aGlyphs = 1) {
  TFontContainer font;
  MakeFont(font, aGlyphs);
  try {
    TCFF2Importer(font).LoadFromCFF2Table(aBytes.data(), static_cast<int64_t>(aBytes.size()));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TSpec OneGlyph(TBytes aCharString) {
  TSpec spec;
  spec.CharStrings = {std::move(aCharString)};
  return spec;
}

TEST(CFF2Importer, HeaderIndexAndDictErrors) {
  const TBytes good = Build(OneGlyph(CS({10, 20, "rmoveto"}))).Bytes;
  EXPECT_EQ(ErrorOf(good), "");
  auto patched = [&](size_t aAt, std::initializer_list<uint8_t> aBytes) {
    TBytes b = good;
    std::copy(aBytes.begin(), aBytes.end(), b.begin() + static_cast<std::ptrdiff_t>(aAt));
    return b;
  };
  const TTable t = Build(OneGlyph(CS({10, 20, "rmoveto"})));
  const size_t charStringsOperand = 6;  // after 29
  const TBytes fdSelect1 = [] {
    TSpec s = OneGlyph(CS({10, 20, "rmoveto"}));
    s.FDSelect = {1, 0};
    return Build(s).Bytes;
  }();
  TSpec realSpec = OneGlyph({});
  realSpec.ExtraTop = {30, 0x1A, 0x2A, 0x3F, 12, 8};  // 1.2.3 StrokeWidth
  TSpec matrixGood = OneGlyph({});
  matrixGood.ExtraTop = {30, 0x0A, 0x00, 0x1F, 139, 139, 30, 0x0A, 0x00, 0x1F, 139, 139, 12, 7};
  TSpec matrixSkew = matrixGood;
  matrixSkew.ExtraTop = {30, 0x0A, 0x00, 0x1F, 139, 30, 0x0A, 0x2F, 30, 0x0A, 0x00, 0x1F, 139, 139, 12, 7};
  const struct {
    const char* Name;
    TBytes Bytes;
    int Glyphs;
    const char* Error;
  } kCases[] = {
      {"header size 4", patched(2, {4}), 1, "Invalid CFF2 header"},
      {"major 1", patched(0, {1}), 1, "Invalid CFF2 header"},
      {"offSize 0", patched(static_cast<size_t>(t.CharStrings) + 4, {0}), 1, "Invalid INDEX OffsetSize"},
      {"offSize 5", patched(static_cast<size_t>(t.CharStrings) + 4, {5}), 1, "Invalid INDEX OffsetSize"},
      {"CharStrings at 3", patched(charStringsOperand, {0, 0, 0, 3}), 1, "Invalid CharStringINDEXOffset"},
      {"FDArray at 3", patched(charStringsOperand + 5, {0, 0, 0, 3}), 1, "Invalid FontDICTINDEXOffset"},
      {"one glyph too many", good, 2, "Glyph count mismatch"},
      {"FDSelect format 1", fdSelect1, 1, "Invalid FontDICTSelect Format"},
      {"real 1.2.3", Build(realSpec).Bytes, 1, "Invalid CFFReal 1.2.3"},
      {"uniform matrix", Build(matrixGood).Bytes, 1, ""},
      {"skewed matrix", Build(matrixSkew).Bytes, 1, "Invalid matrix"},
      {"empty global subrs", good, 1, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorOf(c.Bytes, c.Glyphs), c.Error) << c.Name;
  // An INDEX of count 0 is its four zero bytes: the global Subrs above.
  EXPECT_EQ(TBytes(good.begin() + 5 + 13, good.begin() + 5 + 17), TBytes(4, 0));
  // The bad real is a font error, the others are general ones.
  TFontContainer font;
  MakeFont(font, 1);
  const TBytes real = Build(realSpec).Bytes;
  EXPECT_THROW(TCFF2Importer(font).LoadFromCFF2Table(real.data(), static_cast<int64_t>(real.size())), FontException);
}

TEST(CFF2Importer, CharstringOperatorsAndStack) {
  TBytes many;
  for (int i = 0; i < 514; ++i) Append(many, Num(1));
  TSpec deep = OneGlyph(CS({-107, "callgsubr"}));
  for (int i = 0; i < 11; ++i) deep.GlobalSubrs.push_back(CS({-107 + i + 1, "callgsubr"}));
  deep.GlobalSubrs.back() = CS({0, 0, "rmoveto"});
  const struct {
    const char* Name;
    TSpec Spec;
    const char* Error;
  } kCases[] = {
      {"real vsindex", OneGlyph(CS({"15", "vsindex"})), "Stack contains float, expect Integer"},
      {"514 operands", OneGlyph(many), "Stack index out of bounds (513)"},
      {"eleven nested calls", deep, "Subroutine stack limit exceeded 10"},
      {"callsubr without local subrs", OneGlyph(CS({0, "callsubr"})), "No subroutine for callsubr"},
      {"pop from empty stack", OneGlyph(CS({"rmoveto"})), "Stack index out of bounds (0)"},
      {"blend without store", OneGlyph(CS({1, 1, "blend"})), "List index out of bounds (0)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorOf(Build(c.Spec).Bytes), c.Error) << c.Name;
  // Ten nested calls are fine.
  deep.GlobalSubrs[9] = CS({0, 0, "rmoveto"});
  EXPECT_EQ(ErrorOf(Build(deep).Bytes), "");

  auto outline = [](const TSpec& aSpec) {
    TFontContainer font;
    MakeFont(font, 1);
    const TBytes bytes = Build(aSpec).Bytes;
    TCFF2Importer(font).LoadFromCFF2Table(bytes.data(), static_cast<int64_t>(bytes.size()));
    return Points(*font.Glyph(0)->Layers().DefaultMaster());
  };
  using P = std::tuple<double, double, bool>;
  EXPECT_EQ(outline(OneGlyph(CS({10, 20, "rmoveto", 100, 0, 0, 100, "rlineto"}))),
            (TPoints{{P{10, 20, true}, P{110, 20, true}, P{110, 120, true}}}));
  EXPECT_EQ(outline(OneGlyph(CS({10, 20, "rmoveto", 100, 0, 0, 100, -100, 0, 0, -100, "rlineto"}))).at(0).size(), 4u);
  // Five stems: one mask byte (21, which would be rmoveto if it were read).
  EXPECT_EQ(outline(OneGlyph([] {
              TBytes b = CS({1, 2, 3, 4, "hstemhm", 1, 2, 3, 4, 5, 6, "hintmask"});
              b.push_back(21);
              Append(b, CS({0, 0, "rmoveto", 5, 0, "rlineto"}));
              return b;
            }())),
            (TPoints{{P{0, 0, true}, P{5, 0, true}}}));
  // A moveto straight after a moveto leaves a one-point contour.
  EXPECT_EQ(outline(OneGlyph(CS({5, "hmoveto", 7, "vmoveto"}))), (TPoints{{P{5, 0, true}}, {P{5, 7, true}}}));
  // Curves: every segment adds its start; the end is added on closing.
  const TPoints flex = outline(OneGlyph(CS({0, 0, "rmoveto", 10, 10, 10, 0, 10, 0, 10, 0, 10, 0, 10, -10, 50, "flex"})));
  ASSERT_EQ(flex.size(), 1u);
  EXPECT_EQ(flex[0].size(), 7u);
  EXPECT_EQ(flex[0][3], (P{30, 10, true}));
}

TEST(CFF2Importer, FontDICTSelect) {
  TCFFReader empty(nullptr, 0);
  TBytes bytes = {3, 0, 2, 0, 0, 0, 0, 5, 1, 0, 10};
  TFontDICTSelect select(10);
  TCFFReader reader(bytes);
  select.LoadFromReader(reader);
  EXPECT_EQ(select.GetFontDICTIndex(4), 0);
  EXPECT_EQ(select.GetFontDICTIndex(5), 1);
  try {
    select.GetFontDICTIndex(10);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Glyph index 10 out of bounds");
  }
  // Format 4 with 0xFFFFFFFF ranges is refused before anything is allocated.
  TBytes huge = {4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  TFontDICTSelect hostile(10);
  TCFFReader hostileReader(huge);
  EXPECT_THROW(hostile.LoadFromReader(hostileReader), Exception);
}

// One axis, regions at the master tuples; the blend evaluated per master.
TEST(CFF2Importer, BlendsMakeMastersAndExactSteps) {
  TSpec spec;
  spec.Regions = {{0, 1, 1}};
  spec.Subtables = {{0}};
  spec.CharStrings = {CS({100, 50, 1, "blend", 0, "rmoveto"}), {}};
  TFontContainer font;
  MakeFont(font, 2);
  const TBytes bytes = Build(spec).Bytes;
  TCFF2Importer(font).LoadFromCFF2Table(bytes.data(), static_cast<int64_t>(bytes.size()));
  TFontMasters& masters = font.FontMasters();
  ASSERT_EQ(masters.Count(), 2);
  using P = std::tuple<double, double, bool>;
  for (int32_t m = 0; m < 2; ++m) {
    const double expected = masters.Items(m).Tuple()[0] == 0 ? 100 : 150;
    EXPECT_EQ(Points(*font.Glyph(0)->Layers().FindByMaster(&masters.Items(m))), (TPoints{{P{expected, 0, true}}}));
    EXPECT_NE(font.Glyph(1)->Layers().FindByMaster(&masters.Items(m)), nullptr);
  }

  // Regions (0, 0.6, 1) and (0, 1, 1): at the middle master the first
  // scalar lies strictly inside; unrounded steps still close the triangle.
  TSpec tri;
  tri.Regions = {{0, 0.6, 1}, {0, 1, 1}};
  tri.Subtables = {{0, 1}};
  tri.CharStrings = {CS({0, 0, "rmoveto", 10, 0, 10, 10, -20, -10,  // defaults, then two deltas per value
                         0, 1, 0, 0, 0, 1, 0, 0, 0, -2, 0, 0, 6, "blend", "rlineto"})};
  TFontContainer font3;
  MakeFont(font3, 1);
  const TBytes triBytes = Build(tri).Bytes;
  TCFF2Importer(font3).LoadFromCFF2Table(triBytes.data(), static_cast<int64_t>(triBytes.size()));
  ASSERT_EQ(font3.FontMasters().Count(), 3);
  for (int32_t m = 0; m < 3; ++m) {
    TFontMaster& master = font3.FontMasters().Items(m);
    const TPoints points = Points(*font3.Glyph(0)->Layers().FindByMaster(&master));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].size(), 3u) << master.Tuple()[0];
  }
}

// A store whose regions span more axes than the font's cannot be placed in
// its design space: it is left out with a warning, the outlines keep their
// defaults. One of fewer axes is read as shapers read it, the axes it does
// not name at a peak of 0.
TEST(CFF2Importer, RegionsOfMoreAxesThanTheFontsAreLeftOutWithAWarning) {
  const struct {
    int FontAxes;
    int RegionAxes;
    int32_t Masters;
    const char* Warning;
  } cases[] = {
      {1, 2, 1,
       "The item variation store of the CFF2 table cannot be read (its regions span 2 axes, the font's variations "
       "1): the variations of the outlines are left out"},
      {0, 1, 1,
       "The item variation store of the CFF2 table cannot be read (its regions span 1 axes, the font's variations "
       "0): the variations of the outlines are left out"},
      {2, 1, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.FontAxes) + " " + std::to_string(c.RegionAxes));
    TSpec spec;
    spec.Regions = {{0, 1, 1}};
    spec.RegionAxes = c.RegionAxes;
    spec.Subtables = {{0}};
    spec.CharStrings = {CS({100, 50, 1, "blend", 0, "rmoveto"})};
    TFontContainer font;
    if (c.FontAxes > 0) MakeFont(font, 1);
    else font.AddGlyph();
    if (c.FontAxes > 1) font.AddVariationAxis(-1, false).InitByTag("wdth");
    std::vector<std::string> warnings;
    TWarningCollector::SetTestHook([&warnings](const std::string& aText) { warnings.push_back(aText); });
    const TBytes bytes = Build(spec).Bytes;
    TCFF2Importer(font).LoadFromCFF2Table(bytes.data(), static_cast<int64_t>(bytes.size()));
    TWarningCollector::SetTestHook({});
    EXPECT_EQ(warnings, c.Warning ? std::vector<std::string>{c.Warning} : std::vector<std::string>{});
    TFontMasters& masters = font.FontMasters();
    ASSERT_EQ(masters.Count(), c.Masters);
    using P = std::tuple<double, double, bool>;
    for (int32_t m = 0; m < masters.Count(); ++m) {
      const TVarTuple& at = masters.Items(m).Tuple();
      const double expected = at.Count() == 0 || at[0] == 0 ? 100 : 150;
      EXPECT_EQ(Points(*font.Glyph(0)->Layers().FindByMaster(&masters.Items(m))), (TPoints{{P{expected, 0, true}}}));
    }
  }
}

// Every region of the store becomes a master, each with its metric values
// interpolated from the masters before it. Those masters carry no metric
// variation, so one interpolation serves them all and no region is looked
// for: the search tests pairs of masters and, made again for every new
// master, grew with the fourth power of the regions (80 regions, a table of
// about a kilobyte, took 26 s).
TEST(CFF2Importer, ManyRegionsMakeTheirMastersWithoutSearchingEveryPair) {
  for (const int regions : {20, 80}) {
    TSpec spec;
    spec.Subtables.emplace_back();
    // One blend: 100 at the default, 1 + r % 5 more at each region's peak.
    TBytes charString = Num(100);
    for (int r = 0; r < regions; ++r) {
      spec.Regions.push_back({0, (r + 1.0) / regions, 1});
      spec.Subtables[0].push_back(r);
      Append(charString, Num(1 + r % 5));
    }
    Append(charString, CS({1, "blend", 0, "rmoveto"}));
    spec.CharStrings = {charString};
    TFontContainer font;
    MakeFont(font, 1);
    const TBytes bytes = Build(spec).Bytes;
    TWorkMeter counting(TWorkMeter::Unbounded());
    TCFF2Importer(font).LoadFromCFF2Table(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Two interpolations prepared, one for the metric values, one for the
    // extended ones, over the one master there was before; besides, the
    // glyph's one blend over every region at each of the regions + 1
    // masters.
    EXPECT_LE(counting.Count(wkInterpolation), 2 + (regions + 1) * regions) << regions;
    // No search of pairs of masters for a region, no search of the glyph's
    // layers once per master (the square of the masters: 3,321 layers at 80
    // regions); the first few places are found by going through them in
    // order. (The charstring's operators, run at every master, are visits
    // of their own.)
    EXPECT_LE(counting.Count(wkVisit) - counting.CountOf(wkVisit, TWorkStep::CharstringOperators), 8 * (regions + 2) + 256)
        << regions;

    // The masters in the store's order: the first peak, the end shared by
    // every region, then the other peaks.
    TFontMasters& masters = font.FontMasters();
    ASSERT_EQ(masters.Count(), regions + 1);
    std::vector<double> expected = {0, 1.0 / regions, 1};
    for (int r = 1; r + 1 < regions; ++r) expected.push_back((r + 1.0) / regions);
    for (int32_t m = 0; m < masters.Count(); ++m) {
      EXPECT_NEAR(masters.Items(m).Tuple()[0], expected[static_cast<size_t>(m)], 1e-4) << m;
      EXPECT_TRUE(masters.Items(m).IsPrimary()) << m;
    }
    // At the axis' end only the last region counts.
    using P = std::tuple<double, double, bool>;
    EXPECT_EQ(Points(*font.Glyph(0)->Layers().FindByMaster(&masters.Items(2))),
              (TPoints{{P{100 + 1 + (regions - 1) % 5, 0, true}}}));
  }
}

// The importer holds maxp's glyph count to this count before it builds
// glyphs: a count is believed only where the INDEX's offsets back it, as
// the import reads them (a count of 0xFFFFFFFF with two offsets was taken,
// and made as many glyphs as maxp claimed).
TEST(CFF2Importer, CharStringCountIsTheCountItsOffsetsBack) {
  TSpec spec = OneGlyph(CS({1, "hmoveto"}));
  spec.CharStrings.push_back(CS({2, "hmoveto"}));
  const TTable t = Build(spec);
  EXPECT_EQ(TCFF2Importer::CharStringCount(t.Bytes.data(), static_cast<int64_t>(t.Bytes.size())), 2);
  auto patched = [&](int64_t aAt, std::initializer_list<uint8_t> aBytes) {
    TBytes b = t.Bytes;
    std::copy(aBytes.begin(), aBytes.end(), b.begin() + aAt);
    return b;
  };
  // The count, offSize 4, then the offsets 1, 1 + first, 1 + first + second.
  const std::pair<const char*, TBytes> kLies[] = {
      {"count 0xFFFFFFFF", patched(t.CharStrings, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"count 65,535", patched(t.CharStrings, {0, 0, 0xFF, 0xFF})},
      {"count 3", patched(t.CharStrings, {0, 0, 0, 3})},
      {"offsets that decrease", patched(t.CharStrings + 5 + 4, {0, 0, 0, 0})},
      {"last offset past the table", patched(t.CharStrings + 5 + 8, {0x7F, 0, 0, 0})},
      {"offSize 0", patched(t.CharStrings + 4, {0})},
  };
  for (const auto& [name, bytes] : kLies)
    EXPECT_EQ(TCFF2Importer::CharStringCount(bytes.data(), static_cast<int64_t>(bytes.size())), -1) << name;
  for (const size_t length : {size_t{0}, size_t{4}, static_cast<size_t>(t.CharStrings) + 2})
    EXPECT_EQ(TCFF2Importer::CharStringCount(t.Bytes.data(), static_cast<int64_t>(length)), -1) << length;
  TBytes wrongMajor = t.Bytes;
  wrongMajor[0] = 1;
  EXPECT_EQ(TCFF2Importer::CharStringCount(wrongMajor.data(), static_cast<int64_t>(wrongMajor.size())), -1);
}

TEST(CFF2Importer, HostileTablesEndQuickly) {
  TSpec spec;
  spec.Regions = {{0, 1, 1}};
  spec.Subtables = {{0}};
  spec.HasLocalSubrs = true;
  spec.LocalSubrs = {CS({0, 0, "rmoveto"})};
  spec.CharStrings = {CS({-107, "callsubr", 100, 50, 1, "blend", 0, "rlineto"})};
  spec.FDSelect = {3, 0, 1, 0, 0, 0, 0, 1};
  const TTable t = Build(spec);
  ASSERT_EQ(ErrorOf(t.Bytes), "");
  std::vector<std::pair<std::string, TBytes>> cases;
  for (int i = 0; i < 50; ++i) {
    const size_t length = t.Bytes.size() * static_cast<size_t>(i) / 50;
    cases.emplace_back("cut at " + std::to_string(length), TBytes(t.Bytes.begin(), t.Bytes.begin() + length));
  }
  auto patched = [&](int64_t aAt, std::initializer_list<uint8_t> aBytes) {
    TBytes b = t.Bytes;
    std::copy(aBytes.begin(), aBytes.end(), b.begin() + aAt);
    return b;
  };
  cases.emplace_back("count 0xFFFFFFFF", patched(t.CharStrings, {0xFF, 0xFF, 0xFF, 0xFF}));
  cases.emplace_back("last offset past the table", patched(t.CharStrings + 5 + 4, {0x7F, 0, 0, 0}));
  cases.emplace_back("FDSelect format 4 with 0xFFFFFFFF ranges",
                     [&] { TBytes b = t.Bytes; b.resize(static_cast<size_t>(t.FDSelect)); Append(b, {4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}); return b; }());
  // The Font DICT's Private offset is its second five-byte integer.
  cases.emplace_back("Private DICT past the end", patched(t.FDArray + 4 + 1 + 8 + 5 + 1, {0, 0x7F, 0, 0}));
  TSpec storm = OneGlyph(CS({-107, "callgsubr"}));
  for (int s = 0; s < 10; ++s) {
    TBytes subr;
    for (int call = 0; call < 400; ++call) Append(subr, s < 9 ? CS({-107 + s + 1, "callgsubr"}) : CS({1, "hmoveto"}));
    storm.GlobalSubrs.push_back(subr);
  }
  cases.emplace_back("ten subroutines calling the next 400 times", Build(storm).Bytes);
  // The reader's checks bound the work (counts against the bytes left,
  // 100,000 operators a glyph, ten nested subroutines); the time is only a
  // backstop against a read without end, with room for a busy machine.
  for (const auto& [name, bytes] : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(ErrorOf(bytes), "") << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << name;
  }
}

// The test font with aGlyphs glyphs (its own, the .notdef the save adds
// and empty ones), saved as CFF, its outlines replaced by the CFF2 table
// aCFF2 builds for the glyph count, and with one axis, wght from 100 to 900
// around 100, when aAxis.
std::string CFF2Font(int aGlyphs, const std::function<TBytes(int aGlyphs)>& aCFF2, bool aAxis) {
  TFontContainer source;
  test_font::MakeTestFont(source);
  for (int i = source.GlyphCount() + 1; i < aGlyphs; ++i) test_font::AddGlyph(source, "g" + std::to_string(i), 0xE000 + i, 500);
  TCustomTTFExportOptions options;
  options.ExportAsCFF = true;
  TMemoryStream saved;
  TOpenTypeExporter(source, options, nullptr).ExportToStream(saved);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(saved);
  const std::string* maxp = sfnt.Find("maxp");
  EXPECT_NE(maxp, nullptr);
  const int glyphs = maxp == nullptr ? 0 : (static_cast<uint8_t>((*maxp)[4]) << 8) | static_cast<uint8_t>((*maxp)[5]);
  EXPECT_EQ(glyphs, aGlyphs);
  const TBytes cff2 = aCFF2(glyphs);
  sfnt.Remove("CFF ");
  sfnt.Tables.emplace_back("CFF2", std::string(cff2.begin(), cff2.end()));
  if (aAxis) {
    TBytes fvar;
    for (uint32_t v : {0x00010000u, 0x0010'0002u, 0x0001'0014u, 0x0000'0008u}) U32(fvar, v);
    for (char c : std::string("wght")) U8(fvar, static_cast<uint8_t>(c));
    for (uint32_t v : {100u << 16, 100u << 16, 900u << 16}) U32(fvar, v);
    U16(fvar, 0);
    U16(fvar, 256);
    sfnt.Tables.emplace_back("fvar", std::string(fvar.begin(), fvar.end()));
  }
  sfnt.Version = 0x4F54544F;
  TMemoryStream font;
  sfnt.Write(font);
  return std::string(reinterpret_cast<const char*>(font.Memory()), static_cast<size_t>(font.Size()));
}

// A whole font of aGlyphs glyphs whose outlines are a CFF2 table of
// aRegions regions on one axis, all listed by the store's first subtable;
// every charstring calls one global subroutine that blends one value over
// the second subtable's regions, the first ones up to what the stack
// holds. Every region makes a master, and every glyph gets a layer at every
// master, each run through the blend.
std::string ManyMastersCFF2Font(int aGlyphs, int aRegions, bool aBlend = true) {
  return CFF2Font(
      aGlyphs,
      [&](int aCount) {
        TSpec spec;
        spec.Subtables.resize(2);
        TBytes blend = CS({1, "vsindex", 100});
        for (int r = 0; r < aRegions; ++r) {
          spec.Regions.push_back({0, (r + 1.0) / aRegions, 1});
          spec.Subtables[0].push_back(r);
          if (r >= 500) continue;
          spec.Subtables[1].push_back(r);
          Append(blend, Num(1 + r % 5));
        }
        Append(blend, CS({1, "blend", 0, "rmoveto"}));
        spec.GlobalSubrs = {blend};
        spec.CharStrings.assign(static_cast<size_t>(aCount), aBlend ? CS({-107, "callgsubr"}) : TBytes{});
        return Build(spec).Bytes;
      },
      true);
}

// The test font's glyphs in CFF2, but the CharStrings INDEX claims 65,535
// entries with offsets for its six alone, and maxp as many glyphs.
std::string CountWithoutOffsetsCFF2Font() {
  std::string font = CFF2Font(
      6,
      [](int aCount) {
        TSpec spec;
        spec.CharStrings.assign(static_cast<size_t>(aCount), CS({1, "hmoveto"}));
        TTable t = Build(spec);
        for (int64_t at = t.CharStrings + 2; at < t.CharStrings + 4; ++at) t.Bytes[static_cast<size_t>(at)] = 0xFF;
        return t.Bytes;
      },
      false);
  // maxp's count (the sfnt writer puts maxp where TSfnt found it).
  const size_t tables = (static_cast<uint8_t>(font[4]) << 8) | static_cast<uint8_t>(font[5]);
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "maxp") != 0) continue;
    const size_t at = (size_t{static_cast<uint8_t>(font[record + 8])} << 24) | (size_t{static_cast<uint8_t>(font[record + 9])} << 16) |
                      (size_t{static_cast<uint8_t>(font[record + 10])} << 8) | static_cast<uint8_t>(font[record + 11]);
    font[at + 4] = static_cast<char>(0xFF);
    font[at + 5] = static_cast<char>(0xFF);
  }
  return font;
}

// The font's maxp made to count 65,535 glyphs (the sfnt writer puts maxp
// where TSfnt found it).
std::string WithMaxpOfEveryGlyph(std::string aFont) {
  const size_t tables = (static_cast<uint8_t>(aFont[4]) << 8) | static_cast<uint8_t>(aFont[5]);
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * i;
    if (aFont.compare(record, 4, "maxp") != 0) continue;
    size_t at = 0;
    for (size_t k = 8; k < 12; ++k) at = (at << 8) | static_cast<uint8_t>(aFont[record + k]);
    aFont[at + 4] = static_cast<char>(0xFF);
    aFont[at + 5] = static_cast<char>(0xFF);
  }
  return aFont;
}

// How a fan-out font's glyphs draw: the first FanGlyphs from glyph First
// on call global subroutine 0 of a tree that calls each next level Calls
// times, Levels levels deep, the last drawing a contour of Lines + 1
// points.
struct TFanOut {
  int First = 0;
  int FanGlyphs = 127;
  int Levels = 5;
  int Calls = 8;
  int Lines = 256;
};

// 65,535 glyphs in 66.6 KB: a CharStrings INDEX of one-byte offsets, whose
// 254 bytes of data let the first 127 glyphs call global subroutine 0 of a
// tree that calls each next level 8 times, five levels deep, the last
// drawing a contour of 257 points: a million points a glyph, 133 million
// from the file (aShape tells another tree). With aFanOut false the same
// glyphs are empty.
std::string SubroutineFanOutCFF2Font(bool aFanOut, const TFanOut& aShape = {}) {
  std::string font = CFF2Font(
      6,
      [&](int /*aCount*/) {
        TSpec spec;
        spec.CharStringsOffSize = 1;
        spec.CharStrings.assign(65535, TBytes{});
        if (aFanOut)
          for (int g = aShape.First; g < aShape.First + aShape.FanGlyphs; ++g)
            spec.CharStrings[static_cast<size_t>(g)] = CS({-107, "callgsubr"});
        for (int level = 0; level + 1 < aShape.Levels; ++level) {
          TBytes calls;
          for (int c = 0; c < aShape.Calls; ++c) Append(calls, CS({-107 + level + 1, "callgsubr"}));
          spec.GlobalSubrs.push_back(calls);
        }
        // Lines of one unit, right and up in turn, at most 250 a rlineto
        // (the argument stack holds 513).
        TBytes contour = CS({0, 0, "rmoveto"});
        for (int from = 0; from < aShape.Lines; from += 250) {
          const int to = std::min(aShape.Lines, from + 250);
          for (int p = from; p < to; ++p) Append(contour, Num(p % 2 == 0 ? 1 : 0));
          for (int p = from; p < to; ++p) Append(contour, Num(p % 2 == 0 ? 0 : 1));
          Append(contour, CS({"rlineto"}));
        }
        spec.GlobalSubrs.push_back(contour);
        return Build(spec).Bytes;
      },
      false);
  return WithMaxpOfEveryGlyph(std::move(font));
}

// The font file aBytes imported into aFont under a counting meter; with
// aError, a refusal other than the meter's is kept there.
testing_support::TBoundedRun ImportBounded(const std::string& aBytes, TFontContainer& aFont,
                                           std::string* aError = nullptr) {
  TMemoryStream stream;
  stream.WriteBuffer(aBytes);
  stream.SetPosition(0);
  return testing_support::RunBounded([&] {
    try {
      TOpenTypeImporter(aFont).ImportFromStream(stream, TImportContext::Normal);
    } catch (const EWorkBudgetSpent&) {
      throw;
    } catch (const Exception& e) {
      if (aError == nullptr) throw;
      *aError = e.what();
    }
  });
}

class CFF2FontImport : public testing_support::FontDataTest {};

// A CFF2 table of 800 regions for 800 glyphs, in a font of 15 KB, asks
// for 640,000 layers (a kilobyte each), each run through a blend over 500
// regions: 25 s and 800 MB before, and the budget let it through, as it
// did the layers alone (3 s, 650 MB). The blends and the layers' memory
// are the import's work now: the budget of the file's size ends it, after
// as much work and memory as the budget allows. A font of a few regions is
// read whole.
TEST_F(CFF2FontImport, LayersAtEveryMasterAreWorkOfTheImport) {
  struct TCase {
    int Glyphs;
    int Regions;
    bool Blend;
    bool Refused;
  } const kCases[] = {{800, 800, true, true}, {800, 800, false, true}, {400, 400, true, true}, {100, 8, true, false}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.Glyphs) + " glyphs, " + std::to_string(c.Regions) + " regions" +
                 (c.Blend ? ", blends" : ""));
    TFontContainer font;
    const testing_support::TBoundedRun run = ImportBounded(ManyMastersCFF2Font(c.Glyphs, c.Regions, c.Blend), font);
    testing_support::ExpectBoundedRun(run, c.Refused);
    if (c.Refused) {
      EXPECT_LT(run.Counts[wkGlyphLayer], int64_t{c.Glyphs} * c.Regions / 4);
      // A layer weighs, as work, what its kilobyte of objects takes to
      // make and free: the layers alone spend the work before their memory
      // reaches its bound (which let 20,654 layers be made).
      if (!c.Blend) {
        EXPECT_NE(run.Error.find("more work than its size allows (glyph layers)"), std::string::npos) << run.Error;
      }
    } else {
      EXPECT_EQ(font.FontMasters().Count(), c.Regions + 1);
      EXPECT_EQ(font.Glyph(c.Glyphs - 1)->Layers().Count(), c.Regions + 1);
    }
  }
}

// A blend's work is its values' regions at the master, not its one
// operator: a subroutine that blends two values over 255 regions (one
// region repeated: two masters), called 4,096 times by every glyph through
// a tree of three levels of 16 calls, asks two million regions of each
// glyph at each master from a table of 1.5 KB, while the operators it runs
// are some 12,000. The blends are the import's work: the budget of the
// file's size ends it at the first glyph.
TEST_F(CFF2FontImport, BlendsOverManyRegionsInASharedSubroutineAreWorkOfTheImport) {
  constexpr int kRegions = 255;
  const std::string bytes = CFF2Font(
      16,
      [](int aCount) {
        TSpec spec;
        spec.Subtables.resize(1);
        for (int r = 0; r < kRegions; ++r) {
          spec.Regions.push_back({0, 1, 1});
          spec.Subtables[0].push_back(r);
        }
        for (int level = 0; level < 3; ++level) {
          TBytes calls;
          for (int c = 0; c < 16; ++c) Append(calls, CS({-107 + level + 1, "callgsubr"}));
          spec.GlobalSubrs.push_back(calls);
        }
        // Two defaults, their deltas, and the count: the 513 the stack holds.
        TBytes blend = CS({100, 100});
        for (int d = 0; d < 2 * kRegions; ++d) Append(blend, Num(1 + d % 3));
        Append(blend, CS({2, "blend", "hstem"}));
        spec.GlobalSubrs.push_back(blend);
        spec.CharStrings.assign(static_cast<size_t>(aCount), CS({-107, "callgsubr"}));
        return Build(spec).Bytes;
      },
      true);
  TFontContainer font;
  const testing_support::TBoundedRun run = ImportBounded(bytes, font);
  testing_support::ExpectBoundedRun(run, true);
  EXPECT_NE(run.Error.find("(charstring blends)"), std::string::npos) << run.Error;
}

// A CharStrings INDEX that claims 65,535 entries with offsets for six:
// its count was the glyph count, and 65,535 glyphs were made (137 MB)
// before the outlines were read and the INDEX refused. No glyph is made
// for what the offsets do not back.
TEST_F(CFF2FontImport, AGlyphCountItsOffsetsDoNotBackMakesNoGlyphs) {
  TFontContainer font;
  std::string error;
  const testing_support::TBoundedRun run = ImportBounded(CountWithoutOffsetsCFF2Font(), font, &error);
  EXPECT_EQ(run.Error, "");
  EXPECT_NE(error.find("Invalid CFF2 INDEX"), std::string::npos) << error;
  EXPECT_LT(run.Counts[wkGlyphLayer], 100);
  EXPECT_LT(run.Memory, 8 << 20);
}

// 65,535 glyphs of 66.6 KB whose first 127 call a tree of subroutines of a
// million points each: the glyphs' admission paid for every glyph's points
// and the import took 1.15 GB in over a second before a save refused one
// glyph. The glyphs pay for their layers alone; their points pay from the
// file's bound, which refuses the import naming them, within 128 MB of
// what the same glyphs take empty (read whole). (The tree here draws
// 65,024 points a glyph, what a glyph record holds: 8.3 million from the
// file.)
TEST_F(CFF2FontImport, ASubroutineFanOutOverManyGlyphsPaysForItsPointsFromTheFile) {
  const auto import = [](const std::string& aBytes) {
    TMemoryStream stream;
    stream.WriteBuffer(aBytes);
    stream.SetPosition(0);
    TFontContainer font;
    return testing_support::RunBounded(
        [&] { TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal); });
  };
  const TFanOut underTheRecord{0, 127, 4, 8, 126};
  const std::string fanOut = SubroutineFanOutCFF2Font(true, underTheRecord);
  const std::string empty = SubroutineFanOutCFF2Font(false, underTheRecord);
  EXPECT_LT(fanOut.size(), size_t{68} << 10);
  // (The glyphs' names take much of the bound: they are the file's.)
  const testing_support::TBoundedRun alone = import(empty);
  EXPECT_EQ(alone.Error, "");
  EXPECT_GE(alone.Counts[wkGlyphLayer], 65535);
  const testing_support::TBoundedRun refused = import(fanOut);
  EXPECT_EQ(refused.Error, "The font needs more memory than its size allows (glyph points)");
  EXPECT_LT(refused.Operation.PeakMemory, alone.Operation.PeakMemory + (int64_t{128} << 20));
}

// One glyph of such a font, its 1,296 contours of 500 points drawn by 44
// bytes of subroutines: 648,000 points, past what any glyph record holds.
// The import took it (68 MB of its bound) and only the TrueType saves
// refused it, after making the rest; the glyph is refused at import, named,
// as it passes the record's limit.
TEST_F(CFF2FontImport, ASubroutineFanOutPastAGlyphRecordIsRefusedAtImportNamingTheGlyph) {
  const auto import = [](const std::string& aBytes, std::string& aError) {
    TFontContainer font;
    return ImportBounded(aBytes, font, &aError);
  };
  const TFanOut oneGlyph{1, 1, 5, 6, 499};
  const std::string fanOut = SubroutineFanOutCFF2Font(true, oneGlyph);
  EXPECT_LT(fanOut.size(), size_t{68} << 10);
  std::string error;
  const testing_support::TBoundedRun alone = import(SubroutineFanOutCFF2Font(false, oneGlyph), error);
  EXPECT_EQ(alone.Error + error, "");
  const testing_support::TBoundedRun refused = import(fanOut, error);
  EXPECT_EQ(refused.Error, "");
  EXPECT_EQ(error,
            "Glyph 1 draws more than 65,535 points through its charstring, more than a glyph can hold: the font "
            "cannot be read");
  EXPECT_LT(refused.Operation.PeakMemory, alone.Operation.PeakMemory + (int64_t{16} << 20));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
