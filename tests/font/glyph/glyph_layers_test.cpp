/*
 * Checks the set of layers that a glyph keeps, one per font master in a fresh two-master font.
 * Most cases change masters, layers or streams and then read answers the set derives: the default
 * layer, compatibility issues, combined states and the cached interpolator. Where layers are
 * filled by interpolation, a scoped fake usually stands in for the real interpolator, and its log
 * shows how often one was created, prepared, run or destroyed. The stream cases save one glyph's
 * set and usually load it into another glyph of the same font, so both sides share the masters. A
 * saved stream has to be rewound before it is loaded.
 */
#include "font/glyph/glyph_layers.h"

#include <gtest/gtest.h>

#include <string>

#include "font/primitives/big_endian_stream.h"
#include "font/variation/master_reference_list.h"
#include "rtl/work_meter.h"
#include "layer_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TFakeInterpolatorScope;
using layer_test::TTwoMasterFont;
using layer_test::Tuple;
using outline_test::Square;

TEST(GlyphLayers, EveryGlyphGetsOneLayerPerMaster) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  ASSERT_EQ(layers.Count(), 2);
  EXPECT_EQ(layers[0]->Master(), font.Master(0));
  EXPECT_EQ(layers[1]->Master(), font.Master(1));
  EXPECT_EQ(layers.DefaultMaster(), layers[0]);
  EXPECT_EQ(layers.MainOutline(), &layers[0]->Outline());
  EXPECT_TRUE(layers[1]->IsMaster());
  EXPECT_EQ(layers.FindByMaster(font.Master(1)), layers[1]);
  EXPECT_EQ(layers.IndexByLayer(font.Master(1)), 1);
}

// The layer set is not told about the new default master or the ignore marks, yet its answers
// follow both at once, so callers must not hold on to an earlier result. MainOutline depends on
// the same choice and is null once every layer is ignored.
TEST(GlyphLayers, DefaultMasterIsRecomputedOnEveryCall) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  font.Font().FontMasters().SetDefaultMaster(font.Master(1));
  EXPECT_EQ(layers.DefaultMaster(), layers[1]);
  layers[1]->SetIgnore(true);  // no layer of the default master: the first one not ignored
  EXPECT_EQ(layers.DefaultMaster(), layers[0]);
  layers[0]->SetIgnore(true);
  EXPECT_EQ(layers.DefaultMaster(), nullptr);
  EXPECT_EQ(layers.MainOutline(), nullptr);
}

TEST(GlyphLayers, AnEmptySetAnswersNilAndIsCompatible) {
  TFontContainer font;
  TGlyphContainer glyph(font);
  TGlyphLayers& layers = glyph.Layers();
  EXPECT_EQ(layers.DefaultMaster(), nullptr);
  EXPECT_EQ(layers.MainOutline(), nullptr);
  EXPECT_FALSE(layers.CompatibleLayers());  // nothing computed yet
  // Invalidation is what makes the next query compute. With no layers there is nothing to
  // mismatch, so the answer turns from the initial false to true.
  layers.InvalidateCompatibility();
  EXPECT_TRUE(layers.CompatibleLayers());
  EXPECT_TRUE(layers.InterpolationIssues().Empty());
  EXPECT_FALSE(layers.AllowMakeCompatible());
  TAlphaColor color = 0;
  EXPECT_FALSE(layers.SameTagColor(color));
}

// The probes are free-standing layers that belong to no glyph. A probe at tuple 1 finds the bold
// layer because that master sits there, 0.5 finds nothing because no master does, and a null probe
// yields the first layer, which is the default one here.
TEST(GlyphLayers, FindByLayerMatchesMastersByIdentityAndOtherPlacesByTuple) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  TLayerInterpolated bold(Tuple({1}));
  TLayerInterpolated between(Tuple({0.5}));
  EXPECT_EQ(layers.FindByLayer(&bold), layers[1]);
  EXPECT_EQ(layers.FindByLayer(&between), nullptr);
  EXPECT_EQ(layers.FindByLayer(nullptr), layers[0]);
  // The index search does not fall back on the location: the probe itself is not a member of the
  // set, so it gets -1 although FindByLayer matched it.
  EXPECT_EQ(layers.IndexByLayer(&bold), -1);
}

