/*
 * Exercises anchors, the lists that hold them and the anchor classes. A list is addressed by
 * index, so unused places are kept as NULL entries, and matching, saving and reference counting
 * all have to respect these. Anchors are moved in floating point but stored as 16-bit integers,
 * which is why rounding and wrapping matter. Several stream forms load into the same list, some
 * replacing its contents and some appending to them.
 */
#include "font/primitives/gpos_anchor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(GPOSAnchor, ListKeepsIndexesStableWithNullEntries) {
  TOTGPOSAnchorList list;
  // Forcing index 2 on an empty list also creates entries 0 and 1, as NULL.
  TOTGPOSAnchor& anchor = list.ForceAnchor(2);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.Items(0).IsNULL());
  EXPECT_TRUE(list.Items(1).IsNULL());
  EXPECT_FALSE(anchor.IsNULL());
  EXPECT_TRUE(anchor.SameCoord(0, 0));
  EXPECT_EQ(&list.Items(2), &anchor);
  EXPECT_FALSE(list.ValidAnchor(1));
  TOTGPOSAnchor* found = nullptr;
  EXPECT_TRUE(list.ValidAnchor(2, found));
  EXPECT_EQ(found, &anchor);
  EXPECT_FALSE(list.ValidAnchor(3, found));
  // A failed check clears the pointer, which still held the anchor from the call before.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(list.FindAnchor(-1), nullptr);

  // Leading NULL entries stay as long as a live anchor follows, since removing them would shift
  // its index. Once entry 2 is deleted, nothing holds the list open and it shrinks to zero.
  list.Compact();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.ContainsExistingAnchors());
  list.DeleteAnchor(2);
  // An index past the end is ignored.
  list.DeleteAnchor(7);
  EXPECT_FALSE(list.ContainsExistingAnchors());
  list.Compact();
  EXPECT_EQ(list.Count(), 0);
}

TEST(GPOSAnchor, MatchingAndAssigning) {
  TOTGPOSAnchor a;
  TOTGPOSAnchor b;
  a.SetIsNULL(true);
  a.SetXCoord(5);
  b.SetIsNULL(true);
  EXPECT_TRUE(a.Matches(&b));  // NULL anchors match whatever their coordinates
  b.SetIsNULL(false);
  EXPECT_FALSE(a.Matches(&b));
  EXPECT_FALSE(b.Matches(&a));
  EXPECT_FALSE(b.Matches(nullptr));

  TOTGPOSAnchor source;
  source.SetXCoord(-3);
  source.SetYCoord(8);
  source.Lock(true);
  source.Ref();
  // The lock and the reference count belong to the object and are not copied with the coordinates.
  a.Assign(source);
  EXPECT_TRUE(a.SameCoord(-3, 8));
  EXPECT_FALSE(a.Locked());
  EXPECT_EQ(a.RefCount(), 0);
  EXPECT_EQ(a.Diff(b), (TPoint{-3, 8}));

  TOTGPOSAnchorList list;
  list.ForceAnchor(1).SetYCoord(4);
  TOTGPOSAnchorList copy;
  copy.Assign(list);
  EXPECT_TRUE(copy.Matches(list));
  copy.Items(0).SetXCoord(9);  // a NULL entry's coordinates do not count
  EXPECT_TRUE(copy.Matches(list));
  copy.Items(1).SetYCoord(5);
  EXPECT_FALSE(copy.Matches(list));
}

TEST(GPOSAnchor, MovingRoundsHalvesToEvenAndWraps) {
  TOTGPOSAnchor anchor;
  // 0.5 lies between 0 and 1 and goes to the even 0; 1.5 goes to 2.
  anchor.Move(0.5, 1.5);
  EXPECT_TRUE(anchor.SameCoord(0, 2));
  anchor.SetXCoord(32767);
  // 32767 + 1 does not fit in 16 bits and wraps round to the lowest value.
  anchor.Move(1, 0);
  EXPECT_EQ(anchor.XCoord(), -32768);

  TCM scale = IdentityMatrix();
  MatrixScale(scale, 2.5, 1);
  anchor.SetXCoord(3);
  anchor.SetYCoord(7);
  anchor.TransMatrix(scale);
  EXPECT_TRUE(anchor.SameCoord(8, 7));  // 7.5 rounds to 8

  // A lock stops both ways of moving and raises no error.
  anchor.Lock(true);
  anchor.Move(10, 10);
  anchor.TransMatrix(scale);
  EXPECT_TRUE(anchor.SameCoord(8, 7));
}

