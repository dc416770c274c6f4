/*
 * Renames the glyphs of a font in one run, from the surest source of a name to the weakest.
 * AutoNameGlyphs records the old names in a TNewNames list and clears them, then gives out basic
 * names, passes those on to suffixed variants and tries the old names read as code points. Glyphs
 * still unnamed get a record of the substitution rules that produce them, and those records are
 * worked through until no more names come out. The glyph itself holds its new name, so an empty
 * name is the shared sign that it is still waiting, and the first name given stays.
 */
#include "font/container/auto_naming.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name_data.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/glyph_name_sources.h"
#include "font/layout/model/lookup_sub.h"
#include "font/lookups/gsub/gsub_ligature.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

// ---- TNewName

TNewName::TNewName(TNewNames* aParent, TGlyphContainer* aGlyph)
    : fParent(aParent), fGlyph(aGlyph), fOriginalName(aGlyph->Name()) {
  // Parsed once here, because SetBase compares the base and script of the old name again and
  // again.
  fOriginal.FromGlyphName(fOriginalName);
}

const std::string& TNewName::NewName() const { return fGlyph->Name(); }

void TNewName::SetNewName(std::string aValue) {
  if (aValue.empty()) {
    const int32_t codepoint = fGlyph->PreferredCodePoint();
    if (codepoint >= 0) aValue = GlyphNameOfCodepointEx(codepoint, "");
    // A code point without any name (no production list, or no scalar
    // value) still leaves the glyph named.
    if (aValue.empty()) aValue = Format("%s%d", {"glyph", fGlyph->GlyphIndex()});
  }
  // The name set can differ from the one asked for, since it has to be unique among the names
  // handed out in this run.
  fGlyph->SetName(fParent->UniqueNames().ForceUniqueName(aValue));
}

// ---- TNewNames

TNewName& TNewNames::AddFromGlyph(TGlyphContainer* aGlyph) { return Add(std::make_unique<TNewName>(this, aGlyph)); }

void TNewNames::Name(int32_t aIndex, const std::string& aGlyphName, bool aSmart) {
  TNewName& entry = Items(aIndex);
  // The first name wins, and Smart is then left alone too. The later, weaker steps of the run can
  // therefore offer names without overwriting better ones.
  if (!entry.NewName().empty()) return;
  entry.SetNewName(aGlyphName);
  entry.Smart = aSmart;
}

void TNewNames::SetNewName(int32_t aIndex, const std::string& aGlyphName) { Name(aIndex, aGlyphName, false); }

void TNewNames::SetNewNameSmart(int32_t aIndex, const std::string& aGlyphName) { Name(aIndex, aGlyphName, true); }

void TNewNames::SetNewAsOriginal(int32_t aIndex) {
  std::string name = Items(aIndex).OriginalName();
  if (name.empty()) return;
  const std::string renewed = NewGlyphNameOfLegacy(name);
  if (!renewed.empty()) name = renewed;
  TComplexGlyphName parsed(name);
  // When the old name cannot be expanded the glyph stays unnamed, which leaves it to the
  // substitution rules.
  if (parsed.ExpandLigatures()) SetNewName(aIndex, parsed.GlyphName());
}

void TNewNames::ProcessSmartOnes() {
  // SetBase only looks at entries whose old name has a suffix, those of one
  // base and script: index them for the pass instead of scanning every
  // entry for every smart name.
  std::unordered_map<std::string, std::vector<int32_t>> suffixed;
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphNameBaseSuffix& original = Items(i).Original();
    if (!original.SuffixHa.empty()) suffixed[SuffixedNameKey(original.Base, original.Script)].push_back(i);
  }
  fSuffixedByBase = &suffixed;
  // The index is a local of this method, so the pointer to it must be reset on every way out,
  // exceptions included. SetBase would otherwise read a destroyed map.
  struct TResetIndex {
    TNewNames& Names;
    ~TResetIndex() { Names.fSuffixedByBase = nullptr; }
  } reset{*this};
  for (int32_t i = 0; i < Count(); ++i) {
    const TNewName& entry = Items(i);
    // Variants renamed by SetBase get their name straight from the entry, without the Smart mark,
    // so they do not pass anything on themselves.
    if (entry.Smart) SetBase(entry.OriginalName(), entry.NewName());
  }
}

