// Cursive attachment (GPOS lookup type 3): the exit point of one glyph joins
// the entry point of the next. All entry and exit anchors belong to the
// font's one entry/exit anchor class: a glyph's exit anchor is that class's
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

  // CursivePos format 1; other formats read nothing.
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
  }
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
