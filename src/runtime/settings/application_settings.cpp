/*
 * Binds the application's settings to a list of named, typed fields and supplies the single shared
 * settings object. DescribeFields appends one entry per setting, holding its name, its kind and
 * the address of the member itself, so whoever works through the list reaches this object's values
 * directly. AfterLoad then deals with the remembered folders, giving each the personal fonts
 * folder as its default. Callers get at all of this through AppSettings, which builds the object
 * when first asked.
 */
#include "runtime/settings/application_settings.h"

#include <cmath>

#include "runtime/services/system_utils.h"

namespace quillane {

// A date value counts days, so rounding the current time leaves a whole day without a time of day.
// It goes to the nearest day, not down: 45000.25 gives 45000, but 45000.75 gives 45001. This is
// only the starting value; the member is also in the field list and can be set from there.
TAppSettings::TAppSettings() : FirstRunDate(std::nearbyint(Now())) {}

// The entries point into this object, so the list must not be used after the object is gone, and a
// list taken from one object does not describe a copy of it. Entries already in aFields are kept.
void TAppSettings::DescribeFields(std::vector<TSettingsField>& aFields) {
  // The kind has to match the member's real type, since one list carries the addresses of
  // booleans, integers, doubles, dates, colours and strings alike. The name is a separate text:
  // renaming a member leaves it unchanged, and a new member stays out of the list until it gets a
  // line here.
  const TSettingsField own[] = {
      {"FirstRun", TSettingsFieldKind::sfBoolean, &FirstRun},
      {"FirstRunDate", TSettingsFieldKind::sfDateTime, &FirstRunDate},
      {"RunCounter", TSettingsFieldKind::sfInteger, &RunCounter},
      {"NumberOfGeneratedFonts", TSettingsFieldKind::sfInteger, &NumberOfGeneratedFonts},
      {"NumberOfStoredFonts", TSettingsFieldKind::sfInteger, &NumberOfStoredFonts},
      {"OptionsOnStartupShowWelcome", TSettingsFieldKind::sfBoolean, &OptionsOnStartupShowWelcome},
      {"WarnBeforeReplacePage", TSettingsFieldKind::sfBoolean, &WarnBeforeReplacePage},
      {"WarnInformLoad", TSettingsFieldKind::sfBoolean, &WarnInformLoad},
      {"WarnBeforeTemplatePageTooSmall", TSettingsFieldKind::sfBoolean, &WarnBeforeTemplatePageTooSmall},
      {"WarnAboutMissingPages", TSettingsFieldKind::sfBoolean, &WarnAboutMissingPages},
      {"WarnBeforeEmptyTemplateChange", TSettingsFieldKind::sfBoolean, &WarnBeforeEmptyTemplateChange},
      {"OpenDialogInitialDirNamingField", TSettingsFieldKind::sfString, &OpenDialogInitialDirNamingField},
      {"LastKnownFolderSaveTemplateEmpty", TSettingsFieldKind::sfString, &LastKnownFolderSaveTemplateEmpty},
      {"LastKnownFolderSaveTemplateCompleted", TSettingsFieldKind::sfString, &LastKnownFolderSaveTemplateCompleted},
      {"LastKnownFolderSaveFont", TSettingsFieldKind::sfString, &LastKnownFolderSaveFont},
      {"LastKnownFolderTemplateEditor", TSettingsFieldKind::sfString, &LastKnownFolderTemplateEditor},
      {"PreviewFontSize", TSettingsFieldKind::sfInteger, &PreviewFontSize},
      {"PreviewTemplateEmptyZoom", TSettingsFieldKind::sfInteger, &PreviewTemplateEmptyZoom},
      {"PreviewTemplateEmptyZoomState", TSettingsFieldKind::sfInteger, &PreviewTemplateEmptyZoomState},
      {"PreviewTemplateCompletedZoom", TSettingsFieldKind::sfInteger, &PreviewTemplateCompletedZoom},
      {"PreviewTemplateCompletedZoomState", TSettingsFieldKind::sfInteger, &PreviewTemplateCompletedZoomState},
      {"TemplatePrintMarginTop", TSettingsFieldKind::sfDouble, &TemplatePrintMarginTop},
      {"TemplatePrintMarginBottom", TSettingsFieldKind::sfDouble, &TemplatePrintMarginBottom},
      {"TemplatePrintMarginLeft", TSettingsFieldKind::sfDouble, &TemplatePrintMarginLeft},
      {"TemplatePrintMarginRight", TSettingsFieldKind::sfDouble, &TemplatePrintMarginRight},
      {"TemplateTitle", TSettingsFieldKind::sfString, &TemplateTitle},
      {"TemplateSubtitle", TSettingsFieldKind::sfString, &TemplateSubtitle},
      {"TemplateHeaderFont", TSettingsFieldKind::sfString, &TemplateHeaderFont},
      {"TemplateCaptionFormat", TSettingsFieldKind::sfInteger, &TemplateCaptionFormat},
      {"TemplateGuideLineAscenderInclude", TSettingsFieldKind::sfBoolean, &TemplateGuideLineAscenderInclude},
      {"TemplateGuideLineAscenderColor", TSettingsFieldKind::sfColor, &TemplateGuideLineAscenderColor},
      {"TemplateGuideLinexHeightInclude", TSettingsFieldKind::sfBoolean, &TemplateGuideLinexHeightInclude},
      {"TemplateGuideLinexHeightColor", TSettingsFieldKind::sfColor, &TemplateGuideLinexHeightColor},
      {"TemplateGuideLineBaselineInclude", TSettingsFieldKind::sfBoolean, &TemplateGuideLineBaselineInclude},
      {"TemplateGuideLineBaselineColor", TSettingsFieldKind::sfColor, &TemplateGuideLineBaselineColor},
      {"TemplateGuideLineDescenderInclude", TSettingsFieldKind::sfBoolean, &TemplateGuideLineDescenderInclude},
      {"TemplateGuideLineDescenderColor", TSettingsFieldKind::sfColor, &TemplateGuideLineDescenderColor},
      {"PrintGuideLinesPage", TSettingsFieldKind::sfBoolean, &PrintGuideLinesPage},
      {"PrintFirstTime", TSettingsFieldKind::sfBoolean, &PrintFirstTime},
      {"IncludePredefinedDiacriticalMarks", TSettingsFieldKind::sfBoolean, &IncludePredefinedDiacriticalMarks},
      {"IncludeAutoHinting", TSettingsFieldKind::sfBoolean, &IncludeAutoHinting},
      {"AutoMetricsOpticalFactor", TSettingsFieldKind::sfInteger, &AutoMetricsOpticalFactor},
      {"AutoMetricsOpticalFigures", TSettingsFieldKind::sfInteger, &AutoMetricsOpticalFigures},
      {"AutoMetricsOpticalPreview", TSettingsFieldKind::sfString, &AutoMetricsOpticalPreview},
      {"FontEmbeddingItemIndex", TSettingsFieldKind::sfInteger, &FontEmbeddingItemIndex},
      {"FontCopyright", TSettingsFieldKind::sfString, &FontCopyright},
      {"FontTrademark", TSettingsFieldKind::sfString, &FontTrademark},
      {"FontDesigner", TSettingsFieldKind::sfString, &FontDesigner},
      {"FontDesignerLink", TSettingsFieldKind::sfString, &FontDesignerLink},
      {"FontLicenseAgreement", TSettingsFieldKind::sfString, &FontLicenseAgreement},
      {"FontLicenseAgreementLink", TSettingsFieldKind::sfString, &FontLicenseAgreementLink},
      {"SampleText", TSettingsFieldKind::sfString, &SampleText},
      {"TemplateLogoFilename", TSettingsFieldKind::sfString, &TemplateLogoFilename},
      {"LastTemplateUsed", TSettingsFieldKind::sfInteger, &LastTemplateUsed},
      {"Language", TSettingsFieldKind::sfString, &Language},
      {"MeasurementUnit", TSettingsFieldKind::sfInteger, &MeasurementUnit},
      {"FontGenerationScale", TSettingsFieldKind::sfDouble, &FontGenerationScale},
      {"FontGenerateBoldening", TSettingsFieldKind::sfInteger, &FontGenerateBoldening},
      {"FontGenerateThreshold", TSettingsFieldKind::sfInteger, &FontGenerateThreshold},
      {"FontGenerateFilter", TSettingsFieldKind::sfInteger, &FontGenerateFilter},
      {"FontGenerateAdvanced", TSettingsFieldKind::sfBoolean, &FontGenerateAdvanced},
      {"FontGenerateStyle", TSettingsFieldKind::sfInteger, &FontGenerateStyle},
      {"FontExportCompressOTLF", TSettingsFieldKind::sfBoolean, &FontExportCompressOTLF},
      {"FontExportCalcOverlap", TSettingsFieldKind::sfBoolean, &FontExportCalcOverlap},
      {"FontExportExcludeLegacy", TSettingsFieldKind::sfBoolean, &FontExportExcludeLegacy},
      {"FontExportExcludeUnusedGlyphs", TSettingsFieldKind::sfBoolean, &FontExportExcludeUnusedGlyphs},
      {"FontExportForceNotdef", TSettingsFieldKind::sfBoolean, &FontExportForceNotdef},
      {"FontExportFlattenComponents", TSettingsFieldKind::sfBoolean, &FontExportFlattenComponents},
  };
  // The array is local, but the list receives copies of its entries, and the addresses in them
  // belong to members, so they outlive this call.
  aFields.insert(aFields.end(), std::begin(own), std::end(own));
  // The base class gets the same list after the application's own fields are in it. Without this
  // call the fields it describes would be missing from the list.
  TBaseAppSettings::DescribeFields(aFields);
}

// Handles the five remembered folders and no other string setting; TemplateLogoFilename, for
// example, gets no default here. A new folder setting needs a line here as well as its entry in
// DescribeFields.
void TAppSettings::AfterLoad() {
  // Looked up once, so all five folders are offered the same default.
  const std::string fonts = TSystemUtils::PersonalFontsFolder();
  SetDefaultFolder(OpenDialogInitialDirNamingField, fonts);
  SetDefaultFolder(LastKnownFolderSaveTemplateEmpty, fonts);
  SetDefaultFolder(LastKnownFolderSaveTemplateCompleted, fonts);
  SetDefaultFolder(LastKnownFolderSaveFont, fonts);
  SetDefaultFolder(LastKnownFolderTemplateEditor, fonts);
}

// Returns the object itself, not a copy, so a change made through the reference is seen by every
// other caller.
TAppSettings& AppSettings() {
  // Built on the first call, which is also the moment the constructor reads the clock for
  // FirstRunDate. The language makes this construction happen once even when threads call
  // together, but it puts no lock around later reads and writes of the members. The object is
  // destroyed at normal program exit, so static objects that are destroyed after it must not use
  // it.
  static TAppSettings settings;
  return settings;
}

}  // namespace quillane
