/*
 * Checks the collection of font masters and the rules that tie it to the axes. Masters are added
 * at normalized tuples, get user coordinates from the axes, and pass their metrics on by
 * interpolation to new masters and to layers between them. The collection caches a view of its
 * masters, so tests that edit metrics directly call InvalidateInstance before asking for
 * interpolated values. Further tests cover names, sorting, lookup, selection, axis edits,
 * assignment and streams, and how the default master is replaced, protected or cleared.
 */
#include "font/variation/font_masters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "font/container/font_container.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Coordinates are floats on the user scale of the axes, whereas the tuples built below are doubles
// on the normalized scale from -1 to 1.
TVarCoordinates Coordinates(std::initializer_list<float> aValues) {
  TVarCoordinates coordinates;
  coordinates.AddRange(aValues);
  return coordinates;
}

TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

// A font's axes and masters: wght 100/400/900 and wdth 75/100/100.
class FontMasters : public ::testing::Test {
 protected:
  FontMasters() {
    AddAxis("wght", 100, 400, 900);
    // Default and maximum are equal on this axis, so it has no positive side; several tests below
    // depend on that.
    AddAxis("wdth", 75, 100, 100);
  }

  void AddAxis(const char* aTag, double aMin, double aDef, double aMax) {
    TVariationAxis& axis = fAxes.AddVariationAxis(-1);
    axis.InitByTag(aTag);
    axis.minValue = aMin;
    axis.defaultValue = aDef;
    axis.maxValue = aMax;
    fAxes.RebuildIds();
  }

  std::vector<std::vector<float>> AllCoordinates() const {
    std::vector<std::vector<float>> all;
    for (int32_t i = 0; i < fMasters.Count(); ++i) all.push_back(fMasters.Items(i).Coordinates().Items());
    return all;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < fMasters.Count(); ++i) names.push_back(fMasters.Items(i).Name());
    return names;
  }

  // Declared before the masters, which keep a pointer to it: members are built in this order and
  // destroyed in reverse, so the axes outlive the masters.
  TVariationAxes fAxes;
  TFontMasters fMasters{&fAxes};
};

TEST_F(FontMasters, AddDefaultMakesTheSelectedPrimaryDefaultMaster) {
  TFontMaster& master = fMasters.AddDefault();
  EXPECT_EQ(master.Tuple().Items(), (std::vector<double>{0, 0}));
  EXPECT_EQ(master.Coordinates().Items(), (std::vector<float>{400, 100}));
  EXPECT_TRUE(master.Selected());
  // The master made here has the complete default state: first in the list, primary, selected and
  // enabled, but not yet visible and without a name.
  EXPECT_TRUE(master.IsPrimary());
  EXPECT_TRUE(master.IsDefault());
  EXPECT_EQ(fMasters.DefaultMaster(), &master);
  EXPECT_EQ(master.Name(), "");
  EXPECT_EQ(master.Metrics().CaretSlopeRise(), 1);
  EXPECT_FALSE(master.Visible());
  EXPECT_TRUE(master.Enabled());
}

TEST_F(FontMasters, ForceMasterFindsOrAddsByTuple) {
  TFontMaster& def = fMasters.AddDefault();
  def.Metrics().SetTypoAscender(800);
  def.MetricsEx().SetItalicAngle(-3);

  // About 0.00003 on the weight axis, too little to count as another place, so the default is
  // found and nothing is added.
  TVarTuple almost = Tuple({0.5 / 16384, 0});
  EXPECT_EQ(&fMasters.ForceMaster(almost, false), &def);
  EXPECT_EQ(fMasters.Count(), 1);

  TVarTuple onAxis = Tuple({0.5, 0});
  TFontMaster& bold = fMasters.ForceMaster(onAxis, false);
  EXPECT_EQ(fMasters.Count(), 2);
  EXPECT_TRUE(bold.IsPrimary());
  // Weight 0.5 lies halfway from the default to the maximum: 400 + 0.5 * (900 - 400) = 650. Width
  // stays at its default of 100.
  EXPECT_EQ(bold.Coordinates().Items(), (std::vector<float>{650, 100}));
  // Interpolated from masters that all carry the default's values.
  EXPECT_EQ(bold.Metrics().TypoAscender(), 800);
  EXPECT_EQ(bold.MetricsEx().ItalicAngle(), -3);
  EXPECT_EQ(bold.ItemIndex(), 1);

  TVarTuple offAxis = Tuple({0.5, -0.5});
  // Away from the default on both axes and at the end of neither, so this master is intermediate,
  // unlike the one before, which leaves the default on one axis only.
  EXPECT_EQ(fMasters.ForceMaster(offAxis, false).LayerType(), ltIntermediateMaster);

  // The width axis has no range above its default: 0.7 there is neutral.
  TVarTuple neutral = Tuple({0.5, 0.7});
  EXPECT_EQ(&fMasters.ForceMaster(neutral, true), &bold);
  // The neutralised position is also written back into the caller's tuple, so a caller that needs
  // its original values must pass a copy.
  EXPECT_EQ(neutral.Items(), (std::vector<double>{0.5, 0}));
}

