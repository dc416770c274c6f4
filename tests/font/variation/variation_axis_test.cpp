#include "support/test_support.h"
#include "font/variation/variation_axis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

void SetRange(TVariationAxis& aAxis, double aMin, double aDef, double aMax) {
  aAxis.minValue = aMin;
  aAxis.defaultValue = aDef;
  aAxis.maxValue = aMax;
}

std::vector<TAxisValueMap> MapsOf(const TVariationAxis& aAxis) { return aAxis.AxisValueMaps.Items(); }

std::string Hex(const TMemoryStream& aStream) {
  std::string text;
  char buffer[4];
  for (int64_t i = 0; i < const_cast<TMemoryStream&>(aStream).Size(); ++i) {
    std::snprintf(buffer, sizeof(buffer), "%02X", aStream.Memory()[i]);
    text += (i > 0 ? " " : "") + std::string(buffer);
  }
  return text;
}

// An avar SegmentMaps record of the raw 2.14 pairs.
void WritePairs(TMemoryStream& aStream, std::initializer_list<std::pair<int16_t, int16_t>> aPairs) {
  WriteUInt16BE(aStream, static_cast<int64_t>(aPairs.size()));
  for (const auto& [from, to] : aPairs) {
    WriteInt16BE(aStream, from);
    WriteInt16BE(aStream, to);
  }
  aStream.SetPosition(0);
}

// The maps an axis 100/400/900 reads from the record.
std::vector<TAxisValueMap> LoadPairs(std::initializer_list<std::pair<int16_t, int16_t>> aPairs) {
  TMemoryStream stream;
  WritePairs(stream, aPairs);
  TVariationAxis axis;
  SetRange(axis, 100, 400, 900);
  axis.LoadValueMapsFromStream(stream);
  return MapsOf(axis);
}

// Collects what reaches the warning collector while it lives.
class WarningRecorder {
 public:
  WarningRecorder() {
    TWarningCollector::SetTestHook([this](const std::string& aMessage) { fWarnings.push_back(aMessage); });
  }
  ~WarningRecorder() { TWarningCollector::SetTestHook(nullptr); }
  const std::vector<std::string>& Warnings() const { return fWarnings; }

 private:
  std::vector<std::string> fWarnings;
};

// A weight axis whose lower half is bent down.
void MakeBentWeightAxis(TVariationAxis& aAxis) {
  aAxis.InitByTag("wght");
  SetRange(aAxis, 100, 400, 900);
  aAxis.AddMap(100, 100);
  aAxis.AddMap(250, 200);
  aAxis.AddMap(400, 400);
  aAxis.AddMap(900, 900);
}

