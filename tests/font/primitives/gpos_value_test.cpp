/*
 * Tests how GPOS value records are read, held per font master and written back, using a font built
 * in memory. Bytes from a memory stream pass through ReadValueRecord into a list of layers, where
 * a device table of format 0x8000 draws deltas from the font's item variation store and may add
 * masters to the font. Font, store and list thus share state, and the masters have to exist before
 * a record is read. Further tests cover interpolation, copying between fonts, the stored project
 * forms and the counting of edits.
 */
#include "font/primitives/gpos_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "font/container/font_container.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

// A font with its default master; Variable() adds one axis with a range
// above its default first, and a store with the region (0, 1, 1) whose only
// row holds the delta 40.
class GPOSValueLayers : public ::testing::Test {
 protected:
  void Plain() { fFont.FontMasters().AddDefault(); }

  // The default sits at the axis minimum, so places run from 0 at 400 to 1 at 700, where the
  // region peaks. A field of 10 in the default therefore becomes 10 + 40 = 50 there.
  void Variable() {
    TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
    axis.InitByTag("wght");
    axis.minValue = 400;
    axis.defaultValue = 400;
    axis.maxValue = 700;
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    TItemVariationStore& store = fFont.ItemVariationStore();
    store.VariationRegionList().Add(
        std::make_unique<TVariationRegion>(Tuple({0}), Tuple({1}), Tuple({1}), nullptr));
    TItemVariationDataSubtable& subtable = store.AddSubtable();
    subtable.RegionIndexes.Add(0);
    subtable.AddDeltaSet().Add(40);
  }

  TFontMaster* DefaultMaster() { return fFont.FontMasters().DefaultMaster(); }

  // Two junk bytes, then the parent table: a ValueRecord with XAdvance 10
  // and an XAdvDevice offset of 4, followed by a device table of the given
  // format (0x8000: VariationIndex 0/0).
  void ReadAdvanceRecord(TGPOSValueLayers& aLayers, uint16_t aDeltaFormat) {
    // Offsets in a record count from the parent table, which starts at byte 2: offset 4 leads to
    // byte 6, right behind the two fields. Without the junk word, a reader that counts from the
    // start of the stream would pass unnoticed.
    TMemoryStream stream;
    WriteUInt16BE(stream, 0xEEEE);
    WriteInt16BE(stream, 10);
    WriteUInt16BE(stream, 4);
    for (uint16_t word : {uint16_t{0}, uint16_t{0}, aDeltaFormat}) WriteUInt16BE(stream, word);
    stream.SetPosition(2);
    aLayers.ReadValueRecord(stream, 2, TValueFormats::FromBits(0x44));
    // Just the two 16-bit fields may be consumed, 2 + 4 = 6. The reader has to come back from the
    // device table, because further fields or records would follow here.
    EXPECT_EQ(stream.Position(), 6);
  }

  std::vector<int16_t> XAdvances(const TGPOSValueLayers& aLayers) {
    std::vector<int16_t> values;
    for (int32_t i = 0; i < aLayers.Count(); ++i) values.push_back(aLayers.Items(i).Value().XAdvance());
    return values;
  }

  TFontContainer fFont;
  // Declared after fFont because it is built from the font's feature set; members are destroyed in
  // reverse order, so the list goes before the font.
  TGPOSValueLayers fLayers{&fFont.GetFeatureSet()};
};

TEST(GPOSValue, InfoStringsAndFields) {
  struct Case {
    int16_t XPla, YPla, XAdv, YAdv;
    const char* Text;
  };
  const Case cases[] = {
      {0, 0, 0, 0, "no change"},
      {0, 0, -50, 0, "wh (-50, 0)"},
      {10, 0, 0, 5, "xy (10, 0) wh (0, 5)"},
      {0, -3, 0, 0, "xy (0, -3)"},
  };
  for (const Case& c : cases) {
    TOTGPOSValue value;
    value.SetXPlacement(c.XPla);
    value.SetYPlacement(c.YPla);
    value.SetXAdvance(c.XAdv);
    value.SetYAdvance(c.YAdv);
    EXPECT_EQ(value.ToInfoString(), c.Text);
  }

  TOTGPOSValue value;
  value.SetValueByFormat(vfYAdvance, 40000);  // the low 16 bits
  EXPECT_EQ(value.YAdvance(), 40000 - 65536);
  value.SetValueByFormat(vfXAdvDevice, 7);  // ignored
  value.SetValueByFormat(vfXPlacement, 2);
  EXPECT_EQ(value.ValueFormats(), (TValueFormats{vfXPlacement, vfYAdvance}));
  EXPECT_EQ(value.ValueByFormat(vfXPlaDevice), 0);

  TOTGPOSValue other;
  other.Assign(value);
  EXPECT_TRUE(other.Matches(&value));
  EXPECT_FALSE(other.Matches(nullptr));
  other.SetXPlacement(5);
  EXPECT_FALSE(other.Matches(&value));
  // The x placements are 5 and 2, so they differ by 3: the tolerance is inclusive, 3 accepts them
  // and 2 does not.
  EXPECT_TRUE(other.HasEqualValues(value, 3));
  EXPECT_FALSE(other.HasEqualValues(value, 2));
  other.Clear();
  EXPECT_TRUE(other.Empty());
}

