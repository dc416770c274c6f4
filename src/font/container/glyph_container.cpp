/*
 * Holds one glyph of a font: its name, code points, layers, colour parts and change states, and
 * answers what kind of glyph it is. Type and script come from the code points first and, failing
 * that, from glyphs found through the parts of the name, so many answers depend on other glyphs of
 * the font. Setters record changes through DoStateChange, which needs an open update on the font.
 * Walks over components and linked metrics mark the glyph in its states before they go on, and
 * ResetStates clears those marks for the next round.
 */
#include "font/container/glyph_container.h"

#include <algorithm>
#include <string_view>

#include "font/container/character_map.h"
#include "font/container/glyph_name.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/opentype_registries.h"
#include "font/variation/master_reference_list.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// The OpenType class a character suggests: marks, letters and strong
// directional characters; punctuation, symbols and spaces stay
// unassigned, and so does a code point the character data does not know.
TGlyphOpenTypeType TypeFromCodePoint(int32_t aCodePoint) {
  const TUnicodeMapping* info = UnicodeCodePointInfo(aCodePoint);
  if (info == nullptr) return gotUnassigned;
  // The category decides first and the direction only for what is left: the digit 5 is no letter
  // but becomes a base through its European number class, while a comma passes both tests and
  // stays unassigned.
  switch (info->GeneralCategory) {
    case gcNonspacingMark:
      return gotMark;
    case gcUppercaseLetter:
    case gcLowercaseLetter:
    case gcTitlecaseLetter:
    case gcModifierLetter:
    case gcOtherLetter:
      return gotBase;
    default:
      break;
  }
  switch (info->BidiClass) {
    case bcLeftToRight:
    case bcRightToLeft:
    case bcArabicLetter:
    case bcEuropeanNumber:
    case bcArabicNumber:
      return gotBase;
    default:
      return gotUnassigned;
  }
}

TGeneralCategory CategoryOf(int32_t aCodePoint) {
  const TUnicodeMapping* info = UnicodeCodePointInfo(aCodePoint);
  return info != nullptr ? info->GeneralCategory : gcUnassigned;
}

// A component with the script part: "lam-ar" of lam_alef-ar.fina.
std::string WithScript(const std::string& aBase, const TComplexGlyphName& aName) {
  return aName.Script().empty() ? aBase : aBase + "-" + aName.Script();
}

// The script value of a code point; 0 while the script data is absent.
uint32_t ScriptOf(int32_t aCodePoint) { return UnicodeScripts ? UnicodeScripts->GetScript(aCodePoint) : 0; }

