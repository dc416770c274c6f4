#include "app/controls/font_helper.h"

#include "app/main/preview_font.h"

#include <QFontDatabase>
#include <QPainter>

namespace quillane {

namespace {

// The face-name field of a Windows font description holds 31 characters.
constexpr qsizetype kMaxFaceNameLength = 31;

}  // namespace

bool TFontHelper::FontExists(const std::string& TheFontName, bool IsBold, bool IsItalic) {
  try {
    const QString name = QString::fromStdString(TheFontName).left(kMaxFaceNameLength);
    if (name.isEmpty()) return false;
    // Only an installed family of exactly that name (in any case) counts,
    // never a substitute that the font matching would pick.
    QString family;
    // The private preview faces are not installed.
    for (const std::string& installed : UserFontFamilies()) {
      if (QString::fromStdString(installed).compare(name, Qt::CaseInsensitive) == 0) {
        family = QString::fromStdString(installed);
        break;
      }
    }
    if (family.isEmpty()) return false;
    for (const QString& style : QFontDatabase::styles(family)) {
      const bool bold = QFontDatabase::weight(family, style) >= 700;
      if (bold != IsBold) continue;
      // QFontDatabase::italic answers false for oblique faces.
      const bool italic = QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
      if (italic == IsItalic) return true;
    }
  } catch (...) {
  }
  return false;
}

int DrawTextQtFlags(uint32_t aFormat) {
  int flags = 0;
  if ((aFormat & DT_CENTER) != 0)
    flags |= Qt::AlignHCenter;
  else if ((aFormat & DT_RIGHT) != 0)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  // Vertical centring and bottom alignment apply to single lines only.
  if ((aFormat & DT_SINGLELINE) != 0 && (aFormat & DT_VCENTER) != 0)
    flags |= Qt::AlignVCenter;
  else if ((aFormat & DT_SINGLELINE) != 0 && (aFormat & DT_BOTTOM) != 0)
    flags |= Qt::AlignBottom;
  else
    flags |= Qt::AlignTop;
  if ((aFormat & DT_SINGLELINE) != 0)
    flags |= Qt::TextSingleLine;
  else if ((aFormat & DT_WORDBREAK) != 0)
    flags |= Qt::TextWordWrap;
  // Qt reads "&" as a mnemonic only when asked to; DT_NOPREFIX is its default.
  return flags;
}

int32_t DrawTextInRect(QPainter& aCanvas, const QString& aInput, int32_t /*aCount*/, QRect& aRect, uint32_t aFormat) {
  const int flags = DrawTextQtFlags(aFormat);
  // Line breaks are CR LF in the texts; Qt breaks at LF only.
  QString aText = aInput;
  aText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if ((aFormat & DT_CALCRECT) != 0) {
    // Measured from the rectangle's top-left, keeping its width for wrapping.
    const QRect measured =
        aCanvas.boundingRect(QRect(aRect.left(), aRect.top(), aRect.width(), 0), flags & ~Qt::AlignVertical_Mask, aText);
    aRect.setWidth(measured.width());
    aRect.setHeight(measured.height());
    return measured.height();
  }
  QRect bounds;
  aCanvas.drawText(aRect, flags, aText, &bounds);
  return bounds.height();
}

void DebugLog(const std::string& /*aText*/) {}

}  // namespace quillane
