/*
 * Reads, edits, writes and applies the GPOS subtables that attach marks to bases, ligatures or
 * other marks. A subtable lists its bases and marks as glyph classes and ties mark classes to
 * anchor classes in pairs, while the anchors live in the feature set's TGlyphAnchors, found by
 * glyph, anchor class, side and component. Loading fills both, saving numbers the anchor classes
 * afresh from the pairs, and ApplyAt goes from mark to pair to anchors. Edits must keep fMarks and
 * the pairs in step and be counted in the layout generation, against which ApplyAt's index is
 * checked.
 */
#include "font/lookups/gpos/mark_pos.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/context/glyph_keyed_index.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/explorer.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/lookups/stored_forms.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// aCount big-endian words from the stream's position (the caller has made
// sure they lie within the stream).
std::vector<uint16_t> ReadMarkWords(TStream& aStream, int64_t aCount) {
  std::vector<uint16_t> words(static_cast<size_t>(aCount));
  for (uint16_t& word : words) word = ReadUInt16BE(aStream);
  return words;
}

// The glyphs of the classes, each once, sorted by glyph id.
std::unique_ptr<TGlyphClass> FlatClassOf(TOpenTypeFeatureSet* aSet, const TGlyphClassReferenceList& aList) {
  // The coverage tables and the arrays written beside them are both made from this class. A
  // coverage lists glyph ids in ascending order, so array row i belongs to coverage entry i only
  // while both follow the sorted class.
  auto flat = std::make_unique<TGlyphClass>(aSet, gcsAuto);
  aList.GetFlatClass(*flat, true);
  flat->SortByGlyphId();
  return flat;
}

// The glyphs of a list, for a range loop.
std::vector<TGlyphContainer*> GlyphsOf(const TGlyphContainerList& aList) {
  std::vector<TGlyphContainer*> glyphs;
  for (int32_t i = 0; i < aList.Count(); ++i) glyphs.push_back(aList.Items(i));
  return glyphs;
}

}  // namespace

int32_t LookupKindOfMarkType(int32_t aMarkType) {
  // These are the LookupKind values ApplyAt compares, not OpenType lookup types: there
  // mark-to-base is 4, mark-to-ligature 5 and mark-to-mark 6, while here mark-to-mark is 4 and
  // mark-to-ligature 6.
  switch (aMarkType) {
    case mtMarkToBase:
      return 3;
    case mtMarkToMark:
      return 4;
    case mtMarkToLigature:
      return 6;
    default:
      throw Exception("Unknown lookup type");
  }
}

// --- TMarkBaseSetAnchorPairList --------------------------------------------

TAnchorClass* TMarkBaseSetAnchorPairList::AnchorClassByGlyph(const TGlyphContainer* aGlyph) const {
  // The first pair whose mark class holds the glyph wins, the same rule by which PairByMark picks
  // the pair for ApplyAt.
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphClass* markClass = Items(i).MarkClass();
    if (markClass != nullptr && markClass->Glyphs().Contains(aGlyph)) return Items(i).AnchorClass();
  }
  return nullptr;
}

// Nil has two meanings: no pair has this mark class, or the first that has it carries no anchor
// class.
TAnchorClass* TMarkBaseSetAnchorPairList::FindAnchor(const TGlyphClass* aMarkClass) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).MarkClass() == aMarkClass) return Items(i).AnchorClass();
  return nullptr;
}

// Appends in every case, without looking for a pair of the same mark class. A mark class can so
// have several pairs, of which a search by mark class takes the first.
TMarkBaseSetAnchorPair& TMarkBaseSetAnchorPairList::ForceAnchor(TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass) {
  return Add(std::make_unique<TMarkBaseSetAnchorPair>(fFeatureSet, aMarkClass, aAnchorClass));
}

// Takes out one pair only, the first of the class, so a class with two pairs needs two calls. The
// result tells whether a pair went; aClass alone cannot, as a pair may hold a nil anchor class.
bool TMarkBaseSetAnchorPairList::RemoveByMark(const TGlyphClass* aMarkClass, TAnchorClass*& aClass) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).MarkClass() == aMarkClass) {
      aClass = Items(i).AnchorClass();
      Delete(i);
      return true;
    }
  aClass = nullptr;
  return false;
}

bool TMarkBaseSetAnchorPairList::UpdateAnchor(const TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).MarkClass() == aMarkClass) {
      Items(i).SetAnchorClass(aAnchorClass);
      return true;
    }
  return false;
}

// Rebuilds the pairs with the classes of this set. Anchor classes are found by name, except the
// entry/exit class, which is known by its id -1. No pair is dropped, so count and order stay those
// of aSource, which must be another list because Clear comes first.
void TMarkBaseSetAnchorPairList::AssignLL14(const TMarkBaseSetAnchorPairList& aSource) {
  Clear();
  const TGlyphClassList& classes = fFeatureSet->GlyphClasses();
  const TAnchorClassList& anchorClasses = fFeatureSet->AnchorClasses();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TMarkBaseSetAnchorPair& source = aSource.Items(i);
    TGlyphClass* markClass = source.MarkClass() == nullptr ? nullptr : classes.GetClass(*source.MarkClass());
    TAnchorClass* anchorClass = nullptr;
    if (source.AnchorClass() != nullptr)
      anchorClass = source.AnchorClass()->Id() == -1 ? anchorClasses.EntryExitClass()
                                                      : anchorClasses.FindClass(source.AnchorClass()->Name());
    ForceAnchor(markClass, anchorClass);
  }
}

void TMarkBaseSetAnchorPairList::DeleteMarkedGlyphs() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGlyphClass* markClass = Items(i).MarkClass();
    if (markClass != nullptr && markClass->Flags().Contains(kgfMarkedForDeletion)) Delete(i);
  }
}

// Keeps the order of first appearance: pairs with anchor class ids 7, 2, 7 give the list 7, 2.
// SaveToFontStream uses these positions as mark class values, here 0, 1, 0, and as columns of the
// base array.
void TMarkBaseSetAnchorPairList::CollectAnchorClasses(TAnchorClassReferenceList& aList) const {
  for (int32_t i = 0; i < Count(); ++i) {
    TAnchorClass* anchorClass = Items(i).AnchorClass();
    if (anchorClass != nullptr && aList.IndexOf(anchorClass) < 0) aList.Add(anchorClass);
  }
}

// --- TGPOSXXXLookupSub -------------------------------------------------------

TGPOSXXXLookupSub::TGPOSXXXLookupSub(TAbstractFeatureSetLookup* aParent) : TAbstractGPOSLookupSub(aParent) {
  // Both lists report their edits to the generation of the layout model. MatchIndex compares that
  // number before it reuses its index, so a list left out here could change without the index
  // being made again.
  fBases.CountEditsIn(LayoutGenerationOf(FeatureSet()));
  fMarks.CountEditsIn(LayoutGenerationOf(FeatureSet()));
}

void TGPOSXXXLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractGPOSLookupSub::AssignLL14(aSource);
  const auto& source = static_cast<const TGPOSXXXLookupSub&>(aSource);
  fBases.AssignLL14(source.fBases, FeatureSet()->GlyphClasses());
  fMarks.AssignLL14(source.fMarks, FeatureSet()->GlyphClasses());
}

void TGPOSXXXLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) {
  const auto add = [&](TGlyphClass* aClass, bool aBase) {
    auto& node = aGroup.AddChild<TOTLFExplorerGPOSXXX>();
    if (aBase) {
      node.SetGlyphClassFirst(aClass);
      node.SetGlyphFirst(aGlyph);
    } else {
      node.SetGlyphClassSecond(aClass);
      node.SetGlyphSecond(aGlyph);
    }
  };
  for (const bool base : {true, false}) {
    const TGlyphClassReferenceList& list = base ? fBases : fMarks;
    for (int32_t i = 0; i < list.Count(); ++i) {
      TGlyphClass* glyphClass = list.Items(i);
      if (glyphClass == nullptr) continue;
      if (aGlyph != nullptr && glyphClass->Glyphs().Contains(aGlyph)) add(glyphClass, base);
      if (aGlyphClass != nullptr && glyphClass == aGlyphClass) add(glyphClass, base);
    }
  }
}

// Needs the stream at the start of an Anchor table and leaves it where the last read ended, so
// callers set the position before each anchor. The coordinates go to the anchor without a master
// first; in a variable font a format 3 table then adds an anchor per master its deltas reach,
// holding full coordinates, not deltas.
void TGPOSXXXLookupSub::DoReadAnchor(TStream& aStream, TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass, bool aMark,
                                     int32_t aComponentIndex) {
  const int64_t start = aStream.Position();
  const uint16_t format = ReadUInt16BE(aStream);
  const int16_t x = ReadInt16BE(aStream);
  const int16_t y = ReadInt16BE(aStream);
  // Many offsets can point at one anchor table: every anchor made counts.
  TLayoutReadingLimit::Take(1);
  TGlyphAnchors& anchors = FeatureSet()->Anchors();
  TOTGPOSAnchor& anchor = anchors.ForceAnchor(aGlyph, aAnchorClass, aMark, aComponentIndex, nullptr);
  anchor.SetXCoord(x);
  anchor.SetYCoord(y);
  // Format 2's contour point is not read; unknown formats keep X and Y.
  TFontContainer* font = FeatureSet()->FontContainer();
  if (format != 3 || font == nullptr || !font->IsVariable()) return;

  // A braced list is evaluated from left to right, so the X offset is read first, as the table has
  // it.
  const uint16_t deviceOffsets[2] = {ReadUInt16BE(aStream), ReadUInt16BE(aStream)};
  bool varies[2] = {false, false};
  uint16_t outer[2] = {0, 0};
  uint16_t inner[2] = {0, 0};
  // The third word tells the kind of device table: 0x8000 marks a VariationIndex, whose first two
  // words are the outer and inner index. With another value the axis does not vary. The offsets
  // count from the start of the anchor table.
  for (int axis = 0; axis < 2; ++axis) {
    if (deviceOffsets[axis] == 0) continue;
    aStream.SetPosition(start + deviceOffsets[axis]);
    outer[axis] = ReadUInt16BE(aStream);
    inner[axis] = ReadUInt16BE(aStream);
    varies[axis] = ReadUInt16BE(aStream) == 0x8000;
  }
  TItemVariationStore& store = font->ItemVariationStore();
  TVarTupleRefs tuples;
  for (int axis = 0; axis < 2; ++axis)
    if (varies[axis]) store.ApplicableTuples(outer[axis], tuples);
  if (tuples.Count() == 0) return;
  std::optional<TFontMasterFinder> local;
  TFontMasterFinder& masters = TFontMasterFinder::Use(font->FontMasters(), local);
  TGPOSValueDeltaMemo* deltas = TLayoutReadingLimit::Deltas();
  for (int32_t i = 0; i < tuples.Count(); ++i) {
    TVarTuple tuple = *tuples.Items(i);
    const int32_t dx = varies[0] ? TGPOSValueDeltaMemo::DeltaOf(deltas, store, tuple, outer[0], inner[0]) : 0;
    const int32_t dy = varies[1] ? TGPOSValueDeltaMemo::DeltaOf(deltas, store, tuple, outer[1], inner[1]) : 0;
    TFontMaster& master = masters.ForceMaster(tuple, true);
    TOTGPOSAnchor& atMaster = anchors.ForceAnchor(aGlyph, aAnchorClass, aMark, aComponentIndex, &master);
    // The sum wraps at 16 bits: x 100 with dx -20 gives 80, while 32767 with dx 1 gives -32768.
    atMaster.SetXCoord(static_cast<int16_t>(static_cast<uint16_t>(x + dx)));
    atMaster.SetYCoord(static_cast<int16_t>(static_cast<uint16_t>(y + dy)));
  }
}

TGlyphClass* TGPOSXXXLookupSub::ReadSingleClass(int32_t aGlyphId) const {
  TLayoutReadingLimit::Take(1);
  return FeatureSet()->GlyphClasses().ForceByGlyphId(aGlyphId);
}

void TGPOSXXXLookupSub::ReadCoverageAt(TStream& aStream, int64_t aPosition, TOpenTypeCoverageTable& aCoverage) {
  // The position is put back at the end, so a caller can go on reading where it stopped. The glyph
  // count is charged to the reading limit, since many subtables may point at one coverage.
  const int64_t saved = aStream.Position();
  aStream.SetPosition(aPosition);
  aCoverage.LoadFromStream(aStream);
  aStream.SetPosition(saved);
  TLayoutReadingLimit::Take(aCoverage.Count());
}

void TGPOSXXXLookupSub::CheckWithin(TStream& aStream, int64_t aPosition, int64_t aSize, const char* aWhat) {
  // The sum is made in 64 bits, so 16-bit offsets cannot wrap it. A range may end exactly at the
  // stream's size: position 90 with size 10 fits a table of 100 bytes, position 91 does not.
  if (aPosition < 0 || aPosition + aSize > aStream.Size())
    throw EOTLFTableReaderException(Format("Invalid GPOS table: %s runs past the end of the table", {aWhat}));
}

// Puts the single-glyph classes of aClass in its place, in glyph order, wherever it occurs in the
// list. aAdded, where given, is called after each insertion.
void TGPOSXXXLookupSub::BreakInList(TGlyphClassReferenceList& aList, TGlyphClass* aClass,
                                    const std::function<void(TGlyphClass* aSingle)>& aAdded) {
  TGlyphClassList& classes = aClass->FeatureSet()->GlyphClasses();
  for (int32_t i = 0; i < aList.Count(); ++i) {
    if (aList.Items(i) != aClass) continue;
    aList.Delete(i);
    const TGlyphContainerList& glyphs = aClass->Glyphs();
    for (int32_t g = 0; g < glyphs.Count(); ++g) {
      TGlyphClass* single = classes.ForceByGlyph(glyphs.Items(g));
      aList.Insert(i + g, single);
      if (aAdded) aAdded(single);
    }
    // Steps to the last class put in: three glyphs at index 2 fill 2 to 4, and the loop goes on at
    // 5, so a class that is its own single-glyph class is not met again. An empty class adds -1,
    // and the entry that moved up into index i is looked at next.
    i += glyphs.Count() - 1;
  }
}

void TGPOSXXXLookupSub::RemoveFromList(TGlyphClassReferenceList& aList, const TGlyphClass* aClass) {
  for (int32_t i = aList.Count() - 1; i >= 0; --i)
    if (aList.Items(i) == aClass) aList.Delete(i);
}

// --- TGPOSMarkToXXXLookupSub -------------------------------------------------

