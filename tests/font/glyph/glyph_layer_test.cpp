/*
 * Checks that a glyph layer keeps its outline, metrics, mask, selection and calculated issue lists
 * in step with each other. Each test builds its own small font, edits layers mostly through their
 * outline elements, and reads back state flags, counts, boxes or stream positions. Layer(glyph,
 * master) takes the glyph index first, and master 0 serves as the default the others are compared
 * with. Order matters within a test: calculated fields are filled before the edit that must drop
 * them, and streams are rewound before reading. The tick count override and the glyph painter live
 * outside the font, so the tests that set them also reset them.
 */
#include "font/glyph/glyph_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/geometry/outline_contours.h"
#include "font/glyph/element_drawing.h"
#include "font/glyph/layer_kinds.h"
#include "font/primitives/geometry.h"
#include "layer_test_support.h"
#include "platform/cairo_canvas.h"
#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TFakeInterpolatorScope;
using layer_test::TTwoMasterFont;
using layer_test::Tuple;
using outline_test::Square;
using outline_test::TTestFont;

// Appends to whatever elements the layer already has and shifts the placed glyph horizontally
// only. The returned member belongs to the layer's outline, so the reference is good only while
// that element exists.
TCompositeMember& AddComponent(TBaseGlyphLayer& aLayer, TGlyphContainer* aPlaced, double aDx = 0) {
  TCompositeMember& member = aLayer.Outline().Elements().AddComponent()->Component();
  member.ConnectGlyph(aPlaced);
  member.offsetX = aDx;
  return member;
}

TEST(GlyphLayer, MasterLayerChangesReachTheLayerAndTheSet) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 1);
  TGlyphLayers& layers = font.Layers();
  // Clears the flags of the whole set first, so that lsOutlineChanged further down can only come
  // from AddPath.
  layers.ResetStates();
  // Called for its side effect: reading one list calculates the fields. The assertion after it
  // makes sure there is something to drop, otherwise the later EXPECT_FALSE would pass without
  // proving anything.
  layer.Issues().IntersectingElements();
  ASSERT_TRUE(layer.Issues().FieldsCalculated());
  layer.SelectionBoundingBoxes().Elements();
  ASSERT_TRUE(layer.SelectionBoundingBoxes().FieldsCalculated());

  layer.Outline().Elements().AddPath(Square(0, 0, 10));
  EXPECT_TRUE(layer.States().Contains(lsOutlineChanged));
  EXPECT_TRUE(layers.States().Contains(lsOutlineChanged));
  EXPECT_FALSE(layer.Issues().FieldsCalculated());
  EXPECT_FALSE(layer.SelectionBoundingBoxes().FieldsCalculated());
  EXPECT_EQ(layer.DisplayName(), font.Master(1)->Name());
  EXPECT_EQ(layer.GlyphIndex(), 0);
}

TEST(GlyphLayer, IntermediateLayersIgnoreOutlineAndMetricChanges) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  layers.ResetStates();
  // The layer is given the set as its parent but is not one of the set's layers. It lies halfway
  // between the masters, at 0.5, and its edits must mark neither itself nor the set.
  TGlyphLayerInterpolated layer(&layers, Tuple({0.5}));
  layer.Outline().Elements().AddPath(Square(0, 0, 10));
  layer.Metrics().InitAW(100);
  EXPECT_TRUE(layer.States().Empty());
  EXPECT_TRUE(layers.States().Empty());
  EXPECT_FALSE(layer.IsMaster());
  EXPECT_EQ(layer.BaseLayer()->Tuple().Items(), std::vector<double>{0.5});
  // An interpolated layer has no selection of its own in use: it answers with the one owned by the
  // set's first layer.
  EXPECT_EQ(&layer.Selection(), &layers[0]->OwnSelection());
}

TEST(GlyphLayer, LayerInstancesOwnOnlyWhatTheyMake) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  {
    // An enabled master that has a layer gets that very layer, lent and not owned, so destroying
    // the instance leaves the set as it was.
    const std::unique_ptr<TLayerInstance> instance = layers.InstanceNeededEx(font.Master(1));
    EXPECT_EQ(&instance->Layer(), layers[1]);
    EXPECT_FALSE(instance->OwnsLayer());
  }
  TFakeInterpolatorScope fake;
  font.Master(1)->SetEnabled(false);
  {
    // A disabled master's place is interpolated even though it has a layer.
    const std::unique_ptr<TLayerInstance> instance = layers.InstanceNeededEx(font.Master(1));
    // The instance now owns a freshly interpolated layer at master 1's own place, the tuple {1}.
    // Both master layers are empty here, so its single contour comes from the fake interpolator,
    // whose log counts one generated layer.
    EXPECT_TRUE(instance->OwnsLayer());
    EXPECT_NE(&instance->Layer(), layers[1]);
    EXPECT_EQ(instance->Layer().BaseLayer()->Tuple().Items(), std::vector<double>{1});
    EXPECT_EQ(instance->Layer().Outline().NumberOfContours(), 1);
    EXPECT_EQ(fake.Log.Generated, 1);
  }
  // A glyph without layers gives an empty owned layer: nothing to
  // interpolate from.
  TGlyphContainer empty(font.Font());
  const std::unique_ptr<TLayerInstance> instance = empty.Layers().InstanceNeededEx(font.Master(0));
  EXPECT_TRUE(instance->OwnsLayer());
  EXPECT_EQ(instance->Layer().Outline().NumberOfContours(), 0);
  // Still 1 from the disabled master above: the glyph without layers did not reach the
  // interpolator.
  EXPECT_EQ(fake.Log.Generated, 1);
}

