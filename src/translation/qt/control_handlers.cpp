/*
 * Moves translatable texts between Qt widgets and the localization system. Each handler works as a
 * pair: AddProperties reads a component's texts, and for some kinds its size, into the property
 * list, and SetProperties writes a translation back. Both begin by finding the QObject behind the
 * component and return false when it is not of their kind, so the type checks of a pair have to
 * stay alike. The handlers hold no state; the helpers at the top do the shared checks, and
 * RegisterControlHandlers enters every handler with a number.
 */
#include "translation/qt/control_handlers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "translation/qt/base_forms.h"
#include "translation/qt/components.h"

namespace quillane {

namespace {

// Both conversions take std::string as UTF-8, so non-ASCII texts survive the way in and out.
QString Q(const std::string& aText) { return QString::fromStdString(aText); }
std::string S(const QString& aText) { return aText.toStdString(); }

// Decided by the translation's set of available properties, not by whether the text is empty. A
// property outside the set leaves the widget's present value untouched.
bool Has(const TDetailedTranslationItem& aTranslation, TItemPropertyType aProperty) {
  return aTranslation.AvailableProperties().Contains(aProperty);
}

// The widget's tooltip is its hint.
void SetHint(QWidget* aWidget, const TDetailedTranslationItem& aTranslation) {
  if (Has(aTranslation, TItemPropertyType::Hint)) aWidget->setToolTip(Q(aTranslation.Hint()));
}

// The setter is called only when a text is available. Passing it in lets one check serve captions,
// window titles, group titles and tab texts, which Qt sets through different methods.
template <class TSetter>
void SetText(const TDetailedTranslationItem& aTranslation, TSetter aSetter) {
  if (Has(aTranslation, TItemPropertyType::Text)) aSetter(Q(aTranslation.Text()));
}

// Item texts replaced in place, only when the counts agree; the selected
// index is selected again (setting a text keeps it, so this only restores
// what a setter might have changed, and emits nothing when it did not).
template <class TControl>
void ReplaceItems(TControl* aControl, const TStringList& aTexts, int (TControl::*aCount)() const,
                  int (TControl::*aIndex)() const, void (TControl::*aSetText)(int, const QString&),
                  void (TControl::*aSetIndex)(int)) {
  // Texts are matched to items by position alone, so with differing counts nothing is replaced: a
  // control of 3 items given 4 texts keeps all of its old ones.
  if ((aControl->*aCount)() != aTexts.Count()) return;
  // Read before the loop, as a setter might move the selection; -1 means nothing is selected, and
  // then nothing is selected again.
  const int selected = (aControl->*aIndex)();
  for (int i = 0; i < aTexts.Count(); ++i) (aControl->*aSetText)(i, Q(aTexts[i]));
  if (selected >= 0) (aControl->*aSetIndex)(selected);
}

// A tool button in a toolbar is the toolbar's view of an action.
QAbstractButton* TranslatableButton(QObject* aObject) {
  // These three classes derive from QAbstractButton, which makes the static_cast below valid. A
  // null object fails every cast and ends in the nullptr at the bottom.
  if (qobject_cast<QPushButton*>(aObject) || qobject_cast<QCheckBox*>(aObject) || qobject_cast<QRadioButton*>(aObject))
    return static_cast<QAbstractButton*>(aObject);
  if (auto* tool = qobject_cast<QToolButton*>(aObject))
    if (qobject_cast<QToolBar*>(tool->parentWidget()) == nullptr) return tool;
  return nullptr;
}

// The tab widget showing aObject as a page, and the page's index.
QTabWidget* TabPageOf(QObject* aObject, int& aIndex) {
  auto* page = qobject_cast<QWidget*>(aObject);
  // QTabWidget keeps its pages inside a stacked widget of its own, so the tab widget is the page's
  // grandparent. A page of a plain QStackedWidget passes this test and is turned away by the next
  // cast, unless that stack itself sits directly in a tab widget; indexOf then gives -1.
  if (page == nullptr || qobject_cast<QStackedWidget*>(page->parentWidget()) == nullptr) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
  if (tabs == nullptr) return nullptr;
  aIndex = tabs->indexOf(page);
  return aIndex >= 0 ? tabs : nullptr;
}

// Item views handled by the VirtualTree handler: their horizontal header,
// or nullptr when they have none.
QHeaderView* HorizontalHeader(QObject* aObject, bool& aAccepted) {
  // Acceptance is reported apart from the header: a tree with a hidden header is accepted and yet
  // gives nullptr, so its hint is still handled while its columns are left out.
  aAccepted = false;
  // QTreeWidget derives from QTreeView and would be accepted further down; it belongs to the
  // ListView handler, which also translates its items.
  if (qobject_cast<QTreeWidget*>(aObject) != nullptr) return nullptr;
  if (auto* table = qobject_cast<QTableView*>(aObject)) {
    aAccepted = true;
    return table->horizontalHeader();
  }
  if (auto* tree = qobject_cast<QTreeView*>(aObject)) {
    aAccepted = true;
    return tree->isHeaderHidden() ? nullptr : tree->header();
  }
  return nullptr;
}

}  // namespace

// Tells a tooltip set on the action from the one QAction derives from its text; for the derived
// one the result is empty. Without this the caption would be reported a second time as a hint. A
// tooltip set to exactly the derived text counts as derived too.
QString ExplicitToolTip(const QAction* aAction) {
  // What QAction answers without a tooltip: its text without "...", without
  // access-key markers ("&&" stays one "&"), trimmed.
  QString stripped = aAction->text();
  // "&Open..." becomes "Open" after this line and the loop.
  stripped.remove(QStringLiteral("..."));
  // After a removal the next character moves to i and the loop steps past it, which is how the
  // second "&" of a pair stays: in "A && B" the one at index 2 goes, the other takes its place,
  // and i goes on to 3, giving "A & B".
  for (int i = 0; i < stripped.size(); ++i)
    if (stripped.at(i) == u'&') stripped.remove(i, 1);
  stripped = stripped.trimmed();
  const QString tip = aAction->toolTip();
  return tip == stripped ? QString() : tip;
}

// ---- Form

bool TControlHandlerForm::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  // TTopLevelComponent is not a QObject, so only dynamic_cast can cross from the QObject to it; a
  // null object gives a null form.
  auto* form = dynamic_cast<TTopLevelComponent*>(ComponentObject(aBase));
  if (form == nullptr || form->Kind() != TTopLevelKind::Form) return false;
  // The kind has to be checked before this cast: a data module is a top-level component as well,
  // but no QWidget.
  auto* widget = static_cast<QWidget*>(form->AsObject());
  SetText(aTranslation, [widget](const QString& aText) { widget->setWindowTitle(aText); });
  return true;
}

