/*
 * Checks a feature set that lists another set's lookups and classes without owning them, and a
 * helper that finds the copy made of an object for a given target set.
 */
#include "font/layout/model/join_split.h"

#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/layout/layout_test_support.h"
#include "font/layout/model/glyph_class.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// The inner scope ends the virtual set's life while the font still lives, so the checks after it
// touch objects that a wrongly owning set would already have freed.
TEST(VirtualFeatureSet, FreeingItLeavesTheListedLookupsAndClassesAlive) {
  TFontContainer font;
  font.AddGlyph()->SetName("a");
  TOpenTypeFeatureSet& owner = font.GetFeatureSet();
  TAbstractFeatureSetLookup* lookup = owner.AddLookup(layout_test::TPairLookup::Class());
  TGlyphClass* glyph = owner.GlyphClasses().ForceByGlyphId(0);
  {
    TVirtualOpenTypeFeatureSet split(&font);
    split.Lookups().AddRef(lookup);
    split.GlyphClasses().Add(glyph);
    split.AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), lookup, false);
    // Copying into it does nothing.
    split.AssignLL14(owner);
    EXPECT_EQ(split.Lookups().Count(), 1);
  }
  // Still alive and listed: the sanitizer reports any use after free.
  EXPECT_EQ(owner.Lookups().Items(0), lookup);
  EXPECT_EQ(lookup->LookupKind(), 2);
  EXPECT_EQ(owner.GlyphClasses().IndexOf(glyph), 0);
  EXPECT_EQ(glyph->PrimaryGlyphIndex(), 0);
}

// The key is the target set together with the source object. The same feature is therefore not
// found for gsub, and the copy itself is no key for gpos.
TEST(JoinSplitHelper, FindsTheCopyMadeForThatTargetSetOnly) {
  TFontContainer font;
  TOpenTypeFeatureSet& source = font.GetFeatureSet();
  TVirtualOpenTypeFeatureSet gsub(&font);
  TVirtualOpenTypeFeatureSet gpos(&font);
  TOpenTypeFeature* feature = source.AddFeature(FeatureTag("kern"));
  TOpenTypeFeature* copy = gpos.AddFeature(FeatureTag("kern"));
  TJoinSplitHelper helper;
  helper.Add(&gpos, feature, copy);

  TAbstractFeatureSetObject* found = nullptr;
  EXPECT_TRUE(helper.Find(&gpos, feature, found));
  EXPECT_EQ(found, copy);
  // Reset so that the final check proves failed searches leave the output pointer null.
  found = nullptr;
  EXPECT_FALSE(helper.Find(&gsub, feature, found));
  EXPECT_FALSE(helper.Find(&gpos, copy, found));
  EXPECT_EQ(found, nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
