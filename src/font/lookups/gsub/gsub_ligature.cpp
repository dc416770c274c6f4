#include "font/lookups/gsub/gsub_ligature.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/glyph_name_data.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/context/glyph_keyed_index.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/glyph_name_sources.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// Calls aVisit with the glyph positions of every combination of one glyph
// per class, the last class varying fastest.
template <class Visit>
void ForEachCombination(const TGlyphClassReferenceList& aClasses, Visit aVisit) {
  const int32_t count = aClasses.Count();
  for (int32_t i = 0; i < count; ++i)
    if (aClasses.Items(i)->Empty()) return;
  std::vector<int32_t> at(static_cast<size_t>(count), 0);
  for (;;) {
    aVisit(at);
    int32_t i = count - 1;
    for (; i >= 0; --i) {
      if (++at[static_cast<size_t>(i)] < aClasses.Items(i)->Glyphs().Count()) break;
      at[static_cast<size_t>(i)] = 0;
    }
    if (i < 0) return;
  }
}

int64_t Combinations(const TGlyphClassReferenceList& aClasses) {
  int64_t result = 1;
  for (int32_t i = 0; i < aClasses.Count(); ++i) result *= aClasses.Items(i)->Glyphs().Count();
  return result;
}

// One glyph-level ligature being written: its first component and its
// rule: a glyph-level rule of the subtable itself, or one made from a class
// rule (and owned here).
struct TFlatListItemLigature {
  TGlyphContainer* Left = nullptr;
  TGSUBSimpleItem* Item = nullptr;
  std::unique_ptr<TGSUBSimpleItem> Owned;
};

}  // namespace

// What ligature matching needs from the rules, and what it was made from:
// per rule its first class (nullptr for a rule without components), per
// first class its glyphs.
struct TGSUBLigatureRuleIndex {
  struct TClassCopy {
    const TGlyphClass* Class = nullptr;
    std::vector<const TGlyphContainer*> Glyphs;
  };

  // ---- made from
  std::vector<const TGlyphClass*> Firsts;
  std::vector<TClassCopy> Classes;
  // The lookup pass in which it was last found up to date (0: none).
  uint64_t CheckedPass = 0;

  // ---- the index
  // Per glyph, the rules (in list order) whose first class holds it: no
  // other rule can match at a position of that glyph.
  TGlyphKeyedLists RulesByFirst;

  static const TGlyphClass* FirstOf(const TGSUBSimpleItem& aRule) {
    return aRule.Input().Count() > 0 ? aRule.Input().Items(0) : nullptr;
  }
  bool UpToDate(const TGSUBSimpleList& aRules) const {
    if (static_cast<size_t>(aRules.Count()) != Firsts.size()) return false;
    for (int32_t i = 0; i < aRules.Count(); ++i)
      if (FirstOf(aRules.Items(i)) != Firsts[static_cast<size_t>(i)]) return false;
    for (const TClassCopy& copy : Classes)
      if (!GlyphsStillAre(copy.Class->Glyphs(), copy.Glyphs)) return false;
    return true;
  }
  void Build(const TGSUBSimpleList& aRules) {
    std::unordered_set<const TGlyphClass*> seen;
    for (int32_t i = 0; i < aRules.Count(); ++i) {
      const TGlyphClass* first = FirstOf(aRules.Items(i));
      Firsts.push_back(first);
      if (first == nullptr) continue;
      const TGlyphContainerList& glyphs = first->Glyphs();
      if (seen.insert(first).second) {
        TClassCopy copy{first, {}};
        copy.Glyphs.reserve(static_cast<size_t>(glyphs.Count()));
        for (int32_t g = 0; g < glyphs.Count(); ++g) copy.Glyphs.push_back(glyphs.Items(g));
        Classes.push_back(std::move(copy));
      }
      for (int32_t g = 0; g < glyphs.Count(); ++g) RulesByFirst.Add(glyphs.Items(g), i);
    }
    RulesByFirst.Build();
  }
};

