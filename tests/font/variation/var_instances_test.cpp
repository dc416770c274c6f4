/*
 * Checks the named instances of a variable font: lookup by place or name, name ids, edits that
 * follow the axes, selection, and the project and undo streams. An instance is a list of
 * coordinates, one for each axis, with names and font-wide properties attached. The list gets its
 * axes as a pointer that may be null; then instances can still be stored, found and named, and the
 * tests that map axes or combine selected values pass real ones. Axis edits change the coordinates
 * by position, so list and axes have to be kept in step by the caller.
 */
#include "font/variation/var_instances.h"

#include <gtest/gtest.h>

#include "font/glyph/name_table.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/variation_axes.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::AddAxis;

TVarCoordinates Coords(std::initializer_list<float> aValues) {
  TVarCoordinates c;
  for (float v : aValues) c.Add(v);
  return c;
}

TEST(TVarInstances, NewInstanceDefaultsAndLookups) {
  TVarInstances list(nullptr);
  TVarInstance& a = list.AddInstance();
  EXPECT_EQ(a.fWeightClass, 400);
  EXPECT_EQ(a.fWidthClass, 5);
  // -1 means that no name id has been given yet.
  EXPECT_EQ(a.SubfamilyNameID, -1);
  EXPECT_EQ(a.PostScriptNameID, -1);
  EXPECT_EQ(a.fCoordinates.Count(), 0);
  EXPECT_EQ(list.Dummy().fWeightClass, 400);

  a.fCoordinates.Assign(Coords({400}));
  a.fStyleName.SetDefaultName("Regular");
  // Adds an instance when none lies at that place; the next call finds this one and returns it.
  TVarInstance& b = list.ForceInstance(Coords({700}));
  b.fStyleName.SetDefaultName("Bold");
  // Within 1e-4 is the same place.
  EXPECT_EQ(&list.ForceInstance(Coords({700.00005f})), &b);
  EXPECT_EQ(list.FindByCoordinates(Coords({400.00005f})), 0);
  // 0.01 is beyond the tolerance.
  EXPECT_EQ(list.FindByCoordinates(Coords({400.01f})), -1);
  EXPECT_EQ(list.FindBySubfamilyName("Bold"), &b);
  // The search by name is case-sensitive.
  EXPECT_EQ(list.FindBySubfamilyName("bold"), nullptr);

  list.SetFirst(Coords({400}));  // already first
  EXPECT_EQ(&list.Items(0), &a);
  // Moves the matching instance to the front and keeps the object itself, so references stay
  // valid.
  list.SetFirst(Coords({700}));
  EXPECT_EQ(&list.Items(0), &b);
  // Sorting goes by coordinates, lowest first: 400 comes before 700 again.
  list.SortByTags();
  EXPECT_EQ(&list.Items(0), &a);
}

TEST(TVarInstances, NamingIdsAndPostScriptNames) {
  TVarInstances list(nullptr);
  TVarInstance& a = list.AddInstance();
  a.fInclude = true;
  a.fStyleName.SetDefaultName("Light");
  TVarInstance& b = list.AddInstance();
  b.fInclude = true;
  b.fStyleName.SetDefaultName("Heavy");
  b.fNamePostScript.SetDefaultName("Test-Heavy");
  TVarInstance& skipped = list.AddInstance();
  skipped.fStyleName.SetDefaultName("Skipped");

  TNameList names;
  list.AddToName(names);
  // 0xFFFF is OpenType's mark for an instance without a PostScript name, needed because b does
  // have one.
  EXPECT_EQ(a.PostScriptNameID, 0xFFFF);
  EXPECT_GE(a.SubfamilyNameID, 256);
  EXPECT_GE(b.PostScriptNameID, 256);
  // Instances that are not included get no id, although this one has a name.
  EXPECT_EQ(skipped.SubfamilyNameID, -1);
  EXPECT_TRUE(list.IncludesPostScriptNames());
  // Id 6 is the PostScript name of the font itself. With a at 0xFFFF and b at 6, no instance has a
  // name of its own left.
  b.PostScriptNameID = 6;
  EXPECT_FALSE(list.IncludesPostScriptNames());

  EXPECT_TRUE(list.ProcessNaming(1031, a.SubfamilyNameID, "Leicht"));
  EXPECT_EQ(a.fStyleName.NameByLanguage(1031), "Leicht");
  EXPECT_FALSE(list.ProcessNaming(1031, 9999, "x"));
}

