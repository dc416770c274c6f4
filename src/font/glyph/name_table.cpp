/*
 * Reads, edits and writes the font table that stores a font's naming strings, and picks from it
 * the names to show for a font. Loading turns big-endian records into a tree of platform, language
 * and name id in which text is held as UTF-16; queries and edits work on that tree. Saving
 * flattens the tree into a list of records encoded for their platforms, lets a string that occurs
 * inside another share its bytes, sorts the records and writes them. That list is built anew for
 * each save, so edits need no care for offsets. Its strings must be final before sharing is worked
 * out, and sharing must be settled before any offset is written.
 */
#include "font/glyph/name_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "font/container/code_page_conversion.h"
#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/single_byte_encodings.h"
#include "rtl/code_page_1252.h"
#include "rtl/format.h"
#include "rtl/utf.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

constexpr char kNameStringNotFound[] = "Name string not found!";
constexpr char kFieldsTooLarge[] = "One or more naming fields too large. Check fields in Font Properties dialog.";
constexpr int64_t kMaxUInt16 = 65535;
// A light load keeps only records with these ids. The others are passed over before their string
// is read, so they do not count towards the decoding limit below.
constexpr uint16_t kLightNameIds[] = {1, 2, 4, 6, 16, 17};
// Far above the strings of any real table. Records may share and overlap
// their strings (our own writer shares them), so the bound is not the
// table's size; without one, a table of under a megabyte decodes gigabytes.
constexpr int64_t kMaxDecodedNameBytes = int64_t{16} * 1024 * 1024;
// Every stored string must start at a 16-bit offset and be at most 65535
// bytes long: storage beyond this cannot be written.
constexpr int64_t kMaxSharedStorage = 2 * kMaxUInt16;
constexpr char kDecodedNamesTooLarge[] =
    "(Warning level: high) The name table holds more than 16 MiB of strings; the records beyond were skipped";

[[noreturn]] void RaiseNameOutOfRange() { throw EArgumentOutOfRangeException("Argument out of range"); }

template <class T>
T& CheckedItem(const std::vector<std::unique_ptr<T>>& aItems, int32_t aIndex) {
  // Both bounds are tested while the index is still signed; cast to size_t, -1 would become a huge
  // value.
  if (aIndex < 0 || aIndex >= static_cast<int32_t>(aItems.size())) RaiseNameOutOfRange();
  // The reference is to the object behind the unique_ptr, so it survives growth of the vector but
  // not removal of the item.
  return *aItems[static_cast<size_t>(aIndex)];
}

// ---- Mac OS Roman: one character per byte in the name string.

std::u16string MacBytesToText(const std::vector<uint8_t>& aBytes) {
  // MacRomanToText yields UTF-8, hence the second conversion to the UTF-16 that the tree holds.
  return Utf8ToUtf16(MacRomanToText(std::string_view(reinterpret_cast<const char*>(aBytes.data()), aBytes.size())));
}

// Returns one 16-bit unit per encoded byte instead of a byte string, so that Mac strings fit the
// same field type and the same substring search as two-byte ones.
std::u16string TextToMacBytes(std::u16string_view aText) {
  std::u16string bytes;
  // Where char is signed, byte 0x8A would be sign-extended to the unit 0xFF8A without the cast.
  for (const char byte : TextToMacRoman(Utf16ToUtf8(aText))) bytes.push_back(static_cast<uint8_t>(byte));
  return bytes;
}

// ---- the ANSI code page for the other one-byte platforms. The five bytes
// without a character stand for the control characters of the same value,
// so that every byte reads back as itself.

bool IsUndefinedCp1252Byte(uint32_t aValue) {
  return aValue == 0x81 || aValue == 0x8D || aValue == 0x8F || aValue == 0x90 || aValue == 0x9D;
}

std::u16string AnsiBytesToText(const std::vector<uint8_t>& aBytes) {
  std::u16string text;
  text.reserve(aBytes.size());
  for (const uint8_t byte : aBytes) {
    const int32_t cp = Cp1252ByteToCodePoint(byte);
    // A negative code point means the byte has no character, and the byte's own value is used:
    // 0x81 becomes U+0081, which TextToAnsiBytes turns back into 0x81.
    text.push_back(static_cast<char16_t>(cp >= 0 ? cp : byte));
  }
  return text;
}

// One byte per UTF-16 unit; "?" for a unit the code page lacks.
std::u16string TextToAnsiBytes(std::u16string_view aText) {
  std::u16string bytes;
  bytes.reserve(aText.size());
  for (const char16_t unit : aText) {
    // The undefined values are tested first, so they keep their own value whatever the code page
    // lookup gives. A character outside the Basic Multilingual Plane consists of two surrogate
    // units and so becomes two question marks.
    const int32_t byte = IsUndefinedCp1252Byte(unit) ? unit : CodePointToCp1252Byte(unit);
    bytes.push_back(static_cast<char16_t>(byte >= 0 ? byte : '?'));
  }
  return bytes;
}

// The code page of the Windows encodings that hold code-page bytes in
// 16-bit units; 0 for every other platform and encoding.
int32_t CodePageOfEncoding(uint16_t aPlatformID, uint16_t aEncodingID) {
  if (aPlatformID != 3) return 0;
  // DecodeNameString asks this on loading and AddExtendedNameField on saving, so a case added here
  // changes both directions together.
  switch (aEncodingID) {
    case 3:
      return 936;
    case 4:
      return 950;
    case 5:
      return 949;
    default:
      return 0;
  }
}

// Platform 0 is Unicode and 3 is Windows: their strings are sequences of big-endian 16-bit units.
// Strings of any other platform id are decoded byte by byte.
bool IsTwoBytePlatform(uint16_t aPlatformID) { return aPlatformID == 0 || aPlatformID == 3; }

