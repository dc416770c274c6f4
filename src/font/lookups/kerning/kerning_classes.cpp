/*
 * Turns text definitions of kerning classes into a list of classes. A load decodes the rest of the
 * stream to UTF-16, cuts it into lines and splits each line on semicolons; AddClass then splits
 * the members field again, on commas and blanks, and resolves each item to a glyph of the font or
 * to a class already in the list. The line number kept during the load is shared with AddClass for
 * its messages. Format errors all go through ReportError, which either raises or lets the load go
 * on.
 */
#include "font/lookups/kerning/kerning_classes.h"

#include "font/container/font_container.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/text_encoding.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

// Every control character, U+0000 included, separates items as a space does:
// the item scanner stops at the same characters this skips.
bool IsBlankUnit(char16_t aChar) { return aChar <= u' '; }

// Text of nothing but blanks gives an empty string: first runs up to last, and the second loop has
// nothing left to take.
std::u16string Trim(const std::u16string& aText) {
  size_t first = 0;
  size_t last = aText.size();
  while (first < last && aText[first] <= u' ') ++first;
  while (last > first && aText[last - 1] <= u' ') --last;
  return aText.substr(first, last - first);
}

// A quoted item from the opening quote at aPosition to its closing quote
// (or the end), a doubled quote standing for one; aPosition ends after it.
std::u16string QuotedItem(const std::u16string& aText, size_t& aPosition) {
  // For "a""b" the item is a"b, and aPosition ends behind the last quote.
  std::u16string item;
  ++aPosition;
  while (aPosition < aText.size()) {
    if (aText[aPosition] == u'"') {
      if (aPosition + 1 < aText.size() && aText[aPosition + 1] == u'"') {
        item += u'"';
        aPosition += 2;
        continue;
      }
      ++aPosition;
      return item;
    }
    item += aText[aPosition++];
  }
  return item;
}

