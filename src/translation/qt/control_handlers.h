// The control handlers of the widget layer: what a Qt control's translatable
// texts are ("Text" its caption or text, "Hint" its tooltip, "TextPrompt" its
// placeholder), how an entry is put into it, and what it reports to the
// translator repository. Sizes are Qt's device-independent pixels, so every
// handler reports them with the scale factor 1.
//
// Priority 500: Form, Button, Label, Basic, Edit, Combo, RadioGroup, Action,
// ListView, Menu. Priority 800: DockPanel and VirtualTree (the other item
// views with a horizontal header). Menus and toolbars hold QActions, which
// the Action and Menu handlers cover.
#pragma once

#include <QAction>
#include <QString>

#include "translation/localization_handlers.h"

namespace quillane {

#define QUILLANE_CONTROL_HANDLER(Name)                                                          \
  class Name : public TLocalizationHandler {                                                    \
   public:                                                                                      \
    using TLocalizationHandler::TLocalizationHandler;                                           \
    bool AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) override;        \
    bool SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) override; \
  }

// A form's window title.
QUILLANE_CONTROL_HANDLER(TControlHandlerForm);
// Push, check and radio buttons, and tool buttons outside toolbars.
QUILLANE_CONTROL_HANDLER(TControlHandlerButton);
QUILLANE_CONTROL_HANDLER(TControlHandlerLabel);
// Group boxes (not radio groups) and the pages of tab widgets.
QUILLANE_CONTROL_HANDLER(TControlHandlerBasic);
// Line and text editors (not text browsers); spin boxes: the tooltip only.
QUILLANE_CONTROL_HANDLER(TControlHandlerEdit);
QUILLANE_CONTROL_HANDLER(TControlHandlerCombo);
QUILLANE_CONTROL_HANDLER(TControlHandlerRadioGroup);
// TAction, the actions of a form.
QUILLANE_CONTROL_HANDLER(TControlHandlerAction);
// Tree widgets and list widgets: their items are user data of the form.
QUILLANE_CONTROL_HANDLER(TControlHandlerListView);
// Other actions (menu entries) and menus.
QUILLANE_CONTROL_HANDLER(TControlHandlerMenu);
QUILLANE_CONTROL_HANDLER(TControlHandlerDockPanel);
// Table views and tree views with a horizontal header, through the model's
// header data.
QUILLANE_CONTROL_HANDLER(TControlHandlerVirtualTree);

#undef QUILLANE_CONTROL_HANDLER

// Registers the handlers above with their priorities, in this order.
void RegisterControlHandlers();

// The tooltip an action was given: QAction answers its stripped text when
// it was given none, which is no hint of its own.
QString ExplicitToolTip(const QAction* aAction);

}  // namespace quillane
