// Localized names: the values of one name in several languages (keyed by
// Windows language id, 1033 being the default language), the (language,
// name id, text) entries of feature-parameter names, and the name summary
// of a font file. Lookups return the FIRST matching entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"

namespace quillane {

constexpr int32_t kDefaultLanguageId = 1033;

struct TSingleName {
  int32_t Language = 0;
  std::string Value;

  bool IsDefault() const { return Language == kDefaultLanguageId; }
};

class TSingleNameList {
 public:
  TSingleNameList() = default;
  TSingleNameList(const TSingleNameList&) = delete;
  TSingleNameList& operator=(const TSingleNameList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // EArgumentOutOfRangeException outside the list.
  TSingleName& Get(int32_t aIndex) const;
  void Clear() { fItems.clear(); }

  // Always appends, even when the language is there already.
  TSingleName& AddName(int32_t aLanguage, std::string aValue);
  // Sets the first entry of the language, or appends one.
  TSingleName& ForceName(int32_t aLanguage, std::string aValue);
  TSingleName& ForceName(std::string aValue) { return ForceName(kDefaultLanguageId, std::move(aValue)); }
  TSingleName* FindName(int32_t aLanguage) const;
  std::string NameByLanguage(int32_t aLanguage) const;
  // Removes every entry of the language.
  void DeleteName(int32_t aLanguage);
  void ClearEmpty();
  void ClearNonDefault();
  void CollectLanguages(TIntegerList& aLanguages) const;
  void Assign(const TSingleNameList& aSource);
  // Sorts both lists by language, then compares them entry by entry.
  bool Same(TSingleNameList& aOther);
  void SortByLanguage();

  std::string DefaultName() const { return NameByLanguage(kDefaultLanguageId); }
  void SetDefaultName(std::string aValue) { ForceName(kDefaultLanguageId, std::move(aValue)); }
  bool ContainsDefault() const { return FindName(kDefaultLanguageId) != nullptr; }
  int32_t NonDefaultCount() const;

  // Int32 count, then per entry the Int32 language and the value (Int32
  // count of UTF-16 units and the units), little-endian. The old format
  // has a skipped Int32 between language and value. A damaged stream
  // raises EReadError and leaves the list as it was.
  void LoadFromStream(TStream& aStream, bool aOldFormat = false);
  void SaveToStream(TStream& aStream) const;

 private:
  std::vector<std::unique_ptr<TSingleName>> fItems;
};

struct TNameInfo {
  int32_t LanguageID = 0;
  int32_t NameID = 0;
  std::string NameString;
};

class TNameInfoList {
 public:
  TNameInfoList() = default;
  TNameInfoList(const TNameInfoList&) = delete;
  TNameInfoList& operator=(const TNameInfoList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // EArgumentOutOfRangeException outside the list.
  TNameInfo& Get(int32_t aIndex) const;
  void Clear() { fItems.clear(); }

  TNameInfo* FindByLangName(int32_t aLanguage, int32_t aNameId) const;
  bool Exists(int32_t aLanguage, int32_t aNameId) const { return FindByLangName(aLanguage, aNameId) != nullptr; }
  // The entry of (language, name id), appended when missing, with the text.
  TNameInfo& AddName(int32_t aLanguage, int32_t aNameId, std::string aText);
  TNameInfo& ForceName(int32_t aLanguage, int32_t aNameId, std::string aText);
  std::string DefaultName(int32_t aNameId) const;
  void SetDefaultName(int32_t aNameId, std::string aText);
  // Every entry of the list that is not of language 1033, under the name id.
  void AddNonDefault(const TSingleNameList& aNames, int32_t aNameId);
  void DeleteByLanguageName(int32_t aLanguage, int32_t aNameId);
  void Assign(const TNameInfoList& aSource);
  // By name id, then language.
  void SortByNameId();
  // Renames the placeholder tags of older files in every text.
  void UpdateTagsToV5();

  // Int32 count, then per entry Int32 language, Int32 name id and the text
  // (Int32 count of UTF-16 units and the units), little-endian. A damaged
  // stream raises EReadError and leaves the list as it was.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 private:
  std::vector<std::unique_ptr<TNameInfo>> fItems;
};

// The names and style of one font of a font file.
class TGeneralFontInfoItem {
 public:
  TGeneralFontInfoItem() = default;

  const std::string& FullFontNameKnownByWindows() const { return FFullFontNameKnownByWindows; }
  const std::string& PreferredFontFamilyName() const { return FPreferredFontFamilyName; }
  const std::string& FontNameForRegistry() const { return FFontNameForRegistry; }
  const std::string& FontFamilyName() const { return FFontFamilyName; }
  const std::string& PreferredFontStyle() const { return FPreferredFontStyle; }
  const std::string& FontStyle() const { return FFontStyle; }
  const std::string& FullFontName() const { return FFullFontName; }
  const std::string& Copyright() const { return FCopyright; }

  // Stored as given.
  void SetFullFontNameKnownByWindows(std::string_view aValue) { FFullFontNameKnownByWindows = aValue; }
  void SetFontFamilyName(std::string_view aValue) { FFontFamilyName = aValue; }
  void SetCopyright(std::string_view aValue) { FCopyright = aValue; }
  // Stored without leading and trailing blanks and control characters.
  void SetPreferredFontFamilyName(std::string_view aValue);
  void SetFontNameForRegistry(std::string_view aValue);
  void SetPreferredFontStyle(std::string_view aValue);
  void SetFontStyle(std::string_view aValue);
  void SetFullFontName(std::string_view aValue);

  bool Selected = false;
  uint16_t FontSelection = 0;
  uint16_t Weight = 0;
  uint8_t Italic = 0;
  bool IsRegular = false;
  bool IsSymbol = false;
  TFontDataType FVFontType = fdtUnknown;

 private:
  std::string FFullFontNameKnownByWindows;
  std::string FPreferredFontFamilyName;
  std::string FFontNameForRegistry;
  std::string FFontFamilyName;
  std::string FPreferredFontStyle;
  std::string FFontStyle;
  std::string FFullFontName;
  std::string FCopyright;
};

// One item per font of a font file or collection.
class TGeneralFontInfoList {
 public:
  TGeneralFontInfoList() = default;
  TGeneralFontInfoList(const TGeneralFontInfoList&) = delete;
  TGeneralFontInfoList& operator=(const TGeneralFontInfoList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TGeneralFontInfoItem& Add();
  // EArgumentOutOfRangeException outside the list.
  TGeneralFontInfoItem& GetGeneralFontInfo(int32_t aIndex) const;
  void Delete(int32_t aIndex);
  void Clear() { fItems.clear(); }
  // Removes every item whose family name, weight and italic value an
  // earlier item has; the first of each group stays.
  void RemoveFNTDuplicates();

 private:
  std::vector<std::unique_ptr<TGeneralFontInfoItem>> fItems;
};

}  // namespace quillane
