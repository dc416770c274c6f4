// An import needs more memory than the machine has to give: it is refused,
// saying what it needs and what the machine has, before the system would
// end the program, and the program goes on (the same font imports once the
// machine has the memory).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/lookups/io/feature_set_reader.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"
#include "layout_sharing_fixtures.h"
#include "outline_work_fixtures.h"
#include "shared_structure_fixtures.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

struct TMachine {
  explicit TMachine(int64_t aBytes) { TWorkMeter::SetMachineMemory(aBytes); }
  ~TMachine() { TWorkMeter::SetMachineMemory(0); }
};

// A tick clock that moves an hour at each step.
class TSteppedClock {
 public:
  TSteppedClock() {
    SetTickCountOverride([this] { return fTicks; });
  }
  ~TSteppedClock() { SetTickCountOverride({}); }
  TSteppedClock(const TSteppedClock&) = delete;
  TSteppedClock& operator=(const TSteppedClock&) = delete;
  void Step() const { fTicks += 3600 * 1000; }

 private:
  mutable uint32_t fTicks = 0;
};

using table_testing::Bytes;
using table_testing::U16;
using table_testing::U32;

// The test font with aGlyphs empty glyphs in place of its own and aTables
// added (or put in place of its own).
std::string FontOfEmptyGlyphs(int aGlyphs, const std::vector<std::pair<std::string, std::string>>& aTables) {
  TMemoryStream stream;
  stream.WriteBuffer(outline_fixtures::FontOfGlyphRecords(std::vector<std::string>(static_cast<size_t>(aGlyphs))));
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  for (const auto& [tag, table] : aTables) {
    if (std::string* own = sfnt.Find(tag))
      *own = table;
    else
      sfnt.Tables.emplace_back(tag, table);
  }
  sfnt.Write(stream);
  return sharing_fixtures::StreamBytes(stream);
}

// A format 13 subtable of one group: aCount code points from U+10000, all
// on glyph 1.
std::string OneGroupFormat13(int aCount) { return sharing_fixtures::OverlappingGroups(13, 1, aCount, 0x10000); }

// A GPOS of one class pair adjustment: glyphs 1 to aFirst each a first
// class of its own, the next aSecond glyphs each a second class, every
// cell its own advance.
std::string ClassKerningGPOS(int aFirst, int aSecond) {
  const int64_t cells = int64_t{aFirst + 1} * (aSecond + 1);
  const int64_t coverage = 16 + 2 * cells;
  const int64_t firstClasses = coverage + 4 + 2 * int64_t{aFirst};
  const int64_t secondClasses = firstClasses + 6 + 2 * int64_t{aFirst};
  layout_fixtures::NeedShortOffset(secondClasses);
  std::string subtable = Bytes({U16(2), U16(coverage), /* XAdvance */ U16(4), U16(0), U16(firstClasses),
                                U16(secondClasses), U16(aFirst + 1), U16(aSecond + 1)});
  for (int64_t i = 0; i < cells; ++i) subtable += Bytes({U16(-10 - i % 50)});
  subtable += layout_fixtures::GlyphsCoverage(1, aFirst) + Bytes({U16(1), U16(1), U16(aFirst)});
  for (int i = 1; i <= aFirst; ++i) subtable += Bytes({U16(i)});
  subtable += Bytes({U16(1), U16(aFirst + 1), U16(aSecond)});
  for (int i = 1; i <= aSecond; ++i) subtable += Bytes({U16(i)});
  return layout_fixtures::LookupsTable("kern", {layout_fixtures::LookupOf(2, {subtable})});
}

void Import(const std::string& aFile, TImportContext aContext) {
  TMemoryStream stream;
  stream.WriteBuffer(aFile);
  stream.SetPosition(0);
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromStream(stream, aContext);
}

void Save(TFontContainer& aFont, bool aCff = false, TComponentAction aComponents = comNoChange) {
  TCustomTTFExportOptions options;
  options.ExportAsCFF = aCff;
  options.ComponentAction = aComponents;
  TMemoryStream stream;
  TOpenTypeExporter(aFont, options, nullptr).ExportToStream(stream);
}

// aCount code points from U+10000 mapped onto the test font's glyphs 1 to 3.
void AddSupplementaryCharacters(TFontContainer& aFont, int32_t aCount) {
  aFont.BeginUpdate();
  for (int32_t c = 0; c < aCount; ++c) aFont.AddCharacter(0x10000 + c, 1 + c % 3);
  aFont.EndUpdate(false);
}