TEST(GlyphLayer, CopyAndDuplicate) {
  TTwoMasterFont font;
  TGlyphLayerMaster& main = font.Layer(0, 0);
  TGlyphLayerMaster& bold = font.Layer(0, 1);
  main.Outline().Elements().AddPath(Square(0, 0, 10));
  main.Metrics().InitAW(400);

  bold.Duplicate_C222(&bold, true, true);  // itself: nothing
  EXPECT_EQ(bold.Outline().NumberOfContours(), 0);
  // Brings the default layer's square and its advance width of 400 over to the other master.
  bold.DuplicateDefaultOutline_C111();
  EXPECT_EQ(bold.Outline().NumberOfContours(), 1);
  EXPECT_EQ(bold.Metrics().ValueAW(), 400);
  // A null source with both flags false clears the outline but leaves the metrics alone, so the
  // width stays 400.
  bold.Duplicate_C222(nullptr, false, false);
  EXPECT_EQ(bold.Outline().NumberOfContours(), 0);
  EXPECT_EQ(bold.Metrics().ValueAW(), 400);

  main.CopyFrom(bold);  // an empty source empties the outline
  EXPECT_EQ(main.Outline().NumberOfContours(), 0);
}

TEST(GlyphLayer, MaskOperations) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  TOutlineElements& elements = layer.Outline().Elements();
  // The squares start at x = 0, 100 and 200, so an element's left edge tells which one it was
  // copied from.
  for (int32_t i = 0; i < 3; ++i) elements.AddPath(Square(100 * i, 0, 10));
  layer.Mask().Outline().Elements().AddPath(Square(0, 500, 10));
  // Index 2 is selected before index 0 on purpose, so that copying in selection order can be told
  // from copying in element order.
  layer.Selection().AddElementSelection(2);
  layer.Selection().AddElementSelection(0);
  // With true the copies go after what the mask already holds: the square at y = 500 stays at
  // index 0, followed by those from x = 200 and x = 0, which makes 1 + 2 = 3.
  layer.CopyToMask(true);
  const TOutlineElements& mask = layer.Mask().Outline().Elements();
  ASSERT_EQ(mask.Count(), 3);
  EXPECT_EQ(mask.Element(1)->VisualBoundingBox().Left, 200);  // selection order
  EXPECT_EQ(mask.Element(2)->VisualBoundingBox().Left, 0);
  layer.Selection().ClearElementSelection();
  // With false nothing is appended: the count is 3, where adding the outline's three squares to
  // the three in the mask would give 6.
  layer.CopyToMask(false);
  EXPECT_EQ(layer.Mask().Outline().Elements().Count(), 3);

  TFakeInterpolatorScope fake;
  // Makes the interpolator exist before the swap, so that the check further down can tell that
  // swapping keeps it.
  font.Layers().GetInterpolator();
  // Leaves the mask with two elements against the outline's three, so the counts show which side
  // is which after the swap.
  layer.Mask().Outline().Elements().Delete(0);
  layer.Selection().AddElementSelection(1);
  TOutlineBase* before = &layer.Outline();
  layer.SwapWithMask();
  // The outline objects themselves change places and nothing is copied. A reference taken to the
  // layer's outline before the swap therefore refers to the mask's outline afterwards.
  EXPECT_EQ(&layer.Mask().Outline(), before);
  EXPECT_EQ(layer.Outline().Elements().Count(), 2);
  // Element 1 was selected before the swap. Selected indexes name elements of the old outline, so
  // they are dropped with it.
  EXPECT_TRUE(layer.Selection().ElementSelection().Empty());
  EXPECT_TRUE(font.Layers().HasInterpolator());
  layer.ClearMask();
  EXPECT_EQ(layer.Mask().Outline().Elements().Count(), 0);
}

TEST(GlyphLayer, Ll14RecordOfVersion9HasNoMask) {
  TTwoMasterFont font(2);
  TGlyphLayerMaster& source = font.Layer(0, 0);
  source.Outline().Elements().AddPath(Square(0, 0, 10));
  TMemoryStream withMask;
  source.SaveToStreamLL14(withMask);
  TMemoryStream withoutMask;
  // Writes by hand the parts a version 9 record has, in the order the loader reads them: tag
  // object, outline, metrics. There is no mask part.
  source.TagObject().SaveToStream(withoutMask);
  source.SaveOutlineToStream(withoutMask);
  source.Metrics().SaveToStreamLL14(withoutMask);

  TGlyphLayerMaster& target = font.Layer(1, 0);
  target.Mask().Outline().Elements().AddPath(Square(0, 0, 10));
  withoutMask.SetPosition(0);
  target.LoadFromStreamLL14(withoutMask, 9);
  // The position must end exactly at the size: had the loader looked for a mask in a version 9
  // record, it would have tried to read past the end.
  EXPECT_EQ(withoutMask.Position(), withoutMask.Size());
  EXPECT_EQ(target.Outline().NumberOfContours(), 1);
  EXPECT_EQ(target.Mask().Outline().NumberOfContours(), 1);  // untouched
  withMask.SetPosition(0);
  // A version 10 record does carry a mask. The source's is empty, and loading it replaces the
  // square that the version 9 load left in place.
  target.LoadFromStreamLL14(withMask, 10);
  EXPECT_EQ(target.Mask().Outline().NumberOfContours(), 0);
  EXPECT_EQ(withMask.Position(), withMask.Size());
}

