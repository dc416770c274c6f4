/*
 * Records shaping as a tree: the run's shaping code calls the Store methods of a segment's data
 * node, and each one hangs a new node under whatever is being applied at that moment. The calls
 * must come in nesting order: feature, then lookup, then subtable, then either actions or a
 * context rule, which repeats the pattern of match, lookup and subtable below itself. The fLast
 * pointers are the shared cursor; they refer to nodes owned by the tree, and a step to a new outer
 * level resets the inner ones. While a context rule is open, its own cursor takes over from the
 * segment's. When the segment does not record, the cursor stays empty and only the few values that
 * shaping reads back are kept.
 */
#include "font/layout/shaping/shaping_trace.h"

#include <algorithm>

#include "font/container/glyph_container.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/primitives/lookup_types.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/format.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

namespace {

// A missing glyph gives an empty name, so the action texts can be built without testing their
// glyphs first.
std::string GlyphNameOf(const TGlyphContainer* aGlyph) { return aGlyph != nullptr ? aGlyph->Name() : std::string(); }

// The default stands in both for a null object and for an object whose name is empty, so a node
// label made this way is never blank.
std::string NameOr(const TAbstractFeatureSetObject* aObject, const char* aDefault) {
  std::string name = aObject != nullptr ? aObject->DisplayName() : std::string();
  return name.empty() ? std::string(aDefault) : name;
}

}  // namespace

// ---- TOTLFDebugBase

TOTLFDebugBase::TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent) : fRoot(aRoot), fParent(aParent) {
  // The index is taken before the derived constructor runs, so a parent has a lower index than any
  // child it creates, such as a feature node and its tag warnings.
  TakeInternalIndex();
}

// Without a run the index stays 0. TOTLFDebugData relies on this: it gives the base constructor a
// null run and calls this again from Start.
void TOTLFDebugBase::TakeInternalIndex() {
  if (fRoot != nullptr) fInternalIndex = fRoot->NextInternalIndex();
}

// The state is asked of the run each time and not stored in the node.
TBreakPointState TOTLFDebugBase::BreakPointState() const {
  return fRoot != nullptr ? fRoot->BreakPointState(fInternalIndex) : bpsNone;
}

// Nodes are matched by internal index and not by address. Null entries in the list are skipped,
// and a null node is involved in nothing.
bool TOTLFDebugActionList::Involve(const TOTLFDebugBase* aOTLFDebugBase) const {
  if (aOTLFDebugBase == nullptr) return false;
  return std::any_of(begin(), end(), [aOTLFDebugBase](const TOTLFDebugActionBase* a) {
    return a != nullptr && a->InternalIndex() == aOTLFDebugBase->InternalIndex();
  });
}

// ---- TOTLFDebugActions

TOTLFDebugActions::TOTLFDebugActions(TGlyphRun* aRoot, TOTLFDebugBase* aParent)
    : TOTLFDebugBase(aRoot, aParent), fActions(std::make_unique<TOTLFDebugBases>()) {}

// The new list is in place before the old one is handed over, so fActions is never null; Actions
// and the loops below dereference it without a test.
void TOTLFDebugActions::Clear() {
  std::unique_ptr<TOTLFDebugBases> old = std::exchange(fActions, std::make_unique<TOTLFDebugBases>());
  TGarbageCollector::Collect(std::move(old));
}

// With aInsert the message goes in front of the existing children, otherwise after them. The
// reference is taken before the move and stays good, because only the ownership of the heap object
// changes hands.
TOTLFDebugInfo& TOTLFDebugActions::StoreInformation(const std::string& aInfo, TOTLFDebugMessageType aMessageType,
                                                    bool aInsert) {
  auto info = std::make_unique<TOTLFDebugInfo>(fRoot, this, aInfo, aMessageType);
  TOTLFDebugInfo& result = *info;
  fActions->Insert(aInsert ? 0 : fActions->Count(), std::move(info));
  return result;
}

