// TFontContainer: the font held in memory. An owning, ordered list of glyphs
// (the list position is the glyph index) with the character map from code
// points to glyphs, the global metrics and names, the colour palettes, the
// Unicode variation sequences, the gasp ranges, raw tables, tag settings,
// the variation data (axes, masters, named instances, style attributes, item
// variation store, variable-font definitions) and the OpenType layout model.
//
// Changes are batched: BeginUpdate opens an update (updates nest), glyphs
// collect change states, the font collects font-level change flags, glyphs
// marked for deletion stay in the list and character entries taken out of
// the map are parked. The outermost EndUpdate takes the deleted glyphs out,
// renumbers the glyphs, optionally works out what changed and tells every
// registered listener once, resets every glyph's states and hands the
// deleted glyphs and entries to the deferred-free collector. Font-level
// flags of an update closed without dispatch wait for the next dispatch.
//
// Glyph indexes are renumbered lazily: inserting, moving and deleting mark
// them dirty; lookups by code point and name, and the end of every update,
// renumber first.
//
// The container is not locked: all work of one update stays on one thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "font/container/character_map.h"
#include "font/container/color_glyphs.h"
#include "font/container/font_events.h"
#include "font/container/gasp_ranges.h"
#include "font/container/glyph_lists.h"
#include "font/container/raw_tables.h"
#include "font/files/export/font_options.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/glyph_tags.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "font/variation/base_layer.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/style_attributes.h"
#include "font/variation/var_instances.h"
#include "font/variation/variable_fonts.h"
#include "font/variation/variation_axes.h"
#include "runtime/threads/object_ex.h"
#include "translation/name_comparer.h"

namespace quillane {

class TBaseGlyphLayer;
class TBaseLayer;
class TGlyphContainer;
struct TGlyphNameExtendedInfo;
class TVFVariableFont;

enum TGlyphContainerFlag : uint8_t;
using TGlyphContainerFlags = TEnumSet<TGlyphContainerFlag>;

// Sender, activity, percentage, forced.
using TOnExtendedProgress = std::function<void(TObjectEx* aSender, const std::string& aActivity, int32_t aPercentage,
                                               bool aForced)>;

// The entries of a code-point range: those answering IsUndefined and the
// others.
struct TCharRangeInfo {
  int32_t CountDefined = 0;
  int32_t CountUndefined = 0;
};

class TFontContainer : public TObjectEx {
  QUILLANE_CLASS(TFontContainer, TObjectExClass)
 public:
  TFontContainer();
  // Frees the character map before the glyphs, so that every glyph's code
  // points are gone when it goes.
  ~TFontContainer() override;
  TFontContainer(const TFontContainer&) = delete;
  TFontContainer& operator=(const TFontContainer&) = delete;

  // ---- the parts of the font

  // The system's tick count at creation; tells container instances apart.
  uint32_t FontId() const { return fFontId; }
  // The colour tags that glyphs and layers can carry.
  TTagSettings& Tags() const { return *fTags; }
  // The font-wide properties that are not per master (units per em, dates,
  // ranges, vendor, names); not reset by ClearAll.
  TGlobalMetrics& GlobalMetrics() const { return *fGlobalMetrics; }
  TCharacterList& Characters() const { return *fCharacters; }
  TPalettesList& Palettes() const { return *fPalettes; }
  TUniVarSequences& UniVarSequences() const { return *fUniVarSequences; }
  TGaspRanges& GaspRanges() const { return *fGaspRanges; }
  TUnknownTables& UnknownTables() const { return *fUnknownTables; }
  THintingTables& HintingTables() const { return *fHintingTables; }
  // The design location currently shown and measured.
  TBaseLayerInstance& LayerInstance() const { return *fLayerInstance; }
  TVariationAxes& VariationAxes() const { return *fVariationAxes; }
  TFontMasters& FontMasters() const { return *fFontMasters; }
  TVarInstances& VarInstances() const { return *fVarInstances; }
  TStyleAttributes& StyleAttributes() const { return *fStyleAttributes; }
  TItemVariationStore& ItemVariationStore() const { return *fItemVariationStore; }
  TVFVariableFonts& VariableFonts() const { return *fVariableFonts; }
  // The layout model, created with the font.
  TOpenTypeFeatureSet& GetFeatureSet() const { return *fFeatureSet; }
  // Moves with every change of the names and sources of the font's glyph
  // classes other than single-glyph ones, in the layout model and in any
  // view over it (class names are unique per font): what is indexed by
  // class name stays while it stays.
  std::atomic<uint64_t>& ClassNamesGeneration() const { return fClassNamesGeneration; }

  const TOnExtendedProgress& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TOnExtendedProgress aValue) { fOnProgress = std::move(aValue); }
  bool SyncCoordinates() const { return fSyncCoordinates; }
  void SetSyncCoordinates(bool aValue) { fSyncCoordinates = aValue; }
  bool IncludesVertical() const { return fIncludesVertical; }
  void SetIncludesVertical(bool aValue) { fIncludesVertical = aValue; }
  bool AutoUpdateLinkedMetrics() const { return fAutoUpdateLinkedMetrics; }
  // Switching it on evaluates the linked metrics of every glyph in one
  // update that ends with dispatch; switching it off only stores it.
  void SetAutoUpdateLinkedMetrics(bool aValue);
  // SetUseMetricsExpressions / UpdateUseMyMetrics of every glyph in list
  // order.
  void SetUseMetricsExpressions();
  void UpdateUseMyMetrics();
  // The font's characters live at U+F000 to U+F0FF.
  bool IsSymbol() const { return fIsSymbol; }
  // A different value converts the character map (through the system ANSI
  // code page): entries without a counterpart are removed, the others
  // rewritten, repeats dropped. Outside an update it runs in an update of
  // its own that ends with dispatch.
  void SetIsSymbol(bool aValue);
  // SetIsSymbol(true); every named instance is classified as a symbol font
  // (PANOSE 5 0 1 0 1 0 0 0 0 0, family class 12), and the ranges are
  // recalculated (AutoCalcCharRanges).
  void ConvertToSymbolEx();
  // SetIsSymbol(false); every named instance gets PANOSE 2 0 0 0 0 0 0 0 0 0
  // and family class 0, and the ranges are recalculated.
  void ConvertToUnicodeEx();

