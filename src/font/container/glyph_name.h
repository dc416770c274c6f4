// Glyph names with structure: ligature components joined by "_", a script
// part after the first "-" and suffixes after the first "." (f_i.liga,
// lam_alef-ar.fina, a.sc.ss01).
//
// TComplexGlyphName takes a name apart and puts it together again. The text
// is trimmed (characters up to U+0020 at both ends); a name that begins with
// "_" has no parts at all. The suffix text and the base split like the
// delimited text of a string list: every delimiter ends a part and empty
// parts are kept; a blank or control character also ends a part and is
// dropped; a part that begins with a double quote runs to the closing quote.
#pragma once

#include <string>

#include "rtl/string_list.h"

namespace quillane {

class TComplexGlyphName {
 public:
  explicit TComplexGlyphName(const std::string& aGlyphName);

  // The trimmed text the object was made from.
  const std::string& Name() const { return fName; }
  const std::string& Script() const { return fScript; }
  const TStringList& Ligatures() const { return fLigatures; }
  const TStringList& SuffixList() const { return fSuffixes; }
  // The components joined with "_"; setting replaces them by the "_"-split
  // of the value.
  std::string Base() const;
  void SetBase(const std::string& aValue);
  // The suffixes joined with ".".
  std::string Suffixes() const;
  // The components joined by "_", then "-" and the script when there is
  // one, then "." and the suffixes when there are any.
  std::string GlyphName() const;
  // Appends the parts of another name: false, with nothing changed, when
  // both names have a script part and they differ; otherwise the other's
  // script is taken when this name has none, its suffixes not yet present
  // are appended, then all its components.
  bool AddGlyph(const std::string& aName);

 private:
  std::string fName;
  std::string fScript;
  TStringList fLigatures;
  TStringList fSuffixes;
};

}  // namespace quillane
