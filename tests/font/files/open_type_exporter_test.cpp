// The export road: what each entry point exports, the single exports on a
// fresh working copy, the core build, progress, abort and the interim
// destination step. The preparation and table steps are stood in for.
#include "font/files/export/open_type_exporter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export_test_support.h"
#include "font/files/export/autohint_runner.h"
#include "font/variation/font_masters.h"
#include "platform/temp_files.h"
#include "rtl/streams.h"
#include "table_test_support.h"
#include "support/failing_folder.h"
#include "support/sandbox_fontconfig.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using export_testing::FileText;
using export_testing::MakeStaticFont;
using export_testing::MakeVariableFont;
using export_testing::TStandIn;
using table_testing::ValueAt;

struct TReport {
  std::string Activity;
  int32_t Percentage;
  bool Forced;
  bool operator==(const TReport&) const = default;
};

std::ostream& operator<<(std::ostream& aStream, const TReport& aReport) {
  return aStream << aReport.Percentage << " \"" << aReport.Activity << "\"" << (aReport.Forced ? "" : " (not forced)");
}

// An exporter over aFont's default master with the stand-in and a progress
// log.
struct TRun {
  TRun(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions, TBaseLayer* aLayer = nullptr)
      : Exporter(aFont, aOptions, aLayer) {
    Exporter.SetTestHook(StandIn.Hook());
    Exporter.SetOrderFolder(fs::path(::testing::TempDir()) / "no-order-files");
    Exporter.SetOnProgress([this](TObjectEx* aSender, const std::string& aActivity, int32_t aPercentage, bool aForced) {
      EXPECT_EQ(aSender, &Exporter);
      Reports.push_back({aActivity, aPercentage, aForced});
    });
  }
  std::vector<int32_t> Percentages() const {
    std::vector<int32_t> result;
    for (const TReport& r : Reports) result.push_back(r.Percentage);
    return result;
  }

  TStandIn StandIn;
  TOpenTypeExporter Exporter;
  std::vector<TReport> Reports;
};

