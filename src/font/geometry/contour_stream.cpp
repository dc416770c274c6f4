// The two stream forms of a contour: the internal form of the outline data
// and the project form of paths.
#include <algorithm>
#include <memory>
#include <vector>

#include "font/geometry/contour.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

constexpr int64_t cInternalPointSize = 17;  // X, Y, on-curve byte
constexpr int64_t cProjectPointSize = 18;   // on-curve word, X, Y
constexpr int32_t cMaxInternalPoints = 0xFFFF;

// A stored count must be backed by the bytes of its points: a damaged count
// would otherwise make up points from nothing (or, with the 32-bit count of
// the project form, try to make billions of them).
void CheckPointBytes(TStream& aStream, int64_t aCount, int64_t aPointSize) {
  const int64_t available = std::max<int64_t>(0, aStream.Size() - aStream.Position());
  if (aCount > available / aPointSize) {
    RaiseFontExceptionFmt("The contour data holds %d points, but only %d bytes of them are left in the stream",
                          {aCount, available});
  }
}

// The curve kind is the low byte of the stored word; a kind we do not know
// would be taken for one of ours by some operations and not by others.
TBezierCurve CurveKindOf(uint16_t aStored) {
  const uint16_t kind = aStored & 0xFF;
  if (kind != bcQuadraticTTF && kind != bcCubicCFF)
    RaiseFontExceptionFmt("The contour data holds the unknown curve kind %d", {kind});
  return static_cast<TBezierCurve>(kind);
}

}  // namespace

template <class TReadPoint>
void TContour::ReplacePoints(TBezierCurve aCurve, int64_t aCount, TReadPoint aReadPoint) {
  // All points are read before the contour changes: a point the reader
  // refuses leaves the contour as it was.
  std::vector<std::unique_ptr<TTrueTypePoint>> points;
  points.reserve(static_cast<size_t>(aCount));
  for (int64_t i = 0; i < aCount; ++i) {
    points.push_back(std::make_unique<TTrueTypePoint>());
    aReadPoint(*points.back());
  }
  Clear();
  fBezierCurve = aCurve;
  fItems.reserve(points.size());
  for (std::unique_ptr<TTrueTypePoint>& point : points) Add(point.release());  // room was reserved: cannot fail
}

void TContour::LoadFromStream(TStream& StreamData) {
  const TBezierCurve curve = CurveKindOf(ReadUInt16BE(StreamData));
  const bool closed = ReadBoolean(StreamData);
  const int64_t count = ReadUInt16BE(StreamData);
  CheckPointBytes(StreamData, count, cInternalPointSize);
  ReplacePoints(curve, count, [&StreamData](TTrueTypePoint& aPoint) { aPoint.LoadFromStream(StreamData); });
  fClosed = closed;
}

void TContour::SaveToStream(TStream& StreamData) const {
  if (Count() > cMaxInternalPoints) {
    RaiseFontExceptionFmt("A contour of %d points does not fit the outline data, which holds at most %d points",
                          {Count(), cMaxInternalPoints});
  }
  WriteUInt16BE(StreamData, fBezierCurve);
  WriteBoolean(StreamData, fClosed);
  WriteUInt16BE(StreamData, Count());
  for (const TTrueTypePoint* point : fItems) point->SaveToStream(StreamData);
}

void TContour::LoadFromProjectStream(TStream& StreamData, uint32_t aVersion) {
  const TBezierCurve curve = CurveKindOf(ReadUInt16BE(StreamData));
  bool closed = fClosed;
  if (aVersion > 2) closed = ReadBoolean(StreamData);
  const int64_t count = std::max<int32_t>(0, ReadInt32BE(StreamData));
  CheckPointBytes(StreamData, count, cProjectPointSize);
  ReplacePoints(curve, count, [&StreamData](TTrueTypePoint& aPoint) { aPoint.LoadFromProjectStream(StreamData); });
  fClosed = closed;
}

void TContour::SaveToProjectStream(TStream& StreamData) const {
  WriteUInt16BE(StreamData, fBezierCurve);
  WriteBoolean(StreamData, fClosed);
  WriteInt32BE(StreamData, Count());
  for (const TTrueTypePoint* point : fItems) point->SaveToProjectStream(StreamData);
}

}  // namespace quillane
