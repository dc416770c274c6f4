/*
 * Checks the glyph variation records of a font: choosing the points to store, packing the deltas,
 * reading records back and applying them to a master. Headers are built over the layers of one
 * glyph, and each holds one delta per outline point followed by four for the phantom points.
 * Saving also collects peaks in a shared tuple list, and reading needs that same list because
 * records name their peak by index. Expected bytes and fontTools' answers fix the format from
 * outside, while direct calls cover inference and the size limits. Tuples are in normalized space,
 * wght first and slnt second.
 */
#include "font/variation/tuple_variations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/outline_test_support.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"
#include "rtl/exception.h"
#include "variation_check_support.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::AddAxis;
using variation_test::Tuple;

using outline_test::MakeContour;
using variation_check::Hex;

// A font with the axes wght (100-400-900) and slnt (-10..0), its default
// master and glyphs g0.. whose main outline is empty.
class TwoAxisFont {
 public:
  // The axes come before the default master, and ids are rebuilt after each change to axes or
  // masters. As slnt has its default at its maximum, its normalized values run from -1 to 0.
  explicit TwoAxisFont(int32_t aGlyphCount = 1) {
    AddAxis(fFont.VariationAxes(), "wght", 100, 400, 900);
    AddAxis(fFont.VariationAxes(), "slnt", -10, 0, 0);
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    fFont.FontMasters().RebuildIds();
    for (int32_t i = 0; i < aGlyphCount; ++i) fFont.AddGlyph()->SetName("g" + std::to_string(i));
  }
  TFontContainer& Font() { return fFont; }
  TGlyphLayers& Layers(int32_t aGlyph = 0) { return fFont.Glyph(aGlyph)->Layers(); }
  TOutlineBase& Outline(int32_t aGlyph = 0) { return *fFont.Glyph(aGlyph)->MainOutline(); }
  TFontMaster* AddMaster(TVarTuple aTuple) {
    TFontMaster* master = &fFont.FontMasters().AddMaster(aTuple);
    fFont.FontMasters().RebuildIds();
    return master;
  }

 private:
  TFontContainer fFont;
};

