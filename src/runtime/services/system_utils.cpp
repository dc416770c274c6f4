/*
 * Finds where the program and its data live, opens files and programs, and wraps registry and file
 * calls. The folder methods build on one another: the user's configuration folder leads to the
 * settings folder, which the data-file lookup tries before the program's folder and the font
 * editor's. SiblingExeFileName finds the editor through the registry store. LaunchExternal checks
 * a file before opening it and reports failure through the error hook, a shared value guarded by a
 * mutex, so the hook has to be set before messages can reach the user.
 */
#include "runtime/services/system_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/build_info.h"
#include "platform/md5.h"
#include "platform/pe_version.h"
#include "platform/process_launcher.h"
#include "platform/system_facts.h"
#include "platform/temp_files.h"
#include "platform/xdg_folders.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace quillane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppName = "Quillane";
constexpr const char* kMakerFolder = "Orvanta";
// A level of the settings path built by GetProductDataFolder: with another value the program looks
// for its settings in another folder.
constexpr const char* kVersionFolder = "9.0";
constexpr const char* kUserManual = "QuillaneManual.pdf";
// The desktop's character map in place of the Windows one.
constexpr const char* kCharMap = "gucharmap";

struct TSiblingKey {
  const char* Key;
  const char* ExeName;
};
// The order is the preference: SiblingExeFileName stops at the first key with a usable Path, so
// the previous release is found only when the entries of the current one give nothing.
constexpr TSiblingKey kLetterloomKeys[] = {
    {"\\SOFTWARE\\Orvanta\\Letterloom", "Letterloom.exe"},
    {"\\SOFTWARE\\Orvanta\\Letterloom\\Settings", "Letterloom.exe"},
    {"\\SOFTWARE\\Orvanta\\Letterloom8", "Letterloom8.exe"},  // the previous release
};
constexpr TSiblingKey kWardroveKeys[] = {
    {"\\SOFTWARE\\Orvanta\\Wardrove", "Wardrove.exe"},
    {"\\SOFTWARE\\Orvanta\\Wardrove\\Settings", "Wardrove.exe"},
};

// The mutex and the hook are allocated once and never deleted, so both stay usable while other
// static objects are destroyed at exit.
std::mutex& ErrorDialogHookLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
TSystemUtils::TErrorDialogHook& ErrorDialogHook() {
  static auto* const kHook = new TSystemUtils::TErrorDialogHook;
  return *kHook;
}

// The hook is copied under the lock and called after the lock is released. A hook that itself
// calls SetErrorDialogHook would otherwise deadlock, and a slow dialog would hold up other
// threads.
void ShowErrorDialog(const std::string& aMessage) {
  TSystemUtils::TErrorDialogHook hook;
  {
    std::lock_guard<std::mutex> guard(ErrorDialogHookLock());
    hook = ErrorDialogHook();
  }
  if (hook) hook(aMessage);
}