// The test is recursive: a branch of nested nodes that holds no leaf counts as empty at every
// level. One message or action anywhere below is enough to keep the whole path to it.
bool TOTLFDebugActions::IsEmpty() const {
  for (int32_t i = 0; i < fActions->Count(); ++i)
    if (!fActions->Items(i).IsEmpty()) return false;
  return true;
}

// Counting down keeps the remaining indices right after a deletion. With three children and the
// middle one empty, Delete(1) moves the last one from 2 to 1, but that one has been handled
// already and the loop goes on at 0.
void TOTLFDebugActions::RemoveUnused() {
  for (int32_t i = fActions->Count() - 1; i >= 0; --i) {
    TOTLFDebugBase& child = fActions->Items(i);
    if (child.IsEmpty()) {
      fActions->Delete(i);
    } else {
      // A child that gets here has something non-empty below it or counts as non-empty itself, so
      // pruning it cannot make it empty and no second pass is needed.
      child.RemoveUnused();
    }
  }
}

// ---- display texts

std::string TOTLFDebugInfo::DisplayName() const {
  // Indexed by the message type, so the order must follow TOTLFDebugMessageType: dmtPlain is 0 and
  // has no prefix, dmtWarning is 3 and gives "Warning: ". A new enum value needs an entry here
  // too.
  static const char* const kPrefix[] = {"", "Info: ", "Hint: ", "Warning: ", "Error: "};
  return Format("%s%s", {kPrefix[fMessageType], fInfo});
}

// Only warnings and errors carry a picture; plain, info and hint messages return -1 for none.
int32_t TOTLFDebugInfo::GetIcon() const {
  return fMessageType == dmtWarning || fMessageType == dmtError ? 158 : -1;
}

std::string TOTLFDebugLookup::DisplayName() const {
  std::string result =
      Format("%s (%s)", {NameOr(fLookup, "Lookup"), fLookup != nullptr ? fLookup->LookupTypeDescription() : ""});
  // 0 is a real sequence index and is shown; a negative value, such as the field's initial -1,
  // leaves the suffix out. A null lookup with sequence 3 reads "Lookup () (SequenceIndex = 3)".
  if (fSequence >= 0) result += Format(" (SequenceIndex = %d)", {fSequence});
  return result;
}

int32_t TOTLFDebugLookup::GetIcon() const {
  return fLookup != nullptr ? LookupTypeIconIndex(fLookup->LookupKind()) : -1;
}

TOTLFDebugLookupSub& TOTLFDebugLookup::StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) {
  return AddChild(std::make_unique<TOTLFDebugLookupSub>(fRoot, this, aLookupSub));
}

std::string TOTLFDebugLookupSub::DisplayName() const { return NameOr(fLookupSub, "LookupSub"); }

TOTLFDebugContextRule& TOTLFDebugLookupSub::StoreBeginContextRule(TAbstractFeatureSetObject* aContextRule,
                                                                  bool aReverse) {
  return AddChild(std::make_unique<TOTLFDebugContextRule>(fRoot, this, aContextRule, aReverse));
}

// Null is an ordinary value here, since a feature that is not replaced has no target. The unknown
// test comes first, so one call adds at most one warning. The warning becomes a child of the
// feature node, which therefore no longer counts as empty and survives RemoveUnused.
void TOTLFDebugFeature::CheckTag(const TOpenTypeFeature* aFeature) {
  if (aFeature == nullptr) return;
  const TOpenTypeFeatureTagRec tag = aFeature->Tag();
  if (!IsKnownFeatureTag(tag)) {
    StoreInformation(Format("Feature with tag %s is unknown", {tag.ToWideString()}), dmtWarning, false);
  } else if (IsDeprecatedFeature(tag)) {
    StoreInformation(Format("Feature with tag %s is deprecated", {tag.ToWideString()}), dmtWarning, false);
  }
}

