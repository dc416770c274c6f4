// The about dialog: product name, version, copyright, the operating system,
// the physical memory, a link to the maker's web site and a credits text
// the caller hands in, drawn as a picture. Two digit keys typed in a row
// reveal a button that raises a test error for the crash reports.
#pragma once

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <string>

#include "translation/qt/base_forms.h"

namespace quillane {

// The banner of the product's dialogs, aWidth x aHeight.
QImage ProductHeaderPicture(int aWidth, int aHeight);

// The running system's name as the kernel gives it ("Linux").
std::string AboutSystemName();

class TAbstractAboutDialog : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr const char* kCrashMessage = "We hope you enjoyed clicking this crash button";
  // The two keys that reveal the crash button, in this order.
  static constexpr int kCrashKey1 = Qt::Key_4;
  static constexpr int kCrashKey2 = Qt::Key_2;

  explicit TAbstractAboutDialog(QWidget* aOwner = nullptr);

  const std::string& Credits() const { return fCredits; }
  void SetCredits(const std::string& aCredits);
  // Fonts, centring and the credits picture.
  void UpdateLayout();
  // The credits drawn at the panel's width, as high as the text.
  QImage CreditsPicture() const { return fCreditsPicture; }
  // The height of aText drawn in the credits font.
  int CreditsTextHeight(const std::string& aText) const;
  void sbCrashClick();
  // Puts the running system's name where the captions name Windows.
  void NameTheSystem();

  QLabel* imgHeader = nullptr;
  QLabel* lblAppName = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblCopyright = nullptr;
  QLabel* lblWinVersion = nullptr;
  QLabel* lblMemAvailable = nullptr;
  QLabel* lblMemory = nullptr;
  QLabel* llblDomainName = nullptr;
  QWidget* pnlCredits = nullptr;
  QScrollArea* sbCredits = nullptr;
  QLabel* imgCredits = nullptr;
  QPushButton* sbCrash = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void showEvent(QShowEvent* aEvent) override;
  void keyPressEvent(QKeyEvent* aEvent) override;
  void mousePressEvent(QMouseEvent* aEvent) override;
  // The picture of the header.
  virtual QImage HeaderPicture() const { return QImage(); }
  void DoCreate() override;
  void LanguageChanged(const std::string& aLang) override;

 private:
  QFont CreditsFont() const;
  std::string fCredits;
  QImage fCreditsPicture;
  bool fFirstCrashKey = false;
};

class TAboutDialog : public TAbstractAboutDialog {
  Q_OBJECT

 public:
  using TAbstractAboutDialog::TAbstractAboutDialog;
  // Shows the dialog (without an owner) with aCredits, modally, then frees it.
  static int ShowModalEx(const std::string& aCredits);

 protected:
  QImage HeaderPicture() const override;
};

}  // namespace quillane
