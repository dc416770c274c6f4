#include "font/lookups/gpos/mark_pos.h"
#include "font/lookups/gpos/cursive_pos.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/context/coverage_table.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/io/reading_limit.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/variation_axes.h"
#include "font/lookups/explorer.h"
#include "gpos_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

TBytesVector FromWords(std::initializer_list<int32_t> aWords) {
  TBytesVector bytes;
  for (int32_t word : aWords) {
    bytes.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
  }
  return bytes;
}

// MarkBasePos with two mark classes: marks g10 (class 0, anchor (100, 500)),
// g11 (class 1, format 2 anchor (200, 600)), g12 (class 0, no anchor); bases
// g1 ((300, 700), format 3 (400, 800)) and g2 (unknown format 7 (5, 6),
// NULL).
const TBytesVector kMarkBase = FromWords({1, 12, 22, 2, 30, 58,            // header
                                          1, 3, 10, 11, 12,                 // mark coverage
                                          1, 2, 1, 2,                       // base coverage
                                          3, 0, 14, 1, 20, 0, 0,            // MarkArray
                                          1, 100, 500, 2, 200, 600, 5,      // its anchors
                                          2, 10, 16, 26, 0,                 // BaseArray
                                          1, 300, 700, 3, 400, 800, 0, 0,   // its anchors
                                          7, 5, 6});

// MarkLigPos: mark g10 (anchor (50, 60)) on ligature g20 of three
// components, component 1 without anchors.
const TBytesVector kMarkLigature = FromWords({1, 12, 18, 1, 24, 36,  // header
                                              1, 1, 10,              // mark coverage
                                              1, 1, 20,              // ligature coverage
                                              1, 0, 6, 1, 50, 60,    // MarkArray and its anchor
                                              1, 4,                  // LigatureArray
                                              3, 8, 0, 14,           // LigatureAttach
                                              1, 100, 200, 1, 300, 400});

class MarkPos : public gpos_test::GposTest {
 protected:
  template <class Sub = TGPOSMarkToXXXLookupSub>
  Sub* NewSub(int32_t aLookupKind) {
    return static_cast<Sub*>(Set().AddLookup(aLookupKind)->AddSubTable());
  }
  TGlyphContainer* G(int32_t aGlyphId) { return Glyph(aGlyphId)->PrimaryGlyph(); }
  // "(x,y)" of the default master's anchor, "-" when missing or NULL.
  std::string AnchorText(int32_t aGlyphId, TAnchorClass* aClass, bool aMark, int32_t aComponent = 0) {
    const TOTGPOSAnchor* anchor = TTableOptimizer::PresentAnchor(Set(), G(aGlyphId), aClass, aMark, aComponent);
    if (anchor == nullptr) return "-";
    return "(" + std::to_string(anchor->XCoord()) + "," + std::to_string(anchor->YCoord()) + ")";
  }
  void SetAnchor(int32_t aGlyphId, TAnchorClass* aClass, bool aMark, int32_t aComponent, int16_t aX, int16_t aY) {
    TOTGPOSAnchor& anchor = Set().Anchors().ForceAnchor(G(aGlyphId), aClass, aMark, aComponent, nullptr);
    anchor.SetXCoord(aX);
    anchor.SetYCoord(aY);
  }
  std::string ClassNames(const TGlyphClassReferenceList& aList) {
    std::string text;
    for (int32_t i = 0; i < aList.Count(); ++i)
      text += (aList.Items(i)->IsSingleClass() ? aList.Items(i)->DisplayName() : aList.Items(i)->Name()) + " ";
    return text;
  }
  // fontTools' view of a written MarkBasePos/MarkMarkPos: per mark its
  // class and anchor, per base its anchors.
  std::string Decoded(const TBytesVector& aBytes, const std::string& aTable = "MarkBasePos") {
    const bool base = aTable == "MarkBasePos";
    const std::string array = base ? "BaseArray" : "Mark2Array";
    const std::string record = base ? "BaseRecord" : "Mark2Record";
    const std::string anchors = base ? "BaseAnchor" : "Mark2Anchor";
    const std::string coverage = base ? "BaseCoverage" : "Mark2Coverage";
    return FontTools(
        "t = load(otTables." + aTable + ", paths[0])\n"
        "a = lambda x: None if x is None else (x.Format, x.XCoordinate, x.YCoordinate)\n"
        "for g, r in zip(t.MarkCoverage.glyphs, t.MarkArray.MarkRecord): print(g, r.Class, a(r.MarkAnchor))\n"
        "for g, r in zip(t." + coverage + ".glyphs, t." + array + "." + record + "): print(g, [a(x) for x in r." +
            anchors + "])\n",
        {aBytes});
  }
};

