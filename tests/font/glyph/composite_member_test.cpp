/*
 * Checks one component reference of a composite glyph, then lists of such references. A member
 * holds a matrix, spread over scale and offset fields, and knows its glyph in two ways: as a
 * connected object and as a plain index. Assign and the stream forms carry only the index, so a
 * copy or a loaded member has no glyph until one is connected. The last tests compare two lists
 * that refer to members owned by the fixture.
 */
#include "font/glyph/composite_member.h"

#include <gtest/gtest.h>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::TTestFont;

TEST(CompositeMember, NewMemberIsTheIdentity) {
  TCompositeMember m;
  EXPECT_TRUE(m.AreXYValues);
  EXPECT_FALSE(m.IsScaled());
  EXPECT_TRUE(m.IdentityMatrix());
  EXPECT_TRUE(SameMatrix(m.Matrix(), IdentityMatrix()));
  EXPECT_EQ(m.GetGlyph(), nullptr);
}

// The rows sit on both sides of each limit. Scales are stored as signed 16-bit numbers with 14
// fraction bits: 2.0 would be 32768 and is out, while -2.0 is -32768 and still fits. Offsets are
// judged after rounding, so 32767.6 becomes 32768 and is out, but -32768.4 becomes -32768 and is
// in. A scale of 1.000009 is not yet scaled, though it is no longer the identity, and any 2x2 part
// as small as 1e-7 counts.
TEST(CompositeMember, ScaleAndRangeQuestions) {
  struct TCase {
    double xScale, yScale, scale01, scale10, offsetX, offsetY;
    bool is2By2, isScaled, scaleOut, out, identity;
  };
  const TCase cases[] = {
      {1, 1, 0, 0, 0.4, -0.4, false, false, false, false, true},
      {1, 1, 0, 0, 0.6, 0, false, false, false, false, false},
      {1, 1, 1e-7, 0, 0, 0, true, true, false, false, false},
      {1.000009, 1, 0, 0, 0, 0, false, false, false, false, false},
      {1, 1.00002, 0, 0, 0, 0, false, true, false, false, false},
      {2.0, 1, 0, 0, 0, 0, false, true, true, true, false},
      {-2.0, 1, 0, 0, 0, 0, false, true, false, false, false},
      {1, 1, 0, 0, 32767.6, 0, false, false, false, true, false},
      {1, 1, 0, 0, -32768.4, 0, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    TCompositeMember m;
    // The offsets stand in the third column and scale10 beside xScale, so x becomes xScale * x +
    // scale10 * y + offsetX. Swapping the two mixed scales would transpose the matrix.
    m.SetMatrix(TCM{{{c.xScale, c.scale10, c.offsetX}, {c.scale01, c.yScale, c.offsetY}, {0, 0, 1}}});
    SCOPED_TRACE(::testing::Message() << c.xScale << " " << c.yScale << " " << c.scale01 << " " << c.offsetX);
    EXPECT_EQ(m.Is2By2(), c.is2By2);
    EXPECT_EQ(m.IsScaled(), c.isScaled);
    EXPECT_EQ(m.ScaleOutOfBounds(), c.scaleOut);
    EXPECT_EQ(m.OutOfBounds(), c.out);
    EXPECT_EQ(m.IdentityMatrix(), c.identity);
  }
}

TEST(CompositeMember, TransformsComposeAfterTheMembersOwn) {
  TCompositeMember m;
  m.offsetX = m.offsetY = 5;
  TCM move = IdentityMatrix();
  MatrixTranslate(move, 10, 0);
  m.TransMatrix(move);
  EXPECT_DOUBLE_EQ(m.offsetX, 15);
  EXPECT_DOUBLE_EQ(m.offsetY, 5);

  TCM scale = IdentityMatrix();
  MatrixScaleUniform(scale, 2);
  TCompositeMember scaled;
  scaled.offsetX = 15;
  scaled.offsetY = 5;
  scaled.xScale = scaled.yScale = 0.3;
  TCompositeMember kept;
  // The copy is taken before the scaling below, so that both variants start from the same matrix.
  kept.SetMatrix(scaled.Matrix());
  scaled.TransMatrix(scale);
  kept.TransMatrixEx(scale);
  // The offset doubles from 15 to 30 because the new transform is applied after the member's own;
  // applied before it, the offset would have stayed 15.
  EXPECT_DOUBLE_EQ(scaled.offsetX, 30);
  EXPECT_DOUBLE_EQ(scaled.xScale, 0.6);
  EXPECT_DOUBLE_EQ(kept.offsetX, 30);
  EXPECT_DOUBLE_EQ(kept.offsetY, 10);
  // The scales go back to their single-precision values.
  EXPECT_EQ(kept.xScale, static_cast<double>(0.3f));
  EXPECT_EQ(kept.yScale, static_cast<double>(0.3f));

  TCompositeMember rounded;
  rounded.offsetX = 10.456;
  rounded.offsetY = 2.5;
  rounded.RoundOffsetEx(2);
  EXPECT_EQ(rounded.offsetX, 10);
  EXPECT_EQ(rounded.offsetY, 2);  // halves to even
}

TEST(CompositeMember, AssignCopiesNeitherFlagsNorMatchPoints) {
  TTestFont font(2);
  TCompositeMember source;
  source.ConnectGlyph(font.Glyph(1));
  source.offsetX = 7;
  source.scale01 = 0.25;
  source.OppositeDirection = true;
  // These values differ from those of a new member, so a flag or match point that Assign copied
  // would show up below.
  source.UseRound = source.UseMetrics = true;
  source.AreXYValues = false;
  source.Match1 = 300;
  source.Match2 = 4;

  TCompositeMember plain;
  plain.Assign(source);
  EXPECT_EQ(plain.GlyphIndexOrg, 1);
  EXPECT_TRUE(SameMatrix(plain.Matrix(), source.Matrix()));
  EXPECT_TRUE(plain.OppositeDirection);
  EXPECT_EQ(plain.GetGlyph(), nullptr);
  EXPECT_FALSE(plain.UseRound);
  EXPECT_FALSE(plain.UseMetrics);
  EXPECT_TRUE(plain.AreXYValues);
  EXPECT_EQ(plain.Match1, 0);
  EXPECT_FALSE(plain.Equals(source));  // no glyph

  TCompositeMember withGlyph;
  withGlyph.AssignEx(source);
  EXPECT_EQ(withGlyph.GetGlyph(), font.Glyph(1));
  EXPECT_TRUE(withGlyph.Equals(source));
}

TEST(CompositeMember, ElementStreamFormRoundTripsAndAnUnconnectedMemberWritesItsOriginalIndex) {
  TTestFont font(3);
  TCompositeMember connected;
  connected.ConnectGlyph(font.Glyph(2));
  connected.SetMatrix(TCM{{{0.5, 0.25, -12.5}, {0.125, 2, 40}, {0, 0, 1}}});
  connected.OppositeDirection = true;
  TMemoryStream stream;
  connected.SaveToStreamEx(stream);
  // A 4-byte glyph index, nine matrix entries of 8 bytes and one byte for the direction flag, 77
  // bytes in all.
  EXPECT_EQ(stream.Size(), 4 + 9 * 8 + 1);

  TCompositeMember unconnected;
  // Above 32767, so reading the index back as a signed 16-bit number would fail here.
  unconnected.GlyphIndexOrg = 40000;
  unconnected.SaveToStreamEx(stream);

  stream.SetPosition(0);
  TCompositeMember back;
  back.LoadFromStreamEx(stream);
  EXPECT_EQ(back.GlyphIndexOrg, 2);
  EXPECT_EQ(back.GetGlyph(), nullptr);
  EXPECT_TRUE(SameMatrix(back.Matrix(), connected.Matrix()));
  EXPECT_TRUE(back.OppositeDirection);
  // The records lie back to back without a separator, so the second load works only if the first
  // consumed exactly its own bytes.
  back.LoadFromStreamEx(stream);
  EXPECT_EQ(back.GlyphIndexOrg, 40000);
}

TEST(CompositeMember, OlderStreamFormKeepsPointNumbersAbove127) {
  TMemoryStream stream;
  WriteUInt16BE(stream, 9);
  WriteBoolean(stream, false);
  WriteUInt8(stream, 0);
  WriteUInt8(stream, 0);
  WriteBoolean(stream, true);
  WriteBoolean(stream, false);
  for (double v : {1.0, 1.0, 0.0, 0.0, 3.0, 4.0}) WriteDouble(stream, v);
  // 200 would turn negative if read as a signed byte, and 1000 needs both bytes of the word. The
  // loaded match points come from these words, not from the two zero bytes near the start.
  WriteUInt16BE(stream, 200);
  WriteUInt16BE(stream, 1000);
  WriteBoolean(stream, true);
  WriteBoolean(stream, false);
  WriteBoolean(stream, true);
  stream.SetPosition(0);
  TCompositeMember m;
  m.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(m.GlyphIndexOrg, 9);
  EXPECT_FALSE(m.AreXYValues);
  EXPECT_TRUE(m.UseRound);
  EXPECT_EQ(m.offsetY, 4);
  EXPECT_EQ(m.Match1, 200);
  EXPECT_EQ(m.Match2, 1000);
  EXPECT_TRUE(m.OverlapCompound);
  EXPECT_TRUE(m.UnscaledComponentOffset);
}

class OutlineComponentsCompatibility : public ::testing::Test {
 protected:
  // The lists are given the addresses of the array's members, so a test can change a member after
  // placing it and the comparison sees the new value. Being declared last, the lists are destroyed
  // before the members and the font.
  TTestFont fFont{3};
  TCompositeMember fMembers[6];
  TOutlineComponents fA;
  TOutlineComponents fB;

  void Place(TOutlineComponents& aList, TCompositeMember& aMember, int32_t aGlyph, double aX, double aY) {
    aMember.ConnectGlyph(fFont.Glyph(aGlyph));
    aMember.offsetX = aX;
    aMember.offsetY = aY;
    aList.Add(&aMember);
  }
};

TEST_F(OutlineComponentsCompatibility, CountsGlyphsAndScalesInThatOrder) {
  Place(fA, fMembers[0], 1, 0, 0);
  EXPECT_EQ(fA.Compatible(fB), TInterpolationIssues({lciOutlines}));
  Place(fB, fMembers[1], 2, 0, 0);
  fMembers[1].xScale = 3;  // a glyph mismatch is reported before a scale mismatch
  EXPECT_EQ(fA.Compatible(fB), TInterpolationIssues({lciOutlines, lciOutlineGlyphMismatch}));
  fMembers[1].ConnectGlyph(fFont.Glyph(1));
  EXPECT_EQ(fA.Compatible(fB), TInterpolationIssues({lciOutlineGlyphMatrix}));
  // The comparison tolerates more than IsScaled does: a difference of 0.00005 passes here,
  // although 1.00002 already counts as scaled.
  fMembers[1].xScale = 1.00005;
  EXPECT_TRUE(fA.Compatible(fB).Empty());
}

TEST_F(OutlineComponentsCompatibility, SameGlyphAtExchangedOffsetsLooksSwapped) {
  Place(fA, fMembers[0], 1, 0, 0);
  Place(fA, fMembers[1], 1, 100, 0);
  Place(fB, fMembers[2], 1, 100, 0);
  Place(fB, fMembers[3], 1, 0, 0);
  EXPECT_EQ(fA.CompatibleExtended(fB), TInterpolationIssuesExtended({lciOutlineGlyphSwapped}));
  // Now the offsets pair up in list order, 0 with 5 and 100 with 95, so nothing looks swapped. The
  // remaining differences of 5 units are no issue, since offsets may vary between the lists.
  fMembers[2].offsetX = 5;
  fMembers[3].offsetX = 95;
  EXPECT_TRUE(fA.CompatibleExtended(fB).Empty());
  fMembers[0].UseMetrics = fMembers[1].UseMetrics = true;
  fA.ResetUseMyMetrics();
  EXPECT_FALSE(fMembers[0].UseMetrics || fMembers[1].UseMetrics);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
