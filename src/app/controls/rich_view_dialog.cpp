/*
 * Turns markup into a formatted document with clickable links and embedded widgets, and sizes a
 * dialog to it. RenderMarkup runs the parser, which writes into the view, while link targets
 * collect in a list indexed by link number. A click reports that number, and rvContentJump looks
 * it up and either runs an action or opens the target. Render must fill the view before FitHeight
 * measures it, and embedded widgets are placed again whenever layout or scrolling moves the text.
 */
#include "app/controls/rich_view_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/controls/form_helpers.h"
#include "runtime/services/system_utils.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

// The character an embedded control keeps its place with.
constexpr QChar kObjectChar = QChar::ObjectReplacementCharacter;

}  // namespace

// ---- TRichTextView

TRichTextView::TRichTextView(QWidget* aParent) : QTextBrowser(aParent) {
  // Otherwise the browser would try to load a link's number as a document. The anchorClicked
  // signal still comes.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CopyGlobalStyles();
}

void TRichTextView::CopyGlobalStyles() {
  for (int i = 0; i < kStyleCount; ++i) {
    if (TResourceModule* module = ResourceModule()) {
      fStyles.at(static_cast<size_t>(i)) = module->TextStyle(i);
    } else {
      QTextCharFormat format;
      format.setFontPointSize(i == 1 ? 16 : (i == 2 || i == 3 || i == 5 ? 12 : 10));
      format.setFontWeight(i == 1 || i == 2 ? QFont::Bold : QFont::Normal);
      format.setFontUnderline(i == 4 || i == 5);
      fStyles.at(static_cast<size_t>(i)) = format;
    }
  }
}

void TRichTextView::ClearContent() {
  // The controls are hidden and forgotten, not deleted; they stay children of the viewport.
  for (QWidget* control : fControls) control->hide();
  fControls.clear();
  fControlPositions.clear();
  clear();
  fFirstParagraph = true;
}

void TRichTextView::AddStyledText(const std::string& aText, int32_t aStyle, bool aNewParagraph) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (aNewParagraph) {
    // The document's first, empty block is the first paragraph.
    if (!fFirstParagraph) cursor.insertBlock(QTextBlockFormat());
    fFirstParagraph = false;
  }
  // A style number out of range falls back to normal text. The format is a copy, so the anchor set
  // below does not leak into the stored style.
  QTextCharFormat format = TextStyle(aStyle >= 0 && aStyle < kStyleCount ? aStyle : 0);
  if (aStyle == 4) {
    format.setAnchor(true);
    format.setAnchorHref(QString::number(fLinkCounter));
  }
  cursor.insertText(Q(aText), format);
}

void TRichTextView::AddRule() {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat rule;
  rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
  // With nothing written yet, the document's empty first block becomes the rule itself, which
  // avoids a blank line above it.
  if (fFirstParagraph) {
    cursor.setBlockFormat(rule);
  } else {
    cursor.insertBlock(rule);
  }
  fFirstParagraph = false;
}

void TRichTextView::AddControl(QWidget* aControl) {
  aControl->setParent(viewport());
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (fFirstParagraph) fFirstParagraph = false;
  // An inline placeholder of the control's size keeps room for it.
  QTextImageFormat place;
  place.setWidth(aControl->width());
  place.setHeight(aControl->height());
  // Taken before the placeholder is inserted, so it marks the placeholder's left edge. It stays
  // right because text is only added at the end. Entry i belongs to control i in fControls, so
  // both lists must grow and clear together.
  fControlPositions.push_back(cursor.position());
  cursor.insertText(QString(kObjectChar), place);
  fControls.push_back(aControl);
  // A change of parent hides a widget, so it has to be shown again.
  aControl->show();
  PlaceControls();
}

void TRichTextView::PlaceControls() {
  for (size_t i = 0; i < fControls.size(); ++i) {
    QTextCursor cursor(document());
    cursor.setPosition(fControlPositions[i]);
    const QRect at = cursorRect(cursor);
    // The control stands on the bottom of its line: with a bottom of 49 this is 50, and a control
    // 20 high gets its top at 30. The rectangle is in viewport coordinates, so every scroll or
    // resize calls for a new placement.
    const int baseline = at.bottom() + 1;
    fControls[i]->move(at.left(), baseline - fControls[i]->height());
  }
}

void TRichTextView::resizeEvent(QResizeEvent* aEvent) {
  QTextBrowser::resizeEvent(aEvent);
  PlaceControls();
}

void TRichTextView::scrollContentsBy(int aDx, int aDy) {
  QTextBrowser::scrollContentsBy(aDx, aDy);
  PlaceControls();
}

// The counter restarts at 0 so that each link's number is also its index in aURLs. Growing the
// list to fit a number fills gaps with empty targets, which rvContentJump ignores.
void RenderMarkup(TRichTextView& aView, const std::string& aMarkup, std::vector<std::string>& aURLs) {
  aURLs.clear();
  aView.SetLinkCounter(0);
  TRichUBBParser parser(&aView);
  parser.OnRegisterURL = [&aURLs](TRichUBBParser&, int32_t aId, const std::string& aURL) {
    if (aId < 0) return;
    if (static_cast<size_t>(aId) >= aURLs.size()) aURLs.resize(static_cast<size_t>(aId) + 1);
    aURLs[static_cast<size_t>(aId)] = aURL;
  };
  parser.LoadFromString(aMarkup);
  parser.Parse();
}

// ---- TRichViewDialog