// A font of many glyphs leaves most masks unmade: storing, reading back
// and asking about components to delete make none, an unmade mask is
// stored as the empty one it stands for, and a mask with elements is
// made where it is read.
TEST(GlyphLayer, MasksNeverMadeStayUnmade) {
  TTwoMasterFont font(3);
  TGlyphLayerMaster& unmade = font.Layer(0, 0);
  unmade.Outline().Elements().AddPath(Square(0, 0, 10));
  TGlyphLayerMaster& empty = font.Layer(1, 0);
  empty.Outline().Elements().AddPath(Square(0, 0, 10));
  // Asking for the mask is enough to make it, even though nothing is put in it. MadeMask, used
  // below, only reports whether one exists and gives null if not.
  empty.Mask();
  EXPECT_FALSE(font.Layers().HasComponentsMarkedForDeletion());
  TBytesStream unmadeRecord, emptyRecord;
  unmade.SaveToStreamLL14(unmadeRecord);
  empty.SaveToStreamLL14(emptyRecord);
  EXPECT_EQ(unmade.MadeMask(), nullptr);
  // Byte for byte equality means a reader cannot tell whether the writer's mask was unmade or
  // merely empty.
  EXPECT_EQ(unmadeRecord.Bytes(), emptyRecord.Bytes());

  TGlyphLayerMaster& target = font.Layer(2, 0);
  // Both records go into the same target in turn. The outline count stays 1 after the second pass,
  // so loading replaces the outline and does not add to it.
  for (TMemoryStream* record : {&unmadeRecord, &emptyRecord}) {
    record->SetPosition(0);
    target.LoadFromStreamLL14(*record, 10);
    EXPECT_EQ(record->Position(), record->Size());
    EXPECT_EQ(target.MadeMask(), nullptr);
    EXPECT_EQ(target.Outline().NumberOfContours(), 1);
  }
  unmade.Mask().Outline().Elements().AddPath(Square(0, 500, 10));
  TMemoryStream maskRecord;
  unmade.SaveToStreamLL14(maskRecord);
  maskRecord.SetPosition(0);
  target.LoadFromStreamLL14(maskRecord, 10);
  ASSERT_NE(target.MadeMask(), nullptr);
  EXPECT_EQ(target.MadeMask()->Outline().NumberOfContours(), 1);
}

TEST(GlyphLayer, UniversalRecordRoundTrip) {
  TTwoMasterFont font(3);
  font.Layer(0, 0).Outline().Elements().AddPath(Square(0, 0, 10));
  TGlyphLayerMaster& source = font.Layer(1, 0);
  AddComponent(source, font.Glyph(0), 50);
  source.Metrics().InitAW(300);
  TMemoryStream stream;
  // The record holds the component as a component; whether it arrives as one or as plain contours
  // is decided by the set passed when loading.
  source.SaveToUniversalStream(stream);

  TGlyphLayerMaster& target = font.Layer(2, 0);
  stream.SetPosition(0);
  // With gpOutlineDecomposed the component is resolved into the contours of glyph 0: its square
  // starts at x = 0 and is placed at 50, which gives the left edge 50 and a simple glyph.
  target.LoadFromUniversalStream(stream, true, 1, {gpOutline, gpOutlineDecomposed}, {});
  ASSERT_EQ(target.Outline().Elements().Count(), 1);
  EXPECT_EQ(target.Outline().GlyphType(), gtSimple);
  EXPECT_EQ(target.Outline().BoundingBox().Left, 50);
  // The same record is read a second time, so it has to be rewound; the target's decomposed
  // outline is replaced by the composite one.
  stream.SetPosition(0);
  target.LoadFromUniversalStream(stream, true, 1, {gpOutline}, {});
  EXPECT_EQ(target.Outline().GlyphType(), gtComposite);
  EXPECT_EQ(target.Metrics().ValueAW(), 0);  // metrics only with gpMetrics
}