TEST_F(FontMasters, MetricsInterpolateBetweenDifferingMasters) {
  TFontMaster& def = fMasters.AddDefault();
  def.Metrics().SetTypoAscender(700);
  TVarTuple heavy = Tuple({1, 0});
  TFontMaster& black = fMasters.AddMaster(heavy);
  EXPECT_EQ(black.Metrics().TypoAscender(), 700);  // copied from the default
  EXPECT_FALSE(fMasters.HasVariableMetrics());
  black.Metrics().SetTypoAscender(800);
  EXPECT_FALSE(fMasters.HasVariableMetrics());  // the cached view of the masters
  // Metrics edited through a master's own setters do not refresh the cache, so it has to be
  // dropped before the next question.
  fMasters.InvalidateInstance();
  EXPECT_TRUE(fMasters.HasVariableMetrics());

  TVarTuple half = Tuple({0.5, 0});
  TFontMaster& between = fMasters.ForceMaster(half, false);
  EXPECT_EQ(between.Metrics().TypoAscender(), 750);
  TLayerInterpolated quarter(Tuple({0.25, 0}));
  // A quarter of the way from 700 to 800 gives 725. The master just added at 0.5 does not change
  // that, because its 750 lies on the same line.
  EXPECT_EQ(fMasters.MetricsNeeded(quarter)->Metrics().TypoAscender(), 725);
  // Removed so that the sums below depend on the default and the black master alone.
  fMasters.DeleteMaster(fMasters.IndexOf(&between));
  fMasters.InvalidateInstance();

  // Sums are rounded once, halves to even: 2.5 adds 2.
  black.Metrics().SetTypoAscender(705);
  fMasters.InvalidateInstance();
  TLayerInterpolated middle(half);
  EXPECT_EQ(fMasters.MetricsNeeded(middle)->Metrics().TypoAscender(), 702);

  // A disabled or intermediate master takes no part.
  black.SetEnabled(false);
  // With the heavy master disabled only the default is left, so nothing can vary and each place
  // gets 700.
  fMasters.InvalidateInstance();
  EXPECT_FALSE(fMasters.HasVariableMetrics());
  EXPECT_EQ(fMasters.MetricsNeeded(middle)->Metrics().TypoAscender(), 700);

  // Only the x-height differs: the metrics vary.
  black.SetEnabled(true);
  // Copying the default's metrics first takes the ascender difference away, so the x-height alone
  // is what varies.
  black.Metrics().Assign(def.Metrics());
  black.Metrics().SetxHeight(def.Metrics().xHeight() + 10);
  fMasters.InvalidateInstance();
  EXPECT_TRUE(fMasters.HasVariableMetrics());

  // Italic angles are not rounded; differences below half a degree are
  // dropped.
  black.Metrics().Assign(def.Metrics());
  black.MetricsEx().SetItalicAngle(0.4);
  fMasters.InvalidateInstance();
  EXPECT_EQ(fMasters.MetricsNeeded(middle)->MetricsEx().ItalicAngle(), def.MetricsEx().ItalicAngle());
  def.MetricsEx().SetItalicAngle(0);
  black.MetricsEx().SetItalicAngle(-11);
  fMasters.InvalidateInstance();
  // Half of -11, with the fraction kept; the whole-number metrics above would have been rounded.
  EXPECT_DOUBLE_EQ(fMasters.MetricsNeeded(middle)->MetricsEx().ItalicAngle(), -5.5);

  TFontMasters empty(&fAxes);
  TVariationMetricsInterpolated metrics(half);
  TVariationMetricsExInterpolated metricsEx(half);
  // Without a default master there is nothing to start the interpolation from, so this raises
  // instead of returning zeros.
  EXPECT_THROW(empty.InterpolateMetrics(metrics, metricsEx), FontException);
}

