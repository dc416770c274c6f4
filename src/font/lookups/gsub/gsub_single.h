// Single substitution (GSUB lookup type 1): one glyph replaced by another. A
// class rule maps its input class to its output class glyph by glyph when
// both hold the same number of glyphs (more than one), and every input
// glyph to the output class's first glyph otherwise. Written as format 1
// (one delta) when every pair shares its delta, else as format 2.
#pragma once

#include <cstdint>

#include "font/lookups/gsub/gsub_simple.h"

namespace quillane {

class TGSUBSingleLookupSub;
using TGSUBSingleLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBSingleLookupSub>;

class TGSUBSingleLookupSub : public TAbstractGSUBSimpleLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBSingleLookupSub, TGSUBSingleLookupSubMeta)
 public:
  using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

  // The glyph-level pairs of all rules, the first pair of an input glyph
  // kept, sorted by input glyph.
  void GetFlatList(TFlatItemList& aList) const;
  // Some rule lists the glyph in its input class.
  bool IncludesGlyph(const TGlyphContainer* aGlyph) const;

  // Formats 1 and 2; any other raises "Unknown Single Substitution Table
  // format". Format 1 adds the delta modulo 65,536 (one class rule for three
  // or more pairs); pairs naming a glyph the font does not hold are left
  // out, counted for the reader's warning.
  void LoadFromFontStream(TStream& aStream) override;
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  int32_t FullItemCount() const override;
  // The first rule whose input class holds the glyph replaces it: by the
  // output glyph at the same position when the output class has several and
  // that position, else by the output class's first glyph.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) override;
  bool SuggestsGlyphNames() const override { return true; }
  int32_t MarkGlyphFlags() override;
  // The code points of every input glyph go to the glyph it becomes.
  void MoveCodepoints() override;
  // Runs of three or more rules whose input and output glyph indexes both
  // go up by one become one class rule ("SingleClass" classes).
  void BuildAutoClasses() override;

 private:
  void ReadFormat1(TStream& aStream, int64_t aStart);
  void ReadFormat2(TStream& aStream, int64_t aStart);
  // Appends a class rule, the classes merged into the class list (new ones
  // named after aPrefix).
  TGSUBSimpleItem& InsertClassRule(int32_t aIndex, std::unique_ptr<TGlyphClass> aInput,
                                   std::unique_ptr<TGlyphClass> aOutput, const char* aPrefix);
};

class TGSUBSingleLookup;
using TGSUBSingleLookupMeta =
    TFeatureSetLookupClassOf<TGSUBSingleLookup, TGSUBSimpleLookupClass<11, TGSUBSingleLookupSub>>;

class TGSUBSingleLookup : public TAbstractGSUBSimpleLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBSingleLookup, TGSUBSingleLookupMeta)
 public:
  using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
};

}  // namespace quillane
