// The 'name' table: every naming string of a font, one per combination of
// platform, platform-specific encoding, language and name id, held as a tree
// of platform lists, language lists and fields. Lookups by key return the
// LAST matching entry of a list. Strings are UTF-16 texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "font/glyph/font_table.h"
#include "font/glyph/localized_names.h"
#include "rtl/streams.h"

namespace quillane {

// Which existing name ids ForceNameString may reuse.
enum TValidNameIds : uint8_t { vniAll, vniFontSpecific, vniSubfamily, vniPostScript };

// The further naming strings of one language.
struct TAdditionalFontNameInfo {
  std::string PreferredFamily;       // name id 16
  std::string PreferredSubfamily;    // 17
  std::string UniqueFontIdentifier;  // 3
  std::string Copyright;             // 0
  std::string Trademark;             // 7
  std::string VersionString;         // 5
  std::string Description;           // 10
  std::string FontManufacturerName;  // 8
  std::string FontVendorLink;        // 11
  std::string FontDesigner;          // 9
  std::string FontDesignerLink;      // 12
  std::string LicenseAgreement;      // 13
  std::string LicenseAgreementLink;  // 14
};

// Owned items in their order, and beside them the same items by their id
// (unique within the list, fixed for an item's life), so that a table of
// many entries loads and looks up without scanning.
template <class T, const uint16_t T::*kId>
class TIdIndexedList {
 public:
  const std::vector<std::unique_ptr<T>>& Items() const { return fItems; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }

  T* Find(uint16_t aId) const {
    const auto it = fById.find(aId);
    return it != fById.end() ? it->second : nullptr;
  }
  // The item's id must not be in the list yet.
  T& Add(std::unique_ptr<T> aItem) {
    T* item = fItems.emplace_back(std::move(aItem)).get();
    fById.emplace(item->*kId, item);
    return *item;
  }
  void Erase(size_t aIndex) {
    fById.erase(fItems[aIndex].get()->*kId);
    fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(aIndex));
  }
  // Nothing happens for an item of another list.
  void Erase(const T* aItem) {
    for (size_t i = 0; i < fItems.size(); ++i) {
      if (fItems[i].get() == aItem) return Erase(i);
    }
  }
  void Clear() {
    fItems.clear();
    fById.clear();
  }

 private:
  std::vector<std::unique_ptr<T>> fItems;
  std::unordered_map<uint16_t, T*> fById;
};

class TNameField {
 public:
  explicit TNameField(uint16_t aNameID = 0) : NameID(aNameID) {}

  // Fixed for the field's life: its language list finds it by this id.
  const uint16_t NameID;

  const std::u16string& NameString() const { return fNameString; }
  // Keeps the text up to its first U+0000.
  void SetNameString(std::u16string_view aValue);

 private:
  std::u16string fNameString;
};

class TNameLanguageList {
 public:
  explicit TNameLanguageList(uint16_t aLanguageID = 0) : LanguageID(aLanguageID) {}
  TNameLanguageList(const TNameLanguageList&) = delete;
  TNameLanguageList& operator=(const TNameLanguageList&) = delete;

  // Fixed for the list's life: its platform list finds it by this id.
  const uint16_t LanguageID;

  int32_t Count() const { return fFields.Count(); }
  // EArgumentOutOfRangeException outside the list.
  TNameField& Get(int32_t aIndex) const;
  void Delete(int32_t aIndex);
  void Clear() { fFields.Clear(); }

  // Replaces the text of the field, or appends a field.
  void SetNameString(uint16_t aNameId, std::u16string_view aText);
  // Leaves aText alone when the field is missing.
  bool GetNameString(uint16_t aNameId, std::u16string& aText) const;
  // FontException "Name string not found!" when the field is missing.
  void DeleteNameString(uint16_t aNameId);
  bool ContainsNameId(int32_t aNameId) const;
  // Copies every field; the platform ids do not change the copy.
  void Assign(const TNameLanguageList& aSource, uint16_t aSourcePlatformID, uint16_t aDestPlatformID);

 private:
  TIdIndexedList<TNameField, &TNameField::NameID> fFields;
};

class TNamePlatformList {
 public:
  TNamePlatformList(uint16_t aPlatformID = 0, uint16_t aPlatformSpecificEncodingID = 0)
      : PlatformID(aPlatformID), PlatformSpecificEncodingID(aPlatformSpecificEncodingID) {}
  TNamePlatformList(const TNamePlatformList&) = delete;
  TNamePlatformList& operator=(const TNamePlatformList&) = delete;