// A new master's metric values are interpolated from every master there is
// when it is made: one forced after another has that one among its sources
// (a primary master changes the regions of the others), whether the masters
// are forced one at a time, in one reading or as one batch. Masters at
// wght+ (800), wdth- (600) and, where said, the primary corner between
// them (1000) beside the default (700); the masters forced, in order, and
// the values each gets.
TEST_F(FontMasters, AForcedMasterIsInterpolatedFromEveryMasterThereIs) {
  // Varying false gives each master 700, and Corner says whether the one at full weight and least
  // width exists. Values holds the expected ascender for the tuple at the same index of Forced.
  struct TCase {
    const char* Name;
    bool Varying;
    bool Corner;
    std::vector<std::vector<double>> Forced;
    std::vector<int32_t> Values;
  };
  // In the first case (0.5, 0) gets 750. At (0.5, -1) the sum is then 700 + 50 - 100 = 650,
  // because the corner's region now begins at weight 0.5 and adds nothing there. If the first
  // forced master were left out of the sources, the corner would add half of its 300 and the
  // result would be 800.
  const TCase cases[] = {
      {"an intermediate after a primary", true, true, {{0.5, 0}, {0.5, -1}}, {750, 650}},
      {"two primaries, then between them", true, true, {{0, -0.5}, {1, -0.5}, {0.5, -0.5}}, {650, 750, 700}},
      {"a primary, then two intermediates", true, true, {{0.5, 0}, {0.5, -0.5}, {0.25, -1}}, {750, 700, 625}},
      {"primaries on the axes alone", true, false, {{0.5, 0}, {0, -0.5}, {0.5, -1}, {0.25, -0.5}}, {750, 650, 650, 675}},
      {"nothing varies", false, true, {{0.5, 0}, {0.5, -1}, {0.25, -0.5}}, {700, 700, 700}},
  };
  enum TWay { OneAtATime, InAReading, AsABatch };
  for (const TCase& c : cases) {
    for (const TWay way : {OneAtATime, InAReading, AsABatch}) {
      // Names the case and the way in failure messages, as the same checks run for each
      // combination.
      SCOPED_TRACE(std::string(c.Name) +
                   (way == OneAtATime ? ", one at a time" : way == InAReading ? ", in a reading" : ", as a batch"));
      TFontMasters masters(&fAxes);
      TFontMaster& def = masters.AddDefault();
      for (auto [x, y, value] : {std::tuple{0.0, 0.0, 700}, {1.0, 0.0, 800}, {0.0, -1.0, 600}, {1.0, -1.0, 1000}}) {
        if (x != 0 && y != 0 && !c.Corner) continue;
        // The row at the origin stands for the default, which exists already; the other rows add a
        // master.
        TFontMaster& master = x == 0 && y == 0 ? def : masters.AddMaster(Tuple({x, y}));
        master.Metrics().SetTypoAscender(c.Varying ? value : 700);
        master.MetricsEx().SetAscender(c.Varying ? value : 700);
      }
      // The values were set directly on the masters, so the cached view has to go before anything
      // is interpolated from them.
      masters.InvalidateInstance();
      // Sized once and not resized afterwards, so the pointers to its elements collected for the
      // batch stay valid.
      std::vector<TVarTuple> forced(c.Forced.size());
      for (size_t i = 0; i < forced.size(); ++i)
        for (const double v : c.Forced[i]) forced[i].Add(v);
      if (way == AsABatch) {
        TVarTupleRefs batch;
        for (TVarTuple& tuple : forced) batch.Add(&tuple);
        masters.ForceMasters(batch, false);
      } else {
        // The scope is opened in one of the ways only and closes with this block, so the reading
        // is over before the masters are checked.
        std::optional<TMasterReadingScope> reading;
        if (way == InAReading) reading.emplace(&masters);
        for (const TVarTuple& tuple : forced) {
          // ForceMaster can rewrite the tuple it is given, so it works on a copy and the list
          // stays as the case gave it.
          TVarTuple copy;
          copy.Assign(tuple);
          masters.ForceMaster(copy, false);
        }
      }
      const int32_t before = c.Corner ? 4 : 3;
      // Asserted, not just expected: the loop below indexes up to this count and must not run past
      // the end.
      ASSERT_EQ(masters.Count(), before + static_cast<int32_t>(forced.size()));
      for (size_t i = 0; i < forced.size(); ++i) {
        const TFontMaster& master = masters.Items(before + static_cast<int32_t>(i));
        EXPECT_EQ(master.Tuple().Items(), c.Forced[i]) << i;
        EXPECT_EQ(master.Metrics().TypoAscender(), c.Values[i]) << i;
        EXPECT_EQ(master.MetricsEx().Ascender(), c.Values[i]) << i;
      }
    }
  }
}