TEST(TVarInstances, AxisEditsSelectionAndCombinedProperties) {
  TVariationAxes axes;
  AddAxis(axes, "wght", 100, 400, 900);
  AddAxis(axes, "wdth", 50, 100, 200);
  axes.RebuildIds();
  TVarInstances list(&axes);
  TVarInstance& a = list.AddInstance();
  a.fCoordinates.Assign(Coords({300, 75}));
  a.fFamilyClass = 0x0803;
  TVarInstance& b = list.AddInstance();
  b.fCoordinates.Assign(Coords({700, 75}));
  b.fFamilyClass = 0x0805;

  // Inserts a 0 at the given position in each instance; -1, used further down, appends it.
  list.AddVariationAxis(1);
  EXPECT_TRUE(a.fCoordinates.Equals(Coords({300, 0, 75})));
  // The first coordinate goes to the end: b turns from 700, 0, 75 into 0, 75, 700.
  list.MoveVariationAxis(0, 2);
  EXPECT_TRUE(b.fCoordinates.Equals(Coords({0, 75, 700})));
  list.DeleteVariationAxis(0);
  list.AddVariationAxis(-1);
  EXPECT_TRUE(b.fCoordinates.Equals(Coords({75, 700, 0})));
  list.DeleteVariationAxis(2);
  // From 75, 700 back to 700, 75: the edits cancel out, and the combined values below rely on that
  // order.
  list.MoveVariationAxis(1, 0);
  EXPECT_TRUE(b.fCoordinates.Equals(Coords({700, 75})));

  TIntegerList selection;
  selection.Add(0);
  selection.Add(1);
  list.SyncSelection(selection, false);
  EXPECT_EQ(list.SingleSelected(), nullptr);
  const TCombinedInstanceProperties p = list.CalcCombinedProperties();
  EXPECT_EQ(p.fAxesLocation[0].fCombined, cpMultiple);
  EXPECT_EQ(p.fAxesLocation[1].fCombined, cpSame);
  // The class is split into its bytes: 0x0803 and 0x0805 share the main class 8 and differ in the
  // subclass.
  EXPECT_EQ(p.fFamilyClass.fMain.fCombined, cpSame);
  EXPECT_EQ(p.fFamilyClass.fSub.fCombined, cpMultiple);
  a.SetSelected(false);
  EXPECT_EQ(list.SingleSelected(), &b);
  list.SyncSelection(selection, true);
  ASSERT_EQ(selection.Count(), 1);
  EXPECT_EQ(selection[0], 1);
  selection.Add(2);
  // Index 2 does not exist in a list of two. The selection is the same after the exception as
  // before.
  EXPECT_THROW(list.SyncSelection(selection, false), EArgumentOutOfRangeException);
  EXPECT_EQ(list.SingleSelected(), &b);
}

TEST(TVarInstances, ForceAxisMappingsOnlyOnUnmappedAxes) {
  TVariationAxes axes;
  TVariationAxis& wght = AddAxis(axes, "wght", 300, 400, 700);
  TVariationAxis& wdth = AddAxis(axes, "wdth", 75, 100, 100);
  wdth.AddMap(75, 75);
  wdth.AddMap(100, 100);
  axes.RebuildIds();
  TVarInstances list(&axes);
  const int32_t classes[] = {300, 400, 700};
  const float design[] = {30, 40, 80};
  for (int i = 0; i < 3; ++i) {
    TVarInstance& instance = list.AddInstance();
    // For the weight axis the class is the user value and the coordinate the design value, so the
    // three instances give the map 300 to 30, 400 to 40 and 700 to 80.
    instance.fWeightClass = classes[i];
    instance.fWidthClass = 3;
    instance.fCoordinates.Assign(Coords({design[i], 90}));
  }
  list.ForceAxisMappings();
  EXPECT_DOUBLE_EQ(wght.UserToDesignSpace(300), 30);
  EXPECT_DOUBLE_EQ(wght.UserToDesignSpace(400), 40);
  EXPECT_DOUBLE_EQ(wght.UserToDesignSpace(700), 80);
  // The width axis had maps and keeps them.
  EXPECT_DOUBLE_EQ(wdth.UserToDesignSpace(75), 75);
}

// The values differ from those of a new instance, 600 against 400 for the weight and 4 against 5
// for the width, so a field lost on the way shows up. The flags have two different bytes, which
// would reveal a swapped order.
void FillInstance(TVarInstance& aInstance) {
  aInstance.flags = 0x0102;
  aInstance.fInclude = true;
  aInstance.fCoordinates.Assign(Coords({350.5f, 80}));
  aInstance.fStyleName.SetDefaultName("Semi");
  aInstance.fStyleName.ForceName(1031, "Halb");
  aInstance.fNamePostScript.SetDefaultName("Fam-Semi");
  aInstance.fNameTypographicFamily.SetDefaultName("Typo");
  aInstance.fNameWWSSubfamily.SetDefaultName("WWS");
  aInstance.fWeightClass = 600;
  aInstance.fWidthClass = 4;
  aInstance.fFamilyClass = 0x0801;
  aInstance.fPanose.Weight = 7;
  aInstance.fPanose.XHeight = 3;
}