  // ---- whole-font operations

  // Empties the layout model, the palettes, the character map, the
  // variation sequences, the gasp ranges, the raw tables, the axes, the
  // masters, the named instances, the style attributes and the
  // variable-font list, resets the tag settings, empties the item
  // variation store and frees every glyph. The global metrics stay.
  void ClearAll();
  // Empties the layout model, the palettes, the character map and the
  // variation sequences.
  void Empty();
  // A new font: ".notdef" and "space" (U+0020 and U+00A0, or U+F020 in a
  // symbol font), the default master and instance, 2048 units per em, one
  // gasp range. Runs in one update that ends with dispatch, also when a
  // step raises.
  void Init(bool aIsSymbol, int32_t aFontEmbedding);

  // ---- the glyph list, in glyph-index order

  int32_t GlyphCount() const { return fGlyphs->Count(); }
  const TGlyphListEx& Glyphs() const { return *fGlyphs; }
  // EArgumentOutOfRangeException outside 0 .. GlyphCount - 1.
  TGlyphContainer* Glyph(int32_t aGlyphIndex) const { return fGlyphs->Items(aGlyphIndex); }
  // 0 <= aGlyphIndex < GlyphCount.
  bool ValidGlyphId(int32_t aGlyphIndex) const { return aGlyphIndex >= 0 && aGlyphIndex < GlyphCount(); }
  // InsertGlyph at the end.
  TGlyphContainer* AddGlyph();
  // A new glyph at aGlyphIndex (0 .. GlyphCount, else
  // EArgumentOutOfRangeException) with a layer for the default master; a
  // font without masters first gets its default master. Anywhere but at
  // the end the glyph indexes are marked changed.
  TGlyphContainer* InsertGlyph(int32_t aGlyphIndex);
  // InsertGlyph, named "_" and the index, advance width 0.6 em.
  TGlyphContainer* InsertGlyphEx(int32_t aGlyphIndex);
  // A glyph of this font that is not in its list: no layers, no gsNew.
  std::unique_ptr<TGlyphContainer> CreateTempGlyph();
  // For an empty font: aCount new glyphs without layers, numbered 0 ..
  // aCount - 1.
  void SetGlyphCount(int32_t aCount);
  void MoveGlyph(int32_t aCurIndex, int32_t aNewIndex);
  // The glyphs pending deletion to the end, as MoveGlyph of each to the end
  // from the last glyph to the first would leave them (in one pass).
  void MoveGlyphsPendingDeletionToTheEnd();
  // Stores each glyph's list position in it when the indexes are dirty.
  void UpdateIndexes();

  // ---- the character map

