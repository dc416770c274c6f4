// The working objects that derive STAT axis values from the named
// instances' style names: the included instances with what is left of
// their names, and per axis the groups of instances that share a value,
// with the leading words the members of a group share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillane {

class TVarInstance;
class TVariationAxis;

using TWordList = std::vector<std::string>;

// The words of a text split at blanks (empty pieces dropped).
TWordList SplitWords(const std::string& aText);
// The number of equal leading words (case-sensitive) of the two lists.
int32_t MatchingWordCount(const TWordList& aWords1, const TWordList& aWords2);

struct TVarInstanceName {
  TVarInstance* fVarInstance = nullptr;
  bool fIsDefault = false;
  // Starts as the English style name and loses the words assigned to axis
  // values.
  std::string fName;
};

class TVarAxisValueGroup {
 public:
  // The members, the default instance's last (a stable sort).
  void SortDefaultLast();
  // The leading words every member shares (the default instance's empty
  // name aside); true when there is at least one.
  bool FindMatching();
  // Moves the shared words from the members' names to the group's name.
  void SplitMatching();

  std::vector<TVarInstanceName*> fVarInstanceNamesRef;
  double fValue = 0;
  std::string fName;
  TWordList fMatchingWords;
  int32_t fMatchCount = 0;
};

class TVarAxisValueGroups {
 public:
  // Into the first group of a value within 1e-4, else into a new group.
  void AddByValue(double aValue, TVarInstanceName* aVarInstanceName);
  // Ascending by value, stable.
  void SortByValue();
  void SplitMatching();
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TVarAxisValueGroup& Items(int32_t aIndex) const { return *fItems[static_cast<size_t>(aIndex)]; }
  void Clear() { fItems.clear(); }

 private:
  std::vector<std::unique_ptr<TVarAxisValueGroup>> fItems;
};

class TVarInstanceNames {
 public:
  void AddInstance(TVarInstance* aVarInstance, bool aIsDefault);
  // Groups the names by their value on the axis and assigns the shared
  // words to the groups; false (names unchanged) when more than one group
  // finds no shared word.
  bool ProcessAxis(const TVariationAxis& aVariationAxis);
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TVarInstanceName& Items(int32_t aIndex) const { return *fItems[static_cast<size_t>(aIndex)]; }
  TVarAxisValueGroups& Groups() { return fVarAxisValueGroups; }

 private:
  std::vector<std::unique_ptr<TVarInstanceName>> fItems;
  TVarAxisValueGroups fVarAxisValueGroups;
};

}  // namespace quillane
