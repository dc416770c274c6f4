// The layout explorer's nodes: which rules a glyph or a class finds, and
// their texts.
#include "font/lookups/explorer.h"

#include <gtest/gtest.h>

#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "gsub/gsub_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Builds small substitution and positioning subtables, asks them for the nodes of a glyph, a class
// or both, and compares the node texts. BuildExplorer appends to the group it is given, so the
// order of the calls is the order of the texts. Texts joins them and also checks the icon and
// parent of each node.
class Explorer : public gsub_test::GsubTest {
 protected:
  static std::string Texts(const TOTLFExplorerGroup& aGroup) {
    std::string out;
    for (int32_t i = 0; i < aGroup.Count(); ++i) {
      out += (i ? " | " : "") + aGroup.Items(i).DisplayName();
      EXPECT_EQ(aGroup.Items(i).GetIcon(), -1);
      EXPECT_EQ(aGroup.Items(i).Parent(), &aGroup);
    }
    return out;
  }
};

TEST_F(Explorer, SubstitutionNodesForAGlyphAndForAClass) {
  auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(sub, {S("f"), S("i")}, {S("f_i")});
  AddRule(sub, {S("f"), S("l")}, {S("f_l")});
  TOTLFExplorerGroup byGlyph(nullptr, "i");
  sub.BuildExplorer(byGlyph, G("i"), nullptr);
  EXPECT_EQ(Texts(byGlyph), "f i -> f_i");
  // A rule holding the glyph and listing the class gets a node for each.
  TOTLFExplorerGroup both(nullptr, "f");
  // Both rules match twice, once by the glyph f and once by its class, which makes four nodes,
  // with the two of a rule side by side.
  sub.BuildExplorer(both, G("f"), S("f"));
  EXPECT_EQ(Texts(both), "f i -> f_i | f i -> f_i | f l -> f_l | f l -> f_l");
  TOTLFExplorerGroup none(nullptr, "o");
  sub.BuildExplorer(none, G("o"), S("o"));
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(Explorer, PositioningAndClassNodes) {
  auto* pairs = static_cast<TGPOSPairLookupSub*>(Set().AddLookup(2)->AddSubTable());
  TGPOSPair& pair = pairs->AddPair(S("A"), S("V"));
  SetValue(pair.LayersFirst(), -80);
  // An empty second side is what the text shows as "no change".
  pair.LayersSecond().SetEmpty();
  auto* singles = static_cast<TGPOSSingleLookupSub*>(Set().AddLookup(1)->AddSubTable());
  TGlyphClass* ab = C({"a", "b"});
  SetValue(singles->AddRule(ab).Layers(), 10);

  TOTLFExplorerGroup group(nullptr, "A");
  // V is only on the second side of the pair, so this finds the rule by that side.
  pairs->BuildExplorer(group, G("V"), nullptr);
  singles->BuildExplorer(group, G("b"), nullptr);
  // Without a glyph the rule is found by its class alone, which gives the same text a second time.
  singles->BuildExplorer(group, nullptr, ab);
  Set().GlyphClasses().BuildExplorer(group, G("a"));
  EXPECT_EQ(Texts(group), "A V - wh (-80, 0) no change | @a_b - wh (10, 0) | @a_b - wh (10, 0) | @a_b");

  TOTLFExplorerGPOSXXX attachment(&group);
  EXPECT_EQ(attachment.DisplayName(), "");
  attachment.SetGlyphClassFirst(S("a"));
  EXPECT_EQ(attachment.DisplayName(), "a - ...");
  // The first class is still set here, yet the text now shows only the second.
  attachment.SetGlyphClassSecond(S("dotaccent"));
  EXPECT_EQ(attachment.DisplayName(), "... - dotaccent");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
