/*
 * Checks the records that belong to one place in a font's design space: metric values reached by
 * four-letter tags, layers that may or may not be masters, and the holder that keeps such a layer.
 * Values go in through setters, tag deltas or a project stream and come back through named getters
 * and tags, so both views must agree. The layer tests put masters owned by a TFontMasters beside
 * free-standing interpolated layers, because axis edits, AsMaster and the holder treat the two
 * differently.
 */
#include "font/variation/base_layer.h"

#include <gtest/gtest.h>

#include "font/glyph/global_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

TEST(TVariationMetrics, StartsWithAnUprightCaretAndClearsToZero) {
  TVariationMetricsInterpolated metrics(Tuple({}));
  EXPECT_EQ(metrics.CaretSlopeRise(), 1);
  EXPECT_EQ(metrics.VertCaretSlopeRise(), 1);
  for (int32_t i = 0; i < cVariationMetricCount; ++i) {
    const TTag& tag = cVariationMetricTags[size_t(i)];
    // The conditional binds more loosely than ||, so 1 is expected for either caret rise tag and 0
    // for the rest.
    EXPECT_EQ(metrics.Value(tag), tag == TTag("hcrs") || tag == TTag("vcrs") ? 1 : 0) << TagToString(tag);
  }
  // Clear goes further than the constructor: it zeroes the two rises as well, so a cleared record
  // no longer describes an upright caret.
  metrics.Clear();
  EXPECT_EQ(metrics.CaretSlopeRise(), 0);
  EXPECT_EQ(metrics.VertCaretSlopeRise(), 0);
}

TEST(TVariationMetrics, TagsAddressTheFieldsExactly) {
  TVariationMetricsInterpolated metrics(Tuple({}));
  // Pins both ends of the table and one entry between; reordering the tags would break code that
  // goes by index.
  EXPECT_EQ(cVariationMetricTags[0], TTag("hasc"));
  EXPECT_EQ(cVariationMetricTags[27], TTag("undo"));
  EXPECT_EQ(cVariationMetricTags[37], TTag("gsp9"));
  metrics.SetxHeight(500);
  // The setter and the tag reach the same field: 500 set by name plus a delta of 20 for xhgt reads
  // back as 520.
  metrics.ProcessDelta("xhgt", 20);
  metrics.ProcessDelta("cpht", -700);
  metrics.SetUnderlinePosition(-100);
  EXPECT_EQ(metrics.xHeight(), 520);
  EXPECT_EQ(metrics.Value("cpht"), -700);
  EXPECT_EQ(metrics.Value("undo"), -100);
  // Another case, a short tag, an unknown tag: no field.
  for (const TTag& tag : {TTag("XHGT"), TTag("xhg"), TTag("wxyz")}) {
    EXPECT_EQ(metrics.Value(tag), 0);
    metrics.ProcessDelta(tag, 5);
  }
  EXPECT_EQ(metrics.xHeight(), 520);
  // Deltas wrap like the 32-bit values they are added to.
  metrics.SetTypoAscender(2147483647);
  metrics.ProcessDelta("hasc", 1);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value
  // cannot be spelled as one negated int literal.
  EXPECT_EQ(metrics.TypoAscender(), -2147483647 - 1);

  metrics.SetGasp(3, 8);
  EXPECT_EQ(metrics.GetGasp(3), 8);
  EXPECT_EQ(metrics.Value("gsp3"), 8);
  EXPECT_EQ(metrics.gsp3(), 8);
  // Indexes outside 0 to 9 are ignored on writing and read as 0. That GetGasp(9) is still 0 shows
  // that 10 was dropped and not clamped to the last entry.
  metrics.SetGasp(10, 9);
  metrics.SetGasp(-1, 9);
  EXPECT_EQ(metrics.GetGasp(10), 0);
  EXPECT_EQ(metrics.GetGasp(-1), 0);
  EXPECT_EQ(metrics.GetGasp(9), 0);

  TVariationMetricsInterpolated copy(Tuple({}));
  copy.Assign(metrics);
  EXPECT_EQ(copy.xHeight(), 520);
  EXPECT_EQ(copy.GetGasp(3), 8);
}