std::u16string DecodeNameString(uint16_t aPlatformID, uint16_t aEncodingID, const std::vector<uint8_t>& aBytes) {
  if (IsTwoBytePlatform(aPlatformID)) {
    std::u16string units;
    units.reserve(aBytes.size() / 2);
    // A trailing odd byte is dropped: five bytes give two units. The test is written as i + 1 <
    // size because size - 1 would wrap round for an empty string. Bytes 0x00 0x41 give the unit
    // 0x0041, the letter A.
    for (size_t i = 0; i + 1 < aBytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(aBytes[i] << 8 | aBytes[i + 1]));
    }
    const int32_t codePage = CodePageOfEncoding(aPlatformID, aEncodingID);
    // For a code-page encoding the units are not Unicode yet and need this second step; otherwise
    // they already are the text.
    return codePage != 0 ? CodePageToUnicodeString(units, codePage) : units;
  }
  if (aPlatformID == 1) return MacBytesToText(aBytes);
  return AnsiBytesToText(aBytes);
}

std::u16string Utf16Of(const std::string& aText) { return Utf8ToUtf16(aText); }

// Finds where a pattern first occurs in a text: Knuth, Morris and Pratt, so
// that no text makes a search slower than the text's length.
class TTextSearch {
 public:
  // fBorder[i] is the length of the longest proper prefix of the pattern that also ends at
  // position i: for "abac" the values are 0, 0, 1, 0. The pattern is kept as a view, so the string
  // behind it must outlive this object.
  explicit TTextSearch(std::u16string_view aPattern) : fPattern(aPattern), fBorder(aPattern.size(), 0) {
    for (size_t i = 1, k = 0; i < fPattern.size(); ++i) {
      while (k > 0 && fPattern[i] != fPattern[k]) k = fBorder[k - 1];
      if (fPattern[i] == fPattern[k]) ++k;
      fBorder[i] = k;
    }
  }

  // The position in the text, -1 when the pattern does not occur.
  int64_t In(std::u16string_view aText) const {
    // An empty pattern counts as found at the start. The loop below could not handle it, since it
    // reads fPattern[0].
    if (fPattern.empty()) return 0;
    // After a mismatch only k falls back, never i, which keeps the search linear. For "abac" in
    // "ababac", k is 3 when i reaches the second "b"; it falls to 1, grows to 2 again, and reaches
    // 4 at i = 5, so the result is 5 + 1 - 4 = 2.
    for (size_t i = 0, k = 0; i < aText.size(); ++i) {
      while (k > 0 && aText[i] != fPattern[k]) k = fBorder[k - 1];
      if (aText[i] == fPattern[k]) ++k;
      if (k == fPattern.size()) return static_cast<int64_t>(i + 1 - k);
    }
    return -1;
  }

 private:
  std::u16string_view fPattern;
  std::vector<size_t> fBorder;
};

}  // namespace

// ---- TNameField

void TNameField::SetNameString(std::u16string_view aValue) {
  // Text ends at the first NUL, which is not stored. Without one, find returns npos and substr
  // takes the whole text.
  const size_t end = aValue.find(u'\0');
  fNameString.assign(aValue.substr(0, end));
}

// ---- TNameLanguageList

TNameField& TNameLanguageList::Get(int32_t aIndex) const { return CheckedItem(fFields.Items(), aIndex); }

void TNameLanguageList::Delete(int32_t aIndex) {
  // Called for its range check alone; a bad index raises before anything is erased.
  CheckedItem(fFields.Items(), aIndex);
  fFields.Erase(static_cast<size_t>(aIndex));
}

// Replaces the text of an id already present, and appends a field only for a new one. When a
// loaded table repeats a record for the same platform, encoding, language and name id, the later
// string therefore wins.
void TNameLanguageList::SetNameString(uint16_t aNameId, std::u16string_view aText) {
  TNameField* field = fFields.Find(aNameId);
  if (field == nullptr) field = &fFields.Add(std::make_unique<TNameField>(aNameId));
  field->SetNameString(aText);
}

// Callers must go by the result, not by the text: a stored empty string counts as found, and aText
// keeps its earlier contents when the id is absent.
bool TNameLanguageList::GetNameString(uint16_t aNameId, std::u16string& aText) const {
  const TNameField* field = fFields.Find(aNameId);
  if (field == nullptr) return false;
  aText = field->NameString();
  return true;
}

void TNameLanguageList::DeleteNameString(uint16_t aNameId) {
  const TNameField* field = fFields.Find(aNameId);
  if (field == nullptr) RaiseFontException(kNameStringNotFound);
  fFields.Erase(field);
}

bool TNameLanguageList::ContainsNameId(int32_t aNameId) const {
  return fFields.Find(static_cast<uint16_t>(aNameId)) != nullptr;
}

// Makes this list hold the same fields as the source. The platform ids play no part, because the
// tree holds text independent of platform and encoding is left to the save.
void TNameLanguageList::Assign(const TNameLanguageList& aSource, uint16_t /*aSourcePlatformID*/,
                               uint16_t /*aDestPlatformID*/) {
  // Clearing would otherwise destroy the very fields that are about to be copied.
  if (&aSource == this) return;
  Clear();
  for (const auto& field : aSource.fFields.Items()) SetNameString(field->NameID, field->NameString());
}

// ---- TNamePlatformList

TNameLanguageList& TNamePlatformList::Get(int32_t aIndex) const { return CheckedItem(fLanguages.Items(), aIndex); }

void TNamePlatformList::Delete(int32_t aIndex) {
  CheckedItem(fLanguages.Items(), aIndex);
  fLanguages.Erase(static_cast<size_t>(aIndex));
}

// Gets the list of a language or creates it, so calling it again for the same language adds no
// second list.
TNameLanguageList& TNamePlatformList::AddLanguage(uint16_t aLanguageID) {
  if (TNameLanguageList* list = fLanguages.Find(aLanguageID)) return *list;
  return fLanguages.Add(std::make_unique<TNameLanguageList>(aLanguageID));
}