TRichViewDialog::TRichViewDialog(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("RichViewDialog");
  setWindowTitle("RichViewDialog");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(kDesignWidth, kDesignHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pnlBackground = Named(new QWidget(this), "pnlBackground", this);
  pnlBackground->setAutoFillBackground(true);
  auto* inner = new QVBoxLayout(pnlBackground);
  inner->setContentsMargins(0, 0, 0, 0);
  imgHeader = Named(new QLabel(pnlBackground), "imgHeader", this);
  imgHeader->setFixedHeight(kHeaderHeight);
  imgHeader->setScaledContents(true);
  inner->addWidget(imgHeader);
  rvContent = Named(new TRichTextView(pnlBackground), "rvContent", this);
  rvContent->setFrameShape(QFrame::NoFrame);
  rvContent->setContentsMargins(10, 0, 10, 0);
  inner->addWidget(rvContent, 1);
  layout->addWidget(pnlBackground, 1);
  connect(rvContent, &QTextBrowser::anchorClicked, this, [this](const QUrl& aUrl) {
    bool ok = false;
    // The href is the plain link number, so "3" jumps to entry 3; anything that is no number is
    // ignored.
    const int number = aUrl.toString().toInt(&ok);
    if (ok) rvContentJump(number);
  });
}

TRichViewDialog::~TRichViewDialog() = default;

// The styles must be current before Render, since inserted text keeps a copy of its format.
// fCreated is set last, so a density change before that does not render early.
void TRichViewDialog::DoCreate() {
  rvContent->CopyGlobalStyles();
  ApplyMessageFont(this, 0);
  Render();
  fCreated = true;
}

void TRichViewDialog::FormAfterMonitorDpiChanged() {
  // The styles are point-sized: a new density only needs a new fit.
  if (!fCreated) return;
  Render();
}

void TRichViewDialog::showEvent(QShowEvent* aEvent) {
  TOVBaseForm::showEvent(aEvent);
  WatchScreenChanges(this, [this] { FormAfterMonitorDpiChanged(); });
}

void TRichViewDialog::OpenLink(const std::string& aTarget) { TSystemUtils::LaunchFile(aTarget); }

void TRichViewDialog::Render() {
  // The fit sits in a destructor so that it runs on every way out, also when GetContentText or the
  // parser throws. Nothing in it may throw itself, as that would end the program.
  struct TFit {
    TRichViewDialog& Dialog;
    ~TFit() {
      Dialog.Relayout();
      Dialog.FitHeight();
    }
  } fit{*this};
  // Cleared before the text is fetched, so a failure there leaves no links of the former text.
  fURLs.clear();
  std::string text;
  GetContentText(text);
  RenderMarkup(*rvContent, text, fURLs);
}

void TRichViewDialog::Relayout() {
  // A hidden dialog gets no resize events: its layout is applied by hand.
  if (layout() != nullptr) {
    layout()->activate();
    layout()->setGeometry(rect());
  }
  // Comes second, because the panel's rectangle is right only after the outer layout has been
  // applied.
  if (pnlBackground->layout() != nullptr) pnlBackground->layout()->setGeometry(pnlBackground->rect());
}

bool TRichViewDialog::WholeTextShown() {
  // The contents rectangle already leaves out the side margins.
  const QRect area = rvContent->contentsRect();
  const int width = area.width();
  const int height = area.height();
  // The text is wrapped to the current width before its height is read, so this check changes the
  // document and needs an up-to-date layout.
  rvContent->document()->setTextWidth(width);
  return rvContent->document()->size().height() <= height;
}

int32_t TRichViewDialog::HeightLimit() const {
  QScreen* screen = this->screen();
  if (screen == nullptr) return 10000;
  // A screen 1080 high gives 980. The 100 left over also takes up the last step past the limit and
  // the 20 that FitHeight adds.
  return screen->geometry().height() - 100;
}

// Shrinks in steps of 10 until the text no longer fits, grows back until it does, then adds 20. If
// the text needs a height of 415, a dialog of 472 goes down to 412, up to 422 and ends at 442.
// Each step needs a Relayout, or the next check would measure the old size.
void TRichViewDialog::FitHeight() {
  const int minimum = kMinimumHeight;
  const int limit = HeightLimit();
  // Measured without a scroll bar, which would narrow the text.
  rvContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Relayout();
  // The minimum is tested before the step, so a short text can pass it slightly: from 472 the
  // height runs to 302, then 292, and ends at 312.
  while (WholeTextShown() && height() > minimum) {
    resize(width(), height() - 10);
    Relayout();
  }
  while (!WholeTextShown()) {
    // Without this stop a text taller than the screen would keep the loop growing the dialog
    // beyond it.
    if (height() >= limit) break;
    resize(width(), height() + 10);
    Relayout();
  }
  resize(width(), height() + 20);
  Relayout();
  // A screen too low for the whole text (a laptop's at 150 %) leaves the
  // rest to scroll to, not cut off below the edge.
  if (!WholeTextShown()) rvContent->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Placed last, once height and scroll bar are settled, since both can move the text under the
  // controls.
  rvContent->PlaceControls();
}

// A number without an entry and an empty target do nothing. The "$" the parser put before action
// links is removed: "$close" runs the action "close", while a target without it goes to OpenLink.
void TRichViewDialog::rvContentJump(int32_t aNumber) {
  if (aNumber < 0 || static_cast<size_t>(aNumber) >= fURLs.size()) return;
  const std::string& target = fURLs[static_cast<size_t>(aNumber)];
  if (target.empty()) return;
  if (target[0] == '$')
    RunAction(target.substr(1));
  else
    OpenLink(target);
}

}  // namespace quillane