TEST_F(MarkPos, ReadsMarkToBaseIntoClassesPairsAndAnchors) {
  auto* sub = NewSub(3);
  Read(*sub, kMarkBase);
  // Class 0 holds g10 and g12 (a record without anchor still joins), class
  // 1 only g11; two or more bases make one class.
  ASSERT_EQ(sub->Marks().Count(), 2);
  EXPECT_EQ(sub->Marks().Items(0)->Name().rfind("M2B_M_", 0), 0u);
  EXPECT_EQ(sub->Marks().Items(0)->Glyphs().Count(), 2);
  EXPECT_EQ(sub->Marks().Items(1)->DisplayName(), "g11");
  ASSERT_EQ(sub->Bases().Count(), 1);
  EXPECT_EQ(sub->Bases().Items(0)->Name().rfind("M2B_B_", 0), 0u);
  ASSERT_EQ(sub->Pairs().Count(), 2);
  TAnchorClass* a0 = sub->Pairs().Items(0).AnchorClass();
  TAnchorClass* a1 = sub->Pairs().Items(1).AnchorClass();
  EXPECT_NE(a0, a1);
  // Format 2 and unknown formats keep their coordinates.
  EXPECT_EQ(AnchorText(10, a0, true) + AnchorText(11, a1, true) + AnchorText(12, a0, true), "(100,500)(200,600)-");
  EXPECT_EQ(AnchorText(1, a0, false) + AnchorText(1, a1, false) + AnchorText(2, a0, false) + AnchorText(2, a1, false),
            "(300,700)(400,800)(5,6)-");

  // A second subtable makes anchor classes of its own; its equal classes
  // are reused.
  auto* second = NewSub(4);
  Read(*second, kMarkBase);
  EXPECT_EQ(Set().AnchorClasses().Count(), 4);
  EXPECT_EQ(second->Bases().Items(0), sub->Bases().Items(0));
  EXPECT_EQ(second->Marks().Items(0), sub->Marks().Items(0));
}

TEST_F(MarkPos, MarkToMarkAndMarkToLigatureNameTheirClassesM2M) {
  auto* markToMark = NewSub(4);
  Read(*markToMark, kMarkBase);
  EXPECT_EQ(ClassNames(markToMark->Bases()) + ClassNames(markToMark->Marks()), "M2M_B_1 M2M_M_1 g11 ");
  TBytesVector twoLigatures;
  // The ligature coverage names g20 twice, the LigatureArray two equal
  // attachments.
  twoLigatures = FromWords({1, 12, 18, 1, 26, 38, 1, 1, 10, 1, 2, 20, 21, 1, 0, 6, 1, 50, 60, 2, 6, 6,
                            1, 4, 1, 2, 3});
  auto* markToLigature = NewSub<TGPOSMarkToLigatureLookupSub>(6);
  Read(*markToLigature, twoLigatures);
  EXPECT_EQ(ClassNames(markToLigature->Bases()), "M2M_B_2 ");
}

TEST_F(MarkPos, ABaseCoverageOfOneGlyphGivesItsSingleClass) {
  TBytesVector bytes = kMarkBase;
  // Base coverage and BaseArray of one glyph.
  bytes[25] = 1;
  bytes[59] = 1;
  auto* sub = NewSub(3);
  Read(*sub, bytes);
  EXPECT_EQ(ClassNames(sub->Bases()), "g1 ");
}

