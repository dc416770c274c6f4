#include "templates/font_generation.h"

#include "runtime/settings/application_settings.h"

namespace quillane {

TFontGenerationSettings TFontGenerationSettings::From(const TAppSettings& aSettings) {
  TFontGenerationSettings settings;
  settings.FontGenerationScale = aSettings.FontGenerationScale;
  settings.IncludePredefinedDiacriticalMarks = aSettings.IncludePredefinedDiacriticalMarks;
  settings.FontTrademark = aSettings.FontTrademark;
  settings.FontDesigner = aSettings.FontDesigner;
  settings.FontDesignerLink = aSettings.FontDesignerLink;
  settings.FontLicenseAgreement = aSettings.FontLicenseAgreement;
  settings.FontLicenseAgreementLink = aSettings.FontLicenseAgreementLink;
  settings.NumberOfStoredFonts = aSettings.NumberOfStoredFonts;
  return settings;
}

}  // namespace quillane
