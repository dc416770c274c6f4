// A real CFF2 font (Source Sans 3 VF Upright, fetched by scripts/deps.sh
// test) read through the importer: every glyph at every master against
// fontTools' glyph set at the master's normalised location.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/geometry/contour.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/outline_metrics.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/variation_axes.h"
#include "runtime/settings/application_settings.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

#ifdef QUILLANE_SOURCE_SANS_VF
const char* const kFont = QUILLANE_SOURCE_SANS_VF;
#else
const char* const kFont = "";
#endif

// Per location: per glyph the contours ([x, y, on] points, the closing
// point dropped where it meets the start) and the advance.
const char* const kScript =
    "import json, sys\n"
    "from fontTools.ttLib import TTFont\n"
    "from fontTools.pens.recordingPen import RecordingPen\n"
    "f = TTFont(sys.argv[1])\n"
    "order = f.getGlyphOrder()\n"
    "out = []\n"
    "for t in json.loads(sys.argv[2]):\n"
    "    gs = f.getGlyphSet(location={'wght': t}, normalized=sys.argv[4] == '1')\n"
    "    glyphs = []\n"
    "    for name in order:\n"
    "        pen = RecordingPen()\n"
    "        gs[name].draw(pen)\n"
    "        contours = []\n"
    "        for op, args in pen.value:\n"
    "            if op == 'moveTo': contours.append([[args[0][0], args[0][1], 1]])\n"
    "            elif op == 'lineTo': contours[-1].append([args[0][0], args[0][1], 1])\n"
    "            elif op == 'curveTo':\n"
    "                for i, p in enumerate(args): contours[-1].append([p[0], p[1], int(i == len(args) - 1)])\n"
    "            elif op in ('closePath', 'endPath'):\n"
    "                c = contours[-1]\n"
    "                if len(c) > 1 and abs(c[-1][0] - c[0][0]) <= 1e-7 and abs(c[-1][1] - c[0][1]) <= 1e-7 and c[-1][2]:\n"
    "                    c.pop()\n"
    "        glyphs.append([contours, gs[name].width])\n"
    "    out.append(glyphs)\n"
    "json.dump(out, open(sys.argv[3], 'w'))\n";

using TContours = std::vector<std::vector<std::array<double, 3>>>;

// Gives the outline in the script's form, [x, y, on] with on as 1 or 0, so that Near can compare
// number by number. Elements other than paths are passed over and would show as missing contours.
TContours Ours(TOutlineBase& aOutline) {
  TContours result;
  TOutlineElements& elements = aOutline.Elements();
  for (int32_t e = 0; e < elements.Count(); ++e) {
    auto* path = dynamic_cast<TOutlinePath*>(elements[e]);
    if (path == nullptr) continue;
    auto& contour = result.emplace_back();
    const TContour& c = path->Contour();
    for (int32_t i = 0; i < c.Count(); ++i) {
      const TTrueTypePoint& p = *c.RealPoint(i);
      contour.push_back({p.Coordinate.X, p.Coordinate.Y, p.OnCurve ? 1.0 : 0.0});
    }
  }
  return result;
}

// Order counts: contour c is held against contour c and point i against point i, with no search
// for another start point. The tolerance is for the coordinates; the on-curve flag has to match
// exactly. Sizes are compared before indexing, so no index runs past the shorter list.
bool Near(const TContours& aOurs, const nlohmann::json& aTheirs, double aTolerance) {
  if (aOurs.size() != aTheirs.size()) return false;
  for (size_t c = 0; c < aOurs.size(); ++c) {
    if (aOurs[c].size() != aTheirs[c].size()) return false;
    for (size_t i = 0; i < aOurs[c].size(); ++i) {
      const auto& p = aTheirs[c][i];
      if (std::fabs(aOurs[c][i][0] - p[0].get<double>()) > aTolerance ||
          std::fabs(aOurs[c][i][1] - p[1].get<double>()) > aTolerance || aOurs[c][i][2] != p[2].get<double>())
        return false;
    }
  }
  return true;
}

