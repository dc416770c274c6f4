// What the value-holding GPOS lookups share when they take over the values
// of one master from a lookup of another font.
#pragma once

#include "font/primitives/gpos_value.h"

namespace quillane {

class TFontMaster;
class TGlyphClass;
class TOpenTypeFeatureSet;

// The class of aSet's font that stands for a class of another font, named
// like it: a single-glyph class by its glyph's name, else the class of the
// same name, else a new class of that name holding this font's glyphs of the
// source's glyph names. Nil when a glyph name is missing here (nothing is
// created then).
TGlyphClass* ResolveImportedClass(TOpenTypeFeatureSet& aSet, const TGlyphClass& aSource);

// A layer for every master of the font, none interpolated: the layers of a
// rule made by an import.
void ForceAllMasters(TGPOSValueLayers& aLayers);

// aTarget's layer of aDstMaster (made when missing, not interpolated) takes
// aSource's value at aSrcMaster.
void ImportMasterValue(TGPOSValueLayers& aTarget, TFontMaster* aDstMaster, TGPOSValueLayers& aSource,
                       TFontMaster* aSrcMaster);

}  // namespace quillane
