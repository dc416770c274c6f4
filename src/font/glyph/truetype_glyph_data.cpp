/*
 * Converts an outline to and from the binary glyph record of a TrueType glyf table, and writes the
 * component list for WOFF2. Saving chooses the simple or composite writer by glyph type; loading
 * chooses the reader by the contour count that opens the record, and clears the outline again if
 * reading ended beyond the record. Both directions work on fElements, which holds contours and
 * components, and on fInstructionStream, which holds the hinting bytes. Flags, x values and y
 * values form three consecutive runs in a simple record, so the writer collects them in separate
 * buffers and the reader takes them in successive passes.
 */
#include "font/glyph/truetype_glyph_data.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

struct TIntBox {
  int32_t xMin = 0;
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
};

// A coordinate as the record stores it: rounded (halves to even) and held
// to -32768 .. 32767.
int32_t StoredCoordinate(double aValue) { return ClampInt16(RoundToInt(aValue)); }

// A composite's box of fractional sides (scaled components) as the record
// stores it: each side rounded as a stored coordinate, which is the box of
// the points readers compute and what the side bearing in hmtx is rounded
// to, so that the two agree (readers place the outline by their
// difference).
TIntBox StoredBox(const TDoubleRect& aBox) {
  // Top goes into yMin and Bottom into yMax: in these font-unit boxes Top is the smaller y, as in
  // the DoubleRect calls of the readers.
  return {StoredCoordinate(aBox.Left), StoredCoordinate(aBox.Top), StoredCoordinate(aBox.Right),
          StoredCoordinate(aBox.Bottom)};
}

void WriteBox(TStream& aStream, const TIntBox& aBox) {
  WriteInt16BE(aStream, aBox.xMin);
  WriteInt16BE(aStream, aBox.yMin);
  WriteInt16BE(aStream, aBox.xMax);
  WriteInt16BE(aStream, aBox.yMax);
}

// One coordinate's delta: the flag bits and the bytes it adds.
void EncodeDelta(int32_t aDelta, uint8_t aShortBit, uint8_t aSameOrPositiveBit, uint8_t& aFlag,
                 std::vector<uint8_t>& aBytes) {
  // A zero delta costs no bytes, only the same-or-positive bit. Up to 255 either way, one byte
  // holds the magnitude and that bit means positive. Anything larger leaves both bits clear and
  // adds two big-endian bytes: -300 becomes FE D4. The caller has already made sure that the delta
  // fits 16 bits.
  if (aDelta == 0) {
    aFlag |= aSameOrPositiveBit;
  } else if (aDelta >= -255 && aDelta <= 255) {
    aFlag |= aShortBit;
    if (aDelta > 0) aFlag |= aSameOrPositiveBit;
    aBytes.push_back(static_cast<uint8_t>(std::abs(aDelta)));
  } else {
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(aDelta));
    aBytes.push_back(static_cast<uint8_t>(word >> 8));
    aBytes.push_back(static_cast<uint8_t>(word & 0xFF));
  }
}

// Runs of at most 256 equal flags: one byte for a single point, else the
// flag with the repeat bit and the number of further points.
std::vector<uint8_t> RunLengthFlags(const std::vector<uint8_t>& aFlags) {
  std::vector<uint8_t> result;
  size_t i = 0;
  while (i < aFlags.size()) {
    // The limit of 256 keeps the count of further points within a byte. Five equal flags become
    // the flag with the repeat bit and a 4; 300 equal flags become a run of 256 (count 255) and
    // one of 44 (count 43).
    size_t j = i + 1;
    while (j < aFlags.size() && aFlags[j] == aFlags[i] && j - i < 256) ++j;
    if (j - i == 1) {
      result.push_back(aFlags[i]);
    } else {
      result.push_back(static_cast<uint8_t>(aFlags[i] | kGlyfRepeatFlag));
      result.push_back(static_cast<uint8_t>(j - i - 1));
    }
    i = j;
  }
  return result;
}

void WriteBytes(TStream& aStream, const std::vector<uint8_t>& aBytes) {
  if (!aBytes.empty()) aStream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}