void TOTLFDebugFeature::SetSourceFeature(TOpenTypeFeature* aValue) {
  fSourceFeature = aValue;
  CheckTag(aValue);
}

void TOTLFDebugFeature::SetTargetFeature(TOpenTypeFeature* aValue) {
  fTargetFeature = aValue;
  CheckTag(aValue);
}

// The replacing feature names the node when there is one, as its lookups are the ones applied;
// otherwise the source feature does.
std::string TOTLFDebugFeature::DisplayName() const {
  return NameOr(fTargetFeature != nullptr ? fTargetFeature : fSourceFeature, "Feature");
}

int32_t TOTLFDebugFeature::GetIcon() const { return LayoutIconIndex(2); }

TOTLFDebugLookup& TOTLFDebugFeature::StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence) {
  return AddChild(std::make_unique<TOTLFDebugLookup>(fRoot, this, aLookup, aSequence));
}

// A reverse chaining rule is stored without a rule object, so it has a fixed text.
std::string TOTLFDebugContextRule::DisplayName() const {
  if (fFromReverseChainingContextualSingleSubstitutionSubtable) return "Rule";
  return NameOr(fContextRule, "Rule");
}

// Lookups hang under the match that triggered them and not directly under the rule, so
// StoreRuleMatch has to come first.
TOTLFDebugLookup* TOTLFDebugContextRule::StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence) {
  if (fLastRuleMatch == nullptr) return nullptr;
  fLastLookup = &fLastRuleMatch->AddChild(std::make_unique<TOTLFDebugLookup>(fRoot, fLastRuleMatch, aLookup, aSequence));
  // The previous subtable belongs to the previous lookup. If it were kept, the reuse test in
  // StoreLookupSub could return a node under the wrong lookup.
  fLastLookupSub = nullptr;
  return fLastLookup;
}

// Ends the nested lookup but keeps the match, so the next lookup of the same match lands beside
// this one.
void TOTLFDebugContextRule::StoreLookupDone() {
  fLastLookup = nullptr;
  fLastLookupSub = nullptr;
}

// Repeated calls for the same subtable return the existing node, so its actions gather in one
// place. A different subtable needs an open lookup; without one the result is nullptr.
TOTLFDebugLookupSub* TOTLFDebugContextRule::StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) {
  if (fLastLookupSub != nullptr && fLastLookupSub->LookupSub() == aLookupSub) return fLastLookupSub;
  if (fLastLookup == nullptr) return nullptr;
  fLastLookupSub = &fLastLookup->StoreLookupSub(aLookupSub);
  return fLastLookupSub;
}

// Each match gets a node of its own, even with the same text, and becomes the parent of the
// lookups stored after it.
TOTLFDebugActionRuleMatch& TOTLFDebugContextRule::StoreRuleMatch(const std::string& aInfo) {
  fLastRuleMatch = &AddChild(std::make_unique<TOTLFDebugActionRuleMatch>(fRoot, this, aInfo));
  return *fLastRuleMatch;
}

std::string TOTLFDebugVariationSubstitution::DisplayName() const {
  return NameOr(fFeatureFrom, "Feature") + " -> " + NameOr(fFeatureTo, "Feature");
}

// NameOr copes with a null variation by itself; the test here is needed only for the call to
// Conditions.
std::string TOTLFDebugVariation::DisplayName() const {
  return NameOr(fVariation, "Variation") + " " +
         (fVariation != nullptr ? fVariation->Conditions().GetDisplayName() : std::string());
}

TOTLFDebugVariationSubstitution& TOTLFDebugVariation::StoreSubstitution(TOpenTypeFeature* aFeatureFrom,
                                                                         TOpenTypeFeature* aFeatureTo) {
  return AddChild(std::make_unique<TOTLFDebugVariationSubstitution>(fRoot, this, aFeatureFrom, aFeatureTo));
}