TGPOSMarkToXXXLookupSub::TGPOSMarkToXXXLookupSub(TAbstractFeatureSetLookup* aParent)
    : TGPOSXXXLookupSub(aParent), fPairs(FeatureSet()) {}

// The mark coverage is written from fMarks, but class values and ApplyAt go by fPairs, so a mark
// class has to enter both.
void TGPOSMarkToXXXLookupSub::AddMark(TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass) {
  fMarks.Add(aMarkClass);
  fPairs.ForceAnchor(aMarkClass, aAnchorClass);
}

bool TGPOSMarkToXXXLookupSub::IsMarkToBase() const { return Parent()->LookupKind() == 3; }

TGlyphClass* TGPOSMarkToXXXLookupSub::ForceM2XClass(std::unique_ptr<TGlyphClass> aClass, bool aBase) {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // The class leaves the caller's unique_ptr here, so from now on only the returned pointer may be
  // used. A unique name is made only when ForceByClass answers true.
  TGlyphClass* glyphClass = aClass.release();
  if (classes.ForceByClass(glyphClass)) classes.CreateUniqueM2XClassName(*glyphClass, IsMarkToBase(), aBase);
  return glyphClass;
}

void TGPOSMarkToXXXLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TGPOSXXXLookupSub::AssignLL14(aSource);
  fPairs.AssignLL14(static_cast<const TGPOSMarkToXXXLookupSub&>(aSource).fPairs);
}

// The header is six words, its offsets counted from the subtable's start. Each class value of the
// font gets a new anchor class, and both arrays are read with that one list, so class value k
// means the same anchor class for marks and bases.
void TGPOSMarkToXXXLookupSub::LoadFromFontStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  const uint16_t format = ReadUInt16BE(aStream);
  if (format != 1) RaiseError("Unsupported Mark To Base format %d", {format});
  const uint16_t markCoverageOffset = ReadUInt16BE(aStream);
  const uint16_t baseCoverageOffset = ReadUInt16BE(aStream);
  const int32_t markClassCount = ReadUInt16BE(aStream);
  const int64_t markArray = start + ReadUInt16BE(aStream);
  const int64_t baseArray = start + ReadUInt16BE(aStream);
  TOpenTypeCoverageTable markCoverage(FeatureSet());
  TOpenTypeCoverageTable baseCoverage(FeatureSet());
  ReadCoverageAt(aStream, start + markCoverageOffset, markCoverage);
  ReadCoverageAt(aStream, start + baseCoverageOffset, baseCoverage);

  // Both arrays must lie within the table before anything is made.
  CheckWithin(aStream, markArray, 2 + 4 * static_cast<int64_t>(markCoverage.Count()), "MarkArray");
  CheckWithin(aStream, baseArray, BaseArrayBytes(baseCoverage.Count(), markClassCount), BaseArrayName());
  // One small header shared by many subtables would make its anchor classes
  // again for each of them.
  TLayoutReadingLimit::Take(markClassCount);

  TAnchorClassReferenceList anchorClasses;
  for (int32_t k = 0; k < markClassCount; ++k) anchorClasses.Add(FeatureSet()->AnchorClasses().CreateUniqueClass());
  aStream.SetPosition(markArray);
  ReadMarkArray(aStream, markCoverage, anchorClasses);
  aStream.SetPosition(baseArray);
  ReadBaseArray(aStream, baseCoverage, anchorClasses);
}

int64_t TGPOSMarkToXXXLookupSub::BaseArrayBytes(int32_t aBaseCount, int32_t aClassCount) const {
  // A count and one offset for each base and class: 3 bases with 2 classes take 2 + 2 * 3 * 2 = 14
  // bytes. The cast comes before the products, since 65535 bases times 65535 classes would
  // overflow 32 bits.
  return 2 + 2 * static_cast<int64_t>(aBaseCount) * aClassCount;
}

// Sorts the marks of the coverage into one glyph class per class value, reading their anchors on
// the way, then enters each class that got glyphs with its anchor class. The count must equal the
// coverage's, because the caller checked the array's size with that number.
void TGPOSMarkToXXXLookupSub::ReadMarkArray(TStream& aStream, const TOpenTypeCoverageTable& aCoverage,
                                            const TAnchorClassList& aAnchorClasses) {
  const int64_t start = aStream.Position();
  const int32_t markCount = ReadUInt16BE(aStream);
  if (markCount != aCoverage.Count()) RaiseError("Invalid GPOS table: MarkCount does not match CoverageCount");
  const std::vector<uint16_t> records = ReadMarkWords(aStream, 2 * static_cast<int64_t>(markCount));
  std::vector<std::unique_ptr<TGlyphClass>> collected;
  for (int32_t k = 0; k < aAnchorClasses.Count(); ++k)
    collected.push_back(std::make_unique<TGlyphClass>(FeatureSet(), gcsFont));
  for (int32_t i = 0; i < markCount; ++i) {
    // A mark record is two words, class value and anchor offset, so record 3 lies at words 6 and
    // 7. The offset counts from the start of the mark array.
    const uint16_t classValue = records[2 * static_cast<size_t>(i)];
    const uint16_t anchorOffset = records[2 * static_cast<size_t>(i) + 1];
    if (classValue >= aAnchorClasses.Count())
      RaiseError("MarkToBase/MarkToMark Mark class index out of bounds \"%s\"", {std::to_string(classValue)});
    TLayoutReadingLimit::Take(1);
    TGlyphClass& markClass = *collected[classValue];
    // The glyph is added even when its offset is 0 and so stays a listed mark without an anchor.
    // Otherwise it is fetched again below as the last glyph of the class.
    markClass.AddGlyphByID(aCoverage[i]);
    if (anchorOffset == 0) continue;
    aStream.SetPosition(start + anchorOffset);
    ReadAnchor(aStream, markClass.Glyphs().Items(markClass.Glyphs().Count() - 1), aAnchorClasses.Items(classValue),
               true);
  }
  for (int32_t k = 0; k < aAnchorClasses.Count(); ++k) {
    std::unique_ptr<TGlyphClass>& markClass = collected[static_cast<size_t>(k)];
    // A class value that no mark uses gets neither a mark entry nor a pair.
    if (markClass->Empty()) continue;
    if (markClass->Glyphs().Count() == 1)
      AddMark(FeatureSet()->GlyphClasses().ForceByGlyph(markClass->Glyphs().Items(0)), aAnchorClasses.Items(k));
    else
      AddMark(ForceM2XClass(std::move(markClass), false), aAnchorClasses.Items(k));
  }
}

// Returns the base glyphs in coverage order, entry i for row i of the base array. A lone base uses
// its single-glyph class; from two on there is one class for all, whose glyphs must still stand in
// coverage order when they are read back by index.
std::vector<TGlyphContainer*> TGPOSMarkToXXXLookupSub::AddBasesOfCoverage(const TOpenTypeCoverageTable& aCoverage) {
  const int32_t count = aCoverage.Count();
  std::vector<TGlyphContainer*> glyphs;
  if (count < 2) {
    for (int32_t i = 0; i < count; ++i) {
      TGlyphClass* single = ReadSingleClass(aCoverage[i]);
      fBases.Add(single);
      glyphs.push_back(single->PrimaryGlyph());
    }
    return glyphs;
  }
  auto built = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
  built->BuildFromCoverageTable(aCoverage);
  TGlyphClass* bases = ForceM2XClass(std::move(built), true);
  fBases.Add(bases);
  for (int32_t i = 0; i < count; ++i) glyphs.push_back(bases->Glyphs().Items(i));
  return glyphs;
}

