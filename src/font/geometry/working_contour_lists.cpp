// The older selection operations on working-contour lists: by turning angle
// (PerformOperation), by overlap status (PerformActualOperation), and the
// list clean-ups, with the two contour tests they rest on.
#include <memory>
#include <utility>
#include <vector>

#include "font/primitives/geometry.h"
#include "font/geometry/working_contour.h"

namespace quillane {

namespace {

// A simple closed outline turns through 360 degrees in all, so each band reaches 180 either side
// of that, positive for clockwise. A figure of eight, whose loops cancel to 0, and a double loop
// of 720 fall in neither band.
bool Clockwise(double aTurn) { return aTurn >= 180 && aTurn <= 540; }
bool CounterClockwise(double aTurn) { return aTurn >= -540 && aTurn <= -180; }

// Moves the contour at aIndex of aFrom to the end of aTo.
void MoveContour(TContourMSIList& aFrom, int32_t aIndex, TContourMSIList& aTo) {
  // Deleting shifts the later entries down, so callers run their index from the end to zero and
  // skip no contour.
  aTo.Add(aFrom.Get(aIndex));
  aFrom.Delete(aIndex);
}

bool SameContours(const TContourMSIList& a, const TContourMSIList& b) { return a.ContourList == b.ContourList; }

}  // namespace

// Tries one point per edge against aOther and fails at the first that is not in it. A contour
// whose edges are all shared counts as inside, so two equal contours are each inside the other.
bool TContourMSI::InsideContour(const TContourMSI& aOther) const {
  const int32_t n = Count();
  const int32_t m = aOther.Count();
  for (int32_t i = 0; i < n; ++i) {
    const TTrueTypePointMSI& p0 = *RealPoint(i);
    const TTrueTypePointMSI& p1 = *RealPoint(i + 1);
    const TTrueTypePointMSI& p2 = *RealPoint(i + 2);
    bool shared = false;
    for (int32_t j = 0; j < m && !shared; ++j) {
      const TTrueTypePointMSI& a = *aOther.RealPoint(j);
      const TTrueTypePointMSI& b = *aOther.RealPoint(j + 1);
      shared = (p0.IsEqual(a) && p1.IsEqual(b)) || (p0.IsEqual(b) && p1.IsEqual(a));
    }
    // A test point on a shared edge would lie on the outline of aOther and tell nothing about the
    // side.
    if (shared) continue;
    // With a control at p1 the test point lies on the arc: (0,0), (50,100), (100,0) gives (50,50).
    const TCoordinatePoint test = p1.OnCurve ? MidPoint(p0.Coordinate, p1.Coordinate)
                                             : PointOnQuadratic(p0.Coordinate, p1.Coordinate, p2.Coordinate, 0.5);
    if (!aOther.PointInContour(test)) return false;
  }
  return true;
}

// Flattens the outline to a polyline and adds the signed turn at each corner. PerformOperation
// reads direction from the sum, so curves must be flattened the same way for each contour it
// compares.
double TContourMSI::CalcTurningAngle() const {
  struct TNode {
    TCoordinatePoint At;
    bool OnCurve;
  };
  // Every two neighbouring controls get their implied node.
  std::vector<TNode> nodes;
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    const TTrueTypePointMSI& point = *fItems[static_cast<size_t>(i)];
    const TTrueTypePointMSI& previous = *RealPoint(i - 1);
    // At i = 0 the previous point is the last one, so a pair of controls across the start gets its
    // node too.
    if (!point.OnCurve && !previous.OnCurve) nodes.push_back({MidPoint(previous.Coordinate, point.Coordinate), true});
    nodes.push_back({point.Coordinate, point.OnCurve});
  }
  // Every arc becomes 39 nodes at steps of 0.025.
  std::vector<TCoordinatePoint> polyline;
  const size_t count = nodes.size();
  for (size_t i = 0; i < count; ++i) {
    if (nodes[i].OnCurve) {
      polyline.push_back(nodes[i].At);
      continue;
    }
    const TCoordinatePoint& a = nodes[(i + count - 1) % count].At;
    const TCoordinatePoint& b = nodes[(i + 1) % count].At;
    // The ends at 0 and 1 are left out: both neighbours of a control are on-curve nodes by now and
    // enter the polyline themselves.
    for (int32_t step = 1; step <= 39; ++step) polyline.push_back(PointOnQuadratic(a, nodes[i].At, b, step * 0.025));
  }
  double sum = 0;
  if (polyline.size() <= 2) return sum;
  TCoordinatePoint p0 = polyline[0];
  TCoordinatePoint p1 = polyline[1];
  auto visit = [&](const TCoordinatePoint& q) {
    if (q.IsEqual(p1)) return;  // a repeated point turns nothing
    sum += TurnAngleDegrees(p0, p1, q);
    p0 = p1;
    p1 = q;
  };
  for (size_t i = 2; i < polyline.size(); ++i) visit(polyline[i]);
  // Going over the first two points again adds the turns at the last point and at the first. For a
  // triangle the loop gives the turn at point 1 only, and these two calls give those at 2 and 0.
  visit(polyline[0]);
  visit(polyline[1]);
  return sum;
}

