/*
 * Completes a generated font once its glyphs exist: names, style values, a signature that fits,
 * side bearings and the width of the space. FinishGeneratedFont runs the steps in order on the
 * context's font container, which they change in place. The signature is fitted before the
 * font-wide metrics are worked out, and the space is adjusted after the spacing, because its width
 * is judged against the average character width. One table of four styles supplies both the style
 * names and the numeric style values. Date and random digit come from the context's functions when
 * these are set, which makes the names repeatable.
 */
#include "templates/font_finishing.h"

#include <algorithm>
#include <random>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/geometry.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/variation/font_masters.h"
#include "font/variation/var_instances.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/services/utilities.h"
#include "templates/font_template.h"
#include "templates/metrics/optical_side_bearings.h"
#include "templates/spot_removal.h"

namespace quillane {

namespace {

// What a style writes: the name and the OS/2 and slant values.
struct TGeneratedStyle {
  const char* Name;
  // The OS/2 fsSelection bits: 1 italic, 32 bold, 64 regular. Bold italic is 32 + 1 = 33.
  int32_t Selection;
  int32_t WeightClass;
  uint8_t PanoseWeight;
  // Degrees from the vertical, negative for a slant to the right.
  double ItalicAngle;
  // Rise and run give the caret's slope: 1 and 0 is upright, 24 and 7 leans by about 16.3 degrees,
  // in step with the italic angle.
  int32_t CaretRise;
  int32_t CaretRun;
};

constexpr TGeneratedStyle kRegular{"Regular", 64, 400, 6, 0, 1, 0};
constexpr TGeneratedStyle kItalic{"Italic", 1, 400, 6, -16.33, 24, 7};
constexpr TGeneratedStyle kBold{"Bold", 32, 700, 8, 0, 1, 0};
constexpr TGeneratedStyle kBoldItalic{"Bold Italic", 33, 700, 8, -16.33, 24, 7};

// nullptr for a style the table does not know.
const TGeneratedStyle* GeneratedStyle(TFontSubfamilyStyle aStyle) {
  // The result points at a constant of this file, so it stays valid and is not to be freed.
  switch (aStyle) {
    case fsfsRegular: return &kRegular;
    case fsfsItalic: return &kItalic;
    case fsfsBold: return &kBold;
    case fsfsBoldItalic: return &kBoldItalic;
    default: return nullptr;
  }
}

std::string StyleName(TFontSubfamilyStyle aStyle) {
  const TGeneratedStyle* attributes = GeneratedStyle(aStyle);
  return attributes != nullptr ? attributes->Name : std::string();
}

// The space gets at least this part of the reference width, at most the
// second part of the em.
constexpr double kSpaceWidthPart = 0.725;
constexpr double kSpaceMaxEm = 0.8;

// Used when the context supplies no digit. Both 0 and 9 can come up.
int32_t RandomDecimalDigit() {
  std::random_device seed;
  std::mt19937 generator(seed());
  return std::uniform_int_distribution<int32_t>(0, 9)(generator);
}

}  // namespace

// Months count from 1; a number outside 1 to 12 gives an empty string. The names stay English
// whatever the system's language.
std::string EnglishMonthName(int32_t aMonth) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  if (aMonth < 1 || aMonth > 12) return {};
  return kMonths[aMonth - 1];
}

// The digit is put in front as text, not added: digit 7 and number 1234 give "71234". The count is
// widened to 64 bits before it is multiplied, so the product cannot overflow 32 bits.
std::string FontSerialText(int32_t aRandomDigit, int32_t aNumberOfStoredFonts) {
  const int64_t number =
      TFontFinishingNames::kSerialBase + TFontFinishingNames::kSerialStep * int64_t{aNumberOfStoredFonts};
  return std::to_string(aRandomDigit) + std::to_string(number);
}