void TGPOSMarkToXXXLookupSub::ReadBaseArray(TStream& aStream, const TOpenTypeCoverageTable& aCoverage,
                                            const TAnchorClassList& aAnchorClasses) {
  const int64_t start = aStream.Position();
  const int32_t baseCount = ReadUInt16BE(aStream);
  if (baseCount != aCoverage.Count()) RaiseError("Invalid GPOS table: BaseCount does not match CoverageCount");
  const int32_t classCount = aAnchorClasses.Count();
  const std::vector<uint16_t> offsets = ReadMarkWords(aStream, static_cast<int64_t>(baseCount) * classCount);
  const std::vector<TGlyphContainer*> glyphs = AddBasesOfCoverage(aCoverage);
  for (int32_t i = 0; i < baseCount; ++i)
    for (int32_t k = 0; k < classCount; ++k) {
      // Rows are bases and columns classes: with 3 classes, base 2 and class 1 give word 2 * 3 + 1
      // = 7. A 0 there means that this base has no anchor of the class.
      const uint16_t offset = offsets[static_cast<size_t>(i) * classCount + k];
      if (offset == 0) continue;
      aStream.SetPosition(start + offset);
      ReadAnchor(aStream, glyphs[static_cast<size_t>(i)], aAnchorClasses.Items(k), false);
    }
}

void TGPOSMarkToXXXLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  const int64_t start = aStream.Position();
  // Sets the start from which the offsets stored next are counted. WriteBaseArray sets its own, so
  // everything that belongs to the header has to be stored before that call.
  aOptimizer.SetSubOffset(start);
  const std::unique_ptr<TGlyphClass> markClass = FlatClassOf(FeatureSet(), fMarks);
  const std::unique_ptr<TGlyphClass> baseClass = FlatClassOf(FeatureSet(), fBases);
  TOpenTypeCoverageTable markCoverage(FeatureSet());
  TOpenTypeCoverageTable baseCoverage(FeatureSet());
  markClass->BuildCoverageTable(markCoverage);
  baseClass->BuildCoverageTable(baseCoverage);
  // A mark's class value is the index of its anchor class here; the
  // font's anchor classes keep their own ids.
  TAnchorClassReferenceList anchorClasses;
  fPairs.CollectAnchorClasses(anchorClasses);

  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, markCoverage));
  WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, baseCoverage));
  WriteUInt16BE(aStream, anchorClasses.Count());
  WriteUInt16BE(aStream, aOptimizer.OptStoreMarkArray(aStream, aStream.Position(), ofuint16, *FeatureSet(), fPairs,
                                                      *markClass, anchorClasses));
  // The base array follows this word at once, and six words make 12 bytes, so its offset is fixed.
  // A field added to the header would have to change the number.
  WriteUInt16BE(aStream, 12);
  WriteBaseArray(aStream, *baseClass, anchorClasses, aOptimizer);
}

void TGPOSMarkToXXXLookupSub::WriteBaseArray(TStream& aStream, const TGlyphClass& aBaseClass,
                                             const TAnchorClassList& aAnchorClasses, TTableOptimizer& aOptimizer) {
  aOptimizer.SetSubOffset(aStream.Position());
  const TGlyphContainerList& glyphs = aBaseClass.Glyphs();
  WriteUInt16BE(aStream, glyphs.Count());
  // Rows must follow the class the coverage was made from, and columns the list that gives the
  // mark array its class values.
  for (int32_t i = 0; i < glyphs.Count(); ++i)
    for (int32_t k = 0; k < aAnchorClasses.Count(); ++k)
      // A base without an anchor of a class gets NULL: shapers then leave
      // that base's marks alone instead of placing them at its origin.
      WriteUInt16BE(aStream, aOptimizer.OptStoreAnchorEx(aStream, aStream.Position(), ofuint16, *FeatureSet(),
                                                         glyphs.Items(i), aAnchorClasses.Items(k), false, 0, true));
}

int32_t TGPOSMarkToXXXLookupSub::GetBaseArraySize(const TGlyphClass& aBaseClass,
                                                  const TAnchorClassList& aAnchorClasses) const {
  return 2 + 2 * aBaseClass.Glyphs().Count() * aAnchorClasses.Count();
}

// A mark class has a pair besides its entry, so each single-glyph class that takes its place gets
// a pair with the same anchor class. An entry whose class has no pair is left unbroken. New pairs
// go to the end of fPairs while the entries stay at the old index, so the two lists need not run
// in the same order.
void TGPOSMarkToXXXLookupSub::BreakClass(TGlyphClass* aClass) {
  BreakInList(fBases, aClass);
  while (fMarks.IndexOf(aClass) >= 0) {
    TAnchorClass* anchorClass = nullptr;
    if (!fPairs.RemoveByMark(aClass, anchorClass)) return;
    // Only the first occurrence is broken per pair.
    const int32_t index = fMarks.IndexOf(aClass);
    fMarks.Delete(index);
    const TGlyphContainerList& glyphs = aClass->Glyphs();
    for (int32_t g = 0; g < glyphs.Count(); ++g) {
      TGlyphClass* single = FeatureSet()->GlyphClasses().ForceByGlyph(glyphs.Items(g));
      fMarks.Insert(index + g, single);
      fPairs.ForceAnchor(single, anchorClass);
    }
  }
}

void TGPOSMarkToXXXLookupSub::RemoveClasses(const TGlyphClassSet& aClasses) {
  fBases.RemoveClasses(aClasses);
  // Each mark entry that goes takes the first pair of its class with it.
  std::unordered_map<const TGlyphClass*, int32_t> pairsGoing;
  // Entries are counted before they are removed, since afterwards fMarks no longer tells how many
  // pairs have to go. With a class listed twice and three pairs of it, the first two pairs go and
  // the third stays.
  for (int32_t i = 0; i < fMarks.Count(); ++i)
    if (aClasses.count(fMarks.Items(i)) > 0) ++pairsGoing[fMarks.Items(i)];
  if (pairsGoing.empty()) return;
  fMarks.RemoveClasses(aClasses);
  DeleteItemsWhere(fPairs, [&pairsGoing](const TMarkBaseSetAnchorPair& aPair) {
    const auto going = pairsGoing.find(aPair.MarkClass());
    return going != pairsGoing.end() && going->second-- > 0;
  });
}

// Compares entry by entry, so the same content in another order does not match. The kind is
// compared too, because the cast also accepts a subclass such as the mark-to-ligature subtable. A
// subtable does not match itself.
bool TGPOSMarkToXXXLookupSub::Matches(const TAbstractFeatureSetLookupSub& aSubTable) const {
  if (&aSubTable == this) return false;
  const auto* other = dynamic_cast<const TGPOSMarkToXXXLookupSub*>(&aSubTable);
  if (other == nullptr || Parent()->LookupKind() != other->Parent()->LookupKind()) return false;
  if (!fBases.Matches(other->fBases) || !fMarks.Matches(other->fMarks)) return false;
  if (fPairs.Count() != other->fPairs.Count()) return false;
  for (int32_t i = 0; i < fPairs.Count(); ++i)
    if (!fPairs.Items(i).Matches(other->fPairs.Items(i))) return false;
  return true;
}

