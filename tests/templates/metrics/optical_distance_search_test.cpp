// The nearest-edge search of a measurement against the comparison of every
// pair of edges it replaces: the same nearest partner (the first of equal
// distances), the same distance bits and the same optical distance, on
// profiles made to tie, to overlap and to leave rows empty; and the
// measurement that keeps each edge's partner from one shift to the next
// against the one that searches them all anew; the search's comparison of
// a measurement with its target, which estimates the weighing where that
// can tell, against the full measurement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "font/primitives/geometry.h"
#include "platform/bitmap32.h"
#include "templates/metrics/optical_metrics.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// What the measurement gave before the search: every right edge of the left
// glyph offered to every left edge of the right glyph and back.
struct TAllPairsResult {
  bool Found = false;
  double Distance = 0;
  std::vector<TCloseByInfo> Left;   // of the right glyph's left edges
  std::vector<TCloseByInfo> Right;  // of the left glyph's right edges
};

TAllPairsResult MeasureAllPairs(const TCharacterRaster& aLeft, const TCharacterRaster& aRight, double aScaleFactor,
                                double aShift) {
  TSideCoordinateList right = aLeft.SideCoordinatesRight();
  TSideCoordinateList left = aRight.SideCoordinatesLeft();
  left.Reset();
  right.Reset();
  const double w = aLeft.OutlineWidth() * aScaleFactor;
  double minD = 1234567;
  for (TEdgeInfo& a : right)
    for (TEdgeInfo& b : left) {
      const double dx = b.Coordinate.X - a.Coordinate.X + w + aShift;
      const double dy = a.Coordinate.Y - b.Coordinate.Y;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < minD) minD = d;
      b.ProcessMatch(a, d);
      a.ProcessMatch(b, d);
    }
  TAllPairsResult result;
  int32_t n = 0, c0 = 0, c1 = 0, c2 = 0, c3 = 0;
  double weighted = 0;
  for (const TSideCoordinateList* list : {&left, &right})
    for (const TEdgeInfo& edge : *list) {
      if (edge.FoundBetween(0, minD + 18)) ++n;
      const double distance = edge.CloseBy.Distance;
      if (edge.CloseBy.Found && minD <= distance && distance <= minD + 15) {
        ++c0;
        weighted += distance * (0.7 + 0.4 * std::sin(std::numbers::pi * (distance - minD) / 15));
      }
      if (edge.FoundBetween(minD, minD + 3)) ++c1;
      if (edge.FoundBetween(minD + 3, minD + 6)) ++c2;
      if (edge.FoundBetween(minD + 6, minD + 9)) ++c3;
    }
  double d0 = c0 > 0 ? weighted / c0 : 0;
  if (0.3 * c0 > c1 + c2) d0 *= 0.95;
  if (0.4 * c0 > c1 + c2 + c3) d0 *= 0.95;
  for (const TEdgeInfo& edge : left) result.Left.push_back(edge.CloseBy);
  for (const TEdgeInfo& edge : right) result.Right.push_back(edge.CloseBy);
  if (n <= 0 || aLeft.ActualHeight() <= 0) return result;
  result.Found = true;
  result.Distance = d0 / (static_cast<double>(n) / aLeft.ActualHeight() + 0.5);
  return result;
}

// A raster of random rows: some empty, the others inked from a random
// first to a random last column, drawn from few columns so that distances
// tie often.
TBitmap32 RandomProfileBitmap(std::mt19937& aRandom, int32_t aWidth, int32_t aHeight, int32_t aColumns,
                              double aEmptyShare) {
  TBitmap32 bitmap(aWidth, aHeight);
  bitmap.Clear(clWhite32);
  std::uniform_real_distribution<double> share(0, 1);
  std::uniform_int_distribution<int32_t> column(0, aColumns - 1);
  const int32_t stride = std::max(1, (aWidth - 1) / aColumns);
  for (int32_t y = 0; y < aHeight; ++y) {
    if (share(aRandom) < aEmptyShare) continue;
    int32_t first = column(aRandom) * stride;
    int32_t last = column(aRandom) * stride;
    if (first > last) std::swap(first, last);
    for (int32_t x = first; x <= last && x < aWidth; ++x) bitmap.SetPixel(x, y, clBlack32);
  }
  return bitmap;
}