struct TTempFolder {
  TTempFolder() : Path(fs::path(::testing::TempDir()) / ("export-" + std::to_string(++Counter))) {
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TTempFolder() { fs::remove_all(Path); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static inline int Counter = 0;
  fs::path Path;
};

std::string Bytes(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

TEST(OpenTypeExporter, AStreamExportBuildsOneFontOnAWorkingCopy) {
  TFontContainer font;
  MakeStaticFont(font);
  const int32_t glyphs = font.GlyphCount();
  TCustomTTFExportOptions options;
  options.ExportVar = evAllMasters;  // a static font exports its one instance
  TRun run(font, options);
  TMemoryStream stream;
  stream.WriteBuffer(std::string("lead"));
  run.Exporter.ExportToStream(stream);

  EXPECT_EQ(options.ExportVar, evSingleInstance);
  // The steps saw the working font and its own default master.
  ASSERT_EQ(run.StandIn.Fonts.size(), 1u);
  EXPECT_EQ(run.StandIn.Fonts[0], &run.Exporter.FontContainer());
  EXPECT_NE(run.StandIn.Fonts[0], &font);
  EXPECT_EQ(run.Exporter.FontContainer().GlyphCount(), glyphs);
  EXPECT_EQ(run.StandIn.Masters, (std::vector<std::string>{font.FontMasters().DefaultMaster()->Name()}));
  EXPECT_EQ(font.FontMasters().Count(), 1);  // the caller's font is untouched
  ASSERT_NE(run.Exporter.FontTableHead(), nullptr);
  EXPECT_EQ(run.Exporter.FontTableGlyf(), nullptr);

  // The font follows the lead bytes; the stream ends after it.
  const std::string bytes = Bytes(stream);
  EXPECT_EQ(ValueAt(bytes, 4, 4), 0x00010000u);
  EXPECT_EQ(ValueAt(bytes, 8, 2), 4u);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(bytes.substr(4 + 12, 4), "head");
  EXPECT_EQ(ValueAt(bytes, 4 + 12 + 8, 4), 12u + 4 * 16);  // offsets count from the font's start

  const std::string preparing = "Preparing font for export...";
  const std::string data = "Export font data";
  EXPECT_EQ(run.Reports, (std::vector<TReport>{
                             {preparing, 1, true}, {preparing, 67, true}, {preparing, 68, true},
                             {preparing, 69, true}, {preparing, 70, true}, {data, 71, true}, {data, 71, true},
                             {data, 73, true}, {data, 75, true}, {data, 78, true}, {data, 80, true},
                             {data, 81, true}, {data, 90, true}, {data, 100, true}}));
}

TEST(OpenTypeExporter, CFFOutlinesTakeTheirVersionAndTheirOrderFile) {
  TFontContainer font;
  MakeStaticFont(font);
  TCustomTTFExportOptions options;
  options.ExportAsCFF = true;
  TRun run(font, options);
  TTempFolder order;
  std::ofstream(order.Path / "TableOffsetOrderCFF.txt") << "name\r\nmaxp\r\n";
  std::ofstream(order.Path / "TableOffsetOrder.txt") << "hhea\r\n";
  run.Exporter.SetOrderFolder(order.Path.string());
  TMemoryStream stream;
  run.Exporter.ExportToStream(stream);
  const std::string bytes = Bytes(stream);
  EXPECT_EQ(bytes.substr(0, 4), "OTTO");
  const uint32_t firstData = 12 + 4 * 16;
  EXPECT_EQ(bytes.substr(firstData, 9), "data-name");
}

TEST(OpenTypeExporter, AVariableFontStreamTakesOnlyTheVariableFontOrOneInstance) {
  TFontContainer font;
  MakeVariableFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evAllMasters;
  TRun run(font, options);
  TMemoryStream stream;
  try {
    run.Exporter.ExportToStream(stream);
    ADD_FAILURE() << "no exception";
  } catch (const FontException&) {
    ADD_FAILURE() << "a font exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "This ExportVar is not supported!");
  }
  EXPECT_TRUE(run.StandIn.Masters.empty());
  EXPECT_EQ(stream.Size(), 0);

  // The single instance is the caller's layer: here the bold master.
  TCustomTTFExportOptions single;
  single.ExportVar = evSingleInstance;
  single.ExportAsCFF = true;
  TRun bold(font, single, &font.FontMasters().Items(2));
  bold.Exporter.ExportToStream(stream);
  EXPECT_EQ(bold.StandIn.Masters, (std::vector<std::string>{"Bold"}));
  EXPECT_TRUE(single.ExportAsCFF);
  // Without a layer it is the default master.
  TRun plain(font, single);
  TMemoryStream plainStream;
  plain.Exporter.ExportToStream(plainStream);
  EXPECT_EQ(plain.StandIn.Masters, (std::vector<std::string>{font.FontMasters().DefaultMaster()->Name()}));
}

// What the steps see of the working font: its masters' weights, the
// exported master's weight and whether the axis is still variable.
struct TVariableView {
  std::vector<float> Masters;
  float Exported = 0;
  bool AxisUsed = false;
  bool operator==(const TVariableView&) const = default;
};

std::ostream& operator<<(std::ostream& aStream, const TVariableView& aView) {
  aStream << "masters";
  for (float m : aView.Masters) aStream << " " << m;
  return aStream << ", exported " << aView.Exported << (aView.AxisUsed ? ", variable" : ", global");
}

TVariableView ViewOf(const TExportTestContext& aContext) {
  TVariableView view;
  const TFontMasters& masters = aContext.FontContainer.FontMasters();
  for (int32_t i = 0; i < masters.Count(); ++i) view.Masters.push_back(masters.Items(i).Coordinates().Count() > 0
                                                                           ? masters.Items(i).Coordinates()[0]
                                                                           : -1);
  view.Exported = aContext.MasterDst && aContext.MasterDst->Coordinates().Count() > 0
                      ? aContext.MasterDst->Coordinates()[0]
                      : -1;
  view.AxisUsed = aContext.FontContainer.VariationAxes().Items(0).axisUsed;
  return view;
}

TEST(OpenTypeExporter, VariableFontsAreCutToTheirDefinitionOrTheirAxisRanges) {
  struct TCase {
    const char* what;
    std::function<void(TFontContainer&)> setUp;
    std::vector<std::string> files;
    TVariableView view;
  };
  const std::vector<TCase> cases = {
      {"no definition: the whole design space, masters sorted", [](TFontContainer&) {},
       {"MyFontPro-VF.ttf"}, {{300, 400, 700}, 400, true}},
      {"a definition pinning the weight at 400",
       [](TFontContainer& f) {
         TVFVariableFont& definition = f.VariableFonts().Add(std::make_unique<TVFVariableFont>());
         definition.SetFileName(" Pinned.ttf ");
         TVFSubset& subset = definition.AddSubset();
         subset.SetName("Weight");
         subset.SetUserValue(400);
       },
       {"Pinned.ttf"}, {{400}, 400, false}},
      {"a definition without a file name is named after itself",
       [](TFontContainer& f) {
         f.VariableFonts().Add(std::make_unique<TVFVariableFont>()).SetName("Upright");
         f.VariableFonts().Add(std::make_unique<TVFVariableFont>());
       },
       {"Font.ttf", "Upright.ttf"}, {{400}, 400, false}},
      {"a discrete axis makes a definition that keeps the continuous ones",
       [](TFontContainer& f) {
         TVariationAxis& italic = f.AddVariationAxis(-1, false);
         italic.InitByTag("ital");
         italic.minValue = 0;
         italic.defaultValue = 0;
         italic.maxValue = 1;
         italic.axisDiscrete = true;
       },
       {"My Font-Pro.ttf"}, {{300, 400, 700}, 400, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFontContainer font;
    MakeVariableFont(font);
    c.setUp(font);
    TCustomTTFExportOptions options;
    options.ExportAsCFF = true;
    TRun run(font, options);
    TVariableView seen;
    run.StandIn.OnPreparation = [&](TExportTestContext& aContext) { seen = ViewOf(aContext); };
    TTempFolder folder;
    run.Exporter.ExportToFolder(folder.Path.string());
    EXPECT_EQ(folder.Files(), c.files);
    EXPECT_EQ(seen, c.view);
    // Variable fonts are always written with TrueType outlines.
    EXPECT_FALSE(options.ExportAsCFF);
    EXPECT_EQ(font.FontMasters().Count(), 3);
  }
}

TEST(OpenTypeExporter, OneFileOfAVariableFontHoldsTheVariableFont) {
  TFontContainer font;
  MakeVariableFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evAllInstances;
  options.ExportAsCFF = true;
  TRun run(font, options);
  TTempFolder folder;
  run.Exporter.ExportToFile((folder.Path / "one.ttf").string());
  EXPECT_EQ(options.ExportVar, evVariable);
  EXPECT_FALSE(options.ExportAsCFF);
  EXPECT_EQ(run.StandIn.Masters, (std::vector<std::string>{"Regular"}));
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"one.ttf"}));
}

// An export of several files writes all of them or none: a folder of
// masters stopped at the second left the first file written. (A web
// font's pair is put in place the same way.)
TEST(OpenTypeExporter, AnExportOfSeveralFilesThatFailsLeavesNoneWritten) {
  {
    TFontContainer font;
    MakeVariableFont(font);
    TCustomTTFExportOptions options;
    options.ExportVar = evAllMasters;
    TRun run(font, options);
    int prepared = 0;
    run.StandIn.OnPreparation = [&](TExportTestContext&) {
      if (++prepared == 2) run.Exporter.Abort();
    };
    TTempFolder folder;
    EXPECT_THROW(run.Exporter.ExportToFolder(folder.Path.string()), ETTFExportAborted);
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
  }
  TFontContainer font;
  MakeStaticFont(font);
  TCustomTTFExportOptions options;
  options.FontDestination = fdWeb;
  options.WOFFVersions = 0;
  options.ExistingFiles = efaOverwrite;
  TRun run(font, options);
  run.Exporter.SetTestHook({});
  TTempFolder folder;
  // The pair is put in place once both are built.
  run.Exporter.ExportToFile((folder.Path / "web.ttf").string());
  EXPECT_TRUE(fs::is_regular_file(folder.Path / "web.woff"));
  EXPECT_TRUE(fs::is_regular_file(folder.Path / "web.woff2"));
}

// A folder export over earlier files whose second file cannot be put in
// place (its built file gone before the commit) leaves every earlier file
// as it was, and no file beside them; one that succeeds leaves no file
// aside either.
TEST(OpenTypeExporter, AnOverwriteThatFailsAtItsSecondFileKeepsEveryEarlierFile) {
  const std::vector<std::string> names = {"MyFontPro-Bold.ttf", "MyFontPro-Light.ttf", "MyFontPro-Regular.ttf"};
  for (const bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "failing" : "succeeding");
    TFontContainer font;
    MakeVariableFont(font);
    TCustomTTFExportOptions options;
    options.ExportVar = evAllMasters;
    options.ExistingFiles = efaOverwrite;
    TRun run(font, options);
    TTempFolder folder;
    for (const std::string& name : names) std::ofstream(folder.Path / name) << "old " << name;
    // The masters are built Regular, Light, Bold: as Bold is prepared, the
    // one built file new since Light was prepared is Light's.
    const auto built = [] {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(ProcessTempFolder())) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      return files;
    };
    std::vector<fs::path> before;
    int prepared = 0;
    run.StandIn.OnPreparation = [&](TExportTestContext&) {
      ++prepared;
      if (prepared == 2) before = built();
      if (prepared != 3 || !fail) return;
      std::vector<fs::path> added;
      const std::vector<fs::path> now = built();
      std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
      ASSERT_EQ(added.size(), 1u);
      fs::remove(added[0]);
    };
    if (fail) {
      EXPECT_THROW(run.Exporter.ExportToFolder(folder.Path.string()), Exception);
    } else {
      run.Exporter.ExportToFolder(folder.Path.string());
    }
    EXPECT_EQ(folder.Files(), names);
    for (const std::string& name : names) {
      if (fail)
        EXPECT_EQ(FileText(folder.Path / name), "old " + name);
      else
        EXPECT_EQ(FileText(folder.Path / name).substr(0, 4), std::string("\0\1\0\0", 4));
    }
  }
}

