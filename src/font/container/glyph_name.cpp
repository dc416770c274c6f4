/*
 * Cuts glyph names into components, script and suffixes, joins them again, numbers repeated names
 * and reads case and height information from the names of a font's glyphs. The parsing types cut
 * at the first dot before they look for a hyphen, so a hyphen behind the dot belongs to the
 * suffix. TComplexGlyphName keeps the parts in string lists that its methods edit, and GlyphName
 * builds the text from their present state, while Name keeps the text it was made from. The
 * TFontContainer methods at the end use these parts to look up related glyphs.
 */
#include "font/container/glyph_name.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

// TComplexGlyphName compares these exactly, TGlyphNameBaseSuffix without regard to case: "a.SMCP"
// has a cap suffix only for the latter.
constexpr std::array<std::string_view, 6> kCapSuffixes = {"c2sc", "smcp", "c2pc", "pcap", "pc", "sc"};

void SplitInto(TStringList& aList, char aDelimiter, const std::string& aText) {
  aList.Clear();
  // An empty text must leave no parts rather than one empty part, as callers take a Count of 0 to
  // mean that there is no base or no suffix.
  if (aText.empty()) return;
  aList.SetDelimiter(aDelimiter);
  aList.SetDelimitedText(aText);
}

// Empty parts still get their separator, so "a__b", split into "a", "" and "b", joins to the same
// text again.
std::string Join(const TStringList& aList, const char* aSeparator) {
  std::string result;
  for (int32_t i = 0; i < aList.Count(); ++i) {
    if (i > 0) result += aSeparator;
    result += aList[i];
  }
  return result;
}

// Text before and after the first aSeparator; without it all is head.
void SplitAtFirst(const std::string& aText, char aSeparator, std::string& aHead, std::string& aTail) {
  const size_t at = aText.find(aSeparator);
  if (at == std::string::npos) {
    aHead = aText;
    aTail.clear();
    return;
  }
  // (Assigned in place: no string is made between, as every glyph name
  // of an import is split.)
  aHead.assign(aText, 0, at);
  // aText must not be the string passed as aHead, because the head is already written when the
  // tail is read from aText.
  aTail.assign(aText, at + 1);
}

// Accepts the null of a failed lookup; after a true answer the caller may read aInfo without a
// test of its own.
bool IsLowercaseLetter(const TUnicodeMapping* aInfo) {
  return aInfo != nullptr && aInfo->GeneralCategory == gcLowercaseLetter;
}

}  // namespace

// ---- TComplexGlyphName

TComplexGlyphName::TComplexGlyphName(const std::string& aGlyphName) {
  fLigatures.SetCaseSensitive(true);
  fSuffixes.SetCaseSensitive(true);
  fName = Trim(aGlyphName);
  // For "_part" only fName is set, so Base and GlyphName return empty text.
  if (!fName.empty() && fName[0] == '_') return;
  std::string rest = fName;
  // The suffixes go first, then the script, and what is left is the base. "lam_alef-ar.fina" gives
  // "fina", then "ar", then "lam" and "alef"; ".notdef" gives the suffix "notdef" and no
  // component.
  if (const size_t dot = rest.find('.'); dot != std::string::npos) {
    SplitInto(fSuffixes, '.', rest.substr(dot + 1));
    rest.resize(dot);
  }
  if (const size_t dash = rest.find('-'); dash != std::string::npos) {
    fScript = rest.substr(dash + 1);
    rest.resize(dash);
  }
  SetBase(rest);
}

std::string TComplexGlyphName::Base() const { return Join(fLigatures, "_"); }

void TComplexGlyphName::SetBase(const std::string& aValue) { SplitInto(fLigatures, '_', aValue); }

std::string TComplexGlyphName::Suffixes() const { return Join(fSuffixes, "."); }

