// The nodes of a browser view of the layout model. Given a glyph or a glyph
// class, each subtable adds one node per rule that involves it (its
// BuildExplorer) and the class list one node per class holding the glyph;
// every node has a display text and an icon index (-1: none). Nodes point
// at the model's objects without owning them; a group node owns the nodes
// made under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/threads/object_ex.h"

namespace quillane {

class TContextRule;
class TGlyphClass;
class TGlyphContainer;
class TGPOSPair;
class TGPOSSingle;
class TGSUBSimpleItem;

class TOTLFExplorerBase : public TObjectEx {
  QUILLANE_CLASS(TOTLFExplorerBase, TObjectExClass)
 public:
  explicit TOTLFExplorerBase(TOTLFExplorerBase* aParent) : fParent(aParent) {}
  TOTLFExplorerBase(const TOTLFExplorerBase&) = delete;
  TOTLFExplorerBase& operator=(const TOTLFExplorerBase&) = delete;

  TOTLFExplorerBase* Parent() const { return fParent; }
  virtual std::string DisplayName() const = 0;
  virtual bool IsEmpty() const { return false; }
  virtual void RemoveUnused() {}
  virtual int32_t GetIcon() const { return -1; }

 private:
  TOTLFExplorerBase* fParent = nullptr;
};

// A node that owns the nodes made under it, in the order they were added.
class TOTLFExplorerGroup : public TOTLFExplorerBase {
  QUILLANE_CLASS(TOTLFExplorerGroup, TObjectExClass)
 public:
  TOTLFExplorerGroup(TOTLFExplorerBase* aParent, std::string aCaption)
      : TOTLFExplorerBase(aParent), fCaption(std::move(aCaption)) {}

  std::string DisplayName() const override { return fCaption; }
  bool IsEmpty() const override { return fChildren.empty(); }
  // Drops the child groups that hold nothing.
  void RemoveUnused() override;

  int32_t Count() const { return static_cast<int32_t>(fChildren.size()); }
  TOTLFExplorerBase& Items(int32_t aIndex) const { return *fChildren.at(static_cast<size_t>(aIndex)); }
  // A new node of type Node made with this group as its parent, appended.
  template <class Node, class... Args>
  Node& AddChild(Args&&... aArgs) {
    auto node = std::make_unique<Node>(this, std::forward<Args>(aArgs)...);
    Node& result = *node;
    fChildren.push_back(std::move(node));
    return result;
  }

 private:
  std::string fCaption;
  std::vector<std::unique_ptr<TOTLFExplorerBase>> fChildren;
};

class TOTLFExplorerClass : public TOTLFExplorerBase {
  QUILLANE_CLASS(TOTLFExplorerClass, TObjectExClass)
 public:
  TOTLFExplorerClass(TOTLFExplorerBase* aParent, TGlyphClass* aGlyphClass)
      : TOTLFExplorerBase(aParent), fGlyphClass(aGlyphClass) {}
  TGlyphClass* GlyphClass() const { return fGlyphClass; }
  void SetGlyphClass(TGlyphClass* aValue) { fGlyphClass = aValue; }
  std::string DisplayName() const override;

 private:
  TGlyphClass* fGlyphClass = nullptr;
};

// The base of the rule nodes.
class TOTLFExplorerAction : public TOTLFExplorerBase {
  QUILLANE_CLASS(TOTLFExplorerAction, TObjectExClass)
 public:
  using TOTLFExplorerBase::TOTLFExplorerBase;
};

// "input -> output" of a substitution rule.
class TOTLFExplorerGSUBSimple : public TOTLFExplorerAction {
  QUILLANE_CLASS(TOTLFExplorerGSUBSimple, TObjectExClass)
 public:
  TOTLFExplorerGSUBSimple(TOTLFExplorerBase* aParent, TGSUBSimpleItem* aRule)
      : TOTLFExplorerAction(aParent), fGSUBSimple(aRule) {}
  TGSUBSimpleItem* GSUBSimple() const { return fGSUBSimple; }
  void SetGSUBSimple(TGSUBSimpleItem* aValue) { fGSUBSimple = aValue; }
  std::string DisplayName() const override;