// The length field in front of the instructions has 16 bits.
void CheckInstructionSize(int64_t aSize) {
  if (aSize > 0xFFFF) {
    RaiseFontExceptionFmt("Glyph instructions of %d bytes do not fit a glyph record", {aSize});
  }
}

}  // namespace

// ---- writing

void TOutlineBase::SaveToStreamTTF(TStream& StreamData, bool aHasOverlap, bool aIncludeHinting, bool /*aInternal*/) {
  // An empty glyph writes nothing at all, not even a header. A hybrid one is refused because the
  // contour count at the head of a record marks it as either simple or composite.
  switch (GlyphType()) {
    case gtSimple:
      WriteSimpleGlyph(StreamData, aHasOverlap, aIncludeHinting);
      break;
    case gtComposite:
      WriteComposites(StreamData, aHasOverlap, aIncludeHinting && fInstructionStream.Size() > 0, false);
      break;
    case gtHybrid:
      RaiseFontException("Glyph with both contours and composite glyph members not supported");
    case gtEmpty:
      break;
  }
}

// In this form the header, box and instruction bytes are left out, but the last component still
// carries the flag saying that instructions exist.
void TOutlineBase::SaveToStreamWoffComposite(TStream& StreamData) {
  WriteComposites(StreamData, false, fInstructionStream.Size() > 0, true);
}

// Everything is checked and encoded in memory before the first write, so an exception for too many
// points, an oversized delta or long instructions leaves the stream as it was.
void TOutlineBase::WriteSimpleGlyph(TStream& StreamData, bool aHasOverlap, bool aIncludeHinting) {
  // Contours without points add nothing to the record.
  std::vector<const TContour*> contours;
  int64_t pointCount = 0;
  for (const TContour* contour : fElements->OutlineContours()) {
    if (contour->Count() == 0) continue;
    contours.push_back(contour);
    pointCount += contour->Count();
  }
  if (pointCount == 0) return;
  // The contour count is a signed 16-bit field, and point indexes are unsigned 16-bit values.
  if (contours.size() > 0x7FFF || pointCount > 0xFFFF) {
    RaiseFontExceptionFmt("A glyph of %d contours and %d points does not fit a glyph record",
                          {static_cast<int64_t>(contours.size()), pointCount});
  }
  const bool withInstructions = aIncludeHinting && fInstructionStream.Size() > 0;
  if (withInstructions) CheckInstructionSize(fInstructionStream.Size());

  std::vector<uint8_t> flags;
  std::vector<uint8_t> xBytes;
  std::vector<uint8_t> yBytes;
  flags.reserve(static_cast<size_t>(pointCount));
  TIntBox box;
  int32_t previousX = 0;
  int32_t previousY = 0;
  int32_t pointNumber = 0;
  for (const TContour* contour : contours) {
    for (const TTrueTypePoint* point : *contour) {
      const int32_t x = StoredCoordinate(point->Coordinate.X);
      const int32_t y = StoredCoordinate(point->Coordinate.Y);
      // Deltas are taken between the rounded coordinates, so rounding errors do not add up along
      // the outline.
      const int32_t dx = x - previousX;
      const int32_t dy = y - previousY;
      // Two coordinates that fit can still lie too far apart: from -20000 to 20000 the delta is
      // 40000, above the 32767 a word can hold.
      if (!IsInt16Value(dx) || !IsInt16Value(dy)) {
        RaiseFontExceptionFmt("Point %d of the glyph lies too far from the previous point to be stored (%d, %d)",
                              {pointNumber, dx, dy});
      }
      uint8_t flag = 0;
      if (pointNumber == 0 && aHasOverlap) flag |= kGlyfOverlapSimple;
      if (point->OnCurve) flag |= kGlyfOnCurvePoint;
      EncodeDelta(dx, kGlyfXShortVector, kGlyfXIsSameOrPositive, flag, xBytes);
      EncodeDelta(dy, kGlyfYShortVector, kGlyfYIsSameOrPositive, flag, yBytes);
      flags.push_back(flag);
      // The box starts from the first point; starting from zeros would wrongly draw the origin
      // into it.
      if (pointNumber == 0) {
        box = {x, y, x, y};
      } else {
        box = {std::min(box.xMin, x), std::min(box.yMin, y), std::max(box.xMax, x), std::max(box.yMax, y)};
      }
      previousX = x;
      previousY = y;
      ++pointNumber;
    }
  }

  WriteInt16BE(StreamData, static_cast<int64_t>(contours.size()));
  WriteBox(StreamData, box);
  // Starting at -1 turns running totals into indexes of last points: contours of 4 and 3 points
  // give 3 and 6.
  int64_t lastPoint = -1;
  for (const TContour* contour : contours) {
    lastPoint += contour->Count();
    WriteUInt16BE(StreamData, lastPoint);
  }
  if (withInstructions) {
    WriteUInt16BE(StreamData, fInstructionStream.Size());
    StreamData.WriteBuffer(fInstructionStream.Memory(), fInstructionStream.Size());
  } else {
    // The length field is part of every simple record, so a zero stands in when there are no
    // instructions.
    WriteUInt16BE(StreamData, 0);
  }
  WriteBytes(StreamData, RunLengthFlags(flags));
  WriteBytes(StreamData, xBytes);
  WriteBytes(StreamData, yBytes);
}

