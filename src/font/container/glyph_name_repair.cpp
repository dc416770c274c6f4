// Glyph-name repair before a font is written: release names in place,
// PostScript-safe names, replacements for empty and over-long names, and
// numbering that makes every name unique (case-sensitive).
#include <string>
#include <unordered_set>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

constexpr size_t kMaxGlyphNameLength = 63;

// 1 to 63 UTF-16 units.
bool IsValidGlyphNameLength(const std::string& aName) {
  return !aName.empty() && Utf16Length(aName) <= kMaxGlyphNameLength;
}

// UniqueNameInList, then the name joins the set.
std::string AddUniqueName(std::unordered_set<std::string>& aTaken, const std::string& aName) {
  std::string name = UniqueNameInList(aTaken, aName);
  aTaken.insert(name);
  return name;
}

// Keeps a font's glyph-name index open for its lifetime.
class TGlyphNameIndexScope {
 public:
  explicit TGlyphNameIndexScope(TFontContainer& aFont) : fFont(aFont) { fFont.BeginGlyphNameIndex(); }
  ~TGlyphNameIndexScope() { fFont.EndGlyphNameIndex(); }
  TGlyphNameIndexScope(const TGlyphNameIndexScope&) = delete;
  TGlyphNameIndexScope& operator=(const TGlyphNameIndexScope&) = delete;

 private:
  TFontContainer& fFont;
};

}  // namespace

std::string UniqueNameInList(const std::unordered_set<std::string>& aTaken, const std::string& aName) {
  if (aTaken.count(aName) == 0) return aName;
  for (int32_t k = 1;; ++k) {
    std::string candidate = aName + "." + std::to_string(k);
    if (aTaken.count(candidate) == 0) return candidate;
  }
}

void TFontContainer::ForceValidPostScriptNames(bool aAsCFF) {
  // The names stay in glyph order; the set only answers which are taken.
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(GlyphCount()));
  std::unordered_set<std::string> taken;
  taken.reserve(static_cast<size_t>(GlyphCount()));
  // An unmapped glyph's release name looks up its ligature components by
  // name: through the index, not a search of every glyph each.
  TGlyphNameIndexScope index(*this);
  bool notdef = false;
  int32_t counter = 1;
  for (TGlyphContainer* glyph : *fGlyphs) {
    std::string name;
    if (!notdef && glyph->Name() == ".notdef") {
      notdef = true;
      name = ".notdef";
    } else if (fIsSymbol) {
      name = SanitizeGlyphName(glyph->Name());
    } else {
      name = glyph->ReleaseName();
    }
    if (aAsCFF) name = SanitizePostScriptName(name);
    if (name.empty()) name = Format("_%d", {counter++});
    names.push_back(AddUniqueName(taken, name));
  }
  for (int32_t i = 0; i < GlyphCount(); ++i) Glyph(i)->fName = names[static_cast<size_t>(i)];
}

void TFontContainer::ForceValidNames() {
  UpdateIndexes();
  for (TGlyphContainer* glyph : *fGlyphs) {
    glyph->fName = SanitizePostScriptName(glyph->fName);
    if (glyph->fName.empty()) glyph->fName = Format("Glyph.%.3d", {glyph->GlyphIndex()});
  }
  std::unordered_set<std::string> names;
  names.reserve(static_cast<size_t>(GlyphCount()));
  // Mapped glyphs first, so that they keep their names against unmapped ones.
  for (const bool mapped : {true, false}) {
    for (TGlyphContainer* glyph : *fGlyphs)
      if (glyph->IsMapped() == mapped) glyph->fName = AddUniqueName(names, glyph->fName);
  }
  fFeatureSet->ForceValidNames();
}

void TFontContainer::ForceBasicUniqueGlyphNames() {
  TUniqueNameList names;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    TGlyphContainer* glyph = Glyph(i);
    glyph->SetName(Trim(glyph->Name()));
    std::string name = glyph->Name();
    if (!IsValidGlyphNameLength(name)) name = GenerateGlyphNameBasic(i);
    if (IsValidGlyphNameLength(name)) glyph->SetName(names.ForceUniqueName(name));
  }
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    TGlyphContainer* glyph = Glyph(i);
    if (IsValidGlyphNameLength(Trim(glyph->Name()))) continue;
    std::string name = GenerateGlyphNameBasicCo(i);
    if (!IsValidGlyphNameLength(name)) {
      name = glyph->ReleaseName();
      if (Utf16Length(name) > kMaxGlyphNameLength) name = Utf16Left(name, kMaxGlyphNameLength);
      if (name.empty()) name = Format("%s%d", {std::string("glyph"), i});
    }
    glyph->SetName(names.ForceUniqueName(name));
  }
}

std::string TFontContainer::ForceUniqueGlyphName(const TGlyphContainer* aGlyph, std::string aName) {
  UpdateIndexes();
  if (aName.empty()) aName = Format("Glyph.%.3d", {aGlyph->GlyphIndex()});
  TGlyphContainer* other = nullptr;
  if (!GlyphByNameEx(aName, aGlyph, other)) return aName;
  std::string base;
  int32_t number = 0;
  if (!SplitNumericSuffix(aName, base, number)) {
    base = aName;
    number = 0;
  }
  do {
    ++number;
    aName = Format("%s.%.3d", {base, number});
  } while (GlyphByName(aName, other));
  return aName;
}

void TFontContainer::ClearGlyphNames() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetName(std::string());
}

}  // namespace quillane
