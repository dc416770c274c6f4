/*
 * Builds the welcome window in two steps: the constructor lays out the check box and the Close
 * button under a placeholder title, then DoCreate puts in the product name and the stored setting.
 * The page text is a snippet whose jumps carry short action names; GetContentText takes out the
 * jumps that have no installed target, and RunAction carries out the rest. The check box is
 * written to the application settings on each toggle and again on closing.
 */
#include "app/dialogs/welcome_dialog.h"

#include <QHBoxLayout>
#include <QLayout>

#include "app/controls/form_helpers.h"
#include "app/dialogs/about_dialog.h"
#include "app/main/help.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "translation/language_manager.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

// The names in [j=...] must match the strings that RunAction compares and GetContentText strips. A
// jump renamed only here would stay in the text without its target installed and do nothing when
// chosen.
std::string DefaultWelcomeText() {
  return "Thank you for using the most advanced and easiest to use font generator on the market today![br][br]"
         "[h2]User Manual and Tutorials[/h2][br]Quillane comes with a robust [j=help]help system[/j] covering all "
         "aspects of the software. The user manual and several tutorials are available [a=" +
         WebLinkAddress(1, false) +
         "]online[/a]. For those who prefer to read a hard copy, there is a [j=pdf]printable PDF manual[/j]."
         "[br][br]"
         "[h2]FAQ[/h2][br]View answers to the most frequently asked questions about Quillane [a=" +
         WebLinkAddress(0, false) + "quillane/faq]here[/a].[br][br]" +
         "[h2]Forum[/h2][br]The [a=" + WebLinkAddress(7, false) +
         "]forum[/a] is available to you for support and information about designing fonts and has become a place "
         "where all users of Quillane can share their knowledge.[br][br]"
         "[h2]Email Support[/h2][br]If you have any questions, please don't hesitate to [a=" +
         WebLinkAddress(13, false) + "]email our support team[/a]!";
}

}  // namespace

const TSnippetRec& WelcomeTextSnippet() {
  // The text, web addresses included, is put together at the first call; later calls return the
  // same record.
  static const TSnippetRec snippet{"WelcomeText", DefaultWelcomeText()};
  return snippet;
}

void RegisterWelcomeSnippets() { RegisterSnippet(WelcomeTextSnippet()); }

TAbstractWelcomeDialog::TAbstractWelcomeDialog(QWidget* aOwner) : TRichViewDialog(aOwner) {
  setObjectName("AbstractWelcomeDialog");
  setWindowTitle("Welcome to %appname%");
  // A dialog of the window that owns it: the window manager keeps it over
  // that window (WM_TRANSIENT_FOR), not as a window of its own.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Qt deletes the window once a close is accepted, and Esc comes through close() too, so a
  // pointer to the window must not be used after either.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(10, 6, 10, 8);
  cbShowStartup = Named(new QCheckBox("&Show this Welcome dialog next time you start %appname%", this),
                        "cbShowStartup", this);
  btnClose = Named(new QPushButton("&Close", this), "btnClose", this);
  bottom->addWidget(cbShowStartup, 1);
  bottom->addWidget(btnClose);
  // The cast is unchecked: the base dialog must already have installed a box layout when this
  // constructor body runs.
  static_cast<QBoxLayout*>(layout())->addLayout(bottom);
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
}

void TAbstractWelcomeDialog::DoCreate() {
  TRichViewDialog::DoCreate();
  const std::string product = ProgramFileVersionInfo().ProductName;
  setWindowTitle(Q("Welcome to " + product));
  cbShowStartup->setText(Q("Show this Welcome dialog next time you start " + product));
  // Set before the connection is made, so that loading the stored value does not count as a toggle
  // and write back to the settings.
  cbShowStartup->setChecked(AppSettings().OptionsOnStartupShowWelcome);
  // Written at once: the settings may be saved and freed before this
  // window, which its owner destroys last.
  connect(cbShowStartup, &QCheckBox::toggled, this, [this] { StoreShowStartup(); });
}

void TAbstractWelcomeDialog::StoreShowStartup() {
  AppSettings().OptionsOnStartupShowWelcome = cbShowStartup->isChecked();
}

void TAbstractWelcomeDialog::closeEvent(QCloseEvent* aEvent) {
  StoreShowStartup();
  // Accepted here without calling the inherited closeEvent, so closing can't be refused at this
  // point.
  aEvent->accept();
}

void TWelcomeForm::DoCreate() {
  imgHeader->setPixmap(QPixmap::fromImage(ProductHeaderPicture(kDesignWidth, kHeaderHeight)));
  TAbstractWelcomeDialog::DoCreate();
}

namespace {

// aText without the jump aAction: its caption stays as plain text.
std::string WithoutWelcomeJump(const std::string& aText, const std::string& aAction) {
  const std::string open = "[j=" + aAction + "]";
  std::string text = aText;
  // The closing tag is erased first because that leaves the position of the opening tag valid. For
  // "[j=help]help system[/j]" the tags are found at 0 and 19; erasing 4 characters at 19 and then
  // 8 at 0 leaves "help system". The next search starts at the caption, so repeated jumps are
  // handled too.
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const size_t close = text.find("[/j]", at);
    // An opening tag with no closing tag after it ends the loop and stays in the text.
    if (close == std::string::npos) break;
    text.erase(close, 4);
    text.erase(at, open.size());
  }
  return text;
}

}  // namespace

void TWelcomeForm::GetContentText(std::string& aText) {
  aText = FormatSnippet(WelcomeTextSnippet(), {});
  // A help the package left out is not offered as a link that can only
  // fail.
  if (!HelpFileInstalled()) aText = WithoutWelcomeJump(aText, "help");
  if (!UserManualInstalled()) aText = WithoutWelcomeJump(aText, "pdf");
}

void TWelcomeForm::RunAction(const std::string& aAction) {
  // Other action names are ignored here.
  if (aAction == "pdf")
    ShowUserManual();
  else if (aAction == "help")
    ShowHelpContext(0);
}

}  // namespace quillane
