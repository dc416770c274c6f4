/*
 * Holds and transforms the placement of a glyph inside a composite, and compares placements
 * between layers. The scale and offset fields are the stored form; Matrix and SetMatrix convert
 * them for copying, transforming and the stream forms other than the older one. A member refers to
 * its glyph by pointer and by GlyphIndexOrg: loading fills the index, and the pointer has to be
 * set before the member can yield contours. For two layers, Compatible comes first, and
 * CompatibleExtended then relies on the equal counts it established.
 */
#include "font/glyph/composite_member.h"

#include <cmath>

#include "font/container/glyph_container.h"
#include "font/geometry/contour_types.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// The rounded value is tested, with halves going to even by default: 32767.4 fits, 32767.5 becomes
// 32768 and does not, -32768.5 becomes -32768 and does. NaN fails both comparisons and so does not
// fit.
bool FitsInt16(double aValue) {
  const double rounded = std::nearbyint(aValue);
  return rounded >= -32768 && rounded <= 32767;
}

}  // namespace

// ---- TCompositeMember

void TCompositeMember::ConnectGlyph(TGlyphContainer* aGlyph) {
  fGlyph = aGlyph;
  // Disconnecting with nullptr keeps the last index, so the member can still be written. The cast
  // keeps the low 16 bits.
  if (aGlyph != nullptr) GlyphIndexOrg = static_cast<uint16_t>(aGlyph->GlyphIndex());
}

// The glyph is asked first because GlyphIndexOrg goes stale when glyphs are renumbered after
// connecting, and SetGlyph does not update it.
int32_t TCompositeMember::GlyphIndexForOutput() const {
  return fGlyph != nullptr ? fGlyph->GlyphIndex() : GlyphIndexOrg;
}

TCM TCompositeMember::Matrix() const {
  // Row 0 takes scale10 and row 1 scale01, the reverse of what the names may suggest. A quarter
  // turn counterclockwise has scale10 = -1 and scale01 = 1 and carries (10, 0) to (0, 10).
  // SetMatrix must keep the same places.
  return TCM{{{xScale, scale10, offsetX}, {scale01, yScale, offsetY}, {0, 0, 1}}};
}

void TCompositeMember::SetMatrix(const TCM& aMatrix) {
  xScale = aMatrix[0][0];
  scale10 = aMatrix[0][1];
  offsetX = aMatrix[0][2];
  scale01 = aMatrix[1][0];
  yScale = aMatrix[1][1];
  offsetY = aMatrix[1][2];
}

void TCompositeMember::Reset() {
  UseMetrics = false;
  xScale = yScale = 1;
  scale01 = scale10 = 0;
  offsetX = offsetY = 0;
}

// The target keeps its own glyph pointer, so a connected target goes on writing that glyph's index
// and not the copied GlyphIndexOrg.
void TCompositeMember::Assign(const TCompositeMember& Source) {
  GlyphIndexOrg = Source.GlyphIndexOrg;
  SetMatrix(Source.Matrix());
  OppositeDirection = Source.OppositeDirection;
}

void TCompositeMember::AssignEx(const TCompositeMember& Source) {
  Assign(Source);
  fGlyph = Source.fGlyph;
}

// Direction, flags and match points do not count. Two unconnected members pass the glyph test even
// when their GlyphIndexOrg differ.
bool TCompositeMember::Equals(const TCompositeMember& aOther) const {
  return fGlyph == aOther.fGlyph && SameMatrix(Matrix(), aOther.Matrix());
}

// Offsets are left out, since they may differ between masters. One F2Dot14 step, about 0.00006,
// still passes; two steps, about 0.00012, do not.
bool TCompositeMember::SameScale(const TCompositeMember& aOther) const {
  return SameValueCoarse(xScale, aOther.xScale) && SameValueCoarse(yScale, aOther.yScale) &&
         SameValueCoarse(scale01, aOther.scale01) && SameValueCoarse(scale10, aOther.scale10);
}

