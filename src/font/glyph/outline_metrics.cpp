/*
 * Turns an outline's boxes and four stored numbers into side bearings, and turns requested side
 * bearings back into outline moves or new advances. Readings go through the parent layer to the
 * outline and measure a box against the origins. Setters work out the gap between the wanted and
 * the measured bearing, then hand it to MoveHorizontal, SetVerticalOffset, InitAW or InitAH, which
 * notify through Changed. Since measurements depend on the outline, it must be in place before a
 * bearing is set. The stream methods share one expression block, whose order of texts and targets
 * must match on both sides.
 */
#include "font/glyph/outline_metrics.h"

#include <cmath>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour_types.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// Compares against the stored value, so a run of steps that each stay within the tolerance is
// dropped one by one and does not add up.
bool Differs(double a, double b) { return !SameValueCoarse(a, b); }

}  // namespace

TOutlineMetrics::~TOutlineMetrics() { fOnChange = nullptr; }

void TOutlineMetrics::Changed() {
  // The handler runs inside the setter. In a setter with several steps it can see a half-finished
  // state, for instance a new vertical origin with the old advance height.
  if (fOnChange) fOnChange(this);
}

// ---- boxes

TOutlineBase* TOutlineMetrics::Outline() const { return fParent != nullptr ? &fParent->Outline() : nullptr; }

// Nothing is cached here: a bearing read after a move asks the outline again. Without a parent a
// default box is measured instead.
TDoubleRect TOutlineMetrics::InkBox() const {
  TOutlineBase* outline = Outline();
  return outline != nullptr ? outline->BoundingBoxInk() : TDoubleRect{};
}

TDoubleRect TOutlineMetrics::PointBox() const {
  TOutlineBase* outline = Outline();
  return outline != nullptr ? outline->BoundingBox() : TDoubleRect{};
}

TDoubleRect TOutlineMetrics::SlantedBox() const {
  TOutlineBase* outline = Outline();
  return outline != nullptr ? outline->BoundingBoxRevSlanted() : TDoubleRect{};
}

// ---- values

double TOutlineMetrics::ValueLSB() const { return InkBox().Left - fHorizontalOffset; }
// With the left bearing this keeps LSB + ink width + RSB = advance width: origin 0, advance 500
// and ink from 50 to 450 give 50 + 400 + 50.
double TOutlineMetrics::ValueRSB() const { return fHorizontalOffset + fAdvanceWidth - InkBox().Right; }
// Bottom is the upper edge of the ink here, as y grows upwards: vertical origin 800 and Bottom 700
// give 100.
double TOutlineMetrics::ValueTSB() const { return fVerticalOffset - InkBox().Bottom; }
// The lower edge of the advance is origin minus height. With origin 800, height 1000 and Top 0 the
// bearing is 200.
double TOutlineMetrics::ValueBSB() const { return fAdvanceHeight - fVerticalOffset + InkBox().Top; }
double TOutlineMetrics::ValueLSBSlanted() const { return SlantedBox().Left - fHorizontalOffset; }
double TOutlineMetrics::ValueRSBSlanted() const { return fHorizontalOffset + fAdvanceWidth - SlantedBox().Right; }

// Each reading is rounded by itself, so the rounded parts need not add up: 10.4 + 400.2 + 20.4 is
// 431, but the rounded parts give 430.
int32_t TOutlineMetrics::IntValueLSB() const { return RoundToInt(ValueLSB()); }
int32_t TOutlineMetrics::IntValueRSB() const { return RoundToInt(ValueRSB()); }
int32_t TOutlineMetrics::IntValueTSB() const { return RoundToInt(ValueTSB()); }
int32_t TOutlineMetrics::IntValueBSB() const { return RoundToInt(ValueBSB()); }
int32_t TOutlineMetrics::IntValueAW() const { return RoundToInt(fAdvanceWidth); }
int32_t TOutlineMetrics::IntValueAH() const { return RoundToInt(fAdvanceHeight); }
int32_t TOutlineMetrics::IntValueLSBSlanted() const { return RoundToInt(ValueLSBSlanted()); }
int32_t TOutlineMetrics::IntValueRSBSlanted() const { return RoundToInt(ValueRSBSlanted()); }
int32_t TOutlineMetrics::IntValueHmxtLSB() const { return RoundToInt(PointBox().Left - fHorizontalOffset); }

