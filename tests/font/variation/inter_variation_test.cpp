// A real variable font: every glyph's gvar data of Inter read, applied,
// inferred, solved again from masters and written back, compared with
// fontTools' instancer.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/tuple_variations.h"
#include "font/variation/variation_axes.h"
#include "variation_check_support.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::AddAxis;
using variation_test::Tuple;

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::SfntTableOf;

const char* const kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// The write leaves the position at the end of the stream, so it is set back to 0 for readers that
// start at the current position.
void Fill(TMemoryStream& aStream, const std::string& aBytes) {
  aStream.WriteBuffer(aBytes);
  aStream.SetPosition(0);
}

// (wght, slnt) in user units and normalised.
const std::vector<std::pair<double, double>> kLocations = {{100, 0}, {250, 0}, {650, -5}, {900, -10}, {400, -10}};

// Maps user units to the -1..1 scale with the default at 0. The two sides of wght have different
// lengths, 300 units below 400 and 500 above, so 250 gives -0.5 and 650 gives 0.5. For slnt only
// the negative side exists, and -5 gives -0.5. The numbers must agree with the axes set up in
// InterFont.
TVarTuple Normalised(const std::pair<double, double>& aLocation) {
  const double w = aLocation.first;
  return Tuple({w < 400 ? (w - 400) / 300 : (w - 400) / 500, aLocation.second / 10});
}

// Inter's outlines, advances and glyph variation data in one font.
class InterFont {
 public:
  // The order matters: axes and the default master come first, then one glyph per entry of the
  // font, then outlines and advances, and the gvar data last, because its headers are built on the
  // default layers filled here.
  InterFont() {
    AddAxis(fFont.VariationAxes(), "wght", 100, 400, 900);
    AddAxis(fFont.VariationAxes(), "slnt", -10, 0, 0);
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    fFont.FontMasters().RebuildIds();
    TMemoryStream head, maxp, loca, glyf, hhea, hmtx, gvar;
    Fill(head, SfntTableOf(kInter, "head"));
    Fill(maxp, SfntTableOf(kInter, "maxp"));
    Fill(loca, SfntTableOf(kInter, "loca"));
    Fill(glyf, SfntTableOf(kInter, "glyf"));
    Fill(hhea, SfntTableOf(kInter, "hhea"));
    Fill(hmtx, SfntTableOf(kInter, "hmtx"));
    Fill(gvar, SfntTableOf(kInter, "gvar"));
    // Offset 50 of head holds the loca format: 1 means 32-bit offsets, otherwise 16-bit ones.
    // Below, maxp gives the number of glyphs and hhea the number of full hmtx records.
    head.SetPosition(50);
    const bool longOffsets = ReadInt16BE(head) == 1;
    maxp.SetPosition(4);
    fGlyphCount = ReadUInt16BE(maxp);
    hhea.SetPosition(34);
    const int32_t hMetrics = ReadUInt16BE(hhea);
    for (int32_t i = 0; i < fGlyphCount; ++i) fFont.AddGlyph()->SetName("g" + std::to_string(i));
    // Short loca entries store half the byte offset. For glyph 3 the entry is read at byte 6, and
    // a stored 120 means byte 240 of glyf; a long entry is read at byte 12 and used as it is.
    const auto locaAt = [&](int32_t aIndex) -> int64_t {
      loca.SetPosition(longOffsets ? aIndex * int64_t{4} : aIndex * int64_t{2});
      return longOffsets ? int64_t{ReadUInt32BE(loca)} : int64_t{ReadUInt16BE(loca)} * 2;
    };
    for (int32_t i = 0; i < fGlyphCount; ++i) {
      const int64_t start = locaAt(i), end = locaAt(i + 1);
      // Equal offsets mean a glyph without an outline, such as a space. Nothing is loaded for it,
      // but its advance is still read below.
      if (start < end) fFont.Glyph(i)->MainOutline()->LoadFromGlyfStream(glyf, i, start, end);
      // Glyphs past the last full record share that record's advance. With 10 records, glyph 12
      // reads at byte 36, the same place as glyph 9.
      hmtx.SetPosition(int64_t{4} * std::min(i, hMetrics - 1));
      Layers(i).DefaultMaster()->Metrics().InitAW(ReadUInt16BE(hmtx));
    }
    // This needs a loop of its own, since a composite glyph may refer to a component with a higher
    // index that the loop above had not loaded yet.
    for (int32_t i = 0; i < fGlyphCount; ++i) fFont.Glyph(i)->MainOutline()->InitCompositeConnections();

    // gvar: version, axisCount, sharedTupleCount, sharedTuplesOffset,
    // glyphCount, flags, glyphVariationDataArrayOffset, offsets.
    gvar.SetPosition(4);
    const int32_t axisCount = ReadUInt16BE(gvar);
    const int32_t sharedCount = ReadUInt16BE(gvar);
    const uint32_t sharedOffset = ReadUInt32BE(gvar);
    // The glyph count is read only to move the stream on to the flags; maxp has already supplied
    // it.
    ReadUInt16BE(gvar);
    const bool longGvar = (ReadUInt16BE(gvar) & 1) != 0;
    const uint32_t dataOffset = ReadUInt32BE(gvar);
    std::vector<int64_t> offsets;
    // There is one offset more than there are glyphs, so that glyph i ends where glyph i + 1
    // begins. As in loca, the short form stores halves.
    for (int32_t i = 0; i <= fGlyphCount; ++i)
      offsets.push_back(longGvar ? int64_t{ReadUInt32BE(gvar)} : int64_t{ReadUInt16BE(gvar)} * 2);
    // The shared tuples must be loaded before any glyph's headers, which can name their peak by an
    // index into this list.
    gvar.SetPosition(sharedOffset);
    fSharedTuples.LoadFromStream(gvar, sharedCount, axisCount);
    for (int32_t i = 0; i < fGlyphCount; ++i) {
      // The headers are added before the check for empty data, so a glyph without variations still
      // takes its place and Variations(i) stays in step with the glyph index.
      TTupleVariationHeaders& headers = fVariations.Add(std::make_unique<TTupleVariationHeaders>(&Layers(i)));
      if (offsets[i] == offsets[i + 1]) continue;
      // The glyph offsets count from the start of the variation data array, not from the start of
      // the table.
      gvar.SetPosition(dataOffset + offsets[i]);
      headers.LoadFromStream(gvar, fSharedTuples);
    }
  }