// Items separated by aDelimiter; unless aStrict, blanks and control
// characters separate items too and belong to none. Two delimiters in a row
// or one at the very end give an empty item; no text gives no item.
std::vector<std::u16string> SplitItems(const std::u16string& aText, char16_t aDelimiter, bool aStrict) {
  std::vector<std::u16string> items;
  size_t p = 0;
  const auto skipBlanks = [&] {
    while (!aStrict && p < aText.size() && IsBlankUnit(aText[p])) ++p;
  };
  skipBlanks();
  // Each pass takes characters or consumes a delimiter, so the scan ends. Split strictly on
  // semicolons, A;l;x; gives A, l, x and an empty fourth item.
  while (p < aText.size()) {
    if (aText[p] == u'"') {
      items.push_back(QuotedItem(aText, p));
    } else {
      const size_t start = p;
      while (p < aText.size() && aText[p] != aDelimiter && (aStrict || aText[p] > u' ')) ++p;
      items.push_back(aText.substr(start, p - start));
    }
    skipBlanks();
    if (p < aText.size() && aText[p] == aDelimiter) {
      // Only a delimiter that is the very last unit counts here: "a," gives a and an empty item,
      // while "a, " split loosely gives just a.
      if (p + 1 == aText.size()) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

// "$" and 1 to 8 hexadecimal digits.
bool HexCodePoint(const std::u16string& aItem, uint32_t& aValue) {
  // At most nine units, the sign and eight digits, keep the sum below within 32 bits. The caller
  // has already matched the sign.
  if (aItem.size() < 2 || aItem.size() > 9) return false;
  aValue = 0;
  for (size_t i = 1; i < aItem.size(); ++i) {
    const char16_t c = aItem[i];
    uint32_t digit = 0;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    // For $41 the value runs 0, 4, then 4 * 16 + 1 = 65.
    aValue = aValue * 16 + digit;
  }
  return true;
}

}  // namespace

// The sub-class list is made without a font and so owns nothing; its classes belong to the list
// they were found in and must not be deleted twice.
TFontKerningClass::TFontKerningClass(std::string aName, TFontKernDirection aDirection)
    : fName(std::move(aName)), fDirection(aDirection), fSubClasses(std::make_unique<TFontKerningClasses>(nullptr)) {}

// Defined here, where TFontKerningClasses is complete, because destroying the unique_ptr member
// needs the full type.
TFontKerningClass::~TFontKerningClass() = default;

TFontKerningClasses::TFontKerningClasses(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer), fOwnsObjects(aFontContainer != nullptr) {}

TFontKerningClasses::~TFontKerningClasses() { Clear(); }

// On an owning list, pointers obtained earlier from Items or FindClass dangle after this.
void TFontKerningClasses::Clear() {
  if (fOwnsObjects)
    for (TFontKerningClass* item : fItems) delete item;
  fItems.clear();
}

void TFontKerningClasses::LoadFromFile(const std::string& aFileName) {
  const std::string bytes = LoadFileBytes(aFileName);
  TBytesStream stream{TBytes(bytes.begin(), bytes.end())};
  LoadFromStream(stream);
}

void TFontKerningClasses::LoadFromStream(TStream& aStream) {
  // Takes everything from the stream's present position on, not from its beginning.
  std::string bytes(static_cast<size_t>(aStream.Size() - aStream.Position()), '\0');
  if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  const std::optional<TTextEncoding> encoding = EncodingFromPreamble(bytes);
  const TTextEncoding used = encoding.value_or(TTextEncoding::Ansi);
  // The byte-order mark is cut off first, or it would end up in the first line's text.
  const std::string text = DecodeText(std::string_view(bytes).substr(Preamble(used).size()), used);
  LoadLines(Utf8ToUtf16(text));
}

void TFontKerningClasses::LoadLines(const std::u16string& aText) {
  // Blank and comment lines are counted too, so the number in a message matches the line in the
  // file.
  fLineNumber = 0;
  size_t p = 0;
  while (p < aText.size()) {
    size_t end = p;
    while (end < aText.size() && aText[end] != u'\r' && aText[end] != u'\n') ++end;
    const std::u16string line = Trim(aText.substr(p, end - p));
    // CR, LF and CR LF end a line.
    p = end + 1;
    // Without this step CR LF would count as two lines and shift the numbers in later messages.
    if (end + 1 < aText.size() && aText[end] == u'\r' && aText[end + 1] == u'\n') ++p;
    ++fLineNumber;
    if (line.empty() || line[0] == u'#') continue;
    // A strict split keeps blanks inside the fields, so a side written as " l" matches neither
    // letter and means both. The fourth field is required but not read.
    const std::vector<std::u16string> fields = SplitItems(line, u';', true);
    if (fields.size() != 4) {
      ReportError(Format("Line %u does not contain the right amount of columns (%d found %d expected)",
                         {fLineNumber, static_cast<int32_t>(fields.size()), 4}));
      continue;
    }
    TFontKernDirection direction = fkdBoth;
    if (fields[1] == u"l" || fields[1] == u"L") direction = fkdLeft;
    if (fields[1] == u"r" || fields[1] == u"R") direction = fkdRight;
    // The members are split a second time, so a semicolon as a member needs the whole field
    // quoted: ";,B" arrives as ;,B and gives the items ; and B.
    AddClass(Utf16ToUtf8(fields[0]), direction, fields[2]);
  }
}

void TFontKerningClasses::SaveToStream(TStream& /*aStream*/) const {
  throw Exception("Saving kerning classes is not supported");
}

void TFontKerningClasses::SaveToFile(const std::string& /*aFileName*/) const {
  throw Exception("Saving kerning classes is not supported");
}

// Names compare exactly, case included. A later class of a name already in the list is still
// added, but lookups keep finding the first.
bool TFontKerningClasses::FindClass(const std::string& aName, TFontKerningClass*& aClass) const {
  for (TFontKerningClass* item : fItems)
    if (item->Name() == aName) {
      aClass = item;
      return true;
    }
  aClass = nullptr;
  return false;
}

void TFontKerningClasses::AddClass(const std::string& aName, TFontKernDirection aDirection,
                                   const std::u16string& aMembers) {
  // Held by a unique_ptr until the end, so a strict-mode error or a class too small to keep frees
  // it.
  auto created = std::make_unique<TFontKerningClass>(aName, aDirection);
  const std::vector<std::u16string> items = SplitItems(aMembers, u',', false);
  // False means that no glyph was found. Values above 0x7FFFFFFF are refused before the cast,
  // which would turn them negative.
  const auto addCodePoint = [&](uint32_t aCodePoint) {
    TGlyphContainer* glyph = nullptr;
    if (fFontContainer == nullptr || aCodePoint > 0x7FFFFFFF ||
        !fFontContainer->GlyphByCodepoint(static_cast<int32_t>(aCodePoint), glyph) || glyph == nullptr)
      return false;
    created->Glyphs().AddUnique(glyph);
    return true;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const std::u16string& item = items[i];
    bool found = true;
    if (item.empty()) {
      // Skips to the next item without reaching the check at the end of the loop, so an empty
      // first item does not end the members.
      ReportError(Format("Invalid fileformat! Empty item in members on line %d", {fLineNumber}));
      continue;
    }
    // One UTF-16 unit stands for itself, even a lone $ or @. A character above U+FFFF takes two
    // units and has to be written in the $ form.
    if (item.size() == 1) {
      found = addCodePoint(item[0]);
    } else if (item[0] == u'$') {
      uint32_t codePoint = 0;
      if (!HexCodePoint(item, codePoint)) {
        ReportError(Format("Invalid unicode value \"%s\" on line %d", {Utf16ToUtf8(item), fLineNumber}));
        continue;
      }
      found = addCodePoint(codePoint);
    } else if (item[0] == u'@') {
      TFontKerningClass* subClass = nullptr;
      // The class being built joins the list only at the end, so it cannot find itself here.
      found = FindClass(Utf16ToUtf8(item.substr(1)), subClass);
      if (found) created->SubClasses().Add(subClass);
    }
    // A first member that names nothing ends the members.
    if (!found && i == 0) break;
  }
  // Only an owning list (one with a font) keeps the classes it reads.
  if (fOwnsObjects && (created->Glyphs().Count() > 1 || created->SubClasses().Count() > 0 || items.empty()))
    Add(created.release());
}

// Returns when not strict, so the callers here follow it with continue to drop the bad line or
// item.
void TFontKerningClasses::ReportError(const std::string& aMessage) const {
  if (fStrict) throw Exception(aMessage);
}

}  // namespace quillane
