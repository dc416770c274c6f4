// TStringList: a list of UTF-8 strings with the run-time library's rules for
// sorting, duplicates, case, Name=Value lines, comma and delimited texts and
// loading and saving text files in an encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/enum_set.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "rtl/text_encoding.h"

namespace quillane {

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

enum TStringsOption : uint8_t { soStrictDelimiter, soWriteBOM, soTrailingLineBreak, soUseLocale };
using TStringsOptions = TEnumSet<TStringsOption>;

class TStringList {
 public:
  TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;
  virtual ~TStringList() = default;

  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  // Checked access: EListError "List index out of bounds (<index>)".
  const std::string& Get(int32_t aIndex) const;
  const std::string& operator[](int32_t aIndex) const { return Get(aIndex); }
  // Replaces a string; not allowed on a sorted list (EListError "Operation
  // not allowed on sorted list").
  void Put(int32_t aIndex, std::string aValue);

  // Appends, or inserts at the sorted place. On a sorted list an equal
  // string is ignored (dupIgnore: its index is returned), added (dupAccept)
  // or refused (dupError: EListError "String list does not allow
  // duplicates"). The duplicate rule applies to sorted lists only.
  int32_t Add(std::string aValue);
  void Append(std::string aValue) { Add(std::move(aValue)); }
  void AddStrings(const TStringList& aStrings);
  void Insert(int32_t aIndex, std::string aValue);
  void Delete(int32_t aIndex);
  void Clear() { fList.clear(); }
  void Exchange(int32_t aIndex1, int32_t aIndex2);
  void Assign(const TStringList& aSource);

  int32_t IndexOf(std::string_view aValue) const;
  int32_t IndexOfName(std::string_view aName) const;
  // Binary search of a sorted list: true when found; aIndex is the place of
  // the (first) match or where the string would be inserted.
  bool Find(std::string_view aValue, int32_t& aIndex) const;
  void Sort();
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

  bool Sorted() const { return fSorted; }
  void SetSorted(bool aValue);
  TDuplicates Duplicates() const { return fDuplicates; }
  void SetDuplicates(TDuplicates aValue) { fDuplicates = aValue; }
  bool CaseSensitive() const { return fCaseSensitive; }
  void SetCaseSensitive(bool aValue);

  // Name=Value lines.
  char NameValueSeparator() const { return fNameValueSeparator; }
  void SetNameValueSeparator(char aValue) { fNameValueSeparator = aValue; }
  // The text before the separator; empty for a line without it.
  std::string Names(int32_t aIndex) const;
  // The text after the separator of the first line with that name; empty
  // when there is none.
  std::string Values(std::string_view aName) const;
  // Sets the value of the first line with that name, appending a line when
  // there is none; an empty value deletes the line. On a sorted list the
  // line is re-added at its sorted place.
  void SetValue(std::string_view aName, std::string_view aValue);
  std::string ValueFromIndex(int32_t aIndex) const;
  void SetValueFromIndex(int32_t aIndex, std::string_view aValue);

  // The lines joined with LineBreak (and one after the last line when
  // TrailingLineBreak is set). Setting splits at CR LF, LF and CR when the
  // line break is the default one, else at the line break.
  std::string Text() const;
  void SetText(std::string_view aText);
  const std::string& LineBreak() const { return fLineBreak; }
  void SetLineBreak(std::string aValue) { fLineBreak = std::move(aValue); }

  // Items separated by the delimiter; an item holding the quote character,
  // the delimiter or (unless StrictDelimiter) a character <= U+0020 is
  // quoted. CommaText uses "," and '"' and never the strict rule.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view aText);
  std::string CommaText() const;
  void SetCommaText(std::string_view aText);
  char Delimiter() const { return fDelimiter; }
  void SetDelimiter(char aValue) { fDelimiter = aValue; }
  char QuoteChar() const { return fQuoteChar; }
  void SetQuoteChar(char aValue) { fQuoteChar = aValue; }
  bool StrictDelimiter() const { return fOptions.Contains(soStrictDelimiter); }
  void SetStrictDelimiter(bool aValue) { SetOption(soStrictDelimiter, aValue); }
  bool TrailingLineBreak() const { return fOptions.Contains(soTrailingLineBreak); }
  void SetTrailingLineBreak(bool aValue) { SetOption(soTrailingLineBreak, aValue); }
  bool WriteBOM() const { return fOptions.Contains(soWriteBOM); }
  void SetWriteBOM(bool aValue) { SetOption(soWriteBOM, aValue); }
  bool UseLocale() const { return fOptions.Contains(soUseLocale); }
  void SetUseLocale(bool aValue) { SetOption(soUseLocale, aValue); }
  TStringsOptions Options() const { return fOptions; }
  void SetOptions(TStringsOptions aValue) { fOptions = aValue; }

  // Loading: a byte-order mark decides the encoding when no encoding is
  // given; otherwise DefaultEncoding (the ANSI code page unless set) is
  // used. The encoding used is remembered and used again by saving without
  // an encoding. Given an encoding, its own byte-order mark is skipped.
  TTextEncoding DefaultEncoding() const { return fDefaultEncoding; }
  void SetDefaultEncoding(TTextEncoding aValue) { fDefaultEncoding = aValue; }
  std::optional<TTextEncoding> Encoding() const { return fEncoding; }

  // Reads from the stream's position to its end.
  void LoadFromStream(TStream& aStream);
  void LoadFromStream(TStream& aStream, TTextEncoding aEncoding);
  void LoadFromFile(const std::string& aFileName);
  void LoadFromFile(const std::string& aFileName, TTextEncoding aEncoding);
  // Writes the byte-order mark when WriteBOM is set, then the text.
  void SaveToStream(TStream& aStream) const;
  void SaveToStream(TStream& aStream, TTextEncoding aEncoding) const;
  // Written to a temporary file beside the target and renamed into place.
  void SaveToFile(const std::string& aFileName) const;
  void SaveToFile(const std::string& aFileName, TTextEncoding aEncoding) const;

  const std::vector<std::string>& Strings() const { return fList; }
  std::vector<std::string>::const_iterator begin() const { return fList.begin(); }
  std::vector<std::string>::const_iterator end() const { return fList.end(); }

 private:
  void SetOption(TStringsOption aOption, bool aValue) {
    if (aValue)
      fOptions.Include(aOption);
    else
      fOptions.Exclude(aOption);
  }
  void CheckIndex(int32_t aIndex, int32_t aLimit) const;
  void LoadFromBytes(std::string_view aBytes, std::optional<TTextEncoding> aEncoding);
  std::string SaveToBytes(std::optional<TTextEncoding> aEncoding) const;

  std::vector<std::string> fList;
  bool fSorted = false;
  TDuplicates fDuplicates = dupIgnore;
  bool fCaseSensitive = false;
  char fNameValueSeparator = '=';
  char fDelimiter = ',';
  char fQuoteChar = '"';
  std::string fLineBreak = "\r\n";
  TStringsOptions fOptions{soWriteBOM, soTrailingLineBreak, soUseLocale};
  TTextEncoding fDefaultEncoding = TTextEncoding::Ansi;
  std::optional<TTextEncoding> fEncoding;
};

}  // namespace quillane