TEST_F(FontMasters, MetricsNeededReferencesAPrimaryMastersOwnRecords) {
  TFontMaster& def = fMasters.AddDefault();
  def.Metrics().SetCapHeight(700);
  {
    std::unique_ptr<TMetricsInstance> instance = fMasters.MetricsNeeded(def);
    EXPECT_FALSE(instance->OwnsLayer());
    EXPECT_EQ(&instance->Metrics(), &def.Metrics());
  }
  // The instance has been destroyed by now. It only referenced the record, so the master must
  // still have its own.
  EXPECT_EQ(def.Metrics().CapHeight(), 700);

  // There is no master at weight -0.5, so the instance owns interpolated records placed at the
  // layer's tuple. With the default as the only source they carry its 700.
  TLayerInterpolated elsewhere(Tuple({-0.5, 0}));
  std::unique_ptr<TMetricsInstance> interpolated = fMasters.MetricsNeeded(elsewhere);
  EXPECT_TRUE(interpolated->OwnsLayer());
  EXPECT_EQ(interpolated->Metrics().CapHeight(), 700);
  EXPECT_EQ(interpolated->Metrics().LayerType(), ltInterpolated);
  EXPECT_EQ(interpolated->Metrics().Tuple().Items(), (std::vector<double>{-0.5, 0}));
}

TEST_F(FontMasters, ForceIntersectionsAddsAMasterAtEveryMissingCombination) {
  TFontMaster& def = fMasters.AddDefault();
  def.Metrics().SetxHeight(500);
  // The three arguments are the lowest, default and highest coordinates. Width has the same
  // default and maximum, so 3 * 2 = 6 places remain, of which the default master already holds
  // one.
  fMasters.ForceIntersections(Coordinates({100, 75}), Coordinates({400, 100}), Coordinates({900, 100}));
  // The default stays first and five masters follow, with weight as the outer loop and width as
  // the inner one.
  const std::vector<std::vector<float>> expected = {{400, 100}, {100, 75}, {100, 100},
                                                    {400, 75},  {900, 75}, {900, 100}};
  EXPECT_EQ(AllCoordinates(), expected);
  for (int32_t i = 0; i < fMasters.Count(); ++i) {
    const TFontMaster& master = fMasters.Items(i);
    EXPECT_TRUE(master.IsPrimary()) << i;
    EXPECT_EQ(master.ItemIndex(), i);
    EXPECT_EQ(master.Metrics().xHeight(), 500) << i;
    if (i > 0) {
      EXPECT_EQ(master.Name(), "");
    }
  }
  // Both axes are at their minimum, 100 and 75, which is -1 on the normalized scale.
  EXPECT_EQ(fMasters.Items(1).Tuple().Items(), (std::vector<double>{-1, -1}));

  // Without used axes nothing happens.
  TVariationAxes none;
  TFontMasters empty(&none);
  empty.ForceIntersections(Coordinates({}), Coordinates({}), Coordinates({}));
  EXPECT_EQ(empty.Count(), 0);
}

TEST_F(FontMasters, UniqueNames) {
  fMasters.AddDefault();
  for (int32_t i = 0; i < 3; ++i) fMasters.AddMaster();
  const char* names[] = {"Regular", "Bold", "Bold", "Regular"};
  for (int32_t i = 0; i < 4; ++i) fMasters.Items(i).SetName(names[i]);
  fMasters.ForceUniqueNames();
  // The first holder of a name keeps it, and later ones get the lowest free number in list order.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Regular", "Bold", "Bold (1)", "Regular (1)"}));

  for (int32_t i = 0; i < 3; ++i) fMasters.Items(i).SetName("Bold");
  fMasters.Items(3).SetName("Light");
  fMasters.ForceUniqueNames();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bold", "Bold (1)", "Bold (2)", "Light"}));

  // Bold, Bold (1) and Bold (2) are taken, so the next number is 3. A free name, as in the second
  // call, is used unchanged.
  fMasters.ForceUniqueName(fMasters.Items(3), "Bold");
  EXPECT_EQ(fMasters.Items(3).Name(), "Bold (3)");
  fMasters.ForceUniqueName(fMasters.Items(0), "Thin");
  EXPECT_EQ(fMasters.Items(0).Name(), "Thin");
}

TEST_F(FontMasters, DeletingTheDefaultHandsOverToTheFirstRemainingMaster) {
  TFontMaster& def = fMasters.AddDefault();
  def.Metrics().SetCapHeight(710);
  TFontMaster& second = fMasters.AddMaster();
  // Made intermediate on purpose, so that the check for a primary master after the deletion shows
  // that taking over as default changed its type.
  fMasters.ForceIntermediate(second);
  fMasters.AddMaster();
  fMasters.DeleteMaster(0);
  ASSERT_EQ(fMasters.Count(), 2);
  EXPECT_EQ(fMasters.DefaultMaster(), &fMasters.Items(0));
  EXPECT_TRUE(fMasters.Items(0).IsPrimary());
  // The 710 was copied from the old default when this master was added, so it outlives that
  // master.
  EXPECT_EQ(fMasters.Items(0).Metrics().CapHeight(), 710);
  EXPECT_EQ(fMasters.Items(1).ItemIndex(), 1);

  // Deleting another master leaves the default where it is.
  TFontMaster* keep = fMasters.DefaultMaster();
  fMasters.DeleteMaster(1);
  EXPECT_EQ(fMasters.DefaultMaster(), keep);
  // One master is left by now, so index 5 is out of range and raises.
  EXPECT_THROW(fMasters.DeleteMaster(5), EArgumentOutOfRangeException);
}

