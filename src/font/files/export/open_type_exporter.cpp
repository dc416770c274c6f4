#include "font/files/export/open_type_exporter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "font/container/glyph_container.h"
#include "font/files/export/autohint_runner.h"
#include "font/files/export/export_steps.h"
#include "font/files/export/true_type_to_cff.h"
#include "font/files/export/var_exporter.h"
#include "font/files/tables/cff_table.h"
#include "font/files/install/installed_fonts.h"
#include "font/files/woff/woff_exporter.h"
#include "font/files/tables/cmap_table.h"
#include "font/files/tables/dsig_table.h"
#include "font/files/tables/colr_table.h"
#include "font/files/tables/cpal_table.h"
#include "font/files/tables/gasp_meta_tables.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/metrics_tables.h"
#include "font/files/tables/os2_table.h"
#include "font/files/tables/post_table.h"
#include "font/files/tables/raw_tables.h"
#include "font/glyph/warning_collector.h"
#include "font/files/tables/svg_table.h"
#include "font/container/raw_tables.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/glyph/name_table.h"
#include "font/layout/model/feature_params.h"
#include "font/layout/model/feature_splitter.h"
#include "font/layout/model/features.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/style_attributes.h"
#include "font/variation/var_instances.h"
#include "font/variation/variation_axes.h"
#include "rtl/datetime.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/services/system_utils.h"
#include "runtime/settings/application_settings.h"
#include "rtl/work_meter.h"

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

bool WantsCOLR(TColorFormat aFormat) { return aFormat == cfBoth || aFormat == cfCOLR; }
bool WantsSVG(TColorFormat aFormat) { return aFormat == cfBoth || aFormat == cfSVGCPAL || aFormat == cfSVG; }

// The scripts the font had in aView's table with no feature that the split
// did not give the view (it gives a view only the scripts that lead to its
// lookups), each with a default language system that lists nothing: without
// the record, shapers would use another script's features of that table.
void AddFeaturelessScriptsToView(const TOpenTypeFeatureSet& aModel, TOpenTypeFeatureSet& aView, TLookupType aTable) {
  // Found by tag and added at once: a search of the view and a sort per
  // script made a font of many such scripts cost the square of their count.
  std::unordered_set<uint32_t> held;
  for (const TOpenTypeFeatureScript* script : aView.Scripts()) held.insert(script->Tag().Signature);
  std::vector<TOpenTypeScriptTag> missing;
  for (const TOpenTypeFeatureScript* script : aModel.Scripts())
    if (script->FeaturelessIn(aTable) && held.insert(script->Tag().Signature).second) missing.push_back(script->Tag());
  for (TOpenTypeFeatureScript* script : aView.AddScripts(missing)) aView.AddLanguage(*script, kDefaultLanguageTag);
}

// A table kept as bytes that readers would refuse is left out, with the
// reason: one damaged table must not make the whole font unreadable.
bool KeptTableWritable(TStreamTable& aTable) {
  const std::string fault = KeptTableFault(aTable.TableTag(), aTable.MemoryStream());
  if (fault.empty()) return true;
  TWarningCollector::AddFmt("The %s table is left out: %s", {TableTagText(aTable.TableTag()), fault});
  return false;
}

// The size a save is measured by: about as many bytes as a font file gives
// what the model holds, counted once before the save starts (never a source
// file's size: the model may have been made in the program). Everything the
// save writes counts: the glyphs, their points and instructions on every
// layer, their colour layers and SVG documents, the layout records, the
// variation store's rows and every table kept as bytes (hinting, bitmaps,
// tables the program does not model), so that a save is given at least
// the budget of the import that made the model.
int64_t ModelSizeToSave(const TFontContainer& aFont) {
  int64_t size = 0;
  for (int32_t g = 0; g < aFont.GlyphCount(); ++g) {
    const TGlyphContainer& glyph = *aFont.Glyph(g);
    const TGlyphLayers& layers = glyph.Layers();
    size += 32 + 16 * static_cast<int64_t>(layers.Count());
    for (int32_t l = 0; l < layers.Count(); ++l) {
      const TGlyphLayerMaster* layer = layers.Get(l);
      if (layer == nullptr || !layer->Main().HasOutline()) continue;
      const TOutlineBase& outline = layer->Outline();
      size += 4 * static_cast<int64_t>(outline.NumberOfPoints()) + outline.SizeOfInstructions();
    }
    size += 8 * static_cast<int64_t>(glyph.ColorGlyphs().Count()) + glyph.ColorSVGDocument().Size();
  }
  const TFeatureSetLookupList& lookups = aFont.GetFeatureSet().Lookups();
  for (int32_t i = 0; i < lookups.Count(); ++i) {
    const TFeatureSetLookupSubList& subTables = lookups.Items(i)->SubTables();
    size += 16;
    for (int32_t k = 0; k < subTables.Count(); ++k) size += 8 + 8 * static_cast<int64_t>(subTables.Items(k)->ItemCount());
  }
  const TItemVariationDataSubtables& rows = aFont.ItemVariationStore().ItemVariationDataSubtables();
  for (int32_t i = 0; i < rows.Count(); ++i)
    size += 2 * static_cast<int64_t>(rows.Items(i).DeltaSets.Count()) * (1 + rows.Items(i).RegionIndexes.Count());
  for (int32_t i = 0; i < aFont.UnknownTables().Count(); ++i) size += aFont.UnknownTables().Items(i).MemoryStream().Size();
  for (int32_t i = 0; i < aFont.HintingTables().Count(); ++i) size += aFont.HintingTables().Items(i).MemoryStream().Size();
  return size;
}

