// The key comparer of the translation dictionaries and glyph-name maps:
// exact, case-sensitive equality and a 32-bit FNV-1a hash over the UTF-16LE
// bytes of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

// An equality comparer of strings as hashed dictionaries use it.
class TStringEqualityComparer {
 public:
  virtual ~TStringEqualityComparer() = default;
  virtual bool Equals(const std::string& aLeft, const std::string& aRight) const = 0;
  virtual int32_t GetHashCode(const std::string& aValue) const = 0;
};

class TNameEqComp : public TStringEqualityComparer {
 public:
  // True when both texts are equal code unit for code unit.
  bool Equals(const std::string& aLeft, const std::string& aRight) const override;
  // FNV-1a (offset basis 0x811C9DC5, prime 16777619) over the two
  // little-endian bytes of every UTF-16 code unit, as a signed value.
  int32_t GetHashCode(const std::string& aValue) const override;

  static uint32_t Hash(std::string_view aValue);
  static uint32_t Hash(std::u16string_view aValue);

  // Adaptors for the standard hashed containers.
  struct Hasher {
    using is_transparent = void;
    size_t operator()(std::string_view aValue) const { return TNameEqComp::Hash(aValue); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  };
};

}  // namespace quillane
