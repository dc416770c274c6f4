// The point of a contour (TTrueTypePoint) with its working flags, and the
// enumerations and small records of the contour model.
//
// Points are the engine's most numerous objects: a point is a plain object
// without virtual operations (coordinate, on-curve flag, 32 bits of flags).
// A list that owns points deletes each through the point type it holds, so a
// derived point type is always held and freed as itself.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "font/primitives/font_records.h"
#include "rtl/streams.h"

namespace quillane {

// The furthest a stored contour's coordinate may lie from zero, in font
// units: far beyond any em. The stream readers refuse anything further out,
// and the geometry's absolute tolerances are meant for coordinates within it.
constexpr double cMaxContourCoordinate = 1e7;

// aValue when it is a finite number no further than cMaxContourCoordinate
// from zero, else FontException. The readers of stored coordinates, offsets
// and advances pass every value through it, so that the integer conversions
// after them (deltas, rounding to font units) always have room.
double CheckedContourCoordinate(double aValue);

// The working marks of the editing and geometry operations; none of them is
// stored in either stream form of a contour.
enum TTrueTypePointFlag : uint8_t {
  ttpfOriginal,         // point as the outline stood before an operation
  ttpfPrevIsOff,        // on-curve point whose predecessor is off-curve (InitFlags)
  ttpfNextIsOff,        // on-curve point whose successor is off-curve (InitFlags)
  ttpfMarkForDeletion,  // to be deleted
  ttpfProcessed,        // merged away by a shape-keeping deletion
  ttpfVirtual,          // implied or inserted on-curve point halfway between two controls
  ttpfExtendCorners,    // corner to be extended
  ttpfCornerStart,      // first of the two points of an extended corner
  ttpfCornerEnd,        // second of the two points of an extended corner
  ttpIsSmooth,          // on-curve point with collinear or mirrored neighbours
  ttpfSelected,         // selected for a transform
  ttpfG1,               // control point kept collinear with its node and the opposite control
  ttpfC1,               // control point kept the mirror image of the opposite control
  ttpfC1BS,             // both controls move with the node and are mirror images
  ttpfG1BS,             // both controls move with the node and are collinear
  ttpfAlign,            // takes part in horizontal or vertical alignment
  ttpfCustom            // corner point created by a thickness change
};

// The set of point flags in 32 bits: bit n is the flag with ordinal n.
class TTrueTypePointFlags {
 public:
  constexpr TTrueTypePointFlags() = default;
  constexpr TTrueTypePointFlags(std::initializer_list<TTrueTypePointFlag> aFlags) {
    for (TTrueTypePointFlag f : aFlags) Include(f);
  }
  static constexpr TTrueTypePointFlags FromBits(uint32_t aBits) {
    TTrueTypePointFlags s;
    s.fBits = aBits;
    return s;
  }

  constexpr uint32_t Bits() const { return fBits; }
  constexpr bool Contains(TTrueTypePointFlag aFlag) const { return (fBits & Bit(aFlag)) != 0; }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr int Count() const { return std::popcount(fBits); }
  constexpr TTrueTypePointFlags& Include(TTrueTypePointFlag aFlag) {
    fBits |= Bit(aFlag);
    return *this;
  }
  constexpr TTrueTypePointFlags& Exclude(TTrueTypePointFlag aFlag) {
    fBits &= ~Bit(aFlag);
    return *this;
  }
  constexpr void Clear() { fBits = 0; }

  constexpr TTrueTypePointFlags operator|(TTrueTypePointFlags aOther) const { return FromBits(fBits | aOther.fBits); }
  constexpr TTrueTypePointFlags operator&(TTrueTypePointFlags aOther) const { return FromBits(fBits & aOther.fBits); }
  constexpr TTrueTypePointFlags operator-(TTrueTypePointFlags aOther) const { return FromBits(fBits & ~aOther.fBits); }
  constexpr TTrueTypePointFlags operator+(TTrueTypePointFlag aFlag) const { return TTrueTypePointFlags(*this).Include(aFlag); }
  constexpr TTrueTypePointFlags operator-(TTrueTypePointFlag aFlag) const { return TTrueTypePointFlags(*this).Exclude(aFlag); }
  constexpr bool operator==(const TTrueTypePointFlags&) const = default;