TEST(OpenTypeExporter, AFolderOfMastersGetsOneFileEachWithSharedProgress) {
  TFontContainer font;
  MakeVariableFont(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evAllMasters;
  TRun run(font, options);
  // The fresh copy's report is the last one before each preparation.
  std::vector<int32_t> starts;
  run.StandIn.OnPreparation = [&](TExportTestContext&) { starts.push_back(run.Reports.back().Percentage); };
  TTempFolder folder;
  run.Exporter.ExportToFolder(folder.Path.string());

  EXPECT_EQ(run.StandIn.Masters, (std::vector<std::string>{"Regular", "Light", "Bold"}));
  EXPECT_EQ(folder.Files(),
            (std::vector<std::string>{"MyFontPro-Bold.ttf", "MyFontPro-Light.ttf", "MyFontPro-Regular.ttf"}));
  EXPECT_EQ(FileText(folder.Path / "MyFontPro-Bold.ttf").substr(0, 4), std::string("\0\1\0\0", 4));
  // Each file has its third of the range: 1 of the second file is 33, its
  // 100 is 66.
  std::vector<int32_t> ends;
  for (const TReport& r : run.Reports)
    if (r.Activity == "Finalizing...") ends.push_back(r.Percentage);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 33, 67}));
  EXPECT_EQ(ends, (std::vector<int32_t>{33, 66, 100}));
}

TEST(OpenTypeExporter, AFolderOfInstancesSkipsTheExcludedOnesButCountsThem) {
  TFontContainer font;
  MakeVariableFont(font);
  font.VarInstances().Clear();
  const std::vector<std::pair<double, const char*>> instances = {{300, "Light"}, {400, "Regular"}, {700, "Bold"}};
  for (const auto& [weight, style] : instances) {
    TVarInstance& instance = font.VarInstances().AddInstance();
    instance.fCoordinates.Add(weight);
    instance.fStyleName.SetDefaultName(style);
    instance.fInclude = std::string(style) != "Regular";
  }
  TCustomTTFExportOptions options;
  options.ExportVar = evAllInstances;
  TRun run(font, options);
  // As the preparation will: the exported master becomes the default, so
  // the default instance names the file.
  run.StandIn.OnPreparation = [](TExportTestContext& aContext) {
    aContext.FontContainer.ForceDefault(*aContext.MasterDst);
  };
  TTempFolder folder;
  run.Exporter.ExportToFolder(folder.Path.string());
  EXPECT_EQ(run.StandIn.Masters, (std::vector<std::string>{"Light", "Bold"}));
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"MyFontPro-Bold.ttf", "MyFontPro-Light.ttf"}));
  std::vector<int32_t> ends;
  for (const TReport& r : run.Reports)
    if (r.Activity == "Finalizing...") ends.push_back(r.Percentage);
  EXPECT_EQ(ends, (std::vector<int32_t>{33, 100}));
  EXPECT_EQ(font.VarInstances().Count(), 3);
}