// A script tag as a script value: the first letter in the lowest byte.
constexpr uint32_t ScriptValue(const char (&aTag)[5]) {
  // "latn" gives 0x6E74616C, with the l (0x6C) lowest. Being constexpr, the result can serve as a
  // case label in UsedWithScript.
  return static_cast<uint8_t>(aTag[0]) | static_cast<uint32_t>(static_cast<uint8_t>(aTag[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(aTag[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(aTag[3])) << 24;
}

// Names of ligature components reach their glyphs by name; a name made up
// to loop (quoted components holding "_") ends here.
constexpr int32_t kMaxComponentNameDepth = 16;

}  // namespace

TGlyphContainer::TGlyphContainer(TFontContainer& aFontContainer, bool aTemp)
    : fFontContainer(&aFontContainer),
      fLayers(std::make_unique<TGlyphLayers>(this)),
      fAnchorSelection(std::make_unique<TAnchorSelection>()),
      fColorGlyphs(std::make_unique<TColorGlyphs>()),
      fColorSVGDocument(std::make_unique<TMemoryStream>()),
      fTagObject(std::make_unique<TTagObject>(&aFontContainer.Tags())) {
  fAnchorSelection->SetOnChange([this] { AnchorSelectionChanged(); });
  fColorGlyphs->SetOnChange([this] { DoStateChange({gsPropertyChanged}, {}); });
  fColorGlyphs->SetOnSelectionChange([this] { fLayers->ColorSelectionChanged(); });
  fTagObject->SetOnChange([this](TObjectEx*) { TagPropertyChanged(); });
  // Set directly, because DoStateChange insists on an open update. A temporary glyph does not
  // count as new.
  if (!aTemp) fStates.Include(gsNew);
}

// Nothing here reaches the font: a deleted glyph may be freed after it.
TGlyphContainer::~TGlyphContainer() {
  // The glyph's characters must have been detached before it is destroyed, since the destructor
  // does not do it.
  ClassType().CheckCondition(fCodepoints.Count() == 0, "At this point fCodepoints should be empty!");
  fTagObject.reset();
  fColorSVGDocument.reset();
  // The handler calls back into this glyph, so it is taken off before the selection goes.
  fAnchorSelection->SetOnChange(nullptr);
  fAnchorSelection.reset();
  fLayers.reset();
  fColorGlyphs.reset();
  fCodepoints.Clear();
}

// Leaving is applied after entering, so a state named in both sets ends up cleared.
void TGlyphContainer::DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave) {
  ClassType().CheckCondition(fFontContainer->UpdateCount() != 0, "Do not change the state outside begin-end-updates!");
  fStates = (fStates | aEnter) - aLeave;
}

// Cuts the name at the first NUL, line feed or carriage return: "a", line feed, "b" becomes "a".
// Setting the same name again enters no state, but fNameChanged still makes GetScriptEnum compute
// anew.
void TGlyphContainer::SetName(const std::string& aValue) {
  fNameChanged = true;
  std::string_view name = aValue;
  for (const char stop : {'\0', '\n', '\r'}) name = name.substr(0, name.find(stop));
  if (name == fName) return;
  DoStateChange({gsPropertyChanged}, {});
  fName = std::string(name);
}

// Gives "#12 A" for glyph 12 named A. A negative index leaves out the number, as in "# A".
std::string TGlyphContainer::DisplayName() const {
  std::string result = "#";
  if (fGlyphIndex >= 0) result += std::to_string(fGlyphIndex);
  if (!fName.empty()) result += " " + fName;
  return result;
}

// Marks this glyph and, through its components, all glyphs it is built from. The state is entered
// before the members are visited, and marked members are skipped, so a circular reference ends.
void TGlyphContainer::MarkGeneric(TBaseLayer* aLayer) {
  DoStateChange({gsGeneric}, {});
  // Held in a local until the end, because the component list below belongs to the layer it gives
  // access to.
  const std::unique_ptr<TLayerInstance> instance = fLayers->InstanceNeededEx(aLayer);
  const TOutlineComponents& members = instance->Layer().Outline().Elements().OutlineComponents();
  for (int32_t i = 0; i < members.Count(); ++i) {
    TGlyphContainer* glyph = members[i]->GetGlyph();
    if (glyph != nullptr && !glyph->States().Contains(gsGeneric)) glyph->MarkGeneric(aLayer);
  }
}

// Clears the processed marks along with the change marks. Without this, HasMemberChanges,
// HasChangedDependancy, UpdateLinkedMetrics and DoPositionGlyphMembers would keep to their earlier
// results.
void TGlyphContainer::ResetStates() {
  fStates.Clear();
  fColorGlyphs->ResetStates();
  fLayers->ResetStates();
}

// The caches are written directly: they are not changes of the glyph.
bool TGlyphContainer::HasMemberChanges() {
  if (fStates.Contains(gsOutlineChanged)) return true;
  if (fStates.Contains(gsProcessedOutlineChanged)) return false;
  // Marked before asking the layers: should the question come back to this glyph through its
  // components, it gets false instead of recursing without end. The mark also keeps a negative
  // answer until the states are reset.
  fStates.Include(gsProcessedOutlineChanged);
  if (!fLayers->HasMemberChanges()) return false;
  fStates.Include(gsOutlineChanged);
  return true;
}

bool TGlyphContainer::HasChangedDependancy() {
  if (fStates.Contains(gsChanged)) return true;
  if (fStates.Contains(gsProcessedChanged)) return false;
  // The same scheme as in HasMemberChanges, with its own pair of states.
  fStates.Include(gsProcessedChanged);
  if (!fLayers->HasChangedDependancy()) return false;
  fStates.Include(gsChanged);
  return true;
}

// Flags the glyphs this one uses, not this one itself. Flags are only added here, and IsUsed reads
// them later. Composite members are taken from the main outline alone.
void TGlyphContainer::UpdateGlyphMemberFlags() {
  if (TOutlineBase* outline = MainOutline()) {
    const TOutlineComponents& members = outline->Elements().OutlineComponents();
    for (int32_t i = members.Count() - 1; i >= 0; --i)
      if (TGlyphContainer* glyph = members[i]->GetGlyph()) glyph->DoFlagChange({gfIsCompositeGlyphMember}, {});
  }
  for (int32_t i = fColorGlyphs->Count() - 1; i >= 0; --i)
    if (TGlyphContainer* glyph = fColorGlyphs->GetItem(i).Glyph()) glyph->DoFlagChange({gfIsColorGlyphMember}, {});
}

bool TGlyphContainer::MappedToUnicodeCodepoint() const {
  return std::any_of(fCodepoints.begin(), fCodepoints.end(), [](int32_t c) { return !IsIgnoredCodepoint(c); });
}

// Searches for the smallest value instead of taking the first entry, because the list may be
// unsorted. Without code points the result is -1.
int32_t TGlyphContainer::FirstCodePoint() const {
  if (fCodepoints.Count() == 0) return -1;
  return *std::min_element(fCodepoints.begin(), fCodepoints.end());
}

// May reorder fCodepoints, so do not call it on a glyph while iterating over that glyph's code
// points.
int32_t TGlyphContainer::PreferredCodePoint() {
  // Every change of the code points moves their revision; sorting them
  // does not, and nothing else reorders them.
  if (fPreferredCodePointRevision == fCodepoints.Revision()) return fPreferredCodePoint;
  fCodepoints.SortByValue();
  fPreferredCodePoint = PreferredOfSorted(fCodepoints);
  // Stored after the sort, so it stands for the list the result was taken from.
  fPreferredCodePointRevision = fCodepoints.Revision();
  return fPreferredCodePoint;
}

// Expects ascending code points and returns the first one from 32 up outside the private use area.
// Failing that, a private use value beats control characters: 13 and 0xE001 give 0xE001, while 13,
// 0x41 and 0xE001 give 0x41. An empty list gives -1.
int32_t TGlyphContainer::PreferredOfSorted(const TCharacterSelection& aCodepoints) {
  int32_t candidate = -1;
  for (const int32_t codepoint : aCodepoints) {
    const bool privateUse = codepoint >= 0xE000 && codepoint <= 0xF8FF;
    if (codepoint >= 32 && !privateUse) return codepoint;
    if (privateUse) {
      // A later private use value replaces an earlier one, so 0xE000 and 0xE001 give 0xE001. The
      // loop goes on because a character above the area, such as 0x1F600, still wins.
      candidate = codepoint;
    } else if (candidate != 0 && candidate != 9 && candidate != 10 && candidate != 13) {
      candidate = codepoint;
    }
  }
  return candidate;
}

// The characters are entries of the font, so the removal goes through the font and not through
// fCodepoints directly.
void TGlyphContainer::ClearCodePoints() { fFontContainer->DeleteByGlyph(this); }

void TGlyphContainer::AddCharactersToRange(TCharacterRange& aList) const {
  for (const int32_t codepoint : fCodepoints)
    if (TCharacterContainer* entry = fFontContainer->CharacterByCodepoint(codepoint)) aList.Add(entry);
}

// An unchanged value returns before DoStateChange and so needs no open update. As in
// SetLigaCompCount, a real change also voids what the layers hold about compatibility.
void TGlyphContainer::SetOTType(TGlyphOpenTypeType aValue) {
  if (aValue == fOTType) return;
  fOTType = aValue;
  DoStateChange({gsPropertyChanged}, {});
  fLayers->InvalidateCompatibility();
}

void TGlyphContainer::SetLigaCompCount(int32_t aValue) {
  if (aValue == fLigaCompCount) return;
  fLigaCompCount = aValue;
  DoStateChange({gsPropertyChanged}, {});
  fLayers->InvalidateCompatibility();
}

// The result is at least 1. A type set to ligature uses the set count, with 0 read as 1; an
// automatic type uses the calculated count, and only if the calculated type is a ligature.
int32_t TGlyphContainer::LigaCompCountUsed() const {
  if (fOTType == gotLigature) return fLigaCompCount > 0 ? fLigaCompCount : 1;
  if (fOTType == gotAuto && fOTTypeCalc == gotLigature && fLigaCompCountCalc > 0) return fLigaCompCountCalc;
  return 1;
}

void TGlyphContainer::CollectMasters(TFontMasterReferenceList& aFontMasters) const {
  for (int32_t i = 0; i < fLayers->Count(); ++i)
    if (TFontMaster* master = fLayers->Get(i)->Master()) aFontMasters.AddUnique(master);
}

// Clears the calculated component count and, on request, derives the type from the lowest code
// point, then from related glyphs by name, then from mark anchors. A related glyph's stored type
// is read and not worked out here, so the result depends on that glyph having been processed
// earlier.
void TGlyphContainer::InitOTTypeCalc(bool aRecalcOTType) {
  fLigaCompCountCalc = 0;
  if (!aRecalcOTType) return;
  TGlyphOpenTypeType type = TypeFromCodePoint(FirstCodePoint());
  if (type == gotUnassigned) {
    // a.sc takes the type of a; f_f_i that of f.
    const TComplexGlyphName name(fName);
    TGlyphContainer* other = nullptr;
    if (name.SuffixList().Count() > 0 && fFontContainer->GlyphByName(WithScript(name.Base(), name), other)) {
      type = other->OTTypeCalc();
    }
    if (type == gotUnassigned && name.Ligatures().Count() > 0) {
      const std::string& first = name.Ligatures()[0];
      // The component with the script part is tried first, so that in lam_alef-ar "lam-ar" is
      // preferred to a plain "lam".
      if (fFontContainer->GlyphByName(WithScript(first, name), other) || fFontContainer->GlyphByName(first, other))
        type = other->OTTypeCalc();
    }
  }
  // Anchors decide only for a glyph without characters; a mapped one keeps the unassigned type its
  // character led to.
  if (type == gotUnassigned && !IsMapped() && fFontContainer->GetFeatureSet().Anchors().GlyphHasMarkAnchors(this))
    type = gotMark;
  fOTTypeCalc = type;
}

TGeneralCategory TGlyphContainer::GeneralCategory() { return CategoryOf(PreferredCodePoint()); }

TGlyphOpenTypeType TGlyphContainer::OTTypeComplex() { return OTTypeComplexAt(0); }

// Unlike InitOTTypeCalc, this works the type out on the spot and stores nothing. A type set by
// hand wins, then the character, then the first ligature component: an unmapped f_f_i takes the
// type of f. At the depth limit the recursion returns what the character gave.
TGlyphOpenTypeType TGlyphContainer::OTTypeComplexAt(int32_t aDepth) {
  if (fOTType == gotBase || fOTType == gotLigature || fOTType == gotMark) return fOTType;
  TGlyphOpenTypeType type = TypeFromCodePoint(FirstCodePoint());
  if (type != gotUnassigned || aDepth >= kMaxComponentNameDepth) return type;
  const TComplexGlyphName name(fName);
  if (name.Ligatures().Count() <= 1) return type;
  const std::string& first = name.Ligatures()[0];
  TGlyphContainer* other = nullptr;
  if (name.SuffixList().Count() > 0 && fFontContainer->GlyphByName(first + "." + name.Suffixes(), other))
    type = other->OTTypeComplexAt(aDepth + 1);
  if (fFontContainer->GlyphByName(first, other)) type = other->OTTypeComplexAt(aDepth + 1);
  return type;
}

// Rebuilds type and component count from the members in order, looking only at those that count as
// bases. Three plain bases give base, then ligature with 2, then ligature with 3; a base with a
// mark stays a base.
void TGlyphContainer::SetOTType2BasedOnCompositeMembers() {
  TOutlineBase* outline = MainOutline();
  if (outline == nullptr || !outline->HasComposites()) return;
  // Starting from automatic discards the previous type. If the first member is no base it also
  // remains the result, because only member 0 can set base.
  SetOTType(gotAuto);
  SetLigaCompCount(0);
  const TOutlineComponents& members = outline->Elements().OutlineComponents();
  for (int32_t i = 0; i < members.Count(); ++i) {
    TGlyphContainer* glyph = members[i]->GetGlyph();
    if (glyph == nullptr || glyph->OTTypeComplex() != gotBase) continue;
    if (i == 0) {
      SetOTType(gotBase);
    } else if (fOTType == gotBase) {
      SetOTType(gotLigature);
      SetLigaCompCount(2);
    } else if (fOTType == gotLigature) {
      const int32_t count = glyph->LigaCompCountUsed();
      // A member that itself counts as a ligature of several components adds all of them, any
      // other adds one.
      SetLigaCompCount(fLigaCompCount + (count > 1 ? count : 1));
    }
  }
}

// The member flags must be up to date, see UpdateGlyphMemberFlags. A glyph mapped only to code
// point 0 does not count as used; an unmapped one does if it has index 0 and is named .notdef or
// has no name.
bool TGlyphContainer::IsUsed() const {
  if (fFlags.Contains(gfOTLFGSUB) || fFlags.Contains(gfIsCompositeGlyphMember) ||
      fFlags.Contains(gfIsColorGlyphMember) || fFlags.Contains(gfUVS)) {
    return true;
  }
  if (IsMapped()) return std::any_of(fCodepoints.begin(), fCodepoints.end(), [](int32_t c) { return c > 0; });
  return fGlyphIndex == 0 && (fName == ".notdef" || fName.empty());
}

// Narrower than IsUsed: being a part of a composite or colour glyph does not make a glyph
// reachable from text.
bool TGlyphContainer::IsAccessible() const {
  return IsMapped() || fFlags.Contains(gfUVS) || fFlags.Contains(gfOTLFGSUB);
}

bool TGlyphContainer::IsMarkOrModifer() {
  if (OTTypeUsed() == gotMark) return true;
  const TGeneralCategory category = CategoryOf(PreferredCodePoint());
  return category == gcNonspacingMark || category == gcModifierSymbol;
}

bool TGlyphContainer::IsIncomplete() const {
  for (const int32_t codepoint : fCodepoints) {
    const TCharacterContainer* entry = fFontContainer->CharacterByCodepoint(codepoint);
    if (entry != nullptr && entry->IsIncomplete()) return true;
  }
  return false;
}

// Also sets fFallbackCodePoint, which stays -1 for a mapped glyph. An unmapped glyph is judged by
// the base of its name alone: a.sc leads to a, whose code point 0x61 is visible, so the answer is
// true.
bool TGlyphContainer::MissingOutlines() {
  fFallbackCodePoint = -1;
  if (IsMapped()) {
    for (const int32_t codepoint : fCodepoints) {
      const TCharacterContainer* entry = fFontContainer->CharacterByCodepoint(codepoint);
      if (entry != nullptr && entry->MissingOutlines()) return true;
    }
    return false;
  }
  TGlyphNameBaseSuffix name;
  name.FromGlyphName(fName);
  fFallbackCodePoint = CodepointOfGlyphName(name.Base);
  return fFallbackCodePoint > 0 && !IsInvisibleCodepoint(fFallbackCodePoint);
}

// Cached until the code points or the name change. A preferred code point without a script leaves
// the decision to the ligature components, whose scripts are merged one by one.
uint32_t TGlyphContainer::GetScriptEnum() {
  if (fScriptEnumCalculated && !fCodepoints.Changed() && !fNameChanged) return fScriptEnum;
  uint32_t script = ScriptOf(PreferredCodePoint());
  if (script == 0) {
    const TComplexGlyphName name(fName);
    for (int32_t i = 0; i < name.Ligatures().Count(); ++i) {
      const std::string& component = name.Ligatures()[i];
      TGlyphContainer* other = nullptr;
      // The value for a component that names no glyph in the font; it is also the final result
      // when nothing else turns up.
      uint32_t part = 4;
      if (fFontContainer->GlyphByName(WithScript(component, name), other) ||
          fFontContainer->GlyphByName(component, other)) {
        part = ScriptOf(other->PreferredCodePoint());
      }
      script = MergeScripts(script, part);
    }
  }
  if (script == 0) script = 4;
  // Sorting the code points for the preferred one may mark them changed.
  fCodepoints.ResetChanges();
  fNameChanged = false;
  fScriptEnum = script;
  fScriptEnumCalculated = true;
  return script;
}

// Accepts a glyph by its character's own script or by block. The combining marks U+0300 to U+036F
// serve several scripts, so U+0301 is accepted for latn, grek and cyrl, but not for hebr by its
// block.
bool TGlyphContainer::UsedWithScript(uint32_t aScript) {
  const int32_t p = PreferredCodePoint();
  if (ScriptOf(p) == aScript) return true;
  const auto in = [p](int32_t aFirst, int32_t aLast) { return p >= aFirst && p <= aLast; };
  switch (aScript) {
    case ScriptValue("latn"):
    case ScriptValue("grek"):
      return in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF);
    case ScriptValue("cyrl"):
      return in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x0400, 0x052F);
    case ScriptValue("hebr"):
      return in(0x0590, 0x05FF);
    case ScriptValue("arab"):
      return in(0x0600, 0x06FF);
    case ScriptValue("syrc"):
      return in(0x0700, 0x074F);
    case ScriptValue("thaa"):
      return in(0x0780, 0x07BF);
    // A script tag has four letters, so the blank belongs to it.
    case ScriptValue("nko "):
      return in(0x07C0, 0x07FF);
    case ScriptValue("samr"):
      return in(0x0800, 0x083F);
    default:
      return false;
  }
}