TNameLanguageList* TNamePlatformList::GetNameLanguageList(uint16_t aLanguageID) const {
  return fLanguages.Find(aLanguageID);
}

void TNamePlatformList::SetNameStringEx(uint16_t aLanguageID, uint16_t aNameId, std::u16string_view aText) {
  AddLanguage(aLanguageID).SetNameString(aNameId, aText);
}

bool TNamePlatformList::GetNameStringEx(uint16_t aLanguageID, uint16_t aNameId, std::u16string& aText) const {
  const TNameLanguageList* list = GetNameLanguageList(aLanguageID);
  return list != nullptr && list->GetNameString(aNameId, aText);
}

void TNamePlatformList::DeleteNameString(uint16_t aLanguageID, uint16_t aNameId) {
  TNameLanguageList* list = GetNameLanguageList(aLanguageID);
  if (list == nullptr) RaiseFontException(kNameStringNotFound);
  list->DeleteNameString(aNameId);
}

bool TNamePlatformList::ContainsNameId(int32_t aNameId) const {
  return std::any_of(fLanguages.Items().begin(), fLanguages.Items().end(),
                     [aNameId](const auto& list) { return list->ContainsNameId(aNameId); });
}

// Copies languages and strings but neither the platform id nor the encoding id. The copied text
// will be encoded for this list's own platform when it is saved.
void TNamePlatformList::Assign(const TNamePlatformList& aSource) {
  if (&aSource == this) return;
  Clear();
  for (const auto& source : aSource.fLanguages.Items()) {
    AddLanguage(source->LanguageID).Assign(*source, aSource.PlatformID, PlatformID);
  }
}

// ---- TNameList

TNamePlatformList& TNameList::Get(int32_t aIndex) const { return CheckedItem(fPlatforms, aIndex); }

// Unlike AddLanguage, this appends without looking for an existing pair. Callers that want no
// second list for the same ids must ask GetNamePlatformList first, as SetNameString does.
TNamePlatformList& TNameList::AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
  fPlatforms.push_back(std::make_unique<TNamePlatformList>(aPlatformID, aEncodingID));
  return *fPlatforms.back();
}

// Searches from the end, so when two lists have the same ids the one removed is the one
// GetNamePlatformList would return. Without a match nothing happens.
void TNameList::DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
  for (auto it = fPlatforms.rbegin(); it != fPlatforms.rend(); ++it) {
    if ((*it)->PlatformID == aPlatformID && (*it)->PlatformSpecificEncodingID == aEncodingID) {
      // The base of a reverse iterator lies one past the element it denotes, so the iterator is
      // advanced once to make base() point at the element itself. Erasing invalidates the
      // iterators, hence the return straight after.
      fPlatforms.erase(std::next(it).base());
      return;
    }
  }
}

// The last list added with these ids wins. The pointer stays owned by the tree and is valid until
// that list is removed; null means there is none.
TNamePlatformList* TNameList::GetNamePlatformList(uint16_t aPlatformID, uint16_t aEncodingID) const {
  for (auto it = fPlatforms.rbegin(); it != fPlatforms.rend(); ++it) {
    if ((*it)->PlatformID == aPlatformID && (*it)->PlatformSpecificEncodingID == aEncodingID) return it->get();
  }
  return nullptr;
}

// Creates whatever is missing on the way down: platform, language and field. DeleteNameString does
// the opposite and raises at the first level that is missing.
void TNameList::SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameId,
                              std::u16string_view aText) {
  TNamePlatformList* platform = GetNamePlatformList(aPlatformID, aEncodingID);
  if (platform == nullptr) platform = &AddPlatform(aPlatformID, aEncodingID);
  platform->SetNameStringEx(aLanguageID, aNameId, aText);
}

void TNameList::DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                                 uint16_t aNameId) {
  TNamePlatformList* platform = GetNamePlatformList(aPlatformID, aEncodingID);
  if (platform == nullptr) RaiseFontException(kNameStringNotFound);
  platform->DeleteNameString(aLanguageID, aNameId);
}

// Finds the lowest id from 256 up that no platform uses; smaller ids are reserved by the font
// format. With 256, 257 and 259 taken, the result is 258.
int32_t TNameList::GetNextAvailableFontSpecificNameId() const {
  // One flag for each value a 16-bit id can have, so any NameID is a valid index.
  std::vector<bool> used(kMaxUInt16 + 1, false);
  for (const auto& platform : fPlatforms) {
    for (int32_t l = 0; l < platform->Count(); ++l) {
      const TNameLanguageList& list = platform->Get(l);
      for (int32_t f = 0; f < list.Count(); ++f) used[list.Get(f).NameID] = true;
    }
  }
  for (int32_t id = 256; id <= kMaxUInt16; ++id) {
    if (!used[static_cast<size_t>(id)]) return id;
  }
  RaiseFontException("No name id is left for a further name.");
}