TEST_F(GPOSValueLayers, PlainFontReadsTheFieldsAndSkipsDeviceTables) {
  Plain();
  TMemoryStream stream;
  // 0xFFCE is -50 as a signed word. The 4 is an offset to the device table at byte 4, whose words
  // are 0, 0 and 0x8000.
  for (uint16_t word : {uint16_t{0xFFCE}, uint16_t{4}, uint16_t{0}, uint16_t{0}, uint16_t{0x8000}})
    WriteUInt16BE(stream, word);

  stream.SetPosition(0);
  fLayers.ReadValueRecord(stream, 0, TValueFormats::FromBits(0x0004));
  EXPECT_EQ(stream.Position(), 2);
  ASSERT_EQ(fLayers.Count(), 1);
  EXPECT_EQ(fLayers.Items(0).Master(), DefaultMaster());
  EXPECT_EQ(fLayers.Items(0).Value().ToInfoString(), "wh (-50, 0)");

  // The same bytes with the device bit set consume one word more, but the list is refilled, not
  // extended, and the font without variations gains no master.
  stream.SetPosition(0);
  fLayers.ReadValueRecord(stream, 0, TValueFormats::FromBits(0x0044));
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(fLayers.Count(), 1);
  EXPECT_EQ(fFont.FontMasters().Count(), 1);

  // All four fields in their order.
  TMemoryStream all;
  for (int16_t v : {1, -2, 3, -4}) WriteInt16BE(all, v);
  all.SetPosition(0);
  fLayers.ReadValueRecord(all, 0, TValueFormats::FromBits(0x000F));
  EXPECT_EQ(fLayers.Items(0).Value().ToInfoString(), "xy (1, -2) wh (3, -4)");
}

TEST_F(GPOSValueLayers, VariationIndexGivesEveryRegionPlaceALayer) {
  Variable();
  ReadAdvanceRecord(fLayers, 0x8000);
  ASSERT_EQ(fFont.FontMasters().Count(), 2);
  ASSERT_EQ(fLayers.Count(), 2);
  EXPECT_EQ(fLayers.Items(0).Master(), DefaultMaster());
  EXPECT_EQ(fLayers.Items(1).Master(), &fFont.FontMasters().Items(1));
  EXPECT_EQ(fLayers.Items(1).Master()->Tuple().Items(), (std::vector<double>{1}));
  EXPECT_EQ(XAdvances(fLayers), (std::vector<int16_t>{10, 50}));
  // The store's region keeps its own tuples.
  EXPECT_EQ(fFont.ItemVariationStore().VariationRegionList().Items(0).PeakTuple().Items(), (std::vector<double>{1}));

  // The device bit reflects layers that differ, here 10 against 50. Once LayersToDefault has put
  // 10 in both, nothing varies and the bit goes.
  EXPECT_EQ(fLayers.GetValueFormats(), (TValueFormats{vfXAdvance, vfXAdvDevice}));
  fLayers.LayersToDefault();
  EXPECT_EQ(XAdvances(fLayers), (std::vector<int16_t>{10, 10}));
  EXPECT_EQ(fLayers.GetValueFormats(), (TValueFormats{vfXAdvance}));
}

TEST_F(GPOSValueLayers, HintingDeviceTablesChangeNothing) {
  Variable();
  for (uint16_t format : {1, 2, 3}) {
    ReadAdvanceRecord(fLayers, format);
    EXPECT_EQ(XAdvances(fLayers), (std::vector<int16_t>{10})) << format;
    EXPECT_EQ(fFont.FontMasters().Count(), 1);
  }
}