// fontTools' glyphs at the locations (normalised or user values).
nlohmann::json FontToolsGlyphs(const std::vector<double>& aLocations, bool aNormalized) {
  // The result is indexed [location][glyph], a glyph being [contours, advance]. Each call writes
  // over the same two files, so the JSON is parsed before returning.
  const fs::path dir = fs::path(::testing::TempDir());
  const fs::path script = dir / "cff2_glyphs.py";
  const fs::path output = dir / "cff2_glyphs.json";
  // The temporary stream is closed at the end of the statement, so the script is written out
  // before python3 starts.
  std::ofstream(script) << kScript;
  const std::string where = nlohmann::json(aLocations).dump();
  // The script's arguments in order: font, locations as JSON, output file, and 1 for normalised or
  // 0 for user values. The quotes keep the shell from interpreting the brackets. With 2>&1 a
  // Python traceback ends up in the compared text, and done is printed only on success.
  const std::string done = testing_support::RunCommand("/usr/bin/python3 " + script.string() + " " + kFont + " '" +
                                                       where + "' " + output.string() + (aNormalized ? " 1" : " 0") +
                                                       " 2>&1 && echo done");
  EXPECT_EQ(done, "done\n");
  return nlohmann::json::parse(std::ifstream(output));
}

// One import serves the whole suite, so the tests share fFont and have to leave it as they found
// it: a master or layer added by one would be seen by the next.
class CFF2Font : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kFont)) return;
    fFont = new TFontContainer();
    // An exception is kept as text, as no test is running yet; SetUp then fails each test with
    // that message.
    try {
      TOpenTypeImporter importer(*fFont);
      importer.ImportFromFile(kFont);
    } catch (const std::exception& e) {
      fError = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete fFont;
    fFont = nullptr;
  }
  void SetUp() override {
    // Skipping comes first: without the file fFont stays null, and the test bodies use it
    // unchecked.
    if (!fs::exists(kFont)) GTEST_SKIP() << "run scripts/deps.sh test for Source Sans 3 VF";
    ASSERT_EQ(fError, "");
  }
  static TFontContainer* fFont;
  static std::string fError;
};

TFontContainer* CFF2Font::fFont = nullptr;
std::string CFF2Font::fError;

// At each named instance, the interpolated layer equals fontTools' glyph
// set there: the regions break only at the masters, so interpolating is exact.
TEST_F(CFF2Font, InstancesInterpolatedFromTheMasters) {
  TFontContainer& font = *fFont;
  const std::vector<double> weights = {200, 300, 400, 500, 600, 700, 900};
  const nlohmann::json theirs = FontToolsGlyphs(weights, false);
  // The weights are user values, while the interpolated layers are placed by tuples: each weight
  // goes from user to design space and then into a tuple, once for all glyphs. fontTools gets the
  // same user values and does its own mapping.
  std::vector<TVarTuple> tuples(weights.size());
  for (size_t w = 0; w < weights.size(); ++w) {
    TVarCoordinates user;
    user.Add(static_cast<float>(weights[w]));
    TVarCoordinates design;
    font.VariationAxes().UserToDesignSpace(user, design);
    font.VariationAxes().SetTuple(tuples[w], design);
  }
  std::vector<int32_t> differing(weights.size(), 0);
  std::vector<int32_t> advances(weights.size(), 0);
  for (int32_t g = 0; g < font.GlyphCount(); ++g) {
    TGlyphLayers& layers = font.Glyph(g)->Layers();
    // Prepare is called once per glyph, before the first layer; the same interpolator then serves
    // all seven weights.
    TGlyphLayerInterpolator interpolator(&font.VariationAxes(), layers);
    interpolator.Prepare();
    for (size_t w = 0; w < weights.size(); ++w) {
      TGlyphLayerInterpolated instance(&layers, tuples[w]);
      interpolator.InterpolateLayer(instance);
      const nlohmann::json& glyph = theirs[w][static_cast<size_t>(g)];
      // Each mismatch is counted, but only the first three at a weight are printed, so a general
      // failure does not flood the log. The increment has to stay behind the &&, or matching
      // glyphs would be counted too.
      if (!Near(Ours(instance.Outline()), glyph[0], 0.05) && ++differing[w] <= 3)
        ADD_FAILURE() << "glyph " << g << " at " << weights[w] << ": " << glyph[0].dump().substr(0, 300);
      if (std::fabs(instance.Metrics().ValueAW() - glyph[1].get<double>()) > 1 && ++advances[w] <= 3)
        ADD_FAILURE() << "advance of glyph " << g << " at " << weights[w] << ": " << instance.Metrics().ValueAW()
                      << " against " << glyph[1];
    }
  }
  EXPECT_EQ(differing, std::vector<int32_t>(weights.size(), 0));
  EXPECT_EQ(advances, std::vector<int32_t>(weights.size(), 0));
}