// Returns an id whose Windows strings already equal aNames in every language, and stores the names
// under a new id only when there is none. aValidIds widens the choice below 256; ids from 256 up
// may always be reused.
int32_t TNameList::ForceNameString(const TSingleNameList& aNames, TValidNameIds aValidIds) {
  // One Windows list stands for all platforms in the comparison: encoding 1, or encoding 0 when
  // there is no list for 1.
  const TNamePlatformList* windows = GetNamePlatformList(3, 1);
  if (windows == nullptr) windows = GetNamePlatformList(3, 0);
  if (windows != nullptr) {
    std::vector<uint16_t> ids;
    for (int32_t l = 0; l < windows->Count(); ++l) {
      const TNameLanguageList& list = windows->Get(l);
      for (int32_t f = 0; f < list.Count(); ++f) {
        const uint16_t id = list.Get(f).NameID;
        // Each id is noted once, in order of first appearance, and that order decides which one is
        // returned when several would match.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
    }
    for (const uint16_t id : ids) {
      const bool reusable = aValidIds == vniAll || id >= 256 ||
                            (aValidIds == vniSubfamily && (id == 2 || id == 17)) ||
                            (aValidIds == vniPostScript && id == 6);
      if (!reusable) continue;
      // Counting the fields catches what comparing them cannot. If aNames holds English and German
      // but the id has only a matching English string, every field agrees, yet 1 field against 2
      // names means no match.
      int32_t fields = 0;
      bool match = true;
      for (int32_t l = 0; l < windows->Count() && match; ++l) {
        const TNameLanguageList& list = windows->Get(l);
        for (int32_t f = 0; f < list.Count() && match; ++f) {
          const TNameField& field = list.Get(f);
          if (field.NameID != id) continue;
          ++fields;
          const TSingleName* name = aNames.FindName(list.LanguageID);
          match = name != nullptr && Utf16Of(name->Value) == field.NameString();
        }
      }
      if (match && fields == aNames.Count()) return id;
    }
  }
  // The new id is free on every platform, so storing the names under it overwrites nothing.
  const int32_t id = GetNextAvailableFontSpecificNameId();
  FromSingleNameList(aNames, id);
  return id;
}

// Adds the names to the Mac and Windows lists that exist and creates no platform. In a tree
// without either, nothing is stored.
void TNameList::FromSingleNameList(const TSingleNameList& aNames, int32_t aNameId) {
  const auto nameId = static_cast<uint16_t>(aNameId);
  for (const auto& platform : fPlatforms) {
    if (platform->PlatformID == 1) {
      // A Mac list gets a single string, the default name, under language 0, which is English
      // there. The language ids in aNames are used for Windows lists only.
      platform->SetNameStringEx(0, nameId, Utf16Of(aNames.DefaultName()));
    } else if (platform->PlatformID == 3 && nameId != 18 && nameId != 20) {
      for (int32_t i = 0; i < aNames.Count(); ++i) {
        const TSingleName& name = aNames.Get(i);
        platform->SetNameStringEx(static_cast<uint16_t>(name.Language), nameId, Utf16Of(name.Value));
      }
    }
  }
}

// ---- TExtendedNameField

void TExtendedNameField::SetNameString(std::u16string aValue) {
  FNameString = std::move(aValue);
  UpdateStringLength();
}

void TExtendedNameField::SetPlatformID(uint16_t aValue) {
  FPlatformID = aValue;
  UpdateStringLength();
}

void TExtendedNameField::UpdateStringLength() {
  // The length is in bytes, as the record states it: five units count 10 on a two-byte platform
  // and 5 on any other. It depends on both text and platform, so both setters recompute it and may
  // be called in either order.
  fStringLength = static_cast<int64_t>(FNameString.size()) * (IsTwoByte() ? 2 : 1);
}

// Follows the hosts up to the field with storage of its own and adds the offsets on the way.
// EmbeddedOffset counts units, not bytes: position 3 in a two-byte host stored at 20 gives 3 * 2 +
// 20 = 26. The host's StringOffset must be set already, so CalculateOffsets has to run first.
int64_t TExtendedNameField::GetEmbeddedFieldStringOffset() const {
  int64_t offset = 0;
  const TExtendedNameField* field = this;
  while (field->EmbeddedField != nullptr) {
    offset += field->EmbeddedOffset * (field->IsTwoByte() ? 2 : 1);
    field = field->EmbeddedField;
  }
  return offset + field->StringOffset;
}

// ---- TExtendedNameFieldList

TExtendedNameFieldList::TExtendedNameFieldList(const TNameList& aNameList) {
  // Makes one record for each field in the tree, encoding the text on the way; the tree itself
  // stays unchanged.
  for (int32_t p = 0; p < aNameList.Count(); ++p) {
    const TNamePlatformList& platform = aNameList.Get(p);
    for (int32_t l = 0; l < platform.Count(); ++l) {
      const TNameLanguageList& list = platform.Get(l);
      for (int32_t f = 0; f < list.Count(); ++f) {
        const TNameField& field = list.Get(f);
        AddExtendedNameField(platform.PlatformID, platform.PlatformSpecificEncodingID, list.LanguageID, field.NameID,
                             field.NameString());
      }
    }
  }
}

TExtendedNameField& TExtendedNameFieldList::Get(int32_t aIndex) const {
  return CheckedItem(TheExtendedNameFields, aIndex);
}

TExtendedNameField& TExtendedNameFieldList::AddExtendedNameField(uint16_t aPlatformID, uint16_t aEncodingID,
                                                                 uint16_t aLanguageID, uint16_t aNameId,
                                                                 std::u16string_view aText) {
  auto field = std::make_unique<TExtendedNameField>();
  field->SetPlatformID(aPlatformID);
  field->PlatformSpecificEncodingID = aEncodingID;
  field->LanguageID = aLanguageID;
  field->NameID = aNameId;
  const int32_t codePage = CodePageOfEncoding(aPlatformID, aEncodingID);
  // These branches mirror DecodeNameString and must change with it, or strings would not read
  // back. The code page is tested first because its encodings belong to platform 3, which the
  // two-byte branch would take as well.
  if (codePage != 0) {
    field->SetNameString(UnicodeToCodePageString(aText, codePage));
  } else if (aPlatformID == 1) {
    field->SetNameString(TextToMacBytes(aText));
  } else if (IsTwoBytePlatform(aPlatformID)) {
    field->SetNameString(std::u16string(aText));
  } else {
    field->SetNameString(TextToAnsiBytes(aText));
  }
  TheExtendedNameFields.push_back(std::move(field));
  return *TheExtendedNameFields.back();
}

// Decides which strings share storage, puts the records in file order, then gives each stored
// string its offset. It expects a freshly built list, since links from an earlier run are not
// cleared. Plain pointers to the fields stay valid throughout, because sorting moves the
// unique_ptrs and not the fields.
void TExtendedNameFieldList::CalculateOffsets() {
  std::vector<TExtendedNameField*> byLength;
  byLength.reserve(TheExtendedNameFields.size());
  for (const auto& field : TheExtendedNameFields) byLength.push_back(field.get());
  // Longest first, because a string can only lie inside one at least as long. The stable sort
  // keeps equal lengths in list order.
  std::stable_sort(byLength.begin(), byLength.end(), [](const TExtendedNameField* a, const TExtendedNameField* b) {
    return a->StringLength() > b->StringLength();
  });
  // Each string goes into the first longer (or earlier equal) string of its
  // width class that contains it. That string is always one with storage of
  // its own: whatever contains a shared string contains its host too, and
  // the host comes first. So a string is looked for among the stored ones
  // only, and equal strings are found at once by their text.
  struct TWidthClass {
    // The fields with storage of their own, from longest to shortest.
    std::vector<TExtendedNameField*> Stored;
    // The first field seen with each text, whether stored or embedded. The keys are views of the
    // fields' strings, which must not change while the map is in use.
    std::unordered_map<std::u16string_view, TExtendedNameField*> ByText;
  };
  // One-byte and two-byte strings are kept apart, because the same units give different bytes: "A"
  // is 41 in one class and 00 41 in the other.
  TWidthClass classes[2];
  int64_t storage = 0;
  for (TExtendedNameField* field : byLength) {
    // An empty string needs neither host nor storage; its record simply has length 0.
    if (field->NameString().empty()) continue;
    TWidthClass& widthClass = classes[field->IsTwoByte() ? 1 : 0];
    // emplace leaves an existing entry alone, so for a repeated text equal->second is the first
    // field that had it.
    const auto [equal, isNew] = widthClass.ByText.emplace(field->NameString(), field);
    TExtendedNameField* host = nullptr;
    int64_t at = 0;
    if (!isNew) {
      TExtendedNameField* first = equal->second;
      // The first field may be embedded itself. Its host and position are then taken over, so no
      // chain of hosts arises: if "Sans" was found at 5 in "Demo Sans", a second "Sans" gets that
      // host and 5 too.
      host = first->EmbeddedField != nullptr ? first->EmbeddedField : first;
      at = first->EmbeddedField != nullptr ? first->EmbeddedOffset : 0;
    } else if (storage <= kMaxSharedStorage) {
      // Searching stops once more than 131070 bytes are stored. With no string longer than 65535
      // bytes, the last one must then start beyond 65535, so the save fails whatever else could be
      // shared.
      const TTextSearch search(field->NameString());
      for (TExtendedNameField* stored : widthClass.Stored) {
        at = search.In(stored->NameString());
        if (at >= 0) {
          host = stored;
          break;
        }
      }
    }
    // The host decides, not the position: after a search without a hit, at is -1.
    if (host != nullptr) {
      field->EmbeddedField = host;
      field->EmbeddedOffset = at;
    } else {
      widthClass.Stored.push_back(field);
      storage += field->StringLength();
    }
  }
  // The font format wants its records sorted by platform, encoding, language and name id.
  std::stable_sort(TheExtendedNameFields.begin(), TheExtendedNameFields.end(), [](const auto& a, const auto& b) {
    if (a->PlatformID() != b->PlatformID()) return a->PlatformID() < b->PlatformID();
    if (a->PlatformSpecificEncodingID != b->PlatformSpecificEncodingID) {
      return a->PlatformSpecificEncodingID < b->PlatformSpecificEncodingID;
    }
    if (a->LanguageID != b->LanguageID) return a->LanguageID < b->LanguageID;
    return a->NameID < b->NameID;
  });
  // Offsets are given in the sorted order because SaveToStream writes the strings in that order,
  // keeping its own running sum. The two sums must agree, or embedded records would point at the
  // wrong bytes. Stored strings of 10 and 6 bytes get 0 and 10, even with an embedded one between
  // them.
  int64_t offset = 0;
  for (const auto& field : TheExtendedNameFields) {
    if (field->EmbeddedField != nullptr) continue;
    field->StringOffset = offset;
    offset += field->StringLength();
  }
}

// ---- TTableName

TTableName::TTableName(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableName", "name", aTableTag);
}

void TTableName::LoadFromStream(TStream& aStream, int64_t aTableLength) { Load(aStream, false, aTableLength); }

void TTableName::LoadFromStreamLight(TStream& aStream, int64_t aTableLength) { Load(aStream, true, aTableLength); }

// Reads the table from the stream's current position and replaces what was loaded before. A
// negative length, or one beyond the stream, means up to the stream's end.
void TTableName::Load(TStream& aStream, bool aLight, int64_t aTableLength) {
  Clear();
  const int64_t start = aStream.Position();
  const int64_t streamSize = aStream.Size();
  // Handed a whole font, the bytes after the table are other tables: they
  // are no part of this one.
  const int64_t end =
      aTableLength < 0 || aTableLength > streamSize - start ? streamSize : start + aTableLength;
  // aCount bytes from aAt; those beyond the table's end read as 0.
  const auto readBytes = [&aStream, end](int64_t aAt, size_t aCount, std::vector<uint8_t>& aBytes) {
    // The buffer always gets its full size, zero-filled, so get16 can index a header or record
    // block that the table cuts short, and nothing of the previous string remains.
    aBytes.assign(aCount, 0);
    const int64_t available = std::min(static_cast<int64_t>(aCount), end - aAt);
    // With nothing left to read, only a request for 0 bytes succeeds. That lets an empty string at
    // the very end of the table load.
    if (available <= 0) return available == static_cast<int64_t>(aCount);
    aStream.SetPosition(aAt);
    return aStream.Read(aBytes.data(), available) == static_cast<int64_t>(aCount);
  };
  const auto get16 = [](const std::vector<uint8_t>& aBytes, size_t aAt) {
    return static_cast<uint16_t>(aBytes[aAt] << 8 | aBytes[aAt + 1]);
  };

  std::vector<uint8_t> header;
  // The result is not needed here: an empty stream reads as six zeros, so count is 0 and no record
  // follows.
  readBytes(start, 6, header);
  const uint16_t formatSelector = get16(header, 0);
  const uint16_t count = get16(header, 2);
  const uint16_t storageOffset = get16(header, 4);
  if (!aLight && formatSelector != 0) {
    TWarningCollector::AddFmt("(Warning level: low) FormatSelector is supposed to be zero but is %d",
                              {formatSelector});
  }
  std::vector<uint8_t> records;
  // A record is six 16-bit values, 12 bytes. Even the highest count, 65535, needs no more than
  // 786420 bytes.
  readBytes(start + 6, size_t{12} * count, records);

  // The platform lists made so far, by platform and encoding id.
  std::unordered_map<uint32_t, TNamePlatformList*> platforms;
  int64_t decoded = 0;
  bool overLimit = false;
  std::vector<uint8_t> bytes;
  for (size_t at = 0; at < records.size(); at += 12) {
    const uint16_t platformID = get16(records, at);
    const uint16_t encodingID = get16(records, at + 2);
    const uint16_t languageID = get16(records, at + 4);
    const uint16_t nameID = get16(records, at + 6);
    // A format selector other than 0 with ids beyond every known value
    // means the records run into other data.
    if (formatSelector != 0 && platformID > 4 && encodingID > 10 && nameID > 20) break;
    if (aLight && std::find(std::begin(kLightNameIds), std::end(kLightNameIds), nameID) == std::end(kLightNameIds)) {
      continue;
    }
    const uint16_t length = get16(records, at + 8);
    const uint16_t offset = get16(records, at + 10);
    // A string's offset counts from the storage area, whose own offset counts from the table's
    // start: start 1000, storage 78 and offset 10 give 1088. The sum is 64-bit and cannot wrap at
    // 65535.
    const int64_t position = start + storageOffset + offset;
    // A string that runs past the table's end is left out whole, not cut short.
    if (position + length > end) continue;
    if (decoded + length > kMaxDecodedNameBytes) {
      // The loop goes on after this, since a later, shorter string may still fit under the limit;
      // the flag keeps it to one warning.
      if (!overLimit) TWarningCollector::Add(kDecodedNamesTooLarge);
      overLimit = true;
      continue;
    }
    if (!readBytes(position, length, bytes)) continue;
    // Records may share their string: each decodes its own copy.
    TWorkMeter::Charge(wkInflatedByte, length, TWorkStep::NameStrings);
    decoded += length;
    // A new pair gets a null entry, which the reference lets the next line fill in. The key holds
    // the platform in its upper half: platform 3 with encoding 1 is 0x00030001. Looking up here
    // spares a walk through the platform lists for each record.
    TNamePlatformList*& platform = platforms[uint32_t{platformID} << 16 | encodingID];
    if (platform == nullptr) platform = &fNameList.AddPlatform(platformID, encodingID);
    platform->SetNameStringEx(languageID, nameID, DecodeNameString(platformID, encodingID, bytes));
  }
}

// Writes the table at the stream's current position. The number of records and the string lengths
// are checked before the first byte is written; string offsets are checked one by one as the
// records go out.
void TTableName::SaveToStream(TStream& aStream) {
  TExtendedNameFieldList fields(fNameList);
  const int64_t count = fields.Count();
  // The header takes 6 bytes and each record 12, so at most 5460 records fit: they put the storage
  // at 65526.
  const int64_t storageOffset = count * 12 + 6;
  // The offset of the string storage, like every string offset and length,
  // is a 16-bit value: a table that needs more cannot be written. Known
  // before the strings are laid out, which takes longer the more there are.
  if (storageOffset > kMaxUInt16) RaiseFontException(kFieldsTooLarge);
  for (const auto& field : fields.TheExtendedNameFields) {
    if (field->StringLength() > kMaxUInt16) RaiseFontException(kFieldsTooLarge);
  }
  fields.CalculateOffsets();
  const int64_t start = aStream.Position();
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, count);
  WriteUInt16BE(aStream, storageOffset);
  int64_t written = 0;
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < count; ++i) {
    const TExtendedNameField& field = fields.Get(i);
    // A record and its string lie apart, so each round moves to the record here and to the string
    // further down.
    aStream.SetPosition(start + 6 + int64_t{12} * i);
    WriteUInt16BE(aStream, field.PlatformID());
    WriteUInt16BE(aStream, field.PlatformSpecificEncodingID);
    WriteUInt16BE(aStream, field.LanguageID);
    WriteUInt16BE(aStream, field.NameID);
    const bool embedded = field.EmbeddedField != nullptr;
    // A stored string starts where the previous stored one ended, which is the StringOffset that
    // CalculateOffsets gave it. An embedded one works out its place from its host and writes no
    // bytes.
    const int64_t offset = embedded ? field.GetEmbeddedFieldStringOffset() : written;
    if (offset > kMaxUInt16) RaiseFontException(kFieldsTooLarge);
    WriteUInt16BE(aStream, field.StringLength());
    WriteUInt16BE(aStream, offset);
    if (embedded) continue;
    bytes.clear();
    for (const char16_t c : field.NameString()) {
      // Two-byte platforms get the high byte first. For the others the unit is an encoded byte
      // already, so its low byte is enough.
      if (field.IsTwoByte()) bytes.push_back(static_cast<uint8_t>(c >> 8));
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    aStream.SetPosition(start + storageOffset + offset);
    if (!bytes.empty()) aStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    written += field.StringLength();
  }
  // When the last records are embedded, the position is still among the records, so it is moved to
  // the end of the storage. If the stream is longer than that, it goes to the stream's end
  // instead.
  aStream.SetPosition(start + storageOffset + written);
  if (aStream.Position() != aStream.Size()) aStream.Seek(0, soEnd);
}