  int32_t GlyphCount() const { return fGlyphCount; }
  TFontContainer& Font() { return fFont; }
  TGlyphLayers& Layers(int32_t i) { return fFont.Glyph(i)->Layers(); }
  TTupleVariationHeaders& Variations(int32_t i) { return fVariations.Items(i); }
  const TVarTuples& SharedTuples() const { return fSharedTuples; }

 private:
  TFontContainer fFont;
  int32_t fGlyphCount = 0;
  TVarTuples fSharedTuples;
  TGlyphVariations fVariations;
};

InterFont& Inter() {
  // Built on first use and kept for the whole run, so the tests share one font. Masters and layers
  // added by SolvedDataRebuildsTheFont therefore remain for whatever runs after it.
  static InterFont* font = new InterFont();
  return *font;
}

// The points (component offsets of a composite glyph) and the advance.
nlohmann::json Describe(TBaseGlyphLayer& aLayer) {
  nlohmann::json points = nlohmann::json::array();
  TOutlineElements& elements = aLayer.Outline().Elements();
  if (aLayer.Outline().GlyphType() == gtComposite) {
    for (TCompositeMember* member : elements.OutlineComponents()) points.push_back({member->offsetX, member->offsetY});
  } else {
    // The contours are joined into one flat list, so a comparison sees the number and order of
    // points but not where a contour ends.
    for (TContour* contour : elements.OutlineContours())
      for (TTrueTypePoint* p : *contour) points.push_back({p->Coordinate.X, p->Coordinate.Y});
  }
  return {{"points", points}, {"advance", aLayer.Metrics().IntValueAW()}};
}

// fontTools' instances of a font at the five locations.
nlohmann::json Instances(const std::string& aFont, const fs::path& aDir, const std::string& aName) {
  nlohmann::json locations = nlohmann::json::array();
  for (const auto& l : kLocations) locations.push_back({{"wght", l.first}, {"slnt", l.second}});
  // The name keeps the files of different fonts apart in the shared directory: "original" and
  // "rebuilt" do not overwrite each other.
  const std::string in = (aDir / (aName + "_locations.json")).string();
  const std::string out = (aDir / (aName + "_instances.json")).string();
  const std::string text = locations.dump();
  SaveToFileAtomically(in, text.data(), text.size());
  const std::string result =
      RunCommand("/usr/bin/python3 " + variation_check::ScriptPath() + " instances " + aFont + " " + in + " " + out);
  // Any output of the command counts as a failure. EXPECT is used because ASSERT cannot return
  // from a function that has a result.
  EXPECT_EQ(result, "");
  TMemoryStream file;
  file.LoadFromFile(out);
  return nlohmann::json::parse(std::string(reinterpret_cast<const char*>(file.Memory()), file.Size()));
}