void SetFontNamingFields(TFontGenerationContext& aContext) {
  TFontContainer& font = *aContext.FontContainer;
  const std::string& fontName = aContext.FontName;
  const std::string styleName = StyleName(aContext.FontStyle);
  // Regular is left out of the full name: a font "Note" is "Note" in regular and "Note Bold" in
  // bold.
  const std::string fullName = aContext.FontStyle == fsfsRegular ? fontName : fontName + " " + styleName;
  const std::string copyright = Trim(aContext.Copyright);
  const TDateTimeParts today = DecodeDateTime(aContext.Today ? aContext.Today() : Now());
  const std::string monthName = EnglishMonthName(today.Month);
  const int32_t digit = aContext.RandomDigit ? aContext.RandomDigit() : RandomDecimalDigit();
  const TFileVersionInfo& version = ProgramFileVersionInfo();
  // Ends in the full name, so the styles of one family get different identifiers even with the
  // same serial text.
  const std::string uniqueId = version.ShortVersion + "." + version.Build + ";S" +
                               TFontFinishingNames::kInstallationNumber + ";OV;" +
                               FontSerialText(digit, aContext.Settings.NumberOfStoredFonts) + ";" + fullName +
                               ":Version 1.00";
  const std::string versionText =
      Format("Version 1.00 %s %d, %d, initial release", {monthName, today.Day, today.Year});
  const std::string description = std::string("This font was created using Quillane from ") + kWebSiteHost;

  TGlobalMetrics& global = font.GlobalMetrics();
  TVarInstance& instance = *font.GetDefaultVarInstance();
  global.FontName.SetDefaultName(fontName);
  // The English style name is the one the export derives the style bits
  // from; the typographic subfamily repeats it.
  instance.fStyleName.SetDefaultName(styleName);
  instance.fNameTypographicSubfamily.SetDefaultName(styleName);
  instance.fNameFullFontName.SetDefaultName(fullName);
  global.NameCopyright.SetDefaultName(copyright);
  instance.fNameUniqueFontID.SetDefaultName(uniqueId);
  instance.fNameVersion.SetDefaultName(versionText);
  global.NameDescription.SetDefaultName(description);
  global.NameTrademark.SetDefaultName(aContext.Settings.FontTrademark);
  global.NameDesigner.SetDefaultName(aContext.Settings.FontDesigner);
  global.NameDesignerURL.SetDefaultName(aContext.Settings.FontDesignerLink);
  global.NameLicense.SetDefaultName(aContext.Settings.FontLicenseAgreement);
  global.NameLicenseURL.SetDefaultName(aContext.Settings.FontLicenseAgreementLink);
  // A name of another script ("Шрифт") is spelt by its code points, so that
  // two such fonts do not share a name of question marks.
  const std::string postScriptStyle = styleName == "Regular" ? std::string() : styleName;
  // The style follows a hyphen, as in "Note-Bold"; regular has neither hyphen nor style.
  instance.fNamePostScript.SetDefaultName(
      NeedsCodePointSpelling(fontName)
          ? MakePostScriptName(fontName, postScriptStyle)
          : SanitizePostScriptName(postScriptStyle.empty() ? fontName : fontName + "-" + postScriptStyle));
}

void ApplyFontStyle(TFontGenerationContext& aContext) {
  const TGeneratedStyle* style = GeneratedStyle(aContext.FontStyle);
  // An unknown style leaves the values the font has.
  if (style == nullptr) return;
  TFontContainer& font = *aContext.FontContainer;
  TVarInstance& instance = *font.GetDefaultVarInstance();
  TFontMaster& master = *font.FontMasters().DefaultMaster();
  instance.fSelection = style->Selection;
  instance.fWeightClass = style->WeightClass;
  master.MetricsEx().SetItalicAngle(style->ItalicAngle);
  master.Metrics().SetCaretSlopeRise(style->CaretRise);
  master.Metrics().SetCaretSlopeRun(style->CaretRun);
  // For a symbol template the PANOSE weight stays as it is, while the selection, weight class and
  // slant values above are still set.
  if (aContext.FontTemplate == nullptr || !aContext.FontTemplate->IsSymbol)
    instance.fPanose.Weight = style->PanoseWeight;
}

