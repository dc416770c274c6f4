// TCompositeMember: one placement of another glyph inside a composite
// outline: which glyph, its 2x2 transform and offset, and the TrueType
// component flags. TOutlineComponents: the members of one outline in element
// order (a view: the component elements own the members).
//
// The transform maps a point of the placed glyph to
//   x' = xScale x + scale10 y + offsetX,  y' = scale01 x + yScale y + offsetY,
// which is the matrix (TCM, row-major, points as column vectors)
//   | xScale  scale10 offsetX |
//   | scale01 yScale  offsetY |
//   | 0       0       1       |.
//
// Point-matched members (AreXYValues false) carry the two point numbers in
// Match1 (a point of the composite so far) and Match2 (a point of the placed
// glyph). TrueType stores them as 16-bit numbers, so they are kept unsigned
// 16-bit: a number above 127 names a real point of a large glyph.
//
// Stream forms (integers and Doubles little-endian unless said otherwise):
//   SaveToStreamEx / LoadFromStreamEx (the element stream of the export
//   copy): glyph index Int32, the matrix as nine Doubles, OppositeDirection
//   one byte.
//   SaveToStreamUniversal: the glyph's name (Int32 count of UTF-16 units,
//   then the units), the matrix, OppositeDirection.
//   LoadFromStream (older, read only): glyph index big-endian uint16,
//   AreXYValues byte, two ignored bytes, UseRound byte, UseMetrics byte, six
//   Doubles (xScale, yScale, scale01, scale10, offsetX, offsetY), Match1 and
//   Match2 each a big-endian 16-bit value, then OverlapCompound,
//   ScaledComponentOffset and UnscaledComponentOffset bytes.
#pragma once

#include <cstdint>

#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"

namespace quillane {

class TBaseLayer;
class TGlyphContainer;
class TOutlineContours;

class TCompositeMember {
 public:
  // The identity transform, AreXYValues true, everything else 0, false or
  // unconnected.
  TCompositeMember() = default;
  TCompositeMember(const TCompositeMember&) = delete;
  TCompositeMember& operator=(const TCompositeMember&) = delete;
  virtual ~TCompositeMember() = default;

  // The glyph placed; nullptr until the member is connected.
  TGlyphContainer* GetGlyph() const { return fGlyph; }
  // Stores the glyph without touching GlyphIndexOrg.
  void SetGlyph(TGlyphContainer* aGlyph) { fGlyph = aGlyph; }
  // Stores the glyph and takes its current index into GlyphIndexOrg.
  void ConnectGlyph(TGlyphContainer* aGlyph);
  // The index written for this member: the connected glyph's current index,
  // else GlyphIndexOrg.
  int32_t GlyphIndexForOutput() const;

  TCM Matrix() const;
  // Takes the 2x2 part and the translation; the bottom row is ignored.
  void SetMatrix(const TCM& aMatrix);

  // UseMetrics false, the identity 2x2 part and zero offsets; the other
  // fields stay.
  void Reset();
  // Copies GlyphIndexOrg, the matrix and OppositeDirection: not the glyph,
  // the flags or the match points.
  void Assign(const TCompositeMember& Source);
  // Assign, then the glyph reference.
  void AssignEx(const TCompositeMember& Source);
  // The same glyph object and all nine matrix entries equal within 1e-7.
  bool Equals(const TCompositeMember& aOther) const;
  // The four 2x2 entries each equal within 1e-4.
  bool SameScale(const TCompositeMember& aOther) const;
  void Move(double aDiffX, double aDiffY);
  // The placed glyph's own points moved by (aDiffX, aDiffY): the offset takes
  // that move back as the member's 2x2 part carries it into the composite
  // (a mirrored member sees it mirrored, a turned one turned), so the placed
  // outline stays where it was drawn.
  void KeepPlaceWhenGlyphMoves(double aDiffX, double aDiffY);
  // The matrix becomes aMatrix x matrix: aMatrix applies after the member's
  // own transform.
  void TransMatrix(const TCM& aMatrix);
  // TransMatrix, then xScale and yScale go back to their former values,
  // kept at single precision (the outline's uniform scaling keeps the
  // component scale factors).
  void TransMatrixEx(const TCM& aMatrix);
  // Both offsets rounded to whole units, halves to even; aDecimals does not
  // change this.
  void RoundOffset();
  void RoundOffsetEx(int32_t aDecimals);

  // scale01 or scale10 is not exactly 0.
  bool Is2By2() const;
  // Is2By2, or xScale or yScale differs from 1 by more than 1e-5.
  bool IsScaled() const;
  // One of the four 2x2 entries does not fit F2Dot14.
  bool ScaleOutOfBounds() const;
  // ScaleOutOfBounds, or an offset rounded to whole units leaves
  // -32768 .. 32767.
  bool OutOfBounds() const;
  // With the offsets rounded, the matrix is exactly the identity.
  bool IdentityMatrix() const;

  // The placed glyph's contours at aBaseLayer, transformed by the member's
  // matrix (and reversed when OppositeDirection), appended to
  // aOutlineContours. An unconnected member adds nothing.
  void ConvertCompositeIndexToSimpleEx(TOutlineContours& aOutlineContours, TBaseLayer* aBaseLayer) const;

  // A member that is not connected writes GlyphIndexOrg.
  void SaveToStreamEx(TStream& aStream) const;
  // GlyphIndexOrg takes the low 16 bits of the stored index; the member is
  // left unconnected (its element binds it).
  void LoadFromStreamEx(TStream& aStream);
  // An unconnected member writes an empty name.
  void SaveToStreamUniversal(TStream& aStream) const;
  void LoadFromStream(TStream& StreamData);

  uint16_t GlyphIndexOrg = 0;
  bool AreXYValues = true;
  bool UseRound = false;
  bool UseMetrics = false;
  double xScale = 1;
  double yScale = 1;
  double scale01 = 0;
  double scale10 = 0;
  double offsetX = 0;
  double offsetY = 0;
  uint16_t Match1 = 0;
  uint16_t Match2 = 0;
  bool OverlapCompound = false;
  bool ScaledComponentOffset = false;
  bool UnscaledComponentOffset = false;
  bool OppositeDirection = false;

 private:
  TGlyphContainer* fGlyph = nullptr;
};

// The members of one outline in element order; the list does not own them.
class TOutlineComponents : public TValueList<TCompositeMember*> {
 public:
  // {lciOutlines} for different counts; else {lciOutlines,
  // lciOutlineGlyphMismatch} when the members at some index place different
  // glyphs; else {lciOutlineGlyphMatrix} when at some index SameScale fails;
  // else the empty set. Every glyph comparison comes before any scale
  // comparison.
  TInterpolationIssues Compatible(const TOutlineComponents& aOutlineComponents) const;
  // {lciOutlineGlyphSwapped} when two members i < j of this list place the
  // same glyph and their offsets look exchanged in the other list: the
  // distance between offset i here and offset i there exceeds twice the
  // distance from here i to there j and twice the distance from here j to
  // there i. The other list must be at least as long.
  TInterpolationIssuesExtended CompatibleExtended(const TOutlineComponents& aOutlineComponents) const;
  void ResetUseMyMetrics();
};

}  // namespace quillane