// Runs aBody with the measurements' four-lane loops allowed (where the
// processor has them) and again with only the two-lane loops: each must
// give what the full measurement gives.
template <class TBody>
void ForBothLaneWidths(TBody aBody) {
  struct TRestore {
    ~TRestore() { TCharacterRaster::AllowWideLanes(true); }
  } restore;
  for (const bool wide : {true, false}) {
    TCharacterRaster::AllowWideLanes(wide);
    SCOPED_TRACE(TCharacterRaster::WideLanes() ? "four lanes" : "two lanes");
    aBody();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void ExpectSameCloseBy(const std::vector<TCloseByInfo>& aExpected, const TSideCoordinateList& aGot,
                       const std::string& aWhat) {
  ASSERT_EQ(aExpected.size(), aGot.size()) << aWhat;
  for (size_t i = 0; i < aGot.size(); ++i) {
    const TCloseByInfo& want = aExpected[i];
    const TCloseByInfo& got = aGot[i].CloseBy;
    ASSERT_EQ(want.Found, got.Found) << aWhat << " edge " << i;
    if (!want.Found) continue;
    ASSERT_EQ(want.Coordinate, got.Coordinate) << aWhat << " edge " << i;
    ASSERT_EQ(want.Distance, got.Distance) << aWhat << " edge " << i;
  }
}

TEST(OpticalDistanceSearch, EveryEdgeFindsWhatComparingAllPairsFinds) {
  struct TCase {
    const char* Name;
    int32_t Height;
    int32_t Columns;  // few: many equal distances
    double EmptyShare;
  };
  const TCase cases[] = {
      {"dense, few columns", 60, 3, 0.0},
      {"sparse rows", 120, 12, 0.7},
      {"tall, many columns", 400, 40, 0.2},
      {"single rows", 40, 5, 0.95},
  };
  // Shifts that overlap the glyphs, touch, and part them; whole pixels tie
  // most.
  const double shifts[] = {-60, -23.5, -7, -1.25, 0, 0.3, 2, 11.71875, 25, 48.0625};
  std::mt19937 random(78);
  int32_t measured = 0;
  for (const TCase& c : cases) {
    for (int32_t round = 0; round < 6; ++round) {
      TCharacterRaster leftGlyph(0, 1000);
      TCharacterRaster rightGlyph(1, 1000);
      leftGlyph.Build(RandomProfileBitmap(random, 41, c.Height, c.Columns, c.EmptyShare));
      rightGlyph.Build(RandomProfileBitmap(random, 41, c.Height, c.Columns, c.EmptyShare));
      for (const double shift : shifts) {
        SCOPED_TRACE(std::string(c.Name) + " round " + std::to_string(round) + " shift " + std::to_string(shift));
        const TAllPairsResult want = MeasureAllPairs(leftGlyph, rightGlyph, 0.1, shift);
        double got = -1;
        const bool found = leftGlyph.MeasureOpticalDistance(rightGlyph, 0.1, shift, got);
        ASSERT_EQ(found, want.Found);
        if (found) {
          ASSERT_EQ(got, want.Distance);
          ++measured;
        }
        ExpectSameCloseBy(want.Left, rightGlyph.SideCoordinatesLeft(), "left edges");
        ExpectSameCloseBy(want.Right, leftGlyph.SideCoordinatesRight(), "right edges");
      }
    }
  }
  // Most measurements find partners; the empty cases are few.
  EXPECT_GT(measured, 150);
}

// Letter-like shapes: round sides (equal distances above and below a row),
// diagonals and straight stems, whose nearest partners change along a row
// at crossings that whole and half shifts hit exactly.
TBitmap32 ShapeBitmap(int32_t aShape, int32_t aWidth, int32_t aHeight) {
  TBitmap32 bitmap(aWidth, aHeight);
  bitmap.Clear(clWhite32);
  const double cx = (aWidth - 1) / 2.0;
  const double cy = (aHeight - 1) / 2.0;
  const double r = std::min(cx, cy) - 1;
  for (int32_t y = 0; y < aHeight; ++y)
    for (int32_t x = 0; x < aWidth; ++x) {
      const double dx = x - cx;
      const double dy = y - cy;
      bool ink = false;
      switch (aShape) {
        case 0:  // a disc
          ink = dx * dx + dy * dy <= r * r;
          break;
        case 1:  // a ring, open inside
          ink = dx * dx + dy * dy <= r * r && dx * dx + dy * dy >= 0.4 * r * r;
          break;
        case 2:  // a V: two diagonals meeting at the bottom
          ink = std::abs(std::abs(dx) - (aHeight - 1 - y) * cx / aHeight) < 2.5;
          break;
        case 3:  // a T: a bar on a stem
          ink = (y < aHeight / 6) || std::abs(dx) < aWidth / 8.0;
          break;
        default:  // a slanted stem
          ink = std::abs(x - (aWidth / 4.0 + y * aWidth / (2.0 * aHeight))) < 3;
          break;
      }
      if (ink) bitmap.SetPixel(x, y, clBlack32);
    }
  return bitmap;
}

struct TShape {
  int32_t Kind;
  int32_t Width;
  int32_t Height;
};

// Appends a glyph drawn as aBitmap, its index its place in the list.
void AddGlyph(std::vector<std::unique_ptr<TCharacterRaster>>& aGlyphs, const TBitmap32& aBitmap) {
  aGlyphs.push_back(std::make_unique<TCharacterRaster>(static_cast<int32_t>(aGlyphs.size()), 1000));
  aGlyphs.back()->Build(aBitmap);
}

TEST(OpticalDistanceSearch, LetterShapesFindWhatComparingAllPairsFinds) {
  const TShape shapes[] = {{0, 61, 61}, {1, 81, 120}, {2, 70, 90}, {3, 50, 100}, {4, 40, 110}, {0, 30, 150}};
  std::vector<double> shifts;
  for (double s = -45; s <= 60; s += 0.75) shifts.push_back(s);
  for (double s = -30.1234567; s <= 40; s += 3.3) shifts.push_back(s);
  int32_t measured = 0;
  for (const TShape& a : shapes)
    for (const TShape& b : shapes) {
      TCharacterRaster leftGlyph(0, 1000);
      TCharacterRaster rightGlyph(1, 1000);
      leftGlyph.Build(ShapeBitmap(a.Kind, a.Width, a.Height));
      rightGlyph.Build(ShapeBitmap(b.Kind, b.Width, b.Height));
      for (const double shift : shifts) {
        SCOPED_TRACE("shapes " + std::to_string(a.Kind) + "/" + std::to_string(b.Kind) + " shift " +
                     std::to_string(shift));
        const TAllPairsResult want = MeasureAllPairs(leftGlyph, rightGlyph, 0.1, shift);
        double got = -1;
        const bool found = leftGlyph.MeasureOpticalDistance(rightGlyph, 0.1, shift, got);
        ASSERT_EQ(found, want.Found);
        if (found) {
          ASSERT_EQ(got, want.Distance);
          ++measured;
        }
        ExpectSameCloseBy(want.Left, rightGlyph.SideCoordinatesLeft(), "left edges");
        ExpectSameCloseBy(want.Right, leftGlyph.SideCoordinatesRight(), "right edges");
      }
    }
  EXPECT_GT(measured, 36 * 100);
}

// A row envelope written out: each column's nearest edge (of two equally
// near the upper), and of their lines K - 2 X p (K = x^2 + dy^2) every one
// that is somewhere at or below all others, in column order, each segment
// starting where its line crosses the one before.
std::vector<TProfileRowEnvelopes::TSegment> EnvelopeComparingAllLines(const TSideCoordinateList& aEdges,
                                                                      int32_t aRow) {
  struct TLine {
    int64_t X;
    int64_t K;
    uint32_t Edge;
  };
  std::vector<TLine> lines;
  for (size_t i = 0; i < aEdges.size(); ++i) {
    const int64_t x = aEdges[i].Coordinate.X;
    const int64_t dy = aEdges[i].Coordinate.Y - int64_t{aRow};
    const TLine line{x, x * x + dy * dy, static_cast<uint32_t>(i)};
    auto same = std::find_if(lines.begin(), lines.end(), [&](const TLine& l) { return l.X == x; });
    if (same == lines.end())
      lines.push_back(line);
    else if (line.K < same->K)
      *same = line;
  }
  std::sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) { return a.X < b.X; });
  // Line c is at or below line j from (Kc - Kj) / (2 (Xc - Xj)) on for Xj
  // < Xc, up to it for Xj > Xc: kept when the largest of the first is at
  // most the smallest of the second (fractions compared crosswise).
  struct TFraction {
    int64_t Num;
    int64_t Den;  // > 0
    bool operator<(const TFraction& aOther) const { return Num * aOther.Den < aOther.Num * Den; }
  };
  std::vector<TLine> kept;
  for (size_t c = 0; c < lines.size(); ++c) {
    const TLine& l = lines[c];
    bool hasFrom = false;
    bool hasTo = false;
    TFraction from{0, 1};
    TFraction to{0, 1};
    for (size_t j = 0; j < c; ++j) {
      const TFraction f{l.K - lines[j].K, l.X - lines[j].X};
      if (!hasFrom || from < f) from = f;
      hasFrom = true;
    }
    for (size_t k = c + 1; k < lines.size(); ++k) {
      const TFraction f{lines[k].K - l.K, lines[k].X - l.X};
      if (!hasTo || f < to) to = f;
      hasTo = true;
    }
    if (!hasFrom || !hasTo || !(to < from)) kept.push_back(l);
  }
  std::vector<TProfileRowEnvelopes::TSegment> segments;
  for (size_t i = 0; i < kept.size(); ++i) {
    TProfileRowEnvelopes::TSegment segment;
    segment.Edge = kept[i].Edge;
    segment.Start = i == 0 ? -std::numeric_limits<float>::infinity()
                           : static_cast<float>(static_cast<double>(kept[i].K - kept[i - 1].K) /
                                                static_cast<double>(2 * (kept[i].X - kept[i - 1].X)));
    segments.push_back(segment);
  }
  return segments;
}