// Looks at the lowest code point only. A glyph without code points (-1), or whose lowest one is 0,
// is no mark.
bool TGlyphContainer::IsMark() const {
  const int32_t first = FirstCodePoint();
  return first > 0 && CategoryOf(first) == gcNonspacingMark;
}

void TGlyphContainer::SetExportOptions(TGlyphExportOptions aValue) {
  if (aValue == fExportOptions) return;
  fExportOptions = aValue;
  DoStateChange({gsPropertyChanged}, {});
}

bool TGlyphContainer::HasColorMetricsIssues() const {
  for (TGlyphLayerMaster* layer : *fLayers)
    if (layer->HasColorMetricsIssues()) return true;
  return false;
}

bool TGlyphContainer::HasOutlineMetricsIssues() {
  // Glyphs that the font does not use report nothing, whatever their metrics.
  if (!IsUsed()) return false;
  for (TGlyphLayerMaster* layer : *fLayers)
    if (layer->HasOutlineMetricsIssues()) return true;
  // A no-break space as wide as the space.
  if (!fCodepoints.Contains(0xA0)) return false;
  TGlyphContainer* space = nullptr;
  if (!fFontContainer->GlyphByCodepoint(0x20, space)) return false;
  const TOutlineMetrics* own = DefaultMetrics();
  const TOutlineMetrics* other = space->DefaultMetrics();
  // With space 250 and no-break space 300 wide this reports an issue. A glyph that carries both
  // characters is compared with itself and passes, as does a pair where one has no default layer.
  return own != nullptr && other != nullptr && own->IntValueAW() != other->IntValueAW();
}