bool TControlHandlerForm::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  // Same test as in SetProperties, so frames and data modules are declined here too. The window
  // title is the one text a form reports for itself.
  auto* form = dynamic_cast<TTopLevelComponent*>(ComponentObject(aBase));
  if (form == nullptr || form->Kind() != TTopLevelKind::Form) return false;
  aProperties.AddText(S(static_cast<QWidget*>(form->AsObject())->windowTitle()));
  return true;
}

// ---- Button

bool TControlHandlerButton::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  QAbstractButton* button = TranslatableButton(ComponentObject(aBase));
  if (button == nullptr) return false;
  SetText(aTranslation, [button](const QString& aText) { button->setText(aText); });
  SetHint(button, aTranslation);
  return true;
}

bool TControlHandlerButton::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  QAbstractButton* button = TranslatableButton(ComponentObject(aBase));
  if (button == nullptr) return false;
  // A radio button is reported without a size. A check box gives its width less 18, so one 118
  // pixels wide reports 100.
  if (qobject_cast<QRadioButton*>(button) != nullptr) {
    aProperties.AddText(S(button->text()));
    aProperties.AddHint(S(button->toolTip()));
  } else if (qobject_cast<QCheckBox*>(button) != nullptr) {
    // Without the box itself.
    aProperties.AddSize(1, static_cast<float>(button->width() - 18), static_cast<float>(button->height()));
    aProperties.AddText(S(button->text()));
    aProperties.AddHint(S(button->toolTip()));
  } else {
    aProperties.AddSize(1, static_cast<float>(button->width()), static_cast<float>(button->height()));
    // A button 22 pixels wide or narrower shows a glyph, not its caption.
    const bool wide = button->width() > 22;
    const auto* tool = qobject_cast<QToolButton*>(button);
    // Only a TAction counts as the supplier of texts. With a plain QAction as default action the
    // pointer stays null, and the button reports its own caption and hint.
    const auto* action = tool != nullptr ? qobject_cast<TAction*>(tool->defaultAction()) : nullptr;
    if (action == nullptr) {
      if (wide) aProperties.AddText(S(button->text()));
      aProperties.AddHint(S(button->toolTip()));
    } else {
      // Texts the action supplies (a tool button shows its icon text) are
      // the action's own entry.
      if (wide && button->text() != action->iconText()) aProperties.AddText(S(button->text()));
      // Compared with toolTip(), not ExplicitToolTip(), because a tool button takes over the
      // derived tooltip as well. A hint equal to the action's is left out; one set on the button
      // itself differs and is added.
      if (button->toolTip() != action->toolTip()) aProperties.AddHint(S(button->toolTip()));
    }
  }
  return true;
}