std::string TOTLFDebugActionSingle::DisplayName() const {
  return Format("Index %d : %s -> %s", {fIndex, GlyphNameOf(fGlyph), fInfo});
}

std::string TOTLFDebugActionPair::DisplayName() const {
  return Format("Index %d %d : %s %s -> %s",
                {fIndex, fNextIndex, GlyphNameOf(fGlyphFirst), GlyphNameOf(fGlyphSecond), fInfo});
}

// The component text brings its own trailing space, which is why the format has none before the
// arrow. Component 2 gives "Index 3 4 : a b (ligComp 2) -> x"; with 0 or less that part is left
// out.
std::string TOTLFDebugActionMark::DisplayName() const {
  const std::string component = fComponentIndex > 0 ? Format("(ligComp %d) ", {fComponentIndex}) : std::string();
  return Format("Index %d %d : %s %s %s-> %s",
                {fIndex, fNextIndex, GlyphNameOf(fGlyphFirst), GlyphNameOf(fGlyphSecond), component, fInfo});
}

std::string TOTLFDebugActionSubstitution::DisplayName() const {
  return Format("Index %d : %s -> %s", {fIndex, fInput, fOutput});
}

// ---- TOTLFDebugData

TOTLFDebugData::TOTLFDebugData(TGlyphRun* aRoot) : TOTLFDebugActions(nullptr, nullptr) {
  fRoot = aRoot;
  if (aRoot != nullptr) {
    fParent = &aRoot->DebugRoot();
    fRecording = aRoot->TraceEnabled();
  }
}

// The cluster script is kept apart from the script object, so the segment's script can be named
// even when the font offers no features for it. Both a script and a language are needed for the
// feature text.
std::string TOTLFDebugData::DisplayName() const {
  std::string result = Format("Cluster: %s - ", {GetScriptName(TOpenTypeScriptTag(fClusterScript))});
  if (fScript != nullptr && fLanguage != nullptr) {
    result += "using features from " + fScript->DisplayName() + " " + fLanguage->DisplayName();
  } else {
    result += "no OpenType layout features available.";
  }
  return result;
}

int32_t TOTLFDebugData::GetIcon() const { return LayoutIconIndex(1); }

// Drawing the index here places the segment in the order by when its shaping starts, not by when
// the node was made. It has to run before the first Store call, or the children would have lower
// indices than their parent.
void TOTLFDebugData::Start() { TakeInternalIndex(); }

void TOTLFDebugData::StoreScriptLanguage(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLanguage,
                                         uint32_t aScriptTag) {
  // These three are set before the recording test because shaping reads them in either mode. Only
  // the tag checks below belong to the trace.
  fScript = aScript;
  fLanguage = aLanguage;
  fClusterScript = aScriptTag;
  if (!fRecording) return;
  if (aScript != nullptr && !IsKnownScriptTag(aScript->Tag())) {
    StoreWarning(Format("Script with tag %s is unknown", {LayoutTagText(aScript->Tag().Signature)}));
  }
  // The default language is exempt from the check, so it never causes a warning.
  if (aLanguage != nullptr && !aLanguage->IsDefault() && !IsKnownLanguageTag(aLanguage->Tag())) {
    StoreWarning(Format("Language with tag %s is unknown", {LayoutTagText(aLanguage->Tag().Signature)}));
  }
}