// The envelopes, each row built from where the row built before left each
// column, against the envelope of every line: rows asked for going down,
// going up and in random order, within the ink, above and below it, on
// profiles whose columns hold many rows (ties between rows above and below)
// and on letter shapes.
TEST(OpticalDistanceSearch, RowEnvelopesHoldTheLinesBelowAllOthers) {
  std::mt19937 random(7806);
  std::vector<std::unique_ptr<TCharacterRaster>> glyphs;
  const TShape shapes[] = {{0, 61, 61}, {1, 81, 120}, {2, 70, 90}, {3, 50, 100}, {4, 40, 110}};
  for (const TShape& shape : shapes) AddGlyph(glyphs, ShapeBitmap(shape.Kind, shape.Width, shape.Height));
  for (const int32_t columns : {2, 3, 7, 20}) {
    AddGlyph(glyphs, RandomProfileBitmap(random, 41, 90, columns, 0.4));
  }
  int32_t rows = 0;
  int32_t segments = 0;
  for (const auto& glyph : glyphs)
    for (const TSideCoordinateList* edges : {&glyph->SideCoordinatesLeft(), &glyph->SideCoordinatesRight()}) {
      const int32_t height = glyph->ActualHeight() + 15;
      std::vector<int32_t> down(static_cast<size_t>(height));
      for (int32_t r = 0; r < height; ++r) down[static_cast<size_t>(r)] = r;
      std::vector<int32_t> up(down.rbegin(), down.rend());
      std::vector<int32_t> shuffled = down;
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      // Every other row first, then the rest in reverse.
      std::vector<int32_t> skipping;
      for (int32_t r = 0; r < height; r += 2) skipping.push_back(r);
      for (int32_t r = height - 1 - (height % 2 == 0 ? 0 : 1); r >= 0; r -= 2) skipping.push_back(r);
      for (const std::vector<int32_t>* order : {&down, &up, &shuffled, &skipping}) {
        TProfileRowEnvelopes envelopes;
        envelopes.Reset(*edges);
        for (const int32_t r : *order) {
          SCOPED_TRACE("glyph " + std::to_string(glyph->GlyphIndex()) + " row " + std::to_string(r));
          const std::vector<TProfileRowEnvelopes::TSegment> want = EnvelopeComparingAllLines(*edges, r);
          size_t count = 0;
          const TProfileRowEnvelopes::TSegment* got = envelopes.Row(r, count);
          ASSERT_EQ(count, want.size());
          for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(got[i].Edge, want[i].Edge) << "segment " << i;
            ASSERT_EQ(got[i].Start, want[i].Start) << "segment " << i;
          }
          ++rows;
          segments += static_cast<int32_t>(count);
        }
      }
    }
  EXPECT_GT(rows, 9 * 2 * 4 * 100);
  EXPECT_GT(segments, 3 * rows);
}

