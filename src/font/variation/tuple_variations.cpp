/*
 * Reads, applies and writes the tuple variations of a glyph: point, component and metric changes
 * scaled by how far a layer's position lies inside a region of the design space. Loading takes the
 * headers first and their data afterwards, then infers the deltas of unlisted contour points. In
 * memory the last four deltas of a header are metric changes, while the file holds phantom points,
 * so loading converts them and BuildFileDeltas converts them back. Saving runs in passes that
 * depend on state left in the headers: prepare, pick shared point numbers, then write. Applying
 * adds scaled deltas to a copy of the default outline.
 */
#include "font/variation/tuple_variations.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/variation/base_layer.h"
#include "font/variation/variation_axes.h"

namespace quillane {

namespace {

// The glyph's data sizes and offsets are 16-bit.
constexpr int64_t cMaxGlyphVariationBytes = 65535;

// Held to 32 bits (the packer then refuses what a glyph variation cannot
// hold); EInvalidOp for NaN.
int32_t RoundDelta(double aValue) { return RoundToInt(aValue); }

// Compares within the fine tolerance, whereas FileDeltaActive tests for exact zero.
bool SameCoordinatePoint(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  return SameValueFine(a.X, b.X) && SameValueFine(a.Y, b.Y);
}

// Gives -1 without layers or a glyph, so an error message can still be built.
int32_t GlyphIndexOf(const TGlyphLayers* aLayers) {
  const TGlyphContainer* glyph = aLayers != nullptr ? aLayers->GetGlyph() : nullptr;
  return glyph != nullptr ? glyph->GlyphIndex() : -1;
}

[[noreturn]] void RaiseTooMuchData(const TGlyphLayers* aLayers) {
  RaiseFontExceptionFmt("Too much tuple variation data for glyph %d", {GlyphIndexOf(aLayers)});
}

}  // namespace

// Here a and b are the coordinates of two given points, da and db their deltas, and c is the
// coordinate of a point between them on the contour. With a = 100, b = 200, da = 10 and db = 20, c
// = 150 gives 15, while c = 50 gives 10 and c = 250 gives 20, because a point outside the span
// moves with the nearer end.
double InterpolateDelta(double a, double b, double c, double da, double db) {
  // Coinciding ends must be caught here, since the division below would be by zero. Differing
  // deltas then leave no sensible choice and yield 0.
  if (SameValueFine(a, b)) return SameValueFine(da, db) ? da : 0;
  if (LessOrSameValue(c, a) && LessOrSameValue(c, b)) return LessValue(a, b) ? da : db;
  if (GreaterOrSameValue(c, a) && GreaterOrSameValue(c, b)) return GreaterValue(a, b) ? da : db;
  const double t = (c - a) / (b - a);
  // Only this branch rounds to a whole unit; the branches above hand back da or db as they are.
  return std::nearbyint((1 - t) * da + t * db);
}

// ---- TDeltaList

int32_t TDeltaList::Active(int32_t aIndex, int32_t aCount) const {
  // The range aIndex to aIndex + aCount - 1 has to lie within the list, as it is not clipped here.
  int32_t result = 0;
  for (int32_t i = aIndex; i < aIndex + aCount; ++i)
    if (Items(i).Active()) ++result;
  return result;
}

// Looks at the deltas alone: two lists may be the same although their available flags differ.
bool TDeltaList::Same(const TDeltaList& aOther) const {
  if (Count() != aOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!SameCoordinatePoint(Items(i).delta, aOther.Items(i).delta)) return false;
  return true;
}

bool TDeltaList::Same(int32_t aIndex, int32_t aCount) const {
  // Returning early also keeps an empty range from reading the item at aIndex.
  if (aCount <= 1) return true;
  // Comparing with the first item, not the previous one, keeps small differences from adding up
  // along the range.
  for (int32_t i = aIndex + 1; i < aIndex + aCount; ++i)
    if (!SameCoordinatePoint(Items(i).delta, Items(aIndex).delta)) return false;
  return true;
}

// ---- TVarTuples

int32_t TVarTuples::Force(const TVarTuple& aVarTuple) {
  // A linear search for an equal tuple. New tuples go to the end, so indexes handed out earlier
  // remain valid.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Equals(aVarTuple)) return i;
  auto tuple = std::make_unique<TVarTuple>();
  tuple->Assign(aVarTuple);
  Add(std::move(tuple));
  return Count() - 1;
}

// Appends to what the list already holds. The caller supplies both counts, because SaveToStream
// writes neither.
void TVarTuples::LoadFromStream(TStream& aStream, int32_t aTupleCount, int32_t aAxisCount) {
  for (int32_t i = 0; i < aTupleCount; ++i) {
    auto tuple = std::make_unique<TVarTuple>();
    tuple->LoadFromStream(aStream, aAxisCount);
    Add(std::move(tuple));
  }
}

void TVarTuples::SaveToStream(TStream& aStream) const {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToStream(aStream);
}

// ---- TTupleVariationHeader

TOutlineBase* TTupleVariationHeader::DefaultOutline() const {
  // A null result is a normal case, without layers or a default master, and callers have to test
  // for it.
  TGlyphLayerMaster* layer = fLayers != nullptr ? fLayers->DefaultMaster() : nullptr;
  return layer != nullptr ? &layer->Outline() : nullptr;
}

// True when each delta, the four metric changes included, is below half a unit on both axes and so
// would round to zero. An empty list is useless too.
bool TTupleVariationHeader::Useless() const {
  for (int32_t i = 0; i < fDeltas.Count(); ++i) {
    const TCoordinatePoint& d = fDeltas.Items(i).delta;
    if (std::fabs(d.X) >= 0.5 || std::fabs(d.Y) >= 0.5) return false;
  }
  return true;
}

// Adds s times each delta to the layer, so a delta of 40 at a scalar of 0.5 moves a point by 20.
// False means that the deltas do not fit the outline, and then nothing has been changed by this
// header.
bool TTupleVariationHeader::Apply(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const {
  const double s = CalcAxisScalar(aGlyphOutlineLayer.BaseLayer()->Tuple(), aAllowExtrapolation);
  // Tested before compatibility, so an incompatible header does not fail a layer that lies outside
  // its region.
  if (SameValueCoarse(s, 0)) return true;
  if (Incompatible()) return false;
  TOutlineElements& elements = aGlyphOutlineLayer.Outline().Elements();
  // One running index serves points and components, because the deltas are stored in that order:
  // contour points, then components, then the four metric changes.
  int32_t k = 0;
  const TOutlineContours& contours = elements.OutlineContours();
  for (TContour* contour : contours) {
    for (TTrueTypePoint* point : *contour) {
      const TVarDelta& d = fDeltas.Items(k++);
      if (!d.available) continue;
      point->Coordinate.X += s * d.delta.X;
      point->Coordinate.Y += s * d.delta.Y;
    }
  }
  const TOutlineComponents& members = elements.OutlineComponents();
  for (int32_t m = 0; m < members.Count(); ++m) {
    TCompositeMember& member = *members[m];
    const TVarDelta& d = fDeltas.Items(k++);
    if (d.available) {
      member.offsetX += s * d.delta.X;
      member.offsetY += s * d.delta.Y;
    }
    // The matrix changes are optional: the vector may be empty or shorter than the component list,
    // and components beyond it keep their scales.
    if (m < static_cast<int32_t>(fTransform.size())) {
      const TVarCompMatrix& t = fTransform[static_cast<size_t>(m)];
      member.xScale += s * t.DeltaxScale;
      member.yScale += s * t.DeltayScale;
      member.scale01 += s * t.Deltascale01;
      member.scale10 += s * t.Deltascale10;
    }
  }
  // The coordinates were written straight into the points, so the outline has to be notified here.
  aGlyphOutlineLayer.Outline().Changed();
  // The metric changes are addressed from the end of the list, with X used in the first two and Y
  // in the last two. The list must therefore hold at least four items.
  const int32_t n = fDeltas.Count();
  aGlyphOutlineLayer.Metrics().VFInc(s * fDeltas.Items(n - 4).delta.X, s * fDeltas.Items(n - 3).delta.X,
                                     s * fDeltas.Items(n - 2).delta.Y, s * fDeltas.Items(n - 1).delta.Y);
  return true;
}

// Flag bits of tupleIndex: 0x8000 an embedded peak, 0x4000 an explicit start and end, 0x2000
// private point numbers. The low 12 bits index the shared tuples when no peak is embedded.
void TTupleVariationHeader::LoadFromStream(TStream& aStream, int32_t aAxisCount, const TVarTuples& aSharedTuples) {
  fVariationDataSize = ReadUInt16BE(aStream);
  const uint16_t tupleIndex = ReadUInt16BE(aStream);
  fHasPrivatePointNumbers = (tupleIndex & 0x2000) != 0;
  if ((tupleIndex & 0x8000) != 0)
    PeakTuple().LoadFromStream(aStream, aAxisCount);
  else
    PeakTuple().Assign(aSharedTuples.Items(tupleIndex & 0x0FFF));
  if ((tupleIndex & 0x4000) != 0) {
    StartTuple().LoadFromStream(aStream, aAxisCount);
    EndTuple().LoadFromStream(aStream, aAxisCount);
  } else {
    // Without an explicit region it runs from zero to the peak: a peak of 0.7 gives 0 to 0.7, and
    // a peak of -0.5 gives -0.5 to 0.
    StartTuple().Clear();
    EndTuple().Clear();
    for (int32_t i = 0; i < PeakTuple().Count(); ++i) {
      const double peak = PeakTuple()[i];
      StartTuple().Add(peak > 0 ? 0 : peak);
      EndTuple().Add(peak > 0 ? peak : 0);
    }
  }
}

// Expects the stream at this header's data, which holds its private point numbers if it has them,
// then the X deltas, then the Y deltas.
void TTupleVariationHeader::LoadVariationData(TStream& aStream, const TPackedPointNumbers& aSharedPointNumbers) {
  const TPackedPointNumbers* points = &aSharedPointNumbers;
  if (fHasPrivatePointNumbers) {
    fPrivatePointNumbers.Reset();
    fPrivatePointNumbers.LoadFromFontStream(aStream);
    points = &fPrivatePointNumbers;
  } else if (aSharedPointNumbers.IsEmpty()) {
    // With neither private nor shared numbers there is no way to tell which points the deltas
    // belong to.
    RaiseError("No Point Numbers");
  }
  TOutlineBase* outline = DefaultOutline();
  // Four phantom points follow the outline's own entries, which are components in a composite and
  // points otherwise. A simple glyph of 10 points has 14 deltas.
  int32_t n = 4;
  if (outline != nullptr) {
    n += outline->GlyphType() == gtComposite ? outline->Elements().OutlineComponents().Count()
                                              : outline->NumberOfPoints();
  }
  fDeltas.Init(n);
  const int32_t count = points->UseAll() ? n : points->Count();
  // The list receives both axes, X first: with a count of 3, items 0 to 2 are X and items 3 to 5
  // are Y, hence the count + i below.
  TPackedDeltas deltas;
  deltas.LoadFromStream(aStream, count);
  if (points->UseAll()) {
    for (int32_t i = 0; i < n; ++i) fDeltas.Items(i).ProcessDelta(deltas[i], deltas[count + i]);
  } else {
    for (int32_t i = 0; i < count; ++i) fDeltas.Items((*points)[i]).ProcessDelta(deltas[i], deltas[count + i]);
    // Inference is needed only when points are listed; with all points in use there are no gaps.
    InferDeltas();
  }
  // The file's phantom points pp1..pp4 become the four changes.
  TCoordinatePoint& ho = fDeltas.Items(n - 4).delta;
  TCoordinatePoint& aw = fDeltas.Items(n - 3).delta;
  TCoordinatePoint& vo = fDeltas.Items(n - 2).delta;
  TCoordinatePoint& ah = fDeltas.Items(n - 1).delta;
  // The old values are copied first because the references point at the very items overwritten
  // below. For example 10, 30, 5 and -15 become ho -10, aw 20, vo 5 and ah 20.
  const double pp1 = ho.X, pp2 = aw.X, pp3 = vo.Y, pp4 = ah.Y;
  ho = {-pp1, 0};
  aw = {pp2 - pp1, 0};
  vo = {0, pp3};
  ah = {0, pp3 - pp4};
}

// Fills the points that the file did not list from the nearest given points before and after them
// on the same contour, treating it as a ring. Components of a composite have no such neighbours
// and stay as loaded.
void TTupleVariationHeader::InferDeltas() {
  TOutlineBase* outline = DefaultOutline();
  if (outline == nullptr || outline->GlyphType() == gtComposite) return;
  // Index in fDeltas of the current contour's first point.
  int32_t offset = 0;
  for (TContour* contour : outline->Elements().OutlineContours()) {
    const int32_t n = contour->Count();
    const auto delta = [&](int32_t i) -> TVarDelta& { return fDeltas.Items(offset + i); };
    const auto coord = [&](int32_t i) { return (*contour)[i]->Coordinate; };
    // Which points were given, before the runs between them are filled.
    std::vector<bool> given(static_cast<size_t>(n));
    int32_t touched = 0;
    for (int32_t i = 0; i < n; ++i) {
      given[static_cast<size_t>(i)] = delta(i).available;
      if (given[static_cast<size_t>(i)]) ++touched;
    }
    const auto isGiven = [&given, n](int32_t i) { return given[static_cast<size_t>(i % n)]; };
    // A contour with no given point is left as it is, and one with all points given has nothing to
    // fill.
    if (touched > 0 && touched < n) {
      // Finds a given point followed by a missing one. One must exist, as the contour has both
      // kinds and isGiven wraps past the end.
      int32_t start = -1;
      for (int32_t i = 0; i < n && start < 0; ++i)
        if (isGiven(i) && !isGiven(i + 1)) start = i;
      int32_t a = start;
      int32_t filled = 0;
      while (filled < n - touched) {
        int32_t b = (a + 1) % n;
        while (!isGiven(b)) b = (b + 1) % n;
        // When a single point is given, b wraps round to a. Both ends are then equal,
        // InterpolateDelta returns that delta, and the whole contour shifts by it.
        const TCoordinatePoint pa = coord(a), pb = coord(b);
        const TCoordinatePoint da = delta(a).delta, db = delta(b).delta;
        for (int32_t r = (a + 1) % n; r != b; r = (r + 1) % n) {
          const TCoordinatePoint pr = coord(r);
          // X and Y are inferred independently, so a point may be interpolated on one axis and
          // take an end's delta on the other.
          delta(r).ProcessInferredDelta(InterpolateDelta(pa.X, pb.X, pr.X, da.X, db.X),
                                        InterpolateDelta(pa.Y, pb.Y, pr.Y, da.Y, db.Y));
          ++filled;
        }
        // Moves on to the last given point before the next gap. The flags in given are not updated
        // while filling, so this search finds a gap even after the last one is filled, and ends.
        a = b;
        while (isGiven(a + 1)) a = (a + 1) % n;
      }
    }
    // Must advance for skipped contours too, or later ones would use the wrong deltas.
    offset += n;
  }
}

namespace {

bool FileDeltaActive(const TCoordinatePoint& aDelta) { return aDelta.X != 0 || aDelta.Y != 0; }

// The explicit points of one contour (local indexes, unsorted).
void ChooseContourPoints(const TContour& aContour, const TCoordinatePoint* d, bool aOptimize,
                         std::vector<int32_t>& aChosen) {
  const int32_t n = aContour.Count();
  bool active = false;
  bool allSame = true;
  for (int32_t i = 0; i < n; ++i) {
    if (FileDeltaActive(d[i])) active = true;
    if (!SameCoordinatePoint(d[i], d[0])) allSame = false;
  }
  // An unmoved contour needs no points, since loading leaves a contour without given points alone.
  if (!active) return;
  // One point is enough for a uniform shift, because InferDeltas spreads a single given delta over
  // the contour.
  if (allSame) {
    aChosen.push_back(0);
    return;
  }
  // Wraps negative values as well: with n = 10, -3 becomes 7.
  const auto ring = [n](int32_t i) { return ((i % n) + n) % n; };
  // The points strictly inside (i, j) follow from i and j.
  const auto inferable = [&](int32_t i, int32_t j) {
    const TCoordinatePoint pi = aContour[i]->Coordinate, pj = aContour[j]->Coordinate;
    const double ix = std::nearbyint(pi.X), iy = std::nearbyint(pi.Y);
    const double jx = std::nearbyint(pj.X), jy = std::nearbyint(pj.Y);
    for (int32_t k = ring(i + 1); k != j; k = ring(k + 1)) {
      const TCoordinatePoint pk = aContour[k]->Coordinate;
      // Uses the same function as InferDeltas, so that a point is dropped only where its delta can
      // be derived from the two ends.
      if (!SameValueFine(d[k].X, InterpolateDelta(ix, jx, pk.X, d[i].X, d[j].X))) return false;
      if (!SameValueFine(d[k].Y, InterpolateDelta(iy, jy, pk.Y, d[i].Y, d[j].Y))) return false;
    }
    return true;
  };
  // The ends of the first span whose inner points are dropped; -1 means that none was found.
  int32_t a = -1, b = -1;
  if (aOptimize) {
    // The length counts both ends, so 3 is the shortest span that saves a point. Longer spans are
    // tried first, and the cap of 64 bounds the work on large contours.
    for (int32_t len = std::min(n - 1, 64); len >= 3 && a < 0; --len) {
      for (int32_t e = 0; e < n; ++e) {
        if (inferable(e, ring(e + len - 1))) {
          a = e;
          b = ring(e + len - 1);
          break;
        }
      }
    }
  }
  if (a < 0) {
    for (int32_t i = 0; i < n; ++i) aChosen.push_back(i);
    return;
  }
  // Both ends are included, and equal ends add a single point.
  const auto addRange = [&](int32_t aFrom, int32_t aTo) {
    for (int32_t i = aFrom;; i = ring(i + 1)) {
      aChosen.push_back(i);
      if (i == aTo) break;
    }
  };
  // Works through the rest of the ring, from b round to a. With n = 10, a = 2 and b = 6, c is 7
  // for the points 6, 7, 8, 9, 0, 1, 2. A choice of 2 to 5 adds 6, 7, 8, drops 9 and 0 and
  // continues at 1; the last round then adds 1 and 2.
  for (;;) {
    // The next span within b .. a, in positions relative to b.
    const int32_t c = ring(a - b) + 1;
    int32_t choiceStart = -1, choiceEnd = -1;
    for (int32_t len = std::min(c, 64); len >= 3; --len) {
      for (int32_t rs = 0; rs + len - 1 < c; ++rs) {
        const int32_t re = rs + len - 1;
        // A later, shorter span replaces the choice only if it ends at or before the choice's
        // start. The loops thus settle on an early span and leave what follows it to the next
        // round.
        if (choiceStart >= 0 && re > choiceStart) continue;
        if (inferable(ring(b + rs), ring(b + re))) {
          choiceStart = rs;
          choiceEnd = re;
        }
      }
    }
    if (choiceStart < 0) {
      addRange(b, a);
      return;
    }
    addRange(b, ring(b + choiceStart));
    // The span's end is not added here, as the next round's range begins with it; adding it now
    // would list it twice.
    b = ring(b + choiceEnd);
  }
}

}  // namespace

// Works on fFileDeltas, so BuildFileDeltas has to run first. With aOptimize, points that can be
// inferred from their neighbours are left out.
void TTupleVariationHeader::CalcPointNumbers(TPackedPointNumbers& aNumbers, bool aOptimize) {
  aNumbers.Reset();
  TOutlineBase* outline = DefaultOutline();
  const int32_t total = static_cast<int32_t>(fFileDeltas.size());
  int32_t firstOther = 0;
  if (outline != nullptr && outline->GlyphType() == gtSimple) {
    std::vector<int32_t> chosen;
    int32_t offset = 0;
    for (TContour* contour : outline->Elements().OutlineContours()) {
      const int32_t n = contour->Count();
      // Stops at a contour that has more points than there are deltas left; the remaining deltas
      // are handled singly below.
      if (offset + n > total) break;
      std::vector<int32_t> local;
      ChooseContourPoints(*contour, fFileDeltas.data() + offset, aOptimize, local);
      for (int32_t i : local) chosen.push_back(offset + i);
      offset += n;
    }
    // The choice follows the ring and may start mid-contour, but packed point numbers are stored
    // as steps from the previous number and need ascending order.
    std::sort(chosen.begin(), chosen.end());
    for (int32_t i : chosen) aNumbers.Add(i);
    firstOther = offset;
  }
  // Components and phantom points are not inferred on loading, so each one that changes has to be
  // listed.
  for (int32_t i = firstOther; i < total; ++i)
    if (FileDeltaActive(fFileDeltas[static_cast<size_t>(i)])) aNumbers.Add(i);
  // Marks the header for removal by TTupleVariationHeaders::SaveToStream; PrepareForSave clears
  // the mark beforehand.
  if (aNumbers.IsEmpty()) fEmpty = true;
}

// Reverses the conversion at the end of LoadVariationData: ho -10, aw 20, vo 5 and ah 20 become
// the phantom values 10, 30, 5 and -15. The deltas in fDeltas stay untouched.
void TTupleVariationHeader::BuildFileDeltas() {
  const int32_t n = fDeltas.Count();
  fFileDeltas.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) fFileDeltas[static_cast<size_t>(i)] = fDeltas.Items(i).delta;
  if (n < 4) return;
  const double ho = fDeltas.Items(n - 4).delta.X;
  const double aw = fDeltas.Items(n - 3).delta.X;
  const double vo = fDeltas.Items(n - 2).delta.Y;
  const double ah = fDeltas.Items(n - 1).delta.Y;
  fFileDeltas[static_cast<size_t>(n - 4)] = {-ho, 0};
  fFileDeltas[static_cast<size_t>(n - 3)] = {aw - ho, 0};
  fFileDeltas[static_cast<size_t>(n - 2)] = {0, vo};
  fFileDeltas[static_cast<size_t>(n - 1)] = {0, vo - ah};
}

// X and Y are packed as two separate runs, in the order in which LoadVariationData reads them.
void TTupleVariationHeader::WriteDeltas(TStream& aStream, const TPackedPointNumbers& aPoints) const {
  TPackedDeltas xs, ys;
  const auto add = [&](int32_t i) {
    // The point numbers may come from a shared set, so an index outside this header's deltas
    // raises an error instead of reading past them.
    if (i < 0 || i >= static_cast<int32_t>(fFileDeltas.size())) RaiseListIndexError();
    xs.Add(RoundDelta(fFileDeltas[static_cast<size_t>(i)].X));
    ys.Add(RoundDelta(fFileDeltas[static_cast<size_t>(i)].Y));
  };
  if (aPoints.UseAll()) {
    for (int32_t i = 0; i < static_cast<int32_t>(fFileDeltas.size()); ++i) add(i);
  } else {
    for (int32_t i : aPoints) add(i);
  }
  xs.SaveToStream(aStream);
  ys.SaveToStream(aStream);
}

// Measures three ways of storing the deltas and keeps the smallest: all points, the points of the
// contours that change, and those without the inferable ones.
void TTupleVariationHeader::PrepareForSave() {
  // Private numbers are the starting assumption; the list clears the flag later for headers that
  // match the shared set.
  fHasPrivatePointNumbers = true;
  fEmpty = false;
  BuildFileDeltas();
  for (int32_t c = 0; c < 3; ++c) {
    TCandidate& candidate = fCandidates[c];
    if (c == 0) {
      candidate.Points.Reset();
      candidate.Points.SetUseAll(true);
    } else {
      CalcPointNumbers(candidate.Points, c == 2);
    }
    TMemoryStream stream;
    WriteDeltas(stream, candidate.Points);
    candidate.VarSize = static_cast<int32_t>(stream.Size());
    // The point numbers count too: 40 bytes of deltas with 1 byte of numbers beat 30 with 12.
    candidate.TotalSize = candidate.VarSize + candidate.Points.CalcDataSize();
  }
  // The strict comparison lets the earlier candidate win a tie.
  int32_t best = 0;
  for (int32_t c = 1; c < 3; ++c)
    if (fCandidates[c].TotalSize < fCandidates[best].TotalSize) best = c;
  fPrivatePointNumbers.AssignEx(fCandidates[best].Points);
  fTotalSizeMin = fCandidates[best].TotalSize;
}

// Headers and data go to separate streams because the file places the headers of a glyph together
// before their data. PrepareForSave must have filled the file deltas.
void TTupleVariationHeader::SaveToStreams(TStream& aStreamHeaders, TStream& aStreamData, TVarTuples& aSharedTuples,
                                          const TPackedPointNumbers& aSharedPointNumbers) {
  TMemoryStream data;
  if (fHasPrivatePointNumbers) fPrivatePointNumbers.SaveToFontStream(data);
  WriteDeltas(data, fHasPrivatePointNumbers ? fPrivatePointNumbers : aSharedPointNumbers);
  // Has to come before the cast, which would silently cut a larger size to 16 bits.
  if (data.Size() > cMaxGlyphVariationBytes) RaiseTooMuchData(fLayers);
  fVariationDataSize = static_cast<uint16_t>(data.Size());
  // The peak goes into the shared tuples, so 0x8000 is not set when writing. The index has 12
  // bits, hence the limit of 4095.
  const int32_t index = aSharedTuples.Force(PeakTuple());
  if (index > 4095) RaiseError("Too many shared tuples.");
  // Start and end are written only if they differ from the region LoadFromStream would derive from
  // the peak. A peak of 0.5 with 0 to 0.5 is plain; with 0 to 1 it is intermediate.
  bool intermediate = false;
  for (int32_t i = 0; i < PeakTuple().Count(); ++i) {
    const double p = PeakTuple()[i], s = StartTuple()[i], e = EndTuple()[i];
    const bool plain = p < 0 ? SameValueCoarse(s, p) && SameValueCoarse(e, 0)
                             : SameValueCoarse(e, p) && SameValueCoarse(s, 0);
    if (!plain) intermediate = true;
  }
  WriteUInt16BE(aStreamHeaders, fVariationDataSize);
  WriteUInt16BE(aStreamHeaders, index + (intermediate ? 0x4000 : 0) + (fHasPrivatePointNumbers ? 0x2000 : 0));
  if (intermediate) {
    StartTuple().SaveToStream(aStreamHeaders);
    EndTuple().SaveToStream(aStreamHeaders);
  }
  data.SaveToStream(aStreamData);
}

// ---- TTupleVariationHeaders

namespace {

TObjectEx* DefaultBaseLayer(TGlyphLayers* aLayers) {
  TGlyphLayerMaster* layer = aLayers != nullptr ? aLayers->DefaultMaster() : nullptr;
  return layer != nullptr ? layer->BaseLayer() : nullptr;
}

}  // namespace

// The base class is constructed before fLayers is set, so the base layer is looked up from the
// argument by a free function.
TTupleVariationHeaders::TTupleVariationHeaders(TGlyphLayers* aLayers)
    : TObjectVarHeaderList(DefaultBaseLayer(aLayers)), fLayers(aLayers) {}

// The largest difference on either axis if the other header's deltas times aFactor stood in for
// this one's: 40 at a factor of 0.5 against 18 gives 2. The other list must be at least as long.
double TTupleVariationHeaders::CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const {
  const TDeltaList& di = Items(aIndex).Deltas();
  const TDeltaList& dj = Items(aOtherIndex).Deltas();
  double error = 0;
  for (int32_t k = 0; k < di.Count(); ++k) {
    error = std::max(error, std::fabs(aFactor * dj.Items(k).delta.X - di.Items(k).delta.X));
    error = std::max(error, std::fabs(aFactor * dj.Items(k).delta.Y - di.Items(k).delta.Y));
  }
  return error;
}

bool TTupleVariationHeaders::FullyCompatible() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Incompatible()) return false;
  return true;
}