std::string TNewNames::SuffixedNameKey(const std::string& aBase, const std::string& aScript) {
  // The line break keeps the two parts apart: base "ab" with script "c" and base "a" with script
  // "bc" would otherwise share one key.
  return aBase + '\n' + aScript;
}

void TNewNames::SetBase(const std::string& aOld, const std::string& aNew) {
  if (aOld == aNew) return;
  TGlyphNameBaseSuffix oldName;
  TGlyphNameBaseSuffix newName;
  oldName.FromGlyphName(aOld);
  newName.FromGlyphName(aNew);
  // Both names must be plain bases. A suffix on either side would make it unclear which part the
  // variants should take over.
  if (!oldName.SuffixHa.empty() || !newName.SuffixHa.empty()) return;
  // Gives an unnamed variant the new base and script with its own old suffix: when base "foo"
  // became "a", the entry with base "foo" and suffix "sc" is named from "a" and "sc". All
  // conditions are tested here, so the index merely narrows the search and the full scan gives the
  // same result.
  const auto rename = [&oldName, &newName](TNewName& aEntry) {
    const TGlyphNameBaseSuffix& original = aEntry.Original();
    if (!aEntry.NewName().empty() || original.SuffixHa.empty()) return;
    if (original.Base != oldName.Base || original.Script != oldName.Script) return;
    aEntry.SetNewName(TGlyphNameBaseSuffix::ToGlyphName(newName.Base, newName.Script, original.SuffixHa));
  };
  if (fSuffixedByBase == nullptr) {
    for (int32_t i = 0; i < Count(); ++i) rename(Items(i));
    return;
  }
  const auto found = fSuffixedByBase->find(SuffixedNameKey(oldName.Base, oldName.Script));
  if (found == fSuffixedByBase->end()) return;
  for (const int32_t i : found->second) rename(Items(i));
}

// ---- the run

namespace {

using TNameDataList = std::vector<std::unique_ptr<TGlyphNameData>>;

template <class Propose>
void ProposeUntilNothingNew(TNameDataList& aRecords, Propose aPropose) {
  // A pass asks every record, even after one has found something, and another pass follows because
  // a find may help records asked earlier. It ends after a pass in which aPropose returned false
  // throughout, so aPropose must not keep reporting the same find.
  bool found = true;
  while (found) {
    found = false;
    for (auto& record : aRecords)
      if (aPropose(*record)) found = true;
  }
}

// The substitution rules that produce each glyph, listed once per naming
// run, so that suggesting a glyph's sources does not scan every rule of the
// font for every unnamed glyph. Suggest adds to a record what
// TOpenTypeFeatureSet::GetSuggestedGlyphNameInfo adds: per lookup in list
// order, the entries of its first subtable that has any, with the lookup's
// suffix. A subtable that cannot list its rules is asked glyph by glyph.
class TAutoNamingSourceIndex {
 public:
  explicit TAutoNamingSourceIndex(TOpenTypeFeatureSet& aFeatureSet) : fFeatureSet(aFeatureSet) {
    for (TAbstractFeatureSetLookup* lookup : aFeatureSet.Lookups()) {
      const int32_t l = static_cast<int32_t>(fLookups.size());
      TLookupInfo& info = fLookups.emplace_back();
      info.Lookup = lookup;
      for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables()) {
        const int32_t s = static_cast<int32_t>(info.Subs.size());
        info.Subs.push_back(sub);
        // Rules are added while walking lookups and subtables in order, so the list of each glyph
        // is sorted by lookup, then by subtable. Suggest and SuggestFromLookup depend on that
        // order.
        const auto add = [this, l, s](TGlyphContainer* aGlyph, int32_t aRule, int32_t aPosition) {
          fSources[aGlyph].push_back(TSource{l, s, aRule, aPosition});
        };
        // A subtable whose kind suggests no name is asked nothing.
        bool asked = false;
        if (const auto* single = dynamic_cast<const TGSUBSingleLookupSub*>(sub))
          ListSingleGlyphNameSources(*single, add);
        else if (const auto* ligature = dynamic_cast<const TGSUBLigatureLookupSub*>(sub))
          ListLigatureGlyphNameSources(*ligature, add);
        else
          asked = sub->SuggestsGlyphNames();
        // Asked runs parallel to Subs, so every subtable needs an entry here, the listed kinds
        // included.
        info.Asked.push_back(asked);
        if (asked) info.HasAsked = true;
      }
      if (info.HasAsked) fAskingLookups.push_back(l);
    }
  }