TNamePlatformList* TTableName::GetPlatform(int32_t aPlatformID, int32_t aEncodingID) const {
  // A negative id finds nothing. Without the test, the cast would turn -1 into 65535 and look for
  // that platform.
  if (aPlatformID < 0 || aEncodingID < 0) return nullptr;
  return fNameList.GetNamePlatformList(static_cast<uint16_t>(aPlatformID), static_cast<uint16_t>(aEncodingID));
}

// Only the label changes. The text stays as it is and is encoded for the new id at the next save.
// A list that already has the new id is not merged with this one.
void TTableName::ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID, uint16_t aDestEncodingID) {
  if (TNamePlatformList* platform = fNameList.GetNamePlatformList(aPlatformID, aSourceEncodingID)) {
    platform->PlatformSpecificEncodingID = aDestEncodingID;
  }
}

void TTableName::RemoveEmptyLanguageLists() {
  for (int32_t p = 0; p < fNameList.Count(); ++p) {
    TNamePlatformList& platform = fNameList.Get(p);
    // Runs backwards, because deleting a list moves the later ones down by one and a forward loop
    // would skip its neighbour. Platforms left without languages stay.
    for (int32_t l = platform.Count() - 1; l >= 0; --l) {
      if (platform.Get(l).Count() == 0) platform.Delete(l);
    }
  }
}