void TOutlineBase::WriteComposites(TStream& StreamData, bool aHasOverlap, bool aWriteInstructions, bool aWoff2) {
  if (aWriteInstructions && !aWoff2) CheckInstructionSize(fInstructionStream.Size());
  const TOutlineComponents& members = fElements->OutlineComponents();
  if (!aWoff2) {
    WriteInt16BE(StreamData, -1);
    WriteBox(StreamData, StoredBox(fElements->CalcBoundings(0).BoundingBoxPoint));
  }
  // The tolerance lies far below the F2Dot14 step of 1/16384 (about 0.00006), so values that
  // differ only by calculation noise still get the shorter scale form.
  constexpr double kTolerance = 1e-7;
  auto same = [](double a, double b) { return std::fabs(a - b) <= kTolerance; };
  for (int32_t i = 0; i < members.Count(); ++i) {
    const TCompositeMember& m = *members[i];
    const int32_t x = ClampInt16(RoundToInt(m.offsetX));
    const int32_t y = ClampInt16(RoundToInt(m.offsetY));
    // One flag covers both offsets, so they share a size: (100, -128) fits two bytes, while (100,
    // 200) takes two words.
    const bool words = !IsInt8Value(x) || !IsInt8Value(y);
    uint16_t flags = kGlyfArgsAreXYValues;
    if (words) flags |= kGlyfArg1And2AreWords;
    if (m.UseRound) flags |= kGlyfRoundXYToGrid;
    uint16_t scaleKind = 0;
    // The shortest form that holds the matrix is chosen: nothing for the identity, one value for
    // equal scales, two for unequal ones and four as soon as an off-diagonal term is present. A
    // scale of 0.5 both ways thus stores a single value.
    if (same(m.scale01, 0) && same(m.scale10, 0)) {
      if (!(same(m.xScale, 1) && same(m.yScale, 1))) {
        scaleKind = same(m.xScale, m.yScale) ? kGlyfWeHaveAScale : kGlyfWeHaveAnXAndYScale;
      }
    } else {
      scaleKind = kGlyfWeHaveATwoByTwo;
    }
    flags |= scaleKind;
    const bool last = i == members.Count() - 1;
    // Readers continue as long as this flag is set, so the last component must lack it. The
    // instruction flag goes on the last component because ReadCompositeGlyph tests the flags it
    // read last.
    if (!last) flags |= kGlyfMoreComponents;
    if (last && aWriteInstructions) flags |= kGlyfWeHaveInstructions;
    if (m.UseMetrics) flags |= kGlyfUseMyMetrics;
    if (i == 0 && aHasOverlap) flags |= kGlyfOverlapCompound;
    if (m.ScaledComponentOffset) flags |= kGlyfScaledComponentOffset;
    if (m.UnscaledComponentOffset) flags |= kGlyfUnscaledComponentOffset;

    WriteUInt16BE(StreamData, flags);
    WriteUInt16BE(StreamData, m.GlyphIndexForOutput());
    if (words) {
      WriteInt16BE(StreamData, x);
      WriteInt16BE(StreamData, y);
    } else {
      WriteInt8(StreamData, x);
      WriteInt8(StreamData, y);
    }
    if (scaleKind == kGlyfWeHaveAScale) {
      WriteF2Dot14(StreamData, m.xScale);
    } else if (scaleKind == kGlyfWeHaveAnXAndYScale) {
      WriteF2Dot14(StreamData, m.xScale);
      WriteF2Dot14(StreamData, m.yScale);
    } else if (scaleKind == kGlyfWeHaveATwoByTwo) {
      WriteF2Dot14(StreamData, m.xScale);
      WriteF2Dot14(StreamData, m.scale01);
      WriteF2Dot14(StreamData, m.scale10);
      WriteF2Dot14(StreamData, m.yScale);
    }
  }
  if (aWriteInstructions && !aWoff2) {
    WriteUInt16BE(StreamData, fInstructionStream.Size());
    StreamData.WriteBuffer(fInstructionStream.Memory(), fInstructionStream.Size());
  }
}

