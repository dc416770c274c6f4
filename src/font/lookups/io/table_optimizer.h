// The subtable optimizer. A subtable writer hands each sub-structure it
// points to (coverage, class definition, variation index, rule set, ...) to
// the optimizer instead of writing it inline: it reserves the offset field
// and the optimizer keeps the sub-structure as a piece. Once the subtables of
// a region are written, ProcessAll places the pieces after them, shares equal
// pieces, packs pieces into each other's bytes while the setting
// FontExportCompressOTLF is on, and fills every reserved offset field. An
// offset that does not fit its field raises TableOptimizerOffsetException,
// which the lookup writer uses to fall back to a less shared layout.
//
// Pieces with sub-pieces of their own (TTableOptimizerRecursive) write their
// table straight into the destination; an equal earlier one is found when the
// piece is handed over and used instead. The complex ones are placed first,
// then the other recursive ones, then the plain pieces.
//
// A measuring optimizer has no destination: it writes no offset field and
// checks none.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;
class TAnchorClass;
class TAnchorClassList;
class TGlyphClass;
class TGlyphContainer;
class TGSUBSimpleItem;
class TMarkBaseSetAnchorPairList;
class TOpenTypeFeatureSet;
class TGSUBSimpleReferenceList;
class TChainedContextFormat2Helper;
class TRuleList;
class TVarConditions;
class TVarFeatureSubstitutions;
class TOTClassDef;
class TOTGPOSAnchor;
class TOpenTypeCoverageTable;
class TTableOptimizer;
class TVarAnchorSet;

QUILLANE_EXCEPTION(TableOptimizerOffsetException, Exception);

// Raises TableOptimizerOffsetException for an offset that does not fit its
// field: "%s Offset out of ofuint16 bounds (%d)!" with the class name, and a
// hint to turn packing on while it is off.
[[noreturn]] void RaiseOffsetOutOfBounds(const char* aClassName, TOffsetFormat aOffsetFormat, int64_t aOffset);
// Whether the offset fits a field of that width.
bool OffsetFits(TOffsetFormat aOffsetFormat, int64_t aOffset);

// One piece: its bytes, and the offset field that points to it.
class TTableOptimizerBase : public TObjectEx {
  QUILLANE_CLASS(TTableOptimizerBase, TObjectExClass)
 public:
  TTableOptimizerBase(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset)
      : fOffsetFormat(aOffsetFormat), fPosition(aPosition), fSubOffset(aSubOffset) {}
  TTableOptimizerBase(const TTableOptimizerBase&) = delete;
  TTableOptimizerBase& operator=(const TTableOptimizerBase&) = delete;

  // The piece's bytes (unused by pieces with sub-pieces).
  TMemoryStream& Stream() { return fStream; }
  const TMemoryStream& Stream() const { return fStream; }
  TOffsetFormat OffsetFormat() const { return fOffsetFormat; }
  // Where the offset field is, and where the offset counts from (0: from the
  // optimizer's base).
  int64_t Position() const { return fPosition; }
  void SetPosition(int64_t aValue) { fPosition = aValue; }
  int64_t SubOffset() const { return fSubOffset; }
  void SetSubOffset(int64_t aValue) { fSubOffset = aValue; }
  // Where the piece's bytes were placed.
  int64_t Offset() const { return fOffset; }
  void SetOffset(int64_t aValue) { fOffset = aValue; }
  TTableOptimizerBase* Use() const { return fUse; }
  // The piece uses an equal, earlier piece's bytes and is never placed.
  void SetUse(TTableOptimizerBase* aValue) {
    fUse = aValue;
    fRegularCandidate = false;
  }
  bool RegularCandidate() const { return fRegularCandidate; }
  void SetRegularCandidate(bool aValue) { fRegularCandidate = aValue; }
  virtual bool IsRecursive() const { return false; }

  // The same number of bytes and the same bytes.
  virtual bool Matches(const TTableOptimizerBase& aOther) const;
  // Fills the offset field with the placed offset (nothing in measuring
  // mode). An offset outside the field raises TableOptimizerOffsetException.
  void StoreOffset(TStream& aDest, int64_t aBase, bool aDummyMode) const;

