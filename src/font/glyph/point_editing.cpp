// Point editing of an outline element list: moving and deleting selected
// points with their undo records, bending or splitting the segment under
// the pointer, joining paths at marked corners and making paths hollow.
#include <cstdint>

#include "font/glyph/element_list.h"
#include "font/glyph/outline_elements.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// The marks a prepared transform leaves on every point it may change.
const TTrueTypePointFlags kTransformMarks{ttpfSelected, ttpfG1, ttpfC1, ttpfC1BS, ttpfG1BS, ttpfAlign};

}  // namespace

// The order of the three steps matters: the prepare pass marks the points the transform may
// change, the undo pass saves the marked points, and the perform pass moves them. Saving after the
// move would record the new coordinates, and saving before the prepare pass would miss points that
// only that pass marks.
void TOutlineElements::DoMovePoints(const TPointSelection& aPointSelection, double aOffsetX, double aOffsetY,
                                    TPointActions aActions, TStream* aUndoStream) {
  InitContourFlags();
  for (const TPointSelectionItem& item : aPointSelection) {
    TTrueTypePoint* node = nullptr;
    if (GetNode(item, node)) node->Flags.Include(ttpfSelected);
  }
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) path->Contour().TransformSelectedPointsPrepare(aActions);
  }

  if (aUndoStream != nullptr) {
    TStream& stream = *aUndoStream;
    const int64_t start = stream.Position();
    // The number of records is known only after the scan, so a zero holds its place and is
    // overwritten once count is final. The seek to the end then lets later writes follow the
    // records.
    WriteInt32(stream, 0);
    int32_t count = 0;
    // The index e also counts elements that are not paths, so the stored number is the one Get
    // takes.
    for (int32_t e = 0; e < Count(); ++e) {
      const TOutlinePath* path = Get(e)->AsPath();
      if (path == nullptr) continue;
      const TContour& contour = path->Contour();
      for (int32_t p = 0; p < contour.Count(); ++p) {
        const TTrueTypePoint& point = *contour[p];
        if ((point.Flags & kTransformMarks).Empty()) continue;
        WriteInt32(stream, e);
        WriteInt32(stream, p);
        point.SaveToStream(stream);
        ++count;
      }
    }
    stream.SetPosition(start);
    WriteInt32(stream, count);
    stream.Seek(0, soEnd);
  }

  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) {
      path->Contour().TransformSelectedPointsPerform(aOffsetX, aOffsetY, aActions);
    }
  }
  Changed();
}

void TOutlineElements::DoDeletePoints(const TPointSelection& aPointSelection, bool aSmart, double aMargin,
                                      TStream* aUndoStream) {
  InitContourFlags();
  for (const TPointSelectionItem& item : aPointSelection) {
    TTrueTypePoint* node = nullptr;
    if (GetNode(item, node)) node->MarkForDeletion();
  }
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) path->Contour().DeleteSelectedPointsPrepare();
  }

  // The undo data describes the list before any removal: the total, then one state byte per
  // element, with 0 for one that is not a path. A contour follows whole, and only when its state
  // is not cdsNone. Fully deleted elements are just marked here and leave the list after the loop,
  // because removing one inside it would disturb the iteration.
  if (aUndoStream != nullptr) {
    ClearMarks();
    TStream& stream = *aUndoStream;
    WriteInt32(stream, Count());
    for (TOutlineElement* element : fItems) {
      TOutlinePath* path = element->AsPath();
      if (path == nullptr) {
        WriteUInt8(stream, 0);
        continue;
      }
      const TContourDeletionState state = path->Contour().ContourDeletionState();
      WriteUInt8(stream, state);
      if (state != cdsNone) path->Contour().SaveToStream(stream);
      if (state == cdsAll) element->MarkForDeletion();
    }
    DeleteMarkedElements();
  }

  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) path->Contour().DeleteSelectedPointsPerform(aSmart, aMargin);
  }
  Changed();
}

// The first path in list order that accepts the move ends the search, so a call changes one
// contour at most and a miss notifies nothing.
bool TOutlineElements::PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd,
                                          double aMargin) {
  for (TOutlineElement* element : fItems) {
    TOutlinePath* path = element->AsPath();
    if (path != nullptr && path->Contour().PerformSegmentMove(aPosStart, aPosEnd, aMargin)) {
      Changed();
      return true;
    }
  }
  return false;
}