// May feed in only what Matches compares, or matching subtables could get different hashes. The
// lookup kind is left out; subtables differing just in that are told apart by Matches.
void TGPOSMarkToXXXLookupSub::AddMatchHash(TMatchHash& aHash) const {
  fBases.AddMatchHash(aHash);
  fMarks.AddMatchHash(aHash);
  aHash.Add(fPairs.Count());
  for (int32_t i = 0; i < fPairs.Count(); ++i) fPairs.Items(i).AddMatchHash(aHash);
}

// Merges only single-glyph classes; larger classes and nil entries stay. Both passes run from the
// end so that Delete does not shift what is still to come, and the collected glyphs are added in
// reverse to restore list order.
void TGPOSMarkToXXXLookupSub::AutoClass() {
  // Bases: the single-glyph classes become one class, in list order.
  std::vector<TGlyphContainer*> baseGlyphs;
  for (int32_t i = fBases.Count() - 1; i >= 0; --i)
    if (fBases.Items(i) != nullptr && fBases.Items(i)->IsSingleClass()) {
      baseGlyphs.push_back(fBases.Items(i)->PrimaryGlyph());
      fBases.Delete(i);
    }
  if (!baseGlyphs.empty()) {
    auto merged = std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto);
    for (auto it = baseGlyphs.rbegin(); it != baseGlyphs.rend(); ++it) merged->Glyphs().Add(*it);
    fBases.Add(ForceM2XClass(std::move(merged), true));
  }

  // Marks: one class per anchor class, in the order the anchor classes are
  // first met from the end of the list.
  std::vector<std::pair<TAnchorClass*, std::vector<TGlyphContainer*>>> byAnchor;
  for (int32_t i = fMarks.Count() - 1; i >= 0; --i) {
    TGlyphClass* markClass = fMarks.Items(i);
    if (markClass == nullptr || !markClass->IsSingleClass()) continue;
    TAnchorClass* anchorClass = nullptr;
    // A mark class without pair is left in place: it has no anchor class
    // to be merged under.
    if (!fPairs.RemoveByMark(markClass, anchorClass)) continue;
    fMarks.Delete(i);
    auto entry = std::find_if(byAnchor.begin(), byAnchor.end(),
                              [anchorClass](const auto& aEntry) { return aEntry.first == anchorClass; });
    if (entry == byAnchor.end()) entry = byAnchor.insert(byAnchor.end(), {anchorClass, {}});
    entry->second.push_back(markClass->PrimaryGlyph());
  }
  // Each merged class is inserted at the same index, so the last one inserted comes first. Marks
  // with anchor class ids 5, 8, 5 are collected as 5, then 8; the entries end up as 8, 5, while
  // the pairs are appended as 5, 8.
  const int32_t insertAt = fMarks.Count();
  for (auto& [anchorClass, glyphs] : byAnchor) {
    auto merged = std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto);
    for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it) merged->Glyphs().Add(*it);
    TGlyphClass* markClass = ForceM2XClass(std::move(merged), false);
    fPairs.ForceAnchor(markClass, anchorClass);
    fMarks.Insert(insertAt, markClass);
  }
}

void TGPOSMarkToXXXLookupSub::DeleteMarkedGlyphs() {
  fBases.DeleteMarkedGlyphs();
  fMarks.DeleteMarkedGlyphs();
  // The pairs point at mark classes themselves, so clearing fMarks alone would leave pairs of
  // deleted classes.
  fPairs.DeleteMarkedGlyphs();
}

bool TGPOSMarkToXXXLookupSub::GetInputClass(int32_t /*aIndex*/, TGlyphClass& aClass) {
  for (int32_t i = 0; i < fPairs.Count(); ++i)
    if (fPairs.Items(i).MarkClass() != nullptr) aClass.AddByClass(*fPairs.Items(i).MarkClass());
  return true;
}

void TGPOSMarkToXXXLookupSub::RemoveInvalidItems() {
  RemoveFromList(fBases, nullptr);
  RemoveFromList(fMarks, nullptr);
  for (int32_t i = fPairs.Count() - 1; i >= 0; --i)
    if (fPairs.Items(i).MarkClass() == nullptr) fPairs.Delete(i);
}

// Goes by pairs, because an anchor is found by glyph and anchor class together: two pairs and one
// base class of five glyphs reference ten base anchors.
void TGPOSMarkToXXXLookupSub::ReferenceAnchors() {
  TGlyphAnchors& anchors = FeatureSet()->Anchors();
  for (int32_t p = 0; p < fPairs.Count(); ++p) {
    const TMarkBaseSetAnchorPair& pair = fPairs.Items(p);
    for (int32_t b = 0; b < fBases.Count(); ++b)
      for (TGlyphContainer* glyph : GlyphsOf(fBases.Items(b)->Glyphs()))
        anchors.ReferenceAnchor(glyph, pair.AnchorClass(), false, 0);
    if (pair.MarkClass() == nullptr) continue;
    for (TGlyphContainer* glyph : GlyphsOf(pair.MarkClass()->Glyphs()))
      anchors.ReferenceAnchor(glyph, pair.AnchorClass(), true, 0);
  }
}

void TGPOSMarkToXXXLookupSub::RemoveAnchorClass(TAnchorClass* aAnchorClass) {
  for (int32_t i = fPairs.Count() - 1; i >= 0; --i) {
    if (fPairs.Items(i).AnchorClass() != aAnchorClass) continue;
    // The index is looked up before the pair is deleted, since afterwards item i is another pair
    // or none.
    const int32_t index = fMarks.IndexOf(fPairs.Items(i).MarkClass());
    fPairs.Delete(i);
    if (index >= 0) fMarks.Delete(index);
  }
}

void TGPOSMarkToXXXLookupSub::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
  for (int32_t i = 0; i < fPairs.Count(); ++i)
    if (fPairs.Items(i).AnchorClass() == aOld) fPairs.Items(i).SetAnchorClass(aNew);
}

void TGPOSMarkToXXXLookupSub::ReplaceAnchorClasses(
    const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged) {
  // A pair is replaced once and not followed further, so aMerged has to name final classes: with 3
  // mapped to 5 and 5 to 7, a pair of 3 ends at 5.
  for (int32_t i = 0; i < fPairs.Count(); ++i)
    if (const auto merged = aMerged.find(fPairs.Items(i).AnchorClass()); merged != aMerged.end())
      fPairs.Items(i).SetAnchorClass(merged->second);
}

int32_t TGPOSMarkToXXXLookupSub::MarkGlyphFlags() {
  for (int32_t i = 0; i < fBases.Count(); ++i) fBases.Items(i)->MarkGlyphFlagsAll(gfOTLFGPOS);
  for (int32_t i = 0; i < fMarks.Count(); ++i) {
    fMarks.Items(i)->SetOTTypeCalc(gotMark, 0);
    fMarks.Items(i)->MarkGlyphFlagsAll(gfOTLFGPOS);
  }
  return 0;
}

// --- TGPOSMarkToLigatureLookupSub --------------------------------------------

int64_t TGPOSMarkToLigatureLookupSub::BaseArrayBytes(int32_t aBaseCount, int32_t /*aClassCount*/) const {
  // Only the offsets are counted, one per ligature: 20 ligatures take 42 bytes whatever the class
  // count. The LigatureAttach tables vary in length and are checked one by one in
  // ReadLigatureAttach.
  return 2 + 2 * static_cast<int64_t>(aBaseCount);
}