// A pair search's measurements: shifts that jump, then converge as the
// halving search's do, and some that come back to earlier ones.
std::vector<double> SearchLikeShifts(double aStart) {
  std::vector<double> shifts;
  double b = aStart;
  double c = 25;
  for (int32_t k = 0; k < 12; ++k) {
    shifts.push_back(b - 2);
    b += (k % 3 == 1) ? -c : c;
    c /= 2;
  }
  shifts.push_back(aStart - 2);
  shifts.push_back(-60);
  shifts.push_back(b - 2);
  return shifts;
}

// The measurement that keeps partners from one shift to the next answers
// bit for bit what the one that records every partner answers, for one
// scratch carried through each pair's shifts, through other pairs, and
// through a glyph built anew.
TEST(OpticalDistanceSearch, KeptPartnersGiveTheSameDistances) {
  ForBothLaneWidths([&] {
    std::mt19937 random(7802);
    std::vector<std::unique_ptr<TCharacterRaster>> glyphs;
    const TShape shapes[] = {{0, 61, 61}, {1, 81, 120}, {2, 70, 90}, {3, 50, 100}, {4, 40, 110}};
    for (const TShape& shape : shapes) AddGlyph(glyphs, ShapeBitmap(shape.Kind, shape.Width, shape.Height));
    for (int32_t k = 0; k < 4; ++k) {
      AddGlyph(glyphs, RandomProfileBitmap(random, 41, 120, 6 + 8 * k, 0.2));
    }
    TCharacterRaster::TPairScratch shared;
    int32_t measured = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (size_t a = 0; a < glyphs.size(); ++a)
        for (size_t b = 0; b < glyphs.size(); ++b) {
          TCharacterRaster& leftGlyph = *glyphs[a];
          TCharacterRaster& rightGlyph = *glyphs[b];
          TCharacterRaster::TPairScratch own;
          std::vector<double> shifts = SearchLikeShifts(pass == 0 ? 0.0 : -11.3);
          // A first shift so far that every edge is compared keeps no
          // partner: the next ones must not take the last pair's.
          if (pass == 1) shifts.insert(shifts.begin(), 1e5);
          for (const double shift : shifts) {
            SCOPED_TRACE("glyphs " + std::to_string(a) + "/" + std::to_string(b) + " shift " + std::to_string(shift));
            double want = -1;
            const bool wantFound = leftGlyph.MeasureOpticalDistance(rightGlyph, 0.1, shift, want);
            for (TCharacterRaster::TPairScratch* scratch : {&own, &shared}) {
              double got = -1;
              ASSERT_EQ(leftGlyph.MeasureOpticalDistanceOnly(rightGlyph, 0.1, shift, got, *scratch), wantFound);
              if (wantFound) {
                ASSERT_EQ(got, want);
              }
            }
            if (wantFound) ++measured;
          }
        }
      // The random glyphs drawn anew: the scratch must not use their old
      // partners.
      for (size_t k = std::size(shapes); k < glyphs.size(); ++k)
        glyphs[k]->Build(RandomProfileBitmap(random, 41, 120, 5 + 7 * static_cast<int32_t>(k), 0.3));
    }
    EXPECT_GT(measured, 2 * 81 * 14);
  });
}