  uint16_t PlatformID = 0;
  uint16_t PlatformSpecificEncodingID = 0;

  int32_t Count() const { return fLanguages.Count(); }
  // EArgumentOutOfRangeException outside the list.
  TNameLanguageList& Get(int32_t aIndex) const;
  void Delete(int32_t aIndex);
  void Remove(TNameLanguageList* aLanguageList) { fLanguages.Erase(aLanguageList); }
  void Clear() { fLanguages.Clear(); }

  // The existing list of the language, or a new appended one.
  TNameLanguageList& AddLanguage(uint16_t aLanguageID);
  TNameLanguageList* GetNameLanguageList(uint16_t aLanguageID) const;
  void SetNameStringEx(uint16_t aLanguageID, uint16_t aNameId, std::u16string_view aText);
  bool GetNameStringEx(uint16_t aLanguageID, uint16_t aNameId, std::u16string& aText) const;
  // FontException "Name string not found!" when the language list or the
  // field is missing.
  void DeleteNameString(uint16_t aLanguageID, uint16_t aNameId);
  bool ContainsNameId(int32_t aNameId) const;
  void Assign(const TNamePlatformList& aSource);

 private:
  TIdIndexedList<TNameLanguageList, &TNameLanguageList::LanguageID> fLanguages;
};

class TNameList {
 public:
  TNameList() = default;
  TNameList(const TNameList&) = delete;
  TNameList& operator=(const TNameList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fPlatforms.size()); }
  // EArgumentOutOfRangeException outside the list.
  TNamePlatformList& Get(int32_t aIndex) const;
  void Clear() { fPlatforms.clear(); }

  // Appends a platform list, even when one with the same ids exists.
  TNamePlatformList& AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID);
  void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID);
  TNamePlatformList* GetNamePlatformList(uint16_t aPlatformID, uint16_t aEncodingID) const;
  void SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameId,
                     std::u16string_view aText);
  // FontException "Name string not found!" when the string is missing.
  void DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameId);

  // The smallest id from 256 up that no platform list holds in any
  // language (FontException when every 16-bit id is taken).
  int32_t GetNextAvailableFontSpecificNameId() const;
  // The id of the Windows strings (platform 3, encoding 1, else 0) that are
  // exactly the given names, when aValidIds allows reusing it; else a new
  // font-specific id under which the names are stored.
  int32_t ForceNameString(const TSingleNameList& aNames, TValidNameIds aValidIds);
  // Stores the names under the id: Macintosh lists get the default name
  // under language 0, Windows lists every name (not for ids 18 and 20).
  void FromSingleNameList(const TSingleNameList& aNames, int32_t aNameId);

 private:
  std::vector<std::unique_ptr<TNamePlatformList>> fPlatforms;
};

// One name record as it is written: the text in its stored form (one
// character per byte for one-byte platforms and for the Windows code-page
// encodings 3, 4 and 5), its length in bytes and where its bytes lie.
class TExtendedNameField {
 public:
  TExtendedNameField() = default;
  TExtendedNameField(const TExtendedNameField&) = delete;
  TExtendedNameField& operator=(const TExtendedNameField&) = delete;

  const std::u16string& NameString() const { return FNameString; }
  void SetNameString(std::u16string aValue);
  uint16_t PlatformID() const { return FPlatformID; }
  void SetPlatformID(uint16_t aValue);
  // Platforms 0 and 3 store 16-bit units, all others bytes.
  bool IsTwoByte() const { return FPlatformID == 0 || FPlatformID == 3; }
  int64_t StringLength() const { return fStringLength; }

  uint16_t PlatformSpecificEncodingID = 0;
  uint16_t LanguageID = 0;
  uint16_t NameID = 0;
  int64_t StringOffset = 0;
  TExtendedNameField* EmbeddedField = nullptr;
  // In characters, inside the host's text.
  int64_t EmbeddedOffset = 0;

  // The offset of this embedded string in the string storage.
  int64_t GetEmbeddedFieldStringOffset() const;

 private:
  void UpdateStringLength();

  std::u16string FNameString;
  uint16_t FPlatformID = 0;
  int64_t fStringLength = 0;
};