TEST(TAxisValueMaps, FromToInterpolatesAndExtrapolatesAlongTheEndSegments) {
  TAxisValueMaps maps;
  EXPECT_EQ(maps.FromTo(123), 123);
  maps.AddMap(100, 200);
  EXPECT_EQ(maps.FromTo(123), 123);  // one entry is no map either
  maps.AddMap(200, 400);
  maps.AddMap(300, 450);
  struct Case {
    double x, to;
  } cases[] = {{150, 300}, {200, 400}, {250, 425}, {50, 100}, {400, 500}, {199.99995, 400}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(maps.FromTo(c.x), c.to) << c.x;
  EXPECT_DOUBLE_EQ(maps.ToFrom(425), 250);
  EXPECT_DOUBLE_EQ(maps.ToFrom(0), 0);  // below the first entry: extrapolated

  // A segment of no width answers the output of its first entry.
  TAxisValueMaps step;
  step.AddMap(100, 10);
  step.AddMap(100.00001, 90);
  step.AddMap(200, 100);
  EXPECT_DOUBLE_EQ(step.FromTo(50), 10);
}

TEST(TAxisValueMaps, OptimizeOrdersRemovesRepeatsAndDropsLinearMaps) {
  TAxisValueMaps maps;
  maps.AddMap(900, 900);
  maps.AddMap(100, 100);
  maps.AddMap(400, 350);
  maps.AddMap(400, 350.00000001);
  maps.Optimize();
  ASSERT_EQ(maps.Count(), 3);
  EXPECT_EQ(maps[0].fromCoordinate, 100);
  EXPECT_EQ(maps[1].fromCoordinate, 400);
  EXPECT_EQ(maps[2].fromCoordinate, 900);

  TAxisValueMaps linear;
  linear.AddMap(100, 100);
  linear.AddMap(900, 900.00001);
  linear.Optimize();
  EXPECT_EQ(linear.Count(), 0);
}

TEST(TVariationAxis, ConvertsBetweenUserDesignAndNormalisedSpace) {
  TVariationAxis weight;
  SetRange(weight, 100, 400, 900);
  EXPECT_DOUBLE_EQ(weight.UserToNormalized(250), -0.5);
  EXPECT_DOUBLE_EQ(weight.UserToNormalized(900), 1);
  EXPECT_DOUBLE_EQ(weight.UserToNormalized(1000), 1.2);
  EXPECT_DOUBLE_EQ(weight.NormalizedToUser(1.5), 900);  // clamped
  EXPECT_DOUBLE_EQ(weight.NormalizedToDesignSpace(1.5, true), 1150);
  EXPECT_DOUBLE_EQ(weight.NormalizedToDesignSpace(-0.5, false), 250);

  // A side of no width: the whole range is the unit beyond it.
  TVariationAxis slant;
  SetRange(slant, 0, 0, 100);
  EXPECT_DOUBLE_EQ(slant.DesignSpaceToNormalized(-10), -1.1);
  EXPECT_DOUBLE_EQ(slant.NormalizedToDesignSpace(-1.5, true), -50);
  EXPECT_DOUBLE_EQ(slant.DesignSpaceToNormalized(50), 0.5);

  TVariationAxis flat;
  SetRange(flat, 5, 5, 5);
  EXPECT_EQ(flat.DesignSpaceToNormalized(7), 0);

  // With maps the design space is bent.
  TVariationAxis mapped;
  MakeBentWeightAxis(mapped);
  EXPECT_DOUBLE_EQ(mapped.UserToDesignSpace(250), 200);
  EXPECT_NEAR(mapped.UserToNormalized(250), -2.0 / 3, 1e-12);
  EXPECT_NEAR(mapped.NormalizedToUser(-2.0 / 3), 250, 1e-9);
  EXPECT_DOUBLE_EQ(mapped.NormalizedToUserRounded(-0.66668701171875), 250);
}

TEST(TVariationAxis, RoundsUserValuesToTheDecimalsTheAxisResolves) {
  TVariationAxis weight;
  SetRange(weight, 100, 400, 900);
  EXPECT_EQ(weight.RoundUserValue(400.0123), 400);
  EXPECT_DOUBLE_EQ(weight.RoundUserValue(123.456), 123.46);
  TVariationAxis point;
  SetRange(point, 7, 7, 7);
  EXPECT_DOUBLE_EQ(point.RoundUserValue(12.3456789), 12.345679);

  EXPECT_EQ(weight.LinearNormalizedToUser(0.00001), 400);
  EXPECT_EQ(weight.LinearNormalizedToUser(-1), 100);
  EXPECT_EQ(weight.LinearNormalizedToUser(1.2), 1000);  // not clamped
}

TEST(TVariationAxis, TurnsLocationEntriesIntoDesignCoordinates) {
  TVariationAxis weight;
  SetRange(weight, 100, 400, 900);
  TAxisValue value;
  value.Tag = "wght";
  struct Case {
    double v;
    TLocationUnit unit;
    TPositionSpecifier spec;
    double design;
  } cases[] = {{250, luUser, psNone, 250},        {700, luDesign, psNone, 700},
               {-0.5, luNormalized, psNone, 250}, {1.5, luNormalized, psNone, 1150},
               {0, luNormalized, psPlus, 400 + 500.0 / 16384}, {0, luNormalized, psMinus, 400 - 300.0 / 16384}};
  for (const Case& c : cases) {
    value.Value = c.v;
    value.UnitType = c.unit;
    value.PositionSpecifier = c.spec;
    EXPECT_DOUBLE_EQ(weight.AxisValueToDesignSpace(value), c.design) << c.v;
  }
}

TEST(TVariationAxis, InitByTagNamesKnownAxesAndFallsBackToThePaddedTag) {
  TVariationAxis axis;
  axis.InitByTag("wdth");
  EXPECT_EQ(axis.Names.DefaultName(), "Width");
  axis.InitByTag("XOPQ");
  EXPECT_EQ(axis.Names.DefaultName(), "Thick Stroke");
  TVariationAxis unknown;
  unknown.InitByTag("ab");
  EXPECT_EQ(unknown.Names.DefaultName(), "ab  ");
  EXPECT_EQ(unknown.AxisTag, TTag("ab"));
  TVariationAxis cut;
  cut.InitByTag(TTag(std::string_view("wghtx")));
  EXPECT_EQ(cut.AxisTag, TTag("wght"));
}

TEST(TVariationAxis, RangeAndMapQueries) {
  TVariationAxis axis;
  SetRange(axis, 100, 400, 900);
  EXPECT_TRUE(axis.InRange(100));
  EXPECT_TRUE(axis.InRange(900));
  EXPECT_FALSE(axis.InRange(901));
  axis.axisUsed = false;
  EXPECT_TRUE(axis.InRange(5000));
  axis.axisHidden = true;
  EXPECT_EQ(axis.Flags(), 1);

  axis.AddMap(100, 100);
  axis.AddMap(900, 900);
  EXPECT_EQ(axis.DefaultMapIndex(), -1);
  EXPECT_FALSE(axis.HasAxisValueMaps());
  axis.AddMap(400.00005, 380);
  EXPECT_EQ(axis.DefaultMapIndex(), 2);
  EXPECT_TRUE(axis.HasAxisValueMaps());
  axis.AxisValueMaps.Put(2, TAxisValueMap{500, 380});
  EXPECT_FALSE(axis.HasAxisValueMaps());
}

TEST(TVariationAxis, WritesAnAvarSegmentMapAndReadsItBack) {
  TVariationAxis axis;
  MakeBentWeightAxis(axis);
  TMemoryStream stream;
  axis.SaveValueMapsToStream(stream);
  EXPECT_EQ(Hex(stream), "00 04 C0 00 C0 00 E0 00 D5 55 00 00 00 00 40 00 40 00");
  EXPECT_EQ(stream.Position(), stream.Size());

  TVariationAxis read;
  SetRange(read, 100, 400, 900);
  stream.SetPosition(0);
  read.LoadValueMapsFromStream(stream);
  // 199.993896484375 rounds back to 200.
  const std::vector<TAxisValueMap> expected = {{100, 100}, {250, 200}, {400, 400}, {900, 900}};
  EXPECT_EQ(MapsOf(read), expected);
}

TEST(TVariationAxis, AvarRecordDecodesInFontTools) {
  TVariationAxis axis;
  MakeBentWeightAxis(axis);
  // A minimal avar table: version 1.0, one axis, then the axis' record.
  TMemoryStream table;
  WriteUInt16BE(table, 1);
  WriteUInt16BE(table, 0);
  WriteUInt16BE(table, 0);
  WriteUInt16BE(table, 1);
  axis.SaveValueMapsToStream(table);

  const fs::path dir = fs::path(::testing::TempDir()) / "avar_fonttools";
  fs::create_directories(dir);
  const std::string tableFile = (dir / "avar.bin").string();
  table.SaveToFile(tableFile);
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib.tables._a_v_a_r import table__a_v_a_r\n"
      "class Axis:\n"
      "    axisTag = 'wght'\n"
      "class Fvar:\n"
      "    axes = [Axis()]\n"
      "t = table__a_v_a_r()\n"
      "t.decompile(open(sys.argv[1], 'rb').read(), {'fvar': Fvar()})\n"
      "print(sorted((round(k, 4), round(v, 4)) for k, v in t.segments['wght'].items()))\n";
  const std::string scriptFile = (dir / "decode.py").string();
  {
    TFileStream file(scriptFile, fmCreate);
    file.WriteBuffer(script);
  }
  const std::string output =
      testing_support::RunCommand("/usr/bin/python3 " + scriptFile + " " + tableFile + " 2>&1");
  EXPECT_EQ(output, "[(-1.0, -1.0), (-0.5, -0.6667), (0.0, 0.0), (1.0, 1.0)]\n");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

TEST(TVariationAxis, AvarReaderDropsIncompleteRecordsAndPairsOutOfOrder) {
  // Identity, no (0, 0) pair, no pairs at all: no maps.
  EXPECT_TRUE(LoadPairs({{-16384, -16384}, {0, 0}, {16384, 16384}}).empty());
  EXPECT_TRUE(LoadPairs({{-16384, -16384}, {-8192, -4096}, {16384, 16384}}).empty());
  EXPECT_TRUE(LoadPairs({}).empty());

  // Equal outputs are kept, the later one 0.0002 higher.
  const auto equal = LoadPairs({{-16384, -16384}, {-8192, -4096}, {-4096, -4096}, {0, 0}, {16384, 16384}});
  ASSERT_EQ(equal.size(), 5u);
  EXPECT_DOUBLE_EQ(equal[1].toCoordinate, 325);
  EXPECT_DOUBLE_EQ(equal[2].toCoordinate, 325.0002);

  // A pair out of order is dropped, with a warning.
  WarningRecorder recorder;
  EXPECT_EQ(LoadPairs({{-16384, -16384}, {-4096, -8192}, {-8192, -4096}, {0, 0}, {16384, 16384}}).size(), 4u);
  EXPECT_EQ(recorder.Warnings().size(), 1u);

  // A record the stream cannot hold leaves no maps, and the maps there
  // before go with it.
  TMemoryStream cut;
  WriteUInt16BE(cut, 4);
  WriteInt16BE(cut, -16384);
  cut.SetPosition(0);
  TVariationAxis axis;
  MakeBentWeightAxis(axis);
  axis.LoadValueMapsFromStream(cut);
  EXPECT_EQ(axis.AxisValueMaps.Count(), 0);
  EXPECT_EQ(recorder.Warnings().size(), 2u);
}

TEST(TVariationAxis, AvarWriterOrdersMapsAndLeavesOutWhatStillBreaksTheOrder) {
  TVariationAxis few;
  SetRange(few, 100, 400, 900);
  few.AddMap(100, 100);
  few.AddMap(900, 900);
  TMemoryStream none;
  few.SaveValueMapsToStream(none);
  EXPECT_EQ(Hex(none), "00 00");

  // Out of order and repeated, as an edit can leave them.
  TVariationAxis edited;
  MakeBentWeightAxis(edited);
  edited.AxisValueMaps.Clear();
  edited.AddMap(900, 900);
  edited.AddMap(250, 200);
  edited.AddMap(400, 400);
  edited.AddMap(100, 100);
  edited.AddMap(250, 200);
  TMemoryStream ordered;
  edited.SaveValueMapsToStream(ordered);
  EXPECT_EQ(Hex(ordered), "00 04 C0 00 C0 00 E0 00 D5 55 00 00 00 00 40 00 40 00");
  EXPECT_EQ(edited.AxisValueMaps.Count(), 5);  // the axis keeps its maps

  // Two outputs for one input: the second pair cannot be written.
  TVariationAxis clash;
  MakeBentWeightAxis(clash);
  clash.AddMap(250, 220);
  WarningRecorder recorder;
  TMemoryStream written;
  clash.SaveValueMapsToStream(written);
  EXPECT_EQ(Hex(written), "00 04 C0 00 C0 00 E0 00 D5 55 00 00 00 00 40 00 40 00");
  ASSERT_EQ(recorder.Warnings().size(), 1u);
  EXPECT_NE(recorder.Warnings()[0].find("wght"), std::string::npos);

  // A pair that would come out above the default before it is left out;
  // the default pair is always written.
  TVariationAxis bent;
  MakeBentWeightAxis(bent);
  bent.AxisValueMaps.Put(1, TAxisValueMap{250, 450});
  TMemoryStream kept;
  bent.SaveValueMapsToStream(kept);
  EXPECT_EQ(Hex(kept), "00 03 C0 00 C0 00 00 00 00 00 40 00 40 00");
  EXPECT_EQ(recorder.Warnings().size(), 2u);

  // Whatever is written reads back without dropping anything.
  TVariationAxis read;
  SetRange(read, 100, 400, 900);
  written.SetPosition(0);
  read.LoadValueMapsFromStream(written);
  EXPECT_EQ(read.AxisValueMaps.Count(), 4);
  EXPECT_EQ(recorder.Warnings().size(), 2u);
}

TEST(TVariationAxis, MappingsStringUsesTheUsersNumberFormat) {
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  SetUserFormatSettings(comma);
  TVariationAxis axis;
  axis.SetMappingsString("100 100 | 250,5 200 |900 900");
  const std::vector<TAxisValueMap> expected = {{100, 100}, {250.5, 200}, {900, 900}};
  EXPECT_EQ(MapsOf(axis), expected);
  EXPECT_EQ(axis.MappingsString(), "100 100 | 250,5 200 | 900 900");

  axis.SetMappingsString("100 100 | x");
  EXPECT_EQ(MapsOf(axis), expected);
  axis.SetMappingsString("100 100 |");
  EXPECT_EQ(MapsOf(axis), expected);
  axis.SetMappingsString("900 900 | 100 100");
  EXPECT_EQ(axis.AxisValueMaps[0].fromCoordinate, 900);  // no sorting
  axis.SetMappingsString("");
  EXPECT_EQ(axis.AxisValueMaps.Count(), 0);
  EXPECT_EQ(axis.MappingsString(), "");
}

TEST(TVariationAxis, SubSetCutsTheMapsToTheNewRangeAndKeepsThemAscending) {
  TVariationAxis axis;
  MakeBentWeightAxis(axis);
  EXPECT_FALSE(axis.SubSet(300, 300, 300.00001));
  EXPECT_EQ(axis.AxisValueMaps.Count(), 4);

  TVariationAxis plain;
  SetRange(plain, 100, 400, 900);
  EXPECT_TRUE(plain.SubSet(200, 400, 700));
  EXPECT_EQ(plain.AxisValueMaps.Count(), 0);

  struct Case {
    double min, def, max;
    std::vector<TAxisValueMap> result;
  } cases[] = {
      {200, 400, 700, {{200, 500.0 / 3}, {250, 200}, {400, 400}, {700, 700}}},
      {100, 300, 900, {{100, 100}, {250, 200}, {300, 800.0 / 3}, {400, 400}, {900, 900}}},
      // Entries below the new minimum are gone, not only the first one.
      {260, 400, 900, {{260, 200 + 10 * 200.0 / 150}, {400, 400}, {900, 900}}},
      // The entry that first reaches the default lies beyond the new maximum.
      {100, 300, 350, {{100, 100}, {250, 200}, {300, 800.0 / 3}, {350, 1000.0 / 3}}},
  };
  for (const Case& c : cases) {
    TVariationAxis cut;
    MakeBentWeightAxis(cut);
    EXPECT_TRUE(cut.SubSet(c.min, c.def, c.max));
    const std::vector<TAxisValueMap> maps = MapsOf(cut);
    ASSERT_EQ(maps.size(), c.result.size()) << c.min << " " << c.def << " " << c.max;
    for (size_t i = 0; i < maps.size(); ++i) {
      EXPECT_NEAR(maps[i].fromCoordinate, c.result[i].fromCoordinate, 1e-9);
      EXPECT_NEAR(maps[i].toCoordinate, c.result[i].toCoordinate, 1e-9);
      if (i > 0) {
        EXPECT_LT(maps[i - 1].fromCoordinate, maps[i].fromCoordinate);
      }
    }
  }

  // Maps that never reach the new default are cleared.
  TVariationAxis low;
  SetRange(low, 100, 400, 900);
  low.AddMap(100, 100);
  low.AddMap(200, 150);
  low.AddMap(300, 300);
  EXPECT_TRUE(low.SubSet(100, 350, 900));
  EXPECT_EQ(low.AxisValueMaps.Count(), 0);
}

TEST(TVariationAxis, AssignCopiesAllButTheLocalMarks) {
  TVariationAxis source;
  MakeBentWeightAxis(source);
  source.axisNameID = 256;
  source.Names.ForceName(1031, "Gewicht");
  source.axisOrdering = 2;
  source.axisDiscrete = true;
  source.SetInternalName("w");
  source.SetSelected(true);
  source.MarkForDeletion();
  TVariationAxis copy;
  copy.Assign(source);
  EXPECT_EQ(copy.AxisTag, TTag("wght"));
  EXPECT_EQ(copy.axisNameID, 256);
  EXPECT_EQ(copy.Names.NameByLanguage(1031), "Gewicht");
  EXPECT_EQ(copy.axisOrdering, 2);
  EXPECT_TRUE(copy.axisDiscrete);
  EXPECT_EQ(MapsOf(copy), MapsOf(source));
  EXPECT_EQ(copy.InternalName(), "");
  EXPECT_FALSE(copy.Selected());
  EXPECT_FALSE(copy.MarkedForDeletion());
  source.AxisValueMaps.Clear();
  EXPECT_EQ(copy.AxisValueMaps.Count(), 4);
}

TEST(TVariationAxis, NamesGoToTheNameTableAndComeBackByTheirId) {
  TVariationAxis axis;
  axis.InitByTag("wght");
  TNameList names;
  axis.AddToName(names);
  EXPECT_GE(axis.axisNameID, 256);
  EXPECT_TRUE(axis.ProcessNaming(1036, axis.axisNameID, "Graisse"));
  EXPECT_EQ(axis.Names.NameByLanguage(1036), "Graisse");
  EXPECT_FALSE(axis.ProcessNaming(1036, axis.axisNameID + 1, "x"));
  EXPECT_EQ(axis.Names.NameByLanguage(1036), "Graisse");
}

TEST(TVariationAxis, ProjectStreamRoundTripAndDamagedStreams) {
  TVariationAxis axis;
  MakeBentWeightAxis(axis);
  axis.axisOrdering = 3;
  axis.axisHidden = true;
  axis.axisDiscrete = true;
  TMemoryStream stream;
  axis.SaveToProjectStream(stream);

  TVariationAxis read;
  stream.SetPosition(0);
  read.LoadFromProjectStream(stream, 3);
  EXPECT_EQ(read.AxisTag, TTag("wght"));
  EXPECT_EQ(read.Names.DefaultName(), "Weight");
  EXPECT_EQ(read.axisOrdering, 3);
  EXPECT_TRUE(read.axisUsed);
  EXPECT_EQ(read.maxValue, 900);
  EXPECT_TRUE(read.axisHidden);
  EXPECT_TRUE(read.axisDiscrete);
  EXPECT_EQ(MapsOf(read), MapsOf(axis));
  EXPECT_EQ(stream.Position(), stream.Size());

  // A stream cut inside the maps changes nothing.
  TMemoryStream cut;
  cut.WriteBuffer(stream.Memory(), stream.Size() - 4);
  cut.SetPosition(0);
  TVariationAxis untouched;
  untouched.InitByTag("opsz");
  EXPECT_THROW(untouched.LoadFromProjectStream(cut, 3), EReadError);
  EXPECT_EQ(untouched.AxisTag, TTag("opsz"));
  EXPECT_EQ(untouched.AxisValueMaps.Count(), 0);
}

TEST(TVariationAxis, ProjectStreamRefusesValuesThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* field;
    void (*damage)(TVariationAxis&, double);
    double value;
  } cases[] = {
      {"minValue", [](TVariationAxis& a, double v) { a.minValue = v; }, nan},
      {"defaultValue", [](TVariationAxis& a, double v) { a.defaultValue = v; }, inf},
      {"maxValue", [](TVariationAxis& a, double v) { a.maxValue = v; }, -inf},
      {"fromCoordinate", [](TVariationAxis& a, double v) { a.AddMap(v, 950); }, nan},
      {"toCoordinate", [](TVariationAxis& a, double v) { a.AddMap(950, v); }, inf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    TVariationAxis axis;
    MakeBentWeightAxis(axis);
    c.damage(axis, c.value);
    TMemoryStream stream;
    axis.SaveToProjectStream(stream);
    stream.SetPosition(0);
    TVariationAxis untouched;
    untouched.InitByTag("opsz");
    try {
      untouched.LoadFromProjectStream(stream, 3);
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), std::string("The axis value ") + c.field + " is not a finite number");
    }
    EXPECT_EQ(untouched.AxisTag, TTag("opsz"));
    EXPECT_EQ(untouched.AxisValueMaps.Count(), 0);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
