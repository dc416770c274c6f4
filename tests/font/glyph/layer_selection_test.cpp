/*
 * Tests the selection lists of a glyph layer and the boxes computed from them. The first tests
 * work on bare lists of elements, contours, points and anchors, checking item order, duplicates,
 * comparison and stream round trips. The later ones take a layer from a two-master font, change
 * its selection through TGlyphLayerSelection, and read the effect back from the lists, from the
 * change callbacks or from TSelectionBoundingBoxes. The callbacks capture local counters, so they
 * are unhooked before those counters go out of scope.
 */
#include "font/glyph/layer_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "font/glyph/layer_kinds.h"
#include "font/primitives/big_endian_stream.h"
#include "layer_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TTwoMasterFont;
using outline_test::Square;

// Uses Add, which keeps both order and duplicates, so a test can build a list such as {5, 1, 5}.
TElementSelection Elements(std::initializer_list<int32_t> aIndexes) {
  TElementSelection selection;
  for (int32_t index : aIndexes) selection.Add(index);
  return selection;
}

// An element selection is ordered by the caller, while a contour selection stays sorted by index.
// AddFirstSelection(3) therefore pulls 3 to the front of {1, 3, 5} for elements but changes
// nothing for contours.
TEST(LayerSelection, ListOperations) {
  TElementSelection elements = Elements({1, 3, 5});
  elements.AddFirstSelection(3);
  EXPECT_EQ(elements.Items(), (std::vector<int32_t>{3, 1, 5}));
  TContourSelection contours;
  for (int32_t i : {1, 3, 5}) contours.AddSelection(i);
  contours.AddFirstSelection(3);
  EXPECT_EQ(contours.Items(), (std::vector<int32_t>{1, 3, 5}));
  contours.AddFirstSelection(0);
  EXPECT_EQ(contours.Items(), (std::vector<int32_t>{0, 1, 3, 5}));

  // The first toggle removes 1 and the second appends it at the end, so toggling twice restores
  // membership but not position. For 7, which was absent, two toggles leave the list as it was.
  elements.ToggleSelection(1);
  elements.ToggleSelection(1);
  EXPECT_EQ(elements.Items(), (std::vector<int32_t>{3, 5, 1}));
  elements.ToggleSelection(7);
  elements.ToggleSelection(7);
  EXPECT_EQ(elements.Items(), (std::vector<int32_t>{3, 5, 1}));
  // FindFirst answers an index into the list it is called on, not the item found: 2 sits at index
  // 1 of {4, 2}. No common item gives -1.
  EXPECT_EQ(Elements({4, 2}).FindFirst(Elements({2})), 1);
  EXPECT_EQ(Elements({4, 2}).FindFirst(Elements({9})), -1);

  TPointSelection points;
  points.AddSelection(2, 1);
  points.AddSelection(0, 4);
  points.AddSelection(2, 0);
  // Replaces the old elements with the contour indexes of the points, each taken once: points in
  // contours 2, 0 and 2 give {2, 0}.
  elements.FromPoints(points);
  EXPECT_EQ(elements.Items(), (std::vector<int32_t>{2, 0}));

  TAnchorSelection anchors;
  anchors.AddSelection({1, true, 0});
  anchors.AddSelection({-1, false, 0});
  anchors.AddSelection({1, false, 2});
  TAnchorSelection other;
  other.AddSelection({1, false, 2});
  other.AddSelection({1, true, 0});
  other.AddSelection({-1, false, 0});
  // Equality ignores the order in which anchors were added. Index 1 then holds the anchor that was
  // added last, so an index must not be taken for the order of insertion.
  EXPECT_TRUE(anchors.EqualAnchorSelection(other));
  EXPECT_EQ(anchors[1], (TAnchorSelectionItem{1, false, 2}));
}

TEST(LayerSelection, StreamsKeepOrderAndRefuseDamagedCounts) {
  TElementSelection elements = Elements({5, 1, 5});
  TMemoryStream stream;
  elements.SaveToStream(stream);
  TContourSelection contours;
  contours.SetContourSelectionMode(csmRotateAndSkew);
  contours.AddSelection(4);
  contours.SaveToStream(stream);
  // Both lists share one stream and are read back in the order they were written. The contours
  // load correctly only if the element list consumes exactly its own bytes.
  stream.SetPosition(0);
  TElementSelection elementsRead;
  elementsRead.LoadFromStream(stream);
  TContourSelection contoursRead;
  contoursRead.LoadFromStream(stream);
  EXPECT_EQ(elementsRead.Items(), (std::vector<int32_t>{5, 1, 5}));  // stored duplicates stay
  EXPECT_EQ(contoursRead.Items(), std::vector<int32_t>{4});
  EXPECT_EQ(contoursRead.ContourSelectionMode(), csmRotateAndSkew);

  TMemoryStream damaged;
  // The count claims 1000 items but a single integer follows. Loading has to throw and leave the
  // three items read earlier in place.
  WriteInt32(damaged, 1000);
  WriteInt32(damaged, 1);
  damaged.SetPosition(0);
  EXPECT_THROW(elementsRead.LoadFromStream(damaged), EReadError);
  EXPECT_EQ(elementsRead.Count(), 3);
}

