#include "font/container/glyph_name.h"

#include "rtl/sysutils.h"

namespace quillane {

namespace {

void SplitInto(TStringList& aList, char aDelimiter, const std::string& aText) {
  aList.Clear();
  if (aText.empty()) return;
  aList.SetDelimiter(aDelimiter);
  aList.SetDelimitedText(aText);
}

std::string Join(const TStringList& aList, const char* aSeparator) {
  std::string result;
  for (int32_t i = 0; i < aList.Count(); ++i) {
    if (i > 0) result += aSeparator;
    result += aList[i];
  }
  return result;
}

}  // namespace

// ---- TComplexGlyphName

TComplexGlyphName::TComplexGlyphName(const std::string& aGlyphName) {
  fLigatures.SetCaseSensitive(true);
  fSuffixes.SetCaseSensitive(true);
  fName = Trim(aGlyphName);
  if (!fName.empty() && fName[0] == '_') return;
  std::string rest = fName;
  if (const size_t dot = rest.find('.'); dot != std::string::npos) {
    SplitInto(fSuffixes, '.', rest.substr(dot + 1));
    rest.resize(dot);
  }
  if (const size_t dash = rest.find('-'); dash != std::string::npos) {
    fScript = rest.substr(dash + 1);
    rest.resize(dash);
  }
  SetBase(rest);
}

std::string TComplexGlyphName::Base() const { return Join(fLigatures, "_"); }

void TComplexGlyphName::SetBase(const std::string& aValue) { SplitInto(fLigatures, '_', aValue); }

std::string TComplexGlyphName::Suffixes() const { return Join(fSuffixes, "."); }

std::string TComplexGlyphName::GlyphName() const {
  std::string result = Base();
  if (!fScript.empty()) result += "-" + fScript;
  if (fSuffixes.Count() > 0) result += "." + Suffixes();
  return result;
}

bool TComplexGlyphName::AddGlyph(const std::string& aName) {
  const TComplexGlyphName other(aName);
  if (other.fScript != fScript) {
    if (!fScript.empty() && !other.fScript.empty()) return false;
    if (fScript.empty()) fScript = other.fScript;
  }
  for (const std::string& suffix : other.fSuffixes) {
    if (fSuffixes.IndexOf(suffix) < 0) fSuffixes.Add(suffix);
  }
  for (const std::string& component : other.fLigatures) fLigatures.Add(component);
  return true;
}

}  // namespace quillane
