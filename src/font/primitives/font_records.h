// The vocabulary the whole font engine shares: point, rectangle and matrix
// records, tags, the small records and classes of table entries, the
// enumerations of glyph kinds, states and modes (several are streamed by
// ordinal: keep their order), and FontException.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/enum_set.h"
#include "rtl/exception.h"
#include "rtl/types.h"
#include "rtl/var_rec.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// Malformed or unsupported font data, and broken invariants of the engine.
QUILLANE_EXCEPTION(FontException, Exception);

[[noreturn]] void RaiseFontException(const std::string& aMessage);
// A format that does not fit its arguments still raises FontException, with
// the format error as its text.
[[noreturn]] void RaiseFontExceptionFmt(const std::string& aFormat, const TConstArray& aArgs);
// The warning hook of the CFF, avar and STAT readers; it records nothing.
void LogFontWarning(const std::string& aFormat, const TConstArray& aArgs);

// ---- enumerations (declaration order is the ordinal order)

enum TGlyphContainerState : uint8_t {
  gsLoading,
  gsDeletePending,
  gsStoreDataForUndo,
  gsNew,
  gsOutlineChanged,
  gsProcessedOutlineChanged,
  gsPropertyChanged,
  gsTagChanged,
  gsAnchorSelectionChanged,
  gsAnchorChanged,
  gsProcessedAnchors,
  gsAutoAttachProcessed,
  gsProcessedLinkedMetrics,
  gsChanging,
  gsChanged,
  gsProcessedChanged,
  gsGeneric
};
using TGlyphContainerStates = TEnumSet<TGlyphContainerState>;

enum TDeleteRange : uint8_t { drNone, drSome, drAll };
enum TTagType : uint8_t { ttNone, ttCustom, ttIndex };
enum TExpressionTarget : uint8_t { etGlyph, etLayer, etValue, etReset };
enum TMSIOperation : uint8_t { opUnion, opIntersection, opExclusion };
enum TGlyphOpenTypeType : uint8_t { gotUnassigned, gotBase, gotLigature, gotMark, gotComponent, gotAuto };

enum TLayerCompatibilityIssue : uint8_t {
  lciOutlines,
  lciOutlineContourMismatch,
  lciOutlineContourFlavour,
  lciOutlineNodeType,
  lciOutlineGlyphMatrix,
  lciOutlineGlyphMismatch
};
using TInterpolationIssues = TEnumSet<TLayerCompatibilityIssue>;

enum TLayerCompatibilityIssueExtended : uint8_t {
  lciOutlineContourDirection,
  lciOutlineContourStart,
  lciOutlineContourSwapped,
  lciOutlineAngles,
  lciOutlineGlyphSwapped,
  lciAnchors
};
using TInterpolationIssuesExtended = TEnumSet<TLayerCompatibilityIssueExtended>;

enum TAnchorFlag : uint8_t { afLocked, afUsedBy, afInherited, afWasInherited };
using TAnchorFlags = TEnumSet<TAnchorFlag>;

enum THasOverlap : uint8_t { hoUnknown, hoYes, hoNo };

enum TMetricsOrigin : uint8_t { moDefaultCap, moDefaultX, moSuffixCap, moSuffixX, moSuffixBase };
using TMetricsOrigins = TEnumSet<TMetricsOrigin>;

enum TGlyphDrawMode : uint8_t {
  gdmMonochrome,
  gdmColorCOLR,
  gdmColorIfAvailable,
  gdmColorDev,
  gdmColorSVG,
  gdmColorSBIX
};
enum TGlyphOutlineMode : uint8_t { gomNotInitialized, gomFMX_Winding, gomFMX_Alternate, gomFMX_OpenContours };
enum TOpenContourMode : uint8_t { ocmOpen, ocmClose, ocmExclude };
enum TLayerType : uint8_t { ltPrimaryMaster, ltIntermediateMaster, ltNamed, ltInterpolated };

enum TOpenTypeJoiningTypes : uint8_t {
  OTJTUndefined,
  OTJTRightJoining,
  OTJTLeftJoining,
  OTJTDualJoining,
  OTJTJoinCausing,
  OTJTNonJoining,
  OTJTTransparent
};

enum TOffsetFormat : uint8_t { ofuint16, ofuint32 };