class TExtendedNameFieldList {
 public:
  // One record per field of the tree, in tree order.
  explicit TExtendedNameFieldList(const TNameList& aNameList);
  TExtendedNameFieldList(const TExtendedNameFieldList&) = delete;
  TExtendedNameFieldList& operator=(const TExtendedNameFieldList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(TheExtendedNameFields.size()); }
  // EArgumentOutOfRangeException outside the list.
  TExtendedNameField& Get(int32_t aIndex) const;

  // Converts the text to its stored form and appends the record.
  TExtendedNameField& AddExtendedNameField(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                                           uint16_t aNameId, std::u16string_view aText);
  // Shares the storage of strings contained in longer ones, puts the
  // records in file order (platform, encoding, language, name id) and gives
  // every stored string its offset. Once the stored strings pass what 16-bit
  // offsets can reach (a table that cannot be written anyway), further
  // strings share storage only with equal ones.
  void CalculateOffsets();

  std::vector<std::unique_ptr<TExtendedNameField>> TheExtendedNameFields;
};

class TTableName : public TFontTable {
 public:
  // FontException "Creating Fonttable TTableName with tag <tag>" for any
  // tag but "name".
  explicit TTableName(const TTag& aTableTag = TTag("name"));

  TNameList& NameList() { return fNameList; }
  const TNameList& NameList() const { return fNameList; }
  int32_t PlatformCount() const { return fNameList.Count(); }

  // An optional table length meaning "to the end of the stream".
  static constexpr int64_t kToStreamEnd = -1;

  // Clears, then reads every record of the table at the stream's position.
  // The table ends aTableLength bytes on (kToStreamEnd: at the stream's
  // end); bytes beyond it read as 0 and a record whose string runs past it
  // is skipped. Damaged records are skipped; nothing raises. Strings are
  // decoded up to 16 MiB in all: records beyond that are skipped with a
  // warning (records may share and overlap their strings, so a small table
  // could otherwise decode to gigabytes).
  void LoadFromStream(TStream& aStream) override { LoadFromStream(aStream, kToStreamEnd); }
  void LoadFromStream(TStream& aStream, int64_t aTableLength);
  // The same for name ids 1, 2, 4, 6, 16 and 17 only.
  void LoadFromStreamLight(TStream& aStream, int64_t aTableLength = kToStreamEnd);
  // Writes the table at the stream's position and leaves the stream at its
  // end. A table whose records or strings do not fit 16-bit offsets raises
  // FontException "One or more naming fields too large. Check fields in
  // Font Properties dialog.".
  void SaveToStream(TStream& aStream) override;

  void Clear() { fNameList.Clear(); }
  TNamePlatformList& AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    return fNameList.AddPlatform(aPlatformID, aEncodingID);
  }
  void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) { fNameList.DeletePlatform(aPlatformID, aEncodingID); }
  // nullptr for negative ids or a missing list.
  TNamePlatformList* GetPlatform(int32_t aPlatformID, int32_t aEncodingID) const;
  TNamePlatformList& GetPlatforms(int32_t aIndex) const { return fNameList.Get(aIndex); }
  void SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameId,
                     std::u16string_view aText) {
    fNameList.SetNameString(aPlatformID, aEncodingID, aLanguageID, aNameId, aText);
  }
  void DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameId) {
    fNameList.DeleteNameString(aPlatformID, aEncodingID, aLanguageID, aNameId);
  }
  void ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID, uint16_t aDestEncodingID);
  void RemoveEmptyLanguageLists();

  // The best string of the id for display (UTF-8), empty when none.
  std::string GetBestNameString(bool aIsSymbol, int32_t aNameId) const;
  void FillSingleNameList(TSingleNameList& aNames, int32_t aNameId, bool aIsSymbol) const;
  void FromSingleNameList(const TSingleNameList& aNames, int32_t aNameId) {
    fNameList.FromSingleNameList(aNames, aNameId);
  }
  void AddFontNameInfo(TGeneralFontInfoItem& aItem, int32_t aPreferredPlatformID, int32_t aPreferredEncodingID) const;
  TAdditionalFontNameInfo GetAdditionalFontNameInfoEx(int32_t aPreferredPlatformID,
                                                      int32_t aPreferredEncodingID) const;

 private:
  void Load(TStream& aStream, bool aLight, int64_t aTableLength);
  TNamePlatformList* ChoosePlatform(int32_t aPreferredPlatformID, int32_t aPreferredEncodingID) const;
  const TNamePlatformList* PlatformHoldingNameId(bool aIsSymbol, int32_t aNameId) const;

  TNameList fNameList;
};

}  // namespace quillane