void TGPOSMarkToLigatureLookupSub::ReadBaseArray(TStream& aStream, const TOpenTypeCoverageTable& aCoverage,
                                                 const TAnchorClassList& aAnchorClasses) {
  const int64_t start = aStream.Position();
  const int32_t ligatureCount = ReadUInt16BE(aStream);
  if (ligatureCount != aCoverage.Count())
    RaiseError("Invalid GPOS table: LigatureCount does not match CoverageCount");
  const std::vector<uint16_t> offsets = ReadMarkWords(aStream, ligatureCount);
  const std::vector<TGlyphContainer*> glyphs = AddBasesOfCoverage(aCoverage);
  for (int32_t i = 0; i < ligatureCount; ++i) {
    aStream.SetPosition(start + offsets[static_cast<size_t>(i)]);
    ReadLigatureAttach(aStream, glyphs[static_cast<size_t>(i)], aAnchorClasses);
  }
}

void TGPOSMarkToLigatureLookupSub::ReadLigatureAttach(TStream& aStream, TGlyphContainer* aGlyph,
                                                      const TAnchorClassList& aAnchorClasses) {
  const int64_t start = aStream.Position();
  // The count itself has to lie within the table before it can serve for the second check. Two
  // components with three classes then need 2 + 2 * 2 * 3 = 14 bytes.
  CheckWithin(aStream, start, 2, "LigatureAttach");
  const int32_t componentCount = ReadUInt16BE(aStream);
  const int32_t classCount = aAnchorClasses.Count();
  CheckWithin(aStream, start, 2 + 2 * static_cast<int64_t>(componentCount) * classCount, "LigatureAttach");
  // Raises the count but does not lower it: a glyph that already has 3 components keeps them when
  // this table gives 2.
  if (aGlyph->LigaCompCount() < componentCount) aGlyph->SetLigaCompCount(componentCount);
  const std::vector<uint16_t> offsets = ReadMarkWords(aStream, static_cast<int64_t>(componentCount) * classCount);
  for (int32_t c = 0; c < componentCount; ++c)
    for (int32_t k = 0; k < classCount; ++k) {
      // Rows are components here: with 3 classes, component 1 and class 2 give word 1 * 3 + 2 = 5.
      const uint16_t offset = offsets[static_cast<size_t>(c) * classCount + k];
      if (offset == 0) continue;
      aStream.SetPosition(start + offset);
      ReadLigatureAnchor(aStream, aGlyph, aAnchorClasses.Items(k), c);
    }
}

// The larger of the glyph's own count, at least 1, and the number of components up to the last one
// with a base anchor in some class. Only the default master's anchors are looked at.
int32_t TGPOSMarkToLigatureLookupSub::ComponentCountOf(const TOpenTypeFeatureSet& aSet, const TGlyphContainer& aGlyph,
                                                       const TAnchorClassList& aAnchorClasses) {
  int32_t count = std::max(1, aGlyph.LigaCompCountUsed());
  const TFontContainer* font = aSet.FontContainer();
  if (font == nullptr) return count;
  for (int32_t k = 0; k < aAnchorClasses.Count(); ++k) {
    const TOTGPOSAnchorList* list =
        aSet.Anchors().FindBaseAnchors(&aGlyph, aAnchorClasses.Items(k), font->FontMasters().DefaultMaster());
    if (list == nullptr) continue;
    // Going down from the end, the first valid anchor found is the highest, and indexes below
    // count cannot raise it. A count of 2 with valid anchors at 1 and 3 becomes 4, for components
    // 0 to 3.
    for (int32_t c = list->Count() - 1; c >= count; --c)
      if (list->ValidAnchor(c)) {
        count = c + 1;
        break;
      }
  }
  return count;
}

void TGPOSMarkToLigatureLookupSub::WriteBaseArray(TStream& aStream, const TGlyphClass& aBaseClass,
                                                  const TAnchorClassList& aAnchorClasses,
                                                  TTableOptimizer& aOptimizer) {
  aOptimizer.SetSubOffset(aStream.Position());
  const TGlyphContainerList& glyphs = aBaseClass.Glyphs();
  WriteUInt16BE(aStream, glyphs.Count());
  for (int32_t i = 0; i < glyphs.Count(); ++i) {
    const TGlyphContainer* glyph = glyphs.Items(i);
    // Every component holding an anchor is written, whatever count the
    // glyph's properties give: a shorter record would move those marks.
    const int32_t components = ComponentCountOf(*FeatureSet(), *glyph, aAnchorClasses);
    WriteUInt16BE(aStream, aOptimizer.OptStoreLigatureAttach(aStream, aStream.Position(), ofuint16, *FeatureSet(),
                                                             glyph, components, aAnchorClasses));
  }
}

int32_t TGPOSMarkToLigatureLookupSub::GetBaseArraySize(const TGlyphClass& aBaseClass,
                                                       const TAnchorClassList& aAnchorClasses) const {
  int32_t size = 2 + 2 * aBaseClass.Glyphs().Count();
  for (TGlyphContainer* glyph : GlyphsOf(aBaseClass.Glyphs()))
    size += 2 + 2 * glyph->LigaCompCountUsed() * aAnchorClasses.Count();
  return size;
}

void TGPOSMarkToLigatureLookupSub::ReferenceAnchors() {
  TGlyphAnchors& anchors = FeatureSet()->Anchors();
  for (int32_t p = 0; p < Pairs().Count(); ++p) {
    const TMarkBaseSetAnchorPair& pair = Pairs().Items(p);
    for (int32_t b = 0; b < fBases.Count(); ++b)
      for (TGlyphContainer* glyph : GlyphsOf(fBases.Items(b)->Glyphs()))
        for (int32_t c = 0; c < glyph->LigaCompCountUsed(); ++c)
          anchors.ReferenceAnchor(glyph, pair.AnchorClass(), false, c);
    if (pair.MarkClass() == nullptr) continue;
    // A mark has its anchor at index 0, whichever component it attaches to.
    for (TGlyphContainer* glyph : GlyphsOf(pair.MarkClass()->Glyphs()))
      anchors.ReferenceAnchor(glyph, pair.AnchorClass(), true, 0);
  }
}

// ---- applying

const TOTGPOSAnchor* TGPOSXXXLookupSub::ValidAnchorOf(const TVarAnchorLayerInstance& aInstance, int32_t aIndex) {
  // The pointer leads into the instance's layer, so it may be used only while aInstance lives. An
  // index without a valid anchor gives nil, which ApplyAt hands on to StoreMark.
  TOTGPOSAnchor* anchor = nullptr;
  return aInstance.Layer().Anchors().ValidAnchor(aIndex, anchor) ? anchor : nullptr;
}

TGlyphClass* TGPOSXXXLookupSub::ClassHolding(const TGlyphClassReferenceList& aList, const TGlyphContainer* aGlyph) {
  for (int32_t i = 0; i < aList.Count(); ++i) {
    TGlyphClass* glyphClass = aList.Items(i);
    if (glyphClass != nullptr && glyphClass->Glyphs().Contains(aGlyph)) return glyphClass;
  }
  return nullptr;
}