enum TFontDataType : uint8_t {
  fdtUnknown,
  fdtRaster,
  fdtVector,
  fdtPostScript,
  fdtTrueTypeCollectionTT,
  fdtTrueTypeCollectionCFF,
  fdtTrueType,
  fdtOpenTypeTT,
  fdtOpenTypeTTVar,
  fdtOpenTypeCFF,
  fdtOpenTypeCFFVar,
  fdtError,
  fdtPostScriptMM
};

enum TGlyphSortBy : uint8_t {
  gsbRecommended,
  gsbCodepoint,
  gsbName,
  gsbGlyphType,
  gsbAlphanumeric,
  gsbGlyphReorderIndex
};

enum TFontSubfamilyStyle : uint8_t { fsfsVariable, fsfsRegular, fsfsItalic, fsfsBold, fsfsBoldItalic };

enum TGlyphPropertyFlag : uint8_t {
  gpAllLayers,
  gpActiveLayer,
  gpfName,
  gpNoteTagExport,
  gpType,
  gpOutline,
  gpOutlineDecomposed,
  gpMask,
  gpMetrics,
  gpExpressions,
  gpAnchors,
  gpOutlineColor,
  gpReservedLast
};
using TGlyphPropertyFlags = TEnumSet<TGlyphPropertyFlag>;

enum TMetricsPropertyFlag : uint8_t { mpLSB, mpRSB, mpAW, mpTSB, mpBSB, mpAH, mpORG };
using TMetricsPropertyFlags = TEnumSet<TMetricsPropertyFlag>;

enum TCharacterPropertyFlag : uint8_t { cpfNone, cpfKeep, cpfOverrule, cpfAdd };
enum TBitmapPositionType : uint8_t { bptImage, bptContours };

enum TBitmapPositionOrigin : uint8_t {
  bpoLeftTop,
  bpoMidTop,
  bpoRightTop,
  bpoLeftMid,
  bpoMidMid,
  bpoRightMid,
  bpoLeftBottom,
  bpoMidBottom,
  bpoRightBottom
};

enum TCornerKind : uint8_t {
  ckLeftTop,
  ckTop,
  ckRightTop,
  ckLeft,
  ckMiddle,
  ckRight,
  ckLeftBottom,
  ckBottom,
  ckRightBottom
};

enum TUserSelector : uint8_t { usNone, usMove, usResize, usRotateAndSkew };
enum TPointSelectionMode : uint8_t { psmMove, psmResize, psmRotateAndSkew };
enum TContourSelectionMode : uint8_t { csmResize, csmRotateAndSkew };
enum TElementSelectionMode : uint8_t { smUnknown, smElement, smPoint, smColorCOLR, smColorSVG };
enum TGlyphType : uint8_t { gtEmpty, gtSimple, gtComposite, gtHybrid };
enum TBezierCurve : uint8_t { bcQuadraticTTF, bcCubicCFF };

enum TOutlineState : uint8_t { osRecursiveCheck };
using TOutlineStates = TEnumSet<TOutlineState>;

// ---- records

struct TCoordinatePoint {
  double X = 0;
  double Y = 0;

  TCoordinatePoint Add(const TCoordinatePoint& aOther) const { return {X + aOther.X, Y + aOther.Y}; }
  // this - other
  TCoordinatePoint Subtract(const TCoordinatePoint& aOther) const { return {X - aOther.X, Y - aOther.Y}; }
  // Both coordinates rounded, halves to even (and held to the 32-bit range).
  TPoint AsPoint() const;
  TPointF AsPointF() const { return {static_cast<float>(X), static_cast<float>(Y)}; }
  // Both coordinates rounded to whole numbers, halves to even.
  TCoordinatePoint Round() const;
  // Both coordinates equal within 1e-7.
  bool IsEqual(const TCoordinatePoint& aOther) const;
  void Init() { X = Y = 0; }
  static TCoordinatePoint Zero() { return {}; }
  // Exact comparison.
  bool operator==(const TCoordinatePoint&) const = default;
};

using TLineDouble = std::array<TCoordinatePoint, 2>;

struct TCrossArea {
  TCoordinatePoint Point1;
  TCoordinatePoint Point2;
  TCoordinatePoint Point3;
};

