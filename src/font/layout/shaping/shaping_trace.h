// The shaping trace: a tree that records what shaping did to a glyph run.
// The run holds the root; every script segment has one data node under it,
// which keeps the current feature, lookup, subtable, context rule and
// variation while the segment is shaped, so that messages and actions land
// under whatever is being applied. Action leaves belong to their subtable
// node; glyph positions only refer to them.
//
// Every node takes an internal index from the run's counter when it is
// made, which orders the nodes by creation and drives the debug break
// point. A node's destructor frees its children and touches nothing else,
// so cleared subtrees can be freed on the deferred-free collector's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/variation/object_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TAbstractFeatureSetObject;
class TGlyphContainer;
class TGlyphRun;
class TOpenTypeFeature;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureVariation;

enum TOTLFDebugMessageType : uint8_t { dmtPlain, dmtInfo, dmtHint, dmtWarning, dmtError };

// Where a trace node stands against the run's break point.
enum TBreakPointState : uint8_t { bpsNone, bpsProcessed, bpsAtBreakPoint, bpsIgnored };

class TOTLFDebugActionBase;

class TOTLFDebugBase : public TObjectEx {
  QUILLANE_CLASS(TOTLFDebugBase, TObjectExClass)
 public:
  // With a run, the node takes the run's next internal index.
  TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent);
  ~TOTLFDebugBase() override = default;
  TOTLFDebugBase(const TOTLFDebugBase&) = delete;
  TOTLFDebugBase& operator=(const TOTLFDebugBase&) = delete;

  TGlyphRun* Root() const { return fRoot; }
  TOTLFDebugBase* Parent() const { return fParent; }
  int32_t InternalIndex() const { return fInternalIndex; }
  TBreakPointState BreakPointState() const;

  virtual std::string DisplayName() const = 0;
  // Leaves are never empty.
  virtual bool IsEmpty() const { return false; }
  virtual void RemoveUnused() {}
  // The node's picture in the shared image list; -1 for none.
  virtual int32_t GetIcon() const { return -1; }

 protected:
  void TakeInternalIndex();
  TGlyphRun* fRoot = nullptr;
  TOTLFDebugBase* fParent = nullptr;
  int32_t fInternalIndex = 0;
};

class TOTLFDebugBases : public TOwningObjectList<TOTLFDebugBase> {};

// The actions that touched one glyph position; the actions belong to the
// trace.
class TOTLFDebugActionList : public std::vector<TOTLFDebugActionBase*> {
 public:
  // Some action of the list has the node's internal index.
  bool Involve(const TOTLFDebugBase* aOTLFDebugBase) const;
};

class TOTLFDebugInfo;

// A node with children.
class TOTLFDebugActions : public TOTLFDebugBase {
  QUILLANE_CLASS(TOTLFDebugActions, TObjectExClass)
 public:
  TOTLFDebugActions(TGlyphRun* aRoot, TOTLFDebugBase* aParent);

  TOTLFDebugBases& Actions() const { return *fActions; }
  // The children go to the deferred-free collector; a new empty list
  // follows.
  void Clear();
  TOTLFDebugInfo& StoreInformation(const std::string& aInfo, TOTLFDebugMessageType aMessageType, bool aInsert);
  TOTLFDebugInfo& StoreRootPlain(const std::string& aInfo) { return StoreInformation(aInfo, dmtPlain, false); }
  // Empty when every child is (so also without children).
  bool IsEmpty() const override;
  // From the last child to the first: empty children go, the others are
  // pruned in turn.
  void RemoveUnused() override;

  // Appends a child node.
  template <class T>
  T& AddChild(std::unique_ptr<T> aNode) {
    T& node = *aNode;
    fActions->Add(std::move(aNode));
    return node;
  }

 private:
  std::unique_ptr<TOTLFDebugBases> fActions;
};

class TOTLFDebugRoot final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugRoot, TObjectExClass)
 public:
  explicit TOTLFDebugRoot(TGlyphRun* aRoot) : TOTLFDebugActions(aRoot, nullptr) {}
  std::string DisplayName() const override { return "Glyph Run"; }
};