int32_t TOutlineMetrics::IntValueHmxtRSB() const {
  return RoundToInt(fHorizontalOffset + fAdvanceWidth - PointBox().Right);
}

int32_t TOutlineMetrics::IntValueHmxtTSB() const { return RoundToInt(fVerticalOffset - PointBox().Bottom); }

int32_t TOutlineMetrics::IntValueHmxtBSB() const {
  return RoundToInt(fAdvanceHeight - fVerticalOffset + PointBox().Top);
}

int32_t TOutlineMetrics::PosLSB() const { return RoundToInt(fHorizontalOffset); }
int32_t TOutlineMetrics::PosRSB() const { return RoundToInt(fHorizontalOffset + fAdvanceWidth); }
int32_t TOutlineMetrics::PosTSB() const { return RoundToInt(fVerticalOffset); }
int32_t TOutlineMetrics::PosBSB() const { return RoundToInt(fVerticalOffset - fAdvanceHeight); }

// ---- plain setters

void TOutlineMetrics::Assign(const TOutlineMetrics& aSource) {
  if (&aSource == this) return;
  // The outline, parent, handler, validity flags, fLegacyLL13LSB and fHorDiff are left alone, so
  // bearings read afterwards measure this layer's own outline against the copied numbers.
  fHorizontalOffset = aSource.fHorizontalOffset;
  fAdvanceWidth = aSource.fAdvanceWidth;
  fVerticalOffset = aSource.fVerticalOffset;
  fAdvanceHeight = aSource.fAdvanceHeight;
  fTargetLSB = aSource.fTargetLSB;
  fTargetRSB = aSource.fTargetRSB;
  fTargetAW = aSource.fTargetAW;
  fTargetTSB = aSource.fTargetTSB;
  fTargetBSB = aSource.fTargetBSB;
  fTargetAH = aSource.fTargetAH;
  fExpressionLSB = aSource.fExpressionLSB;
  fExpressionRSB = aSource.fExpressionRSB;
  fExpressionAW = aSource.fExpressionAW;
  fExpressionTSB = aSource.fExpressionTSB;
  fExpressionBSB = aSource.fExpressionBSB;
  fExpressionAH = aSource.fExpressionAH;
}

// Targets, texts and the outline stay as they are.
void TOutlineMetrics::Clear() {
  fHorizontalOffset = 0;
  fAdvanceWidth = 0;
  fVerticalOffset = 0;
  fAdvanceHeight = 0;
}

void TOutlineMetrics::InitAW(double aAW) {
  // Clamping comes before the comparison, so a negative width on an advance that is already 0
  // neither stores nor notifies.
  const double value = aAW < 0 ? 0.0 : aAW;
  if (!Differs(value, fAdvanceWidth)) return;
  fAdvanceWidth = value;
  Changed();
}

void TOutlineMetrics::InitAH(double aAH) {
  const double value = aAH < 0 ? 0.0 : aAH;
  if (!Differs(value, fAdvanceHeight)) return;
  fAdvanceHeight = value;
  Changed();
}

void TOutlineMetrics::SetVerticalOffset(double Value) {
  // Unlike the horizontal origin this one is really stored: the outline stays put and the top and
  // bottom bearings change.
  if (!Differs(Value, fVerticalOffset)) return;
  fVerticalOffset = Value;
  Changed();
}

void TOutlineMetrics::MoveHorizontal(double x) {
  if (!Differs(x, fHorizontalOffset)) return;
  // The origin is not updated, so the call is not idempotent: with origin 0, MoveHorizontal(30)
  // twice shifts the outline by 60.
  if (TOutlineBase* outline = Outline()) outline->MoveOutline(x - fHorizontalOffset, 0);
  Changed();
}

void TOutlineMetrics::MoveCompositeMembers(double aDiffX) const {
  TGlyphContainer* glyph = fParent != nullptr ? fParent->GetGlyph() : nullptr;
  if (glyph != nullptr) glyph->FontContainer()->MoveCompositeMembers(glyph, aDiffX);
}

// ---- side bearings and metrics

void TOutlineMetrics::SetLSBValueLL14(double aLSB) {
  // Measured before the move, because the move changes the box. With a slanted left edge at 40, a
  // bearing of 50 gives d = 10: the outline moves by 10 and an advance of 500 becomes 510, which
  // keeps the right bearing.
  const double d = aLSB - ValueLSBSlanted();
  MoveHorizontal(d);
  InitAW(fAdvanceWidth + d);
  Changed();
}