// Tries US English (1033) on Windows, then English on the Mac, then any Windows language, then any
// other platform. The first list that has the id wins, even if its string is empty; an empty
// result also means that none has it.
std::string TTableName::GetBestNameString(bool aIsSymbol, int32_t aNameId) const {
  const auto nameId = static_cast<uint16_t>(aNameId);
  std::u16string text;
  const TNamePlatformList* windows = fNameList.GetNamePlatformList(3, aIsSymbol ? 0 : 1);
  if (windows != nullptr && windows->GetNameStringEx(1033, nameId, text)) return Utf16ToUtf8(text);
  // Name ids 18 and 20 are only ever taken from a Windows list.
  const bool windowsOnly = nameId == 18 || nameId == 20;
  const TNamePlatformList* mac = fNameList.GetNamePlatformList(1, 0);
  if (!windowsOnly && mac != nullptr && mac->GetNameStringEx(0, nameId, text)) return Utf16ToUtf8(text);
  // Looks through either the Windows lists or all the others, in tree order. It meets lists tried
  // above once more, which does no harm to the result since they lacked the id.
  const auto search = [&](bool aWindows) {
    for (int32_t p = 0; p < fNameList.Count(); ++p) {
      const TNamePlatformList& platform = fNameList.Get(p);
      if ((platform.PlatformID == 3) != aWindows) continue;
      for (int32_t l = 0; l < platform.Count(); ++l) {
        if (platform.Get(l).GetNameString(nameId, text)) return true;
      }
    }
    return false;
  };
  if (search(true)) return Utf16ToUtf8(text);
  if (!windowsOnly && search(false)) return Utf16ToUtf8(text);
  return {};
}