// The work meter of one save (of one file of a folder export): opened with
// the size of the model it writes, the same for every format, and with the
// font's characters admitted as the domain they are. Every save path opens
// this one, so that none can open the meter and forget the admission. The
// compression of a web font has a bound of its own (woff_exporter.cpp).
class TSaveMeter {
 public:
  TSaveMeter(const TFontContainer& aFont, int64_t aSize) : fMeter("font", aSize) {
    AdmitCmapCharacters(aFont.Characters().Count());
  }
  explicit TSaveMeter(const TFontContainer& aFont) : TSaveMeter(aFont, ModelSizeToSave(aFont)) {}
  TSaveMeter(const TSaveMeter&) = delete;
  TSaveMeter& operator=(const TSaveMeter&) = delete;

 private:
  TWorkMeter fMeter;
};

// A glyph's metric in its 16-bit field of hmtx or vmtx; one that does not
// fit refuses the save (MetricField), naming the glyph.
template <class TField>
TField GlyphMetricField(const TGlyphContainer& aGlyph, const char* aMetric, int32_t aValue) {
  return MetricField<TField>(aValue, [&] { return Format("The %s of glyph %s", {aMetric, aGlyph.Name()}); });
}

// TrueType glyph data holds point coordinates and component offsets in 16
// bits; a Type 2 charstring's points are read as 16.16 numbers, so the CFF
// road (composites flattened by then) has the same bound. A glyph that
// passes it refuses the save, naming the glyph and where: leaving the
// contour out (as the out-of-bounds pass after this check would) or moving
// its points would save another glyph without a word.
void CheckGlyphDataFields(const TGlyphContainer& aGlyph, const std::string& aName) {
  const auto outside = [](double aValue) {
    const double rounded = std::nearbyint(aValue);
    return !(rounded >= -32768 && rounded <= 32767);
  };
  const auto whole = [](double aValue) { return static_cast<int64_t>(std::clamp(std::nearbyint(aValue), -1e15, 1e15)); };
  const auto refuse = [&](const char* aWhat, double aX, double aY) {
    RaiseFontExceptionFmt("Glyph %s has %s at (%d, %d), outside -32768 to 32767: the font cannot be saved.",
                          {aName, aWhat, whole(aX), whole(aY)});
  };
  const TGlyphLayers& layers = aGlyph.Layers();
  for (int32_t l = 0; l < layers.Count(); ++l) {
    const TGlyphLayerMaster* layer = layers.Get(l);
    if (layer == nullptr || !layer->Main().HasOutline()) continue;
    const TOutlineElements& elements = layer->Outline().Elements();
    for (int32_t e = 0; e < elements.Count(); ++e) {
      const TOutlineElement* element = elements.Get(e);
      if (!element->OutOfBounds()) continue;
      if (const TOutlineComponent* component = element->AsComponent()) {
        const TCompositeMember& member = component->Component();
        refuse("a component", member.offsetX, member.offsetY);
      }
      const TContour& contour = element->AsPath()->Contour();
      for (int32_t p = 0; p < contour.Count(); ++p) {
        const TCoordinatePoint& point = contour.Get(p)->Coordinate;
        if (outside(point.X) || outside(point.Y)) refuse("a point", point.X, point.Y);
      }
    }
  }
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
  const TSaveMeter work(fFontContainerOrg);
  PrepareDefinitions();
  NormaliseOptions();
  switch (fOptions.ExportVar) {
    case evVariable: ExportVariableFont(fVariableFonts->Count() > 0 ? 0 : -1); break;
    case evSingleInstance: ExportSingleInstance(); break;
    default: throw Exception("This ExportVar is not supported!");
  }
  CoreBuild(aStream);
  TWorkMeter::Check(TWorkStep::FontWritten);
  Progress(std::nullopt, 100, true);
}

void TOpenTypeExporter::ExportToFile(const std::string& aFilename) {
  const TSaveMeter work(fFontContainerOrg);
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
  try {
    Destination(aFilename);
    CommitStaged();
  } catch (...) {
    DiscardStaged();
    throw;
  }
}

void TOpenTypeExporter::ExportToFolder(const std::string& aFolder) {
  // An empty folder would put the files at the file system's root.
  if (Trim(aFolder).empty()) throw FontException("No folder to export the font to was given");
  {
    const TSaveMeter work(fFontContainerOrg);
    PrepareDefinitions();
    NormaliseOptions();
  }
  try {
    ExportFilesToFolder(WithTrailingDelimiter(aFolder));
    CommitStaged();
  } catch (...) {
    DiscardStaged();
    throw;
  }
}

