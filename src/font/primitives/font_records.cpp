/*
 * Gives the shared point, rectangle, skew, metrics, Fixed and tag records the behaviour their
 * declarations leave out. Rounding goes through nearbyint, so under the default rounding mode
 * halves go to the even neighbour. A tag is stored with its real length and is padded with blanks
 * before it becomes text or a number, so a short tag and its blank-filled form convert alike. In
 * the statistics records an index of -1 names no glyph, because 0 is a valid glyph index.
 */
#include "font/primitives/font_records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

int32_t RoundToInt32Clamped(double v) {
  const double r = std::nearbyint(v);
  if (std::isnan(r)) return 0;
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

TCM Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

TCM Multiply(const TCM& a, const TCM& b) {
  TCM r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

TCM Translation(double dx, double dy) { return {{{1, 0, dx}, {0, 1, dy}, {0, 0, 1}}}; }

}  // namespace

void RaiseFontException(const std::string& aMessage) { throw FontException(aMessage); }

void RaiseFontExceptionFmt(const std::string& aFormat, const TConstArray& aArgs) {
  throw FontException(SafeFormat(aFormat, aArgs));
}

void LogFontWarning(const std::string&, const TConstArray&) {}

// ---- TCoordinatePoint

TPoint TCoordinatePoint::AsPoint() const { return {RoundToInt32Clamped(X), RoundToInt32Clamped(Y)}; }

TCoordinatePoint TCoordinatePoint::Round() const { return {std::nearbyint(X), std::nearbyint(Y)}; }

// A NaN on either side gives false. The tolerance does not carry over from pair to pair: X values
// 0, 0.8e-7 and 1.6e-7 match their neighbours, but the first and last differ.
bool TCoordinatePoint::IsEqual(const TCoordinatePoint& aOther) const {
  return std::fabs(X - aOther.X) <= 1e-7 && std::fabs(Y - aOther.Y) <= 1e-7;
}

// ---- TDoubleRect

TDoubleRect TDoubleRect::Create(const TCoordinatePoint& aTopLeft, const TCoordinatePoint& aBottomRight,
                                bool aNormalize) {
  TDoubleRect r{aTopLeft.X, aTopLeft.Y, aBottomRight.X, aBottomRight.Y};
  // Without this step the corners are kept as given, and a rectangle with Left above Right
  // contains no point.
  if (aNormalize) r.NormalizeRect();
  return r;
}

void TDoubleRect::NormalizeRect() {
  if (Left > Right) std::swap(Left, Right);
  if (Top > Bottom) std::swap(Top, Bottom);
}

TDoubleRect TDoubleRect::Rounded() const {
  return {std::nearbyint(Left), std::nearbyint(Top), std::nearbyint(Right), std::nearbyint(Bottom)};
}

bool TDoubleRect::Contains(const TPoint& p) const {
  return p.X >= Left && p.X <= Right && p.Y >= Top && p.Y <= Bottom;
}

bool TDoubleRect::Contains(const TCoordinatePoint& p) const {
  return p.X >= Left && p.X <= Right && p.Y >= Top && p.Y <= Bottom;
}

// Only matching sides are compared, so r must have Left <= Right and Top <= Bottom for the answer
// to mean full enclosure.
bool TDoubleRect::Contains(const TRect& r) const {
  return r.Left >= Left && r.Right <= Right && r.Top >= Top && r.Bottom <= Bottom;
}

bool TDoubleRect::Contains(const TDoubleRect& r) const {
  return r.Left >= Left && r.Right <= Right && r.Top >= Top && r.Bottom <= Bottom;
}

// ---- TSkewRecord

TCM TSkewRecord::Matrix() const {
  // The factor multiplied in last acts on a point first: PerformPoint moves to the origin, the
  // skew is applied, and the point moves back, so PerformPoint itself stays fixed. With
  // PerformPoint (0, 100) and AngleX at 45 degrees, (0, 200) goes to (0, 100), then (100, 100),
  // then (100, 200).
  TCM m = Multiply(Identity(), Translation(PerformPoint.X, PerformPoint.Y));
  const TCM skew{{{1, std::tan(AngleX), 0}, {std::tan(AngleY), 1, 0}, {0, 0, 1}}};
  m = Multiply(m, skew);
  return Multiply(m, Translation(-PerformPoint.X, -PerformPoint.Y));
}

void TSkewRecord::RoundToDegrees() {
  constexpr double kPi = std::numbers::pi;
  AngleX = std::nearbyint(AngleX * 180.0 / kPi) * (kPi / 180.0);
  AngleY = std::nearbyint(AngleY * 180.0 / kPi) * (kPi / 180.0);
}

// ---- TGlyphMetrics

void TGlyphMetrics::Init() {
  CapHeightR = 0;
  xHeightR = 0;
  BaseR = 0;
  fMetricsOrigin.Clear();
}

// SetCap and SetDefaultCap write the same height, so the later call decides the value, while the
// origin flags of both stay set until Init. SetX and SetDefaultX work the same way.
void TGlyphMetrics::SetCap(int32_t aValue) {
  CapHeightR = aValue;
  fMetricsOrigin.Include(moSuffixCap);
}

void TGlyphMetrics::SetDefaultCap(int32_t aValue) {
  CapHeightR = aValue;
  fMetricsOrigin.Include(moDefaultCap);
}

void TGlyphMetrics::SetX(int32_t aValue) {
  xHeightR = aValue;
  fMetricsOrigin.Include(moSuffixX);
}

void TGlyphMetrics::SetDefaultX(int32_t aValue) {
  xHeightR = aValue;
  fMetricsOrigin.Include(moDefaultX);
}

void TGlyphMetrics::SetBase(int32_t aValue) {
  BaseR = aValue;
  fMetricsOrigin.Include(moSuffixBase);
}

// ---- TFixedRec

bool TFixedRec::Equals(int32_t aFixed) const {
  // Both halves are compared as unsigned bit patterns, so the shift brings in zeros and a negative
  // Major still matches. -1.5 is 0xFFFE8000, held as Major -2 and Minor 0x8000.
  const auto bits = static_cast<uint32_t>(aFixed);
  return Minor == (bits & 0xFFFFu) && static_cast<uint16_t>(Major) == (bits >> 16);
}

int32_t TFixedRec::AsFixed() const {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(Major)) << 16) | Minor);
}