TEST_F(FontMasters, TheLastMasterStaysWhileItIsTheDefault) {
  TFontMaster& def = fMasters.AddDefault();
  // The refusal comes before any change: the master, its place as default and its two coordinates
  // are all still there afterwards.
  EXPECT_THROW(fMasters.DeleteMaster(0), EArgumentOutOfRangeException);
  ASSERT_EQ(fMasters.Count(), 1);
  EXPECT_EQ(fMasters.DefaultMaster(), &def);
  EXPECT_EQ(fMasters.DefaultMaster()->Coordinates().Count(), 2);

  fMasters.AddMaster();
  fMasters.AddMaster();
  fMasters.DeleteNonDefault();
  EXPECT_EQ(fMasters.Count(), 1);
  EXPECT_EQ(fMasters.DefaultMaster(), &def);

  // Unlike the deletions above this removes the default as well. Until a new default is added,
  // AddMaster and the search for neighbours raise.
  fMasters.ClearFull();
  EXPECT_EQ(fMasters.Count(), 0);
  EXPECT_EQ(fMasters.DefaultMaster(), nullptr);
  EXPECT_THROW(fMasters.AddMaster(), FontException);
  EXPECT_THROW(fMasters.FindNextLayer(nullptr), EArgumentOutOfRangeException);
}

TEST_F(FontMasters, DefaultMasterSetterMakesItPrimaryAndRefusesStrangers) {
  fMasters.AddDefault();
  TFontMaster& other = fMasters.AddMaster();
  fMasters.ForceIntermediate(other);
  fMasters.SetDefaultMaster(&other);
  EXPECT_TRUE(other.IsPrimary());
  EXPECT_TRUE(other.IsDefault());
  TFontMasters elsewhere(&fAxes);
  // It lies at the same place on the same axes but belongs to another collection, so it must be
  // refused. Neither failed call may disturb the default chosen before.
  TFontMaster& stranger = elsewhere.AddDefault();
  EXPECT_THROW(fMasters.SetDefaultMaster(&stranger), FontException);
  EXPECT_THROW(fMasters.SetDefaultMaster(nullptr), FontException);
  EXPECT_EQ(fMasters.DefaultMaster(), &other);
}

TEST_F(FontMasters, AssignCopiesTheMastersAndTheDefaultByPosition) {
  fMasters.AddDefault().SetName("Regular");
  TFontMaster& light = fMasters.AddMaster(Tuple({-1, 0}));
  // The default chosen later shares its name with the first master, so finding it again by name in
  // the copy would pick the wrong one.
  light.SetName("Regular");  // a name that is not unique
  light.SetNote("thin strokes");
  light.SetID("L");
  light.SetSelected(true);
  light.Metrics().SetxHeight(480);
  TFontMaster& mid = fMasters.AddMaster(Tuple({0.5, -0.5}));
  fMasters.ForceIntermediate(mid);
  mid.SetColor(0xFF112233);
  fMasters.SetDefaultMaster(&light);

  TFontMasters copy(&fAxes);
  // Gives the copy a master of its own beforehand; the count of 3 shows that Assign replaces the
  // old content instead of appending to it.
  copy.AddDefault();
  copy.Assign(fMasters);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.DefaultMaster(), &copy.Items(1));
  const TFontMaster& copied = copy.Items(1);
  EXPECT_EQ(copied.Note(), "thin strokes");
  EXPECT_EQ(copied.Metrics().xHeight(), 480);
  // ID and selection are left behind, although name, note, colour, type and metrics are meant to
  // travel with the master.
  EXPECT_EQ(copied.ID(), "");
  EXPECT_FALSE(copied.Selected());
  EXPECT_EQ(copied.Coordinates().Items(), (std::vector<float>{100, 100}));
  EXPECT_EQ(copy.Items(2).LayerType(), ltIntermediateMaster);
  EXPECT_EQ(copy.Items(2).Color(), 0xFF112233u);
  // The copied metrics must refer to the tuple of the copied master; a link carried over from the
  // source would point into another collection.
  EXPECT_EQ(&copied.Metrics().Tuple(), &copied.Tuple());
}

