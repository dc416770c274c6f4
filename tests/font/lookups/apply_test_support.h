// Shaping tests of lookup kinds: a segment of hand-picked glyphs of the
// numbered-glyph font, the trace nodes a lookup's pass hangs its actions
// under, and the glyphs and trace as text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "font/layout/model/features.h"
#include "font/layout/model/lookup.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/layout/shaping/script_segment.h"
#include "gpos/gpos_test_support.h"

namespace quillane::apply_test {

// Fixture: a GposTest or a fixture derived from it.
template <class Fixture>
class ApplyTestOf : public Fixture {
 protected:
  // A new run of one left-to-right segment holding the glyphs, its trace
  // standing in the feature.
  // aLayer: the segment's layer, the default master for nullptr.
  TScriptSegment& SegmentOf(const std::vector<TGlyphContainer*>& aGlyphs, TBaseLayer* aLayer = nullptr) {
    fRun = std::make_unique<TGlyphRun>(&this->fFont);
    TScriptSegment& segment =
        fRun->Add(std::make_unique<TScriptSegment>(fRun.get(), LayoutTagValue("latn"), bcLeftToRight, aLayer));
    for (TGlyphContainer* glyph : aGlyphs)
      segment.AddGlyphPositioning(std::make_unique<TGlyphPositioning>(&segment, glyph, aLayer, nullptr, -1));
    segment.DebugData().StoreFeature(&fFeature, nullptr);
    return segment;
  }
  // The lookup's pass over the segment, as its feature runs it.
  static void Apply(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment) {
    aSegment.DebugData().StoreLookup(&aLookup, -1);
    aLookup.ApplyToRunFull(aSegment, 0);
    aSegment.DebugData().StoreLookupDone();
  }

  static std::string Names(const TScriptSegment& aSegment) {
    std::string result;
    for (int32_t i = 0; i < aSegment.Count(); ++i) result += (i > 0 ? " " : "") + aSegment.Items(i).GlyphName();
    return result;
  }
  // Every node below aNode, one a line, indented by depth.
  static std::string Trace(const TOTLFDebugBase& aNode, const std::string& aIndent = "") {
    std::string result;
    const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode);
    if (actions == nullptr) return result;
    for (int32_t i = 0; i < actions->Actions().Count(); ++i) {
      const TOTLFDebugBase& child = actions->Actions().Items(i);
      result += aIndent + child.DisplayName() + "\n" + Trace(child, aIndent + "  ");
    }
    return result;
  }
  // The segment's trace without its empty nodes (rules that did not match).
  static std::string Trace(TScriptSegment& aSegment) {
    aSegment.DebugData().RemoveUnused();
    return Trace(aSegment.DebugData());
  }

  TOpenTypeFeature fFeature{&this->Set(), FeatureTag("calt")};
  std::unique_ptr<TGlyphRun> fRun;
};

class ApplyTest : public ApplyTestOf<gpos_test::GposTest> {
 protected:
  TGlyphContainer* G(int32_t aGlyphId) { return fFont.Glyph(aGlyphId); }
  void Type(std::initializer_list<int32_t> aGlyphIds, TGlyphOpenTypeType aType) {
    for (int32_t id : aGlyphIds) G(id)->SetOTType(aType);
  }
  TScriptSegment& Segment(std::initializer_list<int32_t> aGlyphIds, TBaseLayer* aLayer = nullptr) {
    std::vector<TGlyphContainer*> glyphs;
    for (int32_t id : aGlyphIds) glyphs.push_back(G(id));
    return SegmentOf(glyphs, aLayer);
  }
};

}  // namespace quillane::apply_test