// ---- Label

bool TControlHandlerLabel::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  auto* label = qobject_cast<QLabel*>(ComponentObject(aBase));
  if (label == nullptr) return false;
  // A label with a free width may ask for a new size after this, so a longer translation can move
  // its neighbours in the layout.
  SetText(aTranslation, [label](const QString& aText) { label->setText(aText); });
  SetHint(label, aTranslation);
  return true;
}

bool TControlHandlerLabel::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  auto* label = qobject_cast<QLabel*>(ComponentObject(aBase));
  if (label == nullptr) return false;
  // A label sizes itself to its text unless its width is fixed.
  if (label->minimumWidth() == label->maximumWidth())
    aProperties.AddSize(1, static_cast<float>(label->width()), static_cast<float>(label->height()));
  // Reported whether or not a size was added above.
  if (label->wordWrap()) aProperties.AddWordWrap();
  aProperties.AddText(S(label->text()));
  aProperties.AddHint(S(label->toolTip()));
  return true;
}

// ---- Basic

bool TControlHandlerBasic::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  QObject* object = ComponentObject(aBase);
  int index = -1;
  // Tab pages are tried first: a group box that is itself a page has its tab text translated, not
  // its title. AddProperties keeps the same order, so that the text collected is the one later
  // replaced.
  if (QTabWidget* tabs = TabPageOf(object, index)) {
    SetText(aTranslation, [tabs, index](const QString& aText) { tabs->setTabText(index, aText); });
    // The tooltip goes to the tab, not to the page widget, so SetHint does not fit here.
    if (Has(aTranslation, TItemPropertyType::Hint)) tabs->setTabToolTip(index, Q(aTranslation.Hint()));
    return true;
  }
  auto* box = qobject_cast<QGroupBox*>(object);
  // TRadioGroup derives from QGroupBox and must be declined here; its own handler sets the title
  // together with the items.
  if (box == nullptr || qobject_cast<TRadioGroup*>(object) != nullptr) return false;
  SetText(aTranslation, [box](const QString& aText) { box->setTitle(aText); });
  SetHint(box, aTranslation);
  return true;
}

bool TControlHandlerBasic::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  QObject* object = ComponentObject(aBase);
  int index = -1;
  if (QTabWidget* tabs = TabPageOf(object, index)) {
    aProperties.AddText(S(tabs->tabText(index)));
    // Read from the tab, where SetProperties writes it; a tooltip on the page widget is not
    // collected.
    aProperties.AddHint(S(tabs->tabToolTip(index)));
    return true;
  }
  auto* box = qobject_cast<QGroupBox*>(object);
  if (box == nullptr || qobject_cast<TRadioGroup*>(object) != nullptr) return false;
  aProperties.AddText(S(box->title()));
  aProperties.AddHint(S(box->toolTip()));
  return true;
}

// ---- Edit