void AddKeptTable(TFontContainer& aFont, size_t aBytes) {
  aFont.UnknownTables().Add(std::make_unique<TTableUnknown>(TTag("PRIV"))).MemoryStream().WriteBuffer(
      std::string(aBytes, 'x'));
}

TEST(MachineMemory, AnImportPastTheMachinesShareIsRefusedAndTheProgramGoesOn) {
  const std::string file = std::string(QUILLANE_FIXTURES_DIR) + "/legal/class_kerning_500.ttf";
  // What the process holds: the share of a machine of twice that, and
  // 8 MB more, is 4 MB (the smallest operation's memory, 6 MB, then).
  int64_t resident = 0;
  {
    const TMachine large(int64_t{1} << 40);
    const TWorkMeter probe("font", 0);
    resident = (int64_t{1} << 39) - probe.MachineBudget();
  }
  {
    const TMachine small(2 * resident + (int64_t{8} << 20));
    TFontContainer font;
    try {
      TOpenTypeImporter(font).ImportFromFile(file);
      FAIL() << "the import was not refused";
    } catch (const EWorkBudgetSpent& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("The font needs more memory than this computer has: at least ", 0), 0u) << message;
      EXPECT_NE(message.find(" MB, with 6 MB available"), std::string::npos) << message;
    }
    EXPECT_EQ(font.GlyphCount(), 0);
  }
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(file);
  EXPECT_GT(font.GlyphCount(), 0);
}

