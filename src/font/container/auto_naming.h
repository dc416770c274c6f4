// One run of automatic glyph naming: the glyphs' old names, the names
// handed out so far (unique within the run) and the passing on of a new
// base name to the suffixed variants of the old one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/container/glyph_name.h"
#include "font/variation/object_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TGlyphContainer;
class TNewNames;

class TNewName : public TObjectEx {
  QUILLANE_CLASS(TNewName, TObjectExClass)
 public:
  // Keeps the glyph's name as its old name.
  TNewName(TNewNames* aParent, TGlyphContainer* aGlyph);

  TGlyphContainer* Glyph() const { return fGlyph; }
  const std::string& OriginalName() const { return fOriginalName; }
  const TGlyphNameBaseSuffix& Original() const { return fOriginal; }
  // The glyph's current name.
  const std::string& NewName() const;
  // An empty value becomes "glyph<index>" for an unmapped glyph, else the
  // name of its code point; the value is made unique within the run.
  void SetNewName(std::string aValue);

  // Given as a smart name: its old suffixed variants follow it.
  bool Smart = false;

 private:
  TNewNames* fParent = nullptr;
  TGlyphContainer* fGlyph = nullptr;
  std::string fOriginalName;
  TGlyphNameBaseSuffix fOriginal;
};

// One entry per glyph, in glyph-list order.
class TNewNames : public TOwningObjectList<TNewName> {
 public:
  TNewName& AddFromGlyph(TGlyphContainer* aGlyph);
  TUniqueNameList& UniqueNames() { return fUniqueNames; }

  // Name the glyph when it has none yet; an index outside the list raises
  // the list's index error.
  void SetNewName(int32_t aIndex, const std::string& aGlyphName);
  void SetNewNameSmart(int32_t aIndex, const std::string& aGlyphName);
  // The old name read as code points (legacy names renewed, components
  // rewritten as production names), when it can be.
  void SetNewAsOriginal(int32_t aIndex);
  // Every smart name passes its base on to the suffixed variants of its
  // old name.
  void ProcessSmartOnes();
  void SetBase(const std::string& aOld, const std::string& aNew);

 private:
  void Name(int32_t aIndex, const std::string& aGlyphName, bool aSmart);
  static std::string SuffixedNameKey(const std::string& aBase, const std::string& aScript);

  TUniqueNameList fUniqueNames;
  // During ProcessSmartOnes: the entries whose old name has a suffix, by
  // SuffixedNameKey of its base and script, in list order.
  const std::unordered_map<std::string, std::vector<int32_t>>* fSuffixedByBase = nullptr;
};

}  // namespace quillane
