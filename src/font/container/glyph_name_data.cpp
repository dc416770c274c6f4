/*
 * Proposes a name for a glyph from the substitutions recorded for it. Entries are added first,
 * SetSuffix then labels those added since its last call, and the sort puts preferred suffixes in
 * front. NameFromSubstitute and NameFromLigature take the first valid proposal in list order.
 * Sorting belongs after the last SetSuffix, because that method remembers a list position.
 */
#include "font/container/glyph_name_data.h"

#include <algorithm>

#include "font/container/glyph_container.h"
#include "font/container/glyph_name.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// The positional form among a name's suffixes: aFirst if one of them is
// aFirst, else aSecond if one is, else empty (case ignored).
std::string PositionalForm(const std::string& aName, const char* aFirst, const char* aSecond) {
  TGlyphNameBaseSuffix parts;
  parts.FromGlyphName(aName);
  if (parts.HasSuffix(aFirst)) return aFirst;
  if (parts.HasSuffix(aSecond)) return aSecond;
  return "";
}

// Lower ranks sort first. A listed suffix ranks by its position, an unlisted one at 100, and
// "aalt" at 10000, behind the unlisted ones.
int32_t SuffixPreference(const std::string& aSuffix) {
  if (aSuffix == "aalt") return 10000;
  for (size_t i = 0; i < PreferredFeatureSuffixes.size(); ++i)
    if (aSuffix == PreferredFeatureSuffixes[i]) return static_cast<int32_t>(i);
  return 100;
}

}  // namespace

TGNDSubst& TGlyphNameData::Items(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError();
  return *fList[static_cast<size_t>(aIndex)];
}

// Each entry has its own allocation, so the returned reference stays valid when fList grows or is
// sorted.
TGNDSubst& TGlyphNameData::AddFromSingle() { return *fList.emplace_back(std::make_unique<TGNDSubst>(true)); }

TGNDSubst& TGlyphNameData::AddFromLigature() { return *fList.emplace_back(std::make_unique<TGNDSubst>(false)); }

void TGlyphNameData::SetSuffix(const std::string& aSuffix) {
  // With fLastSuffixIndex at 1 and four entries, only entries 2 and 3 are looked at; one that
  // already has a suffix keeps it.
  for (int32_t i = fLastSuffixIndex + 1; i < Count(); ++i) {
    TGNDSubst& entry = *fList[static_cast<size_t>(i)];
    if (entry.Suffix().empty()) entry.SetSuffix(aSuffix);
  }
  fLastSuffixIndex = Count() - 1;
}

void TGlyphNameData::SortByPreferredPrefix() {
  std::stable_sort(fList.begin(), fList.end(),
                   [](const std::unique_ptr<TGNDSubst>& a, const std::unique_ptr<TGNDSubst>& b) {
                     const int32_t pa = SuffixPreference(a->Suffix());
                     const int32_t pb = SuffixPreference(b->Suffix());
                     if (pa != pb) return pa < pb;
                     return CompareStr(a->Suffix(), b->Suffix()) < 0;
                   });
}

// ---- proposals

TGlyphNameInfo TGNDSubst::NameFromSingle() const {
  TGlyphNameInfo result;
  if (fGlyphs.Count() != 1) return result;
  TGlyphNameBaseSuffix source;
  source.FromGlyphName(fGlyphs.Items(0)->Name());
  if (source.Base.empty()) return result;
  result.Base = source.Script.empty() ? source.Base : source.Base + "-" + source.Script;
  // The source glyph's own suffix wins over the entry's: "a.sc" with fSuffix "ss01" proposes "a"
  // and "sc".
  result.Suffix = source.SuffixHa.empty() ? fSuffix : source.SuffixHa;
  result.Valid = true;
  return result;
}

TGlyphNameInfo TGNDSubst::NameFromLigature() const {
  TGlyphNameInfo result;
  const int32_t count = fGlyphs.Count();
  if (count < 2) return result;
  const std::string firstForm = PositionalForm(fGlyphs.Items(0)->Name(), "init", "medi");
  const std::string lastForm = PositionalForm(fGlyphs.Items(count - 1)->Name(), "fina", "medi");
  std::string base;
  std::string script;
  std::string suffix;
  for (int32_t i = 0; i < count; ++i) {
    TGlyphNameBaseSuffix part;
    part.FromGlyphName(fGlyphs.Items(i)->Name());
    if (part.Base.empty()) return result;
    // The first script and the first suffix found among the components stand for the whole
    // ligature.
    if (script.empty()) script = part.Script;
    if (suffix.empty()) suffix = part.SuffixHa;
    base += (i > 0 ? "_" : "") + part.Base;
  }
  if (!script.empty()) base += "-" + script;
  // The forms at both ends decide: "lam-ar.init" and "alef-ar.fina" give "lam_alef-ar" with
  // "isol". Other pairs, such as medi and medi, keep the suffix found first.
  if (firstForm == "init" && lastForm == "medi")
    suffix = "init";
  else if (firstForm == "init" && lastForm == "fina")
    suffix = "isol";
  else if (firstForm == "medi" && lastForm == "fina")
    suffix = "fina";
  if (suffix.empty()) suffix = fSuffix;
  result.Base = base;
  result.Suffix = suffix;
  result.Valid = true;
  return result;
}

bool TGlyphNameData::AllowNameFrom() const {
  return ReboundStatus == rsRebound || (fGlyph != nullptr && fGlyph->Name().empty() && GeneratedBase.empty());
}

template <class Propose>
bool TGlyphNameData::Accept(Propose aPropose) {
  if (!AllowNameFrom()) return false;
  for (const auto& entry : fList) {
    const TGlyphNameInfo proposal = aPropose(*entry);
    if (!proposal.Valid) continue;
    // After a success AllowNameFrom answers false, as the status is no longer rsRebound and
    // GeneratedBase is not empty. The proposal method called first therefore has precedence.
    ReboundStatus = ReboundStatus == rsRebound ? rsReboundFound : rsFound;
    GeneratedBase = proposal.Base;
    GeneratedSuffix = proposal.Suffix;
    return true;
  }
  return false;
}

bool TGlyphNameData::NameFromSubstitute() {
  return Accept([](const TGNDSubst& aEntry) { return aEntry.NameFromSingle(); });
}

bool TGlyphNameData::NameFromLigature() {
  return Accept([](const TGNDSubst& aEntry) { return aEntry.NameFromLigature(); });
}

}  // namespace quillane