TEST(GlyphLayer, CompatibleOutlinesIgnoresMismatchesThatDoNotStopInterpolation) {
  TTwoMasterFont font(3);
  TGlyphLayerMaster& main = font.Layer(0, 0);
  TGlyphLayerMaster& bold = font.Layer(0, 1);
  // Components of different glyphs alone: a glyph mismatch with lciOutlines.
  AddComponent(main, font.Glyph(1));
  AddComponent(bold, font.Glyph(2));
  EXPECT_EQ(bold.CompatibilityIssues(), (TInterpolationIssues{lciOutlines, lciOutlineGlyphMismatch}));
  EXPECT_FALSE(bold.CompatibleOutlines());
  // Issues are listed on the layer being compared with the default one, so the default layer
  // itself has none.
  EXPECT_TRUE(main.CompatibilityIssues().Empty());

  // Both outlines are emptied, so the component mismatch is gone and the next check sees the node
  // type alone.
  bold.Outline().Clear();
  main.Outline().Clear();
  // The two contours have the same three positions and differ only in the flag of the middle
  // point, false here and left at its default in the other.
  main.Outline().Elements().AddPath(outline_test::MakeContour({{0, 0}, {0, 10, false}, {10, 10}}));
  bold.Outline().Elements().AddPath(outline_test::MakeContour({{0, 0}, {0, 10}, {10, 10}}));
  EXPECT_EQ(bold.CompatibilityIssues(), TInterpolationIssues{lciOutlineNodeType});
  EXPECT_FALSE(bold.CompatibleOutlines());
  EXPECT_FALSE(font.Layers().CompatibleLayers());
}

TEST(GlyphLayer, MasterLayersShareTheDefaultSelectionWhileCompatible) {
  TTwoMasterFont font;
  TGlyphLayerMaster& main = font.Layer(0, 0);
  TGlyphLayerMaster& bold = font.Layer(0, 1);
  // Both outlines are still empty and so compatible, which makes the second master answer with the
  // default layer's selection. One added path ends that. Selection() is decided at each call, so a
  // reference kept across an outline edit can refer to the wrong selection.
  EXPECT_EQ(&bold.Selection(), &main.OwnSelection());
  main.Outline().Elements().AddPath(Square(0, 0, 10));
  EXPECT_EQ(&bold.Selection(), &bold.OwnSelection());
  EXPECT_EQ(&main.Selection(), &main.OwnSelection());

  font.Layers().ResetStates();
  // The outlines differ by now, so this goes to the layer's own selection and the flag must appear
  // on this layer alone.
  bold.Selection().AddElementSelection(0);
  EXPECT_TRUE(bold.States().Contains(lsSelectionChanged));
  EXPECT_FALSE(main.States().Contains(lsSelectionChanged));
}

TEST(GlyphLayer, SelectionModes) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  EXPECT_EQ(layer.SelectionMode(), smElement);  // a monochrome glyph
  layer.SetSelectionMode(smPoint);
  layer.SetPointSelectionMode(psmResize);
  // Setting the mode already in force does nothing, so psmResize survives. Going to another mode
  // and back, as below, returns the point mode to psmMove and the contour mode to csmResize.
  layer.SetSelectionMode(smPoint);  // unchanged: the point mode stays
  EXPECT_EQ(layer.PointSelectionMode(), psmResize);
  layer.SetSelectionMode(smElement);
  layer.SetContourSelectionMode(csmRotateAndSkew);
  layer.SetSelectionMode(smPoint);
  EXPECT_EQ(layer.PointSelectionMode(), psmMove);
  layer.SetSelectionMode(smElement);
  EXPECT_EQ(layer.ContourSelectionMode(), csmResize);
}

TEST(GlyphLayer, PreventSelectionOutOfBounds) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  layer.Outline().Elements().AddPath(Square(0, 0, 10));
  TGlyphLayerSelection& selection = layer.Selection();
  selection.AddElementSelection(0);
  // The only element is 0 and a square's points are 0 to 3, so these two are the last valid
  // indexes and must be kept.
  selection.AddPointSelection(0, 3);
  layer.PreventSelectionOutOfBounds();
  EXPECT_EQ(selection.ElementSelection().Count(), 1);
  EXPECT_EQ(selection.PointSelection().Count(), 1);
  // Element 1 and point 4 are each one past the end. A single bad index empties the whole list:
  // the valid entries for element 0 and point 3 go as well.
  selection.AddElementSelection(1);
  selection.AddPointSelection(0, 4);
  layer.PreventSelectionOutOfBounds();
  EXPECT_TRUE(selection.ElementSelection().Empty());
  EXPECT_TRUE(selection.PointSelection().Empty());

  const TOutlineSelectionInfo info = layer.GetSelectionInfo();
  EXPECT_EQ(info.NumberOfConctours, 0);
  selection.SelectAllElements();
  selection.AddPointSelection(0, 1);
  EXPECT_EQ(layer.GetSelectionInfo().NumberOfConctours, 1);
  EXPECT_EQ(layer.GetSelectionInfo().NumberOfPoints, 1);
}

