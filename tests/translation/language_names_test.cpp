// The locale facts of the platform and the translator's language sets are two
// different things; one unit must be able to use both.
#include "platform/system_facts.h"
#include "translation/translator_repository.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(LanguageNames, LocaleFactsAndTranslatorLanguagesLiveSideBySide) {
  const TLocaleLanguage locale = LanguageOfLocale("de_DE.UTF-8");
  const TLanguageInfo set("de", "Deutsch", TPluralForms::Form2a, "", TLangSetState::Included);
  EXPECT_EQ(locale.Id, 1031u);
  EXPECT_EQ(set.Lang(), "de");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
