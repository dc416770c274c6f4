// Stored forms and the glyph-deletion undo record of the substitution
// subtables (single, multiple, alternate and ligature share them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/lookups/gsub/gsub_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gsub_test::Rules;

// Copies the whole buffer from its start, whatever the read position, so a stream that has just
// been read to its end can still be compared.
std::vector<uint8_t> Bytes(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

class GsubStoredForms : public gsub_test::GsubTest {
 protected:
  // The glyph is marked first and the class flags are calculated afterwards, because classes
  // containing the glyph take their deletion state from it.
  void MarkForDeletion(const std::string& aGlyph) {
    G(aGlyph)->MarkForDeletion();
    Set().GlyphClasses().CalculateClassDeletionFlags();
  }
};

TEST_F(GsubStoredForms, SubtablesReadBackWhatTheyWrote) {
  auto& ligatures = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(ligatures, {S("f"), S("f"), S("i")}, {S("f_f_i")}).SetComment("ffi");
  AddRule(ligatures, {S("f"), S("i")}, {S("f_i")});
  auto& singles = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(singles, {C({"a", "b", "c"})}, {C({"a.sc", "b.sc", "c.sc"})});
  // Renumbered only after the rules have brought in their classes and before anything is written.
  Set().GlyphClasses().RebuildIds();

  for (TAbstractGSUBSimpleLookupSub* sub : {static_cast<TAbstractGSUBSimpleLookupSub*>(&ligatures),
                                            static_cast<TAbstractGSUBSimpleLookupSub*>(&singles)}) {
    TMemoryStream form;
    sub->SaveToProjectStreamLL14(form);
    // The copy joins the same lookup as its source, so both use the same glyph classes. It also
    // becomes the last subtable, which the comment check after the loop relies on.
    auto* copy = static_cast<TAbstractGSUBSimpleLookupSub*>(sub->Parent()->AddSubTable());
    form.SetPosition(0);
    // The LL14 writer is paired with the LL13 reader at version 12. Ending exactly at the stream's
    // size shows that the reader consumes every field the writer emits.
    copy->LoadFromProjectStreamLL13(form, 12);
    EXPECT_EQ(form.Position(), form.Size());
    EXPECT_EQ(Rules(*copy), Rules(*sub));
    EXPECT_TRUE(copy->Matches(*sub));
    TMemoryStream again;
    copy->SaveToProjectStreamLL14(again);
    EXPECT_EQ(Bytes(again), Bytes(form));
  }
  EXPECT_EQ(static_cast<TAbstractGSUBSimpleLookupSub*>(ligatures.Parent()->SubTables().Last())
                ->Items().Items(0).Comment(),
            "ffi");
}

TEST_F(GsubStoredForms, GlyphDeletionUndoRestoresTheRules) {
  auto& singles = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(singles, {S("x")}, {S("y")});
  // Deleting b must take one member out of both sides of this rule, leaving a -> a.sc and c ->
  // c.sc. The next rule, b -> B, disappears completely.
  AddRule(singles, {C({"a", "b", "c"})}, {C({"a.sc", "b.sc", "c.sc"})});
  AddRule(singles, {S("b")}, {S("B")});
  AddRule(singles, {S("f")}, {S("f_i")});
  auto& ligatures = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(ligatures, {S("f"), S("b")}, {S("f_f")});
  AddRule(ligatures, {S("f"), S("i")}, {S("f_i")});
  const std::string singleRules = Rules(singles);
  const std::string ligatureRules = Rules(ligatures);
  MarkForDeletion("b");
  Set().GlyphClasses().RebuildIds();

  // Both subtables share one stream, so they must be loaded in the order they were saved. Saving
  // comes before DeleteMarkedGlyphs, while the rules to be restored still exist.
  TMemoryStream undo;
  singles.SaveToUndoStream(undo);
  ligatures.SaveToUndoStream(undo);
  // Item 1 is the class rule: one marked member out of three is enough to flag it, while x -> y
  // stays unflagged.
  EXPECT_TRUE(singles.Items().Items(1).Flags().Contains(sifMarkedForDeletion));
  EXPECT_FALSE(singles.Items().Items(0).Flags().Contains(sifMarkedForDeletion));
  singles.DeleteMarkedGlyphs();
  ligatures.DeleteMarkedGlyphs();
  ASSERT_EQ(Rules(singles), "x -> y | a -> a.sc | c -> c.sc | f -> f_i");
  ASSERT_EQ(Rules(ligatures), "f i -> f_i");

  undo.SetPosition(0);
  singles.LoadFromUndoStream(undo);
  ligatures.LoadFromUndoStream(undo);
  EXPECT_EQ(Rules(singles), singleRules);
  EXPECT_EQ(Rules(ligatures), ligatureRules);
  EXPECT_EQ(undo.Position(), undo.Size());
}

TEST_F(GsubStoredForms, CorruptRecordsAreRefused) {
  auto& singles = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(singles, {S("x")}, {S("y")});
  const auto record = [](int32_t aPosition, int32_t aStandIns) {
    auto stream = std::make_unique<TMemoryStream>();
    for (int32_t v : {1, aPosition, aStandIns, 0, 0, 0, 0}) WriteInt32(*stream, v);
    stream->SetPosition(0);
    return stream;
  };
  for (const auto& [position, standIns, message] : std::vector<std::tuple<int32_t, int32_t, std::string>>{
           {4, 0, "Undo/Redo stream error: Pair index out of bounds (4)"},
           {-1, 0, "Undo/Redo stream error: Pair index out of bounds (-1)"},
           {1, 3, "Undo/Redo stream error: Pair index out of bounds (4)"}}) {
    auto stream = record(position, standIns);
    try {
      singles.LoadFromUndoStream(*stream);
      ADD_FAILURE() << "no exception for " << position;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  TMemoryStream huge;
  // Claims 0x7FFFFFFF entries with four values behind it, so the load has to end in a read error.
  for (int32_t v : {0x7FFFFFFF, 0, 0, 0, 0}) WriteInt32(huge, v);
  huge.SetPosition(0);
  EXPECT_THROW(singles.Items().LoadFromProjectStream(huge, 12), EReadError);
  // Covers all the refused loads above: none of them may leave the rule list changed.
  EXPECT_EQ(Rules(singles), "x -> y");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