// Appends the headers found at the current position, which is also the origin of the data offset.
void TTupleVariationHeaders::LoadFromStream(TStream& aStream, const TVarTuples& aSharedTuples) {
  const int64_t p0 = aStream.Position();
  const uint16_t tupleVariationCount = ReadUInt16BE(aStream);
  const uint16_t dataOffset = ReadUInt16BE(aStream);
  TGlyphContainer* glyph = fLayers != nullptr ? fLayers->GetGlyph() : nullptr;
  TFontContainer* font = glyph != nullptr ? glyph->FontContainer() : nullptr;
  const int32_t axisCount = font != nullptr ? font->VariationAxes().Count() : 0;
  const int32_t first = Count();
  for (int32_t i = 0; i < (tupleVariationCount & 0x0FFF); ++i) {
    TTupleVariationHeader& header = Add(std::make_unique<TTupleVariationHeader>(fLayers));
    header.LoadFromStream(aStream, axisCount, aSharedTuples);
  }
  // Checked before the jump to the data, which would hide the overrun.
  if (aStream.Position() > aStream.Size()) RaiseFontException("The tuple variation headers run past the end of the data");
  aStream.SetPosition(p0 + dataOffset);
  TPackedPointNumbers shared;
  if ((tupleVariationCount & 0x8000) != 0) shared.LoadFromFontStream(aStream);
  // Runs in header order, as the data blocks follow one another in the stream. Headers that were
  // in the list before are not touched.
  for (int32_t i = first; i < Count(); ++i) Items(i).LoadVariationData(aStream, shared);
}

