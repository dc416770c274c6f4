// A small font for shaping tests: one glyph per code point asked for, named
// by the Adobe glyph list, typed by its Unicode category (marks without an
// advance), with the Unicode data, scripts, mirroring pairs and joining
// types of the start-up fill loaded. Also a layout-model chain (feature,
// lookup, subtable) that makes a segment's trace record actions.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../layout_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/glyph_name_derivation.h"
#include "font/layout/model/features.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/primitives/glyph_names.h"
#include "support/font_data_fixture.h"

namespace quillane::shaping_test {

class ShapingTest : public testing_support::FontDataTest {
 protected:
  static void SetUpTestSuite() {
    testing_support::EnsureFontData();
    // The production glyph names, as the program derives them at start-up.
    if (GlyphList->Count() == 0) GlyphList->LoadFromFile("/usr/share/aglfn/aglfn.txt");
    if (GlyphNamesNew->GetGlyphName('A').empty()) {
      for (int32_t i = 0; i < UnicodeNames->Count(); ++i) {
        const std::string name = GlyphNameForUnicodeMapping((*UnicodeNames)[i]);
        if (!name.empty()) GlyphNamesNew->AddName((*UnicodeNames)[i].UnicodeValue, name, false);
      }
      GlyphNamesNew->SortByCodepoint();
    }
  }

  ShapingTest() { fFont.Init(false, 0); }

  // The glyph of the code point, made on first use.
  TGlyphContainer* Char(int32_t aCodepoint) {
    TGlyphContainer* glyph = nullptr;
    if (fFont.GlyphByCodepoint(aCodepoint, glyph)) return glyph;
    fFont.BeginUpdate();
    glyph = fFont.AddCharacterEx(aCodepoint);
    fFont.EndUpdate(false);
    return glyph;
  }
  void Chars(std::initializer_list<int32_t> aCodepoints) {
    for (int32_t c : aCodepoints) Char(c);
  }
  // A glyph without code points.
  TGlyphContainer* Named(const std::string& aName, TGlyphOpenTypeType aType = gotBase) {
    fFont.BeginUpdate();
    TGlyphContainer* glyph = fFont.AddGlyph();
    glyph->SetName(aName);
    glyph->SetOTType(aType);
    fFont.EndUpdate(false);
    return glyph;
  }
  // The glyph names of every position, segment by segment, "|" between
  // segments.
  static std::string Names(const TGlyphRun& aRun) {
    std::string result;
    for (int32_t s = 0; s < aRun.Count(); ++s) {
      if (s > 0) result += "|";
      const TScriptSegment& segment = aRun.Items(s);
      for (int32_t i = 0; i < segment.Count(); ++i) result += (i > 0 ? " " : "") + segment.Items(i).GlyphName();
    }
    return result;
  }
  // Display names of a node's children, one per line.
  static std::string Children(const TOTLFDebugActions& aNode) {
    std::string result;
    for (int32_t i = 0; i < aNode.Actions().Count(); ++i) result += aNode.Actions().Items(i).DisplayName() + "\n";
    return result;
  }

  TFontContainer fFont;
};

// A feature, lookup and subtable of the font's feature set, stored as the
// segment's current ones, so that store operations record actions.
struct TCurrentSubtable {
  explicit TCurrentSubtable(TFontContainer& aFont, const char* aFeature = "kern")
      : Feature(&aFont.GetFeatureSet(), FeatureTag(aFeature)),
        Lookup(&aFont.GetFeatureSet()),
        Sub(&Lookup) {
    Lookup.SetName("Kerning");
    Sub.SetName("Subtable 1");
  }
  void Enter(TScriptSegment& aSegment) {
    aSegment.DebugData().StoreFeature(&Feature, nullptr);
    aSegment.DebugData().StoreLookup(&Lookup, -1);
    aSegment.DebugData().StoreLookupSub(&Sub);
  }
  TOpenTypeFeature Feature;
  layout_test::TPairLookup Lookup;
  layout_test::TTestSub Sub;
};

}  // namespace quillane::shaping_test