TEST_F(FontMasters, FindersAndNeighbours) {
  TFontMaster& def = fMasters.AddDefault();
  def.SetName("Regular");
  def.SetID("R");
  TFontMaster& bold = fMasters.AddMaster(Tuple({1, 0}));
  bold.SetName("Bold");
  // Starts out non-null so that the failed search below visibly resets it to nullptr.
  TFontMaster* found = &def;
  EXPECT_TRUE(fMasters.FindByCoordinates(Coordinates({900, 100}), found));
  EXPECT_EQ(found, &bold);
  // One coordinate against two axes: a list of another length does not match, even though its
  // first value does.
  EXPECT_FALSE(fMasters.FindByCoordinates(Coordinates({900}), found));
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(fMasters.FindByName("Bold", found));
  EXPECT_FALSE(fMasters.FindByName("bold", found));
  EXPECT_TRUE(fMasters.FindByID("R", found));
  EXPECT_EQ(found, &def);
  EXPECT_TRUE(fMasters.FindByLayer(&bold, found));
  // Lies exactly where bold does, yet FindByLayer wants the master object itself and not its
  // position.
  TLayerInterpolated layer(Tuple({1, 0}));
  EXPECT_FALSE(fMasters.FindByLayer(&layer, found));
  EXPECT_TRUE(fMasters.FindByTuple(Tuple({1, 0}), found));
  EXPECT_EQ(found, &bold);

  // Neighbours wrap around at both ends of the list.
  EXPECT_EQ(&fMasters.FindNextLayer(&def), &bold);
  EXPECT_EQ(&fMasters.FindNextLayer(&bold), &def);
  EXPECT_EQ(&fMasters.FindPreviousLayer(&def), &bold);
  // A layer that is not in the collection has no neighbours of its own, so the first master is
  // returned.
  EXPECT_EQ(&fMasters.FindPreviousLayer(&layer), &def);
}

TEST_F(FontMasters, LocationsFindOrCreateMasters) {
  TFontMaster& def = fMasters.AddDefault();
  def.SetName("Regular");
  def.Metrics().SetCapHeight(690);
  TFontMaster& bold = fMasters.AddMaster(Tuple({1, 0}));
  bold.SetName("Bold");

  TDSLocation location;
  location.SetName("Black");
  location.AddAxisValue("wght", 900, luUser, psNone);
  location.AddAxisValue("ZZZZ", 3, luUser, psNone);
  // Axes the font does not have are ignored, and width, which the location leaves out, counts as
  // its default of 100. That leaves weight 900, where bold lies.
  EXPECT_TRUE(bold.MatchLocation(location));
  EXPECT_EQ(fMasters.FindByLocation(location, false), &bold);
  // With true the name has to agree as well, and the master at this place is called Bold, not
  // Black.
  EXPECT_EQ(fMasters.FindByLocation(location, true), nullptr);

  TFontMaster& second = fMasters.AddMaster(Tuple({1, 0}));
  second.SetName("Black");
  // Both masters lie at the location, and the name now picks the later one.
  EXPECT_EQ(fMasters.FindByLocation(location, true), &second);

  TDSLocation light;
  light.SetName("Light");
  // Given in normalized units, so -1 becomes the axis minimum of 100 in the coordinates of the new
  // master.
  light.AddAxisValue("wght", -1, luNormalized, psNone);
  TFontMaster& created = fMasters.ForceByLocation(light, false);
  EXPECT_EQ(fMasters.Count(), 4);
  EXPECT_EQ(created.Name(), "Light");
  EXPECT_EQ(created.Coordinates().Items(), (std::vector<float>{100, 100}));
  EXPECT_EQ(created.Tuple().Items(), (std::vector<double>{-1, 0}));
  EXPECT_EQ(created.Metrics().CapHeight(), 690);
  // The created master took its name from the location, so even a search that includes the name
  // finds it instead of adding a fifth.
  EXPECT_EQ(&fMasters.ForceByLocation(light, true), &created);
}

TEST_F(FontMasters, SortingComparingAndColours) {
  fMasters.AddDefault().SetName("B");
  fMasters.AddMaster(Tuple({-1, 0})).SetName("A");
  fMasters.AddMaster(Tuple({-1, -1})).SetName("C");
  EXPECT_EQ(fMasters.Items(1).Compare(fMasters.Items(0)), -1);
  EXPECT_EQ(fMasters.Items(0).Compare(fMasters.Items(0)), 0);
  fMasters.SortByTags();
  // Sorted by coordinates with weight first: (100, 75), (100, 100), (400, 100). The names play no
  // part here, because the places differ.
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(fMasters.Items(2).ItemIndex(), 2);

  // Coordinates far apart compare by their sign, not by an overflowing
  // product.
  TVarCoordinates far = Coordinates({30000, 100});
  fMasters.Items(0).SetCoordinates(far);
  EXPECT_EQ(fMasters.Items(0).Compare(fMasters.Items(1)), 1);
  EXPECT_EQ(fMasters.Items(1).Compare(fMasters.Items(0)), -1);

  fMasters.ForceColors();
  EXPECT_EQ(fMasters.Items(0).Color(), 0xFFB94030u);
  EXPECT_EQ(fMasters.Items(2).Color(), 0xFF2A3BABu);
  // The colour follows ItemIndex, not the position in the list: this master is still the first but
  // gets another colour.
  fMasters.Items(0).SetItemIndex(23);
  fMasters.Items(0).ForceColor();
  EXPECT_EQ(fMasters.Items(0).Color(), 0xFF5083DEu);
}