// The search's comparison with the target distance, answered from an
// estimate of the weighing wherever it can tell, against the full
// measurement: the same answer for limits on either side of the distance
// and at it, one ulp away and a hair away, where only the full weighing can
// tell.
TEST(OpticalDistanceSearch, TheComparisonWithTheLimitIsTheFullMeasurements) {
  ForBothLaneWidths([&] {
    std::mt19937 random(7803);
    std::vector<std::unique_ptr<TCharacterRaster>> glyphs;
    const TShape shapes[] = {{0, 61, 61}, {1, 81, 120}, {2, 70, 90}, {3, 50, 100}, {4, 40, 110}};
    for (const TShape& shape : shapes) AddGlyph(glyphs, ShapeBitmap(shape.Kind, shape.Width, shape.Height));
    for (int32_t k = 0; k < 3; ++k) {
      AddGlyph(glyphs, RandomProfileBitmap(random, 41, 120, 4 + 9 * k, 0.3));
    }
    TCharacterRaster::TPairScratch scratch;
    int32_t below = 0;
    int32_t above = 0;
    for (size_t a = 0; a < glyphs.size(); ++a)
      for (size_t b = 0; b < glyphs.size(); ++b) {
        TCharacterRaster& leftGlyph = *glyphs[a];
        TCharacterRaster& rightGlyph = *glyphs[b];
        for (const double shift : SearchLikeShifts(a == b ? 3.7 : 0.0)) {
          SCOPED_TRACE("glyphs " + std::to_string(a) + "/" + std::to_string(b) + " shift " + std::to_string(shift));
          double want = -1;
          const bool wantFound = leftGlyph.MeasureOpticalDistance(rightGlyph, 0.1, shift, want);
          const double limits[] = {want,
                                   std::nextafter(want, -1e300),
                                   std::nextafter(want, 1e300),
                                   want * (1 - 1e-13),
                                   want * (1 + 1e-13),
                                   want - 0.5,
                                   want + 0.5,
                                   0,
                                   25};
          for (const double limit : limits) {
            bool found = !wantFound;
            const bool atMost = leftGlyph.OpticalDistanceAtMost(rightGlyph, 0.1, shift, limit, scratch, found);
            ASSERT_EQ(found, wantFound) << "limit " << limit;
            ASSERT_EQ(atMost, wantFound && want <= limit) << "limit " << limit;
            if (wantFound) ++(want <= limit ? below : above);
          }
        }
      }
    EXPECT_GT(below, 64 * 15 * 3);
    EXPECT_GT(above, 64 * 15 * 3);
  });
}

