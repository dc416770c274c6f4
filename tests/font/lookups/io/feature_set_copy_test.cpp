// The whole-set copy and the master operations of the layout model, with
// a positioning lookup that holds values.
#include <gtest/gtest.h>

#include <unistd.h>

#include "../gpos/gpos_test_support.h"
#include "font/layout/layout_test_support.h"
#include "font/lookups/gpos/pair_pos.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

// Fills one font's feature set with a kerning lookup, a mark filter class and a caret anchor, then
// checks the copy made into a second font's set and the removal of variation layers. Two separate
// fonts let the tests tell a real copy from a pointer back into the source. The copy is judged by
// its objects and by the bytes it writes, and a lookup kind that cannot be copied must end in an
// error.
class FeatureSetCopy : public gpos_test::GposTest {
 protected:
  // The second font needs a default master for the copied anchor and glyphs at the indexes that
  // Fill uses, the highest being 21.
  FeatureSetCopy() {
    fCopyFont.FontMasters().AddDefault();
    for (int32_t i = 0; i < 40; ++i) fCopyFont.AddGlyph()->SetName("g" + std::to_string(i));
  }
  TOpenTypeFeatureSet& Copy() { return fCopyFont.GetFeatureSet(); }
  // Returns the bytes in a vector of their own, because the stream holding them ends with the
  // function.
  static TBytesVector WriteTable(TOpenTypeFeatureSet& aSet) {
    TOpenTypeFeatureFontStream stream;
    aSet.SaveToFontStream(stream);
    return TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  }
  // latn/kern with one class-kerning lookup filtered by a mark class, and
  // a caret anchor on glyph 12.
  TGPOSPairLookup* Fill() {
    // Kind 2 is the pair lookup, which the two casts rely on.
    auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    TGPOSPair& rule = sub->AddPair(Class("left", {1, 2}), Class("right", {3, 4}));
    SetValue(rule.LayersFirst(), -60);
    rule.LayersSecond().SetEmpty();
    lookup->SetFilterClass(Class("marks", {20, 21}));
    Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), lookup, false);
    TAnchorClass* caret = Set().AnchorClasses().CreateClass("caret");
    Set().Anchors().ForceAnchor(fFont.Glyph(12), caret, false, 0, fMaster).SetXCoord(310);
    return lookup;
  }

  TFontContainer fCopyFont;
};

TEST_F(FeatureSetCopy, CopyWritesTheSameTableAndHoldsTheSameAnchors) {
  TGPOSPairLookup* lookup = Fill();
  // Not copied: the set's own class lists, its variation-only features and
  // its read-only flag.
  Set().AttachClasses().Add(Glyph(5));
  Set().FilterClasses().Add(Glyph(6));
  Set().AddVarFeature(FeatureTag("rvrn"));
  Set().SetIsReadOnly(true);

  Copy().AssignLL14(Set());
  // Back at 0, so updates opened during the copy have been closed again.
  EXPECT_EQ(Copy().UpdateCount(), 0);
  EXPECT_EQ(Copy().AttachClasses().Count(), 0);
  EXPECT_EQ(Copy().FilterClasses().Count(), 0);
  EXPECT_EQ(Copy().VarFeatures().Count(), 0);
  EXPECT_FALSE(Copy().IsReadOnly());

  // The lookup's filter class is the copy's class of the same id.
  ASSERT_EQ(Copy().Lookups().Count(), 1);
  TGlyphClass* filter = Copy().Lookups().Items(0)->FilterClass();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->FeatureSet(), &Copy());
  EXPECT_EQ(Copy().GlyphClasses().IndexOf(filter), Set().GlyphClasses().IndexOf(lookup->FilterClass()));
  TGlyphIdList copiedIds, sourceIds;
  filter->GetGlyphIdList(copiedIds);
  lookup->FilterClass()->GetGlyphIdList(sourceIds);
  EXPECT_EQ(copiedIds.Items(), (std::vector<GlyphID>{20, 21}));

  TAnchorClass* caret = Copy().AnchorClasses().FindClass("caret");
  ASSERT_NE(caret, nullptr);
  // The same name but another object: the copy has a class of its own.
  EXPECT_NE(caret, Set().AnchorClasses().FindClass("caret"));
  const TOTGPOSAnchor* anchor =
      Copy().Anchors().FindAnchor(fCopyFont.Glyph(12), caret, false, 0, fCopyFont.FontMasters().DefaultMaster());
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->XCoord(), 310);

  // The markFilteringSet index counts in the set's own filter list, which
  // the copy starts empty.
  Set().FilterClasses().Clear();
  const TBytesVector original = WriteTable(Set());
  // A header with its three list offsets alone takes 10 bytes, so more than that means the
  // equality below is not between two empty tables.
  EXPECT_GT(original.size(), 10u);
  EXPECT_EQ(WriteTable(Copy()), original);
}

TEST_F(FeatureSetCopy, LookupKindsWithoutAClassAreNotCopied) {
  // The casts to the base give the two kinds one type, which the braced list needs.
  for (const TFeatureSetLookupClass* kind :
       {static_cast<const TFeatureSetLookupClass*>(&layout_test::TKindLookup<0>::Class()),
        static_cast<const TFeatureSetLookupClass*>(&layout_test::TKindLookup<255>::Class())}) {
    // Empties the source so that the second round meets its own lookup and not the one left from
    // the first.
    Set().Clear(true);
    Set().AddLookup(*kind);
    try {
      Copy().AssignLL14(Set());
      ADD_FAILURE() << "no error";
    } catch (const EFeatureSetException& e) {
      EXPECT_EQ(e.Message(), "Unsupported Lookup type \"" + std::to_string(kind->LookupKind()) + "\"");
    }
    // Holds after the exception too: a copy that stops halfway must not leave the target set in an
    // open update.
    EXPECT_EQ(Copy().UpdateCount(), 0);
  }
}

TEST_F(FeatureSetCopy, DeleteVarLayersKeepsTheDefaultValuesOnly) {
  Fill();
  // The reference is used again after the layers are deleted, so the pair itself has to stay in
  // place.
  TGPOSPair& rule =
      static_cast<TGPOSPairLookupSub*>(Set().Lookups().Items(0)->SubTables().Items(0))->Items().Items(0);
  TFontMaster& bold = fFont.FontMasters().AddMaster();
  rule.LayersFirst().AddMaster(&bold);
  Set().Variations().AddVariation();
  // Makes sure there is a second layer to remove; otherwise the count of 1 below would prove
  // nothing.
  ASSERT_EQ(rule.LayersFirst().Count(), 2);

  Set().DeleteVarLayers();
  EXPECT_EQ(rule.LayersFirst().Count(), 1);
  // Fill set -60 before the bold master existed, so this value shows that the default layer is the
  // one that was kept.
  EXPECT_EQ(XAdvanceOf(rule.LayersFirst()), -60);
  EXPECT_EQ(Set().Variations().Count(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
