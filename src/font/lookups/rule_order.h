// The order the writers give a subtable's rules: by key, and of the rules
// of one key only the first of the lowest item index kept, ahead of the
// others.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillane {

// aOrder lists the positions of aList's rules sorted by aKeys (a stable
// sort: each run of one key holds its rules in list order). Of the rules of
// one key whose item index is not -1 yet, all but the one of the lowest
// item index (the first of equals) get -1, and that one goes to the front
// of its run, the others following in their order. Shaping tries the rules
// first to last, so the rule kept is the one that applies, also before the
// duplicates are deleted; and numbering the rules again (as every sort of
// the subtable does) keeps it the lowest. The rules need ItemIndex and
// SetItemIndex; the list needs Permute.
template <class List, class Key>
void MarkDuplicateRulesAndReorder(List& aList, const std::vector<Key>& aKeys, std::vector<int32_t>& aOrder) {
  using Rule = std::remove_reference_t<decltype(aList.Items(0))>;
  for (size_t first = 0; first < aOrder.size();) {
    const Key& key = aKeys[static_cast<size_t>(aOrder[first])];
    size_t last = first + 1;
    while (last < aOrder.size() && aKeys[static_cast<size_t>(aOrder[last])] == key) ++last;
    if (last - first > 1) {
      Rule* keeper = nullptr;
      for (size_t k = first; k < last; ++k) {
        Rule& rule = aList.Items(aOrder[k]);
        if (rule.ItemIndex() != -1 && (keeper == nullptr || rule.ItemIndex() < keeper->ItemIndex())) keeper = &rule;
      }
      for (size_t k = first; k < last; ++k) {
        Rule& rule = aList.Items(aOrder[k]);
        if (&rule != keeper) rule.SetItemIndex(-1);
      }
      // The keeper moves to the front, the others keep their order.
      std::stable_partition(aOrder.begin() + static_cast<std::ptrdiff_t>(first),
                            aOrder.begin() + static_cast<std::ptrdiff_t>(last),
                            [&aList, keeper](int32_t aRule) { return &aList.Items(aRule) == keeper; });
    }
    first = last;
  }
  bool inPlace = true;
  for (size_t i = 0; i < aOrder.size() && inPlace; ++i) inPlace = aOrder[i] == static_cast<int32_t>(i);
  if (!inPlace) aList.Permute(aOrder);
}

// The rules broken from some of aList's rules, each list at the position of
// the rule it replaces (aBroken in rising positions; aCount: the rules the
// list holds afterwards), put in place in one pass: inserting them one by
// one would move the rest of the list each time.
template <class List, class Rule>
void ReplaceRulesByBrokenOnes(List& aList, std::vector<std::pair<int32_t, std::vector<std::unique_ptr<Rule>>>>& aBroken,
                              size_t aCount) {
  if (aBroken.empty()) return;
  std::vector<std::unique_ptr<Rule>> rules;
  rules.reserve(aCount);
  auto next = aBroken.begin();
  for (int32_t i = 0; i < aList.Count(); ++i) {
    // Replace costs nothing per rule, where Extract would move the rest.
    std::unique_ptr<Rule> rule = aList.Replace(i, nullptr);
    if (next == aBroken.end() || next->first != i) {
      rules.push_back(std::move(rule));
      continue;
    }
    for (std::unique_ptr<Rule>& made : next->second) rules.push_back(std::move(made));
    ++next;
  }
  aList.Clear();
  for (std::unique_ptr<Rule>& rule : rules) aList.Add(std::move(rule));
}

}  // namespace quillane