void TOutlineMetrics::SetRSBValueLL14(int32_t aRSB) {
  // The outline stays and the advance absorbs the change: left bearing 50, box width 400 and aRSB
  // 30 give 480. A negative sum is clamped to 0 by InitAW.
  InitAW(ValueLSBSlanted() + RectWidth(SlantedBox()) + aRSB);
}

void TOutlineMetrics::SetTSBValueLL14(int32_t aTSB) {
  // Origin and height grow by the same d, so the bottom edge of the advance stays in place, except
  // that the height loses its fraction by being rounded first.
  const double d = aTSB - ValueTSB();
  SetVerticalOffset(fVerticalOffset + d);
  InitAH(IntValueAH() + d);
}

void TOutlineMetrics::SetBSBValueLL14(int32_t aBSB) {
  const double d = aBSB - ValueBSB();
  InitAH(IntValueAH() + d);
}

void TOutlineMetrics::InitSB(int32_t aLSB, int32_t aRSB) {
  SetLSBValueLL14(aLSB);
  // Replaces the advance that SetLSBValueLL14 has just adjusted.
  InitAW(aLSB + RectWidth(InkBox()) + aRSB);
}

void TOutlineMetrics::InitMetrics(double aLSB, double aAW, bool aPropagate) {
  const double d = aLSB - InkBox().Left;
  if (Differs(d, 0)) {
    MoveHorizontal(d);
    // Opposite sign to the outline: if the glyph moves right by 10, components placing it move
    // left by 10.
    if (aPropagate) MoveCompositeMembers(-d);
  }
  // The advance is taken as given and not shifted by d, so the right bearing takes up the
  // difference.
  InitAW(aAW);
}

void TOutlineMetrics::InitMetricsLL13(double aLSB, double aAW) {
  // Only remembers the wanted bearing; the outline does not move until FixLSB.
  fLegacyLL13LSB = aLSB;
  InitAW(aAW);
}

void TOutlineMetrics::InitHmtxMetrics(double aLSB, double aAW) {
  // Records the gap to the point box as it is now, without moving anything. Later outline changes
  // do not update it.
  fHorDiff = aLSB - PointBox().Left;
  InitAW(aAW);
}

void TOutlineMetrics::InitVerticalMetrics(double aTSB, double aAH) {
  const double d = aTSB - ValueTSB();
  SetVerticalOffset(fVerticalOffset + d);
  InitAH(aAH);
}

void TOutlineMetrics::InitVerticalMetricsOffset(double aOffset, double aAH) {
  // aOffset is the lower edge of the advance: -200 with height 1000 puts the origin at 800.
  SetVerticalOffset(aOffset + aAH);
  InitAH(aAH);
}

void TOutlineMetrics::InitVerticalMetricsOrigin(double aVertOrigin, double aVertWidth) {
  InitVerticalMetricsOffset(aVertOrigin, aVertWidth);
}

void TOutlineMetrics::FixLSB() {
  // Needs InitMetricsLL13 first: fLegacyLL13LSB is otherwise 0 and the ink would be moved to left
  // edge 0. A gap of 0.4 is left alone, a gap of 2 is closed, and the advance stays.
  const double d = fLegacyLL13LSB - InkBox().Left;
  if (std::fabs(d) <= 0.5) return;
  MoveHorizontal(d);
  MoveCompositeMembers(-d);
}

void TOutlineMetrics::VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset,
                            double aDeltaVerAdvHgt) {
  // Adding the origin cancels the subtraction in MoveHorizontal, so the outline shifts by exactly
  // the delta.
  MoveHorizontal(fHorizontalOffset + aDeltaHorOffset);
  fAdvanceWidth += aDeltaHorAdvWth;
  fVerticalOffset += aDeltaVerOffset;
  fAdvanceHeight += aDeltaVerAdvHgt;
}

bool TOutlineMetrics::EqualHorizontal(const TOutlineMetrics& aOther) const {
  // Compares whole units, so widths 499.6 and 500.4 count as equal.
  return IntValueLSB() == aOther.IntValueLSB() && IntValueAW() == aOther.IntValueAW();
}

bool TOutlineMetrics::EqualHorizontalSlanted(const TOutlineMetrics& aOther) const {
  return IntValueLSBSlanted() == aOther.IntValueLSBSlanted() && IntValueAW() == aOther.IntValueAW();
}

