/*
 * Checks the small value records of the font code: tags, 16.16 fixed-point numbers, points and
 * rectangles, skews, glyph metrics, and the defaults of statistics and drawing records. Most tests
 * fill a record, call one conversion or initialiser, and then look both at what changed and at
 * what had to stay. One record is often reused through a test, so the steps depend on their order.
 * The user format settings live outside the records and affect display text only.
 */
#include "font/primitives/font_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "font/primitives/value_formatting.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(FontRecords, TagsPadWithBlanksWhereverTheyAreComparedOrConverted) {
  EXPECT_EQ(PadTag("cvt"), TTag("cvt "));
  EXPECT_EQ(PadTag("").Bytes(), "    ");
  EXPECT_EQ(TTag("toolong").Bytes(), "tool");
  EXPECT_FALSE(TTag("cvt") == TTag("cvt "));  // == sees the stored length
  // SameTag pads both sides before comparing, so it accepts pairs that == rejects.
  EXPECT_TRUE(SameTag("cvt", "cvt "));
  EXPECT_FALSE(SameTag("cvt", "cvt2"));
  // The first character goes into the highest byte, and short tags are filled with blanks, 0x20.
  EXPECT_EQ(TagToLongWord("head"), 0x68656164u);
  EXPECT_EQ(TagToLongWord("OS/2"), 0x4F532F32u);
  EXPECT_EQ(TagToLongWord("ab"), 0x61622020u);
  // The byte order is the reverse of TagToLongWord, so the two functions do not undo each other:
  // 0x68656164, the number for "head", would come back as "daeh".
  EXPECT_EQ(TagFromLongWord(0x64616568u), TTag("head"));  // lowest byte first
  EXPECT_EQ(TagToString("cvt"), "cvt ");
  EXPECT_EQ(TagToString(TTag("\xE9t")), "\xC3\xA9t  ");  // each byte as the character of that code
  EXPECT_EQ(PadTag(TTag("\x81")).Bytes(), "\x81   ");  // a byte without a character survives padding
}

TEST(FontRecords, FixedRecordTexts) {
  TFixedRec v;
  v.SetDouble(1.0);
  EXPECT_EQ(v.ToFontVersionString(), "1.000");
  v.SetDouble(1.5);
  EXPECT_EQ(v.Major, 1);
  EXPECT_EQ(v.Minor, 0x8000);
  EXPECT_EQ(v.ToFontVersionString(), "1.500");
  EXPECT_EQ(v.ToStringDec(), "1.5");
  EXPECT_TRUE(v.Equals(0x00018000));
  EXPECT_FALSE(v.Equals(0x00028000));
  // 65535 / 65536 is about 0.99998 and rounds to 1000 thousandths, which would need a fourth digit
  // after the point.
  v.Major = 2;
  v.Minor = 0xFFFF;
  EXPECT_EQ(v.ToFontVersionString(), "2.999");  // 1000 thousandths are capped
  // Major is signed and Minor is added to it, so -0.5 is stored as -1 plus 0x8000 / 65536.
  v.SetDouble(-0.5);
  EXPECT_EQ(v.Major, -1);
  EXPECT_EQ(v.AsDouble(), -0.5);
  EXPECT_EQ(v.AsFixed(), static_cast<int32_t>(0xFFFF8000u));

  // The extreme values stand for infinity and are written as words instead of digits.
  v.SetIsMax();
  EXPECT_TRUE(IsFixedMax(v));
  EXPECT_EQ(v.ToStringDec(), "INF");
  EXPECT_EQ(v.ToStringUI(), "INF");
  v.SetIsMin();
  EXPECT_TRUE(IsFixedMin(v));
  EXPECT_EQ(v.ToStringDec(), "-INF");

  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  // FixedToDisplayText follows the separator set here, while ToStringDec keeps the point.
  SetUserFormatSettings(comma);
  SetFixedRec(v, 2.25);
  EXPECT_EQ(FixedToDisplayText(v), "2,25");
  EXPECT_EQ(v.ToStringDec(), "2.25");
}