// Opens a feature entry, or stays in the current one when both source and target are the same as
// before. In that case the current lookup and subtable are kept as well.
void TOTLFDebugData::StoreFeature(TOpenTypeFeature* aSourceFeature, TOpenTypeFeature* aTargetFeature) {
  if (!fRecording) {
    // The source tag is all that CurrentFeatureTag needs without nodes; a null source resets it to
    // 0 so that the tag of the previous feature does not linger.
    fCurrentSourceTag = aSourceFeature != nullptr ? aSourceFeature->Tag().Signature : 0;
    return;
  }
  if (fLastFeature != nullptr && fLastFeature->SourceFeature() == aSourceFeature &&
      fLastFeature->TargetFeature() == aTargetFeature) {
    return;
  }
  auto feature = std::make_unique<TOTLFDebugFeature>(fRoot, this);
  feature->SetSourceFeature(aSourceFeature);
  feature->SetTargetFeature(aTargetFeature);
  fLastFeature = &AddChild(std::move(feature));
  // The old lookup and subtable hang under the previous feature; left in place, they would draw
  // the new feature's messages and actions there.
  fLastLookup = nullptr;
  fLastLookupSub = nullptr;
}

// An open context rule takes the lookup first, and there every call makes a new node. At the outer
// level a repeat of the same lookup and sequence is ignored, until StoreLookupDone clears the
// cursor and the next call makes a new node again.
void TOTLFDebugData::StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence) {
  if (!fRecording) return;
  if (fLastContextRule != nullptr) {
    fLastContextRule->StoreLookup(aLookup, aSequence);
    return;
  }
  if (fLastLookup != nullptr && fLastLookup->Lookup() == aLookup && fLastLookup->Sequence() == aSequence) return;
  // Without a current feature there is nothing to hang the lookup under.
  fLastLookup = fLastFeature != nullptr ? &fLastFeature->StoreLookup(aLookup, aSequence) : nullptr;
  fLastLookupSub = nullptr;
}

void TOTLFDebugData::StoreLookupDone() {
  if (!fRecording) return;
  if (fLastContextRule != nullptr) {
    fLastContextRule->StoreLookupDone();
    return;
  }
  fLastLookup = nullptr;
  fLastLookupSub = nullptr;
}

// Follows the same routing as StoreLookup. Without a current lookup the cursor becomes null, and
// later actions report an error instead of landing under an older subtable.
void TOTLFDebugData::StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) {
  if (!fRecording) return;
  if (fLastContextRule != nullptr) {
    fLastContextRule->StoreLookupSub(aLookupSub);
    return;
  }
  if (fLastLookupSub != nullptr && fLastLookupSub->LookupSub() == aLookupSub) return;
  fLastLookupSub = fLastLookup != nullptr ? &fLastLookup->StoreLookupSub(aLookupSub) : nullptr;
}

// A rule hangs under the subtable that holds it: the open rule's own subtable when rules are
// nested, otherwise the segment's. The enclosing rule is pushed so that StoreEndContextRule can
// return to it. For rule B inside rule A, the stack holds A while B is current; the outermost rule
// pushes nothing.
void TOTLFDebugData::StoreBeginContextRule(TAbstractFeatureSetObject* aContextRule) {
  if (!fRecording) return;
  TOTLFDebugLookupSub* sub =
      fLastContextRule != nullptr ? fLastContextRule->LastLookupSub() : fLastLookupSub;
  if (sub == nullptr) return;
  if (fLastContextRule != nullptr) fStack.push_back(fLastContextRule);
  fLastContextRule = &sub->StoreBeginContextRule(aContextRule, false);
}

// Same as StoreBeginContextRule, but for the reverse chaining subtable, which has no rule object
// to pass; the flag makes the node show the fixed text.
void TOTLFDebugData::StoreBeginContextRuleRev() {
  if (!fRecording) return;
  TOTLFDebugLookupSub* sub =
      fLastContextRule != nullptr ? fLastContextRule->LastLookupSub() : fLastLookupSub;
  if (sub == nullptr) return;
  if (fLastContextRule != nullptr) fStack.push_back(fLastContextRule);
  fLastContextRule = &sub->StoreBeginContextRule(nullptr, true);
}

void TOTLFDebugData::StoreEndContextRule() {
  if (!fRecording) return;
  // An empty stack means that the outermost rule ends, so the segment's own lookup and subtable
  // become current again; they were left untouched while the rule was open.
  if (fStack.empty()) {
    fLastContextRule = nullptr;
  } else {
    fLastContextRule = fStack.back();
    fStack.pop_back();
  }
}