// Each operation refused for memory names the step whose scopes hold the
// most of it: the bytes of a table kept as it is, the copy a save works on,
// the glyph outlines of a project, and each step that makes the bulk of an
// operation from little. Where the bulk is made, another step holds less
// than it but more than the steps left once the bulk's scope is gone (the
// glyphs an import makes, the characters a save copies, a kept table).
TEST(MachineMemory, ARefusalNamesTheStepThatHoldsTheMemory) {
  constexpr int32_t kGlyphs = 8000;
  TFontContainer many;
  test_font::MakeTestFont(many);
  many.BeginUpdate();
  for (int32_t i = 0; i < kGlyphs; ++i) {
    TGlyphContainer& glyph = test_font::AddGlyph(many, "g" + std::to_string(i), -1, 500);
    const double top = 100.0 + i % 300;
    test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{0, 0}, {0, 700}, {top, 700}, {400, 0}}));
  }
  many.EndUpdate(false);
  TMemoryStream project;
  many.SaveToProjectStreamEx(project);
  const std::string keptTable = sharing_fixtures::FontWithTable("Zzzz", std::string(size_t{12} << 20, '\x5A'));
  // Glyphs an import makes from maxp and loca alone.
  const std::string emptyGlyphs = FontOfEmptyGlyphs(8000, {});
  // Two encoding records sharing one subtable: it is read once and copied
  // (4 MB of mappings in all), with 3 MB of glyphs.
  const std::string sharedSubtable = FontOfEmptyGlyphs(
      3000, {{"cmap", Bytes({U16(0), U16(2), U16(0), U16(4), U32(20), U16(3), U16(10), U32(20)}) +
                          OneGroupFormat13(250000)}});
  // 1 MB of mappings that make 4 MB of characters, with 2 MB of glyphs.
  const std::string manyCharacters =
      FontOfEmptyGlyphs(2000, {{"cmap", sharing_fixtures::CmapOf(OneGroupFormat13(125000), 3, 10)}});
  // GDEF 1.2 with 1,000 mark glyph sets naming one coverage of 800 glyphs.
  std::string markSets = Bytes({U16(1), U16(1000)});
  for (int i = 0; i < 1000; ++i) markSets += Bytes({U32(4 + 4 * 1000)});
  markSets += layout_fixtures::RangeCoverage(0, 800);
  const std::string markGlyphSets =
      FontOfEmptyGlyphs(800, {{"GDEF", Bytes({U16(1), U16(2), U16(0), U16(0), U16(0), U16(0), U16(14)}) + markSets}});
  // 46 KB of class kerning make 10 MB of layout objects.
  const std::string kerning = ClassKerningGPOS(150, 150);
  TMemoryStream kerningProject;
  {
    TFontContainer font;
    TMemoryStream stream;
    stream.WriteBuffer(FontOfEmptyGlyphs(301, {{"GPOS", kerning}}));
    stream.SetPosition(0);
    TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal);
    font.SaveToProjectStreamEx(kerningProject);
  }
  TMemoryStream keptProject;
  {
    TFontContainer font;
    test_font::MakeTestFont(font);
    AddKeptTable(font, size_t{7} << 20);
    font.SaveToProjectStreamEx(keptProject);
  }
  // 45,000 characters (1.6 MB copied, 0.7 MB of cmap subtables made from
  // them) with a kept table of 1.9 MB, copied as the save ends.
  TFontContainer characters;
  test_font::MakeTestFont(characters);
  AddSupplementaryCharacters(characters, 45000);
  AddKeptTable(characters, size_t{1900} << 10);
  // Twenty glyphs of 50 components placing a glyph of 1,000 points, with
  // 40,000 characters (1.4 MB copied).
  TFontContainer composites;
  test_font::MakeTestFont(composites);
  composites.BeginUpdate();
  TGlyphContainer& large = test_font::AddGlyph(composites, "large", -1, 500);
  auto contour = std::make_unique<TContour>(bcQuadraticTTF);
  for (int p = 0; p < 1000; ++p) contour->AddCopy(TTrueTypePoint({p % 400 * 1.0, p % 2 * 700.0}, true));
  test_font::Outline(large).Elements().AddPath(std::move(contour));
  for (int g = 0; g < 20; ++g) {
    TGlyphContainer& glyph = test_font::AddGlyph(composites, "c" + std::to_string(g), 0xE000 + g, 500);
    for (int c = 0; c < 50; ++c) test_font::AddComponent(glyph, large, c % 10, 0);
  }
  composites.EndUpdate(false);
  AddSupplementaryCharacters(composites, 40000);
  // 86 scripts of 86 language systems, each listing ten features of ten
  // lookups (a few shared records in the file): the views of the layout a
  // save writes GPOS from hold more than the working copy's layout. (From
  // about 84 to 88 of each the save passes the smallest share in both
  // builds while the working copy alone fits it: the sanitizers' allocator
  // counts blocks by their request, glibc's by its larger chunks.)
  TFontContainer languageSystems;
  {
    TMemoryStream stream;
    stream.WriteBuffer(FontOfEmptyGlyphs(
        12, {{"GPOS", layout_fixtures::SharedRecordsGPOS(86, 86, layout_fixtures::Indices(10, 0, 1), 10, true,
                                                         layout_fixtures::Indices(10, 0, 1), 10)}}));
    stream.SetPosition(0);
    TOpenTypeImporter(languageSystems).ImportFromStream(stream, TImportContext::Normal);
  }
  // 200 glyphs of 100 cubic loops each, which take several quadratic
  // pieces each.
  TFontContainer loops;
  test_font::MakeTestFont(loops);
  loops.BeginUpdate();
  for (int g = 0; g < 200; ++g) {
    TGlyphContainer& glyph = test_font::AddGlyph(loops, "q" + std::to_string(g), 0xE000 + g, 500);
    auto cubic = std::make_unique<TContour>(bcCubicCFF);
    for (int l = 0; l < 100; ++l) {
      cubic->AddCopy(TTrueTypePoint({0, 0}, true));
      cubic->AddCopy(TTrueTypePoint({300, 300}, false));
      cubic->AddCopy(TTrueTypePoint({-300, 300}, false));
    }
    test_font::Outline(glyph).Elements().AddPath(std::move(cubic));
  }
  loops.EndUpdate(false);

  const struct {
    const char* Operation;
    const char* Step;
    std::function<void()> Run;
  } kCases[] = {
      {"import", "kept tables",
       [&] {
         TMemoryStream stream;
         stream.WriteBuffer(keptTable);
         stream.SetPosition(0);
         TFontContainer font;
         TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal);
       }},
      {"save", "the font's working copy",
       [&] {
         TCustomTTFExportOptions options;
         TMemoryStream stream;
         TOpenTypeExporter(many, options, nullptr).ExportToStream(stream);
       }},
      {"project", "glyph layers",
       [&] {
         project.SetPosition(0);
         TFontContainer font;
         font.LoadFromProjectStreamEx(project);
       }},
      {"import of empty glyphs", "glyph layers", [&] { Import(emptyGlyphs, TImportContext::Normal); }},
      // (The read-back of a web save makes no character map.)
      {"web save's read-back of a shared subtable", "cmap mappings",
       [&] { Import(sharedSubtable, TImportContext::ForWoffExport); }},
      {"import of a character map", "cmap mappings", [&] { Import(manyCharacters, TImportContext::Normal); }},
      {"import of mark glyph sets", "layout objects", [&] { Import(markGlyphSets, TImportContext::Normal); }},
      {"layout table read alone", "layout objects",
       [&] {
         TFontContainer font;
         test_font::MakeTestFont(font);
         TMemoryStream stream;
         stream.WriteBuffer(kerning);
         stream.SetPosition(0);
         TGPOSOpenTypeFeatureSetReader(&font.GetFeatureSet()).LoadFromStream(stream);
       }},
      {"project of class kerning", "layout objects",
       [&] {
         kerningProject.SetPosition(0);
         TFontContainer font;
         font.LoadFromProjectStreamEx(kerningProject);
       }},
      {"project of a kept table", "kept tables",
       [&] {
         keptProject.SetPosition(0);
         TFontContainer font;
         font.LoadFromProjectStreamEx(keptProject);
       }},
      {"save of characters", "cmap mappings", [&] { Save(characters); }},
      {"save decomposing components", "the font's working copy",
       [&] { Save(composites, false, comDecomposeAll); }},
      {"CFF save of components", "glyph layers", [&] { Save(composites, true); }},
      {"TrueType save of cubic curves", "glyph layers", [&] { Save(loops); }},
      {"save of many language systems", "layout objects", [&] { Save(languageSystems); }},
  };
  // The share of a machine of (almost) no memory: the smallest operation's.
  const TMachine small(1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Operation);
    try {
      c.Run();
      ADD_FAILURE() << "not refused";
    } catch (const EWorkBudgetSpent& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("needs more memory than this computer has"), std::string::npos) << message;
      EXPECT_NE(message.find(std::string("(") + c.Step + ")"), std::string::npos) << message;
    }
  }
}

