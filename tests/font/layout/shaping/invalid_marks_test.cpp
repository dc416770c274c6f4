#include "font/layout/shaping/invalid_marks.h"

#include <gtest/gtest.h>

#include "rtl/format.h"
#include "shaping_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;

class InvalidMarks : public ShapingTest {
 protected:
  InvalidMarks() {
    Named(".notdef", gotUnassigned);
    Chars({0x25CC, 0x0628, 0x064E, 0x0650, 0x0651, 0x05D0, 0x0591, 0x05A3, 0x0596, 0x0E01, 0x0E33, 0x0E4D,
           0x0E81, 0x0EB3, 0x0ECD, 0x0EB2, 0x0EC8});
  }
  // The glyphs' code points after the repair ("o" for a dotted circle, "-"
  // for a glyph without one), and the messages.
  std::string Repair(const std::string& aText) {
    fRun.ClearAndInit(false);
    fRun.AddText(aText, nullptr, nullptr);
    TScriptSegment& segment = fRun.Items(0);
    segment.SplitAM();
    segment.CheckInvalidMarks();
    std::string result;
    for (int32_t i = 0; i < segment.Count(); ++i) {
      const TGlyphPositioning& g = segment.Items(i);
      if (g.Glyph() == Char(0x25CC)) {
        result += "o ";
      } else {
        result += Format("%.4X ", {g.Glyph()->FirstCodePoint()});
      }
    }
    return result;
  }
  TGlyphRun fRun{&fFont};
};

TEST_F(InvalidMarks, DottedCirclesBeforeRefusedMarks) {
  struct TCase {
    const char* text;
    const char* result;
  } cases[] = {
      // DIAC1 and DIAC2 exclude each other.
      {"\u0628\u064E\u0650", "0628 064E o 0650 "},
      {"\u0628\u0651\u064E", "0628 0651 064E "},
      {"\u0628\u064E\u064E", "0628 064E o 064E "},
      // No base yet: each mark gets its own circle until a base comes.
      {"\u064E\u0650\u0628\u064E", "o 064E o 0650 0628 064E "},
      // Two cantillation marks of one class; marks of other classes pass.
      {"\u05D0\u0591\u05A3", "05D0 0591 o 05A3 "},
      {"\u05D0\u0591\u0596", "05D0 0591 0596 "},
      // Thai AM splits into nikhahit and sara aa.
      {"\u0E01\u0E33", "0E01 0E4D 0E32 "},
      // Lao AM splits around the mark before it, and stays without one.
      {"\u0E81\u0EC8\u0EB3", "0E81 0ECD 0EC8 0EB2 "},
      {"\u0E81\u0EB3", "0E81 0EB3 "},
  };
  Chars({0x0E32});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Repair(c.text), c.result);
  }
  Repair("\u0628\u064E\u0650");
  EXPECT_EQ(Children(fRun.Items(0).DebugData()), "Invalid mark combinations\n");
  EXPECT_EQ(Children(static_cast<const TOTLFDebugActions&>(fRun.Items(0).DebugData().Actions().Items(0))),
            "Inserted dotted circle at index 2 because of invalid combining marks\n");
  // The circle carries its own code point.
  EXPECT_EQ(fRun.Items(0).Items(2).OriginalCodepoint(), 0x25CC);
}

TEST_F(InvalidMarks, ThaiAmWithoutSaraAaStaysWholeAndCountsAsBase) {
  // No glyph for U+0E32 in this font: the AM stays, and as a base it
  // carries the nikhahit after it.
  EXPECT_EQ(Repair("\u0E33\u0E4D"), "0E33 0E4D ");
  EXPECT_EQ(Repair("\u0E4D"), "o 0E4D ");
}

TEST_F(InvalidMarks, FeatureSettingsSegmentsAndOtherScriptsAreLeftAlone) {
  fRun.ClearAndInit(false);
  fRun.AddText("\u0628/otsettings+liga", nullptr, nullptr);
  TScriptSegment& settings = fRun.Items(1);
  EXPECT_EQ(settings.Script(), LayoutTagValue("arab"));
  settings.SplitAM();
  settings.CheckInvalidMarks();
  EXPECT_EQ(settings.Count(), 0);
  EXPECT_EQ(InvalidCombiningMarksFor(LayoutTagValue("latn")), nullptr);

  TInvalidCombiningMarksArabic arabic;
  arabic.AddMark(0x0041);
  EXPECT_TRUE(arabic.IsValid());
  arabic.AddMark(0x0651);
  arabic.AddMark(0x0651);
  EXPECT_FALSE(arabic.IsValid());
  arabic.Reset();
  EXPECT_TRUE(arabic.IsValid());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
