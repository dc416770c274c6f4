// The hash that goes with an equality test of the layout model (a Matches):
// fed, in order, values that the test compares for equality, it comes out
// the same for any two objects the test finds equal, so objects can be
// grouped by it before they are compared. What the test compares in another
// way (with a tolerance, in any order) is left out.
#pragma once

#include <cstdint>

namespace quillane {

class TMatchHash {
 public:
  TMatchHash& Add(int64_t aValue) {
    // Each step maps the running value one to one, so two feeds of the same
    // length that differ in a single value never give the same hash.
    uint64_t x = fValue ^ static_cast<uint64_t>(aValue);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    fValue = x ^ (x >> 31);
    return *this;
  }
  TMatchHash& Add(const void* aPointer) {
    return Add(static_cast<int64_t>(reinterpret_cast<uintptr_t>(aPointer)));
  }
  uint64_t Value() const { return fValue; }

 private:
  uint64_t fValue = 0x9E3779B97F4A7C15ull;
};

}  // namespace quillane
