// TThreadedConsoleAppRunner: runs a console program as a child process on a
// thread of its own and reports what the program writes to its standard
// output and standard error, chunk by chunk, and the end of the run. A
// subclass fills the parameter list and overrides the reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"
#include "runtime/threads/thread_ex.h"

namespace quillane {

enum TConsoleAppState : uint8_t { casNotRunning, casFailed, casRunning, casEnded };

class TThreadedConsoleAppRunner : public TThreadEx {
  QUILLANE_CLASS(TThreadedConsoleAppRunner, TThreadExClass)

 public:
  // Created paused; Start runs the program.
  TThreadedConsoleAppRunner();
  ~TThreadedConsoleAppRunner() override;

  // The program's full path; its folder becomes the child's current folder.
  const std::string& FileName() const { return fFileName; }
  void SetFileName(const std::string& aFileName) { fFileName = aFileName; }
  // The arguments, in order; each item reaches the program as one argument.
  std::vector<std::string>& Parameters() { return fParameters; }

  // Writes to the child's standard input in one go.
  bool Write(const std::string& aData);

  uint32_t ExitCode() const { return fExitCode; }
  const std::string& LastError() const { return fLastError; }
  TConsoleAppState AppState() const { return fAppState.load(); }
  // The output collected since it was last cleared, as bytes.
  const std::string& MessageBytes() const { return fMessage; }
  // That output as text: UTF-8 when it is valid UTF-8, else code page 1252.
  std::string Message() const;
  // On the thread that made the runner, inside an operation: charges it what
  // the run's thread made (the output it read and keeps) while it waits.
  void ChargeRunMemory(TWorkStep aStep) { fRunMemory.Charge(aStep); }

 protected:
  // One chunk of output exactly as read.
  virtual void DoOutput(const std::string& aData);
  virtual void DoError(const std::string& aText);
  void DoErrorFmt(const std::string& aFormat, const TConstArray& aArgs);
  // The run is over, with its exit code and error text.
  virtual void DoFinished(uint32_t aExitCode, const std::string& aLastError);

  void Terminating() override;
  void Execute() override;

  std::string fFileName;
  std::vector<std::string> fParameters;

 private:
  void HandleChunk(const char* aData, size_t aSize);
  void EndChild();
  void CloseTermFd();

  uint32_t fExitCode = 0xFFFFFFFFu;
  std::string fLastError;
  std::string fMessage;
  std::atomic<TConsoleAppState> fAppState{casNotRunning};
  TWorkerMemory fRunMemory;
  // Signalled by Terminate; wakes the loop that watches the child.
  int fTermFd = -1;
  TChildProcess fProcess;
};

}  // namespace quillane
