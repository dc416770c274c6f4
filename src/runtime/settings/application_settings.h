// TAppSettings: the application's user settings, one object of public fields
// that the whole application reads and writes on the main thread, stored as
// settings.json in the settings folder. The main window creates and loads it
// first thing, and saves it when it is asked to close (telling a failure)
// and again when it is destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap32.h"
#include "rtl/datetime.h"
#include "runtime/settings/base_application_settings.h"

namespace quillane {

class TAppSettings : public TBaseAppSettings {
 public:
  // Sets every default; FirstRunDate is today's date taken from the clock now
  // (rounded to the nearest whole day).
  TAppSettings();

  bool FirstRun = true;
  TDateTime FirstRunDate = 0;
  int32_t RunCounter = 0;
  int32_t NumberOfGeneratedFonts = 0;
  int32_t NumberOfStoredFonts = 0;
  bool OptionsOnStartupShowWelcome = true;
  bool WarnBeforeReplacePage = true;
  bool WarnInformLoad = true;
  bool WarnBeforeTemplatePageTooSmall = true;
  bool WarnAboutMissingPages = true;
  bool WarnBeforeEmptyTemplateChange = true;
  std::string OpenDialogInitialDirNamingField;
  std::string LastKnownFolderSaveTemplateEmpty;
  std::string LastKnownFolderSaveTemplateCompleted;
  std::string LastKnownFolderSaveFont;
  std::string LastKnownFolderTemplateEditor;
  int32_t PreviewFontSize = 18;
  int32_t PreviewTemplateEmptyZoom = 100;
  int32_t PreviewTemplateEmptyZoomState = 0;
  int32_t PreviewTemplateCompletedZoom = 100;
  int32_t PreviewTemplateCompletedZoomState = 0;
  double TemplatePrintMarginTop = 1.0;
  double TemplatePrintMarginBottom = 1.0;
  double TemplatePrintMarginLeft = 0.75;
  double TemplatePrintMarginRight = 0.75;
  std::string TemplateTitle = "Quillane - www.orvanta.com";
  std::string TemplateSubtitle = "Add a personal touch to your computer";
  std::string TemplateHeaderFont;
  int32_t TemplateCaptionFormat = 1;
  bool TemplateGuideLineAscenderInclude = false;
  TColor TemplateGuideLineAscenderColor = 0x0099FFFF;
  bool TemplateGuideLinexHeightInclude = false;
  TColor TemplateGuideLinexHeightColor = 0x0099FFFF;
  bool TemplateGuideLineBaselineInclude = false;
  TColor TemplateGuideLineBaselineColor = 0x0099FFFF;
  bool TemplateGuideLineDescenderInclude = false;
  TColor TemplateGuideLineDescenderColor = 0x0099FFFF;
  bool PrintGuideLinesPage = false;
  bool PrintFirstTime = true;
  bool IncludePredefinedDiacriticalMarks = true;
  bool IncludeAutoHinting = false;
  int32_t AutoMetricsOpticalFactor = 25;
  int32_t AutoMetricsOpticalFigures = 0;
  std::string AutoMetricsOpticalPreview = "Preview Text";
  int32_t FontEmbeddingItemIndex = 1;
  // "<year>" is replaced by the current year when a font is generated.
  std::string FontCopyright = "Copyright \u00A9 <year>. All Rights Reserved.";
  std::string FontTrademark;
  std::string FontDesigner;
  std::string FontDesignerLink;
  std::string FontLicenseAgreement;
  std::string FontLicenseAgreementLink;
  std::string SampleText;
  std::string TemplateLogoFilename;
  int32_t LastTemplateUsed = 0;
  // "auto" follows the system's language.
  std::string Language = "auto";
  // 0 inches, 1 centimetres, 2 millimetres.
  int32_t MeasurementUnit = 0;
  double FontGenerationScale = 100.0;
  int32_t FontGenerateBoldening = 0;
  int32_t FontGenerateThreshold = 0;
  int32_t FontGenerateFilter = 1;
  bool FontGenerateAdvanced = false;
  int32_t FontGenerateStyle = 0;
  bool FontExportCompressOTLF = false;
  bool FontExportCalcOverlap = false;
  bool FontExportExcludeLegacy = true;
  bool FontExportExcludeUnusedGlyphs = true;
  bool FontExportForceNotdef = true;
  bool FontExportFlattenComponents = true;

  void DescribeFields(std::vector<TSettingsField>& aFields) override;

 protected:
  // The five folder fields that are still empty get the personal fonts
  // folder, which is created.
  void AfterLoad() override;
};

// The running program's one settings object, created with its defaults on
// first use. The main window loads it at start and saves it at the end; the
// engine reads its generation and export settings from it. Read and written
// on the main thread (a worker copies what it needs when it is created);
// tests that change a value restore it.
TAppSettings& AppSettings();

}  // namespace quillane