 private:
  TMemoryStream fStream;
  TOffsetFormat fOffsetFormat = ofuint16;
  int64_t fPosition = 0;
  int64_t fSubOffset = 0;
  int64_t fOffset = 0;
  TTableOptimizerBase* fUse = nullptr;
  bool fRegularCandidate = true;
};

// The sub-pieces of a recursive piece; they are owned by the optimizer.
using TBaseRefs = std::vector<TTableOptimizerBase*>;

// A piece that has sub-pieces: it writes its own table into the destination
// and gives each sub-piece its offset field there.
class TTableOptimizerRecursive : public TTableOptimizerBase {
  QUILLANE_CLASS(TTableOptimizerRecursive, TObjectExClass)
 public:
  TTableOptimizerRecursive(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset, bool aComplex)
      : TTableOptimizerBase(aOffsetFormat, aPosition, aSubOffset), fComplex(aComplex) {}

  bool IsRecursive() const override { return true; }
  // Complex pieces are placed in the first round.
  bool Complex() const { return fComplex; }
  // The sub-pieces this piece points to, in order.
  TBaseRefs& BaseRefs() { return fBaseRefs; }
  const TBaseRefs& BaseRefs() const { return fBaseRefs; }

  // Places the piece at the stream's position: writes its table there and
  // ends its candidacy.
  void SaveToStream(TStream& aStream);
  // Writes the table at the stream's position; each sub-piece gets its
  // offset field there and this piece's offset as its start.
  virtual void WriteBody(TStream& aStream) = 0;
  // Equality with another recursive piece.
  virtual bool SameEx(const TTableOptimizerRecursive& aOther) const = 0;

 protected:
  // A placeholder in the sub-piece's width at the stream's position, which
  // becomes the sub-piece's offset field.
  void WriteSubPieceField(TStream& aStream, TTableOptimizerBase* aSubPiece) const;

 private:
  bool fComplex = false;
  TBaseRefs fBaseRefs;
};

// A count, then one offset per sub-piece. Equal when of the very same class
// with sub-pieces of pairwise equal bytes.
class TTableOptimizerRefs : public TTableOptimizerRecursive {
  QUILLANE_CLASS(TTableOptimizerRefs, TObjectExClass)
 public:
  TTableOptimizerRefs(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset, bool aComplex = false)
      : TTableOptimizerRecursive(aOffsetFormat, aPosition, aSubOffset, aComplex) {}

  void WriteBody(TStream& aStream) override;
  bool SameEx(const TTableOptimizerRecursive& aOther) const override;
};

// A LigGlyph table: caretCount, then one offset per caret value. Equal when
// the other's anchor set holds the same anchors at every layer; the
// comparison is made before the caret values are built.
class TTableOptimizerLigatureGlyph : public TTableOptimizerRecursive {
  QUILLANE_CLASS(TTableOptimizerLigatureGlyph, TObjectExClass)
 public:
  TTableOptimizerLigatureGlyph(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset,
                               const TVarAnchorSet& aVarAnchorSet)
      : TTableOptimizerRecursive(aOffsetFormat, aPosition, aSubOffset, true), fVarAnchorSet(&aVarAnchorSet) {}

  const TVarAnchorSet& VarAnchorSet() const { return *fVarAnchorSet; }
  void WriteBody(TStream& aStream) override;
  bool SameEx(const TTableOptimizerRecursive& aOther) const override;

 private:
  const TVarAnchorSet* fVarAnchorSet = nullptr;
};

// A LigatureSet table: ligatureCount, then one offset per Ligature table.
class TTableOptimizerLigatureSet : public TTableOptimizerRefs {
  QUILLANE_CLASS(TTableOptimizerLigatureSet, TObjectExClass)
 public:
  using TTableOptimizerRefs::TTableOptimizerRefs;
};