void TOpenTypeExporter::ExportFilesToFolder(const std::string& aFolder) {
  // Each file has a budget of its own: a file of a folder export is as much
  // work as the same file saved alone, and a font of many instances is no
  // more hostile than one of a few.
  const int64_t size = ModelSizeToSave(fFontContainerOrg);
  fCurrentExport = 0;
  switch (fOptions.ExportVar) {
    case evVariable:
      if (fVariableFonts->Count() > 0) {
        fNumberOfExports = fVariableFonts->Count();
        for (int32_t i = 0; i < fVariableFonts->Count(); ++i) {
          const TSaveMeter work(fFontContainerOrg, size);
          ExportVariableFont(i);
          const TVFVariableFont& definition = fVariableFonts->Items(i);
          std::string name = Trim(std::filesystem::path(Trim(definition.FileName())).replace_extension().string());
          if (name.empty()) name = Trim(definition.Name());
          if (name.empty()) name = "Font";
          Destination(aFolder + name + fOptions.FileExtension());
          ++fCurrentExport;
        }
      } else {
        fNumberOfExports = 1;
        const TSaveMeter work(fFontContainerOrg, size);
        ExportVariableFont(-1);
        Destination(GeneratedFileName(aFolder));
      }
      break;
    case evAllMasters: {
      const TFontMasters& masters = fFontContainerOrg.FontMasters();
      fNumberOfExports = masters.Count();
      for (int32_t i = 0; i < masters.Count(); ++i) {
        const TSaveMeter work(fFontContainerOrg, size);
        ExportMaster(masters.Items(i));
        Destination(GeneratedFileName(aFolder));
        ++fCurrentExport;
      }
      break;
    }
    case evAllInstances: {
      // An export that would write no file is a failure, not a success.
      if (fVarInstances->IncludesCount() == 0)
        throw FontException("No instance is included in this export: no font file was written.");
      // Progress counts every instance, exported or not.
      fNumberOfExports = fVarInstances->Count();
      for (int32_t i = 0; i < fVarInstances->Count(); ++i) {
        const TVarInstance& instance = fVarInstances->Items(i);
        if (instance.fInclude) {
          const TSaveMeter work(fFontContainerOrg, size);
          ExportInstance(instance);
          Destination(GeneratedFileName(aFolder));
        }
        ++fCurrentExport;
      }
      break;
    }
    default: {
      const TSaveMeter work(fFontContainerOrg, size);
      ExportSingleInstance();
      Destination(GeneratedFileName(aFolder));
      break;
    }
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
  // Without a caller's layer the single instance is the default master: an
  // empty tuple would not match a font whose axes are in use.
  if (const TBaseLayer* layer = fLayerInstanceSrc->Layer())
    tuple.Assign(layer->Tuple());
  else if (const TFontMaster* master = fFontContainer->FontMasters().DefaultMaster())
    tuple.Assign(master->Tuple());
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
  // The named instances stay in the font's order: readers list them in the
  // order of fvar, which is the designer's (Inter's upright then italic of
  // each weight), not the order of their coordinates.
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
  // The copy the save works on holds most of a save's memory: a refusal
  // names it.
  const TWorkMeter::TStep copy(TWorkStep::WorkingCopy);
  fFontContainer->AssignLL14(fFontContainerOrg);
  // Tables kept as bytes number the glyphs in this order.
  fSourceGlyphOrder.clear();
  for (int32_t i = 0; i < fFontContainer->GlyphCount(); ++i) fSourceGlyphOrder.push_back(fFontContainer->Glyph(i));
  if (AppSettings().FontExportForceNotdef) ForceNotdefGlyph(*fFontContainer, fOptions.ExportOption);
  if (fFontContainer->GlyphCount() == 0) throw FontException("Can't save font files with zero glyphs.");
}

void TOpenTypeExporter::CutToAxisRanges() { fFontContainer->TruncateVariableFont(); }

void TOpenTypeExporter::CutToDefinition(const TVFVariableFont& aDefinition) { fFontContainer->SubSet(aDefinition); }

void TOpenTypeExporter::Prepare() {
  if (!fTestHook) {
    const TWorkMeter::TStep copy(TWorkStep::WorkingCopy);
    PrepareWorkingFont();
    return;
  }
  TExportTestContext context{TExportTestStep::Preparation, *fFontContainer, fMasterDst, *fFontTables, fHintExitCode,
                             fHintMessage};
  fTestHook(context);
}

void TOpenTypeExporter::PrepareWorkingFont() {
  TFontContainer& font = *fFontContainer;
  const TAppSettings& settings = AppSettings();
  CheckAbort();
  Progress(std::string(kPreparingActivity), 3, true);
  font.VariationAxes().FixOrder();
  InUpdate(font, [&] {
    font.ForceDefault(*fMasterDst);
    if (fOptions.ExportVar == evVariable) return;
    font.ApplyVariations(*fMasterDst);
    TOpenTypeFeatureSet& layout = font.GetFeatureSet();
    layout.Variations().Clear();
    constexpr TOpenTypeFeatureTagRec rvrn = FeatureTag("rvrn");
    TOpenTypeFeatureList& features = layout.Features();
    for (int32_t i = features.Count() - 1; i >= 0; --i)
      if (features.Items(i)->Tag().Feature() == rvrn.Feature()) layout.DeleteFeature(features.Items(i));
    font.ForceSingleInstance();
  });
  if (settings.FontExportFlattenComponents) {
    Progress(std::string("Flatten components..."), 4, true);
    InUpdate(font, [&] { font.FlattenComponents(); });
  }
  if (!fOptions.ExportAsCFF) InUpdate(font, [&] { font.ForceSupportedComponents(); });
  InUpdate(font, [&] {
    if (WantsSVG(fOptions.ColorFormat))
      font.ConvertCOLRtoSVG(fOptions.ColorFormat == cfSVGCPAL,
                            fOptions.OpenContours == ocSingleStroke || fOptions.OpenContours == ocDoubleStroke);
    if (!WantsCOLR(fOptions.ColorFormat)) font.ClearColorGlyphs();
  });
  font.GetFeatureSet().CheckRanges();
  // Removing a glyph can leave another one unused. A table kept as bytes
  // may reach any glyph by number: such a font keeps its unused glyphs.
  const bool excludeUnused = settings.FontExportExcludeUnusedGlyphs && !HasKeptTablesNamingGlyphs(font);
  int32_t count = 0;
  do {
    count = font.GlyphCount();
    RemoveUnusedGlyphs(font, fOptions.ExportOption, excludeUnused);
  } while (font.GlyphCount() != count && font.GlyphCount() > 0);
  if (font.GlyphCount() == 0)
    throw FontException("There are no glyphs included for this export. Can't save font files without glyphs.");
  if (font.GlyphCount() > 65535) throw FontException("Can't save font files with more than 65535 glyphs.");
  CheckAbort();
  InUpdate(font, [&] {
    switch (fOptions.OpenContours) {
      case ocExclude: font.DeleteOpenContours(); break;
      case ocSingleStroke: font.PerformSingleStroke(); break;
      case ocDoubleStroke: font.PerformDoubleStroke(); break;
      case ocClose: break;
    }
    Progress(std::string("Processing components..."), 6, true);
    font.ProcessComponentAction(fOptions.ComponentAction);
    if (fOptions.ContourAction == conRemoveOverlap) {
      for (int32_t i = 0; i < font.GlyphCount(); ++i) {
        CheckAbort();
        TGlyphContainer& glyph = *font.Glyph(i);
        Progress(Format("Removing overlap glyph %d (%s)", {i, glyph.Name()}), 8, false);
        glyph.Layers().RemoveOverlap();
      }
    }
    if (fOptions.AutoCalcs.Contains(eacCharRanges)) font.AutoCalcCharRanges();
    if (fOptions.AutoCalcs.Contains(eacMetrics)) font.AutoCalcAdditionalMetrics();
    if (fOptions.AutoCalcs.Contains(eacModified))
      font.GlobalMetrics().Modified = DateTimeToLongDateTime(LocalToUTC(Now()));
    if (!fOptions.FontFamily.empty()) font.SetFontTestName(fOptions.FontFamily);
    font.ReplaceNameVariables();
    font.AutoCalcNaming(fOptions.ExportVar == evVariable, fOptions.AutoCalcs.Contains(eacFamilyNames),
                        fOptions.AutoCalcs.Contains(eacExtendedNames));
  });
  Progress(std::nullopt, 9, true);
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

template <class T>
T& TOpenTypeExporter::AddTable() {
  auto table = std::make_unique<T>();
  T& result = *table;
  fFontTables->Add(std::move(table));
  return result;
}

void TOpenTypeExporter::BuildTablesFromWorkingFont() {
  if (fTestHook) {
    TExportTestContext context{TExportTestStep::Tables, *fFontContainer, fMasterDst, *fFontTables, fHintExitCode,
                               fHintMessage};
    fTestHook(context);
    return;
  }
  TFontContainer& font = *fFontContainer;
  CheckAbort();
  // A damaged font can come with a unit size no reader accepts; nothing of
  // it can be repaired without redrawing every glyph.
  const int32_t unitsPerEm = font.GlobalMetrics().UnitsPerEm;
  if (unitsPerEm < 16 || unitsPerEm > 16384)
    throw FontException(Format("The font's units per em (%d) lie outside 16 to 16384: it cannot be saved.",
                               {unitsPerEm}));
  Progress(std::string("Prepare for save"), 10, true);
  const bool cff = fOptions.ExportAsCFF;
  if (cff) {
    AddTable<TTableCFF>();
  } else {
    AddTable<TTableGlyf>();
    AddTable<TTableLoca>().NumGlyphs = static_cast<uint16_t>(font.GlyphCount());
  }
  AddTable<TTableCmap>();
  AddTable<TTableCOLR>();
  AddTable<TTableCPAL>();
  AddTable<TTableSVG>();
  AddTable<TTableHead>();
  AddTable<TTableHhea>();
  AddTable<TTableHmtx>();
  AddTable<TTableMaxp>();
  AddTable<TTableOS_2>();
  AddTable<TTablePost>();
  if (font.IncludesVertical()) {
    AddTable<TTableVhea>();
    AddTable<TTableVmtx>();
  }
  if (!font.GlobalMetrics().DataDlng.empty() || !font.GlobalMetrics().DataSlng.empty()) AddTable<TTableMeta>();

  // A refusal names the glyph as the person named it, not as the file will.
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(font.GlyphCount()));
  for (int32_t i = 0; i < font.GlyphCount(); ++i) names.push_back(font.Glyph(i)->Name());
  if (fOptions.IncludeGlyphNames == gnsRelease || cff) font.ForceValidPostScriptNames(cff);
  for (int32_t i = 0; i < font.GlyphCount(); ++i) font.Glyph(i)->Layers().DecomposeHybrids();
  if (cff) {
    Progress(std::string("Force cubic bezier curves"), 15, true);
    const TWorkMeter::TStep layers(TWorkStep::GlyphLayers);
    font.ForceCubicBezierCurves();
    const TCalculatedProperties properties = font.CalcCalculatedProperties(fMasterDst);
    TTrueTypeToCFFConverter(font, fMasterDst, properties, static_cast<TTableCFF&>(*FontTableCFF())).Convert();
  } else {
    Progress(std::string("Force quadratic bezier curves"), 15, true);
    const TWorkMeter::TStep layers(TWorkStep::GlyphLayers);
    font.ForceQuadraticBezierCurves();
  }
  for (int32_t i = 0; i < font.GlyphCount(); ++i) CheckGlyphDataFields(*font.Glyph(i), names[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < font.GlyphCount(); ++i) font.Glyph(i)->Layers().ProcessElementsOutOfBounds();
  if (fOptions.ExportVar == evVariable) font.ConvertVariableComposites();
  UpdateStyleFlags(font);
  CheckAbort();
  FillCPALTable(static_cast<TTableCPAL&>(*FontTableCPAL()), font.Palettes());
  fCalculatedProperties = font.CalcCalculatedProperties(fMasterDst);
  BuildGlyphData();
  CheckAbort();
  auto& cmap = static_cast<TTableCmap&>(*FontTableCmap());
  FillCmapTable(cmap, font, fOptions.ExcludeLegacyFontData);
  // A font without characters still needs one (empty) Windows subtable:
  // readers refuse a cmap without any.
  if (cmap.NumberOfEncodingTables() == 0) cmap.AddNewPlatform(3, font.IsSymbol() ? 0 : 1);
  if (font.GaspRanges().Count() > 0) {
    TTableGasp& gasp = AddTable<TTableGasp>();
    for (int32_t i = 0; i < font.GaspRanges().Count(); ++i) {
      const TGaspRange& range = font.GaspRanges().Items(i);
      gasp.AddRange(static_cast<uint16_t>(range.RangeMaxPPEM), static_cast<uint16_t>(range.RangeGaspBehavior));
    }
  }
  BuildMetricTables();
  Progress(std::nullopt, 20, true);
}

void TOpenTypeExporter::BuildGlyphData() {
  TFontContainer& font = *fFontContainer;
  auto& colr = static_cast<TTableCOLR&>(*FontTableCOLR());
  auto& svg = static_cast<TTableSVG&>(*FontTableSVG());
  auto& hmtx = static_cast<TTableHmtx&>(*FontTableHmtx());
  auto* vmtx = static_cast<TTableVmtx*>(FontTableVmtx());
  auto& post = static_cast<TTablePost&>(*FontTablePost());
  const bool hinting = fOptions.IncludeHinting == tsvDefault;
  const bool calcOverlap = AppSettings().FontExportCalcOverlap;
  const bool cff = fOptions.ExportAsCFF;
  const bool names =
      !cff && (fOptions.IncludeGlyphNames == gnsRelease || fOptions.IncludeGlyphNames == gnsProduction);
  if (!cff) font.UpdateUseMyMetrics();
  TMemoryStream records;
  std::vector<int64_t> ends;
  ends.reserve(static_cast<size_t>(font.GlyphCount()));
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    TGlyphContainer& glyph = *font.Glyph(i);
    const TColorGlyphs& layers = glyph.ColorGlyphs();
    if (WantsCOLR(fOptions.ColorFormat) && layers.Count() > 0) {
      auto base = std::make_unique<TColrBaseGlyph>();
      base->GlyphIndex = glyph.GlyphIndex();
      base->FirstLayerIndex = colr.GlyphLayers.Count();
      base->NumLayers = layers.Count();
      colr.BaseGlyphs.Add(std::move(base));
      for (int32_t l = 0; l < layers.Count(); ++l) {
        auto layer = std::make_unique<TColrGlyphLayer>();
        layer->GlyphIndex = layers.GetItem(l).Glyph()->GlyphIndex();
        layer->PaletteIndex = layers.GetItem(l).PaletteEntryIndex();
        colr.GlyphLayers.Add(std::move(layer));
      }
    }
    if (WantsSVG(fOptions.ColorFormat) && glyph.ColorSVGDocument().Size() > 0)
      svg.AddDocument(static_cast<uint16_t>(glyph.GlyphIndex()), glyph.ColorSVGDocument());
    TBaseGlyphLayer* layer = glyph.Layers().FindByMaster(fMasterDst);
    if (!layer) throw FontException(Format("Glyph %s has no layer for the exported master", {glyph.Name()}));
    if (!cff) {
      // A record's own limits (contours, points) refuse the save in the
      // outline's words: the person is also told which glyph it is.
      try {
        layer->SaveToStreamTTF(records, hinting, calcOverlap);
      } catch (const FontException& e) {
        throw FontException(Format("Glyph %s: %s", {glyph.Name(), e.Message()}));
      }
    }
    const TOutlineMetrics& metrics = layer->Metrics();
    hmtx.AddHorizontalMetrics(GlyphMetricField<int16_t>(glyph, "left side bearing", metrics.IntValueHmxtLSB()),
                              GlyphMetricField<uint16_t>(glyph, "advance width", metrics.IntValueAW()));
    if (vmtx)
      vmtx->AddVerticalMetrics(GlyphMetricField<int16_t>(glyph, "top side bearing", metrics.IntValueTSB()),
                               GlyphMetricField<uint16_t>(glyph, "advance height", metrics.IntValueAH()));
    ends.push_back(records.Position());
    if (names) post.AddPostScriptName(glyph.Name());
  }
  if (cff) return;  // the CFF table makes its charstrings when it is written
  CopyGlyphRecords(records, ends, static_cast<TStreamTable&>(*FontTableGlyf()),
                   static_cast<TTableLoca&>(*FontTableLoca()));
}

void TOpenTypeExporter::BuildMetricTables() {
  TFontContainer& font = *fFontContainer;
  const TGlobalMetrics& global = font.GlobalMetrics();
  const TVarInstance& instance = *font.GetDefaultVarInstance();
  std::unique_ptr<TMetricsInstance> metrics = font.FontMasters().MetricsNeeded(*fMasterDst);
  auto& head = static_cast<TTableHead&>(*FontTableHead());
  auto& hhea = static_cast<TTableHhea&>(*FontTableHhea());
  auto& hmtx = static_cast<TTableHmtx&>(*FontTableHmtx());
  const bool cff = fOptions.ExportAsCFF;
  if (cff) {
    fVersion = kSfntVersionCFF;
  } else {
    auto& loca = static_cast<TTableLoca&>(*FontTableLoca());
    fVersion = kSfntVersionTrueType;
    loca.UpdateIndexToLocFormat();
    head.IndexToLocFormat = loca.indexToLocFormat;
  }
  head.MetricsExport(global, instance, fCalculatedProperties);
  hhea.MetricsExport(global, metrics->Metrics(), metrics->MetricsEx(), fCalculatedProperties, 0);
  static_cast<TTableMaxp&>(*FontTableMaxp())
      .ExportData(global, fCalculatedProperties, font.GlyphCount(), cff, fOptions.IncludeHinting == tsvDefault);
  static_cast<TTableOS_2&>(*FontTableOS_2())
      .ExportData(global, metrics->Metrics(), instance, fCalculatedProperties, font.IsSymbol());
  static_cast<TTablePost&>(*FontTablePost()).ExportData(global, metrics->Metrics(), metrics->MetricsEx(), instance);
  if (auto* gasp = static_cast<TTableGasp*>(FontTableGasp())) gasp->MetricsExport(metrics->Metrics());
  hmtx.SetAllowRepeatLastWidth(!cff);
  hmtx.UpdateNumberOfHMetrics();
  hhea.NumberOfHMetrics = hmtx.numberOfHMetrics();
  if (auto* vmtx = static_cast<TTableVmtx*>(FontTableVmtx())) {
    auto& vhea = static_cast<TTableVhea&>(*FontTableVhea());
    vmtx->UpdateNumberOfVMetrics();
    vhea.NumOfLongVerMetrics = vmtx->fNumOfLongVerMetrics;
    vhea.MetricsExport(metrics->Metrics(), fCalculatedProperties);
  }
  if (auto* meta = static_cast<TTableMeta*>(FontTableMeta())) meta->GlobalMetricsExport(global);
}

// The copied hinting tables, the name table, the layout and variation
// tables with the DSIG decision, the colour tables the colour format wants
// and copies of the unknown tables.
void TOpenTypeExporter::BuildNamesLayoutColorAndUnknownTables() {
  if (fTestHook) return;
  TFontContainer& font = *fFontContainer;
  CheckAbort();
  Progress(std::nullopt, 21, true);
  if (fOptions.IncludeHinting == tsvDefault && !fOptions.ExportAsCFF) {
    const THintingTables& hinting = font.HintingTables();
    for (int32_t i = 0; i < hinting.Count(); ++i) {
      TTableHinting& source = hinting.Items(i);
      if (!KeptTableWritable(source)) continue;
      auto copy = std::make_unique<TTableHinting>(source.TableTag());
      copy->Assign(source);
      fFontTables->Add(std::move(copy));
    }
  }
  FillNameTable(AddTable<TTableName>(), font, fOptions.ExcludeLegacyFontData);
  CheckAbort();
  // The parameter bytes the splitter copies must already hold the name ids.
  font.GetFeatureSet().FeatureParams().AddToName(static_cast<TTableName&>(*FontTableName()).NameList(), font.GetFeatureSet().Features());
  {
    const TWorkMeter::TStep objects(TWorkStep::LayoutObjects);
    BuildLayoutTables();
  }
  CheckAbort();
  BuildVariationTables();
  DecideDSIGAndMaxContext();
  Progress(std::nullopt, 66, true);
  FilterColorTables(*fFontTables, fOptions.ColorFormat);
  const TUnknownTables& unknown = font.UnknownTables();
  const bool sameGlyphOrder = HasGlyphOrder(font, fSourceGlyphOrder);
  for (int32_t i = 0; i < unknown.Count(); ++i) {
    TTableUnknown& source = unknown.Items(i);
    // Its glyph numbers would name other glyphs: better no table than a
    // wrong one.
    if (!sameGlyphOrder && KeptTableNamesGlyphs(source.TableTag())) {
      TWarningCollector::AddFmt("The %s table is left out: the glyphs it names by number are not where they were",
                                {TagToString(source.TableTag())});
      continue;
    }
    if (!KeptTableWritable(source)) continue;
    auto copy = std::make_unique<TTableUnknown>(source.TableTag());
    copy->Assign(source);
    fFontTables->Add(std::move(copy));
  }
}

// GSUB and GPOS from the two halves of the layout model, GDEF from the
// whole model, and the feature tags the font ends up with.
void TOpenTypeExporter::BuildLayoutTables() {
  CheckAbort();
  Progress("Collecting OpenType layout features", 22, true);
  TOpenTypeFeatureSet& layout = fFontContainer->GetFeatureSet();
  layout.PrepareBeforeSplit();
  TOpenTypeFeatureSplitter splitter(&layout);
  Progress(std::nullopt, 23, true);
  splitter.Split();
  CheckAbort();
  TVirtualOpenTypeFeatureSet& gsub = splitter.GSUBSet();
  TVirtualOpenTypeFeatureSet& gpos = splitter.GPOSSet();
  AddFeaturelessScriptsToView(layout, gsub, ltGSUB);
  AddFeaturelessScriptsToView(layout, gpos, ltGPOS);
  if (gsub.Scripts().Count() > 0) {
    auto& table = AddTable<TTableGSUB>();
    table.SetMaxContext(gsub.GetMaxContext());
    Progress(std::nullopt, 25, true);
    gsub.SaveToFontStream(table.Data());
    CheckAbort();
  }
  if (gpos.Scripts().Count() > 0) {
    auto& table = AddTable<TTableGPOS>();
    table.SetMaxContext(gpos.GetMaxContext());
    Progress(std::nullopt, 35, true);
    gpos.SaveToFontStream(table.Data());
    CheckAbort();
  }
  if (gsub.Scripts().Count() > 0 || gpos.Scripts().Count() > 0) {
    // From the whole model: glyph classes and mark sets serve both tables.
    auto& table = AddTable<TTableGDEF>();
    Progress(std::nullopt, 45, true);
    layout.SaveToFontGDEFStream(table.Data());
  }
  splitter.CollectFeatureTags(*fFeatureTags);
  Progress(std::nullopt, 46, true);
}

// Static exports keep only the default master; a font with axes always
// carries STAT (with its axis and style names); a variable export adds
// fvar, avar (when an axis maps its values), gvar, HVAR and MVAR (when a
// metric varies).
void TOpenTypeExporter::BuildVariationTables() {
  CheckAbort();
  Progress("Collecting variable font data", 47, true);
  if (fOptions.ExportVar != evVariable) fFontContainer->RemoveVar();
  TFontContainer& font = *fFontContainer;
  TVarExporter writer(&font);
  TNameList& names = static_cast<TTableName&>(*FontTableName()).NameList();
  if (font.VariationAxes().Count() > 0) {
    font.VariationAxes().AddToName(names);
    font.StyleAttributes().AddToName(names);
    writer.SaveToStreamSTAT(AddTable<TTableSTAT>().MemoryStream());
  }
  if (fOptions.ExportVar == evVariable && font.IsVariable()) {
    font.VarInstances().AddToName(names);
    font.VariationAxes().Optimize();
    Progress("Collecting variable font data.", 50, true);
    if (font.VariationAxes().HasAxisValueMaps())
      writer.SaveToStreamAvar(AddTable<TTableAvar>().MemoryStream());
    Progress("Collecting variable font data..", 54, true);
    writer.SaveToStreamFvar(AddTable<TTableFvar>().MemoryStream());
    Progress("Collecting variable font data...", 58, true);
    writer.SaveToStreamGvar(AddTable<TTableGvar>().MemoryStream());
    // Composite glyphs get no phantom-point deltas in gvar: without HVAR
    // their advances would not vary.
    writer.SaveToStreamHVAR(AddTable<TTableHVAR>().MemoryStream());
    Progress("Collecting variable font data....", 62, true);
    font.FontMasters().NormalizeCaret();
    Progress("Collecting variable font data.....", 63, true);
    if (font.FontMasters().HasVariableMetrics())
      writer.SaveToStreamMVAR(AddTable<TTableMVAR>().MemoryStream());
    Progress("Collecting variable font data......", 63, true);
  }
  Progress(std::nullopt, 65, true);
}

// Empty layout tables go; a desktop font with layout gets an empty DSIG;
// OS/2 learns the longest context.
void TOpenTypeExporter::DecideDSIGAndMaxContext() {
  int32_t maxContext = 0;
  bool hasLayout = false;
  auto weigh = [&](const char* aTag, auto* aTable) {
    if (aTable && !aTable->IsEmpty()) {
      hasLayout = true;
      maxContext = std::max(maxContext, aTable->MaxContext());
    } else {
      fFontTables->DeleteTableByName(TTag(aTag));
    }
  };
  weigh("GPOS", static_cast<TTableGPOS*>(Table("GPOS")));
  weigh("GSUB", static_cast<TTableGSUB*>(Table("GSUB")));
  if (!fOptions.ExcludeLegacyFontData && hasLayout && !fOptions.ExcludeDSIG) AddTable<TTableDSIG>();
  static_cast<TTableOS_2&>(*FontTableOS_2()).usMaxContext = static_cast<uint16_t>(maxContext);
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

namespace {

bool PathTaken(const std::string& aFileName) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(aFileName, error));
}

// A save the system refused, in the person's words: which file, why, and
// what became of the file they had under that name.
[[noreturn]] void RaiseNotSaved(const std::string& aFileName, const TFileFailure& aFailure) {
  const std::string cause = aFailure.Cause.empty() ? FileErrorText(aFailure.Error) : aFailure.Cause;
  std::string message = Format("The font was not saved as \"%s\": %s.", {aFileName, cause});
  if (!aFailure.Undo.empty())
    message += "\r\n\r\n" + aFailure.Undo;
  else if (PathTaken(aFileName))
    message += "\r\n\r\nThe file you had under this name is kept as it was.";
  throw EInOutError(message);
}

}  // namespace