TEST(GlyphLayers, ForceMasterCreatesOnlyMissingLayers) {
  TTwoMasterFont font;
  TFakeInterpolatorScope fake;
  TGlyphLayers& layers = font.Layers();
  TGlyphLayerMaster* bold = layers[1];
  // Cleared first, so that the empty combined states below prove that asking for an existing layer
  // changes nothing.
  layers.ResetStates();
  EXPECT_EQ(layers.ForceMaster(font.Master(1), true), bold);
  EXPECT_TRUE(layers.CalcCombinedStates().Empty());
  EXPECT_EQ(fake.Log.Created, 0);

  // The bold pointer taken above must not be used from here on, since its layer has left the set.
  layers.DeleteMaster(font.Master(1));
  ASSERT_EQ(layers.Count(), 1);
  TGlyphLayerMaster* forced = layers.ForceMaster(font.Master(1), true);
  ASSERT_EQ(layers.Count(), 2);
  EXPECT_EQ(layers[1], forced);
  EXPECT_EQ(fake.Log.Generated, 1);
  // The new layer carries lsInterpolating while it is being filled and loses it afterwards. Its
  // outline changes in that time would otherwise drop the interpolator that is producing them.
  EXPECT_TRUE(fake.Log.InterpolatingSeen);
  EXPECT_FALSE(forced->States().Contains(lsInterpolating));
  EXPECT_EQ(forced->Outline().NumberOfContours(), 1);
  EXPECT_TRUE(layers.States().Contains(lsOutlineChanged));

  // Into an empty set the new layer stays empty and no interpolator is made.
  layers.DeleteMaster(font.Master(0));
  layers.DeleteMaster(font.Master(1));
  TGlyphLayerMaster* first = layers.ForceMaster(font.Master(0), true);
  EXPECT_EQ(first->Outline().NumberOfContours(), 0);
  // The log counts over the whole life of the fake, so this 1 is still the interpolator of the
  // earlier fill and not a new one.
  EXPECT_EQ(fake.Log.Created, 1);
}

// The interpolator is cached between calls, and only edits to its source outlines may discard it.
// Each step makes one kind of edit and then asks whether the cached object survived.
TEST(GlyphLayers, TheInterpolatorIsDroppedByMainOutlineChangesOnly) {
  TTwoMasterFont font;
  TFakeInterpolatorScope fake;
  TGlyphLayers& layers = font.Layers();
  TGlyphLayerMaster& bold = *layers[1];
  layers.GetInterpolator();
  EXPECT_EQ(fake.Log.Prepared, 1);

  bold.Mask().Outline().Elements().AddPath(Square(0, 0, 10));  // the mask: kept
  EXPECT_TRUE(layers.HasInterpolator());
  bold.Metrics().InitAW(250);  // the metrics: kept
  EXPECT_TRUE(layers.HasInterpolator());
  // The first set holds the states to add and the second the states to remove, so this call raises
  // the flag and the later one with swapped arguments clears it.
  bold.DoStateChange({lsInterpolating}, {});
  bold.Outline().Elements().AddPath(Square(0, 0, 10));  // while interpolating: kept
  EXPECT_TRUE(layers.HasInterpolator());
  bold.DoStateChange({}, {lsInterpolating});
  EXPECT_EQ(fake.Log.Destroyed, 0);

  bold.Outline().MoveOutline(5, 0);
  EXPECT_FALSE(layers.HasInterpolator());
  EXPECT_EQ(fake.Log.Destroyed, 1);
  EXPECT_TRUE(bold.States().Contains(lsOutlineChanged));

  // Copying a layer counts as a change of the whole set.
  layers.GetInterpolator();
  // The interpolator has to be requested again just before this, or its absence would only show
  // the earlier drop. The source layer has no contours, so the copy also removes the one that bold
  // had gained.
  bold.CopyFrom(*layers[0]);
  EXPECT_FALSE(layers.HasInterpolator());
  EXPECT_EQ(bold.Outline().NumberOfContours(), 0);
}

