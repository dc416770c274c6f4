// What the optical kerning thread asks of the optical metrics engine: the
// font, glyph classes of glyphs whose sides look alike, and the optical kern
// value of a pair. The engine implements it; tests give a double with fixed
// answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillane {

class TCharList;
class TFontContainer;
class TGlyphClass;
class TGlyphClassList;
class TGlyphContainer;
class TKernPair;

struct TOpticalKerningOptions {
  // 0: the digits 0-9 are not kerned.
  int32_t Figures = 0;
  bool ExcludeLowerUpper = false;
  bool ExcludeLowerLower = false;
  // Values of smaller magnitude are left out.
  int32_t TrimValue = 0;
};

class IOpticalKerningMetrics {
 public:
  virtual ~IOpticalKerningMetrics() = default;

  virtual TFontContainer* FontContainer() const = 0;
  virtual TOpticalKerningOptions KerningOptions() const = 0;
  virtual void SetRasterHeight(int32_t aValue) = 0;
  // Empties the caches.
  virtual void Clear() = 0;
  // The engine's progress reports and its question whether to stop.
  virtual void RouteEvents(std::function<void(const std::string& aAction, double aProgress)> aProgress,
                           std::function<bool()> aTerminated) = 0;
  // nullptr when the engine has no pair for them.
  virtual TKernPair* KernValueOfGlyphIndexes(int32_t aGlyphIndex1, int32_t aGlyphIndex2, int32_t aUnicodeValue1,
                                             int32_t aUnicodeValue2) = 0;
  virtual TKernPair* KernValueOfChars(int32_t aUnicodeValue1, int32_t aUnicodeValue2) = 0;
  virtual TGlyphClass* FindMatchingGlyphClassLeft(const TGlyphClassList& aGlyphClasses, TGlyphContainer* aGlyph,
                                                  const TCharList& aChars, bool aRequireSameBearings) = 0;
  virtual TGlyphClass* FindMatchingGlyphClassRight(const TGlyphClassList& aGlyphClasses, TGlyphContainer* aGlyph,
                                                   const TCharList& aChars, bool aRequireSameBearings) = 0;
};

}  // namespace quillane