 private:
  static constexpr uint32_t Bit(TTrueTypePointFlag aFlag) { return uint32_t{1} << (static_cast<uint32_t>(aFlag) & 31u); }

  uint32_t fBits = 0;
};

class TAbstractPoint {
 public:
  TCoordinatePoint Coordinate;  // font units, y up
  bool OnCurve = false;         // false for a control point
};

// A point of a contour. A new point lies at (0, 0), off the curve, without
// flags.
class TTrueTypePoint : public TAbstractPoint {
 public:
  TTrueTypePointFlags Flags;

  TTrueTypePoint() = default;
  TTrueTypePoint(const TCoordinatePoint& aCoordinate, bool aOnCurve, TTrueTypePointFlags aFlags = {}) {
    Coordinate = aCoordinate;
    OnCurve = aOnCurve;
    Flags = aFlags;
  }

  // Copies the coordinate, the on-curve flag and the flags.
  void Assign(const TTrueTypePoint& aPoint);
  // The same OnCurve and both coordinates equal within 1e-7; flags are not
  // compared.
  bool IsEqual(const TTrueTypePoint& aPoint) const;
  bool IsVirtual() const { return Flags.Contains(ttpfVirtual); }
  void MarkForDeletion() { Flags.Include(ttpfMarkForDeletion); }
  void MarkProcessed() { Flags.Include(ttpfProcessed); }
  void MarkVirtual() { Flags.Include(ttpfVirtual); }
  void MarkReal() { Flags.Exclude(ttpfVirtual); }

  // The internal form (outline data): X and Y as native Doubles, then the
  // on-curve flag as one byte (any non-zero byte reads as on). Both readers
  // raise FontException, with the point unchanged, for a coordinate that is
  // no finite number or lies beyond cMaxContourCoordinate.
  void LoadFromStream(TStream& StreamData);
  void SaveToStream(TStream& StreamData) const;
  // The project form (paths): the on-curve flag as a big-endian 16-bit value
  // (written 1 or 0; only 1 reads as on), then X and Y as native Doubles.
  void LoadFromProjectStream(TStream& StreamData);
  void SaveToProjectStream(TStream& StreamData) const;

  // The composite-glyph transform: X' = xscale X + scale10 Y + offsetX,
  // Y' = yscale Y + scale01 X + offsetY. CompIs2By2 is not used.
  void Transform(double CompOffsetX, double CompOffsetY, double Compxscale, double Compyscale, double Compscale01,
                 double Compscale10, bool CompIs2By2);
  // X' = m[0][0] X + m[0][1] Y + m[0][2], Y' = m[1][0] X + m[1][1] Y + m[1][2].
  void TransMatrix(const TCM& aTransformationMatrix);
};

// ---- enumerations of the contour model (declaration order is the ordinal)

enum TContourDirection : uint8_t { cdClockwise, cdCounterClockwise, cdUnknown, cdNotCalculated };
enum TContourDeletionState : uint8_t { cdsNone, cdsSome, cdsAll };
enum TSegmentType : uint8_t { stUndefined, stPoint, stLine, stQuadratic, stCubic };

enum TVirtualPoint : uint8_t { vpFirst, vpLast };
using TVirtualPoints = TEnumSet<TVirtualPoint>;

// Where a point lies against a horizontal line (the overlap removal has an
// unrelated enumeration of the same name in its own module).
enum TPointLocation : uint8_t { plUndefined, plSame, plAbove, plBelow };

// The rules of the point transforms; TPointActions holds them in 16 bits.
enum TPointAction : uint8_t {
  paKeepG1,
  paKeepC1,
  paKeepOnInLine,
  paMoveForceG1,
  paMoveForceC1,
  paSetForceG1,
  paForceAlign,
  paSetForceHarmonize,
  paSetForceRound,
  paSet,
  paSetPosX,
  paSetPosY,
  paSetOnCurve,
  paSetOffCurve
};
using TPointActions = TEnumSet<TPointAction>;

struct TPointInfo {
  TCoordinatePoint Coordinate;
  bool OnCurve = false;
  bool IsSmooth = false;
};

}  // namespace quillane