bool TControlHandlerEdit::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  QObject* object = ComponentObject(aBase);
  const bool prompt = Has(aTranslation, TItemPropertyType::TextPrompt);
  if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    // Replaces what the field holds at that moment, typed input included, if the translation
    // carries a text.
    SetText(aTranslation, [edit](const QString& aText) { edit->setText(aText); });
    if (prompt) edit->setPlaceholderText(Q(aTranslation.TextPrompt()));
    SetHint(edit, aTranslation);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(object)) {
    SetText(aTranslation, [plain](const QString& aText) { plain->setPlainText(aText); });
    if (prompt) plain->setPlaceholderText(Q(aTranslation.TextPrompt()));
    SetHint(plain, aTranslation);
  } else if (auto* rich = qobject_cast<QTextEdit*>(object); rich != nullptr && qobject_cast<QTextBrowser*>(object) == nullptr) {
    // Set as plain text, so tags in a translation show literally. QTextBrowser derives from
    // QTextEdit and is excluded by the condition above, which sends it to the final return false.
    SetText(aTranslation, [rich](const QString& aText) { rich->setPlainText(aText); });
    if (prompt) rich->setPlaceholderText(Q(aTranslation.TextPrompt()));
    SetHint(rich, aTranslation);
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) {
    // A spin box takes the hint only; its text is its value, and a text or prompt in the
    // translation is ignored.
    SetHint(spin, aTranslation);
  } else {
    return false;
  }
  return true;
}

bool TControlHandlerEdit::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  QObject* object = ComponentObject(aBase);
  QString prompt;
  // The text controls differ only in where the prompt comes from; they leave the chain with widget
  // set and share the lines at the end. The other branches return before that, so widget is not
  // null there.
  QWidget* widget = nullptr;
  if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    prompt = edit->placeholderText();
    widget = edit;
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(object)) {
    prompt = plain->placeholderText();
    widget = plain;
  } else if (auto* rich = qobject_cast<QTextEdit*>(object); rich != nullptr && qobject_cast<QTextBrowser*>(object) == nullptr) {
    prompt = rich->placeholderText();
    widget = rich;
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) {
    aProperties.AddHint(S(spin->toolTip()));
    return true;
  } else {
    return false;
  }
  // The content of the control is not collected, although SetProperties writes a text when a
  // translation has one.
  aProperties.AddTextPrompt(S(prompt));
  aProperties.AddHint(S(widget->toolTip()));
  return true;
}

// ---- Combo

bool TControlHandlerCombo::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  auto* combo = qobject_cast<QComboBox*>(ComponentObject(aBase));
  if (combo == nullptr) return false;
  if (Has(aTranslation, TItemPropertyType::TextPrompt)) combo->setPlaceholderText(Q(aTranslation.TextPrompt()));
  SetHint(combo, aTranslation);
  // Only the display texts change; the number of items, their order and their user data stay, so
  // code that works with indexes or data is not affected by the language.
  if (Has(aTranslation, TItemPropertyType::Items))
    ReplaceItems(combo, aTranslation.Items(), &QComboBox::count, &QComboBox::currentIndex, &QComboBox::setItemText,
                 &QComboBox::setCurrentIndex);
  return true;
}

bool TControlHandlerCombo::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  auto* combo = qobject_cast<QComboBox*>(ComponentObject(aBase));
  if (combo == nullptr) return false;
  aProperties.AddHint(S(combo->toolTip()));
  aProperties.AddTextPrompt(S(combo->placeholderText()));
  // Added in index order, since ReplaceItems later pairs text i with item i.
  for (int i = 0; i < combo->count(); ++i) aProperties.AddItem(S(combo->itemText(i)));
  return true;
}

// ---- RadioGroup

bool TControlHandlerRadioGroup::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  auto* group = qobject_cast<TRadioGroup*>(ComponentObject(aBase));
  if (group == nullptr) return false;
  SetText(aTranslation, [group](const QString& aText) { group->setTitle(aText); });
  SetHint(group, aTranslation);
  // Changing a caption does not uncheck its button, so the choice made by the user outlives the
  // language change.
  if (Has(aTranslation, TItemPropertyType::Items))
    ReplaceItems(group, aTranslation.Items(), &TRadioGroup::Count, &TRadioGroup::ItemIndex, &TRadioGroup::SetItemText,
                 &TRadioGroup::SetItemIndex);
  return true;
}

bool TControlHandlerRadioGroup::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  auto* group = qobject_cast<TRadioGroup*>(ComponentObject(aBase));
  if (group == nullptr) return false;
  aProperties.AddText(S(group->title()));
  aProperties.AddHint(S(group->toolTip()));
  // Item index and button id are the same number in TRadioGroup, so this order is the one
  // SetItemText expects.
  for (int i = 0; i < group->Count(); ++i) aProperties.AddItem(S(group->ItemText(i)));
  return true;
}

