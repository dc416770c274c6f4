// Stored forms and glyph-deletion undo records of the mark attachment and
// cursive subtables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "font/glyph/anchor_classes.h"
#include "font/lookups/gpos/cursive_pos.h"
#include "font/lookups/gpos/gpos_test_support.h"
#include "font/lookups/gpos/mark_pos.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::vector<uint8_t> Bytes(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

void PutInt32s(TStream& aStream, std::initializer_list<int32_t> aValues) {
  for (int32_t v : aValues) WriteInt32(aStream, v);
}

class MarkStoredForms : public gpos_test::GposTest {
 protected:
  // The creation order matters: top is at list position 0 and bottom at 1, and the old-form test
  // stores these indexes as plain numbers.
  MarkStoredForms() {
    fTop = Set().AnchorClasses().CreateClass("top");
    fBottom = Set().AnchorClasses().CreateClass("bottom");
    fMarks = static_cast<TGPOSMarkToXXXLookupSub*>(Set().AddLookup(3)->AddSubTable());
  }
  // "bases ; marks ; mark:anchor ..."
  static std::string Describe(const TGPOSXXXLookupSub& aSub) {
    std::string text = aSub.Bases().Description() + " ; " + aSub.Marks().Description() + " ;";
    // Cursive subtables have no pairs; the cast gives null for them and the text ends after the
    // marks.
    if (const auto* marks = dynamic_cast<const TGPOSMarkToXXXLookupSub*>(&aSub))
      for (int32_t i = 0; i < marks->Pairs().Count(); ++i)
        text += " " + marks->Pairs().Items(i).MarkClass()->DisplayName() + ":" +
                marks->Pairs().Items(i).AnchorClass()->Name();
    return text;
  }
  // Glyph 3 is a base and a mark at once, so deleting it affects both class lists and one pair.
  // The third mark uses the entry/exit class, which is not one of the two created by the fixture.
  // Ids are rebuilt last, once all classes are in use.
  void Fill() {
    fMarks->Bases().Add(Class("Bases", {1, 2}));
    fMarks->Bases().Add(Glyph(3));
    fMarks->AddMark(Glyph(10), fTop);
    fMarks->AddMark(Glyph(3), fBottom);
    fMarks->AddMark(Glyph(11), Set().AnchorClasses().EntryExitClass());
    Set().GlyphClasses().RebuildIds();
    Set().AnchorClasses().RebuildIds();
  }

  TAnchorClass* fTop = nullptr;
  TAnchorClass* fBottom = nullptr;
  TGPOSMarkToXXXLookupSub* fMarks = nullptr;
};

TEST_F(MarkStoredForms, SubtablesReadBackWhatTheyWrote) {
  Fill();
  auto* cursive = static_cast<TGPOSCursiveLookupSub*>(Set().AddLookup(7)->AddSubTable());
  cursive->Bases().Add(Glyph(5));
  cursive->Marks().Add(Glyph(6));
  Set().GlyphClasses().RebuildIds();

  // Both kinds go through the common base type, so one loop covers the form with pairs and the
  // form without.
  for (TGPOSXXXLookupSub* sub : {static_cast<TGPOSXXXLookupSub*>(fMarks), static_cast<TGPOSXXXLookupSub*>(cursive)}) {
    TMemoryStream form;
    sub->SaveToProjectStreamLL14(form);
    auto* copy = static_cast<TGPOSXXXLookupSub*>(sub->Parent()->AddSubTable());
    form.SetPosition(0);
    copy->LoadFromProjectStreamLL13(form, 12);
    EXPECT_EQ(form.Position(), form.Size());
    EXPECT_EQ(Describe(*copy), Describe(*sub));
    TMemoryStream again;
    copy->SaveToProjectStreamLL14(again);
    EXPECT_EQ(Bytes(again), Bytes(form));
  }
  // Fixed text on top of the comparisons above, which would also pass if source and copy were both
  // empty.
  EXPECT_EQ(Describe(*fMarks), "@Bases g3 ; g10 g3 g11 ; g10:top g3:bottom g11:" +
                                   Set().AnchorClasses().EntryExitClass()->Name());
}

