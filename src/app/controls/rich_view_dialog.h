// The rich-text view the markup is written into, and the base of the
// dialogs that show a page of such text under a banner: links open web
// pages or run the dialog's actions, and the dialog fits its height to the
// text.
#pragma once

#include <QLabel>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "app/controls/rich_ubb_parser.h"
#include "translation/qt/base_forms.h"

namespace quillane {

// A browser that never follows links itself: anchorClicked reports the
// link's number (its href). The text styles are copies of the global ones
// (point-sized, so a rescale of the screen keeps them).
class TRichTextView : public QTextBrowser, public IRichTextTarget {
  Q_OBJECT

 public:
  static constexpr int kStyleCount = 7;
  explicit TRichTextView(QWidget* aParent = nullptr);

  QTextCharFormat& TextStyle(int aIndex) { return fStyles.at(static_cast<size_t>(aIndex)); }
  // The styles of the resource module (defaults without one).
  void CopyGlobalStyles();

  // IRichTextTarget
  void ClearContent() override;
  void AddStyledText(const std::string& aText, int32_t aStyle, bool aNewParagraph) override;
  void AddRule() override;
  void AddControl(QWidget* aControl) override;
  int32_t LinkCounter() const override { return fLinkCounter; }
  void SetLinkCounter(int32_t aValue) override { fLinkCounter = aValue; }

  // The embedded controls moved over their places in the text.
  void PlaceControls();
  const std::vector<QWidget*>& Controls() const { return fControls; }

 protected:
  void resizeEvent(QResizeEvent* aEvent) override;
  void scrollContentsBy(int aDx, int aDy) override;

 private:
  std::array<QTextCharFormat, kStyleCount> fStyles;
  int32_t fLinkCounter = 0;
  bool fFirstParagraph = true;
  std::vector<QWidget*> fControls;
  std::vector<int> fControlPositions;
};

// Parses aMarkup into aView with link numbers from 0; aURLs receives each
// link's target at its number. The view is not laid out here.
void RenderMarkup(TRichTextView& aView, const std::string& aMarkup, std::vector<std::string>& aURLs);

class TRichViewDialog : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr int kDesignWidth = 560;
  static constexpr int kDesignHeight = 472;
  static constexpr int kHeaderHeight = 120;
  static constexpr int kMinimumHeight = 300;

  explicit TRichViewDialog(QWidget* aOwner = nullptr);
  ~TRichViewDialog() override;

  // Fills the view from GetContentText and fits the height; a failure
  // while parsing still leaves the height fitted.
  void Render();
  void FitHeight();
  // Link aNumber was clicked.
  void rvContentJump(int32_t aNumber);
  void FormAfterMonitorDpiChanged();
  // Whether the view shows its whole text without scrolling.
  bool WholeTextShown();

  const std::vector<std::string>& URLs() const { return fURLs; }

  QWidget* pnlBackground = nullptr;
  QLabel* imgHeader = nullptr;
  TRichTextView* rvContent = nullptr;

 protected:
  void DoCreate() override;
  // Refits after a move to another screen.
  void showEvent(QShowEvent* aEvent) override;
  virtual void OpenLink(const std::string& aTarget);
  virtual void RunAction(const std::string& /*aAction*/) {}
  virtual void GetContentText(std::string& /*aText*/) {}
  // The part of a screen's height the dialog may take.
  int32_t HeightLimit() const;

 private:
  void Relayout();

  std::vector<std::string> fURLs;
  bool fCreated = false;
};

}  // namespace quillane
