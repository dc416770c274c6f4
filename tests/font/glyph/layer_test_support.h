// Builders shared by the layer tests: a font with a weight axis and two
// masters (the default at 0 and a bold one at 1) whose glyphs are named g0,
// g1, ... and have a layer for each master, and a stand-in for the glyph interpolator that fills a layer with
// a marker square and counts what the layer set asks of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "outline_test_support.h"

namespace quillane::layer_test {

using outline_test::Square;

inline TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

class TTwoMasterFont {
 public:
  explicit TTwoMasterFont(int32_t aGlyphCount = 1) {
    TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
    axis.InitByTag("wght");
    axis.minValue = 400;
    axis.defaultValue = 400;
    axis.maxValue = 900;
    fFont.VariationAxes().RebuildIds();
    fFont.FontMasters().AddDefault();
    fFont.FontMasters().AddMaster(Tuple({1}));
    fFont.FontMasters().RebuildIds();
    for (int32_t i = 0; i < aGlyphCount; ++i) {
      TGlyphContainer* glyph = fFont.AddGlyph();
      glyph->SetName("g" + std::to_string(i));
      glyph->Layers().ForceMaster(Master(1), false);
    }
  }

  TFontContainer& Font() { return fFont; }
  TFontMaster* Master(int32_t i) { return &fFont.FontMasters().Items(i); }
  TGlyphContainer* Glyph(int32_t i) { return fFont.Glyph(i); }
  TGlyphLayers& Layers(int32_t aGlyph = 0) { return fFont.Glyph(aGlyph)->Layers(); }
  TGlyphLayerMaster& Layer(int32_t aGlyph, int32_t aLayer) { return *Layers(aGlyph)[aLayer]; }

 private:
  TFontContainer fFont;
};

struct TInterpolatorLog {
  int32_t Created = 0;
  int32_t Prepared = 0;
  int32_t Generated = 0;
  int32_t Destroyed = 0;
  bool InterpolatingSeen = true;
};

// Fills a layer with one square at x = 1000 (a change of its main outline
// made while the layer is being interpolated).
class TFakeInterpolator : public IGlyphLayerInterpolator {
 public:
  explicit TFakeInterpolator(TInterpolatorLog& aLog) : fLog(aLog) { ++fLog.Created; }
  ~TFakeInterpolator() override { ++fLog.Destroyed; }
  void Prepare() override { ++fLog.Prepared; }
  void Generate(TGlyphLayerNew& aInstance) override {
    ++fLog.Generated;
    fLog.InterpolatingSeen = fLog.InterpolatingSeen && aInstance.States().Contains(lsInterpolating);
    aInstance.Outline().Elements().AddPath(Square(1000, 0, 10));
  }

 private:
  TInterpolatorLog& fLog;
};

// Installs the fake for the lifetime of the object.
class TFakeInterpolatorScope {
 public:
  TFakeInterpolatorScope() {
    SetGlyphLayerInterpolatorFactory([this](TVariationAxes&, TGlyphLayers&) {
      return std::make_unique<TFakeInterpolator>(Log);
    });
  }
  TFakeInterpolatorScope(const TFakeInterpolatorScope&) = delete;
  TFakeInterpolatorScope& operator=(const TFakeInterpolatorScope&) = delete;
  ~TFakeInterpolatorScope() { SetGlyphLayerInterpolatorFactory(nullptr); }

  TInterpolatorLog Log;
};

}  // namespace quillane::layer_test