TEST_F(GPOSValueLayers, DeltasWrapAtSixteenBits) {
  Variable();
  // 10 + 32767 = 32777 does not fit a signed word and comes out as 32777 - 65536 = -32759; the sum
  // is neither clamped nor refused.
  fFont.ItemVariationStore().ItemVariationDataSubtables().Items(0).DeltaSets.Items(0).Put(0, 32767);
  ReadAdvanceRecord(fLayers, 0x8000);
  EXPECT_EQ(XAdvances(fLayers), (std::vector<int16_t>{10, -32759}));
}

TEST_F(GPOSValueLayers, MarkedMastersAndEmptiedLists) {
  Variable();
  EXPECT_EQ(fLayers.ContainsMasterMarkedForDeletion(), drAll);
  EXPECT_TRUE(fLayers.AllEmpty());
  EXPECT_TRUE(fLayers.GetValueFormats().Empty());
  EXPECT_EQ(fLayers.DefaultMaster(), nullptr);

  ReadAdvanceRecord(fLayers, 0x8000);
  EXPECT_EQ(fLayers.ContainsMasterMarkedForDeletion(), drNone);
  TFontMaster& bold = fFont.FontMasters().Items(1);
  bold.MarkForDeletion();
  EXPECT_EQ(fLayers.ContainsMasterMarkedForDeletion(), drSome);

  fLayers.DeleteVarLayers();
  EXPECT_EQ(XAdvances(fLayers), (std::vector<int16_t>{10}));
  // Removing the default layer as well leaves a list without layers. LayersToDefault then has
  // nothing to copy from and adds none, while SetEmpty makes a fresh layer for the default master.
  fLayers.DeleteMaster(DefaultMaster());
  EXPECT_EQ(fLayers.Count(), 0);
  EXPECT_TRUE(fLayers.GetValueFormats().Empty());
  fLayers.LayersToDefault();
  EXPECT_EQ(fLayers.Count(), 0);

  fLayers.SetEmpty();
  ASSERT_EQ(fLayers.Count(), 1);
  EXPECT_EQ(fLayers.Items(0).Master(), DefaultMaster());
  EXPECT_TRUE(fLayers.AllEmpty());
}

TEST_F(GPOSValueLayers, ForcingMastersWithoutInterpolation) {
  Variable();
  TVarTuple place = Tuple({1});
  TFontMaster& bold = fFont.FontMasters().ForceMaster(place, false);
  TGPOSValueLayerMasterPrimary& first = fLayers.ForceMaster(&bold, true);  // nothing to interpolate from
  EXPECT_TRUE(first.Value().Empty());
  first.Value().SetXAdvance(30);
  EXPECT_EQ(&fLayers.ForceMaster(&bold, true), &first);
  // The reference first must stay valid while this layer is added: it is compared by address
  // below, so the list may not move its layers when it grows.
  TGPOSValueLayerMasterPrimary& plain = fLayers.ForceMaster(DefaultMaster(), false);
  EXPECT_TRUE(plain.Value().Empty());
  EXPECT_EQ(fLayers.DefaultMaster(), &plain);  // the default master's layer, not the first
  EXPECT_EQ(fLayers.FindByLayer(&bold), &first);

  fLayers.ClearValues();
  EXPECT_TRUE(fLayers.AllEmpty());
  EXPECT_EQ(fLayers.Count(), 2);
}

TEST_F(GPOSValueLayers, OtherPlacesAreInterpolated) {
  Variable();
  ReadAdvanceRecord(fLayers, 0x8000);
  std::unique_ptr<TGPOSLayerInstance> own = fLayers.InstanceNeededEx(*DefaultMaster());
  EXPECT_FALSE(own->OwnsLayer());
  EXPECT_EQ(&own->Layer(), &fLayers.Items(0));

  // XAdvance 10 in the default, 50 at the end of the axis.
  TLayerInterpolated halfway(Tuple({0.5}));
  std::unique_ptr<TGPOSLayerInstance> between = fLayers.InstanceNeededEx(halfway);
  EXPECT_TRUE(between->OwnsLayer());
  // Halfway along the region the delta counts half: 10 + 0.5 * 40 = 30.
  EXPECT_EQ(between->Layer().Value().XAdvance(), 30);
}

// A stand-in interpolator: every place gets the number of layers it may
// use as its x placement.
class CountingInterpolator : public IGPOSValueInterpolator {
 public:
  explicit CountingInterpolator(TGPOSValueLayers& aLayers) : fLayers(aLayers) {}
  // Ignored layers and disabled masters are left out, so the count shows whether the caller hid a
  // layer first.
  void Prepare() override {
    for (int32_t i = 0; i < fLayers.Count(); ++i)
      if (!fLayers.Items(i).Ignore() && fLayers.Items(i).Master()->Enabled()) ++fSources;
  }
  void Generate(TGPOSValueLayerMaster& aInstance) override {
    aInstance.Value().SetXPlacement(static_cast<int16_t>(fSources));
    aInstance.Value().SetYPlacement(static_cast<int16_t>(aInstance.BaseLayer()->Tuple()[0] * 100));
  }