class TOTLFDebugInfo final : public TOTLFDebugBase {
  QUILLANE_CLASS(TOTLFDebugInfo, TObjectExClass)
 public:
  TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, std::string aInfo, TOTLFDebugMessageType aMessageType)
      : TOTLFDebugBase(aRoot, aParent), fInfo(std::move(aInfo)), fMessageType(aMessageType) {}
  const std::string& Info() const { return fInfo; }
  TOTLFDebugMessageType MessageType() const { return fMessageType; }
  std::string DisplayName() const override;
  int32_t GetIcon() const override;

 private:
  std::string fInfo;
  TOTLFDebugMessageType fMessageType = dmtPlain;
};

class TOTLFDebugGeneric final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugGeneric, TObjectExClass)
 public:
  TOTLFDebugGeneric(TGlyphRun* aRoot, TOTLFDebugBase* aParent, std::string aDisplayName)
      : TOTLFDebugActions(aRoot, aParent), fDisplayName(std::move(aDisplayName)) {}
  std::string DisplayName() const override { return fDisplayName; }

 private:
  std::string fDisplayName;
};

class TOTLFDebugActionRuleMatch final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugActionRuleMatch, TObjectExClass)
 public:
  TOTLFDebugActionRuleMatch(TGlyphRun* aRoot, TOTLFDebugBase* aParent, std::string aInfo)
      : TOTLFDebugActions(aRoot, aParent), fInfo(std::move(aInfo)) {}
  std::string DisplayName() const override { return fInfo; }
  bool IsEmpty() const override { return false; }

 private:
  std::string fInfo;
};

class TOTLFDebugLookupSub;
class TOTLFDebugContextRule;

class TOTLFDebugLookup final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugLookup, TObjectExClass)
 public:
  TOTLFDebugLookup(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetLookup* aLookup, int32_t aSequence)
      : TOTLFDebugActions(aRoot, aParent), fLookup(aLookup), fSequence(aSequence) {}
  TAbstractFeatureSetLookup* Lookup() const { return fLookup; }
  int32_t Sequence() const { return fSequence; }
  std::string DisplayName() const override;
  int32_t GetIcon() const override;
  TOTLFDebugLookupSub& StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub);

 private:
  TAbstractFeatureSetLookup* fLookup = nullptr;
  int32_t fSequence = -1;
};

class TOTLFDebugLookupSub final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugLookupSub, TObjectExClass)
 public:
  TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetLookupSub* aLookupSub)
      : TOTLFDebugActions(aRoot, aParent), fLookupSub(aLookupSub) {}
  TAbstractFeatureSetLookupSub* LookupSub() const { return fLookupSub; }
  std::string DisplayName() const override;
  TOTLFDebugContextRule& StoreBeginContextRule(TAbstractFeatureSetObject* aContextRule, bool aReverse);

 private:
  TAbstractFeatureSetLookupSub* fLookupSub = nullptr;
};

class TOTLFDebugFeature final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugFeature, TObjectExClass)
 public:
  TOTLFDebugFeature(TGlyphRun* aRoot, TOTLFDebugBase* aParent) : TOTLFDebugActions(aRoot, aParent) {}
  TOpenTypeFeature* SourceFeature() const { return fSourceFeature; }
  TOpenTypeFeature* TargetFeature() const { return fTargetFeature; }
  // Both setters warn, as a child, of an unknown or deprecated tag.
  void SetSourceFeature(TOpenTypeFeature* aValue);
  void SetTargetFeature(TOpenTypeFeature* aValue);
  std::string DisplayName() const override;
  int32_t GetIcon() const override;
  TOTLFDebugLookup& StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence);

 private:
  void CheckTag(const TOpenTypeFeature* aFeature);
  TOpenTypeFeature* fSourceFeature = nullptr;
  TOpenTypeFeature* fTargetFeature = nullptr;
};