TEST(GlyphLayer, BoundingBoxByMode) {
  TTwoMasterFont font(3);
  TVariationMetrics& metrics = font.Master(0)->Metrics();
  metrics.SetWinAscent(800);
  metrics.SetWinDescent(-200);
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  layer.Metrics().InitAW(500.4);
  // The box used when there is nothing to measure: from 0 to the advance width, 500.4 rounded to
  // 500, and from the win descent to the win ascent of the master.
  const TDoubleRect advanceBox = DoubleRect(0, -200, 500, 800);
  EXPECT_EQ(layer.BoundingBoxByMode(gdmColorCOLR), advanceBox);  // no colour layers
  EXPECT_EQ(layer.BoundingBoxByMode(gdmMonochrome), advanceBox);  // no outlines
  layer.Outline().Elements().AddPath(Square(10, 20, 30));
  EXPECT_EQ(layer.BoundingBoxByMode(gdmMonochrome), DoubleRect(10, 20, 40, 50));
  // Without colour layers this mode falls back to the outline, while gdmColorSBIX below still
  // gives the advance box.
  EXPECT_EQ(layer.BoundingBoxByMode(gdmColorIfAvailable), DoubleRect(10, 20, 40, 50));
  EXPECT_EQ(layer.BoundingBoxByMode(gdmColorSBIX), advanceBox);
  EXPECT_EQ(layer.OutlineTypeString(), "Simple");

  font.Layer(1, 0).Outline().Elements().AddPath(Square(0, 0, 100));
  font.Layer(2, 0).Outline().Elements().AddPath(Square(50, 50, 100));
  font.Glyph(0)->ColorGlyphs().Add(font.Glyph(1), 0);
  font.Glyph(0)->ColorGlyphs().Add(font.Glyph(2), 1);
  // The union of both colour layers, 0 to 100 and 50 to 150 on each axis. The glyph's own outline
  // takes no part, and the monochrome box stays as it was.
  EXPECT_EQ(layer.BoundingBoxByMode(gdmColorIfAvailable), DoubleRect(0, 0, 150, 150));
  EXPECT_EQ(layer.BoundingBoxByMode(gdmMonochrome), DoubleRect(10, 20, 40, 50));

  // The colour layers' glyphs must share the advance width.
  EXPECT_TRUE(layer.HasColorMetricsIssues());
  // Together with the glyph's own 500.4, the widths 499.6 and 500.2 all round to 500 and count as
  // equal, although unrounded they differ by up to 0.8.
  font.Layer(1, 0).Metrics().InitAW(499.6);
  font.Layer(2, 0).Metrics().InitAW(500.2);
  EXPECT_FALSE(layer.HasColorMetricsIssues());
}

TEST(GlyphLayer, ColourLayerHitTests) {
  TTwoMasterFont font(3);
  font.Layer(1, 0).Outline().Elements().AddPath(Square(0, 0, 100));
  font.Layer(2, 0).Outline().Elements().AddPath(Square(50, 50, 100));
  font.Glyph(0)->ColorGlyphs().Add(font.Glyph(1), 0);
  font.Glyph(0)->ColorGlyphs().Add(font.Glyph(2), 1);
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  TElementSelection hits;
  // The squares cover 0 to 100 and 50 to 150, so (75, 75) lies in both and (10, 10) only in the
  // first.
  EXPECT_TRUE(layer.ColorGlyphAtPos({75, 75}, &hits));
  EXPECT_EQ(hits.Items(), (std::vector<int32_t>{1, 0}));  // the later layer first
  EXPECT_TRUE(layer.ColorGlyphAtPos({10, 10}, &hits));
  EXPECT_EQ(hits.Items(), std::vector<int32_t>{0});
  EXPECT_FALSE(layer.ColorGlyphAtPos({500, 500}, &hits));
  // A miss also empties the list, which still held {0} from the call before.
  EXPECT_TRUE(hits.Empty());
  // The corners are given in reverse order and still describe the area from -10 to 160. Unlike the
  // hits at a point, these come in ascending order.
  EXPECT_TRUE(layer.ColorGlyphInRectangle(DoubleRect(160, 160, -10, -10), &hits));
  EXPECT_EQ(hits.Items(), (std::vector<int32_t>{0, 1}));
  // The second square reaches to 150 and is only partly inside, so it is not listed: a layer has
  // to lie wholly within the rectangle.
  EXPECT_TRUE(layer.ColorGlyphInRectangle(DoubleRect(-10, -10, 100, 100), &hits));
  EXPECT_EQ(hits.Items(), std::vector<int32_t>{0});
}

TEST(GlyphLayer, RemoveOverlapWithoutOverlapsKeepsTheHinting) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  layer.Outline().Elements().AddPath(Square(0, 0, 100));
  layer.Outline().Elements().AddPath(Square(200, 0, 100));
  // Two bytes of instructions make a loss of hinting visible. The squares end at 100 and start at
  // 200, so there is nothing to unite and the bytes must survive.
  layer.Outline().InstructionStream().WriteBuffer("\x01\x02", 2);
  font.Layers().RemoveOverlap();
  EXPECT_EQ(layer.Outline().Elements().Count(), 2);
  EXPECT_EQ(layer.Outline().SizeOfInstructions(), 2);
}

// Two crossing square paths and a component of another glyph.
void AddCrossingSquares(TTwoMasterFont& aFont, TGlyphLayerMaster& aLayer) {
  // The paths become elements 0 and 1 and the component element 2, shifted to x = 300 and so clear
  // of both squares. The font needs at least two glyphs, since glyph 1 is the one placed.
  aLayer.Outline().Elements().AddPath(Square(0, 0, 100));
  aLayer.Outline().Elements().AddPath(Square(50, 50, 100));
  AddComponent(aLayer, aFont.Glyph(1), 300);
  aLayer.Outline().InstructionStream().WriteBuffer("\x01\x02", 2);
}

