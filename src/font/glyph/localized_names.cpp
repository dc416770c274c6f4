/*
 * Keeps font names in ordered lists searched by language id, or by language and name id, plus a
 * list of per-font summaries that can be thinned of duplicates. Lookups scan from the front, so
 * when a key occurs twice the order decides which text is found; the sorts are stable to preserve
 * that. Entries sit behind unique_ptr: a reference handed out survives growth and sorting, but not
 * removal of its entry, Assign or a load. Loading fills a separate vector and moves it in last.
 */
#include "font/glyph/localized_names.h"

#include <algorithm>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

[[noreturn]] void RaiseNameIndexOutOfRange() { throw EArgumentOutOfRangeException("Argument out of range"); }

// Every entry needs at least aMinEntrySize bytes: a count beyond what the
// stream holds is damage, not a reason to allocate.
int32_t ReadEntryCount(TStream& aStream, int64_t aMinEntrySize, const char* aWhat) {
  const int32_t count = ReadInt32(aStream);
  // The product is taken in 64 bits because a large count times 12 would overflow 32. With 30
  // bytes left and 12 per entry, a count of 2 passes (24) and 3 is refused (36).
  if (count < 0 || int64_t{count} * aMinEntrySize > aStream.Size() - aStream.Position()) {
    throw EReadError(Format("Invalid %s: %d entries", {aWhat, count}));
  }
  return count;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Replaces every occurrence, ASCII letters compared without case; the
// replaced text is not searched again.
std::string ReplaceAllIgnoreCase(const std::string& aText, std::string_view aOld, std::string_view aNew) {
  std::string result;
  size_t pos = 0;
  while (pos < aText.size()) {
    // The length test comes first and short-circuits, so std::equal does not read past the end of
    // aText when fewer bytes than aOld remain.
    const bool match = aText.size() - pos >= aOld.size() &&
                       std::equal(aOld.begin(), aOld.end(), aText.begin() + static_cast<std::ptrdiff_t>(pos),
                                  [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
    if (match) {
      result += aNew;
      pos += aOld.size();
    } else {
      result += aText[pos++];
    }
  }
  return result;
}

}  // namespace

// ---- TSingleNameList

TSingleName& TSingleNameList::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseNameIndexOutOfRange();
  return *fItems[static_cast<size_t>(aIndex)];
}

TSingleName& TSingleNameList::AddName(int32_t aLanguage, std::string aValue) {
  auto name = std::make_unique<TSingleName>();
  name->Language = aLanguage;
  name->Value = std::move(aValue);
  fItems.push_back(std::move(name));
  return *fItems.back();
}

TSingleName& TSingleNameList::ForceName(int32_t aLanguage, std::string aValue) {
  // Later duplicates of the language keep their old text.
  if (TSingleName* name = FindName(aLanguage)) {
    name->Value = std::move(aValue);
    return *name;
  }
  return AddName(aLanguage, std::move(aValue));
}

TSingleName* TSingleNameList::FindName(int32_t aLanguage) const {
  for (const auto& name : fItems) {
    if (name->Language == aLanguage) return name.get();
  }
  return nullptr;
}

std::string TSingleNameList::NameByLanguage(int32_t aLanguage) const {
  const TSingleName* name = FindName(aLanguage);
  return name != nullptr ? name->Value : std::string();
}

void TSingleNameList::DeleteName(int32_t aLanguage) {
  std::erase_if(fItems, [aLanguage](const auto& name) { return name->Language == aLanguage; });
}

void TSingleNameList::ClearEmpty() {
  std::erase_if(fItems, [](const auto& name) { return name->Value.empty(); });
}

void TSingleNameList::ClearNonDefault() {
  std::erase_if(fItems, [](const auto& name) { return !name->IsDefault(); });
}

void TSingleNameList::CollectLanguages(TIntegerList& aLanguages) const {
  for (const auto& name : fItems) aLanguages.AddUnique(name->Language);
}

void TSingleNameList::Assign(const TSingleNameList& aSource) {
  // Without this check the clear below would empty the source before it is copied.
  if (&aSource == this) return;
  fItems.clear();
  for (const auto& name : aSource.fItems) AddName(name->Language, name->Value);
}

void TSingleNameList::SortByLanguage() {
  // Stable, so two entries of one language keep their order and FindName still returns the same
  // one after sorting.
  std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
    return CompareInt64(a->Language, b->Language) < 0;
  });
}

