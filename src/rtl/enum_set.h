// A set over an enumeration ("set of TEnum"): bit n stands for the value with
// ordinal n, so the bits can be streamed and compared as the set's ordinal
// form. Enumerations of up to 64 values.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace quillane {

template <class E>
class TEnumSet {
  static_assert(std::is_enum_v<E>, "TEnumSet needs an enumeration");

 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> aValues) {
    for (E v : aValues) Include(v);
  }
  static constexpr TEnumSet FromBits(uint64_t aBits) {
    TEnumSet s;
    s.fBits = aBits;
    return s;
  }

  constexpr uint64_t Bits() const { return fBits; }
  constexpr bool Contains(E aValue) const { return (fBits & Bit(aValue)) != 0; }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr int Count() const { return std::popcount(fBits); }
  constexpr TEnumSet& Include(E aValue) {
    fBits |= Bit(aValue);
    return *this;
  }
  constexpr TEnumSet& Exclude(E aValue) {
    fBits &= ~Bit(aValue);
    return *this;
  }
  constexpr void Clear() { fBits = 0; }

  constexpr TEnumSet operator|(TEnumSet aOther) const { return FromBits(fBits | aOther.fBits); }
  constexpr TEnumSet operator&(TEnumSet aOther) const { return FromBits(fBits & aOther.fBits); }
  constexpr TEnumSet operator-(TEnumSet aOther) const { return FromBits(fBits & ~aOther.fBits); }
  constexpr TEnumSet operator+(E aValue) const { return TEnumSet(*this).Include(aValue); }
  constexpr TEnumSet operator-(E aValue) const { return TEnumSet(*this).Exclude(aValue); }
  constexpr bool operator==(const TEnumSet&) const = default;

 private:
  static constexpr uint64_t Bit(E aValue) {
    const auto n = static_cast<uint64_t>(static_cast<std::underlying_type_t<E>>(aValue));
    return n < 64 ? (uint64_t{1} << n) : 0;
  }

  uint64_t fBits = 0;
};

}  // namespace quillane
