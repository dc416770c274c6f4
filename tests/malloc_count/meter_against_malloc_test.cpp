// The work meter's memory against malloc's own count (malloc_interposer.cpp):
// for the imports and saves of real fonts and of legal fonts that make much
// from little, a template document of some
// megabytes and the hostile fonts of the fuzzing's findings, the peak the
// meter counted is the peak of the bytes the operation's thread held of
// malloc, within a quarter (or a megabyte): what the libraries an operation
// uses allocate (brotli, zlib, pugixml) is counted with the rest. A save
// whose memory passes its bound by malloc's measure is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/raw_tables.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/test_font.h"
#include "malloc_count/malloc_interposer.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"
#include "templates/font_template.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// The most memory a bounded operation that closed held, and the last one's
// bound. One operation has one meter: a web save's read-back of the file it
// wrote is part of the save, and no second meter's peak makes up for what
// the save's did not see.
int64_t gMeterPeak = 0;
int64_t gMeterBound = 0;

void RecordMeter(const TWorkMeter& aMeter) {
  gMeterPeak = std::max(gMeterPeak, aMeter.Memory());
  gMeterBound = aMeter.MemoryBudget();
}

struct TMeasured {
  int64_t Meter = 0;
  int64_t Malloc = 0;
  int64_t Bound = 0;
  bool Refused = false;
};

// aOperation run with malloc's count and the meters' both on.
TMeasured Measure(const std::function<void()>& aOperation) {
  gMeterPeak = 0;
  gMeterBound = 0;
  TWorkMeter::SetCloseHook(RecordMeter);
  TMeasured measured;
  malloc_count::Start();
  try {
    aOperation();
  } catch (const EWorkBudgetSpent&) {
    measured.Refused = true;
  } catch (const Exception&) {
    // A damaged font's other refusals end the operation as well.
  }
  measured.Malloc = malloc_count::Stop();
  TWorkMeter::SetCloseHook(nullptr);
  measured.Meter = gMeterPeak;
  measured.Bound = gMeterBound;
  return measured;
}

// The meter's peak is never well below malloc's: what the meter does not see
// (a working copy and a read-back counted apart) is memory no bound holds.
constexpr int64_t kLeastMeterPercentOfMalloc = 95;

void ExpectMeterSeesMalloc(const TMeasured& aMeasured, const std::string& aWhat) {
  SCOPED_TRACE(aWhat);
  // (QUILLANE_MALLOC_COUNT=1 prints every figure.)
  if (std::getenv("QUILLANE_MALLOC_COUNT") != nullptr)
    std::printf("%-60s meter %11lld  malloc %11lld  bound %11lld%s\n", aWhat.c_str(),
                static_cast<long long>(aMeasured.Meter), static_cast<long long>(aMeasured.Malloc),
                static_cast<long long>(aMeasured.Bound), aMeasured.Refused ? "  refused" : "");
  ASSERT_GT(aMeasured.Bound, 0) << "no bounded meter closed";
  const int64_t slack = std::max<int64_t>(aMeasured.Malloc / 4, 1 << 20);
  EXPECT_LE(std::abs(aMeasured.Meter - aMeasured.Malloc), slack)
      << "the meter's peak " << aMeasured.Meter << ", malloc's " << aMeasured.Malloc;
}

// The same for a save, whose peak is also at least 95 % of malloc's.
void ExpectMeterSeesTheSave(const TMeasured& aMeasured, const std::string& aWhat) {
  ExpectMeterSeesMalloc(aMeasured, aWhat);
  EXPECT_GE(100 * aMeasured.Meter, kLeastMeterPercentOfMalloc * aMeasured.Malloc)
      << aWhat << ": the meter's peak " << aMeasured.Meter << ", malloc's " << aMeasured.Malloc;
}

std::string TempFolder() {
  const fs::path folder = fs::path(::testing::TempDir()) / "malloc_count";
  fs::create_directories(folder);
  return folder.string();
}

void Import(TFontContainer& aFont, const std::string& aFile) {
  TFileStream stream(aFile, fmOpenRead | fmShareDenyWrite);
  TOpenTypeImporter importer(aFont);
  importer.ImportFromStream(stream, TImportContext::Normal);
}

void SaveAs(TFontContainer& aFont, const char* aFormat) {
  TCustomTTFExportOptions options;
  const std::string format = aFormat;
  if (format == "otf") options.ExportAsCFF = true;
  if (format == "woff" || format == "woff2") {
    options.FontDestination = fdWeb;
    options.WOFFVersions = format == "woff" ? 1 : 2;
  }
  TOpenTypeExporter exporter(aFont, options, nullptr);
  if (options.FontDestination == fdWeb) {
    exporter.ExportToFile(TempFolder() + "/saved.ttf");
  } else {
    TMemoryStream stream;
    exporter.ExportToStream(stream);
  }
}

