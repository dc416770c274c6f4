#include "font/container/glyph_name_data.h"

#include <algorithm>

#include "rtl/sysutils.h"

namespace quillane {

namespace {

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

TGNDSubst& TGlyphNameData::AddFromSingle() { return *fList.emplace_back(std::make_unique<TGNDSubst>(true)); }

TGNDSubst& TGlyphNameData::AddFromLigature() { return *fList.emplace_back(std::make_unique<TGNDSubst>(false)); }

void TGlyphNameData::SetSuffix(const std::string& aSuffix) {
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

}  // namespace quillane