  void Suggest(TGlyphNameData& aRecord) {
    const auto found = fSources.find(aRecord.Glyph());
    const std::vector<TSource> noSources;
    const std::vector<TSource>& sources = found != fSources.end() ? found->second : noSources;
    // In lookup order, the lookups that list the glyph and those that are
    // asked, each once: a glyph no lookup names costs nothing per lookup
    // (the sources are in lookup order).
    size_t next = 0;
    size_t asking = 0;
    int64_t looked = 0;
    // Merges two ascending lists and visits each lookup once. With listed sources in lookups 2, 2
    // and 5 and an asking lookup 3, it visits 2, 3 and 5, and looked ends at 3.
    for (;;) {
      int32_t l = INT32_MAX;
      if (next < sources.size()) l = sources[next].Lookup;
      if (asking < fAskingLookups.size()) l = std::min(l, fAskingLookups[asking]);
      if (l == INT32_MAX) break;
      if (asking < fAskingLookups.size() && fAskingLookups[asking] == l) ++asking;
      ++looked;
      TLookupInfo& info = fLookups[static_cast<size_t>(l)];
      const size_t first = next;
      while (next < sources.size() && sources[next].Lookup == l) ++next;
      if (!SuggestFromLookup(aRecord, info, sources, first, next)) continue;
      // The suffix is worked out the first time a lookup contributes and then kept for later
      // glyphs. Lookups that add nothing do not set a suffix on the record.
      if (!info.Suffix) info.Suffix = GlyphNameSuffixOfLookup(fFeatureSet, *info.Lookup);
      aRecord.SetSuffix(*info.Suffix);
    }
    TWorkMeter::Charge(wkVisit, looked, TWorkStep::GlyphNames);
    aRecord.SortByPreferredPrefix();
  }

 private:
  struct TSource {
    int32_t Lookup;
    int32_t Sub;
    int32_t Rule;
    int32_t Position;
  };
  struct TLookupInfo {
    TAbstractFeatureSetLookup* Lookup = nullptr;
    std::vector<TAbstractFeatureSetLookupSub*> Subs;
    std::vector<bool> Asked;
    bool HasAsked = false;
    std::optional<std::string> Suffix;
  };

  // The first subtable of the lookup with entries for the record adds
  // them; sources[aFirst, aEnd) are the lookup's listed ones.
  static bool SuggestFromLookup(TGlyphNameData& aRecord, TLookupInfo& aInfo, const std::vector<TSource>& aSources,
                                size_t aFirst, size_t aEnd) {
    // Asked subtables in front of the first listed one get their chance first. When the lookup
    // lists nothing for this glyph, the bound is the subtable count and all asked ones are tried.
    const int32_t listedSub = aFirst < aEnd ? aSources[aFirst].Sub : static_cast<int32_t>(aInfo.Subs.size());
    for (int32_t s = 0; s < listedSub; ++s)
      if (aInfo.Asked[static_cast<size_t>(s)] && aInfo.Subs[static_cast<size_t>(s)]->GetSuggestedGlyphNameInfo(aRecord))
        return true;
    if (aFirst == aEnd) return false;
    TAbstractFeatureSetLookupSub* sub = aInfo.Subs[static_cast<size_t>(listedSub)];
    const auto* single = dynamic_cast<const TGSUBSingleLookupSub*>(sub);
    // Stops at the end of one subtable, as later ones do not count once this one has entries. The
    // constructor lists single and ligature subtables alone, so whatever is not single here is a
    // ligature one.
    for (size_t i = aFirst; i < aEnd && aSources[i].Sub == listedSub; ++i) {
      if (single)
        AddSingleGlyphNameSource(*single, aRecord, aSources[i].Rule, aSources[i].Position);
      else
        AddLigatureGlyphNameSource(static_cast<const TGSUBLigatureLookupSub&>(*sub), aRecord, aSources[i].Rule);
    }
    return true;
  }