// What mark attachment needs from the classes, and what it was made from.
struct TGPOSMarkMatchIndex {
  // ---- made from
  std::vector<const TGlyphClass*> Bases;
  std::vector<const TGlyphClass*> PairMarks;
  // A class can change its glyphs while its pointer stays the same, so each distinct class is kept
  // with a copy of its glyph list.
  std::vector<std::pair<const TGlyphClass*, std::vector<const TGlyphContainer*>>> Classes;
  // The lookup pass in which it was last found up to date (0: none).
  uint64_t CheckedPass = 0;
  // The layout model's generation when it was last found up to date.
  uint64_t CheckedEdits = 0;

  // ---- the index
  // The glyphs some base class holds.
  TGlyphKeyedIndex<uint8_t> BaseGlyphs;
  // Per glyph the first pair whose mark class holds it.
  TGlyphKeyedIndex<int32_t> PairByMark;

  // The pointer lists are compared first: only when they agree is each class in Classes known to
  // be one that aBases or aPairs still refers to, and only then are its glyphs read. Anchor
  // classes are not compared, since the index holds pair numbers and ApplyAt takes the anchor
  // class from the pair itself.
  bool UpToDate(const TGlyphClassReferenceList& aBases, const TMarkBaseSetAnchorPairList& aPairs) const {
    if (static_cast<size_t>(aBases.Count()) != Bases.size() || static_cast<size_t>(aPairs.Count()) != PairMarks.size())
      return false;
    for (int32_t b = 0; b < aBases.Count(); ++b)
      if (aBases.Items(b) != Bases[static_cast<size_t>(b)]) return false;
    for (int32_t p = 0; p < aPairs.Count(); ++p)
      if (aPairs.Items(p).MarkClass() != PairMarks[static_cast<size_t>(p)]) return false;
    for (const auto& [glyphClass, copy] : Classes)
      if (!GlyphsStillAre(glyphClass->Glyphs(), copy)) return false;
    return true;
  }
  // Only appends to the lists, so it needs a fresh object, as MatchIndex gives it.
  void Build(const TGlyphClassReferenceList& aBases, const TMarkBaseSetAnchorPairList& aPairs) {
    std::unordered_set<const TGlyphClass*> seen;
    const auto copyOf = [&](const TGlyphClass* aClass) {
      if (aClass == nullptr || !seen.insert(aClass).second) return;
      const TGlyphContainerList& glyphs = aClass->Glyphs();
      std::vector<const TGlyphContainer*> copy;
      copy.reserve(static_cast<size_t>(glyphs.Count()));
      for (int32_t g = 0; g < glyphs.Count(); ++g) copy.push_back(glyphs.Items(g));
      Classes.emplace_back(aClass, std::move(copy));
    };
    // Only the presence of a glyph counts; the value 1 is a filler, as ApplyAt merely tests
    // whether Find gives nil.
    std::vector<TGlyphKeyedIndex<uint8_t>::TEntry> bases;
    for (int32_t b = 0; b < aBases.Count(); ++b) {
      const TGlyphClass* baseClass = aBases.Items(b);
      Bases.push_back(baseClass);
      copyOf(baseClass);
      if (baseClass == nullptr) continue;
      const TGlyphContainerList& glyphs = baseClass->Glyphs();
      for (int32_t g = 0; g < glyphs.Count(); ++g) bases.emplace_back(glyphs.Items(g), uint8_t{1});
    }
    BaseGlyphs.Assign(std::move(bases));
    // Added in pair order: the index keeps the first pair of a glyph.
    std::vector<TGlyphKeyedIndex<int32_t>::TEntry> marks;
    for (int32_t p = 0; p < aPairs.Count(); ++p) {
      const TGlyphClass* markClass = aPairs.Items(p).MarkClass();
      PairMarks.push_back(markClass);
      copyOf(markClass);
      if (markClass == nullptr) continue;
      for (int32_t g = 0; g < markClass->Glyphs().Count(); ++g) marks.emplace_back(markClass->Glyphs().Items(g), p);
    }
    PairByMark.Assign(std::move(marks));
  }
};

// Makes three tests of rising cost: same lookup pass, same edit generation, then the full
// comparison of classes and glyphs. Only when that fails too is the index built. A changed
// generation need not mean changed classes here, as other edits of the layout model can count as
// well.
const TGPOSMarkMatchIndex& TGPOSMarkToXXXLookupSub::MatchIndex(const TScriptSegment& aSegment) {
  const uint64_t pass = aSegment.LookupPass();
  // Pass 0 is also the starting value of CheckedPass, so it must not pass for a match.
  if (fMatchIndex != nullptr && pass != 0 && fMatchIndex->CheckedPass == pass) return *fMatchIndex;
  TEditGeneration& generation = FeatureSet()->LayoutGeneration();
  const uint64_t edits = generation.Value();
  if (fMatchIndex != nullptr && fMatchIndex->CheckedEdits == edits) {
    assert(fMatchIndex->UpToDate(fBases, fPairs) && "an edit of the classes was not counted");
    fMatchIndex->CheckedPass = pass;
    return *fMatchIndex;
  }
  // From here on the index may be replaced, and a reference that another thread got earlier could
  // then lead to a destroyed one.
  assert(!generation.UsedByAnotherThread() && "a mark index was built while another thread shapes");
  ++fMatchIndexChecks;
  if (fMatchIndex == nullptr || !fMatchIndex->UpToDate(fBases, fPairs)) {
    fMatchIndex = std::make_shared<TGPOSMarkMatchIndex>();
    fMatchIndex->Build(fBases, fPairs);
  }
  fMatchIndex->CheckedPass = pass;
  fMatchIndex->CheckedEdits = edits;
  return *fMatchIndex;
}

// Works from the mark backwards, so run index 0, with nothing before it, is refused at once. True
// means that both glyphs are listed and StoreMark was called, even if one of the anchors is nil.
bool TGPOSMarkToXXXLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  const TAbstractFeatureSetLookup& lookup = *Parent();
  const uint16_t flags = lookup.Flags();
  const TGlyphClass* filter = lookup.FilterClass();
  if (aSegment.AtBreakPoint() || aRunIndex <= 0 || aSegment.IgnoreGlyph(aRunIndex, flags, filter)) return false;
  TGlyphContainer* markGlyph = aSegment.GlyphAt(aRunIndex);
  // A glyph no mark class holds attaches to nothing: most glyphs of a run
  // are no marks, and this test is cheaper than finding their base.
  const TGPOSMarkMatchIndex& index = MatchIndex(aSegment);
  const int32_t* found = index.PairByMark.Find(markGlyph);
  if (found == nullptr) return false;
  const int32_t kind = lookup.LookupKind();
  const int32_t target = aSegment.GetPrecedingBaseGlyph(aRunIndex, flags, filter, kind);
  if (target < 0) return false;
  if (kind == 4) {
    // Marks attach to marks of the same ligature component only.
    const int32_t baseLigature = aSegment.LigatureIndexAt(target);
    const int32_t markLigature = aSegment.LigatureIndexAt(aRunIndex);
    const int32_t markComponent = aSegment.ComponentIndexAt(aRunIndex);
    // A mark on component 1 and a base mark on component 2 of ligature 5 agree in ligature but not
    // in component, so nothing is attached. Where the ligatures differ, one index has to be above
    // 0 and both components 0.
    const bool sameLigature = baseLigature == markLigature || (baseLigature > 0 && markComponent == 0) ||
                              (markLigature > 0 && markComponent == 0);
    if (!sameLigature || aSegment.ComponentIndexAt(target) != markComponent) return false;
  }
  TGlyphContainer* baseGlyph = aSegment.GlyphAt(target);
  // Some base class must hold the base; which one does not matter, as the
  // pair is the first whose mark class holds the mark in any case.
  if (index.BaseGlyphs.Find(baseGlyph) == nullptr) return false;
  TMarkBaseSetAnchorPair& pair = fPairs.Items(*found);
  // Only a ligature has an anchor per component; the mark side is asked for index 0 in every kind.
  const int32_t component = kind == 6 ? aSegment.ComponentIndexAt(aRunIndex) : 0;
  TBaseLayer& layer = aSegment.ShapingLayer();
  const TGlyphAnchors& anchors = FeatureSet()->Anchors();
  // Both instances must stay in these locals until StoreMark has run, because ValidAnchorOf
  // returns pointers into them.
  const auto baseAnchors = anchors.InstanceNeededEx(baseGlyph, pair.AnchorClass(), false, layer);
  const auto markAnchors = anchors.InstanceNeededEx(markGlyph, pair.AnchorClass(), true, layer);
  // Glyph classes are no layout-model objects: the trace keeps the pair.
  aSegment.StoreMark(target, aRunIndex, nullptr, &pair, baseGlyph, markGlyph, component,
                     ValidAnchorOf(*baseAnchors, component), ValidAnchorOf(*markAnchors, 0), false, false);
  return true;
}

