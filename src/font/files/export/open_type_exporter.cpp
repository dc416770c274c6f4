#include "font/files/export/open_type_exporter.h"

#include <filesystem>

#include "font/variation/font_masters.h"
#include "rtl/sysutils.h"
#include "runtime/services/system_utils.h"

namespace quillane {

namespace {

constexpr const char* kPreparingActivity = "Preparing font for export...";

// Removes every "-" and " ", then trims.
std::string FileNamePart(const std::string& aText) {
  std::string result;
  for (char c : aText)
    if (c != '-' && c != ' ') result += c;
  return Trim(result);
}

std::string WithTrailingDelimiter(const std::string& aFolder) {
  if (!aFolder.empty() && aFolder.back() == '/') return aFolder;
  return aFolder + "/";
}

}  // namespace

TOpenTypeExporter::TOpenTypeExporter(TFontContainer& aFontContainer, TAbstractTTFExportOptions& aOptions,
                                     TBaseLayer* aLayer)
    : fFontContainerOrg(aFontContainer),
      fFontContainer(std::make_unique<TFontContainer>()),
      fVariableFonts(std::make_unique<TVFVariableFonts>()),
      fOptions(aOptions),
      fLayerInstanceSrc(std::make_unique<TBaseLayerInstance>()),
      fFontTables(std::make_unique<TFontTables>()),
      fFeatureTags(std::make_unique<TOpenTypeFeatureTagRecList>()),
      fVarInstances(std::make_unique<TVarInstances>(&aFontContainer.VariationAxes())),
      fOrderFolder(TSystemUtils::AppPath()) {
  fLayerInstanceSrc->SetLayer(aLayer);
}

TOpenTypeExporter::~TOpenTypeExporter() = default;

// ---- entry points

void TOpenTypeExporter::ExportToStream(TStream& aStream) {
  PrepareDefinitions();
  NormaliseOptions();
  switch (fOptions.ExportVar) {
    case evVariable: ExportVariableFont(fVariableFonts->Count() > 0 ? 0 : -1); break;
    case evSingleInstance: ExportSingleInstance(); break;
    default: throw Exception("This ExportVar is not supported!");
  }
  CoreBuild(aStream);
  Progress(std::nullopt, 100, true);
}

void TOpenTypeExporter::ExportToFile(const std::string& aFilename) {
  PrepareDefinitions();
  // One file holds one font: the variable font itself, or one instance.
  if (fFontContainerOrg.IsVariable()) {
    if (fOptions.ExportVar == evAllMasters || fOptions.ExportVar == evAllInstances ||
        fOptions.ExportVar == evFromAxisValues)
      fOptions.ExportVar = evVariable;
  } else {
    fOptions.ExportVar = evSingleInstance;
  }
  NormaliseOptions();
  if (fOptions.ExportVar == evVariable)
    ExportVariableFont(fVariableFonts->Count() > 0 ? 0 : -1);
  else
    ExportSingleInstance();
  Destination(aFilename);
}

void TOpenTypeExporter::ExportToFolder(const std::string& aFolder) {
  // An empty folder would put the files at the file system's root.
  if (Trim(aFolder).empty()) throw FontException("No folder to export the font to was given");
  PrepareDefinitions();
  NormaliseOptions();
  const std::string folder = WithTrailingDelimiter(aFolder);
  fCurrentExport = 0;
  switch (fOptions.ExportVar) {
    case evVariable:
      if (fVariableFonts->Count() > 0) {
        fNumberOfExports = fVariableFonts->Count();
        for (int32_t i = 0; i < fVariableFonts->Count(); ++i) {
          ExportVariableFont(i);
          const TVFVariableFont& definition = fVariableFonts->Items(i);
          std::string name = Trim(std::filesystem::path(Trim(definition.FileName())).replace_extension().string());
          if (name.empty()) name = Trim(definition.Name());
          if (name.empty()) name = "Font";
          Destination(folder + name + fOptions.FileExtension());
          ++fCurrentExport;
        }
      } else {
        fNumberOfExports = 1;
        ExportVariableFont(-1);
        Destination(GeneratedFileName(folder));
      }
      break;
    case evAllMasters: {
      const TFontMasters& masters = fFontContainerOrg.FontMasters();
      fNumberOfExports = masters.Count();
      for (int32_t i = 0; i < masters.Count(); ++i) {
        ExportMaster(masters.Items(i));
        Destination(GeneratedFileName(folder));
        ++fCurrentExport;
      }
      break;
    }
    case evAllInstances:
      // Progress counts every instance, exported or not.
      fNumberOfExports = fVarInstances->Count();
      for (int32_t i = 0; i < fVarInstances->Count(); ++i) {
        const TVarInstance& instance = fVarInstances->Items(i);
        if (instance.fInclude) {
          ExportInstance(instance);
          Destination(GeneratedFileName(folder));
        }
        ++fCurrentExport;
      }
      break;
    default:
      ExportSingleInstance();
      Destination(GeneratedFileName(folder));
      break;
  }
}

void TOpenTypeExporter::SaveToStreamQV(TStream& /*sTrueTypeFont*/) {}

void TOpenTypeExporter::SaveToFileQV(const std::string& aFileName) {
  TMemoryStream stream;
  SaveToStreamQV(stream);
  SaveToFileAtomically(aFileName, stream.Memory(), static_cast<size_t>(stream.Size()));
}

// ---- choosing what to export

void TOpenTypeExporter::PrepareDefinitions() {
  fVariableFonts->Assign(fFontContainerOrg.VariableFonts());
  if (fVariableFonts->Count() > 0) return;
  // Without saved definitions a font with a discrete axis gets one that
  // keeps every continuous axis; the discrete ones are cut at their
  // defaults.
  auto definition = std::make_unique<TVFVariableFont>();
  definition->SetFileName(fFontContainerOrg.GlobalMetrics().FontName.DefaultName());
  bool hasDiscrete = false;
  const TVariationAxes& axes = fFontContainerOrg.VariationAxes();
  for (int32_t i = 0; i < axes.Count(); ++i) {
    const TVariationAxis& axis = axes.Items(i);
    if (!axis.axisUsed) continue;
    if (axis.axisDiscrete)
      hasDiscrete = true;
    else
      definition->AddSubset().SetName(axis.Names.DefaultName());
  }
  if (hasDiscrete) fVariableFonts->Add(std::move(definition));
}

void TOpenTypeExporter::NormaliseOptions() {
  if (!fFontContainerOrg.IsVariable()) fOptions.ExportVar = evSingleInstance;
  if (fOptions.ExportVar == evAllInstances) fVarInstances->Assign(fFontContainerOrg.VarInstances());
  if (fOptions.ExportVar == evFromAxisValues) {
    GenerateInstancesFromAxisValues();
    fOptions.ExportVar = evAllInstances;
  }
  if (fFontContainerOrg.IsSymbol()) fOptions.IncludeHinting = tsvNever;
  // Variable fonts are always written with TrueType outlines.
  if (fOptions.ExportVar == evVariable) fOptions.ExportAsCFF = false;
}

void TOpenTypeExporter::GenerateInstancesFromAxisValues() {
  fFontContainerOrg.GenerateInstancesFromAxisValues(*fVarInstances);
}

// ---- single exports

void TOpenTypeExporter::ExportSingleInstance() {
  FreshCopy();
  fNumberOfExports = 1;
  TVarTuple tuple;
  if (const TBaseLayer* layer = fLayerInstanceSrc->Layer()) tuple.Assign(layer->Tuple());
  fMasterDst = &fFontContainer->FontMasters().ForceMaster(tuple, false);
  if (fMasterDst->Name().empty()) fMasterDst->SetNameFromCoordinates();
  Prepare();
}

void TOpenTypeExporter::ExportVariableFont(int32_t aDefinition) {
  FreshCopy();
  if (aDefinition < 0)
    CutToAxisRanges();
  else
    CutToDefinition(fVariableFonts->Items(aDefinition));
  fFontContainer->FontMasters().SortByTags();
  fMasterDst = fFontContainer->FontMasters().DefaultMaster();
  fFontContainer->VarInstances().SortByTags();
  Prepare();
}

void TOpenTypeExporter::ExportMaster(const TFontMaster& aMaster) {
  FreshCopy();
  if (!fFontContainer->FontMasters().FindByName(aMaster.Name(), fMasterDst))
    throw FontException(Format("Master %s not found", {aMaster.Name()}));
  Prepare();
}

void TOpenTypeExporter::ExportInstance(const TVarInstance& aInstance) {
  FreshCopy();
  TVarTuple tuple;
  fFontContainer->VariationAxes().SetTuple(tuple, aInstance.fCoordinates);
  fMasterDst = &fFontContainer->FontMasters().ForceMaster(tuple, false);
  TVarInstances& instances = fFontContainer->VarInstances();
  if (instances.FindByCoordinates(aInstance.fCoordinates) < 0)
    instances.ForceInstance(aInstance.fCoordinates).Assign(aInstance);
  Prepare();
}

void TOpenTypeExporter::FreshCopy() {
  CheckAbort();
  Progress(std::string(kPreparingActivity), 1, true);
  fFontContainer->AssignLL14(fFontContainerOrg);
}

void TOpenTypeExporter::CutToAxisRanges() { fFontContainer->TruncateVariableFont(); }

void TOpenTypeExporter::CutToDefinition(const TVFVariableFont& aDefinition) { fFontContainer->SubSet(aDefinition); }

void TOpenTypeExporter::Prepare() {
  if (!fTestHook) throw FontException("Preparing the font for export is not available yet");
  TExportTestContext context{TExportTestStep::Preparation, *fFontContainer, fMasterDst, *fFontTables, fHintExitCode,
                             fHintMessage};
  fTestHook(context);
}

// ---- the core build

void TOpenTypeExporter::CoreBuild(TStream& aStream) {
  fStream = &aStream;
  fStreamStartPos = aStream.Position();
  fFontTables->Clear();
  fFontContainer->BeginUpdate();
  try {
    BuildTablesFromWorkingFont();
  } catch (...) {
    fFontContainer->EndUpdate(false);
    throw;
  }
  fFontContainer->EndUpdate(false);
  BuildNamesLayoutColorAndUnknownTables();
  WriteFontTables();
}

void TOpenTypeExporter::BuildTablesFromWorkingFont() {
  if (!fTestHook) throw FontException("Building the font tables is not available yet");
  TExportTestContext context{TExportTestStep::Tables, *fFontContainer, fMasterDst, *fFontTables, fHintExitCode,
                             fHintMessage};
  fTestHook(context);
}

// The name table, the layout and variation tables with the DSIG decision,
// the colour tables the colour format wants and copies of the unknown
// tables; the test seam stands in for them with the tables it added.
void TOpenTypeExporter::BuildNamesLayoutColorAndUnknownTables() {
  if (!fTestHook) throw FontException("Building the font tables is not available yet");
}

void TOpenTypeExporter::WriteFontTables() {
  fVersion = fOptions.ExportAsCFF ? kSfntVersionCFF : kSfntVersionTrueType;
  TSfntWriteEvents events;
  events.CheckAbort = [this] { CheckAbort(); };
  events.Progress = [this](int32_t aPercentage, const std::optional<std::string>& aActivity) {
    Progress(aActivity, aPercentage, true);
  };
  WriteSfnt(*fStream, *fFontTables, fVersion, ReadPreferredTableOffsetOrder(fOrderFolder, fOptions.ExportAsCFF),
            events);
}

// ---- destinations

std::string TOpenTypeExporter::GeneratedFileName(const std::string& aFolder) const {
  std::string family = FileNamePart(fFontContainer->GlobalMetrics().FontName.DefaultName());
  if (family.empty()) family = "Font";
  std::string style;
  switch (fOptions.ExportVar) {
    case evVariable: style = "VF"; break;
    case evAllMasters: style = fMasterDst ? fMasterDst->Name() : ""; break;
    case evAllInstances: style = fFontContainer->GetDefaultVarInstance()->fStyleName.DefaultName(); break;
    default: {
      TVarInstance* instance = nullptr;
      if (fMasterDst && fFontContainer->VarInstances().FindByCoordinates(fMasterDst->Coordinates(), instance))
        style = instance->fStyleName.DefaultName();
      else if (fMasterDst)
        style = fMasterDst->Name();
      break;
    }
  }
  style = FileNamePart(style);
  if (style.empty()) style = "Regular";
  return WithTrailingDelimiter(aFolder) +
         TSystemUtils::GetValidFileName(family + "-" + style + fOptions.FileExtension());
}

// Until web fonts, the existing-file rule and the hinting pass exist, a
// desktop file is written only where none of them is needed.
void TOpenTypeExporter::Destination(const std::string& aFileName) {
  if (fOptions.FontDestination == fdWeb) throw FontException("Web font export is not available yet");
  std::error_code error;
  if (std::filesystem::exists(aFileName, error))
    throw FontException("The existing-file rule is not available yet");
  if (fOptions.IncludeHinting == tsvAlways && !fOptions.ExportAsCFF)
    throw FontException("Hinting fonts with ttfautohint is not available yet");
  TMemoryStream stream;
  CoreBuild(stream);
  SaveToFileAtomically(aFileName, stream.Memory(), static_cast<size_t>(stream.Size()));
  Progress(std::string("Finalizing..."), 100, true);
}

// ---- progress and abort

void TOpenTypeExporter::CheckAbort() const {
  if (fAborted) throw ETTFExportAborted("");
}

void TOpenTypeExporter::Progress(const std::optional<std::string>& aActivity, int32_t aPercentage, bool aForced) {
  if (aActivity) fLastActivity = *aActivity;
  // Several files share the range: each one its part of it.
  const int32_t percentage =
      fNumberOfExports > 1 ? (fCurrentExport * 100 + aPercentage) / fNumberOfExports : aPercentage;
  if (fOnProgress) fOnProgress(this, fLastActivity, percentage, aForced);
}

}  // namespace quillane
