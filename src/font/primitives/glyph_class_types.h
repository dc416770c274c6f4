// The enumerations the layout model's glyph classes carry: where a class
// comes from, its deletion flags and the flags of a class clean-up.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "rtl/enum_set.h"

namespace quillane {

// The layout model marks single-glyph classes gcsSingle, classes built from
// a font's glyph lists gcsFont and its built-in "class0" gcsSystem.
enum TGlyphClassSource : uint8_t { gcsUndefined, gcsAuto, gcsFont, gcsUser, gcsSingle, gcsGDEF, gcsSystem };

enum TGlyphClassFlag : uint8_t { kgfMarkedForDeletion, kgfHasGlyphsDeleting, kgfMarkedForDeletionFull };
using TGlyphClassFlags = TEnumSet<TGlyphClassFlag>;

class TGlyphClass;
// Glyph classes by identity: those a pass drops everywhere at once.
using TGlyphClassSet = std::unordered_set<const TGlyphClass*>;

enum TGlyphClassCleanFlag : uint8_t { gcfSingleOnly, gcfDeleteMarked, gcfEmpty };
using TGlyphClassCleanFlags = TEnumSet<TGlyphClassCleanFlag>;

}  // namespace quillane
