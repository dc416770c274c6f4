// TBaseGlyphLayer: what every drawing layer of a glyph has in common: its
// outline and metrics (held together in a TOutlineData), the editor
// selection with its cached boxes, the cached outline issues, a set of state
// flags and a colour tag. The layer turns changes of its outline, metrics
// and selection into invalidations (what exactly depends on the layer kind,
// layer_kinds.h) and offers the layer-level operations the font, the layout
// code and the exporters call: copying, decomposing and cleaning the
// outline, overlap removal, drawing, hit tests of the colour layers and the
// TrueType glyph record.
//
// Change notices: the main (and mask) outline calls OutlineChanged with the
// outline as sender, the metrics call MetricsChanged, the selection and the
// selection boxes call SelectionChanged. A layer's states accumulate until
// its layer set resets them.
//
// Drawing goes through the glyph painter (IGlyphPainter): the built-in one
// (glyph_drawing.h) unless another is installed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/glyph/glyph_tags.h"
#include "font/glyph/layer_selection.h"
#include "font/glyph/outline_issues.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/font_records.h"
#include "rtl/enum_set.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseGlyphLayer;
class TBaseLayer;
class TBitmap32;
class TCairoCanvas;
class TColorGlyphs;
class TContour;
class TFontContainer;
class TGlyphContainer;
class TGlyphLayers;
class TOutlineBase;
struct TOutlinePositionScaleTransformData;

enum TLayerState : uint8_t {
  lsSelectionChanged,
  lsOutlineChanged,
  lsUndoRedo,
  lsCustom,
  lsRemoveHinting,
  lsHasMemberRemoveHinting,
  lsInterpolating
};
using TLayerStates = TEnumSet<TLayerState>;

// The painters the layers and colour layers draw through (outline drawing,
// colour layers, SVG documents, off-screen bitmaps).
class IGlyphPainter {
 public:
  virtual ~IGlyphPainter() = default;
  virtual void DrawOutline(TCairoCanvas& aCanvas, TOutlineBase& aOutline, const TOutlineDrawOptions& aOptions,
                           const TOutlinePositionScaleTransformData& aTransform) = 0;
  virtual void DrawColorGlyphs(TCairoCanvas& aCanvas, TColorGlyphs& aColorGlyphs, const TOutlineDrawOptions& aOptions,
                               const TOutlinePositionScaleTransformData& aTransform, int32_t aPaletteIndex) = 0;
  virtual void DrawSvgDocument(TCairoCanvas& aCanvas, TGlyphContainer& aGlyph, const TOutlineDrawOptions& aOptions,
                               const TOutlinePositionScaleTransformData& aTransform, int32_t aUnitsPerEm) = 0;
  virtual void DrawLayerOnBitmap(TBitmap32& aBitmap, TBaseGlyphLayer& aLayer, const TOutlineDrawOptions& aOptions,
                                 const TOutlinePositionScaleTransformData& aTransform) = 0;
};

// The installed painter, else the built-in one.
IGlyphPainter& GlyphPainter();
// Installs a painter (nullptr removes it); the caller keeps it alive.
void SetGlyphPainter(IGlyphPainter* aPainter);

struct TOutlineSelectionInfo {
  int32_t NumberOfColorGlyphs = 0;
  int32_t NumberOfComponents = 0;
  int32_t NumberOfConctours = 0;
  int32_t NumberOfPoints = 0;
  void Init() { NumberOfColorGlyphs = NumberOfComponents = NumberOfConctours = NumberOfPoints = 0; }
};

// An outline with its metrics. The outline's change event goes to the
// owner's OutlineChanged, the metrics' to its MetricsChanged.
class TOutlineData : public TObjectEx {
  QUILLANE_CLASS(TOutlineData, TObjectExClass)
 public:
  explicit TOutlineData(TBaseGlyphLayer* aOwner);
  ~TOutlineData() override;
  TOutlineData(const TOutlineData&) = delete;
  TOutlineData& operator=(const TOutlineData&) = delete;

  TBaseGlyphLayer* Owner() const { return fOwner; }
  TOutlineBase& Outline() const { return *fOutline; }
  TOutlineMetrics& Metrics() const { return *fMetrics; }
  // Unwires and frees the outline; until a new one is set, Outline must
  // not be read.
  void FreeOutline();
  bool HasOutline() const { return fOutline != nullptr; }
  // Exchanges the outline objects of two records; the metrics stay.
  void SwapOutline(TOutlineData& aOther) { fOutline.swap(aOther.fOutline); }
  void CreateOutlineSimple() {}
  void CreateOutlineComposite() {}

