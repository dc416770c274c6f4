// An import needs more memory than the machine has to give: it is refused,
// saying what it needs and what the machine has, before the system would
// end the program, and the program goes on (the same font imports once the
// machine has the memory).
#include <gtest/gtest.h>

#include <string>

#include "font/container/font_container.h"
#include "font/files/import/open_type_importer.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(MachineMemory, AnImportPastTheMachinesShareIsRefusedAndTheProgramGoesOn) {
  struct TMachine {
    explicit TMachine(int64_t aBytes) { TWorkMeter::SetMachineMemory(aBytes); }
    ~TMachine() { TWorkMeter::SetMachineMemory(0); }
  };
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

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