TEST_F(FontMasters, SelectionCaretsAndAxisChanges) {
  TFontMaster& def = fMasters.AddDefault();
  fMasters.AddMaster();
  fMasters.AddMaster();
  EXPECT_EQ(fMasters.SingleSelected(), &def);
  TIntegerList selection;
  selection.AddRange({1, 2});
  // With false the list is written to the masters, replacing the earlier selection; with true, as
  // below, the selected indexes are read into the list.
  fMasters.SyncSelection(selection, false);
  // Two masters are selected, so there is no single one to return.
  EXPECT_EQ(fMasters.SingleSelected(), nullptr);
  TIntegerList back;
  fMasters.SyncSelection(back, true);
  EXPECT_EQ(back.Items(), (std::vector<int32_t>{1, 2}));
  // Three masters have the indexes 0 to 2, so 3 raises instead of being skipped.
  selection.Add(3);
  EXPECT_THROW(fMasters.SyncSelection(selection, false), EArgumentOutOfRangeException);
  fMasters.ClearSelection();
  EXPECT_EQ(fMasters.SingleSelected(), nullptr);

  def.Metrics().SetCaretOffset(12);
  fMasters.Items(1).Metrics().SetCaretOffset(12);
  fMasters.Items(1).Metrics().SetCaretSlopeRun(100);
  // The offset is cleared where the caret is upright, with a run of 0, and kept where the run
  // makes it slanted.
  fMasters.NormalizeCaret();
  EXPECT_EQ(def.Metrics().CaretOffset(), 0);
  EXPECT_EQ(fMasters.Items(1).Metrics().CaretOffset(), 12);

  fMasters.AddVariationAxis(1);
  // A new axis gets coordinate 0 in each master, and the tuples grow along with the coordinates.
  EXPECT_EQ(def.Coordinates().Items(), (std::vector<float>{400, 0, 100}));
  EXPECT_EQ(def.Tuple().Count(), 3);
  fMasters.MoveVariationAxis(1, 0);
  EXPECT_EQ(def.Coordinates().Items(), (std::vector<float>{0, 400, 100}));
  fMasters.DeleteVariationAxis(0);
  EXPECT_EQ(def.Coordinates().Items(), (std::vector<float>{400, 100}));
  fMasters.AddVariationAxis(-1);
  EXPECT_EQ(def.Coordinates().Items(), (std::vector<float>{400, 100, 0}));
}

TEST_F(FontMasters, CombinedPropertiesMergeTheSelectedMasters) {
  TFontMaster& def = fMasters.AddDefault();
  def.SetName("Regular");
  def.SetSelected(false);
  // Set before the other masters are added, so that they start with this slope and agree on it.
  def.Metrics().SetCaretSlopeRise(1000);
  def.Metrics().SetCaretSlopeRun(200);
  TFontMaster& bold = fMasters.AddMaster(Tuple({1, 0}));
  bold.SetName("Bold");
  bold.SetNote("n");
  TFontMaster& mid = fMasters.AddMaster(Tuple({0.5, -0.5}));
  fMasters.ForceIntermediate(mid);
  bold.SetSelected(true);
  mid.SetSelected(true);
  // This selected master has a note too, but the merged note is bold's alone and is marked
  // cpSingle, while the caret slope is merged as cpSame.
  mid.SetNote("ignored");

  const TCombinedMasterProperties combined = fMasters.CalcCombinedProperties();
  EXPECT_EQ(combined.fName.fCombined, cpMultiple);
  ASSERT_EQ(combined.fAxesLocation.size(), 2u);
  EXPECT_EQ(combined.fAxesLocation[0].fCombined, cpMultiple);
  // Weight is 900 against 650 and width 100 against 87.5, so neither axis has a common value.
  EXPECT_EQ(combined.fAxesLocation[1].fCombined, cpMultiple);
  EXPECT_EQ(combined.fIncludeMetrics.fCombined, cpMultiple);
  EXPECT_EQ(combined.fInterpolated.fCombined, cpMultiple);
  EXPECT_EQ(combined.fCaretSlope.fCombined, cpSame);
  // The slope is an angle in degrees, negative when leaning right: -atan(200 / 1000) is about
  // -11.31.
  EXPECT_NEAR(combined.fCaretSlope.fValue, -11.30993247, 1e-6);
  EXPECT_EQ(combined.fGaspRange9.fCombined, cpSame);
  EXPECT_EQ(combined.fNote.fCombined, cpSingle);
  EXPECT_EQ(combined.fNote.fValue, "n");
}