  void SaveToUniversalStream(TStream& aStream) const;
  // The outline's universal form; the hinting goes unless aSameFont.
  void LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale);

 private:
  TBaseGlyphLayer* fOwner = nullptr;
  std::unique_ptr<TOutlineBase> fOutline;
  std::unique_ptr<TOutlineMetrics> fMetrics;
};

class TBaseGlyphLayer : public TObjectEx {
  QUILLANE_CLASS(TBaseGlyphLayer, TObjectExClass)
 public:
  explicit TBaseGlyphLayer(TGlyphLayers* aOwner);
  ~TBaseGlyphLayer() override;
  TBaseGlyphLayer(const TBaseGlyphLayer&) = delete;
  TBaseGlyphLayer& operator=(const TBaseGlyphLayer&) = delete;

  TGlyphLayers* Owner() const { return fOwner; }
  TOutlineData& Main() const { return *fMain; }
  TOutlineBase& Outline() const { return fMain->Outline(); }
  TOutlineMetrics& Metrics() const { return fMain->Metrics(); }
  TGlyphContainer* GetGlyph() const;
  TFontContainer* GetFontContainer() const;
  // The glyph's index, -1 without a glyph.
  int32_t GlyphIndex() const;
  // The base layer's name.
  std::string DisplayName() const;
  // The base layer is a primary or intermediate master.
  bool IsMaster() const;
  TLayerStates States() const { return fStates; }
  void SetStates(TLayerStates aStates) { fStates = aStates; }
  // States := (States + aEnter) - aLeave.
  void DoStateChange(TLayerStates aEnter, TLayerStates aLeave) { fStates = (fStates | aEnter) - aLeave; }
  void MarkForUndoRedo() { fStates.Include(lsUndoRedo); }
  TTagObject& TagObject() const { return *fTagObject; }
  // The selection, its boxes and the issues are made at their first use: a
  // font read from a file holds a layer per glyph and master that most
  // never need them.
  TSelectionBoundingBoxes& SelectionBoundingBoxes() const;
  TOutlineIssues& Issues() const;
  // The layer's own selection (Selection may answer another layer's).
  TGlyphLayerSelection& OwnSelection() const;
  // The next read recomputes them; nothing to do before their first use.
  void InvalidateSelectionBoundingBoxes() const;
  void InvalidateIssues() const;

  // ---- the operations the layer kinds fill in

  // The design-space layer this glyph layer stands at.
  virtual TBaseLayer* BaseLayer() const = 0;
  virtual void OutlineChanged(TObjectEx* Sender) = 0;
  virtual void MetricsChanged() = 0;
  virtual void SelectionChanged(TObjectEx* Sender) = 0;
  // The selection that applies to this layer.
  virtual TGlyphLayerSelection& Selection() = 0;
  // The tag object, the main outline and the metrics, each in its
  // universal form.
  virtual void SaveToUniversalStream(TStream& aStream);

  // ---- selection modes (kept by the selection)

  TElementSelectionMode SelectionMode() { return Selection().SelectionModeForw(); }
  // A new mode: smElement puts the contour mode to csmResize, smPoint the
  // point mode to psmMove.
  void SetSelectionMode(TElementSelectionMode aValue);
  TContourSelectionMode ContourSelectionMode() { return Selection().ContourSelectionModeForw(); }
  // Switching to csmRotateAndSkew first puts the layer set's control points
  // back on the contours.
  void SetContourSelectionMode(TContourSelectionMode aValue);
  TPointSelectionMode PointSelectionMode() { return Selection().PointSelectionMode(); }
  void SetPointSelectionMode(TPointSelectionMode aValue) { Selection().SetPointSelectionMode(aValue); }
  // Clears the point selection when a selected point no longer exists, the
  // element selection when a selected element no longer exists.
  void PreventSelectionOutOfBounds();
  TOutlineSelectionInfo GetSelectionInfo();

  // ---- copying

  // The outline and metrics become copies of aSource's; then the layer set
  // drops its interpolator and its compatibility results.
  void CopyFrom(TBaseGlyphLayer& aSource);
  // Nothing for the layer itself; aSource nullptr clears the outline; else
  // the outline takes aSource's with its component connections, decomposed
  // when asked, and the metrics when asked.
  void Duplicate_C222(TBaseGlyphLayer* aSource, bool aDecomposeComposite, bool aIncludeMetrics);
  // Duplicate_C222 of the default master layer with its metrics.
  void DuplicateDefaultOutline_C111();

  // ---- outline operations (the outline's, Boolean results passed on)