// ---- expressions

void TOutlineMetrics::SetTarget(TExpressionTarget& aField, TExpressionTarget aValue) {
  // The test uses the value before etReset is replaced, so etReset on a field already at etValue
  // still notifies.
  if (aValue == aField) return;
  aField = aValue == etReset ? etValue : aValue;
  Changed();
}

void TOutlineMetrics::SetExpression(std::string& aField, const std::string& aValue) {
  // Trimming before the comparison means added blanks are no change, and it lets UsesBase match
  // "base()" exactly.
  std::string text = Trim(aValue);
  if (text == aField) return;
  aField = std::move(text);
  Changed();
}

void TOutlineMetrics::ClearExpressions() {
  fExpressionLSB.clear();
  fExpressionRSB.clear();
  fExpressionAW.clear();
  fExpressionTSB.clear();
  fExpressionBSB.clear();
  fExpressionAH.clear();
}

bool TOutlineMetrics::UsesBase(TExpressionTarget aTarget, const std::string& aLayerText,
                               const std::string& (TGlyphContainer::*aGlyphText)() const) const {
  // An exact match: a longer formula such as "base()+10" does not count.
  if (aTarget == etLayer) return aLayerText == "base()";
  if (aTarget != etGlyph) return false;
  const TGlyphContainer* glyph = fParent != nullptr ? fParent->GetGlyph() : nullptr;
  return glyph != nullptr && (glyph->*aGlyphText)() == "base()";
}

bool TOutlineMetrics::UseBaseLeft() const {
  return UsesBase(fTargetLSB, fExpressionLSB, &TGlyphContainer::ExpressionLSB);
}

bool TOutlineMetrics::UseBaseWidth() const {
  return UsesBase(fTargetAW, fExpressionAW, &TGlyphContainer::ExpressionAW);
}

bool TOutlineMetrics::UseBaseRight() const {
  return UsesBase(fTargetRSB, fExpressionRSB, &TGlyphContainer::ExpressionRSB) || (UseBaseLeft() && UseBaseWidth());
}

// ---- streams

void TOutlineMetrics::SaveExpressions(TStream& aStream) const {
  // All texts come before the targets. ReadExpressions and TakeExpressions rely on this same
  // order, so the three must change together.
  for (const std::string* text : {&fExpressionLSB, &fExpressionRSB, &fExpressionAW, &fExpressionTSB,
                                  &fExpressionBSB, &fExpressionAH}) {
    WriteUnicodeString(aStream, *text);
  }
  for (TExpressionTarget target : {fTargetLSB, fTargetRSB, fTargetAW, fTargetTSB, fTargetBSB, fTargetAH}) {
    WriteUInt8(aStream, target);
  }
}

void TOutlineMetrics::ReadExpressions(TStream& aStream, std::string (&aTexts)[6],
                                      TExpressionTarget (&aTargets)[6]) const {
  // Fills the caller's arrays and not the members, so a failure part way leaves the stored
  // expressions untouched.
  for (std::string& text : aTexts) text = ReadUnicodeString(aStream);
  for (TExpressionTarget& target : aTargets) {
    const uint8_t value = ReadUInt8(aStream);
    if (value > etReset) throw EReadError("The stored metrics name an unknown expression source");
    target = static_cast<TExpressionTarget>(value);
  }
}

void TOutlineMetrics::SaveToStreamLL14(TStream& aStream) const {
  WriteSingle(aStream, static_cast<float>(fHorizontalOffset));
  WriteSingle(aStream, static_cast<float>(fAdvanceWidth));
  WriteSingle(aStream, static_cast<float>(fVerticalOffset));
  WriteSingle(aStream, static_cast<float>(fAdvanceHeight));
  SaveExpressions(aStream);
}

void TOutlineMetrics::LoadFromStreamLL14(TStream& aStream, int32_t aVersion) {
  // 16 bytes are the four Singles; the expression block is not covered by this check.
  if (aStream.Size() - aStream.Position() < 16) throw EReadError("The stored metrics are cut short");
  double values[4]{};
  // The four numbers are read and checked before the first one is applied.
  for (double& value : values) value = CheckedContourCoordinate(ReadSingle(aStream));
  MoveHorizontal(values[0]);
  fAdvanceWidth = values[1];
  fVerticalOffset = values[2];
  fAdvanceHeight = values[3];
  // Older records end here, and the current expressions and targets are kept.
  if (aVersion <= 5) return;
  std::string texts[6];
  TExpressionTarget targets[6]{};
  ReadExpressions(aStream, texts, targets);
  TakeExpressions(texts, targets);
}