// With every instance left out nothing would be written: that is an error,
// raised before any work, not a success.
TEST(OpenTypeExporter, AFolderOfInstancesWithNoneIncludedIsAnError) {
  TFontContainer font;
  MakeVariableFont(font);
  for (int32_t i = 0; i < font.VarInstances().Count(); ++i) font.VarInstances().Items(i).fInclude = false;
  TCustomTTFExportOptions options;
  options.ExportVar = evAllInstances;
  TRun run(font, options);
  TTempFolder folder;
  try {
    run.Exporter.ExportToFolder(folder.Path.string());
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No instance is included in this export: no font file was written.");
  }
  EXPECT_TRUE(run.StandIn.Masters.empty());
  EXPECT_TRUE(folder.Files().empty());
}

TEST(OpenTypeExporter, AFolderFromAxisValuesGetsOneFilePerValueAndLeavesTheFontsInstances) {
  TFontContainer font;
  MakeVariableFont(font);
  TVariationAxis& weight = font.VariationAxes().Items(0);
  font.AddAxisValue(weight, 700, "Bold", false);
  font.AddAxisValue(weight, 300, "Light", false);
  const int32_t instances = font.VarInstances().Count();
  TCustomTTFExportOptions options;
  options.ExportVar = evFromAxisValues;
  TRun run(font, options);
  run.StandIn.OnPreparation = [](TExportTestContext& aContext) {
    aContext.FontContainer.ForceDefault(*aContext.MasterDst);
  };
  TTempFolder folder;
  run.Exporter.ExportToFolder(folder.Path.string());
  EXPECT_EQ(options.ExportVar, evAllInstances);
  EXPECT_EQ(run.StandIn.Masters, (std::vector<std::string>{"Light", "Bold"}));
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"MyFontPro-Bold.ttf", "MyFontPro-Light.ttf"}));
  EXPECT_EQ(font.VarInstances().Count(), instances);
}

TEST(OpenTypeExporter, ASingleFileNamesNothingAndASymbolFontIsNeverHinted) {
  TFontContainer font;
  MakeStaticFont(font);
  font.SetIsSymbol(true);
  TCustomTTFExportOptions options;
  options.IncludeHinting = tsvAlways;
  TRun run(font, options);
  TTempFolder folder;
  const fs::path target = folder.Path / "any name.ttf";
  run.Exporter.ExportToFile(target.string());
  EXPECT_EQ(options.IncludeHinting, tsvNever);
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"any name.ttf"}));
  EXPECT_EQ(run.Reports.back(), (TReport{"Finalizing...", 100, true}));
}

TEST(OpenTypeExporter, StepsStillToComeRaiseAndLeaveTheTargetAsItWas) {
  struct TCase {
    const char* what;
    std::function<void(TAbstractTTFExportOptions&)> setUp;
    bool hook;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"unknown web versions",
       [](TAbstractTTFExportOptions& o) {
         o.FontDestination = fdWeb;
         o.WOFFVersions = 3;
       },
       true, "Unknown WOFFVersions value 3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFontContainer font;
    MakeStaticFont(font);
    TCustomTTFExportOptions options;
    c.setUp(options);
    TRun run(font, options);
    if (!c.hook) run.Exporter.SetTestHook({});
    TTempFolder folder;
    const fs::path target = folder.Path / "MyFontPro-Regular.ttf";
    std::ofstream(target) << "old";
    try {
      run.Exporter.ExportToFolder(folder.Path.string());
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"MyFontPro-Regular.ttf"}));
    EXPECT_EQ(FileText(target), "old");
  }
  // Hinting is no matter for CFF outlines.
  TFontContainer font;
  MakeStaticFont(font);
  TCustomTTFExportOptions options;
  options.IncludeHinting = tsvAlways;
  options.ExportAsCFF = true;
  TRun run(font, options);
  TTempFolder folder;
  run.Exporter.ExportToFolder(folder.Path.string());
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"MyFontPro-Regular.otf"}));
}