TEST(GlyphLayers, AFailingInterpolatorLeavesTheLayersAsTheyWere) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  // The factory is a global setting that outlives this test. The checks below use EXPECT and not
  // ASSERT, so a failure still reaches the reset at the end and later tests do not inherit the
  // throwing factory.
  SetGlyphLayerInterpolatorFactory([](TVariationAxes&, TGlyphLayers&) -> std::unique_ptr<IGlyphLayerInterpolator> {
    throw FontException("no interpolator here");
  });
  EXPECT_THROW(layers.GetInterpolator(), FontException);
  // Reinterpolation clears the ignore mark again when filling fails.
  EXPECT_THROW(layers.Reinterpolate(font.Master(1)), FontException);
  SetGlyphLayerInterpolatorFactory(nullptr);
  EXPECT_FALSE(layers[1]->Ignore());
  EXPECT_EQ(layers.Count(), 2);
}

TEST(GlyphLayers, ForceIntersectionsFillsEveryMissingMasterFromOneInterpolator) {
  TTwoMasterFont font;
  TFakeInterpolatorScope fake;
  TGlyphLayers& layers = font.Layers();
  layers.DeleteMaster(font.Master(1));
  // Together with the deleted bold layer this leaves two masters without a layer, one at the end
  // of the axis and one between, hence one interpolator created but two outlines generated.
  TFontMaster& third = font.Font().FontMasters().AddMaster(Tuple({0.5}));
  layers.ResetStates();
  layers.ForceIntersections();
  ASSERT_EQ(layers.Count(), 3);
  // New layers end up in the order of the masters: the default, the bold one, then the one just
  // added.
  EXPECT_EQ(layers[1]->Master(), font.Master(1));
  EXPECT_EQ(layers[2]->Master(), &third);
  EXPECT_EQ(fake.Log.Created, 1);
  EXPECT_EQ(fake.Log.Generated, 2);
  EXPECT_TRUE(layers.States().Contains(lsOutlineChanged));
}

// The search of a glyph's layer by master visits the layers before the one
// it finds, every layer when the master has none: a glyph of many masters
// is searched for each of them by the imports and saves of variable fonts.
TEST(GlyphLayers, TheSearchByMasterIsChargedForTheLayersItVisits) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  // The thirty new masters sit at 0.025 to 0.75, clear of the existing ones at 0 and 1, and their
  // layers are left unfilled because the second argument is false. With the two original layers
  // that makes 32.
  for (int i = 1; i <= 30; ++i) layers.ForceMaster(&font.Font().FontMasters().AddMaster(Tuple({i / 40.0})), false);
  // This master is added after the loop and gets no layer, so a search for it has to pass all 32
  // before it can answer null.
  TFontMaster& unlayered = font.Font().FontMasters().AddMaster(Tuple({0.9}));
  ASSERT_EQ(layers.Count(), 32);
  const struct {
    TFontMaster* Master;
    int64_t Visited;  // at least
  } kSearches[] = {{font.Master(0), 1}, {font.Master(20), 21}, {&unlayered, 32}};
  for (const auto& search : kSearches) {
    SCOPED_TRACE(search.Visited);
    // The meter counts the work done during its lifetime, so each search needs its own. The bounds
    // are minimums: the layer at index 20 costs at least 21 visits, itself included.
    const TWorkMeter counting(TWorkMeter::Unbounded());
    EXPECT_EQ(layers.FindByMaster(search.Master) == nullptr, search.Master == &unlayered);
    EXPECT_GE(counting.CountOf(wkVisit, TWorkStep::GlyphLayers), search.Visited);
  }
}

// Pointers to a layer stay valid across a reinterpolation, because the outline is replaced inside
// the same object. The layer was empty before, so its one contour comes from the fake, and no
// interpolator built from the old sources stays cached.
TEST(GlyphLayers, ReinterpolateRefillsTheLayerInPlace) {
  TTwoMasterFont font;
  TFakeInterpolatorScope fake;
  TGlyphLayers& layers = font.Layers();
  TGlyphLayerMaster* bold = layers[1];
  EXPECT_EQ(layers.Reinterpolate(font.Master(1)), bold);
  EXPECT_EQ(layers[1], bold);
  EXPECT_FALSE(bold->Ignore());
  EXPECT_EQ(bold->Outline().NumberOfContours(), 1);
  EXPECT_FALSE(layers.HasInterpolator());
}

