#include "font/container/unicode/unicode_names.h"

namespace quillane {

const TUnicodeMapping* TUnicodeNames::GetUnicodeCodePointInfo(int32_t aCodePoint) const {
  const auto it = fMappings.find(aCodePoint);
  return it == fMappings.end() ? nullptr : &it->second;
}

TUnicodeNames& UnicodeNames() {
  static TUnicodeNames names;
  return names;
}

}  // namespace quillane
