/*
 * Builds the display text of the browser nodes and fills or prunes their groups. Each rule node
 * formats its text from the model object it points at when asked, so an edit of the model shows at
 * the next call, and a null pointer gives an empty string. BuildExplorer adds class nodes to a
 * group; RemoveUnused then clears out groups that stayed empty.
 */
#include "font/lookups/explorer.h"

#include <algorithm>

#include "font/layout/context/context_rule.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/lookups/gsub/gsub_simple.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// The default master's value; "no change" without one.
std::string InfoOf(const TGPOSValueLayers& aLayers) {
  const TGPOSValueLayerMasterPrimary* layer = aLayers.DefaultMaster();
  return layer == nullptr ? TOTGPOSValue().ToInfoString() : layer->Value().ToInfoString();
}

std::string ClassDisplayName(const TGlyphClass* aClass) { return aClass == nullptr ? std::string() : aClass->DisplayName(); }

}  // namespace

void TOTLFExplorerGroup::RemoveUnused() {
  // Children are pruned before this group tests them, so a group that held only empty groups is
  // itself empty by then and goes in the same call.
  for (auto& child : fChildren) child->RemoveUnused();
  std::erase_if(fChildren, [](const std::unique_ptr<TOTLFExplorerBase>& aChild) {
    // Only groups can be dropped; a rule or class node stays even when its text is empty.
    return dynamic_cast<const TOTLFExplorerGroup*>(aChild.get()) != nullptr && aChild->IsEmpty();
  });
}

std::string TOTLFExplorerClass::DisplayName() const { return ClassDisplayName(fGlyphClass); }

std::string TOTLFExplorerGSUBSimple::DisplayName() const {
  if (fGSUBSimple == nullptr) return std::string();
  return fGSUBSimple->Input().Description() + " -> " + fGSUBSimple->Output().Description();
}

std::string TOTLFExplorerGPOSPair::DisplayName() const {
  if (fGPOSPair == nullptr) return std::string();
  return Format("%s %s - %s %s", {ClassDisplayName(fGPOSPair->ClassFirst()), ClassDisplayName(fGPOSPair->ClassSecond()),
                                  InfoOf(fGPOSPair->LayersFirst()), InfoOf(fGPOSPair->LayersSecond())});
}

std::string TOTLFExplorerGPOSSingle::DisplayName() const {
  if (fGPOSSingle == nullptr) return std::string();
  return Format("%s - %s", {ClassDisplayName(fGPOSSingle->GlyphClass()), InfoOf(fGPOSSingle->Layers())});
}

std::string TOTLFExplorerGPOSXXX::DisplayName() const {
  std::string result;
  if (fGlyphClassFirst != nullptr) result = Format("%s - ...", {fGlyphClassFirst->DisplayName()});
  // With both classes set this text replaces the first one; with neither the result stays empty.
  if (fGlyphClassSecond != nullptr) result = Format("... - %s", {fGlyphClassSecond->DisplayName()});
  return result;
}

// Declared with the class list; made here with the nodes.
void TGlyphClassList::BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph) const {
  // Classes for which IsSingleClass holds are passed over, even when they contain the glyph.
  for (TGlyphClass* glyphClass : fItems)
    if (!glyphClass->IsSingleClass() && glyphClass->Glyphs().Contains(aGlyph))
      aGroup.AddChild<TOTLFExplorerClass>(glyphClass);
}

std::string TOTLFExplorerContextRule::DisplayName() const {
  if (fContextRule == nullptr) return std::string();
  return Format("%s -> Backtrack: %s Input: %s Lookahead: %s",
                {fContextRule->DisplayName(), fContextRule->BackTrack().DescriptionRev(),
                 fContextRule->Input().Description(), fContextRule->LookAhead().Description()});
}

}  // namespace quillane