const TGSUBLigatureRuleIndex& TGSUBLigatureLookupSub::RuleIndex(const TScriptSegment& aSegment) {
  const uint64_t pass = aSegment.LookupPass();
  if (fRuleIndex != nullptr && pass != 0 && fRuleIndex->CheckedPass == pass) return *fRuleIndex;
  if (fRuleIndex == nullptr || !fRuleIndex->UpToDate(fItems)) {
    assert(!FeatureSet()->LayoutGeneration().UsedByAnotherThread() &&
           "a ligature index was built while another thread shapes");
    fRuleIndex = std::make_shared<TGSUBLigatureRuleIndex>();
    fRuleIndex->Build(fItems);
  }
  fRuleIndex->CheckedPass = pass;
  return *fRuleIndex;
}

bool TGSUBLigatureLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  if (aSegment.AtBreakPoint() || aRunIndex < 0 || aRunIndex >= aSegment.Count()) return false;
  const TAbstractFeatureSetLookup& lookup = *Parent();
  TGlyphPositioning& first = aSegment.Items(aRunIndex);
  // Only a rule whose first class holds the first glyph can match, and a
  // glyph left out of substitution matches none. The glyph comes from the
  // segment's array: most glyphs start no rule, and their positions are
  // then not read at all.
  const TGSUBLigatureRuleIndex& index = RuleIndex(aSegment);
  const auto [candidates, candidatesEnd] = index.RulesByFirst.Find(aSegment.GlyphAt(aRunIndex));
  if (candidates == candidatesEnd || !first.IncludeGSUB) return false;
  // A glyph of an earlier ligature only ligates with glyphs of its own
  // component; a free glyph not with glyphs of another ligature.
  const int32_t firstLigature = aSegment.LigatureIndexAt(aRunIndex);
  const int32_t firstComponent = aSegment.ComponentIndexAt(aRunIndex);
  const bool firstInLigature = firstLigature >= 1 && firstComponent >= 1;
  const auto fits = [&aSegment, firstLigature, firstComponent, firstInLigature](int32_t aIndex) {
    const int32_t ligature = aSegment.LigatureIndexAt(aIndex);
    const int32_t component = aSegment.ComponentIndexAt(aIndex);
    if (firstInLigature) return ligature == firstLigature && component == firstComponent;
    return !(ligature > 0 && component > 0 && ligature != firstLigature);
  };
  constexpr int64_t kCombinationLimit = int64_t{1} << 40;
  // One list for every rule tried here, rather than an allocation per rule.
  TGlyphPositioningList components;
  for (const int32_t* candidate = candidates; candidate != candidatesEnd; ++candidate) {
    const int32_t i = *candidate;
    TGSUBSimpleItem& rule = fItems.Items(i);
    const int32_t count = rule.Input().Count();
    if (!aSegment.ValidInputCount(count) || aRunIndex + count > aSegment.Count()) continue;
    // A rule whose first class lacks the first glyph fails below whatever
    // follows: no need to look for its other components.
    if (count >= 1) {
      const TGlyphClass* firstInput = rule.Input().Items(0);
      if (firstInput == nullptr || !first.IncludeGSUB || firstInput->Glyphs().IndexOf(first.Glyph()) < 0) continue;
    }
    components.clear();
    components.push_back(&first);
    bool fitting = true;
    for (int32_t index = aRunIndex; fitting && static_cast<int32_t>(components.size()) < count;) {
      index = aSegment.GetNextCompGlyph(index, lookup.Flags(), lookup.FilterClass());
      if (index < 0) break;
      TGlyphPositioning& position = aSegment.Items(index);
      fitting = fits(index);
      components.push_back(&position);
    }
    if (!fitting || static_cast<int32_t>(components.size()) != count) continue;
    TGlyphContainer* ligature = FirstOutputGlyph(rule, 0);
    if (ligature == nullptr) continue;
    // The class index: the components' positions in their classes, the
    // first component the most significant digit.
    int64_t classIndex = 0;
    int64_t combinations = 1;
    bool matches = true;
    bool allMarks = true;
    for (int32_t j = 0; j < count && matches; ++j) {
      const TGlyphClass* input = rule.Input().Items(j);
      const TGlyphPositioning& component = *components[static_cast<size_t>(j)];
      const int32_t position = input == nullptr ? -1 : input->Glyphs().IndexOf(component.Glyph());
      matches = component.IncludeGSUB && position >= 0;
      if (!matches) break;
      // Past any output class's size the index is never used: stop counting
      // before the product could overflow.
      if (combinations <= kCombinationLimit) {
        classIndex = classIndex * input->Glyphs().Count() + position;
        combinations *= input->Glyphs().Count();
      }
      allMarks = allMarks && component.ActsAsMark();
    }
    if (!matches) continue;
    const TGlyphContainerList& outputs = rule.Output().Items(0)->Glyphs();
    if (outputs.Count() == 1) {
      classIndex = 0;
    } else if (combinations != outputs.Count()) {
      classIndex = 0;
      aSegment.DebugData().StoreWarning("Ligature number of input and output items mismatch; using first output glyph");
    }
    aSegment.StoreSubstitutionLigature(aRunIndex, &rule, components, allMarks,
                                       outputs.Items(static_cast<int32_t>(classIndex)));
    return true;
  }
  return false;
}

