// TOutlineMetrics: the horizontal and vertical metrics of one glyph layer:
// the advance width and height and the positions of the horizontal and
// vertical origins. Side bearings are never stored: every reading derives
// them from the layer outline's boxes, so setting a side bearing moves the
// outline or changes an advance.
//
// Every setter stores a value and notifies (OnChange) only when it differs
// from the stored one by more than 1e-4. Advances are never set below 0 by
// the setters (VFInc applies its deltas unchecked). The horizontal origin
// stays 0: only Clear and Assign write it, and moving it moves the outline
// instead.
//
// The object also keeps, per metric, the text of an expression that links it
// to other glyphs and the source of that text; evaluating them belongs to
// the linked-metrics code.
//
// LL14 form (little-endian; the end of every layer record of the export
// copy):
//   four Singles: horizontal origin, advance width, vertical origin, advance
//   height (so a copy carries single precision);
//   the expression block: the six texts in the order LSB, RSB, AW, TSB, BSB,
//   AH, each an Int32 count of UTF-16 units and the units, then the six
//   targets in the same order, one byte each.
// Reading passes the stored horizontal origin to MoveHorizontal, stores the
// other three values directly, and reads the expression block only above
// version 5.
// Universal form: six Doubles (LSB, RSB, AW, TSB, BSB, AH) and the
// expression block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "font/glyph/linked_metrics.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseGlyphLayer;
class TGlyphContainer;
class TOutlineBase;

class TOutlineMetrics : public TObjectEx {
  QUILLANE_CLASS(TOutlineMetrics, TObjectExClass)
 public:
  using TChangeEvent = std::function<void(TObjectEx* Sender)>;

  // All numbers 0, the six targets etValue, the six texts empty and valid.
  explicit TOutlineMetrics(TBaseGlyphLayer* aParent) : fParent(aParent) {}
  ~TOutlineMetrics() override;
  TOutlineMetrics(const TOutlineMetrics&) = delete;
  TOutlineMetrics& operator=(const TOutlineMetrics&) = delete;