void TOTLFDebugData::StoreRuleMatch(const std::string& aInfo) {
  if (!fRecording) return;
  if (fLastContextRule != nullptr) {
    fLastContextRule->StoreRuleMatch(aInfo);
  } else {
    // A match needs an open rule. The error goes to CurrentNode, so it appears at the place where
    // the match was reported.
    StoreError("Failed to store substitution");
  }
}

void TOTLFDebugData::StoreVariation(TOpenTypeFeatureVariation* aVariation) {
  if (!fRecording) {
    // Mirrors the reset of fLastFeature below, so that CurrentFeatureTag returns 0 after a
    // variation in both modes.
    fCurrentSourceTag = 0;
    return;
  }
  fLastVariation = &AddChild(std::make_unique<TOTLFDebugVariation>(fRoot, this, aVariation));
  // A variation hangs directly under the segment, so the cursor leaves the feature level. Messages
  // that follow go to the segment node until the next StoreFeature.
  fLastFeature = nullptr;
  fLastLookup = nullptr;
  fLastLookupSub = nullptr;
}

void TOTLFDebugData::StoreVariationSubstitution(TOpenTypeFeature* aFeatureFrom, TOpenTypeFeature* aFeatureTo) {
  if (!fRecording) return;
  // A substitution without a variation before it is dropped without a message.
  if (fLastVariation != nullptr) fLastVariation->StoreSubstitution(aFeatureFrom, aFeatureTo);
}

// Picks the innermost open node: subtable, then lookup, then the rule or feature around them, and
// at last the segment itself. An open context rule hides the segment's own lookup and subtable,
// even when the rule has neither yet.
TOTLFDebugActions& TOTLFDebugData::CurrentNode() const {
  // The method is const but hands out a node that callers add to, so the fallback to this object
  // needs the cast.
  auto* self = const_cast<TOTLFDebugData*>(this);
  if (fLastContextRule != nullptr) {
    if (fLastContextRule->LastLookupSub() != nullptr) return *fLastContextRule->LastLookupSub();
    if (fLastContextRule->LastLookup() != nullptr) return *fLastContextRule->LastLookup();
    return *fLastContextRule;
  }
  if (fLastLookupSub != nullptr) return *fLastLookupSub;
  if (fLastLookup != nullptr) return *fLastLookup;
  if (fLastFeature != nullptr) return *fLastFeature;
  return *self;
}

void TOTLFDebugData::StoreMessage(const std::string& aInfo, TOTLFDebugMessageType aMessageType) {
  if (!fRecording) return;
  CurrentNode().StoreInformation(aInfo, aMessageType, false);
}

// The group node is made with its first message, so a segment without such messages shows no
// group. aGroup refers to the caller's member field, which is how later messages find the same
// node.
void TOTLFDebugData::StoreGroup(TOTLFDebugGeneric*& aGroup, const char* aName, const std::string& aInfo) {
  if (!fRecording) return;
  if (aGroup == nullptr) aGroup = &AddChild(std::make_unique<TOTLFDebugGeneric>(fRoot, this, aName));
  aGroup->StoreRootPlain(aInfo);
}

void TOTLFDebugData::StoreNormalization(const std::string& aInfo) { StoreGroup(fNormalization, "Normalization", aInfo); }

void TOTLFDebugData::StoreInvalidCombiningMarks(const std::string& aInfo) {
  StoreGroup(fInvalidCombiningMarks, "Invalid mark combinations", aInfo);
}

void TOTLFDebugData::StoreCharacterLevelMirroring(const std::string& aInfo) {
  StoreGroup(fCharacterLevelMirroring, "Character Level Mirroring", aInfo);
}