TEST_F(FontMasters, ProjectAndUndoStreams) {
  TFontMaster& def = fMasters.AddDefault();
  def.SetName("Regular");
  def.SetNote("note");
  def.Metrics().SetxHeight(510);
  def.MetricsEx().SetAscender(950);
  TFontMaster& bold = fMasters.AddMaster(Tuple({1, 0}));
  bold.SetName("Bold");
  bold.SetVisible(true);
  bold.SetLocked(true);
  bold.SetColor(0xFF010203);
  TFontMaster& mid = fMasters.AddMaster(Tuple({0.5, -0.5}));
  fMasters.ForceIntermediate(mid);
  fMasters.SetDefaultMaster(&bold);

  TMemoryStream stream;
  fMasters.SaveToProjectStream(stream);
  TFontMasters read(&fAxes);
  stream.SetPosition(0);
  read.LoadFromProjectStream(stream);
  ASSERT_EQ(read.Count(), 3);
  // The load has to consume exactly what was written, or whatever follows in a project stream
  // would be read from the wrong place.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(read.DefaultMaster(), &read.Items(1));
  EXPECT_EQ(read.Items(0).Note(), "note");
  EXPECT_EQ(read.Items(0).Metrics().xHeight(), 510);
  EXPECT_EQ(read.Items(0).MetricsEx().Ascender(), 950);
  EXPECT_TRUE(read.Items(1).Visible());
  EXPECT_TRUE(read.Items(1).Locked());
  EXPECT_EQ(read.Items(1).Color(), 0xFF010203u);
  EXPECT_EQ(read.Items(2).LayerType(), ltIntermediateMaster);
  // Coordinates for the tuple (0.5, -0.5): 400 + 0.5 * 500 = 650 and 100 - 0.5 * 25 = 87.5.
  EXPECT_EQ(read.Items(2).Coordinates().Items(), (std::vector<float>{650, 87.5}));
  EXPECT_EQ(read.Items(2).ItemIndex(), 2);

  TMemoryStream cut;
  // Only the last three bytes are missing, so most of the data reads well before the error. Even
  // then no half-read master may stay in the collection.
  cut.WriteBuffer(stream.Memory(), stream.Size() - 3);
  cut.SetPosition(0);
  TFontMasters untouched(&fAxes);
  EXPECT_THROW(untouched.LoadFromProjectStream(cut), EReadError);
  EXPECT_EQ(untouched.Count(), 0);

  // The undo form of the axes: the tuples, the coordinates follow without
  // extrapolation.
  TMemoryStream undo;
  fMasters.SaveToUndoStreamAxis(undo);
  // The axis changes after saving. Bold's stored weight of 1 now means 700 instead of 900, which
  // shows that the coordinates are worked out from the tuple on loading.
  fAxes.Items(0).maxValue = 700;
  undo.SetPosition(0);
  fMasters.LoadFromUndoStreamAxis(undo);
  EXPECT_EQ(bold.Coordinates().Items(), (std::vector<float>{700, 100}));

  TMemoryStream one;
  def.SaveToUndoStream(one);
  TFontMaster& blank = fMasters.AddMaster();
  one.SetPosition(0);
  // A record saved from one master can be loaded into another, which then takes over its name and
  // metrics.
  blank.LoadFromUndoStream(one);
  EXPECT_EQ(blank.Name(), "Regular");
  EXPECT_EQ(blank.Metrics().xHeight(), 510);
}

TEST(TFontContainerVariation, ClearAllEmptiesAxesAndMastersButKeepsGlobalMetrics) {
  TFontContainer font;
  font.GlobalMetrics().UnitsPerEm = 1000;
  font.VariationAxes().AddVariationAxis(-1).InitByTag("wght");
  TFontMaster& master = font.FontMasters().AddDefault();
  // The masters refer to the container's own axes, so one added there gives each new master one
  // tuple value.
  EXPECT_EQ(&font.FontMasters().VariationAxes(), &font.VariationAxes());
  EXPECT_EQ(master.Tuple().Count(), 1);
  font.ClearAll();
  EXPECT_EQ(font.VariationAxes().Count(), 0);
  EXPECT_EQ(font.FontMasters().Count(), 0);
  // The default pointer must be reset together with the list, or it would be left pointing at a
  // destroyed master.
  EXPECT_EQ(font.FontMasters().DefaultMaster(), nullptr);
  EXPECT_EQ(font.GlobalMetrics().UnitsPerEm, 1000);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