  // A new glyph for the code point, named after it, mapped to it.
  TGlyphContainer* AddCharacterEx(int32_t aCodepoint);
  // EArgumentOutOfRangeException for a glyph index the font does not have.
  void AddCharacter(int32_t aCodepoint, int32_t aGlyphIndex);
  void AddCharacters(const TIntegerList& aCodepoints, int32_t aGlyphIndex);
  // nullptr when unmapped.
  TCharacterContainer* CharacterByCodepoint(int32_t aCodepoint) const;
  // Unmaps the entry and parks it until the update ends. Outside an update
  // it runs in an update of its own that ends with dispatch.
  void RemoveCharacter(TCharacterContainer* aCharacterContainer);
  // RemoveCharacter of the entry of every listed code point the map holds,
  // in one update.
  void DeleteCharactersByCodepoint(const TIntegerList& aCodepoints);
  // Frees every entry of the glyph at once (no parking, no glyph state).
  void DeleteByGlyph(TGlyphContainer* aGlyph);
  // Map entries, layout references and variation sequences of the glyphs
  // marked for deletion go.
  void DeleteMarkedGlyphs();
  void PrepareForGlyphDeletion() { fFeatureSet->PrepareForGlyphDeletion(); }
  // Colour layers showing a glyph marked for deletion go, in every glyph.
  void RemoveDeletedGlyphsFromColor();
  // The glyphs marked for deletion move to the end of the list (from the
  // last to the first) and no longer wait for their undo data; then
  // DeleteMarkedGlyphs and the glyphs are renumbered. The end of the update
  // takes them out.
  void DataForUndoStored();
  // The lowest and highest mapped code point with their glyph indexes,
  // leaving out entries on glyph 0 (.notdef), negative code points and
  // ignored ones; 0, 0, -1, -1 when none is left.
  void GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                            int32_t& aLastCharIndexIndex);

  // The position of the code point in the sorted map; when it is not
  // mapped, the next higher entry's (possibly Count) with aRangeStart, else
  // the next lower entry's (-1 when there is none).
  int32_t FindCharacterIndex(int32_t aCodepoint, bool aRangeStart);

  // ---- OS/2 Unicode and code-page ranges (character_ranges.cpp)

  // The entries of aCodepointStart .. aCodepointEnd (the start raised to 32:
  // controls never count), appended to aCharacterRange when given; nothing
  // in a symbol font.
  TCharRangeInfo GetCharacterRangeEx(int32_t aCodepointStart, int32_t aCodepointEnd,
                                     TCharacterRange* aCharacterRange);
  int32_t GetCharacterRange(int32_t aCodepointStart, int32_t aCodepointEnd, TCharacterRange* aCharacterRange) {
    return GetCharacterRangeEx(aCodepointStart, aCodepointEnd, aCharacterRange).CountDefined;
  }
  int32_t CharacterRangeCount(int32_t aCodepointStart, int32_t aCodepointEnd) {
    return GetCharacterRange(aCodepointStart, aCodepointEnd, nullptr);
  }
  // At least 1 % of the range's code points (counted from the given start)
  // are defined characters of the font.
  bool SupportsCharacterRange(int32_t aCodepointStart, int32_t aCodepointEnd);
  // The OS/2 Unicode-range bits of the blocks the font supports; zeros for
  // a symbol font.
  TUnicodeRanges CalculatedUnicodeRanges();
  // Stores the calculated Unicode ranges and code-page ranges in the global
  // metrics (the code-page calculation keeps what it keeps of the current
  // first code-page word).
  void AutoCalcCharRanges();

  // ---- release names and basic glyph names (release_names.cpp)

  // The name the font proposes for the glyph at aIndex from its place and
  // code point: ".notdef", ".null", "nonmarkingreturn" or the production
  // name of its code point; empty when none fits. EArgumentOutOfRangeException
  // for an index outside the glyph list.
  std::string GenerateGlyphNameBasic(int32_t aIndex);
  // For an unmapped glyph: the ligature name made of its default master's
  // components; else empty.
  std::string GenerateGlyphNameBasicCo(int32_t aIndex);
  // Writes "<code point>;<name>" lines (upper-case hexadecimal, Windows-1252,
  // CR LF) for the entries of the map whose glyph has a name other than the
  // "uni" form of the code point, leaving out controls and private use.
  // The file is replaced as a whole.
  void StoreCodepointGlyphNamePairs(const std::string& aFilename);

  // ---- name repair (glyph_name_repair.cpp)

  // Every glyph takes its release name (only the cleaned name in a symbol
  // font; PostScript-safe with aAsCFF), the first ".notdef" keeping its
  // name, empty ones numbered _1, _2, ..., repeats numbered name.1, ...
  // The names are stored without the setter: no state changes.
  void ForceValidPostScriptNames(bool aAsCFF);
  // PostScript-safe, unique names (mapped glyphs keep theirs against
  // unmapped ones; an empty one becomes Glyph.<index>), then the names of
  // the layout model. Stored without the setter.
  void ForceValidNames();
  // Trimmed names; empty and over-long ones replaced by a basic, composite
  // or release name (else glyph<index>), repeats numbered. Through the
  // setter: belongs inside an update.
  void ForceBasicUniqueGlyphNames();
  // A name for aGlyph that no other glyph has, from aName (Glyph.<index>
  // when empty) with a three-digit number added or raised; sets nothing.
  std::string ForceUniqueGlyphName(const TGlyphContainer* aGlyph, std::string aName);
  // Empties every glyph's name through the setter: belongs inside an update.
  void ClearGlyphNames();
  // Gives every glyph a new unique name from its code point or place, its
  // old name, or the substitutions that produce it. The caller holds an
  // update.
  void AutoNameGlyphs();

  // ---- lookups (false and nullptr, or -1, when nothing is found)

  bool GlyphByCodepoint(int32_t aCodePoint, TGlyphContainer*& aGlyph);
  int32_t GlyphIndexByCodepoint(int32_t aCodepoint);
  // The first glyph whose name equals aName (trimmed of blanks and control
  // characters at both ends) exactly.
  bool GlyphByName(const std::string& aName, TGlyphContainer*& aGlyph);
  // The same, skipping aCurrentGlyph. While a fast name search or a
  // glyph-name index is open, the name index answers: during a fast search
  // with the name's first glyph (skipping nothing), else as the search of
  // every glyph would (skipping aCurrentGlyph).
  bool GlyphByNameEx(const std::string& aName, const TGlyphContainer* aCurrentGlyph, TGlyphContainer*& aGlyph);
  int32_t GlyphIndexByName(const std::string& aName);
  // A glyph by name, else by the code point the text stands for: a glyph
  // name of one code point, an AGLFN name, a number (decimal or "$" hex),
  // "uni" and four hex digits, "u" and four to six hex digits.
  bool GlyphFromDefinition(const std::string& aText, TGlyphContainer*& aGlyph);
  // Of the definitions aStrings expands to (glyph_definitions.h): with
  // aKeepMissing those whose glyph is missing, else those whose glyph
  // exists; empty names count in both. When the expansion hit its limit
  // and aUpdateInput is set, aStrings becomes what was accepted.
  int32_t CheckGlyphDefinitions(TStringList& aStrings, bool aUpdateInput, bool aKeepMissing);
  // A new glyph at aIndex (aNew; mapped to the code point its name gives
  // when that is still free) or the glyph at aIndex, refilled with the
  // definition's components; a plain base or ligature glyph takes an
  // advance of 0.8 em. The caller holds an update.
  void DoAddGlyphByDefinition(const std::string& aDefinition, int32_t aIndex, bool aNew);
  // Both open the one name index: the first two glyphs of each name, as the
  // glyphs are named when the outermost of either opens, kept until the
  // last of either ends. A fast search answers from it with the name's
  // first glyph; nests.
  void BeginFastGlyphNameSearch();
  void EndFastGlyphNameSearch();
  // Lookups by name answer from the name index what the search of every
  // glyph finds, skipping the current glyph, without going through every
  // glyph. The glyphs' names must not change while it is open; nests.
  void BeginGlyphNameIndex();
  void EndGlyphNameIndex();

  // ---- names (glyph_name.cpp) and sorting (glyph_sorting.cpp)

  // The case of a name's components in this font (by the glyphs named so
  // and their code points) and the name in the other case.
  TGlyphNameExtendedInfo GetGlyphNameInfo(const std::string& aName);
  // The reference heights of a suffixed glyph at aLayer's place, from the
  // ink boxes of H (or h, for a cap suffix) and x with the same suffixes.
  TGlyphMetrics GetMetricsByGlyphName(const TBaseGlyphLayer& aLayer);
  // The same; without a suffix glyph's heights, the master's x-height and
  // cap height as defaults.
  TGlyphMetrics GetMetricsByGlyphNameEx(const TBaseGlyphLayer& aLayer);
  // Reorders the glyph list, inside an update of its own that ends with
  // dispatch (also when the sort raises).
  void SortGlyphs(TGlyphSortBy aSortBy);

  // ---- per-glyph bulk operations

  // Removes the flags from every glyph; the empty set empties all flags.
  void ClearFlags(TGlyphContainerFlags aFlags);
  void ClearReferences();
  void ClearValidationIssues();
  void InvalidateValidationIssues();
  void CalcCombinedStates();
  void DoProgress(const std::string& aActivity, int32_t aPercentage);

  // ---- the update protocol

  uint32_t UpdateCount() const { return fUpdateCount; }
  bool IsUpdating() const { return fIsUpdating; }
  void BeginUpdate();
  // Closes one level; the outermost does the closing work. An exception in
  // it still resets the glyph states, hands over the parked objects and
  // ends the update before it passes on. FontException when no update is
  // open.
  void EndUpdate(bool aDispatch);
  void FontOptionsChanged() { fHaveOptionsChanged = true; }
  void FontSettingsChanged() { fHaveSettingsChanged = true; }
  void EncodingChanged() { fHaveEncodingChanged = true; }
  void ForceSyncSelection() { fHaveGlyphSelectionChanged = true; }
  // Also AxesChanged.
  void OpenTypeFeaturesChanged();
  // Marks the indexes dirty and changed; outside an update renumbers and
  // dispatches at once.
  void GlyphIndexesChanged();
  void AddListener(IFontContainerEventListener* aListener) { fEvents->AddListener(aListener); }
  void RemoveListener(IFontContainerEventListener* aListener) { fEvents->RemoveListener(aListener); }
  TFontContainerEventManager& Events() const { return *fEvents; }

  // ---- axes, masters and instances

  // At least one axis is used.
  bool IsVariable() const { return fVariationAxes->Used() > 0; }
  // A default master at the default location (named after it) and a
  // selected named instance there; the layer instance shows the master.
  void ForceDefaultInstance();
  // The named instance at the default master's location, else the
  // instances' spare one; never nullptr.
  TVarInstance* GetDefaultVarInstance() const;
  void InvalidateVariations();
  void AxesChanged();
  void MastersChanged();
  void MastersLocationChanged();
  // Renumbers the axes and recomputes every used axis' range and default
  // from its value maps and the masters; the masters' tuples follow.
  void UpdateAxesValues();

  // ---- axis, master and instance edits (font_variations.cpp)

  // A new axis at aIndex (appended when negative), used unless aIsGlobal;
  // a used axis gives every master, instance and the shown layer a
  // coordinate at its location index.
  TVariationAxis& AddVariationAxis(int32_t aIndex, bool aIsGlobal);
  // Drops the axis with its STAT values and, when it is used, its
  // coordinates and its feature-variation conditions. An index outside the
  // axes raises before anything changes.
  void DeleteVariationAxis(int32_t aIndex);
  // Moves the axis; the coordinates follow their axes. Reports a settings
  // change.
  void MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo);
  // A named instance at the default location, appended.
  TVarInstance& AddVarInstance();
  void DeleteInstance(int32_t aIndex) { fVarInstances->DeleteInstance(aIndex); }
  // The master goes with its glyph layers, anchors and values; when it
  // was the default, the first remaining master becomes the default.
  void DeleteMaster(int32_t aIndex);
  // Every axis becomes global; coordinates stay as they are.
  void ForceGlobalAxes();
  // The instance's weight class, width class and PANOSE weight from its
  // wght and wdth coordinates.
  void UpdateAxisValues(TVarInstance& aVarInstance) const;

  // ---- STAT axis values (axis_values.cpp)

  // A value of format 1 on the axis, when aValue lies in its range (any
  // value on a global axis); nullptr and nothing added otherwise.
  TStatAxisValue* AddAxisValue(TVariationAxis& aVariationAxis, double aValue, const std::string& aName,
                               bool aElided);
  // Format 2 with the range aMin .. aMax; the range test is on aValue.
  TStatAxisValue* AddAxisValueRange(TVariationAxis& aVariationAxis, TFixedRec aMin, double aValue, TFixedRec aMax,
                                    const std::string& aName, bool aElided);
  // Format 3 when the linked value lies in the range too, else format 1.
  TStatAxisValue* AddAxisValueLinked(TVariationAxis& aVariationAxis, double aValue, double aLinkedValue,
                                     const std::string& aName, bool aElided);
  // Format 4 with a second item that is not range-tested.
  TStatAxisValue* AddAxisValueCombi(TVariationAxis& aVariationAxis1, double aValue1, TVariationAxis& aVariationAxis2,
                                    double aValue2, const std::string& aName, bool aElided);
  // Appends the standard values of the registered and common axes present.
  void GenerateDefaultAxisValues();
  // Appends values named by the words the included instances' style names
  // share per axis value.
  void GenerateAxisValuesFromInstances();
  // Empties aVarInstances and fills it with one included instance per
  // combination of the axis values, sorted by coordinates.
  void GenerateInstancesFromAxisValues(TVarInstances& aVarInstances);
  // Names the unnamed masters after instances, STAT values or their
  // locations, then makes the names unique and gives colours.
  void ProcessFontMasters();
  // "wght=350", or the word of a well-known value ("Bold"; "" for 400).
  static std::string AxisLocationName(const TVariationAxis& aAxis, double aValue);
  std::string GetLayerName(const TBaseLayer& aLayer) const;
  // Every glyph's calculated OpenType type becomes the source glyph's of
  // the same index.
  void AssignOtherFields(const TFontContainer& aSource);

  // ---- reducing a variable font for export (font_reduction.cpp)

  // The master becomes the default one, with a layer in every glyph and a
  // default layer in the layout model.
  void ForceDefault(TFontMaster& aMaster);
  // The character map follows the GSUB feature variation that holds at
  // the layer.
  void ApplyVariations(const TBaseLayer& aLayer);
  // Only the default master's layers remain, and no feature variation.
  void ForceSingleInstance();
  // Only the default master, the instance there and the STAT values at
  // its location remain; every axis becomes global.
  void RemoveVar();
  // Cuts the design space down to the definition. FontException "No
  // masters found in subset %s" when no master is (or would be) left.
  void SubSet(const TVFVariableFont& aVariableFont);
  // Drops the instances, feature variations and STAT values outside the
  // axes' own ranges; the masters stay.
  void TruncateVariableFont();

  // ---- naming (font_naming.cpp)

  // The list of a name id (0 to 25 but 15): font-wide lists are the global
  // metrics', per-style lists the default instance's; nullptr otherwise.
  TSingleNameList* GetSingleNameListByNameID(int32_t aNameID) const;
  // aSingleNameList becomes a copy of the id's list; unchanged for an id
  // without a list.
  void AssignNameValuesByID(TSingleNameList& aSingleNameList, int32_t aNameID) const;
  // Sets (or appends) that language's text of the id's list; ignored for an
  // id without a list.
  void ForceNamingRecord(int32_t aLanguageID, int32_t aNameID, const std::string& aContent);
  // The entry's text with the name variables ("<Year>", "<Family>", ...)
  // replaced, in their fixed order, without regard to case; the variables of
  // the instance stay in the text when aVarInstance is nullptr.
  std::string GetSingleNameOutput(const TVarInstance* aVarInstance, const TSingleName& aSingleName,
                                  uint16_t aNameID) const;
  // Every entry of names 0 to 25, in that order, replaced in place for the
  // default instance: later names see the replaced texts of earlier ones.
  void ReplaceNameVariables();
  // Derives the style-map and typographic names from the family and style
  // (aFamilyNames) and the PostScript, full, unique and version names
  // (aExtendedNames) from them, the revision and the modification date.
  void AutoCalcNaming(bool aAsVariable, bool aFamilyNames, bool aExtendedNames);
  // After reading a font file: the family and style fall back on the
  // style-map names, style-map lists equal to them are emptied, and the
  // default master is named after the style.
  void FixFontNames();
  // Empty or exactly "Regular".
  static bool ExcludeSubfamily(const std::string& aSubfamily, bool aAsVariable);
  // The English family, full name and PostScript name become aFontName.
  void SetFontTestName(const std::string& aFontName);
  // The PostScript-name form of the English family and style.
  std::string CalcFileName() const;
  // The trimmed English family, followed by the style unless the font is
  // variable or the style is "Regular"; "Font" when that is empty.
  std::string DisplayName() const;

  // ---- vertical metrics and calculated properties (font_metrics.cpp);
  // every glyph is measured through its layer instance at aLayer

  // The union of the ink boxes of every glyph with outlines but ".notdef";
  // all zeros when there is none.
  TDoubleRect CalculateMetricsBoundingBoxAll(TBaseLayer* aLayer);
  // The same over the glyphs of the code points 20 to 127 and 160 to 255
  // (every glyph in a symbol font).
  TDoubleRect CalculateMetricsBoundingBox(TBaseLayer* aLayer);
  // The union of the point boxes with the first glyph reaching each extreme.
  TBoundingBoxInfo CalculateFontBoundingBox(TBaseLayer* aLayer);
  // The top of "H" ("x"); 0.7 em (0.5 em) without it or when that is 0.
  int32_t SuggestedAdditionalMetricsCapHeight(TBaseLayer* aLayer);
  int32_t SuggestedAdditionalMetricsxHeight(TBaseLayer* aLayer);
  // The mean top of the capitals (of the lower-case letters without
  // ascenders or dots) that have outlines; 0.7 em when there is none.
  int32_t CalcCapHeightAverage(TBaseLayer* aLayer);
  int32_t CalcxHeightAverage(TBaseLayer* aLayer);
  // Cap height and x-height of every primary master from "H" and "x".
  void PerformMetricsCapx();
  // Typographic, horizontal-header and clipping ascender, descender and
  // line gap of every primary master, measured over every master. A font
  // without ink keeps its values.
  void PerformMetricsHorizontal();
  // The clipping span (vertical span for the width, times 1.2), or the em
  // when it is below 0.1 em.
  int32_t GetSafeLineHeight(const TVariationMetrics& aActiveMetrics) const;
  int32_t GetSafeLineWidth(const TVariationMetrics& aActiveMetrics) const;
  TCalculatedProperties CalcCalculatedProperties(TBaseLayer* aLayer);
  // The average advance width at the default master.
  int32_t CalculateAvgCharWidth();
  // TOutlineMetrics::FixLSB of every glyph's default-master metrics.
  void FixLSB();

  // ---- slant

  // The caret offset and italic angle at the layer (nullptr: the default
  // master); a used "slnt" axis gives the angle; it is held to -60 .. 60.
  TSlantData SlantData(const TBaseLayer* aLayer) const;
  // The font's italic angle in degrees at that layer.
  double ItalicAngle(const TBaseLayer* aLayer) const { return SlantData(aLayer).SlantAngle; }
  // Every master layer of every glyph recomputes its slant-dependent boxes.
  void ItalicAngleChanged();
  // When "I" is mapped and the default master has no caret offset yet:
  // CalcCaretOffset of every master with the glyph of "I".
  void CalcCaretOffsets();
  // An italic primary master takes half the difference of the glyph's
  // slanted side bearings as its caret offset (a glyph without outlines
  // changes nothing).
  void CalcCaretOffset(TFontMaster& aMaster, TGlyphContainer& aGlyph);
  // The subscript, superscript, strikeout and underline metrics of the
  // leading primary masters, from defaults refined by the figures, "_" and
  // the em dash.
  void AutoCalcAdditionalMetrics();
  // An empty range list gets the default set (weight 400) and the primary
  // masters take its limits; a list with ranges changes nothing.
  void UpdateGasp();

  // ---- composites, attachment and usage

  // Every component that places aGlyph, in the default master layer of
  // every other glyph, moves horizontally by aDiffX; the other masters'
  // layers and glyphs without a layer stay.
  void MoveCompositeMembers(const TGlyphContainer* aGlyph, double aDiffX);

  // ---- outline operations: the glyph operation of the same name on every
  // glyph, in glyph order, unless said otherwise

  void ConvertVariableComposites();
  void DecomposeHybrids();
  void DeleteOpenContours();
  void ForceCubicBezierCurves();
  void ForceQuadraticBezierCurves();
  void ProcessElementsOutOfBounds();
  void PerformSingleStroke();
  void PerformDoubleStroke();
  // RemoveAllOutlines of every glyph.
  void RemoveAllGlyphOutlines();
  // Component transforms the output cannot express are decomposed.
  void ForceSupportedComponents();
  // Nested components become direct ones.
  void FlattenComponents();
  // How glyph outlines are drawn for that treatment of open contours:
  // stroked for single and double strokes, else filled by the alternate
  // rule when aGlyphOutlineFillMode is not 0, else by the winding rule.
  static TGlyphOutlineMode OutlineMode(TOpenContours aOpenContours, int32_t aGlyphOutlineFillMode);
  // Decomposes every layer of the glyphs the action chooses: a glyph with
  // a scaled component (any layer), one with components whose elements
  // intersect (any layer), either, or all.
  void ProcessComponentAction(TComponentAction aComponentAction);
  // The default master layer of every glyph that uses the glyph there,
  // directly or nested, is decomposed; the other layers stay.
  void DecomposeCompositesThatUseGlyph(int32_t aGlyphIndex);
  // Some glyph's layers place that glyph as a component.
  bool HasDependancy(int32_t aGlyphIndex) const;
  // After loading: every glyph binds its components, then every glyph
  // breaks its component cycles, then every glyph leaves gsLoading.
  void InitCompositeConnections();
  // Every glyph's reorder index becomes its glyph index + 1008197300.
  void InitGlyphReordering();
  // An empty .notdef glyph gets a visible box on every master: the layers
  // are made anew (empty, not interpolated), the box 3/4 of the master's
  // cap height wide (0.7 em high when the cap height is below 1/4 em) with
  // strokes and side bearings of 1/80 of the height, in steps of 10. A
  // glyph whose main outline has elements stays as it is.
  void ForceNotdefOutline(TGlyphContainer* aGlyph);
  // Keeps the glyphs that have a layer for aLayer and every glyph they
  // place there as a component (nested), deletes the others, in one update
  // closed without dispatch (also when a step raises).
  void RemoveGlyphsWithoutLayer(TBaseLayer* aLayer);
  void ClearAnchorSelections();
  // The layout model's anchors changed.
  void AnchorsChanged() { fHaveOpenTypeFeaturesChanged = true; }
  // Positions the members of every glyph with AutoAttach, then (when
  // linked metrics update automatically) evaluates the linked metrics of
  // the changing glyphs, members before the composites that use them.
  void ProcessAutoAttach();
  // InitOTTypeCalc of every glyph in glyph order, with the fast name
  // search on.
  void InitOTTypeCalc(bool aRecalcOTType);
  // The layout model marks the glyphs its lookups reach, then the member
  // flags.
  void UpdateUsageFlags(bool aRecalcOTType);
  // Composite, colour and variation-sequence member flags anew.
  void UpdateGlyphMemberFlags();

  // ---- colour palettes and colour layers

  // Appends a palette of the 19 default colours.
  void AddDefaultPalette();
  // The default palette when there is none, then ResetPaletteSelection.
  void InitPalette();
  // Palette 0, and the entry of the first palette closest to opaque blue.
  // EArgumentOutOfRangeException without palettes.
  void ResetPaletteSelection();
  // The defaults for drawing a glyph of this font on a screen of that
  // density (TOutlineDrawOptions::InitEx) with the draw mode, outline mode
  // and filling given and the current palette. Open contours are stroked
  // units per em / 256 wide at 96 dpi (/ 128 in the editor), at least 1.
  void InitOutlineDrawOptions(TOutlineDrawOptions& aOutlineDrawOptions, int32_t aPixelsPerInch,
                              TGlyphDrawMode aGlyphDrawMode, TGlyphOutlineMode aGlyphOutlineMode,
                              bool aFilledOutline, bool aInEditor);
  // The current palette; an invalid one is first reset to 0.
  int32_t ColorPaletteIndex();
  // A different value is stored in an update of its own that marks the
  // font settings changed and ends with dispatch.
  void SetColorPaletteIndex(int32_t aValue);
  // The current entry; one the first palette does not have is first reset
  // to 0.
  int32_t ColorPaletteEntryIndex();
  void SetColorPaletteEntryIndex(int32_t aValue);
  // The number of colours of the first palette; 0 without palettes.
  int32_t PaletteColorsCount() const;
  // An entry index: 0 .. PaletteColorsCount - 1, or 0xFFFF.
  bool ValidPaletteId(int32_t aPaletteIndex) const;
  // EArgumentOutOfRangeException when either glyph index is bad.
  void AddColorLayer(int32_t aBaseGlyphIndex, int32_t aGlyphIndex, int32_t aPaletteIndex);
  void ClearColorGlyphs();
  // Appends, in glyph order, every glyph with a layer using the entry;
  // answers whether aGlyphList then holds any glyph.
  bool ColorInUse(int32_t aColorIndex, TGlyphListEx& aGlyphList) const;
  // The entry of the first layer (in glyph, then layer order) showing the
  // glyph; else the first palette's entry closest to opaque blue.
  // EArgumentOutOfRangeException without palettes or for a bad index.
  int32_t GetBestColorIndex(int32_t aGlyphIndex) const;
  // A new empty palette at aIndex.
  TFontPalette& InsertPalette(int32_t aIndex);
  void DeletePalette(int32_t aIndex);
  // Inserts the colour at aIndex of every palette; layers using that
  // position or a later one follow their colours (0xFFFF stays).
  void InsertPaletteColor(int32_t aIndex, TAlphaColor aColor);
  // Layers using a later position follow their colours (those using aIndex
  // keep it and so take the next colour; 0xFFFF stays), then position
  // aIndex leaves every palette.
  void DeletePaletteColor(int32_t aIndex);
  // Palette version 20 for a project version above 1, else 19; then
  // ResetPaletteSelection (index and entry 0 when no palette was read).
  void LoadPalettesFromStream(TStream& aStream, int32_t aVersion);
  void SavePalettesToStream(TStream& aStream) const;
  // The colour layers by glyph index, or the SVG documents, of glyphs 0 ..
  // aGlyphCount - 1 in order.
  void LoadGlyphColorFromStream(TStream& aStream, int32_t aGlyphCount);
  void LoadGlyphColorSVGFromStream(TStream& aStream, int32_t aGlyphCount);
  void SaveGlyphColorToStream(TStream& aStream) const;
  void SaveGlyphColorSVGToStream(TStream& aStream) const;
  // An SVG document from the colour layers for every glyph without one,
  // stroked 1/32 em wide in single-line mode, in the current palette.
  void ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine);

  // ---- project stream, copies and undo data (project_stream.cpp)

  // The whole font as a project stream of version 20 at the stream's
  // position: an 80-byte header of section offsets (from the header's
  // start), then the sections. The position ends at the stream's end.
  void SaveToProjectStreamEx(TStream& aStream);
  // Reads a project stream of any header version into a new, empty
  // container, whose font data then replace this font's. Offsets, counts
  // and lengths are checked against the stream: a stream that ends early
  // raises EReadError. A load that fails (damaged, or refused by its work
  // budget) leaves the font as it was.
  void LoadFromProjectStreamEx(TStream& aStream);
  // Version 10, the glyph count and the end offsets, then one record per
  // glyph padded to a multiple of 4 of the absolute position; progress
  // "Processing glyph outlines" before each record.
  void SaveGlyphOutlinesToProjectStream(TStream& aStream);
  // Gives the (empty) font the section's glyphs, in an update without
  // dispatch, then binds their components.
  void LoadGlyphOutlinesFromStreamLL14(TStream& aStream);
  // UInt32 BE count, then code point and glyph index (UInt32 BE) per entry
  // in map order. Reading empties the map first; the undo reader does not.
  void SaveCharactersToStream(TStream& aStream);
  void LoadChararactersFromStream(TStream& aStream);
  void LoadChararactersUndo(TStream& aStream);
  // The variation sequences' form (TUniVarSequences::SaveToStream). A
  // sequence naming a glyph the font does not have is dropped. Reading
  // empties the list first; the undo reader does not.
  void LoadUVSFromStream(TStream& aStream);
  void LoadUVSUndo(TStream& aStream);
  // Makes this container a copy of aSource, in an update without dispatch.
  // The current layer is the master of the source layer's name, else an
  // interpolated layer at its place.
  void AssignLL14(const TFontContainer& aSource);
  // For an empty glyph list: as many new glyphs as aSource has, each a copy
  // of the source glyph at its index.
  void AssignGlyphs(const TFontContainer& aSource);
  // The font data a whole copy takes from aSource: tags, global metrics,
  // glyphs (bound to this font's glyphs), characters, raw tables, gasp
  // ranges, variation sequences and the layout model.
  void AssignFontData(const TFontContainer& aSource);
  // The default master of aSource becomes a master of this font at
  // aCoordinates, with its named instance; into an empty font the whole
  // source is copied, otherwise only empty layers are filled
  // (ImportMasterData).
  void ImportMaster(TFontContainer& aSource, const TVarCoordinates& aCoordinates);
  // For each source glyph with a counterpart here (by preferred code point,
  // then by name), its layer at aSrcMaster fills this glyph's layer of
  // aDstMaster when that has no outline yet.
  void ImportMasterData(TFontMaster& aDstMaster, TFontContainer& aSrcContainer, TFontMaster& aSrcMaster);
  // Undo data: the map entries (last to first) and the variation sequences
  // whose glyphs wait for their undo data, with a count in front.
  void SaveCharactersMarkedForDeletion(TStream& aStream);
  void SaveUVSMarkedForDeletion(TStream& aStream);
  // The layout model's undo data of a glyph deletion, and its restore.
  void SaveOTLFMarkedForDeletion(TStream& aStream);
  void LoadKerningPairsUndo(TStream& aStream);
  // Axis changes: the masters', the instances', the STAT axis values' and
  // the feature variations' undo data, in that order.
  void SaveToUndoStreamAxis(TStream& aStream);
  void LoadFromUndoStreamAxis(TStream& aStream);
  // Master changes: every glyph's layers in order, then the layout model.
  void SaveToUndoStreamMasters(TStream& aStream);
  void LoadFromUndoStreamMasters(TStream& aStream);
  // Each glyph's index as Int32 LE in list order; restoring reads one per
  // glyph into its reorder index.
  void SaveGlyphOrderToStream(TStream& aStream);
  void RestoreGlyphOrderFromStream(TStream& aStream);
  // Each glyph's name (UInt16 BE byte length, UTF-16BE); reading goes
  // through the Name setter.
  void SaveGlyphNamesToStream(TStream& aStream);
  void LoadGlyphNamesFromStream(TStream& aStream);
  // From the last glyph to the first, the glyphs waiting for deletion move
  // to the end of the list.
  void MoveGlyphsMarkedForDeletion();

  // ---- older project data (legacy_project.cpp)

  // The older font-names section into the global metrics and the default
  // instance (added at the default location when there is none), then
  // FixFontNames.
  void LoadFontNamesFromStream(TStream& aStream);
  // The generation-13 outlines into the existing glyphs' default master
  // layers, in an update (dispatching with aUpdate); then the components
  // are bound.
  void LoadGlyphOutlinesFromStreamLL13(TStream& aStream, bool aUpdate);
  // The generation-13 properties of glyphs 0 .. aGlyphCount - 1, in an
  // update that dispatches.
  void LoadGlyphPropsFromStreamLL13(TStream& aStream, int32_t aGlyphCount);

 private:
  // The first two glyphs of a name, in glyph order (the second null when
  // the name is the first's alone).
  using TGlyphNameIndex = std::unordered_map<std::string, std::array<TGlyphContainer*, 2>, TNameEqComp::Hasher,
                                             TNameEqComp::KeyEqual>;

  void MakeGlyphNameIndex();
  void DropGlyphNameIndex();
  void ExtractDeletedGlyphs();
  void DispatchChanges(TGlyphListEx& aDeletedGlyphs);
  // LoadFromProjectStreamEx without keeping the font as it was.
  void ReadProjectStream(TStream& aStream);
  // Takes the font data of aLoaded (a font read whole) in place of this
  // font's, which aLoaded takes to be freed with it.
  void TakeFontData(TFontContainer& aLoaded);
  // Points the parts that know their font at this one.
  void BindParts();
  void ConvertCodepoints(bool aToSymbol);
  void LinkedMetricsPasses();
  // Runs aWork inside an update of its own when none is open.
  template <class Work>
  void InOwnUpdate(Work aWork);

  bool fIsUpdating = false;
  uint32_t fFontId = 0;
  bool fDirtyGlyphIndexes = false;
  bool fHaveOptionsChanged = false;
  bool fHaveSettingsChanged = false;
  bool fHaveGlyphIndexesChanged = false;
  bool fHaveEncodingChanged = false;
  bool fHaveOpenTypeFeaturesChanged = false;
  // The worker of SubSet: user-space minimum, default and maximum, one
  // value per used axis.
  void SubSetToRange(const TVarCoordinates& aMinimumUser, const TVarCoordinates& aDefaultUser,
                     const TVarCoordinates& aMaximumUser);
  // Every master, instance and the shown layer lose the coordinate at the
  // location index.
  void DeleteAxisCoordinates(int32_t aLocationIndex);

  bool fHaveMastersChanged = false;
  bool fHaveAxesChanged = false;
  bool fHaveGlyphSelectionChanged = false;
  bool fHaveValidationChanged = false;
  uint32_t fUpdateCount = 0;
  uint32_t fFastGlyphNameSearchCount = 0;
  uint32_t fGlyphNameIndexDepth = 0;
  bool fIsSymbol = false;
  bool fSyncCoordinates = false;
  bool fIncludesVertical = false;
  bool fAutoUpdateLinkedMetrics = true;
  int32_t fColorPaletteIndex = 0;
  int32_t fColorPaletteEntryIndex = 0;
  TOnExtendedProgress fOnProgress;

  std::unique_ptr<TGlyphListEx> fGlyphs;
  std::unique_ptr<TGlyphListEx> fDeletedGlyphList;
  std::unique_ptr<TCharacterList> fDeletedCharacters;
  std::unique_ptr<TFontContainerEventManager> fEvents;
  std::unique_ptr<TCharacterList> fCharacters;
  std::unique_ptr<TUniVarSequences> fUniVarSequences;
  std::unique_ptr<TPalettesList> fPalettes;
  std::unique_ptr<TGlobalMetrics> fGlobalMetrics;
  std::unique_ptr<TGaspRanges> fGaspRanges;
  std::unique_ptr<TUnknownTables> fUnknownTables;
  std::unique_ptr<THintingTables> fHintingTables;
  std::unique_ptr<TOpenTypeFeatureSet> fFeatureSet;
  std::unique_ptr<TTagSettings> fTags;
  std::unique_ptr<TBaseLayerInstance> fLayerInstance;
  std::unique_ptr<TVariationAxes> fVariationAxes;
  std::unique_ptr<TFontMasters> fFontMasters;
  std::unique_ptr<TVarInstances> fVarInstances;
  std::unique_ptr<TStyleAttributes> fStyleAttributes;
  std::unique_ptr<TItemVariationStore> fItemVariationStore;
  std::unique_ptr<TVFVariableFonts> fVariableFonts;
  TGlyphNameIndex fGlyphNameIndex;
  mutable std::atomic<uint64_t> fClassNamesGeneration{0};
};

}  // namespace quillane
