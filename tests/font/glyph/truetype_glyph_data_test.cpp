/*
 * Checks TrueType glyph records byte by byte in both directions. The writing tests build an
 * outline, save it to a memory stream and compare the bytes with literal hex, so that a mistake
 * shared by reader and writer cannot cancel out. The reading tests pass handmade records through a
 * fixture that loads them into one outline and collects the warnings. Bad records end in one of
 * two ways, and the tests pin down which: an exception, or a warning with whatever outline could
 * be kept. Composite tests need a small test font, because components must be connected to glyphs
 * before indexes, boxes and matched points can be worked out.
 */
#include "font/glyph/truetype_glyph_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/geometry/outline_contours.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::BytesOf;
using outline_test::Hex;
using outline_test::MakeContour;
using outline_test::PointsOf;
using outline_test::Square;
using outline_test::TTestFont;

// Saves into a fresh stream on each call, so one outline can be written several times with
// different options and compared as hex text.
std::string Record(TOutlineBase& aOutline, bool aHasOverlap = false, bool aIncludeHinting = true) {
  TMemoryStream stream;
  aOutline.SaveToStreamTTF(stream, aHasOverlap, aIncludeHinting, false);
  return Hex(BytesOf(stream));
}

// Reads a record given as bytes; the warnings the reader gives are counted.
class GlyfReading : public ::testing::Test {
 protected:
  // Shared by all Read calls of a test, which lets a second Read show that loading replaces the
  // earlier contents.
  TOutlineBase fOutline{nullptr};
  std::vector<std::string> fWarnings;

  void SetUp() override {
    // The hook captures this fixture, so TearDown has to clear it; otherwise a later warning would
    // call into a destroyed object.
    TWarningCollector::SetTestHook([this](const std::string& aMessage) { fWarnings.push_back(aMessage); });
  }
  void TearDown() override { TWarningCollector::SetTestHook(nullptr); }

  // aEnd is the record end told to the reader; a negative value means the real size. Tests pass a
  // smaller or larger one to separate the check against the record's end from the check against
  // the stream's. The 7 is the glyph index that appears in warning texts.
  void Read(const std::vector<uint8_t>& aBytes, int64_t aEnd = -1) {
    TMemoryStream stream;
    stream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
    fOutline.LoadFromGlyfStream(stream, 7, 0, aEnd < 0 ? static_cast<int64_t>(aBytes.size()) : aEnd);
  }
};

// ---- writing simple glyphs