std::string TComplexGlyphName::ToGlyphName(const std::string& aBase, const std::string& aScript,
                                           const std::string& aSuffix) {
  // A separator is written only along with a part that is not empty, so "a.", which has no suffix
  // after parsing, comes back as "a".
  std::string result = aBase;
  if (!aScript.empty()) result += "-" + aScript;
  if (!aSuffix.empty()) result += "." + aSuffix;
  return result;
}

std::string TComplexGlyphName::GlyphName() const { return ToGlyphName(Base(), fScript, Suffixes()); }

std::string TComplexGlyphName::GlyphNameWithoutSuffix() const { return ToGlyphName(Base(), fScript, ""); }

std::string TComplexGlyphName::GlyphNameWithoutLastSuffix() const {
  std::string result = GlyphNameWithoutSuffix();
  // Comparing i + 1 with Count stops before the last suffix and also copes with an empty list:
  // "a.sc.ss01" gives "a.sc", and "a" stays "a".
  for (int32_t i = 0; i + 1 < fSuffixes.Count(); ++i) result += "." + fSuffixes[i];
  return result;
}

std::string TComplexGlyphName::LigatureWithoutSuffix(int32_t aIndex) const {
  return ToGlyphName(fLigatures[aIndex], fScript, "");
}

std::string TComplexGlyphName::LigatureWithSuffix(int32_t aIndex) const {
  return ToGlyphName(fLigatures[aIndex], fScript, Suffixes());
}

bool TComplexGlyphName::HasCapSuffix() const {
  return std::any_of(fSuffixes.begin(), fSuffixes.end(), [](const std::string& suffix) {
    return std::find(kCapSuffixes.begin(), kCapSuffixes.end(), suffix) != kCapSuffixes.end();
  });
}

std::string TComplexGlyphName::LastSuffix() const {
  return fSuffixes.Count() > 0 ? fSuffixes[fSuffixes.Count() - 1] : std::string();
}

bool TComplexGlyphName::LastSuffixEquals(const std::string& aSuffix) const {
  // Without the Count test an empty list would answer true, since IndexOf gives -1 and Count() - 1
  // is -1 too.
  return fSuffixes.Count() > 0 && fSuffixes.IndexOf(aSuffix) == fSuffixes.Count() - 1;
}

bool TComplexGlyphName::RemoveSuffix(const std::string& aSuffix) {
  const int32_t at = fSuffixes.IndexOf(aSuffix);
  if (at < 0) return false;
  fSuffixes.Delete(at);
  return true;
}

void TComplexGlyphName::RemoveLastSuffix() {
  if (fSuffixes.Count() > 0) fSuffixes.Delete(fSuffixes.Count() - 1);
}

bool TComplexGlyphName::TrimSuffixes(const std::string& aSuffix) {
  // For "a.x.sc.ss01" and "sc" the position is 1, and suffixes are deleted from the end until one
  // is left: "a.x".
  const int32_t at = fSuffixes.IndexOf(aSuffix);
  if (at < 0) return false;
  while (fSuffixes.Count() > at) fSuffixes.Delete(fSuffixes.Count() - 1);
  return true;
}

bool TComplexGlyphName::BaseRemoveTail(const std::string& aPart) {
  if (fLigatures.Count() != 1) return false;
  const std::string& base = fLigatures[0];
  // The length test comes first so that the subtraction cannot wrap below zero; it also keeps the
  // component from becoming empty.
  if (base.size() <= aPart.size() || base.compare(base.size() - aPart.size(), aPart.size(), aPart) != 0) return false;
  fLigatures.Put(0, base.substr(0, base.size() - aPart.size()));
  return true;
}

void TComplexGlyphName::ReverseLigatures() {
  for (int32_t i = 0, j = fLigatures.Count() - 1; i < j; ++i, --j) fLigatures.Exchange(i, j);
}

