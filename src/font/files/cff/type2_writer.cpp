// The Type 2 charstring writer.
#include <cmath>

#include "font/files/cff/cff_font.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/element_list.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

// The table follows the order of TType2Operator: the one-byte operators, then from tt2dotsection
// on the second bytes of the escaped ones. A change to the enum must be made here at the same
// place.
uint8_t OperatorCode(TType2Operator aOperator, bool& aEscape) {
  static constexpr uint8_t kCodes[] = {1,  3,  4,  5,  6,  7,  8,  10, 11, 14, 18, 19, 20, 21, 22, 23, 24,
                                       25, 26, 27, 29, 30, 31, 0,  3,  4,  5,  9,  10, 11, 12, 14, 15, 18,
                                       20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 34, 35, 36, 37};
  aEscape = aOperator >= tt2dotsection;
  return kCodes[aOperator];
}

// Far beyond what a charstring can hold; the clamp only keeps the
// conversion defined, the operand writer refuses such values.
int32_t RoundCoordinate(double aValue) {
  const double r = std::nearbyint(aValue);
  // Written so that NaN lands here as well. With both limits at one thousand million, the
  // difference of two results is at most 2000000000 and still fits 32 bits.
  if (!(r > -1e9)) return -1000000000;
  if (!(r < 1e9)) return 1000000000;
  return static_cast<int32_t>(r);
}

}  // namespace

void TCFFCharString::CheckContours(const TGlyphLayerNew& aLayer) {
  const TOutlineContours& contours = aLayer.Outline().Elements().OutlineContours();
  for (int32_t c = 0; c < contours.Count(); ++c) {
    const TContour& contour = *contours.Get(c);
    const int32_t n = contour.Count();
    if (n == 0) continue;
    if (contour.BezierCurve() != bcCubicCFF) RaiseFontException("Type 2 charstrings need cubic contours");
    int32_t first = -1;
    for (int32_t i = 0; i < n && first < 0; ++i)
      if (contour.Get(i)->OnCurve) first = i;
    if (first < 0) RaiseFontException("Type 2 charstrings need cubic contours");
    int32_t offs = 0;
    // The walk goes once round from the first on-curve point and ends on it again, so a run that
    // wraps past the last index is checked too. On, off, off passes with a run of two; on, off
    // raises.
    for (int32_t k = 1; k <= n; ++k) {
      if (contour.Get((first + k) % n)->OnCurve) {
        if (offs != 0 && offs != 2) RaiseFontException("Type 2 charstrings need cubic contours");
        offs = 0;
      } else {
        ++offs;
      }
    }
  }
}

void TCFFCharString::SaveToStream(TStream& aStream) {
  fStream = &aStream;
  SaveOutline();
}

// An operator follows its operands in a charstring, so it is held back until the next one shows
// whether both can share a single operator. Callers then write their operands between this and
// EndSaveOperator.
void TCFFCharString::BeginSaveOperator(TType2Operator aOperator, int32_t aCount) {
  if (fSaveCount != 0) RaiseFontException("BeginSaveOperator not expected!");
  fSaveCount = 1;
  if (fNumberOfProcessedOperators == 0) {
    fCurrentOperator = aOperator;
    fArgumentCount = aCount;
  } else {
    const TType2Operator p = fCurrentOperator;
    const bool even = fArgumentCount % 2 == 0;
    bool join = (p == tt2rlineto && aOperator == tt2rlineto) || (p == tt2rrcurveto && aOperator == tt2rrcurveto);
    // The operands of a line operator alternate between the axes, so the next direction depends on
    // how many are waiting. After hlineto with one operand a vertical line fits, and 10 20 hlineto
    // replaces two operators; a second horizontal line does not.
    if (p == tt2hlineto) join = (aOperator == tt2hlineto && even) || (aOperator == tt2vlineto && !even);
    if (p == tt2vlineto) join = (aOperator == tt2vlineto && even) || (aOperator == tt2hlineto && !even);
    if (join && fArgumentCount + aCount <= TType2Stack::kMaxOperands) {
      fArgumentCount += aCount;
    } else {
      // The held operator must go out before any operand of the new one, and this also restarts
      // the count of written operands.
      WriteOperator(p);
      fCurrentOperator = aOperator;
      fArgumentCount = aCount;
    }
  }
  ++fNumberOfProcessedOperators;
  // The width has to precede the first operator's own operands, so it is written here, before the
  // caller saves them. The first operator is a moveto, or endchar for an empty glyph, so it always
  // qualifies.
  if (fNeedToStoreWidth && Type2OperatorTakesWidth(aOperator)) SaveWidth();
}

void TCFFCharString::SaveArgument(int32_t aValue) {
  WriteCharStringInteger(*fStream, aValue);
  ++fActualArgumentCount;
}

void TCFFCharString::EndSaveOperator() {
  if (fSaveCount != 1) RaiseFontException("EndSaveOperator not expected!");
  fSaveCount = 0;
  // Both counts run over all joined calls since the last written operator, so a caller that
  // announces a wrong number is caught at once.
  if (fActualArgumentCount != fArgumentCount) RaiseFontException("ArgumentCount out of sync!");
}

