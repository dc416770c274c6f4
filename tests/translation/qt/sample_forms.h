// Forms, a frame and a data module for the widget tests, built in code as
// the program's are: named components registered with their owners.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "translation/qt/base_forms.h"

namespace quillane::testing {

// What the samples were told, in order: "FormSample:de".
std::vector<std::string>& LanguageChanges();

class TFrameSample : public TOVBaseFrame {
  Q_OBJECT

 public:
  explicit TFrameSample(QWidget* aParent = nullptr);
  void LanguageChanged(const std::string& aLang) override;
  QPushButton* btnF = nullptr;
};

// btnOK owned by the form; btnPanel inside an unnamed panel but owned by the
// form; lblInner owned by an unnamed component; a frame.
class TFormSample : public TOVBaseForm {
  Q_OBJECT

 public:
  explicit TFormSample(QWidget* aParent = nullptr);
  void LanguageChanged(const std::string& aLang) override;
  bool Created = false;
  QPushButton* btnOK = nullptr;
  QPushButton* btnPanel = nullptr;
  QPushButton* btnDots = nullptr;
  QLabel* lblInner = nullptr;
  TFrameSample* Frame = nullptr;

 protected:
  void DoCreate() override { Created = true; }
};

// A second form carrying the same frame.
class TFormOther : public TOVBaseForm {
  Q_OBJECT

 public:
  explicit TFormOther(QWidget* aParent = nullptr);
  void LanguageChanged(const std::string& aLang) override;
  TFrameSample* Frame = nullptr;
};

class TDialogSample : public TOVBaseForm {
  Q_OBJECT

 public:
  explicit TDialogSample(QWidget* aParent = nullptr);
  QPushButton* btnD = nullptr;
};

class TDataSample : public TDataModule {
  Q_OBJECT

 public:
  explicit TDataSample(QObject* aParent = nullptr);
  TAction* actX = nullptr;
};

}  // namespace quillane::testing