// The largest coordinate or advance difference; -1 when the shapes differ.
double Compare(const nlohmann::json& a, const nlohmann::json& b) {
  // Callers must test for a negative result before they apply a tolerance, because -1 would pass a
  // plain "at most 1" check.
  if (a["points"].size() != b["points"].size()) return -1;
  double worst = std::abs(a["advance"].get<double>() - b["advance"].get<double>());
  for (size_t k = 0; k < a["points"].size(); ++k)
    for (int32_t c = 0; c < 2; ++c)
      worst = std::max(worst, std::abs(a["points"][k][c].get<double>() - b["points"][k][c].get<double>()));
  return worst;
}

class InterVariation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(fs::exists(kInter)) << kInter << " is missing: run scripts/deps.sh test"; }
  fs::path Dir() {
    const fs::path dir = fs::path(::testing::TempDir()) / "inter_variation";
    fs::create_directories(dir);
    return dir;
  }
};

TEST_F(InterVariation, ReadingAndApplyingMatchesTheInstancer) {
  InterFont& inter = Inter();
  ASSERT_EQ(inter.GlyphCount(), 2548);
  ASSERT_EQ(inter.SharedTuples().Count(), 5);
  // Makes sure that the font really exercises headers with point numbers of their own; without
  // them the comparison below would say nothing about that path.
  int32_t privatePoints = 0;
  for (int32_t i = 0; i < inter.GlyphCount(); ++i)
    for (int32_t h = 0; h < inter.Variations(i).Count(); ++h)
      if (inter.Variations(i).Items(h).HasPrivatePointNumbers()) ++privatePoints;
  EXPECT_GT(privatePoints, 100);

  const nlohmann::json expected = Instances(kInter, Dir(), "original");
  // The loop below indexes the answer by location, so a missing instance has to stop the test
  // here.
  ASSERT_EQ(expected.size(), kLocations.size());
  for (size_t l = 0; l < kLocations.size(); ++l) {
    double worst = 0;
    int32_t bad = 0;
    for (int32_t i = 0; i < inter.GlyphCount(); ++i) {
      TGlyphLayerInterpolated layer(&inter.Layers(i), Normalised(kLocations[l]));
      ASSERT_TRUE(inter.Variations(i).InterpolateFromDeltas(layer, false));
      const double d = Compare(Describe(layer), expected[l][static_cast<size_t>(i)]);
      if (d < 0 || d > 1) {
        // Every bad glyph is counted but only the first three of each location are reported, which
        // keeps a general failure readable.
        if (++bad <= 3) ADD_FAILURE() << "glyph " << i << " at " << l << ": " << d;
      }
      // A shape mismatch of -1 never raises this value, so it shows up in the count of bad glyphs
      // alone.
      worst = std::max(worst, d);
    }
    EXPECT_EQ(bad, 0) << "location " << l << ", worst " << worst;
  }
}

// Inference on Inter's contours is OpenType's (fontTools' iup_delta).
TEST_F(InterVariation, InferredDeltasMatchIup) {
  InterFont& inter = Inter();
  // The fixed seed and plain remainders, instead of library distributions, give the same glyphs
  // and deltas on every run and with every standard library.
  std::mt19937 random(115);
  std::vector<int32_t> simple;
  for (int32_t i = 0; i < inter.GlyphCount(); ++i)
    if (inter.Layers(i).DefaultMaster()->Outline().GlyphType() == gtSimple) simple.push_back(i);
  ASSERT_GT(simple.size(), 500u);
  int32_t checked = 0;
  for (int32_t round = 0; round < 10; ++round) {
    const int32_t glyph = simple[random() % simple.size()];
    TOutlineBase& outline = inter.Layers(glyph).DefaultMaster()->Outline();
    nlohmann::json request;
    int32_t end = -1;
    for (TContour* contour : outline.Elements().OutlineContours()) {
      for (TTrueTypePoint* p : *contour) request["coords"].push_back({p->Coordinate.X, p->Coordinate.Y});
      // Each entry is the index of a contour's last point. Contours of 4 and 3 points give 3 and
      // 6, and n becomes 7.
      end += contour->Count();
      request["ends"].push_back(end);
    }
    const int32_t n = end + 1;
    std::vector<std::unique_ptr<TTupleVariationHeader>> ours;
    for (int32_t c = 0; c < 100; ++c) {
      auto header = std::make_unique<TTupleVariationHeader>(&inter.Layers(glyph));
      // The four extra places are the phantom points that follow the outline's points in gvar
      // data. They get no delta here and are not compared.
      header->Deltas().Init(n + 4);
      nlohmann::json deltas = nlohmann::json::array();
      // Drawn once per case, so that between one and four fifths of the points are touched on
      // average and both sparse and dense cases occur.
      const uint32_t density = 1 + random() % 4;
      for (int32_t k = 0; k < n; ++k) {
        if (random() % 5 < density) {
          const int32_t dx = static_cast<int32_t>(random() % 41) - 20, dy = static_cast<int32_t>(random() % 41) - 20;
          header->Deltas().Items(k).ProcessDelta(dx, dy);
          deltas.push_back({dx, dy});
        } else {
          // A null stands for an untouched point, which keeps the list aligned with the
          // coordinates and leaves the value to be inferred.
          deltas.push_back(nullptr);
        }
      }
      header->InferDeltas();
      request["cases"].push_back(deltas);
      // The headers are kept until the answer arrives, so that one call of the script serves all
      // 100 cases of a glyph.
      ours.push_back(std::move(header));
    }
    const nlohmann::json answer = variation_check::Ask("iup", request);
    ASSERT_EQ(answer.size(), ours.size());
    for (size_t c = 0; c < ours.size(); ++c) {
      for (int32_t k = 0; k < n; ++k) {
        const TVarDelta& d = ours[c]->Deltas().Items(k);
        const double x = answer[c][static_cast<size_t>(k)][0].get<double>();
        const double y = answer[c][static_cast<size_t>(k)][1].get<double>();
        if (!d.available) {
          // A contour without any touched point keeps no delta.
          EXPECT_EQ(x, 0);
          EXPECT_EQ(y, 0);
          continue;
        }
        EXPECT_NEAR(d.delta.X, x, 0.5) << glyph << " case " << c << " point " << k;
        EXPECT_NEAR(d.delta.Y, y, 0.5) << glyph << " case " << c << " point " << k;
      }
      ++checked;
    }
  }
  // Ten rounds of 100 cases each.
  EXPECT_EQ(checked, 1000);
}