void TCompositeMember::Move(double aDiffX, double aDiffY) {
  offsetX += aDiffX;
  offsetY += aDiffY;
}

void TCompositeMember::KeepPlaceWhenGlyphMoves(double aDiffX, double aDiffY) {
  // With xScale = -1 and offset 100, a point at 5 is drawn at 95. If the glyph moves by 10, the
  // offset becomes 110 and the point, now at 15, is still drawn at 95.
  offsetX -= xScale * aDiffX + scale10 * aDiffY;
  offsetY -= scale01 * aDiffX + yScale * aDiffY;
}

// The order of the factors matters: doubling a member at offset 100 moves it to 200, whereas the
// reverse product would leave it at 100.
void TCompositeMember::TransMatrix(const TCM& aMatrix) { SetMatrix(MatrixMultiply(aMatrix, Matrix())); }

void TCompositeMember::TransMatrixEx(const TCM& aMatrix) {
  // Saved before TransMatrix overwrites them. Doubling a member with xScale 0.5 and offset 100
  // gives offset 200, while xScale returns to 0.5; a value such as 0.1 comes back slightly changed
  // by single precision.
  const double oldXScale = NarrowToSingle(xScale);
  const double oldYScale = NarrowToSingle(yScale);
  TransMatrix(aMatrix);
  xScale = oldXScale;
  yScale = oldYScale;
}

void TCompositeMember::RoundOffset() {
  offsetX = std::nearbyint(offsetX);
  offsetY = std::nearbyint(offsetY);
}

void TCompositeMember::RoundOffsetEx(int32_t /*aDecimals*/) { RoundOffset(); }

// An exact test: a remainder of 1e-17 left by turning a member back and forth still counts as a
// 2x2 transform.
bool TCompositeMember::Is2By2() const { return scale01 != 0 || scale10 != 0; }

bool TCompositeMember::IsScaled() const {
  return Is2By2() || std::fabs(xScale - 1) > 1e-5 || std::fabs(yScale - 1) > 1e-5;
}

bool TCompositeMember::ScaleOutOfBounds() const {
  return !IsF2Dot14Value(xScale) || !IsF2Dot14Value(yScale) || !IsF2Dot14Value(scale01) ||
         !IsF2Dot14Value(scale10);
}

bool TCompositeMember::OutOfBounds() const {
  return ScaleOutOfBounds() || !FitsInt16(offsetX) || !FitsInt16(offsetY);
}

// Not the opposite of IsScaled: xScale 1.000001 is neither scaled nor identity, while an offset of
// 0.4 rounds away and still passes.
bool TCompositeMember::IdentityMatrix() const {
  return xScale == 1 && yScale == 1 && scale01 == 0 && scale10 == 0 && std::nearbyint(offsetX) == 0 &&
         std::nearbyint(offsetY) == 0;
}

void TCompositeMember::ConvertCompositeIndexToSimpleEx(TOutlineContours& aOutlineContours,
                                                       TBaseLayer* aBaseLayer) const {
  if (fGlyph == nullptr) return;
  // Held until the conversion ends, because the layer and its outline are reached through the
  // instance.
  const std::unique_ptr<TLayerInstance> instance = fGlyph->Layers().InstanceNeededEx(aBaseLayer);
  instance->Layer().Outline().ConvertToSimple(aOutlineContours, Matrix(), OppositeDirection);
}

void TCompositeMember::SaveToStreamEx(TStream& aStream) const {
  WriteInt32(aStream, GlyphIndexForOutput());
  WriteMatrix(aStream, Matrix());
  WriteBoolean(aStream, OppositeDirection);
}

void TCompositeMember::LoadFromStreamEx(TStream& aStream) {
  GlyphIndexOrg = static_cast<uint16_t>(static_cast<uint32_t>(ReadInt32(aStream)) & 0xFFFFu);
  const TCM matrix = ReadMatrix(aStream);
  // Both offsets are checked before SetMatrix, so a check that raises leaves the former placement,
  // though GlyphIndexOrg is already replaced.
  CheckedContourCoordinate(matrix[0][2]);
  CheckedContourCoordinate(matrix[1][2]);
  SetMatrix(matrix);
  OppositeDirection = ReadBoolean(aStream);
}

