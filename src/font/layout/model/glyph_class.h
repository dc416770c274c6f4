// TGlyphClass: a named, ordered list of glyphs of the layout model's font,
// through which every lookup item, rule, mark set and filter names its
// glyphs. A glyph may occur more than once; the glyphs are not owned.
//
// This holds what the OpenType building blocks read of a class so far: its
// glyphs, name, deletion flags and source.
#pragma once

#include <string>

#include "font/container/glyph_lists.h"
#include "font/primitives/glyph_class_types.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TOpenTypeFeatureSet;

class TGlyphClass : public TObjectEx {
  QUILLANE_CLASS(TGlyphClass, TObjectExClass)
 public:
  // No glyphs, no flags.
  TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource)
      : fFeatureSet(aFeatureSet), fSource(aSource) {}
  TGlyphClass(const TGlyphClass&) = delete;
  TGlyphClass& operator=(const TGlyphClass&) = delete;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  virtual std::string Name() const { return fName; }
  void SetName(std::string aValue) { fName = std::move(aValue); }
  TGlyphClassFlags Flags() const { return fFlags; }
  TGlyphClassSource Source() const { return fSource; }
  void SetSource(TGlyphClassSource aValue) { fSource = aValue; }
  TGlyphContainerList& Glyphs() { return fGlyphs; }
  const TGlyphContainerList& Glyphs() const { return fGlyphs; }

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  std::string fName;
  TGlyphClassFlags fFlags;
  TGlyphClassSource fSource = gcsUndefined;
  TGlyphContainerList fGlyphs;
};

}  // namespace quillane