TEST(FontRecords, RecordOperations) {
  // With true the corners are put in order, giving the smaller X and Y first; with false they are
  // stored as passed.
  const TDoubleRect r = TDoubleRect::Create({10, 20}, {0, 5}, true);
  EXPECT_EQ(r, (TDoubleRect{0, 5, 10, 20}));
  EXPECT_EQ(TDoubleRect::Create({10, 20}, {0, 5}, false), (TDoubleRect{10, 20, 0, 5}));
  EXPECT_TRUE(r.Contains(TCoordinatePoint{0, 20}));  // edges included
  EXPECT_FALSE(r.Contains(TCoordinatePoint{-0.001, 10}));
  EXPECT_TRUE(r.Contains(TPoint{10, 5}));
  EXPECT_TRUE(r.Contains(TRect{0, 5, 10, 20}));
  EXPECT_FALSE(r.Contains(TDoubleRect{0, 5, 10.5, 20}));
  EXPECT_EQ(r.CenterPoint(), (TCoordinatePoint{5, 12.5}));
  // Halves round to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. The negative
  // zero from -0.5 compares equal to 0.
  EXPECT_EQ((TDoubleRect{0.5, 1.5, 2.5, -0.5}).Rounded(), (TDoubleRect{0, 2, 2, -0}));

  const TCoordinatePoint p{2.5, -3.5};
  EXPECT_EQ(p.AsPoint(), (TPoint{2, -4}));
  EXPECT_EQ(p.Round(), (TCoordinatePoint{2, -4}));
  EXPECT_EQ(p.Subtract({1, 1}), (TCoordinatePoint{1.5, -4.5}));
  EXPECT_TRUE(p.IsEqual({2.5 + 5e-8, -3.5}));
  EXPECT_FALSE(p.IsEqual({2.5 + 2e-7, -3.5}));
  // Converting an out-of-range double or a NaN to int is undefined in C++, so AsPoint limits 1e12
  // to the largest int and turns NaN into 0.
  EXPECT_EQ((TCoordinatePoint{1e12, std::nan("")}).AsPoint(), (TPoint{2147483647, 0}));

  TSkewRecord skew;
  skew.PerformPoint = {0, 10};
  skew.AngleX = std::numbers::pi / 4;
  const TCM m = skew.Matrix();
  // x' = x + tan(45°)(y - 10): the perform point stays, points above move right.
  EXPECT_NEAR(m[0][0] * 0 + m[0][1] * 10 + m[0][2], 0, 1e-12);
  EXPECT_NEAR(m[0][0] * 0 + m[0][1] * 20 + m[0][2], 10, 1e-12);
  // AngleY is still 0, so the Y coordinate must pass through unchanged.
  EXPECT_NEAR(m[1][0] * 0 + m[1][1] * 20 + m[1][2], 20, 1e-12);
  skew.AngleX = 10.4 * std::numbers::pi / 180;
  skew.AngleY = -2.5 * std::numbers::pi / 180;
  // The angles are held in radians, so rounding goes through degrees and back: 10.4 degrees
  // becomes 10.
  skew.RoundToDegrees();
  EXPECT_NEAR(skew.AngleX, 10 * std::numbers::pi / 180, 1e-15);
  EXPECT_NEAR(skew.AngleY, -2 * std::numbers::pi / 180, 1e-15);  // halves to even
}