TEST(OpenTypeExporter, TheExistingFileRule) {
  // Renaming asks fontconfig whether the file is installed.
  testing::UseSandboxFontconfig();
  struct TCase {
    TExistingFileAction action;
    std::vector<std::string> files;
    std::string newAt;  // where the font went; empty: nowhere
    std::string oldAt;  // where the old file is
  };
  const std::vector<TCase> cases = {
      {efaSkip, {"a.ttf"}, "", "a.ttf"},
      {efaOverwrite, {"a.ttf"}, "a.ttf", ""},
      {efaForceUnique, {"a(1).ttf", "a.ttf"}, "a(1).ttf", "a.ttf"},
      {efaRenameExisting, {"a(1).ttf", "a.ttf"}, "a.ttf", "a(1).ttf"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    TFontContainer font;
    MakeStaticFont(font);
    TCustomTTFExportOptions options;
    options.ExistingFiles = c.action;
    TRun run(font, options);
    TTempFolder folder;
    std::ofstream(folder.Path / "a.ttf") << "old";
    run.Exporter.ExportToFile((folder.Path / "a.ttf").string());
    EXPECT_EQ(folder.Files(), c.files);
    if (!c.oldAt.empty()) {
      EXPECT_EQ(FileText(folder.Path / c.oldAt), "old");
    }
    if (!c.newAt.empty()) {
      EXPECT_EQ(FileText(folder.Path / c.newAt).substr(0, 4), std::string("\0\1\0\0", 4));
    }
  }
}

std::vector<std::string> ProcessTempFiles() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(ProcessTempFolder())) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save over a file the person has, onto a full disk or into a read-only
// folder, in every format and under every rule that replaces: the old file
// stays under its own name with its own bytes, nothing else is left, and the
// error names the file, the cause and that the old file was kept.
TEST(OpenTypeExporter, ASaveThatFailsKeepsTheOldFileAndSaysWhy) {
  testing::UseSandboxFontconfig();
  struct TCase {
    std::string file;
    bool cff;
    int32_t woff;  // -1: a desktop font
    TExistingFileAction rule;
    int error;
    std::string cause;
  };
  const std::vector<TCase> cases = {
      {"Two Pages.ttf", false, -1, efaRenameExisting, ENOSPC, "No space left on device"},
      {"Two Pages.ttf", false, -1, efaOverwrite, ENOSPC, "No space left on device"},
      {"Two Pages.ttf", false, -1, efaRenameExisting, EROFS, "The folder is read-only"},
      {"Two Pages.otf", true, -1, efaRenameExisting, ENOSPC, "No space left on device"},
      {"Two Pages.otf", true, -1, efaRenameExisting, EACCES, "Permission denied"},
      {"Two Pages.woff", false, 1, efaRenameExisting, ENOSPC, "No space left on device"},
      {"Two Pages.woff2", false, 2, efaRenameExisting, ENOSPC, "No space left on device"},
      {"Two Pages.woff2", false, 2, efaOverwrite, EROFS, "The folder is read-only"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.rule) + " " + c.cause);
    TFontContainer font;
    MakeStaticFont(font);
    TCustomTTFExportOptions options;
    options.ExportAsCFF = c.cff;
    options.ExistingFiles = c.rule;
    if (c.woff >= 0) {
      options.FontDestination = fdWeb;
      options.WOFFVersions = c.woff;
    }
    TTempFolder folder;
    // On the full disk only the save's last write into the folder fails:
    // the writes are counted in a save that succeeds first.
    int lastWrite = 0;
    if (c.error == ENOSPC) {
      TRun run(font, options);
      if (c.woff >= 0) run.Exporter.SetTestHook({});
      const testing::TFailingFolder counting(folder.Path, ENOSPC, INT_MAX);
      run.Exporter.ExportToFile((folder.Path / c.file).string());
      lastWrite = counting.Writes();
      ASSERT_GT(lastWrite, 0);
      fs::remove_all(folder.Path);
      fs::create_directories(folder.Path);
    }
    TRun run(font, options);
    if (c.woff >= 0) run.Exporter.SetTestHook({});
    std::ofstream(folder.Path / c.file) << "old bytes";
    const std::vector<std::string> temps = ProcessTempFiles();
    std::string message;
    {
      const testing::TFailingFolder failing(folder.Path, c.error, lastWrite);
      try {
        run.Exporter.ExportToFile((folder.Path / c.file).string());
        ADD_FAILURE() << "the save succeeded";
      } catch (const Exception& e) {
        message = e.Message();
      }
      if (c.error == ENOSPC) {
        EXPECT_EQ(failing.Writes(), lastWrite);
      }
    }
    EXPECT_EQ(folder.Files(), std::vector<std::string>{c.file});
    EXPECT_EQ(FileText(folder.Path / c.file), "old bytes");
    EXPECT_EQ(ProcessTempFiles(), temps);
    EXPECT_NE(message.find((folder.Path / c.file).string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    EXPECT_NE(message.find("was not saved"), std::string::npos) << message;
    EXPECT_NE(message.find("kept"), std::string::npos) << message;
  }
}

// A folder export whose last file cannot be written on the full disk keeps
// every file the folder had, under its name and with its bytes; a folder
// that had none of them says the font was not saved and keeps nothing new.
TEST(OpenTypeExporter, AFolderExportThatFailsKeepsTheFolderAsItWas) {
  testing::UseSandboxFontconfig();
  const std::vector<std::string> names = {"MyFontPro-Bold.ttf", "MyFontPro-Light.ttf", "MyFontPro-Regular.ttf"};
  for (const bool had : {true, false}) {
    SCOPED_TRACE(had ? "over earlier files" : "into an empty folder");
    TFontContainer font;
    MakeVariableFont(font);
    TCustomTTFExportOptions options;
    options.ExportVar = evAllMasters;
    TTempFolder folder;
    // Only the export's last write into the folder fails: the writes are
    // counted in an export that succeeds first.
    int lastWrite = 0;
    {
      TRun counted(font, options);
      const testing::TFailingFolder counting(folder.Path, ENOSPC, INT_MAX);
      counted.Exporter.ExportToFolder(folder.Path.string());
      lastWrite = counting.Writes();
      ASSERT_GE(lastWrite, 3);
      fs::remove_all(folder.Path);
      fs::create_directories(folder.Path);
    }
    TRun run(font, options);
    if (had)
      for (const std::string& name : names) std::ofstream(folder.Path / name) << "old " << name;
    std::string message;
    int writes = 0;
    {
      const testing::TFailingFolder failing(folder.Path, ENOSPC, lastWrite);
      try {
        run.Exporter.ExportToFolder(folder.Path.string());
        ADD_FAILURE() << "the export succeeded";
      } catch (const Exception& e) {
        message = e.Message();
      }
      writes = failing.Writes();
    }
    EXPECT_EQ(writes, lastWrite);
    EXPECT_EQ(folder.Files(), had ? names : std::vector<std::string>{});
    if (had) {
      for (const std::string& name : names) EXPECT_EQ(FileText(folder.Path / name), "old " + name);
    }
    EXPECT_NE(message.find(folder.Path.string() + "/MyFontPro-"), std::string::npos) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    EXPECT_NE(message.find("was not saved"), std::string::npos) << message;
  }
}

// A saved font is readable by others, as any file the user saves; no
// temporary file stays behind.
TEST(OpenTypeExporter, ASavedFontHasTheModeOfAnOrdinaryFile) {
  TFontContainer font;
  MakeStaticFont(font);
  TCustomTTFExportOptions options;
  TRun run(font, options);
  TTempFolder folder;
  const mode_t mask = ::umask(022);
  run.Exporter.ExportToFile((folder.Path / "a.ttf").string());
  ::umask(mask);
  struct stat st{};
  ASSERT_EQ(::stat((folder.Path / "a.ttf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A save of each format into a folder that holds the files it writes: the
// names it writes, and the export itself.
struct TSaveCase {
  const char* what;
  std::vector<std::string> names;
  TExportVar var;
  bool cff;
  int32_t woff;  // -1: a desktop font
};

const std::vector<TSaveCase>& SaveCases() {
  static const std::vector<TSaveCase> kCases = {
      {".ttf", {"Two Pages.ttf"}, evSingleInstance, false, -1},
      {".otf", {"Two Pages.otf"}, evSingleInstance, true, -1},
      {".woff", {"Two Pages.woff"}, evSingleInstance, false, 1},
      {".woff2", {"Two Pages.woff2"}, evSingleInstance, false, 2},
      {"a web pair", {"Two Pages.woff", "Two Pages.woff2"}, evSingleInstance, false, 0},
      {"a folder of masters",
       {"MyFontPro-Bold.ttf", "MyFontPro-Light.ttf", "MyFontPro-Regular.ttf"},
       evAllMasters,
       false,
       -1},
  };
  return kCases;
}

void SaveCaseInto(const TSaveCase& aCase, const fs::path& aFolder, TExistingFileAction aRule = efaOverwrite,
                  const std::string& aName = std::string()) {
  TFontContainer font;
  if (aCase.var == evAllMasters)
    MakeVariableFont(font);
  else
    MakeStaticFont(font);
  TCustomTTFExportOptions options;
  options.ExistingFiles = aRule;
  options.ExportAsCFF = aCase.cff;
  options.ExportVar = aCase.var;
  if (aCase.woff >= 0) {
    options.FontDestination = fdWeb;
    options.WOFFVersions = aCase.woff;
  }
  TRun run(font, options);
  if (aCase.woff >= 0) run.Exporter.SetTestHook({});
  if (aCase.var == evAllMasters)
    run.Exporter.ExportToFolder(aFolder.string());
  else
    run.Exporter.ExportToFile((aFolder / (aName.empty() ? aCase.names[0] : aName)).string());
}

// The first bytes of a font of the file's kind.
std::string SignatureOf(const std::string& aName) {
  const std::string extension = fs::path(aName).extension().string();
  if (extension == ".otf") return "OTTO";
  if (extension == ".woff") return "wOFF";
  if (extension == ".woff2") return "wOF2";
  return std::string("\0\1\0\0", 4);
}

// 1: every name holds its old bytes; 2: every name its new ones; 0: a mix
// (each one old or new); -1: a name holds neither (or nothing).
int OldOrNew(const fs::path& aFolder, const std::vector<std::string>& aNames) {
  int olds = 0, news = 0;
  for (const std::string& name : aNames) {
    const std::string text = FileText(aFolder / name);
    if (text == "old " + name)
      ++olds;
    else if (text.size() > 12 && text.compare(0, 4, SignatureOf(name)) == 0)
      ++news;
    else
      return -1;
  }
  return news == 0 ? 1 : olds == 0 ? 2 : 0;
}

void WriteOldFiles(const fs::path& aFolder, const std::vector<std::string>& aNames) {
  for (const std::string& name : aNames) std::ofstream(aFolder / name) << "old " << name;
}

// Counts the file operations in aFolder, and answers aAnswer(step, op) to
// each; the hook goes with the object.
class TFolderSteps {
 public:
  TFolderSteps(const fs::path& aFolder, std::function<int(int, TFileOp)> aAnswer)
      : fFolder(aFolder.string() + "/"), fAnswer(std::move(aAnswer)) {
    SetFileFaultHook([this](TFileOp aOp, const std::string& aPath, const std::string& aFrom) {
      if (aPath.compare(0, fFolder.size(), fFolder) != 0 && aFrom.compare(0, fFolder.size(), fFolder) != 0) return 0;
      return fAnswer(++fSteps, aOp);
    });
  }
  ~TFolderSteps() { SetFileFaultHook({}); }
  TFolderSteps(const TFolderSteps&) = delete;
  TFolderSteps& operator=(const TFolderSteps&) = delete;
  int Steps() const { return fSteps; }

 private:
  std::string fFolder;
  std::function<int(int, TFileOp)> fAnswer;
  int fSteps = 0;
};

int StepsOfSave(const TSaveCase& aCase) {
  TTempFolder folder;
  WriteOldFiles(folder.Path, aCase.names);
  const TFolderSteps steps(folder.Path, [](int, TFileOp) { return 0; });
  SaveCaseInto(aCase, folder.Path);
  return steps.Steps();
}

// A save over the files the person has, in every format and as a folder
// export, failed at each of its file operations in the folder in turn
// (making, writing and syncing the new files, keeping the old ones, the
// renames, the sync of the folder): at every point each name holds its old
// bytes or its new ones, a failure leaves all old (a sync of the folder
// that fails after the renames is no failure of the save), and nothing
// else is left in the folder or in the temporary one.
TEST(OpenTypeExporter, ASaveFailedAtEveryStepKeepsEveryNameOldOrNew) {
  for (const TSaveCase& c : SaveCases()) {
    const int total = StepsOfSave(c);
    ASSERT_GT(total, 0);
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(k) + " of " + std::to_string(total));
      TTempFolder folder;
      WriteOldFiles(folder.Path, c.names);
      const std::vector<std::string> temps = ProcessTempFiles();
      bool failed = false;
      {
        const TFolderSteps steps(folder.Path, [k](int aStep, TFileOp aOp) {
          return aStep != k ? 0 : aOp == TFileOp::Write ? ENOSPC : EIO;
        });
        try {
          SaveCaseInto(c, folder.Path);
        } catch (const Exception& e) {
          failed = true;
          EXPECT_NE(e.Message().find("was not saved"), std::string::npos) << e.Message();
        }
      }
      EXPECT_EQ(OldOrNew(folder.Path, c.names), failed ? 1 : 2);
      EXPECT_EQ(folder.Files(), c.names);
      EXPECT_EQ(ProcessTempFiles(), temps);
    }
  }
}

// A save killed at each of its file operations in the folder: every name
// holds its old bytes or its new ones, and the next save into the folder
// leaves nothing beside the files it writes.
TEST(OpenTypeExporter, ASaveKilledAtEveryStepKeepsEveryNameOldOrNew) {
  for (const TSaveCase& c : SaveCases()) {
    const int total = StepsOfSave(c);
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(k) + " of " + std::to_string(total));
      TTempFolder folder;
      WriteOldFiles(folder.Path, c.names);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const TFolderSteps steps(folder.Path, [k](int aStep, TFileOp) {
          if (aStep == k) ::_exit(0);
          return 0;
        });
        try {
          SaveCaseInto(c, folder.Path);
        } catch (...) {
        }
        ::_exit(3);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_GE(OldOrNew(folder.Path, c.names), 0);
      SaveCaseInto(c, folder.Path);
      EXPECT_EQ(OldOrNew(folder.Path, c.names), 2);
      EXPECT_EQ(folder.Files(), c.names);
    }
  }
}

// A replaced font keeps the permission bits of the file it replaces, in
// every format (a private font stays private), and its group.
TEST(OpenTypeExporter, AReplacedFontKeepsItsModeAndGroup) {
  gid_t group = 0;
  if (::geteuid() == 0) {
    group = 1;
  } else {
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count && group == 0; ++i)
      if (groups[i] != ::getegid()) group = groups[i];
  }
  for (const TSaveCase& c : SaveCases()) {
    SCOPED_TRACE(c.what);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
      TTempFolder folder;
      WriteOldFiles(folder.Path, c.names);
      for (const std::string& name : c.names) {
        ::chmod((folder.Path / name).c_str(), mode);
        if (mode == 0640 && group != 0) {
          ASSERT_EQ(::chown((folder.Path / name).c_str(), -1, group), 0);
        }
      }
      SaveCaseInto(c, folder.Path);
      EXPECT_EQ(OldOrNew(folder.Path, c.names), 2);
      for (const std::string& name : c.names) {
        struct stat st{};
        ASSERT_EQ(::stat((folder.Path / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
        if (mode == 0640 && group != 0) {
          EXPECT_EQ(st.st_gid, group) << name;
        }
      }
    }
  }
}

// A name as long as the file system takes saves; saved again over it, the
// overwrite succeeds, and the rule that keeps the old file as "(1)" is
// refused in words that say that name would be too long, the old file
// staying under its name.
TEST(OpenTypeExporter, ANameOfTheFullLengthSaves) {
  testing::UseSandboxFontconfig();
  const TSaveCase& ttf = SaveCases()[0];
  const std::string name = std::string(251, 'n') + ".ttf";
  TTempFolder folder;
  SaveCaseInto(ttf, folder.Path, efaOverwrite, name);
  EXPECT_EQ(folder.Files(), std::vector<std::string>{name});
  std::ofstream(folder.Path / name) << "old " << name;
  SaveCaseInto(ttf, folder.Path, efaOverwrite, name);
  EXPECT_EQ(OldOrNew(folder.Path, {name}), 2);
  std::ofstream(folder.Path / name) << "old " << name;
  try {
    SaveCaseInto(ttf, folder.Path, efaRenameExisting, name);
    ADD_FAILURE() << "the save succeeded";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("would be too long"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("kept as it was"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(OldOrNew(folder.Path, {name}), 1);
  EXPECT_EQ(folder.Files(), std::vector<std::string>{name});
}

// Hints by copying the input with a mark, answering aExitCode; with
// aHoldUntilTerminated it keeps running until it is terminated.
class TFakeRunner : public TAutoHintRunner {
 public:
  struct TLog {
    std::vector<std::vector<std::string>> Arguments;
    int32_t Terminated = 0;
    // The permissions of the input and the output file as the runner found
    // them.
    std::vector<mode_t> Modes;
  };
  TFakeRunner(TLog& aLog, uint32_t aExitCode, bool aHoldUntilTerminated)
      : fLog(aLog), fExitCode(aExitCode), fHold(aHoldUntilTerminated) {}
  void HintFont(const std::string& aInput, const std::string& aOutput) override {
    fLog.Arguments.push_back(fExtraArguments);
    for (const std::string& file : {aInput, aOutput}) {
      struct stat st{};
      fLog.Modes.push_back(::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0);
    }
    if (OnHintingProgress) OnHintingProgress(50);
    if (fExitCode == 0) {
      std::ofstream(aOutput, std::ios::binary) << FileText(aInput) << "hinted";
    } else {
      std::ofstream(aOutput) << "half";
    }
    if (!fHold) Finish();
  }
  bool WaitFor(int32_t) override { return fDone; }
  void Terminate() override {
    ++fLog.Terminated;
    Finish();
  }

 private:
  void Finish() {
    if (fDone) return;
    fDone = true;
    if (OnHintingDone) OnHintingDone(fExitCode, fExitCode == 0 ? "" : "failed");
  }
  TLog& fLog;
  uint32_t fExitCode;
  bool fHold;
  bool fDone = false;
};

struct TFakeRunnerScope {
  TFakeRunnerScope(uint32_t aExitCode, bool aHold = false) {
    SetAutoHintRunnerFactory([this, aExitCode, aHold] { return std::make_unique<TFakeRunner>(Log, aExitCode, aHold); });
  }
  ~TFakeRunnerScope() { SetAutoHintRunnerFactory({}); }
  TFakeRunner::TLog Log;
};

TEST(OpenTypeExporter, TheHintingPassAsksForSymbolHintingUnlessTheOIsOfTextSize) {
  struct TCase {
    const char* what;
    double height;  // of the 'o', in em; 0: no 'o'
    bool symbolFont;
    bool symbol;
  };
  const std::vector<TCase> cases = {
      {"small o", 0.25, false, true},  {"text o", 0.5, false, false}, {"tall o", 0.85, false, true},
      {"no o", 0, false, true},        {"symbol font", 0.5, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFontContainer font;
    MakeStaticFont(font);
    const double em = font.GlobalMetrics().UnitsPerEm;
    if (c.height > 0) {
      TGlyphContainer& o = test_font::AddGlyph(font, "o", 0x6F, 500);
      test_font::Outline(o).Elements().AddPath(
          test_font::Contour({{50, 0}, {50, c.height * em}, {450, c.height * em}, {450, 0}}));
    }
    TCustomTTFExportOptions options;
    options.IncludeHinting = tsvAlways;
    TFakeRunnerScope runner(0);
    TRun run(font, options);
    run.StandIn.OnPreparation = [&](TExportTestContext& aContext) {
      if (c.symbolFont) aContext.FontContainer.SetIsSymbol(true);
    };
    TTempFolder folder;
    run.Exporter.ExportToFile((folder.Path / "a.ttf").string());
    ASSERT_EQ(runner.Log.Arguments.size(), 1u);
    EXPECT_EQ(runner.Log.Arguments[0], c.symbol ? std::vector<std::string>{"--symbol"} : std::vector<std::string>{});
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"a.ttf"}));
    const std::string written = FileText(folder.Path / "a.ttf");
    EXPECT_EQ(written.substr(written.size() - 6), "hinted");
    // Both temporary files were the user's alone while the font was in
    // them; the hinted one, saved, has the mode of an ordinary file.
    EXPECT_EQ(runner.Log.Modes, (std::vector<mode_t>{0600, 0600}));
    struct stat st{};
    ASSERT_EQ(::stat((folder.Path / "a.ttf").c_str(), &st), 0);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_FALSE(run.Exporter.DidHintingFail());
    // The runner's progress lies between 91 and 99.
    EXPECT_NE(std::find(run.Reports.begin(), run.Reports.end(),
                        TReport{"Generating hinting information...", 91, true}),
              run.Reports.end());
    EXPECT_NE(std::find(run.Reports.begin(), run.Reports.end(),
                        TReport{"Generating hinting information...", 95, false}),
              run.Reports.end());
  }
}

TEST(OpenTypeExporter, AFailedHintingRunLeavesTheUnhintedFontAndAnAbortStopsTheRunner) {
  TFontContainer font;
  MakeStaticFont(font);
  TCustomTTFExportOptions options;
  options.IncludeHinting = tsvAlways;
  {
    TFakeRunnerScope runner(2);
    TRun run(font, options);
    TTempFolder folder;
    run.Exporter.ExportToFile((folder.Path / "a.ttf").string());
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"a.ttf"}));
    EXPECT_EQ(FileText(folder.Path / "a.ttf").substr(0, 4), std::string("\0\1\0\0", 4));
    EXPECT_TRUE(run.Exporter.DidHintingFail());
    EXPECT_EQ(run.Exporter.HintErrorMsg(), "failed");
  }
  {
    TFakeRunnerScope runner(0, true);
    TRun run(font, options);
    run.Exporter.SetOnProgress([&](TObjectEx*, const std::string& aActivity, int32_t, bool) {
      if (aActivity == "Generating hinting information...") run.Exporter.Abort();
    });
    TTempFolder folder;
    std::ofstream(folder.Path / "a.ttf") << "old";
    options.ExistingFiles = efaOverwrite;
    EXPECT_THROW(run.Exporter.ExportToFile((folder.Path / "a.ttf").string()), ETTFExportAborted);
    EXPECT_EQ(runner.Log.Terminated, 1);
    EXPECT_EQ(FileText(folder.Path / "a.ttf"), "old");
  }
}

