#include "font/container/auto_naming.h"

#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name_data.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/format.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

// ---- TNewName

TNewName::TNewName(TNewNames* aParent, TGlyphContainer* aGlyph)
    : fParent(aParent), fGlyph(aGlyph), fOriginalName(aGlyph->Name()) {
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
  fGlyph->SetName(fParent->UniqueNames().ForceUniqueName(aValue));
}

// ---- TNewNames

TNewName& TNewNames::AddFromGlyph(TGlyphContainer* aGlyph) { return Add(std::make_unique<TNewName>(this, aGlyph)); }

void TNewNames::Name(int32_t aIndex, const std::string& aGlyphName, bool aSmart) {
  TNewName& entry = Items(aIndex);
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
  if (parsed.ExpandLigatures()) SetNewName(aIndex, parsed.GlyphName());
}

void TNewNames::ProcessSmartOnes() {
  for (int32_t i = 0; i < Count(); ++i) {
    const TNewName& entry = Items(i);
    if (entry.Smart) SetBase(entry.OriginalName(), entry.NewName());
  }
}

void TNewNames::SetBase(const std::string& aOld, const std::string& aNew) {
  if (aOld == aNew) return;
  TGlyphNameBaseSuffix oldName;
  TGlyphNameBaseSuffix newName;
  oldName.FromGlyphName(aOld);
  newName.FromGlyphName(aNew);
  if (!oldName.SuffixHa.empty() || !newName.SuffixHa.empty()) return;
  for (int32_t i = 0; i < Count(); ++i) {
    TNewName& entry = Items(i);
    const TGlyphNameBaseSuffix& original = entry.Original();
    if (!entry.NewName().empty() || original.SuffixHa.empty()) continue;
    if (original.Base != oldName.Base || original.Script != oldName.Script) continue;
    entry.SetNewName(TGlyphNameBaseSuffix::ToGlyphName(newName.Base, newName.Script, original.SuffixHa));
  }
}

// ---- the run

namespace {

using TNameDataList = std::vector<std::unique_ptr<TGlyphNameData>>;

template <class Propose>
void ProposeUntilNothingNew(TNameDataList& aRecords, Propose aPropose) {
  bool found = true;
  while (found) {
    found = false;
    for (auto& record : aRecords)
      if (aPropose(*record)) found = true;
  }
}

}  // namespace

void TFontContainer::AutoNameGlyphs() {
  auto newNames = std::make_unique<TNewNames>();
  auto records = std::make_unique<TNameDataList>();
  // The run's objects go to the collector however the run ends.
  struct TCollectOnExit {
    std::unique_ptr<TNewNames>& Names;
    std::unique_ptr<TNameDataList>& Records;
    ~TCollectOnExit() {
      TGarbageCollector::Collect(TCollectedObject(std::move(Records)));
      TGarbageCollector::Collect(TCollectedObject(std::move(Names)));
    }
  } collect{newNames, records};

  TNewNames& names = *newNames;
  for (TGlyphContainer* glyph : *fGlyphs) names.AddFromGlyph(glyph);
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetName("");
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const std::string basic = GenerateGlyphNameBasic(i);
    if (!basic.empty()) names.SetNewNameSmart(i, basic);
  }
  names.ProcessSmartOnes();
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (Glyph(i)->Name().empty()) names.SetNewAsOriginal(i);
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    if (!Glyph(i)->Name().empty()) continue;
    auto& record = records->emplace_back(std::make_unique<TGlyphNameData>(&names));
    record->SetGlyph(Glyph(i));
    fFeatureSet->GetSuggestedGlyphNameInfo(*record);
  }

  const auto apply = [this, &names, &records]() {
    bool changed = false;
    for (auto& record : *records) {
      if (record->ReboundStatus != rsFound && record->ReboundStatus != rsReboundFound) continue;
      record->ReboundStatus = record->ReboundStatus == rsFound ? rsDone : rsReboundDone;
      std::string base = record->GeneratedBase;
      const std::string& suffix = record->GeneratedSuffix;
      std::string name = base;
      if (!suffix.empty()) {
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
    names.SetNewName(index, names.Items(index).OriginalName());
  }
}

}  // namespace quillane