 private:
  TGPOSValueLayers& fLayers;
  int32_t fSources = 0;
};

TEST_F(GPOSValueLayers, InstalledInterpolatorFillsOtherPlaces) {
  // The factory is set by a free function rather than on fLayers, so it would stay in force for
  // later tests; the call with nullptr at the end takes it out.
  SetGPOSValueInterpolatorFactory([](TVariationAxes&, TGPOSValueLayers& aLayers) {
    return std::make_unique<CountingInterpolator>(aLayers);
  });
  Variable();
  ReadAdvanceRecord(fLayers, 0x8000);

  TLayerInterpolated halfway(Tuple({0.5}));
  std::unique_ptr<TGPOSLayerInstance> instance = fLayers.InstanceNeededEx(halfway);
  EXPECT_TRUE(instance->OwnsLayer());
  EXPECT_EQ(instance->Layer().Value().ToInfoString(), "xy (2, 50)");

  // The layer being recomputed must be hidden, or it would feed its own result: one source of two
  // remains, and place 1 gives 100. Ignore has to be false again afterwards, or later
  // interpolations would miss the layer.
  TGPOSValueLayerMasterPrimary& recomputed = fLayers.Reinterpolate(&fFont.FontMasters().Items(1));
  EXPECT_EQ(recomputed.Value().ToInfoString(), "xy (1, 100)");  // its own layer left out
  EXPECT_FALSE(recomputed.Ignore());

  TVarTuple lighter = Tuple({0.25});
  TFontMaster& added = fFont.FontMasters().ForceMaster(lighter, false);
  // The third master has no layer yet, so one is added for it. Its value comes from the two layers
  // that were there, at 0.25 * 100 = 25.
  fLayers.ForceIntersections();
  ASSERT_EQ(fLayers.Count(), 3);
  EXPECT_EQ(fLayers.Items(2).Master(), &added);
  EXPECT_EQ(fLayers.Items(2).Value().ToInfoString(), "xy (2, 25)");
  SetGPOSValueInterpolatorFactory(nullptr);
}

TEST_F(GPOSValueLayers, AssignWithinAndBetweenFonts) {
  Variable();
  ReadAdvanceRecord(fLayers, 0x8000);
  TGPOSValueLayers copy(&fFont.GetFeatureSet());
  copy.Assign(fLayers);
  EXPECT_TRUE(copy.Matches(fLayers));

  // One master each: the value goes to the default master whatever the names.
  TFontContainer plain;
  plain.FontMasters().AddDefault().SetName("Regular");
  TFontContainer other;
  other.FontMasters().AddDefault().SetName("Book");
  TGPOSValueLayers source(&plain.GetFeatureSet());
  source.SetEmpty();
  source.Items(0).Value().SetXAdvance(-12);
  TGPOSValueLayers target(&other.GetFeatureSet());
  target.Assign(source);
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target.Items(0).Master(), other.FontMasters().DefaultMaster());
  EXPECT_EQ(target.Items(0).Value().XAdvance(), -12);

  // Otherwise by master name; layers without a namesake are dropped.
  DefaultMaster()->SetName("Book");
  fFont.FontMasters().Items(1).SetName("Bold");
  TGPOSValueLayers byName(&other.GetFeatureSet());
  byName.Assign(fLayers);
  ASSERT_EQ(byName.Count(), 1);
  EXPECT_EQ(byName.Items(0).Value().XAdvance(), 10);
  EXPECT_FALSE(byName.Matches(fLayers));
}

