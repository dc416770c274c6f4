/*
 * Measures the ink in template cells and, once a font has been generated, warns about cells that
 * held writing but gave no outline. Each TGeneratedCell carries its dark pixel count, its scale
 * and the index of its glyph. The warning step checks those indices against the font, turns the
 * writer's stroke from glyph units into pixels of the cell, and compares the ink with a square of
 * that width. What remains is sorted by what the font now shows for the character and joined into
 * a single message.
 */
#include "templates/font_generation.h"

#include <algorithm>
#include <cmath>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/warning_collector.h"
#include "rtl/format.h"
#include "rtl/utf.h"
#include "runtime/settings/application_settings.h"
#include "templates/recognition/page_frame.h"
#include "templates/spot_removal.h"

namespace quillane {

namespace {

// The letters spot removal measures the writer's stroke on; a font without
// them is measured on this many of its first written glyphs.
constexpr int32_t kWriterStrokeLetters[] = {'f', 'C', 'm', 'Z'};
constexpr size_t kWriterStrokeFallbackGlyphs = 4;
// The characters a warning names; the others are counted.
constexpr size_t kNamedCellsMax = 20;

// The character of a cell as the person knows it; one that shows nothing by
// itself (a space, a control or private-use character) by its number.
std::string CellCharacterText(int32_t aCodepoint) {
  // Surrogates fall into the range from 0xD800 and so never reach the UTF-8 conversion. Characters
  // above 0xFFFD are given by number too: 0x1F600 becomes U+1F600.
  const bool invisible = aCodepoint <= 0x20 || (aCodepoint >= 0x7F && aCodepoint <= 0xA0) ||
                         (aCodepoint >= 0xD800 && aCodepoint <= 0xF8FF) || aCodepoint > 0xFFFD;
  return invisible ? Format("U+%.4X", {aCodepoint}) : CodePointToUtf8(static_cast<uint32_t>(aCodepoint));
}

// An index of -1 or one past the last glyph counts as having no outline, so callers pass a cell's
// GlyphIndex without testing it first.
bool GlyphHasOutline(TFontContainer& aFont, int32_t aGlyphIndex) {
  if (aGlyphIndex < 0 || aGlyphIndex >= aFont.GlyphCount()) return false;
  TGlyphLayerMaster* layer = aFont.Glyph(aGlyphIndex)->Layers().DefaultMaster();
  return layer != nullptr && layer->Outline().Elements().Count() > 0;
}

// The writer's stroke in glyph units as spot removal measures it; 0 when no
// glyph can be measured.
double WriterStrokeWidth(TFontContainer& aFont, const std::vector<TGeneratedCell>& aCells) {
  int32_t sum = 0;
  int32_t count = 0;
  for (const int32_t letter : kWriterStrokeLetters) {
    const int32_t index = aFont.GlyphIndexByCodepoint(letter);
    if (index < 0) continue;
    sum += MeasureStrokeWidth(aFont, index);
    ++count;
  }
  // With f, C and m measuring 40, 50 and 60 and Z not mapped, the result is 150 / 3 = 50. A sum of
  // 0 falls through to the written glyphs.
  if (sum > 0 && count > 0) return static_cast<double>(sum) / count;
  sum = 0;
  count = 0;
  for (const TGeneratedCell& cell : aCells) {
    // Only glyphs that gave a width are counted, so the search goes on past empty or unmeasurable
    // ones until four are found or the cells run out.
    if (static_cast<size_t>(count) == kWriterStrokeFallbackGlyphs) break;
    if (!GlyphHasOutline(aFont, cell.GlyphIndex)) continue;
    const int32_t width = MeasureStrokeWidth(aFont, cell.GlyphIndex);
    if (width <= 0) continue;
    sum += width;
    ++count;
  }
  return count > 0 ? static_cast<double>(sum) / count : 0;
}

// "a", "a and b", "a, b and c"; past kNamedCellsMax the rest are counted.
std::string JoinedNames(const std::vector<std::string>& aNames) {
  const size_t named = std::min(aNames.size(), kNamedCellsMax);
  std::string text;
  for (size_t i = 0; i < named; ++i) {
    // The last name is joined by "and" only when no name is cut off. With 23 names, 20 are
    // separated by commas and " and 3 more" follows.
    if (i > 0) text += (i + 1 == named && named == aNames.size()) ? " and " : ", ";
    text += aNames[i];
  }
  if (named < aNames.size()) text += Format(" and %d more", {static_cast<int32_t>(aNames.size() - named)});
  return text;
}

// Another character mapped to aGlyphIndex, or -1.
int64_t OtherCodepointOfGlyph(TFontContainer& aFont, int32_t aGlyphIndex, int32_t aCodepoint) {
  if (aGlyphIndex < 0 || aGlyphIndex >= aFont.GlyphCount()) return -1;
  const TGlyphContainer* glyph = aFont.Glyph(aGlyphIndex);
  const TCharacterList& characters = aFont.Characters();
  for (int32_t i = 0; i < characters.Count(); ++i) {
    const TCharacterContainer& character = characters.GetItem(i);
    // Sharing is judged by the address of the glyph container, and the first match in list order
    // is reported.
    if (character.Glyph() == glyph && character.Codepoint() != aCodepoint) return character.Codepoint();
  }
  return -1;
}

}  // namespace

TFontGenerationSettings TFontGenerationSettings::From(const TAppSettings& aSettings) {
  TFontGenerationSettings settings;
  settings.FontGenerationScale = aSettings.FontGenerationScale;
  settings.IncludePredefinedDiacriticalMarks = aSettings.IncludePredefinedDiacriticalMarks;
  settings.FontTrademark = aSettings.FontTrademark;
  settings.FontDesigner = aSettings.FontDesigner;
  settings.FontDesignerLink = aSettings.FontDesignerLink;
  settings.FontLicenseAgreement = aSettings.FontLicenseAgreement;
  settings.FontLicenseAgreementLink = aSettings.FontLicenseAgreementLink;
  settings.NumberOfStoredFonts = aSettings.NumberOfStoredFonts;
  return settings;
}

int64_t CountCellDarkPixels(const TBitmap32& aPage, const TCellGeometry& aGeometry, int32_t aThreshold) {
  const TCellRegion inner(aGeometry.Inner);
  const TPixelRect& clip = aPage.ClipRect();
  int64_t count = 0;
  // The box includes its last row and column while the clip rectangle excludes its own, hence the
  // - 1: a clip with Bottom 100 ends at row 99.
  for (int32_t y = std::max(aGeometry.Box.Top, clip.Top); y <= std::min(aGeometry.Box.Bottom, clip.Bottom - 1); ++y) {
    const TColor32* row = aPage.ScanLine(y);
    // Each row is cut at its crossings with the inner quadrilateral, so a slanted cell is followed
    // row by row. A pixel exactly at the threshold is not ink.
    TCellRegion::ForEachInsideRun(inner.RowCrossings(y), std::max(aGeometry.Box.Left, clip.Left),
                                  std::min(aGeometry.Box.Right, clip.Right - 1), [&](int32_t aFirst, int32_t aLast) {
                                    for (int32_t x = aFirst; x <= aLast; ++x)
                                      if (Luminance(row[x]) < aThreshold) ++count;
                                  });
  }
  return count;
}

void WarnOfWrittenCellsWithoutGlyph(TFontGenerationContext& aContext) {
  TFontContainer& font = *aContext.FontContainer;
  std::vector<const TGeneratedCell*> empty;
  // The stored indices are valid only while the glyphs keep their order. The pointers collected
  // here stay good because Cells is not changed below.
  for (const TGeneratedCell& cell : aContext.Cells)
    if (!GlyphHasOutline(font, cell.GlyphIndex)) empty.push_back(&cell);
  if (empty.empty()) return;
  // Only now is the stroke known; it is measured only when some cell needs it.
  const double stroke = WriterStrokeWidth(font, aContext.Cells);
  if (stroke <= 0) return;  // nothing to tell writing from specks by
  std::vector<std::string> names;
  std::vector<std::string> uses;
  std::vector<std::string> blank;
  std::vector<std::string> missing;
  for (const TGeneratedCell* cell : empty) {
    // A stroke of 60 units at 4 units per pixel gives a side of 15, so a cell needs more than 225
    // dark pixels to be named. Without a scale the side is 0 and a single dark pixel is enough.
    const double side = cell->UnitsPerPixel > 0 ? stroke / cell->UnitsPerPixel : 0;
    if (static_cast<double>(cell->DarkPixels) <= side * side) continue;
    if (cell->Signature) {
      names.push_back("the signature");
      continue;
    }
    const std::string name = CellCharacterText(cell->Codepoint);
    names.push_back(name);
    // Further names are still collected, because JoinedNames needs the full number to count the
    // rest, but what the font shows for them is not looked up.
    if (names.size() > kNamedCellsMax) continue;
    // Asks the character map rather than the cell, since a character whose own trace failed may
    // have been mapped to another glyph.
    const int32_t index = font.GlyphIndexByCodepoint(cell->Codepoint);
    if (index < 0) {
      missing.push_back(name);
    } else if (!GlyphHasOutline(font, index)) {
      blank.push_back(name);
    } else {
      const int64_t other = OtherCodepointOfGlyph(font, index, cell->Codepoint);
      uses.push_back(other >= 0 ? name + " uses the glyph of " + CellCharacterText(static_cast<int32_t>(other))
                                : name + " uses a predefined glyph");
    }
  }
  if (names.empty()) return;
  std::string text;
  // The comparison cannot mistake a character for the signature: a character's name is one
  // character or a U+ number.
  if (names.size() == 1 && names[0] == "the signature")
    text = "The signature held writing but gave no glyph";
  else
    text = (names.size() == 1 ? "The cell of " : "The cells of ") + JoinedNames(names) +
           " held writing but gave no glyph";
  for (const std::string& use : uses) text += "; " + use;
  if (!blank.empty()) text += "; " + JoinedNames(blank) + (blank.size() == 1 ? " is" : " are") + " left blank";
  if (!missing.empty())
    text += "; " + JoinedNames(missing) + (missing.size() == 1 ? " is" : " are") + " not in the font";
  TWarningCollector::Add(text);
}

}  // namespace quillane
