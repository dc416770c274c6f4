// The process-wide font data as the program sets it up at start-up: the
// global font-data module creates every list empty, then the start-up fill
// loads the built-in Unicode database, script ranges, blocks and planes.
// Tests that read the data use FontDataTest as their fixture (or
// EnsureFontData in a suite of their own); the module lives until the
// suite ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "font/container/unicode/font_data_startup.h"
#include "font/container/unicode/global_font_data.h"
#include "font/primitives/glyph_names.h"

namespace quillane::testing_support {

inline std::unique_ptr<TdmGlobalNon>& FontDataModule() {
  static std::unique_ptr<TdmGlobalNon> module;
  return module;
}

// Creates the module unless it exists, then fills what is empty.
inline void EnsureFontData() {
  if (!FontDataModule()) FontDataModule() = std::make_unique<TdmGlobalNon>();
  LoadBuiltInUnicodeData();
}

inline void ReleaseFontData() { FontDataModule().reset(); }

// Empty glyph-name lists in place of the module's, as it creates them.
inline void ResetGlyphNameLists() {
  GlyphList = std::make_unique<TGlyphNames>();
  GlyphNamesLegacy = std::make_unique<TLegacyGlyphNameList>();
  GlyphNamesNew = std::make_unique<TGlyphNames>();
}

class FontDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureFontData(); }
  static void TearDownTestSuite() { ReleaseFontData(); }
};

}  // namespace quillane::testing_support
