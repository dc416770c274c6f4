// The arguments of Format: an "array of const" whose items keep the kind of
// value they were given, since a directive refuses an argument of the wrong
// kind instead of converting it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillane {

class TVarRec {
 public:
  enum class Kind : uint8_t { Integer, Int64, UInt64, Extended, String, Char, Pointer, Boolean };

  TVarRec(bool v) : fKind(Kind::Boolean), fInt(v ? 1 : 0) {}
  TVarRec(char v) : fKind(Kind::Char), fStr(1, v) {}
  TVarRec(char16_t v);
  TVarRec(int8_t v) : fKind(Kind::Integer), fInt(v) {}
  TVarRec(uint8_t v) : fKind(Kind::Integer), fInt(v) {}
  TVarRec(int16_t v) : fKind(Kind::Integer), fInt(v) {}
  TVarRec(uint16_t v) : fKind(Kind::Integer), fInt(v) {}
  TVarRec(int32_t v) : fKind(Kind::Integer), fInt(v) {}
  // A Cardinal above the Integer range travels as an Int64, as it does in an
  // array of const.
  TVarRec(uint32_t v) : fKind(v > 0x7FFFFFFFu ? Kind::Int64 : Kind::Integer), fInt(v) {}
  TVarRec(long v) : fKind(Kind::Int64), fInt(v) {}
  TVarRec(long long v) : fKind(Kind::Int64), fInt(v) {}
  TVarRec(unsigned long v) : fKind(Kind::UInt64), fInt(static_cast<int64_t>(v)) {}
  TVarRec(unsigned long long v) : fKind(Kind::UInt64), fInt(static_cast<int64_t>(v)) {}
  TVarRec(float v) : fKind(Kind::Extended), fFloat(v) {}
  TVarRec(double v) : fKind(Kind::Extended), fFloat(v) {}
  TVarRec(const char* v) : fKind(Kind::String), fStr(v ? v : "") {}
  TVarRec(std::string v) : fKind(Kind::String), fStr(std::move(v)) {}
  TVarRec(std::string_view v) : fKind(Kind::String), fStr(v) {}
  TVarRec(const std::u16string& v);
  TVarRec(const char16_t* v) : TVarRec(std::u16string(v ? v : u"")) {}
  TVarRec(const void* v) : fKind(Kind::Pointer), fInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v))) {}
  TVarRec(std::nullptr_t) : fKind(Kind::Pointer), fInt(0) {}
  template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  TVarRec(E) = delete;  // enumerations are not valid Format arguments

  Kind GetKind() const { return fKind; }
  int64_t AsInt() const { return fInt; }
  double AsFloat() const { return fFloat; }
  const std::string& AsString() const { return fStr; }
  bool IsInteger() const { return fKind == Kind::Integer || fKind == Kind::Int64 || fKind == Kind::UInt64; }

 private:
  Kind fKind;
  int64_t fInt = 0;
  double fFloat = 0;
  std::string fStr;
};

using TConstArray = std::vector<TVarRec>;

}  // namespace quillane