void TCFFCharString::SaveOperator(TType2Operator aOperator) {
  BeginSaveOperator(aOperator, 0);
  EndSaveOperator();
}

void TCFFCharString::WriteOperator(TType2Operator aOperator) {
  fActualArgumentCount = 0;
  if (aOperator == tt2NoOperator || aOperator == tt2Reserved) return;
  bool escape = false;
  const uint8_t code = OperatorCode(aOperator, escape);
  if (escape) WriteUInt8(*fStream, 12);
  WriteUInt8(*fStream, code);
}

void TCFFCharString::SaveWidth() {
  fNeedToStoreWidth = false;
  const int32_t width = std::clamp(fLayer.Metrics().IntValueAW(), -32768, 32767);
  // A charstring without a width means the default one. Otherwise the difference is stored: width
  // 600 with nominal 500 gives 100.
  if (width == fEntry.DefaultWidthX) return;
  SaveArgument(width - fEntry.NominalWidthX);
  // The width is an operand the caller did not announce; without this EndSaveOperator would raise.
  ++fArgumentCount;
}

// A move by zero is still written, as 0 vmoveto, because each contour has to begin with a moveto.
void TCFFCharString::SaveMoveTo(int32_t aDx, int32_t aDy) {
  if (aDx == 0) {
    BeginSaveOperator(tt2vmoveto, 1);
    SaveArgument(aDy);
  } else if (aDy != 0) {
    BeginSaveOperator(tt2rmoveto, 2);
    SaveArgument(aDx);
    SaveArgument(aDy);
  } else {
    BeginSaveOperator(tt2hmoveto, 1);
    SaveArgument(aDx);
  }
  EndSaveOperator();
}

void TCFFCharString::SaveLineTo(int32_t aDx, int32_t aDy) {
  // Points that round to the same place need no line, and the current position stays right without
  // it.
  if (aDx == 0 && aDy == 0) return;
  if (aDx == 0) {
    BeginSaveOperator(tt2vlineto, 1);
    SaveArgument(aDy);
  } else if (aDy != 0) {
    BeginSaveOperator(tt2rlineto, 2);
    SaveArgument(aDx);
    SaveArgument(aDy);
  } else {
    BeginSaveOperator(tt2hlineto, 1);
    SaveArgument(aDx);
  }
  EndSaveOperator();
}

void TCFFCharString::SaveCurveTo(const std::array<int32_t, 6>& aDeltas) {
  BeginSaveOperator(tt2rrcurveto, 6);
  for (const int32_t d : aDeltas) SaveArgument(d);
  EndSaveOperator();
}

void TCFFCharString::SaveEndChar() {
  SaveOperator(tt2endchar);
  // Nothing follows endchar that would push it out, so the held operator is written here.
  WriteOperator(fCurrentOperator);
}

void TCFFCharString::SaveOutline() {
  fNumberOfProcessedOperators = 0;
  fNeedToStoreWidth = true;
  const TOutlineContours& contours = fLayer.Outline().Elements().OutlineContours();
  // The position carries over from one contour to the next, as a moveto is relative to the last
  // point drawn. It holds rounded values, so rounding errors do not add up: x at 0.4, 0.8 and 1.2
  // gives the positions 0, 1 and 1.
  int32_t prevX = 0;
  int32_t prevY = 0;
  for (int32_t c = 0; c < contours.Count(); ++c) {
    const TContour& contour = *contours.Get(c);
    const int32_t n = contour.Count();
    if (n == 0) continue;
    // Start at the first on-curve point (CheckContours made sure there is one).
    int32_t first = 0;
    while (first < n && !contour.Get(first)->OnCurve) ++first;
    // Indexes wrap, so a curve whose two control points end the list finds its end at the starting
    // point. With on, off, off the curve reads points 1, 2 and 0.
    auto point = [&](int32_t aIndex) { return contour.Get((first + aIndex) % n); };
    int32_t i = 0;
    while (i < n) {
      const TTrueTypePoint* p = point(i);
      if (p->OnCurve) {
        const int32_t x = RoundCoordinate(p->Coordinate.X);
        const int32_t y = RoundCoordinate(p->Coordinate.Y);
        if (i == 0)
          SaveMoveTo(x - prevX, y - prevY);
        else
          SaveLineTo(x - prevX, y - prevY);
        prevX = x;
        prevY = y;
        ++i;
      } else {
        std::array<int32_t, 6> deltas{};
        for (int32_t k = 0; k < 3; ++k) {
          const TTrueTypePoint* q = point(i + k);
          const int32_t x = RoundCoordinate(q->Coordinate.X);
          const int32_t y = RoundCoordinate(q->Coordinate.Y);
          deltas[static_cast<size_t>(2 * k)] = x - prevX;
          deltas[static_cast<size_t>(2 * k + 1)] = y - prevY;
          prevX = x;
          prevY = y;
        }
        SaveCurveTo(deltas);
        // This may step past n when the curve closed the contour. A closing straight line is never
        // written, since the contour closes by itself.
        i += 3;
      }
    }
  }
  SaveEndChar();
}

}  // namespace quillane