TEST(GlyphLayer, TheIssueListsComeFromTheOutlineChecks) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  // This reference is kept through all the edits below: the lists are recalculated on the next
  // read after a change.
  TOutlineIssues& issues = layer.Issues();
  EXPECT_TRUE(issues.IntersectingElements().Empty());
  EXPECT_TRUE(issues.FieldsCalculated());

  TOutlineElements& elements = layer.Outline().Elements();
  elements.AddPath(Square(0, 0, 100));
  elements.AddPath(Square(50, 50, 100));
  // Repeats element 0 exactly. Only the later of the two, index 2, is reported as the duplicate.
  elements.AddPath(Square(0, 0, 100));
  // A contour of a single point, far from the squares, which becomes element 3.
  auto tiny = std::make_unique<TContour>(bcQuadraticTTF);
  tiny->AddNewPoint(500, 500, true);
  elements.AddPath(std::move(tiny));
  EXPECT_FALSE(issues.FieldsCalculated());
  EXPECT_FALSE(issues.IntersectingElements().Empty());
  // Sorted by x, then y.
  const TCoordinateList& points = issues.IntersectingContoursPoints();
  ASSERT_GE(points.Count(), 2);
  // Only the x order is checked. The first two squares alone cross at (50, 100) and (100, 50),
  // which is why at least two points are expected.
  for (int32_t i = 1; i < points.Count(); ++i) EXPECT_LE(points.Get(i - 1).X, points.Get(i).X);
  EXPECT_EQ(issues.DuplicateContours().Items(), std::vector<int32_t>{2});
  EXPECT_EQ(issues.OneAndTwoPointsContours().Items(), std::vector<int32_t>{3});
  EXPECT_FALSE(issues.ContoursOverlapping().Empty());
  // After an explicit Invalidate the next read calculates the same answer again.
  issues.Invalidate();
  EXPECT_TRUE(issues.DuplicateContours().Items() == std::vector<int32_t>{2});
}

TEST(GlyphLayer, RemoveOverlapUnitesTheCrossingPaths) {
  TTwoMasterFont font(2);
  font.Layer(1, 0).Outline().Elements().AddPath(Square(0, 0, 10));
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  AddCrossingSquares(font, layer);
  EXPECT_EQ(layer.Issues().ContoursOverlapping().Items(), (std::vector<int32_t>{0, 1}));
  layer.RemoveOverlap();
  TOutlineElements& elements = layer.Outline().Elements();
  ASSERT_EQ(elements.Count(), 2);
  // The two united paths are taken out and the result is added at the end, so the component moves
  // from index 2 to 0 and the new path gets index 1, which is also left selected.
  EXPECT_NE(elements.Element(0)->AsComponent(), nullptr);
  ASSERT_NE(elements.Element(1)->AsPath(), nullptr);
  // Each square loses the one corner inside the other, (100, 100) and (50, 50). The remaining 3 +
  // 3 corners and the two crossing points make 8.
  EXPECT_EQ(elements.Element(1)->AsPath()->Contour().Count(), 8);
  EXPECT_EQ(layer.Selection().ElementSelection().Items(), std::vector<int32_t>{1});
  // The instructions were written for the old points and are dropped once the outline has changed.
  EXPECT_EQ(layer.Outline().SizeOfInstructions(), 0);
  EXPECT_TRUE(layer.Issues().ContoursOverlapping().Empty());
}

TEST(GlyphLayer, ContoursOperationChoosesTheCurveKind) {
  struct Case {
    TBezierCurve first;
    TBezierCurve second;
    TBezierCurve result;
  };
  // One quadratic operand is enough to make the result quadratic; it is cubic only when both are,
  // as in the second case.
  for (const Case c : {Case{bcCubicCFF, bcQuadraticTTF, bcQuadraticTTF}, Case{bcCubicCFF, bcCubicCFF, bcCubicCFF}}) {
    TTwoMasterFont font;
    TGlyphLayerMaster& layer = font.Layer(0, 0);
    auto first = Square(0, 0, 100);
    first->SetBezierCurve(c.first, 1);
    auto second = Square(50, 50, 100);
    second->SetBezierCurve(c.second, 1);
    layer.Outline().Elements().AddPath(std::move(first));
    layer.Outline().Elements().AddPath(std::move(second));
    layer.Selection().SelectAllElements();
    layer.ContoursOperation(layer.Selection().ElementSelection(), opUnion, 1000);
    ASSERT_EQ(layer.Outline().Elements().Count(), 1);
    EXPECT_EQ(layer.Outline().Elements().Element(0)->AsPath()->Contour().BezierCurve(), c.result);
  }
}