// ---- reading

void TOutlineBase::LoadFromGlyfStream(TStream& StreamData, int32_t aGlyphId, int64_t StartPos, int64_t EndPos) {
  Clear();
  StreamData.SetPosition(StartPos);
  const int16_t numberOfContours = ReadInt16BE(StreamData);
  // Only a positive count or exactly -1 is read. Zero and other negative counts leave the outline
  // empty and add a warning.
  if (numberOfContours > 0) {
    ReadSimpleGlyph(StreamData, StartPos);
  } else if (numberOfContours == -1) {
    ReadCompositeGlyph(StreamData);
  } else {
    TWarningCollector::AddFmt("Unexpected number of contours %d in glyph %d", {numberOfContours, aGlyphId});
  }
  const int64_t position = StreamData.Position();
  // The readers do not know EndPos, so an overrun shows only afterwards, by where the stream
  // stands.
  if (position > EndPos) {
    // Nothing of a record that overruns its end is kept.
    Clear();
    TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d", {position, EndPos});
  }
}

// The count must be positive, as LoadFromGlyfStream ensures: endPoints.back() needs at least one
// entry. The position is reset because the caller has already read the count.
void TOutlineBase::ReadSimpleGlyph(TStream& StreamData, int64_t StartPos) {
  StreamData.SetPosition(StartPos);
  const int16_t numberOfContours = ReadInt16BE(StreamData);
  const int16_t xMin = ReadInt16BE(StreamData);
  const int16_t yMin = ReadInt16BE(StreamData);
  const int16_t xMax = ReadInt16BE(StreamData);
  const int16_t yMax = ReadInt16BE(StreamData);
  fBoundingBoxPoint = DoubleRect(xMin, yMin, xMax, yMax);

  std::vector<uint16_t> endPoints(static_cast<size_t>(numberOfContours));
  for (uint16_t& endPoint : endPoints) endPoint = ReadUInt16BE(StreamData);
  // The last end point gives the number of points. An end point of 65535 wraps to 0 in 16 bits and
  // is rejected, so 65535 points is the most a record can have.
  const auto pointCount = static_cast<uint16_t>(endPoints.back() + 1);
  if (pointCount == 0) RaiseFontExceptionFmt("Simple Glyph with %d number of points", {pointCount});

  const uint16_t instructionLength = ReadUInt16BE(StreamData);
  const int64_t instructionsStart = StreamData.Position();
  // Instructions that the stream cannot hold in full are not copied, yet the position still moves
  // past their stated length, and need(1) below then throws.
  if (instructionLength > 0 && StreamData.Size() - instructionsStart >= instructionLength) {
    fInstructionStream.CopyFrom(StreamData, instructionLength);
  }
  StreamData.SetPosition(instructionsStart + instructionLength);

  // The stream's reads give zeros past its end: a record at the end of its
  // table would make up to 65,535 points of nothing. Flags and coordinates
  // must lie in the data.
  const int64_t dataEnd = StreamData.Size();
  auto need = [&StreamData, dataEnd](int64_t aBytes) {
    if (StreamData.Position() + aBytes > dataEnd) throw EReadError("Stream read error");
  };
  need(1);

  // One flag per point; a repeat count that runs past the last point stops
  // there.
  std::vector<uint8_t> flags;
  flags.reserve(pointCount);
  bool repeatOverrun = false;
  while (flags.size() < pointCount) {
    need(1);
    const uint8_t flag = ReadUInt8(StreamData);
    flags.push_back(flag);
    if ((flag & kGlyfRepeatFlag) == 0) continue;
    need(1);
    const uint8_t repeat = ReadUInt8(StreamData);
    // The repeat byte counts further points, so a flag with repeat 3 stands for four points in
    // all.
    for (uint8_t k = 0; k < repeat; ++k) {
      if (flags.size() == pointCount) {
        repeatOverrun = true;
        break;
      }
      flags.push_back(flag);
    }
  }

  // Repeated flags without coordinate bytes make a point of every flag: a
  // byte of glyph data can make 128 points. They are paid for before they
  // are made.
  ChargePoints(pointCount, TWorkStep::GlyphPoints);

  // x pass: the contours and points.
  std::vector<TTrueTypePoint*> points;
  points.reserve(pointCount);
  size_t contourIndex = 0;
  TContour* contour = &fElements->AddPath(bcQuadraticTTF)->Contour();
  int64_t x = 0;
  for (uint16_t p = 0; p < pointCount; ++p) {
    // End points 3 and 6 make point 4 open the second contour. A point opens one contour at most,
    // and the last contour takes whatever points remain.
    if (p > endPoints[contourIndex] && contourIndex + 1 < endPoints.size()) {
      ++contourIndex;
      contour = &fElements->AddPath(bcQuadraticTTF)->Contour();
    }
    const uint8_t flag = flags[p];
    // This undoes EncodeDelta: a short delta takes its sign from the second bit, a long one is a
    // signed word, and the second bit alone means that x is unchanged and no byte is read.
    if ((flag & kGlyfXShortVector) != 0) {
      need(1);
      const uint8_t delta = ReadUInt8(StreamData);
      x += (flag & kGlyfXIsSameOrPositive) != 0 ? delta : -static_cast<int64_t>(delta);
    } else if ((flag & kGlyfXIsSameOrPositive) == 0) {
      need(2);
      x += ReadInt16BE(StreamData);
    }
    TTrueTypePoint* point =
        contour->AddCopy(TTrueTypePoint({static_cast<double>(x), 0}, (flag & kGlyfOnCurvePoint) != 0));
    // All x values come before the first y value, so y starts as 0 and is filled in by the next
    // pass. The pointers spare that pass from finding the contour of each point again.
    points.push_back(point);
  }
  if (repeatOverrun) TWarningCollector::AddFmt("Invalid repeat count in glyf data! Pos %d", {StreamData.Position()});

  // y pass.
  int64_t y = 0;
  for (uint16_t p = 0; p < pointCount; ++p) {
    const uint8_t flag = flags[p];
    if ((flag & kGlyfYShortVector) != 0) {
      need(1);
      const uint8_t delta = ReadUInt8(StreamData);
      y += (flag & kGlyfYIsSameOrPositive) != 0 ? delta : -static_cast<int64_t>(delta);
    } else if ((flag & kGlyfYIsSameOrPositive) == 0) {
      need(2);
      y += ReadInt16BE(StreamData);
    }
    points[p]->Coordinate.Y = static_cast<double>(y);
  }
}