// ---- stored forms ----------------------------------------------------------

namespace {

constexpr int64_t kMinAnchorPairSize = 8;  // mark class id, anchor class id

// -1 the entry/exit class; an index outside the list raises
// EArgumentOutOfRangeException.
TAnchorClass* StoredAnchorClass(const TAnchorClassList& aClasses, int32_t aIndex) {
  return aIndex == -1 ? aClasses.EntryExitClass() : aClasses.Items(aIndex);
}

}  // namespace

void TMarkBaseSetAnchorPair::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  // Version 2 has one more Int32 in front, which is read only to get past it.
  if (aVersion == 2) {
    NeedStreamBytes(aStream, 4);
    ReadInt32(aStream);
  }
  fMarkClass = ReadStoredClass(aStream, *FeatureSet());
  // The member is set directly, so the edit is counted by hand; otherwise MatchIndex would go on
  // using an index made for the old mark class. The index does not hold the anchor class, which
  // therefore needs no count for it.
  CountLayoutEdit();
  NeedStreamBytes(aStream, 4);
  int32_t index = ReadInt32(aStream);
  // Up to version 10 the stored number is one higher: 0 becomes -1, the entry/exit class, and 3
  // becomes list index 2.
  if (aVersion <= 10) --index;
  fAnchorClass = StoredAnchorClass(FeatureSet()->AnchorClasses(), index);
}

void TMarkBaseSetAnchorPair::SaveToProjectStreamLL14(TStream& aStream) {
  WriteStoredClass(aStream, fMarkClass);
  // A pair without an anchor class is written as -1 and so comes back with the entry/exit class.
  // Other ids must equal the class's index in AnchorClasses, as loading uses the number as an
  // index.
  WriteInt32(aStream, fAnchorClass == nullptr ? -1 : fAnchorClass->Id());
}

void TMarkBaseSetAnchorPairList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  const int32_t count = ReadStreamCount(aStream, kMinAnchorPairSize + (aVersion == 2 ? 4 : 0));
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    auto pair = std::make_unique<TMarkBaseSetAnchorPair>(fFeatureSet, nullptr, nullptr);
    pair->LoadFromProjectStreamLL13(aStream, aVersion);
    Add(std::move(pair));
  }
}

void TMarkBaseSetAnchorPairList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStreamLL14(aStream);
}

void TMarkBaseSetAnchorPairList::SaveToUndoStream(TStream& aStream) const {
  // Writes just the pairs DeleteMarkedGlyphs would remove, each with its index in the full list,
  // so it has to run before the deletion.
  SaveUndoEntries(aStream, Count(), [&](int32_t i) {
    const TGlyphClass* markClass = Items(i).MarkClass();
    if (markClass == nullptr || !markClass->Flags().Contains(kgfMarkedForDeletion)) return false;
    WriteInt32(aStream, i);
    Items(i).SaveToProjectStreamLL14(aStream);
    return true;
  });
}

// Needs the list as the deletion left it. The pairs go back in ascending order, which makes each
// old index right again: of five pairs with 1 and 3 gone, inserting at 1 and then at 3 restores
// all five places. The limit for a position is taken anew each time, as the list grows with every
// insert.
void TMarkBaseSetAnchorPairList::LoadFromUndoStream(TStream& aStream) {
  const int32_t count = ReadUndoEntryCount(aStream, 4 + kMinAnchorPairSize);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t position =
        ReadUndoPosition(aStream, Count(), "Undo/Redo stream error: Anchor Pair index out of bounds (%d)");
    auto pair = std::make_unique<TMarkBaseSetAnchorPair>(fFeatureSet, nullptr, nullptr);
    pair->LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
    Insert(position, std::move(pair));
  }
}

void TGPOSXXXLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractGPOSLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  fBases.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
  fMarks.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
}

void TGPOSXXXLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractGPOSLookupSub::SaveToProjectStreamLL14(aStream);
  fBases.SaveToProjectStream(aStream);
  fMarks.SaveToProjectStream(aStream);
}

void TGPOSXXXLookupSub::SaveToUndoStream(TStream& aStream) {
  fBases.SaveToUndoStream(aStream);
  fMarks.SaveToUndoStream(aStream);
}

void TGPOSXXXLookupSub::LoadFromUndoStream(TStream& aStream) {
  TAbstractGPOSLookupSub::LoadFromUndoStream(aStream);
  fBases.LoadFromUndoStream(aStream, FeatureSet()->GlyphClasses());
  fMarks.LoadFromUndoStream(aStream, FeatureSet()->GlyphClasses());
}

void TGPOSMarkToXXXLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TGPOSXXXLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  // Streams before version 6 hold a counted list of 4-byte entries here. It has to be skipped, or
  // its count would be taken for the number of pairs. The product is made in 64 bits so that a
  // large count cannot overflow it.
  if (aVersion < 6) {
    const int32_t unused = ReadStreamCount(aStream, 4);
    aStream.Seek(int64_t{unused} * 4, soCurrent);
  }
  fPairs.LoadFromProjectStream(aStream, aVersion);
}

void TGPOSMarkToXXXLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TGPOSXXXLookupSub::SaveToProjectStreamLL14(aStream);
  fPairs.SaveToProjectStream(aStream);
}

void TGPOSMarkToXXXLookupSub::SaveToUndoStream(TStream& aStream) {
  TGPOSXXXLookupSub::SaveToUndoStream(aStream);
  // The pairs come after bases and marks, the order in which LoadFromUndoStream takes them back.
  fPairs.SaveToUndoStream(aStream);
}

void TGPOSMarkToXXXLookupSub::LoadFromUndoStream(TStream& aStream) {
  TGPOSXXXLookupSub::LoadFromUndoStream(aStream);
  fPairs.LoadFromUndoStream(aStream);
}

}  // namespace quillane
