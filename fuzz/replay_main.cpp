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
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

bool RunInput(const TReplayTarget& aTarget, const std::vector<uint8_t>& aInput) {
  const std::unique_ptr<uint8_t[]> data(new uint8_t[aInput.size()]);
  std::copy(aInput.begin(), aInput.end(), data.get());
  const TWorkMeter work(TWorkMeter::Unbounded());
  aTarget.Entry(data.get(), aInput.size());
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
  int overspent = 0;
  for (const fs::path& file : files) {
    // Said before the run, so that a crash report follows the input's name.
    std::fprintf(stderr, "Running: %s\n", file.c_str());
    if (!RunInput(*target, FileBytes(file))) ++overspent;
  }
  std::fprintf(stderr, "Replayed %zu inputs through %s\n", files.size(), target->Name);
  return overspent == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quillane::fuzz

int main(int argc, char** argv) { return quillane::fuzz::Replay(argc, argv); }