TEST_F(MarkPos, BadTablesRaise) {
  struct Case {
    size_t Position;
    uint8_t Value;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {1, 2, "Unsupported Mark To Base format 2"},
      {31, 2, "Invalid GPOS table: MarkCount does not match CoverageCount"},
      {59, 3, "Invalid GPOS table: BaseCount does not match CoverageCount"},
      {37, 2, "MarkToBase/MarkToMark Mark class index out of bounds \"2\""},
      // The BaseArray's offsets would run past the end of the table.
      {7, 40, "Invalid GPOS table: BaseArray runs past the end of the table"},
      {9, 200, "Invalid GPOS table: MarkArray runs past the end of the table"},
  };
  for (const Case& c : cases) {
    TBytesVector bytes = kMarkBase;
    bytes[c.Position] = c.Value;
    auto* sub = NewSub(3);
    const int32_t anchorClasses = Set().AnchorClasses().Count();
    try {
      Read(*sub, bytes);
      ADD_FAILURE() << c.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // The bounds are checked before anything is made.
    if (c.Message.find("runs past") != std::string::npos) {
      EXPECT_EQ(Set().AnchorClasses().Count(), anchorClasses);
    }
  }
}

TEST_F(MarkPos, WritesNullForMissingBaseAnchorsAndZeroForMissingMarkAnchors) {
  auto* sub = NewSub(3);
  Read(*sub, kMarkBase);
  const std::string expected =
      "g10 0 (1, 100, 500)\n"
      "g11 1 (1, 200, 600)\n"
      "g12 0 (1, 0, 0)\n"
      "g1 [(1, 300, 700), (1, 400, 800)]\n"
      "g2 [(1, 5, 6), None]\n";
  EXPECT_EQ(Decoded(Write(*sub)), expected);
  // AutoClass merges the single-glyph classes: the same marks, bases and
  // anchors are written.
  auto* singles = NewSub(3);
  TAnchorClass* a0 = sub->Pairs().Items(0).AnchorClass();
  TAnchorClass* a1 = sub->Pairs().Items(1).AnchorClass();
  singles->Bases().Add(Glyph(2));
  singles->Bases().Add(Glyph(1));
  singles->AddMark(Glyph(12), a0);
  singles->AddMark(Glyph(11), a1);
  singles->AddMark(Glyph(10), a0);
  const TBytesVector before = Write(*singles);
  singles->AutoClass();
  EXPECT_EQ(singles->Bases().Count(), 1);
  EXPECT_EQ(singles->Marks().Count(), 2);
  EXPECT_EQ(singles->Pairs().Count(), 2);
  EXPECT_EQ(Decoded(Write(*singles)), Decoded(before));
  EXPECT_EQ(Decoded(before), expected);
}

TEST_F(MarkPos, EditingKeepsMarksAndPairsInStep) {
  auto* sub = NewSub(3);
  Read(*sub, kMarkBase);
  TGlyphClass* markClass = sub->Marks().Items(0);
  TAnchorClass* a0 = sub->Pairs().Items(0).AnchorClass();
  TAnchorClass* a1 = sub->Pairs().Items(1).AnchorClass();
  sub->BreakClass(markClass);
  EXPECT_EQ(ClassNames(sub->Marks()), "g10 g12 g11 ");
  ASSERT_EQ(sub->Pairs().Count(), 3);
  EXPECT_EQ(sub->Pairs().AnchorClassByGlyph(G(12)), a0);
  sub->BreakClass(sub->Bases().Items(0));
  EXPECT_EQ(ClassNames(sub->Bases()), "g1 g2 ");

  sub->RemoveAnchorClass(a0);
  EXPECT_EQ(ClassNames(sub->Marks()), "g11 ");
  EXPECT_EQ(sub->Pairs().Count(), 1);
  TAnchorClass* other = Set().AnchorClasses().CreateUniqueClass();
  sub->ReplaceAnchorClass(a1, other);
  EXPECT_EQ(sub->Pairs().FindAnchor(Glyph(11)), other);
  sub->RemoveClasses({Glyph(11)});
  EXPECT_EQ(sub->Marks().Count() + sub->Pairs().Count(), 0);
  EXPECT_TRUE(sub->Empty());
}

// Classes dropped together go as dropping each in turn did: every mark
// entry of a class takes the first pair of that class still there with it.
TEST_F(MarkPos, DroppedClassesTakeOnePairPerMarkEntry) {
  auto* sub = NewSub(3);
  TAnchorClass* anchors[4];
  for (TAnchorClass*& anchorClass : anchors) anchorClass = Set().AnchorClasses().CreateUniqueClass();
  sub->Bases().Add(Glyph(1));
  sub->Bases().Add(Glyph(2));
  sub->AddMark(Glyph(10), anchors[0]);
  sub->AddMark(Glyph(11), anchors[1]);
  sub->AddMark(Glyph(10), anchors[2]);
  sub->Pairs().ForceAnchor(Glyph(10), anchors[3]);
  sub->RemoveClasses({Glyph(10), Glyph(1)});
  EXPECT_EQ(ClassNames(sub->Bases()), "g2 ");
  EXPECT_EQ(ClassNames(sub->Marks()), "g11 ");
  std::string pairs;
  for (int32_t i = 0; i < sub->Pairs().Count(); ++i) {
    const TMarkBaseSetAnchorPair& pair = sub->Pairs().Items(i);
    pairs += pair.MarkClass()->DisplayName() + ":" +
             std::to_string(std::find(anchors, anchors + 4, pair.AnchorClass()) - anchors) + " ";
  }
  EXPECT_EQ(pairs, "g11:1 g10:3 ");
}

TEST_F(MarkPos, MatchesFlagsExplorerAndLookupKinds) {
  auto* sub = NewSub(3);
  Read(*sub, kMarkBase);
  EXPECT_FALSE(sub->Matches(*sub));
  auto* copy = NewSub(3);
  Set().RebuildIds();
  copy->AssignLL14(*sub);
  EXPECT_TRUE(copy->Matches(*sub));

  EXPECT_EQ(sub->MarkGlyphFlags(), 0);
  EXPECT_EQ(G(11)->OTTypeCalc(), gotMark);
  EXPECT_TRUE(G(1)->Flags().Contains(gfOTLFGPOS));
  EXPECT_TRUE(G(12)->Flags().Contains(gfOTLFGPOS));

  TOTLFExplorerGroup group(nullptr, "group");
  sub->BuildExplorer(group, G(11), nullptr);
  sub->BuildExplorer(group, G(2), nullptr);
  ASSERT_EQ(group.Count(), 2);
  EXPECT_EQ(group.Items(0).DisplayName(), "... - g11");
  EXPECT_EQ(group.Items(1).DisplayName(), sub->Bases().Items(0)->DisplayName() + " - ...");

  EXPECT_EQ(Set().AddLookup(4)->LookupKind(), 4);
  EXPECT_EQ(Set().GetGPOSLookupType(4).LookupKind(), 3);
  EXPECT_EQ(Set().GetGPOSLookupType(5).LookupKind(), 6);
  EXPECT_EQ(Set().GetGPOSLookupType(6).LookupKind(), 4);
  EXPECT_EQ(LookupKindOfMarkType(mtMarkToLigature), 6);
  EXPECT_THROW(LookupKindOfMarkType(3), Exception);
}

TEST_F(MarkPos, LigaturesReadAndWriteTheirComponents) {
  auto* sub = NewSub<TGPOSMarkToLigatureLookupSub>(6);
  G(20)->SetLigaCompCount(2);
  Read(*sub, kMarkLigature);
  EXPECT_EQ(G(20)->LigaCompCount(), 3);
  TAnchorClass* a0 = sub->Pairs().Items(0).AnchorClass();
  EXPECT_EQ(AnchorText(20, a0, false, 0) + AnchorText(20, a0, false, 1) + AnchorText(20, a0, false, 2),
            "(100,200)-(300,400)");
  // A LigatureAttach of fewer components leaves a larger count alone.
  G(20)->SetLigaCompCount(5);
  Read(*NewSub<TGPOSMarkToLigatureLookupSub>(6), kMarkLigature);
  EXPECT_EQ(G(20)->LigaCompCount(), 5);

  // Written: a ligature glyph not typed as such writes as many components
  // as it holds anchors on; missing ones are NULL.
  const auto componentsWritten = [&](TGPOSMarkToLigatureLookupSub& aSub) {
    return FontTools(
        "t = load(otTables.MarkLigPos, paths[0])\n"
        "a = lambda x: None if x is None else (x.XCoordinate, x.YCoordinate)\n"
        "for g, l in zip(t.LigatureCoverage.glyphs, t.LigatureArray.LigatureAttach):\n"
        "    print(g, [[a(x) for x in c.LigatureAnchor] for c in l.ComponentRecord])\n",
        {Write(aSub)});
  };
  auto* written = NewSub<TGPOSMarkToLigatureLookupSub>(6);
  written->Bases().Add(Glyph(21));
  written->Bases().Add(Glyph(22));
  written->AddMark(Glyph(10), a0);
  SetAnchor(21, a0, false, 0, 7, 8);
  SetAnchor(22, a0, false, 0, 1, 2);
  SetAnchor(22, a0, false, 2, 3, 4);
  EXPECT_EQ(componentsWritten(*written), "g21 [[(7, 8)]]\ng22 [[(1, 2)], [None], [(3, 4)]]\n");
}

// CursivePos: g5 entry only, g6 entry (10, 20) and exit (30, 40), g7 both
// offsets 0.
const TBytesVector kCursive = FromWords({1, 18, 3, 28, 0, 28, 34, 0, 0,  // header and records
                                         1, 3, 5, 6, 7,                  // coverage
                                         1, 10, 20, 1, 30, 40});

TEST_F(MarkPos, CursiveRecordsGoToTheirSides) {
  auto* sub = NewSub<TGPOSCursiveLookupSub>(7);
  Read(*sub, kCursive);
  EXPECT_EQ(ClassNames(sub->Marks()) + "| " + ClassNames(sub->Bases()), "g5 g6 | g6 ");
  TAnchorClass* entryExit = Set().AnchorClasses().EntryExitClass();
  EXPECT_EQ(AnchorText(6, entryExit, true) + AnchorText(6, entryExit, false) + AnchorText(5, entryExit, false),
            "(10,20)(30,40)-");
  // Written: g6 once in the coverage, g7 gone; exitAnchor 0 for g5.
  EXPECT_EQ(FontTools("t = load(otTables.CursivePos, paths[0])\n"
                      "a = lambda x: None if x is None else (x.XCoordinate, x.YCoordinate)\n"
                      "for g, r in zip(t.Coverage.glyphs, t.EntryExitRecord): print(g, a(r.EntryAnchor), "
                      "a(r.ExitAnchor))\n",
                      {Write(*sub)}),
            "g5 (10, 20) None\ng6 (10, 20) (30, 40)\n");

  // Format 2 reads empty; a record count other than the coverage's raises.
  auto* format2 = NewSub<TGPOSCursiveLookupSub>(7);
  TBytesVector bytes = kCursive;
  bytes[1] = 2;
  Read(*format2, bytes);
  EXPECT_TRUE(format2->Empty());
  bytes = kCursive;
  bytes[5] = 4;
  try {
    Read(*NewSub<TGPOSCursiveLookupSub>(7), bytes);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Expecting coverage table to be the same size as number of EntryExit records");
  }
  EXPECT_EQ(Set().GetGPOSLookupType(3).LookupKind(), 7);
  EXPECT_EQ(Set().AddLookup(7)->LookupKind(), 7);
}

TEST_F(MarkPos, TheWholeSetCopyWritesTheSameTable) {
  TFontContainer copyFont;
  copyFont.FontMasters().AddDefault();
  for (int32_t i = 0; i < 40; ++i) copyFont.AddGlyph()->SetName("g" + std::to_string(i));
  const auto addLookup = [&](int32_t aKind, const TBytesVector& aBytes) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(aKind);
    Read(*lookup->AddSubTable(), aBytes);
    Set().AddLookupToFeature(ScriptTag("arab"), FeatureTag(aKind == 7 ? "curs" : "mark"), lookup, false);
  };
  addLookup(3, kMarkBase);
  addLookup(6, kMarkLigature);
  addLookup(7, kCursive);
  Set().RebuildIds();
  copyFont.GetFeatureSet().AssignLL14(Set());
  const auto table = [](TOpenTypeFeatureSet& aSet) {
    TOpenTypeFeatureFontStream stream;
    aSet.SaveToFontStream(stream);
    return TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  };
  const TBytesVector original = table(Set());
  EXPECT_GT(original.size(), 100u);
  EXPECT_EQ(table(copyFont.GetFeatureSet()), original);
}