// A built file waiting for its place: a file of its own in the process's
// temporary folder, or, when none can be made there, a hidden file beside
// its target. Whatever is not handed on is removed.
struct TOpenTypeExporter::TStagedFile {
  TStagedFile() = default;
  TStagedFile(TStagedFile&&) = default;
  TStagedFile& operator=(TStagedFile&& aOther) noexcept {
    Discard();
    Beside = std::move(aOther.Beside);
    Built = std::exchange(aOther.Built, std::string());
    Target = std::move(aOther.Target);
    return *this;
  }
  ~TStagedFile() { Discard(); }

  const std::string& Path() const { return Beside ? Beside->Name() : Built; }
  // The file beside first: one taken from the temporary folder by a rename
  // goes back there, to be deleted with it.
  void Discard() noexcept {
    Beside.reset();
    if (!Built.empty()) TSystemUtils::TryDeleteFile(std::exchange(Built, std::string()));
  }

  std::string Built;
  std::unique_ptr<TNewFile> Beside;
  std::string Target;
};

TOpenTypeExporter::TStagedFile TOpenTypeExporter::InHand(const std::string& aTarget) {
  TStagedFile file;
  file.Target = aTarget;
  if (!TSystemUtils::TryGetTempFileName(file.Built)) {
    file.Built.clear();
    file.Beside = std::make_unique<TNewFile>(aTarget);
  }
  return file;
}