// Four points in this order: (0,0), (100,0), (100,100), (0,100). With the phantoms a header needs
// eight deltas, the last four being the phantoms.
void AddSquare(TOutlineBase& aOutline) {
  aOutline.Elements().AddPath(MakeContour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
}

TTupleVariationHeader& AddHeader(TTupleVariationHeaders& aHeaders, TVarTuple s, TVarTuple p, TVarTuple e,
                                 std::initializer_list<TCoordinatePoint> aDeltas) {
  // The list owns the header; callers get a reference. The number of deltas is not checked against
  // the outline, so a test can pass none and add its own.
  TTupleVariationHeader& header =
      aHeaders.Add(std::make_unique<TTupleVariationHeader>(aHeaders.Layers(), s, p, e, nullptr));
  for (const TCoordinatePoint& d : aDeltas) header.Deltas().AddDelta(d.X, d.Y);
  return header;
}

TEST(TupleVariations, InterpolateDelta) {
  struct Case {
    double a, b, c, da, db, expected;
  };
  const Case cases[] = {
      {0, 100, 50, 10, 20, 15}, {0, 100, 25, 10, 11, 10}, {0, 100, 50, 10, 11, 10},
      {0, 100, -5, 10, 20, 10}, {0, 100, 105, 10, 20, 20}, {100, 0, -5, 10, 20, 20},
      {100, 100, 50, 7, 7, 7},  {100, 100, 50, 7, 8, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InterpolateDelta(c.a, c.b, c.c, c.da, c.db), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(TupleVariations, PointChoiceOfASquare) {
  TwoAxisFont font;
  AddSquare(font.Outline());
  TTupleVariationHeaders headers(&font.Layers());
  TTupleVariationHeader& header = AddHeader(headers, Tuple({0, 0}), Tuple({1, 0}), Tuple({1, 0}),
                                            {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  header.PrepareForSave();
  // Points 0 and 2 are enough, as the other two follow from them; the checks further down do that
  // calculation.
  EXPECT_EQ(header.CandidatePoints(2).ToCommaSeparated(), "0,2");
  // This choice lists the four outline points, point 0 with its zero delta included, and leaves
  // out the zero phantoms.
  EXPECT_EQ(header.CandidatePoints(1).ToCommaSeparated(), "0,1,2,3");
  EXPECT_TRUE(header.CandidatePoints(0).UseAll());

  // Read back through the two explicit points, the others are inferred.
  TTupleVariationHeader inferred(&font.Layers());
  // Init gives eight deltas that count as not read yet; ProcessDelta marks the ones that the data
  // names.
  inferred.Deltas().Init(8);
  inferred.Deltas().Items(0).ProcessDelta(0, 0);
  inferred.Deltas().Items(2).ProcessDelta(10, 10);
  inferred.InferDeltas();
  // Point 1 at (100,0) shares its X with point 2 and its Y with point 0, so it takes 10 from the
  // one and 0 from the other.
  EXPECT_EQ(inferred.Deltas().Items(1).delta.X, 10);
  EXPECT_EQ(inferred.Deltas().Items(1).delta.Y, 0);
  // Point 3 at (0,100) is the mirror case. It lies between point 2 and point 0 because the contour
  // is closed.
  EXPECT_EQ(inferred.Deltas().Items(3).delta.X, 0);
  EXPECT_EQ(inferred.Deltas().Items(3).delta.Y, 10);
  EXPECT_FALSE(inferred.Deltas().Items(4).available);  // phantoms are never inferred

  // One touched point gives the whole contour its delta; all the same
  // delta keeps the first point only.
  TTupleVariationHeader one(&font.Layers());
  one.Deltas().Init(8);
  one.Deltas().Items(3).ProcessDelta(3, -4);
  one.InferDeltas();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(one.Deltas().Items(i).delta.Y, -4) << i;
  TTupleVariationHeader same(&font.Layers());
  for (int32_t i = 0; i < 4; ++i) same.Deltas().AddDelta(3, 0);
  for (int32_t i = 0; i < 4; ++i) same.Deltas().AddDelta(0, 0);
  same.PrepareForSave();
  EXPECT_EQ(same.CandidatePoints(2).ToCommaSeparated(), "0");
}

// A delta beyond 32 bits is held there and refused by the packer, NaN
// is no number to write: neither reaches an unchecked conversion.
TEST(TupleVariations, DeltasNoGlyphVariationCanHoldAreRefused) {
  TwoAxisFont font;
  AddSquare(font.Outline());
  TTupleVariationHeaders headers(&font.Layers());
  const struct {
    double Delta;
    const char* Error;
  } cases[] = {
      {1e30, "Packed delta out of range (2147483647)"},
      {-1.65e35, "Packed delta out of range (-2147483648)"},
      {40000.4, "Packed delta out of range (40000)"},
      {std::nan(""), "Invalid floating point operation"},
  };
  for (const auto& c : cases) {
    TTupleVariationHeader& header = AddHeader(headers, Tuple({0, 0}), Tuple({1, 0}), Tuple({1, 0}),
                                              {{0, 0}, {c.Delta, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    try {
      // The first two values are far beyond 32 bits and show up in the message as the nearest
      // 32-bit limit; 40000.4 is rounded first. NaN raises another message, so the base class is
      // caught.
      header.PrepareForSave();
      ADD_FAILURE() << c.Delta;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Error) << c.Delta;
    }
  }
}

TEST(TupleVariations, OneGlyphWritesSharedPointsAndTuples) {
  TwoAxisFont font;
  AddSquare(font.Outline());
  TTupleVariationHeaders headers(&font.Layers());
  AddHeader(headers, Tuple({0, 0}), Tuple({1, 0}), Tuple({1, 0}),
            {{0, 0}, {10, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  AddHeader(headers, Tuple({0, -1}), Tuple({0, -1}), Tuple({0, 0}),
            {{0, 0}, {0, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  TVarTuples shared;
  TMemoryStream stream;
  headers.SaveToStream(stream, shared);
  // 8002 is two records with shared points, 000c the offset of the data: 4 bytes of head and two
  // records of 4. Each record gives 5 bytes of data and a shared tuple index. The data opens with
  // 00, all points. Then 80 000a 85 is the X row 0, 10 and six zeros, and 87 a Y row of eight
  // zeros; the second record has its rows the other way round.
  EXPECT_EQ(Hex(stream), "8002000c00050000000500010080000a858787800005" "85");
  ASSERT_EQ(shared.Count(), 2);

  nlohmann::json request;
  request["axes"] = {"wght", "slnt"};
  request["pointCount"] = 8;
  // The records hold indexes into this list and not the peaks, so fontTools needs it to decode
  // them.
  request["sharedTuples"] = {shared.Items(0).Items(), shared.Items(1).Items()};
  request["hex"] = Hex(stream);
  const nlohmann::json answer = variation_check::Ask("gvar", request);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0]["axes"]["wght"], nlohmann::json({0, 1, 1}));
  EXPECT_EQ(answer[0]["deltas"][1], nlohmann::json({10, 0}));
  EXPECT_EQ(answer[1]["axes"]["slnt"], nlohmann::json({-1, -1, 0}));
  EXPECT_EQ(answer[1]["deltas"][1], nlohmann::json({0, 5}));
  for (int32_t i : {0, 2, 3, 4, 7}) EXPECT_EQ(answer[0]["deltas"][i], nlohmann::json({0, 0})) << i;

  // Read back: the same deltas in both headers.
  TTupleVariationHeaders read(&font.Layers());
  stream.SetPosition(0);
  // Must be the list filled by the save above.
  read.LoadFromStream(stream, shared);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items(0).Deltas().Items(1).delta.X, 10);
  EXPECT_EQ(read.Items(1).Deltas().Items(1).delta.Y, 5);
  // The record stores the peak alone. Start and end are derived from it: on each axis the region
  // runs between 0 and the peak, so -1 gives -1 to 0.
  EXPECT_TRUE(read.Items(1).StartTuple().Equals(Tuple({0, -1})));
  EXPECT_TRUE(read.Items(1).EndTuple().Equals(Tuple({0, 0})));
}

TEST(TupleVariations, RecordsAndTheirLimits) {
  // The glyph under test has index 3, which the error messages below have to name.
  TwoAxisFont font(4);
  AddSquare(font.Outline(3));
  TVarTuples shared;
  {
    // Intermediate or not; equal peaks share a tuple; zero headers vanish.
    TTupleVariationHeaders headers(&font.Layers(3));
    AddHeader(headers, Tuple({0, -1}), Tuple({0, -0.5}), Tuple({0, 0}), {{0, 3}, {}, {}, {}, {}, {}, {}, {}});
    AddHeader(headers, Tuple({0, -1}), Tuple({0, -1}), Tuple({0, 0}), {{0, 4}, {}, {}, {}, {}, {}, {}, {}});
    AddHeader(headers, Tuple({0, -1}), Tuple({0, -1}), Tuple({0, 0}), {{0, 0.3}, {}, {}, {}, {}, {}, {}, {}});
    AddHeader(headers, Tuple({0, 0}), Tuple({1, 0}), Tuple({1, 0}), {{}, {}, {}, {}, {}, {}, {}, {}});
    TMemoryStream stream;
    headers.SaveToStream(stream, shared);
    // The header with a delta of 0.3 stays, though that rounds to 0; the one with exact zeros is
    // removed from the list itself.
    EXPECT_EQ(headers.Count(), 3);  // the all-zero header is gone
    ASSERT_EQ(shared.Count(), 2);
    // Skips the 4-byte head. Each record starts with its data size, which is read and ignored
    // before the tuple index.
    stream.SetPosition(4);
    ReadUInt16BE(stream);
    EXPECT_EQ(ReadUInt16BE(stream) & 0xC000, 0x4000);  // (-1, -0.5, 0) is intermediate
    // The first record is longer by its start and end tuples: two tuples of two axes at 2 bytes
    // each, 8 bytes.
    stream.SetPosition(4 + 4 + 8);
    ReadUInt16BE(stream);
    // The mask leaves out bit 13, which tells of private points, and the reserved bit 12. A result
    // of 1 therefore means shared tuple 1, with neither an embedded peak nor an intermediate
    // region.
    EXPECT_EQ(ReadUInt16BE(stream) & 0xCFFF, 1);  // (-1, -1, 0) is not
    ReadUInt16BE(stream);
    EXPECT_EQ(ReadUInt16BE(stream) & 0xCFFF, 1);  // the same peak, the same tuple
  }
  {
    TTupleVariationHeaders empty(&font.Layers(3));
    AddHeader(empty, Tuple({0, 0}), Tuple({1, 0}), Tuple({1, 0}), {{}, {}, {}, {}, {}, {}, {}, {}});
    TMemoryStream stream;
    empty.SaveToStream(stream, shared);
    // With no header left not even the 4-byte head is written.
    EXPECT_EQ(stream.Size(), 0);
  }
  {
    TTupleVariationHeaders many(&font.Layers(3));
    // The record count has 12 bits, so 4095 headers is the limit and this is one more.
    for (int32_t i = 0; i < 4096; ++i)
      AddHeader(many, Tuple({0, 0}), Tuple({1, 0}), Tuple({1, 0}), {{1, 0}, {}, {}, {}, {}, {}, {}, {}});
    TMemoryStream stream;
    try {
      many.SaveToStream(stream, shared);
      ADD_FAILURE();
    } catch (const FontException& e) {
      EXPECT_EQ(e.Message(), "Too many tuple variation headers (4096) for glyph 3");
    }
    // The limit is checked before the first byte goes out, so the caller's stream stays as it was.
    EXPECT_EQ(stream.Size(), 0);
  }
  {
    // Data that the 16-bit sizes cannot describe leaves nothing written.
    TTupleVariationHeaders big(&font.Layers(3));
    TTupleVariationHeader& header = AddHeader(big, Tuple({0, 0}), Tuple({1, 0}), Tuple({1, 0}), {});
    // These deltas need 16 bits each, so 20000 of them take at least 40000 bytes for X and as many
    // for Y, beyond the 65535 that a 16-bit size can give.
    for (int32_t i = 0; i < 4; ++i) header.Deltas().AddDelta(0, 0);
    for (int32_t i = 0; i < 20000; ++i) header.Deltas().AddDelta(1000 + i % 7, -1000 - i % 5);
    TMemoryStream stream;
    try {
      big.SaveToStream(stream, shared);
      ADD_FAILURE();
    } catch (const FontException& e) {
      EXPECT_EQ(e.Message(), "Too much tuple variation data for glyph 3");
    }
    EXPECT_EQ(stream.Size(), 0);
  }
}

void WriteRecordData(TMemoryStream& aStream, const std::string& aHex) {
  for (size_t i = 0; i + 1 < aHex.size(); i += 2) WriteUInt8(aStream, std::stoi(aHex.substr(i, 2), nullptr, 16));
  aStream.SetPosition(0);
}

TEST(TupleVariations, ReadingRecords) {
  TwoAxisFont font;
  AddSquare(font.Outline());
  TVarTuples shared;
  // Takes index 0, which the second record below names as its peak.
  shared.Force(Tuple({1, 0}));
  {
    // Bit 15: the peak (0.5, -1) comes with the record; private points 1, 1
    // add up; point 3 is inferred from point 1 alone.
    TTupleVariationHeaders headers(&font.Layers());
    TMemoryStream stream;
    // Tuple index a000 sets bit 15 for the embedded peak and bit 13 for private points. The peak's
    // 4 bytes move the data offset from 8 to 12. In its numbers 4000 is 1, so 2000 is 0.5 and c000
    // is -1.
    WriteRecordData(stream,
                    "0001" "000c" "0009" "a000" "2000" "c000"
                    "02" "01" "01" "00"      // points 1, 1
                    "01" "02" "03" "01" "00" "00");  // X 2, 3; Y 0, 0
    headers.LoadFromStream(stream, shared);
    ASSERT_EQ(headers.Count(), 1);
    const TTupleVariationHeader& h = headers.Items(0);
    EXPECT_TRUE(h.PeakTuple().Equals(Tuple({0.5, -1})));
    EXPECT_TRUE(h.StartTuple().Equals(Tuple({0, -1})));
    // Both entries name point 1, and their X deltas 2 and 3 are summed.
    EXPECT_EQ(h.Deltas().Items(1).delta.X, 5);
    EXPECT_EQ(h.Deltas().Items(3).delta.X, 5);
  }
  {
    TTupleVariationHeaders headers(&font.Layers());
    TMemoryStream stream;
    // Neither the count word announces shared points nor the tuple index private ones, so the
    // deltas have no points to go to.
    WriteRecordData(stream, "0001" "0008" "0002" "0000" "8181");
    try {
      headers.LoadFromStream(stream, shared);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "No Point Numbers");
    }
    // The header was added before its data was read and is still in the list after the exception.
    EXPECT_EQ(headers.Count(), 1);
  }
}

// The four phantom deltas of the file are OpenType's phantom points; the
// font's other renderers give the same instance.
TEST(TupleVariationsFontTools, PhantomPointsFollowOpenType) {
  TwoAxisFont font;
  TOutlineBase& outline = font.Outline();
  outline.Elements().AddPath(MakeContour({{100, 0}, {100, 700}, {400, 700}, {400, 0}}));
  TGlyphLayerMaster& main = *font.Layers().DefaultMaster();
  // These numbers take part in the comparison with the helper, which is sent no data and has to
  // describe the same glyph by itself.
  main.Metrics().InitAW(500);
  main.Metrics().InitVerticalMetrics(100, 1000);
  ASSERT_EQ(main.Metrics().IntValueLSB(), 100);

  TPackedDeltas x, y;
  // The outline does not move. In X the origin moves by 10 and the advance point by 50; in Y the
  // top point moves by 20 and the bottom point by -30.
  for (int32_t v : {0, 0, 0, 0, 10, 50, 0, 0}) x.Add(v);
  for (int32_t v : {0, 0, 0, 0, 0, 0, 20, -30}) y.Add(v);
  TMemoryStream data;
  // One record with shared points; its data starts at 8, after the head and one record of 4 bytes.
  WriteUInt16BE(data, 0x8001);
  WriteUInt16BE(data, 8);
  TMemoryStream deltaBytes;
  // The X row has to come first, since nothing in the data marks which row is which.
  x.SaveToStream(deltaBytes);
  y.SaveToStream(deltaBytes);
  // Counts the delta bytes alone, without the shared point byte written just before them.
  WriteUInt16BE(data, deltaBytes.Size());
  WriteUInt16BE(data, 0);
  WriteUInt8(data, 0);
  deltaBytes.SaveToStream(data);
  data.SetPosition(0);
  TVarTuples shared;
  shared.Force(Tuple({1, 0}));
  TTupleVariationHeaders headers(&font.Layers());
  headers.LoadFromStream(data, shared);

  // The new master sits exactly on the peak, so the deltas apply in full.
  TFontMaster* bold = font.AddMaster(Tuple({1, 0}));
  headers.GenerateLayer(bold);
  TGlyphLayerMaster* layer = font.Layers().FindByMaster(bold);
  ASSERT_NE(layer, nullptr);
  const nlohmann::json expected = variation_check::Ask("phantom", nlohmann::json::object());
  EXPECT_EQ(layer->Metrics().IntValueAW(), expected["advance"].get<int32_t>());
  EXPECT_EQ(layer->Metrics().IntValueLSB(), expected["lsb"].get<int32_t>());
  EXPECT_EQ(layer->Metrics().IntValueAH(), expected["advanceHeight"].get<int32_t>());
  EXPECT_EQ(layer->Metrics().IntValueTSB(), expected["tsb"].get<int32_t>());
  // 500 + 50 - 10 is 540. The outline stays at 100 while the origin moves to 10, which leaves a
  // side bearing of 90.
  EXPECT_EQ(layer->Metrics().IntValueAW(), 540);
  EXPECT_EQ(layer->Metrics().IntValueLSB(), 90);

  TVarTuples sharedOut;
  TMemoryStream written;
  // Generating the layer must not have changed the headers: the phantom deltas come out as they
  // were read.
  headers.SaveToStream(written, sharedOut);
  nlohmann::json request;
  request["axes"] = {"wght", "slnt"};
  request["pointCount"] = 8;
  request["sharedTuples"] = {sharedOut.Items(0).Items()};
  request["hex"] = Hex(written);
  const nlohmann::json answer = variation_check::Ask("gvar", request);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["deltas"][4], nlohmann::json({10, 0}));
  EXPECT_EQ(answer[0]["deltas"][5], nlohmann::json({50, 0}));
  EXPECT_EQ(answer[0]["deltas"][6], nlohmann::json({0, 20}));
  EXPECT_EQ(answer[0]["deltas"][7], nlohmann::json({0, -30}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
