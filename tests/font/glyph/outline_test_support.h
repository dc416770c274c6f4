// Small builders shared by the outline tests: contours from point lists, a
// font whose glyphs hold given outlines, and the bytes of a stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/outline_base.h"
#include "rtl/streams.h"

namespace quillane::outline_test {

struct TPt {
  double X = 0;
  double Y = 0;
  bool On = true;
};

inline std::unique_ptr<TContour> MakeContour(std::initializer_list<TPt> aPoints,
                                             TBezierCurve aCurve = bcQuadraticTTF) {
  auto contour = std::make_unique<TContour>(aCurve);
  for (const TPt& p : aPoints) contour->AddCopy(TTrueTypePoint({p.X, p.Y}, p.On));
  return contour;
}

// A closed square of on-curve points, clockwise from (x, y).
inline std::unique_ptr<TContour> Square(double x, double y, double size) {
  return MakeContour({{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}});
}

// A font whose glyphs are named g0, g1, ...; each glyph has one layer.
class TTestFont {
 public:
  explicit TTestFont(int32_t aGlyphCount) {
    for (int32_t i = 0; i < aGlyphCount; ++i) fFont.AddGlyph()->SetName("g" + std::to_string(i));
  }
  TFontContainer& Font() { return fFont; }
  TGlyphContainer* Glyph(int32_t i) { return fFont.Glyph(i); }
  TOutlineBase& Outline(int32_t i) { return *fFont.Glyph(i)->MainOutline(); }
  TOutlineElements& Elements(int32_t i) { return Outline(i).Elements(); }
  // Appends a component placing glyph aPlaced to glyph aGlyph's outline.
  TCompositeMember& AddComponent(int32_t aGlyph, int32_t aPlaced, double aDx = 0, double aDy = 0) {
    TCompositeMember& member = Elements(aGlyph).AddComponent()->Component();
    member.ConnectGlyph(Glyph(aPlaced));
    member.offsetX = aDx;
    member.offsetY = aDy;
    return member;
  }

 private:
  TFontContainer fFont;
};

inline std::vector<uint8_t> BytesOf(TMemoryStream& aStream) {
  const uint8_t* data = aStream.Memory();
  return std::vector<uint8_t>(data, data + aStream.Size());
}

inline std::string Hex(const std::vector<uint8_t>& aBytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : aBytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

inline std::string PointsOf(const TContour& aContour) {
  std::string text;
  for (const TTrueTypePoint* p : aContour) {
    if (!text.empty()) text += ' ';
    text += "(" + std::to_string(static_cast<int>(p->Coordinate.X)) + "," +
            std::to_string(static_cast<int>(p->Coordinate.Y)) + (p->OnCurve ? ")" : ")'");
  }
  return text;
}

}  // namespace quillane::outline_test