TOpenTypeExporter::TStagedFile TOpenTypeExporter::InHand(TMemoryStream& aBytes, const std::string& aTarget) {
  TStagedFile file = InHand(aTarget);
  if (file.Beside) {
    file.Beside->Write(aBytes.Memory(), static_cast<size_t>(aBytes.Size()));
    return file;
  }
  try {
    aBytes.SaveToFile(file.Built);
  } catch (const EFileNotConfirmed&) {
    // Written: only the temporary folder's confirmation is missing.
  }
  return file;
}

// What the writing and the compressing libraries took is judged before the
// files take their places (the callers discard what was staged).
void TOpenTypeExporter::Destination(const std::string& aFileName) {
  try {
    if (fOptions.FontDestination != fdWeb) {
      // A file the rule skips is not built.
      std::string target = aFileName;
      if (fOptions.ExistingFiles == efaSkip && !MayWrite(target)) return;
      Stage(BuildDesktopFile(aFileName));
      TWorkMeter::Check(TWorkStep::FontWritten);
      return;
    }
    // Checked before anything is written: an unknown value would write nothing
    // and still report success.
    const int32_t versions = fOptions.WOFFVersions;
    if (versions < 0 || versions > 2) throw FontException(Format("Unknown WOFFVersions value %d", {versions}));
    TStagedFile sfnt = BuildDesktopFile(aFileName);
    // The font built is judged by the save's own bounds before the web
    // writers read it back.
    TWorkMeter::Check(TWorkStep::FontWritten);
    SaveWebFonts(sfnt.Path(), aFileName, versions);
    if (!sfnt.Built.empty()) TSystemUtils::DeleteFileEx(std::exchange(sfnt.Built, std::string()));
    TWorkMeter::Check(TWorkStep::FontWritten);
  } catch (const std::exception& e) {
    // The temporary folder full or gone: said of the file the person chose.
    const TFileFailure* failure = FileFailureOf(e);
    if (failure == nullptr || failure->Error == 0) throw;
    RaiseNotSaved(aFileName, *failure);
  }
}