TEST(GPOSAnchor, AutomaticPlacementFlags) {
  TOTGPOSAnchorList list;
  // This reference is used after the next call has grown the list, so entries must keep their
  // addresses.
  TOTGPOSAnchor& placed = list.ForceAnchor(0);
  TOTGPOSAnchor& own = list.ForceAnchor(1);
  placed.AutoAttached();
  own.UsedByOther();
  EXPECT_TRUE(placed.AutoAttach());
  // An automatically attached anchor is left with afWasInherited, by which the removal below finds
  // it; the mark from UsedByOther leaves nothing behind.
  list.ClearInternalFlags();
  EXPECT_EQ(placed.Flags(), TAnchorFlags{afWasInherited});
  EXPECT_TRUE(own.Flags().Empty());
  list.RemoveInheritedAnchors();
  EXPECT_TRUE(placed.IsNULL());
  EXPECT_FALSE(own.IsNULL());

  // Entry 0 is NULL by now, so the reference is not counted.
  list.ReferenceAnchor(0);
  list.ReferenceAnchor(1);
  list.ReferenceAnchor(1);
  EXPECT_EQ(placed.RefCount(), 0);
  EXPECT_EQ(own.RefCount(), 2);
  list.ClearReferences();
  EXPECT_EQ(own.RefCount(), 0);
}

TEST(GPOSAnchor, AnchorTableForms) {
  struct Case {
    std::initializer_list<uint16_t> Words;
    int64_t Consumed;
  };
  // Each table starts with its format, then x and y. Format 2 has one more word, which is read
  // past, hence 8 bytes. Format 3 stops after the coordinates and leaves its last two words
  // unread, and the unknown format 9 is read like format 1.
  const Case cases[] = {
      {{1, 10, 20, 0xAAAA}, 6},
      {{2, 10, 20, 5, 0xAAAA}, 8},
      {{3, 10, 20, 0x20, 0x30}, 6},
      {{9, 10, 20, 0xAAAA}, 6},
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    for (uint16_t word : c.Words) WriteUInt16BE(stream, word);
    stream.SetPosition(0);
    TOTGPOSAnchor anchor;
    anchor.LoadFromStreamInternal(stream);
    EXPECT_TRUE(anchor.SameCoord(10, 20));
    EXPECT_EQ(stream.Position(), c.Consumed);
  }

  TOTGPOSAnchor anchor;
  anchor.SetXCoord(-2);
  anchor.SetYCoord(300);
  TMemoryStream out;
  // Saving writes format 1: three words, 6 bytes.
  anchor.SaveToStream(out);
  ASSERT_EQ(out.Size(), 6);
  out.SetPosition(0);
  EXPECT_EQ(ReadUInt16BE(out), 1);
  EXPECT_EQ(ReadInt16BE(out), -2);
  EXPECT_EQ(ReadInt16BE(out), 300);
}