// A pair's first measurement, with a scratch that holds nothing of the
// pair, may be answered from the rows both glyphs share without looking
// any partner up: for glyphs overlapping, touching and apart, and limits
// from well below the distance to far above it, the answer is the full
// measurement's.
TEST(OpticalDistanceSearch, FirstMeasurementsOfAPairAnswerAsTheFullMeasurement) {
  std::mt19937 random(7805);
  std::vector<std::unique_ptr<TCharacterRaster>> glyphs;
  const TShape shapes[] = {{0, 61, 61}, {1, 81, 120}, {2, 70, 90}, {3, 50, 100}, {4, 40, 110}, {3, 9, 150}};
  for (const TShape& shape : shapes) AddGlyph(glyphs, ShapeBitmap(shape.Kind, shape.Width, shape.Height));
  for (int32_t k = 0; k < 2; ++k) {
    AddGlyph(glyphs, RandomProfileBitmap(random, 41, 120, 3 + 9 * k, 0.1));
  }
  const double shifts[] = {-12, -4.25, -2, -0.5, 0, 1.5, 6, 14.75};
  const double factors[] = {0.5, 0.9, 0.99, 1, 1.01, 1.1, 1.3, 1.6, 2, 2.5, 3, 4, 6};
  int32_t below = 0;
  int32_t above = 0;
  for (size_t a = 0; a < glyphs.size(); ++a)
    for (size_t b = 0; b < glyphs.size(); ++b) {
      TCharacterRaster& leftGlyph = *glyphs[a];
      TCharacterRaster& rightGlyph = *glyphs[b];
      for (const double shift : shifts) {
        SCOPED_TRACE("glyphs " + std::to_string(a) + "/" + std::to_string(b) + " shift " + std::to_string(shift));
        double want = -1;
        const bool wantFound = leftGlyph.MeasureOpticalDistance(rightGlyph, 0.1, shift, want);
        std::vector<double> limits = {std::nextafter(want, -1e300), std::nextafter(want, 1e300), 25};
        for (const double factor : factors) limits.push_back(want * factor);
        for (const double limit : limits) {
          TCharacterRaster::TPairScratch fresh;
          bool found = !wantFound;
          const bool atMost = leftGlyph.OpticalDistanceAtMost(rightGlyph, 0.1, shift, limit, fresh, found);
          ASSERT_EQ(found, wantFound) << "limit " << limit;
          ASSERT_EQ(atMost, wantFound && want <= limit) << "limit " << limit;
          if (wantFound) ++(want <= limit ? below : above);
        }
      }
    }
  EXPECT_GT(below, 64 * 8 * 6);
  EXPECT_GT(above, 64 * 8 * 3);
}

// Where the bound of a first measurement is nearly reached: a stem against
// a stem whose rows lie about four fifths of the main band beyond the
// nearest distance (the largest weights), the nearest distance made by a
// few rows that reach across, and limits just below the full measurement
// (a bound a tenth too low answers some of them wrongly).
TBitmap32 StemBitmap(int32_t aColumn, int32_t aBumpRows) {
  TBitmap32 bitmap(aColumn + 6, 300);
  bitmap.Clear(clWhite32);
  for (int32_t y = 100; y < 220; ++y) {
    const int32_t first = y >= 160 && y < 160 + aBumpRows ? 4 : aColumn;
    for (int32_t x = first; x < aColumn + 4; ++x) bitmap.SetPixel(x, y, clBlack32);
  }
  return bitmap;
}