void TOutlineMetrics::TakeExpressions(std::string (&aTexts)[6], const TExpressionTarget (&aTargets)[6]) {
  // Moves the texts out of the caller's array. Neither notifies nor touches the validity flags.
  fExpressionLSB = std::move(aTexts[0]);
  fExpressionRSB = std::move(aTexts[1]);
  fExpressionAW = std::move(aTexts[2]);
  fExpressionTSB = std::move(aTexts[3]);
  fExpressionBSB = std::move(aTexts[4]);
  fExpressionAH = std::move(aTexts[5]);
  fTargetLSB = aTargets[0];
  fTargetRSB = aTargets[1];
  fTargetAW = aTargets[2];
  fTargetTSB = aTargets[3];
  fTargetBSB = aTargets[4];
  fTargetAH = aTargets[5];
}

void TOutlineMetrics::SaveToUniversalStream(TStream& aStream) const {
  // The six numbers overlap, since the bearings and the ink size already imply the advances. The
  // loader's flags decide which of them are applied.
  for (double value : {ValueLSB(), ValueRSB(), ValueAW(), ValueTSB(), ValueBSB(), ValueAH()}) {
    WriteDouble(aStream, value);
  }
  SaveExpressions(aStream);
}

void TOutlineMetrics::LoadFromUniversalStream(TStream& aStream, double aScale, TGlyphPropertyFlags aGlyphPropertyFlags,
                                              TMetricsPropertyFlags aMetricsPropertyFlags) {
  if (aStream.Size() - aStream.Position() < 48) throw EReadError("The stored metrics are cut short");
  int32_t values[6]{};
  // Scaled first, then rounded: 50 at scale 2.048 is 102.4 and becomes 102.
  for (int32_t& value : values) value = RoundToInt(ReadDouble(aStream) * aScale);
  const int32_t lsb = values[0], rsb = values[1], aw = values[2], tsb = values[3], bsb = values[4], ah = values[5];
  std::string texts[6];
  TExpressionTarget targets[6]{};
  // Read whatever the flags say, so the stream ends up behind the record, and before any metric
  // changes, so a bad target leaves the layer as it was.
  ReadExpressions(aStream, texts, targets);

  const TMetricsPropertyFlags& flags = aMetricsPropertyFlags;
  if (aGlyphPropertyFlags.Contains(gpMetrics)) {
    if (flags.Contains(mpAW)) {
      if (flags.Contains(mpLSB)) {
        InitMetrics(lsb, aw, false);
      } else {
        InitAW(aw);
      }
    } else if (flags.Contains(mpLSB)) {
      // Without a stored width the advance follows the left bearing, which keeps the right one.
      SetLSBValueLL14(lsb);
    }
    // Runs after the width and recomputes it, so the right bearing wins over a stored advance that
    // disagrees.
    if (flags.Contains(mpRSB)) SetRSBValueLL14(rsb);
    // The height must come before the vertical bearings, which adjust it. With origin 800, ink
    // from 0 to 700 and height 1000, a TSB of 120 gives origin 820 and height 1020, then a BSB of
    // 180 brings the height back to 1000.
    if (flags.Contains(mpAH)) InitAH(ah);
    if (flags.Contains(mpTSB)) SetTSBValueLL14(tsb);
    if (flags.Contains(mpBSB)) SetBSBValueLL14(bsb);
    // An imported number turns its metric into a plain value, stored directly without notifying.
    if (flags.Contains(mpLSB)) fTargetLSB = etValue;
    if (flags.Contains(mpRSB)) fTargetRSB = etValue;
    if (flags.Contains(mpAW)) fTargetAW = etValue;
    if (flags.Contains(mpTSB)) fTargetTSB = etValue;
    if (flags.Contains(mpBSB)) fTargetBSB = etValue;
    if (flags.Contains(mpAH)) fTargetAH = etValue;
  }
  if (aGlyphPropertyFlags.Contains(gpExpressions)) {
    // Comes last and replaces all six targets, including those just set to etValue, whatever the
    // metrics flags select.
    TakeExpressions(texts, targets);
  }
}

}  // namespace quillane
