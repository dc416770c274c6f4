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
//
// TGlyphNameBaseSuffix and TGlyphNameAndSuffix are the lighter records: they
// cut the name at its first "." (and "-") without trimming and without
// splitting the parts further.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
  std::string GlyphNameWithoutSuffix() const;
  // All suffixes but the last.
  std::string GlyphNameWithoutLastSuffix() const;
  // aBase, then "-" + aScript and "." + aSuffix for those not empty.
  static std::string ToGlyphName(const std::string& aBase, const std::string& aScript, const std::string& aSuffix);
  // Component aIndex with the script part; EListError outside the list.
  std::string LigatureWithoutSuffix(int32_t aIndex) const;
  // The same with "." and all suffixes.
  std::string LigatureWithSuffix(int32_t aIndex) const;
  bool GlyphIsBasicScript() const { return fScript.empty(); }
  // One of the suffixes is c2sc, smcp, c2pc, pcap, pc or sc (exact case).
  bool HasCapSuffix() const;
  bool ContainsSuffix(const std::string& aSuffix) const { return fSuffixes.IndexOf(aSuffix) >= 0; }
  std::string LastSuffix() const;
  // The first occurrence of aSuffix is the last suffix.
  bool LastSuffixEquals(const std::string& aSuffix) const;
  // Deletes the first occurrence; true when there was one.
  bool RemoveSuffix(const std::string& aSuffix);
  void RemoveLastSuffix();
  // Deletes the first occurrence of aSuffix and every suffix after it;
  // true when it was found.
  bool TrimSuffixes(const std::string& aSuffix);
  // With exactly one component that is longer than aPart and ends with it:
  // cuts that ending off and answers true.
  bool BaseRemoveTail(const std::string& aPart);
  void ReverseLigatures();
  // Appends the parts of another name: false, with nothing changed, when
  // both names have a script part and they differ; otherwise the other's
  // script is taken when this name has none, its suffixes not yet present
  // are appended, then all its components.
  bool AddGlyph(const std::string& aName);
  // Rewrites the components as the production names of the code points
  // they stand for (uni00660069.liga becomes f_i.liga); false, with nothing
  // changed, when a component stands for no code point or a code point has
  // no production name.
  bool ExpandLigatures();
  // Puts the first component into upper case through the character data
  // (a lower-case letter's upper-case mapping); i.dotaccent becomes
  // Idotaccent. True when it changed.
  bool ToUpperCase();

 private:
  std::string fName;
  std::string fScript;
  TStringList fLigatures;
  TStringList fSuffixes;
};

struct TGlyphNameBaseSuffix {
  std::string Name;
  // The head before its first "-" (components not split).
  std::string Base;
  std::string Script;
  // Everything after the first ".", dots inside kept.
  std::string SuffixHa;

  void FromGlyphName(const std::string& aGlyphName);
  static std::string ToGlyphName(const std::string& aBase, const std::string& aScript, const std::string& aSuffix) {
    return TComplexGlyphName::ToGlyphName(aBase, aScript, aSuffix);
  }
  std::string GlyphName() const { return ToGlyphName(Base, Script, SuffixHa); }
  std::string GlyphNameWithoutSuffix() const { return ToGlyphName(Base, Script, ""); }
  std::string GlyphNameWithAdditionalSuffix(const std::string& aSuffix) const { return GlyphName() + "." + aSuffix; }
  std::string ExtendBase(const std::string& aText) const { return ToGlyphName(Base + aText, Script, SuffixHa); }
  // The suffix tests ignore case.
  bool HasSuffix(const std::string& aSuffix) const;
  bool HasCapSuffix() const;
  // At least five characters ending with "comb" (exact case).
  bool BaseEndsWithComb() const;
};

struct TGlyphNameAndSuffix {
  std::string Name;
  // With its leading dot; empty without one.
  std::string Suffix;

  void FromGlyphName(const std::string& aGlyphName);
};

// "name=comp1+comp2+...": a ligature glyph and the glyphs it is made of.
class TLigatureDefinition {
 public:
  // Trimmed; without "=" the whole text is the glyph name and there are no
  // components.
  explicit TLigatureDefinition(const std::string& aDefinition);

  const std::string& GlyphName() const { return fGlyphName; }
  const TStringList& Components() const { return fComponents; }

 private:
  std::string fGlyphName;
  TStringList fComponents;
};

// One proposal for a generated name.
struct TGlyphNameInfo {
  bool Valid = false;
  std::string Base;
  std::string Suffix;
};

enum TGNCase : uint8_t { gncUndefined, gncUpper, gncLower, gncMixed };

struct TGlyphNameExtendedInfo {
  std::string GlyphName;
  TGNCase GNCase = gncUndefined;
  // The name with each component put into the other case.
  std::string GNOtherCase;
  int32_t Members = 0;
};

// The names handed out during one naming run, case-sensitive, in the order
// handed out. A name asked for again comes back numbered (a, a.1, a.2,
// ...), the number kept with the first entry.
class TUniqueNameList : public TStringList {
 public:
  TUniqueNameList();

  // A name not handed out yet, recorded. A name not in the list comes back
  // unchanged whatever its length; a numbered one never exceeds 63
  // characters (the name is cut to make room for the number).
  std::string ForceUniqueName(const std::string& aName);

 private:
  std::unordered_map<std::string, int32_t> fCounters;
};

// The release name of a code point: its name in the glyph list for new
// fonts, else "uni" and four upper-case hexadecimal digits, or "u" and five
// or six above U+FFFF; empty for the private use area (U+E000..U+F8FF) and
// for what is no Unicode scalar value.
std::string ReleaseNameOfCodepoint(int32_t aCodepoint);

// aName when aTaken does not hold it, else the first of aName.1, aName.2,
// ... that it does not hold (case-sensitive).
std::string UniqueNameInList(const std::unordered_set<std::string>& aTaken, const std::string& aName);

}  // namespace quillane
