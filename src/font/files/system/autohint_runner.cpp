/*
 * Runs the external ttfautohint program on a font file and turns its console output into progress
 * and completion events. HintFont builds the command line from an ini file and starts the run;
 * output then arrives in chunks, which are gathered until a line ends and scanned for percentages
 * on the way. The gathered text and the scan position belong together and carry over from chunk to
 * chunk. An adapter at the end offers the runner through the general TAutoHintRunner interface.
 */
#include "font/files/system/autohint_runner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/system_facts.h"
#include "rtl/ini_file.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

namespace fs = std::filesystem;

// Without the cast, bytes from 0x80 up would be negative where char is signed and count as blanks,
// breaking up UTF-8 text.
bool IsBlank(char aChar) { return static_cast<unsigned char>(aChar) <= ' '; }

bool IsExecutableFile(const fs::path& aPath) {
  std::error_code error;
  // Folders usually carry the execute permission too, so access alone would accept one.
  return fs::is_regular_file(aPath, error) && ::access(aPath.c_str(), X_OK) == 0;
}

// The program on the PATH, or empty.
std::string FindOnPath(const std::string& aName) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry traditionally means the current folder; it is skipped here.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / aName;
    if (IsExecutableFile(candidate)) return candidate.string();
  }
  return {};
}

}  // namespace

// A copy in the folder beside the executable wins over one on the PATH. When neither exists, the
// path beside the executable stays as the file name. The ini file is looked for in that folder
// even when the program comes from the PATH.
TTTFAutoHintRunner::TTTFAutoHintRunner() {
  const fs::path folder = fs::path(ExecutableFileName()).parent_path() / "ttfautohint";
  const fs::path beside = folder / "ttfautohint";
  fFileName = beside.string();
  if (!IsExecutableFile(beside)) {
    const std::string onPath = FindOnPath("ttfautohint");
    if (!onPath.empty()) fFileName = onPath;
  }
  fCFGName = (folder / "ttfautohint.ini").string();
}

// Appends without clearing, so arguments the adapter added earlier come first on the command line.
// A missing key takes the default given here.
void TTTFAutoHintRunner::ReadParameters() {
  const TMemIniFile ini(fCFGName);
  const char* section = "autohinting";
  // Only "true", in any case, switches an option on; "1" or "yes" counts as off.
  const auto isTrue = [&](const char* aKey, const char* aDefault) {
    return SameText(ini.ReadString(section, aKey, aDefault), "true");
  };
  // A negative number is written as its unsigned 32-bit value, so -1 becomes 4294967295.
  const auto unsignedText = [&](const char* aKey, int32_t aDefault) {
    return std::to_string(static_cast<uint32_t>(ini.ReadInteger(section, aKey, aDefault)));
  };
  fParameters.push_back("--verbose");
  // Debian's ttfautohint has no --latin-fallback; this is its equivalent.
  if (isTrue("latin-fallback", "false")) fParameters.push_back("--fallback-script=latn");
  fParameters.push_back("--hinting-limit=" + unsignedText("hinting-limit", 200));
  if (isTrue("ignore-restrictions", "true")) fParameters.push_back("--ignore-restrictions");
  fParameters.push_back("--hinting-range-min=" + unsignedText("hinting-range-min", 8));
  fParameters.push_back("--hinting-range-max=" + unsignedText("hinting-range-max", 50));
  if (isTrue("no-info", "true")) fParameters.push_back("--no-info");
  fParameters.push_back("--stem-width-mode=" + ini.ReadString(section, "stem-width-mode", "qsq"));
  fParameters.push_back("--increase-x-height=" + unsignedText("increase-x-height", 14));
  const std::string extra = Trim(ini.ReadString(section, "extraparams", ""));
  if (!extra.empty()) fParameters.push_back(extra);
}

void TTTFAutoHintRunner::HintFont(const std::string& aInputFileName, const std::string& aOutputFileName) {
  ReadParameters();
  // The two file names are positional arguments, input before output, and follow all the options.
  fParameters.push_back(aInputFileName);
  fParameters.push_back(aOutputFileName);
  Start();
}