TEST_F(MarkPos, AnchorClassesCountTowardTheReadingLimit) {
  // One small header shared by many subtables would make 65,535 anchor
  // classes for each of them.
  const TBytesVector header = FromWords({1, 12, 12, 65535, 16, 16, 1, 0, 0});
  TLayoutReadingLimit limit(static_cast<int64_t>(header.size()));
  TLayoutReadingLimit::Take(TLayoutReadingLimit::Left() - 1000);
  try {
    Read(*NewSub(3), header);
    ADD_FAILURE();
  } catch (const EOTLFTableReaderException& e) {
    EXPECT_EQ(e.Message(), "Layout table exceeds the reading limit");
  }
  EXPECT_EQ(Set().AnchorClasses().Count(), 0);
}

// A font of one axis whose item variation store has the region (0, 1, 1)
// with one row holding the delta 40.
class VariableAnchors : public ::testing::Test {
 protected:
  VariableAnchors() {
    TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
    axis.InitByTag("wght");
    axis.minValue = 400;
    axis.defaultValue = 400;
    axis.maxValue = 700;
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    TVarTuple zero;
    zero.AddRange({0});
    TVarTuple one;
    one.AddRange({1});
    TItemVariationStore& store = fFont.ItemVariationStore();
    store.VariationRegionList().Add(std::make_unique<TVariationRegion>(zero, one, one, nullptr));
    TItemVariationDataSubtable& subtable = store.AddSubtable();
    subtable.RegionIndexes.Add(0);
    subtable.AddDeltaSet().Add(40);
    for (int32_t i = 0; i < 8; ++i) fFont.AddGlyph()->SetName("g" + std::to_string(i));
  }
  TFontContainer fFont;
};

