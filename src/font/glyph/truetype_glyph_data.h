// The glyph record of the TrueType 'glyf' table, as TOutlineBase reads
// (LoadFromGlyfStream) and writes it (SaveToStreamTTF, and the components of
// the WOFF2 composite stream, SaveToStreamWoffComposite). All values are
// big-endian.
//
//   numberOfContours int16 (> 0 simple, -1 composite), xMin, yMin, xMax,
//   yMax int16, then the body.
//   Simple: endPtsOfContours uint16 per contour, instructionLength uint16
//   and the instructions, run-length coded point flags, the x deltas, the y
//   deltas (each delta relative to the previous point, from (0, 0)).
//   Composite: per component flags uint16, glyphIndex uint16, two arguments
//   (int16 with ARG_1_AND_2_ARE_WORDS, else one byte each), then none, one,
//   two or four F2Dot14 scale values; after the last component (no
//   MORE_COMPONENTS) with WE_HAVE_INSTRUCTIONS: numInstructions uint16 and
//   the bytes.
//
// Reading: an unusual record (an unexpected number of contours, a repeat
// count past the last point, point-matched or oddly scaled components) gives
// a warning to the warning collector and reading goes on; a record that runs
// past its end loses its elements and its instructions, with a warning. Two
// damaged records raise instead: a composite glyph whose instructions run
// past the data (EReadError), and a simple glyph whose last end point is
// 65535 (FontException "Simple Glyph with 0 number of points"). A caller
// reading a whole font clears the outline on any exception and goes on with
// the next glyph. Point-matched components keep their point numbers
// (unsigned 16-bit) for the importer to resolve.
//
// Writing: a simple glyph's header box is computed from the coordinates as
// written (rounded to whole units and held to -32768 .. 32767); a composite
// glyph's from a fresh measurement of its decomposed points, widened to whole
// units. The writer always stores x/y offsets, never point numbers, and sets
// the overlap bit only on the first point or the first component.
#pragma once

#include <cstdint>

namespace quillane {

// Point flags.
constexpr uint8_t kGlyfOnCurvePoint = 0x01;
constexpr uint8_t kGlyfXShortVector = 0x02;
constexpr uint8_t kGlyfYShortVector = 0x04;
constexpr uint8_t kGlyfRepeatFlag = 0x08;
constexpr uint8_t kGlyfXIsSameOrPositive = 0x10;
constexpr uint8_t kGlyfYIsSameOrPositive = 0x20;
constexpr uint8_t kGlyfOverlapSimple = 0x40;

// Component flags.
constexpr uint16_t kGlyfArg1And2AreWords = 0x0001;
constexpr uint16_t kGlyfArgsAreXYValues = 0x0002;
constexpr uint16_t kGlyfRoundXYToGrid = 0x0004;
constexpr uint16_t kGlyfWeHaveAScale = 0x0008;
constexpr uint16_t kGlyfMoreComponents = 0x0020;
constexpr uint16_t kGlyfWeHaveAnXAndYScale = 0x0040;
constexpr uint16_t kGlyfWeHaveATwoByTwo = 0x0080;
constexpr uint16_t kGlyfWeHaveInstructions = 0x0100;
constexpr uint16_t kGlyfUseMyMetrics = 0x0200;
constexpr uint16_t kGlyfOverlapCompound = 0x0400;
constexpr uint16_t kGlyfScaledComponentOffset = 0x0800;
constexpr uint16_t kGlyfUnscaledComponentOffset = 0x1000;

}  // namespace quillane