// ttfautohint writes its percentages as " 12%", " 25%", ... without line
// ends between them, and a chunk may hold part of one: a token of two digits
// and "%" counts once a blank or the line's end follows it.
void TTTFAutoHintRunner::ScanProgress(bool aLineEnded) {
  // Resumes where the last scan stopped. After " 12% 2" it has reported 12 and rests at index 5,
  // on the "2"; when "5% " is appended, the token reads "25%" and 25 is reported.
  size_t pos = fScanned;
  for (;;) {
    while (pos < fWriteData.size() && IsBlank(fWriteData[pos])) ++pos;
    size_t end = pos;
    while (end < fWriteData.size() && !IsBlank(fWriteData[end])) ++end;
    if (end == pos) break;
    // A token touching the end may continue in the next chunk, so it is left unread until the line
    // is known to be over.
    if (end == fWriteData.size() && !aLineEnded) break;
    const std::string_view token(fWriteData.data() + pos, end - pos);
    // Exactly two digits are accepted, so "5%" and "100%" report nothing; the final 100 comes from
    // DoFinished.
    if (token.size() == 3 && token[2] == '%' && token[0] >= '0' && token[0] <= '9' && token[1] >= '0' &&
        token[1] <= '9')
      DoHintingProgress(static_cast<uint8_t>((token[0] - '0') * 10 + (token[1] - '0')));
    pos = end;
  }
  fScanned = pos;
}

void TTTFAutoHintRunner::DoOutput(const std::string& aData) {
  // A chunk holding nothing but blanks, or nothing at all, is taken as the end of the line. Other
  // text is gathered, even if it contains line ends itself.
  if (std::any_of(aData.begin(), aData.end(), [](char c) { return !IsBlank(c); })) {
    fWriteData += aData;
    ScanProgress(false);
    return;
  }
  if (fWriteData.empty()) return;
  // With the line over, a last token such as "99%" that still touched the end is counted before
  // the text is handed on.
  ScanProgress(true);
  if (fWriteComplete) fWriteComplete(fWriteData);
  fWriteData.clear();
  // Must be reset together with the text, or the scan would skip the start of the next line.
  fScanned = 0;
}

void TTTFAutoHintRunner::DoFinished(uint32_t aExitCode, const std::string& aLastError) {
  TThreadedConsoleAppRunner::DoFinished(aExitCode, aLastError);
  // Reported only on success, and before the done event, so completion is the last thing a
  // listener hears from here.
  if (aExitCode == 0) DoHintingProgress(100);
  DoHintingDone(aExitCode, aLastError);
}

void TTTFAutoHintRunner::DoHintingDone(uint32_t aCode, const std::string& aMsg) {
  if (fOnHintingDone) fOnHintingDone(aCode, aMsg);
}

void TTTFAutoHintRunner::DoHintingProgress(uint8_t aProgress) {
  if (fOnHintingProgress) fOnHintingProgress(aProgress);
}

namespace {

class TTTFAutoHintRunnerAdapter : public TAutoHintRunner {
 public:
  TTTFAutoHintRunnerAdapter() : fRunner(CreateThreadEx<TTTFAutoHintRunner>()) {}
  void HintFont(const std::string& aInputFileName, const std::string& aOutputFileName) override {
    // Added before the runner's HintFont reads the ini file, so the extra arguments precede the
    // configured options. The events are handed over here as well and must be set before this
    // call.
    for (const std::string& argument : fExtraArguments) fRunner->Parameters().push_back(argument);
    fRunner->fOnHintingProgress = OnHintingProgress;
    fRunner->fOnHintingDone = OnHintingDone;
    fRunner->HintFont(aInputFileName, aOutputFileName);
  }
  bool WaitFor(int32_t aMilliseconds) override {
    // A negative time means waiting without a limit.
    return fRunner->WaitFor(aMilliseconds < 0 ? INFINITE : static_cast<uint32_t>(aMilliseconds));
  }
  void Terminate() override { fRunner->Terminate(); }
  void ChargeRunMemory() override { fRunner->ChargeRunMemory(TWorkStep::HintingProgramOutput); }

 private:
  TThreadExPtr<TTTFAutoHintRunner> fRunner;
};

}  // namespace

std::unique_ptr<TAutoHintRunner> CreateTTFAutoHintRunner() { return std::make_unique<TTTFAutoHintRunnerAdapter>(); }

}  // namespace quillane