TEST(TVariationMetrics, ProjectStreamNamesEveryValueByItsTag) {
  TVariationMetricsInterpolated metrics(Tuple({}));
  metrics.SetCapHeight(700);
  metrics.SetGasp(9, 3);
  TMemoryStream stream;
  metrics.SaveToProjectStream(stream);
  // A 4-byte count, then 38 pairs of a 4-byte tag and a 4-byte value, 308 bytes in all.
  EXPECT_EQ(stream.Size(), 4 + 38 * 8);
  TVariationMetricsInterpolated read(Tuple({}));
  // Writing leaves the position at the end, so the stream must be rewound before it can be read.
  stream.SetPosition(0);
  read.LoadFromProjectStream(stream);
  EXPECT_EQ(read.CapHeight(), 700);
  EXPECT_EQ(read.GetGasp(9), 3);
  EXPECT_EQ(read.CaretSlopeRise(), 1);

  // A record naming only hasc and xhgt (and one unknown tag) leaves every
  // other value 0, the caret rises included.
  TMemoryStream partial;
  WriteInt32(partial, 3);
  WriteTag(partial, "hasc");
  WriteInt32(partial, 800);
  WriteTag(partial, "zzzz");
  WriteInt32(partial, 1);
  WriteTag(partial, "xhgt");
  WriteInt32(partial, 480);
  partial.SetPosition(0);
  // The same object still holds the cap height of 700 from the first load; reading 0 afterwards
  // shows that loading resets the fields that the stream does not name.
  read.LoadFromProjectStream(partial);
  EXPECT_EQ(read.TypoAscender(), 800);
  EXPECT_EQ(read.xHeight(), 480);
  EXPECT_EQ(read.CaretSlopeRise(), 0);
  EXPECT_EQ(read.CapHeight(), 0);

  TMemoryStream cut;
  // The count promises 38 pairs but none follow. The load must fail without touching the record,
  // so the 800 read before is still there.
  WriteInt32(cut, 38);
  cut.SetPosition(0);
  EXPECT_THROW(read.LoadFromProjectStream(cut), EReadError);
  EXPECT_EQ(read.TypoAscender(), 800);
}

TEST(TMetricsExtended, CopiesAndStreamsItsFourValues) {
  TVariationMetricsExInterpolated metrics(Tuple({}));
  metrics.SetAscender(900);
  metrics.SetDescender(-250);
  metrics.SetLineGap(90);
  metrics.SetItalicAngle(-12.5);
  TMemoryStream stream;
  metrics.SaveToProjectStream(stream);
  // This record has a fixed layout without tags: four pairs of 8 bytes would already take 32.
  EXPECT_EQ(stream.Size(), 20);
  TVariationMetricsExInterpolated read(Tuple({}));
  stream.SetPosition(0);
  read.LoadFromProjectStream(stream);
  EXPECT_EQ(read.Descender(), -250);
  EXPECT_EQ(read.ItalicAngle(), -12.5);
  TVariationMetricsExInterpolated copy(Tuple({}));
  copy.Assign(metrics);
  EXPECT_EQ(copy.LineGap(), 90);
}

TEST(TBaseLayer, MastersAnswerForThemselvesOtherLayersDoNot) {
  TVariationAxes axes;
  TFontMasters masters(&axes);
  TFontMaster& master = masters.AddDefault();
  master.SetVisible(true);
  EXPECT_TRUE(master.IsMaster());
  EXPECT_EQ(master.AsMaster(), &master);
  // Asked through the base type on purpose: code that knows only a TBaseLayer must still get the
  // master's own answers.
  EXPECT_TRUE(static_cast<TBaseLayer&>(master).IsDefault());
  EXPECT_TRUE(static_cast<TBaseLayer&>(master).IsVisible());

  TLayerInterpolated layer(Tuple({0.5}));
  EXPECT_FALSE(layer.IsMaster());
  EXPECT_FALSE(layer.IsDefault());
  EXPECT_FALSE(layer.IsVisible());
  // Caught by hand instead of with EXPECT_THROW because the class name and the message text are
  // checked too. FAIL ends the test if nothing is thrown.
  try {
    layer.AsMaster();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message(), "Error TBaseLayer.GetAsMaster but no master!");
  }
  // A master's metric record lies at the master but is no master object.
  EXPECT_TRUE(master.Metrics().IsMaster());
  // The record refers to the master's own tuple object, not to an equal copy, so the two cannot
  // disagree about their position.
  EXPECT_EQ(&master.Metrics().Tuple(), &master.Tuple());
  EXPECT_FALSE(master.Metrics().IsDefault());
  EXPECT_THROW(master.Metrics().AsMaster(), Exception);
}

