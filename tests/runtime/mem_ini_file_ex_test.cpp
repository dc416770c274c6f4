#include "runtime/services/mem_ini_file_ex.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TMemIniFileEx, AnnouncesChangesOutsideTempAndOutsideBrackets) {
  TMemIniFileEx ini;
  int events = 0;
  ini.SetOnChange([&](TMemIniFileEx* aSender) {
    EXPECT_EQ(aSender, &ini);
    ++events;
  });

  ini.WriteString("options", "a", "1");
  EXPECT_EQ(events, 1);
  ini.WriteString("temp", "a", "1");
  ini.WriteInteger("temp", "b", 2);
  EXPECT_EQ(events, 1);
  ini.WriteBool("Temp", "a", true);  // only the exact name is scratch
  EXPECT_EQ(events, 2);
  EXPECT_EQ(ini.ReadString("temp", "a", ""), "1");

  // Nested brackets: one event when the outermost closes.
  ini.BeginUpdate();
  ini.BeginUpdate();
  ini.WriteString("options", "a", "2");
  ini.WriteString("options", "b", "3");
  ini.EndUpdate();
  EXPECT_EQ(events, 2);
  ini.EndUpdate();
  EXPECT_EQ(events, 3);

  // Closed without notice: none, and writing announces again afterwards.
  ini.BeginUpdate();
  ini.WriteString("options", "a", "4");
  ini.EndUpdateNoNotify();
  EXPECT_EQ(events, 3);
  ini.WriteString("options", "a", "5");
  EXPECT_EQ(events, 4);

  // An unmatched close still announces and does not silence later writes.
  ini.EndUpdate();
  EXPECT_EQ(events, 5);
  ini.WriteString("options", "a", "6");
  EXPECT_EQ(events, 6);
  EXPECT_EQ(ini.UpdateCount(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