// In font space Top holds the smaller y and Bottom the larger.
struct TDoubleRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;

  TCoordinatePoint TopLeft() const { return {Left, Top}; }
  TCoordinatePoint BottomRight() const { return {Right, Bottom}; }
  void SetTopLeft(const TCoordinatePoint& p) {
    Left = p.X;
    Top = p.Y;
  }
  void SetBottomRight(const TCoordinatePoint& p) {
    Right = p.X;
    Bottom = p.Y;
  }

  static TDoubleRect Create(const TCoordinatePoint& aTopLeft, const TCoordinatePoint& aBottomRight,
                            bool aNormalize);
  // Swaps sides so that Left <= Right and Top <= Bottom.
  void NormalizeRect();
  TDoubleRect Rounded() const;
  TCoordinatePoint CenterPoint() const { return {(Left + Right) / 2, (Top + Bottom) / 2}; }
  // All with the edges included; a rectangle must lie wholly inside.
  bool Contains(const TPoint& aPoint) const;
  bool Contains(const TCoordinatePoint& aPoint) const;
  bool Contains(const TRect& aRect) const;
  bool Contains(const TDoubleRect& aRect) const;
  bool operator==(const TDoubleRect&) const = default;
};

// m[row][column]; a point is a column vector.
using TCM = std::array<std::array<double, 3>, 3>;

struct TSkewRecord {
  TCoordinatePoint PerformPoint;
  double AngleX = 0;  // radians
  double AngleY = 0;

  // identity, translate(PerformPoint), skew(AngleX, AngleY), translate(-PerformPoint)
  TCM Matrix() const;
  // Both angles rounded to whole degrees.
  void RoundToDegrees();
};

struct TSlantData {
  int32_t SlantOffset = 0;
  double SlantAngle = 0;
};

struct TGlyphMetrics {
  int32_t CapHeightR = 0;
  int32_t xHeightR = 0;
  int32_t BaseR = 0;
  TMetricsOrigins fMetricsOrigin;
  std::string Suffix;

  // Zeroes the heights and empties the origins; Suffix stays.
  void Init();
  void SetCap(int32_t aValue);
  void SetDefaultCap(int32_t aValue);
  void SetX(int32_t aValue);
  void SetDefaultX(int32_t aValue);
  void SetBase(int32_t aValue);
  int32_t CapHeight() const { return CapHeightR; }
  int32_t xHeight() const { return xHeightR; }
  // BaseR when it was set by SetBase, else 0.
  int32_t Base() const { return fMetricsOrigin.Contains(moSuffixBase) ? BaseR : 0; }
};

// A 16.16 Fixed value in two halves (table versions, italic angle, font
// revision).
struct TFixedRec {
  uint16_t Minor = 0;
  int16_t Major = 0;

  // Minor against the low and Major against the high 16 bits.
  bool Equals(int32_t aFixed) const;
  int32_t AsFixed() const;
  double AsDouble() const { return Major + Minor / 65536.0; }
  void SetDouble(double aValue);
  bool IsMax() const { return Major == 0x7FFF && Minor == 0xFFFF; }
  bool IsMin() const { return Major == -32768 && Minor == 0; }
  void SetIsMax() {
    Major = 0x7FFF;
    Minor = 0xFFFF;
  }
  void SetIsMin() {
    Major = -32768;
    Minor = 0;
  }
  // "%d.%.3d" of Major and the thousandths (at most 999): 1.5 gives "1.500".
  std::string ToFontVersionString() const;
  // "-INF", "INF", or the value in the invariant "0.##########".
  std::string ToStringDec() const;
  // "-INF", "INF", or the value in the user's "0.#####".
  std::string ToStringUI() const;
  bool operator==(const TFixedRec&) const = default;
};

// The version text "%d.%.3d" of a 16.16 value: 1.5 gives "1.500".
inline std::string FixedVersionText(const TFixedRec& aValue) { return aValue.ToFontVersionString(); }
double FixedRecToDouble(const TFixedRec& aValue);
void SetFixedRec(TFixedRec& aRecord, double aValue);
bool FixedRecEquals(const TFixedRec& aRecord, int32_t aFixed);
bool IsFixedMin(const TFixedRec& aRecord);
bool IsFixedMax(const TFixedRec& aRecord);
std::string FixedToDisplayText(const TFixedRec& aRecord);

struct TPanose {
  uint8_t FamilyType = 0;
  uint8_t SerifStyle = 0;
  uint8_t Weight = 0;
  uint8_t Proportion = 0;
  uint8_t Contrast = 0;
  uint8_t StrokeVariation = 0;
  uint8_t ArmStyle = 0;
  uint8_t Letterform = 0;
  uint8_t Midline = 0;
  uint8_t XHeight = 0;
  bool operator==(const TPanose&) const = default;
};