TEST(TBaseLayer, AxisChangesReachOnlyLayersThatAreNoMasters) {
  TVariationAxes axes;
  TFontMasters masters(&axes);
  TFontMaster& master = masters.AddDefault();
  // A master ignores the call made on it directly; TFontMasters changes the axes of its masters
  // itself.
  master.AddVariationAxis(-1);
  EXPECT_EQ(master.Tuple().Count(), 0);

  TLayerInterpolated layer(Tuple({0.5}));
  // An index of -1 appends, while any other index used here inserts at that position; the new axis
  // starts at 0, its default.
  layer.AddVariationAxis(-1);
  EXPECT_EQ(layer.Tuple().Items(), (std::vector<double>{0.5, 0}));
  layer.AddVariationAxis(0);
  EXPECT_EQ(layer.Tuple().Items(), (std::vector<double>{0, 0.5, 0}));
  // The value at index 1 is taken out and put back at index 2, so 0.5 ends up last.
  layer.MoveVariationAxis(1, 2);
  EXPECT_EQ(layer.Tuple().Items(), (std::vector<double>{0, 0, 0.5}));
  layer.DeleteVariationAxis(0);
  EXPECT_EQ(layer.Tuple().Items(), (std::vector<double>{0, 0.5}));
}

TEST(TBaseLayer, CompareGivesTheSignOfTheTupleOrderThenTheNames) {
  TLayerInterpolated a(Tuple({0.5}));
  TLayerInterpolated b(Tuple({-0.5}));
  TLayerInterpolated near(Tuple({0.500001}));
  TLayerInterpolated longer(Tuple({0, 0}));
  EXPECT_EQ(a.Compare(b), 1);
  EXPECT_EQ(b.Compare(a), -1);
  // A difference of 0.000001 is below the resolution of the comparison and counts as equal.
  EXPECT_EQ(a.Compare(near), 0);
  // The number of axes decides before the values do: one axis sorts before two, although 0.5 is
  // greater than the 0 it would be compared with.
  EXPECT_EQ(a.Compare(longer), -1);
  // Differences far beyond the 32-bit range of the scaled value.
  TLayerInterpolated far(Tuple({1e6}));
  TLayerInterpolated farBelow(Tuple({-1e6}));
  EXPECT_EQ(far.Compare(farBelow), 1);
  EXPECT_EQ(farBelow.Compare(far), -1);
}

TEST(TBaseLayerInstance, CopiesInterpolatedLayersAndReferencesMasters) {
  TVariationAxes axes;
  TFontMasters masters(&axes);
  TFontMaster& master = masters.AddDefault();

  TBaseLayerInstance instance;
  EXPECT_EQ(instance.Layer(), nullptr);
  TLayerInterpolated source(Tuple({0.25}));
  instance.SetLayer(&source);
  EXPECT_TRUE(instance.OwnsLayer());
  EXPECT_NE(instance.Layer(), &source);
  // Changing the source must not reach the held copy. Matches compares positions for such layers,
  // so the source at 0.75 no longer matches the copy at 0.25, while another layer at 0.25 does.
  source.Tuple().Put(0, 0.75);
  EXPECT_EQ(instance.Layer()->Tuple()[0], 0.25);
  EXPECT_FALSE(instance.Matches(&source));
  TLayerInterpolated same(Tuple({0.25}));
  EXPECT_TRUE(instance.Matches(&same));
  EXPECT_FALSE(instance.Matches(&master));
  instance.AddVariationAxis(-1);
  EXPECT_EQ(instance.Layer()->Tuple().Count(), 2);

  // Setting the held layer again keeps a valid copy.
  instance.SetLayer(instance.Layer());
  EXPECT_EQ(instance.Layer()->Tuple().Count(), 2);

  TBaseLayerInstance copy;
  // Assign keeps the kind of ownership: an owned layer is copied again, while a referenced master,
  // as further down, stays shared by pointer.
  copy.Assign(instance);
  EXPECT_TRUE(copy.OwnsLayer());
  EXPECT_NE(copy.Layer(), instance.Layer());

  instance.SetLayer(&master);
  EXPECT_FALSE(instance.OwnsLayer());
  EXPECT_EQ(instance.Layer(), &master);
  EXPECT_TRUE(instance.Matches(&master));
  TFontMaster& other = masters.AddMaster();
  EXPECT_FALSE(instance.Matches(&other));  // same place, another master
  EXPECT_FALSE(instance.Matches(&same));   // types differ
  copy.Assign(instance);
  EXPECT_FALSE(copy.OwnsLayer());
  EXPECT_EQ(copy.Layer(), &master);
}

TEST(TVarValueRecord, CopiesAndComparesBothIndexes) {
  TVarValueRecord a;
  a.deltaSetOuterIndex = 2;
  a.deltaSetInnerIndex = 7;
  TVarValueRecord b;
  // A fresh record must not already equal the indexes 2 and 7, or the check after Assign would
  // prove nothing.
  EXPECT_FALSE(b.EqualIndexes(a));
  b.Assign(a);
  EXPECT_TRUE(b.EqualIndexes(a));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