TEST(GlyphLayers, OutlineChangesFlagTheCompatibilityResults) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  // Only the first layer gets a contour, so the layers differ in their number of elements and the
  // issue is lciOutlines alone.
  layers[0]->Outline().Elements().AddPath(Square(0, 0, 100));
  EXPECT_EQ(layers.InterpolationIssues(), TInterpolationIssues{lciOutlines});
  EXPECT_FALSE(layers.CompatibleLayers());
  EXPECT_FALSE(layers[1]->CompatibleOutlines());
  EXPECT_TRUE(layers.AllowMakeCompatible());

  // The second square is shifted by 10 units, which does not matter: compatibility concerns the
  // structure of the outlines and not their coordinates.
  layers[1]->Outline().Elements().AddPath(Square(10, 0, 100));
  EXPECT_TRUE(layers.InterpolationIssues().Empty());
  EXPECT_TRUE(layers.CompatibleLayers());

  // A layer whose outline is changed behind the set's back is noticed
  // through the combined states.
  layers[1]->Outline().Elements().Element(0)->AsPath()->Contour().Delete(0);
  EXPECT_TRUE(layers.InterpolationIssues().Empty());  // still the cached answer
  layers[1]->DoStateChange({lsOutlineChanged}, {});
  // This call gathers the states of the layers, and on finding a changed outline it makes the
  // cached issues stale. The state change by itself is not shown to be enough.
  layers.CalcCombinedStates();
  // The second contour now has one point fewer than the first, so the contour mismatch is reported
  // beside the general outline issue.
  EXPECT_EQ(layers.InterpolationIssues(), (TInterpolationIssues{lciOutlines, lciOutlineContourMismatch}));
}

TEST(GlyphLayers, DeleteVarLayersKeepsTheDefaultMastersLayersInOrder) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  // A master may have more than one layer. The set is now default, bold, extra, and removing the
  // bold layer must leave the other two in that order.
  TGlyphLayerMaster* extra = layers.AddMaster(font.Master(0));
  TGlyphLayerMaster* first = layers[0];
  layers.DeleteVarLayers();
  ASSERT_EQ(layers.Count(), 2);
  EXPECT_EQ(layers[0], first);
  EXPECT_EQ(layers[1], extra);
}

TEST(GlyphLayers, TagQueries) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  TAlphaColor color = 0;
  EXPECT_FALSE(layers.HasTags());
  EXPECT_FALSE(layers.SameTagColor(color));
  layers[0]->TagObject().SetTagColor(0xFF112233);
  EXPECT_TRUE(layers.HasTags());
  EXPECT_FALSE(layers.SameTagColor(color));  // one layer untagged
  layers[1]->TagObject().SetTagColor(0xFF112233);
  EXPECT_TRUE(layers.SameTagColor(color));
  EXPECT_EQ(color, 0xFF112233u);
  layers[1]->TagObject().SetTagColor(0xFF445566);
  EXPECT_FALSE(layers.SameTagColor(color));
  // Tagging a layer also marks the glyph that owns it as changed.
  EXPECT_TRUE(font.Glyph(0)->States().Contains(gsTagChanged));
  layers.ClearTags();
  EXPECT_FALSE(layers.HasTags());
}

TEST(GlyphLayers, HasMemberChangesSeesChangedLayerStates) {
  TTwoMasterFont font;
  TGlyphLayers& layers = font.Layers();
  layers.ResetStates();
  EXPECT_FALSE(layers.HasMemberChanges());
  layers[1]->DoStateChange({lsOutlineChanged}, {});
  EXPECT_TRUE(layers.HasMemberChanges());
}