// Every character up to the blank, at both ends.
std::string Trim(const std::string& aText) {
  // The casts to unsigned char matter where char is signed: UTF-8 bytes from 0x80 up would be
  // negative, count as blanks and be cut off.
  size_t b = 0, e = aText.size();
  while (b < e && static_cast<unsigned char>(aText[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(aText[e - 1]) <= ' ') --e;
  return aText.substr(b, e - b);
}

std::string TrimRight(const std::string& aText) {
  size_t e = aText.size();
  while (e > 0 && static_cast<unsigned char>(aText[e - 1]) <= ' ') --e;
  return aText.substr(0, e);
}

std::string IncludeTrailingDelimiter(const std::string& aPath) {
  if (!aPath.empty() && aPath.back() == '/') return aPath;
  return aPath + "/";
}

// Joins path parts; an empty part adds no level.
std::string Combine(const std::string& aBase, const std::string& aPart) {
  if (aPart.empty()) return aBase;
  if (aBase.empty()) return aPart;
  return IncludeTrailingDelimiter(aBase) + aPart;
}

// Keeps the final "/", so a file name can be appended directly: "/a/b.txt" gives "/a/". A name
// without a slash gives an empty string, not ".".
std::string ExtractFilePath(const std::string& aFileName) {
  const size_t slash = aFileName.rfind('/');
  return slash == std::string::npos ? std::string() : aFileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& aFileName) {
  const size_t slash = aFileName.rfind('/');
  return slash == std::string::npos ? aFileName : aFileName.substr(slash + 1);
}

// A file in the sense of the callers: something that exists and is no folder.
bool FileExists(const std::string& aFileName) {
  // stat follows symbolic links, so a link to a file counts as a file, while a link whose target
  // is gone does not.
  struct stat st{};
  return !aFileName.empty() && ::stat(aFileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, so even a link with a missing target counts as present.
// ForceUniqueFileName needs this to avoid a name that is already taken in the folder.
bool PathExists(const std::string& aPath) {
  struct stat st{};
  return !aPath.empty() && ::lstat(aPath.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& aPath) {
  struct stat st{};
  return !aPath.empty() && ::stat(aPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns the absolute path built from the first key with a non-empty Path, or an empty string
// when no key yields one or the store raises. Whether the executable is really there is not tested
// here; LaunchExternal does that before opening it.
std::string SiblingExeFileName(const TSiblingKey* aKeys, size_t aCount) {
  // One lookup: the machine-wide store has no 32-bit and 64-bit views.
  try {
    TRegistryStore store(TRegRoot::rrLocalMachine);
    for (size_t i = 0; i < aCount; ++i) {
      std::string path;
      if (!store.ReadString(aKeys[i].Key, "Path", path) || path.empty()) continue;
      std::error_code ec;
      fs::path full = fs::absolute(fs::path(Combine(path, aKeys[i].ExeName)), ec);
      if (ec) continue;
      // Normalizing works on the text alone: "/opt/x/../y" becomes "/opt/y" without looking at the
      // disk.
      return full.lexically_normal().string();
    }
  } catch (...) {
  }
  return std::string();
}

}  // namespace

// --- Program identity ---

std::string TSystemUtils::AppName() { return kAppName; }

std::string TSystemUtils::AppFileName() { return ExecutableFileName(); }

std::string TSystemUtils::ModuleFileName() { return ExecutableFileName(); }

std::string TSystemUtils::AppPath() { return ExtractFilePath(AppFileName()); }

std::string TSystemUtils::AppVersion() {
  const TBuildVersion v = BuildVersion();
  return Format("%d.%d.%d.%d", {v.Major, v.Minor, v.Release, v.Build});
}

void TSystemUtils::AppVersion(int32_t& aMajor, int32_t& aMinor, int32_t& aBuild) {
  const TBuildVersion v = BuildVersion();
  aMajor = static_cast<int32_t>(v.Major);
  aMinor = static_cast<int32_t>(v.Minor);
  aBuild = static_cast<int32_t>(v.Build);
}

std::string TSystemUtils::AppNameVersion() {
  int32_t major = 0, minor = 0, build = 0;
  AppVersion(major, minor, build);
  if (minor == 0) return Format("%s %d", {AppName(), major});
  return Format("%s %d.%d", {AppName(), major, minor});
}

bool TSystemUtils::GetFileVersionEx(const std::string& aFileName, int32_t& aMajor, int32_t& aMinor,
                                    int32_t& aRelease, int32_t& aBuild) {
  TPeVersionResource resource;
  if (!resource.LoadFromFile(aFileName) || !resource.HasFixedInfo()) return false;
  const TPeFixedFileInfo& f = resource.FixedInfo();
  // Each 32-bit half packs two 16-bit numbers, the more significant one in the high word:
  // 0x00090001 gives major 9 and minor 1. The outputs are set only after both checks above have
  // passed.
  aMajor = static_cast<int32_t>(f.FileVersionMS >> 16);
  aMinor = static_cast<int32_t>(f.FileVersionMS & 0xFFFF);
  aRelease = static_cast<int32_t>(f.FileVersionLS >> 16);
  aBuild = static_cast<int32_t>(f.FileVersionLS & 0xFFFF);
  return true;
}

// The program's file does not change under a running program (a new one
// replacing it on disk is not what runs): hashed once, as every error
// report names it.
std::string TSystemUtils::ModuleHash() {
  static const std::string hash = Md5OfFile(ModuleFileName());
  return hash;
}

TDateTime TSystemUtils::LinkerTimestamp() {
  int64_t seconds = BuildUnixTime();
  if (seconds <= 0) {
    // A build that recorded no time: the program file's own time stands in.
    struct stat st{};
    if (::stat(AppFileName().c_str(), &st) == 0) seconds = st.st_mtime;
  }
  // TDateTime counts days, so the seconds are divided by 86400 and shifted from the Unix epoch:
  // 43200 seconds is half a day after it. If stat failed as well, a recorded 0 yields the epoch
  // itself.
  return static_cast<double>(seconds) / 86400.0 + kUnixDateDelta;
}

// --- Folders ---

std::string TSystemUtils::GetUserAppDataFolder() { return XdgConfigHome(); }

std::string TSystemUtils::GetProductDataFolder() {
  const std::string base = GetUserAppDataFolder();
  // Without this test Combine would drop the empty base and return a relative path, placing the
  // settings under the current folder.
  if (base.empty()) return std::string();
  return Combine(Combine(Combine(base, kMakerFolder), kAppName), kVersionFolder);
}

std::string TSystemUtils::GetSettingsFolder() { return GetProductDataFolder(); }

std::string TSystemUtils::GetPublicPath() {
  // The first of the folders the desktop shares between all users.
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // Only the first entry is considered: "/usr/share/:/opt/share" gives "/usr/share". An empty or
  // relative first entry leads to the default below, and the size test keeps a lone "/" from being
  // stripped to nothing.
  if (dirs && *dirs) {
    std::string first(dirs, std::strcspn(dirs, ":"));
    if (!first.empty() && first[0] == '/') {
      while (first.size() > 1 && first.back() == '/') first.pop_back();
      return first;
    }
  }
  return "/usr/local/share";
}

std::string TSystemUtils::PersonalFontsFolder() {
  const std::string docs = UserDocumentsFolder();
  return docs.empty() ? std::string() : Combine(docs, "Fonts");
}

std::string TSystemUtils::FontsFolderEx() {
  const std::string data = XdgDataHome();
  return data.empty() ? std::string() : Combine(data, "fonts");
}

std::string TSystemUtils::FontsFolderPath(const std::string& aFileName) { return Combine(FontsFolderEx(), aFileName); }

// Compares the paths as text, with a delimiter added to both so that "/x/fonts" equals
// "/x/fonts/". Links are not resolved. Empty paths are refused first, since the delimiter would
// turn them into "/".
bool TSystemUtils::IsFontsFolder(const std::string& aFolder) {
  const std::string fonts = FontsFolderEx();
  if (fonts.empty() || aFolder.empty()) return false;
  return IncludeTrailingDelimiter(aFolder) == IncludeTrailingDelimiter(fonts);
}

// Puts the fonts folder before a relative name, so "a.ttf" becomes a path in that folder. An
// absolute path keeps its folder, and a blank value comes back empty. Trailing blanks are cut in
// each case.
std::string TSystemUtils::IncludeFontsFolder(const std::string& aValue) {
  const std::string trimmed = Trim(aValue);
  std::string result = aValue;
  if (!trimmed.empty() && trimmed[0] != '/') result = IncludeTrailingDelimiter(FontsFolderEx()) + aValue;
  return TrimRight(result);
}

// Shortens only files directly in the fonts folder; one in a subfolder keeps its full path,
// because its file name alone would no longer lead back to it through FontsFolderPath.
std::string TSystemUtils::ExcludeFontsFolder(const std::string& aFileName) {
  const std::string fonts = FontsFolderEx();
  if (!fonts.empty() && ExtractFilePath(aFileName) == IncludeTrailingDelimiter(fonts))
    return ExtractFileName(aFileName);
  return aFileName;
}

std::string TSystemUtils::GetWindowsDirectory() { return std::string(); }

std::string TSystemUtils::GetSystemDirectory() { return "/usr/bin"; }

// aPath is set even when the result is false, so a caller can still name the folder that was
// missing.
bool TSystemUtils::GetAppResourceFolder(const std::string& aFolder, std::string& aPath) {
  aPath = Combine(AppPath(), aFolder);
  return DirectoryExists(aPath);
}

// --- Data-file lookup ---

bool TSystemUtils::GetBestDataPath(const std::string& aFolder, const std::string& aFileName, std::string& aPath) {
  // The user's own file in the settings folder takes precedence over one of the same name supplied
  // with the program. When there is no settings folder, the search starts at the program's folder.
  const std::string settings = GetSettingsFolder();
  if (!settings.empty()) {
    const std::string candidate = Combine(Combine(settings, aFolder), aFileName);
    if (FileExists(candidate)) {
      aPath = candidate;
      return true;
    }
  }
  return GetBestSourceDataPath(aFolder, aFileName, aPath);
}

bool TSystemUtils::GetBestSourceDataPath(const std::string& aFolder, const std::string& aFileName,
                                         std::string& aPath) {
  // aPath is written before the test, so after a false result it holds the last candidate tried,
  // not an empty string. The return value alone tells whether the file exists.
  aPath = Combine(Combine(AppPath(), aFolder), aFileName);
  if (FileExists(aPath)) return true;
  // Without the font editor there is no third candidate: a path relative to
  // the current folder would read data from wherever the program was started.
  const std::string editor = GetLetterloomExeFileName();
  if (editor.empty()) return false;
  aPath = Combine(Combine(ExtractFilePath(editor), aFolder), aFileName);
  return FileExists(aPath);
}

// Gives a path in the settings folder and creates the subfolder if needed, so the path can be used
// for writing. With aCheck false, true means only that the folder is there; with aCheck true the
// file must exist too.
bool TSystemUtils::GetDataPath(const std::string& aFolder, const std::string& aFileName, std::string& aPath,
                               bool aCheck) {
  aPath.clear();
  const std::string settings = GetSettingsFolder();
  if (settings.empty()) return false;
  const std::string folder = Combine(settings, aFolder);
  if (!DirectoryExists(folder)) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder is tested again instead of reading ec: if another process created it in the
    // meantime, that is success as well.
    if (!DirectoryExists(folder)) return false;
  }
  aPath = Combine(folder, aFileName);
  return aCheck ? FileExists(aPath) : true;
}

// --- Sibling applications ---

std::string TSystemUtils::GetLetterloomExeFileName() {
  return SiblingExeFileName(kLetterloomKeys, std::size(kLetterloomKeys));
}

std::string TSystemUtils::GetWardroveExeFileName() {
  return SiblingExeFileName(kWardroveKeys, std::size(kWardroveKeys));
}

void TSystemUtils::LaunchWardrove() { LaunchExternal(GetWardroveExeFileName(), ""); }

void TSystemUtils::LaunchCharMap() {
  std::string folder = GetSystemDirectory();
  if (folder.empty()) folder = GetWindowsDirectory();
  LaunchExternal(Combine(folder, kCharMap), "");
}

// Calls LaunchFile directly because LaunchExternal would report a folder as not found: FileExists
// is false for folders.
void TSystemUtils::LaunchWindowsFontsFolder() { LaunchFile(FontsFolderEx()); }

// --- Launching ---

bool TSystemUtils::LaunchFile(const std::string& aFilePath) { return OpenWithDesktop(aFilePath); }

bool TSystemUtils::ExecuteApplication(const std::string& aFilePath, const std::string& aParams) {
  struct stat st{};
  // The regular-file test is needed beside X_OK, since folders normally carry the execute
  // permission too. Only a program started this way receives aParams.
  if (::stat(aFilePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(aFilePath.c_str(), X_OK) == 0)
    return SpawnDetached(aFilePath, SplitCommandLine(aParams));
  // Documents and addresses go to the desktop's opener, which takes no parameters.
  return OpenWithDesktop(aFilePath);
}

// An empty aFileName, as from a sibling application that was not found, fails FileExists and ends
// in the "File not found" message.
void TSystemUtils::LaunchExternal(const std::string& aFileName, const std::string& aTitle) {
  const std::string title = aTitle.empty() ? std::string("external application") : aTitle;
  if (FileExists(aFileName)) {
    if (!LaunchFile(aFileName)) ShowErrorDialog(SafeFormat("Can not open %s.", {title}));
  } else {
    ShowErrorDialog(SafeFormat("Can not open %s. File not found. %s", {title, aFileName}));
  }
}

void TSystemUtils::OpenUserManualPDF() { LaunchExternal(AppPath() + kUserManual, "user manual"); }

bool TSystemUtils::IncludesCtrlCommand(const TShiftState& aShift) { return aShift.test(ssCtrl); }

void TSystemUtils::SetErrorDialogHook(TErrorDialogHook aHook) {
  std::lock_guard<std::mutex> guard(ErrorDialogHookLock());
  ErrorDialogHook() = std::move(aHook);
}

// --- Registry values ---

bool TSystemUtils::GetRegValue(TRegRoot aRootKey, const std::string& aBaseRegKey, const std::string& aRegName,
                               std::vector<uint8_t>& aRegValue) {
  // Cleared first and filled only after a successful read, so aRegValue is empty whenever the
  // result is false. Exceptions of the store are turned into false too.
  aRegValue.clear();
  try {
    TRegistryStore store(aRootKey);
    store.CreateKey(aBaseRegKey);
    std::vector<uint8_t> data;
    if (!store.ReadBinary(aBaseRegKey, aRegName, data)) return false;
    aRegValue.insert(aRegValue.end(), data.begin(), data.end());
    return true;
  } catch (...) {
    return false;
  }
}

void TSystemUtils::SetRegValue(TRegRoot aRootKey, const std::string& aBaseRegKey, const std::string& aRegName,
                               const std::vector<uint8_t>& aRegValue) {
  try {
    TRegistryStore(aRootKey).WriteBinary(aBaseRegKey, aRegName, aRegValue);
  } catch (...) {
    // A key that cannot be opened gets nothing written.
  }
}

// --- Files ---

std::string TSystemUtils::GetValidFileName(const std::string& aFileName) {
  static const std::string kInvalid = "\"*/:<>?\\|~";
  std::string result;
  for (char c : Trim(aFileName)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || kInvalid.find(c) != std::string::npos) continue;
    result += c;
  }
  // Trimmed again because a dropped character can expose a blank: "? a" leaves " a". A name with
  // nothing left becomes "file".
  result = Trim(result);
  return result.empty() ? std::string("file") : result;
}

// Failure gives -1, so it can be told from an empty file, whose size is 0.
int64_t TSystemUtils::GetFileSize(const std::string& aFileName) {
  struct stat st{};
  if (aFileName.empty() || ::stat(aFileName.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Returns a free name unchanged, otherwise inserts a counter before the last dot: "a.b.txt"
// becomes "a.b(1).txt", then "a.b(2).txt". It only finds the name and creates no file.
std::string TSystemUtils::ForceUniqueFileName(const std::string& aFileName) {
  if (!PathExists(aFileName)) return aFileName;
  const std::string folder = ExtractFilePath(aFileName);
  const std::string name = ExtractFileName(aFileName);
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (uint64_t counter = 1;; ++counter) {
    std::string candidate = folder + base + "(" + std::to_string(counter) + ")" + ext;
    if (!PathExists(candidate)) return candidate;
  }
}

std::string TSystemUtils::ExtractFileNameFromURL(const std::string& aURL) {
  const size_t slash = aURL.rfind('/');
  return slash == std::string::npos ? aURL : aURL.substr(slash + 1);
}

// On success the file already exists and is the caller's to delete. Only EStreamError becomes
// false; other exceptions pass through.
bool TSystemUtils::TryGetTempFileName(std::string& aFileName) {
  aFileName.clear();
  try {
    aFileName = CreateTempFile("qln", ".tmp");
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

// unlink removes a symbolic link itself, not its target. The system's error text becomes the
// message of the exception.
void TSystemUtils::DeleteFile(const std::string& aPath) {
  if (::unlink(aPath.c_str()) != 0) throw EInOutError(std::strerror(errno));
}

bool TSystemUtils::TryDeleteFile(const std::string& aPath) {
  try {
    DeleteFile(aPath);
    return true;
  } catch (...) {
    return false;
  }
}

void TSystemUtils::DeleteFileEx(const std::string& aPath) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (TryDeleteFile(aPath)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
  }
  // The last try is made outside TryDeleteFile so that its error reaches the caller.
  DeleteFile(aPath);
}

void TSystemUtils::ReplaceFileEx(const std::string& aFrom, const std::string& aTo) {
  if (!FileExists(aFrom)) throw EFileNotFoundException("The specified file was not found", aFrom);
  // One rename over the target, of aFrom itself or of its copy beside the
  // target: aTo holds its old or its whole new content. A target that
  // cannot be replaced is left as it was, never emptied to be rewritten.
  const auto cause = [](const TFileFailure& aFailure) {
    return aFailure.Cause.empty() ? FileErrorText(aFailure.Error) : aFailure.Cause;
  };
  try {
    MoveFileOver(aFrom, aTo);
  } catch (const EFileNotConfirmed&) {
    throw;
  } catch (const EFileWriteError& e) {
    throw EInOutError(cause(e.Failure()));
  } catch (const EFileCreateError& e) {
    throw EOSError(cause(e.Failure()) + "\r\nMove source: [" + aFrom + "]\r\nMove destination: [" + aTo + "]");
  }
}

}  // namespace quillane
