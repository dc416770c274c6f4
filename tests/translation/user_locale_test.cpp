/*
 * Checks how POSIX locale values are cut down to names such as de-DE, and that LC_ALL goes before
 * LC_MESSAGES and that before LANG.
 */
#include "translation/user_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(UserLocale, PosixNamesBecomeTheUsualForm) {
  const struct {
    const char* value;
    const char* name;
  } cases[] = {
      {"de_DE.UTF-8", "de-DE"}, {"pt_BR", "pt-BR"},     {"sr_RS@latin", "sr-RS"}, {"en_US.ISO-8859-1@euro", "en-US"},
      {"fr", "fr"},             {"C", ""},              {"C.UTF-8", ""},          {"POSIX", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleNameFromPosix(c.value), c.name) << c.value;
  // An overlong value gives an empty name instead of a shortened one.
  EXPECT_EQ(LocaleNameFromPosix(std::string(85, 'x')), "");
}

TEST(UserLocale, TheFirstSetVariableDecides) {
  setenv("LANG", "nl_NL.UTF-8", 1);
  // An empty variable counts as not set, so LANG decides here.
  setenv("LC_MESSAGES", "", 1);
  unsetenv("LC_ALL");
  EXPECT_EQ(GetUserLocaleName(), "nl-NL");
  setenv("LC_MESSAGES", "it_IT", 1);
  EXPECT_EQ(GetUserLocaleName(), "it-IT");
  // A C locale still decides: the result is empty and LC_MESSAGES is not asked.
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(GetUserLocaleName(), "");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  EXPECT_EQ(GetUserLocaleName(), "");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