  TOpenTypeFeatureSet& fFeatureSet;
  std::vector<TLookupInfo> fLookups;
  // The lookups with a subtable that is asked, in order.
  std::vector<int32_t> fAskingLookups;
  // Keyed by glyph address, so the index must not outlive the glyphs or the feature set it was
  // built from.
  std::unordered_map<const TGlyphContainer*, std::vector<TSource>> fSources;
};

}  // namespace

void TFontContainer::AutoNameGlyphs() {
  auto newNames = std::make_unique<TNewNames>();
  auto records = std::make_unique<TNameDataList>();
  // The run's objects go to the collector however the run ends.
  struct TCollectOnExit {
    // Holds references to the two pointers, so it hands over what they own at exit, the records
    // before the names they point to.
    std::unique_ptr<TNewNames>& Names;
    std::unique_ptr<TNameDataList>& Records;
    ~TCollectOnExit() {
      TGarbageCollector::Collect(TCollectedObject(std::move(Records)));
      TGarbageCollector::Collect(TCollectedObject(std::move(Names)));
    }
  } collect{newNames, records};

  TNewNames& names = *newNames;
  for (TGlyphContainer* glyph : *fGlyphs) names.AddFromGlyph(glyph);
  // Must come after the old names are recorded above, since nothing else keeps them.
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetName("");
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const std::string basic = GenerateGlyphNameBasic(i);
    if (!basic.empty()) names.SetNewNameSmart(i, basic);
  }
  // Runs after all basic names are set, so a variant with a basic name of its own keeps that one.
  names.ProcessSmartOnes();
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (Glyph(i)->Name().empty()) names.SetNewAsOriginal(i);
  {
    TAutoNamingSourceIndex sources(*fFeatureSet);
    for (int32_t i = 0; i < GlyphCount(); ++i) {
      if (!Glyph(i)->Name().empty()) continue;
      auto& record = records->emplace_back(std::make_unique<TGlyphNameData>(&names));
      record->SetGlyph(Glyph(i));
      sources.Suggest(*record);
    }
  }

  // Turns finds into names and moves their status on, so that the same find is not applied twice.
  // The result tells the loop below whether another round may bring more.
  const auto apply = [this, &names, &records]() {
    bool changed = false;
    for (auto& record : *records) {
      if (record->ReboundStatus != rsFound && record->ReboundStatus != rsReboundFound) continue;
      record->ReboundStatus = record->ReboundStatus == rsFound ? rsDone : rsReboundDone;
      std::string base = record->GeneratedBase;
      const std::string& suffix = record->GeneratedSuffix;
      std::string name = base;
      if (!suffix.empty()) {
        // These features start from capitals, so the name is built on the other case: if that of
        // "A" is "a", the result is "a.c2sc". A base known to be lower case stays as it is.
        if (suffix == "c2sc" || suffix == "c2pc") {
          const TGlyphNameExtendedInfo info = GetGlyphNameInfo(base);
          if (info.GNCase == gncUndefined || info.GNCase == gncUpper) base = info.GNOtherCase;
        }
        name = base + "." + suffix;
      }
      names.SetNewNameSmart(record->Glyph()->GlyphIndex(), name);
      changed = true;
    }
    return changed;
  };
  bool changed = true;
  // Ligatures are tried when substitutes give nothing more. A name won from a ligature leads back
  // to substitutes, since it may be the base they were waiting for.
  while (changed) {
    ProposeUntilNothingNew(*records, [](TGlyphNameData& aRecord) { return aRecord.NameFromSubstitute(); });
    changed = apply();
    if (!changed) {
      ProposeUntilNothingNew(*records, [](TGlyphNameData& aRecord) { return aRecord.NameFromLigature(); });
      changed = apply();
    }
  }
  for (auto& record : *records) {
    if (!record->Glyph()->Name().empty()) continue;
    record->ReboundStatus = rsRebound;
    const int32_t index = record->Glyph()->GlyphIndex();
    // Last resort: the old name, made unique. If that is empty too, SetNewName falls back on the
    // code point or glyph index, so no glyph is passed over here.
    names.SetNewName(index, names.Items(index).OriginalName());
  }
}

}  // namespace quillane