TEST(TVarInstances, ProjectStreamRoundTripAndAssign) {
  TVarInstances list(nullptr);
  FillInstance(list.AddInstance());
  list.AddInstance();
  TMemoryStream stream;
  list.SaveToProjectStream(stream);

  TVarInstances read(nullptr);
  // Three instances are there beforehand and two are in the stream: loading replaces the list and
  // does not add to it.
  read.AddInstance();
  read.AddInstance();
  read.AddInstance();
  stream.SetPosition(0);
  read.LoadFromProjectStream(stream);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(stream.Position(), stream.Size());
  TVarInstances copy(nullptr);
  copy.Assign(read);
  for (const TVarInstances* l : {&read, &copy}) {
    const TVarInstance& r = l->Items(0);
    EXPECT_EQ(r.flags, 0x0102);
    EXPECT_TRUE(r.fInclude);
    EXPECT_TRUE(r.fCoordinates.Equals(Coords({350.5f, 80})));
    EXPECT_EQ(r.fStyleName.NameByLanguage(1031), "Halb");
    EXPECT_EQ(r.fNamePostScript.DefaultName(), "Fam-Semi");
    EXPECT_EQ(r.fNameTypographicFamily.DefaultName(), "Typo");
    EXPECT_EQ(r.fNameWWSSubfamily.DefaultName(), "WWS");
    EXPECT_EQ(r.fWeightClass, 600);
    EXPECT_EQ(r.fWidthClass, 4);
    EXPECT_EQ(r.fFamilyClass, 0x0801);
    EXPECT_EQ(r.fPanose.Weight, 7);
    EXPECT_EQ(r.fPanose.XHeight, 3);
  }
  // Loading also has to number the items.
  EXPECT_EQ(read.Items(1).ItemIndex(), 1);
}

// Version 3 has no include byte and no typographic names; version 2 ends
// after the PostScript name.
TEST(TVarInstances, ProjectStreamReadsOlderVersions) {
  TVarInstance source;
  FillInstance(source);
  for (int32_t version : {2, 3}) {
    SCOPED_TRACE(version);
    TMemoryStream stream;
    // The fields carry no tags, so the order of these writes is the format and has to match the
    // reader step by step.
    WriteInt32(stream, version);
    WriteInt32(stream, 1);
    WriteUInt16BE(stream, source.flags);
    source.fCoordinates.SaveToStreamLL14(stream);
    source.fStyleName.SaveToStream(stream);
    source.fNamePostScript.SaveToStream(stream);
    if (version == 3) {
      source.fNameFontFamily.SetDefaultName("Family");
      // Nine name lists in a fixed order, empty ones included, since a list left out would shift
      // what follows.
      for (const TSingleNameList* names :
           {&source.fNameFontFamily, &source.fNameFontSubfamily, &source.fNameUniqueFontID, &source.fNameFullFontName,
            &source.fNameVersion, &source.fNameCompatibleFull, &source.fNamePostScriptCIDFindfontName,
            &source.fNameWWSFamily, &source.fNameWWSSubfamily})
        names->SaveToStream(stream);
      WriteInt32(stream, 600);
      WriteInt32(stream, 4);
      WritePanose(stream, source.fPanose);
      WriteInt32(stream, 0x0801);
    }
    TVarInstances read(nullptr);
    stream.SetPosition(0);
    read.LoadFromProjectStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    const TVarInstance& r = read.Items(0);
    // The source is included, but neither version stores that, so the value of a new instance
    // stays.
    EXPECT_FALSE(r.fInclude);
    EXPECT_EQ(r.fNamePostScript.DefaultName(), "Fam-Semi");
    EXPECT_EQ(r.fNameTypographicFamily.Count(), 0);
    EXPECT_EQ(r.fNameFontFamily.DefaultName(), version == 3 ? "Family" : "");
    // Version 2 ends before the weight, so the default of 400 remains.
    EXPECT_EQ(r.fWeightClass, version == 3 ? 600 : 400);
  }
}

TEST(TVarInstances, DamagedStreamsChangeNothing) {
  TVarInstances list(nullptr);
  FillInstance(list.AddInstance());
  TMemoryStream full;
  list.SaveToProjectStream(full);

  TMemoryStream huge;
  WriteInt32(huge, 4);
  // A count of a million with no data behind it has to be refused.
  WriteInt32(huge, 1000000);
  TMemoryStream cut;
  cut.CopyFrom(full, 0);
  cut.SetSize(full.Size() - 3);
  for (TMemoryStream* bad : {&huge, &cut}) {
    bad->SetPosition(0);
    EXPECT_THROW(list.LoadFromProjectStream(*bad), EReadError);
    // The load fails as a whole: the instance from before is still there, with its weight.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).fWeightClass, 600);
  }

  // The undo record of an axis change puts the coordinates back.
  TMemoryStream undo;
  list.SaveToUndoStreamAxis(undo);
  // Puts a 0 in front of 350.5 and 80. The undo record brings back the earlier count as well as
  // the values.
  list.AddVariationAxis(0);
  undo.SetPosition(0);
  list.LoadFromUndoStreamAxis(undo);
  EXPECT_TRUE(list.Items(0).fCoordinates.Equals(Coords({350.5f, 80})));
  undo.SetSize(6);
  undo.SetPosition(0);
  list.AddVariationAxis(0);
  EXPECT_THROW(list.LoadFromUndoStreamAxis(undo), EReadError);
  // The failed undo leaves the three coordinates that the axis change produced.
  EXPECT_EQ(list.Items(0).fCoordinates.Count(), 3);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