TEST(GlyphLayer, TheTimeLimitOfOverlapRemoval) {
  // The clock reads aStep milliseconds later after its first reading.
  auto clock = [](uint32_t aStep) {
    // The flag lives in the returned function, so each clock tells the first reading from the
    // later ones only once. That is why every timed operation gets a new one: with 5001 it reads
    // 1000, then 6001 from there on.
    return [aStep, first = true]() mutable -> uint32_t {
      const uint32_t now = first ? 1000 : 1000 + aStep;
      first = false;
      return now;
    };
  };
  TTwoMasterFont font(2);
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  AddCrossingSquares(font, layer);
  layer.Selection().SelectAllElements();
  SetTickCountOverride(clock(5001));
  std::string message;
  // A FontException is caught without storing its message, so the comparison below would fail. The
  // time limit has to be reported by an Exception of another type. The override is reset after the
  // handlers, whichever way the block ends.
  try {
    layer.ContoursOperation(layer.Selection().ElementSelection(), opUnion, 100000);
  } catch (const FontException&) {
  } catch (const Exception& e) {
    message = e.Message();
  }
  SetTickCountOverride(nullptr);
  EXPECT_EQ(message, "Operation failed: too many or too complex contours. [Error E8140]");
  // The failed operation leaves all three elements in place, although a limit of 100000 was passed
  // for a run of 5001 ms.
  EXPECT_EQ(layer.Outline().Elements().Count(), 3);

  // 10000 + 3000 per element is held to 5000 ms: 5001 ms fail, 4999 pass.
  // (The issues are read first: their checks read the clock too.)
  ASSERT_FALSE(layer.Issues().ContoursOverlapping().Empty());
  SetTickCountOverride(clock(5001));
  // Unlike ContoursOperation, this does not let the failure out to the caller: the paths simply
  // stay separate, though the instructions are gone by now.
  layer.RemoveOverlap();
  SetTickCountOverride(nullptr);
  EXPECT_EQ(layer.Outline().Elements().Count(), 3);
  EXPECT_EQ(layer.Outline().SizeOfInstructions(), 0);

  // A fresh font, since the first one has been through two failed attempts. Success shows as two
  // elements: the component and the united path.
  TTwoMasterFont other(2);
  TGlyphLayerMaster& quick = other.Layer(0, 0);
  AddCrossingSquares(other, quick);
  ASSERT_FALSE(quick.Issues().ContoursOverlapping().Empty());
  SetTickCountOverride(clock(4999));
  quick.RemoveOverlap();
  SetTickCountOverride(nullptr);
  EXPECT_EQ(quick.Outline().Elements().Count(), 2);
}

TEST(GlyphLayer, SetHasMemberRemoveHintingVisitsEachLayerOnce) {
  TTwoMasterFont font(3);
  AddComponent(font.Layer(1, 0), font.Glyph(2));
  AddComponent(font.Layer(0, 0), font.Glyph(1));
  // Glyph 1 is placed twice, so the walk down from glyph 0 meets the same layer by two routes.
  AddComponent(font.Layer(0, 0), font.Glyph(1), 100);
  // Only the deepest glyph is marked for removal. The call on glyph 0 has to find it through glyph
  // 1 and flag both layers on the way.
  font.Layer(2, 0).DoStateChange({lsRemoveHinting}, {});
  font.Layer(0, 0).SetHasMemberRemoveHinting();
  EXPECT_TRUE(font.Layer(0, 0).States().Contains(lsHasMemberRemoveHinting));
  EXPECT_TRUE(font.Layer(1, 0).States().Contains(lsHasMemberRemoveHinting));
  // The walk leaves lsCustom on the layer it has visited. It stays within one master, so the layer
  // of the other master does not get it.
  EXPECT_TRUE(font.Layer(1, 0).States().Contains(lsCustom));
  EXPECT_FALSE(font.Layer(0, 1).States().Contains(lsCustom));  // another master
}

// Two glyphs that place each other: a damaged font. Nothing may recurse
// without end, and FixCompositeRecursion breaks the cycle.
TEST(GlyphLayer, ComponentCyclesEndAndCanBeBroken) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(0, 1, 100);
  font.AddComponent(1, 0, 200);
  font.AddComponent(2, 0);  // a glyph that merely uses the cycle
  TOutlineBase& outline = font.Outline(0);

  EXPECT_EQ(outline.NumberOfComponentDepth(), 2);
  EXPECT_GE(outline.NumberOfCompositeContours(), 1);
  EXPECT_GE(outline.NumberOfCompositePoints(), 4);
  EXPECT_TRUE(outline.HasOutlines());
  EXPECT_TRUE(outline.ComponentsFormCycle());
  EXPECT_TRUE(font.Outline(2).ComponentsFormCycle());
  // Each way down stops where it meets a glyph it is already inside of.
  EXPECT_EQ(font.Outline(1).BoundingBox(), DoubleRect(200, 0, 210, 10));
  // The glyph one starts from does not count as already entered. Glyph 0 gives its own square,
  // then glyph 1 at 100, then glyph 0 again at 100 + 200 = 300, whose square ends at 310; there
  // glyph 1 is met a second time and the way ends.
  EXPECT_EQ(outline.BoundingBox(), DoubleRect(0, 0, 310, 10));
  TOutlineContours contours;
  font.Outline(2).ConvertToSimple(contours);
  // From glyph 2 the way enters glyph 0, which gives the one square, then glyph 1, and stops on
  // meeting glyph 0 again.
  EXPECT_EQ(contours.Count(), 1);
  font.Outline(2).FlattenComponents();  // left as it is
  EXPECT_EQ(font.Outline(2).GlyphType(), gtComposite);
  // Decomposing does work inside the cycle and, by removing the component, also breaks it. That is
  // why the cycle has to be rebuilt before the next step.
  font.Outline(1).Decompose();
  EXPECT_EQ(font.Outline(1).GlyphType(), gtSimple);

  // Put the cycle back and break it at glyph 1.
  font.Outline(1).Clear();
  font.AddComponent(1, 0, 200);
  TBaseGlyphLayer& layer = *font.Glyph(1)->Layers()[0];
  layer.FixCompositeRecursion();
  // The component that closed the cycle was the only element of glyph 1. Glyph 0 keeps both its
  // square and its component, as the last check shows.
  EXPECT_TRUE(font.Outline(1).IsEmpty());
  EXPECT_FALSE(outline.ComponentsFormCycle());
  font.Glyph(0)->Layers()[0]->FixCompositeRecursion();  // no cycle left: kept
  EXPECT_EQ(outline.Elements().Count(), 2);
}

