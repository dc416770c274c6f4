// Cursive attachment (GPOS lookup type 3): the exit point of one glyph joins
// the entry point of the next. A subtable's entry and exit anchors belong to
// a cursive anchor class: the font's entry/exit class, or a further cursive
// class of its own where a font gives a glyph other entry or exit anchors
// in another cursive subtable. A glyph's exit anchor is that class's
// base-side anchor, its entry anchor the mark-side one. fBases lists the
// glyphs with an exit anchor, fMarks those with an entry anchor.
#pragma once

#include <memory>
#include <vector>

#include "font/lookups/gpos/mark_pos.h"

namespace quillane {

class TGPOSCursiveLookupSub;
using TGPOSCursiveLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSCursiveLookupSub>;

class TGPOSCursiveLookupSub : public TGPOSXXXLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSCursiveLookupSub, TGPOSCursiveLookupSubMeta)
 public:
  using TGPOSXXXLookupSub::TGPOSXXXLookupSub;

  // The cursive class of the subtable's anchors, the entry/exit class
  // unless the subtable has one of its own.
  TAnchorClass* AnchorClass() const;
  // nil or a class that is not cursive: the entry/exit class.
  void SetAnchorClass(TAnchorClass* aValue);

  // CursivePos format 1; other formats read nothing. The anchors go to the
  // first cursive class, the entry/exit class first, in which no glyph of
  // the subtable has other anchors on a side the subtable lists it on; to a
  // new cursive class of the subtable's own when there is none.
  void LoadFromFontStream(TStream& aStream) override;
  // Format 1: the exit and entry glyphs once each in one coverage; a glyph
  // listed on a side without an anchor there gets a NULL offset.
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  void BreakClass(TGlyphClass* aClass) override {
    BreakInList(fBases, aClass);
    BreakInList(fMarks, aClass);
  }
  void RemoveClasses(const TGlyphClassSet& aClasses) override {
    fBases.RemoveClasses(aClasses);
    fMarks.RemoveClasses(aClasses);
  }
  bool Matches(const TAbstractFeatureSetLookupSub& aSubTable) const override;
  void AddMatchHash(TMatchHash& aHash) const override {
    fBases.AddMatchHash(aHash);
    fMarks.AddMatchHash(aHash);
    aHash.Add(AnchorClass());
  }
  // The class of the same id in this set.
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;
  // In the form of generation 13 and later the class lists are followed by
  // the Int32 id of the anchor class (-1 the entry/exit class); an id the
  // set lacks or of a class that is not cursive reads as -1.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void DeleteMarkedGlyphs() override {
    fBases.DeleteMarkedGlyphs();
    fMarks.DeleteMarkedGlyphs();
  }
  void ReferenceAnchors() override;
  // Joins the glyph at the run index to the glyph before it: the exit
  // anchor of that one meets the entry anchor of this one. True once both
  // glyphs are listed, whether or not both anchors exist.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  // The glyphs with an entry anchor: ApplyAt acts at no other.
  std::shared_ptr<const void> StartGlyphs(const TScriptSegment& aSegment,
                                          std::vector<const TGlyphContainer*>* aGlyphs) override;

 private:
  struct TCursiveGlyphIndex;
  // The glyphs some class of fBases holds and those some class of fMarks
  // holds, checked against the classes after an edit of the layout model
  // and made again when they changed.
  std::shared_ptr<const TCursiveGlyphIndex> GlyphIndex(const TScriptSegment& aSegment);
  std::shared_ptr<TCursiveGlyphIndex> fGlyphIndex;
  // nil: the entry/exit class.
  TAnchorClass* fAnchorClass = nullptr;
};

class TGPOSCursiveLookup;
using TGPOSCursiveLookupMeta =
    TFeatureSetLookupClassOf<TGPOSCursiveLookup, TGPOSMarkLookupClass<7, TGPOSCursiveLookupSub>>;

class TGPOSCursiveLookup : public TAbstractGPOSLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSCursiveLookup, TGPOSCursiveLookupMeta)
 public:
  using TAbstractGPOSLookup::TAbstractGPOSLookup;
};

}  // namespace quillane
