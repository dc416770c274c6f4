/*
 * Lays out items in wrapping lines, and wraps a panel in a scroll area that may shrink below its
 * content. In the flow layout one routine, Arrange, both measures for heightForWidth and places
 * for setGeometry, so the height asked for and the lines drawn follow the same rules.
 */
#include "app/controls/flow_layout.h"

#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace quillane {

TFlowLayout::TFlowLayout(QWidget* aParent, int aSpacing) : QLayout(aParent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(aSpacing);
}

TFlowLayout::~TFlowLayout() {
  // The layout owns its items until takeAt hands one over to the caller, who must then delete it.
  for (QLayoutItem* item : fItems) delete item;
}

void TFlowLayout::addItem(QLayoutItem* aItem) { fItems.push_back(aItem); }

QLayoutItem* TFlowLayout::itemAt(int aIndex) const {
  return aIndex >= 0 && aIndex < count() ? fItems[static_cast<size_t>(aIndex)] : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int aIndex) {
  if (aIndex < 0 || aIndex >= count()) return nullptr;
  QLayoutItem* item = fItems[static_cast<size_t>(aIndex)];
  fItems.erase(fItems.begin() + aIndex);
  return item;
}

QSize TFlowLayout::minimumSize() const {
  // The widest item: everything else can go onto a line of its own.
  QSize size;
  // expandedTo works on each dimension: 80x20 and 50x30 give 80x30.
  for (const QLayoutItem* item : fItems)
    if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TFlowLayout::sizeHint() const {
  // All on one line.
  int width = 0;
  int height = 0;
  const int gap = Spacing(QStyle::PM_LayoutHorizontalSpacing);
  for (const QLayoutItem* item : fItems) {
    if (item->isEmpty()) continue;
    width += (width > 0 ? gap : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void TFlowLayout::setGeometry(const QRect& aRect) {
  QLayout::setGeometry(aRect);
  Arrange(aRect, true);
}

int TFlowLayout::Spacing(QStyle::PixelMetric aMetric) const {
  // A negative spacing, the constructor's default, leaves the gap to the parent's style.
  if (spacing() >= 0) return spacing();
  const QWidget* parent = parentWidget();
  return parent != nullptr ? parent->style()->pixelMetric(aMetric, nullptr, parent) : 6;
}

int TFlowLayout::Arrange(const QRect& aRect, bool aApply) const {
  const QMargins margins = contentsMargins();
  const QRect area = aRect.marginsRemoved(margins);
  const int gapX = Spacing(QStyle::PM_LayoutHorizontalSpacing);
  const int gapY = Spacing(QStyle::PM_LayoutVerticalSpacing);
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : fItems) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The first test keeps an item wider than the area on its line instead of leaving an empty
    // line above it. QRect::right() is the last pixel inside, hence the + 1. With width 100, gaps
    // of 6 and items 40, 50 and 30 wide, the second ends at 96 and the third, starting at 102,
    // wraps.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + gapY;
      lineHeight = 0;
    }
    if (aApply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gapX;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - aRect.y() + margins.bottom();
}

TPanelScrollArea::TPanelScrollArea(QWidget* aContent, QWidget* aParent, Qt::Orientations aDirections)
    : QScrollArea(aParent), fDirections(aDirections) {
  setFrameShape(QFrame::NoFrame);
  if (!fDirections.testFlag(Qt::Horizontal)) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (!fDirections.testFlag(Qt::Vertical)) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content is resized with the viewport, so it fills spare room and scrolls only below its
  // minimum size.
  setWidgetResizable(true);
  setWidget(aContent);
}

QSize TPanelScrollArea::sizeHint() const {
  const QWidget* content = widget();
  if (content == nullptr) return QScrollArea::sizeHint();
  // Room for the scroll bars that may come, so that none covers content.
  const int bars = verticalScrollBar()->sizeHint().width();
  // A vertical bar takes width and a horizontal one height, so each direction's bar widens the
  // other dimension.
  return content->sizeHint() + QSize(2 * frameWidth() + (fDirections.testFlag(Qt::Vertical) ? bars : 0),
                                     2 * frameWidth() + (fDirections.testFlag(Qt::Horizontal) ? bars : 0));
}

QSize TPanelScrollArea::minimumSizeHint() const {
  const QWidget* content = widget();
  if (content == nullptr) return QScrollArea::minimumSizeHint();
  const QSize hint = sizeHint();
  // Four text lines are enough in a scrolling direction, but content smaller than that asks only
  // for its own size: with a font height of 16, a hint 500 high shrinks to 64, while one of 40
  // stays 40.
  const int little = 4 * fontMetrics().height();
  return {fDirections.testFlag(Qt::Horizontal) ? std::min(hint.width(), little) : hint.width(),
          fDirections.testFlag(Qt::Vertical) ? std::min(hint.height(), little) : hint.height()};
}

}  // namespace quillane
