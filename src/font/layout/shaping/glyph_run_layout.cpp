// Line layout of a glyph run: each segment places its glyphs from where the
// previous one ended, breaks lines (or columns) at the rectangle's edge and
// aligns them, and hands on where the next segment continues.
#include <algorithm>
#include <cmath>

#include "font/container/font_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/layout/shaping/glyph_run.h"

namespace quillane {

namespace {

// nearbyint follows the current rounding mode, which by default sends halves to the even number:
// 2.5 gives 2 and 3.5 gives 4.
int32_t RoundRunToInt32(double aValue) { return static_cast<int32_t>(std::nearbyint(aValue)); }

bool IsStrong(TBidiClass aBidiClass) {
  return aBidiClass == bcLeftToRight || aBidiClass == bcRightToLeft || aBidiClass == bcArabicLetter;
}

TDoubleRect RunInkBox(TGlyphPositioning& aPosition) {
  TGlyphLayerNew& layer = aPosition.Layer();
  return layer.Main().HasOutline() ? layer.Outline().BoundingBoxInk() : TDoubleRect{};
}

}  // namespace

// Threads one box and one new-line flag through the segments in order: each starts from the box
// the one before it left and may change the flag. In horizontal layout the box's Top is the
// baseline of the current line, not its upper edge. An empty run returns before scale, origin or
// line count is set.
void TGlyphRun::CalcPositions(const TRect& aRect, double aScale, TPointF aOrigin, bool aSingleLine, bool aAutoWrap,
                              TWritingMode aWritingMode, const TVariationMetrics& aActiveMetrics, bool aFixBaseLine,
                              bool aForceLeftJustify, TGlyphDrawMode aGlyphDrawMode) {
  ClearBoundingBoxes();
  if (Count() == 0) return;
  fScale = aScale;
  fOrigin = aOrigin;
  const int32_t ascent = RoundRunToInt32(aActiveMetrics.WinAscent() * aScale);
  // Here the origin's Y means the top of the first line, so the ascent takes it down to the
  // baseline: 10 with an ascent of 16 becomes 26.
  if (aFixBaseLine) fOrigin.Y += static_cast<float>(ascent);
  TSegmentLayoutParams params;
  params.Rect = aRect;
  // Only the right and bottom edges of the caller's rectangle count; left and top come from the
  // origin, so wrapped lines return to the origin's x.
  params.Rect.Left = RoundRunToInt32(fOrigin.X);
  params.Rect.Top = RoundRunToInt32(fOrigin.Y);
  params.Scale = aScale;
  params.Origin = fOrigin;
  params.SingleLine = aSingleLine;
  params.AutoWrap = aAutoWrap;
  params.WritingMode = aWritingMode;
  // The first segment's alignment holds for the whole run, because segments that share a line must
  // fill it from the same side.
  params.Alignment = aForceLeftJustify ? taLeftJustify : Items(0).Alignment();
  params.ActiveMetrics = &aActiveMetrics;
  params.GlyphDrawMode = aGlyphDrawMode;
  TDoubleRect box{static_cast<double>(params.Rect.Left), static_cast<double>(params.Rect.Top),
                  static_cast<double>(params.Rect.Right), static_cast<double>(params.Rect.Bottom)};
  bool newLine = true;
  for (int32_t i = 0; i < Count(); ++i) {
    params.IsFirst = i == 0;
    Items(i).CalcPositions(params, box, newLine);
    box = Items(i).NextPos();
  }
  fBottom = RoundRunToInt32(box.Top) - ascent;
  const int32_t lineHeight = RoundRunToInt32(fFontContainer->GetSafeLineHeight(aActiveMetrics) * aScale);
  // A line height of 0 or less cannot be divided by and counts as one line.
  fLineCount = lineHeight <= 0 ? 1 : RoundRunToInt32(box.Top) / lineHeight + 1;
}

// Places the glyphs on one unbroken line first, then sets their edges, then scans for breaks and
// shifts whole ranges. A shift at a break takes the entire rest of the segment along, so the
// offsets of later lines add up.
void TScriptSegment::CalcPositions(const TSegmentLayoutParams& aParams, const TDoubleRect& aBox, bool& aNewLine) {
  // Set before the early return, so that an empty segment hands the box on unchanged.
  fNextPos = aBox;
  const int32_t n = Count();
  if (n == 0) return;
  TFontContainer* font = FontContainer();
  const TVariationMetrics& metrics = *aParams.ActiveMetrics;
  const double s = aParams.Scale;
  const TRect& rect = aParams.Rect;
  const int32_t lh = RoundRunToInt32(font->GetSafeLineHeight(metrics) * s);
  const int32_t asc = RoundRunToInt32(metrics.WinAscent() * s);
  const int32_t desc = RoundRunToInt32(metrics.WinDescent() * s);
  const int32_t upem = font->GlobalMetrics().UnitsPerEm;
  const double margin = (upem / 8) * s;
  const bool allInstances = fRoot->AllInstances();
  const bool ltr = LTR();
  double penX = aBox.Left;
  double penY = aBox.Top;
  TDoubleRect lineBox = aBox;
  auto g = [this](int32_t aIndex) -> TGlyphPositioning& { return Items(aIndex); };

  // Pass 1: x and baseline.
  if (!allInstances) {
    // The direction starts as the segment's and changes at each strong character; digits always
    // take the left-to-right branch, even inside right-to-left text.
    TBidiClass dir = ltr ? bcLeftToRight : bcRightToLeft;
    for (int32_t i = 0; i < n; ++i) {
      TGlyphPositioning& p = g(i);
      // An attached glyph takes its place from the glyph it hangs on instead of the pen. That
      // glyph's Left and Base are read as they stand, so it must have been placed before.
      TGlyphPositioning* ref = p.ConnectGlyphCursPrev() != nullptr ? p.ConnectGlyphCursPrev() : p.PlacementGlyphMarkPos();
      if (IsStrong(p.BidiClass())) dir = p.BidiClass();
      double left = 0;
      double base = 0;
      if (p.BidiClass() == bcEuropeanNumber || p.BidiClass() == bcArabicNumber || dir == bcLeftToRight) {
        if (ref != nullptr) {
          left = ref->Left();
          base = ref->Base();
          if (p.PlacementGlyphAdjkPos() != nullptr) left += (ref->AdvanceWidth() + ref->XAdvance()) * s;
        } else {
          left = penX;
          base = penY;
        }
        // XPlacementMrk goes in before the pen moves and XPlacementVal after it, so only the first
        // shifts the following glyphs. With pen 100, scale 0.1, advance 500, XPlacementMrk 20 and
        // XPlacementVal 30, the pen goes to 152 and the glyph to 105.
        left += p.XPlacementMrk() * s;
        base -= p.YPlacement() * s;
        if ((p.AdvanceWidth() != 0 || p.XAdvance() != 0) && p.OriginalGeneralCategory() != gcNonspacingMark) {
          penX = left + (p.AdvanceWidth() + p.XAdvance()) * s;
        }
        left += p.XPlacementVal() * s;
      } else {
        // Right to left, the pen first steps back by the advance and then marks the glyph's left
        // edge: pen 100 with advance 500 at scale 0.1 gives 50. The text thus runs left of the box
        // until the alignment below shifts it.
        penX -= (p.AdvanceWidth() + p.XAdvance()) * s;
        if (ref != nullptr) {
          left = ref->Left();
          base = ref->Base();
        } else {
          left = penX;
          base = penY;
        }
        base -= p.YPlacement() * s;
        left += p.XPlacementMrk() * s;
        if (!p.ActsAsMark()) penX = left;
        left += p.XPlacementVal() * s;
      }
      p.SetLeft(left);
      p.SetBase(base);
    }
  } else {
    // Puts the left edge of the ink, not of the advance, one margin right of the pen. Only the
    // first glyph is placed in this mode.
    g(0).SetLeft(penX + margin - RunInkBox(g(0)).Left * s);
    g(0).SetBase(penY);
  }

  // Pass 2: extents.
  const bool vertical = aParams.WritingMode != wmHorizontalTB;
  double columnY = aBox.Top;
  for (int32_t i = 0; i < n; ++i) {
    TGlyphPositioning& p = g(i);
    if (allInstances) {
      if (i == 0) {
        const TDoubleRect ink = RunInkBox(p);
        p.SetRight(p.Left() + 2 * margin + (ink.Right - ink.Left) * s);
      }
    } else if (vertical) {
      p.SetRight(aBox.Right);
      p.SetLeft(p.Right() - p.Layer().Metrics().ValueAW() * s);
      p.SetTop(columnY);
      double advanceHeight = upem;
      // Without a positive vertical advance of its own a glyph takes one em of the column.
      if (font->IncludesVertical() && p.Layer().Metrics().ValueAH() > 0) advanceHeight = p.Layer().Metrics().ValueAH();
      p.SetBottom(p.Top() + advanceHeight * s);
      columnY = p.Bottom();
    } else {
      p.SetRight(p.Left() + (p.AdvanceWidth() + p.XAdvance()) * s);
    }
    p.SetLineHeight(lh);
  }

  // Both ends are included; a range whose end lies before its start moves nothing.
  auto moveRange = [&](int32_t aFrom, int32_t aTo, double aDX, double aDY) {
    for (int32_t i = aFrom; i <= aTo; ++i) g(i).Offset(aDX, aDY);
  };
  // Marks and spaces never start a wrap: a mark stays with its base and a space may hang over the
  // edge.
  auto isCandidate = [&](int32_t c) { return allInstances || (!g(c).ActsAsMark() && !g(c).IsSpaceChar()); };

  if (aParams.WritingMode == wmHorizontalTB) {
    const bool leftAligned = aParams.Alignment != taRightJustify;
    int32_t lineStart = 0;
    int32_t wordEnd = 0;
    // lastBreak is the first candidate after a space, -1 while there is none; wordEnd is the last
    // glyph before a space.
    int32_t lastBreak = -1;
    int32_t c = 0;
    while (c <= n - 1) {
      if (!isCandidate(c)) {
        if (!g(c).ActsAsMark() && c > 0 && !g(c - 1).IsSpaceChar()) wordEnd = c - 1;
        ++c;
        continue;
      }
      bool wrapped = false;
      // The first candidate on a line is never tested, so a glyph wider than the rectangle still
      // gets a line and the loop goes on.
      if (!aParams.SingleLine && !aNewLine && aParams.AutoWrap) {
        const double extent = ltr ? g(c).Right() - g(lineStart).Left() : g(lineStart).Right() - g(c).Left();
        // A line that fills the box exactly wraps too: width 100 against an extent of 100.
        if (lineBox.Right - lineBox.Left <= extent) {
          aNewLine = true;
          penY += lh;
          if (lastBreak < 0 && (lineBox.Left != rect.Left || lineBox.Right != rect.Right)) {
            c = lineStart;  // the line was begun by an earlier segment: this one starts on the next
          } else {
            // Goes back to the start of the current word. For "ab cd ef" overflowing at index 7,
            // wordEnd is 4 and lastBreak 6, so the new line begins at 6. After a wrap wordEnd
            // equals the line start, so a word longer than a line is split at c instead of going
            // back again.
            if (wordEnd < lastBreak) c = lastBreak;
            double dx = 0;
            if (ltr) {
              dx = leftAligned ? lineBox.Left - g(lineStart).Left() : lineBox.Right - g(wordEnd).Right();
            } else {
              dx = leftAligned ? lineBox.Left - g(wordEnd).Left() : lineBox.Right - g(lineStart).Right();
            }
            moveRange(lineStart, c - 1, dx, 0);
          }
          lineBox.Left = rect.Left;
          lineBox.Right = rect.Right;
          lineStart = c;
          wordEnd = c;
          // Moves the rest to the left edge and one line down; right-to-left text gets its right
          // edge there, as it had at the pen.
          moveRange(c, n - 1, rect.Left - (ltr ? g(c).Left() : g(c).Right()), lh);
          wrapped = true;
        }
      } else {
        aNewLine = false;
      }
      if (c > 0 && g(c - 1).IsSpaceChar()) lastBreak = c;
      // After a wrap the same glyph is looked at again, now as the first of its line, which clears
      // aNewLine.
      if (!wrapped) ++c;
    }
    // The last line.
    if (leftAligned) {
      if (!ltr) {
        // Right to left, the leftmost glyph need not be the last one, so the minimum over the line
        // decides the shift.
        double smallest = g(lineStart).Left();
        for (int32_t i = lineStart; i < n; ++i) smallest = std::min(smallest, g(i).Left());
        moveRange(lineStart, n - 1, lineBox.Left - smallest, 0);
        fNextPos.Left = g(lineStart).Right();
      } else {
        // The very first line of the run keeps the place the pen gave it.
        if (lineStart > 0 || !aParams.IsFirst) moveRange(lineStart, n - 1, lineBox.Left - g(lineStart).Left(), 0);
        fNextPos.Left = g(n - 1).Right();
      }
      fNextPos.Right = rect.Right;
    } else {
      double largest = g(lineStart).Right();
      for (int32_t i = lineStart; i < n; ++i) largest = std::max(largest, g(i).Right());
      moveRange(lineStart, n - 1, lineBox.Right - largest, 0);
      fNextPos.Left = rect.Left;
      // Right-aligned segments fill a line from its right end: the next one may use what is left
      // of this text.
      fNextPos.Right = ltr ? g(lineStart).Left() : g(n - 1).Left();
    }
    // aNewLine is still true when no candidate has come since the last line change; no further
    // line is added then.
    if (EndsWithNewLine() && !aNewLine && !aParams.SingleLine) {
      aNewLine = true;
      penY += lh;
      fNextPos.Left = aParams.Origin.X;
      fNextPos.Right = rect.Right;
    }
    for (int32_t i = 0; i < n; ++i) {
      // Y grows downwards, so desc must be negative for a bottom below the baseline: base 100, asc
      // 80 and desc -20 give 20 and 120.
      g(i).SetTop(g(i).Base() - asc);
      g(i).SetBottom(g(i).Base() - desc);
      g(i).SetLayout(s, aParams.GlyphDrawMode);
    }
    fNextPos.Top = penY;
    fNextPos.Bottom = rect.Bottom;
  } else if (aParams.WritingMode == wmVerticalRL) {
    int32_t lineStart = 0;
    int32_t wordEnd = 0;
    int32_t lastBreak = -1;
    int32_t c = 0;
    while (c <= n - 1) {
      if (!isCandidate(c)) {
        if (!g(c).ActsAsMark() && c > 0 && !g(c - 1).IsSpaceChar()) wordEnd = c - 1;
        ++c;
        continue;
      }
      bool wrapped = false;
      if (!aParams.SingleLine && !aNewLine && aParams.AutoWrap) {
        // The same scan as for lines, measured down the column; marks and spaces do not wrap here
        // either.
        if (lineBox.Bottom - lineBox.Top <= g(c).Bottom() - g(lineStart).Top()) {
          aNewLine = true;
          if (lastBreak < 0 && (lineBox.Top != rect.Top || lineBox.Bottom != rect.Bottom)) {
            c = lineStart;
          } else {
            if (wordEnd < lastBreak) c = lastBreak;
            moveRange(lineStart, c - 1, 0, lineBox.Top - g(lineStart).Top());
          }
          lineBox.Top = rect.Top;
          lineBox.Bottom = rect.Bottom;
          lineStart = c;
          wordEnd = c;
          // Columns follow each other from right to left, so the rest moves left by one line
          // height and back to the top.
          moveRange(c, n - 1, -lh, rect.Top - g(c).Top());
          wrapped = true;
        }
      } else {
        aNewLine = false;
      }
      if (c > 0 && g(c - 1).IsSpaceChar()) lastBreak = c;
      if (!wrapped) ++c;
    }
    moveRange(lineStart, n - 1, 0, lineBox.Top - g(lineStart).Top());
    fNextPos.Top = rect.Top;
    fNextPos.Bottom = g(n - 1).Bottom();
    fNextPos.Left = rect.Left;
    for (int32_t i = 0; i < n; ++i) {
      TGlyphPositioning& p = g(i);
      double base = p.Top();
      // With top 100, asc 80, a vertical offset of 880 and scale 0.1 the base is 100 - 80 + 88 =
      // 108.
      if (font->IncludesVertical()) base = p.Top() - asc + p.Layer().Metrics().VerticalOffset() * s;
      p.SetBase(base);
      p.SetLayout(s, aParams.GlyphDrawMode);
    }
  } else {
    for (int32_t i = 0; i < n; ++i) g(i).SetLayout(s, aParams.GlyphDrawMode);
  }
}

}  // namespace quillane