TEST(FontRecords, GlyphMetricsRememberWhereEachValueCameFrom) {
  TGlyphMetrics m;
  m.Suffix = ".sc";
  // Writing the field directly records no origin, and Base() then reports 0 although 12 is stored.
  // Values must go through the setters to be seen.
  m.BaseR = 12;
  EXPECT_EQ(m.Base(), 0);  // stored without SetBase
  m.SetBase(12);
  m.SetDefaultCap(700);
  m.SetX(500);
  EXPECT_EQ(m.Base(), 12);
  EXPECT_EQ(m.CapHeight(), 700);
  EXPECT_EQ(m.fMetricsOrigin.Bits(), 1u + 8u + 16u);  // moDefaultCap, moSuffixX, moSuffixBase
  // Init clears the values and their origins but leaves Suffix, which a caller reusing the record
  // must reset itself.
  m.Init();
  EXPECT_EQ(m.xHeight(), 0);
  EXPECT_TRUE(m.fMetricsOrigin.Empty());
  EXPECT_EQ(m.Suffix, ".sc");
}

TEST(FontRecords, InitialisersOfStatisticsAndDrawingRecords) {
  TCalculatedProperties p;
  p.FirstCharacter = 32;
  p.LastCharacterIndex = 9;
  p.MaxPoints = 5;
  // Init sets the maxima to 0 and their indices to -1, because 0 could be a real index. The
  // character range is left as it was.
  p.Init();
  EXPECT_EQ(p.MaxPoints, 0);
  EXPECT_EQ(p.MaxPointsIndex, -1);
  EXPECT_EQ(p.MaxYExtentIndex, -1);
  EXPECT_EQ(p.MaxSizeOfInstructionsIndex, -1);
  EXPECT_EQ(p.FirstCharacter, 32);
  EXPECT_EQ(p.LastCharacterIndex, 9);
  EXPECT_EQ(p.BoundingBoxInfo.yMaxIndex, -1);

  TOutlineDrawOptions o;
  o.SlantAngle = 12;
  // At 96 the width of 0.7 is raised to 1; at 192 it doubles to 1.4 and stays above the minimum.
  // SlantAngle is not reset.
  o.InitEx(96);
  EXPECT_EQ(o.PenWidth, 1.0f);  // 0.7 raised to the minimum
  EXPECT_EQ(o.GlyphOutlineMode, gomFMX_Winding);
  EXPECT_EQ(o.OpenContourMode, ocmClose);
  EXPECT_EQ(o.LineColor, 0xFF000000u);
  EXPECT_EQ(o.NodeRadiusOff, 1.5f);
  EXPECT_EQ(o.SlantAngle, 12);
  EXPECT_EQ(InitOutlineDrawOptions(192).PenWidth, 1.4f);

  TRunDrawColors c;
  InitRunDrawColors(c);
  EXPECT_FALSE(c.ColorByGlyphClass);
  EXPECT_EQ(c.SelectedColor, 0xFFFF0000u);
  EXPECT_TRUE(c.KeepOptionsColor);
}

TEST(FontRecords, EnumerationsKeepTheirOrdinalsAndTheExceptionCarriesItsText) {
  // Inserting a value in the middle of an enumeration shifts the ordinals after it, which would
  // change the meaning of stored or cast numbers.
  EXPECT_EQ(gsGeneric, 16);
  EXPECT_EQ(fdtPostScriptMM, 12);
  EXPECT_EQ(gpReservedLast, 12);
  EXPECT_EQ(OTJTTransparent, 6);
  EXPECT_EQ(ckRightBottom, 8);
  EXPECT_EQ(lciAnchors, 5);
  EXPECT_EQ(GlyphTypeName(gtComposite), "Composite");
  // The cast makes a value outside the named ones, and the lookup must answer with a text for it
  // too.
  EXPECT_EQ(GlyphTypeName(static_cast<TGlyphType>(4)), "Unknown");

  try {
    RaiseFontExceptionFmt("Simple Glyph with %d number of contours", {-1});
    FAIL() << "no error";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Simple Glyph with -1 number of contours");
  }
  // A text cannot fill %d, but the failure still arrives as a FontException, so handlers for that
  // type also cover a mismatched format.
  EXPECT_THROW(RaiseFontExceptionFmt("%d", {"text"}), FontException);
  THmtxMetrics metrics;
  EXPECT_STREQ(metrics.ClassName(), "THmtxMetrics");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
