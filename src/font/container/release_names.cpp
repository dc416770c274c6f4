// Release names: the PostScript glyph names an exported font carries, made
// from code points (the glyph list for new fonts, else "uni"/"u" and upper-
// case hexadecimal), and the basic names the font proposes for a glyph at a
// list position.
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/code_page_1252.h"
#include "rtl/streams.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

// Covers the private area of the Basic Multilingual Plane only; U+F0000 does not count as private
// use here.
bool IsPrivateUse(int32_t aCodepoint) { return aCodepoint >= 0xE000 && aCodepoint <= 0xF8FF; }

// A code point a release name can stand for.
bool IsNameableCodepoint(int32_t aCodepoint) { return IsValidScalarValue(aCodepoint) && !IsPrivateUse(aCodepoint); }

// At least four upper-case hexadecimal digits.
std::string Hex(int32_t aCodepoint) {
  char text[16];
  // Four is a minimum, not a fixed width: 0x41 gives "0041" and 0x1F600 gives "1F600".
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(aCodepoint));
  return text;
}

// The glyphs whose composite release names are being made, so that members
// placing each other in a cycle (a damaged font) end instead of recursing.
thread_local std::unordered_set<const TGlyphContainer*> tNamingComposites;

// Marks a glyph as being named for as long as the scope lives. A scope for a glyph that is already
// marked reports Entered() as false and leaves the mark alone on destruction, so the outer scope
// keeps its protection until it ends. Copying is deleted because a copy would erase the mark a
// second time, possibly too early.
class TCompositeNamingScope {
 public:
  explicit TCompositeNamingScope(const TGlyphContainer* aGlyph)
      : fGlyph(aGlyph), fEntered(tNamingComposites.insert(aGlyph).second) {}
  TCompositeNamingScope(const TCompositeNamingScope&) = delete;
  TCompositeNamingScope& operator=(const TCompositeNamingScope&) = delete;
  ~TCompositeNamingScope() {
    if (fEntered) tNamingComposites.erase(fGlyph);
  }
  bool Entered() const { return fEntered; }

 private:
  const TGlyphContainer* fGlyph;
  bool fEntered;
};

// The release name an unmapped glyph gets from the code points of its
// ligature components; empty when a component stands for none.
std::string LigatureReleaseName(TGlyphContainer& aGlyph) {
  const TComplexGlyphName name(aGlyph.Name());
  TFontContainer& font = *aGlyph.FontContainer();
  std::string result;
  bool running = false;
  const auto append = [&result](const std::string& aPart) {
    if (!result.empty()) result += "_";
    result += aPart;
  };
  for (int32_t i = 0; i < name.Ligatures().Count(); ++i) {
    const std::string component = name.LigatureWithoutSuffix(i);
    int32_t codepoint = -1;
    TGlyphContainer* other = nullptr;
    // The code point is sought in three steps: from the font's glyph of that name, from the
    // component name without its suffix, and last from the component as it is written. The first
    // valid one is taken.
    if (font.GlyphByNameEx(component, &aGlyph, other)) codepoint = other->PreferredCodePoint();
    if (!IsValidScalarValue(codepoint)) codepoint = CodepointOfGlyphName(component);
    if (!IsValidScalarValue(codepoint)) codepoint = CodepointOfGlyphName(name.Ligatures()[i]);
    // One component without a usable code point gives up the whole name, so the caller never gets
    // a partial one.
    if (!IsNameableCodepoint(codepoint)) return std::string();
    const std::string aglName = GlyphNameFromAGL(codepoint);
    // List names of up to five characters are used as they are; longer ones give way to the
    // hexadecimal form. Components U+0041, U+0915 and U+0937 give "A_uni09150937".
    if (!aglName.empty() && aglName.size() <= 5) {
      append(aglName);
      running = false;
    } else if (codepoint > 0xFFFF) {
      append("u" + Hex(codepoint));
      running = false;
    } else {
      // Neighbouring components of the Basic Multilingual Plane share one
      // "uni" token.
      if (!running) append("uni");
      // Added without append(), which would put an underscore between the digits of one "uni"
      // token.
      result += Hex(codepoint);
      running = true;
    }
  }
  if (!result.empty() && name.SuffixList().Count() > 0) result += "." + name.Suffixes();
  return result;
}

}  // namespace

// Takes a list name of any length, unlike the ligature names. Without one, U+1F600 becomes
// "u1F600", and a code point up to U+FFFF gets "uni" and four digits. Empty for private use and
// invalid code points, which lets ReleaseName() try its other sources.
std::string ReleaseNameOfCodepoint(int32_t aCodepoint) {
  if (!IsNameableCodepoint(aCodepoint)) return std::string();
  std::string name = GlyphNameFromAGL(aCodepoint);
  if (!name.empty()) return name;
  return (aCodepoint > 0xFFFF ? "u" : "uni") + Hex(aCodepoint);
}

