#include "font/variation/variable_fonts.h"

#include <gtest/gtest.h>

#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TVFSubset, WritingAValueIncludesIt) {
  TVFSubset subset;
  EXPECT_TRUE(subset.Includes().Empty());
  subset.SetUserMinimum(200);
  EXPECT_EQ(subset.Includes(), TVFSubsetIncludes({siUserMinimum}));
  EXPECT_EQ(subset.UserValue(), 0);
  EXPECT_EQ(subset.UserMaximum(), 0);
  EXPECT_EQ(subset.UserDefault(), 0);
  subset.SetUserDefault(300);
  EXPECT_EQ(subset.Includes().Bits(), 2u | 8u);
}

TEST(TVFVariableFont, FindSubsetTakesTheLastOfExactlyThatName) {
  TVFVariableFont font;
  font.AddSubset().SetName("Weight");
  TVFSubset& second = font.AddSubset();
  second.SetName("Weight");
  EXPECT_EQ(font.FindSubset("Weight"), &second);
  EXPECT_EQ(font.FindSubset("weight"), nullptr);
}

TEST(TVFVariableFonts, StreamRoundTripAppendsAndAssignCopies) {
  TVFVariableFonts fonts;
  TVFVariableFont& font = fonts.AddVariableFont();
  font.SetName("Condensed");
  font.SetFileName("Test-Cond.ttf");
  TVFSubset& weight = font.AddSubset();
  weight.SetName("Weight");
  weight.SetUserMinimum(300.5);
  weight.SetUserMaximum(700);
  TVFSubset& width = font.AddSubset();
  width.SetName("Width");
  width.SetUserValue(75);

  TMemoryStream stream;
  fonts.SaveToStream(stream);
  TVFVariableFonts read;
  read.AddVariableFont().SetName("kept");
  stream.SetPosition(0);
  read.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items(0).Name(), "kept");

  TVFVariableFonts copy;
  copy.Assign(read);
  copy.Delete(0);
  const TVFVariableFont& r = copy.Items(0);
  EXPECT_EQ(r.Name(), "Condensed");
  EXPECT_EQ(r.FileName(), "Test-Cond.ttf");
  ASSERT_EQ(r.Count(), 2);
  EXPECT_EQ(r.Items(0).Name(), "Weight");
  EXPECT_EQ(r.Items(0).Includes(), TVFSubsetIncludes({siUserMinimum, siUserMaximum}));
  EXPECT_EQ(r.Items(0).UserMinimum(), 300.5);
  EXPECT_EQ(r.Items(0).UserMaximum(), 700);
  EXPECT_EQ(r.Items(1).Includes(), TVFSubsetIncludes({siUserValue}));
  EXPECT_EQ(r.Items(1).UserValue(), 75);
}

TEST(TVFVariableFonts, LaterVersionsAndDamagedStreamsLeaveTheList) {
  TVFVariableFonts fonts;
  fonts.AddVariableFont().SetName("kept");

  TMemoryStream later;
  WriteInt32(later, 2);
  WriteInt32(later, 1);
  later.SetPosition(0);
  fonts.LoadFromStream(later);
  EXPECT_EQ(later.Position(), 4);
  EXPECT_EQ(fonts.Count(), 1);

  TVFVariableFonts source;
  source.AddVariableFont().AddSubset().SetName("Weight");
  TMemoryStream full;
  source.SaveToStream(full);
  TMemoryStream cut;
  cut.CopyFrom(full, 0);
  cut.SetSize(full.Size() - 1);
  TMemoryStream huge;
  WriteInt32(huge, 1);
  WriteInt32(huge, 0x7FFFFFFF);
  for (TMemoryStream* bad : {&cut, &huge}) {
    bad->SetPosition(0);
    EXPECT_THROW(fonts.LoadFromStream(*bad), EReadError);
    EXPECT_EQ(fonts.Count(), 1);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
