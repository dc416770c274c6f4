// One glyph of a script segment: the glyph and the character it came from,
// the glyph's layer at the segment's layer, the Unicode properties of that
// character, the GPOS adjustments the lookups accumulated, the links that
// attach marks, cursive chains and kerning pairs, the ligature numbers, the
// trace actions that touched it and, after line layout, its place on the
// canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/container/unicode/unicode_names.h"
#include "font/layout/shaping/shaping_trace.h"
#include "font/primitives/font_records.h"
#include "font/variation/base_layer.h"
#include "rtl/types.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TGlyphContainer;
class TGlyphLayerNew;
class TLayerInstance;
class TOTGPOSValue;
class TScriptSegment;
class TSmartChar;

// The original code point of a glyph shaped from a line break.
constexpr int32_t kNewLineCodepoint = 10;

class TGlyphPositioning : public TObjectEx {
  QUILLANE_CLASS(TGlyphPositioning, TObjectExClass)
 public:
  // The glyph at aLayer; the smart character (when given) is pointed at the
  // new position.
  TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                    TSmartChar* aSmartChar, int32_t aOriginalCodepoint);
  // A replacement glyph for aOrgGlyphPositioning (or a free glyph without
  // one): the original's smart character, the glyph's preferred code point,
  // and the original's category, joining type and bidi class.
  TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                    TGlyphPositioning* aOrgGlyphPositioning);
  ~TGlyphPositioning() override;
  TGlyphPositioning(const TGlyphPositioning&) = delete;
  TGlyphPositioning& operator=(const TGlyphPositioning&) = delete;

  TScriptSegment* ScriptSegment() const { return fScriptSegment; }
  // For a position handed to another segment of the run.
  void SetScriptSegment(TScriptSegment* aValue) { fScriptSegment = aValue; }
  TGlyphContainer* Glyph() const { return fGlyph; }
  int32_t OriginalCodepoint() const { return fOriginalCodepoint; }
  const TUnicodeMapping* UnicodeMapping() const { return fUnicodeMapping; }
  // The glyph's layer to draw.
  TGlyphLayerNew& Layer() const;
  TSmartChar* SmartChar() const { return fSmartChar; }
  void SetSmartChar(TSmartChar* aValue) { fSmartChar = aValue; }
  // Points the smart character (when there is one) at aDestination.
  void SetSmartCharDestination(TGlyphPositioning* aDestination);
  bool IsCurrent() const { return fIsCurrent; }
  void SetIsCurrent(bool aValue) { fIsCurrent = aValue; }
  TBidiClass BidiClass() const { return fBidiClass; }
  void SetBidiClass(TBidiClass aValue) { fBidiClass = aValue; }
  TOpenTypeJoiningTypes JoiningType() const { return fJoiningType; }
  void SetJoiningType(TOpenTypeJoiningTypes aValue) { fJoiningType = aValue; }
  TGeneralCategory OriginalGeneralCategory() const { return fOriginalGeneralCategory; }
  void SetOriginalGeneralCategory(TGeneralCategory aValue) { fOriginalGeneralCategory = aValue; }
  // The glyph's type in use now, and the one it had when the position was
  // made.
  TGlyphOpenTypeType OrgOTTypeUsed() const;
  TGlyphOpenTypeType OrgOTTypeAtCreation() const { return fOrgOTTypeUsed; }

  // The glyph's type in use is mark.
  bool ActsAsMark() const;
  // By the category of the glyph's preferred code point.
  bool ActsAsMark2() const;
  bool IsNewLine() const { return fOriginalCodepoint == kNewLineCodepoint; }
  bool IsSpaceChar() const { return fOriginalGeneralCategory == gcSpaceSeparator; }
  bool IsSelected() const;
  bool IsPlaceholder() const;
  // 0 for a line break or a glyph whose type was mark when the position
  // was made, else the layer's rounded advance width.
  int32_t AdvanceWidth() const;
  int32_t LeftSideBearing() const { return ActsAsMark() ? 0 : fLeftSideBearing; }
  int32_t TotalBaseWidth() const;
  std::string GlyphName() const;
  std::string GlyphType() const;

  // ---- GPOS adjustments and links
  int16_t XAdvance() const { return fXAdvance; }
  void SetXAdvance(int16_t aValue) { fXAdvance = aValue; }
  int16_t YAdvance() const { return fYAdvance; }
  void SetYAdvance(int16_t aValue) { fYAdvance = aValue; }
  int16_t XPlacementVal() const { return fXPlacementVal; }
  void SetXPlacementVal(int16_t aValue) { fXPlacementVal = aValue; }
  int16_t XPlacementMrk() const { return fXPlacementMrk; }
  void SetXPlacementMrk(int16_t aValue) { fXPlacementMrk = aValue; }
  int16_t YPlacement() const { return fYPlacement; }
  void SetYPlacement(int16_t aValue) { fYPlacement = aValue; }
  TGlyphPositioning* PlacementGlyphMarkPos() const { return fPlacementGlyphMarkPos; }
  void SetPlacementGlyphMarkPos(TGlyphPositioning* aValue) { fPlacementGlyphMarkPos = LinkTo(aValue); }
  TGlyphPositioning* PlacementGlyphAdjkPos() const { return fPlacementGlyphAdjkPos; }
  void SetPlacementGlyphAdjkPos(TGlyphPositioning* aValue) { fPlacementGlyphAdjkPos = LinkTo(aValue); }
  TGlyphPositioning* ConnectGlyphCursNext() const { return fConnectGlyphCursNext; }
  void SetConnectGlyphCursNext(TGlyphPositioning* aValue) { fConnectGlyphCursNext = LinkTo(aValue); }
  TGlyphPositioning* ConnectGlyphCursPrev() const { return fConnectGlyphCursPrev; }
  void SetConnectGlyphCursPrev(TGlyphPositioning* aValue) { fConnectGlyphCursPrev = LinkTo(aValue); }
  // Some position has pointed at this one by one of the four links (it
  // may no longer): only then can a link need redirecting from it.
  bool EverLinkTarget() const { return fEverLinkTarget; }
  bool CursiveAdjust() const { return fCursiveAdjust; }
  // The ligature numbers. Inside a lookup pass the segment may still hold
  // some back: read them there through TScriptSegment::LigatureIndexAt (see
  // there); these only read what is stored.
  int32_t ComponentIndex() const;
  void SetComponentIndex(int32_t aValue) { fComponentIndex = aValue; }
  int32_t LigatureIndex() const;
  // The numbers as stored, for the segment and for code that had it write
  // this position's numbers.
  int32_t StoredComponentIndex() const { return fComponentIndex; }
  int32_t StoredLigatureIndex() const { return fLigatureIndex; }
  void SetLigatureIndex(int32_t aValue) { fLigatureIndex = aValue; }
  TOTLFDebugActionList& Actions() { return fActions; }
  const TOTLFDebugActionList& Actions() const { return fActions; }
  TOTLFDebugActionBase* LastAction() const { return fActions.empty() ? nullptr : fActions.back(); }

  void SetLayoutPosValue(const TOTGPOSValue& aValue);
  // Attaches this glyph to aBase, as a mark or as the next glyph of a
  // cursive chain, aDiffXY apart.
  void SetLayoutPosMark(TGlyphPositioning* aBase, TPoint aDiffXY, bool aIsCursive, bool aVerticalAdjustFirst);
  void SequenceNeedsCursAlignment();
  // Puts this glyph of a cursive chain on the baseline.
  void CursForceBaseline();
  // Replaces the glyph; code point, record and adjustments stay. The
  // segment holding the position learns of it (aIndexHint: where it may
  // stand there).
  void SetGlyph(TGlyphContainer* aGlyph, int32_t aIndexHint = 0);

  // ---- layout geometry
  double Left() const { return fLeft; }
  void SetLeft(double aValue) { fLeft = aValue; }
  double Right() const { return fRight; }
  void SetRight(double aValue) { fRight = aValue; }
  double Base() const { return fBase; }
  void SetBase(double aValue) { fBase = aValue; }
  double Top() const { return fTop; }
  void SetTop(double aValue) { fTop = aValue; }
  double Bottom() const { return fBottom; }
  void SetBottom(double aValue) { fBottom = aValue; }
  int32_t LineHeight() const { return fLineHeight; }
  void SetLineHeight(int32_t aValue) { fLineHeight = aValue; }
  double Scale() const { return fScale; }
  void SetLayout(double aScale, TGlyphDrawMode aGlyphDrawMode) {
    fScale = aScale;
    fGlyphDrawMode = aGlyphDrawMode;
  }
  // The glyph origin on the canvas: (Left, Base).
  TPointF GetGlyphDrawPos() const { return {static_cast<float>(fLeft), static_cast<float>(fBase)}; }
  TRect SelectedRect() const;
  void ResetPosition();
  void Scroll(double aX, double aY);
  // Moves all five coordinates.
  void Offset(double aX, double aY);
  void ClearBoundingBox() { fBoundingBoxRetrieved = false; }
  const TDoubleRect& OutlineBoundingBox();
  bool InBoundingBox(TPointF aPos);
  bool InCell(TPointF aPos) const;
  bool GlyphInRect(const TRect& aRect);
  bool GlyphAtPos(TPointF aPos, bool aPrecise);

  // ---- texts
  std::string ToText() const;
  std::string PositioningToText() const;
  std::string ExtendedGlyphInfo() const;

  // Unique among all positions ever made in the process: a position that
  // replaces a freed one may get its address, never its serial.
  uint64_t Serial() const { return fSerial; }
  // The highest serial handed out so far: every position made later has a
  // higher one.
  static uint64_t LastSerial();

  // Matched by a context lookup.
  bool InSequence = true;
  // Set on the head of a cursive chain that needs alignment.
  bool NeedsCursAlignment = false;
  // Takes part in substitution and the segment-level steps.
  bool IncludeGSUB = true;

 private:
  void Init(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer, TSmartChar* aSmartChar,
            int32_t aOriginalCodepoint);
  void UpdateOutlineBox();

  static uint64_t NextSerial();
  // Marks the target of a link about to be stored.
  static TGlyphPositioning* LinkTo(TGlyphPositioning* aTarget) {
    if (aTarget != nullptr) aTarget->fEverLinkTarget = true;
    return aTarget;
  }

  const uint64_t fSerial = NextSerial();
  TScriptSegment* fScriptSegment = nullptr;
  TGlyphContainer* fGlyph = nullptr;
  TSmartChar* fSmartChar = nullptr;
  int32_t fOriginalCodepoint = -1;
  std::unique_ptr<TLayerInstance> fInstanceObject;
  bool fIsCurrent = false;
  double fScale = 1;
  TGlyphDrawMode fGlyphDrawMode = gdmMonochrome;
  const TUnicodeMapping* fUnicodeMapping = nullptr;
  TBidiClass fBidiClass = bcUnknown;
  TOpenTypeJoiningTypes fJoiningType = OTJTUndefined;
  TGlyphOpenTypeType fOrgOTTypeUsed = gotUnassigned;
  // Beside the type at creation: the walks that number a ligature's
  // components read that and write these in every glyph after it.
  int32_t fComponentIndex = 0;
  int32_t fLigatureIndex = 0;
  int32_t fLeftSideBearing = 0;
  int32_t fAdvanceWidth = 0;
  double fLeft = 0;
  double fRight = 0;
  double fBase = 0;
  double fTop = 0;
  double fBottom = 0;
  int32_t fLineHeight = 0;
  int16_t fXAdvance = 0;
  int16_t fYAdvance = 0;
  TGlyphPositioning* fPlacementGlyphMarkPos = nullptr;
  TGlyphPositioning* fConnectGlyphCursNext = nullptr;
  TGlyphPositioning* fConnectGlyphCursPrev = nullptr;
  int16_t fXPlacementVal = 0;
  int16_t fXPlacementMrk = 0;
  int16_t fYPlacement = 0;
  bool fCursiveAdjust = false;
  TGeneralCategory fOriginalGeneralCategory = gcUnassigned;
  bool fBoundingBoxRetrieved = false;
  TDoubleRect fOutlineBoundingBox;
  TOTLFDebugActionList fActions;
  TGlyphPositioning* fPlacementGlyphAdjkPos = nullptr;
  bool fEverLinkTarget = false;
};

// Positions some caller picked out of a run; it owns none of them.
class TGlyphPositioningList : public std::vector<TGlyphPositioning*> {
 public:
  using std::vector<TGlyphPositioning*>::vector;
  // The symmetric difference: each position of the other list is removed
  // when this list holds it, else appended.
  void Merge(const TGlyphPositioningList& aOtherList);
};

}  // namespace quillane