TEST(OpticalDistanceSearch, FirstMeasurementsNearTheirBoundAnswerAsTheFullMeasurement) {
  TCharacterRaster leftGlyph(0, 1000);
  leftGlyph.Build(StemBitmap(0, 0));
  int32_t below = 0;
  int32_t above = 0;
  for (const int32_t column : {12, 14, 15, 16, 17, 19})
    for (const int32_t bumpRows : {1, 2, 5})
      for (const double shift : {-0.75, -0.9, -0.5, 0.0}) {
        SCOPED_TRACE("column " + std::to_string(column) + " bump " + std::to_string(bumpRows) + " shift " +
                     std::to_string(shift));
        TCharacterRaster rightGlyph(1, 1000);
        rightGlyph.Build(StemBitmap(column, bumpRows));
        double want = -1;
        ASSERT_TRUE(leftGlyph.MeasureOpticalDistance(rightGlyph, 0.1, shift, want));
        for (const double factor : {0.8, 0.85, 0.9, 0.93, 0.96, 0.98, 0.99, 0.995, 1.0, 1.01}) {
          TCharacterRaster::TPairScratch fresh;
          bool found = false;
          const double limit = want * factor;
          const bool atMost = leftGlyph.OpticalDistanceAtMost(rightGlyph, 0.1, shift, limit, fresh, found);
          ASSERT_TRUE(found);
          ASSERT_EQ(atMost, want <= limit) << "limit " << limit << " distance " << want;
          ++(want <= limit ? below : above);
        }
      }
  EXPECT_GT(below, 0);
  EXPECT_GT(above, 0);
}

// The pair search against the halving search written out with the full
// measurement: the same steps, final shift, kern value and answer.
TEST(OpticalDistanceSearch, PairSearchesEndWhereFullMeasurementsLead) {
  ForBothLaneWidths([&] {
    std::mt19937 random(7804);
    std::vector<std::unique_ptr<TCharacterRaster>> glyphs;
    const TShape shapes[] = {{0, 61, 61}, {1, 81, 120}, {2, 70, 90}, {3, 50, 100}, {4, 40, 110}, {0, 30, 150}};
    for (const TShape& shape : shapes) AddGlyph(glyphs, ShapeBitmap(shape.Kind, shape.Width, shape.Height));
    AddGlyph(glyphs, RandomProfileBitmap(random, 41, 120, 10, 0.3));
    for (const double target : {25.0, 12.5, 3.0})
      for (const double scale : {0.1, 0.37})
        for (size_t a = 0; a < glyphs.size(); ++a)
          for (size_t b = 0; b < glyphs.size(); ++b) {
            SCOPED_TRACE("glyphs " + std::to_string(a) + "/" + std::to_string(b) + " target " +
                         std::to_string(target) + " scale " + std::to_string(scale));
            TCharacterRaster& leftGlyph = *glyphs[a];
            TCharacterRaster& rightGlyph = *glyphs[b];
            double shift = 0;
            double step = target;
            bool found = false;
            int32_t measurements = 0;
            do {
              double m = 0;
              found = leftGlyph.MeasureOpticalDistance(rightGlyph, scale, shift - 2, m);
              ++measurements;
              shift += found && m <= target ? step : -step;
              step /= 2;
            } while (!(step < 0.01));
            const TPairMetrics got = leftGlyph.CalculateOpticalDistance(rightGlyph, scale, target);
            ASSERT_EQ(got.Measurements, measurements);
            ASSERT_EQ(got.Shift, shift);
            ASSERT_EQ(got.Found, found);
            if (found) {
              ASSERT_EQ(got.KernValue, RoundToInt(shift / scale));
            }
          }
  });
}

