// The program's entry: runs the start steps of the services, drops a
// pending update (it is never run: the installer's folder is shown instead),
// then creates the modules and the main window in order and runs the event
// loop until the window closes. The command line is not read; a second
// instance starts normally.
#pragma once

namespace quillane {

// Returns the process's exit code.
int ProgramMain(int aArgc, char** aArgv);

}  // namespace quillane