// Shrinks and shifts the signature into the vertical range of the other glyphs. Top is the smaller
// y and Bottom the larger. With the others at -200 to 800 and a signature 2000 tall, the factor is
// 0.5; if it then spans -50 to 950, it moves down by 150 to -200 to 800. Needs a context with a
// template.
void FitSignatureGlyph(TFontGenerationContext& aContext) {
  TFontContainer& font = *aContext.FontContainer;
  // Looked up by code point, since sorting the glyphs may have changed the indexes.
  const int32_t signature = font.GlyphIndexByCodepoint(static_cast<int32_t>(aContext.FontTemplate->SignatureCodepoint));
  if (signature < 0) return;
  TGlyphLayerMaster* signatureLayer = font.Glyph(signature)->Layers().DefaultMaster();
  if (signatureLayer == nullptr) return;
  TDoubleRect s = signatureLayer->Outline().BoundingBox();
  // The union of the other glyphs' boxes, from the first that is not empty.
  TDoubleRect u{};
  // The union starts from a real box rather than from zeros, which would pull the origin in: a
  // single box of 300 to 700 would otherwise count as 0 to 700.
  bool first = true;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    if (i == signature) continue;
    TGlyphLayerMaster* layer = font.Glyph(i)->Layers().DefaultMaster();
    if (layer == nullptr || !layer->Outline().HasOutlines()) continue;
    const TDoubleRect box = layer->Outline().BoundingBox();
    if (first) {
      if (box.Left == 0 && box.Top == 0 && box.Right == 0 && box.Bottom == 0) continue;
      u = box;
      first = false;
    } else {
      u = {std::min(u.Left, box.Left), std::min(u.Top, box.Top), std::max(u.Right, box.Right),
           std::max(u.Bottom, box.Bottom)};
    }
  }
  const double hU = u.Bottom - u.Top;
  const double hS = s.Bottom - s.Top;
  // A signature that is lower than the others is not enlarged. One factor for both directions
  // keeps its proportions, and the tests for positive heights keep empty boxes out of the
  // division.
  if (hU > 0 && hS > 0 && hS > hU) {
    ScaleGlyphOutline(font, signature, hU / hS, hU / hS, 1);
    // The old box no longer holds after scaling, and the shift below depends on it.
    s = signatureLayer->Outline().BoundingBox();
  }
  // Once the signature is no taller than the union, at most one of its edges can stick out, so one
  // move is enough.
  if (u.Top > s.Top)
    MoveGlyphOutline(font, signature, 0, u.Top - s.Top);
  else if (s.Bottom > u.Bottom)
    MoveGlyphOutline(font, signature, 0, -(s.Bottom - u.Bottom));
}

// Entries whose code point has no glyph are skipped. When two entries lead to the same glyph, the
// later one stands.
void ApplyOpticalMetrics(TFontContainer& aFont, const TCharMetricsObjectList& aList) {
  for (int32_t k = 0; k < aList.Count(); ++k) {
    const TCharMetrics& entry = aList.Items(k);
    TGlyphContainer* glyph = nullptr;
    if (!aFont.GlyphByCodepoint(entry.CodePoint, glyph) || glyph == nullptr) continue;
    TOutlineMetrics* metrics = glyph->DefaultMetrics();
    if (metrics == nullptr) continue;
    // Dropped before the numbers are written, so that the bearings rest on the calculated values
    // alone.
    metrics->ClearExpressions();
    metrics->InitSB(entry.lsb, entry.rsb);
  }
}