TEST(OpenTypeExporter, AStreamExportIsNeverHintedAndReportsTheHintingOutcome) {
  TFontContainer font;
  MakeStaticFont(font);
  for (const TTTFEIncludeHinting hinting : {tsvAlways, tsvDefault}) {
    TCustomTTFExportOptions options;
    options.IncludeHinting = hinting;
    TRun run(font, options);
    run.StandIn.HintExitCode = 1;
    TMemoryStream stream;
    run.Exporter.ExportToStream(stream);
    EXPECT_GT(stream.Size(), 0);
    EXPECT_EQ(run.Exporter.HintExitCode(), 1);
    EXPECT_EQ(run.Exporter.HintErrorMsg(), "bad");
    EXPECT_EQ(run.Exporter.DidHintingFail(), hinting == tsvAlways);
  }
}

TEST(OpenTypeExporter, AnAbortStopsAtTheNextCheck) {
  TFontContainer font;
  MakeStaticFont(font);
  TCustomTTFExportOptions options;
  // Before the start: the fresh copy's check.
  TRun early(font, options);
  early.Exporter.Abort();
  TMemoryStream stream;
  EXPECT_THROW(early.Exporter.ExportToStream(stream), ETTFExportAborted);
  EXPECT_TRUE(early.StandIn.Masters.empty());
  EXPECT_TRUE(early.Exporter.Aborted());

  // While the first table is written: the check before the second one.
  TRun late(font, options);
  int saved = 0;
  late.StandIn.OnTableSave = [&] {
    ++saved;
    late.Exporter.Abort();
  };
  TTempFolder folder;
  EXPECT_THROW(late.Exporter.ExportToFile((folder.Path / "a.ttf").string()), ETTFExportAborted);
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(folder.Files().empty());
}

TEST(OpenTypeExporter, SaveToFileQVWritesAnEmptyFile) {
  TFontContainer font;
  MakeStaticFont(font);
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(font, options, nullptr);
  TTempFolder folder;
  exporter.SaveToFileQV((folder.Path / "qv.ttf").string());
  EXPECT_EQ(FileText(folder.Path / "qv.ttf"), "");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