TDoubleRect TGlyphContainer::BoundingBoxInk(TBaseLayer* aLayer) const {
  // The instance must live until the box has been computed from its layer.
  const std::unique_ptr<TLayerInstance> instance = fLayers->InstanceNeededEx(aLayer);
  return instance->Layer().Outline().BoundingBoxInk();
}

// The metrics belong to the layer, so the pointer is good only as long as that layer. Callers must
// expect null when there is no default layer.
TOutlineMetrics* TGlyphContainer::DefaultMetrics() const {
  TGlyphLayerMaster* layer = fLayers->DefaultMaster();
  return layer != nullptr ? &layer->Metrics() : nullptr;
}

bool TGlyphContainer::HasTag(int32_t aTagIndex) const {
  return fTagObject->TagType() == ttIndex && fTagObject->TagIndex() == aTagIndex;
}

TGlyphLayerSelection* TGlyphContainer::MainSelection() const {
  TGlyphLayerMaster* layer = fLayers->DefaultMaster();
  return layer != nullptr ? &layer->Selection() : nullptr;
}

// aField is meant to be one of this glyph's own expression fields. The change is recorded even if
// the trimmed text equals the old one.
void TGlyphContainer::SetExpression(std::string& aField, const std::string& aValue) {
  aField = Trim(aValue);
  DoStateChange({gsPropertyChanged}, {});
}

