// What the exporter's hinting pass needs of a ttfautohint runner: it hints
// one font file into another on a thread of its own and reports progress and
// its end. The runner is made by a factory that tests may replace; without
// one it is the ttfautohint runner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillane {

class TAutoHintRunner {
 public:
  virtual ~TAutoHintRunner() = default;

  // Switches of the caller's own; they come first on the command line.
  std::vector<std::string>& ExtraArguments() { return fExtraArguments; }
  // Both are called on the runner's thread. Progress 0 to 100; the end with
  // the exit code (0 for success) and the error text of the run.
  std::function<void(uint8_t aProgress)> OnHintingProgress;
  std::function<void(uint32_t aCode, const std::string& aMessage)> OnHintingDone;

  // Starts hinting aInputFileName into aOutputFileName and returns at once.
  virtual void HintFont(const std::string& aInputFileName, const std::string& aOutputFileName) = 0;
  // Waits at most aMilliseconds (negative: without limit); true when the run
  // has ended.
  virtual bool WaitFor(int32_t aMilliseconds) = 0;
  // Asks the run to stop.
  virtual void Terminate() = 0;
  // Charges the operation waiting for the run what the runner's thread made
  // so far (and refuses as a charge does).
  virtual void ChargeRunMemory() {}

 protected:
  std::vector<std::string> fExtraArguments;
};

using TAutoHintRunnerFactory = std::function<std::unique_ptr<TAutoHintRunner>()>;
// Installs the factory of the runners (an empty one restores the ttfautohint
// runner).
void SetAutoHintRunnerFactory(TAutoHintRunnerFactory aFactory);
// A new runner.
std::unique_ptr<TAutoHintRunner> CreateAutoHintRunner();

}  // namespace quillane