// A font imported, then saved in each format: every operation's peak.
void ExpectImportAndSavesSeen(const std::string& aFile, std::initializer_list<const char*> aFormats) {
  TFontContainer font;
  const TMeasured imported = Measure([&] { Import(font, aFile); });
  ASSERT_FALSE(imported.Refused) << aFile;
  ExpectMeterSeesMalloc(imported, aFile + " imported");
  for (const char* format : aFormats) {
    const TMeasured saved = Measure([&] { SaveAs(font, format); });
    EXPECT_FALSE(saved.Refused) << aFile << " as " << format;
    ExpectMeterSeesTheSave(saved, aFile + " saved as " + format);
  }
}

// Inter (a test dependency) in every save format: a web save's working copy
// and its read-back are live at once, and the one meter sees both.
TEST(MeterAgainstMalloc, ImportsAndSavesOfRealFonts) {
  const std::string inter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
  ASSERT_TRUE(fs::exists(inter)) << "run scripts/deps.sh test for fonts-inter-variable";
  ExpectImportAndSavesSeen(inter, {"ttf", "otf", "woff", "woff2"});
  if (const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; fs::exists(mono))
    ExpectImportAndSavesSeen(mono, {"ttf", "woff2"});
}

// Legal fonts whose structures make much from little (a cmap group over
// every code point, groups over every plane, deep subroutine chains, 64
// masters): the bounds their domains admit are memory the meter must see.
TEST(MeterAgainstMalloc, ImportsAndSavesOfTheLegalFontsThatMakeMuchFromLittle) {
  const fs::path fixtures = fs::path(QUILLANE_SOURCE_DIR) / "tests" / "fixtures";
  for (const fs::path& file : {fixtures / "all_planes" / "blank_format13.ttf", fixtures / "legal" / "cmap12_every_plane.ttf",
                               fixtures / "legal" / "cff_subroutines.otf", fixtures / "legal" / "variable_64_masters.ttf"})
    ExpectImportAndSavesSeen(file.string(), {"ttf", "otf", "woff", "woff2"});
}

// A small font with a kept table of 512 KB of random bytes: its .woff2 save
// (brotli's window and hash tables dwarf the font) is within its bound by
// malloc's measure, or refused.
TEST(MeterAgainstMalloc, AWoff2SaveOfASmallFontWithALargeKeptTableIsWithinItsBoundOrRefused) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  std::string bytes(512 * 1024, '\0');
  std::mt19937 random(125);
  for (char& byte : bytes) byte = static_cast<char>(random());
  font.UnknownTables().Add(std::make_unique<TTableUnknown>(TTag("PRIV"))).MemoryStream().WriteBuffer(bytes);
  for (const char* format : {"ttf", "woff", "woff2"}) {
    const TMeasured saved = Measure([&] { SaveAs(font, format); });
    SCOPED_TRACE(format);
    ExpectMeterSeesMalloc(saved, std::string("saved as ") + format);
    if (!saved.Refused) {
      EXPECT_LE(saved.Malloc, saved.Bound) << "malloc held more than the bound, unrefused";
    }
  }
}

// pugixml's nodes: a template document of 4 MB of elements.
TEST(MeterAgainstMalloc, ATemplateDocumentOfSomeMegabytes) {
  std::string document = "<Data>";
  while (document.size() < 4 * 1024 * 1024) document += "<Template><Name>A template</Name></Template>\n";
  document += "</Data>";
  TMemoryStream stream;
  stream.WriteBuffer(document.data(), static_cast<int64_t>(document.size()));
  stream.SetPosition(0);
  TFontTemplate loaded;
  const TMeasured measured = Measure([&] { loaded.LoadFromStream(stream); });
  EXPECT_FALSE(measured.Refused);
  ExpectMeterSeesMalloc(measured, "the template document");
}

// The whole fonts of the fuzzing's mended findings, imported and (what was
// imported) saved: refused or not, the meter saw what malloc held.
TEST(MeterAgainstMalloc, HostileFonts) {
  int files = 0;
  for (const char* target : {"font_import", "font_road"}) {
    const fs::path folder = fs::path(QUILLANE_SOURCE_DIR) / "fuzz" / "findings_fixed" / target;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      ++files;
      const std::string file = entry.path().string();
      TFontContainer font;
      bool importedWhole = false;
      const TMeasured imported = Measure([&] {
        Import(font, file);
        importedWhole = true;
      });
      ExpectMeterSeesMalloc(imported, file + " imported");
      if (!importedWhole) continue;
      const TMeasured saved = Measure([&] { SaveAs(font, "ttf"); });
      ExpectMeterSeesMalloc(saved, file + " saved");
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