TEST(GPOSAnchor, ListStreamFormsRoundTrip) {
  TOTGPOSAnchorList list;
  list.ForceAnchor(2).SetXCoord(-7);
  list.Items(2).SetYCoord(12);

  TMemoryStream project;
  list.SaveToStream(project);
  EXPECT_EQ(project.Size(), 4 + 3 * 7);
  project.SetPosition(0);
  TOTGPOSAnchorList projectCopy;
  // Six entries beforehand show that this load replaces the contents; leftovers would make the
  // match fail.
  projectCopy.ForceAnchor(5);
  projectCopy.LoadFromStream(project);
  EXPECT_TRUE(projectCopy.Matches(list));

  TMemoryStream ll14;
  list.SaveToStreamLL14(ll14);
  ll14.SetPosition(0);
  TOTGPOSAnchorList ll14Copy;
  ll14Copy.ForceAnchor(0);
  ll14Copy.LoadFromStreamLL14(ll14);  // appends
  // 1 entry already there + 3 loaded, so the saved index 2 is now 3.
  ASSERT_EQ(ll14Copy.Count(), 4);
  EXPECT_TRUE(ll14Copy.Items(3).SameCoord(-7, 12));
  EXPECT_TRUE(ll14Copy.Items(1).IsNULL());

  // Generation-14 coordinates are floats rounded halves to even.
  TMemoryStream floats;
  WriteInt32(floats, 1);
  WriteBoolean(floats, false);
  WriteSingle(floats, 2.5F);
  WriteSingle(floats, -3.5F);
  floats.SetPosition(0);
  TOTGPOSAnchorList rounded;
  rounded.LoadFromStreamLL14(floats);
  EXPECT_TRUE(rounded.Items(0).SameCoord(2, -4));

  TMemoryStream legacy;
  WriteInt32(legacy, 2);
  // Two anchors in table form, 1 4 5 and 2 6 7 99; the 99 is the extra word of format 2.
  for (int16_t v : {1, 4, 5, 2, 6, 7, 99}) WriteUInt16BE(legacy, static_cast<uint16_t>(v));
  legacy.SetPosition(0);
  TOTGPOSAnchorList legacyList;
  legacyList.LoadFromStreamLegacyV2(legacy);
  ASSERT_EQ(legacyList.Count(), 2);
  EXPECT_TRUE(legacyList.Items(0).SameCoord(4, 5));
  EXPECT_TRUE(legacyList.Items(1).SameCoord(6, 7));
  // This form also appends: the two entries stay and one is added.
  legacyList.LoadFromStreamLegacyV1(legacy);
  EXPECT_EQ(legacyList.Count(), 3);
}

TEST(GPOSAnchor, CountsTheStreamCannotHoldAreRefused) {
  for (int32_t count : {-1, 1000000}) {
    TMemoryStream stream;
    WriteInt32(stream, count);
    // Only these four bytes follow the count, far too few for a million anchors.
    WriteInt32(stream, 0);
    TOTGPOSAnchorList list;
    list.ForceAnchor(0);
    stream.SetPosition(0);
    EXPECT_THROW(list.LoadFromStream(stream), EReadError);
    stream.SetPosition(0);
    EXPECT_THROW(list.LoadFromStreamLegacyV2(stream), EReadError);
    stream.SetPosition(0);
    EXPECT_THROW(list.LoadFromStreamLL14(stream), EReadError);
    // The count has to be checked before the list is touched: after three refused loads the old
    // entry is still there.
    EXPECT_EQ(list.Count(), 1);
  }
}

TEST(AnchorClass, NamesAndKinds) {
  TAnchorClassCursive cursive;
  EXPECT_TRUE(cursive.IsCursive());
  EXPECT_EQ(cursive.Name(), "Cursive");
  EXPECT_EQ(cursive.Id(), -1);
  EXPECT_EQ(cursive.TypeName(true), "Entry");
  EXPECT_EQ(cursive.TypeName(false), "Exit");

  auto first = std::make_unique<TAnchorClass>();
  auto second = std::make_unique<TAnchorClass>();
  EXPECT_EQ(first->TypeName(false), "Base");
  EXPECT_EQ(first->TypeName(true), "Mark");
  EXPECT_EQ(first->Id(), 0);
  EXPECT_NE(first->Name(), second->Name());
  for (const std::string& name : {first->Name(), second->Name()}) {
    // "Anchor_" and eight lower-case hex digits make 7 + 8 = 15 characters.
    ASSERT_EQ(name.size(), 15u) << name;
    EXPECT_EQ(name.substr(0, 7), "Anchor_");
    for (char c : name.substr(7)) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << name;
  }

  first->SetName("top (mark)/1");
  // The blank, the brackets and the slash are dropped, not replaced.
  first->ForceValidName();
  EXPECT_EQ(first->Name(), "topmark1");
  first->Reference();
  EXPECT_EQ(first->RefCount(), 1);
  first->ClearReferences();
  EXPECT_EQ(first->RefCount(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