bool TOpenTypeExporter::MayWrite(std::string& aFileName) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(aFileName, error))) return true;
  switch (fOptions.ExistingFiles) {
    case efaRenameExisting:
      if (TInstalledFonts::InFontsRegistry(aFileName))
        RaiseError(
            "You can't rename a font file that is currently installed. Uninstall the currently installed "
            "file\r\n\r\n\"%s\"\r\n\r\nor try to save the font file under a different name.",
            {aFileName});
      // Kept under its "(1)" name as the new file takes its place.
      return true;
    case efaOverwrite: return true;
    case efaSkip: return false;
    case efaForceUnique: aFileName = TSystemUtils::ForceUniqueFileName(aFileName); return true;
  }
  return true;
}

TOpenTypeExporter::TStagedFile TOpenTypeExporter::BuildDesktopFile(const std::string& aTarget) {
  TMemoryStream stream;
  CoreBuild(stream);
  TStagedFile file = InHand(stream, aTarget);
  if (fOptions.IncludeHinting == tsvAlways && !fOptions.ExportAsCFF) {
    TStagedFile hinted = InHand(aTarget);
    if (HintingPass(file.Path(), hinted.Path())) file = std::move(hinted);
  }
  Progress(std::string("Finalizing..."), 100, true);
  return file;
}