// A save refused for the machine's memory frees what it made: the next
// operation gets the share the one before it had (within a few MB), and a
// save that fitted before still fits. (Freed heap that malloc keeps as
// resident pages is not memory the process holds.)
TEST(MachineMemory, ARefusedSaveLeavesTheNextOperationTheMemoryItFreed) {
  constexpr int64_t kMB = 1 << 20;
  // A font that keeps a table of 16 MB: its save copies and writes it.
  TFontContainer large;
  {
    TMemoryStream stream;
    stream.WriteBuffer(sharing_fixtures::FontWithTable("Zzzz", std::string(size_t{16} << 20, '\x5A')));
    stream.SetPosition(0);
    TOpenTypeImporter(large).ImportFromStream(stream, TImportContext::Normal);
  }
  TFontContainer small;
  test_font::MakeTestFont(small);
  const auto save = [](TFontContainer& aFont) {
    TCustomTTFExportOptions options;
    TMemoryStream stream;
    TOpenTypeExporter(aFont, options, nullptr).ExportToStream(stream);
  };
  // Each share is read with the heap as it is then: the clock is past the
  // wait between readings of the heap.
  const TSteppedClock clock;
  const auto share = [&clock] {
    clock.Step();
    const TWorkMeter probe("font", int64_t{1} << 40);
    return probe.MachineBudget();
  };
  const auto refused = [&] {
    try {
      save(large);
      ADD_FAILURE() << "not refused";
    } catch (const EWorkBudgetSpent& e) {
      EXPECT_NE(std::string(e.what()).find("needs more memory than this computer has"), std::string::npos) << e.what();
    }
  };
  // On a large machine the large font saves; the machine is then one whose
  // share is 12 MB: the small font's save needs a few, the large one's more
  // than that.
  int64_t held = 0;
  {
    const TMachine wide(int64_t{1} << 40);
    ASSERT_NO_THROW(save(large));
    held = (int64_t{1} << 39) - share();
  }
  const TMachine machine(2 * (held + 12 * kMB));
  ASSERT_NO_THROW(save(small));
  const int64_t before = share();
  EXPECT_GT(before, 10 * kMB);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    refused();
    EXPECT_GT(share(), before - kMB);
    EXPECT_NO_THROW(save(small));
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