// Prefers platforms much as GetBestNameString does, but returns the whole platform list, so that
// FillSingleNameList can collect each language it holds.
const TNamePlatformList* TTableName::PlatformHoldingNameId(bool aIsSymbol, int32_t aNameId) const {
  const TNamePlatformList* windows = fNameList.GetNamePlatformList(3, aIsSymbol ? 0 : 1);
  if (windows != nullptr) {
    const TNameLanguageList* list = windows->GetNameLanguageList(1033);
    if (list != nullptr && list->ContainsNameId(aNameId)) return windows;
  }
  const TNamePlatformList* mac = fNameList.GetNamePlatformList(1, 0);
  if (mac != nullptr) {
    const TNameLanguageList* list = mac->GetNameLanguageList(0);
    if (list != nullptr && list->ContainsNameId(aNameId)) return mac;
  }
  for (const bool wantWindows : {true, false}) {
    for (int32_t p = 0; p < fNameList.Count(); ++p) {
      const TNamePlatformList& platform = fNameList.Get(p);
      if ((platform.PlatformID == 3) == wantWindows && platform.ContainsNameId(aNameId)) return &platform;
    }
  }
  return nullptr;
}

// Takes names from one platform only, so translations from different platforms do not mix. aNames
// is not cleared first, and stays as it is when no platform has the id.
void TTableName::FillSingleNameList(TSingleNameList& aNames, int32_t aNameId, bool aIsSymbol) const {
  const TNamePlatformList* platform = PlatformHoldingNameId(aIsSymbol, aNameId);
  if (platform == nullptr) return;
  const auto nameId = static_cast<uint16_t>(aNameId);
  std::u16string text;
  for (int32_t l = 0; l < platform->Count(); ++l) {
    const TNameLanguageList& list = platform->Get(l);
    if (!list.GetNameString(nameId, text)) continue;
    // Only Windows language ids are passed on. Other platforms number their languages differently,
    // so their names are filed under the default language.
    aNames.ForceName(platform->PlatformID == 3 ? list.LanguageID : kDefaultLanguageId, Utf16ToUtf8(text));
  }
}