TEST(GlyphLayers, Ll14CopyKeepsOrderMastersAndSinglePrecision) {
  TTwoMasterFont font(2);
  TGlyphLayers& source = font.Layers(0);
  // With the bold layer first, the default layer is no longer at index 0, so the load has to
  // restore order and masters separately.
  source.Exchange(0, 1);  // the bold layer first
  source[0]->Outline().Elements().AddPath(Square(0, 0, 50));
  source[0]->Metrics().InitAW(500.3);
  source[1]->Mask().Outline().Elements().AddPath(Square(5, 5, 5));
  source[1]->TagObject().SetTagIndex(2);
  TMemoryStream stream;
  source.SaveToStreamLL14(stream);

  TGlyphLayers& target = font.Layers(1);
  stream.SetPosition(0);
  target.LoadGlyphFromStreamLL14(stream, 10);
  EXPECT_EQ(stream.Position(), stream.Size());
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target[0]->Master(), font.Master(1));
  EXPECT_EQ(target[1]->Master(), font.Master(0));
  EXPECT_EQ(target[0]->Outline().NumberOfContours(), 1);
  // The width passes through a 32-bit float, and this is the value nearest to 500.3 in that
  // format, so an exact comparison is right.
  EXPECT_EQ(target[0]->Metrics().ValueAW(), 500.29998779296875);
  EXPECT_EQ(target[1]->Mask().Outline().NumberOfContours(), 1);
  EXPECT_EQ(target[1]->TagObject().TagIndex(), 2);
  EXPECT_EQ(target.DefaultMaster(), target[1]);
}

TEST(GlyphLayers, Ll14LoadRefusesAnUnknownMasterAndKeepsWhatItRead) {
  TTwoMasterFont font(2);
  TMemoryStream stream;
  font.Layers(0).SaveToStreamLL14(stream);
  // The second layer's master position becomes 7.
  stream.SetPosition(4);
  const int32_t first = ReadInt32(stream);
  EXPECT_EQ(first, 0);
  // The stream starts with the layer count, then has a master position before each layer record.
  // Saving the unchanged layer writes the same bytes over themselves, which leaves the stream
  // exactly at the second master position.
  font.Layers(0)[0]->SaveToStreamLL14(stream);  // skip the first record
  WriteInt32(stream, 7);
  stream.SetPosition(0);
  EXPECT_THROW(font.Layers(1).LoadGlyphFromStreamLL14(stream, 10), EArgumentOutOfRangeException);
  // The glyph began with two layers, so a count of 1 shows that loading clears the set first and
  // then keeps the records read before the error.
  EXPECT_EQ(font.Layers(1).Count(), 1);

  TMemoryStream damaged;
  // A count of a million with no data behind it must end in a read error.
  WriteInt32(damaged, 1000000);
  damaged.SetPosition(0);
  EXPECT_THROW(font.Layers(1).LoadGlyphFromStreamLL14(damaged, 10), EReadError);
}

TEST(GlyphLayers, UndoAndOutlineFormsRestoreLayers) {
  TTwoMasterFont font(2);
  TGlyphLayers& layers = font.Layers(0);
  layers[1]->Outline().Elements().AddPath(Square(0, 0, 20));
  // The master is marked before the undo data is written, and its layer is then deleted and
  // expected back from that data.
  font.Master(1)->MarkForDeletion();
  TMemoryStream undo;
  layers.SaveToUndoStreamMasters(undo);
  TMemoryStream outlines;
  layers.OutlinesSaveToStream(outlines);

  layers.DeleteMaster(font.Master(1));
  TFakeInterpolatorScope fake;
  // Both caches are filled while only one layer exists, so the checks after loading can tell a
  // fresh answer from a leftover one.
  layers.GetInterpolator();
  layers.InterpolationIssues();
  undo.SetPosition(0);
  layers.LoadFromUndoStreamMasters(undo);
  // The restored layer is a new source: the caches are stale.
  EXPECT_FALSE(layers.HasInterpolator());
  EXPECT_EQ(layers.InterpolationIssues(), TInterpolationIssues{lciOutlines});
  ASSERT_EQ(layers.Count(), 2);
  EXPECT_EQ(layers[1]->Master(), font.Master(1));
  EXPECT_EQ(layers[1]->Outline().NumberOfContours(), 1);

  TGlyphLayers& other = font.Layers(1);
  outlines.SetPosition(0);
  // The outline form puts its outlines into the layers that the other glyph already has: the first
  // stays empty and the second receives the contour.
  other.OutlinesLoadFromStream(outlines);
  EXPECT_EQ(other[0]->Outline().NumberOfContours(), 0);
  EXPECT_EQ(other[1]->Outline().NumberOfContours(), 1);
}