  TBaseGlyphLayer* Parent() const { return fParent; }
  const TChangeEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }
  // OnChange with the metrics as sender.
  void Changed();

  // ---- values

  double HorizontalOffset() const { return fHorizontalOffset; }
  double VerticalOffset() const { return fVerticalOffset; }
  double ValueAW() const { return fAdvanceWidth; }
  double ValueAH() const { return fAdvanceHeight; }
  double HorDiff() const { return fHorDiff; }
  double LegacyLL13LSB() const { return fLegacyLL13LSB; }
  // Measured on the outline's ink box.
  double ValueLSB() const;
  double ValueRSB() const;
  double ValueTSB() const;
  double ValueBSB() const;
  // Measured on the box of the outline skewed back by the italic angle.
  double ValueLSBSlanted() const;
  double ValueRSBSlanted() const;
  // Rounded to whole units, halves to even.
  int32_t IntValueLSB() const;
  int32_t IntValueRSB() const;
  int32_t IntValueTSB() const;
  int32_t IntValueBSB() const;
  int32_t IntValueAW() const;
  int32_t IntValueAH() const;
  int32_t IntValueLSBSlanted() const;
  int32_t IntValueRSBSlanted() const;
  // The side bearings measured on the point box, as hmtx and vmtx store
  // them.
  int32_t IntValueHmxtLSB() const;
  int32_t IntValueHmxtRSB() const;
  int32_t IntValueHmxtTSB() const;
  int32_t IntValueHmxtBSB() const;
  int32_t PosLSB() const;
  int32_t PosRSB() const;
  int32_t PosTSB() const;
  int32_t PosBSB() const;

  // ---- plain setters

  // The four numbers, the six targets and the six texts; no notification.
  void Assign(const TOutlineMetrics& aSource);
  // The four numbers 0; no notification.
  void Clear();
  void InitAW(double aAW);
  void InitAH(double aAH);
  void SetVerticalOffset(double Value);
  // Moves the layer outline horizontally by x minus the horizontal origin,
  // then notifies; the origin itself stays.
  void MoveHorizontal(double x);

  // ---- side bearings and metrics

  void SetLSBValueLL14(double aLSB);
  void SetRSBValueLL14(int32_t aRSB);
  void SetTSBValueLL14(int32_t aTSB);
  void SetBSBValueLL14(int32_t aBSB);
  void InitSB(int32_t aLSB, int32_t aRSB);
  // With aPropagate the components that use this glyph move the other way,
  // so that the composites look unchanged.
  void InitMetrics(double aLSB, double aAW, bool aPropagate);
  void InitMetricsLL13(double aLSB, double aAW);
  void InitHmtxMetrics(double aLSB, double aAW);
  void InitVerticalMetrics(double aTSB, double aAH);
  void InitVerticalMetricsOffset(double aOffset, double aAH);
  void InitVerticalMetricsOrigin(double aVertOrigin, double aVertWidth);
  // Moves the outline back to the left side bearing an older project or
  // hmtx gave when it differs by more than half a unit.
  void FixLSB();
  void VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset, double aDeltaVerAdvHgt);
  bool EqualHorizontal(const TOutlineMetrics& aOther) const;
  bool EqualHorizontalSlanted(const TOutlineMetrics& aOther) const;

  // ---- expression texts and their sources

  TExpressionTarget TargetLSB() const { return fTargetLSB; }
  TExpressionTarget TargetRSB() const { return fTargetRSB; }
  TExpressionTarget TargetAW() const { return fTargetAW; }
  TExpressionTarget TargetTSB() const { return fTargetTSB; }
  TExpressionTarget TargetBSB() const { return fTargetBSB; }
  TExpressionTarget TargetAH() const { return fTargetAH; }
  // A different target is stored (etReset as etValue) and notifies.
  void SetTargetLSB(TExpressionTarget aValue) { SetTarget(fTargetLSB, aValue); }
  void SetTargetRSB(TExpressionTarget aValue) { SetTarget(fTargetRSB, aValue); }
  void SetTargetAW(TExpressionTarget aValue) { SetTarget(fTargetAW, aValue); }
  void SetTargetTSB(TExpressionTarget aValue) { SetTarget(fTargetTSB, aValue); }
  void SetTargetBSB(TExpressionTarget aValue) { SetTarget(fTargetBSB, aValue); }
  void SetTargetAH(TExpressionTarget aValue) { SetTarget(fTargetAH, aValue); }
  const std::string& ExpressionLSB() const { return fExpressionLSB; }
  const std::string& ExpressionRSB() const { return fExpressionRSB; }
  const std::string& ExpressionAW() const { return fExpressionAW; }
  const std::string& ExpressionTSB() const { return fExpressionTSB; }
  const std::string& ExpressionBSB() const { return fExpressionBSB; }
  const std::string& ExpressionAH() const { return fExpressionAH; }
  // Trimmed of blanks and control characters at both ends; a different
  // text is stored and notifies.
  void SetExpressionLSB(const std::string& aValue) { SetExpression(fExpressionLSB, aValue); }
  void SetExpressionRSB(const std::string& aValue) { SetExpression(fExpressionRSB, aValue); }
  void SetExpressionAW(const std::string& aValue) { SetExpression(fExpressionAW, aValue); }
  void SetExpressionTSB(const std::string& aValue) { SetExpression(fExpressionTSB, aValue); }
  void SetExpressionBSB(const std::string& aValue) { SetExpression(fExpressionBSB, aValue); }
  void SetExpressionAH(const std::string& aValue) { SetExpression(fExpressionAH, aValue); }
  bool ExpressionValidLSB() const { return fExpressionValidLSB; }
  bool ExpressionValidRSB() const { return fExpressionValidRSB; }
  bool ExpressionValidAW() const { return fExpressionValidAW; }
  bool ExpressionValidTSB() const { return fExpressionValidTSB; }
  bool ExpressionValidBSB() const { return fExpressionValidBSB; }
  bool ExpressionValidAH() const { return fExpressionValidAH; }
  // Empties the six layer texts; the targets stay.
  void ClearExpressions();
  // The metric's text chosen by its target (the glyph's for etGlyph, the
  // layer's for etLayer; none for any other target) is exactly "base()":
  // the metric follows the glyph's base component.
  bool UseBaseLeft() const;
  bool UseBaseWidth() const;
  // Also true when both the left side and the width follow the base.
  bool UseBaseRight() const;
  // Evaluates the linked-metric formulas in the order LSB, RSB, AW, TSB,
  // BSB, AH (a metric targeted etGlyph takes the glyph's text, etLayer the
  // layer's own) and applies each valid result at once. Every validity
  // flag becomes true first; a failed formula leaves its metric as it was
  // and its flag false. With texts for both side bearings the advance
  // width is not evaluated (invalid), likewise the advance height with
  // both vertical bearings.
  void UpdateLinkedMetrics();
  // UpdateLinkedMetrics, then every invalid metric becomes a plain value
  // (target etValue); its text stays.
  void ClearInvalidExpressions();
  // The evaluator's callback: answers "lsb(a)", "base()", "comp(acute)",
  // "snap(xheight)", "bl(o)", "self()" and the like for this layer.
  void ResolveLinkedMetric(TBasicExpression* aSender, TExpressionDestination aDestination,
                           const std::string& aFunction, const std::vector<std::string>& aParams, bool& aValid,
                           double& aValue);

  // ---- streams

  void SaveToStreamLL14(TStream& aStream) const;
  void LoadFromStreamLL14(TStream& aStream, int32_t aVersion);
  void SaveToUniversalStream(TStream& aStream) const;
  void LoadFromUniversalStream(TStream& aStream, double aScale, TGlyphPropertyFlags aGlyphPropertyFlags,
                               TMetricsPropertyFlags aMetricsPropertyFlags);

 private:
  TOutlineBase* Outline() const;
  TDoubleRect InkBox() const;
  TDoubleRect PointBox() const;
  TDoubleRect SlantedBox() const;
  // The font moves the components that place this glyph by aDiffX.
  void MoveCompositeMembers(double aDiffX) const;
  void SetTarget(TExpressionTarget& aField, TExpressionTarget aValue);
  void SetExpression(std::string& aField, const std::string& aValue);
  bool UsesBase(TExpressionTarget aTarget, const std::string& aLayerText,
                const std::string& (TGlyphContainer::*aGlyphText)() const) const;
  void SaveExpressions(TStream& aStream) const;
  // Reads the six texts and the six targets; an unknown target raises
  // EReadError.
  void ReadExpressions(TStream& aStream, std::string (&aTexts)[6], TExpressionTarget (&aTargets)[6]) const;
  // Takes the six expression texts and targets (LSB, RSB, AW, TSB, BSB, AH).
  void TakeExpressions(std::string (&aTexts)[6], const TExpressionTarget (&aTargets)[6]);

  TBaseGlyphLayer* fParent = nullptr;
  TChangeEvent fOnChange;
  double fHorizontalOffset = 0;
  double fAdvanceWidth = 0;
  double fVerticalOffset = 0;
  double fAdvanceHeight = 0;
  TExpressionTarget fTargetLSB = etValue;
  TExpressionTarget fTargetRSB = etValue;
  TExpressionTarget fTargetAW = etValue;
  TExpressionTarget fTargetTSB = etValue;
  TExpressionTarget fTargetBSB = etValue;
  TExpressionTarget fTargetAH = etValue;
  std::string fExpressionLSB;
  std::string fExpressionRSB;
  std::string fExpressionAW;
  std::string fExpressionTSB;
  std::string fExpressionBSB;
  std::string fExpressionAH;
  bool fExpressionValidLSB = true;
  bool fExpressionValidRSB = true;
  bool fExpressionValidAW = true;
  bool fExpressionValidTSB = true;
  bool fExpressionValidBSB = true;
  bool fExpressionValidAH = true;
  double fLegacyLL13LSB = 0;
  double fHorDiff = 0;
};

}  // namespace quillane
