/*
 * Cuts and escapes strings, and maps font style words and the weight and width classes to names,
 * indexes and percentages. The functions keep no state and depend on their arguments alone.
 * RemoveSuffix does the cutting for SplitStyleFromFullName; the class conversions are fixed tables
 * or thresholds with a fallback for values outside them.
 */
#include "font/primitives/text_helpers.h"

#include "rtl/sysutils.h"

namespace quillane {

void SplitOffToken(std::string& aToken, std::string& aText, std::string_view aDelimiter) {
  // Searching for an empty delimiter would succeed at position 0 and yield an empty token without
  // shortening aText, so a loop over tokens would never end.
  const size_t p = aDelimiter.empty() ? std::string::npos : aText.find(aDelimiter);
  if (p == std::string::npos) {
    aToken = std::move(aText);
    // A moved-from string has unspecified content; the clear is what makes aText empty.
    aText.clear();
    return;
  }
  aToken = aText.substr(0, p);
  aText.erase(0, p + aDelimiter.size());
}

bool SplitAtText(std::string_view aText, std::string_view aSeparator, std::string& aLeft, std::string& aRight) {
  const size_t p = aSeparator.empty() ? std::string_view::npos : aText.find(aSeparator);
  if (p == std::string_view::npos) {
    aLeft.clear();
    aRight.clear();
    return false;
  }
  aLeft = std::string(aText.substr(0, p));
  aRight = std::string(aText.substr(p + aSeparator.size()));
  return true;
}

std::string RemovePrefixText(std::string_view aText, std::string_view aPrefix) {
  if (!aPrefix.empty() && aText.size() >= aPrefix.size() && SameText(aText.substr(0, aPrefix.size()), aPrefix))
    return std::string(aText.substr(aPrefix.size()));
  return std::string(aText);
}

bool RemoveSuffix(std::string& aText, std::string_view aSuffix) {
  // An empty suffix matches every text: nothing is cut, yet the result is true.
  if (!aText.ends_with(aSuffix)) return false;
  aText.resize(aText.size() - aSuffix.size());
  return true;
}

std::string EscapeXmlText(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  // One pass over the input, so the "&" of an entity just written is not escaped again.
  for (char c : aText) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string AppendStyleSuffix(std::string_view aFamily, TFontSubfamilyStyle aStyle) {
  std::string name(aFamily);
  switch (aStyle) {
    case fsfsItalic: return name + " Italic";
    case fsfsBold: return name + " Bold";
    case fsfsBoldItalic: return name + " Bold Italic";
    case fsfsVariable:
    case fsfsRegular: break;
  }
  return name;
}

void SplitStyleFromFullName(std::string_view aFullName, bool aAllowBold, std::string& aName, std::string& aStyle) {
  aName = std::string(aFullName);
  // The bold words are tried before "Italic", which also ends "Bold Italic". With aAllowBold, "Foo
  // Bold Italic" gives "Foo " and "Bold Italic"; without it, "Foo Bold " and "Italic".
  if (aAllowBold) {
    for (const char* word : {"Bold Italic", "Bold"}) {
      if (RemoveSuffix(aName, word)) {
        aStyle = word;
        return;
      }
    }
  }
  if (RemoveSuffix(aName, "Italic")) {
    aStyle = "Italic";
    return;
  }
  aStyle = "Regular";
  RemoveSuffix(aName, "Regular");
}

// Only the exact class values have their own name: 450 gives "Regular", just as 400 does.
std::string WeightClassName(int32_t aWeightClass) {
  switch (aWeightClass) {
    case 100: return "Thin";
    case 200: return "ExtraLight";
    case 300: return "Light";
    case 500: return "Medium";
    case 600: return "Semibold";
    case 700: return "Bold";
    case 800: return "ExtraBold";
    case 900: return "Black";
    case 950: return "ExtraBlack";
    case 1000: return "Heavy";
    default: return "Regular";
  }
}

int32_t WeightClassToIndex(int32_t aWeightClass) {
  if (aWeightClass >= 950) return 11;
  int32_t index = 2;
  // Counts the limits 150, 250 ... 850 that the weight reaches, starting from 2. 400 passes three
  // and gives 5, 949 passes all eight and gives 10; 11 is left to the test above.
  for (int32_t limit = 150; limit < 950 && aWeightClass >= limit; limit += 100) ++index;
  return index;
}

double WidthClassToPercent(int32_t aWidthClass) {
  switch (aWidthClass) {
    case 1: return 50;
    case 2: return 62.5;
    case 3: return 75;
    case 4: return 87.5;
    case 6: return 112.5;
    case 7: return 125;
    case 8: return 150;
    case 9: return 200;
    default: return 100;
  }
}

// Each limit lies midway between two percentages of WidthClassToPercent, such as 175 between 150
// and 200, so the nearest class is chosen. A value exactly on a limit takes the narrower class:
// 175 gives 8.
int32_t WidthPercentToWidthClass(double aPercent) {
  if (aPercent > 175) return 9;
  if (aPercent > 137.5) return 8;
  if (aPercent > 118.75) return 7;
  if (aPercent > 106.25) return 6;
  if (aPercent > 93.75) return 5;
  if (aPercent > 81.25) return 4;
  if (aPercent > 68.75) return 3;
  if (aPercent > 56.25) return 2;
  return 1;
}

}  // namespace quillane