// Peels the nesting two levels at a time: the outermost clockwise contours, then the
// counter-clockwise ones next to them, then a recursive call for what is left. With clockwise A
// holding counter-clockwise B holding clockwise C, the first call settles A and B, and the second
// gets C alone.
void TContourMSIList::PerformOperation(const TContourMSIList& TheInitialContourMSIList, TMSIOperation TheOperation) {
  auto turn = [](const TContourMSI* aContour) { return aContour->CalcTurningAngle(); };
  TContourMSIList given(fTimeout);
  given.ListCopy(*this);
  TContourMSIList source(fTimeout);
  source.ListCopy(*this);
  // This list is both input and output, so the copies above have to be taken before it is emptied.
  Clear();
  TContourMSIList rest(fTimeout);

  // The outermost clockwise contours.
  for (int32_t c = source.Count() - 1; c >= 0; --c) {
    TContourMSI* C = source.Get(c);
    bool stays = Clockwise(turn(C));
    for (int32_t d = 0; stays && d < source.Count(); ++d) {
      const TContourMSI* D = source.Get(d);
      if (D != C && C->InsideContour(*D)) stays = false;
    }
    if (!stays) MoveContour(source, c, rest);
  }
  TContourMSIList result(fTimeout);
  result.ListCopy(source);
  source.ListCopy(rest);
  rest.Clear();

  for (int32_t c = source.Count() - 1; c >= 0; --c) {
    const double t = turn(source.Get(c));
    // Drops contours with no clear direction, such as a figure of eight at 0. One at 720 stays in
    // source to the end, as the steps below act only on the two bands.
    if (t > -180 && t < 180) source.Delete(c);
  }
  // Clockwise contours outside every counter-clockwise one.
  for (int32_t c = source.Count() - 1; c >= 0; --c) {
    const TContourMSI* C = source.Get(c);
    if (!Clockwise(turn(C))) continue;
    bool inside = false;
    for (int32_t d = 0; !inside && d < source.Count(); ++d) {
      const TContourMSI* D = source.Get(d);
      inside = D != C && CounterClockwise(turn(D)) && C->InsideContour(*D);
    }
    if (!inside) source.Delete(c);
  }
  // Counter-clockwise contours inside a clockwise one.
  for (int32_t c = source.Count() - 1; c >= 0; --c) {
    const TContourMSI* C = source.Get(c);
    if (!CounterClockwise(turn(C))) continue;
    bool inside = false;
    for (int32_t d = 0; !inside && d < source.Count(); ++d) {
      const TContourMSI* D = source.Get(d);
      inside = D != C && Clockwise(turn(D)) && C->InsideContour(*D);
    }
    if (inside) MoveContour(source, c, rest);
  }
  for (int32_t c = source.Count() - 1; c >= 0; --c)
    if (Clockwise(turn(source.Get(c)))) MoveContour(source, c, rest);

  // By now source has lost its clockwise contours and the counter-clockwise ones inside them,
  // which wait in rest.
  Append(result);
  Append(source);
  if (rest.Count() == 0) return;
  // A rest that is the list this call got would repeat the call for ever.
  if (SameContours(rest, given)) {
    Append(rest);
    return;
  }
  TContourMSIList initial(fTimeout);
  initial.ListCopy(TheInitialContourMSIList);
  rest.PerformOperation(initial, TheOperation);
  Append(rest);
}

