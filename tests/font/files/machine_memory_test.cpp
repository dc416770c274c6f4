// An import needs more memory than the machine has to give: it is refused,
// saying what it needs and what the machine has, before the system would
// end the program, and the program goes on (the same font imports once the
// machine has the memory).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"
#include "shared_structure_fixtures.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

struct TMachine {
  explicit TMachine(int64_t aBytes) { TWorkMeter::SetMachineMemory(aBytes); }
  ~TMachine() { TWorkMeter::SetMachineMemory(0); }
};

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
// the glyph outlines of a project.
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
  const auto share = [] {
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
