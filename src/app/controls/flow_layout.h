// Layout helpers that let a window shrink to small screens: a row of
// buttons that wraps onto further lines instead of cutting its labels, and
// a scroll area that lets a panel shrink below its content and scrolls
// where the room it gets is smaller.
#pragma once

#include <QLayout>
#include <QScrollArea>
#include <QStyle>
#include <vector>

namespace quillane {

// Items left to right, wrapping to a new line where the next one does not
// fit; every item keeps its size hint, so no label is ever cut. Its height
// follows its width.
class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* aParent = nullptr, int aSpacing = -1);
  ~TFlowLayout() override;

  void addItem(QLayoutItem* aItem) override;
  int count() const override { return static_cast<int>(fItems.size()); }
  QLayoutItem* itemAt(int aIndex) const override;
  QLayoutItem* takeAt(int aIndex) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int aWidth) const override { return Arrange(QRect(0, 0, aWidth, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& aRect) override;

 private:
  int Spacing(QStyle::PixelMetric aMetric) const;
  // Places the items in aRect (when aApply) and answers the height they take.
  int Arrange(const QRect& aRect, bool aApply) const;

  std::vector<QLayoutItem*> fItems;
};

// A scroll area for a panel that cannot shrink: it asks for its content's
// size, and shrinks in aDirections (scrolling there) as far as the window
// makes it; in the other direction it needs its content's minimum.
class TPanelScrollArea : public QScrollArea {
 public:
  explicit TPanelScrollArea(QWidget* aContent, QWidget* aParent = nullptr,
                            Qt::Orientations aDirections = Qt::Vertical);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  Qt::Orientations fDirections;
};

}  // namespace quillane