// Both lists stay sorted afterwards, even when the result is false, so indexes taken before the
// call may point to other entries. Duplicates count in their stored order: 1033 "A", 1033 "B"
// differs from 1033 "B", 1033 "A".
bool TSingleNameList::Same(TSingleNameList& aOther) {
  SortByLanguage();
  aOther.SortByLanguage();
  if (Count() != aOther.Count()) return false;
  for (size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i]->Language != aOther.fItems[i]->Language || fItems[i]->Value != aOther.fItems[i]->Value) {
      return false;
    }
  }
  return true;
}

int32_t TSingleNameList::NonDefaultCount() const {
  return static_cast<int32_t>(std::count_if(fItems.begin(), fItems.end(), [](const auto& name) {
    return !name->IsDefault();
  }));
}

void TSingleNameList::LoadFromStream(TStream& aStream, bool aOldFormat) {
  // The smallest entry is the language and the text's length, 4 bytes each, making 8; the skipped
  // Int32 of the old format makes it 12.
  const int32_t count = ReadEntryCount(aStream, aOldFormat ? 12 : 8, "name list");
  std::vector<std::unique_ptr<TSingleName>> items;
  items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto name = std::make_unique<TSingleName>();
    name->Language = ReadInt32(aStream);
    // Read just to step over it; otherwise its bytes would be taken as the text's length.
    if (aOldFormat) ReadInt32(aStream);
    name->Value = ReadUnicodeString(aStream);
    items.push_back(std::move(name));
  }
  // Reached after the last entry was read, so an exception before this point drops the partial
  // vector and leaves fItems untouched.
  fItems = std::move(items);
}

// Writes the layout without the extra Int32, so the result must be loaded with aOldFormat false.
void TSingleNameList::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (const auto& name : fItems) {
    WriteInt32(aStream, name->Language);
    WriteUnicodeString(aStream, name->Value);
  }
}

// ---- TNameInfoList

TNameInfo& TNameInfoList::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseNameIndexOutOfRange();
  return *fItems[static_cast<size_t>(aIndex)];
}

TNameInfo* TNameInfoList::FindByLangName(int32_t aLanguage, int32_t aNameId) const {
  for (const auto& info : fItems) {
    if (info->LanguageID == aLanguage && info->NameID == aNameId) return info.get();
  }
  return nullptr;
}

// Unlike TSingleNameList::AddName this reuses an existing entry, so a pair of language and name id
// added twice keeps its place and takes the later text.
TNameInfo& TNameInfoList::AddName(int32_t aLanguage, int32_t aNameId, std::string aText) {
  TNameInfo* info = FindByLangName(aLanguage, aNameId);
  if (info == nullptr) {
    fItems.push_back(std::make_unique<TNameInfo>());
    info = fItems.back().get();
  }
  info->LanguageID = aLanguage;
  info->NameID = aNameId;
  info->NameString = std::move(aText);
  return *info;
}

TNameInfo& TNameInfoList::ForceName(int32_t aLanguage, int32_t aNameId, std::string aText) {
  if (TNameInfo* info = FindByLangName(aLanguage, aNameId)) {
    info->NameString = std::move(aText);
    return *info;
  }
  return AddName(aLanguage, aNameId, std::move(aText));
}

std::string TNameInfoList::DefaultName(int32_t aNameId) const {
  const TNameInfo* info = FindByLangName(kDefaultLanguageId, aNameId);
  return info != nullptr ? info->NameString : std::string();
}

void TNameInfoList::SetDefaultName(int32_t aNameId, std::string aText) {
  ForceName(kDefaultLanguageId, aNameId, std::move(aText));
}

// Texts of language 1033 are left out, so the default entry under this name id keeps its text.
// When aNames holds a language twice, the later text wins because ForceName overwrites the earlier
// one.
void TNameInfoList::AddNonDefault(const TSingleNameList& aNames, int32_t aNameId) {
  for (int32_t i = 0; i < aNames.Count(); ++i) {
    const TSingleName& name = aNames.Get(i);
    if (!name.IsDefault()) ForceName(name.Language, aNameId, name.Value);
  }
}

void TNameInfoList::DeleteByLanguageName(int32_t aLanguage, int32_t aNameId) {
  std::erase_if(fItems, [aLanguage, aNameId](const auto& info) {
    return info->LanguageID == aLanguage && info->NameID == aNameId;
  });
}