// Unlike CurrentNode this has no fallback: actions may only hang under a subtable. Inside a rule
// whose lookup is done it returns nullptr, even if the segment has a current subtable outside that
// rule.
TOTLFDebugActions* TOTLFDebugData::ActionParent() const {
  if (fLastContextRule != nullptr) return fLastContextRule->LastLookupSub();
  return fLastLookupSub;
}

// The returned pointer is only a reference; the subtable node owns the action. Callers must expect
// nullptr both when nothing is recorded, which is silent, and when no subtable is open, which
// leaves an error in the trace.
TOTLFDebugActionSingle* TOTLFDebugData::StoreActionSingle(TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyph,
                                                          const std::string& aInfo, int32_t aIndex) {
  if (!fRecording) return nullptr;
  TOTLFDebugActions* parent = ActionParent();
  if (parent == nullptr) {
    StoreError("Failed to store single");
    return nullptr;
  }
  return &parent->AddChild(std::make_unique<TOTLFDebugActionSingle>(fRoot, parent, aItem, aGlyph, aInfo, aIndex));
}

TOTLFDebugActionPair* TOTLFDebugData::StoreActionPair(TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyphFirst,
                                                      TGlyphContainer* aGlyphSecond, const std::string& aInfo,
                                                      int32_t aIndex, int32_t aNextIndex) {
  if (!fRecording) return nullptr;
  TOTLFDebugActions* parent = ActionParent();
  if (parent == nullptr) {
    StoreError("Failed to store pair");
    return nullptr;
  }
  return &parent->AddChild(std::make_unique<TOTLFDebugActionPair>(fRoot, parent, aItem, aGlyphFirst, aGlyphSecond,
                                                                  aInfo, aIndex, aNextIndex));
}

// The two groups are kept for their accessors only and do not appear in the display text; the
// component index does when it is above 0.
TOTLFDebugActionMark* TOTLFDebugData::StoreActionMark(TAbstractFeatureSetObject* aGroupFirst,
                                                      TAbstractFeatureSetObject* aGroupSecond,
                                                      TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                                                      int32_t aComponentIndex, const std::string& aInfo,
                                                      int32_t aIndex, int32_t aNextIndex) {
  if (!fRecording) return nullptr;
  TOTLFDebugActions* parent = ActionParent();
  if (parent == nullptr) {
    StoreError("Failed to store mark");
    return nullptr;
  }
  return &parent->AddChild(std::make_unique<TOTLFDebugActionMark>(fRoot, parent, aGroupFirst, aGroupSecond,
                                                                  aGlyphFirst, aGlyphSecond, aComponentIndex, aInfo,
                                                                  aIndex, aNextIndex));
}

// The display text is built from the two strings, not from the glyphs, so the caller decides how
// the input and output read.
TOTLFDebugActionSubstitution* TOTLFDebugData::StoreActionSubstitution(TAbstractFeatureSetObject* aItem,
                                                                      TGlyphContainer* aGlyphInput,
                                                                      TGlyphContainer* aGlyphOutput,
                                                                      const std::string& aInput,
                                                                      const std::string& aOutput, int32_t aIndex) {
  if (!fRecording) return nullptr;
  TOTLFDebugActions* parent = ActionParent();
  if (parent == nullptr) {
    StoreError("Failed to store substitution");
    return nullptr;
  }
  return &parent->AddChild(std::make_unique<TOTLFDebugActionSubstitution>(fRoot, parent, aItem, aGlyphInput,
                                                                          aGlyphOutput, aInput, aOutput, aIndex));
}

// Uses the source feature and not its replacement, as the unrecorded path does, so that shaping
// sees the same tag whether or not the trace is on.
uint32_t TOTLFDebugData::RecordedFeatureTag() const {
  const TOpenTypeFeature* source = fLastFeature != nullptr ? fLastFeature->SourceFeature() : nullptr;
  return source != nullptr ? source->Tag().Signature : 0;
}

}  // namespace quillane
