/*
 * Checks text measurement with real Qt fonts, first directly and then through the list of
 * translations too large for their controls. TextFitsQt takes the available width and height by
 * reference, returns whether the text fits, and overwrites both with the size it needs. Because
 * that size depends on the font, the tests measure first and derive their expectations from the
 * result.
 */
#include "translation/qt/text_fits_qt.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/temp_dir.h"
#include "translation/qt/form_localization.h"
#include "translation/translator_exports.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::ReadWholeFile;
using testing::TTempDir;

TEST(TextFitsQt, AnAccessKeyMarkerTakesNoRoomAndAnExactFitFits) {
  int32_t w = 1000, h = 100;
  EXPECT_TRUE(TextFitsQt(w, h, "Open", false));
  const int32_t width = w, height = h;
  ASSERT_GT(width, 0);
  // The call above has replaced the box with the needed size, so the roomy one must be set again.
  w = 1000, h = 100;
  TextFitsQt(w, h, "&Open", false);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);

  int32_t exactW = width, exactH = height;
  EXPECT_TRUE(TextFitsQt(exactW, exactH, "&Open", false));
  int32_t narrowW = width - 1, narrowH = height;
  EXPECT_FALSE(TextFitsQt(narrowW, narrowH, "&Open", false));
  EXPECT_EQ(narrowW, width);  // the needed size comes back

  // Word wrapped within the width: taller, not wider.
  int32_t wrapW = width, wrapH = height;
  // Three words in the width of one need more lines than the given height holds, hence the false.
  EXPECT_FALSE(TextFitsQt(wrapW, wrapH, "Open Open Open", true));
  EXPECT_LE(wrapW, width);
  EXPECT_GT(wrapH, height);
}

TEST(TextFitsQt, TheNoFitListIsMeasuredWithTheApplicationFont) {
  InstallQtLocalization();
  TTranslationRepository repo;
  // German is the only set defined, yet the list below also has an "en" line: the source text is
  // written without a set of its own.
  repo.LanguageDefinitions().Add({"de", "Deutsch", TPluralForms::Form2a, "", TLangSetState::Included});
  TTranslationElement* button = repo.ForceElement("Forms.Main.btnOK");
  button->SetSize(40, 25);
  button->Properties().ForceUsed("Text", "OK");
  button->Properties().FindByName("Text")->Translations().ForceSet("de", "Einverstanden und weiter");
  TTempDir dir;
  repo.ExportOverflowedTranslations(dir.Path());
  // Measured here the way the export should, so the expected numbers hold for whatever font is
  // installed.
  int32_t w = 40, h = 25;
  TextFitsQt(w, h, "Einverstanden und weiter", false);
  EXPECT_EQ(ReadWholeFile(dir / "lang.nofit"), "Forms.Main.btnOK = \"OK\";\r\n// en 40 25 -> OK\r\n// de " +
                                                  std::to_string(w) + " " + std::to_string(h) +
                                                  " -> Einverstanden und weiter\r\n");
  TTranslation back;
  back.LoadFromFile(dir / "lang.nofit");
  // One entry comes back, so the size lines starting with "//" are skipped on loading.
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0).Element(), "Forms.Main.btnOK");
  EXPECT_EQ(back.Items(0).Text(), "OK");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