// A four-character OpenType tag: at most 4 single-byte characters. == sees
// the stored characters and their number ("ab" is not "ab  "); SameTag pads
// both with blanks first.
class TTag {
 public:
  TTag() = default;
  TTag(const char* aBytes) : TTag(std::string_view(aBytes ? aBytes : "")) {}
  // The first 4 bytes of the text.
  TTag(std::string_view aBytes);
  int Length() const { return fLength; }
  std::string_view Bytes() const { return {fChars.data(), fLength}; }
  char operator[](int aIndex) const { return fChars[static_cast<size_t>(aIndex)]; }
  bool operator==(const TTag& aOther) const { return Bytes() == aOther.Bytes(); }

 private:
  std::array<char, 4> fChars{};
  uint8_t fLength = 0;
};

// The tag padded with blanks to 4 characters.
TTag PadTag(const TTag& aTag);
// The padded tag as 4 characters, each byte taken as the character of the
// same code (U+0000..U+00FF), in UTF-8.
std::string TagToString(const TTag& aTag);
// The padded tag with its first character in the highest byte.
uint32_t TagToLongWord(const TTag& aTag);
bool SameTag(const TTag& a, const TTag& b);
// The tag whose characters are the value's bytes in memory order, the
// lowest byte first.
TTag TagFromLongWord(uint32_t aValue);
// "Empty", "Simple", "Composite", "Hybrid"; "Unknown" for any other ordinal.
std::string GlyphTypeName(TGlyphType aGlyphType);

// A value with its first position, so that sorting keeps equal values in
// their first order.
struct TStableInteger {
  int32_t Value = 0;
  int32_t Index = 0;
  static TStableInteger Create(int32_t aValue, int32_t aIndex) { return {aValue, aIndex}; }
  bool operator==(const TStableInteger&) const = default;
};

struct TCodePageRanges {
  uint32_t Range1 = 0;
  uint32_t Range2 = 0;
  bool operator==(const TCodePageRanges&) const = default;
};

struct TUnicodeRanges {
  uint32_t Range1 = 0;
  uint32_t Range2 = 0;
  uint32_t Range3 = 0;
  uint32_t Range4 = 0;
  bool operator==(const TUnicodeRanges&) const = default;
};

struct TEncodingEntryRecord {
  uint16_t PlatformID = 0;
  uint16_t PlatformSpecificEncodingID = 0;
  bool operator==(const TEncodingEntryRecord&) const = default;
};

struct TBoundingBoxInfo {
  TDoubleRect BoundingBox;
  int32_t xMinIndex = 0;
  int32_t xMaxIndex = 0;
  int32_t yMinIndex = 0;
  int32_t yMaxIndex = 0;
  // The box (0, 0, 0, 0) and every index -1.
  void Init();
};

// Font-wide statistics for the maxp, hhea, vhea and OS/2 tables, each
// extreme with the glyph index that sets it.
struct TCalculatedProperties {
  int32_t TotalPoints = 0;
  int32_t MaxPoints = 0;
  int32_t MaxContours = 0;
  int32_t MaxCompositePoints = 0;
  int32_t MaxCompositeContours = 0;
  int32_t MaxComponentElements = 0;
  int32_t MaxComponentDepth = 0;
  int32_t MaxPointsIndex = 0;
  int32_t MaxContoursIndex = 0;
  int32_t MaxCompositePointsIndex = 0;
  int32_t MaxCompositeContoursIndex = 0;
  int32_t MaxComponentElementsIndex = 0;
  int32_t MaxComponentDepthIndex = 0;
  int32_t AdvanceWidthMax = 0;
  int32_t MinLeftSideBearing = 0;
  int32_t MinRightSideBearing = 0;
  int32_t MaxXExtent = 0;
  int32_t AdvanceWidthMaxIndex = 0;
  int32_t MinLeftSideBearingIndex = 0;
  int32_t MinRightSideBearingIndex = 0;
  int32_t MaxXExtentIndex = 0;
  int32_t AdvanceHeightMax = 0;
  int32_t MinTopSideBearing = 0;
  int32_t MinBottomSideBearing = 0;
  int32_t MaxYExtent = 0;
  int32_t AdvanceHeightMaxIndex = 0;
  int32_t MinTopSideBearingIndex = 0;
  int32_t MinBottomSideBearingIndex = 0;
  int32_t MaxYExtentIndex = 0;
  int32_t MaxSizeOfInstructions = 0;
  int32_t MaxSizeOfInstructionsIndex = 0;
  int32_t FirstCharacter = 0;
  int32_t LastCharacter = 0;
  int32_t FirstCharacterIndex = 0;
  int32_t LastCharacterIndex = 0;
  int32_t AvgCharWidth = 0;
  TBoundingBoxInfo BoundingBoxInfo;
  int32_t BreakChar = 0;

