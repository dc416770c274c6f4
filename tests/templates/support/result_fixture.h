// Recorded results that a test compares line by line with what the code
// gives now: side bearings, kerning and traced contours that a faster
// implementation must keep bit for bit. The files live under
// tests/templates/fixtures; with QUILLANE_WRITE_FIXTURES=1 in the environment
// a test writes what it got instead of comparing.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font/geometry/outline_contours.h"

namespace quillane::test_support {

// FNV-1a over the exact bits of every point of the contours.
class TContourDigest {
 public:
  void Add(const TOutlineContours& aContours) {
    for (const TContour* contour : aContours) {
      Mix(0xC0A7u);
      for (const TTrueTypePoint* point : *contour) {
        Mix(std::bit_cast<uint64_t>(static_cast<double>(point->Coordinate.X)));
        Mix(std::bit_cast<uint64_t>(static_cast<double>(point->Coordinate.Y)));
        Mix(point->OnCurve ? 1u : 0u);
        ++fPoints;
      }
      ++fContours;
    }
  }
  // "<contours> <points> <hash>".
  std::string Text() const {
    std::ostringstream out;
    out << fContours << ' ' << fPoints << ' ' << std::hex << fHash;
    return out.str();
  }

 private:
  void Mix(uint64_t aValue) {
    for (int i = 0; i < 8; ++i) {
      fHash ^= (aValue >> (8 * i)) & 0xFF;
      fHash *= 0x100000001B3ull;
    }
  }

  uint64_t fHash = 0xCBF29CE484222325ull;
  int64_t fContours = 0;
  int64_t fPoints = 0;
};

inline std::string ResultFixturePath(const std::string& aName) {
  return std::string(QUILLANE_SOURCE_DIR) + "/tests/templates/fixtures/" + aName;
}

// Compares aLines with the fixture aName line by line (or writes it).
inline void ExpectMatchesResultFixture(const std::string& aName, const std::vector<std::string>& aLines) {
  const std::string path = ResultFixturePath(aName);
  const char* write = std::getenv("QUILLANE_WRITE_FIXTURES");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : aLines) out << line << '\n';
    ASSERT_TRUE(out.good()) << path;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << "missing fixture " << path;
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  int32_t differences = 0;
  for (size_t i = 0; i < std::max(expected.size(), aLines.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "<none>";
    const std::string got = i < aLines.size() ? aLines[i] : "<none>";
    if (want == got) continue;
    // A few are enough to see what moved.
    if (++differences <= 12) ADD_FAILURE() << aName << " line " << i + 1 << ": expected '" << want << "', got '" << got << "'";
  }
  EXPECT_EQ(differences, 0) << aName;
}

}  // namespace quillane::test_support