// Writes nothing if a header is incompatible or if none is left after the empty ones are dropped.
// Those are deleted from this list for good, not just skipped.
void TTupleVariationHeaders::SaveToStream(TStream& aStream, TVarTuples& aSharedTuples) {
  if (!FullyCompatible()) return;
  if (Count() > 4095)
    RaiseFontExceptionFmt("Too many tuple variation headers (%d) for glyph %d", {Count(), GlyphIndexOf(fLayers)});
  // Backwards, so that a deletion does not shift the headers still to be visited.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    Items(i).PrepareForSave();
    if (Items(i).Empty()) Delete(i);
  }
  if (Count() == 0) return;
  TPackedOptimizer optimizer;
  for (int32_t i = 0; i < Count(); ++i) optimizer.AddItem(Items(i));
  TPackedPointNumbers shared;
  // Without a candidate the shared set stays empty, each header keeps its private numbers and the
  // 0x8000 flag below is not set.
  if (const TPackedSet* set = optimizer.CalcCandidate()) {
    shared.AssignEx(set->Points());
    for (const TPackedMatch& match : set->Matches()) match.Header->SetHasPrivatePointNumbers(false);
  }
  // Everything is built in memory first, so a glyph whose data does not
  // fit the 16-bit sizes and offsets leaves nothing half written.
  TMemoryStream headers, data;
  // Comes after the flags are settled, because they decide which point numbers a header writes.
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToStreams(headers, data, aSharedTuples, shared);
  if (4 + headers.Size() > cMaxGlyphVariationBytes) RaiseTooMuchData(fLayers);
  WriteUInt16BE(aStream, Count() + (shared.IsEmpty() ? 0 : 0x8000));
  // The offset counts the two 16-bit fields as well: 20 bytes of headers give 24. The shared
  // numbers stand at that offset, ahead of the headers' data.
  WriteUInt16BE(aStream, 4 + headers.Size());
  headers.SaveToStream(aStream);
  if (!shared.IsEmpty()) shared.SaveToFontStream(aStream);
  data.SaveToStream(aStream);
}