// A context rule being applied. The rule's text is its display name, which
// each rule kind gives through the layout object's DisplayName.
class TOTLFDebugContextRule final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugContextRule, TObjectExClass)
 public:
  TOTLFDebugContextRule(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetObject* aContextRule,
                        bool aReverse)
      : TOTLFDebugActions(aRoot, aParent),
        fFromReverseChainingContextualSingleSubstitutionSubtable(aReverse),
        fContextRule(aContextRule) {}
  bool FromReverseChainingContextualSingleSubstitutionSubtable() const {
    return fFromReverseChainingContextualSingleSubstitutionSubtable;
  }
  TAbstractFeatureSetObject* ContextRule() const { return fContextRule; }
  TOTLFDebugLookup* LastLookup() const { return fLastLookup; }
  TOTLFDebugLookupSub* LastLookupSub() const { return fLastLookupSub; }
  TOTLFDebugActionRuleMatch* LastRuleMatch() const { return fLastRuleMatch; }
  std::string DisplayName() const override;

  // A lookup node under the last match (none without a match).
  TOTLFDebugLookup* StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence);
  void StoreLookupDone();
  // A subtable node under the last lookup, unless it is the last subtable.
  TOTLFDebugLookupSub* StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub);
  TOTLFDebugActionRuleMatch& StoreRuleMatch(const std::string& aInfo);

 private:
  bool fFromReverseChainingContextualSingleSubstitutionSubtable = false;
  TAbstractFeatureSetObject* fContextRule = nullptr;
  TOTLFDebugLookup* fLastLookup = nullptr;
  TOTLFDebugLookupSub* fLastLookupSub = nullptr;
  TOTLFDebugActionRuleMatch* fLastRuleMatch = nullptr;
};

class TOTLFDebugVariationSubstitution final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugVariationSubstitution, TObjectExClass)
 public:
  TOTLFDebugVariationSubstitution(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOpenTypeFeature* aFeatureFrom,
                                  TOpenTypeFeature* aFeatureTo)
      : TOTLFDebugActions(aRoot, aParent), fFeatureFrom(aFeatureFrom), fFeatureTo(aFeatureTo) {}
  std::string DisplayName() const override;
  bool IsEmpty() const override { return false; }

 private:
  TOpenTypeFeature* fFeatureFrom = nullptr;
  TOpenTypeFeature* fFeatureTo = nullptr;
};

class TOTLFDebugVariation final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugVariation, TObjectExClass)
 public:
  TOTLFDebugVariation(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOpenTypeFeatureVariation* aVariation)
      : TOTLFDebugActions(aRoot, aParent), fVariation(aVariation) {}
  TOpenTypeFeatureVariation* Variation() const { return fVariation; }
  std::string DisplayName() const override;
  TOTLFDebugVariationSubstitution& StoreSubstitution(TOpenTypeFeature* aFeatureFrom, TOpenTypeFeature* aFeatureTo);

 private:
  TOpenTypeFeatureVariation* fVariation = nullptr;
};

// ---- action leaves

class TOTLFDebugActionBase : public TOTLFDebugBase {
  QUILLANE_CLASS(TOTLFDebugActionBase, TObjectExClass)
 public:
  using TOTLFDebugBase::TOTLFDebugBase;
};

class TOTLFDebugActionSingle final : public TOTLFDebugActionBase {
  QUILLANE_CLASS(TOTLFDebugActionSingle, TObjectExClass)
 public:
  TOTLFDebugActionSingle(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetObject* aGPOSSingle,
                         TGlyphContainer* aGlyph, std::string aInfo, int32_t aIndex)
      : TOTLFDebugActionBase(aRoot, aParent), fGPOSSingle(aGPOSSingle), fGlyph(aGlyph), fInfo(std::move(aInfo)),
        fIndex(aIndex) {}
  TAbstractFeatureSetObject* GPOSSingle() const { return fGPOSSingle; }
  std::string DisplayName() const override;

 private:
  TAbstractFeatureSetObject* fGPOSSingle = nullptr;
  TGlyphContainer* fGlyph = nullptr;
  std::string fInfo;
  int32_t fIndex = 0;
};

class TOTLFDebugActionPair final : public TOTLFDebugActionBase {
  QUILLANE_CLASS(TOTLFDebugActionPair, TObjectExClass)
 public:
  TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetObject* aGPOSPair,
                       TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond, std::string aInfo, int32_t aIndex,
                       int32_t aNextIndex)
      : TOTLFDebugActionBase(aRoot, aParent), fGPOSPair(aGPOSPair), fGlyphFirst(aGlyphFirst),
        fGlyphSecond(aGlyphSecond), fInfo(std::move(aInfo)), fIndex(aIndex), fNextIndex(aNextIndex) {}
  TAbstractFeatureSetObject* GPOSPair() const { return fGPOSPair; }
  std::string DisplayName() const override;

 private:
  TAbstractFeatureSetObject* fGPOSPair = nullptr;
  TGlyphContainer* fGlyphFirst = nullptr;
  TGlyphContainer* fGlyphSecond = nullptr;
  std::string fInfo;
  int32_t fIndex = 0;
  int32_t fNextIndex = 0;
};