TEST(GlyphLayers, UniversalFormFindsLayersByLocation) {
  TTwoMasterFont font(2);
  TGlyphLayers& source = font.Layers(0);
  source[1]->Outline().Elements().AddPath(Square(0, 0, 20));
  source[1]->Metrics().InitAW(321);
  TMemoryStream stream;
  source.SaveToUniversalStream(stream);

  TGlyphLayers& target = font.Layers(1);
  // The target lacks the bold layer, so loading has to create it. The location in the stream
  // matches an existing master, which is why the font still has two masters afterwards.
  target.DeleteMaster(font.Master(1));
  stream.SetPosition(0);
  target.LoadFromUniversalStream(stream, true, 1, {gpOutline, gpMetrics}, {mpAW});
  EXPECT_EQ(stream.Position(), stream.Size());
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target[1]->Master(), font.Master(1));
  EXPECT_EQ(target[1]->Outline().NumberOfContours(), 1);
  EXPECT_EQ(target[1]->Metrics().ValueAW(), 321);
  EXPECT_EQ(font.Font().FontMasters().Count(), 2);
}

TEST(GlyphLayers, NeedsSimplificationNamesTheMastersOfGlyphsPendingDeletion) {
  TTwoMasterFont font(2);
  // Glyph 1 refers to glyph 0 from its first layer only, and the two calls before the deletion
  // mark differ just in the last argument: false asks about glyphs pending deletion, while true
  // accepts this component without that state.
  TCompositeMember& member = font.Layer(1, 0).Outline().Elements().AddComponent()->Component();
  member.ConnectGlyph(font.Glyph(0));
  TFontMasterReferenceList masters;
  EXPECT_FALSE(font.Layers(1).NeedsSimplification(masters, false));
  EXPECT_TRUE(font.Layers(1).NeedsSimplification(masters, true));
  EXPECT_EQ(masters.Count(), 2);
  font.Glyph(0)->DoStateChange({gsDeletePending}, {});
  EXPECT_TRUE(font.Layers(1).NeedsSimplification(masters, false));
  EXPECT_TRUE(font.Layers(1).HasComponentsMarkedForDeletion());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TTwoMasterFont;

// A cubic S-curve closed by a line: one inflection, placed differently in
// each master so that only one of them would split it by itself.
std::unique_ptr<TContour> SCurve(double aBend) {
  auto contour = std::make_unique<TContour>(bcCubicCFF);
  contour->AddCopy(TTrueTypePoint({0, 0}, true));
  // A bend of 1 puts the control points at x 100 and 300, and 2.5 puts them at 250 and 150, so in
  // the second master they have crossed over.
  contour->AddCopy(TTrueTypePoint({100 * aBend, 300}, false));
  contour->AddCopy(TTrueTypePoint({400 - 100 * aBend, -300}, false));
  contour->AddCopy(TTrueTypePoint({400, 0}, true));
  return contour;
}

TEST(GlyphLayers, QuadraticConversionKeepsTheMastersCompatible) {
  TTwoMasterFont font;
  font.Layer(0, 0).Outline().Elements().AddPath(SCurve(1));
  font.Layer(0, 1).Outline().Elements().AddPath(SCurve(2.5));
  // The whole set is converted in one call so that matching curves are divided alike. Converting
  // each master alone could give different node counts, and the masters could then no longer be
  // interpolated.
  font.Layers().ForceCompatibleCurves(bcQuadraticTTF, 0.5);
  const TContour& regular = font.Layer(0, 0).Outline().Elements().OutlineContours()[0][0];
  const TContour& bold = font.Layer(0, 1).Outline().Elements().OutlineContours()[0][0];
  EXPECT_EQ(regular.BezierCurve(), bcQuadraticTTF);
  EXPECT_EQ(bold.BezierCurve(), bcQuadraticTTF);
  EXPECT_GT(regular.Count(), 4);
  EXPECT_TRUE(regular.CompatibleNodes(bold));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
