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
#include "font/variation/font_masters.h"

namespace quillane {

namespace {

// Anchor format 1 at the coordinates of aAnchor, (0, 0) for nil.
void WriteAnchorFormat1(TStream& aStream, const TOTGPOSAnchor* aAnchor) {
  WriteUInt16BE(aStream, 1);
  WriteInt16BE(aStream, aAnchor == nullptr ? 0 : aAnchor->XCoord());
  WriteInt16BE(aStream, aAnchor == nullptr ? 0 : aAnchor->YCoord());
}

void RaiseIfVariable(const TOpenTypeFeatureSet& aSet, const TOTGPOSAnchor* aAnchor) {
  const TFontContainer* font = aSet.FontContainer();
  // A varying anchor needs its x and y variations in the item variation
  // store, stored through the anchor interpolator.
  if (aAnchor != nullptr && font != nullptr && font->IsVariable())
    RaiseFontException("Interpolating anchors is not available yet");
}

// Key parts of one anchor: whether it is present, and its coordinates.
void AddAnchorKey(std::vector<int64_t>& aKey, const TOTGPOSAnchor* aAnchor) {
  aKey.push_back(aAnchor == nullptr ? 0 : 1);
  aKey.push_back(aAnchor == nullptr ? 0 : aAnchor->XCoord());
  aKey.push_back(aAnchor == nullptr ? 0 : aAnchor->YCoord());
}

}  // namespace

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

bool TTableOptimizerAnchorTable::SameEx(const TTableOptimizerRecursive& aOther) const {
  if (&aOther.ClassType() != &ClassType()) return false;
  return static_cast<const TTableOptimizerAnchorTable&>(aOther).fKey == fKey;
}

const TOTGPOSAnchor* TTableOptimizer::PresentAnchor(const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                                    const TAnchorClass* aClass, bool aMark, int32_t aComponentIndex) {
  const TFontContainer* font = aSet.FontContainer();
  if (font == nullptr || aGlyph == nullptr || aClass == nullptr) return nullptr;
  const TOTGPOSAnchor* anchor =
      aSet.Anchors().FindAnchor(aGlyph, aClass, aMark, aComponentIndex, font->FontMasters().DefaultMaster());
  return IsValidAnchor(anchor) ? anchor : nullptr;
}

int64_t TTableOptimizer::OptStoreAnchorEx(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                          const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                          const TAnchorClass* aClass, bool aMark, int32_t aComponentIndex,
                                          bool aAllowNull) {
  CheckStream(aStream);
  const TOTGPOSAnchor* anchor = PresentAnchor(aSet, aGlyph, aClass, aMark, aComponentIndex);
  if (anchor == nullptr && aAllowNull) return 0;
  RaiseIfVariable(aSet, anchor);
  WriteAnchorFormat1(NewPiece(aStream, aPosition, aOffsetFormat).Stream(), anchor);
  return 0;
}

TTableOptimizerBase* TTableOptimizer::AnchorSubPiece(TTableOptimizerRecursive& aParent, const TOpenTypeFeatureSet& aSet,
                                                     const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                                     bool aMark, int32_t aComponentIndex, bool aAllowNull) {
  const TOTGPOSAnchor* anchor = PresentAnchor(aSet, aGlyph, aClass, aMark, aComponentIndex);
  if (anchor == nullptr && aAllowNull) return nullptr;
  RaiseIfVariable(aSet, anchor);
  TTableOptimizerBase& piece = NewSubPiece(aParent, ofuint16);
  WriteAnchorFormat1(piece.Stream(), anchor);
  return &piece;
}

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
  if (piece.Use() != nullptr) return 0;
  piece.AddWord(static_cast<uint16_t>(glyphs.Count()));
  for (int32_t i = 0; i < glyphs.Count(); ++i) {
    piece.AddWord(static_cast<uint16_t>(records[static_cast<size_t>(i)].second));
    piece.AddAnchor(AnchorSubPiece(piece, aSet, glyphs.Items(i), records[static_cast<size_t>(i)].first, true, 0, false));
  }
  return 0;
}

int64_t TTableOptimizer::OptStoreLigatureAttach(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                                const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                                int32_t aComponentCount, const TAnchorClassList& aAnchorClasses) {
  std::vector<int64_t> key{aComponentCount, aAnchorClasses.Count()};
  for (int32_t c = 0; c < aComponentCount; ++c)
    for (int32_t k = 0; k < aAnchorClasses.Count(); ++k)
      AddAnchorKey(key, PresentAnchor(aSet, aGlyph, aAnchorClasses.Items(k), false, c));
  auto created = std::make_unique<TTableOptimizerLigatureAttach>(aOffsetFormat, aPosition, std::move(key));
  auto& piece = static_cast<TTableOptimizerLigatureAttach&>(StoreRecursive(aStream, std::move(created)));
  if (piece.Use() != nullptr) return 0;
  piece.AddWord(static_cast<uint16_t>(aComponentCount));
  for (int32_t c = 0; c < aComponentCount; ++c)
    for (int32_t k = 0; k < aAnchorClasses.Count(); ++k)
      piece.AddAnchor(AnchorSubPiece(piece, aSet, aGlyph, aAnchorClasses.Items(k), false, c, true));
  return 0;
}

}  // namespace quillane
