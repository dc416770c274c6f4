/*
 * Builds small forms in which the visual parent and the registered owner of a component can
 * differ, so that tests can tell the two relations apart. The constructors name each control they
 * keep and register it with its owner through one helper. The LanguageChanged overrides append to
 * one list shared by the whole process, which therefore records the order of notifications across
 * forms and frames.
 */
#include "translation/qt/sample_forms.h"

#include <QVBoxLayout>

namespace quillane::testing {

namespace {

// Hands the object back in its own type, so that a constructor can create, name, register and
// store it in one statement. The name is set first, so the object already has it when it is
// registered.
template <class T>
T* NamedSampleComponent(T* aObject, const char* aName, QObject* aOwner) {
  aObject->setObjectName(QString::fromLatin1(aName));
  RegisterComponent(aOwner, aObject);
  return aObject;
}

}  // namespace

// The list lives until the process ends and nothing here empties it; a test that compares it whole
// has to clear it first, which the non-const reference allows.
std::vector<std::string>& LanguageChanges() {
  static std::vector<std::string> changes;
  return changes;
}

TFrameSample::TFrameSample(QWidget* aParent) : TOVBaseFrame(aParent) {
  btnF = NamedSampleComponent(new QPushButton("Frame button", this), "btnF", this);
  btnF->resize(100, 24);
}

void TFrameSample::LanguageChanged(const std::string& aLang) {
  LanguageChanges().push_back(ComponentName() + ":" + aLang);
}

TFormSample::TFormSample(QWidget* aParent) : TOVBaseForm(aParent) {
  setWindowTitle("Sample");
  auto* layout = new QVBoxLayout(this);
  btnOK = NamedSampleComponent(new QPushButton("OK", this), "btnOK", this);
  btnOK->setFixedSize(75, 25);
  layout->addWidget(btnOK);
  // Visually inside an unnamed panel, owned by the form.
  auto* panel = new QWidget(this);
  RegisterComponent(this, panel);
  // The panel is the parent, but the owner is the form.
  btnPanel = NamedSampleComponent(new QPushButton("Panel button", panel), "btnPanel", this);
  layout->addWidget(panel);
  btnDots = NamedSampleComponent(new QPushButton("...", this), "btnDots", this);
  btnDots->setFixedSize(75, 25);
  // Owned by an unnamed component: out of the walk's reach.
  auto* unnamed = new QObject(this);
  RegisterComponent(this, unnamed);
  lblInner = NamedSampleComponent(new QLabel("Inner", this), "lblInner", unnamed);
  Frame = CreateFrame<TFrameSample>(this, this);
  layout->addWidget(Frame);
}

void TFormSample::LanguageChanged(const std::string& aLang) {
  LanguageChanges().push_back(ComponentName() + ":" + aLang);
}

TFormOther::TFormOther(QWidget* aParent) : TOVBaseForm(aParent) {
  setWindowTitle("Other");
  Frame = CreateFrame<TFrameSample>(this, this);
}

void TFormOther::LanguageChanged(const std::string& aLang) {
  LanguageChanges().push_back(ComponentName() + ":" + aLang);
}

// Has no LanguageChanged override, so a language change adds no entry for it to LanguageChanges.
TDialogSample::TDialogSample(QWidget* aParent) : TOVBaseForm(aParent) {
  setWindowTitle("Dialog");
  btnD = NamedSampleComponent(new QPushButton("Dialog button", this), "btnD", this);
}

TDataSample::TDataSample(QObject* aParent) : TDataModule(aParent) {
  actX = NamedSampleComponent(new TAction("Action X", this), "actX", this);
}

}  // namespace quillane::testing
