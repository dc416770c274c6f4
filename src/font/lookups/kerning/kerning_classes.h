// Kerning classes: named sets of glyphs that kerning treats alike, each for
// the left side, the right side or both sides of a pair. The pair-to-class
// kerning converter fills two such lists itself; a list can also be read
// from a text file of class definitions, one class a line:
//
//   name;side;members;comment
//
// side "l"/"L" is left, "r"/"R" right, anything else both. Members are
// separated by commas or blanks: a single character, "$" and the hex digits
// of a code point, or "@" and the name of a class defined on an earlier
// line (a sub-class). Lines starting with "#" are comments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/container/glyph_lists.h"
#include "rtl/streams.h"

namespace quillane {

class TFontContainer;
class TFontKerningClasses;

enum TFontKernDirection : uint8_t { fkdBoth = 0, fkdLeft = 1, fkdRight = 2 };

class TFontKerningClass {
 public:
  TFontKerningClass(std::string aName, TFontKernDirection aDirection);
  ~TFontKerningClass();
  TFontKerningClass(const TFontKerningClass&) = delete;
  TFontKerningClass& operator=(const TFontKerningClass&) = delete;

  TGlyphContainerList& Glyphs() { return fGlyphs; }
  const TGlyphContainerList& Glyphs() const { return fGlyphs; }
  const std::string& Name() const { return fName; }
  void SetName(std::string aValue) { fName = std::move(aValue); }
  TFontKernDirection Direction() const { return fDirection; }
  // Other classes of the same list, not owned.
  TFontKerningClasses& SubClasses() const { return *fSubClasses; }

 private:
  TGlyphContainerList fGlyphs;
  std::string fName;
  TFontKernDirection fDirection = fkdBoth;
  std::unique_ptr<TFontKerningClasses> fSubClasses;
};

class TFontKerningClasses {
 public:
  // A list made with a font container owns its classes and resolves
  // members through the font's character map; one made without owns
  // nothing.
  explicit TFontKerningClasses(TFontContainer* aFontContainer);
  ~TFontKerningClasses();
  TFontKerningClasses(const TFontKerningClasses&) = delete;
  TFontKerningClasses& operator=(const TFontKerningClasses&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TFontKerningClass* Items(int32_t aIndex) const { return fItems.at(static_cast<size_t>(aIndex)); }
  // Appends; an owning list takes the class over.
  void Add(TFontKerningClass* aClass) { fItems.push_back(aClass); }
  void Clear();

  // When set, the first format error raises and ends the load (the classes
  // read before it stay); otherwise format errors are skipped silently.
  bool Strict() const { return fStrict; }
  void SetStrict(bool aValue) { fStrict = aValue; }

  void LoadFromFile(const std::string& aFileName);
  // Appends the classes the text defines. A UTF-8 or UTF-16 byte-order
  // mark selects the encoding, else the text is Windows-1252.
  void LoadFromStream(TStream& aStream);
  // Writing kerning classes is not supported: both raise Exception and
  // leave stream and file alone.
  void SaveToStream(TStream& aStream) const;
  void SaveToFile(const std::string& aFileName) const;

  // The first class of exactly that name.
  bool FindClass(const std::string& aName, TFontKerningClass*& aClass) const;
  // A class of that name and side from a members text, appended when it has
  // two or more glyphs, a sub-class, or the text holds no member at all.
  void AddClass(const std::string& aName, TFontKernDirection aDirection, const std::u16string& aMembers);

  // Raises Exception with the message in strict mode.
  void ReportError(const std::string& aMessage) const;

 private:
  void LoadLines(const std::u16string& aText);

  TFontContainer* fFontContainer = nullptr;
  bool fOwnsObjects = false;
  bool fStrict = false;
  int32_t fLineNumber = 0;
  std::vector<TFontKerningClass*> fItems;
};

}  // namespace quillane
