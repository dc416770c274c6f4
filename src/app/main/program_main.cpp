#include "app/main/program_main.h"

#include <memory>

#include "app/controls/form_helpers.h"
#include "app/dialogs/welcome_dialog.h"
#include "app/main/application.h"
#include "app/main/data_modules.h"
#include "app/main/main_form.h"
#include "app/update/update_check.h"
#include "font/container/unicode/global_font_data.h"
#include "platform/temp_files.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

int ProgramMain(int aArgc, char** aArgv) {
  TExceptionHandler::StoreInfo("Quillane", "Initialize");
  if (TUnitInitializer::State() != TUnitInitializer::stInitialized) TUnitInitializer::Initialize();
  // A pending installer is never started (a failing one would lock the user
  // out): RunPendingUpdate clears it and shows its folder, and the program
  // starts.
  if (RunPendingUpdate(true)) return 0;
  // The temporary files a killed or crashed run left (page images of the
  // person's handwriting among them); those of running instances stay.
  SweepTempFolders();

  TApplication app(aArgc, aArgv);
  app.setApplicationName("Quillane");
  SetApplicationTitleText("Orvanta Quillane");
  InstallApplicationHooks();
  RegisterWelcomeSnippets();
  int result = 0;
  {
    // Created in this order and destroyed in the reverse one.
    std::unique_ptr<TResourceModule> resources(CreateForm<TResourceModule>(nullptr));
    auto globalFontData = std::make_unique<TdmGlobalNon>();
    std::unique_ptr<TdmGlobal> shell(CreateForm<TdmGlobal>(nullptr));
    std::unique_ptr<Tdm> icons(CreateForm<Tdm>(nullptr));
    std::unique_ptr<TMainFormQuillane> mainForm(CreateForm<TMainFormQuillane>(nullptr));
    mainForm->show();
    result = app.exec();
    mainForm.reset();
  }
  RemoveApplicationHooks();
  return result;
}

}  // namespace quillane