bool TComplexGlyphName::AddGlyph(const std::string& aName) {
  const TComplexGlyphName other(aName);
  if (other.fScript != fScript) {
    // Tested before anything is changed, so a refusal leaves this name as it was.
    if (!fScript.empty() && !other.fScript.empty()) return false;
    if (fScript.empty()) fScript = other.fScript;
  }
  for (const std::string& suffix : other.fSuffixes) {
    if (fSuffixes.IndexOf(suffix) < 0) fSuffixes.Add(suffix);
  }
  // Components may repeat where suffixes may not: "f.liga" with "f.liga" added becomes "f_f.liga".
  for (const std::string& component : other.fLigatures) fLigatures.Add(component);
  return true;
}

bool TComplexGlyphName::ExpandLigatures() {
  // All names are collected before the first change, so that each early return leaves the object
  // intact. The lookup also needs fScript, which is cleared only afterwards.
  std::vector<std::string> names;
  for (int32_t i = 0; i < fLigatures.Count(); ++i) {
    TIntegerList codepoints;
    if (!GlyphNameToCodepoints(LigatureWithoutSuffix(i), codepoints)) return false;
    for (const int32_t codepoint : codepoints) {
      std::string name = GlyphNameOfCodepoint(codepoint);
      if (name.empty()) return false;
      names.push_back(std::move(name));
    }
  }
  fLigatures.Clear();
  fScript.clear();
  for (const std::string& name : names) {
    TGlyphNameBaseSuffix parts;
    parts.FromGlyphName(name);
    fLigatures.Add(parts.Base);
    // The script now comes from the new names, and the first one that has a script decides.
    if (fScript.empty()) fScript = parts.Script;
    // Goes behind the suffixes already there as a single entry, even when it has dots inside.
    if (!parts.SuffixHa.empty()) fSuffixes.Add(parts.SuffixHa);
  }
  return true;
}

bool TComplexGlyphName::ToUpperCase() {
  if (fLigatures.Count() == 0) return false;
  // The script takes part in the lookup but the suffixes do not, so a suffixed name is judged by
  // its plain letter.
  const int32_t codepoint = CodepointOfGlyphName(LigatureWithoutSuffix(0));
  if (!IsValidScalarValue(codepoint)) return false;
  const TUnicodeMapping* info = UnicodeCodePointInfo(codepoint);
  if (!IsLowercaseLetter(info)) return false;
  const TComplexGlyphName upper(GlyphNameOfCodepoint(info->UppercaseMapping));
  const std::string base = upper.Base();
  // Without a name for the upper-case letter nothing has been changed yet, and the component stays
  // as it is.
  if (base.empty()) return false;
  fLigatures.Put(0, base);
  // Only the first suffix is tested: "i.dotaccent.sc" becomes "Idotaccent.sc", while
  // "i.sc.dotaccent" becomes "I.sc.dotaccent".
  if (base == "I" && fSuffixes.Count() > 0 && fSuffixes[0] == "dotaccent") {
    fSuffixes.Delete(0);
    SetBase("Idotaccent");
  }
  return true;
}

// ---- TGlyphNameBaseSuffix and TGlyphNameAndSuffix

void TGlyphNameBaseSuffix::FromGlyphName(const std::string& aGlyphName) {
  Name = aGlyphName;
  std::string head;
  // The dot is cut before the hyphen, so "a-b.c-d" gives Base "a", Script "b" and SuffixHa "c-d".
  SplitAtFirst(aGlyphName, '.', head, SuffixHa);
  SplitAtFirst(head, '-', Base, Script);
}

bool TGlyphNameBaseSuffix::HasSuffix(const std::string& aSuffix) const {
  if (SuffixHa.empty()) return false;
  TStringList suffixes;
  SplitInto(suffixes, '.', SuffixHa);
  // Whole parts are compared, so "sc" is not found in "a.smsc".
  return std::any_of(suffixes.begin(), suffixes.end(),
                     [&aSuffix](const std::string& suffix) { return SameText(suffix, aSuffix); });
}

