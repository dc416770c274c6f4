// The store operations of anchors and of the tables of mark attachment.
#include <memory>
#include <utility>

#include "font/container/font_container.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/mark_pos.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"
#include "font/glyph/anchor_layers.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/item_variation_store.h"

namespace quillane {

namespace {

// The anchor table of a present anchor, or format 1 at (0, 0) for nil. In a
// variable font an anchor that moves across masters is format 3, each
// varying coordinate with a VariationIndex into the font's item variation
// store placed right behind the anchor.
void WriteAnchor(TStream& aStream, const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                 const TAnchorClass* aClass, bool aMark, int32_t aComponentIndex, const TOTGPOSAnchor* aAnchor) {
  // A nil anchor gets coordinates 0, 0 and also skips the variation lookup below, so it ends up as
  // the plain 6-byte format 1 table.
  const int16_t x = aAnchor == nullptr ? 0 : aAnchor->XCoord();
  const int16_t y = aAnchor == nullptr ? 0 : aAnchor->YCoord();
  // The first slot belongs to x and the second to y, the order of the two offsets in format 3. A
  // slot left empty means that this coordinate does not vary.
  std::unique_ptr<TVarValueRecord> variations[2];
  TFontContainer* font = aSet.FontContainer();
  if (aAnchor != nullptr && font != nullptr && font->IsVariable())
    if (TVarAnchorSet* anchorSet = aSet.Anchors().FindAnchorSet(aGlyph, aClass, aMark)) {
      TAnchorLayerInterpolator interpolator(&font->VariationAxes(), anchorSet->AnchorsLayers());
      // Both coordinates share this interpolator, so it is prepared once, before either of the two
      // stores reads it.
      interpolator.DoPrepare();
      variations[0] = font->ItemVariationStore().StoreAnchorVar(interpolator, aComponentIndex, true);
      variations[1] = font->ItemVariationStore().StoreAnchorVar(interpolator, aComponentIndex, false);
    }
  const bool varies = variations[0] != nullptr || variations[1] != nullptr;
  WriteUInt16BE(aStream, varies ? 3 : 1);
  WriteInt16BE(aStream, x);
  WriteInt16BE(aStream, y);
  if (!varies) return;
  // Offsets count from the start of the anchor. The format 3 header takes 10 bytes (format, x, y
  // and two offsets, 2 bytes each) and each VariationIndex takes 6. If both coordinates vary, the
  // offsets are 10 and 16; if only y varies, they are 0 and 10.
  int32_t offset = 10;
  for (const auto& variation : variations) {
    WriteUInt16BE(aStream, variation != nullptr ? offset : 0);
    if (variation != nullptr) offset += 6;
  }
  // The records must follow in the same order and with the same skips as the offsets above, or an
  // offset would point at the other coordinate's record.
  for (const auto& variation : variations) {
    if (variation == nullptr) continue;
    WriteUInt16BE(aStream, variation->deltaSetOuterIndex);
    WriteUInt16BE(aStream, variation->deltaSetInnerIndex);
    // This delta format marks the record as a VariationIndex, so that a reader does not take it
    // for a device table.
    WriteUInt16BE(aStream, 0x8000);
  }
}

// Key parts of one anchor: whether it is present, and its coordinates.
void AddAnchorKey(std::vector<int64_t>& aKey, const TOTGPOSAnchor* aAnchor) {
  // The flag keeps a missing anchor (0, 0, 0) apart from a present one at the origin (1, 0, 0).
  aKey.push_back(aAnchor == nullptr ? 0 : 1);
  aKey.push_back(aAnchor == nullptr ? 0 : aAnchor->XCoord());
  aKey.push_back(aAnchor == nullptr ? 0 : aAnchor->YCoord());
}

}  // namespace

// Replays the entries in the order in which the store operations added them. A plain word is
// written as it is, a null anchor becomes offset 0, and any other anchor is written as a reference
// to its sub-piece.
void TTableOptimizerAnchorTable::WriteBody(TStream& aStream) {
  for (const TEntry& entry : fEntries) {
    if (!entry.IsAnchor)
      WriteUInt16BE(aStream, entry.Word);
    else if (entry.Anchor == nullptr)
      WriteUInt16BE(aStream, 0);
    else
      WriteSubPieceField(aStream, entry.Anchor);
  }
}

// Two tables count as the same when their keys are equal, without comparing written bytes. The
// class check has to come first, because the cast is valid only for another anchor table.
bool TTableOptimizerAnchorTable::SameEx(const TTableOptimizerRecursive& aOther) const {
  if (&aOther.ClassType() != &ClassType()) return false;
  return static_cast<const TTableOptimizerAnchorTable&>(aOther).fKey == fKey;
}

// Looks the anchor up in the default master only. Callers get null alike for a missing font, glyph
// or class, for an anchor that is not found and for one that fails IsValidAnchor, so a single null
// test covers all these cases.
const TOTGPOSAnchor* TTableOptimizer::PresentAnchor(const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                                    const TAnchorClass* aClass, bool aMark, int32_t aComponentIndex) {
  const TFontContainer* font = aSet.FontContainer();
  if (font == nullptr || aGlyph == nullptr || aClass == nullptr) return nullptr;
  const TOTGPOSAnchor* anchor =
      aSet.Anchors().FindAnchor(aGlyph, aClass, aMark, aComponentIndex, font->FontMasters().DefaultMaster());
  return IsValidAnchor(anchor) ? anchor : nullptr;
}

// Stores one anchor as a piece of its own. With aAllowNull a missing anchor creates no piece at
// all; without it, a table at (0, 0) is written in its place. The result is 0 in both cases, so it
// does not tell the caller which one happened.
int64_t TTableOptimizer::OptStoreAnchorEx(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                          const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                          const TAnchorClass* aClass, bool aMark, int32_t aComponentIndex,
                                          bool aAllowNull) {
  CheckStream(aStream);
  const TOTGPOSAnchor* anchor = PresentAnchor(aSet, aGlyph, aClass, aMark, aComponentIndex);
  if (anchor == nullptr && aAllowNull) return 0;
  WriteAnchor(NewPiece(aStream, aPosition, aOffsetFormat).Stream(), aSet, aGlyph, aClass, aMark, aComponentIndex,
              anchor);
  return 0;
}

// Works like OptStoreAnchorEx, but hangs the anchor below aParent with a 16-bit offset. The null
// result is meant to be passed on to AddAnchor, which lets WriteBody put out offset 0.
TTableOptimizerBase* TTableOptimizer::AnchorSubPiece(TTableOptimizerRecursive& aParent, const TOpenTypeFeatureSet& aSet,
                                                     const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                                     bool aMark, int32_t aComponentIndex, bool aAllowNull) {
  const TOTGPOSAnchor* anchor = PresentAnchor(aSet, aGlyph, aClass, aMark, aComponentIndex);
  if (anchor == nullptr && aAllowNull) return nullptr;
  TTableOptimizerBase& piece = NewSubPiece(aParent, ofuint16);
  WriteAnchor(piece.Stream(), aSet, aGlyph, aClass, aMark, aComponentIndex, anchor);
  return &piece;
}

// Builds the key from glyphs, anchor classes and class values before any anchor is written, so
// that StoreRecursive can compare the table with others first. The body is filled only if the
// piece is to carry its own content.
int64_t TTableOptimizer::OptStoreMarkArray(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                           const TOpenTypeFeatureSet& aSet, const TMarkBaseSetAnchorPairList& aPairs,
                                           const TGlyphClass& aMarkClass, const TAnchorClassList& aAnchorClasses) {
  const TGlyphContainerList& glyphs = aMarkClass.Glyphs();
  // The mark records: glyph, anchor class, class value.
  std::vector<int64_t> key;
  std::vector<std::pair<TAnchorClass*, int32_t>> records;
  for (int32_t i = 0; i < glyphs.Count(); ++i) {
    TAnchorClass* anchorClass = aPairs.AnchorClassByGlyph(glyphs.Items(i));
    const int32_t classValue = aAnchorClasses.IndexOf(anchorClass);
    records.emplace_back(anchorClass, classValue);
    key.push_back(reinterpret_cast<intptr_t>(glyphs.Items(i)));
    key.push_back(reinterpret_cast<intptr_t>(anchorClass));
    key.push_back(classValue);
  }
  auto created = std::make_unique<TTableOptimizerMarkArrayTable>(aOffsetFormat, aPosition, std::move(key));
  auto& piece = static_cast<TTableOptimizerMarkArrayTable&>(StoreRecursive(aStream, std::move(created)));
  // A piece with Use() set relies on another piece, so adding words and anchors here would be
  // wasted work.
  if (piece.Use() != nullptr) return 0;
  // The body is the mark count followed by a class value and an anchor offset for each glyph. Two
  // marks give five words, or 10 bytes, ahead of the anchors.
  piece.AddWord(static_cast<uint16_t>(glyphs.Count()));
  for (int32_t i = 0; i < glyphs.Count(); ++i) {
    piece.AddWord(static_cast<uint16_t>(records[static_cast<size_t>(i)].second));
    // Null is not allowed here, so a mark without an anchor still gets a table at (0, 0) and its
    // offset is never 0.
    piece.AddAnchor(AnchorSubPiece(piece, aSet, glyphs.Items(i), records[static_cast<size_t>(i)].first, true, 0, false));
  }
  return 0;
}

// Stores a matrix of anchors with one row for each ligature component and one column for each
// anchor class. Unlike the mark array, its key holds the default-master coordinates and not the
// glyph, so different ligatures can have equal keys.
int64_t TTableOptimizer::OptStoreLigatureAttach(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                                const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                                int32_t aComponentCount, const TAnchorClassList& aAnchorClasses) {
  // The two dimensions lead the key, so a 2 by 3 matrix cannot equal a 3 by 2 one. With 2
  // components and 3 classes the key has 2 + 6 * 3 = 20 numbers.
  std::vector<int64_t> key{aComponentCount, aAnchorClasses.Count()};
  for (int32_t c = 0; c < aComponentCount; ++c)
    for (int32_t k = 0; k < aAnchorClasses.Count(); ++k)
      AddAnchorKey(key, PresentAnchor(aSet, aGlyph, aAnchorClasses.Items(k), false, c));
  auto created = std::make_unique<TTableOptimizerLigatureAttach>(aOffsetFormat, aPosition, std::move(key));
  auto& piece = static_cast<TTableOptimizerLigatureAttach&>(StoreRecursive(aStream, std::move(created)));
  if (piece.Use() != nullptr) return 0;
  piece.AddWord(static_cast<uint16_t>(aComponentCount));
  // Components form the outer loop, as the table is read row by row. Missing anchors are allowed
  // and leave offset 0, which keeps the later columns in place: 2 components and 3 classes always
  // give 1 + 6 words.
  for (int32_t c = 0; c < aComponentCount; ++c)
    for (int32_t k = 0; k < aAnchorClasses.Count(); ++k)
      piece.AddAnchor(AnchorSubPiece(piece, aSet, aGlyph, aAnchorClasses.Items(k), false, c, true));
  return 0;
}

}  // namespace quillane