void CalculateFontMetrics(TFontGenerationContext& aContext) {
  TFontContainer& font = *aContext.FontContainer;
  // The fallback spacing: it remains for a symbol font, after an aborted run and for glyphs the
  // list does not name.
  SetDefaultSideBearings(font);
  if (font.IsSymbol()) return;
  // The thread object is never started: its body runs here, on the
  // generation's own thread.
  TThreadExPtr<TOpticalMetricsThread> thread = CreateThreadEx<TOpticalMetricsThread>();
  TCharMetricsObjectList list;
  TOpticalMetrics engine(&font, font.FontMasters().DefaultMaster());
  engine.SetUpemPerc(kGenerationUpemPerc);
  engine.SetFaultFactor1(kGenerationFaultFactor1);
  // The thread only borrows the engine and the list, both locals of this function, so it must not
  // run beyond this call.
  thread->OpticalMetrics = &engine;
  thread->vCharMetricsList = &list;
  // Each BeginUpdate needs its EndUpdate, so the call is made on the normal path and, before
  // rethrowing, on the failing one.
  font.BeginUpdate();
  try {
    // Fits the run's 0 to 100 into what is left of the whole progress: 0 gives
    // kGenerationMetricsPercent and 100 gives 100. Were that constant 60, a run at 50 would show
    // 80.
    thread->SetOnProgress([&aContext](TObjectEx*, const std::string&, int32_t aPercentage) {
      const double span = 100 - kGenerationMetricsPercent;
      aContext.Progress("Calculating metrics", kGenerationMetricsPercent + RoundToInt(aPercentage * span / 100));
    });
    thread->ExecuteByQuillane();
  } catch (...) {
    font.EndUpdate(true);
    throw;
  }
  font.EndUpdate(true);
  // An aborted run may have filled only part of the list, and applying it would mix two kinds of
  // spacing.
  if (!thread->Aborted()) ApplyOpticalMetrics(font, list);
}

void AdjustSpaceGlyph(TFontContainer& aFont) {
  TGlyphContainer* space = nullptr;
  if (!aFont.GlyphByCodepoint(0x20, space) || space == nullptr) return;
  TOutlineMetrics* metrics = space->DefaultMetrics();
  if (metrics == nullptr) return;
  const double reference = aFont.CalculateAvgCharWidth();
  // A space that already has 0.725 of the average width is left alone.
  if (!(kSpaceWidthPart * reference > metrics->ValueAW())) return;
  // With an average of 600 and a space of 200, the advance becomes 435. In an em of 1000 the limit
  // is 800, so an average of 1200, which asks for 870, gives 800.
  int32_t advance = RoundToInt(kSpaceWidthPart * reference);
  const double em = aFont.GlobalMetrics().UnitsPerEm;
  if (advance > kSpaceMaxEm * em) advance = RoundToInt(kSpaceMaxEm * em);
  metrics->InitAW(advance);
}

void FinishGeneratedFont(TFontGenerationContext& aContext) {
  TFontContainer& font = *aContext.FontContainer;
  const TFontTemplate& t = *aContext.FontTemplate;
  // Sorting comes first because it can renumber the glyphs; the steps after it find theirs by code
  // point.
  font.SortGlyphs(gsbCodepoint);
  aContext.Progress("Set font naming fields", 47);
  SetFontNamingFields(aContext);
  ApplyFontStyle(aContext);
  if (t.Signature()) FitSignatureGlyph(aContext);
  font.PerformMetricsCapx();
  font.PerformMetricsHorizontal();
  aContext.Progress("Calculating font metrics", kGenerationMetricsPercent);
  CalculateFontMetrics(aContext);
  // Has to follow the spacing, which changes the advance widths that the average is taken from.
  AdjustSpaceGlyph(font);
  TGlobalMetrics& global = font.GlobalMetrics();
  // The ranges are the ones the template declares; they are not worked out from the glyphs that
  // were actually written.
  global.UnicodeRange1 = t.ulUnicodeRange1;
  global.UnicodeRange2 = t.ulUnicodeRange2;
  global.UnicodeRange3 = t.ulUnicodeRange3;
  global.UnicodeRange4 = t.ulUnicodeRange4;
  global.CodePageRange1 = t.ulCodePageRange1;
  global.CodePageRange2 = t.ulCodePageRange2;
  global.VendID = TTag(TFontFinishingNames::kVendorId);
}

}  // namespace quillane