void TFixedRec::SetDouble(double aValue) {
  const auto bits = static_cast<uint32_t>(DoubleToFixed(aValue));
  Minor = static_cast<uint16_t>(bits & 0xFFFFu);
  Major = static_cast<int16_t>(static_cast<uint16_t>(bits >> 16));
}

std::string TFixedRec::ToFontVersionString() const {
  // One thousandth is 65.536 steps of Minor, so 32768 gives 500. The cap is needed because 65535 /
  // 65.536 rounds to 1000, which would print four digits after the point.
  const double thousandths = std::min(999.0, std::nearbyint(Minor / 65.536));
  return Format("%d.%.3d", {Major, static_cast<int32_t>(thousandths)});
}

std::string TFixedRec::ToStringDec() const {
  if (IsMin()) return "-INF";
  if (IsMax()) return "INF";
  return FloatToInvariantText(AsDouble());
}

std::string TFixedRec::ToStringUI() const {
  if (IsMin()) return "-INF";
  if (IsMax()) return "INF";
  return FloatToDisplayText(AsDouble(), true);
}

double FixedRecToDouble(const TFixedRec& aValue) { return aValue.AsDouble(); }
void SetFixedRec(TFixedRec& aRecord, double aValue) { aRecord.SetDouble(aValue); }
bool FixedRecEquals(const TFixedRec& aRecord, int32_t aFixed) { return aRecord.Equals(aFixed); }
bool IsFixedMin(const TFixedRec& aRecord) { return aRecord.IsMin(); }
bool IsFixedMax(const TFixedRec& aRecord) { return aRecord.IsMax(); }
std::string FixedToDisplayText(const TFixedRec& aRecord) { return aRecord.ToStringUI(); }

// ---- tags

TTag::TTag(std::string_view aBytes) {
  // Bytes past the fourth are dropped. A shorter text keeps its own length, with the unused chars
  // left 0, so Bytes() and == see only what was given.
  fLength = static_cast<uint8_t>(std::min<size_t>(aBytes.size(), 4));
  std::copy_n(aBytes.begin(), fLength, fChars.begin());
}

TTag PadTag(const TTag& aTag) {
  // Padding works on the bytes: each byte with a character in the ANSI code
  // page converts back to itself, and the bytes without one stay as well.
  std::string bytes(aTag.Bytes());
  bytes.resize(4, ' ');
  return TTag(bytes);
}

std::string TagToString(const TTag& aTag) {
  const TTag padded = PadTag(aTag);
  std::string text;
  // The cast keeps a char of 0x80 or more from being sign-extended into a wrong code point; such a
  // character takes two bytes in UTF-8.
  for (int i = 0; i < 4; ++i) AppendUtf8(text, static_cast<uint8_t>(padded[i]));
  return text;
}