  void Decompose(const TElementSelection& aSelectionIn, TElementSelection& aSelectionOut);
  void Decompose();
  void DecomposeHybrids();
  void ProcessElementsOutOfBounds();
  void FlattenComponents();
  bool ForceSupportedComponents();
  void InitCompositeConnections();
  bool CorrectContourDirections();
  bool FixDuplicateKnots();
  bool RemoveContoursWithOneAndTwoPoints();
  bool RemoveDuplicateComponents();
  bool RemoveDuplicateContours();
  bool RemoveDuplicateElements();
  bool RemoveEmptyComponents();
  bool RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                             double aMaximumRedundantOnCurvePointDistance,
                             double aMaximumRedundantOffCurvePointDistance);
  bool AddOnCurveExtremes(bool aLocal);
  bool DeleteOpenContours();
  bool DeleteSinglePointContours();
  void ResetComposites();
  // The placeholder box of a missing glyph, then both side bearings
  // aBearings.
  void AddMissingGlyphOutlines(int32_t aWidth, int32_t aHeight, int32_t aThickness, int32_t aBearings);
  // Clears the outline when it uses the layer's own glyph, directly or
  // through other glyphs' components: a cycle of components (possible in a
  // damaged font) is broken here.
  void FixCompositeRecursion();
  // Moves the outline by the difference hmtx recorded, then the components
  // by theirs.
  void ProcessHorDiff();

  // ---- hit tests and boxes

  bool OutlineAtPos(const TCoordinatePoint& aPos);
  bool GlyphInContour(const TContour& aContour);
  // The colour layers under aPos, the last drawn first; aGlyphs (when
  // given) receives their positions.
  bool ColorGlyphAtPos(const TCoordinatePoint& aPos, TElementSelection* aGlyphs);
  bool ColorGlyphInContour(const TContour& aContour, TElementSelection* aGlyphs);
  // The colour layers whose ink box lies wholly inside aRect.
  bool ColorGlyphInRectangle(const TDoubleRect& aRect, TElementSelection* aGlyphs);
  // The box of what a draw mode shows: the colour layers, the outline's ink
  // box, or else from x 0 to the advance width between the font's WinDescent
  // and WinAscent at this layer.
  TDoubleRect BoundingBoxByMode(TGlyphDrawMode aMode);
  std::string OutlineTypeString() const;
  // A colour layer's glyph has, at this layer's place, another horizontal
  // origin or rounded advance width than this layer.
  bool HasColorMetricsIssues();
  // The point box or the rounded metrics leave a reasonable range: beyond
  // the 16-bit coordinates, 0.9 em beyond the font's Windows ascent or
  // descent, side bearings below -0.9 em on an advance above 0.1 em, an
  // advance more than an em wider than the box, or no advance for a
  // character that needs one (marks excepted). Limits themselves pass.
  bool HasOutlineMetricsIssues();

  // ---- overlaps

  // Only when the outline issues list overlapping contours: unites all
  // elements and removes the hinting (also when uniting failed).
  void RemoveOverlap();
  // Combines the contours of the selected paths with the boolean operation.
  // Raises FontException while the boolean operations are not available.
  void ContoursOperation(TElementSelection& aSelection, TMSIOperation aOperation, int32_t aTimeout);

  // ---- drawing (through the glyph painter)

  void DrawOnBitmap(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                    const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData);
  void DrawAlpha(TBitmap32& aBitmap, const TOutlineDrawOptions& aOutlineDrawOptions,
                 const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData);
  // Draws the layer into aDestRect of aTarget through a bitmap of the
  // rectangle's size, with the origin taken relative to the rectangle; the
  // pixels of aTarget outside the rectangle stay as they are, and so do
  // those under the glyph unless the options fill the background.
  void DrawCanvas(TBitmap32& aTarget, const TRect& aDestRect, const TOutlineDrawOptions& aOutlineDrawOptions,
                  const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData);

  // ---- output

  // The TrueType glyph record. The overlap bit is set when aCalcOverlap (the
  // application's FontExportCalcOverlap setting, passed in by the exporter)
  // and the outline issues list intersecting elements.
  void SaveToStreamTTF(TStream& StreamData, bool aIncludeHinting, bool aCalcOverlap = false);
  void SaveOutlineToStream(TStream& aStream) const;
  // The outline stream of that version, then the selection is cleared.
  void LoadOutlineFromStream(TStream& aStream, int32_t aVersion);

 protected:
  // The tag object reports a change: the glyph learns that a tag property
  // changed.
  void TagChanged();

 private:
  TGlyphLayers* fOwner = nullptr;
  std::unique_ptr<TOutlineData> fMain;
  mutable std::unique_ptr<TGlyphLayerSelection> fSelection;
  mutable std::unique_ptr<TSelectionBoundingBoxes> fSelectionBoundingBoxes;
  mutable std::unique_ptr<TOutlineIssues> fIssues;
  TLayerStates fStates;
  std::unique_ptr<TTagObject> fTagObject;
};

}  // namespace quillane
