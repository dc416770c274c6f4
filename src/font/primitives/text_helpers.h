// Splitting, trimming and escaping of texts, and the style words of font
// names with the OS/2 weight and width classes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "font/primitives/font_records.h"

namespace quillane {

// With the delimiter in aText: aToken gets the text before its first
// occurrence and aText keeps what follows the delimiter. Without it (or
// with an empty delimiter): aToken gets the whole text and aText becomes
// empty.
void SplitOffToken(std::string& aToken, std::string& aText, std::string_view aDelimiter);
// True, with the texts before and after the first occurrence of the
// separator; false, with both texts empty, when it does not occur.
bool SplitAtText(std::string_view aText, std::string_view aSeparator, std::string& aLeft, std::string& aRight);
// The text without the prefix when it starts with it, ASCII letters
// compared without case; unchanged otherwise (an empty prefix never
// matches).
std::string RemovePrefixText(std::string_view aText, std::string_view aPrefix);
// Removes the suffix (case-sensitive) when the text ends with it.
bool RemoveSuffix(std::string& aText, std::string_view aSuffix);
// " & ' < > as &quot; &amp; &apos; &lt; &gt;.
std::string EscapeXmlText(std::string_view aText);

// The family followed by " Italic", " Bold" or " Bold Italic"; unchanged
// for the variable and regular styles.
std::string AppendStyleSuffix(std::string_view aFamily, TFontSubfamilyStyle aStyle);
// Takes "Bold Italic" or "Bold" (only with aAllowBold), then "Italic" off
// the end of the name, the first that matches; else aStyle is "Regular" and
// a trailing "Regular" is removed. The blank before the word stays.
void SplitStyleFromFullName(std::string_view aFullName, bool aAllowBold, std::string& aName, std::string& aStyle);
std::string WeightClassName(int32_t aWeightClass);
int32_t WeightClassToIndex(int32_t aWeightClass);
double WidthClassToPercent(int32_t aWidthClass);
int32_t WidthPercentToWidthClass(double aPercent);

}  // namespace quillane