// ---- Action

bool TControlHandlerAction::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  // Plain QAction objects fail this cast and are left to the Menu handler, which in turn declines
  // TAction.
  auto* action = qobject_cast<TAction*>(ComponentObject(aBase));
  if (action == nullptr) return false;
  SetText(aTranslation, [action](const QString& aText) { action->setText(aText); });
  // An action without a tooltip of its own needs no hint: QAction derives one from the new text by
  // itself.
  if (Has(aTranslation, TItemPropertyType::Hint)) action->setToolTip(Q(aTranslation.Hint()));
  return true;
}

bool TControlHandlerAction::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  auto* action = qobject_cast<TAction*>(ComponentObject(aBase));
  if (action == nullptr) return false;
  aProperties.AddText(S(action->text()));
  // Empty when the action only has the derived tooltip.
  aProperties.AddHint(S(ExplicitToolTip(action)));
  return true;
}

// ---- ListView

bool TControlHandlerListView::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  QObject* object = ComponentObject(aBase);
  if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
    SetHint(tree, aTranslation);
    const TStringList& columns = aTranslation.Columns();
    // Columns and items are checked apart from each other, so a wrong number of column texts does
    // not keep the items from being translated. The number has to match exactly: 2 columns given 3
    // texts stay as they are.
    if (Has(aTranslation, TItemPropertyType::Columns) && !tree->isHeaderHidden() &&
        tree->columnCount() == columns.Count())
      for (int i = 0; i < columns.Count(); ++i) tree->headerItem()->setText(i, Q(columns[i]));
    const TStringList& items = aTranslation.Items();
    // Only the first column of the top-level items is translated; child items and further columns
    // keep their texts.
    if (Has(aTranslation, TItemPropertyType::Items) && tree->topLevelItemCount() == items.Count())
      for (int i = 0; i < items.Count(); ++i) tree->topLevelItem(i)->setText(0, Q(items[i]));
    return true;
  }
  if (auto* list = qobject_cast<QListWidget*>(object)) {
    SetHint(list, aTranslation);
    const TStringList& items = aTranslation.Items();
    // As for the tree, a differing number of texts leaves every row unchanged, and the hint set
    // above stays set.
    if (Has(aTranslation, TItemPropertyType::Items) && list->count() == items.Count())
      for (int i = 0; i < items.Count(); ++i) list->item(i)->setText(Q(items[i]));
    return true;
  }
  return false;
}

bool TControlHandlerListView::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  QObject* object = ComponentObject(aBase);
  if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
    aProperties.AddHint(S(tree->toolTip()));
    // A hidden header reports no columns, just as SetProperties writes none to it.
    if (!tree->isHeaderHidden())
      for (int i = 0; i < tree->columnCount(); ++i) aProperties.AddColumn(S(tree->headerItem()->text(i)));
    // Covers the same cells SetProperties writes: column 0 of the top level, in row order.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) aProperties.AddItem(S(tree->topLevelItem(i)->text(0)));
    return true;
  }
  if (auto* list = qobject_cast<QListWidget*>(object)) {
    aProperties.AddHint(S(list->toolTip()));
    for (int i = 0; i < list->count(); ++i) aProperties.AddItem(S(list->item(i)->text()));
    return true;
  }
  return false;
}

// ---- Menu

bool TControlHandlerMenu::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  QObject* object = ComponentObject(aBase);
  if (auto* menu = qobject_cast<QMenu*>(object)) {
    SetText(aTranslation, [menu](const QString& aText) { menu->setTitle(aText); });
    // A menu shows in its parent menu or menu bar through its menuAction, so the hint is put there
    // and not on the QMenu widget. AddProperties reads it from the same place.
    if (Has(aTranslation, TItemPropertyType::Hint)) menu->menuAction()->setToolTip(Q(aTranslation.Hint()));
    return true;
  }
  auto* action = qobject_cast<QAction*>(object);
  // TAction is a QAction too, but has its own handler.
  if (action == nullptr || qobject_cast<TAction*>(object) != nullptr) return false;
  // A separator is accepted with nothing set: it is a known kind without a text to translate,
  // which is not the same as an unknown component.
  if (action->isSeparator()) return true;
  SetText(aTranslation, [action](const QString& aText) { action->setText(aText); });
  if (Has(aTranslation, TItemPropertyType::Hint)) action->setToolTip(Q(aTranslation.Hint()));
  return true;
}

