// The last steps of a generated font: glyph order, names, style, the
// signature's fit, vertical metrics, side bearings, the space's advance,
// OS/2 ranges and vendor.
#pragma once

#include <cstdint>
#include <string>

#include "templates/font_generation.h"

namespace quillane {

class TCharMetricsObjectList;
class TFontContainer;

// The constants of the generated font's names.
struct TFontFinishingNames {
  // Stands in the unique identifier after ";S".
  static constexpr const char* kInstallationNumber = "1000";
  // The serial number after the random digit: kSerialBase +
  // kSerialStep x the number of fonts the user has saved.
  static constexpr int64_t kSerialBase = 10000;
  static constexpr int64_t kSerialStep = 7;
  static constexpr const char* kVendorId = "OV  ";
};

// The optical spacing of a generated font: the target distance in raster
// pixels and the spacing part of the em.
constexpr double kGenerationFaultFactor1 = 25;
constexpr double kGenerationUpemPerc = 0.25;

// "January" .. "December" for 1 .. 12; empty for any other month.
std::string EnglishMonthName(int32_t aMonth);
// The serial text: the digit, then the number made from the count of
// saved fonts.
std::string FontSerialText(int32_t aRandomDigit, int32_t aNumberOfStoredFonts);

// The name fields of the name table from the font name, the style, the
// copyright, the settings and today's date.
void SetFontNamingFields(TFontGenerationContext& aContext);
// Selection, weight class, PANOSE weight (not for a symbol template),
// italic angle and caret of the style.
void ApplyFontStyle(TFontGenerationContext& aContext);
// Scales the signature glyph down to the other glyphs' height when it is
// taller and moves it into their vertical extent.
void FitSignatureGlyph(TFontGenerationContext& aContext);
// Default side bearings 60 and 80, then (not for a symbol font) the
// optical ones.
void CalculateFontMetrics(TFontGenerationContext& aContext);
// Writes the computed bearings into the mapped glyphs' default masters,
// their linked-metric texts cleared.
void ApplyOpticalMetrics(TFontContainer& aFont, const TCharMetricsObjectList& aList);
// A space narrower than 0.725 of the average advance gets that much, at
// most 0.8 em.
void AdjustSpaceGlyph(TFontContainer& aFont);

// Runs once the pages are traced and the font cleaned and widened, to its
// end once started.
void FinishGeneratedFont(TFontGenerationContext& aContext);

}  // namespace quillane
