/*
 * Checks the bytes written for GPOS value records and the lookup classes a feature set creates.
 * The record tests set values on a layer list, write one record for a chosen format mask and
 * compare the big-endian result. A value that differs between masters also needs the optimizer's
 * ProcessAll before its bytes are read, and leaves its delta in the font's item variation store.
 */
#include "font/lookups/gpos/gpos_lookup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "font/lookups/gpos/single_pos.h"
#include "font/variation/item_variation_store.h"
#include "gpos_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

class GposValueRecords : public gpos_test::GposTest {
 protected:
  // Returns the record alone: ProcessAll is not called, so this suits only values that need no
  // device table placed after them.
  TBytesVector Record(uint16_t aValueFormat, const TGPOSValueLayers& aLayers) {
    TMemoryStream stream;
    TTableOptimizer optimizer(stream, 0);
    TGPOSSingleLookup lookup(&Set());
    TGPOSSingleLookupSub sub(&lookup);
    sub.WriteValueRecord(stream, aValueFormat, aLayers, optimizer);
    return TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  }
};

TEST_F(GposValueRecords, FieldsInTableOrder) {
  TGPOSValueLayers layers(&Set());
  layers.SetEmpty();
  TOTGPOSValue& value = layers.Items(0).Value();
  value.SetXPlacement(-7);
  value.SetYPlacement(3);
  value.SetXAdvance(300);
  value.SetYAdvance(-1);
  // Each set bit adds one 16-bit word: -7 becomes 0xFFF9 and 300 becomes 0x012C.
  EXPECT_EQ(Record(0x000F, layers), (TBytesVector{0xFF, 0xF9, 0, 3, 0x01, 0x2C, 0xFF, 0xFF}));
  // Bits 0x0002 and 0x0008 pick YPlacement and YAdvance; the fields left out leave no gap.
  EXPECT_EQ(Record(0x000A, layers), (TBytesVector{0, 3, 0xFF, 0xFF}));
  EXPECT_EQ(Record(0, layers), TBytesVector{});
  // A value without layers is written as zeros.
  EXPECT_EQ(Record(0x0005, TGPOSValueLayers(&Set())), (TBytesVector{0, 0, 0, 0}));

  TMemoryStream zeros;
  TAbstractGPOSLookupSub::WriteZeroValueRecord(zeros, 0x0044);
  // Two bits set in 0x0044 give two words, and format 0 then adds nothing.
  EXPECT_EQ(zeros.Size(), 4);
  TAbstractGPOSLookupSub::WriteZeroValueRecord(zeros, 0);
  EXPECT_EQ(zeros.Size(), 4);
}

TEST_F(GposValueRecords, DeviceFieldOfAValueThatDoesNotVaryIsNull) {
  TGPOSValueLayers layers(&Set());
  layers.SetEmpty();
  layers.Items(0).Value().SetXAdvance(-20);
  // 0x0004 writes the advance, -20 as 0xFFEC, and 0x0040 its device offset, 0 here.
  EXPECT_EQ(Record(0x0044, layers), (TBytesVector{0xFF, 0xEC, 0, 0}));
}

TEST_F(GposValueRecords, DeviceFieldOfAVaryingValueIsAVariationIndex) {
  TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  fFont.VariationAxes().RebuildIds();
  TVarTuple origin, end;
  origin.Add(0);
  end.Add(1);
  // The fixture made the default master before this axis existed, so it gets its place on it here.
  fMaster->SetTuple(origin);
  TFontMaster& bold = fFont.FontMasters().ForceMaster(end, false);
  TGPOSValueLayers layers(&Set());
  layers.SetEmpty();
  // Only the bold master has an advance, so the delta from the default is 40 - 0 = 40.
  layers.ForceMaster(&bold, false).Value().SetXAdvance(40);

  TMemoryStream stream;
  TTableOptimizer optimizer(stream, 0);
  TGPOSSingleLookup lookup(&Set());
  TGPOSSingleLookupSub sub(&lookup);
  // XAdvDevice alone: no value word, one device offset to a VariationIndex.
  sub.WriteValueRecord(stream, 0x0040, layers, optimizer);
  optimizer.ProcessAll(stream, 0);
  const TBytesVector bytes(stream.Memory(), stream.Memory() + stream.Size());
  // Two bytes of offset and six of VariationIndex.
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(Word(bytes, 0), 2);
  // Outer index 0, inner index 0, then the format word 0x8000.
  EXPECT_EQ(TBytesVector(bytes.begin() + 2, bytes.end()), (TBytesVector{0, 0, 0, 0, 0x80, 0}));
  TItemVariationStore& store = fFont.ItemVariationStore();
  ASSERT_EQ(store.VariationRegionList().Count(), 1);
  ASSERT_EQ(store.ItemVariationDataSubtables().Count(), 1);
  EXPECT_EQ(store.ItemVariationDataSubtables().Items(0).DeltaSets.Items(0).Items(), std::vector<int32_t>{40});
}

TEST_F(GposValueRecords, LookupKindsOfTheFeatureSet) {
  TAbstractFeatureSetLookup* single = Set().AddLookup(1);
  TAbstractFeatureSetLookup* pair = Set().AddLookup(2);
  EXPECT_STREQ(single->ClassName(), "TGPOSSingleLookup");
  EXPECT_STREQ(pair->ClassName(), "TGPOSPairLookup");
  EXPECT_TRUE(pair->IsGPOS());
  EXPECT_FALSE(pair->IsGSUB());
  // This takes the table's lookup type, AddLookup a lookup kind; the two numbers agree for pairs
  // but not for every type.
  EXPECT_EQ(&Set().GetGPOSLookupType(2), &pair->ClassType());
  EXPECT_EQ(pair->AddSubTable()->Parent(), pair);

  // The whole-list copy of an export makes every lookup by its kind.
  TFontContainer other;
  other.GetFeatureSet().Lookups().Assign(Set().Lookups());
  ASSERT_EQ(other.GetFeatureSet().Lookups().Count(), 2);
  EXPECT_STREQ(other.GetFeatureSet().Lookups().Items(1)->ClassName(), "TGPOSPairLookup");
  EXPECT_EQ(other.GetFeatureSet().Lookups().Items(1)->SubTables().Count(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