// Keeps the contours that can be placed against each initial contour without crossing it, and
// gives each its winding number. Accepting one contour can free another, so passes repeat until
// one accepts nothing. An accepted contour is not tried again, which bounds the number of passes.
void TContourMSIList::PerformActualOperation(const TContourMSIList& TheInitialContourMSIList,
                                             TMSIOperation /*TheOperation*/) {
  TContourMSIList L(fTimeout);
  L.ListCopy(*this);
  for (TContourMSI* contour : L.ContourList) contour->IsValidElementaryContour = false;
  bool changed = false;
  do {
    changed = false;
    for (int32_t f = L.Count() - 1; f >= 0; --f) {
      TContourMSI* F = L.Get(f);
      if (F->IsValidElementaryContour) continue;
      bool valid = F->ContourDirection() != cdUnknown;
      int32_t winding = 0;
      int32_t match = -1;
      for (int32_t i = 0; valid && i < TheInitialContourMSIList.Count(); ++i) {
        CheckTimeout();
        TContourMSI* I = TheInitialContourMSIList.Get(i);
        switch (F->OverlapStatus(*I)) {
          case osOverlapping:
            // This break leaves only the switch; the loop over the initial contours ends through
            // its test of valid.
            valid = false;
            break;
          case osEqual:
            match = i;
            [[fallthrough]];
          case osInside:
            // An equal contour counts itself as well. A counter-clockwise contour inside one
            // clockwise contour gets -1 + 1 = 0, a clockwise one there gets 2.
            if (I->ContourDirection() == cdClockwise) ++winding;
            if (I->ContourDirection() == cdCounterClockwise) --winding;
            break;
          case osOutside:
            if (!I->IsValidElementaryContour) valid = false;
            break;
          case osNotOverlapping:
            break;
        }
      }
      if (!valid) continue;
      changed = true;
      if (match >= 0) TheInitialContourMSIList.Get(match)->IsValidElementaryContour = true;
      F->UnitedDirection = winding;
      F->IsValidElementaryContour = true;
    }
  } while (changed);
  for (int32_t i = L.Count() - 1; i >= 0; --i)
    if (!L.Get(i)->IsValidElementaryContour) L.Delete(i);
  ListCopy(L);
}

// Marks in a first step and deletes in a second, so the pair indices stay valid. A marked contour
// is still compared: a clockwise one that overlaps two counter-clockwise ones takes both with it.
void TContourMSIList::RemoveOverlappingContours() {
  if (Count() > 1) {
    for (int32_t i = 0; i < Count(); ++i) {
      for (int32_t j = i + 1; j < Count(); ++j) {
        TContourMSI* a = Get(i);
        TContourMSI* b = Get(j);
        if (a->OverlapStatus(*b) != osOverlapping) continue;
        const TContourDirection da = a->ContourDirection();
        const TContourDirection db = b->ContourDirection();
        if ((da == cdClockwise && db == cdCounterClockwise) || (da == cdCounterClockwise && db == cdClockwise)) {
          a->IsWanted = false;
          b->IsWanted = false;
        }
      }
    }
  }
  // This also removes contours marked before the call, and it runs for a list of one.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (!Get(i)->IsWanted) Delete(i);
}

// Only marks, deleting nothing. The result depends on the order: with links 0-1 and 1-2, contours
// 0 and 1 are marked and 2 stays, while links 0-2 and 1-2 mark all three.
void TContourMSIList::MarkUnwantedContours() {
  for (int32_t i = 0; i < Count(); ++i) {
    TContourMSI* a = Get(i);
    for (int32_t j = i + 1; j < Count() && a->IsWanted; ++j) {
      TContourMSI* b = Get(j);
      if (a->NumberOfConnectionsWithContour(b) > 1) {
        a->IsWanted = false;
        b->IsWanted = false;
      }
    }
  }
}