// Runs once per round. The mark is entered before the layers are updated, so glyphs whose metrics
// are linked in a circle do not call each other without end.
void TGlyphContainer::UpdateLinkedMetrics(bool aInvalidateBoundingBoxes) {
  if (fStates.Contains(gsProcessedLinkedMetrics)) return;
  DoStateChange({gsProcessedLinkedMetrics}, {gsChanging});
  if (aInvalidateBoundingBoxes)
    for (TGlyphLayerMaster* layer : *fLayers) layer->Outline().Changed();
  // A loop of its own, so that all outlines are marked as changed before the first layer's metrics
  // are worked out.
  for (TGlyphLayerMaster* layer : *fLayers) layer->Metrics().UpdateLinkedMetrics();
}

void TGlyphContainer::SetAutoAttach(bool aValue) {
  if (aValue == fAutoAttach) return;
  fAutoAttach = aValue;
  DoStateChange({gsPropertyChanged}, {});
}

bool TGlyphContainer::CanAutoAttach() const {
  const TOutlineBase* outline = MainOutline();
  return outline != nullptr && fAutoAttach && outline->HasComposites();
}

// Places the components of a composite once per round. The anchors stay locked meanwhile, and both
// ways out, normal and by exception, must release the lock.
void TGlyphContainer::DoPositionGlyphMembers() {
  if (fStates.Contains(gsAutoAttachProcessed)) return;
  DoStateChange({gsPropertyChanged, gsAutoAttachProcessed}, {});
  TGlyphAnchors& anchors = fFontContainer->GetFeatureSet().Anchors();
  anchors.LockAnchors(this, true);
  try {
    fLayers->DoPositionGlyphMembers();
    // Follows the positioning, because moved members can change the measures the linked metrics
    // build on.
    UpdateLinkedMetrics(false);
  } catch (...) {
    anchors.LockAnchors(this, false);
    throw;
  }
  anchors.LockAnchors(this, false);
}

}  // namespace quillane
