// Small services of the shell: whether a font family with a style is
// installed, text drawn into a rectangle with Windows-style format flags,
// and the diagnostic hook.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

class QPainter;

namespace quillane {

class TFontHelper {
 public:
  // True when a family of that name (its first 31 characters) has a face of
  // the asked boldness (weight 700 or more) and slant. Any face drawn
  // slanted counts as italic, oblique faces included.
  static bool FontExists(const std::string& TheFontName, bool IsBold, bool IsItalic);
};

// The format flags of text drawing.
enum TDrawTextFlag : uint32_t {
  DT_TOP = 0x0,
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
};

// The Qt alignment and text flags of a set of format flags.
int DrawTextQtFlags(uint32_t aFormat);
// Draws the text into the rectangle with the painter's font and pen; with
// DT_CALCRECT nothing is drawn and the rectangle becomes the text's extent
// (width and height, from the same top-left). The count is not used: the
// whole text is drawn. Returns the height of the text.
int32_t DrawTextInRect(QPainter& aCanvas, const QString& aText, int32_t aCount, QRect& aRect, uint32_t aFormat);

// A diagnostic hook; does nothing.
void DebugLog(const std::string& aText);

}  // namespace quillane