// ---- the tables of mark attachment (table_optimizer_anchors.cpp)
// A table of words and 16-bit anchor offsets, an offset without anchor
// written as NULL. Two such tables of one class are equal when their keys,
// made from the model before any anchor is built, are equal.
class TTableOptimizerAnchorTable : public TTableOptimizerRecursive {
  QUILLANE_CLASS(TTableOptimizerAnchorTable, TObjectExClass)
 public:
  TTableOptimizerAnchorTable(TOffsetFormat aOffsetFormat, int64_t aPosition, std::vector<int64_t> aKey)
      : TTableOptimizerRecursive(aOffsetFormat, aPosition, 0, true), fKey(std::move(aKey)) {}

  void AddWord(uint16_t aWord) { fEntries.push_back({aWord, nullptr, false}); }
  // An anchor offset; nil writes 0.
  void AddAnchor(TTableOptimizerBase* aAnchor) { fEntries.push_back({0, aAnchor, true}); }
  void WriteBody(TStream& aStream) override;
  bool SameEx(const TTableOptimizerRecursive& aOther) const override;

 private:
  struct TEntry {
    uint16_t Word;
    TTableOptimizerBase* Anchor;
    bool IsAnchor;
  };
  std::vector<int64_t> fKey;
  std::vector<TEntry> fEntries;
};

// MarkArray: markCount, then per mark record its class and its anchor.
class TTableOptimizerMarkArrayTable : public TTableOptimizerAnchorTable {
  QUILLANE_CLASS(TTableOptimizerMarkArrayTable, TObjectExClass)
 public:
  using TTableOptimizerAnchorTable::TTableOptimizerAnchorTable;
};

// LigatureAttach: componentCount, then per component per anchor class an
// anchor offset.
class TTableOptimizerLigatureAttach : public TTableOptimizerAnchorTable {
  QUILLANE_CLASS(TTableOptimizerLigatureAttach, TObjectExClass)
 public:
  using TTableOptimizerAnchorTable::TTableOptimizerAnchorTable;
};

// A ChainedSequenceRuleSet or ChainedClassSequenceRuleSet table:
// ruleCount, then one offset per rule.
class TTableOptimizerRuleSet : public TTableOptimizerRefs {
  QUILLANE_CLASS(TTableOptimizerRuleSet, TObjectExClass)
 public:
  using TTableOptimizerRefs::TTableOptimizerRefs;
};

// A ConditionSet table: conditionCount, then a 32-bit offset per condition.
class TTableOptimizerConditionSet : public TTableOptimizerRefs {
  QUILLANE_CLASS(TTableOptimizerConditionSet, TObjectExClass)
 public:
  using TTableOptimizerRefs::TTableOptimizerRefs;
};

// A FeatureTableSubstitution table: version 1.0, substitutionCount, then per
// substitution the replaced feature's index and a 32-bit offset to the
// alternate Feature table (a sub-piece). Equal when the indexes and the
// alternate tables' bytes are equal.
class TTableOptimizerFeatureSubsts : public TTableOptimizerRecursive {
  QUILLANE_CLASS(TTableOptimizerFeatureSubsts, TObjectExClass)
 public:
  TTableOptimizerFeatureSubsts(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset)
      : TTableOptimizerRecursive(aOffsetFormat, aPosition, aSubOffset, true) {}

  std::vector<uint16_t>& FeatureIndexes() { return fFeatureIndexes; }
  void WriteBody(TStream& aStream) override;
  bool SameEx(const TTableOptimizerRecursive& aOther) const override;

 private:
  std::vector<uint16_t> fFeatureIndexes;
};

// The recursive pieces of an optimizer in creation order.
class TRecursiveRefs {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TTableOptimizerRecursive* Items(int32_t aIndex) const { return fItems.at(static_cast<size_t>(aIndex)); }
  void Add(TTableOptimizerRecursive* aPiece) { fItems.push_back(aPiece); }
  void Clear() { fItems.clear(); }
  // The first listed piece, other than aPiece, that aPiece is the same as;
  // nil when none.
  TTableOptimizerRecursive* FindSame(const TTableOptimizerRecursive& aPiece) const;
  auto begin() const { return fItems.begin(); }
  auto end() const { return fItems.end(); }

 private:
  std::vector<TTableOptimizerRecursive*> fItems;
};