// The stream must stand directly behind the contour count; unlike the simple reader, this method
// does not reposition it.
void TOutlineBase::ReadCompositeGlyph(TStream& StreamData) {
  const int16_t xMin = ReadInt16BE(StreamData);
  const int16_t yMin = ReadInt16BE(StreamData);
  const int16_t xMax = ReadInt16BE(StreamData);
  const int16_t yMax = ReadInt16BE(StreamData);
  fBoundingBoxPoint = DoubleRect(xMin, yMin, xMax, yMax);

  uint16_t flags = 0;
  do {
    TCompositeMember& m = fElements->AddComponent()->Component();
    m.AreXYValues = false;
    m.UseRound = false;
    m.UseMetrics = false;
    m.xScale = m.yScale = 1;
    // Past the end of the stream the flags read as zero, which lacks the more-components bit, so
    // the loop also ends on truncated data.
    flags = ReadUInt16BE(StreamData);
    m.GlyphIndexOrg = ReadUInt16BE(StreamData);
    const bool xyValues = (flags & kGlyfArgsAreXYValues) != 0;
    // The two flags are independent: one sets the size of the arguments, the other their meaning.
    // Offsets are signed, while the values kept in Match1 and Match2 are unsigned.
    if ((flags & kGlyfArg1And2AreWords) != 0) {
      if (xyValues) {
        m.AreXYValues = true;
        m.offsetX = ReadInt16BE(StreamData);
        m.offsetY = ReadInt16BE(StreamData);
      } else {
        TWarningCollector::Add("no flagXYValues");
        m.Match1 = ReadUInt16BE(StreamData);
        m.Match2 = ReadUInt16BE(StreamData);
      }
    } else if (xyValues) {
      m.AreXYValues = true;
      m.offsetX = ReadInt8(StreamData);
      m.offsetY = ReadInt8(StreamData);
    } else {
      TWarningCollector::Add("no flagXYValues");
      m.Match1 = ReadUInt8(StreamData);
      m.Match2 = ReadUInt8(StreamData);
    }
    // The first scale flag that is set wins, so a member has one scale form even if several bits
    // are on. The four-value form is read in the order WriteComposites stores it.
    if ((flags & kGlyfWeHaveAScale) != 0) {
      m.xScale = m.yScale = ReadF2Dot14(StreamData);
    } else if ((flags & kGlyfWeHaveAnXAndYScale) != 0) {
      m.xScale = ReadF2Dot14(StreamData);
      m.yScale = ReadF2Dot14(StreamData);
    } else if ((flags & kGlyfWeHaveATwoByTwo) != 0) {
      m.xScale = ReadF2Dot14(StreamData);
      m.scale01 = ReadF2Dot14(StreamData);
      m.scale10 = ReadF2Dot14(StreamData);
      m.yScale = ReadF2Dot14(StreamData);
      // Off-diagonal terms of exactly 1 or -1, as in a quarter turn with 1 and -1, pass without a
      // warning. Exact comparison works because F2Dot14 represents both values exactly.
      if (!(std::fabs(m.scale01) == 1 && std::fabs(m.scale10) == 1)) {
        TWarningCollector::AddFmt("Composite glyph member with rare scale (%.2f, %.2f)", {m.scale01, m.scale10});
      }
    }
    m.UseRound = (flags & kGlyfRoundXYToGrid) != 0;
    m.UseMetrics = (flags & kGlyfUseMyMetrics) != 0;
    m.OverlapCompound = (flags & kGlyfOverlapCompound) != 0;
    m.ScaledComponentOffset = (flags & kGlyfScaledComponentOffset) != 0;
    m.UnscaledComponentOffset = (flags & kGlyfUnscaledComponentOffset) != 0;
  } while ((flags & kGlyfMoreComponents) != 0);

  // After the loop, flags holds the word of the last component, the one on which the writer sets
  // the instruction bit.
  if ((flags & kGlyfWeHaveInstructions) != 0) {
    const uint16_t count = ReadUInt16BE(StreamData);
    if (count > 0) fInstructionStream.CopyFrom(StreamData, count);
  }
}

}  // namespace quillane
