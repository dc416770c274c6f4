// Shared by the fuzz targets; each target includes it once. Each target hands
// one input to one reader and catches only what the reader is documented to
// raise (the root Exception): anything else escapes and ends the run as a
// finding, like a crash, a sanitizer report, a time-out or running out of
// memory.
//
// The program's crash handler (runtime/diagnostics) takes the fatal signals
// and std::terminate when it starts, writes a crash report and ends the
// process with _exit: libFuzzer would never learn of the crash nor keep the
// input. The targets give the signals back to the sanitizers and libFuzzer
// before fuzzing starts, and point every folder of the user into a scratch
// folder of the process, so nothing is written to the real home.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/temp_dir.h"
#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane::fuzz {

// The input as a stream at position 0.
inline TBytesStream InputStream(const uint8_t* aData, size_t aSize) {
  return TBytesStream(TBytes(aData, aData + aSize));
}

// A folder of this process under the temporary folder, removed at exit.
inline const testing::TTempDir& ScratchFolder() {
  static const testing::TTempDir folder;
  return folder;
}

// Writes the input to the file aName of the scratch folder (replacing the
// previous input) and returns its path, for readers that take a file name.
inline std::string WriteInputFile(const std::string& aName, const uint8_t* aData, size_t aSize) {
  const std::string file = ScratchFolder() / aName;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(aData), static_cast<std::streamsize>(aSize));
  return file;
}

// Called with what a reader raised: silent, unless QUILLANE_FUZZ_VERBOSE is
// set (for looking at single inputs: why was this one refused?).
inline void Refused(const Exception& aError) {
  static const bool verbose = std::getenv("QUILLANE_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s: %s\n", aError.ClassName(), aError.Message().c_str());
}

// A property the reader promises of everything it accepts; a broken one is a
// finding.
inline void Require(bool aCondition, const char* aWhat) {
  if (aCondition) return;
  std::fprintf(stderr, "Reader accepted what it must refuse: %s\n", aWhat);
  std::abort();
}

// ---- the process's crash handling

inline constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};

struct TCrashHandling {
  struct sigaction Actions[std::size(kCrashSignals)] = {};
  std::terminate_handler Terminate = nullptr;
};

inline TCrashHandling& SanitizerCrashHandling() {
  static TCrashHandling handling;
  return handling;
}

// Runs before any static object of the program is made (the sanitizers are
// set up earlier still), so it sees their handlers, not the program's.
__attribute__((constructor(101))) inline void SaveSanitizerCrashHandling() {
  TCrashHandling& handling = SanitizerCrashHandling();
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) ::sigaction(kCrashSignals[i], nullptr, &handling.Actions[i]);
  handling.Terminate = std::get_terminate();
}

// Gives the fatal signals and std::terminate back to the sanitizers and
// points the user's folders into the scratch folder: once, before the first
// input.
inline void PrepareProcess() {
  const TCrashHandling& handling = SanitizerCrashHandling();
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) ::sigaction(kCrashSignals[i], &handling.Actions[i], nullptr);
  std::set_terminate(handling.Terminate);
  const std::string& home = ScratchFolder().Path();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    ::setenv(name, (home + "/" + name).c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
}

}  // namespace quillane::fuzz

// The replaying program (replay_main.cpp, the test builds) links every
// target into one executable and calls PrepareProcess itself.
#ifndef QUILLANE_FUZZ_REPLAY
// libFuzzer calls this before it installs its own signal handlers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillane::fuzz::PrepareProcess();
  return 0;
}
#endif