// Falls back from the wanted pair to a fixed order, Windows encodings before Mac Roman, and then
// to the first list there is. The result is null only for a tree without platforms.
TNamePlatformList* TTableName::ChoosePlatform(int32_t aPreferredPlatformID, int32_t aPreferredEncodingID) const {
  if (TNamePlatformList* platform = GetPlatform(aPreferredPlatformID, aPreferredEncodingID)) return platform;
  static constexpr std::array<std::array<uint16_t, 2>, 9> kDefaultPlatforms = {
      {{3, 1}, {3, 10}, {3, 0}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {1, 0}}};
  for (const auto& ids : kDefaultPlatforms) {
    if (TNamePlatformList* platform = fNameList.GetNamePlatformList(ids[0], ids[1])) return platform;
  }
  return fNameList.Count() > 0 ? &fNameList.Get(0) : nullptr;
}

// Collects each name from the best place that has it and sets only those found, so aItem keeps its
// other values. Found is separate from Text because an empty string may be a real entry.
void TTableName::AddFontNameInfo(TGeneralFontInfoItem& aItem, int32_t aPreferredPlatformID,
                                 int32_t aPreferredEncodingID) const {
  const TNamePlatformList* chosen = ChoosePlatform(aPreferredPlatformID, aPreferredEncodingID);
  if (chosen == nullptr) return;

  struct TFoundName {
    std::u16string Text;
    bool Found = false;
  };
  TFoundName fullName, family, style, preferredFamily, preferredStyle, fullNameWindows, postScriptName;

  const auto take = [](const TNameLanguageList& aList, uint16_t aNameId, TFoundName& aName) {
    // The first hit stays, so the order of the calls is the order of preference.
    if (!aName.Found) aName.Found = aList.GetNameString(aNameId, aName.Text);
  };
  const auto fillMissing = [&](const TNamePlatformList& aPlatform) {
    // Only these four names keep the search going. Preferred names are picked up along the way,
    // but a missing one does not lead on to further lists.
    if (fullNameWindows.Found && fullName.Found && family.Found && style.Found) return;
    for (int32_t l = 0; l < aPlatform.Count(); ++l) {
      const TNameLanguageList& list = aPlatform.Get(l);
      take(list, 4, fullName);
      take(list, 1, family);
      take(list, 2, style);
      take(list, 16, preferredFamily);
      take(list, 17, preferredStyle);
      take(list, 4, fullNameWindows);
    }
  };

  if (chosen->PlatformID == 3) {
    if (const TNameLanguageList* english = chosen->GetNameLanguageList(1033)) {
      std::u16string text;
      if (english->GetNameString(4, text)) {
        fullName = {text, true};
        fullNameWindows = {text, true};
      } else if (english->GetNameString(1, text)) {
        family = {text, true};
        if (english->GetNameString(2, text)) {
          style = {text, true};
          // Without a full name, family and style are joined: "Demo" and "Bold" give "Demo Bold".
          // fullNameWindows is not set from this, so fillMissing can still take a real name id 4
          // for it.
          fullName = {family.Text + u" " + style.Text, true};
        }
      }
      take(*english, 1, family);
      take(*english, 2, style);
      take(*english, 16, preferredFamily);
      take(*english, 17, preferredStyle);
      // The PostScript name comes from this list alone; fillMissing does not look for it.
      take(*english, 6, postScriptName);
    }
    fillMissing(*chosen);
    if (const TNamePlatformList* mac = fNameList.GetNamePlatformList(1, 0)) fillMissing(*mac);
  } else {
    for (int32_t p = 0; p < fNameList.Count(); ++p) fillMissing(fNameList.Get(p));
  }

  if (fullName.Found) aItem.SetFullFontName(Utf16ToUtf8(fullName.Text));
  if (family.Found) aItem.SetFontFamilyName(Utf16ToUtf8(family.Text));
  if (style.Found) aItem.SetFontStyle(Utf16ToUtf8(style.Text));
  if (preferredFamily.Found) aItem.SetPreferredFontFamilyName(Utf16ToUtf8(preferredFamily.Text));
  if (preferredStyle.Found) aItem.SetPreferredFontStyle(Utf16ToUtf8(preferredStyle.Text));
  if (fullNameWindows.Found) aItem.SetFullFontNameKnownByWindows(Utf16ToUtf8(fullNameWindows.Text));
  // Must come after the full name is set, because for CFF fonts the PostScript name replaces it as
  // the name known by Windows.
  if (aItem.FVFontType == fdtOpenTypeCFF && postScriptName.Found) {
    aItem.SetFullFontNameKnownByWindows(Utf16ToUtf8(postScriptName.Text));
  }
}

TAdditionalFontNameInfo TTableName::GetAdditionalFontNameInfoEx(int32_t aPreferredPlatformID,
                                                                int32_t aPreferredEncodingID) const {
  TAdditionalFontNameInfo info;
  const TNamePlatformList* platform = ChoosePlatform(aPreferredPlatformID, aPreferredEncodingID);
  if (platform == nullptr) return info;
  // A platform with a single language is read in that language, whichever it is; with several,
  // only US English is looked up.
  const uint16_t language = platform->Count() == 1 ? platform->Get(0).LanguageID : uint16_t{1033};
  const auto get = [&](uint16_t aNameId, std::string& aTarget) {
    std::u16string text;
    // The target changes only when the name exists, so a missing one leaves its field as it was.
    if (platform->GetNameStringEx(language, aNameId, text)) aTarget = Utf16ToUtf8(text);
  };
  get(16, info.PreferredFamily);
  get(17, info.PreferredSubfamily);
  get(3, info.UniqueFontIdentifier);
  get(0, info.Copyright);
  get(7, info.Trademark);
  get(5, info.VersionString);
  get(10, info.Description);
  get(8, info.FontManufacturerName);
  get(11, info.FontVendorLink);
  get(9, info.FontDesigner);
  get(12, info.FontDesignerLink);
  get(13, info.LicenseAgreement);
  get(14, info.LicenseAgreementLink);
  return info;
}

}  // namespace quillane