bool TTupleVariationHeaders::InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer,
                                                   bool aAllowExtrapolation) const {
  if (Count() > 0) ChargeApplication(aGlyphOutlineLayer.BaseLayer()->Tuple().Count());
  // Deltas are added in place, so the layer has to start again from the default outline; otherwise
  // a second call would add them twice.
  aGlyphOutlineLayer.DuplicateDefaultOutline_C111();
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Items(i).Apply(aGlyphOutlineLayer, aAllowExtrapolation)) {
      // Earlier headers may already have moved points, so the partial result is discarded: the
      // outline is emptied and the metrics return to the default ones.
      aGlyphOutlineLayer.Outline().Clear();
      TGlyphLayerMaster* def = fLayers != nullptr ? fLayers->DefaultMaster() : nullptr;
      if (def != nullptr) aGlyphOutlineLayer.Metrics().Assign(def->Metrics());
      return false;
    }
  }
  return true;
}

// An existing layer of that master is left alone. The result of the interpolation is not examined,
// so with incompatible deltas the new layer remains with an empty outline.
void TTupleVariationHeaders::GenerateLayer(TFontMaster* aMaster) {
  if (fLayers == nullptr || fLayers->FindByMaster(aMaster) != nullptr) return;
  TGlyphLayerMaster* layer = fLayers->AddMaster(aMaster);
  InterpolateFromDeltas(*layer, false);
}

