/*
 * Turns vendor-list text into id and name rows held in one vector, and looks names up in it. Each
 * accepted line goes through ParseLine to AddFontVendor, which overwrites the name of an id
 * already present, so later rows win. Loading therefore adds the built-in rows after the parsed
 * ones, and sorts last because new rows are appended at the end.
 */
#include "font/container/unicode/font_vendors.h"

#include <algorithm>

#include "rtl/exception.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"
#include "rtl/text_encoding.h"
#include "rtl/utf.h"

namespace quillane {

std::unique_ptr<TFontVendors> FontVendors;

namespace {

constexpr size_t kIdLength = 4;
constexpr size_t kMaxNameLength = 255;  // UTF-16 units

struct TBuiltinVendor {
  const char* Id;
  const char* Name;
};

constexpr TBuiltinVendor kBuiltinVendors[] = {
    {"OV  ", "Orvanta"},
    {"INKW", "Quillane"},
    {"PfEd", "FontForge"},
    {"ADBE", "Adobe"},
    {"MS  ", "Microsoft Corp."},
    {"APPL", "Apple"},
    {"GOOG", "Google"},
    {"SIL ", "SIL International"},
};

// Cut or blank-padded to four UTF-16 units.
std::string FourCharacterId(const std::string& aId) {
  std::u16string id = Utf8ToUtf16(aId);
  // Lengthens or shortens as needed: "MS" becomes "MS  " and "ABCDE" becomes "ABCD".
  id.resize(kIdLength, u' ');
  return Utf16ToUtf8(id);
}

}  // namespace

const TFontVendor& TFontVendors::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
  return fVendors[static_cast<size_t>(aIndex)];
}

void TFontVendors::LoadFromFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TFontVendors::LoadFromStream(TStream& aStream) {
  Clear();
  TStringList lines;
  lines.LoadFromStream(aStream, TTextEncoding::Utf8);
  for (int32_t i = 0; i < lines.Count(); ++i) ParseLine(lines[i]);
  AddBuiltinFontVendors();
  SortFontVendors();
}

void TFontVendors::ParseLine(const std::string& aLine) {
  const std::string line = Trim(aLine);
  if (line.empty() || line[0] == ';') return;
  // A tab beats any earlier blank, so the id of a tabbed line may contain blanks: "A B", tab,
  // "Name" gives the id "A B", while "A B Name" gives "A".
  size_t separator = line.find('\t');
  if (separator == std::string::npos) separator = line.find(' ');
  if (separator == std::string::npos) return;
  const std::string id = Trim(line.substr(0, separator));
  if (id.empty()) return;
  std::string name = Utf16Left(line.substr(separator + 1), kMaxNameLength);
  const size_t amp = name.find("&amp;");
  if (amp != std::string::npos) name.replace(amp, 5, "&");
  AddFontVendor(FourCharacterId(id), Trim(name));
}

int32_t TFontVendors::IndexOf(const std::string& aId) const {
  // A linear scan, since the rows are unsorted while a list loads. The id must come padded: "MS"
  // does not find "MS  ".
  for (size_t i = 0; i < fVendors.size(); ++i)
    if (fVendors[i].Id == aId) return static_cast<int32_t>(i);
  return -1;
}

std::string TFontVendors::GetVendor(const std::string& aId) const {
  const int32_t index = IndexOf(aId);
  return index >= 0 ? fVendors[static_cast<size_t>(index)].Name : std::string();
}

void TFontVendors::AddFontVendor(const std::string& aId, const std::string& aName) {
  const int32_t index = IndexOf(aId);
  if (index >= 0)
    fVendors[static_cast<size_t>(index)].Name = aName;
  else
    fVendors.push_back(TFontVendor{aId, aName});
}

void TFontVendors::AddBuiltinFontVendors() {
  for (const TBuiltinVendor& vendor : kBuiltinVendors) AddFontVendor(vendor.Id, vendor.Name);
}

void TFontVendors::SortFontVendors() {
  // CompareText ignores case but IndexOf does not, so "ABCD" and "abcd" can both be listed and
  // compare equal here.
  std::stable_sort(fVendors.begin(), fVendors.end(),
                   [](const TFontVendor& a, const TFontVendor& b) { return CompareText(a.Id, b.Id) < 0; });
}

}  // namespace quillane