class TOTLFDebugActionMark final : public TOTLFDebugActionBase {
  QUILLANE_CLASS(TOTLFDebugActionMark, TObjectExClass)
 public:
  TOTLFDebugActionMark(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetObject* aGroupFirst,
                       TAbstractFeatureSetObject* aGroupSecond, TGlyphContainer* aGlyphFirst,
                       TGlyphContainer* aGlyphSecond, int32_t aComponentIndex, std::string aInfo, int32_t aIndex,
                       int32_t aNextIndex)
      : TOTLFDebugActionBase(aRoot, aParent), fGroupFirst(aGroupFirst), fGroupSecond(aGroupSecond),
        fGlyphFirst(aGlyphFirst), fGlyphSecond(aGlyphSecond), fComponentIndex(aComponentIndex),
        fInfo(std::move(aInfo)), fIndex(aIndex), fNextIndex(aNextIndex) {}
  TAbstractFeatureSetObject* GroupFirst() const { return fGroupFirst; }
  TAbstractFeatureSetObject* GroupSecond() const { return fGroupSecond; }
  std::string DisplayName() const override;

 private:
  TAbstractFeatureSetObject* fGroupFirst = nullptr;
  TAbstractFeatureSetObject* fGroupSecond = nullptr;
  TGlyphContainer* fGlyphFirst = nullptr;
  TGlyphContainer* fGlyphSecond = nullptr;
  int32_t fComponentIndex = 0;
  std::string fInfo;
  int32_t fIndex = 0;
  int32_t fNextIndex = 0;
};

class TOTLFDebugActionSubstitution final : public TOTLFDebugActionBase {
  QUILLANE_CLASS(TOTLFDebugActionSubstitution, TObjectExClass)
 public:
  TOTLFDebugActionSubstitution(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetObject* aGSUBSimpleItem,
                               TGlyphContainer* aGlyphInput, TGlyphContainer* aGlyphOutput, std::string aInput,
                               std::string aOutput, int32_t aIndex)
      : TOTLFDebugActionBase(aRoot, aParent), fGSUBSimpleItem(aGSUBSimpleItem), fGlyphInput(aGlyphInput),
        fGlyphOutput(aGlyphOutput), fInput(std::move(aInput)), fOutput(std::move(aOutput)), fIndex(aIndex) {}
  TAbstractFeatureSetObject* GSUBSimpleItem() const { return fGSUBSimpleItem; }
  std::string DisplayName() const override;

 private:
  TAbstractFeatureSetObject* fGSUBSimpleItem = nullptr;
  TGlyphContainer* fGlyphInput = nullptr;
  TGlyphContainer* fGlyphOutput = nullptr;
  std::string fInput;
  std::string fOutput;
  int32_t fIndex = 0;
};

// ---- one segment's trace

class TOTLFDebugData final : public TOTLFDebugActions {
  QUILLANE_CLASS(TOTLFDebugData, TObjectExClass)
 public:
  // Takes no internal index until Start. It records when the run does.
  explicit TOTLFDebugData(TGlyphRun* aRoot);

  // Without recording no node is made and no text is built: the store
  // operations keep only what shaping itself reads (the current feature's
  // tag, the script and language) and hand out no actions.
  bool Recording() const { return fRecording; }

  TOpenTypeFeatureScript* Script() const { return fScript; }
  TOpenTypeFeatureLanguage* Language() const { return fLanguage; }
  uint32_t ClusterScript() const { return fClusterScript; }
  void SetClusterScript(uint32_t aValue) { fClusterScript = aValue; }
  TOTLFDebugFeature* LastFeature() const { return fLastFeature; }
  TOTLFDebugLookup* LastLookup() const { return fLastLookup; }
  TOTLFDebugLookupSub* LastLookupSub() const { return fLastLookupSub; }
  TOTLFDebugContextRule* LastContextRule() const { return fLastContextRule; }
  TOTLFDebugVariation* LastVariation() const { return fLastVariation; }