TEST_F(CFF2Font, EveryGlyphAtEveryMasterEqualsFontTools) {
  TFontContainer& font = *fFont;
  // Glyphs are compared by index with fontTools' glyph order; the count and the two names check
  // that both sides number them alike.
  ASSERT_EQ(font.GlyphCount(), 2478);
  EXPECT_EQ(font.Glyph(2)->Name(), "A");
  EXPECT_EQ(font.Glyph(66)->Name(), "Aogonek.d");
  TFontMasters& masters = font.FontMasters();
  std::vector<double> locations;
  for (int32_t m = 0; m < masters.Count(); ++m) locations.push_back(masters.Items(m).Tuple()[0]);
  // The check uses a sorted copy because locations has to stay in the masters' order: theirs[m] is
  // looked up by master. The middle value is 9830/16384, which is 0.6 in 2.14 fixed point (0.6 *
  // 16384 = 9830.4).
  std::vector<double> sorted = locations;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(sorted, (std::vector<double>{0, 0.5999755859375, 1}));

  const nlohmann::json theirs = FontToolsGlyphs(locations, true);
  for (int32_t m = 0; m < masters.Count(); ++m) {
    TFontMaster& master = masters.Items(m);
    int32_t differing = 0;
    int32_t advances = 0;
    for (int32_t g = 0; g < font.GlyphCount(); ++g) {
      TGlyphLayerMaster* layer = font.Glyph(g)->Layers().FindByMaster(&master);
      ASSERT_NE(layer, nullptr);
      const nlohmann::json& glyph = theirs[static_cast<size_t>(m)][static_cast<size_t>(g)];
      // These layers come from the import and are not interpolated here, hence 1e-6 where the
      // instances are allowed 0.05.
      if (!Near(Ours(layer->Outline()), glyph[0], 1e-6) && ++differing <= 3)
        ADD_FAILURE() << "glyph " << g << " at " << locations[static_cast<size_t>(m)] << ": " << glyph[0].dump();
      // Exact, fractions kept: an advance varying along the whole axis falls
      // between two units at the master between.
      if (std::fabs(layer->Metrics().ValueAW() - glyph[1].get<double>()) > 0.001 && ++advances <= 3)
        ADD_FAILURE() << "advance of glyph " << g << " at " << locations[static_cast<size_t>(m)] << ": "
                      << layer->Metrics().ValueAW() << " against " << glyph[1];
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(advances, 0);
  }
}

// The font's bytes with the table aTag's directory entry (tag, offset,
// length) at hand for a change.
struct TSfnt {
  std::vector<uint8_t> Bytes;
  // 0 can mean not found, because the first directory entry starts at byte 12, after the sfnt
  // header.
  size_t Record = 0;
  uint32_t Offset = 0;
  uint32_t Length = 0;
};

// Walks the sfnt directory: the table count is in bytes 4 and 5, and 16-byte entries follow from
// byte 12, with the offset at +8 and the length at +12. The entry for i = 3 thus starts at 12 + 48
// = 60. aTag needs at least four characters, as four are compared.
TSfnt ReadSfnt(const char* aTag) {
  TSfnt f;
  std::ifstream in(kFont, std::ios::binary);
  f.Bytes.assign(std::istreambuf_iterator<char>(in), {});
  // sfnt numbers are big-endian. The top bytes are widened to unsigned before the shift, since a
  // uint8_t would be promoted to a signed int.
  auto u32 = [&](size_t at) {
    return (uint32_t{f.Bytes[at]} << 24) | (uint32_t{f.Bytes[at + 1]} << 16) | (uint32_t{f.Bytes[at + 2]} << 8) |
           f.Bytes[at + 3];
  };
  const size_t tables = (size_t{f.Bytes[4]} << 8) | f.Bytes[5];
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * i;
    if (std::equal(aTag, aTag + 4, f.Bytes.begin() + static_cast<std::ptrdiff_t>(record))) {
      f.Record = record;
      f.Offset = u32(record + 8);
      f.Length = u32(record + 12);
    }
  }
  EXPECT_NE(f.Record, 0u) << aTag;
  return f;
}