TEST(GlyfWriting, SimpleGlyphsUseShortDeltasAndRepeatedFlags) {
  TOutlineBase square(nullptr);
  square.Elements().AddPath(Square(0, 0, 100));
  // One contour, box 0 0 100 100, last point 3, no instructions, four flags, then x and y deltas.
  // Flag 31 is an on-curve point with no change in x or y, so it stores no bytes. 35 is y up by
  // one byte, 33 is x right by one byte, 15 is y down by one byte. That leaves three delta bytes
  // of 64 for four points.
  EXPECT_EQ(Record(square), "00 01 00 00 00 00 00 64 00 64 00 03 00 00 31 35 33 15 64 64 64");

  TOutlineBase line(nullptr);
  line.Elements().AddPath(MakeContour({{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
  // The flag 3B has the repeat bit 08, and the 02 after it means two more points with the same
  // flag. The y deltas are all zero and take no bytes.
  EXPECT_EQ(Record(line), "00 01 00 00 00 00 00 1E 00 00 00 03 00 00 31 3B 02 0A 0A 0A");

  // The overlap bit goes on the first point only.
  EXPECT_EQ(Record(line, true), "00 01 00 00 00 00 00 1E 00 00 00 03 00 00 71 3B 02 0A 0A 0A");
}

TEST(GlyfWriting, ARunOfThreeHundredEqualFlagsIsSplitAndReadsBack) {
  TOutlineBase outline(nullptr);
  auto contour = std::make_unique<TContour>(bcQuadraticTTF);
  // Starting at x = 10 gives the first point the same delta of 10 as the rest, so all 300 flags
  // are equal.
  for (int i = 1; i <= 300; ++i) contour->AddCopy(TTrueTypePoint({i * 10.0, 0}, true));
  outline.Elements().AddPath(std::move(contour));
  TMemoryStream stream;
  outline.SaveToStreamTTF(stream, false, false, false);
  // A repeat count is one byte, so a run covers at most 1 + 255 points. 3B FF takes 256 of them
  // and 3B 2B the remaining 1 + 43 = 44.
  const std::vector<uint8_t> bytes = BytesOf(stream);
  // header 10, endPts 2, instruction length 2, then the flags
  EXPECT_EQ(Hex({bytes.begin() + 14, bytes.begin() + 18}), "3B FF 3B 2B");
  // 14 bytes before the flags, 4 of flags, one x byte per point and no y bytes.
  EXPECT_EQ(bytes.size(), 18u + 300u);

  TOutlineBase back(nullptr);
  stream.SetPosition(0);
  back.LoadFromGlyfStream(stream, 0, 0, stream.Size());
  ASSERT_EQ(back.NumberOfPoints(), 300);
  EXPECT_EQ(back.Elements().OutlineContours()[0]->Get(299)->Coordinate.X, 3000);
  // The reader stops exactly at the end of the record.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(GlyfWriting, CoordinatesAreRoundedAndHeldToInt16AndTheBoxIsFresh) {
  TOutlineBase outline(nullptr);
  // Halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and 31999.5 becomes 32000. 40000
  // is cut to the largest 16-bit value, 32767.
  outline.Elements().AddPath(MakeContour({{40000, 2.5}, {32000, 3.5, false}, {31999.5, -7}}));
  outline.WOFF2ForceBoundingBox(1, 2, 3, 4);  // a stale cached box is not written
  TMemoryStream stream;
  outline.SaveToStreamTTF(stream, false, false, false);
  stream.SetPosition(0);
  TOutlineBase back(nullptr);
  back.LoadFromGlyfStream(stream, 0, 0, stream.Size());
  EXPECT_EQ(PointsOf(*back.Elements().OutlineContours()[0]), "(32767,2) (32000,4)' (32000,-7)");
  // The box is that of the rounded points, including the off-curve one with y = 4.
  EXPECT_EQ(back.BoundingBox(), DoubleRect(32000, -7, 32767, 4));
}

TEST(GlyfWriting, DeltasThatDoNotFitSixteenBitsRaiseAndWriteNothing) {
  TOutlineBase outline(nullptr);
  // Each coordinate fits in 16 bits, but the step from -20000 to 20000 is 40000, above the limit
  // of 32767 for a delta.
  outline.Elements().AddPath(MakeContour({{-20000, 0}, {20000, 0}, {0, 100}}));
  TMemoryStream stream;
  EXPECT_THROW(outline.SaveToStreamTTF(stream, false, false, false), FontException);
  // The failure comes before the first byte is written, so a stream that collects many records is
  // not left with half of one.
  EXPECT_EQ(stream.Size(), 0);
}

TEST(GlyfWriting, InstructionsOnlyWhenAsked) {
  TOutlineBase outline(nullptr);
  outline.Elements().AddPath(MakeContour({{0, 0}, {0, 1}, {1, 0}}));
  outline.InstructionStream().WriteBuffer("\xB0\x05", 2);
  // The length 00 02 and the two instruction bytes sit between the end points and the flags. Flag
  // 17 is a point that moves right and down with one byte for each.
  EXPECT_EQ(Record(outline), "00 01 00 00 00 00 00 01 00 01 00 02 00 02 B0 05 31 35 17 01 01 01");
  // Without hinting the length field stays in the record as 00 00; only the instruction bytes go.
  EXPECT_EQ(Record(outline, false, false), "00 01 00 00 00 00 00 01 00 01 00 02 00 00 31 35 17 01 01 01");
}

TEST(GlyfWriting, HybridRaisesAndEmptyWritesNothing) {
  TTestFont font(2);
  TOutlineBase& outline = font.Outline(1);
  TMemoryStream stream;
  // An empty outline gives no header either, even with overlap and hinting asked for.
  outline.SaveToStreamTTF(stream, true, true, false);
  EXPECT_EQ(stream.Size(), 0);
  outline.Elements().AddPath(Square(0, 0, 1));
  font.AddComponent(1, 0);
  try {
    outline.SaveToStreamTTF(stream, false, true, false);
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Glyph with both contours and composite glyph members not supported");
  }
  // The mix of contours and components is refused before anything is written.
  EXPECT_EQ(stream.Size(), 0);
}

// ---- writing composite glyphs

TEST(GlyfWriting, ComponentFlagsFollowOffsetsAndScales) {
  // Each case is one component with the bytes its record must have.
  struct TCase {
    double offsetX, offsetY, xScale, yScale, scale01, scale10;
    std::string expected;  // flags, glyph index, arguments, scales
  };
  // Bit 0002 says the arguments are offsets. They take one signed byte each unless one does not
  // fit, as 200 does not, and then both become words with bit 0001. Bit 0008 is a single scale,
  // 0040 two scales and 0080 a full matrix. Scales are stored times 16384: 0.5 is 2000 and 0.6 is
  // 9830, or 2666. An off-diagonal value of 1e-6 still selects the full matrix although it is
  // stored as zero, while 1e-8 counts as none. Offsets are rounded before the size is chosen, so
  // -128.4 and 127.4 still fit in bytes.
  const TCase cases[] = {
      {10, -20, 1, 1, 0, 0, "00 02 00 01 0A EC"},
      {200, 0, 1, 1, 0, 0, "00 03 00 01 00 C8 00 00"},
      {0, 0, 0.5, 0.5, 0, 0, "00 0A 00 01 00 00 20 00"},
      {0, 0, 0.5, 0.6, 0, 0, "00 42 00 01 00 00 20 00 26 66"},
      {0, 0, 1, 1, 0.25, 0, "00 82 00 01 00 00 40 00 10 00 00 00 40 00"},
      {0, 0, 1, 1, 0, 1e-6, "00 82 00 01 00 00 40 00 00 00 00 00 40 00"},
      {0, 0, 1, 1, 1e-8, 0, "00 02 00 01 00 00"},
      {-128.4, 127.4, 1, 1, 0, 0, "00 02 00 01 80 7F"},
  };
  for (const TCase& c : cases) {
    TTestFont font(2);
    TOutlineBase outline(nullptr);
    TCompositeMember& m = outline.Elements().AddComponent()->Component();
    // The offsets are the last column, and scale01 is in the second row, which makes it the second
    // of the four stored scales.
    m.SetMatrix(TCM{{{c.xScale, c.scale10, c.offsetX}, {c.scale01, c.yScale, c.offsetY}, {0, 0, 1}}});
    m.ConnectGlyph(font.Glyph(1));  // the glyph index written is the connected glyph's
    TMemoryStream stream;
    // This form is the bare component list without the record header, so the expected bytes begin
    // with the flags.
    outline.SaveToStreamWoffComposite(stream);
    EXPECT_EQ(Hex(BytesOf(stream)), c.expected) << c.offsetX << " " << c.xScale << " " << c.scale01;
  }
}

TEST(GlyfWriting, CompositeRecordsCarryMoreComponentsInstructionsAndOverlap) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  TOutlineBase& outline = font.Outline(2);
  // Moves the square of glyph 0 to x 10..20 and y -20..-10, which is the box 00 0A FF EC 00 14 FF
  // F6 in the header below.
  TCompositeMember& first = font.AddComponent(2, 0, 10, -20);
  first.UseMetrics = true;
  first.UseRound = true;
  // The offset of 200 needs words. The scaled-offset bit 0800 adds to 0001, 0002 and, on this last
  // component, 0100 for instructions, which gives 09 03.
  font.AddComponent(2, 1, 200, 0).ScaledComponentOffset = true;
  outline.InstructionStream().WriteBuffer("\xB0\x05", 2);
  // header: -1 and the box of the decomposed points (g1 is empty)
  EXPECT_EQ(Record(outline, true),
            "FF FF 00 0A FF EC 00 14 FF F6 "
            "06 26 00 00 0A EC "
            "09 03 00 01 00 C8 00 00 "
            "00 02 B0 05");
  // Without hinting, both the instruction bit and the length field disappear; without overlap, bit
  // 0400 leaves the first component, so 06 26 becomes 02 26.
  EXPECT_EQ(Record(outline, false, false),
            "FF FF 00 0A FF EC 00 14 FF F6 02 26 00 00 0A EC 08 03 00 01 00 C8 00 00");
  TMemoryStream woff;
  outline.SaveToStreamWoffComposite(woff);
  // Bit 0100 stays set here although no instruction bytes follow: WOFF2 keeps the instructions in
  // a separate stream.
  EXPECT_EQ(Hex(BytesOf(woff)), "02 26 00 00 0A EC 09 03 00 01 00 C8 00 00");
}

TEST(GlyfWriting, AnUnconnectedComponentWritesItsOriginalIndex) {
  TOutlineBase outline(nullptr);
  TCompositeMember& m = outline.Elements().AddComponent()->Component();
  // 513 is 02 01 in the record. No glyph is connected, so there is no other index to write.
  m.GlyphIndexOrg = 513;
  TMemoryStream stream;
  outline.SaveToStreamWoffComposite(stream);
  EXPECT_EQ(Hex(BytesOf(stream)), "00 02 02 01 00 00");
}

// ---- reading

TEST_F(GlyfReading, TwoContoursFromTheirEndPoints) {
  TOutlineBase source(nullptr);
  source.Elements().AddPath(Square(0, 0, 100));
  source.Elements().AddPath(MakeContour({{10, 10}, {20, 80, false}, {30, 10}, {20, -5, false}}));
  TMemoryStream stream;
  source.SaveToStreamTTF(stream, false, true, false);
  Read(BytesOf(stream));
  ASSERT_EQ(fOutline.NumberOfContours(), 2);
  EXPECT_EQ(PointsOf(*fOutline.Elements().OutlineContours()[1]), "(10,10) (20,80)' (30,10) (20,-5)'");
  // The lowest y, -5, belongs to an off-curve point, which counts in the box like the others.
  EXPECT_EQ(fOutline.BoundingBox(), DoubleRect(0, -5, 100, 100));  // the header's box
  EXPECT_TRUE(fWarnings.empty());

  // A point past its contour's end starts the next contour, one per point:
  // end points 0, 0, 0, 3 give four contours of one point.
  Read({0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x39,
        0x03});
  // One flag, 39, repeated three more times covers the four points and needs no coordinate bytes.
  // The count is 4 and not 6 because the second load drops the two contours of the first.
  ASSERT_EQ(fOutline.NumberOfContours(), 4);
  EXPECT_EQ(fOutline.NumberOfPoints(), 4);
}

TEST_F(GlyfReading, ZeroContoursGiveAnEmptyOutlineAndOneWarning) {
  // Gives the outline old content, which the rejected record must still clear.
  fOutline.Elements().AddPath(Square(0, 0, 1));
  Read({0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(fOutline.GlyphType(), gtEmpty);
  ASSERT_EQ(fWarnings.size(), 1u);
  EXPECT_EQ(fWarnings[0], "Unexpected number of contours 0 in glyph 7");
  // While the test hook is set, messages go to it and not into the collector's own list.
  EXPECT_TRUE(TWarningCollector::Warnings().Count() == 0);
}

TEST_F(GlyfReading, EndPointOf65535Raises) {
  try {
    // The number of points is the last end point plus one, and 65535 + 1 is 0 in 16 bits, as the
    // message shows.
    Read({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x00});
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Simple Glyph with 0 number of points");
  }
}

TEST_F(GlyfReading, CompositeInstructionsRunningPastTheDataRaise) {
  // One component with instructions: 16 bytes claimed, 2 there. The caller
  // clears the outline and goes on.
  EXPECT_THROW(Read({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0xB0, 0x01}),
               EReadError);
}

// The end given, 100000, is far beyond the 15 bytes there, so only the end of the stream itself
// can stop this read.
TEST_F(GlyfReading, InstructionsClaimingMoreThanTheStreamHoldsAreDropped) {
  // One point; the instruction length claims 0x0100 bytes, so the flag would
  // follow the declared instructions far beyond the end: the record is
  // refused rather than read as a point made of zeros.
  EXPECT_THROW(Read({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x31}, 100000), EReadError);
  EXPECT_EQ(fOutline.SizeOfInstructions(), 0);
}

// A record at the end of its data that claims 65,535 points, its flags and
// coordinates missing: refused, not read as 65,535 points of zeros.
TEST_F(GlyfReading, PointsPastTheEndOfTheDataAreRefused) {
  // An end point of FFFE is the highest one accepted and means 65,535 points.
  const std::vector<uint8_t> header = {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE, 0x00, 0x00};
  EXPECT_THROW(Read(header, 100000), EReadError);
  // Flags there (one, repeated), the x coordinates of two-byte deltas not.
  std::vector<uint8_t> flagsOnly = header;
  // Each pair stands for 1 + 255 points, so 256 pairs give 65,536 flags, one more than needed.
  // Flag 08 sets only the repeat bit, which means two-byte deltas for both x and y.
  for (int i = 0; i < 256; ++i) flagsOnly.insert(flagsOnly.end(), {0x08, 0xFF});
  EXPECT_THROW(Read(flagsOnly), EReadError);
  // The same claim with every point stored reads all of them.
  std::vector<uint8_t> whole = flagsOnly;
  // Two bytes for x and two for y per point.
  whole.resize(whole.size() + 4 * 65535, 0);
  Read(whole);
  EXPECT_EQ(fOutline.NumberOfPoints(), 65535);
}

TEST_F(GlyfReading, ARepeatCountPastTheLastPointStopsThere) {
  // Three points, one flag repeated 9 more times, then the x and y bytes.
  Read({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0x3B, 0x09, 0x01, 0x02, 0x03});
  ASSERT_EQ(fOutline.NumberOfPoints(), 3);
  // The x bytes 1, 2 and 3 are deltas and add up to 1, 3 and 6. The flag 3B says y does not
  // change.
  EXPECT_EQ(PointsOf(*fOutline.Elements().OutlineContours()[0]), "(1,0) (3,0) (6,0)");
  ASSERT_EQ(fWarnings.size(), 1u);
  // Compares the start of the text only, as a stream position follows it.
  EXPECT_EQ(fWarnings[0].rfind("Invalid repeat count in glyf data! Pos ", 0), 0u);
}

TEST_F(GlyfReading, ARecordRunningPastItsEndKeepsNothing) {
  TOutlineBase source(nullptr);
  source.Elements().AddPath(Square(0, 0, 100));
  source.InstructionStream().WriteBuffer("\x01\x02", 2);
  TMemoryStream stream;
  source.SaveToStreamTTF(stream, false, true, false);
  // All 23 bytes are in the stream, but the end is given as 22. The record can thus be parsed in
  // full, and the position reached is what gives it away.
  Read(BytesOf(stream), stream.Size() - 1);
  EXPECT_EQ(fOutline.GlyphType(), gtEmpty);
  // The instructions were read before the overrun was noticed and have to go along with the
  // points.
  EXPECT_EQ(fOutline.SizeOfInstructions(), 0);
  ASSERT_EQ(fWarnings.size(), 1u);
  EXPECT_EQ(fWarnings[0], "Invalid outline data, as it exceeds boundary 23, 22");
}

TEST_F(GlyfReading, CompositeComponentsWithScalesPointNumbersAndInstructions) {
  // The first component's flags, 022E, announce signed byte offsets (F6 is -10, 14 is 20) and one
  // scale. The second's, 00A0, lack bit 0002, so its arguments are point numbers, followed by a
  // full matrix that happens to be the identity. The third's, 0101, announce point numbers in
  // words and instructions at the end.
  const std::vector<uint8_t> bytes = {
      0xFF, 0xFF, 0, 1, 0, 2, 0, 3, 0, 4,  // header
      0x02, 0x2E, 0x00, 0x05, 0xF6, 0x14, 0x20, 0x00,  // bytes, xy, round, scale, more, metrics
      0x00, 0xA0, 0x00, 0x06, 0xC8, 0x07,  // point numbers in bytes, two by two, more
      0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
      0x01, 0x01, 0x00, 0x09, 0x01, 0x2C, 0x03, 0xE8,  // point numbers in words, instructions
      0x00, 0x02, 0xB0, 0x01};
  Read(bytes);
  ASSERT_EQ(fOutline.NumberOfComponentsElements(), 3);
  const TOutlineComponents& members = fOutline.Elements().OutlineComponents();
  EXPECT_EQ(members[0]->GlyphIndexOrg, 5);
  EXPECT_TRUE(members[0]->AreXYValues);
  EXPECT_EQ(members[0]->offsetX, -10);
  EXPECT_EQ(members[0]->offsetY, 20);
  EXPECT_EQ(members[0]->xScale, 0.5);
  EXPECT_EQ(members[0]->yScale, 0.5);
  EXPECT_TRUE(members[0]->UseRound && members[0]->UseMetrics);
  EXPECT_FALSE(members[1]->AreXYValues);
  // Point numbers are unsigned: C8 is 200 here, where the same byte as an offset would be -56.
  EXPECT_EQ(members[1]->Match1, 200);
  EXPECT_EQ(members[1]->Match2, 7);
  EXPECT_EQ(members[1]->scale01, 0);
  EXPECT_EQ(members[2]->Match1, 300);
  EXPECT_EQ(members[2]->Match2, 1000);
  EXPECT_EQ(fOutline.SizeOfInstructions(), 2);
  // The box is taken from the header as stored; the components are not connected to glyphs here.
  EXPECT_EQ(fOutline.BoundingBox(), DoubleRect(1, 2, 3, 4));
  // The first component gives no warning, the second two and the third one. A full matrix is
  // reported as rare even if its off-diagonal values are zero.
  ASSERT_EQ(fWarnings.size(), 3u);
  EXPECT_EQ(fWarnings[0], "no flagXYValues");
  EXPECT_EQ(fWarnings[1], "Composite glyph member with rare scale (0.00, 0.00)");
  EXPECT_EQ(fWarnings[2], "no flagXYValues");
}

TEST(GlyfRoundTrip, PointMatchedComponentsResolveAgainstLargeGlyphs) {
  // A composite matched to point 200 of a glyph of 256 points: the number
  // needs more than a signed byte.
  TTestFont font(3);
  auto big = std::make_unique<TContour>(bcQuadraticTTF);
  for (int i = 0; i < 256; ++i) big->AddCopy(TTrueTypePoint({i * 2.0, 0}, true));
  font.Elements(0).AddPath(std::move(big));
  font.Elements(1).AddPath(Square(0, 0, 10));
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0x00, 0x22, 0x00, 0x00, 0x00, 0x00,  // g0 at (0, 0)
                                      0x00, 0x00, 0x00, 0x01, 0xC8, 0x02};  // g1, point 200 on g1's point 2
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TOutlineBase& outline = font.Outline(2);
  outline.LoadFromGlyfStream(stream, 2, 0, stream.Size());
  // The connections have to come first, since the next call needs the points of both component
  // glyphs to turn point numbers into an offset.
  outline.InitCompositeConnections();
  outline.FixAllNotAreXYValues();
  const TCompositeMember& matched = *outline.Elements().OutlineComponents()[1];
  // Once resolved, the component is an ordinary one placed by its offset.
  EXPECT_TRUE(matched.AreXYValues);
  // Point 200 of glyph 0 is at (400, 0) and point 2 of the square at (10, 10), so the offset is
  // (390, -10).
  EXPECT_EQ(matched.offsetX, 400 - 10);
  EXPECT_EQ(matched.offsetY, -10);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