void TTupleVariationHeaders::GenerateLayers(const std::vector<TFontMaster*>& aMasters) {
  if (fLayers == nullptr) return;
  // Holds masters that already have a layer as well as those added below, so a master listed twice
  // gets one layer, without a search through the layers for each master.
  std::unordered_set<const TFontMaster*> layered;
  for (const TGlyphLayerMaster* layer : *fLayers) layered.insert(layer->Master());
  for (TFontMaster* master : aMasters) {
    if (!layered.insert(master).second) continue;
    TGlyphLayerMaster* layer = fLayers->AddMaster(master);
    InterpolateFromDeltas(*layer, false);
  }
}

// ---- advance widths

void TTupleVariationHeaderAdvanceWidth::Apply(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const {
  // Uses the same scalar as the outline variations, but changes the advance width alone.
  const double s = CalcAxisScalar(aGlyphOutlineLayer.BaseLayer()->Tuple(), aAllowExtrapolation);
  if (SameValueCoarse(s, 0)) return;
  aGlyphOutlineLayer.Metrics().VFInc(0, s * fDeltaAdvanceWidth, 0, 0);
}

// The counterpart for a single number: the width change left over when the other header's, times
// aFactor, replaces this one's.
double TTupleVariationHeadersAdvanceWidth::CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const {
  return std::fabs(Items(aIndex).ExactDeltaAdvanceWidth() - aFactor * Items(aOtherIndex).ExactDeltaAdvanceWidth());
}

void TTupleVariationHeadersAdvanceWidth::InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer,
                                                               bool aAllowExtrapolation,
                                                               TBaseGlyphLayer& aDefaultLayer) const {
  if (Count() > 0) ChargeApplication(aGlyphOutlineLayer.BaseLayer()->Tuple().Count());
  // These variations carry no points, so the outline is emptied and the metrics start from the
  // default layer. There is no failure path, as a lone width cannot mismatch an outline.
  aGlyphOutlineLayer.Outline().Clear();
  aGlyphOutlineLayer.Metrics().Assign(aDefaultLayer.Metrics());
  for (int32_t i = 0; i < Count(); ++i) Items(i).Apply(aGlyphOutlineLayer, aAllowExtrapolation);
}

}  // namespace quillane