// Draws nothing and notes each call as text, in order, so that one comparison shows which painter
// method a draw mode led to and with which palette index, line option or units per em.
class TRecordingPainter : public IGlyphPainter {
 public:
  void DrawOutline(TCairoCanvas&, TOutlineBase& aOutline, const TOutlineDrawOptions&,
                   const TOutlinePositionScaleTransformData&) override {
    Calls.push_back("outline");
    LastOutline = &aOutline;
  }
  void DrawColorGlyphs(TCairoCanvas&, TColorGlyphs&, const TOutlineDrawOptions& aOptions,
                       const TOutlinePositionScaleTransformData&, int32_t aPaletteIndex) override {
    Calls.push_back("colour " + std::to_string(aPaletteIndex) + (aOptions.DrawLine ? " lines" : ""));
  }
  void DrawSvgDocument(TCairoCanvas&, TGlyphContainer&, const TOutlineDrawOptions&, const TOutlinePositionScaleTransformData&,
                       int32_t aUnitsPerEm) override {
    Calls.push_back("svg " + std::to_string(aUnitsPerEm));
  }
  void DrawLayerOnBitmap(TBitmap32&, TBaseGlyphLayer&, const TOutlineDrawOptions&,
                         const TOutlinePositionScaleTransformData&) override {
    Calls.push_back("bitmap");
  }

  std::vector<std::string> Calls;
  // Not owned. Its address tells whether the layer's outline or its mask's was passed to the last
  // DrawOutline call.
  TOutlineBase* LastOutline = nullptr;
};

TEST(GlyphLayer, DrawingChoosesThePainterByMode) {
  TTwoMasterFont font(2);
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  TBitmap32 bitmap(4, 4);
  TCairoCanvas canvas(bitmap);
  const TOutlinePositionScaleTransformData transform;
  TOutlineDrawOptions options;
  // Drawing needs a painter: until one is set, the layer throws.
  EXPECT_THROW(layer.DrawOnBitmap(canvas, options, transform), FontException);

  TRecordingPainter painter;
  SetGlyphPainter(&painter);
  layer.DrawOnBitmap(canvas, options, transform);
  layer.DrawMaskOnBitmap(canvas, options, transform);
  EXPECT_EQ(painter.LastOutline, &layer.Mask().Outline());
  // In this mode neither the layer nor its mask reaches the painter, so the two calls below add
  // nothing to the list.
  options.GlyphDrawMode = gdmColorSBIX;
  layer.DrawOnBitmap(canvas, options, transform);
  layer.DrawMaskOnBitmap(canvas, options, transform);
  options.GlyphDrawMode = gdmColorCOLR;
  options.DrawLine = true;
  layer.DrawOnBitmap(canvas, options, transform);  // no palette: nothing
  font.Font().Palettes().AddPalette().AddColor(0xFF000000);
  // DrawLine is true here, yet the entry is a plain "colour 0"; the gdmColorDev call below asks
  // for no lines and gives "colour 0 lines". The mode decides about lines, not the option the
  // caller passed.
  layer.DrawOnBitmap(canvas, options, transform);
  options.GlyphDrawMode = gdmColorDev;
  options.DrawLine = false;
  layer.DrawOnBitmap(canvas, options, transform);
  options.GlyphDrawMode = gdmColorIfAvailable;
  font.Font().GlobalMetrics().UnitsPerEm = 2048;
  // With an SVG document present, gdmColorIfAvailable picks it, and the painter gets the font's
  // units per em, 2048.
  font.Glyph(0)->ColorSVGDocument().WriteBuffer("<svg/>", 6);
  layer.DrawOnBitmap(canvas, options, transform);
  layer.DrawAlpha(bitmap, options, transform);
  // The painter is a local object, so it must be unset before the test ends or a later drawing
  // would use a dangling pointer.
  SetGlyphPainter(nullptr);
  EXPECT_EQ(painter.Calls,
            (std::vector<std::string>{"outline", "outline", "colour 0", "colour 0 lines", "svg 2048", "bitmap"}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