// Masters at the shared tuples, the layers generated, a fresh interpolator
// per glyph: its data makes Inter's gvar again.
TEST_F(InterVariation, SolvedDataRebuildsTheFont) {
  InterFont& inter = Inter();
  std::vector<TFontMaster*> masters;
  for (int32_t t = 0; t < inter.SharedTuples().Count(); ++t) {
    TVarTuple tuple;
    tuple.Assign(inter.SharedTuples().Items(t));
    masters.push_back(&inter.Font().FontMasters().AddMaster(tuple));
  }
  inter.Font().FontMasters().RebuildIds();
  const fs::path dir = Dir() / "gvar";
  fs::create_directories(dir);
  TVarTuples shared;
  for (int32_t i = 0; i < inter.GlyphCount(); ++i) {
    // The font's own deltas produce a layer for each master. The new interpolator then sees only
    // these layers and has to find regions and deltas from them.
    for (TFontMaster* master : masters) inter.Variations(i).GenerateLayer(master);
    TGlyphLayerInterpolator interpolator(&inter.Font().VariationAxes(), inter.Layers(i));
    interpolator.Prepare();
    TMemoryStream data;
    // The same list of shared tuples goes through all glyphs, so it can be written only after the
    // loop, when no glyph can add to it any more.
    interpolator.TupleVariationHeaders().SaveToStream(data, shared);
    data.SaveToFile((dir / (std::to_string(i) + ".bin")).string());
  }
  TMemoryStream sharedData;
  shared.SaveToStream(sharedData);
  sharedData.SaveToFile((dir / "shared.bin").string());
  const std::string rebuilt = (Dir() / "rebuilt.ttf").string();
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + variation_check::ScriptPath() + " rebuild " + kInter + " " +
                       dir.string() + " " + rebuilt),
            "");
  // The sanitizer's own output is dropped; "ok" is printed only when it exits with success.
  EXPECT_EQ(RunCommand("ots-sanitize " + rebuilt + " > /dev/null 2>&1 && echo ok"), "ok\n");

  // Both fonts go through the same instancer, so a difference comes from the rebuilt data and not
  // from this library's way of applying deltas.
  const nlohmann::json original = Instances(kInter, Dir(), "original");
  const nlohmann::json ours = Instances(rebuilt, Dir(), "rebuilt");
  for (size_t l = 0; l < kLocations.size(); ++l) {
    int32_t bad = 0;
    for (int32_t i = 0; i < inter.GlyphCount(); ++i) {
      const double d = Compare(ours[l][static_cast<size_t>(i)], original[l][static_cast<size_t>(i)]);
      // The count rises for each bad glyph, since the short circuit skips it only when the
      // difference is within one unit.
      if ((d < 0 || d > 1) && ++bad <= 3) ADD_FAILURE() << "glyph " << i << " at " << l << ": " << d;
    }
    EXPECT_EQ(bad, 0) << "location " << l;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
