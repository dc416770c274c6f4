// Applying lookups by hand: a segment of named glyphs of the substitution
// test font in a run of its own, a current feature recorded in its trace,
// and a lookup applied over the whole segment.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font/layout/model/features.h"
#include "font/layout/model/lookup.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/layout/shaping/script_segment.h"
#include "gsub_test_support.h"

namespace quillane::gsub_test {

class ApplyTest : public GsubTest {
 protected:
  // A glyph of that name, added when the font has none.
  TGlyphContainer* Glyph(const std::string& aName, TGlyphOpenTypeType aType = gotBase) {
    TGlyphContainer* glyph = nullptr;
    if (!fFont.GlyphByName(aName, glyph)) {
      glyph = fFont.AddGlyph();
      glyph->SetName(aName);
    }
    glyph->SetOTType(aType);
    return glyph;
  }
  // A new left-to-right Latin segment of the glyphs (by name).
  TScriptSegment& Segment(const std::vector<std::string>& aNames) {
    fSegment = std::make_unique<TScriptSegment>(&fRun, LayoutTagValue("latn"), bcLeftToRight, nullptr);
    for (const std::string& name : aNames)
      fSegment->AddGlyphPositioning(std::make_unique<TGlyphPositioning>(fSegment.get(), G(name), nullptr, nullptr, -1));
    return *fSegment;
  }
  // The lookup over the whole segment with aFeature as the current feature.
  void Apply(TAbstractFeatureSetLookup& aLookup, const char* aFeature = "liga", int32_t aAlternateIndex = 0) {
    fFeature = std::make_unique<TOpenTypeFeature>(&Set(), FeatureTag(aFeature));
    fSegment->DebugData().StoreFeature(fFeature.get(), nullptr);
    fSegment->DebugData().StoreLookup(&aLookup, -1);
    aLookup.ApplyToRunFull(*fSegment, aAlternateIndex);
  }
  template <class Sub>
  void Apply(Sub& aSub, const char* aFeature = "liga", int32_t aAlternateIndex = 0) {
    Apply(*aSub.Parent(), aFeature, aAlternateIndex);
  }
  // The glyph names of the segment, blank-separated.
  std::string Names() const {
    std::string out;
    for (int32_t i = 0; i < fSegment->Count(); ++i) out += (i ? " " : "") + fSegment->Items(i).GlyphName();
    return out;
  }
  // Every message and action text of the trace, depth first, one a line.
  std::string Trace() const { return TraceOf(fSegment->DebugData()); }

  TGlyphRun fRun{&fFont};
  std::unique_ptr<TOpenTypeFeature> fFeature;
  std::unique_ptr<TScriptSegment> fSegment;

 private:
  static std::string TraceOf(const TOTLFDebugActions& aNode) {
    std::string out;
    for (int32_t i = 0; i < aNode.Actions().Count(); ++i) {
      const TOTLFDebugBase& child = aNode.Actions().Items(i);
      out += child.DisplayName() + "\n";
      if (const auto* node = dynamic_cast<const TOTLFDebugActions*>(&child)) out += TraceOf(*node);
    }
    return out;
  }
};

}  // namespace quillane::gsub_test