void TOpenTypeExporter::Stage(TStagedFile aFile) { fStaged.push_back(std::move(aFile)); }

void TOpenTypeExporter::CommitStaged() {
  // Every new file is first complete in its target's folder under a hidden
  // name of its own (moved there from the temporary folder, or copied and
  // synced where that is on another file system); then all of them take
  // their places or none does (PlaceFiles): an old file stays under its
  // name until the new one replaces it in one rename, the existing-file
  // rule's "(1)" copy is made beside it first, and a failure puts every old
  // file back.
  std::vector<TPlacement> placements;
  placements.reserve(fStaged.size());
  std::string current;
  bool placing = false;
  try {
    for (TStagedFile& staged : fStaged) {
      std::string target = staged.Target;
      if (!MayWrite(target)) {
        staged.Discard();
        continue;
      }
      current = target;
      if (!staged.Beside) {
        staged.Beside = std::make_unique<TNewFile>(target);
        staged.Beside->TakeFrom(staged.Built);
      }
      std::string keepAs;
      if (fOptions.ExistingFiles == efaRenameExisting && PathTaken(target))
        keepAs = TSystemUtils::ForceUniqueFileName(target);
      placements.push_back(TPlacement{staged.Beside.get(), target, keepAs});
    }
    placing = true;
    const std::string unconfirmed = PlaceFiles(placements);
    if (!unconfirmed.empty()) TWarningCollector::Add(unconfirmed);
  } catch (const std::exception& e) {
    DiscardStaged();
    const TFileFailure* failure = FileFailureOf(e);
    if (failure != nullptr && failure->Error != 0 && !current.empty())
      RaiseNotSaved(placing && !failure->FileName.empty() ? failure->FileName : current, *failure);
    throw;
  }
  fStaged.clear();
}