// A search that promises its later shifts stay near the current one lets
// the measurement leave out the edges that stay beyond the near band: the
// distance must still be the full measurement's, bit for bit (limits at it
// and an ulp below it leave the answer to the full weighing), along the
// search, and again once a shift breaks the promise and every edge counts.
TEST(OpticalDistanceSearch, EdgesLeftOutForASearchComeBackOutsideItsReach) {
  ForBothLaneWidths([&] {
    std::mt19937 random(7806);
    std::vector<std::unique_ptr<TCharacterRaster>> glyphs;
    // Heights far apart: the tall glyphs' top and bottom rows lie far from
    // the short ones.
    const TShape shapes[] = {{0, 61, 61}, {1, 81, 200}, {2, 70, 90}, {3, 50, 180}, {4, 40, 40}, {0, 30, 150}};
    for (const TShape& shape : shapes) AddGlyph(glyphs, ShapeBitmap(shape.Kind, shape.Width, shape.Height));
    AddGlyph(glyphs, RandomProfileBitmap(random, 41, 160, 10, 0.3));
    int32_t checked = 0;
    // The edges the searches left out, summed over their measurements, and
    // the pairs where some were.
    size_t leftOut = 0;
    int32_t pairsLeavingOut = 0;
    for (size_t a = 0; a < glyphs.size(); ++a)
      for (size_t b = 0; b < glyphs.size(); ++b) {
        TCharacterRaster& leftGlyph = *glyphs[a];
        TCharacterRaster& rightGlyph = *glyphs[b];
        TCharacterRaster::TPairScratch scratch;
        size_t pairLeftOut = 0;
        const auto check = [&](double aShift, double aReach) {
          SCOPED_TRACE("glyphs " + std::to_string(a) + "/" + std::to_string(b) + " shift " +
                       std::to_string(aShift) + " reach " + std::to_string(aReach));
          double want = -1;
          const bool wantFound = leftGlyph.MeasureOpticalDistance(rightGlyph, 0.1, aShift, want);
          for (const double limit : {want, std::nextafter(want, -1e300)}) {
            bool found = !wantFound;
            const bool atMost =
                leftGlyph.OpticalDistanceAtMost(rightGlyph, 0.1, aShift, limit, scratch, found, aReach);
            ASSERT_EQ(found, wantFound) << "limit " << limit;
            ASSERT_EQ(atMost, wantFound && want <= limit) << "limit " << limit;
          }
          // Every shift without a reach lies outside the one promised
          // before it: all edges are measured again.
          if (aReach == 0) {
            EXPECT_EQ(scratch.EdgesLeftOut(), 0u);
          }
          pairLeftOut += scratch.EdgesLeftOut();
          double only = -1;
          ASSERT_EQ(leftGlyph.MeasureOpticalDistanceOnly(rightGlyph, 0.1, aShift, only, scratch), wantFound);
          if (wantFound) {
            ASSERT_EQ(only, want);
            ++checked;
          }
        };
        // The halving search's shifts, each promising the rest lie within
        // twice its step.
        double shift = a == b ? 1.5 : 0;
        double step = 25;
        for (int32_t k = 0; k < 12; ++k) {
          check(shift - 2, 2 * step);
          shift += (k % 3 == 1) ? -step : step;
          step /= 2;
        }
        // Promises broken: far on either side, then back where it was.
        for (const double far : {shift + 40, -60.0, shift - 2}) check(far, 0);
        check(shift - 2, 0.25);
        check(shift + 1, 0);
        leftOut += pairLeftOut;
        pairsLeavingOut += pairLeftOut > 0;
      }
    EXPECT_GT(checked, 49 * 14);
    // The search does leave edges out: a search that stopped doing so
    // would still give the same answers.
    EXPECT_GT(leftOut, 0u);
    EXPECT_GT(pairsLeavingOut, 0);
  });
}

TEST(OpticalDistanceSearch, AGlyphWithoutInkLeavesItsPartnerUnmatched) {
  TCharacterRaster empty(0, 1000);
  TCharacterRaster inked(1, 1000);
  TBitmap32 blank(8, 20);
  blank.Clear(clWhite32);
  empty.Build(blank);
  TBitmap32 bar(8, 20);
  bar.Clear(clWhite32);
  for (int32_t y = 5; y < 15; ++y) bar.SetPixel(3, y, clBlack32);
  inked.Build(bar);
  double distance = -1;
  EXPECT_FALSE(empty.MeasureOpticalDistance(inked, 0.1, 0, distance));
  EXPECT_FALSE(inked.MeasureOpticalDistance(empty, 0.1, 0, distance));
  for (const TEdgeInfo& edge : inked.SideCoordinatesLeft()) EXPECT_FALSE(edge.CloseBy.Found);
  for (const TEdgeInfo& edge : inked.SideCoordinatesRight()) EXPECT_FALSE(edge.CloseBy.Found);
  EXPECT_EQ(distance, -1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