int32_t TGSUBLigatureLookupSub::FullItemCount() const {
  int64_t count = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r)
    if (fItems.Items(r).Input().Count() > 0) count += Combinations(fItems.Items(r).Input());
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

int32_t TGSUBLigatureLookupSub::MaxContext() const {
  int32_t result = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r) result = std::max(result, fItems.Items(r).Input().Count());
  return result;
}

void TGSUBLigatureLookupSub::LoadFromFontStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  TOpenTypeCoverageTable coverage(FeatureSet());
  std::vector<uint16_t> offsets;
  ReadOffsetSubTable(aStream, "ReadSubTableLigature: Only SubstFormat 1 is supported!",
                     "Expecting coverage table to be the same size as number of Ligature Sets", coverage, offsets);
  for (size_t i = 0; i < offsets.size(); ++i) {
    const int32_t first = ValidGlyphId(coverage[static_cast<int32_t>(i)]) ? coverage[static_cast<int32_t>(i)] : 0;
    const int64_t setStart = start + offsets[i];
    aStream.SetPosition(setStart);
    const uint16_t ligatureCount = ReadUInt16BE(aStream);
    const std::vector<uint16_t> ligatures = ReadWordArray(aStream, ligatureCount);
    for (const uint16_t ligature : ligatures) {
      aStream.SetPosition(setStart + ligature);
      const uint16_t glyph = ReadUInt16BE(aStream);
      const uint16_t componentCount = ReadUInt16BE(aStream);
      // A ligature of no components replaces nothing, and no later step
      // could order it.
      if (componentCount == 0) continue;
      const std::vector<uint16_t> components = ReadWordArray(aStream, componentCount - 1);
      TGSUBSimpleItem& rule = fItems.AddItem();
      rule.Output().Add(ReadGlyphClass(glyph));
      rule.Input().Add(ReadGlyphClass(first));
      for (const uint16_t component : components) rule.Input().Add(ReadGlyphClass(component));
    }
  }
}