void TOpenTypeExporter::DiscardStaged() noexcept { fStaged.clear(); }

bool TOpenTypeExporter::HintingPass(const std::string& aInput, const std::string& aOutput) {
  CheckAbort();
  Progress(std::string("Generating hinting information..."), 91, true);
  std::unique_ptr<TAutoHintRunner> runner = CreateAutoHintRunner();
  if (NeedsSymbolHinting()) runner->ExtraArguments().push_back("--symbol");
  runner->OnHintingProgress = [this](uint8_t aProgress) {
    Progress(std::nullopt, 91 + static_cast<int32_t>(std::lround((99 - 91) * aProgress / 100.0)), false);
  };
  fHintExitCode = -1;
  runner->OnHintingDone = [this](uint32_t aCode, const std::string& aMessage) {
    fHintExitCode = static_cast<int32_t>(aCode);
    fHintMessage = aMessage;
  };
  runner->HintFont(aInput, aOutput);
  while (!runner->WaitFor(10)) {
    if (fAborted) {
      runner->Terminate();
      runner->WaitFor(-1);
      CheckAbort();
    }
    runner->ChargeRunMemory();
  }
  runner->ChargeRunMemory();
  return fHintExitCode == 0;
}

// ttfautohint treats a font as a text font when it can measure its 'o'; a
// font without a usable one is hinted as a symbol font.
bool TOpenTypeExporter::NeedsSymbolHinting() const {
  if (fFontContainer->IsSymbol()) return true;
  TGlyphContainer* glyph = nullptr;
  if (!fFontContainer->GlyphByCodepoint(0x6F, glyph) || glyph == nullptr) return true;
  std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(fMasterDst);
  const TDoubleRect box = instance->Layer().Outline().BoundingBoxInk();
  const double height = std::abs(box.Top - box.Bottom);
  const double unitsPerEm = fFontContainer->GlobalMetrics().UnitsPerEm;
  return !(height > 0.3 * unitsPerEm && height < 0.8 * unitsPerEm);
}

void TOpenTypeExporter::SaveWebFonts(const std::string& aSfnt, const std::string& aFileName, int32_t aVersions) {
  TWOFFExporter writer;
  writer.LoadTTFFromFile(aSfnt);
  const auto save = [&](const char* aExtension, void (TWOFFExporter::*aSave)(TStream&)) {
    const std::string target = std::filesystem::path(aFileName).replace_extension(aExtension).string();
    // A file the rule skips is not built.
    if (fOptions.ExistingFiles == efaSkip) {
      std::string skipped = target;
      if (!MayWrite(skipped)) return;
    }
    TMemoryStream bytes;
    (writer.*aSave)(bytes);
    Stage(InHand(bytes, target));
  };
  if (aVersions == 0 || aVersions == 1) save(".woff", &TWOFFExporter::SaveWoffToStream);
  if (aVersions == 0 || aVersions == 2) save(".woff2", &TWOFFExporter::SaveWoff2ToStream);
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