void TOutlineElements::SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin,
                                                TPointSelection& aPointSelection) {
  aPointSelection.Clear();
  // The selection below takes ElementIndex() from the path itself, so the stored indexes are
  // brought up to date first.
  ForceValidIndexes();
  for (TOutlineElement* element : fItems) {
    TOutlinePath* path = element->AsPath();
    int32_t pointIndex = 0;
    if (path != nullptr && path->Contour().SplitContourSegmentAtPos(aPos, aMargin, pointIndex)) {
      aPointSelection.AddSelection(path->ElementIndex(), pointIndex);
      Changed();
      return;
    }
  }
}

// The first ttpfCornerStart point becomes the reference, and later ones compete by distance to it;
// the strict comparison keeps the earlier of two equally near points. Contours of another curve
// kind than the reference's are skipped, since a joined contour has a single kind.
TOverlapPointPair TOutlineElements::FindOverlapPointPair() const {
  TOverlapPointPair pair;
  const TContour* reference = nullptr;
  TCoordinatePoint referencePoint;
  double nearest = 0;
  for (int32_t e = 0; e < Count(); ++e) {
    const TOutlinePath* path = Get(e)->AsPath();
    if (path == nullptr) continue;
    const TContour& contour = path->Contour();
    if (reference != nullptr && contour.BezierCurve() != reference->BezierCurve()) continue;
    for (int32_t p = 0; p < contour.Count(); ++p) {
      const TTrueTypePoint& point = *contour[p];
      if (!point.Flags.Contains(ttpfCornerStart)) continue;
      if (reference == nullptr) {
        pair.ElementIndex1 = e;
        pair.PointIndex1 = p;
        referencePoint = point.Coordinate;
        reference = &contour;
        continue;
      }
      const double distance = PointDistance(point.Coordinate, referencePoint);
      if (pair.ElementIndex2 < 0 || distance < nearest) {
        pair.ElementIndex2 = e;
        pair.PointIndex2 = p;
        nearest = distance;
      }
    }
  }
  return pair;
}

void TOutlineElements::AddOverlap() {
  // Each round clears the flags of the two points found, so the marks run out and the loop ends.
  // The pair is searched afresh every time because the insertions and Delete shift the indexes. A
  // pair inside one contour loses its flags and joins nothing.
  for (;;) {
    const TOverlapPointPair pair = FindOverlapPointPair();
    TOutlinePath* first = nullptr;
    TOutlinePath* second = nullptr;
    if (!ElementAsPath(pair.ElementIndex1, first) || !ElementAsPath(pair.ElementIndex2, second)) return;
    TContour& target = first->Contour();
    TContour& source = second->Contour();
    target[pair.PointIndex1]->Flags.Clear();
    source[pair.PointIndex2]->Flags.Clear();
    if (pair.ElementIndex1 == pair.ElementIndex2) continue;

    // The source ring is copied starting after its paired point and ending with it. With 4 source
    // points and PointIndex2 = 1 the order is 2, 3, 0, 1, placed directly behind PointIndex1 of
    // the target.
    int32_t insertAt = pair.PointIndex1 + 1;
    const int32_t count = source.Count();
    for (int32_t k = 1; k <= count; ++k) {
      const TTrueTypePoint& point = *source.RealPoint(pair.PointIndex2 + k);
      target.InsertNewCoordinatePoint(insertAt++, point.Coordinate, point.OnCurve)->Assign(point);
    }
    Delete(pair.ElementIndex2);
  }
}

void TOutlineElements::MakeHollow(int32_t SizeX, int32_t SizeY) {
  bool changed = false;
  // Counting down matters: InsertPath puts the copy at i and pushes the original to i + 1, so i -
  // 1 is still an unvisited element.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TOutlinePath* path = Get(i)->AsPath();
    if (path == nullptr) continue;
    TContour& original = path->Contour();
    if (!original.CommonDirection()) original.ChangeDirection();
    TContour& copy = InsertPath(i, bcQuadraticTTF)->Contour();
    copy.Assign(original);
    // Integer division drops the odd unit on both sides alike: a SizeX of 5 gives 2 here and -2
    // for the original.
    copy.ChangeThickness(SizeX / 2, SizeY / 2);
    original.ChangeThickness(-SizeX / 2, -SizeY / 2);
    if (copy.CommonDirection()) {
      original.ChangeDirection();
    } else {
      copy.ChangeDirection();
    }
    changed = true;
  }
  // The insertions notified before the outlines took their new shape.
  if (changed) Changed();
}

}  // namespace quillane