  // Counts and extremes 0, their indexes -1, the box by its Init; the first
  // and last character and their indexes are not changed.
  void Init();
};

// How a glyph outline is drawn.
struct TOutlineDrawOptions {
  TGlyphDrawMode GlyphDrawMode = gdmMonochrome;
  TGlyphOutlineMode GlyphOutlineMode = gomNotInitialized;
  TOpenContourMode OpenContourMode = ocmOpen;
  bool EditMode = false;
  TAlphaColor LineColor = 0;
  TAlphaColor FillColor = 0;
  TAlphaColor NodeColor = 0;
  bool FillOutline = false;
  bool DrawLine = false;
  int32_t PaletteIndex = 0;
  float PenWidth = 0;
  float StrokeWidth = 0;
  bool FillBackground = false;
  TAlphaColor BackgroundColor = 0;
  bool IncludeLayerTag = false;
  TAlphaColor GlyphTagColor = 0;
  TAlphaColor LayerTagColor = 0;
  bool ShowMetrics = false;
  int32_t AdvanceWidth = 0;
  int32_t SlantOffset = 0;
  double SlantAngle = 0;
  bool ShowNodes = false;
  float NodeRadiusOn = 0;
  float NodeRadiusOff = 0;
  bool ShowUnderline = false;
  int32_t UnderlineThickness = 0;
  int32_t UnderlinePosition = 0;
  bool ShowStrikethrough = false;
  int32_t StrikethroughSize = 0;
  int32_t StrikethroughPosition = 0;

  // The defaults for a screen of that density; SlantOffset and SlantAngle
  // are not changed.
  void InitEx(int32_t aPixelsPerInch);
};

// Default drawing options for a screen of that density.
TOutlineDrawOptions InitOutlineDrawOptions(int32_t aPixelsPerInch);

// The colours the metrics preview passes to glyph-run drawing.
struct TRunDrawColors {
  bool ColorByGlyphClass = false;
  TAlphaColor GlyphColor = 0;
  TAlphaColor SelectedColor = 0;
  TAlphaColor BaseColor = 0;
  TAlphaColor MarkColor = 0;
  bool KeepOptionsColor = false;
};

void InitRunDrawColors(TRunDrawColors& aColors);

// ---- small classes of table entries (fields only)

// A plain record of eight bytes: a subtable holds one per code point it
// maps, a million and more for a group over all planes.
struct TCharacterToGlyphIndexMapping {
  int32_t Character = 0;  // code point
  uint16_t GlyphIndex = 0;
};

class THmtxMetrics : public TObjectEx {
  QUILLANE_CLASS(THmtxMetrics, TObjectExClass)
 public:
  uint16_t advanceWidth = 0;
  int16_t leftSideBearing = 0;
};

class TVmtxMetrics : public TObjectEx {
  QUILLANE_CLASS(TVmtxMetrics, TObjectExClass)
 public:
  uint16_t advanceHeight = 0;
  int16_t topSideBearing = 0;
};

class TGaspRange : public TObjectEx {
  QUILLANE_CLASS(TGaspRange, TObjectExClass)
 public:
  int32_t Index = 0;
  int32_t RangeMaxPPEM = 0;
  int32_t RangeGaspBehavior = 0;
  bool Selected = false;
};

class TKerningPairEx : public TObjectEx {
  QUILLANE_CLASS(TKerningPairEx, TObjectExClass)
 public:
  uint16_t Left = 0;   // glyph indexes
  uint16_t Right = 0;
  int16_t Value = 0;
};

class TIndexToLocation : public TObjectEx {
  QUILLANE_CLASS(TIndexToLocation, TObjectExClass)
 public:
  uint32_t Offset = 0;
};

// ---- plain lists

using TCoordinatePointList = std::vector<TCoordinatePoint>;
using TStableIntegerList = std::vector<TStableInteger>;

}  // namespace quillane