TEST_F(MarkStoredForms, OldFormsShiftTheAnchorClassAndSkipTheUnusedBlock) {
  Set().GlyphClasses().RebuildIds();
  const int32_t mark = Glyph(10)->Id();
  // Version 5: no flags, the unused block of two entries, then a pair whose
  // anchor class is stored one higher.
  TMemoryStream version5;
  // After the mark list (1, mark) come the skipped block (2, 77, 78) and one pair (1, mark, 2).
  // The stored 2 less one is list position 1, which is bottom.
  PutInt32s(version5, {0, 0, 0, 1, mark, 2, 77, 78, 1, mark, 2});
  version5.SetPosition(0);
  fMarks->LoadFromProjectStreamLL13(version5, 5);
  EXPECT_EQ(version5.Position(), version5.Size());
  EXPECT_EQ(Describe(*fMarks), " ; g10 ; g10:bottom");

  // Version 2: an extra leading value per pair; stored 0 is the entry/exit class.
  TMemoryStream version2;
  // One pair: 99 is the extra value to skip, then the mark, then 0. Less one, that is -1, which
  // selects the entry/exit class.
  PutInt32s(version2, {1, 99, mark, 0});
  version2.SetPosition(0);
  fMarks->Pairs().LoadFromProjectStream(version2, 2);
  // The list already held a pair from the previous load; finding the new one at index 0 shows that
  // loading replaces the pairs.
  EXPECT_EQ(fMarks->Pairs().Items(0).AnchorClass(), Set().AnchorClasses().EntryExitClass());

  // From version 11 the index is the list position.
  TMemoryStream version11;
  // The same stored 0 now means position 0, top, because nothing is subtracted from this version
  // on.
  PutInt32s(version11, {1, mark, 0});
  version11.SetPosition(0);
  fMarks->Pairs().LoadFromProjectStream(version11, 11);
  EXPECT_EQ(fMarks->Pairs().Items(0).AnchorClass(), fTop);
}

TEST_F(MarkStoredForms, GlyphDeletionUndoRestoresClassesAndPairs) {
  Fill();
  const std::string before = Describe(*fMarks);
  // Only the glyph is marked directly; the class flags must be recalculated before the undo record
  // is written.
  fFont.Glyph(3)->MarkForDeletion();
  Set().GlyphClasses().CalculateClassDeletionFlags();

  TMemoryStream undo;
  // Written before the deletion, while glyph 3 is still in the bases, the marks and its pair. The
  // class Bases holds glyphs 1 and 2 and so survives.
  fMarks->SaveToUndoStream(undo);
  fMarks->DeleteMarkedGlyphs();
  ASSERT_EQ(Describe(*fMarks), "@Bases ; g10 g11 ; g10:top g11:" + Set().AnchorClasses().EntryExitClass()->Name());
  undo.SetPosition(0);
  fMarks->LoadFromUndoStream(undo);
  EXPECT_EQ(Describe(*fMarks), before);
  EXPECT_EQ(undo.Position(), undo.Size());
}

TEST_F(MarkStoredForms, CorruptUndoRecordsAreRefused) {
  Fill();
  const std::string before = Describe(*fMarks);
  // Each record breaks one bound: a group index of 7, a class id of 700, and a pair index of 4
  // where three pairs exist. The last one starts with two zeros, so that reading gets past the
  // class groups to the pairs.
  const std::vector<std::pair<std::vector<int32_t>, std::string>> cases = {
      {{1, 7, 0}, "Undo/Redo stream error: Group index out of bounds (7)"},
      {{1, 0, 700}, "Undo/Redo stream error: GroupId out of bounds (700)"},
      {{0, 0, 1, 4, 0, 0}, "Undo/Redo stream error: Anchor Pair index out of bounds (4)"},
  };
  for (const auto& [values, message] : cases) {
    TMemoryStream stream;
    for (int32_t v : values) WriteInt32(stream, v);
    stream.SetPosition(0);
    try {
      fMarks->LoadFromUndoStream(stream);
      ADD_FAILURE() << "no exception for " << message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // Checked after all three refusals, so a partly applied record would show here.
  EXPECT_EQ(Describe(*fMarks), before);
  TMemoryStream huge;
  // A pair count far beyond the two values that follow must end in a read error and leave the
  // existing pairs in place.
  PutInt32s(huge, {0x7FFFFFFF, 0, 0});
  huge.SetPosition(0);
  EXPECT_THROW(fMarks->Pairs().LoadFromProjectStream(huge, 12), EReadError);
  EXPECT_EQ(Describe(*fMarks), before);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