// The import's error ("" when none); the container's update is closed either way.
std::string ImportError(const std::vector<uint8_t>& aBytes) {
  // The file is closed before the import opens it, and the container is new for each call, so one
  // broken font leaves nothing behind in the next one's container.
  const fs::path file = fs::path(::testing::TempDir()) / "cff2-variant.otf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(aBytes.data()), static_cast<std::streamsize>(aBytes.size()));
  TFontContainer font;
  std::string error;
  try {
    TOpenTypeImporter(font).ImportFromFile(file.string());
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(font.UpdateCount(), 0u);
  return error;
}

TEST(CFF2FontErrors, MissingHmtxAndBrokenCFF2) {
  if (!fs::exists(kFont)) GTEST_SKIP() << "run scripts/deps.sh test for Source Sans 3 VF";
  TSfnt noHmtx = ReadSfnt("hmtx");
  noHmtx.Bytes[noHmtx.Record + 3] = 'z';  // "hmtz": unknown
  EXPECT_EQ(ImportError(noHmtx.Bytes),
            "The font is not valid, as these tables are missing or outside the file: hmtx.");
  TSfnt header = ReadSfnt("CFF2");
  // The first byte of the table is its major version, which is 2 in CFF2.
  header.Bytes[header.Offset] = 1;
  EXPECT_EQ(ImportError(header.Bytes), "Invalid CFF2 header");
  TSfnt cut = ReadSfnt("CFF2");
  // The cut also takes away whatever the file stores after these 40 bytes, other tables included,
  // so the test asks for some error and not for a given text.
  cut.Bytes.resize(cut.Offset + 40);
  EXPECT_NE(ImportError(cut.Bytes), "");
}

class CFF2Export : public testing_support::FontDataTest {};

// The Bold instance exported as a static .otf and .ttf: both pass OTS, and
// FreeType's outlines of the .otf are fontTools' glyphs at wght 700 rounded.
TEST_F(CFF2Export, TheBoldInstanceAsStaticFonts) {
  if (!fs::exists(kFont)) GTEST_SKIP() << "run scripts/deps.sh test for Source Sans 3 VF";
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(kFont);
  TVarCoordinates user;
  user.Add(700);
  TVarCoordinates design;
  font.VariationAxes().UserToDesignSpace(user, design);
  TVarTuple tuple;
  font.VariationAxes().SetTuple(tuple, design);
  // Makes sure of a master at wght 700 and of a layer there for each glyph, which gives the
  // single-instance export its outlines. This changes the font, so the test imports one of its own
  // and does not use the one CFF2Font shares.
  TFontMaster& bold = font.FontMasters().ForceMaster(tuple, true);
  for (int32_t g = 0; g < font.GlyphCount(); ++g) font.Glyph(g)->Layers().ForceMaster(&bold, true);

  // The setting outlives this test, so its old value is put back once both files are written.
  const bool excludeUnused = AppSettings().FontExportExcludeUnusedGlyphs;
  AppSettings().FontExportExcludeUnusedGlyphs = false;  // glyph indexes stay
  TCustomTTFExportOptions options;
  options.ExportVar = evSingleInstance;
  options.ExportAsCFF = true;
  const std::string otf = test_font::ExportedFile(font, options, "SourceSans3-Bold.otf", &bold);
  options.ExportAsCFF = false;
  const std::string ttf = test_font::ExportedFile(font, options, "SourceSans3-Bold.ttf", &bold);
  AppSettings().FontExportExcludeUnusedGlyphs = excludeUnused;
  // The word passed is printed only when ots-sanitize exits with 0, so a missing tool fails the
  // check as well.
  for (const std::string& file : {otf, ttf})
    EXPECT_EQ(testing_support::RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n")
        << file;

  const nlohmann::json theirs = FontToolsGlyphs({700}, false)[0];
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, otf.c_str(), 0, &face), 0);
  ASSERT_EQ(face->num_glyphs, font.GlyphCount());
  int32_t differing = 0;
  int32_t advances = 0;
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    // FT_LOAD_NO_SCALE gives coordinates and advances in font units, unhinted, so they can be held
    // against fontTools' numbers directly. The outline belongs to the face's glyph slot and is
    // replaced by the next load.
    ASSERT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE), 0);
    const FT_Outline& outline = face->glyph->outline;
    const nlohmann::json& glyph = theirs[static_cast<size_t>(g)];
    // fontTools' contours rounded half to even, repeated on-curve points dropped.
    std::vector<std::vector<std::array<double, 3>>> expected;
    for (const auto& contour : glyph[0]) {
      auto& points = expected.emplace_back();
      for (const auto& p : contour) {
        // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and
        // 3.5 gives 4.
        const std::array<double, 3> q{std::nearbyint(p[0].get<double>()), std::nearbyint(p[1].get<double>()),
                                      p[2].get<double>()};
        // Rounding can make neighbours meet: on-curve points at x = 9.6 and 10.4 with the same y
        // both become 10, and one is kept. Equal off-curve points stay, since a cubic needs both
        // of its control points.
        if (q[2] == 1 && !points.empty() && points.back() == q) continue;
        points.push_back(q);
      }
      // The end can meet the start after rounding as well. The size check keeps a contour of one
      // point from being emptied.
      if (points.size() > 1 && points.back()[2] == 1 && points.back() == points.front()) points.pop_back();
    }
    // FreeType keeps all points in one list, and contours[c] is the index of the last point of
    // contour c. Ends of 3 and 7 mean 3 - 0 + 1 = 4 points, then start = 4 and 7 - 4 + 1 = 4 more.
    // Testing same in both loops stops at the first difference, so a contour of the wrong length
    // is not indexed.
    bool same = outline.n_contours == static_cast<int>(expected.size());
    int start = 0;
    for (int c = 0; same && c < outline.n_contours; ++c) {
      const auto& points = expected[static_cast<size_t>(c)];
      same = outline.contours[c] - start + 1 == static_cast<int>(points.size());
      for (int i = start; same && i <= outline.contours[c]; ++i) {
        const auto& q = points[static_cast<size_t>(i - start)];
        // One unit is allowed for a coordinate rounded differently on the way out; the on-curve
        // flag has no leeway.
        same = std::fabs(outline.points[i].x - q[0]) <= 1 && std::fabs(outline.points[i].y - q[1]) <= 1 &&
               (FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON) == (q[2] == 1);
      }
      start = outline.contours[c] + 1;
    }
    if (!same && ++differing <= 3) ADD_FAILURE() << "glyph " << g << ": " << glyph[0].dump().substr(0, 300);
    if (std::fabs(face->glyph->metrics.horiAdvance - glyph[1].get<double>()) > 1 && ++advances <= 3)
      ADD_FAILURE() << "advance of glyph " << g << ": " << face->glyph->metrics.horiAdvance << " against " << glyph[1];
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(advances, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