bool TGSUBLigatureLookupSub::MakeBrokenRules(const TGSUBSimpleItem& aRule,
                                             std::vector<std::unique_ptr<TGSUBSimpleItem>>& aMade) {
  const int64_t a = Combinations(aRule.Input());
  if (a < 2) return false;
  const TGlyphContainerList& outputs = aRule.Output().Items(0)->Glyphs();
  const int64_t b = outputs.Count();
  // The rules stand in the reverse order of the combinations. Of the
  // combinations of one glyph sequence only the first is made: shaping
  // finds each component at its first place in its class, and a later
  // combination could never apply. The single-glyph classes of the others
  // are made all the same, in the same order.
  const TGlyphClassReferenceList& input = aRule.Input();
  std::vector<std::vector<int32_t>> firstPlace(static_cast<size_t>(input.Count()));
  for (int32_t i = 0; i < input.Count(); ++i) {
    const TGlyphContainerList& glyphs = input.Items(i)->Glyphs();
    std::vector<int32_t>& first = firstPlace[static_cast<size_t>(i)];
    first.resize(static_cast<size_t>(glyphs.Count()));
    std::unordered_map<const TGlyphContainer*, int32_t> seen;
    for (int32_t g = 0; g < glyphs.Count(); ++g) first[static_cast<size_t>(g)] = seen.emplace(glyphs.Items(g), g).first->second;
  }
  TGlyphClassList& classes = fItems.FeatureSet()->GlyphClasses();
  int32_t c = 0;
  std::vector<int32_t> unapplied;
  ForEachCombination(input, [&](const std::vector<int32_t>& aAt) {
    // The number of the combination of the first places, whose rule stands
    // for this one.
    int64_t kept = 0;
    for (int32_t i = 0; i < input.Count(); ++i)
      kept = kept * input.Items(i)->Glyphs().Count() + firstPlace[static_cast<size_t>(i)][static_cast<size_t>(aAt[static_cast<size_t>(i)])];
    TGlyphContainer* output = outputs.Items(a == b ? c : 0);
    if (kept != c) {
      for (int32_t i = 0; i < input.Count(); ++i) classes.ForceByGlyph(input.Items(i)->Glyphs().Items(aAt[static_cast<size_t>(i)]));
      classes.ForceByGlyph(output);
      if (unapplied.empty() && output != outputs.Items(a == b ? static_cast<int32_t>(kept) : 0)) unapplied = aAt;
      ++c;
      return;
    }
    auto created = std::make_unique<TGSUBSimpleItem>(fItems.FeatureSet());
    for (int32_t i = 0; i < input.Count(); ++i) created->AddInput(input.Items(i)->Glyphs().Items(aAt[static_cast<size_t>(i)]));
    created->AddOutput(output);
    aMade.push_back(std::move(created));
    ++c;
  });
  std::reverse(aMade.begin(), aMade.end());
  if (!unapplied.empty() && TWarningCollector::Received()) {
    std::string sequence;
    for (int32_t i = 0; i < input.Count(); ++i)
      sequence += (i > 0 ? " " : "") + input.Items(i)->Glyphs().Items(unapplied[static_cast<size_t>(i)])->Name();
    WarnEntryNotApplied(sequence);
  }
  return true;
}

void TGSUBLigatureLookupSub::PrepareForFontSave() {
  // Of ligatures of the same components, the one kept is the one listed
  // first, which shaping applies.
  fItems.NumberItems();
  BreakAllItems();
  fItems.PrepareForFontSave();
}

void TGSUBLigatureLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  std::vector<TFlatListItemLigature> entries;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    TGSUBSimpleItem& rule = fItems.Items(r);
    TGlyphClass* output = rule.Output().Items(0);
    // Prepared subtables hold glyph-level rules only: those are written as
    // they stand.
    if (Combinations(rule.Input()) == 1) {
      entries.push_back({rule.Input().Items(0)->PrimaryGlyph(), &rule, nullptr});
      continue;
    }
    ForEachCombination(rule.Input(), [&](const std::vector<int32_t>& aAt) {
      auto item = std::make_unique<TGSUBSimpleItem>(FeatureSet());
      for (int32_t i = 0; i < rule.Input().Count(); ++i)
        item->AddInput(rule.Input().Items(i)->Glyphs().Items(aAt[static_cast<size_t>(i)]));
      item->Output().Add(output);
      TGlyphContainer* left = rule.Input().Items(0)->Glyphs().Items(aAt[0]);
      TGSUBSimpleItem* made = item.get();
      entries.push_back({left, made, std::move(item)});
    });
  }
  std::stable_sort(entries.begin(), entries.end(), [](const TFlatListItemLigature& a, const TFlatListItemLigature& b) {
    return a.Left->GlyphIndex() < b.Left->GlyphIndex();
  });
  // One LigatureSet per first glyph, of the entries starting with it.
  TOpenTypeCoverageTable coverage(FeatureSet());
  std::vector<size_t> groupStarts;
  for (size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || entries[i].Left->GlyphIndex() != entries[i - 1].Left->GlyphIndex()) {
      coverage.Add(static_cast<GlyphID>(entries[i].Left->GlyphIndex()));
      groupStarts.push_back(i);
    }
  groupStarts.push_back(entries.size());
  WriteOffsetSubTable(aStream, aOptimizer, coverage, [&](int64_t aPosition, int32_t aEntry) {
    TGSUBSimpleReferenceList group;
    for (size_t i = groupStarts[static_cast<size_t>(aEntry)]; i < groupStarts[static_cast<size_t>(aEntry) + 1]; ++i)
      group.Add(entries[i].Item);
    return aOptimizer.OptStoreLigatureSet(aStream, aPosition, ofuint16, group);
  });
}

bool TGSUBLigatureLookupSub::GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) {
  bool result = false;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    if (rule.Input().Count() == 0 || rule.Output().Count() == 0) continue;
    if (rule.Output().Items(0)->PrimaryGlyph() != aNameData.Glyph()) continue;
    AddLigatureGlyphNameSource(*this, aNameData, r);
    result = true;
  }
  return result;
}

void ListLigatureGlyphNameSources(const TGSUBLigatureLookupSub& aSub, const TGlyphNameSourceSink& aAdd) {
  const TGSUBSimpleList& rules = aSub.Items();
  for (int32_t r = 0; r < rules.Count(); ++r) {
    const TGSUBSimpleItem& rule = rules.Items(r);
    if (rule.Input().Count() == 0 || rule.Output().Count() == 0) continue;
    if (TGlyphContainer* glyph = rule.Output().Items(0)->PrimaryGlyph()) aAdd(glyph, r, 0);
  }
}

void AddLigatureGlyphNameSource(const TGSUBLigatureLookupSub& aSub, TGlyphNameData& aNameData, int32_t aRule) {
  const TGSUBSimpleItem& rule = aSub.Items().Items(aRule);
  TGNDSubst& source = aNameData.AddFromLigature();
  for (int32_t i = 0; i < rule.Input().Count(); ++i) source.Glyphs().Add(rule.Input().Items(i)->PrimaryGlyph());
}

int32_t TGSUBLigatureLookupSub::MarkGlyphFlags() {
  int32_t result = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    if (rule.Input().Count() == 0) continue;
    TGlyphClass* output = rule.Output().Items(0);
    bool used = true;
    int32_t k = 0;
    for (int32_t i = 0; i < rule.Input().Count(); ++i) {
      const TGlyphContainer* glyph = rule.Input().Items(i)->PrimaryGlyph();
      used = used && glyph->IsUsed();
      k += glyph->OTTypeUsed() == gotBase || glyph->OTTypeUsed() == gotLigature;
    }
    if (used) result += output->MarkGlyphFlags(gfOTLFGSUB, 1);
    switch (rule.Input().Items(0)->PrimaryGlyph()->OTTypeUsed()) {
      case gotBase:
        if (k >= 2)
          output->SetOTTypeCalc(gotLigature, k);
        else
          output->SetOTTypeCalc(gotBase, 0);
        break;
      case gotLigature:
        output->SetOTTypeCalc(gotLigature, k);
        break;
      case gotMark:
        output->SetOTTypeCalc(gotMark, 0);
        break;
      default:
        break;
    }
  }
  return result;
}

}  // namespace quillane