uint32_t TagToLongWord(const TTag& aTag) {
  const TTag padded = PadTag(aTag);
  uint32_t v = 0;
  // "abc" is padded to the bytes 61 62 63 20 and gives 0x61626320. Without the cast a negative
  // char would set all the higher bits and destroy the characters already shifted in.
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(padded[i]);
  return v;
}

bool SameTag(const TTag& a, const TTag& b) { return TagToLongWord(a) == TagToLongWord(b); }

TTag TagFromLongWord(uint32_t aValue) {
  char bytes[4];
  // The bytes are taken in the opposite order to TagToLongWord, so the two are not inverses:
  // 0x61626320 gives the characters blank, c, b, a.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((aValue >> (8 * i)) & 0xFF);
  return TTag(std::string_view(bytes, 4));
}

std::string GlyphTypeName(TGlyphType aGlyphType) {
  switch (aGlyphType) {
    case gtEmpty: return "Empty";
    case gtSimple: return "Simple";
    case gtComposite: return "Composite";
    case gtHybrid: return "Hybrid";
  }
  return "Unknown";
}

// ---- statistics and drawing records

void TBoundingBoxInfo::Init() {
  BoundingBox = TDoubleRect{};
  xMinIndex = xMaxIndex = yMinIndex = yMaxIndex = -1;
}

void TCalculatedProperties::Init() {
  TotalPoints = MaxPoints = MaxContours = MaxCompositePoints = MaxCompositeContours = 0;
  MaxComponentElements = MaxComponentDepth = 0;
  MaxPointsIndex = MaxContoursIndex = MaxCompositePointsIndex = MaxCompositeContoursIndex = -1;
  MaxComponentElementsIndex = MaxComponentDepthIndex = -1;
  AdvanceWidthMax = MinLeftSideBearing = MinRightSideBearing = MaxXExtent = 0;
  AdvanceWidthMaxIndex = MinLeftSideBearingIndex = MinRightSideBearingIndex = MaxXExtentIndex = -1;
  AdvanceHeightMax = MinTopSideBearing = MinBottomSideBearing = MaxYExtent = 0;
  AdvanceHeightMaxIndex = MinTopSideBearingIndex = MinBottomSideBearingIndex = MaxYExtentIndex = -1;
  MaxSizeOfInstructions = 0;
  MaxSizeOfInstructionsIndex = -1;
  AvgCharWidth = 0;
  BoundingBoxInfo.Init();
  BreakChar = 0;
}

void TOutlineDrawOptions::InitEx(int32_t aPixelsPerInch) {
  GlyphDrawMode = gdmMonochrome;
  GlyphOutlineMode = gomFMX_Winding;
  OpenContourMode = ocmClose;
  EditMode = false;
  LineColor = FillColor = NodeColor = 0xFF000000u;
  FillOutline = true;
  DrawLine = true;
  PaletteIndex = 0;
  // The width is 0.7 pixels at 96 pixels per inch, scaled with the density and never below 1: 96
  // gives 1 and 192 gives 1.4. Densities up to 137 stay at the minimum.
  PenWidth = std::max(1.0f, static_cast<float>(aPixelsPerInch * 0.7 / 96));
  StrokeWidth = 10.0f;
  FillBackground = false;
  BackgroundColor = 0;
  IncludeLayerTag = false;
  GlyphTagColor = LayerTagColor = 0;
  ShowMetrics = false;
  AdvanceWidth = 0;
  ShowNodes = false;
  NodeRadiusOn = 2.0f;
  NodeRadiusOff = 1.5f;
  ShowUnderline = false;
  UnderlineThickness = UnderlinePosition = 0;
  ShowStrikethrough = false;
  StrikethroughSize = StrikethroughPosition = 0;
}

TOutlineDrawOptions InitOutlineDrawOptions(int32_t aPixelsPerInch) {
  TOutlineDrawOptions options;
  // A fresh record starts from its member defaults, so the slant fields, which InitEx leaves
  // alone, are 0 here.
  options.InitEx(aPixelsPerInch);
  return options;
}

void InitRunDrawColors(TRunDrawColors& aColors) {
  aColors.ColorByGlyphClass = false;
  aColors.GlyphColor = 0xFF000000u;
  aColors.SelectedColor = 0xFFFF0000u;
  aColors.BaseColor = 0xFF000000u;
  aColors.MarkColor = 0xFF000000u;
  aColors.KeepOptionsColor = true;
}

}  // namespace quillane
