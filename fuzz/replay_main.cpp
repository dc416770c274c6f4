// fuzz_replay: every fuzz target in one ordinary program, for the test builds
// (gcc, no libFuzzer). Each target's LLVMFuzzerTestOneInput is compiled under
// a name of its own, QuillaneFuzzReplay_<target> (see CMakeLists.txt), and
// this program hands it saved inputs one at a time, as libFuzzer does when it
// is given files: so the test builds compile every target, and CTest runs the
// seeds and the inputs of past findings through them.
//
// Usage: fuzz_replay <target> <file or folder>...
//   <target>: the target without "fuzz_" (image, layout, ...); a folder
//   stands for the files in it, in name order. An argument that names
//   nothing, or a folder without files, is an error: a seed folder the build
//   failed to write must not pass as replayed.
//
// With QUILLANE_WORK_COSTS=1 each input also prints, for every bounded
// operation it ran, a line of tab-separated fields: the input, its size, the
// operation's subject, whether its budget refused it, the thread's CPU
// seconds since the previous operation ended (or the input began), its
// units, budget, memory and memory budget, then the elements of each kind
// of work; and a line of the input's whole time ("whole input": its
// operations, what the target does between them, and the freeing), then a
// line for each step charged (PrintStepCosts). Run in the Release build on
// one core, these lines give the time an element of each kind, and of each
// step, takes, from which the weights of work_meter.cpp are set.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "fuzz_support.h"
#include "rtl/work_meter.h"

#define QUILLANE_FUZZ_TARGET(name) extern "C" int QuillaneFuzzReplay_##name(const uint8_t*, size_t);
#include "fuzz_replay_targets.inc"
#undef QUILLANE_FUZZ_TARGET

