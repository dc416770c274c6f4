// Stored and undo forms of the single and pair adjustment subtables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "font/lookups/gpos/gpos_test_support.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Takes the whole buffer from its start, whatever the current read position is.
std::vector<uint8_t> Bytes(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

void PutInt32(TMemoryStream& aStream, int32_t aValue) { WriteInt32(aStream, aValue); }

class GposStoredForms : public gpos_test::GposTest {
 protected:
  // The casts are unchecked and rely on GPOS lookup type 2 being pair and type 1 single
  // adjustment. Bold is the second master, so it shows as index 1 in the texts below.
  GposStoredForms() {
    fBold = &fFont.FontMasters().AddMaster();
    fPairs = static_cast<TGPOSPairLookupSub*>(Set().AddLookup(2)->AddSubTable());
    fSingles = static_cast<TGPOSSingleLookupSub*>(Set().AddLookup(1)->AddSubTable());
  }
  // A rule with an XAdvance in the default master and, when given, in bold.
  TGPOSPair& Pair(TGlyphClass* aFirst, TGlyphClass* aSecond, int16_t aValue, int16_t aBold = 0) {
    // A bold value of 0 means that the rule gets no layer for bold at all, not a layer holding
    // zero. Such a layer would show as an extra "1:0 " in the texts.
    TGPOSPair& rule = fPairs->AddPair(aFirst, aSecond);
    SetValue(rule.LayersFirst(), aValue);
    if (aBold != 0) rule.LayersFirst().AddMaster(fBold).Value().SetXAdvance(aBold);
    rule.LayersSecond().SetEmpty();
    return rule;
  }
  TGPOSSingle& Single(TGlyphClass* aClass, int16_t aValue) {
    TGPOSSingle& rule = fSingles->AddRule(aClass);
    SetValue(rule.Layers(), aValue);
    return rule;
  }
  // Writes each layer as master index and XAdvance, such as "0:-40 1:-60 ". Other value fields do
  // not show, so a comparison of these texts says nothing about them.
  static std::string Values(const TGPOSValueLayers& aLayers) {
    std::string text;
    for (int32_t i = 0; i < aLayers.Count(); ++i)
      text += std::to_string(aLayers.Items(i).Master()->ItemIndex()) + ":" +
              std::to_string(aLayers.Items(i).Value().XAdvance()) + " ";
    return text;
  }
  // Lists the rules in order with the layers of the first glyph only; changes to those of the
  // second glyph do not show.
  std::string PairRules() const {
    std::string text;
    for (int32_t i = 0; i < fPairs->Items().Count(); ++i) {
      const TGPOSPair& rule = fPairs->Items().Items(i);
      text += rule.ClassFirst()->DisplayName() + "/" + rule.ClassSecond()->DisplayName() + " " +
              Values(rule.LayersFirst()) + "| ";
    }
    return text;
  }
  std::string SingleRules() const {
    std::string text;
    for (int32_t i = 0; i < fSingles->Items().Count(); ++i)
      text += fSingles->Items().Items(i).GlyphClass()->DisplayName() + " " +
              Values(fSingles->Items().Items(i).Layers()) + "| ";
    return text;
  }
  // Glyph 3's class (and every class of glyph 3 alone) marked for deletion.
  void MarkGlyph3() {
    // The class flags are worked out from the glyph marks, so the mark has to be set first.
    fFont.Glyph(3)->MarkForDeletion();
    Set().GlyphClasses().CalculateClassDeletionFlags();
  }

  TFontMaster* fBold = nullptr;
  TGPOSPairLookupSub* fPairs = nullptr;
  TGPOSSingleLookupSub* fSingles = nullptr;
};

TEST_F(GposStoredForms, SubtablesReadBackWhatTheyWrote) {
  TGlyphClass* left = Class("Left", {1, 2});
  Pair(left, Glyph(3), -40, -60);
  Pair(Glyph(3), Set().GlyphClasses().Class0(), 15);
  Single(left, 7);
  Single(Glyph(4), -2);
  fPairs->SetName("Kerning 1");
  fPairs->SetComment("tight");
  fPairs->SetPairPosFormat1(true);
  // The stored form names classes by id, so the ids have to be current before anything is saved.
  Set().GlyphClasses().RebuildIds();

  TMemoryStream pairForm;
  fPairs->SaveToProjectStreamLL14(pairForm);
  TMemoryStream singleForm;
  fSingles->SaveToProjectStreamLL14(singleForm);

  // A sibling subtable in the same lookup reads the form, so the class ids lead to the same class
  // objects as in the original.
  auto* pairs = static_cast<TGPOSPairLookupSub*>(fPairs->Parent()->AddSubTable());
  pairs->AddPair(Glyph(9), Glyph(9));  // replaced by the read
  pairForm.SetPosition(0);
  pairs->LoadFromProjectStreamLL13(pairForm, 12);
  // The reader has to use up exactly what the writer made; a field left over or read twice would
  // shift whatever is stored next.
  EXPECT_EQ(pairForm.Position(), pairForm.Size());
  EXPECT_EQ(pairs->Name(), "Kerning 1");
  EXPECT_EQ(pairs->Comment(), "tight");
  EXPECT_TRUE(pairs->PairPosFormat1());
  EXPECT_EQ(pairs->InternalFlags(), 0x0002);
  EXPECT_TRUE(pairs->Matches(*fPairs));
  EXPECT_EQ(Values(pairs->Items().Items(0).LayersFirst()), "0:-40 1:-60 ");
  // Class0 is no item of the class list, so its reference has to come back as the list's own
  // Class0.
  EXPECT_EQ(pairs->Items().Items(1).ClassSecond(), Set().GlyphClasses().Class0());
  TMemoryStream again;
  pairs->SaveToProjectStreamLL14(again);
  // Saving what was read must give the same bytes, which also catches stored fields that Matches
  // might not compare.
  EXPECT_EQ(Bytes(again), Bytes(pairForm));

  auto* singles = static_cast<TGPOSSingleLookupSub*>(fSingles->Parent()->AddSubTable());
  singleForm.SetPosition(0);
  singles->LoadFromProjectStreamLL13(singleForm, 12);
  EXPECT_TRUE(singles->Matches(*fSingles));
  EXPECT_EQ(singles->Items().Items(0).GlyphClass(), left);
}

TEST_F(GposStoredForms, FormsUpToVersion10HoldTheDefaultValueOnly) {
  TGlyphClass* left = Class("Left", {1, 2});
  Set().GlyphClasses().RebuildIds();
  TMemoryStream form;
  PutInt32(form, 1);
  PutInt32(form, left->Id());
  PutInt32(form, -1);  // class0
  // Eight 16-bit values follow the two class ids, four for each glyph of the pair. The third is
  // read as the XAdvance of the first glyph, so -30 must come out as "0:-30 " in the default
  // master.
  for (int16_t v : {0, 0, -30, 0, 0, 0, 0, 0}) WriteUInt16(form, static_cast<uint16_t>(v));
  form.SetPosition(0);
  fPairs->Items().LoadFromProjectStream(form, 10);
  EXPECT_EQ(PairRules(), "@Left/@class0 0:-30 | ");
  EXPECT_EQ(form.Position(), form.Size());
}

TEST_F(GposStoredForms, GlyphDeletionUndoPutsRulesBackInPlace) {
  // Glyph 3 is in the first and last pair rules and in the last single rule, so undo has to put
  // rules back at the front and at the end, not just append them in one go.
  Pair(Glyph(3), Glyph(5), 10);
  Pair(Glyph(5), Glyph(6), 20);
  Pair(Glyph(7), Glyph(3), 30);
  Single(Glyph(5), 1);
  Single(Glyph(3), 2);
  const std::string pairs = PairRules();
  const std::string singles = SingleRules();
  MarkGlyph3();
  Set().GlyphClasses().RebuildIds();

  TMemoryStream undo;
  // Saved while the marked rules are still in place, since their positions and contents are gone
  // after the deletion. Both subtables share one stream and must be read back in the order they
  // were written.
  fPairs->SaveToUndoStream(undo);
  fSingles->SaveToUndoStream(undo);
  fPairs->DeleteMarkedGlyphs();
  fSingles->DeleteMarkedGlyphs();
  ASSERT_EQ(fPairs->Items().Count(), 1);
  ASSERT_EQ(fSingles->Items().Count(), 1);

  undo.SetPosition(0);
  fPairs->LoadFromUndoStream(undo);
  fSingles->LoadFromUndoStream(undo);
  EXPECT_EQ(PairRules(), pairs);
  EXPECT_EQ(SingleRules(), singles);
  // As the pair part is followed directly by the single part, reaching the exact end shows that
  // each reader stopped where its own part ends.
  EXPECT_EQ(undo.Position(), undo.Size());
}

TEST_F(GposStoredForms, MasterUndoBringsLayersAndRulesBack) {
  Pair(Glyph(1), Glyph(2), 10, 12);
  // This rule has layers for bold only, so deleting that master removes the whole rule, whereas
  // g1/g2 merely loses a layer. Undo has to handle both cases.
  TGPOSPair& boldOnly = fPairs->AddPair(Glyph(3), Glyph(4));
  boldOnly.LayersFirst().AddMaster(fBold).Value().SetXAdvance(-8);
  boldOnly.LayersSecond().AddMaster(fBold);
  Pair(Glyph(5), Glyph(6), 30);
  TGPOSSingle& single = Single(Glyph(1), 4);
  single.Layers().AddMaster(fBold).Value().SetXAdvance(6);
  const std::string pairs = PairRules();
  const std::string singles = SingleRules();
  Set().GlyphClasses().RebuildIds();
  // The mark has to be set before saving: it tells the undo form which master is about to go.
  fBold->MarkForDeletion();

  TMemoryStream undo;
  fPairs->SaveToUndoStreamMasters(undo);
  fSingles->SaveToUndoStreamMasters(undo);
  fPairs->DeleteMaster(fBold);
  fSingles->DeleteMaster(fBold);
  // The middle rule is gone and the first keeps its default layer, so g5/g6 has moved up from
  // position 2 to 1 and must move back on undo.
  EXPECT_EQ(PairRules(), "g1/g2 0:10 | g5/g6 0:30 | ");

  undo.SetPosition(0);
  fPairs->LoadFromUndoStreamMasters(undo);
  fSingles->LoadFromUndoStreamMasters(undo);
  EXPECT_EQ(PairRules(), pairs);
  EXPECT_EQ(SingleRules(), singles);
}

TEST_F(GposStoredForms, CorruptStreamsAreRefused) {
  Pair(Glyph(1), Glyph(2), 10);
  Single(Glyph(1), 4);
  Set().GlyphClasses().RebuildIds();
  // One entry at position 4 of a list of one rule, then a rule's form.
  const auto entryAt4 = [](bool aMasters) {
    auto stream = std::make_unique<TMemoryStream>();
    PutInt32(*stream, 1);
    if (aMasters) WriteBoolean(*stream, true);
    PutInt32(*stream, 4);
    // Supplies 32 zero bytes after the position, so that the error is about the position and not
    // about a stream that ends too soon.
    for (int i = 0; i < 8; ++i) PutInt32(*stream, 0);
    stream->SetPosition(0);
    return stream;
  };
  struct Case {
    const char* name;
    std::function<void(TStream&)> load;
    bool masters;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"pair", [&](TStream& s) { fPairs->LoadFromUndoStream(s); }, false,
       "Undo/Redo stream error: Pair index out of bounds (4)"},
      {"pair masters", [&](TStream& s) { fPairs->LoadFromUndoStreamMasters(s); }, true,
       "Undo/Redo stream error: Pair index out of bounds (4)"},
      {"single", [&](TStream& s) { fSingles->LoadFromUndoStream(s); }, false,
       "Undo/Redo stream error: Single index out of bounds (4)"},
      {"single masters", [&](TStream& s) { fSingles->LoadFromUndoStreamMasters(s); }, true,
       "Undo/Redo stream error: Single index out of bounds (4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = entryAt4(c.masters);
    // Caught by hand, not with EXPECT_THROW, because the message must name the right kind of rule
    // and the offending position.
    try {
      c.load(*stream);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }

  // Counts the rest of the stream cannot hold: nothing read, nothing lost.
  const std::vector<std::function<void(TStream&)>> readers = {
      [&](TStream& s) { fPairs->Items().LoadFromProjectStream(s, 12); },
      [&](TStream& s) { fSingles->Items().LoadFromProjectStream(s, 12); },
      [&](TStream& s) { fPairs->LoadFromUndoStream(s); },
      [&](TStream& s) { fSingles->LoadFromUndoStreamMasters(s); },
  };
  for (const auto& read : readers) {
    TMemoryStream stream;
    // Claims the largest 32-bit count with only 16 bytes behind it. The reader must refuse it
    // before clearing its list or reserving room for that many rules.
    PutInt32(stream, 0x7FFFFFFF);
    for (int i = 0; i < 4; ++i) PutInt32(stream, 0);
    stream.SetPosition(0);
    EXPECT_THROW(read(stream), EReadError);
  }
  // Each subtable still has its one rule after all the refused reads, including those that failed
  // on the position.
  EXPECT_EQ(PairRules(), "g1/g2 0:10 | ");
  EXPECT_EQ(SingleRules(), "g1 0:4 | ");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
