// The counters behind the readable numbered names of features and lookups,
// and the natural order in which feature names are sorted.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillane {

class TAbstractFeatureSetLookup;

// One count per feature tag, in the order the tags were first counted.
class TFeatureNamingCounter {
 public:
  // 0 for a tag never counted.
  int32_t GetCount(uint32_t aTag) const;
  // Counts the tag once more and gives the new count.
  int32_t IncGetCount(uint32_t aTag);

 private:
  struct TEntry {
    uint32_t Feature = 0;
    int32_t Count = 0;
  };
  std::vector<TEntry> fEntries;
};

// One count per lookup kind.
class TLookupNamingCounter {
 public:
  int32_t IncGetCount(int32_t aLookupType);
  int32_t IncGetCount(const TAbstractFeatureSetLookup& aLookup);

 private:
  struct TEntry {
    int32_t LookupType = 0;
    int32_t Count = 0;
  };
  std::vector<TEntry> fEntries;
};

// Negative, 0 or positive. Runs of decimal digits compare by their value,
// other characters without regard to ASCII case; texts equal in that sense
// are ordered by their UTF-16 code units, so only equal texts give 0.
int NaturalCompare(std::string_view aLeft, std::string_view aRight);

}  // namespace quillane