bool TGlyphNameBaseSuffix::HasCapSuffix() const {
  return std::any_of(kCapSuffixes.begin(), kCapSuffixes.end(),
                     [this](std::string_view suffix) { return HasSuffix(std::string(suffix)); });
}

bool TGlyphNameBaseSuffix::BaseEndsWithComb() const {
  // The length test rules out a bare "comb" and keeps size() - 4 from wrapping, as a UTF-8 text
  // has at least as many bytes as UTF-16 units.
  return Utf16Length(Base) >= 5 && Base.compare(Base.size() - 4, 4, "comb") == 0;
}

void TGlyphNameAndSuffix::FromGlyphName(const std::string& aGlyphName) {
  const size_t dot = aGlyphName.find('.');
  // Without a dot the length is npos, which takes the whole name.
  Name = aGlyphName.substr(0, dot);
  Suffix = dot == std::string::npos ? std::string() : aGlyphName.substr(dot);
}

// ---- TLigatureDefinition

TLigatureDefinition::TLigatureDefinition(const std::string& aDefinition) {
  fComponents.SetCaseSensitive(true);
  const std::string text = Trim(aDefinition);
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    fGlyphName = text;
    return;
  }
  fGlyphName = Trim(std::string_view(text).substr(0, equals));
  // An empty right side, as in "f_i=", gives no components, just like a text without "=".
  SplitInto(fComponents, '+', text.substr(equals + 1));
  for (int32_t i = 0; i < fComponents.Count(); ++i) fComponents.Put(i, Trim(fComponents[i]));
}

// ---- TUniqueNameList

// The names handed out are kept in the order given: a sorted list would
// move half of its entries for every name of a font with tens of
// thousands of glyphs. Whether a name was handed out is answered by the
// counters, which hold every name handed out.
TUniqueNameList::TUniqueNameList() { SetCaseSensitive(true); }

std::string TUniqueNameList::ForceUniqueName(const std::string& aName) {
  constexpr size_t kMaxLength = 63;
  // Every name added to the list also gets a counter, including the numbered ones, so asking for
  // "a.1" after it was handed out gives "a.1.1".
  if (fCounters.find(aName) == fCounters.end()) {
    Add(aName);
    fCounters[aName] = 0;
    return aName;
  }
  int32_t n = fCounters[aName];
  std::string name = aName;
  std::string candidate;
  do {
    ++n;
    const std::string suffix = "." + std::to_string(n);
    // A name of 63 characters is cut to 61 for ".1" and to 60 once the number has two digits.
    // Names that become equal by the cut are told apart by the loop, which counts on until the
    // candidate is free.
    if (Utf16Length(name) + suffix.size() > kMaxLength) name = Utf16Left(name, kMaxLength - suffix.size());
    candidate = name + suffix;
  } while (fCounters.find(candidate) != fCounters.end());
  // Stored under the name asked for, not the cut one, so the next request for it continues after n
  // instead of trying the used numbers again.
  fCounters[aName] = n;
  Add(candidate);
  fCounters[candidate] = 0;
  return candidate;
}

// ---- the font's name information