class TTableOptimizer : public TObjectEx {
  QUILLANE_CLASS(TTableOptimizer, TObjectExClass)
 public:
  // An optimizer that writes into aStreamDest, measuring offsets without a
  // subtable start from aOffset.
  TTableOptimizer(TStream& aStreamDest, int64_t aOffset);
  // A measuring optimizer without destination.
  TTableOptimizer();
  ~TTableOptimizer() override;
  TTableOptimizer(const TTableOptimizer&) = delete;
  TTableOptimizer& operator=(const TTableOptimizer&) = delete;

  int64_t Offset() const { return fOffset; }
  // The start of the subtable being written: every piece created from now
  // on measures its offset from there.
  int64_t SubOffset() const { return fSubOffset; }
  void SetSubOffset(int64_t aValue) { fSubOffset = aValue; }
  bool DummyMode() const { return fDummyMode; }
  // Measuring: made without destination, or laying out in measuring mode.
  // Writers check their own offsets only when not measuring.
  bool Measuring() const { return fStreamDest == nullptr || fDummyMode; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TTableOptimizerBase* Items(int32_t aIndex) const { return fItems.at(static_cast<size_t>(aIndex)).get(); }
  const TRecursiveRefs& RecursiveRefs() const { return fRecursiveRefs; }

  // Forgets and frees every piece.
  void ClearFull();
  // Lays the pieces out in measuring mode into a scratch stream; the bytes
  // used. The pieces count as placed afterwards.
  int64_t StreamSize();
  // ProcessAll in measuring mode (even when this optimizer has a
  // destination): no offset field is written or checked.
  void ProcessAllMeasuring(TStream& aStream, int64_t aOffset);
  // Places every piece into aStreamDest and fills every offset field; the
  // destination's position is then its end.
  void ProcessAll(TStream& aStreamDest, int64_t aOffset);

  // ---- store operations. Each returns the placeholder to write into the
  // offset field at aPosition of aStream (the destination, when there is
  // one: "TTableOptimizer.CheckStream Mismatch!" otherwise).
  int64_t OptStoreCoverage(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                           const TOpenTypeCoverageTable& aCoverage);
  // Sorts the classes of the definition, which is written in its shorter
  // format.
  int64_t OptStoreClassDefinition(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                  TOTClassDef& aClassDef);
  int64_t OptStoreVariationIndex(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                 uint16_t aOuterIndex, uint16_t aInnerIndex);
  // A LigGlyph table with one caret value per anchor of the set's default
  // master: format 1 with the anchor's x coordinate, 0 for a NULL or missing
  // anchor; in a variable font a caret that moves across masters is format
  // 3, its x variation stored in the font's item variation store. Equal
  // LigGlyph tables and equal caret values are shared.
  int64_t OptStoreLigatureGlyph(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                const TFontContainer& aFont, const TVarAnchorSet& aVarAnchorSet);
  // A Sequence table: the glyphs a multiple substitution rule inserts for
  // glyph aIndex of its input class (per output class its glyph aIndex,
  // else its first glyph).
  int64_t OptStoreSequence(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                           const TGSUBSimpleItem& aItem, int32_t aIndex);
  // An AlternateSet table: every glyph of every output class, in order.
  int64_t OptStoreAlternateSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                               const TGSUBSimpleItem& aItem);
  // A LigatureSet table with one Ligature table per rule: the primary glyph
  // of the first output class, the number of input classes and the primary
  // glyphs of the input classes from the second on. Equal sets are shared.
  int64_t OptStoreLigatureSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                              const TGSUBSimpleReferenceList& aItems);
  // Context rule sets, equal sets shared. A ChainedSequenceRule per rule:
  // every class stands for its first glyph, the input from the second class
  // on, then the records with the ids of the called lookups.
  int64_t OptStoreChainedSequenceRuleSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                         const TRuleList& aRules);
  // A ChainedClassSequenceRule per rule: each class as the value of the
  // first class of the same glyphs in the helper's list of its kind.
  int64_t OptStoreFormat2ClassSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                  const TChainedContextFormat2Helper& aHelper, const TRuleList& aRules);
  void OptStoreInstantFormat2ClassSet(TStream& aStream, const TChainedContextFormat2Helper& aHelper,
                                      const TRuleList& aRules);
  // Feature variations (32-bit offsets): the conditions of a record, each
  // format 1 with its axis's location index and its normalized range; and
  // its substitutions (sorted, duplicates dropped first) with their
  // alternate Feature tables.
  int64_t OptStoreFeatVarConditionSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                      const TVarConditions& aConditions);
  int64_t OptStoreFeatVarFeatureSubst(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                      TVarFeatureSubstitutions& aSubstitutions);
  // The stream's position is the 16-bit field; the placeholder is written at
  // once.
  void OptStoreInstantCoverage(TStream& aStream, const TOpenTypeCoverageTable& aCoverage);
  void OptStoreInstantClassDefinition(TStream& aStream, TOTClassDef& aClassDef);

  // ---- anchors and the tables of mark attachment
  // The glyph's anchor of that class, side and component at the default
  // master: an anchor table of format 1, or of format 3 with VariationIndex
  // tables behind it when it moves across the masters of a variable font. A
  // missing or NULL anchor makes no piece and gives 0 when aAllowNull, else
  // an anchor at (0, 0).
  int64_t OptStoreAnchorEx(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                           const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                           bool aMark, int32_t aComponentIndex, bool aAllowNull);
  // A MarkArray of the glyphs of aMarkClass: each glyph's class value is the
  // index in aAnchorClasses of its anchor class from the pairs, its anchor
  // the mark-side one of that class ((0, 0) when missing). Equal arrays are
  // shared.
  int64_t OptStoreMarkArray(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                            const TOpenTypeFeatureSet& aSet, const TMarkBaseSetAnchorPairList& aPairs,
                            const TGlyphClass& aMarkClass, const TAnchorClassList& aAnchorClasses);
  // A LigatureAttach of aComponentCount components, each with the glyph's
  // base-side anchor of every class at that component (NULL when missing).
  // Equal tables are shared.
  int64_t OptStoreLigatureAttach(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                 const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                 int32_t aComponentCount, const TAnchorClassList& aAnchorClasses);
  // The anchor OptStoreAnchorEx writes; nil when missing or NULL.
  static const TOTGPOSAnchor* PresentAnchor(const TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph,
                                            const TAnchorClass* aClass, bool aMark, int32_t aComponentIndex);

  // ---- the machinery the store operations share
  // A plain piece whose offset field is at aPosition of aStream; the caller
  // writes its bytes into its Stream().
  TTableOptimizerBase& NewPiece(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat);
  // A plain sub-piece of aParent, owned by the optimizer; its offset field
  // is given when aParent is written.
  TTableOptimizerBase& NewSubPiece(TTableOptimizerRecursive& aParent, TOffsetFormat aOffsetFormat);
  // Takes a recursive piece over, its sub-pieces made with NewSubPiece. An
  // equal earlier one is used instead and the sub-pieces are freed.
  TTableOptimizerRecursive& StoreRecursive(TStream& aStream, std::unique_ptr<TTableOptimizerRecursive> aPiece);
  // Raises "TTableOptimizer.CheckStream Mismatch!" unless aStream is the
  // destination (or there is none).
  void CheckStream(const TStream& aStream) const;

 private:
  // The anchor table of OptStoreAnchorEx as a sub-piece of aParent; nil when
  // missing and aAllowNull.
  TTableOptimizerBase* AnchorSubPiece(TTableOptimizerRecursive& aParent, const TOpenTypeFeatureSet& aSet,
                                      const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                      int32_t aComponentIndex, bool aAllowNull);
  void PlaceAppended(TStream& aDest);
  void PlacePacked(TStream& aDest);
  // Frees the pieces listed (they must not be referenced any more).
  void FreePieces(const TBaseRefs& aPieces);

  std::vector<std::unique_ptr<TTableOptimizerBase>> fItems;
  int64_t fOffset = 0;
  int64_t fSubOffset = 0;
  TStream* fStreamDest = nullptr;
  TRecursiveRefs fRecursiveRefs;
  bool fDummyMode = false;
};

}  // namespace quillane
