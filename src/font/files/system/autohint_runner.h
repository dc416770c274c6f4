// TTTFAutoHintRunner: hints a TrueType font file by running ttfautohint on it,
// with the switches of a settings file beside the program, and reports the
// program's progress percentages and the end of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "font/files/export/autohint_runner.h"
#include "font/files/system/console_app_runner.h"

namespace quillane {

using TOnWriteComplete = std::function<void(const std::string& aData)>;
using TOnHintingDone = std::function<void(uint32_t aCode, const std::string& aMsg)>;
using TOnHintingProgress = std::function<void(uint8_t aProgress)>;

class TTTFAutoHintRunner : public TThreadedConsoleAppRunner {
  QUILLANE_CLASS(TTTFAutoHintRunner, TThreadExClass)

 public:
  // The program is "ttfautohint/ttfautohint" beside the running executable
  // when present, else ttfautohint from the PATH; the settings file is
  // "ttfautohint/ttfautohint.ini" beside the executable.
  TTTFAutoHintRunner();

  const std::string& CFGName() const { return fCFGName; }
  void SetCFGName(const std::string& aFileName) { fCFGName = aFileName; }

  // All three are called on the runner's thread.
  TOnWriteComplete fWriteComplete;
  TOnHintingDone fOnHintingDone;
  TOnHintingProgress fOnHintingProgress;

  // Appends the settings' switches, then the two file names, and starts the
  // run; returns at once. Switches the caller added come first.
  void HintFont(const std::string& aInputFileName, const std::string& aOutputFileName);
  // "--verbose" and the switches of the settings file.
  void ReadParameters();

 protected:
  void DoOutput(const std::string& aData) override;
  void DoFinished(uint32_t aExitCode, const std::string& aLastError) override;
  virtual void DoHintingDone(uint32_t aCode, const std::string& aMsg);
  virtual void DoHintingProgress(uint8_t aProgress);

 private:
  // Reports the progress tokens of fWriteData that are complete.
  void ScanProgress(bool aLineEnded);

  std::string fWriteData;
  // How much of fWriteData has been scanned for progress tokens.
  size_t fScanned = 0;
  std::string fCFGName;
};

// A ttfautohint runner behind the exporter's runner interface.
std::unique_ptr<TAutoHintRunner> CreateTTFAutoHintRunner();

}  // namespace quillane