namespace quillane::fuzz {
namespace {

namespace fs = std::filesystem;

using TFuzzEntry = int (*)(const uint8_t*, size_t);

struct TReplayTarget {
  const char* Name;
  TFuzzEntry Entry;
};

constexpr TReplayTarget kReplayTargets[] = {
#define QUILLANE_FUZZ_TARGET(name) {#name, QuillaneFuzzReplay_##name},
#include "fuzz_replay_targets.inc"
#undef QUILLANE_FUZZ_TARGET
};

// One input through one target, from a buffer of exactly the input's size
// (as libFuzzer gives it), so that AddressSanitizer sees a read past its end.
// The target's answer only tells libFuzzer whether to keep the input.
//
// The run is bounded by work, not by the clock: every operation the target
// starts (an import, a save, a project or templates load) has the budget
// its input's size allows, and a target runs a few of them on one input.
// An input whose work passes that bound is a fault, whatever the machine's
// speed: the budget did not hold.
constexpr int64_t kOperationsPerInput = 4;

double ReplayThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The measuring mode's state: the input replayed and when its last
// operation ended.
struct TCostsInput {
  std::string Name;
  int64_t Size = 0;
  double Since = 0;
};
TCostsInput gCostsInput;

void PrintOperationCosts(const TWorkMeter& aMeter) {
  const double now = ReplayThreadSeconds();
  const bool refused = aMeter.Units() > aMeter.Budget() || aMeter.Memory() > aMeter.MemoryBudget();
  std::printf("%s\t%lld\t%s\t%s\t%.6f\t%lld\t%lld\t%lld\t%lld", gCostsInput.Name.c_str(),
              static_cast<long long>(gCostsInput.Size), aMeter.Subject(), refused ? "refused" : "accepted",
              now - gCostsInput.Since, static_cast<long long>(aMeter.Units()), static_cast<long long>(aMeter.Budget()),
              static_cast<long long>(aMeter.Memory()), static_cast<long long>(aMeter.MemoryBudget()));
  for (int kind = 0; kind < wkKindCount; ++kind)
    std::printf("\t%lld", static_cast<long long>(aMeter.Count(static_cast<TWorkKind>(kind))));
  std::printf("\n");
  gCostsInput.Since = ReplayThreadSeconds();
}

// The measuring mode's line for each step the input's operations charged:
// the input, "step", its name, its kind, the elements and charges, and the
// nanoseconds before its charges (the clock's own time is in them: each
// charge reads it once).
void PrintStepCosts(const TWorkMeter& aMeter) {
  aMeter.ForEachStep([](const TWorkMeter::TStepFigures& aStep) {
    std::printf("%s\tstep\t%s\t%s\t%lld\t%lld\t%lld\n", gCostsInput.Name.c_str(), aStep.What,
                TWorkMeter::KindName(aStep.Kind), static_cast<long long>(aStep.Count),
                static_cast<long long>(aStep.Charges), static_cast<long long>(aStep.Nanoseconds));
  });
}

bool RunInput(const TReplayTarget& aTarget, const std::vector<uint8_t>& aInput, bool aMeasuring) {
  const std::unique_ptr<uint8_t[]> data(new uint8_t[aInput.size()]);
  std::copy(aInput.begin(), aInput.end(), data.get());
  const TWorkMeter work(TWorkMeter::Unbounded());
  aTarget.Entry(data.get(), aInput.size());
  if (aMeasuring) PrintStepCosts(work);
  const int64_t size = static_cast<int64_t>(aInput.size());
  const int64_t bound = kOperationsPerInput * TWorkMeter::BudgetFor(size);
  if (work.Units() <= bound) return true;
  std::fprintf(stderr, "fuzz_replay: %lld work units for an input of %lld bytes, more than the %lld its operations' budgets allow\n",
               static_cast<long long>(work.Units()), static_cast<long long>(size), static_cast<long long>(bound));
  return false;
}

std::vector<uint8_t> FileBytes(const fs::path& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files the arguments name; false (after saying why) when one names
// nothing or an empty folder.
bool InputFiles(int aCount, char** aArguments, std::vector<fs::path>& aFiles) {
  for (int i = 0; i < aCount; ++i) {
    const fs::path argument = aArguments[i];
    std::error_code ec;
    if (fs::is_regular_file(argument, ec)) {
      aFiles.push_back(argument);
      continue;
    }
    if (!fs::is_directory(argument, ec)) {
      std::fprintf(stderr, "fuzz_replay: %s is neither a file nor a folder\n", argument.c_str());
      return false;
    }
    std::vector<fs::path> inFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument, ec))
      if (entry.is_regular_file(ec)) inFolder.push_back(entry.path());
    if (inFolder.empty()) {
      std::fprintf(stderr, "fuzz_replay: the folder %s holds no files\n", argument.c_str());
      return false;
    }
    std::sort(inFolder.begin(), inFolder.end());
    aFiles.insert(aFiles.end(), inFolder.begin(), inFolder.end());
  }
  return true;
}

int Replay(int aArgc, char** aArgv) {
  if (aArgc < 3) {
    std::fprintf(stderr, "Usage: fuzz_replay <target> <file or folder>...\n");
    return 2;
  }
  const auto target = std::find_if(std::begin(kReplayTargets), std::end(kReplayTargets),
                                   [&](const TReplayTarget& aTarget) { return std::strcmp(aTarget.Name, aArgv[1]) == 0; });
  if (target == std::end(kReplayTargets)) {
    std::fprintf(stderr, "fuzz_replay: no target %s; the targets:", aArgv[1]);
    for (const TReplayTarget& known : kReplayTargets) std::fprintf(stderr, " %s", known.Name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<fs::path> files;
  if (!InputFiles(aArgc - 2, aArgv + 2, files)) return 2;
  PrepareProcess();
  const char* costs = std::getenv("QUILLANE_WORK_COSTS");
  const bool measuring = costs != nullptr && std::strcmp(costs, "1") == 0;
  if (measuring) {
    TWorkMeter::SetCloseHook(PrintOperationCosts);
    TWorkMeter::TimeSteps(true);
  }
  int overspent = 0;
  for (const fs::path& file : files) {
    // Said before the run, so that a crash report follows the input's name.
    std::fprintf(stderr, "Running: %s\n", file.c_str());
    const std::vector<uint8_t> input = FileBytes(file);
    const double start = ReplayThreadSeconds();
    gCostsInput = {file.filename().string(), static_cast<int64_t>(input.size()), start};
    if (!RunInput(*target, input, measuring)) ++overspent;
    if (measuring)
      std::printf("%s\t%lld\twhole input\t-\t%.6f\n", gCostsInput.Name.c_str(), static_cast<long long>(input.size()),
                  ReplayThreadSeconds() - start);
    std::fflush(stdout);
  }
  std::fprintf(stderr, "Replayed %zu inputs through %s\n", files.size(), target->Name);
  return overspent == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quillane::fuzz

int main(int argc, char** argv) { return quillane::fuzz::Replay(argc, argv); }