void TNameInfoList::Assign(const TNameInfoList& aSource) {
  if (&aSource == this) return;
  fItems.clear();
  // Going through AddName leaves one entry for a pair of language and name id, even where the
  // source has several.
  for (const auto& info : aSource.fItems) AddName(info->LanguageID, info->NameID, info->NameString);
}

void TNameInfoList::SortByNameId() {
  std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
    const int32_t byId = CompareInt64(a->NameID, b->NameID);
    if (byId != 0) return byId < 0;
    return CompareInt64(a->LanguageID, b->LanguageID) < 0;
  });
}

void TNameInfoList::UpdateTagsToV5() {
  for (const auto& info : fItems) {
    // The order matters: the Font Family tag must become Font Family Localized before Font Family
    // Not Localized is renamed to Font Family, or both would end up localized. The closing bracket
    // in the search text keeps the first replacement off the longer tag. A second run would
    // localize the renamed tag too, so a text may pass through here once.
    std::string text = ReplaceAllIgnoreCase(info->NameString, "<Font Family>", "<Font Family Localized>");
    text = ReplaceAllIgnoreCase(text, "<Font Family Not Localized>", "<Font Family>");
    text = ReplaceAllIgnoreCase(text, "<Font Subfamily>", "<Localized>");
    info->NameString = ReplaceAllIgnoreCase(text, "<Font Subfamily Not Localized>", "<Font Subfamily>");
  }
}

void TNameInfoList::LoadFromStream(TStream& aStream) {
  const int32_t count = ReadEntryCount(aStream, 12, "name info list");
  std::vector<std::unique_ptr<TNameInfo>> items;
  items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto info = std::make_unique<TNameInfo>();
    info->LanguageID = ReadInt32(aStream);
    info->NameID = ReadInt32(aStream);
    info->NameString = ReadUnicodeString(aStream);
    // Appended directly, without AddName's search, so duplicate pairs in the stream are kept as
    // stored.
    items.push_back(std::move(info));
  }
  fItems = std::move(items);
}

void TNameInfoList::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (const auto& info : fItems) {
    WriteInt32(aStream, info->LanguageID);
    WriteInt32(aStream, info->NameID);
    WriteUnicodeString(aStream, info->NameString);
  }
}

// ---- TGeneralFontInfoItem

void TGeneralFontInfoItem::SetPreferredFontFamilyName(std::string_view aValue) {
  FPreferredFontFamilyName = Trim(aValue);
}

void TGeneralFontInfoItem::SetFontNameForRegistry(std::string_view aValue) { FFontNameForRegistry = Trim(aValue); }

void TGeneralFontInfoItem::SetPreferredFontStyle(std::string_view aValue) { FPreferredFontStyle = Trim(aValue); }

void TGeneralFontInfoItem::SetFontStyle(std::string_view aValue) { FFontStyle = Trim(aValue); }

void TGeneralFontInfoItem::SetFullFontName(std::string_view aValue) { FFullFontName = Trim(aValue); }

// ---- TGeneralFontInfoList

TGeneralFontInfoItem& TGeneralFontInfoList::Add() {
  fItems.push_back(std::make_unique<TGeneralFontInfoItem>());
  return *fItems.back();
}

TGeneralFontInfoItem& TGeneralFontInfoList::GetGeneralFontInfo(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseNameIndexOutOfRange();
  return *fItems[static_cast<size_t>(aIndex)];
}

void TGeneralFontInfoList::Delete(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) RaiseNameIndexOutOfRange();
  fItems.erase(fItems.begin() + aIndex);
}

void TGeneralFontInfoList::RemoveFNTDuplicates() {
  if (Count() < 2) return;
  // Runs from the back so that an erase shifts nothing still to be visited. With items A, B, A, A,
  // index 3 matches 0 and goes, then index 2 goes, and index 1 finds no match, leaving A, B.
  for (int32_t i = Count() - 1; i >= 1; --i) {
    const TGeneralFontInfoItem& item = *fItems[static_cast<size_t>(i)];
    for (int32_t j = 0; j < i; ++j) {
      const TGeneralFontInfoItem& earlier = *fItems[static_cast<size_t>(j)];
      if (earlier.FontFamilyName() == item.FontFamilyName() && earlier.Weight == item.Weight &&
          earlier.Italic == item.Italic) {
        fItems.erase(fItems.begin() + i);
        // The break is required: item refers to the object just destroyed.
        break;
      }
    }
  }
}

}  // namespace quillane