TEST_F(VariableAnchors, AFormat3AnchorGetsAValueAtTheMasterOfItsRegion) {
  // CursivePos: g5's entry anchor is format 3 (100, 50) whose X varies by
  // VariationIndex 0/0.
  const TBytesVector bytes = FromWords({1, 10, 1, 16, 0, 1, 1, 5, 3, 100, 50, 10, 0, 0, 0, 0x8000});
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  auto* sub = static_cast<TGPOSCursiveLookupSub*>(set.AddLookup(7)->AddSubTable());
  TBytesStream stream{TBytes(bytes)};
  sub->LoadFromFontStream(stream);
  ASSERT_EQ(fFont.FontMasters().Count(), 2);
  TFontMaster* other = &fFont.FontMasters().Items(0) == fFont.FontMasters().DefaultMaster()
                           ? &fFont.FontMasters().Items(1)
                           : &fFont.FontMasters().Items(0);
  const auto at = [&](const TBaseLayer* aLayer) {
    const TOTGPOSAnchor* anchor =
        set.Anchors().FindAnchor(fFont.Glyph(5), set.AnchorClasses().EntryExitClass(), true, 0, aLayer);
    return anchor == nullptr ? std::string("-")
                             : std::to_string(anchor->XCoord()) + "," + std::to_string(anchor->YCoord());
  };
  EXPECT_EQ(at(fFont.FontMasters().DefaultMaster()), "100,50");
  EXPECT_EQ(at(other), "140,50");
  // Written back: a format 3 anchor whose X VariationIndex names a row of
  // the store that moves it by 40 at the master.
  TMemoryStream out;
  TTableOptimizer optimizer(out, 0);
  sub->SaveToFontStream(out, optimizer);
  optimizer.ProcessAll(out, 0);
  const TBytesVector written(out.Memory(), out.Memory() + out.Size());
  const TBytesVector format3 = FromWords({3, 100, 50, 10, 0});
  const auto found = std::search(written.begin(), written.end(), format3.begin(), format3.end());
  ASSERT_NE(found, written.end());
  const size_t index = static_cast<size_t>(found - written.begin()) + 10;
  ASSERT_LE(index + 6, written.size());
  const int32_t outer = (written[index] << 8) | written[index + 1];
  const int32_t inner = (written[index + 2] << 8) | written[index + 3];
  EXPECT_EQ((written[index + 4] << 8) | written[index + 5], 0x8000);
  TVarTuple one;
  one.AddRange({1});
  EXPECT_EQ(fFont.ItemVariationStore().GetDelta(one, outer, inner), 40);
}