 private:
  TGSUBSimpleItem* fGSUBSimple = nullptr;
};

// "first second - value1 value2" of the default master.
class TOTLFExplorerGPOSPair : public TOTLFExplorerAction {
  QUILLANE_CLASS(TOTLFExplorerGPOSPair, TObjectExClass)
 public:
  TOTLFExplorerGPOSPair(TOTLFExplorerBase* aParent, TGPOSPair* aRule) : TOTLFExplorerAction(aParent), fGPOSPair(aRule) {}
  TGPOSPair* GPOSPair() const { return fGPOSPair; }
  void SetGPOSPair(TGPOSPair* aValue) { fGPOSPair = aValue; }
  std::string DisplayName() const override;

 private:
  TGPOSPair* fGPOSPair = nullptr;
};

// "class - value" of the default master.
class TOTLFExplorerGPOSSingle : public TOTLFExplorerAction {
  QUILLANE_CLASS(TOTLFExplorerGPOSSingle, TObjectExClass)
 public:
  TOTLFExplorerGPOSSingle(TOTLFExplorerBase* aParent, TGPOSSingle* aRule)
      : TOTLFExplorerAction(aParent), fGPOSSingle(aRule) {}
  TGPOSSingle* GPOSSingle() const { return fGPOSSingle; }
  void SetGPOSSingle(TGPOSSingle* aValue) { fGPOSSingle = aValue; }
  std::string DisplayName() const override;

 private:
  TGPOSSingle* fGPOSSingle = nullptr;
};

// A mark or cursive attachment class: "first - ..." or "... - second".
class TOTLFExplorerGPOSXXX : public TOTLFExplorerAction {
  QUILLANE_CLASS(TOTLFExplorerGPOSXXX, TObjectExClass)
 public:
  using TOTLFExplorerAction::TOTLFExplorerAction;
  TGlyphClass* GlyphClassFirst() const { return fGlyphClassFirst; }
  void SetGlyphClassFirst(TGlyphClass* aValue) { fGlyphClassFirst = aValue; }
  TGlyphContainer* GlyphFirst() const { return fGlyphFirst; }
  void SetGlyphFirst(TGlyphContainer* aValue) { fGlyphFirst = aValue; }
  TGlyphClass* GlyphClassSecond() const { return fGlyphClassSecond; }
  void SetGlyphClassSecond(TGlyphClass* aValue) { fGlyphClassSecond = aValue; }
  TGlyphContainer* GlyphSecond() const { return fGlyphSecond; }
  void SetGlyphSecond(TGlyphContainer* aValue) { fGlyphSecond = aValue; }
  std::string DisplayName() const override;

 private:
  TGlyphClass* fGlyphClassFirst = nullptr;
  TGlyphContainer* fGlyphFirst = nullptr;
  TGlyphClass* fGlyphClassSecond = nullptr;
  TGlyphContainer* fGlyphSecond = nullptr;
};

// "name -> Backtrack: ... Input: ... Lookahead: ..." of a context rule,
// the backtrack from the farthest glyph to the nearest.
class TOTLFExplorerContextRule : public TOTLFExplorerAction {
  QUILLANE_CLASS(TOTLFExplorerContextRule, TObjectExClass)
 public:
  TOTLFExplorerContextRule(TOTLFExplorerBase* aParent, TContextRule* aRule)
      : TOTLFExplorerAction(aParent), fContextRule(aRule) {}
  TContextRule* ContextRule() const { return fContextRule; }
  void SetContextRule(TContextRule* aValue) { fContextRule = aValue; }
  std::string DisplayName() const override;

 private:
  TContextRule* fContextRule = nullptr;
};

}  // namespace quillane