bool TControlHandlerMenu::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  QObject* object = ComponentObject(aBase);
  if (auto* menu = qobject_cast<QMenu*>(object)) {
    aProperties.AddText(S(menu->title()));
    aProperties.AddHint(S(ExplicitToolTip(menu->menuAction())));
    return true;
  }
  auto* action = qobject_cast<QAction*>(object);
  if (action == nullptr || qobject_cast<TAction*>(object) != nullptr) return false;
  // Accepted without adding a property, in step with SetProperties.
  if (action->isSeparator()) return true;
  aProperties.AddText(S(action->text()));
  aProperties.AddHint(S(ExplicitToolTip(action)));
  return true;
}

// ---- DockPanel

bool TControlHandlerDockPanel::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  auto* dock = qobject_cast<QDockWidget*>(ComponentObject(aBase));
  if (dock == nullptr) return false;
  // The window title of a dock widget is what its title bar shows.
  SetText(aTranslation, [dock](const QString& aText) { dock->setWindowTitle(aText); });
  SetHint(dock, aTranslation);
  return true;
}

bool TControlHandlerDockPanel::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  auto* dock = qobject_cast<QDockWidget*>(ComponentObject(aBase));
  if (dock == nullptr) return false;
  aProperties.AddText(S(dock->windowTitle()));
  aProperties.AddHint(S(dock->toolTip()));
  return true;
}

// ---- VirtualTree

bool TControlHandlerVirtualTree::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  QObject* object = ComponentObject(aBase);
  bool accepted = false;
  QHeaderView* header = HorizontalHeader(object, accepted);
  if (!accepted) return false;
  // Valid because an object is accepted only as a QTableView or a QTreeView, both item views. The
  // check of accepted must therefore stay above it.
  auto* view = static_cast<QAbstractItemView*>(object);
  SetHint(view, aTranslation);
  const TStringList& columns = aTranslation.Columns();
  // Header texts belong to the model, so other views on the same model show the new ones as well.
  // Fewer texts than columns are allowed here, unlike in the ListView handler: with 5 columns and
  // 3 texts, columns 0 to 2 change; with 6 texts none does.
  QAbstractItemModel* model = view->model();
  // The first columns take the texts when the model has at least as many.
  if (Has(aTranslation, TItemPropertyType::Columns) && header != nullptr && !header->isHidden() && model != nullptr &&
      model->columnCount() >= columns.Count())
    for (int i = 0; i < columns.Count(); ++i) model->setHeaderData(i, Qt::Horizontal, Q(columns[i]));
  return true;
}

bool TControlHandlerVirtualTree::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  QObject* object = ComponentObject(aBase);
  bool accepted = false;
  QHeaderView* header = HorizontalHeader(object, accepted);
  if (!accepted) return false;
  auto* view = static_cast<QAbstractItemView*>(object);
  aProperties.AddHint(S(view->toolTip()));
  QAbstractItemModel* model = view->model();
  // Columns are read by model index, not in the order the user may have dragged them to, and
  // SetProperties writes by the same index. A column without header data adds an empty text, which
  // keeps the later ones in their positions.
  if (header != nullptr && !header->isHidden() && model != nullptr)
    for (int i = 0; i < model->columnCount(); ++i)
      aProperties.AddColumn(S(model->headerData(i, Qt::Horizontal).toString()));
  return true;
}

// The handlers' own checks part the related classes: a QTreeWidget is taken by ListView and
// declined by VirtualTree, a TRadioGroup declined by Basic, a TAction by Menu. A handler added for
// a subclass of a class handled here needs such an exclusion in the existing one.
void RegisterControlHandlers() {
  TLocalizationHandlers::AddHandler<TControlHandlerForm>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerButton>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerLabel>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerBasic>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerEdit>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerCombo>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerRadioGroup>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerAction>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerListView>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerMenu>(500);
  TLocalizationHandlers::AddHandler<TControlHandlerDockPanel>(800);
  TLocalizationHandlers::AddHandler<TControlHandlerVirtualTree>(800);
}

}  // namespace quillane