TGlyphNameExtendedInfo TFontContainer::GetGlyphNameInfo(const std::string& aName) {
  TGlyphNameExtendedInfo result;
  result.GlyphName = aName;
  std::string head;
  std::string suffixText;
  SplitAtFirst(aName, '.', head, suffixText);
  TStringList components;
  components.SetCaseSensitive(true);
  SplitInto(components, '_', head);
  std::vector<std::string> otherCase;
  for (const std::string& component : components) {
    std::string replacement = component;
    TGlyphContainer* glyph = nullptr;
    // A component that names no glyph in the font has no info: it is copied unchanged and does not
    // affect GNCase.
    const TUnicodeMapping* info = GlyphByName(component, glyph) ? UnicodeCodePointInfo(glyph->FirstCodePoint()) : nullptr;
    TGlyphContainer* other = nullptr;
    if (info != nullptr && info->GeneralCategory == gcUppercaseLetter) {
      if (result.GNCase == gncUndefined) result.GNCase = gncUpper;
      // Once the case is gncMixed it stays so, as neither branch tests for that value. "a_B" goes
      // from gncLower to gncMixed.
      if (result.GNCase == gncLower) result.GNCase = gncMixed;
      if (GlyphByCodepoint(info->LowercaseMapping, other)) replacement = other->Name();
    } else if (IsLowercaseLetter(info)) {
      if (result.GNCase == gncUndefined) result.GNCase = gncLower;
      if (result.GNCase == gncUpper) result.GNCase = gncMixed;
      if (GlyphByCodepoint(info->UppercaseMapping, other)) replacement = other->Name();
    }
    otherCase.push_back(std::move(replacement));
  }
  result.Members = static_cast<int32_t>(otherCase.size());
  for (size_t i = 0; i < otherCase.size(); ++i) {
    if (i > 0) result.GNOtherCase += "_";
    result.GNOtherCase += otherCase[i];
  }
  if (!suffixText.empty()) result.GNOtherCase += "." + suffixText;
  return result;
}

namespace {

// The ink box of the glyph named aName at the place of aLayer; false when
// the font has no such glyph.
bool SuffixGlyphBox(TFontContainer& aFont, const std::string& aName, const TBaseGlyphLayer& aLayer,
                    TDoubleRect& aBox) {
  TGlyphContainer* glyph = nullptr;
  if (!aFont.GlyphByName(aName, glyph)) return false;
  // The instance owns the layer and has to live until the box is copied out.
  const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aLayer.BaseLayer());
  aBox = instance->Layer().Outline().BoundingBoxInk();
  return true;
}

int32_t RoundedCoordinate(double aValue) { return static_cast<int32_t>(Round(aValue)); }

}  // namespace

TGlyphMetrics TFontContainer::GetMetricsByGlyphName(const TBaseGlyphLayer& aLayer) {
  TGlyphMetrics result;
  result.Init();
  const TGlyphContainer* owner = aLayer.GetGlyph();
  if (owner == nullptr) return result;
  const TComplexGlyphName name(owner->Name());
  if (name.SuffixList().Count() == 0) return result;
  result.Suffix = name.Suffixes();
  const bool capSuffix = name.HasCapSuffix();
  TDoubleRect box;
  // The whole suffix text is looked up: for "a.sc.ss01" the glyph is "H.sc.ss01", and "h.sc.ss01"
  // serves as fallback because "sc" is a cap suffix.
  if (SuffixGlyphBox(*this, "H." + result.Suffix, aLayer, box) ||
      (capSuffix && SuffixGlyphBox(*this, "h." + result.Suffix, aLayer, box))) {
    result.SetCap(RoundedCoordinate(box.Bottom));
    result.SetBase(RoundedCoordinate(box.Top));
  }
  // With a cap suffix the "x" glyph is not consulted, so no x-height is set here.
  if (capSuffix) return result;
  if (SuffixGlyphBox(*this, "x." + result.Suffix, aLayer, box)) {
    result.SetX(RoundedCoordinate(box.Bottom));
    result.SetBase(RoundedCoordinate(box.Top));
  }
  return result;
}

TGlyphMetrics TFontContainer::GetMetricsByGlyphNameEx(const TBaseGlyphLayer& aLayer) {
  TGlyphMetrics result = GetMetricsByGlyphName(aLayer);
  // One height found through the suffix is enough to keep the font's default heights out of the
  // result.
  if (result.fMetricsOrigin.Contains(moSuffixCap) || result.fMetricsOrigin.Contains(moSuffixX)) return result;
  const std::unique_ptr<TMetricsInstance> metrics = fFontMasters->MetricsNeeded(*aLayer.BaseLayer());
  result.SetDefaultX(metrics->Metrics().xHeight());
  result.SetDefaultCap(metrics->Metrics().CapHeight());
  return result;
}

}  // namespace quillane