void TCompositeMember::SaveToStreamUniversal(TStream& aStream) const {
  WriteUnicodeString(aStream, fGlyph != nullptr ? fGlyph->Name() : std::string());
  WriteMatrix(aStream, Matrix());
  WriteBoolean(aStream, OppositeDirection);
}

void TCompositeMember::LoadFromStream(TStream& StreamData) {
  GlyphIndexOrg = ReadUInt16BE(StreamData);
  AreXYValues = ReadBoolean(StreamData);
  // Both ignored bytes have to be consumed, or the fields after them would be read from the wrong
  // position.
  ReadUInt8(StreamData);
  ReadUInt8(StreamData);
  UseRound = ReadBoolean(StreamData);
  UseMetrics = ReadBoolean(StreamData);
  xScale = ReadDouble(StreamData);
  yScale = ReadDouble(StreamData);
  // scale01 precedes scale10 in this stream, unlike in the matrix rows. OppositeDirection is not
  // part of the form and keeps its value.
  scale01 = ReadDouble(StreamData);
  scale10 = ReadDouble(StreamData);
  offsetX = CheckedContourCoordinate(ReadDouble(StreamData));
  offsetY = CheckedContourCoordinate(ReadDouble(StreamData));
  Match1 = ReadUInt16BE(StreamData);
  Match2 = ReadUInt16BE(StreamData);
  OverlapCompound = ReadBoolean(StreamData);
  ScaledComponentOffset = ReadBoolean(StreamData);
  UnscaledComponentOffset = ReadBoolean(StreamData);
}

// ---- TOutlineComponents

TInterpolationIssues TOutlineComponents::Compatible(const TOutlineComponents& aOutlineComponents) const {
  if (Count() != aOutlineComponents.Count()) return {lciOutlines};
  // A separate pass, so that a different glyph at the last index outranks a different scale at the
  // first. Two unconnected members count as the same glyph.
  for (int32_t i = 0; i < Count(); ++i) {
    if (Get(i)->GetGlyph() != aOutlineComponents[i]->GetGlyph()) return {lciOutlines, lciOutlineGlyphMismatch};
  }
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Get(i)->SameScale(*aOutlineComponents[i])) return {lciOutlineGlyphMatrix};
  }
  return {};
}

TInterpolationIssuesExtended TOutlineComponents::CompatibleExtended(
    const TOutlineComponents& aOutlineComponents) const {
  auto offset = [](const TCompositeMember* m) { return TCoordinatePoint{m->offsetX, m->offsetY}; };
  for (int32_t i = 0; i < Count(); ++i) {
    for (int32_t j = i + 1; j < Count(); ++j) {
      if (Get(i)->GetGlyph() != Get(j)->GetGlyph()) continue;
      const TCoordinatePoint hereI = offset(Get(i));
      const TCoordinatePoint hereJ = offset(Get(j));
      const TCoordinatePoint thereI = offset(aOutlineComponents[i]);
      const TCoordinatePoint thereJ = offset(aOutlineComponents[j]);
      const double same = PointDistance(hereI, thereI);
      // Members at 0 and 300 here, 290 and 10 there: 290 exceeds twice 10 on both crossed pairs,
      // so they count as swapped. Coinciding offsets give 0 > 0 and do not.
      if (same > 2 * PointDistance(hereI, thereJ) && same > 2 * PointDistance(hereJ, thereI)) {
        return {lciOutlineGlyphSwapped};
      }
    }
  }
  return {};
}

void TOutlineComponents::ResetUseMyMetrics() {
  for (TCompositeMember* member : *this) member->UseMetrics = false;
}

}  // namespace quillane