TEST(LayerSelection, AnchorSelectionStreamAndFindFirst) {
  TAnchorSelection anchors;
  anchors.AddSelection({-1, true, 0});
  anchors.AddSelection({3, false, 2});
  TMemoryStream stream;
  anchors.SaveToStream(stream);
  // 22 bytes are a 4-byte count plus two items of 9 bytes each.
  EXPECT_EQ(stream.Size(), 22);
  stream.SetPosition(0);
  TAnchorSelection read;
  read.LoadFromStream(stream);
  EXPECT_EQ(read.Items(), anchors.Items());

  TAnchorSelection other;
  other.AddSelection({3, false, 2});
  EXPECT_EQ(anchors.FindFirst(other), 1);
  other.Clear();
  // Differs from the stored anchor in the flag alone, which is enough for no match.
  other.AddSelection({3, true, 2});
  EXPECT_EQ(anchors.FindFirst(other), -1);

  TMemoryStream damaged;
  WriteInt32(damaged, 2);
  // Two items would need 18 bytes after the count, and only these 4 are there.
  WriteInt32(damaged, 5);
  damaged.SetPosition(0);
  EXPECT_THROW(read.LoadFromStream(damaged), EReadError);
  EXPECT_EQ(read.Count(), 2);
}

TEST(LayerSelection, ModesEmptyTheSelectionsThatDoNotBelong) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  TOutlineElements& outline = layer.Outline().Elements();
  outline.AddPath(Square(0, 0, 10));
  outline.AddComponent();
  outline.AddPath(Square(20, 0, 10));
  TGlyphLayerSelection& selection = layer.Selection();
  int32_t changes = 0;
  selection.SetOnChange([&changes](TObjectEx*) { ++changes; });

  selection.SetSelectionModeForw(smPoint);
  // Element 1 is a component, so selecting all contours picks the paths 0 and 2. Adding the
  // component afterwards makes AllContoursSelected false, although both paths are still selected.
  selection.SelectAllContours();
  EXPECT_EQ(selection.ElementSelection().Items(), (std::vector<int32_t>{0, 2}));
  EXPECT_TRUE(selection.AllContoursSelected());
  selection.AddElementSelection(1);
  EXPECT_FALSE(selection.AllContoursSelected());
  selection.AddContourSelection(2);
  selection.AddPointSelection(0, 1);
  EXPECT_EQ(selection.UserSelector(), usMove);
  const int32_t before = changes;
  // Entering element mode drops the points but keeps the elements and contours. Going back to
  // point mode below drops the contours.
  selection.SetSelectionModeForw(smElement);
  EXPECT_GT(changes, before);
  EXPECT_TRUE(selection.PointSelection().Empty());
  EXPECT_EQ(selection.ElementSelection().Count(), 3);
  EXPECT_TRUE(selection.ContourSelectionExists(2));
  EXPECT_EQ(selection.UserSelector(), usResize);
  selection.SetSelectionModeForw(smPoint);
  EXPECT_FALSE(selection.ContourSelectionExists(2));
  selection.SetOnChange(nullptr);
}

TEST(LayerSelection, BoxesAndControlPoint) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  layer.Outline().Elements().AddPath(Square(0, 0, 10));
  layer.Outline().Elements().AddPath(Square(100, 50, 20));
  TGlyphLayerSelection& selection = layer.Selection();
  selection.AddPointSelection(1, 2);
  selection.AddElementSelection(0);
  selection.AddElementSelection(1);
  selection.AddElementSelection(9);  // out of range: skipped
  TSelectionBoundingBoxes& boxes = layer.SelectionBoundingBoxes();
  // One selected point gives a box without extent, here at corner (120, 70) of the second square.
  // The element box joins (0, 0)-(10, 10) with (100, 50)-(120, 70).
  EXPECT_EQ(boxes.Point(), DoubleRect(120, 70, 120, 70));
  EXPECT_EQ(boxes.PointCorner(ckMiddle), (TCoordinatePoint{120, 70}));
  EXPECT_EQ(boxes.Elements(), DoubleRect(0, 0, 120, 70));

  int32_t changes = 0;
  boxes.SetOnChange([&changes](TObjectEx*) { ++changes; });
  boxes.ResetControlPointContour();
  EXPECT_EQ(boxes.ControlPoint(), (TCoordinatePoint{60, 35}));
  EXPECT_EQ(changes, 1);
  // Setting the value already held sends no notice, so the counter stays at 1.
  boxes.SetControlPoint({60, 35});
  EXPECT_EQ(changes, 1);
  boxes.ResetControlPointPoint();
  EXPECT_EQ(boxes.ControlPoint(), (TCoordinatePoint{120, 70}));
  EXPECT_EQ(changes, 2);
  boxes.SetOnChange(nullptr);

  // A change of the contour selection puts every layer's control point back
  // on the contours.
  font.Layer(0, 1).SelectionBoundingBoxes().ControlPoint();
  selection.AddContourSelection(0);
  // Moves the control point away from the middle, so that the (60, 35) expected below can only
  // come from the contour change that follows.
  boxes.SetControlPoint({0, 0});
  selection.AddContourSelection(1);
  EXPECT_EQ(boxes.ControlPoint(), (TCoordinatePoint{60, 35}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