TEST_F(GPOSValueLayers, ProjectForms) {
  Variable();
  ReadAdvanceRecord(fLayers, 0x8000);
  fLayers.Items(1).Value().SetYPlacement(-4);

  TMemoryStream stream;
  fLayers.SaveToStreamLL14(stream);
  // A 32-bit layer count, then for each layer a 32-bit master position and four 16-bit fields, 4 +
  // 8 = 12 bytes.
  EXPECT_EQ(stream.Size(), 4 + 2 * 12);
  stream.SetPosition(0);
  TGPOSValueLayers copy(&fFont.GetFeatureSet());
  copy.SetEmpty();
  copy.LoadFromStreamLL14(stream);
  EXPECT_TRUE(copy.Matches(fLayers));

  // A master position outside the list: the layers read before stay.
  TMemoryStream bad;
  WriteInt32(bad, 2);
  WriteInt32(bad, 0);
  for (int i = 0; i < 4; ++i) WriteUInt16(bad, 7);
  WriteInt32(bad, 5);
  for (int i = 0; i < 4; ++i) WriteUInt16(bad, 7);
  bad.SetPosition(0);
  // The load has emptied the list and stored the first layer before it meets position 5 in a font
  // with two masters, so the exception leaves one layer of sevens.
  EXPECT_THROW(copy.LoadFromStreamLL14(bad), EArgumentOutOfRangeException);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0).Value().ToInfoString(), "xy (7, 7) wh (7, 7)");

  // A count the stream cannot hold changes nothing.
  TMemoryStream huge;
  // A million layers would need 12,000,000 bytes and none follow. The count has to be checked
  // before the list is touched, so that the layer of sevens survives.
  WriteInt32(huge, 1000000);
  huge.SetPosition(0);
  EXPECT_THROW(copy.LoadFromStreamLL14(huge), EReadError);
  EXPECT_EQ(copy.Count(), 1);

  // Generation 13 appends the default master's value.
  TMemoryStream ll13;
  // A single value has neither a count nor a master position. Loading it adds a layer although the
  // list already has one for the default master.
  fLayers.Items(1).Value().SaveToStreamLL14(ll13);
  ll13.SetPosition(0);
  copy.LoadFromStreamLL13(ll13);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(1).Master(), DefaultMaster());
  EXPECT_EQ(copy.Items(1).Value().ToInfoString(), "xy (0, -4) wh (50, 0)");
}

// A record read fills its list anew as one edit of the layout model, however
// many fields and layers it stores, also when the reading stops half-way;
// afterwards the list and every layer's value count their edits again.
TEST_F(GPOSValueLayers, ReadingARecordIsOneEdit) {
  Variable();
  TEditGeneration& generation = fFont.GetFeatureSet().LayoutGeneration();
  const auto editsOf = [&generation](const auto& aEdit) {
    const uint64_t before = generation.Value();
    aEdit();
    return generation.Value() - before;
  };
  // Values from 1 up differ from the YAdvance of 0 that a read leaves, so each set is a real
  // change. The layer added last is surplus, and the layer count of the next case shows that the
  // read removed it.
  const auto eachLayerCounts = [&] {
    for (int32_t i = 0; i < fLayers.Count(); ++i)
      EXPECT_EQ(editsOf([&] { fLayers.Items(i).Value().SetYAdvance(static_cast<int16_t>(i + 1)); }), 1u) << i;
    EXPECT_EQ(editsOf([&] { fLayers.AddMaster(DefaultMaster()); }), 1u);
  };

  struct Case {
    const char* Name;
    uint16_t DeltaFormat;
    size_t Layers;
  };
  for (const Case& c : {Case{"variation index", 0x8000, 2}, Case{"hinting", 1, 1}, Case{"again", 0x8000, 2}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(editsOf([&] { ReadAdvanceRecord(fLayers, c.DeltaFormat); }), 1u);
    EXPECT_EQ(static_cast<size_t>(fLayers.Count()), c.Layers);
    eachLayerCounts();
  }

  // The budget runs out in the device table (its region's master made
  // again), after the list was emptied and the default value stored.
  fLayers.Clear();
  fFont.FontMasters().DeleteMaster(1);
  {
    TWorkMeter meter("font", 0);
    // Spends exactly what is left of the budget, so the next charge, made inside the read, is the
    // one that throws.
    TWorkMeter::Charge(wkVisit, meter.Budget() - meter.Units(), TWorkStep::FontRead);
    const uint64_t before = generation.Value();
    EXPECT_THROW(ReadAdvanceRecord(fLayers, 0x8000), EWorkBudgetSpent);
    EXPECT_EQ(generation.Value() - before, 1u);
  }
  // The default's 10 was stored before the throw and stays. The interrupted read must also have
  // switched the counting on again, which the next call checks.
  EXPECT_EQ(XAdvances(fLayers), (std::vector<int16_t>{10}));
  eachLayerCounts();
}

TEST_F(GPOSValueLayers, FontWithoutMastersIsRefused) {
  TMemoryStream stream;
  WriteInt16BE(stream, 5);
  stream.SetPosition(0);
  EXPECT_THROW(fLayers.ReadValueRecord(stream, 0, TValueFormats::FromBits(4)), FontException);
  EXPECT_THROW(fLayers.SetEmpty(), FontException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
