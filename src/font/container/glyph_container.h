// TGlyphContainer: one glyph of a font container, which owns it. It holds
// the glyph's layers (one per master, the default master's holding the
// main outline), the code points mapped to it, its name, its OpenType glyph
// type, its colour layers and SVG document, and the bookkeeping of the
// font's batched updates: change states collected during an update, usage
// flags, a reference counter and the glyph's position in the font.
//
// Every state change goes through DoStateChange, which checks that the font
// is inside an update and applies the change in any case; the caches of
// HasMemberChanges and HasChangedDependancy are written directly. The code
// points mirror the font's character map: only character entries add and
// remove them.
//
// A glyph freed after its font (deleted glyphs are freed later by the
// deferred-free collector) touches nothing of the font while it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/container/color_glyphs.h"
#include "font/container/font_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/glyph_tags.h"
#include "font/glyph/layer_selection.h"
#include "font/primitives/character_selection.h"
#include "font/primitives/font_records.h"
#include "rtl/datetime.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseLayer;
class TCharacterContainer;
class TCharacterRange;
class TElementSelection;
class TFontMasterReferenceList;

// Usage marks of a glyph (declaration order is the ordinal order). gfUsedBy
// and gfMatch are marks for other operations; the glyph never sets them.
enum TGlyphContainerFlag : uint8_t {
  gfOTLFGPOS,
  gfOTLFGSUB,
  gfIsCompositeGlyphMember,
  gfIsColorGlyphMember,
  gfUsedBy,
  gfMatch,
  gfUVS
};
using TGlyphContainerFlags = TEnumSet<TGlyphContainerFlag>;

class TGlyphContainer : public TObjectEx {
  QUILLANE_CLASS(TGlyphContainer, TObjectExClass)
 public:
  // A glyph of aFontContainer, not added to its list; gsNew unless aTemp.
  // OTType gotAuto, LigaCompCount 2, export options {eoAll}.
  explicit TGlyphContainer(TFontContainer& aFontContainer, bool aTemp = false);
  // Checks that no code point is mapped any more.
  ~TGlyphContainer() override;
  TGlyphContainer(const TGlyphContainer&) = delete;
  TGlyphContainer& operator=(const TGlyphContainer&) = delete;

  TFontContainer* FontContainer() const { return fFontContainer; }
  TGlyphLayers& Layers() const { return *fLayers; }
  TAnchorSelection& AnchorSelection() const { return *fAnchorSelection; }
  TColorGlyphs& ColorGlyphs() const { return *fColorGlyphs; }
  // The SVG document of the glyph (empty when it has none).
  TMemoryStream& ColorSVGDocument() const { return *fColorSVGDocument; }
  TTagObject& TagObject() { return *fTagObject; }
  const TTagObject& TagObject() const { return *fTagObject; }

  // ---- position and names

  // The glyph's position in its font's glyph list, kept by the font.
  int32_t GlyphIndex() const { return fGlyphIndex; }
  void SetGlyphIndex(int32_t aGlyphIndex) { fGlyphIndex = aGlyphIndex; }
  int32_t GlyphReorderIndex() const { return fGlyphReorderIndex; }
  void SetGlyphReorderIndex(int32_t aValue) { fGlyphReorderIndex = aValue; }
  const std::string& Name() const { return fName; }
  // Cut before the first NUL, line feed and carriage return; a different
  // name is stored and enters gsPropertyChanged.
  void SetName(const std::string& aValue);
  bool NameChanged() const { return fNameChanged; }
  // "#" and the index (no digits when it is negative), then a blank and the
  // name when there is one.
  std::string DisplayName() const;
  // The sort name of the recommended order, compared in UTF-16 units.
  const std::u16string& SortName() const { return fSortName; }
  void SetSortName(std::u16string aValue) { fSortName = std::move(aValue); }
  TDateTime LastChange() const { return fLastChange; }
  void SetLastChange(TDateTime aValue) { fLastChange = aValue; }
  const std::string& GlyphNote() const { return fGlyphNote; }
  void SetGlyphNote(std::string aValue) { fGlyphNote = std::move(aValue); }

  // ---- change states