// The store's region has a master as soon as a value record names its row,
// even in a class-pair cell that makes no rule: whether a cell keeps its
// value must not change which masters the font gets.
TEST_F(VariableAnchors, AClassPairCellWithoutARuleStillMakesTheMastersOfItsDevice) {
  // PairPos format 2 (XAdvance and its device): g1 in first class 1, g2 in
  // second class 1. Cell (0, 0), whose first class holds no glyph, alone
  // names the VariationIndex table; cell (1, 1) advances 10 less.
  const TBytesVector bytes = FromWords({2, 32, 0x44, 0, 38, 46, 2, 2, /* cells */ 0, 54, 0, 0, 0, 0, 0xFFF6, 0,
                                        /* coverage */ 1, 1, 1, /* classes */ 1, 1, 1, 1, 1, 2, 1, 1,
                                        /* VariationIndex */ 0, 0, 0x8000});
  auto* sub = static_cast<TGPOSPairLookupSub*>(fFont.GetFeatureSet().AddLookup(2)->AddSubTable());
  TBytesStream stream{TBytes(bytes)};
  sub->LoadFromFontStream(stream);
  EXPECT_EQ(fFont.FontMasters().Count(), 2);
  ASSERT_EQ(sub->Items().Count(), 1);
  EXPECT_EQ(sub->Items().Items(0).LayersFirst().Count(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