// Tries the sources in order: the code point of a mapped glyph or the ligature components of an
// unmapped one, then the composite members, and last the glyph's own name, sanitized.
std::string TGlyphContainer::ReleaseName() {
  std::string result;
  if (IsMapped()) {
    const int32_t codepoint = PreferredCodePoint();
    if (codepoint == 0) return ".null";
    if (codepoint == 13) return "nonmarkingreturn";
    result = ReleaseNameOfCodepoint(codepoint);
  } else {
    result = LigatureReleaseName(*this);
  }
  if (result.empty()) {
    result = CompositeReleaseName();
    // A composite name is kept only if it is shorter than the glyph's own name, or if the glyph
    // has none.
    if (!fName.empty() && Utf16Length(result) >= Utf16Length(fName)) result.clear();
  }
  if (result.empty()) result = SanitizeGlyphName(fName);
  return result;
}

// Builds a name from the glyphs the main outline places, in element order. It calls ReleaseName()
// of members without a usable code point, which can come back here; the naming scope ends such a
// cycle with an empty string.
std::string TGlyphContainer::CompositeReleaseName() {
  const TOutlineBase* outline = MainOutline();
  if (outline == nullptr || !outline->HasComposites()) return std::string();
  const TCompositeNamingScope scope(this);
  if (!scope.Entered()) return std::string();
  std::vector<TGlyphContainer*> members;
  for (const TOutlineElement* element : outline->Elements()) {
    const TOutlineComponent* component = element->AsComponent();
    if (component != nullptr && component->Component().GetGlyph() != nullptr)
      members.push_back(component->Component().GetGlyph());
  }
  if (members.empty()) return std::string();
  std::string parts;
  std::string run = "uni";
  // The joined "uni" form needs two or more members, all of them nameable and within the Basic
  // Multilingual Plane.
  bool plain = members.size() >= 2;
  for (size_t i = 0; i < members.size(); ++i) {
    TGlyphContainer* member = members[i];
    const int32_t codepoint = member->PreferredCodePoint();
    std::string part;
    if (!IsNameableCodepoint(codepoint)) {
      part = TComplexGlyphName(member->ReleaseName()).GlyphNameWithoutSuffix();
      plain = false;
    } else {
      part = "u" + Hex(codepoint);
      if (codepoint > 0xFFFF)
        plain = false;
      else
        run += Hex(codepoint);
    }
    if (i > 0) parts += "_";
    parts += part;
  }
  // Both forms are built side by side and the "uni" one wins unless it is longer. For U+0041 and
  // U+0301, "u0041_u0301" and "uni00410301" both have 11 characters, so the latter is returned.
  std::string result = plain && parts.size() >= run.size() ? run : parts;
  // A single member would otherwise yield just that member's code point name; the ending marks it
  // as a variant, as in "u0041.alt".
  if (members.size() == 1) result += ".alt";
  return result;
}

std::string TFontContainer::GenerateGlyphNameBasic(int32_t aIndex) {
  TGlyphContainer* glyph = Glyph(aIndex);
  const TGlyphLayerMaster* master = glyph->Layers().DefaultMaster();
  const int32_t codepoint = glyph->PreferredCodePoint();
  // The names tied to a list position apply only to unmapped glyphs. Position 0 is ".notdef"
  // whatever it draws, while positions 1 and 2 must also be without outlines and have a zero or a
  // positive advance, respectively.
  if (master != nullptr && codepoint < 0) {
    if (aIndex == 0) return ".notdef";
    if (!master->Outline().HasOutlines()) {
      const int32_t advance = master->Metrics().IntValueAW();
      if (aIndex == 1 && advance == 0) return ".null";
      if (aIndex == 2 && advance > 0) return "nonmarkingreturn";
    }
  }
  if (codepoint >= 0) return GlyphNameOfCodepoint(codepoint);
  return std::string();
}

// Complements GenerateGlyphNameBasic() for unmapped glyphs: the name comes from the elements of
// the default master's outline. A mapped glyph, or one without a default master, gets an empty
// string.
std::string TFontContainer::GenerateGlyphNameBasicCo(int32_t aIndex) {
  TGlyphContainer* glyph = Glyph(aIndex);
  const TGlyphLayerMaster* master = glyph->Layers().DefaultMaster();
  if (glyph->PreferredCodePoint() >= 0 || master == nullptr) return std::string();
  return master->Outline().Elements().GenerateGlyphName();
}

// Writes one line per character entry, the hexadecimal code point, a semicolon and the glyph name
// in code page 1252, ended by CR LF. The whole text is built in memory first and saved in one
// call.
void TFontContainer::StoreCodepointGlyphNamePairs(const std::string& aFilename) {
  std::string text;
  for (int32_t i = 0; i < fCharacters->Count(); ++i) {
    const TCharacterContainer& entry = fCharacters->GetItem(i);
    const int64_t codepoint = entry.Codepoint();
    const std::string& name = entry.Glyph()->Name();
    if (name.empty() || codepoint < 32 || IsPrivateUse(static_cast<int32_t>(codepoint))) continue;
    const std::string hex = Hex(static_cast<int32_t>(codepoint));
    // A name that merely spells out its code point, such as "uni0915" for U+0915, adds nothing to
    // the pair and is left out.
    if (name == "uni" + hex) continue;
    text += hex + ";" + Utf8ToCp1252(name) + "\r\n";
  }
  SaveToFileAtomically(aFilename, text.data(), text.size());
}

}  // namespace quillane