  TGlyphContainerStates States() const { return fStates; }
  // States becomes (States + aEnter) - aLeave; a state in both sets ends
  // up absent. Outside an update the check reports it and the change is
  // applied all the same.
  void DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave);
  void MarkChanging() { DoStateChange({gsChanging}, {}); }
  void MarkChanged() { DoStateChange({gsChanged}, {gsChanging}); }
  void MarkForDeletion() { DoStateChange({gsDeletePending, gsStoreDataForUndo}, {}); }
  void SelectionChanged() { DoStateChange({gsAnchorSelectionChanged}, {}); }
  // The tag object's change event.
  void TagPropertyChanged() { DoStateChange({gsTagChanged}, {}); }
  void TypePropertyChanged() { DoStateChange({gsPropertyChanged}, {}); }
  void AnchorsChanged() { DoStateChange({gsAnchorChanged}, {}); }
  void AnchorSelectionChanged() { DoStateChange({gsAnchorSelectionChanged}, {}); }
  void MarkAnchors() { DoStateChange({gsProcessedAnchors}, {}); }
  // Enters gsGeneric, then marks every glyph that the glyph's instance at
  // aLayer places as a component and that is not generic yet.
  void MarkGeneric(TBaseLayer* aLayer);
  // Empties the states and those of the colour layers and the layers.
  void ResetStates();
  // Cached until the states are reset: some layer changed or its
  // outline's members changed (gsOutlineChanged, gsProcessedOutlineChanged).
  bool HasMemberChanges();
  // Cached until the states are reset: a component's glyph changed
  // (gsChanged, gsProcessedChanged).
  bool HasChangedDependancy();

  // ---- usage flags and references

  TGlyphContainerFlags Flags() const { return fFlags; }
  // Flags becomes (Flags + aEnter) - aLeave.
  void DoFlagChange(TGlyphContainerFlags aEnter, TGlyphContainerFlags aLeave) { fFlags = (fFlags | aEnter) - aLeave; }
  void ClearFlags() { fFlags.Clear(); }
  int32_t ReferenceCount() const { return fReferenceCounter; }
  void Reference() { ++fReferenceCounter; }
  void Dereference() { --fReferenceCounter; }
  void ClearReferences() { fReferenceCounter = 0; }
  // Marks the glyph of every component of the main outline as a composite
  // member and the glyph of every colour layer as a colour member.
  void UpdateGlyphMemberFlags();

  // ---- code points (kept by the font's character map)

  // Its change flag (Changed) tells that code points came or went.
  const TCharacterSelection& CodePoints() const { return fCodepoints; }
  int32_t MapCount() const { return fCodepoints.Count(); }
  bool IsMapped() const { return MapCount() > 0; }
  // Some code point is not ignored.
  bool MappedToUnicodeCodepoint() const;
  // The lowest code point; -1 without code points.
  int32_t FirstCodePoint() const;
  // The code point that stands for the glyph in names, scripts and
  // categories: the lowest one of 32 or more outside the private use area;
  // else a private-use one; else a control code, where NUL, tab, line feed
  // and carriage return, once reached, are kept; -1 without code points.
  // Sorts the code points. Found once after the code points change, then
  // kept (shaping asks it of every glyph a substitution outputs).
  int32_t PreferredCodePoint();
  // The PostScript name the glyph takes in an exported font: from its code
  // point; without one from the code points of its ligature components,
  // else of its composite members; else its own name, cleaned.
  std::string ReleaseName();
  // The release name made from the composite members of the main outline
  // (uni00410301, u0041_u1D400, u0041.alt for one member); empty without
  // members.
  std::string CompositeReleaseName();
  int32_t FallbackCodePoint() const { return fFallbackCodePoint; }
  // Removes every character entry of the glyph from the font's map.
  void ClearCodePoints();
  // Appends the font's character entry of each code point, in list order;
  // code points the map does not hold are skipped.
  void AddCharactersToRange(TCharacterRange& aList) const;

  // ---- OpenType glyph type and character properties

  TGlyphOpenTypeType OTType() const { return fOTType; }
  // A different value is stored, enters gsPropertyChanged and marks the
  // layers' compatibility for recalculation.
  void SetOTType(TGlyphOpenTypeType aValue);
  int32_t LigaCompCount() const { return fLigaCompCount; }
  void SetLigaCompCount(int32_t aValue);
  TGlyphOpenTypeType OTTypeCalc() const { return fOTTypeCalc; }
  void SetOTTypeCalc(TGlyphOpenTypeType aValue) { fOTTypeCalc = aValue; }
  int32_t LigaCompCountCalc() const { return fLigaCompCountCalc; }
  void SetLigaCompCountCalc(int32_t aValue) { fLigaCompCountCalc = aValue; }
  // OTTypeCalc when OTType is gotAuto, else OTType.
  TGlyphOpenTypeType OTTypeUsed() const { return fOTType == gotAuto ? fOTTypeCalc : fOTType; }
  int32_t LigaCompCountUsed() const;
  // Resets the calculated component count; with aRecalcOTType also the
  // calculated type: from the first code point, else from the glyph named
  // without suffixes, else from the glyph named by the first ligature
  // component, else a mark for an unmapped glyph with mark anchors.
  void InitOTTypeCalc(bool aRecalcOTType);
  // Adds the master of each of the glyph's master layers, skipping those
  // the list holds already.
  void CollectMasters(TFontMasterReferenceList& aFontMasters) const;
  // Of the preferred code point; gcUnassigned when the character data has
  // no record of it.
  TGeneralCategory GeneralCategory();
  // The first code point is above 0 and a non-spacing mark.
  bool IsMark() const;
  // OTTypeUsed is gotMark, else IsMark.
  bool IsMarkEx() const { return OTTypeUsed() == gotMark || IsMark(); }
  // The type that judges the glyph as a member of a composite: an explicit
  // base, ligature or mark type; else the type of the first code point;
  // else, for a ligature name, that of the glyph named by its first
  // component (with the suffixes, then without; the latter wins).
  TGlyphOpenTypeType OTTypeComplex();
  // For a main outline with components: a base when the first member is a
  // base; each further base member makes it a ligature and counts its
  // components; automatic (count 0) when the first member is no base.
  void SetOTType2BasedOnCompositeMembers();
  // Reached by a substitution, a composite, a colour glyph or a variation
  // sequence; else mapped to a code point above 0; else .notdef (or an
  // unnamed glyph) at index 0.
  bool IsUsed() const;
  // Mapped, or reached by a variation sequence or a substitution.
  bool IsAccessible() const;
  // OTTypeUsed is gotMark, or the preferred code point is a non-spacing
  // mark or a modifier symbol.
  bool IsMarkOrModifer();
  // The character entry of some code point finds the glyph incomplete.
  bool IsIncomplete() const;
  // Some code point's character should have outlines; an unmapped glyph
  // asks the code point its base name stands for (kept as
  // FallbackCodePoint) whether it is visible.
  bool MissingOutlines();
  // The script value (a tag with its first letter in the lowest byte, or 1
  // Common, 2 Inherited, 4 unknown, 8 mixed) of the preferred code point,
  // else merged from the glyphs named by the ligature components; cached
  // until the code points or the name change.
  uint32_t GetScriptEnum();
  // The preferred code point belongs to the script, or to a range of
  // combining marks or letters that the script uses as well.
  bool UsedWithScript(uint32_t aScript);

  // ---- other properties

  TGlyphExportOptions ExportOptions() const { return fExportOptions; }
  // A different value is stored and enters gsPropertyChanged.
  void SetExportOptions(TGlyphExportOptions aValue);
  bool HasValidationIssues() const { return fHasValidationIssues; }
  void SetHasValidationIssues(bool aValue) { fHasValidationIssues = aValue; }
  // Some layer's colour metrics differ from the glyph's.
  bool HasColorMetricsIssues() const;
  // Never for an unused glyph; some master layer reports outline metrics
  // issues, or a no-break space is not as wide as the space.
  bool HasOutlineMetricsIssues();
  // The ink box of the glyph's outline at the layer (interpolated where the
  // glyph has no layer of its own).
  TDoubleRect BoundingBoxInk(TBaseLayer* aLayer) const;
  // The metrics of the default master's layer, nullptr without one.
  TOutlineMetrics* DefaultMetrics() const;
  // The tag is the index tag aTagIndex.
  bool HasTag(int32_t aTagIndex) const;
  // The selection of the default master's layer, nullptr without layers.
  TGlyphLayerSelection* MainSelection() const;

  // The glyph-wide linked-metric formulas, for every master. Setting
  // stores the text trimmed of characters up to U+0020 at both ends and
  // enters gsPropertyChanged, changed or not.
  const std::string& ExpressionLSB() const { return fExpressionLSB; }
  const std::string& ExpressionRSB() const { return fExpressionRSB; }
  const std::string& ExpressionAW() const { return fExpressionAW; }
  const std::string& ExpressionTSB() const { return fExpressionTSB; }
  const std::string& ExpressionBSB() const { return fExpressionBSB; }
  const std::string& ExpressionAH() const { return fExpressionAH; }
  void SetExpressionLSB(const std::string& aValue) { SetExpression(fExpressionLSB, aValue); }
  void SetExpressionRSB(const std::string& aValue) { SetExpression(fExpressionRSB, aValue); }
  void SetExpressionAW(const std::string& aValue) { SetExpression(fExpressionAW, aValue); }
  void SetExpressionTSB(const std::string& aValue) { SetExpression(fExpressionTSB, aValue); }
  void SetExpressionBSB(const std::string& aValue) { SetExpression(fExpressionBSB, aValue); }
  void SetExpressionAH(const std::string& aValue) { SetExpression(fExpressionAH, aValue); }
  // Once per update (gsProcessedLinkedMetrics, leaving gsChanging): with
  // aInvalidateBoundingBoxes every master layer's outline is marked
  // changed, then every master layer evaluates its linked metrics.
  void UpdateLinkedMetrics(bool aInvalidateBoundingBoxes);
  // The six formulas emptied through their setters (LSB, RSB, AW, TSB, BSB,
  // AH).
  void ClearExpressions();
  // The names of the main outline's component glyphs joined by "+"; empty
  // without main outline or components.
  std::string ToFormula() const;
  // A first component of the default layer flagged USE_MY_METRICS, placed
  // unchanged, whose glyph has this glyph's advance becomes the formulas
  // "base()" for LSB and AW (stored directly, targets etGlyph).
  void SetUseMetricsExpressions();
  // USE_MY_METRICS goes to the first component of the default layer that
  // is placed unchanged and whose glyph has this glyph's advance; the other
  // components lose it.
  void UpdateUseMyMetrics();

  // ---- outlines and colour

  // The outline of the default layer, nullptr without layers.
  TOutlineBase* MainOutline() const { return fLayers->MainOutline(); }
  // The glyph is that glyph, or one of its layers places it as a component.
  bool UsesGlyph(int32_t aGlyphIndex) const { return fGlyphIndex == aGlyphIndex || fLayers->UsesGlyph(aGlyphIndex); }
  // gdmColorIfAvailable becomes gdmColorCOLR with COLR layers, else
  // gdmColorSVG with an SVG document, else gdmMonochrome; every other mode
  // stays.
  TGlyphDrawMode ModeNormalized(TGlyphDrawMode aMode) const {
    if (aMode != gdmColorIfAvailable) return aMode;
    if (fColorGlyphs->Count() > 0) return gdmColorCOLR;
    return fColorSVGDocument->Size() > 0 ? gdmColorSVG : gdmMonochrome;
  }
  // Colour layers showing a glyph marked for deletion go.
  void RemoveDeletedGlyphsFromColor() { fColorGlyphs->RemoveDeletedGlyphsFromColor(); }
  // The colour layers and the SVG document go.
  void ClearColor();
  void ClearColorGlyphs() { fColorGlyphs->Clear(); }
  // Colour layers or an SVG document.
  bool HasColor() const { return fColorGlyphs->Count() > 0 || fColorSVGDocument->Size() > 0; }
  // A colour layer uses the palette entry.
  bool UsesColor(int32_t aIndex) const;
  // Replaces the SVG document by aSize bytes of the stream (none for 0 or
  // less); EReadError, with the document kept, when the stream holds fewer.
  void ColorSVGDocumentFromStream(TStream& aStream, int64_t aSize);
  // The document as a UInt32 BE size and the bytes.
  void ColorSVGDocumentFromStreamEx(TStream& aStream);
  void ColorSVGDocumentToStreamEx(TStream& aStream) const;
  // The colour layers by glyph index: Int32 LE count, then per layer Int32
  // LE glyph index and palette entry. Reading skips records with a glyph or
  // entry the font does not have.
  void LoadColorDataFromStream(TStream& aStream);
  void SaveColorDataToStream(TStream& aStream) const;
  // The colour layers by glyph name, for data moving between fonts: UInt16
  // BE count, then per layer the name (UInt16 BE byte length, UTF-16BE) and
  // an Int32 BE palette entry. Reading skips names the font does not have
  // and takes entry 0 for an entry it does not have.
  void LoadColorDataFromStreamCB(TStream& aStream);
  void SaveColorDataToStreamCB(TStream& aStream) const;
  // Replaces the SVG document by one drawn from the colour layers in
  // palette aColorPaletteIndex (none without layers); with aSingleLine the
  // outlines are stroked aStrokeWidth wide instead of filled.
  // EArgumentOutOfRangeException when the palette or a layer's colour does
  // not exist.
  void ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine, int32_t aStrokeWidth, int32_t aColorPaletteIndex);

  // ---- outline operations (every layer in list order unless said)

  void ClearMask();
  // Each layer's mask becomes a copy of its selected elements, or of all
  // its elements when none is selected.
  void CopyToMask();
  // Each layer's outline and mask change places.
  void SwapWithMask();
  // Outlines that mix contours and components lose their components.
  void DecomposeHybrids() { fLayers->DecomposeHybrids(); }
  void DeleteOpenContours() { fLayers->DeleteOpenContours(); }
  // Every layer is decomposed when a component's scale differs between
  // masters, which a variable font cannot express.
  void ConvertVariableComposites();
  // A layer whose outline uses the glyph itself, directly or nested, is
  // cleared: a cycle of components (possible in a damaged font) ends here.
  void FixCompositeRecursion();
  // Every layer binds its components to their glyphs anew.
  void InitCompositeConnections();
  // With aKeepCompatible the layers are converted so that they stay
  // interpolation-compatible; without, every layer converts all its
  // elements and then optimises its contours (tolerance 0.5).
  void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance, bool aKeepCompatible);
  // The selected elements converted alike in every layer.
  void SetAllBezierCurvesSel(const TElementSelection& aElementSelection, TBezierCurve aBezierCurve);
  // Components are decomposed first; single-point contours go afterwards.
  void ForceCubicBezierCurves();
  // Components stay.
  void ForceQuadraticBezierCurves() { SetAllBezierCurves(bcQuadraticTTF, 0.5, true); }
  // The elements of the main outline only; nothing without one.
  void PerformSingleStroke();
  void PerformDoubleStroke();
  void ProcessElementsOutOfBounds() { fLayers->ProcessElementsOutOfBounds(); }
  // Every layer's elements and instructions go.
  void RemoveAllOutlines();

  // ---- automatic attachment

  bool AutoAttach() const { return fAutoAttach; }
  // A different value is stored and enters gsPropertyChanged.
  void SetAutoAttach(bool aValue);
  // A main outline with components and AutoAttach set.
  bool CanAutoAttach() const;
  // Once per attachment pass (gsAutoAttachProcessed, with
  // gsPropertyChanged): with the glyph's anchors locked, positions the
  // members of every layer by the anchors of their glyphs, then evaluates
  // the linked metrics; the anchors are unlocked also when a step raises.
  void DoPositionGlyphMembers();

  // ---- project stream, copies and exchange streams

  // One glyph record of the project stream (section version 10): three
  // offsets from the record's start (end, layers, colour), the change
  // date, name and note (UInt16 BE byte length, UTF-16BE), the tag, type,
  // component count, export options, auto-attach, the six formulas, the
  // layers, the colour layers and the SVG document. Reading checks every
  // offset and length against the stream (EReadError) and ends at the
  // record's end.
  void SaveGlyphToStreamLL14(TStream& aStream);
  void LoadGlyphFromStreamLL14(TStream& aStream, int32_t aVersion);
  // The six formulas LSB, RSB, AW, TSB, BSB, AH (Int32 count, UTF-16LE).
  void SaveExpressionsToStream(TStream& aStream) const;
  void LoadExpressionsFromStream(TStream& aStream);
  // Makes this glyph a copy of aSource (which may belong to another font
  // with the same masters): properties, layers, colour layers on this
  // font's glyphs at the same indexes; the SVG document is appended.
  void AssignLL14(const TGlyphContainer& aSource);
  // The glyph data record for moving a glyph between fonts; the flags
  // choose on reading what is taken over. The position ends at the
  // record's end.
  void SaveGlyphDataToStream(TStream& aStream);
  void LoadGlyphDataFromStream(TStream& aStream, TGlyphPropertyFlags aGlyphPropertyFlags,
                               TMetricsPropertyFlags aMetricsPropertyFlags,
                               TCharacterPropertyFlag aCharacterPropertyFlag);
  // The universal record of the glyph's layer at aBaseLayer with its
  // anchors. Reading creates the master layer when it is missing.
  void SaveInstanceToUniversalStream(TStream& aStream, TBaseLayer* aBaseLayer);
  void LoadInstanceFromUniversalStream(TStream& aStream, TBaseLayer* aBaseLayer, bool aSameFont, double aScale,
                                       TGlyphPropertyFlags aGlyphPropertyFlags,
                                       TMetricsPropertyFlags aMetricsPropertyFlags);

  // ---- older project data

  // One generation-13 outline record into the default master layer; the
  // layer's selection is cleared.
  void LoadGlyphOutlineFromProjectStreamLL13(TStream& aStream, int32_t aVersion);
  // One generation-13 properties record.
  void LoadPropertiesFromStreamLL13(TStream& aStream, int32_t aVersion);

 private:
  friend class TCharacterContainer;
  friend class TFontContainer;

  void SetExpression(std::string& aField, const std::string& aValue);
  TGlyphOpenTypeType OTTypeComplexAt(int32_t aDepth);
  // The preferred code point of code points sorted by value.
  static int32_t PreferredOfSorted(const TCharacterSelection& aCodepoints);

  // What the glyph took as the font's glyph list made it: the glyphs a font
  // declares are a domain its import admits, held by the glyphs and their
  // layers while they live (taken off last, after its own parts are freed).
  TWorkMeter::THolding fHeld{TWorkStep::GlyphLayers};
  TFontContainer* fFontContainer = nullptr;
  std::string fName;
  std::u16string fSortName;
  TGlyphContainerStates fStates;
  int32_t fGlyphIndex = 0;
  int32_t fGlyphReorderIndex = 0;
  std::string fExpressionLSB;
  std::string fExpressionRSB;
  std::string fExpressionAW;
  std::string fExpressionTSB;
  std::string fExpressionBSB;
  std::string fExpressionAH;
  TGlyphContainerFlags fFlags;
  int32_t fReferenceCounter = 0;
  TGlyphOpenTypeType fOTType = gotAuto;
  int32_t fLigaCompCount = 2;
  int32_t fLigaCompCountCalc = 0;
  TGlyphOpenTypeType fOTTypeCalc = gotUnassigned;
  bool fHasValidationIssues = false;
  TGlyphExportOptions fExportOptions{eoAll};
  bool fAutoAttach = false;
  std::string fGlyphNote;
  TDateTime fLastChange = 0;
  int32_t fFallbackCodePoint = -1;
  bool fNameChanged = false;
  uint32_t fScriptEnum = 0;
  bool fScriptEnumCalculated = false;
  TCharacterSelection fCodepoints{TWorkStep::CmapMappings};
  // The preferred code point, and the revision of the code points it was
  // found at (they have stayed sorted since).
  int32_t fPreferredCodePoint = -1;
  uint64_t fPreferredCodePointRevision = UINT64_MAX;
  std::unique_ptr<TGlyphLayers> fLayers;
  std::unique_ptr<TAnchorSelection> fAnchorSelection;
  std::unique_ptr<TColorGlyphs> fColorGlyphs;
  std::unique_ptr<TMemoryStream> fColorSVGDocument;
  std::unique_ptr<TTagObject> fTagObject;
};

}  // namespace quillane