  std::string DisplayName() const override;
  int32_t GetIcon() const override;

  void Start();
  void StoreScriptLanguage(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLanguage, uint32_t aScriptTag);
  // A feature entry: the feature of the language system and the feature
  // whose lookups apply (nullptr when not replaced).
  void StoreFeature(TOpenTypeFeature* aSourceFeature, TOpenTypeFeature* aTargetFeature);
  void StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence);
  void StoreLookupDone();
  void StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub);
  void StoreBeginContextRule(TAbstractFeatureSetObject* aContextRule);
  void StoreBeginContextRuleRev();
  void StoreEndContextRule();
  void StoreRuleMatch(const std::string& aInfo);
  void StoreVariation(TOpenTypeFeatureVariation* aVariation);
  void StoreVariationSubstitution(TOpenTypeFeature* aFeatureFrom, TOpenTypeFeature* aFeatureTo);
  void StorePlain(const std::string& aInfo) { StoreMessage(aInfo, dmtPlain); }
  void StoreInfo(const std::string& aInfo) { StoreMessage(aInfo, dmtInfo); }
  void StoreWarning(const std::string& aInfo) { StoreMessage(aInfo, dmtWarning); }
  void StoreError(const std::string& aInfo) { StoreMessage(aInfo, dmtError); }
  void StoreNormalization(const std::string& aInfo);
  void StoreInvalidCombiningMarks(const std::string& aInfo);
  void StoreCharacterLevelMirroring(const std::string& aInfo);

  // Action leaves under the current subtable; without one an error
  // message and nullptr.
  TOTLFDebugActionSingle* StoreActionSingle(TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyph,
                                            const std::string& aInfo, int32_t aIndex);
  TOTLFDebugActionPair* StoreActionPair(TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyphFirst,
                                        TGlyphContainer* aGlyphSecond, const std::string& aInfo, int32_t aIndex,
                                        int32_t aNextIndex);
  TOTLFDebugActionMark* StoreActionMark(TAbstractFeatureSetObject* aGroupFirst, TAbstractFeatureSetObject* aGroupSecond,
                                        TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                                        int32_t aComponentIndex, const std::string& aInfo, int32_t aIndex,
                                        int32_t aNextIndex);
  TOTLFDebugActionSubstitution* StoreActionSubstitution(TAbstractFeatureSetObject* aItem,
                                                        TGlyphContainer* aGlyphInput, TGlyphContainer* aGlyphOutput,
                                                        const std::string& aInput, const std::string& aOutput,
                                                        int32_t aIndex);

  // The tag of the current feature's source feature; 0 without one. Asked
  // at every position of every lookup applied, so it is inline.
  uint32_t CurrentFeatureTag() const { return fRecording ? RecordedFeatureTag() : fCurrentSourceTag; }
  // The node that messages go to now.
  TOTLFDebugActions& CurrentNode() const;

 private:
  void StoreMessage(const std::string& aInfo, TOTLFDebugMessageType aMessageType);
  uint32_t RecordedFeatureTag() const;
  TOTLFDebugActions* ActionParent() const;
  void StoreGroup(TOTLFDebugGeneric*& aGroup, const char* aName, const std::string& aInfo);

  TOpenTypeFeatureScript* fScript = nullptr;
  TOpenTypeFeatureLanguage* fLanguage = nullptr;
  uint32_t fClusterScript = 0;
  TOTLFDebugFeature* fLastFeature = nullptr;
  TOTLFDebugLookup* fLastLookup = nullptr;
  TOTLFDebugLookupSub* fLastLookupSub = nullptr;
  TOTLFDebugContextRule* fLastContextRule = nullptr;
  TOTLFDebugVariation* fLastVariation = nullptr;
  // The tag of the current feature entry's source feature when nothing is
  // recorded (else the last feature node keeps the feature); 0 without one.
  uint32_t fCurrentSourceTag = 0;
  bool fRecording = true;
  TOTLFDebugGeneric* fNormalization = nullptr;
  TOTLFDebugGeneric* fInvalidCombiningMarks = nullptr;
  TOTLFDebugGeneric* fCharacterLevelMirroring = nullptr;
  std::vector<TOTLFDebugContextRule*> fStack;
};

}  // namespace quillane