// Contours around both A and B are kept, and they decide about the others inside them. A contour
// that lies in none of the kept ones is left as it is.
void TContourMSIList::RemoveUnwantedContours(TContourMSI* TheContourMSIA, TContourMSI* TheContourMSIB,
                                             TMSIOperation /*TheOperation*/) {
  const TContourMSI& A = *TheContourMSIA;
  const TContourMSI& B = *TheContourMSIB;
  const double turnA = A.CalcTurningAngle();
  const double turnB = B.CalcTurningAngle();
  const bool same = (turnA >= 180 && turnB >= 180) || (turnA <= -180 && turnB <= -180);
  TContourMSIList keep(fTimeout);
  TContourMSIList test(fTimeout);
  for (TContourMSI* C : ContourList) {
    if (A.InsideContour(*C) && B.InsideContour(*C)) {
      keep.Add(C);
    } else {
      test.Add(C);
    }
  }
  for (int32_t k = keep.Count() - 1; k >= 0; --k) {
    TContourMSI* K = keep.Get(k);
    for (int32_t t = test.Count() - 1; t >= 0; --t) {
      TContourMSI* T = test.Get(t);
      if (!T->InsideContour(*K)) continue;
      const bool holdsA = A.InsideContour(*T);
      const bool holdsB = B.InsideContour(*T);
      const bool inA = T->InsideContour(A);
      const bool inB = T->InsideContour(B);
      bool kept = false;
      // T holds one of the two. It survives only if it also lies in both, as A does when it lies
      // in B, and A and B turn opposite ways.
      if (holdsA != holdsB) {
        kept = inA && inB && !same;
      } else if (!holdsA && !holdsB) {
        if (inA && inB && !same) {
          const double turnK = K->CalcTurningAngle();
          const double turnT = T->CalcTurningAngle();
          // T has to turn against the contour around it: with K and T both at 360, T is reversed
          // to -360.
          if ((turnK >= 180 && turnT >= 180) || (turnK <= -180 && turnT <= -180)) T->Reverse();
          kept = true;
        } else {
          // Here T is dropped if it lies in just one of A and B, or in both when they turn the
          // same way.
          kept = !inA && !inB;
        }
      }
      if (!kept) test.Delete(t);
    }
  }
  // The surrounding contours now come first, so the earlier order of the list is not kept.
  ListCopy(keep);
  Append(test);
}

void TContourMSIList::RemoveUnwantedOriginals(const TContourMSIList& TheInitialContourMSIList) {
  if (Count() == 0) return;
  for (const TContourMSI* initial : TheInitialContourMSIList.ContourList) {
    if (initial->IsWanted) continue;
    for (int32_t c = Count() - 1; c >= 0; --c)
      if (Get(c)->IsEqual(*initial)) Delete(c);
  }
}

// Cuts one contour into two along the line between two of its points, and both parts get both
// points. With 6 points cut at 1 and 4, the parts are 1, 2, 3, 4 and 4, 5, 0, 1.
void TContourMSIList::Split(int32_t aContourIndex, int32_t aPointIndex1, int32_t aPointIndex2) {
  TContourMSI* C = Get(aContourIndex);
  const int32_t n = C->Count();
  auto part = [&](int32_t aFrom, int32_t aTo) {
    auto contour = std::make_unique<TContourMSI>(C->BezierCurve());
    // The walk ends only on meeting aTo, so both indices must lie in 0 to n - 1.
    for (int32_t i = aFrom;; i = (i + 1) % n) {
      contour->Add(C->Get(i));
      if (i == aTo) break;
    }
    return contour;
  };
  std::unique_ptr<TContourMSI> first = part(aPointIndex1, aPointIndex2);
  std::unique_ptr<TContourMSI> second = part(aPointIndex2, aPointIndex1);
  AddNewContour(*this, std::move(first));
  AddNewContour(*this, std::move(second));
  // The old contour goes last, since both parts are read from it.
  Delete(aContourIndex);
}

}  // namespace quillane
